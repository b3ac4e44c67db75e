// How the simulator draws a unit and animates a terminal, and how scripts name buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "surfacesim/Cli.h"
#include "surfacesim/Renderer.h"
#include "surfacesim/Script.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The script is written to a folder made from the running test's suite and name, so no two tests
// share a script file; the path is returned for the command line.
std::string WriteScript(const std::string& text) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "surface_sim_tests" /
                                      (std::string(test->test_suite_name()) + "." + test->name());
    // create_directories also makes the extra level that a parameterized suite name such as
    // Runs/WhatARunSays adds with its '/'.
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "says.sim";
    // Binary mode writes the bytes as given, with no newline translation; the temporary stream
    // flushes and closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// The unit is built with 0x14 and gets the messages through Receive in the given order, so each
// test sets the unit's state through the unit's own input.
mcu::Unit MasterWith(const std::vector<Bytes>& messages) {
    mcu::Unit unit(0x14);
    for (const Bytes& m : messages) unit.Receive(m);
    return unit;
}

// An LCD write is a fixed header, the start position, one byte per character and the closing 0xF7.
Bytes LcdWrite(std::uint8_t position, const std::string& text) {
    Bytes m = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, position};
    // Reserving the text size plus one makes room for the characters and the closing byte in one
    // allocation.
    m.reserve(m.size() + text.size() + 1);
    for (char c : text) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(0xF7);
    return m;
}

TEST(RenderUnit, DrawsTheLcdAsTheGlassShowsItWithMetersOverTheLowerLine) {
    // "Kick" in strip 1; seven characters from column 49, the last of them in the 56th
    // column, which is not on the glass; strip 2 with its LCD meter on at level 10.
    const mcu::Unit unit = MasterWith({LcdWrite(0, "Kick"), LcdWrite(49, "ABCDEFG"), LcdWrite(0x38 + 7, "-6.5"),
                                       {0xF0, 0x00, 0x00, 0x66, 0x14, 0x20, 0x01, 0x07, 0xF7},
                                       {0xD0, 0x1A}});
    // The upper line is 55 columns wide, so the G that LcdWrite(49, "ABCDEFG") puts at index 55 is
    // dropped and ABCDEF fill columns 49..54. The position 0x38 + 7 is 63, seven past the second
    // line's start at 56, which is strip 2's lower cell.
    const std::vector<std::string> lines = surfacesim::RenderUnit({0, "MCU Pro", true, unit});
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("unit 0 · Mackie Control · MCU Pro · online", lines[0]);
    std::string upper(55, ' ');
    upper.replace(0, 4, "Kick");
    upper.replace(49, 6, "ABCDEF");
    // The expected lower row is 7 blanks for strip 1, 5 blocks for strip 2's meter, then 43
    // blanks: 55 columns in all.
    EXPECT_EQ("  LCD  |" + upper + "|", lines[2]);
    // Strip 2's lower cell is the meter (five full columns of two segments), not its text.
    EXPECT_EQ("       |" + std::string(7, ' ') + "█████" + std::string(43, ' ') + "|", lines[3]);
}

TEST(RenderUnit, ShowsStripKeysRingsFadersAndMetersUnderTheirCells) {
    const mcu::Unit unit = MasterWith({{0x90, 0x18, 0x7F},   // select 1 on
                                       {0x90, 0x0A, 0x01},   // solo 3 blinking
                                       {0x90, 0x12, 0x7F},   // mute 3 on
                                       {0xB0, 0x31, 0x06},   // ring 2 at the centre
                                       {0xE3, 0x00, 0x40},   // fader 4 at 8192
                                       {0xD0, 0x4C}});       // meter 5 full
    const std::vector<std::string> lines = surfacesim::RenderUnit({0, "MCU Pro", true, unit});
    ASSERT_GE(lines.size(), 8u);
    // The ring, keys and meter rows give each of the eight strips six characters and a blank.
    // Strip 2's centred ring is a single mark among its six dots.
    EXPECT_EQ("  ring  ······ ··▐··· ······ ······ ······ ······ ······ ······ ", lines[4]);
    // Strip 1 shows its lit select as ▲, and strip 3 shows its blinking solo and lit mute as s and
    // M; dark keys are dots.
    EXPECT_EQ("  keys  ··· ▲  ···    ·sM    ···    ···    ···    ···    ···    ", lines[5]);
    // Only the start of the fader row is compared: find returns 0 when the row begins with strips
    // 1 to 4, the fourth drawn at a middle height with 8192.
    EXPECT_EQ(0u, lines[6].find("  fader ▁    0 ▁    0 ▁    0 ▅ 8192 ▁    0")) << lines[6];
    EXPECT_EQ("  meter ······ ······ ······ ······ ██████ ······ ······ ······ ", lines[7]);
}

TEST(RenderUnit, GroupsTheTimeDigitsLikeThePanelWithTheirPoints) {
    std::vector<Bytes> digits;
    const std::string text = "0010203456";
    for (int j = 0; j < 10; ++j) {
        // Digit j gets text[9 - j], so the rightmost character goes to 0x40 and the leftmost to
        // 0x49. When j is 7 the digit holds text[2], the last hours digit, which is why the point
        // follows 001.
        std::uint8_t code = static_cast<std::uint8_t>(text[9 - j]);
        if (j == 7) code |= 0x40;  // the point after the hours
        digits.push_back({0xB0, static_cast<std::uint8_t>(0x40 + j), code});
    }
    // The ten digits are grouped 3, 2, 2 and 3 as on the panel.
    EXPECT_EQ("[001. 02 03 456]", surfacesim::TimeDisplayText(MasterWith(digits)));
}

TEST(TerminalView, RewritesOnlyTheLinesThatChanged) {
    std::ostringstream out;
    surfacesim::TerminalView view(out);
    view.Show({"title", "unit 0", "fader 1"});
    // Clearing the stream between frames leaves only what the next Show writes.
    out.str("");
    view.Show({"title", "unit 0", "fader 2"});
    // ESC[3;1H moves to row 3, where the one changed line is written, and ESC[K clears whatever
    // the old line left past it; ESC[4;1H then puts the cursor just under the three-line frame.
    EXPECT_EQ("\x1b[3;1Hfader 2\x1b[K\x1b[4;1H", out.str());
    out.str("");
    view.Show({"title", "unit 0", "fader 2"});
    EXPECT_EQ("\x1b[4;1H", out.str()) << "an unchanged frame writes nothing";
    out.str("");
    view.Show({"title"});
    // Going from three lines to one clears rows 2 and 3 and leaves the cursor on row 2.
    EXPECT_EQ("\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K\x1b[2;1H", out.str()) << "lines no longer there are cleared";
    out.str("");
    view.Finish();
    // Finish moves below the last frame and makes the cursor visible with ESC[?25h.
    EXPECT_EQ("\x1b[2;1H\x1b[?25h", out.str()) << "the cursor comes back under the frame";
}

TEST(TerminalView, FramesTallerThanTheTerminalLoseSpacingAndNumberRowsBeforeContent) {
    const std::vector<std::string> frame = {"title", "", "unit 0", "         1      2", "  LCD  |Kick |",
                                            "  mode  Track ●", "", "surface → host: —"};
    // Of the eight lines, height 6 drops the two empty lines first, height 4 also drops the
    // strip-number row and the mode line, and height 2 keeps only the first two lines.
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0", "         1      2", "  LCD  |Kick |", "  mode  Track ●",
                                        "surface → host: —"}),
              surfacesim::FitToHeight(frame, 6));
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0", "  LCD  |Kick |", "surface → host: —"}),
              surfacesim::FitToHeight(frame, 4));
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0"}), surfacesim::FitToHeight(frame, 2));
}

struct Name {
    const char* text;
    // The note the label must give, or -1 when the lookup must fail.
    int note;  // -1: no such button
};

void PrintTo(const Name& name, std::ostream* os) { *os << '"' << name.text << '"'; }

class ButtonNames : public testing::TestWithParam<Name> {};

TEST_P(ButtonNames, MatchThePanelLabelWithoutRegardToCaseBlanksOrPunctuation) {
    std::uint8_t note = 0;
    const bool found = surfacesim::NoteFromName(GetParam().text, note);
    // found must agree with whether a note is expected; note is compared only on success, because
    // its value after a failed lookup is not checked.
    EXPECT_EQ(GetParam().note >= 0, found);
    if (found) {
        EXPECT_EQ(GetParam().note, note);
    }
}

// Solo on its own is one button and Solo 1 is a strip's key, so a trailing number picks a strip.
// 0x80 lies past 0x7F, the top MIDI note number, and is refused; the empty name matches nothing.
INSTANTIATE_TEST_SUITE_P(Labels, ButtonNames,
                         testing::Values(Name{"Bank Left", 0x2E}, Name{"bank-left", 0x2E}, Name{"SMPTE/Beats", 0x35},
                                         Name{"smptebeats", 0x35}, Name{"Select 3", 0x1A}, Name{"fader 2 touch", 0x69},
                                         Name{"Solo", 0x5A}, Name{"Solo 1", 0x08}, Name{"0x5E", 0x5E},
                                         Name{"0x80", -1}, Name{"Bank Middle", -1}, Name{"", -1},
                                         // The picture's shorter labels, and the panel's names.
                                         Name{"Fast Fwd", 0x5C}, Name{"Fast Forward", 0x5C}, Name{"Read", 0x4A},
                                         Name{"Read/Off", 0x4A}, Name{"Instr", 0x2D}, Name{"Instrument", 0x2D}));

// Every label the picture of a master shows is a name scripts take for the same LED.
TEST(RenderUnit, LabelsItsLedsWithNamesScriptsTake) {
    // A unit that received no messages has every LED dark, so each label in an LED row ends in '
    // ·'.
    const std::vector<std::string> lines = surfacesim::RenderUnit({0, "MCU Pro", true, MasterWith({})});
    std::size_t labels = 0;
    for (const std::string& line : lines) {
        // The LED rows: "  transport   Rewind ·  Fast Fwd ·  ...", items apart by two blanks.
        if (line.find(" ·  ") == std::string::npos || line.compare(0, 7, "  keys ") == 0) continue;
        for (std::size_t begin = 0; begin < line.size();) {
            // Items are split at each double blank. Leading blanks give empty items, and a label
            // can keep one leading blank, as ' Rewind' after the three blanks that follow
            // 'transport'; NoteFromName ignores blanks.
            std::size_t end = line.find("  ", begin);
            if (end == std::string::npos) end = line.size();
            const std::string item = line.substr(begin, end - begin);
            begin = end + 2;
            const std::string dark = " ·";
            // Only an item that ends in a dark LED is a label; a row title such as transport is
            // skipped.
            if (item.size() <= dark.size() || item.compare(item.size() - dark.size(), dark.size(), dark) != 0) continue;
            const std::string label = item.substr(0, item.size() - dark.size());
            std::uint8_t note = 0;
            EXPECT_TRUE(surfacesim::NoteFromName(label, note)) << "'" << label << "' in: " << line;
            ++labels;
        }
    }
    // At least 20 labels must be found, so a row layout that hides them cannot pass with nothing
    // checked.
    EXPECT_GE(labels, 20u);
}

// A script run in process with --frames, its exit code, and texts its stdout must and must not
// contain.
struct SaysCase {
    const char* name;
    const char* script;
    int code;
    std::vector<std::string> shown;    // in what the run printed
    std::vector<std::string> notShown;
};

void PrintTo(const SaysCase& c, std::ostream* os) { *os << c.name; }

class WhatARunSays : public testing::TestWithParam<SaysCase> {};

// Host calls in the words of the script: the channel and name of a track beside the
// host's id, the meaning of numbered kinds; only the calls since the expectation's line;
// a unit's state as the picture heads it.
TEST_P(WhatARunSays, UsesTheWordsOfTheScriptAndThePicture) {
    const SaysCase& c = GetParam();
    std::ostringstream out, err;
    // Main runs in this process and writes to string streams, so its output is searched directly.
    const int code = surfacesim::Main({"run", "--frames", WriteScript(c.script)}, out, err);
    EXPECT_EQ(c.code, code) << out.str() << err.str();
    for (const std::string& text : c.shown) EXPECT_NE(std::string::npos, out.str().find(text)) << text << "\n" << out.str();
    for (const std::string& text : c.notShown) EXPECT_EQ(std::string::npos, out.str().find(text)) << text;
}

// TrackChannelAndName fails on purpose at its last line so that the calls get listed: track=4 is
// annotated as channel 3 "Hi-Hat", and the second pattern matches that annotation.
// ReadsCountedAfterAWait expects the host's reads summed with a × count, not one line per
// GetVolume call. LongLinesWholeInAFile forbids '…' in output written to a stream.
INSTANTIATE_TEST_SUITE_P(
    Runs, WhatARunSays,
    testing::Values(
        SaysCase{"TrackChannelAndName",
                 "touch 3\nfader 3 75%\nexpect call \"mixer.SetVolume(track=4, dB=*\"\n"
                 "expect call \"(ch 3 \\\"Hi-Hat\\\")\"\nexpect call \"transport.Play()\"\n",
                 1,
                 {"  mixer.SetVolume(track=4 (ch 3 \"Hi-Hat\"), dB="},
                 {}},
        SaysCase{"KindsAndModes",
                 "click \"Rec 2\"\nexpect call \"kind=2 rec\"\nhost automation 1 write\nshow\n",
                 0,
                 {"mixer.SetTrackState(track=3 (ch 2 \"Snare\"), kind=2 rec, on=true)",
                  "mixer.SetAutomationMode(track=2 (ch 1 \"Kick\"), mode=4 write)"},
                 {}},
        SaysCase{"OnlyTheCallsSinceTheLine",
                 "click Stop\nexpect call \"transport.Play()\"\n", 1,
                 {"host operations called by the last action:\n  transport.Stop()\n"},
                 {"GetTrackName", "GetChannelTrack"}},
        SaysCase{"ReadsCountedAfterAWait", "wait 500\nexpect call \"transport.Play()\"\n", 1,
                 {"  reads of the host's state: ", "mixer.GetVolume ×"}, {"  mixer.GetVolume(track"}},
        SaysCase{"Unplugged",
                 "unplug unit 1\nexpect unplugged unit 1\nexpect offline unit 1\nshow\nexpect online unit 1\n", 1,
                 {"unit 1 · Mackie Control XT · MCU XT · unplugged", "  expected: online\n  actual:   unplugged\n"},
                 {}},
        SaysCase{"MasterFaderOnEveryUnit",
                 "touch master\nfader master 12000\nuntouch master\nhost volume Master -20\nwait 200\n"
                 "expect no-problems unit 1\nexpect no-problems\n",
                 0, {": ok (2 expectations held)"}, {}},
        SaysCase{"LongLinesWholeInAFile",
                 "click \"Select 3\"\nclick \"Mute 2\"\nclick \"Rec 4\"\nclick \"Solo 1\" unit 1\nshow\n", 0,
                 {"mixer.SetTrackState(track=10 (ch 9 \"Gtr Rhythm\"), kind=1 solo, on=true)"}, {"…"}}),
    [](const testing::TestParamInfo<SaysCase>& info) { return std::string(info.param.name); });

} // namespace
