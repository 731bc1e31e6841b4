// The lobby: the start-up repair of the save, the level selector, the new-item badges, the run's
// start, the screens it opens by name, the social login and its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    // These are globals because the quit function is registered by its plain address, and such a
    // function cannot reach a fixture's members. They outlive a single test, so SetUp resets the
    // quit count and the tutorial object.
    int g_LobbyQuits = 0;
    void LobbyTestQuit() { ++g_LobbyQuits; }
    bool g_LobbyTutorialFinished = false;
    ve::MonoBehaviour* g_LobbyTutorial = nullptr;

    // A lobby test prepares the save first, then calls MakeLobby, then Show, because showing the
    // lobby is what reads the save. Tests that need screens also add the stack before the lobby
    // and run a frame in between.
    class LobbyTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            g_LobbyQuits = 0;
            g_LobbyTutorial = nullptr;
            // The registered quit call has to be looked up before the next line replaces it,
            // otherwise TearDown would put back the test's own function.
            m_SavedQuit = managed::LookupInternalCall(kQuitCall);
            managed::AddInternalCall(kQuitCall, reinterpret_cast<const void*>(&LobbyTestQuit));
            store = AddMenuStore();
            // The order in which the levels are added is the order the selector browses: Timed is
            // index 0, Target 1 and Weapon 2. Target has three goals and Weapon one, against the
            // two goal lines MakeLobby provides.
            AddLevel(GameNames::kTimedLevel, "Timed", 0);
            AddLevel(GameNames::kTargetLevel, "Target", 1, {"Open three", "Open five", "Spare shots"});
            AddLevel(GameNames::kWeaponLevel, "Weapon", 2, {"Kill ten"});
        }
        void TearDown() override
        {
            // A null here means that no quit call was registered beforehand, so there is nothing
            // to put back.
            if (m_SavedQuit != nullptr)
                managed::AddInternalCall(kQuitCall, m_SavedQuit);
            MenuTest::TearDown();
        }

        // The stack with the lobby's page first and the pages the lobby opens; Loading and Notice
        // are overlays.
        UIScreenStack* AddStack()
        {
            auto* stack = AddGame<UIScreenStack>("UIScreenStack");
            // The stack is expected to have made its own screen list when it was added. Reporting
            // a failure and returning null lets the callers stop on their ASSERT_NE instead of
            // writing through a null list.
            if (stack->screens == nullptr)
            {
                ADD_FAILURE() << "the screen stack made no screen list";
                return nullptr;
            }
            for (const char* name : {GameNames::kLobbyScreen, GameNames::kLoadingScreen, GameNames::kHudScreen, GameNames::kNoticeScreen,
                                     GameNames::kProfileScreen, GameNames::kInventoryScreen, GameNames::kDailyRewardScreen})
            {
                // The root starts inactive so that the screen has its name, fade times and kind
                // before it is activated a few lines below.
                GameObject* root = NewRectObject(name, false);
                GameObject* content = NewRectObject("Content", false);
                ve::Transform_SetParent(ve::GameObject_get_transform(Managed(content)), ve::GameObject_get_transform(Managed(root)));
                auto* screen = AddGame<UIScreen>("UIScreen", root);
                screen->screenName = Text(name);
                // With both fades at zero, opening or closing a page needs no fade time, so the
                // tests can check the result after a frame or two.
                screen->fadeInTime = 0.0f;
                screen->fadeOutTime = 0.0f;
                // The names are compared as strings because comparing two const char pointers
                // would compare addresses, not text.
                screen->isMainScreen = std::string(name) != GameNames::kLoadingScreen && std::string(name) != GameNames::kNoticeScreen;
                root->Activate();
                managed::ListOf<UIScreen*>(stack->screens).Add(screen);
            }
            return stack;
        }
        static bool Open(UIScreenStack* stack, const char* name) { return UIScreenStack_IsScreenOpen(stack, GameMenu::Text(name)); }
        static std::vector<std::string> History(UIScreenStack* stack)
        {
            std::vector<std::string> names;
            for (int32_t i = 0; i < GameMenu::ListCount(stack->history); ++i)
                names.push_back(GameMenu::ToStd(static_cast<managed::String*>(GameMenu::ListItem(stack->history, i))));
            return names;
        }

        // Returns the object of the first entry with that name, or null if the lobby has no such
        // badge. Tests should therefore ask only for badges they added.
        ve::GameObject* Badge(const char* name)
        {
            for (int32_t i = 0; i < GameMenu::ListCount(lobby->badges); ++i)
            {
                auto* entry = static_cast<NamedGameObject*>(GameMenu::ListItem(lobby->badges, i));
                if (GameMenu::SameText(entry->name, name))
                    return entry->target;
            }
            return nullptr;
        }
        // Writes into the lobby's own list, so MakeLobby has to come first.
        void AddBadge(const char* name, bool on)
        {
            auto* entry = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
            entry->name = Text(name);
            entry->target = NewFlag(name, on);
            managed::ListOf<NamedGameObject*>(lobby->badges).Add(entry);
        }
        ve::GameObject* ListObject(managed::ListObject* list, int32_t i) { return static_cast<ve::GameObject*>(GameMenu::ListItem(list, i)); }

        // The lobby on an inactive object with every part; Show() activates it (Refresh on enable).
        LobbyScreen* MakeLobby(bool withBadges = true)
        {
            holder = NewRectObject("Lobby", false);
            lobby = AddGame<LobbyScreen>("LobbyScreen", holder);
            lobby->levelNameText = NewText("Name");
            lobby->levelDescriptionText = NewText("Description");
            lobby->levelInfoText = NewText("Info");
            lobby->levelImage = NewImage("Picture");
            lobby->lockIcon = NewFlag("Lock");
            lobby->profileImage = NewImage("Profile");
            // This panel starts on, unlike the other flags, so that finding it off after Show
            // proves that the lobby itself switched it off.
            lobby->hiddenPanel = NewFlag("Hidden", true);
            lobby->unlockHintText = NewText("Hint");
            lobby->nextArrow = NewFlag("Next");
            lobby->previousArrow = NewFlag("Previous");
            lobby->levelInfoPanel = NewFlag("InfoPanel");
            lobby->goalPanel = NewFlag("GoalPanel");
            lobby->standardFrame = NewFlag("Standard");
            lobby->specialFrame = NewFlag("Special");
            for (int32_t i = 0; i < 3; ++i)
            {
                managed::ListOf<ve::GameObject*>(lobby->medalIcons).Add(NewFlag("Medal"));
                managed::ListOf<ve::GameObject*>(lobby->medalIconsAlt).Add(NewFlag("MedalAlt"));
            }
            for (int32_t i = 0; i < 2; ++i)
                managed::ListOf<ui::Text*>(lobby->goalTexts).Add(NewText("Goal"));
            // The daily reward badge is left out even here. Without badges, the caller adds its
            // own and can check how the lobby copes with the missing ones.
            if (withBadges)
                for (const char* name : {GameNames::kStatisticsBadge, GameNames::kOptionsBadge, GameNames::kNewLevelBadge})
                    AddBadge(name, false);
            return lobby;
        }
        void Show() { holder->Activate(); }
        // Frames past the start-up routine's wait.
        void StartUp()
        {
            // The start-up routine waits 0.1 s, so one frame of 0.2 s covers the wait and the
            // second gives the routine a frame to finish. The ASSERT below ends only this helper
            // when it fails; the calling test goes on.
            Frame(0.2f);
            Frame(0.2f);
            ASSERT_TRUE(lobby->startedUp);
        }
        void Select(const char* key) { store->save->selectedLevel = Text(key); }
        // Records are appended, so the order of the calls is the order in the save. This matters
        // because the start-up unlocks whichever record comes first.
        LevelUnlock* Record(const char* key, bool unlocked, bool seen = false)
        {
            LevelUnlock* record = NewLevelUnlock(Text(key));
            record->unlocked = unlocked;
            record->seen = seen;
            GameData::ListAdd(store->save->levelUnlocks, record);
            return record;
        }
        // Owning any character spares the start-up from granting the starter, which it would
        // otherwise do through the shop. Tests that are not about the starter use this to do
        // without a shop screen.
        void OwnCharacter(const char* key)
        {
            CharacterRecord* record = NewCharacterRecord(Text(key));
            DataStore_AddCharacter(record);
        }
        void RunTutorial(bool finished)
        {
            // The object's type does not matter here; the lobby only gets it as the tutorial's
            // director. The finished flag is read through a function, so a test can end the
            // tutorial later by changing the global.
            g_LobbyTutorial = AddMenu<ve::MonoBehaviour>("LevelViewSpinner");
            g_LobbyTutorialFinished = finished;
            // The table is taken as a whole, changed in two entries and installed again, so the
            // other services stay as they were.
            GameServices services = GetGameServices();
            services.findTutorialDirector = [] { return g_LobbyTutorial; };
            services.getTutorialDirectorFinished = [] { return g_LobbyTutorialFinished; };
            InstallGameServices(services);
        }

        static constexpr const char* kQuitCall = "VeltoEngine.Application::Quit()";
        const void* m_SavedQuit = nullptr;
        DataStore* store = nullptr;
        GameObject* holder = nullptr;
        LobbyScreen* lobby = nullptr;
    };

    TEST_F(LobbyTest, StartUpGivesAnEmptySaveTheStarterAndAnUnlockedFirstLevel)
    {
        // The starter can be granted only if the store has a definition for it, and its key is the
        // first of the known character keys.
        CharacterDefinition* runner = NewCharacterDefinition(Text(GameNames::kCharacterKeys[0]));
        GameData::ListAdd(store->definitions->characterDefs, runner);
        MakeLobby();
        // The save owns no character, so the lobby needs a shop screen to grant the starter. The
        // shop's object stays inactive, as no page has to be shown for that.
        lobby->shopScreen = AddMenu<ShopScreen>("ShopScreen", NewRectObject("Shop", false));
        Show();
        Frame(0.05f);
        EXPECT_EQ(0, GameMenu::ListCount(SaveData_GetCharacters(store->save)));  // the routine waits 0.1 s first
        // After 0.05 s the wait is still on. Two more frames of 0.06 s bring the total to 0.17 s,
        // past the 0.1 s, with a frame left for the routine to go on.
        Frame(0.06f);
        Frame(0.06f);
        ASSERT_EQ(1, GameMenu::ListCount(SaveData_GetCharacters(store->save)));
        EXPECT_TRUE(GameMenu::SameText(DataStore_GetCharacter(0)->key, GameNames::kCharacterKeys[0]));
        ASSERT_EQ(1, GameMenu::ListCount(store->save->levelUnlocks));
        auto* first = static_cast<LevelUnlock*>(GameMenu::ListItem(store->save->levelUnlocks, 0));
        EXPECT_TRUE(GameMenu::SameText(first->key, GameNames::kTimedLevel));
        EXPECT_TRUE(first->unlocked);
    }

    // PLAY, the unconditional play and the pre-run page, each taken before the start-up routine
    // ended, on a fresh save: nothing opens until the routine has granted the starter, and then the
    // run (or the page) does, once. A lobby hidden before the routine's end (which stops it) runs
    // it when it shows again, and a way taken before the hiding is dropped.
    TEST_F(LobbyTest, AWayIntoARunTakenBeforeTheStartUpEndsWaitsForTheStarterCharacter)
    {
        // Each row names a way into a run, the function that takes it, the screen it should open
        // and whether the lobby is hidden before the routine ends.
        struct Case
        {
            const char* way;
            void (*take)(LobbyScreen*);
            const char* opens;
            bool hiddenFirst;
        };
        const Case cases[] = {
            {"PLAY", &LobbyScreen_PlaySelectedLevel, GameNames::kHudScreen, false},
            {"Play", &LobbyScreen_Play, GameNames::kHudScreen, false},
            {"the pre-run page", &LobbyScreen_OpenPreRunScreen, GameNames::kInventoryScreen, false},
            {"PLAY, then the lobby hidden", &LobbyScreen_PlaySelectedLevel, GameNames::kHudScreen, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.way);
            // Each case needs a fresh save and stack. The calls stay paired with those of the test
            // framework: the first TearDown here closes the framework's SetUp, and the last SetUp
            // here is closed by the framework's TearDown.
            TearDown();
            SetUp();
            CharacterDefinition* runner = NewCharacterDefinition(Text(GameNames::kCharacterKeys[0]));
            GameData::ListAdd(store->definitions->characterDefs, runner);
            UIScreenStack* stack = AddStack();
            ASSERT_NE(nullptr, stack);
            // Gives the new stack a frame of its own before the lobby is shown and starts asking
            // for screens.
            Frame();
            MakeLobby();
            lobby->shopScreen = AddMenu<ShopScreen>("ShopScreen", NewRectObject("Shop", false));
            // The first level counts as unlocked even without a record, so the lock cannot be what
            // keeps the run from opening.
            Select(GameNames::kTimedLevel);
            Show();
            Frame(0.02f);
            c.take(lobby);
            Frame(0.02f);
            if (c.hiddenFirst)
            {
                // The hidden lobby gets 0.2 s, twice the routine's wait, so a routine that was
                // still running would have granted the starter by now.
                holder->Deactivate();
                Frame(0.2f);
                EXPECT_EQ(0, GameMenu::ListCount(SaveData_GetCharacters(store->save))) << "the hidden lobby's routine went on";
                Show();
            }
            Frame(0.02f);
            // In the plain cases 0.06 s have passed since Show. In the hidden case the wait began
            // anew with the second Show and only 0.02 s have passed. Both are short of 0.1 s, so
            // neither the character nor the screen may be there yet.
            EXPECT_EQ(0, GameMenu::ListCount(SaveData_GetCharacters(store->save)));
            EXPECT_FALSE(Open(stack, c.opens)) << "opened before the starter was granted";
            // These frames add 0.14 s, which carries both timings past the wait: 0.2 s in the
            // plain cases and 0.16 s after the second Show in the hidden one.
            Frame(0.06f);
            Frame(0.06f);
            Frame(0.02f);
            ASSERT_EQ(1, GameMenu::ListCount(SaveData_GetCharacters(store->save)));
            // The starter is granted in every case, but a way taken before the hiding must not
            // open anything later, so the last row expects the screen to stay closed.
            EXPECT_EQ(!c.hiddenFirst, Open(stack, c.opens));
            // A run opens the loading overlay along with the HUD, while the pre-run page opens
            // without it. Accepting either one lets a single check serve all rows.
            EXPECT_EQ(!c.hiddenFirst, Open(stack, GameNames::kLoadingScreen) || Open(stack, GameNames::kInventoryScreen));
        }
    }

    TEST_F(LobbyTest, StartUpFillsMissingUpgradeLevelsAndUnlocksTheFirstRecord)
    {
        OwnCharacter("Runner");
        OwnCharacter("Scout");
        CharacterRecord* runner = DataStore_GetCharacter(0);
        for (const char* key : {"Pistol", "Rifle", "Smg"})
            managed::ListOf<managed::String*>(runner->upgrades).Add(Text(key));
        // Three upgrades but one flag: the start-up has to append two, and the check below expects
        // both of them to be true.
        managed::ListOf<bool>(runner->upgradeFlags).Add(true);
        CharacterRecord* scout = DataStore_GetCharacter(1);
        // The second character covers null lists, which the start-up must replace by empty ones,
        // so that later code can count them without a null check.
        scout->upgrades = nullptr;
        scout->upgradeFlags = nullptr;
        // The only record belongs to the second level and is locked. It shows that the repair goes
        // by the position in the list and not by the first level's key.
        Record(GameNames::kTargetLevel, false);
        MakeLobby();
        Show();
        Frame(0.2f);
        Frame(0.2f);
        EXPECT_EQ(3, GameMenu::ListCount(runner->upgradeFlags));
        managed::ListOf<bool> levels(runner->upgradeFlags);
        EXPECT_TRUE(levels[1] && levels[2]);
        ASSERT_NE(nullptr, scout->upgrades);
        EXPECT_EQ(0, GameMenu::ListCount(scout->upgrades));
        EXPECT_EQ(0, GameMenu::ListCount(scout->upgradeFlags));
        // The first record is unlocked, whichever level it is; no record is added.
        ASSERT_EQ(1, GameMenu::ListCount(store->save->levelUnlocks));
        EXPECT_TRUE(static_cast<LevelUnlock*>(GameMenu::ListItem(store->save->levelUnlocks, 0))->unlocked);
    }

    TEST_F(LobbyTest, TheFirstLevelShowsUnlockedWithoutARecordAndTheOthersLocked)
    {
        MakeLobby();
        Select(GameNames::kTimedLevel);
        Show();
        // There is no record at all for this level, so being open comes from its place as the
        // first one. The later levels count as locked when they have no record.
        EXPECT_FALSE(lobby->isLocked);
        EXPECT_FALSE(On(lobby->lockIcon));
        EXPECT_EQ("Timed", TextOf(lobby->levelNameText));
        EXPECT_EQ("Timed text", TextOf(lobby->levelDescriptionText));
        EXPECT_EQ("Timed info", TextOf(lobby->levelInfoText));
        EXPECT_TRUE(On(lobby->levelInfoPanel));
        EXPECT_FALSE(On(lobby->goalPanel));
        EXPECT_TRUE(On(lobby->standardFrame));
        EXPECT_FALSE(On(lobby->specialFrame));
        EXPECT_FALSE(On(lobby->hiddenPanel));
        // At index 0 there is nothing before, so only the next arrow shows. One step on, at index
        // 1 of 0 to 2, the previous arrow comes on as well.
        EXPECT_FALSE(On(lobby->previousArrow));
        EXPECT_TRUE(On(lobby->nextArrow));

        // A locked level of another kind: its info panel and unlock hint.
        LobbyScreen_NextLevel(lobby);
        // Browsing writes the key of the new level into the save at once, so the choice does not
        // depend on a later confirmation.
        EXPECT_EQ(GameNames::kTargetLevel, GameMenu::ToStd(store->save->selectedLevel));
        EXPECT_TRUE(lobby->isLocked);
        EXPECT_TRUE(On(lobby->lockIcon));
        // A locked level shows the info panel in place of its goals, although Target has three.
        // The special frame goes by the level and not by the lock: the unlocked Weapon level has
        // it too.
        EXPECT_TRUE(On(lobby->levelInfoPanel));
        EXPECT_FALSE(On(lobby->goalPanel));
        EXPECT_TRUE(On(lobby->specialFrame));
        EXPECT_EQ("Target hint", TextOf(lobby->unlockHintText));
        EXPECT_TRUE(On(lobby->previousArrow));

        // Back on the open first level, whose info panel holds the hint's line: no hint of the
        // locked level stays there.
        LobbyScreen_PreviousLevel(lobby);
        EXPECT_FALSE(lobby->isLocked);
        EXPECT_TRUE(On(lobby->levelInfoPanel));
        EXPECT_EQ("", TextOf(lobby->unlockHintText));
    }

    TEST_F(LobbyTest, AnUnlockedLevelOfAnotherKindShowsItsGoalsAndMedals)
    {
        // Marks 1 and 3 are set and mark 2 is not, so a medal list that was filled by count
        // instead of by mark would show the wrong icons: the expected pattern is on, off, on.
        LevelUnlock* record = Record(GameNames::kWeaponLevel, true);
        record->mark1 = true;
        record->mark3 = true;
        MakeLobby();
        Select(GameNames::kWeaponLevel);
        Show();
        EXPECT_FALSE(lobby->isLocked);
        EXPECT_TRUE(On(lobby->goalPanel));
        EXPECT_FALSE(On(lobby->levelInfoPanel));
        EXPECT_TRUE(On(lobby->specialFrame));
        // One goal record for two lines: the second is emptied.
        EXPECT_EQ("Kill ten", TextOf(static_cast<ui::Text*>(GameMenu::ListItem(lobby->goalTexts, 0))));
        // The line has to be cleared explicitly, or it would keep the goal of a level shown
        // earlier.
        EXPECT_EQ("", TextOf(static_cast<ui::Text*>(GameMenu::ListItem(lobby->goalTexts, 1))));
        for (managed::ListObject* medals : {lobby->medalIcons, lobby->medalIconsAlt})
        {
            EXPECT_TRUE(On(ListObject(medals, 0)));
            EXPECT_FALSE(On(ListObject(medals, 1)));
            EXPECT_TRUE(On(ListObject(medals, 2)));
        }
        // The record was added as unseen. Showing the unlocked level is enough to mark it seen,
        // which is what later takes the new-level badge away.
        EXPECT_TRUE(record->seen);
        EXPECT_FALSE(On(lobby->nextArrow));
    }

    // Each level's medals are its own: browsing from a level with medals to one whose record is
    // locked or missing shows none of them, and back the first level's again.
    TEST_F(LobbyTest, BrowsingShowsEachLevelsOwnMedals)
    {
        LevelUnlock* timed = Record(GameNames::kTimedLevel, true, true);
        // Two medals on the first level give the browsing something to leave behind by mistake on
        // the next ones.
        timed->mark1 = timed->mark2 = true;
        Record(GameNames::kTargetLevel, false);  // locked, no record for the weapon level
        MakeLobby();
        Select(GameNames::kTimedLevel);
        Show();
        // Checks both icon lists against the same pattern, since the lobby has to keep the two in
        // step.
        const auto medalsShown = [&](const char* where, const std::vector<bool>& expected) {
            for (managed::ListObject* medals : {lobby->medalIcons, lobby->medalIconsAlt})
                for (int32_t m = 0; m < 3; ++m)
                    EXPECT_EQ(expected[size_t(m)], On(ListObject(medals, m))) << where << ", medal " << m;
        };
        medalsShown("timed", {true, true, false});
        LobbyScreen_NextLevel(lobby);
        medalsShown("target, locked", {false, false, false});
        LobbyScreen_NextLevel(lobby);
        medalsShown("weapon, no record", {false, false, false});
        // Two steps back lead from Weapon over the locked Target to Timed, whose medals have to be
        // read from its record again after having been hidden twice.
        LobbyScreen_PreviousLevel(lobby);
        LobbyScreen_PreviousLevel(lobby);
        medalsShown("timed again", {true, true, false});
    }

    TEST_F(LobbyTest, BrowsingPastEitherEndOnlyRefreshesTheArrows)
    {
        MakeLobby();
        Select(GameNames::kTimedLevel);
        Show();
        // The arrow is switched on by hand, against the state the first level requires, so that
        // the check can tell a refresh of the arrows from no work at all.
        ve::GameObject_SetActive(lobby->previousArrow, true);
        LobbyScreen_PreviousLevel(lobby);
        EXPECT_EQ(0, lobby->selectedIndex);
        EXPECT_FALSE(On(lobby->previousArrow));
        EXPECT_EQ(GameNames::kTimedLevel, GameMenu::ToStd(store->save->selectedLevel));

        LobbyScreen_NextLevel(lobby);
        LobbyScreen_NextLevel(lobby);
        ASSERT_EQ(2, lobby->selectedIndex);
        // The text is a marker: displaying the level again would write its real name over it. It
        // must survive the step past the last level, while the arrow that was forced on must go
        // off.
        ve::UI::Text_set_text(lobby->levelNameText, Text("changed"));
        ve::GameObject_SetActive(lobby->nextArrow, true);
        LobbyScreen_NextLevel(lobby);
        EXPECT_EQ(2, lobby->selectedIndex);
        EXPECT_EQ("changed", TextOf(lobby->levelNameText));
        EXPECT_FALSE(On(lobby->nextArrow));
        EXPECT_EQ(GameNames::kWeaponLevel, GameMenu::ToStd(store->save->selectedLevel));
    }

    TEST_F(LobbyTest, AnUnknownSelectedKeyChangesOnlyTheArrowsAndTheBadge)
    {
        MakeLobby();
        // A preset index of 1 shows that an unknown key neither moves the index nor resets it to
        // 0. With three levels, both arrows are on at the middle index, and the name stays empty
        // because no level is displayed.
        lobby->selectedIndex = 1;
        Select("nowhere");
        Show();
        EXPECT_EQ(1, lobby->selectedIndex);
        EXPECT_EQ("", TextOf(lobby->levelNameText));
        EXPECT_TRUE(On(lobby->previousArrow));
        EXPECT_TRUE(On(lobby->nextArrow));
    }

    TEST_F(LobbyTest, ALockedLevelCannotBePlayedButPlayStartsTheRunAnyway)
    {
        OwnCharacter("Runner");  // the start-up needs no shop
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        MakeLobby();
        Select(GameNames::kTargetLevel);
        Show();
        StartUp();
        ASSERT_TRUE(lobby->isLocked);
        // Both calls check the lock and return, so not even the loading overlay opens. The
        // start-up has already ended here, which rules out that the calls are merely waiting for
        // it.
        LobbyScreen_PlaySelectedLevel(lobby);
        LobbyScreen_OpenPreRunScreen(lobby);
        Frame();
        EXPECT_FALSE(Open(stack, GameNames::kLoadingScreen));
        EXPECT_FALSE(Open(stack, GameNames::kHudScreen));
        EXPECT_FALSE(Open(stack, GameNames::kInventoryScreen));
        // This call skips the lock check: the same locked level now starts its run.
        LobbyScreen_Play(lobby);
        Frame();
        Frame();
        EXPECT_TRUE(Open(stack, GameNames::kLoadingScreen));
        EXPECT_TRUE(Open(stack, GameNames::kHudScreen));
        // The loading overlay is open but has no entry in the history, since it is not a main
        // screen. The history holds the lobby and then the HUD.
        EXPECT_EQ((std::vector<std::string>{GameNames::kLobbyScreen, GameNames::kHudScreen}), History(stack));
    }

    TEST_F(LobbyTest, AnUnlockedLevelOpensThePreRunScreen)
    {
        OwnCharacter("Runner");  // the start-up needs no shop
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        MakeLobby();
        Select(GameNames::kTimedLevel);
        Show();
        // The start-up has to be over, because a request made earlier would wait for it. The level
        // needs no record, as it is the first one.
        StartUp();
        LobbyScreen_OpenPreRunScreen(lobby);
        Frame();
        Frame();
        EXPECT_TRUE(Open(stack, GameNames::kInventoryScreen));
    }

    TEST_F(LobbyTest, RefreshLeavesTheLobbyAloneInTheHistoryAfterTheRewardChecks)
    {
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        // A leftover HUD entry makes the clearing visible: after Show the history must hold the
        // lobby and nothing else.
        managed::ListOf<managed::String*>(stack->history).Add(Text(GameNames::kHudScreen));
        // A tracker whose character check grants the bonus level: the first pass unlocks it before
        // the level shows.
        auto* tracker = AddGame<AchievementTracker>("AchievementTracker");
        // The tracker grants the Weapon level to a save that owns the character "Heavy". Both keys
        // and the character must be in place before Show, because the lobby runs the check while
        // it refreshes.
        tracker->bonusLevelKey = Text(GameNames::kWeaponLevel);
        tracker->triggerCharacterKey = Text("Heavy");
        OwnCharacter("Heavy");
        MakeLobby();
        Select(GameNames::kWeaponLevel);
        Show();
        EXPECT_EQ(std::vector<std::string>{GameNames::kLobbyScreen}, History(stack));
        // The test hands the lobby no tracker, so the lobby has found it by itself.
        EXPECT_EQ(tracker, lobby->tracker);
        // Weapon had no record before Show and would have been displayed as locked. That it is
        // open, with its goals on, proves that the reward check ran before the display.
        EXPECT_FALSE(lobby->isLocked);
        EXPECT_TRUE(On(lobby->goalPanel));
        // The granted record was looked at by that display.
        LevelUnlock* granted = DataStore_FindLevelUnlock(Text(GameNames::kWeaponLevel));
        ASSERT_NE(nullptr, granted);
        EXPECT_TRUE(granted->seen);
    }

    TEST_F(LobbyTest, TheNewLevelBadgeCountsOnlyUnseenUnlockedLevelsAfterTheFirst)
    {
        // Only Target can raise the badge: Timed is unseen but the first level, and Weapon is
        // unseen but locked. Once Target has been looked at, the other two records are still there
        // and the badge must go off.
        Record(GameNames::kTimedLevel, true, false);
        LevelUnlock* target = Record(GameNames::kTargetLevel, true, false);
        Record(GameNames::kWeaponLevel, false, false);
        MakeLobby();
        Select(GameNames::kTimedLevel);
        Show();
        EXPECT_TRUE(On(Badge(GameNames::kNewLevelBadge)));
        LobbyScreen_NextLevel(lobby);
        EXPECT_TRUE(target->seen);
        EXPECT_FALSE(On(Badge(GameNames::kNewLevelBadge)));
        // An unseen first level never raises it.
        static_cast<LevelUnlock*>(GameMenu::ListItem(store->save->levelUnlocks, 0))->seen = false;
        // The first record is set back to unseen just before, and the badge is recomputed without
        // displaying a level, since a display could mark the record as seen again.
        LobbyScreen_RefreshNewLevelBadge(lobby);
        EXPECT_FALSE(On(Badge(GameNames::kNewLevelBadge)));
    }

    TEST_F(LobbyTest, VisitedPagesLoseTheirBadges)
    {
        MakeLobby();
        Show();
        EXPECT_TRUE(On(Badge(GameNames::kStatisticsBadge)));
        EXPECT_TRUE(On(Badge(GameNames::kOptionsBadge)));
        // The lobby judges a visit by the stored preference, so writing the key is enough here and
        // no statistics page is needed. The options badge has its own key and must not react to
        // this one.
        ve::PlayerPrefs_SetInt(Text(GameNames::kStatisticsVisitedKey), 1);
        LobbyScreen_Refresh(lobby);
        EXPECT_FALSE(On(Badge(GameNames::kStatisticsBadge)));
        EXPECT_TRUE(On(Badge(GameNames::kOptionsBadge)));
        ve::PlayerPrefs_SetInt(Text(GameNames::kOptionsVisitedKey), 1);
        LobbyScreen_Refresh(lobby);
        EXPECT_FALSE(On(Badge(GameNames::kOptionsBadge)));
    }

    TEST_F(LobbyTest, AMissingBadgeIsLoggedAndChangesNothing)
    {
        GameLogCapture log;
        LogTool::enabled = true;
        // The two badges added next start in the state opposite to the expected one: options goes
        // from off to on, new level from on to off. That shows the refresh carrying on after it
        // meets a missing badge.
        MakeLobby(false);
        AddBadge(GameNames::kOptionsBadge, false);
        AddBadge(GameNames::kNewLevelBadge, true);
        Show();
        // The statistics and the daily reward badges are the two missing here. Each gives one line
        // that ends in its own name.
        EXPECT_EQ(1, log.Count(GameLog::Decorate(std::string(LobbyText::kMissingBadge) + GameNames::kStatisticsBadge, 4, 12)));
        EXPECT_EQ(1, log.Count(GameLog::Decorate(std::string(LobbyText::kMissingBadge) + GameNames::kDailyRewardBadge, 4, 12)));
        EXPECT_TRUE(On(Badge(GameNames::kOptionsBadge)));
        EXPECT_FALSE(On(Badge(GameNames::kNewLevelBadge)));
        // The switch is static and would stay on for the tests that follow, so it is turned off
        // again.
        LogTool::enabled = false;
    }

    TEST_F(LobbyTest, WhileTheTutorialRunsNoBadgeChangesAndEscapeDoesNotQuit)
    {
        OwnCharacter("Runner");  // the start-up needs no shop
        // The tutorial has to be installed before Show, because the first refresh already asks
        // whether it is running.
        RunTutorial(false);
        MakeLobby();
        Show();
        for (const char* name : {GameNames::kStatisticsBadge, GameNames::kOptionsBadge, GameNames::kNewLevelBadge})
            EXPECT_FALSE(On(Badge(name))) << name;
        // A key put into this set counts as pressed in the next frame. The later frame without a
        // new insert adds no quit, so one press gives one quit.
        keysDown.insert(GameMenu::kEscapeKey);
        Frame();
        EXPECT_EQ(0, g_LobbyQuits);

        g_LobbyTutorialFinished = true;
        LobbyScreen_Refresh(lobby);
        // The badge was due all along, as no visit is recorded. The first refresh after the
        // tutorial's end switches it on.
        EXPECT_TRUE(On(Badge(GameNames::kStatisticsBadge)));
        keysDown.insert(GameMenu::kEscapeKey);
        Frame();
        EXPECT_EQ(1, g_LobbyQuits);
        Frame();
        EXPECT_EQ(1, g_LobbyQuits);
    }

    TEST_F(LobbyTest, EscapeOverAnOverlayTheLobbyOpenedIsTheOverlaysAndQuitsOnlyFromTheLobbyItself)
    {
        OwnCharacter("Runner");  // the start-up needs no shop
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        MakeLobby();
        Show();
        for (const char* overlay : {GameNames::kDailyRewardScreen, GameNames::kNoticeScreen})
        {
            UIScreenStack_OpenScreen(stack, GameMenu::Text(overlay));
            Frame();
            ASSERT_TRUE(Open(stack, overlay)) << overlay;
            keysDown.insert(GameMenu::kEscapeKey);
            Frame();
            // The count is checked while the overlay has been open for at least a frame, so the
            // key belongs to the overlay. The lobby's object is still active at that time, so
            // being active alone must not let it quit.
            EXPECT_EQ(0, g_LobbyQuits) << "Escape over " << overlay << " quit the game";
            UIScreenStack_CloseScreen(stack, GameMenu::Text(overlay));
            Frame();
            ASSERT_FALSE(Open(stack, overlay)) << overlay;
        }
        keysDown.insert(GameMenu::kEscapeKey);
        Frame();
        // Exactly one quit also confirms that none of the earlier presses was kept and carried out
        // after its overlay closed.
        EXPECT_EQ(1, g_LobbyQuits);
    }

    TEST_F(LobbyTest, ASocialLoginShowsThePictureAndTheNoticeAndJOpensTheNoticeThenTheProfile)
    {
        // With a character owned, the start-up cannot fail for want of a shop while the frames of
        // this test go by.
        OwnCharacter("Runner");  // the start-up needs no shop
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        MakeLobby();
        // A sprite object of the script world (no picture behind it: only its identity counts).
        lobby->loggedInSprite = static_cast<ve::Sprite*>(managed::ObjectNew(managed::ClassOf<ve::Sprite>()));
        Show();
        // The login arrives through the service table and not by a direct call on the lobby, so
        // this also checks that the lobby registered itself there when it was shown.
        GetGameServices().lobbyScreenOnSocialLogin(true);
        EXPECT_EQ(lobby->loggedInSprite, ui::Image_get_sprite(lobby->profileImage));
        EXPECT_EQ(ve::Component_get_gameObject(lobby), GetGameServices().getLobbyScreenInstanceObject());
        Frame();
        EXPECT_TRUE(Open(stack, GameNames::kNoticeScreen));

        // The notice is closed first, otherwise the check after the key press could not tell a
        // newly opened notice from the one the login opened.
        UIScreenStack_CloseScreen(stack, Text(GameNames::kNoticeScreen));
        Frame();
        ASSERT_FALSE(Open(stack, GameNames::kNoticeScreen));
        keysDown.insert(GameMenu::kJKey);
        // The two screens get a frame each to open, and afterwards both are open together: the
        // notice, an overlay, does not close the profile page.
        Frame();
        Frame();
        EXPECT_TRUE(Open(stack, GameNames::kNoticeScreen));
        EXPECT_TRUE(Open(stack, GameNames::kProfileScreen));
    }

    TEST_F(LobbyTest, WithoutASocialProfileTheSocialButtonOnlyLogs)
    {
        GameLogCapture log;
        LogTool::enabled = true;
        MakeLobby();
        Show();
        // No social profile is set up in this test, so the button ends in a single log line.
        LobbyScreen_OnSocialButton(lobby);
        EXPECT_EQ(1, log.Count(GameLog::Decorate(LobbyText::kNoSocialProfile, 4, 12)));
        LogTool::enabled = false;
    }

    // A global for the same reason as the quit count: the function that reads it is registered by
    // address. The test sets it anew for each pass.
    bool g_LobbyDevelopment = false;
    bool LobbyTestDevelopment() { return g_LobbyDevelopment; }

    TEST_F(LobbyTest, TheDeveloperGrantAddsCoinsWarnsSixTimesAndSavesOnlyInADevelopmentBundle)
    {
        const void* saved = managed::LookupInternalCall(LobbyText::kDebugBuildCall);
        managed::AddInternalCall(LobbyText::kDebugBuildCall, reinterpret_cast<const void*>(&LobbyTestDevelopment));
        MakeLobby();
        Show();
        // The snapshot is taken after Show, so anything the lobby stores while opening is already
        // in it. A later difference can then come only from the grant.
        const std::string savedText = PrefsText();
        // The refused case has to run first. A successful grant saves the preferences, after which
        // the comparison with the snapshot could no longer hold.
        for (bool development : {false, true})
        {
            g_LobbyDevelopment = development;
            // A new capture for each pass keeps the six warnings of one apart from the single
            // refusal line of the other.
            GameLogCapture log;
            LogTool::enabled = true;
            const int32_t before = SaveData_GetCoins(store->save);
            LobbyScreen_GrantDeveloperCoins(lobby);
            LogTool::enabled = false;
            EXPECT_EQ(before + (development ? 5000 : 0), SaveData_GetCoins(store->save)) << development;
            EXPECT_EQ(development ? 6 : 0, log.Count(LobbyText::kDeveloperCoins)) << development;
            EXPECT_EQ(development ? 0 : 1, log.Count(GameLog::Decorate(LobbyText::kNoDeveloperCoins, 4, 12))) << development;
            if (!development)
                EXPECT_EQ(savedText, PrefsText());
        }
        // The menu store starts with 1300 coins; the refused pass adds nothing and the granted one
        // 5000, so the saved text must hold 6300. Finding it there proves a save, not just a
        // change in memory.
        EXPECT_NE(std::string::npos, PrefsText().find("\"coins\":6300")) << PrefsText();
        if (saved != nullptr)
            managed::AddInternalCall(LobbyText::kDebugBuildCall, saved);
    }

    TEST_F(LobbyTest, TheSpinnerLooksAtItsTargetAndSpinsOnTheGameClock)
    {
        auto* clock = AddGame<TimeScaler>("TimeScaler");
        // The spinner sits on an inactive object and no frame runs in this test, so the direct
        // update calls below are the only ones that turn it.
        auto* spinner = AddMenu<LevelViewSpinner>("LevelViewSpinner", NewRectObject("Spinner", false));
        GameObject* target = NewRectObject("Target");
        ve::Transform_set_position(ve::GameObject_get_transform(Managed(target)), ve::Vector3{0.0f, 0.0f, 10.0f});
        spinner->lookTarget = ve::GameObject_get_transform(Managed(target));
        spinner->spinner = ve::GameObject_get_transform(Managed(NewRectObject("Part")));
        // The clock's delta as its Update leaves it.
        clock->deltaTime = 0.25f;
        // Two updates of 0.25 s turn the part by 30 degrees in all, which is 60 degrees per
        // second. The delta is set by hand and stays, because the clock's own update does not run
        // in between.
        LevelViewSpinner_Update(spinner);
        LevelViewSpinner_Update(spinner);
        EXPECT_NEAR(30.0f, ve::Transform_get_localEulerAngles(spinner->spinner).z, 0.01f);
        const ve::Vector3 forward = ve::Transform_get_forward(ve::Component_get_transform(spinner));
        // The target lies 10 units along z from the spinner, so looking at it gives a forward
        // vector of (0, 0, 1).
        EXPECT_NEAR(1.0f, forward.z, 0.001f);
        clock->deltaTime = 0.0f;
        // With the game clock's delta at zero, the part keeps its 30 degrees. A spin driven by
        // engine time would not stop with the game.
        LevelViewSpinner_Update(spinner);
        EXPECT_NEAR(30.0f, ve::Transform_get_localEulerAngles(spinner->spinner).z, 0.01f);
    }

    // The stage's figure follows the save's current character: the first figure while the save owns
    // none, the current one's after it owns some, a new one when the current index moves, and the
    // first again for a key no figure is named after; each switch once, logged.
    TEST_F(LobbyTest, TheStageShowsTheFigureOfTheSavesCurrentCharacter)
    {
        GameLogCapture log;
        LogTool::enabled = true;
        auto* stage = AddMenu<CharacterStage>("CharacterStage");
        ve::GameObject* figures[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            // All figures start visible, so the stage has to hide the ones that are not wanted as
            // well as show the right one.
            figures[i] = NewFlag(GameNames::kCharacterKeys[i], true);
            auto* entry = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
            entry->name = Text(GameNames::kCharacterKeys[i]);
            entry->target = figures[i];
            managed::ListOf<NamedGameObject*>(stage->figures).Add(entry);
        }
        // One digit for each figure in list order, so "001" means that only the third one is
        // visible. A second figure left on would show up as an extra 1.
        const auto shown = [&figures] {
            std::string on;
            for (int i = 0; i < 3; ++i)
                on += On(figures[i]) ? '1' : '0';
            return on;
        };
        CharacterStage_Update(stage);
        EXPECT_EQ("100", shown());
        // The owned characters do not line up with the figures: index 0 has figure 0, index 1 has
        // figure 2 and index 2 has no figure. A stage that used the save's index directly would
        // show figure 1 for index 1.
        OwnCharacter(GameNames::kCharacterKeys[0]);
        OwnCharacter(GameNames::kCharacterKeys[2]);
        OwnCharacter("Unknown");
        const struct
        {
            int32_t current;
            const char* figures;
        } rows[] = {{1, "001"}, {1, "001"}, {0, "100"}, {1, "001"}, {2, "100"}};
        // The rows go to figure 2, stay there, go to figure 0, back to figure 2, and then fall
        // back to figure 0 for the unknown key. The repeated row must not log a second time.
        for (const auto& row : rows)
        {
            store->save->currentCharacter = row.current;
            CharacterStage_Update(stage);
            EXPECT_EQ(row.figures, shown()) << row.current;
        }
        LogTool::enabled = false;
        // Figure 0 is announced for the empty save, for index 0 and for the unknown key, which
        // makes three. Figure 2 is announced for the first and the fourth row, and the repeated
        // second row adds nothing.
        EXPECT_EQ(3, log.Count(std::string(GameMenu::kStageShowingText) + GameNames::kCharacterKeys[0])) << "no character, Runner, Unknown";
        EXPECT_EQ(2, log.Count(std::string(GameMenu::kStageShowingText) + GameNames::kCharacterKeys[2]));
    }

    // The stage stands with the lobby: with the lobby's page closed (the shop or any other page
    // open) every figure hides, once, and with the lobby open again the current one comes back.
    TEST_F(LobbyTest, TheStageFigureHidesWhileTheLobbysPageIsClosed)
    {
        GameLogCapture log;
        LogTool::enabled = true;
        UIScreenStack* stack = AddStack();
        ASSERT_NE(nullptr, stack);
        Frame();
        auto* stage = AddMenu<CharacterStage>("CharacterStage");
        ve::GameObject* figures[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            figures[i] = NewFlag(GameNames::kCharacterKeys[i], true);
            auto* entry = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
            entry->name = Text(GameNames::kCharacterKeys[i]);
            entry->target = figures[i];
            managed::ListOf<NamedGameObject*>(stage->figures).Add(entry);
        }
        const auto shown = [&figures] { return std::string(On(figures[0]) ? "1" : "0") + (On(figures[1]) ? "1" : "0"); };
        // The lobby's page has to be open before the first update, because the stage now finds a
        // screen stack and goes by the state of that page.
        UIScreenStack_SwitchScreenNow(stack, Text(GameNames::kLobbyScreen));
        ASSERT_TRUE(Open(stack, GameNames::kLobbyScreen));
        CharacterStage_Update(stage);
        EXPECT_EQ("10", shown());
        UIScreenStack_CloseScreen(stack, Text(GameNames::kLobbyScreen));
        // Frames let the stack finish the closing, which the ASSERT confirms before the stage is
        // asked to react to it.
        Frame();
        Frame();
        ASSERT_FALSE(Open(stack, GameNames::kLobbyScreen));
        // Two updates with the page closed: the first hides the figures and the second finds
        // nothing to change, so the hiding is logged once.
        CharacterStage_Update(stage);
        CharacterStage_Update(stage);
        EXPECT_EQ("00", shown());
        UIScreenStack_SwitchScreenNow(stack, Text(GameNames::kLobbyScreen));
        // The character has not changed in the meantime, so the stage must also remember that it
        // hid the figure. Comparing only the current key with the last one would leave the stage
        // empty.
        CharacterStage_Update(stage);
        EXPECT_EQ("10", shown());
        LogTool::enabled = false;
        EXPECT_EQ(1, log.Count(GameMenu::kStageHiddenText));
        // The figure is announced twice, at the first opening and on the return from the hidden
        // state.
        EXPECT_EQ(2, log.Count(std::string(GameMenu::kStageShowingText) + GameNames::kCharacterKeys[0]));
    }
}
