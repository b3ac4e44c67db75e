// The surface engine's hot paths, driven as a host and a unit drive them: the update tick of a
// two-unit chain over sixteen tracks when nothing changed in the host, and one incoming fader
// message. The host simulator answers and records every host call the tick makes (about fifty
// per tick), so the tick's figure includes the simulator's cost; the message's figure includes
// the virtual MIDI device's delivery to the plug-in's input callback and the wait for it.
// Whether these paths allocate is checked by the engine output tests, not here.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Rig.h"

namespace {

// Two units (a master and an extender), sixteen tracks on their strips, everything sent once.
struct SixteenTrackChain {
    mackietest::Rig rig;

    SixteenTrackChain() {
        rig.Host().SetLogLimit(1024);   // the simulator's call log would grow without end
        rig.AddUnit(0x14);
        rig.AddUnit(0x15);
        rig.Session().AddMasterTrack(u"Master");
        for (OrvexTrackId track : rig.AddTracks(16))
            rig.Session().SetParameters(track, 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
        rig.Start();
        rig.Tick(40);
        rig.Unit(0).TakeReceived();
        rig.Unit(1).TakeReceived();
    }
};

void IdleUpdateTick(benchmark::State& state) {
    SixteenTrackChain chain;
    const OrvexControlSurfaceSuite1* suite = chain.rig.Plugin().SurfaceSuite();
    const OrvexSurfaceHandle surface = chain.rig.Surface().surface;
    for (auto _ : state) benchmark::DoNotOptimize(suite->UpdateTick(surface));
    if (chain.rig.Unit(0).ReceivedCount() + chain.rig.Unit(1).ReceivedCount() != 0)
        state.SkipWithError("an idle tick sent something");
}
BENCHMARK(IdleUpdateTick);

void IncomingFaderMessage(benchmark::State& state) {
    SixteenTrackChain chain;
    mackietest::EmulatedUnit& unit = chain.rig.Unit(0);
    std::uint16_t value = 0;
    for (auto _ : state) {
        unit.Send(unit.Emulator().MoveFader(static_cast<int>(value % 8), value));
        value = static_cast<std::uint16_t>((value + 97) & 0x3FFF);
    }
}
BENCHMARK(IncomingFaderMessage);

} // namespace

BENCHMARK_MAIN();
