// The pick-ups, the power-up effect controller with its timer display, the in-play items and the
// player's hit-zone relay as script components of the script component's world, with a real
// director, data store, clock and player controller; the tutorial and the HUD are the tests'.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/HitZoneRelay.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Color;
    using ve::Vector3;

    // A damage source of the tests: its shot record.
    class PickupProbeShot : public ve::MonoBehaviour
    {
    public:
        // Read back through GetShot by whatever takes the probe as a damage source. The Shot
        // helper writes it directly, while a probe added without that helper, such as the turret
        // in the shooter test, serves only for its transform.
        ShotInfo* shot;
    };
    // Launching does nothing, so a probe deals damage only when a test hands it to Actor_CallOnHit
    // itself.
    void PickupProbeLaunch(PickupProbeShot*) {}
    void PickupProbeSetShot(PickupProbeShot* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* PickupProbeTransform(PickupProbeShot* self) { return ve::Component_get_transform(self); }
    ShotInfo* PickupProbeGetShot(PickupProbeShot* self) { return self->shot; }
    // The four virtuals are the methods through which code holding only the damage source
    // interface reaches the probe. They are bound by name, so a renamed method must be renamed
    // here in the same way.
    void PickupDeclareProbe(managed::Image* image)
    {
        auto probe = managed::DeclareClass<PickupProbeShot>(image, "", "PickupProbeShot", managed::ClassOf<ve::MonoBehaviour>());
        probe.Implements(IDamageSourceClass());
        probe.Field("shot", &PickupProbeShot::shot);
        ve::UI::DeclareVirtual<&PickupProbeLaunch>(probe, "Launch");
        ve::UI::DeclareVirtual<&PickupProbeSetShot>(probe, "SetShot");
        ve::UI::DeclareVirtual<&PickupProbeTransform>(probe, "GetTransform");
        ve::UI::DeclareVirtual<&PickupProbeGetShot>(probe, "GetShot");
    }

    // The tags of the tests' objects (the world has no tag manager): by managed game object.
    std::map<managed::Object*, std::string> g_PickupTags;
    // An object without an entry reads "Untagged", so anything a test has not tagged matches
    // neither the player, enemy, blocking nor crash tag. Each call builds a new managed string, so
    // callers have to compare by text and not by pointer.
    managed::String* PickupGetTag(managed::Object* object)
    {
        auto found = g_PickupTags.find(object);
        return managed::StringNew(found != g_PickupTags.end() ? found->second.c_str() : "Untagged");
    }
    // The map keeps its own copy of the text, so the converted buffer can be freed straight away.
    // A conversion that gives null is stored as an empty tag, which differs from a missing entry:
    // it reads back as "" and not as "Untagged".
    void PickupSetTag(managed::Object* object, managed::String* tag)
    {
        char* utf8 = managed::StringToUtf8(tag);
        g_PickupTags[object] = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
    }
    // The order matters: entry 0 is replaced by the getter and entry 1 by the setter, and
    // savedTagCalls keeps the earlier functions under the same indices for TearDown.
    const char* const kPickupTagCalls[] = {"VeltoEngine.GameObject::get_tag", "VeltoEngine.GameObject::set_tag"};

    // What the tutorial, HUD and card stack doubles count, and the switches that steer them. SetUp
    // assigns a fresh record before each test, so every count starts at 0 and every switch is off.
    struct PickupTestRecord
    {
        int healthNotes = 0;
        int chargeNotes = 0;
        int buildButtons = 0;
        int refreshButtons = 0;
        // Null until ItemTest's Items fills it. It must be set before the ActiveItems component is
        // added, because the component may ask for the overlays as soon as it wakes.
        managed::Array* fills = nullptr;
        bool cardScreen = false;
        bool switching = false;
        const char* open = nullptr;  // a screen of the run open over it
        std::vector<std::string> opened;
    };
    // It has to be a global because the service lambdas below capture nothing, so they can't reach
    // the fixture's members.
    PickupTestRecord g_PickupRecord;

    // The switch's routine (it does nothing here; the stack's double records the request).
    managed::Iterator PickupOpenRoutine() { co_return; }

    // Adds to the player fixture the tag calls, the tutorial and HUD doubles and a log capture.
    // Director, player and store are made on first use by their helpers, so a test pays only for
    // what it touches, and leaving one out is itself a tested case: no player, no store or no
    // effect controller.
    class PickupTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            static bool s_Declared = false;
            // The static guard keeps the registration to one per process. SetUp runs before every
            // test, and without the guard each run would register the probe's declaration again.
            if (!s_Declared)
                managed::RegisterImageContents("Assembly-CSharp.dll", &PickupDeclareProbe);
            s_Declared = true;
            LogTool::enabled = true;
            g_PickupTags.clear();
            // The earlier functions have to be looked up before the two calls are replaced, or
            // TearDown would put the doubles back in place of the originals.
            for (const char* call : kPickupTagCalls)
                savedTagCalls.push_back(managed::LookupInternalCall(call));
            managed::AddInternalCall(kPickupTagCalls[0], reinterpret_cast<const void*>(&PickupGetTag));
            managed::AddInternalCall(kPickupTagCalls[1], reinterpret_cast<const void*>(&PickupSetTag));
            // The instance slots are static and outlive a test's world. Left alone they would
            // still point at the previous test's components, and cases such as "no effect
            // controller yet" would find one.
            EffectController::InstanceSlot() = nullptr;
            ActiveItems::InstanceSlot() = nullptr;
            DataStore::InstanceSlot() = nullptr;
            g_PickupRecord = PickupTestRecord{};
            // The table is read back after the base setup and only five entries are changed, so
            // the services the player fixture installed stay in force.
            GameServices services = GetGameServices();
            services.tutorialDirectorNoteHealthPickup = []() { ++g_PickupRecord.healthNotes; };
            services.tutorialDirectorNoteChargePickup = []() { ++g_PickupRecord.chargeNotes; };
            services.gameHudBuildItemButtons = []() { ++g_PickupRecord.buildButtons; };
            services.gameHudRefreshItemButtons = []() { ++g_PickupRecord.refreshButtons; };
            services.getGameHudCooldownFills = []() { return g_PickupRecord.fills; };
            InstallGameServices(services);
            // The capture starts last, so Lines counts only what is logged from here on and not
            // the setup's own output.
            log = std::make_unique<GameLogCapture>();
        }
        void TearDown() override
        {
            EffectController::InstanceSlot() = nullptr;
            ActiveItems::InstanceSlot() = nullptr;
            DataStore::InstanceSlot() = nullptr;
            log.reset();
            // A call that had no function before was saved as null and is not put back. It keeps
            // the double, which answers "Untagged" for everything once the map is cleared.
            for (size_t i = 0; i < savedTagCalls.size(); ++i)
                if (savedTagCalls[i] != nullptr)
                    managed::AddInternalCall(kPickupTagCalls[i], savedTagCalls[i]);
            savedTagCalls.clear();
            g_PickupTags.clear();
            PlayerPlayTest::TearDown();
        }

        // Counts messages and not occurrences: a line containing the part twice still adds 1. The
        // count covers the whole test so far, so tests that log the same text several times
        // compare it with a count taken before the step.
        int Lines(const std::string& part) const
        {
            int count = 0;
            for (const std::string& line : log->messages)
                count += line.find(part) != std::string::npos;
            return count;
        }
        // The director (its start never runs) and a player controller on an object tagged "Player",
        // the director's player, with its statistics' defaults; its Start does not run.
        GameDirector* Director()
        {
            if (director == nullptr)
            {
                // The object is made inactive, so the engine runs none of the director's start-up
                // messages. That is why the instance slot and the playing state, on which player
                // requests depend, are set by hand.
                director = AddGame<GameDirector>("GameDirector", NewGameObject("Director", false));
                GameDirector::InstanceSlot() = director;
                director->state = GameFlow::kStatePlaying;
            }
            return director;
        }
        // Also makes the clock and the director, and links the director to the player. Tests that
        // use the director field directly rely on an earlier call of this; before it the field is
        // null.
        PlayerController* Player()
        {
            if (player == nullptr)
            {
                Clock();
                player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
                // The pick-ups check the tag first and then look for a player controller above the
                // collider. This object satisfies both, while StrayPlayerTag satisfies only the
                // first.
                ve::GameObject_set_tag(ve::Component_get_gameObject(player), Text(GameNames::kPlayerTag));
                Director()->player = player;
            }
            return player;
        }
        // The collections accept any component and work from its object, so the player's transform
        // serves as the collider and no physics is needed.
        ve::Component* PlayerCollider() { return ve::Component_get_transform(Player()); }
        // An object tagged "Player" with no player controller above it.
        ve::Component* StrayPlayerTag()
        {
            ve::GameObject* object = Managed("Stray");
            ve::GameObject_set_tag(object, Text(GameNames::kPlayerTag));
            return ve::GameObject_get_transform(object);
        }
        // A managed game object (a plain script on it gives the object its managed side).
        ve::GameObject* Managed(const char* name, bool active = true)
        {
            // Tags are stored by managed game object, so an object needs its managed side before
            // it can be tagged. AmmoLoader is there only to provide that.
            return ve::Component_get_gameObject(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name, active)));
        }
        // Adding the script to an active object already runs its OnEnable, before the position is
        // set and with pooled still false. Whatever the enable reads, such as the tutorial's
        // presence, must therefore be in place before this is called. Changes made to the returned
        // pick-up are seen only by a later enable.
        template <class T>
        T* Pickup(const char* className, float z = 0.0f)
        {
            T* pickup = AddGame<T>(className, NewGameObject(className));
            ve::Transform_set_position(ve::Component_get_transform(pickup), Vector3{0.0f, 0.0f, z});
            return pickup;
        }
        // The shooter may be null, which is the case of a shot nobody fired. The damage rule looks
        // at the objects above the shooter and not above the probe itself, so where the probe
        // stands doesn't matter.
        PickupProbeShot* Shot(float damage, ve::Transform* shooter)
        {
            auto* probe = AddGame<PickupProbeShot>("PickupProbeShot", NewGameObject("Shot"));
            probe->shot = NewShotInfo();
            probe->shot->damage = damage;
            probe->shot->shooter = shooter;
            return probe;
        }
        // The store's object is inactive, so it loads nothing. Its tables and save are new ones
        // made here, and a test sees only the definitions and items it adds.
        DataStore* Store()
        {
            if (store == nullptr)
            {
                store = AddGame<DataStore>("DataStore", NewGameObject("Store", false));
                DataStore::InstanceSlot() = store;
                store->definitions = NewBalanceTables();
                store->save = NewSaveData();
            }
            return store;
        }
        // The length in seconds goes into effectLevel, and the species that links a power-up to
        // its card goes into altKey. Definitions are appended, so their index in the list is the
        // order of the calls; the zero-duration test relies on this to find armor at index 5.
        void EffectDefinitionOf(const char* key, int32_t seconds, const char* species = "")
        {
            EffectDefinition* definition = NewEffectDefinition();
            definition->key = Text(key);
            definition->effectLevel = seconds;
            definition->altKey = Text(species);
            managed::ListOf<EffectDefinition*>(Store()->definitions->effectDefs).Add(definition);
        }
        // Reads the object's own flag and not the state in the hierarchy. Despawned pick-ups are
        // recognised by this flag being off.
        static bool Active(ve::Component* component) { return ve::GameObject_get_activeSelf(ve::Component_get_gameObject(component)); }

        std::unique_ptr<GameLogCapture> log;
        std::vector<const void*> savedTagCalls;
        // These three stay null until Director, Player and Store have run, so a test must call the
        // helper once before it uses the field.
        GameDirector* director = nullptr;
        PlayerController* player = nullptr;
        DataStore* store = nullptr;
    };

    // ---- Health, ammunition, extra life ----

    TEST_F(PickupTest, AHealthPickupHealsByTheRunnersSpeedOncePerSpawnAndCountsItsRemovals)
    {
        PlayerController* runner = Player();
        // With speeds 8 to 13 and a maximum health of 100, the slowest runner gets the largest
        // heal. Speed 13 gives the low fraction, 0.3 x 100 = 30, and speed 8 the high one, 1.0 x
        // 100 = 100.
        runner->stats->minSpeed = 8.0f;
        runner->stats->maxSpeed = 13.0f;
        runner->stats->maxHealth = 100.0f;
        runner->stats->health = 0.0f;
        struct Case
        {
            float speed;
            const char* heal;
        };
        for (const Case& c : {Case{13.0f, "Player: heal 30.0"}, Case{8.0f, "Player: heal 100.0"}})
        {
            runner->speed = c.speed;
            auto* pickup = Pickup<HealthPickup>("HealthPickup");
            const int before = director->healthRemoved;
            HealthPickup_Collect(pickup, StrayPlayerTag());  // no player controller above: nothing
            EXPECT_FALSE(pickup->taken);
            HealthPickup_Collect(pickup, PlayerCollider());
            EXPECT_EQ(1, Lines(c.heal)) << c.speed;
            EXPECT_TRUE(pickup->taken);
            EXPECT_FALSE(Active(pickup));
            EXPECT_EQ(before + 1, director->healthRemoved);
            // The collection is called directly, so the inactive object alone would not stop it.
            // Only the taken flag keeps the second contact from healing and counting again.
            HealthPickup_Collect(pickup, PlayerCollider());  // a second contact does nothing
            EXPECT_EQ(1, Lines(c.heal));
        }
        EXPECT_EQ(2, director->healthTaken);

        // Left behind: exactly -400 stays, below it the pick-up goes and counts.
        auto* behind = Pickup<HealthPickup>("HealthPickup", -400.0f);
        // The comparison is strict: at exactly -400 the pick-up stays, and -400.01 is enough to
        // remove it.
        HealthPickup_Update(behind);
        EXPECT_TRUE(Active(behind));
        ve::Transform_set_position(ve::Component_get_transform(behind), Vector3{0.0f, 0.0f, -400.01f});
        HealthPickup_Update(behind);
        EXPECT_FALSE(Active(behind));
        // Two were collected and one was left behind, so removed reads 3 while taken stays at 2.
        // The gap between the two counters is the number of pick-ups the player missed or shot.
        EXPECT_EQ(3, director->healthRemoved);
        EXPECT_EQ(2, director->healthTaken);
    }

    TEST_F(PickupTest, OnlyShotsFiredFromUnderThePlayerDamageAPickup)
    {
        Player();
        // The turret's transform has no player controller above it, which makes it an enemy's
        // shooter.
        ve::Transform* enemyShooter = ve::Component_get_transform(AddGame<PickupProbeShot>("PickupProbeShot", NewGameObject("Turret")));
        auto* ammo = Pickup<AmmoPickup>("AmmoPickup");
        auto* charge = Pickup<ChargePickup>("ChargePickup");
        // The hits go through the Actor base, so this also checks that each kind's override is the
        // one that runs.
        for (Actor* pickup : std::initializer_list<Actor*>{ammo, charge})
        {
            pickup->health = 10.0f;
            // Force is true in all three refused hits, so it does not get round the shooter check.
            // An enemy's shot, a shot without a shooter and a null hitter each leave the health at
            // 10.
            EXPECT_FALSE(Actor_CallOnHit(pickup, Shot(4.0f, enemyShooter), true));
            EXPECT_FALSE(Actor_CallOnHit(pickup, Shot(4.0f, nullptr), true));
            EXPECT_FALSE(Actor_CallOnHit(pickup, nullptr, true));
            EXPECT_FLOAT_EQ(10.0f, pickup->health);
            // The result tells whether the hit destroyed the pick-up, not whether it did damage:
            // 10 - 4 = 6 returns false, and 6 - 6 = 0 returns true and despawns it. Reaching
            // exactly 0 is enough.
            EXPECT_FALSE(Actor_CallOnHit(pickup, Shot(4.0f, ve::Component_get_transform(player)), false));
            EXPECT_FLOAT_EQ(6.0f, pickup->health);
            EXPECT_TRUE(Actor_CallOnHit(pickup, Shot(6.0f, ve::Component_get_transform(player)), false));
            EXPECT_FALSE(Active(pickup));
        }
        EXPECT_EQ(1, director->ammoRemoved);
        // Despite its name, chargePickupsOffered is the removed counter of the charge pick-ups. It
        // goes up when one is shot down, collected or left behind, and not when one appears; the
        // appearances of all kinds are counted in pickupsOffered.
        EXPECT_EQ(1, director->chargePickupsOffered);
    }

    TEST_F(PickupTest, ATutorialHealthPickupClearsEveryHealthPickupWithoutCountingThemTaken)
    {
        // This must come before the pick-ups are made, because tutorialMode is taken from the
        // tutorial's presence in their enable. Set afterwards, it would leave them in normal mode.
        PlayerRecord().tutorialPresent = true;
        Player()->stats->maxHealth = 100.0f;
        auto* first = Pickup<HealthPickup>("HealthPickup");
        auto* second = Pickup<HealthPickup>("HealthPickup", 50.0f);
        auto* third = Pickup<HealthPickup>("HealthPickup", 90.0f);
        Step(0.0f);  // their enables ran when they woke; the tutorial was present then
        // The rest makes sense only in tutorial mode. An assertion stops the test here, where
        // otherwise the contact would take the normal path and fail with misleading counts.
        ASSERT_TRUE(first->tutorialMode);
        HealthPickup_Collect(first, PlayerCollider());
        // One contact gives one note to the tutorial, although three pick-ups go. Each of the
        // three counts as removed and none as taken, not even the one touched.
        EXPECT_EQ(1, g_PickupRecord.healthNotes);
        EXPECT_FALSE(Active(first));
        EXPECT_FALSE(Active(second));
        EXPECT_FALSE(Active(third));
        EXPECT_EQ(0, director->healthTaken);
        EXPECT_EQ(3, director->healthRemoved);
    }

    TEST_F(PickupTest, AmmoIsScaledBySpeedAndARefusedPickupStaysTakenUntilItsNextEnable)
    {
        PlayerController* runner = Player();
        runner->stats->minSpeed = 8.0f;
        runner->stats->maxSpeed = 13.0f;
        // Speed 10 lies (10 - 8) / (13 - 8) = 0.4 of the way from slowest to fastest. The fraction
        // falls by the same share from 1.0 to 0.3: 1.0 - 0.4 x 0.7 = 0.72, which is the 72.0 in
        // the player's line.
        runner->speed = 10.0f;
        auto* pickup = Pickup<AmmoPickup>("AmmoPickup");
        EXPECT_FLOAT_EQ(1.0f, pickup->ammoFractionHigh);
        EXPECT_FLOAT_EQ(0.3f, pickup->ammoFractionLow);
        AmmoPickup_Collect(pickup, PlayerCollider());  // the runner has no weapon: refused
        EXPECT_EQ(1, Lines("Player: ammunition 72.0"));
        EXPECT_TRUE(pickup->taken);
        EXPECT_TRUE(Active(pickup)) << "a refused pick-up stays where it is";
        // The taken counter goes up on contact whether or not the player accepts the ammunition.
        // The removed counter moves only when the pick-up leaves the track, so it still reads 0
        // below.
        EXPECT_EQ(1, director->ammoTaken);
        AmmoPickup_Collect(pickup, PlayerCollider());
        EXPECT_EQ(1, director->ammoTaken) << "and can no longer be collected";
        EXPECT_EQ(0, director->ammoRemoved);
        // Turning the object off and on is what the pool does between two spawns. The enable
        // clears the taken flag, and without that a pick-up refused once could never be collected
        // again.
        ve::GameObject_SetActive(ve::Component_get_gameObject(pickup), false);
        ve::GameObject_SetActive(ve::Component_get_gameObject(pickup), true);
        EXPECT_FALSE(pickup->taken) << "enabled again, it is collectable";
    }

    TEST_F(PickupTest, AnExtraLifeRaisesTheDirectorsLivesAndItsTally)
    {
        Player();
        director->livesLeft = 0;
        auto* life = Pickup<ExtraLifePickup>("ExtraLifePickup");
        // The tag alone is not enough: with no player controller above the collider, no life is
        // given and the pick-up stays collectable for the real contact that follows.
        ExtraLifePickup_Collect(life, StrayPlayerTag());
        EXPECT_EQ(0, director->livesLeft);
        // Two contacts give one life. The lives left, the collected tally and the removed counter
        // each go up by exactly 1.
        ExtraLifePickup_Collect(life, PlayerCollider());
        ExtraLifePickup_Collect(life, PlayerCollider());
        EXPECT_EQ(1, director->livesLeft);
        EXPECT_EQ(1, director->livesCollected);
        EXPECT_EQ(1, director->livesRemoved);
    }

    TEST_F(PickupTest, EveryKindBroughtByThePoolIsOfferedAndEveryOneTakenIsCollected)
    {
        PlayerController* runner = Player();
        // A charge pick-up is refused at full charge and would then not count as collected, so the
        // runner starts with little.
        runner->stats->charge = 1;
        director->pickupsOffered = director->pickupsCollected = 0;
        // Each kind: made outside the pool (not offered), enabled from the pool (offered), taken.
        auto health = Pickup<HealthPickup>("HealthPickup");
        auto ammo = Pickup<AmmoPickup>("AmmoPickup");
        auto life = Pickup<ExtraLifePickup>("ExtraLifePickup");
        auto charge = Pickup<ChargePickup>("ChargePickup");
        auto effect = Pickup<EffectPickup>("EffectPickup");
        EXPECT_EQ(0, director->pickupsOffered) << "made outside the pool";
        // The enables that ran when the components were added saw pooled as false and counted
        // nothing. Setting the flag and calling the enables by hand does what a spawn from the
        // pool does, so each of the five counts once.
        health->pooled = ammo->pooled = life->pooled = charge->pooled = effect->pooled = true;
        HealthPickup_OnEnable(health);
        AmmoPickup_OnEnable(ammo);
        ExtraLifePickup_OnEnable(life);
        ChargePickup_OnEnable(charge);
        EffectPickup_OnEnable(effect);
        EXPECT_EQ(5, director->pickupsOffered);
        HealthPickup_Collect(health, PlayerCollider());
        // The runner has no weapon, so this ammunition is refused, yet it still counts among the
        // four collected.
        AmmoPickup_Collect(ammo, PlayerCollider());
        ExtraLifePickup_Collect(life, PlayerCollider());
        ChargePickup_Collect(charge, PlayerCollider());
        EXPECT_EQ(4, director->pickupsCollected);
        // The one left behind stays offered and not collected.
        ve::Transform_set_position(ve::Component_get_transform(effect), Vector3{0.0f, 0.0f, -400.01f});
        EffectPickup_Update(effect);
        EXPECT_FALSE(Active(effect));
        EXPECT_EQ(5, director->pickupsOffered);
        EXPECT_EQ(4, director->pickupsCollected);
    }

    TEST_F(PickupTest, APowerUpCountsByItsKeyAndIsRemovedEvenWhenTheRequestIsRefused)
    {
        Player();
        auto* pickup = Pickup<EffectPickup>("EffectPickup");
        // No effect controller exists here, so the player refuses the request. The freeze counters
        // and the removal must not depend on the answer.
        pickup->effectKey = Text(GameNames::kPowerUpKeys[4]);  // freeze
        EffectPickup_Collect(pickup, PlayerCollider());
        EXPECT_EQ(1, director->freezeTaken);
        EXPECT_EQ(1, director->freezeRemoved);
        EXPECT_FALSE(Active(pickup));
        // An unknown key maps to -1, which callers must check before using the result as a
        // counter's index. The known keys map to their position in kPowerUpKeys.
        EXPECT_EQ(-1, PickupPowerUpIndex(Text("Unknown")));
        EXPECT_EQ(0, PickupPowerUpIndex(Text(GameNames::kPowerUpKeys[0])));
    }

    // The card screen's stack as the game UI registers it: any live component stands for the stack,
    // which knows the card screen while g_PickupRecord.cardScreen is set; its switch is always
    // running, so an open request is dropped (the test reads the pick-up's own lines).
    void PickupInstallCardStack(ve::MonoBehaviour* stack)
    {
        // The captureless lambdas can reach only a static. Each call replaces the stack, and null
        // means a scene without any UI, where getUIScreenStack answers null.
        static ve::MonoBehaviour* s_Stack = nullptr;
        s_Stack = stack;
        GameServices services = GetGameServices();
        services.getUIScreenStack = []() { return s_Stack; };
        services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return g_PickupRecord.switching; };
        // The request is recorded before the routine is returned, so opened shows what was asked
        // for even though the routine itself opens nothing.
        services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String* name) -> managed::Object* {
            char* utf8 = managed::StringToUtf8(name);
            g_PickupRecord.opened.push_back(utf8);
            managed::FreeText(utf8);
            return PickupOpenRoutine().Get();
        };
        // Only the power-up card is ever known, and only while the switch is set. Asking for
        // another screen answers false.
        services.uiScreenStackHasScreen = [](ve::MonoBehaviour*, managed::String* name) {
            return g_PickupRecord.cardScreen && managed::StringEquals(name, GameNames::kPowerUpCardScreen);
        };
        // At most one screen counts as open, the one named in the record. Null means nothing lies
        // over the run.
        services.uiScreenStackIsScreenOpen = [](ve::MonoBehaviour*, managed::String* name) {
            return g_PickupRecord.open != nullptr && managed::StringEquals(name, g_PickupRecord.open);
        };
        InstallGameServices(services);
    }

    TEST_F(PickupTest, ThePowerUpCardOpensOnceASpeciesAndNotTwiceWithinTenGameSeconds)
    {
        PickupInstallCardStack(Store());
        g_PickupRecord.cardScreen = true;
        EffectDefinitionOf("Barrier", 5, "barrier-card");
        EffectDefinitionOf("Freeze", 5, "freeze-card");
        Store()->save->species = nullptr;
        SpeciesEntry* barrier = NewSpeciesEntry(Text("barrier-card"), false);
        SpeciesEntry* freeze = NewSpeciesEntry(Text("freeze-card"), false);
        Store()->save->species = managed::ArrayNew(managed::ClassOf<SpeciesEntry>(), 2);
        managed::ArraySetRef(Store()->save->species, 0, barrier);
        managed::ArraySetRef(Store()->save->species, 1, freeze);
        auto* pickup = Pickup<EffectPickup>("EffectPickup");
        pickup->pooled = true;
        pickup->effectKey = Text("Barrier");

        // The wait must be longer than 10 seconds, not equal to it: 10.0 - 0 is still refused, and
        // 10.5 is the first time tried that passes. A refused sighting leaves the species unseen,
        // so a later spawn can still show its card.
        SetGameTime(10.0f);  // not more than 10 s past the last card (0)
        EffectPickup_OnEnable(pickup);
        EXPECT_FALSE(barrier->value);
        SetGameTime(10.5f);
        EffectPickup_OnEnable(pickup);
        EXPECT_TRUE(barrier->value);
        EXPECT_EQ(1, Lines(GamePickups::kCardShownText));
        // The time of the card is saved with the discovery, and the next wait is measured from it:
        // 20.0 - 10.5 = 9.5 is too early for the freeze card.
        EXPECT_FLOAT_EQ(10.5f, Store()->save->lastDiscoveryTime);

        pickup->effectKey = Text("Freeze");
        SetGameTime(20.0f);  // 9.5 s after the first card
        EffectPickup_OnEnable(pickup);
        EXPECT_FALSE(freeze->value);
        // At 30.0 the wait is long over, 19.5 seconds, so only the species flag can hold this card
        // back. This separates the once-per-species rule from the interval.
        SetGameTime(30.0f);
        pickup->effectKey = Text("Barrier");
        EffectPickup_OnEnable(pickup);  // its species is set: never again
        EXPECT_EQ(1, Lines(GamePickups::kCardShownText));

        // A clock started again (a later session or level) below the saved card's time: that card
        // is long past, so the next new kind has its card at once.
        pickup->effectKey = Text("Freeze");
        // 2.0 lies below the saved 10.5, and a plain difference of -8.5 would block cards until
        // the clock had passed 20.5. A time lower than the saved one is therefore taken as a
        // restarted clock, and the card is shown and its time saved anew.
        SetGameTime(2.0f);
        EffectPickup_OnEnable(pickup);
        EXPECT_TRUE(freeze->value);
        EXPECT_EQ(2, Lines(GamePickups::kCardShownText));
        EXPECT_FLOAT_EQ(2.0f, Store()->save->lastDiscoveryTime);
    }

    // Without the card's screen (a scene whose UI has none, or no UI at all), while another screen's
    // switch runs, or over the pause, the countdown or another card (the run not in play), nothing
    // is shown: no "card shown" line, the species stays unseen and the card's time is not taken, so
    // that the card comes up once the screen is there and the run plays free.
    TEST_F(PickupTest, WithoutTheCardScreenNoCardIsClaimedAndTheSpeciesStaysUnseen)
    {
        EffectDefinitionOf("Barrier", 5, "barrier-card");
        Store()->save->species = managed::ArrayNew(managed::ClassOf<SpeciesEntry>(), 1);
        SpeciesEntry* barrier = NewSpeciesEntry(Text("barrier-card"), false);
        managed::ArraySetRef(Store()->save->species, 0, barrier);
        auto* pickup = Pickup<EffectPickup>("EffectPickup");
        pickup->pooled = true;
        pickup->effectKey = Text("Barrier");
        struct Case
        {
            const char* what;
            bool stack;
            bool screen;
            bool switching;
            const char* open;
            const char* why;  // the line that says why nothing was shown
        };
        // The case that shows the card must stay last. It marks the species as seen, after which
        // no later row could show a card whatever its screens. A running switch is reported with
        // the same passed-over line as a screen lying over the run.
        const Case cases[] = {{"no stack", false, false, false, nullptr, GamePickups::kNoCardScreenText},
                              {"a stack without the card", true, false, false, nullptr, GamePickups::kNoCardScreenText},
                              {"another screen's switch running", true, true, true, nullptr, GamePickups::kCardPassedOverText},
                              {"the pause over the run", true, true, false, GameNames::kPauseScreen, GamePickups::kCardPassedOverText},
                              {"the countdown over the run", true, true, false, GameNames::kCountdownScreen, GamePickups::kCardPassedOverText},
                              {"the enemy card over the run", true, true, false, GameNames::kEnemyCardScreen, GamePickups::kCardPassedOverText},
                              {"the card's screen", true, true, false, nullptr, nullptr}};
        // Each case moves the clock on by 20 seconds, from 40 for the first to 160 for the last,
        // so the 10 second interval never decides the outcome and only the screens do.
        float time = 20.0f;
        for (const Case& c : cases)
        {
            PickupInstallCardStack(c.stack ? Store() : nullptr);
            g_PickupRecord.cardScreen = c.screen;
            g_PickupRecord.switching = c.switching;
            g_PickupRecord.open = c.open;
            g_PickupRecord.opened.clear();
            const bool shown = c.why == nullptr;
            const int shownBefore = Lines(GamePickups::kCardShownText);
            // Several cases expect the same reason, so the check is on the number of new lines and
            // not on the total.
            const int whyBefore = shown ? 0 : Lines(c.why);
            SetGameTime(time += 20.0f);
            EffectPickup_OnEnable(pickup);
            EXPECT_EQ(shown, barrier->value) << c.what;
            EXPECT_EQ(shown ? 1 : 0, Lines(GamePickups::kCardShownText) - shownBefore) << c.what;
            if (!shown)
                EXPECT_EQ(1, Lines(c.why) - whyBefore) << c.what;
            // Comparing the whole list also catches a second request: a shown card asks for its
            // screen exactly once, and a card held back asks for none.
            EXPECT_EQ(shown ? std::vector<std::string>{GameNames::kPowerUpCardScreen} : std::vector<std::string>{}, g_PickupRecord.opened) << c.what;
            EXPECT_FLOAT_EQ(shown ? time : 0.0f, Store()->save->lastDiscoveryTime) << c.what;
            // The saved key is the species' key and not the power-up's: "barrier-card", where the
            // pick-up carries "Barrier".
            EXPECT_EQ(shown, managed::StringEquals(Store()->save->lastDiscoveryKey, "barrier-card")) << c.what;
        }
    }

    // ---- Charge ----

    TEST_F(PickupTest, AChargePickupGivesChargeOnceUnlessTheChargeIsFullAndCountsEveryDespawn)
    {
        PlayerController* runner = Player();
        runner->stats->maxCharge = 100;
        struct Case
        {
            const char* name;
            int32_t charge;
            float z;
            bool collected;
            int32_t collectedCount;
            int32_t offeredCount;
        };
        const Case cases[] = {
            {"a contact below full charge collects", 40, 0.0f, true, 1, 1},
            {"at full charge it stays in place", 100, 0.0f, false, 0, 0},
        };
        for (const Case& c : cases)
        {
            director->chargePickupsCollected = director->chargePickupsOffered = 0;
            runner->stats->charge = c.charge;
            auto* pickup = Pickup<ChargePickup>("ChargePickup", c.z);
            // Equal bounds take the chance out of the random charge. A quarter of the maximum 100
            // is 25, so 40 becomes 65.
            pickup->chargeMin = pickup->chargeMax = 0.25f;
            ChargePickup_Collect(pickup, PlayerCollider());
            // In the first case the collected flag stops this contact. In the second the charge is
            // still full, so the pick-up stays in place with its flag unset and could be collected
            // later, once charge has been used.
            ChargePickup_Collect(pickup, PlayerCollider());  // a second contact does nothing
            EXPECT_EQ(c.collected, pickup->collected) << c.name;
            EXPECT_EQ(!c.collected, Active(pickup)) << c.name;
            EXPECT_EQ(c.collected ? 65 : c.charge, runner->stats->charge) << c.name;
            EXPECT_EQ(c.collectedCount, director->chargePickupsCollected) << c.name;
            EXPECT_EQ(c.offeredCount, director->chargePickupsOffered) << c.name;
        }
        // Without a follower anchor the charge and the collect effect still come, with one warning.
        runner->stats->charge = 0;
        auto* anchored = Pickup<ChargePickup>("ChargePickup");
        anchored->followerPrefab = Prefab("Sparkle");
        anchored->collectEffectPrefab = Prefab("Burst");
        anchored->collectEffectAnchor = ve::Component_get_transform(anchored);
        ChargePickup_Collect(anchored, PlayerCollider());
        // The bounds are left at their defaults here, so the amount is random and only its being
        // above 0 can be checked.
        EXPECT_GT(runner->stats->charge, 0);
        EXPECT_EQ(1, Spawned(anchored->collectEffectPrefab));
        // The runner's body was never set, so the follower has nothing to follow. That costs only
        // the follower: the charge is given and the burst is spawned before or after the warning
        // all the same.
        EXPECT_EQ(1, Lines(GamePickups::kNoBodyText));
        // Passing behind: -400 stays, -400.5 despawns (uncollected, counted as despawned).
        director->chargePickupsCollected = director->chargePickupsOffered = 0;
        auto* behind = Pickup<ChargePickup>("ChargePickup", -400.0f);
        ChargePickup_Update(behind);
        EXPECT_TRUE(Active(behind));
        ve::Transform_set_position(ve::Component_get_transform(behind), Vector3{0.0f, 0.0f, -400.5f});
        ChargePickup_Update(behind);
        EXPECT_FALSE(Active(behind));
        EXPECT_EQ(0, director->chargePickupsCollected);
        EXPECT_EQ(1, director->chargePickupsOffered);
    }

    TEST_F(PickupTest, InTheTutorialAnyContactButAnEnemysReportsAndClearsEveryChargePickup)
    {
        // As with the health pick-ups, the tutorial must be present before the pick-ups are made,
        // since their enable reads it.
        PlayerRecord().tutorialPresent = true;
        Player()->stats->maxCharge = 100;
        player->stats->charge = 10;
        auto* first = Pickup<ChargePickup>("ChargePickup");
        auto* second = Pickup<ChargePickup>("ChargePickup", 80.0f);
        ASSERT_TRUE(first->tutorialMode);
        ve::GameObject* enemy = Managed("Foe");
        ve::GameObject_set_tag(enemy, Text(GameNames::kEnemyTag));
        // The enemy tag is the one exception in the tutorial. The contact is ignored entirely, so
        // both pick-ups are still there for the crate.
        ChargePickup_Collect(first, ve::GameObject_get_transform(enemy));
        EXPECT_EQ(0, g_PickupRecord.chargeNotes);
        // The crate has no tag and no player above it, yet it completes the tutorial step. Because
        // no player is found, no charge is given, and both pick-ups count as removed but not as
        // collected.
        ChargePickup_Collect(first, ve::GameObject_get_transform(Managed("Crate")));
        EXPECT_EQ(1, g_PickupRecord.chargeNotes);
        EXPECT_FALSE(Active(first));
        EXPECT_FALSE(Active(second));
        EXPECT_EQ(10, player->stats->charge) << "no player above the contact: no charge";
        EXPECT_EQ(0, director->chargePickupsCollected);
        EXPECT_EQ(2, director->chargePickupsOffered);
    }

    // ---- Hit zones ----

    TEST_F(PickupTest, HitZoneRelaysKillOnBlockingContactsAndRunTheDeathCheckOnCrashes)
    {
        ve::GameObject* wall = Managed("Wall");
        ve::GameObject_set_tag(wall, Text(GameNames::kBlockingTag));
        ve::GameObject* rock = Managed("Rock");
        ve::GameObject_set_tag(rock, Text(GameNames::kCrashTag));

        // No owner, alternate or enemy: both tags are ignored.
        auto* lonely = AddGame<HitZoneRelay>("HitZoneRelay", NewGameObject("Zone"));
        // Start looks for what the zone belongs to and finds nothing here. The two contacts that
        // follow must then pass without touching a null owner.
        HitZoneRelay_Start(lonely);
        HitZoneRelay_OnTriggerEnter(lonely, ve::GameObject_get_transform(wall));
        HitZoneRelay_OnTriggerEnter(lonely, ve::GameObject_get_transform(rock));

        // A crash on a non-actor only runs the death check: with charge left the player lives.
        PlayerController* runner = Player();
        runner->stats->charge = 5;
        // The zone is made inactive so that its start can't run before it has its parent. The
        // owner is searched for upwards, so SetParent has to come before Start.
        auto* relay = AddGame<HitZoneRelay>("HitZoneRelay", NewGameObject("PlayerZone", false));
        ve::Transform_SetParent(ve::Component_get_transform(relay), ve::Component_get_transform(runner));
        HitZoneRelay_Start(relay);
        ASSERT_EQ(runner, relay->owner);
        HitZoneRelay_OnTriggerEnter(relay, ve::GameObject_get_transform(rock));
        EXPECT_FALSE(runner->isFinished);
        EXPECT_EQ(5, runner->stats->charge);
        // A crash-tagged actor takes 1000 damage.
        auto* crate = Pickup<AmmoPickup>("AmmoPickup");
        ve::GameObject_set_tag(ve::Component_get_gameObject(crate), Text(GameNames::kCrashTag));
        // One point below the 1000 damage of a crash, so the crate goes only if the full amount
        // arrives.
        crate->health = 999.0f;
        HitZoneRelay_OnTriggerEnter(relay, ve::Component_get_transform(crate));
        EXPECT_FALSE(Active(crate));
        // The blocking tag kills the playing runner.
        HitZoneRelay_OnTriggerEnter(relay, ve::GameObject_get_transform(wall));
        // The blocking contact takes all the charge away first, which is what lets the death check
        // end a run that survived the crash with 5 left.
        EXPECT_EQ(0, runner->stats->charge);
        EXPECT_TRUE(runner->isFinished);
        // The number of "down" lines is kept so that the later contacts can be shown to add none:
        // a finished player is not finished again.
        const int downs = Lines("Player: down");
        EXPECT_EQ(1, downs);
        // The finished runner's later contacts, the wall's or a crash, do not end the run again.
        HitZoneRelay_OnTriggerEnter(relay, ve::GameObject_get_transform(wall));
        HitZoneRelay_OnTriggerEnter(relay, ve::GameObject_get_transform(rock));
        EXPECT_EQ(downs, Lines("Player: down"));
    }

    // ---- Effects ----

    class EffectTest : public PickupTest
    {
    protected:
        // Gives the six power-ups 2 seconds each, in the order of kPowerUpKeys. The sprites and
        // the ramp are set before the zero-length step, because the display works out its step
        // from them in its start; the zero delta runs that start without using up any game time.
        EffectController* Controller(int sprites = 0, std::vector<float> rampAlphas = {})
        {
            for (int i = 0; i < 6; ++i)
                EffectDefinitionOf(GameNames::kPowerUpKeys[i], 2);
            controller = AddGame<EffectController>("EffectController", NewGameObject("Effects"));
            display = AddGame<EffectTimerDisplay>("EffectTimerDisplay", NewGameObject("Timer"));
            display->sprites = managed::ArrayNew(managed::ClassOf<ve::SpriteRenderer>(), size_t(sprites));
            display->ramp = managed::ArrayNew(managed::ClassOf<Color>(), rampAlphas.size());
            for (size_t i = 0; i < rampAlphas.size(); ++i)
                display->ramp->Elements<Color>()[i] = Color{1.0f, 1.0f, 1.0f, rampAlphas[i]};
            // The idle and pending colours differ in alpha, 0.1 against 0.9, so a sprite's state
            // can be told from its colour.
            display->idleColour = Color{1.0f, 1.0f, 1.0f, 0.1f};
            display->pendingColour = Color{1.0f, 1.0f, 1.0f, 0.9f};
            controller->timerDisplay = display;
            controller->effectObject = Managed("Sidekick", false);
            Step(0.0f);  // the display's start
            return controller;
        }
        void Start(int index) { EffectController_StartEffect(controller, Text(GameNames::kPowerUpKeys[index])); }
        // Frames of game time until the effect's end line shows (at most 40).
        int FramesUntilEnd(const char* name, float delta)
        {
            // The earlier end lines are counted first, so only a new one ends the loop. With a
            // delta of 0.5 the 40 frames cover 20 seconds, ten times an effect's length, so -1 can
            // be read as "it never ended".
            const int before = Lines(std::string(GamePickups::kEffectEndText) + name);
            for (int frame = 1; frame <= 40; ++frame)
            {
                Step(delta);
                if (Lines(std::string(GamePickups::kEffectEndText) + name) > before)
                    return frame;
            }
            return -1;
        }
        EffectController* controller = nullptr;
        EffectTimerDisplay* display = nullptr;
    };

    TEST_F(EffectTest, AStartUndoesTheRunningEffectAndTheSameEffectRestartsItsFullDuration)
    {
        Player();
        Controller();
        Start(1);  // shield
        EXPECT_TRUE(player->shieldActive);
        Step(0.5f);
        // One effect runs at a time: the shield is undone inside this call, without waiting for a
        // frame.
        Start(3);  // effect object: the shield ends at once
        EXPECT_FALSE(player->shieldActive);
        EXPECT_TRUE(ve::GameObject_get_activeSelf(controller->effectObject));
        EXPECT_EQ(0, display->stepsShown);
        Step(0.5f);
        Step(0.5f);
        Start(3);  // again: two full seconds from now
        // The start takes the current frame's 0.5, the next three frames take the remaining 1.5
        // and the end shows on the fourth. Had the first start kept counting, the end would have
        // come on the second frame.
        EXPECT_EQ(4, FramesUntilEnd("effect object", 0.5f));
        EXPECT_FALSE(ve::GameObject_get_activeSelf(controller->effectObject));
        // The routine's handle is cleared at the end, so a later start or stop doesn't act on a
        // finished routine.
        EXPECT_EQ(nullptr, controller->effectObjectRoutine);
    }

    TEST_F(EffectTest, ThePlayersRequestStartsTheEffectOnlyInAPlayingRunForALivingPlayerWithCharge)
    {
        Player();
        managed::String* shield = Text(GameNames::kPowerUpKeys[1]);
        const std::string refused = std::string(GamePlayer::kEffectRefusedText) + GameNames::kPowerUpKeys[1];
        // With no controller in the slot the request is refused with a line and nothing is
        // started.
        PlayerController_RequestEffect(player, shield);  // no effect controller yet
        EXPECT_EQ(1, Lines(refused));
        Controller();
        struct Case
        {
            const char* what;
            int32_t state;
            float scale;
            bool dead, finished;
            int32_t charge;
            bool starts;
        };
        // The first row meets every condition and each later row breaks exactly one of them, so a
        // failing row names the check that is missing.
        const Case cases[] = {
            {"playing", GameFlow::kStatePlaying, 1.0f, false, false, 5, true},
            {"not playing", 0, 1.0f, false, false, 5, false},
            {"paused clock", GameFlow::kStatePlaying, 0.0f, false, false, 5, false},
            {"dead", GameFlow::kStatePlaying, 1.0f, true, false, 5, false},
            {"finished", GameFlow::kStatePlaying, 1.0f, false, true, 5, false},
            {"no charge", GameFlow::kStatePlaying, 1.0f, false, false, 0, false},
        };
        for (const Case& c : cases)
        {
            // Undoes the shield the previous row may have started. Without it, a refused row would
            // still read the shield as active.
            EffectController_StopAllEffects(controller);
            director->state = c.state;
            TimeScaler_SetTimeScale(Clock(), c.scale);
            player->isDead = c.dead;
            player->isFinished = c.finished;
            player->stats->charge = c.charge;
            const int before = Lines(refused);
            PlayerController_RequestEffect(player, shield);
            EXPECT_EQ(c.starts, player->shieldActive) << c.what;
            EXPECT_EQ(c.starts ? before : before + 1, Lines(refused)) << c.what;
        }
        TimeScaler_SetTimeScale(Clock(), 1.0f);
    }

    TEST_F(EffectTest, ThePausedClockHoldsTheCountdownAndAZeroDurationAppliesAndUndoesAtOnce)
    {
        Player();
        Controller();
        Start(2);  // power shot
        EXPECT_TRUE(player->powerShotActive);
        TimeScaler_SetTimeScale(Clock(), 0.0f);
        // Frames keep running but the scaled clock gives a delta of 0, so the effect neither
        // counts down nor ends.
        EXPECT_EQ(-1, FramesUntilEnd("power shot", 0.5f));
        EXPECT_TRUE(player->powerShotActive);
        TimeScaler_SetTimeScale(Clock(), 1.0f);
        // The start's own frame took the paused clock's delta of 0, so two seconds take four more
        // frames and the end shows on the fifth resume.
        EXPECT_EQ(5, FramesUntilEnd("power shot", 0.5f));
        EXPECT_FALSE(player->powerShotActive);

        // The definition is changed after the controller was made, so the length must be read at
        // each start and not cached. With 0 seconds, the begin and end lines both appear within
        // Start, before any frame.
        managed::ListOf<EffectDefinition*>(Store()->definitions->effectDefs)[5]->effectLevel = 0;  // armor
        player->stats->drainEnabled = true;
        Start(5);
        EXPECT_EQ(1, Lines(std::string(GamePickups::kEffectBeginText) + "armor"));
        EXPECT_EQ(1, Lines(std::string(GamePickups::kEffectEndText) + "armor"));
        EXPECT_TRUE(player->stats->drainEnabled);
    }

    TEST_F(EffectTest, FreezeAlwaysEndsAtAnEnemyScaleOfOneAndArmorWithoutAPlayerEndsAtOnce)
    {
        Controller();
        TimeScaler_SetEnemyTimeScale(Clock(), 0.4f);
        Start(4);
        // Freeze stops the enemies completely, whatever their scale was before. The earlier 0.4 is
        // not remembered: both a natural end and a stop leave 1.0.
        EXPECT_FLOAT_EQ(0.0f, Clock()->enemyTimeScale);
        EXPECT_GT(FramesUntilEnd("freeze", 0.5f), 0);
        EXPECT_FLOAT_EQ(1.0f, Clock()->enemyTimeScale);
        Start(4);
        EffectController_StopAllEffects(controller);
        EXPECT_FLOAT_EQ(1.0f, Clock()->enemyTimeScale);

        Start(5);  // no director, no player
        EXPECT_EQ(1, Lines(std::string(GamePickups::kEffectBeginText) + "armor"));
        // FramesUntilEnd looks only for new lines, so this says that nothing is still counting
        // down after the start.
        EXPECT_EQ(-1, FramesUntilEnd("armor", 0.5f));
    }

    TEST_F(EffectTest, StoppingAllEffectsUndoesWhicheverRunsAndNoneEndsLater)
    {
        Player();
        Controller();
        struct Case
        {
            int key;
            const char* name;
        };
        const Case cases[] = {{0, "phase"}, {1, "shield"}, {2, "power shot"}, {3, "effect object"}, {4, "freeze"}, {5, "armor"}};
        for (const Case& c : cases)
        {
            // Phase clears the boss flag, so it is set before each start, along with the drain. If
            // stopping did not restore them, the checks below would fail for the effect concerned.
            // All checks run for every key, so an effect that touches another's state shows up
            // too.
            director->SetBossPhase(true);
            player->stats->drainEnabled = true;
            Start(c.key);
            EXPECT_EQ(1, Lines(std::string(GamePickups::kEffectBeginText) + c.name)) << c.name;
            EffectController_StopAllEffects(controller);
            EXPECT_FALSE(player->shieldActive) << c.name;
            EXPECT_FALSE(player->powerShotActive) << c.name;
            EXPECT_FALSE(ve::GameObject_get_activeSelf(controller->effectObject)) << c.name;
            EXPECT_TRUE(director->GetBossPhase()) << c.name;
            EXPECT_FLOAT_EQ(1.0f, Clock()->enemyTimeScale) << c.name;
            EXPECT_TRUE(player->stats->drainEnabled) << c.name;
            EXPECT_EQ(0, display->stepsShown) << c.name;
            // The stop must end the routine as well as undo its effect. A routine left running
            // would undo everything a second time later, perhaps during the next effect.
            EXPECT_EQ(-1, FramesUntilEnd(c.name, 0.5f)) << c.name << ": a stopped effect never ends by itself";
        }
    }

    TEST_F(EffectTest, PhaseClearsTheBossFlagUntilItEndsOrIsCancelled)
    {
        Player();
        Controller();
        director->SetBossPhase(true);
        EffectController_CancelPhase(controller);  // nothing runs: nothing happens
        EXPECT_EQ(0, Lines(GamePickups::kPhaseCancelText));
        Start(0);
        EXPECT_FALSE(director->GetBossPhase());
        // Cancelling needs both a running phase routine and the boss flag set. The start has just
        // cleared the flag, so this call is ignored; once the flag is set again, the next call
        // takes effect.
        EffectController_CancelPhase(controller);  // the flag reads 0: nothing
        EXPECT_EQ(0, Lines(GamePickups::kPhaseCancelText));
        director->SetBossPhase(true);
        EffectController_CancelPhase(controller);
        EXPECT_EQ(1, Lines(GamePickups::kPhaseCancelText));
        EXPECT_EQ(nullptr, controller->phaseRoutine);
        EXPECT_EQ(-1, FramesUntilEnd("phase", 0.5f)) << "the cancelled routine never ends by itself";
    }

    TEST_F(EffectTest, TheTimerWaveStepsFromTheSecondFrameAndNeverWithAnEmptyRamp)
    {
        for (const bool withRamp : {true, false})
        {
            // The second round builds another controller in the same world, so the slot is emptied
            // to let it take the place of the first.
            EffectController::InstanceSlot() = nullptr;
            Controller(1, withRamp ? std::vector<float>{0.5f} : std::vector<float>{});
            // With an empty ramp the step is infinite, and no passed time can reach it. The wave
            // then never advances, and the ramp is never read at an index it doesn't have.
            EXPECT_FLOAT_EQ(withRamp ? 1.0f : std::numeric_limits<float>::infinity(), display->step);
            const Color red{1.0f, 0.0f, 0.0f, 1.0f};
            EffectTimerDisplay_SetProgress(display, 1.0f, red);  // the first frame: no time has passed
            EXPECT_EQ(0, display->stepsShown);
            for (const float remaining : {0.9f, 0.5f, 0.01f})
                EffectTimerDisplay_SetProgress(display, remaining, red);
            EXPECT_EQ(withRamp ? 1 : 0, display->stepsShown) << withRamp;
            // The reset also returns the step count to 0, so the next effect starts its wave from
            // the beginning.
            EffectTimerDisplay_ResetColours(display);
            EXPECT_EQ(0, display->stepsShown);
        }
    }

    // ---- Items ----

    class ItemTest : public PickupTest
    {
    protected:
        // The save holds the counts and equips the keys in order; the definitions give cooldowns.
        void Save(std::vector<std::pair<const char*, int32_t>> held, std::vector<const char*> equipped,
                  std::vector<std::pair<const char*, float>> cooldowns)
        {
            // Call this before Items: the slots are built from the save and the definitions, and
            // entries added later would not be in them.
            Store();
            for (const auto& [key, count] : held)
                managed::ListOf<HeldItem*>(store->save->items).Add(NewHeldItem(Text(key), count));
            // The order here is the order of the slots. A key may be empty, or equipped without
            // being held or defined, and the first item test uses all three.
            for (const char* key : equipped)
                managed::ListOf<managed::String*>(store->save->equippedItems).Add(Text(key));
            for (const auto& [key, cooldown] : cooldowns)
            {
                ItemDefinition* definition = NewItemDefinition();
                definition->key = Text(key);
                definition->cooldown = cooldown;
                // The share the restore item gives: 0.25 of a maximum of 100 is the 25 seen in its
                // test.
                definition->itemValue1 = 0.25f;
                managed::ListOf<ItemDefinition*>(store->definitions->itemDefs).Add(definition);
            }
        }
        ActiveItems* Items(int overlays = 3)
        {
            g_PickupRecord.fills = managed::ArrayNew(managed::ClassOf<ve::Component>(), size_t(overlays));
            for (int i = 0; i < overlays; ++i)
            {
                auto* image = static_cast<ve::UI::ImageGraphic*>(AddScript(NewGameObject("Fill"), ve::UI::ImageClass())->GetInstance());
                // The overlays start full, so one that reads 0 later was really written by the
                // items and not merely left alone.
                ve::UI::Image_set_fillAmount(image, 1.0f);
                fills.push_back(image);
                managed::ArraySetRef(g_PickupRecord.fills, size_t(i), image);
            }
            items = AddGame<ActiveItems>("ActiveItems", NewGameObject("Items"));
            return items;
        }
        // The index counts built slots, not equipped keys. An empty key builds none, so the keys
        // after it move up by one.
        FittedItem* Slot(int i) { return pm::At<FittedItem*>(items->slots, i); }
        // Read from the data store and not from the slot, so it shows what would be saved.
        int32_t Held(const char* key) { return DataStore_GetItemCount(Text(key)); }
        ActiveItems* items = nullptr;
        std::vector<ve::UI::ImageGraphic*> fills;
    };

    TEST_F(ItemTest, ASlotCoolsDownInGameTimeAndASlotNeverUsedIsReadyAtOnce)
    {
        Save({{"Magnet", 5}, {"Shield", 5}}, {"Magnet", "", "Shield", "Mystery"}, {{"Magnet", 5.0f}});
        Items();
        EXPECT_EQ(1, g_PickupRecord.buildButtons);
        ASSERT_EQ(3, pm::Count(items->slots)) << "an empty key builds no slot";
        EXPECT_FLOAT_EQ(5.0f, Slot(0)->cooldown);
        EXPECT_FLOAT_EQ(0.0f, Slot(1)->cooldown) << "no definition: cooldown 0";
        EXPECT_EQ(0, Slot(2)->count) << "a key the save does not hold";

        SetGameTime(12.0f);
        ActiveItems_TryUseSlot(items, 0);  // never used: at once
        EXPECT_EQ(4, Held("Magnet"));
        EXPECT_EQ(1, g_PickupRecord.refreshButtons);
        // 17 - 12 = 5 equals the cooldown and is still refused; the time passed must be greater.
        // At 17.01 the second use goes through.
        SetGameTime(17.0f);
        ActiveItems_TryUseSlot(items, 0);
        EXPECT_EQ(4, Held("Magnet"));
        SetGameTime(17.01f);
        ActiveItems_TryUseSlot(items, 0);
        EXPECT_EQ(3, Held("Magnet"));

        // Cooldown 0: usable again once the game time moved, never twice at the same time.
        ActiveItems_TryUseSlot(items, 1);
        ActiveItems_TryUseSlot(items, 1);
        EXPECT_EQ(4, Held("Shield"));
        SetGameTime(17.02f);
        ActiveItems_TryUseSlot(items, 1);
        EXPECT_EQ(3, Held("Shield"));
        // A key not held fails silently at the consume step; a slot past the list does nothing.
        ActiveItems_TryUseSlot(items, 2);
        ActiveItems_TryUseSlot(items, 7);
        // The failed use leaves no trace: the last use stays 0, so no cooldown starts for an item
        // that was never consumed.
        EXPECT_FLOAT_EQ(0.0f, Slot(2)->lastUse);
        // The accepted uses are the magnet at 12 and 17.01 and the shield at 17.01 and 17.02. The
        // five refused tries refresh nothing.
        EXPECT_EQ(4, g_PickupRecord.refreshButtons) << "one refresh per accepted use";
    }

    TEST_F(ItemTest, TheOverlayShrinksOverTheCooldownInGameTimeAndStandsWhileTheClockStands)
    {
        Save({{"Magnet", 3}}, {"Magnet"}, {{"Magnet", 2.0f}});
        Items(1);
        Clock();
        Step(0.0f);
        // The last use is saved as 0, the same value an unused slot holds, so readiness can't be
        // told from the time alone here.
        ActiveItems_TryUseSlot(items, 0);  // at game time 0, counted as a use at 0
        const float start = Clock()->gameTime;
        EXPECT_FLOAT_EQ(start, Slot(0)->lastUse);
        Step(0.5f);
        // Half a second of a 2 second cooldown leaves 1 - 0.5 / 2 = 0.75 of the overlay.
        EXPECT_NEAR(0.75f, ve::UI::Image_get_fillAmount(fills[0]), 0.01f);
        TimeScaler_SetTimeScale(Clock(), 0.0f);
        Step(0.5f);
        EXPECT_NEAR(0.75f, ve::UI::Image_get_fillAmount(fills[0]), 0.01f);
        TimeScaler_SetTimeScale(Clock(), 1.0f);
        // Four more half seconds bring the total to 2.5, beyond the cooldown. The overlay must
        // stop at 0 and not go negative.
        for (int i = 0; i < 4; ++i)
            Step(0.5f);
        EXPECT_FLOAT_EQ(0.0f, ve::UI::Image_get_fillAmount(fills[0]));
    }

    TEST_F(ItemTest, AUsedUpSlotKeepsItsPlaceSoLaterButtonsStillUseTheirOwnItems)
    {
        Save({{"Magnet", 1}, {"Shield", 2}}, {"Magnet", "Shield"}, {{"Magnet", 30.0f}, {"Shield", 0.0f}});
        Items(2);
        Player();
        items->effectObjectA = Managed("A", false);
        items->effectObjectB = Managed("B", false);
        SetGameTime(1.0f);
        ActiveItems_TryUseSlot(items, 0);  // the last magnet
        EXPECT_TRUE(ve::GameObject_get_activeSelf(items->effectObjectA));
        // The slot stays in the list with a count of 0, although the save has already unequipped
        // the item. Removing it would move the shield to index 0, and the second button would
        // reach nothing.
        ASSERT_EQ(2, pm::Count(items->slots));
        EXPECT_EQ(0, Slot(0)->count);
        EXPECT_FALSE(DataStore_IsEquipped(Text("Magnet")));
        EXPECT_TRUE(DataStore_IsEquipped(Text("Shield")));
        // The item's cooldown is 30 seconds, but with none left there is nothing to wait for: no
        // routine runs and the overlay goes straight to 0.
        EXPECT_EQ(nullptr, Slot(0)->cooldownRoutine);
        EXPECT_FLOAT_EQ(0.0f, ve::UI::Image_get_fillAmount(fills[0]));
        // The second button still reaches the shield.
        ActiveItems_TryUseSlot(items, 1);
        EXPECT_EQ(1, Held("Shield"));
        EXPECT_TRUE(ve::GameObject_get_activeSelf(items->effectObjectB));
        // The used-up slot fails at the consume step.
        SetGameTime(100.0f);
        ActiveItems_TryUseSlot(items, 0);
        EXPECT_EQ(0, Held("Magnet"));
        EXPECT_FLOAT_EQ(1.0f, Slot(0)->lastUse);

        ActiveItems_HideItemButtons(items);
        EXPECT_FALSE(ve::GameObject_get_activeSelf(items->effectObjectA));
        EXPECT_FALSE(ve::GameObject_get_activeSelf(items->effectObjectB));
    }

    TEST_F(ItemTest, TheRestoreItemSpawnsItsFollowerAndAddsChargeHealthAndAmmunition)
    {
        Save({{GameNames::kRestoreItemKey, 2}}, {GameNames::kRestoreItemKey}, {{GameNames::kRestoreItemKey, 1.0f}});
        Items(1);
        PlayerController* runner = Player();
        runner->stats->maxCharge = 100;
        runner->stats->charge = 10;
        runner->stats->maxHealth = 100.0f;
        runner->stats->health = 50.0f;
        ve::GameObject* effect = ve::Component_get_gameObject(AddGame<Follower>("Follower", NewGameObject("RestoreGlow")));
        // The effect is registered as a prefab before the item is used, so that the pool can spawn
        // it and Spawned can count the copy.
        PrefabPool_RegisterPrefab(Pool(), ve::GameObject_get_transform(effect), 1);
        items->restoreEffectPrefab = effect;
        // The follower needs the player's body to follow, so one is given here.
        runner->body = ve::GameObject_get_transform(Managed("Body"));
        ActiveItems_TryUseSlot(items, 0);
        EXPECT_EQ(1, Spawned(ve::GameObject_get_transform(effect)));
        // 10 + 0.25 x 100 = 35. Health and ammunition get the same quarter, each as 25.0 in its
        // own line.
        EXPECT_EQ(35, runner->stats->charge);
        const int charge = Lines("Player: charge +25.0");
        const int heal = Lines("Player: heal 25.0");
        const int ammo = Lines("Player: ammunition 25.0");
        EXPECT_EQ(1, charge);
        EXPECT_EQ(1, heal);
        EXPECT_EQ(1, ammo);
        // In that order.
        std::vector<std::string> order;
        // Collects the matching lines in the order they were logged. Comparing the whole list
        // checks the order and also that none of the three came twice.
        for (const std::string& line : log->messages)
            for (const char* part : {"Player: charge +", "Player: heal 25", "Player: ammunition"})
                if (line.find(part) != std::string::npos)
                    order.push_back(part);
        EXPECT_EQ((std::vector<std::string>{"Player: charge +", "Player: heal 25", "Player: ammunition"}), order);
    }
}
