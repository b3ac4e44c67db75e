// The unit list and unit settings dialogs as a user meets them: opened through the plug-in
// suite's RunConfigurationDialog, every click taken from the headless driver, the result read
// back from the settings and from the units on the virtual MIDI devices.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "win32stub/VirtualMidi.h"

namespace dialogtest {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using mackietest::Bytes;

// The greeting the surface sends when it opens a unit. Tests compare it as hex against what a unit
// receives.
const Bytes kIdentityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

using ConfigurationDialog = DialogTest;

// Each Then step runs, in order, against the next dialog the driver sees. Click returns false on a
// disabled button, so Edit and Remove do nothing while the list is empty.
TEST_F(ConfigurationDialog, EmptyListHasEditAndRemoveDisabledAndOkStoresAnEmptyChain) {
    int parentMarker = 0;
    Then([&](DialogDriver& d) {
        EXPECT_EQ(&parentMarker, d.ParentWindow());
        EXPECT_EQ("dialog \"Configure Mackie Control\" (MackieConfig, 476x258)\n"
                  "  list DeviceList\n"
                  "    columns: \"\" 24 | \"Type\" 180\n"
                  "    (no rows)\n"
                  "  button EditButton \"Edit\" disabled\n"
                  "  button AddButton \"Add\"\n"
                  "  button RemoveButton \"Remove\" disabled\n"
                  "  divider\n"
                  "  checkbox UpdateTextCheckBox \"Update text display in real-time\" unchecked hidden\n"
                  "  button OkButton \"OK\" default\n"
                  "  button CancelButton \"Cancel\"\n",
                  d.Render());
        EXPECT_FALSE(d.Click("EditButton"));
        EXPECT_FALSE(d.Click("RemoveButton"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    // Checked before the run, so the later true result can only come from OK writing the chain.
    ASSERT_FALSE(HasPortConfiguration());

    // The marker's address goes in as the parent, and the first step checks that the driver gives
    // back the same address.
    const DialogRun run = RunDialog(&parentMarker);
    EXPECT_EQ(errNone, run.result);
    EXPECT_EQ(1, run.confirmed);
    EXPECT_TRUE(HasPortConfiguration()) << "confirming stores the (empty) chain";
    EXPECT_TRUE(StoredChain().empty());
}

// Rig units 0x14 and 0x15 appear in the popups as "MCU 1" and "XT 2". Three steps follow: the list
// clicks Add, the settings dialog picks the XT model and ports, and the rebuilt list is checked
// before Add is clicked again.
TEST_F(ConfigurationDialog, AddOffersThePresentPortsAndAppendsTheChosenUnit) {
    const auto& mcu = rig.AddUnit(0x14);
    const auto& xt = rig.AddUnit(0x15);
    void* listWindow = nullptr;
    Then([&](DialogDriver& d) {
        listWindow = d.PlatformWindow();
        EXPECT_TRUE(d.Click("AddButton"));
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ("MackieMidiConfig", d.Layout());
        EXPECT_EQ(listWindow, d.ParentWindow()) << "the settings dialog belongs to the list's window";
        EXPECT_EQ("dialog \"Configure Mackie Control\" (MackieMidiConfig, 446x160)\n"
                  "  text \"Device Type:\"\n"
                  "  text \"MIDI Input Device:\"\n"
                  "  text \"MIDI Output Device:\"\n"
                  "  popup DeviceTypePopup = \"Mackie Control\" (4 items)\n"
                  "  popup InputDevicePopup = \"MCU 1\" (2 items)\n"
                  "  popup OutputDevicePopup = \"MCU 1\" (2 items)\n"
                  "  button OkButton \"OK\" default\n"
                  "  button CancelButton \"Cancel\"\n",
                  d.Render());
        EXPECT_EQ((std::vector<std::string>{"Mackie Control", "Mackie Control XT", "Logic Control", "Logic Control XT"}),
                  d.PopupItems("DeviceTypePopup"));
        EXPECT_EQ((std::vector<std::string>{"MCU 1", "XT 2"}), d.PopupItems("InputDevicePopup"));
        EXPECT_TRUE(d.Choose("DeviceTypePopup", "Mackie Control XT"));
        EXPECT_TRUE(d.Choose("InputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ("MackieConfig", d.Layout());
        // Rows are numbered from 1. In the cell operations below, x 30 is the column's left edge
        // 24 plus the inset 6, and y 32 is the cell top 18 plus its height 18, less 4.
        EXPECT_EQ((Rows{{"1", "Mackie Control XT"}}), d.RowTexts("DeviceList"));
        // How a cell is drawn: inset 6, baseline 4 above the bottom, clipped to the cell.
        EXPECT_EQ((std::vector<std::string>{"save", "clip 24,18,180,18", "font Segoe UI 11", "color #000000",
                                            "text 30,32 \"Mackie Control XT\"", "restore"}),
                  d.CellOperations("DeviceList", 0, 1));
        EXPECT_FALSE(d.IsEnabled("EditButton")) << "no row is selected after the rows are rebuilt";
        EXPECT_TRUE(d.Click("AddButton"));
    });
    // A second unit with the preselected first ports and model.
    ThenClick("OkButton");
    // The step above confirms the second settings dialog unchanged; this one confirms the list.
    ThenClick("OkButton");

    const DialogRun run = RunDialog();
    EXPECT_EQ(errNone, run.result);
    EXPECT_EQ(1, run.confirmed);
    // The chain keeps list order: the XT chosen first, then the unit added with the preselected
    // model 0x14.
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(xt, 0x15), UnitOf(mcu, 0x14)}), StoredChain());
}

// Without a port in each direction the settings dialog cannot name a complete unit: OK there
// adds nothing.
struct MissingDevices {
    // `inputs` and `outputs` say whether a stub device is added in each direction; no rig units
    // exist in these cases.
    const char* name;
    bool inputs;
    bool outputs;
};

class AddWithMissingDevices : public DialogTest, public ::testing::WithParamInterface<MissingDevices> {};

TEST_P(AddWithMissingDevices, ShowsNoMidiDevicesDetectedAndAddsNothing) {
    if (GetParam().inputs) win32stub::AddInputDevice({65, 7, u"Keys In"});
    if (GetParam().outputs) win32stub::AddOutputDevice({65, 7, u"Keys Out"});
    ThenClick("AddButton");
    Then([&](DialogDriver& d) {
        for (const char* popup : {"InputDevicePopup", "OutputDevicePopup"}) {
            // Picks whether the direction of this popup has a device.
            const bool present = std::string(popup) == "InputDevicePopup" ? GetParam().inputs : GetParam().outputs;
            SCOPED_TRACE(popup);
            EXPECT_EQ(present, d.IsEnabled(popup));
            if (!present) {
                EXPECT_EQ("No MIDI Devices Detected", d.PopupText(popup));
                EXPECT_TRUE(d.PopupItems(popup).empty());
                EXPECT_FALSE(d.Choose(popup, 0));
            }
        }
        EXPECT_NE(std::string::npos, d.Render().find("= \"No MIDI Devices Detected\" (0 items) disabled\n")) << d.Render();
        // OK is accepted, but with a port missing the settings dialog has no complete unit, so the
        // list below stays empty.
        EXPECT_TRUE(d.Click("OkButton"));
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ((Rows{}), d.RowTexts("DeviceList"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    const DialogRun run = RunDialog();
    // Confirming the list stores an empty chain.
    EXPECT_EQ(1, run.confirmed);
    EXPECT_TRUE(StoredChain().empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, AddWithMissingDevices,
                         ::testing::Values(MissingDevices{"None", false, false}, MissingDevices{"InputsOnly", true, false},
                                           MissingDevices{"OutputsOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Edit opens the settings dialog on the selected unit, from the button or by a double click.
enum class EditBy { Button, DoubleClick };

// Both ways of opening must lead to the same settings dialog. The button needs a selected row
// first, which is what enables Edit.
class EditUnit : public DialogTest, public ::testing::WithParamInterface<EditBy> {
protected:
    // Opens Edit on row `row` of the list.
    static void OpenEdit(DialogDriver& d, std::size_t row) {
        if (GetParam() == EditBy::Button) {
            EXPECT_TRUE(d.ClickRow("DeviceList", row));
            EXPECT_TRUE(d.IsEnabled("EditButton"));
            EXPECT_TRUE(d.Click("EditButton"));
        } else {
            EXPECT_TRUE(d.DoubleClickRow("DeviceList", row));
        }
    }
};

// Row 1 is the XT. Popup index 3 is Logic Control XT, byte 0x11, and the input moves to MCU 1, so
// the stored unit becomes {0x11, mcu input, xt output}, while row 0 stays as stored.
TEST_P(EditUnit, ChangesModelAndPortsOfTheSelectedUnitOnly) {
    const auto& mcu = rig.AddUnit(0x14);
    const auto& xt = rig.AddUnit(0x15);
    StoreChain({&mcu, &xt});
    Then([&](DialogDriver& d) { OpenEdit(d, 1); });
    Then([&](DialogDriver& d) {
        EXPECT_EQ("Mackie Control XT", d.PopupText("DeviceTypePopup"));
        EXPECT_EQ("XT 2", d.PopupText("InputDevicePopup"));
        EXPECT_EQ("XT 2", d.PopupText("OutputDevicePopup"));
        EXPECT_TRUE(d.Choose("DeviceTypePopup", 3));
        EXPECT_TRUE(d.Choose("InputDevicePopup", "MCU 1"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ((Rows{{"1", "Mackie Control"}, {"2", "Logic Control XT"}}), d.RowTexts("DeviceList"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    EXPECT_EQ(1, RunDialog().confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(mcu), {0x11, mcu.InputPortId(), xt.OutputPortId()}}), StoredChain());
}

// Here the second rig unit has model byte 0x11. OK without changes keeps row 1 as it was, and
// Cancel drops the new type and output chosen for row 0.
TEST_P(EditUnit, ConfirmedWithoutChangesKeepsTheUnitAndCancelledChangesNothing) {
    const auto& mcu = rig.AddUnit(0x14);
    const auto& xt = rig.AddUnit(0x11);
    StoreChain({&mcu, &xt});
    Then([&](DialogDriver& d) { OpenEdit(d, 1); });
    ThenClick("OkButton");
    Then([&](DialogDriver& d) { OpenEdit(d, 0); });
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.Choose("DeviceTypePopup", 2));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", 1));
        EXPECT_TRUE(d.Click("CancelButton"));
    });
    ThenClick("OkButton");
    EXPECT_EQ(1, RunDialog().confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(mcu), UnitOf(xt)}), StoredChain());
}

INSTANTIATE_TEST_SUITE_P(Open, EditUnit, ::testing::Values(EditBy::Button, EditBy::DoubleClick),
                         [](const auto& info) { return info.param == EditBy::Button ? "Button" : "DoubleClick"; });

TEST_F(ConfigurationDialog, EditReplacesAStoredPortThatIsNotPresentWithTheFirstPresentOne) {
    const auto& mcu = rig.AddUnit(0x14);
    const auto& xt = rig.AddUnit(0x15);
    // A unit outside the rig, stored and then unplugged, so that neither of its ports is present
    // when the dialog opens.
    mackietest::EmulatedUnit gone(0x15, u"Gone", 9);
    StoreChain({&gone});
    gone.Unplug();
    Then([&](DialogDriver& d) { EXPECT_TRUE(d.DoubleClickRow("DeviceList", 0)); });
    Then([&](DialogDriver& d) {
        // The missing input falls back to the first present port, index 0. The stored model 0x15
        // is kept, since only the output is chosen here.
        EXPECT_EQ(0, d.PopupValue("InputDevicePopup"));
        EXPECT_EQ("MCU 1", d.PopupText("InputDevicePopup"));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    ThenClick("OkButton");
    EXPECT_EQ(1, RunDialog().confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{{0x15, mcu.InputPortId(), xt.OutputPortId()}}), StoredChain());
}

// Removing row 0 moves the others up and renumbers them from 1, and clears the selection, which
// disables Edit and Remove.
TEST_F(ConfigurationDialog, RemovingTheFirstOfThreeUnitsRenumbersTheOthers) {
    const auto& a = rig.AddUnit(0x14);
    const auto& b = rig.AddUnit(0x15);
    const auto& c = rig.AddUnit(0x11);
    StoreChain({&a, &b, &c});
    Then([&](DialogDriver& d) {
        EXPECT_EQ((Rows{{"1", "Mackie Control"}, {"2", "Mackie Control XT"}, {"3", "Logic Control XT"}}),
                  d.RowTexts("DeviceList"));
        EXPECT_TRUE(d.ClickRow("DeviceList", 0));
        EXPECT_TRUE(d.IsEnabled("RemoveButton"));
        EXPECT_TRUE(d.Click("RemoveButton"));
        EXPECT_EQ((Rows{{"1", "Mackie Control XT"}, {"2", "Logic Control XT"}}), d.RowTexts("DeviceList"));
        EXPECT_FALSE(d.IsEnabled("RemoveButton")) << d.Render();
        EXPECT_FALSE(d.IsEnabled("EditButton"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    EXPECT_EQ(1, RunDialog().confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(b), UnitOf(c)}), StoredChain());
}

// A click below the rows clears the selection. Close ends the dialog without OK, so confirmed is
// 0.
TEST_F(ConfigurationDialog, SelectionEnablesEditAndRemoveAndAClickBelowTheRowsClearsIt) {
    const auto& a = rig.AddUnit(0x14);
    StoreChain({&a});
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.ClickRow("DeviceList", 0));
        EXPECT_NE(std::string::npos, d.Render().find("    row 1 selected: \"1\" | \"Mackie Control\"\n"
                                                     "  button EditButton \"Edit\"\n"))
            << d.Render();
        EXPECT_TRUE(d.ClickEmptyArea("DeviceList"));
        EXPECT_FALSE(d.IsEnabled("EditButton"));
        EXPECT_FALSE(d.IsEnabled("RemoveButton"));
        d.Close();
    });
    EXPECT_EQ(0, RunDialog().confirmed);
}

// Trace: Add and OK append a default Mackie Control as row 3, after MC and MC XT. Remove drops row
// 0, leaving MC XT and the new MC. Editing row 0 to popup index 2 makes it Logic Control. Cancel
// then discards all three changes.
TEST_F(ConfigurationDialog, CancelAfterSeveralChangesLeavesSettingsAndSurfaceUntouched) {
    auto& a = rig.AddUnit(0x14);
    auto& b = rig.AddUnit(0x15);
    rig.Start();
    const std::u16string before = SettingsText();
    a.TakeReceived();
    b.TakeReceived();

    ThenClick("AddButton");
    ThenClick("OkButton");
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.ClickRow("DeviceList", 0));
        EXPECT_TRUE(d.Click("RemoveButton"));
        EXPECT_TRUE(d.DoubleClickRow("DeviceList", 0));
    });
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.Choose("DeviceTypePopup", 2));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    Then([&](DialogDriver& d) {
        EXPECT_EQ((Rows{{"1", "Logic Control"}, {"2", "Mackie Control"}}), d.RowTexts("DeviceList"));
        EXPECT_TRUE(d.Click("CancelButton"));
    });
    const DialogRun run = RunDialog();
    // Cancelling is still a successful run: errNone with confirmed 0.
    EXPECT_EQ(errNone, run.result);
    EXPECT_EQ(0, run.confirmed);
    // Pending work is dispatched before the units are read, so a reconfiguration would have
    // reached them.
    rig.Pump();
    EXPECT_EQ(Narrow(before), Narrow(SettingsText()));
    EXPECT_EQ("", mackietest::Hex(a.TakeReceived())) << "the surface was not reconfigured";
    EXPECT_EQ("", mackietest::Hex(b.TakeReceived()));
}

// Cancelling both dialogs leaves the settings text as it was, so no empty chain is written.
TEST_F(ConfigurationDialog, CancelOnAnInstanceWithoutAChainStoresNone) {
    ThenClick("AddButton");
    ThenClick("CancelButton");
    ThenClick("CancelButton");
    const std::u16string before = SettingsText();
    EXPECT_EQ(0, RunDialog().confirmed);
    EXPECT_EQ(Narrow(before), Narrow(SettingsText()));
}

// Row text and type popup position of every model byte, and one the table does not know.
TEST_F(ConfigurationDialog, ModelBytesMapToRowTextsAndPopupPositionsBothWays) {
    // `byte` is what is stored, `rowText` is what the list shows, and `popupIndex` is where the
    // type popup opens. 0x7F is a byte the table does not know.
    struct Model {
        int byte;
        const char* rowText;
        int popupIndex;
    };
    const std::vector<Model> models = {{0x14, "Mackie Control", 0},
                                       {0x15, "Mackie Control XT", 1},
                                       {0x10, "Logic Control", 2},
                                       {0x11, "Logic Control XT", 3},
                                       {0x7F, "Mackie Control", 0}};
    const auto& unit = rig.AddUnit(0x14);
    std::vector<StoredUnit> chain;
    for (const Model& model : models) chain.push_back(UnitOf(unit, model.byte));
    // StoreUnits writes the bytes as given, unknown ones included.
    StoreUnits(chain);
    Then([&](DialogDriver& d) {
        const Rows rows = d.RowTexts("DeviceList");
        ASSERT_EQ(models.size(), rows.size());
        for (std::size_t i = 0; i < models.size(); ++i) {
            EXPECT_EQ(std::to_string(i + 1), rows[i][0]);
            EXPECT_EQ(models[i].rowText, rows[i][1]) << "model byte " << models[i].byte;
        }
    });
    for (std::size_t i = 0; i < models.size(); ++i) {
        Then([i](DialogDriver& d) { EXPECT_TRUE(d.DoubleClickRow("DeviceList", i)); });
        // `i` is captured by value because the steps run during RunDialog, after the loop has
        // ended.
        Then([&, i](DialogDriver& d) {
            EXPECT_EQ(models[i].popupIndex, d.PopupValue("DeviceTypePopup")) << "model byte " << models[i].byte;
            // Confirming writes back the model of the popup: unknown bytes become 0x14.
            EXPECT_TRUE(d.Click("OkButton"));
        });
    }
    ThenClick("OkButton");
    EXPECT_EQ(1, RunDialog().confirmed);
    const std::vector<StoredUnit> stored = StoredChain();
    ASSERT_EQ(models.size(), stored.size());
    // Confirming each row writes back the popup's model, so the unknown 0x7F returns as 0x14.
    const int expectedModels[] = {0x14, 0x15, 0x10, 0x11, 0x14};
    for (std::size_t i = 0; i < models.size(); ++i) EXPECT_EQ(expectedModels[i], stored[i].model) << "unit " << i;
}

TEST_F(ConfigurationDialog, OfTwoPortsWithTheSameNameTheChosenOnesIdentityIsStored) {
    // Both directions get two devices named "USB MIDI" that differ only in their numbers, which
    // appear in the stored identity in the order given here.
    win32stub::AddInputDevice({65, 1, u"USB MIDI"});
    win32stub::AddInputDevice({66, 2, u"USB MIDI"});
    win32stub::AddOutputDevice({65, 1, u"USB MIDI"});
    win32stub::AddOutputDevice({66, 2, u"USB MIDI"});
    ThenClick("AddButton");
    Then([&](DialogDriver& d) {
        EXPECT_EQ((std::vector<std::string>{"USB MIDI", "USB MIDI"}), d.PopupItems("InputDevicePopup"));
        EXPECT_TRUE(d.Choose("InputDevicePopup", 1));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", 0));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    // The second unit keeps the preselected input, index 0 (65:1), and chooses output 1 (66:2),
    // the reverse of the first unit.
    ThenClick("AddButton");
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.Choose("OutputDevicePopup", 1));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    ThenClick("OkButton");
    EXPECT_EQ(1, RunDialog().confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{{0x14, u"MMEIN:66:2:USB MIDI", u"MMEOUT:65:1:USB MIDI"},
                                       {0x14, u"MMEIN:65:1:USB MIDI", u"MMEOUT:66:2:USB MIDI"}}),
              StoredChain());
}

// The XT is plugged in after the surface has started, and the master's earlier traffic is drained
// so that only bytes caused by OK are examined.
TEST_F(ConfigurationDialog, OkReconfiguresTheRunningSurfaceWhoseNewUnitIsGreeted) {
    auto& mcu = rig.AddUnit(0x14);
    rig.Start();
    auto& xt = rig.AddUnit(0x15);
    rig.Pump();
    mcu.TakeReceived();

    ThenClick("AddButton");
    Then([&](DialogDriver& d) {
        EXPECT_TRUE(d.Choose("DeviceTypePopup", "Mackie Control XT"));
        EXPECT_TRUE(d.Choose("InputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    ThenClick("OkButton");
    const DialogRun run = RunDialog();
    EXPECT_EQ(errNone, run.result);
    EXPECT_EQ(1, run.confirmed);
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(mcu), UnitOf(xt)}), StoredChain());

    // The new unit's first message must be the greeting.
    const std::vector<Bytes> toXt = xt.TakeReceived();
    ASSERT_FALSE(toXt.empty()) << "the new unit heard nothing";
    EXPECT_EQ(mackietest::Hex(kIdentityRequest), mackietest::Hex(toXt.front()));
    // The old chain went offline first; the rebuilt one greets the master again.
    const std::string toMcu = mackietest::Hex(mcu.TakeReceived());
    EXPECT_NE(std::string::npos, toMcu.find(mackietest::Hex(kIdentityRequest))) << toMcu;
}

// The settings dialog's port lists are taken when it is built, so unplugging the XT while it is
// open removes nothing from them.
TEST_F(ConfigurationDialog, AUnitUnpluggedWhileTheSettingsAreOpenIsStillOfferedAndFoundByIdentityWhenItReturns) {
    auto& mcu = rig.AddUnit(0x14);
    rig.Start();
    auto& xt = rig.AddUnit(0x15);
    rig.Pump();

    ThenClick("AddButton");
    Then([&](DialogDriver&) { xt.Unplug(); });
    Then([&](DialogDriver& d) {
        // The lists were taken when the dialog was built; the removal notices were dispatched
        // meanwhile and changed nothing here.
        EXPECT_EQ((std::vector<std::string>{"MCU 1", "XT 2"}), d.PopupItems("InputDevicePopup"));
        EXPECT_TRUE(d.Choose("InputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Choose("OutputDevicePopup", "XT 2"));
        EXPECT_TRUE(d.Click("OkButton"));
    });
    ThenClick("OkButton");
    const DialogRun run = RunDialog();
    EXPECT_EQ(errNone, run.result);
    EXPECT_EQ(1, run.confirmed);
    // The type popup is left at its first entry, so the stored model is 0x14 even though the unit
    // is an XT.
    EXPECT_EQ((std::vector<StoredUnit>{UnitOf(mcu), {0x14, xt.InputPortId(), xt.OutputPortId()}}), StoredChain());

    // Plugged in again, the unit is found by that identity and greeted.
    xt.TakeReceived();
    // Bytes sent before the replug were drained, so the first message after Plug and Pump must be
    // the greeting to the unit found again by its stored identity.
    xt.Plug();
    rig.Pump();
    const std::vector<Bytes> toXt = xt.TakeReceived();
    ASSERT_FALSE(toXt.empty()) << "the surface did not open the returning unit";
    EXPECT_EQ(mackietest::Hex(kIdentityRequest), mackietest::Hex(toXt.front()));
}

} // namespace
} // namespace dialogtest
