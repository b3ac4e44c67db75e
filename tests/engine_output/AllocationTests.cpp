// The plug-in's heap use on its hot paths: an idle update tick (nothing changed in the host)
// and an incoming short message make no allocation.
//
// Global operator new is replaced here by a counting one (the plug-in's own calls resolve to
// it). An allocation is the plug-in's when the plug-in's code is on the allocating thread's
// stack and that thread is not inside a host operation: the host simulator records every call
// it serves and allocates doing so, and what a host allocates is the host's business. The
// interposer marks the time spent inside the host's mixer operations, which are the only host
// calls on these paths. Allocations through malloc itself are not seen; the plug-in's C++ code
// does not call it.
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "HostInterposer.h"
#include "OutputFixture.h"

namespace {

std::atomic<bool> sCounting{false};
std::atomic<std::size_t> sPluginAllocations{0};
std::atomic<const void*> sPluginBase{nullptr};
thread_local bool tInCounter = false;

bool PluginOnStack() {
    void* frames[64];
    const int depth = backtrace(frames, 64);
    const void* base = sPluginBase.load();
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_fbase == base) return true;
    }
    return false;
}

void Count() {
    if (!sCounting.load(std::memory_order_relaxed) || tInCounter || eotest::HostInterposer::InHost()) return;
    tInCounter = true;
    if (PluginOnStack()) sPluginAllocations.fetch_add(1);
    tInCounter = false;
}

void* Allocate(std::size_t size) {
    Count();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Count();
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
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

namespace eotest {
namespace {

class PluginHeapUse : public OutputTest {
protected:
    PluginHeapUse() {
        Dl_info info;
        void* entry = rig.Plugin().Library().Symbol("EntryPoint");
        if (entry != nullptr && dladdr(entry, &info) != 0) sPluginBase = info.dli_fbase;
        void* frames[4];
        backtrace(frames, 4);   // the unwinder loads on first use; not while counting
        rig.Host().SetLogLimit(256);
    }
    ~PluginHeapUse() override { sCounting = false; }

    template <typename Body>
    std::size_t PluginAllocationsDuring(Body&& body) {
        sPluginAllocations = 0;
        sCounting = true;
        body();
        sCounting = false;
        return sPluginAllocations.load();
    }

    // Two units, sixteen tracks with pan parameters, a master, a time text.
    void StartSixteenTracks() {
        AddUnit(kModelMackieControl);
        AddUnit(kModelMackieControlXT);
        rig.Session().AddMasterTrack(u"Master");
        AddTracks({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12", u"13", u"14", u"15",
                   u"16"});
        for (OrvexTrackId track : tracks)
            rig.Session().SetParameters(track, 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
        rig.Session().SetTimeDisplay(1, u"0:01:02.003");
        Start();
        Tick(40);
        MeterTick();
        Forget();
    }

    HostInterposer interposer{rig.Plugin(), rig.Host()};
};

TEST_F(PluginHeapUse, TheCounterSeesThePluginsOwnAllocations) {
    ASSERT_NE(nullptr, sPluginBase.load()) << "the plug-in's load address is unknown";
    AddUnit(kModelMackieControl);
    AddTracks({u"A"});
    // Building the chain and its handler maps allocates: proof that the count works at all.
    EXPECT_GT(PluginAllocationsDuring([&] { Start(); }), 0u);
}

TEST_F(PluginHeapUse, AnIdleUpdateTickSendsNothingAndAllocatesNothing) {
    StartSixteenTracks();
    const std::size_t allocations = PluginAllocationsDuring([&] {
        for (int round = 0; round < 10; ++round) {
            Tick(19);
            MeterTick();   // a meter pass and, every 20th tick, a V-pot pass
        }
    });
    EXPECT_EQ(0u, allocations);
    EXPECT_TRUE(NothingSent());
}

TEST_F(PluginHeapUse, AnIncomingShortMessageAllocatesNothing) {
    StartSixteenTracks();
    rig.TickAfterEveryDelivery(false);   // the input path alone, not what the next tick shows
    EmulatedUnit& master = *units[0];
    EmulatedUnit& extender = *units[1];
    struct Case {
        const char* what;
        EmulatedUnit& unit;
        std::function<Bytes(int)> message;
    };
    const Case cases[] = {
        {"fader move", master, [&](int i) { return master.Emulator().MoveFader(i % 8, static_cast<std::uint16_t>(i * 97)); }},
        {"extender fader move", extender,
         [&](int i) { return extender.Emulator().MoveFader(i % 8, static_cast<std::uint16_t>(16383 - i * 89)); }},
        {"master fader move", master, [&](int i) { return master.Emulator().MoveFader(8, static_cast<std::uint16_t>(i * 61)); }},
        {"V-pot turn", master, [&](int i) { return master.Emulator().TurnVPot(i % 8, i % 2 == 0 ? 1 : -1); }},
        {"unassigned button", extender, [&](int) { return extender.Emulator().Press(0x7E); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 20; ++i) c.unit.Send(c.message(i));   // warm-up
        const std::size_t allocations = PluginAllocationsDuring([&] {
            for (int i = 20; i < 120; ++i) c.unit.Send(c.message(i));
        });
        EXPECT_EQ(0u, allocations);
    }
}

} // namespace
} // namespace eotest
