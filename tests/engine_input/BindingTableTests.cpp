// Every binding of both unit kinds, as a table: what a unit sends, the host operations it
// turns into (with their arguments), and the input that must reach nothing at all.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;

struct Row {
    std::string what;
    std::size_t unit = 0;
    std::vector<Bytes> messages;
    std::vector<std::string> calls;
    bool silent = false;   // not a byte reaches any unit either
    std::optional<std::pair<std::uint8_t, mcu::LedState>> led = std::nullopt;   // on `unit` afterwards
};

std::string N(std::uint32_t value) { return std::to_string(value); }
std::string Hex2(std::uint8_t value) { return Hex(Bytes{value}); }
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The 35 assignable keys in the order the surface registers them.
std::vector<std::uint8_t> AssignableNotes() {
    std::vector<std::uint8_t> notes{0x32};
    for (std::uint8_t n = 0x36; n <= 0x45; ++n) notes.push_back(n);
    notes.push_back(0x35);
    for (std::uint8_t n = 0x46; n <= 0x49; ++n) notes.push_back(n);
    notes.push_back(0x4C);
    notes.push_back(0x4F);
    for (std::uint8_t n = 0x50; n <= 0x5A; ++n) notes.push_back(n);
    return notes;
}

// Chain: a Mackie Control (unit 0, strips 0..7) and an XT (unit 1, strips 8..15); tracks 1..16
// on channels 0..15, master track 17, track 1 selected, every assignable key assigned.
struct BindingStudio : Studio {
    BindingStudio() : Studio(Options{{kMackieControl, kMackieControlXT}, 16, 1, true}) {
        for (std::uint8_t note : AssignableNotes())
            EXPECT_EQ(errNone, Assign(note, Wide("ctx" + N(note)), Wide("cmd." + N(note))));
        Select(tracks[0]);
        Quiet();
    }
};

void RunRows(Studio& studio, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what + " on unit " + N(static_cast<std::uint32_t>(row.unit)));
        for (const Bytes& message : row.messages) studio.Unit(row.unit).Send(message);
        EXPECT_EQ(Lines(row.calls), Lines(studio.TakeActions()));
        const std::vector<std::vector<Bytes>> received = studio.TakeAllReceived();
        if (row.silent) {
            for (std::size_t u = 0; u < received.size(); ++u)
                EXPECT_TRUE(received[u].empty()) << "unit " << u << " received:\n" << Hex(received[u]);
        }
        if (row.led) {
            EXPECT_EQ(row.led->second, studio.Unit(row.unit).Led(row.led->first))
                << "LED " << Hex2(row.led->first) << "\n"
                << studio.Unit(row.unit).Render();
        }
    }
}

std::vector<Row> StripRows(std::size_t unit, OrvexTrackId selected) {
    std::vector<Row> rows;
    for (std::uint8_t c = 0; c < 8; ++c) {
        const std::uint32_t strip = static_cast<std::uint32_t>(8 * unit + c);
        const std::string t = "track=" + N(strip + 1);
        const std::string ch = " " + N(c);
        const struct {
            const char* name;
            std::uint8_t base;
            int kind;
        } states[] = {{"rec-arm", 0x00, 2}, {"solo", 0x08, 1}, {"mute", 0x10, 0}};
        for (const auto& s : states) {
            const std::uint8_t note = static_cast<std::uint8_t>(s.base + c);
            const std::string k = ", kind=" + N(static_cast<std::uint32_t>(s.kind));
            rows.push_back({s.name + ch, unit, {Press(note), Release(note)},
                            {"mixer.SelectTrack(" + t + ")", "mixer.GetTrackState(" + t + k + ") -> false",
                             "mixer.SetTrackState(" + t + k + ", on=true)", "mixer.GetTrackState(" + t + k + ") -> true"},
                            false, std::pair{note, mcu::LedState::On}});
        }
        const std::uint8_t select = static_cast<std::uint8_t>(0x18 + c);
        // The select LED follows the selection the surface knows of, not the press.
        rows.push_back({"select" + ch, unit, {Press(select), Release(select)}, {"mixer.SelectTrack(" + t + ")"}, false,
                        std::pair{select, static_cast<OrvexTrackId>(strip + 1) == selected ? mcu::LedState::On : mcu::LedState::Off}});
        const std::uint8_t push = static_cast<std::uint8_t>(0x20 + c);
        rows.push_back({"V-pot push" + ch, unit, {Press(push), Release(push)},
                        {"mixer.GetParameterCount(" + t + ", kind=1) -> 2", "mixer.SelectTrack(" + t + ")"}});
        const std::uint8_t touch = static_cast<std::uint8_t>(0x68 + c);
        rows.push_back({"fader touch" + ch, unit, {Press(touch), Release(touch)},
                        {"mixer.TouchParameter(" + t + ", kind=0, index=0, touched=true)",
                         "mixer.TouchParameter(" + t + ", kind=0, index=0, touched=false)"}});
        rows.push_back({"fader" + ch, unit, {{static_cast<std::uint8_t>(0xE0 + c), 0x7F, 0x7F}},
                        {"mixer.SetVolume(" + t + ", dB=15)"}});
        // B0 10+c 43: three ticks counter-clockwise.
        rows.push_back({"V-pot" + ch, unit, {{0xB0, static_cast<std::uint8_t>(0x10 + c), 0x43}},
                        {"mixer.SelectTrack(" + t + ")", "mixer.TouchParameter(" + t + ", kind=1, index=0, touched=true)",
                         "mixer.NudgeParameter(" + t + ", kind=1, index=0, delta=-3)",
                         "mixer.TouchParameter(" + t + ", kind=1, index=0, touched=false)"}});
        // Controllers 18..1F would name strips of the next unit; they are no V-pots.
        rows.push_back({"controller 1" + N(8 + c), unit, {{0xB0, static_cast<std::uint8_t>(0x18 + c), 0x01}}, {}, true});
    }
    rows.push_back({"jog", unit, {{0xB0, 0x3C, 0x01}}, {"transport.Jog(amount=1, stepsPerUnit=24, scrub=false)"}});
    return rows;
}

// The master-only bindings. Rows that change a mode other rows depend on (zoom, scrub, track
// view, the assignment keys) come last. On an extender every one of them is ignored.
std::vector<Row> MasterRows(std::size_t unit, bool master) {
    std::vector<Row> rows;
    auto add = [&](std::string what, std::vector<Bytes> messages, std::vector<std::string> calls,
                   std::optional<std::pair<std::uint8_t, mcu::LedState>> led = std::nullopt) {
        if (master)
            rows.push_back({std::move(what), unit, std::move(messages), std::move(calls), false, led});
        else
            rows.push_back({std::move(what), unit, std::move(messages), {}, true});
    };
    auto click = [](std::uint8_t note) { return std::vector<Bytes>{Press(note), Release(note)}; };

    add("rewind", click(0x5B), {"transport.RewindPressed()", "transport.RewindReleased()"});
    add("fast forward", click(0x5C), {"transport.FastForwardPressed()", "transport.FastForwardReleased()"});
    add("stop", click(0x5D), {"transport.Stop()"});
    add("play", click(0x5E), {"transport.Play()", "transport.IsPlaying() -> true"}, std::pair{0x5E, mcu::LedState::On});
    add("record", click(0x5F), {"transport.Record()", "transport.IsRecording() -> true"},
        std::pair{0x5F, mcu::LedState::On});
    // Two units: a bank is 16 strips.
    add("bank left", click(0x2E), {"mixer.MoveBank(step=-16)"});
    add("bank right", click(0x2F), {"mixer.MoveBank(step=16)"});
    add("channel left", click(0x30), {"mixer.MoveBank(step=-1)"});
    add("channel right", click(0x31), {"mixer.MoveBank(step=1)"});
    const struct {
        const char* name;
        std::uint8_t note;
        int dx, dy;
    } cursors[] = {{"up", 0x60, 0, -1}, {"down", 0x61, 0, 1}, {"left", 0x62, -1, 0}, {"right", 0x63, 1, 0}};
    for (const auto& k : cursors) {
        const std::string d = "dx=" + std::to_string(k.dx) + ", dy=" + std::to_string(k.dy) + ", zoom=false)";
        add(std::string("cursor ") + k.name, click(k.note),
            {"command.CursorKey(pressed=true, " + d, "command.CursorKey(pressed=false, " + d});
    }
    for (std::uint8_t note : AssignableNotes())
        add("assignable " + Hex2(note), click(note),
            {"command.RunCommand(context=\"ctx" + N(note) + "\", command=\"cmd." + N(note) + "\")"});
    add("host flag", click(0x33), {"mixer.GetHostFlag() -> false", "mixer.SetHostFlag(on=true)"});
    add("automation read/off", click(0x4A),
        {"mixer.GetAutomationMode(track=1) -> 0", "mixer.SetAutomationMode(track=1, mode=1)"});
    add("automation write", click(0x4B), {"mixer.SetAutomationMode(track=1, mode=4)"});
    add("automation touch", click(0x4D), {"mixer.SetAutomationMode(track=1, mode=3)"});
    add("automation latch", click(0x4E), {"mixer.SetAutomationMode(track=1, mode=2)"});
    add("master fader touch", click(0x70),
        {"mixer.GetMasterTrack() -> 17", "mixer.TouchParameter(track=17, kind=0, index=0, touched=true)",
         "mixer.GetMasterTrack() -> 17", "mixer.TouchParameter(track=17, kind=0, index=0, touched=false)"});
    add("master fader", {{0xE8, 0x7F, 0x7F}}, {"mixer.GetMasterTrack() -> 17", "mixer.SetVolume(track=17, dB=15)"});

    add("track view", click(0x34), {});
    add("zoom", click(0x64), {}, std::pair{0x64, mcu::LedState::On});
    add("scrub", click(0x65), {}, std::pair{0x65, mcu::LedState::On});
    add("track assignment", click(0x28), {}, std::pair{0x28, mcu::LedState::On});
    add("send assignment", click(0x29), {}, std::pair{0x28, mcu::LedState::On});
    add("plug-in assignment", click(0x2B), {}, std::pair{0x28, mcu::LedState::On});
    add("instrument assignment", click(0x2D), {}, std::pair{0x28, mcu::LedState::On});
    add("pan assignment", click(0x2A), {}, std::pair{0x2A, mcu::LedState::On});
    add("EQ assignment", click(0x2C), {"mixer.ChooseAssignment(assignment=3, on=true)"},
        std::pair{0x2C, mcu::LedState::On});
    return rows;
}

TEST(InputBindings, EveryStripBindingOfAMasterAndAnExtenderReachesItsHostOperation) {
    BindingStudio studio;
    RunRows(studio, StripRows(0, studio.tracks[0]));
    RunRows(studio, StripRows(1, studio.tracks[0]));
}

TEST(InputBindings, EveryMasterBindingReachesItsHostOperation) {
    BindingStudio studio;
    RunRows(studio, MasterRows(0, true));
}

TEST(InputBindings, MasterKeysOnAnExtenderReachNothing) {
    BindingStudio studio;
    RunRows(studio, MasterRows(1, false));
}

TEST(InputBindings, MessagesWithoutABindingReachNeitherHostNorUnits) {
    BindingStudio studio;
    // The multimedia input hands every short message on as three bytes; shorter ones arrive
    // padded with zeros, so "wrong lengths" reach the surface only in that form.
    const std::vector<std::pair<std::string, Bytes>> ignored = {
        {"note off for a key (80)", {0x80, 0x5E, 0x40}},
        {"note off for a strip key", {0x80, 0x00, 0x40}},
        {"note on, MIDI channel 2", {0x91, 0x5E, 0x7F}},
        {"note without a binding", {0x90, 0x7F, 0x7F}},
        {"poly pressure", {0xA0, 0x00, 0x7F}},
        {"controller without a meaning", {0xB0, 0x3D, 0x01}},
        {"ring controller echoed back", {0xB0, 0x30, 0x05}},
        {"jog on MIDI channel 2", {0xB1, 0x3C, 0x01}},
        {"program change (two bytes)", {0xC0, 0x05}},
        {"channel pressure (two bytes)", {0xD0, 0x1C}},
        {"pitch bend, MIDI channel 10", {0xE9, 0x00, 0x40}},
        {"running status (data bytes only)", {0x5E, 0x7F}},
        {"timing clock (one byte)", {0xF8}},
        {"active sensing (one byte)", {0xFE}},
        {"stray end of exclusive", {0xF7}},
    };
    for (std::size_t unit = 0; unit < 2; ++unit) {
        std::vector<Row> rows;
        for (const auto& [what, bytes] : ignored) rows.push_back({what, unit, {bytes}, {}, true});
        RunRows(studio, rows);
    }
    // The master fader's status means nothing on an extender.
    RunRows(studio, {{"E8 on an extender", 1, {{0xE8, 0x7F, 0x7F}}, {}, true}});
}

} // namespace
