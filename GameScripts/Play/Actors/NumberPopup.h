#pragma once
// NumberPopup ("Assembly-CSharp.dll", global namespace): the pooled sprite that shows a won value
// where it was earned. ShowValue picks the first listed sprite of the value; each enable starts the
// animation, which over the pooled lifetime (game time) grows from startScale to endScale, blends
// the colour from startColour to endColour and rises 15 units a second, then holds until the pooled
// base returns the pop-up.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    class Sprite;
    class SpriteRenderer;
}

namespace GamePlay
{
    inline constexpr float kPopupRiseSpeed = 15.0f;
}

class ValueSprite : public managed::Object
{
public:
    int32_t value;
    VeltoEngine::Sprite* sprite;
};

class NumberPopup : public Actor
{
public:
    VeltoEngine::SpriteRenderer* spriteRenderer;
    managed::ListObject* valueSprites;  // List<ValueSprite>
    VeltoEngine::Vector3 endScale;
    VeltoEngine::Vector3 startScale;
    VeltoEngine::Color startColour;
    VeltoEngine::Color endColour;
};

void NumberPopup_ctor(NumberPopup* self);
void NumberPopup_ShowValue(NumberPopup* self, int32_t value);
VeltoEngine::Sprite* NumberPopup_FindSprite(NumberPopup* self, int32_t value);
void NumberPopup_OnEnable(NumberPopup* self);
managed::Object* NumberPopup_Animate(NumberPopup* self);  // IEnumerator
ValueSprite* NewValueSprite(int32_t value, VeltoEngine::Sprite* sprite);
managed::Class* ValueSpriteListClass();

void DeclareNumberPopupClasses(managed::Image* image);
