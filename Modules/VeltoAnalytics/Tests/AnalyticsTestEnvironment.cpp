// The analytics tests' process: the object model with the analytics and performance reporting
// managers' classes and the connect settings, the job
// system (whose background worker carries calls to the main thread), and the managed runtime with
// "VeltoEngine.VeltoConnectModule.dll", the module's internal calls and a fixture image of
// subscribers.
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Modules/VeltoAnalytics/AnalyticsBindings.h"
#include "Modules/VeltoAnalytics/Tests/AnalyticsScriptingFixtures.h"
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class AnalyticsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            if (!IsJobQueueCreated())
                CreateJobSystem();
            ProvideVeltoAnalyticsClassImplementation();
            ProvidePerformanceReportingClassImplementation();
            ProvideVeltoConnectClassImplementation();
        }

        void AfterEngineClasses() override
        {
            RegisterVeltoConnectModuleImage();
            analyticstest::RegisterAnalyticsScriptingFixtures();
            RegisterAnalyticsInternalCalls();
            const char* arguments[] = {"VeltoAnalyticsTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            m_Managed = managed::Startup(options);
        }

    public:
        void TearDown() override
        {
            if (m_Managed)
            {
                ClearScriptingClassTables();
                managed::Shutdown();
            }
            ObjectModelTestEnvironment::TearDown();
        }

    private:
        bool m_Managed = false;
    };
}

VELTO_TEST_ENVIRONMENT(AnalyticsTestEnvironment);
