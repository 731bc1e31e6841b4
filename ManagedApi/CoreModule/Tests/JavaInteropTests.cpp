// The Java object wrappers and proxies over the scripted Java world: the typed members pick one
// per-type call for the result or field type, an unmatched type raises naming it, converted
// arguments are released also when the call raises; construction by class name, calls without
// result, disposal, and proxies and actions passed as arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/AndroidJavaApi.h"
#include "ManagedApi/CoreModule/Tests/AndroidJavaWorld.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using javaworld::ObjectId;
using javaworld::World;

namespace
{
    managed::Class* InteropCore(const char* name) { return managed::GetCoreClass("System", name); }
    template <class T>
    managed::Object* InteropBoxed(const char* type, T value)
    {
        return managed::ValueBox(InteropCore(type), &value);
    }
    managed::Array* InteropArgs(std::initializer_list<managed::Object*> values)
    {
        managed::Array* args = managed::ArrayNew(InteropCore("Object"), values.size());
        size_t i = 0;
        for (managed::Object* value : values)
            managed::ArraySetRef(args, i++, value);
        return args;
    }
    managed::String* InteropName(const char* text) { return managed::StringNew(text); }
    jvalue InteropRef(ObjectId id)
    {
        jvalue value{};
        value.l = id;
        return value;
    }
    managed::Class* InteropClass(const char* name) { return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", name); }

    class JavaInteropTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            javaworld::InstallWorld();
            world.ClearPending();
            world.ClearLog();
        }
        std::vector<std::string> TypedCalls(const std::vector<std::string>& names) const
        {
            std::vector<std::string> seen;
            for (const std::string& call : world.calls)
                if (std::find(names.begin(), names.end(), call) != names.end())
                    seen.push_back(call);
            return seen;
        }
        World& world = World::Get();
    };

    // test/Answers: per result type an instance and a static "get" taking one object, a static
    // field "value" to read and an instance one to write.
    struct AnswerRow
    {
        managed::Class* type;
        const char* word;  // the per-type word; "Object" for the object operation
        const char* descriptor;
        jvalue answer;
        std::function<void(managed::Object*)> check;
    };
}

// Each row picks its own per-type call, for instance calls, static calls, static field reads and
// field writes alike, and converts the result to the requested type.
TEST_F(JavaInteropTest, TheTypedMembersPickOnePerTypeCallForEachRow)
{
    auto number = [](auto value) {
        jvalue v{};
        std::memcpy(&v, &value, sizeof value);
        return v;
    };
    auto unboxed = [](auto expected) {
        return [expected](managed::Object* result) {
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(expected, *static_cast<const decltype(expected)*>(managed::ObjectUnbox(result)));
        };
    };
    world.AddClass("test/Answers");  // the class object answers the AndroidJavaType row
    const ObjectId text = world.NewString("text");
    const ObjectId object = world.NewObject("test/Answers");
    const ObjectId numbers = world.NewObject("[I");
    world.Object(numbers).values = {0, 9};
    const ObjectId answersClass = world.ClassObject("test/Answers");
    const std::vector<AnswerRow> rows = {
        {InteropCore("Int32"), "Int", "I", number(int32_t(42)), unboxed(int32_t(42))},
        {InteropCore("Boolean"), "Boolean", "Z", number(uint8_t(1)), unboxed(true)},
        {InteropCore("Byte"), "Byte", "B", number(uint8_t(7)), unboxed(uint8_t(7))},
        {InteropCore("Int16"), "Short", "S", number(int16_t(12)), unboxed(int16_t(12))},
        {InteropCore("Int64"), "Long", "J", number(int64_t(1234567890123)), unboxed(int64_t(1234567890123))},
        {InteropCore("Single"), "Float", "F", number(1.5f), unboxed(1.5f)},
        {InteropCore("Double"), "Double", "D", number(2.25), unboxed(2.25)},
        {InteropCore("Char"), "Char", "C", number(char16_t(u'J')), unboxed(u'J')},
        {InteropCore("String"), "String", "Ljava/lang/String;", InteropRef(text),
         [](managed::Object* result) { EXPECT_EQ("text", coremoduletests::Text(static_cast<managed::String*>(result))); }},
        {managed::ClassOf<AndroidJavaType>(), "Object", "Ljava/lang/Class;", InteropRef(answersClass),
         [&](managed::Object* result) {
             ASSERT_NE(nullptr, result);
             EXPECT_EQ(managed::ClassOf<AndroidJavaType>(), managed::ObjectGetClass(result));
             EXPECT_EQ(answersClass, world.Resolve(AndroidJavaInstance_GetRawClass(static_cast<AndroidJavaInstance*>(result))));
         }},
        {managed::ClassOf<AndroidJavaInstance>(), "Object", "Ljava/lang/Object;", InteropRef(object),
         [&](managed::Object* result) {
             ASSERT_NE(nullptr, result);
             EXPECT_EQ(managed::ClassOf<AndroidJavaInstance>(), managed::ObjectGetClass(result));
             EXPECT_EQ(object, world.Resolve(AndroidJavaInstance_GetRawObject(static_cast<AndroidJavaInstance*>(result))));
         }},
        {managed::ArrayClassOf(InteropCore("Int32"), 1), "Object", "[I", InteropRef(numbers),
         [](managed::Object* result) {
             ASSERT_NE(nullptr, result);
             auto* array = static_cast<managed::Array*>(result);
             ASSERT_EQ(2u, managed::ArrayGetLength(array));
             EXPECT_EQ(9, static_cast<const int32_t*>(managed::ArrayElementAddress(array, 4, 0))[1]);
         }},
    };
    // Scripted on every run: a repeated run replaces the members with ones answering its own objects.
    for (const AnswerRow& row : rows)
    {
        const std::string signature = std::string("(Ljava/lang/Object;)") + row.descriptor;
        const jvalue answer = row.answer;
        auto body = [answer](World&, ObjectId, const std::vector<jvalue>&) { return answer; };
        world.AddMethod({"test/Answers", "get", signature, false, true, body});
        world.AddMethod({"test/Answers", "get", signature, true, true, body});
        world.AddField({"test/Answers", "value", row.descriptor, true, answer});
        world.AddField({"test/Answers", "value", row.descriptor, false, {}});
    }
    AndroidJavaInstance* answers = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(object));

    for (const AnswerRow& row : rows)
    {
        const std::string word = row.word;
        const bool isObject = word == "Object";
        struct Member
        {
            std::string expected;  // the per-type call
            std::function<managed::Object*()> run;
        };
        const Member members[] = {
            {isObject ? "CallObjectMethod" : "Call" + word + "Method", [&] { return AndroidJavaInstance_Call(answers, row.type, InteropName("get"), nullptr); }},
            {isObject ? "CallStaticObjectMethod" : "CallStatic" + word + "Method", [&] { return AndroidJavaInstance_CallStatic(answers, row.type, InteropName("get"), nullptr); }},
            {isObject ? "GetStaticObjectField" : "GetStatic" + word + "Field", [&] { return AndroidJavaInstance_GetStatic(answers, row.type, InteropName("value")); }},
        };
        for (const Member& member : members)
        {
            SCOPED_TRACE(std::string(row.descriptor) + " " + member.expected);
            world.ClearLog();
            managed::Object* result = member.run();
            if (member.expected.rfind("GetStatic", 0) == 0)
                EXPECT_EQ(1u, world.CountCalls(member.expected));
            else
                EXPECT_EQ(member.expected + " test/Answers.get", world.invocations.back());
            EXPECT_EQ(managed::ClassIsArray(row.type) ? 1u : 0u, world.CountCalls("FromIntArray"));
            row.check(result);
            if (result != nullptr && managed::ObjectIsInstanceOf(result, managed::ClassOf<AndroidJavaInstance>()))
                AndroidJavaInstance_Dispose(static_cast<AndroidJavaInstance*>(result));
        }
    }
    AndroidJavaInstance_Dispose(answers);
}

// Field writes store the value in the Java object with the row's call; an array is converted first
// and its local reference released after the write.
TEST_F(JavaInteropTest, FieldWritesReachTheObject)
{
    world.AddClass("test/Fields");
    world.AddField({"test/Fields", "count", "I", false, {}});
    world.AddField({"test/Fields", "label", "Ljava/lang/String;", false, {}});
    world.AddField({"test/Fields", "numbers", "[I", false, {}});
    const ObjectId object = world.NewObject("test/Fields");
    AndroidJavaInstance* fields = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(object));

    AndroidJavaInstance_Set(fields, InteropCore("Int32"), InteropName("count"), InteropBoxed("Int32", 5));
    AndroidJavaInstance_Set(fields, InteropCore("String"), InteropName("label"), InteropName("five"));
    world.ClearLog();
    AndroidJavaInstance_Set(fields, managed::ArrayClassOf(InteropCore("Int32"), 1), InteropName("numbers"), managed::ArrayNew(InteropCore("Int32"), 3));
    EXPECT_EQ(5, world.Object(object).fields["count"].i);
    EXPECT_EQ("five", world.Text(ObjectId(world.Object(object).fields["label"].l)));
    const ObjectId numbers = ObjectId(world.Object(object).fields["numbers"].l);
    ASSERT_NE(0, numbers);
    EXPECT_EQ(3u, world.Object(numbers).values.size());
    EXPECT_EQ((std::vector<std::string>{"ToIntArray", "SetObjectField"}), TypedCalls({"ToIntArray", "SetObjectField"}));
    AndroidJavaInstance_Dispose(fields);
}

// A type no row takes raises an exception naming it, before any typed call.
TEST_F(JavaInteropTest, AnUnmatchedTypeRaisesNamingIt)
{
    world.AddClass("test/Plain");
    AndroidJavaInstance* plain = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(world.NewObject("test/Plain")));
    managed::Class* unmatched = InteropCore("Object");
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { (void)AndroidJavaInstance_Call(plain, unmatched, InteropName("get"), nullptr); },
             [&] { (void)AndroidJavaInstance_GetStatic(plain, unmatched, InteropName("value")); },
             [&] { AndroidJavaInstance_Set(plain, unmatched, InteropName("value"), nullptr); },
             [&] { (void)AndroidJNIHelper_FromJavaArray(managed::ArrayClassOf(unmatched, 1), 5); }})
    {
        world.ClearLog();
        EXPECT_NE(std::string::npos, coremoduletests::RaisedBy(run).find("System.Object"));
        EXPECT_TRUE(world.invocations.empty());
    }
    AndroidJavaInstance_Dispose(plain);
}

// The converted arguments (a string's local reference here) are released when the call returns and
// when it raises; the exception reaches the caller.
TEST_F(JavaInteropTest, TheArgumentArrayIsReleasedAlsoWhenTheCallRaises)
{
    world.AddClass("test/Taker");
    bool fail = false;
    intptr_t passed = 0;
    world.AddMethod({"test/Taker", "take", "(Ljava/lang/String;)I", false, true, [&](World&, ObjectId, const std::vector<jvalue>& args) {
                         passed = args.at(0).l;
                         if (fail)
                             managed::RaiseByName("System", "InvalidOperationException", "the Java side failed");
                         return jvalue{};
                     }});
    AndroidJavaInstance* taker = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(world.NewObject("test/Taker")));
    managed::Array* args = InteropArgs({InteropName("argument")});
    for (const bool raise : {false, true})
    {
        SCOPED_TRACE(raise);
        fail = raise;
        world.ClearLog();
        const std::string raised = coremoduletests::RaisedBy([&] { (void)AndroidJavaInstance_Call(taker, InteropCore("Int32"), InteropName("take"), args); });
        EXPECT_EQ(raise ? "System.InvalidOperationException: the Java side failed" : "", raised);
        ASSERT_NE(0, passed);
        EXPECT_EQ(1u, world.deletedLocal.count(passed));
    }
    AndroidJavaInstance_Dispose(taker);
}

// Construction by class name, in slash or dot form, runs the constructor the arguments select and
// keeps only the wrapper's two global references; calls without result go through the same lookup,
// a null argument array standing for one null object.
TEST_F(JavaInteropTest, WrappersAreMadeByClassNameAndCallMethodsWithoutResult)
{
    world.AddClass("test/Counter");
    std::vector<int32_t> started;
    std::vector<std::vector<jvalue>> touched;
    world.AddMethod({"test/Counter", "<init>", "(I)V", false, true, [&](World&, ObjectId, const std::vector<jvalue>& args) {
                         started.push_back(args.at(0).i);
                         return jvalue{};
                     }});
    world.AddMethod({"test/Counter", "touch", "(Ljava/lang/Object;)V", false, true, [&](World&, ObjectId, const std::vector<jvalue>& args) {
                         touched.push_back(args);
                         return jvalue{};
                     }});
    world.AddMethod({"test/Counter", "reset", "(Ljava/lang/Object;)V", true, true, {}});
    const ObjectId counterClass = world.ClassObject("test/Counter");
    AndroidJavaInstance_Dispose(NewAndroidJavaType(InteropName("test/Counter")));  // the class lookup and the bridges, kept for the process

    for (const char* name : {"test/Counter", "test.Counter"})
    {
        SCOPED_TRACE(name);
        const size_t globalsBefore = world.LiveGlobalCount();
        const size_t localsBefore = world.LiveLocalCount();
        AndroidJavaInstance* counter = NewAndroidJavaInstance(InteropName(name), InteropArgs({InteropBoxed("Int32", 5)}));
        AndroidJavaType* type = NewAndroidJavaType(InteropName(name));
        EXPECT_EQ(counterClass, world.Resolve(AndroidJavaInstance_GetRawClass(counter)));
        EXPECT_EQ(counterClass, world.Resolve(AndroidJavaInstance_GetRawClass(type)));
        EXPECT_EQ("test/Counter", world.Object(world.Resolve(AndroidJavaInstance_GetRawObject(counter))).className);
        EXPECT_EQ(0, AndroidJavaInstance_GetRawObject(type));
        EXPECT_EQ(globalsBefore + 3, world.LiveGlobalCount());  // two for the object, one for the class

        world.ClearLog();
        touched.clear();
        AndroidJavaInstance_CallVoid(counter, InteropName("touch"), nullptr);
        ASSERT_EQ(1u, touched.size());
        ASSERT_EQ(1u, touched[0].size());
        EXPECT_EQ(0, touched[0][0].l);
        EXPECT_EQ(std::vector<std::string>{"CallVoidMethod test/Counter.touch"},
                  std::vector<std::string>(world.invocations.end() - 1, world.invocations.end()));
        AndroidJavaInstance_CallStaticVoid(type, InteropName("reset"), nullptr);
        EXPECT_EQ("CallStaticVoidMethod test/Counter.reset", world.invocations.back());
        AndroidJavaInstance_Dispose(counter);
        AndroidJavaInstance_Dispose(type);
        EXPECT_EQ(globalsBefore, world.LiveGlobalCount());
        EXPECT_EQ(localsBefore, world.LiveLocalCount());  // every temporary reference released
    }
    EXPECT_EQ((std::vector<int32_t>{5, 5}), started);

    // A name that names no class fails with the Java side's exception and leaves nothing behind.
    const size_t globalsBefore = world.LiveGlobalCount();
    EXPECT_EQ("VeltoEngine.AndroidJavaCallException: java.lang.ClassNotFoundException: test.Missing",
              coremoduletests::RaisedBy([] { (void)NewAndroidJavaInstance(InteropName("test/Missing"), nullptr); }));
    EXPECT_EQ(globalsBefore, world.LiveGlobalCount());
}

// Disposing twice releases each global reference once; a disposed wrapper refuses calls without
// reaching the Java side.
TEST_F(JavaInteropTest, DisposingTwiceReleasesEachReferenceOnce)
{
    world.AddClass("test/Once");
    world.AddMethod({"test/Once", "ping", "(Ljava/lang/Object;)V", false, true, {}});
    AndroidJavaInstance* once = AndroidJavaInstance_WrapLocalInstance(world.NewLocal(world.NewObject("test/Once")));
    const intptr_t object = AndroidJavaInstance_GetRawObject(once);
    const intptr_t klass = AndroidJavaInstance_GetRawClass(once);
    world.ClearLog();
    AndroidJavaInstance_Dispose(once);
    AndroidJavaInstance_Dispose(once);
    EXPECT_EQ((std::multiset<intptr_t>{object, klass}), world.deletedGlobal);

    world.ClearLog();
    EXPECT_NE(std::string::npos, coremoduletests::RaisedBy([&] { AndroidJavaInstance_CallVoid(once, InteropName("ping"), nullptr); }).find("ObjectDisposedException"));
    EXPECT_NE(std::string::npos,
              coremoduletests::RaisedBy([&] { (void)AndroidJavaInstance_Call(once, InteropCore("Int32"), InteropName("ping"), nullptr); }).find("ObjectDisposedException"));
    EXPECT_TRUE(world.calls.empty());
}

// A proxy passed to two calls makes its Java object once; an action passed twice makes two
// runnables, each released after its call, and the runnable runs the action.
TEST_F(JavaInteropTest, ProxiesAreMadeOnceAndActionsPerCall)
{
    world.AddClass("test/Listener");
    world.AddClass("test/Button");
    std::vector<intptr_t> received;  // the references passed
    std::vector<ObjectId> objects;   // and what they stood for then
    auto receive = [&](World& w, ObjectId, const std::vector<jvalue>& args) {
        received.push_back(args.at(0).l);
        objects.push_back(w.Resolve(args.at(0).l));
        return jvalue{};
    };
    world.AddMethod({"test/Button", "listen", "(Ltest/Listener;)V", true, true, receive});
    world.AddMethod({"test/Button", "post", "(Ljava/lang/Runnable;)V", true, true, receive});
    AndroidJavaType* button = NewAndroidJavaType(InteropName("test.Button"));

    auto* proxy = static_cast<AndroidJavaProxy*>(managed::ObjectNew(managed::ClassOf<AndroidJavaProxy>()));
    AndroidJavaProxy_Construct(proxy, InteropName("test/Listener"));
    world.ClearLog();
    AndroidJavaInstance_CallStaticVoid(button, InteropName("listen"), InteropArgs({proxy}));
    AndroidJavaInstance_CallStaticVoid(button, InteropName("listen"), InteropArgs({proxy}));
    EXPECT_EQ(1, world.proxiesCreated);
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(received[0], received[1]);
    EXPECT_EQ(proxy, world.Object(objects[0]).proxyFor);

    managed::Method* check = managed::ClassGetMethodFromName(InteropClass("AndroidJNIChecked"), "RaisePendingJavaException", 0);
    managed::Delegate* action = managed::DelegateNew(InteropClass("AndroidJavaAction"), nullptr, check);
    received.clear();
    objects.clear();
    world.ClearLog();
    AndroidJavaInstance_CallStaticVoid(button, InteropName("post"), InteropArgs({action}));
    AndroidJavaInstance_CallStaticVoid(button, InteropName("post"), InteropArgs({action}));
    EXPECT_EQ(2, world.proxiesCreated);
    ASSERT_EQ(2u, received.size());
    EXPECT_NE(objects[0], objects[1]);
    for (const intptr_t runnable : received)
        EXPECT_EQ(1u, world.deletedLocal.count(runnable));

    // The Java object stands for an action proxy whose run invokes the action (here: one check).
    managed::Object* actionProxy = world.Object(objects[0]).proxyFor;
    ASSERT_NE(nullptr, actionProxy);
    EXPECT_EQ(InteropClass("AndroidJavaActionProxy"), managed::ObjectGetClass(actionProxy));
    world.ClearLog();
    managed::Object* failure = nullptr;
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(InteropClass("AndroidJavaActionProxy"), "run", 0), actionProxy, nullptr, &failure);
    EXPECT_EQ(nullptr, failure);
    EXPECT_EQ(std::vector<std::string>{"ExceptionOccurred"}, world.calls);
    AndroidJavaInstance_Dispose(button);
}
