#pragma once
// The script manager's assembly table: the assembly file names, the image each opened to (null
// where it did not), their kinds and the map from assembly name to index. The script manager holds
// one and hands it to this layer through the scripting service record.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class ScriptingAssemblyTable
{
public:
    std::vector<core::string> assemblyNames;   // serialized file names ("Folder/Name.dll")
    std::vector<ScriptingImagePtr> images;     // parallel to assemblyNames
    std::vector<int32_t> assemblyTypes;        // kind bits of each assembly (bit 1, bit 2: searched after the first)
    std::unordered_map<std::string, int> nameMap;

    // Opens every named assembly in the root domain: each opened one is found under its whole name
    // and under its file name without folder and extension (an existing key keeps its first index).
    // Empty names keep their entry.
    void LoadAssemblies();
    // "mscorlib.dll" names the core library. A miss in the first assembly continues through the
    // later ones whose kind has bit 1 or 2.
    ScriptingClassPtr FindClassInLoadedAssemblies(const char* assembly, const char* nameSpace, const char* name) const;
    // The name at index when that assembly opened; else empty.
    core::string GetAssemblyName(size_t index) const;
    // The index of the name among the opened assemblies, -1 when absent.
    int GetAssemblyIndex(const char* name) const;
};
