#ifndef VEKMIDI_WIN_OS_MIDIHOST_H
#define VEKMIDI_WIN_OS_MIDIHOST_H

#include <windows.h>

#include "vekmidi/MidiHost.h"

namespace vekmidi {

// The Windows host: a hidden message-only window registered for the arrival and removal of
// every device interface, whose window procedure calls NotifyDeviceChange. Notifications
// therefore run on the thread that made the window, while it dispatches window messages: the
// thread that created the host or, for a host created inside an input callback, the thread of
// the client's next host call (FinishDeferredWork).
// Without a window or a registration the host works, without notifications.
class OS_MidiHost : public MidiHost {
 public:
  OS_MidiHost();
  ~OS_MidiHost() override;

  HWND GetWindow() const { return window; }
  void FinishDeferredWork() override;

  static constexpr char16_t kWindowClassName[] = u"OS_MidiHost_WIN_DeviceNotificationWindow";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void MakeWindow();

  ATOM windowClass = 0;

  HWND window = nullptr;
  HDEVNOTIFY notification = nullptr;
};

}  // namespace vekmidi

#endif
