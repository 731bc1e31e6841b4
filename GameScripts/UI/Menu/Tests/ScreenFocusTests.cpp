// The menus' keyboard focus (ScreenFocus on a screen's root) and the lobby's coin balance
// (CoinBalanceLabel on a text) as script components with the toolkit's event system, buttons and
// texts, and the real data store's save.
#include <gtest/gtest.h>

#include <string>

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "GameScripts/UI/Screens/ScreenFocus.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    class ScreenFocusTest : public MenuTest
    {
    protected:
        ve::UI::EventSystem* events = nullptr;

        void SetUp() override
        {
            MenuTest::SetUp();
            events = static_cast<ve::UI::EventSystem*>(AddScript(NewGameObject("EventSystem"), managed::ClassOf<ve::UI::EventSystem>())->GetInstance());
            // The current one, whatever an earlier test's world left in the toolkit's list.
            ve::UI::EventSystem_set_current(events);
        }

        GameObject* Child(GameObject* parent, const char* name, bool active = true)
        {
            GameObject* child = NewRectObject(name, active);
            ve::Transform_SetParent(ve::GameObject_get_transform(Managed(child)), ve::GameObject_get_transform(Managed(parent)));
            return child;
        }
        // A button under the parent; not interactable when asked.
        GameObject* NewButton(GameObject* parent, const char* name, bool interactable = true, bool active = true)
        {
            GameObject* object = Child(parent, name, active);
            auto* button = static_cast<ve::UI::Selectable*>(AddScript(object, ve::UI::ButtonClass())->GetInstance());
            ve::UI::Selectable_set_interactable(button, interactable);
            return object;
        }
        std::string Selected() const
        {
            ve::GameObject* selected = ve::UI::EventSystem_get_currentSelectedGameObject(events);
            if (selected == nullptr || !ve::Object_op_Implicit(selected))
                return "";
            return TextOfName(selected);
        }
        static std::string TextOfName(ve::GameObject* object)
        {
            char* name = managed::StringToUtf8(ve::Object_get_name(object));
            std::string text = name != nullptr ? name : "";
            managed::FreeText(name);
            return text;
        }
    };
}

// What SelectFirst selects on a screen whose content holds, in order, a button that is not
// interactable, one inside an inactive group, and two usable ones: the preferred control while it
// is usable, else the first usable one; nothing while the content is hidden.
TEST_F(ScreenFocusTest, ShowingAScreenSelectsItsPreferredControlOrElseItsFirstUsableOne)
{
    struct Case
    {
        const char* name;
        const char* preferred;  // nullptr: none named
        bool preferredUsable;
        bool contentActive;
        const char* selected;  // "": nothing
    };
    const Case cases[] = {
        {"the preferred one", "Play", true, true, "Play"},
        {"no preferred one: the first usable", nullptr, true, true, "Shop"},
        {"the preferred one hidden: the first usable", "Play", false, true, "Shop"},
        {"the content hidden: none", "Play", true, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ve::UI::EventSystem_SetSelectedGameObject(events, nullptr);
        GameObject* root = NewRectObject("Screen");
        GameObject* content = Child(root, "Content", c.contentActive);
        (void)NewButton(content, "Disabled", false);
        GameObject* group = Child(content, "HiddenGroup", false);
        (void)NewButton(group, "Hidden");
        (void)NewButton(content, "Shop");
        GameObject* play = NewButton(content, "Play", true, c.preferredUsable);
        auto* focus = AddMenu<ScreenFocus>("ScreenFocus", root);
        if (c.preferred != nullptr)
            focus->firstSelected = Managed(play);
        ScreenFocus_SelectFirst(focus);
        EXPECT_EQ(c.selected, Selected());
    }
}

// Every frame the focus keeps what the arrows moved to, and gives the screen its first control again
// once the selected one went away with a hidden overlay or the mouse clicked beside every control.
TEST_F(ScreenFocusTest, TheFocusComesBackToTheScreenOnlyWhenNothingShownIsSelected)
{
    GameObject* root = NewRectObject("Screen");
    GameObject* content = Child(root, "Content");
    GameObject* play = NewButton(content, "Play");
    GameObject* shop = NewButton(content, "Shop");
    GameObject* overlay = NewRectObject("Overlay");
    GameObject* close = NewButton(overlay, "Close");
    auto* focus = AddMenu<ScreenFocus>("ScreenFocus", root);
    focus->firstSelected = Managed(play);
    Frame();  // the components start
    Frame();
    EXPECT_EQ("Play", Selected());

    ve::UI::EventSystem_SetSelectedGameObject(events, Managed(shop));
    Frame();
    EXPECT_EQ("Shop", Selected());  // moved by the arrows: kept

    ve::UI::EventSystem_SetSelectedGameObject(events, Managed(close));
    Frame();
    EXPECT_EQ("Close", Selected());  // an overlay's control, shown: kept
    overlay->Deactivate();
    Frame();
    EXPECT_EQ("Play", Selected());  // the overlay hidden with its control: back to the screen

    ve::UI::EventSystem_SetSelectedGameObject(events, nullptr);
    Frame();
    EXPECT_EQ("Play", Selected());  // a click beside every control
}

// The balance label writes the save's coins as they are and follows them as they change, from a
// balance of 0 on.
TEST_F(ScreenFocusTest, TheBalanceLabelShowsTheSavesCoinsAndFollowsThem)
{
    DataStore* store = AddMenuStore();
    ASSERT_NE(nullptr, store->save);
    GameObject* object = NewRectObject("Balance");
    auto* text = static_cast<ve::UI::Text*>(AddScript(object, ve::UI::TextClass())->GetInstance());
    (void)AddMenu<CoinBalanceLabel>("CoinBalanceLabel", object);
    for (int32_t coins : {0, 1300, 300, 300, 5300})
    {
        SCOPED_TRACE(coins);
        SaveData_SetCoins(store->save, coins);
        Frame();
        EXPECT_EQ(std::to_string(coins), TextOf(text));
    }
}
