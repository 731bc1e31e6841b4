#pragma once
// What the video media loader asks of the media kit, one session per open source: the asset with
// its keys and resource loader, the composition, the player item with its observers, tracks and
// audio mix, the player, and the pixel output. The platform session works over Platform/MediaKit;
// tests give the loader a scripted one. Completions and observers may run on any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/AVAssetResourceLoader.h"
#include "Platform/MediaKit/AVPlayer.h"
#include "Platform/MediaKit/CMSampleBuffer.h"
#include "Platform/MediaKit/MTAudioProcessingTap.h"
#include "Platform/MediaKit/MediaKitTypes.h"

// An asset track as the loader reads it.
struct VideoMediaTrack
{
    int32_t trackID = 0;
    std::string mediaType;
    CGSize naturalSize;
    // The first format description; hasFormat false when the track has none.
    bool hasFormat = false;
    CMFormatDescription format;
    int32_t naturalTimeScale = 0;
    CMTimeRange timeRange;
    float nominalFrameRate = 0;
    float estimatedDataRate = 0;
    std::string languageCode;
};

// One input of an item's audio mix.
struct VideoMediaMixInput
{
    int32_t trackID = 0;
    bool hasVolume = false;
    float volume = 1.0f;
    CMTime volumeTime = kCMTimeZero;
    MTAudioProcessingTapRef tap;
};

class VideoMediaSession
{
public:
    virtual ~VideoMediaSession() = default;

    // Asset
    [[nodiscard]] virtual bool CreateAsset(const NSURL& url) = 0;
    virtual bool HasAsset() const = 0;
    virtual NSURL AssetURL() const = 0;
    virtual void ReleaseAsset() = 0;
    // Null clears the delegate.
    virtual void SetResourceLoaderDelegate(const std::shared_ptr<AVAssetResourceLoaderDelegate>& delegate) = 0;
    virtual void LoadAssetKeys(const std::vector<std::string>& keys, std::function<void()> completion) = 0;
    virtual AVKeyValueStatus AssetKeyStatus(const std::string& key) = 0;
    virtual bool AssetIsPlayable() = 0;
    virtual CMTime AssetDuration() = 0;
    virtual std::vector<VideoMediaTrack> AssetTracks(const std::string& mediaType) = 0;

    // Composition holding the whole asset
    [[nodiscard]] virtual bool CreateComposition() = 0;
    virtual CMTime CompositionDuration() = 0;
    virtual void ScaleComposition(CMTime toDuration) = 0;
    virtual void ReleaseComposition() = 0;

    // Item over the composition
    [[nodiscard]] virtual bool CreateItem() = 0;
    virtual bool HasItem() const = 0;
    virtual void ReleaseItem() = 0;
    virtual void SetAudioTimePitchAlgorithm(const std::string& algorithm) = 0;
    virtual void ObserveItemStatus(std::function<void(AVPlayerItemStatus)> observer) = 0;
    virtual void StopObservingItemStatus() = 0;
    virtual NSErrorRef ItemError() = 0;
    virtual void ObserveItemNotifications(std::function<void()> reachedEnd, std::function<void()> stalled) = 0;
    virtual void StopObservingItemNotifications() = 0;
    virtual CMTime ItemCurrentTime() = 0;
    virtual bool ItemCanStepForward() = 0;
    virtual void ItemStepByCount(int64_t count) = 0;
    // The item's tracks in order, as their asset tracks, and enabling one by its place.
    virtual std::vector<VideoMediaTrack> ItemTracks() = 0;
    virtual bool ItemTrackEnabled(size_t index) = 0;
    virtual void SetItemTrackEnabled(size_t index, bool enabled) = 0;
    virtual void SetItemAudioMix(const std::vector<VideoMediaMixInput>& inputs) = 0;

    // Player
    [[nodiscard]] virtual bool CreatePlayer() = 0;
    virtual bool HasPlayer() const = 0;
    virtual void ReleasePlayer() = 0;
    virtual void ObserveCurrentItem(std::function<void(bool hasItem)> observer) = 0;
    virtual void StopObservingCurrentItem() = 0;
    // true: the item becomes current; false: none.
    virtual void SetCurrentItem(bool item) = 0;
    virtual float PlayerRate() = 0;
    virtual void SetPlayerRate(float rate) = 0;
    virtual void PausePlayer() = 0;
    virtual void SetActionAtItemEnd(AVPlayerActionAtItemEnd action) = 0;
    virtual void Seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool finished)> completion) = 0;

    // Pixel output
    [[nodiscard]] virtual bool CreateVideoOutput() = 0;
    virtual bool HasVideoOutput() const = 0;
    virtual void AddVideoOutput() = 0;
    virtual void RemoveVideoOutput() = 0;
    virtual void ReleaseVideoOutput() = 0;
    virtual bool HasNewPixelBuffer(CMTime itemTime) = 0;
    virtual CVImageBufferRef CopyPixelBuffer(CMTime itemTime) = 0;
};

// The main queue the loader moves its work to, and the test of being on it.
class VideoMainQueue
{
public:
    virtual ~VideoMainQueue() = default;
    virtual void Dispatch(std::function<void()> work) = 0;
    virtual bool IsMainThread() const = 0;
};

// A session over the media kit.
std::unique_ptr<VideoMediaSession> CreatePlatformVideoMediaSession();

// The module's main queue: work queued from any thread runs on the main thread when the video
// playbacks update (RunVideoMainQueue), in the order queued.
VideoMainQueue& GetVideoMainQueue();
// Runs what was queued before the call; the number run. Main thread only.
int RunVideoMainQueue();
