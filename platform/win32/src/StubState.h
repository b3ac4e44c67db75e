// Process-wide state of the Win32 stand-in. One mutex guards all of it; callbacks, window
// procedures and output observers are always called with it released.
#ifndef MACKIE_WIN32STUB_STATE_H
#define MACKIE_WIN32STUB_STATE_H

#include <windows.h>
#include <mmsystem.h>
#include <dbt.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "win32stub/VirtualMidi.h"

namespace win32stub::detail {

struct InputOpen;
struct OutputOpen;

struct Device {
  std::uint32_t id = 0;
  bool input = true;
  DeviceInfo info;
  bool present = true;
  std::set<Fault> faults;
  InputOpen* inputOpen = nullptr;    // owned by State::inputs
  OutputOpen* outputOpen = nullptr;  // owned by State::outputs
  // Input accounting for WaitForInputDelivered: queued events and those delivered or discarded.
  std::uint64_t queued = 0;
  std::uint64_t settled = 0;
  // Output capture.
  bool capture = true;
  std::vector<SentMessage> sent;
  std::shared_ptr<std::function<void(const SentMessage&)>> observer;
};

struct DriverEvent {
  UINT message = 0;
  DWORD_PTR param1 = 0;
  DWORD_PTR param2 = 0;
  // Not empty: a system-exclusive message from the device (F0 first), which the driver thread
  // writes into the client's queued buffers; message and parameters are then unused.
  std::vector<std::uint8_t> sysex;
};

// The documented MidiInProc signature, which input callback functions are called with.
using MidiInProc = void(CALLBACK*)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

struct InputOpen {
  HMIDIIN handle = nullptr;
  std::shared_ptr<Device> device;
  MidiInProc callback = nullptr;
  DWORD_PTR instance = 0;
  bool started = false;
  bool closing = false;
  bool inCallback = false;
  // midiInReset asked the driver thread to hand every queued buffer back.
  bool returnBuffers = false;
  std::chrono::steady_clock::time_point startTime;
  std::deque<DriverEvent> queue;
  // Buffers from midiInAddBuffer that the driver holds, filled in this order. They are the
  // client's memory: never touched once handed back or once the device is closed.
  std::deque<MIDIHDR*> buffers;
  std::condition_variable wake;
  std::thread thread;
};

struct OutputOpen {
  HMIDIOUT handle = nullptr;
  std::shared_ptr<Device> device;
};

struct WindowClass {
  std::u16string name;
  WNDPROC proc = nullptr;
};

struct Window {
  ATOM atom = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  DWORD thread = 0;
};

struct Registration {
  HWND window = nullptr;
  bool allClasses = false;
  GUID classGuid{};
};

struct QueuedMessage {
  MSG msg{};
  std::shared_ptr<void> payload;  // what lParam points to, when the stand-in allocated it
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;  // delivery progress and message queues

  std::uint32_t nextDeviceId = 1;
  std::uintptr_t nextHandle = 0x1000;
  std::map<std::uint32_t, std::shared_ptr<Device>> devices;  // every device ever added since Reset
  std::vector<std::shared_ptr<Device>> inputIndex;           // present inputs in WinMM order
  std::vector<std::shared_ptr<Device>> outputIndex;
  std::map<HMIDIIN, std::shared_ptr<InputOpen>> inputs;
  std::map<HMIDIOUT, std::shared_ptr<OutputOpen>> outputs;
  std::set<Fault> faults;
  std::uint32_t stillPlayingAnswers = 0;
  std::set<std::uint32_t> inputCapsFailures;
  std::set<std::uint32_t> outputCapsFailures;
  std::deque<std::u16string> debugOutput;
  bool debuggerPresent = false;

  ATOM nextAtom = 0xC000;
  std::map<ATOM, WindowClass> classes;
  std::map<HWND, Window> windows;
  std::map<HDEVNOTIFY, Registration> registrations;
  std::map<DWORD, std::deque<QueuedMessage>> queues;
};

// Never destroyed: driver threads and static objects of other modules may still call in while
// the process exits.
State& GetState();

std::uintptr_t NextHandleValue(State& state);
bool HasFault(const State& state, const Device& device, Fault fault);

// Posts WM_DEVICECHANGE with a device-interface broadcast to every matching registration.
void PostDeviceInterfaceChangeLocked(State& state, WPARAM event, const GUID& classGuid,
                                     std::u16string_view interfaceName);

// Closes an open input device: stops it, discards its queue and hands back the driver thread
// to join (after the lock is released).
std::thread DetachInputLocked(State& state, InputOpen& open);

}  // namespace win32stub::detail

#endif
