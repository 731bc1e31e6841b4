#include "Runtime/SceneLoading/PersistentLoadingBridge.h"

#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallSceneLoadingLayer()
{
    LoadingServices loading = GetLoadingServices();
    SerializeServices serialize = GetSerializeServices();
    FillSceneLoadingLayer(loading, serialize);
    InstallLoadingServices(loading);
    InstallSerializeServices(serialize);
}

namespace
{
    LayerRegistration s_SceneLoadingLayer({"VeltoSceneLoading", &InstallSceneLoadingLayer, nullptr, nullptr});
}
