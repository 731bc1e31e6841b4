#pragma once
// The process's command line: kept once at start-up and searched for options ("-name", compared
// ASCII case-insensitively) and their values.
#include <cstddef>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

// Keeps argc and argv (the program path included) and reads the flags "batchmode", "runTests" or
// "runEditorTests", "automated" and "stackTraceLogType" ("None", "ScriptOnly" or "Full" for every
// log type; other values change nothing).
void SetupArgv(int argc, const char* const* argv);

// Some argument (the program path too) is "-" followed by the name.
bool HasARGV(const char* name);
// The arguments after the first "-name", up to the next option word (an empty argument, or "-"
// followed by something other than a digit: negative numbers are values).
std::vector<core::string> GetValuesForARGV(const char* name);
// The first of those values, or an empty string.
core::string GetFirstValueForARGV(const char* name);
// The same look-up without allocating, for code that runs while the allocators are being set up:
// answers whether "-name" is present and copies its first value (empty when it has none), cut to
// fit and zero-terminated, into value.
[[nodiscard]] bool CopyFirstValueForARGV(const char* name, char* value, size_t valueSize);

bool IsBatchmode();
void SetBatchmode(bool batchmode);
// None of batch mode, test run and automated is set.
bool IsInteractive();
