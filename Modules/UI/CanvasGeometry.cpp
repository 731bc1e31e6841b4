// The canvas buffer pair and the geometry job that writes a canvas's batches into it.
#include "Modules/UI/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/UI/CanvasBatching.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace UI
{
    namespace
    {
        // Rounds to the nearest byte by adding 0.5 before truncating: 0.5 becomes 127.5 + 0.5 and
        // so 128, and b / 255 comes back as b. Values outside [0, 1] saturate, and NaN fails the
        // comparison and gives 0.
        inline uint8_t ToByte(float value)
        {
            const float clamped = std::clamp(value, 0.0f, 1.0f);  // NaN stays NaN: caught below
            return clamped >= 0.0f ? uint8_t(clamped * 255.0f + 0.5f) : 0;
        }

        // The 256 sRGB-to-linear values of the 8-bit colours.
        struct GammaTable
        {
            float values[256];
            GammaTable()
            {
                // Entry 255 is computed from exactly 1.0, for which CanvasGammaToLinear returns
                // exactly 1.0, so white survives the conversion unchanged.
                for (int i = 0; i < 256; ++i)
                    values[i] = CanvasGammaToLinear(float(i) / 255.0f);
            }
        };

        const GammaTable& GetGammaTable()
        {
            // Built on the first call; the language makes that initialisation run once even when
            // several threads arrive together. Afterwards the table is only read, so no lock is
            // needed.
            static const GammaTable table;
            return table;
        }

        // A readable channel: its first byte for the item's first vertex and its stride; null when the
        // channel is absent or not in a format the writer understands.
        struct ChannelReader
        {
            const uint8_t* data = nullptr;
            uint32_t stride = 0;
            uint32_t format = 0;
            uint32_t dimension = 0;
        };

        // data already points at the item's first vertex, so the loops in WriteItem count from 0
        // and don't add firstVertex again. The reader owns nothing: it points into vertex data
        // that the item's mesh reference has to keep alive.
        ChannelReader OpenChannel(const VertexData& vertices, int channel, uint32_t firstVertex)
        {
            ChannelReader reader;
            if (!vertices.HasChannel(channel))
                return reader;
            const ChannelInfo& info = vertices.GetChannel(channel);
            reader.data = vertices.GetChannelPointer(channel, firstVertex);
            reader.stride = vertices.GetChannelStride(channel);
            reader.format = info.format;
            reader.dimension = info.GetDimension();
            return reader;
        }

        // Float channels of at least `dimension` components; others are read as absent.
        bool IsFloatChannel(const ChannelReader& reader, uint32_t dimension)
        {
            // Wider channels pass as well, because callers copy just the leading components: a
            // four-float uv0 supplies its first two.
            return reader.data != nullptr && reader.format == kChannelFormatFloat && reader.dimension >= dimension;
        }

        inline void WriteVector3(uint8_t* o, float x, float y, float z)
        {
            const float v[3] = {x, y, z};
            std::memcpy(o, v, 12);
        }

        // The item's indices re-based on its place in the output and its batch's base vertex.
        void WriteIndices(const CanvasGeometryItem& item, const SharedMeshData& mesh, uint16_t* indices, uint32_t outputBase)
        {
            if (item.indexCount == 0 || indices == nullptr)
                return;
            // The start of the range is a byte offset, not an index number, so it applies
            // unchanged to 16-bit and 32-bit sources.
            const uint8_t* source = mesh.m_IndexBuffer.data() + item.indexByteOffset;
            // Source indices count from the mesh's vertex 0, output indices from the batch's base
            // vertex. With outputBase 100, firstVertex 40 and indexBias 90 the offset is -30:
            // source index 42 is the item's vertex 2, lands at output vertex 102 and is written as
            // 12. The unsigned wrap-around makes the negative offset work.
            const uint32_t offset = outputBase - item.firstVertex - item.indexBias;  // modulo 2^32, as the indices are
            if (mesh.m_IndexFormat == kIndexFormat16)
            {
                for (uint32_t i = 0; i < item.indexCount; ++i)
                {
                    uint16_t s;
                    std::memcpy(&s, source + size_t(i) * 2, 2);
                    indices[i] = uint16_t(uint32_t(s) + offset);
                }
            }
            else
            {
                for (uint32_t i = 0; i < item.indexCount; ++i)
                {
                    uint32_t s;
                    std::memcpy(&s, source + size_t(i) * 4, 4);
                    // The sum is cut to 16 bits for 32-bit sources too, so the item's referenced
                    // vertices must lie less than 65536 after indexBias.
                    indices[i] = uint16_t(s + offset);
                }
            }
        }

        // Writes one item's vertices from out onwards and its indices from indices onwards;
        // outputBase is the output vertex number that out stands for. Fields go out in the order
        // position, normal, tangent, colour, uv0, uv1 to uv3, with unselected ones taking no room.
        // That order and those sizes must stay in step with GetCanvasVertexStride, since the loop
        // packs fields by advancing o but steps between vertices by stride.
        void WriteItem(const CanvasGeometryItem& item, uint8_t* out, uint16_t* indices, uint32_t outputBase, const GammaTable* gamma, int32_t channelBits,
                       int32_t stride)
        {
            const SharedMeshData& mesh = *item.meshData;
            const VertexData& vertices = mesh.m_VertexData;
            const float* m = item.transform.m_Data;
            const bool writeNormal = (channelBits & kCanvasChannelNormal) != 0;
            const bool writeTangent = (channelBits & kCanvasChannelTangent) != 0;

            const ChannelReader position = OpenChannel(vertices, kShaderChannelVertex, item.firstVertex);
            const ChannelReader color = OpenChannel(vertices, kShaderChannelColor, item.firstVertex);
            const ChannelReader uv0 = OpenChannel(vertices, kShaderChannelTexCoord0, item.firstVertex);
            // Readers of channels that aren't opened keep a null data pointer, so the format tests
            // below report them as absent.
            ChannelReader normal, tangent, extraUV[3];
            if (writeNormal)
                normal = OpenChannel(vertices, kShaderChannelNormal, item.firstVertex);
            if (writeTangent)
                tangent = OpenChannel(vertices, kShaderChannelTangent, item.firstVertex);
            // Bits 0 to 2 select uv1 to uv3, which relies on the three texture coordinate channels
            // having consecutive numbers.
            for (int i = 0; i < 3; ++i)
                if ((channelBits & (1 << i)) != 0)
                    extraUV[i] = OpenChannel(vertices, kShaderChannelTexCoord1 + i, item.firstVertex);
            // Two-component positions are accepted, with z left at 0. A mesh without usable
            // positions still writes all its vertices, collapsed onto the transform's translation,
            // so the offsets of later items hold.
            const bool hasPosition = position.data != nullptr && position.format == kChannelFormatFloat && position.dimension >= 2;
            const bool positionZ = hasPosition && position.dimension >= 3;
            const bool colorBytes = color.data != nullptr && (color.format == kChannelFormatColor || color.format == kChannelFormatUNorm8) && color.dimension == 4;
            const bool colorFloats = IsFloatChannel(color, 4);
            const bool hasUV0 = IsFloatChannel(uv0, 2);
            const bool hasNormal = IsFloatChannel(normal, 3);
            const bool hasTangent = IsFloatChannel(tangent, 4);
            // White in gamma space keeps the bytes exactly: no conversion per vertex.
            const bool copyColor = gamma == nullptr && item.color.r == 1.0f && item.color.g == 1.0f && item.color.b == 1.0f && item.color.a == 1.0f;
            // Stands in for a missing or unreadable colour channel, so the vertex colour becomes
            // the item's colour alone.
            const uint8_t white[4] = {255, 255, 255, 255};

            // Each condition guards a fixed-size copy in this loop: three position floats, four
            // colour bytes and two uv floats are read without further checks. The step is the
            // constant 24, so the caller's stride must be 24 when channelBits is 0.
            if (channelBits == 0 && copyColor && positionZ && colorBytes && hasUV0)
            {
                // The common layout: position, 8-bit colour and uv0 read and written directly.
                for (uint32_t v = 0; v < item.vertexCount; ++v)
                {
                    uint8_t* o = out + size_t(v) * 24;
                    float p[3];
                    std::memcpy(p, position.data + size_t(v) * position.stride, 12);
                    // The matrix is stored by columns, with the translation in elements 12 to 14.
                    // The bottom row is ignored, so the transform is taken as affine.
                    const float q[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                        m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
                    std::memcpy(o, q, 12);
                    std::memcpy(o + 12, color.data + size_t(v) * color.stride, 4);
                    std::memcpy(o + 16, uv0.data + size_t(v) * uv0.stride, 8);
                }
                // This path returns early and therefore has to write the indices itself, as the
                // end of the general path does.
                WriteIndices(item, mesh, indices, outputBase);
                return;
            }

            for (uint32_t v = 0; v < item.vertexCount; ++v)
            {
                uint8_t* o = out + size_t(v) * size_t(stride);
                float p[3] = {0.0f, 0.0f, 0.0f};
                // Reads 8 bytes for a two-component position, because a 12-byte copy would take z
                // from whatever follows it in the vertex.
                if (hasPosition)
                    std::memcpy(p, position.data + size_t(v) * position.stride, positionZ ? 12 : 8);
                WriteVector3(o, m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                             m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
                o += 12;
                if (writeNormal)
                {
                    // Used when the mesh has no float normals; it is transformed like a real one.
                    float n[3] = {0.0f, 0.0f, -1.0f};
                    if (hasNormal)
                        std::memcpy(n, normal.data + size_t(v) * normal.stride, 12);
                    // A direction takes no translation, so elements 12 to 14 are left out. The
                    // result isn't normalised: its length follows the matrix's scale.
                    WriteVector3(o, m[0] * n[0] + m[4] * n[1] + m[8] * n[2], m[1] * n[0] + m[5] * n[1] + m[9] * n[2], m[2] * n[0] + m[6] * n[1] + m[10] * n[2]);
                    o += 12;
                }
                if (writeTangent)
                {
                    float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                    if (hasTangent)
                        std::memcpy(t, tangent.data + size_t(v) * tangent.stride, 16);
                    WriteVector3(o, m[0] * t[0] + m[4] * t[1] + m[8] * t[2], m[1] * t[0] + m[5] * t[1] + m[9] * t[2], m[2] * t[0] + m[6] * t[1] + m[10] * t[2]);
                    // The fourth tangent component is a sign, not part of the direction, so it
                    // bypasses the matrix.
                    std::memcpy(o + 12, &t[3], 4);
                    o += 16;
                }
                const uint8_t* rgbaSource = white;
                uint8_t converted[4];
                if (colorBytes)
                    rgbaSource = color.data + size_t(v) * color.stride;
                else if (colorFloats)
                {
                    float src[4];
                    std::memcpy(src, color.data + size_t(v) * color.stride, 16);
                    // Float colours are reduced to bytes first, so that both source formats can
                    // index the 256-entry gamma table below.
                    for (int c = 0; c < 4; ++c)
                        converted[c] = ToByte(src[c]);
                    rgbaSource = converted;
                }
                if (copyColor)
                    std::memcpy(o, rgbaSource, 4);
                else
                {
                    const uint8_t* rgba = rgbaSource;
                    // Colour is converted before the tint is applied, because item.color is
                    // already in the output's colour space. Byte 128 with a tint of 0.5 gives 64
                    // in gamma space; in linear space it is 0.216 * 0.5, written as 28.
                    const float r = gamma != nullptr ? gamma->values[rgba[0]] : rgba[0] / 255.0f;
                    const float g = gamma != nullptr ? gamma->values[rgba[1]] : rgba[1] / 255.0f;
                    const float b = gamma != nullptr ? gamma->values[rgba[2]] : rgba[2] / 255.0f;
                    o[0] = ToByte(r * item.color.r);
                    o[1] = ToByte(g * item.color.g);
                    o[2] = ToByte(b * item.color.b);
                    // Alpha is coverage, not light, so it skips the gamma table in both colour
                    // spaces.
                    o[3] = ToByte(rgba[3] / 255.0f * item.color.a);
                }
                o += 4;
                float uv[2] = {0.0f, 0.0f};
                if (hasUV0)
                    std::memcpy(uv, uv0.data + size_t(v) * uv0.stride, 8);
                std::memcpy(o, uv, 8);
                o += 8;
                for (int i = 0; i < 3; ++i)
                {
                    // A cleared bit leaves no gap. With only bits 0 and 2 set, uv1 is at byte 24
                    // and uv3 follows at byte 32 of a 40-byte vertex.
                    if ((channelBits & (1 << i)) == 0)
                        continue;
                    float value[2] = {0.0f, 0.0f};
                    if (IsFloatChannel(extraUV[i], 2))
                        std::memcpy(value, extraUV[i].data + size_t(v) * extraUV[i].stride, 8);
                    std::memcpy(o, value, 8);
                    o += 8;
                }
            }

            WriteIndices(item, mesh, indices, outputBase);
        }

        // Frees memory only and doesn't release the items' mesh data, so those references must be
        // dropped beforehand, as DestroyJobData does.
        void FreeList(CanvasGeometryItemList* list)
        {
            if (list == nullptr)
                return;
            if (list->items != nullptr)
                VELTO_FREE(kMemTempJobAlloc, list->items);
            VELTO_DELETE(list, kMemTempJobAlloc);
        }
    }

    float CanvasGammaToLinear(float value)
    {
        // The straight segment of the sRGB curve near black; negative input takes it too and stays
        // negative.
        if (value <= 0.04045f)
            return value / 12.92f;
        if (value < 1.0f)
            return std::pow((value + 0.055f) / 1.055f, 2.4f);
        // Kept apart from the power branches so that 1 maps to exactly 1, with no rounding from
        // pow.
        if (value == 1.0f)
            return 1.0f;
        return std::pow(value, 2.2f);
    }

    int32_t GetCanvasVertexStride(int32_t channelBits)
    {
        // The fixed part is 12 bytes of position, 4 of colour and 8 of uv0. Normal, tangent and
        // uv1 together raise it to 24 + 12 + 16 + 8 = 60; all five bits give 76.
        int32_t stride = 24;
        if (channelBits & kCanvasChannelNormal)
            stride += 12;
        if (channelBits & kCanvasChannelTangent)
            stride += 16;
        for (int bit = 0; bit < 3; ++bit)
            if (channelBits & (1 << bit))
                stride += 8;
        return stride;
    }

    // The canvas bits and the device bits are numbered differently, so each is mapped on its own:
    // uv1 alone gives device bits 0, 3, 4 and 5, which is 57. A channel added here also needs its
    // size in GetCanvasVertexStride and its write in WriteItem.
    uint32_t GetCanvasVertexChannelMask(int32_t channelBits)
    {
        uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
        if (channelBits & kCanvasChannelNormal)
            mask |= 1u << kShaderChannelNormal;
        if (channelBits & kCanvasChannelTangent)
            mask |= 1u << kShaderChannelTangent;
        for (int bit = 0; bit < 3; ++bit)
            if (channelBits & (1 << bit))
                mask |= 1u << (kShaderChannelTexCoord1 + bit);
        return mask;
    }

    // ---- Buffer pair -----------------------------------------------------------------------------

    void CanvasBuffers::Release()
    {
        // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
        // acquire-release order makes the other holders' earlier work on the pair visible before
        // it is destroyed.
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // Without a graphics device there is nothing to hand the buffers to, so just the pair is
        // freed.
        if (IsGfxDeviceCreated())
        {
            GfxDevice& device = GetGfxDevice();
            if (vertexBuffer != nullptr)
                device.DeleteBuffer(vertexBuffer);
            if (indexBuffer != nullptr)
                device.DeleteBuffer(indexBuffer);
        }
        // Copied out first because label is a member of the object being deleted.
        const MemLabelId ownLabel = label;
        CanvasBuffers* self = this;
        VELTO_DELETE(self, ownLabel);
    }

    void CanvasBuffers::Prepare(CanvasBatchOutput& output, uint32_t vertexCount, uint32_t indexCount, int32_t channelBits)
    {
        // Set before any return, so the mask matches channelBits even when the pair is kept or
        // none is made.
        output.channelMask = int32_t(GetCanvasVertexChannelMask(channelBits));
        // Widened to 64 bits before multiplying, so a large vertex count can't wrap and make a
        // small buffer appear to fit.
        const uint64_t vertexBytes = uint64_t(GetCanvasVertexStride(channelBits)) * vertexCount;
        const uint64_t indexBytes = uint64_t(indexCount) * 2;
        if (CanvasBuffers* pair = output.buffers)
        {
            // A count above 1 means someone else still holds this pair, so its contents must not
            // be overwritten even if it is large enough. The size test is "at least", so a canvas
            // that shrinks keeps its larger buffers.
            const bool fits = pair->refCount.load(std::memory_order_acquire) == 1 && pair->vertexBuffer != nullptr && pair->indexBuffer != nullptr &&
                              pair->vertexBuffer->GetBufferSize() >= vertexBytes && pair->indexBuffer->GetBufferSize() >= indexBytes;
            if (fits)
                return;
            // Gives up output's reference only; other holders keep the old pair alive until they
            // release it.
            pair->Release();
            output.buffers = nullptr;
        }
        if ((vertexCount == 0 && indexCount == 0) || !IsGfxDeviceCreated())
            return;
        GfxDevice& device = GetGfxDevice();
        GfxBufferDesc vertexDesc;
        // One count may be 0 while the other isn't, so at least one byte is requested for each
        // buffer.
        vertexDesc.size = size_t(std::max<uint64_t>(vertexBytes, 1));
        vertexDesc.target = kGfxBufferTargetVertex;
        vertexDesc.usage = 1;  // dynamic: rewritten by every rebuild
        GfxBufferDesc indexDesc;
        indexDesc.size = size_t(std::max<uint64_t>(indexBytes, 1));
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.usage = 1;
        GfxBuffer* vertexBuffer = device.CreateBuffer(vertexDesc, nullptr, 0);
        GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc, nullptr, 0);
        // The pair is created whole or not at all: if one buffer fails, the other is deleted and
        // output.buffers stays null.
        if (vertexBuffer == nullptr || indexBuffer == nullptr)
        {
            if (vertexBuffer != nullptr)
                device.DeleteBuffer(vertexBuffer);
            if (indexBuffer != nullptr)
                device.DeleteBuffer(indexBuffer);
            return;
        }
        // The new pair starts with a count of 1, which is the reference output.buffers holds.
        CanvasBuffers* pair = VELTO_NEW(CanvasBuffers, kMemGeometry);
        pair->vertexBuffer = vertexBuffer;
        pair->indexBuffer = indexBuffer;
        output.buffers = pair;
    }

    // ---- Geometry job ----------------------------------------------------------------------------

    void WriteCanvasGeometry(const CanvasGeometryItem* items, int32_t count, void* vertices, uint16_t* indices, bool linearColorSpace,
                             int32_t channelBits, int32_t stride)
    {
        const GammaTable* gamma = linearColorSpace ? &GetGammaTable() : nullptr;
        // a and n count the vertices and indices written so far. Skipped items don't advance them,
        // so the output is packed: after a 4-vertex, 6-index item and a disabled one, the next
        // starts at vertex 4 and index 6. The indexBias values must be worked out with the same
        // packing.
        uint32_t a = 0;
        uint32_t n = 0;
        uint8_t* out = static_cast<uint8_t*>(vertices);
        for (int32_t i = 0; i < count; ++i)
        {
            const CanvasGeometryItem& item = items[i];
            if (item.enabled == 0 || item.meshData == nullptr)
                continue;
            // indices may be null, in which case only vertices are written; the null is passed on
            // rather than offset.
            WriteItem(item, out + size_t(a) * size_t(stride), indices != nullptr ? indices + n : nullptr, a, gamma, channelBits, stride);
            a += item.vertexCount;
            n += item.indexCount;
        }
    }

    CanvasGeometryJobData* CanvasGeometryJob::CreateJobData(int32_t itemCount)
    {
        CanvasGeometryJobData* data = VELTO_NEW(CanvasGeometryJobData, kMemTempJobAlloc);
        // Points the device part back at the whole record, which is how Run gets from the
        // GeometryJobData it is handed to the list and settings.
        data->device.userData = data;
        data->list = VELTO_NEW(CanvasGeometryItemList, kMemTempJobAlloc);
        if (itemCount > 0)
        {
            data->list->items = static_cast<CanvasGeometryItem*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(CanvasGeometryItem) * size_t(itemCount)));
            // VELTO_MALLOC returns raw memory. Constructing each item sets enabled to 0 and
            // meshData to null, so destroying a partly filled list releases nothing for the
            // untouched entries.
            for (int32_t i = 0; i < itemCount; ++i)
                new (&data->list->items[i]) CanvasGeometryItem();
            data->list->count = itemCount;
        }
        return data;
    }

    void CanvasGeometryJob::DestroyJobData(CanvasGeometryJobData* data)
    {
        if (data == nullptr)
            return;
        if (data->list != nullptr)
            for (int32_t i = 0; i < data->list->count; ++i)
            {
                CanvasGeometryItem& item = data->list->items[i];
                // The same test as in Run and WriteCanvasGeometry: an item owns a mesh reference
                // only while it is enabled with non-null meshData.
                if (item.enabled != 0 && item.meshData != nullptr)
                    item.meshData->Release();
            }
        FreeList(data->list);
        VELTO_DELETE(data, kMemTempJobAlloc);
    }

    void CanvasGeometryJob::Run(GeometryJobData* deviceData)
    {
        CanvasGeometryJobData* data = static_cast<CanvasGeometryJobData*>(deviceData->userData);
        // Must come before anything reads the list, because the batch jobs behind this fence fill
        // it in.
        SyncFence(data->dependency);
        CanvasGeometryItemList* list = data->list;
        // If either buffer wasn't mapped, writing is skipped but the clean-up at the end still
        // runs.
        if (list != nullptr && list->count > 0 && data->device.vertexData != nullptr && data->device.indexData != nullptr)
        {
            // Never past the mapped ranges: items beyond them are left out.
            const uint64_t vertexCapacity = data->stride > 0 ? uint64_t(std::max(data->device.vertexSize, 0)) / uint64_t(data->stride) : 0;
            // Capacities are whole vertices and 16-bit indices: 2400 bytes at stride 24 hold 100
            // vertices. Negative sizes count as 0, and so does the vertex capacity when the stride
            // isn't positive.
            const uint64_t indexCapacity = uint64_t(std::max(data->device.indexSize, 0)) / 2;
            uint64_t vertices = 0;
            uint64_t indices = 0;
            for (int32_t i = 0; i < list->count; ++i)
            {
                CanvasGeometryItem& item = list->items[i];
                if (item.enabled == 0 || item.meshData == nullptr)
                    continue;
                // An item that doesn't fit is dropped whole, and the loop goes on because a
                // smaller one may still fit: with room for 100 vertices and 90 used, an item of 20
                // is left out and a later one of 10 is kept.
                if (vertices + item.vertexCount > vertexCapacity || indices + item.indexCount > indexCapacity)
                {
                    item.meshData->Release();
                    // Clearing the pointer makes WriteCanvasGeometry skip the item and keeps
                    // DestroyJobData from releasing its mesh a second time.
                    item.meshData = nullptr;
                    continue;
                }
                vertices += item.vertexCount;
                indices += item.indexCount;
            }
            WriteCanvasGeometry(list->items, list->count, data->device.vertexData, static_cast<uint16_t*>(data->device.indexData), data->linearColorSpace,
                                data->channelBits, data->stride);
        }
        // Also frees deviceData, which is a member of data, so neither may be touched after this
        // call.
        DestroyJobData(data);
    }
}
