/*
 * Blends weighted animation inputs into one output, in a root motion pass and a pose pass that
 * share one path and differ by the firstPass flag. MixInputs lists the inputs that count, then
 * marks the output as empty, lets a single full-weight input write straight into it, or runs the
 * blend. The blend has a fixed order: BeginWeightedBlend clears, AccumulateWeightedBlend adds one
 * child after another, FinishWeightedBlend makes up the missing weight. The state-machine mixer
 * adds no blending of its own; it reorders its three inputs when a transition completes or is
 * interrupted.
 */
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

using namespace jorvane;

namespace
{
    struct WeightedInput
    {
        AnimationPlayable* playable = nullptr;
        float weight = 0.0f;
    };
    constexpr size_t kFewInputs = 8;

    void EvaluatePass(AnimationPlayable& playable, const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input,
                      AnimationOutputHandle& handle, bool firstPass)
    {
        if (firstPass)
            playable.EvaluateRootMotion(binding, input, handle);
        else
            playable.EvaluatePose(binding, input, handle);
    }

    // ---- The steps of each pass ----

    void EmptyStep(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool firstPass)
    {
        // Zeroed masks say that no value was written. This matters for a mixer nested in another:
        // the parent evaluates its inputs into one reused child output, and pose values left there
        // by the previous input would otherwise be accumulated again.
        if (!firstPass)
        {
            FillMask(*output.valueMask, 0);
            ResetEvaluationOutputHuman(output);
            return;
        }
        if (binding.rootTransformBound)
            SetTransformMask(*output.valueMask, RootIndices(binding), 0);
        if (input.rootValueFlag)
            FillFloatMask(*output.valueMask, 0);
        ResetEvaluationOutputMotion(output);
    }
}

// ---- The weighted blend of several inputs ----

void BeginWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool firstPass)
{
    if (!firstPass)
    {
        ClearMask(*output.valueMask);
        if (binding.humanEvaluated && output.humanPose != nullptr)
        {
            HumanPoseClear(*output.humanPose);
            if (output.humanPoseIK != nullptr)
                HumanPoseClear(*output.humanPoseIK);
        }
        return;
    }
    // These conditions have to match those of the accumulating and finishing steps: a part that is
    // accumulated without being cleared would add to whatever the output held before.
    if (binding.MotionOrHuman() && output.motion != nullptr)
        MotionOutputZero(*output.motion);
    if (binding.rootTransformBound)
        ClearTransformMask(*output.valueMask, RootIndices(binding));
    if (input.rootValueFlag)
        ClearFloatMask(*output.valueMask);
}

// Adds one evaluated child with weight w to the output. The same weights object must serve all
// inputs of a blend, since it gathers the weight each value has received for FinishWeightedBlend
// to complete.
void AccumulateWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle,
                             const AnimationOutputHandle& childHandle, ValueArrayWeights& weights, float w, bool firstPass)
{
    AnimationEvaluationOutput& output = *handle.output;
    const AnimationEvaluationOutput& child = *childHandle.output;
    if (firstPass)
    {
        output.hasMotion = output.hasMotion || child.hasMotion;
        if (binding.MotionOrHuman() && output.motion != nullptr && child.motion != nullptr)
            MotionOutputAccumulate(*output.motion, *child.motion, binding.rootMotionEvaluated, binding.humanEvaluated, BodyMask(input), w);
        if (binding.rootTransformBound)
            AccumulateTransform(*child.values, *output.values, *output.valueMask, weights, RootIndices(binding), w);
        if (input.rootValueFlag)
            AccumulateFloats(*child.values, *child.valueMask, *output.values, *output.valueMask, weights, w);
        return;
    }
    ValueArrayAccumulate(*child.values, *child.valueMask, *output.values, *output.valueMask, weights, w);
    if (!binding.humanEvaluated)
        return;
    handle.ikOnFeet = handle.ikOnFeet || childHandle.ikOnFeet;
    handle.ikFlag = handle.ikFlag || childHandle.ikFlag;
    output.hasHumanPose = output.hasHumanPose || child.hasHumanPose;
    if (output.humanPose != nullptr && child.humanPose != nullptr)
        HumanPoseAccumulate(*output.humanPose, *child.humanPose, w);
    if (output.humanPoseIK != nullptr && child.humanPoseIK != nullptr)
        HumanPoseAccumulate(*output.humanPoseIK, *child.humanPoseIK, w);
}

// Makes up the weight that the inputs did not supply. Values are completed from their own gathered
// weight, while motion and human pose use the single total in sum. With inputs at 0.3 and 0.5 the
// sum is 0.8, but a value that only the first input animates has 0.7 left for its default.
void FinishWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                         const ValueArrayWeights& weights, float sum, bool firstPass)
{
    const ValueArray* defaults = BlendDefaults(binding, input);
    if (firstPass)
    {
        if (binding.rootTransformBound)
            FillTransformDefaults(defaults, weights, *output.values, RootIndices(binding));
        if (input.rootValueFlag)
            FillFloatDefaults(defaults, *output.valueMask, weights, *output.values);
        if (binding.MotionOrHuman() && output.motion != nullptr)
            MotionOutputNormalize(*output.motion, binding.rootMotionEvaluated, binding.humanEvaluated, BodyMask(input), sum);
        return;
    }
    ValueArrayFillDefaults(defaults, *output.valueMask, weights, *output.values);
    if (binding.humanEvaluated && output.humanPose != nullptr)
    {
        HumanPoseAddIdentityWeight(*output.humanPose, &sum);
        if (output.humanPoseIK != nullptr)
            HumanPoseAddIdentityWeight(*output.humanPoseIK, &sum);
    }
}

ScriptingClassPtr AnimationMixerPlayable::GetScriptingType() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationMixerPlayable : nullptr;
}

bool AnimationMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // Without the null test, a null class would match whenever GetScriptingType has no class to
    // return.
    return (klass != nullptr && klass == GetScriptingType()) || AnimationPlayable::IsOfType(klass);
}

void AnimationMixerPlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    MixInputs(binding, input, handle, true);
}

void AnimationMixerPlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    MixInputs(binding, input, handle, false);
}

// A second call returns at once even for another binding, so new scratch needs a
// FreeEvaluationMemory first. Until then ScratchFits rejects the mismatch and MixInputs blends
// through temporary buffers.
void AnimationMixerPlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding& binding)
{
    if (IsMemoryAllocated())
        return;
    if (binding.valueLayout != nullptr)
    {
        m_Weights = CreateValueArrayWeights(*binding.valueLayout, m_Allocator);
        m_ChildOutput = CreateEvaluationOutput(*binding.valueLayout, binding.rootMotionEvaluated, binding.humanEvaluated, binding.ikPass, m_Allocator);
        m_ScratchLayout = binding.valueLayout;
        m_ScratchMotion = binding.rootMotionEvaluated;
        m_ScratchHuman = binding.humanEvaluated;
        m_ScratchIK = binding.ikPass;
    }
    MarkMemoryAllocated(true);
}

// Clearing the pointers keeps a second call, such as the destructor's after Destroy, from freeing
// the scratch twice.
void AnimationMixerPlayable::FreeEvaluationMemory()
{
    DestroyEvaluationOutput(m_ChildOutput, m_Allocator);
    DeallocateIfNotNull(m_Weights, m_Allocator);
    m_ChildOutput = nullptr;
    m_Weights = nullptr;
    m_ScratchLayout = nullptr;
    MarkMemoryAllocated(false);
}

// The layout is compared by address, so an equal layout elsewhere counts as a mismatch. The three
// switches must match too, since the child output was created from them.
bool AnimationMixerPlayable::ScratchFits(const AnimationEvaluationBinding& binding) const
{
    return m_ChildOutput != nullptr && m_Weights != nullptr && m_ScratchLayout == binding.valueLayout && m_ScratchMotion == binding.rootMotionEvaluated &&
           m_ScratchHuman == binding.humanEvaluated && m_ScratchIK == binding.ikPass;
}

void AnimationMixerPlayable::MixInputs(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle,
                                       bool firstPass)
{
    // The inputs that take part (positive weight, connected and started), listed on the stack for
    // the usual few and in temporary memory beyond.
    memory::JorvaneAllocator temporary(kMemTempJobAlloc);
    WeightedInput few[kFewInputs];
    dynamic_array<WeightedInput> many(kMemTempJobAlloc);
    size_t taking = 0;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInputWeight(i);
        AnimationPlayable* playable = weight > 0.0f ? GetAnimationInput(i) : nullptr;
        if (playable == nullptr || IsDelayed(*playable))
            continue;
        // At the ninth input the eight on the stack are copied over once; later entries go to the
        // array alone. With ten inputs, taking is 8 at the copy, 9 at the next push and 10 at the
        // end.
        if (taking == kFewInputs)
            many.assign(few, few + kFewInputs);
        if (taking < kFewInputs)
            few[taking] = WeightedInput{playable, weight};
        else
            many.push_back(WeightedInput{playable, weight});
        ++taking;
    }
    const WeightedInput* inputs = taking <= kFewInputs ? few : many.data();
    AnimationEvaluationOutput& output = *handle.output;
    if (taking == 0)
    {
        EmptyStep(binding, input, output, firstPass);
        return;
    }
    // A lone input at full weight needs neither defaults nor scratch, so it writes into the
    // caller's handle directly. At 0.5 it still takes the blend, because the other half comes from
    // the defaults.
    if (taking == 1 && inputs[0].weight == 1.0f)
    {
        EvaluatePass(*inputs[0].playable, binding, input, handle, firstPass);
        return;
    }
    BeginWeightedBlend(binding, input, output, firstPass);
    // The kept child output and weights start each blend as freshly made ones would; a binding
    // they were not made for blends through temporary ones.
    const bool kept = ScratchFits(binding);
    ValueArrayWeights* weights = kept ? m_Weights : CreateValueArrayWeights(*binding.valueLayout, temporary);
    AnimationEvaluationOutput* child =
        kept ? m_ChildOutput : CreateEvaluationOutput(*binding.valueLayout, binding.rootMotionEvaluated, binding.humanEvaluated, binding.ikPass, temporary);
    // The kept scratch still holds the weights and child values of the previous blend, which would
    // count towards this one.
    if (kept)
    {
        ClearWeights(*weights);
        ResetEvaluationOutput(*child);
    }
    if (weights != nullptr && child != nullptr)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < taking; ++i)
        {
            // A new handle for each input keeps the IK flags of one child from reaching the next.
            // The output behind it is shared, so each input is accumulated before the following
            // one is evaluated.
            AnimationOutputHandle childHandle;
            childHandle.output = child;
            EvaluatePass(*inputs[i].playable, binding, input, childHandle, firstPass);
            AccumulateWeightedBlend(binding, input, handle, childHandle, *weights, inputs[i].weight, firstPass);
            sum += inputs[i].weight;
        }
        FinishWeightedBlend(binding, input, output, *weights, sum, firstPass);
    }
    if (!kept)
    {
        DestroyEvaluationOutput(child, temporary);
        DeallocateIfNotNull(weights, temporary);
    }
}

// ---- State-machine mixer ----

Playable* AnimationStateMachineMixerPlayable::GetSlotMixer(int slot) const
{
    return GetInputSource(slot ^ 1);
}

Playable* AnimationStateMachineMixerPlayable::GetPoseSlotPlayable() const
{
    return GetInputSource(m_PoseSlot);
}

// Brings the inputs back to their resting order: current state at 0, a spare mixer for the next
// transition at 1, pose playable at 2. An m_PoseSlot other than 0 means starting from [current,
// next, pose], 0 from [pose, next, interrupted current]. With fewer than three inputs nothing
// happens.
void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    if (GetInputCount() < 3)
        return;
    if (m_PoseSlot != 0)
    {
        Playable* current = GetInputSource(0);
        Playable* next = GetInputSource(1);
        DisconnectSilently(0);
        DisconnectSilently(1);
        (void)ConnectSilently(next, this, 0, 0);
        (void)ConnectSilently(current, this, 0, 1);
        // The mixer of the old state becomes the spare, so its inputs are silenced and its clips
        // dropped. The loop leaves out the last input: of four, 0 to 2 are reset and 3 stays as it
        // is.
        if (current != nullptr)
            for (int i = 0; i + 1 < current->GetInputCount(); ++i)
            {
                current->SetInputWeight(i, 0.0f);
                if (AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(current->GetInputSource(i)))
                    clip->SetClip(nullptr);
            }
    }
    else
    {
        Playable* pose = GetInputSource(0);
        Playable* next = GetInputSource(1);
        Playable* former = GetInputSource(2);
        DisconnectSilently(0);
        DisconnectSilently(1);
        DisconnectSilently(2);
        (void)ConnectSilently(next, this, 0, 0);
        (void)ConnectSilently(former, this, 0, 1);
        (void)ConnectSilently(pose, this, 0, 2);
        m_PoseSlot = kParkedPoseSlot;
        if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
            posePlayable->SetIKOnFeet(false);
    }
    // MixInputs passes over inputs without positive weight, so the spare mixer and the parked pose
    // are not evaluated. The weight of input 0 is not set here.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// With the pose parked, [current, next, pose] becomes [pose, next, current], and the next state
// keeps input 1 throughout. CompleteTransition recognizes this order by m_PoseSlot being 0.
void AnimationStateMachineMixerPlayable::BeginInterruption(bool ikOnFeet, bool mark)
{
    if (GetInputCount() < 3)
        return;
    Playable* pose = GetInputSource(m_PoseSlot);
    Playable* current = GetInputSource(0);
    m_InterruptionMark = mark;
    if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
        posePlayable->SetIKOnFeet(ikOnFeet);
    DisconnectSilently(0);
    DisconnectSilently(m_PoseSlot);
    (void)ConnectSilently(pose, this, -1, 0);
    (void)ConnectSilently(current, this, -1, 2);
    // The displaced mixer stays connected so that CompleteTransition can reuse it, but at weight 0
    // it takes no part in the blend.
    SetInputWeight(2, 0.0f);
    m_PoseSlot = 0;
}
