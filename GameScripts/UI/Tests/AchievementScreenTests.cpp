// The trophy room on real game objects: cards built from the data store's definitions and the
// save's records, the panel routines that fan a pile into a row and gather it again, and the back
// and category rules around them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Tests/ScreensTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Marker places, world space: the headers start at their closed markers.
    const ve::Vector3 kAchievementClosed{-200.0f, 400.0f, 0.0f};
    // Every open place differs from its closed one in both x and y, so a header sent to the wrong
    // marker, or not moved at all, is noticed.
    const ve::Vector3 kAchievementOpen{-300.0f, 500.0f, 0.0f};
    const ve::Vector3 kLevelClosed{200.0f, 400.0f, 0.0f};
    const ve::Vector3 kLevelOpen{0.0f, 500.0f, 0.0f};
    const ve::Vector3 kThirdClosed{400.0f, 400.0f, 0.0f};
    const ve::Vector3 kThirdOpen{300.0f, 500.0f, 0.0f};

    // Compares each axis with a tolerance of 0.01, as the places come out of interpolation and
    // changes of parent.
    void ExpectAt(const ve::Vector3& expected, const ve::Vector3& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 0.01f) << what;
        EXPECT_NEAR(expected.y, actual.y, 0.01f) << what;
        EXPECT_NEAR(expected.z, actual.z, 0.01f) << what;
    }

    // Gives each test an empty store, then a room built from whatever the test put into it.
    // Definitions and records have to be added before NewRoom, because the screen lays out its
    // cards when it starts; later additions show only after a rebuild.
    class AchievementScreenTest : public ScreensTest
    {
    protected:
        void SetUp() override
        {
            ScreensTest::SetUp();
            // Registered by hand on an inactive object, the store loads nothing.
            store = AddGameScript<DataStore>("DataStore", NewUIObject("DataStore", nullptr, false));
            // Fresh tables and a fresh save, so no definition or record reaches the next test.
            store->definitions = NewBalanceTables();
            store->save = NewSaveData();
            // The object is inactive, so the store cannot register itself and the slot is filled
            // here. The room reads its data through it.
            DataStore::InstanceSlot() = store;
            // Three separate sprites, so a test can tell a card's state by comparing pointers.
            lockedPicture = NewSprite("Locked");
            levelPicture = NewSprite("LevelOpen");
            earnedPicture = NewSprite("Earned");
        }

        // A record's level is also the index of its next threshold: at level 2 the default list
        // gives 100. In the title, {0} takes that target and {1} the progress.
        AchievementDefinition* AddAchievement(const char* key, std::vector<int32_t> thresholds = {10, 50, 100, 500},
                                              const char* format = "Reach {0}% of {1}")
        {
            AchievementDefinition* definition = NewAchievementDefinition(Text(key));
            definition->title = Text(format);
            for (int32_t value : thresholds)
                managed::ListOf<int32_t>(definition->thresholds).Add(value);
            managed::ListOf<AchievementDefinition*>(store->definitions->achievementDefs).Add(definition);
            return definition;
        }
        // Cards follow the order of these calls, so tests can address them by index.
        void AddLevel(const char* key)
        {
            managed::ListOf<LevelDefinition*>(store->definitions->levelDefs).Add(NewLevelDefinition(Text(key)));
        }
        // Adds without looking for the same key, which lets a test store duplicates. The record is
        // returned so that a card can be checked for holding exactly this one.
        AchievementProgress* AddRecord(const char* key, int32_t level)
        {
            AchievementProgress* record = NewAchievementProgress(Text(key));
            record->level = level;
            managed::ListOf<AchievementProgress*>(store->save->achievements).Add(record);
            return record;
        }
        // The three marks correspond to the card's three medals in the same order.
        LevelUnlock* AddUnlock(const char* key, bool mark1, bool mark2, bool mark3)
        {
            LevelUnlock* record = NewLevelUnlock(Text(key));
            record->mark1 = mark1;
            record->mark2 = mark2;
            record->mark3 = mark3;
            managed::ListOf<LevelUnlock*>(store->save->levelUnlocks).Add(record);
            return record;
        }
        void AddAchievements(int count)
        {
            // Takes the keys from the front of the table, so card i belongs to key i.
            for (int i = 0; i < count; ++i)
                AddAchievement(GameNames::kAchievementKeys[i]);
        }

        // The place is set in world space after the object has its parent, so it holds wherever
        // the parent stands.
        ve::Transform* At(const char* name, ve::GameObject* parent, ve::Vector3 position)
        {
            ve::Transform* transform = ve::GameObject_get_transform(NewUIObject(name, parent));
            ve::Transform_set_position(transform, position);
            return transform;
        }

        // A header that starts at the given world place. The tab name is what a click on it hands
        // to the screen.
        AchievementTabButton* NewHeader(const char* name, ve::GameObject* parent, ve::Vector3 position, const char* tab)
        {
            ve::GameObject* object = NewUIObject(name, parent);
            ve::Transform_set_position(ve::GameObject_get_transform(object), position);
            auto* header = AddGameScript<AchievementTabButton>("AchievementTabButton", object);
            header->image = NewImage("Image", object);
            header->label = NewText("Label", object);
            header->onSprite = NewSprite("On");
            header->offSprite = NewSprite("Off");
            header->onColor = ve::Color{1.0f, 1.0f, 0.0f, 1.0f};
            header->offColor = ve::Color{0.3f, 0.3f, 0.3f, 1.0f};
            header->tabName = Text(tab);
            return header;
        }

        // The card prefab: picture, caption, icon, four level marks, three medals (off) and a bar.
        ve::GameObject* NewCardPrefab()
        {
            ve::GameObject* prefab = NewUIObject("Card");
            auto* card = AddGameScript<AchievementCard>("AchievementCard", prefab);
            card->picture = NewImage("Picture", prefab);
            card->caption = NewText("Caption", prefab);
            card->icon = NewImage("Icon", prefab);
            ve::GameObject* marks = NewUIObject("Marks", prefab);
            // The level marks start active and the medals below start inactive, so a card that
            // left either untouched would show the wrong number.
            for (int i = 0; i < 4; ++i)
                NewUIObject("Mark", marks);
            card->levelMarks = ve::GameObject_get_transform(marks);
            ve::GameObject* medals = NewUIObject("Medals", prefab);
            for (int i = 0; i < 3; ++i)
                NewUIObject("Medal", medals, false);
            card->medals = ve::GameObject_get_transform(medals);
            card->progressBar = NewImage("Bar", prefab);
            card->lockedPicture = lockedPicture;
            card->unlockedLevelPicture = levelPicture;
            // With a single earned picture, any choice among the earned pictures leads to the same
            // sprite, and the tests can name it.
            card->earnedPictures = managed::ArrayNew(managed::ClassOf<ve::Sprite>(), 1);
            card->earnedPictures->Elements<ve::Sprite*>()[0] = earnedPicture;
            return prefab;
        }

        // The screen on its own root, its Start run (the cards built).
        AchievementScreen* NewRoom()
        {
            // Kept inactive while the fields are wired. Activated earlier, the screen would start
            // without its prefab, headers and markers.
            ve::GameObject* root = NewUIObject("AchievementRoom", nullptr, false);
            screen = AddGameScript<AchievementScreen>("AchievementScreen", root);
            screen->cardPrefab = NewCardPrefab();
            screen->cardContainer = ve::GameObject_get_transform(NewUIObject("Cards", root));
            ve::GameObject* content = NewUIObject("Row", root);
            screen->content = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(content));
            // The 757 is the width the row returns to when a category closes, so tests can tell
            // closing from opening by it.
            ve::RectTransform_set_sizeDelta(screen->content, ve::Vector2{757.0f, 300.0f});
            // Each header begins exactly on its closed marker, so any distance from there comes
            // from the panel routines.
            screen->achievementHeader = NewHeader("AchievementHeader", root, kAchievementClosed, GameNames::kAchievementTabName);
            screen->levelHeader = NewHeader("LevelHeader", root, kLevelClosed, GameNames::kLevelTabName);
            screen->thirdHeader = NewHeader("ThirdHeader", root, kThirdClosed, GameNames::kThirdTabName);
            screen->achievementClosedMarker = At("AchievementClosed", root, kAchievementClosed);
            screen->achievementOpenMarker = At("AchievementOpen", root, kAchievementOpen);
            screen->levelClosedMarker = At("LevelClosed", root, kLevelClosed);
            screen->levelOpenMarker = At("LevelOpen", root, kLevelOpen);
            screen->thirdClosedMarker = At("ThirdClosed", root, kThirdClosed);
            screen->thirdOpenMarker = At("ThirdOpen", root, kThirdOpen);
            // Pictures exist for achievement keys only; a level looked up here finds none.
            for (int i = 0; i < 8; ++i)
            {
                const std::string key = GameNames::kAchievementKeys[i];
                managed::ListOf<NamedSprite*>(screen->icons).Add(NewNamedSprite(Text(key.c_str()), NewSprite(("Icon" + key).c_str())));
            }
            Native(root)->Activate();
            // Activation alone has to register the instance. The step after it runs Start, which
            // builds the cards.
            EXPECT_EQ(screen, AchievementScreen::GetInstance());
            Step();
            return screen;
        }

        // The screen's lists hold the rects, so each card script is fetched from its rect's
        // object. The order is the list's own.
        static std::vector<AchievementCard*> Cards(managed::ListObject* list)
        {
            std::vector<AchievementCard*> cards;
            managed::ListOf<ve::RectTransform*> rects(list);
            for (int32_t i = 0; i < rects.Count(); ++i)
                cards.push_back(ve::Component_GetComponent<AchievementCard>(rects[i]));
            return cards;
        }
        // Copies the pointers, so a test can still look at the old cards after the screen has
        // emptied or refilled its list.
        static std::vector<ve::RectTransform*> Rects(managed::ListObject* list)
        {
            std::vector<ve::RectTransform*> rects;
            managed::ListOf<ve::RectTransform*> items(list);
            for (int32_t i = 0; i < items.Count(); ++i)
                rects.push_back(items[i]);
            return rects;
        }
        static ve::Vector3 PositionOf(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }
        // Euler angles come back from 0 to 360, so a card leaning to the other side would read as
        // a large value: 350 becomes -10, and the size of the tilt can be checked with fabs.
        static float Tilt(ve::Component* component)
        {
            const float z = ve::Transform_get_localEulerAngles(ve::Component_get_transform(component)).z;
            return z > 180.0f ? z - 360.0f : z;
        }
        // Counts direct children only, adding 1 for each one that is active.
        static int ActiveChildren(ve::Transform* parent)
        {
            int count = 0;
            for (int32_t i = 0; i < ve::Transform_get_childCount(parent); ++i)
                count += Active(ve::Transform_GetChild(parent, i));
            return count;
        }
        float Width() const { return ve::RectTransform_get_sizeDelta(screen->content).x; }

        // Frames of 0.1 s until no routine runs (at most two seconds); the frames taken.
        int Settle()
        {
            // The cap turns a routine that never ends into a failed expectation instead of an
            // endless loop.
            int frames = 0;
            while (screen->isAnimating && frames < 20)
            {
                Step();
                ++frames;
            }
            EXPECT_FALSE(screen->isAnimating);
            return frames;
        }

        // A stack showing a first screen and the achievement screen above it.
        UIScreenStack* StackWithRoomOpen()
        {
            // These screens are objects of their own, apart from the room's root. Leaving through
            // the stack therefore changes the history but does not switch the room itself off.
            UIScreen* first = NewScreen({.name = GameNames::kMenuScreen});
            UIScreen* room = NewScreen({.name = GameNames::kAchievementScreen});
            UIScreenStack* stack = NewStack({first, room});
            Step();
            UIScreenStack_OpenScreen(stack, Text(GameNames::kAchievementScreen));
            Step();
            EXPECT_EQ((std::vector<std::string>{GameNames::kMenuScreen, GameNames::kAchievementScreen}), History(stack));
            return stack;
        }

        // Everything but screen is set in SetUp. That one stays null until NewRoom, so Width and
        // Settle may only be called after it.
        DataStore* store = nullptr;
        AchievementScreen* screen = nullptr;
        ve::Sprite* lockedPicture = nullptr;
        ve::Sprite* levelPicture = nullptr;
        ve::Sprite* earnedPicture = nullptr;
    };
}

// ---- Cards ----

TEST_F(AchievementScreenTest, WithoutRecordsEveryDefinitionIsAFadedLockedCardAndTheStartingLevelHasNone)
{
    // Definitions only and no records, so every card takes the locked path.
    AddAchievements(5);
    for (const char* key : GameNames::kLevelKeys)
        AddLevel(key);
    NewRoom();
    std::vector<AchievementCard*> achievements = Cards(screen->achievementCards);
    std::vector<AchievementCard*> levels = Cards(screen->levelCards);
    ASSERT_EQ(5u, achievements.size());
    ASSERT_EQ(2u, levels.size()) << "the starting level is never shown";
    // A card without a record keeps both record pointers null and carries the definition in its
    // locked field instead.
    for (AchievementCard* card : achievements)
        EXPECT_EQ(nullptr, card->progress);
    for (AchievementCard* card : levels)
        EXPECT_EQ(nullptr, card->levelUnlock);
    for (size_t i = 0; i < achievements.size(); ++i)
        EXPECT_EQ(std::string(GameNames::kAchievementKeys[i]), Std(achievements[i]->lockedAchievement->key)) << "definition order";
    // Achievements and levels share the locked look, so both kinds go through the same checks.
    std::vector<AchievementCard*> all = achievements;
    all.insert(all.end(), levels.begin(), levels.end());
    for (AchievementCard* card : all)
    {
        EXPECT_FLOAT_EQ(0.4f, ve::UI::Graphic_get_color(card->icon).a);
        // The tilt may vary from card to card, so only its limit is checked: 10 degrees for locked
        // cards, against 20 for earned ones.
        EXPECT_LE(std::fabs(Tilt(card)), 10.0f);
        EXPECT_EQ(lockedPicture, ve::UI::Image_get_sprite(card->picture));
        EXPECT_EQ("", TextOf(card->caption));
        EXPECT_FLOAT_EQ(0.0f, ve::UI::Image_get_fillAmount(card->progressBar));
        EXPECT_EQ(screen->cardContainer, ve::Transform_get_parent(ve::Component_get_transform(card)));
    }
    for (AchievementCard* card : achievements)
    {
        EXPECT_EQ(0, ActiveChildren(card->levelMarks));
        // The marker lies at z 0 and the cards at z 5, so the pile has the header's x and y but
        // its own depth.
        ExpectAt(ve::Vector3{kAchievementClosed.x, kAchievementClosed.y, 5.0f}, PositionOf(card), "on its header's pile");
    }
    ExpectAt(ve::Vector3{kLevelClosed.x, kLevelClosed.y, 5.0f}, PositionOf(levels[0]), "on the level pile");
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(levels[0]->icon)) << "levels have no icon entry";
    EXPECT_EQ(AchievementScreen_GetIcon(screen, Text(GameNames::kAchievementKeys[2])), ve::UI::Image_get_sprite(achievements[2]->icon));
    // Start's header looks: the two categories on, the third off.
    EXPECT_TRUE(screen->achievementHeader->isOn);
    EXPECT_TRUE(screen->levelHeader->isOn);
    EXPECT_FALSE(screen->thirdHeader->isOn);
}

TEST_F(AchievementScreenTest, EarnedCardsShowTheirProgressOrTheCompletion)
{
    // "RunCoins" at level 2: 37 of the next target 100. "Distance" at level 4: complete.
    // "KillsKind0" at level 3 has three targets only: it has no next target, and is complete too.
    AddAchievement("Distance");
    // Level 2 picks index 2, so the target is 100, and the 37 coins set below make 37 percent.
    AddAchievement("RunCoins", {10, 50, 100, 500}, "Collect {0} coins ({1})");
    AddAchievement("KillsKind0", {10, 50, 200}, "Down {0} crawlers ({1})");
    AddRecord("Distance", 4);
    AddRecord("RunCoins", 2);
    AddRecord("KillsKind0", 3);
    store->save->overallStats->lastRunCoins = 37;
    // Installed by hand, as its object is inactive.
    AchievementTracker::InstanceSlot() = AddGameScript<AchievementTracker>("AchievementTracker", NewUIObject("Tracker", nullptr, false));
    NewRoom();
    std::vector<AchievementCard*> cards = Cards(screen->achievementCards);
    // Stops here on a wrong count, since the next lines take the cards by index in definition
    // order.
    ASSERT_EQ(3u, cards.size());
    AchievementCard* complete = cards[0];
    AchievementCard* running = cards[1];
    AchievementCard* pastItsTargets = cards[2];
    // Level 3 with three thresholds points one past the last index, so the card must take the
    // complete path instead of looking for a target.
    EXPECT_EQ(GameNames::kAchievementCompleteCaption, TextOf(pastItsTargets->caption)) << "never a target of -1";
    EXPECT_FLOAT_EQ(1.0f, ve::UI::Image_get_fillAmount(pastItsTargets->progressBar));
    EXPECT_FALSE(Active(pastItsTargets->progressBar));

    EXPECT_FLOAT_EQ(1.0f, ve::UI::Image_get_fillAmount(complete->progressBar));
    EXPECT_EQ(GameNames::kAchievementCompleteCaption, TextOf(complete->caption));
    // A complete card has its bar filled and hidden; a running one shows it.
    EXPECT_FALSE(Active(complete->progressBar));
    EXPECT_EQ(4, ActiveChildren(complete->levelMarks));

    // The title as the in-run notice formats it, with the next target, then the percentage reached.
    EXPECT_EQ("Collect 100 coins (37%)", TextOf(running->caption));
    EXPECT_NEAR(0.37f, ve::UI::Image_get_fillAmount(running->progressBar), 1e-5f);
    EXPECT_TRUE(Active(running->progressBar));
    EXPECT_EQ(2, ActiveChildren(running->levelMarks));
    // The count of two does not say which marks are lit. Index 1 lit and index 2 dark shows that
    // they fill from the front.
    EXPECT_TRUE(Active(ve::Transform_GetChild(running->levelMarks, 1)));
    EXPECT_FALSE(Active(ve::Transform_GetChild(running->levelMarks, 2)));

    for (AchievementCard* card : cards)
    {
        EXPECT_EQ(earnedPicture, ve::UI::Image_get_sprite(card->picture));
        EXPECT_FLOAT_EQ(1.0f, ve::UI::Graphic_get_color(card->icon).a);
        EXPECT_LE(std::fabs(Tilt(card)), 20.0f);
    }
    EXPECT_EQ(AchievementScreen_GetIcon(screen, Text("RunCoins")), ve::UI::Image_get_sprite(running->icon));
    // The comparison above would also hold if both sides were null, so the picture is checked to
    // exist.
    EXPECT_NE(nullptr, ve::UI::Image_get_sprite(running->icon));
    // The slot is static and outlives this test, so the next one must not find the tracker in it.
    AchievementTracker::InstanceSlot() = nullptr;
}

TEST_F(AchievementScreenTest, DuplicateRecordsGiveOneCardHoldingTheFirst)
{
    AddAchievement("KillsKind0");
    // The levels 1 and 3 differ, and the returned pointer tells which of the two records the card
    // holds.
    AchievementProgress* first = AddRecord("KillsKind0", 1);
    AddRecord("KillsKind0", 3);
    for (const char* key : GameNames::kLevelKeys)
        AddLevel(key);
    // Even an unlock record with every mark set must not give the starting level a card.
    AddUnlock(GameNames::kStartingLevelKey, true, true, true);
    // The middle mark is off here and on in the duplicate that follows, so the second medal gives
    // away which record was used.
    LevelUnlock* unlock = AddUnlock(GameNames::kTargetLevel, true, false, true);
    AddUnlock(GameNames::kTargetLevel, true, true, true);
    NewRoom();

    std::vector<AchievementCard*> achievements = Cards(screen->achievementCards);
    ASSERT_EQ(1u, achievements.size());
    EXPECT_EQ(first, achievements[0]->progress);
    // Two records share this key, yet its text is logged a single time.
    EXPECT_EQ(1, LogCount(std::string(GameNames::kAchievementRecordText) + "KillsKind0"));

    std::vector<AchievementCard*> levels = Cards(screen->levelCards);
    ASSERT_EQ(2u, levels.size());
    // The starting level is skipped, so the target level comes first although it is not the first
    // definition.
    AchievementCard* target = levels[0];
    EXPECT_EQ(unlock, target->levelUnlock);
    EXPECT_EQ(levelPicture, ve::UI::Image_get_sprite(target->picture));
    EXPECT_TRUE(Active(ve::Transform_GetChild(target->medals, 0)));
    EXPECT_FALSE(Active(ve::Transform_GetChild(target->medals, 1)));
    EXPECT_TRUE(Active(ve::Transform_GetChild(target->medals, 2)));
    // The other level has no record, so it stays a locked card with its definition and no medals.
    EXPECT_EQ(nullptr, levels[1]->levelUnlock);
    EXPECT_EQ(std::string(GameNames::kWeaponLevel), Std(levels[1]->lockedLevel->key));
    EXPECT_EQ(0, ActiveChildren(levels[1]->medals));
}

TEST_F(AchievementScreenTest, RebuildReplacesTheCardsAndClearCardsLeavesTheLevels)
{
    AddAchievements(3);
    AddLevel(GameNames::kTargetLevel);
    NewRoom();
    // Taken before the rebuild, as the screen's list holds other rects afterwards.
    std::vector<ve::RectTransform*> before = Rects(screen->achievementCards);
    AchievementScreen_Rebuild(screen);
    // A frame passes before the old cards are tested and the container's children are counted.
    Step();
    EXPECT_EQ(3u, Rects(screen->achievementCards).size());
    for (ve::RectTransform* old : before)
        EXPECT_FALSE(ve::Object_op_Implicit(old)) << "the old cards are gone";
    // Three achievements and one level. Old cards left behind would bring it to eight.
    EXPECT_EQ(4, ve::Transform_get_childCount(screen->cardContainer));

    // Empties the achievement pile only: the level card is still in its list and under the
    // container.
    AchievementScreen_ClearCards(screen);
    Step();
    EXPECT_TRUE(Rects(screen->achievementCards).empty());
    EXPECT_EQ(1u, Rects(screen->levelCards).size());
    EXPECT_EQ(1, ve::Transform_get_childCount(screen->cardContainer));
}

// Left once (its achievement cards cleared) and shown again, as the stack hides and shows the room's
// screen, the room lays out every card again, from the save as it stands then.
TEST_F(AchievementScreenTest, ShownAgainAfterLeavingTheRoomBuildsEveryCardAnewFromTheSave)
{
    AddAchievements(3);
    AddLevel(GameNames::kTargetLevel);
    NewRoom();
    UIScreenStack* stack = StackWithRoomOpen();
    // No category is open, so this first press already leaves the room and clears the achievement
    // cards.
    AchievementScreen_Back(screen);
    Step();
    ASSERT_EQ(1u, History(stack).size());
    EXPECT_TRUE(Rects(screen->achievementCards).empty());

    // Added while the room is empty. Using the middle key lets the neighbour at index 0 show that
    // only the matching card changes.
    AchievementProgress* earned = AddRecord(GameNames::kAchievementKeys[1], 4);
    ve::GameObject* room = ve::Component_get_gameObject(screen);
    // The stack in this test does not hold the room's root, so hiding and showing it is done by
    // hand.
    ve::GameObject_SetActive(room, false);
    Step();
    ve::GameObject_SetActive(room, true);
    Step();
    std::vector<AchievementCard*> achievements = Cards(screen->achievementCards);
    ASSERT_EQ(3u, achievements.size());
    EXPECT_EQ(nullptr, achievements[0]->progress);
    EXPECT_EQ(earned, achievements[1]->progress) << "the record the save gained since";
    EXPECT_EQ(GameNames::kAchievementCompleteCaption, TextOf(achievements[1]->caption));
    EXPECT_EQ(1u, Rects(screen->levelCards).size());
    // Three achievements and one level again; the level card that survived the leaving must be
    // replaced, not doubled.
    EXPECT_EQ(4, ve::Transform_get_childCount(screen->cardContainer)) << "the old level card is gone";
}

// ---- Panel routines ----

TEST_F(AchievementScreenTest, OpeningFansThePileIntoARowAndClosingGathersItBehindTheMarker)
{
    AddAchievements(5);
    AddLevel(GameNames::kTargetLevel);
    AddLevel(GameNames::kWeaponLevel);
    NewRoom();
    ve::Transform* achievementHeader = ve::Component_get_transform(screen->achievementHeader);
    ve::Transform* levelHeader = ve::Component_get_transform(screen->levelHeader);

    AchievementTabButton_OnClick(screen->achievementHeader);
    EXPECT_TRUE(screen->isAnimating);
    // Five cards of 234 and a margin of 40 make 1210. The width is set in the click itself, before
    // any frame.
    EXPECT_FLOAT_EQ(1210.0f, Width());
    std::vector<ve::RectTransform*> riding = Rects(screen->levelCards);
    ASSERT_EQ(2u, riding.size());
    for (ve::RectTransform* card : riding)
        EXPECT_EQ(levelHeader, ve::Transform_get_parent(card)) << "the other pile rides with its header";
    // Each was made the header's first child in turn, ahead of the header's own parts.
    EXPECT_EQ(static_cast<ve::Transform*>(riding[1]), ve::Transform_GetChild(levelHeader, 0));
    EXPECT_EQ(static_cast<ve::Transform*>(riding[0]), ve::Transform_GetChild(levelHeader, 1));
    // The first visible frame is already past halfway: 0.5 and the delta of the frame it started in.
    Step();
    // Half the way plus the 0.1 s of one frame. Both headers move by the same share.
    const float t = 0.6f;
    ExpectAt(ve::Vector3_Lerp(kAchievementClosed, kAchievementOpen, t), ve::Transform_get_position(achievementHeader), "achievement header");
    ExpectAt(ve::Vector3_Lerp(kLevelClosed, kLevelOpen, t), ve::Transform_get_position(levelHeader), "level header");
    EXPECT_TRUE(screen->isAnimating);
    // At a tenth per frame, about four frames remain from 0.6; the limits of 3 and 6 leave room
    // for the finishing frame.
    const int frames = Settle();
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 6);
    EXPECT_TRUE(screen->achievementsOpen);
    EXPECT_TRUE(screen->anyPanelOpen);
    EXPECT_FALSE(screen->levelsOpen);
    std::vector<ve::RectTransform*> row = Rects(screen->achievementCards);
    // Each place is 234 to the right of the one before, starting at -258: card 2 stands at -258 +
    // 2 * 234 = 210.
    const float xs[] = {-258.0f, -24.0f, 210.0f, 444.0f, 678.0f};
    for (size_t k = 0; k < row.size(); ++k)
        EXPECT_NEAR(xs[k], ve::RectTransform_get_anchoredPosition(row[k]).x, 0.01f) << k;
    ExpectAt(kAchievementOpen, ve::Transform_get_position(achievementHeader), "achievement header open");
    ExpectAt(kLevelOpen, ve::Transform_get_position(levelHeader), "level header open");
    // The third header moves along too, although it has no pile of its own here.
    ExpectAt(kThirdOpen, PositionOf(screen->thirdHeader), "third header open");

    // A back press in the frame after the finish is taken: the row gathers again.
    const int busy = LogCount(GameNames::kAchievementBusyText);
    AchievementScreen_Back(screen);
    EXPECT_TRUE(screen->isAnimating);
    // The closing width is set at once, like the opening one, while the cards are still on their
    // way.
    EXPECT_FLOAT_EQ(757.0f, Width());
    Settle();
    // The count has not risen, so the press was accepted and not turned away as coming too early.
    EXPECT_EQ(busy, LogCount(GameNames::kAchievementBusyText));
    EXPECT_FALSE(screen->achievementsOpen);
    EXPECT_FALSE(screen->anyPanelOpen);
    // The same rects as in the open row: closing moves the cards and does not build new ones.
    for (ve::RectTransform* card : row)
        ExpectAt(ve::Vector3{kAchievementClosed.x, kAchievementClosed.y, 5.0f}, ve::Transform_get_position(card), "on the pile point");
    // The level cards were children of their header during the ride. They have to return to the
    // container, or later moves of the header would drag them along.
    for (ve::RectTransform* card : Rects(screen->levelCards))
        EXPECT_EQ(screen->cardContainer, ve::Transform_get_parent(card)) << "the riding pile is handed back";
    ExpectAt(kAchievementClosed, ve::Transform_get_position(achievementHeader), "achievement header closed");
    ExpectAt(kLevelClosed, ve::Transform_get_position(levelHeader), "level header closed");
}

TEST_F(AchievementScreenTest, AnEmptyCategoryOpensToTheMarginAndOnlyMovesTheHeaders)
{
    AddAchievements(2);
    AddLevel(GameNames::kStartingLevelKey);  // never shown: the level category is empty
    NewRoom();
    ASSERT_TRUE(Rects(screen->levelCards).empty());
    // No cards, so the width is 0 * 234 + 40 = 40.
    AchievementScreen_ChangeTab(screen, Text(GameNames::kLevelTabName));
    EXPECT_FLOAT_EQ(40.0f, Width());
    Settle();
    EXPECT_TRUE(screen->levelsOpen);
    ExpectAt(kLevelOpen, PositionOf(screen->levelHeader), "level header");
    ExpectAt(kAchievementOpen, PositionOf(screen->achievementHeader), "achievement header");
    // The closed pile rides with its header even when the opened category has nothing to show.
    for (ve::RectTransform* card : Rects(screen->achievementCards))
        EXPECT_EQ(ve::Component_get_transform(screen->achievementHeader), ve::Transform_get_parent(card));
}

TEST_F(AchievementScreenTest, ChangeTabAndBackWhileTheCardsMoveLogAndChangeNothing)
{
    AddAchievements(3);
    AddLevel(GameNames::kTargetLevel);
    NewRoom();
    AchievementScreen_ChangeTab(screen, Text(GameNames::kAchievementTabName));
    // One frame into the opening, so both calls that follow arrive while the cards move.
    Step();
    AchievementScreen_ChangeTab(screen, Text(GameNames::kLevelTabName));
    AchievementScreen_Back(screen);
    // One line for each refused call, the tab change and the back press.
    EXPECT_EQ(2, LogCount(GameNames::kAchievementBusyText));
    // Three cards give 742. Had the level category been laid out, its single card would have made
    // it 274.
    EXPECT_FLOAT_EQ(3 * 234.0f + 40.0f, Width()) << "no second layout";
    Settle();
    EXPECT_TRUE(screen->achievementsOpen);
    EXPECT_FALSE(screen->levelsOpen);
    EXPECT_TRUE(screen->anyPanelOpen);
    // A routine that had merely been put off would start by now.
    Step();
    EXPECT_FALSE(screen->isAnimating) << "no routine was queued behind the refused calls";
}

// Asked for the other category while one row stands open, the room gathers the open row into its
// pile first and then fans the other out: the two rows never lie over each other. Asking for the
// open category again changes nothing.
TEST_F(AchievementScreenTest, TheOtherCategoryAskedForWhileARowIsOpenOpensOnceTheOpenRowIsGathered)
{
    AddAchievements(3);
    AddLevel(GameNames::kTargetLevel);
    AddLevel(GameNames::kWeaponLevel);
    NewRoom();
    AchievementScreen_ChangeTab(screen, Text(GameNames::kAchievementTabName));
    Settle();
    ASSERT_TRUE(screen->achievementsOpen);
    // Same tab as the open one: neither closed nor opened a second time.
    AchievementScreen_ChangeTab(screen, Text(GameNames::kAchievementTabName));
    EXPECT_FALSE(screen->isAnimating) << "the open category's row stays as it is";

    AchievementScreen_ChangeTab(screen, Text(GameNames::kLevelTabName));
    EXPECT_TRUE(screen->isAnimating);
    // The closing width comes first, which shows that the gathering runs before the new row is
    // laid out.
    EXPECT_FLOAT_EQ(757.0f, Width()) << "the achievement row gathers first";
    // One call covers the gathering and the opening: isAnimating has to stay set between the two,
    // or Settle would stop with the level row still closed.
    Settle();
    EXPECT_FALSE(screen->achievementsOpen);
    EXPECT_TRUE(screen->levelsOpen);
    EXPECT_TRUE(screen->anyPanelOpen);
    // Two cards now: 2 * 234 + 40 = 508.
    EXPECT_FLOAT_EQ(2 * 234.0f + 40.0f, Width());
    for (ve::RectTransform* card : Rects(screen->achievementCards))
        EXPECT_EQ(ve::Component_get_transform(screen->achievementHeader), ve::Transform_get_parent(card)) << "the gathered pile rides with its header";
    std::vector<ve::RectTransform*> row = Rects(screen->levelCards);
    ASSERT_EQ(2u, row.size());
    // The same first two places as in a row of five, so where a row begins does not depend on how
    // many cards it has.
    EXPECT_NEAR(-258.0f, ve::RectTransform_get_anchoredPosition(row[0]).x, 0.01f);
    EXPECT_NEAR(-24.0f, ve::RectTransform_get_anchoredPosition(row[1]).x, 0.01f);
}

TEST_F(AchievementScreenTest, AfterTheThirdTabBackNeitherAnimatesNorLeaves)
{
    AddAchievements(2);
    NewRoom();
    UIScreenStack* stack = StackWithRoomOpen();
    // The third tab sets anyPanelOpen without starting a routine, so there is no open row for Back
    // to gather.
    AchievementScreen_ChangeTab(screen, Text(GameNames::kThirdTabName));
    EXPECT_FALSE(screen->isAnimating);
    EXPECT_TRUE(screen->anyPanelOpen);
    // Pressed twice, so that the first press is also shown not to clear the way for the second.
    for (int press = 0; press < 2; ++press)
    {
        AchievementScreen_Back(screen);
        EXPECT_FALSE(screen->isAnimating);
        Step();
    }
    EXPECT_EQ((std::vector<std::string>{GameNames::kMenuScreen, GameNames::kAchievementScreen}), History(stack));
    // The cards are dropped only on leaving, so they must still be here.
    EXPECT_EQ(2u, Rects(screen->achievementCards).size());
    // Once a category has opened and closed, Back leaves through the stack and drops the cards.
    AchievementScreen_ChangeTab(screen, Text(GameNames::kAchievementTabName));
    // Opening and closing a real category resets anyPanelOpen, and that is what lets Back leave
    // again.
    Settle();
    // The first press gathers the row; the one after it finds no panel open and leaves the room.
    AchievementScreen_Back(screen);
    Settle();
    AchievementScreen_Back(screen);
    Step();
    EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScreen}, History(stack));
    EXPECT_TRUE(Rects(screen->achievementCards).empty());
}

TEST_F(AchievementScreenTest, EscapeGoesBackUnlessTheTutorialRuns)
{
    struct Case
    {
        bool tutorialPresent;
        bool tutorialFinished;
        bool leaves;
    };
    // Without a tutorial Escape leaves, during one it is ignored, and after a finished one it
    // leaves again.
    const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    AddAchievements(1);
    NewRoom();
    UIScreenStack* stack = StackWithRoomOpen();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tutorial " << c.tutorialPresent << " finished " << c.tutorialFinished);
        // Reopens the room only after a case that left it. The first case does, the second does
        // not, so the third starts with the room still open.
        if (History(stack).size() == 1)
        {
            UIScreenStack_OpenScreen(stack, Text(GameNames::kAchievementScreen));
            Step();
        }
        ScreensWorld().tutorialPresent = c.tutorialPresent;
        ScreensWorld().tutorialFinished = c.tutorialFinished;
        // Held for a single frame and released before the next step, so one case makes one press.
        ScreensWorld().escapeDown = true;
        Step();
        ScreensWorld().escapeDown = false;
        Step();
        // One entry means only the menu is left, two that the room is still above it.
        EXPECT_EQ(c.leaves ? 1u : 2u, History(stack).size());
    }
}
