/*
 * Animates a pooled sprite from a coroutine that is started each time the object is enabled. Each
 * pass takes the game clock's delta, advances a 0 to 1 progress value and applies scale, colour
 * and height from it. The shown sprite is chosen separately, by a search through the value list,
 * so ShowValue neither starts nor restarts the animation. The constructor supplies defaults for
 * the list, scales and colours.
 */
#include "GameScripts/Play/Actors/NumberPopup.h"

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Color;
    using ve::Vector3;

    constexpr Color kPopupWhite = {1.0f, 1.0f, 1.0f, 1.0f};

    // Without a clock the delta is 0, so the animation stands still and keeps yielding instead of
    // ending.
    float PopupDelta()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }
    void PopupColour(NumberPopup* self, Color colour)
    {
        if (pm::Exists(self->spriteRenderer))
            ve::SpriteRenderer_set_color(self->spriteRenderer, colour);
    }

    managed::Iterator PopupAnimation(NumberPopup* self)
    {
        PopupColour(self, kPopupWhite);
        // The lifetime is read once, so a change during the animation has no effect until the next
        // enable.
        const float rate = 1.0f / self->lifetime;
        float t = 0.0f;
        ve::Transform* transform = ve::Component_get_transform(self);
        // The body runs before the first yield, so the pop-up already has a step behind it when
        // the coroutine first waits. With lifetime 1 and a delta of 0.1 that step gives t = 0.1
        // and, with the default scales, a scale of 0.8.
        do
        {
            const float delta = PopupDelta();
            t += delta * rate;
            ve::Transform_set_localScale(transform, ve::Vector3_Lerp(self->startScale, self->endScale, t));
            PopupColour(self, ve::Color_Lerp(self->startColour, self->endColour, t));
            // The rise uses the delta and not t, so the total height grows with the lifetime: 0.1
            // s adds 1.5 units, a lifetime of 2 s about 30. World space keeps it vertical when the
            // object is turned.
            ve::Transform_Translate(transform, Vector3{0.0f, delta * GamePlay::kPopupRiseSpeed, 0.0f}, int32_t(ve::Space::World));
            co_yield ve::NewWaitForEndOfFrame();
        } while (t < 1.0f);
    }
}

managed::Class* ValueSpriteListClass() { return pm::ListClassOf(managed::ClassOf<ValueSprite>()); }

// The entry is only built here; the caller adds it to a pop-up's list.
ValueSprite* NewValueSprite(int32_t value, ve::Sprite* sprite)
{
    auto* entry = static_cast<ValueSprite*>(managed::ObjectNew(managed::ClassOf<ValueSprite>()));
    entry->value = value;
    entry->sprite = sprite;
    return entry;
}

void NumberPopup_ctor(NumberPopup* self)
{
    Actor_ctor(self);
    self->valueSprites = pm::NewList(managed::ClassOf<ValueSprite>());
    self->endScale = Vector3{8.0f, 8.0f, 8.0f};
    self->startScale = Vector3{0.0f, 0.0f, 0.0f};
    self->startColour = kPopupWhite;
    self->endColour = kPopupWhite;
}

// Linear search in list order: null entries are skipped, and the first entry with the value
// decides, even if its sprite is null.
ve::Sprite* NumberPopup_FindSprite(NumberPopup* self, int32_t value)
{
    const int32_t count = pm::Count(self->valueSprites);
    for (int32_t i = 0; i < count; ++i)
    {
        ValueSprite* entry = pm::At<ValueSprite*>(self->valueSprites, i);
        if (entry != nullptr && entry->value == value)
            return entry->sprite;
    }
    return nullptr;
}

// A value that is not listed sets a null sprite, so the previous number does not stay on show.
void NumberPopup_ShowValue(NumberPopup* self, int32_t value)
{
    if (pm::Exists(self->spriteRenderer))
        ve::SpriteRenderer_set_sprite(self->spriteRenderer, NumberPopup_FindSprite(self, value));
}

void NumberPopup_OnEnable(NumberPopup* self)
{
    Actor_OnEnable(self);
    (void)ve::MonoBehaviour_StartCoroutine(self, NumberPopup_Animate(self));
}

managed::Object* NumberPopup_Animate(NumberPopup* self)
{
    // Checked before the iterator is made, because its body reads fields of self.
    ve::RequireReceiver(self);
    return PopupAnimation(self).Get();
}

void DeclareNumberPopupClasses(managed::Image* image)
{
    using namespace managed;
    // Animate returns a plain object in C++, so its managed return type has to be looked up and
    // declared by hand.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto entry = DeclareClass<ValueSprite>(image, "", "ValueSprite", nullptr, kClassPublic | kClassSerializable);
    entry.Field("value", &ValueSprite::value);
    entry.Field("sprite", &ValueSprite::sprite);

    auto popup = DeclareClass<NumberPopup>(image, "", "NumberPopup", ClassOf<Actor>());
    popup.Field("spriteRenderer", &NumberPopup::spriteRenderer);
    popup.FieldOf("valueSprites", &NumberPopup::valueSprites, TypeRef{ValueSpriteListClass()});
    popup.Field("endScale", &NumberPopup::endScale);
    popup.Field("startScale", &NumberPopup::startScale);
    popup.Field("startColour", &NumberPopup::startColour);
    popup.Field("endColour", &NumberPopup::endColour);
    popup.InstanceMethod<&NumberPopup_ctor>(".ctor");
    popup.InstanceMethod<&NumberPopup_OnEnable>("OnEnable", kMethodPublic | kMethodVirtual);
    popup.InstanceMethod<&NumberPopup_ShowValue>("ShowValue");
    popup.InstanceMethod<&NumberPopup_FindSprite>("FindSprite");
    popup.InstanceMethod<&NumberPopup_Animate>("Animate", kMethodPrivate).Returns(enumerator);
}
