#pragma once
// The weights of a blend tree's leaves from the controller's parameters: 1D thresholds, 2D simple
// directional, 2D freeform directional (polar gradient bands) and 2D freeform cartesian blends, and
// direct blends of one parameter per child; with each weighted leaf's playback settings and the
// state's weighted length. Everything works in the buffers of the machine's workspace.
#include <cstdint>

#include "Runtime/Animation/ControllerMemory.h"

namespace jorvane
{
    struct AnimationSetClip;

    // Fills the leaf outputs (weighted leaves in order, the rest ended by kNoClip) and the weighted
    // duration. A leaf's clip id indexes the clip list; an id outside it has length 0.
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeLeafInput& input, BlendTreeLeafOutputs& outputs, BlendTreeNodeWeights& weights,
                           const AnimationSetClip* clips, uint32_t clipCount);

    // The child weights of an inner node for the parameters (x, y), by its blend type; a direct node
    // only zeroes them. `childWeights` holds one entry per child.
    void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeNodeWeights& weights, float* childWeights, float x, float y);

    // The weight of child `child` of ascending thresholds at x (already clamped to their range).
    float Blend1DPairWeight(const float* thresholds, uint32_t count, uint32_t child, float x);
}
