// Reading node archives: the tree a layout gives, and the faults that make one unusable.
#include <gtest/gtest.h>

#include "LayoutText.h"
#include "vekcore/Config.h"
#include "vekui/Layout.h"
#include "vekui/UI_Dialog.h"
#include "vekui/UI_MultiColumnTree.h"

namespace dialogtest {
namespace {

using namespace vekui::ui;

// Copies code units into chars, so it only works for ASCII text.
std::string Utf8(const vekcore::utility::UTF16String& text) { return std::string(text.begin(), text.end()); }

// Localised texts of the form "($$$/key=value)" are expected to show the part after '=', while
// plain texts stay as written. Child order follows the archive.
TEST(LayoutReading, BuildsTheTreeInOrderWithLocalisedTextsFramesAndFlags) {
    const std::string text = Layout(
        Node("view", "", "", 300, 200) +
        Children({Node("view", "Strip", Int("top", 150) + Children({Node("button", "Ok", Text("text", "($$$/A/OK=OK)") +
                                                                                        Int("left", 5) + Int("default", 1)),
                                                                   Node("button", "Cancel", Text("text", "Cancel"))})),
                  Node("checkbox", "Box", Text("text", "($$$/A/Box=Tick me)") + Int("hidden", 1) + Int("checked", 1)),
                  Node("popup", "Choice", Int("fontsize", 11)), Node("list", "Rows"), Node("text", ""),
                  Node("divider", "")}));
    // "Probe" is the archive name the error messages quote.
    const std::unique_ptr<UI_Node> root = ReadLayout(text, "Probe");

    EXPECT_STREQ("view", root->GetNodeClass());
    EXPECT_EQ((vekui::paintkit::Rect{0, 0, 300, 200}), root->GetFrame());
    ASSERT_EQ(6u, root->GetChildCount());
    const char* classes[] = {"view", "checkbox", "popup", "list", "text", "divider"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_STREQ(classes[i], root->GetChild(i).GetNodeClass()) << i;

    auto* ok = dynamic_cast<UI_Button*>(root->FindNode("Ok"));
    ASSERT_NE(nullptr, ok);
    EXPECT_EQ("OK", Utf8(ok->GetText()));
    EXPECT_TRUE(ok->IsDefault());
    // Only "left" is given, so the expected 80 by 19 is the button's default size, placed at top 0
    // within the strip.
    EXPECT_EQ((vekui::paintkit::Rect{5, 0, 80, 19}), ok->GetFrame());
    EXPECT_EQ(root->FindNode("Strip"), ok->GetParent());
    EXPECT_EQ(&root->FindNode("Strip")->GetChild(1), root->FindNode("Cancel"));
    EXPECT_FALSE(dynamic_cast<UI_Button*>(root->FindNode("Cancel"))->IsDefault());

    auto* box = dynamic_cast<UI_Checkbox*>(root->FindNode("Box"));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Tick me", Utf8(box->GetText()));
    EXPECT_TRUE(box->IsHidden());
    EXPECT_TRUE(box->IsChecked());
    // A hidden checkbox is expected to be unusable.
    EXPECT_FALSE(box->IsUsable());
    EXPECT_EQ(11.0f, root->FindNode("Choice")->GetFontSize());
    EXPECT_NE(nullptr, dynamic_cast<UI_MultiColumnTree*>(root->FindNode("Rows")));
    EXPECT_EQ(nullptr, root->FindNode("Nope"));
}

struct Damage {
    const char* name;
    std::string layout;
    // Only needs to appear somewhere in the message.
    const char* fault;   // part of the error message
};

// Prints just the case name, keeping parameter dumps out of test output.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedLayout : public ::testing::TestWithParam<Damage> {};

// Every damaged archive must throw a level-1 kErrorLayoutDamaged error whose message names both
// the archive and the fault.
TEST_P(DamagedLayout, RaisesTheLayoutErrorNamingArchiveAndFault) {
    try {
        ReadLayout(GetParam().layout, "Probe");
        FAIL() << "read without error";
    } catch (const vekcore::config::Error& error) {
        EXPECT_EQ(1, error.Level());
        EXPECT_EQ(kErrorLayoutDamaged, error.Code());
        const std::string message = error.what();
        EXPECT_NE(std::string::npos, message.find("The dialog layout Probe cannot be read")) << message;
        EXPECT_NE(std::string::npos, message.find(GetParam().fault)) << message;
    }
}

// A valid 100 by 100 root view that the cases damage by adding to it.
const std::string kRoot = Node("view", "", "", 100, 100);

// Each case's name becomes its test name through the final lambda. "Truncated" cuts a valid
// archive at 80 characters. The "UnknownKey" message shows nodes are addressed from root with
// children numbered from 1, plus their identifier. "ChildrenOutOfOrder" shows child keys must run
// 1, 2 and so on in order.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedLayout,
    ::testing::Values(
        Damage{"NotAPropertyList", "<?xml version='1.0'?><layout/>", "not a property list"},
        Damage{"Truncated", Layout(kRoot).substr(0, 80), "not a property list"},
        Damage{"RootIsNoView", Layout(Node("button", "B")), "the root must be a view"},
        Damage{"UnknownClass", Layout(kRoot + Children({Node("slider", "S")})), "unknown class \"slider\""},
        Damage{"UnknownKey", Layout(kRoot + Children({Node("button", "B", Int("colour", 3))})),
               "node root/1 (B): unknown key \"colour\""},
        Damage{"MissingClass", Layout(kRoot + Children({Int("width", 1) + Int("height", 1)})),
               "\"class\" is missing"},
        Damage{"MissingHeight", Layout(kRoot + Children({Text("class", "text") + Int("width", 10)})),
               "\"height\" is missing"},
        Damage{"NegativeWidth", Layout(kRoot + Children({Node("text", "", "", -1, 10)})), "negative size"},
        Damage{"WidthAsText", Layout(Text("class", "view") + Text("width", "10") + Int("height", 1)),
               "\"width\" is not a number"},
        Damage{"FlagOtherThanZeroOrOne", Layout(kRoot + Children({Node("button", "B", Int("hidden", 2))})),
               "\"hidden\" is neither 0 nor 1"},
        Damage{"IdentifierTwice", Layout(kRoot + Children({Node("button", "B"), Node("popup", "B")})),
               "the identifier is used twice"},
        Damage{"ChildrenOutOfOrder",
               Layout(kRoot + List("children", List("2", Node("button", "B")) + List("1", Node("button", "C")))),
               "child \"2\" out of order"},
        Damage{"ChildThatIsNoList", Layout(kRoot + List("children", Int("1", 5))), "child 1 is not a list"}),
    [](const auto& info) { return std::string(info.param.name); });

// A layout absent from the resources is its own error, kErrorLayoutMissing, with an exact message,
// rather than the damaged-layout error.
TEST(ArchivedDialog, WithoutTheArchiveRaisesLayoutMissing) {
    const auto supplier = vekui::paintkit::NewOSSupplier();
    const vekui::utility::OS_ResourceManager resources(nullptr);   // the test program
    try {
        UI_ArchivedDialog dialog("NoSuchLayout", *supplier, resources, u"Title", nullptr);
        FAIL() << "built without a layout";
    } catch (const vekcore::config::Error& error) {
        EXPECT_EQ(kErrorLayoutMissing, error.Code());
        EXPECT_STREQ("The dialog layout NoSuchLayout is missing.", error.what());
    }
}

} // namespace
} // namespace dialogtest
