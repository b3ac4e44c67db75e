// Collects one unit's system-exclusive messages across the deliveries the driver makes of them
// (a message may come in pieces, in several input buffers). Each unit has its own, so an
// unfinished message of one unit never swallows another unit's input, and a message that never
// ends is dropped at a size no real unit message comes near, instead of growing forever.
//
// MIDI lets only real-time bytes (F8..FF) come between the bytes of a system-exclusive
// message; any other status byte ends it, finished (F7) or not.
#ifndef MACKIE_SYSEXCOLLECTOR_H
#define MACKIE_SYSEXCOLLECTOR_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mackiecontroller {

constexpr bool IsRealTimeByte(std::uint8_t byte) { return byte >= 0xF8; }
constexpr bool IsStatusByte(std::uint8_t byte) { return (byte & 0x80) != 0; }

class SysexCollector {
public:
    // No unit sends a message this long; longer ones are dropped whole.
    static constexpr std::size_t kLimit = 512;

    // In the middle of a message: the next delivery continues it, unless it begins with a
    // status byte other than F7 or a real-time byte (see Continues).
    bool Collecting() const { return state != State::Idle; }
    // Whether a delivery beginning with `first` continues the message being collected; one that
    // does not means the message lost its F7 on the way (Drop it and hear the delivery).
    static bool Continues(std::uint8_t first) { return !IsStatusByte(first) || first == 0xF7; }
    void Drop();

    // Takes a delivery that begins a message (F0) or continues one. When its F7 ends a whole
    // message, answers the message from F0 up to the byte before F7, valid until the next
    // Collect; whatever follows the F7 in the delivery is dropped.
    std::optional<std::span<const std::uint8_t>> Collect(const std::uint8_t* data, std::uint32_t length);

private:
    enum class State : std::uint8_t { Idle, Collecting, Discarding };
    State state = State::Idle;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> completed;
};

} // namespace mackiecontroller

#endif
