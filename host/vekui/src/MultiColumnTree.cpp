/*
 * Keeps the headless list control's data: a header of columns with unique ids, and a flat vector
 * of rows in display order. Each child row sits after its parent's descendants with a depth one
 * greater, and a parallel vector holds the selection flags. Every selection change goes through a
 * comparison, so the selection callback runs only when the flags actually change. Callbacks are
 * copied before they run, so they may replace themselves or rebuild the rows. Cells are drawn by
 * the caller's callback, which receives a computed rectangle.
 */
#include "vekui/UI_MultiColumnTree.h"

#include <algorithm>
#include <utility>

namespace vekui::ui {

using vekcore::utility::UTF16String;

UI_MultiColumnTreeRow::UI_MultiColumnTreeRow() = default;
UI_MultiColumnTreeRow::~UI_MultiColumnTreeRow() = default;

// ---- header

UI_MultiColumnTreeHeaderRow::UI_MultiColumnTreeHeaderRow() = default;
UI_MultiColumnTreeHeaderRow::~UI_MultiColumnTreeHeaderRow() = default;

// Returns the new column's position, or -1 when the id is already taken; new columns start at
// kDefaultColumnWidth.
int UI_MultiColumnTreeHeaderRow::AppendColumn(std::uint32_t columnId, const UTF16String& title)
{
    for (const auto& column : columns) {
        if (column.id == columnId) return -1;
    }
    columns.push_back({columnId, title, kDefaultColumnWidth});
    return static_cast<int>(columns.size()) - 1;
}

bool UI_MultiColumnTreeHeaderRow::SetColumnWidth(std::uint32_t columnId, int width)
{
    // Negative widths and unknown ids are rejected with false, and nothing is changed.
    if (width < 0) return false;
    for (auto& column : columns) {
        if (column.id == columnId) {
            column.width = width;
            return true;
        }
    }
    return false;
}

const UI_MultiColumnTreeColumn* UI_MultiColumnTreeHeaderRow::GetColumnAt(std::size_t position) const
{
    return position < columns.size() ? &columns[position] : nullptr;
}

// ---- tree

UI_MultiColumnTree::UI_MultiColumnTree(const NodeDescription& description) : UI_ControlView(description) {}
UI_MultiColumnTree::~UI_MultiColumnTree() = default;

void UI_MultiColumnTree::SetRowsSelectionChangedCallback(SelectionChangedCallback callback)
{
    selectionChanged = std::move(callback);
}

void UI_MultiColumnTree::SetRowDoubleClickedCallback(RowDoubleClickedCallback callback)
{
    rowDoubleClicked = std::move(callback);
}

void UI_MultiColumnTree::SetDrawCellOfRowCallback(DrawCellOfRowCallback callback)
{
    drawCell = std::move(callback);
}

bool UI_MultiColumnTree::AppendRow(const UI_MultiColumnTreeRowPtr& row, const UI_MultiColumnTreeRowPtr& parent,
                                   bool moreToCome)
{
    // Rejects a null row and a row already in the tree.
    if (!row || GetRowPosition(row.get()) >= 0) return false;
    std::size_t insertAt = rows.size();
    std::size_t depth = 0;
    // With a parent, the row goes right after the parent's last descendant. For rows A(0) B(1)
    // C(0) with parent A, the scan stops at C, so the new row lands at position 2 with depth 1.
    // When children are not allowed, the parent is ignored and the row goes last at depth 0.
    if (parent && allowChildren) {
        const int parentPosition = GetRowPosition(parent.get());
        if (parentPosition < 0) return false;
        depth = parent->depth + 1;
        insertAt = static_cast<std::size_t>(parentPosition) + 1;
        while (insertAt < rows.size() && rows[insertAt]->depth > parent->depth) ++insertAt;
    }
    row->depth = depth;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(insertAt), row);
    // selected must stay the same length as rows, index for index; every insertion or removal of
    // rows has to change it the same way.
    selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(insertAt), false);
    // Headless: there is no layout to redo; the flag only remembers that one is owed.
    layoutPending = moreToCome;
    return true;
}

void UI_MultiColumnTree::RemoveAllRows()
{
    // The callback runs only if something was selected before, since clearing an empty selection
    // changes nothing.
    const bool hadSelection = IsAnyRowSelected();
    rows.clear();
    selected.clear();
    layoutPending = false;
    if (hadSelection && selectionChanged) {
        SelectionChangedCallback callback = selectionChanged;
        callback();
    }
}

int UI_MultiColumnTree::GetRowPosition(const UI_MultiColumnTreeRow* row) const
{
    // Linear search by pointer identity.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].get() == row) return static_cast<int>(i);
    }
    return -1;
}

bool UI_MultiColumnTree::IsAnyRowSelected() const
{
    return std::find(selected.begin(), selected.end(), true) != selected.end();
}

std::vector<UI_MultiColumnTreeRowPtr> UI_MultiColumnTree::GetSelectedRows() const
{
    std::vector<UI_MultiColumnTreeRowPtr> result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (selected[i]) result.push_back(rows[i]);
    }
    return result;
}

bool UI_MultiColumnTree::IsRowSelected(std::size_t position) const
{
    return position < selected.size() && selected[position];
}

void UI_MultiColumnTree::SelectRow(const UI_MultiColumnTreeRowPtr& row)
{
    // Replaces the whole selection with just this row; a row that is not in the tree clears the
    // selection.
    std::vector<bool> selection(rows.size(), false);
    const int position = GetRowPosition(row.get());
    if (position >= 0) selection[static_cast<std::size_t>(position)] = true;
    setSelection(std::move(selection));
}

void UI_MultiColumnTree::setSelection(std::vector<bool> selection)
{
    // The comparison keeps the callback from running when nothing changes.
    if (selection == selected) return;
    selected = std::move(selection);
    SelectionChangedCallback callback = selectionChanged;   // may replace itself
    if (callback) callback();
}

paintkit::Rect UI_MultiColumnTree::GetCellRect(std::size_t rowPosition, std::size_t columnPosition) const
{
    int left = 0;
    // left is the sum of the widths before the column: with widths 100 and 80, column position 2
    // starts at 180. An out-of-range column gets width 0, and the top skips the header with no
    // scrolling applied.
    for (std::size_t c = 0; c < columnPosition && c < header.GetColumnCount(); ++c) left += header.GetColumnAt(c)->width;
    const UI_MultiColumnTreeColumn* column = header.GetColumnAt(columnPosition);
    const int width = column != nullptr ? column->width : 0;
    return paintkit::Rect{left, kHeaderHeight + static_cast<int>(rowPosition) * kRowHeight, width, kRowHeight};
}

bool UI_MultiColumnTree::DrawCell(paintkit::DrawContext& context, std::size_t rowPosition, std::size_t columnPosition)
{
    // Returns false, drawing nothing, for an out-of-range row or column or when no callback is
    // set.
    if (rowPosition >= rows.size() || columnPosition >= header.GetColumnCount() || !drawCell) return false;
    // Copies, so that the callback may change the rows, or replace itself, while it runs.
    const UI_MultiColumnTreeRowPtr row = rows[rowPosition];
    DrawCellOfRowCallback callback = drawCell;
    callback(context, row, GetCellRect(rowPosition, columnPosition), columnPosition);
    return true;
}

bool UI_MultiColumnTree::ClickRow(std::size_t position, bool extend)
{
    // Disabled lists and out-of-range rows ignore the click and return false.
    if (!IsUsable() || position >= rows.size()) return false;
    std::vector<bool> selection = selected;
    // Only an extending click on a multi-selection list toggles the row; every other click selects
    // that row alone.
    if (extend && supportMultipleSelections) {
        selection[position] = !selection[position];
        // Without none-selected support the last selected row stays.
        if (!supportNoneSelected && std::find(selection.begin(), selection.end(), true) == selection.end())
            selection[position] = true;
    } else {
        selection.assign(rows.size(), false);
        selection[position] = true;
    }
    setSelection(std::move(selection));
    return true;
}

bool UI_MultiColumnTree::ClickEmptyArea()
{
    if (!IsUsable()) return false;
    // Returns true even when nothing changes, as long as the list is usable.
    if (deselectAllOnEmptyClick && supportNoneSelected) setSelection(std::vector<bool>(rows.size(), false));
    return true;
}

bool UI_MultiColumnTree::DoubleClickRow(std::size_t position)
{
    // The double click first does what the single click does, including any selection callback.
    if (!ClickRow(position)) return false;
    // The selection callback may have rebuilt the rows; a row that is gone gets no double click.
    if (position >= rows.size()) return true;
    const UI_MultiColumnTreeRowPtr row = rows[position];
    RowDoubleClickedCallback callback = rowDoubleClicked;
    if (callback) callback(row);
    return true;
}

}  // namespace vekui::ui
