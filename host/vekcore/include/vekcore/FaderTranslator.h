#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace vekcore::utility {

// The fader law: maps a gain in dB onto a fader position in 0..1 and back.
//
// Built from the unity position u (where the fader reads 0 dB, clamped into [0.51, 0.9])
// and the maximum gain R in dB at the top of the travel (clamped into [3, 96]). With
// a = 2u - 1 the position p is first bent by s(p) = p*a / (p*a + (1-p)*u), which maps
// 0 -> 0, u -> a/u and 1 -> 1, and the gain relative to the top is s(p)^k with
// k = ln(10^(-R/20)) / ln(a/u), the exponent that puts 0 dB exactly at u:
//     dB(p) = R + 20*k*log10(s(p)),   dB(0) = -inf,  dB(u) = 0,  dB(1) = R.
// Both directions are strictly monotonic and inverse to each other; the arithmetic runs
// in at least double precision so that a round trip in float comes back to the same
// position within float rounding.
template <typename T>
class FaderTranslator {
    static_assert(std::is_floating_point_v<T>, "FaderTranslator needs a floating-point type");

    // Working precision: double for float, the type itself for wider ones.
    using W = std::conditional_t<(sizeof(T) < sizeof(double)), double, T>;

public:
    FaderTranslator(T unityPosition, T maxGainDb)
        : unity(Clamp(unityPosition, T(0.51), T(0.9))), maxGain(Clamp(maxGainDb, T(3.0), T(96.0)))
    {
        const W u = unity;
        exponentWide = std::log(std::pow(W(10), -W(maxGain) / W(20))) / std::log((W(2) * u - W(1)) / u);
        exponent = static_cast<T>(exponentWide);
    }

    // dB -> position. Anything at or above R gives 1; -inf, NaN and gains so low that the
    // position underflows give 0.
    T GetNormalizedValue(T decibels) const
    {
        if (std::isnan(decibels)) {
            return T(0);
        }
        if (decibels >= maxGain) {
            return T(1);
        }
        const W u = unity;
        const W a = W(2) * u - W(1);
        const W s = std::pow(W(10), (W(decibels) - W(maxGain)) / (W(20) * exponentWide));
        if (!(s > W(0))) {
            return T(0);
        }
        const W p = s * u / (a * (W(1) - s) + s * u);
        return static_cast<T>(p < W(0) ? W(0) : (p > W(1) ? W(1) : p));
    }

    // Position (clamped into 0..1; NaN counts as 0) -> dB. 0 gives -inf, 1 gives R.
    T GetDecibelValue(T position) const
    {
        if (!(position > T(0))) {
            return -std::numeric_limits<T>::infinity();
        }
        if (position >= T(1)) {
            return maxGain;
        }
        const W u = unity;
        const W a = W(2) * u - W(1);
        const W p = position;
        const W s = p * a / (p * a + (W(1) - p) * u);
        return static_cast<T>(W(maxGain) + W(20) * exponentWide * std::log10(s));
    }

    T GetUnityPosition() const { return unity; }
    T GetMaxGain() const { return maxGain; }
    T GetExponent() const { return exponent; }

private:
    // NaN takes the lower bound.
    static T Clamp(T value, T low, T high) { return value >= high ? high : (value > low ? value : low); }

    T unity;
    T maxGain;
    T exponent;
    W exponentWide;
};

}  // namespace vekcore::utility
