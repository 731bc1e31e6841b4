#pragma once
// Sampling a clip into values: the key cache of its streamed curves (one per playing instance, over
// the clip sampling state), the whole clip at a time into one float buffer (streamed, dense, constant
// curves), the samples of each bound transform into a value array (Euler curves turned into
// quaternions), a transform's values at the clip's start, stop and reference pose, whole transform
// chains between value arrays and skeleton poses, and the human skeleton pose placed into the avatar's.
#include <cstdint>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Animation/ValueArray.h"

namespace jorvane
{
    // The key cache of a clip's streamed curves: per curve the last key read, the time of the last
    // seek and the offset of the first frame not yet read. Sampling at rising times reads each frame
    // once; an earlier time rereads from the first frame; the scan never passes the end of the words.
    namespace StreamedClipCache
    {
        // Sized for the clip's curves, every record zero, nothing read.
        void Create(const StreamedClip& clip, ClipSamplingState& cache);
        // Sized as the source; records zeroed, not copied; nothing read.
        void CreateCopy(const ClipSamplingState& source, ClipSamplingState& cache);
        void Destroy(ClipSamplingState& cache);
        void Seek(const StreamedClip& clip, ClipSamplingState& cache, float time);
        // Seeks, then output[i] = ((c0 t + c1) t + c2) t + c3 with t the time since curve i's key.
        void Evaluate(const StreamedClip& clip, ClipSamplingState& cache, float* output, float time);
    }

    // ---- Clip sampling ----

    // Per playing clip: the key cache and the number of constant curves.
    struct ClipMemory
    {
        ClipSamplingState cache;
        uint32_t constantCount = 0;
    };
    ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator);
    // A new memory for the same clip; its cache starts unread.
    ClipMemory* CloneClipMemory(const ClipMemory& memory, memory::Allocator& allocator);
    void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);

    // One zeroed float per streamed, dense and constant curve.
    struct ClipOutput
    {
        float* values = nullptr;
    };
    ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
    void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

    // The streamed curves through the cache, the dense curves after them, the constants last.
    void SampleClipCurves(const Clip& clip, ClipMemory& memory, ClipOutput& output, float time);
    // Each dense curve between the rows around the time (rows clamped to the clip's); the fraction
    // between the rows. A clip without rows writes 0 for its curves.
    float SampleDenseClip(const DenseClip& clip, float* destination, float time);

    // A clip's curves per bound transform (-1: none): the first of the position, quaternion, Euler
    // and scale curves and the Euler rotation order (0 to 5).
    struct TransformCurveMap
    {
        const int16_t* position = nullptr;
        const int16_t* quaternion = nullptr;
        const int16_t* euler = nullptr;
        const int16_t* eulerOrder = nullptr;
        const int16_t* scale = nullptr;
    };

    // A rotation from sampled curves: four quaternion curves (normalised, the identity when of near-zero
    // length) when `quaternion` is not -1, else three Euler curves in degrees turned in `order`.
    float4 CurveRotation(const float* values, int32_t quaternion, int32_t euler, int order);

    // Transform `transform` of the map into its value slots: a part without curves takes the default
    // value and the default mask byte, a sampled part mask byte 1.
    void SampleTransformValues(const TransformValueIndices& indices, const ValueArray& defaults, const float* samples, const TransformCurveMap& map,
                               uint32_t transform, ValueArray& destination, ValueArrayMask& mask, uint8_t defaultMask);
    // The transform's values at the clip's start, at its stop and in its reference pose (the start
    // without one); parts without a curve or masked out are zero, identity and unit scale.
    void SampleTransformDeltaValues(const TransformValueIndices& indices, const ClipMuscleConstant& constant, const TransformCurveMap& map,
                                    uint32_t transform, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);

    // From the node towards the root (parents first), stopping at the stop node or the root: each
    // node n with binding c = map[n] (-1: skipped) takes the values at binding c's slots, or the
    // parts of default transform c where a slot is -1.
    void GatherChainTransforms(const Skeleton& skeleton, const xform* defaults, const ValueArray& values, const TransformValueIndices* bindings,
                               const int32_t* map, SkeletonPose& pose, int32_t node, int32_t stop);
    // The reverse along the same chain: the pose's parts into the slots that exist.
    void ScatterChainTransforms(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndices* bindings, const int32_t* map,
                                ValueArray& values, int32_t node, int32_t stop);
    // Transforms 0 to count - 1 into their slots.
    void PoseToValueArray(uint32_t count, const xform* transforms, const TransformValueIndices* bindings, ValueArray& values);

    // The human skeleton's pose (twists distributed) placed into the avatar's skeleton pose: the
    // avatar's default pose with node 0 at `root`, the human root at its avatar node and every human
    // node on its avatar node. Nothing without a human or with an empty human skeleton. The work and
    // scratch poses hold one transform per human skeleton node.
    void WriteHumanSkeletonToAvatarPose(const AvatarConstant& avatar, SkeletonPose& avatarPose, const xform& root, const SkeletonPose& humanPose,
                                        SkeletonPose& work, SkeletonPose& scratch);
}
