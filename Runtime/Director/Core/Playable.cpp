/*
 * Gives a node of a playable graph its ports, its local clock, its play state and its calls into
 * managed script, and writes curve values into managed fields. A link is stored at both ends, and
 * ConnectInput and ConnectOutput each write one end, so a whole link takes both calls. SetTime and
 * AdvanceTime share per-frame flags, which MakeScriptFrameInfo later turns into what the script
 * sees. The script notifications go through CallScript, which needs both the managed object and a
 * non-zero callback index, so Destroy notifies before it drops them.
 */
#include "Runtime/Director/Core/Playable.h"

#include <cmath>
#include <vector>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayablePortPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // GetInput returns a reference, so a bad index needs an entry that outlives the call.
    const PlayableInput kNoInput{};

    // Every element type code a curve may write.
    enum : int32_t
    {
        kFieldBoolean = 2,
        kFieldSingle = 12,
        kFieldDouble = 13,
    };
}

double WrapPlayableTime(TimeWrapMode mode, double time, double delta, double duration)
{
    const double t = time + delta;
    if (mode == kTimeWrapLoop)
    {
        if (t < duration)
            return t;
        // A duration near zero has no useful remainder, and fmod by exactly zero would put a NaN
        // into the clock.
        if (std::fabs(duration) <= 1e-6)
            return 0.0;
        return std::fmod(t, duration);
    }
    if (mode == kTimeWrapHold)
        return t > duration ? duration : t;
    return t;
}

// The order of the tests is the priority: a delay wins over a pause, and a paused parent wins over
// a playing child. A child with delay 0.5 under a paused parent is therefore delayed, not paused.
PlayableRunState PlayableChildState(PlayableRunState parentState, const Playable& child)
{
    if (parentState == kPlayableDelayed)
        return kPlayableDelayed;
    if (child.GetDelay() > 0.0)
        return kPlayableDelayed;
    if (parentState == kPlayablePaused)
        return kPlayablePaused;
    return child.GetPlayState() != kPlayablePaused ? kPlayablePlaying : kPlayablePaused;
}

Playable::Playable(ScriptingClassPtr scriptClass, int32_t kind, ScriptingObjectPtr managedObject)
    : m_GraphListNode(this), m_Kind(kind)
{
    // Starts in the smallest size class; GrowPortsForAppend moves to a larger block when inputs
    // are appended. The single empty output is port 0, the one ConnectOutput picks for index -1.
    m_Ports = GetPlayablePortPool().Acquire(0);
    m_Ports->outputs.push_back(nullptr);
    m_Flags = kPlayableTopologyChanged;
    // An object passed in wins over the class; a new one is made only when there is none.
    if (managedObject == nullptr && scriptClass != nullptr)
        managedObject = ScriptingObjectNew(scriptClass);
    if (managedObject != nullptr)
    {
        m_ManagedObject.AcquireStrong(managedObject);
        ResolveCallbacksFromObject();
    }
}

// Calls no script and leaves the property evaluator alone; both are the work of Destroy, which has
// to run first.
Playable::~Playable()
{
    if (m_Ports != nullptr)
        GetPlayablePortPool().Release(m_Ports);
    m_Ports = nullptr;
    if (m_HandleNode != nullptr)
        GetPlayableHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_ManagedObject.Release();
}

void Playable::ResolveCallbacksFromObject()
{
    // Without a manager the index keeps its value, and GetScriptCallbacks tries again later while
    // it is 0.
    DirectorManager* director = GetDirectorManager();
    if (director != nullptr && m_ManagedObject.object != nullptr)
        m_ScriptCallbackIndex = director->GetScriptCallbackIndex(ScriptingObjectGetClass(m_ManagedObject.object));
}

// ---- Ports ----

int Playable::GetInputCount() const { return int(m_Ports->inputs.size()); }
int Playable::GetOutputCount() const { return int(m_Ports->outputs.size()); }
int Playable::GetPortSizeClass() const { return m_Ports->sizeClass; }
int Playable::GetInputCapacity() const { return int(m_Ports->inputs.capacity()); }

const PlayableInput& Playable::GetInput(int index) const
{
    if (index < 0 || index >= GetInputCount())
        return kNoInput;
    return m_Ports->inputs[index];
}

Playable* Playable::GetInputSource(int index) const { return GetInput(index).source; }

Playable* Playable::GetOutput(int index) const
{
    if (index < 0 || index >= GetOutputCount())
        return nullptr;
    return m_Ports->outputs[index];
}

std::atomic<uint64_t> Playable::s_ConnectionSerial{1};

// Sets the mark on the playable and on its graph, so the graph can learn of a change without
// visiting its nodes. A playable that is in no graph yet marks only itself.
void Playable::TopologyChanged()
{
    NoteConnectionChange();
    m_Flags |= kPlayableTopologyChanged;
    if (m_Graph != nullptr)
        m_Graph->SetFlag(kGraphTopologyChanged, true);
}

// Holding a managed object is enough to rule out job workers, even when no callback index was
// found for its class.
bool Playable::IsJobSafe() const { return m_ScriptCallbackIndex == 0 && !m_ManagedObject.HasTarget(); }

void Playable::SetInputCount(int count)
{
    // Tested before the cast, since size_t(-1) would ask for an enormous array.
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    m_Ports->inputs.resize_initialized(size_t(count), PlayableInput{});
}

void Playable::SetOutputCount(int count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    m_Ports->outputs.resize_initialized(size_t(count), nullptr);
}

void Playable::SetInputWeight(int index, float weight)
{
    // Written as >= so that NaN fails too and is ignored like a negative weight. There is no upper
    // limit, so 2.0 is stored as it is.
    if (weight >= 0.0f && index >= 0 && index < GetInputCount())
        m_Ports->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    // SetInputWeight never stores a negative weight, so -1 can be told apart from a weight set
    // through it.
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Ports->inputs[index].weight;
}

void Playable::PrepareData(const PlayableVisit& visit) { CallScript(kScriptPrepareData, visit.frameInfo, visit.localDelta); }

void Playable::PrepareFrame(const PlayableVisit& visit)
{
    // Runs before the script's own prepare call, so that call finds the object already evaluated
    // at the playable's current time.
    if (m_ScriptCallbackIndex != 0 && m_PropertyEvaluator != nullptr && m_ManagedObject.object != nullptr)
        m_PropertyEvaluator->Evaluate(m_ManagedObject.object, float(m_Time));
    CallScript(kScriptPrepareFrame, visit.frameInfo, visit.localDelta);
}

void Playable::SetLeadTime(float leadTime)
{
    if (leadTime < 0.0f)
        WarningStringFormat("Can't set a negative lead time (%.2f), value clamped to 0.0f.", double(leadTime));
    // NaN also ends up as 0 here, but without the warning, because NaN < 0 is false.
    m_LeadTime = leadTime > 0.0f ? leadTime : 0.0f;
}

float Playable::GetLeadTime() const { return m_LeadTime; }

void Playable::SetTime(double time)
{
    // Only the first set of a frame saves the old time. From time 1, SetTime(5) and then
    // SetTime(7) leave the previous time at 1 and not at 5. AdvanceTime clears the flag for the
    // next frame.
    if ((m_Flags & kPlayableTimeSetThisFrame) == 0)
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kPlayableTimeSetThisFrame;
    if ((m_Flags & kPlayableForwardSetTime) == 0)
        return;
    // Each source decides by its own flag whether the time travels further up. The recursion has
    // no other stop, so the inputs must not form a cycle.
    for (int i = 0; i < GetInputCount(); ++i)
        if (Playable* source = m_Ports->inputs[i].source)
            source->SetTime(time);
}

double Playable::GetTime() const { return m_Time; }

// Uses neither pointer itself; it only carries them unchanged through the whole input tree.
void Playable::ForwardToInputs(void* first, void* second)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (Playable* source = m_Ports->inputs[i].source)
            source->ForwardToInputs(first, second);
}

// There is no visit here to supply a local delta, so the script gets the delta of the frame info.
void Playable::ProcessFrame(const PlayableFrameInfo& frameInfo) { CallScript(kScriptProcessFrame, &frameInfo, frameInfo.delta); }

ScriptingClassPtr Playable::GetScriptingType() const
{
    if (m_ManagedObject.object != nullptr)
        return ScriptingObjectGetClass(m_ManagedObject.object);
    return GetCoreScriptingClasses()->playable;
}

// Matches the exact class only; asking for a base class of the script class gives false.
bool Playable::IsOfType(ScriptingClassPtr klass) const { return klass == GetScriptingType(); }

void Playable::OnPlayerPauseChanged(bool) {}
void Playable::OnPlayStateChanged(PlayableRunState) {}

void Playable::Destroy()
{
    // Must come first: CallScript does nothing once the object is released and the index is 0. For
    // the same reason a second Destroy sends the script nothing.
    NotifyDestroy();
    if (m_PropertyEvaluator != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->DestroyAnimatedPropertyEvaluator(&m_PropertyEvaluator);
        m_PropertyEvaluator = nullptr;
    }
    if (m_ManagedObject.HasTarget())
    {
        m_ManagedObject.Release();
        m_ScriptCallbackIndex = 0;
        // Handles keep the version they were made with, so copies given out earlier stop matching
        // from here on.
        if (m_HandleNode != nullptr)
            m_HandleNode->BumpVersion();
    }
}

// Moves the local clock one step, unless SetTime was called since the last step. In that case the
// set time stands, the delta is not added, and the previous time stays the one SetTime saved.
void Playable::AdvanceTime(double delta)
{
    m_Flags &= ~(kPlayableLoopedThisFrame | kPlayableHeldThisFrame);
    const bool timeWasSet = (m_Flags & kPlayableTimeSetThisFrame) != 0;
    if (!timeWasSet)
    {
        const double old = m_Time;
        m_PreviousTime = m_Time;
        if (m_WrapMode == kTimeWrapOnce)
        {
            // Play-once clamps to the duration: 4.8 plus 0.5 with duration 5 gives 5 and sets the
            // done flag. A NaN sum also lands on the duration, because the plain comparison could
            // not order it.
            const double sum = m_Time + delta;
            m_Time = std::isnan(sum) ? m_Duration : (sum < m_Duration ? sum : m_Duration);
            // With an infinite duration the difference is infinite or NaN, so such a playable
            // never becomes done.
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone;
        }
        else
        {
            m_Time = WrapPlayableTime(m_WrapMode, m_Time, delta, m_Duration);
            // A wrapped clock shows as a time that did not increase, as when 9.5 becomes 0.5.
            if (m_WrapMode == kTimeWrapLoop && m_Time <= old)
                m_Flags |= kPlayableLoopedThisFrame;
            // Exact equality works because the hold branch of WrapPlayableTime returns the
            // duration itself.
            if (m_WrapMode == kTimeWrapHold && m_Time == m_Duration)
                m_Flags |= kPlayableHeldThisFrame;
        }
    }
    // MakeScriptFrameInfo reads this flag to tell the script that the time was set and not
    // advanced. The set mark is cleared last, so the next SetTime saves a fresh previous time.
    m_Flags = timeWasSet ? (m_Flags & ~kPlayableTimeAdvanced) : (m_Flags | kPlayableTimeAdvanced);
    m_Flags &= ~kPlayableTimeSetThisFrame;
}

// Below the top size class the ports move to a block of the next class; in the top class the
// arrays grow in place. References into the old port arrays must not be kept across this call.
void Playable::GrowPortsForAppend()
{
    PlayablePortBlock* block = m_Ports;
    if (block->sizeClass < kPlayablePortClassCount - 1)
    {
        PlayablePortBlock* bigger = GetPlayablePortPool().Acquire(block->sizeClass + 1);
        // Both arrays are copied before the old block returns to the pool, where it may be handed
        // out again.
        bigger->inputs.assign(block->inputs.begin(), block->inputs.end());
        bigger->outputs.assign(block->outputs.begin(), block->outputs.end());
        GetPlayablePortPool().Release(block);
        m_Ports = bigger;
        return;
    }
    (void)block->inputs.reserve(block->inputs.capacity() * 2);
    (void)block->outputs.reserve(block->outputs.capacity() * 2);
}

// Index -1 appends an input with weight 1; an index from 0 up replaces the source and port of an
// existing input and keeps its weight. Unlike ConnectOutput, it overwrites an existing source
// without complaint. The source's own output is not touched.
bool Playable::ConnectInput(Playable* source, int inputIndex, int sourcePort)
{
    const int port = sourcePort == -1 ? 0 : sourcePort;
    if (inputIndex >= 0)
    {
        if (inputIndex >= GetInputCount())
            return false;
        m_Ports->inputs[inputIndex].source = source;
        m_Ports->inputs[inputIndex].sourcePort = port;
    }
    else if (inputIndex == -1)
    {
        // Grows one entry early: with 3 inputs and room for 4, the test 3 + 1 >= 4 already asks
        // for more space.
        if (size_t(GetInputCount()) + 1 >= m_Ports->inputs.capacity())
            GrowPortsForAppend();
        m_Ports->inputs.push_back(PlayableInput{1.0f, source, port});
    }
    else
        return false;
    TopologyChanged();
    return true;
}

bool Playable::ConnectOutput(Playable* target, int outputIndex)
{
    const int index = outputIndex == -1 ? 0 : outputIndex;
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    // An occupied output is refused, since replacing it would leave the old target with an input
    // that still points here.
    if (m_Ports->outputs[index] != nullptr)
    {
        ErrorStringFormat("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", index);
        return false;
    }
    m_Ports->outputs[index] = target;
    TopologyChanged();
    return true;
}

void Playable::DisconnectInput(int index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // The slot is emptied but not removed, so the other inputs keep their indices. Its weight
    // returns to 1, and port -1 marks that there is no output to clear at the other end.
    m_Ports->inputs[index] = PlayableInput{1.0f, nullptr, -1};
    TopologyChanged();
}

void Playable::DisconnectOutput(int index)
{
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid output (%d)", index);
        return;
    }
    m_Ports->outputs[index] = nullptr;
    TopologyChanged();
}

// ---- Non-virtual operations ----

HPlayable Playable::GetHandle()
{
    // The node is made on first request, so playables that are never handed out as handles take
    // none from the pool.
    if (m_HandleNode == nullptr)
        m_HandleNode = GetPlayableHandlePool().Acquire(this);
    HPlayable handle;
    handle.node = m_HandleNode;
    handle.version = m_HandleNode != nullptr ? m_HandleNode->Version() : kPlayableNullHandleVersion;
    return handle;
}

void Playable::Play()
{
    m_PlayState = kPlayablePlaying;
    // PlayableChildState looks at the delay before the play state, so a delay left over here would
    // hide the new state. Pause clears it for the same reason.
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_PlayState = kPlayablePaused;
    m_Delay = 0.0;
}

int16_t Playable::GetScriptCallbacks()
{
    if (m_ScriptCallbackIndex == 0 && m_ManagedObject.object != nullptr)
        ResolveCallbacksFromObject();
    return m_ScriptCallbackIndex;
}

void Playable::DisconnectInputAndSource(int index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // Both values are read first, because DisconnectInput wipes them from the slot.
    Playable* source = m_Ports->inputs[index].source;
    const int port = m_Ports->inputs[index].sourcePort;
    DisconnectInput(index);
    if (source != nullptr && port != -1)
        source->DisconnectOutput(port);
}

void Playable::DisconnectAllInputs()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (m_Ports->inputs[i].source != nullptr)
            DisconnectInputAndSource(i);
}

void Playable::DisconnectAllOutputs()
{
    for (int i = 0; i < GetOutputCount(); ++i)
    {
        Playable* target = m_Ports->outputs[i];
        if (target == nullptr)
            continue;
        // Works from the target's side, since its input records which port here feeds it.
        // DisconnectInputAndSource then calls back into DisconnectOutput on this playable to empty
        // that port.
        for (int input = 0; input < target->GetInputCount(); ++input)
            if (target->m_Ports->inputs[input].source == this)
            {
                target->DisconnectInputAndSource(input);
                break;
            }
    }
}

void Playable::NotifyGraphStart()
{
    // Evaluate traversals come through here each time, so the flag limits the script to one start
    // call until a stop. The done flag is cleared on every pass, whether or not the script is
    // called.
    if ((m_Flags & kPlayableGraphStartNotified) == 0)
        CallScript(kScriptOnGraphStart, nullptr, 0.0);
    m_Flags &= ~(kPlayableGraphStartNotified | kPlayableGraphStopNotified | kPlayableDone);
    m_Flags |= kPlayableGraphStartNotified;
}

void Playable::NotifyGraphStop()
{
    // Stop is sent only after a start that has not been stopped yet, which keeps the two calls
    // paired.
    if ((m_Flags & (kPlayableGraphStartNotified | kPlayableGraphStopNotified)) == kPlayableGraphStartNotified)
    {
        CallScript(kScriptOnGraphStop, nullptr, 0.0);
        m_Flags &= ~kPlayableGraphStartNotified;
        m_Flags |= kPlayableGraphStopNotified;
    }
}

void Playable::NotifyDestroy()
{
    // A script whose graph was started gets its stop call before the destroy call.
    NotifyGraphStop();
    CallScript(kScriptOnPlayableDestroy, nullptr, 0.0);
}

// Start goes out before the state change and stop after it, so a script sees its play or pause
// call between the two. A state equal to the last one notified sends nothing.
void Playable::NotifyPlayState(const PlayableVisit& visit)
{
    const PlayableFrameInfo& info = *visit.frameInfo;
    if (info.reason == kTraversalGraphStart || info.reason == kTraversalEvaluate)
        NotifyGraphStart();
    const PlayableRunState state = info.effectiveState;
    if (int32_t(state) != m_LastNotifiedState)
    {
        // Stored before the calls, so a nested notification with the same state is not sent twice.
        m_LastNotifiedState = state;
        OnPlayStateChanged(state);
        // Indexed by the run state, so the order has to follow the values of PlayableRunState from
        // paused to delayed.
        static const int kStateMethods[3] = {kScriptOnBehaviourPause, kScriptOnBehaviourPlay, kScriptOnBehaviourDelay};
        if (state >= kPlayablePaused && state <= kPlayableDelayed)
            CallScript(kStateMethods[state], visit.frameInfo, visit.localDelta);
    }
    if (info.reason == kTraversalGraphStop)
        NotifyGraphStop();
}

ScriptFrameInfo Playable::MakeScriptFrameInfo(const PlayableFrameInfo& frameInfo, double delta) const
{
    ScriptFrameInfo info{};
    info.frameCounter = frameInfo.frameCounter;
    info.delta = delta;
    info.weight = frameInfo.weight;
    info.effectiveWeight = frameInfo.effectiveWeight;
    info.effectiveParentDelay = frameInfo.effectiveParentDelay;
    info.effectiveParentSpeed = frameInfo.effectiveParentSpeed;
    info.effectiveSpeed = frameInfo.effectiveSpeed;
    uint32_t flags = 0;
    if (frameInfo.reason == kTraversalEvaluate)
        flags |= kScriptFrameManualEvaluate;
    // This and the next two flags reflect the last AdvanceTime, so the clock has to be stepped
    // before the script is called for a frame.
    if ((m_Flags & kPlayableTimeAdvanced) == 0)
        flags |= kScriptFrameTimeWasSet;
    if (m_Flags & kPlayableLoopedThisFrame)
        flags |= kScriptFrameLooped;
    if (m_Flags & kPlayableHeldThisFrame)
        flags |= kScriptFrameHeldAtEnd;
    info.flags = flags;
    info.zero = 0;
    return info;
}

// Quietly does nothing when the playable has no script, the manager is gone or the class lacks the
// method. The arguments are the handle, then the frame info if there is one, then the user data
// for ProcessFrame alone; graph start, graph stop and destroy thus pass just the handle.
void Playable::CallScript(int method, const PlayableFrameInfo* frameInfo, double delta)
{
    if (m_ScriptCallbackIndex <= 0 || m_ManagedObject.object == nullptr)
        return;
    DirectorManager* director = GetDirectorManager();
    if (director == nullptr)
        return;
    ScriptingMethodPtr target = director->GetScriptCallbackTable(m_ScriptCallbackIndex).methods[method];
    if (target == nullptr)
        return;
    HPlayable handle = GetHandle();
    // Declared outside the if block so that the address given to AddStruct is still valid at
    // Invoke.
    ScriptFrameInfo info{};
    ScriptingInvocation invocation(m_ManagedObject.object, target);
    invocation.arguments.AddStruct(&handle);
    if (frameInfo != nullptr)
    {
        info = MakeScriptFrameInfo(*frameInfo, delta);
        invocation.arguments.AddStruct(&info);
        if (method == kScriptProcessFrame)
            invocation.arguments.AddObject(static_cast<ScriptingObjectPtr>(frameInfo->userData));
    }
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- Animated managed fields ----

bool ResolveScriptFieldPath(const core::string& path, ScriptingClassPtr klass, ScriptFieldBinding& binding)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    const ScriptingClassPtr stopA = classes != nullptr ? classes->playableBehaviour : nullptr;
    const ScriptingClassPtr stopB = classes != nullptr ? classes->scriptableObject : nullptr;
    // Starts with one component, so a path without dots is a single field name; "a.b" becomes "a"
    // and "b".
    std::vector<core::string> components(1);
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '.')
            components.emplace_back();
        else
            components.back() += path[i];
    }
    int32_t offset = 0;
    int32_t typeCode = 0;
    ScriptingClassPtr current = klass;
    std::vector<ScriptingFieldPtr> fields;
    for (size_t level = 0; level < components.size(); ++level)
    {
        if (current == nullptr)
            return false;
        std::vector<ScriptingFieldPtr> collected;
        // Collects from the class itself up through its parents, stopping before the two engine
        // base classes. The first match wins, so a field of a derived class hides one of the same
        // name in a base.
        for (ScriptingClassPtr c = current; c != nullptr && c != stopA && c != stopB; c = ScriptingClassGetParent(c))
        {
            fields.clear();
            ScriptingClassGetFields(c, fields);
            collected.insert(collected.end(), fields.begin(), fields.end());
        }
        ScriptingFieldPtr found = nullptr;
        for (ScriptingFieldPtr field : collected)
            if (components[level] == ScriptingFieldGetName(field))
            {
                found = field;
                break;
            }
        if (found == nullptr)
            return false;
        // Offsets add up along the path, less 16 for every level below the first. Fields at 24 and
        // then 20 give 24 + 20 - 16 = 28.
        offset += ScriptingFieldGetOffset(found);
        if (level > 0)
            offset -= 16;
        ScriptingTypePtr type = ScriptingFieldGetType(found);
        typeCode = ScriptingTypeGetType(type);
        current = ScriptingTypeGetClassOrElementClass(type);
    }
    // Filled in even when the final type is refused, so only the return value tells whether the
    // binding can be used. A name that is not found leaves it untouched.
    binding.typeCode = typeCode;
    binding.offset = offset;
    binding.reserved = 0;
    return typeCode == kFieldBoolean || typeCode == kFieldSingle || typeCode == kFieldDouble;
}

// Expects a binding that ResolveScriptFieldPath accepted, and the same base address its offset
// counts from. Any other type code writes nothing.
void WriteScriptFieldValue(const ScriptFieldBinding& binding, void* objectData, float value)
{
    char* address = static_cast<char*>(objectData) + binding.offset;
    switch (binding.typeCode)
    {
        case kFieldSingle:
            *reinterpret_cast<float*>(address) = value;
            break;
        case kFieldDouble:
            *reinterpret_cast<double*>(address) = double(value);
            break;
        // Values within 0.001 of zero count as false: 0.0005 writes 0 and -0.5 writes 1. NaN fails
        // both tests and writes 0.
        case kFieldBoolean:
            *reinterpret_cast<uint8_t*>(address) = (value > 0.001f || value < -0.001f) ? 1 : 0;
            break;
        default:
            break;
    }
}
