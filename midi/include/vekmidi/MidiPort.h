#ifndef VEKMIDI_MIDIPORT_H
#define VEKMIDI_MIDIPORT_H

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "vekmidi/RefCountedObject.h"

namespace vekmidi {

// One MIDI endpoint. The identity string is the same for the same device on every enumeration
// (stored settings refer to ports by it); the tag is handed to listeners with every message.
// The owner closes a port before it drops its last handle.
class MidiPort : public vekcore::utility::RefCountedObject {
 public:
  ~MidiPort() override;

  virtual bool IsInput() const = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Whether the device an open port holds is still there. A device unplugged and plugged in
  // again comes back as a new device with the same identity string, while a port opened
  // before keeps a handle that the driver no longer serves; this tells the two apart.
  // A closed port has nothing to lose and answers true.
  virtual bool IsDeviceAlive() const { return true; }

  std::u16string GetName() const { return name; }
  std::u16string GetID() const { return id; }
  std::uint32_t GetTag() const { return tag; }

 protected:
  MidiPort(std::u16string name, std::u16string id, std::uint32_t tag);

 private:
  const std::u16string name;
  const std::u16string id;
  const std::uint32_t tag;
};

using MidiPortPtr = boost::intrusive_ptr<MidiPort>;

}  // namespace vekmidi

#endif
