#pragma once
// The managed assemblies of the class-table tests, declared from the tables' member lists and the
// accessor list: every class and method of the core table and of the nine feature tables in its
// module's image, every accessor class in its module's image, and three variants of the core
// module, each lacking one thing. The methods the invocation tests call record what they receive.
#include "Runtime/Scripting/ClassTables/Tests/ClassTableFixtureState.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace class_table_fixtures
{
    // An assembly table over the fixture images, each module under its assembly name; the core
    // module's name opens coreImageName instead when given.
    void FillAssemblyTable(ScriptingAssemblyTable& table, const char* coreImageName = nullptr);

    // The scope's assembly table and common-classes record.
    ScriptingAssemblyTable& FixtureTable();
    CommonScriptingClasses& FixtureCommon();
}
