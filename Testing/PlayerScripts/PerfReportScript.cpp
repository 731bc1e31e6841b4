// PlayerTests.PerfReportScript: at Start it sets Application.targetFrameRate to 60 and logs
// "PerfReportScript: rate 60"; in its fifth Update it sets 30 and logs "PerfReportScript: rate 30".
// Once the run time has passed, or the stop file its test makes is there (PerfReportScript.h), it
// logs "PerfReportScript: done" and quits.
#include "Testing/PlayerScripts/PerfReportScript.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        void PerfReportScriptLog(const std::string& message)
        {
            VeltoEngine::Debug_Log(managed::StringNew(("PerfReportScript: " + message).c_str()));
        }

        // Start sets all three fields before Update reads them, and none is serialized.
        class PerfReportScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_RunMs;
            bool m_Done;
        };

        // Kept beside the class, not as fields, so every instance shares them: a second script's
        // Start would overwrite the first one's start time and stop file.
        std::chrono::steady_clock::time_point s_PerfReportStartAt;
        std::string s_PerfReportStopFile;

        // Through the managed setter, as a game's script sets it.
        void PerfReportSetTargetFrameRate(int32_t rate)
        {
            managed::Class* application = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Application");
            // With the class missing the method lookup is skipped, so one null test covers both
            // failures.
            managed::Method* setter = application != nullptr ? managed::ClassGetMethodFromName(application, "set_targetFrameRate", 1) : nullptr;
            if (setter == nullptr)
            {
                PerfReportScriptLog("Application.set_targetFrameRate is missing");
                return;
            }
            // The invoke takes the address of each argument, so `rate` has to live until the call
            // returns. An exception from the setter comes back through the last parameter and is
            // only logged.
            void* arguments[] = {&rate};
            managed::Object* exception = nullptr;
            (void)managed::RuntimeInvoke(setter, nullptr, arguments, &exception);
            PerfReportScriptLog(exception == nullptr ? "rate " + std::to_string(rate) : std::string("the setter threw"));
        }

        void PerfReportScriptStart(PerfReportScript* self)
        {
            s_PerfReportStartAt = std::chrono::steady_clock::now();
            self->m_Updates = 0;
            self->m_Done = false;
            // Read before the limit, which depends on it: with neither variable set the limit is
            // 4000 ms, with only a stop file named it is 300000 ms, and VELTO_TEST_PERF_MS=1500
            // gives 1500 ms either way.
            s_PerfReportStopFile = StopFileFromEnvironment("VELTO_TEST_PERF_STOP");
            self->m_RunMs = RunLimitMs("VELTO_TEST_PERF_MS", kPerfReportScriptDefaultRunMs, kPerfReportScriptStopFileLimitMs, s_PerfReportStopFile);
            PerfReportSetTargetFrameRate(60);
        }

        void PerfReportScriptUpdate(PerfReportScript* self)
        {
            if (self->m_Done)
                return;
            // Equality, not >=, so that the lower rate is set once, in the fifth call.
            if (++self->m_Updates == 5)
                PerfReportSetTargetFrameRate(30);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_PerfReportStartAt).count();
            // The count is tested first, so the stop file cannot end the run before the rate of 30
            // was asked for. The time limit has no such guard: VELTO_TEST_PERF_MS=0 ends the run
            // in the first Update.
            const bool stopped = self->m_Updates >= 5 && StopFileExists(s_PerfReportStopFile);
            if (stopped || ms >= self->m_RunMs)
            {
                // Set before quitting, so an Update that still comes after the request returns
                // early and "done" is logged once.
                self->m_Done = true;
                PerfReportScriptLog("done");
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclarePerfReportScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<PerfReportScript>(image, "PlayerTests", "PerfReportScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &PerfReportScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_RunMs", &PerfReportScript::m_RunMs, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &PerfReportScript::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&PerfReportScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&PerfReportScriptUpdate>("Update", kMethodPrivate);
    }
}
