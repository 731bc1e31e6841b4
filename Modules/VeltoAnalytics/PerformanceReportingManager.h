#pragma once
// The performance reporting manager (class 305, game-manager slot 23): it measures how long the
// player took to start, how long scenes took to load and how smoothly frames ran, and sends them
// through the connect client as "perf" events. Frame statistics travel only on context events: a
// scene unloaded, made active or merged, the first scene awake, a new target frame rate. The
// remote-configuration key "performance" ({"enabled": false}) switches it off; it listens only
// while analytics or performance reporting is enabled in the connect settings. It stores nothing
// of its own.
#include <atomic>
#include <cstdint>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class ConnectConfigRegistry;
class JSONRead;
class JSONWrite;
class RuntimeScene;
class VeltoConnectClient;
struct SceneLoadTimes;

namespace VeltoEngine
{
namespace Analytics
{
    class RenderingInfoEvent2;
}
}

// Per-frame statistics since the last report (and two totals since construction).
struct PerformanceFrameStats
{
    PerformanceFrameStats();

    // One frame of deltaTime seconds; long when targetFrameRate >= 1 and the frame took more than
    // 1 / targetFrameRate. The draw calls and batches are the device's counters of the frame.
    void Accumulate(float deltaTime, int32_t targetFrameRate, int32_t drawCalls, int32_t batches);
    // Everything but the two totals back to its start.
    void Reset();
    // The statistics' parameters ("target_frame_rate" ... "frame_count_by_second") appended to the
    // writer's current object; targetFrameRate is the effective rate now.
    void WriteParameters(JSONWrite& writer, float targetFrameRate) const;

    float smoothedDrawCalls = 0.0f;
    float smoothedBatches = 0.0f;
    int32_t totalFrames = 0;
    int32_t framesSinceReset = 0;
    int32_t totalLongFrames = 0;
    int32_t longFramesSinceReset = 0;
    float timeSinceReset = 0.0f;
    float meanDelta = 0.0f;
    float minDelta = 0.0f;
    float maxDelta = 0.0f;
    float sumSquaredDeviation = 0.0f;
    float bucketTime = 0.0f;
    float bucketPeriod = 1.0f;
    int32_t bucketFrames = 0;
    // The upper bounds of the frames-per-second buckets: 0, 5, ... 60, 70, ... 170, 2147483647.
    dynamic_array<int32_t> bucketBounds;
    dynamic_array<int32_t> bucketCounts;
};

class PerformanceReportingManager : public GlobalGameManager
{
public:
    PerformanceReportingManager(MemLabelId label, ObjectCreationMode mode);
    ~PerformanceReportingManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(PerformanceReportingManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(PerformanceReportingManager); }

    // Raises (true) or lowers (false) the connect client's service enable count once per change.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled; }
    bool IsListening() const { return m_Listening; }
    bool AreCallbacksRegistered() const { return m_CallbacksRegistered; }
    bool IsStartupReported() const { return m_StartupReported; }
    bool IsRemotelyEnabled() const { return m_RemoteEnabled.load(std::memory_order_relaxed); }
    int32_t GetLastTargetFrameRate() const { return m_LastTargetFrameRate; }
    const PerformanceFrameStats& GetFrameStats() const { return m_FrameStats; }

    // The frame step's work with the frame's delta time in seconds: the target-rate check, then
    // the frame accumulated (both only while enabled here and remotely).
    void Update(float deltaTime);

    // Subscribes to the scene-load timings and the "performance" configuration key (once).
    void StartListening();
    void StopListening();

    // The engine events (also the tests' way in).
    void OnSessionStateChanged(int state);
    void OnGraphicsInitialized();
    void OnBeforeFirstSceneLoad();
    void OnBeforeSceneAwake();
    void OnAfterSceneAwake(int sceneHandle, int loadMode);
    void OnSceneUnloaded(int sceneHandle);
    void OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next);
    void OnScenesMerged(RuntimeScene* source, RuntimeScene* destination);
    void OnSceneLoadTimes(const SceneLoadTimes& times, const char* sceneName);
    // The "performance" key of a configuration document (the reader on its root).
    void OnRemoteConfig(JSONRead& root);

private:
    void SubscribeToEngineEvents();
    void UnsubscribeFromEngineEvents();
    void CheckTargetFrameRate();
    // Sends the context with the frame statistics and resets them (only while enabled).
    void Report(VeltoEngine::Analytics::RenderingInfoEvent2& event);
    bool IsReporting() const { return IsRemotelyEnabled() && m_Enabled; }

    bool m_Listening = false;
    bool m_CallbacksRegistered = false;
    bool m_Enabled = false;
    bool m_StartupReported = false;
    double m_GfxDoneTime = 0.0;
    double m_AssembliesDoneTime = 0.0;
    double m_DomainDoneTime = 0.0;
    double m_FirstSceneTime = 0.0;
    double m_SceneInitTime = 0.0;
    double m_SplashBeginTime = 0.0;
    double m_SplashFadingOutTime = 0.0;
    double m_SplashDoneTime = 0.0;
    ConnectConfigRegistry* m_RemoteConfig = nullptr;  // one reference while held
    // The "performance" key's "enabled". The configuration is read on the connect handler's job
    // thread while frames read it on the main thread.
    std::atomic<bool> m_RemoteEnabled{true};
    PerformanceFrameStats m_FrameStats;
    int32_t m_LastTargetFrameRate = 0;
};

// The manager in its slot, or null.
PerformanceReportingManager* GetPerformanceReportingManagerPtr();

// The frame step "EarlyUpdate/PerformanceAnalyticsUpdate": the manager in slot 23 with the time
// manager's delta time.
void PerformanceAnalyticsUpdateStep();

// The player's start raises "graphics initialised" before the global game managers load; the
// analytics layer's start-up keeps its time so that the manager, made later, still has it.
void StartPerformanceMilestoneRecorder();
void StopPerformanceMilestoneRecorder();

// The performance-reporting module's registration with the module registry (run with the static
// modules' registrations): its entry (no class table), and three callbacks: the initialisation
// starts the milestone recorder, the second phase does nothing, the clean-up stops the recorder.
void RegisterPerformanceReportingModule();

// The connect client the manager sends through and takes the enable count and the configuration
// registry from: the process's client, or the tests' (null: the process's again).
VeltoConnectClient* GetPerformanceReportingClient();
void SetPerformanceReportingClientForTests(VeltoConnectClient* client);

// Gives the class registry the manager's factory.
void ProvidePerformanceReportingClassImplementation();
