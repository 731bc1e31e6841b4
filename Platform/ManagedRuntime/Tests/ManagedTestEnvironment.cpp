// Starts the managed runtime once for the test process, with the fixture assembly compiled in.

#include "Testing/Harness/EngineTestEnvironment.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace fixtures
{
    // Registers two compiled-in images, starts the managed runtime with them for the test process
    // and shuts it down at the end, driven by the harness's environment hooks.
    void DeclareFixtureAssembly(managed::Image* image);
    void DeclareEngineCoreModule(managed::Image* image);
}

class ManagedRuntimeTestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() override
    {
        managed::RegisterImageContents("Fixtures.dll", &fixtures::DeclareFixtureAssembly);
        managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &fixtures::DeclareEngineCoreModule);
        const char* arguments[] = {"VeltoManagedRuntimeTests"};
        managed::StartupOptions options;
        // Must equal the number of entries in arguments.
        options.argumentCount = 1;
        options.arguments = arguments;
        options.dataFolder = "Data/Managed";
        options.configurationFolder = "Data/Managed";
        // On a failed start ASSERT_TRUE returns from SetUp, so the call below is made only on a
        // started runtime.
        ASSERT_TRUE(managed::Startup(options));
        managed::SetApplicationConfigurationName("unused_application_configuration");
    }

    void TearDown() override { managed::Shutdown(); }
};

VELTO_TEST_ENVIRONMENT(ManagedRuntimeTestEnvironment);
