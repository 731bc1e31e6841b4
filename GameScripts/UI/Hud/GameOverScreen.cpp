/*
 * Runs the summary shown after a run: it counts the run's coins and then its bonus onto the saved
 * balance, lines up the badges of the achievements unlocked in the run, and types out an offer
 * when the balance reaches the price of the next character. Prepare puts the screen in its
 * starting state and ShowSummary starts the count, which in turn starts the badge row. The
 * routines take the run's figures from the game director and the achievement tracker. Restart and
 * QuitToMenu first finish a run that is not yet finished, then either reset the world for a new
 * run or load the menu scene.
 */
#include "GameScripts/UI/Hud/GameOverScreen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    std::string OverNumber(int32_t value) { return std::to_string(value); }

    // A bar that is not live is skipped, so the count goes on with its texts alone.
    void OverSetFill(ve::UI::ImageGraphic* bar, float fill)
    {
        if (Live(bar))
            ve::UI::Image_set_fillAmount(bar, fill);
    }

    // The collected share of the run's earnings; a run that earned nothing leaves the bars at 0.
    float OverShare(int32_t part, int32_t earned) { return earned > 0 ? float(part) / float(earned) : 0.0f; }

    AchievementTracker* OverTracker() { return AchievementTracker_Find(); }
    // Without a tracker the count is 0, which makes the bonus count complete in one step. The same
    // number sets the length of the bonus count and the spacing of the badge row.
    int32_t OverRunUnlocks()
    {
        AchievementTracker* tracker = OverTracker();
        return tracker != nullptr ? tracker->CountRunUnlocks() : 0;
    }

    // Both buttons log the same event and parameter, and only the value tells a restart from a
    // return to the menu. Without live analytics nothing is logged here.
    void OverLogEvent(const char* value)
    {
        AnalyticsFacade* analytics = AnalyticsFacade::GetInstance();
        if (Live(analytics))
            AnalyticsFacade_LogEvent(analytics, Text(GameFlow::kGameStartEvent), Text(GameFlow::kGameStartParameter), Text(value));
    }

    // The saved balance the run's earnings are counted onto. A run its mode finished at the level's
    // end (the result screen) has had them credited already: they come off the balance again, so
    // that the summary's total is the balance the run leaves, not that plus the run once more.
    int32_t OverBalanceBeforeRun(const GameDirector* director)
    {
        SaveData* save = Save();
        const int32_t saved = save != nullptr ? SaveData_GetCoins(save) : 0;
        if (director == nullptr || !director->gameFinished)
            return saved;
        // With 500 saved after a finished run of 30 coins and 10 bonus, the count starts at 500 -
        // 40 = 460 and ends at 500 again. The floor of 0 keeps a balance smaller than the run's
        // earnings from showing as negative.
        return std::max(0, saved - (director->runCoins + director->bonusCoins));
    }

    // The summary's buttons finish a run that ended with the player down; one its mode already
    // finished at the level's end is written once, there.
    void OverFinishRun()
    {
        // Testing gameFinished keeps a run that is already finished from being finished a second
        // time.
        GameDirector* director = GameDirector_Find();
        if (director != nullptr && !director->gameFinished)
            director->FinishGame();
    }

    // Counts in two stages, the run's coins and then the bonus, yielding once per frame. With 30
    // run coins and 10 bonus the first bar ends at 0.75 and the bonus bar goes from 0.75 to 1.
    managed::Iterator OverCountUp(GameOverScreen* self)
    {
        GameDirector* director = GameDirector_Find();
        // The balance and the earnings are read once, before the first yield, so a change to the
        // save or the director during the count does not make the shown total jump.
        const int32_t balance = OverBalanceBeforeRun(director);
        const int32_t run = director != nullptr ? director->runCoins : 0;
        const int32_t bonus = director != nullptr ? director->bonusCoins : 0;
        const int32_t earned = run + bonus;
        float t = 0.0f;
        // A duration of 0 or less gives an infinite rate, meaning the stage is done in one step.
        float rate = self->countDuration > 0.0f ? 1.0f / self->countDuration : std::numeric_limits<float>::infinity();
        int32_t shownRun = 0;
        while (t < 1.0f)
        {
            shownRun = int32_t(ve::Mathf_Lerp(0.0f, float(run), t));
            // The infinite rate is tested for and never multiplied, because infinity times a delta
            // time of 0 is not a number. The coin texts use t from before this step and the bar
            // uses it from after.
            t = std::isinf(rate) ? 1.0f : t + rate * ve::Time_get_deltaTime();
            SetText(self->totalCoinsText, OverNumber(balance + shownRun));
            SetText(self->runCoinsText, OverNumber(shownRun));
            OverSetFill(self->runCoinsBar, ve::Mathf_Lerp(0.0f, OverShare(run, earned), t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The last step can carry t past 1 and the texts run one step behind, so the exact end
        // values are written once more. They come from the integers, free of the rounding of the
        // float interpolation.
        OverSetFill(self->runCoinsBar, OverShare(run, earned));
        SetText(self->runCoinsText, OverNumber(run));
        SetText(self->totalCoinsText, OverNumber(balance + run));
        t = 0.0f;
        int32_t shownBonus = 0;
        LogTool_LogPlain(GameOverText::kShares + std::to_string(OverShare(run, earned)) + GameOverText::kBonusShare +
                         std::to_string(OverShare(bonus, earned)));
        // A run without a bonus ends here, so the badge row is not started and the bonus bar stays
        // as ResetBadges left it.
        if (bonus <= 0)
            co_return;
        // The bonus count lasts one badge delay for each unlock, to keep pace with the badge row:
        // 3 unlocks at 0.4 s take 1.2 s, a rate of about 0.83 per second.
        const int32_t unlocked = OverRunUnlocks();
        // No unlocked achievement: the bonus completes in its first frame.
        rate = unlocked > 0 && self->badgeDelay > 0.0f ? 1.0f / (self->badgeDelay * float(unlocked)) : std::numeric_limits<float>::infinity();
        // The pause comes before the badge routine starts, so the first badge and the first bonus
        // step begin together.
        co_yield ve::NewWaitForSeconds(GameOverText::kBonusPause);
        (void)ve::MonoBehaviour_StartCoroutine(self, GameOverScreen_BadgeRoutine(self));
        while (t < 1.0f)
        {
            shownBonus = int32_t(ve::Mathf_Lerp(0.0f, float(bonus), t));
            t = std::isinf(rate) ? 1.0f : t + rate * ve::Time_get_deltaTime();
            SetText(self->totalCoinsText, OverNumber(balance + run + shownBonus));
            SetText(self->runCoinsText, OverNumber(run + shownBonus));
            // The bonus bar's fill includes the run's share, so it grows on from where the run's
            // bar stopped and does not start from 0.
            OverSetFill(self->bonusBar, OverShare(run, earned) + ve::Mathf_Lerp(0.0f, OverShare(bonus, earned), t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        SetText(self->runCoinsText, OverNumber(run + bonus));
        SetText(self->totalCoinsText, OverNumber(balance + run + bonus));
        // The two shares add up to the whole of the earnings, so the full bar is set directly and
        // not as a rounded sum.
        OverSetFill(self->bonusBar, 1.0f);
    }

    // A badge's name (the first text under it) stands below it on the row's odd places and as far
    // above it on the even ones: names two places wide keep clear of their neighbours on a full row.
    void OverPlaceName(ve::GameObject* badge, int32_t slot)
    {
        auto* name = ve::GameObject_GetComponentInChildren<ve::UI::Text>(badge, true);
        if (!Live(name))
            return;
        ve::RectTransform* rect = ve::UI::Graphic_get_rectTransform(name);
        ve::Vector2 at = ve::RectTransform_get_anchoredPosition(rect);
        // Taking the absolute value first makes the side depend on the slot alone. A name at -40
        // stays at -40 in slot 1 and goes to 40 in slot 2, whatever side an earlier run left it
        // on.
        at.y = slot % 2 == 0 ? std::abs(at.y) : -std::abs(at.y);
        ve::RectTransform_set_anchoredPosition(rect, at);
    }

    // Shows the badges one after another, spread evenly about the middle of the row, and waits
    // badgeDelay after each.
    managed::Iterator OverBadges(GameOverScreen* self)
    {
        const float width = 2.0f * self->badgeRowHalfWidth;
        const int32_t unlocked = OverRunUnlocks();
        // Dividing by one more than the count leaves a gap at both ends. With a half width of 340
        // and 3 unlocks the spacing is 680 / 4 = 170, which puts the badges at -170, 0 and 170; a
        // single badge gets 340 and lands at 0. The count has to match the flagged slots walked
        // below, or the row is off centre.
        const float spacing = width / float(unlocked + 1);
        int32_t slot = 1;
        // The order list holds positions counted from 1, while the tracker's slots are indexed
        // from 0. Its order decides which badge stands further left.
        for (int32_t position : GameOverText::kBadgeOrder)
        {
            // The tracker is looked up again on each pass, since it may have gone during the wait
            // after the previous badge.
            AchievementTracker* tracker = OverTracker();
            if (tracker == nullptr)
                co_return;
            AchievementSlot* record = tracker->slots[position - 1];
            // Slots without an unlock in this run take no place in the row: slot moves on only
            // after a badge has been shown.
            if (record == nullptr || !record->runFlag)
                continue;
            LogTool_Log(GameOverText::kBadgeShown + std::to_string(position), 3, 12);
            auto* badgeObject = static_cast<ve::GameObject*>(record->displayRef);
            if (!Live(badgeObject))
                co_return;
            // ResetBadges turned the badge's object off, so it is turned on before its badge
            // component is told to show.
            ve::GameObject_SetActive(badgeObject, true);
            auto* badge = static_cast<AchievementBadge*>(ve::GameObject_GetComponent(badgeObject, ve::TypeOf<AchievementBadge>()));
            if (!Live(badge))
                co_return;
            AchievementBadge_Show(badge, record->level + 1, spacing * float(slot) - self->badgeRowHalfWidth, self->badgeRowY, self->badgeDelay);
            OverPlaceName(badgeObject, slot);
            slot += 1;
            co_yield ve::NewWaitForSeconds(self->badgeDelay);
        }
    }

    // Types the offer one character at a time over kTypingSeconds. A message of 10 characters
    // shows its first 1 to 9 characters, each for a tenth of that time, and then the whole
    // message.
    managed::Iterator OverTypeOffer(GameOverScreen* self)
    {
        if (!Live(self->offerText))
            co_return;
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->offerText), true);
        const int32_t length = self->offerMessage != nullptr ? managed::StringGetLength(self->offerMessage) : 0;
        const float perChar = length > 0 ? GameOverText::kTypingSeconds / float(length) : 0.0f;
        for (int32_t c = 1; c < length; ++c)
        {
            // The text may have been destroyed during the wait, so it is tested again before each
            // write.
            if (!Live(self->offerText))
                co_return;
            ve::UI::Text_set_text(self->offerText, managed::StringNewUtf16(managed::StringGetChars(self->offerMessage), c));
            co_yield ve::NewWaitForSeconds(perChar);
        }
        // The whole message is set outside the loop, which also covers messages of one character
        // or none, for which the loop does not run.
        if (Live(self->offerText))
            ve::UI::Text_set_text(self->offerText, self->offerMessage != nullptr ? self->offerMessage : Text(""));
    }

    // The loading screen is opened before the load starts and closed only after the menu scene is
    // in and one more frame has ended, so it covers the change of scene.
    managed::Iterator OverLoadMenu()
    {
        LogTool_Log(GameOverText::kMenuLoading, 3, 20);
        OpenScreen(GameNames::kLoadingScreen);
        co_yield ve::SceneManager_LoadSceneAsync(Text(GameNames::kMenuScene));
        LogTool_Log(GameOverText::kMenuLoaded, 3, 20);
        co_yield ve::NewWaitForEndOfFrame();
        // Normal speed is set before the menu screen opens, so the menu does not inherit the time
        // scale the run ended with.
        GameFlow::SetGameTimeScale(1.0f);
        CloseScreen(GameNames::kLoadingScreen);
        OpenScreen(GameNames::kMenuScreen);
        LogTool_Log(GameOverText::kMenuShown, 3, 20);
    }
}

// The defaults give a count of one second, 0.4 s for each badge and a badge row reaching from -340
// to 340 at a height of -77.
void GameOverScreen_ctor(GameOverScreen* self)
{
    self->countDuration = 1.0f;
    self->badgeDelay = 0.4f;
    self->badgeRowHalfWidth = 340.0f;
    self->badgeRowY = -77.0f;
    self->offerMessage = Text(GameOverText::kOfferMessage);
}

// Starts the visible summary. Prepare has to come before it, because the reset there empties the
// bars and hides the badges that the count fills and shows.
void GameOverScreen_ShowSummary(GameOverScreen* self)
{
    if (UIScreenStack* stack = UIScreenStack::GetInstance(); Live(stack))
        UIScreenStack_ClearHistory(stack);
    const GameServices& services = GetGameServices();
    // All sounds are stopped before the jingle is played; the other way round the stop would cut
    // the jingle off too.
    if (services.soundBoardStopAll != nullptr)
        services.soundBoardStopAll();
    if (services.soundBoardPlayOneShot != nullptr)
        services.soundBoardPlayOneShot(self->jingle, 1.0f);
    GameDirector* director = GameDirector_Find();
    // Without a director, a score text or a total text there is no count, though the history is
    // cleared and the sounds are changed by then.
    if (director == nullptr || !Live(self->scoreText) || !Live(self->totalCoinsText))
        return;
    SetText(self->scoreText, GameOverText::kScorePrefix + std::to_string(director->score));
    (void)ve::MonoBehaviour_StartCoroutine(self, GameOverScreen_CountUpRoutine(self));
}

// Decides on the offer, empties the bars, hides the badges, shows the buttons and fills in the
// reason the run ended. The offer and reason texts are optional, and the rest is prepared without
// them.
void GameOverScreen_Prepare(GameOverScreen* self)
{
    if (Live(self->offerText))
        GameOverScreen_CheckNextCharacter(self);
    GameOverScreen_ResetBadges(self);
    SetActive(self->buttonGroup, true);
    if (Live(self->reasonText))
        SetText(self->reasonText, GameFlow::RunEndWords());
}

// Starts typing the offer if the balance including this run covers the character after the last
// owned one, and blanks the offer text if not.
void GameOverScreen_CheckNextCharacter(GameOverScreen* self)
{
    BalanceTables* tables = Definitions();
    const int32_t count = tables != nullptr ? ListCount(tables->characterDefs) : 0;
    // The search keeps the highest owned index and does not stop at the first gap: with characters
    // 0 and 2 of 5 owned, next is 3. With none owned, -1 + 1 gives the first character.
    int32_t lastOwned = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* definition = static_cast<CharacterDefinition*>(ListItem(tables->characterDefs, i));
        if (definition != nullptr && DataStore_FindOwnedCharacter(definition->key) != nullptr)
            lastOwned = i;
    }
    GameDirector* director = GameDirector_Find();
    const int32_t earned = director != nullptr ? director->runCoins + director->bonusCoins : 0;
    const int32_t next = lastOwned + 1;
    // This holds when the last character is owned and also when there are no definitions, as count
    // is then 0. Past this point tables is therefore not null.
    if (next >= count)
    {
        SetText(self->offerText, "");
        LogTool_Log(GameOverText::kNoNextCharacter, 5, 12);
        return;
    }
    auto* definition = static_cast<CharacterDefinition*>(ListItem(tables->characterDefs, next));
    const int32_t price = definition != nullptr ? definition->price : 0;
    const int32_t balance = OverBalanceBeforeRun(director);
    const std::string detail = std::to_string(balance) + GameOverText::kOfferEarned + std::to_string(earned) + GameOverText::kOfferCharacter +
                               ToStd(definition != nullptr ? definition->key : nullptr) + GameOverText::kOfferPrice + std::to_string(price);
    // The balance excludes this run's earnings, so they are added exactly once. A balance of 460
    // with 40 earned meets a price of 500, since equality is enough.
    if (earned + balance < price)
    {
        LogTool_Log(GameOverText::kOfferShort + detail, 5, 12);
        SetText(self->offerText, "");
        return;
    }
    LogTool_Log(GameOverText::kOfferReached + detail, 6, 12);
    (void)ve::MonoBehaviour_StartCoroutine(self, GameOverScreen_TypeOfferRoutine(self));
}

// Walks the same positions as the badge routine, so each badge that routine can turn on is turned
// off here. The bars are emptied even when there is no tracker.
void GameOverScreen_ResetBadges(GameOverScreen* self)
{
    if (AchievementTracker* tracker = OverTracker())
        for (int32_t position : GameOverText::kBadgeOrder)
            if (AchievementSlot* record = tracker->slots[position - 1]; record != nullptr)
                SetActive(static_cast<ve::GameObject*>(record->displayRef), false);
    OverSetFill(self->bonusBar, 0.0f);
    OverSetFill(self->runCoinsBar, 0.0f);
}

void GameOverScreen_Restart(GameOverScreen* self)
{
    // A press that is not accepted as the screen's choice does nothing: no event is logged and the
    // run is not finished.
    if (!UIScreen_TakeChoice(self))
        return;
    OverLogEvent(GameOverText::kRestartValue);
    // The run is finished before the new game starts, because StartNewGame resets the distance,
    // the progress and the rest of the director's run state.
    OverFinishRun();
    GameOverScreen_StartNewGame();
}

// Puts the world back to the start of a run without loading a scene. It takes no screen, so it can
// be called without a game over screen.
void GameOverScreen_StartNewGame()
{
    const GameServices& services = GetGameServices();
    // All three objects are looked up and tested before anything is changed, so a failed start
    // does not leave a half-reset world. Only the first one missing is named in the log.
    GameDirector* director = GameDirector_Find();
    UIScreenStack* stack = UIScreenStack::GetInstance();
    TimeScaler* clock = TimeScaler::GetInstance();
    // Without these a new run cannot start: say which and leave the world as it is.
    const char* missing = director == nullptr ? "a game director"
                          : !Live(stack)      ? "a screen stack"
                          : !Live(clock)      ? "a time scaler"
                                              : nullptr;
    if (missing != nullptr)
    {
        LogTool_Log(std::string(GameOverText::kMissingService) + missing, 5, 12);
        return;
    }
    // The service entries are optional function pointers, so each is tested and a step without one
    // is left out.
    if (services.inputHubRefreshControls != nullptr)
        services.inputHubRefreshControls();
    // The two pick-up kinds and the third pooled kind, in that order.
    if (services.spawnedObjectRemoveLive != nullptr)
        for (int32_t kind = 0; kind < 3; ++kind)
            services.spawnedObjectRemoveLive(kind);
    if (Live(director->player) && services.playerControllerResetForNewGame != nullptr)
        services.playerControllerResetForNewGame(director->player);
    if (services.activeItemsHideItemButtons != nullptr)
        services.activeItemsHideItemButtons();
    // The run's own difficulty (its progress; the character's bonus stays) and distance go back to
    // the start before the track rebuilds, so the new chain is chosen at the new run's difficulty.
    director->progress = 0.0f;
    director->distance = 0.0f;
    // Pooled objects are sent back before the track is reset, so the despawn cannot take away
    // pieces of the newly built track.
    if (services.prefabPoolDespawnAll != nullptr)
        services.prefabPoolDespawnAll();
    // With a live track manager the pieces and the segment chain are reset; the pick-up spawner is
    // cleared only when there is no such manager.
    const bool track = services.getTrackManager != nullptr && Live(services.getTrackManager());
    if (track)
    {
        if (services.trackManagerResetPieces != nullptr)
            services.trackManagerResetPieces();
        // A chain after the start ground is built anew from its start.
        if (services.segmentChainClear != nullptr)
            services.segmentChainClear();
    }
    else if (services.pickupSpawnerClear != nullptr)
    {
        services.pickupSpawnerClear();
    }
    UIScreenStack_OpenScreen(stack, Text(GameNames::kHudScreen));
    director->ResetRunState();
    // Normal speed comes last, after the world, the HUD screen and the run state have been reset.
    TimeScaler_SetTimeScale(clock, 1.0f);
}

void GameOverScreen_QuitToMenu(GameOverScreen* self)
{
    if (!UIScreen_TakeChoice(self))
        return;
    const GameServices& services = GetGameServices();
    if (services.soundBoardStopAll != nullptr)
        services.soundBoardStopAll();
    // Analytics is tested here as well as in OverLogEvent so that its absence is logged, where
    // Restart passes over it silently.
    if (Live(AnalyticsFacade::GetInstance()))
        OverLogEvent(GameOverText::kMenuValue);
    else
        LogTool_Log(GameOverText::kNoAnalytics, 5, 12);
    // The run is finished before the load begins, while the scene that it was played in is still
    // there.
    OverFinishRun();
    (void)ve::MonoBehaviour_StartCoroutine(self, GameOverScreen_LoadMenuRoutine());
}

// Escape takes the same path as the menu button, including its choice test, and is ignored while
// the tutorial runs.
void GameOverScreen_Update(GameOverScreen* self)
{
    if (EscapePressed() && !TutorialRuns())
        GameOverScreen_QuitToMenu(self);
}

// These four wrap the iterators as managed enumerator objects, the form StartCoroutine takes.
managed::Object* GameOverScreen_CountUpRoutine(GameOverScreen* self) { return OverCountUp(self).Get(); }
managed::Object* GameOverScreen_BadgeRoutine(GameOverScreen* self) { return OverBadges(self).Get(); }
managed::Object* GameOverScreen_TypeOfferRoutine(GameOverScreen* self) { return OverTypeOffer(self).Get(); }
managed::Object* GameOverScreen_LoadMenuRoutine() { return OverLoadMenu().Get(); }

// Registers the screen with the managed runtime under its managed names. The names are separate
// strings, so renaming a C++ member or function does not rename its managed counterpart.
void DeclareGameOverScreenClasses(managed::Image* image)
{
    using namespace managed;
    // The routines return a plain managed object in C++, so the enumerator type is looked up here
    // and declared as their return type.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto screen = DeclareClass<GameOverScreen>(image, "", "GameOverScreen", ClassOf<ve::MonoBehaviour>());
    screen.Field("jingle", &GameOverScreen::jingle);
    screen.FieldOf("scoreText", &GameOverScreen::scoreText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.FieldOf("totalCoinsText", &GameOverScreen::totalCoinsText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.FieldOf("runCoinsText", &GameOverScreen::runCoinsText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.FieldOf("runCoinsBar", &GameOverScreen::runCoinsBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    screen.FieldOf("bonusBar", &GameOverScreen::bonusBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    screen.Field("countDuration", &GameOverScreen::countDuration);
    screen.Field("badgeDelay", &GameOverScreen::badgeDelay);
    screen.Field("badgeRowHalfWidth", &GameOverScreen::badgeRowHalfWidth);
    screen.Field("badgeRowY", &GameOverScreen::badgeRowY);
    screen.Field("offerMessage", &GameOverScreen::offerMessage);
    screen.FieldOf("offerText", &GameOverScreen::offerText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.Field("buttonGroup", &GameOverScreen::buttonGroup);
    screen.FieldOf("reasonText", &GameOverScreen::reasonText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.InstanceMethod<&GameOverScreen_ctor>(".ctor");
    screen.InstanceMethod<&GameOverScreen_ShowSummary>("ShowSummary");
    screen.InstanceMethod<&GameOverScreen_Prepare>("Prepare");
    screen.InstanceMethod<&GameOverScreen_CheckNextCharacter>("CheckNextCharacter");
    screen.InstanceMethod<&GameOverScreen_ResetBadges>("ResetBadges");
    screen.InstanceMethod<&GameOverScreen_Restart>("Restart");
    // StartNewGame and LoadMenuRoutine take no self, so they are declared with Method and not with
    // InstanceMethod.
    screen.Method<&GameOverScreen_StartNewGame>("StartNewGame");
    screen.InstanceMethod<&GameOverScreen_QuitToMenu>("QuitToMenu");
    screen.InstanceMethod<&GameOverScreen_Update>("Update", kMethodPrivate);
    screen.InstanceMethod<&GameOverScreen_CountUpRoutine>("CountUpRoutine", kMethodPrivate).Returns(enumerator);
    screen.InstanceMethod<&GameOverScreen_BadgeRoutine>("BadgeRoutine", kMethodPrivate).Returns(enumerator);
    screen.InstanceMethod<&GameOverScreen_TypeOfferRoutine>("TypeOfferRoutine", kMethodPrivate).Returns(enumerator);
    screen.Method<&GameOverScreen_LoadMenuRoutine>("LoadMenuRoutine").Returns(enumerator);
}
