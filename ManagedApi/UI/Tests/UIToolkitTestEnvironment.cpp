// Starts the managed runtime once with the core module and the toolkit (no physics image), a
// helper image, and a stand-in for the engine's log call that keeps the lines.
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace uitoolkit_tests
{
    namespace
    {
        // Set by DeclareHelpers. The functions that make delegates look their methods up here, so
        // they can be used only once the helper image has been declared.
        managed::Class* g_Helpers = nullptr;

        // Has no fields of its own and exists to carry the static methods below.
        class Helpers : public managed::Object
        {
        };
        void ReceiveColor(VeltoEngine::Color value) { ReceivedColors().push_back(value); }
        void ReceiveFloat(float value) { ReceivedFloats().push_back(value); }
        bool Always(managed::Object*) { return true; }
        // The operands are swapped: for a = "x" and b = "z" it compares "z" with "x" and returns a
        // positive number, which puts "x" after "z".
        int32_t Descending(managed::Object* a, managed::Object* b) { return Text(static_cast<managed::String*>(b)).compare(Text(static_cast<managed::String*>(a))); }

        void DeclareHelpers(managed::Image* image)
        {
            auto helpers = managed::DeclareClass<Helpers>(image, "UIToolkitTests", "Helpers");
            g_Helpers = helpers.Get();
            helpers.Method<&ReceiveColor>("ReceiveColor");
            helpers.Method<&ReceiveFloat>("ReceiveFloat");
            helpers.Method<&Always>("Always");
            helpers.Method<&Descending>("Descending");
        }

        // The text arrives as a pointer to the reference, hence the dereference. A line is stored
        // as the type number, a space and the text, and tests read the type back from its first
        // characters. The context object is ignored.
        void InternalLog(int32_t type, managed::String* const* text, managed::Object*)
        {
            LoggedLines().push_back(std::to_string(type) + " " + Text(*text));
        }

        // Makes a delegate of a one-parameter generic type from the System namespace. The target
        // is null because the helper methods are static. The count -1 leaves the number of
        // parameters open, since Always takes one and Descending two.
        managed::Delegate* Bind(const char* definition, managed::Class* argument, const char* method)
        {
            managed::Class* delegateClass = managed::ClassInflate(managed::GetCoreClass("System", definition), &argument, 1);
            return managed::DelegateNew(delegateClass, nullptr, MethodOf(g_Helpers, method, -1));
        }
    }

    // The list is a static inside the function, so it exists from the first call on. Callers get a
    // reference to the one list and may clear it.
    std::vector<std::string>& LoggedLines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    std::vector<VeltoEngine::Color>& ReceivedColors()
    {
        static std::vector<VeltoEngine::Color> colors;
        return colors;
    }
    std::vector<float>& ReceivedFloats()
    {
        static std::vector<float> floats;
        return floats;
    }

    managed::Delegate* ColorListener()
    {
        managed::Class* color = managed::ClassOf<VeltoEngine::Color>();
        // The action's definition comes from the engine's events, not from System, so Bind cannot
        // be used here.
        return managed::DelegateNew(managed::ClassInflate(VeltoEngine::Events::VeltoAction1Definition(), &color, 1), nullptr,
                                    MethodOf(g_Helpers, "ReceiveColor", 1));
    }
    managed::Delegate* FloatListener()
    {
        managed::Class* single = managed::ClassOf<float>();
        return managed::DelegateNew(managed::ClassInflate(VeltoEngine::Events::VeltoAction1Definition(), &single, 1), nullptr,
                                    MethodOf(g_Helpers, "ReceiveFloat", 1));
    }
    managed::Delegate* AlwaysPredicate() { return Bind("Predicate`1", managed::GetCoreClass("System", "String"), "Always"); }
    managed::Delegate* DescendingComparison() { return Bind("Comparison`1", managed::GetCoreClass("System", "String"), "Descending"); }

    // Catches managed exceptions only; any other C++ exception passes through to the test
    // framework.
    std::string RaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Class* klass = managed::ObjectGetClass(raised.GetException());
            return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
        }
        return "";
    }

    // The converted text belongs to the caller, so it is copied into the result and then freed.
    std::string Text(managed::String* string)
    {
        char* text = managed::StringToUtf8(string);
        std::string result = text;
        managed::FreeText(text);
        return result;
    }

    managed::Method* MethodOf(managed::Class* klass, const char* name, int parameterCount)
    {
        managed::Method* method = managed::ClassGetMethodFromName(klass, name, parameterCount);
        // Records a failure but does not stop the test: a missing method is still returned as
        // null.
        EXPECT_NE(nullptr, method) << name;
        return method;
    }
}

class UIToolkitTestEnvironment : public EngineTestEnvironment
{
public:
    // The two images and the log call are registered before the runtime starts. Startup happens
    // once for the whole run, so the tests share its state, pools included.
    void SetUp() override
    {
        RegisterUIToolkitImage();
        managed::RegisterImageContents("UIToolkitTests.dll", &uitoolkit_tests::DeclareHelpers);
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&uitoolkit_tests::InternalLog));
        const char* arguments[] = {"VeltoUIToolkitTests"};
        managed::StartupOptions options;
        options.argumentCount = 1;
        options.arguments = arguments;
        ASSERT_TRUE(managed::Startup(options));
    }
    void TearDown() override { managed::Shutdown(); }
    // The lists are global, and tests count on finding them empty, such as the one that expects
    // exactly one logged line.
    void ResetAfterTest() override
    {
        uitoolkit_tests::LoggedLines().clear();
        uitoolkit_tests::ReceivedColors().clear();
        uitoolkit_tests::ReceivedFloats().clear();
    }
};

VELTO_TEST_ENVIRONMENT(UIToolkitTestEnvironment);
