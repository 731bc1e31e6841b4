#pragma once
// Vertex declarations by channel layout: each device keeps one cache (an ordered map from layout to
// declaration, created through the device's overrides), and the device base keeps four small
// most-recently-used caches in front of it for the hottest callers.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// A channel layout (twelve 4-byte channel records: stream, offset, format, dimension) as six
// 64-bit words. Ordered by word 5 first, down to word 0.
struct VertexLayoutKey
{
    uint64_t words[6];

    explicit VertexLayoutKey(const VertexChannelsInfo& layout);
    VertexLayoutKey() : words{0, 0, 0, 0, 0, 0} {}
    bool operator==(const VertexLayoutKey& other) const;
    bool operator<(const VertexLayoutKey& other) const;
    // Bit s set when a channel with non-zero dimension bits reads stream s (streams 0 to 3).
    uint32_t StreamMask() const;
    const VertexChannelsInfo& AsLayout() const { return *reinterpret_cast<const VertexChannelsInfo*>(words); }
};

class VertexDeclarationCache
{
public:
    virtual ~VertexDeclarationCache() = default;

    // The cached declaration, or a new one from CreateVertexDeclaration (null results are kept too).
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout);
    // Destroys every declaration and empties the cache.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<VertexLayoutKey, VertexDeclaration*> m_Declarations;
};

// Four entries, most recent first; evicting borrows nothing back (the device's cache owns them).
struct VertexDeclarationMRU
{
    VertexDeclaration* declarations[4] = {nullptr, nullptr, nullptr, nullptr};
    VertexLayoutKey layouts[4];
    uint8_t order[4] = {0xFF, 0xFF, 0xFF, 0xFF};

    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& layout);
};
