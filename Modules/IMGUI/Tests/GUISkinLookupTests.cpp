// The built-in GUI skin on a started managed runtime: the script component of class GUISkin under
// "GameSkin/GameSkin.guiskin" is loaded from the built-in resources once and kept, and its managed
// object is what GUIUtility's default skin answers; the player's step before the first scene loads
// it then, so that scenes referring to it find it loaded and bound.
#include <gtest/gtest.h>

#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Testing/Harness/Objects/GameSkinPersistence.h"

namespace
{
    using GUISkinLookupTest = ScriptComponentTest;

    // The game skin's file, whose skin can be loaded only when said so.
    class GUISkinLoadablePersistence : public GameSkinPersistence
    {
    public:
        bool IsInstanceIDLoadable(int32_t instanceID) override { return loadable && instanceID != 0 && instanceID == skinID; }
        bool loadable = false;
    };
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

TEST_F(GUISkinLookupTest, BeforeTheFirstSceneTheBuiltinSkinIsLoadedAndKeptOnlyWhereTheBundleHasOne)
{
    IMGUIModuleInitialize();
    EXPECT_TRUE(GetGlobalCallbacks().onBeforeFirstSceneLoad.IsRegistered(&LoadDefaultGUISkinBeforeScenes));

    MonoBehaviour* skin = AddScript(nullptr, VeltoEngine::GUISkinClass());
    ASSERT_NE(nullptr, skin);
    const ObjectServices saved = GetObjectServices();
    GUISkinLoadablePersistence persistence;
    ObjectServices objects = saved;
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    ScriptLogCapture log;
    // Default resources without a skin, or with one that cannot be loaded: nothing is asked for,
    // so nothing says that the skin is missing (the GUI says so when it first needs it).
    for (const auto& [id, loadable] : {std::pair{0, true}, std::pair{skin->GetInstanceID(), false}})
    {
        persistence.skinID = id;
        persistence.loadable = loadable;
        GetBuiltinResourceManager().InitializeResources();
        LoadDefaultGUISkinBeforeScenes();
    }
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    // A loadable skin is loaded and kept: the table that no longer finds it is not asked again.
    persistence.loadable = true;
    LoadDefaultGUISkinBeforeScenes();
    persistence.skinID = 0;
    GetBuiltinResourceManager().InitializeResources();
    EXPECT_EQ(skin, GetDefaultGUISkin(0));
    EXPECT_EQ(skin->GetCachedScriptingObject(), GetDefaultGUISkinScriptingObject());
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    GetBuiltinResourceManager().UnloadAllResources();
    InstallObjectServices(saved);
}
