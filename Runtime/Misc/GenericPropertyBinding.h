#pragma once
// Animation of plain numeric properties of engine components that have no binding of their own: a
// module keeps one static instance, registers its properties by name at start-up (a getter, a setter,
// the value's type data and a flag) and hands the instance to the animation binding registry. A clip's
// property is found by the CRC-32 of its name (the first registration wins a shared hash); bound
// values are read and written through the registered callbacks. At most 16 properties per instance.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class Object;

// What the animation binder keeps of a bound curve.
struct BoundCurve
{
    Object* targetObject = nullptr;
    uint32_t propertyIndex = 0;
    bool isObjectReferenceCurve = false;
};

// A clip curve's binding as the binder makes it (the attribute is the property's hash).
struct GenericPropertyBindingRecord
{
    uint32_t attribute = 0;
    bool isObjectReferenceCurve = false;
};

class GenericPropertyBinding
{
public:
    enum
    {
        kMaxProperties = 16,
    };
    using Getter = float (*)(Object* target, const BoundCurve& curve);
    using Setter = void (*)(Object* target, const BoundCurve& curve, float value);

    virtual ~GenericPropertyBinding() = default;

    virtual float GetFloatValue(const BoundCurve& curve) const;
    virtual void SetFloatValue(const BoundCurve& curve, float value) const;
    // No object-reference properties: setting one does nothing, reading one gives null.
    virtual void SetObjectValue(const BoundCurve& curve, int32_t instanceID) const;
    virtual Object* GetObjectValue(const BoundCurve& curve) const;
    // Finds the named property; an object-reference binding is refused.
    [[nodiscard]] virtual bool GenerateBinding(const char* name, bool isObjectReference, GenericPropertyBindingRecord& out) const;
    // The property's index and type data for a binding of a target; null when not found or an
    // object-reference curve.
    virtual const void* BindValue(Object* target, const GenericPropertyBindingRecord& binding, uint32_t& outIndex) const;
    // The property-path conversions: this binding has no paths.
    virtual core::string SerializedPropertyPathToCurveAttribute(Object* target, const char* path) const;
    virtual core::string CurveAttributeToSerializedPath(Object* target, const GenericPropertyBindingRecord& binding) const;

    // Records the next property. A 17th is refused with an error (false).
    [[nodiscard]] bool Register(const char* name, const void* typeData, Getter getter, Setter setter, uint8_t flag);

    uint32_t Count() const { return m_Count; }
    uint8_t Flag(uint32_t index) const { return index < m_Count ? m_Flags[index] : 0; }

private:
    int32_t Find(uint32_t hash) const;

    uint32_t m_Hashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const void* m_TypeData[kMaxProperties] = {};
    uint8_t m_Flags[kMaxProperties] = {};
    uint32_t m_Count = 0;
};

// The CRC-32 of a property name's bytes.
uint32_t GenericPropertyHash(const char* name);
