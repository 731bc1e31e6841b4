// Enemies as script components of the script component's world: the definition and difficulty
// steps, whole-number hits, rewards and stunt bonuses through the director's multiplier, the
// dying enemy's deafness to hits, the behaviour factory and frame, hover and swing, the flash
// colours, the gun events and the atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    // A damage source of the tests: a shot record of the damage the test sets.
    class EnemyProbeShot : public ve::MonoBehaviour
    {
    public:
        ShotInfo* shot;
    };
    void EnemyProbeLaunch(EnemyProbeShot*) {}
    void EnemyProbeSetShot(EnemyProbeShot* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* EnemyProbeTransform(EnemyProbeShot* self) { return ve::Component_get_transform(self); }
    ShotInfo* EnemyProbeGetShot(EnemyProbeShot* self) { return self->shot; }
    void EnemyDeclareProbe(managed::Image* image)
    {
        auto probe = managed::DeclareClass<EnemyProbeShot>(image, "", "EnemyProbeShot", managed::ClassOf<ve::MonoBehaviour>());
        probe.Implements(IDamageSourceClass());
        probe.Field("shot", &EnemyProbeShot::shot);
        ve::UI::DeclareVirtual<&EnemyProbeLaunch>(probe, "Launch");
        ve::UI::DeclareVirtual<&EnemyProbeSetShot>(probe, "SetShot");
        ve::UI::DeclareVirtual<&EnemyProbeTransform>(probe, "GetTransform");
        ve::UI::DeclareVirtual<&EnemyProbeGetShot>(probe, "GetShot");
    }

    class EnemyTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            static bool s_Declared = false;
            if (!s_Declared)
                managed::RegisterImageContents("Assembly-CSharp.dll", &EnemyDeclareProbe);
            s_Declared = true;
            LogTool::enabled = true;
        }

        BehaviourSettings* NewSettings()
        {
            auto* s = static_cast<BehaviourSettings*>(managed::ObjectNew(managed::ClassOf<BehaviourSettings>()));
            BehaviourSettings_ctor(s);
            return s;
        }
        // An enemy with a statistics record of the given slot count, a weapon and no behaviours yet.
        Enemy* NewEnemy(int slots = 1, const char* name = "Enemy")
        {
            Enemy* enemy = AddGame<Enemy>("Enemy", NewGameObject(name));
            enemy->stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
            enemy->stats->settings = managed::ArrayNew(managed::ClassOf<BehaviourSettings>(), size_t(slots));
            for (int i = 0; i < slots; ++i)
                managed::ArraySetRef(enemy->stats->settings, size_t(i), NewSettings());
            enemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
            enemy->weapon = NewWeapon();
            return enemy;
        }
        EnemyProbeShot* Shot(float damage)
        {
            EnemyProbeShot* probe = AddGame<EnemyProbeShot>("EnemyProbeShot", NewGameObject("Shot"));
            probe->shot = NewShotInfo();
            probe->shot->damage = damage;
            return probe;
        }
        DataStore* StoreWith(EnemyDefinition* definition)
        {
            DataStore* store = AddGame<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            managed::ListOf<EnemyDefinition*>(store->definitions->enemyDefs).Add(definition);
            return store;
        }
        static std::string Name(managed::Object* behaviour) { return EnemyBehaviour_ClassName(behaviour); }
        static float Y(ve::Component* c) { return ve::Transform_get_position(ve::Component_get_transform(c)).y; }
    };

    TEST_F(EnemyTest, WholeDamageKillsAtZeroAndPaysHitAndKillPointsThroughTheMultiplier)
    {
        GameDirector* director = NewDirector();
        ASSERT_NE(nullptr, director);
        director->scoreMultiplier = 1.5f;
        Enemy* enemy = NewEnemy();
        enemy->engaged = true;
        enemy->flyOnAfterPath = false;
        enemy->stats->health = enemy->stats->maxHealth = 3;
        enemy->stats->hitPoints = 3;
        enemy->stats->killPoints = 7;
        enemy->stats->dropChance = 0.0f;

        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(2.9f), false));  // truncated to 2
        EXPECT_EQ(1, enemy->stats->health);
        EXPECT_EQ(4, director->score);  // truncate(1.5 x 3)
        EXPECT_TRUE(Enemy_OnHit(enemy, Shot(2.9f), false));
        EXPECT_EQ(4 + 10, director->score);  // truncate(1.5 x 7)
        EXPECT_EQ(1, director->killedKinds0To4);

        // Exactly 0 kills too.
        Enemy* second = NewEnemy();
        second->engaged = true;
        second->flyOnAfterPath = false;
        second->stats->health = second->stats->maxHealth = 2;
        EXPECT_TRUE(Enemy_OnHit(second, Shot(2.0f), false));
    }

    TEST_F(EnemyTest, UnforcedHitsBeforeEngagementAndHitsOnADyingEnemyAreIgnored)
    {
        Enemy* enemy = NewEnemy();
        enemy->stats->health = enemy->stats->maxHealth = 10;
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(3.0f), false));
        EXPECT_EQ(10, enemy->stats->health);
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(3.0f), true));
        EXPECT_EQ(7, enemy->stats->health);
        EXPECT_FALSE(Enemy_OnHit(enemy, nullptr, true));

        // Killed with flyOnAfterPath: the death sequence runs, and later hits pay nothing again.
        GameDirector* director = NewDirector();
        enemy->stats->killPoints = 5;
        EXPECT_TRUE(Enemy_OnHit(enemy, Shot(9.0f), true));
        EXPECT_TRUE(enemy->dying);
        const int32_t score = director->score;
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(9.0f), true));
        EXPECT_EQ(score, director->score);
        EXPECT_EQ(1, director->killedKinds0To4);
    }

    TEST_F(EnemyTest, DropChanceAndStuntKillsPayByTheTable)
    {
        struct Case
        {
            float dropChance;
            bool flipping;
            bool jumping;
            int32_t score;  // killPoints 10, hitPoints 1
            int32_t coins;  // coins 3..3
        };
        const Case cases[] = {
            {1.0f, false, false, 10, 3},
            {0.0f, false, false, 10, 0},
            {0.0f, true, false, 10, 0},   // no drop, no stunt bonus
            {1.0f, true, false, 10 + 40 + 4, 3 + 12},
            {1.0f, false, true, 10 + 90 + 9, 3 + 27},
        };
        for (const Case& c : cases)
        {
            GameDirector::InstanceSlot() = nullptr;
            GameDirector* director = NewDirector();
            PlayerController* player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
            player->isFlipping = c.flipping;
            player->isJumping = c.jumping;
            director->player = player;
            Enemy* enemy = NewEnemy();
            enemy->engaged = true;
            enemy->flyOnAfterPath = false;
            enemy->stats->health = enemy->stats->maxHealth = 1;
            enemy->stats->killPoints = 10;
            enemy->stats->hitPoints = 1;
            enemy->stats->coinsMin = enemy->stats->coinsMax = 3;
            enemy->stats->dropChance = c.dropChance;
            EXPECT_TRUE(Enemy_OnHit(enemy, Shot(5.0f), false));
            EXPECT_EQ(c.score, director->score) << c.dropChance << c.flipping << c.jumping;
            EXPECT_EQ(c.coins, director->runCoins) << c.dropChance << c.flipping << c.jumping;
        }
    }

    TEST_F(EnemyTest, ATutorialEnemyReportsEveryHitAsAKill)
    {
        PlayerRecord().tutorialPresent = true;
        InstallStandIns();
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Enemy* enemy = NewEnemy();
        pm::Add<managed::String*>(enemy->mainBehaviourKeys, Text("hover"));
        enemy->stats->activationDistance = enemy->stats->engageDistance = 0.0f;
        Enemy_Begin(enemy);
        ASSERT_TRUE(enemy->inTutorial);
        ASSERT_TRUE(enemy->engaged);
        // Engaged at once: one main behaviour, one live entry and one seen count.
        for (int i = 0; i < 4; ++i)
            Step(0.02f);
        EXPECT_EQ("HoverBehaviour", Name(enemy->mainBehaviour));
        EXPECT_EQ(1, director->GetRegisteredCount());
        EXPECT_EQ(1, director->spawnedKinds0To4);
        enemy->stats->health = enemy->stats->maxHealth = 5;
        EXPECT_TRUE(Enemy_OnHit(enemy, Shot(1.0f), false));
        EXPECT_EQ(4, enemy->stats->health);
        EXPECT_EQ(0, director->score);
    }

    TEST_F(EnemyTest, TheDefinitionSetsDistancesAndScalesOnlyWithSlotRates)
    {
        GameDirector* director = NewDirector();
        EnemyDefinition* definition = NewEnemyDefinition(Text("test"));
        definition->speciesKey = Text("species");
        definition->enemyValue1 = 2;    // hit points
        definition->enemyValue2 = 20;   // kill points
        definition->enemyValue4 = 300;  // engage distance, hardest
        definition->enemyValue5 = 200;  // engage distance, easiest
        definition->range->low = 9;     // health
        definition->range->high = 12.7f;
        StoreWith(definition);

        struct Case
        {
            float difficulty;
            float engage;
        };
        for (Case c : {Case{0.5f, 250.0f}, Case{2.0f, 300.0f}, Case{0.0f, 200.0f}})
        {
            director->progress = c.difficulty;
            Enemy* enemy = NewEnemy();
            enemy->enemyKey = Text("species");  // found by its species key too
            enemy->stats->healthCurve = nullptr;
            Enemy_ApplyDefinition(enemy);
            EXPECT_EQ(c.engage, enemy->stats->engageDistance) << c.difficulty;
            EXPECT_EQ(9, enemy->stats->health);
            EXPECT_EQ(12.0f, enemy->stats->speed);
            EXPECT_EQ(20, enemy->stats->killPoints);
        }

        // Rates and settings counts that differ copy nothing (one slot, two rates).
        managed::ListOf<int32_t>(definition->valueListB).Add(600);
        managed::ListOf<int32_t>(definition->valueListB).Add(700);
        Enemy* enemy = NewEnemy(1);
        enemy->enemyKey = Text("test");
        Enemy_ApplyDefinition(enemy);
        EXPECT_EQ(-1, pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0)->baseRate);
    }

    TEST_F(EnemyTest, TuneGunsWritesOnlyPositiveValuesAndSkipsGunsOutsideTheList)
    {
        Enemy* enemy = NewEnemy(3);
        WeaponGun* gun = AddGun(enemy->weapon, 0);
        gun->roundsPerMinute = 100;
        gun->damageOverride = 0;
        auto* first = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        first->baseDamage = 4;
        first->baseRate = 600;
        auto* outside = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 1);
        outside->gunIndex = 5;
        outside->baseRate = 50;
        Enemy_TuneGuns(enemy);
        EXPECT_EQ(4, gun->damageOverride);
        EXPECT_EQ(600, gun->roundsPerMinute);
        EXPECT_FLOAT_EQ(0.1f, gun->shotInterval);
        first->baseDamage = -1;
        first->baseRate = 0;
        Enemy_TuneGuns(enemy);
        EXPECT_EQ(4, gun->damageOverride);
        EXPECT_EQ(600, gun->roundsPerMinute);
    }

    TEST_F(EnemyTest, TheFactoryMakesBehavioursByKeyAndSlot)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Enemy* enemy = NewEnemy(2);
        struct Case
        {
            const char* key;
            int32_t slot;
            const char* made;
        };
        const Case cases[] = {
            {"hover", 0, "HoverBehaviour"}, {"path", 0, "HoverBehaviour"},  // fewer than two waypoints
            {"dive", 0, "PathDiveBehaviour"}, {"aim", 1, "AimTurretBehaviour"},
            {"sweep", 1, "SweepTurretBehaviour"}, {"swing", 1, "SwingBehaviour"},
            {"other", 0, ""}, {nullptr, 0, ""}, {"hover", 2, ""},
        };
        for (const Case& c : cases)
        {
            managed::Object* made = Enemy_CreateBehaviour(enemy, c.key != nullptr ? Text(c.key) : nullptr, c.slot);
            EXPECT_EQ(std::string(c.made), Name(made)) << (c.key != nullptr ? c.key : "null") << c.slot;
        }
        enemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 2);
        managed::ArraySetRef(enemy->stats->path, 0, ve::Component_get_transform(enemy));
        managed::ArraySetRef(enemy->stats->path, 1, ve::Component_get_transform(enemy));
        EXPECT_EQ("PathFlightBehaviour", Name(Enemy_CreateBehaviour(enemy, Text("path"), 0)));

        // Empty settings: nothing at all, one warning per attempt; no main keys: one warning.
        Enemy* bare = NewEnemy(0);
        GameLogCapture log;
        EXPECT_EQ(nullptr, Enemy_CreateBehaviour(bare, Text("hover"), 0));
        EXPECT_EQ(nullptr, Enemy_CreateBehaviour(bare, Text("hover"), 0));
        Enemy_CreateMainBehaviour(bare);
        Enemy_CreateMainBehaviour(bare);
        EXPECT_EQ(nullptr, bare->mainBehaviour);
    }

    TEST_F(EnemyTest, ATurretThatClearsItselfIsNotSteppedAgainWhileTheOthersRun)
    {
        GameDirector* director = NewDirector();
        PlayerController* player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->player = player;
        Enemy* enemy = NewEnemy(2);
        auto* aim = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        aim->part = ve::Component_get_transform(enemy);
        auto* swing = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 1);
        swing->part = ve::Component_get_transform(NewWeapon());
        swing->turnSpeed = 50.0f;
        ve::Transform_set_position(ve::Component_get_transform(enemy), ve::Vector3{0.0f, 0.0f, 14.99f});
        managed::Object* turret = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        managed::Object* swinger = Enemy_CreateBehaviour(enemy, Text("swing"), 1);
        pm::Add<managed::Object*>(enemy->behaviours, turret);
        pm::Add<managed::Object*>(enemy->behaviours, swinger);
        enemy->engaged = true;
        Clock()->fixedDeltaTime = 0.02f;
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(nullptr, pm::At<managed::Object*>(enemy->behaviours, 0));
        EXPECT_EQ(swinger, pm::At<managed::Object*>(enemy->behaviours, 1));
        EXPECT_NE(0.0f, ve::Transform_get_eulerAngles(swing->part).z);  // the swing still ran

        // 15.00 ahead is not cleared.
        ve::Transform_set_position(ve::Component_get_transform(enemy), ve::Vector3{0.0f, 0.0f, 15.0f});
        managed::Object* kept = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        pm::At<managed::Object*>(enemy->behaviours, 0) = kept;
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(kept, pm::At<managed::Object*>(enemy->behaviours, 0));
        // A cleared turret's drift sampling runs on until the enemy stops its coroutines.
        EnemyBehaviour_Stop(turret);
        EnemyBehaviour_Stop(kept);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, ASwingRunsBetweenHalfRangesFirstTowardPlus)
    {
        for (bool mirrored : {false, true})
        {
            Enemy* enemy = NewEnemy(1);
            enemy->mirrored = mirrored;
            auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
            s->part = ve::Component_get_transform(NewWeapon());
            s->turnSpeed = 100.0f;
            s->yawRange = 60.0f;
            managed::Object* swing = Enemy_CreateBehaviour(enemy, Text("swing"), 0);
            Clock()->fixedDeltaTime = 0.01f;  // 1 degree per step
            float low = 0.0f, high = 0.0f, first = 0.0f;
            for (int i = 0; i < 400; ++i)
            {
                EnemyBehaviour_Step(swing);
                float z = ve::Transform_get_eulerAngles(s->part).z;
                z = z > 180.0f ? z - 360.0f : z;
                if (i == 0)
                    first = z;
                low = std::min(low, z);
                high = std::max(high, z);
            }
            EXPECT_EQ(mirrored ? -1.0f : 1.0f, first > 0.0f ? 1.0f : -1.0f);
            EXPECT_NEAR(31.0f, high, 1.01f);
            EXPECT_NEAR(-31.0f, low, 1.01f);
        }
    }

    TEST_F(EnemyTest, HoverAlternatesHeightsEveryFrameAtLegTimeZeroAndStandsStillWithHoverClear)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        enemy->stats->health = 5;
        enemy->stats->hover = true;
        enemy->stats->hoverHeightA = 2.0f;
        enemy->stats->hoverHeightB = 6.0f;
        enemy->stats->hoverLegTime = 0.0f;
        Enemy_CreateBehaviour(enemy, Text("hover"), 0);
        std::vector<float> heights;
        for (int i = 0; i < 4; ++i)
        {
            Step(0.02f);
            heights.push_back(Y(enemy));
        }
        EXPECT_NE(heights[0], heights[1]);
        EXPECT_EQ(heights[0], heights[2]);
        EXPECT_EQ(heights[1], heights[3]);

        Enemy* idle = NewEnemy(1, "Idle");
        ve::Transform_set_position(ve::Component_get_transform(idle), ve::Vector3{0.0f, 4.0f, 0.0f});
        idle->stats->hover = false;
        idle->stats->hoverHeightA = 0.0f;
        idle->stats->hoverHeightB = 9.0f;
        idle->stats->hoverLegTime = 1.0f;
        Enemy_CreateBehaviour(idle, Text("hover"), 0);
        Step(0.1f);
        EXPECT_EQ(4.0f, Y(idle));
    }

    TEST_F(EnemyTest, TheFlashColourFollowsTheDamageFraction)
    {
        FlightEffects* effects = AddGame<FlightEffects>("FlightEffects", NewGameObject("Look"));
        const ve::Color half = FlightEffects_FlashColor(effects, 0.5f);
        EXPECT_EQ(effects->woundedColor.r, half.r);
        EXPECT_EQ(effects->woundedColor.g, half.g);
        const ve::Color tenth = FlightEffects_FlashColor(effects, 0.9f);
        const ve::Color expected = ve::Color_Lerp(effects->woundedColor, effects->criticalColor, 0.8f);
        EXPECT_NEAR(expected.g, tenth.g, 1e-5f);
        EXPECT_NEAR(expected.r, tenth.r, 1e-5f);
        // No renderers: no material, so a flash never colours anything.
        EXPECT_EQ(nullptr, effects->flashMaterial);
        FlightEffects_Flash(effects, 0.3f);
        Step(0.05f);
        EXPECT_EQ(nullptr, effects->flashMaterial);
    }

    TEST_F(EnemyTest, GunEventsPullTheirGunAndSkipAMissingOne)
    {
        EnemyGunEvents* events = AddGame<EnemyGunEvents>("EnemyGunEvents", NewGameObject("Events"));
        events->weapon = NewWeapon();
        WeaponGun* gun0 = AddGun(events->weapon, 0, true);
        WeaponGun* secondary0 = AddGun(events->weapon, 1, true);
        EnemyGunEvents_FireGun0(events);
        EnemyGunEvents_FireSecondary0(events);
        EnemyGunEvents_FireGun1(events);        // missing: skipped
        EnemyGunEvents_FireSecondary1(events);  // missing: skipped
        EXPECT_TRUE(gun0->triggerHeld);
        EXPECT_TRUE(secondary0->triggerHeld);
    }

    TEST_F(EnemyTest, TheAtlasGivesTheFirstGroupsPrefabAndNullForAMissingKey)
    {
        EnemyAtlas* atlas = AddGame<EnemyAtlas>("EnemyAtlas");
        ve::GameObject* a = ve::Component_get_gameObject(NewWeapon());
        ve::GameObject* b = ve::Component_get_gameObject(NewWeapon());
        EnemyAtlasGroup* first = NewEnemyAtlasGroup();
        pm::Add<EnemyAtlasEntry*>(first->entries, NewEnemyAtlasEntry(Text("other"), b));
        pm::Add<EnemyAtlasEntry*>(first->entries, NewEnemyAtlasEntry(Text("key"), a));
        EnemyAtlasGroup* second = NewEnemyAtlasGroup();
        pm::Add<EnemyAtlasEntry*>(second->entries, NewEnemyAtlasEntry(Text("key"), b));
        pm::Add<EnemyAtlasGroup*>(atlas->groups, first);
        pm::Add<EnemyAtlasGroup*>(atlas->groups, second);
        EXPECT_EQ(a, EnemyAtlas_GetPrefab(atlas, Text("key")));
        EXPECT_EQ(nullptr, EnemyAtlas_GetPrefab(atlas, Text("none")));
    }

    TEST_F(EnemyTest, TheStopDistanceStopsSlotsOnlyAndAnEnemyMoreThan250BehindIsRemoved)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->state = GameFlow::kStatePlaying;
        Enemy* enemy = NewEnemy(1);
        auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        s->part = ve::Component_get_transform(NewWeapon());
        enemy->engaged = true;
        enemy->target = ve::Component_get_transform(director->player);
        enemy->stats->stopDistance = 10;
        enemy->mainBehaviour = Enemy_CreateBehaviour(enemy, Text("hover"), 0);
        pm::Add<managed::Object*>(enemy->behaviours, Enemy_CreateBehaviour(enemy, Text("swing"), 0));
        director->RegisterObject(enemy);
        ve::Transform* at = ve::Component_get_transform(enemy);

        ve::Transform_set_position(at, ve::Vector3{0.0f, 0.0f, 10.5f});
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(1, pm::Count(enemy->behaviours));
        ve::Transform_set_position(at, ve::Vector3{0.0f, 0.0f, 10.0f});
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(0, pm::Count(enemy->behaviours));
        EXPECT_NE(nullptr, enemy->mainBehaviour);

        ve::Transform_set_position(at, ve::Vector3{0.0f, 0.0f, -250.0f});
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(1, director->GetRegisteredCount());
        EXPECT_NE(nullptr, enemy->mainBehaviour);
        ve::Transform_set_position(at, ve::Vector3{0.0f, 0.0f, -250.5f});
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(0, director->GetRegisteredCount());
        EXPECT_EQ(nullptr, enemy->mainBehaviour);
    }

    TEST_F(EnemyTest, PushBackMovesOnlyADyingEnemyAndAMarkedObjectKeepsItsFallGoing)
    {
        Enemy* enemy = NewEnemy();
        ve::Transform* at = ve::Component_get_transform(enemy);
        Enemy_PushBack(enemy, Text("Wall"));
        EXPECT_EQ(0.0f, ve::Transform_get_position(at).y);
        EXPECT_FALSE(enemy->crashed);
        enemy->dying = true;
        Enemy_PushBack(enemy, Text("SoftWall"));
        EXPECT_NEAR(-0.7071f, ve::Transform_get_position(at).y, 1e-3f);
        EXPECT_NEAR(-0.7071f, ve::Transform_get_position(at).z, 1e-3f);
        EXPECT_FALSE(enemy->crashed);
        Enemy_PushBack(enemy, Text("Wall"));
        EXPECT_TRUE(enemy->crashed);
    }

    TEST_F(EnemyTest, AnArmedAimingTurretFiresAndHoldsFireWhenFrozenOrNotRunning)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->SetBossPhase(true);
        Enemy* enemy = NewEnemy(1);
        WeaponGun* gun = AddGun(enemy->weapon, 0, true);
        auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        s->part = ve::Component_get_transform(NewWeapon());
        ve::Transform_set_position(s->part, ve::Vector3{0.0f, 0.0f, 50.0f});
        ve::Transform_set_position(ve::Component_get_transform(enemy), ve::Vector3{0.0f, 0.0f, 50.0f});
        s->armed = true;
        s->fireAngle = 20.0f;
        s->turnSpeed = 90.0f;
        managed::Object* turret = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        EXPECT_TRUE(gun->triggerHeld);
        EXPECT_TRUE(managed::StringEquals(gun->soundKey, "turret"));

        Clock()->deltaTime = 0.02f;
        Clock()->fixedDeltaTime = 0.02f;
        Clock()->enemyTimeScale = 0.0f;
        EnemyBehaviour_Step(turret);
        EXPECT_FALSE(gun->triggerHeld);

        // A gun index outside the weapon's list: the sound key write is skipped, nothing fails.
        s->gunIndex = 3;
        (void)Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        s->gunIndex = 0;

        Clock()->enemyTimeScale = 1.0f;
        director->SetBossPhase(false);
        Enemy_StartAttack(enemy, 0, 0);
        EnemyBehaviour_Step(turret);
        EXPECT_FALSE(gun->triggerHeld);
    }
}
