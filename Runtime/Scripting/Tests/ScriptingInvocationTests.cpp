/*
 * These tests exercise the argument buffer and the invocation object that carry native values into
 * managed methods and bring results back. An invocation gets its method first, by handle or by
 * names, then its arguments in parameter order, and is then run through one of the invoke calls. A
 * thrown exception comes back through an out slot, while a ScriptingLogCapture in scope collects
 * what was logged meanwhile. The managed side is observed through return values and through the
 * shared fixture State().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

using scripting_fixtures::Classes;
using scripting_fixtures::State;

// Scalars are stored inside the buffer, so their argument pointers aim at the buffer's own value
// slots. Objects and structs are passed by the pointer the caller gave. A copy must therefore
// redirect the first kind to its own slots and keep the second kind unchanged.
TEST(ScriptingArguments, CopiesPointAtTheirOwnSlotsAndKeepReferences)
{
    ScriptingArguments source;
    source.AddInt(41);
    source.AddBoolean(true);
    source.AddBoolean(true);
    ScriptingObjectPtr object = managed::ObjectNew(Classes().tagged);
    source.AddObject(object);
    // AddStruct keeps this address, as the check on the copy shows, so the variable has to outlive
    // both buffers.
    int32_t structValue = 5;
    source.AddStruct(&structValue);
    // 1 << 40 needs more than 32 bits, so a copy that moved only four bytes of the slot would be
    // caught.
    source.AddInt64(int64_t(1) << 40);
    // A boolean slot whose byte is 2 (not a canonical true) copies as false.
    reinterpret_cast<uint8_t&>(source.values[2]) = 2;

    ScriptingArguments copy(source);
    ASSERT_EQ(copy.GetCount(), 6);
    EXPECT_EQ(copy.arguments[0], &copy.values[0]);
    EXPECT_EQ(*static_cast<int32_t*>(copy.arguments[0]), 41);
    EXPECT_EQ(*static_cast<bool*>(copy.arguments[1]), true);
    EXPECT_EQ(*static_cast<bool*>(copy.arguments[2]), false);
    EXPECT_EQ(copy.arguments[3], object);
    EXPECT_EQ(copy.arguments[4], &structValue);
    EXPECT_EQ(*static_cast<int64_t*>(copy.arguments[5]), int64_t(1) << 40);
    // The slot number equals the argument number even after entries that use no slot: argument 5
    // lives in values[5], although arguments 3 and 4 point elsewhere.
    EXPECT_EQ(copy.arguments[5], &copy.values[5]);

    ScriptingArguments assigned;
    assigned = source;
    EXPECT_EQ(assigned.arguments[0], &assigned.values[0]);
    // Assigning through the reference makes source and target the same object. The pointer and the
    // value 41 must both survive that.
    const ScriptingArguments& self = assigned;
    assigned = self;
    EXPECT_EQ(*static_cast<int32_t*>(assigned.arguments[0]), 41);
}

// The buffer holds twelve arguments. Further adds must leave the count and the stored values alone
// and log one error each.
TEST(ScriptingArguments, AThirteenthArgumentIsRefusedWithAnError)
{
    ScriptingLogCapture log;
    // The second member lies behind the buffer in memory, so a write running past the buffer's end
    // would change the pattern.
    struct Guarded
    {
        ScriptingArguments arguments;
        int32_t after = 0x5A5A5A5A;
    } guarded;
    for (int i = 0; i < 12; ++i)
        guarded.arguments.AddInt(i);
    EXPECT_TRUE(log.entries.empty());
    // Three different add calls are tried on the full buffer, so the limit has to hold in each of
    // them and not just in AddInt.
    guarded.arguments.AddInt(12);
    guarded.arguments.AddString("thirteen");
    guarded.arguments.AddObject(nullptr);
    EXPECT_EQ(guarded.arguments.GetCount(), 12);
    EXPECT_EQ(guarded.after, 0x5A5A5A5A);
    EXPECT_EQ(*static_cast<int32_t*>(guarded.arguments.arguments[11]), 11);
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].mode, kError);
}

// Describe receives eleven arguments and leaves a text in State(), so one string comparison checks
// order and conversion together. The five-element array shows up as 5, the enum value as 7 and 1
// << 40 as 1099511627776.
TEST(ScriptingInvocation, PassesEveryArgumentKind)
{
    ScriptingInvocation invocation;
    invocation.InitWithClassAndMethodName(Classes().derived, "Describe");
    ASSERT_NE(invocation.method, nullptr);
    scripting_fixtures::Pair pair{3, 4};
    ScriptingArrayPtr array = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 5);
    ScriptingStringPtr out = nullptr;
    invocation.arguments.AddBoolean(true);
    invocation.arguments.AddInt(-7);
    invocation.arguments.AddFloat(2.5f);
    invocation.arguments.AddString("text");
    invocation.arguments.AddObject(managed::ObjectNew(Classes().tagged));
    invocation.arguments.AddStruct(&pair);
    invocation.arguments.AddArray(array);
    invocation.arguments.AddEnum(int32_t(scripting_fixtures::Mood::Angry));
    invocation.arguments.AddInt64(int64_t(1) << 40);
    invocation.arguments.AddNativePointer(reinterpret_cast<void*>(0x1234));
    // The address of the local is passed, so the managed method writes its string straight into
    // it. The local must stay in scope until the call has returned.
    invocation.arguments.AddOutArgument(&out);
    EXPECT_TRUE(invocation.CheckArgumentCount());
    ScriptingObjectPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(State().lastDescription, "1 -7 2.5 text Tagged 3,4 5 7 1099511627776 0x1234");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ScriptingStringToCoreString(out), "written");
}

// A throwing method yields the zero value of the return type and puts the exception in the slot.
// Callers have to look at the slot, because 0 or false alone could be a genuine result.
TEST(ScriptingInvocation, ExceptionsComeBackInTheSlotAndAreLoggedUnlessAsked)
{
    ScriptingServicesDouble services;
    services.members[kCoreExtractStringFromExceptionInternal] = Classes().extractString;
    ScriptingMethodPtr throwInt = ScriptingFindMethod(Classes().derived, "ThrowInt", 0);
    {
        ScriptingLogCapture log;
        ScriptingInvocation invocation(throwInt);
        // The ID travels with the invocation into the log entry, which is how a message can be
        // tied to an object.
        invocation.instanceID = 77;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_EQ(invocation.InvokeInt(&exception), 0);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, "boom");
        EXPECT_EQ(log.entries[0].instanceID, 77);
    }
    {
        ScriptingLogCapture log;
        ScriptingInvocation invocation(throwInt);
        // This only silences the log; the exception is still handed back in the slot.
        invocation.logException = false;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_EQ(invocation.InvokeInt(&exception), 0);
        EXPECT_NE(exception, nullptr);
        EXPECT_FALSE(invocation.InvokeBool(&exception));
        EXPECT_TRUE(log.entries.empty());
    }
    ScriptingInvocation answer(ScriptingFindMethod(Classes().derived, "Answer", 0));
    // The slot starts as a non-null dummy that must never be dereferenced. A successful call has
    // to overwrite it with null.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    EXPECT_EQ(answer.InvokeInt(&exception), 42);
    EXPECT_EQ(exception, nullptr);
    ScriptingInvocation isTrue(ScriptingFindMethod(Classes().derived, "IsTrue", 0));
    EXPECT_TRUE(isTrue.InvokeBool(&exception));
}

// Adjusting drops surplus arguments from the end but never fills in absent ones. It returns the
// method's parameter count, not the number of arguments left.
TEST(ScriptingInvocation, ArgumentCountsAreAdjustedAndChecked)
{
    ScriptingInvocation invocation(ScriptingFindMethod(Classes().base, "Pick", 1));
    invocation.arguments.AddInt(1);
    invocation.arguments.AddInt(2);
    invocation.arguments.AddInt(3);
    EXPECT_FALSE(invocation.CheckArgumentCount());
    EXPECT_EQ(invocation.AdjustArgumentsToMatchMethod(), 1);
    EXPECT_EQ(invocation.arguments.GetCount(), 1);
    EXPECT_TRUE(invocation.CheckArgumentCount());
    ScriptingObjectPtr exception = nullptr;
    // Of the values 1, 2 and 3 only the first was kept, so the result is 1.
    EXPECT_EQ(invocation.InvokeInt(&exception), 1);

    ScriptingInvocation two(ScriptingFindMethod(Classes().derived, "Pick", 2));
    two.arguments.AddInt(1);
    // One argument against two parameters: the return value is 2 while the buffer still holds 1,
    // so the call below is refused with null.
    EXPECT_EQ(two.AdjustArgumentsToMatchMethod(), 2);
    EXPECT_EQ(two.arguments.GetCount(), 1);
    EXPECT_EQ(two.InvokeChecked(nullptr), nullptr);
}

TEST(ScriptingInvocation, ANullMethodIsRefusedWithAnError)
{
    ScriptingLogCapture log;
    ScriptingInvocation invocation;
    invocation.InitWithNames("ScriptFixtures.dll", "ScriptTests", "Derived", "Ghost");
    EXPECT_EQ(invocation.method, nullptr);
    EXPECT_FALSE(invocation.CheckArgumentCount());
    // The dummy shows that the slot is cleared even though no method ran.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    EXPECT_EQ(invocation.InvokeChecked(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(log.Count("Failed to call function because it was null"), 2);
}

TEST(ScriptingInvocation, TheFallbackObjectIsTheTargetWhenNoObjectIsGiven)
{
    auto* tagged = managed::ObjectNew(Classes().tagged);
    int32_t tag = 31;
    // GetTag reads its field at byte 16 of the object, so the value is written there directly
    // without running a constructor. A changed field layout in the fixture class would break this
    // offset.
    std::memcpy(reinterpret_cast<char*>(tagged) + 16, &tag, sizeof tag);
    ScriptingMethodPtr getTag = ScriptingFindMethod(Classes().tagged, "GetTag", 0);
    ScriptingInvocation invocation;
    invocation.InitWithObjectAndMethod(nullptr, getTag);
    invocation.fallbackObject = tagged;
    ScriptingObjectPtr exception = nullptr;
    // No object was given at initialisation, so 31 can only come from the fallback object.
    EXPECT_EQ(invocation.InvokeInt(&exception), 31);

    // A static method through the object form with a null object runs as well.
    ScriptingInvocation staticCall;
    staticCall.InitWithObjectAndMethod(nullptr, ScriptingFindMethod(Classes().derived, "Answer", 0));
    staticCall.fallbackObject = tagged;
    EXPECT_EQ(staticCall.InvokeInt(&exception), 42);

    ScriptingInvocation byName;
    // Here the object supplies both the class to search by name and the target, so no fallback is
    // needed.
    byName.InitWithObjectAndMethodName(tagged, "GetTag");
    EXPECT_EQ(byName.InvokeInt(&exception), 31);
}

// With the second Invoke argument true, boxed objects are accepted where the method takes plain
// integers: 20 and 22 go in boxed and 42 comes out. The result is boxed too and has to be unboxed
// before it is read.
TEST(ScriptingInvocation, ConvertingInvokeTakesBoxedValues)
{
    ScriptingInvocation invocation(ScriptingFindMethod(Classes().derived, "Pick", 2));
    int32_t a = 20, b = 22;
    ScriptingClassPtr int32 = managed::GetCoreClass("System", "Int32");
    invocation.arguments.AddObject(managed::ValueBox(int32, &a));
    invocation.arguments.AddObject(managed::ValueBox(int32, &b));
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 42);
}
