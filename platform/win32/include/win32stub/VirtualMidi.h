// Control interface of the Win32 stand-in: virtual MIDI devices behind the WinMM functions,
// fault injection, captured debugger output and a few conveniences for message pumps.
// Used by tests and the simulator; the plug-in itself only ever sees the Win32 API.
//
// Device ids are stable and never reused (input and output devices share one counter); device
// indices are what WinMM sees and shift on removal, as on Windows. Every function may be
// called from any thread, except where noted.
#ifndef MACKIE_WIN32STUB_VIRTUALMIDI_H
#define MACKIE_WIN32STUB_VIRTUALMIDI_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
// The same device model built as the winmm.dll replacement of the Windows test programs.
#if defined(MACKIE_WIN32_BUILDING)
#define WIN32STUB_CONTROL __declspec(dllexport)
#else
#define WIN32STUB_CONTROL __declspec(dllimport)
#endif
#else
#define WIN32STUB_CONTROL __attribute__((visibility("default")))
#endif

namespace win32stub {

struct DeviceInfo {
  std::uint16_t manufacturer = 0;  // wMid
  std::uint16_t product = 0;       // wPid
  // szPname holds 32 code units. Up to 31 are stored with a terminating zero; a name of 32 or
  // more fills the whole field without one, as a careless driver does (the rest is cut).
  std::u16string name;
};

// Adding or removing a device posts WM_DEVICECHANGE (DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE header) to every window registered
// with RegisterDeviceNotificationW, on that window's thread queue.
WIN32STUB_CONTROL std::uint32_t AddInputDevice(const DeviceInfo& info);
WIN32STUB_CONTROL std::uint32_t AddOutputDevice(const DeviceInfo& info);
// A removed device that is still open keeps its handle: sends and starts on it fail with
// MMSYSERR_NODRIVER, input is no longer delivered, closing works.
WIN32STUB_CONTROL void RemoveInputDevice(std::uint32_t id);
WIN32STUB_CONTROL void RemoveOutputDevice(std::uint32_t id);
// Present WinMM index of a device, empty once it is removed.
WIN32STUB_CONTROL std::optional<std::uint32_t> GetInputDeviceIndex(std::uint32_t id);
WIN32STUB_CONTROL std::optional<std::uint32_t> GetOutputDeviceIndex(std::uint32_t id);

// For fixtures: closes every open device (joining its driver thread, without MIM_CLOSE, and
// forgetting the input buffers it held without handing them back), removes all devices
// without notifications, clears faults, still-playing answers, capability failures, captured
// output and debugger output, and the debugger-present flag. Windows, window classes, message
// queues and notification registrations are left alone. Not to be called from a driver
// thread.
WIN32STUB_CONTROL void Reset();

// Input. Each open input device has a driver thread that calls the device's callback
// function, outside every stand-in lock. Input is delivered only while the device is open and
// started; the result tells whether it was queued for delivery (false: unknown, removed,
// closed or stopped device, no callback, or malformed bytes; the input is then dropped).
WIN32STUB_CONTROL bool InjectInput(std::uint32_t inputId, std::uint32_t packedShortMessage);
// 1 to 3 bytes not starting with F0: packed into one MIM_DATA (missing bytes zero).
// Starting with F0: one system-exclusive message as the unit sends it, data bytes up to the
// closing F7. As a driver does, the driver thread writes it into the buffers the client queued
// with midiInAddBuffer, in order: a buffer that fills up goes back with MIM_LONGDATA and the
// message continues in the next queued one (possibly a buffer the client queued again from
// that callback); the buffer that takes the F7 goes back with MIM_LONGDATA and its
// dwBytesRecorded. A message without its F7 was cut short: its last buffer goes back as
// MIM_LONGERROR. When no buffer is queued, the rest of that message is lost. A message is
// never packed into MIM_DATA; one with another status byte inside is refused (false).
WIN32STUB_CONTROL bool InjectInput(std::uint32_t inputId, const std::vector<std::uint8_t>& bytes);
// What a unit puts on its cable, as a driver hands it on: one system-exclusive message (as
// above), or short messages, one MIM_DATA for each three bytes. False when any part was refused.
WIN32STUB_CONTROL bool InjectUnitBytes(std::uint32_t inputId, const std::vector<std::uint8_t>& bytes);
// Any driver message (MIM_LONGDATA, MIM_ERROR, MIM_MOREDATA, ...) with raw parameters, delivered
// like MIM_DATA on the driver thread. No buffer of the client is involved.
WIN32STUB_CONTROL bool InjectDriverMessage(std::uint32_t inputId, std::uint32_t message,
                                           std::uintptr_t param1, std::uintptr_t param2);
// One short message delivered as MIM_DATA on the calling thread instead of the driver thread,
// returning once the callback has: for benchmarks, which time the client's input path without
// the hand-off between threads. False, and nothing delivered, when InjectInput would refuse or
// the driver thread has input of this device queued or in hand (the order would break). Not
// while another thread closes the device or delivers to it this way.
WIN32STUB_CONTROL bool DeliverInputOnThisThread(std::uint32_t inputId, std::uint32_t packedShortMessage);
// True once everything queued for the device was delivered (callback returned; for system
// exclusive, every buffer it went into was handed back) or discarded by a stop or close;
// false on timeout. Must not be called from that device's driver thread.
WIN32STUB_CONTROL bool WaitForInputDelivered(std::uint32_t inputId,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Input buffers the driver of an open device holds (queued with midiInAddBuffer and not handed
// back yet); 0 for a closed device. midiInReset hands them all back on the driver thread
// (MIM_LONGDATA, MHDR_DONE, the bytes recorded so far: none between messages) before it
// returns; midiInClose and midiInUnprepareHeader answer MIDIERR_STILLPLAYING while a buffer
// is still held.
WIN32STUB_CONTROL std::size_t GetQueuedInputBuffers(std::uint32_t inputId);
WIN32STUB_CONTROL bool IsInputOpen(std::uint32_t id);
WIN32STUB_CONTROL bool IsInputStarted(std::uint32_t id);

// Output.
struct SentMessage {
  bool isLong = false;
  // Short messages: the bytes the packed value carries on the wire (1 to 3, by status byte;
  // 3 when the first byte is not a known status). Long messages: the whole buffer.
  std::vector<std::uint8_t> bytes;
  std::uint32_t packed = 0;  // the midiOutShortMsg argument; 0 for long messages
  bool operator==(const SentMessage&) const = default;
};
WIN32STUB_CONTROL bool IsOutputOpen(std::uint32_t id);
// Messages the device accepted since the last call, in order.
WIN32STUB_CONTROL std::vector<SentMessage> TakeOutput(std::uint32_t outputId);
// Capture is on for new devices; a long-running simulator that only observes turns it off.
WIN32STUB_CONTROL void SetOutputCapture(std::uint32_t outputId, bool on);
// Called on the sending thread, outside every stand-in lock, for each message the device
// accepts. An empty function removes the observer.
WIN32STUB_CONTROL void SetOutputObserver(std::uint32_t outputId,
                                         std::function<void(const SentMessage&)> observer);

// Driver refusals. InputOpen/OutputOpen: MMSYSERR_ALLOCATED; InputStart: MMSYSERR_ERROR;
// ShortSend/LongSend: MIDIERR_NOTREADY; PrepareHeader (input and output): MMSYSERR_NOMEM.
enum class Fault { InputOpen, InputStart, OutputOpen, ShortSend, PrepareHeader, LongSend };
WIN32STUB_CONTROL void SetFault(Fault fault, bool on);                       // every device
WIN32STUB_CONTROL void SetDeviceFault(std::uint32_t id, Fault fault, bool on);  // one device
// The next `count` calls of midiOutUnprepareHeader answer MIDIERR_STILLPLAYING.
WIN32STUB_CONTROL void SetStillPlayingAnswers(std::uint32_t count);
WIN32STUB_CONTROL std::uint32_t GetStillPlayingAnswersLeft();
// The capability query for this device index (not id) fails with MMSYSERR_NODRIVER.
WIN32STUB_CONTROL void SetCapsFailure(bool input, std::uint32_t deviceIndex, bool on);

// Failure by count, for sweeps that fail each call of a scenario in turn: counting starts
// afresh (at 0); WinMM calls number `firstCall` to `firstCall + count - 1` (1-based; 0: none)
// answer their own failure code (a refused open, MMSYSERR_ERROR for start, stop and reset,
// MMSYSERR_NOMEM for headers and buffers, MIDIERR_STILLPLAYING for unprepare and close,
// MIDIERR_NOTREADY for sends, no devices for the counts, MMSYSERR_NODRIVER for capabilities)
// and do nothing else. Calls from every thread count.
WIN32STUB_CONTROL void SetCallFailure(std::uint64_t firstCall, std::uint64_t count = 1);
WIN32STUB_CONTROL std::uint64_t GetCallCount();
// The names of the calls that failed so far, in order; taking clears them.
WIN32STUB_CONTROL std::vector<std::string> TakeFailedCalls();
// With recording on (it starts afresh), the name of every counted call, in order.
WIN32STUB_CONTROL void RecordCallNames(bool on);
WIN32STUB_CONTROL std::vector<std::string> TakeCallNames();

// Debugger output: one entry per OutputDebugStringW call, oldest first; taking clears it.
// At most the latest 4096 entries are kept.
WIN32STUB_CONTROL std::vector<std::u16string> TakeDebugOutput();
WIN32STUB_CONTROL void SetDebuggerPresent(bool present);

// Posts WM_DEVICECHANGE with `event` as wParam and a device-interface header of a non-MIDI
// interface class (a HID device) to every registration that covers all interface classes.
WIN32STUB_CONTROL void BroadcastDeviceInterfaceChange(std::uintptr_t event);
// Dispatches every message queued for the calling thread; returns how many were taken.
WIN32STUB_CONTROL std::size_t PumpMessages();

}  // namespace win32stub

#endif
