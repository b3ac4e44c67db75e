#ifndef VEKMIDI_MIDIOUTPUTPORT_H
#define VEKMIDI_MIDIOUTPUTPORT_H

#include "vekmidi/MidiPort.h"

// <windows.h> turns SendMessage into SendMessageA or SendMessageW; the port operation keeps
// its own name. Include <windows.h> before this header where both are needed.
#ifdef SendMessage
#undef SendMessage
#endif

namespace vekmidi {

// An output endpoint. Sending takes no lock in the library: callers serialise their sends and
// keep Close from running during one.
class MidiOutputPort : public MidiPort {
 public:
  bool IsInput() const override;

  // Sends one message; false when the platform refuses it.
  virtual bool SendMessage(const std::uint8_t* data, std::uint32_t length) = 0;
  // Whether the port can send messages scheduled for a later time. No back-end can.
  virtual bool CanScheduleMessages() const;
  // Whether the port is a software endpoint rather than a device. No back-end is.
  virtual bool IsVirtual() const;

 protected:
  MidiOutputPort(std::u16string name, std::u16string id, std::uint32_t tag);
};

using MidiOutputPortPtr = boost::intrusive_ptr<MidiOutputPort>;

}  // namespace vekmidi

#endif
