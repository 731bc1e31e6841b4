// The full-screen movie players in the wired player on a landscape screen (667 x 375 points): the
// movie player controller's playback over the paused game (start on the next turn, the aspect-fill
// switch, cancel on touch, a finish done once, clips that cannot play, the route change and the
// layout listener) and the player view controller's aspect-fill switch. The engine starts once per
// process, so this runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "AppShell/FullScreenVideoPlayer.h"
#include "AppShell/InputDelivery.h"
#include "AppShell/Tests/MovieTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "AppShell/ViewControllerListeners.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

namespace
{
    WiredPlayer* s_MoviePlayer = nullptr;
    ::testing::Environment* const s_MoviePlaybackEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_MOVIE_LANDSCAPE_BUNDLE, s_MoviePlayer));

    const float kMovieBackground[4] = {0.5f, 0.0f, 0.5f, 1.0f};

    // The shell's ticks: the main queue, then the overlays' drawing (or engine frames once resumed).
    void MovieTick() { s_MoviePlayer->Controller().DisplayLink()->Fire(); }

    bool PumpMovieTicksUntil(const std::function<bool()>& condition, double seconds = 10.0) { return PumpMovieUntil(condition, seconds, &MovieTick); }

    // A 1920 x 1080 clip of one red second, written once for the process.
    std::string WideMovieClipPath()
    {
        static const std::string path = [] {
            const std::string file = std::filesystem::temp_directory_path() / ("velto-wide-" + std::to_string(getpid()) + ".mp4");
            MediaWriterVideo video;
            video.width = 1920;
            video.height = 1080;
            video.colours = {0xFF0000};
            std::string error;
            EXPECT_TRUE(WriteMediaClip(file, &video, {}, 0.0, &error)) << error;
            return file;
        }();
        return path;
    }

    struct WideClipCleanup
    {
        ~WideClipCleanup() { std::filesystem::remove(std::filesystem::temp_directory_path() / ("velto-wide-" + std::to_string(getpid()) + ".mp4")); }
    } s_WideClipCleanup;

    MPMoviePlayerController* PlayingMovieController(MPVideoPlayback& playback)
    {
        return playback.moviePlayer() && playback.moviePlayer()->player() && playback.moviePlayer()->player()->rate() != 0.0f
                   ? playback.moviePlayer().get()
                   : nullptr;
    }
}

TEST(MPVideoPlaybackTest, ConstructionPausesTheEngineAndTheMovieStartsOnTheNextTurn)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    ASSERT_FALSE(VeltoIsPaused());
    const int frames = s_MoviePlayer->Controller().FramesRun();
    {
        MPVideoPlayback playback(MovieClipURL(kMediaClipRgb), kMovieBackground, MPMovieControlStyleNone, kMovieScalingModeAspectFit, true);
        EXPECT_TRUE(VeltoIsPaused());
        EXPECT_TRUE(VeltoIsMoviePlaying());
        EXPECT_EQ(&playback, MPVideoPlayback::Current());
        EXPECT_EQ(nullptr, playback.moviePlayer());
        EXPECT_EQ(nullptr, TopMovieOverlay());
        (void)RunMainQueue();
        ASSERT_NE(nullptr, playback.moviePlayer());
        EXPECT_EQ(&playback.moviePlayer()->view(), TopMovieOverlay());
        EXPECT_EQ(MPMovieControlStyleNone, playback.moviePlayer()->controlStyle());
        const MovieRect frame = playback.moviePlayer()->view().Frame();
        EXPECT_EQ(667, frame.width);
        EXPECT_EQ(375, frame.height);
        ASSERT_TRUE(PumpMovieTicksUntil([&] { return PlayingMovieController(playback) != nullptr; }));
        EXPECT_EQ(MPMovieSourceTypeFile, playback.moviePlayer()->movieSourceType());
        EXPECT_EQ(MPMovieMediaTypeMaskVideo | MPMovieMediaTypeMaskAudio, playback.moviePlayer()->movieMediaTypes());
        // 1280 x 720 on 667 x 375 loses nothing visible: filled.
        EXPECT_EQ(kMovieScalingModeAspectFill, playback.scalingMode());
        EXPECT_TRUE(VeltoIsPaused());
        EXPECT_EQ(frames, s_MoviePlayer->Controller().FramesRun()) << "no engine frame while the movie plays";

        // A tick draws the picture of the player's time over the main surface: the clip's colour of
        // that second.
        const AVPlayerRef player = playback.moviePlayer()->player();
        player->pause();
        // The first picture may take a few ticks to be decoded; until then the background shows.
        const MoviePixel background{128, 0, 128};
        EXPECT_TRUE(PumpMovieTicksUntil([&] { return !NearMoviePixel(MainSurfacePixel(667, 375), background, 8); }, 5.0));
        const int second = int(MovieSeconds(player->currentTime()));
        const MoviePixel colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        ASSERT_GE(second, 0);
        EXPECT_TRUE(NearMoviePixel(MainSurfacePixel(667, 375), colours[std::min(second, 2)], 8)) << second << " s";
    }
    EXPECT_FALSE(VeltoIsPaused());
    EXPECT_FALSE(VeltoIsMoviePlaying());
    EXPECT_EQ(nullptr, TopMovieOverlay());
}

// The natural size arrives once the keys are loaded; a 1920 x 1080 clip on the 667 x 375 root view
// turns aspect fit into aspect fill, other modes stay.
TEST(MPVideoPlaybackTest, AWideClipTurnsAspectFitIntoAspectFill)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    for (const int mode : {kMovieScalingModeAspectFit, kMovieScalingModeNone, kMovieScalingModeFill})
    {
        MPVideoPlayback playback(NSURL::fileURLWithPath(WideMovieClipPath()), kMovieBackground, MPMovieControlStyleNone, mode, false);
        ASSERT_TRUE(PumpMovieTicksUntil([&] { return playback.moviePlayer() && playback.moviePlayer()->naturalSize().width > 0; })) << mode;
        EXPECT_EQ(1920, playback.moviePlayer()->naturalSize().width);
        const int expected = mode == kMovieScalingModeAspectFit ? kMovieScalingModeAspectFill : mode;
        EXPECT_EQ(expected, playback.scalingMode()) << mode;
        EXPECT_EQ(expected, playback.moviePlayer()->scalingMode()) << mode;
        EXPECT_EQ(expected, playback.moviePlayer()->view().ScalingMode()) << mode;
    }
    EXPECT_FALSE(VeltoIsPaused());
}

// With cancel on touch, a finger going down anywhere ends the movie at once and the engine runs on;
// the game never sees the touch.
TEST(MPVideoPlaybackTest, ATouchEndsPlaybackAtTouchDownAndResumesTheEngine)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    MPVideoPlayback playback(MovieClipURL(kMediaClipRgb), kMovieBackground, MPMovieControlStyleNone, kMovieScalingModeAspectFit, true);
    ASSERT_TRUE(PumpMovieTicksUntil([&] { return PlayingMovieController(playback) != nullptr; }));
    ShellPointerEvent finger;
    finger.id = 3;
    finger.normalized = true;
    finger.x = 0.9f;
    finger.y = 0.1f;
    GetInputDelivery().OnPointer(finger);
    EXPECT_TRUE(playback.isFinished());
    EXPECT_EQ(nullptr, playback.moviePlayer());
    EXPECT_FALSE(VeltoIsPaused());
    EXPECT_FALSE(VeltoIsMoviePlaying());
    EXPECT_EQ(nullptr, TopMovieOverlay());
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());
    finger.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(finger);
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());
}

// The end of the movie and its exit from full screen both finish it: the engine resumes at the first
// and nothing changes at the second, nor when the object is released later, after the game paused
// itself again.
TEST(MPVideoPlaybackTest, AFinishCalledTwiceResumesOnceAndChangesNothingTheSecondTime)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    auto playback = std::make_unique<MPVideoPlayback>(MovieClipURL(kMediaClipRgb), kMovieBackground, MPMovieControlStyleNone,
                                                      kMovieScalingModeAspectFit, false);
    ASSERT_TRUE(PumpMovieTicksUntil([&] { return PlayingMovieController(*playback) != nullptr; }));
    const MPMoviePlayerController* sender = playback->moviePlayer().get();
    ShellNotificationCenter::Default().Post(kMPMoviePlayerPlaybackDidFinishNotification, sender);
    EXPECT_TRUE(playback->isFinished());
    EXPECT_FALSE(VeltoIsPaused());
    VeltoPause(1);  // the game pauses itself
    ShellNotificationCenter::Default().Post(kMPMoviePlayerDidExitFullscreenNotification, sender);
    playback->finish();
    playback.reset();
    EXPECT_TRUE(VeltoIsPaused());
    VeltoPause(0);
}

// A clip that does not open has no source type; one with nothing playable has no media types: both
// finish at once, and the engine runs on. An audio-only clip has the audio type and plays.
TEST(MPVideoPlaybackTest, ClipsWithoutSourceOrMediaTypesFinishAtOnce)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    struct Seen
    {
        int sourceType = -1;
        int mediaTypes = -1;
    } seen;
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    const int sourceToken = center.AddObserver(kMPMovieSourceTypeAvailableNotification, [&](const ShellNotification& n) {
        seen.sourceType = static_cast<const MPMoviePlayerController*>(n.object)->movieSourceType();
    });
    const int mediaToken = center.AddObserver(kMPMovieMediaTypesAvailableNotification, [&](const ShellNotification& n) {
        seen.mediaTypes = static_cast<const MPMoviePlayerController*>(n.object)->movieMediaTypes();
    });
    const struct
    {
        const char* clip;
        int sourceType;
        int mediaTypes;
        bool finishes;
    } cases[] = {
        {kMediaClipDamaged, MPMovieSourceTypeUnknown, -1, true},
        {kMediaClipTextOnly, MPMovieSourceTypeFile, MPMovieMediaTypeMaskNone, true},
        {kMediaClipNoVideo, MPMovieSourceTypeFile, MPMovieMediaTypeMaskAudio, false},
    };
    for (const auto& c : cases)
    {
        seen = Seen();
        MPVideoPlayback playback(MovieClipURL(c.clip), kMovieBackground, MPMovieControlStyleNone, kMovieScalingModeAspectFit, false);
        ASSERT_TRUE(PumpMovieTicksUntil([&] { return seen.sourceType >= 0 && (seen.mediaTypes >= 0 || playback.isFinished()); })) << c.clip;
        EXPECT_EQ(c.sourceType, seen.sourceType) << c.clip;
        EXPECT_EQ(c.mediaTypes, seen.mediaTypes) << c.clip;
        EXPECT_EQ(c.finishes, playback.isFinished()) << c.clip;
        EXPECT_EQ(!c.finishes, VeltoIsPaused()) << c.clip;
    }
    center.RemoveObserver(sourceToken);
    center.RemoveObserver(mediaToken);
    EXPECT_FALSE(VeltoIsPaused());
}

// A route change keeps the movie playing; the root view's layout resizes the overlay to the root
// view's bounds until the listener is removed.
TEST(MPVideoPlaybackTest, ARouteChangeKeepsPlayingAndTheLayoutResizesTheOverlay)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    MPVideoPlayback playback(MovieClipURL(kMediaClipRgb), kMovieBackground, MPMovieControlStyleNone, kMovieScalingModeAspectFit, false);
    ASSERT_TRUE(PumpMovieTicksUntil([&] { return PlayingMovieController(playback) != nullptr; }));
    const AVPlayerRef player = playback.moviePlayer()->player();
    player->pause();  // the device that played it went away
    ShellNotificationCenter::Default().Post(kAVAudioSessionRouteChangeNotification, nullptr);
    EXPECT_EQ(1.0f, player->rate());

    MovieOverlay& view = playback.moviePlayer()->view();
    view.SetFrame(MovieRect{10, 10, 100, 100});
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    EXPECT_EQ(667, view.Frame().width);
    EXPECT_EQ(0, view.Frame().x);
    RemoveViewControllerListener(&playback);
    view.SetFrame(MovieRect{10, 10, 100, 100});
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    EXPECT_EQ(100, view.Frame().width);
}

// The player view controller: once both are ready, "rgb.mp4" (1280 x 720) on the 667 x 375 root view
// switches the aspect gravity to aspect fill and the controller is presented.
TEST(AVKitAspectFillTest, ReadinessSwitchesTheAspectGravityToAspectFillByTheRule)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    AVKitVideoPlayback playback(MovieClipURL(kMediaClipRgb), kMovieBackground, false, kAVLayerVideoGravityResizeAspect, true);
    ASSERT_TRUE(PumpMovieTicksUntil([&] { return s_MoviePlayer->Controller().PresentedViewController() != nullptr; }));
    EXPECT_EQ(playback.videoViewController().get(), s_MoviePlayer->Controller().PresentedViewController());
    EXPECT_EQ(std::string(kAVLayerVideoGravityResizeAspectFill), playback.videoViewController()->videoGravity());
    EXPECT_EQ(kMovieScalingModeAspectFill, playback.videoViewController()->view().ScalingMode());
    EXPECT_FALSE(playback.videoViewController()->showsPlaybackControls());
    EXPECT_TRUE(playback.videoPlayer()->isPlaying());
}

// A URL no asset can be made for ends either movie on its start turn: the game does not stay paused
// under a movie that never comes.
TEST(AVKitAspectFillTest, AnUnusableURLFinishesEitherMovieOnItsStartTurn)
{
    ASSERT_NE(nullptr, s_MoviePlayer);
    const NSURL unusable = NSURL::URLWithString("ftp://127.0.0.1/rgb.mp4");
    {
        MPVideoPlayback playback(unusable, kMovieBackground, MPMovieControlStyleNone, kMovieScalingModeAspectFit, true);
        EXPECT_TRUE(VeltoIsPaused());
        (void)RunMainQueue();
        EXPECT_TRUE(playback.isFinished());
        EXPECT_FALSE(VeltoIsPaused());
    }
    {
        AVKitVideoPlayback playback(unusable, kMovieBackground, false, kAVLayerVideoGravityResizeAspect, true);
        EXPECT_TRUE(VeltoIsPaused());
        (void)RunMainQueue();
        EXPECT_TRUE(playback.isFinished());
        EXPECT_FALSE(VeltoIsPaused());
        EXPECT_FALSE(VeltoIsMoviePlaying());
    }
}
