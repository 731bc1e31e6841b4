// The mixer runtime from a constant made in code: gains from decibels, snapshot transitions,
// exposed values, solo and mute, routing, the mixer without a sound system, the built-in effects,
// capture sinks, suspension, wet levels and the muted flag of effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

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

namespace
{
    // Runs a process on constant blocks (in and side-chain) until it settles; answers the last
    // frame's output over its input.
    float SettledGain(AudioMixerRuntime::Effect& effect, float input, float sideChain)
    {
        AudioEffectState state{};
        state.sampleRate = 48000;
        state.effectData = &effect;
        const unsigned int frames = 256;
        std::vector<float> in(frames * 2, input), out(frames * 2, 0.0f), side(frames * 2, sideChain);
        effect.duck.sideChain = side.data();
        effect.duck.sideChainSize = side.size();
        for (int block = 0; block < 200; ++block)
        {
            std::fill(side.begin(), side.end(), sideChain);  // what the sends add each block
            EXPECT_EQ(0, AudioMixerDuckVolumeProcess(&state, in.data(), out.data(), frames, 2, 2));
        }
        EXPECT_EQ(0.0f, side.back());  // heard once
        effect.duck.sideChain = nullptr;
        return out.back() / input;
    }
}

// Duck Volume settles on the make-up gain below the threshold, on the ratio's reduction above it,
// on the soft curve inside the knee, and follows the side-chain by its mix.
TEST(AudioMixerEffectTest, DuckVolumeReducesByTheRatioAboveTheThreshold)
{
    struct Case
    {
        const char* what;
        float input, sideChain;
        float threshold, ratio, makeUp, knee, mix;
        float gainDecibels;
    } cases[] = {
        // 0.5 is -6.02 dB of power; 0.01 is -40 dB.
        {"below the threshold", 0.01f, 0.0f, -25.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"below, with make-up gain", 0.01f, 0.0f, -25.0f, 4.0f, 6.0f, 0.0f, 0.0f, 6.0f},
        {"above the threshold", 0.5f, 0.0f, -25.0f, 4.0f, 0.0f, 0.0f, 0.0f, -0.75f * (-6.0206f + 25.0f)},
        {"at the threshold, inside the knee", 0.5f, 0.0f, -6.0206f, 4.0f, 0.0f, 10.0f, 0.0f, -0.75f * 25.0f / 20.0f},
        {"a loud side-chain ducks a quiet input", 0.01f, 0.5f, -25.0f, 4.0f, 0.0f, 0.0f, 1.0f, -0.75f * (-6.0206f + 25.0f)},
        {"a side-chain mixed out is not heard", 0.01f, 0.5f, -25.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        AudioMixerRuntime::Effect effect;
        const float parameters[7] = {c.threshold, c.ratio, 0.0f, 0.0f, c.makeUp, c.knee, c.mix};
        std::copy(parameters, parameters + 7, effect.duck.parameters);
        EXPECT_NEAR(std::pow(10.0f, c.gainDecibels / 20.0f), SettledGain(effect, c.input, c.sideChain), 1e-3f) << c.what;
        EXPECT_NEAR(c.gainDecibels, effect.duck.meterGainDecibels, 1e-2f) << c.what;
    }
}

// A send adds its input, ramped from the last block's level to the new one, into its receive's
// buffer; the receive adds the buffer to its own input once.
TEST(AudioMixerEffectTest, SendsRampIntoTheReceiveWhichHearsThemOnce)
{
    AudioMixerRuntime::Effect receive, send;
    receive.sideChain.assign(8, 0.0f);  // 4 stereo frames
    send.sendTarget = receive.sideChain.data();
    send.sendTargetSize = receive.sideChain.size();
    send.wetLevel = 1.0f;
    AudioEffectState sendState{}, receiveState{};
    sendState.effectData = &send;
    receiveState.effectData = &receive;
    std::vector<float> in(8, 1.0f), out(8, 0.0f), heard(8, 0.0f), quiet(8, 0.25f);
    ASSERT_EQ(0, AudioMixerSendProcess(&sendState, in.data(), out.data(), 4, 2, 2));
    EXPECT_EQ(in, out);
    ASSERT_EQ(0, AudioMixerReceiveProcess(&receiveState, quiet.data(), heard.data(), 4, 2, 2));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.75f, 0.75f, 1.0f, 1.0f, 1.25f, 1.25f}), heard);
    ASSERT_EQ(0, AudioMixerReceiveProcess(&receiveState, quiet.data(), heard.data(), 4, 2, 2));
    EXPECT_EQ(quiet, heard);
    send.wetLevel = 0.5f;  // from 1 down to 0.5 over the next block
    ASSERT_EQ(0, AudioMixerSendProcess(&sendState, in.data(), out.data(), 4, 2, 2));
    EXPECT_EQ((std::vector<float>{0.875f, 0.875f, 0.75f, 0.75f, 0.625f, 0.625f, 0.5f, 0.5f}), receive.sideChain);
}

namespace
{
    FMOD_RESULT FillHalf(FMOD::Sound*, void* data, unsigned int length)
    {
        std::fill_n(static_cast<float*>(data), length / sizeof(float), 0.5f);
        return FMOD_OK;
    }

    // A looping mono sound of constant 0.5 played into the group.
    FMOD::Channel* PlayConstant(FMOD::System* system, FMOD::ChannelGroup* group, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.length = 4800 * sizeof(float);
        info.pcmreadcallback = &FillHalf;
        EXPECT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_LOOP_NORMAL, &info, sound));
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, *sound, true, &channel));
        if (channel != nullptr)
        {
            EXPECT_EQ(FMOD_OK, channel->setChannelGroup(group));
            EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        }
        return channel;
    }

    bool HeadActive(AudioMixerRuntime& runtime)
    {
        FMOD::DSP* head = nullptr;
        bool active = false;
        EXPECT_EQ(FMOD_OK, runtime.groups[0].group->getDSPHead(&head));
        EXPECT_EQ(FMOD_OK, head->getActive(&active));
        return active;
    }
}

// Sends and receives get their buffers from the output's block; a send whose target has no buffer
// is not instantiated.
TEST_F(AudioMixerTest, SendsWriteIntoTheBufferOfTheirReceive)
{
    AudioMixerConstant constant = ThreeGroups();
    AudioMixerEffectConstant receive, send, lostSend, duck;
    receive.type = kMixerEffectReceive;
    receive.groupIndex = 2;
    send.type = kMixerEffectSend;
    send.groupIndex = 1;
    send.sendTarget = 0;
    duck.type = kMixerEffectDuckVolume;
    duck.groupIndex = 2;
    duck.parameterIndices = {4, 5, 6, 7, 8, 9, 10};  // ratio 1: the duck passes its input
    constant.startValues.insert(constant.startValues.end(), {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    lostSend.type = kMixerEffectSend;
    lostSend.groupIndex = 1;
    lostSend.sendTarget = 4;  // a fader has no buffer
    AudioMixerEffectConstant fader;
    fader.groupIndex = 1;
    constant.effects = {receive, send, duck, lostSend, fader};
    AudioLogRecorder log;
    AudioMixer mixer("Game", constant);
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    unsigned int blockLength = 0;
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->getDSPBufferSize(&blockLength, nullptr));
    EXPECT_EQ(size_t(blockLength) * size_t(manager->GetSpeakerModeChannelCount()), runtime.effects[0].sideChain.size());
    EXPECT_EQ(runtime.effects[0].sideChain.data(), runtime.effects[1].sendTarget);
    for (size_t e : {0u, 1u, 2u})
        EXPECT_NE(nullptr, runtime.effects[e].unit) << e;
    EXPECT_EQ(runtime.effects[0].sideChain.size(), runtime.effects[2].sideChain.size());  // sends may aim at the duck
    EXPECT_TRUE(runtime.effects[4].sideChain.empty());
    EXPECT_EQ(nullptr, runtime.effects[3].unit);
    EXPECT_EQ(1u, log.Count("AudioMixer: Instantiation of DSP effect of type -3 failed. The target platform does not seem to support it.\n"));

    // What plays in "Music" reaches the output through its send and the receive in "Effects" too;
    // the send takes the group's signal before the group's volume.
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = PlayConstant(manager->GetFMODSystem(), runtime.groups[1].group, &sound);
    ASSERT_NE(nullptr, channel);
    std::vector<float> mixed;
    for (int block = 0; block < 4; ++block)
        mixed = PumpAudio(*manager, blockLength);
    const float music = std::pow(10.0f, -6.0f / 20.0f) * 0.5f;
    EXPECT_NEAR(music + 0.5f, mixed[mixed.size() / 2], 1e-3f);
    EXPECT_EQ(FMOD_OK, channel->stop());
    EXPECT_EQ(FMOD_OK, sound->release());
    mixer.ReleaseRuntime();
}

// A capture sink copies what reaches the master group (as far as it has room) and silences it
// while muted; a mixer in which nothing plays suspends once its level falls below the threshold and
// resumes when a channel plays in it; releasing the runtime releases the sinks' units.
TEST_F(AudioMixerTest, SinksCaptureTheMasterAndASilentMixerSuspends)
{
    AudioMixer mixer("Game", ThreeGroups());
    mixer.m_EnableSuspend = true;
    mixer.m_SuspensionThreshold = -60.0f;
    AudioMixerSink sink, dropped;
    sink.buffer.assign(1024, 0.0f);
    dropped.remove = true;
    mixer.m_Sinks = {&dropped, &sink};
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    ASSERT_EQ(1u, mixer.m_Sinks.size());
    EXPECT_EQ(nullptr, dropped.m_DSP);
    ASSERT_NE(nullptr, sink.m_DSP);
    EXPECT_TRUE(runtime.suspended);  // nothing plays at creation
    EXPECT_FALSE(HeadActive(runtime));

    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = PlayConstant(manager->GetFMODSystem(), runtime.groups[1].group, &sound);
    ASSERT_NE(nullptr, channel);
    mixer.Update(0.02f);
    EXPECT_FALSE(runtime.suspended);
    EXPECT_TRUE(HeadActive(runtime));
    std::vector<float> mixed = PumpAudio(*manager, 256);
    const float music = std::pow(10.0f, -6.0f / 20.0f) * 0.5f;
    EXPECT_NEAR(music, mixed[100], 1e-3f);
    EXPECT_EQ(512u, sink.written);
    EXPECT_NEAR(music, sink.buffer[100], 1e-3f);
    sink.muted = true;
    mixed = PumpAudio(*manager, 512);
    EXPECT_EQ(0.0f, mixed[100]);
    EXPECT_EQ(1024u, sink.written);  // full: nothing more is copied
    sink.muted = false;
    mixer.Update(0.02f);
    EXPECT_FALSE(runtime.suspended);  // the channel still plays

    // The master's level needs about 0.7 s to fall from -24 dB to the -60 dB threshold.
    EXPECT_EQ(FMOD_OK, channel->stop());
    (void)PumpAudio(*manager, 24000);
    mixer.Update(0.5f);
    EXPECT_FALSE(runtime.suspended);
    (void)PumpAudio(*manager, 24000);
    mixer.Update(0.5f);
    EXPECT_TRUE(runtime.suspended);
    EXPECT_FALSE(HeadActive(runtime));
    FMOD::Sound* again = nullptr;
    channel = PlayConstant(manager->GetFMODSystem(), runtime.groups[2].group, &again);
    mixer.Update(0.02f);
    EXPECT_FALSE(runtime.suspended);
    EXPECT_TRUE(HeadActive(runtime));
    EXPECT_EQ(FMOD_OK, channel->stop());
    EXPECT_EQ(FMOD_OK, sound->release());
    EXPECT_EQ(FMOD_OK, again->release());

    mixer.ReleaseRuntime();
    EXPECT_EQ(nullptr, sink.m_DSP);
}

namespace
{
    // A plug-in effect that silences its input and records the state flags it was called with.
    std::atomic<uint32_t> g_SilencerFlags{0};
    int SilencerProcess(AudioEffectState* state, float*, float* out, unsigned int frames, int, int outChannels)
    {
        g_SilencerFlags.store(std::atomic_ref<uint32_t>(state->flags).load());
        std::fill_n(out, size_t(frames) * size_t(outChannels), 0.0f);
        return 0;
    }
}

// An effect's wet level crossfades between its processed signal (the wet connection) and its input
// (the dry connection); a plug-in effect at silence is bypassed; the effects of a muted group see
// the muted flag in their state.
TEST_F(AudioMixerTest, WetLevelsCrossfadeEffectsWithTheirInputAndMutedGroupsFlagTheirEffects)
{
    AudioEffectDefinition silencer{};
    silencer.structSize = 136;
    silencer.parameterStructSize = 64;
    std::strncpy(silencer.name, "Silencer", sizeof(silencer.name) - 1);
    silencer.process = &SilencerProcess;
    AudioEffectDefinition* const definitions[] = {&silencer};
    RegisterAudioPlugin(definitions, 1);

    AudioMixerConstant constant = ThreeGroups();
    constant.pluginNames = {"Silencer"};
    AudioMixerEffectConstant effect;
    effect.type = 1000;
    effect.groupIndex = 1;
    effect.wetMixIndex = 4;
    constant.effects = {effect};
    constant.startValues.push_back(0.0f);
    constant.exposedParameters = {4};
    AudioMixer mixer("Game", constant);
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    ASSERT_NE(nullptr, runtime.effects[0].unit);
    ASSERT_NE(nullptr, runtime.effects[0].dry);
    ASSERT_NE(nullptr, runtime.effects[0].wet);

    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = PlayConstant(manager->GetFMODSystem(), runtime.groups[1].group, &sound);
    ASSERT_NE(nullptr, channel);
    const float music = std::pow(10.0f, -6.0f / 20.0f) * 0.5f;
    struct Case
    {
        float wetDecibels;
        float heard;  // of the group's signal
        bool bypassed;
    } cases[] = {{0.0f, 0.0f, false}, {-6.0206f, 0.5f, false}, {-20.0f, 0.9f, false}, {-80.0f, 1.0f, true}};
    for (const Case& c : cases)
    {
        mixer.SetExposedValue(0, c.wetDecibels);
        mixer.Update(0.02f);
        EXPECT_EQ(c.bypassed, runtime.effects[0].bypassed) << c.wetDecibels;
        const std::vector<float> mixed = PumpAudio(*manager, 512);
        EXPECT_NEAR(c.heard * music, mixed[200], 1e-3f) << c.wetDecibels;
    }
    mixer.SetExposedValue(0, 0.0f);
    mixer.Update(0.02f);
    (void)PumpAudio(*manager, 256);
    EXPECT_EQ(0u, g_SilencerFlags.load() & kAudioEffectStateMuted);

    mixer.GetWritableConstant().groups[1].mute = true;
    mixer.UpdateMuteSoloBypass();
    (void)PumpAudio(*manager, 256);
    EXPECT_NE(0u, g_SilencerFlags.load() & kAudioEffectStateMuted);
    mixer.GetWritableConstant().groups[1].mute = false;
    mixer.UpdateMuteSoloBypass();
    (void)PumpAudio(*manager, 256);
    EXPECT_EQ(0u, g_SilencerFlags.load() & kAudioEffectStateMuted);

    EXPECT_EQ(FMOD_OK, channel->stop());
    EXPECT_EQ(FMOD_OK, sound->release());
    mixer.ReleaseRuntime();
    UnregisterAudioPlugin(definitions);
}
