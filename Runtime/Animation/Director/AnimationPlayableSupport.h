#pragma once
// Pieces the animation playables share inside their evaluation passes.
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/ValueArray.h"

// The root transform's three value indices of a binding.
inline jorvane::TransformValueIndices RootIndices(const AnimationEvaluationBinding& binding)
{
    jorvane::TransformValueIndices indices;
    indices.position = binding.rootPositionIndex;
    indices.rotation = binding.rootRotationIndex;
    indices.scale = binding.rootScaleIndex;
    return indices;
}

// The defaults a blend fills the missing weight from: the input's, else the binding's; none for an
// additive input.
inline const jorvane::ValueArray* BlendDefaults(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input)
{
    if (input.additive)
        return nullptr;
    return input.defaultValues != nullptr ? input.defaultValues : binding.defaultValues;
}

// The input's body mask, the full body without one.
const jorvane::HumanPoseMask& BodyMask(const AnimationEvaluationInput& input);

// The weighted blend of several evaluated inputs into one output, in either pass: begin clears the
// output, each input is accumulated with its weight (the weights record sums them per entry), and
// finish fills the weight missing below 1 from the defaults and normalises.
void BeginWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, jorvane::AnimationEvaluationOutput& output,
                        bool firstPass);
void AccumulateWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle,
                             const AnimationOutputHandle& childHandle, jorvane::ValueArrayWeights& weights, float w, bool firstPass);
void FinishWeightedBlend(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, jorvane::AnimationEvaluationOutput& output,
                         const jorvane::ValueArrayWeights& weights, float sum, bool firstPass);
