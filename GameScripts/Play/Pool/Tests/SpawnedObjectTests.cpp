// The pooled world object: its start frames, game-time lifetime, exact despawn depth, scrolling,
// variant parts by the save's effects option, trails below the floor, depth scaling and the
// time-scale watcher of its effects.
#include <vector>

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // Checks the pooled object's behaviour over time by stepping the engine and reading the
    // object's fields, position and active state. Cases about the pooled path configure a prefab,
    // register it with one instance and spawn that; cases about variants, trails and depth scaling
    // place an object directly in the scene, so it carries no pool mark. The director and the data
    // store are reached through static slots, which the helpers fill by hand with scripts on
    // inactive objects. Game time comes from the clock, so a case about lifetime or scrolling
    // makes the clock and steps once before it spawns.
    class SpawnedObjectTest : public PlayTest
    {
    protected:
        // A pooled prefab (registered with one instance) whose SpawnedObject the setter configures.
        ve::Transform* PooledPrefab(void (*configure)(SpawnedObject*) = nullptr)
        {
            ve::Transform* prefab = NewPrefab("Thing");
            // Must run before registration, which clones the prefab at once; a later change to the
            // prefab would not reach the preloaded instance. The parameter is a plain function
            // pointer, so only lambdas without captures fit.
            if (configure != nullptr)
                configure(ScriptOf<SpawnedObject>(prefab, "SpawnedObject"));
            PrefabPool_RegisterPrefab(Pool(), prefab, 1);
            return prefab;
        }
        static SpawnedObject* Spawned(ve::Transform* instance) { return ScriptOf<SpawnedObject>(instance, "SpawnedObject"); }
        // The director at the world speed (its object asleep: only its fields are read).
        void WorldSpeed(float speed)
        {
            auto* director = Add<GameDirector>("GameDirector", NewGameObject("Director", false));
            // The object is inactive, so the script does not enter itself in the slot; it is
            // filled here for the pooled objects to find.
            GameDirector::InstanceSlot() = director;
            director->worldSpeed = speed;
        }
        // A data store (asleep) with a save whose effects option is as given.
        SaveData* Store(bool detailed)
        {
            auto* store = Add<DataStore>("DataStore", NewGameObject("Store", false));
            DataStore::InstanceSlot() = store;
            store->save = static_cast<SaveData*>(managed::ObjectNew(managed::ClassOf<SaveData>()));
            store->save->altVisuals = detailed;
            // The save is handed back so that a case can switch the option while the object is
            // live.
            return store->save;
        }
        static managed::Array* Objects(std::initializer_list<ve::GameObject*> objects)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), objects.size());
            size_t i = 0;
            // Elements are references, hence the stride of one pointer. Null entries are stored as
            // they are, which lets a case include an empty slot.
            for (ve::GameObject* object : objects)
                *static_cast<ve::GameObject**>(managed::ArrayElementAddress(array, sizeof(void*), i++)) = object;
            return array;
        }
        static managed::Array* Systems(std::initializer_list<ve::ParticleSystem*> systems)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::ParticleSystem>(), systems.size());
            size_t i = 0;
            for (ve::ParticleSystem* system : systems)
                *static_cast<ve::ParticleSystem**>(managed::ArrayElementAddress(array, sizeof(void*), i++)) = system;
            return array;
        }
    };
}

TEST_F(SpawnedObjectTest, TheStartStepRunsOnTheFourthUpdateAfterEachSpawnOnce)
{
    ve::Transform* prefab = PooledPrefab();
    // Both rounds use the one preloaded instance, so the second shows that a spawn resets the
    // frame count and the started flag.
    for (int spawn = 0; spawn < 2; ++spawn)
    {
        ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
        SpawnedObject* spawned = Spawned(instance);
        for (int update = 1; update <= 3; ++update)
        {
            Step(0.1f);
            EXPECT_FALSE(spawned->started) << "spawn " << spawn << " update " << update;
        }
        Step(0.1f);
        EXPECT_TRUE(spawned->started) << "spawn " << spawn;
        // The first three updates only count; the fourth finds the count at 3 and runs the start
        // step. The count then stands still, as the next update confirms.
        EXPECT_EQ(3, spawned->framesCounted);
        Step(0.1f);
        EXPECT_EQ(3, spawned->framesCounted);
        PrefabPool_DespawnAny(Pool(), instance, false);
    }
}

TEST_F(SpawnedObjectTest, ALifetimeCountsGameTimeAndStopsWithTheClock)
{
    ve::Transform* prefab = PooledPrefab([](SpawnedObject* s) { s->lifetime = 2.0f; });
    Clock(1.0f);
    Step(0.5f);  // the clock's delta is the engine's from here on
    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    // Three frames use 1.5 of the 2.0 seconds and leave 0.5, so the object is still out; the
    // fourth brings the rest to zero and returns it.
    for (int frame = 0; frame < 3; ++frame)
        Step(0.5f);
    EXPECT_TRUE(Active(instance));
    Step(0.5f);
    EXPECT_FALSE(Active(instance));

    instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    Clock(0.0f);
    // Six engine seconds pass with the game scale at 0, three times the lifetime, and nothing is
    // taken off the remaining 2.0.
    for (int frame = 0; frame < 12; ++frame)
        Step(0.5f);
    EXPECT_TRUE(Active(instance));
    EXPECT_FLOAT_EQ(2.0f, Spawned(instance)->remainingLifetime);
}

TEST_F(SpawnedObjectTest, PooledObjectsScrollByWorldSpeedTimesTheScaledDelta)
{
    if (!DirectorDeclared())
        GTEST_SKIP() << "the game director is not declared";
    WorldSpeed(3.0f);
    ve::Transform* prefab = PooledPrefab([](SpawnedObject* s) { s->scrollWithWorld = true; });
    Clock(0.5f);
    Step(1.0f);
    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 10.0f});
    std::vector<float> depths;
    for (int frame = 0; frame < 4; ++frame)
    {
        Step(1.0f);
        depths.push_back(PositionOf(instance).z);
    }
    // Per frame the object moves 3.0 * 0.5 * 1.0 = 1.5 towards lower z, so 10 becomes 8.5 after
    // the first. These values are exact in binary, which allows comparing with ==.
    EXPECT_EQ(std::vector<float>({8.5f, 7.0f, 5.5f, 4.0f}), depths);
}

TEST_F(SpawnedObjectTest, OnlyLandingExactlyOnTheDespawnDepthReturnsTheObject)
{
    ve::Transform* prefab = PooledPrefab([](SpawnedObject* s) { s->despawnDepth = 8.0f; });
    ve::Transform* passing = PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 8.5f});
    Step(0.1f);
    // Jumps from 8.5 to 7.0 without a frame at exactly 8.0. The depth is compared for equality, so
    // an object that skips over it needs another way to come back.
    ve::Transform_set_position(passing, Vector3{0.0f, 0.0f, 7.0f});
    Step(0.1f);
    EXPECT_TRUE(Active(passing)) << "passing the depth without landing on it keeps the object out";
    // Frees the single instance for the second half of the case.
    PrefabPool_DespawnAny(Pool(), passing, false);
    ve::Transform* landing = PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 8.0f});
    Step(0.1f);
    EXPECT_FALSE(Active(landing));
}

TEST_F(SpawnedObjectTest, AnUnmarkedObjectNeitherCountsNorScrollsButSwitchesItsVariants)
{
    if (DirectorDeclared())
        WorldSpeed(5.0f);
    Clock(1.0f);
    GameObject* detailed = NewGameObject("Detailed", true);
    GameObject* plain = NewGameObject("Plain", false);
    // Created inactive so that its fields are in place before the first enable, which is when the
    // variants are chosen.
    ve::Transform* placed = NewPrefab("Placed", "SpawnedObject", false);
    SpawnedObject* spawned = Spawned(placed);
    spawned->lifetime = 0.5f;
    spawned->scrollWithWorld = true;
    // The null entry checks that an empty slot among the parts is passed over.
    spawned->detailedParts = Objects({Wrap<ve::GameObject>(detailed), nullptr});
    spawned->plainParts = Objects({Wrap<ve::GameObject>(plain)});
    ve::GameObject_SetActive(ObjectOf(placed), true);  // no data store: the plain variant
    EXPECT_FALSE(detailed->IsActive());
    EXPECT_TRUE(plain->IsActive());
    // Two seconds pass against a lifetime of 0.5, with scrolling switched on. Without the pool's
    // mark neither is applied, so the object stays active at z = 0.
    for (int frame = 0; frame < 4; ++frame)
        Step(0.5f);
    EXPECT_TRUE(Active(placed));
    EXPECT_EQ(0.0f, PositionOf(placed).z);
}

TEST_F(SpawnedObjectTest, TheEffectsOptionOffHidesDetailedPartsAtTheNextFixedStepAndOnShowsThemAtTheNextEnable)
{
    SaveData* save = Store(true);
    GameObject* detailed = NewGameObject("Detailed", false);
    GameObject* plain = NewGameObject("Plain", true);
    ve::Transform* placed = NewPrefab("Placed", "SpawnedObject", false);
    SpawnedObject* spawned = Spawned(placed);
    spawned->detailedParts = Objects({Wrap<ve::GameObject>(detailed)});
    spawned->plainParts = Objects({Wrap<ve::GameObject>(plain)});
    ve::GameObject_SetActive(ObjectOf(placed), true);
    EXPECT_TRUE(detailed->IsActive());
    EXPECT_FALSE(plain->IsActive());
    save->altVisuals = false;
    // A step of 0.1 s holds several fixed steps of 0.02 s, and one of them hides the detailed
    // parts.
    Step(0.1f);
    EXPECT_FALSE(detailed->IsActive());
    EXPECT_FALSE(plain->IsActive()) << "the plain parts wait for the next enable";
    save->altVisuals = true;
    Step(0.1f);
    // The fixed step acts in one direction only: it hides the detailed parts when the option is
    // off but does not show them when it is on again.
    EXPECT_FALSE(detailed->IsActive());
    ve::GameObject_SetActive(ObjectOf(placed), false);
    // Switching the object off and on runs the enable step again, which picks the variant by the
    // option as it is now.
    ve::GameObject_SetActive(ObjectOf(placed), true);
    EXPECT_TRUE(detailed->IsActive());
}

TEST_F(SpawnedObjectTest, TrailsStopEmittingAtTheFloorHeightButNotJustAboveIt)
{
    ::ParticleSystem* atFloor = NewParticles("AtFloor");
    ::ParticleSystem* above = NewParticles("Above");
    ve::Transform_set_position(ve::Component_get_transform(Managed(atFloor)), Vector3{0.0f, -11.5f, 0.0f});
    ve::Transform_set_position(ve::Component_get_transform(Managed(above)), Vector3{0.0f, -11.4f, 0.0f});
    ve::Transform* placed = NewPrefab("Placed", "SpawnedObject", false);
    SpawnedObject* spawned = Spawned(placed);
    spawned->stopTrailsBelowFloor = true;
    // The null entry must not break the walk over the emitters.
    spawned->trailEmitters = Systems({Managed(atFloor), nullptr, Managed(above)});
    ve::GameObject_SetActive(ObjectOf(placed), true);
    // Shows that the emitter was running before the step, so the change below comes from the
    // height check.
    ASSERT_TRUE(ve::ParticleSystem_get_isEmitting(Managed(atFloor)));
    Step(0.1f);
    // The limit itself counts as below the floor: -11.5 stops the emission, while -11.4 keeps it.
    EXPECT_FALSE(atFloor->GetModules().emission.enabled);
    EXPECT_TRUE(above->GetModules().emission.enabled);
}

TEST_F(SpawnedObjectTest, DepthScalingRunsFromTheNearToTheFarScale)
{
    // The scale is linear in depth and clamped at both ends. At 152 it is 0.35 + (1.0 - 0.35) *
    // 152 / 304 = 0.675; -10 gives the near scale and 900 the far one.
    const std::vector<std::pair<float, float>> rows = {{-10.0f, 0.35f}, {0.0f, 0.35f}, {152.0f, 0.675f}, {304.0f, 1.0f}, {900.0f, 1.0f}};
    for (const auto& [z, scale] : rows)
        EXPECT_NEAR(scale, SpawnedObjectDepthScale(z, 0.35f, 1.0f, 304.0f), 1e-6f) << z;
    ve::Transform* placed = NewPrefab("Placed");
    ve::Transform_set_position(placed, Vector3{0.0f, 0.0f, 152.0f});
    Spawned(placed)->scaleByDepth = true;
    Step(0.1f);
    // The object's default near scale, far scale and range give the same 0.675 as the direct call
    // above. Depth scaling also works without the pool's mark.
    EXPECT_NEAR(0.675f, ve::Transform_get_localScale(placed).y, 1e-6f);
}

TEST_F(SpawnedObjectTest, TheWatcherPollsEngineTimeAndPausesOrRunsTheEffectsAtTheGameTimeScale)
{
    ::ParticleSystem* effect = NewParticles("Effect");
    ve::Transform* prefab = PooledPrefab([](SpawnedObject* s) { s->syncEffectsToTimeScale = true; });
    Clock(1.0f);
    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    ASSERT_NE(nullptr, instance);
    Spawned(instance)->effects = Systems({Managed(effect)});  // read at each look
    // The module struct is a handle to the system, so the same copy reads the current speed after
    // later changes.
    ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(Managed(effect));
    Clock(0.0f);
    Step(0.1f);
    EXPECT_FALSE(ve::ParticleSystem_get_isPaused(Managed(effect))) << "the watcher waits 0.2 s between looks";
    // Brings the engine time since the spawn to 0.25 s, past the 0.2 s wait. Game time stands
    // still at scale 0, so a wait on it would not end.
    Step(0.15f);
    EXPECT_TRUE(ve::ParticleSystem_get_isPaused(Managed(effect)));
    EXPECT_EQ(0.0f, ve::MainModule_get_simulationSpeed(&main));
    Clock(0.5f);
    // Another 0.25 s covers one more look, which resumes the effect and gives it the new scale of
    // 0.5 as its speed.
    Step(0.25f);
    EXPECT_FALSE(ve::ParticleSystem_get_isPaused(Managed(effect)));
    EXPECT_EQ(0.5f, ve::MainModule_get_simulationSpeed(&main));
}
