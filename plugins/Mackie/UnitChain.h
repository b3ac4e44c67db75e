// The chain of units the surface drives: each unit's ports, opened, closed and reopened as
// MIDI devices come and go, and each unit's picture with its flush, the one way out to the
// wire.
//
// Not locked: every member is called under the surface's state lock, except CloseInputs and
// ListenTo, which wait for the input ports' deliveries and so run after the lock is released
// (see the threading comment in MackieControlSurface.cpp).
#ifndef MACKIE_UNITCHAIN_H
#define MACKIE_UNITCHAIN_H

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DeviceConfig.h"
#include "MackieProtocol.h"
#include "SurfaceModes.h"
#include "SysexCollector.h"
#include "UnitState.h"
#include "vekmidi/vekmidi.h"

namespace mackiecontroller {

// Which host parameter each V-pot of a unit shows, per parameter set, and the last normalised
// value read for it.
struct ParamSlots {
    std::array<std::uint32_t, 8> paramIndex{};
    std::array<float, 8> lastValue{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

// The last volume read for a fader and the position it gave: the fader law costs a power per
// conversion, and the tick reads every fader's volume, which rarely changes.
struct FaderReading {
    float decibels = std::numeric_limits<float>::quiet_NaN();   // NaN: not read yet
    std::uint16_t position = 0;
};

// One unit of the running chain: its ports, its picture and what its strips show.
struct SurfaceDevice {
    explicit SurfaceDevice(const DeviceConfig& config);

    std::uint8_t modelId;
    std::u16string inputPortId;
    std::u16string outputPortId;
    vekmidi::MidiInputPortPtr inputPort;
    vekmidi::MidiOutputPortPtr outputPort;
    UnitState picture;
    // The unit announced itself (switched on, or answering the query on open): the surface
    // reads the host's state for it again and paints it whole at the next flush.
    bool repaintWanted = false;
    // Ports just opened: the paint waits, until this tick count, for the unit's announcement
    // (its answer to the identity request or device query), so that a unit coming online is
    // painted once and not twice. 0: not waiting.
    std::uint64_t announceDeadline = 0;
    std::array<TrackView, 8> stripValueMode{TrackView::ChannelNumber, TrackView::ChannelNumber,
                                           TrackView::ChannelNumber, TrackView::ChannelNumber,
                                           TrackView::ChannelNumber, TrackView::ChannelNumber,
                                           TrackView::ChannelNumber, TrackView::ChannelNumber};
    // The two sets the V-pots turn: pan/plug-in, and EQ.
    std::array<ParamSlots, 2> paramSlots;
    std::array<FaderReading, 8> faderReadings;
    SysexCollector sysex;

    bool IsMaster() const { return IsMasterModel(modelId); }
    ParamSlots& Slots(ParamSet set) { return paramSlots[set == ParamSet::Eq ? 1 : 0]; }
};

class UnitChain {
public:
    using InputPorts = std::vector<vekmidi::MidiInputPortPtr>;

    // `midiHost` may be null: the chain then holds units but never opens a port.
    explicit UnitChain(vekmidi::MidiHostPtr midiHost);

    const vekmidi::MidiHostPtr& MidiHost() const { return midiHost; }

    // ---- the units, by index (the tag their input ports deliver with)
    std::size_t size() const { return units.size(); }
    SurfaceDevice& operator[](std::size_t unit) { return units[unit]; }
    const SurfaceDevice& operator[](std::size_t unit) const { return units[unit]; }
    auto begin() { return units.begin(); }
    auto end() { return units.end(); }
    auto begin() const { return units.begin(); }
    auto end() const { return units.end(); }

    // ---- life cycle
    // The units of `configs`, ports closed. The chain must be empty (Clear).
    void Assign(const DeviceConfigList& configs);
    // Opens every unit's ports; the input ports to listen to are appended to `toListen`.
    void OpenAll(InputPorts& toListen);
    // Closes the output ports, hands the input ports to `toClose` and forgets every unit.
    void Clear(InputPorts& toClose);
    // Reacts to a change of the system's port list: a unit whose device went has its ports
    // closed (inputs to `toClose`), one whose device came back, or was replugged between two
    // looks, has them opened (inputs to `toListen`).
    void OnPortListChanged(InputPorts& toClose, InputPorts& toListen);
    // Outside the surface's lock: see the file comment.
    static void CloseInputs(InputPorts& inputs, vekmidi::MidiListener* listener);
    static void ListenTo(InputPorts& inputs, vekmidi::MidiListener* listener);
    // Forgets every unit and lets the MIDI host go (the surface's destructor).
    void Release();

    // ---- the wire
    // When a flush runs, and so what it does with units that wait for their paint (ports
    // just opened, or announced): at the end of a host entry point they are left alone; at the
    // host's tick those whose wait is over are painted; Now paints them all (before a
    // command, going dark, going offline).
    enum class FlushAt { EntryPoint, Tick, Now };
    // The unit announced itself; it is repainted whole at the next flush.
    void Announced(std::uint32_t unit) {
        units[unit].repaintWanted = true;
        announced = true;
    }
    // Units that announced themselves since the last call are marked unsent, their announce
    // wait over; true when there were any (the caller then reads the host's state again).
    bool TakeAnnouncements();
    // Sends each unit what its picture owes it, but for units that wait for their paint (see
    // FlushAt).
    void Flush(FlushAt when);
    // A message straight to the unit's output (call Flush first, for the order).
    void SendNow(std::uint32_t unit, const protocol::Message& message);

private:
    void openPorts(std::uint32_t unit, InputPorts& toListen);
    void detachPorts(SurfaceDevice& unit, InputPorts& toClose);

    vekmidi::MidiHostPtr midiHost;
    std::vector<SurfaceDevice> units;
    bool announced = false;   // some unit's repaintWanted is set
};

} // namespace mackiecontroller

#endif
