// The WinMM input back-end against virtual devices with real driver threads.
#include <atomic>
#include <new>

#include "MidiTestSupport.h"

namespace {

using miditest::Bytes;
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
  bool InjectBytes(const Bytes& bytes) {
    const bool queued = win32stub::InjectInput(deviceId, bytes);
    EXPECT_TRUE(win32stub::WaitForInputDelivered(deviceId));
    return queued;
  }
  // F0, data bytes counting up, F7: `length` bytes in all.
  static Bytes Sysex(std::size_t length) {
    Bytes bytes{0xF0};
    while (bytes.size() + 1 < length) bytes.push_back(static_cast<std::uint8_t>(bytes.size() & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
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

TEST_F(InputPort, OtherDriverMessagesReachNoListener) {
  ASSERT_TRUE(port->Open());
  for (UINT message : {MIM_ERROR, MIM_MOREDATA, MIM_OPEN, MIM_CLOSE}) {
    ASSERT_TRUE(win32stub::InjectDriverMessage(deviceId, message, 0x00007F90, 0));
  }
  ASSERT_TRUE(Inject(0x00003CB0));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"B0 3C 00"}));
}

// The port keeps four buffers with the driver; each comes back with one message (or one piece
// of a longer one) and is queued again at once.
TEST_F(InputPort, SystemExclusiveArrivesAsOneMessageOfItsRealLengthWhileTheBuffersKeepComingBack) {
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u) << "buffers queued before the start";
  const std::size_t lengths[] = {2, 7, 18, 300, 1024, 5, 7};  // 1024: one buffer exactly
  std::vector<Bytes> sent;
  for (std::size_t length : lengths) {
    sent.push_back(Sysex(length));
    ASSERT_TRUE(InjectBytes(sent.back())) << length << " bytes";
    EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u) << "after " << length << " bytes";
  }
  ASSERT_TRUE(Inject(0x007F3C90));
  const auto received = listener.Received();
  ASSERT_EQ(received.size(), sent.size() + 1);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(received[i].bytes, sent[i]) << "message " << i << ": " << miditest::Hex(received[i].bytes);
    EXPECT_EQ(received[i].tag, 4u);
    EXPECT_EQ(received[i].stamp, 0u);
    EXPECT_NE(received[i].thread, std::this_thread::get_id()) << "delivered on the driver thread";
  }
  EXPECT_EQ(miditest::Hex(received.back().bytes), "90 3C 7F") << "short messages as before";
}

TEST_F(InputPort, AMessageLongerThanABufferArrivesInBufferSizedPiecesInOrder) {
  ASSERT_TRUE(port->Open());
  const Bytes whole = Sysex(2500);
  ASSERT_TRUE(InjectBytes(whole));
  const auto received = listener.Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].bytes.size(), 1024u);
  EXPECT_EQ(received[1].bytes.size(), 1024u);
  EXPECT_EQ(received[2].bytes.size(), 452u);
  Bytes joined;
  for (const auto& piece : received) joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
  EXPECT_EQ(joined, whole) << "the pieces in order make the message";
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u);
  ASSERT_TRUE(InjectBytes(Sysex(9)));
  EXPECT_EQ(listener.Received().back().bytes, Sysex(9)) << "the next message starts in a buffer of its own";
}

TEST_F(InputPort, AMessageBrokenOffReachesNoListenerAndItsBufferIsQueuedAgain) {
  ASSERT_TRUE(port->Open());
  Bytes cut = Sysex(12);
  cut.pop_back();  // no F7: the driver reports the buffer broken
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(InjectBytes(cut));
  EXPECT_EQ(listener.ReceivedHex(), std::vector<std::string>{});
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u);
  ASSERT_TRUE(InjectBytes(Sysex(12)));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{miditest::Hex(Sysex(12))}));
}

// The driver refuses to close while it holds a buffer and to unprepare one it holds, so a
// device that is closed at all got every buffer back without any being queued again.
TEST_F(InputPort, ClosingGetsEveryBufferBackClosingTwiceIsHarmlessAndItOpensAgain) {
  ASSERT_TRUE(port->Open());
  ASSERT_TRUE(Inject(0x00000090));
  ASSERT_TRUE(InjectBytes(Sysex(6)));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId)) << "the driver still held a buffer";
  EXPECT_FALSE(Inject(0x00000091)) << "a closed device takes no input";
  EXPECT_FALSE(InjectBytes(Sysex(6)));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"90 00 00", miditest::Hex(Sysex(6))}))
      << "the buffers handed back empty by the close deliver nothing";

  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(win32stub::IsInputStarted(deviceId));
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u);
  ASSERT_TRUE(Inject(0x00000092));
  ASSERT_TRUE(InjectBytes(Sysex(3)));
  EXPECT_EQ(listener.ReceivedHex().back(), "F0 01 F7");
  port->Close();
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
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

  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u);

  // A later attempt starts the device it already holds, with the buffers it already has.
  win32stub::SetDeviceFault(deviceId, win32stub::Fault::InputStart, false);
  EXPECT_TRUE(port->Open());
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u) << "queued once, not again";
  EXPECT_TRUE(Inject(0x00000090));
  EXPECT_TRUE(InjectBytes(Sysex(5)));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"90 00 00", "F0 01 02 03 F7"}));
  port->Close();
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
}

TEST_F(InputPort, BuffersTheDriverRefusesAreDoneWithoutShortMessagesStillArrive) {
  win32stub::SetDeviceFault(deviceId, win32stub::Fault::PrepareHeader, true);
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 0u);
  EXPECT_TRUE(InjectBytes(Sysex(5)));
  EXPECT_TRUE(Inject(0x00000090));
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"90 00 00"})) << "no buffer: system exclusive is lost";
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
  EXPECT_FALSE(InjectBytes(Sysex(5)));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsInputOpen(deviceId));
  EXPECT_TRUE(listener.Received().empty());
}

}  // namespace

namespace {

// A listener that reacts to its first message by closing the port that delivered it and
// removing itself, as a surface does when the host disposes it from inside a key's command.
class ClosingListener : public vekmidi::MidiListener {
 public:
  bool OnMidiMessage(std::uint64_t, const std::uint8_t*, std::uint32_t, std::uint32_t) override {
    ++calls;
    if (port) {
      port->Close();
      port->RemoveListener(this);
      closedInside = !port->IsOpen();
      port.reset();   // the last handle but the deferred close's
    }
    return false;
  }
  vekmidi::MidiInputPortPtr port;
  std::atomic<int> calls{0};
  bool closedInside = false;
};

TEST_F(VirtualMidiTest, APortClosedFromItsOwnCallbackStopsAtOnceAndItsDeviceClosesOnTheNextFinish) {
  const auto id = win32stub::AddInputDevice(Device(u"MCU In"));
  vekmidi::MidiHostPtr host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
  ClosingListener listener;
  listener.port = vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:MCU In", 0);
  ASSERT_TRUE(listener.port && listener.port->Open());
  listener.port->AddListener(&listener);
  for (std::uint32_t note = 0; note < 4; ++note) {
    win32stub::InjectInput(id, 0x7F0090u | note << 8);
    ASSERT_TRUE(win32stub::WaitForInputDelivered(id));
  }
  EXPECT_EQ(listener.calls.load(), 1) << "nothing delivered after the close";
  EXPECT_TRUE(listener.closedInside);
  EXPECT_TRUE(win32stub::IsInputOpen(id)) << "the driver refuses a close from the callback";
  EXPECT_FALSE(vekmidi::FinishDeferredPortWork()) << "nothing left owed";
  EXPECT_FALSE(win32stub::IsInputOpen(id));
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(id), 0u);
}

// Driver callbacks are C: a listener's failure loses its message, and the port goes on
// delivering, short messages and system exclusive alike (whose buffer is queued again).
TEST_F(InputPort, AFailingListenerLosesItsMessageAndTheNextOnesStillArrive) {
  class Throwing : public vekmidi::MidiListener {
   public:
    bool OnMidiMessage(std::uint64_t, const std::uint8_t*, std::uint32_t, std::uint32_t) override {
      ++calls;
      throw std::bad_alloc();
    }
    std::atomic<int> calls{0};
  } throwing;
  port->RemoveListener(&listener);
  port->AddListener(&throwing);
  ASSERT_TRUE(port->Open());
  for (int i = 0; i < 6; ++i) {
    Inject(0x7F3C90u);
    InjectBytes(Sysex(12));
  }
  EXPECT_EQ(throwing.calls.load(), 12);
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 4u) << "every buffer went back to the driver";
  port->Close();
  port->RemoveListener(&throwing);
}

}  // namespace
