#pragma once
// Full-screen movies over the paused game. MPVideoPlayback plays on the shell's movie player
// controller inside the root view; AVKitVideoPlayback presents the shell's player view controller fed
// by the shell's VideoPlayer. Either may be cancelled by a touch (UICancelGestureRecognizer). Each
// construction pauses the engine and each finish resumes it (when it is still paused); a finish is
// done once, a second call changes nothing. The current player of each kind is kept from its
// construction to its finish (FullScreenMovie.h); the object itself belongs to whoever made it.
// Both start on the next turn of the main queue. Main thread only.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppShell/FullScreenMovie.h"
#include "AppShell/MovieOverlay.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VideoPlayer.h"
#include "Platform/MediaKit/MediaKit.h"
#include "Platform/Shell/ShellNotificationCenter.h"

// The movie player controller's notifications, posted on the shell's notification centre with the
// controller as the sender.
inline constexpr const char kMPMoviePlayerPlaybackDidFinishNotification[] = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char kMPMoviePlayerDidExitFullscreenNotification[] = "MPMoviePlayerDidExitFullscreenNotification";
inline constexpr const char kMPMovieSourceTypeAvailableNotification[] = "MPMovieSourceTypeAvailableNotification";
inline constexpr const char kMPMovieMediaTypesAvailableNotification[] = "MPMovieMediaTypesAvailableNotification";
inline constexpr const char kMPMovieNaturalSizeAvailableNotification[] = "MPMovieNaturalSizeAvailableNotification";

enum MPMovieSourceType
{
    MPMovieSourceTypeUnknown = 0,
    MPMovieSourceTypeFile = 1,
    MPMovieSourceTypeStreaming = 2,
};
enum MPMovieMediaTypeMask
{
    MPMovieMediaTypeMaskNone = 0,
    MPMovieMediaTypeMaskVideo = 1 << 0,
    MPMovieMediaTypeMaskAudio = 1 << 1,
};
enum MPMovieControlStyle
{
    MPMovieControlStyleNone = 0,
    MPMovieControlStyleEmbedded = 1,
    MPMovieControlStyleFullscreen = 2,
};

// The shell's movie player controller over the media kit. prepareToPlay loads the asset's keys, then
// (on the main queue) posts the source type (unknown when the asset does not open), the media types
// of its playable tracks and, with video, the natural size, each as soon as known; then it plays the
// asset from its start and posts the finish at its end (or when the item fails). Its view is an
// overlay drawing its background colour and the current picture by the scaling mode; no controls are
// drawn, the control style is kept.
class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController>
{
public:
    // Null for a URL the kit cannot read.
    static std::shared_ptr<MPMoviePlayerController> initWithContentURL(const NSURL& url);
    ~MPMoviePlayerController();

    MovieOverlay& view() { return m_View; }
    // The background view's colour (components 0..1).
    void setBackgroundColor(float r, float g, float b, float a) { m_View.SetBackgroundColor(r, g, b, a); }
    void prepareToPlay();
    void setControlStyle(int style) { m_ControlStyle = style; }
    int controlStyle() const { return m_ControlStyle; }
    void setScalingMode(int mode) { m_View.SetScalingMode(mode); }
    int scalingMode() const { return m_View.ScalingMode(); }
    int movieSourceType() const { return m_SourceType; }
    int movieMediaTypes() const { return m_MediaTypes; }
    CGSize naturalSize() const { return m_NaturalSize; }
    void play();
    void pause();
    // Playback ends: nothing more is posted or played.
    void stop();
    bool isStopped() const { return m_Stopped; }
    const AVPlayerRef& player() const { return m_Source->Player(); }

private:
    explicit MPMoviePlayerController(std::shared_ptr<AVURLAsset> asset);
    void KeysLoaded();
    void PostNotification(const char* name);

    std::shared_ptr<AVURLAsset> m_Asset;
    AVPlayerItemRef m_Item;
    std::shared_ptr<AVPlayerPictureSource> m_Source;
    MovieOverlay m_View;
    int m_ControlStyle = MPMovieControlStyleEmbedded;
    int m_SourceType = MPMovieSourceTypeUnknown;
    int m_MediaTypes = MPMovieMediaTypeMaskNone;
    CGSize m_NaturalSize;
    int m_EndToken = 0;
    int m_StatusToken = 0;
    bool m_Preparing = false;
    bool m_WantsPlay = true;  // plays once prepared
    bool m_Stopped = false;
};

class MPVideoPlayback
{
public:
    // initAndPlay:bgColor:controls:scaling:cancelOnTouch: the engine pauses, the movie starts on the
    // main queue's next turn. bgColor holds four components 0..1.
    MPVideoPlayback(const NSURL& url, const float bgColor[4], int controlMode, int scalingMode, bool cancelOnTouch);
    ~MPVideoPlayback();
    MPVideoPlayback(const MPVideoPlayback&) = delete;
    MPVideoPlayback& operator=(const MPVideoPlayback&) = delete;

    void actuallyStartTheMovie(const NSURL& url);
    void moviePlayBackDidFinish(const ShellNotification& notification);
    void moviePlayBackSourceTypeAvailable(const ShellNotification& notification);
    void moviePlayBackMediaTypesAvailable(const ShellNotification& notification);
    void moviePlayBackNaturalSizeAvailable(const ShellNotification& notification);
    void audioRouteChanged(const ShellNotification& notification);
    void viewDidLayoutSubviews(const ShellNotification& notification);
    void handleTap(UICancelGestureRecognizer& recognizer);
    void finish();
    bool isFinished() const { return m_Finished; }

    const std::shared_ptr<MPMoviePlayerController>& moviePlayer() const { return m_MoviePlayer; }
    int scalingMode() const { return m_ScalingMode; }
    static MPVideoPlayback* Current();

private:
    std::recursive_mutex m_Monitor;
    std::shared_ptr<MPMoviePlayerController> m_MoviePlayer;
    float m_BgColor[4];
    int m_ControlMode;
    int m_ScalingMode;
    bool m_CancelOnTouch;
    bool m_Finished = false;
    std::vector<int> m_ObserverTokens;
    std::shared_ptr<MPVideoPlayback*> m_Self;  // the queued start's way back, cleared when gone
};

// The shell's player view controller: shows its player's picture by the video gravity over its
// background colour, presented over the root view. Its orientations are the root view controller's;
// there is no status bar and no picture in picture, and no controls are drawn (the flag is kept).
class AVPlayerViewController : public ShellPresentedController
{
public:
    AVPlayerViewController();
    void setPlayer(AVPlayerRef player) { m_Source->SetPlayer(std::move(player)); }
    AVPlayerRef player() const { return m_Source->Player(); }
    void setShowsPlaybackControls(bool shows) { m_ShowsPlaybackControls = shows; }
    bool showsPlaybackControls() const { return m_ShowsPlaybackControls; }
    void setVideoGravity(const std::string& gravity);
    const std::string& videoGravity() const { return m_VideoGravity; }
    void setAllowsPictureInPicturePlayback(bool) {}
    int supportedInterfaceOrientations() const;
    MovieOverlay& view() { return m_View; }

    void DidPresent() override { m_View.Show(); }
    void DidDismiss() override { m_View.Hide(); }

private:
    std::shared_ptr<AVPlayerPictureSource> m_Source;
    MovieOverlay m_View;
    std::string m_VideoGravity = kAVLayerVideoGravityResizeAspect;
    bool m_ShowsPlaybackControls = true;
};

class AVKitVideoPlayback final : public VideoPlayerDelegate
{
public:
    // The player view controller needs no run-time lookup here: always supported.
    static bool IsSupported() { return true; }
    // initAndPlay:bgColor:showControls:videoGravity:cancelOnTouch: the engine pauses, the movie starts
    // on the main queue's next turn.
    AVKitVideoPlayback(const NSURL& url, const float bgColor[4], bool showControls, const std::string& videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;
    AVKitVideoPlayback(const AVKitVideoPlayback&) = delete;
    AVKitVideoPlayback& operator=(const AVKitVideoPlayback&) = delete;

    void actuallyStartTheMovie(const NSURL& url);
    void handleTap(UICancelGestureRecognizer& recognizer);
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;
    void onPlayerError(const NSErrorRef& error) override;
    void onPlayerTryResume();
    // The transitioning delegate's question when a controller is dismissed: finishes when it is
    // this movie's; answers no animation.
    void animationControllerForDismissedController(ShellPresentedController& controller);
    void finish();
    bool isFinished() const { return m_Finished; }

    const std::shared_ptr<AVPlayerViewController>& videoViewController() const { return m_VideoViewController; }
    const std::shared_ptr<VideoPlayer>& videoPlayer() const { return m_VideoPlayer; }
    const std::string& videoGravity() const { return m_VideoGravity; }
    static AVKitVideoPlayback* Current();

private:
    std::recursive_mutex m_Monitor;
    std::shared_ptr<AVPlayerViewController> m_VideoViewController;
    std::shared_ptr<VideoPlayer> m_VideoPlayer;
    float m_BgColor[4];
    std::string m_VideoGravity;
    bool m_ShowControls;
    bool m_CancelOnTouch;
    bool m_Finished = false;
    std::shared_ptr<AVKitVideoPlayback*> m_Self;
};
