// Loading a plug-in file, EntryPoint, registration and the instance helpers, with the fake
// plug-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A missing file is reported two ways: PluginLibrary keeps the failure in IsLoaded, Error and a
// null EntryPoint instead of throwing, while LoadedPlugin throws a LoadError whose text still
// names the path.
TEST(PluginLoading, AMissingFileGivesAnErrorNamingTheFileAndTheReason) {
    const std::string path = "/nonexistent/dir/Mackie.kplug";
    PluginLibrary library(path);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_THAT(library.Error(), HasSubstr(path));
    EXPECT_THAT(library.Error(), HasSubstr("No such file"));
    EXPECT_EQ(nullptr, library.EntryPoint());

    Host host;
    // FAIL inside the try block only runs if construction did not throw, so reaching it means the
    // missing file was accepted.
    try {
        LoadedPlugin plugin(host, path);
        FAIL() << "loading a missing file succeeded";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
}

// HOSTSIM_NO_ENTRY_MODULE loads as a library but exports no EntryPoint, so the refusal comes after
// a successful load and its message names the missing symbol.
TEST(PluginLoading, ALibraryWithoutEntryPointIsRefused) {
    Host host;
    try {
        LoadedPlugin plugin(host, HOSTSIM_NO_ENTRY_MODULE);
        FAIL() << "a library without EntryPoint was accepted";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("EntryPoint"));
    }
}

// The normal entry call made on loading fills the plug-in's function table; calling EntryPoint
// again with a null basic suite must answer errBadParameter before writing, which the
// zero-initialised table shows by keeping PluginStartup null.
TEST(PluginLoading, EntryPointWithoutABasicSuiteIsRefusedAndLeavesTheTableAlone) {
    Host host;
    LoadedPlugin plugin(host, HOSTSIM_FAKE_PLUGIN);
    EXPECT_EQ(errNone, plugin.EntryResult());
    EXPECT_NE(nullptr, plugin.Functions().PluginStartup);
    OrvexPluginFunctions untouched{};
    EXPECT_EQ(errBadParameter, plugin.CallEntryPoint(nullptr, host.Kind(), &untouched));
    EXPECT_EQ(nullptr, untouched.PluginStartup);
}

using PluginRegistration = FakePluginTest;

// Each suite the plug-in adds is recorded in call order with its API and internal version, and
// every record must carry the plug-in's own suite list and a null host reference.
TEST_F(PluginRegistration, RecordsTheSuitesThePluginAddsInOrderWithTheirVersions) {
    std::vector<std::string> order;
    for (const auto& r : host.Registry().Registrations()) {
        // Builds "name vAPI.INTERNAL", such as "... v1.1", so order and versions are checked in
        // one comparison.
        order.push_back(r.name + " v" + std::to_string(r.apiVersion) + "." + std::to_string(r.internalVersion));
        EXPECT_TRUE(r.hostReferenceNull) << r.name;
        EXPECT_EQ(plugin->SuiteList(), r.list) << r.name;
    }
    EXPECT_THAT(order, ElementsAre("ORVEXSDK ControlSurfacePlugin Suite v1.1", "ORVEXSDK ControlSurface Suite v1.1",
                                   "ORVEXSDK ControlSurface Command Suite v1.1",
                                   "ORVEXSDK ControlSurface Transport Suite v1.1",
                                   "ORVEXSDK ControlSurface Mixer Suite v1.1"));

    // What the plug-in published can be acquired through the basic suite like any suite.
    const void* table = nullptr;
    // The release below balances this acquisition; without it the fixture's TearDown would find an
    // acquisition still outstanding.
    ASSERT_EQ(errNone, host.BasicSuite()->AcquireSuite(kOrvexControlSurfacePluginSuite, 1, &table));
    EXPECT_EQ(plugin->PluginSuite(), table);
    host.BasicSuite()->ReleaseSuite(kOrvexControlSurfacePluginSuite, 1);

    // Shutdown frees the list: its suites are no longer published.
    EXPECT_EQ(errNone, plugin->Shutdown());
    EXPECT_EQ(0u, host.Registry().LiveLists());
    EXPECT_EQ(nullptr, plugin->PluginSuite());
}

// Start-up without a suite list registers nothing and still succeeds; a refused plug-in suite
// is passed on and stops the registration.
TEST(PluginRegistrationFailures, AreInjectedAtTheRegistry) {
    // kNoRoom is an arbitrary code; the third case checks that Startup returns it unchanged.
    constexpr OrvexErr kNoRoom = 0x4E4F524D;
    struct Case {
        const char* what;
        // arrange injects the failure into the fresh host's registry before the plug-in is loaded.
        void (*arrange)(SuiteRegistry&);
        OrvexErr startup;
        std::size_t registrations;
    };
    // A failing or null suite list gives Startup errNone with no registrations; a refused plug-in
    // suite stops registration at a count of 1 and is returned from Startup.
    const std::vector<Case> cases = {
        {"list fails", [](SuiteRegistry& r) { r.FailNewSuiteList(0x4E4F4C53); }, errNone, 0},
        {"null list", [](SuiteRegistry& r) { r.NewSuiteListGivesNull(); }, errNone, 0},
        {"plug-in suite refused", [](SuiteRegistry& r) { r.FailAddSuite(kOrvexControlSurfacePluginSuite, kNoRoom); },
         kNoRoom, 1},
    };
    for (const Case& c : cases) {
        // A new Host per case keeps one case's injected failure out of the next.
        Host host;
        c.arrange(host.Registry());
        {
            // The plug-in lives only in this inner scope, so it is unloaded before
            // OutstandingTotal is checked below.
            LoadedPlugin plugin(host, HOSTSIM_FAKE_PLUGIN);
            EXPECT_EQ(c.startup, plugin.Startup()) << c.what;
            EXPECT_EQ(c.registrations, host.Registry().Registrations().size()) << c.what;
            EXPECT_EQ(nullptr, plugin.PluginSuite()) << c.what;
        }
        EXPECT_EQ(0, host.OutstandingTotal()) << c.what;
    }
}

using PluginInstances = FakePluginTest;

// Instances are independent: one can get settings before its surface, another can be disposed with
// its surface still attached, and a surface may be disposed twice.
TEST_F(PluginInstances, CanBeMadeUsedAndDisposedInAnyOrder) {
    OrvexInstanceData first = plugin->NewInstance();
    OrvexInstanceData second = plugin->NewInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);

    EXPECT_EQ(errNone, plugin->SetSettingsText(second, u"devcnt=0"));  // before its surface
    const SurfaceInterfaces s2 = plugin->CreateSurface(second);
    const SurfaceInterfaces s1 = plugin->CreateSurface(first);
    EXPECT_EQ(2u, host.AttachedSurfaces());
    EXPECT_EQ(errNone, plugin->DisposeInstance(first));  // with its surface still there
    EXPECT_EQ(1u, host.AttachedSurfaces());
    // Disposing the instance also detached its surface, so the count fell to 1 and Surface now
    // reports null.
    EXPECT_EQ(nullptr, plugin->Surface(first).surface);
    EXPECT_EQ(s2.surface, plugin->Surface(second).surface);
    EXPECT_EQ(u"devcnt=0", plugin->GetSettingsText(second).text);
    EXPECT_EQ(errNone, plugin->DisposeSurface(second));
    EXPECT_EQ(errNone, plugin->DisposeSurface(second)) << "no surface is fine";
    EXPECT_EQ(0u, host.AttachedSurfaces());
    EXPECT_NE(s1.surface, s2.surface);
    // `second` is left for the LoadedPlugin to dispose, as a quitting host does.
}

// The display name needs no instance, so null is passed; both strings come back as host strings
// that the helpers read and dispose, leaving LiveStrings at 0.
TEST_F(PluginInstances, IdentifierAndDisplayNameAreReadAndTheirStringsDisposed) {
    OrvexInstanceData instance = plugin->NewInstance();
    const StringResult id = plugin->GetIdentifier(instance);
    const StringResult name = plugin->GetDisplayName(nullptr);
    EXPECT_EQ(errNone, id.result);
    EXPECT_EQ(u"Hostsim.FakePlugin", id.text);
    EXPECT_EQ(u"Fake", name.text);
    EXPECT_EQ(0u, host.LiveStrings());
}

TEST_F(PluginInstances, SettingsTextFailsWithTheStringSuitesCodeWhenItCannotBeRead) {
    constexpr OrvexErr kUnreadable = 0x52454144;
    OrvexInstanceData instance = plugin->NewInstance();
    // Only the next single read of a host string fails; the plug-in returns that code and keeps no
    // settings, so the text read back is empty.
    host.Strings().FailRead(kUnreadable, 1);
    EXPECT_EQ(kUnreadable, plugin->SetSettingsText(instance, u"lost"));
    EXPECT_EQ(u"", plugin->GetSettingsText(instance).text);
}

// The transport, mixer and command interfaces come from CreateSurface, and the probe records what
// the fake plug-in receives through them.
TEST_F(PluginInstances, SurfaceInterfacesComeThroughTheControlSurfaceSuiteAndTakeRawBytes) {
    OrvexInstanceData instance = plugin->NewInstance();
    const SurfaceInterfaces s = plugin->CreateSurface(instance);
    ASSERT_EQ(errNone, s.result);
    ASSERT_NE(nullptr, s.transport);
    ASSERT_NE(nullptr, s.mixer);
    ASSERT_NE(nullptr, s.command);
    EXPECT_EQ(u"FakeSurface", plugin->SurfaceName(s).text);

    // A host may pass any non-zero byte as true; the raw table passes it on unchanged.
    EXPECT_EQ(errNone, plugin->TransportSuite()->SetPlaying(s.transport, 0x02));
    EXPECT_THAT(EventTexts(probe->Take()), ElementsAre("SetPlaying(2)"));

    // The surface bound itself to the host's mixer suite through the host reference.
    EXPECT_EQ(1, host.Outstanding(kOrvexControlSurfaceHostMixerSuite, 1));
    EXPECT_EQ(1u, host.CountCalls("host", 2));
}

} // namespace
} // namespace hostsim::test
