#include "MMEMidiOutputPort.h"

#include "MMEPortIdentity.h"
#include "WideText.h"

namespace vekmidi {

namespace {

static_assert(sizeof(MIDIHDR) == 112, "MIDIHDR is byte-packed on 64-bit Windows");

constexpr WideText kShortSendError{u"MIDI SendMessage() error\n"};
constexpr WideText kLongSendError{u"MIDI SendMessage() error (sysex)\n"};

// With every buffer still in the driver's hands, a send waits this many 1 ms polls for one to
// come back, then gives up: a driver that keeps them all is stuck, and the host must go on.
constexpr int kFreeBufferPolls = 50;
// Buffers are sized for the longest message a unit is sent (an LCD line, 64 bytes) once, at
// open; a longer message grows its buffer.
constexpr std::size_t kLongSendCapacity = 128;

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
  for (LongSend& send : longSends) send.bytes.reserve(kLongSendCapacity);
  return true;
}

void MMEMidiOutputPort::Close() {
  if (handle == nullptr) return;
  ReclaimFinished();
  // A buffer the driver still holds would be freed under it: a reset makes the driver give
  // back every one (and silences the device's notes, which only matters when one is held).
  const bool held = FreeLongSendCount() < kLongSends;
  if (held) midiOutReset(handle);
  for (LongSend& send : longSends) {
    if (!send.inDriver) continue;
    midiOutUnprepareHeader(handle, &send.header, sizeof(send.header));
    send.inDriver = false;
  }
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

void MMEMidiOutputPort::ReclaimFinished() {
  for (LongSend& send : longSends) {
    if (!send.inDriver) continue;
    if (midiOutUnprepareHeader(handle, &send.header, sizeof(send.header)) != MIDIERR_STILLPLAYING)
      send.inDriver = false;
  }
}

std::size_t MMEMidiOutputPort::FreeLongSendCount() const {
  std::size_t free = 0;
  for (const LongSend& send : longSends) free += send.inDriver ? 0 : 1;
  return free;
}

MMEMidiOutputPort::LongSend* MMEMidiOutputPort::FreeLongSend() {
  for (LongSend& send : longSends)
    if (!send.inDriver) return &send;
  return nullptr;
}

bool MMEMidiOutputPort::SendLongMessage(const std::uint8_t* data, std::uint32_t length) {
  ReclaimFinished();
  LongSend* send = FreeLongSend();
  for (int poll = 0; send == nullptr && poll < kFreeBufferPolls; ++poll) {
    Sleep(1);
    ReclaimFinished();
    send = FreeLongSend();
  }
  if (send == nullptr) {
    OutputDebugStringW(kLongSendError.text);
    return false;
  }
  send->bytes.assign(data, data + length);
  send->header = MIDIHDR{};
  send->header.lpData = reinterpret_cast<LPSTR>(send->bytes.data());
  send->header.dwBufferLength = length;
  if (midiOutPrepareHeader(handle, &send->header, sizeof(send->header)) != MMSYSERR_NOERROR) {
    OutputDebugStringW(kLongSendError.text);
    return false;
  }
  if (midiOutLongMsg(handle, &send->header, sizeof(send->header)) != MMSYSERR_NOERROR) {
    midiOutUnprepareHeader(handle, &send->header, sizeof(send->header));
    return false;
  }
  // The driver plays the buffer from here; a later send (or Close) takes it back.
  send->inDriver = true;
  return true;
}

}  // namespace vekmidi
