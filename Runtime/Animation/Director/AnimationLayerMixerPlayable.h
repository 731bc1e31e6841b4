#pragma once
// Stacks its animation inputs as layers, lowest first: each layer evaluates over the result of the
// layers below, blended by its weight, overriding or adding, and restricted by its mask (human body
// parts and transform paths). Each layer's last output is kept for the next frame and for pose
// captures.
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"

namespace jorvane
{
    struct SkeletonMask;
}

struct AnimationLayer
{
    jorvane::SkeletonMask* skeletonMask = nullptr;
    jorvane::HumanPoseMask bodyMask = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float weight = 0.0f;
    bool additive = false;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    ScriptingClassPtr GetScriptingType() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void SetInputCount(int count) override;
    void SetInputWeight(int index, float weight) override;
    [[nodiscard]] bool ConnectInput(Playable* source, int inputIndex, int sourcePort) override;
    void Destroy() override;

    void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight) override;
    void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding) override;
    void FreeEvaluationMemory() override;

    // Indexes outside the layers are ignored.
    void SetLayerWeight(int index, float weight);
    float GetLayerWeight(int index) const;
    void SetLayerAdditive(int index, bool additive);
    // Keeps a copy of the skeleton mask (null: none) and makes the memory stale.
    void SetLayerMask(int index, const jorvane::HumanPoseMask& bodyMask, const jorvane::SkeletonMask* skeletonMask);
    const AnimationLayer* GetLayer(int index) const;
    int GetLayerCount() const { return int(m_Layers.size()); }
    // The kept output of a layer, null before allocation.
    const jorvane::AnimationEvaluationOutput* GetLayerOutput(int index) const;

private:
    void SyncLayers();
    void DestroyLayerOutputs();
    void EvaluateLayers(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle, bool firstPass);
    void SaveStep(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& layerInput, AnimationOutputHandle& handle, bool firstPass);
    void BlendStep(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& layerInput, AnimationOutputHandle& handle,
                   const AnimationOutputHandle& childHandle, uint32_t layer, float w, bool firstPass);

    dynamic_array<jorvane::AnimationEvaluationOutput*> m_LayerOutputs;
    // The layout the kept outputs were made for.
    const jorvane::ValueArrayConstant* m_LayerOutputLayout = nullptr;
    jorvane::ValueArrayMask** m_LayerMasks = nullptr;
    uint32_t m_LayerCount = 0;
    uint8_t* m_RootMotionLayers = nullptr;
    dynamic_array<AnimationLayer> m_Layers;
};
