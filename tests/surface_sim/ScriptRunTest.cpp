// The shipped scripts, the demo, the configuration dialog, saved settings and traces, each
// run through the program's command line.
#include "SimTestSupport.h"

namespace {

using simtest::Count;
using simtest::RunMain;

class ShippedScript : public testing::TestWithParam<const char*> {};

TEST_P(ShippedScript, RunsToTheEndWithEveryExpectationHolding) {
    // Each shipped script is named by its file name under SURFACESIM_SCRIPTS.
    const std::string path = std::string(SURFACESIM_SCRIPTS) + "/" + GetParam();
    const simtest::Result result = RunMain({"run", path});
    EXPECT_EQ(0, result.code) << result.out << result.err;
    // Exit 0 together with the ok result line means every expectation in the script held.
    EXPECT_NE(std::string::npos, result.out.find(": ok (")) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ShippedScript,
                         testing::Values("faders-and-names.sim", "transport-and-time.sim", "banking.sim",
                                         "assignable-key.sim", "hot-plug.sim", "configure.sim"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The test name keeps the letters and digits before the first '.', so
                             // faders-and-names.sim becomes fadersandnames, a name gtest accepts.
                             std::string name;
                             for (const char* c = info.param; *c != '.'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(Demo, RestoresTheSavedSettingsAndPrintsAFrameForEveryStep) {
    // Each of the demo's steps prints one frame headed by '▶ step '.
    const simtest::Result result = RunMain({"demo", "--fast"});
    ASSERT_EQ(0, result.code) << result.err;
    // The restored settings in one line; their text only with --verbose.
    EXPECT_NE(std::string::npos, result.out.find("restored settings: Mackie Control + Mackie Control XT (SetSettings"))
        << result.out.substr(0, 400);
    // Without --verbose the settings XML, here its PortConfiguration key, must not appear.
    EXPECT_EQ(std::string::npos, result.out.find("<key>PortConfiguration</key>"));
    EXPECT_NE(std::string::npos,
              RunMain({"demo", "--steps", "0", "--verbose"}).out.find("<key>PortConfiguration</key>"));
    EXPECT_EQ(24u, Count(result.out, "▶ step ")) << result.out;
    // Every frame draws both units.
    EXPECT_EQ(24u, Count(result.out, "unit 1 · Mackie Control XT · MCU XT"));
    // The last step records: Record and Play are lit on the master.
    const std::string last = result.out.substr(result.out.rfind("▶ step 24"));
    EXPECT_NE(std::string::npos, last.find("Play ●  Record ●")) << last;
    EXPECT_NE(std::string::npos, last.find("surface → host: transport.Record()")) << last;
}

TEST(Demo, StopsAfterTheStepsAskedFor) {
    const simtest::Result result = RunMain({"demo", "--steps", "3", "--host-kind", "0"});
    ASSERT_EQ(0, result.code) << result.err;
    // Three steps give three frames and a closing 'stopped after 3 steps' line.
    EXPECT_EQ(3u, Count(result.out, "▶ step ")) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("stopped after 3 steps"));
    // Under host kind 0 SMPTE/Beats runs the dotted default command; step 3 ends in SMPTE.
    const std::string third = result.out.substr(result.out.rfind("▶ step 3"));
    EXPECT_NE(std::string::npos, third.find("command=\"View.NextTimeDisplayFormat\"")) << third;
    EXPECT_NE(std::string::npos, third.find("SMPTE ●")) << third;
}

TEST(Configure, ShowsEachDialogAndWhatOkStored) {
    const simtest::Result result = RunMain({"configure"});
    ASSERT_EQ(0, result.code) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("dialog \"Configure Mackie Control\" (MackieMidiConfig"))
        << "the unit settings dialog opened by Add is shown\n" << result.out;
    EXPECT_NE(std::string::npos, result.out.find("RunConfigurationDialog -> 0, confirmed with OK"));
    // The stored chain is listed after OK; its third row is a Mackie Control XT on the MCU XT 2
    // ports.
    EXPECT_NE(std::string::npos,
              result.out.find("3. Mackie Control XT   in: MMEIN:65:3:MCU XT 2   out: MMEOUT:65:3:MCU XT 2"))
        << result.out;
}

TEST(Configure, CancelLeavesTheStoredChainAlone) {
    // spare lc adds an emulated Logic Control on ports named Logic Unit, outside the chain. In the
    // dialog it becomes row 3, OK closes the unit dialog, and Cancel closes the outer one.
    const std::string script = simtest::ScratchFile("cancel.sim", R"SIM(spare lc "Logic Unit"
configure
dialog click AddButton
dialog choose DeviceTypePopup "Logic Control"
dialog choose InputDevicePopup "Logic Unit"
dialog choose OutputDevicePopup "Logic Unit"
dialog click OkButton
expect dialog "row 3: \"3\" | \"Logic Control\""
dialog click CancelButton
expect settings "<key>devcnt</key><int type='i32' size='4'>2</int>"
# The spare unit is not driven.
expect lcd upper "" unit 2
expect assignment "  " unit 2
)SIM");
    // configure takes the script as its dialog steps and checks; the stored device count still
    // being 2 shows that Cancel threw away row 3.
    const simtest::Result result = RunMain({"configure", script});
    EXPECT_EQ(0, result.code) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("RunConfigurationDialog -> 0, cancelled; the stored settings stay"))
        << result.out;
}

// A saved settings text names its own ports; the simulator puts emulated units on them.
TEST(SavedSettings, UnitsAppearOnThePortsTheTextNames) {
    // The text holds one device with its own in and out ports named Studio LC; the script expects
    // it online with the session's strip 1 name and taking clicks.
    const std::string settings = simtest::ScratchFile("saved.xml", R"SIM(<?xml version='1.0'?>
<prop.map version='4'>
  <prop.list>
    <prop.pair><key>PortConfiguration</key><prop.list>
      <prop.pair><key>devcnt</key><int type='i32' size='4'>1</int></prop.pair>
      <prop.pair><key>dev0</key><prop.list>
        <prop.pair><key>devtype</key><int type='i32' size='4'>16</int></prop.pair>
        <prop.pair><key>in</key><ustring>MMEIN:7:3:Studio LC</ustring></prop.pair>
        <prop.pair><key>out</key><ustring>MMEOUT:7:3:Studio LC</ustring></prop.pair>
      </prop.list></prop.pair>
    </prop.list></prop.pair>
  </prop.list>
</prop.map>
)SIM");
    const std::string script = simtest::ScratchFile("check.sim", R"SIM(expect online
expect cell upper 1 "Kick"
expect assignment "TR"
click Play
expect call "transport.Play()"
)SIM");
    const simtest::Result result = RunMain({"run", script, "--settings", settings});
    EXPECT_EQ(0, result.code) << result.out << result.err;
    // One unit only: a Logic Control.
    const simtest::Result second = RunMain({"run", simtest::ScratchFile("two.sim", "expect online unit 1\n"),
                                            "--settings", settings});
    // Unit 1 exists in the default two-unit chain; with this settings text the check refuses it
    // and names the file the one-unit count comes from.
    EXPECT_EQ(2, second.code);
    EXPECT_NE(std::string::npos, second.err.find("there is no unit 1 (the settings text of " + settings + " has 1 unit"))
        << second.err;
}

TEST(Trace, HoldsEveryMessageBothWaysDecodedWithItsTime) {
    // The trace file starts empty, and the run writes every message into it.
    const std::string trace = simtest::ScratchFile("run.trace", "");
    const std::string script = simtest::ScratchFile("play.sim", "wait 20\nclick Play\nfader 2 8192 unit 1\n");
    const simtest::Result result = RunMain({"run", script, "--trace", trace});
    ASSERT_EQ(0, result.code) << result.err;
    const std::string text = simtest::ReadFile(trace);
    // Opening each unit: the identity request and the unit's answer.
    EXPECT_NE(std::string::npos, text.find("unit 0 ← identity request  [F0 7E 00 06 01 F7]")) << text.substr(0, 2000);
    EXPECT_NE(std::string::npos, text.find("unit 1 → connection message serial 'SIM0001'"));
    EXPECT_NE(std::string::npos, text.find("unit 0 ← LCD line 0 col 0 'Kick   "));
    // The script's lines are marked, and the press comes after its mark at its host time.
    const std::size_t mark = text.find("play.sim:2: click Play");
    // wait 20 advances host time, so the press is stamped 20.000 ms.
    const std::size_t press = text.find("20.000 ms  unit 0 → button Play press  [90 5E 7F]");
    ASSERT_NE(std::string::npos, mark);
    ASSERT_NE(std::string::npos, press) << text.substr(mark, 1500);
    // The mark for the script line must come before the message that line caused.
    EXPECT_LT(mark, press);
    EXPECT_NE(std::string::npos, text.find("unit 0 ← LED Play on  [90 5E 7F]"));
    EXPECT_NE(std::string::npos, text.find("unit 1 → fader 2 move 8192"));
}

} // namespace

namespace {

// The last line a run printed.
std::string LastLine(const std::string& text) {
    // Trailing newlines are skipped first. For "a\nb\n\n", end lands on b and begin on the newline
    // before it, so the result is "b"; a text of only newlines gives an empty string.
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const std::size_t begin = text.rfind('\n', end);
    // With no earlier newline the line starts at index 0.
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

struct ResultCase {
    const char* name;
    const char* script;
    std::vector<std::string> options;
    int code;
    // It is compared with what follows the script path and ": " on the run's last line.
    const char* result;  // the last line, after "NAME: "
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ResultLine : public testing::TestWithParam<ResultCase> {};

// Three expectations in two steps, one in the first step and two in the second: --steps 1 holds
// one and skips two, and --steps 0 holds none and skips all three.
const char* const kTwoSteps = "step \"one\"\nclick Play\nexpect led Play on\n"
                              "step \"two\"\nclick Stop\nexpect led Play off\nexpect call \"transport.Stop()\"\n";
// Three expectations, two of them about the dialog. The first Cancel closes the unit dialog that
// Add opened and the second closes the outer dialog, so the run reaches expect online.
const char* const kDialogChecks = "configure\nexpect dialog EditButton disabled\ndialog click AddButton\n"
                                  "expect dialog \"MackieMidiConfig\"\ndialog click CancelButton\n"
                                  "dialog click CancelButton\nexpect online\n";

// The result line counts the expectations that ran, says what a step limit skipped, and is
// the last line however the run is presented.
TEST_P(ResultLine, CountsWhatRanAndComesLast) {
    const ResultCase& c = GetParam();
    const std::string script = simtest::ScratchFile("result.sim", c.script);
    std::vector<std::string> args = {"run", script};
    // The options go after the script path, so each case adds only its own.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const simtest::Result result = RunMain(args);
    EXPECT_EQ(c.code, result.code) << result.err;
    // The result line starts with the full scratch path of the script.
    EXPECT_EQ(script + ": " + c.result, LastLine(result.out)) << result.out.substr(0, 3000);
}

// In Failed the first expectation holds, the second stops the run and the third counts as not run.
// WireReportComesBefore and the frame cases check that the result line stays last whatever else
// the run prints.
INSTANTIATE_TEST_SUITE_P(
    Runs, ResultLine,
    testing::Values(
        ResultCase{"AllRan", kTwoSteps, {}, 0, "ok (3 expectations held)"},
        ResultCase{"OneStep", kTwoSteps, {"--steps", "1"}, 0, "ok (1 expectation held; stopped after 1 step, 2 skipped)"},
        ResultCase{"NoStep", kTwoSteps, {"--steps", "0"}, 0, "ok (0 expectations held; stopped after 0 steps, 3 skipped)"},
        ResultCase{"Frames", kTwoSteps, {"--frames"}, 0, "ok (3 expectations held)"},
        ResultCase{"FramesWithoutSteps", "click Play\nexpect led Play on\n", {"--animate"}, 0, "ok (1 expectation held)"},
        ResultCase{"DialogExpectationsCount", kDialogChecks, {}, 0, "ok (3 expectations held)"},
        ResultCase{"WireReportComesBefore", "expect online\n", {"--wire-report"}, 0, "ok (1 expectation held)"},
        ResultCase{"Failed", "expect online\nexpect led Play on\nexpect online unit 1\n", {}, 1,
                   "failed (1 expectation held, 1 failed, 1 not run)"}),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

struct CheckCase {
    const char* name;
    const char* script;
    // With an empty error the script must run through.
    const char* error;  // empty: the script runs
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class WholeScript : public testing::TestWithParam<CheckCase> {};

// Units and tracks are checked against the machine the script sets up, with the renames
// and added tracks before each line, so a script that cannot run stops before anything
// runs, even behind an expectation that would fail.
TEST_P(WholeScript, IsCheckedAgainstItsMachineBeforeAnythingRuns) {
    const CheckCase& c = GetParam();
    const simtest::Result result = RunMain({"run", simtest::ScratchFile("check.sim", c.script)});
    // Output is checked only for refused scripts; a passing script only has to exit 0.
    if (std::string(c.error).empty()) {
        EXPECT_EQ(0, result.code) << result.out << result.err;
        return;
    }
    EXPECT_EQ(2, result.code) << result.out;
    EXPECT_EQ("", result.out) << "nothing ran";
    EXPECT_NE(std::string::npos, result.err.find(c.error)) << result.err;
}

// Most failing cases put the bad line after an expectation that would fail, so the refusal shows
// the whole script is checked first. In SpareUnitsCount two chain units plus one spare make three,
// so unit 3 is past the last one. In RenamedTrackIsGone, after rename 3 "Hat" the name Hi-Hat
// names no track. AddedAndRenamedTracks must pass, so each line sees the tracks as the earlier
// host lines left them.
INSTANTIATE_TEST_SUITE_P(
    Scripts, WholeScript,
    testing::Values(
        CheckCase{"UnitBehindAFailure", "expect led Play on\nclick Play unit 5\n", "check.sim:2: there is no unit 5"},
        CheckCase{"SpareUnitsCount", "spare xt \"XT 2\"\nexpect led Play on\nexpect lcd upper \"\" unit 3\n",
                  "check.sim:3: there is no unit 3 (the chain has 3 units"},
        CheckCase{"TrackBehindAFailure", "expect led Play on\nhost mute Tuba on\n",
                  "check.sim:2: there is no track named 'Tuba'"},
        CheckCase{"RenamedTrackIsGone", "host rename 3 \"Hat\"\nexpect led Play on\nhost mute Hi-Hat on\n",
                  "check.sim:3: there is no track named 'Hi-Hat'"},
        CheckCase{"NearestTrackName", "expect led Play on\nhost solo \"Lead Vocals\" on\n",
                  "there is no track named 'Lead Vocals'; did you mean 'Lead Vocal'?"},
        CheckCase{"ChannelOfAnEmptySession", "session empty\ntrack \"Kick\"\nexpect led Play on\nhost mute 2 on\n",
                  "check.sim:4: there is no host channel 2 (the session has 1"},
        CheckCase{"SetupAfterAnAction", "expect led Play on\nchain mcu\n", "check.sim:2: set-up lines"},
        CheckCase{"DialogControlBehindAFailure",
                  "expect led Play on\nconfigure\ndialog click AddButon\ndialog click OkButton\n",
                  "check.sim:3: 'AddButon' is no control of the plug-in's dialogs"},
        CheckCase{"AddedAndRenamedTracks",
                  "host add-track \"Organ\"\nhost mute 23 on\nhost rename Organ \"Hammond\"\nhost solo Hammond on\n"
                  "host rename Master \"Main\"\nhost volume Main -3\n",
                  ""}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The README's own settings example holds one unit; the demo plays two and says so at once.
TEST(Demo, WithTooFewUnitsSaysAtOnceWhyItCannotRun) {
    // The settings text holds a single device, while the demo needs both unit 0 and unit 1.
    const std::string settings = simtest::ScratchFile("one.xml", R"XML(<?xml version='1.0'?>
<prop.map version='4'>
  <prop.list>
    <prop.pair><key>PortConfiguration</key><prop.list>
      <prop.pair><key>devcnt</key><int type='i32' size='4'>1</int></prop.pair>
      <prop.pair><key>dev0</key><prop.list>
        <prop.pair><key>devtype</key><int type='i32' size='4'>20</int></prop.pair>
        <prop.pair><key>in</key><ustring>MMEIN:65:1:MCU</ustring></prop.pair>
        <prop.pair><key>out</key><ustring>MMEOUT:65:1:MCU</ustring></prop.pair>
      </prop.list></prop.pair>
    </prop.list></prop.pair>
  </prop.list>
</prop.map>
)XML");
    const simtest::Result result = RunMain({"demo", "--settings", settings});
    EXPECT_EQ(2, result.code);
    EXPECT_EQ("", result.out) << "no step ran";
    // The refusal names the settings file and what the demo plays, before any step prints.
    EXPECT_NE(std::string::npos, result.err.find("the demo cannot run with the units of " + settings +
                                                 ": it plays a master (unit 0) and an extender (unit 1)"))
        << result.err;
}

} // namespace
