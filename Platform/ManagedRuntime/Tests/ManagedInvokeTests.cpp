/*
 * Exercises calls into managed methods: plain invokes with boxed results, invokes that write into
 * caller memory, invokes that convert boxed arguments, virtual and interface dispatch, internal
 * calls and exceptions. The tests take class handles from fixtures::Classes(), so the fixture
 * assembly must be declared before they run. Most follow one path: find a Method by name and
 * parameter count, build an argument array, invoke, then check the result and the exception slot.
 * In the argument arrays value types go by address and references as the pointer itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

namespace
{
    // Expects a String, as the cast is unchecked. The text is copied before FreeText releases the
    // buffer.
    std::string InvokeText(Object* result)
    {
        char* text = StringToUtf8(static_cast<String*>(result));
        std::string copy(text);
        FreeText(text);
        return copy;
    }

    // Gives "none" for null, so a missing exception shows up as a readable mismatch and not as a
    // crash.
    std::string ExceptionClassName(Object* exception)
    {
        return exception ? ClassGetName(ObjectGetClass(exception)) : "none";
    }

    // Stand behind INTERNAL_Poke and take the target first, as CallPoke passes it. The different
    // factors reveal which one is bound: 5 gives 10 or 15.
    int32_t PokeDoubles(fixtures::Animal*, int32_t value) { return value * 2; }
    int32_t PokeTriples(fixtures::Animal*, int32_t value) { return value * 3; }
    int32_t PokeRaises(fixtures::Animal*, int32_t) { RaiseByName("System", "InvalidOperationException", "poked"); }
}

TEST(ManagedInvoke, EveryArgumentKindReachesTheMethod)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* receiver = ObjectNew(c.receiver);
    Method* describe = ClassGetMethodFromName(c.receiver, "Describe", 10);
    ASSERT_NE(describe, nullptr);

    bool flag = true;
    int32_t number = -12;
    float real = 2.5f;
    String* text = StringNew("text");
    Object* object = ObjectNew(c.dog);
    fixtures::Vector3 vector{1, 2, 3};
    Array* array = ArrayNew(GetCoreClass("System", "Int32"), 5);
    fixtures::BigFlags flags = fixtures::BigFlags::Far;
    // Like Far, this value needs more than 32 bits, so an argument cut to its low half would print
    // as 0.
    int64_t big = -(int64_t(1) << 40);
    void* pointer = reinterpret_cast<void*>(0x1234);
    // text, object and array are references and go in directly. The raw pointer counts as a value,
    // so its address is passed, as for the numbers.
    void* args[] = {&flag, &number, &real, text, object, &vector, array, &flags, &big, &pointer};
    Object* exception = nullptr;
    Object* result = RuntimeInvoke(describe, receiver, args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(InvokeText(result), "1 -12 2.5 text Dog 1.0,2.0,3.0 5 1099511627776 -1099511627776 0x1234");

    // Out arguments receive values through the caller's slots.
    int32_t outNumber = 0;
    String* outText = nullptr;
    // Here the string goes by address, unlike the input string above, because Produce replaces the
    // reference itself.
    void* outArgs[] = {&outNumber, &outText};
    // A void method has no result to box, so null is the expected return and not a sign of
    // failure.
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(c.receiver, "Produce", 2), receiver, outArgs, &exception), nullptr);
    EXPECT_EQ(outNumber, 42);
    EXPECT_TRUE(StringEquals(outText, "out"));

    // A value-type result comes back boxed; a static method needs no target.
    float value = 2;
    void* makeArgs[] = {&value};
    Object* made = RuntimeInvoke(ClassGetMethodFromName(c.receiver, "Make", 1), receiver, makeArgs, &exception);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ObjectGetClass(made), c.vector3);
    // Make(2) returns {2, 4, 6}, so z also shows that the whole struct was copied into the box and
    // not just its start.
    EXPECT_EQ(static_cast<fixtures::Vector3*>(ObjectUnbox(made))->z, 6.0f);
    int32_t twelve = 12;
    void* twiceArgs[] = {&twelve};
    Object* twice = RuntimeInvoke(ClassGetMethodFromName(c.animal, "Twice", 1), nullptr, twiceArgs, &exception);
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(twice)), 24);
    EXPECT_EQ(ObjectGetClass(twice), GetCoreClass("System", "Int32"));
}

TEST(ManagedInvoke, AResultWrittenIntoTheCallersMemoryIsNotBoxed)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* receiver = ObjectNew(c.receiver);
    Object* exception = nullptr;
    // A value, a reference and a primitive each land in the caller's memory; nothing is made on the
    // collected heap for the results (Speak makes its own string).
    Object* counter = ObjectNew(c.counter);
    static_cast<fixtures::Counter*>(counter)->m_Limit = 3;
    // Resolved once, ahead of the count, so the loop below invokes Counter's own method directly.
    Method* moveNext = ObjectGetVirtualMethod(counter, ClassGetMethodFromName(GetCoreClass("System.Collections", "IEnumerator"), "MoveNext", 0));
    // Taken after the receiver and the counter were created, so that only the invokes lie between
    // the two readings. An object created before the comparison below would break it.
    const uint64_t before = GCGetAllocationCount();
    int steps = 0;
    // more is both the result buffer and the loop condition. With limit 3 the method returns true
    // three times and false once, and the false call is counted too, giving 4 steps.
    for (bool more = true; more; ++steps)
        ASSERT_TRUE(RuntimeInvokeInto(moveNext, counter, nullptr, &more, sizeof more, &exception));
    EXPECT_EQ(steps, 4);
    float value = 2;
    void* makeArgs[] = {&value};
    fixtures::Vector3 made{};
    EXPECT_TRUE(RuntimeInvokeInto(ClassGetMethodFromName(c.receiver, "Make", 1), receiver, makeArgs, &made, sizeof made, &exception));
    EXPECT_EQ(made.z, 6.0f);
    int32_t twelve = 12;
    void* twiceArgs[] = {&twelve};
    int32_t twice = 0;
    EXPECT_TRUE(RuntimeInvokeInto(ClassGetMethodFromName(c.animal, "Twice", 1), nullptr, twiceArgs, &twice, sizeof twice, &exception));
    EXPECT_EQ(twice, 24);
    // Compared before Speak is invoked, since Speak allocates its string and the call also needs a
    // new Dog.
    EXPECT_EQ(GCGetAllocationCount(), before);
    Object* spoken = nullptr;
    // The method handle is Animal's while the target is a Dog. "Woof" shows that this form of
    // invoke resolves virtual methods too.
    EXPECT_TRUE(RuntimeInvokeInto(ClassGetMethodFromName(c.animal, "Speak", 0), ObjectNew(c.dog), nullptr, &spoken, sizeof spoken, &exception));
    EXPECT_EQ(InvokeText(spoken), "Woof");
    // A result larger than the caller's room is cut to it.
    int16_t low = 0;
    // Only two bytes of the four-byte result fit. On a little-endian machine those are the low
    // ones, so 24 survives.
    EXPECT_TRUE(RuntimeInvokeInto(ClassGetMethodFromName(c.animal, "Twice", 1), nullptr, twiceArgs, &low, sizeof low, &exception));
    EXPECT_EQ(low, 24);

    // A failure goes to the slot (the result untouched), or without one to the caller.
    String* message = StringNew("no");
    void* failArgs[] = {message};
    Method* fail = ClassGetMethodFromName(c.animal, "Fail", 1);
    // Starts as a known non-null reference, so a result written on the failure path, even a null,
    // would be noticed.
    Object* untouched = receiver;
    EXPECT_FALSE(RuntimeInvokeInto(fail, ObjectNew(c.animal), failArgs, &untouched, sizeof untouched, &exception));
    EXPECT_EQ(ExceptionClassName(exception), "ArgumentException");
    EXPECT_EQ(untouched, receiver);
    // The slot still holds the previous ArgumentException. The different class name expected next
    // proves that it was overwritten.
    EXPECT_FALSE(RuntimeInvokeInto(fail, nullptr, failArgs, &untouched, sizeof untouched, &exception));
    EXPECT_EQ(ExceptionClassName(exception), "NullReferenceException");
    // With no slot to fill, the same failure surfaces as a C++ Raised, and the call does not
    // return false.
    EXPECT_THROW((void)RuntimeInvokeInto(fail, ObjectNew(c.animal), failArgs, &untouched, sizeof untouched, nullptr), Raised);
}

TEST(ManagedInvoke, InstanceMethodsOfValueTypesRunOnUnboxedMemory)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    fixtures::Vector3 vector{1, 2, 3};
    fixtures::Vector3 other{4, 5, 6};
    void* dotArgs[] = {&other};
    Object* exception = nullptr;
    // For a value type the target is the address of the bare struct, not a box. Dot gives 1*4 +
    // 2*5 + 3*6 = 32.
    Object* dot = RuntimeInvoke(ClassGetMethodFromName(c.vector3, "Dot", 1), &vector, dotArgs, &exception);
    EXPECT_EQ(*static_cast<float*>(ObjectUnbox(dot)), 32.0f);
    float factor = 2;
    void* scaleArgs[] = {&factor};
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(c.vector3, "Scale", 1), &vector, scaleArgs, &exception), nullptr);
    // Scale changed the caller's own struct in place, from 2 to 4.
    EXPECT_EQ(vector.y, 4.0f);
    // A boxed value is the same memory 16 bytes in.
    Object* box = ValueBox(c.vector3, &vector);
    // The box was filled from the already scaled vector {2, 4, 6}, so this second scaling takes y
    // from 4 to 8.
    RuntimeInvoke(ClassGetMethodFromName(c.vector3, "Scale", 1), ObjectUnbox(box), scaleArgs, &exception);
    EXPECT_EQ(static_cast<fixtures::Vector3*>(ObjectUnbox(box))->y, 8.0f);
}

TEST(ManagedInvoke, VirtualAndInterfaceMethodsResolveOnTheObject)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* dog = ObjectNew(c.dog);
    Object* animal = ObjectNew(c.animal);
    Method* speak = ClassGetMethodFromName(c.animal, "Speak", 0);
    // Resolving on a Dog gives a method owned by Dog; on a plain Animal it gives back the very
    // handle that was passed in.
    EXPECT_EQ(MethodGetClass(ObjectGetVirtualMethod(dog, speak)), c.dog);
    EXPECT_EQ(ObjectGetVirtualMethod(animal, speak), speak);
    Method* add = ClassGetMethodFromName(c.animal, "Add", 2);
    EXPECT_EQ(ObjectGetVirtualMethod(dog, add), add);  // not virtual
    Object* exception = nullptr;
    EXPECT_EQ(InvokeText(RuntimeInvoke(speak, dog, nullptr, &exception)), "Woof");

    Class* enumeratorClass = GetCoreClass("System.Collections", "IEnumerator");
    // The handle belongs to the interface and has no body of its own. ObjectGetVirtualMethod maps
    // it to Counter's implementation.
    Method* moveNext = ClassGetMethodFromName(enumeratorClass, "MoveNext", 0);
    Method* current = ClassGetMethodFromName(enumeratorClass, "get_Current", 0);
    Object* counter = ObjectNew(c.counter);
    static_cast<fixtures::Counter*>(counter)->m_Limit = 3;
    Method* moveNextImpl = ObjectGetVirtualMethod(counter, moveNext);
    Method* currentImpl = ObjectGetVirtualMethod(counter, current);
    EXPECT_EQ(MethodGetClass(moveNextImpl), c.counter);
    EXPECT_STREQ(MethodGetName(currentImpl), "System.Collections.IEnumerator.get_Current");  // explicit implementation
    int32_t sum = 0;
    int steps = 0;
    // Only true steps enter the body, so limit 3 gives 3 steps and the sum 1 + 2 + 3 = 6.
    while (*static_cast<bool*>(ObjectUnbox(RuntimeInvoke(moveNextImpl, counter, nullptr, &exception))))
    {
        sum += *static_cast<int32_t*>(ObjectUnbox(RuntimeInvoke(currentImpl, counter, nullptr, &exception)));
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(sum, 6);
    // Invoking the interface method itself finds the implementation too.
    static_cast<fixtures::Counter*>(counter)->m_Current = 0;
    // The reset above is needed because the loop left m_Current at 4, past the limit; without it
    // MoveNext would return false.
    EXPECT_TRUE(*static_cast<bool*>(ObjectUnbox(RuntimeInvoke(moveNext, counter, nullptr, &exception))));
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedInvoke, ExceptionsAreCaughtInTheSlotAtTheInvokeBoundary)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* animal = ObjectNew(c.animal);
    String* message = StringNew("bad %s %d");  // taken literally, never as a format
    void* args[] = {message};
    Object* exception = nullptr;
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(c.animal, "Fail", 1), animal, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "ArgumentException");
    EXPECT_TRUE(StringEquals(ExceptionGetMessage(exception), "bad %s %d"));
    // The cast relies on the class name checked two lines earlier; another exception class need
    // not have m_ParamName.
    EXPECT_TRUE(StringEquals(static_cast<ArgumentException*>(exception)->m_ParamName, "message"));

    // Thrown two calls deep, through a nested invoke without a slot.
    exception = nullptr;
    // The slot was cleared first, so the exception seen here comes from this call. It passes
    // through FailTwoDeep's C++ frame before this outer invoke catches it.
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(c.animal, "FailTwoDeep", 1), animal, args, &exception), nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "ArgumentException");

    // A null target of an instance method.
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(c.animal, "Add", 2), nullptr, args, &exception), nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "NullReferenceException");

    // Without a slot the exception goes on as a C++ throw.
    EXPECT_THROW(RuntimeInvoke(ClassGetMethodFromName(c.animal, "Fail", 1), animal, args, nullptr), Raised);

    // An abstract method with no implementation on the object.
    Method* moveNext = ClassGetMethodFromName(GetCoreClass("System.Collections", "IEnumerator"), "MoveNext", 0);
    // Animal does not implement IEnumerator, so no body can be found for the interface method and
    // the lookup failure arrives in the slot.
    EXPECT_EQ(RuntimeInvoke(moveNext, animal, nullptr, &exception), nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "MissingMethodException");
}

// Unlike RuntimeInvoke, the converting form takes an array of objects with its length. Value types
// arrive boxed, so their types and number can be checked against the parameters.
TEST(ManagedInvoke, ConvertingInvokeTakesBoxedValuesAndRejectsMismatches)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* animal = ObjectNew(c.animal);
    Class* int32 = GetCoreClass("System", "Int32");
    const int32_t two = 2, three = 3;
    Object* args[] = {ValueBox(int32, &two), ValueBox(int32, &three)};
    Object* exception = nullptr;
    Object* sum = RuntimeInvokeConverting(ClassGetMethodFromName(c.animal, "Add", 2), animal, args, 2, &exception);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(sum)), 5);

    struct Case { Object* first; int count; const char* exception; };
    const double real = 2;
    // Each row breaks one thing: a Double where an Int32 is wanted, a string that is not parsed as
    // a number, and a correct first argument with too small a count.
    const Case cases[] = {
        {ValueBox(GetCoreClass("System", "Double"), &real), 2, "ArgumentException"},
        {StringNew("2"), 2, "ArgumentException"},
        {args[0], 1, "ArgumentException"},
    };
    for (const Case& test : cases)
    {
        // The second argument is valid in each row, so a failure comes from the first one or from
        // the count.
        Object* callArgs[] = {test.first, args[1]};
        EXPECT_EQ(RuntimeInvokeConverting(ClassGetMethodFromName(c.animal, "Add", 2), animal, callArgs, test.count, &exception), nullptr);
        EXPECT_EQ(ExceptionClassName(exception), test.exception);
    }
}

// The steps build on one another: each registration changes the process-wide table that the next
// check reads, so they cannot be reordered.
TEST(ManagedInternalCalls, BoundByFullNameCachedReplacedAndRetriedWhenMissing)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* animal = ObjectNew(c.animal);
    Method* callPoke = ClassGetMethodFromName(c.animal, "CallPoke", 1);
    int32_t value = 5;
    void* args[] = {&value};
    Object* exception = nullptr;
    // The table is the process's: on leaving, both names go back to holding nothing, so a repeated
    // run finds the call missing again.
    struct ClearPoke
    {
        // A destructor does the cleanup because a failed ASSERT returns from the test early, and
        // statements at its end would be skipped.
        ~ClearPoke()
        {
            AddInternalCall("Fixtures.Animal::INTERNAL_Poke(System.Int32)", nullptr);
            AddInternalCall("Fixtures.Animal::INTERNAL_Poke", nullptr);
        }
    } clearPoke;

    // Missing: MissingMethodException naming the call, and no binding is kept.
    EXPECT_EQ(RuntimeInvoke(callPoke, animal, args, &exception), nullptr);
    ASSERT_EQ(ExceptionClassName(exception), "MissingMethodException");
    EXPECT_NE(InvokeText(ExceptionGetMessage(exception)).find("Fixtures.Animal::INTERNAL_Poke"), std::string::npos);

    // Registered without the parameter list: found by the name cut at "(".
    AddInternalCall("Fixtures.Animal::INTERNAL_Poke", reinterpret_cast<const void*>(&PokeDoubles));
    // The full name has no entry of its own at this point, so the lookup falls back to the part
    // before the parenthesis.
    EXPECT_EQ(LookupInternalCall("Fixtures.Animal::INTERNAL_Poke(System.Int32)"), reinterpret_cast<const void*>(&PokeDoubles));
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(RuntimeInvoke(callPoke, animal, args, &exception))), 10);
    // The first call left the binding in CallPoke's static slot; this second one shows that the
    // kept binding gives the same answer.
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(RuntimeInvoke(callPoke, animal, args, &exception))), 10);

    // Registering again replaces it, also for the member that had bound it.
    AddInternalCall("Fixtures.Animal::INTERNAL_Poke", reinterpret_cast<const void*>(&PokeTriples));
    // 5 * 3 = 15. A slot that held on to the first function would still return 10.
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(RuntimeInvoke(callPoke, animal, args, &exception))), 15);

    // The exact name wins over the cut one; raising inside reaches the caller's slot.
    AddInternalCall("Fixtures.Animal::INTERNAL_Poke(System.Int32)", reinterpret_cast<const void*>(&PokeRaises));
    // The tripling function is still registered under the short name, so a result of 15 here would
    // mean that the short name had won.
    EXPECT_EQ(RuntimeInvoke(callPoke, animal, args, &exception), nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "InvalidOperationException");
    EXPECT_TRUE(StringEquals(ExceptionGetMessage(exception), "poked"));
    // A plain lookup reports an unknown name with null and raises nothing; the exception seen
    // earlier came from invoking through the slot.
    EXPECT_EQ(LookupInternalCall("Fixtures.Animal::Missing"), nullptr);
}

TEST(ManagedExceptions, CreatedByClassNameAndSpecialForms)
{
    struct Case { Object* exception; const char* className; const char* message; };
    // A name that does not exist and a name that is not an exception class both fall back to
    // System.Exception and keep their message. "engine %d" has to come back unchanged, which shows
    // that it is not treated as a format.
    const Case cases[] = {
        {ExceptionNewByName(nullptr, "System", "IndexOutOfRangeException", "index"), "IndexOutOfRangeException", "index"},
        {ExceptionNewByName(GetCoreImage(), "System", "NoSuchException", "fallback"), "Exception", "fallback"},
        {ExceptionNewByName(GetCoreImage(), "System", "String", "not an exception"), "Exception", "not an exception"},
        {ExceptionNewVelto("engine %d"), "VeltoException", "engine %d"},
        {ExceptionNewArgumentNull("target"), "ArgumentNullException", "Value cannot be null."},
        {ExceptionNew(GetCoreClass("System", "InvalidCastException"), "cast"), "InvalidCastException", "cast"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.className);
        ASSERT_NE(test.exception, nullptr);
        EXPECT_EQ(ExceptionClassName(test.exception), test.className);
        EXPECT_TRUE(StringEquals(ExceptionGetMessage(test.exception), test.message));
        EXPECT_TRUE(ObjectIsInstanceOf(test.exception, GetCoreClass("System", "Exception")));
    }
    // This and the next two checks pick rows by position: 3 is the engine exception and 4 the null
    // argument. A row inserted before them would shift these indexes.
    EXPECT_STREQ(ClassGetNamespace(ObjectGetClass(cases[3].exception)), "VeltoEngine");
    EXPECT_TRUE(StringEquals(static_cast<ArgumentException*>(cases[4].exception)->m_ParamName, "target"));
    // ArgumentNullException derives from ArgumentException, which is also what makes the
    // m_ParamName cast above valid.
    EXPECT_TRUE(ObjectIsInstanceOf(cases[4].exception, GetCoreClass("System", "ArgumentException")));

    // Created now, raised later; the inner exception is kept.
    Object* inner = ExceptionNew(GetCoreClass("System", "FormatException"), "inner");
    Object* outer = ExceptionNew(nullptr, "outer");
    ExceptionSetInner(outer, inner);
    try
    {
        RaiseException(outer);
    }
    catch (const Raised& raised)
    {
        // The very object created earlier comes out of the throw, not a copy, so an inner
        // exception attached before raising is still there.
        EXPECT_EQ(raised.GetException(), outer);
        EXPECT_EQ(ExceptionGetInner(raised.GetException()), inner);
    }
    try
    {
        RaiseArgumentNull("value");
    }
    catch (const Raised& raised)
    {
        EXPECT_EQ(ExceptionClassName(raised.GetException()), "ArgumentNullException");
    }
}
