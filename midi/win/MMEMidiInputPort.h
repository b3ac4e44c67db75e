#ifndef VEKMIDI_WIN_MMEMIDIINPUTPORT_H
#define VEKMIDI_WIN_MMEMIDIINPUTPORT_H

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>

#include "vekmidi/MidiInputPort.h"

namespace vekmidi {

// A WinMM input device. Messages come from the driver's callback thread straight into
// DeliverMessage: short ones packed in MIM_DATA, system exclusive in the input buffers this
// port keeps queued with the driver.
class MMEMidiInputPort : public MidiInputPort {
 public:
  MMEMidiInputPort(UINT deviceIndex, const MIDIINCAPSW& caps, std::uint32_t tag);
  // Closes a device that is still open, so the driver can't call into a destroyed port.
  ~MMEMidiInputPort() override;

  // False when the device can't be opened (port stays closed) or can't be started (port stays
  // open but receives nothing; calling Open again retries the start).
  bool Open() override;
  // Returns once no callback of the device is running and the driver holds none of the
  // port's buffers; a closed port does nothing. Inside an input callback, or when the driver
  // refuses the close, the port stops delivering at once and the close is owed: it completes
  // in FinishDeferredPortWork, and until then the port is kept alive with its device.
  void Close() override;
  bool IsOpen() const override;
  bool IsDeviceAlive() const override;
  void FinishDeferredWork() override;

  UINT GetDeviceIndex() const { return deviceIndex; }

 private:
  // WinMM hands system exclusive only into buffers the application has queued with
  // midiInAddBuffer; without them the driver drops it, and a unit that was switched off and on
  // again would never be heard announcing itself. A unit's messages are a few dozen bytes;
  // a longer one arrives over several buffers, one callback per full buffer. Four buffers
  // leave room for messages that follow each other closely while a callback runs.
  static constexpr std::size_t kBufferCount = 4;
  static constexpr DWORD kBufferSize = 1024;

  static void CALLBACK InputCallback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                     DWORD_PTR param2);
  void QueueBuffers();
  void HandleDriverMessage(HMIDIIN device, UINT message, DWORD_PTR param1);
  // Stops, takes the buffers back and closes the device; false (close still owed) when the
  // driver refuses.
  bool CloseDevice();

  const UINT deviceIndex;
  HMIDIIN handle = nullptr;
  // Set while Close hands the buffers back, so the callback does not queue them again.
  std::atomic<bool> closing{false};
  // A close that could not be completed yet; the device stays open until it is.
  bool closeOwed = false;
  // The driver writes into these while they are queued; they live as long as the port, which
  // never goes before its device is closed.
  std::array<MIDIHDR, kBufferCount> headers{};
  std::array<std::array<char, kBufferSize>, kBufferCount> buffers{};
};

}  // namespace vekmidi

#endif
