#pragma once
// Animation of plain numeric properties of engine components that have no binding of their own: a
// module keeps one static instance, registers its properties by name at start-up (a getter, a setter,
// the value's type data and a flag) and hands the instance to the animation binding registry. A clip's
// property is found by the CRC-32 of its name (the first registration wins a shared hash); bound
// values are read and written through the registered callbacks. At most 16 properties per instance.
// The instance is the class's binding handler (Runtime/Misc/AnimationModuleInterface.h).
#include <cstdint>

#include "Runtime/Misc/AnimationModuleInterface.h"

// A table of plain properties as a binding handler: the bound curve's custom index is the property's
// place in the table.
class GenericPropertyBinding : public IAnimationBinding
{
public:
    enum
    {
        kMaxProperties = 16,
    };
    using Getter = float (*)(Object* target, const BoundCurve& curve);
    using Setter = void (*)(Object* target, const BoundCurve& curve, float value);

    // Through the callbacks of the curve's property (an index outside the table reads 0, writes nothing).
    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    // No object-reference properties: setting one does nothing, reading one gives 0 (the defaults).
    // Finds the named property; an object-reference binding is refused.
    [[nodiscard]] bool GenerateBinding(const char* name, bool isObjectReference, GenericPropertyBindingRecord& out) const override;
    // The property's type data, its index to `outIndex`; null (index untouched) when not found or an
    // object-reference curve.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& binding, uint32_t& outIndex) const override;
    // The property-path conversions: this binding has no paths (the defaults answer "").

    // Records the next property. A 17th is refused with an error (false).
    [[nodiscard]] bool Register(const char* name, const TypeRecord* typeData, Getter getter, Setter setter, uint8_t flag);

    uint32_t Count() const { return m_Count; }
    uint8_t Flag(uint32_t index) const { return index < m_Count ? m_Flags[index] : 0; }

private:
    int32_t Find(uint32_t hash) const;

    uint32_t m_Hashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const TypeRecord* m_TypeData[kMaxProperties] = {};
    uint8_t m_Flags[kMaxProperties] = {};
    uint32_t m_Count = 0;
};

// The CRC-32 of a property name's bytes.
uint32_t GenericPropertyHash(const char* name);
