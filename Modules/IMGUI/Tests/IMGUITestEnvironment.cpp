// Starts the managed runtime once for the immediate-mode GUI's tests: the core module and the GUI
// module's image, the engine's internal calls that are linked in, and a stand-in for the engine's
// log call that keeps the lines (IMGUITestSupport.h reads them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    void IMGUITestInternalLog(int32_t type, managed::String* const* text, managed::Object*)
    {
        char* utf8 = managed::StringToUtf8(*text);
        IMGUITestLoggedLines().push_back(std::to_string(type) + " " + utf8);
        managed::FreeText(utf8);
    }
}

std::vector<std::string>& IMGUITestLoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

class IMGUITestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() override
    {
        RegisterCoreModuleImage();
        RegisterIMGUIModuleImage();
        RegisterExportInternalCalls();
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&IMGUITestInternalLog));
        const char* arguments[] = {"VeltoIMGUITests"};
        managed::StartupOptions options;
        options.argumentCount = 1;
        options.arguments = arguments;
        ASSERT_TRUE(managed::Startup(options));
    }
    void TearDown() override { managed::Shutdown(); }
    void ResetAfterTest() override { IMGUITestLoggedLines().clear(); }
};

VELTO_TEST_ENVIRONMENT(IMGUITestEnvironment);
