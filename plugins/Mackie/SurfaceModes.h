// The modes the surface holds: what the V-pots are assigned to, what the lower LCD line shows,
// which host family loaded the plug-in and which host parameter set a strip shows.
#ifndef MACKIE_SURFACEMODES_H
#define MACKIE_SURFACEMODES_H

#include <array>
#include <cstdint>

#include "MackieNotes.h"

namespace mackiecontroller {

// What the V-pots are assigned to, chosen with the assignment keys (in the keys' order).
enum class AssignmentMode : std::uint32_t { Track = 1, Send, Pan, PlugIn, Eq, Instrument };
inline constexpr std::array<AssignmentMode, 6> kAssignmentModes{
    AssignmentMode::Track, AssignmentMode::Send, AssignmentMode::Pan,
    AssignmentMode::PlugIn, AssignmentMode::Eq, AssignmentMode::Instrument};

// The assignment key (and LED) of a mode.
constexpr std::uint8_t AssignmentNote(AssignmentMode mode) {
    return static_cast<std::uint8_t>(protocol::note::kAssignTrack + static_cast<std::uint32_t>(mode) -
                                     static_cast<std::uint32_t>(AssignmentMode::Track));
}

// What the lower LCD line shows while the V-pots are assigned to tracks, switched with the
// Name/Value key. Each strip also has one of these for its own lower cell: a touched fader
// shows its volume there until it is let go.
enum class TrackView : std::uint32_t { Volume = 0, ChannelNumber = 1, Meters = 2 };

// The host family that loaded the plug-in: 0 runs dotted command names and reports a track's
// volume only as a normalised value; 1 runs "cmd." ids in a context and has a host flag (the
// Global View key). Other values are hosts of neither family.
enum class HostFamily : std::uint32_t { DottedNames = 0, CommandIds = 1 };

// Host parameter kinds a strip shows: the volume (fader), the pan/plug-in set and the EQ set.
enum class ParamSet : std::uint32_t { Volume = 0, PanPlugIn = 1, Eq = 2 };
constexpr std::uint32_t Kind(ParamSet set) { return static_cast<std::uint32_t>(set); }

// Host track states with a key and LED on every strip.
enum class TrackState : std::uint32_t { Mute = 0, Solo = 1, RecArm = 2 };
constexpr std::uint32_t Kind(TrackState state) { return static_cast<std::uint32_t>(state); }

// Host automation modes; the four besides off have an LED on a master.
enum class AutomationMode : std::uint32_t { Off = 0, Read = 1, Latch = 2, Touch = 3, Write = 4 };
constexpr std::uint32_t Kind(AutomationMode mode) { return static_cast<std::uint32_t>(mode); }

// Time formats the host hands the time display.
enum class TimeFormat : std::uint32_t { None = 0, Clock = 1, Smpte = 2, Count = 3, Beats = 4 };

// What a host track-change notification reports: a new name, or a new parameter list.
enum class TrackChange : std::int32_t { Name = 0, Parameters = 4 };

// Host mixer values the EQ key and the meters pass: the track option that switches a track's EQ,
// the assignment the host is told of when the EQ assignment is chosen, and the level query's
// linear scale.
inline constexpr std::uint32_t kTrackOptionEq = 2;
inline constexpr std::uint32_t kHostEqAssignment = 3;
inline constexpr std::uint32_t kLevelLinear = 1;

} // namespace mackiecontroller

#endif
