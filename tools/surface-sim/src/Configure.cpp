// The configuration dialog under the simulator: `configure` runs the plug-in's dialog entry
// (RunConfigurationDialog of the plug-in suite) with the host UI toolkit's headless back-end,
// and the dialog lines after it act as the user, one step of the modal loop each.
#include <algorithm>
#include <memory>
#include <sstream>

#include "hostsim/Text.h"
#include "surfacesim/Runner.h"
#include "surfacesim/Script.h"
#include "vekcore/PropList.h"
#include "vekcore/Strings.h"
#include "vekui/HeadlessDriver.h"

namespace surfacesim {

namespace {

using vekui::headless::DialogDriver;

// Adds the indent before every line and ends each line with a newline, including a last line that
// had none; empty text gives an empty string.
std::string Indented(const std::string& text, const std::string& indent) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) out += indent + line + "\n";
    return out;
}

// Turns a false result from the dialog driver into a ScriptError that names the control, so every
// action reports failure the same way.
void Require(const ScriptLine& line, bool done, const std::string& control, const std::string& what) {
    if (!done) throw ScriptError(line, "'" + control + "' " + what);
}

// Script rows count from 1 and the driver's rows from 0, so "3" returns 2. The result must be
// unquoted, made only of digits that stoul consumes, and in 1..10000.
std::size_t RowIndex(const ScriptLine& line, const Word& word) {
    std::size_t used = 0;
    unsigned long row = 0;
    try {
        // For "3x", used becomes 1 while the size is 2, so the line is rejected below.
        row = std::stoul(word.text, &used);
    } catch (const std::exception&) {
        // A non-numeric or overflowing word makes stoul throw. Zeroing used sends it to the same
        // error message.
        used = 0;
    }
    if (word.quoted || used != word.text.size() || row < 1 || row > 10000)
        throw ScriptError(line, "expected a row number (from 1), found '" + word.text + "'");
    return row - 1;
}

// Units of the stored port configuration, one line each.
std::string StoredUnitsText(const std::string& settingsText) {
    vekcore::proplist::PropList settings;
    if (!vekcore::proplist::utils::ReadPropList(vekcore::utility::UTF8String(settingsText.begin(), settingsText.end()),
                                                settings))
        return "  (the stored settings do not read)\n";
    const vekcore::proplist::PropList* ports = settings.GetList("PortConfiguration");
    std::int32_t count = 0;
    // A missing PortConfiguration list, a missing devcnt or a count of zero or less all print
    // "none".
    if (ports == nullptr || !ports->GetI32("devcnt", count) || count <= 0) return "  none\n";
    std::string text;
    // At most 64 units are listed. A missing devN entry is skipped, but numbering follows i, so a
    // gap stays visible in the numbers.
    for (std::int32_t i = 0; i < count && i < 64; ++i) {
        const vekcore::proplist::PropList* unit = ports->GetList(("dev" + std::to_string(i)).c_str());
        if (unit == nullptr) continue;
        // The model keeps this default when the unit has no devtype entry.
        std::int32_t model = 0x14;
        unit->GetI32("devtype", model);
        vekcore::utility::UTF16String in, out;
        unit->GetUTF16String("in", in);
        unit->GetUTF16String("out", out);
        // Only the low byte of the model goes to ModelName. The UTF-16 port names are converted to
        // UTF-8 for the printout.
        text += "  " + std::to_string(i + 1) + ". " + mcu::ModelName(static_cast<std::uint8_t>(model & 0xFF)) +
                "   in: " + hostsim::Utf8(std::u16string(in.begin(), in.end())) +
                "   out: " + hostsim::Utf8(std::u16string(out.begin(), out.end())) + "\n";
    }
    return text;
}

} // namespace

// Parses a dialog or expect-dialog line into a Statement. The optional check validates the control
// id through ScriptCheck, and run is a closure executed later against the Runner while a dialog
// step is active. All words are captured by value, because the statement outlives the ScriptLine's
// parse.
Statement ParseDialogLine(const ScriptLine& line) {
    Statement statement;
    statement.line = line;
    statement.kind = Statement::Kind::Dialog;
    const std::vector<Word>& w = line.words;
    // Fetches word i or fails with a message saying what was expected at the end of a short line.
    const auto word = [&](std::size_t i, const std::string& what) -> const Word& {
        if (i >= w.size()) throw ScriptError(line, "expected " + what + " at the end of the line");
        return w[i];
    };
    // Rejects any word past the expected count, so trailing typos are not ignored.
    const auto finish = [&](std::size_t count) {
        if (w.size() > count) throw ScriptError(line, "unexpected '" + w[count].text + "' at the end of the line");
    };
    if (w[0].text == "expect") {
        // expect dialog "TEXT" | expect dialog CONTROL enabled|disabled
        const Word& first = word(2, "a text in quotes, or a control and enabled|disabled");
        // A quoted third word means a text check on the rendered dialog; otherwise it names a
        // control followed by enabled or disabled.
        if (first.quoted) {
            finish(3);
            const std::string text = first.text;
            statement.kind = Statement::Kind::Expect;
            statement.run = [line, text](Runner& r) {
                const std::string shown = r.Dialog(line).Render();
                // A plain substring search over the whole rendered dialog, so partial text
                // matches.
                if (shown.find(text) == std::string::npos)
                    throw ExpectFailure("the dialog showing '" + text + "'", "not shown", "the dialog as it is now:\n" + shown);
            };
            return statement;
        }
        const std::string control = first.text;
        // The check is attached before the state word is validated, but a bad state still throws
        // at parse time.
        statement.check = [line, control](ScriptCheck& c) { c.DialogControl(line, control); };
        const std::string state = word(3, "enabled or disabled").text;
        if (state != "enabled" && state != "disabled")
            throw ScriptError(line, "expected enabled or disabled, found '" + state + "'");
        finish(4);
        statement.kind = Statement::Kind::Expect;
        statement.run = [line, control, state](Runner& r) {
            DialogDriver& dialog = r.Dialog(line);
            const bool enabled = dialog.IsEnabled(control);
            // Compares the actual state with the requested one and reports the actual state
            // alongside the dialog picture.
            if (enabled != (state == "enabled"))
                throw ExpectFailure(control + " " + state, control + (enabled ? " enabled" : " disabled"),
                                    "the dialog as it is now:\n" + dialog.Render());
        };
        return statement;
    }
    const std::string verb = word(1, "a dialog action (click, choose, row, double-click, click-empty, close, show)").text;
    // Both verbs share parsing. Which driver call runs is chosen from the captured verb when the
    // step executes.
    if (verb == "click" || verb == "click-empty") {
        const std::string control = word(2, "a control id such as AddButton").text;
        statement.check = [line, control](ScriptCheck& c) { c.DialogControl(line, control); };
        finish(3);
        statement.run = [line, control, verb](Runner& r) {
            DialogDriver& dialog = r.Dialog(line);
            const bool done = verb == "click" ? dialog.Click(control) : dialog.ClickEmptyArea(control);
            Require(line, done, control, "is disabled, hidden or not there; the click did nothing");
        };
    } else if (verb == "choose") {
        const std::string popup = word(2, "a popup id such as DeviceTypePopup").text;
        statement.check = [line, popup](ScriptCheck& c) { c.DialogControl(line, popup); };
        const Word item = word(3, "an item text in quotes, or an item index from 0");
        finish(4);
        statement.run = [line, popup, item](Runner& r) {
            DialogDriver& dialog = r.Dialog(line);
            bool done = false;
            // An unquoted all-digit item selects by index, while a quoted "3" selects the item
            // whose text is 3. Only the first six digits are used, so stoi cannot overflow:
            // "1234567" chooses index 123456.
            if (!item.quoted && !item.text.empty() &&
                std::all_of(item.text.begin(), item.text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                done = dialog.Choose(popup, std::stoi(item.text.substr(0, 6)));
            else
                done = dialog.Choose(popup, item.text);
            Require(line, done, popup, "has no item '" + item.text + "' to choose, or is disabled");
        };
    } else if (verb == "row" || verb == "double-click") {
        const std::string list = word(2, "a list id such as DeviceList").text;
        statement.check = [line, list](ScriptCheck& c) { c.DialogControl(line, list); };
        // The row is converted at parse time, so a bad number is reported before the script runs.
        const std::size_t row = RowIndex(line, word(3, "a row number (from 1)"));
        finish(4);
        statement.run = [line, list, row, verb](Runner& r) {
            DialogDriver& dialog = r.Dialog(line);
            const bool done = verb == "row" ? dialog.ClickRow(list, row) : dialog.DoubleClickRow(list, row);
            // The message adds 1 back, so the user sees the same row number they wrote.
            Require(line, done, list, "has no row " + std::to_string(row + 1) + ", or is disabled");
        };
    } else if (verb == "close") {
        finish(2);
        // close takes no control and registers no check.
        statement.run = [line](Runner& r) { r.Dialog(line).Close(); };
    } else if (verb == "show") {
        finish(2);
        statement.kind = Statement::Kind::Show;
        // Show output is indented four spaces to match the dialog pictures printed under
        // showDialogs.
        statement.run = [line](Runner& r) { r.Out() << Indented(r.Dialog(line).Render(), "    "); };
    } else {
        throw ScriptError(line, "expected a dialog action (click, choose, row, double-click, click-empty, close, show), "
                                "found '" + verb + "'");
    }
    return statement;
}

// The dialog pointer is set only while a queued step runs inside RunConfigure, so dialog lines
// used elsewhere fail with "no dialog is open".
DialogDriver& Runner::Dialog(const ScriptLine& line) {
    if (dialog == nullptr) throw ScriptError(line, "no dialog is open");
    return *dialog;
}

// Queues each dialog step with the headless driver, then calls the plug-in's dialog entry, which
// runs its modal loop and consumes one queued step per iteration. Failures collected during the
// steps are raised only after the entry returns.
void Runner::RunConfigure(const Statement& block) {
    Simulator& s = Sim();
    const OrvexControlSurfacePluginSuite1* suite = s.Plugin().PluginSuite();
    if (suite == nullptr || suite->RunConfigurationDialog == nullptr)
        throw ScriptError(block.line, "the plug-in publishes no configuration dialog entry");
    // Clears the headless driver before queuing, so steps and problems from an earlier configure
    // do not carry over.
    vekui::headless::Reset();

    // A failure inside the dialog cannot travel through the plug-in's C entry: it is kept
    // here, the dialogs are closed, and it is raised once the entry has returned.
    struct Outcome {
        std::optional<ExpectFailure> failure;
        std::optional<ScriptLine> failedAt;
        std::optional<std::string> error;
        bool aborted = false;
    };
    // Shared so that every queued closure, each holding its own copy, writes into the same
    // outcome.
    auto outcome = std::make_shared<Outcome>();
    if (options.showDialogs) out << "\n" << block.line.Where() << ": configure — RunConfigurationDialog\n";
    for (const Statement& step : block.dialogSteps) {
        vekui::headless::PushStep([this, step, outcome](DialogDriver& driver) {
            // After the first failure, the remaining queued steps only close the dialog, letting
            // the C entry return.
            if (outcome->aborted) {
                driver.Close();
                return;
            }
            if (options.showDialogs) {
                // The dialog as the user sees it before each action; checks and prints look
                // at the same picture, so it is not repeated for them.
                if (step.kind == Statement::Kind::Dialog) out << Indented(driver.Render(), "    ");
                out << "  > " << step.line.text << "   (" << step.line.Where() << ")\n";
            }
            NoteForTrace(step.line.Where() + ": " + step.line.text);
            // Points Runner::Dialog at this step's driver for the length of step.run only.
            dialog = &driver;
            try {
                step.run(*this);
                if (step.kind == Statement::Kind::Expect) Held();
            } catch (const ExpectFailure& failure) {
                // Only the first failure is recorded, since every later step returns at the
                // aborted check.
                outcome->failure = failure;
                outcome->failedAt = step.line;
                outcome->aborted = true;
            } catch (const std::exception& error) {
                outcome->error = error.what();
                outcome->aborted = true;
            }
            dialog = nullptr;
            // Closing here ends the modal loop immediately after the failing step.
            if (outcome->aborted) driver.Close();
        });
    }

    OrvexBool confirmed = 0;
    const OrvexErr result = suite->RunConfigurationDialog(s.Instance(), nullptr, &confirmed);
    // Problems from the driver are taken before the second Reset and before settings are printed.
    const std::vector<std::string> problems = vekui::headless::TakeProblems();
    vekui::headless::Reset();
    s.Settle();

    // Reporting order: an expect failure first, then any other error, then unfinished-dialog
    // problems, then a non-zero result from the entry.
    if (outcome->failure) {
        ExpectFailure failure = *outcome->failure;
        // Attaches the failing dialog line, so the report points at that step rather than at
        // configure.
        failure.at = outcome->failedAt;
        throw failure;
    }
    if (outcome->error) throw ScriptError(*outcome->error);
    if (!problems.empty()) {
        std::string text;
        // Joins the problems with "; " into one message.
        for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
        throw ScriptError(block.line, "the dialog lines did not finish the dialog (" + text +
                                          "); end them with 'dialog click OkButton' or 'dialog click CancelButton'");
    }
    if (result != errNone)
        throw ScriptError(block.line, "RunConfigurationDialog answered " + hostsim::ErrText(result));
    if (options.showDialogs) {
        // On cancel, nothing from the stored settings is printed.
        if (!confirmed) {
            out << "  RunConfigurationDialog -> 0, cancelled; the stored settings stay as they were\n";
            return;
        }
        const std::string stored = s.StoredSettingsText();
        out << "  RunConfigurationDialog -> 0, confirmed with OK\n"
            << "  stored units (GetSettings):\n"
            << Indented(StoredUnitsText(stored), "  ") << "  stored settings text:\n"
            << Indented(stored, "    ");
    }
}

} // namespace surfacesim
