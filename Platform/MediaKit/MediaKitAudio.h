#pragma once
// A player's sound: the enabled audio tracks of its item decoded from a time on, mixed with their
// volumes into the kit's own SDL2 audio stream and device. SDL's dummy driver takes the sound where
// no device opens (a machine without sound, a headless run).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/MediaKit/MTAudioProcessingTap.h"
#include "Platform/MediaKit/MediaKitTypes.h"

class AVAssetResourceLoader;

class MKAudioPlayback
{
public:
    // A track's volume (0 to 1) by track ID, asked while mixing.
    using Volume = std::function<float(int32_t trackID)>;
    // Reading stopped before the end (a source that stopped delivering).
    using Stalled = std::function<void()>;
    // A track's tap by track ID (null: none), asked once when the playback starts.
    using Taps = std::function<MTAudioProcessingTapRef(int32_t trackID)>;

    // Null when nothing can be played (no decodable track, no audio at all). A tapped track's audio
    // goes through its tap (in the track's own channels and rate) before it is mixed.
    static std::unique_ptr<MKAudioPlayback> Start(const NSURL& url, const std::vector<int>& streams, double fromSeconds, Volume volume,
                                                  Stalled stalled, Taps taps = nullptr,
                                                  const std::shared_ptr<AVAssetResourceLoader>& loader = nullptr);
    virtual ~MKAudioPlayback() = default;

    // The frames mixed into the stream so far.
    virtual uint64_t MixedFrames() const = 0;
};

// The SDL driver the kit's audio opened last ("" before any).
const char* MKAudioDriverName();
