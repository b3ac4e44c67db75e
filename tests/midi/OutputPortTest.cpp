// The WinMM output back-end: short and long paths, driver refusals and the debugger texts.
#include <future>

#include "MidiTestSupport.h"

namespace {

using miditest::Bytes;
using miditest::VirtualMidiTest;
using win32stub::Fault;
using win32stub::SentMessage;

// Text the port writes to the debugger when a send on the three-byte path fails; kLongError is its
// counterpart for every other length.
const std::u16string kShortError = u"MIDI SendMessage() error\n";
const std::u16string kLongError = u"MIDI SendMessage() error (sysex)\n";

// Each test gets one virtual output device with manufacturer 0x0D and product 2, and a port found
// by an identity string. Its fields 13 and 2 are those two numbers in decimal, followed by the
// device name.
class OutputPort : public VirtualMidiTest {
 protected:
  void SetUp() override {
    VirtualMidiTest::SetUp();
    deviceId = win32stub::AddOutputDevice(Device(u"MCU Out", 0x0D, 2));
    port = vekmidi::CreateMidiOutputPort(host, u"MMEOUT:13:2:MCU Out", 0);
    ASSERT_TRUE(port);
  }
  void TearDown() override {
    // The port is null when SetUp stopped at its assertion, so Close is only called on a created
    // port.
    if (port) port->Close();
    VirtualMidiTest::TearDown();
  }
  bool Send(const Bytes& bytes) { return port->SendMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }

  static std::string Describe(const std::vector<SentMessage>& sent) {
    std::string text;
    // Each message becomes "short[...] " or "long[...] " with a trailing space; an empty message
    // shows as "(none)" through Hex.
    for (const auto& m : sent) text += std::string(m.isLong ? "long[" : "short[") + miditest::Hex(m.bytes) + "] ";
    return text;
  }

  // Created when the fixture is constructed, so it already exists when SetUp makes the port from
  // it.
  vekmidi::MidiHostPtr host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
  std::uint32_t deviceId = 0;
  vekmidi::MidiOutputPortPtr port;
};

TEST_F(OutputPort, ThreeBytesGoOutAsOneShortMessageAndEveryOtherLengthAsALongOne) {
  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(win32stub::IsOutputOpen(deviceId));
  const Bytes messages[] = {
      {0x90, 0x3C, 0x7F},                                      // note on
      {0xC0, 0x05},                                            // program change
      {0xF8},                                                  // clock
      {},                                                      // empty
      {0xF0, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7},              // identity request
      {0xB0, 0x10, 0x41},                                      // V-pot ring
  };
  // An open port accepts every length; only the path it takes differs.
  for (const auto& m : messages) EXPECT_TRUE(Send(m)) << miditest::Hex(m);

  const auto sent = win32stub::TakeOutput(deviceId);
  // Only the two three-byte messages take the short path; the two-byte, one-byte, empty and
  // seven-byte ones all go long.
  EXPECT_EQ(Describe(sent),
            "short[90 3C 7F] long[C0 05] long[F8] long[(none)] long[F0 00 00 66 14 00 F7] short[B0 10 41] ");
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].packed, 0x7F3C90u) << "status in the low byte, then the two data bytes";
  // Successful sends write nothing to the debugger.
  EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
}

TEST_F(OutputPort, SendingOnAPortNeverOpenedFailsWithTheTextOfItsPath) {
  struct Case {
    Bytes message;
    std::u16string text;
  };
  // The last case has four bytes, so it takes the long path and its text.
  const Case cases[] = {{{0x90, 0x3C, 0x7F}, kShortError}, {{0xC0, 0x05}, kLongError}, {{0xF0, 0x7E, 0xF7, 0x00}, kLongError}};
  for (const auto& c : cases) {
    EXPECT_FALSE(Send(c.message)) << miditest::Hex(c.message);
    // Each failed send writes exactly one text, the one for its path.
    EXPECT_EQ(win32stub::TakeDebugOutput(), std::vector<std::u16string>{c.text}) << miditest::Hex(c.message);
  }
  // Nothing reached the device in any case.
  EXPECT_TRUE(win32stub::TakeOutput(deviceId).empty());
}

TEST_F(OutputPort, EachDriverRefusalFailsTheSendWithItsOwnDebuggerText) {
  struct Case {
    Fault fault;
    Bytes message;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {Fault::ShortSend, {0x90, 0x3C, 0x7F}, {kShortError}},
      {Fault::PrepareHeader, {0xF0, 0x7E, 0x01, 0xF7}, {kLongError}},
      {Fault::LongSend, {0xF0, 0x7E, 0x01, 0xF7}, {}},  // unprepared again, without a text
  };
  ASSERT_TRUE(port->Open());
  for (const auto& c : cases) {
    // Each fault is on for its own case only and is turned off before the next, so one case cannot
    // spoil another.
    win32stub::SetFault(c.fault, true);
    EXPECT_FALSE(Send(c.message)) << miditest::Hex(c.message);
    EXPECT_EQ(win32stub::TakeDebugOutput(), c.texts) << miditest::Hex(c.message);
    win32stub::SetFault(c.fault, false);
    // A refused send leaves the port open.
    EXPECT_TRUE(port->IsOpen());
  }
  EXPECT_TRUE(win32stub::TakeOutput(deviceId).empty());
  EXPECT_TRUE(Send({0xF0, 0x7E, 0x02, 0xF7})) << "the port works again once the driver does";
}

TEST_F(OutputPort, RefusedOpenLeavesThePortClosed) {
  win32stub::SetDeviceFault(deviceId, Fault::OutputOpen, true);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsOutputOpen(deviceId));
}

// A DIN cable takes 20 ms for an LCD line: the driver plays the buffer after the send has
// returned, and a later send takes it back.
TEST_F(OutputPort, ALongSendReturnsWhileTheDriverStillPlaysTheBufferAndALaterSendReclaimsIt) {
  ASSERT_TRUE(port->Open());
  constexpr std::uint32_t kForever = 0xFFFFFFFF;
  win32stub::SetStillPlayingAnswers(kForever);
  // Returns true although the driver still holds the buffer.
  EXPECT_TRUE(Send({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 0x41, 0xF7}));
  EXPECT_EQ(win32stub::TakeOutput(deviceId).size(), 1u);
  // From here on the driver answers that buffers are done, so the next send can take the first one
  // back.
  win32stub::SetStillPlayingAnswers(0);
  EXPECT_TRUE(Send({0xF0, 0x7E, 0x01, 0xF7}));
  EXPECT_EQ(win32stub::TakeOutput(deviceId).size(), 1u);
  port->Close();
  EXPECT_FALSE(win32stub::IsOutputOpen(deviceId));
}

// A driver that never gives a buffer back: the sends go on while the port has buffers of its
// own, then one gives up after a bounded wait and says so; nothing waits without end.
TEST_F(OutputPort, ADriverHoldingEveryBufferMakesASendGiveUpAfterABoundedWait) {
  ASSERT_TRUE(port->Open());
  constexpr std::uint32_t kForever = 0xFFFFFFFF;
  win32stub::SetStillPlayingAnswers(kForever);
  // Discards texts from earlier steps so that only the give-up text is left to compare.
  win32stub::TakeDebugOutput();
  int accepted = 0;
  while (accepted < 100 && Send({0xF0, 0x7E, 0x01, 0xF7})) ++accepted;
  EXPECT_LT(accepted, 100) << "the port's buffers are few";
  // Each accepted send reached the device once; the refused one did not.
  EXPECT_EQ(static_cast<std::size_t>(accepted), win32stub::TakeOutput(deviceId).size());
  // Exactly one long-path text, from the send that gave up.
  EXPECT_EQ(std::vector<std::u16string>{u"MIDI SendMessage() error (sysex)\n"}, win32stub::TakeDebugOutput());
  win32stub::SetStillPlayingAnswers(0);
  EXPECT_TRUE(Send({0xF0, 0x7E, 0x02, 0xF7})) << "the port works again once the driver does";
  port->Close();
  EXPECT_FALSE(win32stub::IsOutputOpen(deviceId));
}

TEST_F(OutputPort, ClosingIsHarmlessWhenClosedAndThePortOpensAgain) {
  // Closing a port that was never opened is a no-op.
  port->Close();
  ASSERT_TRUE(port->Open());
  port->Close();
  // A second Close of a closed port is also a no-op.
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(win32stub::IsOutputOpen(deviceId));
  EXPECT_TRUE(win32stub::TakeDebugOutput().empty()) << "close failures are not reported";
  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(Send({0x90, 0x00, 0x00}));
}

TEST_F(OutputPort, SendingAfterTheDeviceWasUnpluggedFails) {
  ASSERT_TRUE(port->Open());
  // The open handle still names the device that is now gone.
  win32stub::RemoveOutputDevice(deviceId);
  EXPECT_FALSE(Send({0x90, 0x3C, 0x7F}));
  EXPECT_FALSE(Send({0xF0, 0xF7}));
  // Both paths fail, each with its own text, in send order.
  EXPECT_EQ(win32stub::TakeDebugOutput(), (std::vector<std::u16string>{kShortError, kLongError}));
}

}  // namespace

namespace {

TEST_F(OutputPort, AnOpenPortKnowsWhenItsDeviceWasUnpluggedEvenIfAnEqualOneCameBack) {
  EXPECT_TRUE(port->IsDeviceAlive()) << "a closed port has nothing to lose";
  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(port->IsDeviceAlive());
  win32stub::RemoveOutputDevice(deviceId);
  // Same name, manufacturer and product as before, but a new device entry.
  win32stub::AddOutputDevice(Device(u"MCU Out", 0x0D, 2));   // same identity, a new device
  // The open handle belongs to the removed entry, so the port reports it gone even though an equal
  // device exists.
  EXPECT_FALSE(port->IsDeviceAlive());
  EXPECT_TRUE(vekmidi::CreateMidiOutputPort(host, u"MMEOUT:13:2:MCU Out", 0)) << "found again by identity";
}

}  // namespace
