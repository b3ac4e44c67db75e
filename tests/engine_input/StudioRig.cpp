/*
 * Builds a simulated studio for the input tests. It adds one emulated unit per model and the
 * requested tracks. Each track gets two kind-1 parameters (PanN, WidN) and three kind-2 parameters
 * (GainN, FreqN, QN), where N is the track's 1-based position, plus a master track. Unless the
 * options turn start off, the constructor starts the rig, ticks 21 times and drains every log, so
 * a test begins with nothing recorded; with start off, a test can arm host failures first and then
 * call rig.Start itself. TakeActions, Quiet, TakeAllReceived and Select each drain the host log or
 * unit buffers, so every check sees only what happened since the last drain.
 */
#include "StudioRig.h"

#include <algorithm>

namespace engineinput {

namespace {

// Reads that only feed what the units show; input handlers never make them.
bool IsDisplayRead(const hostsim::Call& call) {
    static const char* const names[] = {"GetTrackName", "GetVolume", "GetParameterName", "GetParameterValueText",
                                        "GetLevel"};
    // Matched only in the mixer suite and only by exact name.
    return call.suite == "mixer" && std::find(std::begin(names), std::end(names), call.name) != std::end(names);
}

// Each byte becomes one UTF-16 unit, so only ASCII text comes through unchanged.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

Studio::Studio() : Studio(Options{}) {}

Studio::Studio(Options options) : rig(options.hostKind) {
    for (std::uint8_t model : options.models) rig.AddUnit(model);
    unitCount = options.models.size();
    hostsim::Session& session = rig.Session();
    tracks = rig.AddTracks(options.tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        session.SetParameters(tracks[i], 1, {{Wide("Pan" + n), 0.5f, {}}, {Wide("Wid" + n), 0.25f, {}}});
        session.SetParameters(tracks[i], 2, {{Wide("Gain" + n), 0.5f, {}}, {Wide("Freq" + n), 0.75f, {}},
                                             {Wide("Q" + n), 0.1f, {}}});
    }
    master = session.AddMasterTrack(u"Master");
    rig.TickAfterEveryDelivery();
    // Returning here leaves startup to the test; the tick-after-delivery setting above still
    // applies when it calls Start.
    if (!options.start) return;
    rig.Start();
    rig.Tick(21);   // long enough for every V-pot's parameter to be read once
    Quiet();
}

std::vector<std::string> Studio::TakeActions() {
    std::vector<std::string> lines;
    for (const hostsim::Call& call : rig.Host().TakeCalls())
        if (!IsDisplayRead(call)) lines.push_back(call.ToString());
    return lines;
}

void Studio::Quiet() {
    rig.Host().TakeCalls();
    rig.Host().TakeDeliveries();
    TakeAllReceived();
}

std::vector<std::vector<Bytes>> Studio::TakeAllReceived() {
    std::vector<std::vector<Bytes>> all;
    // One entry per unit, in the order the models were added.
    for (std::size_t u = 0; u < unitCount; ++u) all.push_back(rig.Unit(u).TakeReceived());
    return all;
}

void Studio::Select(OrvexTrackId track) {
    rig.Session().SelectTrack(track);
    // Pump delivers the selection notification before Quiet drains what it caused.
    rig.Pump();
    Quiet();
}

OrvexErr Studio::Assign(std::uint8_t key, const std::u16string& context, const std::u16string& command) {
    hostsim::Host& host = rig.Host();
    OrvexString id = host.MakeString(Wide(std::to_string(key)));
    OrvexString contextString = host.MakeString(context);
    OrvexString commandString = host.MakeString(command);
    const OrvexErr result =
        rig.Plugin().CommandSuite()->SetAssignment(rig.Surface().command, &id, &contextString, &commandString);
    // The three strings are disposed whatever SetAssignment returned.
    for (OrvexString string : {id, contextString, commandString}) host.Strings().Dispose(string);
    return result;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    // An empty list formats as "  (none)\n", the text the tests compare against when nothing
    // should happen.
    return text.empty() ? "  (none)\n" : text;
}

} // namespace engineinput
