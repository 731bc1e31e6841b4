#pragma once
// The stored form of VertexData ("VertexData", version 2): the vertex count, 12 channel records and
// the data block's bytes; version 1 (old channel order, tangent last) is converted when read.
#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

struct SerializedChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

// Version-1 channel records in their old order: Vertex, Normal, Color, TexCoord0, TexCoord1, ...,
// Tangent last. Returns the records in the current order.
VertexChannelsInfo ConvertVersion1ChannelRecords(const SerializedChannelInfo* records, size_t count);
// Version-1 data that stored only a mask of the six old channels.
VertexChannelsInfo ChannelRecordsFromVersion1Mask(uint32_t oldMask, size_t& outCount, SerializedChannelInfo* outRecords);
// Re-lays the data out with offsets packed in channel order (version-1 data kept the tangent last).
void RepackVertexDataLayout(VertexData& data);
// What makes stored channel records unable to describe vertices, naming the field (a stream index of
// 4 or more, an unknown format, a channel reaching past its stream's stride, a stride above 255
// bytes); empty when they can.
core::string CheckStoredChannelRecords(const VertexChannelsInfo& channels);
// What makes the stored vertex count need more bytes than the stored data holds; empty when it fits.
core::string CheckStoredVertexBytes(const VertexData& layout, uint32_t storedBytes);

// A read refuses records that do not describe the stored bytes: the data is then left empty (no
// channels, no vertices) and problem says why; nothing is allocated from the refused values.
struct VertexDataRecord
{
    VertexData& data;
    core::string problem = core::string();

    static const char* GetTypeString() { return "VertexData"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t vertexCount = data.GetVertexCount();
        transfer.Transfer(vertexCount, "m_VertexCount");

        dynamic_array<SerializedChannelInfo> records;
        if (!transfer.IsReading())
        {
            records.resize_initialized(kShaderChannelCount);
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                const ChannelInfo& info = data.GetChannel(c);
                records[c] = SerializedChannelInfo{info.stream, info.offset, info.format, (uint8_t)(info.dimension & 0xF)};
            }
        }
        transfer.Transfer(records, "m_Channels");
        transfer.Align();
        const bool hadChannels = transfer.DidReadLastProperty();

        if (transfer.IsReading())
        {
            const bool oldVersion = transfer.IsOldVersion(1);
            SerializedChannelInfo fromMask[6];
            if (oldVersion && !hadChannels)
            {
                uint32_t oldMask = 0;
                transfer.Transfer(oldMask, "m_CurrentChannels");
                size_t count = 0;
                (void)ChannelRecordsFromVersion1Mask(oldMask, count, fromMask);
                records.assign(fromMask, fromMask + count);
            }
            VertexChannelsInfo channels = {};
            if (oldVersion && records.size() > 5)
                channels = ConvertVersion1ChannelRecords(records.data(), records.size());
            else
                for (size_t c = 0; c < std::min<size_t>(records.size(), kShaderChannelCount); ++c)
                    channels.channels[c] = ChannelInfo{records[c].stream, records[c].offset, records[c].format, records[c].dimension};

            uint32_t size = 0;
            transfer.TransferTypelessDataHeader("m_DataSize", size);
            // The records and the vertex count must describe the stored bytes before anything is
            // sized from them; the block is then exactly the stored bytes (zero-padded).
            problem = CheckStoredChannelRecords(channels);
            if (problem.empty())
            {
                data.SetLayoutFromRecords(channels, vertexCount);
                problem = CheckStoredVertexBytes(data, size);
            }
            if (problem.empty() && !data.AllocateDataBlock(size))
                problem = Format("m_DataSize: %u bytes could not be allocated", size);
            if (!problem.empty())
            {
                data.Reset();
                transfer.TransferTypelessData(size, nullptr);
                return;
            }
            transfer.TransferTypelessData(size, data.GetDataPtr());
            if (oldVersion && data.HasChannel(kShaderChannelTangent))
                RepackVertexDataLayout(data);
        }
        else
        {
            uint32_t size = data.GetDataPtr() != nullptr ? (uint32_t)data.GetDataSize() : 0;
            transfer.TransferTypelessDataHeader("m_DataSize", size);
            transfer.TransferTypelessData(size, data.GetDataPtr());
        }
    }
};
