// A script component stored in a serialized file by the project's writer (with and without type trees,
// in both byte orders) loads its script's field values, and its Awake sees them; a scene loaded by the
// persistent manager resolves its scripts' references to objects of the same file in any order.
#include <cstdlib>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <unordered_map>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // A script whose Awake notes what its fields held when it ran.
    class SceneScript : public VeltoEngine::MonoBehaviour
    {
    public:
        // The first four fields are stored and loaded; the last two are written only by Awake.
        int32_t speed;
        managed::String* title;
        VeltoEngine::Vector3 spot;
        managed::Array* steps;  // int[]
        // Not serialized, so a value found here after loading can only have come from Awake.
        int32_t speedAtAwake;
        managed::String* titleAtAwake;
    };
    // Takes a snapshot of the loaded fields. For the title only the reference is copied, which is
    // enough because managed strings do not change.
    void SceneScriptAwake(SceneScript* self)
    {
        self->speedAtAwake = self->speed;
        self->titleAtAwake = self->title;
    }

    // Adds the script class to the field scripts' assembly on first call and returns the cached
    // handle later, so the class is declared once per process. The assembly must be loaded
    // already, hence the calls come from test bodies and not from static initializers.
    managed::Class* SceneScriptClass()
    {
        static managed::Class* klass = nullptr;
        if (klass == nullptr)
        {
            using namespace managed;
            Image* module = ImageFromName("VeltoEngine.CoreModule.dll");
            auto script = DeclareClass<SceneScript>(ImageFromName("FieldScripts.dll"), "Fields", "SceneScript",
                                                    ClassFromName(module, "VeltoEngine", "MonoBehaviour"));
            script.FieldOf("speed", &SceneScript::speed, TypeRef{GetCoreClass("System", "Int32")});
            script.Field("title", &SceneScript::title);
            script.FieldOf("spot", &SceneScript::spot, TypeRef{ClassFromName(module, "VeltoEngine", "Vector3")});
            script.FieldOf("steps", &SceneScript::steps, ArrayOf(GetCoreClass("System", "Int32")));
            // The flag keeps the field out of the file although it is public, so the snapshot
            // cannot be confused with stored data.
            script.Field("speedAtAwake", &SceneScript::speedAtAwake, kFieldPublic | kFieldNotSerialized);
            script.Field("titleAtAwake", &SceneScript::titleAtAwake, kFieldPublic | kFieldNotSerialized);
            script.InstanceMethod<&SceneScriptAwake>("Awake");
            klass = script.Get();
        }
        return klass;
    }

    // The file's objects by local id, for the pointers read from it (file index 0: the file itself).
    class FilePersistence : public NullPersistence
    {
    public:
        // Turns a file reference into an instance ID, with 0 meaning no object. With localIDs
        // holding only local ID 1, the pair (file 0, ID 1) gives the script, while (file 0, ID 2)
        // and (file 1, ID 1) both give 0.
        int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override
        {
            auto found = localIDs.find(identifier.localIdentifierInFile);
            return identifier.serializedFileIndex == 0 && found != localIDs.end() ? found->second : 0;
        }

        // Must be filled before a read, as the script reference is resolved while the component is
        // being loaded.
        std::unordered_map<int64_t, int32_t> localIDs;
    };

    class ScriptSceneFileTest : public ScriptComponentTest
    {
    protected:
        ScriptSceneFileTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // The base set-up comes first; its services are then fetched, changed in the
            // persistence part alone and installed again, so the rest stays as the base left it.
            ObjectServices services = GetObjectServices();
            // Only a pointer to the fixture's member is passed, so the member has to outlive each
            // read made during the test.
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Taken down in reverse order of creation, the read manager before the file system.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            ScriptComponentTest::TearDown();
        }

        // Writes the file and reads object `localID` into `target` as the loader does; whether the
        // stored layout was used.
        bool ReadFromFile(serializedwriter::SerializedFileWriter& writer, int64_t localID, Object& target)
        {
            // A writable array, because mkstemp replaces the X characters in place with the name
            // it chose.
            char path[] = "/tmp/velto-scriptscene-XXXXXX";
            const int descriptor = mkstemp(path);
            EXPECT_GE(descriptor, 0);
            // Only the unique name is needed; the writer opens the file by its path.
            close(descriptor);
            EXPECT_TRUE(writer.WriteFile(path));
            SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            // Set by ReadObject: true when the layout stored in the file guided the read, false
            // when the values were streamed in the order of the current code.
            bool throughTypeTree = false;
            EXPECT_EQ(file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
            file->ReadObject(localID, 0, true, nullptr, &throughTypeTree, target);
            // Given up through Release instead of delete, and before the path is unlinked, so the
            // file is no longer needed when it goes.
            file->Release();
            unlink(path);
            return throughTypeTree;
        }

        FilePersistence persistence;
    };

    TEST_F(ScriptSceneFileTest, AStoredScriptComponentLoadsItsFieldsAndAwakeSeesThem)
    {
        MonoScript* script = CreateMonoScriptForClass(SceneScriptClass());
        MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
        stored->SetScript(script->GetInstanceID());
        auto* fields = reinterpret_cast<SceneScript*>(stored->GetInstance());
        ASSERT_NE(nullptr, fields);
        fields->speed = 42;
        fields->title = managed::StringNew("stored title");
        fields->spot = {1.f, -2.f, 3.5f};
        // Three elements, of which only the last is set, to 9. With an element size of 4, index 2
        // lies 8 bytes in, so a read that drops or shifts elements shows up there.
        fields->steps = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3);
        *static_cast<int32_t*>(managed::ArrayElementAddress(fields->steps, 4, 2)) = 9;
        // The script is written as object 1 of each file, so this entry lets the stored
        // component's script reference find it.
        persistence.localIDs[1] = script->GetInstanceID();

        struct Case
        {
            bool typeTrees;
            bool bigEndian;
        };
        // All four pairings of type trees and byte order. A missed byte swap would be plain to
        // see: 42 is 0x0000002A, which reads as 704643072 with its bytes reversed.
        for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}})
        {
            SCOPED_TRACE(std::string(c.typeTrees ? "type trees" : "streamed") + (c.bigEndian ? ", big-endian" : ""));
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = c.typeTrees;
            writer.options.bigEndian = c.bigEndian;
            // The local IDs must agree with persistence.localIDs and with the ID passed to
            // ReadFromFile below.
            writer.AddObject(*script, 1);
            writer.AddObject(*stored, 2);

            GameObject* holder = NewGameObject("Loaded");
            // Starts without a script, so both the script reference and the instance must result
            // from the read.
            MonoBehaviour* loaded = CreateObjectOfType<MonoBehaviour>();
            // The returned flag has to follow the case, which proves that each of the two read
            // paths was really taken.
            EXPECT_EQ(c.typeTrees, ReadFromFile(writer, 2, *loaded));
            EXPECT_EQ(script->GetInstanceID(), loaded->GetScriptInstanceID());
            auto* back = reinterpret_cast<SceneScript*>(loaded->GetInstance());
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(42, back->speed);
            EXPECT_EQ(-2.f, back->spot.y);
            ASSERT_NE(nullptr, back->steps);
            ASSERT_EQ(3u, managed::ArrayGetLength(back->steps));
            EXPECT_EQ(9, *static_cast<int32_t*>(managed::ArrayElementAddress(back->steps, 4, 2)));

            // Reading alone attaches the component to nothing, so it joins a game object before it
            // is awakened.
            holder->AddComponentInternal(loaded);
            loaded->AwakeAfterLoad(kDidLoadFromDisk);
            // The field is not in the file, so 42 here means Awake ran after "speed" had been
            // loaded.
            EXPECT_EQ(42, back->speedAtAwake);
            ASSERT_NE(nullptr, back->titleAtAwake);
            char* title = managed::StringToUtf8(back->titleAtAwake);
            EXPECT_STREQ("stored title", title);
            managed::FreeText(title);
        }
    }

    // Callback for nftw. The result of remove is passed on, and a nonzero result ends the walk.
    int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Files in a temporary folder loaded by the real persistent manager, as the player loads its
    // managers' assets (the scripts) and then a scene.
    class ScriptSceneLoadTest : public ScriptComponentTest
    {
    protected:
        ScriptSceneLoadTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            char pattern[] = "/tmp/velto-scriptload-XXXXXX";
            // mkdtemp fills in the X characters of the array, so the folder name is copied only
            // after it succeeds.
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
            CreateFileSystem();
            CreateAsyncReadManager();
            // Created after the file system and the read manager; InstallPersistentLayer then puts
            // it behind the object services.
            CreatePersistentManager();
            InstallPersistentLayer();
        }
        void TearDown() override
        {
            // Gathered into a list before the first deletion, so the loop does not walk a registry
            // that is changing. This happens while the persistent manager still exists.
            std::vector<Object*> objects;
            Object::CollectObjectsOfType(TYPEOF(GameObject), objects, true);
            for (Object* object : objects)
                DeleteEngineObject(object);
            // Restores the object services the persistent manager replaced.
            ScriptComponentTest::TearDown();
            // Destroyed only after the base has put the former services back, so none of them
            // still refers to it.
            DestroyPersistentManager();
            DestroyAsyncReadManager();
            DestroyFileSystem();
            // FTW_DEPTH visits the contents before their folder, which remove needs because it
            // fails on a folder that is not empty. FTW_PHYS keeps the walk from following symbolic
            // links out of the folder.
            nftw(m_Folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        }

        std::string m_Folder;
    };

    // The script's references to another script component and to a transform of the same scene file
    // load whether those objects are stored before or after the script.
    TEST_F(ScriptSceneLoadTest, AScriptsReferencesWithinTheSceneResolveWhateverTheStoredOrder)
    {
        const field_fixtures::Classes& fields = field_fixtures::GetClasses();
        // Both rounds share one persistent manager, so each uses file names of its own and cannot
        // be answered from the other's files.
        for (const bool referencedFirst : {true, false})
        {
            SCOPED_TRACE(referencedFirst ? "referenced objects stored first" : "referenced objects stored after the script");
            GameObject* holder = NewGameObject("Holder");
            GameObject* target = NewGameObject("Target");
            MonoScript* scriptAsset = CreateMonoScriptForClass(fields.allFields);
            MonoScript* buddyAsset = CreateMonoScriptForClass(fields.filtered);
            MonoBehaviour* script = AddScript(holder, fields.allFields);
            MonoBehaviour* buddy = AddScript(target, fields.filtered);
            // The components now refer to the script assets by ID, which is what the scene file
            // stores. The instances are fetched only after this, so the values below go into the
            // ones that get written.
            script->SetScript(scriptAsset->GetInstanceID());
            buddy->SetScript(buddyAsset->GetInstanceID());
            auto* stored = reinterpret_cast<field_fixtures::AllFields*>(script->GetInstance());
            auto* storedBuddy = reinterpret_cast<field_fixtures::Filtered*>(buddy->GetInstance());
            ASSERT_TRUE(stored != nullptr && storedBuddy != nullptr);
            Transform* targetTransform = target->QueryComponent<Transform>();
            stored->buddy = buddy->GetInstance();
            // Script code refers to a transform through its managed wrapper, so the field gets the
            // wrapper and not the native pointer.
            stored->target = reinterpret_cast<VeltoEngine::Component*>(GetOrCreateScriptingWrapper(targetTransform));
            storedBuddy->visible = 7;

            // The scripts in their own file, the scene's objects in the chosen order.
            const std::string scriptsPath = m_Folder + (referencedFirst ? "/first.assets" : "/after.assets");
            const std::string scenePath = m_Folder + (referencedFirst ? "/first.level" : "/after.level");
            serializedwriter::SerializedFileWriter scripts;
            scripts.AddObject(*scriptAsset, 1);
            scripts.AddObject(*buddyAsset, 2);
            ASSERT_TRUE(scripts.WriteFile(scriptsPath));
            serializedwriter::SerializedFileWriter scene;
            // The returned index stands for the scripts' file in references written to the scene.
            const int32_t scriptsFile = scene.AddExternal(scriptsPath);
            // The script assets are not added to the scene, so the writer has to be told where
            // they live: a reference to this one is written as the external file and local ID 1.
            scene.MapObjectToFile(scriptAsset->GetInstanceID(), scriptsFile, 1);
            scene.MapObjectToFile(buddyAsset->GetInstanceID(), scriptsFile, 2);
            // Each group is game object, transform, component; the local IDs expected below depend
            // on this order.
            const std::vector<Object*> holderObjects{holder, holder->QueryComponent<Transform>(), script};
            const std::vector<Object*> targetObjects{target, targetTransform, buddy};
            int64_t localID = 1;
            // IDs run on across both groups. With the targets first, the target's transform gets
            // 2, the buddy 3 and the script 6; with the holder first, the script gets 3, the
            // transform 5 and the buddy 6.
            for (const std::vector<Object*>* group : referencedFirst ? std::vector{&targetObjects, &holderObjects}
                                                                     : std::vector{&holderObjects, &targetObjects})
                for (Object* object : *group)
                    scene.AddObject(*object, localID++);
            ASSERT_TRUE(scene.WriteFile(scenePath));
            const int64_t scriptID = referencedFirst ? 6 : 3, buddyID = referencedFirst ? 3 : 6, transformID = referencedFirst ? 2 : 5;
            // The originals go before anything is loaded, so the objects found later are the
            // loaded ones. The pointers taken from them above, such as stored and targetTransform,
            // must not be used from here on.
            for (Object* object : std::initializer_list<Object*>{script, buddy, holder, target, scriptAsset, buddyAsset})
                DeleteEngineObject(object);

            PersistentManager& persistent = *GetPersistentManager();
            // The scripts' file is loaded first, so the assets the scene's components refer to are
            // already there.
            ASSERT_TRUE(persistent.LoadFileCompletely(core::string(scriptsPath.c_str())));
            ASSERT_TRUE(persistent.LoadFileCompletely(core::string(scenePath.c_str())));
            const core::string sceneName(scenePath.c_str());
            // The path and local ID lead to an instance ID, and that to the registered object; the
            // cast also checks that it is a script component.
            auto* loaded = dynamic_engine_cast<MonoBehaviour>(FindRegisteredObject(persistent.GetInstanceIDFromPathAndLocalID(sceneName, scriptID)));
            auto* loadedBuddy = dynamic_engine_cast<MonoBehaviour>(FindRegisteredObject(persistent.GetInstanceIDFromPathAndLocalID(sceneName, buddyID)));
            Object* loadedTransform = FindRegisteredObject(persistent.GetInstanceIDFromPathAndLocalID(sceneName, transformID));
            ASSERT_TRUE(loaded != nullptr && loadedBuddy != nullptr && loadedTransform != nullptr);
            auto* back = reinterpret_cast<field_fixtures::AllFields*>(loaded->GetInstance());
            auto* backBuddy = reinterpret_cast<field_fixtures::Filtered*>(loadedBuddy->GetInstance());
            ASSERT_TRUE(back != nullptr && backBuddy != nullptr);
            EXPECT_EQ(7, backBuddy->visible);
            // Compares identity, not content: the field must hold the very instance of the loaded
            // buddy, not a copy that also has 7 in "visible".
            EXPECT_EQ(loadedBuddy->GetInstance(), back->buddy);
            // Rules out a match of two nulls in the line above.
            EXPECT_NE(nullptr, back->buddy);
            // A native object keeps one wrapper, so asking for it again gives the same pointer if
            // the reference was resolved to this transform.
            EXPECT_EQ(GetOrCreateScriptingWrapper(loadedTransform), reinterpret_cast<ScriptingObjectPtr>(back->target));
            EXPECT_NE(nullptr, back->target);
        }
    }
}
