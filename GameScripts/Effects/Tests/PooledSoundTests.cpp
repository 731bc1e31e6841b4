// The pooled sounds: their source in step with the request and the board's effects pair, looping and
// replayed requests, requests without clips, varied one-shots, stopping and releasing, the range;
// the developer tester's keys; and the steady state of taking, playing and giving back sounds.
#include <memory>
#include <set>
#include <string>

#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/Harness/SteadyAllocation.h"

namespace ve = VeltoEngine;

namespace
{
    class PooledSoundTest : public EffectsWorldTest
    {
    protected:
        SoundBoard* BoardWithOnePool(int32_t count)
        {
            SoundBoard* board = NewBoard();
            AddPool(board, "Default", 0, NewSoundPrefab("PooledSound"), count);
            Activate(board);
            return board;
        }
        SoundRequest* Request(std::initializer_list<ve::AudioClip*> clips, bool loop, float volume = 1.0f, float pitch = 1.0f)
        {
            SoundRequest* request = NewSoundRequest();
            request->clips = ClipList(clips);
            request->loop = loop;
            request->volume = volume;
            request->pitch = pitch;
            return request;
        }
        std::string ClipName(PooledSound* sound)
        {
            ::AudioClip* clip = Native(sound->source)->GetAudioClip();
            return clip != nullptr ? clip->GetName() : "";
        }
    };

    // The keys a frame reports as pressed.
    std::set<int32_t> g_KeysDown;
    bool PooledSoundKeyDown(int32_t key) { return g_KeysDown.count(key) != 0; }
}

// The source's volume is the request's times the board's effects volume, its pitch likewise; a
// change of either side reaches the source on the next frame.
TEST_F(PooledSoundTest, TheSourceFollowsTheRequestTimesTheBoardsEffectsPair)
{
    SoundBoard* board = BoardWithOnePool(1);
    PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
    PooledSound_Play(sound, Request({ToneClip(5.0f)}, true));
    const struct
    {
        float requestVolume, boardVolume, requestPitch, boardPitch;
    } cases[] = {{0.3f, 0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.5f, 1.5f}, {0.8f, 0.0f, 1.2f, 0.5f}, {1.0f, 0.25f, 2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        sound->request->volume = c.requestVolume;
        sound->request->pitch = c.requestPitch;
        board->effectsVolume = c.boardVolume;
        board->effectsPitch = c.boardPitch;
        Step();
        EXPECT_FLOAT_EQ(c.requestVolume * c.boardVolume, Native(sound->source)->GetVolume()) << c.requestVolume << " x " << c.boardVolume;
        EXPECT_FLOAT_EQ(c.requestPitch * c.boardPitch, Native(sound->source)->GetPitch()) << c.requestPitch << " x " << c.boardPitch;
    }
}

// A looping request plays one clip on and on with no watcher.
TEST_F(PooledSoundTest, ALoopingRequestPlaysOneClipWithoutAWatcher)
{
    SoundBoard* board = BoardWithOnePool(1);
    PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
    PooledSound_Play(sound, Request({ToneClip(0.2f, "Loop")}, true));
    EXPECT_EQ(nullptr, sound->replayRoutine);
    EXPECT_TRUE(Native(sound->source)->GetLoop());
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_GT(Step(), 0.0f) << frame;
    EXPECT_EQ("Loop", ClipName(sound));
}

// A non-looping request of three clips keeps playing drawn clips back to back (a frame's gap at
// most) until each of the three ways of ending it.
TEST_F(PooledSoundTest, ANonLoopingRequestReplaysDrawnClipsUntilStopped)
{
    const char* endings[] = {"Stop", "StopNow", "Release"};
    for (const char* ending : endings)
    {
        SoundBoard* board = BoardWithOnePool(1);
        PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
        PooledSound_Play(sound, Request({ToneClip(0.1f, "A"), ToneClip(0.1f, "B"), ToneClip(0.1f, "C")}, false));
        EXPECT_NE(nullptr, sound->replayRoutine) << ending;
        int silentRun = 0, longestSilence = 0;
        std::set<std::string> heard;
        for (int frame = 0; frame < 40; ++frame)
        {
            const bool sounding = Step() > 0.0f;
            silentRun = sounding ? 0 : silentRun + 1;
            longestSilence = std::max(longestSilence, silentRun);
            heard.insert(ClipName(sound));
        }
        EXPECT_LE(longestSilence, 1) << ending;
        EXPECT_GE(heard.size(), 2u) << ending << ": drawn anew for every replay";
        if (std::string(ending) == "Stop")
            PooledSound_Stop(sound);
        else if (std::string(ending) == "StopNow")
            PooledSound_StopNow(sound);
        else
            PooledSound_Release(sound, false);
        EXPECT_EQ(0.0f, StepFor(0.5f)) << ending;
        ve::Object_DestroyImmediate(ve::Component_get_gameObject(board));
    }
}

// A request without clips plays nothing and the sound stays marked playing.
TEST_F(PooledSoundTest, ARequestWithoutClipsPlaysNothingAndStaysPlaying)
{
    SoundBoard* board = BoardWithOnePool(1);
    PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
    PooledSound_Play(sound, Request({}, false));
    EXPECT_TRUE(sound->playing);
    EXPECT_TRUE(IsActive(sound));
    EXPECT_EQ(0.0f, StepFor(0.3f));
    EXPECT_TRUE(sound->playing);
}

// With vary on, every one-shot draws a volume in [0.6, 1.4] and a pitch in [0.9, 1.1] (before the
// board's factors); Release clears vary for the next holder.
TEST_F(PooledSoundTest, VariedOneShotsDrawWithinTheSpreadsAndReleaseClearsVary)
{
    SoundBoard* board = BoardWithOnePool(1);
    PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
    sound->vary = true;
    ve::AudioClip* tone = ToneClip(0.05f);
    float lowest = 2.0f, highest = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        PooledSound_PlayClip(sound, tone, 1.0f);
        const SoundRequest* request = sound->request;
        ASSERT_GE(request->volume, 0.6f);
        ASSERT_LE(request->volume, 1.4f);
        ASSERT_GE(request->pitch, 0.9f);
        ASSERT_LE(request->pitch, 1.1f);
        EXPECT_FLOAT_EQ(std::min(1.0f, request->volume), Native(sound->source)->GetVolume()) << "a source's volume stops at 1";
        EXPECT_FLOAT_EQ(request->pitch, Native(sound->source)->GetPitch());
        lowest = std::min(lowest, request->volume);
        highest = std::max(highest, request->volume);
    }
    EXPECT_LT(lowest, 0.8f);
    EXPECT_GT(highest, 1.2f);
    EXPECT_GT(Step(), 0.0f);
    PooledSound_Release(sound, false);
    EXPECT_FALSE(sound->vary);
}

// Stop silences, destroys the follower and deactivates, but the sound stays taken until released.
TEST_F(PooledSoundTest, StopKeepsTheSoundOutOfItsPoolUntilReleased)
{
    SoundBoard* board = BoardWithOnePool(2);
    PooledSound* sound = SoundBoard_PlayAttached(board, ToneClip(5.0f), TransformOf(NewGameObject("Parent")), 0, nullptr, 1.0f, 1.0f);
    ASSERT_NE(nullptr, sound);
    EXPECT_GT(Step(), 0.0f);
    PooledSound_Stop(sound);
    EXPECT_FALSE(IsActive(sound));
    EXPECT_FALSE(sound->playing);
    EXPECT_EQ(0.0f, Step());
    EXPECT_FALSE(ve::Object_op_Implicit(ve::GameObject_GetComponent<Follower>(ve::Component_get_gameObject(sound))));
    EXPECT_EQ(1, IdleCount(board, 0));
    EXPECT_EQ(1, BusyCount(board, 0));
    PooledSound_Release(sound, false);
    EXPECT_EQ(2, IdleCount(board, 0));
    EXPECT_EQ(0, BusyCount(board, 0));
}

// A maximum distance above 0 becomes the source's; -1 leaves the source's own.
TEST_F(PooledSoundTest, OnlyAPositiveMaxDistanceReplacesTheSources)
{
    SoundBoard* board = BoardWithOnePool(1);
    PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
    Native(sound->source)->MaxDistance = 42.0f;
    SoundRequest* request = Request({ToneClip(1.0f)}, true);
    PooledSound_Play(sound, request);
    EXPECT_FLOAT_EQ(42.0f, Native(sound->source)->MaxDistance);
    request->maxDistance = 30.0f;
    PooledSound_Play(sound, request);
    EXPECT_FLOAT_EQ(30.0f, Native(sound->source)->MaxDistance);
}

// The tester: Space takes an attached sound, Space again releases it; M plays a one-shot on the
// effects source, K stops it; disabling the tester releases the sound it holds.
TEST_F(PooledSoundTest, TheTesterTakesAndReleasesOnSpacePlaysOnMAndStopsOnK)
{
    CallDouble keys("VeltoEngine.Input::GetKeyDownInt(System.Int32)", reinterpret_cast<const void*>(&PooledSoundKeyDown));
    SoundBoard* board = BoardWithOnePool(2);
    GameObject* holder = NewGameObject("Tester", false);
    auto* tester = AddGameScript<SoundTester>("SoundTester", holder);
    tester->testClip = ToneClip(5.0f);
    holder->Activate();
    Step();
    const ve::Vector3 start = PositionOf(tester);

    g_KeysDown = {32};
    Step();
    g_KeysDown.clear();
    ASSERT_NE(nullptr, tester->currentSound);
    EXPECT_TRUE(tester->playing);
    EXPECT_EQ(1, BusyCount(board, 0));
    EXPECT_GT(Step(), 0.0f);
    g_KeysDown = {32};
    Step();
    g_KeysDown.clear();
    EXPECT_FALSE(tester->playing);
    EXPECT_EQ(0, BusyCount(board, 0));
    EXPECT_EQ(0.0f, Step());

    g_KeysDown = {109};
    Step();
    g_KeysDown.clear();
    EXPECT_GT(Step(), 0.0f) << "the one-shot";
    g_KeysDown = {107};
    Step();
    g_KeysDown.clear();
    EXPECT_EQ(0.0f, Step());

    g_KeysDown = {32};
    Step();
    g_KeysDown.clear();
    EXPECT_EQ(1, BusyCount(board, 0));
    ve::Behaviour_set_enabled(tester, false);
    EXPECT_EQ(0, BusyCount(board, 0));
    EXPECT_EQ(2, IdleCount(board, 0));

    const ve::Vector3 end = PositionOf(tester);
    EXPECT_GT(end.z - start.z, 0.5f) << "it drives forward at 5 units a second";
}

// After warm-up, a thousand cycles of taking a sound, playing a one-shot on it and giving it back
// allocate no managed memory.
TEST_F(PooledSoundTest, TakingPlayingAndGivingBackAllocatesNothingInTheSteadyState)
{
    SoundBoard* board = BoardWithOnePool(4);
    ve::AudioClip* tone = ToneClip(0.05f);
    const auto cycle = [&] {
        PooledSound* sound = SoundBoard_AcquireSound(board, 0, nullptr);
        PooledSound_PlayClip(sound, tone, 1.0f);
        PooledSound_Release(sound, false);
    };
    for (int i = 0; i < 20; ++i)
        cycle();
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int i = 0; i < 1000; ++i)
                      cycle();
              }));
    EXPECT_EQ(4, IdleCount(board, 0));
}
