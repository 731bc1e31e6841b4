// The track: a segment's enemy count and difficulty tables, its contents by kind, the segment chain
// (building, recycling, the weighted choice, the best-distance marker) and the hand-placed track
// pieces in sequential and endless mode, with real transforms and pool clones.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackManager.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // Builds a curve from time and value pairs with flat tangents. A single key gives the same
    // value at every time, which the tests use as a constant.
    ve::AnimationCurve* TrackCurve(std::initializer_list<std::pair<float, float>> points)
    {
        std::vector<ve::Keyframe> keys;
        for (const auto& [time, value] : points)
            keys.push_back(ve::Keyframe{time, value, 0.0f, 0.0f, 0, 0.0f, 0.0f});
        return ve::NewAnimationCurve(ve::NewKeyframeArray(keys.data(), keys.size()));
    }
    // Makes a managed array whose element class follows from T, with the items in the order given,
    // so a test can predict the index a picker returns.
    template <class T>
    managed::Array* TrackArray(std::initializer_list<T*> items)
    {
        managed::Array* array = managed::ArrayNew(managed::ClassOf<T>(), items.size());
        size_t i = 0;
        for (T* item : items)
            managed::ArraySetRef(array, i++, item);
        return array;
    }

    // The physics ray of the marker's ground check: no ground in the tests, the origins recorded.
    constexpr const char* kTrackRaycastCall = "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast";
    // Filled by the stub below; the marker test empties it before each case, so its size tells how
    // many rays that case cast.
    std::vector<Vector3> g_TrackRayOrigins;
    // Stands in for the engine's ray call and must keep its parameter list, as it is installed
    // through an untyped pointer. Returning false reports a miss, so a marker keeps the position
    // computed for it.
    bool TrackRaycast(const void* origin, const void*, void*, float, int32_t, int32_t)
    {
        g_TrackRayOrigins.push_back(*static_cast<const Vector3*>(origin));
        return false;
    }

    class TrackTest : public PlayTest
    {
    protected:
        TrackTest()
        {
            // The static makes the registration run once per process, however many fixtures are
            // constructed, and before the first SetUp needs a curve.
            static const bool s_CurveCalls = (RegisterManagedSystemCalls(), true);  // the segments' curves
            (void)s_CurveCalls;
        }
        void SetUp() override
        {
            PlayTest::SetUp();
            // The slots outlive a test, so they are emptied before and after it; otherwise a chain
            // or manager left by one test could be found by the next.
            SegmentChain::InstanceSlot() = nullptr;
            TrackManager::InstanceSlot() = nullptr;
        }
        void TearDown() override
        {
            // Emptied before the base fixture tears down, so no slot still names a component of
            // this test by then.
            SegmentChain::InstanceSlot() = nullptr;
            TrackManager::InstanceSlot() = nullptr;
            PlayTest::TearDown();
        }

        GameDirector* Director()
        {
            // Made on first use and put into the singleton slot by hand, since its object is
            // asleep. Later calls in the same test return the same director, so speed and progress
            // set earlier stay set.
            if (m_Director == nullptr)
            {
                m_Director = Add<GameDirector>("GameDirector", NewGameObject("Director", false));
                GameDirector::InstanceSlot() = m_Director;
            }
            return m_Director;
        }
        // A segment of the length on a new object (asleep unless awake), its end point a child at
        // local z = length.
        TrackSegment* Segment(const char* name, float length, const char* nextKey = "next", bool awake = false)
        {
            // The root stays at the origin and the end point is its child, so once the segment is
            // placed at z its end lies at z + length.
            ve::Transform* root = NewPrefab(name, "TrackSegment", awake);
            auto* segment = ScriptOf<TrackSegment>(root, "TrackSegment");
            segment->length = length;
            segment->nextKey = Text(nextKey);
            ve::Transform* end = TransformOf(NewGameObject("End"));
            ve::Transform_SetParent(end, root);
            ve::Transform_set_localPosition(end, Vector3{0.0f, 0.0f, length});
            segment->endPoint = end;
            return segment;
        }
        ve::Transform* Pooled(TrackSegment* segment, int32_t count = 8)
        {
            // The pool and the chain identify a prefab by its root transform, so that is what gets
            // registered and returned, not the script.
            ve::Transform* root = ve::Component_get_transform(segment);
            PrefabPool_RegisterPrefab(Pool(), root, count);
            return root;
        }
        // A chain (asleep: its steps are run by the test) whose table maps "next" to the options.
        SegmentChain* Chain(TrackSegment* first, std::initializer_list<std::pair<TrackSegment*, int32_t>> options)
        {
            auto* chain = Add<SegmentChain>("SegmentChain", NewGameObject("Chain", false));
            SegmentChain::InstanceSlot() = chain;
            // The first segment is registered here, and the loop below leaves it out, so a segment
            // that is both first and an option is not registered twice.
            chain->firstSegmentPrefab = Pooled(first);
            SegmentChoice* choice = NewSegmentChoice(Text("next"), int32_t(options.size()));
            size_t i = 0;
            for (const auto& [segment, weight] : options)
            {
                if (segment != first)
                    Pooled(segment);
                managed::ArraySetRef(choice->options, i++, NewSegmentOption(segment, weight));
            }
            // The single entry is keyed "next", the default nextKey of Segment(), so the last
            // segment leads back to the same options and the chain can go on without end.
            chain->segmentChoices = TrackArray<SegmentChoice>({choice});
            // A fresh object serves as the start point, so the expected positions can be counted
            // from z = 0.
            chain->startPoint = TransformOf(NewGameObject("Start"));
            return chain;
        }
        static float Z(ve::Transform* transform) { return ve::Transform_get_position(transform).z; }
        static ve::Transform* At(SegmentChain* chain, int32_t i) { return pm::At<ve::Transform*>(chain->spawnedSegments, i); }
        // The selected level's best distance in a data store (asleep).
        void BestDistance(int32_t meters)
        {
            // The asleep store is put into its slot by hand; a later call replaces it, which lets
            // one test run through several records.
            auto* store = Add<DataStore>("DataStore", NewGameObject("Store", false));
            DataStore::InstanceSlot() = store;
            store->definitions = NewBalanceTables();
            store->save = NewSaveData();
            // The added definition carries the save's selected level, so the store can find an
            // index for it in the tables.
            managed::ListOf<LevelDefinition*>(store->definitions->levelDefs).Add(NewLevelDefinition(store->save->selectedLevel));
            StatsRecord* record = NewStatsRecord();
            record->bestMeters = meters;
            // The array holds this one record, so the selected level has to resolve to index 0 for
            // the distance to be read.
            store->save->levelStats = TrackArray<StatsRecord>({record});
        }
        // The markers out of the pool.
        int Markers(ve::Transform* marker)
        {
            // Counts instances by prefab, so it serves for enemies, crates and props as well as
            // markers. Several records of one prefab are added up.
            int count = 0;
            managed::ListOf<PoolRecord*> records(Pool()->activeRecords);
            for (int32_t i = 0; Pool()->activeRecords != nullptr && i < records.Count(); ++i)
                if (records[i] != nullptr && records[i]->prefab == marker)
                    count += PoolRecord_Count(records[i]);
            return count;
        }
        ve::Transform* LastMarker(ve::Transform* marker)
        {
            managed::ListOf<PoolRecord*> records(Pool()->activeRecords);
            // Takes the last instance of the first record that holds some, or null when nothing of
            // this prefab is out. With one instance out, that is the one.
            for (int32_t i = 0; i < records.Count(); ++i)
                if (records[i] != nullptr && records[i]->prefab == marker && PoolRecord_Count(records[i]) > 0)
                    return pm::At<ve::Transform*>(records[i]->instances, PoolRecord_Count(records[i]) - 1);
            return nullptr;
        }

        GameDirector* m_Director = nullptr;
    };

    TEST_F(TrackTest, TheEnemyCountTruncatesTheCurveAtTheClampedDifficultyWhileEntriesCompareTheRealOne)
    {
        // 2.9 gives 2 and 0.99 gives 0, so a curve has to reach a whole number before it adds an
        // enemy.
        EXPECT_EQ(2, TrackSegmentEnemyCount(TrackCurve({{0.0f, 2.9f}}), 0.4f));
        EXPECT_EQ(0, TrackSegmentEnemyCount(TrackCurve({{0.0f, 0.99f}}), 0.4f));
        // At difficulty 3 the curve is read at 1 (2), not at 3 (9).
        EXPECT_EQ(2, TrackSegmentEnemyCount(TrackCurve({{0.0f, 0.0f}, {1.0f, 2.0f}, {3.0f, 9.0f}}), 3.0f));

        // Each range becomes one entry and keyCounts gives its number of enemy keys. The expected
        // value is the entry's index, or -1 when none may be chosen.
        struct Case
        {
            const char* name;
            std::vector<std::pair<float, float>> ranges;
            std::vector<int> keyCounts;
            float difficulty;
            int32_t expected;
        };
        const Case cases[] = {
            {"the narrower [2, 5] wins over [0, 10] at 3", {{0.0f, 10.0f}, {2.0f, 5.0f}}, {1, 1}, 3.0f, 1},
            {"of equal minimums the later wins", {{2.0f, 10.0f}, {2.0f, 5.0f}}, {1, 1}, 3.0f, 1},
            {"an entry without keys is never chosen", {{0.0f, 10.0f}, {2.0f, 5.0f}}, {1, 0}, 3.0f, 0},
            {"ranges compare the unclamped difficulty", {{0.0f, 1.0f}, {2.0f, 5.0f}}, {1, 1}, 3.0f, 1},
            {"no entry holds the difficulty", {{0.0f, 1.0f}}, {1}, 3.0f, -1},
        };
        for (const Case& c : cases)
        {
            managed::ListObject* entries = pm::NewList(managed::ClassOf<EnemySpawnEntry>());
            for (size_t i = 0; i < c.ranges.size(); ++i)
            {
                EnemySpawnEntry* entry = NewEnemySpawnEntry(c.ranges[i].first, c.ranges[i].second);
                // A count of 0 leaves the entry without keys, which is how the third case makes
                // the narrower range unusable.
                for (int k = 0; k < c.keyCounts[i]; ++k)
                    pm::Add(entry->enemyKeys, Text("Foe"));
                pm::Add(entries, entry);
            }
            EXPECT_EQ(c.expected, TrackSegmentPickEntry(entries, c.difficulty)) << c.name;
        }
    }

    TEST_F(TrackTest, EnemiesComeFromDifferentGroupsWithTheirRouteActivationAndSpeedSetBeforeTheyBegin)
    {
        Director()->progress = 1.0f;
        // The atlas gives "Foe": a pooled enemy prefab with its statistics record.
        ve::Transform* foe = NewPrefab("Foe", "Enemy", false);
        auto* foeEnemy = ScriptOf<Enemy>(foe, "Enemy");
        // The statistics, with empty settings and path arrays, are made here by hand because the
        // prefab is built in code and has no scene data.
        foeEnemy->stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
        foeEnemy->stats->settings = managed::ArrayNew(managed::ClassOf<BehaviourSettings>(), 0);
        foeEnemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
        // Six clones are registered, more than the three expected, so the size of the pool is not
        // what limits the number of enemies.
        PrefabPool_RegisterPrefab(Pool(), foe, 6);
        auto* atlas = Add<EnemyAtlas>("EnemyAtlas", NewGameObject("Atlas", false));
        EnemyAtlas::InstanceSlot() = atlas;
        EnemyAtlasGroup* atlasGroup = NewEnemyAtlasGroup();
        pm::Add<EnemyAtlasEntry*>(atlasGroup->entries, NewEnemyAtlasEntry(Text("Foe"), ve::Component_get_gameObject(foe)));
        pm::Add<EnemyAtlasGroup*>(atlas->groups, atlasGroup);

        // Three groups, each its own spawn point (x = 10 i), route, activation distance and speed.
        TrackSegment* segment = Segment("Piece", 120.0f);
        segment->enemySpawning = 1;
        // The curve asks for five enemies while three groups exist, so the test can tell the
        // wanted count from the number of attempts.
        segment->enemyCountCurve = TrackCurve({{0.0f, 5.0f}});
        std::vector<EnemySpawnGroup*> groups;
        for (int i = 0; i < 3; ++i)
        {
            EnemySpawnGroup* group = NewEnemySpawnGroup();
            EnemySpawnEntry* entry = NewEnemySpawnEntry(0.0f, 10.0f);
            pm::Add(entry->enemyKeys, Text("Foe"));
            pm::Add(group->entries, entry);
            group->spawnPoint = TransformOf(NewGameObject("Spawn"));
            // The x position carries the group's index: 0, 10 and 20. It is read back below to
            // tell which group an enemy came from.
            ve::Transform_set_position(group->spawnPoint, Vector3{10.0f * float(i), 0.0f, 50.0f});
            ve::Transform* route = TransformOf(NewGameObject(("Route" + std::to_string(i)).c_str()));
            ve::Transform* waypoint = TransformOf(NewGameObject("Waypoint"));
            ve::Transform_SetParent(waypoint, route);
            pm::Add(group->pathPoints, waypoint);
            group->activationDistance = 30.0f + float(i);
            group->speedOverride = 7.0f + float(i);
            groups.push_back(group);
        }
        segment->enemyGroups = TrackArray<EnemySpawnGroup>({groups[0], groups[1], groups[2]});
        // The segment stays asleep and SpawnEnemies is called directly, so the test fills the list
        // of usable groups itself.
        segment->activeEnemyGroups = pm::NewList(managed::ClassOf<EnemySpawnGroup>());
        for (EnemySpawnGroup* group : groups)
            pm::Add(segment->activeEnemyGroups, group);

        TrackSegment_SpawnEnemies(segment);
        // Five wanted, three groups: three attempts, one from each group.
        EXPECT_EQ(1, playtests::CountLines(std::string(GameTrack::kSegmentEnemiesText) + "5 3 3"));
        ASSERT_EQ(3, Markers(foe));
        std::set<int> seen;
        managed::ListOf<PoolRecord*> records(Pool()->activeRecords);
        for (int32_t r = 0; r < records.Count(); ++r)
        {
            if (records[r] == nullptr || records[r]->prefab != foe)
                continue;
            for (int32_t k = 0; k < PoolRecord_Count(records[r]); ++k)
            {
                ve::Transform* spawned = pm::At<ve::Transform*>(records[r]->instances, k);
                // Undoes x = 10 i with rounding: 20 / 10 + 0.5 = 2.5, which truncates to 2. The
                // half absorbs small float errors on either side.
                const int i = int(ve::Transform_get_position(spawned).x / 10.0f + 0.5f);
                ASSERT_TRUE(i >= 0 && i < 3);
                seen.insert(i);
                auto* enemy = ScriptOf<Enemy>(spawned, "Enemy");
                ASSERT_NE(nullptr, enemy);
                // Route, distance and speed all depend on i, so a value taken from another group
                // would show up here.
                EXPECT_EQ("Route" + std::to_string(i), tracktext::Utf8(enemy->routeName)) << i;
                EXPECT_FLOAT_EQ(30.0f + float(i), enemy->stats->activationDistance) << i;
                EXPECT_FLOAT_EQ(7.0f + float(i), enemy->stats->speed) << i;
                // One override has to reach both speeds, so they are checked against the same
                // number.
                EXPECT_FLOAT_EQ(7.0f + float(i), enemy->stats->cruiseSpeed) << i;
                ASSERT_EQ(1u, managed::ArrayGetLengthOrZero(enemy->stats->path));
                // Compares the objects themselves: the path must hold the group's own waypoint,
                // not a copy of it.
                EXPECT_EQ(pm::At<ve::Transform*>(groups[size_t(i)]->pathPoints, 0), pm::RefAt<ve::Transform>(enemy->stats->path, 0));
            }
        }
        // The set drops repeats, so three entries among three enemies mean no group was used
        // twice.
        EXPECT_EQ(3u, seen.size()) << "each group gives one enemy";
        // The activation distance was there when the enemy began: none started its behaviour at once.
        EXPECT_EQ(0, playtests::CountLines("Enemy: main behaviour at once"));
    }

    TEST_F(TrackTest, WeightedContentsChooseTheFirstEntryWhoseRunningSumExceedsTheDraw)
    {
        ve::Transform* a = NewPrefab("A", "");
        ve::Transform* b = NewPrefab("B", "");
        ve::Transform* c = NewPrefab("C", "");
        // The weights 1, 0 and 3 give running sums 1, 1 and 4.
        managed::Array* weighted = TrackArray<WeightedPrefab>({NewWeightedPrefab(a, 1.0f), NewWeightedPrefab(b, 0.0f), NewWeightedPrefab(c, 3.0f)});
        // A draw of 1 is not below A's sum of 1 nor below B's, so it goes on to C.
        // SegmentChainPickOption treats equality the other way and would stop at the first.
        EXPECT_EQ(2, TrackSegmentPickWeighted(weighted, 1.0f));
        EXPECT_EQ(0, TrackSegmentPickWeighted(weighted, 0.5f));
        EXPECT_EQ(2, TrackSegmentPickWeighted(weighted, 3.99f));
        EXPECT_EQ(-1, TrackSegmentPickWeighted(weighted, 4.0f));  // t equal to the sum picks nothing
        managed::Array* none = TrackArray<WeightedPrefab>({NewWeightedPrefab(a, 0.0f)});
        // With a single weight of 0 the sum stays 0, which does not exceed a draw of 0, so nothing
        // is picked.
        EXPECT_EQ(-1, TrackSegmentPickWeighted(none, 0.0f));
    }

    TEST_F(TrackTest, ASegmentWithoutEnemiesStillSpawnsItsPickupsOneFrameAfterItComesIntoPlay)
    {
        Director()->progress = 0.4f;
        ve::Transform* pickup = NewPrefab("Pickup", "SpawnedObject", false);
        PrefabPool_RegisterPrefab(Pool(), pickup, 2);
        TrackSegment* segment = Segment("Piece", 120.0f);
        // Enemies are switched off although the curve asks for 3 and a group is present, so the
        // flag alone has to hold them back.
        segment->enemySpawning = 0;
        segment->enemyCountCurve = TrackCurve({{0.0f, 3.0f}});
        EnemySpawnGroup* group = NewEnemySpawnGroup();
        segment->enemyGroups = TrackArray<EnemySpawnGroup>({group});
        ve::Transform* point = TransformOf(NewGameObject("Point"));
        ve::Transform_set_position(point, Vector3{8.0f, 0.0f, 100.0f});
        // One prefab and one point leave the draw a single outcome, so the position checked below
        // is certain.
        segment->weightedPrefabs = TrackArray<WeightedPrefab>({NewWeightedPrefab(pickup, 1.0f)});
        segment->weightedPoints = TrackArray<ve::Transform>({point});
        segment->weightedChanceCurve = TrackCurve({{0.0f, 1.0f}});
        // Waking the object brings the segment into play. It is started at once, while its pickups
        // wait for a later step.
        ve::GameObject_SetActive(ve::Component_get_gameObject(segment), true);
        EXPECT_TRUE(segment->started);
        // Checked before and after the step: 0 and then 1 pins the spawn to the frame after
        // activation.
        EXPECT_EQ(0, playtests::CountLines(GameTrack::kSegmentWeightedPickText));
        Step(0.02f);
        EXPECT_EQ(1, playtests::CountLines(GameTrack::kSegmentWeightedPickText));
        // The pickups have been spawned by now, so a missing enemy line means enemies were skipped
        // and not merely late.
        EXPECT_EQ(0, playtests::CountLines(GameTrack::kSegmentEnemiesText));
        ve::Transform* spawned = LastMarker(pickup);
        ASSERT_NE(nullptr, spawned);
        EXPECT_FLOAT_EQ(8.0f, ve::Transform_get_position(spawned).x);
        EXPECT_FLOAT_EQ(100.0f, Z(spawned));
    }

    TEST_F(TrackTest, SuppliesComeOnlyForAPlayerWithSecondaryOrSpecialGuns)
    {
        ve::Transform* crate = NewPrefab("Crate", "SpawnedObject", false);
        PrefabPool_RegisterPrefab(Pool(), crate, 4);
        // The player is asleep and carries only the weapon data that the supply check looks at.
        auto* player = Add<PlayerController>("PlayerController", NewGameObject("Player", false));
        Director()->player = player;
        player->weapon = Add<Weapon>("Weapon", NewGameObject("Weapon", false));
        player->weapon->secondaryGuns = pm::NewList(managed::ClassOf<WeaponGun>());
        struct Case
        {
            const char* name;
            bool secondary, special;
            int suppliesSoFar;  // the spawned crates stay out
        };
        const Case cases[] = {{"primary guns only", false, false, 0}, {"a secondary gun", true, false, 1}, {"a special gun", false, true, 2}};
        for (const Case& c : cases)
        {
            if (c.secondary)
                pm::Add(player->weapon->secondaryGuns, Add<WeaponGun>("WeaponGun", NewGameObject("Secondary", false)));
            else
                player->weapon->secondaryGuns = pm::NewList(managed::ClassOf<WeaponGun>());
            player->weapon->specialGun = c.special ? Add<WeaponGun>("WeaponGun", NewGameObject("Special", false)) : nullptr;
            // Each case gets a new segment, since the spawning under test follows from a segment
            // being woken.
            TrackSegment* segment = Segment("Piece", 120.0f);
            segment->enemySpawning = 0;
            segment->supplyChance = 2.0f;  // above every draw
            segment->supplyPrefabs = TrackArray<ve::Transform>({crate});
            segment->supplyPoints = TrackArray<ve::Transform>({TransformOf(NewGameObject("Point"))});
            ve::GameObject_SetActive(ve::Component_get_gameObject(segment), true);
            Step(0.02f);
            // The count runs on over the cases: 0 for primary guns only, 1 after the secondary gun
            // and 2 after the special one.
            EXPECT_EQ(c.suppliesSoFar, Markers(crate)) << c.name;
        }
    }

    TEST_F(TrackTest, ATimedSpawnWaitsForTheChainsCountdownAndSetsItToTheGap)
    {
        ve::Transform* prop = NewPrefab("Prop", "SpawnedObject", false);
        PrefabPool_RegisterPrefab(Pool(), prop, 4);
        TrackSegment* segment = Segment("Piece", 120.0f);
        segment->timedPrefab = prop;
        segment->timedPoints = TrackArray<ve::Transform>({TransformOf(NewGameObject("Point"))});
        segment->timedChanceCurve = TrackCurve({{0.0f, 2.0f}});  // above every draw
        Director();
        // The chain serves here only as the holder of the countdown. It is asleep and empty, so
        // nothing but this test and SpawnTimed changes the value.
        auto* chain = Add<SegmentChain>("SegmentChain", NewGameObject("Chain", false));
        SegmentChain::InstanceSlot() = chain;
        // A countdown of 1 blocks the spawn and 0 lets it through, which pins down the limit.
        chain->timedSpawnCountdown = 1;
        TrackSegment_SpawnTimed(segment);
        EXPECT_EQ(0, Markers(prop));
        chain->timedSpawnCountdown = 0;
        TrackSegment_SpawnTimed(segment);
        EXPECT_EQ(1, Markers(prop));
        // The gap of 5 comes from the chain's constructor, as the test does not set it.
        EXPECT_EQ(5, chain->timedSpawnCountdown);
        // Five chained segments later (each decrements it) the next one may come.
        for (int i = 0; i < 4; ++i)
        {
            chain->timedSpawnCountdown -= 1;
            TrackSegment_SpawnTimed(segment);
        }
        EXPECT_EQ(1, Markers(prop));
        chain->timedSpawnCountdown -= 1;
        TrackSegment_SpawnTimed(segment);
        EXPECT_EQ(2, Markers(prop));
    }

    TEST_F(TrackTest, TheChainBuildsFiveSegmentsEndToEndAndRecyclesTheFrontOnlyBelowItsDepth)
    {
        TrackSegment* first = Segment("First", 600.0f);
        // The two prefabs differ, so the chain is one clone of First followed by clones of Next,
        // and a recycled front cannot come back as the appended segment.
        TrackSegment* next = Segment("Next", 600.0f);
        SegmentChain* chain = Chain(first, {{next, 1}});
        SegmentChain_SpawnInitial(chain);
        ASSERT_EQ(5, pm::Count(chain->spawnedSegments));
        // With lengths of 600 the segments stand at 0, 600, 1200, 1800 and 2400, and 5 * 600 gives
        // the total of 3000.
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(600.0f * float(i), Z(At(chain, i))) << i;
        EXPECT_FLOAT_EQ(3000.0f, chain->totalLength);
        // The countdown starts at 0 and each of the five attempts takes one off; it is allowed to
        // go below zero.
        EXPECT_EQ(-5, chain->timedSpawnCountdown);

        // Scroll the chain so the front stands at exactly -120: it stays.
        Director()->worldSpeed = 120.0f;
        // With a step of 1 the world speed equals the distance moved in a frame: 120 here, 0.01 in
        // the next update.
        Clock()->deltaTime = 1.0f;
        SegmentChain_Update(chain);
        ve::Transform* front = At(chain, 0);
        EXPECT_FLOAT_EQ(-120.0f, Z(front));
        EXPECT_EQ(front, At(chain, 0));
        EXPECT_EQ(5, pm::Count(chain->spawnedSegments));
        // A hundredth further it goes, and a new segment joins at the last one's end.
        Director()->worldSpeed = 0.01f;
        // Taken before the update, because the recycle shifts it from index 4 to index 3.
        ve::Transform* last = At(chain, 4);
        SegmentChain_Update(chain);
        EXPECT_NE(front, At(chain, 0));
        // Inactive means the front went back to the pool and did not merely leave the list.
        EXPECT_FALSE(Active(front));
        ASSERT_EQ(5, pm::Count(chain->spawnedSegments));
        EXPECT_EQ(last, At(chain, 3));
        // The last segment stands near 2279.99 after the move and the new one 600 further. Sums at
        // such fractions are rounded, hence the tolerance.
        EXPECT_NEAR(Z(last) + 600.0f, Z(At(chain, 4)), 1e-3f);
        EXPECT_FLOAT_EQ(3600.0f, chain->totalLength);
        EXPECT_EQ(-6, chain->timedSpawnCountdown);
        EXPECT_NE(std::string::npos, SegmentChainText(chain).find(GameTrack::kChainTextPrefix));

        // Called on a built chain, Prepare has to leave both the segments and the total as they
        // are.
        SegmentChain_Prepare(chain);
        EXPECT_EQ(5, pm::Count(chain->spawnedSegments));
        EXPECT_FLOAT_EQ(3600.0f, chain->totalLength);
    }

    // The HUD's chain text element, handed to the chain through the game's services for one test.
    struct ChainTextHud
    {
        // Static because the capture-free lambdas below have no other way to reach the element.
        static inline ve::UI::Text* s_Text = nullptr;
        // Initialised before the constructor body runs, so it holds the services as they were
        // before this object replaces them.
        GameServices saved = GetGameServices();
        explicit ChainTextHud(ve::UI::Text* text)
        {
            s_Text = text;
            GameServices services = saved;
            // The text element doubles as the HUD itself, since ShowChain only checks that a HUD
            // exists.
            services.getGameHud = [] { return static_cast<ve::MonoBehaviour*>(s_Text); };
            services.getGameHudChainText = [] { return static_cast<ve::Component*>(s_Text); };
            InstallGameServices(services);
        }
        ~ChainTextHud()
        {
            // The old services go back first, so no installed function still reads s_Text when it
            // becomes null.
            InstallGameServices(saved);
            s_Text = nullptr;
        }
    };

    TEST_F(TrackTest, TheChainsTextNamesItsSegmentsAndIsBuiltAgainOnlyWhenTheChainOrTheElementChanged)
    {
        auto* text = static_cast<ve::UI::Text*>(AddScript(NewGameObject("ChainText"), ve::UI::TextClass())->GetInstance());
        // Lives until the end of the test, so the build, the scrolling and the clear below all
        // write to this element.
        ChainTextHud hud(text);
        TrackSegment* first = Segment("First", 600.0f);
        TrackSegment* next = Segment("Next", 600.0f);
        SegmentChain* chain = Chain(first, {{next, 1}});
        SegmentChain_SpawnInitial(chain);
        // Builds the text separately from the current list, so it follows the chain through
        // recycles and is not a copy of an earlier result.
        auto expected = [chain] {
            std::string chainText = GameTrack::kChainTextPrefix;
            for (int32_t i = 0; i < pm::Count(chain->spawnedSegments); ++i)
                chainText += tracktext::Name(At(chain, i)) + GameTrack::kChainTextSeparator;
            return chainText;
        };
        auto shown = [text] { return tracktext::Utf8(ve::UI::Text_get_text(text)); };
        EXPECT_EQ(expected(), shown());
        EXPECT_EQ(expected(), SegmentChainText(chain));

        // Frames that scroll the chain without recycling show the same text without making it again.
        Director()->worldSpeed = 10.0f;
        Clock()->deltaTime = 0.02f;
        // One update runs before the measurement, so that the string and the allocation count are
        // taken from a settled state.
        SegmentChain_Update(chain);
        managed::String* standing = ve::UI::Text_get_text(text);
        const uint64_t before = managed::GCGetAllocationCount();
        for (int frame = 0; frame < 20; ++frame)
            SegmentChain_Update(chain);
        // Building the text again would allocate a managed string, so a difference of 0 shows that
        // the early return was taken in all 20 frames.
        EXPECT_EQ(0u, managed::GCGetAllocationCount() - before);
        // Compares the string object, not its characters: an equal but newly made string would
        // fail here.
        EXPECT_EQ(standing, ve::UI::Text_get_text(text));
        EXPECT_EQ(expected(), shown());

        // Another hand's text on the element gives way to the chain's on the next frame, as before.
        ve::UI::Text_set_text(text, Text("elsewhere"));
        SegmentChain_Update(chain);
        EXPECT_EQ(expected(), shown());

        // A recycle: the front segment's name goes, the new one's joins at the end.
        const std::string frontName = tracktext::Name(At(chain, 0));
        // A move of 200 takes the front from about -4.4 to about -204.4, past the depth, while the
        // second segment is still ahead of the origin.
        Director()->worldSpeed = 200.0f;
        Clock()->deltaTime = 1.0f;
        SegmentChain_Update(chain);
        ASSERT_EQ(5, pm::Count(chain->spawnedSegments));
        EXPECT_EQ(expected(), shown());
        EXPECT_EQ(std::string::npos, shown().find(frontName));
        // An emptied chain (a level's restart clears it) shows its text again when it is built anew.
        SegmentChain_Clear(chain);
        EXPECT_EQ(expected(), shown());
    }

    TEST_F(TrackTest, TheNextSegmentIsChosenByWeightAmongTheEligibleOrIsTheLastOption)
    {
        Director()->progress = 1.0f;
        TrackSegment* a = Segment("A", 100.0f);
        TrackSegment* zero = Segment("Zero", 100.0f);
        TrackSegment* c = Segment("C", 100.0f);
        TrackSegment* far = Segment("Far", 100.0f);
        // Far starts at difficulty 5, so it is out of range for the draws below made at difficulty
        // 1.
        far->minDifficulty = 5.0f;
        managed::Array* options = TrackArray<SegmentOption>({NewSegmentOption(a, 2), NewSegmentOption(zero, 0), NewSegmentOption(c, 3)});
        // The running sums are 2, 2 and 5. A draw of 2 still belongs to A, 2.01 goes past Zero to
        // C, and 5 is the largest draw that a sum covers.
        const std::pair<float, int32_t> draws[] = {{0.0f, 0}, {1.0f, 0}, {2.0f, 0}, {2.01f, 2}, {5.0f, 2}};
        for (const auto& [r, expected] : draws)
            EXPECT_EQ(expected, SegmentChainPickOption(options, 1.0f, r)) << r;
        managed::Array* rangeOut = TrackArray<SegmentOption>({NewSegmentOption(far, 9), NewSegmentOption(a, 1)});
        EXPECT_EQ(1, SegmentChainPickOption(rangeOut, 1.0f, 0.5f));  // the out-of-range option is never chosen
        managed::Array* noneEligible = TrackArray<SegmentOption>({NewSegmentOption(a, 1), NewSegmentOption(far, 1)});
        // A draw of 0 would take A at index 0 if it were eligible (0 <= 1), so index 1 shows that
        // A is out of range at 60.
        EXPECT_EQ(1, SegmentChainPickOption(noneEligible, 60.0f, 0.0f));  // the last, though out of range
        EXPECT_EQ(-1, SegmentChainPickOption(managed::ArrayNew(managed::ClassOf<SegmentOption>(), 0), 1.0f, 0.0f));
    }

    TEST_F(TrackTest, TheBestDistanceMarkerGoesOncePerChainWhereTheTotalPassesTheRecord)
    {
        // The index and offset say where the marker is expected; an index of -1 stands for no
        // marker at all.
        struct Case
        {
            int32_t best;
            bool afterBuild;
            int32_t segmentIndex;  // in the chain after the build (or the recycle)
            float offset;
        };
        const Case cases[] = {{1000, true, 2, 400.0f}, {3500, false, 4, 500.0f}, {0, false, -1, 0.0f}};
        // Kept so that the stub can be taken out again after the cases; internal calls are
        // registered outside the fixture.
        const void* saved = managed::LookupInternalCall(kTrackRaycastCall);
        managed::AddInternalCall(kTrackRaycastCall, reinterpret_cast<const void*>(&TrackRaycast));
        for (const Case& c : cases)
        {
            g_TrackRayOrigins.clear();
            BestDistance(c.best);
            // A new marker prefab per case starts the count at 0, even though markers of earlier
            // cases may still be out.
            ve::Transform* marker = NewPrefab("Marker", "", false);
            PrefabPool_RegisterPrefab(Pool(), marker, 2);
            TrackSegment* first = Segment("First", 600.0f);
            TrackSegment* next = Segment("Next", 600.0f);
            SegmentChain* chain = Chain(first, {{next, 1}});
            chain->markerPrefab = ve::Component_get_gameObject(marker);
            SegmentChain_SpawnInitial(chain);
            // The build reaches a total of 3000, which passes 1000 but not 3500, so the second
            // record has to wait for the recycle.
            EXPECT_EQ(c.afterBuild ? 1 : 0, Markers(marker)) << c.best;
            // The front is put behind the depth by hand and RecycleFront is called directly, so no
            // scrolling shifts the other segments.
            ve::Transform_set_position(At(chain, 0), Vector3{0.0f, 0.0f, -200.0f});
            SegmentChain_RecycleFront(chain);
            SegmentChain_RecycleFront(chain);  // the new front is not behind: nothing more
            // The first case still has one marker here: the flag set during the build stops a
            // second one in the recycle.
            EXPECT_EQ(c.best == 0 ? 0 : 1, Markers(marker)) << c.best;
            if (c.segmentIndex >= 0)
            {
                ve::Transform* placed = LastMarker(marker);
                ASSERT_NE(nullptr, placed);
                // The recycle moved nothing but the front, so the build's segments keep their z.
                const float segmentZ = c.afterBuild ? 600.0f * float(c.segmentIndex) : Z(At(chain, c.segmentIndex));
                // For 3500 the recycle brings the total to 3600, so the marker stands 600 - (3600
                // - 3500) = 500 past the start of the new segment.
                EXPECT_FLOAT_EQ(segmentZ + c.offset, Z(placed)) << c.best;
                // One ray per placed marker; the later recycle call and the flag must not cause
                // another.
                ASSERT_EQ(1u, g_TrackRayOrigins.size());
                // The director has no player here, so the marker's height is 0 and the ray starts
                // at 100.
                EXPECT_FLOAT_EQ(100.0f, g_TrackRayOrigins[0].y) << "the ground ray starts 100 above the marker";
                EXPECT_FLOAT_EQ(Z(placed), g_TrackRayOrigins[0].z);
            }
            SegmentChain_Clear(chain);
            // The rebuild inside Clear counts down five times, so 0 shows that the countdown is
            // reset after it.
            EXPECT_EQ(0, chain->timedSpawnCountdown);
            // Five new segments of 600 and nothing carried over from the earlier total.
            EXPECT_FLOAT_EQ(3000.0f, chain->totalLength);
            // Whether the flag is set again depends on the rebuild alone: its 3000 units pass the
            // record of 1000 and no other in the table.
            EXPECT_EQ(c.afterBuild, chain->markerPlaced) << "Clear lets the marker come again";
        }
        managed::AddInternalCall(kTrackRaycastCall, saved);
    }

    // A track manager (asleep) over pieces of 100 units placed end to end from the origin.
    class TrackPieceTest : public TrackTest
    {
    protected:
        // The manager is asleep while its pieces are awake, so the test decides when the manager's
        // steps run and can read each piece's active state.
        TrackManager* Manager(int pieceCount, bool sequential)
        {
            manager = Add<TrackManager>("TrackManager", NewGameObject("Track", false));
            TrackManager::InstanceSlot() = manager;
            manager->sequential = sequential;
            manager->pieces = managed::ArrayNew(managed::ClassOf<ve::Transform>(), size_t(pieceCount));
            for (int i = 0; i < pieceCount; ++i)
            {
                TrackSegment* segment = Segment(("Piece" + std::to_string(i)).c_str(), 100.0f, "next", true);
                ve::Transform* piece = ve::Component_get_transform(segment);
                ve::Transform_set_position(piece, Vector3{0.0f, 0.0f, 100.0f * float(i)});
                managed::ArraySetRef(manager->pieces, size_t(i), piece);
            }
            // Run by hand once the pieces are in place, since Start works on the array filled
            // above.
            TrackManager_Start(manager);
            return manager;
        }
        ve::Transform* Piece(int i) { return pm::RefAt<ve::Transform>(manager->pieces, size_t(i)); }
        void Frame(float motion)
        {
            // With a time step of 1 the argument is the distance the pieces move in this frame.
            Director()->worldSpeed = motion;
            Clock()->deltaTime = 1.0f;
            TrackManager_Update(manager);
        }
        TrackManager* manager = nullptr;
    };

    TEST_F(TrackPieceTest, SequentialPiecesSwitchOnInTurnUntilTheTrackRunsOutAndStops)
    {
        Manager(5, true);
        TrackManager_BuildQueue(manager);
        // Queueing switches on the first three pieces and leaves the next index at 3, the first
        // piece still off.
        const bool onAfterQueue[] = {true, true, true, false, false};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(onAfterQueue[i], Active(Piece(i))) << i;
        EXPECT_EQ(3, manager->nextPieceIndex);

        Frame(500.0f);  // the front at exactly -500 stays
        EXPECT_TRUE(Active(Piece(0)));
        // Half a unit more puts the front at -500.5. It goes off, piece 3 comes on in its place
        // and the next index moves to 4.
        Frame(0.5f);
        EXPECT_FALSE(Active(Piece(0)));
        EXPECT_TRUE(Active(Piece(3)));
        EXPECT_EQ(4, manager->nextPieceIndex);
        // The remaining pieces now stand between -1400.5 and -1100.5, yet this frame takes only
        // piece 1 and switches on piece 4, the last one left.
        Frame(1000.0f);  // far behind at once: still one a frame
        EXPECT_FALSE(Active(Piece(1)));
        EXPECT_TRUE(Active(Piece(2)));
        EXPECT_TRUE(Active(Piece(4)));
        // No piece is left to add, so the list shrinks from three to two and then to one, and the
        // third still frame empties it.
        Frame(0.0f);  // all three stand below the depth now: one goes a frame
        Frame(0.0f);
        EXPECT_EQ(1, pm::Count(manager->activePieces));
        Frame(0.0f);
        EXPECT_EQ(0, pm::Count(manager->activePieces));
        // Read with the list already empty, so that the next frame's motion of 50 can be shown to
        // have no effect.
        const float z = Z(Piece(4));
        Frame(50.0f);
        EXPECT_FLOAT_EQ(z, Z(Piece(4))) << "an empty list moves nothing";
    }

    TEST_F(TrackPieceTest, WithAdvancingClearedThePiecesMoveButNoneIsRecycledUntilAReset)
    {
        Manager(4, true);
        TrackManager_BuildQueue(manager);
        // Clearing the flag by hand isolates it: movement has to go on while recycling stops.
        manager->advancing = false;
        // Piece 0 goes from 0 to -700, well past the depth of -500, and piece 3 from 300 to -400
        // although it is switched off.
        Frame(700.0f);
        EXPECT_FLOAT_EQ(-700.0f, Z(Piece(0)));
        EXPECT_FLOAT_EQ(-400.0f, Z(Piece(3)));  // the switched-off pieces move too
        EXPECT_TRUE(Active(Piece(0)));
        // Still the three queued pieces: none was taken off and none was added.
        EXPECT_EQ(3, pm::Count(manager->activePieces));

        TrackManager_ResetPieces(manager);
        EXPECT_TRUE(manager->advancing);
        // The reset undoes the move of 700 and puts each piece back at 100 * i, where Manager
        // placed it.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(100.0f * float(i), Z(Piece(i))) << i;
    }

    TEST_F(TrackPieceTest, EndlessPiecesLoopToTheLastEndPointOneAFrameAndResetChainsFromTheOrigin)
    {
        Manager(3, false);
        TrackManager_BuildQueue(manager);  // nothing in endless mode
        // Endless mode has all the pieces active from Start, so there is no queue to build and the
        // next index stays at 0.
        EXPECT_EQ(3, pm::Count(manager->activePieces));
        EXPECT_EQ(0, manager->nextPieceIndex);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Active(Piece(i)));

        Frame(650.0f);  // pieces 0 and 1 both fall below -500
        // After the move the pieces stand at -650, -550 and -450. Piece 0 joins the end of piece
        // 2, at -450 + 100 = -350.
        EXPECT_FLOAT_EQ(Z(Piece(2)) + 100.0f, Z(Piece(0)));
        // The looped piece also moves to the end of the list, so the next piece to loop attaches
        // to it.
        EXPECT_EQ(Piece(0), pm::At<ve::Transform*>(manager->activePieces, 2));
        // Piece 1 is below the depth as well but has to wait, since one piece loops per frame.
        EXPECT_FLOAT_EQ(-550.0f, Z(Piece(1)));
        Frame(0.0f);
        // A frame without motion still recycles: piece 1 goes to -350 + 100 = -250, behind the
        // piece that looped before it.
        EXPECT_FLOAT_EQ(Z(Piece(0)) + 100.0f, Z(Piece(1)));

        // A piece listed again is placed once; the reset starts from the origin (no start recorded).
        managed::Array* withDuplicate = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 4);
        for (int i = 0; i < 3; ++i)
            managed::ArraySetRef(withDuplicate, size_t(i), Piece(i));
        // Placing piece 0 a second time would put it at 300, after the other three; the check for
        // 0 below rules that out.
        managed::ArraySetRef(withDuplicate, 3, Piece(0));
        manager->pieces = withDuplicate;
        // Two active pieces out of three separate placing from switching on: piece 2 is still
        // placed at 200, but off and not in the list.
        manager->initialActiveCount = 2;
        TrackManager_ResetPieces(manager);
        EXPECT_FLOAT_EQ(0.0f, Z(Piece(0)));
        EXPECT_FLOAT_EQ(100.0f, Z(Piece(1)));
        EXPECT_FLOAT_EQ(200.0f, Z(Piece(2)));
        EXPECT_EQ(2, pm::Count(manager->activePieces));
        EXPECT_FALSE(Active(Piece(2)));
    }
}
