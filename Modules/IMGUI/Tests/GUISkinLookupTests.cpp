// The built-in GUI skin on a started managed runtime: the script component of class GUISkin under
// "GameSkin/GameSkin.guiskin" is loaded from the built-in resources once and kept, and its managed
// object is what GUIUtility's default skin answers.
#include <gtest/gtest.h>

#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Testing/Harness/Objects/GameSkinPersistence.h"

namespace
{
    using GUISkinLookupTest = ScriptComponentTest;
}

TEST_F(GUISkinLookupTest, TheBuiltinSkinLoadsOnceAndItsManagedObjectIsTheDefaultSkin)
{
    MonoBehaviour* skin = AddScript(nullptr, VeltoEngine::GUISkinClass());
    ASSERT_NE(nullptr, skin);
    const ObjectServices saved = GetObjectServices();
    GameSkinPersistence persistence;
    persistence.skinID = skin->GetInstanceID();
    ObjectServices objects = saved;
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    GetBuiltinResourceManager().InitializeResources();

    ScriptLogCapture log;
    EXPECT_EQ(skin, GetDefaultGUISkin(0));
    EXPECT_EQ(skin->GetCachedScriptingObject(), GetDefaultGUISkinScriptingObject());
    EXPECT_EQ(nullptr, GetDefaultGUISkin(1));
    // The table no longer finds it: the kept skin answers without a second load.
    persistence.skinID = 0;
    GetBuiltinResourceManager().InitializeResources();
    EXPECT_EQ(skin, GetDefaultGUISkin(0));
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();

    GetBuiltinResourceManager().UnloadAllResources();
    InstallObjectServices(saved);
}
