/*
 * Tests two lookups against small serialized files that the fixtures write into a temporary
 * folder. The first finds resources by path and preloads their dependencies; its fixture builds
 * the objects, saves them and deletes them, so whatever a test later finds was loaded from the
 * file. The second finds built-in resources by name and type, through a path remap to a file with
 * only three objects. Recorder doubles note their events, and the tests read load order and load
 * count from these. Instance ids are derived from path and local id, which does not load anything.
 */
#include <string>
#include <vector>

#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/Assets/Tests/ResourceTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"

namespace
{
    // Keeps the class name before the first colon of each awake event: one that starts with
    // "Texture2D:Awake" gives "Texture2D". Reading takes the events out of the record, so a second
    // call reports only what happened since the first, and events of other kinds are dropped.
    std::vector<std::string> AwakeEvents()
    {
        std::vector<std::string> awake;
        for (const std::string& event : TakeEvents())
            if (event.find(":Awake") != std::string::npos)
                awake.push_back(event.substr(0, event.find(':')));
        return awake;
    }

    class ResourceManagerTest : public PersistentTest
    {
    protected:
        // The resources file: the manager (local id 1) and two textures (2, 3), a script (4) and a
        // material (5). "Textures/A" names texture 3 and then texture 2 (upper-case letters as the
        // lookups give them, stored lower-case); "other" names the material. The material depends on
        // the script and texture 2, texture 2 on the material (a cycle).
        void SetUp() override
        {
            PersistentTest::SetUp();
            TextureRecorder* first = CreateObjectOfType<TextureRecorder>();
            TextureRecorder* second = CreateObjectOfType<TextureRecorder>();
            ScriptRecorder* script = CreateObjectOfType<ScriptRecorder>();
            MaterialRecorder* material = CreateObjectOfType<MaterialRecorder>();
            ResourceManager* manager = CreateObjectOfType<ResourceManager>();

            // The two "textures/a" entries stand on either side of "other". They can only come
            // back as one range if the table gets sorted, and only in this order, local id 3
            // before 2, if the sort leaves equal paths as they were.
            dynamic_array<ResourceContainerEntry> container(kMemTempAlloc);
            container.push_back(ResourceContainerEntry{core::string("textures/a"), PPtr<Object>(second)});
            container.push_back(ResourceContainerEntry{core::string("other"), PPtr<Object>(material)});
            container.push_back(ResourceContainerEntry{core::string("textures/a"), PPtr<Object>(first)});
            dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
            dependencies.resize(2);
            dependencies[0].m_Object = material;
            dependencies[0].m_Dependencies.push_back(PPtr<Object>(script));
            dependencies[0].m_Dependencies.push_back(PPtr<Object>(first));
            dependencies[1].m_Object = first;
            dependencies[1].m_Dependencies.push_back(PPtr<Object>(material));
            manager->SetTables(container, dependencies);

            serializedwriter::SerializedFileWriter writer;
            writer.AddObject(*manager, 1);
            writer.AddObject(*first, 2);
            writer.AddObject(*second, 3);
            writer.AddObject(*script, 4);
            writer.AddObject(*material, 5);
            path = Write(writer, "resources.assets");
            // From here on the objects exist in the file alone. The events of building and
            // deleting them are thrown away too, or they would be mixed with those of loading.
            DeleteAllObjects();
            TakeEvents();
        }

        // Does not load the object, so a test can pass the result to FindRegisteredObject to show
        // that something was not loaded.
        int32_t IDOf(int64_t localID) { return PM().GetInstanceIDFromPathAndLocalID(core::string(path.c_str()), localID); }
        ResourceManager* LoadManager()
        {
            // Resolving the id loads the manager from the file, and its own events are dropped so
            // that a test sees only what it causes itself. The cast gives null for an object of
            // another class, which the callers assert against.
            ResourceManager* manager = dynamic_engine_cast<ResourceManager>(ResolveInstanceID(IDOf(1)));
            TakeEvents();
            return manager;
        }

        std::string path;
    };
}

TEST_F(ResourceManagerTest, PathsAreFoundLowerCasedWithEqualPathsInFileOrder)
{
    ResourceManager* manager = LoadManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->AnswersBaseQuery());

    // A range is a pair of pointers, the second one past the last match: their difference is the
    // number of matches, and equal pointers mean none.
    ResourceManager::Range textures = manager->FindResource(core::string("Textures/A"));
    ASSERT_EQ(textures.second - textures.first, 2);
    EXPECT_EQ(textures.first[0].second.GetInstanceID(), IDOf(3));
    EXPECT_EQ(textures.first[1].second.GetInstanceID(), IDOf(2));

    ResourceManager::Range other = manager->FindResource(core::string("OTHER"));
    ASSERT_EQ(other.second - other.first, 1);
    EXPECT_EQ(other.first->second.GetInstanceID(), IDOf(5));

    // Only whole paths match: "textures" is the beginning of a stored path and "textures/a/" goes
    // one character beyond it, and neither may find it.
    for (const char* unknown : {"textures", "textures/a/", "", "missing"})
    {
        ResourceManager::Range none = manager->FindResource(core::string(unknown));
        EXPECT_EQ(none.first, none.second) << unknown;
    }
    // The dependencies are sorted by their object for the lookups.
    ASSERT_EQ(manager->GetDependentAssets().size(), 2u);
    EXPECT_LT(manager->GetDependentAssets()[0].m_Object.GetInstanceID(), manager->GetDependentAssets()[1].m_Object.GetInstanceID());
}

TEST_F(ResourceManagerTest, DependenciesLoadScriptsFirstThenEverythingOnceThroughACycle)
{
    ResourceManager* manager = LoadManager();
    ASSERT_NE(manager, nullptr);
    // The call takes an id and loads what that object depends on, not the object itself. The
    // material is in the list below only because texture 2 refers back to it; without the cycle it
    // would stay unloaded.
    manager->PreloadDependencies(IDOf(5));
    // Pass 1 loads the script only; pass 2 the texture and, through the cycle, the material itself
    // as the texture's dependency; every object once.
    EXPECT_EQ(AwakeEvents(), (std::vector<std::string>{"MonoScript", "Texture2D", "Material"}));
    EXPECT_NE(FindRegisteredObject(IDOf(4)), nullptr);
    EXPECT_NE(FindRegisteredObject(IDOf(2)), nullptr);
    EXPECT_EQ(FindRegisteredObject(IDOf(3)), nullptr);  // no one depends on it

    manager->PreloadDependencies(IDOf(5));  // everything loaded: nothing more
    EXPECT_TRUE(AwakeEvents().empty());
}

TEST_F(ResourceManagerTest, AnObjectWithoutDependencyEntryLoadsNothing)
{
    ResourceManager* manager = LoadManager();
    ASSERT_NE(manager, nullptr);
    // Texture 3 can be found by path but has no entry of its own in the dependency table, and 0
    // names no object. Both calls must end without loading, the texture itself included.
    manager->PreloadDependencies(IDOf(3));
    manager->PreloadDependencies(0);
    EXPECT_TRUE(AwakeEvents().empty());
    EXPECT_EQ(FindRegisteredObject(IDOf(3)), nullptr);
}

namespace
{
    // Walks depth first and writes each node before its children, so the flat list keeps both
    // nesting and order. The prefix grows by one name per level: "m_Container/" and "Array/" lead
    // to "m_Container/Array/size:int". The node passed in is not listed itself, which leaves the
    // root out.
    void FlattenStoredLayout(TypeTreeIterator node, const std::string& prefix, std::vector<std::string>& out)
    {
        for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
        {
            const std::string path = prefix + it.Name();
            out.push_back(path + ":" + it.Type());
            FlattenStoredLayout(it, path + "/", out);
        }
    }
}

TEST_F(ResourceManagerTest, TheStoredLayoutIsTheContainerMapThenTheDependencyVector)
{
    ResourceManager* manager = LoadManager();
    ASSERT_NE(manager, nullptr);
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    std::vector<std::string> layout;
    FlattenStoredLayout(tree.Root(), "", layout);
    // This list is the stored format. A change of name, type or order that shows up here also
    // changes what is written to resource files.
    const std::vector<std::string> expected = {
        "m_Container:map",
        "m_Container/Array:Array",
        "m_Container/Array/size:int",
        "m_Container/Array/data:pair",
        "m_Container/Array/data/first:string",
        "m_Container/Array/data/first/Array:Array",
        "m_Container/Array/data/first/Array/size:int",
        "m_Container/Array/data/first/Array/data:char",
        "m_Container/Array/data/second:PPtr<Object>",
        "m_Container/Array/data/second/m_FileID:int",
        "m_Container/Array/data/second/m_PathID:SInt64",
        "m_DependentAssets:vector",
        "m_DependentAssets/Array:Array",
        "m_DependentAssets/Array/size:int",
        "m_DependentAssets/Array/data:ResourceManager_Dependency",
        "m_DependentAssets/Array/data/m_Object:PPtr<Object>",
        "m_DependentAssets/Array/data/m_Object/m_FileID:int",
        "m_DependentAssets/Array/data/m_Object/m_PathID:SInt64",
        "m_DependentAssets/Array/data/m_Dependencies:vector",
        "m_DependentAssets/Array/data/m_Dependencies/Array:Array",
        "m_DependentAssets/Array/data/m_Dependencies/Array/size:int",
        "m_DependentAssets/Array/data/m_Dependencies/Array/data:PPtr<Object>",
        "m_DependentAssets/Array/data/m_Dependencies/Array/data/m_FileID:int",
        "m_DependentAssets/Array/data/m_Dependencies/Array/data/m_PathID:SInt64",
    };
    EXPECT_EQ(layout, expected);
}

namespace
{
    // Only three of the table's objects exist in this file. Other names still have an id in the
    // table, but there is nothing to load for them.
    class BuiltinResourceTest : public PersistentTest
    {
    protected:
        // The default-resources file with the font's three objects.
        void SetUp() override
        {
            PersistentTest::SetUp();
            MaterialRecorder* material = CreateObjectOfType<MaterialRecorder>();
            FontRecorder* font = CreateObjectOfType<FontRecorder>();
            TextureRecorder* texture = CreateObjectOfType<TextureRecorder>();
            serializedwriter::SerializedFileWriter writer;
            writer.AddObject(*material, 10100);
            writer.AddObject(*font, 10102);
            writer.AddObject(*texture, 10103);
            const std::string file = Write(writer, "default resources");
            DeleteAllObjects();
            TakeEvents();
            // Ids are made from the fixed library path, while the data lies in the temporary file;
            // the remap connects the two, so it must be set before anything is resolved.
            PM().SetPathRemap(core::string("Library/velto default resources"), core::string(file.c_str()));
        }
        void TearDown() override
        {
            // The manager is shared by the whole process and outlives the fixture, so its table
            // and objects go before the base class takes its environment down.
            GetBuiltinResourceManager().UnloadAllResources();
            PersistentTest::TearDown();
        }
        int32_t IDOf(int64_t localID)
        {
            return PM().GetInstanceIDFromPathAndLocalID(core::string("Library/velto default resources"), localID);
        }
    };
}

TEST_F(BuiltinResourceTest, TheDefaultFontsObjectsAreFoundByNameAndType)
{
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    {
        // A manager not initialised yet (the process's stays ready once a test initialised it).
        BuiltinResourceManager fresh;
        LogLines log;
        EXPECT_EQ(fresh.GetResource(TYPEOF(Font), "Arial.ttf"), nullptr);  // not ready: no message
        EXPECT_EQ(log.Text(), "");
    }
    builtin.InitializeResources();
    ASSERT_TRUE(builtin.IsReady());

    // Three entries share this name and differ only in type, so the type decides which object is
    // returned. It must match exactly: Object, a base of all three, finds nothing further down.
    Object* font = builtin.GetResource(TYPEOF(Font), "Arial.ttf");
    Object* material = builtin.GetResource(TYPEOF(Material), "Arial.ttf");
    Object* texture = builtin.GetResource(TYPEOF(Texture2D), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(font->GetInstanceID(), IDOf(10102));
    EXPECT_EQ(material->GetInstanceID(), IDOf(10100));
    EXPECT_EQ(texture->GetInstanceID(), IDOf(10103));
    EXPECT_EQ(builtin.GetResource(TYPEOF(Object), "Arial.ttf"), nullptr);  // no entry without a type

    LogLines log;
    // The table lists this name as a Mesh, so asking for a Texture2D fails and is logged.
    // FindResourceInstanceID only reads the table, which is why it answers for local id 10200
    // although the file has no such object.
    EXPECT_EQ(builtin.GetResource(TYPEOF(Texture2D), "Sphere.fbx"), nullptr);
    EXPECT_EQ(log.Count("The resource Sphere.fbx could not be loaded from the resource file!"), 1u);
    EXPECT_EQ(builtin.FindResourceInstanceID(TYPEOF(Mesh), "Sphere.fbx"), IDOf(10200));
    EXPECT_EQ(builtin.FindResourceInstanceID(TYPEOF(Mesh), "sphere.fbx"), 0);  // names compare byte-wise
}

TEST_F(BuiltinResourceTest, TheTableIsSortedByNameAndClassAndUnloadingEmptiesIt)
{
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    builtin.InitializeResources();
    const dynamic_array<BuiltinResourceEntry>& entries = builtin.GetEntries();
    // Tied to the built-in table: whoever adds or removes an entry there has to change this
    // number.
    ASSERT_EQ(entries.size(), 75u);
    for (size_t i = 1; i < entries.size(); ++i)
    {
        // Compares each entry with the one before it, hence the start at 1. Names may repeat only
        // with rising type ids, as for the entries of "Arial.ttf"; the same name and type twice
        // fails, because neither comparison is then strictly less.
        const int byName = std::string(entries[i - 1].name).compare(entries[i].name);
        EXPECT_TRUE(byName < 0 || (byName == 0 && entries[i - 1].type->GetPersistentTypeID() < entries[i].type->GetPersistentTypeID()))
            << entries[i - 1].name << " / " << entries[i].name;
    }
    EXPECT_EQ(builtin.FindResourceInstanceID(TYPEOF(MonoScript), "DeveloperConsole"), IDOf(11998));
    EXPECT_EQ(builtin.FindResourceInstanceID(TYPEOF(MonoScript), "TemplateAsset"), IDOf(11994));
    EXPECT_EQ(builtin.FindResourceInstanceID(TYPEOF(Texture2D), "GameSkin/textfield hover.png"), IDOf(11026));

    // Loads the font so that unloading has an object to destroy, and keeps its id because the
    // pointer is dead afterwards.
    const int32_t font = builtin.GetResource(TYPEOF(Font), "Arial.ttf")->GetInstanceID();
    builtin.UnloadAllResources();
    EXPECT_EQ(FindRegisteredObject(font), nullptr);
    EXPECT_TRUE(builtin.GetEntries().empty());
}
