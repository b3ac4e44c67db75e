/*
 * Turns the command line into one run of surface-sim. The first word names the subcommand unless
 * it starts with '-'; the loop then reads every option into a Parsed record. Combinations are
 * checked only after all the words have been read, so the order of options does not matter. Main
 * then reads the settings file, picks the script, presentation and real-time mode for the
 * subcommand, and hands off to Serve or a Runner. Every failure goes through Usage and yields
 * kExitError.
 */
#include "surfacesim/Cli.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/ioctl.h>
#include <unistd.h>

#include "hostsim/Text.h"
#include "surfacesim/Names.h"
#include "surfacesim/Runner.h"
#include "surfacesim/Script.h"
#include "surfacesim/Serve.h"

namespace surfacesim {

namespace {

// Printed for the `help` subcommand and for --help when no subcommand was named.
const char* const kUsage = R"HELP(usage: surface-sim [demo] [options]          play the scripted demo session
       surface-sim run SCRIPT [options]        run a scenario script with expectations
       surface-sim configure [SCRIPT] [options] run the configuration dialog
       surface-sim serve [options]             the units and the session in a browser page
       surface-sim names                       every name a script may use
       surface-sim SUBCOMMAND --help           help on one subcommand

Common options:
  --plugin PATH      the plug-in file to load (default: the one built with this program)
  --host-kind N      host kind handed to EntryPoint: 1 (the default) or 0; a script's
                     host-kind line takes precedence
  --settings FILE    restore this saved settings text (UTF-8) instead of the built-in one;
                     the units on its ports are emulated
  --trace FILE       write every MIDI message of every unit to FILE, decoded
  --wire-report      after the run, a table of what went over each unit's MIDI cable: bytes,
                     messages, bytes/s, the busiest 100 ms windows against the 312 bytes a
                     cable carries, full paints, messages that changed nothing on the unit
  --wire-report=FILE the same table into FILE, or as JSON when FILE ends in .json
  --wire-report-json FILE  the same figures as JSON into FILE
  --fast             no real-time pauses (the default when stdout is not a terminal)
  --steps N          stop after N scripted steps (the expectations after them are skipped)
  --verbose          print the whole settings text the demo restores

A run ends with its result line, "SCRIPT: ok (N expectations held)" or "SCRIPT: failed (...)".
Exit codes: 0 ok, 1 an expectation failed, 2 a usage, script or set-up error (a script is
checked whole, against the units and tracks it sets up, before anything runs).
)HELP";

// Printed for --help only when `demo` was named explicitly; a bare `surface-sim --help` gets
// kUsage instead.
const char* const kDemoHelp = R"HELP(usage: surface-sim [demo] [options]

Loads the plug-in through EntryPoint into the host simulator with a session of 22 tracks,
restores a saved settings text for a Mackie Control and a Mackie Control XT on virtual MIDI
devices, connects an emulated unit to each pair of ports and plays about half a minute of
scripted use: transport and the time display in its four formats, banking, selecting,
muting, soloing, arming, faders, V-pots in track, pan and EQ modes, meters, jog and scrub,
an assignable key running a host command, a unit unplugged and plugged back in, suspend
and resume. On a terminal the units are animated in place; otherwise a frame is printed at
each step. The line under the units says what the surface just did to the host.

It opens with the units the restored settings hold, in one line (--verbose prints the
whole text). With --settings FILE the demo plays the units FILE holds; it needs a master and
an extender (units 0 and 1) and says so at once when FILE has fewer.

Options: --plugin PATH, --host-kind N, --settings FILE, --trace FILE, --wire-report,
--wire-report-json FILE, --fast, --steps N, --verbose (see surface-sim --help).
)HELP";

// Printed for `run --help` followed by ScriptReference(), so the script language is described in
// full there.
const char* const kRunHelp = R"HELP(usage: surface-sim run SCRIPT [options]

Runs a scenario script on the same simulator as the demo. Unless the script says otherwise
the machine is a Mackie Control (unit 0) and a Mackie Control XT (unit 1) with the demo
session. A failed expectation prints the unit's state beside what was expected and exits
with 1; a bad line exits with 2 and names file:line and what was expected. The whole script
is checked before anything runs: every line, and the units and tracks it names against the
machine it sets up. The last line is the result: "SCRIPT: ok (N expectations held)".

Options: --frames (print a frame at each step), --animate (redraw in place on a terminal),
--plugin PATH, --host-kind N, --settings FILE, --trace FILE, --wire-report,
--wire-report-json FILE, --fast, --steps N.

)HELP";

// Printed for `serve --help`; its options are the ones the checks after the parsing loop allow for
// serve.
const char* const kServeHelp = R"HELP(usage: surface-sim serve [--port N] [--script FILE | --idle] [options]

Serves a page that draws every unit of the chain as the hardware looks (both LCD lines,
LEDs, V-pot rings, motor faders, meters, the time and assignment displays, the transport
and the other master keys, the jog wheel) beside the host session (tracks with volume,
mute, solo, arm and selection; transport and time) and the last host operations the
surface called. Buttons, faders, V-pots and the jog wheel on the page send what a real unit
sends, through the virtual MIDI devices; a unit can be unplugged and plugged in again.
The page draws only what the simulator tells it, over a WebSocket.

It plays the demo session (or the script FILE, or, with --idle, the demo's units and
tracks and nothing scripted) with the host's clock in real time, then keeps the session
running until Ctrl-C (SIGINT) or SIGTERM. It listens on the loopback only.

Options:
  --port N           the port to listen on (default: a free one); the address is printed
                     at start: "surface-sim serve: http://127.0.0.1:N/ ..."
  --address ADDR     a loopback address to listen on (default 127.0.0.1); any other
                     address is refused
  --script FILE      play this scenario script instead of the demo
  --idle             the demo's units and session with nothing scripted
  --plugin PATH, --host-kind N, --settings FILE, --trace FILE (see surface-sim --help)
)HELP";

// Printed for `configure --help`; the dialog lines shown are examples of the script syntax, not a
// built-in session.
const char* const kConfigureHelp = R"HELP(usage: surface-sim configure [SCRIPT] [options]

Runs the plug-in's configuration dialog (RunConfigurationDialog of the plug-in suite) with
the UI toolkit's headless back-end. The dialog lines of the script act as the user; before
each one the dialog is printed as text, and afterwards what OK stored: the unit list and the
settings text. Without SCRIPT a built-in session adds a unit, edits one and confirms.
A script's lines run as in `run`; its dialog lines follow a `configure` line:

  configure
  dialog click AddButton                  a button or checkbox by its id
  dialog choose DeviceTypePopup "Mackie Control XT"   a popup item by text (or index from 0)
  dialog row DeviceList 2                 select a row (from 1)
  dialog double-click DeviceList 1        edit that row
  dialog click-empty DeviceList           deselect
  dialog close                            the close box (cancels)
  dialog show                             print the dialog
  expect dialog "Mackie Control XT"       the dialog's text shows this
  expect dialog EditButton disabled       a control is enabled|disabled
  dialog click OkButton

Options: --plugin PATH, --host-kind N, --settings FILE, --trace FILE, --wire-report,
--wire-report-json FILE.
)HELP";

// Reads the whole file in binary mode, so no line endings are translated; returns false only when
// the file cannot be opened, leaving `text` untouched.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// Everything the words ask for, gathered before anything is checked. serveOnlyOption and
// notForServe record mismatches so they are refused after the loop; notForServe keeps only the
// last such option seen.
struct Parsed {
    std::string subcommand = "demo";
    std::string script;
    bool help = false;
    bool fast = false;
    bool frames = false;
    bool animate = false;
    bool idle = false;
    RunOptions run;
    ServeOptions serve;
    bool serveOnlyOption = false;  // an option that only serve takes
    std::string notForServe;       // an option serve does not take
    std::optional<std::string> settingsFile;
};

// Options that take a value (the next word); another option is never taken as one.
bool LooksLikeOption(const std::string& word) { return word.compare(0, 2, "--") == 0 || word == "-h"; }

// Returns kExitError so that every caller can write `return Usage(...)` in one step.
int Usage(std::ostream& err, const std::string& problem) {
    err << "surface-sim: " << problem << "\n(see surface-sim --help)\n";
    return kExitError;
}

} // namespace

// A terminal needs stdout to be a tty and TERM to be set and not "dumb". The width is taken only
// when it is at least 60 columns, otherwise Terminal's default stays; the rows are taken as
// reported. When the ioctl fails, both keep their defaults.
Terminal DetectTerminal() {
    Terminal terminal;
    const char* term = std::getenv("TERM");
    terminal.isTerminal = isatty(STDOUT_FILENO) != 0 && term != nullptr && std::string(term) != "dumb";
    winsize size{};
    if (terminal.isTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col >= 60) terminal.columns = size.ws_col;
        terminal.rows = size.ws_row;
    }
    return terminal;
}

// Returns the process exit code; `terminal` comes from the caller so that a run can be tested
// without a real tty.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    Parsed p;
    // The default plug-in path is fixed when the program is built; --plugin replaces it.
    p.run.pluginPath = MACKIE_PLUGIN_PATH;
    std::size_t i = 0;
    // For example, "surface-sim --fast" stays `demo` with i at 0, while "surface-sim run a.sim"
    // sets `run` and leaves i at 1 for the loop.
    if (i < args.size() && !args[i].empty() && args[i][0] != '-') {
        p.subcommand = args[i++];
        // `help` and `names` answer at once; `names` refuses any word after it, whereas `help`
        // ignores what follows.
        if (p.subcommand == "help") {
            out << kUsage;
            return kExitOk;
        }
        if (p.subcommand == "names") {
            if (i < args.size()) return Usage(err, "names takes no arguments");
            out << NamesText();
            return kExitOk;
        }
        if (p.subcommand != "demo" && p.subcommand != "run" && p.subcommand != "configure" && p.subcommand != "serve")
            return Usage(err, "unknown subcommand '" + p.subcommand + "' (demo, run, configure, serve or names)" +
                                  DidYouMean(p.subcommand, {"demo", "run", "configure", "serve", "names"}));
    }
    // Whether a subcommand was named; this chooses between demo help and the general usage, and
    // decides the hint on an unexpected argument.
    const bool anySubcommand = i > 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string refused;  // an option found where a value should be
        // Takes the next word as this option's value and advances i only on success. A missing
        // word, or one that looks like an option, fails; the latter is kept in `refused`, so
        // "--trace --fast" reports "--trace needs a file, found the option '--fast'".
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            if (LooksLikeOption(args[i + 1])) {
                refused = args[i + 1];
                return false;
            }
            into = args[++i];
            return true;
        };
        const auto needs = [&](const std::string& problem) {
            return Usage(err, problem + (refused.empty() ? "" : ", found the option '" + refused + "'"));
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            p.help = true;
        } else if (a == "--fast") {
            p.fast = true;
            p.notForServe = a;
        } else if (a == "--frames") {
            p.frames = true;
            p.notForServe = a;
        } else if (a == "--animate") {
            p.animate = true;
            p.notForServe = a;
        } else if (a == "--port") {
            // Digits only and at most five of them, so stoi cannot overflow before the 65535
            // check. "70000" fails that check, "123456" the length test; 0 is allowed and means a
            // free port.
            if (!value(v) || v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(v) > 65535)
                return needs("--port needs a port number 0..65535");
            p.serve.port = static_cast<std::uint16_t>(std::stoi(v));
            p.serveOnlyOption = true;
        } else if (a == "--address") {
            if (!value(p.serve.address)) return needs("--address needs a loopback address");
            p.serveOnlyOption = true;
        } else if (a == "--script") {
            if (!value(p.script)) return needs("--script needs a file");
            p.serveOnlyOption = true;
        } else if (a == "--idle") {
            p.idle = true;
            p.serveOnlyOption = true;
        } else if (a == "--verbose") {
            p.run.verbose = true;
        } else if (a == "--plugin") {
            if (!value(p.run.pluginPath)) return needs("--plugin needs a file");
        } else if (a == "--trace") {
            if (!value(p.run.tracePath)) return needs("--trace needs a file");
        } else if (a == "--wire-report") {
            p.run.wireReport = true;
            p.notForServe = a;
        } else if (a.rfind("--wire-report=", 0) == 0) {
            // The file is joined with "=": a separate word would read as the script of `run`.
            const std::string file = a.substr(std::string("--wire-report=").size());
            if (file.empty()) return Usage(err, "--wire-report= needs a file");
            // ".json" counts only as a suffix of a longer name: "wire.json" goes to the JSON path,
            // while a file named just ".json" goes to the text path.
            const bool json = file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0;
            (json ? p.run.wireJsonPath : p.run.wireTextPath) = file;
            // Recorded as "--wire-report" so that serve's refusal names the option the user knows.
            p.notForServe = "--wire-report";
        } else if (a == "--wire-report-json") {
            if (!value(p.run.wireJsonPath)) return needs("--wire-report-json needs a file");
            p.notForServe = a;
        } else if (a == "--settings") {
            if (!value(v)) return needs("--settings needs a file");
            p.settingsFile = v;
        } else if (a == "--host-kind") {
            if (!value(v) || (v != "0" && v != "1")) return needs("--host-kind needs 0 or 1");
            p.run.hostKind = v == "0" ? 0 : 1;
        } else if (a == "--steps") {
            // At most six digits keeps stoi within int; 0 passes this check.
            if (!value(v) || v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
                return needs("--steps needs a number of steps");
            p.run.maxSteps = std::stoi(v);
            p.notForServe = a;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(err, "unknown option '" + a + "'" +
                                  DidYouMean(a, {"--help", "--fast", "--frames", "--animate", "--verbose", "--plugin",
                                                 "--trace", "--wire-report", "--wire-report-json", "--settings",
                                                 "--host-kind", "--steps", "--port", "--address", "--script",
                                                 "--idle"}));
        } else if ((p.subcommand == "run" || p.subcommand == "configure") && p.script.empty()) {
            p.script = a;
        } else {
            return Usage(err, "unexpected argument '" + a + "'" + (anySubcommand ? "" : " (a subcommand comes first)"));
        }
    }
    // Help is chosen only after the whole line has been read, so a bad option is still reported,
    // but --help wins over the checks below (e.g. `run --help` without a script).
    if (p.help) {
        out << (p.subcommand == "run" ? std::string(kRunHelp) + ScriptReference()
                : p.subcommand == "configure" ? std::string(kConfigureHelp)
                : p.subcommand == "serve"     ? std::string(kServeHelp)
                : anySubcommand ? std::string(kDemoHelp)
                                : std::string(kUsage));
        return kExitOk;
    }
    // A missing script is refused only for `run`; `configure` without one plays its built-in
    // session.
    if (p.subcommand == "run" && p.script.empty()) return Usage(err, "run needs a script file");
    // Serve refuses the options that shape a batch run (--fast, --frames, --animate,
    // --wire-report…, --steps), since it always runs in real time and keeps going until a signal.
    if (p.subcommand == "serve") {
        if (!p.notForServe.empty()) return Usage(err, "serve does not take " + p.notForServe);
        if (p.idle && !p.script.empty()) return Usage(err, "serve takes --script FILE or --idle, not both");
        // Refused before anything is loaded.
        if (!IsLoopbackAddress(p.serve.address))
            return Usage(err, "serve listens on the loopback only (127.0.0.1); refusing the address '" +
                                  p.serve.address + "'");
    } else if (p.serveOnlyOption) {
        // The other subcommands refuse every serve-only option, including --script, which `run`
        // and `configure` take as a plain word instead.
        return Usage(err, "--port, --address, --script and --idle are options of serve");
    }
    // The plug-in is loaded by path: a bare file name would be looked up in the system's
    // library folders, not here.
    std::error_code pathError;
    // If the path cannot be made absolute, it is kept as given; lexically_normal only removes "."
    // and ".." segments and does not touch the file system.
    const std::filesystem::path plugin = std::filesystem::absolute(p.run.pluginPath, pathError);
    if (!pathError) p.run.pluginPath = plugin.lexically_normal().string();

    // A settings file that cannot be read is a usage error before anything is loaded; its name is
    // kept as settingsSource for messages.
    if (p.settingsFile) {
        std::string text;
        if (!ReadFile(*p.settingsFile, text)) return Usage(err, "cannot read the settings file " + *p.settingsFile);
        // A byte order mark is not part of the text.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        p.run.settingsText = hostsim::Utf16(text);
        p.run.settingsSource = *p.settingsFile;
    }
    // A terminal's lines are cut to its width; a file takes them whole.
    p.run.width = terminal.isTerminal ? terminal.columns : 0;
    p.run.height = terminal.isTerminal ? terminal.rows : 0;
    // Real time is the default on a terminal unless --fast is given; configure and run narrow this
    // further below.
    p.run.realTime = terminal.isTerminal && !p.fast;

    Script script;
    try {
        if (p.subcommand == "demo") {
            // The demo animates on a terminal and prints frames otherwise, and it shows the
            // restored settings text.
            script = ParseScript(kDemoScript, "demo.sim");
            p.run.title = "surface-sim demo";
            p.run.presentation = terminal.isTerminal ? Presentation::Animate : Presentation::Frames;
            p.run.showSettings = true;
            // The hint is only a message; whether FILE really lacks units 0 and 1 is decided when
            // the run is set up.
            if (p.settingsFile)
                p.run.cannotRunHint = "the demo cannot run with the units of " + *p.settingsFile +
                                      ": it plays a master (unit 0) and an extender (unit 1)";
        } else if (p.subcommand == "serve") {
            // --idle plays a one-line script of "start" named "idle"; without --script the demo
            // plays; otherwise the file is loaded.
            script = p.idle             ? ParseScript("start\n", "idle")
                     : p.script.empty() ? ParseScript(kDemoScript, "demo.sim")
                                        : LoadScript(p.script);
            p.run.title = "surface-sim serve";
            // The hint applies only when the demo itself plays, not with --idle or a script of the
            // user's.
            if (p.settingsFile && !p.idle && p.script.empty())
                p.run.cannotRunHint = "the demo cannot run with the units of " + *p.settingsFile +
                                      ": it plays a master (unit 0) and an extender (unit 1)";
        } else if (p.subcommand == "configure") {
            script = p.script.empty() ? ParseScript(kConfigureScript, "configure.sim") : LoadScript(p.script);
            p.run.title = "surface-sim configure";
            p.run.showDialogs = true;
            // The dialog runs without pauses even on a terminal.
            p.run.realTime = false;
        } else {
            script = LoadScript(p.script);
            p.run.title = "surface-sim run " + p.script;
            // --animate on a terminal redraws in place; --frames, or --animate without a terminal,
            // prints frames; otherwise only the result line appears. Real time stays on only with
            // --animate.
            p.run.presentation = p.animate && terminal.isTerminal ? Presentation::Animate
                                 : p.frames || p.animate          ? Presentation::Frames
                                                                  : Presentation::Quiet;
            p.run.realTime = p.run.realTime && p.animate;
        }
    } catch (const ScriptError& error) {
        err << "surface-sim: " << error.what() << "\n";
        return kExitError;
    }
    // Serve gets its own ServeOptions and builds its own run; every other subcommand goes through
    // a Runner.
    if (p.subcommand == "serve") return Serve(p.run, script, p.serve, out, err);
    Runner runner(p.run, out, err);
    return runner.Run(script);
}

} // namespace surfacesim
