#pragma once
// Playback: a player item over an asset, a player that plays one item at a rate, a BGRA pixel
// output read by item time, and the audio mix of an item's tracks.
//
// Threads: every call may be made on any thread. Status and current-item observers, notifications
// and seek completions run on the kit thread, one at a time, in the order they happened; an
// observer added with `initial` is called once at once on the adding thread with the present
// value. Enabled audio tracks play through the kit's own SDL2 audio stream (SDL's dummy driver
// where no audio device opens); the player's clock is the wall clock scaled by the rate.
//
// The item opens its asset when it is made (on the kit thread; the asset's keys load there when
// not loaded) and becomes ready to play, or fails with the asset's error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/CMSampleBuffer.h"
#include "Platform/MediaKit/MTAudioProcessingTap.h"
#include "Platform/MediaKit/MediaKitTypes.h"

enum AVPlayerItemStatus : int
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

inline constexpr const char* AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
inline constexpr const char* AVAudioTimePitchAlgorithmVarispeed = "Varispeed";
inline constexpr const char* AVAudioTimePitchAlgorithmSpectral = "Spectral";

// What the player does when its item plays to its end: pause (rate 0, the default) or nothing (the
// rate stays; the play head waits at the end until a seek moves it).
enum AVPlayerActionAtItemEnd : int
{
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2,
};

enum AVPlayerStatus : int
{
    AVPlayerStatusUnknown = 0,
    AVPlayerStatusReadyToPlay = 1,
    AVPlayerStatusFailed = 2,
};

// Notifications of an item, posted on the kit thread.
inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
// Reading the item's media stopped before its end (a network source that stopped delivering): the
// player's clock holds and its rate goes to 0.
inline constexpr const char* AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";

class AVPlayer;
class AVPlayerItem;
class AVPlayerItemVideoOutput;

// An item's track: the asset track and whether the item plays it (audio tracks are heard, the
// first enabled video track feeds the pixel outputs).
class AVPlayerItemTrack
{
public:
    const AVAssetTrackRef& assetTrack() const { return m_AssetTrack; }
    bool isEnabled() const;
    void setEnabled(bool enabled);

    AVPlayerItemTrack(AVAssetTrackRef track, std::weak_ptr<AVPlayerItem> item);

private:
    AVAssetTrackRef m_AssetTrack;
    std::weak_ptr<AVPlayerItem> m_Item;
};
using AVPlayerItemTrackRef = std::shared_ptr<AVPlayerItemTrack>;

// Per-track volume of an item's audio.
class AVAudioMixInputParameters
{
public:
    void setVolume(float volume, CMTime atTime) { m_Volume = volume; m_AtTime = atTime; }
    void setTrackID(int32_t trackID) { m_TrackID = trackID; }
    int32_t trackID() const { return m_TrackID; }
    float volume() const { return m_Volume; }
    CMTime atTime() const { return m_AtTime; }
    // A tap that takes the track's audio before the volume (null: none).
    void setAudioTapProcessor(MTAudioProcessingTapRef tap) { m_Tap = std::move(tap); }
    const MTAudioProcessingTapRef& audioTapProcessor() const { return m_Tap; }

private:
    MTAudioProcessingTapRef m_Tap;
    int32_t m_TrackID = 0;
    float m_Volume = 1.0f;
    CMTime m_AtTime = kCMTimeZero;
};

class AVAudioMix
{
public:
    std::vector<AVAudioMixInputParameters> inputParameters;
};
using AVAudioMixRef = std::shared_ptr<const AVAudioMix>;

class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem>
{
public:
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const AVAssetRef& asset);
    static std::shared_ptr<AVPlayerItem> playerItemWithURL(const NSURL& url);
    ~AVPlayerItem();

    const AVAssetRef& asset() const { return m_Asset; }
    AVPlayerItemStatus status() const;
    NSErrorRef error() const;
    // Invalid until ready, then the asset's duration.
    CMTime duration() const;
    // The play head (the player's clock while the item is current).
    CMTime currentTime() const;
    // The first enabled video track's natural size; zero until ready and for items without video.
    CGSize presentationSize() const;
    // Empty until ready.
    std::vector<AVPlayerItemTrackRef> tracks() const;

    // Observers of "status" (new values, and with initial the present one at once). Tokens are never 0.
    using StatusObserver = std::function<void(AVPlayerItemStatus)>;
    int addStatusObserver(StatusObserver observer, bool initial);
    void removeStatusObserver(int token);
    // Observers of a notification of this item (the names above).
    using NotificationObserver = std::function<void(const std::string& name)>;
    int addNotificationObserver(const std::string& name, NotificationObserver observer);
    void removeNotificationObserver(int token);

    // Moves the play head by whole frames of the first enabled video track (negative: back), with
    // the rate set to 0. Needs a ready item.
    void stepByCount(int64_t count);
    bool canStepForward() const;
    bool canStepBackward() const;

    void setAudioMix(AVAudioMixRef mix);
    AVAudioMixRef audioMix() const;
    // How audio follows rates other than 1 (the kit keeps the pitch with either; recorded only).
    void setAudioTimePitchAlgorithm(const std::string& algorithm);
    std::string audioTimePitchAlgorithm() const;

    void addOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output);
    void removeOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output);

    struct Impl;
    Impl& impl() const { return *m_Impl; }

private:
    explicit AVPlayerItem(AVAssetRef asset);
    AVAssetRef m_Asset;
    std::unique_ptr<Impl> m_Impl;
};
using AVPlayerItemRef = std::shared_ptr<AVPlayerItem>;

class AVPlayer : public std::enable_shared_from_this<AVPlayer>
{
public:
    static std::shared_ptr<AVPlayer> playerWithPlayerItem(const AVPlayerItemRef& item);
    static std::shared_ptr<AVPlayer> playerWithURL(const NSURL& url);
    ~AVPlayer();

    AVPlayerStatus status() const;
    AVPlayerItemRef currentItem() const;
    // The new item plays from its own play head at the player's rate; null leaves the player
    // without one.
    void replaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item);
    // Observers of "currentItem" (the new item, or null), with initial the present one at once.
    using CurrentItemObserver = std::function<void(const AVPlayerItemRef&)>;
    int addCurrentItemObserver(CurrentItemObserver observer, bool initial);
    void removeCurrentItemObserver(int token);

    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    // Any rate: above 1 plays fast, negative plays backwards (each picture decoded forward from
    // the keyframe before it). At the item's end (or its start, backwards) the rate goes to 0.
    // Audio is heard at rate 1 only.
    float rate() const;
    void setRate(float rate);
    // The current item's play head; kCMTimeZero without an item.
    CMTime currentTime() const;

    // Seeks land within the tolerances of the time (clamped to the item): on the keyframe at or
    // before it when the tolerance before allows, else on the keyframe after it when the tolerance
    // after allows, else exactly. The default tolerances are infinite. The play head moves at
    // once; the completion runs on the kit thread, with false for a seek that a later seek
    // superseded, or without an item.
    using SeekCompletion = std::function<void(bool finished)>;
    void seekToTime(CMTime time);
    void seekToTime(CMTime time, SeekCompletion completion);
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, SeekCompletion completion = nullptr);

    AVPlayerActionAtItemEnd actionAtItemEnd() const;
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action);

    float volume() const;
    void setVolume(float volume);
    bool isMuted() const;
    void setMuted(bool muted);
    bool allowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }

    struct Impl;
    Impl& impl() const { return *m_Impl; }

private:
    AVPlayer();
    std::unique_ptr<Impl> m_Impl;
    bool m_AllowsExternalPlayback = true;
};
using AVPlayerRef = std::shared_ptr<AVPlayer>;

// A pixel output of an item: BGRA pictures of the item's first enabled video track by item time.
// Its pictures are decoded on the caller's thread when asked for.
class AVPlayerItemVideoOutput : public std::enable_shared_from_this<AVPlayerItemVideoOutput>
{
public:
    // Only kCVPixelFormatType_32BGRA is made; another format makes no output (null).
    static std::shared_ptr<AVPlayerItemVideoOutput> outputWithPixelFormat(FourCharCode pixelFormat = kCVPixelFormatType_32BGRA);
    ~AVPlayerItemVideoOutput();

    // Whether the picture shown at itemTime differs from the one last copied.
    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // The picture shown at itemTime (the last one starting at or before it), its presentation time
    // in *displayTime; null without an item, without video, before the first picture or on a
    // decoding failure.
    CVImageBufferRef copyPixelBufferForItemTime(CMTime itemTime, CMTime* displayTime);
    // The current item time for a host time in seconds of the kit's clock (MKHostTimeSeconds).
    CMTime itemTimeForHostTime(double hostTimeSeconds) const;

    struct Impl;
    Impl& impl() const { return *m_Impl; }

private:
    AVPlayerItemVideoOutput();
    std::unique_ptr<Impl> m_Impl;
};
using AVPlayerItemVideoOutputRef = std::shared_ptr<AVPlayerItemVideoOutput>;

// The kit's host clock (monotonic seconds) that player clocks run on.
double MKHostTimeSeconds();
