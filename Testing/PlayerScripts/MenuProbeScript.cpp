// PlayerTests.MenuProbe, on the game bundle's "Driver" (--driver MenuProbe): it keeps its game
// object across loads. On a fresh home's first start the launch goes to the tutorial, whose skip
// button it clicks as a user would (logging "MenuProbe: skipping the tutorial"), which leads to
// "Menu"; a later start goes there at once. Once the lobby shows, it logs "MenuProbe: lobby ready at frame <n>", "Daily: available <true|false>" and "Lobby: statistics badge
// <on|off>"; when no reward is waiting (a later run on the same home) it quits there. Otherwise it
// clicks as a user would, through SDL's event queue (a press one frame, the release the next), on:
// - the lobby's next arrow at frame kArrowFrame (or as soon as the lobby shows after it; it logs
//   "MenuProbe: next arrow at frame <n>"), then logs "Lobby: target locked" or "Lobby: target
//   unlocked" and holds still until kArrowFrame + kArrowHold, so a saved frame in between shows the
//   lobby with the newly selected level;
// - the daily reward button, then, once the page has settled, its first slot: it logs "Daily:
//   claimed <slot> coins <balance>" (the save's slot and balance) or "Daily: nothing claimed", then
//   the page's close button;
// - the collection button, logging "Collection: enemies <n> items <n> effects <n>" (the page's
//   entries) once the page has settled, then the item tab, logging "Collection: item card <title>",
//   then the page's close button;
// - once the lobby is back, the statistics button; when the statistics page shows it logs
//   "Statistics: shown", clicks the third tab's button and logs "Statistics: tab <current tab>",
//   clicks the first section's header and logs "Statistics: section 1 <open|closed>", then
//   "MenuProbe: done" and quits.
// After kGiveUpAfter updates without getting there it logs the step it gave up at and quits.
#include "Testing/PlayerScripts/MenuProbeScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The objects the bundle's menu pages carry (Testing/ContentBuilder/Game/GameContentMenu.h).
        constexpr const char* kNextArrow = "LobbyNextArrow";
        constexpr const char* kDailyRewardButton = "LobbyDailyRewardButton";
        constexpr const char* kStatisticsButton = "LobbyStatisticsButton";
        constexpr const char* kFirstSlot = "DailyRewardSlot1";
        constexpr const char* kDailyClose = "DailyRewardClose";
        constexpr const char* kStatisticsBack = "StatisticsBack";
        constexpr const char* kCharacterTab = "StatisticsTabButton3";
        constexpr const char* kCollectionButton = "LobbyCollectionButton";
        constexpr const char* kCollectionItemTab = "CollectionItemTab";
        constexpr const char* kCollectionClose = "CollectionClose";
        constexpr const char* kFirstSectionHeader = "StatisticsSection1Header";

        constexpr int32_t kArrowFrame = 200;
        constexpr int32_t kArrowHold = 60;
        constexpr int32_t kSettleFrames = 40;  // a page's transition is over by then
        constexpr int32_t kClickFrames = 5;    // a click has been handled by then
        constexpr int32_t kGiveUpAfter = 3000;

        class MenuProbe : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_Wait;   // the update the current step waits for
            int32_t m_Shown;  // updates the awaited object has been showing, or the update a click is handled by
            int32_t m_Skip;   // 0 the tutorial's skip button not clicked, 1 pressed, 2 released
            float m_X;
            float m_Y;
        };

        void ProbeLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        bool Showing(const char* name)
        {
            ve::GameObject* go = ve::GameObject_Find(managed::StringNew(name));
            return go != nullptr && ve::GameObject_get_activeInHierarchy(go);
        }

        // A press at the object's centre; false when it does not show.
        bool Press(MenuProbe* self, const char* name)
        {
            ScreenRect rect;
            if (!Showing(name) || !FindScreenRect(name, rect))
                return false;
            self->m_X = rect.CentreX();
            self->m_Y = rect.CentreY();
            PushMouse("MenuProbe", MouseEvent::Press, self->m_X, self->m_Y);
            return true;
        }
        void Release(MenuProbe* self) { PushMouse("MenuProbe", MouseEvent::Release, self->m_X, self->m_Y); }

        // Counts the updates the object has shown in a row; true once it has settled.
        bool Settled(MenuProbe* self, const char* name)
        {
            self->m_Shown = Showing(name) ? self->m_Shown + 1 : 0;
            return self->m_Shown >= kSettleFrames;
        }

        void Finish(MenuProbe* self, const std::string& line)
        {
            ProbeLog(line);
            self->m_Step = 100;
            ve::Application_Quit();
        }

        void ProbeAwake(MenuProbe* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ProbeUpdate(MenuProbe* self)
        {
            if (self->m_Step >= 100)
                return;
            const int32_t update = ++self->m_Updates;
            if (update >= kGiveUpAfter)
            {
                Finish(self, "MenuProbe: gave up at step " + std::to_string(self->m_Step));
                return;
            }
            LobbyScreen* lobby = LobbyScreen_Find();
            DataStore* store = DataStore::GetInstance();
            const bool storeLive = ve::Object_op_Implicit(store) && store->save != nullptr;
            switch (self->m_Step)
            {
                case 0:  // the lobby shows and its start-up has run
                    if (SkipTheTutorial("MenuProbe", self->m_Skip))
                        return;
                    if (lobby == nullptr || !storeLive || !Settled(self, kNextArrow))
                        return;
                    {
                        const bool available = DailyRewardScreen_IsRewardAvailable();
                        ve::GameObject* badge = LobbyScreen_FindBadge(lobby, managed::StringNew(GameNames::kStatisticsBadge));
                        ProbeLog("MenuProbe: lobby ready at frame " + std::to_string(ve::Time_get_frameCount()));
                        ProbeLog(std::string("Daily: available ") + (available ? "true" : "false"));
                        ProbeLog(std::string("Lobby: statistics badge ") + (badge != nullptr && ve::GameObject_get_activeSelf(badge) ? "on" : "off"));
                        if (!available)
                        {
                            Finish(self, "MenuProbe: done");
                            return;
                        }
                    }
                    self->m_Step = 1;
                    return;
                case 1:
                    if (ve::Time_get_frameCount() < kArrowFrame)
                        return;
                    if (!Press(self, kNextArrow))
                    {
                        Finish(self, "MenuProbe: no next arrow");
                        return;
                    }
                    ProbeLog("MenuProbe: next arrow at frame " + std::to_string(ve::Time_get_frameCount()));
                    self->m_Wait = ve::Time_get_frameCount() + kArrowHold;
                    self->m_Step = 2;
                    return;
                case 2:
                    Release(self);
                    self->m_Shown = update + kClickFrames;
                    self->m_Step = 3;
                    return;
                case 3:
                    if (lobby == nullptr || update < self->m_Shown)
                        return;
                    ProbeLog(std::string("Lobby: target ") + (lobby->isLocked ? "locked" : "unlocked"));
                    self->m_Step = 4;
                    return;
                case 4:
                    if (ve::Time_get_frameCount() < self->m_Wait)
                        return;
                    if (!Press(self, kDailyRewardButton))
                    {
                        Finish(self, "MenuProbe: no daily reward button");
                        return;
                    }
                    self->m_Shown = 0;
                    self->m_Step = 5;
                    return;
                case 5:
                    Release(self);
                    self->m_Step = 6;
                    return;
                case 6:
                    if (!Settled(self, kFirstSlot))
                        return;
                    (void)Press(self, kFirstSlot);
                    self->m_Step = 7;
                    return;
                case 7:
                    Release(self);
                    self->m_Shown = update + kClickFrames;
                    self->m_Step = 8;
                    return;
                case 8:
                    if (!storeLive || update < self->m_Shown)
                        return;
                    if (!DailyRewardScreen_IsRewardAvailable())
                        ProbeLog("Daily: claimed " + std::to_string(store->save->dailyRewardDay) + " coins " +
                                 std::to_string(SaveData_GetCoins(store->save)));
                    else
                        ProbeLog("Daily: nothing claimed");
                    if (!Press(self, kDailyClose))
                    {
                        Finish(self, "MenuProbe: no close button on the daily reward page");
                        return;
                    }
                    self->m_Shown = 0;
                    self->m_Step = 9;
                    return;
                case 9:
                    Release(self);
                    self->m_Step = 20;
                    return;
                case 20:  // the collection, from the lobby
                    if (!Settled(self, kCollectionButton))
                        return;
                    (void)Press(self, kCollectionButton);
                    self->m_Shown = 0;
                    self->m_Step = 21;
                    return;
                case 21:
                    Release(self);
                    self->m_Step = 22;
                    return;
                case 22:
                    if (!Settled(self, kCollectionClose))
                        return;
                    if (CollectionScreen* page = CollectionScreen::GetInstance(); ve::Object_op_Implicit(page))
                        ProbeLog("Collection: enemies " + std::to_string(GameData::ListCount(page->enemyEntries)) + " items " +
                                 std::to_string(GameData::ListCount(page->itemEntries)) + " effects " +
                                 std::to_string(GameData::ListCount(page->effectEntries)));
                    if (!Press(self, kCollectionItemTab))
                    {
                        Finish(self, "MenuProbe: no item tab on the collection page");
                        return;
                    }
                    self->m_Step = 23;
                    return;
                case 23:
                    Release(self);
                    self->m_Shown = update + kClickFrames;
                    self->m_Step = 24;
                    return;
                case 24:
                    if (update < self->m_Shown)
                        return;
                    if (CollectionScreen* page = CollectionScreen::GetInstance(); ve::Object_op_Implicit(page) && ve::Object_op_Implicit(page->itemCard))
                        ProbeLog("Collection: item card " + GameData::TextOf(ve::UI::Text_get_text(page->itemCard->titleText)));
                    (void)Press(self, kCollectionClose);
                    self->m_Step = 25;
                    return;
                case 25:
                    Release(self);
                    self->m_Shown = 0;
                    self->m_Step = 10;
                    return;
                case 10:
                    if (!Settled(self, kStatisticsButton))
                        return;
                    (void)Press(self, kStatisticsButton);
                    self->m_Shown = 0;
                    self->m_Step = 11;
                    return;
                case 11:
                    Release(self);
                    self->m_Step = 12;
                    return;
                case 12:
                    if (!Settled(self, kStatisticsBack))
                        return;
                    ProbeLog("Statistics: shown");
                    if (!Press(self, kCharacterTab))
                    {
                        Finish(self, "MenuProbe: no character tab on the statistics page");
                        return;
                    }
                    self->m_Step = 13;
                    return;
                case 13:
                    Release(self);
                    self->m_Shown = update + kClickFrames;
                    self->m_Step = 14;
                    return;
                case 14:
                    if (update < self->m_Shown)
                        return;
                    if (LeaderboardPanel* panel = LeaderboardPanel::GetInstance(); ve::Object_op_Implicit(panel))
                        ProbeLog("Statistics: tab " + std::to_string(panel->currentTab));
                    if (!Press(self, kFirstSectionHeader))
                    {
                        Finish(self, "MenuProbe: no first section header on the statistics page");
                        return;
                    }
                    self->m_Step = 15;
                    return;
                case 15:
                    Release(self);
                    self->m_Shown = update + kClickFrames;
                    self->m_Step = 16;
                    return;
                case 16:
                    if (update < self->m_Shown)
                        return;
                    if (LeaderboardPanel* panel = LeaderboardPanel::GetInstance(); ve::Object_op_Implicit(panel))
                        ProbeLog(std::string("Statistics: section 1 ") + (panel->section1Open ? "open" : "closed"));
                    Finish(self, "MenuProbe: done");
                    return;
                default: return;
            }
        }
    }

    void DeclareMenuProbeScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<MenuProbe>(image, "PlayerTests", "MenuProbe", ClassOf<ve::MonoBehaviour>());
        script.Field("m_Updates", &MenuProbe::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Step", &MenuProbe::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Wait", &MenuProbe::m_Wait, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Shown", &MenuProbe::m_Shown, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Skip", &MenuProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_X", &MenuProbe::m_X, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Y", &MenuProbe::m_Y, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ProbeUpdate>("Update", kMethodPrivate);
    }
}
