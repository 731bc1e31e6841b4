// The shop screen on the shipped definitions and the real data store: buying characters and
// upgrades, the pending selection, the starter grant, the shown stats, the display models, the select
// button and the upgrade list's layout.
#include <gtest/gtest.h>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/Tests/ShopTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace ve = VeltoEngine;

namespace
{
    class ShopScreenTest : public ShopTest
    {
    protected:
        // The shop open on the store's save, every character with its display model.
        void Open(int32_t coins, std::vector<int> withModels = {0, 1, 2})
        {
            AddStore(coins);
            AddRegistry(withModels);
            BuildShop();
        }
        void Show(int32_t index)
        {
            ShopScreen_SetSelectedIndex(shop, index);
            ShopScreen_RefreshSelection(shop);
        }
        int32_t Coins() const { return SaveData_GetCoins(Save()); }
        int32_t OwnedCount() const { return GameData::ListCount(SaveData_GetCharacters(Save())); }
        CharacterRecord* Record(int32_t index) const { return static_cast<CharacterRecord*>(GameData::ListItem(SaveData_GetCharacters(Save()), index)); }
        std::vector<std::string> UpgradeKeys(CharacterRecord* record) const
        {
            std::vector<std::string> keys;
            for (int32_t i = 0; i < GameData::ListCount(record->upgrades); ++i)
                keys.push_back(Std(static_cast<managed::String*>(GameData::ListItem(record->upgrades, i))));
            return keys;
        }
        UpgradeDefinition* Upgrade(const char* key) { return DataStore_FindUpgradeDefinition(Text(key)); }
        float ListHeight() const { return ve::RectTransform_get_sizeDelta(static_cast<ve::RectTransform*>(shop->upgradeListContent)).y; }
        static void SetStats(StatBlock* block, const int32_t (&values)[8])
        {
            int32_t* stats[8] = {&block->stat1, &block->stat2, &block->stat3, &block->stat4, &block->stat5, &block->stat6, &block->stat7, &block->stat8};
            for (int i = 0; i < 8; ++i)
                *stats[i] = values[i];
        }
    };
}

TEST_F(ShopScreenTest, AnExactBalanceBuysACharacterButNotAnUpgradeOfThatPrice)
{
    Open(1500);
    Own(0, true);
    AchievementTracker* tracker = AddTracker(GameNames::kCharacterKeys[1]);
    OpenShop();
    Show(1);
    ASSERT_TRUE(Active(shop->buyPanel));
    // The price reads as a price, the balance as the balance.
    EXPECT_EQ("Price: 1500 coins", TextOf(shop->priceText));
    ShopScreen_UpdateCoinsText(shop);
    EXPECT_EQ("Coins: 1500", TextOf(shop->coinsText));
    const int savesBefore = Saves();

    ShopScreen_BuySelected(shop);
    EXPECT_EQ(0, Coins());
    ASSERT_EQ(2, OwnedCount());
    EXPECT_EQ(GameNames::kCharacterKeys[1], Std(Record(1)->key));
    EXPECT_EQ(1, Save()->currentCharacter);
    EXPECT_GT(Saves(), savesBefore);
    // The tracker heard of the purchase with the character owned: its bonus level is unlocked.
    auto* bonus = DataStore_FindLevelUnlock(tracker->bonusLevelKey);
    ASSERT_NE(nullptr, bonus);
    EXPECT_TRUE(bonus->unlocked);
    // Shown as owned and current, with its upgrade list (the cleared entries go at the frame's end).
    Step();
    EXPECT_TRUE(Active(shop->ownedPanel));
    EXPECT_FALSE(Active(shop->buyPanel));
    EXPECT_FALSE(Active(shop->pricePanel));
    EXPECT_EQ(GameNames::kShopCurrentLabel, TextOf(shop->ownedStateText));
    const std::vector<ShopUpgradeEntry*> entries = Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_TRUE(entries[0]->isCharacterOwned);
    EXPECT_TRUE(Active(entries[0]->buyButton));

    // Its first upgrade costs 2250: that balance is refused, one coin more buys it.
    UpgradeDefinition* first = Upgrade(GameNames::kUpgradeKeys[8]);
    ASSERT_EQ(2250, first->price);
    SaveData_SetCoins(Save(), 2250);
    ShopScreen_BuyUpgrade(shop, first->key);
    EXPECT_EQ(2250, Coins());
    EXPECT_TRUE(UpgradeKeys(Record(1)).empty());
    EXPECT_EQ(1, LogCount("Shop: the upgrade costs 2250, the balance is 2250"));
    SaveData_SetCoins(Save(), 2251);
    ShopScreen_BuyUpgrade(shop, first->key);
    EXPECT_EQ(1, Coins());
    EXPECT_EQ(std::vector<std::string>{GameNames::kUpgradeKeys[8]}, UpgradeKeys(Record(1)));
    ASSERT_EQ(1, GameData::ListCount(Record(1)->upgradeFlags));
    // The stored progress holds both.
    EXPECT_NE(std::string::npos, StoredProgress().find(GameNames::kUpgradeKeys[8]));
    EXPECT_NE(std::string::npos, StoredProgress().find(GameNames::kCharacterKeys[1]));
}

TEST_F(ShopScreenTest, ARefusedCharacterIsShownOnTheNextVisit)
{
    Open(100);
    Own(0, true);
    OpenShop();
    EXPECT_EQ(0, ShopScreen_GetSelectedIndex(shop));
    Show(2);
    const int savesBefore = Saves();
    ShopScreen_BuySelected(shop);
    EXPECT_EQ(100, Coins());
    EXPECT_EQ(1, OwnedCount());
    EXPECT_EQ(2, Save()->shopSelection);
    EXPECT_EQ(savesBefore + 1, Saves());
    EXPECT_EQ(1, LogCount("Shop: the price 1800 is more than the balance 100"));

    Show(0);
    OpenShop();
    EXPECT_EQ(2, ShopScreen_GetSelectedIndex(shop));
    EXPECT_EQ(-1, Save()->shopSelection);
    EXPECT_EQ(savesBefore + 2, Saves());
    // Without a pending index the shop comes up at the current character.
    OpenShop();
    EXPECT_EQ(0, ShopScreen_GetSelectedIndex(shop));
}

TEST_F(ShopScreenTest, APendingIndexPastAShortenedTableShowsTheLastCharacter)
{
    Open(100);
    Own(0, true);
    Save()->shopSelection = 5;
    OpenShop();
    EXPECT_EQ(2, ShopScreen_GetSelectedIndex(shop));
    EXPECT_EQ(-1, Save()->shopSelection);
    EXPECT_EQ(GameNames::kCharacterKeys[2], TextOf(shop->characterNameText));
    EXPECT_TRUE(Active(ShopScreen_FindCharacterModel(shop, 2)));
}

TEST_F(ShopScreenTest, UpgradesOfCharactersNotOwnedAndOwnedUpgradesAreNotSold)
{
    Open(5000);
    Own(0, true);
    OpenShop();
    // The second character is not owned: its upgrade is refused, the coins stay.
    Show(1);
    ShopScreen_BuyUpgrade(shop, Text(GameNames::kUpgradeKeys[8]));
    EXPECT_EQ(5000, Coins());
    EXPECT_EQ(1, LogCount(std::string("Shop: the character is not owned: ") + GameNames::kCharacterKeys[1]));
    EXPECT_EQ(1, OwnedCount());

    // An owned upgrade is bought once.
    Show(0);
    ShopScreen_BuyUpgrade(shop, Text(GameNames::kUpgradeKeys[0]));
    EXPECT_EQ(5000 - 250, Coins());
    const int savesBefore = Saves();
    ShopScreen_BuyUpgrade(shop, Text(GameNames::kUpgradeKeys[0]));
    EXPECT_EQ(5000 - 250, Coins());
    EXPECT_EQ(savesBefore, Saves());
    EXPECT_EQ(std::vector<std::string>{GameNames::kUpgradeKeys[0]}, UpgradeKeys(Record(0)));
    // A second purchase of an owned character changes nothing either.
    ShopScreen_BuySelected(shop);
    EXPECT_EQ(5000 - 250, Coins());
    EXPECT_EQ(1, OwnedCount());
}

TEST_F(ShopScreenTest, TheStarterGrantGivesTheFirstCharacterOnce)
{
    Open(1300);
    ShopScreen_GrantStarterCharacter(shop);
    EXPECT_EQ(700, Coins());
    ASSERT_EQ(1, OwnedCount());
    EXPECT_EQ(GameNames::kCharacterKeys[0], Std(Record(0)->key));
    EXPECT_EQ(0, Save()->currentCharacter);
    // Its starter upgrade (the first character's first) at level 1.
    EXPECT_EQ(std::vector<std::string>{GameNames::kUpgradeKeys[0]}, UpgradeKeys(Record(0)));
    ASSERT_EQ(1, GameData::ListCount(Record(0)->upgradeFlags));
    EXPECT_TRUE(managed::ListOf<bool>(Record(0)->upgradeFlags)[0]);
    EXPECT_NE(std::string::npos, StoredProgress().find(GameNames::kCharacterKeys[0]));

    // A save owning it is left as it is.
    SaveData_SetCoins(Save(), 1300);
    const int savesBefore = Saves();
    ShopScreen_GrantStarterCharacter(shop);
    EXPECT_EQ(1300, Coins());
    EXPECT_EQ(1, OwnedCount());
    EXPECT_EQ(savesBefore, Saves());
}

TEST_F(ShopScreenTest, TheSelectedIndexStaysInTheTable)
{
    Open(0);
    const struct
    {
        int32_t given, selected;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {40, 2}};
    for (const auto& c : cases)
    {
        ShopScreen_SetSelectedIndex(shop, c.given);
        EXPECT_EQ(c.selected, ShopScreen_GetSelectedIndex(shop)) << c.given;
    }
}

TEST_F(ShopScreenTest, BoughtUpgradesAddTheirBonusesToTheShownStats)
{
    Open(0);
    CharacterRecord* record = Own(0, true);
    SetStats(Character(0)->statBlock, {1, 2, 3, 4, 5, 6, 7, 8});
    SetStats(Upgrade(GameNames::kUpgradeKeys[0])->statBlock, {10, 20, 30, 40, 50, 60, 70, 80});
    SetStats(Upgrade(GameNames::kUpgradeKeys[1])->statBlock, {100, 200, 300, 400, 500, 600, 700, 800});
    GameData::ListAdd(record->upgrades, Text(GameNames::kUpgradeKeys[0]));
    GameData::ListAdd(record->upgrades, Text(GameNames::kUpgradeKeys[1]));
    // Two equipment keys (in place of the character's own); the first names the starter bundle
    // (value 1000), whose first entry's amount is 7.
    managed::String* bundleKey = Text("StarterBundle");
    Character(0)->keyListA = GameData::NewListOf(managed::GetCoreClass("System", "String"));
    GameData::ListAdd(Character(0)->keyListA, bundleKey);
    GameData::ListAdd(Character(0)->keyListA, Text("CoinBundle"));
    DataStore_GetFirstBundleEntry()->entryValue1 = 7;
    OpenShop();

    // Stats 1, 3, 4, 2, 6, 7, 8 in the seven texts; stat 5 (555) nowhere.
    ve::UI::Text* texts[7] = {shop->statText1, shop->statText2, shop->statText3, shop->statText4, shop->statText5, shop->statText6, shop->statText7};
    const char* expected[7] = {"111", "333", "444", "222", "666", "777", "888"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], TextOf(texts[i])) << i;
    EXPECT_EQ("1000", TextOf(shop->equipmentValueText));
    EXPECT_EQ(std::string("2") + GameNames::kShopEquipmentText + "7", TextOf(shop->equipmentCountText));
    // Both upgrades show their parts on the model as owned, the third not.
    ShopCharacterModel* model = ModelOf(0);
    auto owned = [&](int part) {
        auto* record = model->parts->Elements<ModelPart*>()[part];
        return ve::UI::Graphic_get_color(record->ownedGraphics->Elements<ve::UI::Graphic*>()[0]).a;
    };
    EXPECT_EQ(1.0f, owned(0));
    EXPECT_EQ(1.0f, owned(1));
    EXPECT_EQ(0.0f, owned(2));
}

TEST_F(ShopScreenTest, ACharacterWithoutADisplayModelLeavesThePreviousModelShown)
{
    Open(0, {0, 2});
    Own(0, true);
    OpenShop();
    EXPECT_EQ(2, managed::ListOf<ShopListEntry*>(shop->characterModels).Count());
    EXPECT_EQ(1, LogCount(std::string("Shop: no display model for ") + GameNames::kCharacterKeys[1]));
    ve::GameObject* first = ShopScreen_FindCharacterModel(shop, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(Active(first));

    Show(1);
    EXPECT_EQ(nullptr, ShopScreen_FindCharacterModel(shop, 1));
    EXPECT_GE(LogCount("Shop: nothing to show at index 1"), 1);
    EXPECT_TRUE(Active(first));
    EXPECT_EQ(shop->modelStage, ve::Transform_get_parent(ve::GameObject_get_transform(first)));
    // Its name and stats are shown all the same, and so are its own price (not the last shown
    // character's) and its upgrades.
    EXPECT_EQ(GameNames::kCharacterKeys[1], TextOf(shop->characterNameText));
    EXPECT_TRUE(Active(shop->pricePanel));
    EXPECT_TRUE(Active(shop->buyPanel));
    EXPECT_EQ(std::string(ShopText::kPricePrefix) + std::to_string(Character(1)->price) + ShopText::kPriceSuffix, TextOf(shop->priceText));
    Step();  // the last character's entries go at the frame's end
    EXPECT_EQ(size_t(GameData::ListCount(Character(1)->keyListC)), Entries().size());
    Show(2);
    EXPECT_EQ(std::string(ShopText::kPricePrefix) + std::to_string(Character(2)->price) + ShopText::kPriceSuffix, TextOf(shop->priceText));
}

TEST_F(ShopScreenTest, TheSelectButtonShowsForAnOwnedCharacterThatIsNotCurrent)
{
    const struct
    {
        bool owned, current, tutorialPresent, tutorialFinished, shown;
    } cases[] = {
        {false, false, false, false, false}, {true, true, false, false, false}, {true, false, false, false, true},
        {true, false, true, false, false},   {true, false, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "owned " << c.owned << " current " << c.current << " tutorial " << c.tutorialPresent << c.tutorialFinished);
        ShopScreen::InstanceSlot() = nullptr;
        Open(0);
        Own(0, true);
        if (c.owned)
            Own(1, c.current);
        SetTutorial(c.tutorialPresent, c.tutorialFinished);
        OpenShop();
        Show(1);
        EXPECT_EQ(c.shown, Active(shop->selectButton));
        EXPECT_EQ(c.owned, Active(shop->ownedPanel));
        if (c.owned)
            EXPECT_EQ(c.current ? GameNames::kShopCurrentLabel : GameNames::kShopOwnedLabel, TextOf(shop->ownedStateText));
    }
}

TEST_F(ShopScreenTest, SelectingMakesTheShownCharacterCurrent)
{
    Open(0);
    Own(0, true);
    Own(1);
    OpenShop();
    Show(1);
    ShopScreen_SelectCharacter(shop);
    EXPECT_EQ(1, Save()->currentCharacter);
    EXPECT_FALSE(Active(shop->selectButton));
    EXPECT_EQ(GameNames::kShopCurrentLabel, TextOf(shop->ownedStateText));
}

TEST_F(ShopScreenTest, TheRelayoutTwoFramesLaterCountsOnlyTheNewEntries)
{
    Open(0);
    Own(0, true);
    OpenShop();
    // The entries are measured by the relayout, two frames after it starts.
    ShopScreen_RelayoutLater(shop);
    StepFor(0.2f);
    EXPECT_EQ(300.0f, ListHeight());
    // One entry expanded (it has no drawbacks): 100 + 100 + 160.
    ShopUpgradeEntry_ToggleExpand(Entries()[0]);
    EXPECT_EQ(360.0f, ListHeight());

    // The refresh's resize still counts the cleared entries, destroyed at the frame's end.
    ShopScreen_RefreshSelection(shop);
    EXPECT_EQ(360.0f, ListHeight());
    ShopScreen_RelayoutLater(shop);
    Step();
    EXPECT_EQ(360.0f, ListHeight());
    Step();
    EXPECT_EQ(300.0f, ListHeight());
    EXPECT_EQ(3u, Entries().size());
}
