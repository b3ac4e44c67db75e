/*
 * Scales each jog step by an acceleration factor kept between calls; gaps of 30 to 50 ms leave the
 * factor unchanged.
 */
#include "JogWheel.h"

namespace mackiecontroller {

double JogWheel::Turn(std::int32_t step, double nowMs) {
    const double dt = nowMs - lastMs;
    if (dt > 0.0 && dt < 30.0) acceleration *= 1.06;
    if (acceleration < 1.0 || dt > 50.0 || step != lastStep) acceleration = 1.0;
    if (acceleration > 8.0) acceleration = 8.0;
    lastMs = nowMs;
    lastStep = step;
    return static_cast<double>(step) * acceleration;
}

} // namespace mackiecontroller
