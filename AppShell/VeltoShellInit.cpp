#include "AppShell/VeltoShellInit.h"

#include "AppShell/VeltoAppController.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    float ShellScreenRefreshRate() { return float(MainScreenRefreshRate()); }
}

void VeltoRecordStartupTime() { RecordStartupTime(); }

void VeltoInitShell(const char* programName)
{
    // Under a debugger the engine's lines go to standard output only.
    if (!IsDebuggerAttached())
    {
        OpenSystemLog(programName);
        SetLogPrintHook(&LogToSystemLog);
    }
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.getTimeSinceStartup = &GetTimeSinceStartup;
    loop.getScreenRefreshRate = &ShellScreenRefreshRate;
    loop.onTargetFrameRateChanged = &VeltoNotifyFramerateChange;
    InstallPlayerLoopServices(loop);
}
