// Device-change notification: the host's hidden window turns WM_DEVICECHANGE for device
// interfaces arriving or going into the device-change callback, on the creating thread.
#include <dbt.h>

#include <new>
#include <thread>

#include "MidiTestSupport.h"
#include "win/OS_MidiHost.h"

namespace {

using miditest::VirtualMidiTest;

class HotPlug : public VirtualMidiTest {
 protected:
  void SetUp() override {
    VirtualMidiTest::SetUp();
    host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
    host->SetDeviceChangeCallback([this] { ++notifications; });
    window = dynamic_cast<vekmidi::OS_MidiHost&>(*host).GetWindow();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    host.reset();
    VirtualMidiTest::TearDown();
  }

  vekmidi::MidiHostPtr host;
  HWND window = nullptr;
  int notifications = 0;
};

TEST_F(HotPlug, ArrivalAndRemovalNotifyWhenTheCreatingThreadDispatches) {
  const auto input = win32stub::AddInputDevice(Device(u"MCU In"));
  EXPECT_EQ(notifications, 0) << "nothing happens before the thread pumps its messages";
  PumpMessages();
  EXPECT_EQ(notifications, 1);

  const auto output = win32stub::AddOutputDevice(Device(u"MCU Out"));
  win32stub::RemoveInputDevice(input);
  win32stub::RemoveOutputDevice(output);
  PumpMessages();
  EXPECT_EQ(notifications, 4);
}

TEST_F(HotPlug, AnyDeviceInterfaceArrivingOrGoingNotifiesNotOnlyMidi) {
  win32stub::BroadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL);
  win32stub::BroadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE);
  PumpMessages();
  EXPECT_EQ(notifications, 2);
}

TEST_F(HotPlug, OtherMessagesEventsAndDeviceTypesDoNotNotify) {
  DEV_BROADCAST_DEVICEINTERFACE_W deviceInterface{};
  deviceInterface.dbcc_size = sizeof(deviceInterface);
  deviceInterface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // A volume broadcast: the header and its unit mask and flags.
  struct {
    DEV_BROADCAST_HDR header;
    DWORD unitMask;
    WORD flags;
  } volume{{sizeof(volume), DBT_DEVTYP_VOLUME, 0}, 0x10, 0};
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    const void* broadcast;
  };
  const Case cases[] = {
      {"another message with an interface broadcast", WM_USER, DBT_DEVICEARRIVAL, &deviceInterface},
      {"query remove of an interface", WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, &deviceInterface},
      {"remove pending of an interface", WM_DEVICECHANGE, DBT_DEVICEREMOVEPENDING, &deviceInterface},
      {"device nodes changed, no broadcast", WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, nullptr},
      {"arrival of a volume", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &volume},
      {"removal of a volume", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, &volume},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(PostMessageW(window, c.message, c.wParam, reinterpret_cast<LPARAM>(c.broadcast)));
    PumpMessages();
    EXPECT_EQ(notifications, 0) << c.what;
  }
  win32stub::BroadcastDeviceInterfaceChange(DBT_DEVICEQUERYREMOVE);
  PumpMessages();
  EXPECT_EQ(notifications, 0) << "query remove broadcast";
}

// While the window is being created the host pointer is not stored yet; a device change that
// reaches such a window goes to DefWindowProcW and calls no one.
TEST_F(HotPlug, WindowWithoutItsHostPassesDeviceChangesToTheDefaultProcedure) {
  const auto* className = reinterpret_cast<LPCWSTR>(vekmidi::OS_MidiHost::kWindowClassName);
  HWND bare = CreateWindowExW(0, className, nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(bare, nullptr) << "the class is registered by the first host";
  DEV_BROADCAST_DEVICEINTERFACE_W deviceInterface{};
  deviceInterface.dbcc_size = sizeof(deviceInterface);
  deviceInterface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  const LPARAM lParam = reinterpret_cast<LPARAM>(&deviceInterface);
  EXPECT_EQ(SendMessageW(bare, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam),
            DefWindowProcW(bare, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam));
  EXPECT_EQ(SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam),
            DefWindowProcW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam))
      << "the host's window also returns the default result";
  EXPECT_EQ(notifications, 1) << "only the host's own window notified";
  EXPECT_TRUE(DestroyWindow(bare));
}

TEST_F(HotPlug, DestroyedHostLeavesNoWindowAndNoRegistrationBehind) {
  win32stub::AddInputDevice(Device(u"Queued"));  // queued, never dispatched
  host.reset();
  EXPECT_FALSE(IsWindow(window));
  win32stub::AddInputDevice(Device(u"Later"));
  EXPECT_EQ(PumpMessages(), 0u) << "the queued message went with the window, and none were posted since";
  EXPECT_EQ(notifications, 0);
}

TEST_F(HotPlug, TheWindowClassGoesWithTheLastHostSoAReloadedLibraryCanRegisterItAgain) {
  vekmidi::MidiHostPtr second = vekmidi::CreateMidiHost(u"Wavelark.ControlSurface.Mackie");
  second.reset();
  host.reset();
  // With no host left the class is gone: a library loaded afresh (whose own record of the
  // class starts empty) registers it again with its own window procedure.
  const std::u16string name(vekmidi::OS_MidiHost::kWindowClassName);
  EXPECT_FALSE(UnregisterClassW(reinterpret_cast<LPCWSTR>(name.c_str()), nullptr));

  host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
  host->SetDeviceChangeCallback([this] { ++notifications; });
  ASSERT_NE(dynamic_cast<vekmidi::OS_MidiHost&>(*host).GetWindow(), nullptr);
  win32stub::AddInputDevice(Device(u"MCU In"));
  PumpMessages();
  EXPECT_EQ(notifications, 1);
}

// Nothing says a host is destroyed on the thread that created it. Only the creating thread may
// destroy its window: the host asks it to, and the class stays registered until that window is
// gone, so hosts made meanwhile (a unit plugged in again) still get a window and notifications.
TEST_F(HotPlug, AHostDestroyedOnAnotherThreadLeavesLaterHostsTheirWindowAndTheClassGoesWithTheWindow) {
  std::thread([this] { host.reset(); }).join();
  const std::u16string name(vekmidi::OS_MidiHost::kWindowClassName);
  for (int round = 0; round < 2; ++round) {
    vekmidi::MidiHostPtr later = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
    later->SetDeviceChangeCallback([this] { ++notifications; });
    ASSERT_NE(dynamic_cast<vekmidi::OS_MidiHost&>(*later).GetWindow(), nullptr) << "round " << round;
    win32stub::AddInputDevice(Device(u"MCU In"));
    PumpMessages();   // also has the first window destroyed on its own thread
    EXPECT_EQ(notifications, round + 1) << "only the live host hears of the arrival";
    std::thread([&later] { later.reset(); }).join();
  }
  EXPECT_TRUE(IsWindow(window) == FALSE) << "destroyed by its own thread";
  PumpMessages();
  EXPECT_FALSE(UnregisterClassW(reinterpret_cast<LPCWSTR>(name.c_str()), nullptr))
      << "the class went once no host and no window of it was left";
}

// The window procedure runs inside the system's message dispatch: a device-change callback
// that fails loses that notification and the dispatch goes on.
TEST_F(HotPlug, AFailingDeviceChangeCallbackDoesNotLeaveThroughTheMessageDispatch) {
  host->SetDeviceChangeCallback([this]() {
    ++notifications;
    throw std::bad_alloc();
  });
  win32stub::AddInputDevice(Device(u"MCU In"));
  win32stub::AddInputDevice(Device(u"XT In"));
  EXPECT_EQ(PumpMessages(), 2u);
  EXPECT_EQ(notifications, 2);
}

TEST_F(HotPlug, HostWithoutCallbackIgnoresNotifications) {
  host->SetDeviceChangeCallback({});
  win32stub::AddInputDevice(Device(u"MCU In"));
  EXPECT_EQ(PumpMessages(), 1u);
  EXPECT_EQ(notifications, 0);
}

}  // namespace
