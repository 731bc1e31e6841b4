/*
 * Looks up the live HudControls singleton and serves its objects to other code through function
 * slots of the GameServices record. Each slot finds the singleton again when called, so no pointer
 * is kept between calls and a call without a live HUD gives null. Single parts and the parts array
 * both go through HudControls_GetPart, while the bound parts come from the HudPlayerWidgets
 * singleton. The last function declares the class and its fields to the managed runtime.
 */
#include "GameScripts/UI/Hud/HudControls.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Array lengths are the last index plus one, so a part numbered after kHudFloatingArea or
    // kHudContinueObject would be missing from the arrays until these change.
    constexpr int32_t kInputPartCount = kHudFloatingArea + 1;
    constexpr int32_t kPlayerWidgetCount = kHudContinueObject + 1;

    // Uses the engine's own test because a managed reference can stay non-null after its engine
    // object is destroyed.
    bool ControlsLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // Object[] of the objects by index (an unset one stays null).
    template <class Get>
    managed::Array* ControlsObjects(int32_t count, Get get)
    {
        managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Object>(), size_t(count));
        // Slot i holds the object of index i; nulls are stored rather than skipped, so callers can
        // index the array with the part number.
        for (int32_t i = 0; i < count; ++i)
            array->Elements<managed::Object*>()[i] = get(i);
        return array;
    }
}

HudControls* HudControls_Find()
{
    HudControls* controls = HudControls::GetInstance();
    return ControlsLive(controls) ? controls : nullptr;
}

ve::GameObject* HudControls_GetPart(HudControls* self, int32_t part)
{
    ve::RequireReceiver(self);
    ve::GameObject* object = nullptr;
    switch (part)
    {
        case kHudPrimaryButton: object = self->primaryButton; break;
        case kHudSecondaryButton: object = self->secondaryButton; break;
        case kHudTertiaryButton: object = self->tertiaryButton; break;
        case kHudStickKnob: object = self->stickKnob; break;
        case kHudStickBase: object = self->stickBase; break;
        case kHudStickInner: object = self->stickInner; break;
        case kHudFloatingArea: object = self->floatingArea; break;
        default: return nullptr;
    }
    // An unset part and a destroyed one both come back as plain null, so callers need only a
    // pointer comparison.
    return ControlsLive(object) ? object : nullptr;
}

void FillHudControlServices(GameServices& services)
{
    services.getGameHudInputPart = [](int32_t part) -> ve::GameObject* {
        HudControls* controls = HudControls_Find();
        return controls != nullptr ? HudControls_GetPart(controls, part) : nullptr;
    };
    services.getGameHudInputParts = []() -> managed::Array* {
        HudControls* controls = HudControls_Find();
        if (controls == nullptr)
            return nullptr;
        return ControlsObjects(kInputPartCount, [controls](int32_t i) { return HudControls_GetPart(controls, i); });
    };
    services.getGameHudBoundParts = []() -> managed::Array* {
        HudPlayerWidgets* widgets = HudPlayerWidgets_Find();
        if (widgets == nullptr)
            return nullptr;
        // The array can exist with null slots; it is null itself only when the widgets singleton
        // is not live.
        return ControlsObjects(kPlayerWidgetCount, [widgets](int32_t i) { return HudPlayerWidgets_GetWidget(widgets, i); });
    };
    services.getGameHudHint = []() -> ve::GameObject* {
        HudControls* controls = HudControls_Find();
        return controls != nullptr && ControlsLive(controls->hint) ? controls->hint : nullptr;
    };
    services.getGameHudPanels = []() -> managed::Array* {
        HudControls* controls = HudControls_Find();
        // Hands out the field's own array, not a copy, and does not test its elements, unlike the
        // hint above.
        return controls != nullptr ? controls->panels : nullptr;
    };
}

void DeclareHudControlClasses(managed::Image* image)
{
    using namespace managed;
    auto controls = DeclareClass<HudControls>(image, "", "HudControls", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(controls);
    controls.Field("primaryButton", &HudControls::primaryButton);
    controls.Field("secondaryButton", &HudControls::secondaryButton);
    controls.Field("tertiaryButton", &HudControls::tertiaryButton);
    controls.Field("stickKnob", &HudControls::stickKnob);
    controls.Field("stickBase", &HudControls::stickBase);
    controls.Field("stickInner", &HudControls::stickInner);
    controls.Field("floatingArea", &HudControls::floatingArea);
    controls.Field("hint", &HudControls::hint);
    // The C++ member is a bare managed::Array*, which doesn't tell the element type, so it is
    // given here as Component.
    controls.FieldOf("panels", &HudControls::panels, TypeRef{ArrayOf(ClassOf<ve::Component>())});
}
