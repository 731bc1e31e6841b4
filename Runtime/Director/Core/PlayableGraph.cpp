/*
 * Builds, walks and tears down a graph of playables on behalf of its outputs. Nodes and outputs
 * are linked into the graph's lists; a traversal then starts at each output's live source and
 * recurses through the inputs, handing weight, speed, delay and state down in one frame record per
 * output. In update and evaluate walks the frame counter keeps a shared node from being advanced
 * twice. Destruction has two steps: DestroyPlayable disconnects, flags and queues a node, and
 * FlushPendingDestroys later frees it. Play and Stop inform the director by posted commands,
 * whereas Evaluate runs traversal, callbacks and flush in one call.
 */
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"

void* AllocateDirectorObject(size_t size) { return VELTO_MALLOC_ALIGNED(kMemDirector, size, 16); }
void FreeDirectorObject(void* block) { VELTO_FREE(kMemDirector, block); }

namespace
{
    // Counterpart of placement new on an AllocateDirectorObject block: the destructor is run by
    // hand because the memory belongs to the director label and plain delete would hand it to the
    // wrong allocator.
    template <class T>
    void DeleteDirectorObject(T* object)
    {
        object->~T();
        FreeDirectorObject(object);
    }

    // Commands carry the graph's handle instead of a pointer. With no director present the command
    // is dropped silently.
    void PostCommand(PlayableGraph& graph, GraphCommand command)
    {
        if (DirectorManager* director = GetDirectorManager())
            director->PostGraphCommand(graph.GetHandle(), command);
    }

    // A node queued for destruction still resolves until the flush, so the destroyed flag has to
    // be tested as well as the handle.
    bool IsLive(const HPlayable& handle)
    {
        Playable* playable = handle.Resolve();
        return playable != nullptr && !playable->HasFlag(kPlayableDestroyed);
    }
}

// ---- PlayableOutput ----

PlayableOutput::PlayableOutput(PlayableGraph* graph, uint32_t nameHash) : m_GraphListNode(this), m_Graph(graph), m_NameHash(nameHash) {}

// Does not call OnDestroy, since a virtual call from here would no longer reach the derived class;
// ReleaseOutput makes that call while the object is whole. The null test covers a handle node that
// ReleaseOutput has already given back.
PlayableOutput::~PlayableOutput()
{
    if (m_HandleNode != nullptr)
        GetOutputHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_ManagedObject.Release();
}

void PlayableOutput::OnDestroy() {}

ScriptingClassPtr PlayableOutput::GetScriptingType() const
{
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    return classes != nullptr ? classes->playableOutput : nullptr;
}

// Exact comparison: asking for a base class of the output's scripting type gives false.
bool PlayableOutput::IsOfType(ScriptingClassPtr klass) const { return klass == GetScriptingType(); }

// The kind is checked before anything is written, so a refused playable leaves the former source
// in place. Only a non-null source raises m_SourceChanged.
bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = HPlayable{};
        return true;
    }
    if (playable->GetKind() != kPlayableKindAny && playable->GetKind() != GetPlayableKind())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetHandle();
    return true;
}

void PlayableOutput::OnObjectDestroyed(Object*) {}
void PlayableOutput::SetSourceOutputPort(int port) { m_SourceOutputPort = port; }
void PlayableOutput::OnBeforeTraversal(const PlayableFrameInfo&) {}

// The handle node is acquired on first request and then reused. Each handle copies the node's
// current version, so copies taken before a release no longer match.
HPlayableOutput PlayableOutput::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetOutputHandlePool().Acquire(this);
    HPlayableOutput handle;
    handle.node = m_HandleNode;
    handle.version = m_HandleNode->Version();
    return handle;
}

Playable* PlayableOutput::GetSourcePlayable() const { return IsLive(m_Source) ? m_Source.Resolve() : nullptr; }
// Differs from GetSourcePlayable only while the source is flagged but not yet freed;
// FlushPendingDestroys compares the two to find outputs that must let go.
Playable* PlayableOutput::GetSourcePlayableEvenIfDestroyed() const { return m_Source.Resolve(); }

void PlayableOutput::ReleaseOutput()
{
    OnDestroy();
    if (m_HandleNode != nullptr)
        GetOutputHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_ManagedObject.Release();
}

// ---- PlayableGraph ----

PlayableGraph::PlayableGraph(const char* name) : m_DirectorListNode(this), m_PendingDestroys(kMemDirector), m_Name(name != nullptr ? name : "") {}

// Frees neither playables nor outputs; DestroyAll has to run first for that.
PlayableGraph::~PlayableGraph()
{
    m_ManagedOwner.Release();
    if (m_HandleNode != nullptr)
        GetGraphHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
}

HPlayableGraph PlayableGraph::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetGraphHandlePool().Acquire(this);
    HPlayableGraph handle;
    handle.node = m_HandleNode;
    handle.version = m_HandleNode->Version();
    return handle;
}

void PlayableGraph::SetManagedOwner(ScriptingObjectPtr owner)
{
    m_ManagedOwner.Release();
    if (owner != nullptr)
        m_ManagedOwner.AcquireStrong(owner);
}

void PlayableGraph::ReleaseManagedOwner() { m_ManagedOwner.Release(); }

// The count raised here is lowered in FlushPendingDestroys, where the node leaves the list; both
// places must change together.
void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.push_back(playable.m_GraphListNode);
    ++m_PlayableCount;
    SetFlag(kGraphTopologyChanged, true);
    playable.m_Graph = this;
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.push_back(output.m_GraphListNode);
    SetFlag(kGraphTopologyChanged, true);
}

// The source side goes first because the input must record the port actually used. With sourcePort
// -1 the last port is read back after the call: if the source then has three outputs, port is 2. A
// null destination counts as success and changes nothing.
bool PlayableGraph::Connect(Playable* source, Playable* destination, int sourcePort, int destinationInput)
{
    if (destination == nullptr)
        return true;
    int port = sourcePort;
    if (source != nullptr)
    {
        if (!source->ConnectOutput(destination, sourcePort))
            return false;
        if (port == -1)
            port = source->GetOutputCount() - 1;
    }
    if (destination->ConnectInput(source, destinationInput, port))
        return true;
    if (source != nullptr)
        source->DisconnectOutput(sourcePort == -1 ? 0 : sourcePort);
    return false;
}

// The node stays linked and allocated after this, which lets DestroyAll call it while iterating
// the list. A flagged node is not turned away, so a handle can be queued twice; the flush resolves
// each entry afresh.
void PlayableGraph::DestroyPlayable(HPlayable handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr)
        return;
    playable->DisconnectAllInputs();
    playable->DisconnectAllOutputs();
    playable->SetFlag(kPlayableDestroyed, true);
    m_PendingDestroys.push_back(handle);
    SetFlag(kGraphTopologyChanged, true);
}

// Destroys everything reachable through the inputs, including sources that also feed nodes outside
// this subtree.
void PlayableGraph::DestroySubgraph(HPlayable handle)
{
    Playable* root = handle.Resolve();
    if (root == nullptr || root->HasFlag(kPlayableDestroyed))
        return;
    root->DisconnectAllOutputs();
    // Depth first: the inputs' sources in input order, then the node. The sources are read before
    // the node's own destruction disconnects them.
    struct Walker
    {
        PlayableGraph& graph;
        void Destroy(Playable* node)
        {
            // Stops a source shared by several parents from being queued again when another path
            // reaches it.
            if (node->HasFlag(kPlayableDestroyed))
                return;
            for (int i = 0; i < node->GetInputCount(); ++i)
                if (Playable* source = node->GetInputSource(i))
                    Destroy(source);
            graph.DestroyPlayable(node->GetHandle());
        }
    };
    Walker{*this}.Destroy(root);
}

void PlayableGraph::FlushPendingDestroys()
{
    // Outputs drop their flagged sources before any node is freed.
    for (ListNode<PlayableOutput>* n = m_Outputs.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
    {
        PlayableOutput* output = n->GetOwner();
        if (output->GetSourcePlayable() == nullptr && output->GetSourcePlayableEvenIfDestroyed() != nullptr)
            (void)output->SetSourcePlayable(nullptr);
    }
    // The queue is copied and emptied before the virtual Destroy calls, so a node queued by one of
    // them waits for the next flush and cannot disturb the array being iterated.
    dynamic_array<HPlayable> pending(kMemTempAlloc);
    pending.assign(m_PendingDestroys.begin(), m_PendingDestroys.end());
    m_PendingDestroys.clear();
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.Resolve();
        if (playable == nullptr)
            continue;
        // Destroy needs the node still whole and linked. The list link lives inside the node, so
        // it must be removed before the memory goes.
        playable->Destroy();
        playable->m_GraphListNode.RemoveFromList();
        --m_PlayableCount;
        DeleteDirectorObject(playable);
    }
}

// Playables go before outputs, so that the flush can still clear each output's source.
void PlayableGraph::DestroyAll()
{
    for (ListNode<Playable>* n = m_Playables.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
        DestroyPlayable(n->GetOwner()->GetHandle());
    FlushPendingDestroys();
    while (ListNode<PlayableOutput>* n = m_Outputs.first())
    {
        PlayableOutput* output = n->GetOwner();
        output->ReleaseOutput();
        n->RemoveFromList();
        DeleteDirectorObject(output);
    }
}

bool PlayableGraph::AllPlayablesJobSafe() const
{
    bool safe = true;
    // IsJobSafe stands left of the && so that it is called on every node, even after one has
    // answered false.
    for (ListNode<Playable>* n = m_Playables.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
        safe = n->GetOwner()->IsJobSafe() && safe;
    return safe;
}

// A graph still flagged job safe is checked again, since a node's answer may have changed after it
// was added. This check can only clear the flag, not restore it.
void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    if (HasFlag(kGraphJobSafe))
        for (ListNode<Playable>* n = m_Playables.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
            if (!n->GetOwner()->IsJobSafe())
            {
                SetFlag(kGraphJobSafe, false);
                break;
            }
    // A manual graph is marked playing without a start command; its updates come from Evaluate.
    if (m_TimeSource != kGraphTimeManual)
        PostCommand(*this, kGraphCommandStart);
    SetFlag(kGraphPlaying, true);
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    PostCommand(*this, kGraphCommandStop);
    SetFlag(kGraphPlaying, false);
}

// A stopped graph posts nothing, because Play makes its own check.
void PlayableGraph::RequestJobSafetyCheck()
{
    if (IsPlaying())
        PostCommand(*this, kGraphCommandRecheckJobSafety);
}

// The old flag is tested before it is cleared, so repeated calls on a playing graph post one
// command only.
void PlayableGraph::MarkNotJobSafe()
{
    if (IsPlaying() && HasFlag(kGraphJobSafe))
        PostCommand(*this, kGraphCommandClearJobSafety);
    SetFlag(kGraphJobSafe, false);
}

// Switching to manual posts a stop but leaves kGraphPlaying alone, so IsPlaying keeps its answer.
void PlayableGraph::SetTimeSource(GraphTimeSource source)
{
    if (source == kGraphTimeManual)
        PostCommand(*this, kGraphCommandStop);
    m_TimeSource = source;
}

// Accepts rows 0 to 6 on a stopped graph; other requests are ignored without an error.
void PlayableGraph::SetRow(int row)
{
    if (!IsPlaying() && row >= 0 && row < kDirectorRowCount)
        m_Row = row;
}

// ---- Traversal ----

namespace
{
    // Clears the recursion guard on every way out.
    struct EvaluatingScope
    {
        bool& flag;
        explicit EvaluatingScope(bool& f) : flag(f) { flag = true; }
        ~EvaluatingScope() { flag = false; }
    };
}

void PlayableGraph::Traverse(TraversalReason reason, uint64_t tickStamp, uint32_t sampleRate, bool inJob, double delta)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    EvaluatingScope scope(m_Evaluating);
    PlayableFrameInfo root;
    root.frameCounter = m_FrameCounter;
    root.delta = delta;
    root.tickStamp = tickStamp;
    root.sampleRate = sampleRate;
    root.reason = reason;
    root.inJob = inJob ? 1 : 0;
    // Stop and destroy walks start from a paused parent state, the others from playing;
    // PlayableChildState combines it with each node's own state.
    root.effectiveState = (reason == kTraversalGraphStop || reason == kTraversalDestroy) ? kPlayablePaused : kPlayablePlaying;
    m_LastDelta = delta;
    if (m_Outputs.empty())
    {
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
        return;
    }
    for (ListNode<PlayableOutput>* n = m_Outputs.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
    {
        PlayableOutput* output = n->GetOwner();
        // Called even for an output that has no live source.
        output->OnBeforeTraversal(root);
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        // Visit overwrites the record as it descends, so each output needs a fresh copy of the
        // root values.
        PlayableFrameInfo info = root;
        PlayableVisit visit;
        visit.frameInfo = &info;
        visit.playable = source;
        visit.localDelta = delta;
        visit.weight = 1.0f;
        bool jobContinue = true;
        Visit(visit, jobContinue);
        // An unsafe node has cut the walk short inside a job, so the graph gives up its job-safe
        // flag.
        if (!jobContinue && inJob)
            MarkNotJobSafe();
        if (visit.topologyChanged)
            output->SetSourceChanged(true);
    }
}

// Visits a node, then its inputs depth first. The frame record is shared by the whole walk, so on
// entry it must already hold this node's values: the parent's loop writes them, or the root block
// below does.
void PlayableGraph::Visit(PlayableVisit& visit, bool& jobContinue)
{
    PlayableFrameInfo& info = *visit.frameInfo;
    Playable& playable = *visit.playable;
    if (visit.parent == nullptr)
    {
        info.rootTime = playable.GetTime();
        info.effectiveWeight = visit.weight;
        info.weight = visit.weight;
        info.effectiveParentDelay = 0.0;
        info.effectiveParentSpeed = 1.0f;
        info.effectiveState = PlayableChildState(info.effectiveState, playable);
        info.effectiveSpeed = float(playable.GetSpeed());
    }
    // Once false, jobContinue stays false for the rest of this output's walk. Outside a job that
    // is merely recorded and the walk goes on.
    jobContinue = jobContinue && playable.IsJobSafe();
    if (!jobContinue && info.inJob)
        return;
    if (!PrepareFrameVisitor(visit))
        return;
    // Copied out because each child overwrites the record; a second input would otherwise multiply
    // onto its sibling's result. With a node weight of 0.5 and inputs of 0.4 and 0.6 the children
    // get 0.2 and 0.3. The copy follows PrepareFrameVisitor, which may change the state when a
    // delay ends.
    const PlayableRunState state = info.effectiveState;
    const float speed = info.effectiveSpeed;
    const float weight = info.effectiveWeight;
    const double parentDelay = info.effectiveParentDelay;
    const double delay = playable.GetDelay();
    for (int i = 0; i < playable.GetInputCount(); ++i)
    {
        const PlayableInput& input = playable.GetInput(i);
        if (input.source == nullptr)
            continue;
        // The child inherits localDelta as the visitor left it: zero under a running delay,
        // shortened when the delay ended in this step.
        PlayableVisit child = visit;
        child.playable = input.source;
        child.parent = &playable;
        child.weight = input.weight;
        child.topologyChanged = false;
        info.weight = input.weight;
        info.effectiveWeight = weight * input.weight;
        // The node's remaining delay is scaled by its effective speed: parent delay 1.0, speed 2
        // and delay 0.5 give 2.0.
        info.effectiveParentDelay = parentDelay + double(speed) * delay;
        info.effectiveParentSpeed = speed;
        info.parentState = state;
        info.effectiveState = PlayableChildState(state, *input.source);
        info.effectiveSpeed = speed * float(input.source->GetSpeed());
        Visit(child, jobContinue);
        // A change anywhere below rises to the root visit, where Traverse marks the output.
        visit.topologyChanged = visit.topologyChanged || child.topologyChanged;
        if (!jobContinue && info.inJob)
            return;
    }
}

// Returns whether the inputs should be walked. Start, stop and destroy walks only notify and
// ignore the frame stamp, so a shared node is reached once per path.
bool PlayableGraph::PrepareFrameVisitor(PlayableVisit& visit)
{
    PlayableFrameInfo& info = *visit.frameInfo;
    Playable& playable = *visit.playable;
    if (info.reason == kTraversalGraphStart || info.reason == kTraversalGraphStop || info.reason == kTraversalDestroy)
    {
        playable.NotifyPlayState(visit);
        return true;
    }
    // The first path to reach a node in a frame decides the speed and state it advances with;
    // later paths also skip its subtree.
    if (playable.GetLastFrame() == info.frameCounter)
        return false;
    playable.SetLastFrame(info.frameCounter);
    if (info.parentState == kPlayablePlaying && playable.GetDelay() > 0.0)
    {
        // A delay runs at the parent's speed. Delay 0.5 with delta 0.2 at speed 1 leaves 0.3, and
        // the node gets no time.
        const double remaining = playable.GetDelay() - visit.localDelta * double(info.effectiveParentSpeed);
        if (remaining > 0.0)
        {
            playable.SetDelay(remaining);
            visit.localDelta = 0.0;
        }
        else
        {
            playable.SetPlayState(kPlayablePlaying);
            playable.SetDelay(0.0);
            // Time left after the delay, turned back into unscaled delta: delay 0.1, delta 0.25
            // and speed 2 give remaining -0.4, so 0.2 is passed on. Speed cannot be zero here, as
            // remaining would then equal the positive delay.
            visit.localDelta = -remaining / double(info.effectiveParentSpeed);
            info.effectiveState = kPlayablePlaying;
        }
    }
    // While the node or its parent is delayed the clock stands still, but data may be prepared
    // ahead: lead time 0.5 is enough for delay 0.3, not for 0.8. With no delay of its own, a node
    // under a delayed parent qualifies even at lead time 0.
    if (info.parentState == kPlayableDelayed || playable.GetDelay() > 0.0)
    {
        playable.NotifyPlayState(visit);
        if (double(playable.GetLeadTime()) >= playable.GetDelay())
            playable.PrepareData(visit);
    }
    else
    {
        if (info.effectiveState == kPlayablePlaying)
        {
            // The clock moves before the notification and PrepareFrame, so both see the new time.
            // Delta 0.02 at effective speed 1.5 advances it by 0.03.
            playable.AdvanceTime(visit.localDelta * double(info.effectiveSpeed));
            // Visit read the root's time before this advance, so it is read again for the nodes
            // below.
            if (visit.parent == nullptr)
                info.rootTime = playable.GetTime();
        }
        playable.NotifyPlayState(visit);
        if (info.effectiveState == kPlayablePlaying)
            playable.PrepareFrame(visit);
    }
    if (playable.HasFlag(kPlayableTopologyChanged))
    {
        visit.topologyChanged = true;
        playable.SetFlag(kPlayableTopologyChanged, false);
    }
    return true;
}

// Runs after a traversal, which together with SetSourcePlayable raises the flags consumed here.
void PlayableGraph::NotifyOutputsOfTopologyChange()
{
    for (ListNode<PlayableOutput>* n = m_Outputs.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
    {
        PlayableOutput* output = n->GetOwner();
        if (!output->GetSourceChanged())
            continue;
        output->OnSourceTopologyChanged();
        output->SetSourceChanged(false);
    }
}

void PlayableGraph::Evaluate(double delta)
{
    // Traverse has the same guard, but testing here also keeps a nested call from raising the
    // frame counter and running callbacks.
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    // Traverse does not raise the counter itself. Without a new value, nodes already stamped with
    // the current one would be skipped.
    ++m_FrameCounter;
    Traverse(kTraversalEvaluate, 0, 0, false, delta);
    NotifyOutputsOfTopologyChange();
    struct Entry
    {
        PlayableRowCallback callback;
        PlayableOutput* output;
        bool consumed;
    };
    dynamic_array<Entry> rows[kDirectorRowCount];
    dynamic_array<PlayableRowCallbackPair> pairs(kMemTempAlloc);
    for (ListNode<PlayableOutput>* n = m_Outputs.first(); n != nullptr && n->GetOwner() != nullptr; n = n->GetNext())
    {
        pairs.clear();
        n->GetOwner()->AppendRowCallbacks(pairs);
        // Pairs with a row outside 0 to 6 are dropped.
        for (const PlayableRowCallbackPair& pair : pairs)
            if (pair.row >= 0 && pair.row < kDirectorRowCount)
                rows[pair.row].push_back(Entry{pair.callback, n->GetOwner(), false});
    }
    dynamic_array<PlayableOutput*> batch(kMemTempAlloc);
    for (int row = 0; row < kDirectorRowCount; ++row)
        for (size_t i = 0; i < rows[row].size(); ++i)
        {
            if (rows[row][i].consumed)
                continue;
            batch.clear();
            // Gathers later entries of the row with the same callback into one call. Outputs A, B,
            // C with callbacks f, g, f give f(A, C) and then g(B), in order of first appearance.
            for (size_t j = i; j < rows[row].size(); ++j)
                if (!rows[row][j].consumed && rows[row][j].callback == rows[row][i].callback)
                {
                    rows[row][j].consumed = true;
                    batch.push_back(rows[row][j].output);
                }
            rows[row][i].callback(batch.data(), int(batch.size()), row);
        }
    SetFlag(kGraphEvaluateRequested, false);
    // Comes after the callbacks, so nodes queued during this evaluation stay allocated while they
    // run.
    FlushPendingDestroys();
    // Raised again so that the next traversal does not take this evaluation's stamps for its own.
    ++m_FrameCounter;
}
