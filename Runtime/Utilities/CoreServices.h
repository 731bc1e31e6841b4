#pragma once
// What the core libraries (memory, threads, logging, utilities) need from the layers above them: the
// console and stack-trace hooks of the log, the log-entry handler list and the command line the memory
// manager reads. Each provider fills its members once at start-up (copy the current record, set the
// members, install it); tests install doubles the same way and put the previous record back after.
#include <cstddef>

#include "Runtime/Logging/LogAssert.h"

// How the memory manager reads a command-line option ("debugallocator") when it creates its
// allocators. Answers whether the option is present; when it is, its first value (empty when it has
// none) is copied, zero-terminated, into value.
typedef bool (*MemoryCommandLineQuery)(const char* option, char* value, size_t valueSize);

struct CoreServices
{
    // The application shell's console; answering false stops the standard-output copy. Null: the
    // log prints to standard output only.
    // Filled by VeltoAppShell.
    LogPrintHook logPrintHook = nullptr;
    // The scripting layer's script-location stack traces. Null: entries asking for a script-only
    // trace get none.
    // Filled by VeltoScripting.
    StackTraceProvider stackTraceProvider = nullptr;
    // The global callbacks record's log-entry list, filled by the misc library's installer. Null: no
    // handler sees the entries.
    // Filled by VeltoMisc.
    LogEntryHandlersInvoker logEntryHandlersInvoker = nullptr;
    // The command-line parser, installed when the command line is set. Null: no option is present.
    // Filled by VeltoCore.
    MemoryCommandLineQuery memoryCommandLineQuery = nullptr;
};

// Never changes while no one installs: all members null before the first install.
const CoreServices& GetCoreServices();
// Replaces the whole record.
void InstallCoreServices(const CoreServices& services);
// Back to the defaults (all null).
void ResetCoreServices();
