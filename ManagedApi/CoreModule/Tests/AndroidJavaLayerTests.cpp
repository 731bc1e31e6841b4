// The lower half of the Java interop layer over the scripted Java world: the exception check after
// each call, signatures and argument conversion, and member resolution through the reflection
// bridge with the plain lookup as fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/AndroidJavaApi.h"
#include "ManagedApi/CoreModule/Tests/AndroidJavaWorld.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using javaworld::World;

namespace
{
    managed::Class* LayerCore(const char* name) { return managed::GetCoreClass("System", name); }
    template <class T>
    managed::Object* LayerBoxed(const char* type, T value)
    {
        return managed::ValueBox(LayerCore(type), &value);
    }
    managed::Array* LayerArgs(std::initializer_list<managed::Object*> values)
    {
        managed::Array* args = managed::ArrayNew(LayerCore("Object"), values.size());
        size_t i = 0;
        for (managed::Object* value : values)
            managed::ArraySetRef(args, i++, value);
        return args;
    }
    std::string LayerText(managed::String* text) { return coremoduletests::Text(text); }

    // The exception's stack-trace property, through its class's own override.
    std::string LayerStackTrace(managed::Object* exception)
    {
        managed::Method* property = managed::ObjectGetVirtualMethod(exception, managed::ClassGetMethodFromName(LayerCore("Exception"), "get_StackTrace", 0));
        managed::Object* failure = nullptr;
        managed::Object* trace = managed::RuntimeInvoke(property, exception, nullptr, &failure);
        EXPECT_EQ(nullptr, failure);
        return LayerText(static_cast<managed::String*>(trace));
    }

    class JavaLayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            javaworld::InstallWorld();
            world.ClearPending();
            world.ClearLog();
        }
        World& world = World::Get();
    };
}

// No pending exception: the check asks once and returns. A pending one is cleared before anything
// else reaches the Java side and becomes AndroidJavaCallException with the Java text, the Java trace
// leading the managed one, and the three references the check took released.
TEST_F(JavaLayerTest, ThePendingJavaExceptionBecomesAManagedOneAfterItIsCleared)
{
    AndroidJNIChecked_RaisePendingJavaException();
    EXPECT_EQ(std::vector<std::string>{"ExceptionOccurred"}, world.calls);

    managed::Method* check = managed::ClassGetMethodFromName(managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "AndroidJNIChecked"),
                                                             "RaisePendingJavaException", 0);
    ASSERT_NE(nullptr, check);
    for (const std::string javaTrace : {"\tat test.Worker.run(Worker.java:12)\n", ""})
    {
        SCOPED_TRACE(javaTrace);
        world.Throw("java/lang/IllegalStateException", "worker stopped", javaTrace);
        world.ClearLog();
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(check, nullptr, nullptr, &exception);
        ASSERT_NE(nullptr, exception);
        EXPECT_EQ(managed::ClassOf<AndroidJavaCallException>(), managed::ObjectGetClass(exception));
        EXPECT_EQ("java.lang.IllegalStateException: worker stopped", LayerText(managed::ExceptionGetMessage(exception)));
        const std::string managedTrace = LayerText(managed::ExceptionGetStackTrace(exception));
        EXPECT_NE(std::string::npos, managedTrace.find("RaisePendingJavaException"));
        EXPECT_EQ(javaTrace + managedTrace, LayerStackTrace(exception));

        EXPECT_FALSE(world.ExceptionPending());
        EXPECT_EQ(0, world.callsWhilePending);
        ASSERT_GE(world.calls.size(), 2u);
        EXPECT_EQ("ExceptionClear", world.calls[1]);
        EXPECT_EQ(3u, world.deletedLocal.size());  // the throwable and the two classes
    }
}

// A checked call runs the check whether the call returned or raised; a Java exception pending after
// a raising call replaces the first exception, else the first one continues.
TEST_F(JavaLayerTest, ACheckedCallChecksAlsoWhenTheCallRaises)
{
    world.AddClass("test/Faulty");
    bool alsoJava = false;
    const int method = world.AddMethod({"test/Faulty", "fail", "()I", true, true, [&](World& w, javaworld::ObjectId, const std::vector<jvalue>&) -> jvalue {
                                            if (alsoJava)
                                                w.Throw("java/lang/ArithmeticException", "divide by zero", "");
                                            managed::RaiseByName("System", "InvalidOperationException", "native side failed");
                                        }});
    const intptr_t klass = AndroidJNIChecked_FindClass(managed::StringNew("test/Faulty"));
    auto call = [&] { (void)AndroidJNIChecked_CallMethod(JavaKind::Int, true, klass, world.MethodID(method), managed::ArrayNew(managed::ClassOf<jvalue>(), 0)); };

    world.ClearLog();
    EXPECT_EQ("System.InvalidOperationException: native side failed", coremoduletests::RaisedBy(call));
    EXPECT_EQ("ExceptionOccurred", world.calls.back());

    alsoJava = true;
    EXPECT_EQ("VeltoEngine.AndroidJavaCallException: java.lang.ArithmeticException: divide by zero", coremoduletests::RaisedBy(call));
    EXPECT_FALSE(world.ExceptionPending());
    AndroidJNIChecked_DeleteLocalRef(klass);
}

// Releasing the zero reference makes no native call.
TEST_F(JavaLayerTest, ReleasingTheZeroReferenceMakesNoCall)
{
    AndroidJNIChecked_DeleteLocalRef(0);
    AndroidJNIChecked_DeleteGlobalRef(0);
    EXPECT_TRUE(world.calls.empty());
}

// Descriptors of values and types, one table; null and the wrapper type itself both give the root
// object; a wrapper of an object and a proxy ask the Java side for the class name.
TEST_F(JavaLayerTest, SignaturesFollowTheValueKinds)
{
    world.AddClass("test/Thing");
    world.AddClass("test/Listener");
    AndroidJavaInstance* thing = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(world.NewObject("test/Thing")));
    auto* proxy = static_cast<AndroidJavaProxy*>(managed::ObjectNew(managed::ClassOf<AndroidJavaProxy>()));
    AndroidJavaProxy_Construct(proxy, managed::StringNew("test.Listener"));
    managed::Array* jagged = managed::ArrayNew(managed::ArrayClassOf(LayerCore("Int32"), 1), 1);

    const struct
    {
        managed::Object* value;
        const char* expected;
    } rows[] = {
        {nullptr, "Ljava/lang/Object;"},
        {managed::ClassGetSystemType(managed::ClassOf<AndroidJavaInstance>()), "Ljava/lang/Object;"},
        {LayerBoxed("Int32", 1), "I"},
        {LayerBoxed("Boolean", true), "Z"},
        {LayerBoxed("Byte", uint8_t(1)), "B"},
        {LayerBoxed("Int16", int16_t(1)), "S"},
        {LayerBoxed("Int64", int64_t(1)), "J"},
        {LayerBoxed("Single", 1.0f), "F"},
        {LayerBoxed("Double", 1.0), "D"},
        {LayerBoxed("Char", u'c'), "C"},
        {LayerBoxed("UInt32", 1u), ""},
        {managed::StringNew("s"), "Ljava/lang/String;"},
        {managed::ClassGetSystemType(managed::ClassOf<AndroidJavaType>()), "Ljava/lang/Class;"},
        {managed::ArrayNew(LayerCore("String"), 0), "[Ljava/lang/String;"},
        {jagged, "[[I"},
        {thing, "Ltest/Thing;"},
        {proxy, "Ltest/Listener;"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.expected, LayerText(AndroidJNIHelper_BuildSignature(row.value)));
    }
    EXPECT_EQ("(IZLjava/lang/String;)V", LayerText(AndroidJNIHelper_BuildVoidSignature(LayerArgs({LayerBoxed("Int32", 1), LayerBoxed("Boolean", true), managed::StringNew("s")}))));

    // Refused: a two-dimensional array and a type no row takes, both naming the type.
    EXPECT_NE(std::string::npos, coremoduletests::RaisedBy([] {
                                     (void)AndroidJNIHelper_BuildSignature(managed::ClassGetSystemType(managed::ArrayClassOf(LayerCore("Int32"), 2)));
                                 }).find("System.Exception: JNI: System.Array in n dimensions"));
    EXPECT_NE(std::string::npos, coremoduletests::RaisedBy([] { (void)AndroidJNIHelper_BuildSignature(managed::ObjectNew(LayerCore("Object"))); }).find("System.Object"));
    AndroidJavaInstance_Dispose(thing);
}

// One jvalue per argument: primitives bit for bit (a byte's bits kept), another primitive left zero,
// strings as new local references released afterwards, a class wrapper as its class reference; an
// unsupported argument is refused before any Java call.
TEST_F(JavaLayerTest, ArgumentsBecomeJvaluesAndTheirTemporaryReferencesAreReleased)
{
    world.AddClass("test/Thing");
    AndroidJavaType* type = AndroidJavaInstance_WrapLocalType(world.FindClass("test/Thing"));
    managed::Array* args = LayerArgs({LayerBoxed("Int32", -7), LayerBoxed("Byte", uint8_t(200)), LayerBoxed("UInt32", 99u), managed::StringNew("hello"), type, nullptr, LayerBoxed("Double", 0.5)});
    world.ClearLog();
    managed::Array* jniArgs = AndroidJNIHelper_BuildJniArgs(args);
    auto slot = [&](size_t i) { return *static_cast<const jvalue*>(managed::ArrayElementAddress(jniArgs, sizeof(jvalue), i)); };
    ASSERT_EQ(7u, managed::ArrayGetLength(jniArgs));
    EXPECT_EQ(-7, slot(0).i);
    EXPECT_EQ(-56, slot(1).b);
    EXPECT_EQ(0, slot(2).j);
    EXPECT_EQ("hello", world.Text(world.Resolve(slot(3).l)));
    EXPECT_EQ(world.ClassObject("test/Thing"), world.Resolve(slot(4).l));
    EXPECT_EQ(AndroidJavaInstance_GetRawClass(type), slot(4).l);
    EXPECT_EQ(0, slot(5).l);
    EXPECT_EQ(0.5, slot(6).d);

    world.ClearLog();
    AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
    EXPECT_EQ(std::multiset<intptr_t>{slot(3).l}, world.deletedLocal);  // the wrapper's reference stays its own

    world.ClearLog();
    EXPECT_NE(std::string::npos, coremoduletests::RaisedBy([] { (void)AndroidJNIHelper_BuildJniArgs(LayerArgs({managed::ObjectNew(LayerCore("Object"))})); }).find("System.Object"));
    EXPECT_TRUE(world.calls.empty());
    AndroidJavaInstance_Dispose(type);
}

// Arrays of wrappers take the class shared by their non-null elements, else the root object class;
// unsupported primitive elements give zero without a call.
TEST_F(JavaLayerTest, AWrapperArrayTakesItsCommonClass)
{
    world.AddClass("test/Apple");
    world.AddClass("test/Pear");
    auto wrap = [&](const char* klass) { return AndroidJavaInstance_WrapLocalInstance(world.NewLocal(world.NewObject(klass))); };
    AndroidJavaInstance* apple = wrap("test/Apple");
    AndroidJavaInstance* otherApple = wrap("test/Apple");
    AndroidJavaInstance* pear = wrap("test/Pear");
    const struct
    {
        std::vector<AndroidJavaInstance*> elements;
        std::string elementClass;
    } rows[] = {
        {{apple, nullptr, apple}, "test/Apple"},
        {{apple, pear}, "java/lang/Object"},
        {{apple, otherApple}, "java/lang/Object"},  // class references are compared as handles
        {{nullptr, nullptr}, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.elementClass);
        managed::Array* array = managed::ArrayNew(managed::ClassOf<AndroidJavaInstance>(), row.elements.size());
        for (size_t i = 0; i < row.elements.size(); ++i)
            managed::ArraySetRef(array, i, row.elements[i]);
        const intptr_t javaArray = AndroidJNIHelper_ToJavaArray(array);
        EXPECT_EQ(row.elementClass, world.Object(world.Resolve(javaArray)).elementDescriptor);
        EXPECT_EQ(row.elements.size(), world.Object(world.Resolve(javaArray)).elements.size());
    }

    world.ClearLog();
    EXPECT_EQ(0, AndroidJNIHelper_ToJavaArray(managed::ArrayNew(LayerCore("UInt32"), 3)));
    EXPECT_TRUE(world.calls.empty());

    const intptr_t strings = AndroidJNIHelper_ToJavaArray(managed::ArrayNew(LayerCore("String"), 2));
    EXPECT_EQ("java/lang/String", world.Object(world.Resolve(strings)).elementDescriptor);
    for (AndroidJavaInstance* item : {apple, otherApple, pear})
        AndroidJavaInstance_Dispose(item);
}

// Reflection first; a member reflection misses is found by the plain lookup of the exact signature
// without an exception reaching the caller (static members through the static lookup); the
// reflected member is released; a member neither finds raises reflection's exception.
TEST_F(JavaLayerTest, MembersResolveThroughReflectionWithThePlainLookupAsFallback)
{
    world.AddClass("test/Members");
    const int reflected = world.AddMethod({"test/Members", "visible", "(I)V", false, true, {}});
    const int hidden = world.AddMethod({"test/Members", "hidden", "(I)V", false, false, {}});
    const int hiddenStatic = world.AddMethod({"test/Members", "hiddenStatic", "()J", true, false, {}});
    const int field = world.AddField({"test/Members", "count", "I", false, {}});
    const int hiddenConstructor = world.AddMethod({"test/Members", "<init>", "()V", false, false, {}});
    const intptr_t klass = world.FindClass("test/Members");
    auto name = [](const char* text) { return managed::StringNew(text); };

    EXPECT_EQ(world.MethodID(reflected), AndroidJNIHelper_ResolveMethodID(klass, name("visible"), name("(I)V"), false));
    ASSERT_EQ(1u, world.reflectedMembers.size());
    EXPECT_EQ(1u, world.deletedLocal.count(world.reflectedMembers[0]));
    EXPECT_EQ(world.FieldID(field), AndroidJNIHelper_ResolveFieldID(klass, name("count"), name("I"), false));
    EXPECT_EQ(1, std::count(world.calls.begin(), world.calls.end(), "FromReflectedField"));

    const struct
    {
        const char* name;
        const char* signature;
        bool isStatic;
        int method;
        const char* plainLookup;
    } fallbacks[] = {{"hidden", "(I)V", false, hidden, "GetMethodID"}, {"hiddenStatic", "()J", true, hiddenStatic, "GetStaticMethodID"}};
    for (const auto& row : fallbacks)
    {
        SCOPED_TRACE(row.name);
        world.ClearLog();
        EXPECT_EQ(world.MethodID(row.method), AndroidJNIHelper_ResolveMethodID(klass, name(row.name), name(row.signature), row.isStatic));
        EXPECT_FALSE(world.ExceptionPending());
        EXPECT_NE(world.calls.end(), std::find(world.calls.begin(), world.calls.end(), row.plainLookup));
        EXPECT_EQ(1, std::count(world.invocations.begin(), world.invocations.end(), "CallStaticObjectMethod com/velto/player/ReflectionBridge.findMethod"));
    }
    EXPECT_EQ(world.MethodID(hiddenConstructor), AndroidJNIHelper_ResolveConstructorID(klass, name("()V")));

    EXPECT_EQ(0, AndroidJNIHelper_ResolveMethodIDDirect(klass, name("missing"), name("()V"), false));
    EXPECT_EQ(0, AndroidJNIHelper_ResolveMethodIDDirect(klass, name("missing"), name("()V"), true));
    EXPECT_FALSE(world.ExceptionPending());
    EXPECT_EQ("VeltoEngine.AndroidJavaCallException: java.lang.NoSuchMethodException: test.Members.missing()V",
              coremoduletests::RaisedBy([&] { (void)AndroidJNIHelper_ResolveMethodID(klass, name("missing"), name("()V"), false); }));
    // A field neither finds: the plain lookup's own exception wins.
    EXPECT_EQ("VeltoEngine.AndroidJavaCallException: java.lang.NoSuchFieldError: missing",
              coremoduletests::RaisedBy([&] { (void)AndroidJNIHelper_ResolveFieldID(klass, name("missing"), name("I"), true); }));
    EXPECT_FALSE(world.ExceptionPending());
}

// Managed code reaches the same calls through AndroidJNI's members (each internal call beside its
// plain form) and AndroidJNIChecked's: the unchecked lookup of a missing class leaves the Java
// exception pending, the checked one raises it.
TEST_F(JavaLayerTest, TheManagedMembersReachTheCallsCheckedAndUnchecked)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    managed::Class* jni = managed::ClassFromName(image, "VeltoEngine", "AndroidJNI");
    managed::Class* checked = managed::ClassFromName(image, "VeltoEngine", "AndroidJNIChecked");
    const char* const plainNames[] = {
        "FindClass", "GetObjectClass", "NewObject", "NewGlobalRef", "DeleteGlobalRef", "DeleteLocalRef", "FromReflectedMethod", "FromReflectedField",
        "GetMethodID", "GetFieldID", "GetStaticMethodID", "GetStaticFieldID", "ExceptionOccurred", "ExceptionClear", "NewStringUTF", "GetStringUTFChars",
        "CallStringMethod", "CallObjectMethod", "CallIntMethod", "CallBooleanMethod", "CallShortMethod", "CallByteMethod", "CallCharMethod",
        "CallFloatMethod", "CallDoubleMethod", "CallLongMethod", "CallVoidMethod", "CallStaticStringMethod", "CallStaticObjectMethod",
        "CallStaticIntMethod", "CallStaticBooleanMethod", "CallStaticShortMethod", "CallStaticByteMethod", "CallStaticCharMethod",
        "CallStaticFloatMethod", "CallStaticDoubleMethod", "CallStaticLongMethod", "CallStaticVoidMethod", "SetStringField", "SetObjectField",
        "SetBooleanField", "SetByteField", "SetCharField", "SetShortField", "SetIntField", "SetLongField", "SetFloatField", "SetDoubleField",
        "GetStaticStringField", "GetStaticObjectField", "GetStaticBooleanField", "GetStaticByteField", "GetStaticCharField", "GetStaticShortField",
        "GetStaticIntField", "GetStaticLongField", "GetStaticFloatField", "GetStaticDoubleField", "ToBooleanArray", "ToByteArray", "ToCharArray",
        "ToShortArray", "ToIntArray", "ToLongArray", "ToFloatArray", "ToDoubleArray", "ToObjectArray", "FromBooleanArray", "FromByteArray",
        "FromCharArray", "FromShortArray", "FromIntArray", "FromLongArray", "FromFloatArray", "FromDoubleArray", "GetArrayLength", "NewObjectArray",
        "GetObjectArrayElement", "SetObjectArrayElement"};
    for (const char* name : plainNames)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(jni, name, -1)) << name;
    for (const char* name : {"FindClass", "NewObject", "CallObjectMethod", "GetStaticObjectField", "ToIntArray", "ToObjectArray", "NewObjectArray"})
    {
        managed::Method* internal = managed::ClassGetMethodFromName(jni, (std::string("INTERNAL_CALL_") + name).c_str(), -1);
        ASSERT_NE(nullptr, internal) << name;
        EXPECT_EQ(managed::MethodGetParamCount(managed::ClassGetMethodFromName(jni, name, -1)) + 1, managed::MethodGetParamCount(internal)) << name;
    }

    managed::String* missing = managed::StringNew("test/NotThere");
    void* args[] = {missing};
    managed::Object* failure = nullptr;
    managed::Object* handle = managed::RuntimeInvoke(managed::ClassGetMethodFromName(jni, "FindClass", 1), nullptr, args, &failure);
    EXPECT_EQ(nullptr, failure);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(nullptr, *static_cast<void* const*>(managed::ObjectUnbox(handle)));
    EXPECT_TRUE(world.ExceptionPending());
    world.ClearPending();

    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(checked, "FindClass", 1), nullptr, args, &failure);
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ(managed::ClassOf<AndroidJavaCallException>(), managed::ObjectGetClass(failure));
    EXPECT_FALSE(world.ExceptionPending());
}
