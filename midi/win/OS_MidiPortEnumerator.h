#ifndef VEKMIDI_WIN_OS_MIDIPORTENUMERATOR_H
#define VEKMIDI_WIN_OS_MIDIPORTENUMERATOR_H

#include "OS_MidiHost.h"
#include "vekmidi/MidiPortEnumerator.h"

namespace vekmidi {

// Lists the WinMM devices present now, one port per identity string (the lower device index
// wins). A device whose capabilities can't be read is left out; the others keep their indices.
class OS_MidiPortEnumerator : public MidiPortEnumerator {
 public:
  explicit OS_MidiPortEnumerator(MidiHostPtr host);

  MidiInputPortList GetInputPorts() override;
  MidiOutputPortList GetOutputPorts() override;

 private:
  boost::intrusive_ptr<OS_MidiHost> osHost;  // empty when created for another kind of host
};

}  // namespace vekmidi

#endif
