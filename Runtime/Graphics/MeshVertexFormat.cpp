/*
 * Describes vertex layouts for drawing and fills in the channels that a draw needs but a mesh
 * lacks. The manager keeps one format for each distinct layout, and each format caches up to four
 * declarations for the current device generation. Default data comes from device scratch buffers
 * appended behind the mesh's own streams, so the code that appends streams and the code that
 * builds layouts must number them alike. Static formats are registered first, resolved through the
 * manager later, and can be cleared and resolved again.
 */
#include "Runtime/Graphics/MeshVertexFormat.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Gives -1 for an empty mask, which makes the channel loop in BuildLayout run zero times.
    int HighestBit(uint32_t mask)
    {
        int bit = -1;
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                bit = i;
        return bit;
    }

    // Gives -1 for an empty mask, so NeedsDefaultVertexStream rules out empty masks before it
    // compares two results.
    int LowestBit(uint32_t mask)
    {
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                return i;
        return -1;
    }

    // Counts up to the highest stream in use, gaps included: channels in streams 0 and 2 give 3.
    // Streams added behind the layout can therefore start at this number without a clash.
    uint8_t StreamCountOf(const VertexChannelsInfo& layout)
    {
        int count = 0;
        for (const ChannelInfo& info : layout.channels)
            if (info.IsValid())
                count = std::max(count, info.stream + 1);
        return (uint8_t)count;
    }

    // Byte offsets inside one vertex of the kind-0 default stream. They must agree with the kind-0
    // offsets in BuildLayoutWithDefaults, and all texture coordinates share offset 12.
    uint8_t DefaultChannelOffset(int channel)
    {
        switch (channel)
        {
            case kShaderChannelNormal: return 0;
            case kShaderChannelTangent: return 4;
            case kShaderChannelColor: return 8;
            default: return 12;
        }
    }

    bool IsTexCoord(int channel) { return channel >= kShaderChannelTexCoord0; }
}

// The mask and the stream count are derived once here and stay right because the layout is not
// changed afterwards.
MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& layout)
    : m_Layout(layout), m_CachedDeclarations{nullptr, nullptr, nullptr, nullptr}, m_CachedGeneration(GetGfxDeviceGeneration()), m_AvailableChannels(0), m_StreamCount(StreamCountOf(layout))
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (layout.channels[channel].IsValid())
            m_AvailableChannels |= 1u << channel;
}

// For each wanted channel the sources are tried in order: the extra layout, this format's own
// layout, the nearest lower texture coordinate, and last the default stream.
VertexChannelsInfo MeshVertexFormat::BuildLayout(uint32_t channels, const VertexChannelsInfo* extra) const
{
    VertexChannelsInfo result = {};
    int nextStream = m_StreamCount;
    VertexChannelsInfo shifted = {};
    if (extra != nullptr)
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (!extra->channels[channel].IsValid())
                continue;
            shifted.channels[channel] = extra->channels[channel];
            // The extra layout numbers its streams from 0, so they move behind this format's: with
            // two own streams, extra stream 0 becomes 2.
            shifted.channels[channel].stream = (uint8_t)(shifted.channels[channel].stream + m_StreamCount);
            // A valid extra channel enters the result even if the requested mask does not name it.
            result.channels[channel] = shifted.channels[channel];
        }
        nextStream += StreamCountOf(*extra);
    }
    const ChannelInfo* lastTexCoord = nullptr;
    int defaultStream = -1;
    const int highest = HighestBit(channels);
    for (int channel = 0; channel <= highest && channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo* source = &m_Layout.channels[channel];
        if (extra != nullptr && shifted.channels[channel].IsValid())
            source = &shifted.channels[channel];
        if (!source->IsValid())
            source = nullptr;
        // Noted before the mask test, so a texture coordinate that was not requested can still
        // stand in for a higher one. If only TexCoord0 exists and bit 6 is requested, that channel
        // reads TexCoord0's data.
        if (source != nullptr && IsTexCoord(channel))
            lastTexCoord = source;
        if ((channels & (1u << channel)) == 0)
            continue;
        if (source != nullptr)
            result.channels[channel] = *source;
        else if (IsTexCoord(channel) && lastTexCoord != nullptr)
            result.channels[channel] = *lastTexCoord;
        else
        {
            // The default stream takes its number only when the first channel needs it, and later
            // defaults share that one stream.
            if (defaultStream < 0)
                defaultStream = nextStream;
            ChannelInfo& info = result.channels[channel];
            info.stream = (uint8_t)defaultStream;
            info.offset = DefaultChannelOffset(channel);
            info.format = kChannelFormatColor;
            info.dimension = 4;
        }
    }
    return result;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels, const VertexChannelsInfo* extra)
{
    // The device's front cache keys layouts by address, so layouts built here on the stack go to the
    // device's own declaration look-up; the four slots below are this format's cache.
    if (extra != nullptr)
        return device.GetVertexDeclaration(BuildLayout(requiredChannels, extra));
    // Worked example: available 0x11 and required 0x13 leave 0x2 missing, a normal. That picks
    // slot 1, whose declaration is built for the mask 0x11 | 0xE = 0x1F.
    const uint32_t missing = requiredChannels & ~m_AvailableChannels;
    const int slot = ((missing & kMissingDefaultChannelsMask) ? 1 : 0) + ((missing & kTexCoordChannelsMask) ? 2 : 0);
    // Declarations die with their device: a format outliving one builds them again on the next.
    const uint32_t generation = GetGfxDeviceGeneration();
    if (generation != m_CachedGeneration)
    {
        std::fill(std::begin(m_CachedDeclarations), std::end(m_CachedDeclarations), nullptr);
        m_CachedGeneration = generation;
    }
    if (m_CachedDeclarations[slot] == nullptr)
    {
        // The mask depends on the slot and not on the exact request, so one cached declaration
        // serves every request that lands in the slot. Building it from requiredChannels would
        // leave out channels that a later request in the same slot needs.
        uint32_t mask = m_AvailableChannels;
        if (slot & 1)
            mask |= kMissingDefaultChannelsMask;
        if (slot & 2)
            mask |= kTexCoordChannelsMask;
        m_CachedDeclarations[slot] = device.GetVertexDeclaration(BuildLayout(mask, nullptr));
    }
    return m_CachedDeclarations[slot];
}

// ---- The manager -------------------------------------------------------------------------------

struct MeshVertexFormatManager::Map
{
    struct Less
    {
        bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const { return CompareVertexChannelsLess(a, b); }
    };
    std::map<VertexChannelsInfo, MeshVertexFormat*, Less> formats;
};

MeshVertexFormatManager::MeshVertexFormatManager() : m_Map(new Map) {}

// The formats must be deleted with the same memory label they were created with in
// GetMeshVertexFormat.
MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Map->formats)
        VELTO_DELETE(entry.second, kMemGeometry);
    delete m_Map;
}

// Equal layouts give the same pointer. The manager keeps ownership, so the pointer is good until
// the manager is destroyed.
MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& layout)
{
    auto found = m_Map->formats.find(layout);
    if (found != m_Map->formats.end())
        return found->second;
    MeshVertexFormat* format = VELTO_NEW(MeshVertexFormat, kMemGeometry, layout);
    m_Map->formats.emplace(layout, format);
    return format;
}

size_t MeshVertexFormatManager::GetFormatCount() const { return m_Map->formats.size(); }

namespace
{
    MeshVertexFormatManager* s_MeshVertexFormatManager = nullptr;

    void CreateMeshVertexFormatManager(void*)
    {
        // The manager may already exist when the registered initialisation runs, because
        // GetMeshVertexFormatManager can create it earlier. Replacing it would orphan the formats
        // already handed out.
        if (s_MeshVertexFormatManager == nullptr)
            s_MeshVertexFormatManager = VELTO_NEW(MeshVertexFormatManager, kMemDefault);
    }

    void DestroyMeshVertexFormatManager(void*)
    {
        if (s_MeshVertexFormatManager != nullptr)
            VELTO_DELETE(s_MeshVertexFormatManager, kMemDefault);
        // Back to null so that a later initialisation or first use creates a new manager. Format
        // pointers obtained from the old one, including those in resolved static records, end with
        // it.
        s_MeshVertexFormatManager = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_MeshVertexFormatManagerRegistration(&CreateMeshVertexFormatManager, &DestroyMeshVertexFormatManager);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Processes that do not run the runtime initialisations (tests on the bare core) get it on first use.
    if (s_MeshVertexFormatManager == nullptr)
        CreateMeshVertexFormatManager(nullptr);
    return *s_MeshVertexFormatManager;
}

// ---- Default streams ---------------------------------------------------------------------------

bool NeedsDefaultVertexStream(uint32_t required, uint32_t available)
{
    const uint32_t missing = required & ~available;
    if (missing == 0)
        return false;
    if (missing & kMissingDefaultChannelsMask)
        return true;
    const uint32_t missingTex = missing & kTexCoordChannelsMask;
    // With TexCoord0 present, every missing texture coordinate has a lower one to read.
    if (missingTex == 0 || (available & (1u << kShaderChannelTexCoord0)))
        return false;
    const uint32_t availableTex = available & kTexCoordChannelsMask;
    if (availableTex == 0)
        return true;
    // Only the lowest missing one matters. With TexCoord1 (bit 5) available, a missing bit 7 can
    // copy it, but a missing bit 4 has nothing below it and needs the default stream.
    return LowestBit(missingTex) < LowestBit(availableTex);
}

uint32_t GetMissingDefaultChannels(uint32_t required, uint32_t available)
{
    const uint32_t missing = required & ~available;
    uint32_t result = missing & kMissingDefaultChannelsMask;
    // TexCoord0's bit stands for any missing texture coordinate here. Required 0x42 with available
    // 0x1 gives 0x12: the normal plus TexCoord0.
    if ((missing & kTexCoordChannelsMask) && (available & (1u << kShaderChannelTexCoord0)) == 0)
        result |= 1u << kShaderChannelTexCoord0;
    return result;
}

namespace
{
    void AppendScratchStream(GfxDevice& device, MeshDrawBuffers& buffers, int kind, uint32_t vertexCount)
    {
        // With all four slots taken, the draw buffers are left as they are and the caller gets no
        // signal.
        if (buffers.streamCount >= kMaxVertexStreams)
            return;
        int stride = 0;
        GfxBuffer* buffer = device.GetScratchBuffer(kind, (int)vertexCount, &stride);
        VertexStreamSource& stream = buffers.streams[buffers.streamCount++];
        stream.buffer = buffer;
        stream.stride = (uint32_t)stride;
    }

    int DefaultKind(int channel, bool floatNormals)
    {
        return floatNormals && (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
    }
}

void AddDefaultVertexStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t required, uint32_t available)
{
    if (NeedsDefaultVertexStream(required, available))
        AppendScratchStream(device, buffers, 0, vertexCount);
}

// Every missing channel counts here, and a missing texture coordinate does not fall back to a
// lower one. The mesh's own streams must already be in buffers, ending at the highest stream its
// available channels use, or the stream numbers in BuildLayoutWithDefaults will not line up.
void AddDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t required, uint32_t available,
                             bool floatNormals)
{
    bool added[2] = {false, false};
    const uint32_t missing = required & ~available;
    // Streams are appended in the order in which channels first need their kind, the same
    // ascending walk as in BuildLayoutWithDefaults. With float normals, a missing normal and
    // colour append kind 1 first, then kind 0.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int kind = DefaultKind(channel, floatNormals);
        if (added[kind])
            continue;
        added[kind] = true;
        AppendScratchStream(device, buffers, kind, vertexCount);
    }
}

VertexChannelsInfo BuildLayoutWithDefaults(const VertexChannelsInfo& layout, uint32_t available, uint32_t required, bool floatNormals)
{
    // Starts at -1 so that with no available channel the first default stream is number 0.
    int highest = -1;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (available & (1u << channel))
            highest = std::max(highest, (int)layout.channels[channel].stream);
    int kindStreams[2] = {-1, -1};
    VertexChannelsInfo result = {};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((required & (1u << channel)) == 0)
            continue;
        if (available & (1u << channel))
        {
            result.channels[channel] = layout.channels[channel];
            continue;
        }
        const int kind = DefaultKind(channel, floatNormals);
        if (kindStreams[kind] < 0)
            kindStreams[kind] = ++highest;
        // If the mesh uses stream 0 and lacks normal, tangent and colour, float normals put the
        // normal and tangent in stream 1 at offsets 0 and 12, and the colour in stream 2 at offset
        // 8. The tangent starts at 12 because three floats precede it.
        ChannelInfo& info = result.channels[channel];
        info.stream = (uint8_t)kindStreams[kind];
        if (channel == kShaderChannelNormal)
            info.offset = 0;
        else if (channel == kShaderChannelTangent)
            info.offset = kind == 1 ? 12 : 4;
        else if (channel == kShaderChannelColor)
            info.offset = 8;
        else
            info.offset = 12;
        info.format = kind == 1 ? kChannelFormatFloat : kChannelFormatColor;
        info.dimension = (kind == 1 && channel == kShaderChannelNormal) ? 3 : 4;
    }
    return result;
}

VertexDeclaration* BuildVertexDeclarationWithDefaults(const VertexChannelsInfo& layout, uint32_t available, GfxDevice& device, uint32_t required,
                                                      bool floatNormals)
{
    return device.GetVertexDeclaration(BuildLayoutWithDefaults(layout, available, required, floatNormals));
}

// ---- Static formats ----------------------------------------------------------------------------

namespace
{
    // Growable: there is no bound to overrun.
    std::vector<StaticVertexFormat*>& GetStaticVertexFormats()
    {
        // A function-local static is built on the first call, so units can register from their own
        // static initialisers in whatever order those run.
        static std::vector<StaticVertexFormat*> records;
        return records;
    }
}

void RegisterStaticVertexFormat(StaticVertexFormat& record, uint32_t channelMask)
{
    record.explicitLayout = 0;
    record.channelMask = channelMask;
    record.resolved = nullptr;
    // The list keeps the record's address, not a copy, so the record must stay in place. Its
    // resolved pointer remains null until the next ResolveStaticVertexFormats.
    GetStaticVertexFormats().push_back(&record);
}

void RegisterStaticVertexFormatLayout(StaticVertexFormat& record, const VertexChannelsInfo& layout)
{
    record.explicitLayout = 1;
    record.layout = layout;
    record.resolved = nullptr;
    GetStaticVertexFormats().push_back(&record);
}

void ResolveStaticVertexFormats()
{
    for (StaticVertexFormat* record : GetStaticVertexFormats())
    {
        VertexChannelsInfo layout = {};
        if (record->explicitLayout)
            layout = record->layout;
        else
            BuildDefaultChannelLayout(layout, record->channelMask, 0);
        // Records with equal layouts end up sharing one format, whether they came from a mask or
        // an explicit layout.
        record->resolved = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }
}

// Only the pointers are dropped. The records stay registered, so a later
// ResolveStaticVertexFormats fills them in again.
void ClearStaticVertexFormats()
{
    for (StaticVertexFormat* record : GetStaticVertexFormats())
        record->resolved = nullptr;
}
