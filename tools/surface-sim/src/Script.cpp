/*
 * Turns the text of a surface simulation script into statements that a Runner executes and that a
 * ScriptCheck can replay beforehand without running anything. SplitWords cuts each line into plain
 * and quoted words. ParseLine picks a parser by the first word, and that parser reads and
 * validates the rest through Args. Each parser builds a Statement with a run closure and, for
 * lines that name units, tracks or set-up, a check closure. ParseScript attaches dialog lines to
 * the configure statement just before them, then rewires each configure statement to run as one
 * block with its dialog lines. LoadScript refuses directories, unreadable, binary, non-UTF-8 and
 * command-less files. CheckScript drives ScriptCheck, which tracks the unit count and the track
 * names from the first action onward.
 */
#include "surfacesim/Script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "hostsim/Text.h"
#include "mcu/Protocol.h"
#include "surfacesim/Cli.h"
#include "surfacesim/HostModel.h"
#include "surfacesim/Names.h"
#include "surfacesim/Runner.h"

namespace surfacesim {

namespace {

// The cast to unsigned char keeps bytes above 0x7F, such as those in UTF-8 names, from reaching
// std::tolower as negative values, which would be undefined behaviour.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Only the space character counts here, not tabs. Trailing spaces always go, leading ones only
// when left is true: "  ab  " gives "  ab" with left false and "ab" with left true.
std::string Trimmed(const std::string& text, bool left) {
    std::size_t begin = 0, end = text.size();
    while (end > begin && text[end - 1] == ' ') --end;
    while (left && begin < end && text[begin] == ' ') ++begin;
    return text.substr(begin, end - begin);
}

// Decimal, or hex after a 0x/0X prefix, and the whole text must be consumed. For "0x1F", stoll
// parses "1F" in base 16 with used 2, and adding 2 for the prefix gives 4, equal to the size, so
// the value is 31. For "12a", used is 2, not 3, so it fails. Out-of-range values make stoll throw,
// and the catch turns that into false.
bool ParseInteger(const std::string& text, long long& value) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        // The size test sends a bare "0x" down the decimal path, where stoll stops at 'x' with
        // used 1 and the size check then fails.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            value = std::stoll(text.substr(2), &used, 16), used += 2;
        else
            value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// std::stod also accepts "inf" and "nan", so the isfinite test is what rejects them; overflow
// throws out_of_range and becomes false. "1.5e3" gives 1500, but "1.5x" fails because used is 3,
// not 4.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size() && std::isfinite(value);
}

// Reads the words of one line, left to right, with messages that say what was expected.
class Args {
public:
    // at is the next word to read and end is the exclusive limit. end shrinks when a trailing unit
    // is taken, so that later reads and Finish never see those two words.
    Args(const ScriptLine& line, std::size_t first) : line(line), at(first), end(line.words.size()) {}

    [[noreturn]] void Fail(const std::string& what) const { throw ScriptError(line, what); }

    // A trailing "unit N" (N from 0); none when absent.
    std::optional<std::size_t> TakeUnitIfGiven() {
        // This looks at the last two words of the line, not at the words after at, so it must run
        // before Next consumes words near the end. With "press Play unit 2" and at 1, words[2] is
        // an unquoted "unit", so the method returns 2 and end drops to 2. Button then reads Play,
        // and Finish passes.
        if (end >= at + 2 && !line.words[end - 2].quoted && Lower(line.words[end - 2].text) == "unit") {
            long long unit = 0;
            if (!ParseInteger(line.words[end - 1].text, unit) || unit < 0 || unit > 63)
                Fail("expected a unit number 0..63 after 'unit', found " + Quote(line.words[end - 1].text));
            end -= 2;
            return static_cast<std::size_t>(unit);
        }
        return std::nullopt;
    }
    // A trailing "unit N"; unit 0 when absent.
    std::size_t TakeUnit() { return TakeUnitIfGiven().value_or(0); }

    bool More() const { return at < end; }
    const Word& Peek() const { return line.words[at]; }

    // Every reading method goes through here, so running past end always fails with the caller's
    // description of what was wanted.
    const Word& Next(const std::string& what) {
        if (at >= end) Fail("expected " + what + " at the end of the line");
        return line.words[at++];
    }
    std::string Text(const std::string& what) { return Next(what).text; }

    // Returns the lowercased choice. A quoted word never matches, so "on" in quotes is refused.
    // Fail is [[noreturn]], which is why no return follows the error path. The message joins the
    // choices with '|' and adds a DidYouMean suggestion.
    std::string Keyword(const std::string& what, std::initializer_list<const char*> choices) {
        const Word& word = Next(what);
        const std::string lower = Lower(word.text);
        for (const char* choice : choices)
            if (!word.quoted && lower == choice) return lower;
        std::string list;
        for (const char* choice : choices) list += (list.empty() ? "" : "|") + std::string(choice);
        Fail("expected " + what + " (" + list + "), found " + Quote(word.text) +
             DidYouMean(word.text, std::vector<std::string>(choices.begin(), choices.end())));
    }

    // Both bounds are inclusive, and a failed parse and an out-of-range value give the same
    // message.
    long long Integer(const std::string& what, long long min, long long max) {
        const Word& word = Next(what);
        long long value = 0;
        if (!ParseInteger(word.text, value) || value < min || value > max)
            Fail("expected " + what + " (" + std::to_string(min) + ".." + std::to_string(max) + "), found " +
                 Quote(word.text));
        return value;
    }

    double Number(const std::string& what) {
        const Word& word = Next(what);
        double value = 0;
        if (!ParseNumber(word.text, value)) Fail("expected " + what + " (a number), found " + Quote(word.text));
        return value;
    }

    bool OnOff(const std::string& what) { return Keyword(what, {"on", "off"}) == "on"; }

    // A strip 1..8 as channel 0..7; "master" as channel 8 where allowed.
    int Strip(bool allowMaster) {
        const Word& word = Next(allowMaster ? "a strip 1..8 or 'master'" : "a strip 1..8");
        if (allowMaster && !word.quoted && Lower(word.text) == "master") return mcu::Unit::kMasterFader;
        long long strip = 0;
        if (!ParseInteger(word.text, strip) || strip < 1 || strip > 8)
            Fail(std::string("expected ") + (allowMaster ? "a strip 1..8 or 'master'" : "a strip 1..8") + ", found " +
                 Quote(word.text));
        return static_cast<int>(strip - 1);
    }

    // NoteFromName takes either a 0xNN note or a known button name. On failure, every name from
    // ButtonWords is offered to DidYouMean.
    std::uint8_t Button() {
        const Word& word = Next("a button name (\"Bank Left\", Play, \"Select 3\") or note 0xNN");
        std::uint8_t note = 0;
        if (!NoteFromName(word.text, note)) {
            std::vector<std::string> names;
            for (const ButtonWord& known : ButtonWords()) names.push_back(known.name);
            Fail("expected a button name or note 0xNN, found " + Quote(word.text) + DidYouMean(word.text, names) +
                 " (surface-sim names lists them)");
        }
        return note;
    }

    // Called last by most parsers, so extra words are reported instead of ignored. Words already
    // cut off by TakeUnit are not counted.
    void Finish() const {
        if (at < end) Fail("unexpected " + Quote(line.words[at].text) + " at the end of the line");
    }

private:
    // A reference to the parsed line, so an Args must not outlive it. The statement closures copy
    // the line instead.
    const ScriptLine& line;
    std::size_t at;
    std::size_t end;
};

// A number test of an expectation: 5, 3..9, >4, >=4, <4, <=4, !=4 (an operator may stand
// apart from its number).
struct NumberMatch {
    // a holds the single operand or the low bound of a range; b is used only by Range, which
    // includes both ends.
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Range } op = Op::Eq;
    double a = 0;
    double b = 0;

    // Exact comparisons. The values passed in from expectations are whole numbers converted from
    // int, so Eq with a whole-number operand behaves as an integer test.
    bool Test(double v) const {
        switch (op) {
            case Op::Eq: return v == a;
            case Op::Ne: return v != a;
            case Op::Lt: return v < a;
            case Op::Le: return v <= a;
            case Op::Gt: return v > a;
            case Op::Ge: return v >= a;
            case Op::Range: return v >= a && v <= b;
        }
        return false;
    }
    // Produces the expected side of a failure message, with each number formatted by
    // hostsim::FloatText: Ge with 4 reads "at least " followed by the text for 4, and Range reads
    // A..B.
    std::string Text() const {
        const auto n = [](double x) { return hostsim::FloatText(static_cast<float>(x)); };
        switch (op) {
            case Op::Eq: return n(a);
            case Op::Ne: return "not " + n(a);
            case Op::Lt: return "below " + n(a);
            case Op::Le: return "at most " + n(a);
            case Op::Gt: return "above " + n(a);
            case Op::Ge: return "at least " + n(a);
            case Op::Range: return n(a) + ".." + n(b);
        }
        return {};
    }
};

// The two-character operators come before ">", "<" and "=" in kOps, so ">=4" is never read as ">"
// followed by "=4". A plain "=" also gives Eq. With no operator, a ".." marks a range, so "3..9"
// gives a 3 and b 9; otherwise the whole word must be one number.
NumberMatch ParseMatch(Args& args, const std::string& what) {
    const std::string expected = what + " (N, A..B, >N, >=N, <N, <=N or !=N)";
    std::string text = args.Text(expected);
    NumberMatch match;
    static const std::pair<const char*, NumberMatch::Op> kOps[] = {
        {">=", NumberMatch::Op::Ge}, {"<=", NumberMatch::Op::Le}, {"!=", NumberMatch::Op::Ne},
        {">", NumberMatch::Op::Gt},  {"<", NumberMatch::Op::Lt},  {"=", NumberMatch::Op::Eq}};
    for (const auto& [symbol, op] : kOps) {
        const std::string s = symbol;
        if (text.compare(0, s.size(), s) == 0) {
            match.op = op;
            text = text.substr(s.size());
            // An operator written on its own, as in "> 4", takes its number from the next word.
            if (text.empty()) text = args.Text(expected);
            if (!ParseNumber(text, match.a)) args.Fail("expected " + expected + ", found " + Quote(text));
            return match;
        }
    }
    // A single dot, as in "1.5", is not found by the ".." search, so decimal numbers still reach
    // the plain-number path.
    if (const std::size_t dots = text.find(".."); dots != std::string::npos) {
        match.op = NumberMatch::Op::Range;
        if (!ParseNumber(text.substr(0, dots), match.a) || !ParseNumber(text.substr(dots + 2), match.b))
            args.Fail("expected " + expected + ", found " + Quote(text));
        return match;
    }
    if (!ParseNumber(text, match.a)) args.Fail("expected " + expected + ", found " + Quote(text));
    return match;
}

// Any state other than On and Blink is reported as "off", matching the three states ParseExpect
// accepts.
std::string LedText(mcu::LedState state) {
    switch (state) {
        case mcu::LedState::On: return "on";
        case mcu::LedState::Blink: return "blink";
        default: return "off";
    }
}

// `*` in a pattern stands for any run of characters; otherwise the pattern must appear in
// the text as it is.
bool GlobContains(const std::string& text, const std::string& pattern) {
    // The pattern is split at each '*', and the pieces must occur in the text in order without
    // overlapping; neither end is anchored. "mixer.SetVolume(track=3*" splits into
    // "mixer.SetVolume(track=3" and an empty piece, which is skipped, so any call text containing
    // that prefix matches. A pattern made only of stars or empty always matches.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t star; (star = pattern.find('*', start)) != std::string::npos; start = star + 1)
        parts.push_back(pattern.substr(start, star - start));
    parts.push_back(pattern.substr(start));
    std::size_t at = 0;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos) return false;
        at = found + part.size();
    }
    return true;
}

// A call counts as a read purely by its name prefix, "Get" or "Is".
bool IsRead(const hostsim::Call& call) {
    return call.name.compare(0, 3, "Get") == 0 || call.name.compare(0, 2, "Is") == 0;
}

// The calls the last action made. A wait lets the surface poll the host every tick, so when
// the list is long the reads are counted by operation and only the rest are listed.
std::string CallsText(const std::vector<ShownCall>& calls) {
    // Up to 40 calls are listed in full. Past that, non-read calls keep their order and text,
    // while reads are folded into one line of suite.name ×count entries in the order each name
    // first appeared.
    if (calls.empty()) return "host operations called by the last action: none\n";
    constexpr std::size_t kListedAll = 40;
    std::string text = "host operations called by the last action:\n";
    if (calls.size() <= kListedAll) {
        for (const ShownCall& call : calls) text += "  " + call.text + "\n";
        return text;
    }
    std::vector<std::pair<std::string, std::size_t>> reads;
    for (const ShownCall& call : calls) {
        if (!IsRead(call.call)) {
            text += "  " + call.text + "\n";
            continue;
        }
        const std::string name = call.call.suite + "." + call.call.name;
        // A linear search keeps the first-seen order that a sorted map would lose.
        const auto known = std::find_if(reads.begin(), reads.end(), [&](const auto& r) { return r.first == name; });
        if (known == reads.end())
            reads.emplace_back(name, 1);
        else
            ++known->second;
    }
    std::string counted;
    for (const auto& [name, count] : reads)
        counted += (counted.empty() ? "" : ", ") + name + " ×" + std::to_string(count);
    // If anything follows the heading's line feed, some non-read call was listed and the reads
    // line says "and reads". When every call was a read, the text is still just the heading and
    // the line says "reads".
    return text + (text.find('\n') + 1 < text.size() ? "  and reads" : "  reads") + " of the host's state: " + counted +
           "\n";
}

using Run = std::function<void(Runner&)>;
using Check = std::function<void(ScriptCheck&)>;

// check defaults to empty, and CheckScript skips empty checks, so lines with nothing to verify
// before running need no check.
Statement Make(const ScriptLine& line, Statement::Kind kind, Run run, Check check = {}) {
    Statement statement;
    statement.line = line;
    statement.kind = kind;
    statement.run = std::move(run);
    statement.check = std::move(check);
    return statement;
}

// line and unit are copied into the closure, because the closure outlives the parse that built it.
Check UnitCheck(const ScriptLine& line, std::size_t unit) {
    return [line, unit](ScriptCheck& c) { c.Unit(line, unit); };
}

Check TrackCheck(const ScriptLine& line, const Word& track) {
    return [line, track](ScriptCheck& c) { c.Track(line, track); };
}

// ---- unit input ----------------------------------------------------------------------------

void SendBuilt(Runner& r, const ScriptLine& line, std::size_t unit, const std::function<Bytes(mcu::Unit&)>& make) {
    // Build turns the message that make composes on the unit's model into bytes, and Send delivers
    // them. Settle follows every message, as it does after a raw "send", before the action
    // returns.
    SimUnit& target = r.UnitAt(line, unit);
    target.Send(target.Build(make));
    r.Sim().Settle();
}

// The trailing "unit N" is removed first, so the verb's own arguments are read without it. The
// closures capture by value, because args and the local variables end with this call.
Statement ParseUnitInput(const ScriptLine& line, const std::string& verb) {
    Args args(line, 1);
    const std::size_t unit = args.TakeUnit();
    using K = Statement::Kind;
    // "click" runs both halves, press then release. "press" skips Release and "release" skips
    // Press.
    if (verb == "press" || verb == "release" || verb == "click") {
        const std::uint8_t note = args.Button();
        args.Finish();
        return Make(
            line, K::Action,
            [=](Runner& r) {
                if (verb != "release") SendBuilt(r, line, unit, [note](mcu::Unit& u) { return u.Press(note); });
                if (verb != "press") SendBuilt(r, line, unit, [note](mcu::Unit& u) { return u.Release(note); });
            },
            UnitCheck(line, unit));
    }
    // A raw value must be a whole number in 0..16383; a percentage may be fractional in 0..100.
    // "75%" becomes lround(0.75 × 16383) = lround(12287.25) = 12287, and "100%" becomes 16383.
    if (verb == "fader") {
        const int channel = args.Strip(true);
        const Word& word = args.Next("a fader value 0..16383 or a percentage like 75%");
        double value = 0;
        std::string text = word.text;
        const bool percent = !text.empty() && text.back() == '%';
        if (percent) text.pop_back();
        if (!ParseNumber(text, value) || value < 0 || value > (percent ? 100.0 : 16383.0) ||
            (!percent && value != std::floor(value)))
            args.Fail("expected a fader value 0..16383 or a percentage like 75%, found " + Quote(word.text));
        args.Finish();
        const auto position = static_cast<std::uint16_t>(percent ? std::lround(value / 100.0 * 16383.0) : value);
        return Make(
            line, K::Action,
            [=](Runner& r) { SendBuilt(r, line, unit, [=](mcu::Unit& u) { return u.MoveFader(channel, position); }); },
            UnitCheck(line, unit));
    }
    // Both verbs accept the master strip, unlike vpot.
    if (verb == "touch" || verb == "untouch") {
        const int channel = args.Strip(true);
        args.Finish();
        const bool on = verb == "touch";
        return Make(
            line, K::Action,
            [=](Runner& r) {
                SendBuilt(r, line, unit, [=](mcu::Unit& u) { return on ? u.Touch(channel) : u.Untouch(channel); });
            },
            UnitCheck(line, unit));
    }
    // Zero ticks is refused, leaving -63..-1 for counter-clockwise and 1..63 for clockwise turns.
    if (verb == "vpot") {
        const int channel = args.Strip(false);
        const long long ticks = args.Integer("V-pot ticks (negative: counter-clockwise)", -63, 63);
        if (ticks == 0) args.Fail("expected V-pot ticks other than 0");
        args.Finish();
        return Make(
            line, K::Action,
            [=](Runner& r) {
                SendBuilt(r, line, unit, [=](mcu::Unit& u) { return u.TurnVPot(channel, static_cast<int>(ticks)); });
            },
            UnitCheck(line, unit));
    }
    // The options may come in any order and may repeat; the last one of each kind wins. The loop
    // consumes every word, so no Finish is needed. With "jog 2 times 3 every 20", the run sends a
    // message, advances 20 ms, sends, advances 20 ms and sends, so 40 ms pass over three messages.
    // The defaults are one message, with 10 ms between messages.
    if (verb == "jog") {
        const long long ticks = args.Integer("jog ticks (negative: to the left)", -63, 63);
        if (ticks == 0) args.Fail("expected jog ticks other than 0");
        long long times = 1;
        double every = 10.0;
        while (args.More()) {
            const std::string option = args.Keyword("'times N' or 'every MS'", {"times", "every"});
            if (option == "times")
                times = args.Integer("a number of jog messages", 1, 10000);
            else {
                every = args.Number("milliseconds between jog messages");
                if (every < 0 || every > 60000) args.Fail("expected 0..60000 milliseconds between jog messages");
            }
        }
        return Make(
            line, K::Action,
            [=](Runner& r) {
                // Time advances only between messages, never before the first or after the last.
                for (long long i = 0; i < times; ++i) {
                    if (i > 0) r.Advance(every);
                    SendBuilt(r, line, unit, [=](mcu::Unit& u) { return u.Jog(static_cast<int>(ticks)); });
                }
            },
            UnitCheck(line, unit));
    }
    if (verb == "send") {
        Bytes bytes;
        while (args.More()) {
            const Word& word = args.Next("hex bytes");
            long long value = 0;
            // Each word is one or two hex digits and is parsed with a "0x" prefix added: "90"
            // becomes 0x90, which is 144. A quoted empty word becomes "0x", which the decimal path
            // rejects.
            if (word.text.size() > 2 || !ParseInteger("0x" + word.text, value))
                args.Fail("expected hex bytes like 90 5E 7F, found " + Quote(word.text));
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
        if (bytes.empty()) args.Fail("expected hex bytes like 90 5E 7F");
        return Make(
            line, K::Action,
            [=](Runner& r) {
                // The bytes go out as written, without Build, so malformed messages can be sent on
                // purpose.
                r.UnitAt(line, unit).Send(bytes);
                r.Sim().Settle();
            },
            UnitCheck(line, unit));
    }
    // connect, unplug, plug
    args.Finish();
    // Only connect, unplug and plug reach this point from ParseLine, and plug takes the final
    // return.
    if (verb == "connect")
        return Make(
            line, K::Action,
            [=](Runner& r) { SendBuilt(r, line, unit, [](mcu::Unit& u) { return u.ConnectionMessage(); }); },
            UnitCheck(line, unit));
    if (verb == "unplug")
        return Make(
            line, K::Action,
            [=](Runner& r) {
                // UnitAt is called with the script line before Unplug, as on every other unit
                // path, and its result is not used.
                r.UnitAt(line, unit);
                r.Sim().Unplug(unit);
            },
            UnitCheck(line, unit));
    return Make(
        line, K::Action,
        [=](Runner& r) {
            r.UnitAt(line, unit);
            r.Sim().Plug(unit);
        },
        UnitCheck(line, unit));
}

// ---- host changes ---------------------------------------------------------------------------

std::u16string Wide(const std::string& text) { return hostsim::Utf16(text); }

// "pan" and "1" both select set 1; "eq" and "2" both select set 2.
std::uint32_t ParameterKind(Args& args) {
    const std::string kind = args.Keyword("a parameter set", {"pan", "eq", "1", "2"});
    return kind == "eq" || kind == "2" ? 2 : 1;
}

// The verb must be one of the listed keywords. Each branch reads its arguments, calls Finish where
// the words are fixed, and copies what its closure needs.
Statement ParseHost(const ScriptLine& line) {
    Args args(line, 1);
    const std::string verb = args.Keyword("a host change",
                                          {"rename", "volume", "level", "mute", "solo", "arm", "select", "automation",
                                           "param", "params", "bank", "play", "stop", "record", "rewind", "ffwd",
                                           "locate", "time-format", "time", "flag", "assign", "music", "add-track"});
    using K = Statement::Kind;
    if (verb == "rename") {
        // Taken by value, not by reference, so the lambdas can keep it after Args is gone.
        const Word track = args.Next("a track (channel number or name)");
        const std::string name = args.Text("the new name");
        args.Finish();
        return Make(
            line, K::Action, [=](Runner& r) { r.Sim().Session().RenameTrack(r.Track(line, track), Wide(name)); },
            [line, track, name](ScriptCheck& c) { c.Rename(line, track, name); });
    }
    // "-oo" means silence. volume passes decibels, turning -oo into -144. level passes a linear
    // amplitude 10^(dB/20), with -oo giving 0: for example, -6 dB gives about 0.501 and 0 dB gives
    // 1.
    if (verb == "volume" || verb == "level") {
        const Word track = args.Next("a track (channel number or name)");
        const Word& word = args.Next("decibels");
        double db = 0;
        // Checked before ParseNumber, because "-oo" is not a number.
        const bool silent = word.text == "-oo";
        if (!silent && !ParseNumber(word.text, db)) args.Fail("expected decibels (or -oo), found " + Quote(word.text));
        args.Finish();
        if (verb == "volume") {
            if (silent) db = -144.0;
            return Make(
                line, K::Action,
                [=](Runner& r) { r.Sim().Session().SetVolume(r.Track(line, track), static_cast<float>(db)); },
                TrackCheck(line, track));
        }
        return Make(
            line, K::Action,
            [=](Runner& r) {
                r.Sim().Session().SetLevel(r.Track(line, track),
                                           silent ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0)));
            },
            TrackCheck(line, track));
    }
    if (verb == "mute" || verb == "solo" || verb == "arm") {
        const Word track = args.Next("a track (channel number or name)");
        const bool on = args.OnOff("on or off");
        args.Finish();
        // The state kind passed to SetTrackState is 0 for mute, 1 for solo and 2 for arm.
        const std::uint32_t kind = verb == "mute" ? 0 : verb == "solo" ? 1 : 2;
        return Make(
            line, K::Action, [=](Runner& r) { r.Sim().Session().SetTrackState(r.Track(line, track), kind, on); },
            TrackCheck(line, track));
    }
    if (verb == "select") {
        const Word track = args.Next("a track (channel number or name) or none");
        args.Finish();
        // An unquoted "none" clears the selection by passing track id 0, and only a real track is
        // checked by ScriptCheck. A quoted "none" is looked up as a track name.
        const bool none = !track.quoted && Lower(track.text) == "none";
        return Make(
            line, K::Action, [=](Runner& r) { r.Sim().Session().SelectTrack(none ? 0 : r.Track(line, track)); },
            [line, track, none](ScriptCheck& c) {
                if (!none) c.Track(line, track);
            });
    }
    if (verb == "automation") {
        const Word track = args.Next("a track (channel number or name)");
        const std::string mode = args.Keyword("an automation mode", {"off", "read", "latch", "touch", "write"});
        args.Finish();
        static const std::map<std::string, std::uint32_t> kModes = {
            {"off", 0}, {"read", 1}, {"latch", 2}, {"touch", 3}, {"write", 4}};
        // at() cannot miss, because Keyword has already limited mode to the map's keys.
        const std::uint32_t value = kModes.at(mode);
        return Make(
            line, K::Action, [=](Runner& r) { r.Sim().Session().SetAutomationMode(r.Track(line, track), value); },
            TrackCheck(line, track));
    }
    // The index is 0..1000, the value is normalised to 0..1, and the value text is optional;
    // without it, an empty text is passed.
    if (verb == "param") {
        const Word track = args.Next("a track (channel number or name)");
        const std::uint32_t kind = ParameterKind(args);
        const auto index = static_cast<std::uint32_t>(args.Integer("a parameter index (from 0)", 0, 1000));
        const double value = args.Number("a normalised value 0..1");
        if (value < 0 || value > 1) args.Fail("expected a normalised value 0..1");
        std::string text;
        if (args.More()) text = args.Text("a value text");
        args.Finish();
        return Make(
            line, K::Action,
            [=](Runner& r) {
                r.Sim().Session().SetParameterValue(r.Track(line, track), kind, index, static_cast<float>(value),
                                                    Wide(text));
            },
            TrackCheck(line, track));
    }
    // Replaces the parameter list of the chosen set with one entry per name, each at 0.5 with an
    // empty text. With no names, the list becomes empty. The loop consumes every word, so no
    // Finish is needed.
    if (verb == "params") {
        const Word track = args.Next("a track (channel number or name)");
        const std::uint32_t kind = ParameterKind(args);
        std::vector<std::string> names;
        while (args.More()) names.push_back(args.Text("parameter names"));
        return Make(
            line, K::Action,
            [=](Runner& r) {
                std::vector<hostsim::Parameter> parameters;
                for (const std::string& name : names) parameters.push_back({Wide(name), 0.5f, {}});
                r.Sim().Session().SetParameters(r.Track(line, track), kind, parameters);
            },
            TrackCheck(line, track));
    }
    if (verb == "bank") {
        // The script counts host channels from 1 and SetFirstChannel from 0: "host bank 9" passes
        // 8.
        const long long channel = args.Integer("the host channel shown on strip 1 (from 1)", 1, 100000);
        args.Finish();
        return Make(line, K::Action, [=](Runner& r) {
            r.Sim().Session().SetFirstChannel(static_cast<std::uint32_t>(channel - 1));
        });
    }
    if (verb == "play" || verb == "stop") {
        args.Finish();
        const bool on = verb == "play";
        return Make(line, K::Action, [=](Runner& r) { r.Sim().Session().SetPlaying(on); });
    }
    // These five verbs take one on/off word. music goes to the model, the others to the session.
    if (verb == "record" || verb == "rewind" || verb == "ffwd" || verb == "flag" || verb == "music") {
        const bool on = args.OnOff("on or off");
        args.Finish();
        return Make(line, K::Action, [=](Runner& r) {
            hostsim::Session& session = r.Sim().Session();
            if (verb == "record") session.SetRecording(on);
            else if (verb == "rewind") session.SetRewinding(on);
            else if (verb == "ffwd") session.SetFastForwarding(on);
            else if (verb == "flag") session.SetHostFlag(on);
            else r.Sim().Model().SetMusic(on);
        });
    }
    // Negative positions are refused; there is no upper bound.
    if (verb == "locate") {
        const double seconds = args.Number("a position in seconds");
        if (seconds < 0) args.Fail("expected a position of 0 seconds or more");
        args.Finish();
        return Make(line, K::Action, [=](Runner& r) { r.Sim().Model().Locate(seconds); });
    }
    // time-format is limited to 1..4 and goes to the model. The "time" verb below takes any 32-bit
    // format and writes the session's display directly.
    if (verb == "time-format") {
        const auto format = static_cast<std::uint32_t>(args.Integer("a time format", 1, 4));
        args.Finish();
        return Make(line, K::Action, [=](Runner& r) { r.Sim().Model().SetTimeFormat(format); });
    }
    if (verb == "time") {
        const auto format = static_cast<std::uint32_t>(args.Integer("a time format", 0, 0xFFFFFFFFll));
        const Word text = args.Next("a time text in quotes, or none");
        args.Finish();
        // An unquoted "none" passes no text at all; a quoted "none" passes the literal word.
        const bool none = !text.quoted && Lower(text.text) == "none";
        return Make(line, K::Action, [=](Runner& r) {
            r.Sim().Session().SetTimeDisplay(format, none ? std::nullopt : std::optional<std::u16string>(Wide(text.text)));
        });
    }
    // An unquoted "none" as the context removes the assignment and reads no command id, so command
    // stays empty. A quoted "" is an empty context. Any result other than errNone ends the run
    // with a ScriptError naming the error.
    if (verb == "assign") {
        const std::uint8_t note = args.Button();
        const Word context = args.Next("a context in quotes (\"\" for none), or none");
        const bool remove = !context.quoted && Lower(context.text) == "none";
        std::string command;
        if (!remove) command = args.Text("a command id");
        args.Finish();
        return Make(line, K::Action, [=](Runner& r) {
            const OrvexErr err = r.Sim().AssignKey(note, Wide(context.text), Wide(command), remove);
            if (err != errNone)
                throw ScriptError(line, "the surface refused the assignment (SetAssignment answered " +
                                            hostsim::ErrText(err) + ")");
        });
    }
    // add-track
    const std::string name = args.Text("a track name");
    args.Finish();
    return Make(
        line, K::Action, [=](Runner& r) { r.Sim().Session().AddTrack(Wide(name)); },
        [name](ScriptCheck& c) { c.AddTrack(name); });
}

// ---- expectations ---------------------------------------------------------------------------

std::string UnitState(Runner& r, std::size_t unit) {
    // The empty ScriptLine has no file, so a ScriptError raised here carries only the bare
    // message, without a location.
    const SimUnit& target = r.UnitAt(ScriptLine{}, unit);
    return "unit " + std::to_string(unit) + " as it is now" +
           (target.Plugged() ? "" : " (unplugged: it shows what it had when its cable was pulled)") + ":\n" +
           target.Snapshot().Render();
}

Statement ParseExpect(const ScriptLine& line) {
    Args args(line, 1);
    // givenUnit is kept apart from unit, so no-problems can tell "unit 0" written out from no unit
    // at all.
    const std::optional<std::size_t> givenUnit = args.TakeUnitIfGiven();
    const std::size_t unit = givenUnit.value_or(0);
    const std::string what = args.Keyword(
        "what to expect", {"lcd", "cell", "led", "fader", "ring", "meter", "time", "assignment", "online", "offline",
                           "unplugged", "call", "no-call", "no-problems", "settings", "dialog"});
    using K = Statement::Kind;
    // Builds an expectation over a copy of the unit's state. The outer [&] is used only while
    // ParseExpect runs; the statement's closure copies check, expected, line and unit. On a
    // mismatch, ExpectFailure gets the expected text, the actual text and the rendered unit.
    const auto unitExpect = [&](std::function<std::pair<bool, std::string>(const mcu::Unit&)> check,
                                std::string expected) {
        return Make(
            line, K::Expect,
            [=](Runner& r) {
                const mcu::Unit state = r.UnitAt(line, unit).Snapshot();
                const auto [ok, actual] = check(state);
                if (!ok) throw ExpectFailure(expected, actual, UnitState(r, unit));
            },
            UnitCheck(line, unit));
    };
    if (what == "lcd" || what == "cell") {
        const std::string lineWord = args.Keyword("an LCD line", {"upper", "lower", "0", "1"});
        const int lcdLine = lineWord == "upper" || lineWord == "0" ? 0 : 1;
        // -1 marks "no strip"; the lcd comparison never reads it.
        const int channel = what == "cell" ? args.Strip(false) : -1;
        const std::string text = args.Text("the text in quotes");
        args.Finish();
        if (what == "lcd")
            return unitExpect(
                [=](const mcu::Unit& u) {
                    const std::string actual = Trimmed(u.LcdLine(lcdLine), false);
                    return std::pair{actual == Trimmed(text, false), Quote(actual)};
                },
                "LCD " + lineWord + " line " + Quote(Trimmed(text, false)));
        return unitExpect(
            [=](const mcu::Unit& u) {
                const std::string actual = Trimmed(u.LcdCell(lcdLine, channel), true);
                return std::pair{actual == Trimmed(text, true), Quote(actual)};
            },
            "LCD " + lineWord + " cell of strip " + std::to_string(channel + 1) + " " + Quote(Trimmed(text, true)));
    }
    if (what == "led") {
        const std::uint8_t note = args.Button();
        const std::string state = args.Keyword("an LED state", {"on", "off", "blink"});
        args.Finish();
        return unitExpect(
            [=](const mcu::Unit& u) {
                const std::string actual = LedText(u.Led(note));
                return std::pair{actual == state, "LED " + mcu::ButtonName(note) + " " + actual};
            },
            "LED " + mcu::ButtonName(note) + " " + state);
    }
    // Only fader accepts the master. A ring value is compared on its low four bits, so a ring byte
    // of 0x45 tests as 5. A meter is compared as MeterLevel returns it.
    if (what == "fader" || what == "ring" || what == "meter") {
        const int channel = args.Strip(what == "fader");
        const NumberMatch match = ParseMatch(args, what == "fader"  ? "a fader position 0..16383"
                                                    : what == "ring" ? "a ring position 0..11"
                                                                     : "a meter level 0..12");
        args.Finish();
        // The name reads "master fader" for the master or, for example, "ring 3" for channel 2, in
        // both the expected and the actual text.
        const std::string name = (channel == mcu::Unit::kMasterFader ? "master " + what
                                                                      : what + " " + std::to_string(channel + 1));
        return unitExpect(
            [=](const mcu::Unit& u) {
                const int value = what == "fader" ? u.Fader(channel)
                                  : what == "ring" ? (u.Ring(channel) & 0x0F)
                                                   : u.MeterLevel(channel);
                return std::pair{match.Test(value), name + " " + std::to_string(value)};
            },
            name + " " + match.Text());
    }
    if (what == "time" || what == "assignment") {
        const std::string text = args.Text(what == "time" ? "the ten time digits in quotes (dots after lit points)"
                                                          : "the two assignment characters in quotes");
        args.Finish();
        return unitExpect(
            [=](const mcu::Unit& u) {
                // Both displays are compared as exact strings, with no trimming.
                const std::string actual = what == "time" ? u.TimeDisplay() : u.AssignmentDisplay();
                return std::pair{actual == text, what + " display " + Quote(actual)};
            },
            what + " display " + Quote(text));
    }
    if (what == "online" || what == "offline" || what == "unplugged") {
        args.Finish();
        // The words of the picture's heading. A unit that waits for the host's answer is
        // offline, and so is one whose cable is out: the host cannot reach it.
        return Make(
            line, K::Expect,
            [=](Runner& r) {
                const SimUnit& target = r.UnitAt(line, unit);
                const mcu::Unit state = target.Snapshot();
                const std::string actual = UnitStateText(target.Plugged(), state.Online(), state.WaitingForHost());
                // Holds when the unit's state text begins with the expected word. "offline" also
                // holds for exactly "unplugged", so "expect offline" covers a pulled cable as well
                // as a unit waiting for the host.
                const bool holds = actual.compare(0, what.size(), what) == 0 ||
                                   (what == "offline" && actual == "unplugged");
                if (!holds) throw ExpectFailure(what, actual, UnitState(r, unit));
            },
            UnitCheck(line, unit));
    }
    if (what == "call" || what == "no-call") {
        // call/no-call look only at the calls of the last action, as r.ActionCalls returns them.
        const std::string pattern = args.Text("a call pattern in quotes, like \"mixer.SetVolume(track=3*\"");
        args.Finish();
        const bool wanted = what == "call";
        return Make(line, K::Expect, [=](Runner& r) {
            const std::vector<ShownCall>& calls = r.ActionCalls();
            // A pattern may name the host's track id alone or with its channel and name.
            const auto found = std::find_if(calls.begin(), calls.end(), [&](const ShownCall& call) {
                return GlobContains(call.call.ToString(), pattern) || GlobContains(call.text, pattern);
            });
            // Fails when a call was wanted and none matched, or when none was wanted and one did;
            // in that case the matching call's text is shown as the actual value.
            if ((found != calls.end()) != wanted)
                throw ExpectFailure((wanted ? "a call matching " : "no call matching ") + Quote(pattern),
                                    found != calls.end() ? found->text : std::string("no such call"),
                                    CallsText(calls));
        });
    }
    // Collects each unit's Problems and the host's Misuses, and fails when any is present. Only a
    // named unit gets a check, because the unit count is known only once the script runs.
    if (what == "no-problems") {
        args.Finish();
        // Every unit unless the line names one.
        return Make(
            line, K::Expect,
            [=](Runner& r) {
                std::vector<std::size_t> units;
                if (givenUnit) units.push_back(unit);
                // This loop runs only when no unit was named, and it covers every unit the
                // simulator has.
                for (std::size_t u = 0; !givenUnit && u < r.Sim().UnitCount(); ++u) units.push_back(u);
                std::string problems;
                for (std::size_t u : units) {
                    const mcu::Unit state = r.UnitAt(line, u).Snapshot();
                    for (const std::string& p : state.Problems())
                        problems += "  unit " + std::to_string(u) + ": " + p + "\n";
                }
                for (const std::string& m : r.Sim().Host().Misuses()) problems += "  host: " + m + "\n";
                if (!problems.empty())
                    throw ExpectFailure((givenUnit ? "no message unit " + std::to_string(unit) + " would refuse"
                                                   : std::string("no message any unit would refuse")) +
                                            " and no misuse of the host",
                                        "problems", problems);
            },
            givenUnit ? UnitCheck(line, unit) : Check{});
    }
    // Passes when the text occurs anywhere in the stored settings.
    if (what == "settings") {
        const std::string text = args.Text("a part of the stored settings text in quotes");
        args.Finish();
        return Make(line, K::Expect, [=](Runner& r) {
            const std::string stored = r.Sim().StoredSettingsText();
            if (stored.find(text) == std::string::npos)
                throw ExpectFailure("settings text containing " + Quote(text), "not there", "stored settings:\n" + stored);
        });
    }
    // dialog: only inside a configure block, where the parser gives it a driver.
    args.Fail("'expect dialog' belongs to the dialog lines right after 'configure'");
}

// ---- everything else ------------------------------------------------------------------------

Statement ParseTime(const ScriptLine& line, const std::string& verb) {
    // "tick N" is N update ticks of Simulator::kTickMs each, so "tick 5" advances 5 × kTickMs, and
    // a bare "tick" advances one. "wait" takes milliseconds directly, up to one hour.
    Args args(line, 1);
    double milliseconds = 0;
    if (verb == "tick") {
        const long long ticks = args.More() ? args.Integer("a number of update ticks", 1, 1000000) : 1;
        milliseconds = static_cast<double>(ticks) * Simulator::kTickMs;
    } else {
        milliseconds = args.Number("milliseconds");
        if (milliseconds < 0 || milliseconds > 3'600'000) args.Fail("expected 0..3600000 milliseconds");
    }
    args.Finish();
    return Make(line, Statement::Kind::Action, [=](Runner& r) { r.Advance(milliseconds); });
}

// A set-up line changes the set-up the same way when it runs and when the script is checked.
Statement SetupLine(const ScriptLine& line, std::function<void(SetupState&)> apply) {
    // The same apply closure changes the runner's set-up when run and ScriptCheck's set-up when
    // checked, so both see identical effects.
    return Make(
        line, Statement::Kind::Setup, [line, apply](Runner& r) { apply(r.Setup(line)); },
        [line, apply](ScriptCheck& c) { apply(c.Setup(line)); });
}

Statement ParseSetup(const ScriptLine& line, const std::string& verb) {
    Args args(line, 1);
    using K = Statement::Kind;
    if (verb == "host-kind") {
        const auto kind = static_cast<std::uint32_t>(args.Integer("a host kind", 0, 0xFFFFFFFFll));
        args.Finish();
        return SetupLine(line, [=](SetupState& setup) { setup.hostKind = kind; });
    }
    // Models are read until the line ends, and at most eight are allowed; a chain line with no
    // models sets an empty chain. The count is checked after all names are read.
    if (verb == "chain") {
        std::vector<std::uint8_t> chain;
        while (args.More()) {
            std::uint8_t model = 0;
            const std::string name = Lower(args.Text("unit models"));
            if (!ModelFromName(name, model)) args.Fail("expected a unit model (mcu|xt|lc|lcxt), found " + Quote(name));
            chain.push_back(model);
        }
        if (chain.size() > 8) args.Fail("expected at most 8 units in the chain");
        return SetupLine(line, [=](SetupState& setup) { setup.chain = chain; });
    }
    if (verb == "session") {
        const bool demo = args.Keyword("a session", {"demo", "empty"}) == "demo";
        args.Finish();
        return SetupLine(line, [=](SetupState& setup) { setup.demoSession = demo; });
    }
    if (verb == "spare") {
        std::uint8_t model = 0;
        const std::string name = Lower(args.Text("a unit model"));
        if (!ModelFromName(name, model)) args.Fail("expected a unit model (mcu|xt|lc|lcxt), found " + Quote(name));
        const std::string device = args.Text("its device name in quotes");
        // The 31 limit counts UTF-8 bytes, not characters, and it is checked before conversion to
        // UTF-16.
        if (device.empty() || device.size() > 31) args.Fail("expected a device name of 1 to 31 characters");
        args.Finish();
        return SetupLine(line, [=](SetupState& setup) { setup.spares.emplace_back(model, Wide(device)); });
    }
    if (verb == "track") {
        const std::string name = args.Text("a track name");
        args.Finish();
        return SetupLine(line, [=](SetupState& setup) { setup.extraTracks.push_back(Wide(name)); });
    }
    // start
    args.Finish();
    // An Action whose run only calls r.Sim(). Being neither Setup nor Step, it also starts the
    // machine in CheckScript, which ends the set-up part of a script.
    return Make(line, K::Action, [](Runner& r) { r.Sim(); });
}

// words.front() needs at least one word; ParseScript skips empty lines before calling this. A
// quoted first word never names a command and always reaches the error at the end.
Statement ParseLine(const ScriptLine& line) {
    const Word& first = line.words.front();
    const std::string verb = Lower(first.text);
    using K = Statement::Kind;
    if (!first.quoted) {
        if (verb == "press" || verb == "release" || verb == "click" || verb == "fader" || verb == "touch" ||
            verb == "untouch" || verb == "vpot" || verb == "jog" || verb == "send" || verb == "connect" ||
            verb == "unplug" || verb == "plug")
            return ParseUnitInput(line, verb);
        if (verb == "host") return ParseHost(line);
        if (verb == "expect") return ParseExpect(line);
        if (verb == "tick" || verb == "wait") return ParseTime(line, verb);
        if (verb == "host-kind" || verb == "chain" || verb == "session" || verb == "track" || verb == "spare" ||
            verb == "start")
            return ParseSetup(line, verb);
        if (verb == "suspend" || verb == "resume") {
            Args(line, 1).Finish();
            return Make(line, K::Action, [verb](Runner& r) {
                if (verb == "suspend")
                    r.Sim().Suspend();
                else
                    r.Sim().Resume();
            });
        }
        if (verb == "step") {
            Args args(line, 1);
            const std::string caption = args.Text("a caption in quotes");
            args.Finish();
            // A Step statement does not start the machine in CheckScript, so captions may stand
            // between set-up lines.
            return Make(line, K::Step, [caption](Runner& r) { r.BeginStep(caption); });
        }
        if (verb == "show") {
            Args(line, 1).Finish();
            return Make(line, K::Show, [](Runner& r) { r.ShowFrame(); });
        }
        if (verb == "configure") {
            Args(line, 1).Finish();
            // The empty run is replaced in ParseScript once the dialog lines that follow have been
            // collected.
            return Make(line, K::Configure, {});  // runs with its dialog lines; see ParseScript
        }
        if (verb == "dialog") throw ScriptError(line, "a dialog line belongs right after 'configure' (or another dialog line)");
    }
    // The same list feeds the error message and the DidYouMean suggestion.
    static const std::vector<std::string> kCommands = {
        "press", "release", "click", "fader",  "touch", "untouch",   "vpot",      "jog",  "send",
        "connect", "unplug", "plug",  "host",   "suspend", "resume", "configure", "tick", "wait",
        "step",  "show",    "expect", "host-kind", "chain", "session", "track",   "spare", "start"};
    std::string list;
    for (const std::string& command : kCommands) list += (list.empty() ? "" : ", ") + command;
    throw ScriptError(line, "expected a command (" + list + "), found " + Quote(first.text) +
                                DidYouMean(first.text, kCommands));
}

} // namespace

// With a file name, the message gets line.Where() in front and the raw source line, indented, on a
// second line. Without one, as for the ScriptLine{} in UnitState, only the bare message remains.
ScriptError::ScriptError(const ScriptLine& line, const std::string& what)
    : std::runtime_error(line.file.empty() ? what : line.Where() + ": " + what + "\n    " + line.text) {}

// Spaces, tabs and carriage returns separate words. A '#' that starts a word begins a comment
// running to the end of the line, but inside a plain word ("a#b") or inside quotes it is kept. A
// '"' ends a plain word, so ab"cd" gives two words. Inside quotes a backslash takes the next
// character literally.
std::vector<Word> SplitWords(const ScriptLine& line) {
    std::vector<Word> words;
    const std::string& text = line.text;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Word word;
        if (c == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash as the last character of the line has nothing to escape, so it is
                // kept as is; the loop then ends without a closing quote and the line fails.
                if (d == '\\' && i < text.size()) {
                    word.text += text[i++];
                    continue;
                }
                word.text += d;
            }
            if (!closed) throw ScriptError(line, "expected a closing \" for the text that starts here");
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '"')
                word.text += text[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Line numbers count every physical line, blank ones included, so error positions match an
// editor's. Lines that hold only spaces or a comment give no words and are skipped.
Script ParseScript(const std::string& text, const std::string& fileName) {
    Script script;
    script.name = fileName;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    Statement* configure = nullptr;  // the configure block that dialog lines join
    while (std::getline(in, raw)) {
        ++number;
        ScriptLine line;
        line.file = fileName;
        line.number = number;
        line.text = raw;
        // A CRLF file leaves '\r' at the end of each getline result; dropping it keeps the stored
        // line text clean for error messages.
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        line.words = SplitWords(line);
        if (line.words.empty()) continue;
        // A dialog line starts with "dialog", or with "expect" followed by "dialog".
        const bool dialogLine =
            !line.words[0].quoted &&
            (Lower(line.words[0].text) == "dialog" ||
             (Lower(line.words[0].text) == "expect" && line.words.size() > 1 && Lower(line.words[1].text) == "dialog"));
        // Dialog lines join a configure block only while the pointer is set, which is right after
        // configure or after other dialog lines. Anywhere else they go to ParseLine and are
        // refused there.
        if (dialogLine && configure != nullptr) {
            configure->dialogSteps.push_back(ParseDialogLine(line));
            continue;
        }
        script.statements.push_back(ParseLine(line));
        // No statement is added while a configure block collects its dialog lines, so the
        // pointer stays valid for as long as it is used.
        const bool opensBlock = !line.words[0].quoted && Lower(line.words[0].text) == "configure";
        // Any statement other than configure clears the pointer, so a dialog line after another
        // command is not attached to an older block.
        configure = opensBlock ? &script.statements.back() : nullptr;
    }
    // A configure statement runs with its dialog lines, which are complete only now.
    for (Statement& statement : script.statements)
        if (statement.kind == Statement::Kind::Configure) {
            // The copy keeps the collected dialogSteps and the empty run from Make. The new run
            // hands that copy to RunConfigure, so the block runs as one statement.
            const Statement block = statement;
            statement.run = [block](Runner& r) { r.RunConfigure(block); };
        }
    return script;
}

namespace {

// Whether a text is UTF-8 without NUL and other control characters that no script holds (tab,
// line feed, carriage return and form feed are fine).
bool IsScriptText(const std::string& text) {
    // Each lead byte fixes a sequence length of 1 to 4, and every following byte must be a
    // continuation byte (10xxxxxx). Stray continuation bytes, lead bytes 0xF8 and above, the
    // two-byte leads 0xC0 and 0xC1, and sequences cut off at the end are refused. For "é", C3 A9:
    // C3 gives length 2 and is at least 0xC2, and A9 & 0xC0 is 0x80, so it passes.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only bytes below 0x20 are tested as control characters; tab, line feed, carriage return
        // and form feed pass.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        const std::size_t length = c < 0x80            ? 1
                                   : (c & 0xE0) == 0xC0 ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 0;
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

} // namespace

Script LoadScript(const std::string& path) {
    std::error_code error;
    // The error_code overload keeps a failed file-status query from throwing; such a path then
    // goes on to the open below.
    if (std::filesystem::is_directory(path, error))
        throw ScriptError(path + " is a directory; run takes a script file");
    // Binary mode keeps carriage returns, which ParseScript removes line by line.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ScriptError("cannot read the script " + path);
    std::ostringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    // Editors on some systems begin a UTF-8 file with a byte order mark; it is not text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // The bytes of a binary file are not worth printing as a script's bad line.
    if (!IsScriptText(text)) throw ScriptError(path + " is not a script: it holds binary data or is not UTF-8 text");
    Script script = ParseScript(text, path);
    // A file made only of comments and blank lines is refused here, after a successful parse.
    if (script.statements.empty()) throw ScriptError(path + " has no commands: nothing to run");
    return script;
}

// Counts top-level expectations plus expectations among each statement's dialog steps, which are
// only one level deep.
std::size_t CountExpectations(const Script& script) {
    std::size_t count = 0;
    for (const Statement& statement : script.statements) {
        if (statement.kind == Statement::Kind::Expect) ++count;
        for (const Statement& step : statement.dialogSteps)
            if (step.kind == Statement::Kind::Expect) ++count;
    }
    return count;
}

// Checks run in script order, and a configure block's dialog-step checks come right after its own
// check. Start is called before the statement's check, and it is idempotent, so the first action
// fixes the units and names; any set-up line after it then fails through Setup.
void CheckScript(const Script& script, ScriptCheck& check) {
    for (const Statement& statement : script.statements) {
        // The machine starts at the first line that is neither set-up nor a step caption.
        if (statement.kind != Statement::Kind::Setup && statement.kind != Statement::Kind::Step) check.Start();
        if (statement.check) statement.check(check);
        for (const Statement& step : statement.dialogSteps)
            if (step.check) step.check(check);
    }
}

// ---- ScriptCheck ------------------------------------------------------------------------------

ScriptCheck::ScriptCheck(SetupState setup, std::optional<std::size_t> settingsUnits, std::string settingsSource)
    : setup(std::move(setup)), settingsUnits(settingsUnits), settingsSource(std::move(settingsSource)) {}

// Hands out the set-up for change only until the machine has started, so set-up lines must all
// precede the first action.
SetupState& ScriptCheck::Setup(const ScriptLine& line) {
    if (started)
        throw ScriptError(line, "set-up lines (host-kind, chain, session, track, spare) must come before the first "
                                "action");
    return setup;
}

// Runs once. The unit count is the settings text's count when one was given, otherwise the chain
// length, plus the spares: a chain "mcu xt" with one spare gives 3. Names are the demo session's
// tracks, if any, followed by the extra tracks. A master name exists only with the demo session.
void ScriptCheck::Start() {
    if (started) return;
    started = true;
    units = settingsUnits.value_or(setup.chain.size()) + setup.spares.size();
    if (setup.demoSession) {
        for (const std::u16string& name : DemoTrackNames()) names.push_back(hostsim::Utf8(name));
        master = "Master";
    }
    for (const std::u16string& name : setup.extraTracks) names.push_back(hostsim::Utf8(name));
}

// Starts the machine if needed, then requires the index to be below the unit count. With 3 units,
// "unit 3" fails with "the chain has 3 units, numbered from 0", or names the settings source when
// one set the count.
void ScriptCheck::Unit(const ScriptLine& line, std::size_t index) {
    Start();
    if (index < units) return;
    const std::string whose = settingsUnits ? "the settings text of " + settingsSource + " has " : "the chain has ";
    throw ScriptError(line, "there is no unit " + std::to_string(index) + " (" + whose + std::to_string(units) +
                                " unit" + (units == 1 ? "" : "s") + ", numbered from 0)");
}

// An unquoted all-digit word is a 1-based channel, so with five tracks "3" gives index 2 and "6"
// fails. Words longer than 9 digits become 0, which keeps them out of stoul and fails the range
// check. Any other word, including a quoted "3", must equal a track name exactly, and the first
// match wins. The master's name returns names.size(), one past the last track.
std::size_t ScriptCheck::Find(const ScriptLine& line, const Word& word) const {
    if (!word.quoted && !word.text.empty() &&
        std::all_of(word.text.begin(), word.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::size_t channel = word.text.size() > 9 ? 0 : std::stoul(word.text);
        if (channel < 1 || channel > names.size())
            throw ScriptError(line, "there is no host channel " + word.text + " (the session has " +
                                        std::to_string(names.size()) + ", numbered from 1)");
        return channel - 1;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == word.text) return i;
    if (master && *master == word.text) return names.size();
    std::vector<std::string> known = names;
    if (master) known.push_back(*master);
    throw ScriptError(line, "there is no track named '" + word.text + "'" + DidYouMean(word.text, known));
}

void ScriptCheck::Track(const ScriptLine& line, const Word& word) {
    Start();
    Find(line, word);
}

void ScriptCheck::Rename(const ScriptLine& line, const Word& track, const std::string& name) {
    Start();
    // Find returns names.size() only when the master matched, so the master exists whenever the
    // index is past the track names.
    const std::size_t index = Find(line, track);
    (index < names.size() ? names[index] : *master) = name;
}

void ScriptCheck::AddTrack(const std::string& name) {
    Start();
    // Appended at the end, so the new track takes the next channel number and can be referred to
    // by that number or by its name.
    names.push_back(name);
}

void ScriptCheck::DialogControl(const ScriptLine& line, const std::string& id) {
    // Every "<key>id</key><ustring>NAME</ustring>" of the two layouts.
    static const std::vector<std::string> kIds = [] {
        std::vector<std::string> ids;
        const std::string key = "<key>id</key><ustring>";
        for (const std::string layout : {kUnitListLayout, kUnitSettingsLayout})
            for (std::size_t at = layout.find(key); at != std::string::npos; at = layout.find(key, at + 1)) {
                const std::size_t begin = at + key.size();
                const std::string found = layout.substr(begin, layout.find('<', begin) - begin);
                if (std::find(ids.begin(), ids.end(), found) == ids.end()) ids.push_back(found);
            }
        return ids;
    }();
    if (std::find(kIds.begin(), kIds.end(), id) != kIds.end()) return;
    std::string list;
    for (const std::string& known : kIds) list += (list.empty() ? "" : ", ") + known;
    throw ScriptError(line, "'" + id + "' is no control of the plug-in's dialogs (" + list + ")" + DidYouMean(id, kIds));
}

// A 0x form must be a note 0x00..0x7F. Any other text is compared after Normalised against each
// known button name passed through Normalised, and the first match wins. If the text normalises to
// empty, the name is rejected.
bool NoteFromName(const std::string& name, std::uint8_t& note) {
    long long value = 0;
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        if (!ParseInteger(name, value) || value < 0 || value > 0x7F) return false;
        note = static_cast<std::uint8_t>(value);
        return true;
    }
    const std::string wanted = Normalised(name);
    if (wanted.empty()) return false;
    for (const ButtonWord& known : ButtonWords()) {
        if (Normalised(known.name) == wanted) {
            note = known.note;
            return true;
        }
    }
    return false;
}

} // namespace surfacesim
