#pragma once
// The skinned mesh renderer: draws a mesh deformed by bones and blend shapes. It keeps the stored
// settings (mesh, bones, root bone, bones per vertex, off-screen updating, skinned motion vectors,
// local bounds, blend-shape weights), binds itself to an Animator when its bones come from the
// Animator's skeleton rather than from transforms, owns the device buffers that receive the skinned
// vertices, computes its bounds and adds render nodes that draw the skinned vertices.
//
// Skin preparation (SkinPreparation.h) and the skinned renderer manager read and write the run-time
// state through GetSkinState(); every change of the binding or the skeleton index array waits on the
// skin-matrix fence first.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Utilities/dynamic_array.h"

class Animator;
class GfxBuffer;
class GPUSkinPoseBuffer;
class Matrix4x4f;
class Mesh;
struct MinMaxAABB;

// The compute pose buffer a renderer owns for compute skinning: the bone count it was made for and
// the buffer.
struct SkinComputePoseHolder
{
    int32_t boneCount = 0;
    GfxBuffer* buffer = nullptr;
};

// The renderer's run-time state, in declaration order.
struct SkinnedMeshRendererSkinState
{
    // The job computing this renderer's skin matrices from an Animator; empty when none is pending.
    JobFence skinMatrixFence;
    // The device geometry job writing this renderer's skinned vertices; 0 when none is open.
    uint32_t geometryJob = 0;
    // The resolved mesh of m_Mesh (not owned).
    Mesh* cachedMesh = nullptr;
    // The Animator binding: the skeleton index of every bone, the root's, and the Animator (not
    // owned) that supplies the skeleton.
    dynamic_array<uint16_t> skeletonIndices{kMemDynamicArray};
    uint16_t rootSkeletonIndex = 0;
    Animator* animator = nullptr;
    // The cached mesh's blend-shape channel count (0 without a mesh).
    uint32_t blendShapeChannelCount = 0;
    // This frame's skinned vertices, and last frame's (kept for skinned motion vectors); owned.
    GfxBuffer* skinnedVertexBuffer = nullptr;
    GfxBuffer* previousSkinnedVertexBuffer = nullptr;
    // Skinned vertices made for a consumer other than the device.
    dynamic_array<uint8_t> cpuOutput{kMemDynamicArray};
    // The cached mesh's vertex channel mask.
    uint32_t channelMask = 0;
    // Set when the renderer becomes visible, cleared whenever a skin record is prepared.
    bool skinBeforeDrawing = false;
    // Attached by a cloth module (none exists here): null.
    void* clothHandle = nullptr;
    // The device pose buffer and the compute pose buffer holder; owned.
    GPUSkinPoseBuffer* devicePoseBuffer = nullptr;
    SkinComputePoseHolder* computePoseHolder = nullptr;
    // The renderer's slot in the skinned renderer manager; -1 when not registered.
    int32_t managerIndex = -1;
};

class SkinnedMeshRenderer : public Renderer
{
public:
    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(SkinnedMeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SkinnedMeshRenderer); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Deactivate(int operation) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void StorePreviousMatrix(int frame) override;

    // The render node of the skinned vertices: -1 without a cached mesh or when skinning now fails.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;
    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override { return AddAsRenderNode(queue, context); }
    // Draws a node of the skinned vertices (the motion-vector draw passes true); the node's draw and
    // motion-vector draw callbacks call it.
    static void DrawSkinnedNode(const RenderNode* nodes, int nodeIndex, uint32_t requiredChannels, int subMeshIndex, bool motionVectors);

    // Stored settings.
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    int32_t GetMeshID() const { return m_Mesh; }
    void SetBones(const int32_t* instanceIDs, size_t count);
    void SetBones(const dynamic_array<int32_t>& instanceIDs) { SetBones(instanceIDs.data(), instanceIDs.size()); }
    const dynamic_array<int32_t>& GetBones() const { return m_Bones; }
    int32_t GetRootBoneID() const { return m_RootBone; }
    void SetRootBoneID(int32_t instanceID) { m_RootBone = instanceID; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool value) { m_SkinnedMotionVectors = value; }
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t value) { m_Quality = value; }
    // m_Quality, or the current quality level's "blendWeights" when it is 0.
    int GetEffectiveBonesPerVertex() const;
    // Explicit local bounds in the root's space: m_AABB, m_DirtyAABB cleared, the manager told.
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetStoredAABB() const { return m_AABB; }
    // The stored bounds alone (no manager notification): the manager's bounds jobs write them.
    void SetStoredAABB(const AABB& bounds) { m_AABB = bounds; }
    bool GetDirtyAABB() const { return m_DirtyAABB; }
    void SetDirtyAABB(bool value) { m_DirtyAABB = value; }

    // Blend shapes: a read past the weights or the channels gives 0; a write at or beyond the channel
    // count logs "Array index (%d) is out of bounds (size=%d)" and changes nothing.
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float value);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // The loaded transform of m_RootBone, else the transform the renderer is drawn by.
    Transform& GetRootBone() const;
    int GetBindPoseCount() const;

    // Resolves m_Mesh, moves the mesh-user link, takes the channel count and clears the binding.
    void UpdateCachedMesh();
    // Binds the bones to the skeleton of the Animator on this game object or its parents by the
    // mesh's bone name hashes.
    void BindToAnimator();
    void ClearAnimatorBinding();
    // The main-thread update of the world matrix and bounds.
    void UpdateTransformInfo();
    // The box of the bones' vertex bounds under the matrices; false without a mesh, when the weights
    // name bones at or beyond n or when the mesh has fewer than n bone boxes.
    bool CalculateBoneBounds(const Matrix4x4f* boneMatrices, int n, MinMaxAABB& out) const;
    // The bones' bounds in the root's space; false when the bone matrices cannot be had.
    bool CalculateRootSpaceAABB(MinMaxAABB& out);

    SkinnedMeshRendererSkinState& GetSkinState() { return m_Skin; }
    const SkinnedMeshRendererSkinState& GetSkinState() const { return m_Skin; }
    Mesh* GetCachedMesh() const { return m_Skin.cachedMesh; }
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_Skin.skinnedVertexBuffer; }
    void SetSkinnedVertexBuffer(GfxBuffer* buffer) { m_Skin.skinnedVertexBuffer = buffer; }
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const { return m_Skin.previousSkinnedVertexBuffer; }
    void SetPreviousSkinnedVertexBuffer(GfxBuffer* buffer) { m_Skin.previousSkinnedVertexBuffer = buffer; }
    void SwapSkinnedVertexBuffers();
    // Waits for the pending skin-matrix job, if any.
    void SyncSkinMatrixFence();

    // The mesh messages: a modified mesh tells the manager; a deleted one is forgotten.
    void OnMeshModified();
    void OnMeshDeleted();

    const ListNode<Component>& GetMeshUserNode() const { return m_MeshNode; }

protected:
    void DidAddToScene() override;
    void WillRemoveFromScene() override;

private:
    static void OnAnimatorEvent(void* userData, Object* sender, int kind);

    SkinnedMeshRendererSkinState m_Skin;
    int32_t m_Mesh = 0;
    dynamic_array<int32_t> m_Bones{kMemDynamicArray};
    int32_t m_RootBone = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    ListNode<Component> m_MeshNode;
};

// The class's type callbacks: the manager, the mesh messages, the field renames, the blend-shape
// binding, the "PostLateUpdate/UpdateAllSkinnedMeshes" step and renderer kind 2's node preparation;
// and their removal at clean-up.
void ProvideSkinnedMeshRendererClassImplementation();
