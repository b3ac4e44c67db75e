// One emulated unit (mcu::Unit) on its own pair of virtual MIDI devices of the Win32
// stand-in: an input device (the unit's MIDI out, which the plug-in opens as its input) and
// an output device (where the plug-in's output port sends).
//
// Threads: the plug-in sends from whatever thread it runs on (the simulator's, or a MIDI
// driver thread while it handles input); those bytes reach the emulator on that thread,
// under this unit's lock. Everything else is called from the simulator's thread.
#ifndef SURFACESIM_SIMUNIT_H
#define SURFACESIM_SIMUNIT_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mcu/Unit.h"
#include "surfacesim/WireReport.h"
#include "win32stub/VirtualMidi.h"

namespace surfacesim {

using Bytes = std::vector<std::uint8_t>;

// Manufacturer number of the virtual devices the simulator makes up itself.
inline constexpr std::uint16_t kManufacturer = 65;

// Port identity strings of the multimedia back-end: "MMEIN:" or "MMEOUT:", manufacturer,
// ":", product, ":", device name.
std::u16string PortId(bool input, const win32stub::DeviceInfo& device);
// The device an identity string names; empty when the text is not of that form.
std::optional<win32stub::DeviceInfo> ParsePortId(const std::u16string& id, bool input);

// Called for every message on a unit's cable: index of the unit, true for plug-in -> unit.
using TraceFunction = std::function<void(std::size_t unit, bool towardsUnit, const Bytes& message)>;

class SimUnit {
public:
    // The devices are added at once (the unit is plugged in). A unit without an input or
    // output device is one whose configured port is not on this machine.
    SimUnit(std::size_t index, std::uint8_t model, std::optional<win32stub::DeviceInfo> input,
            std::optional<win32stub::DeviceInfo> output, TraceFunction trace);
    ~SimUnit();
    SimUnit(const SimUnit&) = delete;
    SimUnit& operator=(const SimUnit&) = delete;

    std::size_t Index() const { return index; }
    std::uint8_t Model() const { return model; }
    // Name shown for the unit: its input device's name, else its output's.
    std::u16string DeviceName() const;
    // The name of the device the plug-in sends to; empty when the unit has none.
    std::u16string OutputDeviceName() const { return outputInfo ? outputInfo->name : std::u16string(); }
    // Port identity strings as the plug-in stores them ("MMEIN:65:1:MCU Pro"); empty when
    // the unit has no such device.
    std::u16string InputPortId() const;
    std::u16string OutputPortId() const;

    // Unit -> plug-in. Short messages go as one packed MIM_DATA each; a system-exclusive
    // message (F0 first) into the input buffers the plug-in queued with the driver, as on
    // Windows. Returns once the plug-in has handled it; does nothing while unplugged. The
    // unit's connection message marks it as coming online for the wire report.
    void Send(const Bytes& message);
    // Answers the unit owes the plug-in (its connection message in reply to the identity
    // request sent when a port opens). They are queued rather than sent from the plug-in's
    // sending thread, which may hold the surface's lock, and go out here. Returns whether
    // anything was sent.
    bool SendPendingAnswers();

    // A message built by the emulator under the lock (Touch and MoveFader track the hand).
    Bytes Build(const std::function<Bytes(mcu::Unit&)>& make);
    // A locked copy of the emulator, for rendering and expectations.
    mcu::Unit Snapshot() const;
    // Lets the unit's own clock run (meters fall by themselves).
    void AdvanceTime(double milliseconds);

    // What went over the unit's cable from the plug-in so far (a locked copy).
    WireMeter Wire() const;
    // The unit comes online now (the surface starts, the host resumes it): the wire report
    // expects a first paint.
    void CameOnline();

    // Pulls the cable (both devices go) or plugs it back in (new devices, same identity).
    void Unplug();
    void Plug();
    bool Plugged() const { return plugged; }

private:
    void AddDevices();
    void RemoveDevices();

    std::size_t index;
    std::uint8_t model;
    std::optional<win32stub::DeviceInfo> inputInfo;
    std::optional<win32stub::DeviceInfo> outputInfo;
    TraceFunction trace;
    bool plugged = false;
    std::uint32_t inputDevice = 0;
    std::uint32_t outputDevice = 0;

    mutable std::mutex mutex;
    mcu::Unit unit;
    WireMeter wire;
    std::vector<Bytes> pendingAnswers;
};

// Model bytes by the short names scripts use: mcu, xt, lc, lcxt.
bool ModelFromName(const std::string& name, std::uint8_t& model);

} // namespace surfacesim

#endif
