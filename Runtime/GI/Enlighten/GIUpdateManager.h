#pragma once
// The engine's side of the GI kit's update manager: building (and rebuilding) the kit instance with
// the worker-thread count of the active graphics tier, sending the scene's solver parameters, and
// the per-frame step "EnlightenRuntimeUpdate", which feeds the kit, kicks its update on the worker
// threads and uploads what the previous update wrote.
#include <cstdint>

#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

class EnlightenRuntimeManager;

// True when the kit instance was built for another worker count, irradiance format or lightmaps mode.
bool NeedsRebuild(const EnlightenRuntimeManager& manager);
// Builds the kit instance, releasing the current one first, and adds every committed system and
// probe set to it.
void BuildUpdateManager(EnlightenRuntimeManager& manager);
// Sends the scene's bounce scale, indirect output scale and temporal coherence threshold when forced,
// changed, asked for again or never sent; then every output is rewritten once.
void PushSolverParameters(EnlightenRuntimeManager& manager, bool force);

// The frame step of "PostLateUpdate/EnlightenRuntimeUpdate", on the manager of GetIEnlighten.
void EnlightenRuntimeUpdate();
// The frame step on the given manager.
void EnlightenRuntimeUpdate(EnlightenRuntimeManager& manager);

// Puts the frame step into its player-loop entry, and takes it out again.
void InstallEnlightenRuntimeUpdateStep();
void UninstallEnlightenRuntimeUpdateStep();
