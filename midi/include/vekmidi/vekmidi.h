// vekmidi: a platform-neutral view of MIDI: hosts, ports, listeners and enumeration, with the
// creation functions of the platform back-end.
#ifndef VEKMIDI_VEKMIDI_H
#define VEKMIDI_VEKMIDI_H

#include <cstdint>
#include <string>

#include "vekmidi/MidiHost.h"
#include "vekmidi/MidiInputPort.h"
#include "vekmidi/MidiListener.h"
#include "vekmidi/MidiOutputPort.h"
#include "vekmidi/MidiPort.h"
#include "vekmidi/MidiPortEnumerator.h"
#include "vekmidi/RefCountedObject.h"

namespace vekmidi {

// The platform host. The client name is accepted for other platforms and not used.
MidiHostPtr CreateMidiHost(const std::u16string& clientName);
MidiPortEnumeratorPtr CreateMidiPortEnumerator(MidiHostPtr host);
// A new, closed port of the present device whose identity string equals portID exactly (same
// code units, case matters), or an empty handle. Of two identical devices the one with the
// lower device index is found.
MidiInputPortPtr CreateMidiInputPort(MidiHostPtr host, const std::u16string& portID, std::uint32_t tag);
MidiOutputPortPtr CreateMidiOutputPort(MidiHostPtr host, const std::u16string& portID, std::uint32_t tag);

}  // namespace vekmidi

#endif
