#pragma once
// Module class tables: per engine module, one block of class and method handles of the module's
// managed assembly, looked up by name once per scripting domain. A module's getter builds its table
// on first use and registers the module's builder and clear function; the script manager's domain
// set-up runs every registered builder again (so the handles belong to the new domain) and its
// tear-down runs every clear function (the tables are freed and their pointers null). Tables are
// allocated under the "ScriptManager" label; no lock: builds and clears run on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CallbackArray.h"

// The engine modules that keep a table, in the order of their getters.
enum ScriptingClassTableModule
{
    kScriptingTableCore,
    kScriptingTablePhysics,
    kScriptingTableAnimation,
    kScriptingTableUI,
    kScriptingTableAudio,
    kScriptingTableIMGUI,
    kScriptingTableTextRendering,
    kScriptingTableVeltoConnect,
    kScriptingTableVeltoWebRequest,
    kScriptingTableXR,
    kScriptingTableModuleCount
};

enum ScriptingClassTableMemberFlags : uint8_t
{
    kScriptingTableClass = 0,
    kScriptingTableMethod = 1,
    // A missing required member logs "Unable to find type [%s]%s.%s" or
    // "Unable to find method %s in [%s]%s.%s"; an optional one is null silently.
    kScriptingTableRequired = 2,
};

// One slot of a table. A nested class is named "Outer/Inner"; a method is found by name with any
// parameter count.
struct ScriptingClassTableMember
{
    uint8_t flags;
    const char* nameSpace;
    const char* className;
    const char* methodName;  // null for a class member
};

struct ScriptingClassTableDescription
{
    const char* assembly;
    const ScriptingClassTableMember* members;
    size_t count;
};

// The member list of a module's table.
const ScriptingClassTableDescription& GetScriptingClassTableDescription(ScriptingClassTableModule module);

// The module's table as it is now, without building it: null before the first build and after a
// clear.
const void* PeekScriptingClassTable(ScriptingClassTableModule module);
// The module's table, built (and the module registered) on first use.
void* GetScriptingClassTable(ScriptingClassTableModule module);

// Adds the builder to the builder list and the clear function to the clear list, each unless it is
// there already.
typedef void (*ScriptingClassTableFunction)();
void RegisterScriptingClassTable(ScriptingClassTableFunction builder, ScriptingClassTableFunction clear);
// The two lists (at most 128 entries each).
const CallbackArray<>& GetScriptingClassTableBuilders();
const CallbackArray<>& GetScriptingClassTableClears();
// Domain set-up: every table built before is built again. Tear-down: every table is freed.
void RebuildScriptingClassTables();
void ClearScriptingClassTables();

// Fills the lookup slots of a table block of description.count handles from the description
// (missing members null; required ones logged).
void FillScriptingClassTable(void** slots, const ScriptingClassTableDescription& description);

// The wiring of this layer, once at start-up: the scripting layer's class-table, accessor and
// core-member services, the player loop's player-loop classes, the loading services' scene events and
// the rect transform's driven-properties call.
void InstallScriptingClassesLayer();


// What this layer needs from the layers above it (the script manager's managed wrappers). Each
// provider fills its members once at start-up (copy the current record, set the members, install it).
class Object;
struct ClassTableServices
{
    // The engine object's managed wrapper, created when it has none. Null: the object's cached
    // wrapper (a rect transform without one gets no driven-properties call).
    // Filled by VeltoMono.
    void* (*getOrCreateWrapper)(Object& object) = nullptr;
};
const ClassTableServices& GetClassTableServices();
// Replaces the whole record.
void InstallClassTableServices(const ClassTableServices& services);
// Back to the defaults (all null).
void ResetClassTableServices();
