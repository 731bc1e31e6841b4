// The start-up methods: which run, in what order, at which loads, and what is skipped.
#include <gtest/gtest.h>
#include <initializer_list>
#include <type_traits>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/RuntimeInitialize/Tests/RuntimeInitializeTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using startup_fixtures::Calls;
typedef std::vector<std::string> Names;

namespace
{
    // The type_identity_t keeps the braces out of template deduction, so T comes from the array
    // alone. That lets a braced list of FixtureMethod enumerators fill an int32_t array.
    template<class T>
    void Assign(dynamic_array<T>& array, std::type_identity_t<std::initializer_list<T>> values)
    {
        array.assign(values.begin(), values.end());
    }

    // Each value is the position of its entry in m_ClassMethodInfos, from kEngineFirst = 0 to
    // kBadAssemblyIndex = 12. Adding or moving a name here needs the same change in Fill, or the
    // order lists point at other methods.
    enum FixtureMethod
    {
        kEngineFirst, kEngineSecond, kEngineAfter, kGameFirst, kGameSecond, kGameAfter, kGameThrows,
        kStrippedClassMethod, kMissingMethod, kInheritedMethod, kGlobalNamespaceMethod, kBadClassIndex,
        kBadAssemblyIndex,
    };

    // Gives each test a filled method table in the manager slot, with the four order lists left
    // empty. A test assigns just the lists it needs.
    class RuntimeInitializeTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            startup_fixtures::InstallAssemblies();
            manager = CreateObjectOfType<RuntimeInitializeOnLoadManager>();
            SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, manager);
            Fill(*manager);
            // The call record is static and outlives a test, so each one starts by emptying it.
            Calls().clear();
        }
        void TearDown() override
        {
            // The slot is emptied before the object is deleted, so the callback cannot find a
            // deleted manager there.
            SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, nullptr);
            DeleteEngineObject(manager);
            startup_fixtures::RemoveAssemblies();
        }

        // The two indices go in unchecked, which lets Fill build an entry that points outside its
        // table.
        static RuntimeInitializeOnLoadManager::ClassInfo Class(int32_t assembly, int32_t nameSpace, const char* name, bool engine)
        {
            RuntimeInitializeOnLoadManager::ClassInfo info;
            info.m_AssemblyNameIndex = assembly;
            info.m_NamespaceIndex = nameSpace;
            info.m_ClassName = name;
            info.m_IsVeltoClass = engine;
            return info;
        }
        static RuntimeInitializeOnLoadManager::ClassMethodInfo Method(int32_t klass, const char* name, int32_t order)
        {
            RuntimeInitializeOnLoadManager::ClassMethodInfo info;
            info.m_ClassIndex = klass;
            info.m_MethodName = name;
            info.m_OrderNumber = order;
            return info;
        }

        // The method table in FixtureMethod order.
        static void Fill(RuntimeInitializeOnLoadManager& m)
        {
            Assign(m.m_AssemblyNames, {core::string("VeltoEngine.dll"), core::string("Assembly-CSharp.dll")});
            Assign(m.m_NamespaceNames, {core::string("VeltoEngine"), core::string("Game"), core::string("")});
            // Classes 0, 1, 2 and 4 exist in the fixture assemblies. Class 3, "Stripped", is
            // declared in neither of them, and class 5 asks for assembly 7 where there are two
            // names.
            Assign(m.m_ClassInfos, {Class(0, 0, "EngineStartup", true), Class(1, 1, "Boot", false), Class(1, 1, "DerivedBoot", false),
                              Class(1, 1, "Stripped", false), Class(1, 2, "Loose", false), Class(7, 1, "Boot", false)});
            // Thirteen entries, with the order number equal to the position so that the read-back
            // test can check it. Entry 7 uses the undeclared class 3, entry 8 a method Boot does
            // not have, entry 11 class 40 of six, and entry 12 the class with the bad assembly
            // index.
            Assign(m.m_ClassMethodInfos, {Method(0, "First", 0), Method(0, "Second", 1), Method(0, "After", 2),
                                    Method(1, "First", 3), Method(1, "Second", 4), Method(1, "After", 5),
                                    Method(1, "Throws", 6), Method(3, "First", 7), Method(1, "Missing", 8),
                                    Method(2, "Inherited", 9), Method(4, "Run", 10), Method(40, "First", 11),
                                    Method(5, "First", 12)});
        }

        RuntimeInitializeOnLoadManager* manager = nullptr;
    };
}

TEST_F(RuntimeInitializeTest, TheClassIsThreeHundredInSlotEighteenAndStartsEmpty)
{
    EXPECT_EQ(FindTypeByPersistentID(300), TYPEOF(RuntimeInitializeOnLoadManager));
    EXPECT_STREQ(GetManagerSlotClassName(kRuntimeInitializeOnLoadManagerSlot), "RuntimeInitializeOnLoadManager");
    EXPECT_EQ(GetRuntimeInitializeOnLoadManager(), manager);
    // A second manager that Fill never touched: running it must go over empty lists and record
    // nothing.
    RuntimeInitializeOnLoadManager* fresh = CreateObjectOfType<RuntimeInitializeOnLoadManager>();
    EXPECT_TRUE(fresh->m_ClassMethodInfos.empty());
    EXPECT_TRUE(fresh->m_BeforeVeltoMethodExecutionOrders.empty());
    fresh->ExecuteInitializeOnLoad(true);
    DeleteEngineObject(fresh);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RuntimeInitializeTest, EngineMethodsRunBeforeTheGamesEachListInOrder)
{
    // The game's list is filled first: the engine's list still runs first.
    Assign(manager->m_BeforeMethodExecutionOrders, {kGameSecond, kGameFirst});
    // The order is the reverse of the table's, 1 then 0, so the test fails if methods run by table
    // position or by m_OrderNumber instead of list order.
    Assign(manager->m_BeforeVeltoMethodExecutionOrders, {kEngineSecond, kEngineFirst});
    Assign(manager->m_AfterVeltoMethodExecutionOrders, {kEngineAfter});
    Assign(manager->m_AfterMethodExecutionOrders, {kGameAfter});

    manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Calls(), (Names{"VeltoEngine.EngineStartup.Second", "VeltoEngine.EngineStartup.First", "Game.Boot.Second",
                              "Game.Boot.First"}));
    // Cleared between the runs, so the second check sees the "after" methods alone.
    Calls().clear();
    manager->ExecuteInitializeOnLoad(false);
    EXPECT_EQ(Calls(), (Names{"VeltoEngine.EngineStartup.After", "Game.Boot.After"}));
}

TEST_F(RuntimeInitializeTest, TheBeforeGroupRunsForTheFirstSceneAndModeFourOnly)
{
    Assign(manager->m_BeforeVeltoMethodExecutionOrders, {kEngineFirst});
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Goes through the real callback list, so this also shows that the class's initialise step
    // registered the handler. Of the modes 0 to 5, just 2 and 4 may record a call.
    for (int mode = 0; mode <= 5; ++mode)
    {
        Calls().clear();
        GetGlobalCallbacks().onBeforeSceneAwake.Invoke(1, queue, mode);
        EXPECT_EQ(Calls().size(), (mode == 2 || mode == 4) ? 1u : 0u) << "load mode " << mode;
    }
    // Without a manager nothing runs.
    SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, nullptr);
    // The handler is still registered and mode 2 would pass its test, so an empty record comes
    // from the null slot.
    Calls().clear();
    GetGlobalCallbacks().onBeforeSceneAwake.Invoke(1, queue, 2);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RuntimeInitializeTest, TheLayerWiringRunsTheAfterGroupWhenTheLoadCompletes)
{
    // The loading services are shared by the process; the copy is put back at the end so that
    // later tests do not see this hook.
    const LoadingServices saved = GetLoadingServices();
    Assign(manager->m_AfterVeltoMethodExecutionOrders, {kEngineAfter});
    // The "before" list is filled too, so that a hook passing the wrong flag would record First
    // instead of After.
    Assign(manager->m_BeforeVeltoMethodExecutionOrders, {kEngineFirst});
    InstallRuntimeInitializeLayer();
    ASSERT_NE(GetLoadingServices().runAfterSceneLoadInitializers, nullptr);
    GetLoadingServices().runAfterSceneLoadInitializers();
    EXPECT_EQ(Calls(), Names{"VeltoEngine.EngineStartup.After"});
    InstallLoadingServices(saved);
}

TEST_F(RuntimeInitializeTest, MissingClassesAndMethodsAreSkippedSilently)
{
    // The first two entries end in a failed lookup: class 3 is in no assembly, and Boot has no
    // method "Missing". The other two run, which shows that a skipped entry does not stop the
    // list. The inherited one is asked for on DerivedBoot but records "Game.Boot.Inherited", the
    // name fixed in the function its base declares.
    Assign(manager->m_BeforeMethodExecutionOrders, {kStrippedClassMethod, kMissingMethod, kInheritedMethod, kGlobalNamespaceMethod});
    StartupLogCapture log;
    manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Calls(), (Names{"Game.Boot.Inherited", "Loose.Run"})) << "bases are searched; \"\" is the global namespace";
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RuntimeInitializeTest, AThrowingMethodIsLoggedOnceAndTheNextRuns)
{
    // The throwing method stands first, so the record of the second shows that the run went on
    // after the exception.
    Assign(manager->m_BeforeMethodExecutionOrders, {kGameThrows, kGameFirst});
    StartupLogCapture log;
    manager->ExecuteInitializeOnLoad(true);
    // The throwing method records its name before it raises, so it appears among the calls as
    // well.
    EXPECT_EQ(Calls(), (Names{"Game.Boot.Throws", "Game.Boot.First"}));
    EXPECT_EQ(log.ExceptionCount(), 1);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(RuntimeInitializeTest, IndicesOutsideTheirArraysSkipTheEntry)
{
    // The table has 13 entries, so -1 lies below the range, 13 is the first index past it and 1000
    // is far outside. kBadClassIndex passes that check and fails on class 40; kBadAssemblyIndex
    // passes both and fails on assembly 7. The valid entry comes last, to show that the loop got
    // through the others.
    Assign(manager->m_BeforeVeltoMethodExecutionOrders, {-1, 13, 1000, kBadClassIndex, kBadAssemblyIndex, kEngineFirst});
    StartupLogCapture log;
    manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Calls(), Names{"VeltoEngine.EngineStartup.First"});
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RuntimeInitializeTest, TheListsReadBackFromAFileWithAndWithoutTypeTrees)
{
    // One engine list and one game list are filled and the other two stay empty, so a list read
    // into its neighbour's place would change the calls checked below.
    Assign(manager->m_BeforeVeltoMethodExecutionOrders, {kEngineSecond, kEngineFirst});
    Assign(manager->m_AfterMethodExecutionOrders, {kGameAfter, kGameFirst, kGameSecond});
    CreateFileSystem();
    CreateAsyncReadManager();
    // The same object is written and read in both forms, because the reader follows the stored
    // type description in one and the compiled layout in the other.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        // The object is written under id 1, the id WriteAndReadBack is given below.
        writer.AddObject(*manager, 1);
        RuntimeInitializeOnLoadManager* read = CreateObjectOfType<RuntimeInitializeOnLoadManager>();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));

        // These two sizes are asserted, not just expected, because the checks below index into
        // both arrays.
        ASSERT_EQ(read->m_ClassInfos.size(), manager->m_ClassInfos.size());
        ASSERT_EQ(read->m_ClassMethodInfos.size(), manager->m_ClassMethodInfos.size());
        EXPECT_EQ(std::string(read->m_NamespaceNames[2].c_str()), "");
        EXPECT_EQ(std::string(read->m_ClassInfos[4].m_ClassName.c_str()), "Loose");
        EXPECT_TRUE(read->m_ClassInfos[0].m_IsVeltoClass);
        EXPECT_FALSE(read->m_ClassInfos[1].m_IsVeltoClass);
        // Indices that point outside their tables come back unchanged: the transfer keeps the data
        // as it is and leaves the checking to ExecuteList.
        EXPECT_EQ(read->m_ClassInfos[5].m_AssemblyNameIndex, 7);
        EXPECT_EQ(std::string(read->m_ClassMethodInfos[9].m_MethodName.c_str()), "Inherited");
        EXPECT_EQ(read->m_ClassMethodInfos[12].m_OrderNumber, 12);
        EXPECT_EQ(read->m_ClassMethodInfos[11].m_ClassIndex, 40);

        SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, read);
        Calls().clear();
        read->ExecuteInitializeOnLoad(true);
        read->ExecuteInitializeOnLoad(false);
        // Two engine calls from the "before" run, then the game's "after" list 5, 3, 4 as After,
        // First, Second.
        EXPECT_EQ(Calls(), (Names{"VeltoEngine.EngineStartup.Second", "VeltoEngine.EngineStartup.First", "Game.Boot.After",
                                  "Game.Boot.First", "Game.Boot.Second"}));
        // The fixture's manager returns to the slot before the read one is deleted, so the slot
        // never holds a deleted object.
        SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, manager);
        DeleteEngineObject(read);
    }
    // Taken down in the reverse of the order they were created in.
    DestroyAsyncReadManager();
    DestroyFileSystem();
}
