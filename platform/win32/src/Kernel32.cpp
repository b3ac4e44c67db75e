// kernel32 subset: last error, thread ids, module handles, debugger output, Sleep.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "StubState.h"

namespace {

thread_local DWORD tLastError = 0;
thread_local DWORD tThreadId = 0;
std::atomic<DWORD> sLastThreadId{0};

// Debugger output kept for tests; older entries are dropped beyond this.
constexpr std::size_t kDebugOutputLimit = 4096;

}  // namespace

using win32stub::detail::GetState;

extern "C" {

DWORD WINAPI GetLastError(void) { return tLastError; }

void WINAPI SetLastError(DWORD errorCode) { tLastError = errorCode; }

// Small sequential ids that are never reused, so a message queue can't pass to a new thread.
DWORD WINAPI GetCurrentThreadId(void) {
  if (tThreadId == 0) tThreadId = ++sLastThreadId;
  return tThreadId;
}

// Only the address form is supported. The module handle is the load base of the object that
// contains the address, so every address inside one shared object yields the same handle.
// Reference counts are not modelled (there is no FreeLibrary).
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Dl_info info{};
  if (moduleName == nullptr || dladdr(moduleName, &info) == 0 || info.dli_fbase == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  std::u16string line(text);
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  state.debugOutput.push_back(std::move(line));
  if (state.debugOutput.size() > kDebugOutputLimit) state.debugOutput.pop_front();
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

BOOL WINAPI IsDebuggerPresent(void) {
  auto& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.debuggerPresent ? TRUE : FALSE;
}

}  // extern "C"
