#include "MMEMidiInputPort.h"

#include "MMEPortIdentity.h"
#include "vekmidi/vekmidi.h"

namespace vekmidi {

MMEMidiInputPort::MMEMidiInputPort(UINT deviceIndex, const MIDIINCAPSW& caps, std::uint32_t tag)
    : MidiInputPort(DeviceName(caps), BuildPortID(kInputIDPrefix, caps), tag), deviceIndex(deviceIndex) {}

MMEMidiInputPort::~MMEMidiInputPort() { Close(); }

bool MMEMidiInputPort::Open() {
  if (closeOwed) {
    // The device is still open from before; it can only be opened again once that close is done.
    if (InInputCallback() || !CloseDevice()) return false;
  }
  if (handle == nullptr) {
    HMIDIIN opened = nullptr;
    if (midiInOpen(&opened, deviceIndex, reinterpret_cast<DWORD_PTR>(&MMEMidiInputPort::InputCallback),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      return false;
    }
    handle = opened;
    closing = false;
    // Once per opened device: a retried start finds them still queued.
    QueueBuffers();
  }
  return midiInStart(handle) == MMSYSERR_NOERROR;
}

void MMEMidiInputPort::QueueBuffers() {
  for (std::size_t i = 0; i < kBufferCount; ++i) {
    MIDIHDR& header = headers[i];
    header = MIDIHDR{};
    header.lpData = buffers[i].data();
    header.dwBufferLength = kBufferSize;
    // A buffer the driver refuses is left out; short messages arrive all the same.
    if (midiInPrepareHeader(handle, &header, sizeof header) != MMSYSERR_NOERROR) continue;
    if (midiInAddBuffer(handle, &header, sizeof header) != MMSYSERR_NOERROR) {
      midiInUnprepareHeader(handle, &header, sizeof header);
    }
  }
}

void MMEMidiInputPort::Close() {
  if (handle == nullptr || closeOwed) return;
  // From here on nothing is delivered and no buffer is queued again.
  closing = true;
  if (InInputCallback() || !CloseDevice()) {
    closeOwed = true;
    DeferPortWork(MidiInputPortPtr(this));
  }
}

bool MMEMidiInputPort::CloseDevice() {
  // The reset makes the driver hand back every queued buffer through the callback (as long
  // data with what it holds, usually nothing) before it returns; the flag keeps the callback
  // from queueing them again. Only then may they be unprepared and the device closed: the
  // driver refuses both while it still holds a buffer.
  midiInStop(handle);
  midiInReset(handle);
  for (MIDIHDR& header : headers) midiInUnprepareHeader(handle, &header, sizeof header);
  // A refused close is not forgotten: the device could still call this port.
  if (midiInClose(handle) != MMSYSERR_NOERROR) return false;
  handle = nullptr;
  closeOwed = false;
  return true;
}

void MMEMidiInputPort::FinishDeferredWork() {
  if (closeOwed && !CloseDevice()) DeferPortWork(MidiInputPortPtr(this));
  MidiInputPort::FinishDeferredWork();
}

bool MMEMidiInputPort::IsOpen() const { return handle != nullptr && !closeOwed; }

bool MMEMidiInputPort::IsDeviceAlive() const {
  if (handle == nullptr) return true;
  // The capability query also takes an open handle in place of a device index; it fails
  // once the device behind the handle is gone.
  MIDIINCAPSW caps{};
  return midiInGetDevCapsW(reinterpret_cast<UINT_PTR>(handle), &caps, sizeof caps) == MMSYSERR_NOERROR;
}

void CALLBACK MMEMidiInputPort::InputCallback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                              DWORD_PTR) {
  InputCallbackScope scope;
  // Nothing may leave through the driver's thread: a failure while handling one message
  // (an allocation, an error a listener raised) loses that message and no more.
  try {
    reinterpret_cast<MMEMidiInputPort*>(instance)->HandleDriverMessage(device, message, param1);
  } catch (...) {
  }
}

void MMEMidiInputPort::HandleDriverMessage(HMIDIIN device, UINT message, DWORD_PTR param1) {
  switch (message) {
    case MIM_DATA: {
      // A short message arrives packed: status in bits 0-7, then the two data bytes. It is
      // always handed on as three bytes; for one- and two-byte messages the rest is as the
      // driver left it. The driver's time stamp (param2) is not passed on.
      const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(param1 & 0xFF),
                                     static_cast<std::uint8_t>((param1 >> 8) & 0xFF),
                                     static_cast<std::uint8_t>((param1 >> 16) & 0xFF)};
      if (!closing) DeliverMessage(0, bytes, 3);
      return;
    }
    case MIM_LONGDATA:
    case MIM_LONGERROR: {
      // The driver hands a buffer back (param1): full, ending a system-exclusive message, or
      // emptied by a reset; MIM_LONGERROR when the message was broken off. What a good buffer
      // holds goes on as one message of its real length: a whole message, or one piece of a
      // longer one (the first piece starts with F0, the last ends with F7). Queueing it again
      // is allowed from inside the callback.
      auto* header = reinterpret_cast<MIDIHDR*>(param1);
      if (closing) return;
      if (message == MIM_LONGDATA && header->dwBytesRecorded > 0) {
        // A failed delivery loses this message, not the buffer.
        try {
          DeliverMessage(0, reinterpret_cast<const std::uint8_t*>(header->lpData), header->dwBytesRecorded);
        } catch (...) {
        }
      }
      // Not queued again when the delivery closed the port.
      if (!closing) midiInAddBuffer(device, header, sizeof(MIDIHDR));
      return;
    }
    default:
      // Open, close, short-message errors and "more data" notices are of no interest.
      return;
  }
}

}  // namespace vekmidi
