// The weapon status panel on a real weapon: the tint and the two counts, the two loading buttons
// and the input hub's press events bound to the weapon's handlers one frame after the panel starts.
#include <gtest/gtest.h>

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "GameScripts/UI/Tests/ScreensTestSupport.h"
#include "GameScripts/UI/Weapons/WeaponStatusPanel.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Wires a panel to an inactive weapon with one heating gun. The panel's root is left inactive
    // as well, so a test can still change the set-up and decides itself when the panel starts.
    class WeaponStatusPanelTest : public ScreensTest
    {
    protected:
        void SetUp() override
        {
            ScreensTest::SetUp();
            // The weapon stays inactive: its own routines stay out of the way.
            weapon = AddGameScript<Weapon>("Weapon", NewUIObject("Weapon", nullptr, false));
            // There is no special gun yet at this point; the reserve test adds one later to tell
            // the two situations apart.
            weapon->sharedReserve = true;
            gun = AddGameScript<WeaponGun>("WeaponGun", NewUIObject("Gun", nullptr, false));
            gun->automatic = true;  // a gun that heats: the gauge's
            managed::ListOf<WeaponGun*>(weapon->guns).Add(gun);
            ve::GameObject* root = NewUIObject("Status", nullptr, false);
            panel = AddGameScript<WeaponStatusPanel>("WeaponStatusPanel", root);
            panel->weapon = weapon;
            panel->primaryPrefab = NewUIObject("Round", nullptr, false);
            panel->reservePrefab = NewUIObject("Rocket", nullptr, false);
            panel->fillGraphic = NewImage("Fill", root);
            // The two colours differ in red, green and alpha, so a blend shows in each of these
            // channels. Blue is zero in both, which is why the tint test leaves it out.
            panel->emptyColor = ve::Color{1.0f, 0.0f, 0.0f, 1.0f};
            panel->fullColor = ve::Color{0.0f, 1.0f, 0.0f, 0.5f};
            panel->readyText = NewText("Ready", root);
            panel->reserveText = NewText("Reserve", root);
            panelRoot = root;
        }
        ve::Color Tint() const { return ve::UI::Graphic_get_color(panel->fillGraphic); }

        Weapon* weapon = nullptr;
        WeaponGun* gun = nullptr;
        WeaponStatusPanel* panel = nullptr;
        ve::GameObject* panelRoot = nullptr;
    };
}

TEST_F(WeaponStatusPanelTest, TheTintFollowsTheHeatingGunsFillAndAnEmptyCapacityShowsTheEmptyColour)
{
    struct Case
    {
        float capacity;
        float heat;
        ve::Color tint;
    };
    // Heat 5 of 10 is a fill of 0.5, halfway from empty to full: red 1 to 0 gives 0.5, green 0 to
    // 1 gives 0.5, alpha 1 to 0.5 gives 0.75. The first row has heat but no capacity, where a
    // plain division would give no usable fill.
    const Case cases[] = {
        {0.0f, 5.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
        {10.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
        {10.0f, 5.0f, {0.5f, 0.5f, 0.0f, 0.75f}},
        {10.0f, 10.0f, {0.0f, 1.0f, 0.0f, 0.5f}},
    };
    Native(panelRoot)->Activate();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.heat << " of " << c.capacity);
        gun->heatCapacity = c.capacity;
        gun->heat = c.heat;
        // The panel picks up the new heat in its frame update, so the colour is read after a step.
        Step();
        EXPECT_NEAR(c.tint.r, Tint().r, 1e-5f);
        EXPECT_NEAR(c.tint.g, Tint().g, 1e-5f);
        EXPECT_NEAR(c.tint.a, Tint().a, 1e-5f);
    }
}

TEST_F(WeaponStatusPanelTest, TheButtonsLoadTenRoundsAndWithoutAMagazineTheReserveStaysZero)
{
    Native(panelRoot)->Activate();
    Step();
    EXPECT_EQ("0", TextOf(panel->readyText));
    EXPECT_EQ("0", TextOf(panel->reserveText));

    WeaponStatusPanel_LoadPrimary(panel);
    WeaponStatusPanel_LoadReserve(panel);  // no special gun: nothing to fill
    Step();
    EXPECT_EQ("10", TextOf(panel->readyText));
    EXPECT_EQ("0", TextOf(panel->reserveText));
    // The reserve load without a special gun must also leave no line about special rounds in the
    // log.
    EXPECT_EQ(0, LogCount(GameWeapons::kSpecialRoundsText));

    weapon->specialGun = AddGameScript<WeaponGun>("WeaponGun", NewUIObject("Special", nullptr, false));
    // Two loads of ten add up to 20, so the second load appends to the magazine instead of
    // refilling it.
    WeaponStatusPanel_LoadReserve(panel);
    WeaponStatusPanel_LoadReserve(panel);
    Step();
    EXPECT_EQ("20", TextOf(panel->reserveText));
    // The magazine holds the prefab's own transform, not that of a clone.
    EXPECT_EQ(ve::GameObject_get_transform(panel->reservePrefab), managed::ListOf<ve::Transform*>(weapon->specialGun->magazine)[0]);
}

TEST_F(WeaponStatusPanelTest, OneFrameAfterStartThePressEventsReachTheWeaponsFourHandlersInOrder)
{
    auto* hub = AddGameScript<InputHub>("InputHub", NewUIObject("Hub", nullptr, false));
    hub->scheme = NewKeyboardControls();
    // The hub's object is inactive, so the test fills the instance slot by hand, and does so
    // before the panel is activated and looks for its events.
    InputHub::InstanceSlot() = hub;
    // The order matches WeaponStatus::kHandlers index by index; the loop below relies on it.
    ve::Events::VeltoEvent* events[] = {InputHub_GetPrimaryPressEvent(hub), InputHub_GetPrimaryReleaseEvent(hub),
                                        InputHub_GetSecondaryPressEvent(hub), InputHub_GetTertiaryPressEvent(hub)};
    // An event without a call list counts as zero listeners, which is the state before the first
    // one is added.
    auto listeners = [](ve::Events::VeltoEvent* event) {
        return event->m_Calls == nullptr ? 0 : managed::ListOf<ve::Events::BaseInvokableCall*>(event->m_Calls->m_RuntimeCalls).Count();
    };
    Native(panelRoot)->Activate();
    Step();  // Start: the binding routine waits
    for (ve::Events::VeltoEvent* event : events)
        EXPECT_EQ(0, listeners(event));
    // The second frame resumes the waiting routine, and the listeners appear.
    Step();
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(WeaponStatus::kHandlers[i]);
        // Stops the test here when the count is off, since the next line reads element 0.
        ASSERT_EQ(1, listeners(events[i]));
        ve::Events::BaseInvokableCall* call = managed::ListOf<ve::Events::BaseInvokableCall*>(events[i]->m_Calls->m_RuntimeCalls)[0];
        managed::Method* handler = managed::ClassGetMethodFromName(managed::ClassOf<Weapon>(), WeaponStatus::kHandlers[i], 0);
        ASSERT_NE(nullptr, handler);
        // Find matches both target and method, so a listener on another weapon or in the wrong
        // slot of the order would fail.
        EXPECT_TRUE(call->Find(weapon, handler));
    }
    // The secondary release is not the panel's.
    EXPECT_EQ(0, listeners(InputHub_GetSecondaryReleaseEvent(hub)));
    // A press reaches the weapon: the primary release resets the guns' triggers.
    gun->triggerHeld = true;
    // Index 1 is the primary release, invoked through the event itself to run the whole path from
    // hub to weapon.
    ve::Events::VeltoEvent_Invoke(events[1]);
    EXPECT_FALSE(gun->triggerHeld);
}
