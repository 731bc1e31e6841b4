/*
 * Drives one character's display in the shop: an owned badge, upgrade parts found by name, and an
 * info panel that slides between two markers. A part has two sets of graphics, shown and hidden
 * through their alpha. A preview blinks one set in a coroutine; previewRoutine and previewedPart
 * remember it, so that the next preview can stop it and clear its graphics first. The panel's own
 * active flag decides whether a slide starts: a slide in sets it at its start and a slide out
 * clears it at its end.
 */
#include "GameScripts/UI/Shop/ShopCharacterModel.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataText.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    bool ModelLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

    // Overwrites the whole colour with white, so a tint set on a graphic elsewhere is lost and the
    // alpha alone decides how much of it shows. A null array counts as empty and destroyed entries
    // are skipped.
    void ModelTint(managed::Array* graphics, float alpha)
    {
        const size_t count = graphics != nullptr ? graphics->Length() : 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* graphic = static_cast<ve::UI::Graphic*>(graphics->Elements<managed::Object*>()[i]);
            if (ModelLive(graphic))
                ve::UI::Graphic_set_color(graphic, ve::Color{1.0f, 1.0f, 1.0f, alpha});
        }
    }

    // The first part of the name wins, so a second part with the same name is never reached.
    ModelPart* ModelFindPart(ShopCharacterModel* self, managed::String* name)
    {
        const size_t count = self->parts != nullptr ? self->parts->Length() : 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* part = static_cast<ModelPart*>(self->parts->Elements<managed::Object*>()[i]);
            if (part != nullptr && GameData::SameText(part->name, name))
                return part;
        }
        return nullptr;
    }

    managed::Iterator ModelBlinkSteps(ShopCharacterModel* self, managed::Array* graphics)
    {
        // The half period becomes a speed: 0.8 seconds gives 1.25 per second, so a frame of 0.016
        // seconds moves t by 0.02 and a half cycle takes about 50 frames.
        const float rate = self->previewHalfPeriod > 0.0f ? 1.0f / self->previewHalfPeriod : 0.0f;
        bool fadingIn = true;
        // One blink is a fade in and a fade out. A count of 3 makes 6 half cycles, about 4.8
        // seconds at 0.8 each, and the even number makes the last one a fade-out.
        for (int32_t half = 0; half < 2 * self->previewBlinkCount; ++half)
        {
            float t = 0.0f;
            while (t < 1.0f)
            {
                // A zero half period ends each half cycle at once.
                t = rate > 0.0f ? t + ve::Time_get_deltaTime() * rate : 1.0f;
                ModelTint(graphics, fadingIn ? ve::Mathf_Lerp(0.0f, 1.0f, t) : ve::Mathf_Lerp(1.0f, 0.0f, t));
                // Reached even with a zero half period, so a half cycle still lasts a frame: the
                // graphics flash between alpha 1 and 0 and the loop does not run through in one
                // go.
                co_yield ve::NewWaitForEndOfFrame();
            }
            fadingIn = !fadingIn;
        }
        // Tells PreviewUpgrade that no routine is left to stop. previewedPart stays set, so the
        // part can still be cleared later.
        self->previewRoutine = nullptr;
    }

    managed::Iterator ModelSlideSteps(ShopCharacterModel* self, bool in)
    {
        ve::Transform* panel = self->infoPanel;
        ve::Transform* from = in ? self->infoHiddenMarker : self->infoShownMarker;
        ve::Transform* to = in ? self->infoShownMarker : self->infoHiddenMarker;
        // If the panel or either marker is missing, nothing moves and the panel's active flag
        // stays as it was.
        if (!ModelLive(panel) || !ModelLive(from) || !ModelLive(to))
            co_return;
        // Switched on before the first move, or the slide in would play on a hidden panel; the
        // slide out mirrors this by switching it off after the loop.
        if (in)
            ve::GameObject_SetActive(ve::Component_get_gameObject(panel), true);
        const float rate = self->infoDuration > 0.0f ? 1.0f / self->infoDuration : 0.0f;
        float t = 0.0f;
        for (;;)
        {
            // The end is tested at the top, one frame after t has reached 1. With 0.5 seconds the
            // rate is 2, so frames of 0.125 seconds give t = 0.25, 0.5, 0.75 and 1; the fifth pass
            // sets the exact target position and leaves.
            if (t >= 1.0f)
            {
                ve::Transform_set_localPosition(panel, ve::Transform_get_localPosition(to));
                break;
            }
            t = rate > 0.0f ? t + ve::Time_get_deltaTime() * rate : 1.0f;
            ve::Transform_set_localPosition(panel, ve::Vector3_Lerp(ve::Transform_get_localPosition(from), ve::Transform_get_localPosition(to), t));
            ve::Transform_set_localRotation(panel, ve::Quaternion_Lerp(ve::Transform_get_localRotation(from), ve::Transform_get_localRotation(to), t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        if (!in)
            ve::GameObject_SetActive(ve::Component_get_gameObject(panel), false);
    }

    bool ModelPanelActive(ShopCharacterModel* self)
    {
        return ModelLive(self->infoPanel) && ve::GameObject_get_activeSelf(ve::Component_get_gameObject(self->infoPanel));
    }
}

ModelPart* NewModelPart(managed::String* name)
{
    auto* part = static_cast<ModelPart*>(managed::ObjectNew(managed::ClassOf<ModelPart>()));
    // A null name becomes the default name. The graphics arrays are not filled here.
    part->name = name != nullptr ? name : GameData::NewText(GameNames::kModelPartDefaultName);
    return part;
}

void ShopCharacterModel_ctor(ShopCharacterModel* self)
{
    self->infoDuration = 0.5f;
    self->previewBlinkCount = 3;
    self->previewHalfPeriod = 0.8f;
}

void ShopCharacterModel_OnDestroy(ShopCharacterModel* self)
{
    // The engine stops the routine with the component; the handle must not outlive it.
    self->previewRoutine = nullptr;
    self->previewedPart = nullptr;
}

void ShopCharacterModel_SetOwned(ShopCharacterModel* self, bool owned)
{
    ve::RequireReceiver(self);
    ve::Sprite* sprite = owned ? self->ownedSprite : self->notOwnedSprite;
    if (ModelLive(self->badge) && ModelLive(sprite))
        ve::UI::Image_set_sprite(self->badge, sprite);
}

// Sets the resting look of a part: blink graphics hidden, owned graphics fully shown or fully
// hidden. A name that no part has changes nothing.
void ShopCharacterModel_ShowUpgradePart(ShopCharacterModel* self, managed::String* partName, bool owned)
{
    ve::RequireReceiver(self);
    ModelPart* part = ModelFindPart(self, partName);
    if (part == nullptr)
        return;
    ModelTint(part->blinkGraphics, 0.0f);
    ModelTint(part->ownedGraphics, owned ? 1.0f : 0.0f);
}

void ShopCharacterModel_PreviewUpgrade(ShopCharacterModel* self, managed::String* partName)
{
    ve::RequireReceiver(self);
    ModelPart* part = ModelFindPart(self, partName);
    // An unknown name returns before anything is stopped, so a running preview goes on.
    if (part == nullptr)
        return;
    // The old routine has to stop before its graphics are cleared, or its next step would tint
    // them again.
    if (self->previewRoutine != nullptr)
    {
        ve::MonoBehaviour_StopCoroutine(self, self->previewRoutine);
        self->previewRoutine = nullptr;
    }
    // Tested apart from the routine, because a preview that ran to its end leaves its part set
    // while its handle is null.
    if (self->previewedPart != nullptr)
        ShopCharacterModel_StopPreview(self);
    self->previewedPart = part;
    self->previewRoutine = ve::MonoBehaviour_StartCoroutine(self, ShopCharacterModel_BlinkRoutine(self, part->blinkGraphics));
}

void ShopCharacterModel_StopPreview(ShopCharacterModel* self)
{
    ve::RequireReceiver(self);
    if (self->previewedPart == nullptr)
        return;
    ModelTint(self->previewedPart->blinkGraphics, 0.0f);
    self->previewedPart = nullptr;
}

void ShopCharacterModel_PlayInfoIn(ShopCharacterModel* self)
{
    ve::RequireReceiver(self);
    // A panel that is already active starts no slide, so it does not jump back to the hidden
    // marker.
    if (ModelLive(self->infoPanel) && !ModelPanelActive(self))
        (void)ve::MonoBehaviour_StartCoroutine(self, ShopCharacterModel_SlideInRoutine(self));
}

void ShopCharacterModel_PlayInfoOut(ShopCharacterModel* self)
{
    ve::RequireReceiver(self);
    if (ModelPanelActive(self))
        (void)ve::MonoBehaviour_StartCoroutine(self, ShopCharacterModel_SlideOutRoutine(self));
}

// Needs the panel alone, where a slide needs both markers too: without the shown marker the panel
// is switched on and stays where it stands.
void ShopCharacterModel_ShowInfoInstant(ShopCharacterModel* self)
{
    ve::RequireReceiver(self);
    if (!ModelLive(self->infoPanel))
        return;
    ve::GameObject_SetActive(ve::Component_get_gameObject(self->infoPanel), true);
    if (ModelLive(self->infoShownMarker))
        ve::Transform_set_localPosition(self->infoPanel, ve::Transform_get_localPosition(self->infoShownMarker));
}

void ShopCharacterModel_HideInfoInstant(ShopCharacterModel* self)
{
    ve::RequireReceiver(self);
    if (!ModelLive(self->infoPanel))
        return;
    if (ModelLive(self->infoHiddenMarker))
        ve::Transform_set_localPosition(self->infoPanel, ve::Transform_get_localPosition(self->infoHiddenMarker));
    ve::GameObject_SetActive(ve::Component_get_gameObject(self->infoPanel), false);
}

managed::Object* ShopCharacterModel_BlinkRoutine(ShopCharacterModel* self, managed::Array* graphics) { return ModelBlinkSteps(self, graphics).Get(); }
managed::Object* ShopCharacterModel_SlideInRoutine(ShopCharacterModel* self) { return ModelSlideSteps(self, true).Get(); }
managed::Object* ShopCharacterModel_SlideOutRoutine(ShopCharacterModel* self) { return ModelSlideSteps(self, false).Get(); }

void DeclareShopCharacterModelClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    const TypeRef graphics{ArrayClassOf(ve::UI::GraphicClass(), 1)};

    // Declared ahead of the model, whose parts and previewedPart fields take their types from
    // part.Get().
    auto part = DeclareClass<ModelPart>(image, "", "ModelPart", nullptr, kClassPublic | kClassSerializable);
    part.Field("name", &ModelPart::name);
    part.FieldOf("blinkGraphics", &ModelPart::blinkGraphics, graphics);
    part.FieldOf("ownedGraphics", &ModelPart::ownedGraphics, graphics);

    auto model = DeclareClass<ShopCharacterModel>(image, "", "ShopCharacterModel", ClassOf<ve::MonoBehaviour>());
    model.FieldOf("badge", &ShopCharacterModel::badge, TypeRef{ve::UI::ImageClass()});
    model.Field("ownedSprite", &ShopCharacterModel::ownedSprite);
    model.Field("notOwnedSprite", &ShopCharacterModel::notOwnedSprite);
    model.Field("infoHiddenMarker", &ShopCharacterModel::infoHiddenMarker);
    model.Field("infoShownMarker", &ShopCharacterModel::infoShownMarker);
    model.Field("infoPanel", &ShopCharacterModel::infoPanel);
    model.Field("infoDuration", &ShopCharacterModel::infoDuration);
    model.Field("previewBlinkCount", &ShopCharacterModel::previewBlinkCount);
    model.Field("previewHalfPeriod", &ShopCharacterModel::previewHalfPeriod);
    model.FieldOf("parts", &ShopCharacterModel::parts, TypeRef{ArrayClassOf(part.Get(), 1)});
    // Runtime state, kept out of serialization: a coroutine handle means nothing once the
    // component is loaded anew.
    model.FieldOf("previewRoutine", &ShopCharacterModel::previewRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kState);
    model.FieldOf("previewedPart", &ShopCharacterModel::previewedPart, TypeRef{part.Get()}, kState);
    model.InstanceMethod<&ShopCharacterModel_ctor>(".ctor");
    model.InstanceMethod<&ShopCharacterModel_OnDestroy>("OnDestroy", kMethodPrivate);
    model.InstanceMethod<&ShopCharacterModel_SetOwned>("SetOwned");
    model.InstanceMethod<&ShopCharacterModel_ShowUpgradePart>("ShowUpgradePart");
    model.InstanceMethod<&ShopCharacterModel_PreviewUpgrade>("PreviewUpgrade");
    model.InstanceMethod<&ShopCharacterModel_StopPreview>("StopPreview");
    model.InstanceMethod<&ShopCharacterModel_PlayInfoIn>("PlayInfoIn");
    model.InstanceMethod<&ShopCharacterModel_PlayInfoOut>("PlayInfoOut");
    model.InstanceMethod<&ShopCharacterModel_ShowInfoInstant>("ShowInfoInstant");
    model.InstanceMethod<&ShopCharacterModel_HideInfoInstant>("HideInfoInstant");
    model.InstanceMethod<&ShopCharacterModel_BlinkRoutine>("BlinkRoutine", kMethodPrivate).Returns(enumerator);
    model.InstanceMethod<&ShopCharacterModel_SlideInRoutine>("SlideInRoutine", kMethodPrivate).Returns(enumerator);
    model.InstanceMethod<&ShopCharacterModel_SlideOutRoutine>("SlideOutRoutine", kMethodPrivate).Returns(enumerator);
}
