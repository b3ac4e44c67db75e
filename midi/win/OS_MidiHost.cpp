#include "OS_MidiHost.h"

#include <dbt.h>

#include <mutex>

#include "WideText.h"
#include "vekmidi/vekmidi.h"

namespace vekmidi {

namespace {

constexpr WideText kClassName{OS_MidiHost::kWindowClassName};

// The window class is registered by the first host and unregistered when the last one goes.
// A class left registered would outlive this library when the host unloads the plug-in: the
// next load could not register it again (the name is taken) and its window procedure would
// point into freed code. Hosts may be created on several threads, hence the lock.
std::mutex sWindowClassLock;
ATOM sWindowClassAtom = 0;
int sWindowClassUsers = 0;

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

void ReleaseWindowClass() {
  std::lock_guard<std::mutex> lock(sWindowClassLock);
  if (--sWindowClassUsers > 0 || sWindowClassAtom == 0) return;
  UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(sWindowClassAtom)), nullptr);
  sWindowClassAtom = 0;
}

}  // namespace

OS_MidiHost::OS_MidiHost() {
  const ATOM windowClass = AcquireWindowClass(&OS_MidiHost::WindowProc);
  // A message-only window (parent HWND_MESSAGE): never shown, but it receives the device
  // notifications it registers for.
  window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass)), nullptr,
                           WS_DISABLED | WS_CLIPCHILDREN, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES the class in the filter is ignored: every device
  // interface that arrives or goes is reported, MIDI or not.
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

OS_MidiHost::~OS_MidiHost() {
  if (notification != nullptr) UnregisterDeviceNotification(notification);
  if (window != nullptr) DestroyWindow(window);
  ReleaseWindowClass();
}

LRESULT CALLBACK OS_MidiHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) &&
      lParam != 0 && reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    // Null while the window is being created, before the host has stored itself.
    auto* host = reinterpret_cast<OS_MidiHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr) host->NotifyDeviceChange();
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

MidiHostPtr CreateMidiHost(const std::u16string&) { return MidiHostPtr(new OS_MidiHost); }

}  // namespace vekmidi
