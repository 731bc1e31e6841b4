#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    constinit LoadingServices s_LoadingServices{};
}

const LoadingServices& GetLoadingServices() { return s_LoadingServices; }
void InstallLoadingServices(const LoadingServices& services) { s_LoadingServices = services; }
void ResetLoadingServices() { s_LoadingServices = LoadingServices(); }
