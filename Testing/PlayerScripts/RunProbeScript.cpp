// PlayerTests.RunProbe, on the game bundle's "Driver" (--driver RunProbe): it keeps its game object
// across loads. It plays as a user would, through SDL's event queue only (a click is a press one
// frame and the release the next), and reads what the game shows and holds to log it:
// - on a fresh home's first start, whose launch opens the tutorial, it clicks the tutorial's skip
//   button, which leads to "Menu";
// - on a save without a played game, the lobby's play button at frame kPlayFrame (or as soon as it
//   shows after that); once the run's director plays it holds the fire key down for kFiringUpdates
//   updates (the guns fire down the track into the enemies ahead, whose kills score) and never
//   steers: the runner stands in the centre lane, where the turrets fire straight ahead, until it
//   falls. It clicks the button of any enemy or power-up card that comes up over the run, and the
//   continue offer's decline button ("RunProbe: the offer shows, charge C health H kills K", the
//   runner's charge and health and the enemies its guns killed, then "RunProbe: declining the
//   offer at frame <n>"); when the
//   game-over screen shows it logs "Run: score S coins C bonus B balance D at frame <n>" (the
//   director's score, run coins and bonus and the save's balance before the run is credited) and
//   kMenuAfter updates later clicks its menu button; back in the lobby it logs "RunProbe: lobby
//   again at frame <n>";
// - on a save with a played game (a later start on the same home), the lobby's statistics button
//   at kPlayFrame; when the statistics page shows it logs "Statistics: last S games N" (the save's
//   overall statistics).
// Either way it quits once its last line is logged; after kGiveUpAfter updates it logs the step it
// stands at, and the run's frame limit ends it. It writes nothing of the game's.
#include "Testing/PlayerScripts/RunProbeScript.h"

#include <SDL2/SDL_keycode.h>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    // Named: the unity build puts the other drivers' helpers beside these.
    namespace run_probe
    {
        namespace ve = VeltoEngine;

        // The objects the bundle's screens carry (Testing/ContentBuilder/Game/GameContentMenu.h,
        // GameContentHud.h).
        constexpr const char* kPlayButton = "LobbyPlayButton";
        constexpr const char* kStatisticsButton = "LobbyStatisticsButton";
        constexpr const char* kStatisticsPage = "StatisticsPage";
        constexpr const char* kGameOverMenuButton = "GameOverMenu";

        constexpr const char* kEnemyCard = "EnemyCardPanel";
        constexpr const char* kPowerUpCard = "PowerUpCardPanel";
        constexpr const char* kContinueDecline = "ContinueDecline";
        // The cards' button (GameContentPresent.h), in the layout's points from the bottom left.
        constexpr float kCardButtonX = 375, kCardButtonY = 215;

        constexpr int32_t kPlayFrame = 90;
        constexpr int32_t kFiringUpdates = 100000;
        constexpr int32_t kMenuAfter = 120;
        constexpr int32_t kGiveUpAfter = 3000;

        enum RunStep : int32_t
        {
            kWaitLobby = 0,
            kReleasePlay,
            kWaitRun,
            kRunning,
            kWaitSummary,
            kWaitMenuFrame,
            kReleaseMenu,
            kWaitLobbyAgain,
            kReleaseStatistics,
            kWaitStatistics,
            kDone,
        };

        class RunProbe : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_Skip;  // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            int32_t m_RunUpdates;  // updates since the run began
            int32_t m_Firing;      // 1 while the fire key is held
            int32_t m_Clicking;    // 1 while a click's press waits for its release
            int32_t m_SummaryUpdates;
            int32_t m_Declined;    // 1 once the offer's decline button was clicked
            float m_X;
            float m_Y;
        };

        int32_t Frame() { return ve::Time_get_frameCount(); }

        bool Showing(const char* name)
        {
            ve::GameObject* go = ve::GameObject_Find(managed::StringNew(name));
            return go != nullptr && ve::GameObject_get_activeInHierarchy(go);
        }

        bool Press(RunProbe* self, const char* name)
        {
            ScreenRect rect;
            if (!Showing(name) || !FindScreenRect(name, rect))
                return false;
            self->m_X = rect.CentreX();
            self->m_Y = rect.CentreY();
            PushMouse("RunProbe", MouseEvent::Press, self->m_X, self->m_Y);
            return true;
        }
        void Release(RunProbe* self) { PushMouse("RunProbe", MouseEvent::Release, self->m_X, self->m_Y); }

        bool ScreenOpen(const char* name)
        {
            UIScreenStack* stack = UIScreenStack::GetInstance();
            return ve::Object_op_Implicit(stack) && UIScreenStack_IsScreenOpen(stack, managed::StringNew(name));
        }

        SaveData* Save()
        {
            DataStore* store = DataStore::GetInstance();
            return ve::Object_op_Implicit(store) ? store->save : nullptr;
        }

        void ProbeAwake(RunProbe* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ProbeUpdate(RunProbe* self)
        {
            if (self->m_Step == kDone)
                return;
            if (++self->m_Updates == kGiveUpAfter)
                ScriptLog("RunProbe: gave up at step " + std::to_string(self->m_Step));
            GameDirector* director = GameDirector_Find();
            switch (self->m_Step)
            {
                case kWaitLobby:
                {
                    if (SkipTheTutorial("RunProbe", self->m_Skip))
                        return;
                    SaveData* save = Save();
                    if (Frame() < kPlayFrame || LobbyScreen_Find() == nullptr || save == nullptr || !ScreenOpen(GameNames::kMenuScreen))
                        return;
                    const bool played = save->overallStats != nullptr && save->overallStats->gamesPlayed > 0;
                    if (!Press(self, played ? kStatisticsButton : kPlayButton))
                        return;
                    ScriptLog(std::string("RunProbe: ") + (played ? "statistics" : "play") + " at frame " + std::to_string(Frame()));
                    self->m_Step = played ? kReleaseStatistics : kReleasePlay;
                    return;
                }
                case kReleasePlay:
                    Release(self);
                    self->m_Step = kWaitRun;
                    return;
                case kWaitRun:
                    // The level's director, its run begun.
                    if (director == nullptr || director->state != GameFlow::kStatePlaying)
                        return;
                    PushKey("RunProbe", SDLK_LCTRL, true, "Left Ctrl");
                    self->m_Firing = 1;
                    self->m_RunUpdates = 0;
                    ScriptLog("RunProbe: run begun at frame " + std::to_string(Frame()));
                    self->m_Step = kRunning;
                    return;
                case kRunning:
                {
                    ++self->m_RunUpdates;
                    if (director == nullptr)
                        return;
                    if (self->m_Clicking != 0)
                    {
                        Release(self);
                        self->m_Clicking = 0;
                        return;
                    }
                    if (self->m_Firing != 0 && self->m_RunUpdates >= kFiringUpdates)
                    {
                        PushKey("RunProbe", SDLK_LCTRL, false, "Left Ctrl");
                        self->m_Firing = 0;
                    }
                    if (ScreenOpen(GameNames::kDefeatScreen))
                    {
                        if (self->m_Firing != 0)
                            PushKey("RunProbe", SDLK_LCTRL, false, "Left Ctrl");
                        self->m_Firing = 0;
                        self->m_SummaryUpdates = 0;
                        self->m_Step = kWaitSummary;
                        return;
                    }
                    if (self->m_Declined == 0 && Press(self, kContinueDecline))
                    {
                        self->m_Declined = 1;
                        // What brought the runner down: its charge shot away, or its health run out
                        // with charge left; and what its guns brought down.
                        ve::MonoBehaviour* player = director->player;
                        const GameServices& services = GetGameServices();
                        const int32_t charge = ve::Object_op_Implicit(player) && services.getPlayerStatsCharge != nullptr ? services.getPlayerStatsCharge(player) : -1000;
                        const float health = ve::Object_op_Implicit(player) && services.getPlayerStatsHealth != nullptr ? services.getPlayerStatsHealth(player) : -1000.0f;
                        ScriptLog("RunProbe: the offer shows, charge " + std::to_string(charge) + " health " + std::to_string(int(health)) +
                                  " kills " + std::to_string(director->killedKinds0To4 + director->killedKinds5To8 + director->killedKinds9To14));
                        ScriptLog("RunProbe: declining the offer at frame " + std::to_string(Frame()));
                        self->m_Clicking = 1;
                        return;
                    }
                    // Twice a second, a look for a card over the run.
                    if (self->m_RunUpdates % 25 == 0 && (Showing(kEnemyCard) || Showing(kPowerUpCard)))
                    {
                        self->m_X = kCardButtonX * float(ve::Screen_get_width()) / kLayoutWidth;
                        self->m_Y = kCardButtonY * float(ve::Screen_get_height()) / kLayoutHeight;
                        PushMouse("RunProbe", MouseEvent::Press, self->m_X, self->m_Y);
                        self->m_Clicking = 1;
                    }
                    return;
                }
                case kWaitSummary:
                {
                    SaveData* save = Save();
                    if (director == nullptr || save == nullptr || !ScreenOpen(GameNames::kDefeatScreen) || !Showing(kGameOverMenuButton))
                        return;
                    ScriptLog("Run: score " + std::to_string(director->score) + " coins " + std::to_string(director->runCoins) + " bonus " +
                             std::to_string(director->bonusCoins) + " balance " + std::to_string(SaveData_GetCoins(save)) + " at frame " +
                             std::to_string(Frame()));
                    self->m_Step = kWaitMenuFrame;
                    return;
                }
                case kWaitMenuFrame:
                    if (++self->m_SummaryUpdates < kMenuAfter || !Press(self, kGameOverMenuButton))
                        return;
                    ScriptLog("RunProbe: game-over menu at frame " + std::to_string(Frame()));
                    self->m_Step = kReleaseMenu;
                    return;
                case kReleaseMenu:
                    Release(self);
                    self->m_Step = kWaitLobbyAgain;
                    return;
                case kWaitLobbyAgain:
                    if (LobbyScreen_Find() == nullptr || !ScreenOpen(GameNames::kMenuScreen) || !Showing(kPlayButton))
                        return;
                    LogAndQuit("RunProbe: lobby again at frame " + std::to_string(Frame()));
                    self->m_Step = kDone;
                    return;
                case kReleaseStatistics:
                    Release(self);
                    self->m_Step = kWaitStatistics;
                    return;
                case kWaitStatistics:
                {
                    SaveData* save = Save();
                    if (save == nullptr || save->overallStats == nullptr || !Showing(kStatisticsPage))
                        return;
                    LogAndQuit("Statistics: last " + std::to_string(save->overallStats->lastScore) + " games " +
                               std::to_string(save->overallStats->gamesPlayed));
                    self->m_Step = kDone;
                    return;
                }
                default:
                    return;
            }
        }
    }

    void DeclareRunProbeScript(managed::Image* image)
    {
        using namespace managed;
        using namespace run_probe;
        namespace ve = VeltoEngine;
        auto probe = DeclareClass<run_probe::RunProbe>(image, "PlayerTests", "RunProbe", ClassOf<ve::MonoBehaviour>());
        probe.Field("m_Updates", &run_probe::RunProbe::m_Updates, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Step", &run_probe::RunProbe::m_Step, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Skip", &run_probe::RunProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_RunUpdates", &run_probe::RunProbe::m_RunUpdates, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Firing", &run_probe::RunProbe::m_Firing, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Clicking", &run_probe::RunProbe::m_Clicking, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_SummaryUpdates", &run_probe::RunProbe::m_SummaryUpdates, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Declined", &run_probe::RunProbe::m_Declined, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_X", &run_probe::RunProbe::m_X, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Y", &run_probe::RunProbe::m_Y, kFieldPrivate | kFieldNotSerialized);
        probe.InstanceMethod<&run_probe::ProbeAwake>("Awake", kMethodPrivate);
        probe.InstanceMethod<&run_probe::ProbeUpdate>("Update", kMethodPrivate);
    }
}
