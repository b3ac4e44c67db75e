// A studio for input tests: the rig with a chain of units and a session whose channels all
// carry tracks with parameters, and the host calls that input caused, as text.
#ifndef MACKIE_TESTS_ENGINE_INPUT_STUDIORIG_H
#define MACKIE_TESTS_ENGINE_INPUT_STUDIORIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "MackieNotes.h"
#include "ProtocolNames.h"
#include "Rig.h"

namespace engineinput {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;

using namespace mackietest::names;

// Messages as a unit sends them.
inline Bytes NoteOn(std::uint8_t key, std::uint8_t velocity) { return {status::kNoteOn, key, velocity}; }
inline Bytes Press(std::uint8_t key) { return NoteOn(key, 0x7F); }
inline Bytes Release(std::uint8_t key) { return NoteOn(key, 0x00); }
// A strip's fader moved to a 14-bit position (channel 0..7 on its unit), a V-pot turned
// (a relative value: bit 6 counter-clockwise, bits 0..5 ticks).
inline Bytes FaderMove(std::uint32_t channel, std::uint8_t lsb, std::uint8_t msb) {
    return {static_cast<std::uint8_t>(status::kPitchBend + channel), lsb, msb};
}
inline Bytes VPotTurn(std::uint32_t channel, std::uint8_t value) {
    return {status::kControlChange, static_cast<std::uint8_t>(cc::kVPotFirst + channel), value};
}

class Studio {
public:
    struct Options {
        std::vector<std::uint8_t> models{kModelMackieControl};
        int tracks = 16;
        std::uint32_t hostKind = 1;
        bool start = true;   // configure the chain and let the host tell its state
    };
    Studio();
    explicit Studio(Options options);

    Rig rig;
    std::vector<OrvexTrackId> tracks;   // on channels 0.. in order
    OrvexTrackId master = 0;

    EmulatedUnit& Unit(std::size_t index) { return rig.Unit(index); }
    std::size_t UnitCount() const { return unitCount; }

    // Host calls since the last take, one line each ("mixer.SelectTrack(track=1)"), without
    // the reads that only feed the displays (names, value texts, volumes, levels).
    std::vector<std::string> TakeActions();
    // Forgets host calls, deliveries and the bytes every unit received so far.
    void Quiet();
    // Bytes received by every unit since the last take, for "nothing reached any unit".
    std::vector<std::vector<Bytes>> TakeAllReceived();
    // Selects a track in the host and lets the surface hear of it (then Quiet).
    void Select(OrvexTrackId track);
    // Assigns a host command to an assignable key the way the host does (command suite).
    OrvexErr Assign(std::uint8_t key, const std::u16string& context, const std::u16string& command);

private:
    std::size_t unitCount = 0;
};

// Every line of a list, for failure messages.
std::string Lines(const std::vector<std::string>& lines);

} // namespace engineinput

#endif
