// Audio clips, sources and listeners: the clip's open mode and loading, the source's stored form with
// its old versions, defaults and consistency, playback through the source's groups, the 3D rolloff,
// reverb and distance rules, and the module interface with its loop steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using contentbuilder::BankSignal;
using contentbuilder::WriteSoundBank;

namespace
{
    struct Stored
    {
        std::vector<uint8_t> bytes;
        TypeTree tree;
    };

    Stored Store(Object& object)
    {
        serializedwriter::SerializedFileWriter writer;
        writer.AddObject(object, 1);
        serializedwriter::BuildInfo info;
        const std::vector<uint8_t> file = writer.Build(&info);
        Stored stored;
        EXPECT_EQ(1u, info.objects.size());
        if (info.objects.size() == 1)
            stored.bytes.assign(file.begin() + std::ptrdiff_t(info.objects[0].position),
                                file.begin() + std::ptrdiff_t(info.objects[0].position + info.objects[0].size));
        GenerateTypeTree(object, stored.tree, 0);
        return stored;
    }

    void Rename(TypeTree& tree, const char* from, const char* to)
    {
        for (size_t i = 0; i < tree.NodeCount(); ++i)
            if (std::strcmp(tree.GetString(tree.Nodes()[i].m_NameStrOffset), from) == 0)
            {
                tree.SetName(TypeTreeIterator(&tree, i), to);
                return;
            }
        ADD_FAILURE() << from;
    }

    void SetVersion(TypeTree& tree, int version) { tree.GetNodeMutable(TypeTreeIterator(&tree, 0)).m_Version = int16_t(version); }

    template<class T>
    T* Read(const Stored& stored, int32_t classID)
    {
        serializedwriter::SerializedFileWriter writer;
        serializedwriter::RawObject raw;
        raw.localID = 1;
        raw.classID = classID;
        raw.data = stored.bytes;
        raw.tree = &stored.tree;
        writer.AddRawObject(raw);
        T* read = CreateObjectOfType<T>();
        read->Reset();
        AudioFileSystemScope files;
        CreateAsyncReadManager();
        EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
        DestroyAsyncReadManager();
        return read;
    }

    KeyframeTpl<float> Key(float time, float value, float inSlope, float outSlope)
    {
        KeyframeTpl<float> key;
        key.time = time;
        key.value = value;
        key.inSlope = inSlope;
        key.outSlope = outSlope;
        key.inWeight = key.outWeight = 1.0f / 3.0f;
        return key;
    }

    AudioClip* MakeClip(int loadType, int channels, float length, int compression = 0)
    {
        AudioClip* clip = CreateObjectOfType<AudioClip>();
        clip->Reset();
        clip->m_LoadType = loadType;
        clip->m_Channels = channels;
        clip->m_Length = length;
        clip->m_CompressionFormat = compression;
        return clip;
    }

    // A running manager on the pumped output, and game objects made in code.
    class AudioSceneTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetFMODSystem());
        }
        void TearDown() override
        {
            // Components and assets in reverse order of making, game objects last.
            std::vector<Object*> gameObjects;
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                if ((*it)->Is(TYPEOF(GameObject)))
                    gameObjects.push_back(*it);
                else
                    DeleteEngineObject(*it);
            for (Object* object : gameObjects)
                DeleteEngineObject(object);
            DeleteAudioManager(manager);
            for (const std::string& path : files)
                std::remove(path.c_str());
        }
        // A preloaded clip of the bank: a 440 Hz sine at 0.5 (48000 Hz mono 16-bit), loaded as from disk.
        AudioClip& ToneClip(uint32_t frames = 48000)
        {
            const std::vector<uint8_t> bank = WriteSoundBank({{BankSignal::kSine, 48000, 1, false, frames}});
            files.push_back(WriteTemporaryFile(bank, ".bank"));
            AudioClip* clip = MakeClip(kDecompressOnLoad, 1, float(frames) / 48000.0f);
            clip->m_Frequency = 48000;
            clip->m_BitsPerSample = 16;
            clip->m_Resource.m_Source = files.back().c_str();
            clip->m_Resource.m_Size = bank.size();
            clip->AwakeAfterLoad(kDidLoadFromDisk);
            objects.push_back(clip);
            return *clip;
        }
        template<class T>
        T& Add(GameObject& go)
        {
            T* component = CreateObjectOfType<T>();
            component->Reset();
            go.AddComponentInternal(component);
            objects.push_back(component);
            return *component;
        }
        GameObject& MakeObject(const char* name, const Vector3f& position)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            objects.push_back(go);
            Transform& transform = Add<Transform>(*go);
            transform.SetPosition(position);
            return *go;
        }
        AudioSource& MakeSource(AudioClip* clip, const Vector3f& position = Vector3f::zero)
        {
            GameObject& go = MakeObject("Speaker", position);
            AudioSource& source = Add<AudioSource>(go);
            source.m_PlayOnAwake = false;
            source.SetAudioClip(clip);
            source.SetEnabledFlagInternal(true);
            go.Activate();
            return source;
        }
        AudioListener& MakeListener(const Vector3f& position)
        {
            GameObject& go = MakeObject("Ears", position);
            AudioListener& listener = Add<AudioListener>(go);
            listener.SetEnabledFlagInternal(true);
            go.Activate();
            return listener;
        }
        float Peak(unsigned int frames, int channel = 0)
        {
            const std::vector<float> mixed = PumpAudio(*manager, frames);
            float peak = 0.0f;
            for (size_t i = size_t(channel); i < mixed.size(); i += 2)
                peak = std::max(peak, std::fabs(mixed[i]));
            return peak;
        }
        FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
        {
            FMOD::ChannelGroup* parent = nullptr;
            EXPECT_EQ(FMOD_OK, group->getParentGroup(&parent));
            return parent;
        }

        PumpedOutputScope output;
        AudioFileSystemScope fileSystem;
        AudioManager* manager = nullptr;
        std::vector<Object*> objects;
        std::vector<std::string> files;
    };
}

TEST(AudioClipTest, OpenModesFollowTheLoadTypeTheChannelsAndTheFormat)
{
    struct Case
    {
        const char* what;
        int loadType, channels;
        float length;
        int compression;
        FMOD_MODE mode;
    } cases[] = {
        {"short stereo stream", kStreaming, 2, 0.3f, 0, 0x252},
        {"long stereo stream", kStreaming, 2, 3.0f, 0, 0xD2},
        {"6 channels compressed in memory", kCompressedInMemory, 6, 3.0f, 1, 0xD2},
        {"6 channels PCM in memory", kCompressedInMemory, 6, 3.0f, 0, 0x252},
        {"decompressed on load", kDecompressOnLoad, 1, 1.0f, 0, 0x152},
        {"hardware format 4", kDecompressOnLoad, 1, 1.0f, 4, 0x132},
        {"hardware format 5", kDecompressOnLoad, 1, 1.0f, 5, 0x132},
        {"hardware format 8 streamed", kStreaming, 1, 1.0f, 8, 0xB2},
        {"unknown load type", 7, 1, 1.0f, 0, 0x52},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = MakeClip(c.loadType, c.channels, c.length, c.compression);
        EXPECT_EQ(c.mode, clip->CalculateSoundMode()) << c.what;
        EXPECT_EQ((c.mode & FMOD_CREATESTREAM) != 0, clip->NeedsSoundPerChannel()) << c.what;
        DeleteEngineObject(clip);
    }

    AudioLogRecorder log;
    AudioClip* tracker = MakeClip(kDecompressOnLoad, 2, 1.0f);
    tracker->m_IsTrackerFormat = true;
    tracker->m_LoadInBackground = true;
    const FMOD_MODE mode = tracker->CalculateSoundMode();
    EXPECT_EQ(FMOD_ACCURATETIME, mode & FMOD_ACCURATETIME);
    EXPECT_EQ(0u, mode & FMOD_NONBLOCKING);
    EXPECT_EQ(1u, log.Count("At present background loading of tracked music files is not supported and will therefore block the system."));
    tracker->m_LoadType = kCompressedInMemory;
    EXPECT_TRUE(tracker->NeedsSoundPerChannel());
    DeleteEngineObject(tracker);

    AudioClip* background = MakeClip(kDecompressOnLoad, 2, 1.0f);
    background->m_LoadInBackground = true;
    EXPECT_EQ(FMOD_NONBLOCKING, background->CalculateSoundMode() & FMOD_NONBLOCKING);
    DeleteEngineObject(background);
}

TEST(AudioClipTest, URLExtensionsGiveTheAudioType)
{
    EXPECT_EQ(13, AudioClip::GetTypeFromExtension("http://host/music.MP3"));
    EXPECT_EQ(0, AudioClip::GetTypeFromExtension("http://host/a.b/noext"));
    EXPECT_EQ(14, AudioClip::GetTypeFromExtension("file.ogg"));
    EXPECT_EQ(21, AudioClip::GetTypeFromExtension("song.Xm"));
    EXPECT_FALSE(AudioClip::IsURLTypeSupported("a/b.mp3"));
    EXPECT_TRUE(AudioClip::IsURLTypeSupported("a/b.wav"));
    EXPECT_FALSE(AudioClip::IsURLTypeSupported("a/b.txt"));
}

TEST(AudioClipTest, TheStoredFormRoundTrips)
{
    AudioClip* clip = MakeClip(kStreaming, 2, 2.5f, 3);
    clip->SetName("Tone");
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_IsTrackerFormat = true;
    clip->m_SubsoundIndex = 1;
    clip->m_PreloadAudioData = false;
    clip->m_Legacy3D = true;
    clip->m_Resource.m_Source = "sharedassets0.resource";
    clip->m_Resource.m_Offset = 64;
    clip->m_Resource.m_Size = 96064;
    const Stored stored = Store(*clip);
    AudioClip* read = Read<AudioClip>(stored, 83);
    EXPECT_STREQ("Tone", read->GetName());
    EXPECT_EQ(kStreaming, read->m_LoadType);
    EXPECT_EQ(2, read->m_Channels);
    EXPECT_EQ(44100, read->m_Frequency);
    EXPECT_EQ(16, read->m_BitsPerSample);
    EXPECT_EQ(2.5f, read->m_Length);
    EXPECT_TRUE(read->m_IsTrackerFormat);
    EXPECT_EQ(1, read->m_SubsoundIndex);
    EXPECT_FALSE(read->m_PreloadAudioData);
    EXPECT_TRUE(read->m_Legacy3D);
    EXPECT_EQ(clip->m_Resource, read->m_Resource);
    EXPECT_EQ(3, read->m_CompressionFormat);
    DeleteEngineObject(read);
    DeleteEngineObject(clip);
}

TEST(AudioSourceDataTest, DefaultsResetAndConsistency)
{
    AudioSource* source = CreateObjectOfType<AudioSource>();
    EXPECT_EQ(1, source->panLevelCustomCurve.GetKeyCount());
    EXPECT_EQ(1.0f, source->panLevelCustomCurve.GetKey(0).value);
    EXPECT_EQ(0, source->rolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(500.0f, source->MaxDistance);
    EXPECT_TRUE(source->m_PlayOnAwake);

    source->Reset();
    EXPECT_EQ(2, source->rolloffCustomCurve.GetKeyCount());
    for (const AnimationCurve* curve : {&source->panLevelCustomCurve, &source->spreadCustomCurve, &source->reverbZoneMixCustomCurve})
        EXPECT_EQ(1, curve->GetKeyCount());
    EXPECT_EQ(0.0f, source->panLevelCustomCurve.GetKey(0).value);  // a reset source is 2D
    EXPECT_EQ(1.0f, source->reverbZoneMixCustomCurve.GetKey(0).value);

    source->MinDistance = 10.0f;
    source->MaxDistance = 5.0f;
    source->SetVolume(3.0f);
    source->Priority = 300;
    source->DopplerLevel = 9.0f;
    source->CheckConsistency();
    EXPECT_EQ(10.0f + 1e-6f, source->MaxDistance);
    EXPECT_EQ(1.0f, source->GetVolume());
    EXPECT_EQ(256, source->Priority);
    EXPECT_EQ(5.0f, source->DopplerLevel);
    DeleteEngineObject(source);
}

// Version 4 reads back as written; version 2 keys world distances and is normalised by MaxDistance;
// version 1 rolloff settings become a custom curve, normalised the same way, so that a converted
// source reads the rolloff at its distance.
TEST(AudioSourceDataTest, StoredVersionsReadBackAndOldCurvesAreNormalised)
{
    AudioSource* source = CreateObjectOfType<AudioSource>();
    source->Reset();
    source->SetVolume(0.75f);
    source->SetPitch(1.5f);
    source->SetLoop(true);
    source->Priority = 64;
    source->MinDistance = 2.0f;
    source->MaxDistance = 500.0f;
    source->rolloffMode = kRolloffCustom;
    source->BypassEffects = true;
    source->BypassReverbZones = true;
    const KeyframeTpl<float> keys[] = {Key(0.0f, 1.0f, 0.0f, 0.0f), Key(250.0f, 0.5f, -0.002f, -0.004f)};
    source->rolloffCustomCurve.Assign(keys, keys + 2);
    Stored stored = Store(*source);

    AudioSource* read = Read<AudioSource>(stored, 82);
    EXPECT_FALSE(read->IsConvertedFromOldVersion());
    EXPECT_EQ(0.75f, read->GetVolume());
    EXPECT_EQ(1.5f, read->GetPitch());
    EXPECT_TRUE(read->GetLoop());
    EXPECT_EQ(64, read->Priority);
    EXPECT_EQ(2.0f, read->MinDistance);
    EXPECT_TRUE(read->BypassEffects);
    EXPECT_TRUE(read->BypassReverbZones);
    ASSERT_EQ(2, read->rolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(250.0f, read->rolloffCustomCurve.GetKey(1).time);
    DeleteEngineObject(read);

    SetVersion(stored.tree, 2);
    read = Read<AudioSource>(stored, 82);
    EXPECT_TRUE(read->IsConvertedFromOldVersion());
    ASSERT_EQ(2, read->rolloffCustomCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, read->rolloffCustomCurve.GetKey(1).time);
    EXPECT_FLOAT_EQ(-1.0f, read->rolloffCustomCurve.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(-2.0f, read->rolloffCustomCurve.GetKey(1).outSlope);
    DeleteEngineObject(read);

    // Version 1: volume 1 between 0 and 1, rolloff factor 1 (stored where version 4 keeps
    // DopplerLevel, MinDistance and Pan2D).
    source->DopplerLevel = 0.0f;
    source->MinDistance = 1.0f;
    source->Pan2D = 1.0f;
    source->SetVolume(1.0f);
    Stored old = Store(*source);
    Rename(old.tree, "DopplerLevel", "m_MinVolume");
    Rename(old.tree, "MinDistance", "m_MaxVolume");
    Rename(old.tree, "Pan2D", "m_RolloffFactor");
    SetVersion(old.tree, 1);
    read = Read<AudioSource>(old, 82);
    EXPECT_EQ(kRolloffCustom, read->rolloffMode);
    const AnimationCurve& rolloff = read->rolloffCustomCurve;
    ASSERT_GE(rolloff.GetKeyCount(), 3);
    EXPECT_EQ(0.0f, rolloff.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.0f, rolloff.GetKey(rolloff.GetKeyCount() - 1).time);
    // 250 units away hears 1/250 of the volume, as the old settings said.
    EXPECT_NEAR(1.0f / 250.0f, AudioRolloffAttenuation(kRolloffCustom, 250.0f, 1.0f, 500.0f, 1.0f, rolloff), 2e-3f);
    EXPECT_NEAR(1.0f / 500.0f, rolloff.GetKey(rolloff.GetKeyCount() - 1).value, 1e-6f);
    DeleteEngineObject(read);
    DeleteEngineObject(source);
}

TEST(AudioSource3DTest, RolloffModesAndReverbRooms)
{
    AnimationCurve none;
    struct Case
    {
        int mode;
        float d, min, max, scale, attenuation;
    } cases[] = {
        {kRolloffLogarithmic, 0.5f, 1, 500, 1, 1.0f}, {kRolloffLogarithmic, 2, 1, 500, 1, 0.5f},  {kRolloffLogarithmic, 100, 1, 500, 1, 0.01f},
        {kRolloffLogarithmic, 3, 1, 500, 2, 0.2f},    {kRolloffLinear, 1, 1, 500, 1, 1.0f},        {kRolloffLinear, 500, 1, 500, 1, 0.0f},
        {kRolloffLinear, 600, 1, 500, 1, 0.0f},       {kRolloffLinear, 3, 5, 5, 1, 1.0f},          {kRolloffCustom, 3, 1, 0, 1, 1.0f},
        {9, 3, 1, 500, 1, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.attenuation, AudioRolloffAttenuation(c.mode, c.d, c.min, c.max, c.scale, none)) << c.mode << " at " << c.d;
    EXPECT_EQ(1000, AudioReverbRoomFromMix(1.1f));
    EXPECT_EQ(0, AudioReverbRoomFromMix(1.0f));
    EXPECT_EQ(-2000, AudioReverbRoomFromMix(0.1f));  // in float: log10 of 0.1f is -1 exactly
    EXPECT_EQ(-10000, AudioReverbRoomFromMix(0.0f));
}

TEST_F(AudioSceneTest, APreloadedClipLoadsOnAwakeAndASourcePlaysItThroughItsGroups)
{
    AudioClip& clip = ToneClip();
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    AudioSource& source = MakeSource(&clip);
    ASSERT_TRUE(source.IsLive());
    source.Play();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    // Routing: the channel's dry group under the wet group under "FX_UseVol".
    EXPECT_EQ(source.GetWetGroup(), Parent(source.GetDryGroup()));
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), Parent(source.GetWetGroup()));
    manager->Update();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NEAR(0.5f, Peak(4800), 0.01f);  // a 2D source: the sine at full level

    source.BypassEffects = true;
    source.AssignOutputGroup();
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), Parent(source.GetDryGroup()));
    source.BypassListenerEffects = true;
    source.AssignOutputGroup();
    EXPECT_EQ(manager->GetChannelGroup_NoFX_UseVolume(), Parent(source.GetDryGroup()));
    EXPECT_EQ(manager->GetChannelGroup_NoFX_UseVolume(), Parent(source.GetWetGroup()));

    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());
    manager->Update();
    EXPECT_EQ(0.0f, Peak(1024));
}

TEST_F(AudioSceneTest, PlayResumesAPausedChannelAndRestartsAPlayingOne)
{
    AudioClip& clip = ToneClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    manager->Update();
    (void)Peak(4800);
    SoundChannel first = source.GetMainChannel();
    ASSERT_TRUE(first.IsValid());
    source.Play();  // playing: stopped and restarted with a new channel
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(source.GetMainChannel().IsValid());

    SoundChannelInstance* second = source.GetMainChannel().Get();
    second->m_Paused = true;
    second->UpdatePauseState();
    source.Play();  // paused: resumed, the same channel
    EXPECT_EQ(second, source.GetMainChannel().Get());
    EXPECT_FALSE(second->m_Paused);
}

TEST_F(AudioSceneTest, RefusedPlaysAndPitchesKeepTheSourceAsItWas)
{
    AudioClip& clip = ToneClip();
    AudioSource& source = MakeSource(&clip);
    AudioLogRecorder log;
    source.SetEnabled(false);
    source.Play();
    EXPECT_EQ(1u, log.Count("Can not play a disabled audio source"));
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    source.SetEnabled(true);

    source.SetPitch(1.25f);
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    source.SetPitch(std::numeric_limits<float>::infinity());
    EXPECT_EQ(1u, log.Count("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1u, log.Count("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1.25f, source.GetPitch());
    source.SetPitch(-1.0f);  // PCM decompressed on load: accepted
    EXPECT_EQ(-1.0f, source.GetPitch());
    clip.m_CompressionFormat = 1;
    clip.m_LoadType = kStreaming;
    source.SetPitch(-0.5f);
    EXPECT_EQ(1u, log.Count("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(-1.0f, source.GetPitch());

    // A source without a clip has nothing to play.
    AudioSource& silent = MakeSource(nullptr);
    silent.Play();
    EXPECT_FALSE(silent.GetMainChannel().IsValid());
    EXPECT_FALSE(silent.IsPlaying());
}

TEST_F(AudioSceneTest, AOneShotOfALoopingSourcePlaysOnceAndTheSameClipKeepsPlaying)
{
    AudioClip& clip = ToneClip(4800);
    AudioSource& source = MakeSource(&clip);
    source.SetLoop(true);
    source.Play();
    source.PlayOneShot(clip, 0.5f);
    ASSERT_EQ(1u, source.GetOneShotCount());
    source.SetLoop(true);
    SoundChannel oneShot = source.GetOneShot(0);
    EXPECT_FALSE(oneShot->GetParameterBuffer().loop);
    EXPECT_TRUE(source.GetMainChannel()->GetParameterBuffer().loop);
    SoundChannelInstance* main = source.GetMainChannel().Get();
    source.SetAudioClip(&clip);  // the same clip: no restart
    EXPECT_EQ(main, source.GetMainChannel().Get());
    manager->Update();
    (void)Peak(9600);
    manager->Update();
    EXPECT_FALSE(oneShot.IsValid());  // ended after its 0.1 s
    EXPECT_TRUE(source.GetMainChannel().IsValid());
}

// A negative pitch on a clip decompressed on load plays it backwards: a looping source wraps from
// its first frame to its last and is heard all along.
TEST_F(AudioSceneTest, ANegativePitchPlaysALoopingClipBackwards)
{
    AudioClip& clip = ToneClip(4800);
    AudioSource& source = MakeSource(&clip);
    source.SetLoop(true);
    source.SetPitch(-1.0f);
    source.Play();
    manager->Update();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    FMOD::Channel* channel = source.GetMainChannel()->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    float frequency = 0.0f;
    ASSERT_EQ(FMOD_OK, channel->getFrequency(&frequency));
    EXPECT_EQ(-48000.0f, frequency);
    EXPECT_GT(Peak(1200), 0.4f);
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(3600u, position);  // 1200 frames back from 0 on a loop of 4800
    EXPECT_TRUE(source.IsPlaying());
}

// A 3D source two units from the listener sounds at half level (logarithmic rolloff, min 1).
TEST_F(AudioSceneTest, A3DSourceIsAttenuatedByItsDistanceToTheListener)
{
    AudioClip& clip = ToneClip();
    MakeListener(Vector3f(0, 0, 0));
    AudioSource& source = MakeSource(&clip, Vector3f(0, 0, 2));
    source.panLevelCustomCurve.Assign(nullptr, nullptr);
    (void)source.panLevelCustomCurve.AddKey(Key(0.0f, 1.0f, 0.0f, 0.0f));
    source.Play();
    manager->Update();
    EXPECT_FLOAT_EQ(2.0f, source.GetCache().distance);
    EXPECT_FLOAT_EQ(0.5f, source.GetCache().attenuation);
    const std::vector<float> mixed = PumpAudio(*manager, 4800);
    float peak = 0.0f;
    for (float sample : mixed)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(0.25f, peak, 0.02f);
}

// The module's start-up installs IAudio and its three loop steps and its clean-up removes them; the
// module answers without a manager, and the fixed step does nothing while the world is not playing.
TEST(AudioModuleTest, StartUpInstallsTheInterfaceAndStepsAndTheFixedStepWaitsForAPlayingWorld)
{
    ASSERT_EQ(nullptr, GetAudioManagerPtr());
    AudioModuleInitialize();
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(0, audio->GetNumOutputDrivers());
    audio->DestroyAudioCustomFilter(nullptr);
    EXPECT_EQ(nullptr, audio->GetOrCreateCustomFilterDSP(nullptr));
    auto stepOf = [](const char* name) -> PlayerLoopFunction {
        for (int i = 0; i < kPlayerLoopStepCount; ++i)
            if (std::strcmp(GetPlayerLoopStepName(i), name) == 0)
                return GetPlayerLoopCallbacks().steps[i];
        return nullptr;
    };
    EXPECT_EQ(&AudioFixedUpdateStep, stepOf("AudioFixedUpdate"));
    EXPECT_EQ(&UpdateAudioStep, stepOf("UpdateAudio"));
    EXPECT_EQ(&UpdateVideoTexturesStep, stepOf("UpdateVideoTextures"));

    {
        PumpedOutputScope output;
        AudioManager* manager = MakeAudioManager();
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(audio->IsAudioDisabled());
        RecordingListener listener;
        manager->AddListener(&listener);
        AudioEvents().clear();
        ASSERT_FALSE(IsWorldPlayingThisFrame());
        AudioFixedUpdateStep();
        EXPECT_TRUE(AudioEvents().empty());
        UpdateAudioStep();
        EXPECT_EQ(std::vector<std::string>{"listener update"}, AudioEvents());
        manager->RemoveListener(&listener);
        DeleteAudioManager(manager);
    }

    AudioModuleCleanup();
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, stepOf("UpdateAudio"));
}

// A listener reports zero velocity on the frame it is added, then its move over the frame; a
// direction of length 1e-5 or less reaches the kit as zero; the newest listener gives the
// spatializer record its matrix while the last one moved sets the kit's listener 0.
TEST_F(AudioSceneTest, ListenersMoveTheKitsListenerAndTheNewestGivesTheMatrix)
{
    AudioListener& first = MakeListener(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f::zero, first.GetVelocity());
    FMOD_VECTOR position{}, velocity{}, forward{}, up{};
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up));
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(1.0f, forward.z);
    EXPECT_EQ(1.0f, up.y);
    static_cast<Transform*>(first.GetGameObject().GetTransformComponent())->SetPosition(Vector3f(2, 2, 3));
    first.UpdatePose(10.0f);  // a frame of 0.1 s
    EXPECT_EQ(Vector3f(10, 0, 0), first.GetVelocity());

    EXPECT_EQ(Vector3f::zero, AudioListenerDirection(Vector3f(1e-5f, 0, 0)));
    EXPECT_EQ(Vector3f(0, 1, 0), AudioListenerDirection(Vector3f(0, 2e-5f, 0)));

    AudioListener& second = MakeListener(Vector3f(5, 0, 0));
    EXPECT_EQ(&second, manager->GetActiveListener());
    first.UpdatePose(10.0f);  // moved last: listener 0 is the first's place
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr));
    EXPECT_EQ(2.0f, position.x);
    EXPECT_EQ(second.GetMatrix().Get(0, 3), manager->GetSpatializerData().listenerMatrix[12]);
    EXPECT_EQ(-5.0f, manager->GetSpatializerData().listenerMatrix[12]);
}

// Play-on-awake without a listener waits for the source's next update; a listener pause of a second
// moves a start two seconds ahead one second later.
TEST_F(AudioSceneTest, PlayOnAwakeWaitsForAListenerAndTheListenerPauseShiftsAScheduledStart)
{
    AudioClip& clip = ToneClip();
    GameObject& go = MakeObject("Speaker", Vector3f::zero);
    AudioSource& source = Add<AudioSource>(go);
    source.SetAudioClip(&clip);
    source.SetEnabledFlagInternal(true);
    ASSERT_TRUE(IsWorldPlaying());
    go.Activate();
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_TRUE(source.inActiveList);
    manager->Update();  // the pending play
    EXPECT_TRUE(source.GetMainChannel().IsValid());

    source.Stop(true);
    manager->Update();
    source.Play(-2.0);
    manager->Update();  // the start lands 2 s ahead
    unsigned int high = 0, low = 0;
    ASSERT_EQ(FMOD_OK, source.GetMainChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low));
    const uint64_t start = (uint64_t(high) << 32) | low;
    manager->SetPause(true);
    (void)PumpAudio(*manager, 48000);
    manager->SetPause(false);
    ASSERT_EQ(FMOD_OK, source.GetMainChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low));
    EXPECT_EQ(start + 48000, (uint64_t(high) << 32) | low);
}

TEST_F(AudioSceneTest, AnAmbisonicClipWarnsThatNoDecoderCouldBeMade)
{
    AudioClip& clip = ToneClip();
    clip.m_Ambisonic = true;
    AudioSource& source = MakeSource(&clip);
    AudioLogRecorder log;
    source.Play();
    EXPECT_EQ(1u, log.Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully."));
    EXPECT_TRUE(source.GetMainChannel().IsValid());
}

// A source on a rigid body takes the body's velocity from the physics module and moves in the fixed
// step; receding from the listener at 34 units/s (blend 1, Doppler level 1) lowers its pitch to 0.9.
// A spatial blend of 0 leaves attenuation and Doppler pitch at 1; without a listener the distance is 0.
TEST_F(AudioSceneTest, DopplerFollowsTheBodysVelocityAndBlendZeroIsFlat)
{
    PhysicsDoubleScope physics;
    AudioClip& clip = ToneClip();
    AudioSource& lonely = MakeSource(&clip, Vector3f(0, 0, 10));
    lonely.UpdateCache();
    EXPECT_EQ(0.0f, lonely.GetCache().distance);

    MakeListener(Vector3f::zero);
    GameObject& go = MakeObject("Body", Vector3f(0, 0, 10));
    FakeRigidbody& body = Add<FakeRigidbody>(go);
    body.velocity[2] = 34.0f;
    AudioSource& source = Add<AudioSource>(go);
    source.m_PlayOnAwake = false;
    source.SetAudioClip(&clip);
    source.panLevelCustomCurve.Assign(nullptr, nullptr);
    (void)source.panLevelCustomCurve.AddKey(Key(0.0f, 1.0f, 0.0f, 0.0f));
    source.SetEnabledFlagInternal(true);
    go.Activate();
    EXPECT_EQ(kAudioUpdateFixed, GetAudioUpdateMode(go));
    source.UpdateCache();
    EXPECT_EQ(Vector3f(0, 0, 34), source.GetCache().velocity);
    EXPECT_FLOAT_EQ(0.9f, source.GetCache().dopplerPitch);
    EXPECT_FLOAT_EQ(0.1f, source.GetCache().attenuation);

    source.panLevelCustomCurve.Assign(nullptr, nullptr);
    (void)source.panLevelCustomCurve.AddKey(Key(0.0f, 0.0f, 0.0f, 0.0f));
    source.UpdateCache();
    EXPECT_EQ(1.0f, source.GetCache().dopplerPitch);
    source.Play();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_EQ(1.0f, source.GetMainChannel()->m_DistanceAttenuation);
}

// A streaming clip does not load on awake but on its first play; a clip still loading in the
// background warns when it is unloaded.
TEST_F(AudioSceneTest, StreamingClipsLoadOnFirstPlayAndUnloadingWhileLoadingWarns)
{
    AudioClip& tone = ToneClip();
    AudioClip* stream = MakeClip(kStreaming, 1, 1.0f);
    objects.push_back(stream);
    stream->m_Resource = tone.m_Resource;
    stream->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(SoundHandle::kNone, stream->GetLoadState());
    AudioSource& source = MakeSource(stream);
    source.Play();
    EXPECT_EQ(SoundHandle::kLoaded, stream->GetLoadState());

    AudioClip* background = MakeClip(kDecompressOnLoad, 1, 1.0f);
    objects.push_back(background);
    background->m_Resource = tone.m_Resource;
    background->m_LoadInBackground = true;
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->holdStreamThread(true));
    background->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_NE(SoundHandle::kLoaded, background->GetLoadState());
    // The handle learns of the finished open only in the sound manager's update.
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->holdStreamThread(false));
    AudioLogRecorder log;
    background->UnloadAudioData();
    EXPECT_EQ(1u, log.Count("Dynamically unloading a sound that hasn't finished loading yet."));
}

// The manager going first leaves sources and clips without groups or sounds, so deleting them
// afterwards touches nothing of the released sound system.
TEST_F(AudioSceneTest, SourcesAndClipsOutliveTheManagerSafely)
{
    AudioClip& clip = ToneClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    manager->Update();
    DeleteAudioManager(manager);
    manager = nullptr;
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(clip.GetSound().IsValid());
}

namespace
{
    // A download as the web layer hands one over: bytes arrive as the test says, locks counted.
    class DownloadDouble : public AudioDownloadStream
    {
    public:
        void Retain() override { ++references; }
        void Release() override { --references; }
        bool IsDone() const override { return done; }
        void Lock() override { ++locks; }
        void Unlock() override { --locks; }
        uint32_t GetTotalBytes() const override { return uint32_t(bytes.size()); }
        const uint8_t* GetData() const override { return bytes.data(); }
        uint32_t GetReceivedBytes() const override { return received; }

        std::vector<uint8_t> bytes;
        uint32_t received = 0;
        bool done = false;
        int references = 1;
        int locks = 0;
    };

    // A WAV file of 16-bit mono samples at 48000 Hz, every one the value.
    std::vector<uint8_t> ConstantWav(uint32_t frames, int16_t value)
    {
        std::vector<uint8_t> out;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](uint16_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        put32(36 + frames * 2);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(16);
        put16(1);
        put16(1);
        put32(48000);
        put32(96000);
        put16(2);
        put16(16);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        put32(frames * 2);
        for (uint32_t i = 0; i < frames; ++i)
            put16(uint16_t(value));
        return out;
    }
}

// Clips from a download: the type comes from the URL's extension (or is given), a URL without one
// or a streamed tracker is refused with its error; a download that is not streamed opens only once
// it is complete, then plays what it holds; the clip keeps a reference to the download until it goes.
TEST_F(AudioSceneTest, ADownloadedClipOpensOnlyOnceItsDownloadIsComplete)
{
    AudioModule module;
    AudioLogRecorder log;
    DownloadDouble download;
    download.bytes = ConstantWav(4800, 16384);  // 0.5
    EXPECT_EQ(nullptr, module.CreateAudioClipFromStream(&download, "http://host/a.b/noext", false, false, 0));
    EXPECT_EQ(1u, log.Count("Unable to determine the audio type from the URL (http://host/a.b/noext) . Please specify the type."));
    EXPECT_EQ(nullptr, module.CreateAudioClipFromStream(&download, "http://host/song.xm", true, false, 0));
    EXPECT_EQ(1u, log.Count("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."));
    EXPECT_EQ(1, download.references);

    download.received = uint32_t(download.bytes.size() / 2);
    AudioClip* clip = module.CreateAudioClipFromStream(&download, "http://host/music.WAV", false, false, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(2, download.references);
    EXPECT_EQ(20, clip->GetLegacyData()->audioType);
    EXPECT_FALSE(clip->GetSound().IsValid());  // half of it came: the clip waits

    download.received = uint32_t(download.bytes.size());
    download.done = true;
    ASSERT_TRUE(clip->ReloadSound());
    EXPECT_EQ(0, download.locks);
    EXPECT_NEAR(0.1f, clip->GetLength(), 1e-3f);
    AudioSource& source = MakeSource(clip);
    source.Play();
    manager->Update();
    const std::vector<float> mixed = PumpAudio(*manager, 2048);
    size_t sounding = 0;
    for (size_t i = 0; i + 1 < mixed.size(); i += 2)
        sounding += mixed[i] == 0.5f && mixed[i + 1] == 0.5f ? 1 : 0;
    EXPECT_EQ(2048u, sounding);
    EXPECT_EQ(0u, log.Count("Error executing"));
    source.Stop(true);
    source.SetAudioClip(nullptr);
    DeleteEngineObject(clip);
    EXPECT_EQ(1, download.references);
}

// A movie's clip is 22050 Hz mono 16-bit raw PCM of length 0, read from the queue the movie fills:
// a read asking for more than is queued answers "not ready" and leaves the queue as it was; once
// enough is queued the stream thread takes it and the source plays it.
TEST_F(AudioSceneTest, AMovieClipPlaysItsQueueAndAShortQueueIsNotReady)
{
    int movie = 0;
    AudioClip* clip = CreateObjectOfType<AudioClip>();
    clip->Reset();
    objects.push_back(clip);
    ASSERT_TRUE(clip->InitStream(nullptr, nullptr, &movie));
    EXPECT_EQ(&movie, clip->GetMovie());
    EXPECT_EQ(0.0f, clip->GetLength());
    EXPECT_EQ(22050, clip->m_Frequency);
    EXPECT_EQ(1, clip->m_Channels);
    EXPECT_EQ(16, clip->m_BitsPerSample);
    ASSERT_TRUE(clip->GetSound().IsValid());

    const std::vector<int16_t> samples(8192, 16384);  // 0.5
    clip->QueueAudioData(samples.data(), 100 * sizeof(int16_t));
    std::vector<int16_t> out(4096, 0);
    EXPECT_EQ(FMOD_ERR_NOTREADY, clip->GetQueuedAudioData(out.data(), 8192));
    EXPECT_EQ(100u * sizeof(int16_t), clip->GetLegacyData()->queue.size());

    AudioSource& source = MakeSource(clip);
    source.Play();
    manager->Update();
    clip->QueueAudioData(samples.data(), samples.size() * sizeof(int16_t));
    size_t sounding = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); sounding < 4800 && std::chrono::steady_clock::now() < deadline;)
    {
        const std::vector<float> mixed = PumpAudio(*manager, 480);
        for (size_t i = 0; i < mixed.size(); i += 2)
            sounding += std::fabs(mixed[i] - 0.5f) < 1e-6f ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(sounding, 4800u);
    source.Stop(true);
}

namespace
{
    // A spatializer plug-in that passes its input through.
    int PassThrough(AudioEffectState*, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    }
    int QuarterAttenuation(AudioEffectState* state, float, float, float* out)
    {
        *out = state != nullptr ? 0.25f : 1.0f;
        return 0;
    }
}

// A spatialized source gets the spatializer plug-in named in the audio settings (a missing one is
// warned about). With "m_VirtualizeEffects" the spatializer sleeps while nobody hears the source (no
// channel, or every channel virtual) and wakes when a channel becomes audible; without it the
// spatializer stays active. The source writes its 3D values and matrices into the plug-in's record,
// leaves the panning to it and takes its distance attenuation from the plug-in's callback, which
// scales the source's volume (spatializer before the effects) or the spatializer's input and the
// voice's audibility (after them).
TEST_F(AudioSceneTest, ASpatializerSleepsWhileEveryChannelIsVirtualOnlyWhenEffectsAreVirtualized)
{
    AudioEffectDefinition definition{};
    definition.structSize = 136;
    definition.parameterStructSize = 64;
    definition.flags = kAudioEffectSpatializer;
    definition.process = &PassThrough;
    std::strncpy(definition.name, "TestSpatializer", sizeof(definition.name) - 1);
    AudioEffectDefinition* const definitions[] = {&definition};
    RegisterAudioPlugin(definitions, 1);
    struct Unregister
    {
        AudioEffectDefinition* const* definitions;
        ~Unregister() { UnregisterAudioPlugin(definitions); }
    } unregister{definitions};
    // One real voice: of two playing sources the less important one is virtual.
    DeleteAudioManager(manager);
    manager = MakeAudioManager();
    manager->m_RealVoiceCount = 1;
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, manager->GetFMODSystem());

    AudioClip& clip = ToneClip();
    {
        AudioLogRecorder log;
        manager->m_SpatializerPlugin = "Missing";
        AudioSource& source = MakeSource(&clip);
        source.SetSpatialize(true);
        EXPECT_EQ(nullptr, source.GetSpatializerDSP());
        EXPECT_EQ(1u, log.Count("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
                                "settings, but the associated plugin was not found or initialized properly."));
    }
    manager->m_SpatializerPlugin = "TestSpatializer";
    AudioLogRecorder kitErrors;
    for (const bool virtualize : {true, false})
    {
        SCOPED_TRACE(virtualize ? "virtualized" : "not virtualized");
        manager->m_VirtualizeEffects = virtualize;
        AudioSource& source = MakeSource(&clip, Vector3f(0, 0, 2));
        source.MinDistance = 1.5f;
        source.SetSpatialize(true);
        FMOD::DSP* spatializer = source.GetSpatializerDSP();
        ASSERT_NE(nullptr, spatializer);
        ASSERT_NE(nullptr, source.GetSpatializerData());
        bool active = false;
        source.Update3D();  // idle: all virtual
        ASSERT_EQ(FMOD_OK, spatializer->getActive(&active));
        EXPECT_EQ(!virtualize, active);
        EXPECT_EQ(virtualize, source.AreEffectsInactive());

        // Playing, but drowned by a more important source: its one channel is virtual.
        AudioSource& important = MakeSource(&clip);
        important.Priority = 0;
        source.Priority = 200;
        source.Play();
        important.Play();
        manager->Update();
        (void)PumpAudio(*manager, 1024);
        source.Update3D();
        ASSERT_EQ(FMOD_OK, spatializer->getActive(&active));
        EXPECT_EQ(!virtualize, active);

        // Alone again, the channel is real and the spatializer wakes.
        important.Stop(true);
        (void)PumpAudio(*manager, 1024);
        source.Update3D();
        ASSERT_EQ(FMOD_OK, spatializer->getActive(&active));
        EXPECT_TRUE(active);
        EXPECT_FALSE(source.AreEffectsInactive());
        const AudioSpatializerData& record = *source.GetSpatializerData();
        EXPECT_EQ(1.5f, record.values[6]);
        EXPECT_EQ(500.0f, record.values[7]);
        EXPECT_EQ(source.GetCache().spatialBlend, record.values[0]);
        EXPECT_EQ(2.0f, record.sourceMatrix[14]);  // the source's position in its matrix
        // The spatializer pans: the channel is left centred at full distance level.
        EXPECT_EQ(1.0f, source.GetMainChannel()->m_DistanceAttenuation);
        // Its distance callback gives the attenuation.
        AudioSpatializerDistanceAttenuation callback = &QuarterAttenuation;
        std::memcpy(&source.GetSpatializerData()->values[4], &callback, sizeof(callback));
        source.Update3D();
        EXPECT_EQ(0.25f, source.GetCache().attenuation);
        float audibility = 0.0f;
        ASSERT_EQ(FMOD_OK, source.GetDryGroup()->getAudibilityFactor(&audibility));
        EXPECT_EQ(1.0f, audibility);  // before the effects the volume carries the attenuation
        // Fully 3D and after the effects: the spatializer's input and the voice's audibility carry it.
        source.panLevelCustomCurve.Assign(nullptr, nullptr);
        (void)source.panLevelCustomCurve.AddKey(Key(0.0f, 1.0f, 0.0f, 0.0f));
        source.SpatializePostEffects = true;
        source.ApplyFilters();
        source.Update3D();  // the record takes the new blend, which the next update reads
        source.Update3D();
        ASSERT_EQ(FMOD_OK, source.GetDryGroup()->getAudibilityFactor(&audibility));
        EXPECT_EQ(0.25f, audibility);
        FMOD::DSPConnection* input = nullptr;
        float mix = 0.0f;
        ASSERT_EQ(FMOD_OK, spatializer->getInput(0, nullptr, &input));
        ASSERT_NE(nullptr, input);
        ASSERT_EQ(FMOD_OK, input->getMix(&mix));
        EXPECT_EQ(0.25f, mix);
        source.SpatializePostEffects = false;

        source.SetSpatialize(false);
        EXPECT_EQ(nullptr, source.GetSpatializerDSP());
        source.Stop(true);
    }
    EXPECT_EQ(0u, kitErrors.Count("Error executing")) << kitErrors.Text();
}

// A streamed download opens as soon as its header has arrived and plays what has come so far; it
// waits in silence for the rest and plays on when it arrives.
TEST_F(AudioSceneTest, AStreamedDownloadPlaysWhatHasArrivedAndWaitsForTheRest)
{
    AudioModule module;
    DownloadDouble download;
    download.bytes = ConstantWav(9600, 16384);  // 0.2 s at 0.5
    {
        // Nothing came yet: the clip has no sound.
        AudioLogRecorder log;
        AudioClip* early = module.CreateAudioClipFromStream(&download, "http://host/live.wav", true, false, 0);
        ASSERT_NE(nullptr, early);
        EXPECT_FALSE(early->GetSound().IsValid());
        DeleteEngineObject(early);
    }

    download.received = 44 + 2 * 2400;  // the header and 2400 frames
    AudioClip* clip = module.CreateAudioClipFromStream(&download, "http://host/live.wav", true, false, 0);
    ASSERT_NE(nullptr, clip);
    ASSERT_TRUE(clip->GetSound().IsValid());
    AudioSource& source = MakeSource(clip);
    source.Play();
    manager->Update();
    // Mixes until the frames that have arrived sounded (the stream thread takes what time it is
    // given), then 20 blocks more, which stay silent.
    auto soundingFrames = [&](size_t arrived) {
        size_t sounding = 0;
        auto pump = [&] {
            const std::vector<float> mixed = PumpAudio(*manager, 480);
            for (size_t s = 0; s + 1 < mixed.size(); s += 2)
                sounding += mixed[s] == 0.5f && mixed[s + 1] == 0.5f ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sounding < arrived && std::chrono::steady_clock::now() < deadline)
            pump();
        for (int i = 0; i < 20; ++i)
            pump();
        return sounding;
    };
    EXPECT_EQ(2400u, soundingFrames(2400));
    download.received = uint32_t(download.bytes.size());
    download.done = true;
    EXPECT_EQ(7200u, soundingFrames(7200));
    EXPECT_FALSE(source.IsPlaying());  // played to its end
    source.Stop(true);
    source.SetAudioClip(nullptr);
    DeleteEngineObject(clip);
    EXPECT_EQ(1, download.references);
}

namespace
{
    // An ambisonic-decoder plug-in with two parameters whose values it answers (0.5 and 2 at first).
    float g_DecoderParameters[2] = {0.5f, 2.0f};
    void* g_DecoderRecord = nullptr;
    int DecoderCreate(AudioEffectState* state)
    {
        g_DecoderRecord = state->ambisonicData;
        return 0;
    }
    int DecoderSet(AudioEffectState*, int index, float value)
    {
        g_DecoderParameters[index] = value;
        return 0;
    }
    int DecoderGet(AudioEffectState*, int index, float* value, char*)
    {
        *value = g_DecoderParameters[index];
        return 0;
    }
}

// With an ambisonic-decoder plug-in named in the audio settings, an ambisonic clip's channel gets a
// decoder made with the source's ambisonic record (no warning); the decoder's own parameter values
// are read back into the source's parameter list; the decoder pans and attenuates, so the channel is
// left at full distance level, and the record carries the source's volume, speaker count and matrix.
TEST_F(AudioSceneTest, AnAmbisonicClipGetsTheDecoderPluginWithTheSourcesRecord)
{
    AudioEffectParameterDefinition parameters[2]{};
    std::strncpy(parameters[0].name, "Order", sizeof(parameters[0].name) - 1);
    parameters[0].max = 1.0f;
    parameters[0].defaultValue = 0.5f;
    std::strncpy(parameters[1].name, "Gain", sizeof(parameters[1].name) - 1);
    parameters[1].max = 4.0f;
    parameters[1].defaultValue = 2.0f;
    AudioEffectDefinition definition{};
    definition.structSize = 136;
    definition.parameterStructSize = 64;
    definition.flags = kAudioEffectAmbisonicDecoder;
    definition.parameterCount = 2;
    definition.parameters = parameters;
    definition.create = &DecoderCreate;
    definition.process = &PassThrough;
    definition.setFloatParameter = &DecoderSet;
    definition.getFloatParameter = &DecoderGet;
    std::strncpy(definition.name, "TestDecoder", sizeof(definition.name) - 1);
    AudioEffectDefinition* const definitions[] = {&definition};
    RegisterAudioPlugin(definitions, 1);
    struct Unregister
    {
        AudioEffectDefinition* const* definitions;
        ~Unregister() { UnregisterAudioPlugin(definitions); }
    } unregister{definitions};
    manager->m_AmbisonicDecoderPlugin = "TestDecoder";

    AudioClip& clip = ToneClip();
    clip.m_Ambisonic = true;
    AudioSource& source = MakeSource(&clip, Vector3f(0, 0, 3));
    source.SetVolume(0.75f);
    AudioLogRecorder log;
    source.Play();
    manager->Update();
    EXPECT_EQ(0u, log.Count("an ambisonic decoder could not be created")) << log.Text();
    SoundChannelInstance* channel = source.GetMainChannel().Get();
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->m_AmbisonicDecoder);
    ASSERT_NE(nullptr, source.GetAmbisonicData());
    EXPECT_EQ(static_cast<void*>(source.GetAmbisonicData()), g_DecoderRecord);
    ASSERT_EQ(2u, source.GetAmbisonicParameters().size());
    EXPECT_EQ(0.5f, source.GetAmbisonicParameters()[0]);
    EXPECT_EQ(2.0f, source.GetAmbisonicParameters()[1]);

    source.Update3D();
    EXPECT_EQ(1.0f, channel->m_DistanceAttenuation);
    const AudioSpatializerData& record = *source.GetAmbisonicData();
    EXPECT_EQ(0.75f, record.values[7]);  // volume
    int32_t speakers = 0;
    std::memcpy(&speakers, &record.values[6], sizeof(speakers));
    EXPECT_EQ(2, speakers);
    EXPECT_EQ(3.0f, record.sourceMatrix[14]);
    EXPECT_EQ(0u, log.Count("Error executing")) << log.Text();
    source.Stop(true);
}
