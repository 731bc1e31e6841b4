/*
 * Drives playable graphs from the player loop. The constructor hooks ten steps, which sample the
 * clocks, traverse the playing graphs row by row and hand their outputs to the row callbacks.
 * Starting, stopping and destroying a graph are commands on a process-wide atomic stack; they take
 * effect in ProcessCommands, which rebuilds the row lists when needed. Graphs flagged for jobs are
 * traversed by queued runs, the others on the calling thread. Script callback tables are cached
 * per class until an event about managed classes or domains clears them.
 */
#include "Runtime/Director/Core/DirectorManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Director/Core/PlayablePortPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Each name is a phase, a slash and a step. The order must match kStepFunctions entry by entry,
// because the constructor and destructor pair the two arrays by index.
const char* const kDirectorStepNames[10] = {
    "EarlyUpdate/DirectorSampleTime",
    "FixedUpdate/DirectorFixedSampleTime",
    "FixedUpdate/DirectorFixedUpdate",
    "FixedUpdate/DirectorFixedUpdatePostPhysics",
    "Update/DirectorUpdate",
    "PreLateUpdate/DirectorUpdateAnimationBegin",
    "PreLateUpdate/DirectorUpdateAnimationEnd",
    "PreLateUpdate/DirectorDeferredEvaluate",
    "PostLateUpdate/DirectorLateUpdate",
    "PostLateUpdate/DirectorRenderImage",
};

namespace
{
    // Null whenever no manager is published. The loop steps and event handlers test it, since they
    // can be called outside the manager's lifetime.
    DirectorManager* s_Director = nullptr;
    // The command stack: process-wide beside the manager, so that workers can post while it lives.
    AtomicStack* s_Commands = nullptr;

    // The link must stay the first member: ProcessCommands casts an AtomicNode pointer straight to
    // a CommandNode, and leftover nodes are freed through the link's address.
    struct CommandNode
    {
        AtomicNode link;
        PlayableGraph* graph;
        GraphCommand command;
    };

    // The position of a name is its slot in ScriptCallbackTable::methods, so reordering the names
    // would bind scripts to the wrong callbacks.
    const char* const kCallbackNames[kScriptCallbackCount] = {
        "PrepareData", "PrepareFrame", "ProcessFrame", "OnPlayableDestroy", "OnPlayableCreate",
        "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop",
    };

    void StepSampleTime() { if (s_Director) s_Director->SampleTime(); }
    void StepFixedSampleTime() { if (s_Director) s_Director->FixedSampleTime(); }
    void StepFixedUpdate() { if (s_Director) s_Director->RunRow(kDirectorFixedUpdate); }
    void StepFixedUpdatePostPhysics() { if (s_Director) s_Director->RunRow(kDirectorFixedUpdatePostPhysics); }
    void StepUpdate() { if (s_Director) s_Director->RunRow(kDirectorUpdate); }
    void StepAnimationBegin() { if (s_Director) s_Director->RunRow(kDirectorUpdateAnimationBegin); }
    void StepAnimationEnd() { if (s_Director) s_Director->RunRow(kDirectorUpdateAnimationEnd); }
    void StepDeferredEvaluate() { if (s_Director) s_Director->DeferredEvaluate(); }
    void StepLateUpdate() { if (s_Director) s_Director->LateUpdate(); }
    void StepRenderImage() { if (s_Director) s_Director->RenderImage(); }

    const PlayerLoopFunction kStepFunctions[10] = {
        &StepSampleTime, &StepFixedSampleTime, &StepFixedUpdate, &StepFixedUpdatePostPhysics, &StepUpdate,
        &StepAnimationBegin, &StepAnimationEnd, &StepDeferredEvaluate, &StepLateUpdate, &StepRenderImage,
    };

    // Looks a step up by phase and name, as both must match. The phase inside fullName is not
    // terminated, hence the separate length test: for "Update/DirectorUpdate" the length is 6, so
    // a longer phase that merely starts with "Update" is refused. The name must contain a slash;
    // an unknown step gives -1.
    int FindStep(const char* fullName)
    {
        const char* slash = std::strchr(fullName, '/');
        const size_t phaseLength = size_t(slash - fullName);
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
        {
            const char* phase = GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step));
            if (std::strcmp(GetPlayerLoopStepName(step), slash + 1) == 0 && std::strlen(phase) == phaseLength &&
                std::strncmp(phase, fullName, phaseLength) == 0)
                return step;
        }
        return -1;
    }

    // Registered for three events after which cached class and method pointers may no longer be
    // valid.
    void ClearCallbackCacheEvent()
    {
        if (s_Director)
            s_Director->ClearScriptCallbackCache();
    }

    void ResetAudioClocksEvent()
    {
        if (s_Director)
        {
            s_Director->GetFrameClock().ResetAudio();
            s_Director->GetFixedClock().ResetAudio();
        }
    }

    // A graph with any other time source gets a delta of 0, so the row traversal does not advance
    // its time.
    double DeltaFor(const PlayableGraph& graph, const DirectorClock& clock)
    {
        switch (graph.GetTimeSource())
        {
            case kGraphTimeScaled: return clock.delta;
            case kGraphTimeUnscaled: return clock.unscaledDelta;
            case kGraphTimeAudioClock: return clock.audioDelta;
            default: return 0.0;
        }
    }

    // Only the audio time source uses the drift-corrected sample count; scaled and unscaled graphs
    // share the real-time one.
    uint64_t StampFor(const PlayableGraph& graph, const DirectorClock& clock)
    {
        return graph.GetTimeSource() == kGraphTimeAudioClock ? clock.audioSamples : clock.realSamples;
    }

    void TraverseRowEntry(DirectorManager::RowEntry& entry, bool inJob)
    {
        PlayableGraph& graph = *entry.graph;
        graph.Traverse(kTraversalUpdate, StampFor(graph, entry.clock), entry.clock.sampleRate, inJob, DeltaFor(graph, entry.clock));
    }

    // The row's graphs go to the queue in runs of consecutive entries, one queued job per run, so
    // that the hand-off is paid per run rather than per graph; several runs per thread keep the
    // threads' shares even.
    struct RowRuns
    {
        DirectorManager::RowEntry* entries = nullptr;
        size_t count = 0;
        size_t perRun = 1;
    };
    constexpr size_t kRowRunsPerThread = 8;

    void RowJob(void* userData, unsigned run)
    {
        const RowRuns& runs = *static_cast<const RowRuns*>(userData);
        const size_t first = size_t(run) * runs.perRun;
        // The last run may be short. With 70 entries and 3 per run, run 23 starts at 69 and ends
        // at 70 instead of 72.
        const size_t end = first + runs.perRun < runs.count ? first + runs.perRun : runs.count;
        for (size_t i = first; i < end; ++i)
            TraverseRowEntry(runs.entries[i], true);
    }

    // Adds whole and fractional samples, carrying the fraction over.
    void AdvanceSamples(uint64_t& samples, double& fraction, double step)
    {
        // Example: a step of 735.6 with 0.7 carried adds 735, brings the fraction to 1.3, then
        // adds one more sample and keeps 0.3. The step must not be negative, because the whole
        // part is cast to unsigned.
        double whole = 0.0;
        const double part = std::modf(step, &whole);
        samples += uint64_t(whole);
        fraction += part;
        // One carry is enough: the stored fraction is at most 1 and the new part is below 1, so
        // their sum stays under 2.
        if (fraction > 1.0)
        {
            samples += 1;
            fraction -= 1.0;
        }
    }
}

// Zero in the rate, buffer size, last clock and audio samples tells UpdateAudioClock to read them
// afresh. The time scale and the two ordinary deltas are left as they were, so RebuildRows sets
// those itself.
void DirectorClock::ResetAudio()
{
    audioDelta = 0.0f;
    audioSamples = 0;
    audioFraction = 0.0;
    drift = 0.0;
    realSamples = 0;
    realFraction = 0.0;
    sampleRate = 0;
    bufferSize = 0;
    lastAudioClock = 0;
}

DirectorManager* GetDirectorManager() { return s_Director; }

void CreateDirectorManager()
{
    if (s_Director == nullptr)
        s_Director = VELTO_NEW(DirectorManager, kMemDirector);
}

void DestroyDirectorManager()
{
    DirectorManager* director = s_Director;
    if (director == nullptr)
        return;
    // Gone before its graphs are: their playables' teardown calls no script through it.
    s_Director = nullptr;
    VELTO_DELETE(director, kMemDirector);
}

namespace
{
    void InitializeDirector(void*) { CreateDirectorManager(); }
    void CleanupDirector(void*) { DestroyDirectorManager(); }
    RegisterRuntimeInitializeAndCleanup s_DirectorRegistration(&InitializeDirector, &CleanupDirector);
}

DirectorManager::DirectorManager() : m_CallbackTables(kMemDirector), m_DeferredEvaluations(kMemDynamicArray)
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // A step the player loop does not know is skipped, so its work simply never runs.
    for (int i = 0; i < 10; ++i)
    {
        const int step = FindStep(kDirectorStepNames[i]);
        if (step >= 0)
            loop.steps[step] = kStepFunctions[i];
    }
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The destructor leaves these handlers registered, so a manager created later must check first
    // or each event would reach the handler twice.
    if (!callbacks.onManagedClassesInvalidated.IsRegistered(&ClearCallbackCacheEvent))
        callbacks.onManagedClassesInvalidated.Register(&ClearCallbackCacheEvent);
    if (!callbacks.onBeforeDomainUnload.IsRegistered(&ClearCallbackCacheEvent))
        callbacks.onBeforeDomainUnload.Register(&ClearCallbackCacheEvent);
    if (!callbacks.onDomainReloaded.IsRegistered(&ClearCallbackCacheEvent))
        callbacks.onDomainReloaded.Register(&ClearCallbackCacheEvent);
    if (!callbacks.onAudioConfigurationChanged.IsRegistered(&ResetAudioClocksEvent))
        callbacks.onAudioConfigurationChanged.Register(&ResetAudioClocksEvent);
    // The stack outlives the manager: the destructor empties it but keeps it, and the next manager
    // reuses it.
    if (s_Commands == nullptr)
        s_Commands = CreateAtomicStack();
    (void)GetPlayablePortPool();
    (void)m_DeferredEvaluations.reserve(10);
    GetPlayableHandlePool().Prefill(128, 11);
    m_FrameClock.ResetAudio();
    m_FixedClock.ResetAudio();
}

DirectorManager::~DirectorManager()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    for (int i = 0; i < 10; ++i)
    {
        const int step = FindStep(kDirectorStepNames[i]);
        // The slot is cleared only if it still holds this manager's function, so a replacement
        // installed meanwhile is kept.
        if (step >= 0 && loop.steps[step] == kStepFunctions[i])
            loop.steps[step] = nullptr;
    }
    // Graphs still alive go with their playables; the manager is no longer published, so no script
    // is called into a runtime that may be going down.
    for (List<PlayableGraph>* list : {&m_PlayingGraphs, &m_StoppedGraphs})
        while (ListNode<PlayableGraph>* n = list->first())
        {
            PlayableGraph* graph = n->GetOwner();
            // The list node is a member of the graph, so it has to be unlinked before the graph's
            // memory goes. This also moves the loop on to the next graph.
            n->RemoveFromList();
            graph->DestroyAll();
            // The graph was built by placement new in a block from AllocateDirectorObject, so
            // destruction and release are two separate steps.
            graph->~PlayableGraph();
            FreeDirectorObject(graph);
        }
    // Pending commands are freed without being applied, since the graphs they name may just have
    // been destroyed.
    while (AtomicNode* node = s_Commands->Pop())
        VELTO_FREE(kMemTempJobAlloc, node);
}

// ---- Graphs ----

PlayableGraph* DirectorManager::CreateGraph(const char* name)
{
    void* block = AllocateDirectorObject(sizeof(PlayableGraph));
    if (block == nullptr)
        return nullptr;
    PlayableGraph* graph = new (block) PlayableGraph(name);
    // A new graph starts among the stopped ones and is in no row until a start command has been
    // processed.
    m_StoppedGraphs.push_back(graph->m_DirectorListNode);
    return graph;
}

void DirectorManager::DestroyGraph(HPlayableGraph handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    graph->ReleaseManagedOwner();
    // Must come before the handle is cleared: PostGraphCommand resolves the handle and would drop
    // the command otherwise. The graph itself stays allocated until ProcessCommands applies the
    // command.
    PostGraphCommand(handle, kGraphCommandDestroy);
    // The command names the graph itself; the handle dies now.
    __atomic_store_n(&handle.node->target, nullptr, __ATOMIC_RELEASE);
    // The raised version makes copies of the old handle stale even if the node is used again for
    // another graph.
    handle.node->BumpVersion();
}

void DirectorManager::PostGraphCommand(HPlayableGraph handle, GraphCommand command)
{
    PlayableGraph* graph = handle.Resolve();
    // A stale handle is ignored, so destroying the same graph twice posts one command.
    if (graph == nullptr || s_Commands == nullptr)
        return;
    // The stack owns the node from the push until ProcessCommands or the destructor frees it.
    CommandNode* node = static_cast<CommandNode*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CommandNode), 16));
    node->link._next = nullptr;
    node->graph = graph;
    node->command = command;
    s_Commands->Push(&node->link);
}

// Stores the handle rather than the graph, so a graph destroyed before DeferredEvaluate resolves
// to null there and is skipped.
void DirectorManager::RequestDeferredEvaluation(HPlayableGraph handle) { m_DeferredEvaluations.push_back(handle); }

// ---- Script callbacks ----

int16_t DirectorManager::GetScriptCallbackIndex(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    auto found = m_CallbackIndexes.find(klass);
    if (found != m_CallbackIndexes.end())
        return found->second;
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    // The class that bounds the method search: the playable behaviour base or, for a class not
    // derived from it, the root of the class's own hierarchy.
    ScriptingClassPtr top = classes != nullptr ? classes->playableBehaviour : nullptr;
    if (top == nullptr || !ScriptingClassIsSubclassOf(klass, top))
    {
        top = klass;
        while (ScriptingClassGetParent(top) != nullptr)
            top = ScriptingClassGetParent(top);
    }
    ScriptingClassPtr base = klass;
    // A generic class takes the table of its nearest non-generic ancestor below top, so its
    // instantiations share one entry. If the climb finds none, the class is looked up under
    // itself.
    while (base != nullptr && base != top && ScriptingClassIsGeneric(base))
        base = ScriptingClassGetParent(base);
    if (base == nullptr || base == top)
        base = klass;
    found = m_CallbackIndexes.find(base);
    if (found != m_CallbackIndexes.end())
        return found->second;
    ScriptCallbackTable table;
    bool any = false;
    for (int m = 0; m < kScriptCallbackCount; ++m)
    {
        table.methods[m] = FindMethodInClassHierarchyUntil(kCallbackNames[m], base, top);
        any = any || table.methods[m] != nullptr;
    }
    if (!any)
    {
        // The miss is cached as well, so a class without callbacks is searched once per generation
        // of the cache.
        m_CallbackIndexes[base] = -1;
        return -1;
    }
    m_CallbackTables.push_back(table);
    // The index packs the one-based table position above two generation bits. The first table in
    // generation 1 gives (1 << 2) | 1 = 5, and 5 >> 2, less 1, leads back to slot 0. Since the
    // smallest index is 4, neither 0 nor -1 can name a table. The int16_t has room for 8191
    // tables.
    const int16_t index = int16_t((int(m_CallbackTables.size()) << 2) | m_CallbackGeneration);
    m_CallbackIndexes[base] = index;
    return index;
}

const ScriptCallbackTable& DirectorManager::GetScriptCallbackTable(int16_t index) const
{
    // An index from another generation gets the empty table, so a caller that kept one across a
    // clear finds no methods instead of another class's.
    if (index <= 0 || (index & 3) != m_CallbackGeneration)
        return m_EmptyTable;
    const size_t position = size_t(index >> 2) - 1;
    if (position >= m_CallbackTables.size())
        return m_EmptyTable;
    return m_CallbackTables[position];
}

void DirectorManager::ClearScriptCallbackCache()
{
    m_CallbackIndexes.clear();
    m_CallbackTables.clear();
    // Two bits cycle through four values, which tells the current indexes from those of the three
    // generations before it.
    m_CallbackGeneration = uint8_t((m_CallbackGeneration + 1) & 3);
}

// ---- Player pause ----

void DirectorManager::SetPlayerPaused(bool paused)
{
    m_PlayerPaused = paused;
    // Only playables of playing graphs are told; a stopped graph gets no notice when it starts
    // later.
    m_PlayingGraphs.ForEach([paused](PlayableGraph* graph) {
        graph->GetPlayables().ForEach([paused](Playable* playable) { playable->OnPlayerPauseChanged(paused); });
    });
    if (!paused)
    {
        // Starting the audio clocks afresh keeps the time spent paused from showing up as drift,
        // which would make audio-driven graphs race to catch up.
        m_FrameClock.ResetAudio();
        m_FixedClock.ResetAudio();
    }
}

MonoBehaviour* DirectorManager::FindMonoBehaviour(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    // The type is checked before the cast, so an ID of some other kind of object gives null just
    // as an unknown one does.
    if (object == nullptr || !object->Is(MonoBehaviour::GetClassTypeRecord()))
        return nullptr;
    return static_cast<MonoBehaviour*>(object);
}

// ---- Player-loop work ----

void DirectorManager::SampleTime()
{
    GetPlayablePortPool().Grow();
    // Without a time manager (an engine started without its managers) the clocks keep their values.
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        m_FrameClock.timeScale = time->GetTimeScale();
        m_FrameClock.delta = time->GetDeltaTime();
        m_FrameClock.unscaledDelta = time->GetUnscaledDeltaTime();
    }
    // Runs after the deltas are set, because the audio clock advances by the unscaled delta just
    // sampled.
    UpdateAudioClock(m_FrameClock);
    StepFrameCounters(kDirectorUpdate, kDirectorRenderImage);
}

void DirectorManager::FixedSampleTime()
{
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        m_FixedClock.timeScale = time->GetTimeScale();
        m_FixedClock.delta = time->GetFixedDeltaTime();
        m_FixedClock.unscaledDelta = time->GetUnscaledDeltaTime();
    }
    StepFrameCounters(kDirectorFixedUpdate, kDirectorFixedUpdatePostPhysics);
}

void DirectorManager::StepFrameCounters(int firstRow, int lastRow)
{
    // Both bounds are included, so the row constants between them must stay consecutive. Graphs
    // are counted in whichever list they are in.
    for (int row = firstRow; row <= lastRow; ++row)
    {
        for (RowEntry& entry : m_JobLists[row])
            entry.graph->IncrementFrameCounter();
        for (RowEntry& entry : m_MainLists[row])
            entry.graph->IncrementFrameCounter();
    }
}

void DirectorManager::UpdateAudioClock(DirectorClock& clock)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
    {
        clock.ResetAudio();
        return;
    }
    // Rate and buffer size are read once and then kept; a change reaches this clock only through
    // ResetAudio.
    if (clock.sampleRate == 0)
        clock.sampleRate = uint32_t(audio->GetOutputSampleRate());
    if (clock.bufferSize == 0)
        clock.bufferSize = uint32_t(audio->GetDSPBufferSize());
    const uint64_t now = audio->GetDSPClock();
    if (clock.lastAudioClock == 0)
        clock.lastAudioClock = now;
    // The samples this frame should cover: 48000 per second over 0.02 seconds gives 960.
    double e = double(clock.sampleRate) * double(clock.unscaledDelta);
    AdvanceSamples(clock.realSamples, clock.realFraction, e);
    // The unsigned difference cast to signed is negative when the running count is behind. With a
    // buffer of 1024, a gap above 2048 either way snaps the count to the device clock.
    const int64_t realGap = int64_t(clock.realSamples - now);
    if (uint64_t(realGap < 0 ? -realGap : realGap) > 2ull * clock.bufferSize)
    {
        clock.realSamples = now;
        clock.realFraction = 0.0;
    }
    // On the first sample after a reset the clock takes the device position and advances by
    // nothing, so a graph does not jump by the device's whole history.
    if (clock.audioSamples == 0)
    {
        clock.audioSamples = now;
        clock.audioFraction = 0.0;
        clock.drift = 0.0;
        e = 0.0;
    }
    // Drift is averaged only when the device clock has moved, since an unchanged reading says
    // nothing new. Half the old value and half the new gap smooth it: two gaps of 600 in a row
    // give 300, then 450.
    if (now != clock.lastAudioClock)
        clock.drift = clock.drift * 0.5 + double(int32_t(uint32_t(now - clock.audioSamples))) * 0.5;
    // Drift within half a buffer is ignored. Beyond it the clock is nudged rather than set: a
    // drift of 600 over 0.02 seconds adds 600 * 0.02 * 0.5 = 6 samples. Positive drift means this
    // clock is behind and has to speed up.
    const double correction = std::fabs(clock.drift) > double(clock.bufferSize / 2) ? clock.drift * double(clock.unscaledDelta) * 0.5 : 0.0;
    // Clamped at zero so that a strong negative correction can stop the clock but not turn it
    // back.
    const double step = e + correction > 0.0 ? e + correction : 0.0;
    AdvanceSamples(clock.audioSamples, clock.audioFraction, step);
    // Derived from the corrected step, so the delta and the sample count agree: 966 samples at
    // 48000 give 0.020125 seconds.
    clock.audioDelta = clock.sampleRate != 0 ? float(step / double(clock.sampleRate)) : 0.0f;
    clock.lastAudioClock = now;
}

void DirectorManager::RunRow(int row)
{
    if (!IsWorldPlayingThisFrame())
        return;
    // Commands go first, so that a graph started since the last step already takes part in this
    // row and a destroyed one is gone from the lists.
    ProcessCommands();
    UpdateRow(row);
    RunRowCallbacks(row);
}

void DirectorManager::DeferredEvaluate()
{
    // The size is read on each round, so a request added during an evaluation is handled in the
    // same step.
    for (size_t i = 0; i < m_DeferredEvaluations.size(); ++i)
    {
        PlayableGraph* graph = m_DeferredEvaluations[i].Resolve();
        if (graph != nullptr && graph->HasFlag(kGraphEvaluateRequested))
            graph->Evaluate(0.0);
    }
    m_DeferredEvaluations.clear();
    ProcessCommands();
}

void DirectorManager::LateUpdate()
{
    RunRow(kDirectorLateUpdate);
    // Playables waiting to be destroyed go only after the row's traversal and callbacks. The
    // commands are then processed even when RunRow returned early because the world is not
    // playing.
    m_PlayingGraphs.ForEach([](PlayableGraph* graph) { graph->FlushPendingDestroys(); });
    ProcessCommands();
}

void DirectorManager::RenderImage()
{
    if (!IsPlayerLoopRendering())
        return;
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr || !device->IsValidState())
        return;
    ProcessCommands();
    UpdateRow(kDirectorRenderImage);
    RunRowCallbacks(kDirectorRenderImage);
}

void DirectorManager::UpdateRow(int row)
{
    // The fixed rows come first in the row order, so one comparison picks the clock.
    const DirectorClock& clock = row <= kDirectorFixedUpdatePostPhysics ? m_FixedClock : m_FrameClock;
    dynamic_array<RowEntry>& jobs = m_JobLists[row];
    if (!jobs.empty())
    {
        // Each entry gets its own copy of the clock, so a job reads nothing but its run's entries.
        for (RowEntry& entry : jobs)
            entry.clock = clock;
        // The waiting main thread helps, so the workers and it share the runs.
        const size_t threads = size_t(GetJobQueueThreadCount()) + 1;
        const size_t wanted = jobs.size() < threads * kRowRunsPerThread ? jobs.size() : threads * kRowRunsPerThread;
        RowRuns runs;
        runs.entries = jobs.data();
        runs.count = jobs.size();
        // Both divisions round up. With 70 graphs and 4 threads, wanted is 32, perRun is 3 and 24
        // runs are scheduled.
        runs.perRun = (runs.count + wanted - 1) / wanted;
        JobFence fence;
        ScheduleJobForEach(fence, &RowJob, &runs, int((runs.count + runs.perRun - 1) / runs.perRun));
        // The jobs read runs from this stack frame, so they must finish before the block ends. The
        // wait also keeps their traversals ahead of the main-thread graphs.
        SyncFence(fence);
    }
    for (size_t i = 0; i < m_MainLists[row].size(); ++i)
    {
        // Working on a local entry leaves no reference into the list while the graph's playables
        // run.
        RowEntry entry{clock, m_MainLists[row][i].graph};
        TraverseRowEntry(entry, false);
    }
    // Outputs are told of topology changes only once every graph in the row has been traversed,
    // and on this thread, for the job graphs too.
    for (RowEntry& entry : jobs)
        entry.graph->NotifyOutputsOfTopologyChange();
    for (RowEntry& entry : m_MainLists[row])
        entry.graph->NotifyOutputsOfTopologyChange();
}

void DirectorManager::RunRowCallbacks(int row)
{
    for (size_t i = 0; i < m_RowCallbacks[row].size(); ++i)
    {
        RowCallback& callback = m_RowCallbacks[row][i];
        // Each callback runs once and receives all the outputs that share it in this row.
        callback.callback(callback.outputs.data(), int(callback.outputs.size()), row);
    }
}

void DirectorManager::ApplyCommand(PlayableGraph* graph, GraphCommand command, bool& rebuild)
{
    graph->IncrementFrameCounter();
    switch (command)
    {
        case kGraphCommandStart:
            // The graph is in neither list during its start traversal and joins the playing list
            // only afterwards, so a walk over playing graphs in that time does not meet it.
            graph->m_DirectorListNode.RemoveFromList();
            graph->Traverse(kTraversalGraphStart, 0, 0, false, 0.0);
            m_PlayingGraphs.push_back(graph->m_DirectorListNode);
            rebuild = true;
            break;
        case kGraphCommandStop:
            graph->m_DirectorListNode.RemoveFromList();
            graph->Traverse(kTraversalGraphStop, 0, 0, false, 0.0);
            m_StoppedGraphs.push_back(graph->m_DirectorListNode);
            rebuild = true;
            break;
        case kGraphCommandDestroy:
            graph->m_DirectorListNode.RemoveFromList();
            // Playables see the destroy traversal while the graph is still whole; then they go,
            // and the graph's memory last. The rebuild matters here because the row entries still
            // hold the freed pointer.
            graph->Traverse(kTraversalDestroy, 0, 0, false, 0.0);
            graph->DestroyAll();
            graph->~PlayableGraph();
            FreeDirectorObject(graph);
            rebuild = true;
            break;
        case kGraphCommandRecheckJobSafety:
        {
            const bool was = graph->HasFlag(kGraphJobSafe);
            graph->SetFlag(kGraphJobSafe, graph->AllPlayablesJobSafe());
            // A rebuild is needed only if the flag changed, since it decides between the job and
            // main lists. The or keeps a request made by an earlier command in the batch.
            rebuild = rebuild || was != graph->HasFlag(kGraphJobSafe);
            break;
        }
        case kGraphCommandClearJobSafety:
            graph->SetFlag(kGraphJobSafe, false);
            rebuild = true;
            break;
    }
}

void DirectorManager::ProcessCommands()
{
    // Applying a command can lead back here. The nested call returns at once, and whatever was
    // posted meanwhile is taken by the next pass of the outer loop.
    if (m_ProcessingCommands || s_Commands == nullptr)
        return;
    m_ProcessingCommands = true;
    bool rebuild = false;
    dynamic_array<CommandNode*> batch(kMemTempAlloc);
    for (int pass = 0; pass < 10; ++pass)
    {
        AtomicNode* chain = s_Commands->PopAll();
        if (chain == nullptr)
            break;
        // The stack gives the newest first; the commands apply in posting order.
        batch.clear();
        // The whole chain is copied out first, because each node's link becomes unreadable once
        // that node is freed below.
        for (AtomicNode* node = chain; node != nullptr; node = node->Next())
            batch.push_back(reinterpret_cast<CommandNode*>(node));
        for (size_t i = batch.size(); i-- > 0;)
        {
            CommandNode* node = batch[i];
            PlayableGraph* graph = node->graph;
            const GraphCommand command = node->command;
            // Freed before the command is applied, which is why graph and command were copied out.
            VELTO_FREE(kMemTempJobAlloc, node);
            ApplyCommand(graph, command, rebuild);
        }
    }
    // Commands posted after the tenth pass are dropped.
    while (AtomicNode* node = s_Commands->Pop())
        VELTO_FREE(kMemTempJobAlloc, node);
    // One rebuild covers the whole batch, after the last command, so the rows never list a graph
    // that a later command destroyed.
    if (rebuild)
        RebuildRows();
    m_ProcessingCommands = false;
}

// Refills every row from the playing graphs, so graphs within a list run in the order they were
// started.
void DirectorManager::RebuildRows()
{
    for (int row = 0; row < kDirectorRowCount; ++row)
    {
        m_JobLists[row].clear();
        m_MainLists[row].clear();
        m_RowCallbacks[row].clear();
    }
    dynamic_array<PlayableRowCallbackPair> pairs(kMemTempAlloc);
    m_PlayingGraphs.ForEach([&](PlayableGraph* graph) {
        // A neutral clock that only fills the entry: UpdateRow supplies the real one before a
        // graph is traversed.
        DirectorClock clock;
        clock.ResetAudio();
        clock.timeScale = 1.0f;
        clock.delta = 0.0f;
        clock.unscaledDelta = 0.0f;
        const int row = graph->GetRow();
        (graph->HasFlag(kGraphJobSafe) ? m_JobLists[row] : m_MainLists[row]).push_back(RowEntry{clock, graph});
        graph->GetOutputs().ForEach([&](PlayableOutput* output) {
            pairs.clear();
            output->AppendRowCallbacks(pairs);
            for (const PlayableRowCallbackPair& pair : pairs)
            {
                // An output that names a row outside the table is left out of that row only; its
                // other pairs still count.
                if (pair.row < 0 || pair.row >= kDirectorRowCount)
                    continue;
                dynamic_array<RowCallback>& callbacks = m_RowCallbacks[pair.row];
                RowCallback* target = nullptr;
                // Outputs with the same function are gathered under one entry, so three outputs
                // sharing a callback cause one call with three outputs.
                for (RowCallback& existing : callbacks)
                    if (existing.callback == pair.callback)
                        target = &existing;
                if (target == nullptr)
                {
                    callbacks.push_back(RowCallback{pair.callback, dynamic_array<PlayableOutput*>(kMemDirector)});
                    // Taken after the push, since adding an entry can move the array.
                    target = &callbacks.back();
                }
                target->outputs.push_back(output);
            }
        });
    });
}

// Answers from the last rebuild, so a graph whose start is posted but not yet processed is in no
// row. The row is not checked and must be a valid index.
bool DirectorManager::IsGraphInRow(const PlayableGraph* graph, int row) const
{
    for (const RowEntry& entry : m_JobLists[row])
        if (entry.graph == graph)
            return true;
    for (const RowEntry& entry : m_MainLists[row])
        if (entry.graph == graph)
            return true;
    return false;
}
