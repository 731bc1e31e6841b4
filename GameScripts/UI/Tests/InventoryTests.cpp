// The inventory on the shipped item tables and the real data store: equipping into the unlocked
// places, buying packs, unequipping by place and the slots it builds.
#include <gtest/gtest.h>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Tests/ShopTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace ve = VeltoEngine;

namespace
{
    // The shipped packs: one item each, at 100, 150 and 200 coins.
    const char* const kMagnet = GameNames::kItemKeys[0];
    const char* const kShield = GameNames::kItemKeys[1];
    const char* const kBoost = GameNames::kItemKeys[2];

    // The tests drive the panel through its slots and then compare separate views of the result:
    // the save's lists, each slot's own flags and the panel's pictures. A change that updates one
    // view and forgets another fails here.
    class InventoryTest : public ShopTest
    {
    protected:
        // Each pair in held is an item key and the count to add; with the default the save starts
        // with no items added. Holdings go into the store before the panel is built, so the first
        // set of slots already shows them.
        void Open(int32_t coins, std::vector<std::pair<const char*, int32_t>> held = {})
        {
            AddStore(coins);
            for (const auto& [key, count] : held)
                DataStore_AddItem(Text(key), count);
            BuildInventory();
            OpenInventory();
        }
        // Reads the save's list rather than the slots' flags. Keys are copied out in list order,
        // so comparing whole vectors also catches a duplicate or a wrong order, not just a missing
        // key.
        std::vector<std::string> Equipped() const
        {
            std::vector<std::string> keys;
            for (int32_t i = 0; i < GameData::ListCount(Save()->equippedItems); ++i)
                keys.push_back(Std(static_cast<managed::String*>(GameData::ListItem(Save()->equippedItems, i))));
            return keys;
        }
        int32_t Held(const char* key) { return DataStore_GetItemCount(Text(key)); }
        int32_t Coins() const { return SaveData_GetCoins(Save()); }
        // Places count from zero in all three accessors, and the index is passed on unchecked, so
        // callers must stay within the panel's arrays.
        ve::UI::ImageGraphic* Icon(int place) const { return inventory->equippedIcons->Elements<ve::UI::ImageGraphic*>()[place]; }
        ve::UI::Graphic* Frame(int place) const { return inventory->slotFrames->Elements<ve::UI::Graphic*>()[place]; }
        ve::GameObject* Lock(int place) const { return inventory->slotLocks->Elements<ve::GameObject*>()[place]; }
        ve::Sprite* Picture(const char* key) { return InventoryPanel_GetItemSprite(inventory, Text(key)); }
        // Exact float comparison is enough because the tints are expected to be applied unchanged;
        // a blended or scaled tint would fail.
        static bool SameColour(ve::Color a, ve::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
    };
}

TEST_F(InventoryTest, ANewSaveEquipsOneItemAndTintsTheOtherPlacesLocked)
{
    Open(0, {{kMagnet, 2}, {kShield, 1}});
    // The rest of the test depends on this: with one unlocked place, place 0 is open and places 1
    // to 3 are locked.
    ASSERT_EQ(1, Save()->equipSlots);
    EXPECT_TRUE(SameColour(inventory->unlockedTint, ve::UI::Graphic_get_color(Frame(0))));
    EXPECT_FALSE(Active(Lock(0)));
    for (int place = 1; place < 4; ++place)
    {
        EXPECT_TRUE(SameColour(inventory->lockedTint, ve::UI::Graphic_get_color(Frame(place)))) << place;
        EXPECT_TRUE(Active(Lock(place))) << place;
    }

    // Saves are counted from here, so any made during set-up don't affect the checks.
    const int savesBefore = Saves();
    ItemSlot_ToggleEquip(SlotOf(kMagnet));
    EXPECT_EQ(std::vector<std::string>{kMagnet}, Equipped());
    EXPECT_TRUE(SlotOf(kMagnet)->equipped);
    EXPECT_EQ(Picture(kMagnet), ve::UI::Image_get_sprite(Icon(0)));
    EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(Icon(0)).a);
    EXPECT_EQ(savesBefore + 1, Saves());

    // The shield is held, so only the lack of a place can refuse it: one place, already taken by
    // the magnet. The refusal logs once and leaves the save count where the magnet's tap put it.
    ItemSlot_ToggleEquip(SlotOf(kShield));
    EXPECT_EQ(std::vector<std::string>{kMagnet}, Equipped());
    EXPECT_FALSE(SlotOf(kShield)->equipped);
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(Icon(1)));
    EXPECT_EQ(1, LogCount("ItemSlot: every unlocked place is taken"));
    EXPECT_EQ(savesBefore + 1, Saves());

    // A second tap unequips and saves.
    ItemSlot_ToggleEquip(SlotOf(kMagnet));
    EXPECT_TRUE(Equipped().empty());
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(Icon(0)));
    // An emptied place loses its picture and also turns fully transparent, the reverse of the
    // alpha of 1 checked after equipping.
    EXPECT_EQ(0.0f, ve::UI::Graphic_get_color(Icon(0)).a);
    EXPECT_EQ(savesBefore + 2, Saves());
}

TEST_F(InventoryTest, TappingAnItemNotHeldBuysAPackAndEquipsIt)
{
    Open(1300);
    ItemSlot* slot = SlotOf(kBoost);
    ASSERT_NE(nullptr, slot);
    EXPECT_FALSE(slot->held);
    EXPECT_EQ("200 coins", TextOf(slot->priceText)) << "a price names its unit";
    // Every slot names its item (the shipped names are the keys).
    for (const char* key : GameNames::kItemKeys)
        EXPECT_EQ(key, TextOf(SlotOf(key)->nameText)) << key;
    EXPECT_EQ(std::string(GameNames::kCoinTextPrefix) + "1300", TextOf(inventory->coinsText));
    const int savesBefore = Saves();

    // One tap on an item not held does both steps: 1300 - 200 leaves 1100 coins and a count of 1,
    // then the key goes into the free place.
    ItemSlot_ToggleEquip(slot);
    EXPECT_EQ(1100, Coins());
    EXPECT_EQ(1, Held(kBoost));
    EXPECT_TRUE(slot->held);
    EXPECT_EQ(std::string("1") + GameNames::kItemCountSuffix, TextOf(slot->countText));
    EXPECT_TRUE(SameColour(slot->heldTint, ve::UI::Graphic_get_color(slot->picture)));
    EXPECT_EQ(std::vector<std::string>{kBoost}, Equipped());
    EXPECT_EQ(Picture(kBoost), ve::UI::Image_get_sprite(Icon(0)));
    EXPECT_EQ(std::string(GameNames::kCoinTextPrefix) + "1100", TextOf(inventory->coinsText));
    // The purchase and the equip each saved; the stored progress has both.
    EXPECT_EQ(savesBefore + 2, Saves());
    EXPECT_NE(std::string::npos, StoredProgress().find(kBoost));
}

TEST_F(InventoryTest, ABalanceEqualToThePackPriceBuysNothing)
{
    // The balance must be above the price, not just reach it: 200 against 200 is refused, and
    // coins, count, equipped list and save count all stay as they were.
    Open(200);
    const int savesBefore = Saves();
    ItemSlot_ToggleEquip(SlotOf(kBoost));
    EXPECT_EQ(200, Coins());
    EXPECT_EQ(0, Held(kBoost));
    EXPECT_FALSE(SlotOf(kBoost)->held);
    EXPECT_TRUE(Equipped().empty());
    EXPECT_EQ(savesBefore, Saves());
}

TEST_F(InventoryTest, AnotherPackOfAnEquippedItemWithAPlaceFreeUnequipsIt)
{
    // The steps of Open are written out because the second place and the equipped key must be in
    // the save before the panel is built.
    AddStore(1000);
    Save()->equipSlots = 2;
    DataStore_AddItem(Text(kMagnet), 1);
    GameData::ListAdd(Save()->equippedItems, Text(kMagnet));
    BuildInventory();
    OpenInventory();
    ASSERT_TRUE(SlotOf(kMagnet)->equipped);
    EXPECT_EQ(Picture(kMagnet), ve::UI::Image_get_sprite(Icon(0)));

    // Buying directly on an equipped item still pays and adds the pack, 1000 - 100 = 900 coins and
    // 1 + 1 = 2 held, but the key leaves the equipped list although one of the two places is free.
    ItemSlot_Buy(SlotOf(kMagnet));
    EXPECT_EQ(900, Coins());
    EXPECT_EQ(2, Held(kMagnet));
    EXPECT_TRUE(Equipped().empty());
    EXPECT_FALSE(SlotOf(kMagnet)->equipped);
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(Icon(0)));
}

TEST_F(InventoryTest, UnequippingByPlaceAcceptsTheUnlockedCountAndRedrawsPastTheKeys)
{
    Open(0, {{kMagnet, 1}});
    ItemSlot_ToggleEquip(SlotOf(kMagnet));
    ASSERT_EQ(std::vector<std::string>{kMagnet}, Equipped());
    // A stray picture in the second place goes with the redraw.
    ve::UI::Image_set_sprite(Icon(1), Picture(kShield));

    // With one place unlocked, 2 is past the accepted range: it is logged and nothing is redrawn,
    // so the stray picture stays.
    InventoryPanel_UnequipAt(inventory, 2);
    EXPECT_EQ(1, LogCount("Inventory: no equipped place 2"));
    EXPECT_EQ(Picture(kShield), ve::UI::Image_get_sprite(Icon(1)));

    // Place 1 equals the unlocked count and is still accepted. No key sits at that index, so the
    // list is unchanged, but the redraw clears the stray picture and keeps the magnet's.
    InventoryPanel_UnequipAt(inventory, 1);
    EXPECT_EQ(0, LogCount("Inventory: no equipped place 1"));
    EXPECT_EQ(std::vector<std::string>{kMagnet}, Equipped());
    EXPECT_EQ(Picture(kMagnet), ve::UI::Image_get_sprite(Icon(0)));
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(Icon(1)));

    InventoryPanel_UnequipAt(inventory, 0);
    EXPECT_TRUE(Equipped().empty());
    EXPECT_FALSE(SlotOf(kMagnet)->equipped);
    EXPECT_EQ(nullptr, ve::UI::Image_get_sprite(Icon(0)));
}

TEST_F(InventoryTest, AnItemWithoutAVisualLeavesNoClone)
{
    AddStore(0);
    // The shield's visual goes from the table: the magnet's slot is built before it, the boost's after.
    auto* visuals = static_cast<managed::ListObject*>(Definitions()->itemVisuals);
    // The count is read again on each pass, so the loop still ends correctly after the removal
    // shortens the list. This must happen before the panel is built and opened, so that slot
    // building meets the gap.
    for (int32_t i = 0; i < GameData::ListCount(visuals); ++i)
        if (Std(static_cast<ItemVisual*>(GameData::ListItem(visuals, i))->key) == kShield)
            managed::ListRemoveAtRaw(visuals, i);
    BuildInventory();
    OpenInventory();
    // A frame runs before the counts so that any destruction put off to the end of the frame has
    // taken place.
    Step();
    EXPECT_EQ(1, LogCount(std::string("Inventory: no item visual for ") + kShield));
    EXPECT_EQ(2, managed::ListOf<ve::MonoBehaviour*>(inventory->slots).Count());
    EXPECT_NE(nullptr, SlotOf(kMagnet));
    EXPECT_NE(nullptr, SlotOf(kBoost));
    EXPECT_EQ(nullptr, SlotOf(kShield));
    EXPECT_EQ(2, ve::Transform_get_childCount(inventory->slotContainer));
    // The prefab and the two clones are every slot left.
    EXPECT_EQ(3u, ve::Object_FindObjectsOfType<ItemSlot>()->Length());

    // A rebuild replaces the clones.
    OpenInventory();
    Step();
    // Had the old clones stayed, there would be 4 children here and 5 slots in all, counting the
    // prefab.
    EXPECT_EQ(2, ve::Transform_get_childCount(inventory->slotContainer));
    EXPECT_EQ(3u, ve::Object_FindObjectsOfType<ItemSlot>()->Length());
}
