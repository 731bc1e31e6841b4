// Enemies as script components of the script component's world: the definition and difficulty
// steps, whole-number hits, rewards and stunt bonuses through the director's multiplier, the
// dying enemy's deafness to hits, the behaviour factory and frame, hover and swing, the flash
// colours, the gun events and the atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    // A screen's open routine that does nothing.
    managed::Iterator NoSteps() { co_return; }

    // A damage source of the tests: a shot record of the damage the test sets.
    class EnemyProbeShot : public ve::MonoBehaviour
    {
    public:
        ShotInfo* shot;
    };
    // Firing does nothing, because the tests hand the probe straight to Enemy_OnHit as the source
    // of a hit.
    void EnemyProbeLaunch(EnemyProbeShot*) {}
    void EnemyProbeSetShot(EnemyProbeShot* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* EnemyProbeTransform(EnemyProbeShot* self) { return ve::Component_get_transform(self); }
    ShotInfo* EnemyProbeGetShot(EnemyProbeShot* self) { return self->shot; }
    // Makes the probe a class that the runtime knows as a damage source. The enemy code reaches it
    // through the interface, so each method is bound under the name the interface looks up, and
    // renaming one here would break that link.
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

    // A behaviour's field by its registered name (the behaviour classes are the library's own).
    template <class T>
    T& BehaviourField(managed::Object* behaviour, const char* name)
    {
        // The field is found by name at run time and addressed by its offset from the start of the
        // object. Nothing checks T against the registered type, so a caller must name the field's
        // exact type. The reference is writable, and some tests use it to put a behaviour into a
        // chosen state.
        managed::Field* field = managed::ClassGetFieldFromName(managed::ObjectGetClass(behaviour), name);
        if (field == nullptr)
        {
            // A wrong name fails the test but does not end it. The caller gets a static dummy of
            // its type, so its read or write lands somewhere harmless until the test is over.
            ADD_FAILURE() << "no field " << name;
            static T s_None{};
            return s_None;
        }
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(behaviour) + managed::FieldGetOffset(field));
    }

    // Engine objects the test world has no engine side for (colliders, materials, clips): managed
    // objects of the class that count as alive, and the engine calls they meet answered here.
    int s_EnemyStandInNative = 0;
    managed::Object* EnemyStandIn(managed::Class* klass)
    {
        managed::Object* object = managed::ObjectNew(klass);
        static_cast<ve::Object*>(object)->m_CachedPtr = &s_EnemyStandInNative;
        return object;
    }
    struct EnemyEngineWorld
    {
        std::map<managed::Object*, bool> colliderEnabled;
        // Counts every set call, including one that repeats the present value, so a test can show
        // that no call was made at all.
        int colliderSets = 0;
        std::vector<ve::Color> colours;  // set on the flash material, in order
        // The ray: whether it hits, the collider it reports and that collider's object.
        bool rayHits = false;
        managed::Object* rayCollider = nullptr;
        ve::GameObject* rayObject = nullptr;
        int rays = 0;
        ve::Vector3 rayOrigin{}, rayDirection{};
        const void* realFind = nullptr;
        const void* realGameObject = nullptr;
        // The spinner's keys, the torques its body got, the body's angular velocity, the material
        // and the values set on it.
        std::vector<int32_t> keysHeld;
        std::vector<ve::Vector3> torques;
        std::vector<int32_t> torqueModes;
        ve::Vector3 angularVelocity{};
        managed::Object* material = nullptr;
        std::vector<float> floats;
        std::vector<managed::Object*> sprites;  // set on sprite renderers, in order
    };
    EnemyEngineWorld g_EnemyWorld;
    constexpr int32_t kRayColliderId = 5151;

    // Indexing the map adds a missing collider as false, so one that was never set counts as
    // disabled.
    bool EnemyColliderEnabled(managed::Object* collider) { return g_EnemyWorld.colliderEnabled[collider]; }
    void EnemyColliderSetEnabled(managed::Object* collider, bool value)
    {
        g_EnemyWorld.colliderEnabled[collider] = value;
        ++g_EnemyWorld.colliderSets;
    }
    int32_t EnemyPropertyId(managed::String*) { return 1; }
    void EnemySetColour(managed::Object*, int32_t, const void* colour) { g_EnemyWorld.colours.push_back(*static_cast<const ve::Color*>(colour)); }
    // Records the ray even when it misses, so a test can inspect origin and direction in either
    // case. The result is cleared first, and a hit fills in just the collider id; range, layers
    // and trigger handling play no part.
    bool EnemyRaycast(const void* origin, const void* direction, void* out, float, int32_t, int32_t)
    {
        ++g_EnemyWorld.rays;
        std::memcpy(&g_EnemyWorld.rayOrigin, origin, sizeof(ve::Vector3));
        std::memcpy(&g_EnemyWorld.rayDirection, direction, sizeof(ve::Vector3));
        auto* hit = static_cast<ve::RaycastHit*>(out);
        *hit = ve::RaycastHit{};
        if (!g_EnemyWorld.rayHits)
            return false;
        hit->m_ColliderID = kRayColliderId;
        return true;
    }
    managed::Object* EnemyFindObject(int32_t id)
    {
        // A hit carries an id and no object, so the collider behind it is resolved through this
        // call. The one made-up id is answered here.
        if (id == kRayColliderId)
            return g_EnemyWorld.rayCollider;
        // The table stores untyped pointers, so the function must be cast back to its exact
        // signature before the call.
        return reinterpret_cast<managed::Object* (*)(int32_t)>(const_cast<void*>(g_EnemyWorld.realFind))(id);
    }
    managed::Object* EnemyGameObjectOf(managed::Object* component)
    {
        // The null test matters: rayCollider is null until a test sets it, and without the test a
        // null component would match it and be answered with rayObject.
        if (component != nullptr && component == g_EnemyWorld.rayCollider)
            return g_EnemyWorld.rayObject;
        return reinterpret_cast<managed::Object* (*)(managed::Object*)>(const_cast<void*>(g_EnemyWorld.realGameObject))(component);
    }
    bool EnemyKeyHeld(int32_t key) { return std::find(g_EnemyWorld.keysHeld.begin(), g_EnemyWorld.keysHeld.end(), key) != g_EnemyWorld.keysHeld.end(); }
    void EnemyAddTorque(managed::Object*, const void* torque, int32_t mode)
    {
        g_EnemyWorld.torques.push_back(*static_cast<const ve::Vector3*>(torque));
        g_EnemyWorld.torqueModes.push_back(mode);
    }
    void EnemyAngularVelocity(managed::Object*, void* out) { std::memcpy(out, &g_EnemyWorld.angularVelocity, sizeof(ve::Vector3)); }
    // Every renderer shares the one material of the test. It is null until a test sets it.
    managed::Object* EnemyRendererMaterial(managed::Object*) { return g_EnemyWorld.material; }
    void EnemySetFloat(managed::Object* material, int32_t, float value)
    {
        // Values set on any other material are dropped, so the list holds just what reached the
        // material under test.
        if (material == g_EnemyWorld.material)
            g_EnemyWorld.floats.push_back(value);
    }
    void EnemySetSprite(managed::Object*, managed::Object* sprite) { g_EnemyWorld.sprites.push_back(sprite); }
    void EnemySetSpriteColour(managed::Object*, const void*) {}
    // The names pair with the functions below by position. When adding a call, put its name and
    // its function at the same index of both arrays.
    const char* const kEnemyEngineCalls[] = {
        "VeltoEngine.Collider::get_enabled", "VeltoEngine.Collider::set_enabled", "VeltoEngine.Shader::PropertyToID",
        "VeltoEngine.Material::SetColorImpl_Injected", "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",
        "VeltoEngine.Object::FindObjectFromInstanceID", "VeltoEngine.Component::get_gameObject",
        "VeltoEngine.Input::GetKeyInt", "VeltoEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
        "VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity", "VeltoEngine.Renderer::GetMaterial", "VeltoEngine.Material::SetFloatImpl",
        "VeltoEngine.SpriteRenderer::SetSprite_INTERNAL", "VeltoEngine.SpriteRenderer::INTERNAL_set_color",
    };
    const void* const kEnemyEngineStandIns[] = {
        reinterpret_cast<const void*>(&EnemyColliderEnabled), reinterpret_cast<const void*>(&EnemyColliderSetEnabled),
        reinterpret_cast<const void*>(&EnemyPropertyId),      reinterpret_cast<const void*>(&EnemySetColour),
        reinterpret_cast<const void*>(&EnemyRaycast),         reinterpret_cast<const void*>(&EnemyFindObject),
        reinterpret_cast<const void*>(&EnemyGameObjectOf),    reinterpret_cast<const void*>(&EnemyKeyHeld),
        reinterpret_cast<const void*>(&EnemyAddTorque),       reinterpret_cast<const void*>(&EnemyAngularVelocity),
        reinterpret_cast<const void*>(&EnemyRendererMaterial), reinterpret_cast<const void*>(&EnemySetFloat),
        reinterpret_cast<const void*>(&EnemySetSprite),       reinterpret_cast<const void*>(&EnemySetSpriteColour),
    };
    // This compares the two lengths and no more. Two swapped entries would still compile and would
    // then be called with the wrong signature.
    static_assert(std::size(kEnemyEngineCalls) == std::size(kEnemyEngineStandIns));

    class EnemyTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            // The engine's own curve calls (the fixtures stand in for the rest they need).
            static bool s_SystemCalls = false;
            if (!s_SystemCalls)
                RegisterManagedSystemCalls();
            s_SystemCalls = true;
            PlayerPlayTest::SetUp();
            static bool s_Declared = false;
            // The probe class is declared once per process too, since a second registration would
            // declare the same class again.
            if (!s_Declared)
                managed::RegisterImageContents("Assembly-CSharp.dll", &EnemyDeclareProbe);
            s_Declared = true;
            LogTool::enabled = true;
            g_EnemyWorld = EnemyEngineWorld{};
            g_EnemyWorld.realFind = managed::LookupInternalCall("VeltoEngine.Object::FindObjectFromInstanceID");
            g_EnemyWorld.realGameObject = managed::LookupInternalCall("VeltoEngine.Component::get_gameObject");
            m_SavedEngineCalls.clear();
            for (size_t i = 0; i < std::size(kEnemyEngineCalls); ++i)
            {
                // Each present entry is saved and then replaced, in the order of the names, so
                // TearDown can match them up by index.
                m_SavedEngineCalls.push_back(managed::LookupInternalCall(kEnemyEngineCalls[i]));
                managed::AddInternalCall(kEnemyEngineCalls[i], kEnemyEngineStandIns[i]);
            }
        }
        void TearDown() override
        {
            PlayerPlayTest::TearDown();
            for (size_t i = 0; i < m_SavedEngineCalls.size(); ++i)
                if (m_SavedEngineCalls[i] != nullptr)
                    managed::AddInternalCall(kEnemyEngineCalls[i], m_SavedEngineCalls[i]);
            g_EnemyWorld = EnemyEngineWorld{};
        }
        std::vector<const void*> m_SavedEngineCalls;

        // The constructor is called by hand to give the record its defaults. The tests depend on
        // them, for example on a baseRate of -1 as the mark of a rate that was never set.
        BehaviourSettings* NewSettings()
        {
            auto* s = static_cast<BehaviourSettings*>(managed::ObjectNew(managed::ClassOf<BehaviourSettings>()));
            BehaviourSettings_ctor(s);
            return s;
        }
        // An enemy with a statistics record of the given slot count, a weapon and no behaviours yet.
        Enemy* NewEnemy(int slots = 1, const char* name = "Enemy") { return NewEnemyOn(NewGameObject(name), slots); }
        // Each slot gets a settings record of its own, so changing one slot leaves the others
        // alone. With zero slots the array exists but is empty. The path is empty as well, so the
        // key "path" leads to hovering until a test assigns a route.
        Enemy* NewEnemyOn(GameObject* object, int slots = 1)
        {
            Enemy* enemy = AddGame<Enemy>("Enemy", object);
            enemy->stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
            enemy->stats->settings = managed::ArrayNew(managed::ClassOf<BehaviourSettings>(), size_t(slots));
            for (int i = 0; i < slots; ++i)
                managed::ArraySetRef(enemy->stats->settings, size_t(i), NewSettings());
            enemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
            enemy->weapon = NewWeapon();
            return enemy;
        }
        // Each shot sits on a new object with a new record, so one hit cannot change the damage of
        // the next.
        EnemyProbeShot* Shot(float damage)
        {
            EnemyProbeShot* probe = AddGame<EnemyProbeShot>("EnemyProbeShot", NewGameObject("Shot"));
            probe->shot = NewShotInfo();
            probe->shot->damage = damage;
            return probe;
        }
        // The store is returned so that a test can add more definitions or a save to it.
        DataStore* StoreWith(EnemyDefinition* definition)
        {
            DataStore* store = AddGame<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            managed::ListOf<EnemyDefinition*>(store->definitions->enemyDefs).Add(definition);
            return store;
        }
        static std::string Name(managed::Object* behaviour) { return EnemyBehaviour_ClassName(behaviour); }
        static float Y(ve::Component* c) { return ve::Transform_get_position(ve::Component_get_transform(c)).y; }
        static float Z(ve::Component* c) { return ve::Transform_get_position(ve::Component_get_transform(c)).z; }
        static void Place(ve::Component* c, ve::Vector3 at) { ve::Transform_set_position(ve::Component_get_transform(c), at); }
        // A route of waypoints at the positions, each turned to the yaw.
        managed::Array* Route(std::initializer_list<ve::Vector3> points, float yaw)
        {
            managed::Array* route = managed::ArrayNew(managed::ClassOf<ve::Transform>(), points.size());
            size_t i = 0;
            for (ve::Vector3 point : points)
            {
                // The weapon itself is not used: it is a short way to get a new object with a
                // transform. Other tests obtain parts, children and plain objects in the same way.
                ve::Transform* t = ve::Component_get_transform(NewWeapon());
                ve::Transform_set_position(t, point);
                ve::Transform_set_rotation(t, ve::Quaternion_Euler(0.0f, yaw, 0.0f));
                managed::ArraySetRef(route, i++, t);
            }
            return route;
        }
        // y = slope x through the origin.
        static ve::AnimationCurve* Line(float slope)
        {
            // Both tangents equal the slope, so the curve is straight between its keys. The second
            // key lies at 4, which keeps a difficulty of 2 inside the curve: a slope of 0.75 gives
            // 1.5 there.
            const ve::Keyframe keys[2] = {{0.0f, 0.0f, slope, slope, 0, 0.0f, 0.0f}, {4.0f, 4.0f * slope, slope, slope, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }
    };

    TEST_F(EnemyTest, WholeDamageKillsAtZeroAndPaysHitAndKillPointsThroughTheMultiplier)
    {
        GameDirector* director = NewDirector();
        ASSERT_NE(nullptr, director);
        // Each reward is truncated by itself. The hit pays 1.5 x 3 = 4.5, so 4, and the kill pays
        // 1.5 x 7 = 10.5, so 10. The total is 14, where truncating the sum would give 15.
        director->scoreMultiplier = 1.5f;
        Enemy* enemy = NewEnemy();
        enemy->engaged = true;
        enemy->flyOnAfterPath = false;
        enemy->stats->health = enemy->stats->maxHealth = 3;
        enemy->stats->hitPoints = 3;
        enemy->stats->killPoints = 7;
        // With no chance of a drop the kill brings neither coins nor a stunt bonus, so the score
        // holds the plain rewards.
        enemy->stats->dropChance = 0.0f;

        // The damage becomes a whole number before it is subtracted: 3 - 2 leaves 1. Rounding 2.9
        // up to 3 would already kill here.
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(2.9f), false));  // truncated to 2
        EXPECT_EQ(1, enemy->stats->health);
        EXPECT_EQ(4, director->score);  // truncate(1.5 x 3)
        EXPECT_TRUE(Enemy_OnHit(enemy, Shot(2.9f), false));
        // The killing hit pays the kill points and no hit points; with both, another 4 would show.
        EXPECT_EQ(4 + 10, director->score);  // truncate(1.5 x 7)
        EXPECT_EQ(1, director->killedKinds0To4);

        // Exactly 0 kills too.
        Enemy* second = NewEnemy();
        second->engaged = true;
        second->flyOnAfterPath = false;
        second->stats->health = second->stats->maxHealth = 2;
        // 2 - 2 leaves exactly 0, so death must include zero and not wait for a negative health.
        EXPECT_TRUE(Enemy_OnHit(second, Shot(2.0f), false));
    }

    TEST_F(EnemyTest, UnforcedHitsBeforeEngagementAndHitsOnADyingEnemyAreIgnored)
    {
        Enemy* enemy = NewEnemy();
        enemy->stats->health = enemy->stats->maxHealth = 10;
        // Not engaged and not forced: the hit returns false and must leave the health alone. The
        // forced hit that follows takes 3 off the same enemy, so it is the force flag that makes
        // the difference.
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(3.0f), false));
        EXPECT_EQ(10, enemy->stats->health);
        EXPECT_FALSE(Enemy_OnHit(enemy, Shot(3.0f), true));
        EXPECT_EQ(7, enemy->stats->health);
        // A missing source is a hit that does nothing, even when it is forced.
        EXPECT_FALSE(Enemy_OnHit(enemy, nullptr, true));

        // Killed with flyOnAfterPath: the death sequence runs, and later hits pay nothing again.
        GameDirector* director = NewDirector();
        enemy->stats->killPoints = 5;
        EXPECT_TRUE(Enemy_OnHit(enemy, Shot(9.0f), true));
        EXPECT_TRUE(enemy->dying);
        // The score is taken after the kill, so the comparison below covers just what the later
        // hit adds, whatever the kill itself paid.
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
        // A flip has the factor 5 and a jump the factor 10, and the bonus is (factor - 1) times
        // each base. The flip adds 4 x 10 kill points, 4 x 1 hit points and 4 x 3 coins; the jump
        // adds 9 x 10, 9 x 1 and 9 x 3. The third row shows that the bonus depends on the drop.
        const Case cases[] = {
            {1.0f, false, false, 10, 3},
            {0.0f, false, false, 10, 0},
            {0.0f, true, false, 10, 0},   // no drop, no stunt bonus
            {1.0f, true, false, 10 + 40 + 4, 3 + 12},
            {1.0f, false, true, 10 + 90 + 9, 3 + 27},
        };
        for (const Case& c : cases)
        {
            // Emptying the slot lets NewDirector set up a new director for each row, so scores and
            // coins do not add up across the table.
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
            // Equal bounds take the chance out of the coin roll, as the drop chances of exactly 0
            // and 1 do for the drop.
            enemy->stats->coinsMin = enemy->stats->coinsMax = 3;
            enemy->stats->dropChance = c.dropChance;
            EXPECT_TRUE(Enemy_OnHit(enemy, Shot(5.0f), false));
            EXPECT_EQ(c.score, director->score) << c.dropChance << c.flipping << c.jumping;
            EXPECT_EQ(c.coins, director->runCoins) << c.dropChance << c.flipping << c.jumping;
        }
    }

    TEST_F(EnemyTest, ATutorialEnemyReportsEveryHitAsAKill)
    {
        // Set before Enemy_Begin, after which the enemy is expected to have marked itself as a
        // tutorial enemy.
        PlayerRecord().tutorialPresent = true;
        InstallStandIns();
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Enemy* enemy = NewEnemy();
        pm::Add<managed::String*>(enemy->mainBehaviourKeys, Text("hover"));
        // With both distances at 0 the enemy engages inside Enemy_Begin without waiting for the
        // player to come near, which is why the two assertions hold before any frame has run.
        enemy->stats->activationDistance = enemy->stats->engageDistance = 0.0f;
        Enemy_Begin(enemy);
        ASSERT_TRUE(enemy->inTutorial);
        ASSERT_TRUE(enemy->engaged);
        // Engaged at once: one main behaviour, one live entry and one seen count.
        for (int i = 0; i < 4; ++i)
            Step(0.02f);
        EXPECT_EQ("HoverBehaviour", Name(enemy->mainBehaviour));
        EXPECT_EQ(1, director->GetRegisteredCount());
        // Seen once, because activation and engagement happened together. An enemy that passes the
        // two distances one after the other is counted twice.
        EXPECT_EQ(1, director->spawnedKinds0To4);
        enemy->stats->health = enemy->stats->maxHealth = 5;
        // The hit takes 1 of 5 health and so does not kill, yet it is reported as a kill, and no
        // points are paid.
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
        // One range record serves two values: its low end is the health, and its high end becomes
        // the speed after truncation, so 12.7 gives 12.
        definition->range->low = 9;     // health
        definition->range->high = 12.7f;
        StoreWith(definition);

        struct Case
        {
            float difficulty;
            float engage;
        };
        // The engage distance runs from the easiest to the hardest value with the difficulty: 200
        // + 0.5 x 100 = 250. A difficulty of 2 is held at 1 and gives 300, not 400.
        for (Case c : {Case{0.5f, 250.0f}, Case{2.0f, 300.0f}, Case{0.0f, 200.0f}})
        {
            director->progress = c.difficulty;
            Enemy* enemy = NewEnemy();
            enemy->enemyKey = Text("species");  // found by its species key too
            enemy->stats->healthCurve = nullptr;
            Enemy_ApplyDefinition(enemy);
            EXPECT_EQ(c.engage, enemy->stats->engageDistance) << c.difficulty;
            // The health stays at 9 for each difficulty, since the definition has no slot rates
            // yet and the enemy has no health curve.
            EXPECT_EQ(9, enemy->stats->health);
            EXPECT_EQ(12.0f, enemy->stats->speed);
            EXPECT_EQ(20, enemy->stats->killPoints);
        }

        // Rates and settings counts that differ copy nothing (one slot, two rates).
        managed::ListOf<int32_t>(definition->valueListB).Add(600);
        managed::ListOf<int32_t>(definition->valueListB).Add(700);
        Enemy* enemy = NewEnemy(1);
        enemy->enemyKey = Text("test");
        GameLogCapture log;
        Enemy_ApplyDefinition(enemy);
        // Nothing is copied on a mismatch, not even the first rate, which would have fitted the
        // one slot. The settings keep the -1 from their constructor.
        EXPECT_EQ(-1, pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0)->baseRate);
        // The message gives the number of slots first and the number of rates second.
        EXPECT_TRUE(log.Contains(std::string(GameEnemies::kSlotCountText) + "1 / 2"));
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
        // The weapon has one gun, so index 5 lies outside its list. The slot must be skipped
        // without disturbing the others, and its rate of 50 must not reach gun 0.
        outside->gunIndex = 5;
        outside->baseRate = 50;
        Enemy_TuneGuns(enemy);
        EXPECT_EQ(4, gun->damageOverride);
        EXPECT_EQ(600, gun->roundsPerMinute);
        // The interval follows from the rate: 60 seconds / 600 rounds = 0.1 seconds.
        EXPECT_FLOAT_EQ(0.1f, gun->shotInterval);
        // Both -1 and 0 count as "not set". Writing the 0 would also leave the gun without a
        // usable interval, so its earlier values must stay.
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
        // The name "" stands for no behaviour. That is the answer to an unknown key, to a null
        // key, and to slot 2 of an enemy whose two slots are 0 and 1.
        const Case cases[] = {
            {"hover", 0, "HoverBehaviour"}, {"path", 0, "HoverBehaviour"},  // fewer than two waypoints
            {"dive", 0, "PathDiveBehaviour"}, {"aim", 1, "AimTurretBehaviour"},
            {"sweep", 1, "SweepTurretBehaviour"}, {"swing", 1, "SwingBehaviour"},
            {"other", 0, ""}, {nullptr, 0, ""}, {"hover", 2, ""},
        };
        for (const Case& c : cases)
        {
            managed::Object* made = Enemy_CreateBehaviour(enemy, c.key != nullptr ? Text(c.key) : nullptr, c.slot);
            // The name is asked for even when nothing was made, so EnemyBehaviour_ClassName must
            // give an empty string for null.
            EXPECT_EQ(std::string(c.made), Name(made)) << (c.key != nullptr ? c.key : "null") << c.slot;
        }
        // Two waypoints are enough for a real path flight. Here the number matters and not where
        // they are, so both entries are the enemy's own transform.
        enemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 2);
        managed::ArraySetRef(enemy->stats->path, 0, ve::Component_get_transform(enemy));
        managed::ArraySetRef(enemy->stats->path, 1, ve::Component_get_transform(enemy));
        EXPECT_EQ("PathFlightBehaviour", Name(Enemy_CreateBehaviour(enemy, Text("path"), 0)));

        // Empty settings: nothing at all, one warning per attempt; no main keys: one warning.
        Enemy* bare = NewEnemy(0);
        // The capture starts after the table above, whose slot 2 row is also past the settings and
        // would otherwise spoil the count.
        GameLogCapture log;
        EXPECT_EQ(nullptr, Enemy_CreateBehaviour(bare, Text("hover"), 0));
        EXPECT_EQ(nullptr, Enemy_CreateBehaviour(bare, Text("hover"), 0));
        Enemy_CreateMainBehaviour(bare);
        Enemy_CreateMainBehaviour(bare);
        EXPECT_EQ(nullptr, bare->mainBehaviour);
        auto Lines = [&](const char* text) {
            return std::count_if(log.messages.begin(), log.messages.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // The slot warning comes with each attempt, whereas the missing main keys are reported
        // once per enemy, however often the creation is tried.
        EXPECT_EQ(2, Lines(GameEnemies::kSlotPastSettingsText));
        EXPECT_EQ(1, Lines(GameEnemies::kNoMainKeysText));
    }

    TEST_F(EnemyTest, ATurretThatClearsItselfIsNotSteppedAgainWhileTheOthersRun)
    {
        GameDirector* director = NewDirector();
        PlayerController* player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->player = player;
        Enemy* enemy = NewEnemy(2);
        auto* aim = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        // The part is the enemy's own transform, so moving the enemy moves the point the turret
        // measures from. The player stands at the origin, which makes z the distance ahead.
        aim->part = ve::Component_get_transform(enemy);
        auto* swing = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 1);
        swing->part = ve::Component_get_transform(NewWeapon());
        // 50 degrees a second over a 0.02 second step is 1 degree, enough to see that the swing
        // ran.
        swing->turnSpeed = 50.0f;
        ve::Transform_set_position(ve::Component_get_transform(enemy), ve::Vector3{0.0f, 0.0f, 14.99f});
        managed::Object* turret = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        managed::Object* swinger = Enemy_CreateBehaviour(enemy, Text("swing"), 1);
        pm::Add<managed::Object*>(enemy->behaviours, turret);
        pm::Add<managed::Object*>(enemy->behaviours, swinger);
        enemy->engaged = true;
        Clock()->fixedDeltaTime = 0.02f;
        Enemy_FixedUpdate(enemy);
        // A finished turret leaves a null in its place and the list does not shrink. The other
        // entries keep their indices, so clearing one during the loop cannot make the loop skip
        // the next.
        EXPECT_EQ(nullptr, pm::At<managed::Object*>(enemy->behaviours, 0));
        EXPECT_EQ(swinger, pm::At<managed::Object*>(enemy->behaviours, 1));
        EXPECT_NE(0.0f, ve::Transform_get_eulerAngles(swing->part).z);  // the swing still ran

        // 15.00 ahead is not cleared.
        ve::Transform_set_position(ve::Component_get_transform(enemy), ve::Vector3{0.0f, 0.0f, 15.0f});
        managed::Object* kept = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        // The new turret is written over the empty entry through the reference that At returns,
        // which leaves the swing at index 1.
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
            // The range is the full width, so the swing turns back at 30 degrees to either side.
            // It notices this after passing the limit, hence peaks near 31 with a tolerance of
            // about one step.
            s->yawRange = 60.0f;
            managed::Object* swing = Enemy_CreateBehaviour(enemy, Text("swing"), 0);
            Clock()->fixedDeltaTime = 0.01f;  // 1 degree per step
            float low = 0.0f, high = 0.0f, first = 0.0f;
            // At 1 degree a step a full cycle takes about 124 steps, so 400 steps reach both ends
            // several times.
            for (int i = 0; i < 400; ++i)
            {
                EnemyBehaviour_Step(swing);
                float z = ve::Transform_get_eulerAngles(s->part).z;
                // Euler angles come back between 0 and 360. Folding them makes 359 into -1,
                // without which the lower end would look like a large positive angle.
                z = z > 180.0f ? z - 360.0f : z;
                if (i == 0)
                    first = z;
                low = std::min(low, z);
                high = std::max(high, z);
            }
            // Compares signs alone: a mirrored enemy has to start toward minus.
            EXPECT_EQ(mirrored ? -1.0f : 1.0f, first > 0.0f ? 1.0f : -1.0f);
            EXPECT_NEAR(31.0f, high, 1.01f);
            EXPECT_NEAR(-31.0f, low, 1.01f);
        }
    }

    TEST_F(EnemyTest, HoverAlternatesHeightsEveryFrameAtLegTimeZeroAndStandsStillWithHoverClear)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        // The hover starts new legs only while the enemy has health, so the value must be above
        // zero for the heights to alternate.
        enemy->stats->health = 5;
        enemy->stats->hover = true;
        enemy->stats->hoverHeightA = 2.0f;
        enemy->stats->hoverHeightB = 6.0f;
        enemy->stats->hoverLegTime = 0.0f;
        // The behaviour is neither kept nor stepped by hand: it hovers as a routine of the enemy,
        // which Step advances frame by frame.
        Enemy_CreateBehaviour(enemy, Text("hover"), 0);
        std::vector<float> heights;
        for (int i = 0; i < 4; ++i)
        {
            Step(0.02f);
            heights.push_back(Y(enemy));
        }
        // A leg without duration must still give up the frame at its end. Frames 0 and 2 then
        // share one height and frames 1 and 3 the other, and the routine cannot spin forever
        // within a frame.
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
        // With hover clear neither height nor the leg time is used, so the enemy stays at the 4 it
        // was placed at.
        EXPECT_EQ(4.0f, Y(idle));
    }

    TEST_F(EnemyTest, TheFlashColourFollowsTheDamageFraction)
    {
        FlightEffects* effects = AddGame<FlightEffects>("FlightEffects", NewGameObject("Look"));
        // 0.5 is where the two halves of the colour scale meet, and it has to give the middle
        // colour itself.
        const ve::Color half = FlightEffects_FlashColor(effects, 0.5f);
        EXPECT_EQ(effects->woundedColor.r, half.r);
        EXPECT_EQ(effects->woundedColor.g, half.g);
        const ve::Color tenth = FlightEffects_FlashColor(effects, 0.9f);
        // Above one half the fraction is stretched over the upper half: (0.9 - 0.5) / 0.5 = 0.8 of
        // the way from the wounded to the critical colour.
        const ve::Color expected = ve::Color_Lerp(effects->woundedColor, effects->criticalColor, 0.8f);
        EXPECT_NEAR(expected.g, tenth.g, 1e-5f);
        EXPECT_NEAR(expected.r, tenth.r, 1e-5f);
        // No renderers: no material, so a flash never colours anything.
        EXPECT_EQ(nullptr, effects->flashMaterial);
        // A flash without a material must return quietly and must not create one later.
        FlightEffects_Flash(effects, 0.3f);
        Step(0.05f);
        EXPECT_EQ(nullptr, effects->flashMaterial);
    }

    TEST_F(EnemyTest, GunEventsPullTheirGunAndSkipAMissingOne)
    {
        EnemyGunEvents* events = AddGame<EnemyGunEvents>("EnemyGunEvents", NewGameObject("Events"));
        events->weapon = NewWeapon();
        WeaponGun* gun0 = AddGun(events->weapon, 0, true);
        // The second argument picks the gun list, 0 for the main guns and 1 for the secondary
        // ones. Each list gets one gun, so index 1 is missing in both.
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
        // The wanted key is second in its group and appears again in the next group with another
        // prefab. Getting a back therefore shows that entries are matched by key and that the
        // earlier group wins.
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
        // Enemy_Begin is not called here, so the state it would reach is set by hand: engaged,
        // with the player as target and listed with the director.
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
        // The limit itself counts as reached: at 10.5 the slot behaviour is kept, at exactly 10
        // the list is emptied. The main behaviour goes on either way, so the enemy still moves.
        ve::Transform_set_position(at, ve::Vector3{0.0f, 0.0f, 10.0f});
        Enemy_FixedUpdate(enemy);
        EXPECT_EQ(0, pm::Count(enemy->behaviours));
        EXPECT_NE(nullptr, enemy->mainBehaviour);

        // This limit works the other way round: exactly 250 behind is still kept, and just the
        // 250.5 below removes the enemy from the director's list and drops its main behaviour.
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
        // A living enemy is neither moved nor marked as crashed, whatever it touches.
        Enemy_PushBack(enemy, Text("Wall"));
        EXPECT_EQ(0.0f, ve::Transform_get_position(at).y);
        EXPECT_FALSE(enemy->crashed);
        enemy->dying = true;
        Enemy_PushBack(enemy, Text("SoftWall"));
        // One push moves the enemy by a unit length, split evenly between down and back: 0.7071
        // each.
        EXPECT_NEAR(-0.7071f, ve::Transform_get_position(at).y, 1e-3f);
        EXPECT_NEAR(-0.7071f, ve::Transform_get_position(at).z, 1e-3f);
        EXPECT_FALSE(enemy->crashed);
        Enemy_PushBack(enemy, Text("Wall"));
        // The same name as in the first call now counts, because the enemy is dying.
        EXPECT_TRUE(enemy->crashed);
    }

    TEST_F(EnemyTest, AnArmedAimingTurretFiresAndHoldsFireWhenFrozenOrNotRunning)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        // A turret holds fire while the director is not running. The boss phase makes it count as
        // running here, and switching the phase off is how the last part of the test stops it.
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
        // An armed turret pulls the trigger when it is made, before its first step, and gives the
        // gun its sound key at the same time.
        EXPECT_TRUE(gun->triggerHeld);
        EXPECT_TRUE(managed::StringEquals(gun->soundKey, "turret"));

        Clock()->deltaTime = 0.02f;
        Clock()->fixedDeltaTime = 0.02f;
        // With the enemy clock at zero the next step must release the trigger, although the target
        // is still in reach.
        Clock()->enemyTimeScale = 0.0f;
        EnemyBehaviour_Step(turret);
        EXPECT_FALSE(gun->triggerHeld);

        // A gun index outside the weapon's list: the sound key write is skipped, nothing fails.
        s->gunIndex = 3;
        EnemyBehaviour_Stop(Enemy_CreateBehaviour(enemy, Text("aim"), 0));
        // The first turret reads the same settings record, so the index has to point at the real
        // gun again before it is stepped.
        s->gunIndex = 0;

        Clock()->enemyTimeScale = 1.0f;
        director->SetBossPhase(false);
        // The frozen step released the trigger, so the attack is started again here. Otherwise the
        // last check would pass whatever the step did.
        Enemy_StartAttack(enemy, 0, 0);
        EnemyBehaviour_Step(turret);
        EXPECT_FALSE(gun->triggerHeld);
        EnemyBehaviour_Stop(turret);
    }

    TEST_F(EnemyTest, CurvesReadTheUnclampedDifficultyAndTruncateOnlyWithSlotRates)
    {
        GameDirector* director = NewDirector();
        director->progress = 2.0f;  // the engage distance clamps this to 1, the curves do not
        EnemyDefinition* definition = NewEnemyDefinition(Text("curved"));
        definition->range->low = 9;
        // The order of truncation shows in this value: 3.9 becomes 3 before the curve, and 3 x 1.5
        // = 4.5 gives 4. Scaling first would give 5.85 and so 5.
        definition->enemyFloat1 = 3.9f;  // coins 3..5 after truncation
        definition->enemyFloat2 = 5.0f;
        definition->enemyValue1 = 3;
        definition->enemyValue2 = 7;
        definition->enemyValue4 = 300;
        definition->enemyValue5 = 200;
        StoreWith(definition);
        struct Case
        {
            bool rates;
            int32_t health, coinsMin, coinsMax, hitPoints, killPoints;
        };
        // The curves give 1.5 at difficulty 2 (0.75 at the clamped 1): 9 x 1.5 = 13.5 -> 13.
        for (const Case& c : {Case{false, 9, 3, 5, 3, 7}, Case{true, 13, 4, 7, 4, 10}})
        {
            if (c.rates)
                managed::ListOf<int32_t>(definition->valueListB).Add(600);
            Enemy* enemy = NewEnemy(1);
            enemy->enemyKey = Text("curved");
            // One curve serves health, coins and points, so the same factor of 1.5 applies to each
            // of them.
            enemy->stats->healthCurve = enemy->stats->coinsCurve = enemy->stats->pointsCurve = Line(0.75f);
            Enemy_ApplyDefinition(enemy);
            EXPECT_EQ(300.0f, enemy->stats->engageDistance) << c.rates;
            EXPECT_EQ(c.health, enemy->stats->health) << c.rates;
            EXPECT_EQ(c.health, enemy->stats->maxHealth) << c.rates;
            EXPECT_EQ(c.coinsMin, enemy->stats->coinsMin) << c.rates;
            EXPECT_EQ(c.coinsMax, enemy->stats->coinsMax) << c.rates;
            EXPECT_EQ(c.hitPoints, enemy->stats->hitPoints) << c.rates;
            EXPECT_EQ(c.killPoints, enemy->stats->killPoints) << c.rates;
            // One rate for one slot matches, so it is copied; without rates the slot keeps its
            // default of -1.
            EXPECT_EQ(c.rates ? 600 : -1, pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0)->baseRate) << c.rates;
        }
    }

    TEST_F(EnemyTest, MatchWorldSpeedKeepsTheSpeedAtFourFifthsOfTheWorld)
    {
        GameDirector* director = NewDirector();
        director->worldSpeed = 20.0f;
        Enemy* enemy = NewEnemy();
        enemy->stats->speed = enemy->stats->cruiseSpeed = 3.0f;
        Enemy_Update(enemy);
        EXPECT_EQ(3.0f, enemy->stats->speed);  // off: untouched
        enemy->matchWorldSpeed = true;
        Enemy_Update(enemy);
        // 0.8 x 20 = 16, and below 0.8 x 35 = 28. Setting the flag is enough, and each update
        // follows the world's present speed, so a change in the run carries over.
        EXPECT_FLOAT_EQ(16.0f, enemy->stats->speed);
        EXPECT_FLOAT_EQ(16.0f, enemy->stats->cruiseSpeed);
        director->worldSpeed = 35.0f;
        Enemy_Update(enemy);
        EXPECT_FLOAT_EQ(28.0f, enemy->stats->cruiseSpeed);
    }

    TEST_F(EnemyTest, TheTumbleAndTheDriftFallOnTheEnemyClock)
    {
        Clock();
        for (bool tumble : {true, false})
        {
            Enemy* enemy = NewEnemy(1, tumble ? "Tumbler" : "Drifter");
            enemy->tumbleOnDeath = tumble;
            enemy->driftOnDeath = !tumble;
            Place(enemy, ve::Vector3{0.0f, 10.0f, 50.0f});
            Enemy_DeathSequence(enemy);
            EXPECT_TRUE(enemy->dying);
            Clock()->enemyTimeScale = 0.0f;
            for (int i = 0; i < 5; ++i)
                Step(0.05f);
            // Five frames with the enemy clock at zero must not move the enemy at all, hence the
            // exact comparison.
            EXPECT_EQ(10.0f, Y(enemy)) << tumble;
            Clock()->enemyTimeScale = 1.0f;
            float last = Y(enemy);
            float drop = 0.0f;
            for (int i = 0; i < 20; ++i)
            {
                Step(0.05f);
                EXPECT_LE(Y(enemy), last) << tumble << " frame " << i;
                // Holds the fall of the latest frame alone, so after the loop it tells whether the
                // enemy was still falling at the end.
                drop = last - Y(enemy);
                last = Y(enemy);
            }
            EXPECT_LT(last, 10.0f) << tumble;
            EXPECT_GT(drop, 0.0f) << tumble;  // still falling, faster than at first
            ve::MonoBehaviour_StopAllCoroutines(enemy);
        }
    }

    TEST_F(EnemyTest, PathFlightHoldsStillButTurnsWhenFrozenKeepsItsAccelerationAndLoops)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        // At cruise speed a frame of 0.1 seconds covers 1 unit, which is also the distance at
        // which a goal counts as reached.
        enemy->stats->cruiseSpeed = 10.0f;
        enemy->stats->loopPath = true;
        // Goals at z 5, 10 and 15 (the flight aims half a unit above each waypoint).
        enemy->stats->path = Route({{0.0f, -0.5f, 5.0f}, {0.0f, -0.5f, 10.0f}, {0.0f, -0.5f, 15.0f}}, 90.0f);
        managed::Object* flight = Enemy_CreateBehaviour(enemy, Text("path"), 0);
        ASSERT_EQ("PathFlightBehaviour", Name(flight));
        std::vector<float> z;
        for (int i = 0; i < 3; ++i)
        {
            Step(0.1f);
            z.push_back(Z(enemy));
        }
        // The flight is still gaining speed in these frames, so the last step is the longest so
        // far. It is the measure for the step after the freeze.
        const float lastStep = z[2] - z[1];
        ASSERT_GT(lastStep, 0.0f);

        // Frozen: it stands, but still turns toward its waypoint's heading.
        Clock()->enemyTimeScale = 0.0f;
        const float yaw = ve::Transform_get_eulerAngles(ve::Component_get_transform(enemy)).y;
        for (int i = 0; i < 5; ++i)
            Step(0.1f);
        // Position and turning follow different clocks: the position must not change at all, while
        // the heading goes on toward the waypoint's 90 degrees.
        EXPECT_EQ(z[2], Z(enemy));
        EXPECT_GT(ve::Transform_get_eulerAngles(ve::Component_get_transform(enemy)).y, yaw + 1.0f);

        // Thawed: the acceleration goes on from where it stood (a restart would step less).
        Clock()->enemyTimeScale = 1.0f;
        Step(0.1f);
        // The first step after the freeze must be longer than the last one before it, which holds
        // only if the speed gained so far was kept.
        EXPECT_GT(Z(enemy) - z[2], lastStep);

        // Looping: out to the far end, back to the first waypoint, and out again.
        int phase = 0;
        float farthest = 0.0f;
        // The phases are out to the goal at 15, back to the one at 5, and out toward the one at
        // 10. Each threshold is a unit short of its goal, and the frame limit ends the loop if the
        // flight gets stuck.
        for (int i = 0; i < 150 && phase < 3; ++i)
        {
            Step(0.1f);
            const float at = Z(enemy);
            farthest = std::max(farthest, at);
            // A goal counts as reached within one frame's step (1 here).
            if ((phase == 0 && at > 14.0f) || (phase == 1 && at < 6.0f) || (phase == 2 && at > 9.0f))
                ++phase;
        }
        EXPECT_EQ(3, phase);
        EXPECT_NEAR(15.0f, farthest, 1.0f);
        // The flight may stop short of the far goal by up to a step, but it must not overshoot it.
        EXPECT_LE(farthest, 15.0f);
        EnemyBehaviour_Stop(flight);
    }

    TEST_F(EnemyTest, SlowingDownAfterThePathHandsOverToHoveringOnlyOnceStopped)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        enemy->stats->cruiseSpeed = 10.0f;
        enemy->flyOnAfterPath = false;
        // With flyOnAfterPath off and this flag on, the end of the route begins a slowdown. The
        // main behaviour must remain the path flight for as long as the enemy still moves.
        enemy->slowDownAfterPath = true;
        enemy->stats->path = Route({{0.0f, -0.5f, 1.0f}, {0.0f, -0.5f, 2.0f}}, 0.0f);
        enemy->mainBehaviour = Enemy_CreateBehaviour(enemy, Text("path"), 0);
        // About nine frames to the end of the route, then two seconds of slowing down.
        for (int i = 0; i < 15; ++i)
            Step(0.1f);
        // 15 frames are 1.5 seconds: about 0.9 for the route, and the rest falls within the two
        // seconds of slowing down, so the handover must not have happened yet.
        EXPECT_EQ("PathFlightBehaviour", Name(enemy->mainBehaviour));
        EXPECT_GT(Z(enemy), 2.0f);  // slowing down forward past the route's end
        // Another 3 seconds cover what is left of the slowdown with room to spare.
        for (int i = 0; i < 30; ++i)
            Step(0.1f);
        EXPECT_EQ("HoverBehaviour", Name(enemy->mainBehaviour));
        const float stopped = Z(enemy);
        Step(0.1f);
        // An exact match shows that no forward speed is carried over into hovering.
        EXPECT_EQ(stopped, Z(enemy));
        // The hovering goes on; its stopped routines go when the collector frees their iterators,
        // which a conservative scan may keep past the test.
        ve::MonoBehaviour_StopAllCoroutines(enemy);
        expectAllCoroutinesFreed = false;
    }

    TEST_F(EnemyTest, TurretClampsHoldTheSectorAndASweepOfRangeZeroNeverTurns)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->SetBossPhase(true);
        // The player far to the right and below: the aim wants yaw about 149 and a downward pitch.
        Place(director->player, ve::Vector3{60.0f, -30.0f, 0.0f});
        Enemy* enemy = NewEnemy(2);
        Place(enemy, ve::Vector3{0.0f, 0.0f, 100.0f});
        auto* aim = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        aim->part = ve::Component_get_transform(NewWeapon());
        ve::Transform_set_position(aim->part, ve::Vector3{0.0f, 0.0f, 100.0f});
        // An unarmed aiming turret does not turn its part, so without this the clamps would never
        // be reached.
        aim->armed = true;
        aim->turnSpeed = 90.0f;
        aim->clampAngles = true;
        aim->yawRange = 60.0f;
        aim->pitchRange = 20.0f;
        aim->gunIndex = 5;  // no gun: the attack does nothing
        Clock()->deltaTime = Clock()->fixedDeltaTime = 0.02f;
        managed::Object* turret = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        // A step turns at most 90 x 0.02 = 1.8 degrees, so 300 steps are far more than any turn
        // needs and the part has come to rest at its limits.
        for (int i = 0; i < 300; ++i)
            EnemyBehaviour_Step(turret);
        const ve::Vector3 e = ve::Transform_get_localEulerAngles(aim->part);
        // The ranges are full widths, so the limits are half of them: yaw stops at 60 / 2 = 30 and
        // the downward pitch at 20 / 2 = 10, although the target lies well beyond both.
        EXPECT_NEAR(30.0f, e.y, 1e-3f);
        EXPECT_NEAR(10.0f, e.x, 1e-3f);
        EnemyBehaviour_Stop(turret);

        auto* sweep = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 1);
        sweep->part = ve::Component_get_transform(NewWeapon());
        sweep->yawRange = 0.0f;
        sweep->turnSpeed = 200.0f;
        managed::Object* sweeper = Enemy_CreateBehaviour(enemy, Text("sweep"), 1);
        for (int i = 0; i < 10; ++i)
        {
            Step(0.05f);
            // With no width to sweep the part must keep facing 180 in each frame. At 200 degrees a
            // second a single wrong step would already turn it by 10.
            EXPECT_NEAR(180.0f, ve::Transform_get_eulerAngles(sweep->part).y, 1e-3f) << i;
        }
        EnemyBehaviour_Stop(sweeper);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, TheCardOpensOverAPlayingRunAtOnceTheFirstTimeAndWaitsTenSecondsOfGameTimeBetweenNewSpecies)
    {
        EnemyDefinition* alpha = NewEnemyDefinition(Text("alpha"));
        alpha->speciesKey = Text("alpha");
        DataStore* store = StoreWith(alpha);
        EnemyDefinition* beta = NewEnemyDefinition(Text("beta"));
        beta->speciesKey = Text("beta");
        managed::ListOf<EnemyDefinition*>(store->definitions->enemyDefs).Add(beta);
        EnemyDefinition* gamma = NewEnemyDefinition(Text("gamma"));  // seen only in a later session
        gamma->speciesKey = Text("gamma");
        managed::ListOf<EnemyDefinition*>(store->definitions->enemyDefs).Add(gamma);
        store->save = NewSaveData();
        Clock();
        // The screen stack counts the cards it opens; the screen named in s_Open stands open.
        static int s_Cards = 0;
        static const char* s_Open = nullptr;
        // The counter is static so that the captureless lambdas can reach it. It is set again here
        // because a static keeps its value when the test runs more than once in a process.
        s_Cards = 0;
        GameServices services = GetGameServices();
        services.getUIScreenStack = []() -> ve::MonoBehaviour* { return TimeScaler::GetInstance(); };
        services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
        services.uiScreenStackIsScreenOpen = [](ve::MonoBehaviour*, managed::String* name) { return s_Open != nullptr && managed::StringEquals(name, s_Open); };
        services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String*) -> managed::Object* {
            ++s_Cards;
            return NoSteps().Get();
        };
        InstallGameServices(services);
        // Cards open over a run that plays; the runner as the director's player.
        GameDirector* director = NewDirector();
        ASSERT_NE(nullptr, director);
        PlayerController* runner = AddGame<PlayerController>("PlayerController", NewGameObject("Runner"));
        director->player = runner;
        enum class Run
        {
            kPlays,
            kEnded,     // the director stopped: the level's end or a summary
            kFinished,  // the runner finished or down: the continue offer
            kFrozen,    // the game clock stopped
        };
        struct Case
        {
            const char* species;
            float time;
            Run run;
            const char* open;  // a screen of the run open over it
            bool tutorial;
            bool alphaSeen, betaSeen;
            int cards;
        };
        // The rows build on each other: they share one save, so the seen marks and the time of the
        // last card carry over. Alpha's card at 2.0 starts the wait. Beta is refused at 12.0,
        // where exactly 10 have passed, and accepted at 12.5. A refused species stays unseen, so
        // it can still have its card later.
        const Case cases[] = {
            {"alpha", 2.0f, Run::kEnded, nullptr, false, false, false, 0},     // over the level's end: no card, still unseen
            {"alpha", 2.0f, Run::kFinished, nullptr, false, false, false, 0},  // over the continue offer: the same
            {"alpha", 2.0f, Run::kPlays, nullptr, true, false, false, 0},      // the tutorial's enemy: the same
            {"alpha", 2.0f, Run::kPlays, GameNames::kPauseScreen, false, false, false, 0},      // over the pause: the same
            {"alpha", 2.0f, Run::kPlays, GameNames::kCountdownScreen, false, false, false, 0},  // over the countdown
            {"alpha", 2.0f, Run::kPlays, GameNames::kPowerUpCardScreen, false, false, false, 0},  // over another card
            {"alpha", 2.0f, Run::kFrozen, nullptr, false, false, false, 0},    // the clock stopped
            {"alpha", 2.0f, Run::kPlays, nullptr, false, true, false, 1},      // the first card, in a run's first seconds
            {"beta", 7.0f, Run::kPlays, nullptr, false, true, false, 1},       // too soon: stays unseen
            {"beta", 12.0f, Run::kPlays, nullptr, false, true, false, 1},      // exactly 10 s: still too soon
            {"beta", 12.5f, Run::kPlays, nullptr, false, true, true, 2},       // later: its card
            {"beta", 45.0f, Run::kPlays, nullptr, false, true, true, 2},       // seen: no card again
        };
        for (const Case& c : cases)
        {
            // Each row sets the director, the runner, the clock and the open screen afresh, so a
            // block from one row does not last into the next.
            director->state = c.run == Run::kEnded ? GameFlow::kStateNotPlaying : GameFlow::kStatePlaying;
            runner->isFinished = c.run == Run::kFinished;
            TimeScaler_SetTimeScale(TimeScaler::GetInstance(), c.run == Run::kFrozen ? 0.0f : 1.0f);
            s_Open = c.open;
            SetGameTime(c.time);
            // A new enemy for each row keeps anything an earlier sighting left on the enemy out of
            // the result.
            Enemy* enemy = NewEnemy();
            enemy->inTutorial = c.tutorial;
            enemy->speciesKey = Text(c.species);
            Enemy_CheckFirstSighting(enemy);
            EXPECT_EQ(c.alphaSeen, DataStore_GetSpeciesEntry(Text("alpha"))->value) << c.species << c.time;
            EXPECT_EQ(c.betaSeen, DataStore_GetSpeciesEntry(Text("beta"))->value) << c.species << c.time;
            EXPECT_EQ(c.cards, s_Cards) << c.species << c.time;
        }
        s_Open = nullptr;
        // The save names the species of the last card along with its time. The row at 45.0 opened
        // no card, so the time must still be 12.5.
        EXPECT_TRUE(managed::StringEquals(store->save->lastDiscoveryKey, "beta"));
        EXPECT_EQ(12.5f, store->save->lastDiscoveryTime);

        // A later session: its clock starts again below the saved card's time, which is long past,
        // so the next new species has its card at once, and its own time is kept.
        SetGameTime(1.0f);
        Enemy* later = NewEnemy();
        later->speciesKey = Text("gamma");
        // The clock stands at 1.0 and the saved time is 12.5, a difference of -11.5. A bare "more
        // than 10 seconds later" test would refuse the card until the clock had passed 22.5.
        Enemy_CheckFirstSighting(later);
        EXPECT_TRUE(DataStore_GetSpeciesEntry(Text("gamma"))->value);
        EXPECT_EQ(3, s_Cards);
        EXPECT_TRUE(managed::StringEquals(store->save->lastDiscoveryKey, "gamma"));
        // The smaller time replaces the larger one, so the next wait is measured on the new
        // session's clock.
        EXPECT_EQ(1.0f, store->save->lastDiscoveryTime);
    }

    TEST_F(EnemyTest, ThePlayerEnteringTheZoneNotifiesTheDirector)
    {
        GameDirector* director = NewDirector();
        // Cleared first, so that the later true can come only from the zone.
        director->SetBossPhase(false);
        PlayerTriggerZone* zone = AddGame<PlayerTriggerZone>("PlayerTriggerZone", NewGameObject("Zone"));
        // The zone reads only the entering component's object and its parents: a child of the
        // player's object stands for its collider.
        PlayerController* controller = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        ve::Transform* child = ve::Component_get_transform(NewWeapon());
        ve::Transform_SetParent(child, ve::Component_get_transform(controller));
        ve::Transform* stranger = ve::Component_get_transform(NewWeapon());
        // The stranger goes first. Once the player has set the phase it stays set, and the
        // stranger's entry could no longer be judged.
        PlayerTriggerZone_OnTriggerEnter(zone, reinterpret_cast<ve::Collider*>(stranger));
        EXPECT_FALSE(director->IsBossPhase());
        PlayerTriggerZone_OnTriggerEnter(zone, reinterpret_cast<ve::Collider*>(child));
        EXPECT_TRUE(director->IsBossPhase());
    }
    TEST_F(EnemyTest, BothDistancesActivateTheMainBehaviourThenEngageByDepthCountingTheEnemyTwice)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Clock();
        Enemy* enemy = NewEnemy(1);
        pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0)->part = ve::Component_get_transform(NewWeapon());
        pm::Add<managed::String*>(enemy->mainBehaviourKeys, Text("hover"));
        pm::Add<managed::String*>(enemy->slotBehaviourKeys, Text("swing"));
        enemy->stats->activationDistance = 50.0f;
        enemy->stats->engageDistance = 30.0f;
        // Placed beyond both distances before Enemy_Begin, so beginning does not activate the
        // enemy at once.
        Place(enemy, ve::Vector3{0.0f, 0.0f, 100.0f});
        Enemy_Begin(enemy);
        struct Case
        {
            float z;
            const char* main;
            bool engaged;
            int32_t slots, seen;
        };
        // The enemy comes closer from row to row and its state builds up. Both limits include
        // their own value. Activation creates the main behaviour and counts the enemy as seen;
        // engaging adds the slot behaviour and counts it a second time.
        const Case cases[] = {
            {100.0f, "", false, 0, 0},
            {50.0f, "HoverBehaviour", false, 0, 1},  // within the activation distance (at most)
            {30.0f, "HoverBehaviour", true, 1, 2},   // within the engage distance: seen again
        };
        for (const Case& c : cases)
        {
            Place(enemy, ve::Vector3{0.0f, 0.0f, c.z});
            for (int i = 0; i < 6; ++i)  // more than one poll of 0.2 s
                Step(0.1f);
            EXPECT_EQ(std::string(c.main), Name(enemy->mainBehaviour)) << c.z;
            EXPECT_EQ(c.engaged, enemy->engaged) << c.z;
            EXPECT_EQ(c.slots, pm::Count(enemy->behaviours)) << c.z;
            EXPECT_EQ(c.seen, director->spawnedKinds0To4) << c.z;
        }
        EXPECT_EQ("SwingBehaviour", Name(pm::At<managed::Object*>(enemy->behaviours, 0)));
        // Although it was counted as seen twice, the enemy stands in the director's live list
        // once.
        EXPECT_EQ(1, director->GetRegisteredCount());
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, AnEnemyEngagedAtOnceRunsEachStartOnce)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Clock();
        // The loop sounds played on the enemy (the player plays its own).
        static int s_Loops = 0;
        static ve::Transform* s_On = nullptr;
        s_Loops = 0;
        GameServices services = GetGameServices();
        services.soundBoardPlayAttached = [](ve::AudioClip*, ve::Transform* parent, int32_t, managed::String*, float, float) -> ve::MonoBehaviour* {
            // Adds 1 when the sound is attached to this enemy and 0 otherwise, which keeps the
            // player's own loops out of the count.
            s_Loops += parent == s_On;
            return nullptr;
        };
        InstallGameServices(services);
        Enemy* enemy = NewEnemy(1);
        s_On = ve::Component_get_transform(enemy);
        pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0)->part = ve::Component_get_transform(NewWeapon());
        pm::Add<managed::String*>(enemy->mainBehaviourKeys, Text("hover"));
        pm::Add<managed::String*>(enemy->slotBehaviourKeys, Text("swing"));
        enemy->loopClip = static_cast<ve::AudioClip*>(EnemyStandIn(managed::ClassOf<ve::AudioClip>()));
        // The two distances were not set, so the enemy engages within this call. Activation and
        // engagement then fall together, and each start must still happen once.
        Enemy_Begin(enemy);
        EXPECT_TRUE(enemy->engaged);
        for (int i = 0; i < 8; ++i)
            Step(0.1f);
        EXPECT_EQ("HoverBehaviour", Name(enemy->mainBehaviour));
        EXPECT_EQ(1, pm::Count(enemy->behaviours));
        EXPECT_EQ(1, s_Loops);
        // One sighting, not the two of an enemy that activates first and engages later.
        EXPECT_EQ(1, director->spawnedKinds0To4);
        EXPECT_EQ(1, director->GetRegisteredCount());
        // The kept handles of the finished start routines go with the test.
        enemy->mainStartRoutine = enemy->slotStartRoutine = nullptr;
        s_On = nullptr;
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, CollidersSwitchOnWithinTheRangeAndOffAtIt)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->state = GameFlow::kStatePlaying;
        Enemy* enemy = NewEnemy(1);
        enemy->engaged = true;
        enemy->target = ve::Component_get_transform(director->player);
        // The player is away from the origin, so the test can tell a distance to the player from a
        // plain z position: at z 109.9 the distance is 99.9.
        Place(director->player, ve::Vector3{0.0f, 0.0f, 10.0f});
        enemy->colliders = managed::ArrayNew(managed::ClassOf<ve::Collider>(), 2);
        managed::Object* first = EnemyStandIn(managed::ClassOf<ve::Collider>());
        managed::Object* second = EnemyStandIn(managed::ClassOf<ve::Collider>());
        managed::ArraySetRef(enemy->colliders, 0, first);
        managed::ArraySetRef(enemy->colliders, 1, second);
        struct Case
        {
            float z;  // the player at 10
            bool on;
        };
        // The range is 100 and its end is already outside: 110 - 10 = 100 switches off, 99.9
        // switches on. The rows go out, in, out and in again, so both switches are seen to work
        // more than once.
        const Case cases[] = {{150.0f, false}, {110.0f, false}, {109.9f, true}, {40.0f, true}, {110.0f, false}, {109.0f, true}};
        for (const Case& c : cases)
        {
            Place(enemy, ve::Vector3{0.0f, 0.0f, c.z});
            Enemy_FixedUpdate(enemy);
            EXPECT_EQ(c.on, g_EnemyWorld.colliderEnabled[first]) << c.z;
            EXPECT_EQ(c.on, g_EnemyWorld.colliderEnabled[second]) << c.z;
        }
        // A range of 0 switches nothing.
        enemy->colliderRange = 0.0f;
        const int sets = g_EnemyWorld.colliderSets;
        Place(enemy, ve::Vector3{0.0f, 0.0f, 200.0f});
        Enemy_FixedUpdate(enemy);
        // Compares the number of set calls and not the state, since writing the same value again
        // would leave no other trace.
        EXPECT_EQ(sets, g_EnemyWorld.colliderSets);
    }

    TEST_F(EnemyTest, DieLeavesTheLiveListAndDespawnStopsTheBehaviours)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Enemy* enemy = NewEnemy(1);
        WeaponGun* gun = AddGun(enemy->weapon, 0, true);
        auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        s->part = ve::Component_get_transform(NewWeapon());
        s->armed = true;
        pm::Add<managed::Object*>(enemy->behaviours, Enemy_CreateBehaviour(enemy, Text("sweep"), 0));
        enemy->mainBehaviour = Enemy_CreateBehaviour(enemy, Text("hover"), 0);
        // The armed sweep took hold of the trigger when it was made. This must be so, or the
        // released trigger after the despawn would prove nothing.
        ASSERT_TRUE(gun->triggerHeld);
        Enemy_Despawn(enemy);
        EXPECT_FALSE(gun->triggerHeld);

        // A separate enemy is used, so that the removal from the live list is the work of
        // Enemy_Die and not of the despawn above.
        Enemy* other = NewEnemy(1, "Other");
        director->RegisterObject(other);
        ASSERT_EQ(1, director->GetRegisteredCount());
        Enemy_Die(other);
        EXPECT_EQ(0, director->GetRegisteredCount());
    }

    TEST_F(EnemyTest, HoverFinishesItsLegAtHealthZeroHoldsEqualHeightsAndGroundsTheLook)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        enemy->stats->health = 5;
        enemy->stats->hover = true;
        enemy->stats->hoverHeightA = 0.0f;
        enemy->stats->hoverHeightB = 10.0f;
        enemy->stats->hoverLegTime = 1.0f;
        Enemy_CreateBehaviour(enemy, Text("hover"), 0);
        for (int i = 0; i < 5; ++i)
            Step(0.1f);
        const float atDeath = Y(enemy);
        // After half of a one second leg from 0 to 10 the enemy is somewhere in the middle. The
        // bounds make sure that it dies during a leg and not at either end.
        ASSERT_GT(atDeath, 2.0f);
        ASSERT_LT(atDeath, 8.0f);
        enemy->stats->health = 0;
        std::vector<float> heights;
        // 1.2 seconds are more than the rest of the leg, so the last samples lie after its end.
        for (int i = 0; i < 12; ++i)
        {
            Step(0.1f);
            heights.push_back(Y(enemy));
        }
        EXPECT_GT(heights[2], atDeath);  // the leg goes on
        EXPECT_GE(heights.back(), 9.0f);
        EXPECT_EQ(heights[heights.size() - 3], heights.back());  // then it stands: no new leg
        // Heights that never fall show that the leg ran to its end and that no leg back down was
        // begun.
        EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));

        // Equal heights: the enemy goes to that height and stays.
        Enemy* level = NewEnemy(1, "Level");
        Place(level, ve::Vector3{0.0f, 7.0f, 0.0f});
        level->stats->health = 5;
        level->stats->hover = true;
        level->stats->hoverHeightA = level->stats->hoverHeightB = 3.0f;
        level->stats->hoverLegTime = 0.5f;
        Enemy_CreateBehaviour(level, Text("hover"), 0);
        for (int i = 0; i < 12; ++i)
        {
            Step(0.1f);
            // The first frame already finds the enemy at 3 and not on its way down from 7: with
            // equal heights there is no slow approach.
            EXPECT_EQ(3.0f, Y(level)) << i;
        }

        // Beginning to hover, bobbing or not, switches the flight effects to the grounded look.
        GameObject* object = NewGameObject("Grounded");
        FlightEffects* effects = AddGame<FlightEffects>("FlightEffects", object);
        ve::GameObject* flying = ve::Component_get_gameObject(NewWeapon());
        ve::GameObject* ground = ve::Component_get_gameObject(NewWeapon());
        // Starts with the flying object on and the ground object off, so both checks at the end
        // need a real switch.
        ve::GameObject_SetActive(ground, false);
        effects->flyingObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 1);
        managed::ArraySetRef(effects->flyingObjects, 0, flying);
        effects->groundObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 1);
        managed::ArraySetRef(effects->groundObjects, 0, ground);
        // The enemy is put on the object that already carries the flight effects, because it
        // switches the look of its own object.
        Enemy* idle = NewEnemyOn(object, 1);
        idle->stats->hover = false;
        Enemy_CreateBehaviour(idle, Text("hover"), 0);
        EXPECT_FALSE(ve::GameObject_get_activeSelf(flying));
        EXPECT_TRUE(ve::GameObject_get_activeSelf(ground));
        ve::MonoBehaviour_StopAllCoroutines(enemy);
        ve::MonoBehaviour_StopAllCoroutines(level);
    }

    TEST_F(EnemyTest, TheDiveScansForAnyActorDoublesTheSpeedOnceAndSteersAtLimitedRates)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Place(director->player, ve::Vector3{60.0f, 0.0f, 0.0f});
        Clock()->fixedDeltaTime = 0.02f;
        Enemy* enemy = NewEnemy(1);
        enemy->stats->speed = 5.0f;
        enemy->stats->path = Route({{0.0f, -0.5f, 50.0f}, {0.0f, -0.5f, 40.0f}}, 0.0f);
        Place(enemy, ve::Vector3{0.0f, 0.0f, 60.0f});
        managed::Object* dive = Enemy_CreateBehaviour(enemy, Text("dive"), 0);
        ASSERT_EQ("PathDiveBehaviour", Name(dive));
        ve::Transform* body = ve::Component_get_transform(enemy);

        // No hit, then a hit on an object that is no actor: the path goes on.
        g_EnemyWorld.rayCollider = EnemyStandIn(managed::ClassOf<ve::Collider>());
        g_EnemyWorld.rayObject = ve::Component_get_gameObject(NewWeapon());
        for (bool hits : {false, true})
        {
            g_EnemyWorld.rayHits = hits;
            EnemyBehaviour_Step(dive);
            EXPECT_FALSE(BehaviourField<bool>(dive, "diving")) << hits;
            EXPECT_EQ(5.0f, enemy->stats->speed) << hits;
        }
        // The ray starts 4 ahead of the enemy and runs toward the player, shifted 4 ahead.
        const ve::Vector3 ahead = ve::Transform_get_forward(body);
        const ve::Vector3 at = ve::Transform_get_position(body);
        EXPECT_NEAR(at.z + 4.0f * ahead.z, g_EnemyWorld.rayOrigin.z, 1e-4f);
        // The aim is the player shifted by the same 4 units, taken from the unshifted enemy: 60 -
        // 0 across and 0 - 60 along, plus 4 times the forward direction in each.
        EXPECT_NEAR(60.0f + 4.0f * ahead.x, g_EnemyWorld.rayDirection.x, 1e-4f);
        EXPECT_NEAR(-60.0f + 4.0f * ahead.z, g_EnemyWorld.rayDirection.z, 1e-4f);

        // A collider under another enemy counts (the actor is found in the parents).
        Enemy* other = NewEnemy(1, "Other");
        ve::Transform* child = ve::Component_get_transform(NewWeapon());
        ve::Transform_SetParent(child, ve::Component_get_transform(other));
        g_EnemyWorld.rayObject = ve::Component_get_gameObject(child);
        EnemyBehaviour_Step(dive);
        EXPECT_TRUE(BehaviourField<bool>(dive, "diving"));
        // 5 x 2 = 10. The dive must begin in the very step whose ray finds an actor.
        EXPECT_EQ(10.0f, enemy->stats->speed);
        const int rays = g_EnemyWorld.rays;

        // Diving: no more scans, no second doubling; yaw and roll move by at most 30 and 16
        // degrees a second toward the goals (-40 and 25 for a player far to the right).
        float yaw = 0.0f, roll = 0.0f;
        for (int i = 0; i < 20; ++i)
        {
            EnemyBehaviour_Step(dive);
            const float nextYaw = BehaviourField<float>(dive, "yaw");
            const float nextRoll = BehaviourField<float>(dive, "roll");
            // 30 x 0.02 = 0.6 degrees of yaw and 16 x 0.02 = 0.32 of roll per step. After 20 steps
            // that is -12 and 6.4, well short of the goals, so each step must be a full one.
            EXPECT_NEAR(-0.6f, nextYaw - yaw, 1e-4f) << i;
            EXPECT_NEAR(0.32f, nextRoll - roll, 1e-4f) << i;
            yaw = nextYaw;
            roll = nextRoll;
        }
        // The number of rays has not changed since the dive began, so a diving enemy does not scan
        // again and has no occasion to double its speed once more.
        EXPECT_EQ(rays, g_EnemyWorld.rays);
        EXPECT_EQ(10.0f, enemy->stats->speed);
        EXPECT_GT(ve::Transform_get_position(body).x, at.x);  // flying toward the player
        EnemyBehaviour_Stop(dive);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, AnAimingTurretFiresByItsAngleLeadsItsTargetAndPitchesTwoPartsAtHalfRate)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        director->SetBossPhase(true);
        Clock()->deltaTime = Clock()->fixedDeltaTime = 0.02f;
        Place(director->player, ve::Vector3{10.0f, 0.0f, 0.0f});
        Enemy* enemy = NewEnemy(3);
        WeaponGun* gun = AddGun(enemy->weapon, 0, true);
        Place(enemy, ve::Vector3{0.0f, 0.0f, 100.0f});
        auto NewPart = [&](ve::Vector3 position, float yaw) {
            ve::Transform* part = ve::Component_get_transform(NewWeapon());
            ve::Transform_set_position(part, position);
            ve::Transform_set_rotation(part, ve::Quaternion_Euler(0.0f, yaw, 0.0f));
            return part;
        };

        // An unarmed turret at the player's exact angle: fire neither starts nor stops, and the
        // part never turns.
        auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        s->part = NewPart({0.0f, 0.0f, 100.0f}, 180.0f);
        // Computed from the same positions with the engine's own angle function, so the rows below
        // can test the limit itself and a hundredth of a degree to either side.
        const float angle = ve::Vector3_Angle(ve::Vector3{10.0f, 0.0f, -100.0f}, ve::Transform_get_forward(s->part));
        managed::Object* turret = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
        struct Case
        {
            bool firing;
            float fireAngle;
            bool after;
        };
        // At exactly the fire angle the turret keeps doing what it did, firing or not. It stops
        // once the angle to the player is larger than the limit and starts once it is smaller.
        const Case cases[] = {
            {false, angle, false}, {true, angle, true}, {true, angle - 0.01f, false}, {false, angle + 0.01f, true},
        };
        for (const Case& c : cases)
        {
            // Sets the state before the step directly, so each row is independent of what the row
            // before left behind.
            BehaviourField<bool>(turret, "firing") = c.firing;
            s->fireAngle = c.fireAngle;
            EnemyBehaviour_Step(turret);
            EXPECT_EQ(c.after, BehaviourField<bool>(turret, "firing")) << c.firing << " " << c.fireAngle - angle;
        }
        EXPECT_TRUE(gun->triggerHeld);
        EXPECT_NEAR(180.0f, ve::Transform_get_eulerAngles(s->part).y, 1e-3f);
        // The director not running holds fire.
        director->SetBossPhase(false);
        EnemyBehaviour_Step(turret);
        EXPECT_FALSE(BehaviourField<bool>(turret, "firing"));
        EXPECT_FALSE(gun->triggerHeld);
        director->SetBossPhase(true);
        EnemyBehaviour_Stop(turret);

        // Leading: the aim point is the target plus its drift times distance / (shot speed + world
        // speed) / the sampling interval: here 100 / (150 + 50) / 0.5 = 1, so 10 to the right.
        director->worldSpeed = 50.0f;
        // The player moves to the origin, straight ahead of a part at z 100 that faces 180. Any
        // turn away from 180 is then due to the lead.
        Place(director->player, ve::Vector3{0.0f, 0.0f, 0.0f});
        for (bool lead : {false, true})
        {
            s->part = NewPart({0.0f, 0.0f, 100.0f}, 180.0f);
            s->armed = true;
            s->leadTarget = lead;
            s->turnSpeed = 90.0f;
            managed::Object* aimer = Enemy_CreateBehaviour(enemy, Text("aim"), 0);
            // The drift is written in by hand because the turret would otherwise sample it over
            // time from a player who does not move here.
            BehaviourField<ve::Vector3>(aimer, "targetDrift") = ve::Vector3{10.0f, 0.0f, 0.0f};
            // 200 steps of 1.8 degrees bring the part close, though it can still be off by part of
            // a step. The slower speed afterwards makes steps of 0.04 degrees, well within the
            // tolerance of 0.1.
            for (int i = 0; i < 200; ++i)
                EnemyBehaviour_Step(aimer);
            s->turnSpeed = 2.0f;  // settle in small steps
            for (int i = 0; i < 100; ++i)
                EnemyBehaviour_Step(aimer);
            // Aiming 10 to the right at a distance of 100 is a turn of about 5.71 degrees, so the
            // expected yaw is about 174.29. The constant converts radians to degrees.
            const float expected = lead ? 180.0f - std::atan2(10.0f, 100.0f) * 57.29578f : 180.0f;
            EXPECT_NEAR(expected, ve::Transform_get_eulerAngles(s->part).y, 0.1f) << lead;
            EnemyBehaviour_Stop(aimer);
        }

        // Two parts: one step pitches the pitch part half as far as a single part turns.
        Place(director->player, ve::Vector3{0.0f, -10.0f, 0.0f});
        auto* one = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 1);
        one->part = NewPart({0.0f, 0.0f, 100.0f}, 180.0f);
        one->armed = true;
        one->turnSpeed = 90.0f;
        one->gunIndex = 5;
        auto* two = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 2);
        two->part = two->yawPart = NewPart({0.0f, 0.0f, 100.0f}, 180.0f);
        two->pitchPart = ve::Component_get_transform(NewWeapon());
        // The pitch part hangs below the yaw part, so its local angles hold the pitch alone while
        // the yaw part carries the heading.
        ve::Transform_SetParent(two->pitchPart, two->yawPart);
        ve::Transform_set_localPosition(two->pitchPart, ve::Vector3{0.0f, 0.0f, 0.0f});
        ve::Transform_set_localRotation(two->pitchPart, ve::Quaternion_Euler(0.0f, 0.0f, 0.0f));
        two->twoPartAim = true;
        two->armed = true;
        two->turnSpeed = 90.0f;
        two->gunIndex = 5;
        managed::Object* single = Enemy_CreateBehaviour(enemy, Text("aim"), 1);
        managed::Object* pair = Enemy_CreateBehaviour(enemy, Text("aim"), 2);
        EnemyBehaviour_Step(single);
        EnemyBehaviour_Step(pair);
        // 90 x 0.02 = 1.8 degrees for the single part and half of it, 0.9, for the pitch part of
        // the pair.
        EXPECT_NEAR(1.8f, ve::Transform_get_localEulerAngles(one->part).x, 1e-3f);
        EXPECT_NEAR(0.9f, ve::Transform_get_localEulerAngles(two->pitchPart).x, 1e-3f);
        EXPECT_NEAR(180.0f, ve::Transform_get_eulerAngles(two->yawPart).y, 1e-3f);
        // The yaw part must take none of the pitch, or the child below it would be tilted twice.
        EXPECT_NEAR(0.0f, ve::Transform_get_localEulerAngles(two->yawPart).x, 1e-3f);
        EnemyBehaviour_Stop(single);
        EnemyBehaviour_Stop(pair);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }

    TEST_F(EnemyTest, AFlashRestartsFromTheBaseColourAndFinishesWhileThePlayIsPaused)
    {
        GameLogCapture log;
        FlightEffects* effects = AddGame<FlightEffects>("FlightEffects", NewGameObject("Look"));
        // No renderers: one warning at start, and a flash colours nothing.
        int warnings = 0;
        for (const std::string& line : log.messages)
            warnings += line.find(GameEnemies::kNoRenderersText) != std::string::npos;
        EXPECT_EQ(1, warnings);
        FlightEffects_Flash(effects, 0.5f);
        Step(0.05f);
        EXPECT_TRUE(g_EnemyWorld.colours.empty());

        // With its material: the colour runs out to the flash colour and back to the base.
        effects->flashMaterial = static_cast<ve::Material*>(EnemyStandIn(managed::ClassOf<ve::Material>()));
        auto Gap = [&](ve::Color c) {
            // The distance of a colour from the base is the sum of its red, green and blue
            // differences. Alpha is left out.
            return std::fabs(c.r - effects->baseColor.r) + std::fabs(c.g - effects->baseColor.g) + std::fabs(c.b - effects->baseColor.b);
        };
        auto Same = [](ve::Color a, ve::Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 1e-4f; };
        Step(0.05f);
        FlightEffects_Flash(effects, 0.5f);
        Step(0.05f);
        Step(0.05f);
        ASSERT_FALSE(g_EnemyWorld.colours.empty());
        // Two frames, or 0.1 seconds, into a flash of 0.3 the colour has clearly left the base.
        // The restarted flash is measured against this gap.
        const float before = Gap(g_EnemyWorld.colours.back());
        ASSERT_GT(before, 0.0f);
        // A second hit: the new flash begins again next to the base colour.
        g_EnemyWorld.colours.clear();
        FlightEffects_Flash(effects, 0.9f);
        // No frame has run since the list was cleared, so the new flash must set its first colour
        // within the call itself.
        ASSERT_FALSE(g_EnemyWorld.colours.empty());
        EXPECT_LT(Gap(g_EnemyWorld.colours.front()), before);
        // Paused play (the game clock stands): the flash runs on the engine's frame time.
        Clock()->timeScale = 0.0f;
        // 12 frames of 0.05 seconds are 0.6, twice the length of a flash, so it has time to end
        // although the game clock stands.
        for (int i = 0; i < 12; ++i)
            Step(0.05f);
        const ve::Color flash = FlightEffects_FlashColor(effects, 0.9f);
        // Somewhere on the way the full flash colour must be reached, and the last colour set must
        // be the base again, or the enemy would stay tinted.
        EXPECT_TRUE(std::any_of(g_EnemyWorld.colours.begin(), g_EnemyWorld.colours.end(), [&](ve::Color c) { return Same(c, flash); }));
        EXPECT_TRUE(Same(effects->baseColor, g_EnemyWorld.colours.back()));
        const size_t applied = g_EnemyWorld.colours.size();
        Step(0.05f);
        // One more frame sets no further colour, which tells a finished flash from one that keeps
        // writing the base colour.
        EXPECT_EQ(applied, g_EnemyWorld.colours.size());  // finished
        effects->flashRoutine = nullptr;
    }
    TEST_F(EnemyTest, TheArrowKeySpinnerTorquesByTheUpKeyFirstAndDrivesAClampedSpinValue)
    {
        ArrowKeySpinner* spinner = AddGame<ArrowKeySpinner>("ArrowKeySpinner", NewGameObject("Spinner"));
        spinner->torque = 3.0f;
        // Put in after the component woke up, in place of whatever it found on an object without a
        // rigid body.
        spinner->body = static_cast<ve::Rigidbody*>(EnemyStandIn(managed::ClassOf<ve::Rigidbody>()));
        spinner->targetRenderer = static_cast<ve::Renderer*>(EnemyStandIn(managed::ClassOf<ve::Renderer>()));
        g_EnemyWorld.material = EnemyStandIn(managed::ClassOf<ve::Material>());
        struct Case
        {
            std::vector<int32_t> keys;
            float spinX;     // the body's angular velocity about x
            float torqueX;   // 0: no torque
            float value;     // set on the material
        };
        // The value is the angular velocity / -100, so -10 gives 0.1 and 10 gives -0.1. The last
        // rows would give 1 and -0.6 and are held at 0.25 and -0.25. The up key turns with the
        // negative torque, the down key with the positive one.
        const Case cases[] = {
            {{GameEnemies::kSpinnerUpKey, GameEnemies::kSpinnerDownKey}, -10.0f, -3.0f, 0.1f},  // up wins
            {{GameEnemies::kSpinnerDownKey}, 10.0f, 3.0f, -0.1f},
            {{}, -100.0f, 0.0f, 0.25f},  // clamped
            {{}, 60.0f, 0.0f, -0.25f},
        };
        for (const Case& c : cases)
        {
            g_EnemyWorld.keysHeld = c.keys;
            g_EnemyWorld.angularVelocity = ve::Vector3{c.spinX, 0.0f, 0.0f};
            // The records are emptied for each row, so exactly one entry afterwards means one call
            // in this update.
            g_EnemyWorld.torques.clear();
            g_EnemyWorld.torqueModes.clear();
            g_EnemyWorld.floats.clear();
            ArrowKeySpinner_Update(spinner);
            if (c.torqueX != 0.0f)
            {
                ASSERT_EQ(1u, g_EnemyWorld.torques.size()) << c.spinX;
                EXPECT_EQ(c.torqueX, g_EnemyWorld.torques[0].x) << c.spinX;
                EXPECT_EQ(5, g_EnemyWorld.torqueModes[0]) << c.spinX;  // acceleration
            }
            else
                EXPECT_TRUE(g_EnemyWorld.torques.empty()) << c.spinX;
            // The value is set once in each update, with a key held or not, so the shader follows
            // a body that spins on by itself.
            ASSERT_EQ(1u, g_EnemyWorld.floats.size()) << c.spinX;
            EXPECT_FLOAT_EQ(c.value, g_EnemyWorld.floats[0]) << c.spinX;
        }
    }
    TEST_F(EnemyTest, PathFlightNeverStopsAtAWaypointItReaches)
    {
        Clock();
        Enemy* enemy = NewEnemy(1);
        enemy->stats->cruiseSpeed = 10.0f;
        // Goals a unit apart: at full speed every frame reaches one and goes on toward the next.
        enemy->stats->path = Route({{0.0f, -0.5f, 1.0f}, {0.0f, -0.5f, 2.0f}, {0.0f, -0.5f, 3.0f}, {0.0f, -0.5f, 4.0f}}, 0.0f);
        managed::Object* flight = Enemy_CreateBehaviour(enemy, Text("path"), 0);
        Step(0.1f);
        float last = Z(enemy);
        // The index equals the number of waypoints once the last one is passed, which ends the
        // loop. The limit of 30 frames catches a flight that gets stuck on the way.
        for (int i = 0; i < 30 && BehaviourField<int32_t>(flight, "waypointIndex") < 4; ++i)
        {
            Step(0.1f);
            // The frame that passes the last waypoint only turns to flying on.
            if (BehaviourField<int32_t>(flight, "waypointIndex") < 4)
                EXPECT_GT(Z(enemy), last) << "frame " << i << " waypoint " << BehaviourField<int32_t>(flight, "waypointIndex");
            last = Z(enemy);
        }
        EXPECT_EQ(4, BehaviourField<int32_t>(flight, "waypointIndex"));
        EXPECT_TRUE(BehaviourField<bool>(flight, "flyOn"));
        Step(0.1f);
        // Past the route the enemy keeps going, so the one frame spent on the switch to flying on
        // is not the start of a stop.
        EXPECT_GT(Z(enemy), last);
        EnemyBehaviour_Stop(flight);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }
    TEST_F(EnemyTest, ASweepingTurretFiresWhileTheEnemyClockRunsAndStandsWhenFrozen)
    {
        GameDirector* director = NewDirector();
        director->player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        Clock()->fixedDeltaTime = 0.02f;
        Enemy* enemy = NewEnemy(1);
        WeaponGun* gun = AddGun(enemy->weapon, 0, true);
        Place(enemy, ve::Vector3{0.0f, 0.0f, 100.0f});
        auto* s = pm::RefAt<BehaviourSettings>(enemy->stats->settings, 0);
        s->part = ve::Component_get_transform(NewWeapon());
        ve::Transform_set_position(s->part, ve::Vector3{0.0f, 0.0f, 100.0f});
        s->turnSpeed = 100.0f;
        s->yawRange = 60.0f;
        managed::Object* sweep = Enemy_CreateBehaviour(enemy, Text("sweep"), 0);  // unarmed
        EXPECT_FALSE(gun->triggerHeld);
        // In the list of an engaged enemy the sweep is stepped by the enemy itself, so this test
        // runs on whole frames and not on single steps made by hand.
        pm::Add<managed::Object*>(enemy->behaviours, sweep);
        enemy->engaged = true;
        for (int i = 0; i < 5; ++i)
            Step(0.05f);
        EXPECT_TRUE(gun->triggerHeld);  // fires whenever the clock runs, armed or not
        EXPECT_TRUE(BehaviourField<bool>(sweep, "firing"));

        Clock()->enemyTimeScale = 0.0f;
        // One frozen frame is enough to release the trigger and to clear the firing state.
        Step(0.05f);
        EXPECT_FALSE(gun->triggerHeld);
        EXPECT_FALSE(BehaviourField<bool>(sweep, "firing"));
        // Taken after the first frozen frame, so the comparison covers just the frames in which
        // the clock stood from beginning to end.
        const float yaw = ve::Transform_get_eulerAngles(s->part).y;
        for (int i = 0; i < 5; ++i)
            Step(0.05f);
        EXPECT_EQ(yaw, ve::Transform_get_eulerAngles(s->part).y);  // the sweep stands
        EXPECT_FALSE(gun->triggerHeld);

        Clock()->enemyTimeScale = 1.0f;
        for (int i = 0; i < 3; ++i)
            Step(0.05f);
        // The turret takes up fire again by itself once the clock runs, with no new attack from
        // outside.
        EXPECT_TRUE(gun->triggerHeld);
        EXPECT_NE(yaw, ve::Transform_get_eulerAngles(s->part).y);
        EnemyBehaviour_Stop(sweep);
        ve::MonoBehaviour_StopAllCoroutines(enemy);
    }
    TEST_F(EnemyTest, AStuntKillShowsItsFactorOnANumberPopupAtTheEnemy)
    {
        // The pop-up prefab under the pop-up key; its one pooled instance gets a sprite for 5 and 10.
        NumberPopup* prefab = AddGame<NumberPopup>("NumberPopup", NewGameObject("NumberPopup", false));
        PrefabPool_RegisterPrefab(Pool(), ve::Component_get_transform(prefab), 1);
        // Registering added a key of its own at the end of the list. It is replaced by the key
        // that the kill asks the pool for, so the lookup finds this prefab.
        pm::At<managed::String*>(Pool()->keys, pm::Count(Pool()->keys) - 1) = Text(GameEnemies::kPopupKey);
        // Spawned once ahead of time to reach the pooled instance and equip it. The pool holds
        // one, so the kill below gets this same object.
        ve::Transform* instance = PrefabPool_SpawnByKeyAt(Pool(), Text(GameEnemies::kPopupKey), ve::Vector3{});
        ASSERT_TRUE(pm::Exists(instance));
        NumberPopup* popup = ve::Component_GetComponent<NumberPopup>(instance);
        ASSERT_TRUE(pm::Exists(popup));
        popup->spriteRenderer = static_cast<ve::SpriteRenderer*>(EnemyStandIn(managed::ClassOf<ve::SpriteRenderer>()));
        auto* five = static_cast<ve::Sprite*>(EnemyStandIn(managed::ClassOf<ve::Sprite>()));
        auto* ten = static_cast<ve::Sprite*>(EnemyStandIn(managed::ClassOf<ve::Sprite>()));
        pm::Add<ValueSprite*>(popup->valueSprites, NewValueSprite(5, five));
        pm::Add<ValueSprite*>(popup->valueSprites, NewValueSprite(10, ten));
        // The spawn has set the pop-up going. Its routines are stopped before it goes back to the
        // pool, so that they do not run on into the cases below.
        ve::MonoBehaviour_StopAllCoroutines(popup);
        PrefabPool_DespawnAny(Pool(), instance, false);

        struct Case
        {
            bool flipping, jumping;
            std::vector<managed::Object*> shown;
        };
        // The pop-up shows the factor of the stunt, 5 for a flip and 10 for a jump, and a plain
        // kill shows none.
        const Case cases[] = {{true, false, {five}}, {false, true, {ten}}, {false, false, {}}};
        for (const Case& c : cases)
        {
            GameDirector::InstanceSlot() = nullptr;
            GameDirector* director = NewDirector();
            PlayerController* player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
            player->isFlipping = c.flipping;
            player->isJumping = c.jumping;
            director->player = player;
            Enemy* enemy = NewEnemy();
            Place(enemy, ve::Vector3{2.0f, 3.0f, 40.0f});
            enemy->engaged = true;
            enemy->flyOnAfterPath = false;
            enemy->stats->health = enemy->stats->maxHealth = 1;
            // A stunt pays its bonus only with a drop, so the drop has to be certain for the
            // pop-up to appear.
            enemy->stats->dropChance = 1.0f;
            g_EnemyWorld.sprites.clear();
            EXPECT_TRUE(Enemy_OnHit(enemy, Shot(5.0f), false));
            EXPECT_EQ(c.shown, g_EnemyWorld.sprites) << c.flipping << c.jumping;
            if (!c.shown.empty())
            {
                EXPECT_TRUE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(instance)));
                // The instance was first spawned at the origin, so a z of 40 shows that it was
                // placed anew at the enemy.
                EXPECT_NEAR(40.0f, ve::Transform_get_position(instance).z, 1e-4f);
                ve::MonoBehaviour_StopAllCoroutines(popup);
                // Handing the instance back lets the next case spawn it again from a pool of one.
                PrefabPool_DespawnAny(Pool(), instance, false);
            }
        }
    }
}
