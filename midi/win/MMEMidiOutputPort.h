#ifndef VEKMIDI_WIN_MMEMIDIOUTPUTPORT_H
#define VEKMIDI_WIN_MMEMIDIOUTPUTPORT_H

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <cstdint>
#include <vector>

#include "vekmidi/MidiOutputPort.h"

namespace vekmidi {

// A WinMM output device. Three-byte messages go out as short messages; every other length as
// a long message from a buffer of the port's own, which the driver plays after SendMessage has
// returned (a DIN cable takes 20 ms for an LCD line). Buffers the driver gave back are
// reclaimed by later sends; the host's thread never waits for a driver without a bound.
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
  // A long message in the driver's hands: its header and its own copy of the bytes, at an
  // address that stays put while the driver holds it.
  struct LongSend {
    MIDIHDR header{};
    std::vector<std::uint8_t> bytes;
    bool inDriver = false;
  };
  static constexpr std::size_t kLongSends = 16;

  bool SendLongMessage(const std::uint8_t* data, std::uint32_t length);
  // Unprepares every buffer the driver has finished with; the others stay in its hands.
  void ReclaimFinished();
  LongSend* FreeLongSend();
  std::size_t FreeLongSendCount() const;

  const UINT deviceIndex;
  HMIDIOUT handle = nullptr;
  std::array<LongSend, kLongSends> longSends{};
};

}  // namespace vekmidi

#endif
