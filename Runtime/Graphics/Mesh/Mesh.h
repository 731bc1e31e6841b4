#pragma once
// The mesh asset: vertex data, an index buffer split into sub-meshes, bounds, skinning data and blend
// shapes. Its geometry lives in a counted SharedMeshData block that renderers and jobs keep reading
// while the mesh is changed: every change first makes the block private (copy on write).
#include <atomic>
#include <cstdint>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class Component;
class MeshVertexFormat;
struct MeshDrawBuffers;
struct MessageDescriptor;

// One block per distinct geometry, counted atomically; holders of an old block keep an unchanged
// snapshot.
class SharedMeshData
{
public:
    explicit SharedMeshData(MemLabelId label);
    // A deep copy (reference count 1).
    SharedMeshData(const SharedMeshData& other, MemLabelId label);
    SharedMeshData& operator=(const SharedMeshData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference and frees the block at zero.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    MemLabelId m_Label;
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPoses;
    dynamic_array<BoneWeights4> m_BoneWeights;
    dynamic_array<BoneWeights2> m_TwoBoneWeights;
    dynamic_array<int32_t> m_OneBoneIndices;
    int32_t m_IndexFormat = kIndexFormat16;
    // The indices went to the device and their CPU copy was dropped; the sub-mesh ranges were checked
    // before (those out of range were emptied), so an empty index buffer does not empty them.
    bool m_IndicesReleased = false;

    // Only Release destroys a block.
    ~SharedMeshData() = default;

private:
    std::atomic<int> m_RefCount{1};
};

// The mesh's GPU side: the index buffer, up to four vertex-stream buffers with their strides and the
// shared vertex format of the layout. Shared by the mesh and every render node that draws it; the
// streams in use are a prefix (gathering stops at the first null buffer). Device buffers inside are
// created and deleted by the mesh only, on the main thread.
class MeshBuffers
{
public:
    explicit MeshBuffers(MemLabelId label) : m_Label(label) {}
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference and frees the record under its own label at zero (deleting its device
    // buffers first when the owner handed them over).
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetLabel() const { return m_Label; }
    // The owner moved to a new record while render nodes still hold this one: the last release
    // deletes the device buffers inside (on the main thread, where nodes are released).
    void DeleteBuffersOnLastRelease() { m_DeleteBuffersOnLastRelease = true; }

    void ReleaseIndexBuffer();
    // Deletes the stream's buffer; the slot becomes (null, 0).
    void ReleaseVertexStream(int stream);
    // The index buffer, the four streams, and forgets the vertex format.
    void ReleaseAll();
    // Updates the index buffer in place when its descriptor equals the new one and it is dynamic,
    // else deletes it and creates a new one from the data.
    void UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags);

    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams];
    MeshVertexFormat* vertexFormat = nullptr;

private:
    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    bool m_DeleteBuffersOnLastRelease = false;
};

// True when two buffer descriptors describe the same buffer.
bool BufferDescsEqual(const GfxBufferDesc& a, const GfxBufferDesc& b);

// The physics meshes cooked from a mesh, shared by the mesh colliders that use the mesh as it is,
// and the baked bytes they are read from. Without a physics module nothing is cooked: the handles
// stay null.
class Mesh;
struct MeshCollisionData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    bool needsRecook = false;
    // Cooked bytes as stored with the mesh: read ones become kit meshes when the mesh wakes up;
    // baked ones (content building) are written with the mesh.
    dynamic_array<uint8_t> bakedConvex{kMemResource};
    dynamic_array<uint8_t> bakedTriangles{kMemResource};

    void MarkNeedsRecook()
    {
        if (convexMesh != nullptr || triangleMesh != nullptr)
            needsRecook = true;
    }
    // Turns read baked bytes into kit meshes through the physics module (each only when not cached
    // yet) and drops the bytes.
    void CreateFromBakedBytes();
    // Cooks the cached kit meshes now for the mesh usage flags' bits: 4 triangles, 2 convex.
    void PrebakeFromMeshFlags(Mesh& mesh);
    // Releases the cached kit meshes through the physics module.
    void Cleanup();
};

// Told when a mesh goes away (gone) or its bounds change (changed).
struct MeshListener
{
    explicit MeshListener(void* userData = nullptr) : node(this), userData(userData) {}
    void (*gone)(MeshListener& listener) = nullptr;
    void (*changed)(MeshListener& listener) = nullptr;
    ListNode<MeshListener> node;
    void* userData;
};

enum MeshDirtyFlags : uint8_t
{
    kMeshVerticesDirty = 1 << 0,
    kMeshIndicesDirty = 1 << 1,
    // Copied into every buffer descriptor the mesh makes: dynamic usage.
    kMeshDynamicBuffers = 1 << 2,
};

// The draw range of a sub-mesh as the device sees it.
struct MeshSubMeshDrawRange
{
    GfxPrimitiveType topology;
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// True when the sub-mesh's index range lies inside the block's index buffer and its indices inside
// the vertex count (an empty sub-mesh always is); every draw of a sub-mesh checks it.
bool IsSubMeshInRange(const SharedMeshData& data, const SubMesh& subMesh);
// The device's range of a sub-mesh: its triangle-list copy where the topology asks for one (a strip
// under tessellation programs, quads without), else its own indices; nothing (0 indices) for a
// sub-mesh out of range.
MeshSubMeshDrawRange GetSubMeshDrawRange(const SharedMeshData& data, size_t index, bool tessellationActive);

class Mesh : public NamedObject
{
public:
    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    const TypeRecord* GetType() const override { return TYPEOF(Mesh); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Mesh); }
    bool AnswersBaseQuery() const override { return true; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Shared data ----
    // Adds a reference for a reader (released with SharedMeshData::Release).
    SharedMeshData* AcquireSharedMeshData();
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    SharedMeshData& GetWritableSharedData() { UnshareMeshData(); return *m_SharedData; }
    // Makes the shared block private when others hold it.
    void UnshareMeshData();
    MeshBuffers* GetMeshBuffers() const { return m_Buffers; }

    // ---- Upload ----
    // Makes the channels fetchable, uploads changed data, and (when the mesh is not readable and not
    // skinned) frees the CPU copy it does not keep. markNoLongerReadable clears the readable flag first.
    void UploadMeshData(bool markNoLongerReadable);
    // Creates or updates the GPU buffers of what changed since the last upload.
    void UploadBuffers();
    // Fills what a direct draw needs; uploads first when the mesh is readable or keeps its vertices.
    // With append, the streams go behind those already in the record. False when there is nothing
    // to draw.
    [[nodiscard]] bool GetMeshBuffers(MeshDrawBuffers& out, uint32_t requiredChannels, const Mesh* additionalStreams = nullptr,
                                      bool append = false);
    // Channels stored in a format the device cannot fetch become Float.
    void ValidateVertexFormats();
    // Moves to a fresh buffers record when render nodes still hold the current one.
    void UnshareMeshBuffers();
    // The device copy of the bone weights for 1, 2 or 4 bones per vertex (GetBoneWeights' forms, 4, 16
    // or 32 bytes a vertex), made on first request; null without bone weights, for another count, or
    // when the mesh's buffers cannot be drawn. Dropped when the vertices are uploaded again or the
    // skinning caches are cleared.
    GfxBuffer* GetSkinBuffer(int bonesPerVertex);
    // Deletes the skin buffers through the device.
    void ReleaseSkinBuffers();

    // ---- Vertices ----
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->m_VertexData.GetChannelMask(); }
    VertexStreamsLayout GetStreamLayout() const;
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t rebuildChannels, const VertexAttributeFormats& formats,
                        const VertexStreamsLayout& streams);
    void ResizeVertices(uint32_t count, uint32_t channels);
    void AddChannel(int channel);
    void AddChannel(int channel, uint32_t format, uint32_t dimension);
    void RemoveChannel(int channel);
    void ExtractPositions(float* outXYZ) const;
    void ExtractColors32(uint8_t* outRGBA) const;
    // The channel's address in the first vertex and the stream stride when it has the format and at
    // least the dimension; else null and stride 0.
    uint8_t* GetChannelPointerChecked(int channel, uint32_t format, uint32_t minDimension, uint32_t& outStride);

    // ---- Indices and sub-meshes ----
    int GetIndexFormat() const { return m_SharedData->m_IndexFormat; }
    size_t GetSubMeshCount() const { return m_SharedData->m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_SharedData->m_SubMeshes[index]; }
    const void* GetSubMeshIndexData(size_t index) const;
    uint32_t GetTotalIndexCount() const;
    void SwapIndexEndianness();
    bool AreIndicesInRange(uint32_t vertexCount) const;
    void RecalculateSubMeshVertexRange(size_t index);
    MeshSubMeshDrawRange GetSubMeshDrawRange(size_t index, bool tessellationActive) const;
    // True when the sub-mesh's index range lies inside the index buffer and its vertices inside the
    // vertex count; other sub-meshes count as empty.
    bool IsSubMeshInRange(const SubMesh& subMesh) const;

    // ---- Bounds ----
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    void RecalculateBounds();
    void RecalculateSubMeshBounds(size_t index);

    // ---- Changes ----
    void Clear(bool keepVertexLayout);
    void NotifyMeshModified(uint32_t changedChannels, bool indicesChanged);
    void ClearSkinningCaches();
    // This mesh becomes the source transformed by the matrix: positions as points, normals by the
    // inverse transpose and tangents by the matrix (both normalised), the rest copied.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // ---- Skinning data ----
    // Count 0 removes the bone weights; any other count must be the vertex count (else an error and
    // false, nothing changed but the skinning caches).
    [[nodiscard]] bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    // Every bone index of every vertex is at least 0 and below the bone count (the result cached).
    bool GetMaxBoneIndexValid(int boneCount);
    // One box per bind pose in bone space, built on first use; empty (with an error) when a bone
    // index is out of range.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();
    // The weights for 4 influences per vertex (BoneWeights4), 2 (BoneWeights2, renormalised) or 1
    // (the first bone index); null without bone weights or for another count.
    const void* GetBoneWeights(int influences);
    const dynamic_array<Matrix4x4f>& GetBindposes() const { return m_SharedData->m_BindPoses; }
    void SetBindposes(const Matrix4x4f* poses, uint32_t count);

    // ---- Script access ----
    // Positions: refused (error, false) when fewer than the vertices the indices use; the vertex
    // count follows the array.
    bool SetVertices(const Vector3f* positions, uint32_t count);
    // Channel setters: count 0 (or no values) removes the channel; a count other than the vertex
    // count logs the out-of-bounds error and changes nothing.
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const float* rgba, uint32_t count);
    void SetColors32(const uint8_t* rgba, uint32_t count);
    void SetUVs(int uvIndex, const float* values, int dimension, uint32_t count);
    void RecalculateNormals();
    // The owner a script instance of this mesh was made for (0: none).
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int32_t id) { m_OwnerInstanceID = id; }

    // ---- Index access ----
    // Result codes of AppendSubMeshTriangles.
    enum { kTrianglesOutOfRange = 1, kTrianglesNotTriangles = 4, kTrianglesDone = 8 };
    int AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    bool AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex);
    bool GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex);
    void GetAllTriangles(dynamic_array<uint32_t>& out);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex);
    enum IndexOptions : uint32_t
    {
        kIndicesSource16 = 1,
        kIndicesRecook = 4,
        kIndicesResizeOnly = 8,
        kIndicesWholeMesh = 0x10,
        kIndicesNoBounds = 0x20,
        kIndicesNoValidation = 0x40,
    };
    [[nodiscard]] bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int topology, bool calculateBounds, uint32_t baseVertex);
    [[nodiscard]] bool SetIndicesWithOptions(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t options, uint32_t baseVertex);
    void WriteSubMeshIndices(uint32_t subMesh, uint32_t count, const void* indices, int topology, uint32_t options);
    void SetSubMeshCount(size_t count, bool recalculateBounds);
    uint64_t GetPrimitiveCount() const;

    // ---- Users and listeners ----
    void AddUser(ListNode<Component>& node) { m_Users.push_back(node); }
    // Renderers join at the front of the list.
    void AddUserAtFront(ListNode<Component>& node) { m_Users.push_front(node); }
    void AddListener(MeshListener& listener) { m_Listeners.push_back(listener.node); }

    // ---- State ----
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags(uint8_t flags) { m_DirtyFlags = (uint8_t)(m_DirtyFlags & ~flags); }
    // Later uploads update the buffers in place instead of re-creating them.
    void MarkDynamic() { m_DirtyFlags |= kMeshDynamicBuffers; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint32_t GetMeshID() const { return m_MeshID; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    MeshCollisionData& GetCollisionData() { return m_CollisionData; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

private:
    void SendToUsers(const MessageDescriptor& message);
    // Deletes the device buffers (when a device exists) and drops the mesh's reference.
    void ReleaseMeshBuffers();
    // Appends the triangle-list form of every strip and quad sub-mesh behind a copy of the index
    // buffer; false when no sub-mesh needs one.
    bool BuildTriangleListIndices(dynamic_array<uint8_t>& out);
    AABB CalculateSubMeshBounds(const SubMesh& subMesh) const;
    template<class TransferFunction>
    void TransferLegacyChannels(TransferFunction& transfer);

    SharedMeshData* m_SharedData;
    MeshBuffers* m_Buffers;
    // The skin buffers for four, two and one bone per vertex.
    GfxBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr};
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_BoneBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_HighestBoneIndex = -1;
    MeshCollisionData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    int32_t m_OwnerInstanceID = 0;
    List<Component> m_Users;
    List<MeshListener> m_Listeners;
};

// Hands the class's factory to the object model; call before the engine classes are registered.
void ProvideMeshClassImplementation();
