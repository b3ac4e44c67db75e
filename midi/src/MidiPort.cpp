/*
 * Holds the base port, the input port's listener list and the output port's default capabilities.
 * Input messages go to listeners in the order they were added, under a recursive lock. A listener
 * that returns true stops delivery of that message. A removal asked for inside an input callback,
 * while another thread holds the list lock, is recorded in a second list under its own mutex, and
 * the port goes to DeferPortWork. FinishDeferredWork then erases those listeners. Until then
 * DeliverMessage skips them.
 */
#include <algorithm>
#include <utility>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/locks.hpp>

#include "vekmidi/MidiInputPort.h"
#include "vekmidi/MidiListener.h"
#include "vekmidi/MidiOutputPort.h"
#include "vekmidi/vekmidi.h"

namespace vekmidi {

MidiListener::~MidiListener() = default;

MidiPort::MidiPort(std::u16string name, std::u16string id, std::uint32_t tag)
    : name(std::move(name)), id(std::move(id)), tag(tag) {}

MidiPort::~MidiPort() = default;

MidiInputPort::MidiInputPort(std::u16string name, std::u16string id, std::uint32_t tag)
    : MidiPort(std::move(name), std::move(id), tag) {}

bool MidiInputPort::IsInput() const { return true; }

void MidiInputPort::DeliverMessage(std::uint64_t stamp, const std::uint8_t* data, std::uint32_t length) {
  boost::lock_guard<boost::recursive_mutex> lock(listenersLock);
  const std::uint32_t tag = GetTag();
  // Indexing keeps the walk well-defined even if a listener changes the list on this thread.
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    // The atomic flag lets the usual case skip deferredLock. A listener whose removal is owed gets
    // no more messages, though it is still in the list.
    if (anyDeferredRemoval.load(std::memory_order_acquire) && IsRemovalDeferred(listeners[i])) continue;
    // A true return claims the message, so listeners after this one never see it.
    if (listeners[i]->OnMidiMessage(stamp, data, length, tag)) break;
  }
}

bool MidiInputPort::IsRemovalDeferred(MidiListener* listener) {
  boost::lock_guard<boost::mutex> lock(deferredLock);
  return std::find(deferredRemovals.begin(), deferredRemovals.end(), listener) != deferredRemovals.end();
}

void MidiInputPort::AddListener(MidiListener* listener) {
  boost::lock_guard<boost::recursive_mutex> lock(listenersLock);
  // Removing first keeps each listener in the list at most once. The recursive lock lets
  // RemoveListener take it again on this thread.
  RemoveListener(listener);
  {
    // Added again: a removal still owed from a callback must not take it away later.
    boost::lock_guard<boost::mutex> deferred(deferredLock);
    std::erase(deferredRemovals, listener);
    anyDeferredRemoval = !deferredRemovals.empty();
  }
  listeners.push_back(listener);
}

void MidiInputPort::RemoveListener(MidiListener* listener) {
  boost::unique_lock<boost::recursive_mutex> lock(listenersLock, boost::defer_lock);
  // On a thread already delivering on this port, try_lock succeeds because the lock is recursive.
  // It fails only while another thread holds the lock.
  if (!InInputCallback()) {
    lock.lock();
  } else if (!lock.try_lock()) {
    // Another thread delivers on this port and may be waiting for a lock this callback holds.
    {
      boost::lock_guard<boost::mutex> deferred(deferredLock);
      if (std::find(deferredRemovals.begin(), deferredRemovals.end(), listener) == deferredRemovals.end())
        deferredRemovals.push_back(listener);
      anyDeferredRemoval = true;
    }
    DeferPortWork(MidiInputPortPtr(this));
    return;
  }
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
}

void MidiInputPort::FinishDeferredWork() {
  boost::lock_guard<boost::recursive_mutex> lock(listenersLock);
  // listenersLock is taken before deferredLock, the same order as in DeliverMessage and
  // AddListener.
  boost::lock_guard<boost::mutex> deferred(deferredLock);
  for (MidiListener* listener : deferredRemovals) std::erase(listeners, listener);
  deferredRemovals.clear();
  anyDeferredRemoval = false;
}

MidiOutputPort::MidiOutputPort(std::u16string name, std::u16string id, std::uint32_t tag)
    : MidiPort(std::move(name), std::move(id), tag) {}

bool MidiOutputPort::IsInput() const { return false; }
bool MidiOutputPort::CanScheduleMessages() const { return false; }
bool MidiOutputPort::IsVirtual() const { return false; }

}  // namespace vekmidi
