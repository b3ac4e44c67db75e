/*
 * Runs a surface script against the simulator and reports how it went. Run checks every statement
 * against the set-up the script describes, opens the trace and wire report files, then executes
 * the statements in order. Sim() starts the simulator lazily before the first statement that is
 * neither set-up nor step, and from then on Setup refuses set-up lines. After each statement the
 * host is settled and the calls, deliveries and host actions the simulator queued are absorbed
 * into short histories that frames show. Results, failures and the optional wire reports are
 * written at the end, and an animated terminal view is finished before anything else is printed.
 */
#include "surfacesim/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "hostsim/Text.h"
#include "surfacesim/WireReport.h"
#include "vekcore/PropList.h"
#include "vekcore/Strings.h"

namespace surfacesim {

namespace {

// At most this many recent items are kept in each history a frame shows.
constexpr std::size_t kStatusItems = 4;
// Caps the calls kept for one action; beyond it the oldest are dropped and the newest kept.
constexpr std::size_t kActionCallLimit = 20000;
// How often an animated frame is redrawn while host time passes.
constexpr double kFrameMs = 40.0;

// Calls whose names start with Get or Is count as reads: they are kept for the action but not
// shown as something the surface did.
bool IsRead(const hostsim::Call& call) {
    return call.name.compare(0, 3, "Get") == 0 || call.name.compare(0, 2, "Is") == 0;
}

} // namespace

// Appends item to a bounded history. A call named in kStreams, judged by the text before '(',
// replaces the last entry when that is the same call, so two mixer.SetVolume(...) in a row leave
// one entry with the latest value; entries beyond limit fall off the front.
void Remember(std::deque<std::string>& items, std::string item, std::size_t limit) {
    static const char* const kStreams[] = {"transport.SetTimeDisplay", "transport.Jog", "mixer.SetVolume",
                                           "mixer.TouchParameter", "mixer.NudgeParameter", "mixer.SelectTrack"};
    const std::string name = item.substr(0, item.find('('));
    const bool stream = std::find(std::begin(kStreams), std::end(kStreams), name) != std::end(kStreams);
    if (stream && !items.empty() && items.back().substr(0, items.back().find('(')) == name)
        items.back() = std::move(item);
    else
        items.push_back(std::move(item));
    while (items.size() > limit) items.pop_front();
}

namespace {

// Device name for a chained unit by model code; any model not listed gets the last name.
std::u16string DeviceNameFor(std::uint8_t model) {
    switch (model) {
        case 0x14: return u"MCU Pro";
        case 0x15: return u"MCU XT";
        case 0x10: return u"Logic Control";
        default: return u"Logic XT";
    }
}

// One unit read from saved settings; model stays 0x14 when the entry has no devtype.
struct StoredUnit {
    std::uint8_t model = 0x14;
    std::u16string input;
    std::u16string output;
};

// The units of a settings text's port configuration, in chain order, read the way the
// plug-in reads them ("dev" + index below "devcnt", absent entries skipped); none when the
// text does not read.
std::optional<std::vector<StoredUnit>> UnitsOfSettings(const std::u16string& text) {
    vekcore::proplist::PropList settings;
    const std::string utf8 = hostsim::Utf8(text);
    if (!vekcore::proplist::utils::ReadPropList(vekcore::utility::UTF8String(utf8.begin(), utf8.end()), settings))
        return std::nullopt;
    const vekcore::proplist::PropList* ports = settings.GetList("PortConfiguration");
    std::int32_t count = 0;
    // Settings that read but hold no port list, or no devcnt, give an empty chain rather than no
    // answer.
    if (ports == nullptr || !ports->GetI32("devcnt", count)) return std::vector<StoredUnit>{};
    std::map<std::uint32_t, StoredUnit> byIndex;
    for (const std::string& key : ports->Keys()) {
        // Keys must be "dev" followed by one to ten characters; longer ones are skipped, which
        // keeps the number within uint64 before the range test.
        if (key.size() < 4 || key.compare(0, 3, "dev") != 0 || key.size() > 13) continue;
        std::uint64_t index = 0;
        // A leading zero is refused unless it is the only digit, so "dev0" counts but "dev01" does
        // not.
        bool digits = key[3] != '0' || key.size() == 4;
        for (std::size_t i = 3; i < key.size() && digits; ++i) {
            digits = key[i] >= '0' && key[i] <= '9';
            // A non-digit ends the loop with digits false, so the index it pushed in is never
            // used.
            index = index * 10 + static_cast<std::uint64_t>(key[i] - '0');
        }
        if (!digits || index >= static_cast<std::uint32_t>(count)) continue;
        const vekcore::proplist::PropList* unit = ports->GetList(key.c_str());
        if (unit == nullptr) continue;
        StoredUnit stored;
        std::int32_t model = 0x14;
        unit->GetI32("devtype", model);
        // Only the low byte of devtype is kept as the model.
        stored.model = static_cast<std::uint8_t>(model & 0xFF);
        vekcore::utility::UTF16String port;
        if (unit->GetUTF16String("in", port)) stored.input.assign(port.begin(), port.end());
        port.clear();
        if (unit->GetUTF16String("out", port)) stored.output.assign(port.begin(), port.end());
        byIndex[static_cast<std::uint32_t>(index)] = stored;
    }
    std::vector<StoredUnit> units;
    // The map yields units in index order, so indexes that are absent leave no gap in the returned
    // chain.
    for (auto& [index, unit] : byIndex) units.push_back(std::move(unit));
    return units;
}

// Adds an s unless count is exactly 1: "0 steps", "1 step", "2 steps".
std::string Counted(std::size_t count, const std::string& what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// What the numbered kinds, modes and formats of host operations mean.
std::string Meaning(const std::string& operation, const std::string& key, const std::string& value) {
    static const std::map<std::string, std::vector<const char*>> kByKey = {
        {"TrackState kind", {"mute", "solo", "rec"}},
        {"Parameter kind", {"volume", "pan", "eq"}},
        {"AutomationMode mode", {"off", "read", "latch", "touch", "write"}},
        {"TimeDisplay format", {"", "time", "SMPTE", "samples", "beats"}},
        {"TrackOption option", {"", "", "EQ"}},
    };
    // An entry matches when the operation name contains the entry's first word and the key equals
    // its second, e.g. "transport.SetTimeDisplay" with format=2 gives SMPTE. Only one- or
    // two-digit decimal values are looked up, and an index past the list, or a blank meaning,
    // gives an empty string.
    for (const auto& [name, meanings] : kByKey) {
        const std::size_t blank = name.find(' ');
        if (operation.find(name.substr(0, blank)) == std::string::npos || key != name.substr(blank + 1)) continue;
        if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const std::size_t index = std::stoul(value);
        return index < meanings.size() ? meanings[index] : "";
    }
    return {};
}

} // namespace

// Copies the host kind into the set-up, so set-up lines start from the option's value.
Runner::Runner(RunOptions runOptions, std::ostream& out, std::ostream& err)
    : options(std::move(runOptions)), out(out), err(err) {
    setup.hostKind = options.hostKind;
}

Runner::~Runner() {
    if (terminal) terminal->Finish();
    // The simulator goes first: disposing of the surface still sends to the units (traced).
    sim.reset();
    tracer.reset();
}

// Returns kExitOk when the script ran through, kExitExpectFailed when an expectation failed, and
// kExitError for script, set-up and other errors; current tracks the running statement so errors
// can name its line.
int Runner::Run(const Script& script) {
    const Statement* current = nullptr;
    try {
        // Every line against the machine it sets up, before anything happens. A settings
        // text that does not read is refused when the machine starts, with the plug-in's
        // answer; until then its units are not known.
        std::optional<std::vector<StoredUnit>> stored;
        if (options.settingsText) stored = UnitsOfSettings(*options.settingsText);
        if (!options.settingsText || stored) {
            // The check gets the unit count from the settings when they read, or nullopt when
            // there are no settings.
            ScriptCheck check(setup, stored ? std::optional<std::size_t>(stored->size()) : std::nullopt,
                              options.settingsSource);
            try {
                CheckScript(script, check);
            } catch (const ScriptError& error) {
                // A hint supplied in the options, when set, goes before the check's message.
                if (options.cannotRunHint.empty()) throw;
                throw ScriptError(options.cannotRunHint + "\n  " + error.what());
            }
        }
        if (!options.tracePath.empty()) {
            traceFile = std::make_unique<std::ofstream>(options.tracePath);
            if (!*traceFile) throw SetupError("cannot write the trace file " + options.tracePath);
            tracer = std::make_unique<Tracer>(*traceFile, &Simulator::NowMs);
            tracer->Note("surface-sim trace of " + script.name + "; ← plug-in to unit, → unit to plug-in");
        }
        if (!options.wireJsonPath.empty()) {
            wireJsonFile = std::make_unique<std::ofstream>(options.wireJsonPath);
            if (!*wireJsonFile) throw SetupError("cannot write the wire report file " + options.wireJsonPath);
        }
        if (!options.wireTextPath.empty()) {
            wireTextFile = std::make_unique<std::ofstream>(options.wireTextPath);
            if (!*wireTextFile) throw SetupError("cannot write the wire report file " + options.wireTextPath);
        }
        for (const Statement& statement : script.statements) {
            current = &statement;
            if (interrupted) {
                stopped = true;
                break;
            }
            // With maxSteps non-negative, the run stops at the step line that would go past it;
            // stopped makes PrintResult report the remaining expectations as skipped.
            if (statement.kind == Statement::Kind::Step && options.maxSteps >= 0 && stepNumber >= options.maxSteps) {
                stopped = true;
                break;
            }
            NoteForTrace(statement.line.Where() + ": " + statement.line.text);
            // The machine starts before the first line that needs it, so that what starting
            // it calls is no line's doing.
            if (statement.kind != Statement::Kind::Setup && statement.kind != Statement::Kind::Step) Sim();
            // Before an action or configure line, earlier traffic is absorbed and actionCalls
            // emptied, so it then holds only what follows from this line.
            const bool action = statement.kind == Statement::Kind::Action || statement.kind == Statement::Kind::Configure;
            if (action) {
                Absorb();
                actionCalls.clear();
            }
            statement.run(*this);
            // Reaching Held means the expectation's run did not throw ExpectFailure.
            if (statement.kind == Statement::Kind::Expect) Held();
            AfterStatement(statement);
        }
        // Cleared so that an error raised while finishing is not blamed on the last statement.
        current = nullptr;
        if (!sim) Sim();  // a script of set-up lines alone still starts the machine
        FinishStep();
        if (terminal) terminal->Finish();
        ReportWire(script);
        PrintResult(script, false);
        return kExitOk;
    } catch (const ExpectFailure& failure) {
        if (terminal) terminal->Finish();
        // PrintFailure prefers the failure's own line; current's line is the fallback, and an
        // empty line when the failure came after the last statement.
        PrintFailure(current != nullptr ? current->line : ScriptLine{}, failure);
        // The run went as far as the failure; its traffic up to there is reported.
        ReportWire(script);
        PrintResult(script, true);
        return kExitExpectFailed;
    } catch (const ScriptError& error) {
        if (terminal) terminal->Finish();
        err << "surface-sim: " << error.what() << "\n";
    } catch (const SetupError& error) {
        if (terminal) terminal->Finish();
        err << "surface-sim: " << error.what() << "\n";
    } catch (const std::exception& error) {
        if (terminal) terminal->Finish();
        err << "surface-sim: " << (current != nullptr ? current->line.Where() + ": " : std::string()) << error.what()
            << (current != nullptr ? "\n    " + current->line.text : std::string()) << "\n";
    }
    return kExitError;
}

// Hands out the set-up to set-up lines and refuses them once the simulator exists, since its units
// and session are already built from it.
SetupState& Runner::Setup(const ScriptLine& line) {
    if (sim)
        throw ScriptError(line, "set-up lines (host-kind, chain, session, track, spare) must come before the first "
                                "action");
    return setup;
}

Simulator& Runner::Sim() {
    if (!sim) Start();
    return *sim;
}

// Builds the simulator from the set-up: demo session and extra tracks, then units either from the
// settings text, each of a known model, or from the chain with repeated names numbered, then the
// spares, then a non-surface MIDI device, and finally the surface.
void Runner::Start() {
    SimulatorOptions simOptions;
    simOptions.pluginPath = options.pluginPath;
    simOptions.hostKind = setup.hostKind;
    if (tracer) simOptions.trace = tracer->Function();
    auto made = std::make_unique<Simulator>(simOptions);
    if (setup.demoSession) BuildDemoSession(made->Session(), made->Model());
    for (const std::u16string& name : setup.extraTracks) made->Session().AddTrack(name);

    if (options.settingsText) {
        try {
            made->RestoreSettings(*options.settingsText);
        } catch (const SetupError& error) {
            throw SetupError("the settings text of " + options.settingsSource + " does not read: " + error.what());
        }
        for (const StoredUnit& unit : UnitsOfSettings(*options.settingsText).value_or(std::vector<StoredUnit>{})) {
            if (!mcu::IsKnownModel(unit.model))
                throw SetupError("the settings text of " + options.settingsSource + " has a unit of model 0x" +
                                 mcu::HexBytes(std::span<const std::uint8_t>(&unit.model, 1)) +
                                 ", which no emulated unit can be");
            made->AddUnitForPorts(unit.model, unit.input, unit.output);
        }
    } else {
        std::map<std::u16string, int> used;
        for (std::uint8_t model : setup.chain) {
            std::u16string name = DeviceNameFor(model);
            // A repeated device name gets its count appended, "name 2", "name 3", while the first
            // keeps the plain name.
            if (const int n = ++used[name]; n > 1) name += u" " + hostsim::Utf16(std::to_string(n));
            made->AddUnit(model, name);
        }
    }
    for (const auto& [model, name] : setup.spares) made->AddUnit(model, name, false);
    // Without a settings text, the simulator restores the text it saves for the units just added.
    if (!options.settingsText) made->RestoreSettings(made->SavedSettingsText());
    // Not every MIDI device on a machine is a control surface.
    made->AddOtherDevice(u"USB Keys");
    made->CreateSurface();
    // sim is set only once the surface exists, so a throw above leaves the runner without a
    // simulator.
    sim = std::move(made);

    if (options.showSettings) {
        // Which units the settings hold, in one line; the text itself with --verbose.
        std::string chain;
        for (const StoredUnit& unit : UnitsOfSettings(sim->SettingsText()).value_or(std::vector<StoredUnit>{}))
            chain += (chain.empty() ? "" : " + ") + mcu::ModelName(unit.model);
        std::vector<std::string> lines = {options.title, "",
                                          "restored settings: " + (chain.empty() ? std::string("no units") : chain) +
                                              " (SetSettings, " + std::to_string(sim->SettingsText().size()) +
                                              " characters" + (options.verbose ? "):" : "; --verbose shows them)")};
        if (options.verbose) {
            lines.emplace_back();
            std::istringstream text(hostsim::Utf8(sim->SettingsText()));
            for (std::string line; std::getline(text, line);) lines.push_back("    " + line);
        }
        lines.push_back("");
        lines.push_back("Then CreateSurface: the chain opens its ports and greets each unit; each unit answers "
                        "with its connection message.");
        if (options.presentation == Presentation::Animate) {
            terminal = std::make_unique<TerminalView>(out);
            // One screen row stays free, as in Present; Pace then holds the picture in real-time
            // runs, longer with verbose.
            terminal->Show(options.height > 1 ? FitToHeight(lines, options.height - 1) : lines);
            Pace(options.verbose ? 3500.0 : 1500.0);
        } else {
            for (const std::string& line : lines) out << line << "\n";
            out << "\n";
        }
    }
    // The start-up traffic is absorbed here, so no statement's action list includes it.
    Absorb();
}

SimUnit& Runner::UnitAt(const ScriptLine& line, std::size_t index) {
    Simulator& s = Sim();
    // Starts the simulator if needed, then checks the 0-based index against the chain's unit
    // count.
    if (index >= s.UnitCount())
        throw ScriptError(line, "there is no unit " + std::to_string(index) + " (the chain has " +
                                    std::to_string(s.UnitCount()) + " unit" + (s.UnitCount() == 1 ? "" : "s") +
                                    ", numbered from 0)");
    return s.Unit(index);
}

OrvexTrackId Runner::Track(const ScriptLine& line, const Word& word) {
    hostsim::Session& session = Sim().Session();
    const std::vector<OrvexTrackId> channels = session.Channels();
    // An unquoted all-digit word is a 1-based host channel; more than nine digits become 0 and are
    // refused, which keeps stoul from overflowing. A quoted word or any other text is matched
    // exactly against the names of tracks on channels and then the master track.
    if (!word.quoted && !word.text.empty() &&
        std::all_of(word.text.begin(), word.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::size_t channel = word.text.size() > 9 ? 0 : std::stoul(word.text);
        if (channel < 1 || channel > channels.size())
            throw ScriptError(line, "there is no host channel " + word.text + " (the session has " +
                                        std::to_string(channels.size()) + ", numbered from 1)");
        if (channels[channel - 1] == 0) throw ScriptError(line, "host channel " + word.text + " holds no track");
        return channels[channel - 1];
    }
    const std::u16string name = hostsim::Utf16(word.text);
    std::vector<OrvexTrackId> candidates = channels;
    candidates.push_back(session.MasterTrack());
    for (OrvexTrackId id : candidates) {
        const std::optional<hostsim::Track> track = session.FindTrack(id);
        if (track && track->name == name) return id;
    }
    throw ScriptError(line, "there is no track named '" + word.text + "'");
}

// Without animation or real time, host time advances in one go. Otherwise it advances in steps of
// at most kFrameMs, absorbing and presenting after each, so 100 ms becomes 40, 40 and 20; in real
// time each step also waits until its share of wall-clock time has passed since it began.
// onAdvance returning false interrupts the run.
void Runner::Advance(double milliseconds) {
    Simulator& s = Sim();
    if (options.presentation != Presentation::Animate && !options.realTime) {
        s.Advance(milliseconds);
        Absorb();
        return;
    }
    double remaining = milliseconds;
    while (remaining > 0.0 && !interrupted) {
        const double step = std::min(kFrameMs, remaining);
        const auto begun = std::chrono::steady_clock::now();
        s.Advance(step);
        remaining -= step;
        Absorb();
        Present();
        if (options.onAdvance && !options.onAdvance()) interrupted = true;
        if (options.realTime)
            std::this_thread::sleep_until(begun + std::chrono::microseconds(static_cast<long long>(step * 1000.0)));
    }
}

// Moves the simulator's queued calls, deliveries and host actions into the runner. Track words are
// refreshed first so shown calls name the current tracks. Reads go only to actionCalls, other
// calls also to onCall and the surface history, and skipped deliveries are not shown.
void Runner::Absorb() {
    if (!sim) return;
    LearnTracks();
    for (hostsim::Call& call : sim->TakeCalls()) {
        std::string text = Shown(call.ToString());
        if (!IsRead(call)) {
            if (options.onCall) options.onCall(text);
            Remember(surfaceDid, text, kStatusItems);
        }
        actionCalls.push_back(ShownCall{std::move(call), std::move(text)});
    }
    if (actionCalls.size() > kActionCallLimit)
        actionCalls.erase(actionCalls.begin(), actionCalls.end() - static_cast<std::ptrdiff_t>(kActionCallLimit));
    for (const hostsim::Delivery& delivery : sim->TakeDeliveries())
        if (!delivery.skipped) Remember(hostTold, Shown(delivery.notification.ToString()), kStatusItems);
    for (std::string& action : sim->TakeHostActions()) Remember(hostDid, std::move(action), kStatusItems);
}

// Settles first, then for action and configure lines runs a host tick, then absorbs, so the
// histories and the next expectation see the effects.
void Runner::AfterStatement(const Statement& statement) {
    // Whatever the statement changed in the host reaches the surface before anything looks.
    if (sim) sim->Settle();
    const bool acted = statement.kind == Statement::Kind::Action || statement.kind == Statement::Kind::Configure;
    if (sim && acted) sim->HostTick();
    Absorb();
    if (acted) Present();
}

// Only animated runs draw, and only once the simulator exists; the terminal view is created on
// first use.
void Runner::Present() {
    if (options.presentation != Presentation::Animate || !sim) return;
    if (!terminal) terminal = std::make_unique<TerminalView>(out);
    // One row stays free for the cursor, so the screen never scrolls under the frame.
    terminal->Show(options.height > 1 ? FitToHeight(Frame(), options.height - 1) : Frame());
}

// Closes the previous step, printing its frame in Frames presentation, then starts a new caption
// and clears the three histories so the frame shows only this step's traffic.
void Runner::BeginStep(const std::string& text) {
    FinishStep();
    ++stepNumber;
    caption = "step " + std::to_string(stepNumber) + ": " + text;
    stepOpen = true;
    surfaceDid.clear();
    hostTold.clear();
    hostDid.clear();
    Present();
}

// In Frames presentation a step's frame is printed when the step ends, so it shows everything the
// step did.
void Runner::FinishStep() {
    if (!stepOpen) return;
    stepOpen = false;
    if (options.presentation != Presentation::Frames) return;
    out << "\n";
    for (const std::string& line : Frame()) out << line << "\n";
}

void Runner::ShowFrame() {
    if (options.presentation == Presentation::Animate) {
        Present();
        return;
    }
    out << "\n";
    for (const std::string& line : Frame()) out << line << "\n";
}

// Builds a frame from live state: the title gives host kind, track count, the channels the strips
// cover, host time and transport. Example: first channel 0 with two units gives strips on channels
// 1–16.
std::vector<std::string> Runner::Frame() {
    Simulator& s = Sim();
    hostsim::Session& session = s.Session();
    const hostsim::TransportState transport = session.Transport();
    const std::uint32_t first = session.FirstChannel() + 1;
    const std::uint32_t last = first + 8 * static_cast<std::uint32_t>(s.UnitCount()) - 1;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", Simulator::NowMs() / 1000.0);
    FrameText text;
    text.title = options.title + " · host kind " + std::to_string(s.HostKind()) + " · " +
                 std::to_string(session.ChannelCount()) + " tracks · strips on channels " + std::to_string(first) +
                 "–" + std::to_string(last) + " · " + time + " · " +
                 (transport.recording ? "recording" : transport.playing ? "playing" : "stopped");
    text.caption = caption;
    text.surfaceDid.assign(surfaceDid.begin(), surfaceDid.end());
    text.hostTold.assign(hostTold.begin(), hostTold.end());
    text.hostDid.assign(hostDid.begin(), hostDid.end());
    std::vector<UnitView> views;
    for (std::size_t u = 0; u < s.UnitCount(); ++u) {
        const SimUnit& unit = s.Unit(u);
        views.push_back(UnitView{u, hostsim::Utf8(unit.DeviceName()), unit.Plugged(), unit.Snapshot()});
    }
    return RenderFrame(text, views, options.width);
}

// Annotates a call text's arguments: a numeric track id gets its channel and name from trackWords,
// other keys the meaning Meaning finds, so kind=2 gains " rec" when the operation name contains
// TrackState. Arguments are split on ", " inside the first parentheses; text without them, or
// before the simulator exists, comes back unchanged.
std::string Runner::Shown(const std::string& text) const {
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')', open);
    if (!sim || open == std::string::npos || close == std::string::npos) return text;
    const std::string operation = text.substr(0, open);
    std::string shown = text.substr(0, open + 1);
    // "track=4, kind=2, on=true": each argument as it is, with what it stands for.
    std::size_t at = open + 1;
    while (at < close) {
        std::size_t end = text.find(", ", at);
        if (end == std::string::npos || end > close) end = close;
        const std::string argument = text.substr(at, end - at);
        shown += argument;
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            const std::string key = argument.substr(0, equals), value = argument.substr(equals + 1);
            if (key == "track" && !value.empty() && value.size() < 10 &&
                value.find_first_not_of("0123456789") == std::string::npos) {
                const auto known = trackWords.find(static_cast<OrvexTrackId>(std::stoul(value)));
                if (known != trackWords.end()) shown += " (" + known->second + ")";
            } else if (const std::string meaning = Meaning(operation, key, value); !meaning.empty()) {
                shown += " " + meaning;
            }
        }
        if (end < close) shown += ", ";
        // Skips the ", " separator; the last argument ends at close.
        at = end == close ? close : end + 2;
    }
    // Everything from the closing parenthesis on is kept as it was.
    return shown + text.substr(close);
}

void Runner::LearnTracks() {
    // Rebuilt on every Absorb, so moved or renamed tracks show their current channel and name; the
    // master is keyed by its own id.
    trackWords.clear();
    hostsim::Session& session = sim->Session();
    const std::vector<OrvexTrackId> channels = session.Channels();
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (const std::optional<hostsim::Track> track = session.FindTrack(channels[c]))
            trackWords[channels[c]] = "ch " + std::to_string(c + 1) + " \"" + hostsim::Utf8(track->name) + "\"";
    if (const std::optional<hostsim::Track> master = session.FindTrack(session.MasterTrack()))
        trackWords[session.MasterTrack()] = "master \"" + hostsim::Utf8(master->name) + "\"";
}

void Runner::PrintResult(const Script& script, bool failed) {
    const std::size_t total = CountExpectations(script);
    // Expectations not reached: the total less those that held and, on failure, the one that
    // failed; the min keeps the count from going below zero.
    const std::size_t notRun = total - std::min(total, expectationsHeld + (failed ? 1 : 0));
    std::string text = script.name + (failed ? ": failed (" : ": ok (") + Counted(expectationsHeld, "expectation") +
                       " held";
    if (failed) text += ", 1 failed";
    // A stopped run reports its unreached expectations as skipped after its step count; otherwise
    // any unreached ones are reported as not run.
    if (stopped)
        text += "; stopped after " + Counted(static_cast<std::size_t>(stepNumber), "step") + ", " +
                std::to_string(notRun) + " skipped";
    else if (notRun > 0)
        text += ", " + std::to_string(notRun) + " not run";
    out << text << ")\n";
}

void Runner::PrintFailure(const ScriptLine& running, const ExpectFailure& failure) {
    const ScriptLine& line = failure.at ? *failure.at : running;
    out << line.Where() << ": expectation failed\n    " << line.text << "\n  expected: " << failure.expected
        << "\n  actual:   " << failure.actual << "\n\n"
        << failure.state;
    out.flush();
    NoteForTrace(line.Where() + ": expectation failed: expected " + failure.expected + ", actual " + failure.actual);
}

void Runner::NoteForTrace(const std::string& text) {
    if (tracer) tracer->Note(text);
}

// The host closes the surface first, so that the plug-in's goodbye to the units is counted
// too, at the run's last host time.
void Runner::ReportWire(const Script& script) {
    // Nothing is done unless some report is wanted and the simulator exists. The same report goes
    // to standard output, the JSON file and the text file as asked, and each file is closed after
    // writing.
    if ((!options.wireReport && !wireJsonFile && !wireTextFile) || !sim) return;
    sim->CloseSurface();
    WireReport report;
    report.script = script.name;
    report.hostMs = Simulator::NowMs();
    for (std::size_t u = 0; u < sim->UnitCount(); ++u) {
        const SimUnit& unit = sim->Unit(u);
        report.units.push_back(MakeUnitWireReport(u, mcu::ModelName(unit.Model()), hostsim::Utf8(unit.OutputDeviceName()),
                                                  unit.Wire(), report.hostMs));
    }
    if (options.wireReport) out << "\n" << WireReportText(report);
    if (wireJsonFile) {
        *wireJsonFile << WireReportJson(report);
        wireJsonFile->close();
    }
    if (wireTextFile) {
        *wireTextFile << WireReportText(report);
        wireTextFile->close();
    }
}

void Runner::Pace(double realMilliseconds) {
    // Waits only in real-time runs; otherwise the pause is skipped.
    if (options.realTime)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(realMilliseconds * 1000.0)));
}

} // namespace surfacesim
