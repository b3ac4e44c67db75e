// Runs a script (or the demo, which is a script too) on a Simulator and presents it: quietly,
// as a frame at each step, or animated in place on a terminal.
#ifndef SURFACESIM_RUNNER_H
#define SURFACESIM_RUNNER_H

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "surfacesim/Renderer.h"
#include "surfacesim/Script.h"
#include "surfacesim/Simulator.h"
#include "surfacesim/Tracer.h"

namespace vekui::headless {
class DialogDriver;
}

namespace surfacesim {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitExpectFailed = 1;
inline constexpr int kExitError = 2;

enum class Presentation {
    Quiet,    // only failures (and what `show` asks for)
    Frames,   // a frame at the end of each step
    Animate,  // the frame redrawn in place as things change (ANSI terminal)
};

struct RunOptions {
    std::string pluginPath;
    std::uint32_t hostKind = 1;
    // A saved settings text to restore instead of the one made for the chain; its units'
    // ports become the virtual devices.
    std::optional<std::u16string> settingsText;
    std::string settingsSource;  // where it came from, for messages
    std::string tracePath;       // empty: no trace
    bool wireReport = false;     // the wire report as a table, after everything else printed
    std::string wireJsonPath;    // the wire report as JSON into this file; empty: none
    std::string wireTextPath;    // the wire report as a table into this file; empty: none
    Presentation presentation = Presentation::Quiet;
    bool realTime = false;       // waits take real time (the demo in a terminal)
    int maxSteps = -1;           // stop before step maxSteps + 1; negative: no limit
    bool showSettings = false;   // say which units the restored settings hold
    bool verbose = false;        // ... and print the whole settings text
    // Said before a script error found when the script is checked (the demo says what it
    // needs of the machine).
    std::string cannotRunHint;
    bool showDialogs = false;    // print the dialog before each dialog line runs
    std::string title = "surface-sim";
    std::size_t width = 100;     // columns of a frame
    std::size_t height = 0;      // rows of an animated frame; 0: as many as it takes
    // Called after every slice of host time that passes in real time (at most 40 ms of it);
    // answering false stops the run before its next line, as a --steps limit does.
    // `surface-sim serve` takes the page's input and sends the picture here.
    std::function<bool()> onAdvance;
    // Every host operation the plug-in called that is not a read, in its text as shown.
    std::function<void(const std::string&)> onCall;
};

// An expectation that does not hold; Runner prints it with the unit's state.
class ExpectFailure : public std::runtime_error {
public:
    ExpectFailure(std::string expected, std::string actual, std::string state)
        : std::runtime_error("expectation failed"), expected(std::move(expected)), actual(std::move(actual)),
          state(std::move(state)) {}
    std::string expected;
    std::string actual;
    std::string state;  // what to print beside it (a unit's Render(), the calls made)
    std::optional<ScriptLine> at;  // the line that failed, when it is not the running statement
};

// A host operation the plug-in called, with its text as shown: host track ids with the
// channel and name they stand for, numbered kinds and modes with their meaning
// ("mixer.SetTrackState(track=4 (ch 3 \"Hi-Hat\"), kind=2 rec, on=true)").
struct ShownCall {
    hostsim::Call call;
    std::string text;
};

// Keeps the latest `limit` entries of a list of host calls as shown. Operations that come
// in streams (time updates, jog, fader and V-pot moves) replace their own previous entry,
// so they do not push everything else out.
void Remember(std::deque<std::string>& items, std::string item, std::size_t limit);

class Runner {
public:
    Runner(RunOptions options, std::ostream& out, std::ostream& err);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Checks the script against the machine it sets up, then runs it: kExitOk,
    // kExitExpectFailed (the failure and the unit's state are printed to `out`) or kExitError
    // (the error is printed to `err`; nothing has run when the check found it). A run that
    // gets going ends with its result line on `out`: "NAME: ok (N expectations held)", with
    // the expectations a --steps limit skipped, or "NAME: failed (...)".
    int Run(const Script& script);

    // ---- For the statements.
    // The machine's set-up; a ScriptError once the surface has started.
    SetupState& Setup(const ScriptLine& line);
    // The running simulator; starts it on first use.
    Simulator& Sim();
    bool SimStarted() const { return sim != nullptr; }
    SimUnit& UnitAt(const ScriptLine& line, std::size_t index);
    // A track by host channel number (1-based) or by name (the master track too).
    OrvexTrackId Track(const ScriptLine& line, const Word& word);
    // Host time passes; on a terminal in real time it also takes that long.
    void Advance(double milliseconds);
    // Host operations the plug-in called during the last action (since its script line).
    const std::vector<ShownCall>& ActionCalls() const { return actionCalls; }
    // An expectation held (dialog lines count theirs too).
    void Held() { ++expectationsHeld; }
    void BeginStep(const std::string& caption);
    void ShowFrame();
    // The configuration dialog with the given steps; prints what OK stored.
    void RunConfigure(const Statement& configure);
    // The dialog a dialog line acts on (the innermost running one).
    vekui::headless::DialogDriver& Dialog(const ScriptLine& line);
    std::ostream& Out() { return out; }
    const RunOptions& Options() const { return options; }
    // The scripted step running now ("step 3: ..."), empty before the first.
    const std::string& Caption() const { return caption; }

private:
    void Start();
    void Absorb();
    void AfterStatement(const Statement& statement);
    void Present();
    void FinishStep();
    std::vector<std::string> Frame();
    void PrintFailure(const ScriptLine& line, const ExpectFailure& failure);
    void NoteForTrace(const std::string& text);
    void ReportWire(const Script& script);
    void PrintResult(const Script& script, bool failed);
    // A call or notification's text with its track's channel and name and its kind's meaning.
    std::string Shown(const std::string& text) const;
    // What each track id stands for now, "ch 3 \"Hi-Hat\"", for Shown.
    void LearnTracks();
    void Pace(double realMilliseconds);

    RunOptions options;
    std::ostream& out;
    std::ostream& err;
    SetupState setup;
    std::unique_ptr<std::ofstream> traceFile;
    std::unique_ptr<Tracer> tracer;
    std::unique_ptr<std::ofstream> wireJsonFile;
    std::unique_ptr<std::ofstream> wireTextFile;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<TerminalView> terminal;

    std::vector<ShownCall> actionCalls;
    std::map<OrvexTrackId, std::string> trackWords;
    std::deque<std::string> surfaceDid;
    std::deque<std::string> hostTold;
    std::deque<std::string> hostDid;
    std::string caption;
    int stepNumber = 0;
    std::size_t expectationsHeld = 0;
    bool stepOpen = false;
    bool stopped = false;
    bool interrupted = false;
    vekui::headless::DialogDriver* dialog = nullptr;
};

} // namespace surfacesim

#endif
