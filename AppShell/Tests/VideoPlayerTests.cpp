// The shell's video player and the player view controller's movie in the wired player on the
// headless portrait screen (375 x 667 points at scale 2): loading and its failures, readiness,
// seeks, volume, duration and unloading; the texture path read back on Mesa; a network URL from the
// loopback server; the route change; and the AVKit movie's overlay, its finishes and its resumption
// on activation. The engine starts once per process, so this runs in a process of its own with one
// player for its tests.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AppShell/FullScreenVideoPlayer.h"
#include "AppShell/InputDelivery.h"
#include "AppShell/Tests/MovieTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    WiredPlayer* s_VideoPlayerPlayer = nullptr;
    ::testing::Environment* const s_VideoPlayerEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_BUNDLE, s_VideoPlayerPlayer));

    const MoviePixel kVideoRed{255, 0, 0}, kVideoGreen{0, 255, 0}, kVideoBlue{0, 0, 255};

    void VideoTick() { s_VideoPlayerPlayer->Controller().DisplayLink()->Fire(); }

    // A video player on the clip, loaded until ready (not playing).
    std::shared_ptr<VideoPlayer> ReadyVideoPlayer(RecordingVideoDelegate& delegate, const NSURL& url)
    {
        std::shared_ptr<VideoPlayer> player = VideoPlayer::Create(&delegate);
        EXPECT_TRUE(player->loadVideo(url));
        EXPECT_TRUE(PumpMovieUntil([&] { return player->readyToPlay() || delegate.errorCalls > 0; }));
        return player;
    }

    // Waits until the player's clock reached `seconds`, then holds it there (exactly, when the wait
    // overshot into the next second).
    void HoldVideoPlayerAt(const AVPlayerRef& player, double seconds)
    {
        ASSERT_TRUE(PumpMovieUntil([&] { return MovieSeconds(player->currentTime()) >= seconds; }));
        player->pause();
        if (MovieSeconds(player->currentTime()) >= double(int(seconds)) + 0.9)
        {
            player->seekToTime(CMTimeMakeWithSeconds(seconds, 600), kCMTimeZero, kCMTimeZero);
            SettleMovieQueues();
        }
    }

    std::string CapturedVideoOutput(const std::function<void()>& work)
    {
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        work();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
}

TEST(VideoPlayerTest, LoadingFailuresAreReportedWithTheirCategory)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    RecordingVideoDelegate delegate;
    std::shared_ptr<VideoPlayer> player = VideoPlayer::Create(&delegate);
    EXPECT_FALSE(player->loadVideo(NSURL::URLWithString("ftp://127.0.0.1/rgb.mp4")));
    EXPECT_FALSE(player->loadVideo(NSURL()));

    // A failed key: its description and reason, then the error to the delegate; never ready.
    const std::string damaged = CapturedVideoOutput([&] {
        ASSERT_TRUE(player->loadVideo(MovieClipURL(kMediaClipDamaged)));
        ASSERT_TRUE(PumpMovieUntil([&] { return delegate.errorCalls > 0; }));
    });
    ASSERT_EQ(1, delegate.errorCalls);
    ASSERT_NE(nullptr, delegate.errors[0]);
    EXPECT_EQ("[prepareAsset]Error: " + delegate.errors[0]->localizedDescription + "\n" + delegate.errors[0]->localizedFailureReason + "\n", damaged);
    EXPECT_FALSE(player->readyToPlay());

    // An asset with nothing playable: the player's own text, with no error object.
    const std::string unplayable = CapturedVideoOutput([&] {
        ASSERT_TRUE(player->loadVideo(MovieClipURL(kMediaClipTextOnly)));
        ASSERT_TRUE(PumpMovieUntil([&] { return delegate.errorCalls > 1; }));
    });
    EXPECT_EQ("[prepareAsset]Error: Item cannot be played\n", unplayable);
    ASSERT_EQ(2, delegate.errorCalls);
    EXPECT_EQ(nullptr, delegate.errors[1]);
    EXPECT_FALSE(player->readyToPlay());
    EXPECT_EQ(nullptr, player->player());
}

// Readiness needs both the player's current item and the item's ready status: the current item
// arriving first tells nothing, the status then tells readiness once. A real load tells it once too,
// with the video's size and duration.
TEST(VideoPlayerTest, ReadinessIsToldOnceWhenTheStatusArrivesAfterTheCurrentItem)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    {
        RecordingVideoDelegate delegate;
        std::shared_ptr<VideoPlayer> player = VideoPlayer::Create(&delegate);
        player->observeCurrentItem(nullptr);  // no item: nothing
        player->observeCurrentItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(MovieClipURL(kMediaClipRgb))));
        EXPECT_EQ(0, delegate.readies);
        EXPECT_FALSE(player->readyToPlay());
        player->observeItemStatus(AVPlayerItemStatusUnknown);
        EXPECT_EQ(0, delegate.readies);
        player->observeItemStatus(AVPlayerItemStatusReadyToPlay);
        EXPECT_EQ(1, delegate.readies);
        EXPECT_TRUE(player->readyToPlay());
        SettleMovieQueues();
    }
    RecordingVideoDelegate delegate;
    std::shared_ptr<VideoPlayer> player = VideoPlayer::Create(&delegate);
    EXPECT_FALSE(player->setAudioVolume(0.5f));
    EXPECT_EQ(0.0f, player->durationSeconds());
    ASSERT_TRUE(player->loadVideo(MovieClipURL(kMediaClipRgb)));
    ASSERT_TRUE(PumpMovieUntil([&] { return delegate.readies > 0; }));
    SettleMovieQueues();
    EXPECT_EQ(1, delegate.readies);
    EXPECT_TRUE(player->readyToPlay());
    EXPECT_EQ(1280, player->videoSize().width);
    EXPECT_EQ(720, player->videoSize().height);
    EXPECT_NEAR(3.0, player->durationSeconds(), 0.05);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->player()->allowsExternalPlayback());

    // The volume mix has one entry per audio track of the asset.
    EXPECT_TRUE(player->setAudioVolume(0.25f));
    ASSERT_NE(nullptr, player->playerItem()->audioMix());
    const auto& parameters = player->playerItem()->audioMix()->inputParameters;
    ASSERT_EQ(2u, parameters.size());
    EXPECT_NE(parameters[0].trackID(), parameters[1].trackID());
    EXPECT_EQ(0.25f, parameters[1].volume());

    // Seeks land on whole seconds.
    player->seekTo(2.7f);
    SettleMovieQueues();
    EXPECT_NEAR(2.0, MovieSeconds(player->player()->currentTime()), 1e-3);

    player->unloadPlayer();
    EXPECT_FALSE(player->readyToPlay());
    EXPECT_EQ(0, player->videoSize().width);
    EXPECT_EQ(0.0f, player->durationSeconds());
    EXPECT_EQ(nullptr, player->player());
    EXPECT_EQ(nullptr, player->playerItem());
    EXPECT_FALSE(player->playVideoPlayer());
    EXPECT_EQ(0u, player->curFrameTexture());
}

// Textures follow the player's clock: red in the first second, blue in the third; the same texture
// while the clock stands; 0 after the last sample. The upload leaves the 2D binding as it was and
// the texture filtered LINEAR and clamped.
TEST(VideoPlayerTest, TheTexturePathUploadsTheFrameOfThePlayersTimeIntoOneTexture)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    ASSERT_TRUE(EnsureMainRenderingSurface());
    RecordingVideoDelegate delegate;
    std::shared_ptr<VideoPlayer> player = ReadyVideoPlayer(delegate, MovieClipURL(kMediaClipRgb));
    ASSERT_TRUE(player->readyToPlay());
    EXPECT_EQ(0u, player->curFrameTexture()) << "no reader yet";
    ASSERT_TRUE(player->playToTexture());
    EXPECT_TRUE(player->isPlaying());

    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    HoldVideoPlayerAt(player->player(), 0.5);
    const uint32_t red = player->curFrameTexture();
    ASSERT_NE(0u, red);
    GLint still = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &still);
    EXPECT_EQ(GLint(bound), still);
    EXPECT_TRUE(NearMoviePixel(TexturePixel(red, 640, 360), kVideoRed, 8));
    EXPECT_EQ(1280, player->videoSize().width);
    glBindTexture(GL_TEXTURE_2D, red);
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(GL_LINEAR, minFilter);
    EXPECT_EQ(GL_LINEAR, magFilter);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapS);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &bound);

    // The clock stands: the same texture, and its picture is the same.
    EXPECT_EQ(red, player->curFrameTexture());
    EXPECT_TRUE(NearMoviePixel(TexturePixel(red, 10, 10), kVideoRed, 8));

    player->player()->play();
    HoldVideoPlayerAt(player->player(), 2.5);
    const uint32_t blue = player->curFrameTexture();
    EXPECT_EQ(red, blue) << "one texture, uploaded again";
    EXPECT_TRUE(NearMoviePixel(TexturePixel(blue, 640, 360), kVideoBlue, 8));

    // Played to its end, the last sample is taken and the texture path is over.
    player->player()->play();
    ASSERT_TRUE(PumpMovieUntil([&] { return delegate.finishes > 0; }));
    EXPECT_EQ(0u, player->curFrameTexture());
    EXPECT_EQ(0u, player->curFrameTexture());
    player->unloadPlayer();
}

// A network URL plays to a view but not to textures.
TEST(VideoPlayerTest, ANetworkURLPlaysToAViewButNotToATexture)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    std::ifstream in(MediaClipPath(kMediaClipRgb), std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(clip.empty());
    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute route;
    route.body = clip;
    route.headers = {{"Content-Type", "video/mp4"}};
    server.SetRoute("/rgb.mp4", route);

    RecordingVideoDelegate delegate;
    std::shared_ptr<VideoPlayer> player = ReadyVideoPlayer(delegate, NSURL::URLWithString(server.Url("/rgb.mp4")));
    ASSERT_TRUE(player->readyToPlay()) << delegate.errorCalls;
    VideoPlayerView view;
    ASSERT_TRUE(player->playToView(&view));
    EXPECT_EQ(player->player(), view.player());
    EXPECT_TRUE(player->isPlaying());
    const std::string printed = CapturedVideoOutput([&] { EXPECT_FALSE(player->playToTexture()); });
    EXPECT_EQ("[prepareReader]Error: non-file url. no video to texture.\n", printed);
    ASSERT_EQ(1, delegate.errorCalls);
    EXPECT_EQ(nullptr, delegate.errors[0]);
    EXPECT_EQ(0u, player->curFrameTexture());
    player->unloadPlayer();
    EXPECT_EQ(player->player(), nullptr);
}

// A player the route change paused plays again at the next texture request; a pause of its own
// after that stays.
TEST(VideoPlayerTest, APlayerPausedByARouteChangeResumesAtTheNextTextureRequest)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    ASSERT_TRUE(EnsureMainRenderingSurface());
    RecordingVideoDelegate delegate;
    std::shared_ptr<VideoPlayer> player = ReadyVideoPlayer(delegate, MovieClipURL(kMediaClipRgb));
    ASSERT_TRUE(player->playToTexture());
    VideoPlayer::ResetAudioRouteChanged();
    player->player()->pause();
    ShellNotificationCenter::Default().Post(kAVAudioSessionRouteChangeNotification, nullptr);
    EXPECT_TRUE(VideoPlayer::AudioRouteChanged());
    EXPECT_FALSE(player->isPlaying());
    (void)player->curFrameTexture();
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    (void)player->curFrameTexture();
    EXPECT_FALSE(player->isPlaying());
    player->unloadPlayer();
}

namespace
{
    const float kAVKitBackground[4] = {0.5f, 0.0f, 0.5f, 1.0f};
    const MoviePixel kAVKitBars{128, 0, 128};

    bool AVKitPresented(const AVKitVideoPlayback& playback)
    {
        return playback.videoViewController() && s_VideoPlayerPlayer->Controller().PresentedViewController() == playback.videoViewController().get();
    }
}

// Once ready the controller is presented (its overlay on top, once) with the video player's player;
// 1280 x 720 on the portrait root view keeps the aspect gravity, so the background colour shows as
// bars above and below the picture. The centre is red at 0.5 s and green at 1.5 s.
TEST(AVKitVideoPlaybackTest, TheOverlayShowsTheClipOverTheBackgroundsBars)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    AVKitVideoPlayback playback(MovieClipURL(kMediaClipRgb), kAVKitBackground, false, kAVLayerVideoGravityResizeAspect, true);
    EXPECT_TRUE(VeltoIsPaused());
    EXPECT_TRUE(VeltoIsMoviePlaying());
    ASSERT_TRUE(PumpMovieUntil([&] { return AVKitPresented(playback); }, 10.0, &VideoTick));
    EXPECT_EQ(&playback.videoViewController()->view(), TopMovieOverlay());
    EXPECT_EQ(playback.videoPlayer()->player(), playback.videoViewController()->player());
    EXPECT_EQ(std::string(kAVLayerVideoGravityResizeAspect), playback.videoViewController()->videoGravity());
    EXPECT_EQ(s_VideoPlayerPlayer->Controller().RootController()->SupportedInterfaceOrientations(),
              playback.videoViewController()->supportedInterfaceOrientations());
    playback.onPlayerReady();  // told again: no second presentation
    EXPECT_EQ(&playback.videoViewController()->view(), TopMovieOverlay());

    const AVPlayerRef player = playback.videoPlayer()->player();
    for (const auto& [seconds, colour] : {std::pair{0.5, kVideoRed}, std::pair{1.5, kVideoGreen}})
    {
        HoldVideoPlayerAt(player, seconds);
        ASSERT_TRUE(DrawMovieOverlays(false));
        // 750 x 1334 pixels; the picture 750 x 422 in the middle.
        EXPECT_TRUE(NearMoviePixel(MainSurfacePixel(375, 667), colour, 8)) << seconds << " s";
        EXPECT_TRUE(NearMoviePixel(MainSurfacePixel(375, 100), kAVKitBars, 8)) << seconds << " s, the bar above";
        EXPECT_TRUE(NearMoviePixel(MainSurfacePixel(375, 1234), kAVKitBars, 8)) << seconds << " s, the bar below";
        player->play();
    }
}

// The clip's end, an error, a touch and a dismissal each finish the movie and resume the engine once;
// the movie plays from construction to that finish.
TEST(AVKitVideoPlaybackTest, EachWayOfEndingFinishesAndResumesOnce)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    const char* const ways[] = {"end", "error", "touch", "dismissal"};
    for (const char* way : ways)
    {
        auto playback = std::make_unique<AVKitVideoPlayback>(MovieClipURL(kMediaClipRgb), kAVKitBackground, false,
                                                             kAVLayerVideoGravityResizeAspect, true);
        EXPECT_TRUE(VeltoIsMoviePlaying()) << way;
        ASSERT_TRUE(PumpMovieUntil([&] { return AVKitPresented(*playback); }, 10.0, &VideoTick)) << way;
        EXPECT_TRUE(VeltoIsMoviePlaying()) << way;
        EXPECT_TRUE(VeltoIsPaused()) << way;
        const std::string name = way;
        if (name == "end")
            EXPECT_TRUE(PumpMovieUntil([&] { return playback->isFinished(); }, 10.0, &VideoTick)) << way;
        else if (name == "error")
            playback->videoPlayer()->reportErrorWithString("gone", "test");
        else if (name == "touch")
        {
            ShellPointerEvent mouse;
            mouse.mouse = true;
            mouse.x = 20;
            mouse.y = 20;
            GetInputDelivery().OnPointer(mouse);
            mouse.kind = kShellPointerUp;
            GetInputDelivery().OnPointer(mouse);
        }
        else
            s_VideoPlayerPlayer->Controller().DismissPresentedViewController();
        EXPECT_TRUE(playback->isFinished()) << way;
        EXPECT_FALSE(VeltoIsMoviePlaying()) << way;
        EXPECT_FALSE(VeltoIsPaused()) << way;
        EXPECT_EQ(nullptr, s_VideoPlayerPlayer->Controller().PresentedViewController()) << way;
        EXPECT_EQ(nullptr, TopMovieOverlay()) << way;
        EXPECT_EQ(nullptr, playback->videoPlayer()) << way;
        // Later calls change nothing, also after the game paused itself.
        VeltoPause(1);
        playback->finish();
        playback.reset();
        EXPECT_TRUE(VeltoIsPaused()) << way;
        VeltoPause(0);
        VideoTick();
    }
}

// A movie over the game paused the player before the application resigned: on becoming active the
// movie's player, stopped meanwhile, plays again, while the engine stays paused under it.
TEST(AVKitVideoPlaybackTest, BecomingActiveAfterAPausedResignResumesTheStoppedMovie)
{
    ASSERT_NE(nullptr, s_VideoPlayerPlayer);
    AVKitVideoPlayback playback(MovieClipURL(kMediaClipRgb), kAVKitBackground, false, kAVLayerVideoGravityResizeAspect, false);
    ASSERT_TRUE(PumpMovieUntil([&] { return AVKitPresented(playback); }, 10.0, &VideoTick));
    ShellApplication& application = s_VideoPlayerPlayer->Application();
    application.PostEvent(kShellEventResignActive);
    ASSERT_TRUE(application.ProcessPending());
    EXPECT_TRUE(s_VideoPlayerPlayer->Controller().Flags().pausedBeforeResign);
    playback.videoPlayer()->pause();
    EXPECT_FALSE(playback.videoPlayer()->isPlaying());
    application.PostEvent(kShellEventBecomeActive);
    ASSERT_TRUE(application.ProcessPending());
    EXPECT_TRUE(playback.videoPlayer()->isPlaying());
    EXPECT_TRUE(VeltoIsPaused());
    playback.finish();
    EXPECT_FALSE(VeltoIsPaused());
}
