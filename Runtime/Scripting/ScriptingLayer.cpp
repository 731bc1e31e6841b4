#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallScriptingLayer()
{
    LoadingServices services = GetLoadingServices();
    FillScriptingLayer(services);
    InstallLoadingServices(services);
}

namespace
{
    LayerRegistration s_ScriptingLayer({"VeltoScripting", &InstallScriptingLayer, nullptr, nullptr});
}
