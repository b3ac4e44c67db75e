#ifndef VEKMIDI_MIDIHOST_H
#define VEKMIDI_MIDIHOST_H

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>

#include "vekmidi/RefCountedObject.h"

namespace vekmidi {

// One client's use of the platform's MIDI system. The platform host calls NotifyDeviceChange
// on the thread that created it (for a host created inside an input callback: the thread that
// did its deferred work, see DeferHostWork), from that thread's message dispatch, whenever
// devices may have come or gone.
class MidiHost : public vekcore::utility::RefCountedObject {
 public:
  ~MidiHost() override;

  // Replaces the stored callback (the old one is destroyed).
  void SetDeviceChangeCallback(boost::function<void()> callback);
  // Calls the stored callback; does nothing without one.
  void NotifyDeviceChange();
  // What the platform host deferred (see DeferHostWork), on the thread that should own its
  // notifications.
  virtual void FinishDeferredWork() {}

 protected:
  MidiHost();

 private:
  boost::function<void()> deviceChangeCallback;
};

using MidiHostPtr = boost::intrusive_ptr<MidiHost>;

}  // namespace vekmidi

#endif
