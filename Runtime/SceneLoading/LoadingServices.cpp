#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    LoadingPersistence* gPersistence = nullptr;
    const LoadingServices* gServices = nullptr;
    const LoadingServices gNoServices;
}

void SetLoadingPersistence(LoadingPersistence* persistence) { gPersistence = persistence; }
LoadingPersistence* GetLoadingPersistence() { return gPersistence; }
void SetLoadingServices(const LoadingServices* services) { gServices = services; }
const LoadingServices& GetLoadingServices() { return gServices != nullptr ? *gServices : gNoServices; }
