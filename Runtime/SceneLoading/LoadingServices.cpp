#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    LoadingPersistence* gPersistence = nullptr;
    const LoadingServices* gServices = nullptr;
    const LoadingServices gNoServices;
}

void LoadProgressRecord::Step()
{
    processed = processed + 1.0f < total ? processed + 1.0f : total;
    if (progress != nullptr)
        progress->store(total == 0.0f ? 1.0f : processed * weight / total, std::memory_order_relaxed);
}

void SetLoadingPersistence(LoadingPersistence* persistence) { gPersistence = persistence; }
LoadingPersistence* GetLoadingPersistence() { return gPersistence; }
void SetLoadingServices(const LoadingServices* services) { gServices = services; }
const LoadingServices& GetLoadingServices() { return gServices != nullptr ? *gServices : gNoServices; }
