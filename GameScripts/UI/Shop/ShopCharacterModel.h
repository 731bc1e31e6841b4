#pragma once
// A character's display model in the shop ("Assembly-CSharp.dll", global namespace): the component
// on each model clone. It switches the model's ownership badge, shows the parts of the upgrades the
// character owns, lets a part blink as a preview while the player inspects an upgrade, and slides
// the model's information panel between its hidden and shown markers. The routines run on the
// engine's frame delta.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class Coroutine;
    class Sprite;
    namespace UI
    {
        class ImageGraphic;
    }
}

// One upgrade part of a model (a serializable record): its name (an upgrade's part key), the
// graphics that blink during a preview and the graphics shown while the upgrade is owned.
class ModelPart : public managed::Object
{
public:
    managed::String* name;         // [GameNames::kModelPartDefaultName]
    managed::Array* blinkGraphics;  // Graphic[]
    managed::Array* ownedGraphics;  // Graphic[]
};

class ShopCharacterModel : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* badge;
    VeltoEngine::Sprite* ownedSprite;
    VeltoEngine::Sprite* notOwnedSprite;
    VeltoEngine::Transform* infoHiddenMarker;
    VeltoEngine::Transform* infoShownMarker;
    VeltoEngine::Transform* infoPanel;
    float infoDuration;              // [0.5] seconds
    int32_t previewBlinkCount;       // [3]
    float previewHalfPeriod;         // [0.8] seconds
    managed::Array* parts;           // ModelPart[]
    VeltoEngine::Coroutine* previewRoutine;
    ModelPart* previewedPart;
};

ModelPart* NewModelPart(managed::String* name);

void ShopCharacterModel_ctor(ShopCharacterModel* self);
void ShopCharacterModel_OnDestroy(ShopCharacterModel* self);
void ShopCharacterModel_SetOwned(ShopCharacterModel* self, bool owned);
void ShopCharacterModel_ShowUpgradePart(ShopCharacterModel* self, managed::String* partName, bool owned);
void ShopCharacterModel_PreviewUpgrade(ShopCharacterModel* self, managed::String* partName);
void ShopCharacterModel_StopPreview(ShopCharacterModel* self);
void ShopCharacterModel_PlayInfoIn(ShopCharacterModel* self);
void ShopCharacterModel_PlayInfoOut(ShopCharacterModel* self);
void ShopCharacterModel_ShowInfoInstant(ShopCharacterModel* self);
void ShopCharacterModel_HideInfoInstant(ShopCharacterModel* self);

// The routines (IEnumerator).
managed::Object* ShopCharacterModel_BlinkRoutine(ShopCharacterModel* self, managed::Array* graphics);
managed::Object* ShopCharacterModel_SlideInRoutine(ShopCharacterModel* self);
managed::Object* ShopCharacterModel_SlideOutRoutine(ShopCharacterModel* self);

void DeclareShopCharacterModelClasses(managed::Image* image);
