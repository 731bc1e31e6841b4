// The mixer runtime from a constant made in code: gains from decibels, snapshot transitions,
// exposed values, solo and mute, routing, and the mixer without a sound system.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

namespace
{
    FMOD_GUID Guid(unsigned int n) { return FMOD_GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}; }

    // Master (0) with "Music" (1) and "Effects" (2) under it; parameters: the three volumes (dB)
    // and the music pitch; two snapshots; the effects volume exposed.
    AudioMixerConstant ThreeGroups()
    {
        AudioMixerConstant constant;
        constant.groups = {{Guid(1), -1, 0, -1}, {Guid(2), 0, 1, 3}, {Guid(3), 0, 2, -1}};
        constant.groupNames = {"Master", "Music", "Effects"};
        constant.startValues = {0.0f, -6.0f, 0.0f, 1.0f};
        constant.snapshots = {{{0.0f, -6.0f, 0.0f, 1.0f}, {0, 0, 0, 0}, {}}, {{0.0f, -26.0f, -80.0f, 2.0f}, {0, 1, 4, 5}, {}}};
        constant.exposedParameters = {2};
        return constant;
    }

    class AudioMixerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetFMODSystem());
        }
        void TearDown() override { DeleteAudioManager(manager); }
        float VolumeOf(FMOD::ChannelGroup* group)
        {
            float volume = -1;
            EXPECT_EQ(FMOD_OK, group->getVolume(&volume));
            return volume;
        }
        PumpedOutputScope output;
        AudioManager* manager = nullptr;
    };
}

TEST(AudioMixerCurveTest, DecibelsBecomeGainsAndTransitionTypesShapeTheMove)
{
    EXPECT_EQ(0.0f, AudioMixerGainFromDecibels(-80.0f));
    EXPECT_EQ(0.0f, AudioMixerGainFromDecibels(-120.0f));
    EXPECT_FLOAT_EQ(1.0f, AudioMixerGainFromDecibels(0.0f));
    EXPECT_FLOAT_EQ(0.1f, AudioMixerGainFromDecibels(-20.0f));
    const float expected[] = {0.5f, 0.5f, 0.25f, std::sqrt(0.5f), 1.0f, 0.0f, 0.0f};
    for (int type = 0; type <= 6; ++type)
        EXPECT_FLOAT_EQ(expected[type], AudioMixerTransition(type, 0.5f)) << type;
    EXPECT_EQ(0.0f, AudioMixerTransition(4, 0.0f));
    EXPECT_EQ(1.0f, AudioMixerTransition(5, 1.0f));
}

TEST_F(AudioMixerTest, SnapshotsMoveTheGroupsAndExposedValuesWin)
{
    AudioMixer mixer("Game", ThreeGroups());
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    FMOD::ChannelGroup* music = runtime.groups[1].group;
    FMOD::ChannelGroup* effects = runtime.groups[2].group;
    EXPECT_FLOAT_EQ(std::pow(10.0f, -6.0f / 20.0f), VolumeOf(music));
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(FMOD_OK, runtime.groups[0].group->getParentGroup(&parent));
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), parent);  // no output group: the device

    // Half-way to snapshot 1: linear, smooth step, jump at once, jump at the end.
    mixer.TransitionToSnapshot(1, 2.0f);
    mixer.Update(1.0f);
    EXPECT_FLOAT_EQ(-6.0f + 0.5f * -20.0f, runtime.currentValues[1]);
    EXPECT_FLOAT_EQ(-80.0f, runtime.currentValues[2]);
    EXPECT_EQ(0.0f, VolumeOf(effects));  // -80 dB is silence
    EXPECT_FLOAT_EQ(1.0f, runtime.currentValues[3]);
    mixer.Update(1.0f);
    EXPECT_FLOAT_EQ(2.0f, runtime.currentValues[3]);
    float pitch = 0;
    ASSERT_EQ(FMOD_OK, music->getPitch(&pitch));
    EXPECT_FLOAT_EQ(2.0f, pitch);

    mixer.SetExposedValue(0, -20.0f);
    mixer.Update(0.1f);
    EXPECT_FLOAT_EQ(0.1f, VolumeOf(effects));
    mixer.SetExposedValue(0, -std::numeric_limits<float>::infinity());
    mixer.Update(0.1f);
    EXPECT_EQ(0.0f, VolumeOf(effects));
    mixer.ReleaseRuntime();
}

TEST_F(AudioMixerTest, SoloMutesEveryGroupOutsideTheSoloedBranchsAndMuteFollowsAncestors)
{
    struct Case
    {
        const char* what;
        bool masterMute, musicSolo, effectsMute;
        bool musicMuted, effectsMuted;
    } cases[] = {
        {"nothing", false, false, false, false, false},
        {"music soloed", false, true, false, false, true},
        {"effects muted", false, false, true, false, true},
        {"master muted", true, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        AudioMixerConstant constant = ThreeGroups();
        constant.groups[0].mute = c.masterMute;
        constant.groups[1].solo = c.musicSolo;
        constant.groups[2].mute = c.effectsMute;
        AudioMixer mixer("Game", constant);
        ASSERT_TRUE(mixer.EnsureRuntime()) << c.what;
        FMOD::ChannelGroup* muteGroup = mixer.GetRuntime()->muteGroup;
        EXPECT_EQ(c.musicMuted, mixer.GetGroupChannelGroup(Guid(2)) == muteGroup) << c.what;
        EXPECT_EQ(c.effectsMuted, mixer.GetGroupChannelGroup(Guid(3)) == muteGroup) << c.what;
        EXPECT_EQ(nullptr, mixer.GetGroupChannelGroup(Guid(99))) << c.what;
    }
}

TEST_F(AudioMixerTest, RoutingFallsBackToTheDeviceAndAMixerWithoutASoundSystemIsNotInitialized)
{
    AudioMixer target("Target", ThreeGroups());
    AudioMixer routed("Routed", ThreeGroups());
    routed.m_OutputMixer = &target;
    routed.m_OutputGroup = Guid(3);
    ASSERT_TRUE(routed.EnsureRuntime());
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(FMOD_OK, routed.GetRuntime()->groups[0].group->getParentGroup(&parent));
    EXPECT_EQ(target.GetRuntime()->groups[2].group, parent);

    AudioLogRecorder log;
    AudioMixer lost("Lost", ThreeGroups());
    lost.m_OutputMixer = &target;
    lost.m_OutputGroup = Guid(42);
    ASSERT_TRUE(lost.EnsureRuntime());
    EXPECT_EQ(1u, log.Count("Invalid AudioMixerGroup output for mixer: Lost, routing directly to device output."));
    ASSERT_EQ(FMOD_OK, lost.GetRuntime()->groups[0].group->getParentGroup(&parent));
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), parent);
    lost.ReleaseRuntime();
    routed.ReleaseRuntime();
    target.ReleaseRuntime();

    manager->m_DisableAudio = true;
    AudioMixer silent("Silent", ThreeGroups());
    silent.Update(0.1f);
    EXPECT_EQ(1u, log.Count("Mixer is not initialized"));
    EXPECT_EQ(nullptr, silent.GetRuntime());
    manager->m_DisableAudio = false;
}
