// The Java interop layer's typed members over doubles of the JNI calls: the result or field type
// picks one per-type call, an unmatched type raises naming it, converted arguments are released also
// when the call raises, and signatures are built from the arguments and the result type.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/AndroidJavaApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;

namespace
{
    // The per-type calls the doubles saw (the finaliser thread's releases are not recorded).
    std::vector<std::string> g_JniCalls;
    std::vector<intptr_t> g_DeletedLocal;
    bool g_RaiseInCall = false;
    void Record(const char* name)
    {
        if (!managed::IsFinalizerThread())
            g_JniCalls.emplace_back(name);
    }

    template <class R>
    R Answer();
    template <> int32_t Answer() { return 42; }
    template <> bool Answer() { return true; }
    template <> uint8_t Answer() { return 7; }
    template <> int16_t Answer() { return 12; }
    template <> int64_t Answer() { return 1234567890123; }
    template <> float Answer() { return 1.5f; }
    template <> double Answer() { return 2.25; }
    template <> char16_t Answer() { return u'J'; }
    template <> managed::String* Answer() { return managed::StringNew("text"); }

    template <class R, const char* Name>
    R CallDouble(intptr_t, intptr_t, managed::Array*)
    {
        Record(Name);
        if (g_RaiseInCall)
            managed::RaiseByName("System", "InvalidOperationException", "the Java side failed");
        return Answer<R>();
    }
    template <class R, const char* Name>
    R ReadDouble(intptr_t, intptr_t)
    {
        Record(Name);
        return Answer<R>();
    }
    template <const char* Name>
    void ObjectCallDouble(intptr_t, intptr_t, managed::Array*, intptr_t* result)
    {
        Record(Name);
        *result = 500;
    }
    template <const char* Name>
    void ObjectReadDouble(intptr_t, intptr_t, intptr_t* result)
    {
        Record(Name);
        *result = 500;
    }
    template <class T, const char* Name>
    void WriteDouble(intptr_t, intptr_t, T)
    {
        Record(Name);
    }
    void ToIntArray(managed::Array*, intptr_t* result)
    {
        Record("INTERNAL_CALL_ToIntArray");
        *result = 600;
    }
    void HandleOut(intptr_t, intptr_t* result) { *result = 900; }
    void StringHandle(managed::String*, intptr_t* result) { *result = 77; }
    void MemberID(intptr_t, managed::String*, managed::String*, intptr_t* result) { *result = 3; }
    void NoException(intptr_t* result) { *result = 0; }
    void DeleteLocal(intptr_t reference)
    {
        if (!managed::IsFinalizerThread())
            g_DeletedLocal.push_back(reference);
    }
    void DeleteGlobal(intptr_t) {}
    managed::Array* FromIntArray(intptr_t)
    {
        Record("FromIntArray");
        managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 2);
        static_cast<int32_t*>(managed::ArrayElementAddress(array, 4, 0))[1] = 9;
        return array;
    }

#define NAME(word) constexpr char k##word[] = #word;
    NAME(CallIntMethod) NAME(CallBooleanMethod) NAME(CallByteMethod) NAME(CallShortMethod) NAME(CallLongMethod) NAME(CallFloatMethod)
    NAME(CallDoubleMethod) NAME(CallCharMethod) NAME(CallStringMethod) NAME(INTERNAL_CALL_CallObjectMethod)
    NAME(CallStaticIntMethod) NAME(CallStaticBooleanMethod) NAME(CallStaticByteMethod) NAME(CallStaticShortMethod) NAME(CallStaticLongMethod)
    NAME(CallStaticFloatMethod) NAME(CallStaticDoubleMethod) NAME(CallStaticCharMethod) NAME(CallStaticStringMethod) NAME(INTERNAL_CALL_CallStaticObjectMethod)
    NAME(GetStaticIntField) NAME(GetStaticBooleanField) NAME(GetStaticByteField) NAME(GetStaticShortField) NAME(GetStaticLongField)
    NAME(GetStaticFloatField) NAME(GetStaticDoubleField) NAME(GetStaticCharField) NAME(GetStaticStringField) NAME(INTERNAL_CALL_GetStaticObjectField)
    NAME(SetIntField) NAME(SetBooleanField) NAME(SetByteField) NAME(SetShortField) NAME(SetLongField) NAME(SetFloatField) NAME(SetDoubleField)
    NAME(SetCharField) NAME(SetStringField) NAME(SetObjectField)
#undef NAME

    template <auto Function>
    void Add(const char* name)
    {
        managed::AddInternalCall((std::string("VeltoEngine.AndroidJNI::") + name).c_str(), reinterpret_cast<const void*>(Function));
    }

    void InstallDoubles()
    {
#define CALLS(word, type)                                                   \
    Add<&CallDouble<type, kCall##word##Method>>("Call" #word "Method");      \
    Add<&CallDouble<type, kCallStatic##word##Method>>("CallStatic" #word "Method"); \
    Add<&ReadDouble<type, kGetStatic##word##Field>>("GetStatic" #word "Field"); \
    Add<&WriteDouble<type, kSet##word##Field>>("Set" #word "Field");
        CALLS(Int, int32_t)
        CALLS(Boolean, bool)
        CALLS(Byte, uint8_t)
        CALLS(Short, int16_t)
        CALLS(Long, int64_t)
        CALLS(Float, float)
        CALLS(Double, double)
        CALLS(Char, char16_t)
        CALLS(String, managed::String*)
#undef CALLS
        Add<&ObjectCallDouble<kINTERNAL_CALL_CallObjectMethod>>("INTERNAL_CALL_CallObjectMethod");
        Add<&ObjectCallDouble<kINTERNAL_CALL_CallStaticObjectMethod>>("INTERNAL_CALL_CallStaticObjectMethod");
        Add<&ObjectReadDouble<kINTERNAL_CALL_GetStaticObjectField>>("INTERNAL_CALL_GetStaticObjectField");
        Add<&HandleOut>("INTERNAL_CALL_GetObjectClass");
        Add<&HandleOut>("INTERNAL_CALL_NewGlobalRef");
        Add<&StringHandle>("INTERNAL_CALL_NewStringUTF");
        Add<&MemberID>("INTERNAL_CALL_GetMethodID");
        Add<&MemberID>("INTERNAL_CALL_GetStaticMethodID");
        Add<&MemberID>("INTERNAL_CALL_GetFieldID");
        Add<&MemberID>("INTERNAL_CALL_GetStaticFieldID");
        Add<&NoException>("INTERNAL_CALL_ExceptionOccurred");
        Add<&DeleteLocal>("DeleteLocalRef");
        Add<&DeleteGlobal>("DeleteGlobalRef");
        Add<&FromIntArray>("FromIntArray");
        Add<&WriteDouble<intptr_t, kSetObjectField>>("SetObjectField");
        Add<&ToIntArray>("INTERNAL_CALL_ToIntArray");
    }

    managed::Class* Core(const char* name) { return managed::GetCoreClass("System", name); }

    // A value of the type for a field write: zero for primitives, text, a wrapper or an array.
    managed::Object* ValueOf(managed::Class* type)
    {
        if (managed::ClassIsPrimitive(type))
        {
            const uint64_t zero = 0;
            return managed::ValueBox(type, &zero);
        }
        if (type == Core("String"))
            return managed::StringNew("text");
        if (managed::ClassIsArray(type))
            return managed::ArrayNew(managed::ClassGetElementClass(type), 2);
        return type == managed::ClassOf<AndroidJavaType>() ? static_cast<managed::Object*>(AndroidJavaInstance_WrapLocalType(100))
                                                           : AndroidJavaInstance_WrapLocalInstance(100);
    }

    class JavaInteropTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallDoubles();
            g_JniCalls.clear();
            g_DeletedLocal.clear();
            g_RaiseInCall = false;
            wrapper = AndroidJavaInstance_WrapLocalInstance(100);
            g_JniCalls.clear();
            g_DeletedLocal.clear();
        }
        void TearDown() override { AndroidJavaInstance_Dispose(wrapper); }

        // The per-type calls made (calls, reads and array reads).
        static const std::vector<std::string>& TypedCalls() { return g_JniCalls; }

        AndroidJavaInstance* wrapper = nullptr;
    };
}

// Each of the twelve rows picks its own per-type call, for instance calls, static calls, static
// field reads and field writes alike, and converts the result to the requested type.
TEST_F(JavaInteropTest, TheDispatchTablePicksOnePerTypeCallForEachRow)
{
    struct Row
    {
        managed::Class* type;
        const char* word;  // "Object": the object operation
        std::function<void(managed::Object*)> check;
    };
    auto unboxed = [](auto expected) {
        return [expected](managed::Object* result) {
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(expected, *static_cast<const decltype(expected)*>(managed::ObjectUnbox(result)));
        };
    };
    auto ofClass = [](managed::Class* klass) {
        return [klass](managed::Object* result) {
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(klass, managed::ObjectGetClass(result));
        };
    };
    const std::vector<Row> rows = {
        {Core("Int32"), "Int", unboxed(int32_t(42))},
        {Core("Boolean"), "Boolean", unboxed(true)},
        {Core("Byte"), "Byte", unboxed(uint8_t(7))},
        {Core("Int16"), "Short", unboxed(int16_t(12))},
        {Core("Int64"), "Long", unboxed(int64_t(1234567890123))},
        {Core("Single"), "Float", unboxed(1.5f)},
        {Core("Double"), "Double", unboxed(2.25)},
        {Core("Char"), "Char", unboxed(u'J')},
        {Core("String"), "String", [](managed::Object* result) { EXPECT_TRUE(managed::StringEquals(static_cast<managed::String*>(result), "text")); }},
        {managed::ClassOf<AndroidJavaType>(), "Object", ofClass(managed::ClassOf<AndroidJavaType>())},
        {managed::ClassOf<AndroidJavaInstance>(), "Object", ofClass(managed::ClassOf<AndroidJavaInstance>())},
        {managed::ArrayClassOf(Core("Int32"), 1), "Object", ofClass(managed::ArrayClassOf(Core("Int32"), 1))},
    };
    for (const Row& row : rows)
    {
        const std::string word = row.word;
        const bool object = word == "Object";
        struct Member
        {
            std::string expected;
            std::function<managed::Object*()> run;
        };
        const Member members[] = {
            {object ? "INTERNAL_CALL_CallObjectMethod" : "Call" + word + "Method",
             [&] { return AndroidJavaInstance_Call(wrapper, row.type, managed::StringNew("get"), nullptr); }},
            {object ? "INTERNAL_CALL_CallStaticObjectMethod" : "CallStatic" + word + "Method",
             [&] { return AndroidJavaInstance_CallStatic(wrapper, row.type, managed::StringNew("get"), nullptr); }},
            {object ? "INTERNAL_CALL_GetStaticObjectField" : "GetStatic" + word + "Field",
             [&] { return AndroidJavaInstance_GetStatic(wrapper, row.type, managed::StringNew("value")); }},
            {object ? "SetObjectField" : "Set" + word + "Field",
             [&]() -> managed::Object* {
                 AndroidJavaInstance_Set(wrapper, row.type, managed::StringNew("value"), ValueOf(row.type));
                 return nullptr;
             }},
        };
        for (const Member& member : members)
        {
            SCOPED_TRACE(member.expected);
            g_JniCalls.clear();
            managed::Object* result = member.run();
            const bool write = member.expected.rfind("Set", 0) == 0;
            std::vector<std::string> expected{member.expected};
            if (managed::ClassIsArray(row.type))
                expected.insert(write ? expected.begin() : expected.end(), write ? "INTERNAL_CALL_ToIntArray" : "FromIntArray");
            EXPECT_EQ(expected, TypedCalls());
            if (!write)
                row.check(result);
            if (result != nullptr && managed::ObjectIsInstanceOf(result, managed::ClassOf<AndroidJavaInstance>()))
                AndroidJavaInstance_Dispose(static_cast<AndroidJavaInstance*>(result));
        }
    }

    // A primitive outside the eight rows makes no call and answers its default value.
    g_JniCalls.clear();
    managed::Object* pointer = AndroidJavaInstance_Call(wrapper, Core("IntPtr"), managed::StringNew("get"), nullptr);
    ASSERT_NE(nullptr, pointer);
    EXPECT_EQ(nullptr, *static_cast<void* const*>(managed::ObjectUnbox(pointer)));
    EXPECT_TRUE(TypedCalls().empty());
}

// A type no row takes raises an exception naming it, for calls, reads and writes.
TEST_F(JavaInteropTest, AnUnmatchedTypeRaisesNamingIt)
{
    managed::Class* unmatched = Core("Object");
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { (void)AndroidJavaInstance_Call(wrapper, unmatched, managed::StringNew("get"), nullptr); },
             [&] { (void)AndroidJavaInstance_GetStatic(wrapper, unmatched, managed::StringNew("value")); },
             [&] { AndroidJavaInstance_Set(wrapper, unmatched, managed::StringNew("value"), nullptr); },
             [&] { (void)AndroidJNIHelper_FromJavaArray(managed::ArrayClassOf(unmatched, 1), 5); }})
    {
        g_JniCalls.clear();
        EXPECT_NE(std::string::npos, coremoduletests::RaisedBy(run).find("System.Object"));
        EXPECT_TRUE(TypedCalls().empty());
    }
}

// The converted arguments (a string's local reference here) are released when the call returns and
// when it raises; the exception reaches the caller.
TEST_F(JavaInteropTest, TheArgumentArrayIsReleasedAlsoWhenTheCallRaises)
{
    managed::Array* args = managed::ArrayNew(Core("Object"), 1);
    managed::ArraySetRef(args, 0, managed::StringNew("argument"));
    (void)AndroidJavaInstance_Call(wrapper, Core("Int32"), managed::StringNew("take"), args);
    EXPECT_EQ(std::vector<intptr_t>{77}, g_DeletedLocal);

    g_DeletedLocal.clear();
    g_RaiseInCall = true;
    EXPECT_NE(std::string::npos, coremoduletests::RaisedBy([&] {
                                     (void)AndroidJavaInstance_Call(wrapper, Core("Int32"), managed::StringNew("take"), args);
                                 }).find("the Java side failed"));
    EXPECT_EQ(std::vector<intptr_t>{77}, g_DeletedLocal);
}

// "(" + each argument's descriptor + ")" + the result's descriptor.
TEST_F(JavaInteropTest, BuildSignatureWithReturnJoinsTheArgumentsAndTheResult)
{
    managed::Array* args = managed::ArrayNew(Core("Object"), 5);
    int32_t number = 1;
    managed::ArraySetRef(args, 0, managed::ValueBox(Core("Int32"), &number));
    managed::ArraySetRef(args, 1, managed::StringNew("s"));
    managed::ArraySetRef(args, 2, managed::ArrayNew(Core("Boolean"), 2));
    managed::ArraySetRef(args, 3, wrapper);
    EXPECT_TRUE(managed::StringEquals(AndroidJNIHelper_BuildSignatureWithReturn(Core("Double"), args),
                                      "(ILjava/lang/String;[ZLjava/lang/Object;Ljava/lang/Object;)D"));
    EXPECT_TRUE(managed::StringEquals(AndroidJNIHelper_BuildSignatureWithReturn(managed::ClassOf<AndroidJavaType>(), nullptr), "()Ljava/lang/Class;"));
}
