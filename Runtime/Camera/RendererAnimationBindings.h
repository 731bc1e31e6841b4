#pragma once
// What animation clips can animate on renderers: the material in a material slot (custom binding kind
// 21), single shader properties of the renderer's materials through its own property sheet (kind 22),
// and the plain fields "m_ReceiveShadows" and "m_SortingOrder" (kind 26). The Renderer type registers
// the three when the animation module is present and deletes them in its cleanup.
#include <cstdint>

#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/GenericPropertyBinding.h"

class Renderer;

enum
{
    kRendererMaterialSlotBindingKind = 21,
    kRendererMaterialPropertyBindingKind = 22,
    kRendererFieldBindingKind = 26,
};

// Material slots: "m_Materials.Array.data[<slot>]" on object-reference curves; the custom index is the
// slot.
class RendererAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    [[nodiscard]] bool GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // The custom index is the record's attribute; the value is a material reference.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;
    // Slot outside the renderer's materials: nothing, and 0.
    void SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& curve) const override;
};

// Shader properties: "material.<name>" (a float) or "material.<name>.<c>" with c one of r g b a
// (colour component) or x y z w (vector component). Attribute bits 0-27: the name's hash in a record,
// the property-name id in a custom index; bits 28-29 the component; bits 30-31 the kind (0 vector
// component, 1 colour component, 2 float).
class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    enum
    {
        kKindVector = 0,
        kKindColor = 1,
        kKindFloat = 2,
        kKindNone = 3,
    };
    [[nodiscard]] bool GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // Custom index: the record's kind and component with the id of the registered name of that hash.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;
    // The renderer's own sheet first, then the first material that has the property; 0 without one.
    float GetFloatValue(const BoundCurve& curve) const override;
    // Writes the renderer's own sheet (made when absent); a blue emission component also reaches the
    // realtime global illumination of a renderer that has a realtime lightmap.
    void SetFloatValue(const BoundCurve& curve, float value) const override;

    static int KindOf(uint32_t attribute) { return int(attribute >> 30); }
    static int ComponentOf(uint32_t attribute) { return int((attribute >> 28) & 3); }
};

// "m_ReceiveShadows" (bool) and "m_SortingOrder" (int): a generic property table.
class RendererFieldAnimationBinding final : public GenericPropertyBinding
{
public:
    RendererFieldAnimationBinding();
};

// The sorting-order setter's rounding: the nearest integer, halves toward positive infinity.
int16_t RoundSortingOrder(float value);

// The Renderer type's registration with the animation module (nothing without the module) and its
// cleanup.
void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
