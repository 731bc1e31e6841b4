#pragma once
// The native sides of VeltoEngine.SystemInfo's device members: the operating system, the memory, the
// device's name, model, vendor identifier and type, and its gyroscope. The facts come from the shell
// (ExportSystemServices); the graphics members are the graphics device's (SystemInfoBindings).
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

void RegisterSystemInfoCalls();

// The engine's forwarders of the shell's answers. A fact the shell does not give is null (or 0 or
// false); the operating system is "<system name> <system version>" (the name alone without a
// version), empty without a system name.
namespace systeminfo
{
    core::string GetOperatingSystem();
    int32_t GetPhysicalMemoryMB();
    const char* GetDeviceUniqueIdentifier();
    const char* GetDeviceName();
    const char* GetDeviceModel();
    bool IsGyroAvailable();
}

// The calls: strings are new managed strings, null where the fact is unavailable.
ScriptingStringPtr SystemInfoCall_GetOperatingSystem();
int32_t SystemInfoCall_GetOperatingSystemFamily();
int32_t SystemInfoCall_GetPhysicalMemoryMB();
ScriptingStringPtr SystemInfoCall_GetDeviceUniqueIdentifier();
ScriptingStringPtr SystemInfoCall_GetDeviceName();
ScriptingStringPtr SystemInfoCall_GetDeviceModel();
bool SystemInfoCall_IsGyroAvailable();
// 1 (handheld) on this platform.
int32_t SystemInfoCall_GetDeviceType();
