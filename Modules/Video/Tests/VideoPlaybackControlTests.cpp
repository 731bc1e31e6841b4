// The media loader's playback control over a scripted media-kit session: the composition's rate
// multiplier and the player's rate for requested rates, the seek tolerances of a re-scaling, looping
// and the clip's end, the seek-completed callback, the current time while the composition changes
// scale, and a stall.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"

namespace
{
    class VideoControlFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            script = std::make_shared<VideoScript>();
            script->videoTracks = {VideoTestTrack(1280, 720)};
            script->assetDuration = CMTimeMake(20000, 1000);
            loader = AVFoundationMediaLoader::Create(&priv, false, MakeScriptedVideoSession(script), &queue);
            sink.Attach(*loader);
        }
        void TearDown() override
        {
            loader->StopOutput();
            loader->Close();
            queue.Run();
        }

        void MakeReady()
        {
            ASSERT_TRUE(loader->OpenWithURL("/clips/a.mp4"));
            queue.Run();
            script->SetItemStatus(AVPlayerItemStatusReadyToPlay);
            queue.Run();
            ASSERT_TRUE(loader->IsReady());
            ASSERT_EQ(loader->GetCompositionRateMultiplier(), 1);
        }
        // The kit finishes the newest seek (earlier ones were superseded) and the main queue runs.
        void FinishSeeks()
        {
            for (size_t i = m_Finished; i < script->seeks.size(); ++i)
                if (script->seeks[i].completion)
                    script->seeks[i].completion(i + 1 == script->seeks.size());
            m_Finished = script->seeks.size();
            queue.Run();
        }
        void PlayAt(float rate)
        {
            loader->Play();
            loader->SetPlaybackRate(rate);
            FinishSeeks();
        }
        const VideoScript::Seek& LastSeek() const { return script->seeks.back(); }

        std::shared_ptr<VideoScript> script;
        VideoTestMainQueue queue;
        PlayerPriv priv;
        std::shared_ptr<AVFoundationMediaLoader> loader;
        VideoErrorSink sink;
        size_t m_Finished = 0;
    };

    int s_SeekCallbacks = 0;
    void CountSeekCompleted(void*) { ++s_SeekCallbacks; }
}

// Requested rates pick the power-of-two multiplier of the composition and the player's rate; a
// re-scaling seeks to where the clip was with half a second of playing as tolerance on the side
// the playback moves away from.
TEST_F(VideoControlFixture, RatesChooseTheMultiplierThePlayerRateAndTheSeekTolerance)
{
    struct Case
    {
        float from;  // the rate played first (its multiplier is the starting one)
        float rate;
        int32_t multiplier;
        float playerRate;
        double toleranceBefore, toleranceAfter;
    };
    const Case cases[] = {
        {1, 2, 1, 2, 0, 1},         {1, 2.5f, 2, 1.25f, 0, 0.625}, {1, 3, 4, 0.75f, 0, 0.375}, {3, 1.9f, 2, 0.95f, 0, 0.475},
        {3, 0.5f, 1, 0.5f, 0, 0.25}, {1, -3, 4, -0.75f, 0.375, 0}, {1, 0.25f, 1, 0.25f, 0, 0.125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.rate);
        TearDown();
        SetUp();
        m_Finished = 0;
        MakeReady();
        PlayAt(c.from);
        script->itemTime = CMTimeMake(600, 600);  // one second of composition time
        const CMTime clipTime = CMTimeMultiply(script->itemTime, loader->GetCompositionRateMultiplier());
        const size_t scaled = script->scaledTo.size();
        loader->SetPlaybackRate(c.rate);
        EXPECT_EQ(loader->GetCompositionRateMultiplier(), c.multiplier);
        EXPECT_FLOAT_EQ(script->rate, c.playerRate);
        EXPECT_FLOAT_EQ(loader->GetPlaybackRate(), c.rate);
        ASSERT_FALSE(script->seeks.empty());
        EXPECT_NEAR(CMTimeGetSeconds(LastSeek().time), CMTimeGetSeconds(clipTime) / c.multiplier, 1e-6);
        EXPECT_NEAR(CMTimeGetSeconds(LastSeek().before), c.toleranceBefore, 1e-3);
        EXPECT_NEAR(CMTimeGetSeconds(LastSeek().after), c.toleranceAfter, 1e-3);
        if (script->scaledTo.size() > scaled)
        {
            // The whole composition plays in 1/m of the clip's duration.
            EXPECT_NEAR(CMTimeGetSeconds(script->scaledTo.back()), 20.0 / c.multiplier, 1e-6);
            EXPECT_EQ(script->pitchAlgorithms.back(), AVAudioTimePitchAlgorithmTimeDomain);
        }
        // The seek's completion re-applies the rate, which the new multiplier already serves.
        const size_t seeks = script->seeks.size();
        FinishSeeks();
        EXPECT_EQ(script->seeks.size(), seeks);
        EXPECT_FLOAT_EQ(script->rate, c.playerRate);
        EXPECT_TRUE(loader->IsPlaying());
    }
}

TEST_F(VideoControlFixture, TheSameRateTwiceDoesNothingAndPlayAtZeroPlaysAtOne)
{
    MakeReady();
    EXPECT_EQ(loader->GetPlaybackRate(), 0.0f);
    EXPECT_FALSE(loader->IsPlaying());
    loader->Play();
    EXPECT_EQ(loader->GetPlaybackRate(), 1.0f);
    EXPECT_EQ(script->rate, 1.0f);
    EXPECT_TRUE(loader->IsPlaying());
    FinishSeeks();

    loader->SetPlaybackRate(2.5f);
    FinishSeeks();
    const size_t seeks = script->seeks.size(), pauses = script->Count("Pause"), scaled = script->scaledTo.size();
    loader->SetPlaybackRate(2.5f);
    EXPECT_EQ(script->seeks.size(), seeks);
    EXPECT_EQ(script->Count("Pause"), pauses);
    EXPECT_EQ(script->scaledTo.size(), scaled);
    EXPECT_FLOAT_EQ(script->rate, 1.25f);

    // Paused, a rate is kept for the next Play.
    loader->Pause();
    loader->SetPlaybackRate(2.0f);
    EXPECT_EQ(script->rate, 0.0f);
    EXPECT_FALSE(loader->IsPlaying());
    loader->Play();
    EXPECT_FLOAT_EQ(script->rate, 1.0f);  // m 2 serves 2
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 2);
}

// Rate changes while a re-scaling waits for its seek keep the multiplier and seek to the same
// clip time again; the last seek's completion applies the rate, which may scale anew.
TEST_F(VideoControlFixture, RateChangesDuringARescalingWaitForItsSeek)
{
    MakeReady();
    PlayAt(1);
    script->itemTime = CMTimeMake(1200, 600);  // 2 s
    loader->SetPlaybackRate(3);
    ASSERT_EQ(loader->GetCompositionRateMultiplier(), 4);
    script->itemTime = CMTimeMake(60, 600);  // the player's time means nothing now
    EXPECT_NEAR(CMTimeGetSeconds(loader->GetCurrentTime()), 2.0, 1e-9);

    loader->SetPlaybackRate(1.5f);
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 4);
    EXPECT_FLOAT_EQ(script->rate, 0.375f);
    EXPECT_NEAR(CMTimeGetSeconds(LastSeek().time), 0.5, 1e-9);  // 2 s of clip at m 4
    EXPECT_NEAR(CMTimeGetSeconds(loader->GetCurrentTime()), 2.0, 1e-9);

    // A superseded seek reports nothing; the last one finishes and the rate scales to m 2.
    script->seeks[script->seeks.size() - 2].completion(false);
    queue.Run();
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 4);
    script->itemTime = LastSeek().time;  // where the player landed
    LastSeek().completion(true);
    queue.Run();
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 2);
    EXPECT_FLOAT_EQ(script->rate, 0.75f);
    EXPECT_NEAR(CMTimeGetSeconds(LastSeek().time), 1.0, 1e-9);  // still 2 s of clip
    FinishSeeks();
    script->itemTime = CMTimeMake(900, 600);
    EXPECT_NEAR(CMTimeGetSeconds(loader->GetCurrentTime()), 3.0, 1e-9);
}

TEST_F(VideoControlFixture, LoopingSeeksToZeroAtTheEndAndStillReportsTheEnd)
{
    loader->SetLoop(true);  // not ready: ignored
    EXPECT_FALSE(loader->GetLoop());
    MakeReady();
    EXPECT_EQ(script->actionAtEnd, AVPlayerActionAtItemEndPause);
    EXPECT_FALSE(loader->GetLoop());

    // Not looping: the end is reported, nothing seeks.
    size_t seeks = script->seeks.size();
    std::thread([this] { script->reachedEnd(); }).join();
    EXPECT_EQ(script->seeks.size(), seeks);
    EXPECT_EQ(sink.reachedEnd, 0);  // on the main queue
    queue.Run();
    EXPECT_EQ(sink.reachedEnd, 1);

    loader->SetLoop(true);
    EXPECT_TRUE(loader->GetLoop());
    EXPECT_EQ(script->actionAtEnd, AVPlayerActionAtItemEndNone);
    std::thread([this] { script->reachedEnd(); }).join();
    ASSERT_EQ(script->seeks.size(), seeks + 1);
    EXPECT_EQ(CMTimeCompare(LastSeek().time, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(LastSeek().before, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(LastSeek().after, kCMTimeZero), 0);
    queue.Run();
    EXPECT_EQ(sink.reachedEnd, 2);

    // The end of a composition being re-scaled is not the clip's end.
    PlayAt(1);
    loader->SetPlaybackRate(3);
    seeks = script->seeks.size();
    script->reachedEnd();
    queue.Run();
    EXPECT_EQ(script->seeks.size(), seeks);
    EXPECT_EQ(sink.reachedEnd, 2);

    // After StopOutput a queued end report calls nothing.
    FinishSeeks();
    script->reachedEnd();
    loader->StopOutput();
    queue.Run();
    EXPECT_EQ(sink.reachedEnd, 2);
}

TEST_F(VideoControlFixture, StopClearsTheSeekCallbackAndSeeksToZero)
{
    MakeReady();
    s_SeekCallbacks = 0;
    loader->SeekTo(CMTimeMake(3, 1), true, &CountSeekCompleted, nullptr, kCMTimeZero, kCMTimeZero);
    FinishSeeks();
    EXPECT_EQ(s_SeekCallbacks, 1);

    loader->SeekTo(CMTimeMake(4, 1), true, &CountSeekCompleted, nullptr, kCMTimeZero, kCMTimeZero);
    loader->Play();
    loader->Stop();
    EXPECT_FALSE(loader->IsPlaying());
    EXPECT_EQ(script->rate, 0.0f);
    EXPECT_EQ(CMTimeCompare(LastSeek().time, kCMTimeZero), 0);
    // Both the superseded seek and the stop's own seek complete: neither calls the old callback.
    for (VideoScript::Seek& seek : script->seeks)
        if (seek.completion)
            seek.completion(true);
    m_Finished = script->seeks.size();
    queue.Run();
    EXPECT_EQ(s_SeekCallbacks, 1);

    // A seek without callbacks keeps the slot: the next seek with one is called.
    loader->SeekTo(CMTimeMake(1, 1));
    loader->SeekTo(CMTimeMake(2, 1), true, &CountSeekCompleted, nullptr, kCMTimeZero, kCMTimeZero);
    FinishSeeks();
    EXPECT_EQ(s_SeekCallbacks, 2);
}

TEST_F(VideoControlFixture, AStallLogsTheTimeAndSeeksThereKeepingRateAndState)
{
    MakeReady();
    PlayAt(1);
    script->itemTime = CMTimeMake(12500, 1000);
    const size_t seeks = script->seeks.size();
    VideoLogCapture log;
    std::thread([this] { script->stalled(); }).join();
    EXPECT_EQ(log.Count("Video playback stalled at 12.50s. Forcing resume.\n\nUnable to maintain real-time playback of clip."), 1u) << log.Text();
    ASSERT_EQ(script->seeks.size(), seeks + 1);
    EXPECT_NEAR(CMTimeGetSeconds(LastSeek().time), 12.5, 1e-9);
    EXPECT_EQ(CMTimeCompare(LastSeek().before, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(LastSeek().after, kCMTimeZero), 0);
    FinishSeeks();
    EXPECT_EQ(script->rate, 1.0f);
    EXPECT_TRUE(loader->IsPlaying());
    EXPECT_EQ(loader->GetPlaybackRate(), 1.0f);
}

TEST_F(VideoControlFixture, BeforeThePlayerASeekOnlyKeepsItsTimeAndStepsNeedAnItem)
{
    loader->SeekTo(CMTimeMake(5, 1));
    EXPECT_TRUE(script->seeks.empty());
    EXPECT_EQ(CMTimeCompare(loader->GetCurrentTime(), kCMTimeZero), 0);  // not ready
    EXPECT_FALSE(loader->CanStep());
    loader->StepForwards();
    EXPECT_EQ(script->Count("Step"), 0u);
    MakeReady();
    // The first rate change seeks to the kept time.
    loader->Play();
    ASSERT_FALSE(script->seeks.empty());
    EXPECT_NEAR(CMTimeGetSeconds(LastSeek().time), 5.0, 1e-9);
    EXPECT_TRUE(loader->CanStep());
    loader->StepForwards();
    EXPECT_EQ(script->Count("Step"), 1u);
}
