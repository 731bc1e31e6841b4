/*
 * Turns an Animator's skeleton pose into one matrix per bone for skinning, for Animators without a
 * Transform hierarchy. GetSkeletonBoneIndices maps bone hashes to skeleton node indices, binding
 * the avatar first if needed; its 16-bit form has the element width that RunSkinMatrixJob reads.
 * The job takes global node matrices from the pose the Animator has already written, or builds
 * them from the avatar's default pose. It then copies them out raw, or makes them relative to the
 * root bone and applies the bind poses. Both functions read the Animator's avatarBindSet.
 */
#include "Runtime/Animation/SkinMatrices.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformMath.h"

namespace jorvane
{
    namespace
    {
        // SkinNodeMatrix reinterprets pose matrices in place, so the two types must have the same
        // size for array indexing to hold.
        static_assert(sizeof(Matrix4) == sizeof(Matrix4x4f), "a pose matrix is a column-major 4x4 float matrix");

        // A skeleton with zero nodes counts as none, so callers that get a non-null result can use
        // node 0 without another check.
        const Skeleton* SkinAvatarSkeleton(const Animator& animator)
        {
            const AvatarConstant* constant = animator.avatarBindSet.avatarConstant;
            const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
            return skeleton != nullptr && skeleton->m_Count != 0 ? skeleton : nullptr;
        }

        // The Animator Transform's global position, rotation and scale.
        xform SkinTransformX(TransformAccess access)
        {
            xform x;
            // An access with no hierarchy yields the default-constructed xform.
            if (access.hierarchy == nullptr)
                return x;
            Vector3f position;
            Quaternionf rotation;
            CalculateGlobalPositionAndRotation(access, position, rotation);
            const Vector3f scale = CalculateLossyScale(access);
            x.t = float3(position.x, position.y, position.z);
            x.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
            x.s = float3(scale.x, scale.y, scale.z);
            return x;
        }

        // The global matrices of the avatar's default pose with its root at the Animator's Transform,
        // under the allocator (null when it refuses).
        Matrix4* SkinDefaultPoseMatrices(const AvatarConstant& constant, const Skeleton& skeleton, TransformAccess animatorTransform,
                                         memory::Allocator& allocator)
        {
            // The avatar's default pose is preferred; the skeleton pose is used only when there is
            // none.
            const SkeletonPose* defaults = constant.m_DefaultPose.Get() != nullptr ? constant.m_DefaultPose.Get() : constant.m_AvatarSkeletonPose.Get();
            const uint32_t count = skeleton.m_Count;
            SkeletonPose* local = NewSkeletonPose(count, allocator);
            SkeletonPose* global = NewSkeletonPose(count, allocator);
            Matrix4* matrices = static_cast<Matrix4*>(allocator.Allocate(uint64_t(count) * sizeof(Matrix4), 16));
            if (local != nullptr && global != nullptr && matrices != nullptr)
            {
                if (defaults != nullptr)
                    CopyPose(*defaults, *local);
                // Node 0 must be replaced after the copy, which would overwrite it, and before
                // PoseToGlobal, so that every node below the root inherits the Animator's
                // placement.
                local->m_X[0] = SkinTransformX(animatorTransform);
                PoseToGlobal(skeleton, *local, *global);
                // The view only points at the allocated array, so the results land directly in the
                // block that is returned.
                MatrixPose view;
                view.m_Count = count;
                view.m_X = matrices;
                PoseToMatrices(*global, view);
            }
            else if (matrices != nullptr)
            {
                // A pose allocation failed, so the matrix block is given back here and the caller
                // sees null.
                allocator.Deallocate(matrices);
                matrices = nullptr;
            }
            DestroyWithOffsetData(local, allocator);
            DestroyWithOffsetData(global, allocator);
            return matrices;
        }

        // Any index outside the skeleton gives identity: with 50 nodes, both -1 and 50 do. An
        // unmatched bone stored as 16-bit -1 reads back as 65535 and is normally caught by the
        // same test. The reference may point into globals, so it must not outlive them.
        const Matrix4x4f& SkinNodeMatrix(const Matrix4* globals, uint32_t nodeCount, int32_t node)
        {
            if (node < 0 || uint32_t(node) >= nodeCount)
                return Matrix4x4f::identity;
            return *reinterpret_cast<const Matrix4x4f*>(&globals[node]);
        }

        // The inverse of the root's global rotation and translation: its axes, normalised (its scale
        // left out), transposed, and the translation brought back through them.
        Matrix4x4f SkinInverseRootRigid(const Matrix4x4f& root)
        {
            Vector3f axes[3] = {root.GetAxisX(), root.GetAxisY(), root.GetAxisZ()};
            for (Vector3f& axis : axes)
            {
                const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                // A zero-length axis stays zero instead of dividing by zero, which would spread
                // NaN to every bone.
                axis = length > 0.0f ? Vector3f(axis.x / length, axis.y / length, axis.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
            }
            const Vector3f t = root.GetPosition();
            Matrix4x4f m = Matrix4x4f::identity;
            for (int row = 0; row < 3; ++row)
            {
                m.Get(row, 0) = axes[row].x;
                m.Get(row, 1) = axes[row].y;
                m.Get(row, 2) = axes[row].z;
                // Example: a root at (2, 0, 0) turned 90 degrees about Z has Y axis (-1, 0, 0), so
                // row 1 gets translation -(-1 * 2) = 2, and the root's own position maps to -2 + 2
                // = 0.
                m.Get(row, 3) = -(axes[row].x * t.x + axes[row].y * t.y + axes[row].z * t.z);
            }
            return m;
        }

        // The pose keeps an unused fourth lane in its translations.
        void SkinSetAffineRow(Matrix4x4f& m)
        {
            m.Get(3, 0) = 0.0f;
            m.Get(3, 1) = 0.0f;
            m.Get(3, 2) = 0.0f;
            m.Get(3, 3) = 1.0f;
        }
    }

    bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* hashes, int count, void* out, bool sixteenBit)
    {
        if (animator.GetHasTransformHierarchy())
            return false;
        // Binding has to come before the skeleton lookup, which reads the bind set.
        if (!animator.avatarBindSet.initialized)
            animator.BindAvatar();
        const Skeleton* skeleton = SkinAvatarSkeleton(animator);
        if (skeleton == nullptr)
            return false;
        // An empty request succeeds, but only once a usable skeleton has been found.
        if (count <= 0)
            return true;
        for (int i = 0; i < count; ++i)
        {
            const int32_t node = FindNodeById(*skeleton, hashes[i]);
            // The flag must match the element size of the caller's buffer, as out is untyped.
            if (sixteenBit)
                static_cast<int16_t*>(out)[i] = int16_t(node);
            else
                static_cast<int32_t*>(out)[i] = node;
            // The first unmatched hash ends the search: its entry holds -1 and later entries are
            // left unwritten.
            if (node == -1)
            {
                const Avatar* avatar = animator.GetAvatar();
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, animator.GetAvatarInstanceID(),
                                     "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
                                     "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                     avatar != nullptr ? avatar->GetName() : "NULL");
                return false;
            }
        }
        return true;
    }

    JobFence& GetSkinningFence(Animator& animator) { return animator.skinningFence; }

    // Fills job.output with boneCount matrices. When selfOwned is set the job is destroyed at the
    // end, so the caller must not touch it afterwards.
    void RunSkinMatrixJob(SkinMatrixJobData& job)
    {
        memory::JorvaneAllocator temporary(kMemTempJobAlloc);
        const Matrix4* globals = nullptr;
        // Set only when this call allocates the matrices; a pose borrowed from the Animator must
        // not be freed here.
        Matrix4* built = nullptr;
        uint32_t nodeCount = 0;
        if (job.animator != nullptr)
            if (const Skeleton* skeleton = SkinAvatarSkeleton(*job.animator))
            {
                const AvatarBindSet& set = job.animator->avatarBindSet;
                const MatrixPose* written = set.output != nullptr ? set.output->matrixPose : nullptr;
                nodeCount = skeleton->m_Count;
                // The written pose is used only once it is marked ready and covers every node,
                // because later lookups are bounded by nodeCount and not by the pose's own count.
                if (set.memory != nullptr && set.memory->m_SkeletonPoseOutputReady && written != nullptr && written->m_Count >= nodeCount)
                    globals = written->m_X.Get();
                else
                    globals = built = SkinDefaultPoseMatrices(*set.avatarConstant, *skeleton, job.animatorTransform, temporary);
            }

        Matrix4x4f* output = job.output;
        const int count = job.boneCount > 0 && output != nullptr ? job.boneCount : 0;
        if (globals != nullptr)
        {
            if ((reinterpret_cast<uintptr_t>(output) & 15) != 0)
                PostLogMessage("Skin matrices must be 16-byte aligned", 0, __FILE__, __LINE__, kLogModeError);
            const uint16_t* nodes = job.skeletonIndices;
            if (job.raw)
            {
                for (int i = 0; i < count; ++i)
                {
                    output[i] = SkinNodeMatrix(globals, nodeCount, nodes != nullptr ? nodes[i] : -1);
                    // The fix is applied to the output copy, leaving the Animator's shared pose
                    // unchanged.
                    SkinSetAffineRow(output[i]);
                }
            }
            else
            {
                // A root index outside the skeleton gives identity, so the bones then stay in
                // global space.
                const Matrix4x4f toRoot = SkinInverseRootRigid(SkinNodeMatrix(globals, nodeCount, job.rootIndex));
                const dynamic_array<Matrix4x4f>* bindPoses = job.sharedMeshData != nullptr ? &job.sharedMeshData->m_BindPoses : nullptr;
                for (int i = 0; i < count; ++i)
                {
                    Matrix4x4f bone;
                    MultiplyMatrices3x4(toRoot, SkinNodeMatrix(globals, nodeCount, nodes != nullptr ? nodes[i] : -1), bone);
                    // Bones beyond the end of the bind pose array, or all bones when there is no
                    // mesh data, keep their root-relative matrix.
                    if (bindPoses != nullptr && size_t(i) < bindPoses->size())
                        MultiplyMatrices3x4(bone, (*bindPoses)[i], output[i]);
                    else
                        output[i] = bone;
                }
            }
        }
        else
        {
            // Reached without an Animator, without a usable skeleton, or when the default pose
            // could not be allocated. The output is still filled, so its reader never sees stale
            // matrices.
            PostLogMessage("no animated pose. thread failure.", 0, __FILE__, __LINE__, kLogModePlainError);
            for (int i = 0; i < count; ++i)
                output[i] = Matrix4x4f::identity;
        }
        // globals may alias this block, so it is released only after the last bone is written.
        if (built != nullptr)
            temporary.Deallocate(built);
        if (job.selfOwned)
            DestroySkinMatrixJobData(&job);
    }
}
