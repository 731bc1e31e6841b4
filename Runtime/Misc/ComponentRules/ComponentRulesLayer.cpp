#include "Runtime/Misc/ComponentRules/ComponentRules.h"

#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallComponentRulesLayer()
{
    ObjectServices objects = GetObjectServices();
    LoadingServices loading = GetLoadingServices();
    MonoServices mono = GetMonoServices();
    FillComponentRulesLayer(objects, loading, mono);
    InstallObjectServices(objects);
    InstallLoadingServices(loading);
    InstallMonoServices(mono);
}

namespace
{
    LayerRegistration s_ComponentRulesLayer({"VeltoComponentRules", &InstallComponentRulesLayer, nullptr, nullptr});
}
