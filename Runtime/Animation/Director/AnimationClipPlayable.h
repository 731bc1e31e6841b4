#pragma once
// The leaf of every animation tree: samples one clip at its local time into the values, the root
// motion and, on human avatars, the muscle pose of its evaluation output, and reports the clip's
// event window for the frame.
#include "Runtime/Animation/Director/AnimationPlayable.h"

namespace jorvane
{
    struct ClipMemory;
    struct ClipMuscleConstant;
    struct ClipOutput;
    struct ClipTimeInput;
    struct MotionOutput;
    struct StateMachineMemory;
}

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();
    ~AnimationClipPlayable() override;
    // The playable as a clip playable, or null when it is none.
    static AnimationClipPlayable* FromPlayable(Playable* playable)
    {
        AnimationPlayable* animation = AnimationPlayable::Cast(playable);
        return animation != nullptr && animation->IsClipNode() ? static_cast<AnimationClipPlayable*>(animation) : nullptr;
    }

    ScriptingClassPtr GetScriptingType() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void SetTime(double time) override;
    void AdvanceTime(double delta) override;

    void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void CollectClips(dynamic_array<jorvane::AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding) override;
    void FreeEvaluationMemory() override;
    Object* GetSourceAsset() const override;
    void SetEventWeight(float weight) override { m_EventWeight = weight; }

    // The same clip changes nothing; another one makes the memory stale.
    void SetClip(jorvane::AnimationClip* clip);
    jorvane::AnimationClip* GetClip() const { return m_Clip; }
    const jorvane::ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }

    float GetClipSpeed() const { return m_ClipSpeed; }
    void SetClipSpeed(float speed) { m_ClipSpeed = speed; }
    bool GetMirror() const { return m_Mirror; }
    void SetMirror(bool mirror) { m_Mirror = mirror; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    bool GetWriteDefaults() const { return m_WriteDefaults; }
    void SetWriteDefaults(bool writeDefaults) { m_WriteDefaults = writeDefaults; }
    bool GetIKOnFeet() const { return m_IKOnFeet; }
    void SetIKOnFeet(bool ikOnFeet) { m_IKOnFeet = ikOnFeet; }
    void SetTimeParameterValues(float previous, float current)
    {
        m_TimeParameter[0] = previous;
        m_TimeParameter[1] = current;
    }
    // 0 the previous value, 1 the current one; -1 when no time parameter drives the clip.
    float GetTimeParameterValue(int which) const { return m_TimeParameter[which != 0 ? 1 : 0]; }
    // The local time the clip's events and loops count from in this frame.
    void SetPreviousLocalTime(float time) { m_PreviousLocalTime = time; }
    void SetOwningStateMachine(const jorvane::StateMachineMemory* memory) { m_StateMachine = memory; }
    AnimatorStateInfoRecord& GetStateInfo() { return m_StateInfo; }
    float GetNormalizedTime() const { return m_NormalizedTime; }
    float GetEventWeight() const { return m_EventWeight; }

    // The clip's length (the end of its time range), 0 without a clip.
    float GetClipLength() const;

private:
    // Time input of the clip's kernels from this playable's clock and settings.
    void FillClipTimeInput(const AnimationEvaluationInput& input, jorvane::ClipTimeInput& timeInput) const;
    float SampleClip(const jorvane::ClipTimeInput& timeInput, float time, jorvane::ClipMemory& memory, jorvane::ClipOutput& output) const;
    void EvaluateFirstPass(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle);
    void EvaluateSecondaryMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle);
    void EvaluateHumanPose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle);
    // Values for bindings the clip does not animate.
    const jorvane::ValueArray& FillValues(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, bool firstPass) const;
    uint8_t DefaultMaskByte() const { return m_WriteDefaults ? 0 : 1; }

    const jorvane::ClipMuscleConstant* m_ClipConstant = nullptr;
    const jorvane::AnimationSetClip* m_ClipBinding = nullptr;
    jorvane::ClipMemory* m_ClipMemory = nullptr;
    jorvane::ClipOutput* m_ClipOutput = nullptr;
    jorvane::MotionOutput* m_MotionState = nullptr;
    // The sample at the previous time that root motion is measured from.
    jorvane::ClipOutput* m_PreviousOutput = nullptr;
    float m_NormalizedTime = 0.0f;
    bool m_FirstPassDone = false;
    float m_PreviousLocalTime = 0.0f;
    float m_EventWeight = 0.0f;
    float m_ClipSpeed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaults = true;
    float m_TimeParameter[2] = {-1.0f, -1.0f};
    const jorvane::StateMachineMemory* m_StateMachine = nullptr;
    AnimatorStateInfoRecord m_StateInfo;
    jorvane::AnimationClip* m_Clip = nullptr;
    bool m_IKOnFeet = true;
    bool m_RelativeToStart = false;
    bool m_HasHumanCurves = false;
    bool m_HasMotionCurves = false;
    bool m_IKRequested = false;
};
