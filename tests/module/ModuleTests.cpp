// The module as a host sees it: EntryPoint, start-up and registration, instances, and the
// plug-in suite's answers before any unit is configured.
#include <gtest/gtest.h>

#include "Rig.h"
#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"
#include "orvexsdk/ControlSurfaceSuites.h"
#include "vekcore/Debug.h"

namespace {

// The code PluginStartup answers when a contract check fails inside it; the repeated start-up test
// expects this value instead of a crash or an exception leaving the call.
constexpr OrvexErr kInternalFailure = 0x21455252;   // '!ERR'

// Each test gets its own simulated host and loads the plug-in library against it. The plugin
// member is declared after host, so it is built from a host that already exists and is destroyed
// before that host.
class ModuleTest : public ::testing::Test {
protected:
    hostsim::Host host;
    hostsim::LoadedPlugin plugin{host, MACKIE_PLUGIN_PATH};
};

// Formats each registration the host's registry recorded, in registration order, as its name plus
// " v" and its API and internal versions, so a suite registered as 1 and 1 reads "... v1.1".
// Registry() is reached through a const_cast because it needs a non-const host.
std::vector<std::string> RegisteredNames(const hostsim::Host& host) {
    std::vector<std::string> names;
    for (const hostsim::Registration& r : const_cast<hostsim::Host&>(host).Registry().Registrations())
        names.push_back(r.name + " v" + std::to_string(r.apiVersion) + "." + std::to_string(r.internalVersion));
    return names;
}

TEST_F(ModuleTest, EntryPointWithoutBasicSuiteAnswersParmAndLeavesTheTableAlone) {
    OrvexPluginFunctions functions{};
    // A non-null sentinel, never called, that shows whether EntryPoint wrote to the table at all.
    auto* marker = reinterpret_cast<OrvexErr (*)(void)>(0x1);
    functions.PluginStartup = marker;
    // A null basic suite must be refused before the table is touched, so the sentinel stays and
    // GetSuiteList stays null.
    EXPECT_EQ(errBadParameter, plugin.CallEntryPoint(nullptr, 1, &functions));
    EXPECT_EQ(marker, functions.PluginStartup);
    EXPECT_EQ(nullptr, functions.GetSuiteList);
    // With a basic suite again, the table is filled.
    EXPECT_EQ(errNone, plugin.CallEntryPoint(host.BasicSuite(), 1, &functions));
    EXPECT_NE(nullptr, functions.GetSuiteList);
}

TEST_F(ModuleTest, StartupRegistersThePluginSuiteThenTheFourSurfaceSuitesInOrder) {
    // The suite list exists only between Startup and Shutdown. The later checks confirm that
    // Shutdown gives back the String suite, leaves the registry no live list and clears the
    // pointer again.
    EXPECT_EQ(nullptr, plugin.SuiteList()) << "no suite list before start-up";
    ASSERT_EQ(errNone, plugin.Startup());
    EXPECT_NE(nullptr, plugin.SuiteList());
    EXPECT_EQ((std::vector<std::string>{
                  "ORVEXSDK ControlSurfacePlugin Suite v1.1", "ORVEXSDK ControlSurface Suite v1.1",
                  "ORVEXSDK ControlSurface Command Suite v1.1", "ORVEXSDK ControlSurface Transport Suite v1.1",
                  "ORVEXSDK ControlSurface Mixer Suite v1.1"}),
              RegisteredNames(host));
    // Startup keeps exactly one String suite acquisition for as long as the module runs.
    EXPECT_EQ(1, host.Outstanding("ORVEXSDK StringSuite", 1));
    ASSERT_EQ(errNone, plugin.Shutdown());
    EXPECT_EQ(0, host.Outstanding("ORVEXSDK StringSuite", 1));
    EXPECT_EQ(0u, host.Registry().LiveLists());
    EXPECT_EQ(nullptr, plugin.SuiteList());
}

TEST_F(ModuleTest, StartupPassesOnTheCodeOfASuiteItCannotAcquire) {
    // The first attempt fails while acquiring the String suite. The second, after clearing that
    // failure, fails at the suites suite. Either way the host's own code comes back unchanged and
    // nothing gets registered.
    host.FailAcquire("ORVEXSDK StringSuite", 0x4E4F5045);
    EXPECT_EQ(0x4E4F5045, plugin.Startup());
    // Shuts down between the two attempts, so the second Startup begins from a shut-down module
    // and is not a repeated start-up.
    plugin.Shutdown();
    host.ClearAcquireFailures();
    host.FailAcquire("KS Suites Suite", 0x4E4F5046);
    EXPECT_EQ(0x4E4F5046, plugin.Startup());
    EXPECT_TRUE(host.Registry().Registrations().empty());
}

TEST_F(ModuleTest, StartupWithoutASuiteListRegistersNothingAndSucceeds) {
    // The registry hands out no list; Startup treats that as nothing to register rather than as a
    // failure.
    host.Registry().NewSuiteListGivesNull();
    EXPECT_EQ(errNone, plugin.Startup());
    EXPECT_TRUE(host.Registry().Registrations().empty());
    EXPECT_EQ(nullptr, plugin.SuiteList());
}

TEST_F(ModuleTest, AFailedPluginSuiteRegistrationStopsTheSurfaceSuites) {
    // Failing the plug-in suite's registration returns the host's code, and the count of one shows
    // that none of the four surface suites were attempted after it.
    host.Registry().FailAddSuite("ORVEXSDK ControlSurfacePlugin Suite", 0x46554C4C);
    EXPECT_EQ(0x46554C4C, plugin.Startup());
    EXPECT_EQ(1u, host.Registry().Registrations().size());
}

TEST_F(ModuleTest, SecondStartupIsAContractFailureReportedWithoutCrossingTheBoundary) {
    // Drains any reports left by earlier tests, so that exactly one new report can be counted
    // after the repeated start-up.
    vekcore::debug::TakeContractReports();
    ASSERT_EQ(errNone, plugin.Startup());
    // Calling PluginStartup directly a second time trips the check in InitResourceManager, and the
    // module answers kInternalFailure rather than letting the failure leave the call.
    EXPECT_EQ(kInternalFailure, plugin.Functions().PluginStartup());
    const auto reports = vekcore::debug::TakeContractReports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("sResourceManager == 0", reports[0].expression);
    EXPECT_EQ("mackiecontroller::module::InitResourceManager", reports[0].function);
    EXPECT_EQ(64, reports[0].line);
}

TEST_F(ModuleTest, InstancesComeAndGoInEveryOrderWithoutLeavingAnything) {
    ASSERT_EQ(errNone, plugin.Startup());
    // Disposing a null instance is accepted and does nothing.
    EXPECT_EQ(errNone, plugin.Functions().DisposeInstanceData(nullptr));

    OrvexInstanceData a = plugin.NewInstance();
    OrvexInstanceData b = plugin.NewInstance();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const auto* suite = plugin.PluginSuite();
    // No surface yet: dispose, suspend and resume do nothing.
    EXPECT_EQ(errNone, suite->DisposeSurface(a));
    EXPECT_EQ(errNone, suite->SuspendSurface(a));
    EXPECT_EQ(errNone, suite->ResumeSurface(a));
    // A surface disposed with its instance, another explicitly first.
    EXPECT_EQ(errNone, plugin.CreateSurface(a).result);
    EXPECT_EQ(errNone, plugin.CreateSurface(b).result);
    // The surface of b is disposed explicitly before its instance, while the surface of a goes
    // away with its instance. The instances are also disposed in the reverse order of their
    // creation.
    EXPECT_EQ(errNone, plugin.DisposeSurface(b));
    EXPECT_EQ(errNone, plugin.DisposeInstance(b));
    EXPECT_EQ(errNone, plugin.DisposeInstance(a));
    // Every host string the surfaces made has been disposed by now.
    EXPECT_EQ(0u, host.LiveStrings());
    // Only the module's own String suite and registry stay acquired; the surfaces gave theirs back.
    EXPECT_EQ(1, host.Outstanding("ORVEXSDK StringSuite", 1));
    EXPECT_EQ(1, host.Outstanding("KS Suites Suite", 2));
    // A total of two outstanding means every host suite that either surface acquired has been
    // released again.
    EXPECT_EQ(2, host.OutstandingTotal());
    EXPECT_TRUE(host.Misuses().empty());
}

TEST_F(ModuleTest, IdentifierAndDisplayNameAreFreshHostStringsWithoutASurface) {
    ASSERT_EQ(errNone, plugin.Startup());
    // A null instance: both names are answered without any instance or surface.
    const hostsim::StringResult identifier = plugin.GetIdentifier(nullptr);
    const hostsim::StringResult name = plugin.GetDisplayName(nullptr);
    EXPECT_EQ(errNone, identifier.result);
    EXPECT_EQ(u"Orvex.ControlSurfacePlugIn.Mackie", identifier.text);
    EXPECT_EQ(errNone, name.result);
    EXPECT_EQ(u"Mackie", name.text);
    EXPECT_EQ(0u, host.LiveStrings()) << "the host disposed both; nothing else was left";
}

TEST_F(ModuleTest, BadArgumentsAtTheBoundaryAnswerParm) {
    ASSERT_EQ(errNone, plugin.Startup());
    const auto* suite = plugin.PluginSuite();
    OrvexControlSurfaceRef surface = nullptr;
    // Each call gets one null instance or one null out pointer, and each must be refused with
    // errBadParameter instead of being dereferenced.
    EXPECT_EQ(errBadParameter, suite->CreateSurface(nullptr, host.Reference(), &surface));
    OrvexInstanceData instance = plugin.NewInstance();
    EXPECT_EQ(errBadParameter, suite->CreateSurface(instance, host.Reference(), nullptr));
    EXPECT_EQ(errBadParameter, suite->GetIdentifier(instance, nullptr));
    EXPECT_EQ(errBadParameter, suite->GetSettings(nullptr, nullptr));
    EXPECT_EQ(errBadParameter, suite->SetSettings(instance, nullptr));
    EXPECT_EQ(errBadParameter, plugin.Functions().NewInstanceData(nullptr));
    EXPECT_EQ(errBadParameter, plugin.Functions().GetSuiteList(nullptr));
}

TEST_F(ModuleTest, HasConfigurationDialogAnswersTrueInEveryState) {
    ASSERT_EQ(errNone, plugin.Startup());
    OrvexInstanceData instance = plugin.NewInstance();
    // has starts at zero so the check sees the suite write 1. It is reset before the second query
    // for the same reason.
    OrvexBool has = 0;
    EXPECT_EQ(errNone, plugin.PluginSuite()->HasConfigurationDialog(instance, &has));
    EXPECT_EQ(1, has);
    plugin.CreateSurface(instance);
    has = 0;
    EXPECT_EQ(errNone, plugin.PluginSuite()->HasConfigurationDialog(instance, &has));
    EXPECT_EQ(1, has);
}

TEST_F(ModuleTest, HostBindingKeepsASuiteOnlyWithItsHandle) {
    ASSERT_EQ(errNone, plugin.Startup());
    // Fails only the host operation that gives the mixer handle. The Mixer host suite must then
    // not be kept, while the command and transport suites stay acquired.
    host.FailOperation("host", 2, 0x4E4F4E45);   // the mixer handle cannot be had
    OrvexInstanceData instance = plugin.NewInstance();
    ASSERT_EQ(errNone, plugin.CreateSurface(instance).result);
    EXPECT_EQ(0, host.Outstanding("ORVEXSDK ControlSurfaceHost Mixer Suite", 1));
    EXPECT_EQ(1, host.Outstanding("ORVEXSDK ControlSurfaceHost Command Suite", 1));
    EXPECT_EQ(1, host.Outstanding("ORVEXSDK ControlSurfaceHost Transport Suite", 1));
    // Drops the calls recorded so far, so CountCalls sees only what UpdateTick does.
    host.TakeCalls();
    EXPECT_EQ(errNone, plugin.UpdateTick(plugin.Surface(instance)));
    EXPECT_EQ(0u, host.CountCalls("mixer", 5)) << "no mixer suite, no mixer reads:\n" << host.CallsText();
    EXPECT_EQ(errNone, plugin.DisposeInstance(instance));
    EXPECT_EQ(2, host.OutstandingTotal()) << "the surface gave back what it kept";
}

TEST_F(ModuleTest, WithoutTheHostSuiteTheSurfaceBindsNothingButStillRuns) {
    ASSERT_EQ(errNone, plugin.Startup());
    // Without the host suite the surface acquires nothing from the host, yet creating it and
    // ticking it still succeed.
    host.SetSuiteAbsent("ORVEXSDK ControlSurfaceHost Suite");
    OrvexInstanceData instance = plugin.NewInstance();
    const hostsim::SurfaceInterfaces surface = plugin.CreateSurface(instance);
    ASSERT_EQ(errNone, surface.result);
    EXPECT_EQ(2, host.OutstandingTotal()) << "only the module's own suites";
    EXPECT_EQ(errNone, plugin.UpdateTick(surface));
    EXPECT_EQ(errNotImplemented, plugin.SurfaceName(surface).result) << "no String suite to make the name with";
}

TEST_F(ModuleTest, ASurfaceWithoutUnitsIsConnectedAndEmpty) {
    ASSERT_EQ(errNone, plugin.Startup());
    OrvexInstanceData instance = plugin.NewInstance();
    const hostsim::SurfaceInterfaces surface = plugin.CreateSurface(instance);
    ASSERT_EQ(errNone, surface.result);
    // The value 99 is a sentinel, so the check shows the count was written as zero and not left
    // alone; the same holds for buttons.
    std::uint32_t channels = 99;
    EXPECT_EQ(errNone, plugin.MixerSuite()->GetChannelCount(surface.mixer, &channels));
    EXPECT_EQ(0u, channels);
    std::uint32_t buttons = 99;
    EXPECT_EQ(errNone, plugin.CommandSuite()->GetButtonCount(surface.command, &buttons));
    EXPECT_EQ(0u, buttons);
    EXPECT_EQ(errNone, plugin.UpdateTick(surface));
}

} // namespace
