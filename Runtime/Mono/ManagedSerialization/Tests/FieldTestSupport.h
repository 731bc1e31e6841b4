#pragma once
// Streams a script object's fields out and back in through the entry points.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScriptCache;
class TypeTree;

namespace field_fixtures
{
    std::vector<uint8_t> WriteFields(ScriptingObjectPtr instance, MonoScriptCache* cache = nullptr, uint32_t flags = 0);
    // Whether the whole data was read and nothing past it.
    bool ReadFields(const std::vector<uint8_t>& bytes, ScriptingObjectPtr instance, MonoScriptCache* cache = nullptr, uint32_t flags = 0);
    // Fills the tree with a "Base" MonoBehaviour root holding the type-tree nodes of the instance's fields.
    void GenerateFieldTree(TypeTree& tree, ScriptingObjectPtr instance);
    // Reads the target's fields through the type tree and streamed data of the source's fields.
    void SafeReadFields(ScriptingObjectPtr source, ScriptingObjectPtr target, uint32_t flags = 0);
    // The field names of the list of the key, in order ("" for commands of no field).
    std::vector<std::string> CommandNames(ScriptingClassPtr klass, uint16_t key);
}
