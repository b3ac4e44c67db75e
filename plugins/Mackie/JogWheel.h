// The jog wheel's acceleration: a wheel turned fast moves the host's position further per
// step. Messages under 30 ms apart in one direction speed it up by 6 % each, up to 8 times; a
// pause over 50 ms or a change of direction or step size starts again at 1.
#ifndef MACKIE_JOGWHEEL_H
#define MACKIE_JOGWHEEL_H

#include <cstdint>

namespace mackiecontroller {

class JogWheel {
public:
    // A jog message of `step` (signed, from the encoder's value) at `nowMs`: the amount to
    // move the host by.
    double Turn(std::int32_t step, double nowMs);

private:
    double lastMs = 0.0;
    double acceleration = 1.0;
    std::int32_t lastStep = 0;
};

} // namespace mackiecontroller

#endif
