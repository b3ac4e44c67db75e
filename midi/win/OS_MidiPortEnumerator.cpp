/*
 * Builds WinMM ports for both directions from one pair of templates. A traits struct per direction
 * supplies the capability record, port class, list type, identity prefix, and the count and query
 * calls. ListPorts walks every device index, skips devices whose capabilities can't be read, and
 * keeps the first port for each identity string. FindPort walks the same indices and builds a port
 * for the first device whose identity matches a stored one, so a device is found again even after
 * its index changed.
 */
#include "OS_MidiPortEnumerator.h"

#include <utility>

#include "MMEMidiInputPort.h"
#include "MMEMidiOutputPort.h"
#include "MMEPortIdentity.h"
#include "vekmidi/vekmidi.h"

namespace vekmidi {

namespace {

struct InputDevices {
  using Caps = MIDIINCAPSW;
  using Port = MMEMidiInputPort;
  using List = MidiInputPortList;
  static constexpr std::u16string_view kPrefix = kInputIDPrefix;
  static UINT Count() { return midiInGetNumDevs(); }
  static bool Query(UINT index, Caps& caps) { return midiInGetDevCapsW(index, &caps, sizeof(caps)) == MMSYSERR_NOERROR; }
};

struct OutputDevices {
  using Caps = MIDIOUTCAPSW;
  using Port = MMEMidiOutputPort;
  using List = MidiOutputPortList;
  static constexpr std::u16string_view kPrefix = kOutputIDPrefix;
  static UINT Count() { return midiOutGetNumDevs(); }
  static bool Query(UINT index, Caps& caps) { return midiOutGetDevCapsW(index, &caps, sizeof(caps)) == MMSYSERR_NOERROR; }
};

template <typename Devices>
typename Devices::List ListPorts() {
  typename Devices::List list;
  const UINT count = Devices::Count();
  for (UINT index = 0; index < count; ++index) {
    typename Devices::Caps caps{};
    if (!Devices::Query(index, caps)) continue;
    // Listed ports carry tag 0; only FindPort takes the caller's tag. A duplicate's port is built,
    // then released with its pointer.
    boost::intrusive_ptr<typename Devices::Port> port(new typename Devices::Port(index, caps, 0));
    // Identical devices share an identity string; the one with the lower index stays.
    if (list.portsByID.emplace(port->GetID(), port).second) list.ports.push_back(port);
  }
  return list;
}

template <typename Devices>
boost::intrusive_ptr<typename Devices::Port> FindPort(const std::u16string& portID, std::uint32_t tag) {
  const UINT count = Devices::Count();
  for (UINT index = 0; index < count; ++index) {
    typename Devices::Caps caps{};
    if (!Devices::Query(index, caps)) continue;
    // Manufacturer 1, product 102 and name "In" give "MMEIN:1:102:In" for input. As in ListPorts,
    // the lower index wins.
    if (BuildPortID(Devices::kPrefix, caps) == portID) {
      return boost::intrusive_ptr<typename Devices::Port>(new typename Devices::Port(index, caps, tag));
    }
  }
  // When no device has that identity, the caller gets an empty pointer.
  return nullptr;
}

}  // namespace

OS_MidiPortEnumerator::OS_MidiPortEnumerator(MidiHostPtr host)
    : MidiPortEnumerator(host), osHost(dynamic_cast<OS_MidiHost*>(host.get())) {}

MidiInputPortList OS_MidiPortEnumerator::GetInputPorts() { return ListPorts<InputDevices>(); }

MidiOutputPortList OS_MidiPortEnumerator::GetOutputPorts() { return ListPorts<OutputDevices>(); }

MidiPortEnumeratorPtr CreateMidiPortEnumerator(MidiHostPtr host) {
  return MidiPortEnumeratorPtr(new OS_MidiPortEnumerator(std::move(host)));
}

// The host is held for the duration of the call only.
MidiInputPortPtr CreateMidiInputPort(MidiHostPtr, const std::u16string& portID, std::uint32_t tag) {
  return FindPort<InputDevices>(portID, tag);
}

MidiOutputPortPtr CreateMidiOutputPort(MidiHostPtr, const std::u16string& portID, std::uint32_t tag) {
  return FindPort<OutputDevices>(portID, tag);
}

}  // namespace vekmidi
