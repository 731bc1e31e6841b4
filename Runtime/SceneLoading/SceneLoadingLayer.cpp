/*
 * Hooks scene loading into four service tables by copying each one, changing the copy and
 * installing it back; removal does this for two of them.
 */
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"

#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallSceneLoadingLayer()
{
    // Starting from the current tables keeps whatever entries the fill calls leave alone.
    LoadingServices loading = GetLoadingServices();
    SerializeServices serialize = GetSerializeServices();
    TransformServices transform = GetTransformServices();
    ObjectServices objects = GetObjectServices();
    FillSceneLoadingLayer(loading, serialize);
    FillSceneManagerLayer(transform, objects);
    InstallLoadingServices(loading);
    InstallSerializeServices(serialize);
    InstallTransformServices(transform);
    InstallObjectServices(objects);
}

// The transform and object hooks stay installed, since they look up the current scene manager and
// answer as empty without one.
void RemoveSceneLoadingLayerServices()
{
    LoadingServices loading = GetLoadingServices();
    SerializeServices serialize = GetSerializeServices();
    TakeOutSceneLoadingLayer(loading, serialize);
    InstallLoadingServices(loading);
    InstallSerializeServices(serialize);
}

namespace
{
    // Registers only the installer; removal needs an explicit call.
    LayerRegistration s_SceneLoadingLayer({"VeltoSceneLoading", &InstallSceneLoadingLayer, nullptr, nullptr});
}
