/*
 * Exercises the managed object model through its public calls: objects, strings, arrays, boxes and
 * the collector's hold on them. The tests take their classes from the shared fixture table or from
 * the core image, build values with the runtime's creators, then compare both the results and the
 * raw byte offsets that native code relies on. Failures inside managed code reach the tests in two
 * ways, as an exception written through an out parameter or as a C++ Raised. The collection tests
 * at the end change process-wide state, a root range and a static field, and undo it before they
 * finish.
 */
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

TEST(ManagedObjects, CreatedWithoutConstructorIsZeroedAndUsable)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    // The counter is shared by the whole process, so the test compares it with a snapshot instead
    // of expecting a fixed number.
    const int constructedBefore = fixtures::g_AnimalConstructed;
    Object* object = ObjectNew(c.dog);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(fixtures::g_AnimalConstructed, constructedBefore);
    EXPECT_EQ(ObjectGetClass(object), c.dog);
    fixtures::Dog* dog = static_cast<fixtures::Dog*>(object);
    // A constructed animal has 4 legs, so 0 here shows both that the memory is zeroed and that no
    // constructor ran.
    EXPECT_EQ(dog->m_Legs, 0);
    EXPECT_EQ(dog->m_Name, nullptr);
    // The C++ vtable is set: a virtual call reaches the override.
    EXPECT_TRUE(StringEquals(static_cast<fixtures::Animal*>(dog)->Speak(), "Woof"));
    EXPECT_EQ(ObjectNewIfClass(nullptr), nullptr);
    EXPECT_EQ(ObjectNew(GetCoreClass("System.Collections", "IEnumerator")), nullptr);
    EXPECT_EQ(ObjectNew(c.pool), nullptr);  // a generic definition has no objects
}

TEST(ManagedObjects, ConstructorsRunOnNewObjectsAndOnObjectsAlreadyAllocated)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    // Starts as a non-null dummy so that the null check below proves the call itself cleared the
    // out parameter on success.
    Object* exception = reinterpret_cast<Object*>(1);
    Object* animal = ObjectNewAndConstruct(c.animal, &exception);
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<fixtures::Animal*>(animal)->m_Legs, 4);
    // Dog declares no constructor: its base's runs.
    Object* dog = ObjectNewAndConstruct(c.dog, &exception);
    EXPECT_EQ(static_cast<fixtures::Animal*>(dog)->m_Legs, 4);

    // Allocation and construction can be separate steps: ObjectNew gives the zeroed object, and
    // invoking ".ctor" with that object as the target fills it in place. A constructor has no
    // result, so a null return is success here and the exception must be looked at separately.
    Object* allocated = ObjectNew(c.animal);
    Method* constructor = ClassGetMethodFromName(c.animal, ".ctor", 0);
    EXPECT_EQ(RuntimeInvoke(constructor, allocated, nullptr, &exception), nullptr);
    EXPECT_EQ(static_cast<fixtures::Animal*>(allocated)->m_Legs, 4);

    // A throwing constructor gives null and the exception.
    EXPECT_EQ(ObjectNewAndConstruct(c.thrower, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ClassGetName(ObjectGetClass(exception)), "InvalidOperationException");
    EXPECT_TRUE(StringEquals(ExceptionGetMessage(exception), "constructor failed"));
}

TEST(ManagedStrings, Utf8ConversionKeepsNulsAndReplacesInvalidBytes)
{
    struct Case { std::string utf8; std::u16string utf16; };
    // The case with an inner NUL passes explicit lengths, because building from a plain literal
    // would stop at "a". "a\xff" and "b" are separate literals since a hex escape takes in as many
    // hex digits as follow, and b is one. Replacement is not always one per sequence: the cut
    // "\xc3" gives one U+FFFD, the overlong pair gives two and the three-byte surrogate gives
    // three.
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},        // outside the basic plane: a surrogate pair
        {"a\xff" "b", u"a\ufffdb"},                  // invalid byte
        {"\xc3", u"\ufffd"},                         // cut sequence
        {"\xc0\xaf", u"\ufffd\ufffd"},               // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},     // encoded surrogate
    };
    for (const Case& test : cases)
    {
        String* string = StringNewLength(test.utf8.data(), test.utf8.size());
        ASSERT_NE(string, nullptr);
        // Length counts UTF-16 units, not characters or bytes: the four-byte emoji has length 2. A
        // mismatch ends the test before the characters are read with that length.
        ASSERT_EQ(StringGetLength(string), int32_t(test.utf16.size()));
        EXPECT_EQ(std::u16string(StringGetChars(string), size_t(StringGetLength(string))), test.utf16);
        // A terminator sits one past the counted length, so the characters can also be passed to
        // code that expects NUL-ended text.
        EXPECT_EQ(StringGetChars(string)[StringGetLength(string)], u'\0');
        // Characters begin 20 bytes into the object, which is four bytes past the offset of 16
        // where boxed data starts.
        EXPECT_EQ(reinterpret_cast<char*>(string) + 20, reinterpret_cast<const char*>(StringGetChars(string)));
    }
    char* back = StringToUtf8(StringNew("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_STREQ(back, "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80");
    FreeText(back);
    // A null string converts to empty text, not to a null pointer, and that result is released
    // with FreeText like the others.
    char* empty = StringToUtf8(nullptr);
    EXPECT_STREQ(empty, "");
    FreeText(empty);
    EXPECT_EQ(StringNew(nullptr), nullptr);
    EXPECT_EQ(ObjectGetClass(StringEmpty()), GetCoreClass("System", "String"));
    // Every empty string asked for is the one kept string, made once: clearing texts makes no garbage.
    String* kept = StringEmpty();
    // Counted after the first StringEmpty call, so creating the kept string cannot be mistaken for
    // an allocation by the second call.
    const uint64_t before = GCGetAllocationCount();
    EXPECT_EQ(StringEmpty(), kept);
    EXPECT_EQ(GCGetAllocationCount(), before);
    GCCollect();
    EXPECT_EQ(StringEmpty(), kept);
    EXPECT_EQ(StringGetLength(kept), 0);
    EXPECT_TRUE(StringEquals(kept, ""));
}

TEST(ManagedArrays, ElementsStartAt32AndValueTypesAreUnpadded)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Array* vectors = ArrayNew(c.vector3, 3);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(ArrayGetLength(vectors), 3u);
    EXPECT_EQ(ObjectGetClass(vectors), ArrayClassOf(c.vector3, 1));
    EXPECT_EQ(ArrayGetElementClass(vectors), c.vector3);
    char* base = reinterpret_cast<char*>(vectors);
    EXPECT_EQ(ArrayElementAddress(vectors, 12, 0), base + 32);
    // Vector3 takes 12 bytes, so element 2 lies at 32 + 2 * 12 = 56 bytes from the start of the
    // array object.
    EXPECT_EQ(ArrayElementAddress(vectors, 12, 2), base + 32 + 24);
    // Written through the typed view and read back through the computed address, so the two ways
    // of reaching an element must agree.
    vectors->Elements<fixtures::Vector3>()[2] = {1, 2, 3};
    EXPECT_EQ(static_cast<fixtures::Vector3*>(ArrayElementAddress(vectors, 12, 2))->z, 3.0f);

    Array* keyframes = ArrayNew(c.keyframe, 2);
    // Element 1 starts at 32 + 28 = 60. If the 28-byte keyframe were padded to 32, it would start
    // at 64 and native code stepping by the unpadded size would read the wrong fields.
    EXPECT_EQ(static_cast<char*>(ArrayElementAddress(keyframes, size_t(ClassArrayElementSize(c.keyframe)), 1)) - reinterpret_cast<char*>(keyframes), 32 + 28);
    EXPECT_EQ(ArrayGetLengthOrZero(nullptr), 0u);
    EXPECT_EQ(ArrayGetLength(ArrayNew(GetCoreClass("System", "Byte"), 0)), 0u);
}

TEST(ManagedArrays, ReferenceElementsAreCheckedAgainstTheElementClass)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Array* animals = ArrayNew(c.animal, 2);
    Object* dog = ObjectNew(c.dog);
    // A dog fits in an animal array because the check accepts classes derived from the element
    // class.
    ArraySetRef(animals, 1, dog);
    EXPECT_EQ(ArrayGetRef(animals, 1), dog);
    EXPECT_EQ(ArrayGetRef(animals, 0), nullptr);
    // Null passes the class check, since it is a valid value for a reference element.
    ArraySetRef(animals, 0, nullptr);

    struct Case { size_t index; Object* value; const char* exception; };
    // Each case breaks one rule only: index 2 is one past the end but carries a valid dog, while
    // the string goes to valid index 0. The exception name therefore tells which check fired.
    const Case cases[] = {
        {2, dog, "IndexOutOfRangeException"},
        {0, StringNew("not an animal"), "ArrayTypeMismatchException"},
    };
    for (const Case& test : cases)
    {
        try
        {
            ArraySetRef(animals, test.index, test.value);
            ADD_FAILURE() << "no exception for " << test.exception;
        }
        catch (const Raised& raised)
        {
            EXPECT_STREQ(ClassGetName(ObjectGetClass(raised.GetException())), test.exception);
        }
    }
}

TEST(ManagedBoxing, BoxedDataStartsAt16AndUnboxesBack)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    const fixtures::Vector3 value{1.5f, -2.0f, 4.0f};
    Object* box = ValueBox(c.vector3, &value);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ObjectGetClass(box), c.vector3);
    EXPECT_EQ(ObjectUnbox(box), reinterpret_cast<char*>(box) + 16);
    EXPECT_EQ(std::memcmp(ObjectUnbox(box), &value, sizeof value), 0);

    const fixtures::BigFlags far = fixtures::BigFlags::Far;
    Object* boxedEnum = ValueBox(c.bigFlags, &far);
    // The value 1 << 40 does not fit in 32 bits, so this also shows that the box keeps the enum's
    // full 64-bit width.
    EXPECT_EQ(*static_cast<int64_t*>(ObjectUnbox(boxedEnum)), int64_t(1) << 40);
    const int32_t number = -7;
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(ValueBox(GetCoreClass("System", "Int32"), &number))), -7);
    // A reference class is not boxed.
    Object* dog = ObjectNew(c.dog);
    // The argument is the address of the reference, just as a value type passes the address of its
    // value. The call reads the reference from there and returns the same object.
    EXPECT_EQ(ValueBox(c.dog, &dog), dog);
}

namespace
{
    // Builds length + 1 linked objects and returns the first. Object k holds the text of k, and
    // the object after it holds k in m_Int32, so the second object has m_Int32 0 and the third has
    // 1. The last object has neither a string nor a successor. Each new object is linked before
    // the next allocation, which keeps it reachable from first if a collection runs midway.
    [[gnu::noinline]] Object* MakeChainedAnimals(int length)
    {
        // A chain reachable only through the first object's fields.
        Object* first = ObjectNew(fixtures::Classes().allFields);
        Object* current = first;
        for (int i = 0; i < length; ++i)
        {
            Object* next = ObjectNew(fixtures::Classes().allFields);
            static_cast<fixtures::AllFields*>(next)->m_Int32 = i;
            static_cast<fixtures::AllFields*>(current)->m_Object = next;
            static_cast<fixtures::AllFields*>(current)->m_String = StringNew(std::to_string(i).c_str());
            current = next;
        }
        return first;
    }
}

// The collector paces itself by the roots too, and a player's static data are tens of megabytes of
// them: short-lived objects allocated steadily with that many roots are collected before the heap
// holds more than a few megabytes beside what lives (every page of it resident once handed out).
TEST(ManagedCollection, SteadyGarbageKeepsTheHeapSmallWithAPlayersRoots)
{
    // 32 << 20 is 32 MiB.
    constexpr size_t kRoots = size_t(32) << 20;
    char* roots = static_cast<char*>(std::calloc(kRoots, 1));  // never written: scanned, not resident
    ASSERT_NE(roots, nullptr);
    GC_add_roots(roots, roots + kRoots);
    Class* bytes = GetCoreClass("System", "Byte");
    // Collecting first makes the used byte count a fair baseline, without garbage left by earlier
    // tests.
    GCCollect();
    const uint64_t live = GCGetUsedBytes();
    uint64_t most = GCGetHeapSize();
    // An array of 96 bytes takes 32 + 96 = 128 bytes. The heap size is sampled every 10,000
    // arrays, or about 1.28 MB of allocation, so growth between samples stays small next to the 8
    // MiB limit.
    for (int i = 0; i < 400000; ++i)  // 400,000 arrays of 128 bytes: about 50 MB
    {
        (void)ArrayNew(bytes, 96);
        if (i % 10000 == 0)
            most = std::max(most, GCGetHeapSize());
    }
    // The range must leave the root set before it is freed, or a later collection would scan
    // memory that no longer belongs to the test.
    GC_remove_roots(roots, roots + kRoots);
    std::free(roots);
    EXPECT_LT(most, live + (uint64_t(8) << 20)) << "a heap of up to " << most << " bytes for " << live << " live";
}

TEST(ManagedCollection, ObjectsReachableFromFieldsAndStaticsSurviveCollections)
{
    fixtures::AllFields::s_Shared = MakeChainedAnimals(200);
    for (int round = 0; round < 3; ++round)
    {
        // Unreferenced dogs give each collection something to reclaim and reuse, so a chain object
        // freed by mistake is likely to be overwritten and noticed.
        for (int i = 0; i < 2000; ++i)
            (void)ObjectNew(fixtures::Classes().dog);
        GCCollect();
    }
    auto* current = static_cast<fixtures::AllFields*>(fixtures::AllFields::s_Shared);
    // Walks the chain in the order it was built: the text of i is checked on the current object,
    // then m_Int32 on its successor, hence the step between the two checks.
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE(StringEquals(current->m_String, std::to_string(i).c_str()));
        current = static_cast<fixtures::AllFields*>(current->m_Object);
        ASSERT_EQ(current->m_Int32, i);
    }
    // Dropping the static reference lets the chain be collected instead of staying alive for the
    // tests that follow.
    fixtures::AllFields::s_Shared = nullptr;
}
