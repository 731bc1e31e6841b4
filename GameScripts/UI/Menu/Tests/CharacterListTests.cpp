// The menu's character list on the real data store: which characters its buttons show, their
// ownership tints and lock badges, and the tap that preselects a character for the shop.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/UI/Menu/CharacterList.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // Runs the character list panel against a store with five characters, C0 to C4. The fixture
    // fills the definitions, NewPanel builds the panel on an inactive holder, and a test sets up
    // the save before it activates m_Holder and reads what the items show. The tap test also swaps
    // in screen stack hooks that record the opened screen here, so the test can see in which frame
    // the request arrives. The list is file-wide because the hooks are lambdas without captures,
    // and SetUp empties it between tests.
    std::vector<std::string> g_ListOpened;
    // The name is taken by value so that the coroutine's frame owns the text. A reference could
    // dangle if the body first ran after the caller's temporary string had gone.
    managed::Iterator ClOpenRecorded(std::string name)
    {
        g_ListOpened.push_back(name);
        co_return;
    }

    class CharacterListTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            g_ListOpened.clear();
            store = AddMenuStore();
            // The order matters: the digit in a key is also the character's definition index,
            // which the tests compare with characterIndex and shopSelection.
            const char* keys[] = {"C0", "C1", "C2", "C3", "C4"};
            for (int i = 0; i < 5; ++i)
            {
                CharacterDefinition* definition = NewCharacterDefinition(Text(keys[i]));
                // The prices run from 1000 to 1400, so 1300 coins exceed C2's price, equal C3's
                // and fall short of C4's.
                definition->price = 1000 + 100 * i;  // C3 costs 1300, the new save's coins
                GameData::ListAdd(store->definitions->characterDefs, definition);
            }
        }
        // Returns with the holder still inactive, so the items, their labels and the current label
        // are in place before the panel is enabled. A later call replaces m_Holder, so activate it
        // before building another panel.
        CharacterListPanel* NewPanel(int items)
        {
            GameObject* holder = NewRectObject("Characters", false);
            auto* panel = AddMenu<CharacterListPanel>("CharacterListPanel", holder);
            panel->items = GameData::NewListOf(managed::ClassOf<CharacterListItem>());
            for (int i = 0; i < items; ++i)
            {
                auto* item = AddMenu<CharacterListItem>("CharacterListItem", NewRectObject(("Item" + std::to_string(i)).c_str()));
                item->nameLabel = NewText(("Name" + std::to_string(i)).c_str());
                item->lockBadge = NewFlag(("Lock" + std::to_string(i)).c_str());
                // Pure green and pure red let a test tell the tint from a single channel: g is 1
                // for an owned character, r is 1 for another.
                item->ownedLabelColour = ve::Color{0.0f, 1.0f, 0.0f, 1.0f};
                item->otherLabelColour = ve::Color{1.0f, 0.0f, 0.0f, 1.0f};
                GameData::ListAdd(panel->items, item);
            }
            panel->currentLabel = NewText("Current");
            m_Holder = holder;
            return panel;
        }
        CharacterListItem* Item(CharacterListPanel* panel, int i) { return static_cast<CharacterListItem*>(GameData::ListItem(panel->items, i)); }
        void Own(const char* key) { DataStore_AddCharacter(NewCharacterRecord(Text(key))); }

        DataStore* store = nullptr;
        GameObject* m_Holder = nullptr;
    };

    TEST_F(CharacterListTest, TheCurrentCharacterIsLeftOutOfTheButtons)
    {
        // the current character's definition index (-1: none owned), the characters shown
        for (const auto& [current, shown] : std::vector<std::pair<int, std::vector<int>>>{{2, {0, 1, 3, 4}}, {-1, {1, 2, 3, 4}}})
        {
            SCOPED_TRACE(current);
            // A fresh save per round drops the record the round before added, so the second round
            // really owns no character.
            store->save = DataStore_CreateNewSave(store);
            if (current >= 0)
            {
                Own(("C" + std::to_string(current)).c_str());
                // This indexes the owned records, not the definitions: after Own("C2") record 0 is
                // C2.
                store->save->currentCharacter = 0;
            }
            // Five characters less the one left out fill four items exactly.
            CharacterListPanel* panel = NewPanel(4);
            m_Holder->Activate();
            std::vector<int> seen;
            for (int i = 0; i < 4; ++i)
                seen.push_back(Item(panel, i)->characterIndex);
            EXPECT_EQ(shown, seen);
            // With nothing owned C0 is still left out of the items, yet the current label stays
            // empty.
            EXPECT_EQ(current >= 0 ? "C" + std::to_string(current) : std::string(), TextOf(panel->currentLabel));
        }
    }

    TEST_F(CharacterListTest, OwnedButtonsTakeTheOwnedTintAndTheLockShowsWhenTheCoinsDoNotExceedThePrice)
    {
        Own("C0");
        Own("C1");
        store->save->currentCharacter = 0;
        CharacterListPanel* panel = NewPanel(4);
        m_Holder->Activate();
        // Items show C1, C2, C3, C4: C1 owned; C2 (1200) affordable; C3 costs exactly the 1300 coins.
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(Item(panel, 0)->nameLabel).g);
        EXPECT_FALSE(On(Item(panel, 0)->lockBadge));
        // Red shows that C2 is not owned, so its missing badge comes from the price alone: 1300
        // coins exceed 1200.
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(Item(panel, 1)->nameLabel).r);
        EXPECT_FALSE(On(Item(panel, 1)->lockBadge));
        EXPECT_TRUE(On(Item(panel, 2)->lockBadge));
        EXPECT_TRUE(On(Item(panel, 3)->lockBadge));
    }

    TEST_F(CharacterListTest, ATapSavesThePreselectionBeforeTheShopOpensAFrameLater)
    {
        GameServices services = GetGameServices();
        static ve::MonoBehaviour* s_Stack = nullptr;
        // Assigned apart from the declaration, because a static's initialiser runs once per
        // process and a repeated run needs its own object. Being static also lets the hook below
        // use it without a capture.
        s_Stack = AddGame<ve::MonoBehaviour>("EmptyComponent", NewGameObject("Stack"));
        services.getUIScreenStack = [] { return s_Stack; };
        services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
        services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String* name) -> managed::Object* { return ClOpenRecorded(GameMenu::ToStd(name)).Get(); };
        InstallGameServices(services);
        CharacterListPanel* panel = NewPanel(4);
        m_Holder->Activate();
        Frame(0.1f);
        Item(panel, 2)->OnClick();
        // No character is owned, so the items start at C1 and item 2 stands for definition 3.
        EXPECT_EQ(3, store->save->shopSelection);
        // The selection is already in the stored text while no screen has been requested, which
        // fixes the order: save first, open in a later frame.
        EXPECT_NE(std::string::npos, PrefsText().find("\"shopSelection\":3"));
        EXPECT_TRUE(g_ListOpened.empty());
        Frame(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kShopScreen}, g_ListOpened);
    }
}
