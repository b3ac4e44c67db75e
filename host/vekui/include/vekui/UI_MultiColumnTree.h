#pragma once

// A list of rows under a header row of columns. Rows are counted objects made by the client
// and appended to the tree; what a cell shows is drawn by the client's draw-cell callback,
// which the tree calls with a drawing context, the row, the cell's rectangle (in the tree's
// coordinates) and the column position.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>

#include "vekui/Export.h"
#include "vekui/Paintkit.h"
#include "vekui/UI_Node.h"

namespace vekui::ui {

// One row. Counted: the tree and every client holding a UI_MultiColumnTreeRowPtr keep it
// alive; the last reference destroys it.
class VEKUI_API UI_MultiColumnTreeRow {
public:
    UI_MultiColumnTreeRow();
    virtual ~UI_MultiColumnTreeRow();
    UI_MultiColumnTreeRow(const UI_MultiColumnTreeRow&) = delete;
    UI_MultiColumnTreeRow& operator=(const UI_MultiColumnTreeRow&) = delete;

    void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Nesting level in its tree: 0 for a top-level row.
    std::size_t GetDepth() const { return depth; }

private:
    friend class UI_MultiColumnTree;
    std::atomic<std::uint32_t> count{0};
    std::size_t depth = 0;
};

inline void intrusive_ptr_add_ref(UI_MultiColumnTreeRow* row) { row->AddRef(); }
inline void intrusive_ptr_release(UI_MultiColumnTreeRow* row) { row->Release(); }

using UI_MultiColumnTreeRowPtr = boost::intrusive_ptr<UI_MultiColumnTreeRow>;

struct UI_MultiColumnTreeColumn {
    std::uint32_t id = 0;
    vekcore::utility::UTF16String title;
    int width = 0;
};

class VEKUI_API UI_MultiColumnTreeHeaderRow {
public:
    UI_MultiColumnTreeHeaderRow();
    ~UI_MultiColumnTreeHeaderRow();
    UI_MultiColumnTreeHeaderRow(const UI_MultiColumnTreeHeaderRow&) = delete;
    UI_MultiColumnTreeHeaderRow& operator=(const UI_MultiColumnTreeHeaderRow&) = delete;

    static constexpr int kDefaultColumnWidth = 100;

    // Appends a column (default width) and returns its position. Column identifiers are the
    // client's; a second column with an identifier in use is refused (-1).
    int AppendColumn(std::uint32_t columnId, const vekcore::utility::UTF16String& title);
    // False for an unknown identifier or a negative width.
    bool SetColumnWidth(std::uint32_t columnId, int width);
    // The column at `position`, null past the last.
    const UI_MultiColumnTreeColumn* GetColumnAt(std::size_t position) const;
    std::size_t GetColumnCount() const { return columns.size(); }

private:
    std::vector<UI_MultiColumnTreeColumn> columns;
};

class VEKUI_API UI_MultiColumnTree : public UI_ControlView {
public:
    using SelectionChangedCallback = boost::function<void()>;
    using RowDoubleClickedCallback = boost::function<void(const UI_MultiColumnTreeRowPtr& row)>;
    using DrawCellOfRowCallback = boost::function<void(paintkit::DrawContext& context, const UI_MultiColumnTreeRowPtr& row,
                                                       const paintkit::Rect& cell, std::size_t columnPosition)>;

    static constexpr int kHeaderHeight = 18;
    static constexpr int kRowHeight = 18;

    explicit UI_MultiColumnTree(const NodeDescription& description);
    ~UI_MultiColumnTree() override;
    const char* GetNodeClass() const override { return "list"; }

    // ---- settings
    // Rows may be appended under other rows. Off: a parent given to AppendRow is ignored.
    void SetAllowChildren(bool on) { allowChildren = on; }
    bool GetAllowChildren() const { return allowChildren; }
    // The focused row is marked (a presentation setting).
    void SetIndicateFocus(bool on) { indicateFocus = on; }
    bool GetIndicateFocus() const { return indicateFocus; }
    // The selection may become empty by a click. Off: once a row is selected, one stays selected.
    void SetSupportNoneSelected(bool on) { supportNoneSelected = on; }
    bool GetSupportNoneSelected() const { return supportNoneSelected; }
    // A click below the last row clears the selection (when none-selected is supported).
    void SetSupportDeselectAllOnEmptyTreeClick(bool on) { deselectAllOnEmptyClick = on; }
    bool GetSupportDeselectAllOnEmptyTreeClick() const { return deselectAllOnEmptyClick; }
    // An extending click adds a row to the selection. Off: every click selects one row.
    void SetSupportMultipleSelections(bool on) { supportMultipleSelections = on; }
    bool GetSupportMultipleSelections() const { return supportMultipleSelections; }
    // Typing a letter selects the next row starting with it (a presentation setting).
    void SetSupportNonArrowKeysToSelectRow(bool on) { nonArrowKeysSelect = on; }
    bool GetSupportNonArrowKeysToSelectRow() const { return nonArrowKeysSelect; }
    // Every other row gets a tinted background (a presentation setting).
    void SetAlternateRowBackgrounds(bool on) { alternateRowBackgrounds = on; }
    bool GetAlternateRowBackgrounds() const { return alternateRowBackgrounds; }

    // ---- callbacks (each replaces the previous one; empty removes it)
    // After every change of the selection, whatever made it (a click, removed rows).
    void SetRowsSelectionChangedCallback(SelectionChangedCallback callback);
    void SetRowDoubleClickedCallback(RowDoubleClickedCallback callback);
    void SetDrawCellOfRowCallback(DrawCellOfRowCallback callback);

    // ---- header and rows
    UI_MultiColumnTreeHeaderRow& GetHeaderRow() { return header; }
    const UI_MultiColumnTreeHeaderRow& GetHeaderRow() const { return header; }

    // Appends `row` at the end, or after the last descendant of `parent` one level deeper
    // when children are allowed. `moreToCome` tells the tree that further rows follow at
    // once, so it may leave its layout until the last one. A row already in the tree, or a
    // parent that is not, is refused (false).
    bool AppendRow(const UI_MultiColumnTreeRowPtr& row, const UI_MultiColumnTreeRowPtr& parent = {},
                   bool moreToCome = false);
    // Removes every row; a selection that was not empty becomes empty (and is reported).
    void RemoveAllRows();
    std::size_t GetRowCount() const { return rows.size(); }
    // Rows in display order.
    const std::vector<UI_MultiColumnTreeRowPtr>& GetRows() const { return rows; }
    // Display position of `row`, -1 when it is not in the tree.
    int GetRowPosition(const UI_MultiColumnTreeRow* row) const;

    bool IsAnyRowSelected() const;
    // Selected rows in display order.
    std::vector<UI_MultiColumnTreeRowPtr> GetSelectedRows() const;
    bool IsRowSelected(std::size_t position) const;
    // Selects exactly the given row (none when it is not in the tree), by program: the
    // selection-changed callback runs when the selection changes.
    void SelectRow(const UI_MultiColumnTreeRowPtr& row);

    // Cell rectangle in the tree's coordinates: below the header, one row height per row,
    // columns side by side by their widths.
    paintkit::Rect GetCellRect(std::size_t rowPosition, std::size_t columnPosition) const;
    // Calls the draw-cell callback for one cell (the callback clips for itself); false when
    // the cell does not exist or there is no callback.
    bool DrawCell(paintkit::DrawContext& context, std::size_t rowPosition, std::size_t columnPosition);

    // ---- user input
    // A click on the row at `position`; `extend` is the modifier that adds to a multiple
    // selection (ignored unless multiple selections are supported).
    bool ClickRow(std::size_t position, bool extend = false);
    // A click below the last row.
    bool ClickEmptyArea();
    // A double click: the first click selects the row, then the double-click callback runs.
    bool DoubleClickRow(std::size_t position);

private:
    void setSelection(std::vector<bool> selection);

    bool allowChildren = true;
    bool indicateFocus = false;
    bool supportNoneSelected = true;
    bool deselectAllOnEmptyClick = false;
    bool supportMultipleSelections = true;
    bool nonArrowKeysSelect = true;
    bool alternateRowBackgrounds = false;
    bool layoutPending = false;

    SelectionChangedCallback selectionChanged;
    RowDoubleClickedCallback rowDoubleClicked;
    DrawCellOfRowCallback drawCell;

    UI_MultiColumnTreeHeaderRow header;
    std::vector<UI_MultiColumnTreeRowPtr> rows;
    std::vector<bool> selected;   // parallel to rows
};

}  // namespace vekui::ui
