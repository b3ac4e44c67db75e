// The headless back-end: the modal loop, its queue of steps and the driver that steps use.
#include "Headless.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "Replacements.h"
#include "Text.h"
#include "vekui/HeadlessDriver.h"

namespace vekui {

namespace {

using ui::OS_Dialog;
using ui::UI_Dialog;

// Holds all driver state in one process-wide object behind one mutex: steps queued by PushStep for
// loops to take, the run transcript, the problems filed by steps, and a stack of dialogs whose
// loops are active, innermost last.
struct DriverState {
    std::mutex mutex;
    std::deque<headless::Step> steps;
    std::vector<std::string> transcript;
    std::vector<std::string> problems;
    std::vector<OS_Dialog*> running;
};

DriverState& State()
{
    // A function-local static, so it is built on first use regardless of static initialisation
    // order.
    static DriverState sState;
    return sState;
}

// The records keep the latest lines only, so a process that runs dialogs without ever
// reading them (a host on this back-end) does not grow without bound.
constexpr std::size_t kRecordLimit = 1000;

void Append(std::vector<std::string>& list, std::string line)
{
    // Drops the oldest line once the limit is reached, so a list never exceeds kRecordLimit. For
    // example, at 1000 lines, adding one removes the first and keeps 1000.
    if (list.size() >= kRecordLimit) list.erase(list.begin());
    list.push_back(std::move(line));
}

// Takes a member pointer so one helper can lock and append to either transcript or problems.
// Callers must not already hold the mutex, because std::mutex is not recursive.
void Record(std::vector<std::string> DriverState::*list, std::string line)
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    Append(s.*list, std::move(line));
}

std::string TitleOf(const ui::OS_Window& window)
{
    return detail::Quoted(detail::ToUTF8(window.GetTitle()));
}

std::string LayoutOf(const OS_Dialog& dialog)
{
    // Only archived dialogs have a layout name; other dialogs give an empty string.
    const auto* archived = dynamic_cast<const ui::UI_ArchivedDialog*>(&dialog);
    return archived != nullptr ? archived->GetArchiveName() : std::string();
}

// What a platform modal loop does between user actions: dispatch the thread's messages. A
// quit message ends the run and is posted again for the loops outside.
void DispatchThreadMessages(OS_Dialog& dialog)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit is posted again with the same exit code and the dialog is cancelled, so the
        // message loops outside this run still see the quit once it returns.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            dialog.EndModal(OS_Dialog::kResultCancel);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

namespace detail {

// Each pass first drains window messages, then takes one queued step and runs it against a fresh
// DialogDriver. The loop ends once a step, a message or a nested call has made the dialog ending.
// An empty queue cancels the dialog and files a problem, so a script with too few steps ends the
// run rather than waiting forever.
void RunModalLoop(OS_Dialog& dialog)
{
    DriverState& s = State();
    {
        std::lock_guard lock(s.mutex);
        // Pushed together with the run line under one lock, so RunningDialogs counts this run
        // before any of its steps executes.
        s.running.push_back(&dialog);
        Append(s.transcript, "run " + TitleOf(dialog) + " (" + LayoutOf(dialog) + ")");
    }
    struct Running {
        OS_Dialog& dialog;
        // Counts exceptions already in flight at entry, so the destructor can tell a loop left by
        // a throw from a normal return, even if the run itself happens during unwinding.
        int exceptions = std::uncaught_exceptions();
        ~Running()
        {
            DriverState& state = State();
            std::lock_guard lock(state.mutex);
            // Removes the last entry, which is this dialog's as long as nested runs end in the
            // reverse order of their start.
            state.running.pop_back();
            // A step that threw takes the run down with it.
            if (std::uncaught_exceptions() > exceptions) Append(state.transcript, "abandon " + TitleOf(dialog));
        }
    } running{dialog};

    while (!dialog.IsEnding()) {
        DispatchThreadMessages(dialog);
        // A quit message can end the dialog in the dispatch above; checking here stops it from
        // consuming a step meant for a later run.
        if (dialog.IsEnding()) break;
        // Stays empty when the queue is empty, and the test below treats that as the end of the
        // script.
        headless::Step step;
        {
            std::lock_guard lock(s.mutex);
            if (!s.steps.empty()) {
                step = std::move(s.steps.front());
                s.steps.pop_front();
            }
        }
        auto* uiDialog = dynamic_cast<UI_Dialog*>(&dialog);
        // A dialog that is not a UI_Dialog has no node tree for a driver, so it is cancelled like
        // a run with no step left, and a step already taken for it is dropped.
        if (!step || uiDialog == nullptr) {
            Record(&DriverState::problems, "no step left for " + TitleOf(dialog) + "; it was cancelled");
            dialog.EndModal(OS_Dialog::kResultCancel);
            break;
        }
        headless::DialogDriver driver(*uiDialog);
        // The step runs after the lock is released, so it may push steps, record lines or open a
        // nested dialog without blocking on the mutex.
        step(driver);
    }
    // Reached only on a normal exit; a throwing step leaves the guard's "abandon" line instead.
    Record(&DriverState::transcript, "end " + TitleOf(dialog) + " -> " + std::to_string(dialog.GetResult()));
}

}  // namespace detail

namespace headless {

using ui::UI_Button;
using ui::UI_Checkbox;
using ui::UI_MultiColumnTree;
using ui::UI_Node;
using ui::UI_Popup;

void PushStep(Step step)
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    // Steps run in the order pushed, each taken by whichever modal loop is innermost at that
    // moment. A script for nested dialogs therefore lists the steps in the order the dialogs will
    // reach them.
    s.steps.push_back(std::move(step));
}

std::size_t PendingSteps()
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    return s.steps.size();
}

// Leaves the running stack alone, because those entries belong to loops still on the call stack;
// it also drops layout replacements through detail::ClearLayoutReplacements.
void Reset()
{
    {
        DriverState& s = State();
        std::lock_guard lock(s.mutex);
        s.steps.clear();
        s.transcript.clear();
        s.problems.clear();
    }
    detail::ClearLayoutReplacements();
}

std::vector<std::string> Transcript()
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    // Returns a copy and keeps the record. TakeProblems, by contrast, empties the list it returns,
    // so each problem is handed out once.
    return s.transcript;
}

std::vector<std::string> TakeProblems()
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.problems, {});
}

std::size_t RunningDialogs()
{
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    return s.running.size();
}

// ---- DialogDriver

DialogDriver::DialogDriver(ui::UI_Dialog& dialog) : dialog(dialog) {}

std::string DialogDriver::Title() const
{
    return detail::ToUTF8(dialog.GetTitle());
}

std::string DialogDriver::Layout() const
{
    return LayoutOf(dialog);
}

// Files a problem naming the action in both failure cases, whether the node is missing or of
// another type, so callers only need to check for nullptr.
template <typename T>
T* DialogDriver::find(const std::string& nodeId, const char* action) const
{
    UI_Node* node = dialog.GetRootNode().FindNode(nodeId);
    if (node == nullptr) {
        Record(&DriverState::problems, std::string(action) + " " + nodeId + ": " + TitleOf(dialog) + " has no such node");
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(node);
    if (typed == nullptr) {
        Record(&DriverState::problems,
               std::string(action) + " " + nodeId + ": the node is a " + node->GetNodeClass() + ", which cannot do that");
    }
    return typed;
}

bool DialogDriver::Exists(const std::string& nodeId) const
{
    // Searches directly rather than through find, so a missing node gives plain false and files no
    // problem.
    return dialog.GetRootNode().FindNode(nodeId) != nullptr;
}

bool DialogDriver::IsEnabled(const std::string& nodeId) const
{
    const UI_Node* node = find<UI_Node>(nodeId, "IsEnabled");
    // A missing node reads as not enabled and files a problem as well.
    return node != nullptr && node->IsUsable();
}

bool DialogDriver::Click(const std::string& nodeId)
{
    UI_Node* node = find<UI_Node>(nodeId, "Click");
    if (node == nullptr) return false;
    // Only buttons and checkboxes can be clicked, and the control's own Click result is passed
    // through; any other node type files a problem and returns false.
    if (auto* button = dynamic_cast<UI_Button*>(node)) return button->Click();
    if (auto* checkbox = dynamic_cast<UI_Checkbox*>(node)) return checkbox->Click();
    Record(&DriverState::problems, "Click " + nodeId + ": the node is a " + node->GetNodeClass() + ", which cannot do that");
    return false;
}

bool DialogDriver::Choose(const std::string& popupId, int index)
{
    UI_Popup* popup = find<UI_Popup>(popupId, "Choose");
    return popup != nullptr && popup->Choose(index);
}

bool DialogDriver::Choose(const std::string& popupId, const std::string& itemText)
{
    UI_Popup* popup = find<UI_Popup>(popupId, "Choose");
    if (popup == nullptr) return false;
    // Compares each item's UTF-8 form exactly and chooses the first match, so of two equal item
    // texts the lower index is chosen.
    for (std::size_t i = 0; i < popup->Size(); ++i) {
        if (detail::ToUTF8(popup->GetItem(i)) == itemText) return popup->Choose(static_cast<int>(i));
    }
    Record(&DriverState::problems, "Choose " + popupId + ": no item " + detail::Quoted(itemText));
    return false;
}

int DialogDriver::PopupValue(const std::string& popupId) const
{
    const UI_Popup* popup = find<UI_Popup>(popupId, "PopupValue");
    // -1 marks that no popup was found.
    return popup != nullptr ? popup->GetValue() : -1;
}

std::string DialogDriver::PopupText(const std::string& popupId) const
{
    const UI_Popup* popup = find<UI_Popup>(popupId, "PopupText");
    return popup != nullptr ? detail::ToUTF8(popup->GetValueString()) : std::string();
}

std::vector<std::string> DialogDriver::PopupItems(const std::string& popupId) const
{
    std::vector<std::string> items;
    if (const UI_Popup* popup = find<UI_Popup>(popupId, "PopupItems")) {
        for (std::size_t i = 0; i < popup->Size(); ++i) items.push_back(detail::ToUTF8(popup->GetItem(i)));
    }
    return items;
}

bool DialogDriver::ClickRow(const std::string& listId, std::size_t row, bool extend)
{
    UI_MultiColumnTree* list = find<UI_MultiColumnTree>(listId, "ClickRow");
    return list != nullptr && list->ClickRow(row, extend);
}

bool DialogDriver::ClickEmptyArea(const std::string& listId)
{
    UI_MultiColumnTree* list = find<UI_MultiColumnTree>(listId, "ClickEmptyArea");
    return list != nullptr && list->ClickEmptyArea();
}

bool DialogDriver::DoubleClickRow(const std::string& listId, std::size_t row)
{
    UI_MultiColumnTree* list = find<UI_MultiColumnTree>(listId, "DoubleClickRow");
    return list != nullptr && list->DoubleClickRow(row);
}

namespace {

// Draws one cell into a fresh context of the dialog's supplier. The context spans every row,
// as if the list were scrolled to show the one drawn.
std::unique_ptr<paintkit::DrawContext> DrawOneCell(UI_Dialog& dialog, UI_MultiColumnTree& list, std::size_t row,
                                                   std::size_t column)
{
    // The height is the header plus all rows, but never less than the list's own frame height. For
    // 10 rows, for example, it is kHeaderHeight + 10 * kRowHeight whenever that exceeds the frame
    // height.
    const int contentHeight =
        UI_MultiColumnTree::kHeaderHeight + static_cast<int>(list.GetRowCount()) * UI_MultiColumnTree::kRowHeight;
    const paintkit::Rect bounds{0, 0, list.GetFrame().width,
                                contentHeight > list.GetFrame().height ? contentHeight : list.GetFrame().height};
    // Each cell gets a new context, so no cell's drawing shows up in another's, and the caller
    // owns the returned context.
    std::unique_ptr<paintkit::DrawContext> context = dialog.GetDrawingSupplier().NewContext(bounds);
    list.DrawCell(*context, row, column);
    return context;
}

std::string VisibleText(const paintkit::DrawContext& context)
{
    // Only a recording context keeps its texts; any other kind gives the placeholder "?". The
    // visible texts of one cell are joined with single spaces, and hidden ones are skipped.
    const auto* recording = dynamic_cast<const paintkit::RecordingContext*>(&context);
    if (recording == nullptr) return "?";
    std::string text;
    for (const paintkit::DrawnText& drawn : recording->Texts()) {
        if (!drawn.visible) continue;
        if (!text.empty()) text += ' ';
        text += detail::ToUTF8(drawn.text);
    }
    return text;
}

std::vector<std::vector<std::string>> CellTexts(UI_Dialog& dialog, UI_MultiColumnTree& list)
{
    std::vector<std::vector<std::string>> rows;
    // The header decides the column count, so every row gets one text per header column. A list
    // without a draw callback draws nothing, which gives empty texts on a recording context.
    const std::size_t columns = list.GetHeaderRow().GetColumnCount();
    for (std::size_t r = 0; r < list.GetRowCount(); ++r) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < columns; ++c) cells.push_back(VisibleText(*DrawOneCell(dialog, list, r, c)));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Writes one line per node, indented two spaces per depth, with its class, id, shown text and
// state words; a list adds a column line and one line per row. Views without an id are not
// written, and their children stay at the view's depth, so pure groupings don't show.
void RenderNode(UI_Dialog& dialog, UI_Node& node, int depth, std::string& out)
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string nodeClass = node.GetNodeClass();
    const bool plainView = nodeClass == "view" && node.GetID().empty();
    if (!plainView) {
        std::string line = indent + nodeClass;
        if (!node.GetID().empty()) line += " " + node.GetID();
        if (auto* popup = dynamic_cast<UI_Popup*>(&node)) {
            const std::string shown = detail::ToUTF8(popup->GetValueString());
            // A popup showing nothing with a negative value reads as none; an empty text with a
            // valid value is quoted as empty.
            line += " = " + (shown.empty() && popup->GetValue() < 0 ? std::string("none") : detail::Quoted(shown));
            line += " (" + std::to_string(popup->Size()) + (popup->Size() == 1 ? " item)" : " items)");
        } else if (!node.GetText().empty()) {
            line += " " + detail::Quoted(detail::ToUTF8(node.GetText()));
        }
        if (auto* button = dynamic_cast<UI_Button*>(&node); button != nullptr && button->IsDefault()) line += " default";
        if (auto* checkbox = dynamic_cast<UI_Checkbox*>(&node))
            line += checkbox->IsChecked() ? " checked" : " unchecked";
        if (node.UI_IsDisabled()) line += " disabled";
        if (node.IsHidden()) line += " hidden";
        out += line + "\n";

        if (auto* list = dynamic_cast<UI_MultiColumnTree*>(&node)) {
            const std::string inner = indent + "  ";
            std::string columns;
            const auto& header = list->GetHeaderRow();
            for (std::size_t c = 0; c < header.GetColumnCount(); ++c) {
                if (c != 0) columns += " | ";
                columns += detail::Quoted(detail::ToUTF8(header.GetColumnAt(c)->title)) + " " +
                           std::to_string(header.GetColumnAt(c)->width);
            }
            out += inner + "columns: " + columns + "\n";
            const auto cells = CellTexts(dialog, *list);
            if (cells.empty()) out += inner + "(no rows)\n";
            for (std::size_t r = 0; r < cells.size(); ++r) {
                // Rows are numbered from 1 here, while ClickRow and the other driver calls take
                // positions counted from 0.
                std::string row = inner + "row " + std::to_string(r + 1);
                if (list->IsRowSelected(r)) row += " selected";
                row += ":";
                for (std::size_t c = 0; c < cells[r].size(); ++c) row += (c == 0 ? " " : " | ") + detail::Quoted(cells[r][c]);
                out += row + "\n";
            }
        }
    }
    for (std::size_t i = 0; i < node.GetChildCount(); ++i)
        RenderNode(dialog, node.GetChild(i), plainView ? depth : depth + 1, out);
}

}  // namespace

std::vector<std::vector<std::string>> DialogDriver::RowTexts(const std::string& listId) const
{
    UI_MultiColumnTree* list = find<UI_MultiColumnTree>(listId, "RowTexts");
    if (list == nullptr) return {};
    return CellTexts(dialog, *list);
}

std::vector<std::string> DialogDriver::CellOperations(const std::string& listId, std::size_t row,
                                                      std::size_t column) const
{
    // Gives an empty list when the list node is missing or when the supplier's context does not
    // record operations.
    UI_MultiColumnTree* list = find<UI_MultiColumnTree>(listId, "CellOperations");
    if (list == nullptr) return {};
    const auto context = DrawOneCell(dialog, *list, row, column);
    const auto* recording = dynamic_cast<const paintkit::RecordingContext*>(context.get());
    return recording != nullptr ? recording->Operations() : std::vector<std::string>{};
}

std::string DialogDriver::Render() const
{
    // The root gets no node line of its own; its frame size goes into the heading, and its
    // children start at depth 1.
    const paintkit::Rect& size = dialog.GetRootNode().GetFrame();
    std::string out = "dialog " + TitleOf(dialog) + " (" + Layout() + ", " + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + ")\n";
    UI_Node& root = dialog.GetRootNode();
    for (std::size_t i = 0; i < root.GetChildCount(); ++i) RenderNode(dialog, root.GetChild(i), 1, out);
    return out;
}

void DialogDriver::Close()
{
    // Acts like a Cancel click; the loop sees the dialog ending once the current step returns.
    dialog.EndModal(ui::OS_Dialog::kResultCancel);
}

}  // namespace headless

}  // namespace vekui
