// Sample providers: ring size, ids, overflow and the available event, the consumer's fades and
// silence fill, skips; video audio outputs playing a provider through a source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Records the frame count of every callback. The two handlers are static because the provider
    // takes a plain function and a pointer; the pointer given at registration comes back as self,
    // so it must point to an Events.
    struct Events
    {
        std::vector<uint32_t> available, overflow;
        static void Available(void* self, AudioSampleProvider::ProviderId, uint32_t frames) { static_cast<Events*>(self)->available.push_back(frames); }
        static void Overflow(void* self, AudioSampleProvider::ProviderId, uint32_t frames) { static_cast<Events*>(self)->overflow.push_back(frames); }
    };

    // A provider held for the test; the creator's reference goes with it.
    struct HeldProvider
    {
        // Create answers an id that carries the creator's reference, and Acquire looks the id up
        // and adds a second one. A constructor cannot use gtest's ASSERT macros, since they return
        // on failure, hence EXPECT.
        HeldProvider(uint16_t channels, uint32_t frames, uint32_t rate = 48000) : id(AudioSampleProvider::Create(channels, frames, rate))
        {
            EXPECT_TRUE(AudioSampleProvider::Acquire(id, &provider));
        }
        // Gives back both references: the acquired one through the pointer, the creator's through
        // the id.
        ~HeldProvider()
        {
            provider->Release();
            AudioSampleProvider::ReleaseById(id);
        }
        AudioSampleProvider* operator->() const { return provider; }
        AudioSampleProvider::ProviderId id;
        AudioSampleProvider* provider = nullptr;
    };

    std::vector<float> Ones(uint32_t frames, int channels) { return std::vector<float>(size_t(frames) * size_t(channels), 1.0f); }
}

TEST(AudioSampleProviderTest, RingSizeIdsAndLookup)
{
    {
        HeldProvider stereo(2, 1000);
        // The ring's size is rounded up to a power of two: 1000 frames * 2 channels * 4 bytes =
        // 8000, which becomes 8192. The buffer can therefore hold more frames than were asked for,
        // here 1024.
        EXPECT_EQ(8192u, stereo->GetCapacityBytes());
        EXPECT_EQ(2u, stereo->GetChannelCount());
    }
    // Puts the id counter at its largest value, so that the next id wraps. The wrap passes over 0
    // and goes on at 1.
    AudioSampleProvider::SetNextIdForTests(0xFFFFFFFFu);
    const AudioSampleProvider::ProviderId last = AudioSampleProvider::Create(1, 64);
    const AudioSampleProvider::ProviderId wrapped = AudioSampleProvider::Create(1, 64);
    EXPECT_EQ(0xFFFFFFFFu, last);
    EXPECT_EQ(1u, wrapped);
    AudioSampleProvider::ReleaseById(last);
    AudioSampleProvider::ReleaseById(wrapped);
    AudioSampleProvider* stale = nullptr;
    EXPECT_FALSE(AudioSampleProvider::Acquire(last, &stale));  // the registry dropped it
    // The counter outlives this test, so it is moved away from the wrap for the providers made
    // later.
    AudioSampleProvider::SetNextIdForTests(100);
}

TEST(AudioSampleProviderTest, OverflowDiscardsAndTheAvailableEventFiresOnCrossingTheThreshold)
{
    HeldProvider provider(1, 256);  // 1024 bytes: 256 frames
    Events events;
    provider->SetFramesAvailableHandler(&Events::Available, &events);
    provider->SetOverflowHandler(&Events::Overflow, &events);
    // The available event fires when a write takes the free space from above this threshold to it
    // or below. It reports the frames buffered, not the free ones: 256 - 100 = 156.
    provider->SetFreeFrameThreshold(100);
    EXPECT_EQ(106u, provider->QueueSampleFrames(Ones(106, 1).data(), 106));  // free 256 -> 150
    EXPECT_TRUE(events.available.empty());
    EXPECT_EQ(50u, provider->QueueSampleFrames(Ones(50, 1).data(), 50));  // 150 -> 100
    EXPECT_EQ(std::vector<uint32_t>{156}, events.available);
    EXPECT_EQ(40u, provider->QueueSampleFrames(Ones(40, 1).data(), 40));  // 100 -> 60: not again
    EXPECT_EQ(1u, events.available.size());

    AudioLogRecorder log;
    // Only 60 frames are free, so 60 of the 70 are stored and the overflow handler hears of the
    // other 10. A write into the full ring stores nothing and reports all of its 30.
    EXPECT_EQ(60u, provider->QueueSampleFrames(Ones(70, 1).data(), 70));
    EXPECT_EQ(0u, provider->QueueSampleFrames(Ones(30, 1).data(), 30));  // full
    EXPECT_EQ((std::vector<uint32_t>{10, 30}), events.overflow);
    EXPECT_EQ(1u, log.Count("AudioSampleProvider buffer overflow. 30 sample frames discarded."));
}

TEST(AudioSampleProviderTest, TheConsumerFadesInAfterASilentGapAndFillsWithSilenceWhenAsked)
{
    HeldProvider provider(2, 1000);
    // The size passed when consuming counts floats, while the result counts frames: 512 floats are
    // 256 stereo frames. The value -7 marks samples that were never written.
    std::vector<float> block(2 * 256, -7.0f);
    EXPECT_EQ(0u, provider->ConsumeSampleFrames(block.data(), uint32_t(block.size())));  // empty: untouched
    EXPECT_EQ(-7.0f, block[0]);
    provider->SetEnableSilencePadding(true);
    // With padding on, the empty ring still answers a full block, and the silence counts as
    // delivered frames.
    EXPECT_EQ(256u, provider->ConsumeSampleFrames(block.data(), uint32_t(block.size())));
    EXPECT_EQ(0.0f, block[0]);
    provider->SetEnableSilencePadding(false);

    // First block: 64 frames of silence, then the samples faded in over 64 frames.
    ASSERT_EQ(600u, provider->QueueSampleFrames(Ones(600, 2).data(), 600));
    // The silent gap takes room in the block but nothing from the ring: 64 + 192 frames are
    // delivered, so 600 - 192 = 408 stay buffered.
    EXPECT_EQ(256u, provider->ConsumeSampleFrames(block.data(), uint32_t(block.size())));
    const float* g = AudioSampleFadeGains();
    for (int frame : {0, 63})
        EXPECT_EQ(0.0f, block[size_t(frame) * 2]) << frame;
    for (int k : {0, 1, 32, 63})
    {
        EXPECT_FLOAT_EQ(g[k], block[size_t(64 + k) * 2]) << k;
        EXPECT_FLOAT_EQ(g[k], block[size_t(64 + k) * 2 + 1]) << k;
    }
    // Frame 200 lies past the gap and the fade (64 + 64 = 128), so it has full gain.
    EXPECT_EQ(1.0f, block[size_t(200) * 2]);
    EXPECT_FALSE(provider->IsFadedOut());

    // An underrun delivers what is left, faded out at its end.
    EXPECT_EQ(256u, provider->ConsumeSampleFrames(block.data(), uint32_t(block.size())));  // 408 left -> 152
    std::vector<float> last(2 * 256, -7.0f);
    EXPECT_EQ(152u, provider->ConsumeSampleFrames(last.data(), uint32_t(last.size())));
    EXPECT_TRUE(provider->IsFadedOut());
    EXPECT_EQ(1.0f, last[0]);
    // The fade-out covers the last 64 of the 152 frames, 88 to 151, and reads the gain table
    // backwards from g[63] to g[0].
    EXPECT_FLOAT_EQ(g[63], last[size_t(152 - 64) * 2]);
    EXPECT_FLOAT_EQ(g[0], last[size_t(151) * 2]);
    EXPECT_EQ(-7.0f, last[size_t(152) * 2]);  // nothing written past it
}

TEST(AudioSampleProviderTest, FadesOfShortBlocksStepThroughTheTable)
{
    const float* g = AudioSampleFadeGains();
    EXPECT_FLOAT_EQ(0.0f, g[0]);
    EXPECT_NEAR(0.5f, g[32], 1e-6f);
    std::vector<float> block(32, 1.0f);
    AudioSampleApplyFadeIn(block.data(), 32, 1);
    // The table has 64 entries, so a fade over 32 frames takes every second one: frame 31 gets
    // g[62].
    for (int k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ(g[2 * k], block[size_t(k)]) << k;
    std::vector<float> out(64, 0.0f), in(64, 1.0f);
    AudioSampleApplyFadeOut(in.data(), out.data(), 64, 1);
    for (int k = 0; k < 64; ++k)
        EXPECT_FLOAT_EQ(g[63 - k], out[size_t(k)]) << k;
}

TEST(AudioSampleProviderTest, SkippedFramesAreFadedOutAndDropped)
{
    HeldProvider provider(1, 1024);
    ASSERT_EQ(300u, provider->QueueSampleFrames(Ones(300, 1).data(), 300));
    std::vector<float> block(256, -7.0f);
    EXPECT_EQ(256u, provider->ConsumeSampleFrames(block.data(), 256));  // a 64-frame gap, 192 read: 108 left
    // Skipping only marks the 108 buffered frames; they stay in the ring until the next read,
    // which needs some of them for the fade-out. Frames queued afterwards are not part of the
    // skip.
    provider->SkipBufferedFrames();
    EXPECT_EQ(108u, provider->GetFramesToSkip());
    ASSERT_EQ(100u, provider->QueueSampleFrames(Ones(100, 1).data(), 100));
    // Overwrites the samples of the previous read, so that the checks below cannot pass on old
    // data.
    std::fill(block.begin(), block.end(), -7.0f);
    // 64 skipped frames fade out, the other 44 are dropped, then the 100 new ones fade in.
    EXPECT_EQ(164u, provider->ConsumeSampleFrames(block.data(), 256));
    EXPECT_EQ(0u, provider->GetFramesToSkip());
    const float* g = AudioSampleFadeGains();
    EXPECT_FLOAT_EQ(g[63], block[0]);
    // Both sides of the cut have gain g[0], which is 0, so the old and the new samples meet in
    // silence.
    EXPECT_FLOAT_EQ(g[0], block[63]);
    EXPECT_FLOAT_EQ(g[0], block[64]);
    EXPECT_EQ(0u, provider->GetBufferedFrames());
}

namespace
{
    class VideoAudioTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetFMODSystem());
            go = CreateObjectOfType<GameObject>();
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            go->AddComponentInternal(transform);
            source = CreateObjectOfType<AudioSource>();
            source->Reset();
            // Switched off before the object is activated, so that only the video output under
            // test plays.
            source->m_PlayOnAwake = false;
            go->AddComponentInternal(source);
            source->SetEnabledFlagInternal(true);
            go->Activate();
        }
        void TearDown() override
        {
            // A test may delete the source itself; it must then set the pointer to null, or the
            // source would be deleted twice.
            if (source != nullptr)
                DeleteEngineObject(source);
            DeleteEngineObject(go);
            DeleteAudioManager(manager);
        }
        // As a member it is built before SetUp makes the manager and destroyed after TearDown has
        // deleted it, so the scope covers the manager's whole life.
        PumpedOutputScope output;
        AudioManager* manager = nullptr;
        GameObject* go = nullptr;
        AudioSource* source = nullptr;
    };
}

TEST_F(VideoAudioTest, AProviderPlaysThroughTheSourceAndADeletedSourceDetachesItsOutputs)
{
    HeldProvider provider(2, 4800, 48000);
    VideoAudioData* output = source->CreateVideoAudio(provider.id);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(1u, provider->GetOutputMode());
    float frequency = 0;
    ASSERT_EQ(FMOD_OK, output->channel->GetFMODChannel()->getFrequency(&frequency));
    // The channel runs at the provider's own sample rate.
    EXPECT_EQ(48000.0f, frequency);
    ASSERT_EQ(1, int(source->GetVideoAudio().size()));
    ASSERT_EQ(4800u, provider->QueueSampleFrames(Ones(4800, 2).data(), 4800));
    const std::vector<float> mixed = PumpAudio(*manager, 1024);
    EXPECT_EQ(0.0f, mixed[0]);            // the silent gap
    // The mix is interleaved stereo, so this is the left sample of frame 500, well past the gap
    // and the fade-in.
    EXPECT_FLOAT_EQ(1.0f, mixed[2 * 500]);  // then the provider's samples (a 2D source)

    // Deleting the source detaches the output and takes away its DSP and channel but does not free
    // it; the test still owns the memory and deletes it below.
    DeleteEngineObject(source);
    source = nullptr;
    EXPECT_TRUE(output->detached);
    EXPECT_EQ(nullptr, output->m_Dsp);
    EXPECT_FALSE(output->channel.IsValid());
    VELTO_DELETE(output, kMemVideo);
}

TEST_F(VideoAudioTest, WithAudioDisabledNoOutputIsMade)
{
    HeldProvider provider(2, 480);
    manager->m_DisableAudio = true;
    EXPECT_EQ(nullptr, source->CreateVideoAudio(provider.id));
    // Audio is enabled again first, so the null below can only come from the unknown id.
    manager->m_DisableAudio = false;
    EXPECT_EQ(nullptr, source->CreateVideoAudio(provider.id + 1000));  // no provider of that id
}
