// Starts the managed runtime once with the core module, and stands in for the engine calls the
// value types' own code makes: the Euler conversion answers a settable value, the frame's delta
// time a settable number.
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace coremoduletests
{
    // Handed out as it is by ToEulerRad, which ignores the quaternion it is given. A value set by
    // one test stays until something sets it again.
    VeltoEngine::Vector3 g_EulerRadians{0, 0, 0};
    float g_DeltaTime = 0.0f;

    namespace
    {
        void ToEulerRad(const void*, void* result) { *static_cast<VeltoEngine::Vector3*>(result) = g_EulerRadians; }
        float DeltaTime() { return g_DeltaTime; }
    }

    // Gives "Namespace.Class: message" for a managed exception and an empty string when the call
    // returns normally. Other C++ exceptions pass through to the caller.
    std::string RaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            std::string text = std::string(managed::ClassGetNamespace(exception->GetClass())) + "." + managed::ClassGetName(exception->GetClass()) +
                               ": " + message;
            // The converted text belongs to the caller and is freed once it has been copied into
            // the std::string.
            managed::FreeText(message);
            return text;
        }
        return "";
    }

    // Gives the class name without its namespace, then the parameter name, as in
    // "ArgumentException count".
    std::string ArgumentRaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            // Looked up on the class actually raised. One without this getter, or with a null
            // parameter name, gives the class name followed by a single space.
            managed::Method* getter = managed::ClassGetMethodFromName(klass, "get_ParamName", 0);
            managed::Object* parameter = getter != nullptr ? managed::RuntimeInvoke(getter, exception, nullptr, nullptr) : nullptr;
            return std::string(managed::ClassGetName(klass)) + " " + (parameter != nullptr ? Text(static_cast<managed::String*>(parameter)) : "");
        }
        return "";
    }

    // Copies the converted characters before freeing them, so callers own a plain std::string with
    // nothing to release.
    std::string Text(managed::String* string)
    {
        char* text = managed::StringToUtf8(string);
        std::string result = text;
        managed::FreeText(text);
        return result;
    }
}

class CoreModuleTestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() override
    {
        // The image is registered before the runtime starts. Internal calls can also be added
        // later, as ComputeApiTest does for each test.
        RegisterCoreModuleImage();
        managed::AddInternalCall("VeltoEngine.Quaternion::Internal_ToEulerRad_Injected", reinterpret_cast<const void*>(&coremoduletests::ToEulerRad));
        managed::AddInternalCall("VeltoEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&coremoduletests::DeltaTime));
        const char* arguments[] = {"VeltoManagedApiTests"};
        managed::StartupOptions options;
        // Must match the length of the array above.
        options.argumentCount = 1;
        options.arguments = arguments;
        ASSERT_TRUE(managed::Startup(options));
    }

    void TearDown() override { managed::Shutdown(); }
};

VELTO_TEST_ENVIRONMENT(CoreModuleTestEnvironment);
