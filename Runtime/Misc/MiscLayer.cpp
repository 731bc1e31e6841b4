/*
 * Connects the log to the global callback list through a forwarding function, and registers the
 * installer as a layer during static initialisation.
 */
#include "Runtime/Misc/MiscLayer.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void InvokeLogEntryCallbacks(const LogEntry& entry, LogType type, bool isMainThread)
    {
        GetGlobalCallbacks().onLogEntry.Invoke(entry, type, isMainThread);
    }
}

void InstallMiscLayer()
{
    // Changes a copy of the current record, keeping the members already set.
    CoreServices core = GetCoreServices();
    core.logEntryHandlersInvoker = &InvokeLogEntryCallbacks;
    InstallCoreServices(core);
}

namespace
{
    LayerRegistration s_MiscLayer({"VeltoMisc", &InstallMiscLayer, nullptr, nullptr});
}
