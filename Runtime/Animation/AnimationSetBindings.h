#pragma once
// The shared bindings of a controller's clips: every distinct curve binding of the clips gets one
// value slot of its kind (transform position, rotation or scale; float; integer for enum and
// object-reference curves), transform bindings that never change keep their values aside, and each
// clip gets the table of which of its curves feeds each slot.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SkeletonBinding.h"

namespace jorvane
{
    // The curves a binding's attribute takes: 4 for rotations (2), 3 for positions, scales and Euler
    // rotations (1, 3, 4), else 1.
    inline uint32_t CurveValueCount(uint32_t attribute) { return attribute == kBindRotation ? 4 : (attribute >= 1 && attribute <= 4 ? 3 : 1); }

    // Null clips give empty entries. Null when the allocator refuses.
    AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, memory::Allocator& allocator);
    // Resolves each clip reference (missing clips become null entries).
    AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator);
    // Null does nothing.
    void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator);
}
