/*
 * Rebuilds one system-exclusive message from consecutive deliveries. Collect opens a message when
 * idle, appends data bytes until F7, skips real-time bytes and abandons the message on any other
 * status byte. Past kLimit bytes it switches to Discarding, so the oversized message yields
 * nothing at its F7. A finished message is swapped into a second buffer, which the span returned
 * by Collect points into.
 */
#include "SysexCollector.h"

namespace mackiecontroller {

void SysexCollector::Drop() {
    state = State::Idle;
    buffer.clear();
}

std::optional<std::span<const std::uint8_t>> SysexCollector::Collect(const std::uint8_t* data, std::uint32_t length) {
    completed.clear();
    std::uint32_t i = 0;
    if (state == State::Idle) {   // the delivery begins with F0
        if (length == 0) return std::nullopt;
        state = State::Collecting;
        // Precondition: from Idle, the caller passes a delivery whose first byte opens the
        // message; that byte is stored unchecked.
        buffer.assign(1, data[0]);
        i = 1;
    }
    for (; i < length; ++i) {
        const std::uint8_t byte = data[i];
        if (IsRealTimeByte(byte)) continue;
        if (IsStatusByte(byte) && byte != 0xF7) {
            // Cut off by another message: nothing of it is used.
            Drop();
            return std::nullopt;
        }
        if (byte != 0xF7) {
            if (state == State::Collecting) {
                if (buffer.size() < kLimit)
                    buffer.push_back(byte);
                else
                    state = State::Discarding;
            }
            continue;
        }
        // For example, a 600-byte message reaches Discarding at byte 513, so its F7 only returns
        // the collector to Idle.
        const bool whole = state == State::Collecting;
        state = State::Idle;
        if (!whole) {
            buffer.clear();
            return std::nullopt;
        }
        // The swap hands the bytes over without copying, and buffer is left ready for the next
        // message.
        completed.swap(buffer);
        buffer.clear();
        return std::span<const std::uint8_t>(completed);
    }
    return std::nullopt;
}

} // namespace mackiecontroller
