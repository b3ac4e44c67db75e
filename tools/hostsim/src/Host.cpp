/*
 * Implements the simulated host that plug-ins and tests talk to: it offers its own suite tables by
 * name and version, counts acquisitions and releases, forwards failure injection to the call log,
 * and pushes queued session notifications to attached surfaces through the surface suites the
 * plug-in published in the registry. Three mutexes guard separate state: acquireMutex the acquire
 * rules, counts and log, surfaceMutex the surfaces and deliveries, commandHandlerMutex the command
 * handler. Construction registers the Host with HostSuites and destruction unregisters it, and
 * registration refuses a second Host while one exists.
 */
#include "hostsim/Host.h"

#include <iterator>
#include <stdexcept>

#include "HostSuites.h"
#include "hostsim/Text.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"

namespace hostsim {

// For example an acquire of "x" at version 2 reads acquire "x" v2 -> followed by ErrText of its
// result.
std::string AcquireEvent::ToString() const {
    return std::string(acquire ? "acquire" : "release") + " \"" + name + "\" v" + std::to_string(version) + " -> " +
           ErrText(result);
}

// A skipped delivery shows no result, since no suite call was made.
std::string Delivery::ToString() const {
    return notification.ToString() + (skipped ? " skipped" : " -> " + ErrText(result));
}

Host::Host() : Host(Options{}) {}

// strings and registry share this Host's misuse log. Register runs last, after the offers are in
// place, and throws if another Host is registered.
Host::Host(Options hostOptions) : options(hostOptions), strings(misuse), registry(misuse) {
    offers[kOrvexStringSuite] = {kOrvexStringSuiteVersion, &HostSuites::StringTable()};
    offers[kOrvexSuitesSuite] = {kOrvexSuitesSuiteVersion, &HostSuites::SuitesTable()};
    offers[kOrvexControlSurfaceHostSuite] = {kOrvexControlSurfaceHostSuitesVersion, &HostSuites::HostTable()};
    offers[kOrvexControlSurfaceHostTransportSuite] = {kOrvexControlSurfaceHostSuitesVersion,
                                                      &HostSuites::TransportTable()};
    offers[kOrvexControlSurfaceHostMixerSuite] = {kOrvexControlSurfaceHostSuitesVersion, &HostSuites::MixerTable()};
    offers[kOrvexControlSurfaceHostCommandSuite] = {kOrvexControlSurfaceHostSuitesVersion,
                                                    &HostSuites::CommandTable()};
    HostSuites::Register(*this);
}

Host::~Host() { HostSuites::Unregister(*this); }

const OrvexBasicSuite* Host::BasicSuite() const { return &HostSuites::BasicTable(); }

// The reference is the address of referenceTag; HostSuites registers that address as this Host's
// host reference, so a plug-in passing it back is resolved to this Host.
void* Host::Reference() const { return const_cast<char*>(&referenceTag); }

// Throws rather than returning empty text, so a test can tell an unknown handle from an empty
// string.
std::u16string Host::ReadString(OrvexString string) const {
    auto text = strings.Find(string);
    if (!text) throw std::invalid_argument("hostsim::Host::ReadString: unknown or disposed string");
    return *text;
}

// ---- Basic suite ------------------------------------------------------------------------------

void Host::SetSuiteAbsent(const std::string& name, bool absent) {
    std::lock_guard lock(acquireMutex);
    acquireRules[name].absent = absent;
}

void Host::FailAcquire(const std::string& name, OrvexErr code) {
    std::lock_guard lock(acquireMutex);
    acquireRules[name].failure = code;
}

void Host::AcquireGivesNullTable(const std::string& name, bool on) {
    std::lock_guard lock(acquireMutex);
    acquireRules[name].nullTable = on;
}

void Host::ClearAcquireFailures() {
    std::lock_guard lock(acquireMutex);
    acquireRules.clear();
}

int Host::Outstanding(const std::string& name, std::int32_t version) const {
    std::lock_guard lock(acquireMutex);
    const auto it = outstanding.find({name, version});
    return it == outstanding.end() ? 0 : it->second;
}

int Host::OutstandingTotal() const {
    std::lock_guard lock(acquireMutex);
    int total = 0;
    for (const auto& [key, count] : outstanding) total += count;
    return total;
}

std::vector<AcquireEvent> Host::AcquireLog() const {
    std::lock_guard lock(acquireMutex);
    return std::vector<AcquireEvent>(acquireLog.begin(), acquireLog.end());
}

// Checks run in a fixed order: absent, injected failure, null table, the host's own offers at
// exactly that version, then suites the plug-in published in the registry. Only a non-null table
// counts as outstanding, so each Release balances one successful Acquire; every attempt, failed or
// not, is logged.
OrvexErr Host::Acquire(const char* name, std::int32_t version, const void** outSuite) {
    if (name == nullptr || outSuite == nullptr) {
        misuse.Add("BasicSuite.AcquireSuite with a null argument");
        return errBadParameter;
    }
    *outSuite = nullptr;
    std::lock_guard lock(acquireMutex);
    const std::string key = name;
    AcquireRule rule;
    if (const auto it = acquireRules.find(key); it != acquireRules.end()) rule = it->second;
    OrvexErr result = errNone;
    const void* table = nullptr;
    if (rule.absent) {
        result = errSuiteNotFound;
    } else if (rule.failure != errNone) {
        result = rule.failure;
    } else if (rule.nullTable) {
        result = errNone;  // and a null table, which the plug-in must take as failure
    } else if (const auto offer = offers.find(key); offer != offers.end() && offer->second.version == version) {
        table = offer->second.table;
    } else if (const void* published = registry.Find(key, version); published != nullptr) {
        table = published;
    } else {
        result = errSuiteNotFound;
    }
    if (table != nullptr) {
        *outSuite = table;
        ++outstanding[{key, version}];
    }
    // With a non-zero limit the log keeps only the latest entries; limit 0 keeps all.
    acquireLog.push_back(AcquireEvent{true, key, version, result});
    while (acquireLogLimit != 0 && acquireLog.size() > acquireLogLimit) acquireLog.pop_front();
    return result;
}

// A release with no outstanding count for that name and version is misuse and answers
// errBadParameter; the entry is erased at zero, so Outstanding reads 0 and OutstandingTotal skips
// it.
OrvexErr Host::Release(const char* name, std::int32_t version) {
    if (name == nullptr) {
        misuse.Add("BasicSuite.ReleaseSuite with a null name");
        return errBadParameter;
    }
    std::lock_guard lock(acquireMutex);
    const std::string key = name;
    OrvexErr result = errNone;
    const auto it = outstanding.find({key, version});
    if (it == outstanding.end() || it->second == 0) {
        misuse.Add("BasicSuite.ReleaseSuite of \"" + key + "\" v" + std::to_string(version) + " that is not acquired");
        result = errBadParameter;
    } else if (--it->second == 0) {
        outstanding.erase(it);
    }
    acquireLog.push_back(AcquireEvent{false, key, version, result});
    while (acquireLogLimit != 0 && acquireLog.size() > acquireLogLimit) acquireLog.pop_front();
    return result;
}

// ---- Host operations --------------------------------------------------------------------------

void Host::FailOperation(std::string suite, int op, OrvexErr code, int times) {
    // Only the four host-operation suites can be failed here; other names throw instead of setting
    // a rule that no served operation would consult.
    if (suite != "host" && suite != "transport" && suite != "mixer" && suite != "command") {
        throw std::invalid_argument("hostsim::Host::FailOperation: no suite \"" + suite + "\"");
    }
    calls.FailOperation(std::move(suite), op, code, times);
}

// ---- Surfaces and notifications ---------------------------------------------------------------

void Host::AttachSurface(const SurfaceInterfaces& surface) {
    // A null surface is ignored; attaching one already attached replaces its interfaces in place,
    // so each surface appears once among the delivery targets.
    if (surface.surface == nullptr) return;
    std::lock_guard lock(surfaceMutex);
    for (auto& s : surfaces) {
        if (s.surface == surface.surface) {
            s = surface;
            return;
        }
    }
    surfaces.push_back(surface);
}

void Host::DetachSurface(OrvexSurfaceHandle surface) {
    std::lock_guard lock(surfaceMutex);
    std::erase_if(surfaces, [&](const SurfaceInterfaces& s) { return s.surface == surface; });
}

std::size_t Host::AttachedSurfaces() const {
    std::lock_guard lock(surfaceMutex);
    return surfaces.size();
}

// Queues a snapshot of the session's current state as notifications; nothing reaches a surface
// until DeliverNotifications. The time display is queued only when there is time text.
void Host::QueueCurrentState() {
    const TransportState transport = session.Transport();
    session.QueueNotification(Notification::SetTrackCount(session.ChannelCount()));
    session.QueueNotification(Notification::SetFirstChannel(session.FirstChannel()));
    session.QueueNotification(Notification::SelectionChanged());
    session.QueueNotification(Notification::SetPlaying(transport.playing));
    session.QueueNotification(Notification::SetRecording(transport.recording));
    session.QueueNotification(Notification::SetRudeSolo(session.RudeSolo()));
    if (transport.timeText) {
        session.QueueNotification(Notification::SetTimeDisplay(transport.timeFormat, transport.timeText));
    }
}

// Transport notifications go through the transport suite the plug-in published and all others
// through its mixer suite; when that suite is not published or the target lacks the matching
// handle, the delivery is marked skipped and no call is made.
Delivery Host::DeliverOne(const Notification& n, const SurfaceInterfaces& target) {
    using Kind = Notification::Kind;
    Delivery delivery;
    delivery.notification = n;
    delivery.surface = target.surface;
    delivery.thread = std::this_thread::get_id();
    const auto skip = [&] {
        delivery.skipped = true;
        return delivery;
    };
    const OrvexBool on = n.on ? 1 : 0;
    if (n.IsTransport()) {
        const auto* suite = static_cast<const OrvexControlSurfaceTransportSuite1*>(
            registry.Find(kOrvexControlSurfaceTransportSuite, kOrvexControlSurfaceSuitesVersion));
        if (suite == nullptr || target.transport == nullptr) return skip();
        const OrvexTransportHandle h = target.transport;
        switch (n.kind) {
        case Kind::SetPlaying: delivery.result = suite->SetPlaying(h, on); break;
        case Kind::SetRecording: delivery.result = suite->SetRecording(h, on); break;
        case Kind::SetRewinding: delivery.result = suite->SetRewinding(h, on); break;
        case Kind::SetFastForwarding: delivery.result = suite->SetFastForwarding(h, on); break;
        case Kind::SetTimeDisplay: {
            // The text stays the host's: made for the call and disposed after it.
            OrvexString text = n.text ? strings.MakeString(*n.text) : nullptr;
            // The handle is kept apart because the surface receives &text and may write through
            // it.
            const OrvexString made = text;
            delivery.result = suite->SetTimeDisplay(h, n.value, made != nullptr ? &text : nullptr);
            // A failed dispose means the handle was no longer live, so the surface disposed text
            // it was only lent.
            if (made != nullptr && !strings.Dispose(made)) {
                misuse.Add("surface disposed the time text string it was lent in SetTimeDisplay");
            }
            break;
        }
        default: break;
        }
        return delivery;
    }
    const auto* suite = static_cast<const OrvexControlSurfaceMixerSuite1*>(
        registry.Find(kOrvexControlSurfaceMixerSuite, kOrvexControlSurfaceSuitesVersion));
    if (suite == nullptr || target.mixer == nullptr) return skip();
    const OrvexMixerHandle h = target.mixer;
    switch (n.kind) {
    case Kind::TrackChanged: delivery.result = suite->TrackChanged(h, n.track, static_cast<std::int32_t>(n.value)); break;
    case Kind::SelectionChanged: delivery.result = suite->SelectionChanged(h); break;
    case Kind::SetTrackState: delivery.result = suite->SetTrackState(h, n.track, n.value, on); break;
    case Kind::SetAutomationMode: delivery.result = suite->SetAutomationMode(h, n.track, n.value); break;
    case Kind::SetFirstChannel: delivery.result = suite->SetFirstChannel(h, n.value); break;
    case Kind::SetTrackCount: delivery.result = suite->SetTrackCount(h, n.value); break;
    case Kind::SetRudeSolo: delivery.result = suite->SetRudeSolo(h, on); break;
    default: break;
    }
    return delivery;
}

// Each round takes what the session has queued and delivers every notification to every surface in
// queue order; notifications queued while a batch is delivered are taken in the next round, up to
// maxRounds. Returns notifications taken, not deliveries: 3 notifications to 2 surfaces return 3
// and log 6 deliveries.
std::size_t Host::DeliverNotifications(std::size_t maxRounds) {
    std::size_t taken = 0;
    for (std::size_t round = 0; round < maxRounds; ++round) {
        const std::vector<Notification> batch = session.TakeNotifications();
        if (batch.empty()) break;
        taken += batch.size();
        // The surface list is copied under the lock and the lock is released before calling into
        // the plug-in, so a callback that attaches or detaches a surface does not wait on a lock
        // this thread holds.
        std::vector<SurfaceInterfaces> targets;
        {
            std::lock_guard lock(surfaceMutex);
            targets = surfaces;
        }
        for (const Notification& n : batch) {
            for (const SurfaceInterfaces& target : targets) {
                Delivery delivery = DeliverOne(n, target);
                std::lock_guard lock(surfaceMutex);
                deliveries.push_back(std::move(delivery));
                while (deliveryLimit != 0 && deliveries.size() > deliveryLimit) deliveries.pop_front();
            }
        }
    }
    return taken;
}

std::vector<Delivery> Host::Deliveries() const {
    std::lock_guard lock(surfaceMutex);
    return {deliveries.begin(), deliveries.end()};
}

std::vector<Delivery> Host::TakeDeliveries() {
    std::lock_guard lock(surfaceMutex);
    std::vector<Delivery> taken(std::make_move_iterator(deliveries.begin()), std::make_move_iterator(deliveries.end()));
    deliveries.clear();
    return taken;
}

void Host::SetCommandHandler(std::function<void(const std::u16string&, const std::u16string&)> handler) {
    std::lock_guard lock(commandHandlerMutex);
    commandHandler = std::move(handler);
}

// The handler is copied under the lock and run outside it, so it may call SetCommandHandler
// itself.
void Host::RunCommandHandler(const std::u16string& context, const std::u16string& commandId) {
    std::function<void(const std::u16string&, const std::u16string&)> handler;
    {
        std::lock_guard lock(commandHandlerMutex);
        handler = commandHandler;
    }
    if (handler) handler(context, commandId);
}

// One limit applies to all three logs (calls, acquire events and deliveries), each trimmed at once
// under its own lock.
void Host::SetLogLimit(std::size_t maxEntries) {
    calls.SetLimit(maxEntries);
    {
        std::lock_guard lock(acquireMutex);
        acquireLogLimit = maxEntries;
        while (acquireLogLimit != 0 && acquireLog.size() > acquireLogLimit) acquireLog.pop_front();
    }
    std::lock_guard lock(surfaceMutex);
    deliveryLimit = maxEntries;
    while (deliveryLimit != 0 && deliveries.size() > deliveryLimit) deliveries.pop_front();
}

// Ticks every attached surface through the published control-surface suite, even after one fails,
// and returns the first error met or errNone when all succeed. With no published suite or no
// surface it answers errBadParameter.
OrvexErr Host::UpdateTick() {
    const auto* suite = static_cast<const OrvexControlSurfaceSuite1*>(
        registry.Find(kOrvexControlSurfaceSuite, kOrvexControlSurfaceSuitesVersion));
    std::vector<SurfaceInterfaces> targets;
    {
        std::lock_guard lock(surfaceMutex);
        targets = surfaces;
    }
    if (suite == nullptr || targets.empty()) return errBadParameter;
    OrvexErr first = errNone;
    for (const auto& target : targets) {
        const OrvexErr result = suite->UpdateTick(target.surface);
        if (first == errNone) first = result;
    }
    return first;
}

} // namespace hostsim
