// Listing the WinMM devices and finding a stored identity string again.
#include "MidiTestSupport.h"
#include "win/MMEMidiInputPort.h"
#include "win/MMEMidiOutputPort.h"
#include "win/OS_MidiHost.h"

namespace {

using miditest::Narrow;
using miditest::VirtualMidiTest;

// Each test gets a fresh host and an enumerator built from it. The helpers turn a port list into
// comparable values: the IDs in list order, and the WinMM device index a port would open.
class Enumeration : public VirtualMidiTest {
 protected:
  // The host is declared before the enumerator, so it is initialized first and exists when the
  // enumerator is created from it on the next line.
  vekmidi::MidiHostPtr host = vekmidi::CreateMidiHost(u"Wavelark.ControlSurface.Mackie");
  vekmidi::MidiPortEnumeratorPtr enumerator = vekmidi::CreateMidiPortEnumerator(host);

  // Narrowing to std::string lets the result compare against the std::string literals in the
  // tests, and lets gtest print a mismatch as text.
  static std::vector<std::string> IDs(const vekmidi::MidiInputPortList& list) {
    std::vector<std::string> ids;
    for (const auto& port : list.ports) ids.push_back(Narrow(port->GetID()));
    return ids;
  }
  static std::vector<std::string> IDs(const vekmidi::MidiOutputPortList& list) {
    std::vector<std::string> ids;
    for (const auto& port : list.ports) ids.push_back(Narrow(port->GetID()));
    return ids;
  }
  // Casting to a reference throws std::bad_cast if the port is not an MME port, so a wrong
  // back-end fails the test instead of returning a meaningless index.
  static UINT IndexOf(const vekmidi::MidiInputPortPtr& port) {
    return dynamic_cast<vekmidi::MMEMidiInputPort&>(*port).GetDeviceIndex();
  }
  static UINT IndexOf(const vekmidi::MidiOutputPortPtr& port) {
    return dynamic_cast<vekmidi::MMEMidiOutputPort&>(*port).GetDeviceIndex();
  }
};

// With no devices, lookups for a well-formed ID and for an empty string both return an empty
// pointer rather than a port.
TEST_F(Enumeration, WithoutDevicesListsAreEmptyAndNoIdentityIsFound) {
  EXPECT_TRUE(enumerator->GetInputPorts().ports.empty());
  EXPECT_TRUE(enumerator->GetInputPorts().portsByID.empty());
  EXPECT_TRUE(enumerator->GetOutputPorts().ports.empty());
  EXPECT_TRUE(enumerator->GetOutputPorts().portsByID.empty());
  EXPECT_FALSE(vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:USB MIDI", 0));
  EXPECT_FALSE(vekmidi::CreateMidiOutputPort(host, u"MMEOUT:65:1:USB MIDI", 0));
  EXPECT_FALSE(vekmidi::CreateMidiInputPort(host, u"", 0));
}

// Manufacturer 0x0D appears as 13 in the ID, so "MCU In" at index 0 becomes "MMEIN:13:2:MCU In".
// Ports follow the order the devices were added, and here each list position equals the device
// index.
TEST_F(Enumeration, ListsEveryDeviceInIndexOrderAsNewClosedPortsWithTagZero) {
  win32stub::AddInputDevice(Device(u"MCU In", 0x0D, 2));
  win32stub::AddInputDevice(Device(u"XT In", 0x0D, 3));
  win32stub::AddInputDevice(Device(u"Keys", 0x41, 1));
  win32stub::AddOutputDevice(Device(u"MCU Out", 0x0D, 2));

  auto inputs = enumerator->GetInputPorts();
  EXPECT_EQ(IDs(inputs), (std::vector<std::string>{"MMEIN:13:2:MCU In", "MMEIN:13:3:XT In", "MMEIN:65:1:Keys"}));
  ASSERT_EQ(inputs.portsByID.size(), 3u);
  for (std::size_t i = 0; i < inputs.ports.size(); ++i) {
    const auto& port = inputs.ports[i];
    // Within one call, portsByID holds the same port objects as ports, not separate copies.
    EXPECT_EQ(inputs.portsByID.at(port->GetID()), port);
    EXPECT_EQ(IndexOf(port), i);
    EXPECT_TRUE(port->IsInput());
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->GetTag(), 0u);
  }
  EXPECT_EQ(inputs.ports[1]->GetName(), u"XT In");

  auto outputs = enumerator->GetOutputPorts();
  EXPECT_EQ(IDs(outputs), (std::vector<std::string>{"MMEOUT:13:2:MCU Out"}));
  EXPECT_FALSE(outputs.ports[0]->IsInput());
  // Pointers from separate GetOutputPorts calls never compare equal. A caller has to match ports
  // by GetID, not by pointer.
  EXPECT_NE(enumerator->GetOutputPorts().ports[0], outputs.ports[0]) << "every call makes new port objects";
}

// The name is appended as is. An empty name leaves a trailing colon, a colon inside the name is
// not escaped, and non-ASCII code units pass through unchanged.
TEST_F(Enumeration, IdentityIsPrefixManufacturerProductAndNameInPlainDecimal) {
  struct Case {
    win32stub::DeviceInfo device;
    std::u16string expectedOutputID;
  };
  const Case cases[] = {
      {{65, 1, u"USB MIDI"}, u"MMEOUT:65:1:USB MIDI"},
      {{0, 0, u""}, u"MMEOUT:0:0:"},
      {{65535, 10000, u"Port: 2"}, u"MMEOUT:65535:10000:Port: 2"},
      {{7, 0, u"Caf\u00e9 \u00fcber"}, u"MMEOUT:7:0:Caf\u00e9 \u00fcber"},
  };
  for (const auto& c : cases) {
    win32stub::Reset();
    win32stub::AddOutputDevice(c.device);
    win32stub::AddInputDevice(c.device);
    auto outputs = enumerator->GetOutputPorts();
    ASSERT_EQ(outputs.ports.size(), 1u);
    EXPECT_EQ(outputs.ports[0]->GetID(), c.expectedOutputID);
    EXPECT_EQ(outputs.ports[0]->GetName(), c.device.name);
    // substr(7) drops the seven units of "MMEOUT:", so "MMEOUT:65:1:USB MIDI" maps to
    // "MMEIN:65:1:USB MIDI" for the same input device.
    EXPECT_EQ(enumerator->GetInputPorts().ports.at(0)->GetID(), u"MMEIN:" + c.expectedOutputID.substr(7));
  }
}

// szPname has room for 31 code units and a terminator; a driver that fills all 32 leaves none.
TEST_F(Enumeration, NameEndsAtTheTerminatorOrAtTheEndOfTheCapabilityField) {
  const std::u16string name31(31, u'A');
  const std::u16string name32 = std::u16string(31, u'B') + u'C';
  win32stub::AddOutputDevice(Device(name31));
  win32stub::AddOutputDevice(Device(name32));
  win32stub::AddInputDevice(Device(name32));
  auto outputs = enumerator->GetOutputPorts();
  ASSERT_EQ(outputs.ports.size(), 2u);
  EXPECT_EQ(outputs.ports[0]->GetName(), name31);
  EXPECT_EQ(outputs.ports[1]->GetName(), name32) << Narrow(outputs.ports[1]->GetName());
  EXPECT_EQ(outputs.ports[1]->GetID(), u"MMEOUT:65:1:" + name32);
  EXPECT_EQ(enumerator->GetInputPorts().ports.at(0)->GetName(), name32);
  EXPECT_TRUE(vekmidi::CreateMidiOutputPort(host, u"MMEOUT:65:1:" + name32, 0));
}

// "Twin" sits at output indices 1 and 2 and at input indices 0 and 1. Only the first occurrence is
// listed, and a lookup by ID resolves to that lower index.
TEST_F(Enumeration, OfTwoIdenticalDevicesOnlyTheLowerIndexIsListedAndFound) {
  win32stub::AddOutputDevice(Device(u"Other"));
  win32stub::AddOutputDevice(Device(u"Twin"));
  win32stub::AddOutputDevice(Device(u"Twin"));
  win32stub::AddInputDevice(Device(u"Twin"));
  win32stub::AddInputDevice(Device(u"Twin"));

  auto outputs = enumerator->GetOutputPorts();
  EXPECT_EQ(IDs(outputs), (std::vector<std::string>{"MMEOUT:65:1:Other", "MMEOUT:65:1:Twin"}));
  EXPECT_EQ(IndexOf(outputs.portsByID.at(u"MMEOUT:65:1:Twin")), 1u);
  EXPECT_EQ(enumerator->GetInputPorts().ports.size(), 1u);

  auto found = vekmidi::CreateMidiOutputPort(host, u"MMEOUT:65:1:Twin", 3);
  ASSERT_TRUE(found);
  EXPECT_EQ(IndexOf(found), 1u);
  EXPECT_EQ(found->GetTag(), 3u);
  EXPECT_EQ(IndexOf(vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:Twin", 3)), 0u);
}

// The input at index 1 fails its capability query. It is dropped from the list and cannot be found
// by ID. "Third" keeps index 2 and does not move down to 1.
TEST_F(Enumeration, DeviceWhoseCapabilitiesFailIsLeftOutAndTheOthersKeepTheirIndices) {
  win32stub::AddInputDevice(Device(u"First"));
  win32stub::AddInputDevice(Device(u"Broken"));
  const auto thirdId = win32stub::AddInputDevice(Device(u"Third"));
  win32stub::SetCapsFailure(true, 1, true);

  auto inputs = enumerator->GetInputPorts();
  EXPECT_EQ(IDs(inputs), (std::vector<std::string>{"MMEIN:65:1:First", "MMEIN:65:1:Third"}));
  EXPECT_FALSE(vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:Broken", 0));

  // The port of the device after the failing one opens that very device.
  auto third = vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:Third", 0);
  ASSERT_TRUE(third);
  EXPECT_EQ(IndexOf(third), 2u);
  ASSERT_TRUE(third->Open());
  EXPECT_TRUE(win32stub::IsInputOpen(thirdId));
  third->Close();
}

// A lookup by stored ID enumerates the current devices again. After the unit is removed and
// re-added behind "Pads", the same ID resolves to its new index 2.
TEST_F(Enumeration, DeviceMovedToAnotherIndexIsFoundAgainByItsIdentity) {
  win32stub::AddOutputDevice(Device(u"Keys"));
  const auto unit = win32stub::AddOutputDevice(Device(u"MCU Out", 0x0D, 2));
  const std::u16string stored = u"MMEOUT:13:2:MCU Out";
  EXPECT_EQ(IndexOf(vekmidi::CreateMidiOutputPort(host, stored, 0)), 1u);

  // Unplugged, another device takes its place, and it comes back in a later socket.
  win32stub::RemoveOutputDevice(unit);
  win32stub::AddOutputDevice(Device(u"Pads"));
  const auto replugged = win32stub::AddOutputDevice(Device(u"MCU Out", 0x0D, 2));
  ASSERT_EQ(win32stub::GetOutputDeviceIndex(replugged), 2u);

  auto port = vekmidi::CreateMidiOutputPort(host, stored, 5);
  ASSERT_TRUE(port);
  EXPECT_EQ(IndexOf(port), 2u);
  ASSERT_TRUE(port->Open());
  EXPECT_TRUE(win32stub::IsOutputOpen(replugged));
  port->Close();
}

// The match is exact. "065" fails because the numbers are plain decimal with no leading zeros, and
// an "MMEOUT:" ID never matches an input.
TEST_F(Enumeration, LookupComparesEveryCodeUnitWithoutFoldingCaseOrTrimming) {
  win32stub::AddInputDevice(Device(u"USB MIDI"));
  EXPECT_TRUE(vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:USB MIDI", 0));
  for (const std::u16string near : {u"MMEIN:65:1:usb midi", u"mmein:65:1:USB MIDI", u"MMEIN:65:1:USB MIDI ",
                                     u"MMEIN:65:1:USB MID", u"MMEIN:065:1:USB MIDI", u"MMEOUT:65:1:USB MIDI"}) {
    EXPECT_FALSE(vekmidi::CreateMidiInputPort(host, near, 0)) << Narrow(near);
  }
}

// The enumerator shares ownership of the host. Dropping the fixture's handle leaves the host's
// window alive until the enumerator goes too.
TEST_F(Enumeration, EnumeratorKeepsItsHostAlive) {
  auto* osHost = dynamic_cast<vekmidi::OS_MidiHost*>(host.get());
  ASSERT_NE(osHost, nullptr);
  const HWND window = osHost->GetWindow();
  ASSERT_TRUE(IsWindow(window));
  host.reset();
  EXPECT_TRUE(IsWindow(window)) << "the enumerator still holds the host";
  enumerator.reset();
  EXPECT_FALSE(IsWindow(window)) << "the host went with its last holder";
}

}  // namespace
