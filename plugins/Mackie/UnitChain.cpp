#include "UnitChain.h"

#include "vekcore/HighPrecisionTime.h"

namespace mackiecontroller {

namespace {

// How long the first paint of a unit whose ports just opened waits for the unit's
// announcement. Units answer the query within milliseconds; one that never answers is
// painted after this.
constexpr std::uint64_t kAnnounceWaitNanos = 100'000'000;

std::uint64_t NowNanos() {
    using vekcore::utility::HighPrecisionTime;
    return HighPrecisionTime::ConvertToNanos(HighPrecisionTime::GetTickCount());
}

} // namespace

SurfaceDevice::SurfaceDevice(const DeviceConfig& config)
    : modelId(config.modelId), inputPortId(config.inputPortId), outputPortId(config.outputPortId),
      picture(config.modelId) {}

UnitChain::UnitChain(vekmidi::MidiHostPtr host) : midiHost(std::move(host)) {}

// ---- life cycle ---------------------------------------------------------------------------

void UnitChain::Assign(const DeviceConfigList& configs) {
    units.clear();
    units.reserve(configs.size());
    for (const DeviceConfig& config : configs) units.emplace_back(config);
    announced = false;
}

void UnitChain::OpenAll(InputPorts& toListen) {
    for (std::uint32_t u = 0; u < units.size(); ++u) openPorts(u, toListen);
}

void UnitChain::Clear(InputPorts& toClose) {
    for (SurfaceDevice& unit : units) detachPorts(unit, toClose);
    units.clear();
    announced = false;
}

void UnitChain::Release() {
    units.clear();
    midiHost.reset();
}

void UnitChain::openPorts(std::uint32_t u, InputPorts& toListen) {
    if (!midiHost) return;
    SurfaceDevice& unit = units[u];
    if (!unit.inputPort && !unit.inputPortId.empty()) {
        unit.inputPort = vekmidi::CreateMidiInputPort(midiHost, unit.inputPortId, u);
        if (unit.inputPort) {
            unit.inputPort->Open();   // a refused open leaves the unit deaf; nothing to report
            // Listened to once the caller has released the surface's lock.
            toListen.push_back(unit.inputPort);
        }
    }
    if (!unit.outputPort && !unit.outputPortId.empty()) {
        unit.outputPort = vekmidi::CreateMidiOutputPort(midiHost, unit.outputPortId, u);
        if (unit.outputPort) {
            unit.outputPort->Open();
            // What the unit shows now is unknown: the next paint sends it everything, once
            // the unit has had time to announce itself.
            unit.picture.MarkUnsent();
            unit.repaintWanted = false;
            unit.announceDeadline = NowNanos() + kAnnounceWaitNanos;
            // Straight to the port, not through the picture: it greets the unit even while
            // the surface is suspended.
            const protocol::Message request = protocol::IdentityRequest();
            unit.outputPort->SendMessage(request.data(), request.size);
            // A Logic Control switched on before its port opened announced itself to nobody
            // and stays dark until it is answered: ask it to announce itself again. Mackie
            // Control units need no answer, and their announcement would only repaint them.
            if (protocol::NeedsConnectionAnswer(unit.modelId)) {
                const protocol::Message query = protocol::DeviceQuery(unit.modelId);
                unit.outputPort->SendMessage(query.data(), query.size);
            }
        }
    }
}

void UnitChain::detachPorts(SurfaceDevice& unit, InputPorts& toClose) {
    if (unit.inputPort) toClose.push_back(std::move(unit.inputPort));
    unit.inputPort.reset();
    if (unit.outputPort) {
        unit.outputPort->Close();
        unit.outputPort.reset();
    }
}

void UnitChain::OnPortListChanged(InputPorts& toClose, InputPorts& toListen) {
    if (!midiHost) return;
    vekmidi::MidiPortEnumeratorPtr enumerator = vekmidi::CreateMidiPortEnumerator(midiHost);
    if (!enumerator) return;
    const vekmidi::MidiInputPortList inputs = enumerator->GetInputPorts();
    const vekmidi::MidiOutputPortList outputs = enumerator->GetOutputPorts();
    auto inputPresent = [&](const std::u16string& id) { return inputs.portsByID.count(id) != 0; };
    auto outputPresent = [&](const std::u16string& id) { return outputs.portsByID.count(id) != 0; };

    for (std::uint32_t u = 0; u < units.size(); ++u) {
        SurfaceDevice& unit = units[u];
        const bool lost = (unit.inputPort && !inputPresent(unit.inputPort->GetID())) ||
                          (unit.outputPort && !outputPresent(unit.outputPort->GetID()));
        // A unit unplugged and plugged in again before this thread saw either change is
        // present by its identity strings, but its ports hold the handles of the device that
        // went. Such a unit is closed and opened again at once: no further change may come.
        const bool replugged = !lost && ((unit.inputPort && !unit.inputPort->IsDeviceAlive()) ||
                                         (unit.outputPort && !unit.outputPort->IsDeviceAlive()));
        const bool gained = (!unit.inputPort && inputPresent(unit.inputPortId)) ||
                            (!unit.outputPort && outputPresent(unit.outputPortId));
        if (lost) {
            detachPorts(unit, toClose);
        } else if (replugged) {
            detachPorts(unit, toClose);
            openPorts(u, toListen);
        } else if (gained) {
            openPorts(u, toListen);
        }
    }
}

void UnitChain::CloseInputs(InputPorts& inputs, vekmidi::MidiListener* listener) {
    // Close waits for the port's driver callbacks, and RemoveListener for a delivery in
    // progress, either of which may be waiting for the surface's lock.
    for (vekmidi::MidiInputPortPtr& port : inputs) {
        port->Close();
        port->RemoveListener(listener);
    }
    inputs.clear();
}

void UnitChain::ListenTo(InputPorts& inputs, vekmidi::MidiListener* listener) {
    // AddListener takes the port's listener lock, which a delivery holds while it waits for
    // the surface's lock. A port that another chain operation closed meanwhile delivers
    // nothing any more; listening to it does no harm.
    for (vekmidi::MidiInputPortPtr& port : inputs) port->AddListener(listener);
    inputs.clear();
}

// ---- the wire -----------------------------------------------------------------------------

bool UnitChain::TakeAnnouncements() {
    if (!announced) return false;
    announced = false;
    for (SurfaceDevice& unit : units) {
        if (!unit.repaintWanted) continue;
        // The unit has been switched on, or answers the query sent when its port opened.
        // Either way it is painted now, once.
        unit.repaintWanted = false;
        unit.announceDeadline = 0;
        unit.picture.MarkUnsent();
    }
    return true;
}

void UnitChain::Flush(FlushAt when) {
    std::uint64_t now = 0;   // read once, when a unit waits for its announcement
    for (SurfaceDevice& unit : units) {
        // The idle tick's case: nothing changed and nothing is waited for.
        if (unit.announceDeadline == 0 && !unit.repaintWanted && !unit.picture.Dirty()) continue;
        if (unit.repaintWanted && when == FlushAt::EntryPoint) continue;
        if (unit.announceDeadline != 0) {
            if (when == FlushAt::EntryPoint) continue;
            if (when == FlushAt::Tick) {
                if (now == 0) now = NowNanos();
                if (now < unit.announceDeadline) continue;
            }
            unit.announceDeadline = 0;
        }
        // Hold the port for the flush: a device change may drop the unit's reference meanwhile.
        const vekmidi::MidiOutputPortPtr port = unit.outputPort;
        if (!port) continue;
        unit.picture.Flush([&port](const protocol::Message& message) { port->SendMessage(message.data(), message.size); });
    }
}

void UnitChain::SendNow(std::uint32_t unit, const protocol::Message& message) {
    if (unit >= units.size()) return;
    const vekmidi::MidiOutputPortPtr port = units[unit].outputPort;
    if (port) port->SendMessage(message.data(), message.size);
}

} // namespace mackiecontroller
