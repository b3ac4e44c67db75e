// user32 subset: window classes, windows with a user-data slot, per-thread message queues and
// device-interface notifications.
#include <algorithm>
#include <cstring>
#include <utility>

#include "StubState.h"

namespace {

using win32stub::detail::GetState;
using win32stub::detail::QueuedMessage;
using win32stub::detail::Registration;
using win32stub::detail::State;

// Current message payloads: a posted broadcast stays valid until the thread that took it
// takes its next message (or ends), as a sent one is valid for the duration of the call.
thread_local std::shared_ptr<void> tCurrentPayload;

// Windows end with the thread that created them, as on Windows, and so does its queue: nothing
// is left to pile up for a thread that will never pump again.
struct ThreadWindows {
  // Stays zero until this thread creates its first window, so the destructor of a thread that
  // never made one returns without taking the lock.
  DWORD thread = 0;
  // Runs when the owning thread exits. It erases every window that thread created and its whole
  // message queue. Registrations that name those windows stay in the map, but
  // PostDeviceInterfaceChangeLocked skips them because the window lookup fails.
  ~ThreadWindows() {
    if (thread == 0) return;
    auto& state = GetState();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.windows, [this](const auto& entry) { return entry.second.thread == thread; });
    state.queues.erase(thread);
  }
};
// CreateWindowExW sets the thread id here. That arms the destructor above for the exit of this
// thread.
thread_local ThreadWindows tThreadWindows;

// Only ASCII a–z fold, to upper case; for example u'q' becomes u'Q'. Every other code unit,
// including non-ASCII letters, must match exactly.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Class names compare without regard to case, as on Windows.
bool SameClassName(std::u16string_view a, std::u16string_view b) {
  // The size check comes first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// An atom passed as a class name is a value below 0x10000 in the pointer (MAKEINTATOM).
bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Returns 0 for "not found". Atoms start at 0xC000, so 0 is never a registered atom. An atom-form
// name is looked up exactly; a string name is found by a case-insensitive scan.
ATOM FindClassLocked(State& state, LPCWSTR name) {
  if (name == nullptr) return 0;
  if (IsAtom(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    // An atom that was never registered, or has been unregistered, yields 0.
    return state.classes.count(atom) ? atom : 0;
  }
  // RegisterClassW rejects case-insensitive duplicates, so at most one class can match.
  for (const auto& [atom, windowClass] : state.classes) {
    if (SameClassName(windowClass.name, name)) return atom;
  }
  return 0;
}

// Returns nullptr for a window destroyed after its message was posted, so the caller skips the
// call.
WNDPROC FindProcLocked(State& state, HWND window) {
  auto it = state.windows.find(window);
  return it == state.windows.end() ? nullptr : it->second.proc;
}

// A null window matches every message of the queue, thread messages included. A 0,0 filter accepts
// all messages; otherwise the range is inclusive, so min = max = WM_QUIT takes only the quit
// message.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && msg.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// Takes the first matching message of the calling thread's queue.
bool TakeMessageLocked(State& state, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove,
                       std::shared_ptr<void>& payload) {
  // Queues are keyed by the calling thread's id, so a thread only ever sees its own messages.
  auto queueIt = state.queues.find(GetCurrentThreadId());
  if (queueIt == state.queues.end()) return false;
  auto& queue = queueIt->second;
  // Takes the first match in FIFO order. Messages that don't match stay where they are.
  auto it = std::find_if(queue.begin(), queue.end(),
                         [&](const QueuedMessage& q) { return Matches(q.msg, window, filterMin, filterMax); });
  if (it == queue.end()) return false;
  *msg = it->msg;
  // Without removal the message is only copied out; it and its payload stay queued.
  if (remove) {
    // The payload moves to the caller before the erase, so the memory lParam points to outlives
    // the queue entry.
    payload = std::move(it->payload);
    queue.erase(it);
  }
  return true;
}

// operator[] creates the target thread's queue on its first post.
void PostLocked(State& state, DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                std::shared_ptr<void> payload) {
  QueuedMessage queued;
  queued.msg.hwnd = window;
  queued.msg.message = message;
  queued.msg.wParam = wParam;
  queued.msg.lParam = lParam;
  // Steady-clock milliseconds truncated to 32 bits. They wrap after about 49.7 days and are only
  // meaningful relative to each other.
  queued.msg.time = static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  queued.payload = std::move(payload);
  state.queues[thread].push_back(std::move(queued));
  // Wakes every GetMessageW waiter on every thread; each rechecks only its own queue.
  // WaitForInputDelivered waiters share this variable and wake too.
  state.changed.notify_all();
}

}  // namespace

namespace win32stub::detail {

void PostDeviceInterfaceChangeLocked(State& state, WPARAM event, const GUID& classGuid,
                                     std::u16string_view interfaceName) {
  // The broadcast is allocated larger than the structure so that dbcc_name holds the whole
  // zero-terminated name; dbcc_size covers it.
  const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                           (interfaceName.size() + 1) * sizeof(WCHAR);
  // The structure declares dbcc_name with one element, so a short name could need less than
  // sizeof. For example, an empty name needs the offset plus 2 bytes, and the allocation is raised
  // to the full structure.
  const std::size_t allocated = std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W));
  // Each matching registration gets its own copy of the broadcast, freed independently by its
  // receiving thread.
  for (const auto& [handle, registration] : state.registrations) {
    auto window = state.windows.find(registration.window);
    // Registrations whose window was destroyed are left in place but receive nothing.
    if (window == state.windows.end()) continue;
    // Compares all 16 GUID bytes. A registration for all classes skips the comparison.
    if (!registration.allClasses && std::memcmp(&registration.classGuid, &classGuid, sizeof(GUID)) != 0) continue;
    // uint64_t words keep the structure 8-byte aligned; (allocated + 7) / 8 rounds up, so 61 bytes
    // take 8 words. The trailing () zero-fills the storage, which also supplies the name's
    // terminator.
    std::shared_ptr<std::uint64_t[]> storage(new std::uint64_t[(allocated + 7) / 8]());
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.get());
    broadcast->dbcc_size = static_cast<DWORD>(size);
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = classGuid;
    std::copy(interfaceName.begin(), interfaceName.end(), broadcast->dbcc_name);
    // Goes to the thread that owns the window. The storage rides along as the payload, so lParam
    // stays valid until that thread takes its next message.
    PostLocked(state, window->second.thread, registration.window, WM_DEVICECHANGE, event,
               reinterpret_cast<LPARAM>(broadcast), std::move(storage));
  }
}

}  // namespace win32stub::detail

extern "C" {

// Atom-form names are refused because classes are stored and matched by their string name.
ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      IsAtom(windowClass->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // The duplicate check ignores case, so "Foo" and "FOO" cannot both be registered.
  if (FindClassLocked(state, windowClass->lpszClassName) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms only count upward; an unregistered atom is not handed out again.
  ATOM atom = state.nextAtom++;
  state.classes[atom] = {windowClass->lpszClassName, windowClass->lpfnWndProc};
  return atom;
}

// The instance handle plays no part in the lookup.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  const ATOM atom = className == nullptr ? 0 : FindClassLocked(state, className);
  if (atom == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Refuses while any window on any thread still uses the class.
  for (const auto& [handle, window] : state.windows) {
    if (window.atom == atom) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  state.classes.erase(atom);
  return TRUE;
}

// Position, size, style, parent and menu have no effect here. They only reach the window procedure
// through CREATESTRUCTW.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto& state = GetState();
  HWND window = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(state.mutex);
    ATOM atom = FindClassLocked(state, className);
    if (atom == 0) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The procedure is copied under the lock, so the calls below run without touching the maps.
    proc = state.classes[atom].proc;
    window = reinterpret_cast<HWND>(win32stub::detail::NextHandleValue(state));
    // The window exists before WM_NCCREATE is sent, so the procedure can already call
    // SetWindowLongPtrW on it. Its user data starts at 0.
    state.windows[window] = {atom, proc, 0, GetCurrentThreadId()};
    tThreadWindows.thread = GetCurrentThreadId();
  }
  // Fields follow CREATESTRUCTW's declared order, from lpCreateParams to dwExStyle.
  CREATESTRUCTW create{param,  instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // Creation fails if WM_NCCREATE returns FALSE or WM_CREATE returns -1. Short-circuiting means
  // WM_CREATE is never sent after a refused WM_NCCREATE.
  if (!proc(window, WM_NCCREATE, 0, createParam) || proc(window, WM_CREATE, 0, createParam) == -1) {
    // Same thread, so DestroyWindow accepts it and sends WM_DESTROY and WM_NCDESTROY before
    // removing the window.
    DestroyWindow(window);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  auto& state = GetState();
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (it->second.thread != GetCurrentThreadId()) {  // only the owning thread may destroy it
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The procedure is called outside the lock so it can call back into these functions.
    proc = it->second.proc;
  }
  // The window is still in the map during both messages, so the procedure can read its user data
  // in WM_NCDESTROY.
  proc(window, WM_DESTROY, 0, 0);
  proc(window, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(state.mutex);
  state.windows.erase(window);
  // Drops messages already queued for this window from every thread's queue; thread messages with
  // a null window stay.
  for (auto& [thread, queue] : state.queues) {
    std::erase_if(queue, [window](const QueuedMessage& q) { return q.msg.hwnd == window; });
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.windows.count(window) ? TRUE : FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // The process id is always reported as 0.
  if (processId != nullptr) *processId = 0;
  auto it = state.windows.find(window);
  if (it == state.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return it->second.thread;
}

// WM_NCCREATE lets creation go on; WM_DEVICECHANGE grants what a device request asks.
LRESULT WINAPI DefWindowProcW(HWND, UINT message, WPARAM, LPARAM) {
  return (message == WM_NCCREATE || message == WM_DEVICECHANGE) ? TRUE : 0;
}

// Only GWLP_USERDATA can be written; the window procedure cannot be replaced.
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index != GWLP_USERDATA) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Clearing the last error lets a caller tell a previous value of 0 from a failure.
  SetLastError(ERROR_SUCCESS);
  return std::exchange(it->second.userData, value);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index == GWLP_USERDATA) return it->second.userData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(it->second.proc);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Window recipients with a device-interface filter only; service handles are not modelled.
HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  if (flags & DEVICE_NOTIFY_SERVICE_HANDLE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
  // The filter must reach at least up to dbcc_name so that its class GUID can be read.
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // The recipient is taken as a window handle and must name an existing window.
  HWND window = static_cast<HWND>(recipient);
  if (state.windows.count(window) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Registration registration;
  registration.window = window;
  // With the all-classes flag the GUID is still copied, but matching ignores it.
  registration.allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
  registration.classGuid = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter)->dbcc_classguid;
  // The same counter as window handles, so notification handles never collide with them.
  auto handle = reinterpret_cast<HDEVNOTIFY>(win32stub::detail::NextHandleValue(state));
  state.registrations[handle] = registration;
  return handle;
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY notification) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  if (state.registrations.erase(notification) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// A null window posts a thread message to the caller's own queue; otherwise the message goes to
// the window's owning thread. lParam stays the caller's memory, so no payload is attached.
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  DWORD thread = GetCurrentThreadId();
  if (window != nullptr) {
    auto it = state.windows.find(window);
    if (it == state.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = it->second.thread;
  }
  PostLocked(state, thread, window, message, wParam, lParam, nullptr);
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  // The thread id is not checked; a queue is created for it and TRUE is returned.
  PostLocked(state, threadId, nullptr, message, wParam, lParam, nullptr);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  // Posted as a thread message, so GetMessageW returns FALSE when the loop takes it.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// Only same-thread sends are supported, as a direct call. A window owned by another thread gives
// ERROR_NOT_SUPPORTED and 0.
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    auto& state = GetState();
    std::lock_guard lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (it->second.thread != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
    }
    proc = it->second.proc;
  }
  return proc(window, message, wParam, lParam);
}

BOOL WINAPI PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
  if (msg == nullptr) return FALSE;
  auto& state = GetState();
  std::shared_ptr<void> payload;
  bool found = false;
  {
    std::lock_guard lock(state.mutex);
    found = TakeMessageLocked(state, msg, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, payload);
  }
  // The payload is replaced only when a message is removed. That releases the previous message's
  // payload, while a non-removing peek keeps it alive.
  if (found && (removeMessage & PM_REMOVE)) tCurrentPayload = std::move(payload);
  return found ? TRUE : FALSE;
}

BOOL WINAPI GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  // -1 is the error result for a null MSG pointer.
  if (msg == nullptr) return -1;
  auto& state = GetState();
  std::shared_ptr<void> payload;
  {
    std::unique_lock lock(state.mutex);
    // Blocks with no timeout until a matching message arrives; the predicate runs under the lock
    // after each notify.
    state.changed.wait(lock, [&] { return TakeMessageLocked(state, msg, window, filterMin, filterMax, true, payload); });
  }
  tCurrentPayload = std::move(payload);
  // WM_QUIT is removed like any message but returns FALSE, which ends the caller's loop.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

// Thread messages (null window) are not dispatched and return 0.
LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  WNDPROC proc = nullptr;
  {
    auto& state = GetState();
    std::lock_guard lock(state.mutex);
    // The procedure is looked up at dispatch time; a window already destroyed gives 0.
    proc = FindProcLocked(state, msg->hwnd);
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

}  // extern "C"
