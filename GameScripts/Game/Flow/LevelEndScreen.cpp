/*
 * Shows the results of a finished level, pays the coins of goals reached for the first time, and
 * takes the player on to the menu or a new run. OnEnable hides the previous rewards and starts the
 * reward routine, which combines the run's figures from the current GameDirector, the goals from
 * the level definition and the paid marks from the level's saved record. The routine pays first
 * and then reveals the goals in turn, each with its own pop-in animation. Both buttons claim the
 * choice, have the run's results written, and only then leave or reset the run.
 */
#include "GameScripts/Game/Flow/LevelEndScreen.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    constexpr int32_t LekMouseControlMode = 3;
    constexpr int32_t LekCursorUnlocked = 0;

    // Gives null for a missing array or an index outside it, so a shorter array costs only the
    // parts it lacks. The cast is unchecked: T must be the element type the array was declared
    // with.
    template <class T>
    T* LeEntry(managed::Array* array, int32_t index)
    {
        if (array == nullptr || index < 0 || size_t(index) >= array->Length())
            return nullptr;
        return static_cast<T*>(array->Elements<managed::Object*>()[index]);
    }

    // A label that is not live is passed over, so a screen without one of these texts still shows
    // the others.
    void LeSetText(ve::UI::Text* text, const std::string& words)
    {
        if (Live(text))
            ve::UI::Text_set_text(text, Text(words));
    }

    // Goal numbers are positions in the level's stages: 0 is completing the run, 1 and 2 are its
    // two bonuses. Every other number falls to the last case, so callers must stay within 0 to 2.
    bool LeGoalReached(GameDirector* director, int32_t goal)
    {
        switch (goal)
        {
            case 0: return director->runCompleted;
            case 1: return director->runBonusA;
            default: return director->runBonusB;
        }
    }

    // Returns a reference, so the caller reads and sets the paid mark in the record itself. The
    // numbering must match LeGoalReached: goal 1 is runBonusA there and mark2 here.
    bool& LeGoalDone(LevelUnlock* record, int32_t goal)
    {
        switch (goal)
        {
            case 0: return record->mark1;
            case 1: return record->mark2;
            default: return record->mark3;
        }
    }

    // Plays the pop-in by applying PopInAt once per frame while t runs from 0 to 1. Since t grows
    // with the frame time, the animation lasts about 1 / kPopInSpeed seconds whatever the frame
    // rate.
    managed::Iterator LePopInSteps(ve::UI::Text* label)
    {
        GameFlow::SetActive(GameFlow::ObjectOf(label), true);
        float t = 0.0f;
        while (t < 1.0f)
        {
            // Tested on every pass, because the label can be destroyed while the routine waits for
            // the next frame.
            if (!Live(label))
                co_return;
            const GameFlow::PopInPose pose = GameFlow::PopInAt(t);
            ve::Transform* transform = ve::Component_get_transform(label);
            ve::Transform_set_localPosition(transform, ve::Vector3{0.0f, pose.height, 0.0f});
            ve::Transform_set_localScale(transform, ve::Vector3{pose.scale, pose.scale, pose.scale});
            // The colour is read back first so that only its alpha changes and the label keeps its
            // own tint.
            ve::Color colour = ve::UI::Graphic_get_color(label);
            colour.a = pose.alpha;
            ve::UI::Graphic_set_color(label, colour);
            t += ve::Time_get_deltaTime() * GameFlow::kPopInSpeed;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The buttons finish the run; the mode that opened the screen at the level's end has written it
    // already, and it is written once.
    void LeFinishRun()
    {
        GameDirector* director = GameDirector_Find();
        if (director != nullptr && !director->gameFinished)
            director->FinishGame();
    }

    // Works in three stages: find the level, its record and the director; fill the rows and pay;
    // reveal the goals. If a lookup fails, the routine logs it and ends with nothing paid or
    // marked.
    managed::Iterator LeRewardSteps(LevelEndScreen* self)
    {
        // The level is found by the active scene's name, so a level's definition must carry the
        // same name as its scene.
        ve::Scene active = ve::SceneManager_GetActiveScene();
        managed::String* scene = ve::Scene_get_name(&active);
        LogTool_Log(GameFlow::kLevelEndSceneText + GameFlow::ToStd(scene), 1, 12);
        LevelDefinition* level = DataStore_FindLevelByName(scene);
        if (level == nullptr)
        {
            LogTool_Log(GameFlow::kLevelEndNoLevelText + GameFlow::ToStd(scene), 4, 12);
            co_return;
        }
        LevelUnlock* record = DataStore_FindLevelUnlock(level->key);
        if (record == nullptr)
        {
            LogTool_Log(GameFlow::kLevelEndNoRecordText + GameFlow::ToStd(level->key), 4, 12);
            co_return;
        }
        GameDirector* director = GameDirector_Find();
        if (director == nullptr)
        {
            LogTool_Log(GameFlow::kLevelEndNoDirectorText, 4, 12);
            co_return;
        }
        LeSetText(self->scoreText, GameFlow::kLevelEndScorePrefix + std::to_string(director->score));
        // The run's coins line counts all the run paid: what it picked up, the achievements' bonus and
        // the goals' coins the rows below list (paid now, not those paid before).
        int32_t goalsPaid = 0;
        // Marks the goals that passed the checks below; the reveal loop relies on it when it reads
        // a goal's stage without testing for null.
        bool shown[GameFlow::kLevelGoalCount] = {};
        for (int32_t goal = 0; goal < GameFlow::kLevelGoalCount; ++goal)
        {
            if (!LeGoalReached(director, goal))
                continue;
            LevelStage* reward = LeEntry<LevelStage>(level->stages, goal);
            ve::UI::Text* label = LeEntry<ve::UI::Text>(self->rewardLabels, goal);
            // Skipped before the paid mark is touched, so a goal that cannot be shown stays unpaid
            // and can still be paid another time.
            if (reward == nullptr || !Live(label))
            {
                LogTool_Log(GameFlow::kLevelEndNoGoalPartText + std::to_string(goal), 5, 12);
                continue;
            }
            // The row's text depends on the mark's old value, so it is set before the mark
            // changes. For a reward of 250, the first time the row and label show 250 and the
            // balance grows by 250; the next time the row shows the paid-before text, the label is
            // empty and nothing is added.
            bool& done = LeGoalDone(record, goal);
            LeSetText(LeEntry<ve::UI::Text>(self->goalNames, goal), GameFlow::ToStd(reward->stageA));
            LeSetText(LeEntry<ve::UI::Text>(self->goalCoins, goal),
                      done ? std::string(GameFlow::kLevelEndPaidBefore)
                           : GameFlow::kLevelEndPaidPrefix + std::to_string(int32_t(reward->stageB)) + GameFlow::kLevelEndPaidSuffix);
            if (!done)
            {
                done = true;
                const int32_t amount = int32_t(reward->stageB);
                ve::UI::Text_set_text(label, Text(std::to_string(amount)));
                SaveData* save = DataStore::GetInstance()->save;
                SaveData_SetCoins(save, SaveData_GetCoins(save) + amount);
                goalsPaid += amount;
                LogTool_LogPlain(GameFlow::kLevelEndPaidText + std::to_string(amount) + GameFlow::kLevelEndPaidInfix +
                                 GameFlow::ToStd(reward->stageA));
            }
            else
            {
                ve::UI::Text_set_text(label, Text(""));
            }
            shown[goal] = true;
        }
        // With 40 coins picked up, a bonus of 10 and 250 paid for goals now, this shows 300, while
        // the line below it splits out only the 40 and the 10.
        LeSetText(self->coinsText, GameFlow::kLevelEndCoinsPrefix + std::to_string(director->runCoins + director->bonusCoins + goalsPaid));
        LeSetText(self->coinsFromText, GameFlow::kLevelEndPickedUpPrefix + std::to_string(director->runCoins) + GameFlow::kLevelEndAchievementsInfix +
                                           std::to_string(director->bonusCoins));
        // One save covers the marks and the coins together, ahead of the first wait. Closing the
        // screen during the reveal therefore cannot lose a payment or separate it from its mark.
        DataStore_Save();
        for (int32_t goal = 0; goal < GameFlow::kLevelGoalCount; ++goal)
        {
            if (!shown[goal])
                continue;
            GameFlow::SetActive(LeEntry<ve::GameObject>(self->goalBadges, goal), true);
            // All goals share this caption, so each reveal replaces the name before it and the
            // last one stays.
            if (Live(self->rewardCaption))
                ve::UI::Text_set_text(self->rewardCaption, LeEntry<LevelStage>(level->stages, goal)->stageA);
            (void)ve::MonoBehaviour_StartCoroutine(self, LevelEndScreen_PopIn(LeEntry<ve::UI::Text>(self->rewardLabels, goal)));
            // The pop-in runs as its own routine, so this delay alone sets the pace: with goals 0
            // and 1 reached and a delay of 3, they appear at about 0 and 3 seconds.
            if (goal < GameFlow::kLevelGoalCount - 1)
                co_yield ve::NewWaitForSeconds(self->revealDelay);
        }
    }
}

namespace GameFlow
{
    // The label rises steadily while it fades in until t = 0.5 and out again after it. Scale
    // starts at 0.2 and is full from t = 0.8, where the interpolation clamps. At t = 0.25 the
    // height is a quarter of kPopInRise, the scale 0.45 and the alpha 0.5; at t = 0.75 the alpha
    // is 0.5 again.
    PopInPose PopInAt(float t)
    {
        const float alpha = t < 0.5f ? ve::Mathf_Lerp(0.0f, 1.0f, 2.0f * t) : ve::Mathf_Lerp(1.0f, 0.0f, (t - 0.5f) * 2.0f);
        return PopInPose{ve::Mathf_Lerp(0.0f, kPopInRise, t), ve::Mathf_Lerp(0.0f, 1.0f, t + 0.2f), alpha};
    }
}

void LevelEndScreen_ctor(LevelEndScreen* self) { self->revealDelay = 3.0f; }

void LevelEndScreen::OnEnable()
{
    const GameServices& services = GameFlow::Services();
    // In this mode the cursor is locked for play, and the screen's buttons need it free.
    if (services.getInputHubControlMode != nullptr && services.getInputHubControlMode() == LekMouseControlMode)
        ve::Cursor_set_lockState(LekCursorUnlocked);
    if (GameFlow::ScreenStackPresent() && services.uiScreenStackClearHistory != nullptr)
        services.uiScreenStackClearHistory(services.getUIScreenStack());
    // Badges and labels are hidden before the routine starts, because it only switches on what was
    // reached and would leave an earlier showing's rewards visible. The badge count drives the
    // loop, so labels beyond it are not touched.
    const int32_t badges = goalBadges != nullptr ? int32_t(goalBadges->Length()) : 0;
    for (int32_t i = 0; i < badges; ++i)
    {
        GameFlow::SetActive(LeEntry<ve::GameObject>(goalBadges, i), false);
        GameFlow::SetActive(GameFlow::ObjectOf(LeEntry<ve::UI::Text>(rewardLabels, i)), false);
    }
    if (Live(rewardCaption))
        ve::UI::Text_set_text(rewardCaption, Text(""));
    (void)ve::MonoBehaviour_StartCoroutine(this, RewardRoutine());
}

void LevelEndScreen::QuitToMenu()
{
    // Nothing happens unless the choice is granted. The Escape key reaches this method through
    // Update, so it passes the same gate as the button.
    if (!GameScreens::TakeChoice(this))
        return;
    const GameServices& services = GameFlow::Services();
    if (services.soundBoardStopAll != nullptr)
        services.soundBoardStopAll();
    if (FlowData::AnalyticsPresent())
        FlowData::LogEvent(GameFlow::kLeaveRunEvent, GameFlow::kLeaveRunParameter, GameFlow::kLeaveRunQuit);
    else
        LogTool_Log(GameFlow::kLevelEndNoFacadeText, 5, 12);
    LeFinishRun();
    (void)ve::MonoBehaviour_StartCoroutine(this, GameFlow::ReturnToMenuRoutine());
}

void LevelEndScreen::Restart()
{
    if (!GameScreens::TakeChoice(this))
        return;
    if (FlowData::AnalyticsPresent())
        FlowData::LogEvent(GameFlow::kLeaveRunEvent, GameFlow::kLeaveRunParameter, GameFlow::kLeaveRunRestart);
    // This must come before the restart, which zeroes the distance and progress and resets the run
    // state.
    LeFinishRun();
    LevelEndScreen_RestartRun();
}

void LevelEndScreen::Update()
{
    if (GameFlow::EscapeWithoutTutorial())
        QuitToMenu();
}

managed::Object* LevelEndScreen::RewardRoutine()
{
    // The receiver is checked at the call itself, before a routine is created for it.
    ve::RequireReceiver(this);
    return LeRewardSteps(this).Get();
}

// Clears away the old run, lays a new track, opens the HUD and resets the director, in that order.
// It needs no screen instance. Services tested for null on their own are optional and skipped when
// absent; the prefab pool and the track manager are required.
void LevelEndScreen_RestartRun()
{
    const GameServices& services = GameFlow::Services();
    if (services.inputHubRefreshControls != nullptr)
        services.inputHubRefreshControls();
    if (services.spawnedObjectRemoveLive != nullptr)
    {
        for (int32_t kind = 0; kind < 3; ++kind)
            services.spawnedObjectRemoveLive(kind);
    }
    GameDirector* director = GameDirector_Find();
    if (director != nullptr && Live(director->player) && services.playerControllerResetForNewGame != nullptr)
        services.playerControllerResetForNewGame(director->player);
    if (services.activeItemsHideItemButtons != nullptr)
        services.activeItemsHideItemButtons();
    // Both are checked before either is called, so a missing track manager cannot leave the pool
    // emptied with no new track laid.
    if (services.prefabPoolDespawnAll == nullptr || services.trackManagerResetPieces == nullptr)
        managed::RaiseNullReference("no prefab pool or track manager for the restart");
    // As the game-over restart: the new chain is chosen at the new run's difficulty.
    if (director != nullptr)
    {
        director->progress = 0.0f;
        director->distance = 0.0f;
    }
    // The director's progress and distance have to be zero by this point; ResetRunState runs only
    // after the track is laid, too late for the choice of pieces.
    services.prefabPoolDespawnAll();
    services.trackManagerResetPieces();
    if (services.segmentChainClear != nullptr)
        services.segmentChainClear();
    GameFlow::OpenScreen(GameNames::kHudScreen);
    // A virtual call, so a run mode's own reset takes effect here.
    if (director != nullptr)
        director->ResetRunState();
    // Comes last, so the game clock returns to normal speed only when the new run is set up.
    GameFlow::SetGameTimeScale(1.0f);
}

managed::Object* LevelEndScreen_PopIn(ve::UI::Text* label) { return LePopInSteps(label).Get(); }

void DeclareLevelEndScreenClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto screen = DeclareClass<LevelEndScreen>(image, "", "LevelEndScreen", ClassOf<ve::MonoBehaviour>());
    screen.Field("rewardCaption", &LevelEndScreen::rewardCaption);
    screen.Field("revealDelay", &LevelEndScreen::revealDelay);
    // The element classes are spelled out for the array fields and must agree with the types
    // LeEntry is asked for, since its cast would not notice a difference.
    screen.FieldOf("goalBadges", &LevelEndScreen::goalBadges, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    screen.FieldOf("rewardLabels", &LevelEndScreen::rewardLabels, TypeRef{ArrayClassOf(ClassOf<ve::UI::Text>(), 1)});
    screen.FieldOf("goalNames", &LevelEndScreen::goalNames, TypeRef{ArrayClassOf(ClassOf<ve::UI::Text>(), 1)});
    screen.FieldOf("goalCoins", &LevelEndScreen::goalCoins, TypeRef{ArrayClassOf(ClassOf<ve::UI::Text>(), 1)});
    screen.FieldOf("scoreText", &LevelEndScreen::scoreText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.FieldOf("coinsText", &LevelEndScreen::coinsText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.FieldOf("coinsFromText", &LevelEndScreen::coinsFromText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.InstanceMethod<&LevelEndScreen_ctor>(".ctor");
    screen.Method<&LevelEndScreen::OnEnable>("OnEnable", kMethodPrivate);
    screen.Method<&LevelEndScreen::QuitToMenu>("QuitToMenu");
    screen.Method<&LevelEndScreen::Restart>("Restart");
    screen.Method<&LevelEndScreen::Update>("Update", kMethodPrivate);
    screen.Method<&LevelEndScreen::RewardRoutine>("RewardRoutine").Returns(enumerator);
    screen.Method<&LevelEndScreen_RestartRun>("RestartRun");
    screen.Method<&LevelEndScreen_PopIn>("PopIn").Returns(enumerator);
}
