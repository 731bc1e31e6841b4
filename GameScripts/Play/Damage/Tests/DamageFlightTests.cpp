// The flying dealers frame by frame: the grenade's throw, fall and contacts, the burst shot's sweep
// and its blast order, the laser bolt's look-ahead, hits, near miss and impact marks, the contact
// hazard, and the rolling bomb's landing, roll, blasts and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Damage/BurstShot.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Damage/RollingBomb.h"
#include "GameScripts/Play/Damage/Tests/DamageTestSupport.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // Shared stage for the flight tests: a player at the origin, out of its intro, whose muzzle
    // marks shots as the player's, and one effect prefab whose spawns can be counted.
    class DamageFlightTest : public DamageTest
    {
    protected:
        void SetUp() override
        {
            DamageTest::SetUp();
            player = PlayerAt(Vector3{0.0f, 0.0f, 0.0f});
            Step(0.1f);  // the player starts (in its intro, with its full charge)
            player->inIntro = false;
            // A known starting value, so that a later 100 means untouched and 70 means a hit of
            // 30.
            player->stats->charge = 100;
            gun = MuzzleOf(player);
            effect = Prefab("Effect", 4);
        }
        // The first frame starts every script; the game clock's delta is the step's from the next.
        void Frames(int count, float delta)
        {
            // One engine step per pass, so a count of frames is also the count of Update calls.
            for (int i = 0; i < count; ++i)
                Step(delta);
        }
        PlayerController* player = nullptr;
        ve::Transform* gun = nullptr;
        ve::Transform* effect = nullptr;
    };

    // ---- Grenade ----

    TEST_F(DamageFlightTest, AGrenadeLeavesWithPartOfTheWorldsMotionAndHalfThePlayersSidewaysMotionThenFalls)
    {
        // World speed 20 is what the expected -14 along z is made from: seven tenths of it,
        // backwards.
        director->worldSpeed = 20.0f;
        Step(0.1f);
        struct Case
        {
            // Names the row in a failure message.
            const char* what;
            bool enemyGun;
            float deltaX;
            float sideways;
        };
        // deltaX 0.2 over an engine frame of 0.1 s is 2 units per second, half of it thrown along.
        const Case cases[] = {{"straight", false, 0.0f, 0.0f}, {"steering", false, 0.2f, 1.0f}, {"an enemy's gun", true, 0.2f, 0.0f}};
        for (const Case& c : cases)
        {
            player->deltaX = c.deltaX;
            // The player steers in the third row too; the expected 0 shows that its motion is
            // passed on only to shots from its own muzzle.
            ve::Transform* shooter = c.enemyGun ? MuzzleOf(EnemyAt(Vector3{0.0f, 0.0f, 50.0f})) : gun;
            Grenade* grenade = Pooled<Grenade>("Grenade");
            Grenade_SetShot(grenade, Shot(shooter, 20.0f, 12.0f, 0.0f, 1.5f));
            Grenade_Launch(grenade);
            // The launch completes for any shooter: flying, with its velocity and record.
            EXPECT_EQ(1, grenade->state) << c.what;
            EXPECT_NEAR(c.sideways, grenade->velocity.x, 1e-4f) << c.what;
            EXPECT_FLOAT_EQ(0.0f, grenade->velocity.y) << c.what;
            EXPECT_FLOAT_EQ(-14.0f, grenade->velocity.z) << c.what;
            EXPECT_EQ(ve::Component_get_transform(grenade), grenade->shot->projectile) << c.what;
        }
        // No steering for the fall, so only the y and z travel are left to check.
        player->deltaX = 0.0f;
        Grenade* grenade = Pooled<Grenade>("Grenade", Vector3{0.0f, 10.0f, 0.0f});
        Grenade_SetShot(grenade, Shot(gun, 20.0f, 12.0f, 0.0f, 1.5f));
        Grenade_Launch(grenade);
        // Five frames of 0.1 s against a lifetime of 1.5 s, so the grenade is still in flight when
        // measured.
        Frames(5, 0.1f);
        EXPECT_NEAR(-10.0f, grenade->velocity.y, 1e-4f);
        // Five frames of 0.1 s at (0, vy, -14): 7 back, and 0.1 x (2 + 4 + 6 + 8 + 10) down.
        EXPECT_NEAR(-7.0f, At(grenade).z, 1e-3f);
        // It started at height 10 and fell 0.1 x 30 = 3.
        EXPECT_NEAR(7.0f, At(grenade).y, 1e-3f);
    }

    TEST_F(DamageFlightTest, AGrenadeFliesOnThroughItsOwnSideBurstsOnTheTrackAndWithoutExplodingVanishesSilently)
    {
        Step(0.1f);
        // The callback fills in the fields a prefab would carry, here the list of impact effects.
        Grenade* grenade = Pooled<Grenade>("Grenade", Vector3{0.0f, 0.0f, 5.0f}, [&](Grenade* g) { g->impactEffects = Transforms({effect}); });
        Grenade_SetShot(grenade, Shot(gun, 20.0f, 12.0f));
        Grenade_Launch(grenade);
        ve::Collider* own = ColliderOn(NewGameObject("Shield"));
        // The shield has no actor of its own; placed under the player it is found to belong to the
        // player, the grenade's own side.
        ve::Transform_SetParent(ve::Component_get_transform(own), ve::Component_get_transform(player), false);
        Grenade_OnTriggerEnter(grenade, own);
        EXPECT_EQ(1, grenade->state);
        EXPECT_TRUE(Active(grenade));
        // No overlap query means no blast took place, not merely one that hurt nobody.
        EXPECT_EQ(0, DamagePhysics().overlaps);
        // A collider with no actor anywhere above it, which makes the grenade burst.
        ve::Collider* track = ColliderOn(NewGameObject("Track"));
        Grenade_OnTriggerEnter(grenade, track);
        EXPECT_EQ(1, DamagePhysics().overlaps);
        // The blast asks with the radius given in the shot, its third value.
        EXPECT_FLOAT_EQ(12.0f, DamagePhysics().lastRadius);
        EXPECT_FALSE(Active(grenade));
        EXPECT_EQ(1, Spawned(effect));

        Grenade* dud = Pooled<Grenade>("Grenade", Vector3{0.0f, 0.0f, 5.0f}, [&](Grenade* g) { g->impactEffects = Transforms({effect}); });
        // A lifetime of 0.25 s is used up in the third frame of 0.1 s.
        ShotInfo* shot = Shot(gun, 20.0f, 12.0f, 0.0f, 0.25f);
        shot->explodes = false;
        Grenade_SetShot(dud, shot);
        Grenade_Launch(dud);
        Frames(3, 0.1f);
        EXPECT_FALSE(Active(dud));
        // The counts run on from the first grenade, so an unchanged 1 here and below shows that
        // the dud neither blasted nor spawned an effect.
        EXPECT_EQ(1, DamagePhysics().overlaps);
        EXPECT_EQ(1, Spawned(effect));
    }

    TEST_F(DamageFlightTest, AGrenadeMovesToEachActorItBlastsAndItsEffectAppearsAtTheLast)
    {
        Step(0.1f);
        // Both enemies are inside the radius of 12 around (0, 0, 10): one is 2 units away, the
        // other about 3.7.
        Enemy* first = EnemyAt(Vector3{2.0f, 0.0f, 10.0f}, 50);
        Enemy* last = EnemyAt(Vector3{-3.0f, 1.0f, 12.0f}, 50);
        Grenade* grenade = Pooled<Grenade>("Grenade", Vector3{0.0f, 0.0f, 10.0f}, [&](Grenade* g) { g->impactEffects = Transforms({effect}); });
        Grenade_SetShot(grenade, Shot(gun, 20.0f, 12.0f));
        Grenade_Launch(grenade);
        Grenade_OnTriggerEnter(grenade, ColliderOn(NewGameObject("Track")));
        // Health 50 less the shot's 20, the same for both, with no fall-off by distance.
        EXPECT_EQ(30, first->stats->health);
        EXPECT_EQ(30, last->stats->health);
        // One hit is counted for each actor struck, not one for the blast.
        EXPECT_EQ(2, director->specialHits);
        ASSERT_EQ(1, Spawned(effect));
        // The grenade itself has ended at the last enemy's x and z, no longer at the point of
        // contact.
        const Vector3 at = At(grenade);
        EXPECT_FLOAT_EQ(-3.0f, at.x);
        EXPECT_FLOAT_EQ(12.0f, at.z);
    }

    // ---- Burst shot ----

    TEST_F(DamageFlightTest, ABurstShotSweepsTwiceItsTravelAndMovesByItsSpeedLessTheWorlds)
    {
        // Shot speed 100 against a scroll of 20 separates the two measures: the sweep follows the
        // shot's own speed, the movement the difference.
        director->worldSpeed = 20.0f;
        Step(1.0f / 60.0f);
        BurstShot* burst = Pooled<BurstShot>("BurstShot", Vector3{0.0f, 0.0f, 0.0f});
        BurstShot_SetShot(burst, Shot(gun, 1.0f, 8.0f, 100.0f, 5.0f));
        BurstShot_Launch(burst);
        Frames(60, 1.0f / 60.0f);
        // One ray in every frame, unlike the laser bolt, which casts in every second one.
        EXPECT_EQ(60, DamagePhysics().rays);
        // Twice one frame's travel: 2 x 100 / 60.
        EXPECT_NEAR(3.333f, DamagePhysics().lastRayLength, 1e-3f);
        // 80 units in the scene over a second (100 along the scrolling track).
        EXPECT_NEAR(80.0f, At(burst).z, 0.01f);
        // One second of a five-second lifetime has passed, and the sweep met nothing.
        EXPECT_TRUE(Active(burst));
    }

    TEST_F(DamageFlightTest, ABurstShotMeetingOnlyItsOwnSideBurstsThereWithoutDamagingIt)
    {
        Step(0.1f);
        // The shooter is created first and the wingman second, so the last collider in the record
        // is the wingman's.
        Enemy* shooter = EnemyAt(Vector3{0.0f, 0.0f, 40.0f}, 10);
        Enemy* wingman = EnemyAt(Vector3{0.0f, 0.0f, 35.0f}, 10, 0, "Wingman");
        // The ray's answer is set by hand; the enemies' positions play no part in whether the ray
        // meets them.
        DamagePhysics().rayHits = {{DamagePhysics().colliders.back(), Vector3{0.0f, 0.0f, 35.0f}}};
        BurstShot* burst = Pooled<BurstShot>("BurstShot", Vector3{0.0f, 0.0f, 38.0f}, [&](BurstShot* b) { b->impactEffects = Transforms({effect}); });
        BurstShot_SetShot(burst, Shot(MuzzleOf(shooter), 5.0f, 20.0f, 100.0f));
        BurstShot_Launch(burst);
        Step(0.1f);
        // Meeting its own side ends the shot, in contrast to the bolt, which flies on.
        EXPECT_FALSE(Active(burst));
        EXPECT_EQ(1, Spawned(effect));
        // Both enemies stand well inside the radius of 20, so their full health shows that the
        // blast spares the shooter's side.
        EXPECT_EQ(10, wingman->stats->health);
        EXPECT_EQ(10, shooter->stats->health);
        EXPECT_EQ(100, player->stats->charge);  // out of the radius
    }

    // The watch looks every 0.1 s of engine time: at scale 0 the synced systems pause, at 0.5 they
    // play again at half speed.
    TEST_F(DamageFlightTest, ABurstShotsSyncedSystemsPauseAtScaleZeroAndRunAtTheGameClocksScale)
    {
        Step(0.1f);
        ve::ParticleSystem* sparks = ParticlesOn(NewGameObject("Sparks"));
        managed::Array* synced = managed::ArrayNew(managed::ClassOf<ve::ParticleSystem>(), 1);
        managed::ArraySetRef(synced, 0, sparks);
        BurstShot* burst = Pooled<BurstShot>("BurstShot", Vector3{0.0f, 0.0f, 0.0f}, [&](BurstShot* b) { b->syncedSystems = synced; });
        BurstShot_SetShot(burst, Shot(gun, 1.0f, 8.0f, 0.0f, 5.0f));
        BurstShot_Launch(burst);
        // A reference into the record, so the checks below read the state as it is at that moment.
        const DamagePhysicsRecord::Particles& state = DamagePhysics().particles.at(sparks);

        Clock()->timeScale = 0.0f;
        // Three frames of 0.05 s are 0.15 s of engine time, enough for at least one look, although
        // the game clock stands still.
        Frames(3, 0.05f);
        EXPECT_TRUE(state.paused);
        EXPECT_FLOAT_EQ(0.0f, state.simulationSpeed);
        Clock()->timeScale = 0.5f;
        Frames(3, 0.05f);
        EXPECT_FALSE(state.paused);
        EXPECT_FLOAT_EQ(0.5f, state.simulationSpeed);
        // A stopped or slowed clock must not end the shot early.
        EXPECT_TRUE(Active(burst));
    }

    // The summary line and the pop-up warning (no pop-up in the pool) by dealer and kills: the burst
    // shot logs the summary first and nothing under 2 kills; the grenade logs it after the bonus.
    TEST_F(DamageFlightTest, TheBurstShotSkipsItsSummaryUnderTwoKillsAndLogsItBeforeTheBonusTheGrenadeAfter)
    {
        // Renames the pop-up's pool key so that the bonus cannot find it and logs a warning; that
        // line then marks in the log when the bonus ran.
        for (int32_t i = 0; i < playmanaged::Count(Pool()->keys); ++i)
            if (managed::StringEquals(playmanaged::At<managed::String*>(Pool()->keys, i), GameNames::kPoolPopupKey))
                playmanaged::At<managed::String*>(Pool()->keys, i) = Text("no pop-up here");
        // The order column matters only in the rows with two kills, since no bonus is given below
        // that.
        struct Case
        {
            bool grenade;
            int kills;
            int summaries;
            bool summaryFirst;
        };
        // With one kill the burst shot logs no summary while the grenade still logs one; with two
        // both log one, on opposite sides of the bonus.
        const Case cases[] = {{false, 1, 0, false}, {false, 2, 1, true}, {true, 1, 1, false}, {true, 2, 1, false}};
        float x = 0.0f;
        for (const Case& c : cases)
        {
            x += 100.0f;
            // Drops the colliders of earlier rows, the player's too, so a blast finds only this
            // row's enemies.
            DamagePhysics().colliders.clear();
            // Enemies stand one unit apart, well within the radius of 8.
            for (int i = 0; i < c.kills; ++i)
                (void)EnemyAt(Vector3{x + float(i), 0.0f, 50.0f});
            GameLogCapture log;
            if (c.grenade)
            {
                Grenade* grenade = Pooled<Grenade>("Grenade", Vector3{x, 0.0f, 50.0f});
                Grenade_SetShot(grenade, Shot(gun, 5.0f, 8.0f));
                // The burst is called directly, without a launch, so no frame of flight can add
                // log lines.
                Grenade_Burst(grenade);
            }
            else
            {
                BurstShot* burst = Pooled<BurstShot>("BurstShot", Vector3{x, 0.0f, 50.0f});
                BurstShot_SetShot(burst, Shot(gun, 5.0f, 8.0f));
                BurstShot_Burst(burst);
            }
            EXPECT_EQ(c.summaries, LogLines(log, GameDamage::kBlastSummaryText)) << c.grenade << c.kills;
            // -1 stands for a line that was not found; only the first match of each text is kept.
            int summaryAt = -1, warningAt = -1;
            for (size_t i = 0; i < log.messages.size(); ++i)
            {
                if (summaryAt < 0 && log.messages[i].find(GameDamage::kBlastSummaryText) != std::string::npos)
                    summaryAt = int(i);
                if (warningAt < 0 && log.messages[i].find(GameDamage::kNoPopupText) != std::string::npos)
                    warningAt = int(i);
            }
            if (c.kills >= 2)
            {
                // Without the warning the comparison of the two positions would mean nothing, so
                // the test stops here.
                ASSERT_GE(warningAt, 0) << c.grenade;
                EXPECT_EQ(c.summaryFirst, summaryAt < warningAt) << c.grenade;
            }
            else
                EXPECT_LT(warningAt, 0) << c.grenade;
        }
    }

    // ---- Laser bolt ----

    TEST_F(DamageFlightTest, ABoltLooksAheadEverySecondFrameThreeFramesOfTravelFarAndFliesOnPastItsOwnSide)
    {
        Step(0.1f);
        LaserBolt* bolt = Pooled<LaserBolt>("LaserBolt", Vector3{0.0f, 0.0f, 2.0f});
        // Speed 300 and a lifetime of 2 s: all frames of the test fit well inside it.
        LaserBolt_SetShot(bolt, Shot(gun, 5.0f, 0.0f, 300.0f, 2.0f));
        LaserBolt_Launch(bolt);
        EXPECT_FALSE(bolt->hostile);
        Frames(4, 0.1f);
        // Four frames give two rays.
        EXPECT_EQ(2, DamagePhysics().rays);
        EXPECT_NEAR(0.1f * 300.0f * 3.0f, DamagePhysics().lastRayLength, 1e-3f);

        // The player's own collider and the shooter itself let it fly on.
        Enemy* turret = EnemyAt(Vector3{0.0f, 0.0f, 300.0f}, 10, 0, "Turret");
        // The first collider in the record is the player's, as the fixture creates the player
        // first. Four frames have passed, so the next one casts again.
        DamagePhysics().rayHits = {{DamagePhysics().colliders.front(), Vector3{0.0f, 0.0f, 150.0f}}};
        Frames(1, 0.1f);
        EXPECT_EQ(1, bolt->state);
        // The bolt is moved to the hit point and half a unit beyond, 150 + 0.5, even though it
        // goes on flying.
        EXPECT_NEAR(150.5f, At(bolt).z, 1e-3f);
        // Switched off so that only the next bolt uses the ray results.
        ve::GameObject_SetActive(ve::Component_get_gameObject(bolt), false);
        LaserBolt* enemyBolt = Pooled<LaserBolt>("LaserBolt", Vector3{0.0f, 0.0f, 290.0f});
        // The shot comes from the turret's own transform, which makes the turret both the shooter
        // and the thing met.
        LaserBolt_SetShot(enemyBolt, Shot(ve::Component_get_transform(turret), 5.0f, 0.0f, 10.0f, 2.0f));
        LaserBolt_Launch(enemyBolt);
        // The second collider in the record is the turret's.
        DamagePhysics().rayHits = {{DamagePhysics().colliders[1], Vector3{0.0f, 0.0f, 300.0f}}};
        // Two frames contain one ray, whichever of the two casts it.
        Frames(2, 0.1f);
        EXPECT_EQ(1, enemyBolt->state);
        EXPECT_EQ(10, turret->stats->health);
    }

    // A bolt flying against the world's scroll (an enemy's, toward the runner) covers more than its
    // own speed each frame: its look-ahead reaches three frames of its whole step, so that it cannot
    // pass through the runner between two rays; a bolt flying with the scroll keeps three frames of
    // its own speed.
    TEST_F(DamageFlightTest, ABoltsLookAheadCoversThreeFramesOfItsWholeStepAgainstTheWorldsScroll)
    {
        // The expected ray is written out as a sum, so that each row shows which speeds go into
        // it.
        struct Case
        {
            const char* what;
            float yaw;
            float speed;
            float ray;
        };
        // With the scroll the ray stays 90 and does not shrink to the net speed; against it the
        // two speeds add up: 0.1 x 90 x 3 = 27.
        const Case cases[] = {{"with the scroll", 0.0f, 300.0f, 0.1f * 300.0f * 3.0f}, {"against the scroll", 180.0f, 40.0f, 0.1f * (40.0f + 50.0f) * 3.0f}};
        Step(0.1f);
        director->worldSpeed = 50.0f;
        for (const Case& c : cases)
        {
            LaserBolt* bolt = Pooled<LaserBolt>("LaserBolt", Vector3{0.0f, 0.0f, 20.0f});
            // A yaw of 180 degrees turns the bolt toward -z, the direction in which the world
            // scrolls.
            ve::Transform_set_rotation(ve::Component_get_transform(bolt), ve::Quaternion_Euler(0.0f, c.yaw, 0.0f));
            LaserBolt_SetShot(bolt, Shot(gun, 5.0f, 0.0f, c.speed, 2.0f));
            LaserBolt_Launch(bolt);
            const float z = At(bolt).z;
            // Two frames are one full cycle of the look-ahead, so the last ray length belongs to
            // this bolt.
            Frames(2, 0.1f);
            EXPECT_NEAR(c.ray, DamagePhysics().lastRayLength, 1e-3f) << c.what;
            // Two frames of travel stay within the ray's reach.
            EXPECT_LT(std::fabs(At(bolt).z - z), DamagePhysics().lastRayLength) << c.what;
            // Keeps this bolt from casting during the next row.
            ve::GameObject_SetActive(ve::Component_get_gameObject(bolt), false);
        }
    }

    // A bolt's hit by what it meets: an enemy it kills (no impact), one it only hurts (impact), a
    // collider without an actor (impact, no hit counted).
    TEST_F(DamageFlightTest, ABoltThatKillsShowsNoImpactAndOnlyActorsOfTheOtherSideCountAsHits)
    {
        Step(0.1f);
        // The last two columns are the growth expected from this row alone, the impact effects and
        // the counted hits.
        struct Case
        {
            const char* what;
            bool actor;
            int32_t health;
            int effects;
            int hits;
        };
        // The shot does 5 damage: health 5 is used up exactly, health 50 leaves 45, and the wall
        // has no health at all.
        const Case cases[] = {{"a kill", true, 5, 0, 1}, {"a wound", true, 50, 1, 1}, {"a wall", false, 0, 1, 0}};
        float x = 0.0f;
        for (const Case& c : cases)
        {
            // Rows are set apart along x so that leftovers of one do not stand in the way of the
            // next.
            x += 20.0f;
            ve::Collider* collider = nullptr;
            Enemy* enemy = nullptr;
            if (c.actor)
            {
                enemy = EnemyAt(Vector3{x, 0.0f, 30.0f}, c.health);
                // The collider added last belongs to the enemy just made.
                collider = DamagePhysics().colliders.back();
            }
            else
                collider = ColliderOn(NewGameObject("Wall"));
            DamagePhysics().rayHits = {{collider, Vector3{x, 0.0f, 30.0f}}};
            // Counters are never reset between rows, so each row compares with the values before
            // its own shot.
            const int effectsBefore = Spawned(effect);
            const int32_t hitsBefore = director->primaryHits;
            LaserBolt* bolt = Pooled<LaserBolt>("LaserBolt", Vector3{x, 0.0f, 2.0f}, [&](LaserBolt* b) { b->impactEffects = Transforms({effect}); });
            LaserBolt_SetShot(bolt, Shot(gun, 5.0f, 0.0f, 300.0f, 2.0f));
            LaserBolt_Launch(bolt);
            // A fresh bolt casts in its first frame, so a single step is enough for the strike.
            Step(0.1f);
            EXPECT_FALSE(Active(bolt)) << c.what;
            EXPECT_EQ(c.effects, Spawned(effect) - effectsBefore) << c.what;
            EXPECT_EQ(c.hits, director->primaryHits - hitsBefore) << c.what;
            if (enemy != nullptr)
                EXPECT_EQ(std::max(0, c.health - 5), enemy->stats->health) << c.what;
            // It stopped at the hit point and half a unit on.
            EXPECT_NEAR(30.5f, At(bolt).z, 1e-3f) << c.what;
        }
        // The kill and the wound, but not the wall.
        EXPECT_EQ(2, Hits());
    }

    TEST_F(DamageFlightTest, AnEnemyBoltWarnsThePlayerOnceAsItPassesBehindWhileThePlayersBoltsNeverDo)
    {
        // The warning's sound needs a clip and a source; the test watches the bolt's flag.
        Step(0.1f);
        // An enemy's muzzle is what makes the bolt hostile; the direction it flies in does not.
        Enemy* shooter = EnemyAt(Vector3{0.0f, 0.0f, 40.0f});
        LaserBolt* bolt = Pooled<LaserBolt>("LaserBolt", Vector3{0.0f, 0.0f, 3.0f});
        ve::Transform_set_rotation(ve::Component_get_transform(bolt), ve::Quaternion_Euler(0.0f, 180.0f, 0.0f));
        LaserBolt_SetShot(bolt, Shot(MuzzleOf(shooter), 5.0f, 0.0f, 10.0f, 5.0f));
        LaserBolt_Launch(bolt);
        EXPECT_TRUE(bolt->hostile);
        // At speed 10 the bolt covers 1 unit a frame: from z 3 it is at 1 after two frames and at
        // -1 after four.
        Frames(2, 0.1f);
        EXPECT_FALSE(bolt->nearMissDone);  // z 1: still ahead
        Frames(2, 0.1f);
        EXPECT_TRUE(bolt->nearMissDone);
        EXPECT_LT(At(bolt).z, 0.0f);

        LaserBolt* own = Pooled<LaserBolt>("LaserBolt", Vector3{0.0f, 0.0f, 3.0f});
        // Turned the same way as the enemy's bolt, so it passes behind the player too; only the
        // shooter differs.
        ve::Transform_set_rotation(ve::Component_get_transform(own), ve::Quaternion_Euler(0.0f, 180.0f, 0.0f));
        LaserBolt_SetShot(own, Shot(gun, 5.0f, 0.0f, 10.0f, 5.0f));
        LaserBolt_Launch(own);
        // Six frames take it from z 3 to about -3, well past the player.
        Frames(6, 0.1f);
        EXPECT_FALSE(own->hostile);
        EXPECT_FALSE(own->nearMissDone);
    }

    TEST_F(DamageFlightTest, ImpactMarksAppearOnlyWithTheOptionOn)
    {
        ve::Transform* mark = Prefab("Mark", 4);
        LaserBolt* bolt = Pooled<LaserBolt>("LaserBolt", Vector3{}, [&](LaserBolt* b) { b->impactMarkPrefab = mark; });
        // The same call is made with the flag off and then on, so the flag alone explains the
        // difference.
        store->save->optionFlag2 = false;
        LaserBolt_SpawnImpactMark(bolt, Vector3{1.0f, 2.0f, 3.0f}, Vector3{1.0f, 2.0f, 0.0f});
        EXPECT_EQ(0, Spawned(mark));
        store->save->optionFlag2 = true;
        LaserBolt_SpawnImpactMark(bolt, Vector3{1.0f, 2.0f, 3.0f}, Vector3{1.0f, 2.0f, 0.0f});
        EXPECT_EQ(1, Spawned(mark));
    }

    // ---- Contact hazard ----

    TEST_F(DamageFlightTest, AHazardBelowTheDespawnDepthLeavesUntouchedAndATouchHitsThePlayerAndLeaves)
    {
        Step(0.1f);
        // The hazard is hit-ready through its own record; no shot is assigned in this test.
        auto setup = [](ContactHazard* h) { h->shot->damage = 30.0f; };
        // One unit past the limit of -400.
        ContactHazard* deep = Pooled<ContactHazard>("ContactHazard", Vector3{0.0f, 0.0f, -401.0f}, setup);
        Step(0.1f);
        EXPECT_FALSE(Active(deep));
        // Leaving by depth must not cost the player anything.
        EXPECT_EQ(100, player->stats->charge);

        ContactHazard* hazard = Pooled<ContactHazard>("ContactHazard", Vector3{0.0f, 0.0f, 10.0f}, setup);
        Step(0.1f);
        ASSERT_TRUE(Active(hazard));
        // A rock carries no player, so the hazard ignores it and stays.
        ContactHazard_OnTriggerEnter(hazard, ColliderOn(NewGameObject("Rock")));
        EXPECT_TRUE(Active(hazard));
        GameLogCapture log;
        ContactHazard_OnTriggerEnter(hazard, DamagePhysics().colliders.front());
        // 100 less the record's 30.
        EXPECT_EQ(70, player->stats->charge);
        EXPECT_FALSE(Active(hazard));
        // The capture was opened after the rock's touch, so the one line belongs to the player's.
        EXPECT_EQ(1, LogLines(log, GameDamage::kHazardTouchText));
    }

    // ---- Rolling bomb ----

    class RollingBombTest : public DamageFlightTest
    {
    protected:
        void SetUp() override
        {
            DamageFlightTest::SetUp();
            // Two separate prefabs, so that the number of spawns tells which burst size was used.
            small = Prefab("SmallBlast", 4);
            large = Prefab("LargeBlast", 4);
            GameObject* floorObject = NewGameObject("Floor");
            // Collider and landing surface sit on the same object, because the bomb looks for the
            // surface on the collider it touched.
            floor = ColliderOn(floorObject);
            (void)AddGame<LandingSurface>("LandingSurface", floorObject);
            Place(floor, Vector3{0.0f, -500.0f, 0.0f});  // out of every blast
        }
        // Makes, arms and launches a bomb in the order the game needs: the record before the
        // launch. Damage is 40, radius 15 and speed 30; the lifetime is left to the test.
        RollingBomb* Thrown(Vector3 at, float lifetime = 5.0f)
        {
            RollingBomb* bomb = Pooled<RollingBomb>("RollingBomb", at, [&](RollingBomb* b) {
                b->smallBlastEffects = Transforms({small});
                b->largeBlastEffects = Transforms({large});
                b->shot->damage = 40.0f;
            });
            RollingBomb_SetShot(bomb, Shot(gun, 40.0f, 15.0f, 30.0f, lifetime));
            RollingBomb_Launch(bomb);
            return bomb;
        }
        ve::Transform* small = nullptr;
        ve::Transform* large = nullptr;
        ve::Collider* floor = nullptr;
    };

    TEST_F(RollingBombTest, ABombLandsAtItsGroundHeightAndRollsUpToItsSpeedInSixTenthsOfASecond)
    {
        Step(0.1f);
        RollingBomb* bomb = Thrown(Vector3{1.0f, 3.0f, 10.0f});
        // Contacts are delivered by calling the handler; the floor's real position does not
        // matter.
        RollingBomb_OnTriggerEnter(bomb, floor);
        EXPECT_TRUE(bomb->rolling);
        EXPECT_FLOAT_EQ(-10.96f, At(bomb).y);
        EXPECT_FLOAT_EQ(1.0f, At(bomb).x);
        // The landing frame counts: two more frames make 0.3 s of game time.
        Frames(2, 0.1f);
        // Three steps of 0.1 s at a rate of 1.667 bring the ramp to 0.5, half of 30.
        EXPECT_NEAR(15.0f, bomb->rollSpeed, 1e-3f);
        Frames(4, 0.1f);
        // An exact comparison, since the ramp is clamped and must end on the shot's speed without
        // overshoot.
        EXPECT_FLOAT_EQ(30.0f, bomb->rollSpeed);
        Frames(1, 0.1f);
        // The ramp is finished by now, and the speed has to stay where it left it.
        EXPECT_FLOAT_EQ(30.0f, bomb->rollSpeed);
    }

    TEST_F(RollingBombTest, ARollingBombRollsThroughNonHittableActorsAndItsOwnSideAndBurstsOnTheOthers)
    {
        Step(0.1f);
        RollingBomb* bomb = Thrown(Vector3{0.0f, 0.0f, 10.0f});
        RollingBomb_OnTriggerEnter(bomb, floor);
        Enemy* ghost = EnemyAt(Vector3{0.0f, -10.0f, 12.0f}, 10, 0, "Ghost");
        // Only this flag separates the ghost from the enemy below; both are on the other side.
        ghost->hittable = false;
        RollingBomb_OnTriggerEnter(bomb, DamagePhysics().colliders.back());
        RollingBomb_OnTriggerEnter(bomb, DamagePhysics().colliders.front());  // the player's
        EXPECT_TRUE(Active(bomb));
        // The bomb passed both contacts without asking for a blast.
        EXPECT_EQ(0, DamagePhysics().overlaps);
        // Placed near the rolling height of -10.96, so it is inside the blast radius of 15.
        Enemy* enemy = EnemyAt(Vector3{0.0f, -10.0f, 13.0f}, 100);
        RollingBomb_OnTriggerEnter(bomb, DamagePhysics().colliders.back());
        EXPECT_FALSE(Active(bomb));
        EXPECT_EQ(1, Spawned(large));
        // 100 less the 40 of the shot, dealt by the blast and not by the contact.
        EXPECT_EQ(60, enemy->stats->health);
    }

    TEST_F(RollingBombTest, ASecondBurstOfOneLaunchPlaysItsEffectAgainButDealsNoDamage)
    {
        Step(0.1f);
        Enemy* enemy = EnemyAt(Vector3{0.0f, 0.0f, 12.0f}, 100);
        RollingBomb* bomb = Thrown(Vector3{0.0f, 0.0f, 10.0f});
        RollingBomb_Burst(bomb, true);
        // The second call comes without a launch in between, so the blast is already spent.
        RollingBomb_Burst(bomb, true);
        EXPECT_EQ(60, enemy->stats->health);
        EXPECT_EQ(2, Spawned(large));
        // The second burst did not even query the physics.
        EXPECT_EQ(1, DamagePhysics().overlaps);
    }

    // Which effect a burst uses: in the air (fuse or the blocking tag) small, rolling or on other
    // contacts large.
    TEST_F(RollingBombTest, SmallAndLargeBurstsUseTheirOwnEffects)
    {
        Step(0.1f);
        ve::Collider* wall = ColliderOn(NewGameObject("Wall"));
        SetTag(wall, GameNames::kBlockingTag);
        // Has neither an actor nor the blocking tag, so it is an ordinary contact in the air.
        ve::Collider* crate = ColliderOn(NewGameObject("Crate"));
        Place(wall, Vector3{0.0f, -500.0f, 0.0f});
        Place(crate, Vector3{0.0f, -500.0f, 0.0f});
        // Two ways run out the fuse and two end by contact.
        enum Way { AirFuse, RollFuse, Blocking, Other };
        struct Case
        {
            Way way;
            bool large;
        };
        const Case cases[] = {{AirFuse, false}, {RollFuse, true}, {Blocking, false}, {Other, true}};
        for (const Case& c : cases)
        {
            // Bombs of earlier rows have already spawned effects, so only the growth counts.
            const int smallBefore = Spawned(small), largeBefore = Spawned(large);
            // The lifetime of 0.25 s ends in the third frame, which is why the fuse rows wait for
            // three.
            RollingBomb* bomb = Thrown(Vector3{0.0f, 0.0f, 10.0f}, 0.25f);
            // Landing first makes the same fuse end on the ground instead of in the air.
            if (c.way == RollFuse)
                RollingBomb_OnTriggerEnter(bomb, floor);
            if (c.way == Blocking)
                RollingBomb_OnTriggerEnter(bomb, wall);
            else if (c.way == Other)
                RollingBomb_OnTriggerEnter(bomb, crate);
            else
                Frames(3, 0.1f);
            EXPECT_FALSE(Active(bomb)) << int(c.way);
            // Checks both sizes, so a burst that spawned the two effects together would fail.
            EXPECT_EQ(c.large ? 0 : 1, Spawned(small) - smallBefore) << int(c.way);
            EXPECT_EQ(c.large ? 1 : 0, Spawned(large) - largeBefore) << int(c.way);
        }
    }

    TEST_F(RollingBombTest, EachKindSevenEnemyCaughtIsReportedWithTheAirStateAtTheThrowOtherwiseTheBombMissed)
    {
        // Kept so that the ordinary director can be put back for the miss.
        GameDirector* plain = director;
        auto* runDirector = AddGame<WeaponRunDirector>("WeaponRunDirector", NewGameObject("RunDirector", false));
        // The bomb looks the director up anew at launch and at the blast, so the slot must be
        // changed before the throw.
        GameDirector::InstanceSlot() = runDirector;
        runDirector->player = player;
        // The hits are then read from the director that really received them.
        director = runDirector;
        Step(0.1f);
        (void)EnemyAt(Vector3{0.0f, 0.0f, 11.0f}, 10, 7, "BomberA");
        (void)EnemyAt(Vector3{1.0f, 0.0f, 11.0f}, 10, 7, "BomberB");
        (void)EnemyAt(Vector3{2.0f, 0.0f, 11.0f}, 10, 3, "Other");
        player->isJumping = true;
        RollingBomb* bomb = Thrown(Vector3{0.0f, 0.0f, 10.0f});
        EXPECT_TRUE(bomb->playerAirborne);
        player->isJumping = false;  // landed before the blast
        GameLogCapture log;
        RollingBomb_Burst(bomb, true);
        // One report for each of the two bombers, none for the enemy of kind 3.
        EXPECT_EQ(2, LogLines(log, GameDamage::kBombCaughtText));
        // The text carries the air state of the throw: true, although the player is no longer
        // jumping.
        EXPECT_EQ(2, LogLines(log, "secondary goal true"));
        EXPECT_EQ(0, LogLines(log, GameDamage::kBombMissedText));
        // The enemy of kind 3 counts as a hit although it does not count toward the goal.
        EXPECT_EQ(3, director->specialHits);

        GameDirector::InstanceSlot() = plain;
        // With no colliders left the second blast catches nobody, which makes it a miss.
        DamagePhysics().colliders.clear();
        GameLogCapture missLog;
        RollingBomb* miss = Thrown(Vector3{0.0f, 0.0f, 10.0f});
        // The jump was over before this throw, so the flag is taken anew and not carried over.
        EXPECT_FALSE(miss->playerAirborne);
        RollingBomb_Burst(miss, true);
        EXPECT_EQ(1, LogLines(missLog, GameDamage::kBombMissedText));
        EXPECT_EQ(0, LogLines(missLog, GameDamage::kBombCaughtText));
    }
}
