// A host that runs an assigned key's command at once, on the thread that delivered the key (the
// unit's MIDI input callback), and in that command disposes the surface, gives it new settings
// or replaces it. Nothing in the plug-in API forbids such a host; the driver refuses to close
// an input from its own callback. Every time: the units' devices are closed once the callback
// has returned and the host calls again, no port is freed while its device may still call it
// (the sanitizer builds catch that), and what the host did last works, hot-plug included.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Rig.h"
#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"

namespace {

using mackietest::EmulatedUnit;
using mackietest::Rig;

constexpr std::uint8_t kMackieControl = 0x14;
constexpr std::uint8_t kMackieControlXT = 0x15;
// Assigned to "cmd.edit.undo" by default for this host kind.
constexpr std::uint8_t kTrim = 0x4C;

std::size_t UndoRuns(Rig& rig) {
    std::size_t runs = 0;
    for (const auto& run : rig.Session().CommandsRun()) runs += run.commandId == u"cmd.edit.undo" ? 1 : 0;
    return runs;
}

struct ReentryCase {
    std::string label;
    // What the host does inside the command; `rig` is the running rig.
    std::function<void(Rig& rig, EmulatedUnit& master, EmulatedUnit& extender)> inCommand;
    bool surfaceAfterwards;    // a surface is running once the host has called again
    bool extenderAfterwards;   // ... and it drives the extender
};

class HostReentry : public ::testing::TestWithParam<ReentryCase> {};

TEST_P(HostReentry, ASurfaceChangedFromInsideItsOwnKeyClosesItsPortsOnTheNextHostCall) {
    const ReentryCase& c = GetParam();
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kMackieControl);
    EmulatedUnit& extender = rig.AddUnit(kMackieControlXT);
    rig.AddTracks(12);
    rig.Start();
    ASSERT_TRUE(master.InputOpen() && extender.InputOpen());

    bool ran = false;
    rig.Host().SetCommandHandler([&](const std::u16string&, const std::u16string& command) {
        if (ran || command != u"cmd.edit.undo") return;
        ran = true;
        c.inCommand(rig, master, extender);
    });
    master.Press(kTrim);   // returns once the callback has
    master.Release(kTrim);
    ASSERT_TRUE(ran);
    rig.Host().SetCommandHandler(nullptr);

    // The next host call, on the host's thread.
    ASSERT_EQ(errNone, rig.Plugin().GetSettingsText(rig.Instance()).result);
    rig.Pump();
    EXPECT_EQ(c.surfaceAfterwards, master.InputOpen()) << "the master's input";
    EXPECT_EQ(c.extenderAfterwards, extender.InputOpen()) << "the extender's input";
    EXPECT_EQ(c.surfaceAfterwards, master.OutputOpen()) << "the master's output";

    // The units keep sending; a unit whose surface went reaches nothing, one whose surface is
    // back runs its key's command again.
    const std::size_t before = UndoRuns(rig);
    for (int i = 0; i < 3; ++i) {
        master.Click(kTrim);
        extender.Click(0x10);   // a rec-arm key
    }
    EXPECT_EQ(before + (c.surfaceAfterwards ? 3 : 0), UndoRuns(rig));

    // The surface running now hears device changes on the host's thread, even one made inside
    // the callback: a unit pulled out and plugged back in is opened again.
    if (c.surfaceAfterwards) {
        master.Unplug();
        rig.Pump();
        EXPECT_FALSE(master.InputOpen()) << "the master pulled out";
        master.Plug();
        rig.Pump();
        EXPECT_TRUE(master.InputOpen() && master.OutputOpen()) << "the master plugged back in";
    }

    rig.Plugin().DisposeSurface(rig.Instance());
    ASSERT_EQ(errNone, rig.Plugin().GetSettingsText(rig.Instance()).result);
    EXPECT_FALSE(master.InputOpen() || extender.InputOpen() || master.OutputOpen() || extender.OutputOpen());
    const std::vector<std::string> misuses = rig.Host().Misuses();
    EXPECT_TRUE(misuses.empty()) << misuses.front();
    EXPECT_EQ(2, rig.Host().OutstandingTotal()) << "only the module's own suites stay acquired";
}

std::u16string Chain(const std::vector<const EmulatedUnit*>& units) { return Rig::PortSettings(units); }

INSTANTIATE_TEST_SUITE_P(
    Commands, HostReentry,
    ::testing::Values(
        ReentryCase{"DisposeSurface",
                    [](Rig& rig, EmulatedUnit&, EmulatedUnit&) { rig.Plugin().DisposeSurface(rig.Instance()); },
                    false, false},
        ReentryCase{"SameSettingsAgain",
                    [](Rig& rig, EmulatedUnit& master, EmulatedUnit& extender) {
                        rig.Plugin().SetSettingsText(rig.Instance(), Chain({&master, &extender}));
                    },
                    true, true},
        ReentryCase{"SettingsWithoutTheExtender",
                    [](Rig& rig, EmulatedUnit& master, EmulatedUnit&) {
                        rig.Plugin().SetSettingsText(rig.Instance(), Chain({&master}));
                    },
                    true, false},
        ReentryCase{"DisposeAndCreateAgain",
                    [](Rig& rig, EmulatedUnit&, EmulatedUnit&) {
                        rig.Plugin().DisposeSurface(rig.Instance());
                        rig.Plugin().CreateSurface(rig.Instance());
                    },
                    true, true}),
    [](const auto& info) { return info.param.label; });

} // namespace
