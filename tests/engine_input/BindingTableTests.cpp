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

// One table entry: the messages unit `unit` sends, in order, and the host calls they must produce,
// each written with its arguments and any returned value after "->". An empty `calls` means no
// host operation at all.
struct Row {
    std::string what;
    // Index into the studio's chain. In BindingStudio, 0 is the Mackie Control and 1 is the XT.
    std::size_t unit = 0;
    std::vector<Bytes> messages;
    std::vector<std::string> calls;
    bool silent = false;   // not a byte reaches any unit either
    std::optional<std::pair<std::uint8_t, mcu::LedState>> led = std::nullopt;   // on `unit` afterwards
};

// Track numbers, key numbers and kinds all appear in decimal in the expected call strings, so
// every one of them goes through this.
std::string N(std::uint32_t value) { return std::to_string(value); }
std::string Hex2(std::uint8_t value) { return Hex(Bytes{value}); }
// Widens each char on its own, so only ASCII text comes through unchanged; the "ctx"/"cmd." names
// built below are ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The 35 assignable keys in the order the surface registers them.
std::vector<std::uint8_t> AssignableNotes() {
    // The loops take whole ranges between two note constants, so the keys inside each range must
    // be numbered contiguously. A `uint8_t` counter works as long as no range ends at 0xFF.
    std::vector<std::uint8_t> notes{note::kFlip};
    for (std::uint8_t n = note::kF1; n <= note::kUser; ++n) notes.push_back(n);
    notes.push_back(note::kSmpteBeats);
    for (std::uint8_t n = note::kShift; n <= note::kCmdAlt; ++n) notes.push_back(n);
    notes.push_back(note::kTrim);
    notes.push_back(note::kGroup);
    for (std::uint8_t n = note::kSave; n <= note::kSoloKey; ++n) notes.push_back(n);
    return notes;
}

// Chain: a Mackie Control (unit 0, strips 0..7) and an XT (unit 1, strips 8..15); tracks 1..16
// on channels 0..15, master track 17, track 1 selected, every assignable key assigned.
struct BindingStudio : Studio {
    // Each key N is bound to context "ctxN" and command "cmd.N". MasterRows rebuilds the same
    // strings, which is how it can tell which key ran which command. EXPECT_EQ reports a failed
    // Assign but lets construction go on.
    BindingStudio() : Studio(Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true}) {
        for (std::uint8_t key : AssignableNotes())
            EXPECT_EQ(errNone, Assign(key, Wide("ctx" + N(key)), Wide("cmd." + N(key))));
        // Quiet runs after Select and after the assignments, so the first row starts with nothing
        // left over from setup.
        Select(tracks[0]);
        Quiet();
    }
};

// Rows run in order against one studio, and state carries over between them: toggled track states,
// modes and LEDs. Each row takes every action and every received message even when it checks
// neither, so nothing spills into the next row's expectations.
void RunRows(Studio& studio, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what + " on unit " + N(static_cast<std::uint32_t>(row.unit)));
        // A row's messages all go out before anything is checked, so a press and its release are
        // compared as one combined call list.
        for (const Bytes& message : row.messages) studio.Unit(row.unit).Send(message);
        EXPECT_EQ(Lines(row.calls), Lines(studio.TakeActions()));
        const std::vector<std::vector<Bytes>> received = studio.TakeAllReceived();
        if (row.silent) {
            // Every unit is checked, not only the sender, so a message that makes the surface
            // write to any unit in the chain fails a silent row.
            for (std::size_t u = 0; u < received.size(); ++u)
                EXPECT_TRUE(received[u].empty()) << "unit " << u << " received:\n" << Hex(received[u]);
        }
        // The LED is read from the sending unit after all the row's messages, so the state checked
        // is the one left once the key is released.
        if (row.led) {
            EXPECT_EQ(row.led->second, studio.Unit(row.unit).Led(row.led->first))
                << "LED " << Hex2(row.led->first) << "\n"
                << studio.Unit(row.unit).Render();
        }
    }
}

// Strip numbers run across the chain as 8 * unit + c, and the track is one higher. For example,
// unit 1 with c = 2 gives strip 10 and "track=11". `selected` only decides which select LED should
// end up lit.
std::vector<Row> StripRows(std::size_t unit, OrvexTrackId selected) {
    std::vector<Row> rows;
    for (std::uint8_t c = 0; c < 8; ++c) {
        const std::uint32_t strip = static_cast<std::uint32_t>(8 * unit + c);
        const std::string t = "track=" + N(strip + 1);
        const std::string ch = " " + N(c);
        // `kind` is the track-state kind as it appears in the host log: rec-arm 2, solo 1, mute 0.
        const struct {
            const char* name;
            std::uint8_t base;
            int kind;
        } states[] = {{"rec-arm", note::kRecArm, 2}, {"solo", note::kSolo, 1}, {"mute", note::kMute, 0}};
        // Each of these keys is pressed only once per strip, so the state is always read as false
        // and set to true. The read-back then returns true, and that lights the key's LED.
        for (const auto& s : states) {
            const std::uint8_t key = StripNote(s.base, c);
            const std::string k = ", kind=" + N(static_cast<std::uint32_t>(s.kind));
            rows.push_back({s.name + ch, unit, {Press(key), Release(key)},
                            {"mixer.SelectTrack(" + t + ")", "mixer.GetTrackState(" + t + k + ") -> false",
                             "mixer.SetTrackState(" + t + k + ", on=true)", "mixer.GetTrackState(" + t + k + ") -> true"},
                            false, std::pair{key, mcu::LedState::On}});
        }
        const std::uint8_t select = StripNote(note::kSelect, c);
        // The select LED follows the selection the surface knows of, not the press.
        rows.push_back({"select" + ch, unit, {Press(select), Release(select)}, {"mixer.SelectTrack(" + t + ")"}, false,
                        std::pair{select, static_cast<OrvexTrackId>(strip + 1) == selected ? mcu::LedState::On : mcu::LedState::Off}});
        // A V-pot push reads the parameter count for kind 1 (2 in this studio) before it selects
        // the track; the release adds no call.
        const std::uint8_t push = StripNote(note::kVPotPush, c);
        rows.push_back({"V-pot push" + ch, unit, {Press(push), Release(push)},
                        {"mixer.GetParameterCount(" + t + ", kind=1) -> 2", "mixer.SelectTrack(" + t + ")"}});
        // Touch sends touched=true on the press and touched=false on the release, both on the
        // volume parameter (kind 0, index 0).
        const std::uint8_t touch = StripNote(note::kFaderTouch, c);
        rows.push_back({"fader touch" + ch, unit, {Press(touch), Release(touch)},
                        {"mixer.TouchParameter(" + t + ", kind=0, index=0, touched=true)",
                         "mixer.TouchParameter(" + t + ", kind=0, index=0, touched=false)"}});
        // Both data bytes at 0x7F put the fader at its top, which the host receives as +15 dB.
        rows.push_back({"fader" + ch, unit, {FaderMove(c, 0x7F, 0x7F)},
                        {"mixer.SetVolume(" + t + ", dB=15)"}});
        // B0 10+c 43: three ticks counter-clockwise.
        rows.push_back({"V-pot" + ch, unit, {VPotTurn(c, 0x43)},
                        {"mixer.SelectTrack(" + t + ")", "mixer.TouchParameter(" + t + ", kind=1, index=0, touched=true)",
                         "mixer.NudgeParameter(" + t + ", kind=1, index=0, delta=-3)",
                         "mixer.TouchParameter(" + t + ", kind=1, index=0, touched=false)"}});
        // Controllers 18..1F would name strips of the next unit; they are no V-pots.
        rows.push_back({"controller 1" + N(8 + c), unit, {VPotTurn(8 + c, 0x01)}, {}, true});
    }
    // A single jog row per unit, sent outside the strip loop. One clockwise tick gives amount=1,
    // and scrub is false because nothing in this test turns scrub on.
    rows.push_back({"jog", unit, {{status::kControlChange, cc::kJog, 0x01}},
                    {"transport.Jog(amount=1, stepsPerUnit=24, scrub=false)"}});
    return rows;
}

// The master-only bindings. Rows that change a mode other rows depend on (zoom, scrub, track
// view, the assignment keys) come last. On an extender every one of them is ignored.
std::vector<Row> MasterRows(std::size_t unit, bool master) {
    std::vector<Row> rows;
    // On the master, `add` records the expected calls and the LED. On an extender the same
    // messages must produce no call and no output at all, and the LED is not checked.
    auto add = [&](std::string what, std::vector<Bytes> messages, std::vector<std::string> calls,
                   std::optional<std::pair<std::uint8_t, mcu::LedState>> led = std::nullopt) {
        if (master)
            rows.push_back({std::move(what), unit, std::move(messages), std::move(calls), false, led});
        else
            rows.push_back({std::move(what), unit, std::move(messages), {}, true});
    };
    auto click = [](std::uint8_t key) { return std::vector<Bytes>{Press(key), Release(key)}; };
    auto lit = [](std::uint8_t led) { return std::pair{led, mcu::LedState::On}; };

    // Rewind and fast forward report the press and the release separately. Stop, play and record
    // act on the press only.
    add("rewind", click(note::kRewind), {"transport.RewindPressed()", "transport.RewindReleased()"});
    add("fast forward", click(note::kFastForward),
        {"transport.FastForwardPressed()", "transport.FastForwardReleased()"});
    add("stop", click(note::kStop), {"transport.Stop()"});
    // After Play, the surface reads IsPlaying back, and the `true` it gets is what lights the Play
    // LED.
    add("play", click(note::kPlay), {"transport.Play()", "transport.IsPlaying() -> true"}, lit(note::kPlay));
    add("record", click(note::kRecord), {"transport.Record()", "transport.IsRecording() -> true"},
        lit(note::kRecord));
    // Two units: a bank is 16 strips.
    add("bank left", click(note::kBankLeft), {"mixer.MoveBank(step=-16)"});
    add("bank right", click(note::kBankRight), {"mixer.MoveBank(step=16)"});
    // Channel keys move by one strip whatever the length of the chain, while bank keys move by the
    // chain's whole width.
    add("channel left", click(note::kChannelLeft), {"mixer.MoveBank(step=-1)"});
    add("channel right", click(note::kChannelRight), {"mixer.MoveBank(step=1)"});
    // Up and left are negative. Zoom is still off here because the zoom row runs later, so every
    // cursor call carries zoom=false.
    const struct {
        const char* name;
        std::uint8_t key;
        int dx, dy;
    } cursors[] = {{"up", note::kCursorUp, 0, -1},
                   {"down", note::kCursorDown, 0, 1},
                   {"left", note::kCursorLeft, -1, 0},
                   {"right", note::kCursorRight, 1, 0}};
    for (const auto& k : cursors) {
        // `d` carries the closing parenthesis, so both expected strings end with it.
        const std::string d = "dx=" + std::to_string(k.dx) + ", dy=" + std::to_string(k.dy) + ", zoom=false)";
        add(std::string("cursor ") + k.name, click(k.key),
            {"command.CursorKey(pressed=true, " + d, "command.CursorKey(pressed=false, " + d});
    }
    // Each key must run exactly the pair the constructor bound to it. For example, key N runs
    // context "ctxN" with command "cmd.N".
    for (std::uint8_t key : AssignableNotes())
        add("assignable " + Hex2(key), click(key),
            {"command.RunCommand(context=\"ctx" + N(key) + "\", command=\"cmd." + N(key) + "\")"});
    add("host flag", click(note::kHostFlag), {"mixer.GetHostFlag() -> false", "mixer.SetHostFlag(on=true)"});
    // Read/off reads the current mode (0) before setting mode 1, whereas write, touch and latch
    // set modes 4, 3 and 2 without reading first. All of them act on track 1, the selected track.
    add("automation read/off", click(note::kReadOff),
        {"mixer.GetAutomationMode(track=1) -> 0", "mixer.SetAutomationMode(track=1, mode=1)"});
    add("automation write", click(note::kWrite), {"mixer.SetAutomationMode(track=1, mode=4)"});
    add("automation touch", click(note::kTouch), {"mixer.SetAutomationMode(track=1, mode=3)"});
    add("automation latch", click(note::kLatch), {"mixer.SetAutomationMode(track=1, mode=2)"});
    // The master track is looked up again on the press and on the release, so the lookup appears
    // twice.
    add("master fader touch", click(note::kMasterTouch),
        {"mixer.GetMasterTrack() -> 17", "mixer.TouchParameter(track=17, kind=0, index=0, touched=true)",
         "mixer.GetMasterTrack() -> 17", "mixer.TouchParameter(track=17, kind=0, index=0, touched=false)"});
    // The master fader sends its own status rather than a strip's. At the top position it maps to
    // +15 dB on master track 17.
    add("master fader", {{status::kMasterFader, 0x7F, 0x7F}},
        {"mixer.GetMasterTrack() -> 17", "mixer.SetVolume(track=17, dB=15)"});

    // These keys only change the surface's own modes, so no host call is expected except for EQ.
    add("track view", click(note::kTrackView), {});
    add("zoom", click(note::kZoom), {}, lit(note::kZoom));
    add("scrub", click(note::kScrub), {}, lit(note::kScrub));
    add("track assignment", click(note::kAssignTrack), {}, lit(note::kAssignTrack));
    add("send assignment", click(note::kAssignSend), {}, lit(note::kAssignTrack));
    add("plug-in assignment", click(note::kAssignPlugIn), {}, lit(note::kAssignTrack));
    add("instrument assignment", click(note::kAssignInstrument), {}, lit(note::kAssignTrack));
    add("pan assignment", click(note::kAssignPan), {}, lit(note::kAssignPan));
    // The EQ key is the only assignment key that reaches the host, with assignment=3.
    add("EQ assignment", click(note::kAssignEq), {"mixer.ChooseAssignment(assignment=3, on=true)"},
        lit(note::kAssignEq));
    return rows;
}

// Both units share one studio. Unit 1's rows address tracks 9..16, and `tracks[0]` is passed for
// both units, so the select-LED expectations refer to the same track.
TEST(InputBindings, EveryStripBindingOfAMasterAndAnExtenderReachesItsHostOperation) {
    BindingStudio studio;
    RunRows(studio, StripRows(0, studio.tracks[0]));
    RunRows(studio, StripRows(1, studio.tracks[0]));
}

TEST(InputBindings, EveryMasterBindingReachesItsHostOperation) {
    BindingStudio studio;
    RunRows(studio, MasterRows(0, true));
}

// The same messages as on the master, sent from the extender: every row expects no host call and
// no output to any unit.
TEST(InputBindings, MasterKeysOnAnExtenderReachNothing) {
    BindingStudio studio;
    RunRows(studio, MasterRows(1, false));
}

// Each message is sent on both units, and each must produce neither a host call nor any bytes to
// any unit.
TEST(InputBindings, MessagesWithoutABindingReachNeitherHostNorUnits) {
    BindingStudio studio;
    // The multimedia input hands every short message on as three bytes; shorter ones arrive
    // padded with zeros, so "wrong lengths" reach the surface only in that form.
    const std::vector<std::pair<std::string, Bytes>> ignored = {
        {"note off for a key (80)", {0x80, note::kPlay, 0x40}},
        {"note off for a strip key", {0x80, StripNote(note::kRecArm, 0), 0x40}},
        {"note on, MIDI channel 2", {status::kNoteOn + 1, note::kPlay, 0x7F}},
        {"note without a binding", {status::kNoteOn, 0x7F, 0x7F}},
        {"poly pressure", {0xA0, 0x00, 0x7F}},
        {"controller without a meaning", {status::kControlChange, 0x3D, 0x01}},
        {"ring controller echoed back", {status::kControlChange, cc::kRingFirst, 0x05}},
        {"jog on MIDI channel 2", {status::kControlChange + 1, cc::kJog, 0x01}},
        {"program change (two bytes)", {0xC0, 0x05}},
        {"channel pressure (two bytes)", {status::kChannelPressure, 0x1C}},
        {"pitch bend, MIDI channel 10", {status::kPitchBend + 9, 0x00, 0x40}},
        {"running status (data bytes only)", {note::kPlay, 0x7F}},
        {"timing clock (one byte)", {0xF8}},
        {"active sensing (one byte)", {0xFE}},
        {"stray end of exclusive", {kSysexEnd}},
    };
    for (std::size_t unit = 0; unit < 2; ++unit) {
        std::vector<Row> rows;
        // The same silent row is built for each unit, so all unbound input is checked on the
        // master and on the extender alike.
        for (const auto& [what, bytes] : ignored) rows.push_back({what, unit, {bytes}, {}, true});
        RunRows(studio, rows);
    }
    // The master fader's status means nothing on an extender.
    RunRows(studio, {{"E8 on an extender", 1, {{status::kMasterFader, 0x7F, 0x7F}}, {}, true}});
}

} // namespace
