// How the simulator draws a unit and animates a terminal, and how scripts name buttons.
#include <gtest/gtest.h>

#include <sstream>

#include "surfacesim/Renderer.h"
#include "surfacesim/Script.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

mcu::Unit MasterWith(const std::vector<Bytes>& messages) {
    mcu::Unit unit(0x14);
    for (const Bytes& m : messages) unit.Receive(m);
    return unit;
}

Bytes LcdWrite(std::uint8_t position, const std::string& text) {
    Bytes m = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, position};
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
    const std::vector<std::string> lines = surfacesim::RenderUnit({0, "MCU Pro", true, unit});
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("unit 0 · Mackie Control · MCU Pro · online", lines[0]);
    std::string upper(55, ' ');
    upper.replace(0, 4, "Kick");
    upper.replace(49, 6, "ABCDEF");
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
    EXPECT_EQ("  ring  ······ ··▐··· ······ ······ ······ ······ ······ ······ ", lines[4]);
    EXPECT_EQ("  keys  ··· ▲  ···    ·sM    ···    ···    ···    ···    ···    ", lines[5]);
    EXPECT_EQ(0u, lines[6].find("  fader ▁    0 ▁    0 ▁    0 ▅ 8192 ▁    0")) << lines[6];
    EXPECT_EQ("  meter ······ ······ ······ ······ ██████ ······ ······ ······ ", lines[7]);
}

TEST(RenderUnit, GroupsTheTimeDigitsLikeThePanelWithTheirPoints) {
    std::vector<Bytes> digits;
    const std::string text = "0010203456";
    for (int j = 0; j < 10; ++j) {
        std::uint8_t code = static_cast<std::uint8_t>(text[9 - j]);
        if (j == 7) code |= 0x40;  // the point after the hours
        digits.push_back({0xB0, static_cast<std::uint8_t>(0x40 + j), code});
    }
    EXPECT_EQ("[001. 02 03 456]", surfacesim::TimeDisplayText(MasterWith(digits)));
}

TEST(TerminalView, RewritesOnlyTheLinesThatChanged) {
    std::ostringstream out;
    surfacesim::TerminalView view(out);
    view.Show({"title", "unit 0", "fader 1"});
    out.str("");
    view.Show({"title", "unit 0", "fader 2"});
    EXPECT_EQ("\x1b[3;1Hfader 2\x1b[K\x1b[4;1H", out.str());
    out.str("");
    view.Show({"title", "unit 0", "fader 2"});
    EXPECT_EQ("\x1b[4;1H", out.str()) << "an unchanged frame writes nothing";
    out.str("");
    view.Show({"title"});
    EXPECT_EQ("\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K\x1b[2;1H", out.str()) << "lines no longer there are cleared";
    out.str("");
    view.Finish();
    EXPECT_EQ("\x1b[2;1H\x1b[?25h", out.str()) << "the cursor comes back under the frame";
}

TEST(TerminalView, FramesTallerThanTheTerminalLoseSpacingAndNumberRowsBeforeContent) {
    const std::vector<std::string> frame = {"title", "", "unit 0", "         1      2", "  LCD  |Kick |",
                                            "  mode  Track ●", "", "surface → host: —"};
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0", "         1      2", "  LCD  |Kick |", "  mode  Track ●",
                                        "surface → host: —"}),
              surfacesim::FitToHeight(frame, 6));
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0", "  LCD  |Kick |", "surface → host: —"}),
              surfacesim::FitToHeight(frame, 4));
    EXPECT_EQ((std::vector<std::string>{"title", "unit 0"}), surfacesim::FitToHeight(frame, 2));
}

struct Name {
    const char* text;
    int note;  // -1: no such button
};

void PrintTo(const Name& name, std::ostream* os) { *os << '"' << name.text << '"'; }

class ButtonNames : public testing::TestWithParam<Name> {};

TEST_P(ButtonNames, MatchThePanelLabelWithoutRegardToCaseBlanksOrPunctuation) {
    std::uint8_t note = 0;
    const bool found = surfacesim::NoteFromName(GetParam().text, note);
    EXPECT_EQ(GetParam().note >= 0, found);
    if (found) {
        EXPECT_EQ(GetParam().note, note);
    }
}

INSTANTIATE_TEST_SUITE_P(Labels, ButtonNames,
                         testing::Values(Name{"Bank Left", 0x2E}, Name{"bank-left", 0x2E}, Name{"SMPTE/Beats", 0x35},
                                         Name{"smptebeats", 0x35}, Name{"Select 3", 0x1A}, Name{"fader 2 touch", 0x69},
                                         Name{"Solo", 0x5A}, Name{"Solo 1", 0x08}, Name{"0x5E", 0x5E},
                                         Name{"0x80", -1}, Name{"Bank Middle", -1}, Name{"", -1}));

} // namespace
