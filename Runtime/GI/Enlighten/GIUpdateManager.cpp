#include "Runtime/GI/Enlighten/GIUpdateManager.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    int FindEnlightenRuntimeUpdateStep()
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), "EnlightenRuntimeUpdate") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PostLateUpdate") == 0)
                return step;
        return -1;
    }

    void EnlightenRuntimeUpdateStep() { EnlightenRuntimeUpdate(); }
}

void RunEnlightenFrameUpdate(GIFrameSteps& steps, GIFrameUpdateState& state)
{
    if (!steps.IsRealtimeGIEnabled() || !steps.HasKit())
        return;
    if (steps.NeedsRebuild())
        steps.Rebuild();
    if (steps.IsSuspended())
        return;
    if (steps.IsKitBusy())
        return;

    // The kit waits while re-rendering makes progress, and is fed at least every fifth frame while
    // it does not.
    const int32_t pending = steps.GetPendingMaterialRenderCount();
    const int32_t previous = state.previousPendingMaterialRenders;
    state.previousPendingMaterialRenders = pending;
    if (!steps.ProcessMaterialRenders(kGIMaterialRenderBudgetMilliseconds))
    {
        ++state.postponements;
        if (pending < previous)
            return;
        if (state.postponements < kGIMaxPostponedFrames)
            return;
        state.postponements = 0;
    }

    steps.UpdateEnvironment();
    steps.UpdateLights();
    steps.PushSolverParameters();
    steps.ApplyAlbedos();
    steps.UpdateKit();

    const bool uploaded = steps.UploadTextures();
    const bool probesChanged = steps.ReadProbeOutputs();
    steps.ReleaseUnusedAtlases();
    if (uploaded || probesChanged)
        steps.NotifyOptionalGIListener();
    if (probesChanged)
        steps.RaiseLightProbesChanged();
}

bool ApplyPendingAlbedos(GIAlbedoApplier& applier)
{
    const int64_t start = applier.GetNanoseconds();
    size_t index = 0;
    while (index < applier.GetPendingCount())
    {
        if (applier.Apply(index))
            applier.Erase(index);
        else
        {
            // Kept for the next frame; trying it again now would only spend the budget on it.
            ErrorString("Failed to issue albedo update.");
            ++index;
        }
        if (applier.GetNanoseconds() - start >= kGIAlbedoApplyBudgetNanoseconds)
            return index >= applier.GetPendingCount();
    }
    return true;
}

bool NeedsRebuild(const EnlightenRuntimeManager&) { return false; }

void BuildUpdateManager(EnlightenRuntimeManager&) {}

void PushSolverParameters(EnlightenRuntimeManager&, bool) {}

void EnlightenRuntimeUpdate() {}

void EnlightenRuntimeUpdate(EnlightenRuntimeManager&) {}

void InstallEnlightenRuntimeUpdateStep()
{
    const int step = FindEnlightenRuntimeUpdateStep();
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &EnlightenRuntimeUpdateStep;
}

void UninstallEnlightenRuntimeUpdateStep()
{
    const int step = FindEnlightenRuntimeUpdateStep();
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &EnlightenRuntimeUpdateStep)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
}
