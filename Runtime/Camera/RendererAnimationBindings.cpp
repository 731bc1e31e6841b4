/*
 * Lets animation curves read and write a renderer's material slots, shader properties,
 * receive-shadows flag and sorting order. For slots and shader properties, GenerateBinding packs a
 * property path into a 32-bit attribute without needing a renderer, BindValue turns that into the
 * curve's custom index, and the getters and setters decode the index on each call, so these steps
 * must agree on the bit layout. Shader values are written to the renderer's own property sheet,
 * not to its materials. The three handlers sit in file-level pointers that are set together on
 * registration and cleared together on cleanup.
 */
#include "Runtime/Camera/RendererAnimationBindings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
    const char kMaterialPropertyPrefix[] = "material.";
    // The low 28 bits hold a name hash or a property id, and the inverted mask keeps kind and
    // component. BindValue can therefore swap hash for id without disturbing the other two.
    constexpr uint32_t kIdMask = 0x0FFFFFFFu;

    RendererAnimationBinding* s_SlotBinding = nullptr;
    RendererMaterialAnimationBinding* s_PropertyBinding = nullptr;
    RendererFieldAnimationBinding* s_FieldBinding = nullptr;

    // The cast is unchecked: it relies on the handlers being registered for the Renderer type
    // only.
    Renderer* TargetOf(const BoundCurve& curve) { return static_cast<Renderer*>(curve.targetObject); }

    int EmissionColorID()
    {
        // Looked up on first use and then kept; -1 means not looked up yet.
        static int s_ID = -1;
        if (s_ID == -1)
            s_ID = ShaderPropertyNameToID("_EmissionColor");
        return s_ID;
    }

    // The material-property attribute of a path, or false.
    bool ParseMaterialProperty(const char* path, bool isObjectReferenceCurve, uint32_t& attribute)
    {
        if (isObjectReferenceCurve || path == nullptr || std::strncmp(path, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
            return false;
        const char* rest = path + sizeof(kMaterialPropertyPrefix) - 1;
        // The first dot decides the form: without one, the rest of the path is a float property's
        // name. Both forms register the name, because BindValue later has only the hash to find
        // its id by.
        const char* dot = std::strchr(rest, '.');
        if (dot == nullptr)
        {
            (void)ShaderPropertyNameToID(rest);
            attribute = (uint32_t(RendererMaterialAnimationBinding::kKindFloat) << 30) | (ComputePropertyNameHash(rest) & kIdMask);
            return true;
        }
        // Exactly one character may follow the dot. Testing dot[1] first keeps dot[2] inside the
        // string, and a path with a second dot, such as "material.a.b.x", is refused here.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        int kind, component;
        switch (dot[1])
        {
            case 'r': kind = 1, component = 0; break;
            case 'g': kind = 1, component = 1; break;
            case 'b': kind = 1, component = 2; break;
            case 'a': kind = 1, component = 3; break;
            case 'x': kind = 0, component = 0; break;
            case 'y': kind = 0, component = 1; break;
            case 'z': kind = 0, component = 2; break;
            case 'w': kind = 0, component = 3; break;
            default: return false;
        }
        const core::string name(rest, size_t(dot - rest));
        (void)ShaderPropertyNameToID(name.c_str());
        // For "material._Color.g" kind and component are both 1, so the top bits are 0x40000000 |
        // 0x10000000 = 0x50000000, with the hash of "_Color" below them.
        attribute = (uint32_t(kind) << 30) | (uint32_t(component) << 28) | (ComputePropertyNameHash(name.c_str()) & kIdMask);
        return true;
    }

    float ReceiveShadowsGetter(Object* target, const BoundCurve&)
    {
        return (static_cast<Renderer*>(target)->GetRendererData().flags & kRendererReceiveShadowsBit) != 0 ? 1.0f : 0.0f;
    }

    void ReceiveShadowsSetter(Object* target, const BoundCurve&, float value)
    {
        uint32_t& flags = static_cast<Renderer*>(target)->GetRendererData().flags;
        // The flag has no in-between state, so values within 0.001 of zero count as off and all
        // larger ones, negative included, as on: 0.0005 clears the bit, 0.3 and -1 set it.
        if (value > 0.001f || value < -0.001f)
            flags |= kRendererReceiveShadowsBit;
        else
            flags &= ~uint32_t(kRendererReceiveShadowsBit);
    }

    float SortingOrderGetter(Object* target, const BoundCurve&) { return float(static_cast<Renderer*>(target)->GetSortingOrder()); }

    void SortingOrderSetter(Object* target, const BoundCurve&, float value)
    {
        Renderer* renderer = static_cast<Renderer*>(target);
        const int16_t order = RoundSortingOrder(value);
        // Successive samples often round to the same order, 3.2 and 3.4 both to 3, and the test
        // then spares recomputing the sorting key.
        if (renderer->GetSortingOrder() != order)
            renderer->SetSortingOrder(order);
    }
}

int16_t RoundSortingOrder(float value)
{
    // In double: in float, -2.0 - 0.99999994 would round to -3.0.
    const double shifted = double(value + 0.5f);
    // The cast below truncates toward zero, so negative values are first lowered by almost one to
    // make it act as a floor. 2.5 gives 3.0 and then 3; -2.5 gives -2.0, -2.99999994 and then -2;
    // -2.6 gives about -2.1, -3.1 and then -3.
    const double rounded = shifted >= 0.0 ? shifted : shifted - 0.99999994;
    return int16_t(int32_t(rounded));
}

// ---- Material slots -------------------------------------------------------------------------------

bool RendererAnimationBinding::GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const
{
    if (path == nullptr || std::strchr(path, ']') == nullptr || std::strncmp(path, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    // The first '[' is the one ending the prefix, so "m_Materials.Array.data[2]" yields 2. No
    // renderer is known here, so the slot is checked against the material count only when a value
    // is read or written.
    const long slot = std::strtol(std::strchr(path, '[') + 1, nullptr, 10);
    if (slot == -1 || !isObjectReferenceCurve)
        return false;
    out.attribute = uint32_t(slot);
    out.isObjectReferenceCurve = true;
    return true;
}

const TypeRecord* RendererAnimationBinding::BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    outIndex = record.attribute;
    return FindTypeByName("Material");
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const
{
    Renderer* renderer = TargetOf(curve);
    const int32_t slot = int32_t(curve.customIndex);
    // GetMaterial and SetMaterial index the array without a check of their own, and the material
    // count can change after binding. An index above 0x7FFFFFFF turns negative in the signed cast
    // and fails the first test.
    if (slot >= 0 && slot < renderer->GetMaterialCount())
        renderer->SetMaterial(slot, instanceID);
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurve& curve) const
{
    const Renderer* renderer = TargetOf(curve);
    const int32_t slot = int32_t(curve.customIndex);
    return slot >= 0 && slot < renderer->GetMaterialCount() ? renderer->GetMaterial(slot) : 0;
}

// ---- Shader properties ----------------------------------------------------------------------------

bool RendererMaterialAnimationBinding::GenerateBinding(const char* path, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const
{
    uint32_t attribute = 0;
    if (!ParseMaterialProperty(path, isObjectReferenceCurve, attribute))
        return false;
    out.attribute = attribute;
    out.isObjectReferenceCurve = false;
    return true;
}

const TypeRecord* RendererMaterialAnimationBinding::BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    const int id = FastPropertyName::FindByNameHash(record.attribute & kIdMask);
    outIndex = (record.attribute & ~kIdMask) | (uint32_t(id) & kIdMask);
    return FindTypeByName("float");
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& curve) const
{
    const Renderer* renderer = TargetOf(curve);
    const int32_t id = int32_t(curve.customIndex & kIdMask);
    const int component = ComponentOf(curve.customIndex);
    const int kind = KindOf(curve.customIndex);
    // The own sheet is asked first because SetFloatValue writes there, so an animated value reads
    // back as written instead of as the material's value.
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties(); sheet != nullptr && kind != kKindNone)
    {
        if (kind == kKindFloat)
        {
            const int index = sheet->FindPropertyIndex(id, kShaderPropertyFloat);
            if (index >= 0)
                return sheet->GetFloat(index);
        }
        else
        {
            // Colour and vector curves share this lookup, since both are stored as vectors; the
            // kind matters only when writing.
            const int index = sheet->FindPropertyIndex(id, kShaderPropertyVector);
            if (index >= 0)
                return sheet->GetVector(index)[component];
        }
    }
    bool (*read)(int32_t, int, bool, float*) = GetCameraServices().readMaterialPropertyFromScript;
    if (read == nullptr || kind == kKindNone)
        return 0.0f;
    // Slots are tried in order and the first successful read wins, so with several materials a
    // later one's differing value is not seen.
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        float value[4] = {0, 0, 0, 0};
        if (read(renderer->GetMaterial(slot), id, kind != kKindFloat, value))
            return kind == kKindFloat ? value[0] : value[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Renderer* renderer = TargetOf(curve);
    const int32_t id = int32_t(curve.customIndex & kIdMask);
    const int component = ComponentOf(curve.customIndex);
    const int kind = KindOf(curve.customIndex);
    ShaderPropertySheet* sheet = renderer->GetOrCreateCustomProperties();
    const Vector4f missing(0.0f, 0.0f, 0.0f, 0.0f);
    // Vector and colour writes differ only in the flag passed along; kind 3 writes nothing.
    switch (kind)
    {
        case kKindVector: sheet->SetVectorComponent(id, component, missing, 0, value); break;
        case kKindColor: sheet->SetVectorComponent(id, component, missing, kShaderPropertyFlagColor, value); break;
        case kKindFloat: sheet->SetFloat(id, 0, value); break;
        default: break;
    }
    (void)sheet->ComputeHash();

    // Each colour component is a separate curve, so acting only on component 2 gives one GI update
    // for a colour rather than one per component. A red or green written after blue reaches GI
    // with the next blue write. Float attributes carry component 0 and stop here, as do lightmap
    // indices from 0xFFFE up.
    if (component != 2 || id != EmissionColorID() || renderer->GetRendererData().realtimeLightmapIndex > 0xFFFD)
        return;
    IEnlighten* gi = GetIEnlighten();
    if (gi == nullptr)
        return;
    const int index = sheet->FindPropertyIndex(id, kShaderPropertyVector);
    if (index < 0)
        return;
    // The whole vector is read back from the sheet, so the components written earlier go to GI
    // together with the new blue.
    const Vector4f color = sheet->GetVector(index);
    const float rgba[4] = {color.x, color.y, color.z, color.w};
    // A renderer the GI mapping does not know keeps its emission out of the realtime GI; the
    // binding has nothing to add to that.
    (void)gi->UpdateRendererEmission(*renderer, rgba);
}

// ---- Renderer fields ------------------------------------------------------------------------------

RendererFieldAnimationBinding::RendererFieldAnimationBinding()
{
    (void)Register("m_ReceiveShadows", FindTypeByName("bool"), &ReceiveShadowsGetter, &ReceiveShadowsSetter, 0);
    (void)Register("m_SortingOrder", FindTypeByName("int"), &SortingOrderGetter, &SortingOrderSetter, 1);
}

// ---- Registration ---------------------------------------------------------------------------------

void RegisterRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    // The slot pointer stands for all three handlers, so a repeated call does nothing. Without the
    // module it stays null, and a later call can still register.
    if (animation == nullptr || s_SlotBinding != nullptr)
        return;
    s_SlotBinding = VELTO_NEW(RendererAnimationBinding, kMemAnimation);
    s_PropertyBinding = VELTO_NEW(RendererMaterialAnimationBinding, kMemAnimation);
    s_FieldBinding = VELTO_NEW(RendererFieldAnimationBinding, kMemAnimation);
    animation->RegisterBindingHandler(TYPEOF(Renderer), kRendererMaterialSlotBindingKind, s_SlotBinding);
    animation->RegisterBindingHandler(TYPEOF(Renderer), kRendererMaterialPropertyBindingKind, s_PropertyBinding);
    animation->RegisterBindingHandler(TYPEOF(Renderer), kRendererFieldBindingKind, s_FieldBinding);
}

void CleanupRendererAnimationBindings()
{
    if (s_SlotBinding == nullptr)
        return;
    // Handlers are unregistered before deletion so that the module is not left with pointers to
    // freed objects. When the module is already gone, they are just deleted.
    if (IAnimation* animation = GetIAnimation())
    {
        animation->UnregisterBinding(TYPEOF(Renderer), kRendererMaterialSlotBindingKind);
        animation->UnregisterBinding(TYPEOF(Renderer), kRendererMaterialPropertyBindingKind);
        animation->UnregisterBinding(TYPEOF(Renderer), kRendererFieldBindingKind);
    }
    VELTO_DELETE(s_SlotBinding, kMemAnimation);
    VELTO_DELETE(s_PropertyBinding, kMemAnimation);
    VELTO_DELETE(s_FieldBinding, kMemAnimation);
    // Null again, these make a second cleanup return early and allow a new registration.
    s_SlotBinding = nullptr;
    s_PropertyBinding = nullptr;
    s_FieldBinding = nullptr;
}
