#include "Runtime/Animation/AnimationLayer.h"

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/HumanTraitNames.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallAnimationLayer()
{
    // Clips find their muscle curves' slots in the kernels' table.
    AnimationServices services = GetAnimationServices();
    services.findHumanCurveSlot = &jorvane::GetHumanCurveSlot;
    InstallAnimationServices(services);
}

namespace
{
    void StartAnimationLayer()
    {
        jorvane::InitializeHumanCurveNames();
        jorvane::human::InitializeHumanTraitNames();
    }

    void CleanupAnimationLayer()
    {
        jorvane::human::CleanupHumanTraitNames();
        jorvane::CleanupHumanCurveNames();
    }

    LayerRegistration s_AnimationLayer({"VeltoAnimation", &InstallAnimationLayer, &StartAnimationLayer, &CleanupAnimationLayer});
}
