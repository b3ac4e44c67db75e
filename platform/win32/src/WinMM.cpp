// WinMM MIDI subset over the virtual devices. Input devices get one driver thread per open
// handle that calls the callback function outside every lock and fills the client's input
// buffers with system exclusive; output is synchronous (a long message is done when
// midiOutLongMsg returns).
#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>
#include <cstring>
#include <type_traits>

#include "StubState.h"

namespace {

using namespace win32stub::detail;
using win32stub::Fault;
using win32stub::SentMessage;

// Bytes a short message carries on the wire, by its status byte.
std::size_t ShortMessageLength(std::uint8_t status) {
  if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2) return 3;
  if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF6 || status >= 0xF8) return 1;
  return 3;  // running status or undefined: pass all three through
}

template <typename Caps>
void FillCommonCaps(Caps& caps, const win32stub::DeviceInfo& info) {
  caps.wMid = info.manufacturer;
  caps.wPid = info.product;
  caps.vDriverVersion = 0x0100;
  const std::size_t units = std::min<std::size_t>(info.name.size(), MAXPNAMELEN);
  std::copy_n(info.name.begin(), units, caps.szPname);
}

template <typename Caps>
MMRESULT WriteCaps(const Device& device, Caps* caps, UINT capsSize) {
  Caps full{};
  FillCommonCaps(full, device.info);
  if constexpr (std::is_same_v<Caps, MIDIOUTCAPSW>) {
    full.wTechnology = MOD_MIDIPORT;
    full.wChannelMask = 0xFFFF;
  }
  std::memcpy(caps, &full, std::min<std::size_t>(capsSize, sizeof(full)));
  return MMSYSERR_NOERROR;
}

// The capability query of either direction. `deviceId` is a WinMM index, or an open handle
// standing in for it (`open`, found by the caller); a device unplugged since answers so.
template <typename Caps, typename Open>
MMRESULT QueryCapsLocked(const Open& open, const std::vector<std::shared_ptr<Device>>& index,
                         const std::set<std::uint32_t>& failures, UINT_PTR deviceId, Caps* caps, UINT capsSize) {
  if (caps == nullptr) return MMSYSERR_INVALPARAM;
  if (open) return open->device->present ? WriteCaps(*open->device, caps, capsSize) : MMSYSERR_NODRIVER;
  if (deviceId >= index.size()) return MMSYSERR_BADDEVICEID;
  if (failures.count(static_cast<std::uint32_t>(deviceId))) return MMSYSERR_NODRIVER;
  return WriteCaps(*index[deviceId], caps, capsSize);
}

// Milliseconds since midiInStart, the time stamp of every input callback.
DWORD_PTR Stamp(const InputOpen& open) {
  return static_cast<DWORD_PTR>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - open.startTime)
          .count());
}

// Calls the device's callback with the lock released; stop, reset and close wait meanwhile.
void CallBack(State& state, std::unique_lock<std::mutex>& lock, InputOpen* open, UINT message, DWORD_PTR param1,
              DWORD_PTR param2) {
  open->inCallback = true;
  lock.unlock();
  if (open->callback) open->callback(open->handle, message, open->instance, param1, param2);
  lock.lock();
  open->inCallback = false;
  state.changed.notify_all();
}

// Hands a buffer back to the client: out of the driver's queue, marked done, MIM_LONGDATA (or
// MIM_LONGERROR) with the buffer as first parameter.
void ReturnBuffer(State& state, std::unique_lock<std::mutex>& lock, InputOpen* open, MIDIHDR* header,
                  UINT message) {
  header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
  CallBack(state, lock, open, message, reinterpret_cast<DWORD_PTR>(header), Stamp(*open));
}

// A system-exclusive message as a driver receives it: the bytes go into the first queued
// buffer; a full buffer goes back (MIM_LONGDATA) and the message continues in the next one,
// which may be the one the client queued again from its callback; the buffer that takes the
// F7 goes back with the bytes it holds. A message that ends without F7 was cut short: its last
// buffer goes back as MIM_LONGERROR. With no buffer queued the rest of the message is lost, and
// so is the rest once the device is stopped or gone.
void ReceiveSysex(State& state, std::unique_lock<std::mutex>& lock, InputOpen* open,
                  const std::vector<std::uint8_t>& bytes) {
  const bool complete = bytes.back() == 0xF7;
  std::size_t next = 0;
  while (next < bytes.size()) {
    if (!open->started || !open->device->present || open->buffers.empty()) return;
    MIDIHDR* header = open->buffers.front();
    const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
    const std::size_t count = std::min(room, bytes.size() - next);
    std::memcpy(header->lpData + header->dwBytesRecorded, bytes.data() + next, count);
    header->dwBytesRecorded += static_cast<DWORD>(count);
    next += count;
    // Every pass fills the buffer or writes the last byte, so the buffer goes back either way.
    open->buffers.pop_front();
    ReturnBuffer(state, lock, open, header, next == bytes.size() && !complete ? MIM_LONGERROR : MIM_LONGDATA);
  }
}

// midiInReset: every buffer still queued goes back with what it holds (nothing, between
// messages), in order. Buffers the client queues again meanwhile stay queued.
void ReturnAllBuffers(State& state, std::unique_lock<std::mutex>& lock, InputOpen* open) {
  std::deque<MIDIHDR*> queued;
  queued.swap(open->buffers);
  for (MIDIHDR* header : queued) {
    if (open->closing) break;  // closed from another thread meanwhile: no more callbacks
    ReturnBuffer(state, lock, open, header, MIM_LONGDATA);
  }
  open->returnBuffers = false;
  state.changed.notify_all();
}

void DriverLoop(InputOpen* open) {
  auto& state = GetState();
  std::unique_lock lock(state.mutex);
  for (;;) {
    open->wake.wait(lock, [open] {
      return open->closing || open->returnBuffers || (open->started && !open->queue.empty());
    });
    if (open->closing) return;
    if (open->returnBuffers) {
      ReturnAllBuffers(state, lock, open);
      continue;
    }
    DriverEvent event = std::move(open->queue.front());
    open->queue.pop_front();
    if (event.sysex.empty()) {
      CallBack(state, lock, open, event.message, event.param1, event.param2);
    } else {
      ReceiveSysex(state, lock, open, event.sysex);
    }
    ++open->device->settled;
    state.changed.notify_all();
  }
}

void StopLocked(State& state, std::unique_lock<std::mutex>& lock, InputOpen& open) {
  open.started = false;
  open.device->settled += open.queue.size();
  open.queue.clear();
  state.changed.notify_all();
  // As with WinMM, a stop returns only once a callback in progress has finished.
  state.changed.wait(lock, [&open] { return !open.inCallback; });
}

// Headers need a buffer; input buffers must hold at least one byte.
bool ValidInputHeader(const MIDIHDR* header, UINT headerSize) {
  return header != nullptr && headerSize >= sizeof(MIDIHDR) && header->lpData != nullptr && header->dwBufferLength > 0;
}

bool OnDriverThread(const InputOpen& open) { return open.thread.get_id() == std::this_thread::get_id(); }

std::shared_ptr<InputOpen> FindInputLocked(State& state, HMIDIIN handle) {
  auto it = state.inputs.find(handle);
  return it == state.inputs.end() ? nullptr : it->second;
}

std::shared_ptr<OutputOpen> FindOutputLocked(State& state, HMIDIOUT handle) {
  auto it = state.outputs.find(handle);
  return it == state.outputs.end() ? nullptr : it->second;
}

// Records an accepted message; the observer is called by the caller after unlocking.
std::shared_ptr<std::function<void(const SentMessage&)>> RecordLocked(Device& device, const SentMessage& message) {
  if (device.capture) device.sent.push_back(message);
  return device.observer;
}

void Notify(const std::shared_ptr<std::function<void(const SentMessage&)>>& observer, const SentMessage& message) {
  if (observer && *observer) (*observer)(message);
}

}  // namespace

namespace win32stub::detail {

std::thread DetachInputLocked(State& state, InputOpen& open) {
  open.started = false;
  open.closing = true;
  open.returnBuffers = false;
  open.buffers.clear();
  open.device->settled += open.queue.size();
  open.queue.clear();
  open.device->inputOpen = nullptr;
  open.wake.notify_all();
  state.changed.notify_all();
  return std::move(open.thread);
}

// Failure by count: every WinMM call above counts, and the calls from the chosen number on,
// for the chosen stretch, answer their own failure code instead of doing anything.
std::atomic<std::uint64_t> sCallCount{0};
std::atomic<std::uint64_t> sFailFrom{0};
std::atomic<std::uint64_t> sFailUntil{0};
std::mutex sFailedNamesLock;
std::vector<std::string> sFailedNames;
std::atomic<bool> sRecordNames{false};
std::vector<std::string> sCallNames;

bool CountedCallFails(const char* name) {
  const std::uint64_t number = ++sCallCount;
  if (sRecordNames.load()) {
    std::lock_guard lock(sFailedNamesLock);
    sCallNames.emplace_back(name);
  }
  if (number < sFailFrom.load() || number >= sFailUntil.load()) return false;
  std::lock_guard lock(sFailedNamesLock);
  sFailedNames.emplace_back(name);
  return true;
}

}  // namespace win32stub::detail

namespace win32stub {

void SetCallFailure(std::uint64_t firstCall, std::uint64_t count) {
  detail::sFailUntil = 0;
  detail::sCallCount = 0;
  {
    std::lock_guard lock(detail::sFailedNamesLock);
    detail::sFailedNames.clear();
  }
  detail::sFailFrom = firstCall;
  detail::sFailUntil = firstCall == 0 ? 0 : firstCall + count;
}

std::uint64_t GetCallCount() { return detail::sCallCount.load(); }

void RecordCallNames(bool on) {
  std::lock_guard lock(detail::sFailedNamesLock);
  detail::sCallNames.clear();
  detail::sRecordNames = on;
}

std::vector<std::string> TakeCallNames() {
  std::lock_guard lock(detail::sFailedNamesLock);
  return std::exchange(detail::sCallNames, {});
}

std::vector<std::string> TakeFailedCalls() {
  std::lock_guard lock(detail::sFailedNamesLock);
  return std::exchange(detail::sFailedNames, {});
}

}  // namespace win32stub

extern "C" {

UINT WINAPI midiInGetNumDevs(void) {
  if (CountedCallFails("midiInGetNumDevs")) return 0;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return static_cast<UINT>(state.inputIndex.size());
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR deviceId, LPMIDIINCAPSW caps, UINT capsSize) {
  if (CountedCallFails("midiInGetDevCapsW")) return MMSYSERR_NODRIVER;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return QueryCapsLocked(FindInputLocked(state, reinterpret_cast<HMIDIIN>(deviceId)), state.inputIndex,
                         state.inputCapsFailures, deviceId, caps, capsSize);
}

// Callback functions and no callback are supported; window, thread and event callbacks are not.
MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (CountedCallFails("midiInOpen")) return MMSYSERR_ALLOCATED;
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  const DWORD callbackType = flags & CALLBACK_TYPEMASK;
  if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  auto& state = GetState();
  std::shared_ptr<InputOpen> open;
  {
    std::lock_guard lock(state.mutex);
    if (deviceId >= state.inputIndex.size()) return MMSYSERR_BADDEVICEID;
    auto& device = state.inputIndex[deviceId];
    if (HasFault(state, *device, Fault::InputOpen) || device->inputOpen != nullptr) return MMSYSERR_ALLOCATED;
    open = std::make_shared<InputOpen>();
    open->handle = reinterpret_cast<HMIDIIN>(NextHandleValue(state));
    open->device = device;
    if (callbackType == CALLBACK_FUNCTION) open->callback = reinterpret_cast<MidiInProc>(callback);
    open->instance = instance;
    open->thread = std::thread(DriverLoop, open.get());
    device->inputOpen = open.get();
    state.inputs[open->handle] = open;
    *handle = open->handle;
  }
  if (open->callback) open->callback(open->handle, MIM_OPEN, instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStart(HMIDIIN handle) {
  if (CountedCallFails("midiInStart")) return MMSYSERR_ERROR;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (!open->device->present) return MMSYSERR_NODRIVER;
  if (HasFault(state, *open->device, Fault::InputStart)) return MMSYSERR_ERROR;
  if (!open->started) {
    open->started = true;
    open->startTime = std::chrono::steady_clock::now();
    open->wake.notify_all();
  }
  return MMSYSERR_NOERROR;
}

// Stop, reset and close wait for a callback in progress, so calling them from the device's own
// callback would wait for itself (WinMM forbids it as well): the stand-in refuses instead.
MMRESULT WINAPI midiInStop(HMIDIIN handle) {
  if (CountedCallFails("midiInStop")) return MMSYSERR_ERROR;
  auto& state = GetState();
  std::unique_lock lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (OnDriverThread(*open)) return MMSYSERR_ERROR;
  StopLocked(state, lock, *open);
  return MMSYSERR_NOERROR;
}

// Stops, then has the driver thread hand back every queued buffer (MIM_LONGDATA, MHDR_DONE) and
// returns once it has, as WinMM does.
MMRESULT WINAPI midiInReset(HMIDIIN handle) {
  if (CountedCallFails("midiInReset")) return MMSYSERR_ERROR;
  auto& state = GetState();
  std::unique_lock lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (OnDriverThread(*open)) return MMSYSERR_ERROR;
  StopLocked(state, lock, *open);
  open->returnBuffers = true;
  open->wake.notify_all();
  state.changed.wait(lock, [&open] { return !open->returnBuffers || open->closing; });
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiInPrepareHeader")) return MMSYSERR_NOMEM;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (!ValidInputHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
  if (HasFault(state, *open->device, Fault::PrepareHeader)) return MMSYSERR_NOMEM;
  header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~static_cast<DWORD>(MHDR_DONE);
  return MMSYSERR_NOERROR;
}

// A header the driver still holds can't be unprepared; one that isn't prepared is left as it is.
MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiInUnprepareHeader")) return MIDIERR_STILLPLAYING;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~static_cast<DWORD>(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// May be called from the device's own callback, which is how clients give a buffer back.
MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiInAddBuffer")) return MMSYSERR_NOMEM;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindInputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (!ValidInputHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & MHDR_PREPARED) == 0) return MIDIERR_UNPREPARED;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  if (!open->device->present) return MMSYSERR_NODRIVER;
  header->dwBytesRecorded = 0;
  header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~static_cast<DWORD>(MHDR_DONE);
  open->buffers.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInClose(HMIDIIN handle) {
  if (CountedCallFails("midiInClose")) return MIDIERR_STILLPLAYING;
  auto& state = GetState();
  std::shared_ptr<InputOpen> open;
  std::thread driver;
  {
    std::unique_lock lock(state.mutex);
    open = FindInputLocked(state, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (OnDriverThread(*open)) return MMSYSERR_ERROR;
    // Buffers the driver still holds must be handed back first (midiInReset).
    if (!open->buffers.empty()) return MIDIERR_STILLPLAYING;
    state.inputs.erase(handle);
    driver = DetachInputLocked(state, *open);
  }
  // The driver thread finishes a callback in progress and ends; nothing is called after this.
  driver.join();
  if (open->callback) open->callback(handle, MIM_CLOSE, open->instance, 0, 0);
  return MMSYSERR_NOERROR;
}

UINT WINAPI midiOutGetNumDevs(void) {
  if (CountedCallFails("midiOutGetNumDevs")) return 0;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return static_cast<UINT>(state.outputIndex.size());
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR deviceId, LPMIDIOUTCAPSW caps, UINT capsSize) {
  if (CountedCallFails("midiOutGetDevCapsW")) return MMSYSERR_NODRIVER;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return QueryCapsLocked(FindOutputLocked(state, reinterpret_cast<HMIDIOUT>(deviceId)), state.outputIndex,
                         state.outputCapsFailures, deviceId, caps, capsSize);
}

// Output devices are opened without a callback; completion is synchronous.
MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD flags) {
  if (CountedCallFails("midiOutOpen")) return MMSYSERR_ALLOCATED;
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  if (deviceId >= state.outputIndex.size()) return MMSYSERR_BADDEVICEID;
  auto& device = state.outputIndex[deviceId];
  if (HasFault(state, *device, Fault::OutputOpen) || device->outputOpen != nullptr) return MMSYSERR_ALLOCATED;
  auto open = std::make_shared<OutputOpen>();
  open->handle = reinterpret_cast<HMIDIOUT>(NextHandleValue(state));
  open->device = device;
  device->outputOpen = open.get();
  state.outputs[open->handle] = open;
  *handle = open->handle;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
  if (CountedCallFails("midiOutClose")) return MIDIERR_STILLPLAYING;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindOutputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  open->device->outputOpen = nullptr;
  state.outputs.erase(handle);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
  if (CountedCallFails("midiOutReset")) return MMSYSERR_ERROR;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindOutputLocked(state, handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message) {
  if (CountedCallFails("midiOutShortMsg")) return MIDIERR_NOTREADY;
  auto& state = GetState();
  SentMessage sent;
  std::shared_ptr<std::function<void(const SentMessage&)>> observer;
  {
    std::lock_guard lock(state.mutex);
    auto open = FindOutputLocked(state, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!open->device->present) return MMSYSERR_NODRIVER;
    if (HasFault(state, *open->device, Fault::ShortSend)) return MIDIERR_NOTREADY;
    const std::uint8_t packed[3] = {static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
                                    static_cast<std::uint8_t>(message >> 16)};
    sent.packed = message;
    sent.bytes.assign(packed, packed + ShortMessageLength(packed[0]));
    observer = RecordLocked(*open->device, sent);
  }
  Notify(observer, sent);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiOutPrepareHeader")) return MMSYSERR_NOMEM;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindOutputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || headerSize < sizeof(MIDIHDR) || (header->lpData == nullptr && header->dwBufferLength > 0))
    return MMSYSERR_INVALPARAM;
  if (!open->device->present) return MMSYSERR_NODRIVER;
  if (HasFault(state, *open->device, Fault::PrepareHeader)) return MMSYSERR_NOMEM;
  header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~static_cast<DWORD>(MHDR_DONE);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiOutUnprepareHeader")) return MIDIERR_STILLPLAYING;
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto open = FindOutputLocked(state, handle);
  if (!open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (state.stillPlayingAnswers > 0) {
    --state.stillPlayingAnswers;
    return MIDIERR_STILLPLAYING;
  }
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~static_cast<DWORD>(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize) {
  if (CountedCallFails("midiOutLongMsg")) return MIDIERR_NOTREADY;
  auto& state = GetState();
  SentMessage sent;
  std::shared_ptr<std::function<void(const SentMessage&)>> observer;
  {
    std::lock_guard lock(state.mutex);
    auto open = FindOutputLocked(state, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
    if ((header->dwFlags & MHDR_PREPARED) == 0) return MIDIERR_UNPREPARED;
    if (!open->device->present) return MMSYSERR_NODRIVER;
    if (HasFault(state, *open->device, Fault::LongSend)) return MIDIERR_NOTREADY;
    const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
    sent.isLong = true;
    if (header->dwBufferLength > 0) sent.bytes.assign(data, data + header->dwBufferLength);
    header->dwFlags |= MHDR_DONE;
    observer = RecordLocked(*open->device, sent);
  }
  Notify(observer, sent);
  return MMSYSERR_NOERROR;
}

}  // extern "C"
