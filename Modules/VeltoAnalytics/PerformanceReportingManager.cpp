/*
 * Collects start-up milestones, scene-load times and per-frame statistics and queues them as
 * events on the connect client. Engine callbacks reach the manager through small free functions
 * that carry it as user data, while the frame step finds it through its manager slot. Update feeds
 * each frame into the statistics; a scene event or a changed target rate goes through Report,
 * which writes them out, resets them and sends. Start-up and scene-load events skip Report and go
 * straight to PerfSend. A local enable flag and a remote one gate the reporting, and the remote
 * one is atomic because another thread may write it.
 */
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Modules/VeltoAnalytics/PerformanceReportingEvents.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

using VeltoEngine::Analytics::RenderingInfoEvent2;
using VeltoEngine::Analytics::SceneLoadTimeEvent;
using VeltoEngine::Analytics::StartupTimeEvent;

namespace
{
    const char kPerfServiceName[] = "perf";
    const char kPerfConfigKey[] = "performance";
    const int kPerfUpdateStep = 37;  // "EarlyUpdate/PerformanceAnalyticsUpdate"
    // Session state that ends listening; other state values leave an active subscription alone.
    const int kPerfSessionStopped = 0;

    // Null means the process's own client is used; see GetPerformanceReportingClient.
    std::atomic<VeltoConnectClient*> s_PerfTestClient{nullptr};
    // When "graphics initialised" was raised before the manager existed (0: not yet).
    double s_PerfGfxDoneBeforeManager = 0.0;
    // Holds the result of Register, so that starting twice adds one callback and stopping without
    // a start does nothing.
    bool s_PerfRecorderRegistered = false;

    double PerfNow() { return VeltoEngine::CloudWebService::GetCloudTimeSinceStartup(); }

    // Turns seconds into whole microseconds: 1.25 gives 1250000. A milestone that was never
    // stamped is 0.0 and goes out as 0.
    uint64_t PerfMicroseconds(double seconds) { return seconds > 0.0 ? uint64_t(seconds * 1000000.0) : 0; }

    // A non-negative float truncated to an integer (negative ones, which do not arise, give 0).
    uint64_t PerfTruncate(float value) { return value > 0.0f ? uint64_t(value) : 0; }
    // Durations in milliseconds, truncated.
    uint64_t PerfMilliseconds(float seconds) { return PerfTruncate(seconds * 1000.0f); }

    // Drops any fraction, so a change of rate is noticed only when the whole number changes.
    int32_t PerfTargetFrameRate() { return int32_t(GetEffectiveTargetFrameRate()); }

    // A null scene is reported as the text "null", so the parameter is still a string.
    core::string PerfSceneName(const RuntimeScene* scene) { return scene != nullptr ? scene->GetName() : core::string("null"); }

    core::string PerfSceneNameByHandle(int handle) { return PerfSceneName(GetSceneManager().GetSceneByHandle(handle)); }

    // Uses the mode as an index, so the order of the names must follow the mode numbers: 2 gives
    // "scene_load_first_scene", while -1 or 6 gives an empty string.
    const char* PerfLoadModeName(int mode)
    {
        static const char* const kNames[] = {"scene_load", "scene_load_additive", "scene_load_first_scene", "scene_open_editor",
                                              "scene_open_editor_playmode", "scene_open_additive_editor"};
        return mode >= 0 && mode < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[mode] : "";
    }

    // Looks the client up for each event, so a client set for tests takes effect at once. Without
    // a client the event is dropped.
    void PerfSend(VeltoEngine::CloudWebService::CloudServiceEvent& event, int32_t version)
    {
        if (VeltoConnectClient* client = GetPerformanceReportingClient())
            client->QueueServiceEvent(event, kPerfServiceName, version, false);
    }

    // Either setting is enough; without settings the answer is no.
    bool PerfSettingsAllowListening()
    {
        const VeltoConnectSettings* settings = GetVeltoConnectSettings();
        return settings != nullptr && (settings->m_VeltoAnalyticsSettings.IsEnabled() || settings->m_PerformanceReportingSettings.IsEnabled());
    }

    // The callbacks hand the user data back as const void*, so constness is cast away here. This
    // is valid only because the registrations pass the manager's own this pointer.
    PerformanceReportingManager* PerfSelf(const void* userData)
    {
        return static_cast<PerformanceReportingManager*>(const_cast<void*>(userData));
    }

    // The engine events' handlers, with the manager as user data.
    void PerfOnSession(const void* userData, int state, uint64_t, uint64_t) { PerfSelf(userData)->OnSessionStateChanged(state); }
    void PerfOnGraphics(const void* userData) { PerfSelf(userData)->OnGraphicsInitialized(); }
    void PerfOnFirstScene(const void* userData) { PerfSelf(userData)->OnBeforeFirstSceneLoad(); }
    void PerfOnBeforeAwake(const void* userData, int, AwakeFromLoadQueue&, int) { PerfSelf(userData)->OnBeforeSceneAwake(); }
    void PerfOnAfterAwake(const void* userData, int scene, AwakeFromLoadQueue&, int mode) { PerfSelf(userData)->OnAfterSceneAwake(scene, mode); }
    void PerfOnUnloaded(const void* userData, int scene) { PerfSelf(userData)->OnSceneUnloaded(scene); }
    void PerfOnActiveChanged(const void* userData, RuntimeScene* previous, RuntimeScene* next) { PerfSelf(userData)->OnActiveSceneChanged(previous, next); }
    void PerfOnMerged(const void* userData, RuntimeScene* source, RuntimeScene* destination) { PerfSelf(userData)->OnScenesMerged(source, destination); }
    void PerfOnLoadTimes(const void* userData, const SceneLoadTimes& times, const char* name) { PerfSelf(userData)->OnSceneLoadTimes(times, name); }
    void PerfOnConfig(const void* userData, const core::string&, JSONRead& root, bool) { PerfSelf(userData)->OnRemoteConfig(root); }

    // Takes no user data because it may run before a manager exists. The constructor picks the
    // time up from the static.
    void PerfRecordGfxDone() { s_PerfGfxDoneBeforeManager = PerfNow(); }

    // Writes the context name first; the caller adds its own ctx_ fields next and Report appends
    // the statistics after them.
    RenderingInfoEvent2& PerfContext(RenderingInfoEvent2& event, const char* name)
    {
        event.GetParams().TransferCString(name, "ctx_name");
        return event;
    }
}

// ---- frame statistics ----

PerformanceFrameStats::PerformanceFrameStats() : bucketBounds(kMemDefault), bucketCounts(kMemDefault)
{
    // Thirteen bounds up to 60 and eleven from 70 to 170, plus the final catch-all, make 25
    // buckets. They must stay in ascending order because Accumulate takes the first bound that
    // exceeds the frame count.
    for (int32_t bound = 0; bound <= 60; bound += 5)
        bucketBounds.push_back(bound);
    for (int32_t bound = 70; bound <= 170; bound += 10)
        bucketBounds.push_back(bound);
    bucketBounds.push_back(std::numeric_limits<int32_t>::max());
    // Counts run parallel to the bounds by index, so they are sized once the last bound is in.
    bucketCounts.resize_initialized(bucketBounds.size(), 0);
    // Needed for the extremes: the member initialiser sets minDelta to 0, which no real frame time
    // could go below.
    Reset();
}

// Updates running values only and stores no frame history, so the cost in memory stays the same
// however long the time between reports.
void PerformanceFrameStats::Accumulate(float deltaTime, int32_t targetFrameRate, int32_t drawCalls, int32_t batches)
{
    timeSinceReset += deltaTime;
    // Exponential average that starts at 0 after a reset, so it needs some frames to catch up: a
    // steady 100 draw calls gives 10, 19, then about 27.1.
    smoothedDrawCalls = smoothedDrawCalls * 0.9f + float(drawCalls) * 0.10000002f;
    smoothedBatches = smoothedBatches * 0.9f + float(batches) * 0.10000002f;
    ++totalFrames;
    // Must be counted before the mean is updated below, which divides by it; the first frame
    // divides by 1.
    ++framesSinceReset;
    // At a target of 60 the limit is about 0.0167 s, so a frame of 0.02 s is long. A target of 0
    // or less counts no long frames and avoids the division.
    if (targetFrameRate >= 1 && deltaTime > 1.0f / float(targetFrameRate))
    {
        ++totalLongFrames;
        ++longFramesSinceReset;
    }
    minDelta = std::min(minDelta, deltaTime);
    maxDelta = std::max(maxDelta, deltaTime);
    // Running mean and variance: the first factor uses the old mean and the second the new one.
    // Frames of 1 s and 3 s move the mean from 1 to 2 and add 2 * 1 = 2 to the sum of squared
    // deviations.
    const float difference = deltaTime - meanDelta;
    meanDelta += difference / float(framesSinceReset);
    sumSquaredDeviation += difference * (deltaTime - meanDelta);

    // The bucket is chosen by the count without the current frame. If the 60th frame completes the
    // second, the count is 59 and the bucket is 60; if the 61st does, it is 60 and the bucket is
    // 70.
    const int32_t framesBefore = bucketFrames;
    bucketFrames = framesBefore + 1;
    bucketTime += deltaTime;
    if (bucketTime >= bucketPeriod)
    {
        size_t bucket = 0;
        while (bucket < bucketBounds.size() && !(framesBefore < bucketBounds[bucket]))
            ++bucket;
        if (bucket == bucketBounds.size())
            bucket = 0;  // past every bound (none: the last is the largest integer)
        if (bucket < bucketCounts.size())
            ++bucketCounts[bucket];
        // Carries the excess into the next period: 1.02 s leaves 0.02 s. A single frame of 3.5 s
        // adds one count, not three, and leaves 0.5 s.
        bucketTime = std::fmod(bucketTime, bucketPeriod);
        bucketFrames = 0;
    }
}

// Keeps the bucket bounds and period as well as the totals. A second that is only partly gathered
// is thrown away, so each report's buckets start afresh.
void PerformanceFrameStats::Reset()
{
    smoothedDrawCalls = 0.0f;
    smoothedBatches = 0.0f;
    framesSinceReset = 0;
    longFramesSinceReset = 0;
    timeSinceReset = 0.0f;
    meanDelta = 0.0f;
    sumSquaredDeviation = 0.0f;
    bucketTime = 0.0f;
    bucketFrames = 0;
    // Opposite extremes, so that the first frame replaces both; WriteParameters must not send them
    // while no frame has been counted.
    minDelta = std::numeric_limits<float>::max();
    maxDelta = std::numeric_limits<float>::min();
    for (int32_t& count : bucketCounts)
        count = 0;
}

// Only reads the statistics; Report resets them afterwards. Times are kept in seconds and
// converted here.
void PerformanceFrameStats::WriteParameters(JSONWrite& writer, float targetFrameRate) const
{
    writer.Transfer(PerfTruncate(targetFrameRate), "target_frame_rate");
    writer.Transfer(totalFrames, "total_frames");
    writer.Transfer(totalLongFrames, "total_long_frames");
    writer.Transfer(framesSinceReset, "frames_since_reset");
    writer.Transfer(longFramesSinceReset, "long_frames_since_reset");
    writer.Transfer(PerfMilliseconds(timeSinceReset), "time_since_reset_dtms");
    writer.Transfer(PerfMilliseconds(meanDelta), "mean_dtms");
    // Without frames minDelta still holds the largest float, which would not fit the integer after
    // scaling, so 0 is written instead.
    writer.Transfer(framesSinceReset != 0 ? PerfMilliseconds(minDelta) : uint64_t(0), "min_dtms");
    writer.Transfer(framesSinceReset != 0 ? PerfMilliseconds(maxDelta) : uint64_t(0), "max_dtms");
    const float spread = sumSquaredDeviation * 1000.0f;
    // Sample variance with n - 1 as the divisor. For two frames that divisor is 1, and for one
    // frame the sum is 0, so the undivided value serves both cases.
    writer.Transfer(PerfTruncate(framesSinceReset >= 3 ? spread / float(framesSinceReset - 1) : spread), "variance_dtms");
    writer.Transfer(PerfTruncate(smoothedDrawCalls), "draw_calls");
    writer.Transfer(PerfTruncate(smoothedBatches), "batches");
    // Members in the order of their names' text ("10" before "5").
    std::map<core::string, int32_t> byName;
    for (size_t i = 0; i < bucketCounts.size() && i < bucketBounds.size(); ++i)
    {
        // Empty buckets are left out, so a missing name means a count of 0.
        if (bucketCounts[i] == 0)
            continue;
        // The longest name, "2147483647", needs 11 characters with its terminator.
        char name[16];
        std::snprintf(name, sizeof(name), "%d", int(bucketBounds[i]));
        byName[core::string(name)] = bucketCounts[i];
    }
    if (writer.BeginObject("frame_count_by_second"))
    {
        for (const auto& entry : byName)
            writer.Transfer(entry.second, entry.first.c_str());
        writer.EndObject();
    }
}

// ---- the manager ----

PerformanceReportingManager::PerformanceReportingManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Zero if the recorder saw nothing; a later OnGraphicsInitialized replaces it.
    m_GfxDoneTime = s_PerfGfxDoneBeforeManager;
    // Starts from the current rate, so that the first check does not report a change.
    m_LastTargetFrameRate = PerfTargetFrameRate();
    SubscribeToEngineEvents();
    SetEnabled(true);
}

// The callbacks hold a raw pointer to this object, so both sets of subscriptions must be gone
// before it dies.
PerformanceReportingManager::~PerformanceReportingManager()
{
    UnsubscribeFromEngineEvents();
    StopListening();
}

void PerformanceReportingManager::SetEnabled(bool enabled)
{
    // Keeps the client's count balanced: two calls with true raise it once, and one call with
    // false lowers it again.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (VeltoConnectClient* client = GetPerformanceReportingClient())
        client->ChangeServiceEnableCount(enabled);
}

void PerformanceReportingManager::SubscribeToEngineEvents()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.onAnalyticsSessionStateChanged.Register(&PerfOnSession, this);
    (void)callbacks.onGraphicsInitialized.Register(&PerfOnGraphics, this);
    (void)callbacks.onBeforeFirstSceneLoad.Register(&PerfOnFirstScene, this);
    (void)callbacks.onBeforeSceneAwake.Register(&PerfOnBeforeAwake, this);
    (void)callbacks.onAfterSceneAwake.Register(&PerfOnAfterAwake, this);
    (void)callbacks.onSceneUnloaded.Register(&PerfOnUnloaded, this);
    (void)callbacks.onActiveSceneChanged.Register(&PerfOnActiveChanged, this);
    (void)callbacks.onScenesMerged.Register(&PerfOnMerged, this);
    // The step takes no user data; it looks the manager up in its slot on each frame.
    GetPlayerLoopCallbacks().steps[kPerfUpdateStep] = &PerformanceAnalyticsUpdateStep;
}

// Each callback must be removed with the same function and user data it was registered with, so
// this list has to match SubscribeToEngineEvents.
void PerformanceReportingManager::UnsubscribeFromEngineEvents()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onAnalyticsSessionStateChanged.Unregister(&PerfOnSession, this);
    callbacks.onGraphicsInitialized.Unregister(&PerfOnGraphics, this);
    callbacks.onBeforeFirstSceneLoad.Unregister(&PerfOnFirstScene, this);
    callbacks.onBeforeSceneAwake.Unregister(&PerfOnBeforeAwake, this);
    callbacks.onAfterSceneAwake.Unregister(&PerfOnAfterAwake, this);
    callbacks.onSceneUnloaded.Unregister(&PerfOnUnloaded, this);
    callbacks.onActiveSceneChanged.Unregister(&PerfOnActiveChanged, this);
    callbacks.onScenesMerged.Unregister(&PerfOnMerged, this);
    // Clears the step only if it is still this one, so that a function installed there by other
    // code survives.
    if (GetPlayerLoopCallbacks().steps[kPerfUpdateStep] == &PerformanceAnalyticsUpdateStep)
        GetPlayerLoopCallbacks().steps[kPerfUpdateStep] = nullptr;
}

// Without a client or registry the scene-load timings are still subscribed, and the remote flag
// keeps its last value.
void PerformanceReportingManager::StartListening()
{
    if (m_Listening)
        return;
    m_Listening = true;
    (void)GetSceneLoadTimingCallbacks().Register(&PerfOnLoadTimes, this);
    if (m_RemoteConfig != nullptr)
        return;
    VeltoConnectClient* client = GetPerformanceReportingClient();
    ConnectConfigRegistry* registry = client != nullptr ? client->GetRegistry() : nullptr;
    if (registry == nullptr)
        return;
    // The reference keeps the registry alive until StopListening has removed the key callback from
    // it.
    registry->AddRef();
    m_RemoteConfig = registry;
    (void)registry->GetKeyCallbacks(core::string(kPerfConfigKey)).Register(&PerfOnConfig, this);
}

void PerformanceReportingManager::StopListening()
{
    if (!m_Listening)
        return;
    GetSceneLoadTimingCallbacks().Unregister(&PerfOnLoadTimes, this);
    if (m_RemoteConfig != nullptr)
    {
        // Must come before the release, which may give up the last reference to the registry.
        m_RemoteConfig->GetKeyCallbacks(core::string(kPerfConfigKey)).Unregister(&PerfOnConfig, this);
        ConnectConfigRegistry* registry = m_RemoteConfig;
        m_RemoteConfig = nullptr;
        registry->Release();
    }
    m_Listening = false;
}

void PerformanceReportingManager::OnRemoteConfig(JSONRead& root)
{
    // The current value goes in as the starting point, and whatever the transfer leaves there is
    // stored. Relaxed order is enough because the flag publishes no other data.
    bool enabled = m_RemoteEnabled.load(std::memory_order_relaxed);
    root.TransferConfigValue(enabled, kPerfConfigKey);
    m_RemoteEnabled.store(enabled, std::memory_order_relaxed);
}

// The stop check comes last, so state 0 ends with listening off even when the settings allow it.
// For other states, settings that forbid listening do not end a subscription already made.
void PerformanceReportingManager::OnSessionStateChanged(int state)
{
    if (PerfSettingsAllowListening())
        StartListening();
    if (state == kPerfSessionStopped)
        StopListening();
}

void PerformanceReportingManager::OnGraphicsInitialized() { m_GfxDoneTime = PerfNow(); }

void PerformanceReportingManager::OnBeforeFirstSceneLoad() { m_FirstSceneTime = PerfNow(); }

// Stamped again for each scene, but only the start-up event reads it, so the value sent is that of
// the latest awake begun before that event.
void PerformanceReportingManager::OnBeforeSceneAwake() { m_SceneInitTime = PerfNow(); }

void PerformanceReportingManager::OnAfterSceneAwake(int sceneHandle, int loadMode)
{
    // A refused call leaves m_StartupReported false, so a later scene can still trigger the
    // start-up event once listening and the remote flag permit it.
    if (!m_Listening || m_StartupReported || !IsRemotelyEnabled())
        return;
    m_StartupReported = true;
    StartupTimeEvent startup;
    startup.gfxDone = PerfMicroseconds(m_GfxDoneTime);
    startup.assembliesDone = PerfMicroseconds(m_AssembliesDoneTime);
    startup.domainDone = PerfMicroseconds(m_DomainDoneTime);
    startup.firstScene = PerfMicroseconds(m_FirstSceneTime);
    startup.sceneInit = PerfMicroseconds(m_SceneInitTime);
    // Taken now, as the scene has just finished waking; the other milestones were stamped earlier.
    startup.sceneDone = PerfMicroseconds(PerfNow());
    startup.splashBegin = PerfMicroseconds(m_SplashBeginTime);
    startup.splashFadingOut = PerfMicroseconds(m_SplashFadingOutTime);
    startup.splashDone = PerfMicroseconds(m_SplashDoneTime);
    PerfSend(startup, VeltoEngine::Analytics::kStartupTimeEventVersion);

    // A second event follows with the frame statistics gathered up to this scene; unlike the
    // start-up event, it also needs the manager to be enabled.
    RenderingInfoEvent2 event;
    PerfContext(event, "scene_loaded_after_awake");
    event.GetParams().Transfer(PerfSceneNameByHandle(sceneHandle), "ctx_scene");
    event.GetParams().TransferCString(PerfLoadModeName(loadMode), "ctx_mode");
    Report(event);
}

void PerformanceReportingManager::OnSceneUnloaded(int sceneHandle)
{
    RenderingInfoEvent2 event;
    PerfContext(event, "unload_scene");
    event.GetParams().Transfer(PerfSceneNameByHandle(sceneHandle), "ctx_scene");
    Report(event);
}

// Either scene may be null and is then named "null".
void PerformanceReportingManager::OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
{
    RenderingInfoEvent2 event;
    PerfContext(event, "change_active_scene");
    event.GetParams().Transfer(PerfSceneName(previous), "ctx_prev_scene");
    event.GetParams().Transfer(PerfSceneName(next), "ctx_new_scene");
    Report(event);
}

void PerformanceReportingManager::OnScenesMerged(RuntimeScene* source, RuntimeScene* destination)
{
    RenderingInfoEvent2 event;
    PerfContext(event, "merge_scenes");
    event.GetParams().Transfer(PerfSceneName(source), "ctx_scene1");
    event.GetParams().Transfer(PerfSceneName(destination), "ctx_scene2");
    Report(event);
}

void PerformanceReportingManager::OnSceneLoadTimes(const SceneLoadTimes& times, const char* sceneName)
{
    // Scenes with a negative build index are not reported.
    if (!IsReporting() || times.buildIndex < 0)
        return;
    // The scene loader measures in milliseconds.
    auto microseconds = [](float ms) { return ms > 0.0f ? uint64_t(double(ms) * 1000.0) : uint64_t(0); };
    SceneLoadTimeEvent event;
    event.sceneName = sceneName != nullptr ? sceneName : "";
    event.sceneIndex = times.buildIndex;
    // 12.5 ms becomes 12500; zero and negative times become 0.
    event.backgroundTime = microseconds(times.loadMs);
    event.integrateTime = microseconds(times.finishMs);
    event.timeSlicedIntegrateTime = microseconds(times.integrateMs);
    event.totalTime = microseconds(times.totalMs);
    PerfSend(event, VeltoEngine::Analytics::kSceneLoadTimeEventVersion);
}

// Sends the frames gathered under the old target with the old rate as context, while
// "target_frame_rate" in the same event is already the new one.
void PerformanceReportingManager::CheckTargetFrameRate()
{
    const int32_t target = PerfTargetFrameRate();
    if (target == m_LastTargetFrameRate)
        return;
    const int32_t previous = m_LastTargetFrameRate;
    // Must be stored before Report, which calls this method again; the nested call then finds the
    // rates equal and returns, where it would otherwise recurse without end.
    m_LastTargetFrameRate = target;
    RenderingInfoEvent2 event;
    PerfContext(event, "changed_target_frame_rate");
    event.GetParams().Transfer(previous, "ctx_prev_frame_rate");
    Report(event);
}

void PerformanceReportingManager::Report(RenderingInfoEvent2& event)
{
    if (!IsReporting())
        return;
    // May itself send an event and reset the statistics. If the rate went from 30 to 60 before a
    // scene unload, the rate event carries the frames, and the unload event that follows has zero
    // frames since reset but unchanged totals.
    CheckTargetFrameRate();
    m_FrameStats.WriteParameters(event.GetParams(), GetEffectiveTargetFrameRate());
    // Happens even if no client takes the event, so those frames are not carried into the next
    // report.
    m_FrameStats.Reset();
    PerfSend(event, VeltoEngine::Analytics::kRenderingInfoEventVersion);
}

void PerformanceReportingManager::Update(float deltaTime)
{
    if (!IsReporting())
        return;
    // Comes before the frame is added, so that this frame is judged by the new target and belongs
    // to the new statistics.
    CheckTargetFrameRate();
    int32_t drawCalls = 0, batches = 0;
    // Without a device the counters stay 0 and pull the smoothed averages down.
    if (const GfxDevice* device = GetRealGfxDevicePointer())
    {
        drawCalls = device->GetFrameStats().drawCalls;
        batches = device->GetFrameStats().batches;
    }
    m_FrameStats.Accumulate(deltaTime, PerfTargetFrameRate(), drawCalls, batches);
}

PerformanceReportingManager* GetPerformanceReportingManagerPtr()
{
    // The unchecked cast relies on this slot holding no other manager type.
    return static_cast<PerformanceReportingManager*>(GetManagerInSlot(kPerformanceReportingManagerSlot));
}

void PerformanceAnalyticsUpdateStep()
{
    if (PerformanceReportingManager* manager = GetPerformanceReportingManagerPtr())
        manager->Update(GetTimeManager().GetDeltaTime());
}

void StartPerformanceMilestoneRecorder()
{
    if (s_PerfRecorderRegistered)
        return;
    s_PerfRecorderRegistered = GetGlobalCallbacks().onGraphicsInitialized.Register(&PerfRecordGfxDone);
}

// The recorded time stays in its static, so a manager made afterwards still receives it.
void StopPerformanceMilestoneRecorder()
{
    if (!s_PerfRecorderRegistered)
        return;
    GetGlobalCallbacks().onGraphicsInitialized.Unregister(&PerfRecordGfxDone);
    s_PerfRecorderRegistered = false;
}

VeltoConnectClient* GetPerformanceReportingClient()
{
    VeltoConnectClient* client = s_PerfTestClient.load();
    return client != nullptr ? client : GetVeltoConnectClientPtr();
}

// Takes no ownership: the client must outlive its use here, until null or another client is set.
// Set it before the manager is constructed if its enable count should reach this client.
void SetPerformanceReportingClientForTests(VeltoConnectClient* client)
{
    s_PerfTestClient.store(client);
}

void ProvidePerformanceReportingClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::PerformanceReportingManager, ConcreteClassImplementation<PerformanceReportingManager>());
}
