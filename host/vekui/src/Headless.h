// The headless back-end's modal loop, called by OS_Dialog::RunModal.
#pragma once

namespace vekui::ui {
class OS_Dialog;
}

namespace vekui::detail {

// Runs until the dialog is ending (EndModal was called).
void RunModalLoop(ui::OS_Dialog& dialog);

}  // namespace vekui::detail
