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

// Inside an input callback (the driver's thread, while it delivers) the platform refuses to
// stop or close an input, and waiting there for another device's delivery can deadlock. A
// client that reacts to input by closing ports (a host command run at once from a key, which
// disposes or reconfigures the surface) gets its closes and listener removals deferred: the
// port stops delivering at once and stays alive, with its device open, until
// FinishDeferredPortWork completes the close outside every callback. Clients call it at the
// start of each call they get from their host.
bool InInputCallback();
// Does the deferred work; nothing inside an input callback. Returns whether any is left (a
// close the driver refused again is retried next time).
bool FinishDeferredPortWork();

// Marks the calling thread as inside an input callback for the scope's lifetime (back-ends
// put one around their callback bodies).
class InputCallbackScope {
 public:
  InputCallbackScope();
  ~InputCallbackScope();
  InputCallbackScope(const InputCallbackScope&) = delete;
  InputCallbackScope& operator=(const InputCallbackScope&) = delete;
};

// Keeps the port (and a handle to it) until FinishDeferredPortWork calls its FinishDeferredWork.
void DeferPortWork(MidiInputPortPtr port);

// A MIDI host made inside an input callback (a host that replaces the surface from a key's
// command) cannot set up its device notifications there: they come to the thread that sets
// them up, and the driver's thread never dispatches them. Such a host defers that work to
// FinishDeferredPortWork, on the thread of its client's next host call; a host going away
// before then takes its work back (CancelHostWork, from its destructor).
void DeferHostWork(MidiHost* host);
void CancelHostWork(MidiHost* host);

}  // namespace vekmidi

#endif
