// The indexed set, the object pool and the list pools through their managed members and C++ entry
// points: the set's removal by moving the last item, its refused operations and the invariant after
// a refused Add; the pool's counts, its refused repeated release and the list pools' steady state
// without allocation.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/UICollections.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/SteadyAllocation.h"

using namespace VeltoEngine::UI;
using namespace uitoolkit_tests;

namespace
{
    managed::Class* StringClass() { return managed::GetCoreClass("System", "String"); }

    // Reads the set back by position through get_Item, so the result shows the stored order as
    // well as the contents. The items are cast to strings without a check, which holds because the
    // sets here are made for the String class.
    std::vector<std::string> ItemsOf(IndexedSet* set)
    {
        std::vector<std::string> items;
        for (int32_t i = 0; i < IndexedSet_get_Count(set); ++i)
            items.push_back(Text(static_cast<managed::String*>(IndexedSet_get_Item(set, i))));
        return items;
    }

    // Every item's recorded position must be where it stands, and the set must hold nothing else.
    void ExpectPositionsMatch(IndexedSet* set)
    {
        // The loop below only visits items in the list, so an entry left behind in the dictionary
        // by a removal would go unseen there. Comparing the two counts catches it.
        EXPECT_EQ(IndexedSet_get_Count(set), set->m_Dictionary->m_Count);
        for (int32_t i = 0; i < IndexedSet_get_Count(set); ++i)
            EXPECT_EQ(i, IndexedSet_IndexOf(set, IndexedSet_get_Item(set, i)));
    }

    // Position equals argument order: SetOf({"x", "y", "z"}) puts "z" at 2. The texts must be
    // distinct, because Add raises for an item already present.
    IndexedSet* SetOf(std::initializer_list<const char*> texts)
    {
        IndexedSet* set = IndexedSet_New(StringClass());
        for (const char* text : texts)
            IndexedSet_Add(set, managed::StringNew(text));
        return set;
    }

    // Finds the method by name and argument count on the target's own class. A managed exception
    // comes back through the last parameter instead of being thrown into the test. Arguments
    // follow the runtime's convention: a reference is passed as the object pointer itself, a value
    // such as int32_t as the address of a variable.
    managed::Object* Invoke(managed::Object* target, const char* name, std::vector<void*> args, managed::Object** exception)
    {
        managed::Method* method = MethodOf(managed::ObjectGetClass(target), name, int(args.size()));
        return managed::RuntimeInvoke(method, target, args.data(), exception);
    }
}

TEST(UIToolkitIndexedSetTest, OperationsKeepEveryItemAtItsRecordedPosition)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and get the
        // set as their argument.
        void (*operation)(IndexedSet* set);
        std::vector<std::string> items;
        std::map<std::string, int32_t> positions;  // IndexOf of these texts afterwards
    };
    // Removal fills the gap with the last item instead of shifting the rest. From x, y, z,
    // RemoveAt(1) moves "z" from 2 to 1 and leaves x, z, while removing "x" moves "z" to 0 and
    // leaves z, y. The order of the remaining items is therefore not kept, and the moved item's
    // recorded position has to be rewritten. Sort changes the positions of several items at once
    // and has the same duty.
    const Case cases[] = {
        {"RemoveAt the middle", [](IndexedSet* set) { IndexedSet_RemoveAt(set, 1); }, {"x", "z"}, {{"z", 1}, {"y", -1}, {"x", 0}}},
        {"Remove the first", [](IndexedSet* set) { EXPECT_TRUE(IndexedSet_Remove(set, managed::StringNew("x"))); }, {"z", "y"}, {{"z", 0}, {"x", -1}}},
        {"Remove an absent item", [](IndexedSet* set) { EXPECT_FALSE(IndexedSet_Remove(set, managed::StringNew("w"))); }, {"x", "y", "z"}, {{"w", -1}}},
        {"RemoveAll that always holds", [](IndexedSet* set) { IndexedSet_RemoveAll(set, AlwaysPredicate()); }, {}, {{"x", -1}, {"y", -1}, {"z", -1}}},
        {"AddUnique of a present item", [](IndexedSet* set) { EXPECT_FALSE(IndexedSet_AddUnique(set, managed::StringNew("y"))); }, {"x", "y", "z"}, {{"y", 1}}},
        {"AddUnique of a new item", [](IndexedSet* set) { EXPECT_TRUE(IndexedSet_AddUnique(set, managed::StringNew("w"))); }, {"x", "y", "z", "w"}, {{"w", 3}}},
        {"Sort descending", [](IndexedSet* set) { IndexedSet_Sort(set, DescendingComparison()); }, {"z", "y", "x"}, {{"z", 0}, {"y", 1}, {"x", 2}}},
        {"set_Item with a new item", [](IndexedSet* set) { IndexedSet_set_Item(set, 0, managed::StringNew("w")); }, {"w", "y", "z"}, {{"w", 0}, {"x", -1}}},
        {"Clear", [](IndexedSet* set) { IndexedSet_Clear(set); }, {}, {{"x", -1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A set made anew for each case keeps one operation's reordering out of the next one's
        // expectations.
        IndexedSet* set = SetOf({"x", "y", "z"});
        c.operation(set);
        EXPECT_EQ(c.items, ItemsOf(set));
        // The lookups pass strings made here rather than the objects stored in the set, so an item
        // has to be found by its text. An absent text gives -1.
        for (const auto& [text, position] : c.positions)
            EXPECT_EQ(position, IndexedSet_IndexOf(set, managed::StringNew(text.c_str()))) << text;
        ExpectPositionsMatch(set);
    }
}

TEST(UIToolkitIndexedSetTest, RefusedOperationsRaiseAndLeaveTheSetAsItWas)
{
    struct Case
    {
        const char* name;
        const char* method;
        std::vector<const char*> arguments;  // texts; "<null>" for null, "<int>" for position 1
        const char* exception;
    };
    // The token "<int3>" stands for position 3, the first one past the end of a set of three.
    // "<int>" points at "y", so setting "z" there collides with the item at position 2.
    const Case cases[] = {
        {"Add of a present item", "Add", {"y"}, "System.ArgumentException"},
        {"Add of null", "Add", {"<null>"}, "System.ArgumentNullException"},
        {"set_Item with an item present elsewhere", "set_Item", {"<int>", "z"}, "System.ArgumentException"},
        {"set_Item with null", "set_Item", {"<int>", "<null>"}, "System.ArgumentNullException"},
        {"Insert", "Insert", {"<int>", "w"}, "System.NotSupportedException"},
        {"GetEnumerator", "GetEnumerator", {}, "System.NotImplementedException"},
        {"RemoveAt past the end", "RemoveAt", {"<int3>"}, "System.ArgumentOutOfRangeException"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedSet* set = SetOf({"x", "y", "z"});
        // The argument list holds the addresses of these two variables, so they have to outlive
        // the call below.
        int32_t one = 1, three = 3;
        std::vector<void*> args;
        for (const char* argument : c.arguments)
        {
            const std::string text = argument;
            if (text == "<null>")
                args.push_back(nullptr);
            else if (text == "<int>")
                args.push_back(&one);
            else if (text == "<int3>")
                args.push_back(&three);
            else
                args.push_back(managed::StringNew(argument));
        }
        managed::Object* exception = nullptr;
        (void)Invoke(set, c.method, args, &exception);
        // Stops the test here when nothing was raised, since the next line reads the exception's
        // class.
        ASSERT_NE(nullptr, exception);
        managed::Class* klass = managed::ObjectGetClass(exception);
        EXPECT_EQ(c.exception, std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass));
        // A refused Add or set_Item must leave both the list and the dictionary untouched. If Add
        // appended before it noticed the duplicate, a fourth item would show up here; if only the
        // dictionary had changed, the position check after it would fail.
        EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), ItemsOf(set));
        ExpectPositionsMatch(set);
    }
    // Enumerating through the collection interface fails the same way.
    managed::Method* interfaceMethod = MethodOf(managed::ClassFromName(managed::GetCoreImage(), "System.Collections", "IEnumerable"), "GetEnumerator", 0);
    // The method above was looked up on IEnumerable rather than on the set's class, so the
    // invocation has to arrive at the set's implementation of the interface.
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(interfaceMethod, SetOf({"x"}), nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NotImplementedException", managed::ClassGetName(managed::ObjectGetClass(exception)));
}

TEST(UIToolkitObjectPoolTest, CountsFollowGetAndRelease)
{
    managed::Class* element = managed::GetCoreClass("System.Collections", "ArrayList");
    // Both callbacks are null, so the pool has to get and release elements without them.
    ObjectPool* pool = ObjectPool_New(element, nullptr, nullptr);
    managed::Object* first = ObjectPool_Get(pool);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(element, managed::ObjectGetClass(first));
    // An empty pool creates the element it hands out, which counts as one made and one in use.
    EXPECT_EQ(1, ObjectPool_get_countAll(pool));
    EXPECT_EQ(1, ObjectPool_get_countActive(pool));
    ObjectPool_Release(pool, first);
    // The active count is the number created minus the number on the stack: 1 - 1 = 0 after the
    // release.
    EXPECT_EQ(0, ObjectPool_get_countActive(pool));
    EXPECT_EQ(1, ObjectPool_get_countInactive(pool));
    // The released element comes back instead of a new one, so the total stays at 1.
    EXPECT_EQ(first, ObjectPool_Get(pool));
    EXPECT_EQ(1, ObjectPool_get_countAll(pool));

    // An element the pool never gave out still goes onto the stack.
    ObjectPool* fresh = ObjectPool_New(element, nullptr, nullptr);
    ObjectPool_Release(fresh, managed::ObjectNew(element));
    EXPECT_EQ(0, ObjectPool_get_countAll(fresh));
    EXPECT_EQ(1, ObjectPool_get_countInactive(fresh));
    // Nothing was created but one element lies on the stack, so the active count is 0 - 1 = -1.
    // The pool neither refuses nor logs an element it did not create.
    EXPECT_EQ(-1, ObjectPool_get_countActive(fresh));
    EXPECT_TRUE(LoggedLines().empty());
}

TEST(UIToolkitObjectPoolTest, ARepeatedReleaseIsLoggedOnceAndNeverHandsOutOneElementTwice)
{
    ObjectPool* pool = ListPool_SharedPool(managed::GetCoreClass("System", "Object"));
    managed::ListObject* list = ListPool_Get(managed::GetCoreClass("System", "Object"));
    // The shared pool may already hold lists from earlier tests, so the check below is relative to
    // this count, taken while the list is out.
    const int32_t inactive = ObjectPool_get_countInactive(pool);
    // Through the managed member, as the toolkit's scripts call it.
    managed::Class* listPool = managed::ClassInflate(ListPoolDefinition(), std::vector<managed::Class*>{managed::GetCoreClass("System", "Object")}.data(), 1);
    // Release is static, hence the null target in the two calls below.
    managed::Method* release = MethodOf(listPool, "Release", 1);
    // Both invocations use the same array, so the second one releases the very list that the first
    // one put back.
    void* args[] = {list};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(release, nullptr, args, &exception);
    (void)managed::RuntimeInvoke(release, nullptr, args, &exception);
    // A repeated release is reported through the log, not raised to the caller.
    EXPECT_EQ(nullptr, exception);
    ASSERT_EQ(1u, LoggedLines().size());
    // A logged line starts with its type number, so the first character is the type.
    EXPECT_EQ('0', LoggedLines()[0][0]) << "an error: " << LoggedLines()[0];
    // One more than before, not two: the second release did not push the list again.
    EXPECT_EQ(inactive + 1, ObjectPool_get_countInactive(pool));
    // With the list on the stack twice, these two calls would return the same object, and two
    // callers would write into one list.
    managed::ListObject* a = ListPool_Get(managed::GetCoreClass("System", "Object"));
    managed::ListObject* b = ListPool_Get(managed::GetCoreClass("System", "Object"));
    EXPECT_NE(a, b);
    ListPool_Release(managed::GetCoreClass("System", "Object"), a);
    ListPool_Release(managed::GetCoreClass("System", "Object"), b);
}

TEST(UIToolkitListPoolTest, GetAlwaysGivesAnEmptyListOfTheElementType)
{
    // Value types of several sizes plus one reference type, since the pool and the raw list calls
    // work with the element's size.
    for (managed::Class* element : {managed::ClassOf<int32_t>(), managed::ClassOf<VeltoEngine::Vector3>(), managed::ClassOf<VeltoEngine::Color32>(),
                                    managed::ClassOf<VeltoEngine::Vector2>(), managed::ClassOf<VeltoEngine::Vector4>(), StringClass()})
    {
        SCOPED_TRACE(managed::ClassGetName(element));
        managed::ListObject* list = ListPool_Get(element);
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(element, managed::ClassGetGenericArgument(managed::ObjectGetClass(list), 0));
        EXPECT_EQ(0, list->m_Size);
        // One element's worth of zero bytes, sized as the element is stored in an array. For
        // String it is a null reference.
        std::vector<unsigned char> zero(size_t(managed::ClassArrayElementSize(element)), 0);
        // Two elements make the list non-empty before its release, so that the size check on the
        // second Get has something to prove.
        managed::ListAddRaw(list, zero.data());
        managed::ListAddRaw(list, zero.data());
        ListPool_Release(element, list);
        managed::ListObject* again = ListPool_Get(element);
        // The last list released is the first handed out, so the same object returns, now emptied.
        EXPECT_EQ(list, again);
        EXPECT_EQ(0, again->m_Size);
        ListPool_Release(element, again);
    }
}

TEST(UIToolkitListPoolTest, SteadyGetAndReleaseAllocatesNothing)
{
    managed::Class* vector3 = managed::ClassOf<VeltoEngine::Vector3>();
    managed::Class* listPool = managed::ClassInflate(ListPoolDefinition(), &vector3, 1);
    // Inflating the class and finding the methods happens once, outside the measured function, so
    // that only Get and Release are counted.
    managed::Method* get = MethodOf(listPool, "Get", 0);
    managed::Method* release = MethodOf(listPool, "Release", 1);
    const VeltoEngine::Vector3 point{1, 2, 3};
    // One round takes a list, fills it with one element and gives it back. Get returns a reference
    // and Release takes one, so the invocations have no value to box.
    auto pair = [&]() {
        managed::Object* list = managed::RuntimeInvoke(get, nullptr, nullptr, nullptr);
        managed::ListAddRaw(static_cast<managed::ListObject*>(list), &point);
        void* args[] = {list};
        (void)managed::RuntimeInvoke(release, nullptr, args, nullptr);
    };
    // The first rounds may create the list and grow its storage. They run before the measurement,
    // which is about the state after that.
    for (int i = 0; i < 10; ++i)
        pair();
    // Zero bytes over 10000 rounds means that the pooled list also keeps its storage when it is
    // emptied; otherwise the added element would need a new array in each round.
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int i = 0; i < 10000; ++i)
                      pair();
              }));
}
