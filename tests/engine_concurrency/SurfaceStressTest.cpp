// MIDI input arrives on the driver threads of every unit while the host thread configures the
// chain, suspends and resumes the surface, follows units being unplugged and plugged, ticks
// and delivers notifications. Nothing may race (ThreadSanitizer), nothing may touch a unit
// after it was torn down (AddressSanitizer), and nothing may deadlock: a watchdog aborts the
// run if the work does not finish in time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MackieNotes.h"
#include "ProtocolNames.h"
#include "Rig.h"

namespace {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;

using namespace mackietest::names;

// Aborts the process with a message unless disarmed in time: a deadlock must fail the run,
// not hang it.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what) : what(std::move(what)) {
        thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex);
            if (cv.wait_for(lock, limit, [this] { return disarmed; })) return;
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s; deadlocked?\n", this->what.c_str(),
                         static_cast<long long>(limit.count()));
            std::abort();
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            disarmed = true;
        }
        cv.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable cv;
    bool disarmed = false;
    std::thread thread;
};

// What a unit sends while a user works it: faders, touches, strip keys, V-pots, the jog
// wheel, transport and assignment keys, and now and then its connection message. Built as
// raw bytes: the emulator's own builders are not for use across threads.
Bytes UnitMessage(std::uint32_t i, std::uint8_t model) {
    const std::uint8_t c = static_cast<std::uint8_t>(i % 8);
    const std::uint8_t press = (i / 8) % 2 == 0 ? 0x7F : 0x00;
    switch (i % 9) {
    case 0:
        return {static_cast<std::uint8_t>(status::kPitchBend + c), static_cast<std::uint8_t>(i & 0x7F),
                static_cast<std::uint8_t>((i >> 3) & 0x7F)};
    case 1: return {status::kNoteOn, StripNote(note::kFaderTouch, c), press};
    case 2: return {status::kNoteOn, StripNote(note::kMute, c), press};
    case 3:
        return {status::kControlChange, static_cast<std::uint8_t>(cc::kVPotFirst + c),
                static_cast<std::uint8_t>((i & 1) != 0 ? 0x41 : 0x01)};
    case 4: return {status::kControlChange, cc::kJog, static_cast<std::uint8_t>((i & 2) != 0 ? 0x42 : 0x02)};
    case 5: return {status::kNoteOn, StripNote(note::kVPotPush, c), press};
    case 6:
        return {status::kNoteOn, i % 3 == 0 ? note::kAssignPan : i % 3 == 1 ? note::kAssignEq : note::kAssignTrack,
                press};
    case 7: return {status::kNoteOn, i % 2 == 0 ? note::kPlay : note::kTrackView, press};
    default:
        if (i % 45 == 8)
            return {kSysexStart, 0x00, 0x00, 0x66, model, sysex::kConnection, 'S', 'T', 'R', 'E', 'S', 'S', '1',
                    0x11, 0x22, 0x33, 0x44, kSysexEnd};
        return {status::kMasterFader, 0x00, static_cast<std::uint8_t>(i & 0x7F)};
    }
}

std::u16string Settings(const std::vector<EmulatedUnit*>& chain) {
    return Rig::PortSettings(std::vector<const EmulatedUnit*>(chain.begin(), chain.end()));
}

TEST(SurfaceUnderLoad, InputOnEveryUnitWhileTheHostReconfiguresSuspendsAndReplugsNeitherRacesNorDeadlocks) {
    Watchdog watchdog(std::chrono::seconds(60), "the surface stress run");
    Rig rig;
    rig.Host().SetLogLimit(2000);   // a long run; the test reads no calls
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& xt = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& logic = rig.AddUnit(kModelLogicControl);
    const std::vector<OrvexTrackId> tracks = rig.AddTracks(24);
    rig.Session().AddMasterTrack(u"Master");
    for (OrvexTrackId track : tracks)
        rig.Session().SetParameters(track, 1, {{u"Pan", 0.5f, {}}, {u"Width", 0.2f, {}}});
    rig.Start();

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    std::vector<std::thread> flooders;
    for (EmulatedUnit* unit : {&master, &xt, &logic}) {
        flooders.emplace_back([unit, &stop, &sent] {
            for (std::uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                // A unit without an open input (not in the chain, unplugged) drops what it
                // sends; let the host thread run meanwhile instead of spinning.
                if (!unit->InputOpen()) {
                    std::this_thread::yield();
                    continue;
                }
                unit->Send(UnitMessage(i, unit->Model()));
                sent.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    const std::vector<std::vector<EmulatedUnit*>> chains = {
        {&master, &xt, &logic}, {&xt, &master}, {&logic}, {}, {&master, &logic, &xt}};
    constexpr int kRounds = 240;
    for (int round = 0; round < kRounds; ++round) {
        switch (round % 6) {
        case 0:
            // EXPECT, not ASSERT: the flooders must be stopped and joined whatever happens.
            EXPECT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Settings(chains[(round / 6) % chains.size()])));
            break;
        case 1:
            rig.Plugin().Suspend(rig.Instance());
            rig.Tick(2);
            rig.Pump();
            rig.Plugin().Resume(rig.Instance());
            break;
        case 2:
            logic.Unplug();
            rig.Pump();
            logic.Plug();
            rig.Pump();
            break;
        case 3:
            xt.UnplugInput();
            rig.Pump();
            rig.Plugin().Suspend(rig.Instance());
            xt.Plug();
            rig.Pump();   // ignored while suspended
            rig.Plugin().Resume(rig.Instance());
            break;
        case 4:
            rig.Session().SetFirstChannel(static_cast<std::uint32_t>(round % 3) * 8);
            rig.Session().SelectTrack(tracks[static_cast<std::size_t>(round) % tracks.size()]);
            rig.Session().SetPlaying(round % 4 == 0);
            rig.Pump();
            break;
        default:
            rig.AdvanceMs(160.0);
            rig.Session().SetLevel(tracks[0], 0.5f);
            rig.Tick(5);
            rig.Pump();
            break;
        }
        rig.Tick();
    }
    // On a loaded machine the flooders may have had little time during the rounds: keep the
    // host's thread running until they have sent a fair amount (the watchdog bounds the wait),
    // so the run always has real input racing the host.
    while (sent.load() < 3u * kRounds) {
        rig.Tick();
        rig.Pump();
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& flooder : flooders) flooder.join();

    // Still in working order: the whole chain again, and a key reaches the host.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Settings({&master, &xt, &logic})));
    rig.Pump();
    rig.Host().TakeCalls();
    xt.Send({status::kNoteOn, note::kStop, 0x7F});   // stop is a master key: nothing
    master.Send({status::kNoteOn, note::kStop, 0x7F});
    logic.Send({status::kNoteOn, note::kStop, 0x7F});
    EXPECT_EQ(2u, rig.Host().CountCalls("transport", 4)) << rig.Host().CallsText();
    EXPECT_TRUE(rig.Host().Misuses().empty());
}

} // namespace
