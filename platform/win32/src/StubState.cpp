// The process-wide state of the device model, shared by the Linux stand-in and the Windows
// winmm.dll replacement.
#include "StubState.h"

namespace win32stub::detail {

State& GetState() {
  static State* state = new State;
  return *state;
}

std::uintptr_t NextHandleValue(State& state) {
  std::uintptr_t value = state.nextHandle;
  state.nextHandle += 0x10;
  return value;
}

bool HasFault(const State& state, const Device& device, Fault fault) {
  return state.faults.count(fault) != 0 || device.faults.count(fault) != 0;
}

}  // namespace win32stub::detail
