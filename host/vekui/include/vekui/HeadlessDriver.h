#pragma once

// Test controls of the headless back-end, for tests and the simulator (never for a plug-in).
//
// Every modal run (OS_Dialog::RunModal) takes its user actions from one queue of steps: while
// the dialog is running, the loop dispatches the thread's window messages, takes the next
// step and calls it with a DialogDriver for the running dialog. A step acts like a user (a
// click, a choice) or only looks. A step that opens another dialog (a click on "Add" that runs
// a settings dialog) makes that dialog's loop take the following steps, until it ends; the
// outer run then goes on with the rest. When the queue is empty while a dialog waits, the
// run ends with kResultCancel and a problem is recorded.
//
// All of it runs on the thread that calls RunModal; the queue and the records may be used
// from one thread at a time only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "vekui/Export.h"
#include "vekui/UI_Dialog.h"
#include "vekui/UI_MultiColumnTree.h"

namespace vekui::headless {

// A running dialog as a user (and a screen reader) sees it. Controls are named by their node
// identifiers. The actions answer false, and change nothing, when the control is disabled or
// hidden (as a user's click would), and record a problem when the node does not exist or is
// of another class. Texts are UTF-8.
class VEKUI_API DialogDriver {
public:
    explicit DialogDriver(ui::UI_Dialog& dialog);

    ui::UI_Dialog& Dialog() const { return dialog; }
    std::string Title() const;
    // The archive the dialog was built from; empty for a dialog of no archive.
    std::string Layout() const;
    void* PlatformWindow() const { return dialog.GetPlatformWindow(); }
    void* ParentWindow() const { return dialog.GetParentWindow(); }

    // The whole dialog as text: a line for the dialog, then one per node in tree order,
    // indented by depth, e.g.
    //   dialog "Configure Mackie Control" (MackieConfig, 476x258)
    //     list DeviceList
    //       columns: "" 24 | "Type" 180
    //       row 1 selected: "1" | "Mackie Control"
    //     button EditButton "Edit"
    //     button RemoveButton "Remove" disabled
    //     popup InputDevicePopup = "No MIDI Devices Detected" (0 items) disabled
    //     checkbox UpdateTextCheckBox "Update ..." unchecked hidden
    // List cells show the visible texts that the draw-cell callback drew.
    std::string Render() const;

    bool Exists(const std::string& nodeId) const;
    // Enabled and shown, as IsUsable.
    bool IsEnabled(const std::string& nodeId) const;

    bool Click(const std::string& buttonOrCheckboxId);
    // Chooses item `index` of a popup.
    bool Choose(const std::string& popupId, int index);
    // Chooses the first item with that text.
    bool Choose(const std::string& popupId, const std::string& itemText);
    int PopupValue(const std::string& popupId) const;
    std::string PopupText(const std::string& popupId) const;
    std::vector<std::string> PopupItems(const std::string& popupId) const;

    bool ClickRow(const std::string& listId, std::size_t row, bool extend = false);
    bool ClickEmptyArea(const std::string& listId);
    bool DoubleClickRow(const std::string& listId, std::size_t row);
    // Per row, per column: the visible texts the draw-cell callback drew, joined.
    std::vector<std::vector<std::string>> RowTexts(const std::string& listId) const;
    // What drawing one cell did (RecordingContext::Operations), for close inspection.
    std::vector<std::string> CellOperations(const std::string& listId, std::size_t row, std::size_t column) const;

    // The window's close box: ends the run with kResultCancel.
    void Close();

private:
    template <typename T>
    T* find(const std::string& nodeId, const char* action) const;

    ui::UI_Dialog& dialog;
};

using Step = std::function<void(DialogDriver&)>;

// Appends a step to the queue.
VEKUI_API void PushStep(Step step);
VEKUI_API std::size_t PendingSteps();
// Empties the queue and the records below, and removes every layout replacement.
VEKUI_API void Reset();

// The records below keep their latest 1000 lines.
// One line per modal run and end, in order: "run \"Configure Mackie Control\" (MackieConfig)",
// "end \"Configure Mackie Control\" -> 1".
VEKUI_API std::vector<std::string> Transcript();
// What went wrong on the driver's side: an empty queue while a dialog waited, an action on a
// node that does not exist or has another class. Taking clears them.
VEKUI_API std::vector<std::string> TakeProblems();
// Dialogs now running, outermost first.
VEKUI_API std::size_t RunningDialogs();

// Layout replacement: every OS_ResourceManager answers GetArchive for `archiveName` (compared
// without regard to case) with `text` instead of the module's resource, until removed.
VEKUI_API void SetLayoutReplacement(const std::string& archiveName, const std::string& text);
VEKUI_API void RemoveLayoutReplacement(const std::string& archiveName);

}  // namespace vekui::headless
