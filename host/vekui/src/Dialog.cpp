/*
 * Gives the headless back-end's dialog classes their behaviour. OS_Window owns a placeholder
 * object whose address is its platform handle. OS_Dialog wraps the modal loop in a running/ending
 * state, and UI_Dialog owns a node tree and ends the run when its OK or Cancel button reports a
 * click. UI_ArchivedDialog builds that tree from a named layout archive. RunModal sets the state,
 * hands control to detail::RunModalLoop and returns whatever code EndModal stored; EndModal only
 * marks the run as ending, and the loop notices this on its next check.
 */
#include "vekui/UI_Dialog.h"

#include <utility>

#include "Headless.h"
#include "Text.h"
#include "vekcore/Config.h"
#include "vekui/Layout.h"

namespace vekui::ui {

using vekcore::utility::UTF16String;

// ---- OS_Window

// The headless back-end has no platform window; each window gets an object of its own whose
// address serves as its native handle, unique while the window lives.
struct OS_Window::NativeWindow {
    char unused = 0;
};

OS_Window::OS_Window(const UTF16String& title, void* parentWindow)
    : title(title), parentWindow(parentWindow), native(std::make_unique<NativeWindow>())
{
}

OS_Window::~OS_Window() = default;

void* OS_Window::GetPlatformWindow() const
{
    return native.get();
}

// ---- OS_Dialog

OS_Dialog::OS_Dialog(const UTF16String& title, void* parentWindow) : OS_Window(title, parentWindow) {}

OS_Dialog::~OS_Dialog() = default;

int OS_Dialog::RunModal()
{
    // A nested call on a dialog that is already running returns 0 at once and starts no second
    // loop.
    if (running) return 0;
    running = true;
    ending = false;
    result = 0;
    // The guard clears running and ending even when the loop throws, so the dialog can be run
    // again afterwards.
    struct RunningFlag {
        OS_Dialog& dialog;
        ~RunningFlag()
        {
            dialog.running = false;
            dialog.ending = false;
        }
    } flag{*this};
    detail::RunModalLoop(*this);
    return result;
}

void OS_Dialog::EndModal(int code)
{
    // Calls outside a run, and every call after the first in a run, are ignored, so the first code
    // wins: EndModal(1) followed by EndModal(2) leaves result 1.
    if (!running || ending) return;
    ending = true;
    result = code;
}

// ---- UI_Dialog

UI_Dialog::UI_Dialog(std::unique_ptr<UI_Node> rootNode, paintkit::DrawingSupplier& supplier, const UTF16String& title,
                     void* parentWindow)
    : OS_Dialog(title, parentWindow), root(std::move(rootNode)), supplier(supplier)
{
    // A null tree is replaced by an empty view, so the dialog has a root after construction.
    if (!root) root = std::make_unique<UI_View>(NodeDescription{});
    root->dialog = this;
}

UI_Dialog::~UI_Dialog() = default;

void UI_Dialog::SetButtons(UI_Button* ok, UI_Button* cancel)
{
    okButton = ok;
    cancelButton = cancel;
}

void UI_Dialog::ButtonClicked(UI_Button& button)
{
    // Clicks on buttons other than the two given to SetButtons do nothing here.
    if (&button == okButton) {
        EndModal(kResultOK);
    } else if (&button == cancelButton) {
        EndModal(kResultCancel);
    }
}

// ---- UI_ArchivedDialog

namespace {

// Runs as the base-class argument, before UI_Dialog is built, so a missing or damaged archive
// throws before any dialog state exists.
std::unique_ptr<UI_Node> LoadArchive(const char* archiveName, const utility::OS_ResourceManager& resources)
{
    std::string text;
    if (!resources.GetArchive(archiveName, text)) {
        vekcore::config::ThrowError(
            1, "$$$/vekui/Error/LayoutMissing=The dialog layout ^1 is missing.", 105, kErrorLayoutMissing, true,
            vekcore::config::ReplacementValue(detail::ToUTF16(archiveName != nullptr ? archiveName : "")));
    }
    return ReadLayout(text, archiveName);
}

}  // namespace

UI_ArchivedDialog::UI_ArchivedDialog(const char* archiveName, paintkit::DrawingSupplier& supplier,
                                     const utility::OS_ResourceManager& resources, const UTF16String& title,
                                     void* parentWindow)
    : UI_Dialog(LoadArchive(archiveName, resources), supplier, title, parentWindow),
      archiveName(archiveName != nullptr ? archiveName : "")
{
}

UI_ArchivedDialog::~UI_ArchivedDialog() = default;

UI_Node* UI_ArchivedDialog::GetNodeForID(const char* nodeId)
{
    // Null and empty identifiers give nullptr without searching the tree.
    if (nodeId == nullptr || *nodeId == '\0') return nullptr;
    return GetRootNode().FindNode(nodeId);
}

// ---- toolkit helpers

void FlipNodePositionsOnMac([[maybe_unused]] UI_Node& first, [[maybe_unused]] UI_Node& second)
{
#if defined(__APPLE__)
    // Only on Apple builds: the two nodes trade positions, and each keeps its own width and
    // height.
    paintkit::Rect a = first.GetFrame();
    paintkit::Rect b = second.GetFrame();
    std::swap(a.left, b.left);
    std::swap(a.top, b.top);
    first.SetFrame(a);
    second.SetFrame(b);
#endif
}

UTF16String GetFontName(int)
{
    // One font family serves every number in this toolkit.
    return u"Segoe UI";
}

paintkit::Color GetColor(int colorNumber)
{
    switch (colorNumber) {
    case kColorListText: return {0x00, 0x00, 0x00};
    case kColorListTextDisabled: return {0x6D, 0x6D, 0x6D};
    // Numbers without a case of their own get the list-text colour.
    default: return {0x00, 0x00, 0x00};
    }
}

}  // namespace vekui::ui
