// Four threads log 25,000 lines each through VeltoEngine.Debug.Log (half of them repeats of fifty
// texts) while the main thread runs frames of about a millisecond, with a log viewer registered on
// the threaded log event and drained by its update each frame, against the same logging and frames
// with no handler on the event. The engine's log handler is a stand-in that does what the system
// layer does with a message: it writes the line to the log file (here /dev/null) and raises the
// threaded log event on the logging thread. The viewer's engine queries (clock, scene, screen,
// touches, its object) are stand-ins too. The two are timed in alternating rounds of one run each
// (wall-clock time: the logging threads' work counts), the viewer's handler on the event only in
// its own runs, and the closing line gives the median of the round pairs' ratios (that of the best
// wall-clock times of each, measured apart, swung between two runs of a loaded machine).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    constexpr int kViewerThreads = 4;
    constexpr int kViewerLines = 25000;
    constexpr int kViewerRepeatedTexts = 50;

    std::FILE* g_ViewerLogFile = nullptr;
    const auto g_ViewerStart = std::chrono::steady_clock::now();

    // The system layer's part: the line to the log file, then the threaded event on this thread.
    void ViewerBenchLog(int32_t type, managed::String* const* message, managed::Object*)
    {
        char* text = managed::StringToUtf8(*message);
        std::fprintf(g_ViewerLogFile, "%s\n", text);
        managed::FreeText(text);
        VeltoEngine::Application_CallLogCallback(*message, managed::StringEmpty(), type, managed::IsMainThread());
    }
    void ViewerBenchLogDefined(bool) {}
    float ViewerBenchRealtime() { return std::chrono::duration<float>(std::chrono::steady_clock::now() - g_ViewerStart).count(); }
    void ViewerBenchActiveScene(int32_t* handle) { *handle = 1; }
    int32_t ViewerBenchBuildIndex(int32_t) { return 0; }
    managed::String* ViewerBenchSceneName(int32_t) { return managed::StringNew("Bench"); }
    int32_t ViewerBenchScreenHeight() { return 1334; }
    int32_t ViewerBenchTouches() { return 0; }
    managed::Object* ViewerBenchNoObject(managed::Object*) { return nullptr; }

    void ViewerBenchDeclare(managed::Image*)
    {
        g_ViewerLogFile = std::fopen("/dev/null", "w");
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&ViewerBenchLog));
        managed::AddInternalCall("VeltoEngine.Application::SetLogCallbackDefined", reinterpret_cast<const void*>(&ViewerBenchLogDefined));
        managed::AddInternalCall("VeltoEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&ViewerBenchRealtime));
        managed::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene", reinterpret_cast<const void*>(&ViewerBenchActiveScene));
        managed::AddInternalCall("VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal", reinterpret_cast<const void*>(&ViewerBenchBuildIndex));
        managed::AddInternalCall("VeltoEngine.SceneManagement.Scene::GetNameInternal", reinterpret_cast<const void*>(&ViewerBenchSceneName));
        managed::AddInternalCall("VeltoEngine.Screen::get_height", reinterpret_cast<const void*>(&ViewerBenchScreenHeight));
        managed::AddInternalCall("VeltoEngine.Input::get_touchCount", reinterpret_cast<const void*>(&ViewerBenchTouches));
        managed::AddInternalCall("VeltoEngine.Component::get_gameObject", reinterpret_cast<const void*>(&ViewerBenchNoObject));
    }

    // A viewer as its constructor leaves it, with an empty scene table, its handler on the event.
    LogViewer* ViewerBenchNewViewer(managed::Delegate*& handler)
    {
        managed::Object* exception = nullptr;
        auto* viewer = static_cast<LogViewer*>(managed::ObjectNewAndConstruct(LogViewerClass(), &exception));
        handler = managed::DelegateNew(VeltoEngine::Application_LogCallbackClass(), viewer,
                                       managed::ClassGetMethodFromName(LogViewerClass(), "CaptureLogThreaded", 3));
        VeltoEngine::Application_add_logMessageReceivedThreaded(handler);
        return viewer;
    }

    // One run: the four threads log while the main thread runs its frames (with the viewer's update
    // when there is a viewer) until every thread is done and the last frame has stored the rest.
    void ViewerBenchRun(LogViewer* viewer)
    {
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kViewerThreads; ++t)
            threads.emplace_back([t, &done]() {
                managed::ThreadAttach(managed::GetRootDomain());
                const std::string prefix = "thread " + std::to_string(t) + " line ";
                for (int i = 0; i < kViewerLines; ++i)
                {
                    const std::string text = i % 2 == 0 ? prefix + std::to_string(i) : "repeated line " + std::to_string(i % kViewerRepeatedTexts);
                    VeltoEngine::Debug_Log(managed::StringNew(text.c_str()));
                }
                managed::ThreadDetach(managed::ThreadCurrent());
                done.fetch_add(1);
            });
        while (done.load() < kViewerThreads)
        {
            if (viewer != nullptr)
                LogViewer_Update(viewer);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& thread : threads)
            thread.join();
        if (viewer != nullptr)
            LogViewer_Update(viewer);
    }

    // One run with the viewer: its handler on the event for the run only, the lines it stored
    // checked and cleared after it, untimed.
    double LoggingWithViewer(LogViewer* viewer, managed::Delegate* handler)
    {
        VeltoEngine::Application_add_logMessageReceivedThreaded(handler);
        const auto start = std::chrono::steady_clock::now();
        ViewerBenchRun(viewer);
        const auto end = std::chrono::steady_clock::now();
        VeltoEngine::Application_remove_logMessageReceivedThreaded(handler);
        const bool stored = viewer->allEntries->m_Size == kViewerThreads * kViewerLines;
        if (!stored)
            std::printf("the viewer did not store every line\n");
        LogViewer_Clear(viewer);
        return stored ? std::chrono::duration<double>(end - start).count() : kNotMeasured;
    }

    double LoggingWithoutHandler()
    {
        const auto start = std::chrono::steady_clock::now();
        ViewerBenchRun(nullptr);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void ViewerBenchRatios()
    {
        managed::Delegate* handler = nullptr;
        LogViewer* viewer = ViewerBenchNewViewer(handler);
        VeltoEngine::Application_remove_logMessageReceivedThreaded(handler);
        const managed::GCHandle held = managed::GCHandleNew(viewer, false);
        const AlternatingPlan plan{.roundsPerBlock = 7, .maxBlocks = 6, .minSeconds = 6.0};
        const AlternatingResult rounds =
            TimeAlternatingRoundsTimedBySides([&] { return LoggingWithViewer(viewer, handler); }, &LoggingWithoutHandler, plan);
        managed::GCHandleFree(held);
        PrintAlternatingRounds("logging with the viewer against logging without a handler, one run of 100,000 lines each a round", rounds);
        const double ratio = rounds.ratio;
        std::printf("logging with the viewer / logging without a handler, time: %.2f\n", ratio);
        ReportGoal("LogViewer", ratio, 2.0, GoalBound::kAtMost);
    }
}

int main()
{
    RegisterLogViewerScripts();
    managed::RegisterImageContents("LogViewerBenchmarks.dll", &ViewerBenchDeclare);
    managed::StartupOptions options;
    if (!managed::Startup(options))
    {
        std::fprintf(stderr, "the managed runtime did not start\n");
        return ReportUnmeasured("LogViewer", 2.0, GoalBound::kAtMost);
    }
    ViewerBenchRatios();
    managed::Shutdown();
    return 0;
}
