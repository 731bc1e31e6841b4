#pragma once
// The single owner of every playable graph: the clocks that feed graph updates, the playing and
// stopped graphs, the per-row lists that decide in which player-loop step each playing graph is
// traversed (on job workers when it is job safe), the batched output callbacks of every row, the
// command queue through which graphs start, stop and die, and the cache of the managed methods
// that playables call. Ten player-loop steps drive it every frame.
#include <cstdint>
#include <map>

#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicStack;
class MonoBehaviour;

struct DirectorClock
{
    float timeScale = 1.0f;
    float delta = 0.0f;
    float unscaledDelta = 0.0f;
    // The audio part (from here to the end, zeroed by ResetAudio).
    float audioDelta = 0.0f;
    uint64_t audioSamples = 0;
    double audioFraction = 0.0;
    double drift = 0.0;
    uint64_t realSamples = 0;
    double realFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t bufferSize = 0;
    uint64_t lastAudioClock = 0;

    void ResetAudio();
};

// The ten script methods of a behaviour class, in this order.
enum ScriptCallbackMethod
{
    kScriptPrepareData = 0,
    kScriptPrepareFrame,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourDelay,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptCallbackCount,
};

struct ScriptCallbackTable
{
    ScriptingMethodPtr methods[kScriptCallbackCount] = {};
};

enum GraphCommand : int32_t
{
    kGraphCommandStart = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandRecheckJobSafety = 3,
    kGraphCommandClearJobSafety = 4,
};

class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // --- Graphs ---
    PlayableGraph* CreateGraph(const char* name = "");
    void DestroyGraph(HPlayableGraph handle);
    // Ignored for an invalid handle; safe from worker threads.
    void PostGraphCommand(HPlayableGraph handle, GraphCommand command);
    void RequestDeferredEvaluation(HPlayableGraph handle);

    // --- Script callbacks ---
    int16_t GetScriptCallbackIndex(ScriptingClassPtr klass);
    const ScriptCallbackTable& GetScriptCallbackTable(int16_t index) const;
    void ClearScriptCallbackCache();

    // --- Player pause ---
    void SetPlayerPaused(bool paused);
    bool IsPlayerPaused() const { return m_PlayerPaused; }

    // The object of the instance id when it is a MonoBehaviour (or derived), else null.
    static MonoBehaviour* FindMonoBehaviour(int32_t instanceID);

    // --- Player-loop work ---
    void SampleTime();
    void FixedSampleTime();
    void RunRow(int row);
    void DeferredEvaluate();
    void LateUpdate();
    void RenderImage();
    void ProcessCommands();
    void UpdateRow(int row);
    void RunRowCallbacks(int row);
    void RebuildRows();
    void UpdateAudioClock(DirectorClock& clock);

    // --- Inspection ---
    DirectorClock& GetFrameClock() { return m_FrameClock; }
    DirectorClock& GetFixedClock() { return m_FixedClock; }
    List<PlayableGraph>& GetPlayingGraphs() { return m_PlayingGraphs; }
    List<PlayableGraph>& GetStoppedGraphs() { return m_StoppedGraphs; }
    int GetJobListSize(int row) const { return int(m_JobLists[row].size()); }
    int GetMainListSize(int row) const { return int(m_MainLists[row].size()); }
    int GetRowCallbackCount(int row) const { return int(m_RowCallbacks[row].size()); }
    bool IsGraphInRow(const PlayableGraph* graph, int row) const;

    struct RowEntry
    {
        DirectorClock clock;
        PlayableGraph* graph;
    };
    struct RowCallback
    {
        PlayableRowCallback callback;
        dynamic_array<PlayableOutput*> outputs;
    };

private:
    void ApplyCommand(PlayableGraph* graph, GraphCommand command, bool& rebuild);
    // One frame step for the counters of the graphs in the rows firstRow to lastRow.
    void StepFrameCounters(int firstRow, int lastRow);

    DirectorClock m_FrameClock;
    DirectorClock m_FixedClock;
    dynamic_array<RowEntry> m_JobLists[kDirectorRowCount];
    dynamic_array<RowEntry> m_MainLists[kDirectorRowCount];
    dynamic_array<RowCallback> m_RowCallbacks[kDirectorRowCount];
    std::map<ScriptingClassPtr, int16_t> m_CallbackIndexes;
    dynamic_array<ScriptCallbackTable> m_CallbackTables;
    List<PlayableGraph> m_PlayingGraphs;
    List<PlayableGraph> m_StoppedGraphs;
    dynamic_array<HPlayableGraph> m_DeferredEvaluations;
    ScriptCallbackTable m_EmptyTable;
    bool m_ProcessingCommands = false;
    uint8_t m_CallbackGeneration = 0;
    bool m_PlayerPaused = false;
};

// The process-wide manager (null before the engine's start-up and after its clean-up).
DirectorManager* GetDirectorManager();
// The start-up and clean-up entries (also what tests use to make and drop the manager).
void CreateDirectorManager();
void DestroyDirectorManager();

// The player-loop steps' names, in the order the manager installs them.
extern const char* const kDirectorStepNames[10];
