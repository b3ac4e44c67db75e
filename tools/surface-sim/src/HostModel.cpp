/*
 * Simulates the host side of a mixing session for a control-surface plug-in: it moves the play
 * head, publishes the time display text, generates per-track meter levels and formats parameter
 * value texts, all written back into a hostsim::Session. Step is the per-tick entry point and runs
 * PublishTime, UpdateLevels and RefreshValueTexts in that order. Each publisher compares against
 * the last text or state it sent and skips unchanged output, so repeated ticks stay quiet. React
 * maps host command ids to model actions, and BuildDemoSession fills a session and model with a
 * fixed set of tracks, parameters and value styles.
 */
#include "surfacesim/HostModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace surfacesim {

namespace {

// Widens each byte to one char16_t, which keeps ASCII intact; the texts passed here come from
// snprintf formats of digits and ASCII letters.
std::u16string Ascii(const char* text) {
    std::u16string wide;
    for (const char* c = text; *c != '\0'; ++c) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return wide;
}

// Fractional part in [0, 1), also for negative x: -0.25 gives 0.75.
double Fraction(double x) { return x - std::floor(x); }

// Deterministic noise in 0..1 for a track at a moment (an eighth of a beat long).
double Noise(OrvexTrackId track, double beat) {
    std::uint32_t h = static_cast<std::uint32_t>(track) * 2654435761u ^
                      static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(beat * 8.0))) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // Keeps the low 16 bits and divides by 65535, so the result lies in 0..1 inclusive.
    return static_cast<double>(h & 0xFFFF) / 65535.0;
}

// Linear amplitude (0..1) of a role at a beat, before the track's fader.
double RoleLevel(Role role, OrvexTrackId track, double beat) {
    // A per-track phase offset so that tracks sharing a role do not move in step.
    const double phase = static_cast<double>(track) * 0.7;
    const double twoPi = 2.0 * std::numbers::pi;
    switch (role) {
        // Decays from 0.95 within each beat and restarts at every whole beat.
        case Role::Kick: return 0.95 * std::exp(-Fraction(beat) * 5.0);
        case Role::Snare:
            // Hits only on odd beats, 1 and 3 of a bar; even beats stay at a floor of 0.03.
            return static_cast<std::int64_t>(std::floor(beat)) % 2 == 1 ? 0.85 * std::exp(-Fraction(beat) * 4.0) : 0.03;
        case Role::HiHat: return 0.35 * std::exp(-Fraction(2.0 * beat) * 6.0) + 0.05 * Noise(track, beat);
        case Role::Toms:
            // Fills only in the last beat of every 16, as four decays per beat.
            return static_cast<std::int64_t>(std::floor(beat)) % 16 == 15 ? 0.75 * std::exp(-Fraction(4.0 * beat) * 3.0)
                                                                           : 0.02;
        // One crash per 16 beats decaying slowly, plus noise.
        case Role::Cymbals: return 0.6 * std::exp(-std::fmod(beat, 16.0) * 0.4) + 0.12 * Noise(track, beat);
        case Role::Bass: return 0.55 + 0.15 * std::sin(twoPi * beat / 2.0) - 0.1 * std::exp(-Fraction(beat) * 5.0);
        case Role::Keys: return 0.35 + 0.15 * std::sin(twoPi * beat / 3.0 + phase) + 0.1 * Noise(track, beat);
        case Role::Pad: return 0.3 + 0.1 * std::sin(twoPi * beat / 16.0 + phase);
        case Role::Guitar: return 0.45 + 0.2 * std::exp(-Fraction(beat / 2.0) * 3.0) + 0.05 * Noise(track, beat);
        case Role::Vocal:
            // Alternates eight beats of singing with eight beats of near silence.
            return static_cast<std::int64_t>(std::floor(beat / 8.0)) % 2 == 0 ? 0.5 + 0.3 * Noise(track, beat) : 0.02;
        case Role::Effect: return 0.15 + 0.1 * Noise(track, beat);
        case Role::Silent: break;
    }
    // Silent, and any value outside the switch, gives 0.
    return 0.0;
}

bool IsCommand(const std::u16string& id, const char16_t* hostKind0, const char16_t* hostKind1) {
    // Each command is recognised by either of two identifiers.
    return id == hostKind0 || id == hostKind1;
}

} // namespace

HostModel::HostModel(hostsim::Session& session) : session(session) {}

// A later call for the same track replaces its role.
void HostModel::SetRole(OrvexTrackId track, Role role) { roles[track] = role; }

void HostModel::SetValueStyle(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, ValueStyle style) {
    // Styles are keyed by track and parameter kind, then by parameter index; a repeated index
    // replaces the style.
    styles[{track, kind}][index] = style;
}

void HostModel::SetTimeFormat(std::uint32_t format) {
    timeFormat = format;
    // Clearing timeKnown forces PublishTime to send even when the new text matches the previous
    // one.
    timeKnown = false;
    PublishTime();
}

void HostModel::Locate(double seconds) {
    // Negative positions are clamped to the start.
    position = std::max(0.0, seconds);
    PublishTime();
}

// Formats 2, 3 and 4 are frames, samples and bars:beats.hundredths; any other value uses
// h:mm:ss.mmm. For example, 3725.25 s in the default format gives "1:02:05.250".
std::u16string HostModel::TimeText(std::uint32_t format, double seconds) {
    char text[48];
    const double clamped = std::max(0.0, seconds);
    const auto whole = static_cast<std::int64_t>(std::floor(clamped));
    const long long h = whole / 3600;
    const long long m = whole / 60 % 60;
    const long long s = whole % 60;
    switch (format) {
        case 2: {
            const auto frame = static_cast<long long>(Fraction(clamped) * kFramesPerSecond);
            std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", h, m, s, frame);
            break;
        }
        case 3:
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::floor(clamped * kSampleRate)));
            break;
        case 4: {
            const double beats = clamped * kBeatsPerMinute / 60.0;
            const auto beat = static_cast<long long>(std::floor(beats));
            // Bars and beats in the bar both count from 1 with four beats a bar: 9.5 beats gives
            // "3:2.50".
            std::snprintf(text, sizeof text, "%lld:%lld.%02lld", beat / 4 + 1, beat % 4 + 1,
                          static_cast<long long>(Fraction(beats) * 100.0));
            break;
        }
        default: {
            const auto millis = static_cast<long long>(Fraction(clamped) * 1000.0);
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, millis);
            break;
        }
    }
    return Ascii(text);
}

std::u16string HostModel::ValueText(ValueStyle style, float value) {
    // Values are clamped to 0..1 before every mapping.
    const double v = std::clamp(static_cast<double>(value), 0.0, 1.0);
    char text[32];
    switch (style) {
        case ValueStyle::Pan: {
            // 0.25 gives -50, shown as "L50"; anything that rounds to 0 is "C".
            const long p = std::lround((v - 0.5) * 200.0);
            if (p == 0) return u"C";
            std::snprintf(text, sizeof text, "%c%ld", p < 0 ? 'L' : 'R', std::labs(p));
            break;
        }
        case ValueStyle::Decibels:
            if (v <= 0.0) return u"-oo";
            // Maps 0..1 to -60..+6 dB: 1.0 gives "6.0", and 0 is shown as "-oo".
            std::snprintf(text, sizeof text, "%.1f", -60.0 + 66.0 * v);
            break;
        // Maps 0..1 to -18..+18 with a forced sign: 0.5 gives "+0.0".
        case ValueStyle::Gain: std::snprintf(text, sizeof text, "%+.1f", -18.0 + 36.0 * v); break;
        case ValueStyle::Frequency: {
            // Logarithmic from 20 Hz to 20 kHz: 0 gives 20 Hz, 0.5 about 632 Hz, and 1 gives
            // "20.0k".
            const double hertz = 20.0 * std::pow(1000.0, v);
            // The threshold 999.5 keeps "%.0f" from printing "1000Hz"; those values show as
            // "1.0k".
            if (hertz < 999.5)
                std::snprintf(text, sizeof text, "%.0fHz", hertz);
            else
                std::snprintf(text, sizeof text, "%.1fk", hertz / 1000.0);
            break;
        }
        // Logarithmic from 0.1 to 10: 0.4 gives "0.63".
        case ValueStyle::Q: std::snprintf(text, sizeof text, "%.2f", 0.1 * std::pow(100.0, v)); break;
        case ValueStyle::Percent: std::snprintf(text, sizeof text, "%ld%%", std::lround(v * 100.0)); break;
    }
    return Ascii(text);
}

void HostModel::Step(double milliseconds) {
    const double seconds = milliseconds / 1000.0;
    const hostsim::TransportState transport = session.Transport();
    if (transport.playing) position += seconds;
    // Rewind and fast forward move the play head at eight times real time.
    if (transport.rewinding) position -= 8.0 * seconds;
    if (transport.fastForwarding) position += 8.0 * seconds;
    // The jog wheel moves the play head by beats; scrubbing moves it by quarter beats.
    const double jogged = transport.jogPosition - jogSeen;
    // The jog position is cumulative, so only the change since the last step is applied.
    jogSeen = transport.jogPosition;
    position += jogged * (transport.scrubbing ? 0.25 : 1.0) * 60.0 / kBeatsPerMinute;
    // Clamped after every contribution, so the play head never goes before zero.
    position = std::max(0.0, position);
    PublishTime();
    UpdateLevels();
    RefreshValueTexts();
}

void HostModel::PublishTime() {
    const std::u16string text = TimeText(timeFormat, position);
    // Sends to the session only when the text changed or after a format change.
    if (timeKnown && text == lastTimeText) return;
    lastTimeText = text;
    timeKnown = true;
    session.SetTimeDisplay(timeFormat, text);
}

void HostModel::UpdateLevels() {
    // Levels are produced only when music is set.
    if (!music) return;
    const bool playing = session.Transport().playing;
    if (!playing) {
        // When stopped, all role tracks are zeroed once, and levelsCleared suppresses repeats
        // until playback resumes.
        if (levelsCleared) return;
        for (const auto& [track, role] : roles) session.SetLevel(track, 0.0f);
        levelsCleared = true;
        return;
    }
    levelsCleared = false;
    const double beat = position * kBeatsPerMinute / 60.0;
    const bool rudeSolo = session.RudeSolo();
    for (const auto& [track, role] : roles) {
        const std::optional<hostsim::Track> t = session.FindTrack(track);
        if (!t) continue;
        double level = RoleLevel(role, track, beat);
        // Muted tracks, and tracks without solo while rude solo is on, meter at zero.
        if (t->mute || (rudeSolo && !t->solo)) level = 0.0;
        // Applies the fader in dB as linear gain: -6 dB multiplies by about 0.5.
        level *= std::pow(10.0, static_cast<double>(t->volumeDb) / 20.0);
        session.SetLevel(track, static_cast<float>(std::clamp(level, 0.0, 1.0)));
    }
}

void HostModel::RefreshValueTexts() {
    for (const auto& [key, byIndex] : styles) {
        const auto& [track, kind] = key;
        const std::optional<hostsim::Track> t = session.FindTrack(track);
        // Only kinds 0 to 2 are looked up in the track's parameter arrays; other kinds and
        // vanished tracks are skipped.
        if (!t || kind > 2) continue;
        const std::vector<hostsim::Parameter>& parameters = t->parameters[kind];
        for (const auto& [index, style] : byIndex) {
            // Kind 0 keeps its further parameters from index 1 on.
            const std::size_t slot = kind == 0 ? index - 1 : index;
            if ((kind == 0 && index == 0) || slot >= parameters.size()) continue;
            const std::u16string text = ValueText(style, parameters[slot].value);
            // Writes back only when the text differs, keeping the session's change traffic to real
            // changes.
            if (text != parameters[slot].valueText)
                session.SetParameterValue(track, kind, index, parameters[slot].value, text);
        }
    }
}

std::string HostModel::React(const hostsim::Session::CommandRun& command) {
    const std::u16string& id = command.commandId;
    if (IsCommand(id, u"View.NextTimeDisplayFormat", u"cmd.view.nexttimeformat")) {
        // Cycles the time format 1, 2, 3, 4, 1; a format of 0 also moves to 1, so the kNames
        // lookup stays in 1..4.
        SetTimeFormat(timeFormat % 4 + 1);
        static const char* const kNames[] = {"", "time", "SMPTE", "samples", "bars and beats"};
        return "time display shows " + std::string(kNames[timeFormat]);
    }
    if (IsCommand(id, u"Transport.MoveCTIToBeginning", u"cmd.goto.in")) {
        Locate(0.0);
        return "play head to the start";
    }
    if (IsCommand(id, u"Transport.MoveCTIToEnd", u"cmd.goto.out")) {
        // The demo's end point is fixed at 212.5 seconds.
        Locate(212.5);
        return "play head to the end";
    }
    if (IsCommand(id, u"Edit.Undo", u"cmd.edit.undo")) return "undo";
    if (IsCommand(id, u"Edit.Redo", u"cmd.edit.redo")) return "redo";
    if (IsCommand(id, u"Transport.ToggleLooping", u"cmd.monitor.loop")) return "looping toggled";
    // An empty string means the command is not one the model acts on.
    return {};
}

// ---- the demo session ---------------------------------------------------------------------

namespace {

// One demo track's initial state: role, fader in dB, pan and automation mode.
struct DemoTrack {
    const char16_t* name;
    Role role;
    float volumeDb;
    float pan;                // normalised, 0.5 centre
    std::uint32_t automation; // 0 off, 1 read, 2 latch, 3 touch, 4 write
};

// Added in this order after the master track, and the order drives the n % 2, n % 5 and n % 7
// variations in BuildDemoSession.
constexpr DemoTrack kDemoTracks[] = {
    {u"Kick", Role::Kick, -4.0f, 0.5f, 1},
    {u"Snare", Role::Snare, -6.0f, 0.46f, 1},
    {u"Hi-Hat", Role::HiHat, -12.0f, 0.65f, 0},
    {u"Toms", Role::Toms, -8.5f, 0.5f, 0},
    {u"Overheads", Role::Cymbals, -10.0f, 0.5f, 0},
    {u"Room", Role::Effect, -14.0f, 0.5f, 0},
    {u"Bass DI", Role::Bass, -5.0f, 0.5f, 2},
    {u"Bass Amp", Role::Bass, -9.0f, 0.5f, 0},
    {u"Gtr Rhythm", Role::Guitar, -7.0f, 0.275f, 0},
    {u"Gtr Lead", Role::Guitar, -6.5f, 0.7f, 4},
    {u"Piano", Role::Keys, -8.0f, 0.4f, 0},
    {u"Rhodes", Role::Keys, -11.0f, 0.6f, 0},
    {u"Strings", Role::Pad, -13.0f, 0.5f, 0},
    {u"Flöte", Role::Keys, -15.0f, 0.3f, 0},
    {u"Bläser", Role::Pad, -12.0f, 0.62f, 0},
    {u"Lead Vocal", Role::Vocal, -3.0f, 0.5f, 3},
    {u"Backing Vox", Role::Vocal, -9.0f, 0.42f, 0},
    {u"Chœur", Role::Vocal, -12.0f, 0.58f, 0},
    {u"Güiro", Role::HiHat, -18.0f, 0.8f, 0},
    {u"Shaker", Role::HiHat, -20.0f, 0.2f, 0},
    {u"Reverb", Role::Effect, -16.0f, 0.5f, 0},
    {u"Delay", Role::Effect, -18.0f, 0.5f, 0},
};

} // namespace

std::vector<std::u16string> DemoTrackNames() {
    std::vector<std::u16string> names;
    for (const DemoTrack& entry : kDemoTracks) names.emplace_back(entry.name);
    return names;
}

// Adds a master and the 22 demo tracks, gives each send and EQ parameters with matching value
// styles, and ends by computing the initial value texts.
void BuildDemoSession(hostsim::Session& session, HostModel& model) {
    session.SetNudgeStep(0.02f);
    const OrvexTrackId master = session.AddMasterTrack(u"Master");
    session.SetVolume(master, -1.5f);
    std::size_t n = 0;
    for (const DemoTrack& entry : kDemoTracks) {
        const OrvexTrackId track = session.AddTrack(entry.name);
        session.SetVolume(track, entry.volumeDb);
        model.SetRole(track, entry.role);
        // Send A varies from 0.55 to 0.67 in steps of 0.02 across each run of seven tracks.
        const float sendA = 0.55f + 0.02f * static_cast<float>(n % 7);
        const float sendB = entry.role == Role::Vocal ? 0.7f : 0.3f;
        session.SetParameters(track, 1,
                              {{u"Pan", entry.pan, {}},
                               {u"Snd A", sendA, {}},
                               {u"Snd B", sendB, {}},
                               {u"Width", 1.0f, {}}});
        // Kind 1 is not shifted in RefreshValueTexts, so style index 0 formats Pan.
        model.SetValueStyle(track, 1, 0, ValueStyle::Pan);
        model.SetValueStyle(track, 1, 1, ValueStyle::Decibels);
        model.SetValueStyle(track, 1, 2, ValueStyle::Decibels);
        model.SetValueStyle(track, 1, 3, ValueStyle::Percent);
        // The EQ tilt raises Lo Gn and lowers Hi Gn by the same amount: n = 3 gives 0.65 and 0.40.
        const float tilt = 0.05f * static_cast<float>(n % 5);
        session.SetParameters(track, 2,
                              {{u"Lo Gn", 0.5f + tilt, {}},
                               {u"Lo Frq", 0.27f, {}},
                               {u"Mid Gn", 0.45f, {}},
                               {u"Mid Fq", 0.55f, {}},
                               {u"Mid Q", 0.4f, {}},
                               {u"Hi Gn", 0.55f - tilt, {}},
                               {u"Hi Frq", 0.83f, {}}});
        model.SetValueStyle(track, 2, 0, ValueStyle::Gain);
        model.SetValueStyle(track, 2, 1, ValueStyle::Frequency);
        model.SetValueStyle(track, 2, 2, ValueStyle::Gain);
        model.SetValueStyle(track, 2, 3, ValueStyle::Frequency);
        model.SetValueStyle(track, 2, 4, ValueStyle::Q);
        model.SetValueStyle(track, 2, 5, ValueStyle::Gain);
        model.SetValueStyle(track, 2, 6, ValueStyle::Frequency);
        // The EQ is switched in on every other track.
        session.SetTrackOption(track, 2, n % 2 == 0);
        if (entry.automation != 0) session.SetAutomationMode(track, entry.automation);
        ++n;
    }
    // A mix in progress: the room mic muted, the lead vocal armed for a punch-in.
    const std::vector<OrvexTrackId> channels = session.Channels();
    // at() throws if the session lists fewer channels than these indices need.
    session.SetTrackState(channels.at(5), 0, true);
    session.SetTrackState(channels.at(15), 2, true);
    session.SelectTrack(channels.at(0));
    // Fills the value texts now, so they are correct before the first Step.
    model.RefreshValueTexts();
}

} // namespace surfacesim
