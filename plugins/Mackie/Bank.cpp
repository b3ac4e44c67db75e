#include "Bank.h"

#include <algorithm>

namespace mackiecontroller {

namespace {

// The channel walk asks the host once per channel. No host has more channels than this; a
// count beyond it (up to four billion) would hold the host's thread for hours, so the channels
// past it stay empty strips.
constexpr std::uint32_t kMaxHostChannels = 65536;

} // namespace

void Bank::Rebuild(const HostSuites& host) {
    channelByTrack.clear();
    trackByChannel.clear();
    if (!host.HasMixer()) return;
    const OrvexTrackId master = host.MasterTrack();
    const std::uint32_t walked = std::min(trackCount, kMaxHostChannels);
    trackByChannel.assign(walked, 0);
    for (std::uint32_t i = 0; i < walked; ++i) {
        const OrvexTrackId track = host.ChannelTrack(static_cast<std::int32_t>(i));
        if (track == 0 || track == master) continue;   // a hole in the channel list
        trackByChannel[i] = track;
        channelByTrack[track] = static_cast<std::int32_t>(i);
    }
}



std::int64_t Bank::ChannelOfTrack(OrvexTrackId track) const {
    auto it = channelByTrack.find(track);
    return it == channelByTrack.end() ? -1 : it->second;
}

std::optional<std::uint32_t> Bank::StripOfTrack(OrvexTrackId track, std::uint32_t strips) const {
    const std::int64_t channel = ChannelOfTrack(track);
    if (channel < 0) return std::nullopt;
    const std::int64_t strip = channel - std::int64_t{firstChannel};
    if (strip < 0 || strip >= strips) return std::nullopt;
    return static_cast<std::uint32_t>(strip);
}

} // namespace mackiecontroller
