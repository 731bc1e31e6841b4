// Invoking a method by name with the default binder's argument conversions.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

using namespace managed;

namespace invoke_member_tests
{
    // Null until the contents registered by EnsureTarget have been declared, so each test calls
    // that first.
    Class* g_Target = nullptr;

    class Target : public Object
    {
    public:
        double Half(double value) { return value / 2; }
        int64_t Widen(int64_t value) { return value * 10; }
        String* Echo(String* text) { return text ? text : StringNew("null"); }
        int32_t Secret(int32_t value) { return value + 1; }
        static int32_t Twice(int32_t value) { return value * 2; }
        // Needs no return statement because RaiseByName leaves by throwing. It shows that an
        // exception from the method itself comes out with its own class, not as a binder failure.
        int32_t Refuse(int32_t) { RaiseByName("System", "InvalidOperationException", "refused"); }
    };

    // Declares no methods, so a method found on an instance of it was found by walking up to
    // Target.
    class DerivedTarget : public Target
    {
    };

    void DeclareTarget(Image* image)
    {
        auto target = DeclareClass<Target>(image, "Tests", "Target");
        g_Target = target;
        auto derived = DeclareClass<DerivedTarget>(image, "Tests", "DerivedTarget", target);
        target.Method<&Target::Half>("Half");
        target.Method<&Target::Widen>("Widen");
        target.Method<&Target::Echo>("Echo");
        target.Method<&Target::Secret>("Secret", kMethodPrivate);
        target.Method<&Target::Twice>("Twice");
        target.Method<&Target::Refuse>("Refuse");
        (void)derived;
    }

    // Both tests call this. The once flag keeps the image from being registered twice, whichever
    // test runs first and however often they are repeated.
    void EnsureTarget()
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterImageContents("InvokeMemberFixtures.dll", &DeclareTarget); });
    }

    // ValueBox reads the value through a plain pointer, so T must have exactly the size and type
    // of the named class. That is why the tables spell out int32_t(4) or uint8_t(200) instead of
    // bare literals.
    template <class T>
    Object* Box(const char* className, T value)
    {
        return ValueBox(GetCoreClass("System", className), &value);
    }

    // The result as text: a string, or the boxed number printed.
    std::string ResultText(Object* result)
    {
        // The leading letter records the boxed type, so a right number of the wrong type still
        // fails: "l70" is an Int64 and "i70" an Int32. Doubles print with six decimals, 2.5 as
        // "d2.500000". Other classes give just their name.
        if (!result)
            return "null";
        Class* klass = ObjectGetClass(result);
        const std::string name = ClassGetName(klass);
        if (name == "String")
        {
            char* text = StringToUtf8(static_cast<String*>(result));
            std::string copy(text);
            FreeText(text);
            return copy;
        }
        if (name == "Double")
            return "d" + std::to_string(*static_cast<double*>(ObjectUnbox(result)));
        if (name == "Int64")
            return "l" + std::to_string(*static_cast<int64_t*>(ObjectUnbox(result)));
        if (name == "Int32")
            return "i" + std::to_string(*static_cast<int32_t*>(ObjectUnbox(result)));
        return name;
    }
}

using namespace invoke_member_tests;

TEST(ManagedInvokeMember, ConvertsArgumentsTheWayTheDefaultBinderDoes)
{
    EnsureTarget();
    // Looked up by name because DeclareTarget keeps a handle for the base class only.
    Object* target = ObjectNew(ClassFromName(ClassGetImage(g_Target), "Tests", "DerivedTarget"));

    struct Case
    {
        const char* method;
        Object* argument;
        const char* expected;
    };
    // The expected numbers also show how a value was widened. Byte 200 stays unsigned and gives
    // 2000, where a signed reading would give -560; Char 'A' counts as its code 65 and gives 650.
    const Case cases[] = {
        {"Half", Box("Double", 5.0), "d2.500000"},
        {"Half", Box("Int32", int32_t(4)), "d2.000000"},        // Int32 widens to Double
        {"Half", Box("Single", 3.0f), "d1.500000"},             // Single widens to Double
        {"Half", Box("Int64", int64_t(9)), "d4.500000"},        // Int64 widens to Double
        {"Widen", Box("Int32", int32_t(-7)), "l-70"},           // Int32 widens to Int64
        {"Widen", Box("Byte", uint8_t(200)), "l2000"},
        {"Widen", Box("Char", char16_t(u'A')), "l650"},
        {"Echo", StringNew("text"), "text"},
        {"Echo", nullptr, "null"},                              // null passes for a reference
        {"Secret", Box("Int16", int16_t(41)), "i42"},           // non-public, found in the base class
    };
    for (const Case& c : cases)
    {
        Object* args[] = {c.argument};
        Object* exception = nullptr;
        // No class is passed, so the search has to start from the target object's own class,
        // DerivedTarget.
        Object* result = InvokeMember(nullptr, c.method, kBindingInvokeMemberDefault, target, args, 1, &exception);
        EXPECT_EQ(exception, nullptr) << c.method;
        EXPECT_EQ(ResultText(result), c.expected) << c.method << " with " << (c.argument ? ClassGetName(ObjectGetClass(c.argument)) : "null");
    }

    // Through System.Type.InvokeMember of the managed side, with an Object[] of arguments.
    Object* type = ClassGetSystemType(g_Target);
    // Five parameters select the overload that takes name, flags, binder, target and arguments.
    Method* typeInvoke = ClassGetMethodFromName(GetCoreClass("System", "Type"), "InvokeMember", 5);
    ASSERT_NE(typeInvoke, nullptr);
    Array* array = ArrayNew(GetCoreClass("System", "Object"), 1);
    array->Elements<Object*>()[0] = Box("Int32", int32_t(8));
    int32_t flags = kBindingInvokeMemberDefault;
    // RuntimeInvoke wants references as they are and value types by address, hence &flags beside
    // the bare string, target and array. The null is the binder, which asks for the default one.
    void* args[] = {StringNew("Half"), &flags, nullptr, target, array};
    Object* exception = nullptr;
    // The Type object is the target of this call, while the object to act on travels inside args.
    // Int32 8 widens to Double and is halved to 4.
    EXPECT_EQ(ResultText(RuntimeInvoke(typeInvoke, type, args, &exception)), "d4.000000");
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedInvokeMember, FailsWithTheExceptionThatNamesTheProblem)
{
    EnsureTarget();
    Object* target = ObjectNew(g_Target);

    struct Case
    {
        const char* method;
        Object* argument;  // nullptr with count 0: no arguments
        // Tells apart no argument and one null argument: "Half" with count 0 finds no method,
        // while "Widen" with count 1 finds it and then fails on converting null.
        int count;
        uint32_t flags;
        const char* exceptionClass;
    };
    // MissingMethodException means no candidate fitted the name, count and flags.
    // ArgumentException means the flags named no invoke or an argument could not be converted. The
    // last row got through to the method.
    const Case cases[] = {
        {"Missing", nullptr, 0, kBindingInvokeMemberDefault, "MissingMethodException"},
        {"Half", nullptr, 0, kBindingInvokeMemberDefault, "MissingMethodException"},          // wrong count
        {"Twice", Box("Int32", int32_t(1)), 1, kBindingInvokeMemberDefault, "MissingMethodException"},  // static, flags ask instance
        {"Secret", Box("Int32", int32_t(1)), 1, kBindingInvokeMethod | kBindingInstance | kBindingPublic, "MissingMethodException"},
        {"Secret", Box("Int64", int64_t(1)), 1, kBindingInvokeMemberDefault, "ArgumentException"},      // Int64 does not narrow
        {"Half", Box("Boolean", true), 1, kBindingInvokeMemberDefault, "ArgumentException"},
        {"Echo", Box("Int32", int32_t(1)), 1, kBindingInvokeMemberDefault, "ArgumentException"},        // no conversion to String
        {"Widen", nullptr, 1, kBindingInvokeMemberDefault, "ArgumentException"},                        // null for a value
        {"Half", Box("Double", 1.0), 1, kBindingInstance | kBindingPublic, "ArgumentException"},        // not an invoke
        {"Refuse", Box("Int32", int32_t(1)), 1, kBindingInvokeMemberDefault, "InvalidOperationException"},  // raised by the method
    };
    for (const Case& c : cases)
    {
        Object* args[] = {c.argument};
        Object* exception = nullptr;
        EXPECT_EQ(InvokeMember(g_Target, c.method, c.flags, target, args, c.count, &exception), nullptr) << c.method;
        // Stops here on null, because the next line reads the exception's class.
        ASSERT_NE(exception, nullptr) << c.method;
        EXPECT_EQ(std::string(ClassGetName(ObjectGetClass(exception))), c.exceptionClass) << c.method;
    }
    // Twice is found once the flags ask for static methods.
    Object* args[] = {Box("Int32", int32_t(21))};
    Object* exception = nullptr;
    // A static method takes no target, so null is passed, and the result 21 * 2 comes back as a
    // boxed Int32.
    Object* result = InvokeMember(g_Target, "Twice", kBindingInvokeMethod | kBindingStatic | kBindingPublic, nullptr, args, 1, &exception);
    EXPECT_EQ(ResultText(result), "i42");
}
