#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    class BuiltinResourceScriptingTest : public AssetsTest
    {
    };
}

TEST_F(BuiltinResourceScriptingTest, AnEmptyNameRaisesInvalidPathAndAnUnknownResourceGivesNull)
{
    ScriptingObjectPtr type = ScriptingClassToSystemType(classes.scriptableObject);
    EXPECT_EQ(RaisedBy([&] { (void)GetBuiltinResource(type, core::string()); }), "ArgumentException: Invalid path");

    ScriptingObjectPtr answer = reinterpret_cast<ScriptingObjectPtr>(1);
    EXPECT_EQ(RaisedBy([&] { answer = GetBuiltinResource(type, core::string("GameSkin/GameSkin.guiskin")); }), "");
    EXPECT_EQ(answer, nullptr);  // the built-in resources are not initialised in this process
}
