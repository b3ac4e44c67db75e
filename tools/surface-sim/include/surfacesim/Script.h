// The scenario language: one command per line, words separated by blanks, texts with blanks
// in double quotes ("Bank Left", "Lead V"; \" and \\ inside), "#" starts a comment.
// The whole script is read and checked before anything runs: first every line on its own,
// then the lines in order against the machine they set up (ScriptCheck: units, tracks), so a
// bad line is reported as file:line with what was expected, and nothing has happened yet.
//
// The commands are listed by ScriptReference() (and `surface-sim run --help`).
#ifndef SURFACESIM_SCRIPT_H
#define SURFACESIM_SCRIPT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace surfacesim {

class Runner;

struct Word {
    std::string text;
    bool quoted = false;
};

struct ScriptLine {
    std::string file;
    int number = 0;
    std::string text;  // as written, without the line end
    std::vector<Word> words;

    std::string Where() const { return file + ":" + std::to_string(number); }
};

// A script that cannot run: a bad line (file:line, what was expected, the line), or a line
// that names something the session does not have.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const ScriptLine& line, const std::string& what);
    explicit ScriptError(const std::string& what) : std::runtime_error(what) {}
};

// How the machine is set up before the surface starts.
struct SetupState {
    std::uint32_t hostKind = 1;
    std::vector<std::uint8_t> chain = {0x14, 0x15};  // model bytes in chain order
    bool demoSession = true;
    std::vector<std::u16string> extraTracks;
    // Units plugged in but not in the saved chain: model and device name.
    std::vector<std::pair<std::uint8_t, std::u16string>> spares;
};

// The script's lines followed in order before anything runs, with what they refer to: the
// units of the machine (the chain, or the units of a restored settings text, then the
// spares) and the session's tracks by channel and name, as set-up lines, renames and added
// tracks leave them. Each check throws a ScriptError that names the line.
class ScriptCheck {
public:
    // `settingsUnits`: the number of units a restored settings text brings instead of the
    // chain, and where the text came from.
    ScriptCheck(SetupState setup, std::optional<std::size_t> settingsUnits, std::string settingsSource);

    // The set-up a set-up line changes; a ScriptError after the first action.
    SetupState& Setup(const ScriptLine& line);
    // A line that is not set-up: the machine starts as set up (once).
    void Start();
    void Unit(const ScriptLine& line, std::size_t index);
    void Track(const ScriptLine& line, const Word& word);
    void Rename(const ScriptLine& line, const Word& track, const std::string& name);
    void AddTrack(const std::string& name);
    // A control of the plug-in's dialogs, by the id a dialog line names.
    void DialogControl(const ScriptLine& line, const std::string& id);

private:
    // Index into `names` of a track by channel number or name; the master is the last.
    std::size_t Find(const ScriptLine& line, const Word& word) const;

    SetupState setup;
    std::optional<std::size_t> settingsUnits;
    std::string settingsSource;
    bool started = false;
    std::size_t units = 0;
    std::vector<std::string> names;  // by channel (channel 1 first), UTF-8
    std::optional<std::string> master;
};

struct Statement {
    enum class Kind {
        Setup,   // chooses the machine; only before the surface starts
        Action,  // does something (unit input, host change, time)
        Expect,  // checks what a unit shows or what the host was asked
        Step,    // begins a captioned step of the scenario
        Show,    // prints a frame now
        Configure,  // runs the configuration dialog with the dialog lines that follow
        Dialog,     // a dialog line: runs inside the dialog, as a step of its modal loop
    };
    ScriptLine line;
    Kind kind = Kind::Action;
    std::function<void(Runner&)> run;
    // What the line refers to, checked before anything runs; may be empty.
    std::function<void(ScriptCheck&)> check;
    // For `configure`: the dialog lines that follow it, run inside the dialog.
    std::vector<Statement> dialogSteps;
};

struct Script {
    std::string name;
    std::vector<Statement> statements;
};

// Splits a line into words; throws ScriptError for an unterminated quote.
std::vector<Word> SplitWords(const ScriptLine& line);
// A dialog line ("dialog click AddButton", "expect dialog \"Mackie Control XT\"").
Statement ParseDialogLine(const ScriptLine& line);
// Reads and checks every line; throws ScriptError at the first bad one.
Script ParseScript(const std::string& text, const std::string& fileName);
// Reads a script file (a UTF-8 byte order mark is skipped). A file that cannot be read, a
// directory, a file of binary data and a script without a single command are ScriptErrors.
Script LoadScript(const std::string& path);
// Checks the lines in order against the machine they set up; throws ScriptError.
void CheckScript(const Script& script, ScriptCheck& check);
// Expectations in the script, the dialog's included.
std::size_t CountExpectations(const Script& script);

// The language reference, for --help and the README.
std::string ScriptReference();

// Note number of a button or LED: its panel name compared without regard to case, blanks
// and punctuation ("Bank Left", "bankleft", "SMPTE/Beats", "Select 3", "fader 2 touch"),
// or a hex note "0x5E". False when there is no such name.
bool NoteFromName(const std::string& name, std::uint8_t& note);

} // namespace surfacesim

#endif
