// The controls' own behaviour: popups, the multi-column list and text truncation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vekui/Paintkit.h"
#include "vekui/UI_MultiColumnTree.h"
#include "vekui/UI_Node.h"

namespace dialogtest {
namespace {

using namespace vekui::ui;
using vekcore::utility::UTF16String;

// Copies each UTF-16 code unit straight into a char, so the result only reads correctly for ASCII
// text, which is all these tests compare.
std::string Utf8(const UTF16String& text) { return std::string(text.begin(), text.end()); }

// AddItem returns the new item's position and accepts duplicates, so "A" sits at both 0 and 2 and
// Size() is 3. A value of -1 means nothing is selected. The loop expects any value below 0 or at
// or above Size() to leave the popup unselected with an empty shown string.
TEST(Popup, AddItemAnswersIndicesAndValuesOutsideTheItemsSelectNone) {
    UI_Popup popup(NodeDescription{});
    EXPECT_TRUE(popup.Empty());
    EXPECT_EQ(-1, popup.GetValue());
    EXPECT_EQ(0, popup.AddItem(u"A"));
    EXPECT_EQ(1, popup.AddItem(u"B"));
    EXPECT_EQ(2, popup.AddItem(u"A"));
    EXPECT_EQ(3u, popup.Size());
    popup.SetValue(1);
    EXPECT_EQ("B", Utf8(popup.GetValueString()));
    for (int outside : {-1, 3, 100}) {
        popup.SetValue(outside);
        EXPECT_EQ(-1, popup.GetValue()) << outside;
        EXPECT_EQ("", Utf8(popup.GetValueString()));
    }
}

// With two equal "B" items at 1 and 2, the first one wins. The second argument decides whether
// unmatched text is refused (false is returned and the value stays) or shown with the value set to
// -1.
TEST(Popup, SetValueStringSelectsTheFirstEqualItemOrShowsOtherTextOnlyWhenAllowed) {
    UI_Popup popup(NodeDescription{});
    popup.AddItem(u"A");
    popup.AddItem(u"B");
    popup.AddItem(u"B");
    EXPECT_TRUE(popup.SetValueString(u"B", false));
    EXPECT_EQ(1, popup.GetValue());
    EXPECT_FALSE(popup.SetValueString(u"None", false));
    EXPECT_EQ(1, popup.GetValue()) << "refused: nothing changes";
    EXPECT_TRUE(popup.SetValueString(u"None", true));
    EXPECT_EQ(-1, popup.GetValue());
    EXPECT_EQ("None", Utf8(popup.GetValueString()));
    popup.SetValue(0);
    EXPECT_EQ("A", Utf8(popup.GetValueString())) << "a selection replaces the other text";
}

// Choose, unlike SetValue, reports whether it took effect: only an existing index on an enabled
// popup succeeds and notifies. With two items, index 2 fails, and index 0 fails once disabled, so
// exactly one notification is counted.
TEST(Popup, AChoiceNotifiesOnlyWhenTheUserCanReachAnExistingItem) {
    UI_Popup popup(NodeDescription{});
    popup.AddItem(u"A");
    popup.AddItem(u"B");
    int changes = 0;
    popup.NotifyWhenChanged([&](UI_ControlView&) { ++changes; });
    EXPECT_TRUE(popup.Choose(1));
    EXPECT_EQ(1, popup.GetValue());
    EXPECT_FALSE(popup.Choose(2));
    popup.UI_SetDisabled(true);
    EXPECT_FALSE(popup.Choose(0));
    EXPECT_EQ(1, popup.GetValue());
    EXPECT_EQ(1, changes);
}

// Three empty top-level rows are appended in order, at positions 0, 1 and 2, and every
// selection-changed callback is counted in selectionChanges.
class Tree : public ::testing::Test {
protected:
    Tree() {
        // Registered before the rows are appended. The RemoveAllRows test expecting 0 afterwards
        // shows that appending unselected rows reports no change.
        tree.SetRowsSelectionChangedCallback([this] { ++selectionChanges; });
        for (auto& row : rows) {
            row = new UI_MultiColumnTreeRow();
            tree.AppendRow(row);
        }
    }
    // Turns each selected row into its position, in the order GetSelectedRows gives them.
    // MultipleSelection expects {0, 2} after clicking 2 and then 0, which means ascending order.
    std::vector<std::size_t> Selected() const {
        std::vector<std::size_t> positions;
        for (const auto& row : tree.GetSelectedRows())
            positions.push_back(static_cast<std::size_t>(tree.GetRowPosition(row.get())));
        return positions;
    }

    // A 200 by 100 frame at the origin.
    UI_MultiColumnTree tree{NodeDescription{"List", {}, {0, 0, 200, 100}}};
    // Shared pointers, so the fixture keeps its own reference to each row alongside the tree's.
    UI_MultiColumnTreeRowPtr rows[3];
    int selectionChanges = 0;
};

// Without multiple selection, an extending click (second argument true) still replaces the
// selection. The count goes 1 for row 0, 2 for row 2, and stays 2 when row 2 is clicked again. Row
// 3 does not exist, so that click fails.
TEST_F(Tree, SingleSelectionReplacesTheSelectedRowAndReportsOnlyChanges) {
    tree.SetSupportMultipleSelections(false);
    EXPECT_TRUE(tree.ClickRow(0));
    EXPECT_TRUE(tree.ClickRow(2, true));
    EXPECT_EQ((std::vector<std::size_t>{2}), Selected());
    EXPECT_TRUE(tree.ClickRow(2));
    EXPECT_EQ(2, selectionChanges) << "clicking the selected row changes nothing";
    EXPECT_FALSE(tree.ClickRow(3));
}

// An extending click toggles one row: it adds row 0 to {2}, then removes the already selected row
// 2.
TEST_F(Tree, MultipleSelectionGrowsWithExtendingClicks) {
    tree.SetSupportMultipleSelections(true);
    tree.ClickRow(2);
    tree.ClickRow(0, true);
    EXPECT_EQ((std::vector<std::size_t>{0, 2}), Selected());
    tree.ClickRow(2, true);
    EXPECT_EQ((std::vector<std::size_t>{0}), Selected());
}

// Only the first case, where both settings are on, clears the selection. ClickEmptyArea is still
// expected to return true when nothing changes. Each case selects row 1 again first, so the
// previous case leaves no trace.
TEST_F(Tree, AClickBelowTheRowsDeselectsOnlyWhenBothSettingsAllowIt) {
    struct Case {
        bool deselectOnEmptyClick;
        bool noneSelected;
        bool clears;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        tree.SetSupportDeselectAllOnEmptyTreeClick(c.deselectOnEmptyClick);
        tree.SetSupportNoneSelected(c.noneSelected);
        tree.ClickRow(1);
        EXPECT_TRUE(tree.ClickEmptyArea());
        EXPECT_EQ(!c.clears, tree.IsAnyRowSelected()) << c.deselectOnEmptyClick << c.noneSelected;
    }
}

// Removing rows while nothing is selected reports nothing. After row 1 is selected (one change),
// removing everything reports the lost selection as a second change.
TEST_F(Tree, RemovingAllRowsReportsASelectionThatWasThere) {
    tree.RemoveAllRows();
    EXPECT_EQ(0, selectionChanges);
    // The fixture still holds the removed rows, so the same objects can be appended again.
    for (auto& row : rows) tree.AppendRow(row);
    tree.ClickRow(1);
    tree.RemoveAllRows();
    EXPECT_EQ(2, selectionChanges);
    EXPECT_FALSE(tree.IsAnyRowSelected());
    EXPECT_EQ(0u, tree.GetRowCount());
}

// Once the fixture's reference is dropped, the raw pointer still resolves to position 0 because
// the tree keeps the row alive. Appending a row the tree already holds is refused, and the count
// stays 3.
TEST_F(Tree, RowsAreKeptAliveByTheTreeAndAppendedOnce) {
    UI_MultiColumnTreeRow* raw = rows[0].get();
    rows[0].reset();
    EXPECT_EQ(0, tree.GetRowPosition(raw)) << "the tree holds a reference";
    EXPECT_FALSE(tree.AppendRow(tree.GetRows()[1]));
    EXPECT_EQ(3u, tree.GetRowCount());
}

// With children allowed, a new child goes after its parent's last descendant. Child lands at 1 and
// grandchild at 2, so "second" is pushed to 3. Depth counts from 0 for top-level rows. With
// children disallowed, the parent argument is ignored: the row goes last at depth 0.
TEST_F(Tree, ChildRowsFollowTheirParentsDescendantsOnlyWhenChildrenAreAllowed) {
    UI_MultiColumnTreeRowPtr child(new UI_MultiColumnTreeRow());
    UI_MultiColumnTreeRowPtr grandchild(new UI_MultiColumnTreeRow());
    UI_MultiColumnTreeRowPtr second(new UI_MultiColumnTreeRow());
    tree.SetAllowChildren(true);
    ASSERT_TRUE(tree.AppendRow(child, rows[0]));
    ASSERT_TRUE(tree.AppendRow(grandchild, child));
    ASSERT_TRUE(tree.AppendRow(second, rows[0]));
    EXPECT_EQ(3, tree.GetRowPosition(second.get()));
    EXPECT_EQ(2u, grandchild->GetDepth());

    tree.SetAllowChildren(false);
    UI_MultiColumnTreeRowPtr flat(new UI_MultiColumnTreeRow());
    ASSERT_TRUE(tree.AppendRow(flat, rows[0]));
    EXPECT_EQ(static_cast<int>(tree.GetRowCount()) - 1, tree.GetRowPosition(flat.get()));
    EXPECT_EQ(0u, flat->GetDepth());
}

TEST_F(Tree, ADoubleClickSelectsTheRowFirstThenReportsIt) {
    std::vector<std::string> events;
    // Replaces the fixture's callback, so selectionChanges no longer counts in this test.
    tree.SetRowsSelectionChangedCallback([&] { events.push_back("selection"); });
    tree.SetRowDoubleClickedCallback([&](const UI_MultiColumnTreeRowPtr& row) {
        events.push_back("double click " + std::to_string(tree.GetRowPosition(row.get())));
    });
    // Row 1 is first selected, notifying "selection", and only then is the double click reported
    // with its position. A disabled tree refuses the double click and adds no events.
    EXPECT_TRUE(tree.DoubleClickRow(1));
    EXPECT_EQ((std::vector<std::string>{"selection", "double click 1"}), events);
    tree.UI_SetDisabled(true);
    EXPECT_FALSE(tree.DoubleClickRow(0));
    EXPECT_EQ(2u, events.size());
}

// Column ids are keys separate from positions. A repeated id 7 is refused with -1, SetColumnWidth
// looks columns up by id (unknown id 8 fails), and GetColumnAt works by position (2 is past the
// end). In the expected cell rect, column 1 starts at 24, after column 7's width, and its top 18 +
// 2 * 18 is one 18-high header plus rows 0 and 1.
TEST_F(Tree, CellsLieSideBySideUnderTheHeaderAndReachTheDrawCallback) {
    UI_MultiColumnTreeHeaderRow& header = tree.GetHeaderRow();
    EXPECT_EQ(0, header.AppendColumn(7, u"First"));
    EXPECT_EQ(1, header.AppendColumn(9, u"Second"));
    EXPECT_EQ(-1, header.AppendColumn(7, u"Again"));
    EXPECT_TRUE(header.SetColumnWidth(7, 24));
    EXPECT_FALSE(header.SetColumnWidth(8, 24));
    EXPECT_EQ(9u, header.GetColumnAt(1)->id);
    EXPECT_EQ(nullptr, header.GetColumnAt(2));
    EXPECT_EQ((vekui::paintkit::Rect{24, 18 + 2 * 18, 100, 18}), tree.GetCellRect(2, 1));

    std::vector<std::string> drawn;
    tree.SetDrawCellOfRowCallback([&](vekui::paintkit::DrawContext&, const UI_MultiColumnTreeRowPtr& row,
                                      const vekui::paintkit::Rect& cell, std::size_t column) {
        drawn.push_back(std::to_string(tree.GetRowPosition(row.get())) + "/" + std::to_string(column) + " at " +
                        std::to_string(cell.left) + "," + std::to_string(cell.top));
    });
    vekui::paintkit::RecordingContext context({0, 0, 200, 100});
    // Row 1, column 0 reaches the callback at top 18 + 18 = 36. Column 2 and row 3 do not exist,
    // so those calls return false without calling it.
    EXPECT_TRUE(tree.DrawCell(context, 1, 0));
    EXPECT_FALSE(tree.DrawCell(context, 1, 2));
    EXPECT_FALSE(tree.DrawCell(context, 3, 0));
    EXPECT_EQ((std::vector<std::string>{"1/0 at 0,36"}), drawn);
}

TEST(Truncation, KeepsWhatFitsAndPutsTheEllipsisWhereTheModeSays) {
    vekui::paintkit::RecordingContext context({0, 0, 500, 100});
    context.SetFont(u"Segoe UI", 11);   // 6 units per code unit
    struct Case {
        int width;
        vekui::paintkit::TruncateMode mode;
        const char16_t* expected;
    };
    const UTF16String text = u"Mackie Control XT";   // 17 code units, 102 wide
    // At 6 units per code unit, width 101 fits 16 units: "Mackie Control " is 15, plus the
    // ellipsis, which is 96 wide. Width 36 fits six units, meaning five kept plus the ellipsis. In
    // the middle mode these split three before and two after. Width 6 fits the ellipsis alone, and
    // width 5 or a negative width gives an empty string.
    for (const Case& c : {Case{102, vekui::paintkit::kTruncateEnd, u"Mackie Control XT"},
                          Case{101, vekui::paintkit::kTruncateEnd, u"Mackie Control \u2026"},
                          Case{36, vekui::paintkit::kTruncateEnd, u"Macki\u2026"},
                          Case{36, vekui::paintkit::kTruncateStart, u"\u2026ol XT"},
                          Case{36, vekui::paintkit::kTruncateMiddle, u"Mac\u2026XT"},
                          Case{6, vekui::paintkit::kTruncateEnd, u"\u2026"},
                          Case{5, vekui::paintkit::kTruncateEnd, u""},
                          Case{-3, vekui::paintkit::kTruncateEnd, u""}}) {
        // Compared as UTF16String, because Utf8 could not represent the ellipsis.
        EXPECT_TRUE(context.TruncateString(text, c.width, c.mode) == UTF16String(c.expected))
            << "width " << c.width << " mode " << c.mode;
    }
}

// The clip {10, 10, 20, 20} covers x and y from 10 to 30, so "in" at (12, 25) is visible and "out"
// at (40, 25) is not. After the first restore, the full clip and the default black color return.
// The second restore has nothing to pop: it is logged as such and the saved count stays 0.
TEST(RecordingContext, RestoresTheSavedStateAndKnowsWhatWasDrawnOutsideTheClip) {
    vekui::paintkit::RecordingContext context({0, 0, 100, 50});
    context.SaveState();
    context.ClipToRect({10, 10, 20, 20});
    context.SetColor({0x11, 0x22, 0x33});
    context.DrawString(u"in", {12, 25});
    context.DrawString(u"out", {40, 25});
    context.RestoreState();
    context.DrawString(u"after", {40, 25});
    context.RestoreState();
    ASSERT_EQ(3u, context.Texts().size());
    EXPECT_TRUE(context.Texts()[0].visible);
    EXPECT_FALSE(context.Texts()[1].visible);
    EXPECT_TRUE(context.Texts()[2].visible) << "the clip was restored";
    EXPECT_EQ((vekui::paintkit::Color{0, 0, 0}), context.Texts()[2].color);
    EXPECT_EQ(0u, context.SavedStates());
    EXPECT_EQ((std::vector<std::string>{"save", "clip 10,10,20,20", "color #112233", "text 12,25 \"in\"",
                                        "text 40,25 \"out\"", "restore", "text 40,25 \"after\"",
                                        "restore (nothing saved)"}),
              context.Operations());
}

} // namespace
} // namespace dialogtest
