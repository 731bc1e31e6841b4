/*
 * Plays one animation clip: it turns playable time into clip time, samples the curves and writes
 * values, masks, root motion and human pose to the output handle. Evaluation has two passes.
 * EvaluateRootMotion samples the clip and keeps the curves in m_ClipOutput and the motion in
 * m_MotionState; EvaluatePose reuses both, and runs the first pass itself if it has not happened.
 * Without a clip found by AllocateEvaluationMemory, the passes fall back to current values or
 * cleared masks. CollectAnimationEvents reports the stretch of clip played, from the same times.
 */
#include "Runtime/Animation/Director/AnimationClipPlayable.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/ClipMotion.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

using namespace jorvane;

namespace
{
    // The clip curves of the root transform's three value slots, as a one-transform map.
    struct RootCurveMap
    {
        // -1 means that no curve drives the slot, and it stays so when the root has no such slot,
        // the slot is out of range or the binding has no table for it.
        int16_t position = -1, quaternion = -1, euler = -1, eulerOrder = 0, scale = -1;

        RootCurveMap(const AnimationSetClip& binding, const TransformValueIndices& root, const ValueArray& layout)
        {
            if (root.position >= 0 && uint32_t(root.position) < layout.m_PositionCount && binding.positionIndex != nullptr)
                position = binding.positionIndex[root.position];
            // Quaternion, euler and euler order are all looked up by the one rotation slot.
            if (root.rotation >= 0 && uint32_t(root.rotation) < layout.m_QuaternionCount)
            {
                if (binding.quaternionIndex != nullptr)
                    quaternion = binding.quaternionIndex[root.rotation];
                if (binding.eulerIndex != nullptr)
                    euler = binding.eulerIndex[root.rotation];
                if (binding.eulerOrder != nullptr)
                    eulerOrder = binding.eulerOrder[root.rotation];
            }
            if (root.scale >= 0 && uint32_t(root.scale) < layout.m_ScaleCount && binding.scaleIndex != nullptr)
                scale = binding.scaleIndex[root.scale];
        }
        // The map points at this object's own members, so the RootCurveMap has to outlive every
        // use of it. The callers keep it in a named local and address its single transform as
        // index 0.
        TransformCurveMap Map() const
        {
            TransformCurveMap map;
            map.position = &position;
            map.quaternion = &quaternion;
            map.euler = &euler;
            map.eulerOrder = &eulerOrder;
            map.scale = &scale;
            return map;
        }
    };

    xform ReadTransform(const ValueArray& values, const TransformValueIndices& indices)
    {
        // A part whose slot is negative or out of range keeps the value a default xform has.
        xform x;
        if (indices.position >= 0 && uint32_t(indices.position) < values.m_PositionCount)
            x.t = values.m_PositionValues[indices.position];
        if (indices.rotation >= 0 && uint32_t(indices.rotation) < values.m_QuaternionCount)
            x.q = values.m_QuaternionValues[indices.rotation];
        if (indices.scale >= 0 && uint32_t(indices.scale) < values.m_ScaleCount)
            x.s = values.m_ScaleValues[indices.scale];
        return x;
    }

    // The avatar's root-motion chain placed under the motion frame x, written into the values.
    void WriteRootMotionIntoSkeleton(const AnimationEvaluationBinding& binding, ValueArray& values, const xform& x, memory::Allocator& temporary)
    {
        const AvatarConstant& avatar = *binding.avatar;
        const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
        const SkeletonPose* defaults = avatar.m_DefaultPose.Get();
        const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
        if (chain == nullptr || chain->m_Count == 0 || defaults == nullptr || map == nullptr || binding.transformBindings == nullptr)
            return;
        const int32_t last = int32_t(chain->m_Count) - 1;
        SkeletonPose* pose = NewSkeletonPose(chain->m_Count, temporary);
        SkeletonPose* global = NewSkeletonPose(chain->m_Count, temporary);
        if (pose != nullptr && global != nullptr)
        {
            GatherChainTransforms(*chain, defaults->m_X.Get(), values, binding.transformBindings, map, *pose, last, 0);
            // Globals are taken from the animated pose before it is altered; the last bone's
            // global is what must survive the changes below.
            PoseToGlobal(*chain, *pose, *global);
            pose->m_X[0] = x;
            // The bones between root and last go back to their default pose, which leaves the last
            // bone to carry the remaining animation.
            for (int32_t n = 1; n < last; ++n)
                if (map[n] >= 0 && uint32_t(map[n]) < defaults->m_Count)
                    pose->m_X[n] = defaults->m_X[map[n]];
            if (avatar.m_RootMotionBoneIndex >= 1)
            {
                // Recomputes the globals above the last bone under the new root, then derives the
                // last bone's local transform from its untouched global. With two bones and no
                // rotation, a last bone at 5 under a motion frame at 3 gets the local position 2.
                ChainToGlobal(*chain, *pose, *global, last - 1, 0);
                ChainToLocal(*chain, *global, *pose, last, last);
            }
            pose->m_X[0] = xform();
            ScatterChainTransforms(*chain, *pose, binding.transformBindings, map, values, last, 0);
        }
        // Both calls are reached when one of the two poses could not be made, so they have to
        // accept null.
        DestroyWithOffsetData(global, temporary);
        DestroyWithOffsetData(pose, temporary);
    }
}

AnimationClipPlayable::AnimationClipPlayable()
{
    m_ClipNode = true;
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    FreeEvaluationMemory();
}

ScriptingClassPtr AnimationClipPlayable::GetScriptingType() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationClipPlayable : nullptr;
}

bool AnimationClipPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test on klass matters because GetScriptingType may return null too, and two nulls
    // would otherwise match.
    return (klass != nullptr && klass == GetScriptingType()) || AnimationPlayable::IsOfType(klass);
}

void AnimationClipPlayable::SetTime(double time)
{
    // The old time has to be read before the base class replaces it; it is the start of the
    // interval used for root motion and events.
    m_PreviousLocalTime = float(GetTime());
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // When the time was set this frame, the previous time that SetTime recorded is kept. After a
    // jump from 1.0 to 3.0 the interval still starts at 1.0, instead of at 3.0.
    if (!HasFlag(kPlayableTimeSetThisFrame))
        m_PreviousLocalTime = float(GetTime());
    AnimationPlayable::AdvanceTime(delta);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // The evaluation memory is laid out for one clip's curves, so it cannot carry over to another
    // clip. Setting the same clip again returns early and keeps it.
    InvalidateMemory();
}

Object* AnimationClipPlayable::GetSourceAsset() const
{
    return m_Clip;
}

float AnimationClipPlayable::GetClipLength() const
{
    return m_Clip != nullptr ? m_Clip->GetEndTime() : 0.0f;
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    // Added even without a clip, unlike in CollectClips, which skips a null one.
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

// ---- Memory ----

void AnimationClipPlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding& binding)
{
    // Reset even when the memory already exists, so that the next EvaluatePose samples afresh and
    // does not trust a first pass made earlier.
    m_FirstPassDone = false;
    if (IsMemoryAllocated() || m_Clip == nullptr)
        return;
    const AnimationSetClip* record = nullptr;
    // Takes the first record for this clip. When there is none, the memory is still marked as
    // allocated below, with its pointers null, and evaluation takes its no-clip branches.
    for (uint32_t i = 0; binding.clips != nullptr && i < binding.clipCount && record == nullptr; ++i)
        if (binding.clips[i].clip == m_Clip)
            record = &binding.clips[i];
    ClipMuscleConstant* constant = m_Clip->GetMuscleConstant();
    if (record != nullptr && constant != nullptr)
    {
        m_ClipConstant = constant;
        m_EventWeight = 0.0f;
        m_HasMotionCurves = m_HasMotionCurves || ClipHasMotionCurves(*constant) || ClipHasRootCurves(*constant);
        m_HasHumanCurves = m_HasHumanCurves || ClipHasHumanCurves(*constant);
        // The record and the clip constant are borrowed, not copied: both have to stay in place
        // until FreeEvaluationMemory clears the pointers.
        m_ClipBinding = record;
        const uint32_t curveCount = binding.useBindingCurveCount ? uint32_t(record->curveCount) : ClipTotalCurveCount(*constant);
        if (const Clip* clip = constant->m_Clip.Get())
        {
            m_ClipMemory = CreateClipMemory(*clip, curveCount, m_Allocator);
            m_ClipOutput = CreateClipOutput(*clip, m_Allocator);
            // The second output holds the sample at the previous time, which only motion or human
            // evaluation compares with the present one.
            if (binding.MotionOrHuman())
                m_PreviousOutput = CreateClipOutput(*clip, m_Allocator);
        }
        if (binding.MotionOrHuman())
        {
            void* block = m_Allocator.Allocate(sizeof(MotionOutput), 16);
            if (block != nullptr)
            {
                m_MotionState = new (block) MotionOutput();
                MotionOutputReset(*m_MotionState);
            }
        }
    }
    MarkMemoryAllocated(true);
}

void AnimationClipPlayable::FreeEvaluationMemory()
{
    if (!IsMemoryAllocated())
        return;
    // Runs when allocation was only partial as well, so the destroy calls may receive null. The
    // pointers are cleared afterwards because evaluation tests them to see whether a clip is
    // ready.
    DestroyClipMemory(m_ClipMemory, m_Allocator);
    DestroyClipOutput(m_ClipOutput, m_Allocator);
    DestroyClipOutput(m_PreviousOutput, m_Allocator);
    DeallocateIfNotNull(m_MotionState, m_Allocator);
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_PreviousOutput = nullptr;
    m_MotionState = nullptr;
    m_ClipConstant = nullptr;
    m_ClipBinding = nullptr;
    MarkMemoryAllocated(false);
}

// ---- Sampling ----

const ValueArray& AnimationClipPlayable::FillValues(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, bool firstPass) const
{
    if (!input.additive && !m_WriteDefaults && input.currentValues != nullptr)
        return *input.currentValues;
    if (firstPass && input.defaultValues != nullptr)
        return *input.defaultValues;
    return *binding.defaultValues;
}

void AnimationClipPlayable::FillClipTimeInput(const AnimationEvaluationInput& input, ClipTimeInput& timeInput) const
{
    const float length = GetClipLength();
    // Times are passed on in clip lengths: 3 seconds into a 2-second clip gives 1.5. A clip of
    // length 0 gives 0 and avoids the division.
    timeInput.time = length != 0.0f ? float(GetTime()) / length : 0.0f;
    timeInput.previousTime = length != 0.0f ? m_PreviousLocalTime / length : 0.0f;
    timeInput.speed = m_ClipSpeed;
    timeInput.mirror = m_Mirror;
    timeInput.cycleOffset = m_CycleOffset;
    timeInput.accumulateCycles = input.motionInfo != nullptr && input.motionInfo->rootHeld;
    timeInput.relativeToStart = m_RelativeToStart;
}

// Maps a time in clip lengths to a time within the clip, applying loop, cycle offset and speed,
// then samples all curves into output. The result is the normalized time, which loop blending uses
// later. The constant and its m_Clip must not be null. The sign passed on comes from
// timeInput.time, even when another time is sampled.
float AnimationClipPlayable::SampleClip(const ClipTimeInput& timeInput, float time, ClipMemory& memory, ClipOutput& output) const
{
    float normalized = 0.0f;
    int cycle = 0;
    const float clipTime = ComputeClipTime(m_ClipConstant->m_LoopTime, normalized, cycle, timeInput.time < 0.0f, time, m_ClipConstant->m_StartTime,
                                           m_ClipConstant->m_StopTime, m_ClipConstant->m_CycleOffset + timeInput.cycleOffset, timeInput.speed)
                               .first;
    SampleClipCurves(*m_ClipConstant->m_Clip, memory, output, clipTime);
    return normalized;
}

void AnimationClipPlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    EvaluateFirstPass(binding, input, handle);
    // Comes second because it expresses its result relative to the motionX that the first pass
    // writes.
    EvaluateSecondaryMotion(binding, input, handle);
    m_FirstPassDone = true;
}

void AnimationClipPlayable::EvaluateFirstPass(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    AnimationEvaluationOutput& output = *handle.output;
    output.hasMotion = output.hasMotion || m_HasMotionCurves;
    const TransformValueIndices root = RootIndices(binding);
    const bool rootValues = binding.rootTransformBound || input.rootValueFlag;

    if (m_ClipConstant == nullptr || m_ClipMemory == nullptr || m_ClipOutput == nullptr || m_ClipBinding == nullptr)
    {
        ResetEvaluationOutputMotion(output);
        if (!rootValues)
            return;
        FillMask(*output.valueMask, 0);
        // Under write defaults the root is left unmasked; otherwise it is marked and takes the
        // current values copied below.
        SetTransformMask(*output.valueMask, root, m_WriteDefaults ? 0 : 1);
        if (m_WriteDefaults || input.currentValues == nullptr)
            return;
        CopyTransformValues(*input.currentValues, *output.values, root);
        if (input.rootValueFlag && input.valueMask != nullptr)
        {
            // The input's float mask decides which floats are copied, so it has to be in the
            // output mask before the masked copy.
            CopyFloatMask(*input.valueMask, *output.valueMask);
            CopyFloatsMasked(*input.currentValues, *output.values, *output.valueMask);
        }
        return;
    }

    memory::JorvaneAllocator temporary(kMemTempJobAlloc);
    ClipTimeInput timeInput;
    FillClipTimeInput(input, timeInput);
    const bool loopBlend = m_ClipConstant->m_LoopTime && m_ClipConstant->m_LoopBlend;
    const Clip& clip = *m_ClipConstant->m_Clip;
    ClipOutput* previous = nullptr;
    // The kept previous sample starts zeroed as a new one would.
    const bool keptPrevious = m_PreviousOutput != nullptr;
    // The previous sample is taken before the present one because both go through m_ClipMemory,
    // which is thus left at the present time. If a temporary output cannot be made, previous stays
    // null and the motion block below is skipped.
    if (binding.MotionOrHuman())
    {
        previous = keptPrevious ? m_PreviousOutput : CreateClipOutput(clip, temporary);
        if (keptPrevious && previous->values != nullptr)
            std::memset(previous->values, 0, size_t(ClipGetCurveCount(clip)) * sizeof(float));
        if (previous != nullptr)
            SampleClip(timeInput, timeInput.previousTime, *m_ClipMemory, *previous);
    }
    m_NormalizedTime = SampleClip(timeInput, timeInput.time, *m_ClipMemory, *m_ClipOutput);

    const ValueArray& fill = FillValues(binding, input, true);
    if (rootValues)
    {
        // The mask is cleared first, then sampling marks what it writes. The root transform and,
        // on request, the floats are handled here; EvaluatePose fills in the full set of values.
        FillMask(*output.valueMask, 0);
        const RootCurveMap rootMap(*m_ClipBinding, root, *output.values);
        SampleTransformValues(root, fill, m_ClipOutput->values, rootMap.Map(), 0, *output.values, *output.valueMask, DefaultMaskByte());
        if (input.rootValueFlag)
            ClipFloatsToValueArray(fill, m_ClipOutput->values, *m_ClipBinding, *output.values, *output.valueMask, DefaultMaskByte(), input.valueMask);
    }

    if (binding.MotionOrHuman() && output.motion != nullptr && previous != nullptr)
    {
        MotionOutput& motion = *output.motion;
        ComputeClipMotion(*m_ClipConstant, timeInput, previous->values, m_ClipOutput->values, motion, binding.humanEvaluated);
        if (input.motionInfo == nullptr || !input.motionInfo->linearVelocityBlending)
        {
            // Without linear velocity blending the velocities are stored as displacement for this
            // step: a velocity of 2 over a deltaTime of 0.02 becomes 0.04.
            motion.velocity = motion.velocity * motion.deltaTime;
            motion.angularVelocity = motion.angularVelocity * motion.deltaTime;
        }
        const int32_t g = binding.rootValueIndex;
        // The value is used only when the floats were sampled in this pass and the mask marks it
        // as written. Otherwise human clips and avatars with a root-motion bone take 1 or 0 from
        // m_LoopBlendPositionY, and the rest take 1.
        if (g != -1 && input.rootValueFlag && uint32_t(g) < output.values->m_FloatCount && output.valueMask->m_FloatValues[g] != 0)
            motion.gravityWeight = output.values->m_FloatValues[g];
        else if (binding.humanEvaluated || (binding.avatar != nullptr && binding.avatar->m_RootMotionBoneIndex != -1))
            motion.gravityWeight = m_ClipConstant->m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            motion.gravityWeight = 1.0f;
        // Stands after the motion has been computed, since it clears parts of that result for
        // additive clips.
        if (input.additive)
            MotionOutputResetKeepRoot(motion);
    }
    if (!keptPrevious)
        DestroyClipOutput(previous, temporary);

    // Additive clips need their reference values removed, and loop-blended clips need the gap
    // between first and last frame spread over the cycle. Both need clip-wide samples in arrays
    // shaped like the binding's values. If one of the three cannot be made, the sampled values
    // stay unadjusted.
    if (rootValues && (input.additive || loopBlend))
    {
        ValueArray* start = CreateValueArray(*binding.valueLayout, temporary);
        ValueArray* stop = CreateValueArray(*binding.valueLayout, temporary);
        ValueArray* reference = CreateValueArray(*binding.valueLayout, temporary);
        if (start != nullptr && stop != nullptr && reference != nullptr)
        {
            const RootCurveMap rootMap(*m_ClipBinding, root, *output.values);
            SampleTransformDeltaValues(root, *m_ClipConstant, rootMap.Map(), 0, *output.valueMask, *start, *stop, *reference);
            // The reference is subtracted before the loop difference is added; EvaluatePose keeps
            // the same order for the full set of values.
            if (input.additive)
                SubtractTransform(ReadTransform(*reference, root), *output.values, root);
            if (loopBlend)
                AddTransformDifference(ReadTransform(*start, root), ReadTransform(*stop, root), *output.values, root, m_NormalizedTime);
            if (input.rootValueFlag)
            {
                ClipDeltaFloatsToValueArrays(*m_ClipConstant, *m_ClipBinding, *output.valueMask, *start, *stop, *reference);
                if (input.additive)
                    SubtractFloats(*reference, *output.valueMask, *output.values);
                if (loopBlend)
                    AddFloatDifference(*start, *stop, *output.valueMask, *output.values, m_NormalizedTime);
            }
        }
        DeallocateIfNotNull(reference, temporary);
        DeallocateIfNotNull(stop, temporary);
        DeallocateIfNotNull(start, temporary);
    }

    // Keeps this clip's motion for the second pass. EvaluatePose and EvaluateHumanPose copy it
    // back, so they work from it whatever the handle's motion holds by then.
    if (binding.MotionOrHuman() && m_MotionState != nullptr && output.motion != nullptr)
        MotionOutputCopy(*m_MotionState, *output.motion, binding.rootMotionEvaluated, binding.humanEvaluated, human::FullBodyMask());
}

// Finds where the clip's motion frame, its human root or one of its goals will be at
// secondaryTime, relative to the present motionX. It does nothing without motion info or when the
// target index is -1.
void AnimationClipPlayable::EvaluateSecondaryMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    AnimationEvaluationOutput& output = *handle.output;
    if (m_ClipConstant == nullptr || m_ClipMemory == nullptr || !binding.MotionOrHuman() || input.motionInfo == nullptr ||
        input.motionInfo->secondaryTargetIndex == -1 || output.motion == nullptr)
        return;
    memory::JorvaneAllocator temporary(kMemTempJobAlloc);
    ClipTimeInput timeInput;
    FillClipTimeInput(input, timeInput);
    // Samples through a clone, so that looking at another time does not disturb the memory the
    // normal playback goes on using.
    ClipMemory* memory = CloneClipMemory(*m_ClipMemory, temporary);
    ClipOutput* sample = CreateClipOutput(*m_ClipConstant->m_Clip, temporary);
    if (memory != nullptr && sample != nullptr)
    {
        const float time = input.motionInfo->secondaryTime;
        SampleClip(timeInput, time, *memory, *sample);
        // Both times are set to the target time and one sample is passed twice, so the motion
        // describes a single moment and not an interval.
        timeInput.time = time;
        timeInput.previousTime = time;
        timeInput.accumulateCycles = true;
        MotionOutput local;
        MotionOutputReset(local);
        ComputeClipMotion(*m_ClipConstant, timeInput, sample->values, sample->values, local, binding.humanEvaluated);
        xform secondary = local.motionX;
        const int32_t target = input.motionInfo->secondaryTargetIndex;
        // Target 1 is the human root, and 2 to 5 are goals 0 to 3: target 4 reads m_GoalArray[2].
        // Other targets, and clips not evaluated as human, keep the motion frame itself.
        if (binding.humanEvaluated && target >= 1 && target <= 5)
        {
            HumanPose pose;
            SampleClipHumanPose(*m_ClipConstant, timeInput, sample->values, local, pose);
            secondary = xformMul(secondary, target == 1 ? pose.m_RootX : pose.m_GoalArray[target - 2].m_X);
        }
        // Stored relative to the present motion frame: without rotation, a frame at 2 and a target
        // at 5 give 3.
        output.motion->secondaryMotionX = xformInvMul(output.motion->motionX, secondary);
    }
    DestroyClipOutput(sample, temporary);
    DestroyClipMemory(memory, temporary);
}

void AnimationClipPlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    // Callers may ask for the pose alone; the curves and motion it needs are then produced here
    // first.
    if (!m_FirstPassDone)
        EvaluateRootMotion(binding, input, handle);
    AnimationEvaluationOutput& output = *handle.output;
    const TransformValueIndices root = RootIndices(binding);
    if (m_ClipConstant == nullptr || m_ClipOutput == nullptr || m_ClipBinding == nullptr)
    {
        if (m_WriteDefaults || input.currentValues == nullptr)
            FillMask(*output.valueMask, 0);
        else
        {
            // All values but the root's are marked to be copied from the current ones, and the
            // input's float mask then replaces the float part. The root slots are left out because
            // the first pass copies them when root values are wanted. The mask has to be complete
            // before the copy reads it.
            FillMask(*output.valueMask, 1);
            SetTransformMask(*output.valueMask, root, 0);
            if (input.valueMask != nullptr)
                CopyFloatMask(*input.valueMask, *output.valueMask);
            ValueArrayCopyMasked(*input.currentValues, *output.values, *output.valueMask);
        }
    }
    else
    {
        // Restores only the root-motion part; EvaluateHumanPose restores the human part when it
        // runs.
        if (binding.rootMotionEvaluated && m_MotionState != nullptr && output.motion != nullptr)
            MotionOutputCopy(*output.motion, *m_MotionState, true, false, human::FullBodyMask());
        const void* references = nullptr;
        uint32_t referenceCount = 0;
        // A clip without object-reference curves has no mapping and passes null with a count of 0.
        if (m_ClipBinding->pptrCurveMapping != nullptr)
        {
            references = m_ClipBinding->pptrCurveMapping->data();
            referenceCount = uint32_t(m_ClipBinding->pptrCurveMapping->size());
        }
        // Reads the curves sampled in the first pass, so the clip is not sampled again here.
        ClipValuesToValueArray(FillValues(binding, input, false), m_ClipOutput->values, *m_ClipBinding, references, referenceCount,
                               binding.objectReferenceStride, *output.values, *output.valueMask, DefaultMaskByte(), input.valueMask);

        const bool loopBlend = m_ClipConstant->m_LoopTime && m_ClipConstant->m_LoopBlend;
        // Additive clips are excluded: their values are differences from a reference, not a pose
        // in which the chain could be re-placed.
        const bool writeRootMotion = binding.rootMotionEvaluated && !input.additive && binding.avatar != nullptr &&
                                     binding.avatar->m_RootMotionBoneIndex != -1 && output.motion != nullptr;
        if (input.additive || loopBlend || writeRootMotion)
        {
            memory::JorvaneAllocator temporary(kMemTempJobAlloc);
            ValueArray* start = nullptr;
            ValueArray* stop = nullptr;
            ValueArray* reference = nullptr;
            if (input.additive || loopBlend)
            {
                start = CreateValueArray(*binding.valueLayout, temporary);
                stop = CreateValueArray(*binding.valueLayout, temporary);
                reference = CreateValueArray(*binding.valueLayout, temporary);
                if (start != nullptr && stop != nullptr && reference != nullptr)
                    ClipStartStopValues(*m_ClipConstant, *m_ClipBinding, *output.valueMask, *start, *stop, *reference);
            }
            if (writeRootMotion)
            {
                // Has to precede the loop blend. Start and stop get the same treatment with their
                // own motion frames, so that their difference is measured in the same space as the
                // values; otherwise travel along the clip would be blended in as a pose error.
                WriteRootMotionIntoSkeleton(binding, *output.values, output.motion->motionX, temporary);
                if (loopBlend && start != nullptr && stop != nullptr)
                {
                    WriteRootMotionIntoSkeleton(binding, *start, output.motion->motionStartX, temporary);
                    WriteRootMotionIntoSkeleton(binding, *stop, output.motion->motionStopX, temporary);
                }
            }
            // Skipped when an array is null, which is also the case when only root motion had to
            // be written.
            if (start != nullptr && stop != nullptr && reference != nullptr)
            {
                if (input.additive)
                    ValueArraySubtract(*reference, *output.valueMask, *output.values);
                if (loopBlend)
                    ValueArrayAddDifference(*start, *stop, *output.valueMask, *output.values, m_NormalizedTime);
            }
            DeallocateIfNotNull(reference, temporary);
            DeallocateIfNotNull(stop, temporary);
            DeallocateIfNotNull(start, temporary);
        }
    }
    // Runs for a playable without a usable clip too, where it resets the human output.
    if (binding.humanEvaluated)
        EvaluateHumanPose(binding, input, handle);
    // The first pass counts for one pose only; the next evaluation has to sample at its new time.
    m_FirstPassDone = false;
}

void AnimationClipPlayable::EvaluateHumanPose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    AnimationEvaluationOutput& output = *handle.output;
    // These flags are combined with what the handle already holds, so a request made elsewhere is
    // not lost.
    handle.ikOnFeet = handle.ikOnFeet || m_IKOnFeet;
    handle.ikFlag = handle.ikFlag || m_IKRequested;
    output.hasHumanPose = output.hasHumanPose || m_HasHumanCurves;
    if (m_ClipConstant == nullptr || m_ClipOutput == nullptr)
    {
        ResetEvaluationOutputMotion(output);
        ResetEvaluationOutputHuman(output);
        return;
    }
    if (output.motion == nullptr || output.humanPose == nullptr)
        return;
    // Has to come before the sampling below, which reads this motion from the output.
    if (m_MotionState != nullptr)
        MotionOutputCopy(*output.motion, *m_MotionState, false, true, human::FullBodyMask());
    ClipTimeInput timeInput;
    FillClipTimeInput(input, timeInput);
    HumanPose& pose = *output.humanPose;
    SampleClipHumanPose(*m_ClipConstant, timeInput, m_ClipOutput->values, *output.motion, pose);
    if (input.additive)
    {
        HumanPose reference;
        // Uses the clip's own reference pose if it has one, otherwise the pose at the start of the
        // clip.
        if (m_ClipConstant->m_ValueArrayReferencePoseCount != 0)
            ReadReferencePose(*m_ClipConstant, m_ClipConstant->m_ValueArrayReferencePose.Get(), reference);
        else
            ReadDeltaStartPose(*m_ClipConstant, m_ClipConstant->m_ValueArrayDelta.Get(), reference);
        if (m_ClipConstant->m_Mirror)
            HumanPoseMirror(reference);
        // Places the reference root under the present motion frame, so that the subtraction
        // compares two roots in the same space. It follows the mirroring, which applies to the
        // reference as stored.
        reference.m_RootX = xformMul(output.motion->motionX, reference.m_RootX);
        HumanPoseSub(pose, pose, reference);
        // The goals are set back to default transforms after the subtraction, so an additive clip
        // contributes no goal offsets.
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = xform();
    }
    // Comes last so that the IK pose starts from the finished result, with the additive
    // subtraction included.
    if (output.humanPoseIK != nullptr)
        HumanPoseCopy(*output.humanPoseIK, pose, false);
    (void)binding;
}

// ---- Events ----

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight)
{
    if (m_Clip != nullptr && m_ClipConstant != nullptr && !m_Clip->GetEvents().empty())
    {
        // Compared with the weight of the last call: going from 0 to 0.5 is entering, and from 0.5
        // to 0 is leaving. The leaving call still yields a range although its weight is 0; a clip
        // that stays at 0 yields none.
        const bool entering = weight > 0.0f && m_EventWeight == 0.0f;
        const bool leaving = weight == 0.0f && m_EventWeight > 0.0f;
        m_EventWeight = weight;
        if (weight > 0.0f || entering || leaving)
        {
            float length = GetClipLength();
            // Avoids a division by 0 for a clip without duration.
            if (length == 0.0f)
                length = 1.0f;
            AnimationEventRange range;
            range.clip = m_Clip;
            range.stateInfo = m_StateInfo;
            range.clipID = m_Clip->GetInstanceID();
            range.weight = weight;
            const float stateSpeed = m_StateMachine != nullptr ? m_StateInfo.speedMultiplier : 1.0f;
            range.speed = stateSpeed * m_ClipSpeed;
            range.fire = true;
            float end, start;
            // A first element of 0 or more means the interval is given explicitly in clip lengths,
            // and it replaces the one from the playable's time.
            if (m_TimeParameter[0] >= 0.0f)
            {
                end = m_TimeParameter[1];
                start = m_TimeParameter[0];
            }
            else
            {
                end = float(GetTime()) / length;
                start = m_PreviousLocalTime / length;
            }
            const bool negative = GetTime() < 0.0;
            const float offset = m_ClipConstant->m_CycleOffset + m_CycleOffset;
            float normalized;
            int endCycle = 0, startCycle = 0;
            end = ComputeClipTime(m_ClipConstant->m_LoopTime, normalized, endCycle, negative, end, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime,
                                  offset, m_ClipSpeed)
                      .first;
            start = ComputeClipTime(m_ClipConstant->m_LoopTime, normalized, startCycle, negative, start, m_ClipConstant->m_StartTime,
                                    m_ClipConstant->m_StopTime, offset, m_ClipSpeed)
                        .first;
            // Both ends were wrapped into the clip, so the cycles passed are added back. With a
            // 1-second looping clip starting at 0, going from 0.9 to 2.1 wraps to 0.9 and 0.1, two
            // cycles apart, and end becomes 2.1. Backward play subtracts in the same way.
            if (endCycle > startCycle && m_ClipSpeed > 0.0f)
                end += length * float(endCycle - startCycle);
            else if (endCycle < startCycle && m_ClipSpeed < 0.0f)
                end -= length * float(startCycle - endCycle);
            // Widens the range a little against the direction of play, so that an event lying
            // exactly at the entry time falls inside it.
            if (entering)
                start += m_ClipSpeed < 0.0f ? 1e-6f : -1e-6f;
            // A looping clip that leaves with its state may have run on past the end of the
            // transition, so the range is cut at the point where the transition ended.
            if (leaving && m_ClipConstant->m_LoopTime && m_StateMachine != nullptr)
            {
                int cycle = 0;
                float limit = ComputeClipTime(true, normalized, cycle, false, m_StateMachine->m_TransitionStartTime, m_ClipConstant->m_StartTime,
                                              m_ClipConstant->m_StopTime, offset, m_ClipSpeed)
                                  .first;
                // A start that wrapped exactly onto 0 belongs to the end of the cycle before, so
                // it counts as one full length.
                if (cycle != 0 && limit == 0.0f)
                    limit += length;
                // A fixed duration is in seconds, any other is a fraction of the clip. With a
                // length of 2 and a start at 1.5, a duration of 0.25 adds 0.5 and gives a limit of
                // 2.0.
                limit += m_StateMachine->m_TransitionDuration * (m_StateMachine->m_FixedTransition ? 1.0f : length);
                // Rounding could leave the limit just off the stop time, and the exact comparison
                // with a whole cycle below would then miss it.
                if (std::fabs(limit - m_ClipConstant->m_StopTime) <= 1e-6f)
                    limit = m_ClipConstant->m_StopTime;
                if (end >= limit)
                {
                    end = limit;
                    const float whole = limit / length;
                    // A limit exactly on a cycle boundary turns firing off: the limit of 2.0 over
                    // a length of 2 is 1.0, a whole number. The range is still reported.
                    if (whole == std::floor(whole))
                        range.fire = false;
                    // Cutting the end may have put it before the start; this keeps the range from
                    // being reversed.
                    start = std::min(start, end);
                }
            }
            range.end = end;
            range.start = start;
            ranges.push_back(range);
        }
    }
    AnimationPlayable::CollectAnimationEvents(ranges, weight);
}
