#include "Runtime/Animation/AnimationLayer.h"

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/UI/UIToolkitServices.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/HumanTraitNames.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Rect transforms register their property table with the animation module through this.
    void RegisterRectTransformBinding(const TypeRecord* type, int bindingType, IAnimationBinding* binding)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->RegisterBindingHandler(type, bindingType, binding);
    }

    // A selectable's animation transition drives the Animator on its object through the managed
    // Animator's members.
    void FillUIToolkitAnimator()
    {
        UIToolkitServices ui = GetUIToolkitServices();
        ui.findAnimator = &VeltoEngine::Animator_FindOnGameObject;
        ui.animatorHasBoundPlayables = &VeltoEngine::Animator_HasBoundPlayablesOf;
        ui.resetAnimatorTrigger = &VeltoEngine::Animator_ResetTriggerOf;
        ui.setAnimatorTrigger = &VeltoEngine::Animator_SetTriggerOf;
        InstallUIToolkitServices(ui);
    }

    void FillRectTransformRegistration()
    {
        TransformServices transform = GetTransformServices();
        transform.rectTransform.registerAnimationBinding = &RegisterRectTransformBinding;
        InstallTransformServices(transform);
    }
}

void InstallAnimationLayer()
{
    // Scripts reach the Animation component, its states and clips through the module's image.
    RegisterAnimationModuleImage();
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
    // Clip events reach the scripts of the animated game object.
    services.deliverAnimationEvent = &jorvane::DeliverAnimationEvent;
    InstallAnimationServices(services);
    FillRectTransformRegistration();
    FillUIToolkitAnimator();
}

namespace
{
    void StartAnimationLayer()
    {
        jorvane::InitializeHumanCurveNames();
        jorvane::human::InitializeHumanTraitNames();
        // The module's interface and binding cache, before the engine classes initialise and register
        // their handlers (rect transforms through their hook, which the player's installers would
        // fill only after that).
        jorvane::StartAnimationModule();
        FillRectTransformRegistration();
        jorvane::RegisterAvatarConstantNameConversions();
    }

    void CleanupAnimationLayer()
    {
        jorvane::ShutdownAnimationModule();
        jorvane::human::CleanupHumanTraitNames();
        jorvane::CleanupHumanCurveNames();
    }

    LayerRegistration s_AnimationLayer({"VeltoAnimation", &InstallAnimationLayer, &StartAnimationLayer, &CleanupAnimationLayer});
}
