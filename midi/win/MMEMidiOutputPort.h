#ifndef VEKMIDI_WIN_MMEMIDIOUTPUTPORT_H
#define VEKMIDI_WIN_MMEMIDIOUTPUTPORT_H

#include <windows.h>
#include <mmsystem.h>

#include "vekmidi/MidiOutputPort.h"

namespace vekmidi {

// A WinMM output device. Three-byte messages go out as short messages; every other length as
// a long message, synchronously (SendMessage returns once the driver is done with the buffer).
class MMEMidiOutputPort : public MidiOutputPort {
 public:
  MMEMidiOutputPort(UINT deviceIndex, const MIDIOUTCAPSW& caps, std::uint32_t tag);
  // Closes a device that is still open, so its handle is not lost.
  ~MMEMidiOutputPort() override;

  bool Open() override;
  // A close the driver refuses even after a reset leaves the port open (IsOpen stays true).
  void Close() override;
  bool IsOpen() const override;
  bool IsDeviceAlive() const override;
  bool SendMessage(const std::uint8_t* data, std::uint32_t length) override;

  UINT GetDeviceIndex() const { return deviceIndex; }

 private:
  bool SendLongMessage(const std::uint8_t* data, std::uint32_t length);

  const UINT deviceIndex;
  HMIDIOUT handle = nullptr;
};

}  // namespace vekmidi

#endif
