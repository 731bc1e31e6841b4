/*
 * Runs the lobby: browsing levels, the notification badges, opening other screens and the way into
 * a run. Start begins a delayed routine that repairs the save and sets startedUp; a run asked for
 * before that is kept in runAsked and carried out at the routine's end. Each enabling calls
 * Refresh, which redraws the selected level and the badges from the save. ShowSelectedLevel finds
 * the level through the save's selectedLevel and sets selectedIndex, isLocked and the lock icon,
 * on which the arrows and play buttons rely. A spinner, the character stage and the lobby's
 * entries in the service record also live here.
 */
#include "GameScripts/UI/Menu/LobbyScreen.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/SingleInstanceGuard.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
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

    // Whether the bundle is a development one (the build settings' debug-build switch).
    bool LobbyDevelopmentBundle()
    {
        // Static, so one slot serves repeated calls instead of a new one being made for each.
        static managed::InternalCallSlot slot{LobbyText::kDebugBuildCall};
        return managed::CallInternal<bool()>(slot);
    }

    managed::Class* LobbyListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::ListObject* LobbyNewList(managed::Class* element) { return static_cast<managed::ListObject*>(managed::ObjectNew(LobbyListOf(element))); }

    ve::GameObject* LobbyObjectAt(managed::ListObject* list, int32_t index) { return static_cast<ve::GameObject*>(ListItem(list, index)); }

    // Gives null without balance tables. LobbyLevelCount gives 0 in that case, so a caller that
    // checks its index against the count first does not reach a level without tables.
    LevelDefinition* LobbyLevelAt(int32_t index)
    {
        BalanceTables* tables = Definitions();
        return tables != nullptr ? static_cast<LevelDefinition*>(ListItem(tables->levelDefs, index)) : nullptr;
    }
    int32_t LobbyLevelCount()
    {
        BalanceTables* tables = Definitions();
        return tables != nullptr ? ListCount(tables->levelDefs) : 0;
    }

    // The three medals of a set (a list of three objects) after the record's flags.
    // A level's medals show its own goals: a level without an open record (never reached, or
    // locked) has met none, so a level browsed before it leaves none of its medals behind.
    void LobbyShowMedals(managed::ListObject* medals, const LevelUnlock* record)
    {
        // Flags map to list items by position: a record with mark1 and mark3 set shows items 0 and
        // 2 and hides item 1. A null record hides all three.
        const bool flags[3] = {record != nullptr && record->mark1, record != nullptr && record->mark2, record != nullptr && record->mark3};
        for (int32_t m = 0; m < 3; ++m)
            SetActive(LobbyObjectAt(medals, m), flags[m]);
    }

    // The badge of the fixed name, or null after logging its absence.
    ve::GameObject* LobbyBadge(LobbyScreen* self, const char* name)
    {
        ve::GameObject* badge = LobbyScreen_FindBadge(self, Text(name));
        // An entry whose target is not live counts as missing too, so callers need no more than a
        // null test.
        if (!Live(badge))
        {
            LogTool_Log(std::string(LobbyText::kMissingBadge) + name, 4, 12);
            return nullptr;
        }
        return badge;
    }

    // The visited-once badges: hidden once the page's preference is set.
    void LobbyVisitedBadge(LobbyScreen* self, const char* badgeName, const char* key, const char* shownText)
    {
        // During the tutorial the badge is left as it stands, neither shown nor hidden, and no
        // missing badge is logged.
        if (TutorialRuns())
            return;
        ve::GameObject* badge = LobbyBadge(self, badgeName);
        if (badge == nullptr)
            return;
        // The default 0 stands for a page not yet visited, so a fresh install shows the badge.
        if (ve::PlayerPrefs_GetInt(Text(key), 0) != 0)
        {
            SetActive(badge, false);
            return;
        }
        SetActive(badge, true);
        LogTool_Log(shownText, 0, 12);
    }

    // The save's repair at start-up: upgrade levels for every upgrade key, the starter character
    // (the shop's grant) for a save without one, the first level unlocked.
    void LobbyRepairSave(LobbyScreen* self)
    {
        // Called from the start-up routine before startedUp is set, so a run begun through
        // LobbyRunMayStart sees the repaired save. The edits made directly here change the save in
        // memory; no DataStore_Save follows them.
        SaveData* save = Save();
        if (save == nullptr)
            return;
        // The tutorial skips the character part only; the first level is unlocked below in either
        // case.
        if (!TutorialRuns())
        {
            managed::Object* characters = SaveData_GetCharacters(save);
            const int32_t count = ListCount(characters);
            if (count > 0)
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    auto* record = static_cast<CharacterRecord*>(ListItem(characters, i));
                    if (record == nullptr)
                        continue;
                    // Both lists are created where missing, because the padding below wraps the
                    // flag list and compares its length with the key list.
                    if (record->upgrades == nullptr)
                        record->upgrades = GameData::NewListOf(managed::GetCoreClass("System", "String"));
                    if (record->upgradeFlags == nullptr)
                        record->upgradeFlags = GameData::NewListOf(managed::GetCoreClass("System", "Boolean"));
                    managed::ListOf<bool> levels(record->upgradeFlags);
                    // Pads the flags at the end and leaves existing ones alone: four upgrade keys
                    // with one flag get three more, all true. A flag list already as long or
                    // longer is not changed.
                    while (levels.Count() < ListCount(record->upgrades))
                        levels.Add(true);
                }
            }
            else
            {
                ShopScreen_GrantStarterCharacter(self->shopScreen);
            }
        }
        if (ListCount(save->levelUnlocks) > 0)
        {
            // Only the first record is forced open; later records keep the state the save gives
            // them.
            if (auto* first = static_cast<LevelUnlock*>(ListItem(save->levelUnlocks, 0)); first != nullptr)
                first->unlocked = true;
        }
        else
        {
            // Without level definitions the record is still made, with a null key, so the save
            // gets a non-empty unlock list either way.
            LevelDefinition* firstLevel = LobbyLevelAt(0);
            LevelUnlock* record = NewLevelUnlock(firstLevel != nullptr ? firstLevel->key : nullptr);
            record->unlocked = true;
            managed::Object* unlocks = GameData::NewListOf(managed::ClassOf<LevelUnlock>());
            // The list is filled before it is put into the save, so the save does not hold an
            // empty list in between.
            GameData::ListAdd(unlocks, record);
            save->levelUnlocks = unlocks;
        }
    }

    // Goes through the public functions again, so their own lock checks apply at this moment. It
    // must run after startedUp is set: otherwise LobbyRunMayStart would put the request back into
    // runAsked and nothing would open.
    void LobbyTakeWayIntoRun(LobbyScreen* self, int32_t asked)
    {
        switch (asked)
        {
        case kLobbyPlaySelectedAsked:
            LobbyScreen_PlaySelectedLevel(self);
            break;
        case kLobbyPlayAsked:
            LobbyScreen_Play(self);
            break;
        case kLobbyPreRunAsked:
            LobbyScreen_OpenPreRunScreen(self);
            break;
        default:
            break;
        }
    }

    // A routine that the lobby's hiding stopped is begun again when it shows (see OnEnable); one
    // that another ended first (a routine that went on) does nothing.
    managed::Iterator LobbyStartUp(LobbyScreen* self)
    {
        co_yield ve::NewWaitForSeconds(LobbyText::kStartUpDelay);
        // Two routines can be waiting if StartUp is called twice; the one that resumes later ends
        // here and does not repair or replay a second time.
        if (self->startedUp)
            co_return;
        LobbyRepairSave(self);
        self->startedUp = true;
        // The request is copied and cleared before it is acted on, so it is used once.
        const int32_t asked = self->runAsked;
        self->runAsked = kLobbyNoRunAsked;
        LobbyTakeWayIntoRun(self, asked);
    }

    // Whether the way into a run may be taken now; else it is kept for the start-up's end (the
    // last one taken wins).
    bool LobbyRunMayStart(LobbyScreen* self, int32_t asked)
    {
        // Once start-up has ended the answer is yes at once, and runAsked is not touched.
        if (self->startedUp)
            return true;
        // Logged for the first request only: three presses during the delay give one line, while
        // the last press decides what is kept.
        if (self->runAsked == kLobbyNoRunAsked)
            LogTool_LogPlain(LobbyText::kRunWaitsForStartUp);
        self->runAsked = asked;
        return false;
    }

    managed::Iterator LobbyWaitForData(LobbyScreen*)
    {
        // Store() is asked again on each pass, since the store may not exist at first. The null
        // test has to stand before loaded is read.
        while (Store() == nullptr || !Store()->loaded)
            co_yield ve::NewWaitForEndOfFrame();
    }

    bool LobbyDataReady() { return Store() != nullptr && Store()->loaded; }

    // Makes no check of its own; callers pass LobbyRunMayStart first. The loading screen is opened
    // before the HUD.
    void LobbyOpenRun()
    {
        OpenScreen(GameNames::kLoadingScreen);
        OpenScreen(GameNames::kHudScreen);
    }

    // The lobby's members of the game's service record.
    void LobbyServiceOnSocialLogin(bool)
    {
        // Without a live lobby the login notice is dropped. The flag passed in is not used.
        if (LobbyScreen* lobby = LobbyScreen_Find())
            LobbyScreen_OnSocialLogin(lobby);
    }
    // The object that keeps the lobby alive across loads: the single-instance root it lies under
    // (the UI root), so that removing it lets the next scene's own copy take over; the lobby's own
    // object when no such root holds it.
    ve::GameObject* LobbyServiceInstanceObject()
    {
        LobbyScreen* lobby = LobbyScreen_Find();
        if (lobby == nullptr)
        {
            // A lobby that never showed has not registered: the root is found by its guard.
            SingleInstanceGuard* guard = ve::Object_FindObjectOfType<SingleInstanceGuard>();
            return Live(guard) ? ve::Component_get_gameObject(guard) : nullptr;
        }
        // Climbs from the lobby's own object towards the root and stops at the nearest guard. For
        // a lobby inside a canvas inside a guarded root, the result is that root's object.
        for (ve::Transform* at = ve::Component_get_transform(lobby); Live(at); at = ve::Transform_get_parent(at))
            if (SingleInstanceGuard* guard = ve::Component_GetComponent<SingleInstanceGuard>(at); Live(guard))
                return ve::Component_get_gameObject(guard);
        return ve::Component_get_gameObject(lobby);
    }
    void LobbyServiceShowSignedIn(bool)
    {
        // Does nothing when no leaderboard panel is live; the badge is not shown later in its
        // place.
        if (LeaderboardPanel* panel = LeaderboardPanel::GetInstance(); Live(panel))
            LeaderboardPanel_ShowSignedIn(panel);
    }
}

// Used for the lobby's badges and the stage's figures, both when the lists are created and when
// the fields are declared, so the types agree.
managed::Class* NamedGameObjectListClass() { return LobbyListOf(managed::ClassOf<NamedGameObject>()); }

// Folds a lobby that is not live into null, so callers can use a plain null test.
LobbyScreen* LobbyScreen_Find()
{
    LobbyScreen* lobby = LobbyScreen::GetInstance();
    return Live(lobby) ? lobby : nullptr;
}

void LobbyScreen_ctor(LobbyScreen* self)
{
    // The list classes here have to match those given to the same fields in
    // DeclareLobbyScreenClasses.
    self->levelSprites = static_cast<managed::ListObject*>(managed::ObjectNew(NamedSpriteListClass()));
    self->badges = static_cast<managed::ListObject*>(managed::ObjectNew(NamedGameObjectListClass()));
    self->medalIcons = LobbyNewList(managed::ClassOf<ve::GameObject>());
    self->medalIconsAlt = LobbyNewList(managed::ClassOf<ve::GameObject>());
    self->goalTexts = LobbyNewList(managed::ClassOf<ve::UI::Text>());
}

void LobbyScreen_Start(LobbyScreen* self) { LobbyScreen_StartUp(self); }

// On the first showing the engine calls this before Start, so startUpBegun is still false and only
// the refresh happens. Refresh must therefore cope with a save that is missing or not yet
// repaired.
void LobbyScreen_OnEnable(LobbyScreen* self)
{
    // Hiding the lobby stops its routines: one hidden before its start-up ended begins it again,
    // and a way into a run asked before the hiding is dropped.
    if (self->startUpBegun && !self->startedUp)
    {
        // Cleared before the new routine begins, since that routine would otherwise carry out the
        // old request at its end.
        self->runAsked = kLobbyNoRunAsked;
        (void)ve::MonoBehaviour_StartCoroutine(self, LobbyScreen_StartUpRoutine(self));
    }
    LobbyScreen_Refresh(self);
}

void LobbyScreen_StartUp(LobbyScreen* self)
{
    // Lets OnEnable tell a start-up that was interrupted from one that has not begun.
    self->startUpBegun = true;
    (void)ve::MonoBehaviour_StartCoroutine(self, LobbyScreen_StartUpRoutine(self));
    // With the data already loaded there is nothing to wait for, so the second routine is not
    // started.
    if (!LobbyDataReady())
        (void)ve::MonoBehaviour_StartCoroutine(self, LobbyScreen_WaitForDataRoutine(self));
}

// Hands the C++ coroutine over as the enumerator object that StartCoroutine takes; the class
// declaration names IEnumerator as its return type.
managed::Object* LobbyScreen_StartUpRoutine(LobbyScreen* self) { return LobbyStartUp(self).Get(); }
managed::Object* LobbyScreen_WaitForDataRoutine(LobbyScreen* self) { return LobbyWaitForData(self).Get(); }

// Brings the whole lobby in line with the save, and can be called repeatedly.
void LobbyScreen_Refresh(LobbyScreen* self)
{
    LobbyScreen_RunRewardChecks(self);
    if (UIScreenStack* stack = UIScreenStack::GetInstance(); Live(stack))
    {
        // Clearing and then adding leaves the lobby as the sole entry, so the trail of screens
        // visited earlier does not pile up behind it.
        UIScreenStack_ClearHistory(stack);
        managed::ListOf<managed::String*>(stack->history).Add(Text(GameNames::kLobbyScreen));
    }
    // Comes before the badges because it marks the selected level as seen, which the new-level
    // badge depends on.
    LobbyScreen_ShowSelectedLevel(self);
    LobbyScreen_RefreshStatisticsBadge(self);
    LobbyScreen_RefreshOptionsBadge(self);
    LobbyScreen_RefreshDailyRewardBadge(self);
    LobbyScreen_RefreshNewLevelBadge(self);
    LobbyScreen_RefreshCollectionBadge(self);
    if (Live(self->dailyRewardScreen))
        DailyRewardScreen_ScheduleReminder(self->dailyRewardScreen);
    // The checks run a second time after the badges, so the badges show the state left by the
    // first pass.
    LobbyScreen_RunRewardChecks(self);
}

void LobbyScreen_RunRewardChecks(LobbyScreen* self)
{
    // The tracker is looked up when first needed and again whenever the kept one is no longer
    // live. If none is found, the checks are skipped until the next call.
    if (!Live(self->tracker))
        self->tracker = AchievementTracker::GetInstance();
    AchievementTracker* tracker = self->tracker;
    if (!Live(tracker))
        return;
    tracker->CheckRewardSlot1();
    tracker->CheckRewardSlot2();
    tracker->CheckCharacterReward();
    tracker->CheckAchievementReward();
}

// Draws the level named in the save, not the one at selectedIndex; a caller that wants another
// level shown has to change the save first.
void LobbyScreen_ShowSelectedLevel(LobbyScreen* self)
{
    SaveData* save = Save();
    managed::String* key = save != nullptr ? save->selectedLevel : nullptr;
    LogTool_Log(LobbyText::kShowingLevel + ToStd(key), 6, 12);
    // Stays -1 if no definition has the saved key. The block below is then skipped, so the texts,
    // the lock state and selectedIndex keep their former values.
    int32_t index = -1;
    for (int32_t i = 0; i < LobbyLevelCount(); ++i)
    {
        LevelDefinition* level = LobbyLevelAt(i);
        if (level != nullptr && SameText(level->key, key))
        {
            index = i;
            break;
        }
    }
    if (index >= 0)
    {
        LevelDefinition* level = LobbyLevelAt(index);
        // The first level counts as open even without a record. Later ones count as locked until
        // an unlocked record with their key is found below.
        bool locked = index > 0;
        const int32_t records = save != nullptr ? ListCount(save->levelUnlocks) : 0;
        // Cleared before the search, as the loop sets medals only when it meets an open record.
        LobbyShowMedals(self->medalIcons, nullptr);
        LobbyShowMedals(self->medalIconsAlt, nullptr);
        // The loop does not stop at a match: if two open records share the key, the medals of the
        // later one remain.
        for (int32_t i = 0; i < records; ++i)
        {
            auto* record = static_cast<LevelUnlock*>(ListItem(save->levelUnlocks, i));
            if (record == nullptr || !SameText(record->key, key) || !record->unlocked)
                continue;
            locked = false;
            LobbyShowMedals(self->medalIcons, record);
            LobbyShowMedals(self->medalIconsAlt, record);
            // Being shown here is what counts as seen. The badge refresh at the end of this
            // function then no longer counts this level as new.
            if (!record->seen)
                record->seen = true;
        }
        // PlaySelectedLevel reads isLocked while OpenPreRunScreen reads the lock icon's active
        // state, so the two must be set together.
        self->isLocked = locked;
        SetActive(self->lockIcon, locked);
        SetActive(self->hiddenPanel, false);
        // Plain levels use the info panel and the standard frame, locked or not. Other kinds use
        // the special frame, and swap the info panel for the goals once they are open.
        if (level->levelKind == GameData::kLevelKindPlain)
        {
            SetActive(self->levelInfoPanel, true);
            SetActive(self->goalPanel, false);
            SetActive(self->standardFrame, true);
            SetActive(self->specialFrame, false);
        }
        else
        {
            SetActive(self->standardFrame, false);
            SetActive(self->specialFrame, true);
            if (!locked)
            {
                SetActive(self->levelInfoPanel, false);
                SetActive(self->goalPanel, true);
                // Goal lines beyond the level's goal records are emptied.
                const int32_t goals = level->stages != nullptr ? int32_t(managed::ArrayGetLength(level->stages)) : 0;
                for (int32_t i = 0; i < ListCount(self->goalTexts); ++i)
                {
                    auto* stage = i < goals ? static_cast<LevelStage*>(managed::ArrayGetRef(level->stages, size_t(i))) : nullptr;
                    SetText(static_cast<ve::UI::Text*>(ListItem(self->goalTexts, i)), stage != nullptr ? ToStd(stage->stageA) : "");
                }
            }
            else
            {
                // A locked special level keeps its frame but shows the info panel, so its goals
                // stay hidden until it is unlocked.
                SetActive(self->levelInfoPanel, true);
                SetActive(self->goalPanel, false);
            }
        }
        // An open level shows no hint: the one of a locked level browsed before it goes.
        SetText(self->unlockHintText, locked ? ToStd(level->levelC) : "");
        LogTool_LogPlain(LobbyText::kLevelName + ToStd(level->levelA));
        SetText(self->levelNameText, ToStd(level->levelA));
        SetText(self->levelDescriptionText, ToStd(level->levelB));
        SetText(self->levelInfoText, ToStd(level->levelD));
        if (Live(self->levelImage))
            ve::UI::Image_set_sprite(self->levelImage, LobbyScreen_FindLevelSprite(self, level->key));
        // Brings the index in line with the level found by key; the arrows and the next and
        // previous steps count from it.
        self->selectedIndex = index;
    }
    LobbyScreen_RefreshArrows(self);
    LobbyScreen_RefreshNewLevelBadge(self);
}

// Looks the picture up by the level's key, so a sprite entry has to carry the same name as the
// level definition.
ve::Sprite* LobbyScreen_FindLevelSprite(LobbyScreen* self, managed::String* key) { return NamedSprite_FindInList(self->levelSprites, key); }

// With five levels, index 0 hides the previous arrow and index 4 the next one. With no levels at
// index 0 both are hidden, since 0 is not less than -1.
void LobbyScreen_RefreshArrows(LobbyScreen* self)
{
    SetActive(self->previousArrow, self->selectedIndex != 0);
    SetActive(self->nextArrow, self->selectedIndex < LobbyLevelCount() - 1);
}

void LobbyScreen_NextLevel(LobbyScreen* self)
{
    // At the last level nothing moves and the selection does not wrap round. Without tables the
    // count is 0, so this also ends the call before a level is dereferenced.
    if (self->selectedIndex + 1 >= LobbyLevelCount())
    {
        LobbyScreen_RefreshArrows(self);
        return;
    }
    self->selectedIndex += 1;
    // ShowSelectedLevel finds its level through this key, so it must be written before that call.
    // The change is made in memory; nothing is saved to storage here.
    if (SaveData* save = Save(); save != nullptr)
        save->selectedLevel = LobbyLevelAt(self->selectedIndex)->key;
    LobbyScreen_ShowSelectedLevel(self);
    LobbyScreen_RefreshArrows(self);
}

void LobbyScreen_PreviousLevel(LobbyScreen* self)
{
    // Stops at the first level, so the index cannot become negative.
    if (self->selectedIndex <= 0)
    {
        LobbyScreen_RefreshArrows(self);
        return;
    }
    self->selectedIndex -= 1;
    if (SaveData* save = Save(); save != nullptr)
        save->selectedLevel = LobbyLevelAt(self->selectedIndex)->key;
    LobbyScreen_ShowSelectedLevel(self);
    LobbyScreen_RefreshArrows(self);
}

// The first entry with the name wins, so a later duplicate is not reached. Null entries are passed
// over, and an unknown name gives null, which LobbyBadge logs.
ve::GameObject* LobbyScreen_FindBadge(LobbyScreen* self, managed::String* name)
{
    for (int32_t i = 0; i < ListCount(self->badges); ++i)
    {
        auto* entry = static_cast<NamedGameObject*>(ListItem(self->badges, i));
        if (entry != nullptr && SameText(entry->name, name))
            return entry->target;
    }
    return nullptr;
}

// The preference read here is the one LeaderboardPanel_MarkVisited sets, so opening the statistics
// page once takes the badge away at the next refresh.
void LobbyScreen_RefreshStatisticsBadge(LobbyScreen* self)
{
    LobbyVisitedBadge(self, GameNames::kStatisticsBadge, GameNames::kStatisticsVisitedKey, LobbyText::kStatisticsBadgeOn);
}

void LobbyScreen_RefreshOptionsBadge(LobbyScreen* self)
{
    LobbyVisitedBadge(self, GameNames::kOptionsBadge, GameNames::kOptionsVisitedKey, LobbyText::kOptionsBadgeOn);
}

void LobbyScreen_RefreshDailyRewardBadge(LobbyScreen* self)
{
    if (TutorialRuns())
        return;
    ve::GameObject* badge = LobbyBadge(self, GameNames::kDailyRewardBadge);
    if (badge == nullptr)
        return;
    // Without the screen, whether a reward is due is not asked, and the badge keeps its present
    // state.
    if (!Live(self->dailyRewardScreen))
    {
        LogTool_Log(LobbyText::kNoDailyRewardScreen, 4, 12);
        return;
    }
    const bool available = DailyRewardScreen_IsRewardAvailable();
    SetActive(badge, available);
    if (available)
        LogTool_Log(LobbyText::kDailyRewardBadgeOn, 0, 12);
}

// Shows the badge while some level other than the first is unlocked but not yet seen. Example:
// records 0 unlocked and unseen, 1 unlocked and seen, 2 unlocked and unseen; only record 2 turns
// it on.
void LobbyScreen_RefreshNewLevelBadge(LobbyScreen* self)
{
    if (TutorialRuns())
        return;
    ve::GameObject* badge = LobbyBadge(self, GameNames::kNewLevelBadge);
    if (badge == nullptr)
        return;
    SaveData* save = Save();
    bool any = false;
    const int32_t records = save != nullptr ? ListCount(save->levelUnlocks) : 0;
    for (int32_t i = 0; i < records; ++i)
    {
        auto* record = static_cast<LevelUnlock*>(ListItem(save->levelUnlocks, i));
        if (record == nullptr)
            continue;
        // Index 0 is left out because the first level is opened by the save's repair and would
        // otherwise be announced as new.
        if (i >= 1 && record->unlocked && !record->seen)
        {
            any = true;
            // The search goes on after a hit, so the remaining records still reach the log line
            // below.
            continue;
        }
        LogTool_Log(LobbyText::kLevelRecord + ToStd(record->key) + " at " + std::to_string(i) + " unlocked " + (record->unlocked ? "true" : "false") +
                        " seen " + (record->seen ? "true" : "false"),
                    3, 12);
    }
    SetActive(badge, any);
}

void LobbyScreen_RefreshCollectionBadge(LobbyScreen* self)
{
    if (TutorialRuns())
        return;
    ve::GameObject* badge = LobbyBadge(self, GameNames::kCollectionBadge);
    if (badge == nullptr)
        return;
    if (!Live(self->collectionScreen))
    {
        LogTool_Log(LobbyText::kNoCollectionScreen, 4, 12);
        return;
    }
    // Unlike the visited-once badges, this one is worked out from the collection's contents, so it
    // can come back after it was hidden.
    const bool has = CollectionScreen_HasUnseenEntries(self->collectionScreen);
    LogTool_LogPlain(has ? LobbyText::kCollectionUnseen : LobbyText::kCollectionSeen);
    SetActive(badge, has);
}

void LobbyScreen_PlaySelectedLevel(LobbyScreen* self)
{
    // The order of the two tests matters: during start-up the request is kept even for a locked
    // level, and isLocked is judged when the request is replayed. With the tests swapped, the lock
    // state before the repair would decide.
    if (!LobbyRunMayStart(self, kLobbyPlaySelectedAsked) || self->isLocked)
        return;
    LobbyOpenRun();
}

// Asks only whether start-up has ended; unlike PlaySelectedLevel it does not look at isLocked.
void LobbyScreen_Play(LobbyScreen* self)
{
    if (LobbyRunMayStart(self, kLobbyPlayAsked))
        LobbyOpenRun();
}

void LobbyScreen_OpenPreRunScreen(LobbyScreen* self)
{
    if (!LobbyRunMayStart(self, kLobbyPreRunAsked))
        return;
    // Uses the icon that ShowSelectedLevel switches as the lock test, so hiding that icon
    // elsewhere would open the way to the next screen.
    if (!ActiveSelf(self->lockIcon))
        OpenScreen(GameNames::kSecondLobbyScreen);
}

void LobbyScreen_OpenDailyReward(LobbyScreen*) { OpenScreen(GameNames::kDailyRewardScreen); }
void LobbyScreen_OpenCollection(LobbyScreen*) { OpenScreen(GameNames::kCollectionScreen); }
// The letters A, B and C stand for the options, the shop and the statistics screen.
void LobbyScreen_OpenMenuScreenA(LobbyScreen*) { OpenScreen(GameNames::kOptionsScreen); }
void LobbyScreen_OpenMenuScreenB(LobbyScreen*) { OpenScreen(GameNames::kShopScreen); }
void LobbyScreen_OpenMenuScreenC(LobbyScreen*) { OpenScreen(GameNames::kStatisticsScreen); }
void LobbyScreen_LogButtonPress(LobbyScreen*) { LogTool_Log(LobbyText::kButtonPressed, 5, 12); }

void LobbyScreen_OnSocialButton(LobbyScreen*)
{
    SocialProfile* profile = SocialProfile::GetInstance();
    if (!Live(profile))
    {
        LogTool_Log(LobbyText::kNoSocialProfile, 4, 12);
        return;
    }
    // One button serves two states: a logged-in player gets the profile screen, anyone else starts
    // the login. Its outcome comes back through LobbyScreen_OnSocialLogin.
    if (SocialProfile_IsLoggedIn())
        OpenScreen(GameNames::kProfileScreen);
    else
        SocialProfile_LogIn(profile);
}

void LobbyScreen_OnSocialLogin(LobbyScreen* self)
{
    LogTool_LogPlain(LobbyText::kSocialLogin);
    // The picture is optional; without it the notice screen still opens.
    if (Live(self->profileImage))
        ve::UI::Image_set_sprite(self->profileImage, self->loggedInSprite);
    OpenScreen(GameNames::kNoticeScreen);
}

void LobbyScreen_GrantDeveloperCoins(LobbyScreen*)
{
    // Only a development bundle hands out coins.
    if (!LobbyDevelopmentBundle())
    {
        LogTool_Log(LobbyText::kNoDeveloperCoins, 4, 12);
        return;
    }
    // The warnings come before the save is fetched, so they appear even when there is no save to
    // add coins to.
    for (int32_t i = 0; i < LobbyText::kDeveloperWarnings; ++i)
        ve::Debug_LogWarningMessage(Text(LobbyText::kDeveloperCoins));
    SaveData* save = Save();
    if (save == nullptr)
        return;
    SaveData_SetCoins(save, SaveData_GetCoins(save) + LobbyText::kDeveloperCoinsAmount);
    // Written at once, so the added coins do not depend on a later save.
    DataStore_Save();
}

namespace
{
    // An overlay the lobby opened over itself (the daily reward, the collection, a notice): while one
    // is open, Escape is that overlay's key (the daily reward closes on it), not the lobby's.
    bool LobbyOverlayOpen()
    {
        UIScreenStack* stack = UIScreenStack::GetInstance();
        // Without a live screen stack no overlay can be found open, so Escape stays with the
        // lobby.
        if (!Live(stack))
            return false;
        for (const char* overlay : {GameNames::kDailyRewardScreen, GameNames::kCollectionScreen, GameNames::kNoticeScreen})
            if (UIScreenStack_IsScreenOpen(stack, Text(overlay)))
                return true;
        return false;
    }
}

void LobbyScreen_Update(LobbyScreen* self)
{
    // A lobby that is closing (a page opened over it a frame ago) leaves the key to that page: the
    // person pressed it there, to go back, not to quit.
    if (EscapePressed() && !TutorialRuns() && !LobbyOverlayOpen() && UIScreen_ShownAround(self))
        ve::Application_Quit();
    // Handled apart from Escape, so the tutorial and overlay tests above do not hold it back. The
    // notice is opened first and the profile after it.
    if (ve::Input_GetKeyDown(kJKey))
    {
        LogTool_Log(LobbyText::kNoticeKey, 4, 12);
        OpenScreen(GameNames::kNoticeScreen);
        OpenScreen(GameNames::kProfileScreen);
    }
}

void LevelViewSpinner_ctor(LevelViewSpinner* self) { self->spinSpeed = 60.0f; }

void LevelViewSpinner_Update(LevelViewSpinner* self)
{
    // Facing the target and spinning are independent: either field may be left empty and the other
    // part still works.
    if (Live(self->lookTarget))
        ve::Transform_LookAt(ve::Component_get_transform(self), ve::Transform_get_position(self->lookTarget));
    if (Live(self->spinner))
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        // The time step comes from the game's own clock and not from the engine's. Without a live
        // clock it is 0, so the object stands still.
        const float delta = Live(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
        ve::Transform_Rotate(self->spinner, 0.0f, 0.0f, self->spinSpeed * delta, 1);
    }
}

void CharacterStage_ctor(CharacterStage* self) { self->figures = static_cast<managed::ListObject*>(managed::ObjectNew(NamedGameObjectListClass())); }

namespace
{
    // The lobby screen's name, made once (static data is a root of the collector): the stage asks
    // for it every frame.
    managed::String* StageLobbyName()
    {
        static managed::String* s_Name = nullptr;
        if (s_Name == nullptr)
            s_Name = Text(GameNames::kLobbyScreen);
        return s_Name;
    }

    bool StageLobbyOpen()
    {
        UIScreenStack* stack = UIScreenStack::GetInstance();
        // A missing stack counts as an open lobby, so the stage still shows its figure in a scene
        // without screens.
        return !Live(stack) || UIScreenStack_IsScreenOpen(stack, StageLobbyName());
    }
}

// Runs as a small state machine on hidden and shownKey. Away from the lobby the figures are
// switched off once; in the lobby the lists are walked only when the current character's key
// differs from shownKey.
void CharacterStage_Update(CharacterStage* self)
{
    if (!StageLobbyOpen())
    {
        // Once the figures are off, the later frames away from the lobby end here without touching
        // them or logging again.
        if (self->hidden)
            return;
        for (int32_t i = 0; i < ListCount(self->figures); ++i)
            if (auto* entry = static_cast<NamedGameObject*>(ListItem(self->figures, i)); entry != nullptr)
                SetActive(entry->target, false);
        self->hidden = true;
        LogTool_LogPlain(kStageHiddenText);
        return;
    }
    if (self->hidden)
    {
        // Back with the lobby: the current figure shows again, as on the first frame.
        self->hidden = false;
        // Forgetting the key makes the comparison below fail, so the figure is switched on again
        // even if the character has not changed.
        self->shownKey = nullptr;
    }
    CharacterRecord* current = Live(Store()) ? DataStore_GetCurrentCharacter() : nullptr;
    managed::String* key = current != nullptr ? current->key : nullptr;
    // The usual frame ends here, with the right figure already standing.
    if (self->shownKey != nullptr && key != nullptr && SameText(self->shownKey, key))
        return;
    const int32_t count = ListCount(self->figures);
    // If the current character disappears after a figure was shown, that figure stays. With no
    // character and nothing shown yet the code goes on, so that the stage is not left empty.
    if (count == 0 || (key == nullptr && self->shownKey != nullptr))
        return;
    // Item 0 is the fallback for a null key or a key that no figure carries.
    int32_t shown = 0;
    for (int32_t i = 0; i < count; ++i)
        if (auto* entry = static_cast<NamedGameObject*>(ListItem(self->figures, i)); entry != nullptr && key != nullptr && SameText(entry->name, key))
        {
            shown = i;
            break;
        }
    for (int32_t i = 0; i < count; ++i)
        if (auto* entry = static_cast<NamedGameObject*>(ListItem(self->figures, i)); entry != nullptr)
            SetActive(entry->target, i == shown);
    auto* entry = static_cast<NamedGameObject*>(ListItem(self->figures, shown));
    managed::String* figure = entry != nullptr ? entry->name : Text("");
    // Keeps the key asked for, not the figure's name. With figures a and b and a character c,
    // figure a is shown but c is stored, so the next frame matches and ends early. Without a
    // character the figure's name is stored, which keeps shownKey non-null.
    self->shownKey = key != nullptr ? key : figure;
    LogTool_LogPlain(std::string(kStageShowingText) + ToStd(figure));
}

// Hooks this file's functions into the service record, so code holding the record can reach the
// lobby and the leaderboard panel through pointers. Only these three members are set; the rest of
// the record is left as it was.
void FillMenuServices(GameServices& services)
{
    services.lobbyScreenOnSocialLogin = &LobbyServiceOnSocialLogin;
    services.getLobbyScreenInstanceObject = &LobbyServiceInstanceObject;
    services.leaderboardPanelShowSignedIn = &LobbyServiceShowSignedIn;
}

// Declares the lobby, its two companion components and their shared entry type. The native
// functions become callable under the names given here, so a renamed string also has to change
// wherever it is looked up.
void DeclareLobbyScreenClasses(managed::Image* image)
{
    using namespace managed;
    // Keeps run-time state out of the stored scene; a start-up flag saved as true, for example,
    // would make LobbyStartUp end without repairing the save.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    Class* objectList = LobbyListOf(ClassOf<ve::GameObject>());

    // Marked serializable so that the lists of named objects can be filled in the scene. It has no
    // component base: its entries are plain data inside their owner.
    auto named = DeclareClass<NamedGameObject>(image, "", "NamedGameObject", nullptr, kClassPublic | kClassSerializable);
    named.Field("name", &NamedGameObject::name);
    named.Field("target", &NamedGameObject::target);

    auto lobby = DeclareClass<LobbyScreen>(image, "", "LobbyScreen", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(lobby);
    lobby.FieldOf("levelNameText", &LobbyScreen::levelNameText, TypeRef{ClassOf<ve::UI::Text>()});
    lobby.FieldOf("levelDescriptionText", &LobbyScreen::levelDescriptionText, TypeRef{ClassOf<ve::UI::Text>()});
    lobby.FieldOf("levelInfoText", &LobbyScreen::levelInfoText, TypeRef{ClassOf<ve::UI::Text>()});
    lobby.FieldOf("levelImage", &LobbyScreen::levelImage, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    lobby.FieldOf("levelSprites", &LobbyScreen::levelSprites, TypeRef{NamedSpriteListClass()});
    lobby.Field("selectedIndex", &LobbyScreen::selectedIndex);
    lobby.FieldOf("shopScreen", &LobbyScreen::shopScreen, TypeRef{ClassOf<ShopScreen>()});
    lobby.Field("lockIcon", &LobbyScreen::lockIcon);
    lobby.FieldOf("profileImage", &LobbyScreen::profileImage, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    lobby.Field("loggedInSprite", &LobbyScreen::loggedInSprite);
    lobby.Field("isLocked", &LobbyScreen::isLocked, kState);
    lobby.Field("hiddenPanel", &LobbyScreen::hiddenPanel);
    lobby.FieldOf("medalIcons", &LobbyScreen::medalIcons, TypeRef{objectList});
    lobby.FieldOf("unlockHintText", &LobbyScreen::unlockHintText, TypeRef{ClassOf<ve::UI::Text>()});
    lobby.Field("nextArrow", &LobbyScreen::nextArrow);
    lobby.Field("previousArrow", &LobbyScreen::previousArrow);
    lobby.FieldOf("badges", &LobbyScreen::badges, TypeRef{NamedGameObjectListClass()});
    lobby.FieldOf("dailyRewardScreen", &LobbyScreen::dailyRewardScreen, TypeRef{ClassOf<DailyRewardScreen>()});
    lobby.FieldOf("collectionScreen", &LobbyScreen::collectionScreen, TypeRef{ClassOf<CollectionScreen>()});
    lobby.FieldOf("tracker", &LobbyScreen::tracker, TypeRef{ClassOf<AchievementTracker>()}, kState);
    lobby.Field("levelInfoPanel", &LobbyScreen::levelInfoPanel);
    lobby.Field("goalPanel", &LobbyScreen::goalPanel);
    lobby.FieldOf("goalTexts", &LobbyScreen::goalTexts, TypeRef{LobbyListOf(ClassOf<ve::UI::Text>())});
    lobby.FieldOf("medalIconsAlt", &LobbyScreen::medalIconsAlt, TypeRef{objectList});
    lobby.Field("standardFrame", &LobbyScreen::standardFrame);
    lobby.Field("specialFrame", &LobbyScreen::specialFrame);
    lobby.Field("startUpBegun", &LobbyScreen::startUpBegun, kState);
    lobby.Field("startedUp", &LobbyScreen::startedUp, kState);
    lobby.Field("runAsked", &LobbyScreen::runAsked, kState);
    lobby.InstanceMethod<&LobbyScreen_ctor>(".ctor");
    lobby.InstanceMethod<&LobbyScreen_Start>("Start", kMethodPrivate);
    lobby.InstanceMethod<&LobbyScreen_OnEnable>("OnEnable", kMethodPrivate);
    lobby.InstanceMethod<&LobbyScreen_StartUp>("StartUp");
    // The C++ function returns a plain Object, so the managed return type is stated explicitly.
    lobby.InstanceMethod<&LobbyScreen_StartUpRoutine>("StartUpRoutine", kMethodPrivate).Returns(enumerator);
    lobby.InstanceMethod<&LobbyScreen_WaitForDataRoutine>("WaitForDataRoutine", kMethodPrivate).Returns(enumerator);
    lobby.InstanceMethod<&LobbyScreen_Refresh>("Refresh");
    lobby.InstanceMethod<&LobbyScreen_RunRewardChecks>("RunRewardChecks");
    lobby.InstanceMethod<&LobbyScreen_ShowSelectedLevel>("ShowSelectedLevel");
    lobby.InstanceMethod<&LobbyScreen_FindLevelSprite>("FindLevelSprite");
    lobby.InstanceMethod<&LobbyScreen_RefreshArrows>("RefreshArrows");
    lobby.InstanceMethod<&LobbyScreen_NextLevel>("NextLevel");
    lobby.InstanceMethod<&LobbyScreen_PreviousLevel>("PreviousLevel");
    lobby.InstanceMethod<&LobbyScreen_FindBadge>("FindBadge");
    lobby.InstanceMethod<&LobbyScreen_RefreshStatisticsBadge>("RefreshStatisticsBadge");
    lobby.InstanceMethod<&LobbyScreen_RefreshOptionsBadge>("RefreshOptionsBadge");
    lobby.InstanceMethod<&LobbyScreen_RefreshDailyRewardBadge>("RefreshDailyRewardBadge");
    lobby.InstanceMethod<&LobbyScreen_RefreshNewLevelBadge>("RefreshNewLevelBadge");
    lobby.InstanceMethod<&LobbyScreen_RefreshCollectionBadge>("RefreshCollectionBadge");
    lobby.InstanceMethod<&LobbyScreen_PlaySelectedLevel>("PlaySelectedLevel");
    lobby.InstanceMethod<&LobbyScreen_Play>("Play");
    lobby.InstanceMethod<&LobbyScreen_OpenPreRunScreen>("OpenPreRunScreen");
    lobby.InstanceMethod<&LobbyScreen_OpenDailyReward>("OpenDailyReward");
    lobby.InstanceMethod<&LobbyScreen_OpenCollection>("OpenCollection");
    lobby.InstanceMethod<&LobbyScreen_OpenMenuScreenA>("OpenMenuScreenA");
    lobby.InstanceMethod<&LobbyScreen_OpenMenuScreenB>("OpenMenuScreenB");
    lobby.InstanceMethod<&LobbyScreen_OpenMenuScreenC>("OpenMenuScreenC");
    lobby.InstanceMethod<&LobbyScreen_LogButtonPress>("LogButtonPress");
    lobby.InstanceMethod<&LobbyScreen_OnSocialButton>("OnSocialButton");
    lobby.InstanceMethod<&LobbyScreen_OnSocialLogin>("OnSocialLogin");
    lobby.InstanceMethod<&LobbyScreen_GrantDeveloperCoins>("GrantDeveloperCoins");
    lobby.InstanceMethod<&LobbyScreen_Update>("Update", kMethodPrivate);

    auto spinner = DeclareClass<LevelViewSpinner>(image, "", "LevelViewSpinner", ClassOf<ve::MonoBehaviour>());
    spinner.Field("lookTarget", &LevelViewSpinner::lookTarget);
    spinner.Field("spinner", &LevelViewSpinner::spinner);
    spinner.Field("spinSpeed", &LevelViewSpinner::spinSpeed);
    spinner.InstanceMethod<&LevelViewSpinner_ctor>(".ctor");
    spinner.InstanceMethod<&LevelViewSpinner_Update>("Update", kMethodPrivate);

    auto stage = DeclareClass<CharacterStage>(image, "", "CharacterStage", ClassOf<ve::MonoBehaviour>());
    stage.FieldOf("figures", &CharacterStage::figures, TypeRef{NamedGameObjectListClass()});
    // Both state fields start out empty, which makes the first Update in the lobby choose and show
    // a figure.
    stage.Field("shownKey", &CharacterStage::shownKey, kState);
    stage.Field("hidden", &CharacterStage::hidden, kState);
    stage.InstanceMethod<&CharacterStage_ctor>(".ctor");
    stage.InstanceMethod<&CharacterStage_Update>("Update", kMethodPrivate);
}
