/*
 * Keeps the registered properties in parallel arrays and resolves them in stages: a name becomes a
 * hash, BindValue turns the hash into a table index, and the float accessors use that index from
 * the curve to pick the callback. Register only appends, so an index once handed out keeps meaning
 * the same property.
 */
#include "Runtime/Misc/GenericPropertyBinding.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"

// The name must not be null; its terminating zero is not part of the hash.
uint32_t GenericPropertyHash(const char* name) { return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))); }

int32_t GenericPropertyBinding::Find(uint32_t hash) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Hashes[i] == hash)
            return int32_t(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    return curve.customIndex < m_Count ? m_Getters[curve.customIndex](curve.targetObject, curve) : 0.0f;
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    if (curve.customIndex < m_Count)
        m_Setters[curve.customIndex](curve.targetObject, curve, value);
}

bool GenericPropertyBinding::GenerateBinding(const char* name, bool isObjectReference, GenericPropertyBindingRecord& out) const
{
    const uint32_t hash = GenericPropertyHash(name);
    // On refusal the record is left untouched; on success only its attribute is written.
    if (isObjectReference || Find(hash) < 0)
        return false;
    out.attribute = hash;
    return true;
}

const TypeRecord* GenericPropertyBinding::BindValue(Object&, const GenericPropertyBindingRecord& binding, uint32_t& outIndex) const
{
    const int32_t index = Find(binding.attribute);
    if (index < 0 || binding.isObjectReferenceCurve)
        return nullptr;
    outIndex = uint32_t(index);
    return m_TypeData[index];
}

bool GenericPropertyBinding::Register(const char* name, const TypeRecord* typeData, Getter getter, Setter setter, uint8_t flag)
{
    // The count is also the next free index: after 16 entries (0 to 15) another write would land
    // past the arrays.
    if (m_Count >= kMaxProperties)
    {
        ErrorStringFormat("Cannot register the animated property '%s': a generic property binding holds at most %d", name,
                          int(kMaxProperties));
        return false;
    }
    m_Hashes[m_Count] = GenericPropertyHash(name);
    m_TypeData[m_Count] = typeData;
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_Flags[m_Count] = flag;
    ++m_Count;
    return true;
}
