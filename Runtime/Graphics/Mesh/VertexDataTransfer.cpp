/*
 * Turns version-1 vertex records into the current channel order and checks stored records before
 * anything is sized from them. A read that finds only a channel mask expands it to six records,
 * which then take the same path as stored version-1 records: reorder, check the records, check the
 * byte count, and repack at the end if there is a tangent. Both checks answer with text, and an
 * empty text means accepted.
 */
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"

namespace
{
    // The current channel each old version-1 mask bit stands for.
    const int kVersion1MaskChannels[6] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor,
                                          kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTangent};
}

// Fills all six records, leaving an absent channel zeroed, so the tangent stays at index 5 where
// ConvertVersion1ChannelRecords expects the last record.
VertexChannelsInfo ChannelRecordsFromVersion1Mask(uint32_t oldMask, size_t& outCount, SerializedChannelInfo* outRecords)
{
    uint8_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        SerializedChannelInfo& record = outRecords[i];
        record = SerializedChannelInfo();
        if ((oldMask & (1u << i)) == 0)
            continue;
        const int channel = kVersion1MaskChannels[i];
        record.format = (uint8_t)kDefaultChannelFormats.GetFormat(channel);
        record.dimension = (uint8_t)kDefaultChannelFormats.GetDimension(channel);
        // Offsets run on without gaps in the old order, all in stream 0: after a 12-byte position
        // and a 12-byte normal the next present channel starts at 24.
        record.offset = offset;
        offset = (uint8_t)(offset + GetVertexFormatSize(record.format) * record.dimension);
    }
    outCount = 6;
    return VertexChannelsInfo();
}

// The caller passes at least six records. With six, ids 3, 4 and 5 take records 2, 3 and 4, and
// the tangent takes record 5.
VertexChannelsInfo ConvertVersion1ChannelRecords(const SerializedChannelInfo* records, size_t count)
{
    VertexChannelsInfo channels = {};
    auto toInfo = [](const SerializedChannelInfo& r) { return ChannelInfo{r.stream, r.offset, r.format, r.dimension}; };
    channels.channels[kShaderChannelVertex] = toInfo(records[0]);
    channels.channels[kShaderChannelNormal] = toInfo(records[1]);
    channels.channels[kShaderChannelTangent] = toInfo(records[count - 1]);
    // Current ids 3 to 11 take old records 2, 3, ... while the id is below the old record count.
    for (int channel = kShaderChannelColor; channel < kShaderChannelCount && (size_t)channel < count; ++channel)
        channels.channels[channel] = toInfo(records[channel - 1]);
    ChannelInfo& color = channels.channels[kShaderChannelColor];
    if (color.format == kChannelFormatColor)
        color.dimension = 4;
    return channels;
}

void RepackVertexDataLayout(VertexData& data)
{
    // The conversion reads data while it fills packed, so the new layout is built apart and
    // swapped in only when complete.
    VertexData packed;
    packed.ConstructConverted(data, data.GetChannelMask(), data.GetStreamChannelMasks(), data.GetChannelFormats(), data.GetOwnerLabel());
    data.Swap(packed);
}

core::string CheckStoredChannelRecords(const VertexChannelsInfo& channels)
{
    uint32_t strides[kMaxVertexStreams] = {0, 0, 0, 0};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = channels.channels[c];
        if (!info.IsValid())
            continue;
        // Must come before the strides are added up, since the stream number indexes that array.
        if (info.stream >= kMaxVertexStreams)
            return Format("m_Channels: channel %d names stream %u, streams are 0 to 3", c, info.stream);
        if (info.format >= kChannelFormatCount)
            return Format("m_Channels: channel %d has the unknown format %u", c, info.format);
        strides[info.stream] += info.GetSize();
    }
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (strides[s] > 255)
            return Format("m_Channels: stream %d holds %u bytes a vertex, at most 255 fit", s, strides[s]);
    // Needs a second pass because a stride is known only after every channel is added. In a
    // 16-byte stream, 4 bytes at offset 14 end at 18 and are refused.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = channels.channels[c];
        if (info.IsValid() && uint32_t(info.offset) + info.GetSize() > strides[info.stream])
            return Format("m_Channels: channel %d at offset %u with %u bytes passes the %u-byte stride of stream %u", c, info.offset,
                          info.GetSize(), strides[info.stream], info.stream);
    }
    return core::string();
}

core::string CheckStoredVertexBytes(const VertexData& layout, uint32_t storedBytes)
{
    // Surplus stored bytes are accepted; only a shortage is refused.
    if (layout.GetDataSize() <= storedBytes)
        return core::string();
    return Format("m_VertexCount: %u vertices of %u bytes need %llu bytes, m_DataSize holds %u", layout.GetVertexCount(), layout.GetVertexSize(),
                  (unsigned long long)layout.GetDataSize(), storedBytes);
}
