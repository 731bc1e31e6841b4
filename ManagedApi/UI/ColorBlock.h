#pragma once
// The records a selectable control keeps, in "VeltoEngine.UI.dll": the colour block (the tint of each
// visual state, a multiplier and a fade time) and the animation triggers (the animator trigger of
// each state). Both are serialized with the control; data stored under their fields' former names
// loads into the current fields.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    // VeltoEngine.UI.ColorBlock (a value record). The multiplier's 1 to 5 is only an inspector range:
    // nothing clamps it.
    struct ColorBlock
    {
        Color m_NormalColor;
        Color m_HighlightedColor;
        Color m_PressedColor;
        Color m_DisabledColor;
        float m_ColorMultiplier;
        float m_FadeDuration;
    };

    // Normal (255, 255, 255, 255), highlighted (245, 245, 245, 255), pressed (200, 200, 200, 255),
    // disabled (200, 200, 200, 128), each channel / 255; multiplier 1, fade 0.1 seconds.
    ColorBlock ColorBlock_get_defaultColorBlock();
    // The colours compare with the colour equality (within the engine's epsilon), the multiplier and
    // the fade duration exactly.
    bool ColorBlock_Equals(const ColorBlock& a, const ColorBlock& b);

    // VeltoEngine.UI.AnimationTriggers: the trigger names of the four states.
    class AnimationTriggers : public managed::Object
    {
    public:
        managed::String* m_NormalTrigger;
        managed::String* m_HighlightedTrigger;
        managed::String* m_PressedTrigger;
        managed::String* m_DisabledTrigger;
    };
    // The default names: "Normal", "Highlighted", "Pressed" and "Disabled".
    void AnimationTriggers_ctor(AnimationTriggers* self);
    AnimationTriggers* AnimationTriggers_New();
}

void DeclareUIColorBlock(managed::Image* image);
