/*
 * Lays vertex channels out in interleaved streams and manages the memory block that holds them.
 * The channel records and the vertex count are the base state; RecalculateStreams derives the
 * channel mask, stream offsets and strides, and sizes from them, so it has to run after either
 * changes. Layout changes go through UpdateLayout, while Resize and ConstructConverted also bring
 * the block in line, copying it when the layouts match and converting it otherwise. The block may
 * instead belong to the caller, which a flag next to the pointer records. The free functions
 * build, test and compare bare layouts without any block.
 */
#include "Runtime/Graphics/VertexData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Indexed by VertexChannelFormat, so the entries must stay in the order of that enum.
    const uint8_t kVertexFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    constexpr size_t kBlockPadding = 16;
    constexpr size_t kBlockAlignment = 32;

    // A zeroed block of size bytes plus the spare bytes, or null (with the error logged) when the
    // memory cannot be had: nothing is ever written through a failed allocation.
    uint8_t* AllocateZeroedBlock(uint64_t size)
    {
        // Tested before the cast and the addition below: a size that does not fit size_t, or whose
        // sum with the padding would wrap, would otherwise yield a block that is too small.
        if (size > uint64_t(SIZE_MAX) - kBlockPadding)
        {
            ErrorStringFormat("Could not allocate %llu bytes of vertex data", (unsigned long long)size);
            return nullptr;
        }
        // Even a size of 0 asks for 16 bytes, so a null result means failure and not an empty
        // block.
        const size_t bytes = size_t(size) + kBlockPadding;
        void* block = AllocateWithLabel(bytes, kBlockAlignment, kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (block == nullptr)
        {
            ErrorStringFormat("Could not allocate %llu bytes of vertex data", (unsigned long long)size);
            return nullptr;
        }
        std::memset(block, 0, bytes);
        return static_cast<uint8_t*>(block);
    }

}

// Indexed by ShaderChannel. With all channels in one stream these give Vertex at 0, Normal at 12,
// Tangent at 24, Color at 40, TexCoord0 at 44 and 8 bytes for each texture coordinate, a stride of
// 108.
const VertexAttributeFormats kDefaultChannelFormats = {{
    VertexAttributeFormats::Make(kChannelFormatFloat, 3),
    VertexAttributeFormats::Make(kChannelFormatFloat, 3),
    VertexAttributeFormats::Make(kChannelFormatFloat, 4),
    VertexAttributeFormats::Make(kChannelFormatColor, 4),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
    VertexAttributeFormats::Make(kChannelFormatFloat, 2),
}};

// Unknown formats give 0, which makes ChannelInfo::GetSize 0 as well instead of reading past the
// table.
uint32_t GetVertexFormatSize(uint32_t format) { return format < kChannelFormatCount ? kVertexFormatSizes[format] : 0; }

VertexData::VertexData()
    : m_Channels(), m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_HasDefaultLayout(true), m_ExternalData(false), m_OwnerLabel(kMemVertexData)
{
}

VertexData::~VertexData() { FreeBlock(); }

// External memory is only forgotten, not freed. Clearing both members makes a second call harmless
// and lets the next block count as owned. Layout, vertex count and m_DataSize stay as they were.
void VertexData::FreeBlock()
{
    if (m_Data != nullptr && !m_ExternalData)
        VELTO_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_ExternalData = false;
}

// The old block goes first, so its contents are lost even when the allocation fails. The layout
// and m_DataSize are not touched: size has to cover GetDataSize() bytes before channel pointers
// into the block may be used.
bool VertexData::AllocateDataBlock(uint64_t size)
{
    FreeBlock();
    m_Data = AllocateZeroedBlock(size);
    return m_Data != nullptr;
}

void VertexData::Reset()
{
    FreeBlock();
    m_Channels = VertexChannelsInfo();
    m_VertexCount = 0;
    // Runs after the records and the count are cleared, so the mask, strides and sizes all become
    // 0 and the layout counts as default again, as after construction.
    RecalculateStreams();
}

// GetDataSize() still reports the size the layout needs, so a nonzero size does not mean that a
// block exists; GetDataPtr() tells.
void VertexData::ReleaseData() { FreeBlock(); }

// Exchanges blocks without copying vertices. The external flag must travel with its pointer, or
// one object would free the caller's memory and the other would leak its own. A member added to
// the class has to be added here too.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_HasDefaultLayout, other.m_HasDefaultLayout);
    std::swap(m_ExternalData, other.m_ExternalData);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
}

// The masks and formats are taken from the source as separate values, which then drive the general
// path. Since they describe the source's own layout, keeping all channels usually ends in a plain
// copy there.
void VertexData::CopyWithChannels(const VertexData& source, uint32_t channels, MemLabelId ownerLabel)
{
    ConstructConverted(source, channels, source.GetStreamChannelMasks(), source.GetChannelFormats(), ownerLabel);
}

void VertexData::ConstructConverted(const VertexData& source, uint32_t channels, const VertexStreamsLayout& streams,
                                    const VertexAttributeFormats& formats, MemLabelId ownerLabel)
{
    // The source must be another object: this one's block, records and mask are cleared before the
    // source's are read.
    FreeBlock();
    m_OwnerLabel = ownerLabel;
    m_Channels = VertexChannelsInfo();
    m_CurrentChannels = 0;
    // Only channels the source really has are added. Because the mask was cleared, every one of
    // them takes its format from formats.
    UpdateLayout(source.m_VertexCount, channels & source.m_CurrentChannels, 0, streams, formats);
    m_Data = AllocateZeroedBlock(m_DataSize);
    if (m_Data == nullptr)
    {
        // Without memory for the copy it holds no vertices at all.
        Reset();
        return;
    }
    // A source with a layout but no block gives a zeroed block of the requested layout.
    if (source.m_Data == nullptr)
        return;
    // Equal bytes in the records and streams mean that every value sits at the same place in both
    // blocks, so one memcpy can replace the conversion for each channel.
    const bool sameLayout = m_DataSize == source.m_DataSize && m_CurrentChannels == source.m_CurrentChannels &&
                            std::memcmp(&m_Channels, &source.m_Channels, sizeof(m_Channels)) == 0 &&
                            std::memcmp(m_Streams, source.m_Streams, sizeof(m_Streams)) == 0;
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexData(m_VertexCount, m_CurrentChannels, source.m_Streams, source.m_Channels.channels, source.m_Data,
                          m_Streams, m_Channels.channels, m_Data);
}

// Rebuilds the records for a new channel set and vertex count, but leaves the block alone, so
// existing data no longer fits the layout until the caller handles it as Resize does. Channels
// being added take their format from formats; channels already present keep theirs and only get a
// new stream and offset.
void VertexData::UpdateLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                              const VertexStreamsLayout& streams, const VertexAttributeFormats& formats)
{
    m_VertexCount = vertexCount;
    // Removal is applied before addition, so a channel in both sets stays and takes the new
    // format.
    m_CurrentChannels = ((m_CurrentChannels & ~removeChannels) | addChannels) & kAllShaderChannelsMask;
    // Next free byte in each stream's vertex. Offsets are stored in one byte: twelve channels of
    // four floats need 192, which fits.
    uint8_t streamOffsets[kMaxVertexStreams] = {0, 0, 0, 0};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        ChannelInfo& info = m_Channels.channels[channel];
        const uint32_t bit = 1u << channel;
        if ((m_CurrentChannels & bit) == 0)
        {
            info = ChannelInfo();
            continue;
        }
        // The first stream whose mask holds the channel wins if several do.
        int stream = -1;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            if (streams.channelMasks[s] & bit)
            {
                stream = s;
                break;
            }
        }
        if (stream < 0)
        {
            // A channel without a stream is dropped rather than placed at a guessed position;
            // RecalculateStreams then leaves it out of the mask.
            PostLogMessage("Channel missing from vertex stream layout", 0, "", 0, kLogModeError);
            info = ChannelInfo();
            continue;
        }
        if (addChannels & bit)
        {
            info.format = (uint8_t)formats.GetFormat(channel);
            info.dimension = (uint8_t)formats.GetDimension(channel);
        }
        info.stream = (uint8_t)stream;
        info.offset = streamOffsets[stream];
        streamOffsets[stream] = (uint8_t)(streamOffsets[stream] + info.GetSize());
    }
    // Also rebuilds the mask from the records, so an added channel whose format has dimension 0
    // disappears from it.
    RecalculateStreams();
}

void VertexData::RecalculateStreams()
{
    // Strides and masks are accumulated below, so they have to start from zero on each call.
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = m_Channels.channels[channel];
        if (!info.IsValid())
            continue;
        // The mask keeps the index within the four streams whatever the record's byte holds.
        StreamInfo& stream = m_Streams[info.stream & (kMaxVertexStreams - 1)];
        m_CurrentChannels |= 1u << channel;
        stream.channelMask |= 1u << channel;
        stream.stride = (uint8_t)(stream.stride + info.GetSize());
        m_VertexSize += info.GetSize();
    }
    uint64_t offset = 0;
    for (StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        // Each stream in use starts at a multiple of 16. With a 12-byte stride and 5 vertices the
        // first stream ends at 60 and the next starts at 64. The end of the last stream is not
        // rounded, so m_DataSize is exact.
        offset = (offset + 15u) & ~uint64_t(15);
        stream.offset = (uint32_t)offset;
        offset += (uint64_t)stream.stride * m_VertexCount;
    }
    m_DataSize = offset;
    m_HasDefaultLayout = IsDefaultVertexChannelLayout(m_Channels, m_CurrentChannels);
}

// Changes the vertex count and channel set while keeping the values of the vertices and channels
// that remain. An owned block with an unchanged layout is reallocated in place; otherwise a zeroed
// block is filled by conversion and replaces the old one.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const VertexAttributeFormats& formats)
{
    // Everything that describes the old block is saved first, because UpdateLayout overwrites it
    // and both the conversion and the way back after a failure need it.
    const VertexChannelsInfo oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    uint8_t* oldData = m_Data;
    const bool oldExternal = m_ExternalData;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;

    UpdateLayout(vertexCount, addChannels, removeChannels, streams, formats);
    if (vertexCount == 0)
    {
        // The new layout is kept even though no vertices are left to store.
        FreeBlock();
        return;
    }
    // The stream comparison includes offsets. With several streams a new count usually moves the
    // later ones: after a 12-byte stream the second starts at 48 for 4 vertices and at 96 for 8.
    // Such data cannot stay where it is and goes through the conversion.
    const bool sameLayout = std::memcmp(&oldChannels, &m_Channels, sizeof(m_Channels)) == 0 &&
                            std::memcmp(oldStreams, m_Streams, sizeof(m_Streams)) == 0;
    // Without memory for the new size the data keeps its old layout and block.
    auto keepOld = [&]() {
        // Records and count are enough to restore, since the streams, mask and sizes are derived
        // from them again.
        m_Channels = oldChannels;
        m_VertexCount = oldCount;
        RecalculateStreams();
        m_Data = oldData;
        m_ExternalData = oldExternal;
    };
    // External memory is not reallocated; it is converted into an owned block below even when the
    // layout is unchanged.
    if (oldData != nullptr && !oldExternal && sameLayout)
    {
        void* grown = m_DataSize <= uint64_t(SIZE_MAX) - kBlockPadding
                          ? ReallocateWithLabel(oldData, size_t(m_DataSize) + kBlockPadding, kBlockAlignment, kMemVertexData,
                                                kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
                          : nullptr;
        if (grown == nullptr)
        {
            ErrorStringFormat("Could not allocate %llu bytes of vertex data", (unsigned long long)m_DataSize);
            keepOld();
            return;
        }
        m_Data = static_cast<uint8_t*>(grown);
        // Clears from the end of the old vertices, so new vertices and the spare bytes read as
        // zero. Going from 10 to 12 vertices of 12 bytes clears bytes 120 to 159. After a shrink
        // by 16 bytes or more there is nothing to clear.
        if (m_DataSize + kBlockPadding > oldSize)
            std::memset(m_Data + oldSize, 0, m_DataSize + kBlockPadding - oldSize);
        return;
    }
    uint8_t* newData = AllocateZeroedBlock(m_DataSize);
    if (newData == nullptr)
    {
        keepOld();
        return;
    }
    if (oldData != nullptr)
    {
        // Only channels in both layouts and vertices in both counts are converted. The rest stays
        // zero from the allocation, a new Color channel included; FillChannelDefaults is the
        // separate step that makes it white.
        ConvertVertexData(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels.channels, oldData,
                          m_Streams, m_Channels.channels, newData);
        // Freed only now, because the conversion reads from it.
        if (!oldExternal)
            VELTO_FREE(kMemVertexData, oldData);
    }
    m_Data = newData;
    m_ExternalData = false;
}

// The block is not touched: the caller provides one of GetDataSize() bytes afterwards. Present
// records are taken as they are, with their own streams and offsets, not packed again.
void VertexData::SetLayoutFromRecords(const VertexChannelsInfo& channels, uint32_t vertexCount)
{
    bool anyPresent = false;
    for (const ChannelInfo& info : channels.channels)
        anyPresent = anyPresent || info.IsValid();
    if (anyPresent)
    {
        m_Channels = channels;
        m_VertexCount = vertexCount;
        RecalculateStreams();
    }
    else
        UpdateLayout(vertexCount, m_CurrentChannels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
}

VertexStreamsLayout VertexData::GetStreamChannelMasks() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Absent channels come out with dimension 0, so a layout built from the result leaves them absent
// too.
VertexAttributeFormats VertexData::GetChannelFormats() const
{
    VertexAttributeFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats.pairs[c] = VertexAttributeFormats::Make(m_Channels.channels[c].format, m_Channels.channels[c].GetDimension());
    return formats;
}

// The dimension must be 1 to 7, as 0 marks an absent channel. The stride becomes the size of this
// one channel: 100 vertices of three floats give a stride of 12 and a data size of 1200. The
// memory must outlive this object's use of it.
void VertexData::InitWithExternalChannel(void* data, uint32_t vertexCount, int channel, uint32_t format, uint32_t dimension)
{
    FreeBlock();
    m_Channels = VertexChannelsInfo();
    ChannelInfo& info = m_Channels.channels[channel];
    info.stream = 0;
    info.offset = 0;
    info.format = (uint8_t)format;
    info.dimension = (uint8_t)dimension;
    m_VertexCount = vertexCount;
    RecalculateStreams();
    m_Data = static_cast<uint8_t*>(data);
    m_ExternalData = true;
}

// Shares the address computation of the const overload; dropping const is allowed because this
// object is not const here.
uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertex)
{
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelPointer(channel, vertex));
}

// The address is block + stream offset + vertex * stride + channel offset. The vertex is not
// checked against the count, so the caller has to keep it in range.
const uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertex) const
{
    const ChannelInfo& info = m_Channels.channels[channel];
    if (m_Data == nullptr || !info.IsValid())
        return nullptr;
    const StreamInfo& stream = m_Streams[info.stream & (kMaxVertexStreams - 1)];
    return m_Data + stream.offset + (size_t)vertex * stream.stride + info.offset;
}

void VertexData::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    if (m_Data == nullptr)
        return;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channels & (1u << channel)) == 0 || !HasChannel(channel))
            continue;
        const uint32_t size = m_Channels.channels[channel].GetSize();
        // Color starts with every byte 0xFF, which is opaque white for byte components; other
        // channels start at zero.
        const uint8_t fill = channel == kShaderChannelColor ? 0xFF : 0x00;
        // The range is cut at the vertex count: with 10 vertices, first 8 and count 5 fill
        // vertices 8 and 9.
        for (uint32_t v = firstVertex; v < firstVertex + count && v < m_VertexCount; ++v)
            std::memset(GetChannelPointer(channel, v), fill, size);
    }
}

// Reverses the bytes of float and half components in place, so a second call restores the data.
// One-byte components have no byte order and are stepped over.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + (size_t)v * stream.stride;
            // The position is summed from the channel sizes and does not read info.offset, so each
            // stream must be packed in channel order, as UpdateLayout lays it out.
            uint32_t position = 0;
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
            {
                if ((stream.channelMask & (1u << channel)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels.channels[channel];
                const uint32_t componentSize = GetVertexFormatSize(info.format);
                if (info.format == kChannelFormatFloat || info.format == kChannelFormatFloat16)
                {
                    for (uint32_t c = 0; c < info.GetDimension(); ++c)
                    {
                        uint8_t* component = vertex + position + c * componentSize;
                        std::reverse(component, component + componentSize);
                    }
                }
                position += info.GetSize();
            }
        }
    }
}

// Both objects keep their layouts. The vertex count must not exceed that of either one, as it is
// not checked here.
void CopyVertexChannelsConverted(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination)
{
    if (source.GetDataPtr() == nullptr || destination.GetDataPtr() == nullptr)
        return;
    ConvertVertexData(vertexCount, channels, source.GetStreams(), source.GetChannelsInfo().channels, source.GetDataPtr(),
                      destination.GetStreams(), destination.GetChannelsInfo().channels, destination.GetDataPtr());
}

bool IsDefaultVertexChannelLayout(const VertexChannelsInfo& layout, uint32_t channelMask)
{
    // Indexed by channel, which works because Vertex, Normal and Tangent are channels 0 to 2.
    static const uint32_t kExpectedDimensions[3] = {3, 3, 4};
    uint32_t packedOffset = 0;
    for (int channel = kShaderChannelVertex; channel <= kShaderChannelTangent; ++channel)
    {
        const ChannelInfo& info = layout.channels[channel];
        // An absent channel leaves no gap: with Vertex and Tangent alone, Tangent must be at
        // offset 12.
        if (!info.IsValid())
            continue;
        if (info.stream != 0 || info.format != kChannelFormatFloat || info.GetDimension() != kExpectedDimensions[channel] ||
            info.offset != packedOffset)
            return false;
        packedOffset += info.GetSize();
    }
    uint32_t total = 0;
    // Holds -1 until a later channel is found; from then on each present channel must begin where
    // the previous one ended.
    int expectedOffset = -1;
    // Channels above the highest bit of the mask are not looked at.
    for (int channel = kShaderChannelColor; channel < kShaderChannelCount && (1u << channel) <= channelMask; ++channel)
    {
        const ChannelInfo& info = layout.channels[channel];
        if (!info.IsValid())
            continue;
        if (info.stream != 0)
            return false;
        if (expectedOffset >= 0 && info.offset != (uint32_t)expectedOffset)
            return false;
        expectedOffset = (info.offset + info.GetSize()) & 0xFF;
        total += info.GetSize();
    }
    // Only Color and the texture coordinates are summed: the first three channels, in the sizes
    // required above, take 12, 12 and 16 bytes and cannot change the remainder. A 4-byte color and
    // two halves total 8 and pass; three UNorm8 components alone fail.
    return ((total & 0xFF) % 4) == 0;
}

namespace
{
    // Walks the channels in order and packs the written ones into stream 0. Channels in neither
    // set keep what the layout held, so callers normally pass a cleared one. Vertex, Normal and
    // TexCoord0 as float 3, 3 and 2 with TexCoord1 as alias give offsets 0, 12 and 24, TexCoord1
    // also at 24, and stride 32.
    uint32_t BuildLayout(VertexChannelsInfo& layout, const VertexAttributeFormats& formats, uint32_t channels,
                         uint32_t defaultFormatChannels, uint32_t aliases)
    {
        const uint32_t written = channels | defaultFormatChannels;
        if ((written | aliases) == 0)
            return 0;
        uint8_t offset = 0;
        // An alias that comes before any written channel copies this empty record and so is
        // absent.
        ChannelInfo last;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const uint32_t bit = 1u << channel;
            if (written & bit)
            {
                const VertexAttributeFormats& table = (channels & bit) ? formats : kDefaultChannelFormats;
                ChannelInfo& info = layout.channels[channel];
                info.stream = 0;
                info.offset = offset;
                info.format = (uint8_t)table.GetFormat(channel);
                info.dimension = (uint8_t)table.GetDimension(channel);
                offset = (uint8_t)(offset + info.GetSize());
                last = info;
            }
            else if (aliases & bit)
            {
                // The alias shares the bytes of the earlier channel, so the offset does not
                // advance.
                layout.channels[channel] = last;
            }
        }
        return offset;
    }
}

uint32_t BuildChannelLayout(VertexChannelsInfo& layout, const VertexAttributeFormats& formats, uint32_t channels, uint32_t aliases)
{
    return BuildLayout(layout, formats, channels, 0, aliases);
}

uint32_t BuildDefaultChannelLayout(VertexChannelsInfo& layout, uint32_t channels, uint32_t aliases)
{
    return BuildLayout(layout, kDefaultChannelFormats, channels, 0, aliases);
}

uint32_t BuildChannelLayoutWithFormats(VertexChannelsInfo& layout, const VertexAttributeFormats& formats, uint32_t channels,
                                       uint32_t defaultFormatChannels, uint32_t aliases)
{
    // A channel in both sets takes its format from formats, not from the defaults.
    return BuildLayout(layout, formats, channels, defaultFormatChannels & ~channels, aliases);
}

// Returns the packed stride with the same offsets BuildLayout would assign. Entries of absent
// channels are not written, and outOffsets may be null when only the stride is wanted.
uint32_t GetPackedChannelOffsets(uint32_t channels, const VertexAttributeFormats& formats, uint8_t* outOffsets)
{
    uint8_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channels & (1u << channel)) == 0)
            continue;
        if (outOffsets != nullptr)
            outOffsets[channel] = offset;
        offset = (uint8_t)(offset + GetVertexFormatSize(formats.GetFormat(channel)) * formats.GetDimension(channel));
    }
    return offset;
}

void CopyVertexChannelsInfo(const VertexChannelsInfo& source, VertexChannelsInfo& destination) { destination = source; }

namespace
{
    // Views the 48 bytes as six words. The records have no padding, so every field takes part,
    // including the dimension bits that GetDimension masks off.
    void ToWords(const VertexChannelsInfo& info, uint64_t (&words)[6]) { std::memcpy(words, &info, sizeof(words)); }
}

bool VertexChannelsDiffer(const VertexChannelsInfo& a, const VertexChannelsInfo& b)
{
    uint64_t wa[6], wb[6];
    ToWords(a, wa);
    ToWords(b, wb);
    for (int i = 0; i < 6; ++i)
        if (wa[i] != wb[i])
            return true;
    return false;
}

// A strict order for sorted lookup: equal layouts give false both ways, which agrees with
// VertexChannelsDiffer. The highest differing word decides, starting with the one that holds
// TexCoord6 and TexCoord7.
bool CompareVertexChannelsLess(const VertexChannelsInfo& a, const VertexChannelsInfo& b)
{
    uint64_t wa[6], wb[6];
    ToWords(a, wa);
    ToWords(b, wb);
    for (int i = 5; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}
