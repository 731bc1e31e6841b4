#include "Runtime/Export/ExportLayer.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallExportLayer()
{
    ScriptingServices scripting = GetScriptingServices();
    scripting.registerInternalCalls = &RegisterExportInternalCalls;
    InstallScriptingServices(scripting);
}

namespace
{
    LayerRegistration s_ExportLayer({"VeltoExport", &InstallExportLayer, nullptr, nullptr});
}
