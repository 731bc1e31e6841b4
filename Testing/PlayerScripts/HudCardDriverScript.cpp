// PlayerTests.HudCardDriverScript: on the game bundle's "Driver" root (--driver HudCardDriverScript,
// with "HudCardPlayTest" first and VELTO_GAME_CONTROLS=keyboard), shows the HUD's player widgets and
// the enemy card in a real run, by the keyboard and the mouse alone. The scene's unseen "TestHover"
// waits far ahead on the player's lane, and five contact hazards further on.
//   - Once the card shows (the world brought the hover within its engage distance; its first
//     sighting opened the card and stopped the game clock): "HudCardDriver: card
//     <title>|<text>|<detail> bars <a> <b> <c> clock <scale>"; ten frames later the driver clicks
//     the card's button ("EnemyCardClose") at the middle of its rectangle, pressing in one frame and
//     releasing in the next, and thirty frames after the release it logs "HudCardDriver: closed
//     shown <0|1> countdown <0|1> preference <value>".
//   - When the game clock runs again: "HudCardDriver: clock resumed", and LeftControl tapped: the
//     main gun's bolt kills the hover ahead; the frame after its object went back to the pool
//     "HudCardDriver: score label <text> director <score> frame <n>" (n counts the driver's
//     updates, one a frame from the scene's first).
//   - The hazards' touches take the runner's charge; two frames after it reached 0 "HudCardDriver:
//     charge fill <fill> charge <charge> frame <n>", then "HudCardDriver: done".
// Without a run after 900 updates: "HudCardDriver: no run".
#include "Testing/PlayerScripts/HudCardDriverScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        constexpr const char* kHudPrefix = "HudCardDriver";
        constexpr const char* kHudCloseButton = "EnemyCardClose";

        class HudCardDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_CardFrames;  // frames the card has shown
            bool m_Closed;         // the click's release pushed
            int32_t m_AfterClose;
            bool m_Resumed;
            int32_t m_HoverOut;  // the most hovers out at once
            int32_t m_KillUpdate;
            int32_t m_DrainUpdate;
            bool m_Done;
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

        // A tap of the key, press and release, each pushed and logged by the script support.
        void HudTap(SDL_Keycode key, const char* name)
        {
            PushKey("HudCardDriver", key, true, name);
            PushKey("HudCardDriver", key, false, name);
        }

        // The hovers the pool has out.
        int32_t HudHoversOut()
        {
            PrefabPool* pool = PrefabPoolInstance();
            int32_t count = 0;
            for (int32_t i = 0; pool != nullptr && i < pm::Count(pool->activeRecords); ++i)
            {
                PoolRecord* record = pm::At<PoolRecord*>(pool->activeRecords, i);
                if (record == nullptr || !ve::Object_op_Implicit(record->prefab))
                    continue;
                char* name = managed::StringToUtf8(ve::Object_get_name(record->prefab));
                if (name != nullptr && std::string(name) == GameNames::kTestHoverEnemy)
                    count += PoolRecord_Count(record);
                managed::FreeText(name);
            }
            return count;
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

        ve::GameObject* HudWidget(int32_t widget)
        {
            const GameServices& services = GetGameServices();
            return services.getGameHudPlayerWidget != nullptr ? services.getGameHudPlayerWidget(widget) : nullptr;
        }

        // The card once its screen's show has filled it (and stopped the clock); ten frames later the
        // driver clicks its button, and thirty frames after the release reports what the click did.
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
            if (self->m_CardFrames == 0 && (card == nullptr || HudText(card->titleText).empty() || HudScale() != 0.0f))
                return;
            if (self->m_CardFrames++ == 0)
            {
                char line[320];
                std::snprintf(line, sizeof line, "HudCardDriver: card %s|%s|%s bars %.2f %.2f %.2f clock %.2f", HudText(card->titleText).c_str(),
                              HudText(card->descriptionText).c_str(), HudText(card->detailText).c_str(), double(HudFill(card->barA)), double(HudFill(card->barB)),
                              double(HudFill(card->barC)), double(HudScale()));
                HudLog(line);
            }
            if (self->m_CardFrames < 10)
                return;
            ScreenRect button;
            if (!FindScreenRect(kHudCloseButton, button))
            {
                HudLog("HudCardDriver: no card button");
                self->m_Closed = true;
                return;
            }
            if (self->m_CardFrames == 10)
                PushMouse(kHudPrefix, MouseEvent::Press, button.CentreX(), button.CentreY());
            else
            {
                PushMouse(kHudPrefix, MouseEvent::Release, button.CentreX(), button.CentreY());
                self->m_Closed = true;
            }
        }

        void HudUpdate(HudCardDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            auto* player = director != nullptr && pm::Exists(director->player) ? static_cast<PlayerController*>(director->player) : nullptr;
            if (player == nullptr || player->stats == nullptr)
            {
                if (self->m_Updates == 900)
                {
                    HudLog("HudCardDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            HudWatchCard(self);
            if (self->m_Done)
                return;
            const int32_t hovers = HudHoversOut();
            self->m_HoverOut = hovers > self->m_HoverOut ? hovers : self->m_HoverOut;
            if (self->m_Closed && self->m_AfterClose >= 30 && !self->m_Resumed && HudScale() != 0.0f)
            {
                self->m_Resumed = true;
                HudLog("HudCardDriver: clock resumed");
                HudTap(SDLK_LCTRL, "LeftControl");
                return;
            }
            if (self->m_Resumed && self->m_KillUpdate == 0 && self->m_HoverOut > 0 && hovers == 0)
                self->m_KillUpdate = self->m_Updates;
            else if (self->m_KillUpdate > 0 && self->m_Updates == self->m_KillUpdate + 1)
            {
                ve::GameObject* object = HudWidget(kHudScoreLabel);
                ve::UI::Text* score = pm::Exists(object) ? ve::GameObject_GetComponent<ve::UI::Text>(object) : nullptr;
                HudLog("HudCardDriver: score label " + HudText(score) + " director " + std::to_string(director->score) + " frame " +
                       std::to_string(self->m_Updates));
            }
            if (self->m_KillUpdate > 0 && self->m_DrainUpdate == 0 && player->stats->charge <= 0)
                self->m_DrainUpdate = self->m_Updates;
            else if (self->m_DrainUpdate > 0 && self->m_Updates == self->m_DrainUpdate + 2)
            {
                ve::GameObject* object = HudWidget(kHudChargeBar);
                ve::UI::ImageGraphic* bar = pm::Exists(object) ? ve::GameObject_GetComponent<ve::UI::ImageGraphic>(object) : nullptr;
                char line[120];
                std::snprintf(line, sizeof line, "HudCardDriver: charge fill %.2f charge %d frame %d", double(HudFill(bar)), player->stats->charge,
                              self->m_Updates);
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
        driver.Field("m_Updates", &HudCardDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_CardFrames", &HudCardDriverScript::m_CardFrames, kFieldPrivate);
        driver.Field("m_Closed", &HudCardDriverScript::m_Closed, kFieldPrivate);
        driver.Field("m_AfterClose", &HudCardDriverScript::m_AfterClose, kFieldPrivate);
        driver.Field("m_Resumed", &HudCardDriverScript::m_Resumed, kFieldPrivate);
        driver.Field("m_HoverOut", &HudCardDriverScript::m_HoverOut, kFieldPrivate);
        driver.Field("m_KillUpdate", &HudCardDriverScript::m_KillUpdate, kFieldPrivate);
        driver.Field("m_DrainUpdate", &HudCardDriverScript::m_DrainUpdate, kFieldPrivate);
        driver.Field("m_Done", &HudCardDriverScript::m_Done, kFieldPrivate);
        driver.InstanceMethod<&HudUpdate>("Update", kMethodPrivate);
    }
}
