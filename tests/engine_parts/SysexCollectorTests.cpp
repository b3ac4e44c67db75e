// A unit's system-exclusive messages put together from the driver's deliveries.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SysexCollector.h"

namespace {

using mackiecontroller::SysexCollector;
using Bytes = std::vector<std::uint8_t>;

// Bytes as two-digit hex separated by single spaces, with no trailing space.
std::string Hex(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
        text += byte;
    }
    return text;
}

// Hands the deliveries over as OnMidiMessage does and lists the whole messages, one per line.
std::string Collected(const std::vector<Bytes>& deliveries) {
    SysexCollector collector;
    std::string out;
    for (const Bytes& delivery : deliveries) {
        // A delivery that cannot continue the message in progress is handled in one of two ways. A
        // real-time delivery is skipped and the message kept; anything else means the end was
        // lost, so the partial message is dropped.
        if (collector.Collecting() && !SysexCollector::Continues(delivery[0])) {
            if (mackiecontroller::IsRealTimeByte(delivery[0])) continue;
            collector.Drop();
        }
        // Outside a message, only a delivery starting with F0 opens one; all others are ignored.
        if (!collector.Collecting() && delivery[0] != 0xF0) continue;   // not system exclusive
        // Collect yields a message only when it ends, and the listings show the messages without
        // their closing F7.
        if (const auto message = collector.Collect(delivery.data(), static_cast<std::uint32_t>(delivery.size())))
            out += Hex(Bytes(message->begin(), message->end())) + "\n";
    }
    return out;
}

TEST(SysexCollector, PutsMessagesTogetherAndDropsWhatLostItsEndOrNeverEnds) {
    // The header plus kLimit + 10 data bytes, so the message passes the collector's limit before
    // any F7 arrives.
    Bytes endless{0xF0, 0x00};
    endless.insert(endless.end(), SysexCollector::kLimit + 10, 0x41);
    struct Case {
        const char* what;
        std::vector<Bytes> deliveries;
        std::string collected;
    };
    const std::vector<Case> cases = {
        {"one delivery", {{0xF0, 0x00, 0x66, 0x14, 0xF7}}, "F0 00 66 14\n"},
        {"in three pieces", {{0xF0, 0x00}, {0x66}, {0x14, 0xF7}}, "F0 00 66 14\n"},
        {"real-time bytes inside are left out", {{0xF0, 0x01, 0xF8, 0x02, 0xF7}}, "F0 01 02\n"},
        {"a real-time delivery in between", {{0xF0, 0x01}, {0xFE}, {0x02, 0xF7}}, "F0 01 02\n"},
        {"what follows F7 in the delivery is dropped", {{0xF0, 0x01, 0xF7, 0x05, 0x06}}, "F0 01\n"},
        {"a status byte inside cuts it off", {{0xF0, 0x01, 0x90, 0x02, 0xF7}}, ""},
        {"a delivery starting with a status byte: the F7 was lost", {{0xF0, 0x01}, {0x90, 0x10, 0x7F}, {0xF0, 0x02, 0xF7}},
         "F0 02\n"},
        {"longer than any unit message: dropped whole, the next one heard", {endless, {0xF7}, {0xF0, 0x03, 0xF7}},
         "F0 03\n"},
        {"the shortest", {{0xF0, 0xF7}}, "F0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.collected, Collected(c.deliveries)) << c.what;
}

} // namespace
