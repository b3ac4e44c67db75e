// A host for the plug-in: the basic suite, the suite registry, the String suite and the four
// ControlSurfaceHost suites over a simulated Session, plus the host's side of talking to the
// surfaces the plug-in creates (notifications, update tick).
//
// Contexts. The ControlSurfaceHost suites reach their Host through their first argument: the
// host reference and the command, mixer and transport handles are values registered for this
// Host in a small registry keyed by value. The basic suite, the String suite and the suite
// registry carry no context argument (NewStringFromUTF16, AcquireSuite), so they serve the one
// current Host of the process: constructing a second Host while one exists throws
// std::logic_error. Destroy the Host only after the plug-in stops calling it (MIDI threads
// included); calls that arrive afterwards answer errBadParameter.
//
// Typical use in a test:
//
//   hostsim::Host host;                                  // hostKind 1 unless Options say otherwise
//   OrvexTrackId kick = host.GetSession().AddTrack(u"Kick");
//   hostsim::LoadedPlugin plugin(host, pathToKplug);     // loads, calls EntryPoint
//   plugin.Startup();
//   OrvexInstanceData instance = plugin.NewInstance();
//   hostsim::SurfaceInterfaces surface = plugin.CreateSurface(instance);
//   host.QueueCurrentState();
//   host.DeliverNotifications();                         // SetTrackCount etc. reach the surface
//   host.UpdateTick();
//   EXPECT_EQ(1u, host.CountCalls("mixer", 15)) << host.CallsText();
//
// The suite tables are static and outlive every Host, so a plug-in that keeps a basic suite
// pointer across hosts (its module state survives when the library stays loaded) reaches the
// current Host, or gets errors, never freed memory.
#ifndef HOSTSIM_HOST_H
#define HOSTSIM_HOST_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostsim/CallLog.h"
#include "hostsim/Session.h"
#include "hostsim/StringStore.h"
#include "hostsim/SuiteRegistry.h"
#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/ControlSurfaceSuites.h"

namespace hostsim {

// Answer of AcquireSuite for a suite the host does not offer at that version. '!SUI'
inline constexpr OrvexErr errSuiteNotFound = 0x21535549;
// Answer of a host operation whose body threw (should not happen). '!HST'
inline constexpr OrvexErr errHostInternal = 0x21485354;

struct AcquireEvent {
    bool acquire = true;  // false: release
    std::string name;
    std::int32_t version = 0;
    OrvexErr result = errNone;
    std::string ToString() const;  // "acquire \"ORVEXSDK StringSuite\" v1 -> 0"
};

// The interface handles of one surface, as a host obtains them: the ControlSurfaceBase handle
// from CreateSurface, the others through the ControlSurface suite.
struct SurfaceInterfaces {
    OrvexErr result = errNone;  // of CreateSurface
    OrvexSurfaceHandle surface = nullptr;
    OrvexTransportHandle transport = nullptr;
    OrvexMixerHandle mixer = nullptr;
    OrvexCommandHandle command = nullptr;
};

// One notification handed to one surface.
struct Delivery {
    Notification notification;
    OrvexSurfaceHandle surface = nullptr;
    OrvexErr result = errNone;
    bool skipped = false;  // the surface has no such interface or the plug-in published no such suite
    std::thread::id thread;
    std::string ToString() const;  // "mixer.SetFirstChannel(first=8) -> 0"
};

class Host {
public:
    struct Options {
        std::uint32_t hostKind = 1;  // handed to EntryPoint
    };

    Host();
    explicit Host(Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const OrvexBasicSuite* BasicSuite() const;
    std::uint32_t Kind() const { return options.hostKind; }
    // The host reference to pass to CreateSurface, and the handles it gives.
    void* Reference() const;
    OrvexCommandRef CommandRef() const { return commandRef; }
    OrvexMixerRef MixerRef() const { return mixerRef; }
    OrvexTransportRef TransportRef() const { return transportRef; }

    Session& GetSession() { return session; }
    StringStore& Strings() { return strings; }
    SuiteRegistry& Registry() { return registry; }
    CallLog& Log() { return calls; }
    // Everything the plug-in did that a host would count as misuse; empty in a clean run.
    std::vector<std::string> Misuses() const { return misuse.Entries(); }
    void ClearMisuses() { misuse.Clear(); }
    void ReportMisuse(std::string text) { misuse.Add(std::move(text)); }

    // ---- Commands. Called on the plug-in's thread (a key's MIDI input callback) after the
    // command is recorded, outside every host lock, as a host that runs a command at once
    // does; the handler may call back into the plug-in. An empty function removes it.
    void SetCommandHandler(std::function<void(const std::u16string& context, const std::u16string& commandId)> handler);

    // ---- Strings (helpers for tests; see StringStore for the length convention).
    OrvexString MakeString(std::u16string text) { return strings.MakeString(std::move(text)); }
    // Throws std::invalid_argument for an unknown or disposed handle.
    std::u16string ReadString(OrvexString string) const;
    std::size_t LiveStrings() const { return strings.LiveStrings(); }

    // ---- Basic suite. By default every host suite is offered at its version, and any suite
    // the plug-in published in a live suite list.
    void SetSuiteAbsent(const std::string& name, bool absent = true);
    // Acquire of `name` answers `code` (errNone clears).
    void FailAcquire(const std::string& name, OrvexErr code);
    // Acquire of `name` answers errNone with a null table.
    void AcquireGivesNullTable(const std::string& name, bool on = true);
    void ClearAcquireFailures();
    // Successful acquisitions not yet released.
    int Outstanding(const std::string& name, std::int32_t version) const;
    int OutstandingTotal() const;
    std::vector<AcquireEvent> AcquireLog() const;

    // ---- Host operations called by the plug-in.
    std::vector<Call> Calls() const { return calls.Calls(); }
    std::vector<Call> TakeCalls() { return calls.TakeCalls(); }
    std::size_t CountCalls(std::string_view suite, int op) const { return calls.CountCalls(suite, op); }
    std::string CallsText() const { return calls.Text(); }
    // Make op `op` of "host", "transport", "mixer" or "command" answer `code`, without
    // effect and without writing out values; see CallLog::FailOperation.
    void FailOperation(std::string suite, int op, OrvexErr code, int times = -1);

    // ---- Surfaces. Notifications go to every attached surface, on the thread that calls
    // DeliverNotifications, through the surface-side suites the plug-in published.
    void AttachSurface(const SurfaceInterfaces& surface);
    void DetachSurface(OrvexSurfaceHandle surface);
    std::size_t AttachedSurfaces() const;
    // Queues what a host tells a newly created surface: SetTrackCount, SetFirstChannel,
    // SelectionChanged, SetPlaying, SetRecording, SetRudeSolo and, when a time text is set,
    // SetTimeDisplay.
    void QueueCurrentState();
    // Delivers the queued notifications, then those queued while delivering, for at most
    // `maxRounds` rounds (a surface that answers every notification with a change that queues
    // another would otherwise never let go). Notifications queued while no surface is attached
    // are dropped here. Returns the number of notifications taken from the queue.
    std::size_t DeliverNotifications(std::size_t maxRounds = 16);
    std::size_t PendingNotifications() const { return session.PendingNotifications(); }
    std::vector<Delivery> Deliveries() const;
    std::vector<Delivery> TakeDeliveries();
    // Keep at most `maxEntries` calls, deliveries and acquire-log events each, dropping the
    // oldest (0: keep all, the default). The outstanding counts are kept whole either way.
    void SetLogLimit(std::size_t maxEntries);
    // Records host calls (the default) or not; see CallLog::SetRecording. Deliveries are
    // recorded either way.
    void SetCallRecording(bool on) { calls.SetRecording(on); }
    // Calls UpdateTick of every attached surface; the first failure, errBadParameter when no
    // surface is attached or the plug-in published no ControlSurface suite.
    OrvexErr UpdateTick();

private:
    friend class HostSuites;

    struct SuiteOffer {
        std::int32_t version = 0;
        const void* table = nullptr;
    };
    struct AcquireRule {
        bool absent = false;
        bool nullTable = false;
        OrvexErr failure = errNone;
    };

    OrvexErr Acquire(const char* name, std::int32_t version, const void** outSuite);
    OrvexErr Release(const char* name, std::int32_t version);
    void RunCommandHandler(const std::u16string& context, const std::u16string& commandId);
    Delivery DeliverOne(const Notification& notification, const SurfaceInterfaces& surface);

    Options options;
    MisuseLog misuse;
    CallLog calls;
    Session session;
    StringStore strings;
    SuiteRegistry registry;
    char referenceTag = 0;  // its address is the host reference
    OrvexCommandRef commandRef = 0;
    OrvexMixerRef mixerRef = 0;
    OrvexTransportRef transportRef = 0;

    mutable std::mutex acquireMutex;
    std::map<std::string, SuiteOffer> offers;
    std::map<std::string, AcquireRule> acquireRules;
    std::map<std::pair<std::string, std::int32_t>, int> outstanding;
    std::deque<AcquireEvent> acquireLog;
    std::size_t acquireLogLimit = 0;

    std::mutex commandHandlerMutex;
    std::function<void(const std::u16string&, const std::u16string&)> commandHandler;

    mutable std::mutex surfaceMutex;
    std::vector<SurfaceInterfaces> surfaces;
    std::deque<Delivery> deliveries;
    std::size_t deliveryLimit = 0;
};

} // namespace hostsim

#endif
