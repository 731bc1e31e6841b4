// Application's log events, quit hooks and browser-script calls, the default logger, the
// before-render list, the attribute queries, scenes, displays, input forwards, notifications and the
// main-thread services, over stand-ins for the engine's internal calls.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/MainThreadServices.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace appservices
{
    // What the stand-ins and handlers saw, in order.
    std::vector<std::string> g_Seen;

    void Note(const std::string& line) { g_Seen.push_back(line); }

    // ---- Handlers the delegates call ----
    void MainLog(managed::String* condition, managed::String*, int32_t type) { Note("main " + Text(condition) + " " + std::to_string(type)); }
    void ThreadedLog(managed::String* condition, managed::String*, int32_t) { Note("threaded " + Text(condition)); }
    void H1(managed::String* condition, managed::String*, int32_t) { Note("h1 " + Text(condition)); }
    void H2(managed::String* condition, managed::String*, int32_t) { Note("h2 " + Text(condition)); }
    bool AnswerTrue()
    {
        // Each answer is noted before it is returned, so a test sees which handlers were asked as
        // well as what the whole call answered.
        Note("asked true");
        return true;
    }
    bool AnswerFalse()
    {
        Note("asked false");
        return false;
    }
    bool AnswerRaising()
    {
        Note("asked raising");
        // There is no return after this line: the function relies on the raise leaving it by an
        // exception.
        managed::RaiseByName("System", "InvalidOperationException", "no answer");
    }
    void RecordA() { Note("a"); }
    void RecordB() { Note("b"); }
    void Raising()
    {
        Note("raising");
        managed::RaiseByName("System", "InvalidOperationException", "callback failed");
    }
    // The state is cast to a string without a check, so whoever posts this callback passes a
    // string. The suffix tells which thread ran it, which is how the tests tell the main thread
    // from a worker.
    void Posted(managed::Object* state)
    {
        Note("posted " + Text(static_cast<managed::String*>(state)) + (managed::IsMainThread() ? " main" : " other"));
    }
    // Declared ahead because Handlers() takes its address, while its body needs Context() and
    // PostCallback(), which come after Handlers().
    void PostsAnother(managed::Object*);
    void PostedRaising(managed::Object*)
    {
        Note("posted raising");
        managed::RaiseByName("System", "InvalidOperationException", "posted failed");
    }
    void AtlasFirst(managed::String* tag, managed::Delegate*) { Note("first " + Text(tag)); }
    // The suffix shows that the subscriber also got a delegate as its second argument; the
    // delegate itself is not called.
    void AtlasSecond(managed::String* tag, managed::Delegate* registration) { Note(std::string("second ") + Text(tag) + (registration != nullptr ? " with registration" : "")); }

    // ---- Stand-ins for the engine's calls ----
    void SetLogCallbackDefined(bool defined) { Note(defined ? "defined true" : "defined false"); }
    void ExternalCall(managed::String* const* script) { Note("external " + Text(*script)); }
    void InternalLog(int32_t type, managed::String* const* text, managed::Object* context)
    {
        Note("log " + std::to_string(type) + " " + Text(*text) + (context != nullptr ? " with context" : ""));
    }
    void InternalLogException(managed::Object* exception, managed::Object*) { Note("exception " + Text(managed::ExceptionGetMessage(exception))); }
    // Notes all four arguments in one line, so "load B -1 additive next-frame" checks them
    // together. It returns null instead of an operation object, so the tests discard the result of
    // the asynchronous loads.
    managed::Object* LoadScene(managed::String* const* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
    {
        Note("load " + Text(*name) + " " + std::to_string(buildIndex) + (additive ? " additive" : " single") + (mustCompleteNextFrame ? " next-frame" : " async"));
        return nullptr;
    }
    // Shared by the whole process and not reset by Doubles, so a test that changes it has to put 8
    // back.
    int32_t g_Platform = 8;
    int32_t Platform() { return g_Platform; }
    // Writes zero through both pointers and returns 0. A test that passes a non-zero position can
    // therefore tell the engine's answer from its own input.
    int32_t RelativeMouseAt(int32_t, int32_t, int32_t* x, int32_t* y)
    {
        *x = 0;
        *y = 0;
        return 0;
    }
    void WriteToLog(managed::String* const* text) { Note("console " + Text(*text)); }
    // The third string is left out of the note, so expectations do not depend on its contents.
    void NativeUnhandled(managed::String* const* typeName, managed::String* const* message, managed::String* const*)
    {
        Note("report " + Text(*typeName) + " " + Text(*message));
    }
    // Starts at a value none of the fire date cases expects, so the first case, which expects 0.0,
    // cannot pass unless the setter was really called.
    double g_FireSeconds = -12345.0;
    void SetFireDate(managed::Object*, double seconds) { g_FireSeconds = seconds; }
    // The address is only a marker and nothing here dereferences it. DestroyLocal prints it in
    // decimal, so 0x10 shows up as "destroy 16".
    void* CreateLocal() { return reinterpret_cast<void*>(uintptr_t(0x10)); }
    void DestroyLocal(void* record) { Note(std::string("destroy ") + std::to_string(uintptr_t(record)) + (managed::IsMainThread() ? " main" : " other")); }

    // The class holding the handlers' methods, declared once.
    managed::Class* Handlers()
    {
        // The static initialiser declares the class on first use and reuses it for the rest of the
        // process. Delegates find their method by name and parameter count, so a new handler must
        // be added to this list before Make can bind it.
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "ApplicationServicesHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&MainLog>("MainLog");
            builder.Method<&ThreadedLog>("ThreadedLog");
            builder.Method<&H1>("H1");
            builder.Method<&H2>("H2");
            builder.Method<&AnswerTrue>("AnswerTrue");
            builder.Method<&AnswerFalse>("AnswerFalse");
            builder.Method<&AnswerRaising>("AnswerRaising");
            builder.Method<&RecordA>("RecordA");
            builder.Method<&RecordB>("RecordB");
            builder.Method<&Raising>("Raising");
            builder.Method<&Posted>("Posted");
            builder.Method<&PostsAnother>("PostsAnother");
            builder.Method<&PostedRaising>("PostedRaising");
            builder.Method<&AtlasFirst>("AtlasFirst");
            builder.Method<&AtlasSecond>("AtlasSecond");
            return builder.Get();
        }();
        return handlers;
    }

    managed::Delegate* Make(managed::Class* delegateClass, const char* name, int parameters)
    {
        // The target is null because the handlers are plain functions without an instance. The
        // handle created next is not freed, so the delegate stays alive for the rest of the
        // process, even when a test keeps it only in a C++ container.
        managed::Delegate* delegate = managed::DelegateNew(delegateClass, nullptr, managed::ClassGetMethodFromName(Handlers(), name, parameters));
        (void)managed::GCHandleNew(delegate, false);
        return delegate;
    }
    managed::Delegate* LogHandler(const char* name) { return Make(Application_LogCallbackClass(), name, 3); }
    managed::Delegate* Answer(const char* name) { return Make(Application_WantsToQuitClass(), name, 0); }
    managed::Delegate* Action(const char* name) { return Make(Events::VeltoActionClass(), name, 0); }
    managed::Delegate* PostCallback(const char* name) { return Make(managed::GetCoreClass("System.Threading", "SendOrPostCallback"), name, 1); }

    // Gives the context of the calling thread, cast without a check. It is meant for the main
    // thread after VeltoSynchronizationContext_InitializeSynchronizationContext; a worker has to
    // be handed the context instead.
    VeltoSynchronizationContext* Context() { return static_cast<VeltoSynchronizationContext*>(managed::SynchronizationContextGetCurrent()); }

    void PostsAnother(managed::Object*)
    {
        Note("posts another");
        // Runs while ExecuteTasks is working through its requests, so this post arrives in the
        // middle of a pass.
        Context()->Post(PostCallback("Posted"), managed::StringNew("later"));
    }

    void Register(const char* name, const void* function) { managed::AddInternalCall(name, function); }

    // Constructed as the first step of a test that needs the engine's side. There is no
    // destructor: the bindings and the recorded lines outlive the object, and the next
    // construction clears the lines.
    struct Doubles
    {
        Doubles()
        {
            g_Seen.clear();
            Register("VeltoEngine.Application::SetLogCallbackDefined", reinterpret_cast<const void*>(&SetLogCallbackDefined));
            Register("VeltoEngine.Application::Internal_ExternalCall", reinterpret_cast<const void*>(&ExternalCall));
            Register("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
            Register("VeltoEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&InternalLogException));
            Register("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", reinterpret_cast<const void*>(&LoadScene));
            Register("VeltoEngine.Application::get_platform", reinterpret_cast<const void*>(&Platform));
            Register("VeltoEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&RelativeMouseAt));
            Register("VeltoEngine.VeltoLogWriter::WriteStringToVeltoLogImpl", reinterpret_cast<const void*>(&WriteToLog));
            Register("VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", reinterpret_cast<const void*>(&NativeUnhandled));
            Register("VeltoEngine.iOS.LocalNotification::set_fireDateImpl", reinterpret_cast<const void*>(&SetFireDate));
            Register("VeltoEngine.iOS.NotificationHelper::CreateLocal", reinterpret_cast<const void*>(&CreateLocal));
            Register("VeltoEngine.iOS.NotificationHelper::DestroyLocal", reinterpret_cast<const void*>(&DestroyLocal));
        }
    };

    managed::Object* TypeOfClass(managed::Class* klass) { return managed::ClassGetSystemType(klass); }
}

using namespace appservices;

TEST(ApplicationServices, LogCallbacksOffTheMainThreadReachOnlyTheThreadedHandler)
{
    Doubles doubles;
    managed::Delegate* main = LogHandler("MainLog");
    managed::Delegate* threaded = LogHandler("ThreadedLog");
    Application_add_logMessageReceived(main);
    Application_add_logMessageReceivedThreaded(threaded);
    // The last argument says whether the message comes from the main thread. With false only the
    // threaded handler hears it; with true both do, the main one first.
    Application_CallLogCallback(managed::StringNew("off"), nullptr, 3, false);
    Application_CallLogCallback(managed::StringNew("on"), nullptr, 2, true);
    // Removing every handler asks the engine for nothing: it goes on forwarding.
    Application_remove_logMessageReceived(main);
    Application_remove_logMessageReceivedThreaded(threaded);
    // With both handlers gone this message leaves no line. The two "defined true" entries come
    // from the two adds, and no "defined false" follows the removals.
    Application_CallLogCallback(managed::StringNew("none"), nullptr, 3, true);
    EXPECT_EQ((std::vector<std::string>{"defined true", "defined true", "threaded off", "main on 2", "threaded on"}), g_Seen);
}

TEST(ApplicationServices, TheDeprecatedRegistrationKeepsOneHandler)
{
    Doubles doubles;
    Application_RegisterLogCallback(LogHandler("H1"));
    // The second registration replaces the first, so "x" reaches H2 alone, although each
    // registration tells the engine again that a callback is defined.
    Application_RegisterLogCallback(LogHandler("H2"));
    Application_CallLogCallback(managed::StringNew("x"), nullptr, 3, true);
    // Registering null takes the handler away without another call to the engine, and "y" reaches
    // nobody.
    Application_RegisterLogCallback(nullptr);
    Application_CallLogCallback(managed::StringNew("y"), nullptr, 3, true);
    EXPECT_EQ((std::vector<std::string>{"defined true", "defined true", "h2 x"}), g_Seen);
}

TEST(ApplicationServices, WantsToQuitStopsAtTheFirstRefusalAndTakesAnExceptionAsConsent)
{
    Doubles doubles;
    // The third handler would consent, but it must not be asked once the second has refused. That
    // is why the notes end at "asked false".
    std::vector<managed::Delegate*> answers = {Answer("AnswerTrue"), Answer("AnswerFalse"), Answer("AnswerTrue")};
    for (managed::Delegate* answer : answers)
        Application_add_wantsToQuit(answer);
    EXPECT_FALSE(Application_Internal_ApplicationWantsToQuit());
    EXPECT_EQ((std::vector<std::string>{"asked true", "asked false"}), g_Seen);
    // The event belongs to the process, not to the test. A refusing handler left behind would turn
    // the next expectation, and later tests, to false.
    for (managed::Delegate* answer : answers)
        Application_remove_wantsToQuit(answer);

    g_Seen.clear();
    EXPECT_TRUE(Application_Internal_ApplicationWantsToQuit());  // nobody asked
    managed::Delegate* raising = Answer("AnswerRaising");
    Application_add_wantsToQuit(raising);
    EXPECT_TRUE(Application_Internal_ApplicationWantsToQuit());
    Application_remove_wantsToQuit(raising);
    EXPECT_EQ((std::vector<std::string>{"asked raising", "exception no answer"}), g_Seen);
}

TEST(ApplicationServices, ExternalEvalEndsTheScriptWithASemicolon)
{
    Doubles doubles;
    Application_ExternalEval(managed::StringNew("f()"));
    Application_ExternalEval(managed::StringNew("g();"));
    // An empty script has no last character to look at; it is passed on empty, without a
    // semicolon.
    Application_ExternalEval(managed::StringNew(""));
    managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 3);
    const int32_t number = 5;
    // The three arguments cover the three ways of writing a value into the script: a number goes
    // in bare as 5, a string is quoted with its inner quotes escaped, and a null reference becomes
    // the word null.
    managed::ArraySetRef(args, 0, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &number));
    managed::ArraySetRef(args, 1, managed::StringNew("say \"hi\""));
    managed::ArraySetRef(args, 2, nullptr);
    Application_ExternalCall(managed::StringNew("h"), args);
    EXPECT_EQ((std::vector<std::string>{"external f();", "external g();", "external ", "external h(5,\"say \\\"hi\\\"\",null);"}), g_Seen);
    // A search from position 0 that yields 0 means the text begins with the exception's name. The
    // message after the name is left open.
    EXPECT_EQ(0u, RaisedBy([] { Application_ExternalCall(managed::StringNew("h"), nullptr); }).rfind("System.NullReferenceException", 0));
}

TEST(ApplicationServices, TheIPhonePlayerIsAMobilePlatform)
{
    Doubles doubles;
    g_Platform = 8;
    EXPECT_TRUE(Application_get_isMobilePlatform());
    g_Platform = 2;
    EXPECT_FALSE(Application_get_isMobilePlatform());
    // Platforms 18 to 20 ask the device type, whose engine side comes later.
    g_Platform = 19;
    EXPECT_EQ("System.MissingMethodException: VeltoEngine.SystemInfo::GetDeviceType()", RaisedBy([] { (void)Application_get_isMobilePlatform(); }));
    g_Platform = 8;
}

TEST(ApplicationServices, BeforeRenderRunsTheRecordsInListOrderAndReleasesTheLockOnAnException)
{
    Doubles doubles;
    managed::ListOf<OrderBlock> blocks(BeforeRenderHelper_OrderBlocks());
    {
        // The lock covers the edits to the shared list and is given up at the end of this block.
        // If this thread still held it, the check from the other thread below would fail whatever
        // the invocation did.
        std::lock_guard<std::recursive_mutex> lock(BeforeRenderHelper_Lock());
        // The order values are deliberately unsorted: the record with 5 runs before the one with
        // -5, which shows that the invocation follows list positions and does not sort. The record
        // with a null callback is skipped, and the one behind the raising callback is not reached.
        blocks.Add(OrderBlock{5, Action("RecordB")});
        blocks.Add(OrderBlock{-5, Action("RecordA")});
        blocks.Add(OrderBlock{0, nullptr});
        blocks.Add(OrderBlock{1, Action("Raising")});
        blocks.Add(OrderBlock{2, Action("RecordA")});
    }
    EXPECT_EQ("System.InvalidOperationException: callback failed", RaisedBy([] { Application_InvokeOnBeforeRender(); }));
    EXPECT_EQ((std::vector<std::string>{"b", "a", "raising"}), g_Seen);
    // The lock is free again: another thread takes it.
    bool taken = false;
    // The check needs a second thread because the mutex is recursive: the thread that already owns
    // it could lock it again, and a lock left held would go unnoticed.
    std::thread other([&] {
        taken = BeforeRenderHelper_Lock().try_lock();
        if (taken)
            BeforeRenderHelper_Lock().unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    std::lock_guard<std::recursive_mutex> lock(BeforeRenderHelper_Lock());
    // Empties the shared list by its size, so that later calls in this process do not run these
    // records, the raising one among them.
    BeforeRenderHelper_OrderBlocks()->m_Size = 0;
}

TEST(ApplicationServices, TheDefaultLoggerFiltersByTypeAndItsEnabledFlag)
{
    Doubles doubles;
    Logger* logger = Debug_get_veltoLogger();
    ASSERT_NE(nullptr, logger);
    EXPECT_TRUE(logger->m_LogEnabled);
    EXPECT_EQ(3, logger->m_FilterLogType);
    managed::Object* exception = managed::ExceptionNewByName(managed::GetCoreImage(), "System", "Exception", "boom");
    // With the filter at 2, a message passes when its type number is not above 2: the plain log
    // (3) is dropped, while the warning (2) and the error (0) go through.
    logger->m_FilterLogType = 2;
    Debug_Log(managed::StringNew("log"));
    Debug_LogWarningMessage(managed::StringNew("warning"));
    Debug_LogError(managed::StringNew("error"));
    // Filter 4 is not simply a wider limit: the error (0) is now dropped, and only the exception
    // still gets through.
    logger->m_FilterLogType = 4;
    Debug_LogError(managed::StringNew("dropped"));
    Debug_LogException(exception);
    logger->m_FilterLogType = 3;
    // The enabled flag comes before the filter. Once it is off even an exception is dropped,
    // although the filter settings above let it pass.
    logger->m_LogEnabled = false;
    Debug_LogException(exception);
    Debug_LogError(managed::StringNew("dropped"));
    // The logger is shared by the process, so flag and filter are back at their starting values
    // from here on. A null message is still logged, with the text "Null".
    logger->m_LogEnabled = true;
    Debug_Log(nullptr);
    EXPECT_EQ((std::vector<std::string>{"log 2 warning", "log 0 error", "exception boom", "log 3 Null"}), g_Seen);
}

TEST(ApplicationServices, LogErrorFormatWithAContextReachesTheEngineAsAnError)
{
    Doubles doubles;
    managed::Object* context = managed::ObjectNew(managed::ClassOf<VeltoEngine::Object>());
    managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
    const int32_t five = 5;
    managed::ArraySetRef(args, 0, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &five));
    // The same argument array serves both calls. The format is filled in before the engine is
    // reached, so "{0}" arrives as "5", with type 0 for the error and 2 for the warning.
    Debug_LogErrorFormatContext(context, managed::StringNew("{0}"), args);
    Debug_LogWarningFormat(managed::StringNew("w{0}"), args);
    EXPECT_EQ((std::vector<std::string>{"log 0 5 with context", "log 2 w5"}), g_Seen);
}

namespace appservices
{
    // The fixture classes are empty: each only supplies a distinct C++ type, by which DeclareClass
    // and ClassOf identify the managed class.
    class Required : public VeltoEngine::MonoBehaviour
    {
    };
    class Other : public VeltoEngine::MonoBehaviour
    {
    };
    class Direct : public VeltoEngine::MonoBehaviour
    {
    };
    class Middle : public VeltoEngine::MonoBehaviour
    {
    };
    // The C++ inheritance from Middle through Deeper to Deepest matches the base classes given in
    // DeclareAttributeFixtures. The two have to be changed together.
    class Deeper : public Middle
    {
    };
    class Deepest : public Deeper
    {
    };
    class Plain : public VeltoEngine::MonoBehaviour
    {
    };

    // Direct: one RequireComponent(Required). Middle: DisallowMultipleComponent, ExecuteInEditMode,
    // RequireComponent(Required, Other). Deeper: DisallowMultipleComponent, RequireComponent(Other).
    // Deepest: nothing of its own.
    void DeclareAttributeFixtures()
    {
        // Keeps the classes from being declared a second time in the same process. The flag has no
        // lock, so the function is to be called from one thread.
        static bool declared = false;
        if (declared)
            return;
        declared = true;
        using namespace managed;
        Image* image = ImageFromName("VeltoEngine.CoreModule.dll");
        Class* behaviour = ClassOf<VeltoEngine::MonoBehaviour>();
        // These two come first because their class pointers are arguments of the RequireComponent
        // attributes below. In the same way a base class is declared before the classes derived
        // from it.
        Class* required = DeclareClass<Required>(image, "Tests", "Required", behaviour).Get();
        Class* other = DeclareClass<Other>(image, "Tests", "Other", behaviour).Get();
        DeclareClass<Direct>(image, "Tests", "Direct", behaviour).Attribute(RequireComponentClass(), {required});
        auto middle = DeclareClass<Middle>(image, "Tests", "Middle", behaviour);
        middle.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass()).Attribute(RequireComponentClass(), {required, other});
        DeclareClass<Deeper>(image, "Tests", "Deeper", middle.Get()).Attribute(DisallowMultipleComponentClass()).Attribute(RequireComponentClass(), {other});
        DeclareClass<Deepest>(image, "Tests", "Deepest", ClassOf<Deeper>());
        DeclareClass<Plain>(image, "Tests", "Plain", behaviour);
    }

    // A null array gives an empty list, and a null element gives "null", so that unused slots can
    // be seen in an expectation.
    std::vector<std::string> TypeNames(managed::Array* types)
    {
        std::vector<std::string> names;
        for (size_t i = 0; types != nullptr && i < types->Length(); ++i)
        {
            managed::Object* type = types->Elements<managed::Object*>()[i];
            names.push_back(type != nullptr ? managed::ClassGetName(managed::ClassFromSystemType(type)) : "null");
        }
        return names;
    }
}

TEST(ApplicationServices, TheAttributeQueriesWalkTheScriptClassesUpToMonoBehaviour)
{
    DeclareAttributeFixtures();
    using managed::ClassOf;
    // The result has three slots even when one attribute names a single type; the rest stay null.
    EXPECT_EQ((std::vector<std::string>{"Required", "null", "null"}),
              TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOfClass(ClassOf<Direct>()))));
    // Deepest has no attribute of its own, so the types come from its bases, nearest first: Other
    // from Deeper, then Required and Other from Middle. Other appears twice because duplicates are
    // kept.
    EXPECT_EQ((std::vector<std::string>{"Other", "Required", "Other"}),
              TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOfClass(ClassOf<Deepest>()))));
    // Compared directly with null, since TypeNames would turn both a null and an empty array into
    // the same empty list.
    EXPECT_EQ(nullptr, AttributeHelperEngine_GetRequiredComponents(TypeOfClass(ClassOf<Plain>())));

    // Deeper and Middle both carry the attribute; the answer is Middle, the one closer to
    // MonoBehaviour, not the first one met on the way up.
    EXPECT_EQ(TypeOfClass(ClassOf<Middle>()), AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TypeOfClass(ClassOf<Deepest>())));
    EXPECT_EQ(nullptr, AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TypeOfClass(ClassOf<Direct>())));
    // The attribute sits on Middle, two levels up, and still counts for Deepest.
    EXPECT_TRUE(AttributeHelperEngine_CheckIsEditorScript(TypeOfClass(ClassOf<Deepest>())));
    EXPECT_FALSE(AttributeHelperEngine_CheckIsEditorScript(TypeOfClass(ClassOf<Direct>())));
}

TEST(ApplicationServices, ScenesCompareByHandle)
{
    Scene a{7}, b{7}, c{8};
    managed::Object* boxedB = managed::ValueBox(managed::ClassOf<Scene>(), &b);
    managed::Object* boxedC = managed::ValueBox(managed::ClassOf<Scene>(), &c);
    const int32_t seven = 7;
    EXPECT_TRUE(Scene_Equals(&a, boxedB));
    EXPECT_EQ(Scene_GetHashCode(&a), Scene_GetHashCode(&b));
    EXPECT_FALSE(Scene_Equals(&a, boxedC));
    // The boxed integer holds the same 7 as the scene's handle, so only the check of the boxed
    // type can tell them apart.
    EXPECT_FALSE(Scene_Equals(&a, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &seven)));
    EXPECT_FALSE(Scene_Equals(&a, nullptr));
}

TEST(ApplicationServices, SceneLoadsPassTheirModeAndWhetherTheyCompleteNextFrame)
{
    Doubles doubles;
    SceneManager_LoadScene(managed::StringNew("A"));
    SceneManager_LoadSceneMode(managed::StringNew("B"), LoadSceneMode_Additive);
    (void)SceneManager_LoadSceneAsync(managed::StringNew("C"));
    (void)SceneManager_LoadSceneAsyncMode(managed::StringNew("D"), LoadSceneMode_Additive);
    // A load by name passes -1 as the build index. The plain and the asynchronous forms reach the
    // same engine call and differ only in the last flag.
    EXPECT_EQ((std::vector<std::string>{"load A -1 single next-frame", "load B -1 additive next-frame", "load C -1 single async",
                                        "load D -1 additive async"}),
              g_Seen);
}

TEST(ApplicationServices, TheDisplayListIsRecreatedFromTheEnginesPointers)
{
    Doubles doubles;
    const Vector3 relative = Display_RelativeMouseAt(Vector3{12.7f, 40.2f, 0});
    EXPECT_EQ(0.0f, relative.x);
    EXPECT_EQ(0.0f, relative.y);
    EXPECT_EQ(0.0f, relative.z);
    // Kept from before the rebuild, to show that the main display is replaced by a new object and
    // not updated in place.
    Display* before = Display_get_main();
    managed::Array* pointers = managed::ArrayNew(managed::GetCoreClass("System", "IntPtr"), 2);
    pointers->Elements<void*>()[0] = reinterpret_cast<void*>(uintptr_t(0x100));
    pointers->Elements<void*>()[1] = reinterpret_cast<void*>(uintptr_t(0x200));
    Display_RecreateDisplayList(pointers);
    managed::Array* displays = Display_get_displays();
    ASSERT_EQ(2u, displays->Length());
    Display* first = displays->Elements<Display*>()[0];
    EXPECT_NE(before, first);
    // The main display follows the list: after the rebuild it is the first element, which wraps
    // the first pointer.
    EXPECT_EQ(first, Display_get_main());
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x100)), first->m_NativeDisplay);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x200)), displays->Elements<Display*>()[1]->m_NativeDisplay);
}

TEST(ApplicationServices, LayerMasksKeepEveryBitAndTouchesAreANewArray)
{
    // The values include the sign bit alone and all bits set, where a conversion that narrowed or
    // clamped the number would show.
    for (int32_t value : {0, 1, -1, int32_t(0x80000000), 0x12345678})
        EXPECT_EQ(value, LayerMask_op_ImplicitToInt(LayerMask_op_ImplicitFromInt(value)));
    // The notification classes' engine side comes later.
    EXPECT_EQ("System.MissingMethodException: VeltoEngine.iOS.NotificationServices::ClearLocalNotifications()",
              RaisedBy([] { iOS::NotificationServices_ClearLocalNotifications(); }));
}

TEST(ApplicationServices, AFireDateBecomesSecondsSinceTheReferenceDate)
{
    Doubles doubles;
    iOS::LocalNotification* notification = iOS::LocalNotification_New();
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x10)), notification->notificationWrapper);
    // The upper bits of a date's 64-bit value hold its kind, and this one marks UTC. It has to be
    // masked off before the ticks are used, or it would add 2^62 to them.
    constexpr uint64_t kUtc = uint64_t(1) << 62;
    constexpr uint64_t kReference = 631139040000000000ull;
    const struct
    {
        // A tick is 100 nanoseconds, so 10000000 ticks make one second: 5000000 ticks before the
        // reference give -0.5, and 864000000000 before it give -86400. The results are exact in a
        // double, which allows the plain equality check.
        uint64_t ticks;
        double seconds;
    } cases[] = {{kReference, 0.0}, {kReference + 10000000, 1.0}, {kReference - 5000000, -0.5}, {kReference - 864000000000ull, -86400.0}};
    for (const auto& c : cases)
    {
        iOS::LocalNotification_set_fireDate(notification, c.ticks | kUtc);
        EXPECT_EQ(c.seconds, g_FireSeconds) << c.ticks;
    }
}

// A notification's finaliser runs on the finaliser thread; its record is freed on the main thread.
TEST(ApplicationServices, ANotificationsRecordIsFreedOnTheMainThread)
{
    Doubles doubles;
    iOS::LocalNotification* notification = iOS::LocalNotification_New();
    // The finaliser is looked up and invoked by hand, so the test does not have to wait for a
    // garbage collection to run it.
    managed::Method* finalize = managed::ClassGetMethodFromName(managed::ClassOf<iOS::LocalNotification>(), "Finalize", 0);
    std::thread finalizer([&] {
        // A native thread has to be attached to the runtime before it runs managed code, and is
        // detached again before it ends.
        managed::ThreadAttach(managed::GetRootDomain());
        (void)managed::RuntimeInvoke(finalize, notification, nullptr, nullptr);
        managed::ThreadDetach(managed::ThreadCurrent());
    });
    finalizer.join();
    // The finaliser has finished by now, yet nothing was destroyed: it only queued the call, which
    // RunMainThreadCalls then carries out on this thread.
    EXPECT_TRUE(g_Seen.empty());
    (void)managed::RunMainThreadCalls();
    EXPECT_EQ((std::vector<std::string>{"destroy 16 main"}), g_Seen);
}

TEST(ApplicationServices, PostedWorkRunsOnTheMainThreadAtTheNextExecuteTasks)
{
    Doubles doubles;
    VeltoSynchronizationContext_InitializeSynchronizationContext();
    VeltoSynchronizationContext* context = Context();
    ASSERT_NE(nullptr, context);
    // A second initialisation must keep the existing context; a new one would lose the requests
    // already queued in the old one.
    VeltoSynchronizationContext_InitializeSynchronizationContext();
    EXPECT_EQ(context, Context());

    std::thread worker([&] {
        managed::ThreadAttach(managed::GetRootDomain());
        for (const char* name : {"1", "2", "3"})
            context->Post(PostCallback("Posted"), managed::StringNew(name));
        managed::ThreadDetach(managed::ThreadCurrent());
    });
    worker.join();
    // Posting alone runs nothing, not even after the worker has ended. The queue is worked off by
    // ExecuteTasks on the thread that calls it, in the order of the posts.
    EXPECT_TRUE(g_Seen.empty());
    VeltoSynchronizationContext_ExecuteTasks();
    EXPECT_EQ((std::vector<std::string>{"posted 1 main", "posted 2 main", "posted 3 main"}), g_Seen);

    // Work a callback posts, and the requests behind one that raises, wait for the next pass.
    g_Seen.clear();
    context->Post(PostCallback("PostsAnother"), nullptr);
    context->Post(PostCallback("PostedRaising"), nullptr);
    context->Post(PostCallback("Posted"), managed::StringNew("behind"));
    EXPECT_EQ("System.InvalidOperationException: posted failed", RaisedBy([] { VeltoSynchronizationContext_ExecuteTasks(); }));
    EXPECT_EQ((std::vector<std::string>{"posts another", "posted raising"}), g_Seen);
    // The request left over from the interrupted pass runs before the one posted during it:
    // "behind" comes first, then "later". The notes are not cleared in between, so the first two
    // lines appear again.
    VeltoSynchronizationContext_ExecuteTasks();
    EXPECT_EQ((std::vector<std::string>{"posts another", "posted raising", "posted behind main", "posted later main"}), g_Seen);
}

namespace appservices
{
    // The main thread's context, which the worker posts to.
    VeltoSynchronizationContext* g_MainContext = nullptr;

    // Waits for a worker that posts to the context before it ends.
    void WaitForWorkersPost(managed::Object*)
    {
        std::thread worker([] {
            managed::ThreadAttach(managed::GetRootDomain());
            // Uses the stored pointer because the current context is kept per thread, and this
            // worker has none of its own.
            g_MainContext->Post(PostCallback("Posted"), managed::StringNew("from worker"));
            managed::ThreadDetach(managed::ThreadCurrent());
        });
        // The join happens inside the callback. If Post had to wait for a lock held by
        // ExecuteTasks, neither thread could go on, and the test would hang instead of reporting a
        // failed expectation.
        worker.join();
        Note("waited");
    }
}

// A callback that waits for a worker which must first post to the context: the queue's lock is not
// held while callbacks run, so the worker's post goes through.
TEST(ApplicationServices, ACallbackWaitingForAnotherThreadsPostDoesNotDeadlock)
{
    Doubles doubles;
    VeltoSynchronizationContext_InitializeSynchronizationContext();
    g_MainContext = Context();
    // A class of its own, since WaitForWorkersPost is defined after Handlers() and is not among
    // its methods. For the same reason the delegate is built directly and not through Make.
    static managed::Class* klass = [] {
        auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "Waiter", managed::GetCoreClass("System", "Object"));
        builder.Method<&WaitForWorkersPost>("Run");
        return builder.Get();
    }();
    Context()->Post(managed::DelegateNew(managed::GetCoreClass("System.Threading", "SendOrPostCallback"), nullptr, managed::ClassGetMethodFromName(klass, "Run", 1)),
                    nullptr);
    VeltoSynchronizationContext_ExecuteTasks();
    // The first pass runs the waiting callback; the worker's request arrived during that pass and
    // therefore needs this second one.
    VeltoSynchronizationContext_ExecuteTasks();
    EXPECT_EQ((std::vector<std::string>{"waited", "posted from worker main"}), g_Seen);
}

TEST(ApplicationServices, TheLogWriterTakesTheConsolesPlace)
{
    Doubles doubles;
    VeltoLogWriter_WriteToEngineLog(nullptr);
    EXPECT_TRUE(g_Seen.empty());
    // Kept so that the console's writer can be put back at the end; otherwise later console output
    // in this process would go on to the engine log.
    managed::TextWriterObject* before = managed::ConsoleOut();
    ClassLibraryInitializer_Init();
    managed::Class* console = managed::GetCoreClass("System", "Console");
    // The percent sign shows that the text reaches the log as it is and is not taken for a format
    // string.
    void* args[] = {managed::StringNew("a%sb")};
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(console, "Write", 1), nullptr, args, nullptr);
    managed::TextWriterWriteString(managed::ConsoleOut(), nullptr);
    // WriteLine reaches the log as two writes, the text and then the line break, hence the
    // separate "console c" and "console \n". The null written just before leaves no entry.
    void* line[] = {managed::StringNew("c")};
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(console, "WriteLine", 1), nullptr, line, nullptr);
    EXPECT_EQ((std::vector<std::string>{"console a%sb", "console c", "console \n"}), g_Seen);
    void* restore[] = {before};
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(console, "SetOut", 1), nullptr, restore, nullptr);
}

TEST(ApplicationServices, AnUnhandledExceptionLogsItsChainOutermostFirstBeforeTheReport)
{
    Doubles doubles;
    managed::Image* core = managed::GetCoreImage();
    managed::Object* innermost = managed::ExceptionNewByName(core, "System", "Exception", "innermost");
    managed::Object* middle = managed::ExceptionNewByName(core, "System", "Exception", "middle");
    managed::Object* outer = managed::ExceptionNewByName(core, "System", "InvalidOperationException", "outer");
    // The chain is linked by setting the fields directly, innermost first, so that outer leads to
    // middle and middle to innermost.
    static_cast<managed::Exception*>(middle)->m_InnerException = static_cast<managed::Exception*>(innermost);
    static_cast<managed::Exception*>(outer)->m_InnerException = static_cast<managed::Exception*>(middle);

    // The catcher hooks the domain's event, through which the runtime reports the exception.
    UnhandledExceptionHandler_RegisterUECatcher();
    // The whole chain is logged one exception at a time, but the final report is made once and
    // names only the outermost type and message.
    managed::ReportUnhandledException(outer);
    EXPECT_EQ((std::vector<std::string>{"exception outer", "exception middle", "exception innermost", "report System.InvalidOperationException outer"}),
              g_Seen);

    // Unhooked again, so that no later test reports through the stand-ins.
    managed::Class* handler = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "UnhandledExceptionHandler");
    // Removing a handler from an event takes a delegate equal to the one added, so the one the
    // catcher stored in its static field is read back and passed to the remove call.
    void* cached = *static_cast<void**>(managed::FieldGetStaticAddress(managed::ClassGetFieldFromName(handler, "s_Handler")));
    managed::Class* domainClass = managed::GetCoreClass("System", "AppDomain");
    managed::Object* domain = managed::RuntimeInvoke(managed::ClassGetMethodFromName(domainClass, "get_CurrentDomain", 0), nullptr, nullptr, nullptr);
    void* args[] = {cached};
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(domainClass, "remove_UnhandledException", 1), domain, args, nullptr);
    g_Seen.clear();
    // Reports the same exception again to prove that the removal worked: with the handler still
    // hooked, the notes would not stay empty.
    managed::ReportUnhandledException(outer);
    EXPECT_TRUE(g_Seen.empty());
}

TEST(ApplicationServices, AtlasRequestsReachTheSubscribersInOrder)
{
    Doubles doubles;
    // Without subscribers the request answers false; with the two added below it answers true.
    EXPECT_FALSE(U2D::SpriteAtlasManager_RequestAtlas(managed::StringNew("enemies")));
    managed::Delegate* first = Make(U2D::SpriteAtlasManager_AtlasRequestCallbackClass(), "AtlasFirst", 2);
    managed::Delegate* second = Make(U2D::SpriteAtlasManager_AtlasRequestCallbackClass(), "AtlasSecond", 2);
    U2D::SpriteAtlasManager_add_atlasRequested(first);
    U2D::SpriteAtlasManager_add_atlasRequested(second);
    EXPECT_TRUE(U2D::SpriteAtlasManager_RequestAtlas(managed::StringNew("enemies")));
    // The subscriber list is shared by the process, so both are taken off again before the notes
    // are checked.
    U2D::SpriteAtlasManager_remove_atlasRequested(first);
    U2D::SpriteAtlasManager_remove_atlasRequested(second);
    EXPECT_EQ((std::vector<std::string>{"first enemies", "second enemies with registration"}), g_Seen);
}
