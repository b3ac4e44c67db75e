#include "surfacesim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "hostsim/Text.h"
#include "vekcore/HighPrecisionTime.h"
#include "vekcore/PropList.h"
#include "vekcore/Strings.h"
#include "win32stub/VirtualMidi.h"

namespace surfacesim {

namespace {

using vekcore::utility::HighPrecisionTime;

constexpr std::size_t kCallLimit = 20000;
// Any point on the clock will do; a large one keeps differences far from zero.
constexpr std::uint64_t kClockStartNanos = 1'000'000'000'000ull;
// Whether a Simulator runs the clock (host time is 0 before and after).
std::atomic<bool> sClockRunning{false};

vekcore::utility::UTF16String Wide(const std::u16string& text) {
    return vekcore::utility::UTF16String(text.begin(), text.end());
}

struct DefaultAssignment {
    std::uint32_t note;
    const char16_t* context;  // empty: none stored
    const char16_t* command;
};

// What a host that saved the document had stored for the assignable keys: the plug-in's
// defaults for the host kind, plus SMPTE/Beats on the next-time-format command.
constexpr DefaultAssignment kHostKind1Assignments[] = {
    {53, u"global", u"cmd.view.nexttimeformat"},
    {76, u"global", u"cmd.edit.undo"},
    {79, u"global", u"cmd.edit.redo"},
    {83, u"global", u"uif.window.Audio Mixers"},
    {84, u"timeline", u"cmd.marker.setclipmarker"},
    {86, u"source.monitor", u"cmd.monitor.loop"},
    {87, u"global", u"cmd.common.setin"},
    {88, u"global", u"cmd.common.setout"},
    {89, u"global", u"cmd.goto.in"},
    {90, u"global", u"cmd.goto.out"},
};
constexpr DefaultAssignment kHostKind0Assignments[] = {
    {53, u"", u"View.NextTimeDisplayFormat"},
    {76, u"", u"Edit.Undo"},
    {79, u"", u"Edit.Redo"},
    {83, u"", u"Window.Mixer"},
    {84, u"", u"Edit.AddCueMarker"},
    {86, u"", u"Transport.ToggleLooping"},
    {87, u"", u"Edit.SetInPointToCTI"},
    {88, u"", u"Edit.SetOutPointToCTI"},
    {89, u"", u"Transport.MoveCTIToBeginning"},
    {90, u"", u"Transport.MoveCTIToEnd"},
};

} // namespace

Simulator::Simulator(SimulatorOptions simulatorOptions) : options(std::move(simulatorOptions)) {
    if (!std::filesystem::exists(options.pluginPath))
        throw SetupError("plug-in file not found: " + options.pluginPath + " (build it, or give --plugin PATH)");
    win32stub::Reset();
    HighPrecisionTime::UseManualClock(true);
    HighPrecisionTime::SetManualNanos(kClockStartNanos);
    sClockRunning = true;
    try {
        hostsim::Host::Options hostOptions;
        hostOptions.hostKind = options.hostKind;
        host = std::make_unique<hostsim::Host>(hostOptions);
        model = std::make_unique<HostModel>(host->GetSession());
        try {
            plugin = std::make_unique<hostsim::LoadedPlugin>(*host, options.pluginPath);
        } catch (const hostsim::LoadError& error) {
            throw SetupError(error.what());
        }
        if (plugin->EntryResult() != errNone)
            throw SetupError("EntryPoint of " + options.pluginPath + " answered " +
                             hostsim::ErrText(plugin->EntryResult()));
        if (const OrvexErr err = plugin->Startup(); err != errNone)
            throw SetupError("PluginStartup answered " + hostsim::ErrText(err));
        instance = plugin->NewInstance();
        if (instance == nullptr) throw SetupError("NewInstanceData made no instance");
    } catch (...) {
        // No destructor runs for a half-made simulator: leave the process as it was found.
        TearDown();
        throw;
    }
}

Simulator::~Simulator() { TearDown(); }

void Simulator::TearDown() {
    if (plugin) {
        if (instance != nullptr) plugin->DisposeInstance(instance);
        instance = nullptr;
        plugin->Shutdown();
        plugin.reset();
    }
    units.clear();
    model.reset();
    host.reset();
    win32stub::Reset();
    sClockRunning = false;
    HighPrecisionTime::UseManualClock(false);
}

SimUnit& Simulator::AddUnit(std::uint8_t unitModel, const std::u16string& deviceName, bool inChain) {
    win32stub::DeviceInfo device;
    device.manufacturer = kManufacturer;
    device.product = nextProduct++;
    device.name = deviceName;
    units.push_back(std::make_unique<SimUnit>(units.size(), unitModel, device, device, options.trace));
    configured.push_back(inChain);
    return *units.back();
}

SimUnit& Simulator::AddUnitForPorts(std::uint8_t unitModel, const std::u16string& inputPortId,
                                    const std::u16string& outputPortId) {
    units.push_back(std::make_unique<SimUnit>(units.size(), unitModel, ParsePortId(inputPortId, true),
                                              ParsePortId(outputPortId, false), options.trace));
    configured.push_back(true);
    return *units.back();
}

void Simulator::AddOtherDevice(const std::u16string& name) {
    win32stub::DeviceInfo device;
    device.manufacturer = kManufacturer;
    device.product = nextProduct++;
    device.name = name;
    win32stub::AddInputDevice(device);
    win32stub::AddOutputDevice(device);
}

std::u16string Simulator::SavedSettingsText() const {
    vekcore::proplist::PropList settings;
    vekcore::proplist::PropList& ports = settings.GetOrCreateList("PortConfiguration");
    std::int32_t count = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!configured[i]) continue;
        vekcore::proplist::PropList& unit = ports.GetOrCreateList(("dev" + std::to_string(count++)).c_str());
        unit.SetI32("devtype", units[i]->Model());
        unit.SetUTF16String("in", Wide(units[i]->InputPortId()));
        unit.SetUTF16String("out", Wide(units[i]->OutputPortId()));
    }
    ports.SetI32("devcnt", count);
    if (options.hostKind == 0 || options.hostKind == 1) {
        vekcore::proplist::PropList& keys = settings.GetOrCreateList("ButtonAssignments");
        const auto write = [&keys](const auto& table) {
            for (const DefaultAssignment& a : table) {
                const std::string stem = std::to_string(a.note);
                if (a.context[0] != u'\0') keys.SetUTF16String((stem + "_context").c_str(), Wide(a.context));
                keys.SetUTF16String((stem + "_command").c_str(), Wide(a.command));
            }
        };
        if (options.hostKind == 1)
            write(kHostKind1Assignments);
        else
            write(kHostKind0Assignments);
    }
    vekcore::utility::UTF8String text;
    vekcore::proplist::utils::WritePropList(text, settings);
    const vekcore::utility::UTF16String wide = vekcore::utility::UTF8to16(text);
    return std::u16string(wide.begin(), wide.end());
}

void Simulator::RestoreSettings(const std::u16string& text) {
    settingsText = text;
    if (const OrvexErr err = plugin->SetSettingsText(instance, text); err != errNone)
        throw SetupError("the plug-in does not take the settings text (SetSettings answered " + hostsim::ErrText(err) +
                         ")");
}

void Simulator::CreateSurface() {
    // What the host shows of its own before the surface exists.
    model->PublishTime();
    // The chain's units come online with the surface (for the wire report).
    for (std::size_t i = 0; i < units.size(); ++i)
        if (configured[i] && units[i]->Plugged() && !units[i]->OutputPortId().empty()) units[i]->CameOnline();
    surface = plugin->CreateSurface(instance);
    if (surface.result != errNone || surface.surface == nullptr)
        throw SetupError("CreateSurface answered " + hostsim::ErrText(surface.result));
    host->SetLogLimit(kCallLimit);
    host->QueueCurrentState();
    Settle();
    HostTick();
}

void Simulator::HostTick() {
    // The plug-in answers input and paints units that announced themselves at the host's
    // tick; a host ticks every few milliseconds, so a run looks after an action only once
    // a tick went by. The clock stays where it is.
    if (!Started()) return;
    host->UpdateTick();
    Settle();
}

void Simulator::Settle() {
    // Each round may cause more work (a reopened port asks the unit who it is, the unit
    // answers, the surface resends, a command changes the host, the host notifies ...); a
    // bounded number of rounds keeps a surface that never goes quiet from hanging the run.
    for (int round = 0; round < 64; ++round) {
        bool busy = win32stub::PumpMessages() > 0;
        for (auto& unit : units) busy = unit->SendPendingAnswers() || busy;
        const std::vector<hostsim::Session::CommandRun> commands = Session().CommandsRun();
        for (; commandsSeen < commands.size(); ++commandsSeen) {
            std::string action = model->React(commands[commandsSeen]);
            if (!action.empty()) hostActions.push_back(std::move(action));
            busy = true;
        }
        busy = host->DeliverNotifications() > 0 || busy;
        if (!busy) break;
    }
    CollectCalls();
}

void Simulator::Advance(double milliseconds) {
    // The clock moves by exactly the time given (jog acceleration looks at gaps of a few
    // milliseconds); the host's work runs at every whole tick on the way.
    double remaining = milliseconds;
    while (remaining > 1e-9) {
        const double step = std::min(kTickMs - tickPhaseMs, remaining);
        HighPrecisionTime::AdvanceManualNanos(static_cast<std::uint64_t>(step * 1e6 + 0.5));
        tickPhaseMs += step;
        remaining -= step;
        if (tickPhaseMs < kTickMs - 1e-9) continue;  // the time ran out before the next tick
        tickPhaseMs = 0.0;
        model->Step(kTickMs);
        for (auto& unit : units) unit->AdvanceTime(kTickMs);
        Settle();
        if (Started()) host->UpdateTick();
        Settle();
    }
}

double Simulator::NowMs() {
    if (!sClockRunning) return 0.0;
    const std::uint64_t now = HighPrecisionTime::ConvertToNanos(HighPrecisionTime::GetTickCount());
    return now < kClockStartNanos ? 0.0 : static_cast<double>(now - kClockStartNanos) / 1e6;
}

void Simulator::Suspend() {
    plugin->Suspend(instance);
    Settle();
}

void Simulator::Resume() {
    // Every unit the plug-in has been sending to is sent everything again.
    for (auto& unit : units)
        if (unit->Plugged() && unit->Wire().Messages() > 0) unit->CameOnline();
    plugin->Resume(instance);
    Settle();
}

void Simulator::CloseSurface() {
    if (!Started()) return;
    plugin->DisposeSurface(instance);
    surface = {};
    Settle();
}

void Simulator::Unplug(std::size_t index) {
    units.at(index)->Unplug();
    Settle();
}

void Simulator::Plug(std::size_t index) {
    units.at(index)->Plug();
    Settle();
}

OrvexErr Simulator::AssignKey(std::uint8_t note, const std::u16string& context, const std::u16string& command,
                              bool remove) {
    const OrvexControlSurfaceCommandSuite1* suite = plugin->CommandSuite();
    if (suite == nullptr || surface.command == nullptr) return errNotImplemented;
    // The host makes the strings for the call and disposes of them after it.
    OrvexString id = host->MakeString(hostsim::Utf16(std::to_string(note)));
    OrvexString contextString = host->MakeString(context);
    OrvexString commandString = host->MakeString(command);
    const OrvexErr err = suite->SetAssignment(surface.command, &id, remove ? nullptr : &contextString,
                                              remove ? nullptr : &commandString);
    for (OrvexString string : {id, contextString, commandString}) host->Strings().Dispose(string);
    Settle();
    return err;
}

std::string Simulator::StoredSettingsText() {
    const hostsim::StringResult text = plugin->GetSettingsText(instance);
    return text.result == errNone ? hostsim::Utf8(text.text) : "(GetSettings answered " + hostsim::ErrText(text.result) + ")";
}

void Simulator::CollectCalls() {
    for (hostsim::Call& call : host->TakeCalls()) calls.push_back(std::move(call));
    while (calls.size() > kCallLimit) calls.pop_front();
}

std::vector<hostsim::Call> Simulator::TakeCalls() {
    CollectCalls();
    std::vector<hostsim::Call> taken(std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
    calls.clear();
    return taken;
}

std::vector<std::string> Simulator::TakeHostActions() {
    std::vector<std::string> taken;
    taken.swap(hostActions);
    return taken;
}

} // namespace surfacesim
