// A script's Analytics.CustomEvent with three parameters (an int, a string and a float) on the main
// thread: the managed dictionary typed into a custom event through the internal calls, the
// service's enabled and limit checks, and the event's one-line JSON text as the connect client
// takes it, against writing the same event line with JSONWrite alone. Prints the ratio of the two
// times (goal: within 3x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Modules/VeltoAnalytics/AnalyticsBindings.h"
#include "Modules/VeltoAnalytics/AnalyticsEvents.h"
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    using namespace VeltoEngine::Analytics;

    // The connect client's part: the event's time stamp and its text, kept until the next one.
    class AnalyticsBenchLink : public AnalyticsClientLink
    {
    public:
        void QueueServiceEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event) override
        {
            event.timestamp = VeltoEngine::CloudWebService::GetCloudTimeSince1970Milliseconds();
            last = VeltoEngine::CloudWebService::ToJson(event, 1, "analytics");
            ++queued;
        }
        void ChangeServiceEnableCount(bool) override {}
        void SetAppRunningEnabled(bool) override {}
        ConnectConfigSource* GetConfigSource() override { return nullptr; }

        core::string last;
        int64_t queued = 0;
    };

    AnalyticsBenchLink g_Link;
    core::string g_BaselineLine;
    VeltoAnalytics* g_Service = nullptr;

    void* AnalyticsBenchHandlerCreate(managed::Object*)
    {
        g_Service->AddRef();
        return g_Service;
    }

    void BM_AnalyticsCustomEvent(benchmark::State& state)
    {
        managed::Class* definition = managed::GetCoreClass("System.Collections.Generic", "Dictionary`2");
        managed::Class* arguments[] = {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Object")};
        managed::KeyedStoreObject* data = managed::DictionaryNew(managed::ClassInflate(definition, arguments, 2), 4, nullptr);
        int32_t score = 42;
        float time = 12.5f;
        managed::DictionaryAddRef(data, managed::StringNew("score"), managed::ValueBox(managed::GetCoreClass("System", "Int32"), &score));
        managed::DictionaryAddRef(data, managed::StringNew("mode"), managed::StringNew("timed"));
        managed::DictionaryAddRef(data, managed::StringNew("time"), managed::ValueBox(managed::GetCoreClass("System", "Single"), &time));
        managed::String* name = managed::StringNew("level_done");
        const managed::GCHandle keepData = managed::GCHandleNew(data, false);
        const managed::GCHandle keepName = managed::GCHandleNew(name, false);
        int64_t sent = 0;
        for (auto _ : state)
        {
            if (Analytics_CustomEventWithData(name, data) != AnalyticsResult::Ok)
            {
                state.SkipWithError("the event was refused");
                break;
            }
            // The event data's finalizers hand the native events' destruction to the main thread,
            // which a frame runs: here once every 64 events.
            if ((++sent & 63) == 0)
                (void)managed::RunMainThreadCalls();
        }
        (void)managed::RunMainThreadCalls();
        managed::GCHandleFree(keepData);
        managed::GCHandleFree(keepName);
        state.SetItemsProcessed(state.iterations());
    }

    // The native half alone: the event built, checked and written as the internal calls do it, for
    // the share of the managed side in the time above.
    void BM_AnalyticsNativeCustomEvent(benchmark::State& state)
    {
        const core::string name("level_done");
        const core::string mode("timed");
        for (auto _ : state)
        {
            UserCustomEvent event(name);
            (void)event.AddParameter("score", int32_t(42));
            (void)event.AddParameter("mode", mode);
            (void)event.AddParameter("time", double(12.5f));
            if (g_Service->SendCustomEvent(&event) != kAnalyticsResultOk)
            {
                state.SkipWithError("the event was refused");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_JSONWriteBaseline(benchmark::State& state)
    {
        core::string line;
        for (auto _ : state)
        {
            JSONWrite writer;
            writer.TransferCString("analytics.custom.v1", "type");
            if (writer.BeginObject("msg"))
            {
                writer.Transfer(VeltoEngine::CloudWebService::GetCloudTimeSince1970Milliseconds(), "ts");
                writer.TransferCString("level_done", "name");
                if (writer.BeginObject("custom_params"))
                {
                    writer.Transfer(int32_t(42), "score");
                    writer.TransferCString("timed", "mode");
                    writer.Transfer(double(12.5f), "time");
                    writer.EndObject();
                }
                writer.EndObject();
            }
            writer.OutputToString(line);
            benchmark::DoNotOptimize(line.c_str());
        }
        state.SetItemsProcessed(state.iterations());
        g_BaselineLine = line;
    }
}

BENCHMARK(BM_AnalyticsCustomEvent)->Repetitions(5)->MinTime(0.2);
BENCHMARK(BM_AnalyticsNativeCustomEvent)->Repetitions(5)->MinTime(0.2);
BENCHMARK(BM_JSONWriteBaseline)->Repetitions(5)->MinTime(0.2);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    RegisterVeltoConnectModuleImage();
    RegisterAnalyticsInternalCalls();
    // The service stands alone: no analytics manager, so the handler is given this one.
    managed::AddInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&AnalyticsBenchHandlerCreate));
    managed::StartupOptions options;
    if (!managed::Startup(options))
    {
        std::fprintf(stderr, "the managed runtime did not start\n");
        return 1;
    }
    g_Service = VELTO_NEW(VeltoAnalytics, kMemCloudService, &g_Link);
    // No hourly limit in the way of a long run.
    JSONRead limits(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":4294967295}}}})");
    g_Service->ApplyConfig(limits);

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("queued:   %s\nbaseline: %s\n", g_Link.last.c_str(), g_BaselineLine.c_str());
    const double eventRate = reporter.BestRate("BM_AnalyticsCustomEvent"), writeRate = reporter.BestRate("BM_JSONWriteBaseline");
    const double ratioFigure = MeasuredRatio(writeRate, eventRate);
    if (std::isfinite(ratioFigure))
    {
        std::printf("Analytics.CustomEvent with three parameters / JSONWrite of the same line: %.2fx the time\n",
                    ratioFigure);
    }
    ReportGoal("Analytics", ratioFigure, 3.0, GoalBound::kAtMost);
    if (const double nativeRate = reporter.BestRate("BM_AnalyticsNativeCustomEvent"); nativeRate > 0 && writeRate > 0)
        std::printf("the native event alone (built, checked, written) / JSONWrite of the same line: %.2fx the time\n", writeRate / nativeRate);
    g_Service->Release();
    managed::Shutdown();
    benchmark::Shutdown();
    StopEngine();
    return 0;
}
