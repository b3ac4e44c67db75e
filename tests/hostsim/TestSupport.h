// Shared pieces of the host simulator tests.
#ifndef HOSTSIM_TESTS_TESTSUPPORT_H
#define HOSTSIM_TESTS_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakePluginProbe.h"
#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"
#include "hostsim/Text.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"

namespace hostsim::test {

// Returns null when AcquireSuite fails, so a null member means nothing to release; the untyped
// table is cast to the caller's suite type.
template <typename Table>
const Table* Acquire(const OrvexBasicSuite* basic, const char* name, std::int32_t version) {
    const void* table = nullptr;
    if (basic->AcquireSuite(name, version, &table) != errNone) return nullptr;
    return static_cast<const Table*>(table);
}

// The host's suites as a plug-in acquires them through the basic suite; released again when
// it goes.
struct PluginSide {
    // basic is set in the initialiser list because every Acquire below uses it.
    explicit PluginSide(Host& host) : basic(host.BasicSuite()) {
        strings = Acquire<OrvexStringSuite1>(basic, kOrvexStringSuite, 1);
        hostSuite = Acquire<OrvexControlSurfaceHostSuite1>(basic, kOrvexControlSurfaceHostSuite, 1);
        mixer = Acquire<OrvexControlSurfaceHostMixerSuite1>(basic, kOrvexControlSurfaceHostMixerSuite, 1);
        transport = Acquire<OrvexControlSurfaceHostTransportSuite1>(basic, kOrvexControlSurfaceHostTransportSuite, 1);
        command = Acquire<OrvexControlSurfaceHostCommandSuite1>(basic, kOrvexControlSurfaceHostCommandSuite, 1);
        // The three references are fetched only when the host suite was acquired; otherwise they
        // stay 0.
        if (hostSuite != nullptr) {
            hostSuite->GetMixerRef(host.Reference(), &mixerRef);
            hostSuite->GetTransportRef(host.Reference(), &transportRef);
            hostSuite->GetCommandRef(host.Reference(), &commandRef);
        }
    }
    // Each release is guarded by the same null test as its acquisition, so only suites actually
    // acquired are released and the host's outstanding counts end balanced.
    ~PluginSide() {
        if (strings != nullptr) basic->ReleaseSuite(kOrvexStringSuite, 1);
        if (hostSuite != nullptr) basic->ReleaseSuite(kOrvexControlSurfaceHostSuite, 1);
        if (mixer != nullptr) basic->ReleaseSuite(kOrvexControlSurfaceHostMixerSuite, 1);
        if (transport != nullptr) basic->ReleaseSuite(kOrvexControlSurfaceHostTransportSuite, 1);
        if (command != nullptr) basic->ReleaseSuite(kOrvexControlSurfaceHostCommandSuite, 1);
    }
    // A copy would release the same suites a second time.
    PluginSide(const PluginSide&) = delete;
    PluginSide& operator=(const PluginSide&) = delete;

    // Reads a host string the way the plug-in does and disposes it.
    std::u16string TakeString(OrvexString string) const {
        std::uint32_t length = 0;
        std::u16string text;
        // The first call sizes the text; an empty string answers errNone there, giving an empty
        // result without a second read.
        if (strings->GetUTF16(&string, nullptr, &length) == errStringBufferTooSmall) {
            text.assign(length, u'\0');
            strings->GetUTF16(&string, text.data(), &length);
        }
        // string is a by-value copy, so disposal nulls only this local; the caller's handle must
        // not be used again.
        strings->DisposeString(&string);
        return text;
    }

    const OrvexBasicSuite* basic;
    const OrvexStringSuite1* strings = nullptr;
    const OrvexControlSurfaceHostSuite1* hostSuite = nullptr;
    const OrvexControlSurfaceHostMixerSuite1* mixer = nullptr;
    const OrvexControlSurfaceHostTransportSuite1* transport = nullptr;
    const OrvexControlSurfaceHostCommandSuite1* command = nullptr;
    // These stay 0 until the host suite hands out its references.
    OrvexMixerRef mixerRef = 0;
    OrvexTransportRef transportRef = 0;
    OrvexCommandRef commandRef = 0;
};

// Indents each line so a list of misuses reads clearly in a gtest failure message.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "  " + line + "\n";
    return text;
}

inline std::vector<std::string> EventTexts(const std::vector<FakeEvent>& events) {
    std::vector<std::string> texts;
    for (const auto& e : events) texts.push_back(e.text);
    return texts;
}

// A Host with the fake plug-in loaded and started.
class FakePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading runs EntryPoint; an ASSERT failing in SetUp makes gtest skip the test body.
        plugin = std::make_unique<LoadedPlugin>(host, HOSTSIM_FAKE_PLUGIN);
        // kFakeProbeSymbol names a function in the fake plug-in that returns its probe; the
        // untyped symbol is cast to that function type and called, and Reset clears what loading
        // recorded.
        probe = reinterpret_cast<FakeProbeFunction>(plugin->Library().Symbol(kFakeProbeSymbol))();
        probe->Reset();
        ASSERT_EQ(errNone, plugin->EntryResult());
        ASSERT_EQ(errNone, plugin->Startup());
    }
    void TearDown() override {
        // Unloading first lets the plug-in shut down and release everything before the leak checks
        // below run.
        plugin.reset();
        EXPECT_EQ(0, host.OutstandingTotal()) << "acquisitions left after the plug-in shut down";
        EXPECT_EQ(0u, host.LiveStrings()) << "host strings leaked";
        EXPECT_TRUE(host.Misuses().empty()) << Lines(host.Misuses());
    }

    // host is declared before plugin, so even without TearDown the plug-in would be destroyed
    // first.
    Host host;
    std::unique_ptr<LoadedPlugin> plugin;
    FakeProbe* probe = nullptr;
};

} // namespace hostsim::test

#endif
