// The core module's component requirements reach the relation tables; rows naming classes this
// build does not register are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Misc/ComponentRules/ComponentRelationTables.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRecord.h"
#include "Runtime/Utilities/ModuleRegistry.h"

TEST(CoreModuleRequirementsTest, TheEighteenPairsReachTheRelationTables)
{
    const dynamic_array<ModuleClassTable>& tables = ModuleRegistry::Get().classTables;
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(tables[0].count, 18u);  // the core module's table comes first
    int missing = 0;
    for (uint32_t i = 0; i < tables[0].count; ++i)
        missing += tables[0].pairs[i].type == nullptr;
    EXPECT_EQ(missing, 4);

    struct Case
    {
        const TypeRecord* type;
        const TypeRecord* required;
    };
    const Case cases[] = {
        {TYPEOF(FlareLayer), TYPEOF(Camera)}, {TYPEOF(GUILayer), TYPEOF(Camera)},     {TYPEOF(Camera), TYPEOF(Transform)},
        {TYPEOF(Light), TYPEOF(Transform)},   {TYPEOF(MeshFilter), TYPEOF(Transform)}, {TYPEOF(GUIText), TYPEOF(Transform)},
    };
    for (const Case& each : cases)
    {
        const ComponentTypeList& required = GetRequiredComponents(each.type);
        EXPECT_NE(std::find(required.begin(), required.end(), each.required), required.end()) << each.type->className;
    }
    // Light stands twice in the table and once in its list.
    EXPECT_EQ(GetRequiredComponents(TYPEOF(Light)).size(), 1u);
}
