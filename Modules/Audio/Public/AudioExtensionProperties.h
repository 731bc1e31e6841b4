#pragma once
// The (extension name id, property name id, value) entries that audio extensions keep on a source or
// a listener, read by index from scripts.
#include <cstddef>
#include <cstdint>
#include <vector>

class AudioExtensionPropertyHolder
{
public:
    struct ExtensionProperty
    {
        int32_t nameId = 0;
        int32_t propertyNameId = 0;
        float value = 0.0f;
    };
    std::vector<ExtensionProperty> m_ExtensionProperties;

    int GetNumExtensionProperties() const { return int(m_ExtensionProperties.size()); }
    // Reads outside [0, count) answer 0.
    int32_t ReadExtensionName(int index) const { return InRange(index) ? m_ExtensionProperties[size_t(index)].nameId : 0; }
    int32_t ReadExtensionPropertyName(int index) const { return InRange(index) ? m_ExtensionProperties[size_t(index)].propertyNameId : 0; }
    float ReadExtensionPropertyValue(int index) const { return InRange(index) ? m_ExtensionProperties[size_t(index)].value : 0.0f; }
    // Removes every entry of the extension, the last entry taking each freed place.
    void ClearExtensionProperties(int32_t nameId)
    {
        for (size_t i = m_ExtensionProperties.size(); i-- > 0;)
            if (m_ExtensionProperties[i].nameId == nameId)
            {
                m_ExtensionProperties[i] = m_ExtensionProperties.back();
                m_ExtensionProperties.pop_back();
            }
    }

private:
    bool InRange(int index) const { return index >= 0 && index < GetNumExtensionProperties(); }
};
