#include "OS_MidiHost.h"

#include <dbt.h>

#include <mutex>

#include "WideText.h"
#include "vekmidi/vekmidi.h"

namespace vekmidi {

namespace {

constexpr WideText kClassName{OS_MidiHost::kWindowClassName};

// The window class is registered by the first host and unregistered once no host uses it and
// no window of it is left. A class left registered would outlive this library when the host
// unloads the plug-in: the next load could not register it again (the name is taken) and its
// window procedure would point into freed code. A class that cannot be unregistered yet (a
// window of it still waits for its own thread to destroy it) stays registered and is used
// again by the next host. Hosts may be created and destroyed on several threads, hence the lock.
std::mutex sWindowClassLock;
ATOM sWindowClassAtom = 0;
int sWindowClassUsers = 0;
int sLiveWindows = 0;

// Only the thread that created a window may destroy it. A host destroyed on another thread
// asks the window's own thread to do it, with this message, when that thread next dispatches.
constexpr UINT kDestroyRequest = WM_APP + 0x4D;

ATOM AcquireWindowClass(WNDPROC windowProc) {
  std::lock_guard<std::mutex> lock(sWindowClassLock);
  if (sWindowClassAtom == 0) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = kClassName.text;
    sWindowClassAtom = RegisterClassW(&windowClass);
  }
  ++sWindowClassUsers;
  return sWindowClassAtom;
}

// Caller holds sWindowClassLock.
void UnregisterUnusedClassLocked() {
  if (sWindowClassUsers > 0 || sLiveWindows > 0 || sWindowClassAtom == 0) return;
  if (UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(sWindowClassAtom)), nullptr))
    sWindowClassAtom = 0;
}

void ReleaseWindowClass() {
  std::lock_guard<std::mutex> lock(sWindowClassLock);
  --sWindowClassUsers;
  UnregisterUnusedClassLocked();
}

void WindowCreated() {
  std::lock_guard<std::mutex> lock(sWindowClassLock);
  ++sLiveWindows;
}

void WindowGone() {
  std::lock_guard<std::mutex> lock(sWindowClassLock);
  --sLiveWindows;
  UnregisterUnusedClassLocked();
}

}  // namespace

OS_MidiHost::OS_MidiHost() {
  windowClass = AcquireWindowClass(&OS_MidiHost::WindowProc);
  // Inside an input callback this is the driver's thread, which never dispatches window
  // messages: the window is made on the thread of the client's next host call.
  if (InInputCallback()) {
    DeferHostWork(this);
    return;
  }
  MakeWindow();
}

void OS_MidiHost::FinishDeferredWork() {
  if (window == nullptr) MakeWindow();
}

void OS_MidiHost::MakeWindow() {
  // A message-only window (parent HWND_MESSAGE): never shown, but it receives the device
  // notifications it registers for.
  window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass)), nullptr,
                           WS_DISABLED | WS_CLIPCHILDREN, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) return;
  WindowCreated();
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES the class in the filter is ignored: every device
  // interface that arrives or goes is reported, MIDI or not.
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

OS_MidiHost::~OS_MidiHost() {
  CancelHostWork(this);
  if (notification != nullptr) UnregisterDeviceNotification(notification);
  if (window != nullptr) {
    // From now on the window reaches no host, whichever thread destroys it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      DestroyWindow(window);
      WindowGone();
    } else if (!PostMessageW(window, kDestroyRequest, 0, 0)) {
      // The window is gone already (its thread ended, which destroys its windows) or can't be
      // reached; either way no host of ours is behind it.
      if (!IsWindow(window)) WindowGone();
    }
  }
  ReleaseWindowClass();
}

LRESULT CALLBACK OS_MidiHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Nothing may leave through the system's message dispatch: a failure while handling a
  // device change loses that notification, and the next one rescans anyway.
  try {
    if (message == kDestroyRequest) {
      DestroyWindow(window);
      WindowGone();
      return 0;
    }
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) &&
        lParam != 0 && reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
      // Null while the window is being created, before the host has stored itself, and once
      // the host has gone.
      auto* host = reinterpret_cast<OS_MidiHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (host != nullptr) host->NotifyDeviceChange();
    }
  } catch (...) {
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

MidiHostPtr CreateMidiHost(const std::u16string&) { return MidiHostPtr(new OS_MidiHost); }

}  // namespace vekmidi
