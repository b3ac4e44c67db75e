#include <utility>

#include "vekmidi/MidiHost.h"
#include "vekmidi/MidiPortEnumerator.h"

namespace vekmidi {

MidiHost::MidiHost() = default;

MidiHost::~MidiHost() = default;

void MidiHost::SetDeviceChangeCallback(boost::function<void()> callback) {
  // Swap first, so the old callback is destroyed after the new one is in place.
  deviceChangeCallback.swap(callback);
}

void MidiHost::NotifyDeviceChange() {
  if (deviceChangeCallback) deviceChangeCallback();
}

MidiPortEnumerator::MidiPortEnumerator(MidiHostPtr host) : host(std::move(host)) {}

MidiPortEnumerator::~MidiPortEnumerator() = default;

}  // namespace vekmidi
