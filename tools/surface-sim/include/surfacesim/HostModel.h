// What the simulated host does by itself as time passes: the play head moves while playing,
// winding or jogging, and the time display follows it in the chosen format; tracks play
// music (levels that move with the beat) while the transport runs; parameter value texts
// follow their values; and a few host commands do what their names say.
//
// It works on the hostsim::Session through its public methods only, on the simulator's
// thread, between the plug-in's calls (the simulator waits for MIDI input to be handled
// before it steps the model).
#ifndef SURFACESIM_HOSTMODEL_H
#define SURFACESIM_HOSTMODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/Session.h"

namespace surfacesim {

// How a track's level moves with the music.
enum class Role { Silent, Kick, Snare, HiHat, Toms, Cymbals, Bass, Keys, Pad, Guitar, Vocal, Effect };

// How a parameter's value text is made from its normalised value.
enum class ValueStyle { Percent, Pan, Decibels, Gain, Frequency, Q };

class HostModel {
public:
    // Tempo of the session's music (4/4).
    static constexpr double kBeatsPerMinute = 120.0;
    static constexpr double kSampleRate = 48000.0;
    static constexpr double kFramesPerSecond = 25.0;

    explicit HostModel(hostsim::Session& session);

    void SetRole(OrvexTrackId track, Role role);
    void SetValueStyle(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, ValueStyle style);
    // Music on: levels follow the roles while playing. Off: the model leaves levels alone.
    void SetMusic(bool on) { music = on; }
    bool Music() const { return music; }

    // Host time formats: 1 hours:minutes:seconds.milliseconds, 2 SMPTE at 25 frames,
    // 3 samples at 48 kHz, 4 bars:beats.hundredths.
    void SetTimeFormat(std::uint32_t format);
    std::uint32_t TimeFormat() const { return timeFormat; }
    void Locate(double seconds);
    double Position() const { return position; }
    // The time text of a position in a format.
    static std::u16string TimeText(std::uint32_t format, double seconds);
    // The value text of a parameter value in a style ("L20", "-6.0", "2.5k").
    static std::u16string ValueText(ValueStyle style, float value);

    // Lets `milliseconds` of host time pass: transport motion, time display, levels, texts.
    void Step(double milliseconds);
    // Tells the surface the present time text if it changed since it was last told.
    void PublishTime();
    // Acts on a host command the surface ran; returns what the host did, for the status line
    // ("time display format 2"), or an empty text for a command it only logs.
    std::string React(const hostsim::Session::CommandRun& command);
    // Brings every styled parameter's value text in line with its value.
    void RefreshValueTexts();

private:
    void UpdateLevels();

    hostsim::Session& session;
    std::map<OrvexTrackId, Role> roles;
    std::map<std::pair<OrvexTrackId, std::uint32_t>, std::map<std::uint32_t, ValueStyle>> styles;
    bool music = true;
    bool levelsCleared = true;
    std::uint32_t timeFormat = 1;
    double position = 0.0;        // seconds
    double jogSeen = 0.0;         // the session's jog total already applied
    std::u16string lastTimeText;  // what the model last told the surface
    bool timeKnown = false;
};

// The believable session of the demo: 22 named tracks (a few with non-ASCII names) on
// channels, a master track, volumes, pan and send parameters, an EQ set, an automation mix,
// and a music role for each track.
void BuildDemoSession(hostsim::Session& session, HostModel& model);
// The names of the demo session's tracks in channel order (channel 1 first); its master
// track is called "Master".
std::vector<std::u16string> DemoTrackNames();

} // namespace surfacesim

#endif
