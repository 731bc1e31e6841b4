#pragma once
// One node of a playable graph: numbered inputs (weight, source playable, source port) and outputs,
// a local clock (time, previous time, duration, speed, wrap mode, delay, lead time), a play state,
// and optionally a managed behaviour whose script methods the traversal calls. Port storage comes
// from a pool of size classes; the node is named from outside only through its versioned handle.
// The animation playables derive from it and override the virtual operations below.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class IAnimatedPropertyEvaluator;
class Playable;
class PlayableGraph;
struct PlayablePortBlock;
struct ScriptCallbackTable;

enum PlayableRunState : int32_t
{
    kPlayablePaused = 0,
    kPlayablePlaying = 1,
    kPlayableDelayed = 2,  // only an effective state
};

enum TimeWrapMode : int32_t
{
    kTimeWrapHold = 0,
    kTimeWrapLoop = 1,
    kTimeWrapOnce = 2,
};

// Data kinds of playables and outputs: an output accepts its own kind or any.
enum : int32_t
{
    kPlayableKindAnimation = 0,
    kPlayableKindAny = 3,
};

enum PlayableFlags : uint32_t
{
    kPlayableDestroyed = 0x1,
    kPlayableTimeSetThisFrame = 0x2,
    kPlayableForwardSetTime = 0x4,
    kPlayableGraphStartNotified = 0x8,
    kPlayableGraphStopNotified = 0x10,
    kPlayableDone = 0x20,
    kPlayableTimeAdvanced = 0x40,
    kPlayableTopologyChanged = 0x80,
    kPlayableLoopedThisFrame = 0x100,
    kPlayableHeldThisFrame = 0x200,
};

enum TraversalReason : int32_t
{
    kTraversalUpdate = 0,
    kTraversalGraphStart = 1,
    kTraversalGraphStop = 2,
    kTraversalEvaluate = 3,
    kTraversalDestroy = 4,
};

struct PlayableInput
{
    float weight = 0.0f;
    Playable* source = nullptr;
    int32_t sourcePort = 0;
};

// What one traversal hands down the tree; each output's walk works on its own copy.
struct PlayableFrameInfo
{
    uint64_t frameCounter = 0;
    double delta = 0.0;
    double rootTime = 0.0;
    uint64_t tickStamp = 0;
    uint32_t sampleRate = 0;
    void* userData = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    double effectiveParentDelay = 0.0;
    float effectiveParentSpeed = 1.0f;
    PlayableRunState parentState = kPlayablePlaying;
    float effectiveSpeed = 1.0f;
    PlayableRunState effectiveState = kPlayablePlaying;
    TraversalReason reason = kTraversalUpdate;
    int32_t inJob = 0;
};

// One visited node, on the traversal's stack.
struct PlayableVisit
{
    PlayableFrameInfo* frameInfo = nullptr;
    Playable* playable = nullptr;
    Playable* parent = nullptr;
    double localDelta = 0.0;
    float weight = 1.0f;
    bool topologyChanged = false;
};

enum ScriptFrameFlags : uint32_t
{
    kScriptFrameManualEvaluate = 1,
    kScriptFrameTimeWasSet = 2,
    kScriptFrameLooped = 4,
    kScriptFrameHeldAtEnd = 8,
};

// The frame record script methods receive by value; its offsets are part of the managed interface.
struct ScriptFrameInfo
{
    uint64_t frameCounter;
    double delta;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    uint32_t flags;
    uint32_t zero;
};
static_assert(sizeof(ScriptFrameInfo) == 48, "the managed frame record is 48 bytes");
static_assert(offsetof(ScriptFrameInfo, weight) == 16 && offsetof(ScriptFrameInfo, flags) == 40, "managed frame record offsets");

// A managed field an animated curve writes: the runtime's element type code (2 boolean, 12 single,
// 13 double), its byte offset from the object's start, and a reserved zero.
struct ScriptFieldBinding
{
    int32_t typeCode = 0;
    int32_t offset = 0;
    int32_t reserved = 0;
};

// Resolves a "."-separated field path of the class (its bases below the behaviour base classes
// included, nested value-type fields too); true only for bool, float and double fields.
[[nodiscard]] bool ResolveScriptFieldPath(const core::string& path, ScriptingClassPtr klass, ScriptFieldBinding& binding);
void WriteScriptFieldValue(const ScriptFieldBinding& binding, void* objectData, float value);

// Time after a wrapped advance (the Loop and Hold rules; any other mode: time + delta).
double WrapPlayableTime(TimeWrapMode mode, double time, double delta, double duration);

inline constexpr double kPlayableInfiniteDuration = 1.7976931348623157e308;

class Playable
{
public:
    // With a managed object it is held strongly; with only a script class a new object of that class
    // is made and held; with neither the playable has no behaviour.
    Playable(ScriptingClassPtr scriptClass, int32_t kind, ScriptingObjectPtr managedObject = nullptr);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // --- Virtual operations (the animation playables append theirs after these) ---
    virtual bool IsJobSafe() const;
    // Negative counts raise the managed argument exception.
    virtual void SetInputCount(int count);
    virtual void SetOutputCount(int count);
    virtual void SetInputWeight(int index, float weight);
    virtual float GetInputWeight(int index) const;
    virtual void PrepareData(const PlayableVisit& visit);
    virtual void PrepareFrame(const PlayableVisit& visit);
    virtual void SetLeadTime(float leadTime);
    virtual float GetLeadTime() const;
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void ForwardToInputs(void* first, void* second);
    virtual void ProcessFrame(const PlayableFrameInfo& frameInfo);
    virtual ScriptingClassPtr GetScriptingType() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const;
    virtual void OnPlayerPauseChanged(bool paused);
    virtual void OnPlayStateChanged(PlayableRunState state);
    virtual void Destroy();
    virtual void AdvanceTime(double delta);
    [[nodiscard]] virtual bool ConnectInput(Playable* source, int inputIndex, int sourcePort);
    [[nodiscard]] virtual bool ConnectOutput(Playable* target, int outputIndex);
    virtual void DisconnectInput(int index);
    virtual void DisconnectOutput(int index);

    // --- Non-virtual operations ---
    HPlayable GetHandle();
    void Play();
    void Pause();
    // The callback index, resolved from the behaviour's class on first use (-1: no callbacks).
    int16_t GetScriptCallbacks();
    void DisconnectInputAndSource(int index);
    void DisconnectAllInputs();
    void DisconnectAllOutputs();
    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyPlayState(const PlayableVisit& visit);
    void NotifyDestroy();

    // --- Ports ---
    int GetInputCount() const;
    int GetOutputCount() const;
    const PlayableInput& GetInput(int index) const;
    Playable* GetInputSource(int index) const;
    Playable* GetOutput(int index) const;
    // The size class (0 to 4) of the port block.
    int GetPortSizeClass() const;
    int GetInputCapacity() const;

    // --- Clock and state ---
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    TimeWrapMode GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(TimeWrapMode mode) { m_WrapMode = mode; }
    PlayableRunState GetPlayState() const { return m_PlayState; }
    void SetPlayState(PlayableRunState state) { m_PlayState = state; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    int32_t GetKind() const { return m_Kind; }
    // Whether the node is one of the animation module's pose-producing playables (set by their
    // base); unlike the data kind it tells the node's class, so a cast needs no run-time lookup.
    bool IsAnimationNode() const { return m_AnimationNode; }
    // Rises with every connection change of any playable of the process (main thread), so that a
    // walk over a subtree's connections can tell whether its last answer still holds.
    static uint64_t GetConnectionSerial() { return s_ConnectionSerial.load(std::memory_order_relaxed); }
    static void NoteConnectionChange() { s_ConnectionSerial.fetch_add(1, std::memory_order_relaxed); }
    uint64_t GetLastFrame() const { return m_LastFrame; }
    void SetLastFrame(uint64_t frame) { m_LastFrame = frame; }

    PlayableGraph* GetGraph() const { return m_Graph; }
    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject.object; }
    bool HasManagedObject() const { return m_ManagedObject.HasTarget(); }
    IAnimatedPropertyEvaluator* GetPropertyEvaluator() const { return m_PropertyEvaluator; }
    // Takes ownership; the evaluator is freed through the animation module.
    void SetPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator) { m_PropertyEvaluator = evaluator; }

    // The frame record of a script call.
    ScriptFrameInfo MakeScriptFrameInfo(const PlayableFrameInfo& frameInfo, double delta) const;

    // The graph's list link.
    ListNode<Playable> m_GraphListNode;

protected:
    // Marks this playable's and its graph's topology as changed.
    void TopologyChanged();
    void CallScript(int method, const PlayableFrameInfo* frameInfo, double delta);
    void MarkAnimationNode() { m_AnimationNode = true; }

private:
    friend class PlayableGraph;
    void ResolveCallbacksFromObject();
    void GrowPortsForAppend();
    static std::atomic<uint64_t> s_ConnectionSerial;

    PlayablePortBlock* m_Ports = nullptr;
    IAnimatedPropertyEvaluator* m_PropertyEvaluator = nullptr;
    uint64_t m_LastFrame = ~uint64_t(0);
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = kPlayableInfiniteDuration;
    double m_Speed = 1.0;
    float m_LeadTime = 0.0f;
    PlayableRunState m_PlayState = kPlayablePlaying;
    int32_t m_LastNotifiedState = -1;
    int32_t m_Kind = 0;
    bool m_AnimationNode = false;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_ScriptCallbackIndex = 0;
    ScriptingGCHandle m_ManagedObject;
    PlayableGraph* m_Graph = nullptr;
    uint32_t m_Flags = kPlayableTopologyChanged;
    TimeWrapMode m_WrapMode = kTimeWrapOnce;
};

// The effective state of a child under a parent's effective state.
PlayableRunState PlayableChildState(PlayableRunState parentState, const Playable& child);
