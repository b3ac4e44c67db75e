// The end-to-end rig: what a user's machine looks like to the plug-in. A host (hostsim)
// loads the built Mackie.kplug through EntryPoint; each emulated unit (mcu) sits on its own
// pair of virtual MIDI devices, sees every byte the plug-in sends it and sends what a unit
// sends. Tests assert on host calls and on what the units show.
#ifndef MACKIE_TESTS_RIG_H
#define MACKIE_TESTS_RIG_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"
#include "mcu/Unit.h"

namespace mackietest {

using Bytes = std::vector<std::uint8_t>;

// One emulated unit wired to a pair of virtual devices ("<name> In" feeds the plug-in's input
// port, "<name> Out" is where the plug-in's output port sends).
class EmulatedUnit {
public:
    EmulatedUnit(std::uint8_t model, std::u16string name, std::uint16_t product, mcu::UnitOptions options = {});
    ~EmulatedUnit();
    EmulatedUnit(const EmulatedUnit&) = delete;
    EmulatedUnit& operator=(const EmulatedUnit&) = delete;

    std::uint8_t Model() const { return model; }
    // Port identity strings as the plug-in stores them.
    std::u16string InputPortId() const;
    std::u16string OutputPortId() const;

    // Unit -> plug-in. Short messages go as one MIM_DATA each (several in a row: one per three
    // bytes); a system-exclusive message (F0 first, data bytes, F7) into the input buffers the
    // plug-in queued with the driver, as on Windows; one without its F7 was cut short and
    // comes back to the plug-in as a broken buffer. Returns once the plug-in has handled it and
    // the unit's replies to what the plug-in sent meanwhile (SendReplies).
    void Send(const Bytes& message);
    // What the unit answered to the plug-in's messages (a Logic Control's confirmation or
    // error for the connection answer, replies to queries) is queued where the plug-in sent
    // it and goes back here, from the caller's thread, until the exchange ends. An exchange
    // that never ends fails the test. Returns how many messages went back.
    std::size_t SendReplies();
    // A short message (1 to 3 bytes) handed to the plug-in's input callback on the calling
    // thread, as the driver thread would hand it (win32stub::DeliverInputOnThisThread): for
    // benchmarks of the plug-in's own input path. No replies go back. False when the input is
    // not open and started.
    bool DeliverOnThisThread(const Bytes& message);
    // Called after each Send once the plug-in has handled the message and the replies: the
    // host's thread running its tick, say, which is when the plug-in's answer goes out.
    void SetAfterDelivery(std::function<void()> hook) { afterDelivery = std::move(hook); }
    void Press(std::uint8_t note) { Send(Emulator().Press(note)); }
    void Release(std::uint8_t note) { Send(Emulator().Release(note)); }
    void Click(std::uint8_t note) {
        Press(note);
        Release(note);
    }
    // Units start switched on. A switched-off unit takes in nothing the plug-in sends (its
    // cable stays plugged in). PowerUp switches it on in its power-up state (a Logic Control
    // waiting for the host) without announcing itself; SwitchOn also sends the connection
    // message, as a unit does when switched on (or again, when it already is). A Logic
    // Control comes online once the plug-in's answer is right.
    void SwitchOff();
    void PowerUp();
    void SwitchOn() {
        PowerUp();
        Send(Emulator().ConnectionMessage());
    }

    // What the unit shows (locked copies; the plug-in may be sending meanwhile).
    std::string Render() const;
    std::string LcdLine(int line) const;
    std::string LcdCell(int line, int channel) const;
    mcu::LedState Led(std::uint8_t note) const;
    std::uint16_t Fader(int channel) const;
    std::uint8_t Ring(int channel) const;
    std::uint8_t MeterMode(int channel) const;
    std::string TimeDisplay() const;
    std::string AssignmentDisplay() const;
    bool Online() const;
    bool WaitingForHost() const;   // a Logic Control not answered yet (see mcu::Unit)

    // The threads the plug-in sent this unit anything from, since the unit was added.
    std::set<std::thread::id> SendingThreads() const;

    // Raw messages the unit received since the last take, in order.
    std::vector<Bytes> TakeReceived();
    std::size_t ReceivedCount() const;

    // Pulls the cable (both devices go) and plugs it back in (new devices, same identity).
    void Unplug();
    void Plug();
    bool Plugged() const { return inputDevice != 0; }
    // Pulls only the input side (the output device stays); Plug() brings it back.
    void UnplugInput();
    // Whether the plug-in holds the unit's input (started) and output device open now.
    bool InputOpen() const;
    bool OutputOpen() const;
    // Input buffers the plug-in has queued with the unit's input driver (0 while not open).
    std::size_t InputBuffersHeld() const;
    // The unit's virtual devices now (0 while unplugged), for the stand-in's own queries.
    std::uint32_t InputDevice() const { return inputDevice; }
    std::uint32_t OutputDevice() const { return outputDevice; }
    // What the emulated unit would not accept so far (see mcu::Unit::Problems).
    std::vector<std::string> Problems() const;

    // Direct access for building messages; not for reading state while the plug-in runs.
    mcu::Unit& Emulator() { return unit; }

private:
    void AddDevices();
    void AddInputDevice();
    void AddOutputDevice();
    void RemoveDevices();

    std::uint8_t model;
    std::u16string name;
    std::uint16_t product;
    // Atomic so that one thread may plug the unit while another sends from it.
    std::atomic<std::uint32_t> inputDevice{0};
    std::atomic<std::uint32_t> outputDevice{0};
    mutable std::mutex mutex;
    mcu::Unit unit;
    bool switchedOn = true;
    std::vector<Bytes> received;
    std::set<std::thread::id> sendingThreads;
    std::vector<Bytes> pendingReplies;
    std::function<void()> afterDelivery;
};

class Rig {
public:
    explicit Rig(std::uint32_t hostKind = 1);
    ~Rig();

    hostsim::Host& Host() { return *host; }
    hostsim::Session& Session() { return host->GetSession(); }
    hostsim::LoadedPlugin& Plugin() { return *plugin; }
    OrvexInstanceData Instance() const { return instance; }
    const hostsim::SurfaceInterfaces& Surface() const { return surface; }

    // Adds an emulated unit on new virtual devices (not configured yet). A Logic Control
    // (0x10, 0x11) comes up offline and shows nothing until the plug-in answers its
    // connection message (see mcu::Unit).
    EmulatedUnit& AddUnit(std::uint8_t model, mcu::UnitOptions options = {});
    EmulatedUnit& Unit(std::size_t index) { return *units.at(index); }

    // Settings text of a chain of these units, in this order.
    static std::u16string PortSettings(const std::vector<const EmulatedUnit*>& chain);
    // SetSettings with the chain of every added unit, then CreateSurface, then the host tells
    // the new surface its state (track count, bank, selection, transport) as a host does.
    void Start();
    // CreateSurface alone (settings as they are).
    void CreateSurface();

    // The host ticks every few milliseconds, faster than a hand moves: from now on, after each
    // message a unit sends (and the units' replies), one tick lets the plug-in's answer out,
    // with the tick's own host calls left out of the log.
    void TickAfterEveryDelivery(bool on = true);
    // One round of the host's thread: window messages (device changes) and notifications.
    void Pump();
    void Tick(int count = 1);
    // Moves the drivable clock of the host's core library.
    void AdvanceMs(double milliseconds);

    // Adds `count` tracks named "Track 1".. and lays them on channels 0..count-1.
    std::vector<OrvexTrackId> AddTracks(int count);

private:
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<hostsim::LoadedPlugin> plugin;
    OrvexInstanceData instance = nullptr;
    hostsim::SurfaceInterfaces surface;
    std::vector<std::unique_ptr<EmulatedUnit>> units;
    bool tickAfterDelivery = false;
};

// Hex text of bytes ("90 5E 7F") for failure messages.
std::string Hex(const Bytes& bytes);
std::string Hex(const std::vector<Bytes>& messages);

} // namespace mackietest

#endif
