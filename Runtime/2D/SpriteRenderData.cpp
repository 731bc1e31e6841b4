/*
 * Keeps a sprite's texture references, rects and mesh, builds that mesh as a quad or from an
 * outline, and gets it to the graphics device and in and out of stored data. The mesh data and the
 * device buffers are both reference counted: a writer first makes sure it is the sole holder, so
 * whoever still holds the old object keeps it unchanged. Two dirty flags order the work. A change
 * to the mesh or the texture placement marks both, UpdateUVs settles the first and raises the
 * second, and UploadIfDirty settles the second. UpdateUVs therefore belongs before UploadIfDirty,
 * or the upload carries the old coordinates and has to be repeated.
 */
#include "Runtime/2D/SpriteRenderData.h"

#include <cstring>
#include <type_traits>

#include "Runtime/2D/SpriteTransferFields.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The only channels a sprite mesh built here has: ResizeSpriteVertices adds whichever is
    // missing and drops the others.
    constexpr uint32_t kSpriteChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

    // True for the two readers. It is a compile-time constant so that the checks and messages
    // using GetStream() are compiled for those two alone.
    template<class TransferFunction>
    constexpr bool kIsFileRead = std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
}

// ---- Construction and resources ------------------------------------------------------------------

SpriteRenderData::SpriteRenderData()
    : m_MeshData(VELTO_NEW(SharedMeshData, kMemSprites, kMemSprites)), m_Buffers(VELTO_NEW(MeshBuffers, kMemSprites, kMemSprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    Destroy();
}

// Both pointers end up null, so a second call does nothing. UnshareMeshData and UnshareBuffers
// dereference them unchecked, so nothing that relies on those may run afterwards.
void SpriteRenderData::Destroy()
{
    if (m_Buffers != nullptr)
    {
        // Buffers a render node still holds go with the node's release.
        if (m_Buffers->GetRefCount() == 1)
        {
            if (GetGfxDevicePointer() != nullptr)
                m_Buffers->ReleaseAll();
        }
        else
            m_Buffers->DeleteBuffersOnLastRelease();
        m_Buffers->Release();
        m_Buffers = nullptr;
    }
    if (m_MeshData != nullptr)
    {
        m_MeshData->Release();
        m_MeshData = nullptr;
    }
}

// Copy on write: with a count of 1 the data is edited in place, otherwise this object moves to its
// own copy. m_MeshData may change here, so take references to *m_MeshData after the call, not
// before.
void SpriteRenderData::UnshareMeshData()
{
    if (m_MeshData->GetRefCount() == 1)
        return;
    // The copy comes before the release, because this object's reference is what guarantees the
    // source stays alive while it is read.
    SharedMeshData* copy = VELTO_NEW(SharedMeshData, kMemSprites, *m_MeshData, kMemSprites);
    m_MeshData->Release();
    m_MeshData = copy;
}

// Returns the data for writing, with a reference the caller must release. While that reference is
// out the count is 2, so another UnshareMeshData would clone the mesh and leave the caller writing
// to the old one.
SharedMeshData* SpriteRenderData::AcquireUniqueMeshData()
{
    UnshareMeshData();
    m_MeshData->AddRef();
    return m_MeshData;
}

// Returns the data for reading, still shared, with a reference the caller must release. As long as
// it is held, UnshareMeshData copies instead of editing what the holder sees.
SharedMeshData* SpriteRenderData::GetMeshData() const
{
    m_MeshData->AddRef();
    return m_MeshData;
}

MeshBuffers* SpriteRenderData::AcquireMeshBuffers() const
{
    m_Buffers->AddRef();
    return m_Buffers;
}

// Unlike UnshareMeshData this copies nothing: the replacement starts empty. The caller has to fill
// it at once, as UploadIfDirty does, or mark the upload dirty, as MarkMeshChanged does.
void SpriteRenderData::UnshareBuffers()
{
    if (m_Buffers->GetRefCount() == 1)
        return;
    // The next upload recreates the device buffers; the old ones leave with the last node holding them.
    m_Buffers->DeleteBuffersOnLastRelease();
    m_Buffers->Release();
    m_Buffers = VELTO_NEW(MeshBuffers, kMemVertexData, kMemVertexData);
}

void SpriteRenderData::MarkMeshChanged()
{
    // Unsharing first means ReleaseAll below empties a set that no one else holds.
    UnshareBuffers();
    if (GetGfxDevicePointer() != nullptr)
        m_Buffers->ReleaseAll();
    SetBothDirty();
}

// The mesh stays this object's own, so its texture coordinates no longer match the new rects and
// have to be computed again. settingsRaw brings along the skip bit and packing rotation that
// UpdateUVs obeys.
void SpriteRenderData::CopyLeadingFieldsFrom(const SpriteRenderData& other)
{
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    atlasRectOffset = other.atlasRectOffset;
    uvTransform = other.uvTransform;
    downscaleMultiplier = other.downscaleMultiplier;
    settingsRaw = other.settingsRaw;
    SetBothDirty();
}

// Takes the same eight fields that GetLeadingFields hands out and CopyLeadingFieldsFrom copies; a
// field added to one of the three has to be added to the others.
void SpriteRenderData::TakeAtlasEntry(const SpriteAtlasEntry& entry)
{
    texture = entry.texture;
    alphaTexture = entry.alphaTexture;
    textureRect = entry.textureRect;
    textureRectOffset = entry.textureRectOffset;
    atlasRectOffset = entry.atlasRectOffset;
    uvTransform = entry.uvTransform;
    downscaleMultiplier = entry.downscaleMultiplier;
    settingsRaw = entry.settingsRaw;
    SetBothDirty();
}

SpriteAtlasEntry SpriteRenderData::GetLeadingFields() const
{
    SpriteAtlasEntry entry;
    entry.texture = texture;
    entry.alphaTexture = alphaTexture;
    entry.textureRect = textureRect;
    entry.textureRectOffset = textureRectOffset;
    entry.atlasRectOffset = atlasRectOffset;
    entry.uvTransform = uvTransform;
    entry.downscaleMultiplier = downscaleMultiplier;
    entry.settingsRaw = settingsRaw;
    return entry;
}

// ---- Generation ----------------------------------------------------------------------------------

void SpriteRenderData::ResizeSpriteVertices(SharedMeshData& mesh, uint32_t vertexCount)
{
    VertexData& vertices = mesh.m_VertexData;
    const uint32_t present = vertices.GetChannelMask();
    // A mesh with positions and normals, for example, gets the texture coordinates added and the
    // normals removed.
    const uint32_t add = kSpriteChannels & ~present;
    const uint32_t remove = present & ~kSpriteChannels;
    if (vertexCount == vertices.GetVertexCount() && add == 0 && remove == 0)
        return;
    vertices.Resize(vertexCount, add, remove, kDefaultStreamLayout, kDefaultChannelFormats);
}

void SpriteRenderData::ResizeSpriteIndices(SharedMeshData& mesh, uint32_t indexCount)
{
    mesh.m_IndexFormat = kIndexFormat16;
    // The buffer is counted in bytes, two per index: 6 indices take 12.
    mesh.m_IndexBuffer.resize_initialized(size_t(indexCount) * 2, 0);
}

// Positions are in units, with k pixels to one, so k must not be 0. uvTransform is the way back
// from a position to a texel. With rect x 10, width 64, no offset and k = 100, the left edge lies
// at -32 / 100 = -0.32, and -0.32 * 100 + (10 + 32) gives texel 10 again; the right edge gives 74.
void SpriteRenderData::BuildQuad(const Rectf& rect, const Vector2f& o, float k)
{
    const float w = rect.width, h = rect.height;
    uvTransform = Vector4f(k, rect.x + w / 2 + o.x, k, rect.y + h / 2 + o.y);

    UnshareMeshData();
    SharedMeshData& mesh = *m_MeshData;
    ResizeSpriteVertices(mesh, 4);
    ResizeSpriteIndices(mesh, 6);
    const Vector3f positions[4] = {
        Vector3f((-w / 2 - o.x) / k, (h / 2 - o.y) / k, 0),
        Vector3f((w / 2 - o.x) / k, (h / 2 - o.y) / k, 0),
        Vector3f((-w / 2 - o.x) / k, (-h / 2 - o.y) / k, 0),
        Vector3f((w / 2 - o.x) / k, (-h / 2 - o.y) / k, 0),
    };
    // Placeholder coordinates: UpdateUVs derives the real ones from the positions and uvTransform,
    // which is why the mesh is marked dirty at the end.
    const Vector2f zero(0, 0);
    VertexData& vertices = mesh.m_VertexData;
    for (uint32_t v = 0; v < 4; ++v)
    {
        std::memcpy(vertices.GetChannelPointer(kShaderChannelVertex, v), &positions[v], sizeof(Vector3f));
        std::memcpy(vertices.GetChannelPointer(kShaderChannelTexCoord0, v), &zero, sizeof(Vector2f));
    }
    // Corners run top left, top right, bottom left, bottom right. Both triangles share the
    // diagonal 1-2 and wind clockwise with y up.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), indices, sizeof(indices));

    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    // Appended, not replaced: the list must be empty on entry for the quad to be the only
    // sub-mesh. BuildTightMesh clears it before falling back to here.
    mesh.m_SubMeshes.push_back(subMesh);
    SetBothDirty();
}

// Lets GenerateSpriteOutline fill the mesh and uvTransform, and falls back to a plain quad when
// that yields no triangles, so the sprite still has something to draw. A null and an empty custom
// outline list are treated alike: the generator gets no list.
void SpriteRenderData::BuildTightMesh(Texture2D& texture2D, const Rectf& rect, const Vector2f& pivotOffset, uint32_t extrude, bool isPolygon,
                                      float pixelsPerUnit, float detail, const SpriteOutlineList* customOutlines, Rectf* boundsOut)
{
    UnshareMeshData();
    SharedMeshData& mesh = *m_MeshData;
    mesh.m_IndexBuffer.clear();
    mesh.m_SubMeshes.clear();
    // A local copy, because the caller's list is const and the generator is given a non-const
    // pointer.
    SpriteOutlineList outlines;
    if (customOutlines != nullptr)
        outlines = *customOutlines;
    // The whole rect is the answer unless the generator writes another one.
    Rectf bounds(0, 0, rect.width, rect.height);
    GenerateSpriteOutline(texture2D, rect, pivotOffset, 0, true, extrude, kSpriteOutlineSlidingRemoval, isPolygon, pixelsPerUnit, detail,
                          outlines.empty() ? nullptr : &outlines, &mesh, &bounds, &uvTransform);
    if (mesh.m_IndexBuffer.empty() || mesh.m_SubMeshes.empty() || mesh.m_SubMeshes.back().indexCount == 0)
    {
        mesh.m_IndexBuffer.clear();
        mesh.m_SubMeshes.clear();
        // This also overwrites uvTransform, so positions and transform come from the same builder.
        BuildQuad(rect, pivotOffset, pixelsPerUnit);
    }
    if (boundsOut != nullptr)
        *boundsOut = bounds;
    SetBothDirty();
}

// Turns each position into a texel with U, divides by the texture size, mirrors it for the packing
// rotation and scales it by s. Positions and coordinates may be interleaved in one buffer, as each
// is walked with its own stride.
void GenerateSpriteUVs(uint8_t* uvOut, uint32_t uvStride, const uint8_t* positions, uint32_t positionStride, uint32_t count, int textureWidth,
                       int textureHeight, const Vector2f& pivot, const Rectf& rect, const Vector4f& U, const Rectf& T, float s,
                       const Vector2f& O, uint32_t rotation)
{
    // Packing rotations above 3 have no defined mirroring: the coordinates stay as they are.
    if (rotation > 3 || textureWidth <= 0 || textureHeight <= 0)
        return;
    const float W = float(textureWidth), H = float(textureHeight);
    // cx and cy are the far edges of the packed rect in texels, hx and hy the near edges already
    // divided by the texture size.
    const float cx = O.x + T.width + U.y - rect.width * pivot.x;
    const float cy = O.y + T.height + U.w - rect.height * pivot.y;
    const float hx = (cx - T.width) / W;
    const float hy = (cy - T.height) / H;
    const bool mirrorX = (rotation & 1) != 0;
    const bool mirrorY = (rotation & 2) != 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[2];
        std::memcpy(p, positions + size_t(i) * positionStride, sizeof(p));
        float u = (p[0] * U.x + U.y) / W;
        float v = (p[1] * U.z + U.w) / H;
        // Near edge plus far edge minus u reflects u within the rect. With W = 100, cx = 40 and
        // T.width = 20 the edges are 0.2 and 0.4, so 0.25 becomes 0.35. Rotation 1 mirrors x, 2
        // mirrors y, and 3 mirrors both, a half turn.
        if (mirrorX)
            u = hx + cx / W - u;
        if (mirrorY)
            v = hy + cy / H - v;
        const float uv[2] = {u * s, v * s};
        std::memcpy(uvOut + size_t(i) * uvStride, uv, sizeof(uv));
    }
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_UVDirty && !force)
        return;
    // Without a texture there is no size to divide by. The flag stays set, so a later call tries
    // again.
    Texture2D* texture2D = texture.Resolve();
    if (texture2D == nullptr)
        return;
    if ((settingsRaw & kSpriteSkipUVUpdateBit) != 0 && !force)
        return;
    // A forced update ends the skipping: later unforced calls recompute whenever the flag is set.
    settingsRaw &= ~uint32_t(kSpriteSkipUVUpdateBit);

    SharedMeshData* mesh = AcquireUniqueMeshData();
    VertexData& vertices = mesh->m_VertexData;
    uint8_t* uvs = vertices.GetChannelPointer(kShaderChannelTexCoord0);
    const uint8_t* positions = vertices.GetChannelPointer(kShaderChannelVertex);
    if (uvs != nullptr && positions != nullptr)
        GenerateSpriteUVs(uvs, vertices.GetChannelStride(kShaderChannelTexCoord0), positions, vertices.GetChannelStride(kShaderChannelVertex),
                          vertices.GetVertexCount(), texture2D->GetDataWidth(), texture2D->GetDataHeight(), pivot, rect, uvTransform, textureRect,
                          downscaleMultiplier, textureRectOffset, GetPackingRotation());
    // Gives back only the reference AcquireUniqueMeshData added; m_MeshData keeps its own.
    mesh->Release();
    m_UVDirty = false;
    m_UploadDirty = true;
}

void SpriteRenderData::UploadIfDirty()
{
    if (!m_UploadDirty)
        return;
    GfxDevice* device = GetGfxDevicePointer();
    // The flag stays set, so the upload happens once there is a device.
    if (device == nullptr)
        return;
    // Buffers someone else still holds are left to them and a fresh set is filled; ReleaseAll then
    // matters when the set was not shared and still has the previous upload.
    UnshareBuffers();
    m_Buffers->ReleaseAll();

    SharedMeshData* mesh = GetMeshData();
    const VertexData& vertices = mesh->m_VertexData;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const StreamInfo& info = vertices.GetStream(stream);
        if (info.channelMask == 0 || vertices.GetVertexCount() == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        GfxBufferDesc desc;
        // All streams lie in one block, each starting at its own offset. A stride of 20 with 4
        // vertices makes an 80-byte buffer.
        desc.size = size_t(info.stride) * vertices.GetVertexCount();
        desc.target = kGfxBufferTargetVertex;
        desc.usage = 0;
        desc.stride = int(info.stride);
        VertexStreamSource& slot = m_Buffers->streams[stream];
        slot.buffer = device->CreateBuffer(desc, vertices.GetDataPtr() + info.offset, 0);
        if (slot.buffer != nullptr)
            device->SetBufferName(slot.buffer, "Sprite-Mesh-VB");
        slot.stride = info.stride;
    }
    m_Buffers->vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(vertices.GetChannelsInfo());

    const size_t indexCount = mesh->m_IndexBuffer.size() / 2;
    if (indexCount != 0)
    {
        GfxBufferDesc desc;
        desc.size = indexCount * 2;
        desc.target = kGfxBufferTargetIndex;
        desc.usage = 0;
        desc.stride = 2;
        m_Buffers->UpdateIndexBuffer(desc, mesh->m_IndexBuffer.data(), 0);
        if (m_Buffers->indexBuffer != nullptr)
            device->SetBufferName(m_Buffers->indexBuffer, "Sprite-Mesh-IB");
    }
    else
        m_Buffers->ReleaseIndexBuffer();
    mesh->Release();
    m_UploadDirty = false;
}

// ---- Stored form ---------------------------------------------------------------------------------

template<class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pos, "pos");
    transfer.Transfer(uv, "uv");
}

// Reads the layout with separate vertex and index arrays and rebuilds it as one sub-mesh over
// everything. It writes to m_MeshData directly, relying on Transfer having unshared it. If either
// array is empty the mesh is left as it was.
template<class TransferFunction>
void SpriteRenderData::TransferOldLayout(TransferFunction& transfer)
{
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    transfer.Align();
    if (vertices.empty() || indices.empty())
        return;
    SharedMeshData& mesh = *m_MeshData;
    ResizeSpriteIndices(mesh, uint32_t(indices.size()));
    std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    ResizeSpriteVertices(mesh, uint32_t(vertices.size()));
    VertexData& data = mesh.m_VertexData;
    for (uint32_t v = 0; v < vertices.size(); ++v)
    {
        std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), &vertices[v].pos, sizeof(Vector3f));
        std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), &vertices[v].uv, sizeof(Vector2f));
    }
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = uint32_t(vertices.size());
    // Replaces whatever list the mesh held, so the single range matches the buffers just filled.
    mesh.m_SubMeshes.clear();
    mesh.m_SubMeshes.push_back(subMesh);
}

// The order of the Transfer and Align calls is the stored layout, for reading and writing alike,
// so moving one changes the format.
template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");

    // Reading overwrites the mesh, so other holders must not share it; writing can use it shared.
    // The reference below is taken afterwards because the pointer may have changed.
    if (transfer.IsReading())
        UnshareMeshData();
    SharedMeshData& mesh = *m_MeshData;
    transfer.Transfer(mesh.m_SubMeshes, "m_SubMeshes");
    transfer.Align();
    bool oldLayout = false;
    // DidReadLastProperty must still refer to m_SubMeshes, so no other field may be transferred in
    // between. Version 1 data without that field has the separate arrays.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        oldLayout = transfer.IsOldVersion(1) && !transfer.DidReadLastProperty();
    bool refused = false;
    if (oldLayout)
        TransferOldLayout(transfer);
    else
    {
        transfer.Transfer(mesh.m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        VertexDataRecord record{mesh.m_VertexData};
        transfer.Transfer(record, "m_VertexData");
        // The problem is only noted here and the remaining fields are still read; the mesh is
        // dropped at the end.
        refused = !record.problem.empty();
        if constexpr (kIsFileRead<TransferFunction>)
        {
            if (refused)
            {
                const core::string file = transfer.GetStream().GetPath();
                PostLogMessageFormat(file.c_str(), 0, kLogModeError, 0, "Sprite render data in file '%s' has damaged vertex data (%s): the sprite has no mesh",
                                     file.c_str(), record.problem.c_str());
            }
        }
        transfer.Transfer(mesh.m_BindPoses, "m_Bindpose");
        transfer.Align();
        transfer.Transfer(mesh.m_BoneWeights, "m_SourceSkin");
        transfer.Align();
        transfer.Align();
        if (transfer.IsReading() && transfer.IsSafeRead() && transfer.ConvertEndianess())
        {
            // The index buffer is transferred as bytes, so its 16-bit values are swapped by hand:
            // bytes 00 01 become 01 00. The bound i + 1 leaves an odd last byte alone.
            for (size_t i = 0; i + 1 < mesh.m_IndexBuffer.size(); i += 2)
                std::swap(mesh.m_IndexBuffer[i], mesh.m_IndexBuffer[i + 1]);
            mesh.m_VertexData.SwapEndianness();
        }
    }

    TransferRectf(transfer, textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    TransferVector4f(transfer, uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");

    if constexpr (kIsFileRead<TransferFunction>)
    {
        // Sprite meshes use 16-bit indices; ranges the stored data cannot back are not drawn from.
        mesh.m_IndexFormat = kIndexFormat16;
        if (refused)
        {
            // With the list empty the loop below has nothing to check, so damaged vertex data is
            // reported once.
            mesh.m_SubMeshes.clear();
            mesh.m_IndexBuffer.clear();
        }
        for (const SubMesh& subMesh : mesh.m_SubMeshes)
        {
            if (IsSubMeshInRange(mesh, subMesh))
                continue;
            const core::string file = transfer.GetStream().GetPath();
            PostLogMessageFormat(file.c_str(), 0, kLogModeError, 0,
                                 "Sprite render data in file '%s': a sub-mesh's index range lies outside its index buffer or vertices; the sprite has no mesh",
                                 file.c_str());
            mesh.m_SubMeshes.clear();
            mesh.m_IndexBuffer.clear();
            // One bad range drops the whole mesh. Leaving the loop is required, as clearing the
            // list invalidates the iteration over it.
            break;
        }
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(SpriteRenderData)
