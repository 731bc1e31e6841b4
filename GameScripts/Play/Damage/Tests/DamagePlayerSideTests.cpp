// The dealers that cling, home, grow or are spawned by keys: the damage latch and its copies, the
// missile barrage and its homing missiles, the shockwave field with its relay, and the key-driven
// test spawner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Damage/DamageLatch.h"
#include "GameScripts/Play/Damage/DebugSpawner.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/HomingMissile.h"
#include "GameScripts/Play/Damage/ShockwaveField.h"
#include "GameScripts/Play/Damage/Tests/DamageTestSupport.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // Puts a started player at the origin, out of its intro and with a charge of 100. Tests
    // compare the charge with 100 afterwards to show that a blast or a field left the player
    // alone.
    class DamagePlayerSideTest : public DamageTest
    {
    protected:
        void SetUp() override
        {
            DamageTest::SetUp();
            player = PlayerAt(Vector3{0.0f, 0.0f, 0.0f});
            // The intro flag and the charge are set only after this step, because the player's
            // start writes them itself and would undo values set earlier.
            Step(0.1f);  // the player starts (in its intro, with its full charge)
            player->inIntro = false;
            player->stats->charge = 100;
        }
        void Frames(int count, float delta)
        {
            for (int i = 0; i < count; ++i)
                Step(delta);
        }
        // The instances of a prefab out of the pool, in spawn order.
        template <class T>
        std::vector<T*> Out(ve::Transform* prefab)
        {
            // Walks the pool's active records rather than the scene, so the prefab object itself
            // is not found, only instances the pool has handed out. Null records and records
            // without an instance list are passed over.
            std::vector<T*> found;
            managed::ListOf<PoolRecord*> records(Pool()->activeRecords);
            for (int32_t i = 0; i < records.Count(); ++i)
                if (records[i] != nullptr && records[i]->prefab == prefab && records[i]->instances != nullptr)
                {
                    managed::ListOf<ve::Transform*> instances(records[i]->instances);
                    for (int32_t k = 0; k < instances.Count(); ++k)
                        found.push_back(ve::Component_GetComponent<T>(instances[k]));
                }
            return found;
        }
        ve::Transform* Child(const char* name, ve::Component* parent)
        {
            // The behaviour attached here only serves to get hold of a transform; the tests use
            // nothing else of it. A null parent leaves the object at the root, as for launch
            // points that must not move with anything.
            ve::Transform* child = ve::Component_get_transform(AddGame<ve::MonoBehaviour>("AmmoLoader", NewGameObject(name)));
            if (parent != nullptr)
                ve::Transform_SetParent(child, ve::Component_get_transform(parent), false);
            return child;
        }
        static Vector3 AtT(ve::Transform* t) { return ve::Transform_get_position(t); }
        PlayerController* player = nullptr;
    };

    // ---- Damage latch ----

    class DamageLatchTest : public DamagePlayerSideTest
    {
    protected:
        // The latch a contact starts from, pooled with its lifetime.
        DamageLatch* Latch(float lifetime = 3.0f)
        {
            // Both lifetime values are set: the full one, and the remaining one that this already
            // pooled latch would otherwise keep from its defaults.
            latch = Pooled<DamageLatch>("DamageLatch", Vector3{0.0f, 0.0f, 20.0f}, [lifetime](DamageLatch* l) {
                l->lifetime = lifetime;
                l->remainingLifetime = lifetime;
            });
            // Kept so that On and the spawn counts look up the same pool record the latch came
            // from.
            prefab = latch->poolPrefab;
            // The world's copies start from the class defaults: the waiting copies get the
            // prefab's lifetime, as the player's copies of a prefab would.
            managed::ListOf<PoolRecord*> records(Pool()->idleRecords);
            // Without this loop a test asking for another lifetime would change only the first
            // latch, and the copies spawned on contact would run on the default.
            for (int32_t i = 0; i < records.Count(); ++i)
                if (records[i] != nullptr && records[i]->prefab == prefab && records[i]->instances != nullptr)
                {
                    managed::ListOf<ve::Transform*> waiting(records[i]->instances);
                    for (int32_t k = 0; k < waiting.Count(); ++k)
                        ve::Component_GetComponent<DamageLatch>(waiting[k])->lifetime = lifetime;
                }
            return latch;
        }
        // The latches attached to the enemy.
        std::vector<DamageLatch*> On(Enemy* enemy)
        {
            std::vector<DamageLatch*> found;
            // Being out of the pool is not enough: a copy counts only while it is active and its
            // target is this very enemy, so copies on two enemies are told apart.
            for (DamageLatch* copy : Out<DamageLatch>(prefab))
                if (copy != nullptr && copy->target == enemy && Active(copy))
                    found.push_back(copy);
            return found;
        }
        DamageLatch* latch = nullptr;
        ve::Transform* prefab = nullptr;
    };

    TEST_F(DamageLatchTest, AContactWithAnEnemyOrItsPartAttachesACopyThatSpreadsToTheNextAndOthersOnlyLog)
    {
        Latch();
        // This enemy stands at the latch's own place, with health well above what the test could
        // take, so it cannot die and release its copy.
        Enemy* first = EnemyAt(Vector3{0.0f, 0.0f, 20.0f}, 1000);
        ve::Collider* wing = ColliderOn(NewGameObject("Wing"));
        // The wing carries no enemy of its own; the contact has to find the one on its parent.
        ve::Transform_SetParent(ve::Component_get_transform(wing), ve::Component_get_transform(first), false);
        GameLogCapture log;
        DamageLatch_OnContact(latch, ColliderOn(NewGameObject("Rock")));
        EXPECT_EQ(1, LogLines(log, GameDamage::kLatchNoEnemyText));
        // The one spawn is the latch taken from the pool by the fixture, so the rock added none.
        EXPECT_EQ(1, Spawned(prefab));

        DamageLatch_OnContact(latch, wing);
        const std::vector<DamageLatch*> copies = On(first);
        ASSERT_EQ(1u, copies.size());
        // The copy is parented to the latch that spawned it, not to the enemy it clings to.
        EXPECT_EQ(ve::Component_get_transform(latch), ve::Transform_get_parent(ve::Component_get_transform(copies[0])));
        EXPECT_EQ(1, LogLines(log, GameDamage::kLatchAttachText));

        Enemy* second = EnemyAt(Vector3{3.0f, 0.0f, 20.0f}, 1000, 0, "Second");
        // The newest collider is that of the second enemy, made on the line above; creating
        // another collider in between would break this. The contact goes to the copy, not the
        // first latch, to show that copies spread as well.
        DamageLatch_OnContact(copies[0], DamagePhysics().colliders.back());
        EXPECT_EQ(1u, On(second).size());
        // One latch from the fixture, one copy on the first enemy and one on the second make
        // three.
        EXPECT_EQ(3, Spawned(prefab));
    }

    TEST_F(DamageLatchTest, ALatchFollowsItsTargetDealsAHundredPerSecondOfGameTimeAndNothingWhilePaused)
    {
        Latch();
        ve::Transform* follower = Child("Follower", latch);
        ve::Transform* anchor = Child("Anchor", latch);
        latch->follower = follower;
        latch->anchor = anchor;
        // The health is far above the roughly 200 points dealt below, so the target's death cannot
        // end the latch midway.
        Enemy* enemy = EnemyAt(Vector3{4.0f, 1.0f, 30.0f}, 100000);
        Clock()->timeScale = 0.0f;
        // A paused frame runs before the attach, so the latch starts out with a game delta of zero
        // and no damage from a running frame slips in.
        Step(0.1f);
        DamageLatch_AttachTo(latch, enemy);
        // The enemy moves after the attach, so the follower can only match these coordinates by
        // tracking the target each frame, which it does even while paused.
        Place(enemy, Vector3{5.0f, 2.0f, 28.0f});
        Frames(3, 0.1f);
        EXPECT_EQ(100000, enemy->stats->health);
        EXPECT_FLOAT_EQ(5.0f, AtT(follower).x);
        EXPECT_FLOAT_EQ(28.0f, AtT(follower).z);

        // The record's damage is 100 x the frame's game delta at any frame rate.
        Clock()->timeScale = 1.0f;
        // The attached time adds up to about 2.4 s: 0.3 s paused, then 61 frames of 1/60 s and 21
        // of 1/20 s. That stays below the 3 s lifetime; more rates or longer runs would need a
        // longer one.
        for (const float delta : {1.0f / 60.0f, 1.0f / 20.0f})
        {
            // One frame at the new rate runs uncounted, so the sum starts with the new delta
            // already in effect.
            Step(delta);
            float total = 0.0f;
            // Adding 0.5 rounds to the nearest count, as the float quotient may fall just short of
            // a whole number. The result is 60 frames of about 1.667 damage or 20 frames of 5,
            // both summing to 100.
            const int frames = int(1.0f / delta + 0.5f);
            for (int frame = 0; frame < frames; ++frame)
            {
                Step(delta);
                EXPECT_NEAR(100.0f * delta, latch->shot->damage, 1e-4f);
                total += latch->shot->damage;
            }
            EXPECT_NEAR(100.0f, total, 1e-2f);
        }
        // Only some loss is required here; the exact amount is checked on the shot's damage above.
        EXPECT_LT(enemy->stats->health, 100000);
    }

    // How a latch lets go: its target dies or leaves (deactivated, as on its return to the pool); a
    // lifetime of 0 lets go at once.
    TEST_F(DamageLatchTest, ALatchLetsGoWhenItsTargetDiesLeavesOrIsDeactivatedAndAtOnceWithoutALifetime)
    {
        enum End { Dies, Deactivated, NoLifetime };
        for (const End end : {Dies, Deactivated, NoLifetime})
        {
            // Each pass takes a fresh latch and a fresh enemy, so an ending never inherits the
            // state of the one before.
            DamageLatch* attached = Latch(end == NoLifetime ? 0.0f : 3.0f);
            Enemy* enemy = EnemyAt(Vector3{0.0f, 0.0f, 20.0f}, 1000);
            DamageLatch_AttachTo(attached, enemy);
            if (end == NoLifetime)
            {
                // No frame runs between the attach and this check, so the attach call itself has
                // to let go, before any damage is dealt.
                EXPECT_FALSE(Active(attached));
                EXPECT_EQ(1000, enemy->stats->health);
                continue;
            }
            Step(0.1f);
            // Shows that the latch was holding before its target is ended; otherwise the final
            // check could pass for a latch that never attached.
            ASSERT_TRUE(Active(attached)) << int(end);
            if (end == Dies)
                enemy->stats->health = 0;
            else
                ve::GameObject_SetActive(ve::Component_get_gameObject(enemy), false);
            // Only 0.3 s have passed by the end of these frames, a tenth of the lifetime, so the
            // release must come from the target and not from expiry.
            Frames(2, 0.1f);
            EXPECT_FALSE(Active(attached)) << int(end);
        }
    }

    // ---- Missiles ----

    class MissileTest : public DamagePlayerSideTest
    {
    protected:
        void SetUp() override
        {
            DamagePlayerSideTest::SetUp();
            HomingMissile* prefabMissile = AddGame<HomingMissile>("HomingMissile", NewGameObject("HomingMissile"));
            missilePrefab = ve::Component_get_transform(prefabMissile);
            PrefabPool_RegisterPrefab(Pool(), missilePrefab, 6);
            // Switched off after registration, so that the prefab object does not act as a missile
            // beside its instances.
            ve::GameObject_SetActive(ve::Component_get_gameObject(prefabMissile), false);
        }
        // Takes a missile straight from the pool, without a barrage, so a test can launch or
        // explode it by hand. It has no target until HomingMissile_LaunchAt is called.
        HomingMissile* Missile(Vector3 at, float blastRadius = 5.0f)
        {
            ve::Transform* instance = PrefabPool_Spawn(Pool(), missilePrefab, at, ve::Quaternion_get_identity());
            HomingMissile* missile = ve::Component_GetComponent<HomingMissile>(instance);
            missile->shot->damage = 10.0f;
            missile->shot->blastRadius = blastRadius;
            // All bits set, so no layer is filtered out of the missile's hits.
            missile->hitMask.m_Mask = -1;
            return missile;
        }
        ve::Transform* missilePrefab = nullptr;
    };

    TEST_F(MissileTest, ABarrageTargetsEnemiesStrictlyAheadOnceEachTheNearestFirstFromItsLaunchPointsInTurn)
    {
        // Five enemies, three of them eligible. From the player at the origin, Near is 10 away,
        // Middle about 20.6 (the root of 25 + 400) and Far 30. Level shares the player's z and so
        // is not strictly ahead; Behind has a negative z.
        Enemy* near = EnemyAt(Vector3{0.0f, 0.0f, 10.0f}, 1000, 0, "Near");
        // Gives Near a second collider within the radius. If colliders were counted instead of
        // enemies, Near would take both missiles and Middle none.
        ve::Collider* nearWing = ColliderOn(NewGameObject("NearWing"));
        ve::Transform_SetParent(ve::Component_get_transform(nearWing), ve::Component_get_transform(near), false);
        Place(nearWing, Vector3{1.0f, 0.0f, 10.0f});
        (void)EnemyAt(Vector3{0.0f, 0.0f, 30.0f}, 1000, 0, "Far");
        Enemy* middle = EnemyAt(Vector3{5.0f, 0.0f, 20.0f}, 1000, 0, "Middle");
        (void)EnemyAt(Vector3{2.0f, 0.0f, 0.0f}, 1000, 0, "Level");
        (void)EnemyAt(Vector3{0.0f, 0.0f, -5.0f}, 1000, 0, "Behind");

        // Created inactive because the barrage fires when it is enabled; its prefab, launch points
        // and limits must be in place before that.
        GameObject* object = NewGameObject("MissileBarrage", false);
        auto* barrage = AddGame<MissileBarrage>("MissileBarrage", object);
        ve::Transform* left = Child("Left", nullptr);
        ve::Transform* right = Child("Right", nullptr);
        Place(left, Vector3{-1.0f, 1.0f, 0.0f});
        Place(right, Vector3{1.0f, 1.0f, 0.0f});
        barrage->missilePrefab = missilePrefab;
        barrage->launchPoints = Transforms({left});
        barrage->maxMissiles = 2;
        barrage->radius = 100.0f;
        ve::GameObject_SetActive(ve::Component_get_gameObject(barrage), true);
        std::vector<HomingMissile*> missiles = Out<HomingMissile>(missilePrefab);
        ASSERT_EQ(2u, missiles.size());
        EXPECT_EQ(static_cast<ve::Component*>(near), missiles[0]->target);
        EXPECT_EQ(static_cast<ve::Component*>(middle), missiles[1]->target);
        for (HomingMissile* missile : missiles)
        {
            EXPECT_FLOAT_EQ(-1.0f, AtT(ve::Component_get_transform(missile)).x);  // the one launch point, reused
            EXPECT_EQ(ve::Component_get_transform(player), missile->shot->shooter);
        }

        // Two launch points for three missiles: left, right, left.
        barrage->launchPoints = Transforms({left, right});
        // Now equal to the number of eligible enemies, so Far gets a missile too and the launch
        // points have to wrap around.
        barrage->maxMissiles = 3;
        ve::GameObject_SetActive(ve::Component_get_gameObject(barrage), false);
        // The first two missiles are still out, so the new ones are found by their offset from
        // this count, relying on Out giving spawn order.
        const size_t before = Out<HomingMissile>(missilePrefab).size();
        ve::GameObject_SetActive(ve::Component_get_gameObject(barrage), true);
        missiles = Out<HomingMissile>(missilePrefab);
        ASSERT_EQ(before + 3, missiles.size());
        EXPECT_FLOAT_EQ(-1.0f, AtT(ve::Component_get_transform(missiles[before])).x);
        EXPECT_FLOAT_EQ(1.0f, AtT(ve::Component_get_transform(missiles[before + 1])).x);
        EXPECT_FLOAT_EQ(-1.0f, AtT(ve::Component_get_transform(missiles[before + 2])).x);

        // It switches itself off two engine seconds later.
        Step(1.5f);
        EXPECT_TRUE(Active(barrage));
        Step(0.6f);
        EXPECT_FALSE(Active(barrage));
    }

    TEST_F(MissileTest, AMissileAtTheWorldsSpeedOnlyTurnsAndPausedItNeitherTurnsNorMovesAndProbesNothing)
    {
        // At this world speed the missile's own motion is cancelled out, which leaves its turning
        // to be seen alone.
        director->worldSpeed = 250.0f;
        Enemy* target = EnemyAt(Vector3{0.0f, 0.0f, 200.0f}, 1000);
        HomingMissile* missile = Missile(Vector3{0.0f, 0.0f, 0.0f});
        HomingMissile_LaunchAt(missile, target);
        // Moved after the launch from straight ahead to 45 degrees to the right, so the heading
        // can only change by homing.
        Place(target, Vector3{100.0f, 0.0f, 100.0f});
        Frames(3, 0.1f);
        const Vector3 at = AtT(ve::Component_get_transform(missile));
        EXPECT_NEAR(0.0f, at.x, 1e-3f);
        EXPECT_NEAR(0.0f, at.z, 1e-3f);
        const Vector3 turned = ve::Transform_get_forward(ve::Component_get_transform(missile));
        EXPECT_GT(turned.x, 0.1f);

        // With the world at rest the speeds no longer cancel, so a missile that ignored the pause
        // would visibly move along z.
        director->worldSpeed = 0.0f;
        Clock()->timeScale = 0.0f;
        Step(0.1f);
        Frames(2, 0.1f);
        // A probe as long as the frame's movement has no length when nothing moves.
        EXPECT_FLOAT_EQ(0.0f, DamagePhysics().lastRayLength);
        const Vector3 paused = ve::Transform_get_forward(ve::Component_get_transform(missile));
        EXPECT_FLOAT_EQ(turned.x, paused.x);
        EXPECT_NEAR(0.0f, AtT(ve::Component_get_transform(missile)).z, 1e-3f);
    }

    TEST_F(MissileTest, AMissileDiesOnceItsExplosionSparesThePlayerAndItsBlockingProbeEndsIt)
    {
        Enemy* enemy = EnemyAt(Vector3{1.0f, 0.0f, 0.0f}, 100);
        Enemy* target = EnemyAt(Vector3{0.0f, 0.0f, 300.0f}, 100);
        HomingMissile* missile = Missile(Vector3{0.0f, 0.0f, 0.0f});
        HomingMissile_Explode(missile);
        // The enemy is 1 unit away, inside the blast radius of 5, and loses the shot's 10. The
        // player stands at the very centre and loses nothing.
        EXPECT_EQ(90, enemy->stats->health);
        EXPECT_EQ(100, player->stats->charge);

        ve::Collider* wall = ColliderOn(NewGameObject("Wall"));
        SetTag(wall, GameNames::kBlockingTag);
        Place(wall, Vector3{0.0f, 0.0f, 500.0f});
        // The ray hit is scripted at z = 2 whatever the wall's own position, which is kept far off
        // at z = 500.
        DamagePhysics().rayHits = {{wall, Vector3{0.0f, 0.0f, 2.0f}}};
        // Overlap queries serve as a count of explosions. The manual one above is already
        // included, so exactly one more is expected.
        const int overlaps = DamagePhysics().overlaps;
        HomingMissile_LaunchAt(missile, target);  // the first probe meets the wall at once
        EXPECT_FALSE(Active(missile));
        EXPECT_EQ(overlaps + 1, DamagePhysics().overlaps);
        // A second death must do nothing: the overlap count stays put, and the health of 80 is 100
        // less two blasts of 10, not three.
        HomingMissile_Die(missile);
        Frames(2, 0.1f);
        EXPECT_EQ(overlaps + 1, DamagePhysics().overlaps);
        EXPECT_EQ(80, enemy->stats->health);
    }

    // ---- Shockwave field ----

    class ShockwaveTest : public DamagePlayerSideTest
    {
    protected:
        void SetUp() override
        {
            DamagePlayerSideTest::SetUp();
            field = AddGame<ShockwaveField>("ShockwaveField", NewGameObject("ShockwaveField"));
            visual = Child("Visual", field);
            growing = Child("Growing", nullptr);
            // The growing part sits below the visual, which is switched off further down, so it
            // can only show once a launch turns the visual on.
            ve::Transform_SetParent(growing, visual, false);
            mover = Child("Mover", field);
            ve::GameObject_SetActive(ve::Component_get_gameObject(visual), false);
            field->growingPart = growing;
            field->mover = mover;
            field->growDuration = 1.0f;
            field->shot->damage = 10.0f;
        }
        ShockwaveField* field = nullptr;
        ve::Transform* visual = nullptr;
        ve::Transform* growing = nullptr;
        ve::Transform* mover = nullptr;
    };

    TEST_F(ShockwaveTest, PausedTheFieldNeitherGrowsNorDriftsYetOnceGrownItsFiveSecondWaitRunsOnEngineTime)
    {
        director->worldSpeed = 20.0f;
        Place(mover, Vector3{0.0f, 0.0f, 10.0f});
        Clock()->timeScale = 0.0f;
        Step(0.1f);
        ShockwaveField_Launch(field);
        EXPECT_TRUE(Active(growing));
        Frames(5, 0.1f);
        EXPECT_FLOAT_EQ(1.0f, ve::Transform_get_localScale(growing).x);
        EXPECT_FLOAT_EQ(10.0f, AtT(mover).z);

        // Running, the growth ends on the end scale itself (0.3 s steps overshoot 1 s).
        Clock()->timeScale = 1.0f;
        // The steps reach 0.3, 0.6, 0.9 and 1.2 s, passing the growth time of 1 s. The exact
        // comparison below fails if the scale is extrapolated beyond 15 or stops just short of it.
        Frames(5, 0.3f);
        EXPECT_EQ(15.0f, ve::Transform_get_localScale(growing).x);
        EXPECT_EQ(15.0f, ve::Transform_get_localScale(growing).z);
        EXPECT_LT(AtT(mover).z, 10.0f);

        Clock()->timeScale = 0.0f;
        // Game time stands still here, so only engine time can end the wait. About 4.3 s have
        // passed since the growth ended after these frames, and about 6.3 s after the next two,
        // either side of five.
        Frames(4, 1.0f);
        EXPECT_TRUE(Active(field));
        Frames(2, 1.0f);
        EXPECT_FALSE(Active(field));
        // The object's own flag is read, since a child of an inactive field would count as
        // inactive in the hierarchy anyway. Both children must have been switched off themselves.
        EXPECT_FALSE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(visual)));
        EXPECT_FALSE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(mover)));
    }

    TEST_F(ShockwaveTest, AMoverAtTheOriginIsRecordedAgainAndLaterLaunchesStartFromTheRecordedPlace)
    {
        // A recorded start of zero counts as not recorded yet, so this first launch leaves the
        // place open and the second one takes -10.
        Place(mover, Vector3{0.0f, 0.0f, 0.0f});
        ShockwaveField_Launch(field);
        Place(mover, Vector3{0.0f, 0.0f, -10.0f});
        ShockwaveField_Launch(field);
        EXPECT_FLOAT_EQ(-10.0f, field->startPosition.z);
        Place(mover, Vector3{0.0f, 0.0f, -30.0f});
        // The record is no longer zero, so this launch puts the mover back at -10 instead of
        // adopting -30.
        ShockwaveField_Launch(field);
        EXPECT_FLOAT_EQ(-10.0f, AtT(mover).z);
    }

    TEST_F(ShockwaveTest, EveryEntryOfAnEnemyHitsItAndThePlayerEnteringCelebrates)
    {
        Enemy* enemy = EnemyAt(Vector3{0.0f, 0.0f, 5.0f}, 100);
        auto* relay = AddGame<ShockwaveRelay>("ShockwaveRelay", NewGameObject("Relay"));
        relay->owner = field;
        // The relay passes the entry on to its owner. The same collider enters twice and each
        // entry costs 10, so the field keeps no list of enemies already hit: 100 becomes 80.
        ShockwaveRelay_OnTriggerEnter(relay, DamagePhysics().colliders.back());
        ShockwaveRelay_OnTriggerEnter(relay, DamagePhysics().colliders.back());
        EXPECT_EQ(80, enemy->stats->health);

        ve::Collider* body = ColliderOn(NewGameObject("Body"));
        // The body is only a child of the player, so the field has to look up the hierarchy to
        // recognise it.
        ve::Transform_SetParent(ve::Component_get_transform(body), ve::Component_get_transform(player), false);
        GameLogCapture log;
        ShockwaveField_OnFieldEnter(field, body);
        EXPECT_EQ(1, LogLines(log, GamePlayer::kCelebrateText));
        EXPECT_EQ(100, player->stats->charge);
    }

    // ---- Test spawner ----

    class SpawnerTest : public DamagePlayerSideTest
    {
    protected:
        void SetUp() override
        {
            DamagePlayerSideTest::SetUp();
            held = ProbePrefab("Held");
            spaced = ProbePrefab("Spaced");
            GameObject* thrown = NewGameObject("Thrown");
            // The thrown prefab carries both a grenade, for the launch, and the probe, for noting
            // its place in the enable order.
            Grenade* grenade = AddGame<Grenade>("Grenade", thrown);
            (void)AddGame<ve::MonoBehaviour>("DamageSpawnProbe", thrown);
            projectile = ve::Component_get_transform(grenade);
            PrefabPool_RegisterPrefab(Pool(), projectile, 4);
            ve::GameObject_SetActive(ve::Component_get_gameObject(grenade), false);
            spawner = AddGame<DebugSpawner>("DebugSpawner", NewGameObject("DebugSpawner"));
            spawner->prefabOnHold = held;
            spawner->prefabOnSpace = spaced;
            spawner->projectileOnAlt = projectile;
            // An unusual position, so that spawned instances can be recognised as placed at the
            // spawner.
            Place(spawner, Vector3{0.0f, 2.0f, 80.0f});
        }
        // A pool prefab whose instances note when they are enabled.
        ve::Transform* ProbePrefab(const char* name)
        {
            auto* probe = AddGame<ve::MonoBehaviour>("DamageSpawnProbe", NewGameObject(name));
            ve::Transform* prefab = ve::Component_get_transform(probe);
            PrefabPool_RegisterPrefab(Pool(), prefab, 8);
            ve::GameObject_SetActive(ve::Component_get_gameObject(probe), false);
            return prefab;
        }
        ve::Transform* held = nullptr;
        ve::Transform* spaced = nullptr;
        ve::Transform* projectile = nullptr;
        DebugSpawner* spawner = nullptr;
    };

    TEST_F(SpawnerTest, HoldingControlSpawnsAtOnceThenAtItsRateAndWhilePausedAtMostOnce)
    {
        EXPECT_FLOAT_EQ(0.3f, spawner->repeatInterval);
        SetGameTime(1.0f);
        DamagePhysics().keysHeld = {GameDamage::kKeyLeftControl};
        // Game time becomes 1.1 and the first spawn comes with no initial wait; the next is due
        // 0.3 later, at 1.4, and the one after at 1.7.
        Step(0.1f);
        EXPECT_EQ(1, Spawned(held));
        ASSERT_EQ(1u, Out<ve::MonoBehaviour>(held).size());
        EXPECT_FLOAT_EQ(80.0f, At(Out<ve::MonoBehaviour>(held)[0]).z);
        Frames(4, 0.1f);  // game time 1.5: the second at 1.4
        EXPECT_EQ(2, Spawned(held));

        Clock()->timeScale = 0.0f;
        Frames(10, 0.1f);
        // One further spawn is tolerated on entering the pause. The next ten frames must then add
        // none, because game time no longer advances towards the next one.
        EXPECT_LE(Spawned(held), 3);
        const int paused = Spawned(held);
        Frames(10, 0.1f);
        EXPECT_EQ(paused, Spawned(held));
    }

    TEST_F(SpawnerTest, SpaceAndLeftAltInOneFrameSpawnInThatOrderAfterTheHeldSpawnAndTheProjectileIsLaunched)
    {
        SetGameTime(1.0f);
        // Setting up the prefabs may already have noted names; they are dropped so the list holds
        // just this frame's three.
        DamagePhysics().enabled.clear();
        DamagePhysics().keysHeld = {GameDamage::kKeyLeftControl};
        PlayerRecord().keysDown = {GameDamage::kKeySpace, GameDamage::kKeyLeftAlt};
        Step(0.1f);
        // A press lasts one frame, so it is cleared by hand; left in place, it would count as a
        // new press in the last step.
        PlayerRecord().keysDown.clear();
        EXPECT_EQ(1, Spawned(held));
        EXPECT_EQ(1, Spawned(spaced));
        ASSERT_EQ(1, Spawned(projectile));
        EXPECT_EQ(1, Out<Grenade>(projectile)[0]->state);
        const std::vector<std::string>& order = DamagePhysics().enabled;
        ASSERT_EQ(3u, order.size());
        // Finding the name at index 0 tests for a prefix, so whatever follows the prefab's name in
        // an instance's name does not matter.
        EXPECT_EQ(0u, order[0].find("Held"));
        EXPECT_EQ(0u, order[1].find("Spaced"));
        EXPECT_EQ(0u, order[2].find("Thrown"));
        Step(0.1f);
        EXPECT_EQ(1, Spawned(spaced));  // once per press
    }
}
