// The scenario language: one command per line, words separated by blanks, texts with blanks
// in double quotes ("Bank Left", "Lead V"; \" and \\ inside), "#" starts a comment.
// The whole script is read and checked before anything runs, so a bad line is reported as
// file:line with what was expected, and nothing has happened yet.
//
// The commands are listed by ScriptReference() (and `surface-sim run --help`).
#ifndef SURFACESIM_SCRIPT_H
#define SURFACESIM_SCRIPT_H

#include <functional>
#include <stdexcept>
#include <string>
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
// Reads a script file; a file that cannot be read is a ScriptError too.
Script LoadScript(const std::string& path);

// The language reference, for --help and the README.
std::string ScriptReference();

// Note number of a button or LED: its panel name compared without regard to case, blanks
// and punctuation ("Bank Left", "bankleft", "SMPTE/Beats", "Select 3", "fader 2 touch"),
// or a hex note "0x5E". False when there is no such name.
bool NoteFromName(const std::string& name, std::uint8_t& note);

} // namespace surfacesim

#endif
