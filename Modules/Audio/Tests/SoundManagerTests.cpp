// Sound handles, the sound manager and sound channels on a running manager over the pumped output.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"

using contentbuilder::BankSignal;
using contentbuilder::BankSubSound;
using contentbuilder::WriteSoundBank;

namespace
{
    // Stands for the clip that a link points back to. Tests set the resource and the compression;
    // the length of 1 second and the 48000 Hz are fixed, and AACClipsLoopPastTheEncoderPriming
    // computes with them.
    class ClipDouble : public SoundClipOwner
    {
    public:
        StreamedResource GetStreamedResource() const override { return resource; }
        int GetCompressionFormat() const override { return compression; }
        float GetLengthSeconds() const override { return 1.0f; }
        int GetFrequency() const override { return 48000; }
        int GetInstanceID() const override { return 0; }
        void RestoreAfterPlayMode() override {}
        void OnBeforeDomainUnload() override {}
        void ReleaseOwnHandleIfSame(const SoundHandle&) override {}
        StreamedResource resource;
        int compression = 0;
    };

    // The file system and the pumped output are members, so they exist before SetUp wakes the
    // manager and go away only after TearDown has deleted it.
    class SoundManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetSoundManager());
            sounds = manager->GetSoundManager();
            // Sub-sound 0 is mono with 2205 frames at 22050 Hz, which is 100 ms; sub-sound 1 is
            // stereo with 480 frames at 48000 Hz, which is 10 ms. Tests pick between them by index
            // and check rates and lengths against these numbers.
            bank = WriteTemporaryFile(WriteSoundBank({{BankSignal::kSine, 22050, 1, false, 2205}, {BankSignal::kRamp, 48000, 2, true, 480}}), ".bank");
        }
        void TearDown() override
        {
            DeleteAudioManager(manager);
            std::remove(bank.c_str());
        }
        StreamedResource Bank() const { return StreamedResource{core::string(bank.c_str()), 0, 0}; }
        FMOD::System* Kit() const { return manager->GetFMODSystem(); }
        void WaitForOpen(SoundHandle& handle)
        {
            // Validity is tested first because an update can destroy a failed instance and leave
            // the handle empty. The loop also ends after 60 seconds, so callers have to check the
            // state themselves. The updates run on this thread, since a finished background open
            // is taken over only by Update.
            for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); handle.IsValid() && handle.GetLoadState() != SoundHandle::kLoaded && handle.GetLoadState() != SoundHandle::kFailed && std::chrono::steady_clock::now() < deadline;)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sounds->Update();
            }
        }

        AudioFileSystemScope files;
        PumpedOutputScope output;
        AudioManager* manager = nullptr;
        SoundManager* sounds = nullptr;
        std::string bank;
    };
}

TEST_F(SoundManagerTest, EqualSoundsShareALoadedInstanceButOneChannelSoundsNeverShareAndCloneOnASecondPlay)
{
    // These two requests agree in file, sub-sound and mode, so they get one instance; the next two
    // each change one of these and get their own.
    SoundHandle a = sounds->GetHandle(Bank(), 0, FMOD_LOOP_OFF, 0, nullptr, false);
    SoundHandle b = sounds->GetHandle(Bank(), 0, FMOD_LOOP_OFF, 0, nullptr, false);
    SoundHandle otherSub = sounds->GetHandle(Bank(), 1, FMOD_LOOP_OFF, 0, nullptr, false);
    SoundHandle otherMode = sounds->GetHandle(Bank(), 0, FMOD_LOOP_NORMAL, 0, nullptr, false);
    ASSERT_EQ(SoundHandle::kLoaded, a.GetLoadState());  // a blocking open is loaded at once
    EXPECT_EQ(a.GetInstance(), b.GetInstance());
    EXPECT_NE(a.GetInstance(), otherSub.GetInstance());
    EXPECT_NE(a.GetInstance(), otherMode.GetInstance());
    EXPECT_FLOAT_EQ(100.0f, a.GetLengthMS());

    // The fourth argument is now 1, which makes a one channel sound: even two identical requests
    // are kept apart.
    SoundHandle stream1 = sounds->GetHandle(Bank(), 0, FMOD_LOOP_OFF, 1, nullptr, false);
    SoundHandle stream2 = sounds->GetHandle(Bank(), 0, FMOD_LOOP_OFF, 1, nullptr, false);
    EXPECT_NE(stream1.GetInstance(), stream2.GetInstance());
    // The first play takes the handle's own instance. The second finds it in use and gets a clone,
    // which the original links through m_CloneNext.
    SoundChannel first = stream1.CreateChannel(false);
    SoundChannel second = stream1.CreateChannel(false);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(stream1.GetInstance(), first->GetSoundHandle().GetInstance());
    SoundHandle::Instance* clone = second->GetSoundHandle().GetInstance();
    EXPECT_NE(stream1.GetInstance(), clone);
    EXPECT_EQ(clone, stream1.GetInstance()->m_CloneNext);
}

TEST_F(SoundManagerTest, AChannelQueuedWhileItsSoundLoadsStartsWithItsBufferedValuesBeforeItIsUnpaused)
{
    // With the stream thread held, the open can't finish, so everything up to the release below
    // runs against a sound that is surely still loading.
    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(true));
    SoundHandle handle = sounds->GetHandle(Bank(), 0, FMOD_LOOP_OFF | FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_EQ(SoundHandle::kLoadingContainer, handle.GetLoadState());
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // No kit channel exists yet, so the channel answers for itself: virtual and not playing.
    bool flag = true;
    EXPECT_EQ(FMOD_OK, channel->isVirtual(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(FMOD_OK, channel->setPan(-0.5f));
    EXPECT_EQ(FMOD_OK, channel->setMute(true));
    EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 99999));
    EXPECT_EQ(FMOD_OK, channel->setPriority(7));
    // Plain field writes with no UpdateVolume after them; the start itself has to pick them up.
    channel->m_SourceVolume = 0.5f;
    channel->m_Pitch = 2.0f;
    // An update while the open is still pending must not start the channel early.
    sounds->Update();
    EXPECT_EQ(nullptr, channel->GetFMODChannel());

    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(false));
    WaitForOpen(handle);
    ASSERT_EQ(SoundHandle::kLoaded, handle.GetLoadState());
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    // The pan, mute, priority, volume, frequency and pause locals start with values other than the
    // expected ones, so a getter that writes nothing is noticed.
    float pan = 0, volume = 0, frequency = 0;
    bool mute = false, paused = true;
    int priority = 0;
    unsigned int hi = 1, lo = 0;
    ASSERT_EQ(FMOD_OK, kit->getPan(&pan));
    ASSERT_EQ(FMOD_OK, kit->getMute(&mute));
    ASSERT_EQ(FMOD_OK, kit->getPriority(&priority));
    ASSERT_EQ(FMOD_OK, kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &hi, &lo));
    ASSERT_EQ(FMOD_OK, kit->getVolume(&volume));
    ASSERT_EQ(FMOD_OK, kit->getFrequency(&frequency));
    ASSERT_EQ(FMOD_OK, kit->getPaused(&paused));
    EXPECT_EQ(-0.5f, pan);
    EXPECT_TRUE(mute);
    EXPECT_EQ(7, priority);
    // The end clock was set as high word 0 and low word 99999, so the low word carries the whole
    // value.
    EXPECT_EQ(99999u, lo);
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(44100.0f, frequency);  // pitch 2 on a 22050 Hz sound
    EXPECT_FALSE(paused);
}

TEST_F(SoundManagerTest, ALastHandleDroppedWhileLoadingDoesNotDisposeAndAFailedLoadIsDisposedByTheNextUpdate)
{
    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(true));
    // Kept past the handle's life only to compare addresses; it is not dereferenced.
    SoundHandle::Instance* instance = nullptr;
    {
        SoundHandle handle = sounds->GetHandle(Bank(), 0, FMOD_NONBLOCKING, 0, nullptr, false);
        instance = handle.GetInstance();
    }
    // The open is still running, so the instance has to stay in the loading list although nobody
    // holds it any more. Disposing of it here would free a sound the stream thread is about to
    // work on.
    EXPECT_EQ(1u, sounds->m_Loading.size());
    EXPECT_TRUE(sounds->m_Disposed.empty());
    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(false));
    // WaitForOpen needs a handle and none is left, so the loop watches the loaded list instead.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); sounds->m_Loaded.empty() && std::chrono::steady_clock::now() < deadline;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sounds->Update();
    }
    ASSERT_EQ(1u, sounds->m_Loaded.size());
    EXPECT_EQ(instance, sounds->m_Loaded[0]);

    // A file that is no sound: refused at the non-blocking open's end, then disposed.
    AudioLogRecorder log;
    const std::string junk = WriteTemporaryFile({'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}, ".bin");
    SoundHandle bad = sounds->GetHandle(StreamedResource{core::string(junk.c_str()), 0, 0}, 0, FMOD_NONBLOCKING, 0, nullptr, false);
    EXPECT_EQ(SoundHandle::kLoadingContainer, bad.GetLoadState());
    WaitForOpen(bad);
    EXPECT_FALSE(bad.IsValid());  // failed, disposed and destroyed by the update
    // Playing through an empty handle gives an empty channel instead of failing hard.
    EXPECT_FALSE(bad.CreateChannel(false).IsValid());
    // Blocking, the same bytes are refused at once, after the retry without the bank suggestion.
    SoundHandle refused = sounds->GetHandle(StreamedResource{core::string(junk.c_str()), 0, 0}, 0, 0, 0, nullptr, false);
    EXPECT_FALSE(refused.IsValid());
    // The recorder has covered both opens of this file, so a count of 1 shows that the retry does
    // not log a second time and that the background failure does not use this message.
    EXPECT_EQ(1u, log.Count("Error: Cannot create FMOD::Sound instance for resource " + junk + ", (Unsupported file or audio format.)"));
    std::remove(junk.c_str());
}

TEST_F(SoundManagerTest, ASoundWhoseResourceFileDoesNotReadMarksTheDataDamagedAndOneWithoutAFileDoesNot)
{
    const std::string junk = WriteTemporaryFile({'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}, ".bin");
    // Built from the name of a file just made, so it lies in an existing directory and only the
    // file itself is missing.
    const std::string absent = junk + ".absent";
    struct Case
    {
        const char* what;
        std::string path;
        FMOD_MODE mode;
        const char* problem;  // what the note says; nullptr: no note
    };
    const Case cases[] = {
        {"bytes that are no sound, opened at once", junk, FMOD_DEFAULT, "does not read: Unsupported file or audio format."},
        {"bytes that are no sound, opened in the background", junk, FMOD_NONBLOCKING, "does not read: its open failed while it loaded"},
        {"a resource file that is not there", absent, FMOD_DEFAULT, "does not read: File not found."},
        {"a sound with no resource file", "", FMOD_DEFAULT, nullptr},
    };
    AudioLogRecorder log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The damage note is process-wide. Without clearing it before each row, the last row,
        // which expects none, would see the note of the row before.
        ClearDamagedDataFile();
        SoundHandle handle = sounds->GetHandle(StreamedResource{core::string(c.path.c_str()), 0, 0}, 0, c.mode, 0, nullptr, false);
        // The blocking rows are settled when GetHandle returns, so this waits only for the
        // background one.
        WaitForOpen(handle);
        EXPECT_FALSE(handle.IsValid());
        const DamagedDataFile damage = GetDamagedDataFile();
        if (c.problem == nullptr)
        {
            EXPECT_EQ("", damage.path);
            continue;
        }
        // The note holds the absolute path, so the expected one goes through the same conversion.
        // The "0 to 0" in the text comes from the zero offset and size passed above.
        EXPECT_EQ(PathToAbsolutePath(core::string(c.path.c_str())).c_str(), damage.path);
        EXPECT_EQ(std::string("The sound at bytes 0 to 0 ") + c.problem, damage.problem);
    }
    ClearDamagedDataFile();
    std::remove(junk.c_str());
}

TEST_F(SoundManagerTest, PlaysOfADisposedSoundAreRefusedAndUnloadClipReturnsAfterRelease)
{
    ClipDouble owner;
    owner.resource = Bank();
    SoundClipLink* clip = SoundClipLink::Create(&owner);
    // Passing the link ties the instance to this clip, which is how UnloadClip can find it later.
    SoundHandle handle = sounds->GetHandle(Bank(), 0, 0, 0, clip, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    SoundChannel playing = handle.CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    // With a single registered clip the list's head is the clip itself; UnloadClip must take it
    // out again, or the head would point at a link that is released below.
    sounds->RegisterModifiedClip(clip);
    EXPECT_EQ(clip, sounds->m_ModifiedFirst);

    AudioLogRecorder log;
    // Disposed while a handle and a playing channel still refer to it. The instance stays in
    // memory, so a new handle can be made from the raw pointer, but each play through that handle
    // is refused and logged.
    sounds->DisposeSound(instance);
    SoundHandle stillThere(instance);
    EXPECT_FALSE(stillThere.CreateChannel(false).IsValid());
    EXPECT_FALSE(stillThere.CreateChannel(false).IsValid());
    EXPECT_EQ(2u, log.Count("Error: Trying to play disposed sound!"));
    stillThere = SoundHandle();

    // Returns with the sound already gone, not merely queued: both lists are empty at once,
    // without an Update, and the handle and channel declared above have become invalid.
    sounds->UnloadClip(clip);
    EXPECT_TRUE(sounds->m_Loaded.empty());
    EXPECT_TRUE(sounds->m_Disposed.empty());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(playing.IsValid());  // its channel was stopped with the sound
    EXPECT_EQ(nullptr, sounds->m_ModifiedFirst);
    // The owner is a local of this test, so the link is detached from it before its reference is
    // given up; a link that lived on would otherwise point into a dead stack frame.
    clip->owner = nullptr;
    clip->Release();
}

TEST_F(SoundManagerTest, PastTheVirtualVoiceCountAPlayIsRefusedWithAWarning)
{
    // The fixture's manager is already awake, so a new one gets its voice count before
    // AwakeAfterLoad starts it. The sound manager belongs to the old manager and must be fetched
    // again; TearDown deletes the replacement.
    DeleteAudioManager(manager);
    manager = MakeAudioManager();
    manager->m_VirtualVoiceCount = 1;
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    sounds = manager->GetSoundManager();
    SoundHandle handle = sounds->GetHandle(Bank(), 0, 0, 0, nullptr, false);
    AudioLogRecorder log;
    // With a count of 1 this play takes the only voice, and the next has none left. The refusal is
    // an empty channel and one warning.
    SoundChannel first = handle.CreateChannel(false);
    SoundChannel second = handle.CreateChannel(false);
    EXPECT_TRUE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(1u, log.Count("Ran out of virtual channels. Sound will not be played."));
}

TEST_F(SoundManagerTest, ChannelVolumeCombinesItsFactorsAndStoppingTwiceIsSafe)
{
    SoundHandle handle = sounds->GetHandle(Bank(), 0, 0, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* kit = channel->GetFMODChannel();
    struct Case
    {
        // With flag 1 all three factors multiply: 0.5 x 0.5 x 0.5 = 0.125. With flag 0 one of them
        // drops out and 0.25 remains. The last row gives 1 x 0.2 x 3 = 0.6, which shows that a
        // scale above 1 is not clamped before it is multiplied.
        float source, attenuation, scale;
        uint32_t flags;
        float expected;
    } cases[] = {{0.5f, 0.5f, 0.5f, 1, 0.125f}, {0.5f, 0.5f, 0.5f, 0, 0.25f}, {1.0f, 0.2f, 3.0f, 1, 0.6f}};
    for (const Case& c : cases)
    {
        channel->m_SourceVolume = c.source;
        channel->m_DistanceAttenuation = c.attenuation;
        channel->m_OneShotVolumeScale = c.scale;
        channel->m_Flags = c.flags;
        channel->UpdateVolume();
        float volume = 0;
        ASSERT_EQ(FMOD_OK, kit->getVolume(&volume));
        EXPECT_FLOAT_EQ(c.expected, volume);
    }
    // Both variables refer to one instance, so stopping through either must empty both and remove
    // the channel from the manager's list.
    SoundChannel copy = channel;
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    if (copy.IsValid())
        copy->Stop();  // the second stop reaches no instance
    EXPECT_TRUE(sounds->m_Channels.empty());
}

TEST_F(SoundManagerTest, ACallFromAnotherThreadLogsTheMainThreadErrorWithItsSignature)
{
    SoundHandle handle = sounds->GetHandle(Bank(), 0, 0, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    AudioLogRecorder log;
    // This only fills the field; the kit would get 0.25 from UpdateVolume. Reading 1 at the end
    // therefore shows that the call returned before touching the kit.
    channel->m_SourceVolume = 0.25f;
    // Joined at once, so the two threads do not use the channel at the same time and the log is
    // complete when it is counted.
    std::thread([&] { channel->UpdateVolume(); }).join();
    EXPECT_EQ(1u, log.Count("Function void SoundChannelInstance::UpdateVolume() may only be called from main thread!"));
    float volume = 0;
    ASSERT_EQ(FMOD_OK, channel->GetFMODChannel()->getVolume(&volume));
    EXPECT_EQ(1.0f, volume);  // after the error the call does nothing
}

TEST_F(SoundManagerTest, AACClipsLoopPastTheEncoderPriming)
{
    ClipDouble owner;
    owner.compression = 7;
    SoundClipLink* clip = SoundClipLink::Create(&owner);
    // The bank holds just 480 frames for this sub-sound, so the loop end can't come from there.
    // The owner's 1 second at 48000 Hz gives 48000 frames; shifted by the 2112 priming frames, the
    // loop runs from 2112 to 50112.
    SoundHandle handle = sounds->GetHandle(Bank(), 1, 0, 0, clip, false);
    unsigned int start = 0, end = 0;
    ASSERT_EQ(FMOD_OK, handle.GetInstance()->m_FSB->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(2112u, start);
    EXPECT_EQ(48000u + 2112u, end);
    // The sound was opened with this clip, so its handle is released while the link still exists.
    handle.Release();
    clip->owner = nullptr;
    clip->Release();
}

TEST_F(SoundManagerTest, AChannelDeferredBecauseItsSoundWasNotReadyStartsOnceItIs)
{
    // A non-blocking sound handed in as loaded while its open still runs: the play is deferred.
    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(true));
    FMOD_CREATESOUNDEXINFO info{};
    // The kit requires the structure's size here and refuses one left at zero.
    info.cbsize = sizeof(info);
    SoundHandle handle;
    // Called directly, since GetHandle would put a non-blocking open on the loading list and the
    // channel would wait there without the kit being asked to play.
    ASSERT_EQ(FMOD_OK, sounds->CreateSoundInternal(bank.c_str(), FMOD_NONBLOCKING, &info, handle, 0, nullptr));
    AudioLogRecorder log;
    SoundChannel channel = handle.CreateChannel(false);
    // A deferred play still gives a valid channel, unlike a refused one; only its kit channel is
    // missing until a later update succeeds.
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(1u, log.Count("Streaming system overload -- deferring playback. FMOD Error: Operation could not be performed because specified sound/DSP connection is not ready."));
    EXPECT_EQ(nullptr, channel->GetFMODChannel());
    ASSERT_EQ(FMOD_OK, Kit()->holdStreamThread(false));
    // Also ends when the channel becomes invalid, so a play that was dropped fails the assertion
    // below at once instead of using up the 60 seconds.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); channel.IsValid() && channel->GetFMODChannel() == nullptr && std::chrono::steady_clock::now() < deadline;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sounds->Update();
    }
    ASSERT_TRUE(channel.IsValid());
    EXPECT_NE(nullptr, channel->GetFMODChannel());
}

// Sound files inside the player's data archive open through the engine's file system: a bank at an
// offset inside the archive plays like a loose one.
TEST_F(SoundManagerTest, ABankInsideTheDataArchiveOpensThroughTheEngineFileSystem)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/velto-audio-data-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string data = pattern;
    archivewriter::ArchiveWriter archive;
    archive.options.blockCompression = {archivewriter::kStored};
    archive.AddFile("sounds.bank", WriteSoundBank({{BankSignal::kImpulse, 48000, 1, true, 8}}), 0);
    ASSERT_TRUE(archive.WriteFile(data + "/data.velto3d", archivewriter::kLayoutVeltoFS));
    // Mounted under the directory, so data + "/sounds.bank" resolves into the archive although no
    // such file is on disk.
    ASSERT_TRUE(GetFileSystem()->MountDataArchive(data.c_str(), (data + "/data.velto3d").c_str()));
    {
        SoundHandle handle = sounds->GetHandle(StreamedResource{core::string((data + "/sounds.bank").c_str()), 0, 0}, 0, FMOD_LOOP_OFF, 0, nullptr, false);
        ASSERT_EQ(SoundHandle::kLoaded, handle.GetLoadState());
        SoundChannel channel = handle.CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        const std::vector<float> out = PumpAudio(*manager, 16);
        // The samples are interleaved stereo: out[0] is the left sample of frame 0 and out[2] that
        // of frame 1. The impulse is 1 in its first frame and 0 after it, so a wrong offset into
        // the archive would show here.
        EXPECT_EQ(1.0f, out[0]);
        EXPECT_EQ(0.0f, out[2]);
    }
    // The handle and channel ended with the block above. Flushing destroys the sound left behind,
    // so that it no longer has the bank open when the archive is unmounted.
    sounds->FlushDisposedSounds();
    EXPECT_TRUE(GetFileSystem()->UnmountDataArchive());
    // rmdir removes only an empty directory, so the archive goes first.
    std::remove((data + "/data.velto3d").c_str());
    rmdir(data.c_str());
}
