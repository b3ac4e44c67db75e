// The picture of one unit: what it should show (LEDs, V-pot rings, meter modes, both LCD
// lines, motor faders, time and assignment displays) and what it was last sent. Everything
// the surface wants a unit to show is set here; Flush sends only what differs, so a value set
// twice, or set back before a flush, costs nothing on the cable (many units sit on a DIN cable
// of 3,125 bytes/s). A unit that may have lost what it showed (its port just opened, it
// announced itself, the host resumed) is marked unsent and gets everything again.
//
// Meters are not state: a unit lets them fall by itself, so a level queued is always sent.
// Commands (the Logic Control's connection answer) go out first, in the order queued.
//
// Flush never allocates: it runs on every host tick.
#ifndef MACKIE_UNITSTATE_H
#define MACKIE_UNITSTATE_H

#include <array>
#include <cstdint>
#include <string_view>

#include "MackieProtocol.h"

namespace mackiecontroller {

class UnitState {
public:
    // An LCD line holds 56 characters; the 56th is not visible and never written.
    static constexpr std::uint8_t kLcdColumns = 56;
    static constexpr std::uint8_t kLcdVisibleColumns = 55;
    static constexpr std::uint8_t kFaders = 9;   // eight strips, then the master fader
    static constexpr std::uint8_t kTimeDigits = 10;

    explicit UnitState(std::uint8_t model);

    std::uint8_t Model() const { return model; }
    bool IsMaster() const { return master; }

    // ---- what the unit should show
    // LED of `note`: protocol::kLedOff, kLedOn or kLedBlink. Notes without an LED on this
    // model are ignored.
    void SetLed(std::uint8_t note, std::uint8_t velocity);
    std::uint8_t Led(std::uint8_t note) const { return leds[note & 0x7F]; }
    void SetRing(std::uint8_t strip, std::uint8_t value) { Set(rings[strip & 7].wanted, value); }
    void SetMeterMode(std::uint8_t strip, std::uint8_t mode) { Set(meterModes[strip & 7].wanted, mode); }
    std::uint8_t MeterMode(std::uint8_t strip) const { return static_cast<std::uint8_t>(meterModes[strip & 7].wanted); }
    // `width` columns from `column` of `line`: the text, then spaces (the text is cut at
    // `width` and at the line's end).
    void SetLcd(std::uint8_t line, std::uint8_t column, std::string_view text, std::uint32_t width);
    void ClearLcdLine(std::uint8_t line) { SetLcd(line, 0, {}, kLcdColumns); }
    std::string_view LcdLine(std::uint8_t line) const { return {lcd[line & 1].data(), kLcdColumns}; }
    // Motor fader `channel` (8 = master) to a 14-bit position.
    void SetFader(std::uint8_t channel, std::uint16_t position) { Set(faders[channel].wanted, position); }
    std::uint16_t Fader(std::uint8_t channel) const { return faders[channel].wanted; }
    // Time display digit `digit` (0 = rightmost) and the assignment display, on masters.
    void SetTimeDigit(std::uint8_t digit, std::uint8_t character) { Set(time[digit].wanted, character); }
    void SetAssignment(std::uint8_t left, std::uint8_t right) {
        Set(assignment[0].wanted, left);
        Set(assignment[1].wanted, right);
    }
    // Dark: every LED off and both LCD lines blank, whatever is set (host suspended, surface
    // going away); the rest of the picture is kept for when it lights again.
    void SetDark(bool on) { Set(dark, on); }

    // ---- the user's hand
    // A touched fader is in the user's hand: its motor is not driven while held. Released,
    // the unit's servo takes it back to the last position sent, so the next flush sends the
    // host's position if it differs from that.
    void HoldFader(std::uint8_t channel, bool held) { Set(faders[channel].held, held); }

    // ---- what is not state
    // Level 1..12 of strip `strip`'s meter, sent with the next flush.
    void QueueMeter(std::uint8_t strip, std::uint8_t level) {
        meters[strip & 7] = level;
        dirty = true;
    }
    // A message sent before the picture at the next flush. False when the queue is full.
    bool QueueCommand(const protocol::Message& message);

    // ---- what the unit may have lost
    // Everything is sent again at the next flush; the unit holds no fader any more.
    void MarkUnsent();
    // The line's text is sent again (LCD meters drew over it).
    void MarkLineUnsent(std::uint8_t line) {
        lcdSent[line & 1].fill(kUnknownChar);
        dirty = true;
    }
    // Whether a flush would send anything (or reach a held fader or a dark picture).
    bool Dirty() const { return dirty; }

    // Sends, through `write(const protocol::Message&)`, the queued commands, then whatever
    // differs from what the unit was last sent (meter modes, faders, LCD lines, LEDs, rings,
    // time digits, assignment display), then the queued meters.
    template <typename Write>
    void Flush(Write&& write);

private:
    static constexpr std::int32_t kUnknown = -1;
    static constexpr std::int16_t kUnknownChar = -1;
    static constexpr std::size_t kMaxCommands = 4;
    // A new LCD message costs its frame: F0 00 00 66 model 12 position ... F7.
    static constexpr std::uint32_t kLcdFrameBytes = 8;

    struct Value {
        std::int32_t wanted = 0;
        std::int32_t sent = kUnknown;
    };
    struct FaderValue {
        std::uint16_t wanted = 0;
        std::int32_t sent = kUnknown;
        bool held = false;
    };

    // Every change marks the picture dirty: a flush of a picture that did not change since the
    // last one (the idle tick, every 10 ms) costs one test.
    template <typename T, typename V>
    void Set(T& field, V value) {
        if (field == static_cast<T>(value)) return;
        field = static_cast<T>(value);
        dirty = true;
    }
    bool HasLed(std::uint8_t note) const;
    std::uint8_t ShownLed(std::uint8_t note) const { return dark ? protocol::kLedOff : leds[note]; }
    char ShownChar(std::uint8_t line, std::uint8_t column) const { return dark ? ' ' : lcd[line][column]; }
    bool CharSent(std::uint8_t line, std::uint8_t column) const {
        return lcdSent[line][column] == static_cast<std::int16_t>(static_cast<std::uint8_t>(ShownChar(line, column)));
    }
    template <typename Write>
    void FlushLcdLine(std::uint8_t line, Write& write);

    std::uint8_t model;
    bool master;
    bool dark = false;
    bool dirty = true;
    std::array<std::uint8_t, 128> leds{};
    std::array<std::int16_t, 128> ledsSent{};
    std::array<Value, 8> rings{};
    std::array<Value, 8> meterModes{};
    std::array<std::array<char, kLcdColumns>, 2> lcd{};
    std::array<std::array<std::int16_t, kLcdColumns>, 2> lcdSent{};
    std::array<FaderValue, kFaders> faders{};
    std::array<Value, kTimeDigits> time{};
    std::array<Value, 2> assignment{};   // left, right
    std::array<std::uint8_t, 8> meters{};   // 0: nothing queued
    std::array<protocol::Message, kMaxCommands> commands{};
    std::size_t commandCount = 0;
};

template <typename Write>
void UnitState::FlushLcdLine(std::uint8_t line, Write& write) {
    // Changed characters go as spans; two spans closer than a message frame go as one, so a
    // whole line that changed is one message of 63 bytes, not eight cell messages of 112.
    std::uint8_t column = 0;
    while (column < kLcdVisibleColumns) {
        if (CharSent(line, column)) {
            ++column;
            continue;
        }
        const std::uint8_t first = column;
        std::uint8_t end = static_cast<std::uint8_t>(column + 1);
        for (std::uint8_t next = end; next < kLcdVisibleColumns;) {
            if (!CharSent(line, next)) {
                end = ++next;
                continue;
            }
            std::uint8_t gapEnd = next;
            while (gapEnd < kLcdVisibleColumns && CharSent(line, gapEnd)) ++gapEnd;
            if (gapEnd == kLcdVisibleColumns || static_cast<std::uint32_t>(gapEnd - next) > kLcdFrameBytes) break;
            next = gapEnd;
        }
        std::array<char, kLcdColumns> text{};
        for (std::uint8_t c = first; c < end; ++c) {
            text[c - first] = ShownChar(line, c);
            lcdSent[line][c] = static_cast<std::int16_t>(static_cast<std::uint8_t>(text[c - first]));
        }
        write(protocol::Lcd(model, line, first, static_cast<std::uint32_t>(end - first),
                            std::string_view(text.data(), end - first), false));
        column = end;
    }
}

template <typename Write>
void UnitState::Flush(Write&& write) {
    if (!dirty) return;
    dirty = false;
    for (std::size_t i = 0; i < commandCount; ++i) write(commands[i]);
    commandCount = 0;

    for (std::uint8_t c = 0; c < 8; ++c) {
        Value& mode = meterModes[c];
        if (mode.sent == mode.wanted) continue;
        mode.sent = mode.wanted;
        write(protocol::MeterMode(model, c, static_cast<std::uint8_t>(mode.wanted)));
    }
    // The motors first: a moving fader is what the eye follows. An extender has no master
    // fader; the cable would carry its position for nothing.
    const std::uint8_t faderCount = master ? kFaders : kFaders - 1;
    for (std::uint8_t c = 0; c < faderCount; ++c) {
        FaderValue& fader = faders[c];
        if (fader.held || fader.sent == fader.wanted) continue;
        fader.sent = fader.wanted;
        write(protocol::Fader(c, fader.wanted));
    }
    FlushLcdLine(protocol::kLcdUpperLine, write);
    FlushLcdLine(protocol::kLcdLowerLine, write);
    for (std::uint8_t note = 0; note < 128; ++note) {
        if (!HasLed(note) || ledsSent[note] == ShownLed(note)) continue;
        ledsSent[note] = ShownLed(note);
        write(protocol::Led(note, ShownLed(note)));
    }
    for (std::uint8_t c = 0; c < 8; ++c) {
        Value& ring = rings[c];
        if (ring.sent == ring.wanted) continue;
        ring.sent = ring.wanted;
        write(protocol::VPotRing(c, static_cast<std::uint8_t>(ring.wanted)));
    }
    if (master) {
        // From the leftmost digit (controller 0x49) to the rightmost (0x40).
        for (std::uint8_t j = kTimeDigits; j-- > 0;) {
            Value& digit = time[j];
            if (digit.sent == digit.wanted) continue;
            digit.sent = digit.wanted;
            write(protocol::TimeDigit(j, static_cast<std::uint8_t>(digit.wanted)));
        }
        if (assignment[0].sent != assignment[0].wanted) {
            assignment[0].sent = assignment[0].wanted;
            write(protocol::AssignmentLeft(static_cast<std::uint8_t>(assignment[0].wanted)));
        }
        if (assignment[1].sent != assignment[1].wanted) {
            assignment[1].sent = assignment[1].wanted;
            write(protocol::AssignmentRight(static_cast<std::uint8_t>(assignment[1].wanted)));
        }
    }
    for (std::uint8_t c = 0; c < 8; ++c) {
        if (meters[c] == 0) continue;
        write(protocol::Meter(c, meters[c]));
        meters[c] = 0;
    }
}

} // namespace mackiecontroller

#endif
