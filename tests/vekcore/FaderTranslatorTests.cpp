/*
 * Tests FaderTranslator, which maps a normalised fader position to decibels and back. Its law is
 * set by a unity position u, where 0 dB falls, and a top gain R at position 1. The constructor
 * clamps both values, and the tests recompute the exponent from the clamped values. A
 * parameterised suite then checks the ends, monotonicity and round trips for the surface's law and
 * the four corners of the clamped range. A double-precision spot check comes last.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "vekcore/FaderTranslator.h"

using vekcore::utility::FaderTranslator;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The laws worth covering: the surface's own (u = 0.75, R = 15) and the corners of the
// clamped parameter range, where the exponent is smallest and largest.
struct Law {
    float unity;
    float maxGain;
};

// gtest calls this to print a Law parameter in failure messages.
void PrintTo(const Law& law, std::ostream* os)
{
    *os << "u=" << law.unity << " R=" << law.maxGain;
}

// Names the law after clamping, with its exponent, for failure messages.
std::string Describe(const FaderTranslator<float>& law)
{
    return "u=" + std::to_string(law.GetUnityPosition()) + " R=" + std::to_string(law.GetMaxGain()) +
           " k=" + std::to_string(law.GetExponent());
}

}  // namespace

TEST(FaderTranslator, ClampsItsParametersAndDerivesTheExponentFromThem)
{
    struct Case {
        float unity, maxGain, expectedUnity, expectedMaxGain;
    };
    for (const Case& c : {Case{0.75f, 15.0f, 0.75f, 15.0f}, Case{0.2f, 1.0f, 0.51f, 3.0f},
                          Case{0.95f, 200.0f, 0.9f, 96.0f}, Case{std::nanf(""), std::nanf(""), 0.51f, 3.0f}}) {
        const FaderTranslator<float> law(c.unity, c.maxGain);
        EXPECT_FLOAT_EQ(law.GetUnityPosition(), c.expectedUnity) << c.unity;
        EXPECT_FLOAT_EQ(law.GetMaxGain(), c.expectedMaxGain) << c.maxGain;
        const double u = c.expectedUnity;
        // For u = 0.75 and R = 15: ln(10^-0.75) = -1.727 and ln(0.5/0.75) = -0.405, giving k ≈
        // 4.259, the value checked below.
        const double k = std::log(std::pow(10.0, -c.expectedMaxGain / 20.0)) / std::log((2 * u - 1) / u);
        EXPECT_FLOAT_EQ(law.GetExponent(), static_cast<float>(k)) << Describe(law);
    }
    EXPECT_NEAR(FaderTranslator<float>(0.75f, 15.0f).GetExponent(), 4.2592f, 1e-4f);
}

class FaderLaw : public testing::TestWithParam<Law> {
protected:
    // Built from the parameter before each test in the suite.
    FaderTranslator<float> law{GetParam().unity, GetParam().maxGain};
};

TEST_P(FaderLaw, PutsZeroDecibelsAtTheUnityPositionAndTheRangeAtTheEnds)
{
    const float u = law.GetUnityPosition();
    const float r = law.GetMaxGain();
    EXPECT_NEAR(law.GetDecibelValue(u), 0.0f, 1e-4f) << Describe(law);
    EXPECT_NEAR(law.GetNormalizedValue(0.0f), u, 1e-6f) << Describe(law);

    // Positions at or below zero, and NaN, map to minus infinity; positions at or beyond 1 give
    // exactly R.
    EXPECT_EQ(law.GetDecibelValue(0.0f), -kInf);
    EXPECT_EQ(law.GetDecibelValue(-0.5f), -kInf);
    EXPECT_EQ(law.GetDecibelValue(std::nanf("")), -kInf);
    EXPECT_EQ(law.GetDecibelValue(1.0f), r);
    EXPECT_EQ(law.GetDecibelValue(1.5f), r);

    // In the other direction, minus infinity, very low levels and NaN map to 0, and R or anything
    // above it maps to 1.
    EXPECT_EQ(law.GetNormalizedValue(-kInf), 0.0f);
    EXPECT_EQ(law.GetNormalizedValue(-1e30f), 0.0f);
    EXPECT_EQ(law.GetNormalizedValue(std::nanf("")), 0.0f);
    EXPECT_EQ(law.GetNormalizedValue(r), 1.0f);
    EXPECT_EQ(law.GetNormalizedValue(r + 10.0f), 1.0f);
    EXPECT_EQ(law.GetNormalizedValue(kInf), 1.0f);
}

TEST_P(FaderLaw, IsMonotonicInBothDirections)
{
    float previousDb = -kInf;
    for (int i = 1; i <= 100000; ++i) {
        const float db = law.GetDecibelValue(static_cast<float>(i) / 100000.0f);
        // Strictly rising: each step of 1/100000 in position must raise the level.
        ASSERT_GT(db, previousDb) << "position " << i << "/100000, " << Describe(law);
        previousDb = db;
    }
    float previousPosition = 0.0f;
    // Levels from -200 dB up to R in 0.01 dB steps must give positions that never fall and never
    // exceed 1.
    for (float db = -200.0f; db <= law.GetMaxGain(); db += 0.01f) {
        const float position = law.GetNormalizedValue(db);
        ASSERT_GE(position, previousPosition) << db << " dB, " << Describe(law);
        ASSERT_LE(position, 1.0f);
        previousPosition = position;
    }
}

TEST_P(FaderLaw, PositionsRoundTripThroughDecibelsWithinFloatPrecision)
{
    EXPECT_EQ(law.GetNormalizedValue(law.GetDecibelValue(0.0f)), 0.0f);
    EXPECT_EQ(law.GetNormalizedValue(law.GetDecibelValue(1.0f)), 1.0f);
    for (int i = 0; i <= 100000; ++i) {
        const float position = static_cast<float>(i) / 100000.0f;
        const float back = law.GetNormalizedValue(law.GetDecibelValue(position));
        ASSERT_NEAR(back, position, 4 * FLT_EPSILON)
            << "position " << position << " -> " << law.GetDecibelValue(position) << " dB, " << Describe(law);
    }
    // Tiny positions keep their relative precision too.
    for (float position = 1e-3f; position > 1e-30f; position *= 0.1f) {
        const float back = law.GetNormalizedValue(law.GetDecibelValue(position));
        // Relative check: positions from 1e-3 down to about 1e-29 must come back within 0.01
        // percent of themselves.
        ASSERT_NEAR(back / position, 1.0f, 1e-4f) << "position " << position << ", " << Describe(law);
    }
}

TEST_P(FaderLaw, EveryFourteenBitFaderValueSurvivesTheTripThroughDecibels)
{
    for (int value = 0; value <= 16383; ++value) {
        // 16383 is the largest 14-bit value, so every position a 14-bit fader can send must round
        // back to the same integer.
        const float position = static_cast<float>(value) / 16383.0f;
        const float back = law.GetNormalizedValue(law.GetDecibelValue(position));
        ASSERT_EQ(static_cast<int>(std::lround(back * 16383.0f)), value) << Describe(law);
    }
}

INSTANTIATE_TEST_SUITE_P(Laws, FaderLaw,
                         testing::Values(Law{0.75f, 15.0f}, Law{0.51f, 3.0f}, Law{0.51f, 96.0f}, Law{0.9f, 3.0f},
                                         Law{0.9f, 96.0f}),
                         [](const testing::TestParamInfo<Law>& info) {
                             // Test names come from the parameter; the surface's law is named
                             // u75_R15.
                             return "u" + std::to_string(static_cast<int>(info.param.unity * 100)) + "_R" +
                                    std::to_string(static_cast<int>(info.param.maxGain));
                         });

TEST(FaderTranslator, WorksInDoublePrecisionToo)
{
    const FaderTranslator<double> law(0.75, 15.0);
    for (int i = 0; i <= 1000; ++i) {
        const double position = i / 1000.0;
        EXPECT_NEAR(law.GetNormalizedValue(law.GetDecibelValue(position)), position, 1e-12);
    }
    EXPECT_NEAR(law.GetDecibelValue(0.75), 0.0, 1e-12);
}
