// The class library's common classes, collections, delegates, synchronization context and
// unhandled-exception route.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

namespace
{
    // Exercises the class library the way managed callers reach it: methods are found by name,
    // invoked with argument arrays, and answer with objects or boxed values. CallMember is the
    // usual path, and ThrownBy and EnumerateAll build on it. The delegate and threading tests bind
    // delegates to static recorder methods that report through these globals, and TakeRecorded
    // drains the recorded values between checks. Callbacks may run on other threads, so the values
    // sit behind a lock, and the counters are raised last to tell a waiting test that the rest is
    // in place.
    std::mutex g_RecordedLock;
    std::vector<int32_t> g_Recorded;
    std::atomic<int> g_UnhandledCount{0};
    // Starts as true so that the expected false can only come from a handler that ran.
    std::atomic<bool> g_UnhandledTerminating{true};
    // Keeps the last reported exception alive between the handler and the checks. It is stored
    // before g_UnhandledCount rises, so a test that has seen the new count can read it.
    GCHandle g_UnhandledException = 0;
    std::atomic<int> g_PostedRuns{0};
    // Guarded by g_RecordedLock, like the recorded values, because a posted callback writes it
    // from its own thread.
    std::thread::id g_PostedThread;

    std::vector<int32_t> TakeRecorded()
    {
        std::lock_guard<std::mutex> lock(g_RecordedLock);
        std::vector<int32_t> recorded;
        // The swap empties the shared list under the lock, so a call returns just what was
        // recorded since the one before.
        recorded.swap(g_Recorded);
        return recorded;
    }

    // Static targets for the delegates in these tests. The Object* parameters give some of them
    // the shape that the callback and event handler delegates call.
    class LibraryRecorder : public Object
    {
    public:
        static void Record(int32_t value)
        {
            std::lock_guard<std::mutex> lock(g_RecordedLock);
            g_Recorded.push_back(value);
        }
        // Leaves the locking to Record; std::mutex is not recursive, so taking the lock here as
        // well would deadlock.
        static void RecordTen(int32_t value) { Record(value * 10); }
        static void Posted(Object* state)
        {
            {
                std::lock_guard<std::mutex> lock(g_RecordedLock);
                // The state has to be a boxed Int32, since it is unboxed without a check.
                g_Recorded.push_back(*static_cast<int32_t*>(ObjectUnbox(state)));
                g_PostedThread = std::this_thread::get_id();
            }
            // Raised after the lock is released and the data is stored, so a test that polls this
            // count finds the value and the thread id ready.
            g_PostedRuns.fetch_add(1);
        }
        static void Throw(Object*) { RaiseByName("System", "InvalidOperationException", "posted failure"); }
        static void OnUnhandled(Object*, Object* arguments)
        {
            // The getters are looked up on the runtime class of the arguments, because the C++
            // parameter is a plain Object*.
            Class* klass = ObjectGetClass(arguments);
            Object* exception = RuntimeInvoke(ClassGetMethodFromName(klass, "get_ExceptionObject", 0), arguments, nullptr, nullptr);
            Object* terminating = RuntimeInvoke(ClassGetMethodFromName(klass, "get_IsTerminating", 0), arguments, nullptr, nullptr);
            g_UnhandledTerminating = *static_cast<bool*>(ObjectUnbox(terminating));
            // The handle of an earlier report is freed first; otherwise it would keep that
            // exception alive for good.
            if (g_UnhandledException)
                GCHandleFree(g_UnhandledException);
            g_UnhandledException = GCHandleNew(exception, false);
            g_UnhandledCount.fetch_add(1);
        }
    };

    // A context that queues what is posted instead of running it.
    class QueueingContext : public SynchronizationContextObject
    {
    public:
        // Counts callbacks that are not null and runs none of them. No constructor sets m_Queued,
        // so the count relies on the object's memory starting out zeroed.
        void Post(Delegate* callback, Object*) override { m_Queued += callback ? 1 : 0; }
        int32_t m_Queued;  // managed objects never run their C++ destructors: plain fields only
    };

    void DeclareLibraryTestClasses(Image* image)
    {
        auto recorder = DeclareClass<LibraryRecorder>(image, "LibraryTests", "Recorder");
        recorder.Method<&LibraryRecorder::Record>("Record");
        recorder.Method<&LibraryRecorder::RecordTen>("RecordTen");
        recorder.Method<&LibraryRecorder::Posted>("Posted");
        recorder.Method<&LibraryRecorder::Throw>("Throw");
        // Parameter 1, counted from zero, is a plain Object* in C++, so its managed class has to
        // be stated here.
        recorder.Method<&LibraryRecorder::OnUnhandled>("OnUnhandled").Param(1, GetCoreClass("System", "UnhandledExceptionEventArgs"));
        // Naming the parent class makes Post an override, which lets an invoke of the base class's
        // method arrive in QueueingContext.
        DeclareClass<QueueingContext>(image, "LibraryTests", "QueueingContext", ClassOf<SynchronizationContextObject>());
    }

    Class* TestClass(const char* name)
    {
        // The static initializer runs the registration once, on the first call, even when threads
        // race; the comma expression merely gives it a value to store.
        static const bool registered = (RegisterImageContents("LibraryTests.dll", &DeclareLibraryTestClasses), true);
        (void)registered;
        return ClassFromName(ImageFromName("LibraryTests.dll"), "LibraryTests", name);
    }

    Class* CoreNamed(const char* nameSpace, const char* name) { return GetCoreClass(nameSpace, name); }
    Class* SystemClass(const char* name) { return GetCoreClass("System", name); }

    // Closes a generic class over its type arguments: List`1 with Int32 becomes a list of int. The
    // number after the backtick is the count of type parameters and must match the arguments
    // given.
    Class* InflateCore(const char* nameSpace, const char* name, std::vector<Class*> arguments)
    {
        return ClassInflate(GetCoreClass(nameSpace, name), arguments.data(), int(arguments.size()));
    }

    Object* NewCollection(Class* klass)
    {
        Object* exception = nullptr;
        // Runs the parameterless constructor as well. ObjectNew alone does not, which is why the
        // comparer test calls .ctor itself.
        Object* object = ObjectNewAndConstruct(klass, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    }

    std::string ClassNameOf(Object* exception) { return exception ? ClassGetName(ObjectGetClass(exception)) : "none"; }

    // Calls the object's method by name and parameter count; "[Name]" for an exception.
    Object* CallMember(Object* target, const char* name, std::vector<void*> args, std::string* thrown = nullptr)
    {
        // The lookup uses the name and the number of arguments only, so overloads with equal
        // counts cannot be told apart here.
        Method* method = ClassGetMethodFromName(ObjectGetClass(target), name, int(args.size()));
        EXPECT_NE(method, nullptr) << name;
        Object* exception = nullptr;
        // Entries of args are pointers to the values for value types and the object pointers
        // themselves for references; a null entry passes a null reference.
        Object* result = RuntimeInvoke(method, target, args.data(), &exception);
        // With thrown given, an exception is an expected outcome and its class name is stored, or
        // "none" if nothing was raised. Without it, an exception fails the test.
        if (thrown)
            *thrown = ClassNameOf(exception);
        else
            EXPECT_EQ(exception, nullptr) << name << ": " << ClassNameOf(exception);
        return result;
    }

    std::string ThrownBy(Object* target, const char* name, std::vector<void*> args)
    {
        std::string thrown;
        CallMember(target, name, std::move(args), &thrown);
        return thrown;
    }

    template <class T>
    T UnboxAs(Object* boxed)
    {
        // T must have the layout of the boxed value, since nothing here checks the object's class.
        return *static_cast<T*>(ObjectUnbox(boxed));
    }

    std::string Utf8Of(Object* string)
    {
        char* text = StringToUtf8(static_cast<String*>(string));
        // The text belongs to the caller, so it is copied before it is freed.
        std::string copy = text;
        FreeText(text);
        return copy;
    }

    // Everything an enumerator gives, through the IEnumerator interface methods.
    std::vector<Object*> EnumerateAll(Object* collection)
    {
        Class* enumeratorInterface = CoreNamed("System.Collections", "IEnumerator");
        Object* enumerator = CallMember(collection, "GetEnumerator", {});
        EXPECT_TRUE(ObjectIsInstanceOf(enumerator, enumeratorInterface));
        EXPECT_TRUE(ObjectIsInstanceOf(enumerator, SystemClass("IDisposable")));
        std::vector<Object*> items;
        Method* moveNext = ClassGetMethodFromName(enumeratorInterface, "MoveNext", 0);
        Method* current = ClassGetMethodFromName(enumeratorInterface, "get_Current", 0);
        // Stepping goes through the interface's methods, so this also checks that the enumerator's
        // class implements them. Reading stops at the first false, and an empty collection gives
        // an empty vector.
        while (UnboxAs<bool>(RuntimeInvoke(moveNext, enumerator, nullptr, nullptr)))
            items.push_back(RuntimeInvoke(current, enumerator, nullptr, nullptr));
        return items;
    }

    // Kept out of line so that the references to the new strings lie in a frame that is gone when
    // the caller collects. Inlined, leftover words on the stack could keep strings alive and hide
    // a collection that misses stored elements.
    __attribute__((noinline)) void FillWithFreshStrings(Object* list, Object* dictionary, int count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string text = "s" + std::to_string(i);
            CallMember(list, "Add", {StringNew(text.c_str())});
            // A second string with the same text is made for the key, so the list and the
            // dictionary each have to keep their own object alive.
            CallMember(dictionary, "Add", {StringNew(text.c_str()), &i});
        }
    }
}

TEST(ManagedLibraryCommonClasses, TheCoreLibraryEntriesAllResolve)
{
    const char* classes[][2] = {
        {"System", "Enum"}, {"System.Collections", "IEnumerator"}, {"System", "Object"}, {"System", "Type"}, {"System", "ValueType"},
        {"System", "Attribute"}, {"System.Runtime.CompilerServices", "FixedBufferAttribute"}, {"System", "IntPtr"}, {"System", "UInt16"},
        {"System", "UInt32"}, {"System", "UInt64"}, {"System", "Int16"}, {"System", "Int32"}, {"System", "Int64"}, {"System", "Boolean"},
        {"System", "MulticastDelegate"}, {"System", "AttributeUsageAttribute"}, {"System.Collections", "Hashtable"},
        {"System.Collections", "ArrayList"}, {"System", "DateTime"}, {"System.Collections", "IDictionary"}, {"System.Collections", "IList"},
        {"System", "SByte"}, {"System", "Byte"}, {"System", "Char"}, {"System", "String"}, {"System", "Single"}, {"System", "Double"},
    };
    for (const auto& entry : classes)
    {
        Class* klass = GetCoreClass(entry[0], entry[1]);
        ASSERT_NE(klass, nullptr) << entry[0] << "." << entry[1];
        // Resolving is not enough: the class also has to belong to the core image.
        EXPECT_EQ(ClassGetImage(klass), GetCoreImage()) << entry[1];
    }
    // The name is allocated for the caller, hence the FreeText after the comparison.
    char* floatArray = ClassGetFullName(ArrayClassOf(SystemClass("Single"), 1));
    EXPECT_STREQ(floatArray, "System.Single[]");
    FreeText(floatArray);
    Class* enumerator = CoreNamed("System.Collections", "IEnumerator");
    EXPECT_NE(ClassGetMethodFromName(enumerator, "MoveNext", 0), nullptr);
    EXPECT_NE(ClassGetMethodFromName(enumerator, "get_Current", 0), nullptr);
    EXPECT_NE(ClassGetMethodFromName(SystemClass("IDisposable"), "Dispose", 0), nullptr);
    // The remaining entry, the image of VeltoEngine.Object, belongs to the engine's own assembly.
    EXPECT_TRUE(ClassHasParent(SystemClass("MulticastDelegate"), SystemClass("Delegate")));
    // IList is an interface, so the subclass check has to answer true for implemented interfaces
    // and not only along the chain of base classes.
    EXPECT_TRUE(ClassIsSubclassOf(CoreNamed("System.Collections", "ArrayList"), CoreNamed("System.Collections", "IList")));
    EXPECT_TRUE(ClassIsSubclassOf(CoreNamed("System.Collections", "Hashtable"), CoreNamed("System.Collections", "IDictionary")));
    EXPECT_TRUE(ClassIsInterface(CoreNamed("System.Collections", "IEnumerable")));
    Object* marshal = ExceptionNewByName(GetCoreImage(), "System.Runtime.InteropServices", "MarshalDirectiveException", "m");
    EXPECT_STREQ(ClassGetName(ObjectGetClass(marshal)), "MarshalDirectiveException");
}

TEST(ManagedLibraryCollections, GenericListsKeepTheirLayoutAndConcreteTypes)
{
    Class* int32 = SystemClass("Int32");
    Class* listOfInt = InflateCore("System.Collections.Generic", "List`1", {int32});
    ASSERT_NE(listOfInt, nullptr);
    EXPECT_STREQ(ClassGetName(listOfInt), "List`1");
    EXPECT_TRUE(ClassIsInflated(listOfInt));
    char* fullName = ClassGetFullName(listOfInt);
    EXPECT_STREQ(fullName, "System.Collections.Generic.List`1[System.Int32]");
    FreeText(fullName);
    // Expected place and type of one private list field.
    struct FieldCase
    {
        const char* name;
        int32_t offset;
        const char* type;
    };
    // The offsets assume 8-byte references: _items at 16 ends at 24, and the 4-byte _size there
    // ends at 28, where _version begins. The raw reads further down use the same numbers.
    for (const FieldCase& c : {FieldCase{"_items", 16, "System.Int32[]"}, FieldCase{"_size", 24, "System.Int32"}, FieldCase{"_version", 28, "System.Int32"}})
    {
        Field* field = ClassGetFieldFromName(listOfInt, c.name);
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(FieldGetOffset(field), c.offset) << c.name;
        char* type = TypeGetName(FieldGetType(field));
        EXPECT_STREQ(type, c.type) << c.name;
        FreeText(type);
    }
    EXPECT_TRUE(ClassIsSubclassOf(listOfInt, CoreNamed("System.Collections", "IList")));
    // The parameter must show the closed type Int32, not the open type parameter of List`1.
    EXPECT_EQ(ClassFromType(MethodGetParamType(ClassGetMethodFromName(listOfInt, "Add", 1), 0)), int32);

    Object* list = NewCollection(listOfInt);
    for (int32_t i = 0; i < 100; ++i)
        CallMember(list, "Add", {&i});
    // Read straight from the _version field after the 100 additions, to be compared once the list
    // has been changed further.
    const int32_t version = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 28);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 24), 100);
    int32_t minusOne = -1, zero = 0, fifty = 50, thousand = 1000, hundred = 100;
    CallMember(list, "Insert", {&zero, &minusOne});
    // Inserting -1 at the front moved each element up by one, so index 50 holds 49 and the value
    // 50 sits at index 51.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "get_Item", {&fifty})), 49);
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "IndexOf", {&fifty})), 51);
    EXPECT_FALSE(UnboxAs<bool>(CallMember(list, "Contains", {&thousand})));
    EXPECT_TRUE(UnboxAs<bool>(CallMember(list, "Remove", {&fifty})));
    // The values are distinct, so a second removal of 50 finds nothing and answers false instead
    // of raising.
    EXPECT_FALSE(UnboxAs<bool>(CallMember(list, "Remove", {&fifty})));
    CallMember(list, "RemoveAt", {&zero});
    // 100 added and 1 inserted, less the removed 50 and the removed front element, leaves 99.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "get_Count", {})), 99);
    EXPECT_NE(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 28), version);
    EXPECT_EQ(ThrownBy(list, "get_Item", {&minusOne}), "ArgumentOutOfRangeException");
    // With 99 elements the last index is 98. Index 100 is past the end even for Insert, which may
    // at most append at 99.
    EXPECT_EQ(ThrownBy(list, "set_Item", {&hundred, &zero}), "ArgumentOutOfRangeException");
    EXPECT_EQ(ThrownBy(list, "Insert", {&hundred, &zero}), "ArgumentOutOfRangeException");

    // The C++ view reads and writes the same memory.
    ListOf<int32_t> view(list);
    EXPECT_EQ(view.Count(), 99);
    // With -1 gone again, values below 50 are back at their own index; from index 50 on they are
    // one ahead, because 50 was removed.
    EXPECT_EQ(view[49], 49);
    EXPECT_EQ(view[50], 51);
    view.Add(777);
    int32_t beforeLast = 98, last = 99;
    // The element added through the view lands at index 99, right after the old last value 99 at
    // index 98, and the managed getter sees it.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "get_Item", {&beforeLast})), 99);
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "get_Item", {&last})), 777);
    auto* array = static_cast<Array*>(CallMember(list, "ToArray", {}));
    // The array has as many elements as the list, whatever spare room the list's own storage has.
    EXPECT_EQ(ArrayGetLength(array), 100u);
    EXPECT_EQ(ArrayGetElementClass(array), int32);

    // Value-type elements are stored unboxed, compared by value and boxed on the way out.
    Class* vector3 = fixtures::Classes().vector3;
    Object* vectors = NewCollection(InflateCore("System.Collections.Generic", "List`1", {vector3}));
    fixtures::Vector3 a{1, 2, 3}, b{4, 5, 6}, c{1, 2, 3};
    CallMember(vectors, "Add", {&a});
    CallMember(vectors, "Add", {&b});
    int32_t one = 1;
    EXPECT_EQ(UnboxAs<fixtures::Vector3>(CallMember(vectors, "get_Item", {&one})).y, 5.0f);
    // c is a separate variable with the same numbers as a, so finding it at index 0 takes a
    // comparison of contents.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(vectors, "IndexOf", {&c})), 0);
    const std::vector<Object*> items = EnumerateAll(vectors);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(ObjectGetClass(items[1]), vector3);
    EXPECT_EQ(UnboxAs<fixtures::Vector3>(items[1]).z, 6.0f);
}

TEST(ManagedLibraryCollections, EnumeratorsFailAfterTheCollectionChanges)
{
    Object* list = NewCollection(InflateCore("System.Collections.Generic", "List`1", {SystemClass("Int32")}));
    int32_t value = 5;
    CallMember(list, "Add", {&value});
    Object* enumerator = CallMember(list, "GetEnumerator", {});
    EXPECT_TRUE(UnboxAs<bool>(CallMember(enumerator, "MoveNext", {})));
    // Changes the list behind the enumerator's back, which the next MoveNext has to notice.
    CallMember(list, "Add", {&value});
    EXPECT_EQ(ThrownBy(enumerator, "MoveNext", {}), "InvalidOperationException");
    // Reset is accepted after the change and ties the enumerator to the list as it now is, so
    // stepping starts again at the first 5.
    CallMember(enumerator, "Reset", {});
    EXPECT_TRUE(UnboxAs<bool>(CallMember(enumerator, "MoveNext", {})));
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(enumerator, "get_Current", {})), 5);
}

TEST(ManagedLibraryCollections, DictionariesFindAddReplaceAndRemove)
{
    Class* string = SystemClass("String");
    Class* int32 = SystemClass("Int32");
    Class* dictionaryClass = InflateCore("System.Collections.Generic", "Dictionary`2", {string, int32});
    EXPECT_STREQ(ClassGetName(dictionaryClass), "Dictionary`2");
    Object* dictionary = NewCollection(dictionaryClass);
    for (int32_t i = 0; i < 200; ++i)
        CallMember(dictionary, "Add", {StringNew(("k" + std::to_string(i)).c_str()), &i});
    int32_t value = 7;
    // Add refuses a key that is present, while set_Item further down replaces its value.
    EXPECT_EQ(ThrownBy(dictionary, "Add", {StringNew("k3"), &value}), "ArgumentException");
    EXPECT_EQ(ThrownBy(dictionary, "Add", {nullptr, &value}), "ArgumentNullException");
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Item", {StringNew("k150")})), 150);
    EXPECT_EQ(ThrownBy(dictionary, "get_Item", {StringNew("nope")}), "KeyNotFoundException");
    int32_t found = -1;
    // found is written through its address, as an out parameter.
    EXPECT_TRUE(UnboxAs<bool>(CallMember(dictionary, "TryGetValue", {StringNew("k42"), &found})));
    EXPECT_EQ(found, 42);
    EXPECT_FALSE(UnboxAs<bool>(CallMember(dictionary, "TryGetValue", {StringNew("k200"), &found})));
    // A miss overwrites the 42 left by the hit with the default value, so the caller never keeps a
    // stale result.
    EXPECT_EQ(found, 0);

    // Removes the 100 even keys and leaves k1, k3 and so on up to k199.
    for (int32_t i = 0; i < 200; i += 2)
        EXPECT_TRUE(UnboxAs<bool>(CallMember(dictionary, "Remove", {StringNew(("k" + std::to_string(i)).c_str())})));
    EXPECT_FALSE(UnboxAs<bool>(CallMember(dictionary, "Remove", {StringNew("k0")})));
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Count", {})), 100);
    // Removed entries are reused; replaced values keep one entry per key.
    for (int32_t i = 0; i < 10; ++i)
    {
        // Ten new keys n0 to n9 get 0 to 9, and the odd keys k1 to k19 change to 0 to -9. For k5,
        // 2 * i + 1 = 5 gives i = 2 and so -2. Only the new keys raise the count, from 100 to 110.
        int32_t replaced = -i;
        CallMember(dictionary, "set_Item", {StringNew(("n" + std::to_string(i)).c_str()), &i});
        CallMember(dictionary, "set_Item", {StringNew(("k" + std::to_string(2 * i + 1)).c_str()), &replaced});
    }
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Count", {})), 110);
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Item", {StringNew("k5")})), -2);
    EXPECT_TRUE(UnboxAs<bool>(CallMember(dictionary, "ContainsKey", {StringNew("n9")})));
    EXPECT_FALSE(UnboxAs<bool>(CallMember(dictionary, "ContainsKey", {StringNew("k10")})));

    // Enumeration gives DictionaryEntry values of every live pair.
    const std::vector<Object*> entries = EnumerateAll(dictionary);
    ASSERT_EQ(entries.size(), 110u);
    Class* entryClass = CoreNamed("System.Collections", "DictionaryEntry");
    int64_t sum = 0;
    for (Object* entry : entries)
    {
        ASSERT_EQ(ObjectGetClass(entry), entryClass);
        // An unboxed DictionaryEntry is read as two references in a row, the key and then the
        // value; the value is itself a boxed Int32.
        Object* const* pair = static_cast<Object* const*>(ObjectUnbox(entry));
        EXPECT_EQ(ObjectGetClass(pair[0]), string);
        sum += UnboxAs<int32_t>(pair[1]);
    }
    int64_t expected = 45;  // n0..n9
    // The replaced keys contribute 0 to -9, which cancels the 45 from n0 to n9. What remains are
    // the odd numbers 21 to 199, 90 of them with a mean of 110, so the sum is 9900.
    for (int32_t i = 1; i < 200; i += 2)
        expected += i < 20 ? -(i - 1) / 2 : i;
    EXPECT_EQ(sum, expected);
}

// A cleared dictionary keeps its storage: refilled to the same size it allocates nothing, and it
// holds exactly the new pairs (the removed and the cleared keys are gone).
TEST(ManagedLibraryCollections, AClearedDictionaryRefillsWithoutAllocating)
{
    Class* int32 = SystemClass("Int32");
    Object* dictionary = NewCollection(InflateCore("System.Collections.Generic", "Dictionary`2", {int32, int32}));
    // Adds 50 pairs whose key equals their value, through the raw functions and without boxing.
    auto fill = [&](int32_t from) {
        for (int32_t i = from; i < from + 50; ++i)
            DictionaryAddRaw(static_cast<KeyedStoreObject*>(dictionary), &i, &i);
    };
    fill(0);
    int32_t removed = 3;
    // One removal before the clear leaves a freed entry behind, so the refill also shows that
    // clearing resets the reuse of removed entries.
    EXPECT_TRUE(DictionaryRemoveRaw(static_cast<KeyedStoreObject*>(dictionary), &removed));
    DictionaryClearRaw(static_cast<KeyedStoreObject*>(dictionary));
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Count", {})), 0);
    // Nothing that boxes a result may run between the two readings, so get_Count is invoked before
    // the first and after the second.
    const uint64_t before = GCGetAllocatedBytes();
    fill(100);
    EXPECT_EQ(before, GCGetAllocatedBytes());
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Count", {})), 50);
    // 3 was removed, 10 was cleared, 99 lies just below the refilled range and 120 is inside it. A
    // lookup answers a negative index when the key is absent.
    for (int32_t key : {3, 10, 99, 120})
        EXPECT_EQ(DictionaryFindRaw(static_cast<KeyedStoreObject*>(dictionary), &key) >= 0, key >= 100) << key;
    int32_t key = 149;
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Item", {&key})), 149);
}

TEST(ManagedLibraryCollections, ElementsSurviveCollections)
{
    Object* list = NewCollection(InflateCore("System.Collections.Generic", "List`1", {SystemClass("String")}));
    Object* dictionary = NewCollection(InflateCore("System.Collections.Generic", "Dictionary`2", {SystemClass("String"), SystemClass("Int32")}));
    // 2000 entries make both collections outgrow their storage repeatedly, so references that
    // moved to new storage are tested too.
    FillWithFreshStrings(list, dictionary, 2000);
    GCCollect();
    GCCollect();
    // A step of 97 samples 21 indexes from 0 to 1940; the last string is looked up separately
    // below.
    for (int32_t i = 0; i < 2000; i += 97)
    {
        const std::string text = "s" + std::to_string(i);
        EXPECT_EQ(Utf8Of(CallMember(list, "get_Item", {&i})), text);
        EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Item", {StringNew(text.c_str())})), i);
    }
    EXPECT_TRUE(UnboxAs<bool>(CallMember(list, "Contains", {StringNew("s1999")})));  // strings compare by content
}

TEST(ManagedLibraryCollections, HashtableAndArrayListWorkOnObjects)
{
    Object* table = NewCollection(CoreNamed("System.Collections", "Hashtable"));
    Class* int32 = SystemClass("Int32");
    int32_t one = 1, two = 2;
    // Keys of different classes share one table, here a boxed Int32 and a string; set_Item adds
    // the key because it is not there yet.
    CallMember(table, "set_Item", {ValueBox(int32, &one), StringNew("one")});
    CallMember(table, "Add", {StringNew("two"), ValueBox(int32, &two)});
    // Keys compare by value: a new box of 1 finds the entry; missing keys give null.
    EXPECT_EQ(Utf8Of(CallMember(table, "get_Item", {ValueBox(int32, &one)})), "one");
    // 2 is stored as a value and not as a key. The generic dictionary raises KeyNotFoundException
    // for a missing key, while the Hashtable gives null.
    EXPECT_EQ(CallMember(table, "get_Item", {ValueBox(int32, &two)}), nullptr);
    EXPECT_EQ(ThrownBy(table, "get_Item", {nullptr}), "ArgumentNullException");
    EXPECT_EQ(ThrownBy(table, "Add", {StringNew("two"), nullptr}), "ArgumentException");
    // Through the IDictionary interface.
    Method* interfaceGet = ClassGetMethodFromName(CoreNamed("System.Collections", "IDictionary"), "get_Item", 1);
    void* args[] = {StringNew("two")};
    // The method comes from the interface, so the invoke must find the Hashtable's implementation.
    EXPECT_EQ(UnboxAs<int32_t>(RuntimeInvoke(interfaceGet, table, args, nullptr)), 2);
    CallMember(table, "Remove", {StringNew("two")});
    EXPECT_FALSE(UnboxAs<bool>(CallMember(table, "Contains", {StringNew("two")})));
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(table, "get_Count", {})), 1);

    Object* list = NewCollection(CoreNamed("System.Collections", "ArrayList"));
    // ArrayList's Add answers the index of the new element, hence 0 and then 1.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "Add", {StringNew("a")})), 0);
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "Add", {ValueBox(int32, &two)})), 1);
    Method* listGet = ClassGetMethodFromName(CoreNamed("System.Collections", "IList"), "get_Item", 1);
    void* indexArgs[] = {&one};
    EXPECT_EQ(UnboxAs<int32_t>(RuntimeInvoke(listGet, list, indexArgs, nullptr)), 2);
    // The argument is a new box, so the match has to be made by value and not by reference.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(list, "IndexOf", {ValueBox(int32, &two)})), 1);
}

TEST(ManagedLibraryCollections, QueuesStacksAndSets)
{
    Class* int32 = SystemClass("Int32");
    Object* queue = NewCollection(InflateCore("System.Collections.Generic", "Queue`1", {int32}));
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 10; ++i)
        CallMember(queue, "Enqueue", {&i});
    // Taking five out first moves the head away from the start of the storage, so the next ten
    // cannot simply be laid out from the beginning.
    for (int i = 0; i < 5; ++i)
        order.push_back(UnboxAs<int32_t>(CallMember(queue, "Dequeue", {})));
    for (int32_t i = 10; i < 20; ++i)  // wraps around, then grows
        CallMember(queue, "Enqueue", {&i});
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(queue, "Peek", {})), 5);
    // 10 - 5 + 10 = 15. Enumerating must not take anything out, since the loop below still expects
    // those 15.
    EXPECT_EQ(EnumerateAll(queue).size(), 15u);
    while (UnboxAs<int32_t>(CallMember(queue, "get_Count", {})) > 0)
        order.push_back(UnboxAs<int32_t>(CallMember(queue, "Dequeue", {})));
    // The five early and fifteen later results together must be 0 to 19 in the order they went in.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(ThrownBy(queue, "Dequeue", {}), "InvalidOperationException");

    Object* stack = NewCollection(InflateCore("System.Collections.Generic", "Stack`1", {SystemClass("String")}));
    for (const char* text : {"a", "b", "c"})
        CallMember(stack, "Push", {StringNew(text)});
    EXPECT_EQ(Utf8Of(CallMember(stack, "Pop", {})), "c");
    EXPECT_EQ(Utf8Of(CallMember(stack, "Peek", {})), "b");
    // Enumeration runs from the top down; after the Pop of "c" and a Peek that removes nothing,
    // that is "b" and then "a".
    const std::vector<Object*> fromTop = EnumerateAll(stack);
    ASSERT_EQ(fromTop.size(), 2u);
    EXPECT_EQ(Utf8Of(fromTop[0]), "b");
    EXPECT_EQ(Utf8Of(fromTop[1]), "a");
    CallMember(stack, "Clear", {});
    EXPECT_EQ(ThrownBy(stack, "Pop", {}), "InvalidOperationException");

    // The non-generic stack holds objects of any class, boxed values included, past its capacity.
    Object* objects = NewCollection(GetCoreClass("System.Collections", "Stack"));
    for (int32_t i = 0; i < 20; ++i)
        CallMember(objects, "Push", {ValueBox(int32, &i)});
    CallMember(objects, "Push", {StringNew("top")});
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(objects, "get_Count", {})), 21);
    EXPECT_EQ(Utf8Of(CallMember(objects, "Pop", {})), "top");
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(objects, "Pop", {})), 19);
    // 21 objects less "top" and the boxed 19 leave 19.
    EXPECT_EQ(EnumerateAll(objects).size(), 19u);

    Object* set = NewCollection(InflateCore("System.Collections.Generic", "HashSet`1", {int32}));
    int32_t three = 3, four = 4;
    EXPECT_TRUE(UnboxAs<bool>(CallMember(set, "Add", {&three})));
    // Adding a member that is present answers false and leaves the set as it was.
    EXPECT_FALSE(UnboxAs<bool>(CallMember(set, "Add", {&three})));
    EXPECT_TRUE(UnboxAs<bool>(CallMember(set, "Add", {&four})));
    EXPECT_TRUE(UnboxAs<bool>(CallMember(set, "Contains", {&four})));
    EXPECT_TRUE(UnboxAs<bool>(CallMember(set, "Remove", {&three})));
    EXPECT_FALSE(UnboxAs<bool>(CallMember(set, "Contains", {&three})));
    const std::vector<Object*> members = EnumerateAll(set);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(UnboxAs<int32_t>(members[0]), 4);
}

TEST(ManagedLibraryDelegates, InvokeCombineAndRemove)
{
    Class* recorder = TestClass("Recorder");
    ASSERT_NE(recorder, nullptr);
    Class* int32 = SystemClass("Int32");
    Class* action = InflateCore("System", "Action`1", {int32});
    ASSERT_NE(action, nullptr);
    // A null target goes with a static method; an instance method needs its object, as in the Func
    // test.
    Delegate* a = DelegateNew(action, nullptr, ClassGetMethodFromName(recorder, "Record", 1));
    Delegate* b = DelegateNew(action, nullptr, ClassGetMethodFromName(recorder, "RecordTen", 1));
    EXPECT_TRUE(ClassIsSubclassOf(action, SystemClass("MulticastDelegate")));

    // Combining two lists joins their entries into one flat list a, b, a, b, so the count is 4 and
    // not 2.
    Delegate* abab = DelegateCombine(DelegateCombine(a, b), DelegateCombine(a, b));
    EXPECT_EQ(DelegateInvocationCount(abab), 4);
    int32_t value = 2;
    void* args[] = {&value};
    Object* exception = nullptr;
    DelegateInvoke(abab, args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(TakeRecorded(), (std::vector<int32_t>{2, 20, 2, 20}));

    // One removal: the source list, what is taken out of it, and what the remaining delegates
    // record.
    struct Case
    {
        const char* what;
        Delegate* source;
        Delegate* removed;
        std::vector<int32_t> recorded;  // after invoking the result with 1
    };
    // Same method and target as a but another object, so removal and equality have to go by
    // contents.
    Delegate* aCopy = DelegateNew(action, nullptr, ClassGetMethodFromName(recorder, "Record", 1));
    // Only an unbroken run is removed, and the last one if there are several. From a, b, a, b the
    // run b, a leaves a, b, recorded as 1, 10; a single a takes out the third entry and leaves a,
    // b, b. Two b's in a row do not occur, so nothing changes.
    const Case cases[] = {
        {"the last occurrence of a list", abab, DelegateCombine(a, b), {1, 10}},
        {"a list in the middle", abab, DelegateCombine(b, a), {1, 10}},
        {"one single, the last one", abab, aCopy, {1, 10, 10}},
        {"a list that is not there", abab, DelegateCombine(b, b), {1, 10, 1, 10}},
        {"null", abab, nullptr, {1, 10, 1, 10}},
        {"everything", DelegateCombine(a, b), DelegateCombine(a, b), {}},
    };
    for (const Case& c : cases)
    {
        Delegate* result = DelegateRemove(c.source, c.removed);
        int32_t oneValue = 1;
        void* oneArgs[] = {&oneValue};
        // Removing everything leaves no delegate to call, and the invoke must then record nothing
        // instead of failing.
        DelegateInvoke(result, oneArgs, nullptr);
        EXPECT_EQ(TakeRecorded(), c.recorded) << c.what;
    }
    EXPECT_EQ(DelegateRemove(a, a), nullptr);
    EXPECT_TRUE(DelegateEquals(a, aCopy));
    EXPECT_FALSE(DelegateEquals(a, b));
    // Combining with null hands back the very same delegate, not a copy.
    EXPECT_EQ(DelegateCombine(nullptr, a), a);

    // The managed members: Combine of different delegate classes fails, the invocation list lists singles.
    Class* func = InflateCore("System", "Func`2", {int32, int32});
    Delegate* twice = DelegateNew(func, nullptr, ClassGetMethodFromName(fixtures::Classes().animal, "Twice", 1));
    void* combineArgs[] = {a, twice};
    // Invoked as a managed method so that the mismatch between Action and Func arrives as an
    // exception in the slot.
    RuntimeInvoke(ClassGetMethodFromName(SystemClass("Delegate"), "Combine", 2), nullptr, combineArgs, &exception);
    EXPECT_EQ(ClassNameOf(exception), "ArgumentException");
    auto* list = static_cast<Array*>(CallMember(abab, "GetInvocationList", {}));
    ASSERT_EQ(ArrayGetLength(list), 4u);
    EXPECT_TRUE(DelegateEquals(static_cast<Delegate*>(ArrayGetRef(list, 1)), b));
}

TEST(ManagedLibraryDelegates, FuncResultsAndExceptions)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* int32 = SystemClass("Int32");
    Class* func = InflateCore("System", "Func`2", {int32, int32});
    Object* animal = ObjectNew(c.animal);
    Delegate* twice = DelegateNew(func, nullptr, ClassGetMethodFromName(c.animal, "Twice", 1));
    Method* addOne = nullptr;
    // The class also has an Add with two parameters, so the choice is made by name and parameter
    // count.
    for (int i = 0; i < ClassGetMethodCount(c.animal); ++i)
        if (std::string(MethodGetName(ClassGetMethod(c.animal, i))) == "Add" && MethodGetParamCount(ClassGetMethod(c.animal, i)) == 1)
            addOne = ClassGetMethod(c.animal, i);
    Delegate* plusOne = DelegateNew(func, animal, addOne);
    int32_t value = 20;
    void* args[] = {&value};
    EXPECT_EQ(UnboxAs<int32_t>(DelegateInvoke(twice, args, nullptr)), 40);
    // A combination answers its last delegate's result.
    EXPECT_EQ(UnboxAs<int32_t>(DelegateInvoke(DelegateCombine(twice, plusOne), args, nullptr)), 21);
    EXPECT_EQ(CallMember(plusOne, "get_Target", {}), animal);

    Class* func3 = InflateCore("System", "Func`3", {int32, int32, int32});
    Delegate* add = DelegateNew(func3, animal, ClassGetMethodFromName(c.animal, "Add", 2));
    int32_t a = 3, b = 4;
    void* addArgs[] = {&a, &b};
    EXPECT_EQ(UnboxAs<int32_t>(DelegateInvoke(add, addArgs, nullptr)), 7);
    Array* boxedArgs = ArrayNew(SystemClass("Object"), 2);
    ArraySetRef(boxedArgs, 0, ValueBox(int32, &a));
    ArraySetRef(boxedArgs, 1, ValueBox(int32, &a));
    // DynamicInvoke takes one argument, an array of boxed values. Both elements box a, so the
    // result is 3 + 3 = 6, distinct from the 7 above.
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(add, "DynamicInvoke", {boxedArgs})), 6);

    // An exception leaving a delegate's method reaches the invoke slot.
    Class* stringFunc = InflateCore("System", "Func`2", {SystemClass("String"), SystemClass("String")});
    Delegate* fail = DelegateNew(stringFunc, animal, ClassGetMethodFromName(c.animal, "Fail", 1));
    void* failArgs[] = {StringNew("from a delegate")};
    Object* exception = nullptr;
    // A raise leaves a null result, so the slot is where the failure shows.
    EXPECT_EQ(DelegateInvoke(fail, failArgs, &exception), nullptr);
    EXPECT_EQ(ClassNameOf(exception), "ArgumentException");
    EXPECT_EQ(Utf8Of(ExceptionGetMessage(exception)), "from a delegate");
}

TEST(ManagedLibraryThreading, SynchronizationContextPerThreadPostAndSend)
{
    Class* contextClass = GetCoreClass("System.Threading", "SynchronizationContext");
    Class* callbackClass = GetCoreClass("System.Threading", "SendOrPostCallback");
    Class* recorder = TestClass("Recorder");
    Method* getCurrent = ClassGetMethodFromName(contextClass, "get_Current", 0);
    Method* setCurrent = ClassGetMethodFromName(contextClass, "SetSynchronizationContext", 1);
    // The test expects a thread without a context, and so it clears the context again at its end.
    EXPECT_EQ(RuntimeInvoke(getCurrent, nullptr, nullptr, nullptr), nullptr);

    Object* queueing = ObjectNew(TestClass("QueueingContext"));
    void* setArgs[] = {queueing};
    RuntimeInvoke(setCurrent, nullptr, setArgs, nullptr);
    GCCollect();  // the current context is held through a handle
    EXPECT_EQ(RuntimeInvoke(getCurrent, nullptr, nullptr, nullptr), queueing);
    // Starts out as the context itself, so that null can only come from the other thread's own
    // reading.
    Object* seenElsewhere = queueing;
    std::thread([&]() {
        ThreadAttach(GetRootDomain());
        seenElsewhere = RuntimeInvoke(getCurrent, nullptr, nullptr, nullptr);
        ThreadDetach(ThreadCurrent());
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);

    // Post on a subclass reaches its override; Send on the base runs in place.
    Delegate* posted = DelegateNew(callbackClass, nullptr, ClassGetMethodFromName(recorder, "Posted", 1));
    int32_t seven = 7;
    Object* state = ValueBox(SystemClass("Int32"), &seven);
    void* postArgs[] = {posted, state};
    Object* exception = nullptr;
    // The method is the base class's, but the object is a QueueingContext, so the call must be
    // dispatched virtually to reach the counting override.
    RuntimeInvoke(ClassGetMethodFromName(contextClass, "Post", 2), queueing, postArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<QueueingContext*>(queueing)->m_Queued, 1);
    EXPECT_TRUE(TakeRecorded().empty());

    Object* base = ObjectNew(contextClass);
    RuntimeInvoke(ClassGetMethodFromName(contextClass, "Send", 2), base, postArgs, &exception);
    // Send has run the callback by the time it returns, so the value can be checked without
    // waiting.
    EXPECT_EQ(TakeRecorded(), std::vector<int32_t>{7});

    // The base context's Post runs the callback on another thread.
    const int before = g_PostedRuns.load();
    RuntimeInvoke(ClassGetMethodFromName(contextClass, "Post", 2), base, postArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    // Polls for at most 500 * 10 ms, about five seconds, so a callback that never runs fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && g_PostedRuns.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_PostedRuns.load(), before + 1);
    EXPECT_EQ(TakeRecorded(), std::vector<int32_t>{7});
    {
        std::lock_guard<std::mutex> lock(g_RecordedLock);
        EXPECT_NE(g_PostedThread, std::this_thread::get_id());
    }
    void* nullPostArgs[] = {nullptr, state};
    // A null callback is refused on the calling thread, so the exception arrives in this call's
    // slot.
    RuntimeInvoke(ClassGetMethodFromName(contextClass, "Post", 2), base, nullPostArgs, &exception);
    EXPECT_EQ(ClassNameOf(exception), "ArgumentNullException");

    void* clearArgs[] = {nullptr};
    RuntimeInvoke(setCurrent, nullptr, clearArgs, nullptr);
    EXPECT_EQ(RuntimeInvoke(getCurrent, nullptr, nullptr, nullptr), nullptr);
}

TEST(ManagedLibraryThreading, ExceptionsLeavingTheOutermostFrameReachUnhandledExceptionHandlers)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* domainClass = SystemClass("AppDomain");
    Object* domain = RuntimeInvoke(ClassGetMethodFromName(domainClass, "get_CurrentDomain", 0), nullptr, nullptr, nullptr);
    ASSERT_NE(domain, nullptr);
    // A second request must give the identical object, since handlers are added to it and removed
    // from it.
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(domainClass, "get_CurrentDomain", 0), nullptr, nullptr, nullptr), domain);
    Delegate* handler = DelegateNew(SystemClass("UnhandledExceptionEventHandler"), nullptr,
                                    ClassGetMethodFromName(TestClass("Recorder"), "OnUnhandled", 2));
    CallMember(domain, "add_UnhandledException", {handler});

    // Thrown two frames deep without slots: reported once, at the outermost frame, and still thrown.
    Object* animal = ObjectNew(c.animal);
    Method* failTwoDeep = ClassGetMethodFromName(c.animal, "FailTwoDeep", 1);
    void* args[] = {StringNew("nobody catches this")};
    // Counts are compared with this starting value, so reports from earlier runs do not matter.
    const int before = g_UnhandledCount.load();
    bool thrown = false;
    try
    {
        // With no slot for the exception, it leaves the invoke as a C++ Raised.
        RuntimeInvoke(failTwoDeep, animal, args, nullptr);
    }
    catch (const Raised& raised)
    {
        thrown = true;
        // The handler and the C++ caller must see the same exception object, not a copy.
        EXPECT_EQ(raised.GetException(), GCHandleGetTarget(g_UnhandledException));
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(g_UnhandledCount.load(), before + 1);
    EXPECT_FALSE(g_UnhandledTerminating.load());
    EXPECT_EQ(Utf8Of(ExceptionGetMessage(GCHandleGetTarget(g_UnhandledException))), "nobody catches this");

    // A caller that takes the exception handles it: nothing is reported.
    Object* exception = nullptr;
    RuntimeInvoke(failTwoDeep, animal, args, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(g_UnhandledCount.load(), before + 1);

    // An exception ending a posted callback on its own thread is reported there.
    Class* contextClass = GetCoreClass("System.Threading", "SynchronizationContext");
    Delegate* throwing = DelegateNew(GetCoreClass("System.Threading", "SendOrPostCallback"), nullptr,
                                     ClassGetMethodFromName(TestClass("Recorder"), "Throw", 1));
    void* postArgs[] = {throwing, nullptr};
    // The slot covers Post itself; the callback raises later on another thread, where no caller is
    // left to take the exception.
    RuntimeInvoke(ClassGetMethodFromName(contextClass, "Post", 2), ObjectNew(contextClass), postArgs, &exception);
    // Waits about five seconds at most for the count to move on from before + 1.
    for (int i = 0; i < 500 && g_UnhandledCount.load() == before + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_UnhandledCount.load(), before + 2);
    EXPECT_EQ(ClassNameOf(GCHandleGetTarget(g_UnhandledException)), "InvalidOperationException");

    // Removed handlers hear nothing.
    CallMember(domain, "remove_UnhandledException", {handler});
    try
    {
        // The exception still reaches the C++ caller with no handler left, so it is caught and
        // dropped; what matters is that the count stays the same.
        RuntimeInvoke(failTwoDeep, animal, args, nullptr);
    }
    catch (const Raised&)
    {
    }
    EXPECT_EQ(g_UnhandledCount.load(), before + 2);
}

TEST(ManagedLibraryCollections, DictionariesLookUpAndRefuseDuplicatesThroughTheirComparer)
{
    Class* string = SystemClass("String");
    Class* dictionaryClass = InflateCore("System.Collections.Generic", "Dictionary`2", {string, string});
    Object* exception = nullptr;
    Object* ignoreCase = RuntimeInvoke(ClassGetMethodFromName(SystemClass("StringComparer"), "get_OrdinalIgnoreCase", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(ignoreCase, nullptr);
    // Allocated without a constructor, because the one wanted here takes a capacity and a comparer
    // and is called by name next.
    Object* dictionary = ObjectNew(dictionaryClass);
    int32_t capacity = 2;
    CallMember(dictionary, ".ctor", {&capacity, ignoreCase});
    // More entries than the first capacity: the rehash keeps using the comparer.
    for (const char* key : {"Content-Type", "X-One", "X-Two", "Date", "\xC3\xA9t\xC3\xA9"})
        CallMember(dictionary, "Add", {StringNew(key), StringNew(key)});
    // The lookups differ from the stored keys only in case. The last pair also differs in bytes
    // outside ASCII, so ignoring case must not stop at the letters A to Z.
    for (const char* key : {"content-type", "CONTENT-TYPE", "x-two", "DATE", "\xC3\x89T\xC3\x89"})
        EXPECT_TRUE(UnboxAs<bool>(CallMember(dictionary, "ContainsKey", {StringNew(key)}))) << key;
    // "x-ONE" equals the stored "X-One" under the comparer, so Add has to treat it as a duplicate.
    EXPECT_EQ("ArgumentException", ThrownBy(dictionary, "Add", {StringNew("x-ONE"), StringNew("again")}));
    EXPECT_EQ(UnboxAs<int32_t>(CallMember(dictionary, "get_Count", {})), 5);
    // Removal goes through the comparer too: "date" takes out the entry stored as "Date".
    EXPECT_TRUE(UnboxAs<bool>(CallMember(dictionary, "Remove", {StringNew("date")})));
    EXPECT_FALSE(UnboxAs<bool>(CallMember(dictionary, "ContainsKey", {StringNew("Date")})));

    // Without a comparer the case counts.
    Object* plain = NewCollection(dictionaryClass);
    CallMember(plain, "Add", {StringNew("Content-Type"), StringNew("a")});
    EXPECT_FALSE(UnboxAs<bool>(CallMember(plain, "ContainsKey", {StringNew("content-type")})));
    // Must be accepted, because the default comparison treats the two spellings as different keys;
    // CallMember fails the test if Add raises.
    CallMember(plain, "Add", {StringNew("content-type"), StringNew("b")});
}
