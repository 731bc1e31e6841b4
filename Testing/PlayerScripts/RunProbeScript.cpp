// PlayerTests.RunProbe, on the game bundle's "Driver" (--driver RunProbe): it keeps its game object
// across loads. It clicks as a user would, through SDL's event queue (a press one frame, the release
// the next):
// - on a fresh home's first start, whose launch opens the tutorial, the tutorial's skip button,
//   which leads to "Menu";
// - on a save without a played game, the lobby's play button at frame kPlayFrame (or as soon as it
//   shows after that); when the run begins it adds kRunPoints points through the director's
//   AddPoints and keeps the player's charge full until kKillFrame; from kKillFrame on, once the
//   director plays, it calls the player's HazardKill ("RunProbe: hazard kill at frame <n>");
//   when the game-over screen shows it logs "Run: score S coins C bonus B balance D" (the
//   director's score, run coins and bonus and the save's balance before the run is credited) and
//   at kMenuFrame clicks its menu button; back in the lobby it logs "RunProbe: lobby again at frame
//   <n>";
// - on a save with a played game (a later start on the same home), the lobby's statistics button
//   at kPlayFrame; when the statistics page shows it logs "Statistics: last S games N" (the save's
//   overall statistics).
// Either way it quits once its last line is logged; after kGiveUpAfter updates it logs the step it
// stands at, and the run's frame limit ends it.
#include "Testing/PlayerScripts/RunProbeScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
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

        constexpr int32_t kPlayFrame = 90;
        constexpr int32_t kKillFrame = 400;
        constexpr int32_t kMenuFrame = 560;
        constexpr int32_t kRunPoints = 120;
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
                    director->AddPoints(kRunPoints);
                    ScriptLog("RunProbe: run begun at frame " + std::to_string(Frame()));
                    self->m_Step = kRunning;
                    return;
                case kRunning:
                {
                    if (director == nullptr)
                        return;
                    ve::MonoBehaviour* player = director->player;
                    const GameServices& services = GetGameServices();
                    if (Frame() < kKillFrame)
                    {
                        if (ve::Object_op_Implicit(player) && services.setPlayerStatsCharge != nullptr && services.getPlayerStatsChargeCapacity != nullptr)
                            services.setPlayerStatsCharge(player, services.getPlayerStatsChargeCapacity(player));
                        return;
                    }
                    if (director->state != GameFlow::kStatePlaying || !ve::Object_op_Implicit(player))
                        return;
                    ScriptLog("RunProbe: hazard kill at frame " + std::to_string(Frame()));
                    PlayerController_HazardKill(static_cast<PlayerController*>(player));
                    self->m_Step = kWaitSummary;
                    return;
                }
                case kWaitSummary:
                {
                    SaveData* save = Save();
                    if (director == nullptr || save == nullptr || !ScreenOpen(GameNames::kDefeatScreen) || !Showing(kGameOverMenuButton))
                        return;
                    ScriptLog("Run: score " + std::to_string(director->score) + " coins " + std::to_string(director->runCoins) + " bonus " +
                             std::to_string(director->bonusCoins) + " balance " + std::to_string(SaveData_GetCoins(save)));
                    self->m_Step = kWaitMenuFrame;
                    return;
                }
                case kWaitMenuFrame:
                    if (Frame() < kMenuFrame || !Press(self, kGameOverMenuButton))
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
        probe.Field("m_X", &run_probe::RunProbe::m_X, kFieldPrivate | kFieldNotSerialized);
        probe.Field("m_Y", &run_probe::RunProbe::m_Y, kFieldPrivate | kFieldNotSerialized);
        probe.InstanceMethod<&run_probe::ProbeAwake>("Awake", kMethodPrivate);
        probe.InstanceMethod<&run_probe::ProbeUpdate>("Update", kMethodPrivate);
    }
}
