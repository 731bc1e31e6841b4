#include "AppShell/VeltoShellInit.h"

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellSystem.h"
#include "Runtime/Logging/LogAssert.h"

void VeltoRecordStartupTime() { RecordStartupTime(); }

void VeltoInitShell(const char* programName)
{
    // Under a debugger the engine's lines go to standard output only.
    if (!IsDebuggerAttached())
    {
        OpenSystemLog(programName);
        SetLogPrintHook(&LogToSystemLog);
    }
}
