/*
 * Runs the runtime support functions against the live managed runtime: reference comparison,
 * exception codes, formatting, delegate creation, the object stack and the epoch clock. Some are
 * called directly as C++ functions, others are looked up by name and go through RuntimeInvoke, the
 * way managed callers reach them. Where a call must fail, RaisedBy turns the managed exception
 * into text and the test compares the start of that text. The tests share the core module image
 * and the two helpers below, and none needs another to have run first.
 */
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace
{
    managed::Image* CoreModule() { return managed::ImageFromName("VeltoEngine.CoreModule.dll"); }

    // Allocates the object and runs its parameterless constructor. A constructor that raises is
    // reported by a non-fatal check, so the caller still gets the object and goes on.
    managed::Object* NewObjectOf(const char* nameSpace, const char* name)
    {
        managed::Object* exception = nullptr;
        managed::Object* object = managed::ObjectNewAndConstruct(managed::ClassFromName(CoreModule(), nameSpace, name), &exception);
        EXPECT_EQ(nullptr, exception);
        return object;
    }

    int32_t Twice(int32_t value) { return value * 2; }
    void Nothing() {}
}

TEST(RuntimeSupport, TrackedReferencesCompareByNativePointer)
{
    managed::Class* klass = managed::ClassOf<TrackedReference>();
    ASSERT_NE(nullptr, klass);
    // ObjectNew allocates without running a constructor, so all three start with no native
    // pointer; gone is left that way and must therefore compare as null from either side.
    auto* gone = static_cast<TrackedReference*>(managed::ObjectNew(klass));
    auto* first = static_cast<TrackedReference*>(managed::ObjectNew(klass));
    auto* second = static_cast<TrackedReference*>(managed::ObjectNew(klass));
    int native = 0;
    first->nativePointer = second->nativePointer = &native;
    EXPECT_TRUE(TrackedReference_op_Equality(gone, nullptr));
    EXPECT_TRUE(TrackedReference_op_Equality(nullptr, gone));
    EXPECT_TRUE(TrackedReference_op_Equality(nullptr, nullptr));
    EXPECT_FALSE(TrackedReference_op_Equality(first, nullptr));
    EXPECT_TRUE(TrackedReference_op_Equality(first, second));
    EXPECT_FALSE(TrackedReference_op_Equality(first, gone));
    EXPECT_TRUE(TrackedReference_Equals(first, second));
    // An unrelated object is taken as null: unequal to a live reference.
    EXPECT_FALSE(TrackedReference_Equals(first, managed::StringNew("x")));
    // The hash is the address cut to 32 bits, so on a 64-bit platform only the low half takes part
    // and the result may be negative.
    EXPECT_EQ(int32_t(reinterpret_cast<uintptr_t>(&native)), TrackedReference_GetHashCode(first));
}

TEST(RuntimeSupport, EngineExceptionsCarryTheirErrorCode)
{
    managed::Object* constructed = NewObjectOf("VeltoEngine", "VeltoException");
    managed::Method* hresult = managed::ClassGetMethodFromName(managed::ObjectGetClass(constructed), "get_HResult", 0);
    ASSERT_NE(nullptr, hresult);
    // The getter's int comes back boxed, which is why it is unboxed before the comparison.
    managed::Object* code = managed::RuntimeInvoke(hresult, constructed, nullptr, nullptr);
    EXPECT_EQ(-2147467261, *static_cast<int32_t*>(managed::ObjectUnbox(code)));
    EXPECT_NE("", coremoduletests::Text(managed::ExceptionGetMessage(constructed)));
    // The runtime's own engine exceptions too.
    EXPECT_EQ(-2147467261, static_cast<managed::Exception*>(managed::ExceptionNewVelto("failed"))->m_HResult);
}

TEST(RuntimeSupport, FormatPassesTheLibraryExceptionsThrough)
{
    managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
    managed::ArraySetRef(args, 0, managed::StringNew("a"));
    EXPECT_EQ("<a>", coremoduletests::Text(VeltoString_Format(managed::StringNew("<{0}>"), args)));
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with the exception's type name; the message after it is left open.
    EXPECT_EQ(0u, RaisedBy([&] { VeltoString_Format(nullptr, args); }).rfind("System.ArgumentNullException", 0));
    // The array holds one element, so 0 is the only valid index and {1} is out of range; the next
    // case leaves its brace unclosed.
    EXPECT_EQ(0u, RaisedBy([&] { VeltoString_Format(managed::StringNew("{1}"), args); }).rfind("System.FormatException", 0));
    EXPECT_EQ(0u, RaisedBy([&] { VeltoString_Format(managed::StringNew("{0"), args); }).rfind("System.FormatException", 0));
}

TEST(RuntimeSupport, CreateDelegateChecksTheSignature)
{
    managed::Image* image = CoreModule();
    // Declared once in the process: a repeated run finds the class with its methods.
    static managed::Method* twice = nullptr;
    static managed::Method* nothing = nullptr;
    if (twice == nullptr)
    {
        managed::Class* helpers = managed::DeclareDerivedClass(image, "Tests", "DelegateTargets", managed::GetCoreClass("System", "Object")).Get();
        managed::ClassBuilder<void> builder(helpers);
        twice = builder.Method<&Twice>("Twice").Get();
        nothing = builder.Method<&Nothing>("Nothing").Get();
    }

    managed::Class* int32 = managed::GetCoreClass("System", "Int32");
    // Func`2 takes an argument type and a result type, in that order; both are Int32 to match
    // Twice.
    managed::Class* const funcArguments[] = {int32, int32};
    managed::Class* func = managed::ClassInflate(managed::GetCoreClass("System", "Func`2"), funcArguments, 2);
    managed::Object* funcType = managed::ClassGetSystemType(func);
    managed::Object* actionType = managed::ClassGetSystemType(managed::GetCoreClass("System", "Action"));

    managed::Object* bound = DelegateUtility_CreateStaticDelegate(funcType, twice);
    ASSERT_NE(nullptr, bound);
    EXPECT_EQ(twice, DelegateUtility_GetMethodInfo(bound));
    int32_t value = 21;
    // A value-type argument is passed as the address of the value, and the result comes back
    // boxed: 21 goes in and Twice gives 42.
    void* args[] = {&value};
    EXPECT_EQ(42, *static_cast<int32_t*>(managed::ObjectUnbox(managed::DelegateInvoke(static_cast<managed::Delegate*>(bound), args, nullptr))));
    EXPECT_NE(nullptr, DelegateUtility_CreateStaticDelegate(actionType, nothing));

    struct Case
    {
        managed::Object* type;
        managed::Method* method;
    };
    // Each pair crosses the two targets: Action has no parameter or result to fit Twice, and Func
    // needs both, which Nothing lacks.
    const Case mismatches[] = {{actionType, twice}, {funcType, nothing}};
    for (const Case& c : mismatches)
        EXPECT_EQ(0u, RaisedBy([&] { DelegateUtility_CreateStaticDelegate(c.type, c.method); }).rfind("System.ArgumentException", 0));
    EXPECT_EQ(0u, RaisedBy([] { DelegateUtility_GetMethodInfo(nullptr); }).rfind("System.NullReferenceException", 0));
}

TEST(RuntimeSupport, ObjectStackAndEpochClock)
{
    managed::Object* stack = NewObjectOf("VeltoEngine", "ObjectStack");
    auto* items = static_cast<managed::StackObject*>(stack);
    ASSERT_NE(nullptr, items->m_Array);
    EXPECT_EQ(16u, managed::ArrayGetLength(items->m_Array));
    EXPECT_EQ(0, items->m_Size);
    managed::Class* klass = managed::ObjectGetClass(stack);
    managed::Object* pushed = managed::StringNew("top");
    // A reference argument is passed as the object pointer itself, not as the address of a
    // variable holding it.
    void* args[] = {pushed};
    managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, "Push", 1), stack, args, nullptr);
    EXPECT_EQ(pushed, managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, "Pop", 0), stack, nullptr, nullptr));

    const uint64_t epoch = EpochClock_get_epoch();
    // The low 62 bits hold the tick count and the top two the kind of time, so each part is masked
    // or shifted out before it is compared.
    EXPECT_EQ(621355968000000000ull, epoch & ((1ull << 62) - 1));
    EXPECT_EQ(1u, epoch >> 62);  // UTC
    EXPECT_GT(EpochClock_get_currentTime() & ((1ull << 62) - 1), epoch & ((1ull << 62) - 1));
}
