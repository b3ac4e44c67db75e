// Shared pieces of the dialog tests: running the plug-in's configuration dialog as a host
// does, queueing the user's steps, and reading back the chain the settings hold.
#ifndef MACKIE_TESTS_DIALOGS_DIALOGTESTSUPPORT_H
#define MACKIE_TESTS_DIALOGS_DIALOGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Rig.h"
#include "vekcore/PropList.h"
#include "vekcore/Strings.h"
#include "vekui/HeadlessDriver.h"

namespace dialogtest {

using vekui::headless::DialogDriver;

// Converts properly through UTF16to8, unlike the per-unit copies in the control tests, so port
// names print correctly in failure messages.
inline std::string Narrow(const std::u16string& text) {
    const vekcore::utility::UTF8String utf8 =
        vekcore::utility::UTF16to8(vekcore::utility::UTF16String(text.begin(), text.end()));
    return std::string(utf8.begin(), utf8.end());
}

// One unit as the settings store it.
struct StoredUnit {
    // The model byte stored under "devtype".
    int model = 0;
    std::u16string in;
    std::u16string out;
    // The defaulted comparison lets whole chains be compared with EXPECT_EQ.
    bool operator==(const StoredUnit&) const = default;
};

// Found by googletest through argument-dependent lookup, so failing chains print the model in hex.
// snprintf cuts off rather than overflowing the 8-byte buffer for wide values.
inline void PrintTo(const StoredUnit& unit, std::ostream* os) {
    char model[8];
    std::snprintf(model, sizeof model, "0x%02X", unit.model);
    *os << "{" << model << ", in \"" << Narrow(unit.in) << "\", out \"" << Narrow(unit.out) << "\"}";
}

// Stores the emulated unit's ports under a chosen model byte, which may differ from what the unit
// itself reports.
inline StoredUnit UnitOf(const mackietest::EmulatedUnit& unit, int model) {
    return {model, unit.InputPortId(), unit.OutputPortId()};
}
inline StoredUnit UnitOf(const mackietest::EmulatedUnit& unit) { return UnitOf(unit, unit.Model()); }

struct DialogRun {
    OrvexErr result = errNone;
    // Stays -1 only if the run never fills it in.
    int confirmed = -1;
};

class DialogTest : public ::testing::Test {
protected:
    // Each test starts from a reset headless driver.
    void SetUp() override { vekui::headless::Reset(); }

    void TearDown() override {
        // Every queued step must have been used, no dialog may still be running, and the driver
        // must have recorded no problems. Then the driver is reset again for the next test.
        EXPECT_EQ(0u, vekui::headless::PendingSteps()) << "steps left unused";
        EXPECT_EQ(0u, vekui::headless::RunningDialogs());
        const std::vector<std::string> problems = vekui::headless::TakeProblems();
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        vekui::headless::Reset();
    }

    // The user's next action, in whichever dialog is then waiting.
    static void Then(std::function<void(DialogDriver&)> step) { vekui::headless::PushStep(std::move(step)); }
    // A step that only presses a button.
    static void ThenClick(const std::string& button) {
        // Failing clicks print the dialog's layout so the missing button can be found.
        Then([button](DialogDriver& d) { EXPECT_TRUE(d.Click(button)) << button << " in " << d.Layout(); });
    }

    DialogRun RunDialog(void* parentWindow = nullptr) {
        DialogRun run;
        // Preset to 0x55, so if RunConfigurationDialog never writes the flag, run.confirmed shows
        // 0x55 rather than 0 or 1.
        OrvexBool confirmed = 0x55;
        run.result = rig.Plugin().PluginSuite()->RunConfigurationDialog(rig.Instance(), parentWindow, &confirmed);
        run.confirmed = confirmed;
        return run;
    }

    // Stores a chain of these units (SetSettings) without creating a surface.
    void StoreChain(const std::vector<const mackietest::EmulatedUnit*>& chain) {
        ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), mackietest::Rig::PortSettings(chain)));
    }

    // Stores exactly these units (any model byte) without creating a surface.
    void StoreUnits(const std::vector<StoredUnit>& units) {
        using vekcore::utility::UTF16String;
        // Writes the same shape StoredChain reads: a "PortConfiguration" list with "devcnt" and
        // lists "dev0" to "devN-1", each holding devtype, in and out. The archive is converted to
        // UTF-16 because SetSettingsText takes UTF-16.
        vekcore::proplist::PropList settings;
        vekcore::proplist::PropList& ports = settings.GetOrCreateList("PortConfiguration");
        ports.SetI32("devcnt", static_cast<std::int32_t>(units.size()));
        for (std::size_t i = 0; i < units.size(); ++i) {
            vekcore::proplist::PropList& unit = ports.GetOrCreateList(("dev" + std::to_string(i)).c_str());
            unit.SetI32("devtype", units[i].model);
            unit.SetUTF16String("in", UTF16String(units[i].in.begin(), units[i].in.end()));
            unit.SetUTF16String("out", UTF16String(units[i].out.begin(), units[i].out.end()));
        }
        vekcore::utility::UTF8String text;
        vekcore::proplist::utils::WritePropList(text, settings);
        const UTF16String wide = vekcore::utility::UTF8to16(text);
        ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), std::u16string(wide.begin(), wide.end())));
    }

    std::u16string SettingsText() { return rig.Plugin().GetSettingsText(rig.Instance()).text; }

    // The chain as the settings hold it now; units read as the plug-in reads them.
    std::vector<StoredUnit> StoredChain() {
        // A missing "PortConfiguration" gives an empty chain. A missing "devcnt" stays 0, and a
        // missing "devN" list is skipped. A unit without "devtype" reads as 0x14, and missing
        // ports stay empty.
        const std::u16string text = SettingsText();
        vekcore::proplist::PropList settings;
        EXPECT_TRUE(vekcore::proplist::utils::ReadPropList(
            vekcore::utility::UTF16to8(vekcore::utility::UTF16String(text.begin(), text.end())), settings));
        std::vector<StoredUnit> chain;
        const vekcore::proplist::PropList* ports = settings.GetList("PortConfiguration");
        if (ports == nullptr) return chain;
        std::int32_t count = 0;
        ports->GetI32("devcnt", count);
        for (std::int32_t i = 0; i < count; ++i) {
            const vekcore::proplist::PropList* unit = ports->GetList(("dev" + std::to_string(i)).c_str());
            if (unit == nullptr) continue;
            StoredUnit stored;
            std::int32_t model = 0x14;
            unit->GetI32("devtype", model);
            stored.model = model;
            vekcore::utility::UTF16String text16;
            if (unit->GetUTF16String("in", text16)) stored.in.assign(text16.begin(), text16.end());
            text16.clear();
            if (unit->GetUTF16String("out", text16)) stored.out.assign(text16.begin(), text16.end());
            chain.push_back(stored);
        }
        return chain;
    }

    bool HasPortConfiguration() {
        const std::u16string text = SettingsText();
        // A plain substring search, so this is true whenever the name appears anywhere in the
        // text, whether or not it parses.
        return text.find(u"PortConfiguration") != std::u16string::npos;
    }

    mackietest::Rig rig;
};

} // namespace dialogtest

#endif
