// The pool exerciser: its spawn batches keep moving out with the count spawned so far, and a
// destroyed oldest instance blocks its despawn batches.
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PoolExerciser.h"
#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    class PoolExerciserTest : public PlayTest
    {
    protected:
        // Adds one entry to each of the pool's seven parallel lists, so index 0 describes the cube
        // prefab everywhere. A new list in the pool needs its entry here too. Only 10 instances
        // are preloaded while a batch spawns 100, so growth has to be allowed.
        PoolExerciser* Exerciser()
        {
            ve::Transform* prefab = NewPrefab("Cube");
            pm::Add<ve::Transform*>(Pool()->prefabs, prefab);
            pm::Add<int32_t>(Pool()->preloadCounts, 10);
            pm::Add<managed::String*>(Pool()->keys, Text("cube"));
            pm::Add<int32_t>(Pool()->ids, 2);
            pm::Add<bool>(Pool()->useContainer, false);
            pm::Add<bool>(Pool()->allowGrowth, true);
            pm::Add<bool>(Pool()->deferPreload, false);
            PrefabPool_Preload(Pool(), 0);
            GameObject* holder = NewGameObject("Exerciser", false);
            return Add<PoolExerciser>("PoolExerciser", holder);
        }
    };
}

TEST_F(PoolExerciserTest, SpawnPositionsGrowWithTheCountThatIsNeverReset)
{
    PoolExerciser* exerciser = Exerciser();
    PoolExerciser_SpawnBatch(exerciser);
    PoolExerciser_DespawnBatch(exerciser);
    EXPECT_EQ(0, pm::Count(exerciser->spawned));
    PoolExerciser_SpawnBatch(exerciser);
    ASSERT_EQ(100, pm::Count(exerciser->spawned));
    EXPECT_EQ(200, exerciser->spawnedCount);
    ve::Transform* first = pm::At<ve::Transform*>(exerciser->spawned, 0);
    ve::Transform* last = pm::At<ve::Transform*>(exerciser->spawned, 99);
    // The second batch starts at count 100 and ends at 199. With 0.3 units per count that gives
    // 100 x 0.3 = 30.0 for the first and 199 x 0.3 = 59.7 for the last.
    EXPECT_NEAR(30.0f, PositionOf(first).x, 1e-3f);
    EXPECT_NEAR(59.7f, PositionOf(last).z, 1e-3f);
}

TEST_F(PoolExerciserTest, ADestroyedFirstInstanceBlocksTheDespawnBatches)
{
    PoolExerciser* exerciser = Exerciser();
    PoolExerciser_SpawnBatch(exerciser);
    ve::Transform* first = pm::At<ve::Transform*>(exerciser->spawned, 0);
    ve::Transform* second = pm::At<ve::Transform*>(exerciser->spawned, 1);
    // Immediate destruction leaves the list entry in place but dead before the next batch runs.
    ve::Object_DestroyImmediate(ObjectOf(first));
    PoolExerciser_DespawnBatch(exerciser);
    // The second call shows that a retry does not skip the dead entry either: all 100 stay listed.
    PoolExerciser_DespawnBatch(exerciser);
    EXPECT_EQ(100, pm::Count(exerciser->spawned));
    EXPECT_TRUE(Active(second));
}
