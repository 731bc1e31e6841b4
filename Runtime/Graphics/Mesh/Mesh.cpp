/*
 * Keeps a mesh's vertices, indices, sub-meshes and skin in a reference-counted block, and edits,
 * measures, draws from and serialises it. Reading fills the block either from raw arrays or from a
 * compressed record; waking afterwards creates the collision meshes, calls the upload service and
 * assigns the mesh id. Several meshes or other holders may share one block, so operations that
 * rewrite it first take a private copy. Changes set dirty flags and are announced to the
 * components in the user list, and bounds changes also to the listeners. Cleanup before deletion
 * undoes these ties and gives up the block, which the destructor then finds already gone.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/IDAllocator.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// ---- Shared data -------------------------------------------------------------------------------

SharedMeshData::SharedMeshData(MemLabelId label)
    : m_Label(label), m_IndexBuffer(kMemVertexData), m_SubMeshes(label), m_BindPoses(kMemVertexData), m_BoneWeights(kMemVertexData),
      m_TwoBoneWeights(kMemVertexData), m_OneBoneIndices(kMemVertexData)
{
    m_VertexData.SetOwnerLabel(label);
}

// The member-wise copy leaves out the reference count: the copy starts with its own, whatever
// number of holders the source has.
SharedMeshData::SharedMeshData(const SharedMeshData& other, MemLabelId label)
    : m_Label(label), m_IndexBuffer(other.m_IndexBuffer), m_SubMeshes(other.m_SubMeshes), m_BindPoses(other.m_BindPoses),
      m_BoneWeights(other.m_BoneWeights), m_TwoBoneWeights(other.m_TwoBoneWeights), m_OneBoneIndices(other.m_OneBoneIndices),
      m_IndexFormat(other.m_IndexFormat), m_IndicesReleased(other.m_IndicesReleased)
{
    // The vertex data takes the new label, while the arrays above are copied with their own
    // constructors.
    m_VertexData.CopyWithChannels(other.m_VertexData, other.m_VertexData.GetChannelMask(), label);
    // Keep the layout of channel-less data (vertex count and all).
    if (other.m_VertexData.GetChannelMask() == 0)
        m_VertexData.SetLayoutFromRecords(VertexChannelsInfo(), other.m_VertexData.GetVertexCount());
}

void SharedMeshData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by other threads that released earlier visible before
    // the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied to a local because the member belongs to the object that is about to be
        // destroyed.
        const MemLabelId label = m_Label;
        VELTO_DELETE(this, label);
    }
}

void MeshBuffers::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // GPU buffers are released only when this object is marked to do so and a device still
        // exists; otherwise just the object itself is deleted.
        if (m_DeleteBuffersOnLastRelease && GetGfxDevicePointer() != nullptr)
            ReleaseAll();
        const MemLabelId label = m_Label;
        VELTO_DELETE(this, label);
    }
}

void MeshCollisionData::Cleanup()
{
    IPhysics* physics = GetIPhysics();
    // Without the physics module there is nothing to release through, and the pointers are simply
    // cleared. Clearing them lets a second call do nothing.
    if (physics != nullptr)
    {
        if (triangleMesh != nullptr)
            physics->ReleaseTriangleMesh(triangleMesh);
        if (convexMesh != nullptr)
            physics->ReleaseConvexMesh(convexMesh);
    }
    convexMesh = nullptr;
    triangleMesh = nullptr;
    needsRecook = false;
}

void MeshCollisionData::CreateFromBakedBytes()
{
    if (IPhysics* physics = GetIPhysics())
    {
        // An existing mesh is never overwritten, since its pointer would be lost before it could
        // be released. The first argument tells the convex form from the triangle form.
        if (!bakedConvex.empty() && convexMesh == nullptr)
            convexMesh = physics->CreateMeshFromData(true, bakedConvex.data(), uint32_t(bakedConvex.size()));
        if (!bakedTriangles.empty() && triangleMesh == nullptr)
            triangleMesh = physics->CreateMeshFromData(false, bakedTriangles.data(), uint32_t(bakedTriangles.size()));
    }
    // The bytes are freed even when physics is absent or made no mesh of them, so each baked block
    // is used at most once.
    bakedConvex.clear_dealloc();
    bakedTriangles.clear_dealloc();
}

// Bit 4 of the usage flags asks for a triangle mesh and bit 2 for a convex one; a value of 6 cooks
// both. It runs after CreateFromBakedBytes, so a mesh made from baked bytes is kept and cooking
// fills in what is still missing.
void MeshCollisionData::PrebakeFromMeshFlags(Mesh& mesh)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if ((mesh.GetMeshUsageFlags() & 4) != 0 && triangleMesh == nullptr)
        triangleMesh = physics->CookMesh(mesh, false, 14, kIdentity, 0, 0);
    if ((mesh.GetMeshUsageFlags() & 2) != 0 && convexMesh == nullptr)
        convexMesh = physics->CookMesh(mesh, true, 14, kIdentity, 0, 0);
}

// ---- Mesh ids ----------------------------------------------------------------------------------

namespace
{
    // Hands out the mesh ids. An id of 0 stands for "none" in the mesh, which is why both the
    // allocation and the release test for it.
    IDAllocator* s_MeshIDGenerator = nullptr;

    void CreateMeshIDGenerator(void*)
    {
        // The test lets this run twice: once from an early GetMeshIDGenerator call and again from
        // the registered start-up step, without losing ids already given out.
        if (s_MeshIDGenerator == nullptr)
            s_MeshIDGenerator = VELTO_NEW(IDAllocator, kMemResource, kMemResource);
    }

    void DestroyMeshIDGenerator(void*)
    {
        if (s_MeshIDGenerator != nullptr)
            VELTO_DELETE(s_MeshIDGenerator, kMemResource);
        // Cleared so that a later start-up or a late request creates a new allocator rather than
        // using the deleted one.
        s_MeshIDGenerator = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_MeshIDGeneratorRegistration(&CreateMeshIDGenerator, &DestroyMeshIDGenerator);

    IDAllocator& GetMeshIDGenerator()
    {
        if (s_MeshIDGenerator == nullptr)
            CreateMeshIDGenerator(nullptr);
        return *s_MeshIDGenerator;
    }
}

// ---- Mesh --------------------------------------------------------------------------------------

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(VELTO_NEW(SharedMeshData, label, label)), m_Buffers(VELTO_NEW(MeshBuffers, label, label)),
      m_BoneNameHashes(label), m_BoneBounds(label)
{
    // A new mesh has one empty sub-mesh, the same state Clear returns to.
    m_SharedData->m_SubMeshes.push_back(SubMesh());
}

Mesh::~Mesh()
{
    // CleanupBeforeDelete sets the pointer to null after its own release, so the reference is not
    // given up twice.
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    ReleaseMeshBuffers();
}

void Mesh::SendToUsers(const MessageDescriptor& message)
{
    // The list's own head has no owner: the walk ends there.
    for (ListNode<Component>* node = m_Users.first(); node != nullptr && node->GetOwner() != nullptr;)
    {
        // Read before the message goes out, because a component may answer by taking its own node
        // off the list, after which the node no longer leads to the next one.
        ListNode<Component>* next = node->GetNext();
        MessageData data;
        data.SetData<Mesh*>(this, TYPEOF(Mesh));
        node->GetOwner()->SendEngineMessageDirect(message, data);
        node = next;
    }
}

// The order matters: users hear of the deletion while the mesh still has its data, and only then
// are their nodes unlinked and the data, buffers and id given up. The base class comes last.
void Mesh::CleanupBeforeDelete()
{
    SendToUsers(kOnDidModifyMeshDeleteMessage);
    while (ListNode<Component>* node = m_Users.first())
        node->RemoveFromList();
    while (ListNode<MeshListener>* node = m_Listeners.first())
    {
        // Unlinked before the callback, so the loop moves on whatever the callback does and the
        // listener is no longer tied to the mesh when it is told.
        node->RemoveFromList();
        MeshListener* listener = node->GetOwner();
        if (listener->gone != nullptr)
            listener->gone(*listener);
    }
    m_CollisionData.Cleanup();
    m_DirtyFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    ReleaseMeshBuffers();
    if (m_MeshID != 0)
        GetMeshIDGenerator().FreeIndex(m_MeshID);
    m_MeshID = 0;
    NamedObject::CleanupBeforeDelete();
}

void Mesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    // Baked collision meshes are read as they are; the usage flags may ask for others now, while the
    // vertices are still on the CPU.
    m_CollisionData.CreateFromBakedBytes();
    m_CollisionData.PrebakeFromMeshFlags(*this);
    const MeshServices& services = GetMeshServices();
    // The service is optional and skipped when none is set. The second argument is true for a mesh
    // that need not stay readable, which is why the cooking above has to come first.
    if (services.uploadMeshData != nullptr)
        services.uploadMeshData(*this, !m_IsReadable);
    // Waking again keeps the id the mesh already has.
    if (m_MeshID == 0)
        m_MeshID = GetMeshIDGenerator().AllocateIndex();
}

// The caller gets a reference of its own and must give it back with Release. While it is held, the
// mesh makes a private copy before the edits that unshare, so the holder keeps seeing the old
// contents.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// Copy on write: with a count of 2, this mesh gets a fresh copy and the old block drops to 1 for
// the other holder. References and pointers into the mesh's data taken before the call may then
// point to the old block, so take them afterwards.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    // The copy is finished before the old block is released, because the release may free it when
    // the other holder has let go in the meantime.
    SharedMeshData* copy = VELTO_NEW(SharedMeshData, GetMemoryLabel(), *m_SharedData, GetMemoryLabel());
    m_SharedData->Release();
    m_SharedData = copy;
}

// ---- Vertices ----------------------------------------------------------------------------------

VertexStreamsLayout Mesh::GetStreamLayout() const
{
    // Skinned meshes and meshes with blend shapes use a fixed split layout; others keep the
    // streams they have.
    if (!m_SharedData->m_BoneWeights.empty() || !m_Shapes.channels.empty())
        return kSplitStreamLayout;
    VertexStreamsLayout layout = m_SharedData->m_VertexData.GetStreamChannelMasks();
    // Stream 0 takes each channel that streams 1 to 3 do not claim, so a channel added later
    // always has a stream to go to.
    layout.channelMasks[0] = kAllShaderChannelsMask & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t rebuildChannels, const VertexAttributeFormats& formats,
                          const VertexStreamsLayout& streams)
{
    // Channels are compared as bit sets. If the mesh has positions and normals and the caller
    // wants positions and colours, colours are added and normals removed. A rebuild mask puts
    // channels that are already present into the add set, so that they take the format passed in.
    const uint32_t present = GetAvailableChannels();
    const uint32_t add = (channels & ~present) | rebuildChannels;
    const uint32_t remove = present & ~channels;
    // An unchanged request leaves before unsharing, so it neither copies the data nor marks it
    // dirty.
    if (count == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    m_SharedData->m_VertexData.Resize(count, add, remove, streams, formats);
    // A skin holds one entry for each vertex, so it has to follow the count. New vertices start
    // with a default entry.
    if (!m_SharedData->m_BoneWeights.empty())
        m_SharedData->m_BoneWeights.resize_initialized(count, BoneWeights4());
    m_DirtyFlags |= kMeshVerticesDirty;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    // The rebuild mask is 0, so the default formats are meant for channels the mesh does not have
    // yet.
    ResizeVertices(count, channels, 0, kDefaultChannelFormats, GetStreamLayout());
}

void Mesh::AddChannel(int channel)
{
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, GetStreamLayout(), kDefaultChannelFormats);
}

void Mesh::AddChannel(int channel, uint32_t format, uint32_t dimension)
{
    VertexAttributeFormats formats = kDefaultChannelFormats;
    formats.pairs[channel] = VertexAttributeFormats::Make(format, dimension);
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, GetStreamLayout(), formats);
}

void Mesh::RemoveChannel(int channel)
{
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, GetStreamLayout(), kDefaultChannelFormats);
}

// The caller's array must hold three floats for each vertex. It is wrapped as vertex data, so the
// copy converts from the stored format and writes into it directly.
void Mesh::ExtractPositions(float* outXYZ) const
{
    VertexData wrapper;
    wrapper.InitWithExternalChannel(outXYZ, GetVertexCount(), kShaderChannelVertex, kChannelFormatFloat, 3);
    CopyVertexChannelsConverted(GetVertexCount(), 1u << kShaderChannelVertex, GetVertexData(), wrapper);
}

void Mesh::ExtractColors32(uint8_t* outRGBA) const
{
    const VertexData& data = GetVertexData();
    const ChannelInfo& color = data.GetChannel(kShaderChannelColor);
    // Colours already stored as four bytes are copied as they are; other formats and dimensions go
    // through the conversion below. In both cases the output needs four bytes for each vertex.
    if (color.format == kChannelFormatColor && color.GetDimension() == 4 && data.GetDataPtr() != nullptr)
    {
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
            std::memcpy(outRGBA + 4 * v, data.GetChannelPointer(kShaderChannelColor, v), 4);
        return;
    }
    VertexData wrapper;
    wrapper.InitWithExternalChannel(outRGBA, GetVertexCount(), kShaderChannelColor, kChannelFormatColor, 4);
    CopyVertexChannelsConverted(GetVertexCount(), 1u << kShaderChannelColor, data, wrapper);
}

// Returns null and a stride of 0 unless the channel has exactly this format and at least this many
// components, so callers can cast the pointer without looking further. It does not unshare: a
// caller that writes through it must have done so, or other holders see the change. The pointer
// lasts until the vertex data is resized or replaced.
uint8_t* Mesh::GetChannelPointerChecked(int channel, uint32_t format, uint32_t minDimension, uint32_t& outStride)
{
    VertexData& data = m_SharedData->m_VertexData;
    const ChannelInfo& info = data.GetChannel(channel);
    outStride = 0;
    if (!info.IsValid() || info.format != format || info.GetDimension() < minDimension || data.GetDataPtr() == nullptr)
        return nullptr;
    outStride = data.GetChannelStride(channel);
    return data.GetChannelPointer(channel, 0);
}

// ---- Indices and sub-meshes --------------------------------------------------------------------

const void* Mesh::GetSubMeshIndexData(size_t index) const
{
    // The sub-mesh index is not checked here and must be within the list. A start at or past the
    // end of the buffer gives null, as does an empty buffer.
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    if (subMesh.firstByte >= m_SharedData->m_IndexBuffer.size())
        return nullptr;
    return m_SharedData->m_IndexBuffer.data() + subMesh.firstByte;
}

uint32_t Mesh::GetTotalIndexCount() const { return (uint32_t)(m_SharedData->m_IndexBuffer.size() / MeshIndexSize(m_SharedData->m_IndexFormat)); }

void Mesh::SwapIndexEndianness()
{
    UnshareMeshData();
    const uint32_t size = MeshIndexSize(m_SharedData->m_IndexFormat);
    uint8_t* bytes = m_SharedData->m_IndexBuffer.data();
    // The buffer is a plain byte array, so the width of an index has to come from the format: with
    // two bytes, 12 34 becomes 34 12. A tail shorter than one index is left alone.
    for (size_t i = 0; i + size <= m_SharedData->m_IndexBuffer.size(); i += size)
        std::reverse(bytes + i, bytes + i + size);
}

bool IsSubMeshInRange(const SharedMeshData& data, const SubMesh& subMesh)
{
    const uint64_t size = MeshIndexSize(data.m_IndexFormat);
    // An empty sub-mesh is in range wherever it starts.
    if (subMesh.indexCount == 0)
        return true;
    // Released indices can no longer be inspected, so their ranges are accepted and the sub-mesh
    // can still be drawn.
    if (data.m_IndexBuffer.empty() && data.m_IndicesReleased)
        return true;
    // Computed in 64 bits because the 32-bit sum could wrap and pass: a start of 4294967292 plus
    // six bytes would become 2. This test has to come before the loop, which reads those bytes.
    if ((uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * size > data.m_IndexBuffer.size())
        return false;
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    const uint8_t* indices = data.m_IndexBuffer.data() + subMesh.firstByte;
    // Every index is read, so the cost grows with the sub-mesh. The base vertex counts too: index
    // 90 with a base of 10 needs at least 101 vertices.
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        if ((uint64_t)ReadMeshIndex(indices, data.m_IndexFormat, i) + subMesh.baseVertex >= vertexCount)
            return false;
    return true;
}

bool Mesh::IsSubMeshInRange(const SubMesh& subMesh) const { return ::IsSubMeshInRange(*m_SharedData, subMesh); }

// Tests against a count given by the caller, which may differ from the present one, for example
// before shrinking the vertices. Unlike IsSubMeshInRange, it also rejects an empty sub-mesh that
// starts past the end of a non-empty buffer.
bool Mesh::AreIndicesInRange(uint32_t vertexCount) const
{
    if (m_SharedData->m_IndexBuffer.empty())
        return true;
    const uint64_t size = MeshIndexSize(m_SharedData->m_IndexFormat);
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        if ((uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * size > m_SharedData->m_IndexBuffer.size())
            return false;
        const uint8_t* indices = m_SharedData->m_IndexBuffer.data() + subMesh.firstByte;
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
            if ((uint64_t)ReadMeshIndex(indices, m_SharedData->m_IndexFormat, i) + subMesh.baseVertex >= vertexCount)
                return false;
    }
    return true;
}

// Finds the lowest and highest index in use: 5, 9, 7 gives a first vertex of 5 and a count of 9 -
// 5 + 1 = 5. The base vertex is not added to the result. An empty sub-mesh, or one that leaves the
// buffer, gets zeros, its base vertex included.
void Mesh::RecalculateSubMeshVertexRange(size_t index)
{
    UnshareMeshData();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    const uint64_t size = MeshIndexSize(m_SharedData->m_IndexFormat);
    const bool inBuffer = (uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * size <= m_SharedData->m_IndexBuffer.size();
    if (subMesh.indexCount == 0 || !inBuffer)
    {
        subMesh.baseVertex = 0;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    const uint8_t* indices = m_SharedData->m_IndexBuffer.data() + subMesh.firstByte;
    // The starting values are the opposite extremes, so the first index replaces both.
    uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint32_t value = ReadMeshIndex(indices, m_SharedData->m_IndexFormat, i);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
}

MeshSubMeshDrawRange GetSubMeshDrawRange(const SharedMeshData& data, size_t index, bool tessellationActive)
{
    const SubMesh& subMesh = data.m_SubMeshes[index];
    MeshSubMeshDrawRange range;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    // Some topologies are drawn from a separate triangle list: quads normally, and triangle strips
    // while tessellation is active. The list has its own start and count in the sub-mesh.
    const bool asTriangleList = tessellationActive ? subMesh.topology == kMeshTopologyTriangleStrip : subMesh.topology == kMeshTopologyQuads;
    // Tested on each call, not just at load, so edits made since then are caught. The test reads
    // all indices of the sub-mesh.
    if (!IsSubMeshInRange(data, subMesh))
    {
        // A range that leaves the index buffer or the vertices draws nothing.
        range.topology = (GfxPrimitiveType)subMesh.topology;
        range.firstByte = 0;
        range.indexCount = 0;
        range.vertexCount = 0;
        return range;
    }
    if (asTriangleList)
    {
        range.topology = kPrimitiveTriangles;
        range.firstByte = subMesh.triangleListFirstByte;
        range.indexCount = subMesh.triangleListIndexCount;
    }
    else
    {
        range.topology = (GfxPrimitiveType)subMesh.topology;
        range.firstByte = subMesh.firstByte;
        range.indexCount = subMesh.indexCount;
    }
    return range;
}

MeshSubMeshDrawRange Mesh::GetSubMeshDrawRange(size_t index, bool tessellationActive) const
{
    return ::GetSubMeshDrawRange(*m_SharedData, index, tessellationActive);
}

// ---- Bounds ------------------------------------------------------------------------------------

AABB Mesh::CalculateSubMeshBounds(const SubMesh& subMesh) const
{
    const VertexData& data = GetVertexData();
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    // Without float positions of at least three components there is nothing to measure, and the
    // default box is returned.
    if (subMesh.indexCount == 0 || !IsSubMeshInRange(subMesh) || position.format != kChannelFormatFloat || position.GetDimension() < 3 ||
        data.GetDataPtr() == nullptr)
        return AABB();
    MinMaxAABB box;
    const uint8_t* indices = m_SharedData->m_IndexBuffer.data() + subMesh.firstByte;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        // Stored indices are relative to the base vertex, so it is added before the position is
        // looked up.
        const uint32_t vertex = ReadMeshIndex(indices, m_SharedData->m_IndexFormat, i) + subMesh.baseVertex;
        box.Encapsulate(Vector3f(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, vertex))));
    }
    return box.ToAABB();
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    const VertexData& data = GetVertexData();
    const uint32_t count = data.GetVertexCount();
    MinMaxAABB box;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    // Other position formats are not decoded here; the box is then the default one.
    const bool readable = count > 0 && data.GetDataPtr() != nullptr && position.format == kChannelFormatFloat && position.GetDimension() >= 3;
    if (readable)
    {
        for (uint32_t v = 0; v < count; ++v)
            box.Encapsulate(Vector3f(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, v))));
        // Each blend shape offset is applied alone and in full to its base vertex: a vertex at x =
        // 1 with an offset of 2 extends the box to 3. Shapes that add up on one vertex can reach
        // further than this box.
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
        {
            // An offset for a vertex the mesh does not have is skipped, because its position would
            // be read past the end of the data.
            if (shape.index >= count)
                continue;
            Vector3f moved(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, shape.index)));
            moved += shape.vertex;
            box.Encapsulate(moved);
        }
    }
    m_LocalAABB = count > 0 && readable ? box.ToAABB() : AABB();
    // These boxes cover the base positions only; blend shape offsets go into the whole mesh's box
    // above.
    for (SubMesh& subMesh : m_SharedData->m_SubMeshes)
        subMesh.localAABB = CalculateSubMeshBounds(subMesh);
    SendToUsers(kOnDidModifyMeshBoundsMessage);
    // The next node is read after the callback, so a listener must leave its node in the list
    // while it handles the change.
    for (ListNode<MeshListener>* node = m_Listeners.first(); node != nullptr && node->GetOwner() != nullptr; node = node->GetNext())
        if (node->GetOwner()->changed != nullptr)
            node->GetOwner()->changed(*node->GetOwner());
}

void Mesh::RecalculateSubMeshBounds(size_t index)
{
    UnshareMeshData();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    // The whole mesh's box is not updated here, though users and listeners are told just as in
    // RecalculateBounds.
    subMesh.localAABB = CalculateSubMeshBounds(subMesh);
    SendToUsers(kOnDidModifyMeshBoundsMessage);
    for (ListNode<MeshListener>* node = m_Listeners.first(); node != nullptr && node->GetOwner() != nullptr; node = node->GetNext())
        if (node->GetOwner()->changed != nullptr)
            node->GetOwner()->changed(*node->GetOwner());
}

// ---- Changes -----------------------------------------------------------------------------------

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Taken before the data is dropped: NotifyMeshModified needs to know which channels have
    // changed, and afterwards the mask may be empty.
    const uint32_t previousChannels = GetAvailableChannels();
    m_SharedData->m_SubMeshes.clear();
    m_SharedData->m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    m_SharedData->m_IndexBuffer.clear_dealloc();
    if (GetVertexCount() > 0)
    {
        VertexData& data = m_SharedData->m_VertexData;
        // Keeping the layout resizes to no vertices with the present streams and formats, so
        // vertices added later use them again. Otherwise an empty object is swapped in, and the
        // old data goes with the local when it leaves the scope.
        if (keepVertexLayout)
            data.Resize(0, 0, 0, data.GetStreamChannelMasks(), data.GetChannelFormats());
        else
        {
            VertexData empty;
            empty.SetOwnerLabel(GetMemoryLabel());
            data.Swap(empty);
            m_DirtyFlags |= kMeshVerticesDirty;
        }
    }
    m_SharedData->m_BoneWeights.clear_dealloc();
    // Comes before the message, so users that react to it do not find skinning data made from the
    // old weights.
    ClearSkinningCaches();
    NotifyMeshModified(previousChannels, true);
}

void Mesh::NotifyMeshModified(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_DirtyFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_DirtyFlags |= kMeshIndicesDirty;
    // Collision meshes and bone bounds depend on positions and indices, so a change to colours
    // alone leaves both as they are.
    if (indicesChanged || (changedChannels & (1u << kShaderChannelVertex)))
    {
        m_CollisionData.MarkNeedsRecook();
        m_BoneBounds.clear_dealloc();
    }
    SendToUsers(kOnDidModifyMeshMessage);
}

// Call this whenever m_BoneWeights is replaced. Two of the arrays live in the shared data, so the
// caller must have unshared first, as Clear and CopyTransformed do.
void Mesh::ClearSkinningCaches()
{
    m_BoneBounds.clear_dealloc();
    m_SharedData->m_TwoBoneWeights.clear_dealloc();
    m_SharedData->m_OneBoneIndices.clear_dealloc();
    m_HighestBoneIndex = -1;
    ReleaseSkinBuffers();
}

namespace
{
    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Very short vectors give zero, because dividing by a length near 0 would give huge or
        // undefined components.
        return length > 0.00001f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
    }
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Unsharing comes first so that the references taken below stay good even when the source is
    // this very mesh. If the source is another mesh on the same block, it keeps that block.
    UnshareMeshData();
    const VertexData& from = source.GetVertexData();
    const uint32_t count = from.GetVertexCount();
    const uint32_t channels = from.GetChannelMask();
    // Built on the side and swapped in at the end, so the source is read unchanged throughout.
    // Bind poses, bone names and blend shapes are not taken over.
    VertexData copy;
    copy.SetOwnerLabel(GetMemoryLabel());
    copy.Resize(count, channels, 0, from.GetStreamChannelMasks(), from.GetChannelFormats());
    if (count > 0 && from.GetDataPtr() != nullptr)
    {
        // Normals need the inverse transpose to stay perpendicular under uneven scale. With x
        // scaled by 2, the normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0), and about (0.35, 0.94, 0)
        // once normalised.
        Matrix3x3f normalMatrix(matrix);
        (void)normalMatrix.InvertTranspose();  // a singular matrix keeps what it gives
        // Tangents lie along the surface, so they turn with the matrix itself.
        const Matrix3x3f rotation(matrix);
        auto isFloat = [&](int channel, uint32_t dimension) {
            const ChannelInfo& info = from.GetChannel(channel);
            return info.format == kChannelFormatFloat && info.GetDimension() >= dimension;
        };
        uint32_t copied = channels;
        for (uint32_t v = 0; v < count; ++v)
        {
            if (isFloat(kShaderChannelVertex, 3))
            {
                const Vector3f p = matrix.MultiplyPoint3(Vector3f(reinterpret_cast<const float*>(from.GetChannelPointer(kShaderChannelVertex, v))));
                std::memcpy(copy.GetChannelPointer(kShaderChannelVertex, v), &p, 12);
            }
            if (isFloat(kShaderChannelNormal, 3))
            {
                const Vector3f n = NormalizeOrZero(
                    normalMatrix.MultiplyVector3(Vector3f(reinterpret_cast<const float*>(from.GetChannelPointer(kShaderChannelNormal, v)))));
                std::memcpy(copy.GetChannelPointer(kShaderChannelNormal, v), &n, 12);
            }
            if (isFloat(kShaderChannelTangent, 4))
            {
                const float* t = reinterpret_cast<const float*>(from.GetChannelPointer(kShaderChannelTangent, v));
                const Vector3f xyz = NormalizeOrZero(rotation.MultiplyVector3(Vector3f(t)));
                // The fourth component is a handedness, not a direction, and is passed on as it
                // is.
                float out[4] = {xyz.x, xyz.y, xyz.z, t[3]};
                std::memcpy(copy.GetChannelPointer(kShaderChannelTangent, v), out, 16);
            }
        }
        // Channels written by the loop leave the mask; otherwise the copy below would put the
        // untransformed values back over them.
        if (isFloat(kShaderChannelVertex, 3))
            copied &= ~(1u << kShaderChannelVertex);
        if (isFloat(kShaderChannelNormal, 3))
            copied &= ~(1u << kShaderChannelNormal);
        if (isFloat(kShaderChannelTangent, 4))
            copied &= ~(1u << kShaderChannelTangent);
        CopyVertexChannelsConverted(count, copied, from, copy);
    }
    m_SharedData->m_VertexData.Swap(copy);
    const SharedMeshData& sourceData = source.GetSharedData();
    m_SharedData->m_IndexBuffer = sourceData.m_IndexBuffer;
    m_SharedData->m_IndicesReleased = sourceData.m_IndicesReleased;
    m_SharedData->m_IndexFormat = sourceData.m_IndexFormat;
    m_SharedData->m_SubMeshes = sourceData.m_SubMeshes;
    m_SharedData->m_BoneWeights = sourceData.m_BoneWeights;
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionData.MarkNeedsRecook();
    NotifyMeshModified(channels, true);
    ClearSkinningCaches();
}

// ---- Stored form -------------------------------------------------------------------------------

namespace
{
    struct LegacyColor
    {
        uint32_t rgba = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };

    struct LegacyVector4
    {
        float x = 0, y = 0, z = 0, w = 0;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
            transfer.Transfer(w, "w");
        }
    };

    template<class T>
    void FillChannel(VertexData& data, int channel, const T* items, size_t count, size_t bytes)
    {
        if (data.GetDataPtr() == nullptr || !data.HasChannel(channel))
            return;
        // The old arrays may differ in length, so only vertices that both sides have are filled:
        // three coordinates for four vertices set the first three. The byte size is likewise
        // limited to what the channel holds, and must not exceed sizeof(T).
        const size_t n = std::min<size_t>(count, data.GetVertexCount());
        const size_t size = std::min<size_t>(bytes, data.GetChannel(channel).GetSize());
        for (size_t v = 0; v < n; ++v)
            std::memcpy(data.GetChannelPointer(channel, (uint32_t)v), &items[v], size);
    }
}

// Reads the older form, one array for each attribute, and spreads it into the vertex channels.
// Transfer calls it in place of reading m_VertexData when a safe read meets an old version.
template<class TransferFunction>
void Mesh::TransferLegacyChannels(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<LegacyVector4> tangents(kMemTempAlloc);
    dynamic_array<LegacyColor> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMetaFlagHidden);
    transfer.Transfer(uv, "m_UV", kMetaFlagHidden);
    transfer.Transfer(uv1, "m_UV1", kMetaFlagHidden);
    transfer.Transfer(tangents, "m_Tangents", kMetaFlagHidden);
    transfer.Transfer(normals, "m_Normals", kMetaFlagHidden);
    transfer.Transfer(colors, "m_Colors", kMetaFlagHidden);
    uint32_t wanted = 0;
    if (!vertices.empty())
        wanted |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        wanted |= 1u << kShaderChannelNormal;
    if (!tangents.empty())
        wanted |= 1u << kShaderChannelTangent;
    if (!uv.empty())
        wanted |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        wanted |= 1u << kShaderChannelTexCoord1;
    if (!colors.empty())
        wanted |= 1u << kShaderChannelColor;
    // The position array decides the vertex count, and an attribute gets a channel only when its
    // array has items. The mesh is resized just when its count or channels differ, and this must
    // happen before the fills, which skip missing channels.
    if (GetVertexCount() != vertices.size() || GetAvailableChannels() != wanted)
        ResizeVertices((uint32_t)vertices.size(), wanted);
    VertexData& data = m_SharedData->m_VertexData;
    FillChannel(data, kShaderChannelVertex, vertices.data(), vertices.size(), 12);
    FillChannel(data, kShaderChannelNormal, normals.data(), normals.size(), 12);
    FillChannel(data, kShaderChannelTangent, tangents.data(), tangents.size(), 16);
    FillChannel(data, kShaderChannelTexCoord0, uv.data(), uv.size(), 8);
    FillChannel(data, kShaderChannelTexCoord1, uv1.data(), uv1.size(), 8);
    FillChannel(data, kShaderChannelColor, colors.data(), colors.size(), 4);
}

// One function serves both reading and writing, so the order of the calls and the alignments
// between them make up the stored layout. A field moved here changes what existing data means.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(8);
    // Reading overwrites the block in place, so it must not be shared. The reference taken next
    // also relies on this, since later calls that unshare then leave the block where it is.
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedData;
    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaFlagHidden);
    transfer.Transfer(shared.m_BindPoses, "m_BindPose", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaFlagHidden);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaFlagHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaFlagHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaFlagHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaFlagHidden);
    transfer.Align();

    // Depends on m_MeshCompression, which has to be transferred before this line. The flag forces
    // raw arrays even for a mesh set to be compressed.
    const bool raw = m_MeshCompression == 0 || (transfer.GetFlags() & kTransferRawMeshData) != 0;
    // Indices and vertices travel as plain bytes, so the transfer cannot swap them by itself; they
    // are swapped here once their formats are known.
    const bool swap = transfer.IsReading() && transfer.IsSafeRead() && transfer.ConvertEndianess();
    // Vertex data whose stored records do not describe its bytes is refused and named here.
    bool verticesRefused = false;
    auto reportRefusedVertices = [&]([[maybe_unused]] const VertexDataRecord& record, [[maybe_unused]] const char* consequence) {
        // Only the two stream readers are asked for a path, and the compile-time test keeps the
        // other transfer types from having to offer one.
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (record.problem.empty())
                return;
            const core::string file = transfer.GetStream().GetPath();
            PostLogMessageFormat(file.c_str(), 0, kLogModeError, GetInstanceID(), "Mesh '%s' in file '%s' has damaged vertex data (%s): %s",
                                 GetName(), file.c_str(), record.problem.c_str(), consequence);
        }
    };
    if (raw)
    {
        // The format precedes the buffer, and both must be in place before the swap, which takes
        // the index width from the format.
        transfer.Transfer(shared.m_IndexFormat, "m_IndexFormat", kMetaFlagHidden);
        transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", kMetaFlagHidden);
        transfer.Align();
        if (swap)
            SwapIndexEndianness();
        transfer.Transfer(shared.m_BoneWeights, "m_Skin", kMetaFlagHidden);
        transfer.Align();
        if (transfer.IsReading() && transfer.IsSafeRead() && transfer.IsOldVersion(5))
            TransferLegacyChannels(transfer);
        else
        {
            VertexDataRecord record{shared.m_VertexData};
            transfer.Transfer(record, "m_VertexData", kMetaFlagHidden);
            reportRefusedVertices(record, "the mesh has no vertices");
            // Remembered so that the sub-mesh check at the end stays quiet: with no vertices, each
            // non-empty range would fail for a reason already logged.
            verticesRefused = !record.problem.empty();
            if (swap)
                shared.m_VertexData.SwapEndianness();
        }
    }
    else
    {
        // The raw fields as placeholders: read into temporaries and dropped.
        int32_t indexFormat = 0;
        // Names, order and alignments mirror the raw branch, so both forms have the same sequence
        // of fields. On writing, these go out empty.
        dynamic_array<uint8_t> indexBuffer(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData empty;
        transfer.Transfer(indexFormat, "m_IndexFormat", kMetaFlagHidden);
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kMetaFlagHidden);
        transfer.Align();
        VertexDataRecord record{empty};
        transfer.Transfer(record, "m_VertexData", kMetaFlagHidden);
        reportRefusedVertices(record, "the placeholder is dropped");
    }
    transfer.Align();

    // The record is transferred in both forms and is empty for a raw mesh. Compress has to run
    // before the transfer when writing, Decompress after it when reading.
    CompressedMesh compressed;
    if (!raw && transfer.IsWriting())
        compressed.Compress(*this, GetMeshCompressionBits(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh", kMetaFlagHidden);
    // Decoding is tied to the record having been read: if the data lacks the field, an empty
    // record would otherwise replace the mesh's vertices.
    if (!raw && transfer.IsReading() && transfer.DidReadLastProperty())
    {
        // A damaged record is logged with the file and leaves the mesh as it was.
        core::string file;
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            file = transfer.GetStream().GetPath();
        // A refused record is named once; the sub-mesh warning below would only repeat it.
        verticesRefused = !compressed.Decompress(*this, file.c_str());
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaFlagHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaFlagHidden);
    // Cooked physics meshes: written when baked for the mesh; read ones become kit meshes when the
    // mesh wakes up.
    transfer.Transfer(m_CollisionData.bakedConvex, "m_BakedConvexCollisionMesh", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_CollisionData.bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaFlagHidden);
    transfer.Align();

    // Placed last because the check needs the final indices and vertices, whichever form they came
    // in.
    if (transfer.IsReading() && !verticesRefused)
    {
        // Sub-meshes whose ranges leave the index buffer or the vertices are treated as empty.
        for (const SubMesh& subMesh : shared.m_SubMeshes)
        {
            // The sub-mesh is reported but not altered. GetSubMeshDrawRange repeats the test and
            // returns no indices for it.
            if (!IsSubMeshInRange(subMesh))
            {
                PostLogMessageFormat("", 0, kLogModeWarning, GetInstanceID(),
                                     "Mesh '%s': a sub-mesh's index range lies outside its index buffer or vertices; it draws nothing",
                                     GetName());
                // One warning for the mesh is enough, however many of its sub-meshes are out of
                // range.
                break;
            }
        }
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Mesh)

void ProvideMeshClassImplementation()
{
    // Gives the engine's class table what it needs to create a Mesh from its class id: a factory
    // and the object size.
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<Mesh>;
    implementation.size = int32_t(sizeof(Mesh));
    ProvideEngineClassImplementation(ClassID::Mesh, implementation);
}
