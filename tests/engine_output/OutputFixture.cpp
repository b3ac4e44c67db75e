/*
 * Builds the values the output tests compare against: decibels for a fader position, linear
 * amplitudes, and raw short and system-exclusive messages laid out byte by byte. Picture snapshots
 * everything a unit shows, from either the plug-in's unit model or an emulated unit, and Diff
 * lists the differences line by line. Replay feeds recorded messages into a fresh unit model.
 * OutputTest wraps a Rig. Units and tracks are added before Start, which starts the rig, ticks
 * once and drains every unit, so tests see only later output. Received, Take and NothingSent all
 * drain what they read.
 */
#include "OutputFixture.h"

#include <cmath>
#include <sstream>

#include "vekcore/FaderTranslator.h"

namespace eotest {

float DecibelsAt(float position) {
    // Built once on first call and shared by every test, so all positions go through the same law.
    static const vekcore::utility::FaderTranslator<float> law(0.75f, 15.0f);
    return law.GetDecibelValue(position);
}

// Inverse of 20·log10: -60 dB gives 0.001, and 0 dB gives 1.
float Amplitude(float decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

Bytes Short(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) { return {status, data1, data2}; }

Bytes LcdWrite(std::uint8_t model, std::uint8_t position, const std::string& text) {
    // Fixed header, then the model byte, then 0x12, then the position, followed by the text bytes
    // and a closing F7.
    Bytes bytes{0xF0, 0x00, 0x00, 0x66, model, 0x12, position};
    // Reserves one extra byte for the closing F7.
    bytes.reserve(bytes.size() + text.size() + 1);
    for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0xF7);
    return bytes;
}

Bytes LcdClear(std::uint8_t model, std::uint8_t line) {
    return LcdWrite(model, static_cast<std::uint8_t>(0x38 * line), std::string(55, ' '));
}

Bytes MeterMode(std::uint8_t model, std::uint8_t channel, std::uint8_t mode) {
    return {0xF0, 0x00, 0x00, 0x66, model, 0x20, channel, mode, 0xF7};
}

// Unlike the builders above, the fifth byte is fixed here rather than passed in.
Bytes GoOffline() { return {0xF0, 0x00, 0x00, 0x66, 0x14, 0x0F, 0x7F, 0xF7}; }

// ---- Picture ----------------------------------------------------------------------------

namespace {

template <typename Source>
Picture Capture(const Source& unit, bool master) {
    Picture p;
    p.lcd[0] = unit.LcdLine(0);
    p.lcd[1] = unit.LcdLine(1);
    p.time = unit.TimeDisplay();
    p.assignment = unit.AssignmentDisplay();
    // All 128 note numbers are captured, whether or not a button uses them.
    for (int key = 0; key < 128; ++key) p.leds[key] = unit.Led(static_cast<std::uint8_t>(key));
    for (int c = 0; c < (master ? 9 : 8); ++c) p.faders[c] = unit.Fader(c);
    for (int c = 0; c < 8; ++c) {
        p.rings[c] = unit.Ring(c);
        p.meterModes[c] = unit.MeterMode(c);
    }
    return p;
}

const char* LedText(mcu::LedState state) {
    switch (state) {
    case mcu::LedState::On: return "on";
    case mcu::LedState::Blink: return "blink";
    // Off and any other state both print as "off".
    default: return "off";
    }
}

} // namespace

// Here master-ness comes from the unit object itself; the emulated overload below derives it from
// the model number.
Picture Picture::Of(const mcu::Unit& unit) { return Capture(unit, unit.IsMaster()); }

Picture Picture::Of(const EmulatedUnit& unit) { return Capture(unit, mcu::IsMasterModel(unit.Model())); }

std::string Picture::Diff(const Picture& expected, const Picture& actual) {
    std::ostringstream out;
    for (int line = 0; line < 2; ++line)
        if (expected.lcd[line] != actual.lcd[line])
            out << "LCD line " << line << ": expected [" << expected.lcd[line] << "] got [" << actual.lcd[line]
                << "]\n";
    if (expected.time != actual.time) out << "time: expected [" << expected.time << "] got [" << actual.time << "]\n";
    if (expected.assignment != actual.assignment)
        out << "assignment: expected [" << expected.assignment << "] got [" << actual.assignment << "]\n";
    // LEDs are named by button so that a failure reads as a control, not a note number.
    for (int key = 0; key < 128; ++key)
        if (expected.leds[key] != actual.leds[key])
            out << "LED " << mcu::ButtonName(static_cast<std::uint8_t>(key)) << ": expected "
                << LedText(expected.leds[key]) << " got " << LedText(actual.leds[key]) << "\n";
    // All nine faders are compared; extenders carry 0 in slot 8 on both sides, so that slot never
    // differs for them.
    for (int c = 0; c < 9; ++c)
        if (expected.faders[c] != actual.faders[c])
            out << "fader " << c << ": expected " << expected.faders[c] << " got " << actual.faders[c] << "\n";
    for (int c = 0; c < 8; ++c) {
        if (expected.rings[c] != actual.rings[c])
            out << "ring " << c << ": expected " << int{expected.rings[c]} << " got " << int{actual.rings[c]} << "\n";
        if (expected.meterModes[c] != actual.meterModes[c])
            out << "meter mode " << c << ": expected " << int{expected.meterModes[c]} << " got "
                << int{actual.meterModes[c]} << "\n";
    }
    return out.str();
}

mcu::Unit Replay(std::uint8_t model, const std::vector<Bytes>& messages) {
    mcu::Unit unit(model);
    // Messages are applied in order, each as one complete buffer.
    for (const Bytes& message : messages) unit.Receive(message.data(), message.size());
    return unit;
}

// ---- OutputTest -------------------------------------------------------------------------

EmulatedUnit& OutputTest::AddUnit(std::uint8_t model) {
    EmulatedUnit& unit = rig.AddUnit(model);
    // The index here is the order of AddUnit calls, which Received, Take and NothingSent use to
    // pick a unit.
    units.push_back(&unit);
    return unit;
}

std::vector<OrvexTrackId> OutputTest::AddTracks(const std::vector<std::u16string>& names) {
    std::vector<OrvexTrackId> added;
    for (const std::u16string& name : names) added.push_back(rig.Session().AddTrack(name));
    // Appends, so tracks[i] is the i-th track added through this fixture; tracks added straight
    // through the session are not listed here.
    tracks.insert(tracks.end(), added.begin(), added.end());
    return added;
}

void OutputTest::Start() {
    rig.Start();
    rig.Tick();
    Forget();
}

void OutputTest::Forget() {
    for (EmulatedUnit* unit : units) unit->TakeReceived();
}

// at() throws for an index past the units added, and the take empties that unit's record.
std::string OutputTest::Received(std::size_t unit) { return mackietest::Hex(units.at(unit)->TakeReceived()); }

::testing::AssertionResult OutputTest::NothingSent() {
    std::string what;
    // Every unit is drained even after the first one with output, so NothingSent also forgets, and
    // the failure lists each unit that received something.
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::string received = Received(u);
        if (!received.empty()) what += "unit " + std::to_string(u) + " received:\n" + received;
    }
    if (what.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what;
}

} // namespace eotest
