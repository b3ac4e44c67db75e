// The surface engine's hot paths, each beside its floor: the same host operations with the same
// arguments called directly on the same simulated host. The ratio of the two is what the
// plug-in itself costs, and the speed of the machine divides out.
//
//  - IdleTick/units:N: the update tick of a chain of N units, eight tracks per unit, while
//    nothing changes in the host (levels silent, volumes and parameters still), so that the
//    tick reads but sends nothing. The host ticks every 10 ms of its time, as the simulator
//    does: a meter pass comes every 15th tick (150 ms), a V-pot pass every 20th. One iteration
//    is one tick; the steady mix is a cycle of 60 ticks, and IdleTickFloor/units:N replays the
//    host calls of that cycle, tick by tick.
//  - FaderMove and PlayPress: one message from a unit, from its delivery to the plug-in's
//    input callback up to the host operation it causes. The message is handed to the callback
//    on the benchmark's thread, as the driver thread hands it, so no hand-off between threads
//    is timed. Their floors deliver the same messages the same way to a callback of ours that
//    only makes the host calls recorded for each.
//  - BankChange/units:4: the host moves the bank of a four-unit chain over 64 tracks back and
//    forth by 32 channels (its SetFirstChannel notification). bytes/op and messages/op are
//    what the units receive per change, unit bytes/op what the busiest unit receives.
//
// The host records no calls while a benchmark is timed (hostsim's SetCallRecording), so both
// sides of a ratio pay the same small cost per host operation. allocs/op counts every heap
// allocation in the process during the timed loop: operator new is replaced in this program,
// and the plug-in's allocations reach it too (checked before any benchmark runs). A benchmark
// whose scene is not what it claims (an idle tick that sends something or does not repeat, a
// message that is not delivered) ends with an error, and the program then exits with 1.
#include <dlfcn.h>
#include <windows.h>
#include <mmsystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ProtocolNames.h"
#include "Rig.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "vekcore/HighPrecisionTime.h"
#include "win32stub/VirtualMidi.h"

// ---- heap allocations ------------------------------------------------------------------

namespace {

std::atomic<bool> sCounting{false};
std::atomic<std::uint64_t> sAllocations{0};

// While noting, the callers of operator new go here: the check that the plug-in's own
// allocations reach this program.
constexpr std::size_t kCallerSlots = 4096;
std::atomic<bool> sNotingCallers{false};
std::atomic<std::size_t> sCallerCount{0};
void* sCallers[kCallerSlots];

void Note(void* caller) {
    if (sCounting.load(std::memory_order_relaxed)) sAllocations.fetch_add(1, std::memory_order_relaxed);
    if (sNotingCallers.load(std::memory_order_relaxed)) {
        const std::size_t slot = sCallerCount.fetch_add(1);
        if (slot < kCallerSlots) sCallers[slot] = caller;
    }
}

void* Allocate(std::size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    Note(__builtin_return_address(0));
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    Note(__builtin_return_address(0));
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    Note(__builtin_return_address(0));
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    Note(__builtin_return_address(0));
    return AllocateAligned(size, a);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace mackietest::names;
using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;
using vekcore::utility::HighPrecisionTime;

// Counts the allocations from here to Report, which sets allocs/op.
class AllocationCount {
public:
    AllocationCount() {
        sAllocations = 0;
        sCounting = true;
    }
    ~AllocationCount() { sCounting = false; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    void Report(benchmark::State& state) {
        sCounting = false;
        state.counters["allocs/op"] =
            benchmark::Counter(static_cast<double>(sAllocations.load()), benchmark::Counter::kAvgIterations);
    }
};

constexpr std::uint64_t kTickNanos = 10'000'000;   // the host ticks every 10 ms of its time
constexpr int kCycleTicks = 60;                    // meters every 15th tick, V-pots every 20th

// A chain of a master and `unitCount` - 1 extenders over `tracksPerUnit` tracks per unit (each
// with a pan parameter, volume and level as the host starts them: 0 dB, silent) and a master
// track: started, ticked for a while, what the units received so far taken.
class Scene {
public:
    explicit Scene(int unitCount, int tracksPerUnit = 8) : units(unitCount) {
        rig.AddUnit(kModelMackieControl);
        for (int u = 1; u < units; ++u) rig.AddUnit(kModelMackieControlXT);
        rig.Session().AddMasterTrack(u"Master");
        for (OrvexTrackId track : rig.AddTracks(tracksPerUnit * units))
            rig.Session().SetParameters(track, 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
        rig.Start();
        tickSuite = rig.Plugin().SurfaceSuite();
        for (int i = 0; i < 2 * kCycleTicks; ++i) Tick();
        TakeBytes();
    }

    Rig rig;
    const int units;

    hostsim::Host& Host() { return rig.Host(); }
    // The host's time moves on by one tick's interval and the host ticks the surface.
    OrvexErr Tick() {
        HighPrecisionTime::AdvanceManualNanos(kTickNanos);
        return tickSuite->UpdateTick(rig.Surface().surface);
    }
    struct Received {
        std::size_t bytes = 0;
        std::size_t messages = 0;
    };
    // What each unit received since the last take.
    std::vector<Received> TakeReceivedPerUnit() {
        std::vector<Received> perUnit;
        for (int u = 0; u < units; ++u) {
            Received& received = perUnit.emplace_back();
            for (const Bytes& message : rig.Unit(static_cast<std::size_t>(u)).TakeReceived()) {
                received.bytes += message.size();
                ++received.messages;
            }
        }
        return perUnit;
    }
    std::size_t TakeBytes() {
        std::size_t bytes = 0;
        for (const Received& received : TakeReceivedPerUnit()) bytes += received.bytes;
        return bytes;
    }

private:
    const OrvexControlSurfaceSuite1* tickSuite = nullptr;
};

// ---- host calls, recorded and made directly ----------------------------------------------

using StepCalls = std::vector<hostsim::Call>;

bool SameCall(const hostsim::Call& a, const hostsim::Call& b) {
    return a.suite == b.suite && a.op == b.op && a.args == b.args && a.result == b.result;
}

// The host calls of each of `steps` consecutive steps, recorded twice over. The second pass
// must repeat the first call for call: otherwise the scene has no steady state to time and
// `problem` says where it differs.
template <typename Step>
bool RecordCycle(hostsim::Host& host, int steps, Step&& step, std::vector<StepCalls>& cycle, std::string& problem) {
    host.SetCallRecording(true);
    host.TakeCalls();
    std::vector<StepCalls> passes[2];
    for (auto& pass : passes) {
        for (int i = 0; i < steps; ++i) {
            if (!step(i)) {
                problem = "step " + std::to_string(i) + " did not happen";
                return false;
            }
            pass.push_back(host.TakeCalls());
        }
    }
    for (int i = 0; i < steps; ++i) {
        const StepCalls& first = passes[0][static_cast<std::size_t>(i)];
        const StepCalls& second = passes[1][static_cast<std::size_t>(i)];
        const bool same = first.size() == second.size() &&
                          std::equal(first.begin(), first.end(), second.begin(), SameCall);
        if (!same) {
            problem = "step " + std::to_string(i) + " does not repeat: " + std::to_string(first.size()) + " host calls, then " +
                      std::to_string(second.size());
            return false;
        }
    }
    cycle = std::move(passes[0]);
    return true;
}

double CallsPerStep(const std::vector<StepCalls>& cycle) {
    std::size_t calls = 0;
    for (const StepCalls& step : cycle) calls += step.size();
    return static_cast<double>(calls) / static_cast<double>(cycle.size());
}

// One host call with its arguments, ready to be made.
struct DirectCall {
    enum class Op { GetHostFlag, GetMasterTrack, GetVolume, SetVolume, GetLevel, GetParameterValue, Play };
    Op op = Op::GetHostFlag;
    OrvexTrackId track = 0;
    std::uint32_t kind = 0;    // GetLevel: which; GetParameterValue: kind
    std::uint32_t index = 0;   // GetParameterValue
    float value = 0.0f;        // SetVolume: dB
};

// Host calls made through the host's own suite tables, the ones the plug-in is handed.
class DirectCalls {
public:
    explicit DirectCalls(hostsim::Host& host) : host(host), mixerRef(host.MixerRef()), transportRef(host.TransportRef()) {
        const void* table = nullptr;
        if (host.BasicSuite()->AcquireSuite(kOrvexControlSurfaceHostMixerSuite, kOrvexControlSurfaceHostSuitesVersion,
                                            &table) == errNone)
            mixer = static_cast<const OrvexControlSurfaceHostMixerSuite1*>(table);
        if (host.BasicSuite()->AcquireSuite(kOrvexControlSurfaceHostTransportSuite,
                                            kOrvexControlSurfaceHostSuitesVersion, &table) == errNone)
            transport = static_cast<const OrvexControlSurfaceHostTransportSuite1*>(table);
    }
    ~DirectCalls() {
        if (mixer != nullptr)
            host.BasicSuite()->ReleaseSuite(kOrvexControlSurfaceHostMixerSuite, kOrvexControlSurfaceHostSuitesVersion);
        if (transport != nullptr)
            host.BasicSuite()->ReleaseSuite(kOrvexControlSurfaceHostTransportSuite,
                                            kOrvexControlSurfaceHostSuitesVersion);
    }
    DirectCalls(const DirectCalls&) = delete;
    DirectCalls& operator=(const DirectCalls&) = delete;

    // The recorded calls of each step as direct calls; false with `problem` naming a call
    // this replay does not make.
    bool Translate(const std::vector<StepCalls>& cycle, std::vector<std::vector<DirectCall>>& out,
                   std::string& problem) const {
        if (mixer == nullptr || transport == nullptr) {
            problem = "the host's mixer or transport suite is missing";
            return false;
        }
        out.clear();
        for (const StepCalls& step : cycle) {
            std::vector<DirectCall>& calls = out.emplace_back();
            for (const hostsim::Call& call : step) {
                DirectCall direct;
                if (!FromRecord(call, direct)) {
                    problem = "no direct call for " + call.ToString();
                    return false;
                }
                calls.push_back(direct);
            }
        }
        return true;
    }

    OrvexErr Make(const DirectCall& call) const {
        OrvexBool flag = 0;
        OrvexTrackId track = 0;
        float value = 0.0f;
        switch (call.op) {
        case DirectCall::Op::GetHostFlag: return mixer->GetHostFlag(mixerRef, &flag);
        case DirectCall::Op::GetMasterTrack: return mixer->GetMasterTrack(mixerRef, &track);
        case DirectCall::Op::GetVolume: return mixer->GetVolume(mixerRef, call.track, &value);
        case DirectCall::Op::SetVolume: return mixer->SetVolume(mixerRef, call.track, call.value);
        case DirectCall::Op::GetLevel: return mixer->GetLevel(mixerRef, call.track, call.kind, &value);
        case DirectCall::Op::GetParameterValue:
            return mixer->GetParameterValue(mixerRef, call.track, call.kind, call.index, &value);
        case DirectCall::Op::Play: return transport->Play(transportRef);
        }
        return errBadParameter;
    }

private:
    static std::int64_t Integer(const hostsim::Call& call, const char* name) {
        const std::string text = call.Arg(name);
        std::int64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    static float Float(const hostsim::Call& call, const char* name) {
        const std::string text = call.Arg(name);   // written by std::to_chars: read back exactly
        float value = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    static bool FromRecord(const hostsim::Call& call, DirectCall& direct) {
        using Op = DirectCall::Op;
        direct.track = static_cast<OrvexTrackId>(Integer(call, "track"));
        if (call.suite == "transport") {
            if (call.name != "Play") return false;
            direct.op = Op::Play;
            return true;
        }
        if (call.suite != "mixer") return false;
        if (call.name == "GetHostFlag") {
            direct.op = Op::GetHostFlag;
        } else if (call.name == "GetMasterTrack") {
            direct.op = Op::GetMasterTrack;
        } else if (call.name == "GetVolume") {
            direct.op = Op::GetVolume;
        } else if (call.name == "SetVolume") {
            direct.op = Op::SetVolume;
            direct.value = Float(call, "dB");
        } else if (call.name == "GetLevel") {
            direct.op = Op::GetLevel;
            direct.kind = static_cast<std::uint32_t>(Integer(call, "which"));
        } else if (call.name == "GetParameterValue") {
            direct.op = Op::GetParameterValue;
            direct.kind = static_cast<std::uint32_t>(Integer(call, "kind"));
            direct.index = static_cast<std::uint32_t>(Integer(call, "index"));
        } else {
            return false;
        }
        return true;
    }

    hostsim::Host& host;
    const OrvexMixerRef mixerRef;
    const OrvexTransportRef transportRef;
    const OrvexControlSurfaceHostMixerSuite1* mixer = nullptr;
    const OrvexControlSurfaceHostTransportSuite1* transport = nullptr;
};

// ---- the idle update tick ----------------------------------------------------------------

// Records the idle cycle of `scene` and checks that it sends nothing.
bool RecordIdleCycle(Scene& scene, std::vector<StepCalls>& cycle, benchmark::State& state) {
    std::string problem;
    if (!RecordCycle(scene.Host(), kCycleTicks, [&](int) { return scene.Tick() == errNone; }, cycle, problem)) {
        state.SkipWithError(("the idle tick: " + problem).c_str());
        return false;
    }
    if (const std::size_t bytes = scene.TakeBytes(); bytes != 0) {
        state.SkipWithError(("an idle tick sent " + std::to_string(bytes) + " bytes").c_str());
        return false;
    }
    return true;
}

void IdleTick(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<StepCalls> cycle;
    if (!RecordIdleCycle(scene, cycle, state)) return;
    scene.Host().SetCallRecording(false);
    AllocationCount allocations;
    for (auto _ : state) benchmark::DoNotOptimize(scene.Tick());
    allocations.Report(state);
    state.counters["host calls/op"] = CallsPerStep(cycle);
    if (scene.TakeBytes() != 0) state.SkipWithError("an idle tick sent something while timed");
}

void IdleTickFloor(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<StepCalls> cycle;
    if (!RecordIdleCycle(scene, cycle, state)) return;
    DirectCalls direct(scene.Host());
    std::vector<std::vector<DirectCall>> replay;
    if (std::string problem; !direct.Translate(cycle, replay, problem)) return state.SkipWithError(problem.c_str());
    scene.Host().SetCallRecording(false);
    std::size_t tick = 0;
    AllocationCount allocations;
    for (auto _ : state) {
        HighPrecisionTime::AdvanceManualNanos(kTickNanos);
        for (const DirectCall& call : replay[tick]) benchmark::DoNotOptimize(direct.Make(call));
        tick = tick + 1 == replay.size() ? 0 : tick + 1;
    }
    allocations.Report(state);
    state.counters["host calls/op"] = CallsPerStep(cycle);
}

BENCHMARK(IdleTick)->ArgName("units")->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(IdleTickFloor)->ArgName("units")->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// ---- incoming messages -------------------------------------------------------------------

std::uint32_t Packed(const Bytes& message) {
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < message.size() && i < 3; ++i) packed |= static_cast<std::uint32_t>(message[i]) << (8 * i);
    return packed;
}

// A virtual input device of our own whose callback makes, for each message in turn, only the
// host calls the plug-in made for it: the floor of an input path, delivered the same way.
class FloorInput {
public:
    FloorInput(const DirectCalls& direct, std::vector<std::vector<DirectCall>> perMessage)
        : direct(direct), perMessage(std::move(perMessage)) {
        win32stub::DeviceInfo info;
        info.manufacturer = 1;
        info.product = 1;
        info.name = u"Floor In";
        device = win32stub::AddInputDevice(info);
        const auto index = win32stub::GetInputDeviceIndex(device);
        open = index && midiInOpen(&handle, *index, reinterpret_cast<DWORD_PTR>(&Callback),
                                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) == MMSYSERR_NOERROR &&
               midiInStart(handle) == MMSYSERR_NOERROR;
    }
    ~FloorInput() {
        if (handle != nullptr) midiInClose(handle);
        win32stub::RemoveInputDevice(device);
    }
    FloorInput(const FloorInput&) = delete;
    FloorInput& operator=(const FloorInput&) = delete;

    bool Open() const { return open; }
    bool Deliver(std::uint32_t packed) { return win32stub::DeliverInputOnThisThread(device, packed); }

private:
    static void CALLBACK Callback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
        if (message != MIM_DATA) return;
        auto& self = *reinterpret_cast<FloorInput*>(instance);
        for (const DirectCall& call : self.perMessage[self.next]) benchmark::DoNotOptimize(self.direct.Make(call));
        self.next = self.next + 1 == self.perMessage.size() ? 0 : self.next + 1;
    }

    const DirectCalls& direct;
    const std::vector<std::vector<DirectCall>> perMessage;
    std::size_t next = 0;
    std::uint32_t device = 0;
    HMIDIIN handle = nullptr;
    bool open = false;
};

// Messages from the master unit of a two-unit chain over sixteen tracks, in turn.
enum class Incoming { FaderMove, PlayPress };

std::vector<Bytes> Messages(EmulatedUnit& unit, Incoming what) {
    std::vector<Bytes> messages;
    if (what == Incoming::PlayPress) {
        messages.push_back(unit.Emulator().Press(note::kPlay));   // the host keeps playing
    } else {
        // Each of the eight faders to two positions in turn.
        for (int i = 0; i < 16; ++i)
            messages.push_back(unit.Emulator().MoveFader(i % 8, static_cast<std::uint16_t>((i * 1031 + 500) & 0x3FFF)));
    }
    return messages;
}

void IncomingMessage(benchmark::State& state, Incoming what, bool floor) {
    Scene scene(2);
    EmulatedUnit& unit = scene.rig.Unit(0);
    const std::vector<Bytes> messages = Messages(unit, what);
    std::vector<StepCalls> cycle;
    std::string problem;
    const auto deliver = [&](int i) { return unit.DeliverOnThisThread(messages[static_cast<std::size_t>(i)]); };
    if (!RecordCycle(scene.Host(), static_cast<int>(messages.size()), deliver, cycle, problem))
        return state.SkipWithError(problem.c_str());
    for (const StepCalls& calls : cycle)
        if (calls.empty()) return state.SkipWithError("a message made no host call");
    scene.TakeBytes();
    scene.Host().SetCallRecording(false);
    std::size_t next = 0;
    if (!floor) {
        AllocationCount allocations;
        for (auto _ : state) {
            benchmark::DoNotOptimize(unit.DeliverOnThisThread(messages[next]));
            next = next + 1 == messages.size() ? 0 : next + 1;
        }
        allocations.Report(state);
    } else {
        DirectCalls direct(scene.Host());
        std::vector<std::vector<DirectCall>> replay;
        if (!direct.Translate(cycle, replay, problem)) return state.SkipWithError(problem.c_str());
        FloorInput input(direct, std::move(replay));
        if (!input.Open()) return state.SkipWithError("the floor's input device does not open");
        std::vector<std::uint32_t> packed;
        for (const Bytes& message : messages) packed.push_back(Packed(message));
        AllocationCount allocations;
        for (auto _ : state) {
            benchmark::DoNotOptimize(input.Deliver(packed[next]));
            next = next + 1 == packed.size() ? 0 : next + 1;
        }
        allocations.Report(state);
    }
    state.counters["host calls/op"] = CallsPerStep(cycle);
    if (scene.TakeBytes() != 0) state.SkipWithError("the units were sent something");
}

void FaderMove(benchmark::State& state) { IncomingMessage(state, Incoming::FaderMove, false); }
void FaderMoveFloor(benchmark::State& state) { IncomingMessage(state, Incoming::FaderMove, true); }
void PlayPress(benchmark::State& state) { IncomingMessage(state, Incoming::PlayPress, false); }
void PlayPressFloor(benchmark::State& state) { IncomingMessage(state, Incoming::PlayPress, true); }
BENCHMARK(FaderMove);
BENCHMARK(FaderMoveFloor);
BENCHMARK(PlayPress);
BENCHMARK(PlayPressFloor);

// ---- a bank change -----------------------------------------------------------------------

void BankChange(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    Scene scene(units, 16);   // two banks of tracks
    const OrvexControlSurfaceMixerSuite1* mixer = scene.rig.Plugin().MixerSuite();
    const OrvexMixerHandle handle = scene.rig.Surface().mixer;
    const std::uint32_t bank = 8u * static_cast<std::uint32_t>(units);
    std::uint32_t first = 0;
    const auto change = [&] {
        first = first == 0 ? bank : 0;
        return mixer->SetFirstChannel(handle, first);
    };

    // One change each way, with the units listening and the host recording.
    scene.Host().SetCallRecording(true);
    scene.Host().TakeCalls();
    std::vector<std::size_t> unitBytes(static_cast<std::size_t>(units), 0);
    std::size_t messages = 0;
    for (int i = 0; i < 2; ++i) {
        if (change() != errNone) return state.SkipWithError("the surface refused the bank change");
        const std::vector<Scene::Received> received = scene.TakeReceivedPerUnit();
        for (std::size_t u = 0; u < received.size(); ++u) {
            unitBytes[u] += received[u].bytes;
            messages += received[u].messages;
        }
    }
    const double calls = static_cast<double>(scene.Host().TakeCalls().size()) / 2.0;
    std::size_t total = 0;
    for (std::size_t b : unitBytes) total += b;
    if (total == 0) return state.SkipWithError("a bank change sent nothing");

    // Timed with the units switched off: the plug-in and the driver's send, not the emulators.
    for (int u = 0; u < units; ++u) scene.rig.Unit(static_cast<std::size_t>(u)).SwitchOff();
    scene.Host().SetCallRecording(false);
    AllocationCount allocations;
    for (auto _ : state) benchmark::DoNotOptimize(change());
    allocations.Report(state);
    state.counters["bytes/op"] = static_cast<double>(total) / 2.0;
    state.counters["unit bytes/op"] = static_cast<double>(*std::max_element(unitBytes.begin(), unitBytes.end())) / 2.0;
    state.counters["messages/op"] = static_cast<double>(messages) / 2.0;
    state.counters["host calls/op"] = calls;
}
BENCHMARK(BankChange)->ArgName("units")->Arg(4)->Unit(benchmark::kMicrosecond);

// ---- the program -------------------------------------------------------------------------

// Whether the plug-in's own allocations reach this program's operator new: building a chain
// allocates in the plug-in, so some of the callers noted meanwhile lie in its image.
bool PluginAllocationsAreCounted() {
    Rig rig;
    rig.AddUnit(kModelMackieControl);
    rig.AddTracks(8);
    Dl_info plugin{};
    void* entry = rig.Plugin().Library().Symbol("EntryPoint");
    if (entry == nullptr || dladdr(entry, &plugin) == 0) return false;
    sCallerCount = 0;
    sNotingCallers = true;
    rig.Start();
    sNotingCallers = false;
    const std::size_t noted = std::min(sCallerCount.load(), kCallerSlots);
    for (std::size_t i = 0; i < noted; ++i) {
        Dl_info caller{};
        if (dladdr(sCallers[i], &caller) != 0 && caller.dli_fbase == plugin.dli_fbase) return true;
    }
    return false;
}

// The console output, noting whether any benchmark ended with an error.
class NotingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PluginAllocationsAreCounted()) {
        std::fprintf(stderr, "engine_bench: the plug-in's allocations do not reach this program's operator new, "
                             "so allocs/op would miss them\n");
        return 1;
    }
    NotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
