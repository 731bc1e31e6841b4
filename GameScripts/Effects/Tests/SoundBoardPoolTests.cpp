// The sound board's pools and placed sounds: filling, taking by key and name with the first pool as
// overflow, the busy registry, giving back, StopAll, sounds riding with a parent or standing at a
// point, and the positional one-shot's countdown.
#include <cstdlib>
#include <string>

#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace ve = VeltoEngine;

namespace
{
    class SoundBoardPoolTest : public EffectsWorldTest
    {
    protected:
        // The fixture's board: pools "Default" (key 0), "Attached" (1), "Loop" (2), "Positional" (3)
        // of the given sizes.
        SoundBoard* BoardWithPools(int32_t defaults, int32_t attached, int32_t loops, int32_t positional)
        {
            SoundBoard* board = NewBoard();
            ve::Transform* prefab = NewSoundPrefab("PooledSound");
            AddPool(board, "Default", 0, prefab, defaults);
            AddPool(board, "Attached", 1, prefab, attached);
            AddPool(board, "Loop", 2, prefab, loops);
            AddPool(board, "Positional", 3, prefab, positional);
            Activate(board);
            return board;
        }
        managed::ListObject* Queue(SoundBoard* board, int32_t poolIndex)
        {
            return SoundPool_GetQueue(managed::ListOf<SoundPool*>(SoundBoard_GetPools(board))[poolIndex]);
        }
        Follower* FollowerOf(PooledSound* sound) { return ve::GameObject_GetComponent<Follower>(ve::Component_get_gameObject(sound)); }
        static void ExpectNear(ve::Vector3 expected, ve::Vector3 actual, const char* where)
        {
            EXPECT_NEAR(expected.x, actual.x, 1e-4f) << where;
            EXPECT_NEAR(expected.y, actual.y, 1e-4f) << where;
            EXPECT_NEAR(expected.z, actual.z, 1e-4f) << where;
        }
    };

    std::string TextOf(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
}

// Every instance is the prefab's clone named with a number below 999999, a child of the board,
// inactive in its pool's queue and told its pool's key and name.
TEST_F(SoundBoardPoolTest, FillPoolsMakesNumberedInactiveChildrenInTheirQueues)
{
    SoundBoard* board = BoardWithPools(3, 2, 0, 1);
    const int32_t expected[4] = {3, 2, 0, 1};
    ve::Transform* boardTransform = ve::Component_get_transform(board);
    for (int32_t pool = 0; pool < 4; ++pool)
    {
        ASSERT_EQ(expected[pool], IdleCount(board, pool)) << pool;
        managed::ListOf<PooledSound*> idle(Queue(board, pool));
        for (int32_t i = 0; i < idle.Count(); ++i)
        {
            PooledSound* sound = idle[i];
            EXPECT_FALSE(IsActive(sound));
            ASSERT_TRUE(ve::Object_op_Implicit(sound->source));
            EXPECT_EQ(ve::Component_get_gameObject(sound), ve::Component_get_gameObject(sound->source)) << "the clone's own source";
            EXPECT_EQ(boardTransform, ve::Transform_get_parent(ve::Component_get_transform(sound)));
            EXPECT_EQ(pool, sound->poolKey);
            EXPECT_EQ(TextOf(managed::ListOf<SoundPool*>(SoundBoard_GetPools(board))[pool]->name), TextOf(sound->poolName));
            const std::string name = TextOf(ve::Object_get_name(sound));
            const std::string prefix = "PooledSound(Clone)";
            ASSERT_EQ(0u, name.find(prefix)) << name;
            const std::string number = name.substr(prefix.size());
            ASSERT_FALSE(number.empty()) << name;
            EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789")) << name;
            EXPECT_LE(std::atol(number.c_str()), 999998) << name;
        }
    }
    EXPECT_EQ(0, BusyEntries(board));
}

// A prefab without a PooledSound makes one instance, which is destroyed and logged; the pools after
// it still fill.
TEST_F(SoundBoardPoolTest, APrefabWithoutAPooledSoundLeavesItsPoolEmptyAndTheNextFills)
{
    SoundBoard* board = NewBoard();
    AddPool(board, "Broken", 0, NewSoundPrefab("Mute", false), 4);
    AddPool(board, "Good", 1, NewSoundPrefab("PooledSound"), 2);
    ScriptLogCapture log;
    Activate(board);
    EXPECT_TRUE(log.Contains(std::string(SoundBoardText::kPrefabWithoutSound) + "Mute")) << ::testing::PrintToString(log.messages);
    EXPECT_EQ(0, IdleCount(board, 0));
    EXPECT_EQ(2, IdleCount(board, 1));
    EXPECT_EQ(2, ve::Transform_get_childCount(ve::Component_get_transform(board)) - 2) << "the music and effects children, the two good sounds";
}

// Which pool AcquireSound takes from, and what it logs.
TEST_F(SoundBoardPoolTest, AcquireSoundChoosesByKeyOrNameWithTheFirstPoolAsOverflow)
{
    struct Case
    {
        const char* what;
        int32_t key;
        const char* name;
        int32_t sizes[4];
        int32_t takenFrom;  // pool index, -1 none
        const char* logged;
    };
    const std::string unknownKey = std::string(SoundBoardText::kPoolKeyNotFound) + "4" + SoundBoardText::kPoolKeyIndex + "-1";
    const Case cases[] = {
        {"a known key", 2, "", {1, 1, 1, 1}, 2, nullptr},
        {"an unknown key", 7, "", {1, 1, 1, 1}, 0, unknownKey.c_str()},
        {"an exhausted pool", 1, "", {1, 0, 1, 1}, 0, nullptr},
        {"everything empty", 3, "", {0, 1, 1, 0}, -1, SoundBoardText::kNoSound},
        {"a name", -1, "Loop", {1, 1, 1, 1}, 2, nullptr},
        {"an unknown name", -1, "Nothing", {1, 1, 1, 1}, 0, nullptr},
        {"no key and no name", -1, "", {0, 1, 1, 1}, -1, SoundBoardText::kNoSound},
        {"no key and no name", -1, "", {1, 1, 1, 1}, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SoundBoard* board = BoardWithPools(c.sizes[0], c.sizes[1], c.sizes[2], c.sizes[3]);
        ScriptLogCapture log;
        PooledSound* sound = SoundBoard_AcquireSound(board, c.key, Text(c.name));
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << ::testing::PrintToString(log.messages);
        if (c.takenFrom < 0)
        {
            EXPECT_EQ(nullptr, sound) << c.what;
        }
        else
        {
            ASSERT_NE(nullptr, sound) << c.what;
            EXPECT_EQ(c.takenFrom, sound->poolKey) << c.what;
            EXPECT_TRUE(IsActive(sound)) << c.what;
            EXPECT_EQ(c.sizes[c.takenFrom] - 1, IdleCount(board, c.takenFrom)) << c.what;
            EXPECT_EQ(1, BusyCount(board, c.takenFrom)) << c.what;
        }
        ve::Object_DestroyImmediate(ve::Component_get_gameObject(board));
    }

    // No pools at all.
    SoundBoard* empty = NewBoard();
    Activate(empty);
    ScriptLogCapture log;
    EXPECT_EQ(nullptr, SoundBoard_AcquireSound(empty, -1, nullptr));
    EXPECT_TRUE(log.Contains(SoundBoardText::kNoSound));
}

// The busy registry keeps one entry per key however many sounds are taken; giving a sound back with
// keepInBusy keeps it taken and adds it to its pool once, not twice; without, it leaves the entry.
TEST_F(SoundBoardPoolTest, TheBusyRegistryHasAnEntryPerKeyAndReturnAddsASoundOnce)
{
    SoundBoard* board = BoardWithPools(3, 3, 0, 0);
    PooledSound* first = SoundBoard_AcquireSound(board, 1, nullptr);
    PooledSound* second = SoundBoard_AcquireSound(board, 1, nullptr);
    PooledSound* other = SoundBoard_AcquireSound(board, 0, nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(2, BusyEntries(board));
    EXPECT_EQ(2, BusyCount(board, 1));
    EXPECT_EQ(1, BusyCount(board, 0));

    SoundBoard_ReturnToPool(board, first, true);
    SoundBoard_ReturnToPool(board, first, true);
    EXPECT_FALSE(IsActive(first));
    EXPECT_EQ(2, IdleCount(board, 1)) << "added once";
    EXPECT_EQ(2, BusyCount(board, 1)) << "still taken";

    SoundBoard_ReturnToPool(board, second, false);
    EXPECT_EQ(3, IdleCount(board, 1));
    EXPECT_EQ(1, BusyCount(board, 1));
    SoundBoard_ReturnToPool(board, second, false);
    EXPECT_EQ(3, IdleCount(board, 1)) << "a sound the entry no longer holds is left alone";
}

// After StopAll every sound is idle, inactive, silent and in its pool, every busy queue is empty,
// and the music goes on.
TEST_F(SoundBoardPoolTest, StopAllPutsEverySoundBackAndLeavesTheMusic)
{
    SoundBoard* board = BoardWithPools(2, 2, 2, 2);
    SoundBoard_PlayMusicClip(board, ToneClip(5.0f));
    ve::AudioClip* tone = ToneClip(5.0f);
    GameObject* parent = NewGameObject("Parent");
    std::vector<PooledSound*> taken;
    for (int32_t key : {0, 1, 2, 3})
        taken.push_back(SoundBoard_PlayAttached(board, tone, TransformOf(parent), key, nullptr, 1.0f, 1.0f));
    PooledSound* stopped = SoundBoard_AcquireSound(board, 2, nullptr);
    PooledSound_Play(stopped, PooledSound_GetRequest(stopped));
    PooledSound_Stop(stopped);  // taken, inactive
    Step();

    SoundBoard_StopAll(board);
    for (int32_t key : {0, 1, 2, 3})
    {
        EXPECT_EQ(0, BusyCount(board, key)) << key;
        EXPECT_EQ(2, IdleCount(board, key)) << key;
        managed::ListOf<PooledSound*> idle(Queue(board, key));
        for (int32_t i = 0; i < idle.Count(); ++i)
        {
            EXPECT_FALSE(IsActive(idle[i]));
            EXPECT_FALSE(idle[i]->playing);
            EXPECT_EQ(nullptr, idle[i]->request);
            EXPECT_FALSE(Native(idle[i]->source)->IsPlaying());
        }
    }
    EXPECT_TRUE(Native(board->musicSource)->IsPlaying());
    Step();
    for (PooledSound* sound : taken)
        EXPECT_FALSE(ve::Object_op_Implicit(FollowerOf(sound))) << "the followers went with the release";
}

// PlayRequest sets the follower's five roles with a zero offset; the sound rides with the moving
// parent, and is back in its pool the frame after the parent is switched off.
TEST_F(SoundBoardPoolTest, ARequestRidesWithItsParentAndComesBackWhenTheParentIsOff)
{
    SoundBoard* board = BoardWithPools(1, 2, 0, 0);
    GameObject* parent = NewGameObject("Runner");
    ve::Transform* parentTransform = TransformOf(parent);
    ve::Transform_set_position(parentTransform, ve::Vector3{1.0f, 2.0f, 3.0f});
    PooledSound* sound = SoundBoard_PlayAttached(board, ToneClip(5.0f), parentTransform, 1, nullptr, 1.0f, 1.0f);
    ASSERT_NE(nullptr, sound);
    Follower* follower = FollowerOf(sound);
    ASSERT_TRUE(ve::Object_op_Implicit(follower));
    EXPECT_TRUE(follower->followPosition);
    EXPECT_FALSE(follower->followRotation);
    EXPECT_FALSE(follower->smooth);
    EXPECT_FALSE(follower->despawnWhenLost);
    EXPECT_TRUE(follower->releaseSoundWhenTargetOff);
    EXPECT_EQ(parentTransform, follower->target);
    ExpectNear({0.0f, 0.0f, 0.0f}, follower->positionOffset, "offset");
    ExpectNear({1.0f, 2.0f, 3.0f}, PositionOf(sound), "placed on the parent");
    EXPECT_GT(Step(), 0.0f);

    ve::Transform_set_position(parentTransform, ve::Vector3{-4.0f, 0.5f, 9.0f});
    Step();
    ExpectNear({-4.0f, 0.5f, 9.0f}, PositionOf(sound), "riding along");

    ve::GameObject_SetActive(ve::Component_get_gameObject(parentTransform), false);
    Step();
    EXPECT_FALSE(IsActive(sound));
    EXPECT_TRUE(InQueue(Queue(board, 1), sound));
    EXPECT_EQ(0, BusyCount(board, 1));
    EXPECT_FALSE(sound->playing);
}

// Without a parent nothing plays: both lines are logged and the sound taken for it is idle again.
TEST_F(SoundBoardPoolTest, ARequestWithoutAParentPlaysNothingAndGivesItsSoundBack)
{
    SoundBoard* board = BoardWithPools(2, 0, 0, 0);
    ScriptLogCapture log;
    EXPECT_EQ(nullptr, SoundBoard_PlayAttached(board, ToneClip(1.0f), nullptr, 0, nullptr, 1.0f, 1.0f));
    EXPECT_TRUE(log.Contains(SoundBoardText::kMissingParent)) << ::testing::PrintToString(log.messages);
    EXPECT_TRUE(log.Contains(std::string(SoundBoardText::kIdleInFirstPool) + "2")) << ::testing::PrintToString(log.messages);
    EXPECT_EQ(2, IdleCount(board, 0));
    EXPECT_EQ(0, BusyCount(board, 0));
    EXPECT_EQ(0.0f, Step());
}

// A request at a point keeps the parent-to-point offset as the parent moves.
TEST_F(SoundBoardPoolTest, ARequestAtAPointKeepsItsOffsetToTheParent)
{
    SoundBoard* board = BoardWithPools(1, 0, 0, 0);
    GameObject* parent = NewGameObject("Gun");
    ve::Transform* parentTransform = TransformOf(parent);
    ve::Transform_set_position(parentTransform, ve::Vector3{10.0f, 0.0f, 0.0f});
    PooledSound* sound = SoundBoard_PlayClipAt(board, ToneClip(5.0f), parentTransform, 0, nullptr, 12.0f, 1.0f, -2.0f, 1.0f, 1.0f);
    ASSERT_NE(nullptr, sound);
    EXPECT_TRUE(FollowerOf(sound)->releaseSoundWhenTargetOff);
    ExpectNear({12.0f, 1.0f, -2.0f}, PositionOf(sound), "at the point");
    // A new follower keeps its defaults: it glides towards the kept offset on the game clock.
    EXPECT_TRUE(FollowerOf(sound)->smooth);
    AddGameScript<TimeScaler>("TimeScaler", NewGameObject("TimeScaler"));
    Step();  // the follower starts (and measures the same offset again)
    ve::Transform_set_position(parentTransform, ve::Vector3{0.0f, 5.0f, 5.0f});
    for (int frame = 0; frame < 40; ++frame)
        Step(1.0f);
    ExpectNear({2.0f, 6.0f, 3.0f}, PositionOf(sound), "the offset kept");
}

// The positional one-shot stands at its point and is released after the clip's length, or at once
// when its object is switched off; without a positional sound it returns none and logs the key.
TEST_F(SoundBoardPoolTest, PlayAtPositionReleasesAfterTheClipOrWhenSwitchedOff)
{
    SoundBoard* board = BoardWithPools(0, 0, 0, 2);
    EXPECT_NE(nullptr, SoundBoard_PlayAtPosition(board, ToneClip(0.3f), 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(1, BusyCount(board, 3));
    PooledSound* sound = managed::ListOf<PooledSound*>(SoundPool_GetQueue(managed::ListOf<SoundPool*>(board->busy)[0]))[0];
    ExpectNear({1.0f, 2.0f, 3.0f}, PositionOf(sound), "at the point");
    EXPECT_GT(StepFor(0.2f), 0.0f);
    EXPECT_EQ(1, BusyCount(board, 3)) << "still counting down";
    StepFor(0.2f);
    EXPECT_EQ(0, BusyCount(board, 3));
    EXPECT_EQ(2, IdleCount(board, 3));

    ASSERT_NE(nullptr, SoundBoard_PlayAtPosition(board, ToneClip(10.0f), 0.0f, 0.0f, 0.0f));
    PooledSound* early = managed::ListOf<PooledSound*>(SoundPool_GetQueue(managed::ListOf<SoundPool*>(board->busy)[0]))[0];
    Step();
    ve::GameObject_SetActive(ve::Component_get_gameObject(early), false);
    Step();
    EXPECT_EQ(0, BusyCount(board, 3));
    EXPECT_EQ(2, IdleCount(board, 3));

    SoundBoard_AcquireSound(board, 3, nullptr);
    SoundBoard_AcquireSound(board, 3, nullptr);
    ScriptLogCapture log;
    EXPECT_EQ(nullptr, SoundBoard_PlayAtPosition(board, ToneClip(1.0f), 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(log.Contains(std::string(SoundBoardText::kNoPositionalSound) + "3")) << ::testing::PrintToString(log.messages);
}
