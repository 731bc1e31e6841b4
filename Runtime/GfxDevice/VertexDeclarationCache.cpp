/*
 * Finds the vertex declaration for a channel layout, comparing layouts as raw words.
 * VertexDeclarationMRU looks through its four recent entries first and asks the device on a miss;
 * VertexDeclarationCache searches an ordered map and creates a declaration only for a layout it
 * has not seen.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

VertexLayoutKey::VertexLayoutKey(const VertexChannelsInfo& layout)
{
    // The layout is 48 bytes of channel records; the device layer reads it as words.
    std::memcpy(words, static_cast<const void*>(&layout), sizeof(words));
}

bool VertexLayoutKey::operator==(const VertexLayoutKey& other) const
{
    for (int i = 0; i < 6; ++i)
        if (words[i] != other.words[i])
            return false;
    return true;
}

bool VertexLayoutKey::operator<(const VertexLayoutKey& other) const
{
    for (int i = 5; i >= 0; --i)
        if (words[i] != other.words[i])
            return words[i] < other.words[i];
    return false;
}

uint32_t VertexLayoutKey::StreamMask() const
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    uint32_t mask = 0;
    for (int channel = 0; channel < 12; ++channel)
    {
        // A record with stream 1 and dimension 2 sets bit 1, giving mask 2. The stream test also
        // keeps the shift small.
        const uint8_t stream = bytes[4 * channel];
        if ((bytes[4 * channel + 3] & 7) != 0 && stream < 4)
            mask |= 1u << stream;
    }
    return mask;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    const VertexLayoutKey key(layout);
    // Yields either the match or the place where the new key belongs, which then serves as the
    // insertion hint.
    std::map<VertexLayoutKey, VertexDeclaration*>::iterator found = m_Declarations.lower_bound(key);
    if (found != m_Declarations.end() && found->first == key)
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Declarations.emplace_hint(found, key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (std::map<VertexLayoutKey, VertexDeclaration*>::value_type& entry : m_Declarations)
        if (entry.second != nullptr)
            DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}

VertexDeclaration* VertexDeclarationMRU::Get(GfxDevice& device, const VertexChannelsInfo& layout)
{
    const VertexLayoutKey key(layout);
    int position = 0;
    for (; position < 4; ++position)
    {
        const uint8_t slot = order[position];
        if (slot == 0xFF)
            break;
        if (layouts[slot] == key)
        {
            // Only the order moves; entries keep their slots. A hit on slot 1 turns order 2, 0, 1,
            // 3 into 1, 2, 0, 3.
            for (int i = position; i > 0; --i)
                order[i] = order[i - 1];
            order[0] = slot;
            return declarations[slot];
        }
    }
    // Slots fill in ascending order, so the first unused position is also the next free slot. Once
    // all four are used, the least recent one is overwritten.
    const uint8_t slot = position < 4 ? (uint8_t)position : order[3];
    layouts[slot] = key;
    declarations[slot] = device.GetVertexDeclaration(layouts[slot].AsLayout());
    for (int i = 3; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = slot;
    return declarations[slot];
}
