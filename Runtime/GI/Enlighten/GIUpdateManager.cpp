#include "Runtime/GI/Enlighten/GIUpdateManager.h"

#include <cstring>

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
