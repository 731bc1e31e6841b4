#pragma once
// The shell's video player over the media kit: it loads a URL asynchronously, prepares the item and
// the player, tells its delegate when both are ready, plays into a view or into textures, seeks,
// pauses, sets the audio volume and reports errors. Playing into textures reads the same asset a
// second time with an asset reader and uploads each displayed frame into one GL texture of the
// shell, kept in step with the player's clock. Main thread only: what the kit reports on its thread
// is handed to the main queue (MainQueue.h) before anything is touched.
#include <cstdint>
#include <memory>
#include <string>

#include "AppShell/MovieOverlay.h"
#include "Platform/MediaKit/MediaKit.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // The error, or null for a failure the player names itself.
    virtual void onPlayerError(const NSErrorRef& error) = 0;
};

// The picture a player shows now: a pixel output on its current item read at the player's time, as a
// BGRA picture for an overlay. Follows the player to a new item.
class AVPlayerPictureSource
{
public:
    void SetPlayer(AVPlayerRef player);
    const AVPlayerRef& Player() const { return m_Player; }
    MoviePicture CurrentPicture();

private:
    AVPlayerRef m_Player;
    AVPlayerItemRef m_Item;
    AVPlayerItemVideoOutputRef m_Output;
    MoviePicture m_Picture;
};

// A view whose layer shows a player: an overlay drawing the player's current picture (aspect fit).
class VideoPlayerView
{
public:
    VideoPlayerView();
    ~VideoPlayerView() { setPlayer(nullptr); }
    AVPlayerRef player() const { return m_Source->Player(); }
    void setPlayer(AVPlayerRef player) { m_Source->SetPlayer(std::move(player)); }
    MovieOverlay& View() { return m_View; }

private:
    std::shared_ptr<AVPlayerPictureSource> m_Source;
    MovieOverlay m_View;
};

// The texture path's frame state: here one GL texture of the shell (no video-buffer caches exist on
// this platform), the frame last uploaded into it and the frame's size.
struct CMVideoSampling
{
    uint32_t texture = 0;       // GL name, 0 until the first frame
    intptr_t context = 0;       // the context it was made on (names belong to their context)
    CVImageBufferRef cvImageBuffer;  // the frame in the texture
    int width = 0;
    int height = 0;
};
void VideoSamplingInit(CMVideoSampling* sampling);
// Deletes the texture (on the context it was made on) and drops the frame.
void VideoSamplingRelease(CMVideoSampling* sampling);
// Uploads the sample's BGRA picture into the texture (made on first use on the current context; one
// sub-image copy while the size stays), with the 2D binding saved and restored, MIN and MAG filters
// LINEAR and both wraps CLAMP_TO_EDGE; the picture's width and height go to the out values. Answers
// the texture, 0 for a sample without a picture.
uint32_t VideoSamplingTakeFrame(CMVideoSampling* sampling, const CMSampleBufferRef& sample, int* width, int* height);
uint32_t VideoSamplingCurrentTexture(const CMVideoSampling* sampling);

class VideoPlayer : public std::enable_shared_from_this<VideoPlayer>
{
public:
    // The delegate is not owned: its owner keeps it alive while the player lives.
    static std::shared_ptr<VideoPlayer> Create(VideoPlayerDelegate* delegate);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool CanPlayToTexture(const NSURL& url) { return url.isFileURL(); }
    // Whether filling the screen with the video loses no visible pixels (MovieOverlay.h).
    static bool CheckScalingModeAspectFill(CGSize video, CGSize screen);

    VideoPlayerDelegate* delegate() const { return m_Delegate; }
    void setDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

    // NO when no asset can be made for the URL; otherwise the keys load and the item and player are
    // prepared on the main queue.
    [[nodiscard]] bool loadVideo(const NSURL& url);
    [[nodiscard]] bool playToView(VideoPlayerView* view);
    [[nodiscard]] bool playToTexture();
    [[nodiscard]] bool playVideoPlayer();
    // The texture of the frame at the player's time (GL name; 0 without a reader, before the first
    // frame and after the last).
    uint32_t curFrameTexture();

    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    // Seeks land on whole seconds (timescale 1).
    void seekTo(float seconds);
    void seekToTimestamp(CMTime time);
    // False (nothing set) until ready.
    bool setAudioVolume(float volume);
    bool readyToPlay() const { return m_PlayerReady; }
    CGSize videoSize() const { return m_VideoSize; }
    CMTime duration() const { return m_Duration; }
    float durationSeconds() const;
    const AVPlayerRef& player() const { return m_Player; }
    const AVPlayerItemRef& playerItem() const { return m_PlayerItem; }

    // Prints "[<category>]Error: <description>" and the reason on a line of its own, then tells the
    // delegate with the error.
    void reportError(const NSErrorRef& error, const char* category);
    // Prints "[<category>]Error: <text>", then tells the delegate with null.
    void reportErrorWithString(const char* text, const char* category);

    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    // The three clean-ups; the size and the four times zero, not ready.
    void unloadPlayer();

    // The process's audio route changed (set by every player's route observer).
    static bool AudioRouteChanged();
    static void ResetAudioRouteChanged();

    // What the item's and the player's observers report, on the main thread (tests drive them).
    void observeItemStatus(AVPlayerItemStatus status);
    void observeCurrentItem(const AVPlayerItemRef& item);

private:
    explicit VideoPlayer(VideoPlayerDelegate* delegate) : m_Delegate(delegate) {}
    void prepareAsset(const AVAssetRef& asset, const std::vector<std::string>& keys);
    bool playWithPrepareBlock(const std::function<bool()>& block);
    bool prepareReader();
    void playerItemDidReachEnd();
    void audioRouteChanged();
    // Runs the work on the main thread (now when called there, else through the main queue) while
    // the player lives.
    static void onMain(const std::weak_ptr<VideoPlayer>& weak, std::function<void(VideoPlayer&)> work);
    void dropItem();

    VideoPlayerDelegate* m_Delegate = nullptr;
    AVPlayerItemRef m_PlayerItem;
    AVPlayerRef m_Player;
    AVAssetReaderRef m_Reader;
    AVAssetReaderTrackOutputRef m_VideoOut;
    CMSampleBufferRef m_CMSampleBuffer;
    CMVideoSampling m_VideoSampling;
    CMTime m_Duration = kCMTimeZero;
    CMTime m_CurTime = kCMTimeZero;
    CMTime m_CurFrameTimestamp = kCMTimeZero;
    CMTime m_LastFrameTimestamp = kCMTimeZero;
    CGSize m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    int m_ItemStatusToken = 0;
    int m_ItemEndToken = 0;
    int m_CurrentItemToken = 0;
    int m_RouteToken = 0;
};
