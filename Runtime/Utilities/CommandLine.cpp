#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreServices.h"
#include <cstring>

namespace
{
    int s_Argc = 0;
    const char* const* s_Argv = nullptr;
    bool s_Batchmode = false;
    bool s_TestRun = false;
    bool s_Automated = false;

    inline bool IsOptionArgument(const char* arg, const char* name)
    {
        return arg != nullptr && arg[0] == '-' && StrICmp(arg + 1, name) == 0;
    }

    // An empty argument, or "-" followed by something other than a digit.
    inline bool IsOptionWord(const char* arg)
    {
        return arg[0] == '\0' || (arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9'));
    }
}

void SetupArgv(int argc, const char* const* argv)
{
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_Batchmode = HasARGV("batchmode");
    s_TestRun = HasARGV("runTests") || HasARGV("runEditorTests");
    s_Automated = HasARGV("automated");
    if (HasARGV("stackTraceLogType"))
    {
        core::string mode = GetFirstValueForARGV("stackTraceLogType");
        if (strcmp(mode.c_str(), "None") == 0)
            SetStackTraceLogTypeForAll(StackTraceLogType_None);
        else if (strcmp(mode.c_str(), "ScriptOnly") == 0)
            SetStackTraceLogTypeForAll(StackTraceLogType_ScriptOnly);
        else if (strcmp(mode.c_str(), "Full") == 0)
            SetStackTraceLogTypeForAll(StackTraceLogType_Full);
    }
    // The memory manager reads "debugallocator" when it creates its allocators.
    CoreServices services = GetCoreServices();
    services.memoryCommandLineQuery = &CopyFirstValueForARGV;
    InstallCoreServices(services);
}

bool HasARGV(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
        if (IsOptionArgument(s_Argv[i], name))
            return true;
    return false;
}

std::vector<core::string> GetValuesForARGV(const char* name)
{
    std::vector<core::string> values;
    for (int i = 0; i < s_Argc; ++i)
    {
        if (!IsOptionArgument(s_Argv[i], name))
            continue;
        for (int j = i + 1; j < s_Argc && s_Argv[j] != nullptr && !IsOptionWord(s_Argv[j]); ++j)
            values.push_back(core::string(s_Argv[j]));
        break;
    }
    return values;
}

core::string GetFirstValueForARGV(const char* name)
{
    std::vector<core::string> values = GetValuesForARGV(name);
    return values.empty() ? core::string() : values[0];
}

bool CopyFirstValueForARGV(const char* name, char* value, size_t valueSize)
{
    if (value != nullptr && valueSize > 0)
        value[0] = '\0';
    for (int i = 0; i < s_Argc; ++i)
    {
        if (!IsOptionArgument(s_Argv[i], name))
            continue;
        const char* first = i + 1 < s_Argc ? s_Argv[i + 1] : nullptr;
        if (first != nullptr && !IsOptionWord(first) && value != nullptr && valueSize > 0)
        {
            size_t n = strlen(first);
            if (n > valueSize - 1)
                n = valueSize - 1;
            memcpy(value, first, n);
            value[n] = '\0';
        }
        return true;
    }
    return false;
}

bool IsBatchmode() { return s_Batchmode; }
void SetBatchmode(bool batchmode) { s_Batchmode = batchmode; }
bool IsInteractive() { return !s_Batchmode && !s_TestRun && !s_Automated; }
