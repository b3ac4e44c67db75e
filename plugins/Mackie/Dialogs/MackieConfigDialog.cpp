/*
 * Runs the unit list dialog on its own copy of the chain, with the list and buttons of the
 * archived layout wired to member handlers. Rows carry no data of their own: `rowIndex` maps each
 * row pointer to its position in `configs`, and drawCell renders each cell from `configs` through
 * that map. Add, edit and remove first change `configs` and then call buildRows. buildRows drops
 * every row and the map and recreates one row per unit, so a row's position always matches its
 * unit's position. The free functions run the dialog modally, and for the stored settings they
 * read the chain and write it back.
 */
#include "Dialogs/MackieConfigDialog.h"

#include <string>

#include <boost/bind/bind.hpp>

#include "Dialogs/MackieDeviceConfigDialog.h"
#include "Dialogs/ModelTable.h"
#include "Dialogs/TypedNode.h"
#include "Settings.h"
#include "vekcore/Config.h"

namespace mackiecontroller {

namespace {

using vekcore::utility::UTF16String;
using vekui::ui::OS_Dialog;
using vekui::ui::UI_Button;
using vekui::ui::UI_Checkbox;
using vekui::ui::UI_MultiColumnTree;
using vekui::ui::UI_MultiColumnTreeRow;
using vekui::ui::UI_MultiColumnTreeRowPtr;

// Column identifiers of the list: the unit's number in the chain, and its model.
constexpr std::uint32_t kNumberColumn = 1;
constexpr std::uint32_t kTypeColumn = 2;

// Cell text: inset from the cell's left edge, baseline above its bottom edge.
constexpr int kTextInset = 6;
constexpr int kBaselineLift = 4;
constexpr float kCellFontSize = 11;

UTF16String Localize(const char* key) { return vekcore::config::Localizer::Get().Localize(key); }

} // namespace

// DialogToolkit holds references, so the resources and drawing supplier it names must outlive this
// dialog. `configs` is copied, so the caller's chain is left alone until OK.
MackieConfigDialog::MackieConfigDialog(const DialogToolkit& toolkit, void* parentWindow,
                                       const DeviceConfigList& configs)
    : UI_ArchivedDialog("MackieConfig", toolkit.drawing, toolkit.resources,
                        Localize("$$$/mackiecontroller/ConfigDialog/DialogTitle=Configure Mackie Control"),
                        parentWindow),
      toolkit(toolkit),
      configs(configs) {
    UI_Button& okButton = GetTypedNode<UI_Button>(*this, "OkButton");
    UI_Button& cancelButton = GetTypedNode<UI_Button>(*this, "CancelButton");
    UI_Button& addButton = GetTypedNode<UI_Button>(*this, "AddButton");
    // Remove and Edit are kept as members because updateButtons toggles them after construction.
    // The other buttons are only needed here.
    removeButton = &GetTypedNode<UI_Button>(*this, "RemoveButton");
    editButton = &GetTypedNode<UI_Button>(*this, "EditButton");
    // Part of the layout, but nothing acts on it.
    GetTypedNode<UI_Checkbox>(*this, "UpdateTextCheckBox");
    deviceList = &GetTypedNode<UI_MultiColumnTree>(*this, "DeviceList");

    // The list is flat, allows one selection or none, and clears the selection on a click in its
    // empty area. updateButtons depends on that "none selected" state to disable Remove and Edit.
    deviceList->SetAllowChildren(false);
    deviceList->SetIndicateFocus(true);
    deviceList->SetSupportNoneSelected(true);
    deviceList->SetSupportDeselectAllOnEmptyTreeClick(true);
    deviceList->SetSupportMultipleSelections(false);
    deviceList->SetAlternateRowBackgrounds(true);
    deviceList->SetSupportNonArrowKeysToSelectRow(false);

    using namespace boost::placeholders;
    // The handlers are bound to a raw `this`, which holds only while the list belongs to this
    // dialog.
    deviceList->SetRowsSelectionChangedCallback(boost::bind(&MackieConfigDialog::updateButtons, this));
    deviceList->SetRowDoubleClickedCallback(boost::bind(&MackieConfigDialog::edit, this));
    deviceList->SetDrawCellOfRowCallback(boost::bind(&MackieConfigDialog::drawCell, this, _1, _2, _3, _4));

    vekui::ui::UI_MultiColumnTreeHeaderRow& header = deviceList->GetHeaderRow();
    header.AppendColumn(kNumberColumn, UTF16String());
    header.SetColumnWidth(kNumberColumn, 24);
    header.AppendColumn(kTypeColumn, Localize("$$$/mackiecontroller/DeviceList/Type=Type"));
    header.SetColumnWidth(kTypeColumn, 180);

    SetButtons(&okButton, &cancelButton);
    vekui::ui::FlipNodePositionsOnMac(okButton, cancelButton);

    addButton.NotifyWhenChanged(boost::bind(&MackieConfigDialog::add, this));
    removeButton->NotifyWhenChanged(boost::bind(&MackieConfigDialog::remove, this));
    editButton->NotifyWhenChanged(boost::bind(&MackieConfigDialog::edit, this));

    // The list is still empty here, so Remove and Edit start disabled.
    updateButtons();
    buildRows();
}

MackieConfigDialog::~MackieConfigDialog() = default;

void MackieConfigDialog::buildRows() {
    deviceList->RemoveAllRows();
    // The map is cleared together with the rows, so no stale row pointer can still map to a unit.
    rowIndex.clear();
    for (std::size_t i = 0; i < configs.size(); ++i) {
        UI_MultiColumnTreeRowPtr row(new UI_MultiColumnTreeRow());
        rowIndex[row] = i;
        deviceList->AppendRow(row, UI_MultiColumnTreeRowPtr(), i + 1 < configs.size());
    }
}

void MackieConfigDialog::updateButtons() {
    const bool selected = deviceList->IsAnyRowSelected();
    removeButton->UI_SetDisabled(!selected);
    editButton->UI_SetDisabled(!selected);
}

bool MackieConfigDialog::selectedUnit(std::size_t& unit) const {
    const std::vector<UI_MultiColumnTreeRowPtr> selected = deviceList->GetSelectedRows();
    // Only the first selected row counts, which matches the single-selection setup. The bounds
    // check guards against an entry that points past `configs`.
    if (selected.empty()) return false;
    const auto found = rowIndex.find(selected.front());
    if (found == rowIndex.end() || found->second >= configs.size()) return false;
    unit = found->second;
    return true;
}

void MackieConfigDialog::add() {
    // With empty port ids, the settings dialog preselects the first port of each direction.
    MackieDeviceConfigDialog settings(toolkit, GetPlatformWindow(), std::u16string(), std::u16string());
    // On Cancel, or when either direction has no port, `configs` and the rows stay as they were.
    if (settings.RunModal() != OS_Dialog::kResultOK) return;
    DeviceConfig config;
    // Without a port of each direction there is no complete unit to add.
    if (!settings.GetSelectedPorts(config.inputPortId, config.outputPortId)) return;
    config.modelId = settings.GetModelId();
    configs.push_back(std::move(config));
    buildRows();
}

void MackieConfigDialog::edit() {
    std::size_t unit = 0;
    if (!selectedUnit(unit)) return;
    MackieDeviceConfigDialog settings(toolkit, GetPlatformWindow(), configs[unit].inputPortId,
                                      configs[unit].outputPortId);
    // A model byte outside the table shows as the first entry, so confirming stores that model
    // instead.
    settings.GetDeviceTypePopup().SetValue(ModelPopupIndex(configs[unit].modelId));
    if (settings.RunModal() != OS_Dialog::kResultOK) return;
    std::u16string input;
    std::u16string output;
    // On an incomplete port choice the whole edit is dropped, and the unit keeps its old ports and
    // model.
    if (!settings.GetSelectedPorts(input, output)) return;
    configs[unit].inputPortId = std::move(input);
    configs[unit].outputPortId = std::move(output);
    configs[unit].modelId = settings.GetModelId();
    buildRows();
}

void MackieConfigDialog::remove() {
    std::size_t unit = 0;
    // Erasing shifts later units down by one, so the rows are rebuilt to match. The rebuild also
    // runs when nothing was selected.
    if (selectedUnit(unit)) configs.erase(configs.begin() + static_cast<std::ptrdiff_t>(unit));
    buildRows();
}

void MackieConfigDialog::drawCell(vekui::paintkit::DrawContext& context, const UI_MultiColumnTreeRowPtr& row,
                                  const vekui::paintkit::Rect& cell, std::size_t columnPosition) {
    // The callback passes the column's position, and the column's id decides what is drawn. Unit 0
    // shows "1" in the number column, and its model's row text in the type column.
    const vekui::ui::UI_MultiColumnTreeColumn* column = deviceList->GetHeaderRow().GetColumnAt(columnPosition);
    const auto found = rowIndex.find(row);
    if (column == nullptr || found == rowIndex.end() || found->second >= configs.size()) return;

    UTF16String text;
    if (column->id == kNumberColumn) {
        const std::string number = std::to_string(found->second + 1);
        // std::to_string gives only ASCII digits, so widening each char gives the same text in
        // UTF-16.
        text.assign(number.begin(), number.end());
    } else if (column->id == kTypeColumn) {
        text = ModelRowText(configs[found->second].modelId);
    }
    // An unknown column, or a row outside the chain, draws nothing and leaves the context state
    // untouched.
    if (text.empty()) return;

    // Saving and restoring the state keeps this cell's clip, font and colour from leaking into
    // other cells.
    context.SaveState();
    deviceList->UI_ClipToRect(context, cell);
    context.SetFont(vekui::ui::GetFontName(vekui::ui::kFontDialog), kCellFontSize);
    context.SetColor(vekui::ui::GetColor(deviceList->UI_IsDisabled() ? vekui::ui::kColorListTextDisabled
                                                                      : vekui::ui::kColorListText));
    // The text is cut to the width that remains after the left inset, so it never runs past the
    // cell's right edge.
    text = context.TruncateString(text, cell.width - kTextInset, vekui::paintkit::kTruncateEnd);
    context.DrawString(text, {cell.left + kTextInset, cell.top + cell.height - kBaselineLift});
    context.RestoreState();
}

std::optional<DeviceConfigList> RunUnitListDialog(const DialogToolkit& toolkit, void* parentWindow,
                                                  const DeviceConfigList& configs) {
    MackieConfigDialog dialog(toolkit, parentWindow, configs);
    // On OK the caller gets a copy of the edited chain. The dialog itself lives only for this
    // call.
    if (dialog.RunModal() != OS_Dialog::kResultOK) return std::nullopt;
    return dialog.GetConfigs();
}

bool RunMackieConfigDialog(const DialogToolkit& toolkit, void* parentWindow,
                           vekcore::proplist::PropList& portConfiguration) {
    const std::optional<DeviceConfigList> edited =
        RunUnitListDialog(toolkit, parentWindow, ReadDeviceConfigs(portConfiguration));
    // On Cancel `portConfiguration` is not touched.
    if (!edited) return false;
    WriteDeviceConfigs(*edited, portConfiguration);
    return true;
}

} // namespace mackiecontroller
