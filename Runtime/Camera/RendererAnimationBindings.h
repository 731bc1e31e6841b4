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
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const override;

    [[nodiscard]] bool GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const;
    // The custom index is the record's attribute; the value is a material reference.
    const void* BindValue(Object* target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const;
    // Slot outside the renderer's materials: nothing, and 0.
    void SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const;
    int32_t GetPPtrValue(const BoundCurve& curve) const;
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
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const override;

    [[nodiscard]] bool GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const;
    // Custom index: the record's kind and component with the id of the registered name of that hash.
    const void* BindValue(Object* target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const;
    // The renderer's own sheet first, then the first material that has the property; 0 without one.
    float GetFloatValue(const BoundCurve& curve) const;
    // Writes the renderer's own sheet (made when absent); a blue emission component also reaches the
    // realtime global illumination of a renderer that has a realtime lightmap.
    void SetFloatValue(const BoundCurve& curve, float value) const;

    static int KindOf(uint32_t attribute) { return int(attribute >> 30); }
    static int ComponentOf(uint32_t attribute) { return int((attribute >> 28) & 3); }
};

// "m_ReceiveShadows" (bool) and "m_SortingOrder" (int) through the generic table.
class RendererFieldAnimationBinding final : public IAnimationBinding
{
public:
    RendererFieldAnimationBinding();
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const override;

    const GenericPropertyBinding& GetTable() const { return m_Table; }

private:
    GenericPropertyBinding m_Table;
};

// The sorting-order setter's rounding: the nearest integer, halves toward positive infinity.
int16_t RoundSortingOrder(float value);

// The Renderer type's registration with the animation module (nothing without the module) and its
// cleanup.
void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
