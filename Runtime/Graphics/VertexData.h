#pragma once
// Vertex channels and vertex data: the 12 channels, their component formats, the per-channel and
// per-stream records, and VertexData, which lays channels out in up to four interleaved streams
// inside one owned memory block. Moving values between two layouts is ConvertVertexData.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelTangent,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTexCoord2,
    kShaderChannelTexCoord3,
    kShaderChannelTexCoord4,
    kShaderChannelTexCoord5,
    kShaderChannelTexCoord6,
    kShaderChannelTexCoord7,
    kShaderChannelCount,  // 12
};

enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16,
    kChannelFormatColor,
    kChannelFormatUNorm8,
    kChannelFormatSNorm8,
    kChannelFormatUNorm16,
    kChannelFormatSNorm16,
    kChannelFormatUInt8,
    kChannelFormatSInt8,
    kChannelFormatUInt16,
    kChannelFormatSInt16,
    kChannelFormatUInt32,
    kChannelFormatSInt32,
    kChannelFormatCount,  // 13
};

inline constexpr int kMaxVertexStreams = 4;
inline constexpr uint32_t kAllShaderChannelsMask = 0xFFF;

// Bytes of one component of a format (0 for an unknown format id).
uint32_t GetVertexFormatSize(uint32_t format);

// 4 bytes, the same in memory and in files. The dimension is the low bits of the fourth byte; the
// layout code reads it as a 3-bit value.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    uint32_t GetDimension() const { return dimension & 7; }
    bool IsValid() const { return GetDimension() != 0; }
    uint32_t GetSize() const { return GetVertexFormatSize(format) * GetDimension(); }
};
static_assert(sizeof(ChannelInfo) == 4);

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
};

// A whole vertex layout: the 12 channel records (48 bytes), the key of the vertex-format cache.
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsInfo) == 48);

// Which channels each stream holds.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

inline constexpr VertexStreamsLayout kDefaultStreamLayout = {{0xFFF, 0, 0, 0}};
inline constexpr VertexStreamsLayout kSplitStreamLayout = {{0x007, 0xFF8, 0, 0}};

// One (format, dimension) pair per channel, packed as 16 bits: low byte the format, high byte the
// dimension (3 bits).
struct VertexAttributeFormats
{
    uint16_t pairs[kShaderChannelCount];

    static constexpr uint16_t Make(uint32_t format, uint32_t dimension) { return (uint16_t)((format & 0xFF) | ((dimension & 7) << 8)); }
    uint32_t GetFormat(int channel) const { return pairs[channel] & 0xFF; }
    uint32_t GetDimension(int channel) const { return (pairs[channel] >> 8) & 7; }
};

extern const VertexAttributeFormats kDefaultChannelFormats;

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Makes this (empty) object a copy of the source restricted to the given channels, with the
    // source's stream assignment and formats.
    void CopyWithChannels(const VertexData& source, uint32_t channels, MemLabelId ownerLabel);
    // The same with an explicit stream assignment and formats; converts when the layouts differ.
    void ConstructConverted(const VertexData& source, uint32_t channels, const VertexStreamsLayout& streams,
                            const VertexAttributeFormats& formats, MemLabelId ownerLabel);

    void UpdateLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                      const VertexStreamsLayout& streams, const VertexAttributeFormats& formats);
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                const VertexStreamsLayout& streams, const VertexAttributeFormats& formats);
    // Recomputes the streams, sizes and the channel mask from the channel records.
    void RecalculateStreams();
    // A layout read from a file: the records and the vertex count; the streams are recomputed (or,
    // when no record is present, the current channels laid out with the default formats).
    void SetLayoutFromRecords(const VertexChannelsInfo& channels, uint32_t vertexCount);

    VertexStreamsLayout GetStreamChannelMasks() const;
    VertexAttributeFormats GetChannelFormats() const;

    // Describes one tightly packed channel in caller-owned memory, which this object never frees.
    void InitWithExternalChannel(void* data, uint32_t vertexCount, int channel, uint32_t format, uint32_t dimension);
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channels);
    void SwapEndianness();
    // Frees the block and keeps the layout and the vertex count.
    void ReleaseData();
    void Swap(VertexData& other);
    // Frees any block and allocates a zeroed one of size bytes (plus the 16 spare bytes); false, with
    // no block and the error logged, when the memory cannot be had.
    [[nodiscard]] bool AllocateDataBlock(uint64_t size);
    // Frees the block and empties the layout: no channels, no vertices.
    void Reset();

    const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    ChannelInfo* GetChannels() { return m_Channels.channels; }
    const VertexChannelsInfo& GetChannelsInfo() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    bool HasChannel(int channel) const { return m_Channels.channels[channel].IsValid(); }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool HasDefaultLayout() const { return m_HasDefaultLayout; }
    MemLabelId GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemLabelId label) { m_OwnerLabel = label; }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels.channels[channel].stream].stride; }
    // Address of a channel in a vertex, or null without a block or when the channel is absent.
    uint8_t* GetChannelPointer(int channel, uint32_t vertex = 0);
    const uint8_t* GetChannelPointer(int channel, uint32_t vertex = 0) const;

private:
    void FreeBlock();

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_HasDefaultLayout;
    bool m_ExternalData;
    MemLabelId m_OwnerLabel;
};

// Converts the first vertexCount vertices of the given channels from one layout to another.
void ConvertVertexData(uint32_t vertexCount, uint32_t channels, const StreamInfo* srcStreams, const ChannelInfo* srcChannels,
                       const uint8_t* srcData, const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData);
void CopyVertexChannelsConverted(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination);

// The layout test dynamic batching relies on: Vertex, Normal, Tangent packed as Float 3/3/4 from
// offset 0 of stream 0, the other channels contiguous behind, a multiple of 4 bytes.
bool IsDefaultVertexChannelLayout(const VertexChannelsInfo& channels, uint32_t channelMask);

// Layouts of fixed vertex formats: every channel in stream 0, packed in channel order. Channels of
// the alias set not in the channel set copy the record written before them. Return the stride.
uint32_t BuildChannelLayout(VertexChannelsInfo& layout, const VertexAttributeFormats& formats, uint32_t channels, uint32_t aliases);
uint32_t BuildDefaultChannelLayout(VertexChannelsInfo& layout, uint32_t channels, uint32_t aliases);
uint32_t BuildChannelLayoutWithFormats(VertexChannelsInfo& layout, const VertexAttributeFormats& formats, uint32_t channels,
                                       uint32_t defaultFormatChannels, uint32_t aliases);
uint32_t GetPackedChannelOffsets(uint32_t channels, const VertexAttributeFormats& formats, uint8_t* outOffsets);

void CopyVertexChannelsInfo(const VertexChannelsInfo& source, VertexChannelsInfo& destination);
bool VertexChannelsDiffer(const VertexChannelsInfo& a, const VertexChannelsInfo& b);
bool CompareVertexChannelsLess(const VertexChannelsInfo& a, const VertexChannelsInfo& b);
