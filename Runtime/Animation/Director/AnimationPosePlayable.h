#pragma once
// Replays a captured pose: on request it copies the evaluation output it is handed, and from then on
// produces that pose in both passes (the root entries in the first).
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable() = default;
    ~AnimationPosePlayable() override { FreeEvaluationMemory(); }

    void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding) override;
    void FreeEvaluationMemory() override;
    void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const jorvane::AnimationEvaluationOutput* pose) override;

    // The next ApplyPoseToInputs captures the pose it is handed.
    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    bool GetIKOnFeet() const { return m_IKOnFeet; }
    void SetIKOnFeet(bool ikOnFeet) { m_IKOnFeet = ikOnFeet; }
    const jorvane::AnimationEvaluationOutput* GetStoredOutput() const { return m_StoredOutput; }

private:
    jorvane::AnimationEvaluationOutput* m_StoredOutput = nullptr;
    bool m_CaptureRequested = false;
    bool m_IKOnFeet = false;
};
