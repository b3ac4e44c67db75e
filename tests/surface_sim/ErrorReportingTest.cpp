// What the program says, and how it exits, when an expectation fails or its input is wrong.
#include <sys/wait.h>

#include <cstdio>

#include "SimTestSupport.h"

namespace {

using simtest::RunMain;
using simtest::ScratchFile;

TEST(FailedExpectation, PrintsWhereWhatAndTheUnitStateAndExitsWithOne) {
    const std::string script = ScratchFile("wrong.sim", "session empty\ntrack \"Kick\"\n# the name is Kick\n"
                                                        "expect cell upper 1 \"Snare\"\nexpect online\n");
    const simtest::Result result = RunMain({"run", script});
    // A failed expectation exits with 1; a script or set-up that cannot run exits with 2, as the
    // tests further down check.
    EXPECT_EQ(1, result.code);
    EXPECT_NE(std::string::npos, result.out.find("wrong.sim:4: expectation failed\n    expect cell upper 1 \"Snare\""))
        << result.out;
    EXPECT_NE(std::string::npos, result.out.find("expected: LCD upper cell of strip 1 'Snare'"));
    EXPECT_NE(std::string::npos, result.out.find("actual:   'Kick'"));
    // The unit's picture: its model and its LCD as it is.
    EXPECT_NE(std::string::npos, result.out.find("unit 0 as it is now:\nMackie Control (0x14) online")) << result.out;
    // The LCD row starts with the name the session gave strip 1, which is what the failed
    // expectation reported as actual.
    EXPECT_NE(std::string::npos, result.out.find("LCD  |Kick "));
    EXPECT_EQ(std::string::npos, result.out.find(": ok (")) << "the run stops at the failure";
}

TEST(FailedExpectation, OfACallListsTheCallsTheLastActionMade) {
    const std::string script = ScratchFile("call.sim", "click Stop\nexpect call \"transport.Play()\"\n");
    const simtest::Result result = RunMain({"run", script});
    EXPECT_EQ(1, result.code);
    EXPECT_NE(std::string::npos, result.out.find("expected: a call matching 'transport.Play()'")) << result.out;
    // Stop makes a transport.Stop() call, so the expected Play call is missing; the report lists
    // what the click did call instead, each call on its own line indented by two blanks.
    EXPECT_NE(std::string::npos, result.out.find("  transport.Stop()\n")) << result.out;
}

TEST(FailedExpectation, InsideTheDialogNamesTheDialogLineAndShowsTheDialog) {
    const std::string script = ScratchFile("dialog.sim", "configure\ndialog click AddButton\n"
                                                         "expect dialog \"MackieMidiConfig\"\ndialog click CancelButton\n"
                                                         "expect dialog \"Wavelark\"\ndialog click OkButton\n");
    const simtest::Result result = RunMain({"run", script});
    // stderr is streamed here because a run that exits 2 instead of 1 explains itself there.
    EXPECT_EQ(1, result.code) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("dialog.sim:5: expectation failed")) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("dialog \"Configure Mackie Control\" (MackieConfig"));
}

TEST(FailedExpectation, ExitsWithOneFromTheProgramItself) {
    const std::string script = ScratchFile("fail.sim", "expect led Play on\n");
    // The built program runs as its own process through the shell, so this checks the real process
    // exit status rather than a value returned in this process; all output is discarded.
    const std::string command = std::string(SURFACESIM_PROGRAM) + " run " + script + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // WIFEXITED is false when the process ended by a signal, and then WEXITSTATUS would mean
    // nothing, so the test stops there.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
}

// One script line that the checker must refuse, with the start of the message it must give.
struct BadLine {
    const char* script;  // the bad line is the last one
    const char* message;
};

// gtest prints a parameter through PrintTo, so a failing case is shown by its script line instead
// of as raw bytes.
void PrintTo(const BadLine& bad, std::ostream* os) { *os << bad.script; }

class BadScript : public testing::TestWithParam<BadLine> {};

// The whole script is checked before anything runs: the error names file:line, says what
// was expected and quotes the line; nothing is printed on stdout.
TEST_P(BadScript, IsReportedWithFileLineAndWhatWasExpectedBeforeAnythingRuns) {
    const std::string script = ScratchFile("bad.sim", std::string("click Play\nshow\n") + GetParam().script + "\n");
    const simtest::Result result = RunMain({"run", script});
    EXPECT_EQ(2, result.code);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find("bad.sim:3: " + std::string(GetParam().message))) << result.err;
    // The line is quoted after a newline and four blanks, the same layout a failed expectation
    // uses.
    EXPECT_NE(std::string::npos, result.err.find("\n    " + std::string(GetParam().script))) << result.err;
}

// Each case refuses a different part of a line: a value out of range (strip 9, or fader 20000,
// which is above 16383), an unknown name or state, a missing value at the end of the line, a V-pot
// move of zero ticks, an unclosed quote, a dialog line out of place and an unknown command. The
// last two cases also suggest the nearest known word.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScript,
    testing::Values(BadLine{"fader 9 100", "expected a strip 1..8 or 'master', found '9'"},
                    BadLine{"fader 1 20000", "expected a fader value 0..16383 or a percentage like 75%"},
                    BadLine{"press \"Bank Middle\"", "expected a button name or note 0xNN, found 'Bank Middle'"},
                    BadLine{"expect led Play maybe", "expected an LED state (on|off|blink), found 'maybe'"},
                    BadLine{"expect fader 1 about 5", "expected a fader position 0..16383"},
                    BadLine{"wait", "expected milliseconds at the end of the line"},
                    BadLine{"vpot 2 0", "expected V-pot ticks other than 0"},
                    BadLine{"click Play unit x", "expected a unit number 0..63 after 'unit', found 'x'"},
                    BadLine{"host rename 3", "expected the new name at the end of the line"},
                    BadLine{"expect cell upper 1 \"Kick", "expected a closing \" for the text that starts here"},
                    BadLine{"dialog click OkButton", "a dialog line belongs right after 'configure'"},
                    BadLine{"frobnicate 3", "expected a command (press, release"},
                    BadLine{"click \"Fast Fwrd\"",
                            "expected a button name or note 0xNN, found 'Fast Fwrd'; did you mean 'Fast Fwd'?"},
                    BadLine{"expect led Play blnk",
                            "expected an LED state (on|off|blink), found 'blnk'; did you mean 'blink'?"}));

// These lines parse. They fail only against the machine the script sets up, such as the two-unit
// chain or the session's tracks and channels.
struct RuntimeError {
    const char* script;
    const char* message;
};

// The message names the case, since a case's script can hold several lines.
void PrintTo(const RuntimeError& error, std::ostream* os) { *os << error.message; }

class ScriptThatCannotRun : public testing::TestWithParam<RuntimeError> {};

TEST_P(ScriptThatCannotRun, StopsWithExitTwoAndSaysWhy) {
    const simtest::Result result = RunMain({"run", ScratchFile("run.sim", GetParam().script)});
    // Exit 2 marks a script that cannot run, which is different from exit 1 for an expectation
    // that failed.
    EXPECT_EQ(2, result.code) << result.out;
    EXPECT_NE(std::string::npos, result.err.find(GetParam().message)) << result.err;
}

// The last two cases fail in the dialog: one leaves the dialog open when the lines run out, and
// one clicks a control the dialog shows as disabled.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptThatCannotRun,
    testing::Values(RuntimeError{"click Play unit 5\n", "run.sim:1: there is no unit 5 (the chain has 2 units"},
                    RuntimeError{"host rename 99 \"Organ\"\n", "run.sim:1: there is no host channel 99"},
                    RuntimeError{"host mute \"Tuba\" on\n", "run.sim:1: there is no track named 'Tuba'"},
                    RuntimeError{"click Play\nchain mcu\n", "run.sim:2: set-up lines (host-kind, chain"},
                    RuntimeError{"configure\ndialog click AddButton\n", "the dialog lines did not finish the dialog"},
                    RuntimeError{"configure\ndialog click EditButton\n", "'EditButton' is disabled"}));

TEST(Setup, AMissingPluginFileIsNamed) {
    const simtest::Result result =
        RunMain({"run", ScratchFile("any.sim", "expect online\n"), "--plugin", "/nowhere/Mackie.kplug"});
    EXPECT_EQ(2, result.code);
    // The plug-in path is reported exactly as it was given on the command line.
    EXPECT_NE(std::string::npos, result.err.find("plug-in file not found: /nowhere/Mackie.kplug")) << result.err;
}

TEST(Setup, ASettingsTextThatDoesNotReadIsRefusedByThePlugin) {
    // The text stops after an opening prop.list, so its XML never closes.
    const std::string settings = ScratchFile("broken.xml", "<?xml version='1.0'?>\n<prop.map version='4'>\n<prop.list>");
    const simtest::Result result = RunMain({"demo", "--settings", settings});
    EXPECT_EQ(2, result.code);
    EXPECT_NE(std::string::npos, result.err.find("the settings text of " + settings + " does not read")) << result.err;
    // The refusal comes from the plug-in: the message names the file and quotes what SetSettings
    // answered.
    EXPECT_NE(std::string::npos, result.err.find("SetSettings answered 'Parm'")) << result.err;
    EXPECT_EQ(std::string::npos, result.out.find("▶ step")) << "no demo without its settings";
}

TEST(Setup, AMissingSettingsOrScriptFileIsNamed) {
    // For the settings case only the path is checked; the script case also checks exit 2 and the
    // wording.
    EXPECT_NE(std::string::npos, RunMain({"demo", "--settings", "/nowhere/s.xml"}).err.find("/nowhere/s.xml"));
    const simtest::Result result = RunMain({"run", "/nowhere/x.sim"});
    EXPECT_EQ(2, result.code);
    EXPECT_NE(std::string::npos, result.err.find("cannot read the script /nowhere/x.sim"));
}

// One command line, the exit code it must give and a text it must print.
struct Usage {
    std::vector<std::string> args;
    int code;
    const char* text;  // in stdout for 0, stderr otherwise
};

void PrintTo(const Usage& usage, std::ostream* os) {
    // The arguments are printed with blanks between them, so a failing case reads like the command
    // that was typed.
    for (const std::string& arg : usage.args) *os << arg << " ";
}

class CommandLine : public testing::TestWithParam<Usage> {};

TEST_P(CommandLine, AnswersWithItsHelpOrAClearError) {
    const simtest::Result result = RunMain(GetParam().args);
    EXPECT_EQ(GetParam().code, result.code);
    // The stream searched depends on the expected code, so a help text on stderr or an error text
    // on stdout fails the case.
    EXPECT_NE(std::string::npos, (GetParam().code == 0 ? result.out : result.err).find(GetParam().text))
        << result.out << result.err;
}

// An option that needs a value refuses another option in the value's place, as with --trace
// followed by --fast. serve takes only the loopback address and ports 0..65535, and the options of
// serve and run are refused by each other. names prints each note, its panel name and its shorter
// label in padded columns.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(Usage{{"--help"}, 0, "usage: surface-sim [demo] [options]"},
                    Usage{{"demo", "--help"}, 0, "Loads the plug-in through EntryPoint"},
                    Usage{{"run", "--help"}, 0, "expect call \"PATTERN\""},
                    Usage{{"configure", "--help"}, 0, "dialog choose DeviceTypePopup"},
                    Usage{{"run"}, 2, "run needs a script file"},
                    Usage{{"demo", "--colour"}, 2, "unknown option '--colour'"},
                    Usage{{"replay"}, 2, "unknown subcommand 'replay'"},
                    Usage{{"demo", "--host-kind", "7"}, 2, "--host-kind needs 0 or 1"},
                    Usage{{"demo", "--steps"}, 2, "--steps needs a number of steps"},
                    Usage{{"demo", "--wire-report-json"}, 2, "--wire-report-json needs a file"},
                    Usage{{"demo", "--wire-report="}, 2, "--wire-report= needs a file"},
                    Usage{{"demo", "--wire-report-json", "/nowhere/wire.json"}, 2,
                          "cannot write the wire report file /nowhere/wire.json"},
                    Usage{{"demo", "--trace", "--fast"}, 2, "--trace needs a file, found the option '--fast'"},
                    Usage{{"demo", "--settings", "--steps", "2"}, 2, "--settings needs a file, found the option '--steps'"},
                    Usage{{"name"}, 2, "unknown subcommand 'name' (demo, run, configure, serve or names); did you mean 'names'?"},
                    Usage{{"serve", "--help"}, 0, "usage: surface-sim serve"},
                    Usage{{"serve", "--address", "0.0.0.0"}, 2, "loopback only (127.0.0.1); refusing the address '0.0.0.0'"},
                    Usage{{"serve", "--address", "192.168.1.20"}, 2, "refusing the address '192.168.1.20'"},
                    Usage{{"serve", "--port", "65536"}, 2, "--port needs a port number 0..65535"},
                    Usage{{"serve", "--steps", "2"}, 2, "serve does not take --steps"},
                    Usage{{"serve", "--idle", "--script", "x.sim"}, 2, "--script FILE or --idle, not both"},
                    Usage{{"run", "x.sim", "--port", "8080"}, 2, "options of serve"},
                    Usage{{"names"}, 0, "0x5C        Fast Forward             Fast Fwd\n"},
                    Usage{{"names"}, 0, "0x4A        Read/Off                 Read\n"}));

// A file given as a script that must be refused; with directory set, the folder of the scratch
// file is given instead of the file.
struct NotAScriptCase {
    const char* name;
    std::string content;  // empty with `directory`
    bool directory;
    const char* error;
};

void PrintTo(const NotAScriptCase& c, std::ostream* os) { *os << c.name; }

class NotAScript : public testing::TestWithParam<NotAScriptCase> {};

// What is not a script stops the run as a set-up error, without printing what it holds.
TEST_P(NotAScript, IsASetUpError) {
    const NotAScriptCase& c = GetParam();
    std::string path = ScratchFile("given.sim", c.content);
    // Cutting at the last '/' turns the scratch file's path into its folder, which exists because
    // the file was just written into it.
    if (c.directory) path = path.substr(0, path.rfind('/'));
    const simtest::Result result = RunMain({"run", path});
    EXPECT_EQ(2, result.code) << result.out;
    EXPECT_EQ("", result.out);
    // The error starts with the path exactly as it was passed, followed by the reason.
    EXPECT_NE(std::string::npos, result.err.find(path + c.error)) << result.err;
    // The binary case holds 0x01 bytes; since none appear on stderr, the refusal does not echo the
    // file's content.
    EXPECT_EQ(std::string::npos, result.err.find('\x01')) << "no bytes of the file are printed";
}

// The split literal keeps \x7F from reading the letters after it as hex digits, and the explicit
// length keeps the bytes after the embedded NULs, so the readable click Play inside the file still
// does not make it a script. A lone 0xF6 byte is not valid UTF-8, so the Latin1 line is refused
// even though its words would parse.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAScript,
    testing::Values(NotAScriptCase{"Directory", "", true, " is a directory"},
                    NotAScriptCase{"Empty", "", false, " has no commands"},
                    NotAScriptCase{"OnlyComments", "# a plan\n\n   # for later\n", false, " has no commands"},
                    NotAScriptCase{"Binary", std::string("\x7F" "ELF\x02\x01\x01\0\0click Play\n", 19), false,
                                   " is not a script"},
                    NotAScriptCase{"Latin1", "host rename 1 \"Fl\xF6te\"\n", false, " is not a script"}),
    [](const testing::TestParamInfo<NotAScriptCase>& info) { return std::string(info.param.name); });

TEST(Script, MayBeginWithAByteOrderMark) {
    const simtest::Result result = RunMain({"run", ScratchFile("bom.sim", "\xEF\xBB\xBF" "click Play\nexpect led Play on\n")});
    EXPECT_EQ(0, result.code) << result.err;
}

// A plug-in file named without a folder is the one in the current folder, not one the
// system's library search would look for.
TEST(Setup, APluginFileNamedWithoutAFolderIsTheOneHere) {
    const std::filesystem::path plugin(SURFACESIM_PLUGIN);
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder is shared by the whole test process, so it changes only around the run
    // and is restored before the checks.
    std::filesystem::current_path(plugin.parent_path());
    const simtest::Result result =
        RunMain({"run", ScratchFile("here.sim", "click Play\nexpect led Play on\n"), "--plugin", plugin.filename()});
    std::filesystem::current_path(before);
    EXPECT_EQ(0, result.code) << result.err;
}

} // namespace
