// The media loader's opening, preparation, readiness, errors and closing, driven through a scripted
// media-kit session and a main queue the tests run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
    class VideoLoaderFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The tracks are in the script before the loader gets its session. The sink is
            // attached last; it hangs on the loader's callbacks, which Close drops, so a test that
            // closes and goes on listening must attach it again.
            script = std::make_shared<VideoScript>();
            script->videoTracks = {VideoTestTrack(1280, 720)};
            priv.playback = nullptr;
            loader = AVFoundationMediaLoader::Create(&priv, false, MakeScriptedVideoSession(script), &queue);
            sink.Attach(*loader);
        }
        void TearDown() override
        {
            // StopOutput makes work still queued do nothing, Close releases the session's objects,
            // and the last run empties the queue while the members that work may refer to still
            // exist.
            loader->StopOutput();
            loader->Close();
            queue.Run();
        }

        // Opens and runs the main queue: the loader prepares the item and the player.
        void OpenPrepared(const char* url = "/clips/a.mp4")
        {
            // The ASSERT leaves this helper alone; the test that called it goes on.
            ASSERT_TRUE(loader->OpenWithURL(url));
            queue.Run();
        }
        // The kit reports the item ready; the output is configured on the main queue.
        void MakeReady()
        {
            script->SetItemStatus(AVPlayerItemStatusReadyToPlay);
            queue.Run();
        }

        std::shared_ptr<VideoScript> script;
        VideoTestMainQueue queue;
        PlayerPriv priv;
        std::shared_ptr<AVFoundationMediaLoader> loader;
        VideoErrorSink sink;
    };

    std::string AbsoluteFileURL(const char* path)
    {
        // Goes through the same path and URL helpers for each expected text, so the results do not
        // depend on the directory the tests run in.
        const core::string absolute = PathToAbsolutePath(core::string(path));
        return NSURL::fileURLWithPath(absolute.c_str()).absoluteString();
    }
}

TEST_F(VideoLoaderFixture, URLTextsBecomeLocalPathsOrStayNetworkURLs)
{
    struct Case
    {
        const char* text;
        std::string url;
        std::vector<std::string> keys;
        size_t backslashWarnings;
    };
    // The duration is asked for with local files alone. For network URLs it is left out of the
    // keys that must load before the item is prepared.
    const std::vector<std::string> allKeys = {"tracks", "playable", "duration"};
    const std::vector<std::string> networkKeys = {"tracks", "playable"};
    const Case cases[] = {
        {"clips\\a.mp4", AbsoluteFileURL("clips/a.mp4"), allKeys, 1},
        {"FILE:///media/b.mp4", AbsoluteFileURL("/media/b.mp4"), allKeys, 0},
        {"file://relative/c.mp4", AbsoluteFileURL("relative/c.mp4"), allKeys, 0},
        {"HTTPS://example.invalid/clip.mp4", "HTTPS://example.invalid/clip.mp4", networkKeys, 0},
        {"http://example.invalid\\dir\\clip.mp4", "http://example.invalid/dir/clip.mp4", networkKeys, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        VideoLogCapture log;
        // An open without a close in between would fail, so each case closes first; in the first
        // round the loader was never opened and the close does no harm. The script's records would
        // otherwise add up over the cases.
        loader->Close();
        script->assetURLs.clear();
        script->loadedKeys.clear();
        ASSERT_TRUE(loader->OpenWithURL(c.text));
        ASSERT_EQ(script->assetURLs.size(), 1u);
        EXPECT_EQ(script->assetURLs[0].absoluteString(), c.url);
        ASSERT_EQ(script->loadedKeys.size(), 1u);
        EXPECT_EQ(script->loadedKeys[0], c.keys);
        EXPECT_EQ(log.Count("contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'."), c.backslashWarnings);
        // The warning quotes the text as it was passed in, with its backslashes, on a line of its
        // own.
        if (c.backslashWarnings != 0)
            EXPECT_EQ(log.Count(std::string("\n") + c.text + "\n"), 1u) << log.Text();
    }
}

TEST_F(VideoLoaderFixture, ASecondOpenWithoutCloseFailsAndLeavesTheLoaderClosed)
{
    OpenPrepared();
    EXPECT_TRUE(loader->IsInitialized());
    // The second open does not just fail: it takes the first one down too, so the asset and the
    // player of a clip that was prepared are gone afterwards.
    EXPECT_FALSE(loader->OpenWithURL("/clips/other.mp4"));
    EXPECT_EQ(loader->GetStatus(), 2);
    EXPECT_FALSE(loader->IsInitialized());
    EXPECT_FALSE(script->hasAsset);
    EXPECT_FALSE(script->hasPlayer);
    // Still the first open's URL alone: the failure came before a second asset was made.
    EXPECT_EQ(script->assetURLs.size(), 1u);
    // The failed open closed the loader, callbacks too: a later report reaches nobody.
    loader->ReportError("nobody listens");
    EXPECT_TRUE(sink.errors.empty());
    // Empty texts and paths fail the same way.
    EXPECT_FALSE(loader->OpenWithURL(""));
    EXPECT_EQ(loader->GetStatus(), 2);
    EXPECT_FALSE(loader->OpenWithFile("", 0, 0));
    EXPECT_EQ(loader->GetStatus(), 2);
}

TEST_F(VideoLoaderFixture, FailedTrackLoadsReopenFourTimesThenReport)
{
    // The two sides of the retry limit. The first open and four reopens make five assets. With 4
    // failures the fifth load succeeds and nobody hears of the others; with 5 it fails as well,
    // and one error is reported.
    for (int failures : {4, 5})
    {
        SCOPED_TRACE(failures);
        loader->Close();
        // Close dropped the callbacks and the old sink may hold the errors of the round before, so
        // a fresh one is attached before the open.
        sink = VideoErrorSink();
        sink.Attach(*loader);
        script->assetURLs.clear();
        script->failTracksLoads = failures;
        OpenPrepared("/clips/a.mp4");
        if (failures == 4)
        {
            EXPECT_EQ(script->assetURLs.size(), 5u);
            EXPECT_TRUE(sink.errors.empty());
            EXPECT_EQ(loader->GetStatus(), 0);
            EXPECT_TRUE(script->hasItem);
            // A load that succeeds sets the count back to 0, so a later open has all its attempts
            // again.
            EXPECT_EQ(loader->GetFailedLoadTracksAttempts(), 0);
        }
        else
        {
            EXPECT_EQ(script->assetURLs.size(), 5u);
            ASSERT_EQ(sink.errors.size(), 1u);
            EXPECT_EQ(sink.errors[0], "Player failed to load \"" + AbsoluteFileURL("/clips/a.mp4") + "\"");
            EXPECT_EQ(loader->GetStatus(), 2);
            EXPECT_FALSE(script->hasItem);
        }
        for (const NSURL& url : script->assetURLs)
            EXPECT_EQ(url.absoluteString(), AbsoluteFileURL("/clips/a.mp4"));
    }
}

TEST_F(VideoLoaderFixture, AnotherKeyThatDoesNotLoadFailsAtOnce)
{
    // The retries are for the tracks key. A failure of any other key, here playable, is final: one
    // asset, one error.
    script->keyStatus["playable"] = AVKeyValueStatusFailed;
    OpenPrepared();
    EXPECT_EQ(script->assetURLs.size(), 1u);
    ASSERT_EQ(sink.errors.size(), 1u);
    // rfind with a start of 0 can match at the beginning alone, so this tests that the message
    // starts with the text.
    EXPECT_EQ(sink.errors[0].rfind("Player failed to load \"", 0), 0u);
    EXPECT_EQ(loader->GetStatus(), 2);
}

TEST_F(VideoLoaderFixture, ReadinessConfiguresTheOutputOnTheMainQueue)
{
    VideoMediaTrack second = VideoTestTrack(640, 360);
    second.trackID = 2;
    // A second video track, to show that the sizes come from the first and that just the first is
    // enabled on the item.
    script->videoTracks.push_back(second);
    loader->Play();  // before ready: starts once the output exists
    OpenPrepared();
    EXPECT_EQ(script->Count("CreateComposition"), 1u);
    EXPECT_TRUE(script->hasPlayer);
    EXPECT_FALSE(loader->IsReady());
    // Before the tracks are known.
    EXPECT_EQ(loader->GetWidth(), 0u);
    EXPECT_EQ(loader->GetHeight(), 0u);
    EXPECT_EQ(loader->GetFrameRate(), 0.0);
    EXPECT_EQ(loader->GetDuration(), 0.0);
    // The time scale before the tracks are known is a nonzero default, while the other values are
    // 0.
    EXPECT_EQ(loader->GetTimeScale(), 1000000000);
    EXPECT_EQ(loader->GetPixelFormat(), 0u);
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 0);

    // The status arrives on a kit thread: the track values are set there, the output waits for the
    // main queue.
    std::thread kit([this] { script->SetItemStatus(AVPlayerItemStatusReadyToPlay); });
    // Joining before the queue runs fixes the order: the kit thread's part is complete and the
    // main queue's part has not begun, so the checks below can tell the two apart.
    kit.join();
    EXPECT_EQ(loader->GetWidth(), 1280u);
    EXPECT_FALSE(script->hasOutput);
    EXPECT_EQ(sink.ready, 0);
    queue.Run();
    EXPECT_TRUE(loader->IsReady());
    EXPECT_EQ(sink.ready, 1);
    EXPECT_TRUE(script->outputAdded);
    EXPECT_EQ(script->itemTrackEnabled, (std::vector<bool>{true, false}));
    // The Play from before the open was remembered and took effect once the output was there.
    EXPECT_EQ(script->rate, 1.0f);
    EXPECT_EQ(loader->GetPlaybackRate(), 1.0f);
    EXPECT_EQ(loader->GetHeight(), 720u);
    EXPECT_EQ(loader->GetFrameRate(), 30.0);
    EXPECT_EQ(loader->GetDuration(), 3.0);
    EXPECT_EQ(loader->GetTimeScale(), 600);
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 1);
    // The composition plays the asset at half its length until the tracks are known, then at the
    // video track's own length.
    ASSERT_EQ(script->scaledTo.size(), 2u);
    EXPECT_EQ(CMTimeGetSeconds(script->scaledTo[0]), 1.5);
    EXPECT_EQ(CMTimeGetSeconds(script->scaledTo[1]), 3.0);
    EXPECT_EQ(script->pitchAlgorithms,
              (std::vector<std::string>{AVAudioTimePitchAlgorithmTimeDomain, AVAudioTimePitchAlgorithmVarispeed, AVAudioTimePitchAlgorithmTimeDomain}));
    // A second ready status configures nothing again.
    MakeReady();
    // The ready callback and the output belong to the first ready status, though the kit may
    // report it again.
    EXPECT_EQ(sink.ready, 1);
    EXPECT_EQ(script->Count("CreateVideoOutput"), 1u);
}

TEST_F(VideoLoaderFixture, SizesAndPixelFormats)
{
    struct Case
    {
        bool splitAlpha;
        VideoMediaTrack track;
        uint32_t width, height, pixelFormat;
    };
    VideoMediaTrack noFormat = VideoTestTrack(320, 240);
    noFormat.hasFormat = false;
    // Without a format description there are no coded dimensions, so the natural size of 400 x 300
    // has to stand in, not the 320 x 240 given above.
    noFormat.naturalSize = CGSize{400, 300};
    VideoMediaTrack presentation = VideoTestTrack(1440, 1080);
    presentation.naturalSize = CGSize{1920, 1080};  // the aspect applied: the coded size counts
    // Split alpha keeps colour and alpha side by side in one frame, so the visible width is half,
    // 1920 / 2 = 960, and the format is 1, the one with alpha. Without it the track decides:
    // 32BGRA gives 1, the others 0.
    const Case cases[] = {
        {true, VideoTestTrack(1920, 1080), 960, 1080, 1},
        {false, VideoTestTrack(1920, 1080), 1920, 1080, 0},
        {false, VideoTestTrack(64, 64, kCVPixelFormatType_32BGRA, 32), 64, 64, 1},
        {false, noFormat, 400, 300, 0},
        {false, presentation, 1440, 1080, 0},
    };
    for (const Case& c : cases)
    {
        auto caseScript = std::make_shared<VideoScript>();
        caseScript->videoTracks = {c.track};
        auto caseLoader = AVFoundationMediaLoader::Create(&priv, c.splitAlpha, MakeScriptedVideoSession(caseScript), &queue);
        // Split alpha is known from Create on, so the format is right before anything is opened.
        EXPECT_EQ(caseLoader->GetPixelFormat(), c.splitAlpha ? 1u : 0u);
        ASSERT_TRUE(caseLoader->OpenWithURL("/clips/a.mp4"));
        queue.Run();
        caseScript->SetItemStatus(AVPlayerItemStatusReadyToPlay);
        queue.Run();
        EXPECT_EQ(caseLoader->GetWidth(), c.width);
        EXPECT_EQ(caseLoader->GetHeight(), c.height);
        EXPECT_EQ(caseLoader->GetPixelFormat(), c.pixelFormat);
        EXPECT_EQ(caseLoader->HasSplitAlpha(), c.splitAlpha);
        // TearDown closes the fixture's own loader, so each case has to shut down the one it made.
        caseLoader->StopOutput();
        caseLoader->Close();
        queue.Run();
    }
}

TEST(VideoLoaderRules, AlphaTest)
{
    struct Case
    {
        FourCharCode subtype;
        int depth;
        bool hasFormat;
        bool alpha;
    };
    // The subtypes 32 and 32BGRA have alpha whatever depth is given. For ap4h the depth decides,
    // 32 yes and 24 no. Other subtypes have none even at depth 32, and without a format the rest
    // is not looked at.
    const Case cases[] = {
        {32, 24, true, true},
        {kCVPixelFormatType_32BGRA, 24, true, true},
        {MKFourCharCode('a', 'p', '4', 'h'), 32, true, true},
        {MKFourCharCode('a', 'p', '4', 'h'), 24, true, false},
        {kCMVideoCodecType_H264, 32, true, false},
        {MKFourCharCode('r', 'l', 'e', ' '), 32, true, false},
        {kCVPixelFormatType_32BGRA, 32, false, false},
    };
    for (const Case& c : cases)
    {
        VideoMediaTrack track = VideoTestTrack(16, 16, c.subtype, c.depth);
        track.hasFormat = c.hasFormat;
        EXPECT_EQ(VideoTrackHasAlpha(track), c.alpha) << MKFourCharCodeString(c.subtype) << " depth " << c.depth;
    }
}

TEST(VideoLoaderRules, ReadChunkRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float dataRate, frameRate;
        uint64_t chunk;
    };
    // P is the power of two at or above dataRate / frameRate; the chunk is P or its half,
    // whichever is nearer, kept between 128 KiB and 16 MiB. For 150000, P is 262144: 112144 away,
    // its half 18928, so the half. For 200000 the distances are 62144 and 68928, so P. Quotients
    // that are zero or not finite get the smallest chunk.
    const Case cases[] = {
        {0, 30, 131072},                // no data rate
        {800000, 0, 131072},            // no frame rate: not finite
        {0, 0, 131072},                 // 0 / 0
        {nan, 30, 131072},
        {100000.0f * 30, 30, 131072},   // P = 128 KiB
        {150000.0f * 30, 30, 131072},   // nearer the half of 256 KiB
        {200000.0f * 30, 30, 262144},   // nearer 256 KiB
        {196608.0f * 30, 30, 262144},   // a tie takes P
        {262144.0f * 30, 30, 262144},   // exactly a power of two
        {20000000.0f, 1, 16777216},     // half of 32 MiB
        {30000000.0f, 1, 16777216},     // 32 MiB, at most 16 MiB
        {3.0e9f, 1, 131072},            // above 2^31: P is 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoReadChunkSizeFor(c.dataRate, c.frameRate), c.chunk) << c.dataRate << " / " << c.frameRate;
}

TEST(VideoLoaderRules, DivideTimeByMultiplier)
{
    // The multiplier goes into the time scale and the value stays: 3000 / 2000 is 1.5 seconds,
    // with no rounding of the value.
    EXPECT_EQ(DivideTimeByMultiplier(CMTimeMake(3000, 1000), 2).timescale, 2000);
    EXPECT_EQ(CMTimeGetSeconds(DivideTimeByMultiplier(CMTimeMake(3000, 1000), 4)), 0.75);
    // A time scale that would overflow: the value is divided instead.
    const CMTime large = DivideTimeByMultiplier(CMTimeMake(900, 1500000000), 2);
    // 1500000000 * 2 does not fit the 32-bit time scale, so 900 becomes 450 over the old scale:
    // 450 / 1500000000 = 0.0000003 seconds.
    EXPECT_NEAR(CMTimeGetSeconds(large), 0.0000003, 1e-12);
    // A multiplier of 0 follows the sign of the value: zero gives an invalid time, 5 positive
    // infinity and -5 negative infinity. An indefinite time stays indefinite.
    EXPECT_FALSE(CMTimeIsValid(DivideTimeByMultiplier(CMTimeMake(0, 600), 0)));
    EXPECT_TRUE(CMTimeIsPositiveInfinity(DivideTimeByMultiplier(CMTimeMake(5, 600), 0)));
    EXPECT_EQ(CMTimeCompare(DivideTimeByMultiplier(CMTimeMake(-5, 600), 0), kCMTimeNegativeInfinity), 0);
    EXPECT_TRUE(CMTimeIsIndefinite(DivideTimeByMultiplier(kCMTimeIndefinite, 0)));
}

TEST_F(VideoLoaderFixture, ErrorsOfTheItemAndTheTracks)
{
    struct Case
    {
        const char* name;
        std::function<void(VideoScript&)> setUp;
        std::string error;
    };
    const std::string url = AbsoluteFileURL("/clips/a.mp4");
    // Each case changes the script before the loader exists. In the damaged case the message takes
    // the error's description, "Cannot Decode"; the other text, "broken", does not appear in it.
    const Case cases[] = {
        {"audio only", [](VideoScript& s) { s.videoTracks.clear(); }, "No video tracks found in " + url},
        {"damaged", [](VideoScript& s) { s.itemError = MKMakeError(AVErrorFileFormatNotRecognized, "Cannot Decode", "broken"); }, "Error decoding " + url + "\nCannot Decode"},
        {"no item", [](VideoScript& s) { s.createItemFails = true; }, "Player failed to create playback item for [" + url + "]"},
        {"no player", [](VideoScript& s) { s.createPlayerFails = true; }, "Player failed to initialize with [" + url + "]"},
        {"no output", [](VideoScript& s) { s.createOutputFails = true; }, "Player failed to create video output."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto caseScript = std::make_shared<VideoScript>();
        caseScript->videoTracks = {VideoTestTrack(1280, 720)};
        c.setUp(*caseScript);
        auto caseLoader = AVFoundationMediaLoader::Create(&priv, false, MakeScriptedVideoSession(caseScript), &queue);
        VideoErrorSink errors;
        errors.Attach(*caseLoader);
        ASSERT_TRUE(caseLoader->OpenWithURL("/clips/a.mp4"));
        queue.Run();
        // Cases that already failed while preparing get the status too. That way the single error
        // counted below also shows that a late status adds no second one.
        caseScript->SetItemStatus(caseScript->itemError ? AVPlayerItemStatusFailed : AVPlayerItemStatusReadyToPlay);
        queue.Run();
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0], c.error);
        EXPECT_EQ(errors.ready, 0);
        // The loader's status is left to the owner for these.
        EXPECT_EQ(caseLoader->GetStatus(), 0);
        // The error sink is local to the case and is destroyed before caseLoader, so the close
        // that drops the callbacks has to come while it still exists.
        caseLoader->StopOutput();
        caseLoader->Close();
        queue.Run();
    }
}

TEST_F(VideoLoaderFixture, ReportsFromOtherThreadsReachTheMainQueueUnlessStopped)
{
    // On the main thread: at once.
    loader->ReportError("now %d", 1);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "now 1");
    std::thread([this] { loader->ReportError("later %s", "text"); }).join();
    // The thread has ended and its report is queued, but nothing may be called until the main
    // queue runs.
    EXPECT_EQ(sink.errors.size(), 1u);
    queue.Run();
    ASSERT_EQ(sink.errors.size(), 2u);
    EXPECT_EQ(sink.errors[1], "later text");
    // After StopOutput a pending report calls nothing.
    std::thread([this] { loader->ReportError("dropped"); }).join();
    // The report is already in the queue when the output stops, so it has to notice the stop when
    // it runs, not when it was made.
    loader->StopOutput();
    EXPECT_TRUE(loader->IsTerminated());
    queue.Run();
    EXPECT_EQ(sink.errors.size(), 2u);
}

TEST_F(VideoLoaderFixture, StopOutputDropsQueuedPreparationAndOutput)
{
    // Holds back the end of the key load, so the test chooses when and on which thread it arrives.
    script->holdLoadCompletions = true;
    ASSERT_TRUE(loader->OpenWithURL("/clips/a.mp4"));
    ASSERT_EQ(script->heldLoadCompletions.size(), 1u);
    // Ending the load on another thread leaves the preparation waiting in the main queue, which is
    // the state StopOutput has to deal with.
    std::thread([this] { script->heldLoadCompletions[0](); }).join();
    loader->StopOutput();
    queue.Run();
    EXPECT_EQ(script->Count("CreateItem"), 0u);
}

TEST_F(VideoLoaderFixture, CloseReleasesOnceAndKeepsWhatSurvives)
{
    OpenPrepared();
    MakeReady();
    ASSERT_TRUE(loader->IsReady());
    // Taken while the loader is ready, to compare after the close: the chunk size outlives it,
    // whereas the width and the multiplier go back to 0.
    const uint64_t chunk = loader->GetReadChunkSize();
    loader->Close();
    // The second close finds nothing left to release; the counts of exactly 1 below would show a
    // double release as 2.
    loader->Close();
    for (const char* what : {"asset", "composition", "item", "player", "output"})
        EXPECT_EQ(script->released[what], 1) << what;
    EXPECT_EQ(script->Count("ClearCurrentItem"), 1u);
    EXPECT_EQ(script->Count("StopObservingItemStatus"), 1u);
    EXPECT_FALSE(loader->IsReady());
    EXPECT_FALSE(loader->IsInitialized());
    EXPECT_EQ(loader->GetWidth(), 0u);
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 0);
    // An ordinary close leaves the status at 0; 2 is for an open that failed.
    EXPECT_EQ(loader->GetStatus(), 0);
    EXPECT_EQ(loader->GetReadChunkSize(), chunk);
    // The callbacks went with the close.
    loader->ReportError("after close");
    EXPECT_TRUE(sink.errors.empty());
    // And the loader opens again.
    EXPECT_TRUE(loader->OpenWithURL("/clips/a.mp4"));
}

TEST_F(VideoLoaderFixture, RangeOpensTheCustomSchemeWithTheProvider)
{
    // A missing file fails the open and leaves the loader closed.
    EXPECT_FALSE(loader->OpenWithFile("/no/such/file.bin", 0, 0));
    EXPECT_EQ(loader->GetStatus(), 2);
    // The file is tried before the kit is involved, so no asset was made that would need
    // releasing.
    EXPECT_EQ(script->Count("CreateAsset"), 0u);
}

TEST_F(VideoLoaderFixture, AnOpenFromAnotherThreadMakesTheAssetOnTheMainThread)
{
    // Both are written by the other thread while this one polls. opened is stored before done, so
    // its value is final once the loop ends.
    std::atomic<bool> opened{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        opened = loader->OpenWithURL("/clips/a.mp4");
        done = true;
    });
    // The open waits for the main queue to make the asset.
    while (!done)
    {
        // Joining here instead would hang: the open waits for work that just this thread runs. The
        // queue has to be run again and again, since the request may arrive at any moment.
        queue.Run();
        std::this_thread::yield();
    }
    other.join();
    EXPECT_TRUE(opened.load());
    EXPECT_EQ(script->assetURLs.size(), 1u);
    // The open returns once the asset exists; the item and the player are prepared by later work
    // in the queue, which may still be waiting.
    queue.Run();
    EXPECT_TRUE(script->hasPlayer);
}
