// Modal runs of the headless back-end: where each step goes, how runs end, and what a waiting
// dialog still does for the rest of the thread (its window messages).
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

#include "LayoutText.h"
#include "vekui/HeadlessDriver.h"
#include "vekui/UI_Dialog.h"

namespace dialogtest {
namespace {

using namespace vekui::ui;
using vekui::headless::DialogDriver;

// A dialog with OK and Cancel, and a button that runs another one of its kind modally.
class ProbeDialog : public UI_ArchivedDialog {
public:
    // Builds itself from the archived layout "Probe", which SetUp replaces, so the constructor
    // needs nodes with the ids OkButton, CancelButton and NestedButton.
    ProbeDialog(vekui::paintkit::DrawingSupplier& supplier, const vekui::utility::OS_ResourceManager& resources,
                const char16_t* title, int* nestedResult = nullptr)
        : UI_ArchivedDialog("Probe", supplier, resources, title, nullptr) {
        SetButtons(dynamic_cast<UI_Button*>(GetNodeForID("OkButton")),
                   dynamic_cast<UI_Button*>(GetNodeForID("CancelButton")));
        dynamic_cast<UI_Button*>(GetNodeForID("NestedButton"))
            ->NotifyWhenChanged([&supplier, &resources, nestedResult](UI_ControlView&) {
                ProbeDialog nested(supplier, resources, u"Nested");
                // The nested run happens inside the click handler, so the step that clicked More
                // only continues after the nested run has ended.
                const int result = nested.RunModal();
                if (nestedResult != nullptr) *nestedResult = result;
            });
    }
};

class ModalRun : public ::testing::Test {
protected:
    void SetUp() override {
        vekui::headless::Reset();
        // Installed after Reset so that every test starts with the same Probe layout. It is a 200
        // by 100 view with OK (the default button), Cancel, More and a popup "Choice". The popup
        // is the node the tests use for actions that do not fit.
        vekui::headless::SetLayoutReplacement(
            "Probe", Layout(Node("view", "", "", 200, 100) +
                            Children({Node("button", "OkButton", Text("text", "OK") + Int("default", 1)),
                                      Node("button", "CancelButton", Text("text", "Cancel")),
                                      Node("button", "NestedButton", Text("text", "More")), Node("popup", "Choice")})));
    }
    void TearDown() override {
        // Checked before Reset, so a test that leaves any modal run open fails here.
        EXPECT_EQ(0u, vekui::headless::RunningDialogs());
        vekui::headless::Reset();
    }
    // Steps are queued in order. Each run of a dialog takes the next step, and a nested run takes
    // the steps queued after the one that opened it.
    static void Then(vekui::headless::Step step) { vekui::headless::PushStep(std::move(step)); }

    std::unique_ptr<vekui::paintkit::DrawingSupplier> supplier = vekui::paintkit::NewOSSupplier();
    vekui::utility::OS_ResourceManager resources{nullptr};
};

TEST_F(ModalRun, WithNoStepLeftTheDialogIsCancelledAndTheProblemRecorded) {
    ProbeDialog dialog(*supplier, resources, u"Outer");
    // Without a queued step the run is cancelled instead of waiting forever.
    EXPECT_EQ(OS_Dialog::kResultCancel, dialog.RunModal());
    EXPECT_EQ((std::vector<std::string>{"no step left for \"Outer\"; it was cancelled"}),
              vekui::headless::TakeProblems());
    EXPECT_FALSE(dialog.IsRunning());
}

// Step one runs in Outer and clicks More. The nested run takes step two, sees two dialogs running,
// and closes with result 2. Then step one's Click returns and records "back in Outer". Step three
// clicks OK in Outer, and the outer run ends with 1.
TEST_F(ModalRun, ANestedRunTakesTheFollowingStepsThenTheOuterRunGoesOn) {
    int nestedResult = 0;
    ProbeDialog dialog(*supplier, resources, u"Outer", &nestedResult);
    std::vector<std::string> seenBy;
    Then([&](DialogDriver& d) {
        seenBy.push_back(d.Title());
        EXPECT_TRUE(d.Click("NestedButton"));
        seenBy.push_back("back in " + d.Title());
    });
    Then([&](DialogDriver& d) {
        seenBy.push_back(d.Title());
        EXPECT_EQ(2u, vekui::headless::RunningDialogs());
        d.Close();
    });
    Then([&](DialogDriver& d) {
        seenBy.push_back(d.Title());
        EXPECT_TRUE(d.Click("OkButton"));
    });
    EXPECT_EQ(OS_Dialog::kResultOK, dialog.RunModal());
    EXPECT_EQ(OS_Dialog::kResultCancel, nestedResult);
    EXPECT_EQ((std::vector<std::string>{"Outer", "Nested", "back in Outer", "Outer"}), seenBy);
    EXPECT_EQ((std::vector<std::string>{"run \"Outer\" (Probe)", "run \"Nested\" (Probe)", "end \"Nested\" -> 2",
                                        "end \"Outer\" -> 1"}),
              vekui::headless::Transcript());
}

// The run ends with the first EndModal value, 7, only after the step has returned. The later OK
// click is still handled but does not change that result. Because no step is left pending, no
// further step was taken.
TEST_F(ModalRun, TheRunEndsWithTheFirstEndModalOnceTheStepReturns) {
    ProbeDialog dialog(*supplier, resources, u"Outer");
    Then([&](DialogDriver& d) {
        d.Dialog().EndModal(7);
        EXPECT_TRUE(d.Click("OkButton")) << "the event still completes";
        EXPECT_EQ(0, d.Dialog().RunModal()) << "a running dialog does not run again";
    });
    EXPECT_EQ(7, dialog.RunModal());
    EXPECT_EQ(0u, vekui::headless::PendingSteps());
}

// The exception leaves the nested run and then the outer one. The transcript records them as
// abandoned from the inside out, and the dialog can still run again afterwards.
TEST_F(ModalRun, AStepThatThrowsTakesTheRunsDownAndLeavesNoneRunning) {
    ProbeDialog dialog(*supplier, resources, u"Outer");
    Then([&](DialogDriver& d) { d.Click("NestedButton"); });
    Then([&](DialogDriver&) { throw std::runtime_error("step failed"); });
    EXPECT_THROW(dialog.RunModal(), std::runtime_error);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ((std::vector<std::string>{"run \"Outer\" (Probe)", "run \"Nested\" (Probe)", "abandon \"Nested\"",
                                        "abandon \"Outer\""}),
              vekui::headless::Transcript());
    // The dialog can run again.
    Then([&](DialogDriver& d) { d.Click("OkButton"); });
    EXPECT_EQ(OS_Dialog::kResultOK, dialog.RunModal());
}

// Every action that does not fit returns false and adds one problem line, in the order the actions
// were tried. Close then ends the run.
TEST_F(ModalRun, ActionsOnNodesThatDoNotFitAreRecordedAsProblems) {
    ProbeDialog dialog(*supplier, resources, u"Outer");
    Then([&](DialogDriver& d) {
        EXPECT_FALSE(d.Click("Missing"));
        EXPECT_FALSE(d.Click("Choice"));
        EXPECT_FALSE(d.Choose("OkButton", 0));
        EXPECT_FALSE(d.Choose("Choice", "Absent"));
        d.Close();
    });
    dialog.RunModal();
    EXPECT_EQ((std::vector<std::string>{"Click Missing: \"Outer\" has no such node",
                                        "Click Choice: the node is a popup, which cannot do that",
                                        "Choose OkButton: the node is a button, which cannot do that",
                                        "Choose Choice: no item \"Absent\""}),
              vekui::headless::TakeProblems());
}

// What the thread's window procedures receive while a dialog waits.
std::vector<UINT> sDispatched;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only messages at WM_USER and above are recorded, so the messages Windows sends while the
    // window is created stay out of the list.
    if (message >= WM_USER) sDispatched.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window receives the posted messages. The first step already sees the message
// posted before RunModal, so the run dispatches before it hands over to its step. The second step
// shows the nested loop dispatches too. Two Close steps end the nested run and then the outer one.
TEST_F(ModalRun, WindowMessagesOfTheThreadAreDispatchedWhileADialogWaits) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = u"ModalRunProbeWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, u"ModalRunProbeWindow", nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(nullptr, window);
    sDispatched.clear();
    PostMessageW(window, WM_USER + 1, 0, 0);

    ProbeDialog dialog(*supplier, resources, u"Outer");
    Then([&](DialogDriver& d) {
        EXPECT_EQ((std::vector<UINT>{WM_USER + 1}), sDispatched);
        PostMessageW(window, WM_USER + 2, 0, 0);
        d.Click("NestedButton");
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2}), sDispatched) << "the nested loop dispatches too";
        d.Close();
    });
    Then([&](DialogDriver& d) { d.Close(); });
    dialog.RunModal();
    DestroyWindow(window);
}

// The quit message posted in the nested run ends both runs as cancelled. WM_QUIT with exit code 3
// is still queued afterwards, so the test can remove it.
TEST_F(ModalRun, AQuitMessageEndsEveryRunAndStaysQueuedForTheApplication) {
    int nestedResult = 0;
    ProbeDialog dialog(*supplier, resources, u"Outer", &nestedResult);
    Then([&](DialogDriver& d) { d.Click("NestedButton"); });
    Then([&](DialogDriver&) { PostQuitMessage(3); });
    EXPECT_EQ(OS_Dialog::kResultCancel, dialog.RunModal());
    EXPECT_EQ(OS_Dialog::kResultCancel, nestedResult);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
    EXPECT_EQ(3u, msg.wParam);
}

} // namespace
} // namespace dialogtest
