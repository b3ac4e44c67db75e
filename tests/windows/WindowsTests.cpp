// The Windows build end to end, under the system's own user32 and kernel32: the plug-in DLL
// loaded with LoadLibraryW by the host simulator, a chain of emulated units on the virtual
// devices of the winmm.dll replacement, input on the devices' driver threads, and device
// arrival and removal sent to the plug-in's message-only window as Windows sends them.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PluginPath.h"
#include "Rig.h"
#include "win32stub/VirtualMidi.h"

namespace {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Hex;
using mackietest::Rig;

constexpr std::uint8_t kMackieControl = 0x14;
constexpr std::uint8_t kMackieControlXT = 0x15;
constexpr std::uint8_t kBankRight = 0x2F;

// The class of the window through which the plug-in hears about device changes.
constexpr wchar_t kNotificationClass[] = L"OS_MidiHost_WIN_DeviceNotificationWindow";

const Bytes kIdentityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
// A unit goes offline with this, whatever its model.
const Bytes kGoOffline = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x0F, 0x7F, 0xF7};

const char16_t* const kTrackNames[] = {u"Kick", u"Snare", u"Hats", u"Bass", u"Gtr", u"Keys",
                                       u"Vox",  u"Pad",   u"FX",   u"Choir"};

// A strip's six characters of one LCD line.
std::string Cell(const EmulatedUnit& unit, int line, int channel) { return unit.LcdCell(line, channel).substr(0, 6); }

HWND NotificationWindow() { return FindWindowExW(HWND_MESSAGE, nullptr, kNotificationClass, nullptr); }

// The plug-in registers its class without a module handle, which stands for the program's.
bool NotificationClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return GetClassInfoExW(GetModuleHandleW(nullptr), kNotificationClass, &info) != FALSE;
}

// Whether some message carries `text` (LCD writes carry the characters as they are).
bool CarriesText(const std::vector<Bytes>& messages, const std::string& text) {
    return std::any_of(messages.begin(), messages.end(), [&](const Bytes& m) {
        return std::search(m.begin(), m.end(), text.begin(), text.end()) != m.end();
    });
}

// A master and an extender configured from a settings text, ten named tracks.
class WindowsChain : public testing::Test {
protected:
    void SetUp() override {
        master = &rig.AddUnit(kMackieControl);
        extender = &rig.AddUnit(kMackieControlXT);
        for (const char16_t* name : kTrackNames) tracks.push_back(rig.Session().AddTrack(name));
        rig.Start();   // the units answer their identity requests from the pump
        Settle();
    }

    void Settle() {
        rig.Pump();
        for (int i = 0; i < 5; ++i) {
            rig.AdvanceMs(10);
            rig.Tick();
        }
    }

    // A host that runs a key's command at once, on the driver's thread: the master's Trim key
    // (a host command by default) runs `inCommand` there, once.
    void PressTrimWhoseCommandDoes(const std::function<void()>& inCommand) {
        bool ran = false;
        rig.Host().SetCommandHandler([&](const std::u16string&, const std::u16string&) {
            if (ran) return;
            ran = true;
            inCommand();
        });
        master->Press(kTrim);
        ASSERT_TRUE(ran);
        rig.Host().SetCommandHandler(nullptr);
        master->Release(kTrim);
    }

    // The surface hears device changes on the host's thread: the extender pulled out is
    // closed, plugged back in opened again.
    void ExpectTheExtenderOpenedAgainWhenReplugged() {
        ASSERT_TRUE(extender->InputOpen());
        extender->Unplug();
        rig.Pump();
        EXPECT_FALSE(extender->OutputOpen());
        extender->Plug();
        rig.Pump();
        EXPECT_TRUE(extender->InputOpen() && extender->OutputOpen()) << "the replugged unit is opened again";
    }

    static constexpr std::uint8_t kTrim = 0x4C;
    Rig rig;
    EmulatedUnit* master = nullptr;
    EmulatedUnit* extender = nullptr;
    std::vector<OrvexTrackId> tracks;
};

TEST(PluginFile, LoadsStartsAndUnloadsTwiceInOneProcessTakingItsWindowClassAlong) {
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        {
            hostsim::Host host;
            hostsim::LoadedPlugin plugin(host, mackietest::PluginPath());
            ASSERT_EQ(errNone, plugin.EntryResult());
            ASSERT_EQ(errNone, plugin.Startup());
            OrvexInstanceData instance = plugin.NewInstance();
            ASSERT_NE(nullptr, instance);
            const hostsim::SurfaceInterfaces surface = plugin.CreateSurface(instance);
            ASSERT_EQ(errNone, surface.result);
            EXPECT_NE(nullptr, NotificationWindow());
            EXPECT_TRUE(NotificationClassRegistered());
            EXPECT_EQ(errNone, plugin.UpdateTick(surface));
            EXPECT_EQ(errNone, plugin.DisposeInstance(instance));
            EXPECT_EQ(errNone, plugin.Shutdown());
            EXPECT_NE(nullptr, GetModuleHandleW(L"Mackie.kplug"));
            EXPECT_TRUE(host.Misuses().empty());
        }
        EXPECT_EQ(nullptr, GetModuleHandleW(L"Mackie.kplug")) << "FreeLibrary unloads the plug-in";
        EXPECT_FALSE(NotificationClassRegistered());
    }
}

TEST_F(WindowsChain, EachUnitIsAskedWhoItIsAndShowsTheTracksOfItsChannels) {
    // The fixture has run: take what arrived since the ports opened.
    rig.Pump();
    for (EmulatedUnit* unit : {master, extender}) {
        const std::vector<Bytes> received = unit->TakeReceived();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(kIdentityRequest, received.front()) << Hex(received);
        EXPECT_TRUE(unit->InputOpen() && unit->OutputOpen());
    }
    // (The extender is sent the master fader too, which the emulator lists as a problem.)
    EXPECT_TRUE(master->Problems().empty()) << master->Render();
    EXPECT_EQ("Kick  ", Cell(*master, 0, 0)) << master->Render();
    EXPECT_EQ("Pad   ", Cell(*master, 0, 7)) << master->Render();
    EXPECT_EQ("FX    ", Cell(*extender, 0, 0)) << extender->Render();
    EXPECT_EQ("Choir ", Cell(*extender, 0, 1)) << extender->Render();
    EXPECT_EQ(" 010  ", Cell(*extender, 1, 1)) << extender->Render();

    rig.Session().RenameTrack(tracks[9], u"Choir2");
    Settle();
    EXPECT_EQ("Choir2", Cell(*extender, 0, 1)) << extender->Render();
}

TEST_F(WindowsChain, FaderAndKeyInputOnTheDriverThreadsReachTheHost) {
    rig.Host().TakeCalls();
    extender->Send({0xE0, 0x7F, 0x7F});   // the extender's first fader to the top
    master->Click(kBankRight);
    std::vector<std::string> actions;
    for (const hostsim::Call& call : rig.Host().TakeCalls()) {
        if (call.name == "SetVolume" || call.name == "MoveBank") {
            actions.push_back(call.ToString());
            EXPECT_NE(std::this_thread::get_id(), call.thread) << call.ToString() << " came from the host's thread";
        }
    }
    const std::vector<std::string> expected = {
        "mixer.SetVolume(track=" + std::to_string(tracks[8]) + ", dB=15)",
        "mixer.MoveBank(step=16)",   // a bank is the whole chain's strips
    };
    EXPECT_EQ(expected, actions);
}

// System exclusive comes in only through input buffers the plug-in gave the driver
// (midiInPrepareHeader, midiInAddBuffer with the system's MIDIHDR), back as MIM_LONGDATA.
TEST_F(WindowsChain, AConnectionMessageInTheInputBuffersBringsTheUnitItsWholePictureAgain) {
    const std::size_t held = extender->InputBuffersHeld();
    ASSERT_GT(held, 0u);
    extender->TakeReceived();

    extender->Send(extender->Emulator().ConnectionMessage());
    Settle();
    const std::vector<Bytes> resent = extender->TakeReceived();
    for (const char* name : {"FX", "Choir"}) EXPECT_TRUE(CarriesText(resent, name)) << name << "\n" << Hex(resent);
    const Bytes firstFader = {0xE0, 0x7E, 0x5F};   // "FX" at 0 dB
    EXPECT_NE(resent.end(), std::find(resent.begin(), resent.end(), firstFader)) << Hex(resent);
    EXPECT_EQ(held, extender->InputBuffersHeld()) << "every buffer goes back to the driver";
}

TEST_F(WindowsChain, DeviceChangesReachThePluginWhenItsThreadPumpsAndAReturningUnitIsResent) {
    ASSERT_NE(nullptr, NotificationWindow());

    // Only the extender's input goes: both its ports close, once the host's thread pumps.
    extender->UnplugInput();
    EXPECT_TRUE(extender->OutputOpen()) << "nothing is delivered before the window's thread pumps";
    rig.Pump();
    EXPECT_FALSE(extender->OutputOpen());
    EXPECT_TRUE(master->InputOpen() && master->OutputOpen()) << "the other unit stays";

    // Back in: opened again and asked who it is.
    master->TakeReceived();
    extender->TakeReceived();
    extender->Plug();
    EXPECT_FALSE(extender->InputOpen());
    rig.Pump();
    EXPECT_TRUE(extender->InputOpen() && extender->OutputOpen());
    EXPECT_EQ(std::vector<Bytes>{kIdentityRequest}, extender->TakeReceived());
    EXPECT_TRUE(master->TakeReceived().empty()) << "the other unit is left alone";

    // The whole cable, then the unit announces itself and is sent everything again.
    extender->Unplug();
    rig.Pump();
    extender->Plug();
    rig.Pump();
    ASSERT_TRUE(extender->InputOpen() && extender->OutputOpen());
    EXPECT_EQ(std::vector<Bytes>{kIdentityRequest}, extender->TakeReceived());
    extender->Send(extender->Emulator().ConnectionMessage());
    Settle();
    const std::vector<Bytes> resent = extender->TakeReceived();
    EXPECT_TRUE(CarriesText(resent, "FX") && CarriesText(resent, "Choir")) << Hex(resent);
    EXPECT_TRUE(extender->Online()) << extender->Render();
}

TEST_F(WindowsChain, DisposingSaysGoodbyeClosesEveryDeviceAndLeavesNoWindowOrWindowClass) {
    ASSERT_NE(nullptr, NotificationWindow());
    ASSERT_TRUE(NotificationClassRegistered());
    master->TakeReceived();
    extender->TakeReceived();

    ASSERT_EQ(errNone, rig.Plugin().DisposeSurface(rig.Instance()));
    for (EmulatedUnit* unit : {master, extender}) {
        const std::vector<Bytes> received = unit->TakeReceived();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(kGoOffline, received.back()) << Hex(received);
        EXPECT_FALSE(win32stub::IsInputOpen(unit->InputDevice()));
        EXPECT_FALSE(win32stub::IsOutputOpen(unit->OutputDevice()));
    }
    EXPECT_EQ(nullptr, NotificationWindow());
    EXPECT_FALSE(NotificationClassRegistered());

    // A device change after the surface went finds nobody to tell.
    rig.AddUnit(kMackieControl);
    EXPECT_EQ(0u, win32stub::PumpMessages());
}

// A host that runs a key's command at once, on the driver's thread, and disposes the surface
// in it: WinMM refuses to close an input from its own callback, so the devices close at the
// host's next call, and the unit's further input reaches nothing.
TEST_F(WindowsChain, ASurfaceDisposedFromInsideItsOwnKeyClosesItsDevicesAtTheNextHostCall) {
    PressTrimWhoseCommandDoes([this] { rig.Plugin().DisposeSurface(rig.Instance()); });
    const std::size_t commands = rig.Session().CommandsRun().size();

    ASSERT_EQ(errNone, rig.Plugin().GetSettingsText(rig.Instance()).result);
    for (EmulatedUnit* unit : {master, extender}) {
        EXPECT_FALSE(win32stub::IsInputOpen(unit->InputDevice()));
        EXPECT_FALSE(win32stub::IsOutputOpen(unit->OutputDevice()));
    }
    master->Click(kTrim);
    EXPECT_EQ(commands, rig.Session().CommandsRun().size());
    EXPECT_EQ(nullptr, NotificationWindow());
    EXPECT_FALSE(NotificationClassRegistered());
    EXPECT_TRUE(rig.Host().Misuses().empty());
}

// The same host replaces the surface in the command: the new surface is made on the driver's
// thread, which never dispatches window messages. Its notification window is made at the
// host's next call, on the host's thread, so a unit plugged in again is still opened.
TEST_F(WindowsChain, ASurfaceReplacedFromInsideItsOwnKeyHearsDeviceChangesOnTheHostsThread) {
    PressTrimWhoseCommandDoes([this] {
        rig.Plugin().DisposeSurface(rig.Instance());
        rig.Plugin().CreateSurface(rig.Instance());
    });

    ASSERT_EQ(errNone, rig.Plugin().GetSettingsText(rig.Instance()).result);
    Settle();
    const HWND window = NotificationWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(window, nullptr)) << "made on the host's thread";
    ExpectTheExtenderOpenedAgainWhenReplugged();
}

// Nothing says DisposeSurface comes on the thread that created the surface. Its window is
// destroyed by its own thread, and a surface created afterwards still hears of a unit that is
// plugged in again.
TEST_F(WindowsChain, ASurfaceDisposedOnAnotherThreadLeavesTheNextSurfaceItsDeviceNotifications) {
    std::thread([this] { EXPECT_EQ(errNone, rig.Plugin().DisposeSurface(rig.Instance())); }).join();
    rig.Pump();   // the window's own thread destroys it
    EXPECT_EQ(nullptr, NotificationWindow());

    rig.CreateSurface();
    ASSERT_NE(nullptr, NotificationWindow());
    Settle();
    ExpectTheExtenderOpenedAgainWhenReplugged();
}

}  // namespace
