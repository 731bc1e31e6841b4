// The prefab pool: spawning in each of its forms, registration and preloading, returns (by prefab,
// by asking the instance, by search, delayed, all at once) and destruction.
#include <functional>
#include <string>
#include <vector>

#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // Drives the pool through its free functions on real transforms and checks both what a call
    // hands back and the pool's own lists. Registering a prefab appends one entry to several
    // parallel lists and clones the preload count into an idle record; a spawn moves an instance
    // from the idle to the active record, and a return moves it back. The fixture's counters read
    // those two records, so most cases end by comparing them. The pool is made by the first Pool()
    // call of a case, and the recorded log is cleared just before a case counts its lines.
    const ve::Quaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

    // One way of spawning: by prefab, key or id, with or without a pose or a parent.
    struct SpawnForm
    {
        const char* name;
        // The signature is the union of what the forms need, so one loop can call them alike; a
        // lambda leaves the arguments it has no use for unnamed.
        std::function<ve::Transform*(PrefabPool*, ve::Transform* prefab, managed::String* key, int32_t id, Vector3 at)> spawn;
        // False for the forms without a position argument, whose instances are expected at the
        // origin.
        bool takesPosition;
    };
    std::vector<SpawnForm> SpawnForms()
    {
        // The table has twelve rows, and the case that walks it preloads twelve instances to
        // match. Adding a row means raising that count, or the last form finds the pool exhausted.
        // The forms with a parent get null here, so position and world position agree.
        return {
            {"Spawn", [](PrefabPool* p, ve::Transform* f, managed::String*, int32_t, Vector3 at) { return PrefabPool_Spawn(p, f, at, kIdentity); }, true},
            {"SpawnUnder", [](PrefabPool* p, ve::Transform* f, managed::String*, int32_t, Vector3 at) { return PrefabPool_SpawnUnder(p, f, at, kIdentity, nullptr); }, true},
            {"SpawnAt", [](PrefabPool* p, ve::Transform* f, managed::String*, int32_t, Vector3 at) { return PrefabPool_SpawnAt(p, f, at); }, true},
            {"SpawnAtOrigin", [](PrefabPool* p, ve::Transform* f, managed::String*, int32_t, Vector3) { return PrefabPool_SpawnAtOrigin(p, f); }, false},
            {"SpawnByKey", [](PrefabPool* p, ve::Transform*, managed::String* k, int32_t, Vector3 at) { return PrefabPool_SpawnByKey(p, k, at, kIdentity); }, true},
            {"SpawnUnderByKey", [](PrefabPool* p, ve::Transform*, managed::String* k, int32_t, Vector3 at) { return PrefabPool_SpawnUnderByKey(p, k, at, kIdentity, nullptr); }, true},
            {"SpawnByKeyAt", [](PrefabPool* p, ve::Transform*, managed::String* k, int32_t, Vector3 at) { return PrefabPool_SpawnByKeyAt(p, k, at); }, true},
            {"SpawnByKeyAtOrigin", [](PrefabPool* p, ve::Transform*, managed::String* k, int32_t, Vector3) { return PrefabPool_SpawnByKeyAtOrigin(p, k); }, false},
            {"SpawnById", [](PrefabPool* p, ve::Transform*, managed::String*, int32_t i, Vector3 at) { return PrefabPool_SpawnById(p, i, at, kIdentity); }, true},
            {"SpawnUnderById", [](PrefabPool* p, ve::Transform*, managed::String*, int32_t i, Vector3 at) { return PrefabPool_SpawnUnderById(p, i, at, kIdentity, nullptr); }, true},
            {"SpawnByIdAt", [](PrefabPool* p, ve::Transform*, managed::String*, int32_t i, Vector3 at) { return PrefabPool_SpawnByIdAt(p, i, at); }, true},
            {"SpawnByIdAtOrigin", [](PrefabPool* p, ve::Transform*, managed::String*, int32_t i, Vector3) { return PrefabPool_SpawnByIdAtOrigin(p, i); }, false},
        };
    }

    class PrefabPoolTest : public PlayTest
    {
    protected:
        // A registered prefab (the pool's next key and id) with the count preloaded.
        ve::Transform* Registered(const char* name, int32_t count, const char* className = "SpawnedObject")
        {
            ve::Transform* prefab = NewPrefab(name, className);
            // Registration clones at once, so the prefab's fields must be set before this call. A
            // case that needs other field values builds its prefab by hand instead of using this
            // helper.
            PrefabPool_RegisterPrefab(Pool(), prefab, count);
            return prefab;
        }
        // The index is shared by the parallel lists of prefabs, keys, ids and flags. It is not an
        // index into the idle or active records, whose order can differ.
        int32_t IndexOf(ve::Transform* prefab) { return pm::IndexOf<ve::Transform*>(Pool()->prefabs, prefab); }
        // Writes in place through the element reference, so any of the pool's flag lists can be
        // passed. The prefab must be registered, because the index is used without a check.
        void SetFlag(managed::ListObject* flags, ve::Transform* prefab, bool on) { pm::At<bool>(flags, IndexOf(prefab)) = on; }
        int32_t IdleCount(ve::Transform* prefab)
        {
            // The record is found by its prefab and not by position, since a repeated preload
            // moves records. The result -1 means there is no record at all, which differs from 0
            // for a record that has run empty.
            for (int32_t i = 0; i < pm::Count(Pool()->idleRecords); ++i)
                if (PoolRecord* record = pm::At<PoolRecord*>(Pool()->idleRecords, i); record->prefab == prefab)
                    return PoolRecord_Count(record);
            return -1;
        }
        int32_t ActiveCount(ve::Transform* prefab)
        {
            // The same search over the instances that are out. Together with the idle count it
            // shows whether an instance was moved between the records, lost or entered twice.
            for (int32_t i = 0; i < pm::Count(Pool()->activeRecords); ++i)
                if (PoolRecord* record = pm::At<PoolRecord*>(Pool()->activeRecords, i); record->prefab == prefab)
                    return PoolRecord_Count(record);
            return -1;
        }
        static std::string Utf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            // The text is copied before the buffer is released; the buffer belongs to the caller
            // and must be given back with FreeText.
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }
    };
}

TEST_F(PrefabPoolTest, EveryFormSpawnsARegisteredPrefabAtItsPoseAndGivesNullSilentlyForAnUnknownOne)
{
    ve::Transform* prefab = Registered("Crate", 12);
    ve::Transform* stranger = NewPrefab("Stranger");
    // Index 0 is the crate, the first prefab registered with this pool. The stranger is only
    // placed in the scene and so has no key or id.
    managed::String* key = pm::At<managed::String*>(Pool()->keys, 0);
    const int32_t id = pm::At<int32_t>(Pool()->ids, 0);
    const Vector3 at{1.0f, 2.0f, 3.0f};
    for (const SpawnForm& form : SpawnForms())
    {
        playtests::LogLines().clear();
        // One call offers three unknowns, and a form looks at just one of them: the unregistered
        // transform, the key "nokey" or the id 77. The log was cleared above, so an empty list
        // proves that the miss is silent.
        EXPECT_EQ(nullptr, form.spawn(Pool(), stranger, Text("nokey"), 77, at)) << form.name;
        EXPECT_EQ(std::vector<std::string>(), playtests::LogLines()) << form.name;
        ve::Transform* instance = form.spawn(Pool(), prefab, key, id, at);
        ASSERT_NE(nullptr, instance) << form.name;
        EXPECT_TRUE(Active(instance)) << form.name;
        const Vector3 expected = form.takesPosition ? at : Vector3{0.0f, 0.0f, 0.0f};
        EXPECT_EQ(expected.x, ve::Transform_get_position(instance).x) << form.name;
        EXPECT_EQ(expected.z, ve::Transform_get_position(instance).z) << form.name;
    }
    // Twelve forms took one instance each: 12 - 12 = 0 idle and 12 active. The failed lookups for
    // the stranger used up none.
    EXPECT_EQ(0, IdleCount(prefab));
    EXPECT_EQ(12, ActiveCount(prefab));
}

// A grown instance with a timed life lives as a preloaded one does: when its time is up it comes
// back, and later spawns take it again instead of growing the pool without end. One without a timed
// life comes unmarked (its own end returns it).
TEST_F(PrefabPoolTest, AnExhaustedPrefabGivesNullWithoutGrowthAndWithItANewInstanceAtThePoseThatATimedLifeBringsBack)
{
    ve::Transform* prefab = NewPrefab("Crate");
    // Set on the prefab before registration so that the preloaded clone and the later grown one
    // both copy the one second of life.
    ScriptOf<SpawnedObject>(prefab, "SpawnedObject")->lifetime = 1.0f;
    PrefabPool_RegisterPrefab(Pool(), prefab, 1);
    ve::Transform* untimed = Registered("Block", 1);
    Clock(1.0f);
    Step(0.5f);  // the clock's delta is the engine's from here on
    ve::Transform* first = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    ASSERT_NE(nullptr, first);
    // A new registration does not allow growth, so with its single instance out the prefab has
    // nothing to give.
    EXPECT_EQ(nullptr, PrefabPool_SpawnAt(Pool(), prefab, Vector3{}));
    SetFlag(Pool()->allowGrowth, prefab, true);
    const ve::Quaternion turned = ve::Quaternion_Euler(0.0f, 90.0f, 0.0f);
    ve::Transform* grown = PrefabPool_Spawn(Pool(), prefab, Vector3{5.0f, 0.0f, 7.0f}, turned);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(Active(grown));
    EXPECT_FLOAT_EQ(5.0f, ve::Transform_get_position(grown).x);
    EXPECT_FLOAT_EQ(7.0f, ve::Transform_get_position(grown).z);
    EXPECT_NEAR(90.0f, ve::Transform_get_eulerAngles(grown).y, 1e-3f);
    auto* spawned = ScriptOf<SpawnedObject>(grown, "SpawnedObject");
    // A grown clone of a timed prefab needs the mark, because an unmarked object does not count
    // its lifetime and would stay out. Its remaining life starts at the full 1.0.
    EXPECT_TRUE(spawned->pooled);
    EXPECT_EQ(prefab, spawned->poolPrefab);
    EXPECT_FLOAT_EQ(1.0f, spawned->remainingLifetime);
    // The grown instance is entered in the active record beside the preloaded one, which is what
    // lets its return find it.
    EXPECT_EQ(2, ActiveCount(prefab));

    // Takes the only preloaded block, so that the next spawn has to grow.
    ASSERT_NE(nullptr, PrefabPool_SpawnAt(Pool(), untimed, Vector3{}));
    SetFlag(Pool()->allowGrowth, untimed, true);
    ve::Transform* grownUntimed = PrefabPool_SpawnAt(Pool(), untimed, Vector3{});
    ASSERT_NE(nullptr, grownUntimed);
    EXPECT_FALSE(ScriptOf<SpawnedObject>(grownUntimed, "SpawnedObject")->pooled);
    // Even without the mark the instance knows its prefab, so a return that asks the instance can
    // still find the right record.
    EXPECT_EQ(untimed, ScriptOf<SpawnedObject>(grownUntimed, "SpawnedObject")->poolPrefab);

    // Three frames of 0.5 s at scale 1 make 1.5 s of game time, more than the life of 1.0, so both
    // crates have come back by then.
    for (int frame = 0; frame < 3; ++frame)
        Step(0.5f);
    EXPECT_FALSE(Active(first));
    EXPECT_FALSE(Active(grown));
    EXPECT_EQ(2, IdleCount(prefab));
    EXPECT_EQ(0, ActiveCount(prefab));
    ve::Transform* again[2] = {PrefabPool_SpawnAt(Pool(), prefab, Vector3{}), PrefabPool_SpawnAt(Pool(), prefab, Vector3{})};
    // Either order is accepted; what matters is that the two spawns reuse the two known instances
    // and no third one is cloned, although growth is still allowed.
    EXPECT_TRUE((again[0] == first && again[1] == grown) || (again[0] == grown && again[1] == first));
    EXPECT_EQ(0, IdleCount(prefab));
    EXPECT_EQ(2, ActiveCount(prefab));
}

TEST_F(PrefabPoolTest, AReusedInstanceIsEnabledAtItsOldPoseBeforeThePoolMovesIt)
{
    ve::Transform* prefab = Registered("Recorder", 1, "PlayTests.PoseRecorder");
    ve::Transform* first = PrefabPool_SpawnAt(Pool(), prefab, Vector3{4.0f, 0.0f, 0.0f});
    // The return leaves the instance inactive where it stood, at x = 4.
    PrefabPool_DespawnAny(Pool(), first, false);
    // Drops the poses recorded up to here, so that only the enable of the second spawn is counted.
    playtests::RecordedPoses().clear();
    ve::Transform* again = PrefabPool_SpawnAt(Pool(), prefab, Vector3{9.0f, 0.0f, 0.0f});
    ASSERT_EQ(first, again);
    ASSERT_EQ(1u, playtests::RecordedPoses().size());
    // The override saw x = 4 while the spawn asked for 9, so activation comes before the move.
    // Code that runs on enable must not take the position for the spawn position.
    EXPECT_FLOAT_EQ(4.0f, playtests::RecordedPoses()[0].x);
    EXPECT_FLOAT_EQ(9.0f, PositionOf(again).x);
}

TEST_F(PrefabPoolTest, SpawnAtDetachesWhatSpawnUnderParentedWhileTheIdAndKeyShortFormsKeepTheParent)
{
    ve::Transform* prefab = Registered("Crate", 1);
    ve::Transform* holder = TransformOf(NewGameObject("Holder"));
    managed::String* key = pm::At<managed::String*>(Pool()->keys, 0);
    const int32_t id = pm::At<int32_t>(Pool()->ids, 0);
    // The three forms act on the same single instance. Growth is off, so a respawn can only return
    // that instance again.
    const std::vector<std::pair<const char*, std::function<ve::Transform*()>>> respawns = {
        {"SpawnAt", [&] { return PrefabPool_SpawnAt(Pool(), prefab, Vector3{}); }},
        {"SpawnByIdAt", [&] { return PrefabPool_SpawnByIdAt(Pool(), id, Vector3{}); }},
        {"SpawnByKeyAt", [&] { return PrefabPool_SpawnByKeyAt(Pool(), key, Vector3{}); }},
    };
    for (const auto& [name, respawn] : respawns)
    {
        // Parents the instance anew at the start of a round, so the outcome of the round before
        // does not matter.
        ve::Transform* instance = PrefabPool_SpawnUnder(Pool(), prefab, Vector3{}, kIdentity, holder);
        ASSERT_EQ(holder, ve::Transform_get_parent(instance)) << name;
        PrefabPool_DespawnAny(Pool(), instance, false);
        EXPECT_EQ(holder, ve::Transform_get_parent(instance)) << name << ": a return does not re-parent";
        ve::Transform* again = respawn();
        ASSERT_EQ(instance, again) << name;
        // SpawnAt ends with no parent, while the short forms by id and key leave the holder in
        // place. A caller of those two gets whatever parent the last use left behind.
        EXPECT_EQ(std::string(name) == "SpawnAt" ? nullptr : holder, ve::Transform_get_parent(again)) << name;
        // Puts the only instance back for the next round; without it the next SpawnUnder would
        // give null.
        PrefabPool_DespawnAny(Pool(), again, false);
    }
}

TEST_F(PrefabPoolTest, PreloadedInstancesWaitInAContainerNamedAfterThePrefabAndLeaveItOnSpawn)
{
    ve::Transform* prefab = NewPrefab("Barrel");
    // The entry is built by hand to choose its key and turn the container on. The seven lists are
    // read by one common index, so each needs exactly one item here.
    pm::Add<ve::Transform*>(Pool()->prefabs, prefab);
    pm::Add<int32_t>(Pool()->preloadCounts, 2);
    pm::Add<managed::String*>(Pool()->keys, Text("barrel"));
    pm::Add<int32_t>(Pool()->ids, 0);
    pm::Add<bool>(Pool()->useContainer, true);
    pm::Add<bool>(Pool()->allowGrowth, false);
    pm::Add<bool>(Pool()->deferPreload, false);
    // Adding to the lists clones nothing; the preload of entry 0 does.
    PrefabPool_Preload(Pool(), 0);
    ve::Transform* poolTransform = ve::Component_get_transform(Pool());
    ASSERT_EQ(1, ve::Transform_get_childCount(poolTransform));
    ve::Transform* container = ve::Transform_GetChild(poolTransform, 0);
    EXPECT_EQ("Barrel", Utf8(ve::Object_get_name(container)));
    EXPECT_EQ(2, ve::Transform_get_childCount(container));
    PrefabPool_Preload(Pool(), 0);  // the container is found again, not made twice
    EXPECT_EQ(1, ve::Transform_get_childCount(poolTransform));
    // The key is a newly made string with the same text, so the lookup goes by content.
    ve::Transform* instance = PrefabPool_SpawnByKey(Pool(), Text("barrel"), Vector3{}, kIdentity);
    ASSERT_NE(nullptr, instance);
    // Spawning without a parent takes the instance out of the container and makes it a root object
    // again.
    EXPECT_EQ(nullptr, ve::Transform_get_parent(instance));
}

TEST_F(PrefabPoolTest, RegisteringGivesTheFirstFreeKeyAndTheSmallestFreeIdAndPreloadsMarkedInactiveInstances)
{
    // A scene entry already holds "prefab0" and id 1.
    pm::Add<ve::Transform*>(Pool()->prefabs, NewPrefab("SceneEntry"));
    // The count of 0 and the missing preload call leave this entry without a record, which is why
    // the first idle record below belongs to A.
    pm::Add<int32_t>(Pool()->preloadCounts, 0);
    pm::Add<managed::String*>(Pool()->keys, Text("prefab0"));
    pm::Add<int32_t>(Pool()->ids, 1);
    pm::Add<bool>(Pool()->useContainer, false);
    pm::Add<bool>(Pool()->allowGrowth, false);
    pm::Add<bool>(Pool()->deferPreload, false);
    ve::Transform* a = Registered("A", 2, "PlayTests.PoseRecorder");
    Registered("B", 0);
    Registered("C", 0);
    // Traced in order of registration: A finds "prefab" free and takes id 0. B finds "prefab" and
    // "prefab0" taken and gets "prefab1", and with ids 0 and 1 in use it gets 2. C follows with
    // "prefab2" and 3.
    const std::vector<std::string> keys = {"prefab0", "prefab", "prefab1", "prefab2"};
    const std::vector<int32_t> ids = {1, 0, 2, 3};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(keys[size_t(i)], Utf8(pm::At<managed::String*>(Pool()->keys, i))) << i;
        EXPECT_EQ(ids[size_t(i)], pm::At<int32_t>(Pool()->ids, i)) << i;
    }
    EXPECT_EQ(2, IdleCount(a));
    PoolRecord* idle = pm::At<PoolRecord*>(Pool()->idleRecords, 0);
    for (int32_t i = 0; i < PoolRecord_Count(idle); ++i)
    {
        ve::Transform* instance = pm::At<ve::Transform*>(idle->instances, i);
        auto* spawned = ScriptOf<SpawnedObject>(instance, "SpawnedObject");
        EXPECT_TRUE(spawned->pooled);
        EXPECT_EQ(a, spawned->poolPrefab);
        EXPECT_FALSE(Active(instance));
    }
    // Two clones, each marked first and then given its prefab. The calls arrive in the script's
    // overrides, so the pool must make them virtually.
    EXPECT_EQ(std::vector<std::string>({"mark", "set", "mark", "set"}), playtests::PooledCalls());
    playtests::LogLines().clear();
    // A null prefab is refused with one log line before any list grows: the count of entries stays
    // at 4.
    PrefabPool_RegisterPrefab(Pool(), nullptr, 3);
    EXPECT_EQ(1, playtests::CountLines(GamePlay::kPoolNullPrefabText));
    EXPECT_EQ(4, pm::Count(Pool()->prefabs));
}

TEST_F(PrefabPoolTest, AnInstanceWithoutAPooledObjectIsLoggedAndAPreloadPastTheEndIsAnEngineErrorThatChangesNothing)
{
    Registered("Plain", 2, "");
    // An empty class name makes a prefab without a script, and the line is logged per clone, so a
    // preload of 2 gives 2 lines.
    EXPECT_EQ(2, playtests::CountLines(GamePlay::kPoolNoComponentText));
    const int32_t records = pm::Count(Pool()->idleRecords);
    playtests::LogLines().clear();
    // Only index 0 exists. The message ends with the index asked for, and neither the records nor
    // the entries change.
    PrefabPool_Preload(Pool(), 5);
    EXPECT_EQ(1, playtests::CountLines(std::string(GamePlay::kPoolPreloadRangeText) + "5"));
    EXPECT_EQ(records, pm::Count(Pool()->idleRecords));
    EXPECT_EQ(1, pm::Count(Pool()->prefabs));
}

TEST_F(PrefabPoolTest, ThePrefabsOwnFlagsDecideAfterARepeatedPreloadReordersTheRecords)
{
    // A grows, B does not; preloading A again moves its record behind B's.
    ve::Transform* a = Registered("A", 0);
    ve::Transform* b = Registered("B", 0);
    SetFlag(Pool()->allowGrowth, a, true);
    // A's flags stay at index 0, but its record now sits at index 1 behind B's. Flags read by
    // record index would be swapped: A would be refused and B would grow.
    PrefabPool_Preload(Pool(), IndexOf(a));
    ASSERT_EQ(b, pm::At<PoolRecord*>(Pool()->idleRecords, 0)->prefab);
    EXPECT_NE(nullptr, PrefabPool_SpawnAt(Pool(), a, Vector3{}));
    EXPECT_EQ(nullptr, PrefabPool_SpawnAt(Pool(), b, Vector3{}));
}

TEST_F(PrefabPoolTest, AStrangerIsOnlyDeactivatedAndASecondReturnIsLoggedButNotQueuedTwice)
{
    ve::Transform* prefab = Registered("Crate", 1);
    ve::Transform* stranger = NewPrefab("Stranger");
    playtests::LogLines().clear();
    PrefabPool_DespawnAny(Pool(), stranger, false);
    // The search ends without a match and logs the object's name. The stranger is then switched
    // off but not destroyed, since the pool does not own it.
    EXPECT_EQ(1, playtests::CountLines(std::string(GamePlay::kPoolSearchText) + "Stranger"));
    EXPECT_FALSE(Active(stranger));
    EXPECT_TRUE(pm::Exists(stranger));

    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    PrefabPool_Despawn(Pool(), instance, prefab, false);
    EXPECT_EQ(1, IdleCount(prefab));
    playtests::LogLines().clear();
    // The instance is no longer in the active record, so the call falls through to the logged
    // search. Queuing it again would let two later spawns hand out the same object.
    PrefabPool_Despawn(Pool(), instance, prefab, false);
    EXPECT_EQ(1, playtests::CountLines(GamePlay::kPoolSearchText));
    EXPECT_EQ(1, IdleCount(prefab));
    EXPECT_EQ(0, ActiveCount(prefab));
    // A prefab the pool does not have goes through the search as well.
    ve::Transform* again = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    playtests::LogLines().clear();
    PrefabPool_Despawn(Pool(), again, stranger, false);
    EXPECT_EQ(1, playtests::CountLines(GamePlay::kPoolUnknownPrefabText));
    // The wrong prefab costs a log line, but the search still brings the instance back to the
    // record of its true prefab.
    EXPECT_EQ(1, IdleCount(prefab));
}

TEST_F(PrefabPoolTest, DespawnAllReturnsEveryInstanceAndCancelsDelayedReturnsWhichOtherwiseWaitEngineSeconds)
{
    ve::Transform* prefab = Registered("Crate", 3);
    ve::Transform* a = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    ve::Transform* b = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    ve::Transform* c = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    ScriptOf<SpawnedObject>(b, "SpawnedObject")->poolPrefab = nullptr;  // found by the search
    // No game clock is made in this case, so the wait runs on the engine's time: 0.4 s after two
    // steps is short of 0.5, and the third step reaches 0.6.
    PrefabPool_DespawnAfter(Pool(), c, 0.5f);
    Step(0.2f);
    Step(0.2f);
    EXPECT_TRUE(Active(c));
    Step(0.2f);
    EXPECT_FALSE(Active(c));
    EXPECT_EQ(1, IdleCount(prefab));

    c = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    PrefabPool_DespawnAfter(Pool(), c, prefab, 0.3f);
    // At this point a and b are out, and c is out with a return pending. All three must come back
    // now, b although it no longer names its prefab.
    PrefabPool_DespawnAll(Pool());
    for (ve::Transform* instance : {a, b, c})
        EXPECT_FALSE(Active(instance));
    EXPECT_EQ(3, IdleCount(prefab));
    EXPECT_EQ(0, ActiveCount(prefab));
    ve::Transform* out = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    // Five steps make 1.0 s, well past the 0.3 s delay. A pending return that survived could pull
    // back an instance that has been handed out again.
    for (int frame = 0; frame < 5; ++frame)
        Step(0.2f);
    EXPECT_TRUE(Active(out)) << "the cancelled delayed return did not run";
}

TEST_F(PrefabPoolTest, DestroyAllLeavesNoInstance)
{
    ve::Transform* prefab = Registered("Crate", 2);
    ve::Transform* out = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    // Read before the destruction, which empties the record lists. With one instance out and one
    // idle, both kinds of record are covered.
    ve::Transform* idle = pm::At<ve::Transform*>(pm::At<PoolRecord*>(Pool()->idleRecords, 0)->instances, 0);
    PrefabPool_DestroyAll(Pool());
    EXPECT_FALSE(pm::Exists(out));
    EXPECT_FALSE(pm::Exists(idle));
    EXPECT_EQ(0, pm::Count(Pool()->idleRecords));
    EXPECT_EQ(0, pm::Count(Pool()->activeRecords));
    // With its record gone, the prefab has no instance to offer and the spawn gives null.
    EXPECT_EQ(nullptr, PrefabPool_SpawnAt(Pool(), prefab, Vector3{}));
}
