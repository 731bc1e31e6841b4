/*
 * Plays a movie over the paused engine through one of two playback objects with the same life
 * cycle: the constructor pauses the engine and queues the start, and finish takes the movie down
 * and resumes the engine. MPVideoPlayback drives a movie player controller that reports its stages
 * by notification, while AVKitVideoPlayback takes callbacks from a VideoPlayer and presents a view
 * controller. The movie's end, an error and a cancelling tap lead to the same finish, where
 * m_Finished lets the teardown run once.
 */
#include "AppShell/FullScreenVideoPlayer.h"

#include "AppShell/InputDelivery.h"
#include "AppShell/MainQueue.h"
#include "AppShell/ViewControllerListeners.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

namespace
{
    // The current players (null when none), from construction to finish.
    MPVideoPlayback* g_CurrentMPVideoPlayback = nullptr;
    AVKitVideoPlayback* g_CurrentAVKitVideoPlayback = nullptr;

    CGSize MovieRootViewSize()
    {
        const MovieRect bounds = RootViewBounds();
        return CGSize{bounds.width, bounds.height};
    }

    // Null when there is no application controller. Callers compare the result with their own view
    // controller's pointer, so null simply counts as not being on top.
    ShellPresentedController* TopMostPresentedController()
    {
        const VeltoAppController* controller = VeltoAppController::Get();
        return controller != nullptr ? controller->PresentedViewController() : nullptr;
    }

    // Leaves a running engine alone: if something resumed the game while the movie played, no
    // second VeltoPause(0) is sent.
    void ResumeEngineAfterMovie()
    {
        if (VeltoIsPaused())
            VeltoPause(0);
    }
}

bool VeltoIsMoviePlaying() { return g_CurrentMPVideoPlayback != nullptr || g_CurrentAVKitVideoPlayback != nullptr; }

void VeltoMovieTryResume()
{
    // Reaches the AVKit player only; a movie played by MPVideoPlayback is left as it is.
    if (g_CurrentAVKitVideoPlayback != nullptr)
        g_CurrentAVKitVideoPlayback->onPlayerTryResume();
}

// ---- The movie player controller ----

std::shared_ptr<MPMoviePlayerController> MPMoviePlayerController::initWithContentURL(const NSURL& url)
{
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url);
    if (!asset)
        return nullptr;
    // The constructor is private, out of make_shared's reach, hence the plain new. The object must
    // live in a shared_ptr because KeysLoaded calls shared_from_this.
    return std::shared_ptr<MPMoviePlayerController>(new MPMoviePlayerController(std::move(asset)));
}

MPMoviePlayerController::MPMoviePlayerController(std::shared_ptr<AVURLAsset> asset)
    : m_Asset(std::move(asset)), m_Source(std::make_shared<AVPlayerPictureSource>())
{
    m_View.SetScalingMode(kMovieScalingModeAspectFit);
    // The view's callback holds the source weakly and does not prolong its life. Once the source
    // is gone, the view gets a default MoviePicture.
    const std::weak_ptr<AVPlayerPictureSource> source = m_Source;
    m_View.SetPictureSource([source] {
        const auto held = source.lock();
        return held ? held->CurrentPicture() : MoviePicture();
    });
}

// Does nothing more if the owner stopped the controller already; otherwise the item's observers
// are taken off and the loading is cancelled here.
MPMoviePlayerController::~MPMoviePlayerController() { stop(); }

// The controller's own address goes out as the sender, by which MPVideoPlayback tells its player's
// notifications from another player's.
void MPMoviePlayerController::PostNotification(const char* name) { ShellNotificationCenter::Default().Post(name, this); }

void MPMoviePlayerController::prepareToPlay()
{
    // m_Preparing is never cleared, so a controller loads its keys at most once. A play() that
    // comes while the keys are still loading ends here and starts no second load.
    if (m_Preparing || m_Stopped)
        return;
    m_Preparing = true;
    const std::weak_ptr<MPMoviePlayerController> weak = weak_from_this();
    m_Asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [weak] {
        // The completion is handed on to the main queue, so KeysLoaded runs there whichever thread
        // reports the load. A controller released in the meantime is passed over.
        DispatchToMainQueue([weak] {
            if (const std::shared_ptr<MPMoviePlayerController> controller = weak.lock())
                controller->KeysLoaded();
        });
    });
}

// Works through the stages in a fixed order: source type, media types, natural size when there is
// video, then the item, its observers and the player. m_Stopped is read again after each post that
// has more work behind it.
void MPMoviePlayerController::KeysLoaded()
{
    // Observers may stop or release this controller at each post: it is held here, and nothing more
    // happens once it stopped.
    const std::shared_ptr<MPMoviePlayerController> self = shared_from_this();
    if (m_Stopped)
        return;
    NSErrorRef error;
    const bool opens = m_Asset->statusOfValueForKey("tracks", &error) == AVKeyValueStatusLoaded;
    // An asset whose tracks did not load counts as Unknown whatever its URL. MPVideoPlayback
    // finishes on that value and thereby stops this controller; the finish post below is for
    // observers that do not.
    m_SourceType = !opens ? MPMovieSourceTypeUnknown : m_Asset->URL().isFileURL() ? MPMovieSourceTypeFile : MPMovieSourceTypeStreaming;
    PostNotification(kMPMovieSourceTypeAvailableNotification);
    if (m_Stopped)
        return;
    if (!opens)
    {
        PostNotification(kMPMoviePlayerPlaybackDidFinishNotification);
        return;
    }
    int types = MPMovieMediaTypeMaskNone;
    for (const AVAssetTrackRef& track : m_Asset->tracks())
    {
        // Tracks that cannot play are left out, so the mask tells what can be seen or heard: a
        // playable video track and a playable sound track give 1 | 2 = 3.
        if (!track->isPlayable())
            continue;
        if (track->mediaType() == AVMediaTypeVideo)
            types |= MPMovieMediaTypeMaskVideo;
        else if (track->mediaType() == AVMediaTypeAudio)
            types |= MPMovieMediaTypeMaskAudio;
    }
    m_MediaTypes = types;
    PostNotification(kMPMovieMediaTypesAvailableNotification);
    if (m_Stopped)
        return;
    // The asset opened but nothing in it can play, so the movie ends without an item or a player
    // being made.
    if (types == MPMovieMediaTypeMaskNone)
    {
        PostNotification(kMPMoviePlayerPlaybackDidFinishNotification);
        return;
    }
    if ((types & MPMovieMediaTypeMaskVideo) != 0)
    {
        // The video bit was set by a video track of this same asset, so the list has a first
        // element to take.
        m_NaturalSize = m_Asset->tracksWithMediaType(AVMediaTypeVideo).front()->naturalSize();
        PostNotification(kMPMovieNaturalSizeAvailableNotification);
        if (m_Stopped)
            return;
    }
    m_Item = AVPlayerItem::playerItemWithAsset(m_Asset);
    const std::weak_ptr<MPMoviePlayerController> weak = weak_from_this();
    // Posts the finish from the main queue rather than from inside the item's callback. The stop
    // flag is tested when that turn comes, since a stop may fall in between.
    const auto finishOnMain = [weak] {
        DispatchToMainQueue([weak] {
            if (const std::shared_ptr<MPMoviePlayerController> controller = weak.lock(); controller && !controller->m_Stopped)
                controller->PostNotification(kMPMoviePlayerPlaybackDidFinishNotification);
        });
    };
    // The movie's end and a failed item go out as the same finish notification. Both tokens are
    // kept because stop needs them to take the observers off.
    m_EndToken = m_Item->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [finishOnMain](const std::string&) { finishOnMain(); });
    m_StatusToken = m_Item->addStatusObserver(
        [finishOnMain](AVPlayerItemStatus status) {
            if (status == AVPlayerItemStatusFailed)
                finishOnMain();
        },
        false);
    m_Source->SetPlayer(AVPlayer::playerWithPlayerItem(m_Item));
    // m_WantsPlay starts true, so the movie plays by itself once prepared. A pause() during
    // loading clears it, and the player is then set without being started.
    if (m_WantsPlay)
        m_Source->Player()->play();
}

void MPMoviePlayerController::play()
{
    if (m_Stopped)
        return;
    // The wish is recorded even when there is no player yet; KeysLoaded reads it once it has made
    // one.
    m_WantsPlay = true;
    if (player())
        player()->play();
    else
        prepareToPlay();
}

void MPMoviePlayerController::pause()
{
    m_WantsPlay = false;
    if (player())
        player()->pause();
}

void MPMoviePlayerController::stop()
{
    if (m_Stopped)
        return;
    // Set before the teardown so that a late completion or a queued finish finds the controller
    // stopped. The flag is never cleared: a stopped controller cannot be played again.
    m_Stopped = true;
    m_WantsPlay = false;
    if (player())
        player()->pause();
    // Until KeysLoaded has made the item there are no observers to remove.
    if (m_Item)
    {
        m_Item->removeNotificationObserver(m_EndToken);
        m_Item->removeStatusObserver(m_StatusToken);
    }
    m_Asset->cancelLoading();
}

// ---- MP playback ----

MPVideoPlayback* MPVideoPlayback::Current() { return g_CurrentMPVideoPlayback; }

MPVideoPlayback::MPVideoPlayback(const NSURL& url, const float bgColor[4], int controlMode, int scalingMode, bool cancelOnTouch)
    : m_ControlMode(controlMode), m_ScalingMode(scalingMode), m_CancelOnTouch(cancelOnTouch), m_Self(std::make_shared<MPVideoPlayback*>(this))
{
    VeltoPause(1);
    for (int i = 0; i < 4; ++i)
        m_BgColor[i] = bgColor[i];
    g_CurrentMPVideoPlayback = this;
    // The listener captures a raw this. finish removes it, and the destructor calls finish, so the
    // listener does not outlast the object.
    ViewControllerListener listener;
    listener.viewDidLayoutSubviews = [this](const ShellNotification& n) { viewDidLayoutSubviews(n); };
    AddViewControllerListener(this, listener);
    // m_Self boxes the raw this pointer. The destructor drops the box, after which lock() gives
    // null and the queued start does nothing.
    const std::weak_ptr<MPVideoPlayback*> self = m_Self;
    DispatchToMainQueue([self, url] {
        if (const auto held = self.lock())
            (*held)->actuallyStartTheMovie(url);
    });
}

MPVideoPlayback::~MPVideoPlayback()
{
    // An owner may delete the object in mid-movie; this call then takes the view down and resumes
    // the engine.
    finish();
    m_Self.reset();
}

void MPVideoPlayback::actuallyStartTheMovie(const NSURL& url)
{
    // A finish may have come between the construction and this turn. Starting now would put a
    // movie over a game that was already resumed.
    if (m_Finished)
        return;
    m_MoviePlayer = MPMoviePlayerController::initWithContentURL(url);
    if (!m_MoviePlayer)
    {
        // Nothing can play it: the movie is over at once and the game goes on.
        finish();
        return;
    }
    m_MoviePlayer->setBackgroundColor(m_BgColor[0], m_BgColor[1], m_BgColor[2], m_BgColor[3]);
    // Loading begins before the observers are added, yet no notification is missed: KeysLoaded
    // waits on the main queue, and this function is itself a turn of that queue.
    m_MoviePlayer->prepareToPlay();
    m_MoviePlayer->setControlStyle(m_ControlMode);
    m_MoviePlayer->setScalingMode(m_ScalingMode);

    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    const MPMoviePlayerController* sender = m_MoviePlayer.get();
    // Wraps a handler so that it runs only for notifications sent by this movie's player. The
    // sender pointer is compared and never followed.
    const auto fromPlayer = [this, sender](void (MPVideoPlayback::*handler)(const ShellNotification&)) {
        return [this, sender, handler](const ShellNotification& n) {
            if (n.object == sender)
                (this->*handler)(n);
        };
    };
    m_ObserverTokens.push_back(center.AddObserver(kMPMoviePlayerPlaybackDidFinishNotification, fromPlayer(&MPVideoPlayback::moviePlayBackDidFinish)));
    // Leaving full screen counts as the end of the movie and shares its handler.
    m_ObserverTokens.push_back(center.AddObserver(kMPMoviePlayerDidExitFullscreenNotification, fromPlayer(&MPVideoPlayback::moviePlayBackDidFinish)));
    m_ObserverTokens.push_back(center.AddObserver(kMPMovieSourceTypeAvailableNotification, fromPlayer(&MPVideoPlayback::moviePlayBackSourceTypeAvailable)));
    m_ObserverTokens.push_back(center.AddObserver(kMPMovieMediaTypesAvailableNotification, fromPlayer(&MPVideoPlayback::moviePlayBackMediaTypesAvailable)));
    m_ObserverTokens.push_back(center.AddObserver(kMPMovieNaturalSizeAvailableNotification, fromPlayer(&MPVideoPlayback::moviePlayBackNaturalSizeAvailable)));
    // A route change is not sent by the player, so this observer goes without the sender test.
    m_ObserverTokens.push_back(center.AddObserver(kAVAudioSessionRouteChangeNotification, [this](const ShellNotification& n) { audioRouteChanged(n); }));

    m_MoviePlayer->view().SetFrame(RootViewBounds());
    if (m_CancelOnTouch)
    {
        auto recognizer = std::make_shared<UICancelGestureRecognizer>([this](UICancelGestureRecognizer& r) { handleTap(r); });
        recognizer->SetDelegate(this);
        m_MoviePlayer->view().AddGestureRecognizer(std::move(recognizer));
    }
    m_MoviePlayer->view().Show();
}

void MPVideoPlayback::moviePlayBackDidFinish(const ShellNotification&) { finish(); }

void MPVideoPlayback::moviePlayBackSourceTypeAvailable(const ShellNotification&)
{
    if (m_MoviePlayer && m_MoviePlayer->movieSourceType() == MPMovieSourceTypeUnknown)
        finish();
}

void MPVideoPlayback::moviePlayBackMediaTypesAvailable(const ShellNotification&)
{
    if (m_MoviePlayer && m_MoviePlayer->movieMediaTypes() == MPMovieMediaTypeMaskNone)
        finish();
}

void MPVideoPlayback::moviePlayBackNaturalSizeAvailable(const ShellNotification&)
{
    if (!m_MoviePlayer)
        return;
    // Fit becomes fill only if the movie was set to fit and the check on the two sizes agrees;
    // other modes stay as asked. m_ScalingMode follows, so scalingMode() reports the mode in use.
    if (VideoPlayer::CheckScalingModeAspectFill(m_MoviePlayer->naturalSize(), MovieRootViewSize()) && m_ScalingMode == kMovieScalingModeAspectFit)
    {
        m_ScalingMode = kMovieScalingModeAspectFill;
        m_MoviePlayer->setScalingMode(m_ScalingMode);
    }
}

void MPVideoPlayback::audioRouteChanged(const ShellNotification&)
{
    // Asks for playback after every route change, even if the player was paused. While the keys
    // are still loading this merely records the wish.
    if (m_MoviePlayer)
        m_MoviePlayer->play();
}

void MPVideoPlayback::viewDidLayoutSubviews(const ShellNotification&)
{
    if (m_MoviePlayer)
        m_MoviePlayer->view().SetFrame(RootViewBounds());
}

void MPVideoPlayback::handleTap(UICancelGestureRecognizer& recognizer)
{
    // Only a completed tap ends the movie; the recognizer's other states pass without effect.
    if (recognizer.State() == kUIGestureRecognizerStateEnded)
        finish();
}

void MPVideoPlayback::finish()
{
    // The mutex is recursive so that a call coming back on the same thread during the teardown
    // reaches the m_Finished test instead of blocking on itself.
    std::lock_guard<std::recursive_mutex> hold(m_Monitor);
    // Once only: a later call (the release after the movie's end) must not resume a game that paused
    // itself since.
    if (m_Finished)
        return;
    m_Finished = true;
    if (m_MoviePlayer)
    {
        // The observers go before the player is stopped, so nothing posted during the teardown
        // comes back to this object's handlers.
        for (int token : m_ObserverTokens)
            ShellNotificationCenter::Default().RemoveObserver(token);
        m_ObserverTokens.clear();
        // Held while it goes: a notification it is posting may be what called this.
        const std::shared_ptr<MPMoviePlayerController> player = std::move(m_MoviePlayer);
        m_MoviePlayer.reset();
        player->view().Hide();
        player->pause();
        player->stop();
    }
    RemoveViewControllerListener(this);
    // A movie made later may have taken the slot already; clearing it then would make
    // VeltoIsMoviePlaying miss that movie.
    if (g_CurrentMPVideoPlayback == this)
        g_CurrentMPVideoPlayback = nullptr;
    // Comes last, when VeltoIsMoviePlaying no longer counts this movie.
    ResumeEngineAfterMovie();
}

// ---- The player view controller ----

AVPlayerViewController::AVPlayerViewController() : m_Source(std::make_shared<AVPlayerPictureSource>())
{
    m_View.SetFrame(RootViewBounds());
    m_View.SetScalingMode(ScalingModeForVideoGravity(m_VideoGravity.c_str()));
    const std::weak_ptr<AVPlayerPictureSource> source = m_Source;
    m_View.SetPictureSource([source] {
        const auto held = source.lock();
        return held ? held->CurrentPicture() : MoviePicture();
    });
}

// Keeps the gravity string and the overlay's scaling mode in step. The overlay draws by the mode,
// so changing the string alone would not alter the picture.
void AVPlayerViewController::setVideoGravity(const std::string& gravity)
{
    m_VideoGravity = gravity;
    m_View.SetScalingMode(ScalingModeForVideoGravity(gravity.c_str()));
}

int AVPlayerViewController::supportedInterfaceOrientations() const
{
    const VeltoAppController* controller = VeltoAppController::Get();
    return controller != nullptr && controller->RootController() != nullptr ? controller->RootController()->SupportedInterfaceOrientations() : 30;
}

// ---- AVKit playback ----

AVKitVideoPlayback* AVKitVideoPlayback::Current() { return g_CurrentAVKitVideoPlayback; }

AVKitVideoPlayback::AVKitVideoPlayback(const NSURL& url, const float bgColor[4], bool showControls, const std::string& videoGravity, bool cancelOnTouch)
    : m_VideoGravity(videoGravity), m_ShowControls(showControls), m_CancelOnTouch(cancelOnTouch), m_Self(std::make_shared<AVKitVideoPlayback*>(this))
{
    VeltoPause(1);
    for (int i = 0; i < 4; ++i)
        m_BgColor[i] = bgColor[i];
    g_CurrentAVKitVideoPlayback = this;
    const std::weak_ptr<AVKitVideoPlayback*> self = m_Self;
    DispatchToMainQueue([self, url] {
        if (const auto held = self.lock())
            (*held)->actuallyStartTheMovie(url);
    });
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
    m_Self.reset();
}

void AVKitVideoPlayback::actuallyStartTheMovie(const NSURL& url)
{
    if (m_Finished)
        return;
    m_VideoViewController = std::make_shared<AVPlayerViewController>();
    m_VideoViewController->setShowsPlaybackControls(m_ShowControls);
    m_VideoViewController->view().SetBackgroundColor(m_BgColor[0], m_BgColor[1], m_BgColor[2], m_BgColor[3]);
    m_VideoViewController->setVideoGravity(m_VideoGravity);
    // The view controller is shared and may be held longer than this playback, so its closures
    // reach back through the boxed pointer and do nothing once the box is gone.
    const std::weak_ptr<AVKitVideoPlayback*> self = m_Self;
    m_VideoViewController->dismissalDelegate = [self](ShellPresentedController& controller) {
        if (const auto held = self.lock())
            (*held)->animationControllerForDismissedController(controller);
    };
    m_VideoViewController->setAllowsPictureInPicturePlayback(false);
    if (m_CancelOnTouch)
    {
        auto recognizer = std::make_shared<UICancelGestureRecognizer>([self](UICancelGestureRecognizer& r) {
            if (const auto held = self.lock())
                (*held)->handleTap(r);
        });
        recognizer->SetDelegate(this);
        m_VideoViewController->view().AddGestureRecognizer(std::move(recognizer));
    }
    // Nothing is on screen yet; onPlayerReady presents the view controller.
    m_VideoPlayer = VideoPlayer::Create(this);
    // A URL no asset can be made for would leave the game paused under a movie that never comes.
    if (!m_VideoPlayer->loadVideo(url))
        finish();
}

void AVKitVideoPlayback::onPlayerReady()
{
    // Both pointers are null before the start and after finish, so a ready call at either time has
    // no effect.
    if (!m_VideoViewController || !m_VideoPlayer)
        return;
    m_VideoViewController->setPlayer(m_VideoPlayer->player());
    // Only the plain resize-aspect gravity gives way to fill. m_VideoGravity is updated as well,
    // so a further ready call finds nothing to switch.
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->videoSize(), MovieRootViewSize()) && m_VideoGravity == kAVLayerVideoGravityResizeAspect)
    {
        m_VideoGravity = kAVLayerVideoGravityResizeAspectFill;
        m_VideoViewController->setVideoGravity(m_VideoGravity);
    }
    (void)m_VideoPlayer->playVideoPlayer();
    VeltoAppController* controller = VeltoAppController::Get();
    // A repeated ready call must not present the controller twice, so one that is on top or on its
    // way up is left alone.
    if (controller != nullptr && TopMostPresentedController() != m_VideoViewController.get() && !m_VideoViewController->IsBeingPresented())
    {
        m_VideoViewController->view().SetFrame(RootViewBounds());
        controller->PresentViewController(m_VideoViewController);
    }
}

void AVKitVideoPlayback::onPlayerDidFinishPlayingVideo() { finish(); }

void AVKitVideoPlayback::onPlayerError(const NSErrorRef&) { finish(); }

void AVKitVideoPlayback::onPlayerTryResume()
{
    // A null player means the movie has not started or is already finished, and one that is
    // playing needs no resume.
    if (m_VideoPlayer && !m_VideoPlayer->isPlaying())
        m_VideoPlayer->resume();
}

void AVKitVideoPlayback::handleTap(UICancelGestureRecognizer& recognizer)
{
    if (m_CancelOnTouch && recognizer.State() == kUIGestureRecognizerStateEnded)
        finish();
}

void AVKitVideoPlayback::animationControllerForDismissedController(ShellPresentedController& controller)
{
    // After finish m_VideoViewController is null and matches no controller, so a dismissal that
    // finish itself began does not start another.
    if (&controller == m_VideoViewController.get())
        finish();
}

void AVKitVideoPlayback::finish()
{
    std::lock_guard<std::recursive_mutex> hold(m_Monitor);
    if (m_Finished)
        return;
    // Set before the dismissal and the unloading, since either may call back into this object.
    m_Finished = true;
    // Held while it goes: its dismissal may be what called this.
    const std::shared_ptr<AVPlayerViewController> viewController = std::move(m_VideoViewController);
    m_VideoViewController.reset();
    VeltoAppController* controller = VeltoAppController::Get();
    // DismissPresentedViewController is not told which controller to dismiss, so it is called only
    // while this movie's own is on top and not already leaving.
    if (viewController && controller != nullptr && TopMostPresentedController() == viewController.get() && !viewController->IsBeingDismissed())
        controller->DismissPresentedViewController();
    if (viewController)
        viewController->view().Hide();
    if (m_VideoPlayer)
    {
        // The delegate is still set during the unloading, but its callbacks change nothing now:
        // m_Finished is true and the view controller pointer is empty.
        m_VideoPlayer->unloadPlayer();
        m_VideoPlayer->setDelegate(nullptr);
        m_VideoPlayer.reset();
    }
    if (g_CurrentAVKitVideoPlayback == this)
        g_CurrentAVKitVideoPlayback = nullptr;
    ResumeEngineAfterMovie();
}
