// A studio for input tests: the rig with a chain of units and a session whose channels all
// carry tracks with parameters, and the host calls that input caused, as text.
#ifndef MACKIE_TESTS_ENGINE_INPUT_STUDIORIG_H
#define MACKIE_TESTS_ENGINE_INPUT_STUDIORIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "Rig.h"

namespace engineinput {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;

inline constexpr std::uint8_t kMackieControl = 0x14;
inline constexpr std::uint8_t kMackieControlXT = 0x15;
inline constexpr std::uint8_t kLogicControl = 0x10;
inline constexpr std::uint8_t kLogicControlXT = 0x11;

// Messages as a unit sends them.
inline Bytes NoteOn(std::uint8_t note, std::uint8_t velocity) { return {0x90, note, velocity}; }
inline Bytes Press(std::uint8_t note) { return NoteOn(note, 0x7F); }
inline Bytes Release(std::uint8_t note) { return NoteOn(note, 0x00); }

class Studio {
public:
    struct Options {
        std::vector<std::uint8_t> models{kMackieControl};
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
    OrvexErr Assign(std::uint8_t note, const std::u16string& context, const std::u16string& command);

private:
    std::size_t unitCount = 0;
};

// Every line of a list, for failure messages.
std::string Lines(const std::vector<std::string>& lines);

} // namespace engineinput

#endif
