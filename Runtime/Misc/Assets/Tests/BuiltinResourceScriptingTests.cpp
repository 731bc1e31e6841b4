/*
 * Checks how the managed lookup of a built-in resource answers: an exception for an empty name,
 * null when nothing fits, otherwise the wrapper already cached on the found object. The first test
 * expects a manager without initialised resources; the second initialises it over a persistence
 * double and unloads it again at the end.
 */
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/Harness/Objects/GameSkinPersistence.h"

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

    // Starts as a non-null marker, so the null checked below must have been assigned by a call
    // that returned normally.
    ScriptingObjectPtr answer = reinterpret_cast<ScriptingObjectPtr>(1);
    EXPECT_EQ(RaisedBy([&] { answer = GetBuiltinResource(type, core::string("GameSkin/GameSkin.guiskin")); }), "");
    EXPECT_EQ(answer, nullptr);  // the built-in resources are not initialised in this process
}

TEST_F(BuiltinResourceScriptingTest, TheWrapperIsGivenOnlyForTheAskedManagedTypeOrABaseOfIt)
{
    ScriptBehaviourDouble* skin = CreateObjectOfType<ScriptBehaviourDouble>();
    ConnectScriptingWrapper(ScriptingObjectNew(classes.settings), *skin);
    GameSkinPersistence persistence;
    persistence.skinID = skin->GetInstanceID();
    ObjectServices objects = GetObjectServices();
    UsePersistenceDouble(objects, &persistence);
    // Installed before the resources are initialised, so the lookups below go to the double that
    // knows the skin's id.
    InstallObjectServices(objects);
    GetBuiltinResourceManager().InitializeResources();

    const core::string name("GameSkin/GameSkin.guiskin");
    EXPECT_EQ(GetBuiltinResource(ScriptingClassToSystemType(classes.scriptableObject), name), skin->GetCachedScriptingObject());
    EXPECT_EQ(GetBuiltinResource(ScriptingClassToSystemType(classes.settings), name), skin->GetCachedScriptingObject());
    EXPECT_EQ(GetBuiltinResource(ScriptingClassToSystemType(classes.player), name), nullptr);  // a behaviour class, not the skin's

    GetBuiltinResourceManager().UnloadAllResources();
    // Unloading destroys the skin itself, not just its table entry. The id comes from the
    // persistence double because the skin pointer must not be used from here on.
    EXPECT_EQ(FindRegisteredObject(persistence.skinID), nullptr);
    MonoLogCapture log;
    EXPECT_EQ(GetBuiltinResource(ScriptingClassToSystemType(classes.scriptableObject), name), nullptr);  // the table is empty
    EXPECT_EQ(log.Count("The resource GameSkin/GameSkin.guiskin could not be loaded from the resource file!"), 1);
}
