/*
 * Owns one evaluation output, filled by ApplyPoseToInputs after a capture request and copied out
 * again by the two evaluation passes. While no memory is allocated, both passes leave the handle's
 * output as it is.
 */
#include "Runtime/Animation/Director/AnimationPosePlayable.h"

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Kernels/HumanTables.h"

using namespace jorvane;

void AnimationPosePlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding& binding)
{
    // A repeated call without a free in between keeps the buffer and with it the captured pose.
    if (!IsMemoryAllocated())
        m_StoredOutput = CreateEvaluationOutput(*binding.valueLayout, binding.rootMotionEvaluated, binding.humanEvaluated, binding.ikPass, m_Allocator);
    MarkMemoryAllocated(true);
}

void AnimationPosePlayable::FreeEvaluationMemory()
{
    if (!IsMemoryAllocated())
        return;
    DestroyEvaluationOutput(m_StoredOutput, m_Allocator);
    m_StoredOutput = nullptr;
    MarkMemoryAllocated(false);
}

void AnimationPosePlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    if (m_StoredOutput == nullptr)
        return;
    AnimationEvaluationOutput& output = *handle.output;
    CopyEvaluationOutputMotion(*m_StoredOutput, output, binding.rootMotionEvaluated, binding.humanEvaluated, BodyMask(input));
    if (binding.rootTransformBound)
    {
        const TransformValueIndices root = RootIndices(binding);
        CopyTransformMask(*m_StoredOutput->valueMask, *output.valueMask, root);
        CopyTransformValues(*m_StoredOutput->values, *output.values, root);
    }
    // Floats otherwise wait for EvaluatePose; this flag pulls them into the first pass, as a
    // controller does for parameters animated by curves.
    if (input.rootValueFlag)
    {
        FloatMaskOr(*output.valueMask, *m_StoredOutput->valueMask);
        CopyFloatsMasked(*m_StoredOutput->values, *output.values, *m_StoredOutput->valueMask);
    }
    output.hasMotion = binding.rootMotionEvaluated;
}

void AnimationPosePlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    if (m_StoredOutput == nullptr)
        return;
    AnimationEvaluationOutput& output = *handle.output;
    MaskOr(*output.valueMask, *m_StoredOutput->valueMask);
    // The first pass wrote the root.
    if (binding.rootTransformBound)
        SetTransformMask(*output.valueMask, RootIndices(binding), 0);
    // The copy uses the merged mask after its root marks were cleared, so it does not overwrite
    // the root values of the first pass.
    ValueArrayCopyMasked(*m_StoredOutput->values, *output.values, *output.valueMask);
    if (binding.humanEvaluated)
    {
        CopyEvaluationOutputHuman(*m_StoredOutput, output, BodyMask(input));
        output.hasHumanPose = true;
        handle.ikOnFeet = m_IKOnFeet;
    }
}

void AnimationPosePlayable::ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const AnimationEvaluationOutput* pose)
{
    if (m_CaptureRequested && pose != nullptr && m_StoredOutput != nullptr)
    {
        CopyEvaluationOutput(*pose, *m_StoredOutput, binding.rootMotionEvaluated, binding.humanEvaluated, human::FullBodyMask());
        // EvaluateRootMotion copies the root marks from the stored mask, and a pose pass such as
        // the one above clears them in its output. Without setting them here the replay would lose
        // the root.
        if (binding.rootTransformBound)
            SetTransformMask(*m_StoredOutput->valueMask, RootIndices(binding), 1);
    }
    // The request is used up even when no pose or no memory was there to capture.
    m_CaptureRequested = false;
    AnimationPlayable::ApplyPoseToInputs(binding, pose);
}
