// The engine's log reaching a managed log callback: Application.logMessageReceived hears Debug.Log
// and engine messages through the forwarder, once however often it is asked for.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace ve = VeltoEngine;

namespace logforwarding
{
    // Only the text and the type are kept; the handlers leave their second argument unnamed and
    // unused.
    struct Heard
    {
        std::string condition;
        int32_t type;
    };
    // The handlers are plain functions without an object to hold state, so their results live in
    // function-local statics. These outlast a test, which is why a test clears them before it
    // subscribes.
    std::vector<Heard>& HeardByFirst()
    {
        static std::vector<Heard> heard;
        return heard;
    }
    int& SecondCalls()
    {
        static int calls = 0;
        return calls;
    }

    // The text is copied into a native string during the call, so the record holds no reference to
    // a managed object afterwards.
    void First(managed::String* condition, managed::String*, int32_t type) { HeardByFirst().push_back(Heard{NativeText(condition), type}); }
    void Second(managed::String*, managed::String*, int32_t) { ++SecondCalls(); }

    // Throws a managed exception the first time it hears "throw".
    bool& Thrown()
    {
        static bool thrown = false;
        return thrown;
    }
    void Throwing(managed::String* condition, managed::String*, int32_t)
    {
        // Both conditions limit the handler to a single throw: entries with other text pass, and
        // so does a second "throw" once the flag is set. The exception is itself logged, so a
        // handler that threw on every entry could feed itself.
        if (Thrown() || NativeText(condition) != "throw")
            return;
        // Set before raising, because control does not come back from the raise.
        Thrown() = true;
        managed::RaiseException(managed::ExceptionNewByName(managed::GetCoreImage(), "System", "InvalidOperationException", "handler failed"));
    }

    // A log callback delegate over one of the handlers above.
    managed::Delegate* Handler(const char* name)
    {
        // The initializer of a static runs once, so the class is declared a single time however
        // many delegates are asked for.
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "LogForwardingHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&First>("First");
            builder.Method<&Second>("Second");
            builder.Method<&Throwing>("Throwing");
            return builder.Get();
        }();
        // Allocated on the heap and never deleted, so no destructor runs on it at process exit.
        static std::map<std::string, managed::Delegate*>* made = new std::map<std::string, managed::Delegate*>;
        // Indexing inserts a null entry for a new name, so null means not made yet; the reference
        // lets the assignment below fill that slot. Later calls return the same delegate, which
        // gives the remove calls the very object that was added.
        managed::Delegate*& delegate = (*made)[name];
        if (delegate == nullptr)
        {
            // The 3 is the parameter count used in the method lookup. The collector does not know
            // the native map, so the handle taken next is what keeps the delegate alive; it is
            // never released.
            delegate = managed::DelegateNew(ve::Application_LogCallbackClass(), nullptr, managed::ClassGetMethodFromName(handlers, name, 3));
            (void)managed::GCHandleNew(delegate, false);
        }
        return delegate;
    }

    // Notes every log entry and hands it on to the handlers installed before.
    CoreServices g_BeforeCapture;
    std::vector<LogType> g_Logged;
    // Handing on is essential: without it the entry would stop here, and the managed callback
    // under test would not run.
    void NoteAndHandOn(const LogEntry& entry, LogType type, bool isMainThread)
    {
        // Noted before handing on, because a handler may log again from inside the nested call.
        // Noting afterwards would put the inner entry ahead of the outer one.
        g_Logged.push_back(type);
        if (g_BeforeCapture.logEntryHandlersInvoker != nullptr)
            g_BeforeCapture.logEntryHandlersInvoker(entry, type, isMainThread);
    }
}

using LogForwardingTest = ScriptComponentTest;

TEST_F(LogForwardingTest, AManagedLogCallbackHearsDebugLogAndEngineMessagesOnTheMainThreadOnly)
{
    InstallMiscLayer();  // the log hands its entries to the global list, as in the player
    CallbackArray<const LogEntry&, LogType, bool>& callbacks = GetGlobalCallbacks().onLogEntry;
    logforwarding::HeardByFirst().clear();
    logforwarding::SecondCalls() = 0;
    ve::Application_add_logMessageReceived(logforwarding::Handler("First"));
    // Counted after the first subscription, so the number already includes the forwarder; the
    // second subscription must not raise it.
    const uint32_t forwarding = callbacks.GetCount();
    ve::Application_add_logMessageReceived(logforwarding::Handler("Second"));
    EXPECT_EQ(forwarding, callbacks.GetCount());  // the forwarder once

    // The format specifier must arrive unchanged, which shows that the text is not used as a
    // format string.
    ve::Debug_Log(ManagedText("hello %s"));
    PostLogMessage("engine warning", 0, __FILE__, __LINE__, kLogModeWarning);
    // A thread the managed runtime does not know posts nothing to managed code.
    std::thread worker([] { PostLogMessage("from a worker", 0, __FILE__, __LINE__, kLogModeLog); });
    // Joined before the checks, so the worker's message has been posted in full and its absence
    // from the list means something.
    worker.join();
    // Fatal on a mismatch, since the next lines index both elements.
    ASSERT_EQ(2u, logforwarding::HeardByFirst().size());
    EXPECT_EQ("hello %s", logforwarding::HeardByFirst()[0].condition);
    EXPECT_EQ(3, logforwarding::HeardByFirst()[0].type);
    EXPECT_EQ("engine warning", logforwarding::HeardByFirst()[1].condition);
    EXPECT_EQ(2, logforwarding::HeardByFirst()[1].type);
    EXPECT_EQ(2, logforwarding::SecondCalls());

    // Removing the last handler leaves the forwarding on: the message reaches no handler.
    ve::Application_remove_logMessageReceived(logforwarding::Handler("Second"));
    ve::Application_remove_logMessageReceived(logforwarding::Handler("First"));
    EXPECT_EQ(forwarding, callbacks.GetCount());
    ve::Debug_Log(ManagedText("unheard"));
    EXPECT_EQ(2u, logforwarding::HeardByFirst().size());
}

TEST_F(LogForwardingTest, DebugLogOfABoxedValueLogsTheValuesText)
{
    InstallMiscLayer();
    logforwarding::HeardByFirst().clear();
    ve::Application_add_logMessageReceived(logforwarding::Handler("First"));
    const int32_t number = 1988;
    ve::Debug_Log(managed::ValueBox(managed::GetCoreClass("System", "Int32"), &number));
    const bool flag = true;
    ve::Debug_Log(managed::ValueBox(managed::GetCoreClass("System", "Boolean"), &flag));
    // Removed before the fatal check below, so a failure there cannot leave the handler subscribed
    // for later tests.
    ve::Application_remove_logMessageReceived(logforwarding::Handler("First"));
    ASSERT_EQ(2u, logforwarding::HeardByFirst().size());
    EXPECT_EQ("1988", logforwarding::HeardByFirst()[0].condition);
    // The managed text of a Boolean has a capital letter.
    EXPECT_EQ("True", logforwarding::HeardByFirst()[1].condition);
}

TEST_F(LogForwardingTest, AnExceptionOfTheCallbackIsLoggedAndDoesNotReachTheCodeThatLogged)
{
    logforwarding::Thrown() = false;
    ve::Application_add_logMessageReceived(logforwarding::Handler("Throwing"));
    InstallMiscLayer();  // the log hands its entries to the global list, as in the player
    // Taken after the layer is installed, so the saved invoker is the one that leads to the global
    // list.
    logforwarding::g_BeforeCapture = GetCoreServices();
    logforwarding::g_Logged.clear();
    CoreServices capture = logforwarding::g_BeforeCapture;
    capture.logEntryHandlersInvoker = &logforwarding::NoteAndHandOn;
    RaisedException raised;
    {
        ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(capture);
        raised = CatchManaged([] { ve::Debug_Log(ManagedText("throw")); });
    }
    ve::Application_remove_logMessageReceived(logforwarding::Handler("Throwing"));
    // Without this check the test would also pass if the handler had never run, since then nothing
    // would be raised either.
    EXPECT_TRUE(logforwarding::Thrown());
    EXPECT_FALSE(raised.raised);
    // The message itself, then the callback's exception.
    EXPECT_EQ((std::vector<LogType>{LogType_Log, LogType_Exception}), logforwarding::g_Logged);
}
