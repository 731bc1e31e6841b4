/*
 * Shows a weapon's heat and round counts on screen and wires the player's presses to that weapon.
 * The display side polls: Update reads the weapon and writes whichever widgets are set. The input
 * side is event-driven: Start launches a coroutine that adds the weapon's own methods as
 * listeners, so later presses reach the weapon without passing through the panel. Both sides and
 * the two loading operations share the weapon reference and do nothing while it is not live.
 */
#include "GameScripts/UI/Weapons/WeaponStatusPanel.h"

#include <string>

#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Asks the engine instead of comparing with null, because a destroyed object can leave a
    // non-null reference behind.
    bool PanelLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // An unset or destroyed prefab becomes a null transform; the loading call is still made with
    // it.
    ve::Transform* PanelPrefab(ve::GameObject* prefab) { return PanelLive(prefab) ? ve::GameObject_get_transform(prefab) : nullptr; }

    // Finds the handler by name among the weapon's parameterless methods and binds the delegate to
    // the weapon instance, so the names in kHandlers must match registered methods of Weapon.
    void PanelListen(ve::Events::VeltoEvent* event, Weapon* weapon, const char* handler)
    {
        if (event == nullptr)
            return;
        managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<Weapon>(), handler, 0);
        ve::Events::VeltoEvent_AddListener(event, managed::DelegateNew(ve::Events::VeltoActionClass(), weapon, method));
    }

    managed::Iterator PanelBind(WeaponStatusPanel* self)
    {
        co_yield nullptr;
        InputHub* hub = InputHub::GetInstance();
        // Checked once, after the wait. If either object is missing at that moment the routine
        // ends and no later attempt connects them.
        if (!PanelLive(hub) || !PanelLive(self->weapon))
            co_return;
        // The order pairs with kHandlers by index: primary press goes to PullAllTriggers, primary
        // release to ResetGuns, secondary press to UpdateSecondary, tertiary press to FireSpecial.
        // Change both lists together.
        ve::Events::VeltoEvent* events[] = {InputHub_GetPrimaryPressEvent(hub), InputHub_GetPrimaryReleaseEvent(hub),
                                             InputHub_GetSecondaryPressEvent(hub), InputHub_GetTertiaryPressEvent(hub)};
        for (size_t i = 0; i < 4; ++i)
            PanelListen(events[i], self->weapon, WeaponStatus::kHandlers[i]);
    }
}

void WeaponStatusPanel_Start(WeaponStatusPanel* self)
{
    ve::RequireReceiver(self);
    (void)ve::MonoBehaviour_StartCoroutine(self, WeaponStatusPanel_BindRoutine(self));
}

void WeaponStatusPanel_Update(WeaponStatusPanel* self)
{
    ve::RequireReceiver(self);
    if (!PanelLive(self->weapon))
        return;
    // Heat 0 gives emptyColor, heat 1 gives fullColor, and 0.25 a colour a quarter of the way. The
    // three widgets are tested separately, so a panel may leave some of them unset.
    if (PanelLive(self->fillGraphic))
        ve::UI::Graphic_set_color(self->fillGraphic, ve::Color_Lerp(self->emptyColor, self->fullColor, Weapon_GetFirstGunHeat(self->weapon)));
    if (PanelLive(self->readyText))
        ve::UI::Text_set_text(self->readyText, GameFlow::Text(std::to_string(Weapon_CountReady(self->weapon))));
    if (PanelLive(self->reserveText))
        ve::UI::Text_set_text(self->reserveText, GameFlow::Text(std::to_string(Weapon_CountReserve(self->weapon))));
}

void WeaponStatusPanel_LoadPrimary(WeaponStatusPanel* self)
{
    ve::RequireReceiver(self);
    if (PanelLive(self->weapon))
        Weapon_Load(self->weapon, PanelPrefab(self->primaryPrefab), WeaponStatus::kLoadRounds);
}

void WeaponStatusPanel_LoadReserve(WeaponStatusPanel* self)
{
    ve::RequireReceiver(self);
    if (PanelLive(self->weapon))
        Weapon_AddSpecialRounds(self->weapon, PanelPrefab(self->reservePrefab), WeaponStatus::kLoadRounds);
}

managed::Object* WeaponStatusPanel_BindRoutine(WeaponStatusPanel* self)
{
    ve::RequireReceiver(self);
    return PanelBind(self).Get();
}

void DeclareWeaponStatusPanelClasses(managed::Image* image)
{
    using namespace managed;
    // BindRoutine returns a plain object pointer in C++, so its managed return type has to be
    // given explicitly.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto panel = DeclareClass<WeaponStatusPanel>(image, "", "WeaponStatusPanel", ClassOf<ve::MonoBehaviour>());
    panel.Field("weapon", &WeaponStatusPanel::weapon);
    panel.Field("primaryPrefab", &WeaponStatusPanel::primaryPrefab);
    panel.Field("reservePrefab", &WeaponStatusPanel::reservePrefab);
    panel.Field("fillGraphic", &WeaponStatusPanel::fillGraphic);
    panel.Field("emptyColor", &WeaponStatusPanel::emptyColor);
    panel.Field("fullColor", &WeaponStatusPanel::fullColor);
    panel.Field("readyText", &WeaponStatusPanel::readyText);
    panel.Field("reserveText", &WeaponStatusPanel::reserveText);
    panel.InstanceMethod<&WeaponStatusPanel_Start>("Start", kMethodPrivate);
    panel.InstanceMethod<&WeaponStatusPanel_Update>("Update", kMethodPrivate);
    panel.InstanceMethod<&WeaponStatusPanel_LoadPrimary>("LoadPrimary");
    panel.InstanceMethod<&WeaponStatusPanel_LoadReserve>("LoadReserve");
    panel.InstanceMethod<&WeaponStatusPanel_BindRoutine>("BindRoutine").Returns(enumerator);
}
