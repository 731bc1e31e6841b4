/*
 * Turns a skinned mesh and its bones into render nodes, with bounds, that draw already skinned
 * vertices. Mesh changes pass through UpdateCachedMesh, which drops the Animator binding;
 * BindToAnimator builds a new one. UpdateTransformInfo sets the world matrix and bounds, and
 * AddAsRenderNode skins if needed and hands the vertex buffers to a node that DrawSkinnedNode
 * later draws. The renderer, SkinPreparation and the manager share m_Skin, so a pending
 * skin-matrix job must be waited for before the binding changes. Two vertex buffers trade places
 * when StorePreviousMatrix runs with skinned motion vectors on.
 */
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"

#include <cstring>

#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // May return null, so callers here test the result before use.
    SkinnedMeshRendererManager* SmrManager() { return GetSkinnedMeshRendererManager(); }

    void SmrMarkChanged(SkinnedMeshRenderer& renderer)
    {
        if (SkinnedMeshRendererManager* manager = SmrManager())
            manager->MarkChanged(renderer);
    }

    // The Animator's type record, found by name: this library does not see the animation module.
    const TypeRecord* SmrAnimatorType()
    {
        static const TypeRecord* type = nullptr;
        // Only a successful lookup is kept: while the type is not registered, the next call
        // searches again.
        if (type == nullptr)
            type = FindTypeByName("Animator");
        return type;
    }

    Component* SmrFindInParents(Transform* transform, const TypeRecord* type)
    {
        // The walk starts at the transform itself, so a component on the same game object wins
        // over one on a parent. A null type ends the loop at once and gives null.
        for (Transform* t = transform; t != nullptr && type != nullptr; t = t->GetParent())
            if (GameObject* go = t->GetGameObjectPtr())
                if (Component* found = go->QueryComponent(type))
                    return found;
        return nullptr;
    }

    // A bone-matrix buffer of n entries, 16-byte aligned, from the temporary allocator.
    typedef dynamic_array<Matrix4x4f, 16> SmrMatrixArray;

    // The node callbacks: the draw's extra argument points to the channel mask the pass reads.
    uint32_t SmrNodeChannels(const RenderNode& node, void* extra)
    {
        // Without a mask from the pass, the mesh's whole channel set is asked for, or 0 when the
        // node has no data or mesh.
        if (extra != nullptr)
            return *static_cast<const uint32_t*>(extra);
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
        return data != nullptr && data->sharedMesh != nullptr ? data->sharedMesh->m_VertexData.GetChannelMask() : 0;
    }
    void SmrDrawNode(const RenderNode* nodes, int nodeIndex, int subMeshIndex, void* extra)
    {
        SkinnedMeshRenderer::DrawSkinnedNode(nodes, nodeIndex, SmrNodeChannels(nodes[nodeIndex], extra), subMeshIndex, false);
    }
    // Differs from SmrDrawNode only in the last argument, which makes GetDrawBuffers choose the
    // buffers for motion vectors.
    void SmrDrawMotionNode(const RenderNode* nodes, int nodeIndex, int subMeshIndex, void* extra)
    {
        SkinnedMeshRenderer::DrawSkinnedNode(nodes, nodeIndex, SmrNodeChannels(nodes[nodeIndex], extra), subMeshIndex, true);
    }

    // ---- Messages --------------------------------------------------------------------------------

    void SmrOnMeshModified(Component* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified(); }
    void SmrOnMeshDeleted(Component* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted(); }

    void InitializeSkinnedMeshRendererClass()
    {
        // The manager is created before the handlers and the update step that reach it are
        // installed.
        SkinnedMeshRendererManager::Create();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(SkinnedMeshRenderer), kOnDidModifyMeshMessage, &SmrOnMeshModified, nullptr);
        table.RegisterHandler(TYPEOF(SkinnedMeshRenderer), kOnDidModifyMeshDeleteMessage, &SmrOnMeshDeleted, TYPEOF(Mesh));
        // Lets data stored under the name m_LodMesh load into the field m_Mesh.
        RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
        RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
        RegisterBlendshapePropertyBinding();
        InstallUpdateAllSkinnedMeshesStep();
    }

    void CleanupSkinnedMeshRendererClass()
    {
        // The update step goes before the manager is destroyed, so it cannot run without one.
        RemoveUpdateAllSkinnedMeshesStep();
        UnregisterBlendshapePropertyBinding();
        SkinnedMeshRendererManager::Destroy();
    }
}

// The mesh node is built with this renderer as its owner but stays unlinked until UpdateCachedMesh
// finds a mesh.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSkinnedMesh, label, mode), m_BlendShapeWeights(label), m_MeshNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A pending job may still use m_Skin, so the wait comes before any member is torn down.
    SyncSkinMatrixFence();
    // The renderer base leaves the scene after this part is gone: the manager lets go here.
    if (m_Skin.managerIndex != -1)
        if (SkinnedMeshRendererManager* manager = SmrManager())
            manager->RemoveRenderer(*this);
    // The callback is found by the same function and user data that BindToAnimator registered.
    // Left in place, it would let the Animator call into a destroyed renderer.
    if (m_Skin.animator != nullptr)
        Object::RemoveEventCallback(reinterpret_cast<Object*>(m_Skin.animator), &OnAnimatorEvent, this);
    m_MeshNode.RemoveFromList();
}

// Releases the device objects while the device can still be reached, then clears every pointer, so
// a later look at m_Skin finds null rather than a deleted buffer.
void SkinnedMeshRenderer::CleanupBeforeDelete()
{
    m_MeshNode.RemoveFromList();
    if (GfxDevice* device = GetGfxDevicePointer())
    {
        // An open geometry job may still write the buffer that is deleted below.
        if (m_Skin.geometryJob != 0)
            device->EndGeometryJob(m_Skin.geometryJob);
        if (m_Skin.devicePoseBuffer != nullptr)
            device->DeleteGPUSkinPoseBuffer(m_Skin.devicePoseBuffer);
        if (m_Skin.computePoseHolder != nullptr && m_Skin.computePoseHolder->buffer != nullptr)
            device->DeleteBuffer(m_Skin.computePoseHolder->buffer);
        if (m_Skin.skinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_Skin.skinnedVertexBuffer);
        if (m_Skin.previousSkinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_Skin.previousSkinnedVertexBuffer);
    }
    m_Skin.geometryJob = 0;
    m_Skin.devicePoseBuffer = nullptr;
    // The holder is plain memory and not a device object, so it is freed even when there is no
    // device; its buffer was deleted above.
    if (m_Skin.computePoseHolder != nullptr)
        VELTO_DELETE(m_Skin.computePoseHolder, kMemGfxDevice);
    m_Skin.computePoseHolder = nullptr;
    m_Skin.skinnedVertexBuffer = nullptr;
    m_Skin.previousSkinnedVertexBuffer = nullptr;
    Renderer::CleanupBeforeDelete();
}

// Can run more than once on the same object: the pose buffer and the compute holder are made only
// when absent, while the mesh link and manager entry are refreshed each time.
void SkinnedMeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (m_Skin.devicePoseBuffer == nullptr && device != nullptr)
        m_Skin.devicePoseBuffer = device->CreateGPUSkinPoseBuffer();
    // The holder starts with a null buffer and a bone count of 0, and exists only where compute
    // shaders are supported.
    if (m_Skin.computePoseHolder == nullptr && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
        m_Skin.computePoseHolder = VELTO_NEW(SkinComputePoseHolder, kMemGfxDevice);
    Renderer::AwakeAfterLoad(mode);
    // Runs before the manager is told, so that the manager finds the newly resolved mesh and
    // channel count.
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->RendererChanged(*this);
    // Re-created on demand.
    if (m_Skin.previousSkinnedVertexBuffer != nullptr && device != nullptr)
        device->DeleteBuffer(m_Skin.previousSkinnedVertexBuffer);
    m_Skin.previousSkinnedVertexBuffer = nullptr;
}

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->RendererChanged(*this);
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB();
}

// Dropping the binding also takes this renderer's callback off the Animator.
void SkinnedMeshRenderer::Deactivate(int operation)
{
    Renderer::Deactivate(operation);
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    // The vertices may be stale after a time off screen. While this is set, AddAsRenderNode skins
    // at once rather than draw what the buffer holds.
    m_Skin.skinBeforeDrawing = true;
    // The matrix and bounds follow transforms other than the renderer's own.
    if (m_UpdateWhenOffscreen || m_RootBone != 0)
        GetRendererUpdateManager().MarkDirty(*this);
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::DidAddToScene()
{
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::WillRemoveFromScene()
{
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->RemoveRenderer(*this);
}

// With skinned motion vectors off there is no swap, and the same buffer stays current from frame
// to frame.
void SkinnedMeshRenderer::StorePreviousMatrix(int frame)
{
    Renderer::StorePreviousMatrix(frame);
    if (m_SkinnedMotionVectors)
        SwapSkinnedVertexBuffers();
}

// Trades pointers and copies no vertices. Starting with A current and no previous buffer, the
// first swap leaves current null and A previous, which makes AddAsRenderNode skin. If that fills
// B, the next swap makes B previous and A current again; A holds the older vertices until skinning
// writes it.
void SkinnedMeshRenderer::SwapSkinnedVertexBuffers()
{
    GfxBuffer* current = m_Skin.skinnedVertexBuffer;
    m_Skin.skinnedVertexBuffer = m_Skin.previousSkinnedVertexBuffer;
    m_Skin.previousSkinnedVertexBuffer = current;
}

// Code that changes skeletonIndices calls this first, because the job computing skin matrices may
// still be reading them.
void SkinnedMeshRenderer::SyncSkinMatrixFence()
{
    if (!m_Skin.skinMatrixFence.IsEmpty())
        SyncFence(m_Skin.skinMatrixFence);
}

// ---- Stored settings -----------------------------------------------------------------------------

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    SmrMarkChanged(*this);
    // The mesh is kept as an instance ID, with 0 for none; the pointer in m_Skin is only a cache
    // of what that ID resolves to.
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

Mesh* SkinnedMeshRenderer::GetMesh() const { return PPtr<Mesh>(m_Mesh).Resolve(); }

// An empty list is accepted and leaves any Animator binding alone, since without bone transforms
// the skeleton supplies the matrices. The pointer is not read when count is 0.
void SkinnedMeshRenderer::SetBones(const int32_t* instanceIDs, size_t count)
{
    SmrMarkChanged(*this);
    m_Bones.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(m_Bones.data(), instanceIDs, count * sizeof(int32_t));
    // The bones now come from transforms.
    if (count != 0)
        ClearAnimatorBinding();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    m_UpdateWhenOffscreen = value;
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->SetUpdateWhenOffscreen(*this, value);
}

int SkinnedMeshRenderer::GetEffectiveBonesPerVertex() const
{
    if (m_Quality != 0)
        return m_Quality;
    // Without quality settings, the default of a freshly constructed QualitySetting is used.
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().blendWeights : QualitySetting().blendWeights;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    // Explicit bounds count as final: with the flag cleared, UpdateTransformInfo uses them and
    // does not compute its own.
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = SmrManager())
        manager->SetLocalAABB(*this, bounds);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The weight array and the channel count can differ. With 5 stored weights and a mesh of 3
    // channels, index 4 reads as 0 although a weight is stored there.
    const uint32_t size = uint32_t(m_BlendShapeWeights.size());
    return index < std::min(size, m_Skin.blendShapeChannelCount) ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    const uint32_t count = m_Skin.blendShapeChannelCount;
    if (index >= count)
    {
        ErrorString(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(count)).c_str());
        return;
    }
    // Weights are allocated on the first write that needs them, for all channels at once. With 3
    // channels and no weights, setting index 1 to 50 gives 0, 50, 0.
    if (m_BlendShapeWeights.size() < size_t(index) + 1)
        m_BlendShapeWeights.resize_initialized(count, 0.0f);
    m_BlendShapeWeights[index] = value;
}

Transform& SkinnedMeshRenderer::GetRootBone() const
{
    // The ID may name nothing loaded or an object of another type, so the type is checked before
    // the cast. The fallback means a caller always gets a transform.
    if (Object* found = FindLoadedObject(m_RootBone))
        if (found->Is(TYPEOF(Transform)))
            return *static_cast<Transform*>(found);
    return GetSourceTransform();
}

int SkinnedMeshRenderer::GetBindPoseCount() const { return m_Skin.cachedMesh != nullptr ? int(m_Skin.cachedMesh->GetBindposes().size()) : 0; }

// ---- Mesh and Animator binding -------------------------------------------------------------------

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>(m_Mesh).Resolve();
    // The user link moves only when the mesh differs, so that this renderer is listed with one
    // mesh at a time.
    if (mesh != m_Skin.cachedMesh)
    {
        m_Skin.cachedMesh = mesh;
        NotifySceneNodeChanged();
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddUserAtFront(m_MeshNode);
    }
    // Refreshed even for the same mesh, whose channels may have changed since the last call.
    m_Skin.blendShapeChannelCount = mesh != nullptr ? uint32_t(mesh->GetBlendShapeData().channels.size()) : 0;
    m_Skin.channelMask = mesh != nullptr ? mesh->GetAvailableChannels() : 0;
    // The skeleton indices follow the old mesh's bone order, so they cannot be kept.
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::OnMeshModified() { SmrMarkChanged(*this); }

// Forgets the pointer without resolving m_Mesh, which keeps its ID. A channel count of 0 makes
// weight reads give 0, while the stored weights remain.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    SmrMarkChanged(*this);
    m_Skin.cachedMesh = nullptr;
    m_Skin.blendShapeChannelCount = 0;
}

// The user data is the renderer that BindToAnimator passed when it registered.
void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int kind)
{
    // The Animator clears its evaluation (its clean-up does), or is deleted without a clean-up: the
    // binding must not outlive it.
    if (kind == kObjectEventAnimatorClearEvaluation || kind == kObjectEventWillDestroy)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

// The Animator pointer is needed to remove the callback, so it is cleared after that. The wait
// comes before the index array is freed, since the job may still read it. Calling this with no
// binding does nothing.
void SkinnedMeshRenderer::ClearAnimatorBinding()
{
    if (m_Skin.animator == nullptr)
        return;
    Object::RemoveEventCallback(reinterpret_cast<Object*>(m_Skin.animator), &OnAnimatorEvent, this);
    SyncSkinMatrixFence();
    m_Skin.skeletonIndices.clear_dealloc();
    m_Skin.animator = nullptr;
    SmrMarkChanged(*this);
}

// A complete binding has both an Animator and one skeleton index per bind pose. Every return after
// the Animator is remembered leaves skeletonIndices empty, so a non-null Animator alone does not
// mean that the bones were found.
void SkinnedMeshRenderer::BindToAnimator()
{
    ClearAnimatorBinding();
    Mesh* mesh = m_Skin.cachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    const size_t bindPoseCount = mesh->GetBindposes().size();
    // Bone i is described by hash i and bind pose i, so lists of different length, such as 20
    // hashes and 21 poses, cannot be matched.
    if (hashes.size() != bindPoseCount)
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    Component* found = SmrFindInParents(own, SmrAnimatorType());
    if (found == nullptr)
        return;
    m_Skin.animator = reinterpret_cast<Animator*>(found);
    // Listened to from the moment it is remembered: a binding left half made (below) must not outlive
    // the Animator, whose clean-up sends the event.
    if (!Object::AddEventCallback(found, &OnAnimatorEvent, this))
    {
        m_Skin.animator = nullptr;
        return;
    }
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    SyncSkinMatrixFence();

    // Index 0 stands when the Animator sits on the renderer's own game object; otherwise the root
    // has to be looked up by hash.
    uint16_t rootIndex = 0;
    if (found->GetGameObjectPtr() != GetGameObjectPtr())
    {
        uint32_t hash = mesh->GetRootBoneNameHash();
        // A mesh without a root bone hash falls back to the CRC32 of the renderer's path relative
        // to the Animator's transform.
        if (hash == 0 && own != nullptr)
        {
            const core::string path = GetTransformPath(*own, found->GetGameObject().QueryComponent<Transform>());
            hash = CRCDone(CRCFeed(CRCBegin(), path.c_str(), path.size()));
        }
        if (hash == 0)
            return;
        if (!animation->GetSkeletonBoneIndices(*m_Skin.animator, &hash, 1, &rootIndex, true))
            return;
    }
    m_Skin.rootSkeletonIndex = rootIndex;
    // The lookup writes straight into the array, so it must have its full size first. Its elements
    // are not initialized, so a failed lookup discards the whole array.
    m_Skin.skeletonIndices.resize_uninitialized(bindPoseCount);
    if (!animation->GetSkeletonBoneIndices(*m_Skin.animator, hashes.data(), int(bindPoseCount), m_Skin.skeletonIndices.data(), true))
        m_Skin.skeletonIndices.clear_dealloc();
}

// ---- Bounds --------------------------------------------------------------------------------------

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, int n, MinMaxAABB& out) const
{
    Mesh* mesh = m_Skin.cachedMesh;
    // Checked before any box is used: a weight naming a bone at or beyond n would have no matrix.
    if (mesh == nullptr || !mesh->GetMaxBoneIndexValid(n))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    // A negative n is compared as 0, because casting -1 to size_t would give a huge number.
    if (boxes.size() < size_t(n < 0 ? 0 : n))
        return false;
    MinMaxAABB result;
    for (int i = 0; i < n; ++i)
    {
        const MinMaxAABB& box = boxes[size_t(i)];
        // A minimum above the maximum marks an empty box, a bone with no vertices to bound.
        // Including it would distort the result.
        if (box.m_Min.x > box.m_Max.x || box.m_Min.y > box.m_Max.y || box.m_Min.z > box.m_Max.z)
            continue;
        AABB placed;
        // Each box is placed by its bone's matrix and both corners are added. A box centred at
        // (0,1,0) with extent 0.5, moved by 2 along x, adds (1.5,0.5,-0.5) and (2.5,1.5,0.5).
        TransformAABB(box.ToAABB(), boneMatrices[i], placed);
        result.Encapsulate(placed.m_Center - placed.m_Extent);
        result.Encapsulate(placed.m_Center + placed.m_Extent);
    }
    // Written only on success, so a failed call leaves the caller's box as it was.
    out = result;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootSpaceAABB(MinMaxAABB& out)
{
    const int n = GetBindPoseCount();
    SmrMatrixArray matrices(size_t(n), kMemTempAlloc);
    if (!GetBoneWorldMatrices(*this, matrices.data(), n))
        return false;
    // Multiplying from the left takes each bone from world to root space. With an unrotated,
    // unscaled root at x = 10, a bone at x = 12 ends up at x = 2.
    const Matrix4x4f worldToRoot = GetRootBone().GetWorldToLocalMatrix();
    for (int i = 0; i < n; ++i)
        matrices[size_t(i)] = worldToRoot * matrices[size_t(i)];
    return CalculateBoneBounds(matrices.data(), n, out);
}

// Picks the first source of bounds that applies: the live bones when updating off screen, freshly
// computed bounds when the stored ones are dirty, else the stored bounds. The world matrix and
// transform type are set first, whichever is used.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform& root = GetRootBone();
    Vector3f position;
    Quaternionf rotation;
    root.GetPositionAndRotation(position, rotation);
    const uint32_t rootType = uint32_t(ComputeTransformType(root.GetTransformAccess()));
    Mesh* mesh = m_Skin.cachedMesh;
    // A missing mesh counts as skinned, so the unskinned branch further down can use the mesh
    // without a test.
    const bool skinned = mesh == nullptr || !mesh->GetSharedData().m_BoneWeights.empty();

    BaseRendererData& data = m_RendererData;
    bool foldScale = false;
    // Here the matrix holds position and rotation alone. Of the root's scale only the odd-negative
    // flag is kept, because mirroring still matters to the draw.
    if (skinned || rootType == kTransformTypeNoScale || m_Skin.clothHandle != nullptr)
    {
        data.worldMatrix.SetTR(position, rotation);
        data.transformType = rootType & kTransformTypeOddNegativeScale;
        foldScale = rootType != kTransformTypeNoScale;
    }
    else
    {
        data.worldMatrix = root.GetLocalToWorldMatrix();
        data.transformType = rootType;
    }
    // A weighted sum of rotations need not be a rotation: half of 0 degrees plus half of 90
    // degrees about one axis shortens vectors across that axis to about 0.71 and leaves those
    // along it unchanged. With a single bone per vertex there is no such blend.
    if (GetEffectiveBonesPerVertex() != 1)
        data.transformType |= kTransformTypeNonUniformScale;

    if (m_UpdateWhenOffscreen && skinned)
    {
        const int n = GetBindPoseCount();
        SmrMatrixArray matrices(size_t(n), kMemTempAlloc);
        MinMaxAABB box;
        // The matrices are in world space, so the box is too, and the local bounds are derived
        // from it. The stored bounds and their dirty flag stay untouched; if either call fails,
        // the stored bounds below are used.
        if (GetBoneWorldMatrices(*this, matrices.data(), n) && CalculateBoneBounds(matrices.data(), n, box))
        {
            data.worldBounds = box.ToAABB();
            InverseTransformAABBByPose(data.worldBounds, position, rotation, data.localBounds);
            return;
        }
    }

    // Success goes through SetLocalAABB, which clears the flag and tells the manager. When the
    // bone matrices cannot be had, the box is reset but the flag stays set, so the next update
    // tries again.
    if (m_DirtyAABB)
    {
        if (skinned)
        {
            MinMaxAABB box;
            if (CalculateRootSpaceAABB(box))
                SetLocalAABB(box.ToAABB());
            else
                m_AABB = AABB();
        }
        else
            SetLocalAABB(mesh->GetLocalAABB());
    }
    data.localBounds = m_AABB;
    const Matrix4x4f rootToWorld = root.GetLocalToWorldMatrix();
    if (rootType == kTransformTypeNoScale)
        TransformAABBByPose(m_AABB, position, rotation, data.worldBounds);
    else
        TransformAABB(m_AABB, rootToWorld, data.worldBounds);
    if (foldScale)
    {
        // The world matrix carries no scale: the local bounds carry it, so that both give the world
        // bounds.
        Matrix4x4f worldToPose;
        worldToPose.SetTRInverse(position, rotation);
        // For a root at x = 5 with scale 2 and stored bounds of extent 1 around the origin, the
        // world bounds have centre 5 and extent 2. The matrix here reduces to a scale of 2, so the
        // local bounds get extent 2 around the origin, and moving them by 5 gives the same world
        // box.
        TransformAABB(m_AABB, worldToPose * rootToWorld, data.localBounds);
    }
}

// ---- Render nodes --------------------------------------------------------------------------------

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    Mesh* mesh = m_Skin.cachedMesh;
    if (mesh == nullptr)
        return -1;
    // Changed mesh data must reach the device before skinning or drawing uses it.
    if ((mesh->GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        mesh->UploadBuffers();
    // Skinning on the spot is needed only after becoming visible or when no current buffer exists,
    // for example after the first swap; otherwise the vertices already prepared are used.
    if ((m_Skin.skinBeforeDrawing || m_Skin.skinnedVertexBuffer == nullptr) && !SkinNow(*this))
        return -1;
    // The job writes the buffer this node will draw from, so it is closed before the node takes
    // that buffer.
    if (m_Skin.geometryJob != 0)
    {
        GetGfxDevice().EndGeometryJob(m_Skin.geometryJob);
        m_Skin.geometryJob = 0;
    }
    // The node's data first: a node is never left with references and nowhere to keep them.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateRenderNodeData(*context.pages, sizeof(MeshRenderingData)));
    if (data == nullptr)
        return -1;
    // The base version is named explicitly: this class's own FillRenderNode calls AddAsRenderNode
    // and would recurse without end.
    const int index = Renderer::FillRenderNode(queue, context);
    if (index == -1)
        return -1;
    RenderNode& node = queue.GetNode(index);
    node.meshID = mesh->GetMeshID();
    // The node gets the two buffers as they stand now, so a later swap in the renderer does not
    // change what it draws. The previous buffer may be null.
    data->Init(*mesh, nullptr, GetInstanceID(), m_Skin.skinnedVertexBuffer, m_Skin.previousSkinnedVertexBuffer);
    node.nodeData = data;
    node.drawCallback = &SmrDrawNode;
    node.alternateDrawCallback = &SmrDrawMotionNode;
    // Every renderer draws from its own skinned vertex buffer, so these nodes offer no batch
    // drawing.
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = &MeshNodeCleanup;
    node.batchFlags = 0;
    // The bit follows the setting both ways, whatever value the base class gave it.
    node.rendererFlags = m_SkinnedMotionVectors ? (node.rendererFlags | kRendererLastPositionBit) : (node.rendererFlags & ~kRendererLastPositionBit);
    return index;
}

void SkinnedMeshRenderer::DrawSkinnedNode(const RenderNode* nodes, int nodeIndex, uint32_t requiredChannels, int subMeshIndex, bool motionVectors)
{
    const RenderNode& node = nodes[nodeIndex];
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
    if (data == nullptr)
        return;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    // Nothing is drawn when the mesh cannot supply buffers for these channels and this submesh.
    if (!data->GetDrawBuffers(requiredChannels, subMeshIndex, buffers, range, motionVectors))
        return;
    GfxDevice& device = GetGfxDevice();
    // The matrix and the per-node properties are device state, so they must be set before the draw
    // call that uses them.
    SetRenderNodeWorldMatrix(device, node, int(node.transformType));
    ApplyRenderNodeCustomProperties(device, node, subMeshIndex);
    device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
}

// ---- Stored form ---------------------------------------------------------------------------------

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The order of the calls from here on is the order of the stored fields, so moving one changes
    // the stored layout.
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kMetaFlagPPtrField);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    // The two bools would leave the next field unaligned.
    transfer.Align();

    // The ID travels as a PPtr so that the transfer treats it as an object reference, which it may
    // change. The result is then copied back.
    PPtr<Mesh> mesh(m_Mesh);
    transfer.Transfer(mesh, "m_Mesh");
    m_Mesh = mesh.GetInstanceID();

    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        bones.resize_initialized(m_Bones.size(), PPtr<Transform>());
        for (size_t i = 0; i < m_Bones.size(); ++i)
            bones[i] = PPtr<Transform>(m_Bones[i]);
    }
    transfer.Transfer(bones, "m_Bones", kMetaFlagHidden);
    transfer.Align();
    // Besides reading, a remapping pass can change the references. It is not a read, so the
    // temporary list was filled from m_Bones above and must now be copied back. A plain write
    // leaves m_Bones alone.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_Bones.resize_uninitialized(bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
            m_Bones[i] = bones[i].GetInstanceID();
    }

    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Align();
    PPtr<Transform> rootBone(m_RootBone);
    transfer.Transfer(rootBone, "m_RootBone");
    m_RootBone = rootBone.GetInstanceID();
    transfer.Transfer(m_AABB, "m_AABB");
    // Stored along with the bounds, so that bounds still waiting to be computed are known as such
    // after loading.
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kMetaFlagHidden);
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SkinnedMeshRenderer)

void ProvideSkinnedMeshRendererClassImplementation()
{
    // Ties the set-up and clean-up functions above to the class, so the manager's lifetime follows
    // the class registration and not that of a renderer.
    ProvideEngineClassImplementation(ClassID::SkinnedMeshRenderer,
                                     ConcreteClassImplementation<SkinnedMeshRenderer>(&InitializeSkinnedMeshRendererClass, &CleanupSkinnedMeshRendererClass));
}
