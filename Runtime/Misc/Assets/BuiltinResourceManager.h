#pragma once
// The engine's own assets (error shaders, the default font, primitive meshes, GUI skin textures, UI
// and tile scripts), found by name and type in the default-resources file. One process-wide
// instance; empty and not ready until the engine's graphics start. Main thread only.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct TypeRecord;

struct BuiltinResourceEntry
{
    const char* name;
    const TypeRecord* type;
    int64_t localFileID;  // inside the default-resources file
    int32_t instanceID;
    uint8_t flag;
};

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();

    // Fills the table (each object's instance id from the persistent manager) and sorts it by
    // (name, class id); marks the manager ready.
    void InitializeResources();
    // The object of that name and type (or a type derived from it); null with an error when it is
    // missing or of another type. Before initialisation null without a message, except "Soft.psd".
    Object* GetResource(const TypeRecord* type, const char* name);
    // The entry's instance id, 0 when the table has none.
    int32_t FindResourceInstanceID(const TypeRecord* type, const char* name) const;
    // Deletes every loaded built-in object and empties the table.
    void UnloadAllResources();

    bool IsReady() const { return m_Ready; }
    const core::string& GetResourceFile() const { return m_ResourceFile; }
    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<BuiltinResourceEntry> m_Entries;
    core::string m_ResourceFile;
    bool m_Ready;
};

BuiltinResourceManager& GetBuiltinResourceManager();

// The native side of Resources.GetBuiltinResource: the managed wrapper of the built-in object of the
// managed type and name, or null; an empty name raises ArgumentException "Invalid path".
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr systemType, const core::string& name);
