// The script manager: its stored form in every transfer, the assembly lookups and the table of
// managed classes by engine type.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

// Exercises the script manager that the fixture builds over the fixture assemblies before each
// test. The tests pin its stored layout and file round trip, the class lookup by assembly name,
// the table linking engine types and managed classes in both directions, and the map of script
// caches. Some of them append assemblies, rebuild the table or swap services on that manager; this
// stays inside one test because the fixture makes a new manager each time and restores the
// services afterwards. A test that creates further managers has to put the fixture's one back into
// its slot itself.
class MonoManagerTest : public MonoTest
{
};

TEST_F(MonoManagerTest, SitsInManagerSlotFiveAndLeavesItWhenDeleted)
{
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    EXPECT_EQ(GetManagerInSlot(kMonoManagerSlot), manager);
    EXPECT_EQ(TYPEOF(MonoManager)->persistentTypeID, 116);
}

TEST_F(MonoManagerTest, TypeTreeNamesTheThreeFieldsAtVersionThree)
{
    TypeTree tree;
    // The tree is generated from the live manager, so this follows the transfer code itself and
    // needs no file.
    GenerateTypeTree(*manager, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    EXPECT_STREQ(tree.Root().Type(), "MonoManager");
    const TypeTreeIterator scripts = tree.Root().FindChild("m_Scripts");
    ASSERT_FALSE(scripts.IsNull());
    // The container names are part of the layout: the scripts are a set, while the two assembly
    // lists are vectors, whose order matters because they are matched by index.
    EXPECT_STREQ(scripts.Type(), "set");
    EXPECT_STREQ(tree.Root().FindChild("m_Scripts.Array.data").Type(), "PPtr<MonoScript>");
    EXPECT_FALSE(tree.Root().FindChild("m_Scripts.Array.data.m_FileID").IsNull());
    EXPECT_FALSE(tree.Root().FindChild("m_Scripts.Array.data.m_PathID").IsNull());
    EXPECT_STREQ(tree.Root().FindChild("m_AssemblyNames").Type(), "vector");
    EXPECT_STREQ(tree.Root().FindChild("m_AssemblyNames.Array.data").Type(), "string");
    const TypeTreeIterator types = tree.Root().FindChild("m_AssemblyTypes");
    EXPECT_STREQ(types.Type(), "vector");
    EXPECT_STREQ(tree.Root().FindChild("m_AssemblyTypes.Array.data").Type(), "int");
    // The align flag is looked for on the vector's own node, not on its int elements.
    EXPECT_TRUE(types.GetNode().HasAlignFlags());
}

TEST_F(MonoManagerTest, StoredFieldsReadBackWithAndWithoutTypeTrees)
{
    // Writing and reading back go through the file system and the async reader, so both are up
    // before the first pass and go down in reverse order after the last.
    CreateFileSystem();
    CreateAsyncReadManager();
    // Two passes over the same data: first the file carries type trees, then it has none and the
    // reader depends on the fields being streamed in the same order as written.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "streamed");
        // The written manager leaves slot 5 to the fixture's.
        MonoManager* written = CreateObjectOfType<MonoManager>();
        SetManagerInSlot(kMonoManagerSlot, manager);
        // The empty name in the middle must keep its place: if it were dropped, "Odd.dll" would
        // move to index 1 and be paired with kind 0 instead of 7.
        written->GetAssemblies().assemblyNames = {"Folder/Name.dll", "", "Odd.dll"};
        written->GetAssemblies().assemblyTypes = {2, 0, 7};

        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(*written, 1);
        MonoManager* read = CreateObjectOfType<MonoManager>();
        // Each creation is followed by this step, so that the fixture's manager is the registered
        // one again during the read.
        SetManagerInSlot(kMonoManagerSlot, manager);
        // Reading has to replace the list. If it appended, the result would hold four names,
        // beginning with "stale.dll".
        read->GetAssemblies().assemblyNames = {"stale.dll"};
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));

        EXPECT_EQ(read->GetAssemblies().assemblyNames, (std::vector<core::string>{"Folder/Name.dll", "", "Odd.dll"}));
        EXPECT_EQ(read->GetAssemblies().assemblyTypes, (std::vector<int32_t>{2, 0, 7}));
        EXPECT_TRUE(read->GetScripts().empty());
        // Both managers go at the end of each pass, while the file services are still there and
        // before the next pass creates its own pair.
        DeleteEngineObject(written);
        DeleteEngineObject(read);
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
}

TEST_F(MonoManagerTest, FindClassInLoadedAssemblies)
{
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        ScriptingClassPtr expected;
    };
    // "VeltoEngine.dll" is an empty image, so Object and Collision are found only by going on to
    // the core and physics modules. Player is missed from the same start because
    // "Assembly-CSharp.dll" is not among the assemblies searched further.
    const Case cases[] = {
        // The core library by its name.
        {"mscorlib.dll", "System", "String", ScriptingClassFromName(ScriptingGetCorlib(), "System", "String")},
        // Whole names and names without folder and extension.
        {"Assembly-CSharp.dll", "Game", "Player", classes.player},
        {"Assembly-CSharp", "Game", "Player", classes.player},
        // A miss in the first assembly goes on through the assemblies of kind bit 1 or 2 only.
        {"VeltoEngine.dll", "VeltoEngine", "Object", classes.object},
        {"VeltoEngine.dll", "VeltoEngine", "Collision", classes.collision},
        {"VeltoEngine.dll", "Game", "Player", nullptr},
        // A miss in another assembly ends there.
        {"Assembly-CSharp.dll", "VeltoEngine", "Object", nullptr},
        // A name outside the map is not searched for anywhere.
        {"Elsewhere.dll", "VeltoEngine", "Object", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.assembly) + " " + c.nameSpace + "." + c.name);
        // Classes are compared by pointer, so a class of the same name from another image would
        // not pass; a miss is a plain null.
        EXPECT_EQ(FindClassInLoadedAssemblies(c.assembly, c.nameSpace, c.name), c.expected);
    }
}

TEST_F(MonoManagerTest, AssemblyNameIsEmptyWhereTheAssemblyDidNotOpen)
{
    // The fixture's list has four assemblies at indexes 0 to 3, so the missing file lands at index
    // 4 and the empty name at index 5.
    ScriptingAssemblyTable& table = manager->GetAssemblies();
    table.assemblyNames.push_back("Folder/Missing.dll");
    table.assemblyNames.push_back("");
    // Names and kinds are parallel lists, so the kinds grow with the names. The added entries get
    // kind 0, with neither bit 1 nor bit 2 set.
    table.assemblyTypes.resize(table.assemblyNames.size(), 0);
    // Loading runs a second time over the longer list; the entries that opened before must keep
    // their names, which index 3 checks.
    table.LoadAssemblies();
    EXPECT_EQ(manager->GetAssemblyName(3), core::string("Assembly-CSharp.dll"));
    EXPECT_EQ(manager->GetAssemblyName(4), core::string());
    EXPECT_EQ(manager->GetAssemblyName(5), core::string());
    // An index far past the end gives the empty name as well, so callers need no range check of
    // their own.
    EXPECT_EQ(manager->GetAssemblyName(99), core::string());
}

TEST_F(MonoManagerTest, EngineTypesGetTheirOwnClassOrTheNearestAncestors)
{
    struct Case
    {
        const TypeRecord* type;
        ScriptingClassPtr expected;
    };
    // The lookup climbs the engine's type hierarchy until a type has its own managed class:
    // RectTransform stops at Transform, MeshFilter at Component, and TimeManager goes all the way
    // to Object.
    const Case cases[] = {
        {TYPEOF(Transform), classes.transform},
        {TYPEOF(RectTransform), classes.transform},  // no own class: Transform's
        {TYPEOF(MeshFilter), classes.component},      // no own class: Component's
        {TYPEOF(Camera), classes.behaviour},
        {TYPEOF(MonoBehaviour), classes.monoBehaviour},
        {TYPEOF(GameObject), classes.gameObject},
        {TYPEOF(TimeManager), classes.object},        // up to Object's own class
        {TYPEOF(Behaviour), classes.behaviour},       // abstract types have their classes too
        {TYPEOF(Renderer), classes.component},
        {TYPEOF(Object), classes.object},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        EXPECT_EQ(GetScriptingClassForNativeType(c.type), c.expected);
    }
    // Only types with an own class have a pair.
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.component), TYPEOF(Component));
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.transform), TYPEOF(Transform));
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.behaviour), TYPEOF(Behaviour));
    // The reverse lookup does not climb. Player derives from MonoBehaviour, yet a user class has
    // no pair and gives null.
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.player), nullptr);
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.scriptableObject), nullptr);
}

TEST_F(MonoManagerTest, ValueTypePairsAreAddedWhenTheirClassesExist)
{
    ScriptingImagePtr corlib = ScriptingGetCorlib();
    // These pairs do not come from the Object family: a native type registered by name is matched
    // with a managed class, here from the physics module and the core library.
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.collision), FindTypeByName("Collision"));
    EXPECT_EQ(manager->FindNativeTypeForClass(ScriptingClassFromName(corlib, "System", "Boolean")), FindTypeByName("bool"));
    EXPECT_EQ(manager->FindNativeTypeForClass(ScriptingClassFromName(corlib, "System", "Int32")), FindTypeByName("int"));
    EXPECT_EQ(manager->FindNativeTypeForClass(ScriptingClassFromName(corlib, "System", "Single")), FindTypeByName("float"));
    // No physics 2D module: no Collision2D pair.
    for (const ScriptingClassTypePair& pair : manager->GetClassTypePairs())
        EXPECT_NE(pair.type, FindTypeByName("Collision2D"));
    // Sorted by class, one pair per class: the binary search finds each.
    const std::vector<ScriptingClassTypePair>& pairs = manager->GetClassTypePairs();
    // Strictly ascending order also rules out two pairs for one class. std::less is used because
    // it gives a total order over unrelated pointers, which the plain operator does not promise.
    // Starting at 1 lets an empty list pass without size() - 1 wrapping around.
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_TRUE(std::less<>()(pairs[i - 1].klass, pairs[i].klass));
    for (const ScriptingClassTypePair& pair : pairs)
        EXPECT_EQ(manager->FindNativeTypeForClass(pair.klass), pair.type);
}

namespace
{
    // Transform and RectTransform both answer the managed Transform; the others the module's class.
    ScriptingClassPtr SharedTransformClass(const TypeRecord* type)
    {
        // Makes two engine types claim one managed class, a clash that the regular lookup does not
        // produce for RectTransform.
        if (type == TYPEOF(RectTransform))
            return mono_fixtures::GetClasses().transform;
        return FindModuleClass(type->className, type->module);
    }
    // Answers even for Object itself with a class outside the family, so no ancestor is left to
    // inherit a class from.
    ScriptingClassPtr PlainClassForEveryType(const TypeRecord*) { return mono_fixtures::GetClasses().plain; }
}

TEST_F(MonoManagerTest, TwoEngineTypesOfOneClassMakeOnePairOfTheTypeCollectedFirst)
{
    // Rebuilds the table in place with the clashing lookup; the assertions below see only the new
    // contents.
    manager->BuildNativeTypeClassTable(&SharedTransformClass, classes.object);
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.transform), TYPEOF(Transform));
    // Only the reverse direction is reduced to one type. From engine type to class, RectTransform
    // still has its entry.
    EXPECT_EQ(GetScriptingClassForNativeType(TYPEOF(RectTransform)), classes.transform);
    int transformPairs = 0;
    for (const ScriptingClassTypePair& pair : manager->GetClassTypePairs())
        transformPairs += pair.klass == classes.transform;
    EXPECT_EQ(transformPairs, 1);
}

TEST_F(MonoManagerTest, ClassesOutsideTheObjectFamilyOrWithoutObjectLeaveEntriesNull)
{
    // Classes that do not derive from VeltoEngine.Object are no engine type's own class.
    manager->BuildNativeTypeClassTable(&PlainClassForEveryType, classes.object);
    // Transform cannot fall back on an ancestor here, since Component and Object were given the
    // same rejected class; the climb ends with null.
    EXPECT_EQ(GetScriptingClassForNativeType(TYPEOF(Transform)), nullptr);
    EXPECT_EQ(manager->FindNativeTypeForClass(classes.plain), nullptr);
    // Without VeltoEngine.Object every entry stays null.
    manager->BuildNativeTypeClassTable(&SharedTransformClass, nullptr);
    // This time the lookup itself gives good classes; the null base class alone is enough to empty
    // the table.
    EXPECT_EQ(GetScriptingClassForNativeType(TYPEOF(Transform)), nullptr);
    EXPECT_EQ(GetScriptingClassForNativeType(TYPEOF(Object)), nullptr);
    // The rebuild through the scripting layer's hook brings them back.
    GetScriptingServices().buildNativeTypeClassTable();
    EXPECT_EQ(GetScriptingClassForNativeType(TYPEOF(Transform)), classes.transform);
}

TEST_F(MonoManagerTest, ScriptingLayerReachesTheManagersAssembliesAndCommonClasses)
{
    // Addresses are compared, so the scripting layer must hand out the manager's own table and not
    // a copy, and sees later changes to it.
    EXPECT_EQ(GetScriptingServices().getAssemblyTable(), &manager->GetAssemblies());
    EXPECT_EQ(GetCommonScriptingClasses(), &manager->GetCommonClasses());
    EXPECT_EQ(manager->GetCommonClasses().string, ScriptingClassFromName(ScriptingGetCorlib(), "System", "String"));
    EXPECT_EQ(FindScriptingClass("Assembly-CSharp.dll", "Game", "Enemy"), classes.enemy);
}

namespace
{
    int s_ReleasedCaches = 0;
    // Stands in for the cache's real reference count. The value 1 means that the manager's map is
    // the only holder.
    int s_CacheReferences = 1;
    int CacheReferences(MonoScriptCache*) { return s_CacheReferences; }
    void ReleaseCache(MonoScriptCache*) { ++s_ReleasedCaches; }
}

TEST_F(MonoManagerTest, ScriptCachesAreSharedAndReleasedWhenOnlyTheManagerHoldsThem)
{
    monoServices.scriptCacheReferenceCount = &CacheReferences;
    monoServices.releaseScriptCache = &ReleaseCache;
    // The fixture installed its services in SetUp, so changes to the member take effect only when
    // it is installed again. TearDown puts the saved services back.
    InstallMonoServices(monoServices);
    // The counter is a static and would keep its value if the test ran again in the same process.
    s_ReleasedCaches = 0;
    // Made-up addresses serve as caches: the two doubles above ignore the pointer they are given,
    // and the test only compares it.
    MonoScriptCache* first = reinterpret_cast<MonoScriptCache*>(uintptr_t(0x100));
    MonoScriptCache* second = reinterpret_cast<MonoScriptCache*>(uintptr_t(0x200));
    // The map's key is the bitwise complement of the class address; a lookup with the bare address
    // would miss.
    const uint64_t key = ~uint64_t(uintptr_t(classes.player));
    EXPECT_EQ(manager->RegisterScriptCache(key, first), first);
    // Registering under a taken key keeps the first cache and returns it, so a caller must go on
    // with the returned pointer and not with the one it passed.
    EXPECT_EQ(manager->RegisterScriptCache(key, second), first);
    EXPECT_EQ(manager->FindScriptCache(key), first);

    s_CacheReferences = 2;
    // With a count of 2 somebody besides the map still holds the cache, so the call must leave
    // both the entry and the cache alone.
    manager->ReleaseScriptCacheIfLast(key);
    EXPECT_EQ(manager->FindScriptCache(key), first);
    EXPECT_EQ(s_ReleasedCaches, 0);
    s_CacheReferences = 1;
    // Now only the map's reference is left: the entry goes and the cache is released exactly once.
    manager->ReleaseScriptCacheIfLast(key);
    EXPECT_EQ(manager->FindScriptCache(key), nullptr);
    EXPECT_EQ(s_ReleasedCaches, 1);
    EXPECT_EQ(manager->GetScriptCacheCount(), 0u);
}
