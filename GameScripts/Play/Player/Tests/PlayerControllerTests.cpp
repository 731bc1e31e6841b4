// The player controller: the derived statistics, gun mounting, the intro, the input listeners, one
// frame of movement, hits, charge, heals, the alarm, deaths, and the flips, the jump and their
// landings on the game clock.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // A damage source of the tests: its shot record, its own transform.
    class PlayerProbeShot : public ve::MonoBehaviour
    {
    public:
        // Null in a copy made by the pool until ProbeGetShot fills it; probes made by the Shot
        // helper get their record at once.
        ShotInfo* shot;
    };
    // Does nothing, because the tests look at how a shot was armed and not at its flight.
    void ProbeLaunch(PlayerProbeShot*) {}
    void ProbeSetShot(PlayerProbeShot* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* ProbeGetTransform(PlayerProbeShot* self) { return ve::Component_get_transform(self); }
    // A copy made by the pool has no record of its own yet: it gets one of damage 3.
    ShotInfo* ProbeGetShot(PlayerProbeShot* self)
    {
        // The record is made on the first request and then kept. A gun that asks for it and writes
        // its damage override therefore changes the same record the test reads later; a new record
        // per call would lose the 7 and show 3 again.
        if (self->shot == nullptr)
        {
            self->shot = NewShotInfo();
            self->shot->damage = 3.0f;
        }
        return self->shot;
    }
    // The part of a sound request the player writes (the request class is the effects library's).
    class PlayerTestRequest : public managed::Object
    {
    public:
        float maxDistance;
        float volume;
        float pitch;
        bool loop;
    };
    // One request shared by all callers in a test, so a test can read back the volume and pitch
    // the player wrote last. It stays null until the player first asks for a request.
    PlayerTestRequest* g_PlayerTestRequest = nullptr;

    // A derived player that records which of its replacements ran (each then runs the runner's own).
    class PlayerTestVariant : public PlayerController
    {
    };
    // A set, because DrainHealth can run in many frames while the test cares only whether a
    // replacement ran at all.
    std::set<std::string> g_VariantCalls;
    // Runs the player's own constructor, so the derived player starts with the same field values
    // as an ordinary one.
    void VariantCtor(PlayerTestVariant* self) { PlayerController_ctor(self); }
    void VariantDrainHealth(PlayerTestVariant* self)
    {
        g_VariantCalls.insert("DrainHealth");
        PlayerController_DrainHealth(self);
    }
    void VariantFlipLeft(PlayerTestVariant* self)
    {
        g_VariantCalls.insert("FlipLeft");
        PlayerController_FlipLeft(self);
    }
    // This one and VariantRefresh only record the call. The runner's own landing does not follow,
    // so a variant's flip leaves the steer as it was.
    void VariantOnFlipLanded(PlayerTestVariant*) { g_VariantCalls.insert("OnFlipLanded"); }
    void VariantRefresh(PlayerTestVariant*) { g_VariantCalls.insert("RefreshAfterRevival"); }

    void PlayerDeclareProbe(managed::Image* image)
    {
        auto request = managed::DeclareClass<PlayerTestRequest>(image, "", "PlayerTestRequest", nullptr, managed::kClassPublic);
        request.Field("maxDistance", &PlayerTestRequest::maxDistance);
        request.Field("volume", &PlayerTestRequest::volume);
        request.Field("pitch", &PlayerTestRequest::pitch);
        request.Field("loop", &PlayerTestRequest::loop);
        auto probe = managed::DeclareClass<PlayerProbeShot>(image, "", "PlayerProbeShot", managed::ClassOf<ve::MonoBehaviour>());
        // The probe takes the damage source interface and declares the four methods below as
        // virtual, so a gun or player that holds it through the interface reaches the Probe
        // functions.
        probe.Implements(IDamageSourceClass());
        probe.Field("shot", &PlayerProbeShot::shot);
        ve::UI::DeclareVirtual<&ProbeLaunch>(probe, "Launch");
        ve::UI::DeclareVirtual<&ProbeSetShot>(probe, "SetShot");
        ve::UI::DeclareVirtual<&ProbeGetTransform>(probe, "GetTransform");
        ve::UI::DeclareVirtual<&ProbeGetShot>(probe, "GetShot");
        constexpr uint32_t kVirtual = managed::kMethodPublic | managed::kMethodVirtual;
        auto variant = managed::DeclareClass<PlayerTestVariant>(image, "", "PlayerTestVariant", managed::ClassOf<PlayerController>());
        variant.InstanceMethod<&VariantCtor>(".ctor");
        // The replacements carry the names of the player's virtual methods and are flagged virtual
        // themselves, so a call through the method table lands here. A different name would add a
        // new method and leave the player's own in place.
        variant.InstanceMethod<&VariantRefresh>("RefreshAfterRevival", kVirtual);
        variant.InstanceMethod<&VariantDrainHealth>("DrainHealth", kVirtual);
        variant.InstanceMethod<&VariantFlipLeft>("FlipLeft", kVirtual);
        variant.InstanceMethod<&VariantOnFlipLanded>("OnFlipLanded", kVirtual);
    }

    // Minus one marks that no ratio has been passed on yet; the ratios the tests expect lie
    // between 0.5 and 1.
    float g_ShadowRatio = -1.0f;

    // The screens a recording screen stack was asked to open.
    std::vector<std::string> g_PlayerScreens;
    // A routine that ends the first time it is advanced. It stands in for the opening of a screen,
    // so whoever waits on it goes on without delay.
    managed::Iterator PlayerScreenSwitch() { co_return; }
    managed::Object* PlayerRecordScreen(ve::MonoBehaviour*, managed::String* name)
    {
        // The name is copied into the vector before the converted buffer is freed, so the record
        // does not depend on the managed string.
        char* utf8 = managed::StringToUtf8(name);
        g_PlayerScreens.push_back(utf8);
        managed::FreeText(utf8);
        return PlayerScreenSwitch().Get();
    }

    class PlayerControllerTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            // The class registration outlives a single test, so the flag lets it happen once per
            // process; a second pass would declare the same classes again.
            static bool s_ProbeDeclared = false;
            if (!s_ProbeDeclared)
                managed::RegisterImageContents("Assembly-CSharp.dll", &PlayerDeclareProbe);
            s_ProbeDeclared = true;
            LogTool::enabled = true;
            g_ShadowRatio = -1.0f;
            GameServices services = GetGameServices();
            services.blobShadowSetAspectRatio = [](ve::MonoBehaviour*, float ratio) { g_ShadowRatio = ratio; };
            // Drops the object of the previous test, so a non-null pointer means that this test's
            // player asked for a request.
            g_PlayerTestRequest = nullptr;
            services.pooledSoundGetRequest = [](ve::MonoBehaviour*) -> managed::Object* {
                if (g_PlayerTestRequest == nullptr)
                    g_PlayerTestRequest = static_cast<PlayerTestRequest*>(managed::ObjectNew(managed::ClassOf<PlayerTestRequest>()));
                return g_PlayerTestRequest;
            };
            InstallGameServices(services);
        }

        ve::Transform* Node(const char* name, ve::Transform* parent)
        {
            // The PlayerGlow serves merely as a component that gives the object a managed
            // transform; its intensity plays no part here.
            ve::Transform* node = ve::Component_get_transform(AddGame<PlayerGlow>("PlayerGlow", NewGameObject(name)));
            if (parent != nullptr)
                ve::Transform_SetParent(node, parent);
            return node;
        }

        void TearDown() override
        {
            // Empties the store's slot, so a test that sets up no data store does not pick up the
            // characters of an earlier one.
            DataStore::InstanceSlot() = nullptr;
            g_PlayerScreens.clear();
            PlayerPlayTest::TearDown();
        }

        // A player with a body (and its kept child), a weapon with two main mounts, one secondary
        // and a special mount, and a shadow; its Start has run in one frame (with the character
        // key override, when one is given).
        PlayerController* NewPlayer(const char* characterKeyOverride = nullptr, const char* className = "PlayerController")
        {
            Clock();
            player = AddGame<PlayerController>(className, NewGameObject("Player"));
            // Has to be set before the frame below, because Start chooses the character from it.
            if (characterKeyOverride != nullptr)
                player->characterKeyOverride = managed::StringNew(characterKeyOverride);
            ve::Transform* own = ve::Component_get_transform(player);
            player->body = Node("Body", own);
            player->keptBodyChild = Node("Kept", player->body);
            weapon = AddGame<Weapon>("Weapon", NewGameObject("Weapon"));
            // The weapon is only parented here and not assigned to the player, so it has to be in
            // place before Start runs.
            ve::Transform_SetParent(ve::Component_get_transform(weapon), own);
            // Two main mounts give the mounting test a limit to hit: three keys can fill only two
            // of them.
            for (int i = 0; i < 2; ++i)
                managed::ListOf<ve::Transform*>(weapon->gunMounts).Add(Node("Mount", ve::Component_get_transform(weapon)));
            managed::ListOf<ve::Transform*>(weapon->secondaryMounts).Add(Node("SecondaryMount", ve::Component_get_transform(weapon)));
            weapon->specialMount = Node("SpecialMount", ve::Component_get_transform(weapon));
            player->shadow = AddGame<PlayerGlow>("PlayerGlow", NewGameObject("Shadow"));
            // A frame of zero length runs Start without letting game time pass, so nothing drains
            // or moves before the test begins.
            Step(0.0f);
            return player;
        }

        GameDirector* Playing()
        {
            if (director == nullptr)
            {
                // The director's own intro would set the state later; the tests play at once.
                director = NewDirector();
                Step(0.0f);
                ve::MonoBehaviour_StopAllCoroutines(director);
            }
            // Set on each call, not just when the director is made, so a test that moved the run
            // to another state can call Playing again to return to play.
            director->state = 1;
            return director;
        }

        // A frame of the controller alone with the given game delta.
        void Frame(float delta)
        {
            // Sets the clock by hand and calls Update directly. Other components and running
            // routines do not advance, so tests of heals, flips and falls use Step instead.
            Clock()->deltaTime = delta;
            Clock()->gameTime += delta;
            PlayerController_Update(player);
        }

        PlayerProbeShot* Shot(float damage, bool fired)
        {
            auto* probe = AddGame<PlayerProbeShot>("PlayerProbeShot", NewGameObject("Shot"));
            probe->shot = NewShotInfo();
            probe->shot->damage = damage;
            // A shot with a shooter counts as fired, one without as a hazard's. The shield tells
            // them apart by this: it stops the first kind and lets the second through.
            probe->shot->shooter = fired ? ve::Component_get_transform(probe) : nullptr;
            return probe;
        }

        ve::GameObject* NewManagedObject(const char* name) { return ve::Component_get_gameObject(AddGame<PlayerGlow>("PlayerGlow", NewGameObject(name))); }
        ve::GameObject* NewManagedGunPrefab(const char* name) { return ve::Component_get_gameObject(AddGame<WeaponGun>("WeaponGun", NewGameObject(name))); }
        static managed::Object* Keys(std::initializer_list<const char*> keys)
        {
            // Builds a managed list of strings by filling the generic list's type parameter with
            // the string class, which is the form the definitions and the set-up record hold their
            // keys in.
            managed::Class* text = managed::GetCoreClass("System", "String");
            managed::Object* list = managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &text, 1));
            for (const char* key : keys)
                managed::ListOf<managed::String*>(list).Add(managed::StringNew(key));
            return list;
        }
        static int Lines(const GameLogCapture& log, const char* part)
        {
            int count = 0;
            // Each comparison adds 0 or 1, so a message that holds the text twice still counts
            // once.
            for (const std::string& line : log.messages)
                count += line.find(part) != std::string::npos;
            return count;
        }

        // A data store whose definitions hold the characters (key, model key, maximum health), its
        // save owning and selecting the first; a registry with each character's model.
        void StoreWithCharacters(std::initializer_list<std::tuple<const char*, const char*, int32_t>> characters)
        {
            DataStore* store = AddGame<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            store->save = NewSaveData();
            auto* registry = AddGame<ResourceRegistry>("ResourceRegistry");
            for (const auto& [key, model, health] : characters)
            {
                CharacterDefinition* definition = NewCharacterDefinition(managed::StringNew(key));
                definition->charA = managed::StringNew(model);
                // Set-up multiplies this by 1.5, so a definition of 20 gives the player a maximum
                // health of 30.
                definition->statBlock->stat6 = health;
                managed::ListOf<CharacterDefinition*>(store->definitions->characterDefs).Add(definition);
                // The entry is filed under the model's key and not the character's, since the
                // definition refers to its model by that key.
                managed::ListOf<PrefabEntry*>(registry->characters).Add(NewPrefabEntry(managed::StringNew(model), NewManagedObject(model)));
            }
            // Gives the save the first character alone; the others can be reached only through the
            // override key. The list must not be empty, as its first element is read without a
            // check.
            GameData::ListAdd(SaveData_GetCharacters(store->save), NewCharacterRecord(managed::StringNew(std::get<0>(*characters.begin()))));
            // An index into the save's owned characters, so 0 selects the record added just above.
            store->save->currentCharacter = 0;
        }
        // The names of the body's active children other than the kept one.
        std::vector<std::string> ActiveModels()
        {
            std::vector<std::string> names;
            for (int32_t i = 0; i < ve::Transform_get_childCount(player->body); ++i)
            {
                ve::Transform* child = ve::Transform_GetChild(player->body, i);
                ve::GameObject* object = ve::Component_get_gameObject(child);
                // Inactive children are passed over because a replaced model is hidden at once but
                // stays under the body until the frame's destructions are done.
                if (child == player->keptBodyChild || !ve::GameObject_get_activeSelf(object))
                    continue;
                char* utf8 = managed::StringToUtf8(ve::Object_get_name(object));
                names.push_back(utf8);
                managed::FreeText(utf8);
            }
            return names;
        }

        float Health() { return PlayerStats_GetHealth(player->stats); }
        float X() { return ve::Transform_get_position(ve::Component_get_transform(player)).x; }

        PlayerController* player = nullptr;
        Weapon* weapon = nullptr;
        GameDirector* director = nullptr;
    };

    TEST_F(PlayerControllerTest, TheSetUpDerivesHandlingChargeHealthBankAndTurnBlend)
    {
        NewPlayer();
        PlayerStats* s = player->stats;
        // The constructor's values pass through set-up: handling 1 becomes 1 + 1 / 5 = 1.2, charge
        // 100 becomes 150 and health 16 becomes 24. The bank angle keeps its 40.
        EXPECT_FLOAT_EQ(1.2f, s->handling);
        EXPECT_EQ(150, s->maxCharge);
        EXPECT_EQ(150, s->charge);
        EXPECT_EQ(24.0f, s->maxHealth);
        EXPECT_EQ(24.0f, Health());
        EXPECT_EQ(40.0f, s->bankAngle);
        EXPECT_NEAR(0.0504f, player->turnBlend, 1e-6f);
        EXPECT_TRUE(s->drainEnabled);

        // Every reset derives from the record's own values again: nothing compounds.
        for (int reset = 0; reset < 2; ++reset)
            PlayerController_ResetForNewGame(player);
        EXPECT_FLOAT_EQ(1.2f, s->handling);
        EXPECT_EQ(150, s->maxCharge);
        EXPECT_EQ(24.0f, s->maxHealth);
    }

    TEST_F(PlayerControllerTest, TheLevelEndContactEndsTheRunForAnyPartOfThePlayer)
    {
        // The contact reads the toucher's tag, which needs the tag manager.
        TagManager* tags = CreateObjectOfType<TagManager>();
        tags->Reset();
        SetManagerInSlot(kTagManagerSlot, tags);
        NewPlayer();
        Playing();
        EXPECT_EQ(1, GetGameServices().getActorStatsCount(player));
        // An untagged part under the player counts through the player's statistics record; an
        // object outside the player does not, and neither does a player without its record.
        EXPECT_TRUE(HazardContact(player->keptBodyChild));
        EXPECT_FALSE(HazardContact(Node("Stranger", nullptr)));
        PlayerStats* stats = player->stats;
        // Taken away for two checks and put back afterwards, so the same player and the same body
        // part give a different answer through the record alone.
        player->stats = nullptr;
        EXPECT_EQ(0, GetGameServices().getActorStatsCount(player));
        EXPECT_FALSE(HazardContact(player->keptBodyChild));
        player->stats = stats;
        // The slot is emptied before the manager is deleted, so nothing can reach a deleted object
        // through it.
        SetManagerInSlot(kTagManagerSlot, nullptr);
        DeleteEngineObject(tags);
    }

    TEST_F(PlayerControllerTest, TheDeveloperPreferenceMultipliesTheChargeByAHundred)
    {
        // Written before the player is made, because set-up reads the preference: 100 x 1.5 x 100
        // = 15000.
        PlayerRecord().intPreferences[GamePlayer::kDeveloperChargeKey] = 1;
        NewPlayer();
        EXPECT_EQ(15000, player->stats->maxCharge);
        EXPECT_EQ(15000, player->stats->charge);
    }

    TEST_F(PlayerControllerTest, MountingMakesOneGunPerMountAndWarnsOnceAboutExtraKeys)
    {
        NewPlayer();
        auto* registry = AddGame<ResourceRegistry>("ResourceRegistry");
        ve::GameObject* gunPrefab = NewManagedGunPrefab("TestGun");
        managed::ListOf<PrefabEntry*>(registry->weapons).Add(NewPrefabEntry(managed::StringNew("TestGun"), gunPrefab));
        // Both keys lead to the same prefab, so the test can use different keys without needing a
        // second gun.
        managed::ListOf<PrefabEntry*>(registry->weapons).Add(NewPrefabEntry(managed::StringNew("Other"), gunPrefab));

        for (int32_t mode : {0, 1})
        {
            // The second pass reuses the player, so the first pass's guns are taken out of the
            // lists; otherwise the counts below would include them.
            managed::ListClearRaw(weapon->guns);
            managed::ListClearRaw(weapon->secondaryGuns);
            weapon->specialGun = nullptr;
            // Leaves the first pass without a director and makes room for the target run's
            // director in the second.
            GameDirector::InstanceSlot() = nullptr;
            if (mode == 1)
                AddGame<TargetRunDirector>("TargetRunDirector")->mode = 1;
            PlayerCharacterSetup setup;
            setup.found = true;
            // Three keys for two mounts: the first two are mounted and the third is left over,
            // which is what writes the count line.
            setup.mainKeys = Keys({"TestGun", "Other", "TestGun"});
            setup.secondaryKeys = Keys({"TestGun"});
            setup.specialKey = managed::StringNew("TestGun");
            GameLogCapture log;
            PlayerController_MountWeaponsFrom(player, setup);
            EXPECT_EQ(2, managed::ListOf<WeaponGun*>(weapon->guns).Count()) << mode;
            EXPECT_EQ(1, Lines(log, GamePlayer::kMountCountText));
            WeaponGun* first = managed::ListOf<WeaponGun*>(weapon->guns)[0];
            EXPECT_TRUE(first->attached);
            EXPECT_EQ(player, first->owner);
            // The kind follows the mount: 0 for a main gun, 1 for a secondary and 2 for the
            // special one.
            EXPECT_EQ(0, first->shotKind);
            if (mode == 0)
            {
                ASSERT_EQ(1, managed::ListOf<WeaponGun*>(weapon->secondaryGuns).Count());
                EXPECT_EQ(1, managed::ListOf<WeaponGun*>(weapon->secondaryGuns)[0]->shotKind);
                ASSERT_NE(nullptr, weapon->specialGun);
                EXPECT_EQ(2, weapon->specialGun->shotKind);
            }
            else
            {
                // In the target run's mode 1 the secondary and special keys are given as before,
                // yet only the main guns are mounted.
                EXPECT_EQ(0, managed::ListOf<WeaponGun*>(weapon->secondaryGuns).Count());
                EXPECT_EQ(nullptr, weapon->specialGun);
            }
        }
    }

    TEST_F(PlayerControllerTest, TheIntroNeedsAShieldAndLastsTwoGameSecondsWithoutHits)
    {
        NewPlayer();
        PlayerController_BeginRun(player);
        // Without a shield object the call starts no intro, so the next lines add one and call
        // again.
        EXPECT_FALSE(player->inIntro);
        player->shieldObject = Node("Shield", ve::Component_get_transform(player));
        PlayerController_BeginRun(player);
        EXPECT_TRUE(player->inIntro);
        EXPECT_FALSE(PlayerController_OnHit(player, Shot(5.0f, true), false));
        EXPECT_EQ(150, player->stats->charge);
        int frames = 0;
        // The limit of 100 frames ends the loop even if the intro does not, and the count below
        // then fails instead of the test hanging.
        while (player->inIntro && frames < 100)
        {
            Step(0.1f);
            ++frames;
        }
        // Two seconds in steps of 0.1 make 20 frames, and the frame that notices the end makes 21;
        // the tolerance of one covers rounding in the summed time.
        EXPECT_NEAR(21, frames, 1);
        EXPECT_FALSE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(player->shieldObject)));
    }

    TEST_F(PlayerControllerTest, AxesAreStoredAtAnyTimeAndPressesActOnlyWhilePlaying)
    {
        NewPlayer();
        WeaponGun* gun = NewGun(true);
        managed::ListOf<WeaponGun*>(weapon->guns).Add(gun);
        PlayerController_OnHorizontalAxis(player, 0.5f);
        PlayerController_OnVerticalAxis(player, -1.0f);
        // No director exists yet, so this press has no run to act in and must leave the trigger
        // alone.
        PlayerController_OnPrimaryPress(player);
        EXPECT_EQ(0.5f, player->steerInput.x);
        EXPECT_EQ(-1.0f, player->steerInput.y);
        EXPECT_FALSE(gun->triggerHeld);
        // Over or stopped: the axes still follow, the presses still do nothing.
        for (int32_t state : {GameFlow::kStateNotPlaying, GameFlow::kStateStopped})
        {
            Playing()->state = state;
            PlayerController_OnHorizontalAxis(player, -0.25f);
            PlayerController_OnPrimaryPress(player);
            EXPECT_EQ(-0.25f, player->steerInput.x) << state;
            EXPECT_FALSE(gun->triggerHeld) << state;
            // Back to 0, so the next pass can find -0.25 only if the axis was written again.
            player->steerInput.x = 0.0f;
        }
        Playing();
        PlayerController_OnPrimaryPress(player);
        EXPECT_TRUE(gun->triggerHeld);
        PlayerController_OnPrimaryRelease(player);
        EXPECT_FALSE(gun->triggerHeld);
    }

    TEST_F(PlayerControllerTest, CelebrationsComeAtLeastEightGameSecondsApart)
    {
        NewPlayer();
        GameLogCapture log;
        // The call at 1.0 celebrates and the one at 5.0 comes too early. At 9.0 exactly 8 seconds
        // have passed, which is not yet enough, and 9.5 celebrates again. The last time of 9.5
        // rules out that 9.0 was the second one.
        for (float time : {1.0f, 5.0f, 9.0f, 9.5f})
        {
            SetGameTime(time);
            PlayerController_Celebrate(player);
        }
        EXPECT_EQ(2, Lines(log, GamePlayer::kCelebrateText));
        EXPECT_EQ(9.5f, player->lastCelebrateTime);
    }

    TEST_F(PlayerControllerTest, TheVerticalAxisSetsTheTargetSpeedAndTheSpeedClosesAShareOfTheGapEachFrame)
    {
        NewPlayer();
        Playing();
        struct Case
        {
            float input, target;
        };
        for (const Case& c : {Case{0.0f, 10.0f}, Case{1.0f, 13.0f}, Case{-1.0f, 8.0f}})
        {
            // Each case starts from cruise speed again, since the frame of the case before has
            // moved it.
            player->speed = 10.0f;
            player->steerInput.y = c.input;
            Frame(0.02f);
            EXPECT_EQ(c.target, player->targetSpeed) << c.input;
            // For full input the target is 13, so the speed becomes 10 + 3 x 0.036 = 10.108; for
            // input -1 it falls to 10 - 2 x 0.036 = 9.928.
            EXPECT_NEAR(10.0f + (c.target - 10.0f) * 0.036f, player->speed, 1e-5f) << c.input;
            // A straight body moves nothing sideways and loses nothing to the turn.
            EXPECT_EQ(0.0f, X());
            EXPECT_NEAR(player->speed * 4.0f, director->worldSpeed, 1e-5f);
        }
    }

    TEST_F(PlayerControllerTest, SteeringKeepsThePlayerInItsLaneAndTheBodyWithinItsLimit)
    {
        NewPlayer();
        Playing();
        player->speed = 13.0f;
        player->steerInput.x = 1.0f;
        ve::Transform* own = ve::Component_get_transform(player);
        // One unit inside the lane limit of 240. The 200 frames of 0.1 seconds at full steer then
        // press the player against the limit for a long time.
        ve::Transform_set_position(own, Vector3{239.0f, 0.0f, 0.0f});
        for (int i = 0; i < 200; ++i)
            Frame(0.1f);
        EXPECT_EQ(240.0f, X());
        // The body has a limit of its own, 26, separate from the lane's 240.
        EXPECT_EQ(26.0f, ve::Transform_get_position(player->body).x);
        EXPECT_GT(director->worldSpeed, 0.0f);
        EXPECT_LT(director->worldSpeed, player->speed * 4.0f);  // the turn costs world speed
        EXPECT_LT(g_ShadowRatio, 1.0f);

        // A flip's drift alone may pass the lane limit.
        player->isFlipping = true;
        // The flags are set by hand, so no flip routine runs and Update alone supplies the drift
        // to the right.
        player->flipToLeft = false;
        Frame(0.1f);
        EXPECT_GT(X(), 240.0f);
    }

    TEST_F(PlayerControllerTest, TheRunningLoopFollowsTheSpeedFromCruiseToMaximum)
    {
        NewPlayer();
        Playing();
        player->engineSound = AddGame<PlayerGlow>("PlayerGlow", NewGameObject("EngineSound"));
        // Volume and pitch reach their lower ends at the cruise speed of 10 and their upper ends
        // at 13. The case of 9 lies below cruise and must give the same values as 10, so the range
        // is clamped and not extended.
        for (const auto& [speed, volume, pitch] : {std::tuple{10.0f, 0.3f, 0.85f}, std::tuple{13.0f, 0.7f, 1.1f}, std::tuple{9.0f, 0.3f, 0.85f}})
        {
            player->speed = speed;
            player->targetSpeed = speed;
            player->steerInput.y = speed >= 13.0f ? 1.0f : 0.0f;
            // With a delta of zero the speed cannot move toward its target, so the sound is
            // computed for exactly the speed set above, even for 9, where the neutral axis asks
            // for 10.
            Clock()->deltaTime = 0.0f;
            PlayerController_Update(player);
            ASSERT_NE(nullptr, g_PlayerTestRequest);
            EXPECT_NEAR(volume, g_PlayerTestRequest->volume, 1e-5f) << speed;
            EXPECT_NEAR(pitch, g_PlayerTestRequest->pitch, 1e-5f) << speed;
        }
    }

    TEST_F(PlayerControllerTest, TheSKeyTogglesTheEnginesSlowMotion)
    {
        NewPlayer();
        PlayerRecord().keysDown = {GamePlayer::kSlowMotionKey};
        // The key stays in the pressed set, so each Update sees a press: the first turns the slow
        // motion on and the second turns it off again.
        PlayerController_Update(player);
        EXPECT_FLOAT_EQ(0.1f, ve::Time_get_timeScale());
        PlayerController_Update(player);
        EXPECT_EQ(1.0f, ve::Time_get_timeScale());
        PlayerRecord().keysDown.clear();
    }

    TEST_F(PlayerControllerTest, TheShadowNarrowsToHalfAtFullYaw)
    {
        NewPlayer();
        Playing();
        Frame(0.02f);
        EXPECT_FLOAT_EQ(1.0f, g_ShadowRatio);
        player->steerInput.x = 0.0f;
        // Ten degrees is the record's maxYaw, so this is full yaw.
        ve::Transform_set_localEulerAngles(player->body, Vector3{0.0f, 10.0f, 0.0f});
        player->turnBlend = 0.0f;  // keep the body where it is for this frame
        Frame(0.02f);
        EXPECT_NEAR(0.5f, g_ShadowRatio, 1e-4f);
    }

    TEST_F(PlayerControllerTest, WhilePausedTheAxesUpdateButNothingMoves)
    {
        NewPlayer();
        Playing();
        player->speed = 10.0f;
        Clock()->timeScale = 0.0f;
        PlayerController_OnHorizontalAxis(player, 1.0f);
        PlayerController_OnVerticalAxis(player, 1.0f);
        // The vertical axis asks for 13 in the meantime, but frames of zero length close none of
        // the gap, so the speed stays at 10.
        for (int i = 0; i < 10; ++i)
            Frame(0.0f);
        EXPECT_EQ(1.0f, player->steerInput.x);
        EXPECT_EQ(10.0f, player->speed);
        EXPECT_EQ(0.0f, X());
    }

    TEST_F(PlayerControllerTest, HitsAreIgnoredDuringMovesAndTheShieldIgnoresFiredShots)
    {
        NewPlayer();
        Playing();
        // The first pass checks a flip and the second a jump; in both the hit is refused and the
        // charge stays whole.
        for (int move = 0; move < 2; ++move)
        {
            player->isFlipping = move == 0;
            player->isJumping = move == 1;
            EXPECT_FALSE(PlayerController_OnHit(player, Shot(5.0f, true), false));
        }
        player->isFlipping = player->isJumping = false;
        EXPECT_EQ(150, player->stats->charge);

        player->shieldActive = true;
        EXPECT_TRUE(PlayerController_OnHit(player, Shot(5.0f, true), false));
        EXPECT_EQ(150, player->stats->charge);
        // The charge falls by whole points: of 2.9 damage 2 count, which leaves 150 - 2 = 148.
        EXPECT_FALSE(PlayerController_OnHit(player, Shot(2.9f, false), false));  // a hazard's shot gets through
        EXPECT_EQ(148, player->stats->charge);

        // The HUD's indicator points from the player toward the projectile.
        static std::vector<std::pair<float, float>> s_Indicated;
        s_Indicated.clear();
        GameServices services = GetGameServices();
        services.gameHudShowHitIndicator = [](float x, float z) { s_Indicated.emplace_back(x, z); };
        InstallGameServices(services);
        ve::Transform_set_position(ve::Component_get_transform(player), Vector3{1.0f, 0.0f, 2.0f});
        PlayerProbeShot* shot = Shot(1.0f, false);
        ve::Transform_set_position(ve::Component_get_transform(shot), Vector3{4.0f, 9.0f, 7.0f});
        EXPECT_FALSE(PlayerController_OnHit(player, shot, false));
        // 4 - 1 = 3 and 7 - 2 = 5. The projectile's height of 9 does not enter the direction.
        EXPECT_EQ((std::vector<std::pair<float, float>>{{3.0f, 5.0f}}), s_Indicated);
    }

    TEST_F(PlayerControllerTest, ChargeGainsAreCappedAndHealsTopUpOverTheirDuration)
    {
        NewPlayer();
        player->stats->charge = 100;
        // The share is taken of the maximum: 100 + 0.5 x 150 would be 175 and is capped at 150,
        // while from 10 the same call gives 85.
        PlayerController_AddCharge(player, 0.5f);
        EXPECT_EQ(150, player->stats->charge);
        player->stats->charge = 10;
        PlayerController_AddCharge(player, 0.5f);
        EXPECT_EQ(85, player->stats->charge);

        PlayerStats_SetHealth(player->stats, 24.0f * 0.8f);
        // Half the maximum is 12 and would carry 19.2 to 31.2, so the heal has to stop at 24.
        // After the first frame the value lies in between, which shows that the heal is spread
        // over time and not given at once.
        PlayerController_Heal(player, 0.5f);
        Step(0.1f);  // the clock's frame: 0.1 game seconds
        EXPECT_GT(Health(), 19.2f);
        EXPECT_LT(Health(), 24.0f);
        for (int i = 0; i < 5; ++i)
            Step(0.1f);
        EXPECT_FLOAT_EQ(24.0f, Health());
    }

    TEST_F(PlayerControllerTest, AHealthPickUpHealsMoreTheSlowerThePlayerRuns)
    {
        NewPlayer();
        // At the maximum speed of 13 the smaller share applies, 24 x 0.1 = 2.4, and health ends at
        // 14.4. At the minimum speed of 8 the larger one gives 7.2 and health ends at 19.2.
        for (const auto& [speed, healed] : {std::pair{13.0f, 0.1f}, std::pair{8.0f, 0.3f}})
        {
            PlayerStats_SetHealth(player->stats, 12.0f);
            player->speed = speed;
            PlayerController_GainHealth(player, 0.1f, 0.3f);
            // Six frames of 0.1 seconds let the heal run to its end before the value is read.
            for (int i = 0; i < 6; ++i)
                Step(0.1f);
            EXPECT_NEAR(12.0f + 24.0f * healed, Health(), 0.05f) << speed;
        }
    }

    TEST_F(PlayerControllerTest, TheAlarmSoundsOnceAtThirtyPercentAndAgainOnlyAfterAHeal)
    {
        NewPlayer();
        Playing();
        GameLogCapture log;
        auto alarms = [&]() { return Lines(log, GamePlayer::kAlarmText); };
        // 30 percent of 24 is 7.2, so health sits exactly on the alarm's threshold.
        PlayerStats_SetHealth(player->stats, 24.0f * 0.3f);
        player->speed = 0.0f;
        PlayerController_DrainHealth(player);
        // A second call at the same low health must stay silent, as the first one has used up the
        // alarm.
        PlayerController_DrainHealth(player);
        EXPECT_EQ(1, alarms());
        // Heals 2.4, from 7.2 to about 9.6 or 40 percent, which is above the threshold; the alarm
        // is armed again by the time the heal is done.
        PlayerController_Heal(player, 0.1f);
        for (int i = 0; i < 5; ++i)
            Step(0.1f);
        EXPECT_TRUE(player->alarmArmed);
        PlayerStats_SetHealth(player->stats, 24.0f * 0.25f);
        PlayerController_DrainHealth(player);
        EXPECT_EQ(2, alarms());
    }

    TEST_F(PlayerControllerTest, AnExtraLifeOpensTheContinueAndTheNextDeathEndsTheGameLater)
    {
        NewPlayer();
        GameDirector* run = Playing();
        run->livesLeft = 1;
        // Less than the 10 damage of the next shot, so that one hit uses up the charge and kills.
        player->stats->charge = 5;
        EXPECT_TRUE(PlayerController_OnHit(player, Shot(10.0f, false), false));
        EXPECT_EQ(0, run->livesLeft);
        // The clock stands still while the continue is offered; the life has already been taken.
        EXPECT_EQ(0.0f, Clock()->timeScale);
        EXPECT_TRUE(player->isFinished);
        // The countdown the continue screen starts is told to revive the runner.
        EXPECT_EQ(GameNames::kAfterCountdownPlay, PlayerRecord().textPreferences[GameNames::kAfterCountdownKey]);

        PlayerController_ResetForNewGame(player);
        EXPECT_FALSE(player->isFinished);
        // No countdown runs in this test, so the clock and the run's state are put back by hand
        // before the second death.
        Clock()->timeScale = 1.0f;
        run->state = 1;
        PlayerController_HazardKill(player);
        EXPECT_TRUE(player->isFinished);
        EXPECT_EQ(0.0f, run->worldSpeed);
        EXPECT_EQ(1, run->state);  // the game ends 0.6 s later
        // Eight frames of 0.1 seconds make 0.8 seconds, safely past the delay of 0.6. The check
        // just above runs before the first of them and so sees the run still in play.
        for (int i = 0; i < 8; ++i)
            Step(0.1f);
        EXPECT_NE(1, run->state);
    }

    TEST_F(PlayerControllerTest, ExhaustionFallsWithoutEndingTheRunAndACollisionOutsidePlayDoesNothing)
    {
        NewPlayer();
        GameDirector* run = Playing();
        // So little health that the drain of a single 0.1 second frame at full speed uses it up.
        PlayerStats_SetHealth(player->stats, 0.01f);
        player->speed = 13.0f;
        Frame(0.1f);
        EXPECT_TRUE(player->isDead);
        EXPECT_FALSE(player->isFinished);
        // The height is noted right after exhaustion, so the comparison below measures only the
        // fall that the following frames perform.
        const float bodyY = ve::Transform_get_position(player->body).y;
        for (int i = 0; i < 5; ++i)
            Step(0.1f);
        EXPECT_LT(ve::Transform_get_position(player->body).y, bodyY);
        EXPECT_FALSE(player->isFinished);

        // Outside play the collision must neither finish the player nor cost charge. The same call
        // in state 1 then finishes it, although the player is already dead from exhaustion.
        run->state = 3;
        PlayerController_KilledBy(player, NewManagedObject("Wall"));
        EXPECT_FALSE(player->isFinished);
        EXPECT_EQ(150, player->stats->charge);
        run->state = 1;
        PlayerController_KilledBy(player, NewManagedObject("Wall"));
        EXPECT_TRUE(player->isFinished);
    }

    TEST_F(PlayerControllerTest, MovesNeedHealthAndASteerWithinTheirBoundsAndNeverStartAtAStandstill)
    {
        NewPlayer();
        Playing();
        struct Case
        {
            float health, steer;
            bool left, flips;
        };
        // The steer limits mirror each other: a left flip is allowed up to 0.4 and a right flip
        // down to -0.4. A health of 7.1 is just short of 7.2, the 30 percent of 24 that a flip
        // costs, and refuses both sides.
        const Case cases[] = {{24.0f, 0.4f, true, true},   {24.0f, 0.41f, true, false}, {24.0f, -0.4f, false, true},
                              {24.0f, -0.41f, false, false}, {7.1f, 0.0f, true, false},  {7.1f, 0.0f, false, false}};
        for (const Case& c : cases)
        {
            // Ends the flip a previous case may have started; otherwise isFlipping would still be
            // set in a case that expects a refusal.
            PlayerController_ResetAnimator(player);
            PlayerStats_SetHealth(player->stats, c.health);
            player->steerInput.x = c.steer;
            if (c.left)
                PlayerController_FlipLeft(player);
            else
                PlayerController_FlipRight(player);
            EXPECT_EQ(c.flips, player->isFlipping) << c.health << " " << c.steer << " " << c.left;
        }
        PlayerController_ResetAnimator(player);
        PlayerStats_SetHealth(player->stats, 24.0f);
        // With the clock at a standstill neither move may start, though health and steer would
        // allow both.
        Clock()->timeScale = 0.0f;
        PlayerController_Jump(player);
        PlayerController_FlipLeft(player);
        EXPECT_FALSE(player->isJumping || player->isFlipping);
        Clock()->timeScale = 1.0f;

        PlayerController_Jump(player);
        ASSERT_TRUE(player->isJumping);
        player->steerInput.x = 0.0f;
        PlayerController_FlipLeft(player);
        // In mid-jump the two sides differ: the left flip is refused and the right one starts,
        // with the same health and a neutral steer.
        EXPECT_FALSE(player->isFlipping);
        PlayerController_FlipRight(player);
        EXPECT_TRUE(player->isFlipping);
    }

    TEST_F(PlayerControllerTest, AFlipCostsThirtyPercentOverItsDurationAndLandsSteeringToItsSide)
    {
        NewPlayer();
        Playing();
        player->steerInput.x = 0.0f;
        // At speed 0 the drain of running stays out of the sum, so the change in health is the
        // cost of the move.
        player->speed = 0.0f;
        PlayerController_FlipLeft(player);
        ASSERT_TRUE(player->isFlipping);
        float time = 0.0f;
        while (player->isFlipping && time < 3.0f)
        {
            Step(0.05f);
            time += 0.05f;
        }
        // The tolerance of 0.11 covers about two frames of 0.05 seconds at the start and end of
        // the move.
        EXPECT_NEAR(0.7f, time, 0.11f);
        EXPECT_NEAR(24.0f - 7.2f, Health(), 0.05f);
        EXPECT_EQ(-1.0f, player->steerInput.x);

        // A jump's normal landing also steers to the side of the last flip.
        player->steerInput.x = 0.3f;
        PlayerController_Jump(player);
        ASSERT_TRUE(player->isJumping);
        for (int i = 0; i < 60 && player->isJumping; ++i)
            Step(0.05f);
        EXPECT_FALSE(player->isJumping);
        EXPECT_EQ(-1.0f, player->steerInput.x);

        // Long frames: the one that passes the move's end takes only what is left of its cost.
        const float before = Health();
        PlayerController_FlipLeft(player);
        ASSERT_TRUE(player->isFlipping);
        // Frames of 0.3 seconds pass the end of a 0.7 second flip in the third one, at 0.9.
        // Charged in full at an even rate, that frame would bring the cost to about 9.3 instead of
        // 7.2.
        for (int i = 0; i < 20 && player->isFlipping; ++i)
            Step(0.3f);
        EXPECT_FALSE(player->isFlipping);
        EXPECT_NEAR(before - 7.2f, Health(), 0.05f);
    }

    TEST_F(PlayerControllerTest, ADerivedPlayersReplacementsRunThroughTheMethodTable)
    {
        // Made under the derived class's name but handled as a plain PlayerController, so a
        // replacement can run only if the call goes through the object's own method table.
        NewPlayer(nullptr, "PlayerTestVariant");
        Playing();
        g_VariantCalls.clear();
        // One ordinary frame is enough to reach the DrainHealth replacement; the swipe, the
        // landing and the service call below reach the other three.
        Frame(0.02f);
        player->steerInput.x = 0.0f;
        PlayerController_OnSwipeLeft(player);
        EXPECT_TRUE(player->isFlipping) << "the replacement runs the runner's flip";
        for (int i = 0; i < 60 && player->isFlipping; ++i)
            Step(0.05f);
        GetGameServices().playerControllerRefreshAfterRevival(player);
        EXPECT_EQ((std::set<std::string>{"DrainHealth", "FlipLeft", "OnFlipLanded", "RefreshAfterRevival"}), g_VariantCalls);
    }

    TEST_F(PlayerControllerTest, FiveLiveEnemiesLandInSlowMotionAndTheScaleReturnsToOne)
    {
        NewPlayer();
        GameDirector* run = Playing();
        // Four and five stand on either side of the limit: with four enemies the clock keeps its
        // pace, with five it drops to 0.3.
        for (int enemies : {4, 5})
        {
            // Empties the director's list, so the second pass has exactly 5 entries and not 4 + 5.
            managed::ListClearRaw(static_cast<managed::ListObject*>(run->registeredObjects));
            for (int i = 0; i < enemies; ++i)
                run->RegisterObject(NewManagedObject("Enemy"));
            // The flip of the pass before has cost health, so it is filled again to keep that cost
            // from affecting this pass.
            PlayerStats_SetHealth(player->stats, 24.0f);
            player->steerInput.x = 0.5f;
            PlayerController_FlipRight(player);
            float lowest = 1.0f;
            for (int i = 0; i < 60 && player->isFlipping; ++i)
            {
                Step(0.05f);
                // Keeps the lowest scale seen in the air, since the slow motion is over by the
                // time the loop and the frames after it have run.
                lowest = std::fmin(lowest, Clock()->timeScale);
            }
            // Gives the return to normal speed time to finish after the landing, before the scale
            // is compared with 1.
            for (int i = 0; i < 10; ++i)
                Step(0.05f);
            EXPECT_FALSE(player->isFlipping);
            EXPECT_EQ(enemies == 5 ? 0.3f : 1.0f, lowest) << enemies;
            EXPECT_EQ(1.0f, Clock()->timeScale);
            // The slow landing leaves the steer alone; the normal one steers to the flip's side.
            EXPECT_EQ(enemies == 5 ? 0.5f : 1.0f, player->steerInput.x);
        }
    }

    TEST_F(PlayerControllerTest, ASlowMotionLandingDuringAPauseLeavesThePausesScaleAlone)
    {
        NewPlayer();
        GameDirector* run = Playing();
        for (int i = 0; i < 5; ++i)
            run->RegisterObject(NewManagedObject("Enemy"));
        player->steerInput.x = 0.5f;
        PlayerController_FlipRight(player);
        // Runs until the slow motion has reached its scale of 0.3, with a bound of 20 frames; the
        // assertion after it reports if the scale was not reached.
        for (int i = 0; i < 20 && Clock()->timeScale > 0.3f; ++i)
            Step(0.05f);
        ASSERT_EQ(0.3f, Clock()->timeScale);
        Step(0.05f);  // the slow-in sets 0.3 once more as it ends
        ASSERT_TRUE(player->isFlipping);
        // The pause stops the run and the clock while the flip is still in the air.
        run->state = GameFlow::kStateStopped;
        Clock()->timeScale = 0.0f;
        for (int i = 0; i < 60 && player->isFlipping; ++i)
            Step(0.05f);
        for (int i = 0; i < 10; ++i)
            Step(0.05f);
        EXPECT_FALSE(player->isFlipping);
        // A landing that brought the scale back to 1 here would set the game running underneath
        // the pause.
        EXPECT_EQ(0.0f, Clock()->timeScale);
    }

    TEST_F(PlayerControllerTest, AmmunitionRefillsAnswerTheWeaponsResultAndNothingOnceFinished)
    {
        NewPlayer();
        AddGun(weapon, 1);
        Weapon_Load(weapon, Prefab("Grenade"), 20);
        // Empties the reserve after loading, so the rounds counted below come from the refill
        // alone.
        managed::ListClearRaw(weapon->reserve);
        player->speed = 13.0f;
        // At the maximum speed of 13 the first share applies: 0.5 of the 20 loaded rounds gives
        // 10.
        EXPECT_TRUE(PlayerController_AddAmmoScaled(player, 0.5f, 1.0f));
        EXPECT_EQ(10, Weapon_CountReady(weapon));
        player->isFinished = true;
        EXPECT_FALSE(PlayerController_AddAmmoScaled(player, 0.5f, 1.0f));
    }

    // The instances the pool handed out of a prefab.
    std::vector<PlayerProbeShot*> ProbesOutOf(PrefabPool* pool, ve::Transform* prefab)
    {
        std::vector<PlayerProbeShot*> probes;
        managed::ListOf<PoolRecord*> records(pool->activeRecords);
        // Looks through the pool's active records for the one of this prefab; a record without an
        // instance list is passed over.
        for (int32_t i = 0; i < records.Count(); ++i)
            if (records[i] != nullptr && records[i]->prefab == prefab && records[i]->instances != nullptr)
            {
                managed::ListOf<ve::Transform*> instances(records[i]->instances);
                // The prefab has to carry a probe, since its component is added to the result
                // without a null check.
                for (int32_t k = 0; k < instances.Count(); ++k)
                    probes.push_back(ve::Component_GetComponent<PlayerProbeShot>(instances[k]));
            }
        return probes;
    }

    TEST_F(PlayerControllerTest, AGunArmsItsShotWithItsDamageOverrideAndItselfAsTheShooter)
    {
        // Only a positive override takes effect: 7 replaces the damage, while 0 and -1 leave the 3
        // that a pooled copy starts with.
        for (int32_t override : {7, 0, -1})
        {
            PlayerProbeShot* probe = Shot(3.0f, false);
            ve::Transform* prefab = ve::Component_get_transform(probe);
            PrefabPool_RegisterPrefab(Pool(), prefab, 2);
            WeaponGun* gun = NewGun();
            gun->projectilePrefab = prefab;
            gun->damageOverride = override;
            // Moves the clock on by a second, so the gun's firing interval cannot hold back the
            // shot.
            SetGameTime(Clock()->gameTime + 1.0f);
            WeaponGun_TryFire(gun);
            std::vector<PlayerProbeShot*> shots = ProbesOutOf(Pool(), prefab);
            ASSERT_EQ(1u, shots.size()) << override;
            ASSERT_NE(nullptr, shots[0]->shot);
            EXPECT_EQ(override == 7 ? 7.0f : 3.0f, shots[0]->shot->damage) << override;
            // The shooter is the gun's own transform. Being set at all also makes the shot count
            // as fired and not as a hazard's.
            EXPECT_EQ(ve::Component_get_transform(gun), shots[0]->shot->shooter);
        }
    }

    TEST_F(PlayerControllerTest, APlayersGunFiresThePowerShotWhileTheEffectRuns)
    {
        NewPlayer();
        WeaponGun* gun = NewGun();
        // The gun hangs below the weapon and the weapon below the player, which is how attaching
        // finds its owner.
        ve::Transform_SetParent(ve::Component_get_transform(gun), ve::Component_get_transform(weapon));
        gun->projectilePrefab = Prefab("Bolt");
        player->powerShotPrefab = Prefab("PowerBolt");
        WeaponGun_AttachToOwner(gun);
        ASSERT_EQ(player, gun->owner);
        SetGameTime(10.0f);
        WeaponGun_TryFire(gun);
        player->powerShotActive = true;
        // A second after the first shot, so the effect is the only thing that differs between the
        // two.
        SetGameTime(11.0f);
        WeaponGun_TryFire(gun);
        // One shot of each prefab shows that the power shot takes the place of the ordinary one
        // and does not come in addition to it.
        EXPECT_EQ(1, Spawned(gun->projectilePrefab));
        EXPECT_EQ(1, Spawned(player->powerShotPrefab));
    }

    TEST_F(PlayerControllerTest, TheSkinSwitchesOnlyAsManyRenderersAsItHasMaterials)
    {
        auto* skin = AddGame<PlayerSkin>("PlayerSkin");
        // Lengths of 3, 1 and 0: the shortest is 0, so no renderer is touched and the null entries
        // are not read. The flag still follows each call.
        skin->hitRenderers = managed::ArrayNew(managed::ClassOf<ve::Renderer>(), 3);
        skin->hitMaterials = managed::ArrayNew(managed::ClassOf<ve::Material>(), 1);
        skin->normalMaterials = managed::ArrayNew(managed::ClassOf<ve::Material>(), 0);
        PlayerSkin_ApplyHitMaterials(skin);
        EXPECT_TRUE(skin->hitLookOn);
        PlayerSkin_RestoreMaterials(skin);
        EXPECT_FALSE(skin->hitLookOn);
    }

    TEST_F(PlayerControllerTest, TheOverrideKeyChoosesTheCharacterAndAnEmptyOneLeavesTheSavesChoice)
    {
        // The save owns and selects "saved"; health is the definition's times 1.5.
        StoreWithCharacters({{"saved", "SavedModel", 20}, {"other", "OtherModel", 10}});
        struct Case
        {
            const char* override;
            const char* character;
            float health;
            const char* model;
        };
        // Health follows the chosen definition, 20 x 1.5 = 30 or 10 x 1.5 = 15. The model's name
        // ends in "(Clone)" because the player carries an instance and not the registered object
        // itself.
        for (const Case& c : {Case{nullptr, "saved", 30.0f, "SavedModel(Clone)"}, Case{"", "saved", 30.0f, "SavedModel(Clone)"},
                              Case{"other", "other", 15.0f, "OtherModel(Clone)"}})
        {
            NewPlayer(c.override);
            ASSERT_NE(nullptr, player->characterDefinition) << c.character;
            char* key = managed::StringToUtf8(player->characterDefinition->key);
            EXPECT_EQ(std::string(c.character), key);
            managed::FreeText(key);
            EXPECT_EQ(c.health, player->stats->maxHealth) << c.character;
            EXPECT_EQ(std::vector<std::string>{c.model}, ActiveModels()) << c.character;
        }

        // An override naming no definition leaves the player without one: nothing is mounted.
        GameLogCapture log;
        // The save still selects a character at this point, yet an unknown key does not fall back
        // to it.
        NewPlayer("nobody");
        EXPECT_EQ(nullptr, player->characterDefinition);
        EXPECT_TRUE(ActiveModels().empty());
        EXPECT_EQ(0, managed::ListOf<WeaponGun*>(weapon->guns).Count());
        EXPECT_EQ(1, Lines(log, "no guns mounted"));
    }

    TEST_F(PlayerControllerTest, AfterEveryResetOneModelIsUnderTheBodyBesideTheKeptChildAndOneGunOnEachUsedMount)
    {
        StoreWithCharacters({{"saved", "SavedModel", 20}});
        auto* registry = ResourceRegistry::GetInstance();
        managed::ListOf<PrefabEntry*>(registry->weapons).Add(NewPrefabEntry(managed::StringNew("TestGun"), NewManagedGunPrefab("TestGun")));
        CharacterDefinition* character = managed::ListOf<CharacterDefinition*>(DataStore::GetInstance()->definitions->characterDefs)[0];
        // The three key fields fill the three kinds of mount: keyListA the main ones, keyListB the
        // secondary and extraA the special. They are set before the player is made, so that its
        // first set-up already uses them.
        character->keyListA = Keys({"TestGun"});
        character->keyListB = Keys({"TestGun"});
        character->extraA = managed::StringNew("TestGun");
        NewPlayer();
        // The guns under a mount point, active or not, once the frame's destructions are done.
        auto gunsUnder = [](ve::Transform* mount) {
            int guns = 0;
            for (int32_t i = 0; i < ve::Transform_get_childCount(mount); ++i)
                guns += ve::Component_GetComponent<WeaponGun>(ve::Transform_GetChild(mount, i)) != nullptr;
            return guns;
        };
        for (int reset = 0; reset < 3; ++reset)
        {
            PlayerController_ResetForNewGame(player);
            // Read before the next frame runs, so the previous model has to be hidden by the reset
            // itself and not only once its destruction takes effect.
            EXPECT_EQ(std::vector<std::string>{"SavedModel(Clone)"}, ActiveModels()) << reset;
            EXPECT_TRUE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(player->keptBodyChild))) << reset;
            Step(0.0f);
            // The last set-up's model and guns are gone, not only hidden: the body holds the kept
            // child and the one model, the weapon its character's three guns.
            EXPECT_EQ(2, ve::Transform_get_childCount(player->body)) << reset;
            ASSERT_EQ(1, managed::ListOf<WeaponGun*>(weapon->guns).Count()) << reset;
            ASSERT_EQ(1, managed::ListOf<WeaponGun*>(weapon->secondaryGuns).Count()) << reset;
            ASSERT_NE(nullptr, weapon->specialGun) << reset;
            EXPECT_EQ(1, gunsUnder(managed::ListOf<ve::Transform*>(weapon->gunMounts)[0])) << reset;
            // One main key for two main mounts leaves the second mount empty.
            EXPECT_EQ(0, gunsUnder(managed::ListOf<ve::Transform*>(weapon->gunMounts)[1])) << reset;
            EXPECT_EQ(1, gunsUnder(managed::ListOf<ve::Transform*>(weapon->secondaryMounts)[0])) << reset;
            EXPECT_EQ(1, gunsUnder(weapon->specialMount)) << reset;
        }
    }

    // A bought special gun replaces the character's: after every set-up one gun is on the special
    // mount, however many set-ups applied the upgrade.
    TEST_F(PlayerControllerTest, ABoughtSpecialGunReplacesTheOneOnTheSpecialMount)
    {
        StoreWithCharacters({{"saved", "SavedModel", 20}});
        auto* registry = ResourceRegistry::GetInstance();
        managed::ListOf<PrefabEntry*>(registry->weapons).Add(NewPrefabEntry(managed::StringNew("TestGun"), NewManagedGunPrefab("TestGun")));
        CharacterDefinition* character = managed::ListOf<CharacterDefinition*>(DataStore::GetInstance()->definitions->characterDefs)[0];
        character->extraA = managed::StringNew("TestGun");
        NewPlayer();
        // A separate prefab, so the purchased gun is not the one the character's definition names.
        ve::GameObject* bought = NewManagedGunPrefab("BoughtGun");
        const GameServices& services = GetGameServices();
        ASSERT_NE(nullptr, services.weaponAttachGun);
        for (int setUp = 0; setUp < 3; ++setUp)
        {
            PlayerController_ResetForNewGame(player);
            // The upgrade's gun, as the loadout mounts it: under the special mount, then attached.
            for (int purchase = 0; purchase < 2; ++purchase)
            {
                ve::GameObject* instance = ve::Object_Instantiate<ve::GameObject>(bought);
                ve::Transform_SetParent(ve::GameObject_get_transform(instance), weapon->specialMount);
                services.weaponAttachGun(player, ve::GameObject_GetComponent<WeaponGun>(instance), 2);
                // The weapon refers to the new gun as soon as it is attached, while the old one
                // may stay under the mount until the frame ends.
                EXPECT_EQ(ve::GameObject_GetComponent<WeaponGun>(instance), weapon->specialGun) << setUp;
            }
            Step(0.0f);
            int guns = 0;
            for (int32_t i = 0; i < ve::Transform_get_childCount(weapon->specialMount); ++i)
                guns += ve::Component_GetComponent<WeaponGun>(ve::Transform_GetChild(weapon->specialMount, i)) != nullptr;
            // Three guns reached this mount in the pass, one from the reset and two purchases, and
            // a single one is left after the frame.
            EXPECT_EQ(1, guns) << setUp;
            EXPECT_EQ(2, weapon->specialGun->shotKind) << setUp;
        }
    }

    TEST_F(PlayerControllerTest, ThePauseInputOpensThePauseScreenWhenTheDirectorAndTheStackExist)
    {
        NewPlayer();
        GameServices services = GetGameServices();
        static ve::MonoBehaviour* s_Stack = nullptr;
        // The clock serves as the stack: the callbacks below just need a non-null component and
        // never look at what it is.
        s_Stack = Clock();
        services.getUIScreenStack = []() { return s_Stack; };
        // Reports that no switch is under way, so a request is not held back by another one in
        // progress.
        services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
        services.uiScreenStackOpenScreenRoutine = &PlayerRecordScreen;
        InstallGameServices(services);

        PlayerController_OnPauseInput(player);  // no run: nothing to pause
        EXPECT_TRUE(g_PlayerScreens.empty());
        // The pause input is accepted while the run plays and also while it is stopped, so two
        // requests are recorded in the end.
        for (int32_t state : {GameFlow::kStatePlaying, GameFlow::kStateStopped})
        {
            Playing()->state = state;
            PlayerController_OnPauseInput(player);
            // One frame lets the opening routine, which ends at once, finish before the next
            // request.
            Step(0.0f);
        }
        EXPECT_EQ((std::vector<std::string>{GameNames::kPauseScreen, GameNames::kPauseScreen}), g_PlayerScreens);

        // Without a screen stack the input does nothing (the screen request itself would throw).
        s_Stack = nullptr;
        PlayerController_OnPauseInput(player);
        // The count is still 2, so the third input recorded nothing.
        EXPECT_EQ(2u, g_PlayerScreens.size());
    }
}
