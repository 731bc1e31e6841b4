#pragma once
// The animation services an Animator's tests run with: the record as installed, with the clip
// bindings built by the animation layer (the player's start-up installs the same).
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Testing/Harness/ScopedServices.h"

typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> AnimatorTestScopedServices;

inline jorvane::AnimationSetBindings* AnimatorTestBuildBindings(const dynamic_array<PPtr<jorvane::AnimationClip>>& clips, jorvane::memory::Allocator& allocator)
{
    return jorvane::CreateAnimationSetBindings(clips, allocator);
}
inline AnimationServices AnimatorTestServices()
{
    AnimationServices services = GetAnimationServices();
    services.createAnimationSetBindings = &AnimatorTestBuildBindings;
    return services;
}
