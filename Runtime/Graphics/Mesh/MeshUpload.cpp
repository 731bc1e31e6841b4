// The bridge from a mesh's CPU geometry to its GPU buffers: fetchable vertex formats, triangle lists
// for strip and quad sub-meshes, one device buffer per vertex stream and one index buffer, and the
// draw buffers of direct draws.
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// ---- MeshBuffers -------------------------------------------------------------------------------

bool BufferDescsEqual(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    // A buffer can be refilled in place only when these five fields agree; a new size or stride,
    // for example, makes the caller create another buffer.
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.stride == b.stride && a.computeBufferID == b.computeBufferID;
}

namespace
{
    // Buffers with any other usage, such as the 0 that UploadBuffers picks by default, are
    // replaced on each update and not refilled.
    bool IsDynamicUsage(int usage) { return usage == 1 || usage == 2; }
}

// Clearing the pointer makes a second call harmless, and the device is asked for only when there
// is a buffer to delete.
void MeshBuffers::ReleaseIndexBuffer()
{
    if (indexBuffer != nullptr)
        GetGfxDevice().DeleteBuffer(indexBuffer);
    indexBuffer = nullptr;
}

// The stream number must be below kMaxVertexStreams. The stride goes back to zero with the buffer,
// so an emptied slot keeps nothing of the old layout.
void MeshBuffers::ReleaseVertexStream(int stream)
{
    VertexStreamSource& slot = streams[stream];
    if (slot.buffer != nullptr)
        GetGfxDevice().DeleteBuffer(slot.buffer);
    slot.buffer = nullptr;
    slot.stride = 0;
}

void MeshBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        ReleaseVertexStream(stream);
    // The format came from the vertex format manager and is only forgotten here, not deleted.
    // While it is null, GetMeshBuffers reports that there is nothing to draw.
    vertexFormat = nullptr;
}

// Refills the existing buffer when it is dynamic and its description is unchanged, otherwise
// deletes it and creates a new one. A dynamic buffer of 600 bytes is thus reused for another 600
// bytes but replaced for 612. The pointer may change, so callers must read indexBuffer again
// afterwards.
void MeshBuffers::UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if (indexBuffer != nullptr && BufferDescsEqual(indexBuffer->GetDesc(), desc) && IsDynamicUsage(desc.usage))
    {
        device.UpdateBuffer(indexBuffer, data, flags);
        return;
    }
    if (indexBuffer != nullptr)
        device.DeleteBuffer(indexBuffer);
    indexBuffer = device.CreateBuffer(desc, data, flags);
}

// ---- Upload ------------------------------------------------------------------------------------

namespace
{
    uint32_t IndexBytes(int format) { return format == kIndexFormat16 ? 2u : 4u; }

    // Here i counts indices from base, not bytes. Copying through memcpy avoids an unaligned read,
    // since a sub-mesh may begin at any byte.
    template<class T>
    uint32_t ReadIndex(const uint8_t* base, uint32_t i)
    {
        T value;
        std::memcpy(&value, base + i * sizeof(T), sizeof(T));
        return value;
    }

    // The narrowing loses nothing as used here, because the values were read from a buffer of the
    // same index type.
    template<class T>
    void AppendIndex(dynamic_array<uint8_t>& out, uint32_t value)
    {
        const T narrow = (T)value;
        const size_t at = out.size();
        out.resize_uninitialized(at + sizeof(T));
        std::memcpy(out.data() + at, &narrow, sizeof(T));
    }

    // Appends the triangle list of one quad or strip range; returns the indices appended.
    template<class T>
    uint32_t AppendTriangleList(const uint8_t* indices, uint32_t count, int topology, dynamic_array<uint8_t>& out)
    {
        uint32_t appended = 0;
        if (topology == kMeshTopologyQuads)
        {
            // Left-over indices that do not fill a quad are dropped: a count of 10 gives two quads
            // and 12 output indices.
            for (uint32_t q = 0; q + 4 <= count; q += 4)
            {
                const uint32_t a = ReadIndex<T>(indices, q), b = ReadIndex<T>(indices, q + 1);
                const uint32_t c = ReadIndex<T>(indices, q + 2), d = ReadIndex<T>(indices, q + 3);
                // Splits the quad along its a-c diagonal and keeps its winding: 0, 1, 2, 3 becomes
                // 0, 1, 2 and 0, 2, 3.
                for (uint32_t value : {a, b, c, a, c, d})
                    AppendIndex<T>(out, value);
                appended += 6;
            }
            return appended;
        }
        // Each index from the third on closes one triangle with the two before it, so n indices
        // give at most n - 2 triangles.
        for (uint32_t j = 0; j + 3 <= count; ++j)
        {
            uint32_t a = ReadIndex<T>(indices, j), b = ReadIndex<T>(indices, j + 1);
            const uint32_t c = ReadIndex<T>(indices, j + 2);
            // Triangles with a repeated index have no area and usually just join strips. Skipping
            // them still advances j, which keeps the winding of later triangles right.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round, so its first two corners
            // are swapped. The strip 0, 1, 2, 3 gives 0, 1, 2 and then 2, 1, 3.
            if ((j & 1) != 0)
                std::swap(a, b);
            AppendIndex<T>(out, a);
            AppendIndex<T>(out, b);
            AppendIndex<T>(out, c);
            appended += 3;
        }
        return appended;
    }

    // Compute skinning reads and writes the skinned streams and the skin buffers with raw access.
    bool UsesComputeSkinning() { return GetGraphicsCaps().UsesComputeSkinning(); }
}

// Fills out with the original indices followed by a triangle list for each usable quad or strip
// sub-mesh, and records where each list lies. Returns false, leaving out untouched, when there are
// no indices or no such sub-mesh. Eight 16-bit quad indices take 16 bytes, so their list starts at
// byte 16, holds 12 indices and brings the buffer to 40 bytes.
bool Mesh::BuildTriangleListIndices(dynamic_array<uint8_t>& out)
{
    SharedMeshData& data = *m_SharedData;
    if (data.m_IndexBuffer.empty())
        return false;
    bool needed = false;
    for (const SubMesh& subMesh : data.m_SubMeshes)
        needed = needed || subMesh.topology == kMeshTopologyQuads || subMesh.topology == kMeshTopologyTriangleStrip;
    if (!needed)
        return false;

    // The original bytes stay at the front so that the firstByte of every sub-mesh remains valid
    // in the uploaded buffer too.
    out.assign(data.m_IndexBuffer.begin(), data.m_IndexBuffer.end());
    // The loop below writes into the sub-meshes, which other holders of the shared data must not
    // see. Unsharing may replace m_SharedData, hence the new reference taken after it.
    UnshareMeshData();
    SharedMeshData& owned = *m_SharedData;
    const uint32_t indexBytes = IndexBytes(owned.m_IndexFormat);
    for (SubMesh& subMesh : owned.m_SubMeshes)
    {
        const bool quads = subMesh.topology == kMeshTopologyQuads && subMesh.indexCount >= 4;
        const bool strip = subMesh.topology == kMeshTopologyTriangleStrip && subMesh.indexCount >= 3;
        if (!quads && !strip)
            continue;
        // A range outside the index buffer gets no triangles.
        if ((uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * indexBytes > owned.m_IndexBuffer.size())
        {
            // The test above adds in 64 bits because a large count could wrap round in 32:
            // 0x80000000 indices of two bytes would come out as zero and pass.
            subMesh.triangleListFirstByte = (uint32_t)out.size();
            subMesh.triangleListIndexCount = 0;
            continue;
        }
        const uint8_t* indices = owned.m_IndexBuffer.data() + subMesh.firstByte;
        subMesh.triangleListFirstByte = (uint32_t)out.size();
        subMesh.triangleListIndexCount = indexBytes == 2 ? AppendTriangleList<uint16_t>(indices, subMesh.indexCount, subMesh.topology, out)
                                                         : AppendTriangleList<uint32_t>(indices, subMesh.indexCount, subMesh.topology, out);
    }
    return true;
}

void Mesh::ReleaseSkinBuffers()
{
    // Without a device (it went first) the buffers went with it.
    GfxDevice* device = GetGfxDevicePointer();
    // Taken by reference so that each slot is cleared even when there is no device, which lets
    // GetSkinBuffer build the buffer anew on demand.
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Returns the vertex buffer of weights for 4, 2 or 1 bones per vertex, creating it on first use
// and caching it in slot 0, 1 or 2. Other bone counts, missing weights and geometry that cannot be
// drawn give null. The mesh keeps ownership, and a later upload deletes the buffer, so callers
// should not hold on to it.
GfxBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 1 ? 2 : -1;
    if (slot < 0)
        return nullptr;
    const void* weights = GetBoneWeights(bonesPerVertex);
    if (weights == nullptr)
        return nullptr;
    // Uploads pending geometry first (which drops stale skin buffers); indices that did not reach the
    // device mean the mesh cannot be drawn.
    MeshDrawBuffers buffers;
    const bool drawable = GetMeshBuffers(buffers, GetAvailableChannels());
    if ((!drawable || buffers.indexBuffer == nullptr) && !m_SharedData->m_IndexBuffer.empty())
        return nullptr;
    // The cache may be consulted only after the pending upload above, since that upload can delete
    // what was in the slot.
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];

    GfxBufferDesc desc;
    // Bytes per vertex: 32 for BoneWeights4, 16 for BoneWeights2 and 4 for a single bone. A mesh
    // of 100 vertices with four bones each needs 3200 bytes.
    desc.stride = bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
    desc.size = (size_t)desc.stride * GetVertexCount();
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 0;
    if (UsesComputeSkinning())
    {
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    }
    m_SkinBuffers[slot] = GetGfxDevice().CreateBuffer(desc, weights, 0);
    return m_SkinBuffers[slot];
}

void Mesh::ReleaseMeshBuffers()
{
    // Skin buffers hang on the mesh itself and not on m_Buffers, so they go before the early
    // return below.
    ReleaseSkinBuffers();
    if (m_Buffers == nullptr)
        return;
    if (GetGfxDevicePointer() != nullptr)
        m_Buffers->ReleaseAll();
    m_Buffers->Release();
    m_Buffers = nullptr;
}

// Makes sure that m_Buffers exists and is held by this mesh alone, so UploadBuffers can change its
// slots without altering a record another mesh refers to.
void Mesh::UnshareMeshBuffers()
{
    if (m_Buffers == nullptr)
    {
        m_Buffers = VELTO_NEW(MeshBuffers, GetMemoryLabel(), GetMemoryLabel());
        return;
    }
    if (m_Buffers->GetRefCount() == 1)
        return;
    MeshBuffers* fresh = VELTO_NEW(MeshBuffers, GetMemoryLabel(), GetMemoryLabel());
    fresh->indexBuffer = m_Buffers->indexBuffer;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        fresh->streams[stream] = m_Buffers->streams[stream];
    fresh->vertexFormat = m_Buffers->vertexFormat;
    m_Buffers->Release();
    m_Buffers = fresh;
}

// Sends the dirty parts of the geometry to the device and then clears their flags. Broken bounds
// empty the mesh instead. Vertices and indices are handled independently, so changing only the
// indices leaves the vertex streams as they are.
void Mesh::UploadBuffers()
{
    // A centre whose squared length is infinite or NaN means broken vertices.
    const Vector3f& centre = m_LocalAABB.m_Center;
    // Very large finite centres fail as well: a coordinate of 1e20 squares to 1e40, beyond the
    // range of a float, and becomes infinite.
    const float lengthSquared = centre.x * centre.x + centre.y * centre.y + centre.z * centre.z;
    if (!std::isfinite(lengthSquared))
    {
        const Vector3f& extent = m_LocalAABB.m_Extent;
        ErrorStringFormat("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
                          "exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported "
                          "without any errors.",
                          GetName(), centre.x - extent.x, centre.y - extent.y, centre.z - extent.z, centre.x + extent.x, centre.y + extent.y,
                          centre.z + extent.z);
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        Clear(true);
        return;
    }

    dynamic_array<uint8_t> triangleLists(kMemTempAlloc);
    // Must come before the reference below is taken, because building the lists may replace
    // m_SharedData. It is needed only when the indices are going to be sent.
    const bool hasTriangleLists = (m_DirtyFlags & kMeshIndicesDirty) != 0 && BuildTriangleListIndices(triangleLists);

    GfxDevice& device = GetGfxDevice();
    // Keeps the arrays alive while the device reads from them; the matching Release is at the end
    // of the method.
    SharedMeshData* deviceReference = AcquireSharedMeshData();
    const bool gpuSkinning = UsesComputeSkinning() && !m_SharedData->m_BoneWeights.empty();
    UnshareMeshBuffers();
    const int usage = (m_DirtyFlags & kMeshDynamicBuffers) != 0 ? 1 : 0;

    const VertexData& vertices = m_SharedData->m_VertexData;
    if ((m_DirtyFlags & kMeshVerticesDirty) != 0)
    {
        // Skin buffers are sized by the vertex count, so they cannot outlive a change of the
        // vertices.
        ReleaseSkinBuffers();
        for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        {
            const StreamInfo& info = vertices.GetStream(stream);
            // An unused stream must lose its old buffer, or GetMeshBuffers would go on binding it.
            if (info.channelMask == 0 || vertices.GetVertexCount() == 0)
            {
                m_Buffers->ReleaseVertexStream(stream);
                continue;
            }
            GfxBufferDesc desc;
            desc.size = (size_t)info.stride * vertices.GetVertexCount();
            desc.target = kGfxBufferTargetVertex;
            desc.usage = usage;
            desc.stride = info.stride;
            // Only streams that carry one of these three channels get the extra target and a
            // compute buffer ID. A stream with nothing but texture coordinates, for example, stays
            // a plain vertex buffer.
            const uint32_t skinnedChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
            if (gpuSkinning && (info.channelMask & skinnedChannels) != 0)
            {
                desc.target = kGfxBufferTargetVertex | 4;
                desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
            }
            const uint8_t* bytes = vertices.GetDataPtr() + info.offset;
            VertexStreamSource& slot = m_Buffers->streams[stream];
            if (slot.buffer != nullptr && BufferDescsEqual(slot.buffer->GetDesc(), desc) && IsDynamicUsage(usage))
            {
                if (desc.computeBufferID.id != 0)
                    GetRealGfxDevice().FreeComputeBufferID(desc.computeBufferID);
                device.UpdateBuffer(slot.buffer, bytes, 0);
            }
            else
            {
                if (slot.buffer != nullptr)
                    device.DeleteBuffer(slot.buffer);
                slot.buffer = device.CreateBuffer(desc, bytes, 0);
                if (slot.buffer != nullptr)
                    device.SetBufferName(slot.buffer, GetName());
            }
            slot.stride = info.stride;
        }
        // Set after the streams, and from the same channel layout. GetMeshBuffers takes a non-null
        // format as the sign that vertices have been uploaded.
        m_Buffers->vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(vertices.GetChannelsInfo());
    }

    if ((m_DirtyFlags & kMeshIndicesDirty) != 0)
    {
        // The expanded array also contains the original indices, so firstByte and
        // triangleListFirstByte both address this one buffer.
        const dynamic_array<uint8_t>& indices = hasTriangleLists ? triangleLists : m_SharedData->m_IndexBuffer;
        if (m_SharedData->m_IndexBuffer.empty())
            m_Buffers->ReleaseIndexBuffer();
        else
        {
            const uint32_t indexBytes = IndexBytes(m_SharedData->m_IndexFormat);
            GfxBufferDesc desc;
            // Rounds down to whole indices: 7 bytes of 16-bit indices upload as 6.
            desc.size = indices.size() / indexBytes * indexBytes;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = usage;
            desc.stride = (int)indexBytes;
            m_Buffers->UpdateIndexBuffer(desc, indices.data(), 0);
            if (m_Buffers->indexBuffer != nullptr)
                device.SetBufferName(m_Buffers->indexBuffer, GetName());
        }
    }

    // A device that reads the arrays later (a render thread) takes its own reference here.
    device.ReleaseSharedMeshData(deviceReference);
    deviceReference->Release();
    // Only the two geometry flags are cleared. kMeshDynamicBuffers stays set, so the next upload
    // picks the same usage again.
    m_DirtyFlags = (uint8_t)(m_DirtyFlags & ~(kMeshVerticesDirty | kMeshIndicesDirty));
    // Covers uploads of indices alone, which skip the release in the vertex branch.
    ReleaseSkinBuffers();
}

// Converts channels the device cannot fetch to floats and lays the streams out as the mesh wants
// them. It has to run before UploadBuffers, because it may rewrite the vertex data and mark it
// dirty.
void Mesh::ValidateVertexFormats()
{
    VertexData& data = m_SharedData->m_VertexData;
    VertexAttributeFormats formats = data.GetChannelFormats();
    const GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t convert = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (!info.IsValid() || info.format == kChannelFormatFloat)
            continue;
        // Bit n - 1 of the mask stands for n components, so three components test bit 2, the value
        // 4. A format number outside the table gets an empty mask and is therefore converted.
        const uint8_t mask = info.format < kChannelFormatCount ? caps.vertexFormatDimensionMasks[info.format] : 0;
        if ((mask & (1u << (info.GetDimension() - 1))) != 0)
            continue;
        // Normals come out with three floats whatever they had, so a fourth component is dropped;
        // other channels keep their dimension.
        const uint32_t dimension = channel == kShaderChannelNormal ? 3u : info.GetDimension();
        formats.pairs[channel] = VertexAttributeFormats::Make(kChannelFormatFloat, dimension);
        convert |= 1u << channel;
    }
    // Nothing to convert and the streams already laid out as the mesh wants them: nothing changes.
    const VertexStreamsLayout wanted = GetStreamLayout();
    const VertexStreamsLayout current = data.GetStreamChannelMasks();
    bool sameLayout = true;
    // The wanted layout may list channels this mesh does not have, so it is cut down to those
    // present before comparing.
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        sameLayout = sameLayout && (wanted.channelMasks[stream] & data.GetChannelMask()) == current.channelMasks[stream];
    if (convert == 0 && sameLayout)
        return;
    // The resize rewrites the vertices in place, so the data must belong to this mesh alone first.
    UnshareMeshData();
    m_SharedData->m_VertexData.Resize(GetVertexCount(), convert, 0, wanted, formats);
    m_DirtyFlags |= kMeshVerticesDirty;
}

// Checks the formats, uploads what is dirty and then frees CPU memory if the mesh is not readable.
// The order matters: the formats may still dirty the vertices, and the arrays may go only once the
// device has been given them. Passing false does not make an unreadable mesh readable again.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinningCaches();
    ValidateVertexFormats();
    if ((m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        UploadBuffers();
    // A mesh with bone weights keeps its arrays even when scripts may not read them.
    if (m_IsReadable || !m_SharedData->m_BoneWeights.empty())
        return;
    // Other holders of the same data keep their geometry, because only this mesh's own copy is
    // emptied below.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.ReleaseData();
    if (!m_KeepIndices && !m_SharedData->m_IndexBuffer.empty())
    {
        // The ranges can only be checked while the indices are here: those out of range draw nothing.
        for (SubMesh& subMesh : m_SharedData->m_SubMeshes)
            if (!IsSubMeshInRange(subMesh))
                subMesh.indexCount = subMesh.triangleListIndexCount = 0;
        m_SharedData->m_IndexBuffer.clear_dealloc();
        // Tells an index buffer that was freed here from a mesh that never had indices.
        m_SharedData->m_IndicesReleased = true;
    }
}

// Fills out with what a draw needs, uploading dirty geometry first. With append set, only streams
// are added and the index buffer and vertex declaration already in out are kept. Without uploaded
// vertices, out is reset, even when appending, and the result is false.
bool Mesh::GetMeshBuffers(MeshDrawBuffers& out, uint32_t requiredChannels, const Mesh* additionalStreams, bool append)
{
    // When the mesh is neither readable nor keeping its vertices, the CPU copy may already be
    // gone, so no upload is tried from it.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        UploadBuffers();
    if (m_Buffers == nullptr || m_Buffers->vertexFormat == nullptr || GetVertexCount() == 0)
    {
        out = MeshDrawBuffers();
        return false;
    }
    if (!append)
    {
        out.indexBuffer = m_Buffers->indexBuffer;
        out.streamCount = 0;
    }
    // The mesh's own streams first, then the other mesh's while slots remain.
    auto appendStreams = [&out](const MeshBuffers& buffers) {
        int appended = 0;
        // Stops at the first slot without a buffer or when out is full, so out.streams never takes
        // more than kMaxVertexStreams entries.
        for (int stream = 0; stream < kMaxVertexStreams && out.streamCount < kMaxVertexStreams; ++stream)
        {
            if (buffers.streams[stream].buffer == nullptr)
                break;
            out.streams[out.streamCount++] = buffers.streams[stream];
            ++appended;
        }
        return appended;
    };
    appendStreams(*m_Buffers);

    uint32_t availableChannels = GetAvailableChannels();
    const VertexChannelsInfo* extraLayout = nullptr;
    if (additionalStreams != nullptr && additionalStreams->m_Buffers != nullptr && additionalStreams->m_Buffers->vertexFormat != nullptr &&
        appendStreams(*additionalStreams->m_Buffers) > 0)
    {
        // Channels the other mesh supplies count as available, so that they are not treated as
        // missing when the default stream is added.
        availableChannels |= additionalStreams->GetAvailableChannels();
        extraLayout = &additionalStreams->m_Buffers->vertexFormat->GetLayout();
    }
    if (!append)
    {
        GfxDevice& device = GetGfxDevice();
        // Comes after all real streams, since only then is it known which required channels are
        // still absent.
        AddDefaultVertexStream(device, out, GetVertexCount(), requiredChannels, availableChannels);
        out.vertexDeclaration = m_Buffers->vertexFormat->GetVertexDeclaration(device, requiredChannels, extraLayout);
    }
    // When appending, streams that were in out beforehand count too.
    return out.indexBuffer != nullptr || out.streamCount > 0;
}
