// The simulator's engine: a host (hostsim) that loads the plug-in file through EntryPoint,
// restores a saved settings text into a plug-in instance, creates its surface and drives it
// as a host does (notifications, the update tick every 10 ms of host time), with emulated
// units on virtual MIDI devices and a host model that plays music and moves the play head.
//
// Time is the drivable clock of the host's core library: nothing happens between calls, so a
// run is the same every time. One Simulator per process at a time (the host, the virtual
// devices and the clock are process-wide).
#ifndef SURFACESIM_SIMULATOR_H
#define SURFACESIM_SIMULATOR_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"
#include "surfacesim/HostModel.h"
#include "surfacesim/SimUnit.h"

namespace surfacesim {

// Something the simulator cannot run with: a missing plug-in file, a settings text that
// does not read. The message says what and where.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SimulatorOptions {
    std::string pluginPath;
    std::uint32_t hostKind = 1;
    TraceFunction trace;  // every message on every unit's cable; may be empty
};

class Simulator {
public:
    // Host time between two update ticks.
    static constexpr double kTickMs = 10.0;

    // Loads the plug-in and starts it (PluginStartup, one instance). Throws SetupError.
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    hostsim::Host& Host() { return *host; }
    hostsim::Session& Session() { return host->GetSession(); }
    hostsim::LoadedPlugin& Plugin() { return *plugin; }
    OrvexInstanceData Instance() const { return instance; }
    HostModel& Model() { return *model; }
    std::uint32_t HostKind() const { return options.hostKind; }

    // ---- The machine, before Start.
    // An emulated unit on new virtual devices named `deviceName` (both directions). A unit
    // that is not `configured` is plugged in but left out of the saved settings (a spare for
    // the configuration dialog to add).
    SimUnit& AddUnit(std::uint8_t model, const std::u16string& deviceName, bool configured = true);
    // An emulated unit on the devices that the port identity strings name (either may be
    // empty or not of the multimedia form: that side then has no device).
    SimUnit& AddUnitForPorts(std::uint8_t model, const std::u16string& inputPortId,
                             const std::u16string& outputPortId);
    // A MIDI device pair that is not a control surface (a keyboard), as machines have.
    void AddOtherDevice(const std::u16string& name);
    std::size_t UnitCount() const { return units.size(); }
    SimUnit& Unit(std::size_t index) { return *units.at(index); }
    const SimUnit& Unit(std::size_t index) const { return *units.at(index); }

    // The settings text a host would have saved for this chain of units, with the default
    // key assignments of the host kind; under host kind 1 SMPTE/Beats is also assigned to
    // the host's next-time-format command (host kind 0 has that by default).
    std::u16string SavedSettingsText() const;

    // Restores `settingsText` into the instance (SetSettings), as a host opening a saved
    // document does. Throws SetupError when the plug-in refuses the text.
    void RestoreSettings(const std::u16string& settingsText);
    // Creates the surface and tells it the host's state. Throws SetupError when no surface
    // comes back.
    void CreateSurface();
    void Start(const std::u16string& text) {
        RestoreSettings(text);
        CreateSurface();
    }
    bool Started() const { return surface.surface != nullptr; }
    const std::u16string& SettingsText() const { return settingsText; }

    // ---- Running. Each returns after the plug-in has handled all that it caused: window
    // messages (device changes) pumped, units' answers delivered, notifications delivered,
    // host commands acted on.
    void Settle();
    // One host tick at the current time, then Settle: what an action changed goes out.
    void HostTick();
    // Host time passes: every kTickMs the host model steps, the units' clocks run and the
    // host calls UpdateTick.
    void Advance(double milliseconds);
    // Milliseconds of host time since the simulator was made (0 when there is none).
    static double NowMs();

    void Suspend();
    void Resume();
    // The host closes the surface (DisposeSurface), as when the document closes; the plug-in
    // says goodbye to the units. Nothing runs on the surface after this.
    void CloseSurface();
    void Unplug(std::size_t unit);
    void Plug(std::size_t unit);

    // Assigns a host command to an assignable key through the surface's command interface,
    // as a host's key-assignment page does (`remove`: takes the assignment away).
    OrvexErr AssignKey(std::uint8_t note, const std::u16string& context, const std::u16string& command, bool remove);
    // The instance's settings text as the host would save it now (GetSettings), UTF-8.
    std::string StoredSettingsText();

    // Host operations the plug-in called since the last TakeCalls (at most the latest
    // 20000), and notifications delivered to it.
    std::vector<hostsim::Call> TakeCalls();
    std::vector<hostsim::Delivery> TakeDeliveries() { return host->TakeDeliveries(); }
    // What the host did for commands the surface ran, since the last take.
    std::vector<std::string> TakeHostActions();

private:
    void TearDown();
    void CollectCalls();

    SimulatorOptions options;
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<HostModel> model;
    std::unique_ptr<hostsim::LoadedPlugin> plugin;
    OrvexInstanceData instance = nullptr;
    hostsim::SurfaceInterfaces surface;
    std::vector<std::unique_ptr<SimUnit>> units;
    std::vector<bool> configured;
    std::uint16_t nextProduct = 1;
    std::u16string settingsText;
    double tickPhaseMs = 0.0;
    std::size_t commandsSeen = 0;
    std::deque<hostsim::Call> calls;
    std::vector<std::string> hostActions;
};

} // namespace surfacesim

#endif
