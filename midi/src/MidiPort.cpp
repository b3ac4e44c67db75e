#include <algorithm>
#include <utility>

#include <boost/thread/lock_guard.hpp>

#include "vekmidi/MidiInputPort.h"
#include "vekmidi/MidiListener.h"
#include "vekmidi/MidiOutputPort.h"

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
    if (listeners[i]->OnMidiMessage(stamp, data, length, tag)) break;
  }
}

void MidiInputPort::AddListener(MidiListener* listener) {
  boost::lock_guard<boost::recursive_mutex> lock(listenersLock);
  RemoveListener(listener);
  listeners.push_back(listener);
}

void MidiInputPort::RemoveListener(MidiListener* listener) {
  boost::lock_guard<boost::recursive_mutex> lock(listenersLock);
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
}

MidiOutputPort::MidiOutputPort(std::u16string name, std::u16string id, std::uint32_t tag)
    : MidiPort(std::move(name), std::move(id), tag) {}

bool MidiOutputPort::IsInput() const { return false; }
bool MidiOutputPort::CanScheduleMessages() const { return false; }
bool MidiOutputPort::IsVirtual() const { return false; }

}  // namespace vekmidi
