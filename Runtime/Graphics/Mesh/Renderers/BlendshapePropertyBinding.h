#pragma once
// The animation binding of skinned mesh renderers' blend-shape weights: curves whose attribute is
// "blendShape." followed by a channel name of the renderer's mesh read and write that channel's weight
// (binding kind 20 of the animation module). The skinned mesh renderer's class start-up registers it
// and its shutdown unregisters it.
#include "Runtime/Misc/AnimationModuleInterface.h"

// The binding kind under which the animation module keeps the handler.
enum { kBlendshapeBindingKind = 20 };

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    // The weight of the bound channel (SkinnedMeshRenderer::GetBlendShapeWeight / SetBlendShapeWeight).
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    // Takes float curves whose attribute starts with "blendShape." (case-sensitive): the record's
    // attribute is the CRC-32 of the channel name after the prefix.
    [[nodiscard]] bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // The first channel of the renderer's mesh whose name hash is the record's attribute: a float
    // value. Null without a mesh or such a channel.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;
    // "m_BlendShapeWeights.Array.data[i]" to "blendShape.<name of channel i>" ("" when i is not a
    // channel of the renderer's mesh; the bare prefix for a negative i), and back from the bound index.
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    core::string CurveAttributeToSerializedPath(Object& target, const GenericPropertyBindingRecord& record) const override;
};

// Creates the handler and registers it with the animation module for SkinnedMeshRenderer as kind 20;
// nothing without a module or when it is registered already.
void RegisterBlendshapePropertyBinding();
// Unregisters and frees the handler; nothing when none is registered.
void UnregisterBlendshapePropertyBinding();
