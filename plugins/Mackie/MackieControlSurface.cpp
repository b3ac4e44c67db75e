// The surface object: construction, host binding, and the life cycle (configure, disconnect,
// suspend, resume, port-list changes) of its unit chain (UnitChain.h).
//
// Threads and locking.
// - Host threads call the surface-side suites (the notifications, UpdateTick, the command
//   entries), Configure, Disconnect, Suspend and Resume; the device-notification window's thread
//   (the thread that created the surface, pumping its messages) calls onPortListChanged. Each of
//   these entry points takes `stateMutex` for its whole work (EntryScope where the units' pictures
//   may change, flushing them on the way out). Nothing below an entry point takes it. A unit
//   that came online is painted whole at UpdateTick only: a host tells a new surface its state
//   between creating it and ticking it.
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

MackieControlSurface::MackieControlSurface(std::uint32_t hostKind, const OrvexBasicSuite* basicSuite)
    : hostKind(static_cast<HostFamily>(hostKind)),
      host(basicSuite),
      faderLaw(0.75f, 15.0f),
      devices(vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie")),
      lastMeterTime(vekcore::utility::HighPrecisionTime::GetTickCount()) {
    for (const DefaultAssignment& entry : DefaultAssignments(hostKind))
        assignments[entry.note] = Assignment{entry.context, entry.commandId};
    if (!devices.MidiHost()) return;   // without a MIDI host the surface never connects
    devices.MidiHost()->SetDeviceChangeCallback(boost::bind(&MackieControlSurface::onPortListChanged, this));
}

MackieControlSurface::~MackieControlSurface() {
    // A destructor must not throw. Disconnect fails only when memory runs out half-way; the
    // units it did not finish with are released below, their ports closing without a farewell.
    try {
        Disconnect();
    } catch (...) {
    }
    // The MIDI host may outlive us through an enumerator handle; it must not call back.
    if (devices.MidiHost()) devices.MidiHost()->SetDeviceChangeCallback(boost::function<void()>());
    {
        Lock lock(stateMutex);
        assignments.clear();
        messageHandlers.clear();
        buttonHandlers.clear();
    }
    // Outside the lock, as the port closes: the MIDI host goes with its device notifications.
    devices.Release();
    // The host's suites go with `host`.
}

void MackieControlSurface::BindHost(void* reference) {
    Lock lock(stateMutex);
    host.Bind(reference);
}

// ---- life cycle ---------------------------------------------------------------------------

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

    bool anyMaster = false;
    UnitChain::InputPorts inputsToListenTo;
    {
        Lock lock(stateMutex);
        selectedTrack = keptSelection;
        timeDigits = keptTime;
        devices.Assign(configs);
        channelCount = static_cast<std::uint32_t>(8 * devices.size());
        if (!devices.MidiHost()) return;

        buttonHandlers.clear();
        messageHandlers.clear();
        for (std::uint32_t u = 0; u < devices.size(); ++u) {
            const bool master = devices[u].IsMaster();
            anyMaster = anyMaster || master;
            buildHandlers(u, master, devices.size());
        }
        devices.OpenAll(inputsToListenTo);
        connected = true;
        if (anyMaster) buttonNames = std::make_unique<ButtonNameTable>();
    }
    UnitChain::ListenTo(inputsToListenTo, this);

    // Every unit's picture is the whole current state; each is painted once it announces
    // itself (or has had time to).
    EntryScope scope(*this);
    refreshPictures();
}

void MackieControlSurface::onPortListChanged() {
    UnitChain::InputPorts inputsToClose;
    UnitChain::InputPorts inputsToListenTo;
    {
        Lock lock(stateMutex);
        if (suspended) return;
        devices.OnPortListChanged(inputsToClose, inputsToListenTo);
    }
    UnitChain::CloseInputs(inputsToClose, this);
    UnitChain::ListenTo(inputsToListenTo, this);
}

void MackieControlSurface::Disconnect() {
    UnitChain::InputPorts inputsToClose;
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
            flushUnits(UnitChain::FlushAt::Now);
            for (std::uint32_t u = 0; u < devices.size(); ++u) sendCommand(u, protocol::GoOffline());
        }
        devices.Clear(inputsToClose);
        buttonHandlers.clear();
        messageHandlers.clear();
        channelCount = 0;
        buttonNames.reset();
    }
    UnitChain::CloseInputs(inputsToClose, this);
}

void MackieControlSurface::Suspend() {
    active = false;
    EntryScope scope(*this);
    // The units go dark before the host stops; their pictures are kept for Resume.
    for (SurfaceDevice& device : devices) device.picture.SetDark(true);
    flushUnits(UnitChain::FlushAt::Now);
    suspended = true;
}

void MackieControlSurface::Resume() {
    UnitChain::InputPorts inputsToClose;
    UnitChain::InputPorts inputsToListenTo;
    {
        EntryScope scope(*this);
        suspended = false;
        // Units plugged in or pulled out while suspended are opened or closed now: the device
        // change that told of it was not acted on, and no other may come.
        devices.OnPortListChanged(inputsToClose, inputsToListenTo);
        // What the host changed meanwhile is read again; the units may have been switched
        // off meanwhile, so each is sent everything.
        for (SurfaceDevice& device : devices) device.picture.SetDark(false);
        refreshPictures();
        for (std::uint32_t u = 0; u < devices.size(); ++u) repaintUnit(u);
    }
    UnitChain::CloseInputs(inputsToClose, this);
    UnitChain::ListenTo(inputsToListenTo, this);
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
    EntryScope scope(*this, UnitChain::FlushAt::Tick);
    runUpdateTick();
    return errNone;
}

} // namespace mackiecontroller
