#ifndef VEKMIDI_MIDIINPUTPORT_H
#define VEKMIDI_MIDIINPUTPORT_H

#include <atomic>
#include <vector>

#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "vekmidi/MidiListener.h"
#include "vekmidi/MidiPort.h"

namespace vekmidi {

// An input endpoint with an ordered list of listeners. The back-end calls DeliverMessage on
// the platform's MIDI thread; registration comes from other threads. Both take listenersLock,
// and delivery holds it for the whole walk, so once RemoveListener returns the listener is
// neither being called nor will be called again by this port.
//
// Lock order: listenersLock comes before every lock a listener takes while it handles a
// message. A thread holding such a lock must not add or remove listeners of a port whose
// delivery may be waiting for that lock.
class MidiInputPort : public MidiPort {
 public:
  bool IsInput() const override;

  // Hands the message to each listener in registration order and stops at the first one that
  // consumes it. Without listeners the message is dropped.
  virtual void DeliverMessage(std::uint64_t stamp, const std::uint8_t* data, std::uint32_t length);

  // Appends the listener; one that is already registered moves to the end (never twice).
  void AddListener(MidiListener* listener);
  // Removes the listener, keeping the order of the others; an unknown one is ignored.
  // Called from inside an input callback while another thread delivers on this port, it
  // cannot wait for that delivery (which may be waiting for a lock the caller holds): no new
  // delivery calls the listener after this returns, and the removal itself is finished by
  // FinishDeferredPortWork on the host's thread.
  void RemoveListener(MidiListener* listener);

  // Work that could not be done inside an input callback (see vekmidi.h); called by
  // FinishDeferredPortWork outside every callback.
  virtual void FinishDeferredWork();

 protected:
  MidiInputPort(std::u16string name, std::u16string id, std::uint32_t tag);

 private:
  bool IsRemovalDeferred(MidiListener* listener);

  std::vector<MidiListener*> listeners;
  // Recursive, so a registration call made on the delivering thread does not block.
  boost::recursive_mutex listenersLock;
  // Removals asked for inside a callback while another delivery held listenersLock.
  boost::mutex deferredLock;
  std::vector<MidiListener*> deferredRemovals;
  std::atomic<bool> anyDeferredRemoval{false};
};

using MidiInputPortPtr = boost::intrusive_ptr<MidiInputPort>;

}  // namespace vekmidi

#endif
