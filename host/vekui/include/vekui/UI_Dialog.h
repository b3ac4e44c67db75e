#pragma once

// Windows and dialogs. An OS_Window stands for a platform window; an OS_Dialog runs modally
// (RunModal) until something ends it (EndModal); a UI_Dialog holds a tree of nodes and ends
// its run when its OK or Cancel button is clicked; a UI_ArchivedDialog builds that tree from a
// layout resource.
//
// Back-end: this build runs dialogs headless. RunModal's loop dispatches the thread's window
// messages (as a platform modal loop does, so device notifications keep arriving) and takes
// each user action from the headless driver (vekui/HeadlessDriver.h), which tests and the
// simulator fill. A run for which the driver has no action left ends as if cancelled.

#include <cstdint>
#include <memory>
#include <string>

#include "vekcore/SmallBlockAllocator.h"
#include "vekui/Export.h"
#include "vekui/Paintkit.h"
#include "vekui/ResourceManager.h"
#include "vekui/UI_Node.h"

namespace vekui::ui {

// Errors raised through the core library's ThrowError (level 1, category 105) when a layout
// cannot be used. A node of an unexpected class is the client's "Invalid type conversion."
// error (code 21), raised by whoever expected the class.
inline constexpr std::int32_t kErrorLayoutMissing = 40;
inline constexpr std::int32_t kErrorLayoutDamaged = 41;

class VEKUI_API OS_Window {
public:
    virtual ~OS_Window();
    OS_Window(const OS_Window&) = delete;
    OS_Window& operator=(const OS_Window&) = delete;

    // The native window handle; the same for the window's whole life.
    void* GetPlatformWindow() const;
    // The native handle given as parent at construction (may be null).
    void* GetParentWindow() const { return parentWindow; }
    const vekcore::utility::UTF16String& GetTitle() const { return title; }

protected:
    OS_Window(const vekcore::utility::UTF16String& title, void* parentWindow);

private:
    struct NativeWindow;
    vekcore::utility::UTF16String title;
    void* parentWindow;
    std::unique_ptr<NativeWindow> native;
};

class VEKUI_API OS_Dialog : public OS_Window {
public:
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    ~OS_Dialog() override;

    // Runs the dialog modally and returns the code it was ended with: kResultOK,
    // kResultCancel (also when the user closes the window), or whatever EndModal gave.
    // 0 without running when the dialog is running already.
    int RunModal();
    // Ends the current modal run with `result` once the event being handled returns; does
    // nothing while the dialog is not running.
    void EndModal(int result);
    bool IsRunning() const { return running; }
    bool IsEnding() const { return ending; }
    int GetResult() const { return result; }

protected:
    OS_Dialog(const vekcore::utility::UTF16String& title, void* parentWindow);

private:
    bool running = false;
    bool ending = false;
    int result = 0;
};

class VEKUI_API UI_Dialog : public OS_Dialog {
public:
    ~UI_Dialog() override;

    UI_Node& GetRootNode() { return *root; }
    const UI_Node& GetRootNode() const { return *root; }
    paintkit::DrawingSupplier& GetDrawingSupplier() const { return supplier; }

    // A click on `okButton` ends the modal run with kResultOK, on `cancelButton` with
    // kResultCancel. Either may be null. The buttons must belong to this dialog.
    void SetButtons(UI_Button* okButton, UI_Button* cancelButton);

    // Called by a button of this dialog after it was clicked.
    void ButtonClicked(UI_Button& button);

protected:
    UI_Dialog(std::unique_ptr<UI_Node> root, paintkit::DrawingSupplier& supplier,
              const vekcore::utility::UTF16String& title, void* parentWindow);

private:
    std::unique_ptr<UI_Node> root;
    paintkit::DrawingSupplier& supplier;
    UI_Button* okButton = nullptr;
    UI_Button* cancelButton = nullptr;
};

class VEKUI_API UI_ArchivedDialog : public UI_Dialog {
public:
    // Builds the node tree from the archive `archiveName` found through `resources` (see
    // OS_ResourceManager::GetArchive and vekui/Layout.h). Raises kErrorLayoutMissing when there
    // is no such archive and kErrorLayoutDamaged when it cannot be read as a layout.
    UI_ArchivedDialog(const char* archiveName, paintkit::DrawingSupplier& supplier,
                      const utility::OS_ResourceManager& resources, const vekcore::utility::UTF16String& title,
                      void* parentWindow);
    ~UI_ArchivedDialog() override;

    const std::string& GetArchiveName() const { return archiveName; }
    // The node with that identifier, null when the layout has none. Callers test its class.
    UI_Node* GetNodeForID(const char* nodeId);

private:
    std::string archiveName;
};

// Mac dialogs put the default button last: there the two nodes swap places. Elsewhere
// nothing happens.
VEKUI_API void FlipNodePositionsOnMac(UI_Node& first, UI_Node& second);

// The toolkit's fonts and colours by number. Font 0 is the dialog font; colour 0x11A is the
// text of list cells, 0x11B the same while the list is disabled. Unknown numbers give font 0
// and black.
inline constexpr int kFontDialog = 0;
inline constexpr int kColorListText = 0x11A;
inline constexpr int kColorListTextDisabled = 0x11B;
VEKUI_API vekcore::utility::UTF16String GetFontName(int fontNumber);
VEKUI_API paintkit::Color GetColor(int colorNumber);

}  // namespace vekui::ui
