// Which host track each strip of the chain shows. The host lists its tracks as channels
// 0..trackCount-1 (a channel may hold no track); strip s of the chain (unit s / 8, strip s % 8
// on it) shows channel firstChannel + s.
#ifndef MACKIE_BANK_H
#define MACKIE_BANK_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "HostSuites.h"

namespace mackiecontroller {

// One strip of the chain as the bank places it.
struct StripRef {
    std::uint32_t strip = 0;    // in the chain
    std::uint32_t unit = 0;
    std::uint8_t index = 0;     // on its unit, 0..7
    std::int64_t channel = 0;   // the host's
    OrvexTrackId track = 0;     // 0: no track on that channel
    bool visible = false;       // the channel is one of the host's (it may still hold no track)
};

class Bank {
public:
    // Reads the host's channel list again (up to the track count).
    void Rebuild(const HostSuites& host);

    std::uint32_t FirstChannel() const { return firstChannel; }
    void SetFirstChannel(std::uint32_t channel) { firstChannel = channel; }
    std::uint32_t TrackCount() const { return trackCount; }
    void SetTrackCount(std::uint32_t count) { trackCount = count; }

    StripRef Strip(std::uint32_t strip) const;
    OrvexTrackId TrackOfChannel(std::int64_t channel) const;
    // -1 when the track is on no channel.
    std::int64_t ChannelOfTrack(OrvexTrackId track) const;
    // The strip of the chain showing `track` now, if one of `strips` does.
    std::optional<std::uint32_t> StripOfTrack(OrvexTrackId track, std::uint32_t strips) const;

private:
    std::uint32_t firstChannel = 0;
    std::uint32_t trackCount = 0;
    std::vector<OrvexTrackId> trackByChannel;   // by channel; 0 where the channel has no track
    std::map<OrvexTrackId, std::int32_t> channelByTrack;
};

// Inline: the tick asks for every strip every few milliseconds.

inline StripRef Bank::Strip(std::uint32_t strip) const {
    StripRef ref;
    ref.strip = strip;
    ref.unit = strip / 8;
    ref.index = static_cast<std::uint8_t>(strip % 8);
    ref.channel = std::int64_t{firstChannel} + strip;
    ref.track = TrackOfChannel(ref.channel);
    ref.visible = ref.channel < trackCount;
    return ref;
}

inline OrvexTrackId Bank::TrackOfChannel(std::int64_t channel) const {
    if (channel < 0 || static_cast<std::uint64_t>(channel) >= trackByChannel.size()) return 0;
    return trackByChannel[static_cast<std::size_t>(channel)];
}

} // namespace mackiecontroller

#endif
