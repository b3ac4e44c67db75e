/*
 * Builds one shared host with the plug-in loaded and two emulated units, each on its own pair of
 * virtual MIDI devices, and turns fuzzer bytes into the events that drive a surface. Each unit's
 * output observer passes what the plug-in sends to that unit's emulator and queues the replies
 * under the unit's mutex. Pump and SendReplies later inject those replies as input. An input runs
 * NewInstance and StartSurface, then any mix of Tick, Pump, HostChange and the Deliver calls, and
 * ends in EndRun, or in EndInput for the long-lived surface. Both check the oracles and put the
 * session back.
 */
#include "FuzzRig.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "vekcore/HighPrecisionTime.h"
#include "win32stub/VirtualMidi.h"

namespace mackiefuzz {

namespace {

// The devices' info and PortId both use this constant, so the port ids written into chainText
// carry the same manufacturer number as the devices themselves.
constexpr std::uint16_t kManufacturer = 65;

// Each decimal digit is ASCII, so it widens one-to-one to a UTF-16 code unit; for example 65
// becomes u"65".
std::u16string Decimal(std::uint32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Track names are 1-based: index 0 gives "Track 1". The constructor and ResetSession both use this
// name, so a renamed track can be recognised and set back.
std::u16string TrackName(int index) { return u"Track " + Decimal(static_cast<std::uint32_t>(index + 1)); }

// Findings already reported and left to the engine's owners, so that the fuzzers look past
// them for new ones. The engine says goodbye to every unit with the Mackie Control's
// go-offline message, which an extender takes all the same.
bool IsKnownFinding(const std::string& problem) {
    // Both substrings must appear in the same problem; a message that matches only one of them is
    // still reported.
    return problem.find("0F 7F F7: sysex for model 0x14") != std::string::npos &&
           problem.find("taken as go offline") != std::string::npos;
}

// Settings or a user may give a port another unit type than the unit on it has (or a type byte
// of no unit at all, which stored settings may hold): the plug-in
// then talks to it as that type (master displays to an extender, its sysex header), which the
// unit ignores. Malformed messages are still findings.
bool IsModelMismatch(const std::string& problem) {
    // Matching any one of the three substrings is enough. Only EndRun consults this, and only
    // while ExpectModelMismatch(true) is set; CheckRunning never skips these problems.
    return problem.find("sysex for model") != std::string::npos ||
           problem.find("sysex for unknown model") != std::string::npos ||
           problem.find("to an extender") != std::string::npos;
}

} // namespace

// The message is flushed before abort, because abort ends the process without unwinding.
void Fail(const std::string& what) {
    std::fprintf(stderr, "mackie fuzz oracle: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

Bytes Input::Some(std::size_t max) {
    // The count is one byte taken modulo max+1, so it falls in 0..max; for example max 40 and byte
    // 200 give 200 % 41 = 36. With max 0 no byte is read at all. If the input runs out first,
    // fewer bytes come back.
    const std::size_t count = max == 0 ? 0 : Byte() % (max + 1);
    Bytes bytes;
    for (std::size_t i = 0; i < count && !Empty(); ++i) bytes.push_back(Byte());
    return bytes;
}

std::u16string Input::Text(std::size_t max) {
    // The length is chosen the same way as in Some. Each code unit then costs one byte, or three
    // for the escape.
    const std::size_t count = max == 0 ? 0 : Byte() % (max + 1);
    std::u16string text;
    for (std::size_t i = 0; i < count && !Empty(); ++i) {
        // Bytes below 0x80 stay as they are. Bytes 0x80–0xFE shift down by 0x20 to 0x60–0xDE, so
        // for example 0x90 becomes 0x70. The two bytes after an 0xFF are read low byte first.
        const std::uint8_t b = Byte();
        // 0xFF escapes to any UTF-16 code unit (surrogates and zero included).
        text.push_back(b == 0xFF ? static_cast<char16_t>(U16()) : static_cast<char16_t>(b < 0x80 ? b : b - 0x20));
    }
    return text;
}

Bytes Input::Rest() {
    // Copies from the current position to the end and moves the position to the end, so Empty()
    // holds afterwards.
    Bytes bytes(data + position, data + size);
    position = size;
    return bytes;
}

FuzzRig& FuzzRig::Get() {
    static FuzzRig* rig = new FuzzRig();   // lives as long as the process; libFuzzer exits without unwinding
    return *rig;
}

FuzzRig::FuzzRig() {
    // Host time now runs on the manual clock, which Tick advances.
    vekcore::utility::HighPrecisionTime::UseManualClock(true);
    host = std::make_unique<hostsim::Host>();
    // A long run: nothing grows without bound.
    host->SetCallRecording(false);
    host->SetLogLimit(16);
    for (int i = 0; i < kTracks; ++i) {
        const OrvexTrackId track = host->GetSession().AddTrack(TrackName(i));
        tracks.push_back(track);
        // Slot 1 holds Pan and Width and slot 2 holds Gain. ResetSession checks for exactly these
        // values and restores them when any differs.
        host->GetSession().SetParameters(track, 1, {{u"Pan", 0.5f, {}}, {u"Width", 1.0f, u"100%"}});
        host->GetSession().SetParameters(track, 2, {{u"Gain", 0.5f, {}}});
    }
    plugin = std::make_unique<hostsim::LoadedPlugin>(*host, MACKIE_PLUGIN_PATH);
    if (plugin->EntryResult() != errNone || plugin->Startup() != errNone) Fail("the plug-in does not start");
    // The snapshot is taken after startup and before any instance exists; EndRun requires the
    // total to return to it.
    baselineAcquisitions = host->OutstandingTotal();

    // units[kMaster] gets model 0x14 and units[kExtender] gets 0x15. The same bytes are written
    // into chainText as devtype, and a fresh emulator is made with them in EndRun.
    const std::uint8_t models[2] = {0x14, 0x15};
    const char16_t* names[2] = {u"Fuzz MCU", u"Fuzz XT"};
    for (std::size_t u = 0; u < 2; ++u) {
        EmulatedUnit& unit = units[u];
        unit.model = models[u];
        unit.name = names[u];
        unit.emulator = std::make_unique<mcu::Unit>(unit.model);
        win32stub::DeviceInfo info;
        info.manufacturer = kManufacturer;
        // The product number is the unit index plus one, matching the second number in PortId.
        info.product = static_cast<std::uint16_t>(u + 1);
        info.name = unit.name;
        unit.inputDevice = win32stub::AddInputDevice(info);
        unit.outputDevice = win32stub::AddOutputDevice(info);
        // Capture is turned off; the observer below takes each sent message instead. The lambda
        // holds a reference to an element of units. The rig is never destroyed, so the reference
        // stays valid even after EndRun replaces the emulator.
        win32stub::SetOutputCapture(unit.outputDevice, false);
        win32stub::SetOutputObserver(unit.outputDevice, [&unit](const win32stub::SentMessage& message) {
            // The mutex guards the emulator and its reply queue, which SendReplies, CheckRunning
            // and EndRun also use.
            std::lock_guard<std::mutex> lock(unit.mutex);
            for (Bytes& reply : unit.emulator->Receive(message.bytes.data(), message.bytes.size()))
                unit.replies.push_back(std::move(reply));
        });
    }
    win32stub::PumpMessages();   // the arrivals, to nobody yet

    // A property map whose PortConfiguration holds devcnt 2 and then dev0 and dev1. Each device
    // entry has its devtype and its in and out port ids.
    chainText = u"<?xml version='1.0'?>\n<prop.map version='4'>\n<prop.list>\n"
                u"<prop.pair><key>PortConfiguration</key><prop.list>\n"
                u"<prop.pair><key>devcnt</key><int type='i32' size='4'>2</int></prop.pair>\n";
    for (std::size_t u = 0; u < 2; ++u) {
        chainText += u"<prop.pair><key>dev" + Decimal(static_cast<std::uint32_t>(u)) + u"</key><prop.list>\n" +
                     u"<prop.pair><key>devtype</key><int type='i32' size='4'>" + Decimal(units[u].model) +
                     u"</int></prop.pair>\n" + u"<prop.pair><key>in</key><ustring>" + PortId(u, true) +
                     u"</ustring></prop.pair>\n" + u"<prop.pair><key>out</key><ustring>" + PortId(u, false) +
                     u"</ustring></prop.pair>\n</prop.list></prop.pair>\n";
    }
    chainText += u"</prop.list></prop.pair>\n</prop.list>\n</prop.map>\n";
}

// For example, unit 1 as input gives u"MMEIN:65:2:Fuzz XT".
std::u16string FuzzRig::PortId(std::size_t unit, bool input) const {
    return std::u16string(input ? u"MMEIN:" : u"MMEOUT:") + Decimal(kManufacturer) + u":" +
           Decimal(static_cast<std::uint32_t>(unit + 1)) + u":" + units[unit].name;
}

OrvexInstanceData FuzzRig::NewInstance() {
    OrvexInstanceData instance = plugin->NewInstance();
    if (instance == nullptr) Fail("NewInstanceData failed");
    return instance;
}

hostsim::SurfaceInterfaces FuzzRig::StartSurface(OrvexInstanceData instance) {
    // The settings must be in place before CreateSurface, so the surface opens the chain's ports.
    if (plugin->SetSettingsText(instance, chainText) != errNone) Fail("the chain's settings were refused");
    hostsim::SurfaceInterfaces surface = plugin->CreateSurface(instance);
    if (surface.result != errNone || surface.surface == nullptr) Fail("CreateSurface failed");
    // The host's current state is queued, and Pump then delivers it together with the units'
    // answers to what the new surface sent.
    host->QueueCurrentState();
    Pump();
    return surface;
}

void FuzzRig::Tick() {
    // 10'000'000 ns is 10 ms.
    vekcore::utility::HighPrecisionTime::AdvanceManualNanos(10'000'000);
    host->UpdateTick();
    Pump();
}

void FuzzRig::Pump() {
    // Device messages come first, then host notifications, then replies. That order lets replies
    // caused by the first two steps go back within the same call.
    win32stub::PumpMessages();
    host->DeliverNotifications();
    SendReplies();
}

void FuzzRig::DeliverShort(std::size_t unit, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    // The status goes in the low byte, then data1, then data2; for example 0x90, 0x3C, 0x7F pack
    // to 0x007F3C90.
    const std::uint32_t packed = status | static_cast<std::uint32_t>(data1) << 8 | static_cast<std::uint32_t>(data2) << 16;
    win32stub::DeliverInputOnThisThread(units[unit].inputDevice, packed);
}

void FuzzRig::DeliverSysex(std::size_t unit, const Bytes& bytes) {
    // The call waits only if the injection was accepted; otherwise it would wait on something that
    // was never queued.
    if (win32stub::InjectInput(units[unit].inputDevice, bytes))
        win32stub::WaitForInputDelivered(units[unit].inputDevice);
}

void FuzzRig::SendReplies() {
    // A real exchange ends within a round or two; a unit and a plug-in answering each other
    // for ever would be a finding of its own.
    for (int round = 0; round < 8; ++round) {
        bool any = false;
        for (EmulatedUnit& unit : units) {
            std::vector<Bytes> replies;
            {
                std::lock_guard<std::mutex> lock(unit.mutex);
                // The queue is swapped out under the lock and injected outside it. Replies the
                // observer adds during injection land in the now-empty queue and are sent in the
                // next round.
                replies.swap(unit.replies);
            }
            for (const Bytes& reply : replies) {
                any = true;
                if (win32stub::InjectUnitBytes(unit.inputDevice, reply)) win32stub::WaitForInputDelivered(unit.inputDevice);
            }
        }
        // The loop stops at the first round with no replies. After 8 rounds anything still queued
        // stays for the next call.
        if (!any) return;
    }
}

void FuzzRig::HostChange(std::uint8_t kind, std::uint32_t value) {
    hostsim::Session& session = Session();
    // The low bits pick the track and bit 8 is the on/off flag. For example value 0x123 gives
    // track index 291 % 20 = 11, with on set.
    const OrvexTrackId track = tracks[value % tracks.size()];
    const bool on = (value >> 8 & 1) != 0;
    switch (kind % 12) {
        case 0: {
            static const char16_t* const names[] = {u"Kick", u"", u"A very long track name indeed", u"Fl\u00f6te",
                                                    u"\U0001F3B8 Gtr", u"Tab\there"};
            session.RenameTrack(track, names[(value >> 8) % 6]);
            break;
        }
        // The byte maps to (b - 200) * 0.5 dB, so the range runs from -100 to 27.5.
        case 1: session.SetVolume(track, static_cast<float>(static_cast<int>(value >> 8 & 0xFF) - 200) * 0.5f); break;
        case 2: session.SetTrackState(track, (value >> 9) % 3, on); break;
        // Switching off selects track 0, which is also what ResetSession restores.
        case 3: session.SelectTrack(on ? track : 0); break;
        case 4: session.SetFirstChannel((value >> 8) % 24); break;
        case 5: session.SetPlaying(on); break;
        case 6: session.SetRecording(on); break;
        case 7: {
            static const char16_t* const texts[] = {u"00:01:02:03", u"1.2.3", u"12345678901", u"-1:00", u"", u"::::",
                                                    u"999:59:59.999", u"1|2|240"};
            // Bits 8 and up choose the display with % 6, and bits 11 and up choose the text with %
            // 8, so the two choices overlap in bits.
            session.SetTimeDisplay((value >> 8) % 6, std::u16string(texts[(value >> 11) % 8]));
            break;
        }
        // The level runs from 0 to 2.55.
        case 8: session.SetLevel(track, static_cast<float>(value >> 8 & 0xFF) / 100.0f); break;
        case 9: session.SetAutomationMode(track, (value >> 8) % 5); break;
        case 10: session.SetRewinding(on); break;
        // Bit 9 chooses slot 1 or 2. Parameter 0 of that slot gets a value from 0 to 1 taken from
        // bits 10–17.
        case 11: session.SetParameterValue(track, 1 + ((value >> 9) & 1), 0, static_cast<float>(value >> 10 & 0xFF) / 255.0f); break;
    }
    host->DeliverNotifications();
}

void FuzzRig::ResetSession() {
    // Only what differs is set back: each change is a notification the surface handles.
    hostsim::Session& session = Session();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const OrvexTrackId id = tracks[i];
        const hostsim::Track track = session.GetTrack(id);
        if (track.name != TrackName(static_cast<int>(i))) session.RenameTrack(id, TrackName(static_cast<int>(i)));
        if (track.volumeDb != 0.0f) session.SetVolume(id, 0.0f);
        if (track.level != 0.0f) session.SetLevel(id, 0.0f);
        for (std::uint32_t kind = 0; kind < 3; ++kind)
            if (track.State(kind)) session.SetTrackState(id, kind, false);
        if (track.automationMode != 0) session.SetAutomationMode(id, 0);
        if (track.parameters[1].size() != 2 || track.parameters[1][0].value != 0.5f || track.parameters[1][1].value != 1.0f ||
            track.parameters[2].size() != 1 || track.parameters[2][0].value != 0.5f) {
            session.SetParameters(id, 1, {{u"Pan", 0.5f, {}}, {u"Width", 1.0f, u"100%"}});
            session.SetParameters(id, 2, {{u"Gain", 0.5f, {}}});
        }
    }
    if (session.SelectedTrack() != 0) session.SelectTrack(0);
    // The first channel and the host flag are set unconditionally.
    session.SetFirstChannel(0);
    session.SetHostFlag(false);
    const hostsim::TransportState transport = session.Transport();
    if (transport.playing) session.SetPlaying(false);
    if (transport.recording) session.SetRecording(false);
    if (transport.rewinding) session.SetRewinding(false);
    if (transport.fastForwarding) session.SetFastForwarding(false);
    // Display 1 with no text is the state ResetSession restores.
    if (transport.timeFormat != 1 || transport.timeText) session.SetTimeDisplay(1, std::nullopt);
    session.ClearCommandsRun();
    host->DeliverNotifications();
}

FuzzRig::Running& FuzzRig::BeginInput() {
    // The instance and surface are made lazily. The acquisition count is taken once the surface is
    // up, so CheckRunning compares against the running surface and not the plug-in baseline.
    if (running.instance == nullptr) {
        running.instance = NewInstance();
        running.surface = StartSurface(running.instance);
        runningAcquisitions = host->OutstandingTotal();
        inputsOnSurface = 0;
    }
    return running;
}

void FuzzRig::EndInput(bool chainChanged) {
    // Because of short-circuiting, the counter does not advance when the chain changed. running is
    // cleared before EndRun, so the next BeginInput builds a fresh instance.
    if (chainChanged || ++inputsOnSurface >= kInputsPerSurface) {
        const OrvexInstanceData instance = running.instance;
        running = Running{};
        EndRun(instance);
        return;
    }
    CheckRunning();
}

// What holds between inputs while the surface runs: no misuse, no host string held, the
// surface's suites acquired once, nothing the units rejected; then the session as it was.
void FuzzRig::CheckRunning() {
    // The tick runs first, so pending notifications and replies are handled before the checks read
    // their results.
    Tick();
    const std::vector<std::string> misuses = host->Misuses();
    if (!misuses.empty()) Fail("host misuse: " + misuses.front());
    if (host->LiveStrings() != 0) Fail(std::to_string(host->LiveStrings()) + " host strings held between inputs");
    if (host->OutstandingTotal() != runningAcquisitions)
        Fail("suite acquisitions changed while the surface ran: " +
             std::to_string(host->OutstandingTotal() - runningAcquisitions));
    for (EmulatedUnit& unit : units) {
        std::lock_guard<std::mutex> lock(unit.mutex);
        for (const std::string& problem : unit.emulator->Problems()) {
            if (IsKnownFinding(problem)) continue;
            Fail("the emulated unit " + std::string(unit.name.begin(), unit.name.end()) +
                 " rejected what it was sent: " + problem);
        }
        // Problems are cleared so the next input reports only its own, while the emulator keeps
        // its state along with the surface.
        unit.emulator->ClearProblems();
    }
    ResetSession();
    // Pumping delivers the surface's reactions to the reset, along with the units' replies to it.
    Pump();
}

void FuzzRig::EndRun(OrvexInstanceData instance) {
    // The instance is disposed before the checks, because they look for anything its disposal
    // should have released.
    if (plugin->DisposeInstance(instance) != errNone) Fail("DisposeInstanceData failed");
    const std::vector<std::string> misuses = host->Misuses();
    if (!misuses.empty()) Fail("host misuse: " + misuses.front());
    if (host->LiveStrings() != 0) Fail(std::to_string(host->LiveStrings()) + " host strings left over");
    if (host->OutstandingTotal() != baselineAcquisitions)
        Fail("suite acquisitions left over: " + std::to_string(host->OutstandingTotal() - baselineAcquisitions));
    for (EmulatedUnit& unit : units) {
        if (win32stub::IsInputOpen(unit.inputDevice) || win32stub::IsOutputOpen(unit.outputDevice))
            Fail("a device is left open after the instance went");
        std::lock_guard<std::mutex> lock(unit.mutex);
        for (const std::string& problem : unit.emulator->Problems()) {
            if (IsKnownFinding(problem)) continue;
            if (modelMismatchExpected && IsModelMismatch(problem)) continue;
            Fail("the emulated unit " + std::string(unit.name.begin(), unit.name.end()) +
                 " rejected what it was sent: " + problem);
        }
        // Each unit gets a new emulator and an empty queue. The observer reaches the emulator
        // through the unit, so later messages go to the new one.
        unit.emulator = std::make_unique<mcu::Unit>(unit.model);
        unit.replies.clear();
    }
    ResetSession();
}

} // namespace mackiefuzz
