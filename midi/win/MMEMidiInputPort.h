#ifndef VEKMIDI_WIN_MMEMIDIINPUTPORT_H
#define VEKMIDI_WIN_MMEMIDIINPUTPORT_H

#include <windows.h>
#include <mmsystem.h>

#include "vekmidi/MidiInputPort.h"

namespace vekmidi {

// A WinMM input device. Messages come from the driver's callback thread straight into
// DeliverMessage; no buffers are handed to the driver, so system-exclusive input is not received.
class MMEMidiInputPort : public MidiInputPort {
 public:
  MMEMidiInputPort(UINT deviceIndex, const MIDIINCAPSW& caps, std::uint32_t tag);
  // Closes a device that is still open, so the driver can't call into a destroyed port.
  ~MMEMidiInputPort() override;

  // False when the device can't be opened (port stays closed) or can't be started (port stays
  // open but receives nothing; calling Open again retries the start).
  bool Open() override;
  // Returns once no callback of the device is running; a closed port does nothing.
  void Close() override;
  bool IsOpen() const override;
  bool IsDeviceAlive() const override;

  UINT GetDeviceIndex() const { return deviceIndex; }

 private:
  static void CALLBACK InputCallback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                     DWORD_PTR param2);

  const UINT deviceIndex;
  HMIDIIN handle = nullptr;
};

}  // namespace vekmidi

#endif
