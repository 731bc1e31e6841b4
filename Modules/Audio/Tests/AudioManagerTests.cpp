// The audio manager: settings and their stored form, start-up on the pumped output with its
// fall-backs, re-initialisation and shutdown, the frame step, pause, scheduled starts, device
// changes and the configuration event.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"

namespace
{
    // Tests create the output scope themselves, because many need a special device configuration
    // before the manager wakes. A test that uses several scopes deletes its manager within each
    // one, so that no manager carries over into the next output.
    class AudioManagerTest : public ::testing::Test
    {
    protected:
        // The event list is shared by all recording objects, so entries left by an earlier test
        // would break the exact comparisons of order.
        void SetUp() override { AudioEvents().clear(); }
        void TearDown() override
        {
            // Gets null when the test has already deleted its manager and reset the pointer, or
            // never made one.
            DeleteAudioManager(manager);
            manager = nullptr;
        }
        // Wakes a manager with default settings. Tests that need other settings make the manager
        // by hand, change the fields and then wake it, because waking is what opens the output.
        AudioManager* Start()
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return manager;
        }
        FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
        {
            FMOD::ChannelGroup* parent = nullptr;
            EXPECT_EQ(FMOD_OK, group->getParentGroup(&parent));
            return parent;
        }
        std::string NameOf(FMOD::ChannelGroup* group)
        {
            char name[64] = {};
            EXPECT_EQ(FMOD_OK, group->getName(name, sizeof(name)));
            return name;
        }
        // Asks the running system and not the settings, so the answer shows what the fall-backs
        // ended with.
        int SpeakerMode()
        {
            int mode = 0;
            EXPECT_EQ(FMOD_OK, manager->GetFMODSystem()->getSpeakerMode(&mode));
            return mode;
        }

        AudioManager* manager = nullptr;
    };
}

TEST_F(AudioManagerTest, OutOfRangeStoredSettingsAreClampedBeforeTheFirstOutputAttemptAndTheStoredOrderRoundTrips)
{
    PumpedOutputScope output;
    // This manager is never woken; it only carries values to be stored. Several lie outside their
    // ranges on purpose.
    AudioManager* written = MakeAudioManager();
    written->m_Volume = 0.25f;
    written->m_RolloffScale = 3.0f;
    written->m_DopplerFactor = 2.0f;
    written->m_DefaultSpeakerMode = 0;
    written->m_SampleRate = 200000;
    written->m_DSPBufferSize = 10000;
    written->m_VirtualVoiceCount = 0;
    written->m_RealVoiceCount = 300;
    written->m_SpatializerPlugin = "Spatial";
    written->m_AmbisonicDecoderPlugin = "Decoder";
    written->m_VirtualizeEffects = false;
    manager = MakeAudioManager();
    ASSERT_TRUE(WriteAndReadBackAudioManager(*written, *manager));
    DeleteAudioManager(written);
    // The stored values arrive as written.
    EXPECT_EQ(0.25f, manager->m_Volume);
    EXPECT_EQ(3.0f, manager->m_RolloffScale);
    EXPECT_EQ(2.0f, manager->m_DopplerFactor);
    // Reading does not clamp: 0 and 200000 are still in the fields here, and the limits apply only
    // when the manager wakes below.
    EXPECT_EQ(0, manager->m_DefaultSpeakerMode);
    EXPECT_EQ(200000, manager->m_SampleRate);
    EXPECT_EQ("Spatial", std::string(manager->m_SpatializerPlugin.c_str()));
    EXPECT_EQ("Decoder", std::string(manager->m_AmbisonicDecoderPlugin.c_str()));
    EXPECT_FALSE(manager->m_VirtualizeEffects);

    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    const AudioManager::Configuration& active = manager->GetActiveConfiguration();
    // Each value moves to the nearest limit: speaker mode 0 to 1, rate 200000 to 96000, buffer
    // 10000 to 8192, virtual voices 0 to 1 and real voices 300 to 255.
    EXPECT_EQ(1, active.speakerMode);
    EXPECT_EQ(96000, active.sampleRate);
    EXPECT_EQ(8192, active.dspBufferSize);
    EXPECT_EQ(1, active.virtualVoiceCount);
    EXPECT_EQ(255, active.realVoiceCount);

    // Speaker mode 9 becomes 7.
    manager->m_DefaultSpeakerMode = 9;
    manager->CheckConsistency();
    EXPECT_EQ(7, manager->m_DefaultSpeakerMode);
}

TEST_F(AudioManagerTest, StartUpLinksTheFourGroupsUnderTheMasterAndTheUseVolumePairCarriesTheVolume)
{
    PumpedOutputScope output;
    manager = MakeAudioManager();
    // Set before waking, so start-up itself has to pass the volume on to the groups.
    manager->m_Volume = 0.5f;
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    FMOD::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    EXPECT_EQ(master, ParentOf(manager->GetChannelGroup_FX_IgnoreVolume()));
    // Each use-volume group hangs under its ignore-volume partner. The volume sits on the inner
    // group alone, so channels placed directly in the outer group are not scaled by it.
    EXPECT_EQ(manager->GetChannelGroup_FX_IgnoreVolume(), ParentOf(manager->GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(master, ParentOf(manager->GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ(manager->GetChannelGroup_NoFX_IgnoreVolume(), ParentOf(manager->GetChannelGroup_NoFX_UseVolume()));
    EXPECT_EQ("FX_IgnoreVol", NameOf(manager->GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ("NoFX_UseVol", NameOf(manager->GetChannelGroup_NoFX_UseVolume()));
    float volume = 0;
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume));
    EXPECT_EQ(0.5f, volume);
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume));
    EXPECT_EQ(0.5f, volume);
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume));
    // Stays at 1 although the setting is 0.5; a volume applied here as well would scale the inner
    // group twice, to 0.25.
    EXPECT_EQ(1.0f, volume);
    // The device's default buffer length is in use and held by the setting.
    EXPECT_EQ(1024, manager->m_DSPBufferSize);
    EXPECT_EQ(1024, manager->GetActiveConfiguration().dspBufferSize);
    // Doppler and distance start at values that differ from the expected 0 and 1, so a call that
    // wrote nothing would be noticed.
    float doppler = -1, distance = 0, rolloff = 0;
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff));
    EXPECT_EQ(0.0f, doppler);
    EXPECT_EQ(1.0f, distance);
}

TEST_F(AudioManagerTest, SpeakerModesFollowTheDeviceOnlyDownwardsAndNeverLowerModeSeven)
{
    struct Case
    {
        int requested;
        // On the default device a request for 6 drops to 2, a request for 7 is kept, and a request
        // for 1 is not raised to the device's mode.
        int expected;
    } cases[] = {{6, 2}, {7, 7}, {1, 1}};
    for (const Case& c : cases)
    {
        PumpedOutputScope output;
        AudioLogRecorder log;
        manager = MakeAudioManager();
        manager->m_DefaultSpeakerMode = c.requested;
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        EXPECT_EQ(c.expected, SpeakerMode()) << c.requested;
        // Lowering the mode to suit the device is normal handling and logs no warning, unlike the
        // refused mode further down.
        EXPECT_EQ(0u, log.Count("FMOD could not set speaker mode")) << c.requested;
        DeleteAudioManager(manager);
        manager = nullptr;
    }
    // A mode the device refuses falls back to stereo with a warning naming the setting.
    FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
    // With a 7.1 device, the request for mode 5 is not lowered beforehand. It reaches the device,
    // whose refusal then triggers the stereo fall-back.
    config.drivers[0].speakerMode = FMOD_SPEAKERMODE_7POINT1;
    config.refusedSpeakerModes = {5};
    PumpedOutputScope output(config);
    AudioLogRecorder log;
    manager = MakeAudioManager();
    manager->m_DefaultSpeakerMode = 5;
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(2, SpeakerMode());
    EXPECT_EQ(1u, log.Count("FMOD could not set speaker mode to the one specified in the project settings (5). Falling back to stereo."));
}

TEST_F(AudioManagerTest, SampleRateAttemptsRunInOrderWithTheirWarnings)
{
    {
        // Rate 0: the software rate first, without the custom-rate warning.
        PumpedOutputScope output;
        AudioLogRecorder log;
        Start();
        EXPECT_EQ(48000, manager->GetOutputSampleRate());
        EXPECT_EQ("", log.Text());
        DeleteAudioManager(manager);
        manager = nullptr;
    }
    {
        // A refused custom rate and software rate: the device's rate, after both warnings.
        FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
        config.drivers[0].rate = 44100;
        // Only the device's own 44100 is left, so the attempts must go from 22050 through 48000 to
        // 44100.
        config.refusedRates = {22050, 48000};
        PumpedOutputScope output(config);
        AudioLogRecorder log;
        manager = MakeAudioManager();
        manager->m_SampleRate = 22050;
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(44100, manager->GetOutputSampleRate());
        // The order matters here as well as the presence, so the messages are located in one text
        // and their positions compared.
        const std::string& text = log.Text();
        const size_t custom = text.find("FMOD failed to set the software format to the custom sample rate 22050, trying software fallback rate 48000");
        const size_t software = text.find("FMOD failed to set the software format to the previously acquired software sample rate 48000, trying device driver's system output rate 44100");
        // The doubled "to" is part of the logged message; the search text has to match it letter
        // for letter.
        const size_t forced = text.find("Forced to initialize FMOD to to the device driver's system output rate 44100, this may impact performance and/or give inconsistent experiences compared to selected sample rate 22050");
        EXPECT_NE(std::string::npos, custom) << text;
        EXPECT_LT(custom, software);
        EXPECT_LT(software, forced);
        DeleteAudioManager(manager);
        manager = nullptr;
    }
    {
        // The second attempt always warns, even when the device rate then works.
        FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
        // Only the first initialisation is refused. The second attempt succeeds at the same 48000,
        // so the log holds one error with code 60 and one forced-rate warning, and no emulated
        // output is needed.
        config.refuseInitTimes = 1;
        PumpedOutputScope output(config);
        AudioLogRecorder log;
        Start();
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        EXPECT_FALSE(manager->IsEmulatingNoSound());
        EXPECT_EQ(1u, log.Count("Forced to initialize FMOD to to the device driver's system output rate 48000"));
        EXPECT_EQ(1u, log.Count("FMOD failed to initialize the output device.: \"Error initializing output device.\" (60)"));
    }
}

TEST_F(AudioManagerTest, WithoutADeviceTheNoSoundOutputRunsAndWhenEvenThatFailsAudioStaysDisabled)
{
    {
        FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
        // An empty driver list leaves no device to open, so start-up has to go on to the no-sound
        // output.
        config.drivers.clear();
        PumpedOutputScope output(config);
        AudioLogRecorder log;
        Start();
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        EXPECT_TRUE(manager->IsEmulatingNoSound());
        EXPECT_EQ(1u, log.Count("FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers "
                                "and/or hardware for malfunction."));
        int output2 = -1;
        ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->getOutput(&output2));
        EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output2);

        // Resuming from a system pause tries a device again.
        manager->SetPausedBySystem(true);
        // The device appears while the manager is paused by the system, so the resume is the step
        // that has to find it and leave the emulated output.
        output.Change(PumpedOutputScope::Default());
        manager->SetPausedBySystem(false);
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        EXPECT_FALSE(manager->IsEmulatingNoSound());
        ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->getOutput(&output2));
        EXPECT_EQ(FMOD_OUTPUTTYPE_PUMPED, output2);
        // Deleted inside the block, before the second output scope of this test is created.
        DeleteAudioManager(manager);
        manager = nullptr;
    }
    FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
    config.drivers.clear();
    // Takes away the last fall-back too, so start-up ends without any system.
    config.refuseNoSound = true;
    PumpedOutputScope output(config);
    AudioLogRecorder log;
    Start();
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_TRUE(manager->m_DisableAudio);
    EXPECT_EQ(1u, log.Count("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction"));
    // A working device is back, but the disabled state lasts: neither waking the manager again nor
    // calling InitFMOD directly creates a system.
    output.Change(PumpedOutputScope::Default());
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_FALSE(manager->InitFMOD(0));
}

TEST_F(AudioManagerTest, ResultsAreReportedInTheirTwoFormsAndKitMemoryAndFilesGoThroughTheEngine)
{
    AudioFileSystemScope files;
    AudioLogRecorder log;
    // The manager is not woken, so the checks below run without a sound system.
    manager = MakeAudioManager();
    EXPECT_TRUE(manager->CheckFMODResult(FMOD_OK, "fine"));
    // Code 96 has no text of its own and is reported as "Unknown error." with its number. This
    // form gives message, text and code; the one below gives file, line and the executed call.
    EXPECT_FALSE(manager->CheckFMODResult(96, "Something"));
    EXPECT_EQ(1u, log.Count("Something: \"Unknown error.\" (96)"));
    EXPECT_FALSE(ReportFMODResult(FMOD_ERR_FILE_NOTFOUND, "Modules/Audio/Public/AudioManager", 12, "sound->open()"));
    EXPECT_EQ(1u, log.Count("Modules/Audio/Public/AudioManager(12) : Error executing sound->open() (File not found.)"));

    struct Label
    {
        unsigned int type;
        // Types 1 and 2 share the stream label, while 0 and 16 fall back to the general one.
        // 0x10004 must give the same label as 4, so the extra high bit may not disturb the choice.
        MemLabelId label;
    } labels[] = {{1, kMemFMODStream}, {2, kMemFMODStream}, {4, kMemFMODSample}, {8, kMemFMODExtraDSP}, {0, kMemFMOD}, {0x10004, kMemFMODSample}, {16, kMemFMOD}};
    for (const Label& l : labels)
        EXPECT_EQ(l.label.identifier, LabelForKitMemory(l.type).identifier) << l.type;

    unsigned int size = 0;
    void* handle = nullptr;
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, FMODFileOpen("/tmp/velto-audio-no-such-file.wav", 0, &size, &handle, nullptr));
    // A null handle is answered with an error and not dereferenced: closing gives
    // FMOD_ERR_FILE_BAD, reading and seeking give FMOD_ERR_INTERNAL.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FMODFileClose(nullptr, nullptr));
    char buffer[16];
    unsigned int read = 0;
    EXPECT_EQ(FMOD_ERR_INTERNAL, FMODFileRead(nullptr, buffer, 4, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INTERNAL, FMODFileSeek(nullptr, 0, nullptr));
    const std::string path = WriteTemporaryFile({1, 2, 3}, ".bin");
    ASSERT_EQ(FMOD_OK, FMODFileOpen(path.c_str(), 0, &size, &handle, nullptr));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(FMOD_OK, FMODFileSeek(handle, 1, nullptr));
    // Three bytes with the position at 1 leave two. Asking for four delivers those two and still
    // answers end of file, so a caller must look at the count even when the result is not FMOD_OK.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, FMODFileRead(handle, buffer, 4, &read, nullptr));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(FMOD_OK, FMODFileClose(handle, nullptr));
    std::remove(path.c_str());
}

TEST_F(AudioManagerTest, TheMasterUnitAdvancesTheHostClockPerBlockAndScriptBuffersFollowTheOutput)
{
    PumpedOutputScope output;
    Start();
    // The host record is not part of the manager and may already hold a count, so the test
    // compares the difference: three blocks of 1024 frames add 3072.
    const uint64_t before = GetAudioHostRecord().dspClock.load();
    (void)PumpAudio(*manager, 3 * 1024);
    EXPECT_EQ(before + 3 * 1024, GetAudioHostRecord().dspClock.load());
    EXPECT_EQ(48000u, GetAudioHostRecord().sampleRate.load());
    EXPECT_EQ(1024u, GetAudioHostRecord().dspBufferLength.load());

    ScriptSampleBuffers& buffers = manager->GetScriptSampleBuffers();
    EXPECT_EQ(4096u, buffers.ReaderCapacity());
    EXPECT_EQ(1024u * 8u, buffers.FilterCapacity());  // length x max(2 outputs, 8 inputs)
    size_t old = 0;
    // Held from the request until the last write through the returned pointer, since a larger
    // request can change the array.
    std::lock_guard<std::recursive_mutex> guard(buffers.readerMutex);
    float* reader = buffers.GetReaderArray(10000, &old);  // a larger request grows the array
    // The second argument receives the capacity from before the call: 4096 is reported while the
    // array grows to exactly 10000.
    EXPECT_EQ(4096u, old);
    // Writes the last element, index 9999, to show that the full requested length can be used.
    reader[9999] = 1.0f;
    EXPECT_EQ(10000u, buffers.ReaderCapacity());
}

TEST_F(AudioManagerTest, ReinitialisationClosesAndRestartsInItsOrderAndRestoresScriptFilterBypass)
{
    PumpedOutputScope output;
    Start();
    RecordingClip clip;
    RecordingSource source("source");
    RecordingListener listener;
    RecordingMixer mixer;
    // Gives the manager a unit whose bypass state it can read before closing the system.
    struct Filter : AudioScriptFilterClient
    {
        FMOD::DSP* unit = nullptr;
        FMOD::DSP* GetUnit() override { return unit; }
    } filter;
    FMOD_DSP_DESCRIPTION description{};
    std::strcpy(description.name, "Filter");
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->createDSP(&description, &filter.unit));
    // Set before the re-initialisation, because the state has to be read from the unit while its
    // system still exists.
    ASSERT_EQ(FMOD_OK, filter.unit->setBypass(true));
    manager->RegisterClip(&clip);
    manager->RegisterSource(&source);
    manager->AddListener(&listener);
    manager->AddMixer(&mixer);
    manager->RegisterScriptFilter(&filter);
    auto onChanged = [] { AudioEvents().push_back("configuration changed"); };
    GetGlobalCallbacks().onAudioConfigurationChanged.Register(onChanged);

    manager->ReinitFMOD(nullptr);
    GetGlobalCallbacks().onAudioConfigurationChanged.Unregister(onChanged);
    // Everything that holds kit objects lets go first. Afterwards clips reload before sources
    // wake, so a source finds its clip's sound again, and the event comes last, when handlers see
    // a complete system.
    const std::vector<std::string> expected = {"source release groups", "listener release filters", "mixer release", "clip release sound",
                                               "clip reload", "source awake", "listener apply filters", "configuration changed"};
    EXPECT_EQ(expected, AudioEvents());
    // Checked in the client's field and not through filter.unit, because the unit belonged to the
    // system that was closed.
    EXPECT_TRUE(filter.m_SavedBypassState);
    ASSERT_NE(nullptr, manager->GetSoundManager());
    ASSERT_NE(nullptr, manager->GetChannelGroup_FX_UseVolume());

    // The recorders are locals of the test while the manager lives until TearDown, so each must be
    // unregistered before it goes out of scope.
    manager->RemoveMixer(&mixer);
    manager->RemoveListener(&listener);
    manager->UnregisterSource(&source);
    manager->UnregisterClip(&clip);
    manager->UnregisterScriptFilter(&filter);
}

TEST_F(AudioManagerTest, AHandlerThatReappliesTheConfigurationGivesOneRecursionErrorPerEvent)
{
    PumpedOutputScope output;
    Start();
    static int s_Calls;
    // The static keeps its value if the test runs again in the same process, so it is reset before
    // use.
    s_Calls = 0;
    auto reapply = [] {
        ++s_Calls;
        GetAudioManager().ReinitFMOD(nullptr);
    };
    GetGlobalCallbacks().onAudioConfigurationChanged.Register(reapply);
    AudioLogRecorder log;
    manager->ReinitFMOD(nullptr);
    // The outer call raises the event, the handler re-initialises and raises it once more, and
    // then the recursion stops: two handler calls, one error and no third call.
    EXPECT_EQ(2, s_Calls);
    EXPECT_EQ(1u, log.Count("It appears that OnAudioConfigurationChanged is being called recursively"));
    manager->ReinitFMOD(nullptr);
    // A second outer call brings the total to two errors, so the recursion guard is cleared once
    // an event has ended.
    EXPECT_EQ(2u, log.Count("It appears that OnAudioConfigurationChanged is being called recursively"));
    GetGlobalCallbacks().onAudioConfigurationChanged.Unregister(reapply);
    ASSERT_NE(nullptr, manager->GetFMODSystem());
}

TEST_F(AudioManagerTest, ScheduledStartsLandOnTheirExactFrameOnThePauseFreeClock)
{
    AudioFileSystemScope files;
    PumpedOutputScope output;
    Start();
    // An impulse puts the full value on a single frame, which lets the rendered output show the
    // exact start frame.
    const std::string path = WriteTemporaryFile(contentbuilder::WriteSoundBank({{contentbuilder::BankSignal::kImpulse, 48000, 1, true, 4}}), ".bank");
    StreamedResource resource{core::string(path.c_str()), 0, 0};
    SoundHandle sound = manager->GetSoundManager()->GetHandle(resource, 0, FMOD_LOOP_OFF, 0, nullptr, false);
    ASSERT_EQ(SoundHandle::kLoaded, sound.GetLoadState());

    // 10000 paused samples.
    (void)PumpAudio(*manager, 2048);
    manager->SetPause(true);
    manager->SetPause(true);  // a second pause records no new start
    // The clock stood at 2048 when the first pause began; a second call that recorded a new start
    // would lose paused time.
    EXPECT_EQ(2048u, manager->GetPauseStartClock());
    (void)PumpAudio(*manager, 10000);
    manager->SetPause(false);
    EXPECT_EQ(10000u, manager->GetTotalPausedSamples());

    struct Case
    {
        double time;
        bool delayed;
        uint64_t start;  // relative to the clock read by the update when negative times count
    };
    RecordingSource absolute("absolute"), relative("relative"), immediate("immediate");
    absolute.channel = sound.CreateChannel(false);
    relative.channel = sound.CreateChannel(false);
    immediate.channel = sound.CreateChannel(false);
    // A positive time counts on the clock that leaves out pauses: 2.5 s at 48000 Hz is 120000
    // samples, and the 10000 paused samples move the start to 130000 on the device clock.
    manager->ScheduleSource(&absolute, 2.5);
    // A negative time is a distance from now: 0.5 s is 24000 samples after the clock, with no
    // correction for pauses. Zero, below, means no delay at all.
    manager->ScheduleSource(&relative, -0.5);
    manager->ScheduleSource(&immediate, 0.0);
    // No audio is pumped between this read and the processing, so both see the same clock and the
    // relative start can be compared exactly.
    const uint64_t now = manager->GetDSPClock();
    manager->ProcessScheduledSources();
    // Both halves start at 1, so the zero expected for the immediate source proves that getDelay
    // wrote them. The kit returns the 64-bit clock as two 32-bit halves, joined again for the
    // comparison.
    unsigned int hi = 1, lo = 1;
    ASSERT_EQ(FMOD_OK, absolute.channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(130000u, (uint64_t(hi) << 32) | lo);
    EXPECT_TRUE(absolute.startDelayInPlace);
    ASSERT_EQ(FMOD_OK, relative.channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(now + 24000u, (uint64_t(hi) << 32) | lo);
    ASSERT_EQ(FMOD_OK, immediate.channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(0u, (uint64_t(hi) << 32) | lo);
    EXPECT_FALSE(immediate.startDelayInPlace);
    // Sources are handled in the order they were scheduled, and each has its pause state applied,
    // including the one without a delay.
    const std::vector<std::string> moved = {"absolute pause state", "relative pause state", "immediate pause state"};
    EXPECT_EQ(moved, AudioEvents());

    // The impulse of the absolute start sounds first on frame 130000.
    immediate.channel->Stop();
    // The relative start falls long before frame 130000, so both other channels are stopped to
    // keep their impulses out of the rendered output.
    relative.channel->Stop();
    const uint64_t clock = manager->GetDSPClock();
    const std::vector<float> out = PumpAudio(*manager, unsigned(130000 - clock + 8));
    // The output holds two floats per frame, so the index is twice the frame distance. The element
    // at - 2 is the same channel one frame earlier and must still be silent.
    const size_t at = size_t(130000 - clock) * 2;
    EXPECT_EQ(0.0f, out[at - 2]);
    EXPECT_EQ(1.0f, out[at]);
    manager->RemoveSource(&absolute);
    manager->RemoveSource(&relative);
    manager->RemoveSource(&immediate);
    // The channels let go of the sound before the test's own handle is released, and the bank file
    // is removed last.
    absolute.channel = relative.channel = immediate.channel = SoundChannel();
    sound.Release();
    std::remove(path.c_str());
}

TEST_F(AudioManagerTest, PauseFlagsAnswerIsPausedByWhetherTheCallerIgnoresTheListenerPause)
{
    PumpedOutputScope output;
    Start();
    struct Case
    {
        // The ignore flag hides only the user pause: {true, false, true} answers false, while
        // {false, true, true} answers true because a system pause holds for every caller.
        bool user, system, ignore, paused;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {true, false, true, false}, {false, true, true, true}, {true, true, false, true}};
    for (const Case& c : cases)
    {
        // Both flags are set in every round, so no state carries over from the case before.
        manager->SetPause(c.user);
        manager->SetPausedBySystem(c.system);
        EXPECT_EQ(c.paused, manager->IsPaused(c.ignore)) << c.user << c.system << c.ignore;
    }
}

TEST_F(AudioManagerTest, ADeviceListChangeSelectsTheSavedDriverOrResetsTheSystemNextFrame)
{
    FMOD_PUMPED_OUTPUT_CONFIG config = PumpedOutputScope::Default();
    config.drivers.push_back(PumpedOutputScope::Driver("Headphones"));
    config.drivers.push_back(PumpedOutputScope::Driver("Broken"));
    PumpedOutputScope output(config);
    Start();
    // Kept to query the driver directly; it may be used only up to the update that re-initialises
    // the system, after which the manager is asked again.
    FMOD::System* system = manager->GetFMODSystem();
    int driver = -1;

    // A device-list change with a zero saved GUID selects driver 0.
    ASSERT_EQ(FMOD_OK, system->setDriver(1));
    FMOD_NotifyPumpedDeviceListChanged();
    manager->Update();
    ASSERT_EQ(FMOD_OK, system->getDriver(&driver));
    EXPECT_EQ(0, driver);

    // The saved device moved to a place that answers 60: the previous driver stays, a warning, and
    // the update that delivered the change re-initialises the system after the kit's update.
    ASSERT_TRUE(manager->SetOutputDriver(&config.drivers[1].guid));
    ASSERT_EQ(FMOD_OK, system->getDriver(&driver));
    EXPECT_EQ(1, driver);
    std::swap(config.drivers[1], config.drivers[2]);
    config.refusedDrivers = {2};
    output.Change(config);
    manager->DispatchConfigurationChanged();
    // The GUID is still that of the headphones, which the swap moved from index 1 to the refused
    // index 2, so the lookup succeeds and selecting the driver fails.
    EXPECT_FALSE(manager->SetOutputDriver(&config.drivers[2].guid));
    ASSERT_EQ(FMOD_OK, system->getDriver(&driver));
    EXPECT_EQ(1, driver);  // 60 keeps the previous driver
    // Created only now, so the count below covers just the messages of the next update.
    AudioLogRecorder log;
    static int s_Changes;
    s_Changes = 0;
    auto onChanged = [] { ++s_Changes; };
    GetGlobalCallbacks().onAudioConfigurationChanged.Register(onChanged);
    // The notification is acted on during Update, where selecting the saved device fails, the
    // warning is logged and the reset runs within the same call. That is why no reset is pending
    // afterwards and one event was counted.
    FMOD_NotifyPumpedDeviceListChanged();
    manager->Update();
    GetGlobalCallbacks().onAudioConfigurationChanged.Unregister(onChanged);
    EXPECT_EQ(1u, log.Count("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system."));
    EXPECT_FALSE(manager->IsResetPending());
    EXPECT_EQ(1, s_Changes);  // the re-initialisation's event
    ASSERT_NE(nullptr, manager->GetFMODSystem());
}

TEST_F(AudioManagerTest, FrameAndFixedStepsReachMixersListenersAndActiveSourcesInOrder)
{
    PumpedOutputScope output;
    Start();
    RecordingSource source("source");
    RecordingListener listener;
    RecordingMixer mixer;
    manager->AddActiveSource(&source);
    manager->AddListener(&listener);
    manager->AddMixer(&mixer);
    manager->Update();
    manager->FixedUpdate();
    // The frame step goes through mixers, listeners and then sources; the fixed step reaches
    // listeners before sources and adds no mixer entry.
    const std::vector<std::string> expected = {"mixer update", "listener update", "source update", "listener fixed update", "source fixed update"};
    EXPECT_EQ(expected, AudioEvents());
    EXPECT_EQ(1u, GetAudioHostRecord().flags.load() & 1u);
    // The only listener added has become the active one without a separate call.
    EXPECT_EQ(&listener, manager->GetActiveListener());
    manager->RemoveSource(&source);
    manager->RemoveListener(&listener);
    manager->RemoveMixer(&mixer);
}
