// What the tests' fake plug-in shows of itself, reached through its extra export
// "HostsimFakePluginProbe" (the fake is built by the same compiler into the same process, so
// C++ types may cross).
#ifndef HOSTSIM_TESTS_FAKEPLUGINPROBE_H
#define HOSTSIM_TESTS_FAKEPLUGINPROBE_H

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct FakeEvent {
    std::string text;  // "SetFirstChannel(8)": a surface-side call as the fake received it
    std::thread::id thread;
};

struct FakeProbe {
    std::mutex mutex;
    std::vector<FakeEvent> events;
    // On SetFirstChannel the fake answers with MoveBank(step) (0: not).
    int moveBankOnFirstChannel = 0;

    void Add(std::string text) {
        std::lock_guard lock(mutex);
        events.push_back({std::move(text), std::this_thread::get_id()});
    }
    std::vector<FakeEvent> Take() {
        std::lock_guard lock(mutex);
        std::vector<FakeEvent> taken;
        taken.swap(events);
        return taken;
    }
    void Reset() {
        std::lock_guard lock(mutex);
        events.clear();
        moveBankOnFirstChannel = 0;
    }
};

using FakeProbeFunction = FakeProbe* (*)();
inline constexpr const char* kFakeProbeSymbol = "HostsimFakePluginProbe";

#endif
