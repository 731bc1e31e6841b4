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
