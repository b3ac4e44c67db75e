// The unit list dialog, the plug-in's configuration dialog: the chain of configured units,
// one row each, with Add, Edit and Remove. It works on a copy of the chain; OK hands the
// edited copy back, Cancel drops it.
#ifndef MACKIE_DIALOGS_MACKIECONFIGDIALOG_H
#define MACKIE_DIALOGS_MACKIECONFIGDIALOG_H

#include <cstddef>
#include <map>
#include <optional>

#include "DeviceConfig.h"
#include "Dialogs/DialogToolkit.h"
#include "vekcore/PropList.h"
#include "vekui/UI_Dialog.h"
#include "vekui/UI_MultiColumnTree.h"

namespace mackiecontroller {

class MackieConfigDialog : public vekui::ui::UI_ArchivedDialog {
public:
    MackieConfigDialog(const DialogToolkit& toolkit, void* parentWindow, const DeviceConfigList& configs);
    ~MackieConfigDialog() override;

    DeviceConfigList GetConfigs() const { return configs; }

private:
    void buildRows();
    void updateButtons();
    void add();
    void edit();
    void remove();
    // Position in `configs` of the first selected row, if any.
    bool selectedUnit(std::size_t& unit) const;
    void drawCell(vekui::paintkit::DrawContext& context, const vekui::ui::UI_MultiColumnTreeRowPtr& row,
                  const vekui::paintkit::Rect& cell, std::size_t columnPosition);

    DialogToolkit toolkit;
    DeviceConfigList configs;
    vekui::ui::UI_MultiColumnTree* deviceList = nullptr;
    vekui::ui::UI_Button* editButton = nullptr;
    vekui::ui::UI_Button* removeButton = nullptr;
    // Row -> position of its unit in `configs`; valid until the rows are rebuilt.
    std::map<vekui::ui::UI_MultiColumnTreeRowPtr, std::size_t> rowIndex;
};

// Runs the unit list on `configs`: the edited chain when the user confirms, nothing otherwise.
std::optional<DeviceConfigList> RunUnitListDialog(const DialogToolkit& toolkit, void* parentWindow,
                                                  const DeviceConfigList& configs);

// Runs the unit list on the chain stored in `portConfiguration` (a "PortConfiguration" list);
// when the user confirms, writes the edited chain back into it and answers true. Otherwise the
// list stays as it was.
bool RunMackieConfigDialog(const DialogToolkit& toolkit, void* parentWindow,
                           vekcore::proplist::PropList& portConfiguration);

} // namespace mackiecontroller

#endif
