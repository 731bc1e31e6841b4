/*
 * Answers system and device queries from a table of optional service functions and turns the
 * replies into managed values. The systeminfo functions give native results, and the
 * SystemInfoCall functions wrap them for scripts. A service that is not set reads as null, an
 * empty text, 0 or false rather than raising.
 */
#include "Runtime/Export/System/SystemInfoCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    // Folds an unset service and a service answering null into one case, so callers test just the
    // text.
    const char* Ask(const char* (*fact)()) { return fact != nullptr ? fact() : nullptr; }

    // Null stays null, but an empty text still becomes a managed string.
    ScriptingStringPtr StringOrNull(const char* text) { return text != nullptr ? ScriptingStringNew(text) : nullptr; }
}

core::string systeminfo::GetOperatingSystem()
{
    const ExportSystemServices& shell = GetExportSystemServices();
    const char* name = Ask(shell.getSystemName);
    // Without a name the version is not asked for, so a bare version number is never returned.
    if (name == nullptr || name[0] == 0)
        return core::string();
    core::string text(name);
    // The space is added only together with a version: "Name" and "1.2" give "Name 1.2", while a
    // missing or empty version gives "Name" with no trailing space.
    if (const char* version = Ask(shell.getSystemVersion); version != nullptr && version[0] != 0)
    {
        text += " ";
        text += version;
    }
    return text;
}

int32_t systeminfo::GetPhysicalMemoryMB()
{
    const ExportSystemServices& shell = GetExportSystemServices();
    return shell.getPhysicalMemoryMB != nullptr ? shell.getPhysicalMemoryMB() : 0;
}

// This and the next two return the service's pointer as it is, null included; the script calls
// pass it through StringOrNull.
const char* systeminfo::GetDeviceUniqueIdentifier() { return Ask(GetExportSystemServices().getVendorIdentifier); }
const char* systeminfo::GetDeviceName() { return Ask(GetExportSystemServices().getDeviceName); }
const char* systeminfo::GetDeviceModel() { return Ask(GetExportSystemServices().getDeviceModel); }

bool systeminfo::IsGyroAvailable()
{
    const ExportSystemServices& shell = GetExportSystemServices();
    // The short circuit keeps an unset service from being called and reads it as no gyroscope.
    return shell.isGyroAvailable != nullptr && shell.isGyroAvailable();
}

ScriptingStringPtr SystemInfoCall_GetOperatingSystem()
{
    const core::string text = systeminfo::GetOperatingSystem();
    // Here an empty text means that the system is unknown, so it becomes null, unlike in
    // StringOrNull.
    return text.empty() ? nullptr : ScriptingStringNewLen(text.c_str(), text.size());
}
int32_t SystemInfoCall_GetOperatingSystemFamily() { return systeminfo::GetOperatingSystemFamily(); }
int32_t SystemInfoCall_GetPhysicalMemoryMB() { return systeminfo::GetPhysicalMemoryMB(); }
ScriptingStringPtr SystemInfoCall_GetDeviceUniqueIdentifier() { return StringOrNull(systeminfo::GetDeviceUniqueIdentifier()); }
ScriptingStringPtr SystemInfoCall_GetDeviceName() { return StringOrNull(systeminfo::GetDeviceName()); }
ScriptingStringPtr SystemInfoCall_GetDeviceModel() { return StringOrNull(systeminfo::GetDeviceModel()); }
bool SystemInfoCall_IsGyroAvailable() { return systeminfo::IsGyroAvailable(); }
// A fixed answer that asks no service, so it is the same on every device.
int32_t SystemInfoCall_GetDeviceType() { return 1; }

// The names are looked up as text and must match the managed declarations exactly.
void RegisterSystemInfoCalls()
{
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetOperatingSystem", &SystemInfoCall_GetOperatingSystem);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetOperatingSystemFamily", &SystemInfoCall_GetOperatingSystemFamily);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetPhysicalMemoryMB", &SystemInfoCall_GetPhysicalMemoryMB);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetDeviceUniqueIdentifier", &SystemInfoCall_GetDeviceUniqueIdentifier);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetDeviceName", &SystemInfoCall_GetDeviceName);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetDeviceModel", &SystemInfoCall_GetDeviceModel);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::IsGyroAvailable", &SystemInfoCall_IsGyroAvailable);
    RegisterInternalCallFunction("VeltoEngine.SystemInfo::GetDeviceType", &SystemInfoCall_GetDeviceType);
}
