#include "Dialogs/MackieDeviceConfigDialog.h"

#include <utility>

#include "Dialogs/ModelTable.h"
#include "Dialogs/TypedNode.h"
#include "vekcore/Config.h"

namespace mackiecontroller {

namespace {

using vekcore::utility::UTF16String;
using vekui::ui::UI_Button;
using vekui::ui::UI_Popup;

// The dialog's own MIDI client; it only lists ports and never opens one.
constexpr const char16_t* kMidiClientName = u"Wavelark.ControlSurface.Mackie";

UTF16String Localize(const char* key) { return vekcore::config::Localizer::Get().Localize(key); }

UTF16String ToLibrary(const std::u16string& text) { return UTF16String(text.begin(), text.end()); }

// Fills a port popup with the ports' names and selects the one whose identity string is
// `wantedId` (the first when none is); an empty popup says so and is disabled.
template <typename PortList>
void FillPortPopup(UI_Popup& popup, const PortList& ports, const std::u16string& wantedId,
                   const UTF16String& noDevicesText) {
    int selected = 0;
    for (const auto& port : ports.ports) {
        const int index = popup.AddItem(ToLibrary(port->GetName()));
        if (port->GetID() == wantedId) selected = index;
    }
    if (popup.Empty()) {
        popup.SetValueString(noDevicesText, true);
        popup.UI_SetDisabled(true);
    } else {
        popup.SetValue(selected);
    }
}

} // namespace

MackieDeviceConfigDialog::MackieDeviceConfigDialog(const DialogToolkit& toolkit, void* parentWindow,
                                                   const std::u16string& inputPortId,
                                                   const std::u16string& outputPortId)
    : UI_ArchivedDialog("MackieMidiConfig", toolkit.drawing, toolkit.resources,
                        Localize("$$$/mackiecontroller/ConfigDialog/DialogTitle=Configure Mackie Control"),
                        parentWindow) {
    midiHost = vekmidi::CreateMidiHost(kMidiClientName);
    portEnumerator = vekmidi::CreateMidiPortEnumerator(midiHost);

    UI_Button& okButton = GetTypedNode<UI_Button>(*this, "OkButton");
    UI_Button& cancelButton = GetTypedNode<UI_Button>(*this, "CancelButton");
    deviceTypePopup = &GetTypedNode<UI_Popup>(*this, "DeviceTypePopup");
    inputDevicePopup = &GetTypedNode<UI_Popup>(*this, "InputDevicePopup");
    outputDevicePopup = &GetTypedNode<UI_Popup>(*this, "OutputDevicePopup");

    SetButtons(&okButton, &cancelButton);
    vekui::ui::FlipNodePositionsOnMac(okButton, cancelButton);

    const UTF16String noDevices = Localize("$$$/mackiecontroller/NoMidiDevices=No MIDI Devices Detected");

    for (const ModelEntry& model : kModelTable) deviceTypePopup->AddItem(Localize(model.popupKey));
    deviceTypePopup->SetValue(0);

    // The ports present now; plugging or unplugging while the dialog is open changes nothing
    // here (a vanished port can still be chosen and is stored by its identity string).
    inputPorts = portEnumerator->GetInputPorts();
    FillPortPopup(*inputDevicePopup, inputPorts, inputPortId, noDevices);
    outputPorts = portEnumerator->GetOutputPorts();
    FillPortPopup(*outputDevicePopup, outputPorts, outputPortId, noDevices);
}

MackieDeviceConfigDialog::~MackieDeviceConfigDialog() = default;

bool MackieDeviceConfigDialog::GetSelectedPorts(std::u16string& inputPortId, std::u16string& outputPortId) const {
    std::u16string input;
    std::u16string output;
    bool complete = false;
    const int i = inputDevicePopup->GetValue();
    if (i >= 0 && static_cast<std::size_t>(i) < inputDevicePopup->Size() &&
        static_cast<std::size_t>(i) < inputPorts.ports.size()) {
        input = inputPorts.ports[static_cast<std::size_t>(i)]->GetID();
        const int j = outputDevicePopup->GetValue();
        if (j >= 0 && static_cast<std::size_t>(j) < outputDevicePopup->Size() &&
            static_cast<std::size_t>(j) < outputPorts.ports.size()) {
            output = outputPorts.ports[static_cast<std::size_t>(j)]->GetID();
            complete = true;
        }
    }
    inputPortId = std::move(input);
    outputPortId = std::move(output);
    return complete;
}

std::uint8_t MackieDeviceConfigDialog::GetModelId() const {
    return ModelForPopupIndex(deviceTypePopup->GetValue());
}

} // namespace mackiecontroller
