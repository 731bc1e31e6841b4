#pragma once
// Blends the outputs of its animation inputs by their input weights in both passes; the missing weight
// comes from the default values. The state-machine mixer is a mixer of three inputs that one state
// machine of a controller drives: the current state's mixer, the next state's mixer and a pose playable
// that freezes the blend of an interrupted transition.
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable;

namespace jorvane
{
    struct ValueArrayWeights;
}

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;
    ~AnimationMixerPlayable() override { FreeEvaluationMemory(); }

    ScriptingClassPtr GetScriptingType() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    // The blend's child output and weights live with the evaluation memory.
    void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding) override;
    void FreeEvaluationMemory() override;

private:
    void MixInputs(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle, bool firstPass);
    bool ScratchFits(const AnimationEvaluationBinding& binding) const;

    jorvane::AnimationEvaluationOutput* m_ChildOutput = nullptr;
    jorvane::ValueArrayWeights* m_Weights = nullptr;
    // The binding the two were made for.
    const jorvane::ValueArrayConstant* m_ScratchLayout = nullptr;
    bool m_ScratchMotion = false;
    bool m_ScratchHuman = false;
    bool m_ScratchIK = false;
};

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    // Where the pose playable waits while no transition is interrupted.
    static constexpr int32_t kParkedPoseSlot = 2;

    AnimationStateMachineMixerPlayable() = default;

    // The mixer of a state slot: the source of input (slot XOR 1).
    Playable* GetSlotMixer(int slot) const;
    Playable* GetPoseSlotPlayable() const;
    // The next state becomes the current one (also ending an interruption).
    void CompleteTransition();
    // The pose playable stands in for the current slot, which moves to input 2.
    void BeginInterruption(bool ikOnFeet, bool mark);

    int GetPoseSlot() const { return m_PoseSlot; }
    void SetPoseSlot(int slot) { m_PoseSlot = slot; }
    bool GetInterruptionMark() const { return m_InterruptionMark; }

private:
    int32_t m_PoseSlot = kParkedPoseSlot;
    bool m_InterruptionMark = false;
};
