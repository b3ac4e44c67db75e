// The WinMM input back-end against virtual devices with real driver threads.
#include "MidiTestSupport.h"

namespace {

using miditest::RecordingListener;
using miditest::VirtualMidiTest;

class InputPort : public VirtualMidiTest {
 protected:
  void SetUp() override {
    VirtualMidiTest::SetUp();
    deviceId = win32stub::AddInputDevice(Device(u"MCU In", 0x0D, 2));
    port = vekmidi::CreateMidiInputPort(host, u"MMEIN:13:2:MCU In", 4);
    ASSERT_TRUE(port);
    port->AddListener(&listener);
  }
  void TearDown() override {
    if (port) {
      port->Close();
      port->RemoveListener(&listener);
    }
    VirtualMidiTest::TearDown();
  }
  // Injects and waits until the driver thread has handed it over (or dropped it).
  bool Inject(std::uint32_t packed) {
    const bool queued = win32stub::InjectInput(deviceId, packed);
    EXPECT_TRUE(win32stub::WaitForInputDelivered(deviceId));
    return queued;
  }

  vekmidi::MidiHostPtr host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
  std::uint32_t deviceId = 0;
  vekmidi::MidiInputPortPtr port;
  RecordingListener listener;
};

// Short messages arrive packed; the port always hands on three bytes. For one- and two-byte
// messages the rest is whatever the driver left in the packed value.
TEST_F(InputPort, ShortInputIsDeliveredAsThreeBytesOnTheDriverThreadWithThePortTag) {
  ASSERT_TRUE(port->Open());
  struct Case {
    std::uint32_t packed;
    const char* expected;
  };
  const Case cases[] = {
      {0x007F3C90, "90 3C 7F"},  // note on
      {0x000040D0, "D0 40 00"},  // channel pressure: two bytes
      {0x005540D0, "D0 40 55"},  // the same with a stale third byte from the driver
      {0x000000F8, "F8 00 00"},  // timing clock: one byte
      {0xAB403FE0, "E0 3F 40"},  // bits above 23 are not part of the message
  };
  for (const auto& c : cases) ASSERT_TRUE(Inject(c.packed)) << c.expected;

  auto received = listener.Received();
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(miditest::Hex(received[i].bytes), cases[i].expected);
    EXPECT_EQ(received[i].tag, 4u);
    EXPECT_EQ(received[i].stamp, 0u) << "the driver's time stamp is not passed on";
    EXPECT_NE(received[i].thread, std::this_thread::get_id()) << "delivered on the driver thread";
  }
}

TEST_F(InputPort, OnlyShortDataReachesListenersNotSysexOrOtherDriverMessages) {
  ASSERT_TRUE(port->Open());
  EXPECT_FALSE(win32stub::InjectInput(deviceId, miditest::Bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7}))
      << "no input buffers were handed to the driver, so system exclusive is dropped";
  MIDIHDR header{};
  for (UINT message : {MIM_LONGDATA, MIM_ERROR, MIM_LONGERROR, MIM_MOREDATA, MIM_OPEN, MIM_CLOSE}) {
    ASSERT_TRUE(win32stub::InjectDriverMessage(deviceId, message, reinterpret_cast<std::uintptr_t>(&header), 0));
  }
  ASSERT_TRUE(Inject(0x00003CB0));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"B0 3C 00"}));
}

TEST_F(InputPort, ClosedPortReceivesNothingClosingTwiceIsHarmlessAndItOpensAgain) {
  ASSERT_TRUE(port->Open());
  ASSERT_TRUE(Inject(0x00000090));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
  EXPECT_FALSE(Inject(0x00000091)) << "a closed device takes no input";
  port->Close();
  EXPECT_FALSE(port->IsOpen());

  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(win32stub::IsInputStarted(deviceId));
  ASSERT_TRUE(Inject(0x00000092));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"90 00 00", "92 00 00"}));
}

TEST_F(InputPort, RefusedOpenLeavesThePortClosed) {
  win32stub::SetFault(win32stub::Fault::InputOpen, true);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
  port->Close();  // nothing to close
}

TEST_F(InputPort, RefusedStartLeavesTheDeviceOpenButSilentUntilClosed) {
  win32stub::SetDeviceFault(deviceId, win32stub::Fault::InputStart, true);
  EXPECT_FALSE(port->Open());
  EXPECT_TRUE(port->IsOpen());
  EXPECT_TRUE(win32stub::IsInputOpen(deviceId));
  EXPECT_FALSE(Inject(0x00000090));
  EXPECT_TRUE(listener.Received().empty());

  // A later attempt starts the device it already holds.
  win32stub::SetDeviceFault(deviceId, win32stub::Fault::InputStart, false);
  EXPECT_TRUE(port->Open());
  EXPECT_TRUE(Inject(0x00000090));
  port->Close();
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
}

// Every caller closes before releasing; a port dropped while open closes its device anyway,
// so the driver can't call into a destroyed object.
TEST_F(InputPort, DroppingAnOpenPortClosesItsDevice) {
  ASSERT_TRUE(port->Open());
  port->RemoveListener(&listener);
  port.reset();
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
  EXPECT_FALSE(win32stub::InjectInput(deviceId, 0x00000090u));
}

TEST_F(InputPort, UnpluggedDeviceStopsDeliveringAndStillCloses) {
  ASSERT_TRUE(port->Open());
  win32stub::RemoveInputDevice(deviceId);
  EXPECT_FALSE(Inject(0x00000090));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
  EXPECT_TRUE(listener.Received().empty());
}

}  // namespace
