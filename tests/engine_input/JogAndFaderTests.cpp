// The jog wheel's acceleration over time (on the host core library's drivable clock) and the
// fader law between what a fader sends and the dB the host receives.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"
#include "vekcore/FaderTranslator.h"

namespace {

using namespace engineinput;

// B0 3C v: bit 6 counter-clockwise, bits 0..5 the number of ticks.
Bytes Jog(int ticks) {
    // The absolute tick count goes in bits 0..5, so callers keep it within 0..63; Jog(63) sends
    // 0x3F.
    const std::uint8_t magnitude = static_cast<std::uint8_t>(ticks < 0 ? -ticks : ticks);
    // Negative counts add the direction bit: Jog(-2) sends 0x40 | 2 = 0x42, while Jog(2) sends
    // 0x02.
    return {status::kControlChange, cc::kJog, static_cast<std::uint8_t>(ticks < 0 ? 0x40 | magnitude : magnitude)};
}

// The amounts of the jog operations the host saw since the last take.
std::vector<float> TakeJogAmounts(Studio& studio, std::string* text = nullptr) {
    std::vector<float> amounts;
    // TakeCalls drains the host log, so calls of other suites or operations are thrown away with
    // the jogs and the next take starts empty.
    for (const hostsim::Call& call : studio.rig.Host().TakeCalls()) {
        if (call.suite != "transport" || call.op != 15) continue;
        amounts.push_back(std::stof(call.Arg("amount")));
        if (text != nullptr) *text += call.ToString() + "\n";
        // The steps-per-unit value is checked on every jog call, not only the first.
        EXPECT_EQ("24", call.Arg("stepsPerUnit")) << call.ToString();
    }
    return amounts;
}

TEST(JogWheel, AccelerationFollowsTheGapsBetweenMessages) {
    Studio studio;
    struct Step {
        const char* what;
        double gapMs;
        int ticks;
        double factor;
    };
    // f2 is two 6 % raises compounded (1.1236), not 12 %.
    const double f1 = 1.06, f2 = 1.06 * 1.06;
    // Each step waits gapMs on the rig clock and then sends. A gap under 30 ms multiplies the
    // factor by 1.06, 30 to 50 ms inclusive keeps it, and over 50 ms resets it to 1. A change of
    // direction or tick count also resets it. The amount is ticks times factor, e.g. the twelfth
    // step sends -2 ticks 29 ms after a reset: -2 × 1.06 = -2.12.
    const Step steps[] = {
        {"first message ever", 0.0, 1, 1.0},
        {"29 ms: faster by 6 %", 29.0, 1, f1},
        {"40 ms: kept", 40.0, 1, f1},
        {"50.5 ms: back to 1", 50.5, 1, 1.0},
        {"29 ms", 29.0, 1, f1},
        {"29 ms again", 29.0, 1, f2},
        {"exactly 30 ms: kept", 30.0, 1, f2},
        {"exactly 50 ms: kept", 50.0, 1, f2},
        {"no time at all: kept", 0.0, 1, f2},
        {"29 ms, other direction: back to 1", 29.0, -1, 1.0},
        {"29 ms, other step size: back to 1", 29.0, -2, 1.0},
        {"29 ms, same step", 29.0, -2, f1},
        {"51 ms, 63 ticks: back to 1", 51.0, 63, 1.0},
    };
    // All steps share one Studio, so each expected factor depends on the steps before it;
    // reordering the table changes the expectations.
    for (const Step& step : steps) {
        studio.rig.AdvanceMs(step.gapMs);
        studio.Unit(0).Send(Jog(step.ticks));
        std::string text;
        const std::vector<float> amounts = TakeJogAmounts(studio, &text);
        // Exactly one jog call per message; the collected text is printed so a mismatch shows what
        // the host got.
        ASSERT_EQ(1u, amounts.size()) << step.what << "\n" << text;
        EXPECT_FLOAT_EQ(static_cast<float>(step.ticks * step.factor), amounts[0]) << step.what << "\n" << text;
    }
}

TEST(JogWheel, FastTurningReachesEightTimesAfterThirtySixMessagesAndStaysThere) {
    Studio studio;
    // The first message only sets the timing baseline; its call is taken and discarded.
    studio.Unit(0).Send(Jog(2));   // from rest: factor 1
    TakeJogAmounts(studio);
    std::vector<float> amounts;
    // 37 messages 10 ms apart; each gap is under 30 ms, so each message raises the factor once
    // more.
    for (int i = 1; i <= 37; ++i) {
        studio.rig.AdvanceMs(10.0);
        studio.Unit(0).Send(Jog(2));
        const std::vector<float> one = TakeJogAmounts(studio);
        ASSERT_EQ(1u, one.size()) << "message " << i;
        amounts.push_back(one[0]);
    }
    // amounts[34] belongs to the 35th message: 2 ticks × 1.06^35 ≈ 2 × 7.686 ≈ 15.37.
    EXPECT_NEAR(2.0 * 7.686, amounts[34], 2.0 * 0.001) << "35th: 1.06^35";
    EXPECT_FLOAT_EQ(static_cast<float>(2.0 * std::pow(1.06, 35)), amounts[34]);
    EXPECT_FLOAT_EQ(16.0f, amounts[35]) << "36th: 1.06^36 = 8.147 is held at 8";
    EXPECT_FLOAT_EQ(16.0f, amounts[36]);
    // A pause starts again from 1.
    studio.rig.AdvanceMs(60.0);
    studio.Unit(0).Send(Jog(2));
    EXPECT_EQ(std::vector<float>{2.0f}, TakeJogAmounts(studio));
}

TEST(JogWheel, ScrubKeyTogglesTheScrubFlagOfEveryJogAndItsLed) {
    Studio studio;
    // Scrub starts off and each click flips it, so the passes expect on, off, on; the third toggle
    // leaves the session scrubbing at the end.
    for (bool scrub : {true, false, true}) {
        studio.Unit(0).Click(note::kScrub);
        EXPECT_EQ(scrub ? mcu::LedState::On : mcu::LedState::Off, studio.Unit(0).Led(note::kScrub))
            << studio.Unit(0).Render();
        // Clears the calls from the key click so FindCalls finds only the jog.
        studio.rig.Host().TakeCalls();
        studio.Unit(0).Send(Jog(-1));
        const std::vector<hostsim::Call> jogs = studio.rig.Host().Log().FindCalls("transport", 15);
        ASSERT_EQ(1u, jogs.size());
        EXPECT_EQ(scrub ? "true" : "false", jogs[0].Arg("scrub")) << jogs[0].ToString();
        studio.rig.Host().TakeCalls();
    }
    EXPECT_TRUE(studio.rig.Session().Transport().scrubbing);
}

TEST(JogWheel, WithoutTheTransportSuiteNothingIsCalled) {
    Studio::Options options;
    // Start is deferred so the transport suite can be removed before the rig starts.
    options.start = false;
    Studio studio(options);
    studio.rig.Host().SetSuiteAbsent("ORVEXSDK ControlSurfaceHost Transport Suite");
    studio.rig.Start();
    // Drains the startup traffic so TakeActions reports only what the jog and the play key cause.
    studio.Quiet();
    studio.Unit(0).Send(Jog(1));
    studio.Unit(0).Click(note::kPlay);
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

// ---- faders ---------------------------------------------------------------------------

const vekcore::utility::FaderTranslator<float> kFaderLaw(0.75f, 15.0f);

TEST(Faders, TheFourteenBitValueGoesThroughTheFaderLawToTheHost) {
    Studio studio;
    const OrvexTrackId track = studio.tracks[2];
    struct Case {
        std::uint8_t lsb, msb;
        float position;
    };
    // The 14-bit value is msb << 7 | (lsb & 0x7F), e.g. 0x60 << 7 = 12288 and 0x3F << 7 | 0x7F =
    // 8191; the position is that value divided by 16383.
    const Case cases[] = {
        {0x7F, 0x7F, 1.0f},                      // 16383: the top, +15 dB
        {0x00, 0x00, 0.0f},                      // 0: the bottom, -inf dB
        {0x00, 0x60, 12288.0f / 16383.0f},       // about 0.75: near unity
        {0x7F, 0x3F, 8191.0f / 16383.0f},        // MSB and all seven LSB bits
        {0xFF, 0x3F, 8191.0f / 16383.0f},        // the LSB's top bit is not data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mackietest::Hex(FaderMove(2, c.lsb, c.msb)));
        studio.Unit(0).Send(FaderMove(2, c.lsb, c.msb));
        const std::vector<hostsim::Call> calls = studio.rig.Host().Log().FindCalls("mixer", 14);
        ASSERT_EQ(1u, calls.size()) << studio.rig.Host().CallsText();
        EXPECT_EQ(std::to_string(track), calls[0].Arg("track"));
        // The expected dB comes from the same translator that kFaderLaw sets up, so these cases
        // check the value's path to the host; only the top point is pinned to a literal 15 dB
        // below.
        const float expected = kFaderLaw.GetDecibelValue(c.position);
        const float received = studio.rig.Session().GetTrack(track).volumeDb;
        // The bottom position gives negative infinity, so that case is checked by isinf and sign
        // instead of a float comparison.
        if (std::isinf(expected))
            EXPECT_TRUE(std::isinf(received) && received < 0) << calls[0].ToString();
        else
            EXPECT_FLOAT_EQ(expected, received) << calls[0].ToString();
        // Clears the log so the next case's FindCalls sees exactly one call.
        studio.rig.Host().TakeCalls();
    }
    EXPECT_EQ(15.0f, kFaderLaw.GetDecibelValue(1.0f));
}

TEST(Faders, MasterFaderSetsTheMasterTrack) {
    Studio studio;
    // Both data bytes at 0x7F put the master fader at the top of the law, +15 dB.
    studio.Unit(0).Send({status::kMasterFader, 0x7F, 0x7F});
    EXPECT_EQ(15.0f, studio.rig.Session().GetTrack(studio.master).volumeDb) << studio.rig.Host().CallsText();
    studio.Unit(0).Send({status::kMasterFader, 0x00, 0x00});
    EXPECT_TRUE(std::isinf(studio.rig.Session().GetTrack(studio.master).volumeDb));
}

TEST(Faders, MasterFaderAndItsTouchDoNothingWithoutAMasterTrack) {
    Studio::Options options;
    options.tracks = 2;
    options.start = false;
    Studio bare(options);
    // Operation 5 is refused before Start, so the surface never gets a master track; neither 14,
    // the volume call the fader test looks for, nor 29, the call the fader-touch tests count, may
    // follow.
    bare.rig.Host().FailOperation("mixer", 5, 0x4E4F5045);   // no master track to be had
    bare.rig.Start();
    bare.Quiet();
    bare.Unit(0).Send({status::kMasterFader, 0x7F, 0x7F});
    bare.Unit(0).Click(note::kMasterTouch);
    EXPECT_EQ(0u, bare.rig.Host().CountCalls("mixer", 14)) << bare.rig.Host().CallsText();
    EXPECT_EQ(0u, bare.rig.Host().CountCalls("mixer", 29)) << bare.rig.Host().CallsText();
}

// Three tracks fill strips 0..2, so strip 3 has no channel; its fader, touch, V-pot turn and V-pot
// push must all stay silent.
TEST(Faders, StripsBeyondTheLastChannelMoveNothing) {
    Studio::Options options;
    options.tracks = 3;
    Studio studio(options);
    studio.Unit(0).Send(FaderMove(3, 0x7F, 0x7F));
    studio.Unit(0).Send(Press(StripNote(note::kFaderTouch, 3)));
    studio.Unit(0).Send(Release(StripNote(note::kFaderTouch, 3)));
    studio.Unit(0).Send(VPotTurn(3, 0x01));
    studio.Unit(0).Send(Press(StripNote(note::kVPotPush, 3)));
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

} // namespace
