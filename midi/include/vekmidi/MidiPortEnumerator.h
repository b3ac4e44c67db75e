#ifndef VEKMIDI_MIDIPORTENUMERATOR_H
#define VEKMIDI_MIDIPORTENUMERATOR_H

#include <map>
#include <string>
#include <vector>

#include "vekmidi/MidiHost.h"
#include "vekmidi/MidiInputPort.h"
#include "vekmidi/MidiOutputPort.h"

namespace vekmidi {

// Present ports of one direction: `ports` in device order, `portsByID` by identity string.
// Every port in `ports` is in `portsByID` under its identity, and no identity occurs twice.
struct MidiInputPortList {
  std::vector<MidiInputPortPtr> ports;
  std::map<std::u16string, MidiInputPortPtr> portsByID;
};

struct MidiOutputPortList {
  std::vector<MidiOutputPortPtr> ports;
  std::map<std::u16string, MidiOutputPortPtr> portsByID;
};

// Lists the ports present now: every call scans afresh and returns new, closed ports with tag
// 0. Holds its host so that the host outlives it.
class MidiPortEnumerator : public vekcore::utility::RefCountedObject {
 public:
  ~MidiPortEnumerator() override;

  virtual MidiInputPortList GetInputPorts() = 0;
  virtual MidiOutputPortList GetOutputPorts() = 0;

 protected:
  explicit MidiPortEnumerator(MidiHostPtr host);

 private:
  MidiHostPtr host;
};

using MidiPortEnumeratorPtr = boost::intrusive_ptr<MidiPortEnumerator>;

}  // namespace vekmidi

#endif
