/*
 * Checks how a script class is turned into a list of serialization commands, one per kept field,
 * and how those lists are cached per class and key. The plain tests build a list directly and
 * compare command names in order, since order is part of the result. The cache tests build a
 * MonoScriptCache, ask it for lists by key and compare the returned pointers. The fixtures decide
 * whether the field scripts' assembly is loaded, which changes what counts as a nested class. The
 * last cache test also changes process-wide registrations and undoes them before it ends.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
    using field_fixtures::CommandNames;
    const field_fixtures::Classes& Fields() { return field_fixtures::GetClasses(); }
    using Names = std::vector<std::string>;

    // The field scripts' assembly is loaded, so their serializable classes are nested classes.
    class SerializationCommands : public ScriptComponentTest
    {
    protected:
        SerializationCommands() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    // The vectors are compared whole, so a field that wrongly passes the filter shows up as an
    // extra name and a wrong order fails too. The derived class has the three names of its base,
    // then its own.
    TEST_F(SerializationCommands, TheFilterKeepsPublicAndSerializeFieldFieldsWithTheBaseScriptsFieldsFirst)
    {
        EXPECT_EQ((Names{"visible", "kept", "shown"}), CommandNames(Fields().filtered, 0x0003));
        EXPECT_EQ((Names{"visible", "kept", "shown", "own"}), CommandNames(Fields().derived, 0x0003));
        EXPECT_EQ((Names{"visible", "kept", "shown", "own"}), CommandNames(Fields().derived, 0x0001));
    }

    TEST_F(SerializationCommands, NestedClassesAreInlinedAfterTheirCommandWithTheirCount)
    {
        SerializationCommandList list;
        BuildSerializationCommands(Fields().allFields, 0x0003, list);
        Names names;
        // Building a std::string from a null pointer is undefined, so a command without a name is
        // entered as an empty one and shows up as a mismatch.
        for (const SerializationCommand& command : list.commands)
            names.push_back(command.field.name != nullptr ? command.field.name : "");
        // The list is flat: the fields of a nested class directly follow the command that owns
        // them. For example "inner" is followed by "number" and "label". An array such as "inners"
        // lists its element class's fields once, whatever number of elements an object holds.
        const Names expected{"i32",       "flag",       "single",      "text",       "position",   "byteValue", "shortValue", "longValue",
                             "character", "matrix",     "color",       "sbyteValue", "ushortValue", "uintValue", "ulongValue", "doubleValue",
                             "numbers",   "list",       "words",       "inner",      "number",     "label",     "pair",       "a",
                             "b",         "inners",     "number",      "label",      "pairs",      "a",         "b",          "target",
                             "buddy",     "buddies"};
        EXPECT_EQ(expected, names);
        for (const SerializationCommand& command : list.commands)
        {
            const std::string name = command.field.name;
            if (name == "inner" || name == "pair" || name == "inners" || name == "pairs")
            {
                // The count tells how many of the commands that follow belong to this one: "pair"
                // has 2, for "a" and "b", so the next command at its own level is "inners".
                EXPECT_EQ(2u, command.field.nestedCommandCount) << name;
            }
            if (name == "flag")
            {
                EXPECT_EQ(0x100u, command.field.metaFlags);
            }
            if (name == "character")
            {
                EXPECT_EQ(0x2000000u, command.field.metaFlags);
            }
            if (name == "byteValue")
            {
                EXPECT_EQ(0u, command.field.metaFlags);
            }
        }
    }

    TEST_F(SerializationCommands, A64BitEnumIsRefusedWithAnErrorOtherEnumsUseTheirUnderlyingType)
    {
        ScriptLogCapture log;
        // The refused field leaves no command behind, while the other enum of the same class is
        // still listed, so one bad field does not cost the class its list.
        EXPECT_EQ((Names{"narrow"}), CommandNames(Fields().enums, 0x0003));
        EXPECT_EQ(1, log.Count("Unsupported enum type 'Int64' used for field 'wide' in class 'Enums'")) << (log.messages.empty() ? "" : log.messages[0]);
    }

    // The script manager here loads the game's assemblies but not the field scripts' one.
    class SerializationCommandsWithoutFieldScripts : public ScriptComponentTest
    {
    };

    TEST_F(SerializationCommandsWithoutFieldScripts, ASerializableClassOfAnAssemblyNotLoadedGetsNoNestedCommand)
    {
        // Every field but the nested classes and the arrays of them, which are serializable classes
        // of the field scripts' assembly.
        const Names withoutNested{"i32",       "flag",       "single",     "text",        "position",  "byteValue",  "shortValue", "longValue",
                                  "character", "matrix",     "color",      "sbyteValue",  "ushortValue", "uintValue", "ulongValue", "doubleValue",
                                  "numbers",   "list",       "words",      "target",      "buddy",     "buddies"};
        for (const uint16_t key : {uint16_t(0x0003), uint16_t(0x0001)})
            EXPECT_EQ(withoutNested, CommandNames(Fields().allFields, key)) << "key " << key;

        // Once the script manager has loaded that assembly, the same class's nested fields are back.
        ScriptingAssemblyTable& table = monoManager->GetAssemblies();
        // The name and the type are parallel entries, so both are added before LoadAssemblies
        // runs.
        table.assemblyNames.push_back(field_fixtures::kFieldScriptsAssembly);
        table.assemblyTypes.push_back(0);
        table.LoadAssemblies();
        // The same class and key gave a list without these names a moment ago. Whether a class
        // counts as serializable therefore depends on the assemblies loaded at the time the list
        // is built.
        const Names withNested = CommandNames(Fields().allFields, 0x0003);
        for (const char* nested : {"inner", "pair", "inners", "pairs"})
            EXPECT_NE(withNested.end(), std::find(withNested.begin(), withNested.end(), nested)) << nested;
    }

    class SerializationCommandCacheTest : public ScriptComponentTest
    {
    protected:
        SerializationCommandCacheTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(SerializationCommandCacheTest, ListsAreBuiltOncePerClassAndKeyAndTheDepthWarningIsLoggedOnceForAllKinds)
    {
        // The capture has to exist before the cache is built and asked for lists, or the depth
        // warning could be logged before anything listens.
        ScriptLogCapture log;
        MonoScriptCache* cache = BuildMonoScriptCache(Fields().deepScript, nullptr, 0);
        const SerializationCommandList* write = GetCachedSerializationCommands(cache, 0x0003);
        ASSERT_NE(nullptr, write);
        // Equal pointers show that the second request returned the stored list; an equal but
        // rebuilt list would fail here.
        EXPECT_EQ(write, GetCachedSerializationCommands(cache, 0x0003));
        // Each of these keys has a list without any builder being registered. The two keys after
        // the loop have none, and asking for them gives null instead of building one on demand.
        for (uint16_t key : {0x0001, 0x0003, 0x0005, 0x0006, 0x0107})
            EXPECT_NE(nullptr, GetCachedSerializationCommands(cache, key)) << key;
        EXPECT_EQ(nullptr, GetCachedSerializationCommands(cache, 0x0007));
        EXPECT_EQ(nullptr, GetCachedSerializationCommands(cache, 0x0009));
        int warnings = 0;
        // The rfind with position 0 is a starts-with test, so only messages that begin with the
        // warning are counted.
        for (const std::string& message : log.messages)
            if (message.rfind("Serialization depth limit 7 exceeded at 'Fields::Deep.children'. There may be an object composition cycle", 0) == 0)
            {
                ++warnings;
                EXPECT_NE(std::string::npos, message.find("Serialization hierarchy:\n8: Fields::Deep.children\n7: Fields::Deep.children\n"));
            }
        // Lists for several keys all run into the same depth limit, yet they share one report.
        EXPECT_EQ(1, warnings);
        // A class containing itself never gets that field; numbers deep down still do.
        for (const SerializationCommand& command : write->commands)
            EXPECT_STRNE("self", command.field.name);
        // Each inlined level of the nested class brings its own "value" command, so the total pins
        // how deep the nesting goes before the limit cuts it off.
        int values = 0;
        for (const SerializationCommand& command : write->commands)
            values += std::string(command.field.name) == "value";
        EXPECT_EQ(8, values);
        cache->Release();
    }

    TEST_F(SerializationCommandCacheTest, TwoThreadsAskingAtOnceEndWithOnePublishedCache)
    {
        // The threads can only compete for a cache's first request, so each round starts with a
        // fresh cache, and the rounds are repeated because the overlap depends on timing.
        for (int round = 0; round < 20; ++round)
        {
            MonoScriptCache* cache = BuildMonoScriptCache(Fields().allFields, nullptr, 0);
            const SerializationCommandList* lists[2] = {};
            std::thread other([&] {
                // A native thread must be attached to the managed runtime before it works with
                // managed classes, and it detaches before it ends.
                managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
                lists[1] = GetCachedSerializationCommands(cache, 0x0001);
                managed::ThreadDetach(thread);
            });
            lists[0] = GetCachedSerializationCommands(cache, 0x0001);
            // The join makes the other thread's write to lists[1] visible here, so the comparison
            // below must come after it.
            other.join();
            EXPECT_EQ(lists[0], lists[1]);
            // A third request shows that the pointer both threads got is also the one that stayed
            // in the cache.
            EXPECT_EQ(lists[0], GetCachedSerializationCommands(cache, 0x0001));
            cache->Release();
        }
    }

    // A module's builder: the lists of a kind it registered itself, as the JSON kinds are added.
    int g_BuilderCalls = 0;
    // Overwritten by each add, so after a builder has run it holds the answer to the last one
    // only.
    bool g_LastAddAccepted = true;
    void AddKindNineList(ScriptingClassPtr klass, SerializationCommandCache& cache, bool& reported)
    {
        ++g_BuilderCalls;
        EXPECT_TRUE(AddSerializationCommandListForKind(0x0009, klass, cache, reported));
    }
    // Asks for five more lists: only four slots are free.
    void AddFiveLists(ScriptingClassPtr klass, SerializationCommandCache& cache, bool& reported)
    {
        // With four of the nine slots free, the first four adds fill them and the fifth is
        // refused, which leaves g_LastAddAccepted false.
        for (int i = 0; i < 5; ++i)
            g_LastAddAccepted = AddSerializationCommandListForKind(0x0003, klass, cache, reported);
    }

    TEST_F(SerializationCommandCacheTest, RegisteredBuildersAddTheirListsToEveryCacheBuiltWhileRegistered)
    {
        auto* table = new TransferCallbackTable();
        // The stream write callbacks merely fill the table, as this test looks at which lists
        // exist and transfers no data.
        FillStreamWriteCallbackTable(*table);
        RegisterTransferCallbackTable(kScriptTransferJSONRead, table);
        // The counter is a global, so it is reset in case the test runs more than once in a
        // process.
        g_BuilderCalls = 0;
        RegisterSerializationCommandListBuilder(&AddKindNineList);
        RegisterSerializationCommandListBuilder(&AddKindNineList);  // a builder is in the set once

        MonoScriptCache* cache = BuildMonoScriptCache(Fields().filtered, nullptr, 0);
        const SerializationCommandList* added = GetCachedSerializationCommands(cache, 0x0009);
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(3u, added->commands.size());
        EXPECT_NE(nullptr, GetCachedSerializationCommands(cache, 0x0003));
        // One call, although the builder was registered twice and two lists were requested.
        EXPECT_EQ(1, g_BuilderCalls);
        cache->Release();

        UnregisterSerializationCommandListBuilder(&AddKindNineList);
        // Unregistering affects caches built afterwards, so a new cache is needed to see it; the
        // call count staying at 1 shows that the builder was not run again.
        cache = BuildMonoScriptCache(Fields().filtered, nullptr, 0);
        EXPECT_EQ(nullptr, GetCachedSerializationCommands(cache, 0x0009));
        EXPECT_EQ(1, g_BuilderCalls);
        cache->Release();

        // Nine slots: a builder cannot add lists past them.
        RegisterSerializationCommandListBuilder(&AddFiveLists);
        cache = BuildMonoScriptCache(Fields().filtered, nullptr, 0);
        // The refused add does no harm to the lists that were already there. This request also
        // comes before the flag is read, so the builder has run by then.
        EXPECT_NE(nullptr, GetCachedSerializationCommands(cache, 0x0005));
        EXPECT_FALSE(g_LastAddAccepted);
        cache->Release();
        UnregisterSerializationCommandListBuilder(&AddFiveLists);
        // Registrations outlive the test, so the table is taken out again as the builders were.
        RegisterTransferCallbackTable(kScriptTransferJSONRead, nullptr);
    }

    TEST_F(SerializationCommands, ACallbackReceiverGetsItsBeforeCommandFirstAndItsAfterCommandLast)
    {
        SerializationCommandList list;
        BuildSerializationCommands(Fields().receiver, 0x0001, list);
        // Fatal on purpose: front, back and index 1 below need the three commands to be there.
        ASSERT_EQ(3u, list.commands.size());
        EXPECT_TRUE(list.commands.front().field.before);
        EXPECT_TRUE(list.commands.back().field.after);
        EXPECT_STREQ("value", list.commands[1].field.name);
    }
}
