// Closes and listener removals asked for inside an input callback, finished later outside it
// (see vekmidi.h).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "vekmidi/vekmidi.h"

namespace vekmidi {

namespace {

// Initial-exec where the platform has it (ELF): the plug-in is loaded with dlopen, so a plain
// thread_local would go through __tls_get_addr on every input message; this is a fixed offset
// from the thread pointer. It also keeps GCC 12's ThreadSanitizer off its __tls_get_addr
// interceptor, which on a new driver thread's first use of a dlopen'ed module's TLS now and
// then resets a huge bogus shadow range and dies ("failed to allocate 0x1ed4ffffff000 bytes").
#if defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local int tCallbackDepth = 0;

// Ports with owed work; each entry holds a handle, so a port is never freed while its device
// may still call it.
std::mutex sDeferredLock;
std::vector<MidiInputPortPtr> sDeferredPorts;
std::atomic<bool> sAnyDeferred{false};
// Hosts with owed work, by address: each takes itself off in its destructor, under
// sHostLock, which FinishDeferredPortWork holds while it works on them.
std::mutex sHostLock;
std::vector<MidiHost*> sDeferredHosts;
std::atomic<bool> sAnyHostDeferred{false};
// One finisher at a time: a second caller would find the list empty and let its client free
// what the first is still closing.
std::mutex sFinishLock;

}  // namespace

InputCallbackScope::InputCallbackScope() { ++tCallbackDepth; }
InputCallbackScope::~InputCallbackScope() { --tCallbackDepth; }

bool InInputCallback() { return tCallbackDepth > 0; }

void DeferPortWork(MidiInputPortPtr port) {
  std::lock_guard<std::mutex> lock(sDeferredLock);
  if (std::find(sDeferredPorts.begin(), sDeferredPorts.end(), port) == sDeferredPorts.end())
    sDeferredPorts.push_back(std::move(port));
  sAnyDeferred.store(true, std::memory_order_release);
}

void DeferHostWork(MidiHost* host) {
  std::lock_guard<std::mutex> lock(sHostLock);
  if (std::find(sDeferredHosts.begin(), sDeferredHosts.end(), host) == sDeferredHosts.end())
    sDeferredHosts.push_back(host);
  sAnyHostDeferred.store(true, std::memory_order_release);
}

void CancelHostWork(MidiHost* host) {
  std::lock_guard<std::mutex> lock(sHostLock);
  std::erase(sDeferredHosts, host);
}

bool FinishDeferredPortWork() {
  if (!sAnyDeferred.load(std::memory_order_acquire) && !sAnyHostDeferred.load(std::memory_order_acquire))
    return false;
  if (InInputCallback()) return true;
  std::lock_guard<std::mutex> serial(sFinishLock);
  if (sAnyHostDeferred.load(std::memory_order_acquire)) {
    // Before the ports: a host's work is quick and waits for nothing.
    std::lock_guard<std::mutex> lock(sHostLock);
    for (MidiHost* host : sDeferredHosts) host->FinishDeferredWork();
    sDeferredHosts.clear();
    sAnyHostDeferred.store(false, std::memory_order_release);
  }
  std::vector<MidiInputPortPtr> ports;
  {
    std::lock_guard<std::mutex> lock(sDeferredLock);
    ports.swap(sDeferredPorts);
    sAnyDeferred.store(false, std::memory_order_release);
  }
  // A port whose close is refused again puts itself back on the list.
  for (MidiInputPortPtr& port : ports) port->FinishDeferredWork();
  ports.clear();
  return sAnyDeferred.load(std::memory_order_acquire) || sAnyHostDeferred.load(std::memory_order_acquire);
}

}  // namespace vekmidi
