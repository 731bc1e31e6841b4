/*
 * Serves the HUD's bars, labels and charge segments to other code as GameObjects, through function
 * slots of the GameServices record. A slot looks its singleton up on every call and returns null
 * when it is not live. Item icons and counts are filled in here too but are read from GameHud, so
 * they depend on a different singleton than the widgets do. The closing function declares the
 * fields to the managed runtime.
 */
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/UI/Hud/GameHud.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    bool WidgetsLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    // Labels are stored as components while callers expect objects; the test comes first so that
    // an unset or destroyed label gives null instead of reaching the get_gameObject call.
    ve::GameObject* WidgetsObjectOf(ve::Component* component) { return WidgetsLive(component) ? ve::Component_get_gameObject(component) : nullptr; }
}

HudPlayerWidgets* HudPlayerWidgets_Find()
{
    HudPlayerWidgets* widgets = HudPlayerWidgets::GetInstance();
    return WidgetsLive(widgets) ? widgets : nullptr;
}

ve::GameObject* HudPlayerWidgets_GetWidget(HudPlayerWidgets* self, int32_t widget)
{
    ve::RequireReceiver(self);
    switch (widget)
    {
        // The bars and the continue object are returned as stored, without the liveness test the
        // labels get, so a caller may receive a reference whose engine object is already
        // destroyed.
        case kHudHealthBar: return self->healthBar;
        case kHudHeatBar: return self->heatBar;
        case kHudChargeBar: return self->chargeBar;
        case kHudCoinsLabel: return WidgetsObjectOf(self->coinsLabel);
        case kHudScoreLabel: return WidgetsObjectOf(self->scoreLabel);
        case kHudReadyCountLabel: return WidgetsObjectOf(self->readyCountLabel);
        case kHudReserveCountLabel: return WidgetsObjectOf(self->reserveCountLabel);
        case kHudContinueLabel: return WidgetsObjectOf(self->continueLabel);
        case kHudContinueObject: return self->continueObject;
        // An index outside the known widgets gives null, the same answer as an unset widget.
        default: return nullptr;
    }
}

void FillHudPlayerWidgetServices(GameServices& services)
{
    services.getGameHudPlayerWidget = [](int32_t widget) -> ve::GameObject* {
        HudPlayerWidgets* widgets = HudPlayerWidgets_Find();
        return widgets != nullptr ? HudPlayerWidgets_GetWidget(widgets, widget) : nullptr;
    };
    services.getGameHudChargeSegments = []() -> managed::Array* {
        HudPlayerWidgets* widgets = HudPlayerWidgets_Find();
        // Returns the stored array itself, so a caller that writes to it changes the widgets' own
        // segments.
        return widgets != nullptr ? widgets->chargeSegments : nullptr;
    };
    services.getGameHudItemIcons = []() -> managed::Array* {
        GameHud* hud = GameHud_Find();
        // Null here means that GameHud_Find gave no HUD or that the array is unset; live player
        // widgets alone are not enough.
        return hud != nullptr ? hud->itemIcons : nullptr;
    };
    services.getGameHudItemCounts = []() -> managed::Array* {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->itemCounts : nullptr;
    };
}

void DeclareHudPlayerWidgetClasses(managed::Image* image)
{
    using namespace managed;
    auto widgets = DeclareClass<HudPlayerWidgets>(image, "", "HudPlayerWidgets", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(widgets);
    widgets.Field("healthBar", &HudPlayerWidgets::healthBar);
    widgets.Field("heatBar", &HudPlayerWidgets::heatBar);
    widgets.Field("chargeBar", &HudPlayerWidgets::chargeBar);
    // The labels are declared with Component as their explicit field type, matching the C++
    // members, so the code here relies on no particular text class.
    widgets.FieldOf("coinsLabel", &HudPlayerWidgets::coinsLabel, TypeRef{ClassOf<ve::Component>()});
    widgets.FieldOf("scoreLabel", &HudPlayerWidgets::scoreLabel, TypeRef{ClassOf<ve::Component>()});
    widgets.FieldOf("readyCountLabel", &HudPlayerWidgets::readyCountLabel, TypeRef{ClassOf<ve::Component>()});
    widgets.FieldOf("reserveCountLabel", &HudPlayerWidgets::reserveCountLabel, TypeRef{ClassOf<ve::Component>()});
    widgets.FieldOf("continueLabel", &HudPlayerWidgets::continueLabel, TypeRef{ClassOf<ve::Component>()});
    widgets.Field("continueObject", &HudPlayerWidgets::continueObject);
    // The element type has to be spelled out, as with the panels of HudControls, because
    // managed::Array* carries none.
    widgets.FieldOf("chargeSegments", &HudPlayerWidgets::chargeSegments, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
}
