// The configuration dialog driven by any sequence of a user's actions in whichever dialog is
// waiting (the chain list or the unit settings): clicks, row choices, popup choices, the close
// box. Whatever the user did, the dialog ends, the settings text written afterwards reads
// again to itself, and the surface runs on.
#include "FuzzRig.h"

#include <string>
#include <vector>

#include "vekui/HeadlessDriver.h"

using mackiefuzz::Fail;
using mackiefuzz::FuzzRig;
using mackiefuzz::Input;
using vekui::headless::DialogDriver;

namespace {

const char* const kButtons[] = {"AddButton", "EditButton", "RemoveButton", "OkButton", "CancelButton",
                                "UpdateTextCheckBox"};
const char* const kPopups[] = {"DeviceTypePopup", "InputDevicePopup", "OutputDevicePopup"};

// One user action chosen by two bytes; controls the waiting dialog does not have are left alone.
vekui::headless::Step Action(std::uint8_t op, std::uint8_t value) {
    return [op, value](DialogDriver& d) {
        switch (op % 6) {
            case 0:
            case 1: {
                const char* button = kButtons[value % 6];
                if (d.Exists(button)) d.Click(button);
                break;
            }
            case 2:
                if (d.Exists("DeviceList")) d.ClickRow("DeviceList", value % 5, (value & 0x80) != 0);
                break;
            case 3:
                if (d.Exists("DeviceList")) {
                    if (value & 1)
                        d.DoubleClickRow("DeviceList", (value >> 1) % 5);
                    else
                        d.ClickEmptyArea("DeviceList");
                }
                break;
            case 4: {
                const char* popup = kPopups[value % 3];
                if (d.Exists(popup)) d.Choose(popup, static_cast<int>(value >> 2) % 6 - 1);
                break;
            }
            case 5:
                d.Close();
                break;
        }
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRig& rig = FuzzRig::Get();
    rig.ExpectModelMismatch(true);
    Input in(data, size);
    vekui::headless::Reset();
    const OrvexInstanceData instance = rig.NewInstance();
    const bool withSurface = in.Bool();
    if (withSurface) rig.StartSurface(instance);
    else if (rig.Plugin().SetSettingsText(instance, rig.ChainText()) != errNone) Fail("the chain was refused");

    for (int run = 0; run < 3 && !in.Empty(); ++run) {
        vekui::headless::Reset();
        for (int step = 0; step < 48 && !in.Empty(); ++step) {
            const std::uint8_t op = in.Byte();
            vekui::headless::PushStep(Action(op, in.Byte()));
        }
        // However the user's actions went, the dialogs are closed in the end.
        for (int i = 0; i < 4; ++i) vekui::headless::PushStep([](DialogDriver& d) { d.Close(); });
        OrvexBool confirmed = 0;
        const OrvexErr err =
            rig.Plugin().PluginSuite()->RunConfigurationDialog(instance, nullptr, &confirmed);
        if (err != errNone) Fail("RunConfigurationDialog failed: " + std::to_string(err));
        if (vekui::headless::RunningDialogs() != 0) Fail("a dialog is still running");
        for (const std::string& problem : vekui::headless::TakeProblems()) {
            // Steps left over once the dialog ended are expected; anything else is not.
            if (problem.find("queue") == std::string::npos) Fail("dialog driver: " + problem);
        }
        const hostsim::StringResult text = rig.Plugin().GetSettingsText(instance);
        if (text.result != errNone) Fail("GetSettings failed after the dialog");
        if (rig.Plugin().SetSettingsText(instance, text.text) != errNone) Fail("settings after the dialog do not read");
        if (rig.Plugin().GetSettingsText(instance).text != text.text) Fail("settings after the dialog are not stable");
        if (withSurface) rig.Tick();
    }
    vekui::headless::Reset();
    rig.EndRun(instance);
    return 0;
}
