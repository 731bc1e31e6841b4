// Starts the scripting runtime once for the test process with the fixture images compiled in, and
// checks that shutdown takes down what start-up and the wiring set up.
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/EngineTestEnvironment.h"

// Whether the runtime ran when the engine's internal calls were registered.
bool g_ScriptingRuntimeRanAtRegistration = true;
int g_ScriptingRegistrationCount = 0;

static void ScriptingTestRegisterInternalCalls()
{
    g_ScriptingRuntimeRanAtRegistration = managed::IsRunning();
    ++g_ScriptingRegistrationCount;
}

class ScriptingTestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() override
    {
        scripting_fixtures::RegisterFixtureImages();
        ScriptingServices services = GetScriptingServices();
        services.registerInternalCalls = &ScriptingTestRegisterInternalCalls;
        InstallScriptingServices(services);
        const char* arguments[] = {"VeltoScriptingTests"};
        ASSERT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments));
        ResetScriptingServices();
    }

    void TearDown() override
    {
        // As after the wiring: shutdown takes the provider away again.
        SetStackTraceProvider(&ExtractStackTraceForLog);
        ShutdownScriptingRuntime();
        EXPECT_EQ(GetCoreServices().stackTraceProvider, nullptr);
        EXPECT_FALSE(HasManagedProfilerState());
    }
};

VELTO_TEST_ENVIRONMENT(ScriptingTestEnvironment);
