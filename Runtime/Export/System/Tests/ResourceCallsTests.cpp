// Resources.Load over a resources file written by the project's writer, and the built-in resources
// by name and type, through the managed API's members.
#include <ftw.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Testing/Harness/Objects/GameSkinPersistence.h"

namespace ve = VeltoEngine;

namespace resourcecalls
{
    int RemoveWrittenFile(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return ScriptingClassGetSystemType(klass); }

    // The instance id of the engine object behind a managed object (0 for null).
    int32_t NativeID(ve::Object* object)
    {
        return object != nullptr && object->m_CachedPtr != nullptr ? static_cast<::Object*>(object->m_CachedPtr)->GetInstanceID() : 0;
    }
}

namespace
{
    // The resources file "resources.assets": the manager (local id 1), the text asset "ReadMe" (2)
    // whose text holds a zero byte, the prefab "Hero" (3) with its Transform (4), and the text asset
    // "Needed" (5) that the prefab depends on. The container names them under lower-case paths:
    // "texts/readme", "prefabs/hero", and "both" for the text asset and then the prefab.
    class ResourceCallTest : public ScriptComponentTest
    {
    protected:
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            char pattern[] = "/tmp/velto-resources-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();

            TextAsset* readMe = CreateObjectOfType<TextAsset>();
            readMe->SetName("ReadMe");
            readMe->SetScriptText(core::string("line one\0hidden", 15));
            GameObject* hero = NewGameObject("Hero");
            TextAsset* needed = CreateObjectOfType<TextAsset>();
            needed->SetName("Needed");
            ResourceManager* manager = CreateObjectOfType<ResourceManager>();
            dynamic_array<ResourceContainerEntry> container(kMemTempAlloc);
            container.push_back(ResourceContainerEntry{core::string("texts/readme"), PPtr<Object>(readMe)});
            container.push_back(ResourceContainerEntry{core::string("prefabs/hero"), PPtr<Object>(hero)});
            container.push_back(ResourceContainerEntry{core::string("both"), PPtr<Object>(readMe)});
            container.push_back(ResourceContainerEntry{core::string("both"), PPtr<Object>(hero)});
            dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
            dependencies.resize(1);
            dependencies[0].m_Object = hero;
            dependencies[0].m_Dependencies.push_back(PPtr<Object>(needed));
            manager->SetTables(container, dependencies);

            serializedwriter::SerializedFileWriter writer;
            writer.AddObject(*manager, 1);
            writer.AddObject(*readMe, 2);
            writer.AddObject(*hero, 3);
            writer.AddObject(*hero->QueryComponent<Transform>(), 4);
            writer.AddObject(*needed, 5);
            m_Path = m_Folder + "/resources.assets";
            ASSERT_TRUE(writer.WriteFile(m_Path));
            ASSERT_TRUE(DestroyObjectChecked(hero, true));
            for (::Object* object : std::initializer_list<::Object*>{readMe, needed, manager})
                DeleteEngineObject(object);

            ResourceManager* loaded = dynamic_engine_cast<ResourceManager>(ResolveInstanceID(IDOf(1)));
            ASSERT_NE(nullptr, loaded);
            SetManagerInSlot(kResourceManagerSlot, loaded);
        }

        void TearDown() override
        {
            SetManagerInSlot(kResourceManagerSlot, nullptr);
            // What was loaded from the file goes before the persistent manager does.
            std::vector<int32_t> ids;
            for (int64_t localID = 1; localID <= 5; ++localID)
                ids.push_back(IDOf(localID));
            if (GameObject* hero = static_cast<GameObject*>(FindRegisteredObject(ids[2])))
            {
                EXPECT_TRUE(DestroyObjectChecked(hero, true));
            }
            for (int32_t id : ids)
                if (::Object* object = FindRegisteredObject(id))
                    DeleteEngineObject(object);
            DestroyPersistentManager();
            DestroyAsyncReadManager();
            DestroyFileSystem();
            if (!m_Folder.empty())
                nftw(m_Folder.c_str(), &resourcecalls::RemoveWrittenFile, 16, FTW_DEPTH | FTW_PHYS);
            ScriptComponentTest::TearDown();
        }

        int32_t IDOf(int64_t localID) { return GetPersistentManager()->GetInstanceIDFromPathAndLocalID(core::string(m_Path.c_str()), localID); }

        std::string m_Folder;
        std::string m_Path;
    };
}

TEST_F(ResourceCallTest, LoadFindsThePathWhateverItsCaseAndSlashesAndGivesTheObjectOrAComponentOfTheType)
{
    ScriptingClassPtr object = managed::ClassOf<ve::Object>();
    ScriptingClassPtr gameObject = managed::ClassOf<ve::GameObject>();
    ScriptingClassPtr transform = managed::ClassOf<ve::Transform>();
    ScriptingClassPtr textAsset = managed::ClassOf<ve::TextAsset>();
    struct Case
    {
        const char* path;
        ScriptingClassPtr type;
        int64_t expectedLocalID;  // 0: null
    };
    const Case cases[] = {
        {"Prefabs\\Hero", transform, 4},    // the prefab's component of the type
        {"PREFABS/hero", gameObject, 3},    // the prefab itself
        {"prefabs\\HERO", object, 3},       // a base class of the prefab's class
        {"Texts\\ReadMe", textAsset, 2},
        {"texts/readme", gameObject, 0},    // neither a game object nor one with such a component
        {"Both", transform, 4},             // the first entry does not fit: the second one's component
        {"BOTH", object, 2},                // both fit: the first in container order
        {"prefabs/hero/", object, 0},
        {"missing", object, 0},
        {"", object, 0},
    };
    ScriptLogCapture log;
    for (const Case& c : cases)
    {
        ve::Object* found = ve::Resources_Load(ManagedText(c.path), resourcecalls::TypeOf(c.type));
        EXPECT_EQ(resourcecalls::NativeID(found), c.expectedLocalID != 0 ? IDOf(c.expectedLocalID) : 0) << c.path;
        if (found != nullptr)
        {
            EXPECT_TRUE(managed::ObjectGetClass(found) == c.type || ScriptingClassIsSubclassOf(managed::ObjectGetClass(found), c.type)) << c.path;
            // The same engine object always comes back as the same managed object.
            EXPECT_EQ(found, GetOrCreateScriptingWrapper(static_cast<::Object*>(found->m_CachedPtr))) << c.path;
        }
    }
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

TEST_F(ResourceCallTest, LoadingAResourceLoadsWhatItDependsOnAndATextAssetsTextEndsAtItsZeroByte)
{
    EXPECT_EQ(nullptr, FindRegisteredObject(IDOf(5)));
    ASSERT_NE(nullptr, ve::Resources_Load(ManagedText("prefabs/hero"), resourcecalls::TypeOf(managed::ClassOf<ve::GameObject>())));
    EXPECT_NE(nullptr, FindRegisteredObject(IDOf(5)));

    auto* readMe = static_cast<ve::TextAsset*>(ve::Resources_Load(ManagedText("Texts/ReadMe"), resourcecalls::TypeOf(managed::ClassOf<ve::TextAsset>())));
    ASSERT_NE(nullptr, readMe);
    EXPECT_EQ("line one", NativeText(ve::TextAsset_get_text(readMe)));
    // Load(path) takes any engine object.
    managed::Method* loadAny = managed::ClassGetMethodFromName(managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Resources"),
                                                               "Load", 1);
    ASSERT_NE(nullptr, loadAny);
    void* args[] = {ManagedText("Texts/ReadMe")};
    EXPECT_EQ(static_cast<managed::Object*>(readMe), managed::RuntimeInvoke(loadAny, nullptr, args, nullptr));
}

TEST_F(ResourceCallTest, ANullTypeRaises)
{
    const RaisedException raised = CatchManaged([] { (void)ve::Resources_Load(ManagedText("texts/readme"), nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("(null)", raised.message);
}

namespace
{
    using BuiltinResourceCallTest = ScriptComponentTest;
}

TEST_F(BuiltinResourceCallTest, BuiltinResourcesByNameAndType)
{
    ScriptingObjectPtr scriptable = resourcecalls::TypeOf(managed::ClassOf<ve::ScriptableObject>());
    const RaisedException nullType = CatchManaged([] { (void)ve::Resources_GetBuiltinResource(nullptr, ManagedText("GameSkin/GameSkin.guiskin")); });
    EXPECT_EQ("System.NullReferenceException", nullType.className);
    EXPECT_EQ("(null)", nullType.message);
    const RaisedException emptyPath = CatchManaged([&] { (void)ve::Resources_GetBuiltinResource(scriptable, ManagedText("")); });
    EXPECT_EQ("System.ArgumentException", emptyPath.className);
    EXPECT_EQ("Invalid path", emptyPath.message);

    // The game skin is a scriptable object (a script component without game object).
    MonoBehaviour* skin = AddScript(nullptr, classes.settings);
    GameSkinPersistence persistence;
    persistence.skinID = skin->GetInstanceID();
    ObjectServices objects = GetObjectServices();
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    GetBuiltinResourceManager().InitializeResources();

    ScriptLogCapture log;
    const char* name = "GameSkin/GameSkin.guiskin";
    EXPECT_EQ(skin->GetCachedScriptingObject(), ve::Resources_GetBuiltinResource(scriptable, ManagedText(name)));
    EXPECT_EQ(skin->GetCachedScriptingObject(), ve::Resources_GetBuiltinResource(resourcecalls::TypeOf(classes.settings), ManagedText(name)));
    // The engine type matches but the skin's class is no behaviour class: null, quietly.
    EXPECT_EQ(nullptr, ve::Resources_GetBuiltinResource(resourcecalls::TypeOf(managed::ClassOf<ve::MonoBehaviour>()), ManagedText(name)));
    EXPECT_TRUE(log.messages.empty());
    // No built-in game object of that name: null, and the table's error.
    EXPECT_EQ(nullptr, ve::Resources_GetBuiltinResource(resourcecalls::TypeOf(managed::ClassOf<ve::GameObject>()), ManagedText(name)));
    EXPECT_EQ(1, log.Count("The resource GameSkin/GameSkin.guiskin could not be loaded from the resource file!"));
    // Nor a resource of another name.
    EXPECT_EQ(nullptr, ve::Resources_GetBuiltinResource(scriptable, ManagedText("GameSkin/Other.guiskin")));
    EXPECT_EQ(1, log.Count("The resource GameSkin/Other.guiskin could not be loaded from the resource file!"));

    GetBuiltinResourceManager().UnloadAllResources();  // deletes the skin
}
