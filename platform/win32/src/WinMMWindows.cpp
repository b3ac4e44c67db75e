// Device arrival and removal under Windows, where the device model is built as a winmm.dll
// replacement and the system's user32 and kernel32 are underneath.
//
// Windows tells a window about a device interface by *sending* WM_DEVICECHANGE with a pointer
// to the broadcast (the system refuses to post that message with a pointer in it). A notifier
// thread of this DLL does the same: for each change, in order, it sends to every message-only
// window of the process and keeps the broadcast alive until the send returns. A send is
// answered only while the window's thread pumps, so the application sees the change when it
// pumps, as with the Linux stand-in's posted messages.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "StubState.h"

namespace {

// How long one send waits for a window's thread to pump. A thread that does not pump for this
// long holds up later changes no longer than this.
constexpr UINT kSendTimeoutMs = 5000;

struct Change {
  WPARAM event = 0;
  GUID classGuid{};
  std::u16string interfaceName;
};

// Never destroyed, and its thread never joined: the DLL may be unloaded at process exit while
// the thread waits, and joining under the loader lock would hang.
struct Notifier {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Change> queue;
  bool started = false;
  bool sending = false;      // a change is taken from the queue and not fully sent yet
  DWORD sendingThread = 0;   // thread of the window a send waits on now, or 0
  std::map<DWORD, std::size_t> delivered;  // sends each thread's windows answered, not yet counted
  // A send that timed out may still be answered later, reading its broadcast then.
  std::vector<std::shared_ptr<void>> abandoned;
};

Notifier& GetNotifier() {
  static Notifier* notifier = new Notifier;
  return *notifier;
}

std::vector<HWND> MessageOnlyWindowsOfThisProcess() {
  std::vector<HWND> windows;
  const DWORD process = GetCurrentProcessId();
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    DWORD owner = 0;
    if (GetWindowThreadProcessId(window, &owner) != 0 && owner == process) windows.push_back(window);
  }
  return windows;
}

std::shared_ptr<void> MakeBroadcast(const Change& change) {
  // Allocated larger than the structure so that dbcc_name holds the whole zero-terminated
  // name; dbcc_size covers it.
  const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                           (change.interfaceName.size() + 1) * sizeof(WCHAR);
  const std::size_t allocated = std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W));
  std::shared_ptr<std::uint64_t[]> storage(new std::uint64_t[(allocated + 7) / 8]());
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.get());
  broadcast->dbcc_size = static_cast<DWORD>(size);
  broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  broadcast->dbcc_classguid = change.classGuid;
  std::copy(change.interfaceName.begin(), change.interfaceName.end(), broadcast->dbcc_name);
  return storage;
}

void SendChange(Notifier& notifier, const Change& change) {
  for (HWND window : MessageOnlyWindowsOfThisProcess()) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0) continue;  // gone meanwhile
    {
      std::lock_guard lock(notifier.mutex);
      notifier.sendingThread = thread;
    }
    notifier.changed.notify_all();
    std::shared_ptr<void> broadcast = MakeBroadcast(change);
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(window, WM_DEVICECHANGE, change.event,
                                             reinterpret_cast<LPARAM>(broadcast.get()), SMTO_NORMAL,
                                             kSendTimeoutMs, &answer);
    const bool timedOut = sent == 0 && GetLastError() == ERROR_TIMEOUT;
    std::lock_guard lock(notifier.mutex);
    notifier.sendingThread = 0;
    if (timedOut) notifier.abandoned.push_back(std::move(broadcast));
    else if (sent != 0) ++notifier.delivered[thread];
  }
}

void NotifierLoop(Notifier* notifier) {
  std::unique_lock lock(notifier->mutex);
  for (;;) {
    notifier->changed.wait(lock, [notifier] { return !notifier->queue.empty(); });
    Change change = std::move(notifier->queue.front());
    notifier->queue.pop_front();
    notifier->sending = true;
    lock.unlock();
    SendChange(*notifier, change);
    lock.lock();
    notifier->sending = false;
    notifier->changed.notify_all();
  }
}

// Whether a device change may still reach a window of `thread`: one is queued, or being sent
// and not (yet) known to wait on another thread's window.
bool MayDeliverTo(const Notifier& notifier, DWORD thread) {
  if (!notifier.queue.empty()) return true;
  return notifier.sending && (notifier.sendingThread == 0 || notifier.sendingThread == thread);
}

std::size_t DispatchQueued() {
  std::size_t count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

}  // namespace

namespace win32stub::detail {

void PostDeviceInterfaceChangeLocked(State&, WPARAM event, const GUID& classGuid,
                                     std::u16string_view interfaceName) {
  Notifier& notifier = GetNotifier();
  std::lock_guard lock(notifier.mutex);
  if (!notifier.started) {
    std::thread(NotifierLoop, &notifier).detach();
    notifier.started = true;
  }
  notifier.queue.push_back({event, classGuid, std::u16string(interfaceName)});
  notifier.changed.notify_all();
}

}  // namespace win32stub::detail

namespace win32stub {

// Dispatches what is queued for the calling thread and answers the device changes sent to its
// windows, waiting (bounded) for changes made before the call to reach them.
std::size_t PumpMessages() {
  Notifier& notifier = GetNotifier();
  const DWORD self = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  std::size_t count = 0;
  for (;;) {
    count += DispatchQueued();  // also answers sends waiting on this thread
    {
      std::lock_guard lock(notifier.mutex);
      if (!MayDeliverTo(notifier, self)) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  count += DispatchQueued();
  std::lock_guard lock(notifier.mutex);
  auto it = notifier.delivered.find(self);
  if (it != notifier.delivered.end()) {
    count += it->second;
    notifier.delivered.erase(it);
  }
  return count;
}

}  // namespace win32stub
