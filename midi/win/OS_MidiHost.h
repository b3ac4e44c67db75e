#ifndef VEKMIDI_WIN_OS_MIDIHOST_H
#define VEKMIDI_WIN_OS_MIDIHOST_H

#include <windows.h>

#include "vekmidi/MidiHost.h"

namespace vekmidi {

// The Windows host: a hidden message-only window registered for the arrival and removal of
// every device interface, whose window procedure calls NotifyDeviceChange. Notifications
// therefore run on the thread that created the host, while it dispatches window messages.
// Without a window or a registration the host works, without notifications.
class OS_MidiHost : public MidiHost {
 public:
  OS_MidiHost();
  ~OS_MidiHost() override;

  HWND GetWindow() const { return window; }

  static constexpr char16_t kWindowClassName[] = u"OS_MidiHost_WIN_DeviceNotificationWindow";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window = nullptr;
  HDEVNOTIFY notification = nullptr;
};

}  // namespace vekmidi

#endif
