// The unit settings dialog: the model of one unit and the MIDI input and output port it uses,
// chosen from the ports present when the dialog is built. Ports are listed by display name and
// remembered by identity string.
#ifndef MACKIE_DIALOGS_MACKIEDEVICECONFIGDIALOG_H
#define MACKIE_DIALOGS_MACKIEDEVICECONFIGDIALOG_H

#include <cstdint>
#include <string>

#include "Dialogs/DialogToolkit.h"
#include "vekmidi/vekmidi.h"
#include "vekui/UI_Dialog.h"

namespace mackiecontroller {

class MackieDeviceConfigDialog : public vekui::ui::UI_ArchivedDialog {
public:
    // Preselects the ports with the given identity strings where present; the first port of
    // each direction otherwise (an empty string included).
    MackieDeviceConfigDialog(const DialogToolkit& toolkit, void* parentWindow, const std::u16string& inputPortId,
                             const std::u16string& outputPortId);
    ~MackieDeviceConfigDialog() override;

    // The identity strings of the chosen ports; true only when both directions had a port to
    // choose. On false the input one may still be filled.
    bool GetSelectedPorts(std::u16string& inputPortId, std::u16string& outputPortId) const;
    // The model byte of the type popup's choice.
    std::uint8_t GetModelId() const;
    // The type popup, which the unit list sets to the edited unit's model.
    vekui::ui::UI_Popup& GetDeviceTypePopup() { return *deviceTypePopup; }

private:
    vekmidi::MidiHostPtr midiHost;
    vekmidi::MidiPortEnumeratorPtr portEnumerator;
    vekmidi::MidiInputPortList inputPorts;     // one to one with the input popup's items
    vekmidi::MidiOutputPortList outputPorts;   // one to one with the output popup's items
    vekui::ui::UI_Popup* deviceTypePopup = nullptr;
    vekui::ui::UI_Popup* inputDevicePopup = nullptr;
    vekui::ui::UI_Popup* outputDevicePopup = nullptr;
};

} // namespace mackiecontroller

#endif
