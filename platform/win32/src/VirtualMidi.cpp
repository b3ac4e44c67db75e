// The control side of the virtual MIDI devices.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "StubState.h"

namespace win32stub {

namespace {

using namespace detail;

// Virtual MIDI devices announce themselves under the audio interface class (KSCATEGORY_AUDIO),
// other devices under the HID class.
constexpr GUID kAudioInterfaceClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// Used by BroadcastDeviceInterfaceChange, so registrations for the audio class do not receive
// those broadcasts.
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The name combines direction and device id, so input 3 yields "\\?\SWD#VIRTUALMIDI#IN#3#" plus
// the class suffix. Each ASCII char widens unchanged to char16_t.
std::u16string InterfaceName(const Device& device) {
  std::string text = std::string("\\\\?\\SWD#VIRTUALMIDI#") + (device.input ? "IN" : "OUT") + "#" +
                     std::to_string(device.id) + "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
  return std::u16string(text.begin(), text.end());
}

std::uint32_t AddDevice(const DeviceInfo& info, bool input) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = std::make_shared<Device>();
  // Ids start at 1. Reset does not rewind the counter, so an id is never handed out twice in a
  // process.
  device->id = state.nextDeviceId++;
  device->input = input;
  device->info = info;
  state.devices[device->id] = device;
  (input ? state.inputIndex : state.outputIndex).push_back(device);
  // Posted while locked. Windows hear of the arrival only when their threads pump.
  PostDeviceInterfaceChangeLocked(state, DBT_DEVICEARRIVAL, kAudioInterfaceClass, InterfaceName(*device));
  return device->id;
}

void RemoveDevice(std::uint32_t id, bool input) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto& index = input ? state.inputIndex : state.outputIndex;
  auto it = std::find_if(index.begin(), index.end(), [id](const auto& device) { return device->id == id; });
  // An unknown or already removed id changes nothing and posts no broadcast.
  if (it == index.end()) return;
  // The device stays in state.devices with present false, so open handles and control calls still
  // find it.
  auto device = *it;
  index.erase(it);  // later devices move down one index, as on Windows
  device->present = false;
  // Pending events of an open input count as settled. WaitForInputDelivered then stops waiting for
  // events that will now never be delivered.
  if (device->inputOpen != nullptr) {
    auto& open = *device->inputOpen;
    device->settled += open.queue.size();
    open.queue.clear();
    state.changed.notify_all();
  }
  PostDeviceInterfaceChangeLocked(state, DBT_DEVICEREMOVECOMPLETE, kAudioInterfaceClass, InterfaceName(*device));
}

// Reports the current position, which shifts with removals. With inputs 1, 2, 3, removing 2 moves
// id 3 from index 2 to 1; a removed id gives nullopt.
std::optional<std::uint32_t> IndexOf(std::uint32_t id, bool input) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  const auto& index = input ? state.inputIndex : state.outputIndex;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i]->id == id) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

// Searches every device added since Reset, removed ones included. An id asked for in the wrong
// direction gives null.
std::shared_ptr<Device> FindLocked(State& state, std::uint32_t id, bool input) {
  auto it = state.devices.find(id);
  if (it == state.devices.end() || it->second->input != input) return nullptr;
  return it->second;
}

bool QueueInput(std::uint32_t inputId, DriverEvent event, bool stampedParam2) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, inputId, true);
  if (!device || !device->present || device->inputOpen == nullptr) return false;
  auto& open = *device->inputOpen;
  // Events are only queued while the input is started and has a callback function. Otherwise the
  // caller gets false and no count changes.
  if (!open.started || open.callback == nullptr) return false;
  if (stampedParam2) {
    // MIM_DATA carries the milliseconds since midiInStart as its second parameter.
    event.param2 = static_cast<DWORD_PTR>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - open.startTime)
            .count());
  }
  // The event is queued for the driver thread, woken by this input's own condition variable.
  // queued is later matched by settled once the event is delivered or discarded.
  open.queue.push_back(std::move(event));
  ++device->queued;
  open.wake.notify_all();
  return true;
}

}  // namespace

std::uint32_t AddInputDevice(const DeviceInfo& info) { return AddDevice(info, true); }
std::uint32_t AddOutputDevice(const DeviceInfo& info) { return AddDevice(info, false); }
void RemoveInputDevice(std::uint32_t id) { RemoveDevice(id, true); }
void RemoveOutputDevice(std::uint32_t id) { RemoveDevice(id, false); }
std::optional<std::uint32_t> GetInputDeviceIndex(std::uint32_t id) { return IndexOf(id, true); }
std::optional<std::uint32_t> GetOutputDeviceIndex(std::uint32_t id) { return IndexOf(id, false); }

// Window classes, windows, notification registrations, message queues and the handle and id
// counters are not touched.
void Reset() {
  SetCallFailure(0);
  auto& state = GetState();
  std::vector<std::shared_ptr<InputOpen>> closed;
  std::vector<std::thread> drivers;
  {
    std::lock_guard lock(state.mutex);
    for (auto& [handle, open] : state.inputs) {
      drivers.push_back(DetachInputLocked(state, *open));
      // Holding each InputOpen here keeps its condition variable and thread object alive past the
      // clear below, until the joins finish.
      closed.push_back(open);
    }
    state.inputs.clear();
    state.outputs.clear();
    state.devices.clear();
    state.inputIndex.clear();
    state.outputIndex.clear();
    state.faults.clear();
    state.stillPlayingAnswers = 0;
    state.inputCapsFailures.clear();
    state.outputCapsFailures.clear();
    state.debugOutput.clear();
    state.debuggerPresent = false;
  }
  // Joined after the lock is released, because the driver threads take it themselves.
  for (auto& driver : drivers) driver.join();
}

bool InjectInput(std::uint32_t inputId, std::uint32_t packedShortMessage) {
  DriverEvent event;
  event.message = MIM_DATA;
  event.param1 = packedShortMessage;
  return QueueInput(inputId, std::move(event), true);
}

// Bytes not starting with F0 pack little-endian, first byte lowest, so {0x90, 0x3C, 0x7F} gives
// 0x007F3C90.
bool InjectInput(std::uint32_t inputId, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  if (bytes[0] != 0xF0) {
    if (bytes.size() > 3) return false;
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) packed |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return InjectInput(inputId, packed);
  }
  // System exclusive: data bytes only between the F0 and the F7 (or the cut).
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    // Only a final F7 may have its top bit set. F0 7E F7 passes, F0 80 F7 fails, and F0 7E without
    // an F7 is accepted.
    const bool lastF7 = i + 1 == bytes.size() && bytes[i] == 0xF7;
    if ((bytes[i] & 0x80) != 0 && !lastF7) return false;
  }
  DriverEvent event;
  event.sysex = bytes;
  // System-exclusive events get no timestamp; their message and parameters stay unused.
  return QueueInput(inputId, std::move(event), false);
}

bool InjectUnitBytes(std::uint32_t inputId, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  if (bytes[0] == 0xF0) return InjectInput(inputId, bytes);
  bool queued = true;
  // Non-F0 streams are cut into 3-byte groups regardless of status bytes. Five bytes become two
  // events, the second holding two bytes.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t packed = 0;
    for (std::size_t j = 0; j < 3 && i + j < bytes.size(); ++j)
      packed |= static_cast<std::uint32_t>(bytes[i + j]) << (8 * j);
    // InjectInput runs before the &&, so every group is queued even after a failure; the result is
    // false if any group failed.
    queued = InjectInput(inputId, packed) && queued;
  }
  return queued;
}

bool DeliverInputOnThisThread(std::uint32_t inputId, std::uint32_t packedShortMessage) {
  auto& state = GetState();
  std::unique_lock lock(state.mutex);
  auto device = FindLocked(state, inputId, true);
  if (!device || !device->present || device->inputOpen == nullptr) return false;
  InputOpen& open = *device->inputOpen;
  // Refused while a callback is running or events are queued. That keeps order with the driver
  // thread and never runs two callbacks at once.
  if (!open.started || open.callback == nullptr || open.inCallback || !open.queue.empty()) return false;
  // This shared copy keeps the InputOpen alive if the device is closed while the callback runs.
  const std::shared_ptr<InputOpen> keep = state.inputs.at(open.handle);
  const auto stamp = static_cast<DWORD_PTR>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - open.startTime).count());
  // As the driver thread does: the callback runs with the lock released, and a stop or reset
  // meanwhile waits for it.
  open.inCallback = true;
  lock.unlock();
  // Runs on the caller's thread. The queued and settled counters are not touched, since the event
  // never entered the queue.
  open.callback(open.handle, MIM_DATA, open.instance, packedShortMessage, stamp);
  lock.lock();
  open.inCallback = false;
  // Wakes a stop or reset that is waiting for inCallback to clear.
  state.changed.notify_all();
  return true;
}

bool InjectDriverMessage(std::uint32_t inputId, std::uint32_t message, std::uintptr_t param1, std::uintptr_t param2) {
  DriverEvent event;
  event.message = message;
  event.param1 = param1;
  event.param2 = param2;
  return QueueInput(inputId, std::move(event), false);
}

std::size_t GetQueuedInputBuffers(std::uint32_t inputId) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, inputId, true);
  // 0 when the id is unknown or the input is not open.
  return device && device->inputOpen != nullptr ? device->inputOpen->buffers.size() : 0;
}

bool WaitForInputDelivered(std::uint32_t inputId, std::chrono::milliseconds timeout) {
  auto& state = GetState();
  std::unique_lock lock(state.mutex);
  auto device = FindLocked(state, inputId, true);
  // An unknown id has nothing pending, so the call returns true at once.
  if (!device) return true;
  // Returns false if the timeout passes before every queued event is settled. The device pointer
  // held here stays valid across the waits.
  return state.changed.wait_for(lock, timeout, [&] { return device->settled == device->queued; });
}

bool IsInputOpen(std::uint32_t id) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, id, true);
  return device && device->inputOpen != nullptr;
}

bool IsInputStarted(std::uint32_t id) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, id, true);
  return device && device->inputOpen != nullptr && device->inputOpen->started;
}

bool IsOutputOpen(std::uint32_t id) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, id, false);
  return device && device->outputOpen != nullptr;
}

std::vector<SentMessage> TakeOutput(std::uint32_t outputId) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, outputId, false);
  // Hands over the captured messages and leaves an empty list; an unknown id gives an empty
  // vector.
  return device ? std::exchange(device->sent, {}) : std::vector<SentMessage>{};
}

void SetOutputCapture(std::uint32_t outputId, bool on) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  if (auto device = FindLocked(state, outputId, false)) device->capture = on;
}

void SetOutputObserver(std::uint32_t outputId, std::function<void(const SentMessage&)> observer) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto device = FindLocked(state, outputId, false);
  if (!device) return;
  // An empty function removes the observer.
  device->observer = observer ? std::make_shared<std::function<void(const SentMessage&)>>(std::move(observer)) : nullptr;
}

void SetFault(Fault fault, bool on) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // A global fault. HasFault reports it for every device, as well as faults set on the device
  // itself.
  on ? void(state.faults.insert(fault)) : void(state.faults.erase(fault));
}

void SetDeviceFault(std::uint32_t id, Fault fault, bool on) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.devices.find(id);
  // Unknown ids are ignored; removed devices can still take faults.
  if (it == state.devices.end()) return;
  on ? void(it->second->faults.insert(fault)) : void(it->second->faults.erase(fault));
}

void SetStillPlayingAnswers(std::uint32_t count) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  state.stillPlayingAnswers = count;
}

std::uint32_t GetStillPlayingAnswersLeft() {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.stillPlayingAnswers;
}

// Keyed by device index, not id, so a failure follows the position after removals.
void SetCapsFailure(bool input, std::uint32_t deviceIndex, bool on) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto& failures = input ? state.inputCapsFailures : state.outputCapsFailures;
  on ? void(failures.insert(deviceIndex)) : void(failures.erase(deviceIndex));
}

// Drains the collected lines oldest first; the next call sees only newer output.
std::vector<std::u16string> TakeDebugOutput() {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  std::vector<std::u16string> lines(state.debugOutput.begin(), state.debugOutput.end());
  state.debugOutput.clear();
  return lines;
}

void SetDebuggerPresent(bool present) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  state.debuggerPresent = present;
}

void BroadcastDeviceInterfaceChange(std::uintptr_t event) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // Uses a fixed HID interface name; the event value becomes the message's WPARAM.
  PostDeviceInterfaceChangeLocked(state, event, kHidInterfaceClass,
                                  u"\\\\?\\HID#VID_0000&PID_0000#1#{4d1e55b2-f16f-11cf-88cb-001111000030}");
}

#ifndef _WIN32
// (Under Windows device changes are sent from a notifier thread: see WinMMWindows.cpp.)
std::size_t PumpMessages() {
  std::size_t count = 0;
  MSG msg;
  // Drains only the calling thread's queue. Thread messages, WM_QUIT included, are taken and
  // counted but not dispatched, since DispatchMessageW skips a null window.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}
#endif

}  // namespace win32stub
