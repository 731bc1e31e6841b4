#include "Runtime/Animation/AnimationLayer.h"

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/HumanTraitNames.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallAnimationLayer()
{
    // Clips find their muscle curves' slots in the kernels' table; controllers bind their clips into
    // one animation set.
    AnimationServices services = GetAnimationServices();
    services.findHumanCurveSlot = &jorvane::GetHumanCurveSlot;
    services.createAnimationSetBindings = [](const dynamic_array<PPtr<jorvane::AnimationClip>>& clips, jorvane::memory::Allocator& allocator) {
        return jorvane::CreateAnimationSetBindings(clips, allocator);
    };
    // Property curves bind through the binding cache (game object active states and engine fields).
    services.bindGeneric = &jorvane::BindGenericThroughCache;
    services.bindPPtrGeneric = &jorvane::BindGenericThroughCache;
    InstallAnimationServices(services);
}

namespace
{
    void StartAnimationLayer()
    {
        jorvane::InitializeHumanCurveNames();
        jorvane::human::InitializeHumanTraitNames();
        jorvane::CreateGenericBindingCache();
        jorvane::RegisterAvatarConstantNameConversions();
    }

    void CleanupAnimationLayer()
    {
        jorvane::DestroyGenericBindingCache();
        jorvane::human::CleanupHumanTraitNames();
        jorvane::CleanupHumanCurveNames();
    }

    LayerRegistration s_AnimationLayer({"VeltoAnimation", &InstallAnimationLayer, &StartAnimationLayer, &CleanupAnimationLayer});
}
