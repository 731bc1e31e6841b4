#include "Runtime/Export/ExportLayer.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingServices.h"

void InstallExportLayerServices()
{
    ScriptingServices scripting = GetScriptingServices();
    scripting.registerInternalCalls = &RegisterExportInternalCalls;
    InstallScriptingServices(scripting);
}
