// The video's audio: which tracks get taps into the engine's sample providers and which play through
// the player, the taps' processing (interleaving, silencing the player, the enabled flag, a restart
// emptying the providers, the stop), the direct tracks' volume and mute, and the playback's
// audio-track records. Over a scripted media-kit session, the taps driven as the kit's audio thread
// drives them; and once over FFmpeg, where track 0's 440 Hz reaches its provider.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Platform/MediaKit/MediaKitInternal.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    VideoMediaTrack VideoAudioTestTrack(int32_t trackID, uint32_t channels = 2, double rate = 48000, const char* language = "eng")
    {
        VideoMediaTrack track;
        track.trackID = trackID;
        track.mediaType = AVMediaTypeAudio;
        track.hasFormat = true;
        track.format.mediaType = AVMediaTypeAudio;
        track.format.audio.mSampleRate = rate;
        track.format.audio.mChannelsPerFrame = channels;
        track.languageCode = language;
        track.naturalTimeScale = int32_t(rate);
        return track;
    }

    // How a test sets a track's record before the output is configured.
    struct VideoTrackSetting
    {
        bool enabled;
        bool providerOnly;  // an engine target without an audio source
    };

    class VideoAudioFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            script = std::make_shared<VideoScript>();
            script->videoTracks = {VideoTestTrack(1280, 720)};
        }
        void TearDown() override
        {
            playback.reset();
            queue.Run();
        }

        // A playback with these track records, opened over the script's tracks and made ready.
        void OpenReady(const std::vector<VideoTrackSetting>& settings)
        {
            playback = std::make_unique<AVFoundationVideoPlayback>(false, MakeScriptedVideoSession(script), &queue);
            std::vector<VideoAudioTrackOutput>& outputs = playback->GetAudioTrackOutputs();
            outputs.resize(settings.size());
            for (size_t i = 0; i < settings.size(); ++i)
            {
                outputs[i].enabled = settings[i].enabled ? 1 : 0;
                outputs[i].directOutput = settings[i].providerOnly ? 1 : 0;
            }
            ASSERT_TRUE(playback->OpenURL("/clips/a.mp4"));
            queue.Run();
            script->SetItemStatus(AVPlayerItemStatusReadyToPlay);
            queue.Run();
            ASSERT_TRUE(playback->IsReady());
            // The kit prepares each tap for its largest block when the track starts.
            AudioStreamBasicDescription format;
            format.mSampleRate = 48000;
            format.mChannelsPerFrame = 2;
            for (const MTAudioProcessingTapRef& tap : Loader().GetAudioTaps())
                if (tap)
                    tap->callbacks.prepare(tap.get(), 512, &format);
        }
        AVFoundationMediaLoader& Loader() { return playback->GetLoader(); }
        AudioSampleProvider* Provider(uint16_t track) { return playback->GetAudioTrackProviderHandle(track).Get(); }
        // Whether the item's track at this place (video tracks first) is enabled.
        bool ItemTrackEnabled(size_t index) { return index < script->itemTrackEnabled.size() && script->itemTrackEnabled[index]; }

        std::shared_ptr<VideoScript> script;
        VideoTestMainQueue queue;
        std::unique_ptr<AVFoundationVideoPlayback> playback;
    };

    // Runs a tap's process callback as the kit's audio thread does: the source block is one plane
    // per channel; the buffers are the kit's, as large as the block.
    struct VideoTapRun
    {
        std::vector<std::vector<float>> buffers;
        std::vector<AudioBuffer> list;
        CMItemCount framesOut = -1;

        VideoTapRun(const MTAudioProcessingTapRef& tap, const std::vector<std::vector<float>>& planes, CMTimeRange range)
        {
            MKTapSource source;
            source.frames = planes.empty() ? 0 : int64_t(planes[0].size());
            for (const std::vector<float>& plane : planes)
                source.channels.push_back(plane.data());
            source.timeRange = range;
            buffers.assign(planes.size(), std::vector<float>(size_t(source.frames), 0.0f));
            list.resize(planes.size());
            for (size_t b = 0; b < planes.size(); ++b)
            {
                list[b].mNumberChannels = 1;
                list[b].mDataByteSize = uint32_t(source.frames * sizeof(float));
                list[b].mData = buffers[b].data();
            }
            AudioBufferList bufferList{uint32_t(list.size()), list.data()};
            MTAudioProcessingTapFlags flagsOut = 0;
            tap->source = &source;
            tap->callbacks.process(tap.get(), source.frames, 0, &bufferList, &framesOut, &flagsOut);
            tap->source = nullptr;
        }
    };

    std::vector<std::vector<float>> VideoStereoBlock(uint32_t frames)
    {
        std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
        for (uint32_t n = 0; n < frames; ++n)
        {
            planes[0][n] = 0.25f + float(n) * 1e-4f;
            planes[1][n] = -0.5f - float(n) * 1e-4f;
        }
        return planes;
    }

    CMTimeRange VideoBlockRange(int64_t first, int64_t frames) { return CMTimeRangeMake(CMTimeMake(first, 48000), CMTimeMake(frames, 48000)); }
}

// Track 0 has an engine target, track 1 is enabled without one, track 2 is disabled: one tap, at
// entry 0, holding track 0's provider; the item plays track 1 itself; the direct table covers the
// tracks with the defaults; the stereo 48 kHz format reached the record's set-up.
TEST_F(VideoAudioFixture, TargetTracksGetTapsAndTheOthersPlayDirect)
{
    script->audioTracks = {VideoAudioTestTrack(2), VideoAudioTestTrack(3, 1, 44100, "fra"), VideoAudioTestTrack(4)};
    OpenReady({{true, true}, {true, false}, {false, true}});
    const std::vector<MTAudioProcessingTapRef>& taps = Loader().GetAudioTaps();
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(Loader().GetNumAudioTracks(), 3u);
    EXPECT_NE(taps[0], nullptr);
    EXPECT_EQ(taps[1], nullptr);
    EXPECT_EQ(taps[2], nullptr);
    ASSERT_EQ(Loader().GetDirectAudioInfos().size(), 3u);
    for (const DirectAudioInfo& info : Loader().GetDirectAudioInfos())
    {
        EXPECT_EQ(info.volume, 1.0f);
        EXPECT_EQ(info.mute, 0.0f);
    }
    // The item's tracks: the video, then the three audio tracks.
    EXPECT_TRUE(ItemTrackEnabled(1));
    EXPECT_TRUE(ItemTrackEnabled(2));
    EXPECT_FALSE(ItemTrackEnabled(3));
    // One mix input: track 0's tap; track 1 has none and plays through the player.
    ASSERT_FALSE(script->mixes.empty());
    ASSERT_EQ(script->mixes.back().size(), 1u);
    EXPECT_EQ(script->mixes.back()[0].trackID, 2);
    EXPECT_EQ(script->mixes.back()[0].tap, taps[0]);
    ASSERT_NE(Provider(0), nullptr);
    EXPECT_EQ(Provider(0)->GetChannelCount(), 2u);
    EXPECT_EQ(Provider(0)->GetSampleRate(), 48000u);
    EXPECT_EQ(Provider(2), nullptr);  // disabled: no output made
    EXPECT_EQ(Loader().GetNumAudioChannels(1), 1u);
    EXPECT_EQ(Loader().GetNumAudioChannels(3), 0u);
    EXPECT_EQ(std::string(Loader().GetAudioLanguageCode(1).c_str()), "fra");
    EXPECT_EQ(std::string(Loader().GetAudioLanguageCode(3).c_str()), "");

    // Close releases the taps; the count and the direct table stay.
    playback->Close();
    EXPECT_EQ(Loader().GetNumAudioTracks(), 3u);
    EXPECT_EQ(Loader().GetAudioTaps()[0], nullptr);
    EXPECT_EQ(Loader().GetDirectAudioInfos().size(), 3u);
}

// A disabled track makes no direct entry by itself; a tap on track 1 feeds track 1's provider.
TEST_F(VideoAudioFixture, ADisabledTrackMakesNothingAndEachTapFeedsItsOwnTrack)
{
    script->audioTracks = {VideoAudioTestTrack(2), VideoAudioTestTrack(3)};
    OpenReady({{false, true}, {true, true}});
    const std::vector<MTAudioProcessingTapRef>& taps = Loader().GetAudioTaps();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0], nullptr);
    ASSERT_NE(taps[1], nullptr);
    EXPECT_TRUE(Loader().GetDirectAudioInfos().empty());
    EXPECT_FALSE(ItemTrackEnabled(1));
    EXPECT_TRUE(ItemTrackEnabled(2));
    EXPECT_EQ(Provider(0), nullptr);
    ASSERT_NE(Provider(1), nullptr);

    VideoTapRun run(taps[1], VideoStereoBlock(256), VideoBlockRange(0, 256));
    EXPECT_EQ(Provider(1)->GetBufferedFrames(), 256u);
}

// The tap interleaves the planes into the provider and hands the player silence; a track disabled
// meanwhile, a block larger than prepared, and a stopped output queue nothing.
TEST_F(VideoAudioFixture, TheTapInterleavesIntoTheProviderAndSilencesThePlayer)
{
    script->audioTracks = {VideoAudioTestTrack(2)};
    OpenReady({{true, true}});
    const MTAudioProcessingTapRef tap = Loader().GetAudioTaps()[0];
    ASSERT_NE(tap, nullptr);

    const std::vector<std::vector<float>> planes = VideoStereoBlock(300);
    {
        VideoTapRun run(tap, planes, VideoBlockRange(4800, 300));
        EXPECT_EQ(run.framesOut, 0);
        EXPECT_EQ(run.list[0].mDataByteSize, 0u);
        EXPECT_EQ(run.list[1].mDataByteSize, 0u);
    }
    AudioSampleProvider* provider = Provider(0);
    ASSERT_EQ(provider->GetBufferedFrames(), 300u);
    // The provider's consumer starts with a 64-frame gap, fades in and fades out at the end of what
    // it has: compare between the fades.
    std::vector<float> out(2 * (64 + 300), 0.0f);
    ASSERT_EQ(provider->ConsumeSampleFrames(out.data(), uint32_t(out.size())), 364u);
    for (uint32_t n = 64; n < 300 - 64; ++n)
    {
        ASSERT_FLOAT_EQ(out[2 * (64 + n)], planes[0][n]) << n;
        ASSERT_FLOAT_EQ(out[2 * (64 + n) + 1], planes[1][n]) << n;
    }

    // Too large for the prepared buffer: the player keeps the block.
    {
        VideoTapRun run(tap, VideoStereoBlock(600), VideoBlockRange(5100, 600));
        EXPECT_EQ(run.framesOut, 600);
        EXPECT_EQ(run.list[0].mDataByteSize, 600u * sizeof(float));
    }
    EXPECT_EQ(provider->GetBufferedFrames(), 0u);

    playback->GetAudioTrackOutputs()[0].enabled = 0;
    {
        VideoTapRun run(tap, planes, VideoBlockRange(5700, 300));
        EXPECT_EQ(run.framesOut, 0);
    }
    EXPECT_EQ(provider->GetBufferedFrames(), 0u);
    playback->GetAudioTrackOutputs()[0].enabled = 1;

    Loader().StopOutput();
    {
        VideoTapRun run(tap, planes, VideoBlockRange(6000, 300));
        EXPECT_EQ(run.framesOut, 0);
    }
    EXPECT_EQ(provider->GetBufferedFrames(), 0u);
}

// A source range of zero duration (the source restarted) empties every track's provider and
// queues nothing; once stopped it touches no provider.
TEST_F(VideoAudioFixture, AZeroDurationRangeEmptiesEveryProvider)
{
    script->audioTracks = {VideoAudioTestTrack(2), VideoAudioTestTrack(3)};
    OpenReady({{true, true}, {true, true}});
    const std::vector<MTAudioProcessingTapRef>& taps = Loader().GetAudioTaps();
    ASSERT_NE(taps[0], nullptr);
    ASSERT_NE(taps[1], nullptr);
    {
        VideoTapRun first(taps[0], VideoStereoBlock(200), VideoBlockRange(0, 200));
        VideoTapRun second(taps[1], VideoStereoBlock(100), VideoBlockRange(0, 100));
    }
    ASSERT_EQ(Provider(0)->GetBufferedFrames(), 200u);
    ASSERT_EQ(Provider(1)->GetBufferedFrames(), 100u);
    {
        VideoTapRun restart(taps[1], VideoStereoBlock(50), VideoBlockRange(0, 0));
        EXPECT_EQ(restart.framesOut, 0);
    }
    EXPECT_EQ(Provider(0)->GetFramesToSkip(), 200u);
    EXPECT_EQ(Provider(1)->GetFramesToSkip(), 100u);
    EXPECT_EQ(Provider(1)->GetBufferedFrames(), 100u);  // nothing queued: the skip drops what was there

    // An invalid range is no restart.
    {
        VideoTapRun invalid(taps[0], VideoStereoBlock(10), kCMTimeRangeInvalid);
    }
    EXPECT_EQ(Provider(0)->GetFramesToSkip(), 200u);

    Loader().StopOutput();
    const uint64_t skip = Provider(0)->GetFramesToSkip();
    {
        VideoTapRun stopped(taps[0], VideoStereoBlock(50), VideoBlockRange(0, 0));
    }
    EXPECT_EQ(Provider(0)->GetFramesToSkip(), skip);
}

// Direct tracks: volume and mute through a mix holding only that track; a muted track keeps a
// new volume for its unmute; the getters answer inside the table and 0/false outside it.
TEST_F(VideoAudioFixture, DirectVolumeAndMute)
{
    script->audioTracks = {VideoAudioTestTrack(2), VideoAudioTestTrack(3), VideoAudioTestTrack(4), VideoAudioTestTrack(5)};
    OpenReady({{true, false}, {true, false}, {true, false}, {true, false}});
    AVFoundationMediaLoader& loader = Loader();
    ASSERT_EQ(loader.GetDirectAudioInfos().size(), 4u);
    const size_t mixes = script->mixes.size();

    loader.SetDirectAudioMute(true, 1);
    ASSERT_EQ(script->mixes.size(), mixes + 1);
    ASSERT_EQ(script->mixes.back().size(), 1u);
    EXPECT_EQ(script->mixes.back()[0].trackID, 3);
    EXPECT_TRUE(script->mixes.back()[0].hasVolume);
    EXPECT_EQ(script->mixes.back()[0].volume, 0.0f);
    EXPECT_EQ(CMTimeCompare(script->mixes.back()[0].volumeTime, kCMTimeZero), 0);

    loader.SetDirectAudioVolume(0.5f, 1);  // muted: nothing audible changes
    EXPECT_EQ(script->mixes.size(), mixes + 1);
    EXPECT_EQ(loader.GetDirectAudioVolume(1), 0.5f);
    loader.SetDirectAudioMute(true, 1);  // the same mute again
    EXPECT_EQ(script->mixes.size(), mixes + 1);
    loader.SetDirectAudioMute(false, 1);
    ASSERT_EQ(script->mixes.size(), mixes + 2);
    EXPECT_EQ(script->mixes.back()[0].volume, 0.5f);
    loader.SetDirectAudioVolume(0.5f, 1);  // the same volume again
    EXPECT_EQ(script->mixes.size(), mixes + 2);
    loader.SetDirectAudioVolume(0.25f, 2);
    ASSERT_EQ(script->mixes.size(), mixes + 3);
    EXPECT_EQ(script->mixes.back()[0].trackID, 4);
    EXPECT_EQ(script->mixes.back()[0].volume, 0.25f);

    loader.SetDirectAudioMute(true, 3);
    EXPECT_TRUE(loader.GetDirectAudioMute(3));
    EXPECT_FALSE(loader.GetDirectAudioMute(0));
    EXPECT_FALSE(loader.GetDirectAudioMute(5));
    EXPECT_EQ(loader.GetDirectAudioVolume(5), 0.0f);
    const size_t before = script->mixes.size();
    loader.SetDirectAudioVolume(0.3f, 7);  // outside the table
    loader.SetDirectAudioMute(true, 7);
    EXPECT_EQ(script->mixes.size(), before);
}

namespace
{
    // The audio-track records over a fresh playback (no open needed): the engine's audio objects for
    // the tracks with an audio source.
    class VideoTrackRecordFixture : public ::testing::Test
    {
    protected:
        void SetUp() override { playback = std::make_unique<AVFoundationVideoPlayback>(false, MakeScriptedVideoSession(script), &queue); }
        void TearDown() override
        {
            playback.reset();
            if (source != nullptr)
                DeleteEngineObject(source);
            if (go != nullptr)
                DeleteEngineObject(go);
            if (manager != nullptr)
                DeleteEngineObject(manager);
            FMOD_SetPumpedOutputConfig(nullptr);
        }
        // A running audio manager over the kit's pumped output (no device) and an active source.
        void StartAudio(bool disabled)
        {
            FMOD_PUMPED_OUTPUT_CONFIG config;
            config.chosenByAutodetect = true;
            FMOD_PUMPED_DRIVER driver;
            driver.name = "Speakers";
            driver.rate = 48000;
            config.drivers.push_back(driver);
            config.defaultBufferLength = 1024;
            FMOD_SetPumpedOutputConfig(&config);
            manager = CreateObjectOfType<AudioManager>();
            manager->Reset();
            manager->m_DisableAudio = disabled;
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            go = CreateObjectOfType<GameObject>();
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            go->AddComponentInternal(transform);
            source = CreateObjectOfType<AudioSource>();
            source->Reset();
            source->m_PlayOnAwake = false;
            go->AddComponentInternal(source);
            source->SetEnabledFlagInternal(true);
            go->Activate();
        }
        std::vector<VideoAudioTrackOutput>& Records() { return playback->GetAudioTrackOutputs(); }

        std::shared_ptr<VideoScript> script = std::make_shared<VideoScript>();
        VideoTestMainQueue queue;
        std::unique_ptr<AVFoundationVideoPlayback> playback;
        AudioManager* manager = nullptr;
        GameObject* go = nullptr;
        AudioSource* source = nullptr;
    };
}

TEST_F(VideoTrackRecordFixture, TracksBeyondTheRecordsAndEmptyFormatsMakeNothing)
{
    Records().resize(2);
    Records()[1].enabled = 1;
    Records()[1].directOutput = 1;
    EXPECT_TRUE(playback->IsAudioTrackEnabled(1));
    EXPECT_TRUE(playback->HasAudioTrackOutput(1));
    EXPECT_FALSE(playback->IsAudioTrackEnabled(2));
    EXPECT_FALSE(playback->HasAudioTrackOutput(2));
    EXPECT_EQ(playback->GetAudioTrackProviderId(2), 0u);
    EXPECT_TRUE(playback->GetAudioTrackProviderHandle(2).IsEmpty());
    EXPECT_FALSE(playback->HasAudioTrackOutput(0));  // neither direct nor a source

    EXPECT_TRUE(playback->ConfigureAudioTrackOutput(1, 2, 0));
    EXPECT_TRUE(playback->ConfigureAudioTrackOutput(1, 0, 48000));
    EXPECT_TRUE(Records()[1].sampleProvider.IsEmpty());
    EXPECT_EQ(Records()[1].audioData, nullptr);
    EXPECT_EQ(playback->GetAudioTrackProviderId(1), 0u);
    // A track with no target gets nothing either.
    EXPECT_TRUE(playback->ConfigureAudioTrackOutput(0, 2, 48000));
    EXPECT_TRUE(Records()[0].sampleProvider.IsEmpty());
}

TEST_F(VideoTrackRecordFixture, ADirectTrackGetsAProviderAndNoAudioData)
{
    Records().resize(2);
    Records()[1].directOutput = 1;
    ASSERT_TRUE(playback->ConfigureAudioTrackOutput(1, 2, 48000));
    AudioSampleProvider* provider = Records()[1].sampleProvider.Get();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetChannelCount(), 2u);
    EXPECT_EQ(provider->GetSampleRate(), 48000u);
    EXPECT_EQ(Records()[1].audioData, nullptr);
    EXPECT_EQ(playback->GetAudioTrackProviderId(1), provider->GetId());
    EXPECT_NE(provider->GetId(), 0u);

    // Discarding skips the empty handle of track 0 and marks track 1's buffered frames for skipping.
    std::vector<float> frames(2 * 100, 0.5f);
    ASSERT_EQ(provider->QueueSampleFrames(frames.data(), 100), 100u);
    playback->DiscardAudioTrackSamples();
    EXPECT_EQ(provider->GetFramesToSkip(), 100u);

    // The record held the only reference: the provider goes with the playback.
    const uint32_t id = provider->GetId();
    playback.reset();
    AudioSampleProvider* gone = nullptr;
    EXPECT_FALSE(AudioSampleProvider::Acquire(id, &gone));
}

TEST_F(VideoTrackRecordFixture, ASourceMakesItsAudioDataOnlyWhileTheEngineAudioRuns)
{
    StartAudio(true);
    Records().resize(1);
    Records()[0].targetAudioSource = source;
    EXPECT_TRUE(playback->HasAudioTrackOutput(0));
    EXPECT_FALSE(playback->ConfigureAudioTrackOutput(0, 2, 48000));
    EXPECT_FALSE(Records()[0].sampleProvider.IsEmpty());
    EXPECT_EQ(Records()[0].audioData, nullptr);

    manager->m_DisableAudio = false;
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (manager->GetFMODSystem() == nullptr)
        GTEST_SKIP() << "the sound kit did not start";
    ASSERT_TRUE(playback->ConfigureAudioTrackOutput(0, 2, 48000));
    ASSERT_NE(Records()[0].audioData, nullptr);
    EXPECT_EQ(source->GetVideoAudio().size(), 1u);
    // Configured again (the next open): the earlier audio data goes, the source keeps one.
    const uint32_t firstProvider = playback->GetAudioTrackProviderId(0);
    ASSERT_TRUE(playback->ConfigureAudioTrackOutput(0, 2, 48000));
    EXPECT_EQ(source->GetVideoAudio().size(), 1u);
    EXPECT_NE(playback->GetAudioTrackProviderId(0), firstProvider);
    // A source deleted first detaches the track's audio data; the playback still frees it.
    DeleteEngineObject(source);
    source = nullptr;
    EXPECT_TRUE(Records()[0].audioData->detached);
}

// Over FFmpeg: track 0 of "rgb.mp4" (440 Hz) goes to its sample provider while the clip plays;
// the frequency counted from the zero crossings of its left channel.
TEST(VideoAudioPlaybackTests, TrackZeroFillsItsProviderWith440Hz)
{
    AVFoundationVideoPlayback playback;
    std::vector<VideoAudioTrackOutput>& outputs = playback.GetAudioTrackOutputs();
    outputs.resize(2);
    outputs[0].enabled = 1;
    outputs[0].directOutput = 1;
    VideoErrorSink sink;
    playback.SetErrorCallback(&VideoErrorSink::OnError, &sink);
    ASSERT_TRUE(playback.OpenFile(MediaClipPath(kMediaClipRgb).c_str()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard only
    while (!playback.IsReady() && sink.errors.empty() && std::chrono::steady_clock::now() < until)
    {
        RunVideoMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(sink.errors.empty()) << sink.errors[0];
    ASSERT_TRUE(playback.IsReady());
    ASSERT_NE(playback.GetLoader().GetAudioTaps().at(0), nullptr);
    AudioSampleProvider* provider = playback.GetAudioTrackProviderHandle(0).Get();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetChannelCount(), 2u);
    EXPECT_EQ(provider->GetSampleRate(), 48000u);

    playback.Play();
    const uint32_t wanted = 19200;  // 0.4 s
    while (provider->GetBufferedFrames() < wanted && std::chrono::steady_clock::now() < until)
    {
        RunVideoMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    playback.Pause();
    ASSERT_GE(provider->GetBufferedFrames(), wanted);
    std::vector<float> samples(size_t(wanted) * 2);
    ASSERT_EQ(provider->ConsumeSampleFrames(samples.data(), uint32_t(samples.size())), wanted);
    // Past the consumer's fade-in.
    int crossings = 0;
    float peak = 0;
    const uint32_t from = 480;
    for (uint32_t n = from + 1; n < wanted; ++n)
    {
        const float previous = samples[2 * (n - 1)], current = samples[2 * n];
        if ((previous < 0) != (current < 0))
            ++crossings;
        peak = std::max(peak, std::fabs(current));
    }
    const double seconds = double(wanted - from - 1) / 48000.0;
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 8.0);
    EXPECT_GT(peak, 0.05f);
}
