// Bootstrap stand-in: prints entries to standard output until the log proper replaces this file.
#include "Runtime/Logging/LogAssert.h"
#include <cstdio>

void PostLogEntry(const LogEntry& entry) { printf("%s (Filename: %s Line: %d)\n", entry.message, entry.file, entry.line); }
void PostLogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* context)
{
    LogEntry e; e.message = message; e.errorNum = errorNum; e.file = file ? file : ""; e.line = line; e.mode = mode;
    e.instanceID = instanceID; e.identifier = identifier; e.context = context;
    PostLogEntry(e);
}
void PostLogMessageFormat(const char* file, int line, int mode, int instanceID, const char* format, ...)
{
    char buf[4096]; va_list ap; va_start(ap, format); vsnprintf(buf, sizeof buf, format, ap); va_end(ap);
    PostLogMessage(buf, 0, file, line, mode, instanceID);
}
void LogPrintf(const char* format, ...) { va_list ap; va_start(ap, format); vprintf(format, ap); va_end(ap); }
void PrintToConsole(int, const char* format, va_list args) { vprintf(format, args); fflush(stdout); }
