// Shared set-up of the output tests: a rig with units and tracks, what each unit received,
// expected messages built byte by byte, and the whole picture of a unit for comparisons.
#ifndef MACKIE_TESTS_ENGINE_OUTPUT_OUTPUTFIXTURE_H
#define MACKIE_TESTS_ENGINE_OUTPUT_OUTPUTFIXTURE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MackieNotes.h"
#include "ProtocolNames.h"
#include "Rig.h"
#include "mcu/Unit.h"

namespace eotest {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;

using namespace mackietest::names;

// The dB that the surface's fader law (unity at 0.75, +15 dB at the top) puts at `position`.
float DecibelsAt(float position);
// Linear amplitude of a level in dB.
float Amplitude(float decibels);

// Expected messages. The system-exclusive ones are written out byte by byte as they go on the
// wire rather than built from the plug-in's names, so that a wrong name shows.
Bytes Short(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
Bytes LcdWrite(std::uint8_t model, std::uint8_t position, const std::string& text);
Bytes LcdClear(std::uint8_t model, std::uint8_t line);   // 55 spaces from column 0
Bytes MeterMode(std::uint8_t model, std::uint8_t channel, std::uint8_t mode);
Bytes GoOffline();

// Everything a unit shows, for comparing two units or one unit at two moments.
struct Picture {
    std::string lcd[2];
    std::string time;
    std::string assignment;
    std::array<mcu::LedState, 128> leds{};
    std::array<std::uint16_t, 9> faders{};   // 8: master (masters only)
    std::array<std::uint8_t, 8> rings{};
    std::array<std::uint8_t, 8> meterModes{};

    static Picture Of(const mcu::Unit& unit);
    static Picture Of(const EmulatedUnit& unit);
    // The differences, one per line; empty when equal.
    static std::string Diff(const Picture& expected, const Picture& actual);
};

// A fresh unit of `model` that received exactly these messages.
mcu::Unit Replay(std::uint8_t model, const std::vector<Bytes>& messages);

class OutputTest : public ::testing::Test {
protected:
    explicit OutputTest(std::uint32_t hostKind = 1) : rig(hostKind) { rig.TickAfterEveryDelivery(); }

    EmulatedUnit& AddUnit(std::uint8_t model);
    // Tracks on channels 0.., named as given.
    std::vector<OrvexTrackId> AddTracks(const std::vector<std::u16string>& names);
    // Settings, surface, the host's current state delivered, one tick; then forgets what the
    // units received so far.
    void Start();
    // Host notifications delivered (and device changes).
    void Deliver() { rig.Pump(); }
    void Tick(int count = 1) { rig.Tick(count); }
    // A tick that reads the levels.
    void MeterTick() {
        rig.AdvanceMs(150.0);
        rig.Tick();
    }
    // Forgets what every unit received.
    void Forget();
    // What each unit received since the last take, as hex lines; "" when nothing.
    std::string Received(std::size_t unit);
    std::vector<Bytes> Take(std::size_t unit) { return units.at(unit)->TakeReceived(); }
    // True when no byte at all reached any unit; otherwise explains what did.
    ::testing::AssertionResult NothingSent();

    const OrvexControlSurfaceMixerSuite1& Mixer() { return *rig.Plugin().MixerSuite(); }
    OrvexMixerHandle MixerHandle() { return rig.Surface().mixer; }
    const OrvexControlSurfaceTransportSuite1& Transport() { return *rig.Plugin().TransportSuite(); }
    OrvexTransportHandle TransportHandle() { return rig.Surface().transport; }

    // The lower-line cell text (6 columns) of strip `channel` of a unit, and the upper one.
    static std::string Upper(const EmulatedUnit& unit, int channel) { return unit.LcdCell(0, channel).substr(0, 6); }
    static std::string Lower(const EmulatedUnit& unit, int channel) { return unit.LcdCell(1, channel).substr(0, 6); }

    Rig rig;
    std::vector<EmulatedUnit*> units;
    std::vector<OrvexTrackId> tracks;
};

} // namespace eotest

#endif
