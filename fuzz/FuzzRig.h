// What every fuzz target shares: one host with the built plug-in loaded through EntryPoint
// and started, and a master and an extender, each an emulated unit on its own pair of virtual
// MIDI devices, kept for the whole process (loading the plug-in per input would cost far more
// than the input). Each input gets a fresh instance and surface and ends with both disposed
// and the session put back as it was, so inputs do not leak into each other.
//
// The oracles beyond the sanitizers, checked at the end of every input (Fail aborts with the
// reason, which libFuzzer records as a crash): the host saw no misuse, no host string and no
// suite acquisition is left over, no device is left open, and neither unit emulator rejected
// anything it was sent.
#ifndef MACKIE_FUZZ_FUZZRIG_H
#define MACKIE_FUZZ_FUZZRIG_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"
#include "mcu/Unit.h"

namespace mackiefuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& what);

// Reads the fuzzer's bytes front to back; past the end every read answers zero (and Empty()).
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool Empty() const { return position >= size; }
    std::uint8_t Byte() { return Empty() ? 0 : data[position++]; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16; }
    bool Bool() { return (Byte() & 1) != 0; }
    // Up to `max` bytes, the count taken from the input first.
    Bytes Some(std::size_t max);
    // A text of up to `max` code units: mostly printable ASCII, any UTF-16 unit when asked.
    std::u16string Text(std::size_t max);
    // Everything not read yet.
    Bytes Rest();

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

class FuzzRig {
public:
    static constexpr std::size_t kMaster = 0;
    static constexpr std::size_t kExtender = 1;
    static constexpr int kTracks = 20;

    // The one rig of the process, made on first use.
    static FuzzRig& Get();

    hostsim::Host& Host() { return *host; }
    hostsim::Session& Session() { return host->GetSession(); }
    hostsim::LoadedPlugin& Plugin() { return *plugin; }
    const std::vector<OrvexTrackId>& Tracks() const { return tracks; }

    // The settings text of the chain master, extender.
    const std::u16string& ChainText() const { return chainText; }
    std::u16string PortId(std::size_t unit, bool input) const;

    // ---- One input.
    OrvexInstanceData NewInstance();
    // The chain's settings, CreateSurface, and what a host tells a new surface.
    hostsim::SurfaceInterfaces StartSurface(OrvexInstanceData instance);
    // Disposes the instance (and its surface), checks every oracle and puts the session, the
    // units and the logs back as they were.
    void EndRun(OrvexInstanceData instance);

    // The lighter rig for the targets that only drive a running surface: one instance and
    // surface serve many inputs (the surface's own modes carry over from one input to the
    // next, as they do for a user), and are disposed and made afresh every kInputsPerSurface
    // inputs or after an input that changed the chain. Between inputs the oracles that hold
    // for a running surface are checked; the full ones when it goes.
    static constexpr int kInputsPerSurface = 256;
    struct Running {
        OrvexInstanceData instance = nullptr;
        hostsim::SurfaceInterfaces surface;
    };
    Running& BeginInput();
    // `chainChanged`: the input reconfigured or replaced the surface; it is made afresh.
    void EndInput(bool chainChanged);

    // ---- Things that happen while a surface runs.
    // 10 ms of host time and an update tick, with the notifications and the units' replies.
    void Tick();
    void Pump();
    // A short message the unit's driver hands over (callback on this thread).
    void DeliverShort(std::size_t unit, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // One system-exclusive message as a driver hands it over (through the input buffers);
    // without its F7 it was cut short.
    void DeliverSysex(std::size_t unit, const Bytes& bytes);
    // A change in the host's session, chosen by `kind` and `value`, delivered to the surface.
    void HostChange(std::uint8_t kind, std::uint32_t value);
    // Replies the units owe to what they were sent go back to the plug-in.
    void SendReplies();
    // The input may configure a unit as another model than it is (the dialog can).
    void ExpectModelMismatch(bool on) { modelMismatchExpected = on; }

private:
    FuzzRig();
    struct EmulatedUnit {
        std::uint8_t model = 0;
        std::u16string name;
        std::uint32_t inputDevice = 0;
        std::uint32_t outputDevice = 0;
        std::mutex mutex;
        std::unique_ptr<mcu::Unit> emulator;
        std::vector<Bytes> replies;
    };
    void ResetSession();
    void CheckRunning();

    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<hostsim::LoadedPlugin> plugin;
    EmulatedUnit units[2];
    std::vector<OrvexTrackId> tracks;
    std::u16string chainText;
    int baselineAcquisitions = 0;
    bool modelMismatchExpected = false;
    Running running;
    int inputsOnSurface = 0;
    int runningAcquisitions = 0;
};

} // namespace mackiefuzz

#endif
