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
#include "vekui/HeadlessDriver.h"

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

// What each thread of a stress run is doing, for the watchdog to print when it fires.
class ThreadStates {
public:
    static constexpr int kThreads = 4;
    void Set(int thread, const char* state) { states[thread].store(state, std::memory_order_relaxed); }
    std::string Text() const {
        static const char* const names[kThreads] = {"host thread", "second host thread", "master driver", "extender driver"};
        std::string text;
        for (int i = 0; i < kThreads; ++i) {
            const char* state = states[i].load(std::memory_order_relaxed);
            text += std::string("  ") + names[i] + ": " + (state != nullptr ? state : "-") + "\n";
        }
        return text;
    }

private:
    std::atomic<const char*> states[kThreads] = {};
};

// A host that runs a key's command at once on the driver's thread and reconfigures the surface
// in it, while its own thread ticks and pumps, disposes the surface from a second thread and
// creates it again, runs the configuration dialog's OK path and follows a unit being pulled
// and plugged in; the units' driver threads flood input throughout.
TEST(SurfaceUnderLoad, KeysThatReconfigureDisposalsFromASecondThreadAndTheDialogsOkPathNeitherRaceNorDeadlock) {
    ThreadStates threads;
    std::atomic<bool> finished{false};
    std::mutex watchMutex;
    std::condition_variable watchChanged;
    // Fires with every thread's state: a deadlock fails the run and says where it stands.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(watchMutex);
        if (watchChanged.wait_for(lock, std::chrono::seconds(90), [&] { return finished.load(); })) return;
        std::fprintf(stderr, "watchdog: the stress run did not finish within 90 s; deadlocked?\n%s", threads.Text().c_str());
        std::abort();
    });

    Rig rig;
    rig.Host().SetLogLimit(2000);
    EmulatedUnit& master = rig.AddUnit(0x14);
    EmulatedUnit& xt = rig.AddUnit(0x15);
    const std::vector<OrvexTrackId> tracks = rig.AddTracks(24);
    rig.Start();
    const std::u16string both = Settings({&master, &xt});
    const std::u16string masterOnly = Settings({&master});

    std::atomic<bool> reconfigureFromKeys{false};
    std::atomic<int> inHandler{0};
    std::atomic<std::uint64_t> keyReconfigurations{0};
    rig.Host().SetCommandHandler([&](const std::u16string&, const std::u16string&) {
        ++inHandler;
        if (reconfigureFromKeys.load()) {
            const std::uint64_t n = keyReconfigurations.fetch_add(1);
            rig.Plugin().SetSettingsText(rig.Instance(), n % 2 == 0 ? masterOnly : both);
        }
        --inHandler;
    });

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    std::vector<std::thread> flooders;
    int index = 2;
    for (EmulatedUnit* unit : {&master, &xt}) {
        flooders.emplace_back([unit, index, &stop, &sent, &threads] {
            for (std::uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (!unit->InputOpen()) {
                    threads.Set(index, "waiting for its input to open");
                    std::this_thread::yield();
                    continue;
                }
                threads.Set(index, "sending");
                // Now and then the key that runs the host's command.
                const Bytes message = i % 25 == 0 ? Bytes{0x90, 0x4C, static_cast<std::uint8_t>(i % 50 == 0 ? 0x7F : 0x00)}
                                                  : UnitMessage(i, unit->Model());
                unit->Send(message);
                sent.fetch_add(1, std::memory_order_relaxed);
            }
            threads.Set(index, "stopped");
        });
        ++index;
    }

    std::uint64_t disposals = 0;
    std::uint64_t dialogRuns = 0;
    std::uint64_t hotPlugs = 0;
    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        switch (round % 5) {
        case 0:
            threads.Set(0, "ticking while keys reconfigure");
            reconfigureFromKeys = true;
            {
                // Until a key has reconfigured the surface (bounded: the master may be closed
                // by the last reconfiguration until this thread's next call).
                const std::uint64_t before = keyReconfigurations.load();
                for (int i = 0; i < 2000 && keyReconfigurations.load() == before; ++i) {
                    rig.AdvanceMs(10);
                    rig.Tick();
                    rig.Pump();
                    std::this_thread::yield();
                }
            }
            reconfigureFromKeys = false;
            threads.Set(0, "waiting for the command handlers");
            while (inHandler.load() != 0) std::this_thread::yield();
            rig.Tick();   // the chain a key asked for is configured here at the latest
            break;
        case 1:
            threads.Set(0, "waiting for the second host thread");
            std::thread([&] {
                threads.Set(1, "disposing the surface");
                EXPECT_EQ(errNone, rig.Plugin().DisposeSurface(rig.Instance()));
                threads.Set(1, "done");
            }).join();
            threads.Set(0, "creating the surface again");
            rig.CreateSurface();
            rig.Host().QueueCurrentState();
            rig.Pump();
            ++disposals;
            break;
        case 2:
            threads.Set(0, "running the dialog's OK path");
            vekui::headless::PushStep([](vekui::headless::DialogDriver& d) { d.Click("OkButton"); });
            {
                OrvexBool confirmed = 0;
                EXPECT_EQ(errNone, rig.Plugin().PluginSuite()->RunConfigurationDialog(rig.Instance(), nullptr, &confirmed));
                EXPECT_EQ(1, confirmed);
            }
            ++dialogRuns;
            break;
        case 3:
            threads.Set(0, "following the extender being pulled and plugged in");
            xt.Unplug();
            rig.Pump();
            xt.Plug();
            rig.Pump();
            hotPlugs += 2;
            break;
        default:
            threads.Set(0, "host changes");
            rig.Session().RenameTrack(tracks[static_cast<std::size_t>(round) % tracks.size()], u"Renamed");
            rig.Session().SetFirstChannel(static_cast<std::uint32_t>(round % 3) * 8);
            rig.Session().SetPlaying(round % 2 == 0);
            rig.Pump();
            break;
        }
        threads.Set(0, "ticking");
        rig.Tick();
    }
    threads.Set(0, "waiting for the flooders to have sent enough");
    while (sent.load() < 2u * kRounds) {
        rig.Tick();
        rig.Pump();
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& flooder : flooders) flooder.join();
    rig.Host().SetCommandHandler(nullptr);

    // Still in working order: the whole chain again, and a key reaches the host.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), both));
    rig.Pump();
    rig.Host().TakeCalls();
    master.Send({0x90, 0x5D, 0x7F});
    EXPECT_EQ(1u, rig.Host().CountCalls("transport", 4)) << rig.Host().CallsText();
    EXPECT_TRUE(rig.Host().Misuses().empty());
    EXPECT_EQ(0u, vekui::headless::TakeProblems().size());

    std::printf("stress: %llu messages from 2 driver threads, %llu reconfigurations from keys, %llu dialog OK "
                "runs, %llu disposals from a second thread, %llu hot-plug events\n",
                static_cast<unsigned long long>(sent.load()), static_cast<unsigned long long>(keyReconfigurations.load()),
                static_cast<unsigned long long>(dialogRuns), static_cast<unsigned long long>(disposals),
                static_cast<unsigned long long>(hotPlugs));
    if (const char* report = std::getenv("MACKIE_STRESS_REPORT")) {
        if (std::FILE* out = std::fopen(report, "a")) {
            std::fprintf(out, "%llu\t%llu\t%llu\t%llu\t%llu\n", static_cast<unsigned long long>(sent.load()),
                         static_cast<unsigned long long>(keyReconfigurations.load()),
                         static_cast<unsigned long long>(dialogRuns), static_cast<unsigned long long>(disposals),
                         static_cast<unsigned long long>(hotPlugs));
            std::fclose(out);
        }
    }
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        finished = true;
    }
    watchChanged.notify_all();
    watchdog.join();
}

} // namespace
