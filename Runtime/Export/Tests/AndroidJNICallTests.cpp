// VeltoEngine.AndroidJNI's and AndroidJNIHelper's calls on a platform without a Java virtual
// machine: every one of them is registered and answers its empty result.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
    using Ref = intptr_t;
    using Str = ScriptingStringPtr;
    using Arr = ScriptingArrayPtr;
    using Obj = ScriptingObjectPtr;

    // One row: the registered name and a check calling it through its own type.
    struct Row
    {
        std::string name;
        // Takes an untyped pointer so that calls of different signatures fit in one list; the
        // lambda inside restores the type.
        std::function<void(const void*)> check;
    };

    // Arguments that are not empty: handles and numbers 1, objects null (the calls must not read them).
    template <class A>
    A Arg()
    {
        // Pointer types need their own branch because A(1) would turn the number into the address
        // 1 instead of an object.
        if constexpr (std::is_pointer_v<A>)
            return nullptr;
        else
            return A(1);
    }

    // A call answering R's empty value.
    template <class R, class... A>
    Row Value(const char* name)
    {
        // The lambda captures nothing: the signature is fixed by the template arguments, so a row
        // can be copied and given another name.
        return {name, [](const void* function) {
                    // The types in R and A must match the registered function exactly, since
                    // calling through a different function type is undefined. The const_cast is
                    // needed because reinterpret_cast cannot remove const.
                    auto call = reinterpret_cast<R (*)(A...)>(const_cast<void*>(function));
                    // A void call has no result to compare, so returning normally is its whole
                    // check. For the rest, R{} is 0, false or 0.0 depending on the type.
                    if constexpr (std::is_void_v<R>)
                        call(Arg<A>()...);
                    else
                        EXPECT_EQ(R{}, call(Arg<A>()...));
                }};
    }
    template <class R, class... A>
    Row Null(const char* name)  // strings and managed arrays: null whatever the arguments
    {
        return {name, [](const void* function) {
                    auto call = reinterpret_cast<R (*)(A...)>(const_cast<void*>(function));
                    // Arguments are value-initialised here, so handles are 0 and objects null,
                    // whereas Value passes 1 for handles and numbers.
                    EXPECT_EQ(nullptr, call(A{}...));
                }};
    }
    // A call writing the handle 0 through its trailing out parameter.
    template <class... A>
    Row Handle(const char* name)
    {
        return {name, [](const void* function) {
                    // The out pointer is appended to the listed types: Handle<Ref, Str, Str> calls
                    // a function taking (Ref, Str, Str, Ref*).
                    auto call = reinterpret_cast<void (*)(A..., Ref*)>(const_cast<void*>(function));
                    // Starts nonzero so that a call which never writes its out parameter fails the
                    // check below.
                    Ref handle = 12345;
                    call(A{}..., &handle);
                    EXPECT_EQ(0, handle);
                }};
    }

    std::string J(const char* name) { return std::string("VeltoEngine.AndroidJNI::") + name; }

    // Builds the table of expected calls, grouped by signature. A row's template arguments are the
    // only statement of the call's type, so a changed native signature has to be changed here as
    // well.
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        // Keeps only the check of the row passed in and names it after the method, so one
        // signature can serve a whole list of names.
        auto add = [&](Row row, const char* method) { rows.push_back({J(method), row.check}); };
        // The two helper rows are pushed directly with full names, because add would put the
        // AndroidJNI class in front.
        rows.push_back(Value<void, bool>("VeltoEngine.AndroidJNIHelper::set_debug"));
        rows.push_back(Handle<Obj>("VeltoEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy"));

        for (const char* m : {"ExceptionClear"})
            add(Value<void>(""), m);
        for (const char* m : {"DeleteGlobalRef", "DeleteLocalRef"})
            add(Value<void, Ref>(""), m);
        for (const char* m : {"CallVoidMethod", "CallStaticVoidMethod"})
            add(Value<void, Ref, Ref, Arr>(""), m);
        add(Value<void, Ref, Ref, Str>(""), "SetStringField");
        add(Value<void, Ref, Ref, Ref>(""), "SetObjectField");
        // The setters differ in their last type, and Arg follows it: true for bool, 1 for int64_t,
        // 1.0 for double.
        add(Value<void, Ref, Ref, bool>(""), "SetBooleanField");
        add(Value<void, Ref, Ref, uint8_t>(""), "SetByteField");
        add(Value<void, Ref, Ref, char16_t>(""), "SetCharField");
        add(Value<void, Ref, Ref, int16_t>(""), "SetShortField");
        add(Value<void, Ref, Ref, int32_t>(""), "SetIntField");
        add(Value<void, Ref, Ref, int64_t>(""), "SetLongField");
        add(Value<void, Ref, Ref, float>(""), "SetFloatField");
        add(Value<void, Ref, Ref, double>(""), "SetDoubleField");
        add(Value<void, Ref, int32_t, Ref>(""), "SetObjectArrayElement");

        // Calls that produce a Java handle give it back through a pointer instead of a return
        // value; their names start with INTERNAL_CALL_.
        add(Handle<Str>(""), "INTERNAL_CALL_FindClass");
        for (const char* m : {"INTERNAL_CALL_FromReflectedMethod", "INTERNAL_CALL_FromReflectedField", "INTERNAL_CALL_NewGlobalRef",
                              "INTERNAL_CALL_GetObjectClass"})
            add(Handle<Ref>(""), m);
        // With an empty type list the function takes the out pointer alone.
        add(Handle<>(""), "INTERNAL_CALL_ExceptionOccurred");
        for (const char* m : {"INTERNAL_CALL_NewObject", "INTERNAL_CALL_CallObjectMethod", "INTERNAL_CALL_CallStaticObjectMethod"})
            add(Handle<Ref, Ref, Arr>(""), m);
        for (const char* m : {"INTERNAL_CALL_GetMethodID", "INTERNAL_CALL_GetFieldID", "INTERNAL_CALL_GetStaticMethodID", "INTERNAL_CALL_GetStaticFieldID"})
            add(Handle<Ref, Str, Str>(""), m);
        add(Handle<Str>(""), "INTERNAL_CALL_NewStringUTF");
        add(Handle<Ref, Ref>(""), "INTERNAL_CALL_GetStaticObjectField");
        for (const char* m : {"INTERNAL_CALL_ToBooleanArray", "INTERNAL_CALL_ToByteArray", "INTERNAL_CALL_ToCharArray", "INTERNAL_CALL_ToShortArray",
                              "INTERNAL_CALL_ToIntArray", "INTERNAL_CALL_ToLongArray", "INTERNAL_CALL_ToFloatArray", "INTERNAL_CALL_ToDoubleArray"})
            add(Handle<Arr>(""), m);
        add(Handle<Arr, Ref>(""), "INTERNAL_CALL_ToObjectArray");
        add(Handle<int32_t, Ref, Ref>(""), "INTERNAL_CALL_NewObjectArray");
        add(Handle<Ref, int32_t>(""), "INTERNAL_CALL_GetObjectArrayElement");

        // Strings and managed arrays come back as return values, so these rows compare with null
        // instead of reading an out parameter.
        add(Null<Str, Ref>(""), "GetStringUTFChars");
        for (const char* m : {"CallStringMethod", "CallStaticStringMethod"})
            add(Null<Str, Ref, Ref, Arr>(""), m);
        add(Null<Str, Ref, Ref>(""), "GetStaticStringField");
        for (const char* m : {"FromBooleanArray", "FromByteArray", "FromCharArray", "FromShortArray", "FromIntArray", "FromLongArray", "FromFloatArray",
                              "FromDoubleArray"})
            add(Null<Arr, Ref>(""), m);

        // Instance and static variants share a signature: two handles followed by the argument
        // array.
        for (const char* m : {"CallLongMethod", "CallStaticLongMethod"})
            add(Value<int64_t, Ref, Ref, Arr>(""), m);
        add(Value<int64_t, Ref, Ref>(""), "GetStaticLongField");
        for (const char* m : {"CallIntMethod", "CallStaticIntMethod"})
            add(Value<int32_t, Ref, Ref, Arr>(""), m);
        for (const char* m : {"CallBooleanMethod", "CallStaticBooleanMethod"})
            add(Value<bool, Ref, Ref, Arr>(""), m);
        for (const char* m : {"CallShortMethod", "CallStaticShortMethod"})
            add(Value<int16_t, Ref, Ref, Arr>(""), m);
        for (const char* m : {"CallByteMethod", "CallStaticByteMethod"})
            add(Value<uint8_t, Ref, Ref, Arr>(""), m);
        for (const char* m : {"CallCharMethod", "CallStaticCharMethod"})
            add(Value<char16_t, Ref, Ref, Arr>(""), m);
        add(Value<bool, Ref, Ref>(""), "GetStaticBooleanField");
        add(Value<uint8_t, Ref, Ref>(""), "GetStaticByteField");
        add(Value<char16_t, Ref, Ref>(""), "GetStaticCharField");
        add(Value<int16_t, Ref, Ref>(""), "GetStaticShortField");
        add(Value<int32_t, Ref, Ref>(""), "GetStaticIntField");
        add(Value<int32_t, Ref>(""), "GetArrayLength");
        for (const char* m : {"CallFloatMethod", "CallStaticFloatMethod"})
            add(Value<float, Ref, Ref, Arr>(""), m);
        for (const char* m : {"CallDoubleMethod", "CallStaticDoubleMethod"})
            add(Value<double, Ref, Ref, Arr>(""), m);
        add(Value<float, Ref, Ref>(""), "GetStaticFloatField");
        add(Value<double, Ref, Ref>(""), "GetStaticDoubleField");
        return rows;
    }
}

TEST(AndroidJNICalls, EveryCallIsRegisteredAndAnswersItsEmptyResult)
{
    const std::vector<Row> rows = Rows();
    std::set<std::string> names;
    for (const Row& row : rows)
    {
        // The checks do not know which row they belong to, so the trace adds the name to any
        // failure inside them.
        SCOPED_TRACE(row.name);
        // insert reports false for a name already present. Without this check a duplicate row
        // would show up only as a wrong total at the end.
        EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
        const void* function = managed::LookupInternalCall(row.name.c_str());
        // Stops the test at the first unregistered name, because the check would otherwise call a
        // null pointer.
        ASSERT_NE(nullptr, function);
        row.check(function);
    }
    // The rows add up as 17 void calls, 27 handle calls, 12 null results and 25 zero values, 81 in
    // all. Adding or removing a row means changing this number.
    EXPECT_EQ(81u, names.size());
}
