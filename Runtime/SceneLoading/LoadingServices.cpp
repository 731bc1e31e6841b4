#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    constinit LoadingServices s_LoadingServices{};
}

void LoadProgressRecord::Step()
{
    processed = processed + 1.0f < total ? processed + 1.0f : total;
    if (progress != nullptr)
        progress->store(total == 0.0f ? 1.0f : processed * weight / total, std::memory_order_relaxed);
}

const LoadingServices& GetLoadingServices() { return s_LoadingServices; }
void InstallLoadingServices(const LoadingServices& services) { s_LoadingServices = services; }
void ResetLoadingServices() { s_LoadingServices = LoadingServices(); }
