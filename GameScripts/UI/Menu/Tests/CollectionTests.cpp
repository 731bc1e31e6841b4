// The collection page: one entry per distinct key, the seen flags the tabs and the lobby read, the
// cards and the mirrored scroll bar and slider; and the item card it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    // Builds a collection page and an item card by hand on a small set of enemies, items and
    // effects, then drives them through their own functions and checks what they show and store.
    // Activating the page's holder opens the enemy tab; a tab shows its entries and selects the
    // first, and a selection marks its key seen in the save, which decides the badges. Service
    // hooks stand in for the enemy card and the screen stack and record their calls in file-wide
    // lists. Those lists outlive a test, so they are cleared before use.
    std::vector<std::string> g_EnemyCardKeys;
    // The cast holds because MakePage puts a CollectionEntry in the enemy card's place; its key is
    // what the page set just before the call.
    void CollectionTestShowEnemyCard(ve::MonoBehaviour* card) { g_EnemyCardKeys.push_back(GameMenu::ToStd(static_cast<CollectionEntry*>(card)->key)); }

    class CollectionTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            g_EnemyCardKeys.clear();
            store = AddMenuStore();
            // The second argument is the key the page lists. Two enemies share "Crawler", so three
            // definitions give two enemy entries.
            AddEnemy("crawler-a", "Crawler");
            AddEnemy("brute", "Brute");
            AddEnemy("crawler-b", "Crawler");
            AddItem("Magnet", "Magnet item", 0.5f, "Pulls coins");
            // The value 1.5 lies above a full bar, which the clamping test relies on.
            AddItem("Shield", "Shield item", 1.5f, "Takes a hit");
            AddEffect("SlowMotion", "Slow motion", 0.25f, "Slows the world");
        }

        // The page on an inactive object with its prefab, cards, badges, scroll bar and slider; the
        // enemy card is a script whose `key` field the page sets by name.
        CollectionScreen* MakePage()
        {
            // Kept inactive so the page does not open before its references are set. The caller
            // activates the holder, after wiring up a lobby if it needs one.
            holder = NewRectObject("Collection", false);
            auto* page = AddGame<CollectionScreen>("CollectionScreen", holder);
            page->enemyTabBadge = NewFlag("EnemyBadge");
            page->itemTabBadge = NewFlag("ItemBadge");
            page->effectTabBadge = NewFlag("EffectBadge");
            page->content = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(ManagedObject(NewRectObject("List"))));
            // The prefab is inactive, so an entry found switched on was switched on by the page.
            GameObject* prefab = NewRectObject("Entry", false);
            auto* entry = AddGame<CollectionEntry>("CollectionEntry", prefab);
            entry->label = static_cast<ui::Text*>(AddScript(prefab, ui::TextClass())->GetInstance());
            // The marks are the prefab's children, so that every clone has its own.
            entry->newMark = NewFlag("NewMark", true);
            entry->highlight = NewFlag("Highlight");
            for (ve::GameObject* mark : {entry->newMark, entry->highlight})
                ve::Transform_SetParent(ve::GameObject_get_transform(mark), ve::GameObject_get_transform(ManagedObject(prefab)));
            page->entryPrefab = ManagedObject(prefab);
            page->itemCard = AddMenu<ItemInfoCard>("ItemInfoCard");
            // With a picture source set the card shows its own key, the one the page picked.
            // Without one it would show the save's lastDiscoveryKey.
            page->itemCard->pictureSource = page->itemCard;
            page->itemCard->titleText = NewText("Title");
            // A plain entry serves as the enemy card because it has the key field that the page
            // fills.
            page->enemyCard = AddMenu<CollectionEntry>("CollectionEntry");
            page->scrollbar = static_cast<ui::Scrollbar*>(AddScript(NewRectObject("Scrollbar"), ui::ScrollbarClass())->GetInstance());
            page->scrollSlider = static_cast<ui::Slider*>(AddScript(NewRectObject("Slider"), ui::SliderClass())->GetInstance());
            return page;
        }
        // Returns with the enemy tab already open and its first entry selected, so "Crawler"
        // counts as seen from here on.
        CollectionScreen* OpenPage()
        {
            CollectionScreen* page = MakePage();
            holder->Activate();
            return page;
        }
        static ve::GameObject* ManagedObject(GameObject* object) { return Managed(object); }
        // ListItem gives null outside the list, and the tests dereference the result, so the index
        // must be within the entry count.
        static CollectionEntry* At(managed::ListObject* list, int32_t i) { return static_cast<CollectionEntry*>(GameMenu::ListItem(list, i)); }
        static std::vector<std::string> Keys(managed::ListObject* list)
        {
            std::vector<std::string> keys;
            for (int32_t i = 0; i < GameMenu::ListCount(list); ++i)
                keys.push_back(GameMenu::ToStd(At(list, i)->key));
            return keys;
        }
        // False both for a key that is not yet seen and for one the save has no record of, so it
        // cannot tell the two apart.
        static bool Seen(const char* key)
        {
            SpeciesEntry* entry = DataStore_GetSpeciesEntry(GameMenu::Text(key));
            return entry != nullptr && entry->value;
        }
        static ve::GameObject* ObjectOf(ve::Component* component) { return ve::Component_get_gameObject(component); }

        DataStore* store = nullptr;
        GameObject* holder = nullptr;
    };

    TEST_F(CollectionTest, EachDistinctKeyGetsOneEntryAndTheFirstTabOpensWithItsCard)
    {
        // Starts from the installed services and changes one hook, which keeps the other hooks as
        // the fixture set them.
        GameServices services = GetGameServices();
        services.enemyCardShow = &CollectionTestShowEnemyCard;
        InstallGameServices(services);
        CollectionScreen* page = OpenPage();
        // Entries follow the definitions' order, with a key placed where it first occurs:
        // "crawler-b" adds nothing after "Brute".
        EXPECT_EQ((std::vector<std::string>{"Crawler", "Brute"}), Keys(page->enemyEntries));
        EXPECT_EQ((std::vector<std::string>{"Magnet", "Shield"}), Keys(page->itemEntries));
        EXPECT_EQ((std::vector<std::string>{"SlowMotion"}), Keys(page->effectEntries));

        // The enemy tab: its first entry is selected, seen and carded; the others stay new.
        EXPECT_EQ(std::vector<std::string>{"Crawler"}, g_EnemyCardKeys);
        // Opening the tab selects this entry without a click, so its mark, highlight and seen flag
        // change together.
        CollectionEntry* first = At(page->enemyEntries, 0);
        EXPECT_TRUE(first->isSelected);
        EXPECT_FALSE(first->isNew);
        EXPECT_FALSE(On(first->newMark));
        EXPECT_TRUE(On(first->highlight));
        EXPECT_TRUE(At(page->enemyEntries, 1)->isNew);
        EXPECT_TRUE(Seen("Crawler"));
        EXPECT_FALSE(Seen("Brute"));
        EXPECT_TRUE(On(ObjectOf(page->enemyCard)));
        EXPECT_FALSE(On(ObjectOf(page->itemCard)));
        // All tabs' entries exist from the start; showing a tab switches its own on and the others
        // off.
        EXPECT_TRUE(On(ObjectOf(At(page->enemyEntries, 1))));
        EXPECT_FALSE(On(ObjectOf(At(page->itemEntries, 0))));
        // The content is as high as the open tab's entries: 2 entries of 40 make 80.
        EXPECT_EQ(80.0f, ve::RectTransform_get_sizeDelta(page->content).y);
        EXPECT_TRUE(On(page->enemyTabBadge));  // Brute is unseen

        // Picking another entry deselects the first.
        CollectionEntry_OnClick(At(page->enemyEntries, 1));
        EXPECT_FALSE(first->isSelected);
        EXPECT_FALSE(On(first->highlight));
        // The hook ran once per selection, so the second pick adds exactly one key.
        EXPECT_EQ((std::vector<std::string>{"Crawler", "Brute"}), g_EnemyCardKeys);
        // Picking Brute made the last unseen enemy seen, so the badge goes off without a tab
        // change.
        EXPECT_FALSE(On(page->enemyTabBadge));

        // The item tab shows the item card with the picked key.
        CollectionScreen_ShowItemTab(page);
        // No item was clicked: opening the tab picked its first entry, Magnet, and passed that key
        // to the card.
        EXPECT_EQ("Magnet item", TextOf(page->itemCard->titleText));
        EXPECT_TRUE(On(ObjectOf(page->itemCard)));
        EXPECT_FALSE(On(ObjectOf(page->enemyCard)));
        EXPECT_EQ(40.0f * 2, ve::RectTransform_get_sizeDelta(page->content).y);
    }

    TEST_F(CollectionTest, WithoutTheEnemyCardsShowTheEnemyTabShowsNoCard)
    {
        // No enemyCardShow hook is installed in this test. The first entry is still selected and
        // marked seen; only the card stays hidden.
        CollectionScreen* page = OpenPage();
        EXPECT_FALSE(On(ObjectOf(page->enemyCard)));
        EXPECT_TRUE(Seen("Crawler"));
    }

    TEST_F(CollectionTest, ATabWithoutEntriesSelectsNothingAndShowsNoCard)
    {
        // Has to happen before the page opens, because the page builds its entries from the
        // definitions then. The empty list drops SlowMotion, which SetUp added.
        GameMenu::Definitions()->effectDefs = GameData::NewListOf(managed::ClassOf<EffectDefinition>());
        CollectionScreen* page = OpenPage();
        CollectionScreen_ShowItemTab(page);
        // Proves the card was on, so that finding it off below shows the empty tab hid it.
        ASSERT_TRUE(On(ObjectOf(page->itemCard)));
        CollectionScreen_ShowEffectTab(page);
        EXPECT_EQ(0, GameMenu::ListCount(page->effectEntries));
        EXPECT_FALSE(On(ObjectOf(page->itemCard)));
        EXPECT_FALSE(On(ObjectOf(page->enemyCard)));
        // No entries give a content height of 0 times 40, so the list cannot keep the item tab's
        // height of 80.
        EXPECT_EQ(0.0f, ve::RectTransform_get_sizeDelta(page->content).y);
        // The earlier tab's entries must go off even though the new tab has none to put in their
        // place.
        for (int32_t i = 0; i < GameMenu::ListCount(page->itemEntries); ++i)
            EXPECT_FALSE(On(ObjectOf(At(page->itemEntries, i)))) << i;
    }

    TEST_F(CollectionTest, TheItemTabHidesTheSliderAndEveryTabStartsAtTheTop)
    {
        CollectionScreen* page = OpenPage();
        // The page opens on tab 0, so this order makes every step a real change of tab, and it
        // visits the item tab before the others to show that the slider comes back.
        for (int32_t tab : {1, 2, 0})
        {
            // Scrolls away before the switch. Only the height position may be reset: x has to stay
            // 5 while y goes from 120 to 0.
            ve::RectTransform_set_anchoredPosition(page->content, ve::Vector2{5.0f, 120.0f});
            // Moves the bar off its top value, 1, so that the check below cannot pass on an
            // untouched bar.
            ui::Scrollbar_set_value(page->scrollbar, 0.2f);
            if (tab == 0)
                CollectionScreen_ShowEnemyTab(page);
            else if (tab == 1)
                CollectionScreen_ShowItemTab(page);
            else
                CollectionScreen_ShowEffectTab(page);
            // The slider is hidden for the item tab (1) and shown for tabs 2 and 0.
            EXPECT_EQ(tab != 1, On(ObjectOf(page->scrollSlider))) << tab;
            EXPECT_EQ(1.0f, ui::Scrollbar_get_value(page->scrollbar)) << tab;
            const ve::Vector2 position = ve::RectTransform_get_anchoredPosition(page->content);
            EXPECT_EQ(5.0f, position.x) << tab;
            EXPECT_EQ(0.0f, position.y) << tab;
        }
    }

    TEST_F(CollectionTest, TheScrollBarAndTheSliderStayMirrored)
    {
        CollectionScreen* page = OpenPage();
        managed::Class* single = managed::GetCoreClass("System", "Single");
        // The value events pass a float, so the listener's delegate type is the one-argument
        // action closed over Single.
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &single, 1);
        // Each control reports to the page's handler, found by its name and its one parameter. A
        // renamed handler would no longer be found here.
        ve::Events::VeltoEvent1_AddListener(ui::Scrollbar_get_onValueChanged(page->scrollbar),
                                            managed::DelegateNew(action, page, managed::ClassGetMethodFromName(managed::ClassOf<CollectionScreen>(), "OnScrollbarChanged", 1)));
        ve::Events::VeltoEvent1_AddListener(ui::Slider_get_onValueChanged(page->scrollSlider),
                                            managed::DelegateNew(action, page, managed::ClassGetMethodFromName(managed::ClassOf<CollectionScreen>(), "OnSliderChanged", 1)));
        ui::Scrollbar_set_value(page->scrollbar, 0.25f);
        // The two run in opposite directions: the slider holds 1 minus the bar, here 1 - 0.25.
        EXPECT_FLOAT_EQ(0.75f, ui::Slider_get_value(page->scrollSlider));
        ui::Slider_set_value(page->scrollSlider, 0.4f);
        EXPECT_FLOAT_EQ(0.6f, ui::Scrollbar_get_value(page->scrollbar));
        // Each handler sets the other control, so a change echoes back. The slider's 0.4 puts the
        // bar at 0.6, whose handler asks for 1 - 0.6, again 0.4; the echo must leave the slider
        // where it was put.
        EXPECT_FLOAT_EQ(0.4f, ui::Slider_get_value(page->scrollSlider));
    }

    TEST_F(CollectionTest, AKeyMissingFromTheSeenListKeepsItsTabBadgeOn)
    {
        CollectionScreen* page = OpenPage();
        // A seen list without "Shield" (made before the definition existed).
        managed::Array* species = store->save->species;
        const size_t count = managed::ArrayGetLength(species);
        // One place shorter, which relies on "Shield" being in the list exactly once; without it
        // the copy below would run past the end.
        managed::Array* without = managed::ArrayNew(managed::ClassOf<SpeciesEntry>(), count - 1);
        for (size_t i = 0, j = 0; i < count; ++i)
        {
            auto* entry = static_cast<SpeciesEntry*>(managed::ArrayGetRef(species, i));
            // All the remaining keys become seen, so a badge that is still on can only come from
            // the missing key.
            entry->value = true;
            // The write index advances only for kept entries, so the new array has no gap where
            // "Shield" was.
            if (!GameMenu::SameText(entry->key, "Shield"))
                managed::ArraySetRef(without, j++, entry);
        }
        store->save->species = without;
        CollectionScreen_ShowItemTab(page);
        // Entry 1 is Shield. Selecting it works as usual, but the save has no record to mark, so
        // the key still counts as unseen.
        CollectionEntry_OnClick(At(page->itemEntries, 1));
        EXPECT_TRUE(At(page->itemEntries, 1)->isSelected);
        EXPECT_TRUE(On(page->itemTabBadge));
        EXPECT_FALSE(On(page->enemyTabBadge));
        EXPECT_FALSE(On(page->effectTabBadge));
        // Enemies and effects are all seen, so this true comes from the item tab.
        EXPECT_TRUE(CollectionScreen_HasUnseenEntries(page));
    }

    TEST_F(CollectionTest, HasUnseenEntriesStopsAtTheFirstUnseenTab)
    {
        CollectionScreen* page = OpenPage();
        // Both badges are forced off first, so a badge found on afterwards shows that the call
        // tested that tab.
        GameMenu::SetActive(page->enemyTabBadge, false);
        GameMenu::SetActive(page->itemTabBadge, false);
        EXPECT_TRUE(CollectionScreen_HasUnseenEntries(page));
        // Opening the page saw only Crawler; Brute keeps the enemy tab unseen and ends the search
        // here.
        EXPECT_TRUE(On(page->enemyTabBadge));
        EXPECT_FALSE(On(page->itemTabBadge));  // the item tab was not tested
        // Written straight to the save, without a click, so no selection refreshes the badges in
        // between.
        DataStore_SetSpeciesValue(GameMenu::Text("Brute"), true);
        GameMenu::SetActive(page->enemyTabBadge, false);
        EXPECT_TRUE(CollectionScreen_HasUnseenEntries(page));
        EXPECT_FALSE(On(page->enemyTabBadge));
        // With both enemies seen the search passes on to the items, where Magnet and Shield are
        // still unseen.
        EXPECT_TRUE(On(page->itemTabBadge));
        for (const char* key : {"Magnet", "Shield", "SlowMotion"})
            DataStore_SetSpeciesValue(GameMenu::Text(key), true);
        // False needs all three tabs to be seen, so this is the one call here that goes through
        // them all.
        EXPECT_FALSE(CollectionScreen_HasUnseenEntries(page));
    }

    TEST_F(CollectionTest, ClosingSavesTheSeenFlagsAndRefreshesTheLobbyBadge)
    {
        // A lobby with its collection badge, on a save that owns a character (no starter grant).
        DataStore_AddCharacter(NewCharacterRecord(GameMenu::Text("Runner")));
        GameObject* lobbyHolder = NewRectObject("Lobby", false);
        auto* lobby = AddGame<LobbyScreen>("LobbyScreen", lobbyHolder);
        NamedGameObject* badge = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
        // The lobby finds its badges by name, so the entry must carry the collection badge's own
        // name.
        badge->name = Text(GameNames::kCollectionBadge);
        badge->target = NewFlag("CollectionBadge");
        managed::ListOf<NamedGameObject*>(lobby->badges).Add(badge);
        CollectionScreen* page = MakePage();
        // Linked before the lobby is activated, because the badge is already checked right after
        // that.
        lobby->collectionScreen = page;
        lobbyHolder->Activate();
        // The page's holder is still inactive at this point, so the badge does not depend on the
        // page having been opened.
        EXPECT_TRUE(On(badge->target));  // nothing seen yet

        holder->Activate();
        // Opening the page marks Crawler seen in the save held in memory, but the stored text does
        // not have it yet.
        EXPECT_EQ(std::string::npos, PrefsText().find("{\"key\":\"Crawler\",\"value\":true}")) << PrefsText();
        // Crawler was seen on opening; these four complete the five distinct keys, which the lobby
        // badge needs to go off.
        for (const char* key : {"Brute", "Magnet", "Shield", "SlowMotion"})
            CollectionScreen_MarkSeen(GameMenu::Text(key));
        CollectionScreen_Close(page);
        EXPECT_NE(std::string::npos, PrefsText().find("{\"key\":\"Crawler\",\"value\":true}")) << PrefsText();
        EXPECT_NE(std::string::npos, PrefsText().find("{\"key\":\"SlowMotion\",\"value\":true}")) << PrefsText();
        // The lobby was not reopened: closing the page refreshed its badge.
        EXPECT_FALSE(On(badge->target));
    }

    // Keeps the collection fixture's store and definitions but tests a card on its own, without
    // the page around it.
    class ItemCardTest : public CollectionTest
    {
    protected:
        // Leaves pictureSource unset, so a test chooses between the card's own key and the save's
        // by setting it or not.
        ItemInfoCard* Card()
        {
            auto* card = AddMenu<ItemInfoCard>("ItemInfoCard");
            card->titleText = NewText("Title");
            card->descriptionText = NewText("Description");
            card->kindText = NewText("Kind");
            card->picture = NewImage("Picture");
            card->valueBar = NewImage("Bar");
            return card;
        }
    };

    TEST_F(ItemCardTest, ShowingStopsTheGameClockAndMutesTheEffects)
    {
        auto* clock = AddGame<TimeScaler>("TimeScaler");
        auto* board = AddGame<SoundBoard>("SoundBoard");
        // Starts above zero so that the muting can be seen.
        board->effectsVolume = 0.8f;
        ItemInfoCard* card = Card();
        card->pictureSource = card;
        // The test gives the card no key, so stopping the clock and muting must not depend on
        // finding something to show.
        ItemInfoCard_Show(card);
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(clock));
        EXPECT_EQ(0.0f, board->effectsVolume);
        // The card leaves both for its closer to restore.
        Frame();
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(clock));
    }

    // What the recording screen stack was asked, with the card preference stored at each request.
    std::vector<std::string> g_ItemCardCalls;
    // File-wide so that the hook can read it without a capture. Null plays the part of a missing
    // screen stack.
    ve::MonoBehaviour* g_ItemCardStack = nullptr;
    // Does nothing, but gives the caller a valid routine object to run.
    managed::Iterator ItemCardNoSwitch() { co_return; }

    TEST_F(ItemCardTest, ClosingClosesTheCardScreenThenStoresThePreferenceBeforeTheNextScreen)
    {
        g_ItemCardCalls.clear();
        g_ItemCardStack = nullptr;
        GameServices services = GetGameServices();
        services.getUIScreenStack = []() { return g_ItemCardStack; };
        services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
        services.uiScreenStackCloseScreen = [](ve::MonoBehaviour*, managed::String* name) { g_ItemCardCalls.push_back("close " + GameData::TextOf(name)); };
        services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String* name) -> managed::Object* {
            // Reads the preference at the moment of the request, so the recorded text itself
            // proves that it was stored before the screen was opened.
            const std::string stored = GameData::TextOf(ve::PlayerPrefs_GetString(managed::StringNew(GameCards::kClosedKey), managed::StringNew("")));
            g_ItemCardCalls.push_back("open " + GameData::TextOf(name) + " after " + stored);
            return ItemCardNoSwitch().Get();
        };
        InstallGameServices(services);
        ItemInfoCard* card = Card();
        // Without a screen stack it stops at once: no preference, no screen.
        ItemInfoCard_Close(card);
        EXPECT_TRUE(g_ItemCardCalls.empty());
        EXPECT_EQ("", GameData::TextOf(ve::PlayerPrefs_GetString(managed::StringNew(GameCards::kClosedKey), managed::StringNew(""))));

        // Any live behaviour will do as the stack, because the hooks pass the pointer on and do
        // not look into it.
        g_ItemCardStack = AddGame<TimeScaler>("TimeScaler");
        ItemInfoCard_Close(card);
        // The power-up card's own screen closes first: it stands over the run's HUD.
        EXPECT_EQ((std::vector<std::string>{std::string("close ") + GameNames::kPowerUpCardScreen, std::string("close ") + GameCards::kCardScreen,
                                            std::string("open ") + GameCards::kNextScreen + " after " + GameCards::kClosedValue}),
                  g_ItemCardCalls);
        // Must add no request: the count stays at the two closes and one open recorded above.
        ItemInfoCard_Noop(card);
        EXPECT_EQ(3u, g_ItemCardCalls.size());
        // Cleared because the global would otherwise keep pointing at an object that belongs to
        // this test.
        g_ItemCardStack = nullptr;
    }

    TEST_F(ItemCardTest, WithoutAPictureSourceTheCardShowsTheSavesKey)
    {
        ItemInfoCard* card = Card();
        // The two keys differ, so the title tells which one was used: "Shield item" can only come
        // from the save.
        card->key = Text("Magnet");
        store->save->lastDiscoveryKey = Text("Shield");
        ItemInfoCard_Show(card);
        EXPECT_EQ("Shield item", TextOf(card->titleText));
        EXPECT_EQ("Takes a hit", TextOf(card->descriptionText));
        EXPECT_EQ(GameNames::kItemCardItemLabel, TextOf(card->kindText));
    }

    TEST_F(ItemCardTest, EffectsComeFirstBarsClampAndUnknownKeysKeepTheCard)
    {
        GameLogCapture log;
        // The unknown key's line is counted below, so logging has to be on before the card is
        // shown.
        LogTool::enabled = true;
        // Shares its key with the item from SetUp. The different title and value, 0.25 against the
        // item's 0.5, show which of the two was found.
        AddEffect("Magnet", "Magnet field", 0.25f, "An effect named like an item");
        ItemInfoCard* card = Card();
        // A second card is enough as a source; what counts is that one is set, so that the card
        // reads its own key.
        card->pictureSource = Card();
        struct Case
        {
            const char* key;
            const char* title;
            const char* kind;
            float bar;
        };
        // The rows share one card and build on each other: the last expects what "SlowMotion" left
        // behind, so that row has to come directly before it.
        const Case cases[] = {
            {"Magnet", "Magnet field", GameNames::kItemCardEffectLabel, 0.25f},
            {"Shield", "Shield item", GameNames::kItemCardItemLabel, 1.0f},  // 1.5 fills the bar
            {"SlowMotion", "Slow motion", GameNames::kItemCardEffectLabel, 0.25f},
            {"Nothing", "Slow motion", GameNames::kItemCardEffectLabel, 0.25f},  // logged, the card stays
        };
        for (const Case& c : cases)
        {
            card->key = Text(c.key);
            ItemInfoCard_Show(card);
            EXPECT_EQ(c.title, TextOf(card->titleText)) << c.key;
            EXPECT_EQ(c.kind, TextOf(card->kindText)) << c.key;
            EXPECT_FLOAT_EQ(c.bar, ui::Image_get_fillAmount(card->valueBar)) << c.key;
        }
        // Exactly one line for four keys: the three known ones log no unknown key.
        EXPECT_EQ(1, log.Count(GameLog::Decorate(std::string(ItemCardText::kUnknownKey) + "Nothing", 4, 18)));
        LogTool::enabled = false;
    }
}
