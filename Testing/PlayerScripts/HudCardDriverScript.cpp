// PlayerTests.HudCardDriverScript: on the game bundle's "Driver" root (--driver HudCardDriverScript,
// with "PlayTest" first), shows the HUD's player widgets and the enemy card in a real run. It leaves
// the "TestHover" species unseen and the save's last card time at -100, so the first sighting opens
// the card. It is its own damage source, as the enemy driver is.
//   - Playing frame 1: "TestHover" from the scene's enemy atlas at (6, 2, 30), begun as a segment
//     does; its first sighting opens the enemy card and stops the game clock.
//   - Once the card shows: "HudCardDriver: card <title>|<text>|<detail> bars <a> <b> <c> clock
//     <scale>"; ten frames later the driver closes it (EnemyCard.Close): "HudCardDriver: closed
//     shown <0|1> countdown <0|1> preference <value>".
//   - When the game clock runs again: "HudCardDriver: clock resumed"; then a forced hit of 10 kills
//     "TestHover", and a frame later "HudCardDriver: score label <text> director <score>".
//   - Twenty frames after the kill the player's charge goes to 0 (the charge a wall takes), and a
//     frame later "HudCardDriver: charge fill <fill> charge <charge>"; then "HudCardDriver: done".
// Without a run after 900 updates: "HudCardDriver: no run".
#include "Testing/PlayerScripts/HudCardDriverScript.h"

#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        class HudCardDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;  // playing frames
            bool m_Prepared;
            Enemy* m_Hover;
            EnemyCard* m_Card;
            int32_t m_CardFrames;  // frames the card has shown
            bool m_Closed;
            int32_t m_AfterClose;
            bool m_Resumed;
            int32_t m_KillFrame;
            int32_t m_DrainFrame;
            bool m_Done;
            ShotInfo* m_Shot;
        };

        void HudLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }
        std::string HudText(ve::UI::Text* text)
        {
            if (!pm::Exists(text))
                return "(none)";
            char* utf8 = managed::StringToUtf8(ve::UI::Text_get_text(text));
            std::string result(utf8 != nullptr ? utf8 : "");
            managed::FreeText(utf8);
            return result;
        }
        float HudFill(ve::UI::ImageGraphic* image) { return pm::Exists(image) ? ve::UI::Image_get_fillAmount(image) : -1.0f; }
        float HudScale()
        {
            TimeScaler* clock = TimeScaler::GetInstance();
            return pm::Exists(clock) ? TimeScaler_GetTimeScale(clock) : -1.0f;
        }

        void HudLaunch(HudCardDriverScript*) {}
        void HudSetShot(HudCardDriverScript* self, ShotInfo* shot) { self->m_Shot = shot; }
        ve::Transform* HudTransform(HudCardDriverScript* self) { return ve::Component_get_transform(self); }
        ShotInfo* HudGetShot(HudCardDriverScript* self) { return self->m_Shot; }

        // The save's last card time far back, so the first sighting may open the card at once.
        void HudPrepare(HudCardDriverScript* self)
        {
            DataStore* store = DataStore::GetInstance();
            if (self->m_Prepared || !pm::Exists(store) || store->save == nullptr)
                return;
            store->save->lastDiscoveryTime = -100.0f;
            self->m_Prepared = true;
            HudLog("HudCardDriver: prepared");
        }

        void HudSpawnHover(HudCardDriverScript* self)
        {
            EnemyAtlas* atlas = EnemyAtlas::GetInstance();
            PrefabPool* pool = PrefabPoolInstance();
            ve::GameObject* prefab = pm::Exists(atlas) ? EnemyAtlas_GetPrefab(atlas, managed::StringNew(GameNames::kTestHoverEnemy)) : nullptr;
            if (!pm::Exists(prefab) || pool == nullptr)
            {
                HudLog("HudCardDriver: no atlas, pool or hover prefab");
                return;
            }
            // Engaged within 100 (the sighting comes with the engagement), whatever the difficulty.
            if (EnemyDefinition* definition = DataStore_FindEnemyDefinition(managed::StringNew(GameNames::kTestHoverDefinition)))
                definition->enemyValue4 = definition->enemyValue5 = 100;
            ve::Transform* made = PrefabPool_Spawn(pool, ve::GameObject_get_transform(prefab), ve::Vector3{6.0f, 2.0f, 30.0f}, ve::Quaternion_Euler(0.0f, 180.0f, 0.0f));
            self->m_Hover = pm::Exists(made) ? ve::Component_GetComponent<Enemy>(made) : nullptr;
            if (!pm::Exists(self->m_Hover))
            {
                HudLog("HudCardDriver: no hover spawned");
                return;
            }
            self->m_Hover->routeName = managed::StringNew("HudCardRoute");
            self->m_Hover->stats->activationDistance = 0.0f;
            self->m_Hover->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
            self->m_Hover->mirrored = false;
            Enemy_Begin(self->m_Hover);
            HudLog("HudCardDriver: spawned TestHover");
        }

        // The enemy card while its object is shown.
        EnemyCard* HudShownCard()
        {
            auto* card = ve::CastAs<EnemyCard>(ve::Object_FindObjectOfType(ve::TypeOf<EnemyCard>()));
            return pm::Exists(card) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(card)) ? card : nullptr;
        }

        bool HudCountdownOpen()
        {
            const GameServices& services = GetGameServices();
            ve::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
            return pm::Exists(stack) && services.uiScreenStackIsScreenOpen != nullptr &&
                   services.uiScreenStackIsScreenOpen(stack, managed::StringNew(GameCards::kNextScreen));
        }

        // The card once its screen's show has filled it (and stopped the clock); ten frames later
        // the driver closes it, and thirty frames after that reports what the close did.
        void HudWatchCard(HudCardDriverScript* self)
        {
            if (self->m_Closed)
            {
                if (++self->m_AfterClose != 30)
                    return;
                char* value = managed::StringToUtf8(ve::PlayerPrefs_GetString(managed::StringNew(GameCards::kClosedKey), managed::StringNew("")));
                HudLog(std::string("HudCardDriver: closed shown ") + (HudShownCard() != nullptr ? "1" : "0") + " countdown " +
                       (HudCountdownOpen() ? "1" : "0") + " preference " + (value != nullptr ? value : ""));
                managed::FreeText(value);
                return;
            }
            EnemyCard* card = HudShownCard();
            if (card == nullptr || HudText(card->titleText).empty() || HudScale() != 0.0f)
                return;
            if (self->m_CardFrames++ == 0)
            {
                self->m_Card = card;
                char line[320];
                std::snprintf(line, sizeof line, "HudCardDriver: card %s|%s|%s bars %.2f %.2f %.2f clock %.2f", HudText(card->titleText).c_str(),
                              HudText(card->descriptionText).c_str(), HudText(card->detailText).c_str(), double(HudFill(card->barA)), double(HudFill(card->barB)),
                              double(HudFill(card->barC)), double(HudScale()));
                HudLog(line);
            }
            if (self->m_CardFrames < 10)
                return;
            EnemyCard_Close(card);
            self->m_Closed = true;
        }

        void HudAwake(HudCardDriverScript* self) { self->m_Shot = NewShotInfo(); }

        void HudUpdate(HudCardDriverScript* self)
        {
            ++self->m_Updates;
            HudPrepare(self);
            GameDirector* director = GameDirector_Find();
            auto* player = director != nullptr && pm::Exists(director->player) ? static_cast<PlayerController*>(director->player) : nullptr;
            if (player == nullptr || !self->m_Prepared)
            {
                if (self->m_Updates == 900)
                {
                    HudLog("HudCardDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            HudWatchCard(self);
            if (self->m_Done || director->state != 1 || player->inIntro)
                return;
            if (HudScale() == 0.0f)
                return;
            const int32_t frame = ++self->m_Frames;
            if (frame == 1)
                HudSpawnHover(self);
            if (self->m_Closed && self->m_AfterClose >= 30 && !self->m_Resumed)
            {
                self->m_Resumed = true;
                HudLog("HudCardDriver: clock resumed");
                if (pm::Exists(self->m_Hover))
                {
                    self->m_Shot->damage = 10.0f;
                    (void)Enemy_OnHit(self->m_Hover, self, true);
                }
                self->m_KillFrame = frame;
                return;
            }
            if (self->m_KillFrame > 0 && frame == self->m_KillFrame + 1)
            {
                ve::UI::Text* score = nullptr;
                const GameServices& services = GetGameServices();
                if (services.getGameHudPlayerWidget != nullptr)
                    if (ve::GameObject* object = services.getGameHudPlayerWidget(kHudScoreLabel); pm::Exists(object))
                        score = ve::GameObject_GetComponent<ve::UI::Text>(object);
                HudLog("HudCardDriver: score label " + HudText(score) + " director " + std::to_string(director->score));
            }
            if (self->m_KillFrame > 0 && frame == self->m_KillFrame + 20)
            {
                player->stats->charge = 0;
                self->m_DrainFrame = frame;
            }
            if (self->m_DrainFrame > 0 && frame == self->m_DrainFrame + 2)
            {
                ve::UI::ImageGraphic* bar = nullptr;
                const GameServices& services = GetGameServices();
                if (services.getGameHudPlayerWidget != nullptr)
                    if (ve::GameObject* object = services.getGameHudPlayerWidget(kHudChargeBar); pm::Exists(object))
                        bar = ve::GameObject_GetComponent<ve::UI::ImageGraphic>(object);
                char line[120];
                std::snprintf(line, sizeof line, "HudCardDriver: charge fill %.2f charge %d", double(HudFill(bar)), player->stats->charge);
                HudLog(line);
                HudLog("HudCardDriver: done");
                self->m_Done = true;
            }
        }
    }

    void DeclareHudCardDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<HudCardDriverScript>(image, "PlayerTests", "HudCardDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Implements(IDamageSourceClass());
        driver.Field("m_Updates", &HudCardDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &HudCardDriverScript::m_Frames, kFieldPrivate);
        driver.Field("m_Prepared", &HudCardDriverScript::m_Prepared, kFieldPrivate);
        driver.FieldOf("m_Hover", &HudCardDriverScript::m_Hover, TypeRef{ClassOf<Enemy>()}, kFieldPrivate);
        driver.FieldOf("m_Card", &HudCardDriverScript::m_Card, TypeRef{ClassOf<EnemyCard>()}, kFieldPrivate);
        driver.Field("m_CardFrames", &HudCardDriverScript::m_CardFrames, kFieldPrivate);
        driver.Field("m_Closed", &HudCardDriverScript::m_Closed, kFieldPrivate);
        driver.Field("m_AfterClose", &HudCardDriverScript::m_AfterClose, kFieldPrivate);
        driver.Field("m_Resumed", &HudCardDriverScript::m_Resumed, kFieldPrivate);
        driver.Field("m_KillFrame", &HudCardDriverScript::m_KillFrame, kFieldPrivate);
        driver.Field("m_DrainFrame", &HudCardDriverScript::m_DrainFrame, kFieldPrivate);
        driver.Field("m_Done", &HudCardDriverScript::m_Done, kFieldPrivate);
        driver.FieldOf("m_Shot", &HudCardDriverScript::m_Shot, TypeRef{ClassOf<ShotInfo>()}, kFieldPrivate);
        driver.InstanceMethod<&HudAwake>("Awake", kMethodPrivate);
        driver.InstanceMethod<&HudUpdate>("Update", kMethodPrivate);
        driver.InstanceMethod<&HudLaunch>("Launch", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&HudSetShot>("SetShot", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&HudTransform>("GetTransform", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&HudGetShot>("GetShot", kMethodPublic | kMethodVirtual);
    }
}
