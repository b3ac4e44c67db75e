/* The Win32 subset that midi/win and the plug-in module call: base types, kernel32 and user32.
 * Names, signatures and sizes are those of 64-bit Windows (LLP64), so code written against
 * the real <windows.h> compiles unchanged. Implemented by the mackie_win32 shared library. */
#ifndef MACKIE_WIN32_WINDOWS_H
#define MACKIE_WIN32_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#if defined(MACKIE_WIN32_BUILDING)
/* Only the mackie_win32 library itself exports these symbols with default visibility; for its
   clients the macro is empty. WINAPI, CALLBACK and APIENTRY are empty so declarations copied from
   Windows compile without a calling convention. */
#define WIN32STUB_API __attribute__((visibility("default")))
#else
#define WIN32STUB_API
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

#ifdef __cplusplus
extern "C" {
#endif

/* Integer types: LLP64, so LONG and DWORD stay 32-bit and only the *_PTR types grow. */
typedef int BOOL;
/* Fixed-width types keep DWORD, LONG and ULONG at 32 bits even where long is 64 bits, matching the
   LLP64 sizes the static asserts in mmsystem.h and dbt.h check. */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
/* Pointer-width types: a pointer fits in DWORD_PTR, WPARAM or LPARAM, which is how instance data
   and message parameters carry addresses. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef char CHAR;
#ifdef __cplusplus
/* Either way a WCHAR is a 16-bit UTF-16 code unit; in C++ it is char16_t, so u"" literals and
   std::u16string work directly with the W functions. */
typedef char16_t WCHAR;
#else
typedef uint_least16_t WCHAR;
#endif
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

#define TRUE 1
#define FALSE 0

/* Handles are opaque pointers, each kind its own type as with STRICT. */
typedef void* HANDLE;
/* Each handle kind is a distinct pointer type; HMODULE equals HINSTANCE and HCURSOR equals HICON,
   as on Windows, while HDEVNOTIFY stays an untyped pointer. */
typedef struct Win32StubWindow* HWND;
typedef struct Win32StubInstance* HINSTANCE;
/* GetModuleHandleExW fills this with the load base of the shared object holding an address; the
   resource functions treat a null HMODULE as the program. */
typedef HINSTANCE HMODULE;
typedef struct Win32StubIcon* HICON;
typedef HICON HCURSOR;
typedef struct Win32StubBrush* HBRUSH;
typedef struct Win32StubMenu* HMENU;
typedef PVOID HDEVNOTIFY;

/* 4 + 2 + 2 + 8 = 16 bytes with no padding, the size dbt.h relies on. */
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

/* ---- kernel32 ---- */

#define ERROR_SUCCESS 0L
/* Same numbers as on Windows; the value set last is kept per thread and read with GetLastError. */
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L

/* Only FROM_ADDRESS is honoured: without it GetModuleHandleExW fails with ERROR_NOT_SUPPORTED, and
   moduleName is taken as an address inside the module. */
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

WIN32STUB_API DWORD WINAPI GetLastError(void);
WIN32STUB_API void WINAPI SetLastError(DWORD errorCode);
WIN32STUB_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
WIN32STUB_API void WINAPI OutputDebugStringW(LPCWSTR text);
WIN32STUB_API void WINAPI Sleep(DWORD milliseconds);
WIN32STUB_API BOOL WINAPI IsDebuggerPresent(void);
/* Ids start at 1 and are handed out on a thread's first call, one after another, never reused. */
WIN32STUB_API DWORD WINAPI GetCurrentThreadId(void);

/* Carries a 16-bit atom in the pointer argument, so its value is below 0x10000 and IS_INTRESOURCE
   holds for it. */
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

/* ---- user32 ---- */

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;

/* The field order puts cy before cx and y before x, unlike the CreateWindowExW argument order. */
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

/* The pointer value -3, used as parent for a window that only receives messages. */
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

#define WS_DISABLED 0x08000000L
#define WS_CLIPCHILDREN 0x02000000L

/* Negative indices for SetWindowLongPtrW and GetWindowLongPtrW: the window procedure and a
   pointer-sized user value. */
#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_QUIT 0x0012
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
/* Posted on device arrival and removal to windows registered with RegisterDeviceNotificationW. */
#define WM_DEVICECHANGE 0x0219
/* Private message numbers start at WM_USER or WM_APP, clear of the system messages below. */
#define WM_USER 0x0400
#define WM_APP 0x8000

/* PM_NOREMOVE is 0, so a PeekMessageW without PM_REMOVE leaves the message queued. */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
/* Registrations with this flag also receive device-interface changes of classes other than MIDI,
   which BroadcastDeviceInterfaceChange sends only to them. */
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

WIN32STUB_API ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
WIN32STUB_API BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
WIN32STUB_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                          DWORD style, int x, int y, int width, int height,
                                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
WIN32STUB_API BOOL WINAPI DestroyWindow(HWND window);
WIN32STUB_API BOOL WINAPI IsWindow(HWND window);
/* The thread that created the window (0 for no window); the process id is not kept. */
WIN32STUB_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
WIN32STUB_API LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32STUB_API LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
WIN32STUB_API LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
WIN32STUB_API HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
WIN32STUB_API BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY notification);
WIN32STUB_API BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* threadId is a value from GetCurrentThreadId. */
WIN32STUB_API BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
WIN32STUB_API void WINAPI PostQuitMessage(int exitCode);
/* Sent messages are supported on the window's own thread only (the proc is called directly). */
WIN32STUB_API LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32STUB_API BOOL WINAPI PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
WIN32STUB_API BOOL WINAPI GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
WIN32STUB_API BOOL WINAPI TranslateMessage(const MSG* msg);
WIN32STUB_API LRESULT WINAPI DispatchMessageW(const MSG* msg);

#ifdef __cplusplus
}
#endif

#include "win32stub/Resources.h"
#endif
