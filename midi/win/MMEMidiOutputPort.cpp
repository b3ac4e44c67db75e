#include "MMEMidiOutputPort.h"

#include "MMEPortIdentity.h"
#include "WideText.h"

namespace vekmidi {

namespace {

static_assert(sizeof(MIDIHDR) == 112, "MIDIHDR is byte-packed on 64-bit Windows");

constexpr WideText kShortSendError{u"MIDI SendMessage() error\n"};
constexpr WideText kLongSendError{u"MIDI SendMessage() error (sysex)\n"};

}  // namespace

MMEMidiOutputPort::MMEMidiOutputPort(UINT deviceIndex, const MIDIOUTCAPSW& caps, std::uint32_t tag)
    : MidiOutputPort(DeviceName(caps), BuildPortID(kOutputIDPrefix, caps), tag), deviceIndex(deviceIndex) {}

MMEMidiOutputPort::~MMEMidiOutputPort() {
  if (handle != nullptr) Close();
}

bool MMEMidiOutputPort::Open() {
  if (handle != nullptr) return true;
  HMIDIOUT opened = nullptr;
  if (midiOutOpen(&opened, deviceIndex, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
  handle = opened;
  return true;
}

void MMEMidiOutputPort::Close() {
  if (handle == nullptr) return;
  // The driver refuses to close while it still holds a buffer (MIDIERR_STILLPLAYING); a reset
  // hands every buffer back, after which the close goes through. A refused close is not
  // forgotten: the port keeps the handle, and the destructor tries again.
  if (midiOutClose(handle) != MMSYSERR_NOERROR) {
    midiOutReset(handle);
    if (midiOutClose(handle) != MMSYSERR_NOERROR) return;
  }
  handle = nullptr;
}

bool MMEMidiOutputPort::IsOpen() const { return handle != nullptr; }

bool MMEMidiOutputPort::IsDeviceAlive() const {
  if (handle == nullptr) return true;
  // As for input: the capability query of an open handle fails once its device is gone.
  MIDIOUTCAPSW caps{};
  return midiOutGetDevCapsW(reinterpret_cast<UINT_PTR>(handle), &caps, sizeof caps) == MMSYSERR_NOERROR;
}

bool MMEMidiOutputPort::SendMessage(const std::uint8_t* data, std::uint32_t length) {
  if (length != 3) return SendLongMessage(data, length);
  const DWORD packed = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                       static_cast<DWORD>(data[2]) << 16;
  if (midiOutShortMsg(handle, packed) != MMSYSERR_NOERROR) {
    OutputDebugStringW(kShortSendError.text);
    return false;
  }
  return true;
}

bool MMEMidiOutputPort::SendLongMessage(const std::uint8_t* data, std::uint32_t length) {
  // The driver reads the caller's buffer in place; the header only describes it.
  MIDIHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(data));
  header.dwBufferLength = length;
  if (midiOutPrepareHeader(handle, &header, sizeof(header)) != MMSYSERR_NOERROR) {
    OutputDebugStringW(kLongSendError.text);
    return false;
  }
  if (midiOutLongMsg(handle, &header, sizeof(header)) != MMSYSERR_NOERROR) {
    midiOutUnprepareHeader(handle, &header, sizeof(header));
    return false;
  }
  // The header can't be unprepared while the driver still plays the buffer; waiting here is
  // what lets the caller reuse or free its buffer as soon as this returns. WinMM gives no
  // bound on how long a device may take, so neither does this loop.
  while (midiOutUnprepareHeader(handle, &header, sizeof(header)) == MIDIERR_STILLPLAYING) {
    Sleep(1);
  }
  return true;
}

}  // namespace vekmidi
