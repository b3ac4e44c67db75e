// A layout that lacks a control the dialog looks up, has it as another class, or cannot be
// read at all: the dialog cannot be built, the error stops at the plug-in's boundary as a
// result code, and neither the settings nor the running surface change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DialogTestSupport.h"

namespace dialogtest {
namespace {

// Equal to errInternalFailure: the dialog's failure has to reach the host as this code.
constexpr OrvexErr kInternalFailure = 0x21455252;   // '!ERR'

// Reads one layout from the test's layouts directory. A file that cannot be opened leaves the
// stream empty, so the result is an empty string rather than an error here.
std::string ReadLayoutFile(const std::string& name) {
    std::ifstream file(std::string(MACKIE_DIALOG_LAYOUTS_DIR) + "/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The node `id` without its identifier.
std::string WithoutNode(std::string layout, const std::string& id) {
    // Appending "Renamed" to the identifier keeps the node and its class but makes any lookup by
    // the old identifier fail. Only the first occurrence is changed. An absent identifier records
    // a test failure and returns the layout unchanged.
    const std::string pair = "<ustring>" + id + "</ustring>";
    const std::size_t at = layout.find(pair);
    EXPECT_NE(std::string::npos, at) << id;
    if (at != std::string::npos) layout.replace(at, pair.size(), "<ustring>" + id + "Renamed</ustring>");
    return layout;
}

// The node `id` as a node of class `newClass`.
std::string WithClass(std::string layout, const std::string& id, const std::string& newClass) {
    const std::size_t at = layout.find("<ustring>" + id + "</ustring>");
    // Searching backwards from the identifier finds the nearest class key before it, which is
    // taken to be the class of the same node.
    const std::size_t classAt = layout.rfind("<key>class</key><ustring>", at);
    EXPECT_NE(std::string::npos, classAt) << id;
    if (classAt == std::string::npos) return layout;
    const std::size_t valueAt = classAt + std::string("<key>class</key><ustring>").size();
    // Replaces everything up to the next '<', which is the old class name whatever its length, for
    // example "button" with "checkbox".
    layout.replace(valueAt, layout.find('<', valueAt) - valueAt, newClass);
    return layout;
}

// `archive` names the layout that the replacement is installed for. `make` builds the broken text
// when the test runs.
struct BrokenLayout {
    const char* name;
    const char* archive;
    std::string (*make)();
    bool inSettingsDialog;   // reached through Add
};

// Lets gtest print a parameter by its case name.
void PrintTo(const BrokenLayout& layout, std::ostream* os) { *os << layout.name; }

class BrokenLayoutTest : public DialogTest, public ::testing::WithParamInterface<BrokenLayout> {};

// The settings and the unit's received bytes are captured or drained before the replacement is
// installed, so that any change can only come from the failed dialog.
TEST_P(BrokenLayoutTest, FailsTheDialogEntryAndChangesNothing) {
    auto& unit = rig.AddUnit(0x14);
    rig.Start();
    const std::u16string before = SettingsText();
    unit.TakeReceived();

    vekui::headless::SetLayoutReplacement(GetParam().archive, GetParam().make());
    // For the settings-dialog cases the intact list opens first, and the broken layout is only met
    // when Add builds the nested dialog.
    if (GetParam().inSettingsDialog) ThenClick("AddButton");

    const DialogRun run = RunDialog();
    // The result is '!ERR' and the dialog is not confirmed.
    EXPECT_EQ(kInternalFailure, run.result);
    EXPECT_EQ(0, run.confirmed);
    EXPECT_EQ(Narrow(before), Narrow(SettingsText()));
    // Pending work is dispatched first, so a reconfiguration, had there been one, would show up as
    // bytes sent to the unit.
    rig.Pump();
    EXPECT_EQ("", mackietest::Hex(unit.TakeReceived())) << "the surface was reconfigured";
    const std::vector<std::string> transcript = vekui::headless::Transcript();
    // When the nested settings dialog fails, the list dialog it was opened from is recorded as run
    // and then abandoned. A broken list layout runs nothing at all.
    if (GetParam().inSettingsDialog) {
        EXPECT_EQ((std::vector<std::string>{"run \"Configure Mackie Control\" (MackieConfig)",
                                            "abandon \"Configure Mackie Control\""}),
                  transcript);
    } else {
        EXPECT_TRUE(transcript.empty()) << ::testing::PrintToString(transcript);
    }
}

// Each case is named after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BrokenLayoutTest,
    ::testing::Values(
        BrokenLayout{"ListWithoutDeviceList", "MackieConfig",
                     [] { return WithoutNode(ReadLayoutFile("MackieConfig.xml"), "DeviceList"); }, false},
        BrokenLayout{"ListWithEditButtonAsCheckbox", "MackieConfig",
                     [] { return WithClass(ReadLayoutFile("MackieConfig.xml"), "EditButton", "checkbox"); }, false},
        BrokenLayout{"ListWithCheckboxAsButton", "MackieConfig",
                     [] { return WithClass(ReadLayoutFile("MackieConfig.xml"), "UpdateTextCheckBox", "button"); },
                     false},
        BrokenLayout{"ListNotALayout", "MackieConfig", [] { return std::string("<dialog/>"); }, false},
        BrokenLayout{"SettingsWithoutOutputPopup", "MackieMidiConfig",
                     [] { return WithoutNode(ReadLayoutFile("MackieMidiConfig.xml"), "OutputDevicePopup"); }, true},
        BrokenLayout{"SettingsWithCancelButtonAsPopup", "MackieMidiConfig",
                     [] { return WithClass(ReadLayoutFile("MackieMidiConfig.xml"), "CancelButton", "popup"); },
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dialogtest
