// The Windows build over the system's own WinMM with no MIDI device at all (Wine's, on a
// machine without sound hardware): a host that restores a document naming units that are not
// connected still gets a working surface, and a clean exit.
#include <windows.h>
#include <mmsystem.h>

#include <string>

#include <gtest/gtest.h>

#include "PluginPath.h"
#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"

namespace {

// The notification window and its class are found by this name; the checks after disposal expect
// both to be gone.
constexpr wchar_t kNotificationClass[] = L"OS_MidiHost_WIN_DeviceNotificationWindow";

// A master and an extender on ports that do not exist here.
const std::u16string kSettings = uR"(<?xml version='1.0'?>
<prop.map version='4'>
  <prop.list>
    <prop.pair><key>PortConfiguration</key><prop.list>
      <prop.pair><key>devcnt</key><int type='i32' size='4'>2</int></prop.pair>
      <prop.pair><key>dev0</key><prop.list>
        <prop.pair><key>devtype</key><int type='i32' size='4'>20</int></prop.pair>
        <prop.pair><key>in</key><ustring>MMEIN:65:1:MCU</ustring></prop.pair>
        <prop.pair><key>out</key><ustring>MMEOUT:65:1:MCU</ustring></prop.pair>
      </prop.list></prop.pair>
      <prop.pair><key>dev1</key><prop.list>
        <prop.pair><key>devtype</key><int type='i32' size='4'>21</int></prop.pair>
        <prop.pair><key>in</key><ustring>MMEIN:65:2:XT</ustring></prop.pair>
        <prop.pair><key>out</key><ustring>MMEOUT:65:2:XT</ustring></prop.pair>
      </prop.list></prop.pair>
    </prop.list></prop.pair>
  </prop.list>
</prop.map>
)";

bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

TEST(SystemMidi, ASurfaceWhoseUnitsAreAbsentTicksFollowsTheHostAndGoesCleanly) {
    // Needs a system with no MIDI input or output devices at all, so every configured port is
    // absent.
    ASSERT_EQ(0u, midiInGetNumDevs() + midiOutGetNumDevs()) << "this run expects a system without MIDI devices";

    hostsim::Host host;
    const OrvexTrackId first = host.GetSession().AddTrack(u"Track A");
    // Adds tracks B through L, twelve tracks in all together with Track A.
    for (char16_t name = u'B'; name <= u'L'; ++name) host.GetSession().AddTrack(u"Track " + std::u16string(1, name));
    {
        hostsim::LoadedPlugin plugin(host, mackietest::PluginPath());
        ASSERT_EQ(errNone, plugin.EntryResult());
        ASSERT_EQ(errNone, plugin.Startup());
        OrvexInstanceData instance = plugin.NewInstance();
        ASSERT_NE(nullptr, instance);
        // The settings name ports that do not exist here, yet applying them must still return
        // errNone.
        ASSERT_EQ(errNone, plugin.SetSettingsText(instance, kSettings));
        const hostsim::SurfaceInterfaces surface = plugin.CreateSurface(instance);
        ASSERT_EQ(errNone, surface.result);
        ASSERT_NE(nullptr, surface.surface);

        // The queued state and the session changes that follow give DeliverNotifications work to
        // do, and every delivery must return errNone.
        host.QueueCurrentState();
        host.GetSession().RenameTrack(first, u"Renamed");
        host.GetSession().SetPlaying(true);
        host.GetSession().SetTimeDisplay(2, u"01:02:03:04");
        EXPECT_GT(host.DeliverNotifications(), 0u);
        for (const hostsim::Delivery& delivery : host.TakeDeliveries())
            EXPECT_EQ(errNone, delivery.result) << delivery.ToString();
        // With no device open, each of 50 update ticks must still return errNone; a failure
        // reports its tick number.
        for (int tick = 0; tick < 50; ++tick) ASSERT_EQ(errNone, host.UpdateTick()) << "tick " << tick;

        // The absent units stay configured, to be found when they are connected.
        const hostsim::StringResult settings = plugin.GetSettingsText(instance);
        ASSERT_EQ(errNone, settings.result);
        // One port of each unit is checked, the master's input and the extender's output, so
        // neither unit is lost from the saved settings.
        EXPECT_TRUE(Contains(settings.text, u"MMEIN:65:1:MCU") && Contains(settings.text, u"MMEOUT:65:2:XT"));

        ASSERT_EQ(errNone, plugin.DisposeSurface(instance));
        // Disposing the surface must remove its notification window.
        EXPECT_EQ(nullptr, FindWindowExW(HWND_MESSAGE, nullptr, kNotificationClass, nullptr));
        EXPECT_EQ(errNone, plugin.DisposeInstance(instance));
        EXPECT_EQ(errNone, plugin.Shutdown());
    }
    // Once LoadedPlugin's scope ends, the library must be unloaded and its window class
    // unregistered.
    EXPECT_EQ(nullptr, GetModuleHandleW(L"Mackie.kplug"));
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kNotificationClass, &info));
    // The host simulator must have recorded no misuse and must hold no strings still alive.
    EXPECT_TRUE(host.Misuses().empty());
    EXPECT_EQ(0u, host.LiveStrings());
}

}  // namespace
