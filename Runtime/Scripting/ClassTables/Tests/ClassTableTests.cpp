/*
 * Checks the static member lists, the class tables built from them against fixture assemblies, and
 * the single-class accessors. The lists and the accessor registry can be read without a domain, so
 * their tests use plain TEST; the others use the fixture and drive set-up and tear-down
 * themselves. GetScriptingClassTable builds a table on first use and registers its module, while
 * PeekScriptingClassTable only looks, so checks on what a set-up or tear-down did go through Peek.
 * Registrations outlive a domain, so a test must not assume which modules earlier tests have used.
 */
#include <cstring>
#include <set>
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"
#include "Runtime/Scripting/ClassTables/Tests/ClassTableTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
    // Reads a table struct as a flat array of pointers, which holds only while the struct has one
    // pointer per listed member, in list order. The result is null for a table that is not built,
    // so callers must build it before they index the result.
    const void* const* TableSlots(ScriptingClassTableModule module)
    {
        return static_cast<const void* const*>(PeekScriptingClassTable(module));
    }

    int CountNullSlots(ScriptingClassTableModule module)
    {
        const size_t count = GetScriptingClassTableDescription(module).count;
        int nulls = 0;
        for (size_t i = 0; i < count; ++i)
            nulls += TableSlots(module)[i] == nullptr;
        return nulls;
    }

    // Without a method name only a class entry matches: CoreSlotOf("Camera") passes over the
    // Camera.FireOnPreCull entry, though its className is equal. The namespace is not compared,
    // and the first match wins.
    size_t CoreSlotOf(const char* className, const char* methodName = nullptr)
    {
        const ScriptingClassTableDescription& core = GetScriptingClassTableDescription(kScriptingTableCore);
        for (size_t i = 0; i < core.count; ++i)
        {
            const ScriptingClassTableMember& m = core.members[i];
            if (std::strcmp(m.className, className) == 0 &&
                (methodName == nullptr ? m.methodName == nullptr : m.methodName != nullptr && std::strcmp(m.methodName, methodName) == 0))
                return i;
        }
        // An impossible index marks a name that is not in the list; test for it before using the
        // result as a subscript.
        return size_t(-1);
    }

    int BuiltTableCount()
    {
        int built = 0;
        for (int module = 0; module < kScriptingTableModuleCount; ++module)
            built += PeekScriptingClassTable(ScriptingClassTableModule(module)) != nullptr;
        return built;
    }
}

TEST(ClassTableLists, EachTableHasItsSlotsInOrderWithTheirRequiredAndOptionalMembers)
{
    struct Expected
    {
        ScriptingClassTableModule module;
        const char* assembly;
        size_t size;
        // The four counts of a row add up to its size: for the core table 179 + 81 + 50 + 3 = 313.
        // A new member therefore changes the size and exactly one of these.
        int requiredClasses, optionalClasses, requiredMethods, optionalMethods;
    };
    const Expected cases[] = {
        {kScriptingTableCore, "VeltoEngine.CoreModule.dll", 313, 179, 81, 50, 3},
        {kScriptingTablePhysics, "VeltoEngine.PhysicsModule.dll", 11, 7, 2, 2, 0},
        {kScriptingTableAnimation, "VeltoEngine.AnimationModule.dll", 29, 14, 14, 1, 0},
        {kScriptingTableUI, "VeltoEngine.UIModule.dll", 1, 0, 0, 1, 0},
        {kScriptingTableAudio, "VeltoEngine.AudioModule.dll", 11, 3, 1, 7, 0},
        {kScriptingTableIMGUI, "VeltoEngine.IMGUIModule.dll", 13, 2, 1, 10, 0},
        {kScriptingTableTextRendering, "VeltoEngine.TextRenderingModule.dll", 6, 0, 5, 1, 0},
        {kScriptingTableVeltoConnect, "VeltoEngine.VeltoConnectModule.dll", 7, 2, 0, 5, 0},
        {kScriptingTableVeltoWebRequest, "VeltoEngine.VeltoWebRequestModule.dll", 7, 0, 1, 2, 4},
        {kScriptingTableXR, "VeltoEngine.XRModule.dll", 39, 0, 27, 12, 0},
    };
    for (const Expected& expected : cases)
    {
        SCOPED_TRACE(expected.assembly);
        const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(expected.module);
        EXPECT_STREQ(expected.assembly, description.assembly);
        // Fatal, because the code after the loop reads core slots up to 312 and relies on the list
        // having its full length.
        ASSERT_EQ(expected.size, description.count);
        int counts[4] = {};
        for (size_t i = 0; i < description.count; ++i)
        {
            const ScriptingClassTableMember& m = description.members[i];
            const bool method = (m.flags & kScriptingTableMethod) != 0;
            EXPECT_EQ(method, m.methodName != nullptr) << m.className;
            // Index 0 is a required class, 1 an optional class, 2 a required method and 3 an
            // optional method. A method without the required flag gives 2 + 1 = 3.
            ++counts[(method ? 2 : 0) + ((m.flags & kScriptingTableRequired) != 0 ? 0 : 1)];
        }
        EXPECT_EQ(expected.requiredClasses, counts[0]);
        EXPECT_EQ(expected.optionalClasses, counts[1]);
        EXPECT_EQ(expected.requiredMethods, counts[2]);
        EXPECT_EQ(expected.optionalMethods, counts[3]);
    }

    const ScriptingClassTableDescription& core = GetScriptingClassTableDescription(kScriptingTableCore);
    EXPECT_STREQ("Velto.Collections", core.members[0].nameSpace);
    EXPECT_STREQ("Allocator", core.members[0].className);
    EXPECT_EQ(0, core.members[0].flags & kScriptingTableRequired);
    EXPECT_STREQ("VeltoEngine", core.members[312].nameSpace);
    EXPECT_STREQ("YieldInstruction", core.members[312].className);
    // The player-loop types: the phases and their steps, one namespace.
    EXPECT_STREQ("EarlyUpdate", core.members[kCorePlayerLoopFirstSlot].className);
    EXPECT_STREQ("Update/ScriptRunDelayedDynamicFrameRate", core.members[kCorePlayerLoopFirstSlot + kCorePlayerLoopTypeCount - 1].className);
    for (int i = kCorePlayerLoopFirstSlot; i < kCorePlayerLoopFirstSlot + kCorePlayerLoopTypeCount; ++i)
        EXPECT_STREQ("VeltoEngine.Experimental.PlayerLoop", core.members[i].nameSpace) << i;
    // The number after the backtick is the count of generic parameters in a CLI type name and is
    // part of the name to look up.
    EXPECT_STREQ("ExposedReference`1", core.members[214].className);
    EXPECT_EQ(21u, CoreSlotOf("Application", "Internal_ApplicationWantsToQuit"));
    EXPECT_EQ(208u, CoreSlotOf("SupportedRenderingFeatures", "IsLightmapBakeTypeSupportedByRef"));
}

// Each slot is compared with its own list entry, so a method filled from the wrong entry is caught
// as well as a missing one.
TEST_F(ClassTableTest, BuildFindsEveryMemberOfTheFullAssembliesWithoutAMessage)
{
    ScriptingLogCapture log;
    SetUpDomain();
    for (int module = 0; module < kScriptingTableModuleCount; ++module)
        (void)GetScriptingClassTable(ScriptingClassTableModule(module));
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(log.entries.empty()) << log.entries.front().message;

    for (int module = 0; module < kScriptingTableModuleCount; ++module)
    {
        const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(ScriptingClassTableModule(module));
        const void* const* slots = TableSlots(ScriptingClassTableModule(module));
        for (size_t i = 0; i < description.count; ++i)
        {
            const ScriptingClassTableMember& m = description.members[i];
            ASSERT_NE(nullptr, slots[i]) << description.assembly << " slot " << i + 1;
            if (m.methodName != nullptr)
            {
                ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(const_cast<void*>(slots[i]));
                EXPECT_STREQ(m.methodName, ScriptingMethodGetName(method));
                // Comparing class handles shows that the method came from the listed class and not
                // from another one with a method of the same name.
                EXPECT_EQ(FindScriptingClass(description.assembly, m.nameSpace, m.className), ScriptingMethodGetClass(method));
            }
        }
    }

    // Nested player-loop types resolve inside their phase: same step names stay apart.
    const CoreScriptingClasses& core = *GetCoreScriptingClasses();
    EXPECT_STREQ("UpdateInputManager", managed::ClassGetName(core.earlyUpdate_UpdateInputManager));
    EXPECT_NE(core.earlyUpdate_ClearLines, core.fixedUpdate_ClearLines);
    EXPECT_EQ(core.earlyUpdate, managed::ClassGetDeclaringType(core.earlyUpdate_UpdateInputManager));
    EXPECT_EQ(core.earlyUpdate_UpdateInputManager, FindCorePlayerLoopClass("EarlyUpdate/UpdateInputManager"));
    EXPECT_EQ(core.update, FindCorePlayerLoopClass("Update"));
    EXPECT_EQ(nullptr, FindCorePlayerLoopClass("Update/NoSuchStep"));
    // Object is a core class too, so the null shows that this lookup is limited to the player-loop
    // types.
    EXPECT_EQ(nullptr, FindCorePlayerLoopClass("Object"));
    // The members this layer hands to the scripting layer.
    EXPECT_EQ(core.object, GetCoreScriptingClass(kCoreEngineObjectClass));
    EXPECT_EQ(core.stackTraceUtility_SetProjectFolder, GetCoreScriptingMethod(kCoreSetProjectFolder));
    EXPECT_EQ(core.attributeHelperEngine_GetRequiredComponents, GetCoreScriptingMethod(kCoreGetRequiredComponents));
    EXPECT_EQ(managed::ClassGetImage(core.object), class_table_fixtures::FixtureCommon().engineCoreImage);
}

// The loop calls the generic getter first and the typed getters come second, so equal pointers
// also show that both routes share one table.
TEST_F(ClassTableTest, AGetterCalledTwiceReturnsOneTableAndRegistersItsModuleOnce)
{
    void* first[kScriptingTableModuleCount];
    for (int module = 0; module < kScriptingTableModuleCount; ++module)
        first[module] = GetScriptingClassTable(ScriptingClassTableModule(module));
    EXPECT_EQ(first[kScriptingTableCore], GetCoreScriptingClasses());
    EXPECT_EQ(first[kScriptingTablePhysics], GetPhysicsScriptingClasses());
    EXPECT_EQ(first[kScriptingTableAnimation], GetAnimationScriptingClasses());
    EXPECT_EQ(first[kScriptingTableUI], GetUIScriptingClasses());
    EXPECT_EQ(first[kScriptingTableAudio], GetAudioScriptingClasses());
    EXPECT_EQ(first[kScriptingTableIMGUI], GetIMGUIScriptingClasses());
    EXPECT_EQ(first[kScriptingTableTextRendering], GetTextRenderingScriptingClasses());
    EXPECT_EQ(first[kScriptingTableVeltoConnect], GetVeltoConnectScriptingClasses());
    EXPECT_EQ(first[kScriptingTableVeltoWebRequest], GetVeltoWebRequestScriptingClasses());
    EXPECT_EQ(first[kScriptingTableXR], GetXRScriptingClasses());
    for (int module = 0; module < kScriptingTableModuleCount; ++module)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first[module]) % 16);
    // Every module is registered exactly once, however often its getter ran before.
    EXPECT_EQ(uint32_t(kScriptingTableModuleCount), GetScriptingClassTableBuilders().GetCount());
    // Builders and clears must stay paired: a builder without its clear would leave a table of
    // handles in place after the domain is gone.
    EXPECT_EQ(uint32_t(kScriptingTableModuleCount), GetScriptingClassTableClears().GetCount());
}

// Tear-down empties the tables but keeps the registrations, so the next set-up knows which modules
// to rebuild without another getter call.
TEST_F(ClassTableTest, DomainSetUpRebuildsTheRegisteredTablesAndAlwaysTheCoreTable)
{
    TearDownDomain();
    EXPECT_EQ(0, BuiltTableCount());
    const uint32_t registered = GetScriptingClassTableBuilders().GetCount();

    SetUpDomain();
    // Exactly the registered modules are built, plus the core table, which the set-up reads.
    EXPECT_NE(nullptr, PeekScriptingClassTable(kScriptingTableCore));
    EXPECT_EQ(int(GetScriptingClassTableBuilders().GetCount()), BuiltTableCount());
    EXPECT_LE(registered, GetScriptingClassTableBuilders().GetCount());
    // The set-up may add one registration, the core table's. If only the physics module was
    // registered before, the count goes from 1 to 2; if only the core module was, it stays at 1.
    EXPECT_GE(registered + 1, GetScriptingClassTableBuilders().GetCount());

    // A module used once is rebuilt by every later set-up, with fresh handles.
    (void)GetPhysicsScriptingClasses();
    TearDownDomain();
    EXPECT_EQ(nullptr, PeekScriptingClassTable(kScriptingTablePhysics));
    SetUpDomain();
    // Peek and not the getter, which would build the table itself and hide a set-up that had
    // skipped it. Fatal, since the next line reads a member through the pointer.
    ASSERT_NE(nullptr, PeekScriptingClassTable(kScriptingTablePhysics));
    EXPECT_NE(nullptr, static_cast<const PhysicsScriptingClasses*>(PeekScriptingClassTable(kScriptingTablePhysics))->collider);
}

TEST_F(ClassTableTest, TearDownNullsEveryTableAndAccessorAndSetUpFillsThemAgain)
{
    SetUpDomain();
    for (int module = 0; module < kScriptingTableModuleCount; ++module)
        (void)GetScriptingClassTable(ScriptingClassTableModule(module));
    // The reference is held through tear-down and set-up: the field record is reset and filled
    // again in place, not replaced.
    const ScriptingClassAccessorField& cachedPtr = GetObjectCachedPtrField();
    ASSERT_NE(nullptr, GetObjectClassAccessor().klass);
    EXPECT_EQ(GetCoreScriptingClasses()->object, GetObjectClassAccessor().klass);
    ASSERT_NE(nullptr, cachedPtr.field);
    EXPECT_STREQ("m_CachedPtr", ScriptingFieldGetName(cachedPtr.field));
    EXPECT_EQ(16, cachedPtr.offset);
    EXPECT_STREQ("CachedPtr", cachedPtr.name);

    TearDownDomain();
    EXPECT_EQ(0, BuiltTableCount());
    for (size_t i = 0; i < GetScriptingClassAccessorCount(); ++i)
        EXPECT_EQ(nullptr, GetScriptingClassAccessor(i).klass) << GetScriptingClassAccessor(i).registryName;
    // An offset of -1 stands for a field that is not looked up, since 0 could be taken for a real
    // offset.
    EXPECT_EQ(-1, cachedPtr.offset);
    EXPECT_EQ(nullptr, cachedPtr.field);
    EXPECT_STREQ("CachedPtr", cachedPtr.name);

    SetUpDomain();
    EXPECT_EQ(16, cachedPtr.offset);
    EXPECT_NE(nullptr, cachedPtr.field);
}

TEST_F(ClassTableTest, RepeatedSetUpAndTearDownLeavesNoTableBlockBehind)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemScriptManager);
    ASSERT_NE(nullptr, allocator);
    // Using every module once registers it, so each later set-up builds all the tables and the
    // expected count does not depend on earlier tests.
    for (int module = 0; module < kScriptingTableModuleCount; ++module)
        (void)GetScriptingClassTable(ScriptingClassTableModule(module));
    SetUpDomain();
    TearDownDomain();
    // The baseline is taken after one full cycle with all tables released, so one-time allocations
    // of the first set-up do not look like leaks.
    const int32_t allocations = allocator->GetNumberOfAllocations();
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        SetUpDomain();
        SetUpDomain();  // a second set-up without tear-down replaces the blocks
        // One block a module, even after two set-ups. With a baseline of 40 and 10 modules the
        // count must be 50; 60 would mean that the second set-up had kept the first one's blocks.
        EXPECT_EQ(allocations + kScriptingTableModuleCount, allocator->GetNumberOfAllocations());
        TearDownDomain();
    }
    EXPECT_EQ(allocations, allocator->GetNumberOfAllocations());
}

TEST_F(ClassTableTest, AMissingRequiredMemberIsLoggedAtEachBuildAndLeavesOnlyItsSlotNull)
{
    struct Case
    {
        const char* image;
        size_t slot;
        const char* message;
    };
    const Case cases[] = {
        {class_table_fixtures::kCoreWithoutCoroutine, CoreSlotOf("Coroutine"), "Unable to find type [VeltoEngine.CoreModule.dll]VeltoEngine.Coroutine"},
        {class_table_fixtures::kCoreWithoutFireOnPreCull, CoreSlotOf("Camera", "FireOnPreCull"),
         "Unable to find method FireOnPreCull in [VeltoEngine.CoreModule.dll]VeltoEngine.Camera"},
        {class_table_fixtures::kCoreWithoutSetProjectFolder, CoreSlotOf("StackTraceUtility", "SetProjectFolder"),
         "Unable to find method SetProjectFolder in [VeltoEngine.CoreModule.dll]VeltoEngine.StackTraceUtility"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.image);
        // The order matters: the old table goes first, then the image changes, and only then may
        // the getter run, or it would return the table built from the previous image.
        TearDownDomain();
        UseCoreImage(c.image);
        ScriptingLogCapture log;
        (void)GetCoreScriptingClasses();  // first use
        SetUpDomain();                    // and the set-up's rebuild
        // One message comes from the getter's build and one from the set-up's; the total of two
        // below shows that no other member was reported.
        EXPECT_EQ(2, log.Count(c.message));
        EXPECT_EQ(2u, log.entries.size());
        // Checked before the slot is used, because size_t(-1) as a subscript would read far
        // outside the table.
        ASSERT_NE(size_t(-1), c.slot);
        EXPECT_EQ(nullptr, TableSlots(kScriptingTableCore)[c.slot]);
        // A single null shows that a missing member does not stop the build: the slots after it
        // are still filled.
        EXPECT_EQ(1, CountNullSlots(kScriptingTableCore));
    }
    // The script manager sees the missing folder call as a null member.
    EXPECT_EQ(nullptr, GetCoreScriptingMethod(kCoreSetProjectFolder));
    // This check and the one before it read the table left by the last case, so the case without
    // SetProjectFolder must stay at the end of the list.
    EXPECT_NE(nullptr, GetCoreScriptingMethod(kCorePostprocessStacktrace));
}

TEST_F(ClassTableTest, NestedMembersNeedTheirOuterClassAndOptionalMembersMissSilently)
{
    // Entries 1 and 2 fail at the outer and at the inner level of a nested name; entry 3 is an
    // unknown method on a known class, entry 4 a method on an unknown class. Of these only 1 and 4
    // are required, so they are the two that log.
    const ScriptingClassTableMember members[] = {
        {kScriptingTableClass | kScriptingTableRequired, "VeltoEngine.Experimental.PlayerLoop", "PreUpdate/PhysicsUpdate", nullptr},
        {kScriptingTableClass | kScriptingTableRequired, "VeltoEngine.Experimental.PlayerLoop", "NoPhase/PhysicsUpdate", nullptr},
        {kScriptingTableClass, "VeltoEngine.Experimental.PlayerLoop", "PreUpdate/NoStep", nullptr},
        {kScriptingTableMethod, "VeltoEngine", "Application", "NoMethod"},
        {kScriptingTableMethod | kScriptingTableRequired, "VeltoEngine", "NoClass", "Internal_ApplicationQuit"},
        {kScriptingTableMethod | kScriptingTableRequired, "VeltoEngine", "Application", "Internal_ApplicationQuit"},
    };
    const ScriptingClassTableDescription description = {"VeltoEngine.CoreModule.dll", members, 6};
    // Every slot starts non-null, so a null afterwards was written by the fill and is not left
    // over from the initialiser.
    void* slots[6] = {&slots, &slots, &slots, &slots, &slots, &slots};
    ScriptingLogCapture log;
    FillScriptingClassTable(slots, description);

    EXPECT_STREQ("PhysicsUpdate", managed::ClassGetName(static_cast<ScriptingClassPtr>(slots[0])));
    EXPECT_EQ(nullptr, slots[1]);
    EXPECT_EQ(nullptr, slots[2]);
    EXPECT_EQ(nullptr, slots[3]);
    EXPECT_EQ(nullptr, slots[4]);
    EXPECT_NE(nullptr, slots[5]);
    ASSERT_EQ(2u, log.entries.size());
    EXPECT_EQ("Unable to find type [VeltoEngine.CoreModule.dll]VeltoEngine.Experimental.PlayerLoop.NoPhase/PhysicsUpdate", log.entries[0].message);
    // With its class missing, a required method is reported once, as a method, and not also as a
    // missing type.
    EXPECT_EQ("Unable to find method Internal_ApplicationQuit in [VeltoEngine.CoreModule.dll]VeltoEngine.NoClass", log.entries[1].message);
}

TEST(ClassAccessors, EveryAccessorIsRegisteredAtStartUpUnderItsUniqueScriptingName)
{
    ScriptingClassAccessorRegistry* registry = GetScriptingClassAccessorRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_EQ(269u, GetScriptingClassAccessorCount());
    ASSERT_EQ(269u, GetScriptingClassAccessorRecordCount(registry));

    std::set<std::string> names;
    std::set<const ScriptingClassAccessor*> accessors;
    for (size_t i = 0; i < GetScriptingClassAccessorRecordCount(registry); ++i)
    {
        const ScriptingClassAccessorRecord& record = GetScriptingClassAccessorRecord(registry, i);
        ASSERT_NE(nullptr, record.accessor);
        std::string expected = std::string("::Scripting::") + record.accessor->nameSpace + "::" + record.accessor->className;
        // Each dot becomes a double colon: namespace Velto.Collections and class Allocator would
        // give ::Scripting::Velto::Collections::Allocator. The replacement holds no dot, so the
        // repeated search from the start comes to an end.
        for (size_t dot; (dot = expected.find('.')) != std::string::npos;)
            expected.replace(dot, 1, "::");
        EXPECT_EQ(expected, record.name);
        EXPECT_TRUE(names.insert(record.name).second) << record.name;
        accessors.insert(record.accessor);
        EXPECT_NE(nullptr, record.lookup);
        EXPECT_NE(nullptr, record.clear);
    }
    // A set drops duplicates, so 269 distinct addresses mean that no accessor is recorded under
    // two names.
    EXPECT_EQ(269u, accessors.size());
    EXPECT_EQ(&GetObjectClassAccessor(), FindScriptingClassAccessor("::Scripting::VeltoEngine::Object"));
    EXPECT_NE(nullptr, FindScriptingClassAccessor("::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerAttribute"));
    EXPECT_NE(nullptr, FindScriptingClassAccessor("::Scripting::VeltoEngine::AI::NavMesh"));
    EXPECT_NE(nullptr, FindScriptingClassAccessor("::Scripting::VeltoEngineInternal::WebRequestUtils"));
    EXPECT_EQ(nullptr, FindScriptingClassAccessor("::Scripting::VeltoEngine::NoSuchClass"));

    struct ModuleCount
    {
        const char* assembly;
        int count;
    };
    // These counts add up to 269, the full number of accessors, so none belongs to an assembly
    // outside this list.
    const ModuleCount modules[] = {
        {"VeltoEngine.CoreModule.dll", 159}, {"VeltoEngine.ParticleSystemModule.dll", 3}, {"VeltoEngine.PhysicsModule.dll", 10},
        {"VeltoEngine.AnimationModule.dll", 28}, {"VeltoEngine.UIModule.dll", 1}, {"VeltoEngine.AIModule.dll", 3},
        {"VeltoEngine.AudioModule.dll", 7}, {"VeltoEngine.DirectorModule.dll", 1}, {"VeltoEngine.IMGUIModule.dll", 13},
        {"VeltoEngine.Physics2DModule.dll", 6}, {"VeltoEngine.TerrainModule.dll", 6}, {"VeltoEngine.TextRenderingModule.dll", 6},
        {"VeltoEngine.TilemapModule.dll", 5}, {"VeltoEngine.VeltoConnectModule.dll", 4}, {"VeltoEngine.VeltoWebRequestModule.dll", 4},
        {"VeltoEngine.VideoModule.dll", 2}, {"VeltoEngine.XRModule.dll", 11},
    };
    for (const ModuleCount& module : modules)
    {
        int count = 0;
        for (size_t i = 0; i < GetScriptingClassAccessorCount(); ++i)
            count += std::strcmp(GetScriptingClassAccessor(i).assembly, module.assembly) == 0;
        EXPECT_EQ(module.count, count) << module.assembly;
    }
}

TEST_F(ClassTableTest, AccessorsFindTheirClassesAtSetUpAndMissSilently)
{
    SetUpDomain();
    for (size_t i = 0; i < GetScriptingClassAccessorCount(); ++i)
    {
        const ScriptingClassAccessor& accessor = GetScriptingClassAccessor(i);
        ASSERT_NE(nullptr, accessor.klass) << accessor.registryName;
        EXPECT_STREQ(accessor.className, managed::ClassGetName(accessor.klass));
    }
    EXPECT_EQ(FindScriptingClass("VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "ITilemap"),
              FindScriptingClassAccessor("::Scripting::VeltoEngine::Tilemaps::ITilemap")->klass);

    // A missing class: the accessor is null and says nothing (the one entry is the core table's).
    TearDownDomain();
    UseCoreImage(class_table_fixtures::kCoreWithoutCoroutine);
    ScriptingLogCapture log;
    SetUpDomain();
    EXPECT_EQ(nullptr, FindScriptingClassAccessor("::Scripting::VeltoEngine::Coroutine")->klass);
    EXPECT_NE(nullptr, FindScriptingClassAccessor("::Scripting::VeltoEngine::Application")->klass);
    // One entry, and not two as in the missing-member test, because no getter built the core table
    // before the set-up did.
    EXPECT_EQ(1u, log.entries.size());
}

TEST_F(ClassTableTest, WithoutTheObjectClassTheCachedPointerFieldIsNotLookedUp)
{
    ScriptingAssemblyTable& table = class_table_fixtures::FixtureTable();
    // The image is taken away before the set-up, which then meets an assembly name without an
    // image. Using at() makes an unknown name throw instead of adding an entry, so a misspelt name
    // cannot pass unnoticed.
    table.images[table.nameMap.at("VeltoEngine.CoreModule.dll")] = nullptr;
    ScriptingLogCapture log;
    SetUpDomain();
    EXPECT_EQ(nullptr, GetObjectClassAccessor().klass);
    EXPECT_EQ(nullptr, GetObjectCachedPtrField().field);
    // The field record shows the same null and -1 as after a tear-down, so one test covers both
    // states.
    EXPECT_EQ(-1, GetObjectCachedPtrField().offset);
    EXPECT_EQ(nullptr, class_table_fixtures::FixtureCommon().engineCoreImage);
}
