// Assets: opening media through FFmpeg and describing its tracks.
#include "Platform/MediaKit/AVAsset.h"

struct AVAsset::State
{
    std::vector<AVAssetTrackRef> tracks;
    bool playable = false;
    CMTime duration = kCMTimeInvalid;
};

AVAsset::AVAsset(NSURL url) : m_URL(std::move(url)) {}
AVAsset::~AVAsset() = default;

void AVAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    if (completion)
        completion();
}
AVKeyValueStatus AVAsset::statusOfValueForKey(const std::string&, NSErrorRef*) const { return AVKeyValueStatusUnknown; }
void AVAsset::cancelLoading() {}
std::vector<AVAssetTrackRef> AVAsset::tracks() { return {}; }
std::vector<AVAssetTrackRef> AVAsset::tracksWithMediaType(const std::string&) { return {}; }
AVAssetTrackRef AVAsset::trackWithTrackID(int32_t) { return nullptr; }
bool AVAsset::isPlayable() { return false; }
CMTime AVAsset::duration() { return kCMTimeInvalid; }
std::shared_ptr<const AVAsset::State> AVAsset::loadedState() { return m_State; }
void AVAsset::LoadNow() {}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url, const void*)
{
    const std::string scheme = url.scheme();
    if (scheme != "file" && scheme != "http" && scheme != "https")
        return nullptr;
    return std::make_shared<AVURLAsset>(url);
}
