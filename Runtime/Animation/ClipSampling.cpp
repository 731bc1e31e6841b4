/*
 * Takes animation curves from a clip to a skeleton pose in stages. Clip memory, which holds the
 * streamed cache between samples, and clip output are created first; SampleClipCurves then fills
 * the output's flat float array. SampleTransformValues picks a transform's floats out of such an
 * array by curve index and stores them in value-array slots, with a mask of what was animated. The
 * chain functions carry slots into pose nodes and back, and the last function lays a human pose
 * over an avatar pose.
 */
#include "Runtime/Animation/ClipSampling.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Kernels/TwistDistribution.h"

namespace jorvane
{
    namespace StreamedClipCache
    {
        void Create(const StreamedClip& clip, ClipSamplingState& cache) { cache.Reset(clip); }

        // Takes over only the size of the source: the temporary clip carries its curve count, so
        // the new cache does not inherit the source's keys or time.
        void CreateCopy(const ClipSamplingState& source, ClipSamplingState& cache)
        {
            StreamedClip sized;
            sized.curveCount = uint32_t(source.keys.size());
            cache.Reset(sized);
        }

        void Destroy(ClipSamplingState& cache)
        {
            cache.keys.clear_dealloc();
            cache.lastTime = -std::numeric_limits<float>::infinity();
            cache.offset = 0;
        }

        void Seek(const StreamedClip& clip, ClipSamplingState& cache, float time) { StreamedClipSeek(clip, cache, time); }

        void Evaluate(const StreamedClip& clip, ClipSamplingState& cache, float* output, float time)
        {
            // The seek must come first: it brings the cache to this time, and the evaluation works
            // from the cache.
            StreamedClipSeek(clip, cache, time);
            StreamedClipEvaluate(clip, cache, time, output);
        }
    }

    // ---- Clip memory and output ----

    ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
        if (block == nullptr)
            return nullptr;
        ClipMemory* memory = new (block) ClipMemory();
        StreamedClipCache::Create(clip.m_StreamedClip, memory->cache);
        const uint32_t sampled = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
        // Curves that are neither streamed nor dense are counted as constant. With 10 in total, 4
        // streamed and 3 dense, 3 remain; a total below the sampled count gives 0 instead of
        // wrapping.
        memory->constantCount = totalCurveCount > sampled ? totalCurveCount - sampled : 0;
        return memory;
    }

    ClipMemory* CloneClipMemory(const ClipMemory& source, memory::Allocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
        if (block == nullptr)
            return nullptr;
        ClipMemory* memory = new (block) ClipMemory();
        StreamedClipCache::CreateCopy(source.cache, memory->cache);
        memory->constantCount = source.constantCount;
        return memory;
    }

    void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
    {
        if (memory == nullptr)
            return;
        // The object was built in raw storage, so its destructor has to be called by hand; the
        // allocator takes back bytes only. It must be the allocator that made the memory.
        memory->~ClipMemory();
        allocator.Deallocate(memory);
    }

    ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
        if (block == nullptr)
            return nullptr;
        ClipOutput* output = new (block) ClipOutput();
        const uint64_t count = ClipGetCurveCount(clip);
        if (count != 0)
        {
            output->values = static_cast<float*>(allocator.Allocate(count * sizeof(float), 4));
            if (output->values == nullptr)
            {
                // Output and values are two allocations, so when the second fails the first is
                // handed back and the caller gets null, not a half-built output.
                allocator.Deallocate(block);
                return nullptr;
            }
            std::memset(output->values, 0, size_t(count) * sizeof(float));
        }
        return output;
    }

    void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
    {
        if (output == nullptr)
            return;
        if (output->values != nullptr)
            allocator.Deallocate(output->values);
        allocator.Deallocate(output);
    }

    void SampleClipCurves(const Clip& clip, ClipMemory& memory, ClipOutput& output, float time)
    {
        if (output.values == nullptr)
            return;
        EvaluateClip(clip, memory.cache, time, output.values);
    }

    float SampleDenseClip(const DenseClip& clip, float* destination, float time)
    {
        return DenseClipSample(clip, time, destination);
    }

    // ---- Transform values ----

    namespace
    {
        float3 Read3(const float* samples, int32_t k) { return float3(samples[k], samples[k + 1], samples[k + 2]); }
        float4 Read4(const float* samples, int32_t k) { return float4(samples[k], samples[k + 1], samples[k + 2], samples[k + 3]); }
        bool InSlot(int32_t index, uint32_t count) { return index >= 0 && uint32_t(index) < count; }
    }

    // A quaternion curve wins over an Euler curve. Its result is normalized because four
    // separately interpolated components need not form a unit quaternion. The caller makes sure
    // that at least one of the two indices is not -1.
    float4 CurveRotation(const float* values, int32_t quaternion, int32_t euler, int order)
    {
        return quaternion != -1 ? quatNormalizeSafe(Read4(values, quaternion)) : quatFromEuler(Read3(values, euler), order);
    }

    void SampleTransformValues(const TransformValueIndices& indices, const ValueArray& defaults, const float* samples, const TransformCurveMap& map,
                               uint32_t transform, ValueArray& destination, ValueArrayMask& mask, uint8_t defaultMask)
    {
        // The three channels work alike: a position curve index of 6 reads samples 6, 7 and 8 and
        // sets the mask to 1, while -1 takes the default value and defaultMask. Only the
        // destination's count is checked, so defaults and mask must have at least as many slots.
        if (InSlot(indices.position, destination.m_PositionCount))
        {
            const int32_t k = map.position[transform];
            destination.m_PositionValues[indices.position] = k == -1 ? defaults.m_PositionValues[indices.position] : Read3(samples, k);
            mask.m_PositionValues[indices.position] = k == -1 ? defaultMask : 1;
        }
        if (InSlot(indices.rotation, destination.m_QuaternionCount))
        {
            const int32_t q = map.quaternion[transform];
            const int32_t e = map.euler[transform];
            if (q == -1 && e == -1)
            {
                destination.m_QuaternionValues[indices.rotation] = defaults.m_QuaternionValues[indices.rotation];
                mask.m_QuaternionValues[indices.rotation] = defaultMask;
            }
            else
            {
                destination.m_QuaternionValues[indices.rotation] = CurveRotation(samples, q, e, map.eulerOrder[transform]);
                mask.m_QuaternionValues[indices.rotation] = 1;
            }
        }
        if (InSlot(indices.scale, destination.m_ScaleCount))
        {
            const int32_t k = map.scale[transform];
            destination.m_ScaleValues[indices.scale] = k == -1 ? defaults.m_ScaleValues[indices.scale] : Read3(samples, k);
            mask.m_ScaleValues[indices.scale] = k == -1 ? defaultMask : 1;
        }
    }

    void SampleTransformDeltaValues(const TransformValueIndices& indices, const ClipMuscleConstant& constant, const TransformCurveMap& map,
                                    uint32_t transform, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        // The start, stop and reference values of every curve.
        const uint32_t curves = constant.m_ValueArrayDeltaCount;
        // A reference pose counts only when it has one value per curve; otherwise the start values
        // stand in for it.
        const bool hasReference = constant.m_ValueArrayReferencePoseCount == curves && curves != 0;
        auto read = [&](int32_t k, int which) {
            const ValueDelta& delta = constant.m_ValueArrayDelta[k];
            return which == 0 ? delta.m_Start : (which == 1 ? delta.m_Stop : (hasReference ? constant.m_ValueArrayReferencePose[k] : delta.m_Start));
        };
        auto read3 = [&](int32_t k, int which) { return float3(read(k, which), read(k + 1, which), read(k + 2, which)); };
        ValueArray* out[3] = {&start, &stop, &reference};
        // The whole run must fit: a 3-wide curve at index 5 needs at least 8 curves. The index -1
        // for no curve fails here too.
        auto valid = [&](int32_t k, int32_t width) { return k >= 0 && uint32_t(k) + uint32_t(width) <= curves; };

        // The loop below writes all three outputs, so the slot must exist in each. A slot that is
        // masked out or has no valid curve still gets a neutral value: zero position, identity
        // rotation or unit scale.
        if (InSlot(indices.position, start.m_PositionCount) && InSlot(indices.position, stop.m_PositionCount) &&
            InSlot(indices.position, reference.m_PositionCount))
        {
            const int32_t k = map.position[transform];
            const bool sampled = InSlot(indices.position, mask.m_PositionCount) && mask.m_PositionValues[indices.position] != 0 && valid(k, 3);
            for (int w = 0; w < 3; ++w)
                out[w]->m_PositionValues[indices.position] = sampled ? read3(k, w) : float3();
        }
        if (InSlot(indices.rotation, start.m_QuaternionCount) && InSlot(indices.rotation, stop.m_QuaternionCount) &&
            InSlot(indices.rotation, reference.m_QuaternionCount))
        {
            const int32_t q = map.quaternion[transform];
            const int32_t e = map.euler[transform];
            const bool masked = InSlot(indices.rotation, mask.m_QuaternionCount) && mask.m_QuaternionValues[indices.rotation] != 0;
            for (int w = 0; w < 3; ++w)
            {
                float4 value = quatIdentity();
                // Euler curves are used only when the quaternion index is exactly -1; one that is
                // out of range leaves the identity.
                if (masked && valid(q, 4))
                    value = float4(read(q, w), read(q + 1, w), read(q + 2, w), read(q + 3, w));
                else if (masked && q == -1 && valid(e, 3))
                    value = quatFromEuler(read3(e, w), map.eulerOrder[transform]);
                out[w]->m_QuaternionValues[indices.rotation] = value;
            }
        }
        if (InSlot(indices.scale, start.m_ScaleCount) && InSlot(indices.scale, stop.m_ScaleCount) && InSlot(indices.scale, reference.m_ScaleCount))
        {
            const int32_t k = map.scale[transform];
            const bool sampled = InSlot(indices.scale, mask.m_ScaleCount) && mask.m_ScaleValues[indices.scale] != 0 && valid(k, 3);
            float3 unit(1, 1, 1);
            unit.w = 1.0f;
            for (int w = 0; w < 3; ++w)
                out[w]->m_ScaleValues[indices.scale] = sampled ? read3(k, w) : unit;
        }
    }

    // ---- Chains ----

    namespace
    {
        void GatherNode(const xform* defaults, const ValueArray& values, const TransformValueIndices* bindings, const int32_t* map, SkeletonPose& pose,
                        int32_t node)
        {
            // The map leads from the skeleton node to a binding index, and defaults shares that
            // index, not the node's. An unmapped node keeps what the pose already holds.
            const int32_t c = map[node];
            if (c < 0)
                return;
            const TransformValueIndices& b = bindings[c];
            xform& x = pose.m_X[node];
            x.t = InSlot(b.position, values.m_PositionCount) ? values.m_PositionValues[b.position] : defaults[c].t;
            x.q = InSlot(b.rotation, values.m_QuaternionCount) ? values.m_QuaternionValues[b.rotation] : defaults[c].q;
            x.s = InSlot(b.scale, values.m_ScaleCount) ? values.m_ScaleValues[b.scale] : defaults[c].s;
        }

        void ScatterTransform(const xform& x, const TransformValueIndices& b, ValueArray& values)
        {
            if (InSlot(b.position, values.m_PositionCount))
                values.m_PositionValues[b.position] = x.t;
            if (InSlot(b.rotation, values.m_QuaternionCount))
                values.m_QuaternionValues[b.rotation] = x.q;
            if (InSlot(b.scale, values.m_ScaleCount))
                values.m_ScaleValues[b.scale] = x.s;
        }
    }

    // Recurses to the parent first, so ancestors are filled before the node, and both ends are
    // included. For a chain 5, 2, 0 with stop 2 it fills 2, then 5. A stop that is not on the
    // chain, such as -1, runs through to the root.
    void GatherChainTransforms(const Skeleton& skeleton, const xform* defaults, const ValueArray& values, const TransformValueIndices* bindings,
                               const int32_t* map, SkeletonPose& pose, int32_t node, int32_t stop)
    {
        if (node < 0)
            return;
        if (node != stop)
            GatherChainTransforms(skeleton, defaults, values, bindings, map, pose, skeleton.m_Node[node].m_ParentId, stop);
        GatherNode(defaults, values, bindings, map, pose, node);
    }

    // Covers the same nodes as the gather, but from the node upward, and writes stop's own
    // transform before ending.
    void ScatterChainTransforms(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndices* bindings, const int32_t* map,
                                ValueArray& values, int32_t node, int32_t stop)
    {
        for (; node >= 0; node = skeleton.m_Node[node].m_ParentId)
        {
            if (map[node] >= 0)
                ScatterTransform(pose.m_X[node], bindings[map[node]], values);
            if (node == stop)
                return;
        }
    }

    // Transform i goes with binding i; there is no node map here.
    void PoseToValueArray(uint32_t count, const xform* transforms, const TransformValueIndices* bindings, ValueArray& values)
    {
        for (uint32_t i = 0; i < count; ++i)
            ScatterTransform(transforms[i], bindings[i], values);
    }

    void WriteHumanSkeletonToAvatarPose(const AvatarConstant& avatar, SkeletonPose& avatarPose, const xform& root, const SkeletonPose& humanPose,
                                        SkeletonPose& work, SkeletonPose& scratch)
    {
        const Human* human = avatar.m_Human.Get();
        const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
        // The scatter at the end reads one index per human node, so an index array shorter than
        // the skeleton ends the call with the avatar pose untouched.
        if (human == nullptr || !human->HasSkeleton() || avatarSkeleton == nullptr || avatarSkeleton->m_Count == 0 ||
            avatar.m_HumanSkeletonIndexCount < human->m_Skeleton->m_Count)
            return;
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        CopyPose(humanPose, work);
        human::DistributeTwists(*human, work, scratch);
        const int32_t r = avatar.m_HumanSkeletonIndexArray[0];
        const SkeletonPose* defaults = avatar.m_DefaultPose.Get() != nullptr ? avatar.m_DefaultPose.Get() : avatar.m_AvatarSkeletonPose.Get();
        // Nodes the human skeleton does not drive take the default pose, except node 0, which is
        // set next. Without either pose they keep what avatarPose held.
        if (defaults != nullptr)
            CopyPose(*defaults, avatarPose);
        avatarPose.m_X[0] = root;
        if (r >= 0 && uint32_t(r) < avatarSkeleton->m_Count)
        {
            const bool hasHips = humanSkeleton.m_Count > 1;
            // Keeps the hips where they are in global space while their parent changes. They go to
            // global under the human root, the avatar's node r takes that root's place, and they
            // go back to local under it. With unrotated, unscaled nodes, hips at global x 5 and
            // node r at global x 2 end with local x 3.
            if (hasHips)
                ChainToGlobal(humanSkeleton, work, work, 1, 1);
            ChainToGlobal(*avatarSkeleton, avatarPose, avatarPose, r, -1);
            work.m_X[0] = avatarPose.m_X[r];
            ChainToLocal(*avatarSkeleton, avatarPose, avatarPose, r, -1);
            if (hasHips)
                ChainToLocal(humanSkeleton, work, work, 1, 1);
            // Human node 0 maps to avatar node r, so the scatter writes this entry there. Giving
            // it r's own local value leaves that node unchanged instead of storing a global one.
            work.m_X[0] = avatarPose.m_X[r];
        }
        // Runs last, so mapped nodes replace the defaults; it also runs when r is out of range.
        ScatterPose(work, avatarPose, humanSkeleton.m_Count, avatar.m_HumanSkeletonIndexArray.Get());
    }
}
