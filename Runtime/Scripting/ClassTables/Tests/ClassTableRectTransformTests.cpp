// The rect transform's driven-properties hook (object-model code: without the scripting types).
#include <gtest/gtest.h>

#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ClassTables/Tests/ClassTableFixtureState.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    struct RectTransformHookTest : ::testing::Test
    {
        void SetUp() override
        {
            class_table_fixtures::BeginFixtureScope();
            class_table_fixtures::SetUpDomain();
        }
        void TearDown() override { class_table_fixtures::EndFixtureScope(); }
    };
}

TEST_F(RectTransformHookTest, ARectTransformSendsItsWrapperToReapplyDrivenProperties)
{
    RectTransform* rect = CreateObjectOfType<RectTransform>();
    // Without a wrapper (and nothing to make one) there is nobody to tell.
    rect->SendReapplyDrivenProperties();
    EXPECT_TRUE(class_table_fixtures::State().events.empty());

    ClassTableServices services;
    services.getOrCreateWrapper = [](Object&) { return class_table_fixtures::NewFixtureObject("VeltoEngine.CoreModule.dll", "VeltoEngine", "RectTransform"); };
    InstallClassTableServices(services);
    rect->SendReapplyDrivenProperties();
    const std::vector<std::string> expected = {"reapply RectTransform"};
    EXPECT_EQ(expected, class_table_fixtures::State().events);
}
