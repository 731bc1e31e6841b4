// The managed canvases' will-render event: handlers added and removed through the accessors run once
// per call each, a handler of another delegate class is refused, and a raising handler stops the
// ones after it.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    // The trace of one test: every handler appends its own mark, so the string shows which
    // handlers ran, how often and in what order.
    std::string g_Calls;
    void First() { g_Calls += "a"; }
    void Second() { g_Calls += "b"; }
    // Leaves its mark before raising, so the trace proves it was reached even though the exception
    // ends its call.
    void Raising()
    {
        g_Calls += "!";
        managed::RaiseByName("System", "InvalidOperationException", "handler failed");
    }

    class CanvasEventEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // Both images are registered before the runtime starts. The UI module declares its
            // classes only if the core module's image can be found, so the tests need the two of
            // them.
            RegisterCoreModuleImage();
            RegisterUIModuleImage();
            const char* arguments[] = {"VeltoManagedUIApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };
    VELTO_TEST_ENVIRONMENT(CanvasEventEnvironment);

    managed::Class* Handlers()
    {
        // A static local, so the class is declared on the first call and later calls share it.
        // Declaring it again for each handler would add the same class to the image repeatedly.
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName(kUIModuleImageName), "Tests", "CanvasEventHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&First>("First");
            builder.Method<&Second>("Second");
            builder.Method<&Raising>("Raising");
            return builder.Get();
        }();
        return handlers;
    }

    // Makes a delegate on a static method (hence the null target) of the event's own class unless
    // another is given. The strong handle is never freed: it keeps the delegate alive while only
    // native test code refers to it.
    managed::Delegate* Handler(const char* name, managed::Class* delegateClass = nullptr)
    {
        managed::Delegate* delegate = managed::DelegateNew(delegateClass != nullptr ? delegateClass : VeltoEngine::Canvas_WillRenderCanvasesClass(), nullptr,
                                                           managed::ClassGetMethodFromName(Handlers(), name, 0));
        (void)managed::GCHandleNew(delegate, false);
        return delegate;
    }

    // Calls a static member of Canvas by name as the engine does; the exception raised, or null.
    managed::Object* CallCanvas(const char* method, managed::Delegate* argument = nullptr)
    {
        managed::Class* canvas = managed::ClassFromName(managed::ImageFromName(kUIModuleImageName), "VeltoEngine", "Canvas");
        // The argument decides the parameter count that is looked up: 1 with a delegate, 0
        // without. A null delegate therefore cannot be passed to an accessor through this helper.
        managed::Method* found = managed::ClassGetMethodFromName(canvas, method, argument != nullptr ? 1 : 0);
        EXPECT_NE(nullptr, found) << method;
        if (found == nullptr)
            return nullptr;
        void* args[] = {argument};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(found, nullptr, argument != nullptr ? args : nullptr, &exception);
        return exception;
    }

    // No exception gives the empty text, so a test can compare names without checking for null
    // first. The runtime's name buffer is copied before it is freed.
    std::string ExceptionName(managed::Object* exception)
    {
        if (exception == nullptr)
            return "";
        char* name = managed::ClassGetFullName(managed::ObjectGetClass(exception));
        std::string text(name);
        managed::FreeText(name);
        return text;
    }

    struct CanvasEventTest : ::testing::Test
    {
        void SetUp() override { g_Calls.clear(); }
        void TearDown() override
        {
            // Leave the event empty for the next test.
            while (VeltoEngine::Canvas_GetWillRenderCanvases() != nullptr)
                VeltoEngine::Canvas_remove_willRenderCanvases(VeltoEngine::Canvas_GetWillRenderCanvases());
        }
    };
}

TEST_F(CanvasEventTest, HandlersRunOncePerAdditionAndForceUpdateRaisesTheSameEvent)
{
    EXPECT_EQ(nullptr, CallCanvas("ForceUpdateCanvases"));  // no handler: nothing happens
    EXPECT_EQ("", g_Calls);

    // The same delegate object goes in twice and is not merged: the list is First, First, Second,
    // which leaves "aab".
    managed::Delegate* first = Handler("First");
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", first));
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", first));
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", Handler("Second")));
    EXPECT_EQ(nullptr, CallCanvas("SendWillRenderCanvases"));
    EXPECT_EQ("aab", g_Calls);

    g_Calls.clear();
    // One removal takes out one of the two equal entries. First and Second remain, so the trace is
    // "ab" and not "b".
    ASSERT_EQ(nullptr, CallCanvas("remove_willRenderCanvases", first));
    EXPECT_EQ(nullptr, CallCanvas("ForceUpdateCanvases"));
    EXPECT_EQ("ab", g_Calls);
}

TEST_F(CanvasEventTest, AHandlerOfAnotherDelegateClassIsRefusedAndTheEventKeepsItsHandlers)
{
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", Handler("First")));
    // Action also takes nothing and returns nothing, so the delegate class is the only thing the
    // event can object to.
    managed::Delegate* action = Handler("Second", managed::GetCoreClass("System", "Action"));
    // Combining delegates of two classes is refused by the combination itself or by the cast.
    EXPECT_NE("", ExceptionName(CallCanvas("add_willRenderCanvases", action)));
    managed::Delegate* field = VeltoEngine::Canvas_GetWillRenderCanvases();
    ASSERT_NE(nullptr, field);
    // The refused addition must not have touched the field: the one handler added before it is
    // still there.
    EXPECT_EQ(1, managed::DelegateInvocationCount(field));

    // On an empty event the combination is the handler itself: the cast refuses it.
    VeltoEngine::Canvas_remove_willRenderCanvases(field);
    ASSERT_EQ(nullptr, VeltoEngine::Canvas_GetWillRenderCanvases());
    EXPECT_EQ("System.InvalidCastException", ExceptionName(CallCanvas("add_willRenderCanvases", action)));
    EXPECT_EQ(nullptr, VeltoEngine::Canvas_GetWillRenderCanvases());
}

TEST_F(CanvasEventTest, ARaisingHandlerStopsTheOnesAfterItAndTheExceptionReachesTheCaller)
{
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", Handler("First")));
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", Handler("Raising")));
    ASSERT_EQ(nullptr, CallCanvas("add_willRenderCanvases", Handler("Second")));
    // First writes "a", Raising writes "!" and raises; a "b" in the trace would mean that Second
    // still ran.
    EXPECT_EQ("System.InvalidOperationException", ExceptionName(CallCanvas("SendWillRenderCanvases")));
    EXPECT_EQ("a!", g_Calls);
}
