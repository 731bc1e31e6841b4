#pragma once
// The video media loader: decodes one video for a playback object. It opens a local file, a range
// inside a file (read through the "varuvirezu" scheme and a data provider) or a network URL through
// the media kit, waits until the asset and the player item are ready, makes the pixel-buffer output
// the playback copies frames from, and reports readiness, errors and the clip's end through plain
// callbacks, always on the main thread. Playback control with rate scaling, the audio output and
// the custom scheme's answers are methods of this class too.
//
// The owner calls it on the main thread; StopOutput detaches the owner, after which work already
// moved to the main queue does nothing. Made with Create (the loader keeps itself alive for the
// work it moves to the main queue).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/Video/VideoMediaKit.h"
#include "Platform/MediaKit/MediaKitTypes.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/CoreString.h"

class AVFoundationVideoPlayback;
class VideoDataProvider;
struct PlayerPriv;

// Volume and mute of an audio track the player plays itself.
struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

// The scheme under which a range of a file is opened.
inline constexpr const char* kVideoDataScheme = "varuvirezu";

// Media time t to composition time for the multiplier m.
CMTime DivideTimeByMultiplier(CMTime time, int32_t multiplier);
// The bytes per read of the custom scheme for a track's data rate (bits per second) and frame rate.
uint64_t VideoReadChunkSizeFor(float estimatedDataRate, float nominalFrameRate);
// Whether a video track's format carries alpha (false without a format).
bool VideoTrackHasAlpha(const VideoMediaTrack& track);
// Marks an audio tap's storage stopped: it then neither feeds nor clears sample providers.
void MarkVideoAudioTapStopped(void* tapStorage);

class AVFoundationMediaLoader : public AVAssetResourceLoaderDelegate, public std::enable_shared_from_this<AVFoundationMediaLoader>
{
public:
    typedef void (*ErrorCallback)(void* target, const core::string& message);
    typedef void (*Callback)(void* target);

    // The session and the main queue default to the media kit's and the module's.
    static std::shared_ptr<AVFoundationMediaLoader> Create(PlayerPriv* playerPriv, bool hasSplitAlpha,
                                                           std::unique_ptr<VideoMediaSession> session = nullptr,
                                                           VideoMainQueue* mainQueue = nullptr);
    ~AVFoundationMediaLoader() override;

    // Opening; each answers whether the open started. On false the status is 2 and the loader is
    // closed (callbacks cleared too).
    [[nodiscard]] bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    [[nodiscard]] bool OpenWithURL(const core::string& url);
    [[nodiscard]] bool Open(const NSURL& url);

    void Close();
    void StopOutput();
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }
    bool IsReady() const;

    void SetErrorCallback(ErrorCallback callback, void* target);
    void SetReadyCallback(Callback callback, void* target);
    void SetReachedEndCallback(Callback callback, void* target);

    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    double GetFrameRate() const;
    double GetDuration() const;
    int32_t GetTimeScale() const;
    // The picture for the media time when it is new since the last copy; null otherwise.
    CVImageBufferRef copyPixelBufferForItemTime(CMTime mediaTime);
    // Formats with the C rules and reports through the error callback on the main thread.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Playback control (media times throughout).
    typedef void (*SeekCompletedCallback)(void* target);
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const;
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    void SeekTo(CMTime time, bool doCallbacks, SeekCompletedCallback completion, void* completionTarget, CMTime toleranceBefore,
                CMTime toleranceAfter);
    void SeekTo(CMTime time);
    bool CanStep() const;
    void StepForwards();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Looping; }
    CMTime GetCurrentTime() const;
    void PlayerReachedEnd();
    void HandleStallNotification();

    // Audio output.
    [[nodiscard]] bool ConfigureAudioOutput();
    uint16_t GetNumAudioTracks() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    const std::vector<MTAudioProcessingTapRef>& GetAudioTaps() const { return m_AudioTaps; }
    const std::vector<DirectAudioInfo>& GetDirectAudioInfos() const { return m_DirectAudioInfos; }

    // The custom scheme.
    static bool SchemeSupported(const std::string& scheme);
    bool resourceLoaderShouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader,
                                                              const AVAssetResourceLoadingRequestRef& request) override;
    void resourceLoaderDidCancelLoadingRequest(AVAssetResourceLoader*, const AVAssetResourceLoadingRequestRef&) override {}
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }

    // Internal and for tests: the steps the loader runs on the main queue.
    void Prepare(const std::vector<std::string>& keys);
    void ConfigureOutput();
    VideoMediaSession& Session() { return *m_Session; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    int32_t GetFailedLoadTracksAttempts() const { return m_FailedLoadTracksAttempts; }
    bool IsInitialized() const { return m_Initialized; }

private:
    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha, std::unique_ptr<VideoMediaSession> session, VideoMainQueue& mainQueue);
    // Runs the work on the main queue unless the loader is terminated by then (at once when called
    // there and asked to).
    void OnMain(std::function<void()> work);
    void ItemStatusChanged(AVPlayerItemStatus status);
    void CurrentItemChanged(bool hasItem);
    void AfterObservation(bool readyOnEntry);
    void ReportErrorText(const std::string& message);
    void ReleaseAudioTaps();

    std::unique_ptr<VideoMediaSession> m_Session;
    VideoMainQueue& m_MainQueue;
    std::atomic<int32_t> m_CompositionRateMultiplier{0};  // set on the kit thread when the tracks are known
    CMTime m_PendingSeekTime = kCMTimeInvalid;
    bool m_ChangingCompositionRateMultiplier = false;
    VideoDataProvider* m_DataProvider = nullptr;
    mutable SimpleLock m_DataProviderLock;
    std::vector<MTAudioProcessingTapRef> m_AudioTaps;
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    std::atomic<bool> m_PlayerReady{false};
    std::atomic<bool> m_PlayerItemReady{false};
    std::atomic<bool> m_AssetTracksReady{false};
    std::atomic<uint64_t> m_ReadChunkSize{0};
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;
    CGSize m_TrackSize;
    int32_t m_TimeScale = 0;
    double m_Duration = 0;
    float m_PlaybackRate = 0;
    double m_FrameRate = 0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha = false;
    int32_t m_Status = 0;
    ErrorCallback m_ErrorCallback = nullptr;
    Callback m_ReadyCallback = nullptr;
    Callback m_ReachedEndCallback = nullptr;
    SeekCompletedCallback m_SeekCompletedCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    std::atomic<PlayerPriv*> m_PlayerPriv{nullptr};
    // Serialises the track values the kit's threads write against the main thread's reads.
    mutable std::mutex m_TrackLock;
    // Serialises the seek and rate state between the main thread and the end and stall
    // notifications, which seek from the kit's thread.
    mutable std::recursive_mutex m_ControlLock;
};
using AVFoundationMediaLoaderRef = std::shared_ptr<AVFoundationMediaLoader>;
