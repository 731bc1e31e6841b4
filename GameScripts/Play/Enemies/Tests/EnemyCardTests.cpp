// The enemy card: what a run's card and a gallery card show, the pause it makes, and the close both
// information cards share (the card screen closed, the preference written and saved before the next
// screen opens, nothing without a screen stack).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // What the screen stack, the sound board and the cursor were asked, in order.
    struct CardSeen
    {
        ve::MonoBehaviour* stack = nullptr;
        std::vector<std::string> calls;
        float effectsVolume = 1.0f;
        // -1 means that the lock call was not made. The expected lock value 0 is a real answer, so
        // 0 could not serve as the "untouched" mark.
        int32_t cursorLock = -1;
    };
    CardSeen g_CardSeen;

    std::string CardStd(managed::String* text)
    {
        if (text == nullptr)
            return "";
        // The UTF-8 buffer belongs to the caller: its text is copied into the result before
        // FreeText releases it. A null buffer becomes an empty string.
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return result;
    }
    // An iterator that ends on its first step, so a caller that runs the returned open routine is
    // done with it at once.
    managed::Iterator CardNoSwitch() { co_return; }
    void CardSetLock(int32_t mode) { g_CardSeen.cursorLock = mode; }

    class EnemyCardTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            LogTool::enabled = true;
            g_CardSeen = CardSeen{};
            m_SavedLock = managed::LookupInternalCall(kLockCall);
            managed::AddInternalCall(kLockCall, reinterpret_cast<const void*>(&CardSetLock));
            // This is a copy of the installed services: just the entries set below change, and
            // none of it takes effect until InstallGameServices.
            GameServices services = GetGameServices();
            services.getUIScreenStack = []() { return g_CardSeen.stack; };
            services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
            services.uiScreenStackCloseScreen = [](ve::MonoBehaviour*, managed::String* name) { g_CardSeen.calls.push_back("close " + CardStd(name)); };
            services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String* name) -> managed::Object* {
                // The preference is read at the moment the screen opens, so the recorded text
                // proves the order. A close that wrote it too late would be recorded as "open ..."
                // without the "after ..." part.
                const auto& prefs = PlayerRecord().textPreferences;
                const auto found = prefs.find(GameCards::kClosedKey);
                g_CardSeen.calls.push_back("open " + CardStd(name) + (found != prefs.end() ? " after " + found->second : ""));
                return CardNoSwitch().Get();
            };
            services.setSoundBoardEffectsVolume = [](float volume) { g_CardSeen.effectsVolume = volume; };
            InstallGameServices(services);

            DataStore* store = AddGame<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            store->save = NewSaveData();
            // Key and species key are the same text here, and title, description and detail differ
            // by their endings, so a text shown in the wrong widget is noticed. The bar values are
            // equal for both species and tell nothing about which one is shown.
            for (const char* key : {"Crawler", "Brute"})
            {
                EnemyDefinition* definition = NewEnemyDefinition(Text(key));
                definition->speciesKey = Text(key);
                definition->prefabName = Text((std::string(key) + " text").c_str());
                definition->cardName = Text((std::string(key) + " detail").c_str());
                definition->cardBar1 = 0.25f;
                definition->cardBar2 = 0.5f;
                definition->cardBar3 = 0.75f;
                managed::ListOf<EnemyDefinition*>(store->definitions->enemyDefs).Add(definition);
            }
            // The save names Crawler, so a card that shows Brute can have taken it only from its
            // own key.
            store->save->lastDiscoveryKey = Text("Crawler");
        }

        void TearDown() override
        {
            // Null means that nothing was registered under the name before, so there is nothing to
            // put back.
            if (m_SavedLock != nullptr)
                managed::AddInternalCall(kLockCall, m_SavedLock);
            // Both slots are emptied before the base fixture tears down, so they do not go on
            // naming this test's hub and store.
            InputHub::InstanceSlot() = nullptr;
            DataStore::InstanceSlot() = nullptr;
            g_CardSeen = CardSeen{};
            PlayerPlayTest::TearDown();
        }

        template <class T>
        T* Widget(managed::Class* klass)
        {
            return static_cast<T*>(AddScript(NewGameObject("Widget"), klass)->GetInstance());
        }
        EnemyCard* NewCard()
        {
            auto* card = AddGame<EnemyCard>("EnemyCard");
            card->titleText = Widget<ve::UI::Text>(ve::UI::TextClass());
            card->descriptionText = Widget<ve::UI::Text>(ve::UI::TextClass());
            card->detailText = Widget<ve::UI::Text>(ve::UI::TextClass());
            card->barA = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
            card->barB = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
            card->barC = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
            return card;
        }
        static std::string Shown(ve::UI::Text* text) { return CardStd(ve::UI::Text_get_text(text)); }

        static constexpr const char* kLockCall = "VeltoEngine.Cursor::set_lockState(VeltoEngine.CursorLockMode)";
        const void* m_SavedLock = nullptr;
    };

    TEST_F(EnemyCardTest, ARunsCardShowsTheSavesLastSpeciesAndStopsTheClock)
    {
        // Starting from 1 makes the later 0 a result of showing the card.
        Clock()->timeScale = 1.0f;
        EnemyCard* card = NewCard();
        EXPECT_EQ(GameCards::kDefaultCardKey, CardStd(card->cardKey));
        card->cardKey = Text("Brute");  // read only by a gallery card
        EnemyCard_Show(card);
        EXPECT_EQ("Crawler", Shown(card->titleText));
        EXPECT_EQ("Crawler text", Shown(card->descriptionText));
        EXPECT_EQ("Crawler detail", Shown(card->detailText));
        // Quarters are exact in binary floating point, so these comparisons need no tolerance.
        EXPECT_EQ(0.25f, ve::UI::Image_get_fillAmount(card->barA));
        EXPECT_EQ(0.5f, ve::UI::Image_get_fillAmount(card->barB));
        EXPECT_EQ(0.75f, ve::UI::Image_get_fillAmount(card->barC));
        EXPECT_EQ(0.0f, Clock()->timeScale);
        EXPECT_EQ(0.0f, g_CardSeen.effectsVolume);
        EXPECT_EQ(-1, g_CardSeen.cursorLock) << "no hub: the cursor is left alone";

        // A species without a definition is reported and the card keeps its content.
        DataStore::GetInstance()->save->lastDiscoveryKey = Text("Nobody");
        // The capture begins after the first, successful show, so the message found in it must
        // come from the second one.
        GameLogCapture log;
        EnemyCard_Show(card);
        EXPECT_TRUE(log.Contains(std::string(GameCards::kNoDefinitionText) + "Nobody"));
        EXPECT_EQ("Crawler", Shown(card->titleText));
    }

    TEST_F(EnemyCardTest, AGalleryCardShowsItsOwnKeyWithTheMasterCardsPictures)
    {
        Clock();
        EnemyCard* master = NewCard();
        EnemyCard* gallery = NewCard();
        gallery->masterCard = master;
        gallery->cardKey = Text("Brute");
        EnemyCard_Show(gallery);
        EXPECT_EQ("Brute", Shown(gallery->titleText)) << "the gallery's key, not the save's last species";
        EXPECT_EQ("Brute detail", Shown(gallery->detailText));
        EXPECT_EQ(0.0f, Clock()->timeScale);
    }

    TEST_F(EnemyCardTest, UnderTheMouseSchemeTheCardUnlocksTheCursor)
    {
        Clock();
        InputHub* hub = AddGame<InputHub>("InputHub", NewGameObject("Hub", false));
        InputHub::InstanceSlot() = hub;
        // The pairs are input mode and expected lock. Mode 3 must set lock state 0, while mode 1
        // must leave the recorded -1 alone.
        for (const auto& [mode, lock] : {std::pair{3, 0}, std::pair{1, -1}})
        {
            // Without this reset the 0 recorded for mode 3 would still stand when mode 1 is
            // checked.
            g_CardSeen.cursorLock = -1;
            hub->mode = mode;
            EnemyCard_PauseForCard(NewCard());
            EXPECT_EQ(lock, g_CardSeen.cursorLock) << mode;
        }
    }

    TEST_F(EnemyCardTest, CloseSavesThePreferenceBeforeTheNextScreenOpensAndNeedsAScreenStack)
    {
        Clock();
        EnemyCard* card = NewCard();
        // Without a stack nothing happens: no preference, no screen.
        GameLogCapture log;
        EnemyCard_Close(card);
        EXPECT_TRUE(g_CardSeen.calls.empty());
        EXPECT_TRUE(PlayerRecord().textPreferences.empty());

        g_CardSeen.stack = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Stack"));
        EnemyCard_Close(card);
        // Comparing the whole list checks three things at once: the order close then open, that
        // neither is asked twice, and that the preference was already written when the next screen
        // opened.
        EXPECT_EQ((std::vector<std::string>{std::string("close ") + GameCards::kCardScreen,
                                            std::string("open ") + GameCards::kNextScreen + " after " + GameCards::kClosedValue}),
                  g_CardSeen.calls);
        EXPECT_EQ(GameCards::kClosedValue, PlayerRecord().textPreferences[GameCards::kClosedKey]);
    }
}
