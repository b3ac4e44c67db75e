/*
 * Runs the test rig. EmulatedUnit ties an mcu::Unit to a pair of virtual MIDI devices in
 * win32stub. Rig loads the built plug-in into a simulated host and drives it. Bytes the plug-in
 * sends reach the unit through an output observer, on whatever thread sends them and under the
 * unit's mutex. The unit's answers wait in pendingReplies and go back only through SendReplies on
 * the test's thread. Units must be added before Start, which configures every unit at once,
 * creates the surface and pumps the host.
 */
#include "Rig.h"

#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

#include "MackieNotes.h"
#include "PluginPath.h"
#include "vekcore/HighPrecisionTime.h"
#include "vekcore/PropList.h"
#include "vekcore/Strings.h"
#include "win32stub/VirtualMidi.h"

namespace mackietest {

namespace {

using mackiecontroller::kModelLogicControlXT;
using mackiecontroller::kModelMackieControl;
using mackiecontroller::kModelMackieControlXT;
using mackiecontroller::protocol::kSysexStart;

// Used both for the devices' manufacturer field and for the port id strings, so the ids the
// plug-in stores match the devices it finds.
constexpr std::uint16_t kManufacturer = 65;

// Widens each ASCII digit to char16_t, e.g. 65 becomes u"65".
std::u16string Decimal(std::uint32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace

// Two uppercase hex digits per byte, separated by spaces, so {0x90, 0x5E, 0x7F} gives "90 5E 7F".
// The buffer holds two digits plus the terminator. An empty input gives "".
std::string Hex(const Bytes& bytes) {
    std::string text;
    char buffer[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

// One line per message, each ending in a newline.
std::string Hex(const std::vector<Bytes>& messages) {
    std::string text;
    for (const Bytes& message : messages) text += Hex(message) + "\n";
    return text;
}

// ---- EmulatedUnit -----------------------------------------------------------------------

EmulatedUnit::EmulatedUnit(std::uint8_t model, std::u16string name, std::uint16_t product, mcu::UnitOptions options)
    : model(model), name(std::move(name)), product(product), unit(model, std::move(options)) {
    // A unit is plugged in from construction, and the destructor removes both devices.
    AddDevices();
}

EmulatedUnit::~EmulatedUnit() { RemoveDevices(); }

void EmulatedUnit::AddDevices() {
    AddInputDevice();
    AddOutputDevice();
}

void EmulatedUnit::AddInputDevice() {
    win32stub::DeviceInfo info;
    info.manufacturer = kManufacturer;
    info.product = product;
    info.name = name;
    inputDevice = win32stub::AddInputDevice(info);
}

void EmulatedUnit::AddOutputDevice() {
    win32stub::DeviceInfo info;
    info.manufacturer = kManufacturer;
    info.product = product;
    info.name = name;
    outputDevice = win32stub::AddOutputDevice(info);
    // Whatever the plug-in sends reaches the emulated unit on the sending thread, which may
    // be the plug-in's input callback holding the surface's lock; the unit's answers wait in
    // a queue until SendReplies hands them back from the test's thread.
    win32stub::SetOutputCapture(outputDevice, false);
    // The sending thread is recorded even while the unit is switched off. Only a switched-on unit
    // keeps the bytes and queues its replies, all under the mutex.
    win32stub::SetOutputObserver(outputDevice, [this](const win32stub::SentMessage& message) {
        std::lock_guard<std::mutex> lock(mutex);
        sendingThreads.insert(std::this_thread::get_id());
        if (!switchedOn) return;
        received.push_back(message.bytes);
        for (Bytes& reply : unit.Receive(message.bytes.data(), message.bytes.size()))
            pendingReplies.push_back(std::move(reply));
    });
}

void EmulatedUnit::RemoveDevices() {
    // The observer captures this, so it is detached before the device goes.
    if (outputDevice != 0) {
        win32stub::SetOutputObserver(outputDevice, {});
        win32stub::RemoveOutputDevice(outputDevice);
    }
    if (inputDevice != 0) win32stub::RemoveInputDevice(inputDevice);
    // Zero marks a side as unplugged; Plugged, Plug and the queries rely on it.
    inputDevice = 0;
    outputDevice = 0;
    std::lock_guard<std::mutex> lock(mutex);
    pendingReplies.clear();   // answers to a cable that is gone
}

void EmulatedUnit::Unplug() { RemoveDevices(); }

void EmulatedUnit::Plug() {
    // Only the missing side is re-created, so after UnplugInput only the input comes back. The
    // name and product are unchanged, so the port ids stay the same.
    if (inputDevice == 0) AddInputDevice();
    if (outputDevice == 0) AddOutputDevice();
}

void EmulatedUnit::UnplugInput() {
    if (inputDevice != 0) win32stub::RemoveInputDevice(inputDevice);
    inputDevice = 0;
}

bool EmulatedUnit::InputOpen() const {
    // The atomic is read once, so the zero check and the query use the same device even if another
    // thread unplugs meanwhile.
    const std::uint32_t device = inputDevice;
    return device != 0 && win32stub::IsInputStarted(device);
}

std::size_t EmulatedUnit::InputBuffersHeld() const {
    const std::uint32_t device = inputDevice;
    return device != 0 ? win32stub::GetQueuedInputBuffers(device) : 0;
}

bool EmulatedUnit::OutputOpen() const {
    const std::uint32_t device = outputDevice;
    return device != 0 && win32stub::IsOutputOpen(device);
}

std::u16string EmulatedUnit::InputPortId() const {
    return u"MMEIN:" + Decimal(kManufacturer) + u":" + Decimal(product) + u":" + name;
}

std::u16string EmulatedUnit::OutputPortId() const {
    return u"MMEOUT:" + Decimal(kManufacturer) + u":" + Decimal(product) + u":" + name;
}

namespace {
// Replies sent from within SendReplies go through Send, which would start another round of
// replies; the outermost call on the thread does all the rounds.
thread_local bool tSendingReplies = false;
} // namespace

void EmulatedUnit::Send(const Bytes& message) {
    const std::uint32_t device = inputDevice;
    // Does nothing while the input is unplugged or for an empty message.
    if (device == 0 || message.empty()) return;
    win32stub::InjectUnitBytes(device, message);
    win32stub::WaitForInputDelivered(device);
    // A Send nested inside SendReplies stops here, and the outer SendReplies loop collects the
    // next round. Otherwise replies are flushed, the hook runs, and replies are flushed again.
    if (tSendingReplies) return;
    SendReplies();
    if (!afterDelivery) return;
    afterDelivery();
    SendReplies();   // to what the plug-in sent meanwhile
}

bool EmulatedUnit::DeliverOnThisThread(const Bytes& message) {
    const std::uint32_t device = inputDevice;
    // Only 1 to 3 byte non-sysex messages qualify. Byte i goes to bits 8i, so 90 5E 7F packs to
    // 0x7F5E90.
    if (device == 0 || message.empty() || message.size() > 3 || message[0] == kSysexStart) return false;
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < message.size(); ++i) packed |= static_cast<std::uint32_t>(message[i]) << (8 * i);
    return win32stub::DeliverInputOnThisThread(device, packed);
}

void EmulatedUnit::SwitchOff() {
    std::lock_guard<std::mutex> lock(mutex);
    switchedOn = false;
    // Queued answers are dropped, but received messages stay for TakeReceived.
    pendingReplies.clear();
}

void EmulatedUnit::PowerUp() {
    std::lock_guard<std::mutex> lock(mutex);
    // Already on: the unit keeps its state. Otherwise it is replaced by a fresh one with the same
    // model and options.
    if (switchedOn) return;
    unit = mcu::Unit(model, unit.Options());
    switchedOn = true;
}

// The flag makes nested calls return 0, so only the outermost call on a thread loops.
std::size_t EmulatedUnit::SendReplies() {
    if (tSendingReplies) return 0;
    tSendingReplies = true;
    // A real exchange ends within a round or two (connection message, answer, confirmation).
    constexpr int kRounds = 8;
    std::size_t sent = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Bytes> replies;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The swap happens under the lock, but sending happens outside it. Send runs the
            // plug-in, whose output lands in the observer, which takes the same mutex.
            replies.swap(pendingReplies);
        }
        // The flag is cleared before each return, so the next outer call runs again.
        if (replies.empty()) {
            tSendingReplies = false;
            return sent;
        }
        // Each reply's Send may queue new replies, and the next round picks them up.
        for (const Bytes& reply : replies) Send(reply);
        sent += replies.size();
    }
    tSendingReplies = false;
    // After eight rounds that each found replies, the test fails with a copy of what is still
    // queued, taken under the lock.
    ADD_FAILURE() << "the unit and the plug-in keep answering each other; still queued:\n" << Hex([this] {
        std::lock_guard<std::mutex> lock(mutex);
        return pendingReplies;
    }());
    return sent;
}

// Takes the lock and returns the expression while it is held, so callers get a copy made under the
// lock.
#define MACKIE_LOCKED(expression)                    \
    std::lock_guard<std::mutex> lock(mutex); \
    return expression

std::string EmulatedUnit::Render() const { MACKIE_LOCKED(unit.Render()); }
std::string EmulatedUnit::LcdLine(int line) const { MACKIE_LOCKED(unit.LcdLine(line)); }
std::string EmulatedUnit::LcdCell(int line, int channel) const { MACKIE_LOCKED(unit.LcdCell(line, channel)); }
mcu::LedState EmulatedUnit::Led(std::uint8_t note) const { MACKIE_LOCKED(unit.Led(note)); }
std::uint16_t EmulatedUnit::Fader(int channel) const { MACKIE_LOCKED(unit.Fader(channel)); }
std::uint8_t EmulatedUnit::Ring(int channel) const { MACKIE_LOCKED(unit.Ring(channel)); }
std::uint8_t EmulatedUnit::MeterMode(int channel) const { MACKIE_LOCKED(unit.MeterMode(channel)); }
std::string EmulatedUnit::TimeDisplay() const { MACKIE_LOCKED(unit.TimeDisplay()); }
std::string EmulatedUnit::AssignmentDisplay() const { MACKIE_LOCKED(unit.AssignmentDisplay()); }
bool EmulatedUnit::Online() const { MACKIE_LOCKED(unit.Online()); }
bool EmulatedUnit::WaitingForHost() const { MACKIE_LOCKED(unit.WaitingForHost()); }
std::vector<std::string> EmulatedUnit::Problems() const { MACKIE_LOCKED(unit.Problems()); }
std::size_t EmulatedUnit::ReceivedCount() const { MACKIE_LOCKED(received.size()); }
std::set<std::thread::id> EmulatedUnit::SendingThreads() const { MACKIE_LOCKED(sendingThreads); }

#undef MACKIE_LOCKED

std::vector<Bytes> EmulatedUnit::TakeReceived() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Bytes> taken;
    // The swap leaves received empty, so the next take starts afresh.
    taken.swap(received);
    return taken;
}

// ---- Rig --------------------------------------------------------------------------------

Rig::Rig(std::uint32_t hostKind) {
    // The stub is reset first so no devices from an earlier rig remain. The core clock is then
    // made manual, starting at 10^12 ns (1000 s).
    win32stub::Reset();
    vekcore::utility::HighPrecisionTime::UseManualClock(true);
    vekcore::utility::HighPrecisionTime::SetManualNanos(1'000'000'000'000ull);
    hostsim::Host::Options options;
    options.hostKind = hostKind;
    host = std::make_unique<hostsim::Host>(options);
    plugin = std::make_unique<hostsim::LoadedPlugin>(*host, PluginPath());
    // Startup is only called when the entry call returned errNone. Either failure throws before
    // any instance exists.
    if (plugin->EntryResult() != errNone || plugin->Startup() != errNone)
        throw std::runtime_error("the plug-in does not start");
    instance = plugin->NewInstance();
}

Rig::~Rig() {
    // Teardown runs in reverse: instance, plug-in shutdown and unload, units, host, and finally
    // the stub and clock.
    if (instance != nullptr) plugin->DisposeInstance(instance);
    plugin->Shutdown();
    plugin.reset();
    units.clear();
    host.reset();
    win32stub::Reset();
    vekcore::utility::HighPrecisionTime::UseManualClock(false);
}

EmulatedUnit& Rig::AddUnit(std::uint8_t model, mcu::UnitOptions options) {
    // Numbering is 1-based and serves as both name suffix and product, e.g. an XT added third is
    // "XT 3" with product 3.
    const std::size_t number = units.size() + 1;
    // Mackie Control units announce themselves when asked who they are, as the simulator's do;
    // Logic Control units answer the device query instead.
    if (model == kModelMackieControl || model == kModelMackieControlXT) options.answerIdentityRequest = true;
    std::u16string name = model == kModelMackieControlXT || model == kModelLogicControlXT ? u"XT " : u"MCU ";
    name += Decimal(static_cast<std::uint32_t>(number));
    units.push_back(std::make_unique<EmulatedUnit>(model, name, static_cast<std::uint16_t>(number), std::move(options)));
    // A unit added after TickAfterEveryDelivery was turned on gets the hook too.
    if (tickAfterDelivery) TickAfterEveryDelivery();
    return *units.back();
}

void Rig::TickAfterEveryDelivery(bool on) {
    tickAfterDelivery = on;
    for (const auto& unit : units)
        unit->SetAfterDelivery(!on ? std::function<void()>() : [this] {
            host->SetCallRecording(false);
            Tick();
            host->SetCallRecording(true);
        });
}

std::u16string Rig::PortSettings(const std::vector<const EmulatedUnit*>& chain) {
    using vekcore::utility::UTF16String;
    vekcore::proplist::PropList settings;
    // Builds a "PortConfiguration" list holding devcnt and dev0..devN-1, each with devtype, in and
    // out. Position in the chain gives the dev number. The list is written as UTF-8 and returned
    // as UTF-16.
    vekcore::proplist::PropList& ports = settings.GetOrCreateList("PortConfiguration");
    ports.SetI32("devcnt", static_cast<std::int32_t>(chain.size()));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        vekcore::proplist::PropList& unit = ports.GetOrCreateList(("dev" + std::to_string(i)).c_str());
        unit.SetI32("devtype", chain[i]->Model());
        const std::u16string in = chain[i]->InputPortId();
        const std::u16string out = chain[i]->OutputPortId();
        unit.SetUTF16String("in", UTF16String(in.begin(), in.end()));
        unit.SetUTF16String("out", UTF16String(out.begin(), out.end()));
    }
    vekcore::utility::UTF8String text;
    vekcore::proplist::utils::WritePropList(text, settings);
    const UTF16String wide = vekcore::utility::UTF8to16(text);
    return std::u16string(wide.begin(), wide.end());
}

void Rig::Start() {
    std::vector<const EmulatedUnit*> chain;
    // The chain follows the order the units were added.
    for (const auto& unit : units) chain.push_back(unit.get());
    if (plugin->SetSettingsText(instance, PortSettings(chain)) != errNone)
        throw std::runtime_error("settings rejected");
    CreateSurface();
    // The queued state is delivered by the following Pump.
    host->QueueCurrentState();
    Pump();
    // The units' announcements arrived: the host's next tick paints them.
    Tick();
}

void Rig::CreateSurface() {
    surface = plugin->CreateSurface(instance);
    if (surface.result != errNone || surface.surface == nullptr) throw std::runtime_error("no surface");
}

void Rig::Pump() {
    // Window messages (device changes) are handled first, then host notifications, then the units'
    // answers.
    win32stub::PumpMessages();
    host->DeliverNotifications();
    // The units answer what the plug-in sent them meanwhile (a device query, say).
    for (const auto& unit : units) unit->SendReplies();
}

void Rig::Tick(int count) {
    for (int i = 0; i < count; ++i) host->UpdateTick();
}

void Rig::AdvanceMs(double milliseconds) {
    // Milliseconds become nanoseconds, truncated, e.g. 2.5 becomes 2,500,000.
    vekcore::utility::HighPrecisionTime::AdvanceManualNanos(static_cast<std::uint64_t>(milliseconds * 1e6));
}

std::vector<OrvexTrackId> Rig::AddTracks(int count) {
    std::vector<OrvexTrackId> tracks;
    for (int i = 0; i < count; ++i) {
        // Names are 1-based: AddTracks(3) makes "Track 1" to "Track 3" and returns their ids in
        // that order.
        const std::string name = "Track " + std::to_string(i + 1);
        tracks.push_back(Session().AddTrack(std::u16string(name.begin(), name.end())));
    }
    return tracks;
}

} // namespace mackietest
