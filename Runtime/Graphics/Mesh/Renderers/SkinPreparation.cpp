// Per-frame skinning: a skin record per renderer and frame, its skin matrices (bone Transforms, the
// manager's bone hierarchy cache or the animation module's skin-matrix job over an Animator's
// skeleton), the skinned vertex buffer it is written into, and the hand-over to the device: GPU
// records upload their pose and are skinned by the device, CPU records become one device geometry
// job each that runs the CPU kernels into the mapped buffer.
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Math/MatrixKernels.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/SkinKernels.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    // Blend weights at or below this do not make a channel active.
    constexpr float kPrepActiveBlendWeight = 0.0001f;

    // Per-call matrix arrays: on the stack below 2000 bytes, else from the temporary allocator; 16-byte
    // aligned either way.
    class PrepTempMatrices
    {
    public:
        // A matrix takes 64 bytes, so kInline is 2000 / 64 = 31: a count of 31 stays in the
        // object, 32 goes to the allocator.
        explicit PrepTempMatrices(size_t count)
        {
            if (count <= kInline)
                m_Data = m_Inline;
            else
            {
                m_Heap = static_cast<Matrix4x4f*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Matrix4x4f), 16));
                m_Data = m_Heap;
            }
        }
        ~PrepTempMatrices()
        {
            // m_Data may point into the object itself, so only m_Heap says whether there is a
            // block to free.
            if (m_Heap != nullptr)
                VELTO_FREE(kMemTempAlloc, m_Heap);
        }
        // A copy would point into the source's inline array, or free the same heap block a second
        // time.
        PrepTempMatrices(const PrepTempMatrices&) = delete;
        PrepTempMatrices& operator=(const PrepTempMatrices&) = delete;
        Matrix4x4f* Get() { return m_Data; }

    private:
        static constexpr size_t kInline = 2000 / sizeof(Matrix4x4f);
        alignas(16) Matrix4x4f m_Inline[kInline];
        Matrix4x4f* m_Heap = nullptr;
        Matrix4x4f* m_Data = nullptr;
    };

    // The renderer keeps its Animator as found among its game object's components; Animator derives
    // from Component alone, so the two addresses are one.
    Component& PrepAnimatorComponent(Animator& animator) { return *reinterpret_cast<Component*>(&animator); }

    bool PrepMeshHasBoneWeights(const Mesh& mesh) { return !mesh.GetSharedData().m_BoneWeights.empty(); }
    bool PrepMeshHasBlendShapeVertices(const Mesh& mesh) { return !mesh.GetBlendShapeData().vertices.empty(); }

    // 1 + the last weight index below min(channel count, weights) above the threshold; 0 for none.
    int PrepActiveBlendChannelCount(const SkinnedMeshRenderer& renderer)
    {
        const dynamic_array<float>& weights = renderer.GetBlendShapeWeights();
        // The weight array and the mesh's channel count can differ in length, so the shorter one
        // bounds the search.
        const size_t limit = std::min<size_t>(renderer.GetSkinState().blendShapeChannelCount, weights.size());
        // Searching from the end drops trailing inactive channels but keeps those in between in
        // place: weights {0.5, 0, 0.2, 0} give 3, and the zero at index 1 stays part of the range.
        for (size_t i = limit; i > 0; --i)
            if (weights[i - 1] > kPrepActiveBlendWeight)
                return (int)i;
        return 0;
    }

    // The mesh's bone weights can be used: the renderer has bones, or an Animator skeleton (bound now
    // when it is not yet).
    bool PrepBonesUsable(SkinnedMeshRenderer& renderer, Mesh& mesh)
    {
        if (!PrepMeshHasBoneWeights(mesh))
            return false;
        if (!renderer.GetBones().empty() || !renderer.GetSkinState().skeletonIndices.empty())
            return true;
        // Binding may find no skeleton, so the answer is read from the index list afterwards.
        renderer.BindToAnimator();
        return !renderer.GetSkinState().skeletonIndices.empty();
    }

    bool PrepCanSkinOnGPU(const SkinnedMeshRenderer& renderer)
    {
        const SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
        // Cloth keeps a renderer on the CPU path. Without a device pose buffer or a compute pose
        // holder there is no target for the matrices, so the GPU path is refused as well.
        if (state.clothHandle != nullptr || (state.devicePoseBuffer == nullptr && state.computePoseHolder == nullptr))
            return false;
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // The player setting and the device capability must both agree; missing settings count as
        // no.
        return settings != nullptr && settings->Values().gpuSkinning && GetGraphicsCaps().features.hasGPUSkinning;
    }

    // The usable bone hierarchy cache when the bones come from transforms (or the mesh has no bind
    // poses), else null.
    const BoneHierarchyCache* PrepTransformCache(const SkinnedMeshRenderer& renderer)
    {
        const Mesh* mesh = renderer.GetCachedMesh();
        const bool hasBindPoses = mesh != nullptr && !mesh->GetBindposes().empty();
        // Bind poses without a bone list mean that the skeleton comes from an Animator. Null then
        // sends the callers on to the skin-matrix job.
        if (renderer.GetBones().empty() && hasBindPoses)
            return nullptr;
        const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        return manager != nullptr ? manager->GetUsableCache(renderer) : nullptr;
    }

    // nodes[0] = base; node k = node[parent k] x the node's local translation, rotation and scale.
    void PrepComposeCacheNodes(const BoneHierarchyCache& cache, const Matrix4x4f& base, Matrix4x4f* nodes)
    {
        nodes[0] = base;
        TransformHierarchy* hierarchy = cache.rendererTransform.hierarchy;
        if (cache.nodeCount <= 1 || hierarchy == nullptr)
            return;
        // Jobs may still be writing the local transforms; they have to finish before the loop
        // reads them.
        SyncTransformFence(hierarchy->fence);
        // A parent must come before its children in the cache, because its finished matrix is read
        // here. With node 1 under node 0 and node 2 under node 1, nodes[2] becomes base x local 1
        // x local 2.
        for (uint32_t k = 1; k < cache.nodeCount; ++k)
        {
            const TransformTRS& local = hierarchy->localTransforms[cache.nodeHierarchyIndices[k]];
            Matrix4x4f trs;
            trs.SetTRS(local.position, local.rotation, local.scale);
            MultiplyMatrices4x4(&nodes[cache.nodeParents[k]], &trs, &nodes[k]);
        }
    }

    // out[i] = node[bone i] (x bind pose i when given), from the cache with node 0 = base.
    bool PrepMatricesFromCache(const BoneHierarchyCache& cache, const Matrix4x4f& base, const Matrix4x4f* bindPoses, Matrix4x4f* out, int n)
    {
        // boneToNode is read up to index n - 1, so the cache must hold at least n bones. On this
        // exit `out` is not written.
        if (n < 0 || cache.boneCount < (uint32_t)n)
            return false;
        // Node 0 is written even when the cache counts no nodes, so room for at least one is
        // requested.
        PrepTempMatrices nodes(std::max<uint32_t>(cache.nodeCount, 1));
        PrepComposeCacheNodes(cache, base, nodes.Get());
        for (int i = 0; i < n; ++i)
        {
            const Matrix4x4f& node = nodes.Get()[cache.boneToNode[i]];
            // The bind pose is the right-hand factor: it takes a vertex from mesh space into the
            // bone's space before the node's matrix moves it on.
            if (bindPoses != nullptr)
                MultiplyMatrices4x4(&node, &bindPoses[i], &out[i]);
            else
                out[i] = node;
        }
        // The matrices have been written even when this is false; the result only passes on the
        // cache's own flag.
        return cache.foundBone != 0;
    }

    // Consumes the job data: either the animation module's function receives it, or it is
    // destroyed here. The function is fetched again because the job can run later than the check
    // in CreateSkinMatrixJob.
    void PrepRunSkinMatrixJob(void* data)
    {
        SkinMatrixJobData* job = static_cast<SkinMatrixJobData*>(data);
        if (AnimatorSkinMatrices skinMatrices = GetAnimatorSkinMatrices())
            skinMatrices(*job);
        else
            DestroySkinMatrixJobData(job);
    }

    // The skinned vertex buffer's descriptor for the path.
    GfxBufferDesc PrepSkinnedBufferDesc(const SkinnedMeshRenderer& renderer, bool gpu)
    {
        const SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
        const Mesh& mesh = *state.cachedMesh;
        const StreamInfo& stream = mesh.GetVertexData().GetStream(0);
        const GraphicsCaps& caps = GetGraphicsCaps();
        GfxBufferDesc desc;
        // Covers the whole of stream 0, since the skinned buffer takes that stream's place: 1000
        // vertices with a stride of 40 bytes need 40000 bytes.
        desc.size = (size_t)mesh.GetVertexCount() * stream.stride;
        desc.stride = stream.stride;
        desc.target = kGfxBufferTargetVertex;
        if (!gpu)
        {
            const int kind = GetGfxDevice().GetRenderer();
            const bool modeTwo = (kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore) &&
                                 caps.gles.useLargeDynamicBuffer;
            desc.usage = modeTwo ? 2 : 1;
        }
        else if (!caps.UsesComputeSkinning())
            desc.usage = 3;
        else
        {
            desc.target = kGfxBufferTargetVertex | kGfxBufferTargetStructured;
            desc.usage = 0;
            // The id of an existing structured buffer is carried over, so that the id alone does
            // not make the wanted descriptor differ from the current one in
            // EnsureSkinnedVertexBuffer.
            if (state.skinnedVertexBuffer != nullptr && (state.skinnedVertexBuffer->GetDesc().target & kGfxBufferTargetStructured) != 0)
                desc.computeBufferID = state.skinnedVertexBuffer->GetDesc().computeBufferID;
        }
        return desc;
    }

    // The stream-0 channels the device's skinning writes: position, normal and tangent bits.
    uint32_t PrepStreamZeroChannels(const Mesh& mesh)
    {
        const uint32_t skinned = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        // Channels kept in other streams drop out, and so do channels of stream 0 that skinning
        // does not write: position, normal and a texture coordinate in stream 0 leave the position
        // and normal bits.
        return mesh.GetVertexData().GetStream(0).channelMask & skinned;
    }

    // The pose upload of a GPU record (which holds one reference for it): waits for the skin matrices,
    // hands them to the device's pose buffer and drops that reference.
    void PrepUploadPose(SkinnedMeshRenderer& renderer, SkinRecord* record, GfxDevice& device, bool compute)
    {
        SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
        // PrepareSkin sets this fence only for an Animator skeleton, whose job may still be
        // writing the pose. Matrices taken from Transforms were finished before the record was
        // returned.
        if (!record->skinMatrixFence.IsEmpty())
            SyncFence(record->skinMatrixFence);
        if (compute && state.computePoseHolder != nullptr)
        {
            SkinComputePoseHolder& holder = *state.computePoseHolder;
            // The buffer fits one bone count exactly, so a smaller count also leads to a new
            // buffer.
            if (holder.buffer == nullptr || holder.boneCount != record->boneCount)
            {
                if (holder.buffer != nullptr)
                    device.DeleteBuffer(holder.buffer);
                GfxBufferDesc desc;
                desc.size = (size_t)record->boneCount * sizeof(Matrix4x4f);
                desc.target = kGfxBufferTargetStructured;
                desc.usage = 0;
                desc.stride = sizeof(Matrix4x4f);
                desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
                holder.buffer = device.CreateBuffer(desc, nullptr, 0);
                holder.boneCount = record->boneCount;
            }
            // The device frees the poses it is given: they are a copy of the record's.
            GfxSkinBonePoses poses;
            poses.boneCount = (uint32_t)record->boneCount;
            // Room for at least one matrix is requested, so a bone count of 0 does not ask for an
            // empty block.
            poses.poses = static_cast<Matrix4x4f*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, std::max<size_t>(poses.boneCount, 1) * sizeof(Matrix4x4f), 16));
            std::memcpy(poses.poses, record->pose, poses.boneCount * sizeof(Matrix4x4f));
            device.UpdateSkinBonePoses(holder.buffer, poses);
        }
        else
            device.UpdateSkinPoseBuffer(state.devicePoseBuffer, record->pose, record->boneCount);
        SkinRecord::Release(record);
    }

    void PrepRunClothSkinJob(void* record) { SkinJobFunction(record); }

    int FindPrepUpdateAllSkinnedMeshesStep()
    {
        // The step is looked up by name, so its index may change freely. The phase has to match
        // too, because the step name alone need not be unique. The result is -1 when there is no
        // such step.
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), "UpdateAllSkinnedMeshes") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PostLateUpdate") == 0)
                return step;
        return -1;
    }
}

// Describes one skin-matrix job without starting it. The caller takes over the result and hands it
// to PrepRunSkinMatrixJob once; `pose` must have room for `count` matrices and stay alive until
// the job has ended. Null means there is no usable skeleton or no animation module function, and
// then nothing is left to free.
SkinMatrixJobData* CreateSkinMatrixJob(SkinnedMeshRenderer& renderer, Matrix4x4f* pose, int count, bool withBindPoses, bool raw)
{
    SkinMatrixJobData* job = CreateSkinMatrixJobData();
    if (job == nullptr)
        return nullptr;
    SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
    if (state.skeletonIndices.empty())
        renderer.BindToAnimator();
    // Without the module's function the job could not produce matrices, so creation fails here and
    // the caller can react.
    if (state.skeletonIndices.empty() || GetAnimatorSkinMatrices() == nullptr)
    {
        DestroySkinMatrixJobData(job);
        return nullptr;
    }
    // The indices can be present while the Animator pointer is not, so binding is tried once more
    // for the pointer.
    if (state.animator == nullptr)
        renderer.BindToAnimator();
    // The job reads one skeleton index per matrix.
    if (state.animator == nullptr || count < 0 || (size_t)count > state.skeletonIndices.size())
    {
        DestroySkinMatrixJobData(job);
        return nullptr;
    }
    Component& animator = PrepAnimatorComponent(*state.animator);
    Transform* animatorTransform = static_cast<Transform*>(animator.GetGameObject().GetTransformComponent());

    job->animator = state.animator;
    // A borrowed pointer: the renderer's index array must not change or be freed while the job is
    // pending.
    job->skeletonIndices = state.skeletonIndices.data();
    job->rootIndex = state.rootSkeletonIndex;
    job->boneCount = count;
    // The reference keeps the geometry alive for the pending job even if the renderer changes its
    // mesh. It stays null when the caller wants no bind poses applied.
    job->sharedMeshData = withBindPoses && state.cachedMesh != nullptr ? state.cachedMesh->AcquireSharedMeshData() : nullptr;
    job->raw = raw;
    // Looked up on the calling thread; the job receives only the access handle, not the game
    // object or its component.
    job->animatorTransform = animatorTransform != nullptr ? animatorTransform->GetTransformAccess() : TransformAccess::Null();
    job->selfOwned = true;
    job->output = nullptr;
    // The low four bits of the address must be zero: an address ending in 0x40 passes, one ending
    // in 0x48 is reported.
    if ((reinterpret_cast<uintptr_t>(pose) & 15) != 0)
        ErrorString("Skin matrices must be 16-byte aligned");
    job->output = pose;
    return job;
}

// Writes n bone matrices without bind poses, from the first source that applies: the hierarchy
// cache, the bone Transforms one by one, or the Animator's skeleton. The values are complete on
// return, as no job is scheduled.
bool GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int n)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    const bool hasBindPoses = mesh != nullptr && !mesh->GetBindposes().empty();
    if (!renderer.GetBones().empty() || !hasBindPoses)
    {
        if (const BoneHierarchyCache* cache = PrepTransformCache(renderer))
        {
            // An identity base leaves the composed nodes in world space; GetSkinMatrices passes
            // its root matrix there instead.
            Matrix4x4f identity;
            identity.SetIdentity();
            return PrepMatricesFromCache(*cache, identity, nullptr, out, n);
        }
        const dynamic_array<int32_t>& bones = renderer.GetBones();
        // Too few bones fail the whole call before `out` is touched.
        if (n <= 0 || bones.size() < (size_t)n)
            return false;
        bool found = false;
        for (int i = 0; i < n; ++i)
        {
            Transform* bone = PPtr<Transform>(bones[i]).Resolve();
            if (bone != nullptr)
            {
                out[i] = bone->GetLocalToWorldMatrix();
                found = true;
            }
            else
                out[i].SetIdentity();
        }
        // One resolved bone is enough: for bones {A, missing, C} the middle matrix is the identity
        // and the call succeeds. It fails only when none resolves.
        return found;
    }
    SkinMatrixJobData* job = CreateSkinMatrixJob(renderer, out, n, false, true);
    if (job == nullptr)
        return false;
    // Called directly instead of scheduled, so `out` is filled when the function returns. The call
    // also uses up the job data.
    PrepRunSkinMatrixJob(job);
    return true;
}

// Yields root x bone (x bind pose when given) for n bones. PrepareSkin passes the root bone's
// world-to-local matrix, which brings the result into that bone's space.
bool GetSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int n)
{
    // Once there is a cache its answer is final; a false from it does not lead on to the
    // Transforms or the Animator.
    if (const BoneHierarchyCache* cache = PrepTransformCache(renderer))
        return PrepMatricesFromCache(*cache, root, bindPoses, out, n);
    if (!GetBoneWorldMatrices(renderer, out, n))
        return false;
    // `out` serves as input and output: each world matrix is replaced in its place by the finished
    // skin matrix.
    if (bindPoses != nullptr)
        MultiplyMatrixArrayWithBase4x4(root, out, bindPoses, out, size_t(n));
    else
        for (int i = 0; i < n; ++i)
            MultiplyMatrices4x4(&root, &out[i], &out[i]);
    return true;
}

// Builds the record in stages: choice of path, matrices, blend weights, source vertices, then the
// destination. Null means there is nothing to skin or a stage failed, and a record already created
// is released first. Otherwise the caller owns one reference. For an Animator skeleton the pose
// may still be in work on return, guarded by the record's fence.
SkinRecord* PrepareSkin(SkinnedMeshRenderer& renderer, uint32_t flags, JobBatchDispatcher* batch)
{
    SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
    // Cleared ahead of the early exits, so the request is also settled for a renderer that cannot
    // be skinned.
    state.skinBeforeDrawing = false;
    Mesh* mesh = state.cachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexData().GetDataPtr() == nullptr)
        return nullptr;

    const int bindPoseCount = (int)mesh->GetBindposes().size();
    const int activeChannels = PrepActiveBlendChannelCount(renderer);
    bool withBones = false;
    bool withShapes = false;
    if (bindPoseCount > 0)
    {
        // Bone indices address the matrix array, which has one entry per bind pose; an index
        // beyond it would read past the pose, so the whole skin is refused.
        if (!mesh->GetMaxBoneIndexValid(bindPoseCount))
        {
            ErrorStringObject("Bone weights do not match bones.", renderer.GetInstanceID());
            return nullptr;
        }
        if (PrepBonesUsable(renderer, *mesh))
        {
            withBones = true;
            withShapes = activeChannels > 0 && PrepMeshHasBlendShapeVertices(*mesh);
        }
    }
    // Without bones the channel count decides, not the active weights, so the blend-shape data is
    // attached even while the weights are all zero.
    if (!withBones)
        withShapes = state.blendShapeChannelCount != 0 && PrepMeshHasBlendShapeVertices(*mesh);
    // Active blend shapes rule out the GPU path: one weight above the threshold on a mesh with
    // blend-shape vertices moves a boned renderer to the CPU for this call, and it can return once
    // the weight drops.
    const bool gpu = (flags & kSkinPrepareAllowGPU) != 0 && withBones && !withShapes && PrepCanSkinOnGPU(renderer);

    state.channelMask = mesh->GetAvailableChannels();
    const int boneCount = withBones ? bindPoseCount : 0;
    // These counts size the record's arrays; the code below writes at most bindPoseCount matrices
    // and activeChannels weights when they are in use.
    SkinRecord* record = SkinRecord::Create(boneCount, activeChannels);
    if (record == nullptr)
        return nullptr;
    record->boneCount = boneCount;
    record->activeBlendShapeCount = withShapes ? activeChannels : 0;
    record->vertexCount = (int32_t)mesh->GetVertexCount();
    record->gpu = gpu;

    if (withBones)
    {
        record->bonesPerVertex = renderer.GetEffectiveBonesPerVertex();
        // bonesPerVertex has to be set first, because it selects which form of the bone weights
        // the mesh returns.
        record->boneInfluences = mesh->GetBoneWeights(record->bonesPerVertex);
        if (record->boneInfluences == nullptr)
        {
            SkinRecord::Release(record);
            return nullptr;
        }
        if (renderer.GetBones().empty())
        {
            // The job writes straight into the record's pose, so the record must outlive the job
            // and readers must wait for skinMatrixFence.
            SkinMatrixJobData* job = CreateSkinMatrixJob(renderer, record->pose, bindPoseCount, true, false);
            if (job == nullptr)
            {
                SkinRecord::Release(record);
                return nullptr;
            }
            // After the Animator's own evaluation; whoever waits for the Animator now waits for this job.
            IAnimation* animation = GetIAnimation();
            // Bound by reference: the assignment below stores the new fence back at its source. A
            // second renderer on the same Animator then depends on the first one's job, and the
            // two run in turn.
            JobFence& animatorFence = animation != nullptr ? animation->GetSkinningFence(*state.animator) : state.skinMatrixFence;
            JobFence fence;
            // A batched job may not start before the dispatcher's KickJobs, so its fence must not
            // be waited for earlier. SkinRenderers kicks the batch before it dispatches any
            // record.
            if (batch != nullptr)
                batch->ScheduleJob(fence, &PrepRunSkinMatrixJob, job, animatorFence);
            else
                ScheduleJobDepends(fence, &PrepRunSkinMatrixJob, job, animatorFence);
            state.skinMatrixFence = fence;
            animatorFence = fence;
            record->skinMatrixFence = fence;
        }
        else
        {
            // The inverse leaves out the scale, so the root bone's scale remains in the skinned
            // vertices.
            const Matrix4x4f root = renderer.GetRootBone().GetWorldToLocalMatrixNoScale();
            const dynamic_array<Matrix4x4f>& bindPoses = mesh->GetBindposes();
            if (!GetSkinMatrices(renderer, root, bindPoses.empty() ? nullptr : bindPoses.data(), record->pose, bindPoseCount))
            {
                SkinRecord::Release(record);
                return nullptr;
            }
        }
    }
    else
    {
        if (state.clothHandle != nullptr)
            record->pose[0] = Matrix4x4f(renderer.GetRootBone().GetWorldRotationAndScale());
        else
            record->pose = nullptr;
        record->boneInfluences = nullptr;
    }

    if (withShapes)
    {
        // Copies the range up to the last active weight, zeros in between included. activeChannels
        // is never larger than the weight array, so the read stays inside it.
        if (activeChannels > 0)
            std::memcpy(record->blendWeights, renderer.GetBlendShapeWeights().data(), sizeof(float) * (size_t)activeChannels);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }

    const VertexData& vertices = mesh->GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    // Only stream 0 is skinned. Source and destination share one stride, so that the skinned
    // buffer can replace that stream in a draw.
    record->sourceVertices = vertices.GetDataPtr() + stream.offset;
    record->sourceStride = record->destinationStride = stream.stride;

    // Comes after the last stage that can fail, so a failed preparation leaves the renderer's
    // current buffer untouched.
    if ((flags & kSkinPrepareNoVertexBuffer) == 0)
        EnsureSkinnedVertexBuffer(renderer, gpu);
    // The fields below describe the layout for the CPU kernels. A GPU record gets its channels as
    // a mask in DispatchSkin instead.
    if (gpu)
        return record;

    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
    // Dimension 0 marks a channel the mesh does not have; its offset means nothing then.
    record->hasNormals = normal.GetDimension() != 0;
    record->hasTangents = tangent.GetDimension() != 0;
    record->normalOffset = normal.offset;
    record->tangentOffset = tangent.offset;

    if ((flags & kSkinPrepareCPUOutput) != 0)
    {
        // Both factors are widened before the multiplication, so the product is not limited to 32
        // bits. The renderer owns the storage, and the pointer taken next holds only until the
        // array is resized again.
        state.cpuOutput.resize_uninitialized((size_t)record->vertexCount * (size_t)record->destinationStride);
        record->destinationVertices = state.cpuOutput.data();
    }
    return record;
}

SkinRecord* PrepareSkinForRendering(SkinnedMeshRenderer& renderer, uint32_t flags, JobBatchDispatcher* batch)
{
    SkinRecord* record = PrepareSkin(renderer, flags, batch);
    // The buffer depends on the bones per vertex, which PrepareSkin has just chosen. CPU records
    // read the weights from memory and need no such buffer.
    if (record != nullptr && record->gpu)
        record->gpuSkinBuffer = renderer.GetCachedMesh()->GetSkinBuffer(record->bonesPerVertex);
    return record;
}

// A reduced PrepareSkin for reading single vertices: always on the CPU, with no vertex buffer,
// source pointer or job left running, and with matrices relative to the root the caller passes.
SkinRecord* PrepareSkinForSampling(SkinnedMeshRenderer& renderer, const Matrix4x4f& root)
{
    SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
    Mesh* mesh = state.cachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const int bindPoseCount = (int)mesh->GetBindposes().size();
    const int activeChannels = PrepActiveBlendChannelCount(renderer);
    SkinRecord* record = SkinRecord::Create(bindPoseCount, activeChannels);
    if (record == nullptr)
        return nullptr;
    record->boneCount = bindPoseCount;
    record->activeBlendShapeCount = activeChannels;
    record->vertexCount = (int32_t)mesh->GetVertexCount();
    record->gpu = false;

    const bool usable = bindPoseCount > 0 && PrepBonesUsable(renderer, *mesh);
    if (usable)
    {
        record->bonesPerVertex = renderer.GetEffectiveBonesPerVertex();
        record->boneInfluences = mesh->GetBoneWeights(record->bonesPerVertex);
        const dynamic_array<Matrix4x4f>& bindPoses = mesh->GetBindposes();
        (void)GetSkinMatrices(renderer, root, bindPoses.data(), record->pose, bindPoseCount);
    }
    // The same split as in PrepareSkin: with usable bones an active weight is needed, without them
    // the channel count is enough.
    if ((usable && activeChannels > 0) || (!usable && state.blendShapeChannelCount != 0))
    {
        if (activeChannels > 0)
            std::memcpy(record->blendWeights, renderer.GetBlendShapeWeights().data(), sizeof(float) * (size_t)activeChannels);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }
    return record;
}

SkinPose* CreateEmissionPose(SkinnedMeshRenderer& renderer, const Matrix4x4f& root)
{
    Mesh* mesh = renderer.GetMesh();
    // The skin state describes the cached mesh. If the assigned mesh has changed and the cache has
    // not followed yet, bones and weights would belong to a different mesh, so no pose is made.
    if (mesh == nullptr || renderer.GetSkinState().cachedMesh != mesh)
        return nullptr;
    SkinRecord* record = PrepareSkinForSampling(renderer, root);
    if (record == nullptr)
        return nullptr;
    void* block = AllocateWithLabel(sizeof(SkinPose), 64, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
    {
        // No pose owns the record yet, so its reference has to be given back here.
        SkinRecord::Release(record);
        return nullptr;
    }
    // Constructed in a raw block, which is why SkinPose::Free calls the destructor by hand and
    // frees the block with the same label.
    SkinPose* pose = new (block) SkinPose();
    // Blend-shape normals are applied when the mesh has normals.
    record->hasNormals = mesh->GetVertexData().HasChannel(kShaderChannelNormal);
    // The pose takes over the record's reference; SkinPose::Free gives it back.
    pose->record = record;
    pose->activeBlendShapeCount = record->blendShapeData != nullptr ? record->activeBlendShapeCount : 0;
    // Bones are used only with a bones-per-vertex count, influences, and indices that fit the
    // matrix count. If one is missing, the bone fields below become 0 or null together, and blend
    // shapes can still apply.
    pose->hasBones = record->bonesPerVertex != 0 && record->boneInfluences != nullptr && mesh->GetMaxBoneIndexValid(record->boneCount);
    pose->bonesPerVertex = pose->hasBones ? record->bonesPerVertex : 0;
    pose->boneInfluences = pose->hasBones ? record->boneInfluences : nullptr;
    pose->boneCount = pose->hasBones ? record->boneCount : 0;
    // Points into the record, so it is valid only as long as the pose holds that record.
    pose->boneMatrices = record->pose;
    return pose;
}

void SkinPose::Free(SkinPose* pose)
{
    if (pose == nullptr)
        return;
    // The record goes first, while the pose that points to it still exists.
    SkinRecord::Release(pose->record);
    pose->~SkinPose();
    FreeWithLabel(pose, kMemTempJobAlloc);
}

void ApplyBlendShapes4(const SkinPose& pose, const uint32_t vertices[4], float* positions, float* normals)
{
    // CreateEmissionPose sets the count to 0 when the record has no blend-shape data, so this test
    // also covers that case.
    if (pose.activeBlendShapeCount > 0)
        ApplyBlendShapesToFourVertices(*pose.record, vertices, positions, normals);
}

void EnsureSkinnedVertexBuffer(SkinnedMeshRenderer& renderer, bool gpu)
{
    SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
    if (state.cachedMesh == nullptr)
        return;
    GfxBufferDesc desc = PrepSkinnedBufferDesc(renderer, gpu);
    GfxBuffer* current = state.skinnedVertexBuffer;
    // An equal descriptor keeps the buffer from frame to frame. Another vertex count, another
    // stride or a switch between CPU and GPU skinning can change the descriptor and leads to a new
    // buffer.
    if (current != nullptr && BufferDescsEqual(current->GetDesc(), desc))
        return;
    GfxDevice& device = GetGfxDevice();
    // The old content is not copied, because the skin that follows writes the vertices again.
    if (current != nullptr)
        device.DeleteBuffer(current);
    // The id is 0 only when there was no structured buffer to take it over from.
    if ((desc.target & kGfxBufferTargetStructured) != 0 && desc.computeBufferID.id == 0)
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    state.skinnedVertexBuffer = device.CreateBuffer(desc, nullptr, 0);
}

// Hands one prepared record to the device. A GPU record is finished here, including the caller's
// reference. A CPU record only becomes an entry in `entries`, which needs a free slot at
// entryCount; its skinning starts when the caller schedules the entries.
void DispatchSkin(SkinnedMeshRenderer& renderer, SkinRecord* record, bool isLastGPURecord, GfxDevice& device, SkinGeometryJobEntry* entries,
                  int& entryCount)
{
    SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
    if (state.geometryJob != 0)
    {
        // The previous geometry job may still be writing the skinned buffer, so it is ended before
        // a new skin is issued for this renderer.
        device.EndGeometryJob(state.geometryJob);
        state.geometryJob = 0;
    }
    Mesh& mesh = *state.cachedMesh;
    if (record->gpu)
    {
        const bool compute = GetGraphicsCaps().UsesComputeSkinning();
        // PrepUploadPose gives up one reference; this extra one keeps the record alive for the
        // fields read after the upload.
        record->Retain();
        PrepUploadPose(renderer, record, device, compute);

        const uint32_t channels = PrepStreamZeroChannels(mesh);
        MeshDrawBuffers buffers;
        (void)mesh.GetMeshBuffers(buffers, channels);
        // The source is the mesh's own first stream with the unskinned vertices. It is null when
        // the mesh yields no stream.
        GfxBuffer* source = buffers.streamCount > 0 ? buffers.streams[0].buffer : nullptr;
        if (compute)
        {
            // Read only after the upload, which may have replaced the holder's buffer.
            GfxBuffer* poses = state.computePoseHolder != nullptr ? state.computePoseHolder->buffer : nullptr;
            device.SkinOnGPUCompute(source, record->gpuSkinBuffer, poses, state.skinnedVertexBuffer, record->vertexCount, record->bonesPerVertex,
                                    (int)channels);
        }
        else
        {
            SkinMeshInfo info;
            info.sourceBuffer = source;
            info.sourceStride = buffers.streamCount > 0 ? buffers.streams[0].stride : 0;
            info.influenceBuffer = record->gpuSkinBuffer;
            info.poses = state.devicePoseBuffer;
            info.vertexCount = record->vertexCount;
            info.bonesPerVertex = record->bonesPerVertex;
            info.channels = channels;
            device.SkinOnGPU(info, state.skinnedVertexBuffer, nullptr, isLastGPURecord ? 1u : 0u);
        }
        device.AddDrawCallStats(0, record->vertexCount);
        SkinRecord::Release(record);
        return;
    }

    // The job reads the mesh's vertices by reference until it is done.
    record->sharedMeshData = mesh.AcquireSharedMeshData();
    // Kept in the renderer's state so that the next DispatchSkin can end this job; the entry
    // carries the same handle.
    state.geometryJob = device.CreateGeometryJobHandle();
    SkinGeometryJobEntry& entry = entries[entryCount++];
    entry = SkinGeometryJobEntry();
    entry.handle = state.geometryJob;
    entry.data = GetSkinGeometryJobData(record);
    entry.vertexBuffer = state.skinnedVertexBuffer;
    entry.vertexOffset = 0;
    entry.vertexSize = state.skinnedVertexBuffer != nullptr ? (uint32_t)state.skinnedVertexBuffer->GetDesc().size : 0;
}

// Skins a single renderer outside the batch. Without a dispatcher an Animator's matrix job is
// scheduled at once, and a lone record is also the last GPU record. True means the skin was
// issued, not that a CPU job has finished.
bool SkinNow(SkinnedMeshRenderer& renderer)
{
    SkinRecord* record = PrepareSkinForRendering(renderer, kSkinPrepareAllowGPU, nullptr);
    if (record == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    SkinGeometryJobEntry entry;
    int entryCount = 0;
    DispatchSkin(renderer, record, true, device, &entry, entryCount);
    // Stays 0 for a GPU record, which DispatchSkin has already completed.
    if (entryCount > 0)
        device.ScheduleGeometryJobs(&SkinGeometryJobFunction, &entry, entryCount);
    return true;
}

// Handles one kind of renderer per call, with or without cloth. The records are all prepared
// before the first one is dispatched, so the matrix jobs can run side by side while the rest is
// still being prepared.
void SkinRenderers(bool withoutCloth, SkinnedMeshRenderer* const* renderers, int count)
{
    if (count <= 0)
        return;
    // Cloth renderers are skinned into CPU memory, so they get no vertex buffer and are not
    // allowed on the GPU path.
    const uint32_t flags = withoutCloth ? kSkinPrepareAllowGPU : (kSkinPrepareNoVertexBuffer | kSkinPrepareCPUOutput);
    dynamic_array<SkinRecord*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    // Reserved before the first record exists, so a failed allocation can leave without anything
    // to release.
    if (!records.reserve((size_t)count) || !prepared.reserve((size_t)count))
        return;
    JobBatchDispatcher batch(kJobScheduleNoDefaultDependency, JobBatchDispatcher::kNoLimit);
    // Index into `records`, not into `renderers`: for records {GPU, CPU, GPU, CPU} it ends as 2,
    // and only that record is dispatched as the last GPU one.
    int lastGPU = -1;
    for (int i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        const bool hasCloth = renderer.GetSkinState().clothHandle != nullptr;
        // Equal values mean the wrong kind: a cloth renderer in the pass without cloth, or a plain
        // one in the cloth pass.
        if (hasCloth == withoutCloth)
            continue;
        SkinRecord* record = PrepareSkinForRendering(renderer, flags, &batch);
        if (record == nullptr)
            continue;
        // A cloth record is released by the loop at the end of this function, so its job must not
        // release it as well.
        record->releaseAfterJob = !hasCloth;
        if (record->gpu)
            lastGPU = (int)records.size();
        records.push_back(record);
        // Pushed together with the record, so that index k names the same renderer in both arrays
        // even when others were skipped.
        prepared.push_back(&renderer);
    }
    // Must precede the dispatch loop, where PrepUploadPose waits for matrix jobs of this batch.
    batch.KickJobs();

    if (withoutCloth)
    {
        GfxDevice& device = GetGfxDevice();
        constexpr size_t kInlineEntries = 2000 / sizeof(SkinGeometryJobEntry);
        SkinGeometryJobEntry inlineEntries[kInlineEntries];
        dynamic_array<SkinGeometryJobEntry> heapEntries(kMemTempAlloc);
        SkinGeometryJobEntry* entries = inlineEntries;
        // A record yields at most one entry, so the record count is a sufficient size for either
        // array.
        if (records.size() > kInlineEntries)
        {
            heapEntries.resize_initialized(records.size(), SkinGeometryJobEntry());
            entries = heapEntries.data();
        }
        int entryCount = 0;
        for (size_t k = 0; k < records.size(); ++k)
            DispatchSkin(*prepared[k], records[k], (int)k == lastGPU, device, entries, entryCount);
        // The CPU skins go to the device in one call. With GPU records alone there is no entry and
        // nothing to schedule.
        if (entryCount > 0)
            device.ScheduleGeometryJobs(&SkinGeometryJobFunction, entries, entryCount);
        return;
    }

    // Cloth renderers (no cloth module exists here): skinned into their CPU output now.
    dynamic_array<JobFence> fences(kMemTempAlloc);
    // Given its full size before scheduling, because a fence is passed by element and must not
    // move afterwards.
    fences.resize_initialized(records.size(), JobFence());
    JobBatchDispatcher clothBatch(kJobScheduleNoDefaultDependency, JobBatchDispatcher::kNoLimit);
    for (size_t k = 0; k < records.size(); ++k)
        clothBatch.ScheduleJob(fences[k], &PrepRunClothSkinJob, records[k]);
    clothBatch.KickJobs();
    for (size_t k = 0; k < records.size(); ++k)
    {
        // The job reads the record and writes the renderer's output, so it must have ended before
        // the record is released.
        SyncFence(fences[k]);
        SkinRecord::Release(records[k]);
    }
}

void UpdateAllSkinnedMeshes()
{
    if (!IsPlayerLoopRendering())
        return;
    // Fetched as a pointer because there may be no device at this point; the reference from
    // GetGfxDevice leaves no room for that test.
    GfxDevice* device = GetGfxDevicePointer();
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (device == nullptr || !device->IsValidState() || manager == nullptr)
        return;
    manager->SkinVisibleRenderers(true, nullptr);
}

void InstallUpdateAllSkinnedMeshesStep()
{
    const int step = FindPrepUpdateAllSkinnedMeshesStep();
    // Without a matching step the callback table stays as it is.
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &UpdateAllSkinnedMeshes;
}

void RemoveUpdateAllSkinnedMeshesStep()
{
    const int step = FindPrepUpdateAllSkinnedMeshesStep();
    // The slot is cleared only while it still holds this function, so a callback installed there
    // later by someone else stays in place.
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &UpdateAllSkinnedMeshes)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
}
