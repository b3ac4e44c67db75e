// The surface object: construction, host binding, the unit chain and its ports, and the
// life cycle (configure, disconnect, suspend, resume, port-list changes).
//
// Threads and locking.
// - Host threads call the surface-side suites (the notifications, UpdateTick, the command
//   entries), Configure, Disconnect, Suspend and Resume; the device-notification window's thread
//   (the thread that created the surface, pumping its messages) calls onPortListChanged. Each of
//   these entry points takes `stateMutex` for its whole work (EntryScope where the units' pictures
//   may change, flushing them on the way out). Nothing below an entry point takes it.
// - MIDI drivers' threads deliver the units' input to OnMidiMessage, which takes `stateMutex` for
//   the dispatch. Its handlers call the host and set the units' pictures; they never send: the
//   next tick or entry point on a host thread sends what they changed.
// - A delivery holds the input port's listener lock while it calls OnMidiMessage, which then waits
//   for `stateMutex`. So the listener lock always comes first, and the surface never takes a
//   port's listener lock, or waits for the port's driver callbacks, while it holds `stateMutex`:
//   the chain operations create and open input ports and detach them under the lock, and add
//   themselves as listener (AddListener) or close them (Close, RemoveListener) only after
//   releasing it. Input that arrives between the open and the AddListener is dropped, as by any
//   port without listeners.
// - Output ports have no listener lock; they are used and closed under `stateMutex`.
#include "MackieControlSurface.h"

#include <boost/bind/bind.hpp>

#include "ButtonNameTable.h"
#include "HostStrings.h"
#include "vekcore/HighPrecisionTime.h"

namespace mackiecontroller {

namespace {

// How long the first paint of a unit whose ports just opened waits for the unit's
// announcement. Units answer the query within milliseconds; one that never answers is
// painted after this.
constexpr std::uint64_t kAnnounceWaitNanos = 100'000'000;

std::uint64_t AnnounceDeadline() {
    using vekcore::utility::HighPrecisionTime;
    return HighPrecisionTime::ConvertToNanos(HighPrecisionTime::GetTickCount()) + kAnnounceWaitNanos;
}

// Called without `stateMutex`: AddListener takes the port's listener lock, which a delivery
// holds while it waits for `stateMutex`. A port that another chain operation closed meanwhile
// delivers nothing any more; listening to it does no harm.
void ListenTo(std::vector<vekmidi::MidiInputPortPtr>& inputs, vekmidi::MidiListener* listener) {
    for (vekmidi::MidiInputPortPtr& port : inputs) port->AddListener(listener);
    inputs.clear();
}

// Under `stateMutex`, around openPorts: a unit's input port that is new is to be listened to.
void NoteNewInput(const SurfaceDevice& device, bool hadInput, std::vector<vekmidi::MidiInputPortPtr>& inputs) {
    if (!hadInput && device.inputPort) inputs.push_back(device.inputPort);
}

} // namespace

SurfaceDevice::SurfaceDevice(const DeviceConfig& config)
    : modelId(config.modelId), inputPortId(config.inputPortId), outputPortId(config.outputPortId),
      picture(config.modelId) {
    paramSlots.emplace(ParamSet::PanPlugIn, ParamSlots{});
    paramSlots.emplace(ParamSet::Eq, ParamSlots{});
}

MackieControlSurface::MackieControlSurface(std::uint32_t hostKind, const OrvexBasicSuite* basicSuite)
    : hostKind(static_cast<HostFamily>(hostKind)),
      host(basicSuite),
      faderLaw(0.75f, 15.0f),
      midiHost(vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie")),
      lastMeterTime(vekcore::utility::HighPrecisionTime::GetTickCount()) {
    for (const DefaultAssignment& entry : DefaultAssignments(hostKind))
        assignments[entry.note] = Assignment{entry.context, entry.commandId};
    if (!midiHost) return;   // without a MIDI host the surface never connects
    midiHost->SetDeviceChangeCallback(boost::bind(&MackieControlSurface::onPortListChanged, this));
}

MackieControlSurface::~MackieControlSurface() {
    Disconnect();
    // The MIDI host may outlive us through an enumerator handle; it must not call back.
    if (midiHost) midiHost->SetDeviceChangeCallback(boost::function<void()>());
    {
        Lock lock(stateMutex);
        assignments.clear();
        messageHandlers.clear();
        buttonHandlers.clear();
        devices.clear();
    }
    midiHost.reset();
    // The host's suites go with `host`.
}

void MackieControlSurface::BindHost(void* reference) {
    Lock lock(stateMutex);
    host.Bind(reference);
}

// ---- the unit chain ---------------------------------------------------------------------

void MackieControlSurface::Configure(const DeviceConfigList& configs) {
    // A new chain shows what the old one showed: the selection and the time, which
    // Disconnect forgets along with the old units, are kept across.
    std::int32_t keptSelection = 0;
    std::array<char, 10> keptTime{};
    {
        Lock lock(stateMutex);
        keptSelection = selectedTrack;
        keptTime = timeDigits;
    }
    if (connected) Disconnect();

    std::vector<SurfaceDevice> chain;
    chain.reserve(configs.size());
    for (const DeviceConfig& config : configs) chain.emplace_back(config);

    bool anyMaster = false;
    std::vector<vekmidi::MidiInputPortPtr> inputsToListenTo;
    {
        Lock lock(stateMutex);
        selectedTrack = keptSelection;
        timeDigits = keptTime;
        devices.swap(chain);
        channelCount = static_cast<std::uint32_t>(8 * devices.size());
        if (!midiHost) return;

        buttonHandlers.clear();
        messageHandlers.clear();
        for (std::uint32_t u = 0; u < devices.size(); ++u) {
            const bool master = devices[u].IsMaster();
            anyMaster = anyMaster || master;
            buildHandlers(u, master, devices.size());
            const bool hadInput = devices[u].inputPort != nullptr;
            openPorts(u);
            NoteNewInput(devices[u], hadInput, inputsToListenTo);
        }
        connected = true;
        if (anyMaster) buttonNames = std::make_unique<ButtonNameTable>();
    }
    // Old units (if any) went with `chain`; their ports were closed by Disconnect.
    ListenTo(inputsToListenTo, this);

    // Every unit's picture is the whole current state; each is painted once it announces
    // itself (or has had time to).
    EntryScope scope(*this);
    refreshPictures();
}

void MackieControlSurface::openPorts(std::uint32_t unit) {
    SurfaceDevice& device = devices[unit];
    if (!device.inputPort && !device.inputPortId.empty()) {
        device.inputPort = vekmidi::CreateMidiInputPort(midiHost, device.inputPortId, unit);
        if (device.inputPort) {
            device.inputPort->Open();   // a refused open leaves the unit deaf; nothing to report
            // The caller adds the surface as listener once it has released `stateMutex`.
        }
    }
    if (!device.outputPort && !device.outputPortId.empty()) {
        device.outputPort = vekmidi::CreateMidiOutputPort(midiHost, device.outputPortId, unit);
        if (device.outputPort) {
            device.outputPort->Open();
            // What the unit shows now is unknown: the next paint sends it everything, once
            // the unit has had time to announce itself.
            device.picture.MarkUnsent();
            device.repaintWanted = false;
            device.announceDeadline = AnnounceDeadline();
            // Straight to the port, not through the unit send: it greets the unit even while
            // the surface is suspended.
            const protocol::Message request = protocol::IdentityRequest();
            device.outputPort->SendMessage(request.data(), request.size);
            // A Logic Control switched on before its port opened announced itself to nobody
            // and stays dark until it is answered: ask it to announce itself again. Mackie
            // Control units need no answer, and their announcement would only repaint them.
            if (protocol::NeedsConnectionAnswer(device.modelId)) {
                const protocol::Message query = protocol::DeviceQuery(device.modelId);
                device.outputPort->SendMessage(query.data(), query.size);
            }
        }
    }
}

void MackieControlSurface::detachPorts(SurfaceDevice& device, std::vector<vekmidi::MidiInputPortPtr>& inputsToClose) {
    if (device.inputPort) inputsToClose.push_back(std::move(device.inputPort));
    device.inputPort.reset();
    if (device.outputPort) {
        device.outputPort->Close();
        device.outputPort.reset();
    }
}

void MackieControlSurface::closeDetachedInputs(std::vector<vekmidi::MidiInputPortPtr>& inputs) {
    // Called without `stateMutex`: Close waits for the port's driver callbacks, and
    // RemoveListener for a delivery in progress, either of which may be waiting for the lock.
    for (vekmidi::MidiInputPortPtr& port : inputs) {
        port->Close();
        port->RemoveListener(this);
    }
    inputs.clear();
}

void MackieControlSurface::onPortListChanged() {
    std::vector<vekmidi::MidiInputPortPtr> inputsToClose;
    std::vector<vekmidi::MidiInputPortPtr> inputsToListenTo;
    {
        Lock lock(stateMutex);
        if (suspended || !midiHost) return;
        vekmidi::MidiPortEnumeratorPtr enumerator = vekmidi::CreateMidiPortEnumerator(midiHost);
        if (!enumerator) return;
        const vekmidi::MidiInputPortList inputs = enumerator->GetInputPorts();
        const vekmidi::MidiOutputPortList outputs = enumerator->GetOutputPorts();
        auto inputPresent = [&](const std::u16string& id) { return inputs.portsByID.count(id) != 0; };
        auto outputPresent = [&](const std::u16string& id) { return outputs.portsByID.count(id) != 0; };

        for (std::uint32_t u = 0; u < devices.size(); ++u) {
            SurfaceDevice& device = devices[u];
            const bool lost = (device.inputPort && !inputPresent(device.inputPort->GetID())) ||
                              (device.outputPort && !outputPresent(device.outputPort->GetID()));
            // A unit unplugged and plugged in again before this thread saw either change is
            // present by its identity strings, but its ports hold the handles of the device that
            // went. Such a unit is closed and opened again at once: no further change may come.
            const bool replugged = !lost && ((device.inputPort && !device.inputPort->IsDeviceAlive()) ||
                                             (device.outputPort && !device.outputPort->IsDeviceAlive()));
            const bool gained = (!device.inputPort && inputPresent(device.inputPortId)) ||
                                (!device.outputPort && outputPresent(device.outputPortId));
            if (lost) {
                detachPorts(device, inputsToClose);
            } else if (replugged) {
                detachPorts(device, inputsToClose);
                openPorts(u);
                NoteNewInput(device, false, inputsToListenTo);
            } else if (gained) {
                const bool hadInput = device.inputPort != nullptr;
                openPorts(u);
                NoteNewInput(device, hadInput, inputsToListenTo);
            }
        }
    }
    closeDetachedInputs(inputsToClose);
    ListenTo(inputsToListenTo, this);
}

void MackieControlSurface::Disconnect() {
    std::vector<vekmidi::MidiInputPortPtr> inputsToClose;
    {
        Lock lock(stateMutex);
        if (connected) {
            connected = false;
            selectedTrack = 0;
            // Units are left dark and blank, LCD meters off, then told the host went offline.
            for (SurfaceDevice& device : devices) {
                UnitState& picture = device.picture;
                picture.SetDark(true);
                picture.SetAssignment(protocol::kDisplayBlank, protocol::kDisplayBlank);
                for (std::uint8_t j = 0; j < UnitState::kTimeDigits; ++j) picture.SetTimeDigit(j, ' ');
                for (std::uint8_t c = 0; c < 8; ++c) picture.SetMeterMode(c, protocol::kMeterSignalLed);
            }
            flushUnits(true);
            for (std::uint32_t u = 0; u < devices.size(); ++u) sendCommand(u, protocol::GoOffline());
            for (SurfaceDevice& device : devices) detachPorts(device, inputsToClose);
        }
        devices.clear();
        buttonHandlers.clear();
        messageHandlers.clear();
        channelCount = 0;
        buttonNames.reset();
    }
    closeDetachedInputs(inputsToClose);
}

void MackieControlSurface::Suspend() {
    active = false;
    EntryScope scope(*this);
    // The units go dark before the host stops; their pictures are kept for Resume.
    for (SurfaceDevice& device : devices) device.picture.SetDark(true);
    flushUnits(true);
    suspended = true;
}

void MackieControlSurface::Resume() {
    {
        EntryScope scope(*this);
        suspended = false;
        // What the host changed meanwhile is read again; the units may have been switched
        // off meanwhile, so each is sent everything.
        for (SurfaceDevice& device : devices) device.picture.SetDark(false);
        refreshPictures();
        for (std::uint32_t u = 0; u < devices.size(); ++u) repaintUnit(u);
    }
    active = true;
}

// ---- assignments as the settings see them -----------------------------------------------

bool MackieControlSurface::HasButtonNames() const {
    Lock lock(stateMutex);
    return buttonNames != nullptr;
}

std::map<std::uint32_t, Assignment> MackieControlSurface::GetAssignments() const {
    Lock lock(stateMutex);
    return assignments;
}

void MackieControlSurface::SetAssignmentFor(std::uint32_t note, const Assignment* assignment) {
    Lock lock(stateMutex);
    if (assignment == nullptr)
        assignments.erase(note);
    else
        assignments[note] = *assignment;
}

// ---- ControlSurfaceBase -------------------------------------------------------------------

OrvexErr MackieControlSurface::GetSurfaceName(OrvexString* outName) {
    static const std::u16string name = u"MackieControlSurface";
    if (outName == nullptr) return errBadParameter;
    if (host.Strings() == nullptr) return errNotImplemented;
    return MakeHostString(host.Strings(), name, outName);
}

OrvexErr MackieControlSurface::GetU32Property(std::uint32_t* outValue) {
    if (outValue == nullptr) return errBadParameter;
    *outValue = 0;
    return errNone;
}

OrvexErr MackieControlSurface::GetTransportInterface(orvexsdk::ControlSurfaceTransportBase** outTransport) {
    if (outTransport == nullptr) return errBadParameter;
    *outTransport = this;
    return errNone;
}

OrvexErr MackieControlSurface::GetMixerInterface(orvexsdk::ControlSurfaceMixerBase** outMixer) {
    if (outMixer == nullptr) return errBadParameter;
    *outMixer = this;
    return errNone;
}

OrvexErr MackieControlSurface::GetCommandInterface(orvexsdk::ControlSurfaceCommandBase** outCommand) {
    if (outCommand == nullptr) return errBadParameter;
    *outCommand = this;
    return errNone;
}

OrvexErr MackieControlSurface::UpdateTick() {
    if (!active) return errNone;
    EntryScope scope(*this);
    runUpdateTick();
    return errNone;
}

} // namespace mackiecontroller
