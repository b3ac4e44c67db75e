#ifndef VEKMIDI_MIDILISTENER_H
#define VEKMIDI_MIDILISTENER_H

#include <cstdint>

namespace vekmidi {

// Receives the messages of the input ports it is registered with. Not counted: a port only
// points at its listeners, whose owner removes them before they go away.
class MidiListener {
 public:
  // `data` holds one message of `length` bytes, valid only during the call; `tag` is the tag of
  // the port that received it. Returning true consumes the message: listeners registered after
  // this one do not see it.
  virtual bool OnMidiMessage(std::uint64_t stamp, const std::uint8_t* data, std::uint32_t length,
                             std::uint32_t tag) = 0;
  virtual ~MidiListener();
};

}  // namespace vekmidi

#endif
