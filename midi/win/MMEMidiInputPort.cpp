#include "MMEMidiInputPort.h"

#include "MMEPortIdentity.h"

namespace vekmidi {

MMEMidiInputPort::MMEMidiInputPort(UINT deviceIndex, const MIDIINCAPSW& caps, std::uint32_t tag)
    : MidiInputPort(DeviceName(caps), BuildPortID(kInputIDPrefix, caps), tag), deviceIndex(deviceIndex) {}

MMEMidiInputPort::~MMEMidiInputPort() { Close(); }

bool MMEMidiInputPort::Open() {
  if (handle == nullptr) {
    HMIDIIN opened = nullptr;
    if (midiInOpen(&opened, deviceIndex, reinterpret_cast<DWORD_PTR>(&MMEMidiInputPort::InputCallback),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      return false;
    }
    handle = opened;
  }
  return midiInStart(handle) == MMSYSERR_NOERROR;
}

void MMEMidiInputPort::Close() {
  if (handle == nullptr) return;
  midiInStop(handle);
  midiInClose(handle);
  handle = nullptr;
}

bool MMEMidiInputPort::IsOpen() const { return handle != nullptr; }

bool MMEMidiInputPort::IsDeviceAlive() const {
  if (handle == nullptr) return true;
  // The capability query also takes an open handle in place of a device index; it fails
  // once the device behind the handle is gone.
  MIDIINCAPSW caps{};
  return midiInGetDevCapsW(reinterpret_cast<UINT_PTR>(handle), &caps, sizeof caps) == MMSYSERR_NOERROR;
}

void CALLBACK MMEMidiInputPort::InputCallback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                              DWORD_PTR) {
  // Open, close, long data, errors and "more data" notices are of no interest.
  if (message != MIM_DATA) return;
  // A short message arrives packed: status in bits 0-7, then the two data bytes. It is always
  // handed on as three bytes; for one- and two-byte messages the rest is as the driver left it.
  // The driver's time stamp (param2) is not passed on.
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(param1 & 0xFF),
                                 static_cast<std::uint8_t>((param1 >> 8) & 0xFF),
                                 static_cast<std::uint8_t>((param1 >> 16) & 0xFF)};
  reinterpret_cast<MMEMidiInputPort*>(instance)->DeliverMessage(0, bytes, 3);
}

}  // namespace vekmidi
