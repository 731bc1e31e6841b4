// The class-table tests run on the object model with the transform classes (for the rect
// transform's hook) and on the scripting runtime with the fixture images compiled in.
#include "Runtime/Scripting/ClassTables/Tests/ClassTableFixtureState.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class ClassTableTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        CreateTransformChangeDispatch();
        CreateTransformHierarchyChangeDispatch();
        ProvideTransformClassImplementations();
    }

    void AfterEngineClasses() override { ASSERT_TRUE(class_table_fixtures::StartFixtureRuntime()); }

    void TearDown() override { class_table_fixtures::StopFixtureRuntime(); }
};

VELTO_TEST_ENVIRONMENT(ClassTableTestEnvironment);
