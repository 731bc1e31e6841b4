#pragma once
// One shared, immutable description per distinct vertex layout with a small cache of the vertex
// declarations built from it. Channels a pass needs and the layout lacks read a default stream the
// device provides (white colour, a fixed normal and tangent, zero texture coordinates) or, for a
// missing texture coordinate, the nearest lower one. Also the static vertex formats that units
// declare for their fixed layouts, resolved when graphics start.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Graphics/VertexData.h"

class GfxDevice;
class VertexDeclaration;
struct VertexStreamSource;

inline constexpr uint32_t kMissingDefaultChannelsMask = 0xE;  // normal, tangent, colour
inline constexpr uint32_t kTexCoordChannelsMask = 0xFF0;

class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& layout);

    // The declaration for a draw that reads the required channels. With an extra layout (channels in
    // streams behind this format's) a fresh declaration is built and nothing is cached.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels, const VertexChannelsInfo* extra = nullptr);

    const VertexChannelsInfo& GetLayout() const { return m_Layout; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    uint32_t GetStreamCount() const { return m_StreamCount; }
    // The layout built for a required mask (step by step as the declaration is built).
    VertexChannelsInfo BuildLayout(uint32_t channels, const VertexChannelsInfo* extra) const;

private:
    VertexChannelsInfo m_Layout;
    VertexDeclaration* m_CachedDeclarations[4];
    uint32_t m_CachedGeneration;  // the device generation the cached declarations belong to
    uint32_t m_AvailableChannels;
    uint8_t m_StreamCount;
};

// One format per distinct layout; stored formats never move.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& layout);
    size_t GetFormatCount() const;

private:
    struct Map;
    Map* m_Map;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// What one draw binds: the index buffer, up to four vertex streams and their declaration. Appending
// stops when the four slots are full.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int streamCount = 0;
    VertexStreamSource streams[kMaxVertexStreams];
    VertexDeclaration* vertexDeclaration = nullptr;
};

bool NeedsDefaultVertexStream(uint32_t requiredChannels, uint32_t availableChannels);
uint32_t GetMissingDefaultChannels(uint32_t requiredChannels, uint32_t availableChannels);
// Appends the device's kind-0 default stream when NeedsDefaultVertexStream says so.
void AddDefaultVertexStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requiredChannels, uint32_t availableChannels);
// Appends one stream per default kind the missing channels need (kind 1 for a missing normal or
// tangent with floatNormals, else kind 0).
void AddDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requiredChannels,
                             uint32_t availableChannels, bool floatNormals);
// The declaration that matches AddDefaultVertexStreams.
VertexDeclaration* BuildVertexDeclarationWithDefaults(const VertexChannelsInfo& layout, uint32_t availableChannels, GfxDevice& device,
                                                      uint32_t requiredChannels, bool floatNormals);
VertexChannelsInfo BuildLayoutWithDefaults(const VertexChannelsInfo& layout, uint32_t availableChannels, uint32_t requiredChannels, bool floatNormals);

// A static vertex format, declared by the unit that uses it: a channel mask with the default
// formats, or an explicit layout. Resolved when graphics start, cleared when they stop. Records
// register once and live as long as the process (they are statics).
struct StaticVertexFormat
{
    uint8_t explicitLayout = 0;
    uint32_t channelMask = 0;
    MeshVertexFormat* resolved = nullptr;
    VertexChannelsInfo layout = {};
};

void RegisterStaticVertexFormat(StaticVertexFormat& record, uint32_t channelMask);
void RegisterStaticVertexFormatLayout(StaticVertexFormat& record, const VertexChannelsInfo& layout);
void ResolveStaticVertexFormats();
void ClearStaticVertexFormats();
