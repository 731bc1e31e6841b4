#pragma once
// A graph of playables and its outputs. Each output names one source playable whose subtree feeds a
// consumer; once per update the graph is traversed from every output down through the inputs, which
// combines weights, speeds, delays and play states, advances every playable's clock once per frame
// counter value and calls the per-node preparation steps. The director owns every graph; graphs are
// started, stopped and destroyed through its command queue.
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PlayableOutput;

enum GraphTimeSource : int32_t
{
    kGraphTimeAudioClock = 0,
    kGraphTimeScaled = 1,
    kGraphTimeUnscaled = 2,
    kGraphTimeManual = 3,
};

// The director's rows: the steps that update the graphs of each.
enum DirectorRow : int32_t
{
    kDirectorFixedUpdate = 0,
    kDirectorFixedUpdatePostPhysics = 1,
    kDirectorUpdate = 2,
    kDirectorUpdateAnimationBegin = 3,
    kDirectorUpdateAnimationEnd = 4,
    kDirectorLateUpdate = 5,
    kDirectorRenderImage = 6,
    kDirectorRowCount = 7,
};

enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 0x1,
    kGraphEvaluateRequested = 0x2,
    kGraphJobSafe = 0x4,
    kGraphTopologyChanged = 0x8,
};

// A consumer's batch function: all outputs of one row that registered the same function.
typedef void (*PlayableRowCallback)(PlayableOutput* const* outputs, int count, int row);
struct PlayableRowCallbackPair
{
    PlayableRowCallback callback;
    int32_t row;
};

class PlayableOutput
{
public:
    PlayableOutput(PlayableGraph* graph, uint32_t nameHash);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual void OnDestroy();
    virtual ScriptingClassPtr GetScriptingType() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const;
    virtual int32_t GetPlayableKind() const = 0;
    // What this kind of output wants evaluated: it appends its (callback, row) pairs to the list the
    // director and Evaluate gather from every output when they build a frame's rows. A query each
    // output type answers for itself, asked afresh at each rebuild; nothing is installed or kept.
    virtual void AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>& pairs) = 0;
    // Null clears the source; a playable of another kind (not any) is refused.
    [[nodiscard]] virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnObjectDestroyed(Object* object);
    virtual void SetSourceOutputPort(int port);
    virtual void OnSourceTopologyChanged() = 0;
    virtual void OnBeforeTraversal(const PlayableFrameInfo& frameInfo);
    // The output type's own clean-up, then ReleaseOutput.
    virtual void Destroy() = 0;

    HPlayableOutput GetHandle();
    // The source while it lives (valid handle, not destroyed), else null.
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableEvenIfDestroyed() const;
    int GetSourceOutputPort() const { return m_SourceOutputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    bool GetSourceChanged() const { return m_SourceChanged; }
    void SetSourceChanged(bool changed) { m_SourceChanged = changed; }
    // Calls OnDestroy, releases the handle node (version + 1) and the managed object.
    void ReleaseOutput();

    ListNode<PlayableOutput> m_GraphListNode;

private:
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    HPlayable m_Source;
    float m_Weight = 1.0f;
    uint32_t m_NameHash;
    int32_t m_SourceOutputPort = -1;
    ScriptingGCHandle m_ManagedObject;
    bool m_SourceChanged = false;
};

class PlayableGraph
{
public:
    explicit PlayableGraph(const char* name = "");
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    HPlayableGraph GetHandle();

    // --- Playables ---
    void AddPlayable(Playable& playable);
    // Allocates, constructs and adds a playable (label "Director"); a playable that is not job safe
    // clears the graph's job safety.
    template <class T, class... Args>
    T* CreatePlayable(Args&&... args);
    // Adds an output made by the caller (label "Director").
    void AddOutput(PlayableOutput& output);
    [[nodiscard]] bool Connect(Playable* source, Playable* destination, int sourcePort, int destinationInput);
    void DestroyPlayable(HPlayable handle);
    void DestroySubgraph(HPlayable handle);
    void FlushPendingDestroys();
    // Destroys every playable and output (the graph's own teardown).
    void DestroyAll();

    // --- Play state and time source (through the director's commands) ---
    void Play();
    void Stop();
    void RequestJobSafetyCheck();
    void MarkNotJobSafe();
    void SetTimeSource(GraphTimeSource source);
    GraphTimeSource GetTimeSource() const { return m_TimeSource; }
    void SetRow(int row);
    int GetRow() const { return m_Row; }

    // --- Traversal ---
    void Traverse(TraversalReason reason, uint64_t tickStamp, uint32_t sampleRate, bool inJob, double delta);
    void NotifyOutputsOfTopologyChange();
    // Manual evaluation on the main thread: traverse, then run every output's row callbacks.
    void Evaluate(double delta);

    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    void IncrementFrameCounter() { ++m_FrameCounter; }
    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    bool IsPlaying() const { return HasFlag(kGraphPlaying); }
    int GetPlayableCount() const { return m_PlayableCount; }
    double GetLastDelta() const { return m_LastDelta; }
    const core::string& GetName() const { return m_Name; }
    List<Playable>& GetPlayables() { return m_Playables; }
    List<PlayableOutput>& GetOutputs() { return m_Outputs; }
    // Every playable reports job safe.
    bool AllPlayablesJobSafe() const;
    void SetManagedOwner(ScriptingObjectPtr owner);
    void ReleaseManagedOwner();

    // The director's list link (playing or stopped list).
    ListNode<PlayableGraph> m_DirectorListNode;

private:
    void Visit(PlayableVisit& visit, bool& jobContinue);
    bool PrepareFrameVisitor(PlayableVisit& visit);

    PlayableHandleNode* m_HandleNode = nullptr;
    GraphTimeSource m_TimeSource = kGraphTimeAudioClock;
    uint64_t m_FrameCounter = 3735928559ull;
    int32_t m_Row = kDirectorUpdate;
    int32_t m_PlayableCount = 0;
    double m_LastDelta = 0.0;
    List<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestroys;
    List<PlayableOutput> m_Outputs;
    uint8_t m_Flags = kGraphJobSafe | kGraphTopologyChanged;
    ScriptingGCHandle m_ManagedOwner;
    bool m_Evaluating = false;
    core::string m_Name;
};

// Allocation in the director's label, shared by the factories.
void* AllocateDirectorObject(size_t size);
void FreeDirectorObject(void* block);

template <class T, class... Args>
T* PlayableGraph::CreatePlayable(Args&&... args)
{
    void* block = AllocateDirectorObject(sizeof(T));
    if (block == nullptr)
        return nullptr;
    T* playable = new (block) T(static_cast<Args&&>(args)...);
    AddPlayable(*playable);
    if (!playable->IsJobSafe())
        MarkNotJobSafe();
    return playable;
}
