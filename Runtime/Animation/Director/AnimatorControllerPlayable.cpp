/*
 * Plays a controller by turning its layers into a subgraph of mixers, clip nodes and pose nodes,
 * which its state machines then drive. SetController and Rebuild create the controller memory
 * first, then the graph that is sized from it, then the behaviour copies. Each frame PrepareFrame
 * steps the state machines, which read the parameters and work on the mixers, and refreshes the
 * layer weights; the two evaluation passes then run over the subgraph. In the first pass curves
 * can also drive float parameters, whose values are copied back for the next step. Behaviour code
 * that runs during a step can release the memory, so validity is tested again after such calls.
 */
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/StateMachineEvaluation.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

using namespace jorvane;

namespace
{
    // The hide flags a behaviour copy carries: kept out of scenes, saves and the hierarchy.
    constexpr int kBehaviourCopyHideFlags = 61;

    // An index past the count gives null instead of a read beyond the array, so callers can pass
    // indices taken from controller data and test just the result. The two lookups below work the
    // same way.
    const LayerConstant* AcpLayerAt(const ControllerConstant& constant, uint32_t i)
    {
        return i < constant.m_LayerCount ? constant.m_LayerArray[i].Get() : nullptr;
    }

    const StateMachineConstant* AcpMachineAt(const ControllerConstant& constant, uint32_t i)
    {
        return i < constant.m_StateMachineCount ? constant.m_StateMachineArray[i].Get() : nullptr;
    }

    StateMachineMemory* AcpMachineMemoryAt(const ControllerMemory& memory, uint32_t i)
    {
        return i < memory.m_StateMachineCount ? memory.m_StateMachineMemory[i].Get() : nullptr;
    }

    // The clips the controller's leaves address (its animation set), none without bindings.
    const AnimationSet* AcpControllerClips(RuntimeAnimatorController* controller)
    {
        AnimationSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
        return bindings != nullptr ? bindings->animationSet : nullptr;
    }

    // Whether a behaviour is used as it is by every Animator (its class carries the shared attribute).
    bool AcpIsSharedBehaviour(const MonoBehaviour& behaviour)
    {
        // The cached flag can answer yes at once; without a cache, or with the flag unset, the
        // class is asked for the attribute. InstantiateBehaviours lists a shared behaviour itself
        // instead of cloning it, and ReleaseBehaviours does not destroy it.
        const MonoScriptCache* cache = behaviour.GetScriptCache();
        if (cache != nullptr && cache->sharedBetweenAnimators)
            return true;
        const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
        ScriptingClassPtr klass = behaviour.GetClass();
        return classes != nullptr && klass != nullptr && classes->sharedBetweenAnimatorsAttribute != nullptr &&
               ScriptingClassHasAttribute(klass, classes->sharedBetweenAnimatorsAttribute);
    }
}

AnimatorControllerPlayable::AnimatorControllerPlayable()
    : AnimationPlayable(kPlayableKindAnimation)
    , m_BehaviourInstanceIDs(kMemAnimation)
    , m_BehaviourCopies(kMemAnimation)
    , m_StateMachineMixers(kMemAnimation)
    , m_StateMachineMixerStart(kMemAnimation)
{
    // The state machines pass this context along with their messages. Its owner is filled in by
    // AllocateEvaluationMemory, where the Animator is first known.
    m_MessageContext.controllerPlayable = this;
    m_MessageContext.sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // Both calls return memory to m_Allocator, a base class member that still exists while this
    // body runs. The subgraph and the behaviour copies are released in Destroy, not here.
    FreeParameterCurves();
    FreeControllerMemory();
}

// ---- Playable ----

bool AnimatorControllerPlayable::IsJobSafe() const
{
    return m_MultiThreaded;
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisit& visit)
{
    AnimationPlayable::PrepareFrame(visit);
    // While the memory is in playback the machines are not stepped. That test reads the memory
    // record, so it has to stay behind IsValid.
    if (!IsValid() || GetInputCount() == 0 || GetInputSource(0) == nullptr || m_Memory.memory->m_InPlayback)
        return;
    // The node's own delta is scaled by the frame's effective speed: a delta of 0.02 at speed 1.5
    // steps the machines by 0.03. Without frame info the speed counts as 1.
    const float speed = visit.frameInfo != nullptr ? visit.frameInfo->effectiveSpeed : 1.0f;
    const float deltaTime = float(visit.localDelta * double(speed));
    // m_FirstEval goes from 0 to 1 on the first step that moves time and from 1 to 2 in
    // EndFirstEvaluation. A step with a zero delta leaves it at 0, so it does not use up the first
    // evaluation.
    if (deltaTime != 0.0f && m_Memory.memory->m_FirstEval == 0)
        m_Memory.memory->m_FirstEval = 1;
    ControllerStep(deltaTime);
    if (!IsValid())
        return;
    // Both flags are raised on the top of the chain, since this node may lie below other animation
    // playables. The hold flag is passed on just when set: a controller that holds nothing must
    // not clear what another one under the same top has raised.
    if (AnimationPlayable* top = Cast(FindTopOfChain(kPlayableKindAnimation)))
    {
        if (IsMemoryStale() || !IsMemoryAllocated() || IsRebindRequested())
            top->RequestRebind();
        if (HoldsPose())
            top->SetHoldsPose(true);
    }
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptingType() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animatorControllerPlayable : nullptr;
}

bool AnimatorControllerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptingType()) || AnimationPlayable::IsOfType(klass);
}

void AnimatorControllerPlayable::Destroy()
{
    // The base comes last because DestroyControllerGraph still asks this node for its graph.
    DestroyControllerGraph();
    ReleaseBehaviours();
    FreeControllerMemory();
    AnimationPlayable::Destroy();
}

// ---- The controller ----

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again keeps its states and parameters; Rebuild is the way to
    // start the same one afresh.
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    // The behaviours of a former controller do not belong to this one.
    ReleaseBehaviours();
    // The order matters: the graph build reads the constants and the workspace made here, and the
    // behaviours come last because an Awake among them may release the memory again.
    SetupControllerMemory();
    BuildControllerGraph();
    (void)InstantiateBehaviours();
    const bool multiThreaded = m_Controller != nullptr && m_Controller->IsMultiThreaded();
    if (multiThreaded != m_MultiThreaded)
    {
        m_MultiThreaded = multiThreaded;
        if (PlayableGraph* graph = GetGraph())
        {
            // Losing job safety is reported to the graph at once, while gaining it just asks for a
            // new check, since other nodes of the graph may still not be job safe.
            if (!multiThreaded)
                graph->MarkNotJobSafe();
            graph->RequestJobSafetyCheck();
        }
    }
}

void AnimatorControllerPlayable::Rebuild()
{
    // The states and parameters start again from new memory. Existing behaviour copies stay,
    // because InstantiateBehaviours returns early while its list is filled.
    SetupControllerMemory();
    BuildControllerGraph();
    (void)InstantiateBehaviours();
}

void AnimatorControllerPlayable::SetupControllerMemory()
{
    // A parameter map of the former memory would index the new parameters.
    FreeEvaluationMemory();
    FreeControllerMemory();
    // Having no controller is a normal state and passes silently; a controller that yields no
    // constant is reported. Either way the records stay null and the playable does nothing.
    m_Memory.constant = m_Controller != nullptr ? m_Controller->GetControllerConstant(true) : nullptr;
    if (m_Memory.constant == nullptr)
    {
        if (m_Controller != nullptr)
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, m_Controller->GetInstanceID(),
                                 "The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller->GetName());
        return;
    }
    const ControllerConstant& constant = *m_Memory.constant;
    m_Memory.playbackState = CreatePlaybackState(constant, m_Allocator);
    m_Memory.memory = CreateControllerMemory(constant, m_Allocator);
    m_Memory.workspace = CreateControllerWorkspace(constant, m_Allocator);
    // Without every record the playable stays inert.
    if (m_Memory.playbackState == nullptr || m_Memory.memory == nullptr || m_Memory.workspace == nullptr)
        FreeControllerMemory();
}

void AnimatorControllerPlayable::FreeControllerMemory()
{
    DestroyPlaybackState(m_Memory.playbackState, m_Allocator);
    DestroyControllerMemory(m_Memory.memory, m_Allocator);
    DestroyControllerWorkspace(m_Memory.workspace, m_Allocator);
    m_Memory.playbackState = nullptr;
    m_Memory.memory = nullptr;
    m_Memory.workspace = nullptr;
    // The constant belongs to the controller, so it is forgotten here and not freed like the three
    // records above.
    m_Memory.constant = nullptr;
}

void AnimatorControllerPlayable::DestroyControllerGraph()
{
    // The handle is resolved instead of trusting m_LayerMixer, because the graph may already have
    // destroyed the mixer and left that pointer dangling.
    if (Playable* mixer = m_LayerMixerHandle.Resolve())
        if (PlayableGraph* graph = GetGraph())
            graph->DestroySubgraph(mixer->GetHandle());
    m_LayerMixer = nullptr;
    m_LayerMixerHandle = HPlayable();
    m_StateMachineMixers.clear();
    m_StateMachineMixerStart.clear();
}

// Builds one layer mixer below this node and, for each layer, a state machine mixer with three
// inputs: a mixer for the current state, one for the next state and a pose node. Both state mixers
// get the machine's clip nodes followed by one pose node. Two layers with 3 clip slots each thus
// make 1 + 2 * (4 + 2 * 4) = 25 nodes. At the end the machines are started, which needs the
// finished mixer table.
void AnimatorControllerPlayable::BuildControllerGraph()
{
    DestroyControllerGraph();
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || !IsValid() || graph == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    ControllerMemory& memory = *m_Memory.memory;
    ControllerWorkspace& workspace = *m_Memory.workspace;

    m_LayerMixer = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    if (m_LayerMixer == nullptr)
        return;
    m_LayerMixerHandle = m_LayerMixer->GetHandle();
    (void)ConnectSilently(m_LayerMixer, this, -1, GetInputCount() == 0 ? -1 : 0);

    // Running totals of the motion sets, with one extra entry for the end. Machines with 1 and 2
    // motion sets give 0, 1, 3, so set 1 of machine 1 is mixer 1 + 1 = 2, and each machine's range
    // ends where the next one starts. A missing machine takes up no room.
    m_StateMachineMixerStart.resize_uninitialized(constant.m_StateMachineCount + 1);
    uint32_t total = 0;
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        m_StateMachineMixerStart[s] = total;
        const StateMachineConstant* machine = AcpMachineAt(constant, s);
        total += machine != nullptr ? machine->m_MotionSetCount : 0;
    }
    m_StateMachineMixerStart[constant.m_StateMachineCount] = total;
    m_StateMachineMixers.resize_initialized(total, nullptr);

    auto connect = [](Playable* source, AnimationPlayable* destination, float weight) {
        // The weight goes to the last input, which is the new one just after a successful
        // connection. After a failed one it would hit the input connected before, hence the early
        // return.
        if (source == nullptr || destination == nullptr || !ConnectSilently(source, destination, -1, -1))
            return;
        destination->SetInputWeight(destination->GetInputCount() - 1, weight);
    };
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = AcpLayerAt(constant, i);
        const uint32_t s = layer != nullptr ? layer->m_StateMachineIndex : 0;
        const uint32_t m = layer != nullptr ? layer->m_StateMachineMotionSetIndex : 0;
        // The pose nodes made below have captured nothing yet, so the memory must not claim that
        // an interrupted pose is standing in.
        if (StateMachineMemory* machineMemory = AcpMachineMemoryAt(memory, s))
            machineMemory->m_InInterruptedTransition = false;
        AnimationStateMachineMixerPlayable* machineMixer = graph->CreatePlayable<AnimationStateMachineMixerPlayable>();
        // UpdateLayerWeights addresses the layer mixer's inputs by layer number, so the layers
        // have to be connected in ascending order.
        connect(machineMixer, m_LayerMixer, i == 0 ? 1.0f : memory.m_LayerWeights[i]);
        if (machineMixer == nullptr)
            continue;
        AnimationMixerPlayable* current = graph->CreatePlayable<AnimationMixerPlayable>();
        AnimationMixerPlayable* next = graph->CreatePlayable<AnimationMixerPlayable>();
        // All weight starts on the current state; the next state and the pose node begin at 0
        // until a transition needs them.
        connect(current, machineMixer, 1.0f);
        connect(next, machineMixer, 0.0f);
        connect(graph->CreatePlayable<AnimationPosePlayable>(), machineMixer, 0.0f);
        // Both state mixers get the same number of clip nodes. A maxNodeCount of 3 gives clip
        // inputs 0 to 2 and a pose input 3; without a workspace record the pose node is input 0.
        const uint32_t leafSlots = s < workspace.stateMachineCount && workspace.stateMachines[s] != nullptr ? workspace.stateMachines[s]->maxNodeCount : 0;
        for (uint32_t k = 0; k < leafSlots; ++k)
        {
            connect(graph->CreatePlayable<AnimationClipPlayable>(), current, 0.0f);
            connect(graph->CreatePlayable<AnimationClipPlayable>(), next, 0.0f);
        }
        connect(graph->CreatePlayable<AnimationPosePlayable>(), current, 0.0f);
        connect(graph->CreatePlayable<AnimationPosePlayable>(), next, 0.0f);
        // The wiring done by this build is not a change of inputs that the Animator has to react
        // to.
        machineMixer->ClearInputsChanged();
        // The index test keeps a motion set number that is too large from landing in the range of
        // the following machine, and the test of s comes first so that entry s + 1 exists.
        if (s < constant.m_StateMachineCount && m_StateMachineMixerStart[s] + m < m_StateMachineMixerStart[s + 1])
            m_StateMachineMixers[m_StateMachineMixerStart[s] + m] = machineMixer;
    }

    // Starting a machine is given the message context and so may reach behaviour code that
    // releases the memory; IsValid is therefore asked before every round. The count can still be
    // read then, as the constant belongs to the controller.
    for (uint32_t s = 0; s < constant.m_StateMachineCount && IsValid(); ++s)
    {
        const StateMachineConstant* machine = AcpMachineAt(constant, s);
        StateMachineMemory* machineMemory = AcpMachineMemoryAt(memory, s);
        if (machine == nullptr || machineMemory == nullptr)
            continue;
        StateMachineInput input;
        // A delta of 0 at speed 1 starts the machine without moving its time.
        PrepareMachineStep(s, 0.0f, 1.0f, input);
        StartStateMachine(*machine, input, *workspace.outputs[s], *machineMemory, *workspace.stateMachines[s]);
    }
    if (IsValid())
        UpdateLayerWeights();
}

// Fills the input for one machine and points that machine's output and workspace at the shared
// tables. The motion set weights lie in a single array reused for every machine, so they hold just
// until the next call: prepare and step one machine before preparing another.
void AnimatorControllerPlayable::PrepareMachineStep(uint32_t s, float deltaTime, float speed, StateMachineInput& input)
{
    const ControllerConstant& constant = *m_Memory.constant;
    ControllerMemory& memory = *m_Memory.memory;
    ControllerWorkspace& workspace = *m_Memory.workspace;
    const StateMachineConstant* machine = AcpMachineAt(constant, s);
    const uint32_t motionSets = machine != nullptr ? machine->m_MotionSetCount : 0;
    float* weights = workspace.motionSetWeights;
    if (weights != nullptr)
        std::fill(weights, weights + motionSets, 0.0f);
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = AcpLayerAt(constant, l);
        if (layer == nullptr || layer->m_StateMachineIndex != s || layer->m_StateMachineMotionSetIndex >= motionSets || weights == nullptr)
            continue;
        const uint32_t m = layer->m_StateMachineMotionSetIndex;
        // Motion set 0 belongs to the layer that owns the machine, which also supplies the
        // requested state and the layer number for messages. Higher sets belong to synced layers,
        // which count for timing just when they are marked so. A synced layer with set 1 and
        // weight 0.4 gives the weights 1 and 0.4 if it affects timing, else 1 and 0.
        if (m == 0)
        {
            // The layer that owns the machine.
            weights[0] = 1.0f;
            input.gotoState = m_Memory.playbackState->gotoStates != nullptr ? &m_Memory.playbackState->gotoStates[l] : nullptr;
            input.layerIndex = int32_t(l);
        }
        else
            weights[m] = layer->m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[l] : 0.0f;
    }
    const AnimationSet* clips = AcpControllerClips(m_Controller);
    input.deltaTime = deltaTime;
    input.clipBindings = clips != nullptr ? clips->clips : nullptr;
    input.clipCount = clips != nullptr ? clips->clipCount : 0;
    input.speed = speed;
    input.values = memory.m_Values.Get();
    input.motionSetWeights = weights;
    input.firstEval = memory.m_FirstEval;
    input.messageContext = &m_MessageContext;
    input.multiThreaded = m_MultiThreaded;

    StateMachineOutput& output = *workspace.outputs[s];
    // The machine sees its own slice of the mixer table, so index 0 there is its motion set 0.
    // Before a graph is built there is no slice and the pointer is null.
    output.mixers = m_StateMachineMixers.empty() ? nullptr : m_StateMachineMixers.data() + m_StateMachineMixerStart[s];
    StateMachineWorkspace& machineWorkspace = *workspace.stateMachines[s];
    machineWorkspace.parameterConstant = constant.m_Values.Get();
    // All machines mark used triggers in this one array; ControllerStep clears it before the first
    // machine and applies it after the last.
    machineWorkspace.triggerFlags = workspace.triggerConsumed;
}

void AnimatorControllerPlayable::UpdateControllerFrame(float deltaTime)
{
    // Steps by the given delta as it is: the effective speed, the playback test and the first
    // evaluation count of PrepareFrame do not apply here.
    if (IsValid())
        ControllerStep(deltaTime);
}

// Needs valid controller memory on entry, and may return with that memory released, so callers
// must test IsValid again before they read any of it.
void AnimatorControllerPlayable::ControllerStep(float deltaTime)
{
    // Cleared up front so that the early return below leaves no hold from the frame before.
    SetHoldsPose(false);
    const ControllerConstant& constant = *m_Memory.constant;
    ControllerMemory& memory = *m_Memory.memory;
    ControllerWorkspace& workspace = *m_Memory.workspace;
    ValueArray& values = *memory.m_Values;
    if (workspace.triggerConsumed != nullptr)
        std::memset(workspace.triggerConsumed, 0, values.m_BoolCount);
    bool holdsPose = false;
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant* machine = AcpMachineAt(constant, s);
        StateMachineMemory* machineMemory = AcpMachineMemoryAt(memory, s);
        if (machine == nullptr || machineMemory == nullptr)
            continue;
        StateMachineInput input;
        PrepareMachineStep(s, deltaTime, m_Memory.playbackState->speed, input);
        StateMachineOutput& output = *workspace.outputs[s];
        // This call can send behaviour messages. If one of them resets the Animator, the
        // references taken above dangle, which is why the context is tested before anything else
        // is read.
        EvaluateStateMachine(*machine, input, output, *machineMemory, *workspace.stateMachines[s]);
        // A behaviour message that reset the Animator took the memory with it.
        if (!IsMessageContextValid(&m_MessageContext))
            return;
        // One machine that holds a pose is enough to make the whole controller hold.
        holdsPose = holdsPose || machineMemory->m_InInterruptedTransition || output.holdsPose;
        machineMemory->m_ResetPlayableGraph = false;
    }
    SetHoldsPose(holdsPose);
    // Used triggers are reset after all machines have run, so one trigger can start transitions in
    // several layers within the same step. Bools share the array and keep their value unless they
    // are marked.
    for (uint32_t i = 0; workspace.triggerConsumed != nullptr && i < values.m_BoolCount; ++i)
        if (workspace.triggerConsumed[i] != 0)
            values.m_BoolValues[i] = false;
    UpdateLayerWeights();
}

void AnimatorControllerPlayable::UpdateLayerWeights()
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    const ControllerMemory& memory = *m_Memory.memory;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = AcpLayerAt(constant, i);
        if (layer == nullptr)
            continue;
        // The base layer has full weight whatever its stored weight says.
        const float weight = i == 0 ? 1.0f : memory.m_LayerWeights[i];
        float autoWeight = 1.0f;
        // The machine can scale a motion set by an automatic weight. A motion set the machine does
        // not have gets 0, while a layer without machine memory keeps 1.
        if (const StateMachineMemory* machineMemory = AcpMachineMemoryAt(memory, layer->m_StateMachineIndex))
            autoWeight = layer->m_StateMachineMotionSetIndex < machineMemory->m_MotionSetCount
                             ? machineMemory->m_MotionSetAutoWeightArray[layer->m_StateMachineMotionSetIndex]
                             : 0.0f;
        // The blend gets the product while the layer weight stays unscaled: a layer weight of 0.5
        // and an automatic weight of 0.4 give an input weight of 0.2 beside a layer weight of 0.5.
        // CollectAnimationEvents reads the unscaled one.
        m_LayerMixer->SetInputWeight(int(i), i == 0 ? 1.0f : weight * autoWeight);
        m_LayerMixer->SetLayerWeight(int(i), weight);
        m_LayerMixer->SetLayerAdditive(int(i), layer->IsAdditive());
    }
}

void AnimatorControllerPlayable::EndFirstEvaluation()
{
    // A value of 0 is left alone, so a first step that still has to come is counted by
    // PrepareFrame.
    if (IsValid() && m_Memory.memory->m_FirstEval == 1)
        m_Memory.memory->m_FirstEval = 2;
}

// ---- Evaluation ----

void AnimatorControllerPlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding& binding)
{
    // Connects the Animator's float bindings with the controller's parameters, for curves that
    // animate a parameter. It needs the controller memory and the layer mixer, so it comes after
    // the graph build. A second call without a free in between does nothing.
    if (IsMemoryAllocated() || m_Controller == nullptr || !IsValid())
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    const ValueArrayConstant* parameters = constant.m_Values.Get();
    m_ParameterCount = parameters != nullptr ? parameters->m_Count : 0;
    if (m_ParameterCount != 0)
    {
        // Maps each parameter number to an entry of the Animator's value layout, with -1 for a
        // parameter that no curve animates. Without the map every parameter counts as not
        // animated.
        m_ParameterCurveMap = static_cast<int32_t*>(m_Allocator.Allocate(m_ParameterCount * sizeof(int32_t), alignof(int32_t)));
        if (m_ParameterCurveMap != nullptr)
            std::fill(m_ParameterCurveMap, m_ParameterCurveMap + m_ParameterCount, -1);
    }
    const uint32_t layoutCount = binding.valueLayout != nullptr ? binding.valueLayout->m_Count : 0;
    // Binding i feeds layout entry i, so the loop index is also what the map stores: if binding 7
    // carries the id of parameter 2, entry 2 of the map becomes 7. A map exists just for a
    // non-empty parameter list, so the list can be read freely inside the loop.
    for (uint32_t i = 0; m_ParameterCurveMap != nullptr && i < binding.genericBindingCount && i < layoutCount; ++i)
    {
        const GenericBinding& generic = binding.genericBindings[i];
        // Bindings to other types may carry the same attribute id without meaning a parameter.
        if (generic.typeID != ClassID::Animator)
            continue;
        const int32_t parameter = FindValueIndex(*parameters, generic.attribute);
        if (parameter >= 0)
            m_ParameterCurveMap[parameter] = int32_t(i);
    }
    m_MessageContext.owner = static_cast<Object*>(binding.animator);
    for (uint32_t i = 0; m_LayerMixer != nullptr && i < constant.m_LayerCount; ++i)
        if (const LayerConstant* layer = AcpLayerAt(constant, i))
            m_LayerMixer->SetLayerMask(int(i), layer->m_BodyMask, layer->m_SkeletonMask.Get());
    if (binding.valueLayout != nullptr)
    {
        m_ParameterCurveValues = CreateValueArray(*binding.valueLayout, m_Allocator);
        // The map and the values fit this one layout; the evaluation compares the pointer before
        // it uses them.
        m_ParameterCurveLayout = binding.valueLayout;
    }
    if (m_ParameterCurveValues != nullptr)
    {
        // The binding's defaults fill the whole array first, then the mapped parameters put their
        // present values over their own entries. The other way round the defaults would wipe out
        // the parameters.
        if (binding.defaultValues != nullptr)
            ValueArrayCopy(*binding.defaultValues, *m_ParameterCurveValues);
        if (parameters != nullptr && m_ParameterCurveMap != nullptr)
            CopyMappedValues(*parameters, *m_Memory.memory->m_Values, *binding.valueLayout, *m_ParameterCurveValues, m_ParameterCurveMap);
    }
    MarkMemoryAllocated(true);
}

void AnimatorControllerPlayable::FreeEvaluationMemory()
{
    // Just the link to the Animator's values goes. States and parameters live in the controller
    // memory and survive a rebind.
    FreeParameterCurves();
    MarkMemoryAllocated(false);
}

void AnimatorControllerPlayable::FreeParameterCurves()
{
    DeallocateIfNotNull(m_ParameterCurveMap, m_Allocator);
    DeallocateIfNotNull(m_ParameterCurveValues, m_Allocator);
    m_ParameterCurveMap = nullptr;
    m_ParameterCurveValues = nullptr;
    m_ParameterCurveLayout = nullptr;
    // IsAnimatedByCurve bounds its lookup by this count, so it is reset together with the map.
    m_ParameterCount = 0;
}

void AnimatorControllerPlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    EvaluateWithParameterCurves(binding, input, handle, true);
}

void AnimatorControllerPlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    EvaluateWithParameterCurves(binding, input, handle, false);
}

void AnimatorControllerPlayable::EvaluateWithParameterCurves(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input,
                                                             AnimationOutputHandle& handle, bool firstPass)
{
    // Curves drive parameters just when the map was built for exactly this layout. Otherwise the
    // pass goes to the inputs unchanged, as for a controller without animated parameters.
    const bool mapped = IsValid() && m_ParameterCurveMap != nullptr && m_ParameterCurveValues != nullptr && binding.valueLayout == m_ParameterCurveLayout &&
                        binding.valueLayout != nullptr;
    const ControllerConstant* constant = m_Memory.constant;
    AnimationEvaluationInput local = input;
    if (mapped)
    {
        // The pass evaluates the animated parameters' curves (the first) or leaves them (the second).
        ValueArrayMask* mask = const_cast<ValueArrayMask*>(input.valueMask);
        ValueArray* outputValues = handle.output != nullptr ? handle.output->values : nullptr;
        const ValueArray* defaults = constant->m_DefaultValues.Get();
        for (uint32_t p = 0; p < m_ParameterCount; ++p)
        {
            const int32_t k = m_ParameterCurveMap[p];
            if (k < 0)
                continue;
            const ValueConstant& entry = binding.valueLayout->m_ValueArray[uint32_t(k)];
            // The map gives a position among all entries, while m_Index counts among the floats:
            // entry 7 of the layout may well be float 2. That is why the type is tested before
            // m_Index is used on float arrays.
            if (entry.m_Type != kFloatType)
                continue;
            if (mask != nullptr && entry.m_Index < mask->m_FloatCount)
            {
                // This writes to the caller's own mask, not to a copy. The second pass has to
                // clear the mark again, or the float would be evaluated once more after its value
                // went to the parameter.
                mask->m_FloatValues[entry.m_Index] = firstPass ? 1 : 0;
                // The first pass evaluates the masked floats along with the root.
                local.rootValueFlag = local.rootValueFlag || firstPass;
            }
            const ValueConstant& parameter = constant->m_Values->m_ValueArray[p];
            // The output starts from the controller's default for the parameter. If the pass does
            // not write the float, the copy at the end then returns that default instead of
            // whatever the output held before. Both indices are checked, since they belong to two
            // different layouts.
            if (firstPass && outputValues != nullptr && defaults != nullptr && parameter.m_Type == kFloatType && entry.m_Index < outputValues->m_FloatCount &&
                parameter.m_Index < defaults->m_FloatCount)
                outputValues->m_FloatValues[entry.m_Index] = defaults->m_FloatValues[parameter.m_Index];
        }
        // BlendDefaults prefers the input's defaults over the binding's, so weight missing from a
        // blend that is not additive is filled from this array.
        local.defaultValues = m_ParameterCurveValues;
    }
    if (firstPass)
        AnimationPlayable::EvaluateRootMotion(binding, local, handle);
    else
        AnimationPlayable::EvaluatePose(binding, local, handle);
    // Parameters are settled by the first pass; the second has nothing to copy back.
    if (!firstPass || !IsValid())
        return;
    // The transition that just ended leaves no root motion to the clips' following pass.
    const StateMachineMemory* first = AcpMachineMemoryAt(*m_Memory.memory, 0);
    if (first != nullptr && first->m_CleanAfterTransition && input.motionInfo != nullptr)
        const_cast<AvatarDataSet*>(input.motionInfo)->secondaryTargetIndex = -1;
    // From here on the parameters hold the values of the curves, and the transitions of the next
    // step are decided by them. This is also why AccessParameter refuses to write such a
    // parameter: the value would be lost at the next evaluation.
    if (mapped && handle.output != nullptr && handle.output->values != nullptr)
        CopyMappedValuesBack(*constant->m_Values, *m_Memory.memory->m_Values, *binding.valueLayout, *handle.output->values, m_ParameterCurveMap);
}

void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Controller == nullptr)
        return;
    // The clips come from the controller's list and not from the clip nodes, which hold just those
    // of the states now playing, while another state may start at any time. References that do not
    // resolve are left out.
    for (const PPtr<AnimationClip>& reference : m_Controller->GetAnimationClips())
        if (AnimationClip* clip = reference.Resolve())
            clips.push_back(clip);
}

void AnimatorControllerPlayable::ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const AnimationEvaluationOutput*)
{
    // Each layer is handed its own output from the layer mixer, and the pose passed in is ignored:
    // a layer that captures an interrupted transition needs its pose before the layers were
    // blended.
    if (IsValid() && GetInputCount() > 0 && m_LayerMixer != nullptr)
        for (int i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = m_LayerMixer->GetAnimationInput(i))
                layer->ApplyPoseToInputs(binding, m_LayerMixer->GetLayerOutput(i));
    // The capture was the reason for holding, so the flag ends here; the next step raises it again
    // if needed.
    SetHoldsPose(false);
}

// Walks layer, state slot and clip, multiplying the weights on the way down. Clips of a layer with
// weight 0 are passed over altogether, even when one of its states is entered or left.
void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight)
{
    if (!IsValid() || m_LayerMixer == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = AcpLayerAt(constant, i);
        const float layerWeight = m_LayerMixer->GetLayerWeight(int(i));
        if (layer == nullptr || layerWeight == 0.0f)
            continue;
        AnimationStateMachineMixerPlayable* machineMixer = GetStateMachineMixer(int(layer->m_StateMachineIndex), int(layer->m_StateMachineMotionSetIndex));
        const StateMachineOutput* output = GetStateMachineOutput(int(layer->m_StateMachineIndex));
        if (machineMixer == nullptr || output == nullptr)
            continue;
        for (const StateSlot slot : {kCurrentStateSlot, kNextStateSlot})
        {
            // While an interrupted pose stands in the current slot its clips are not played.
            if (slot == kCurrentStateSlot && machineMixer->GetPoseSlot() == 0)
                continue;
            Playable* stateMixer = machineMixer->GetSlotMixer(slot);
            if (stateMixer == nullptr)
                continue;
            // Flipping the lowest bit turns the slot number into the number of the mixer's input.
            const float slotWeight = machineMixer->GetInputWeight(slot ^ 1);
            const uint32_t mask = slot == kCurrentStateSlot ? output->currentMessages : output->nextMessages;
            // For example, a layer at 0.5, an outer weight of 1 and a slot at 0.8 give 0.4, and a
            // clip at 0.25 inside that state then reports 0.1.
            const float p = layerWeight * weight * slotWeight;
            for (int j = 0; j < stateMixer->GetInputCount(); ++j)
            {
                AnimationClipPlayable* clip = AnimationClipPlayable::FromPlayable(stateMixer->GetInputSource(j));
                if (clip == nullptr)
                    continue;
                // A clip at 0 collects no events and is just told the weight of its state. Another
                // clip is collected when its product is not 0, and also at product 0 if its state
                // is entered or left in this step, so that the events at the edges of a state are
                // not lost. A state being left reports weight 0.
                const float c = stateMixer->GetInputWeight(j);
                if (c == 0.0f)
                {
                    if (p > 0.0f)
                        clip->SetEventWeight(p);
                }
                else if (p * c != 0.0f || (mask & (kStateMessageEnter | kStateMessageExit)) != 0)
                    clip->CollectAnimationEvents(ranges, (mask & kStateMessageExit) != 0 ? 0.0f : p * c);
            }
        }
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    // The search stops here; the base would go on into the inputs.
    playables.push_back(this);
}

void AnimatorControllerPlayable::AttachUserList(ObjectUserList& users)
{
    // The link is made in both lists, and the base then does the same for the assets below this
    // node.
    if (m_Controller != nullptr)
        ObjectUserList::AddMutual(users, m_Controller->GetUsers());
    AnimationPlayable::AttachUserList(users);
}

Object* AnimatorControllerPlayable::GetSourceAsset() const
{
    return m_Controller;
}

// ---- Behaviours ----

void AnimatorControllerPlayable::BuildBehaviourDescription()
{
    m_BehaviourDescription.ranges.clear();
    m_BehaviourDescription.indices.clear();
    const jorvane::StateMachineBehaviourVectorDescription* description = m_Controller != nullptr ? m_Controller->GetBehaviourVectorDescription() : nullptr;
    if (description == nullptr)
        return;
    // Each range is flattened into state id, layer, start and count; a start of 4 with a count of
    // 2 covers entries 4 and 5 of the index list copied below.
    for (const StateBehaviourRange& range : description->m_StateMachineBehaviourRanges)
        m_BehaviourDescription.ranges.push_back(
            {range.first.m_StateID, uint32_t(range.first.m_LayerIndex), range.second.m_StartIndex, range.second.m_Count});
    // The dispatch searches the keys in order.
    std::sort(m_BehaviourDescription.ranges.begin(), m_BehaviourDescription.ranges.end(), [](const StateMachineBehaviourRange& a, const StateMachineBehaviourRange& b) {
        // State id first, then layer: state 10 on layer 1 comes before state 20 on layer 0. Any
        // search of these keys has to use the same order.
        return a.pathHash != b.pathHash ? a.pathHash < b.pathHash : a.layerIndex < b.layerIndex;
    });
    m_BehaviourDescription.indices.assign(description->m_StateMachineBehaviourIndices.begin(), description->m_StateMachineBehaviourIndices.end());
}

// Fills two parallel lists with one entry per behaviour of the controller, in the same order,
// because the behaviour description refers to them by position. Nothing may be skipped, so entries
// that cannot be copied are listed too. The result tells whether there are behaviours to send
// messages to.
bool AnimatorControllerPlayable::InstantiateBehaviours()
{
    // A filled list means that the copies exist already, which is how Rebuild keeps them.
    if (!IsValid() || m_Controller == nullptr || !m_BehaviourInstanceIDs.empty())
        return HasBehaviours();
    BuildBehaviourDescription();
    const dynamic_array<BehaviourReference>& behaviours = m_Controller->GetBehaviours();
    const size_t count = behaviours.size();
    (void)m_BehaviourInstanceIDs.reserve(count);
    (void)m_BehaviourCopies.reserve(count);
    m_MessageContext.controllerPlayable = this;
    m_MessageContext.sender = this;
    core::string lastClass(kMemString);
    // The size is read again on every round, because an Awake run by the cloning can reset the
    // controller and empty the list that is being walked.
    for (size_t i = 0; i < count && i < behaviours.size(); ++i)
    {
        const int32_t id = behaviours[i].instanceID;
        MonoBehaviour* behaviour = DirectorManager::FindMonoBehaviour(id);
        if (behaviour == nullptr || behaviour->GetClass() == nullptr || AcpIsSharedBehaviour(*behaviour))
        {
            // A behaviour that is missing, has no class or is shared keeps its own id, marked 0 so
            // that ReleaseBehaviours leaves it alone.
            m_BehaviourInstanceIDs.push_back(id);
            m_BehaviourCopies.push_back(0);
            continue;
        }
        // Kept for the message below, when the behaviour itself may no longer be there to ask.
        lastClass = behaviour->GetScriptClassName();
        // The copy's Awake runs here, and may reset the Animator.
        Object* copy = CloneObject(*behaviour);
        MonoBehaviour* copied = copy != nullptr && copy->Is(MonoBehaviour::GetClassTypeRecord()) ? static_cast<MonoBehaviour*>(copy) : nullptr;
        // A failed copy is listed as id 0 to keep the positions of those that follow.
        m_BehaviourInstanceIDs.push_back(copied != nullptr ? copied->GetInstanceID() : 0);
        m_BehaviourCopies.push_back(copied != nullptr ? 1 : 0);
        if (copy != nullptr)
            copy->SetHideFlags(kBehaviourCopyHideFlags);
        if (copied == nullptr && copy != nullptr)
            DestroyObjectChecked(copy);
    }
    // The list had entries before the loop and has none now, so an Awake has reset the controller.
    // The copies and the controller memory go, which leaves the playable inert instead of running
    // on data that was replaced.
    if (count != 0 && m_Controller->GetBehaviours().empty())
    {
        ReleaseBehaviours();
        FreeControllerMemory();
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, m_Controller->GetInstanceID(),
                             "An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", lastClass.c_str());
        return false;
    }
    return HasBehaviours();
}

void AnimatorControllerPlayable::ReleaseBehaviours()
{
    // Only the copies go: a listed original belongs to the controller.
    for (size_t i = 0; i < m_BehaviourInstanceIDs.size(); ++i)
        if (i < m_BehaviourCopies.size() && m_BehaviourCopies[i] != 0)
            if (MonoBehaviour* copy = DirectorManager::FindMonoBehaviour(m_BehaviourInstanceIDs[i]))
                if (!AcpIsSharedBehaviour(*copy))
                    DestroyObjectChecked(copy);
    m_BehaviourInstanceIDs.clear();
    m_BehaviourCopies.clear();
}

// ---- Parameters ----

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t& status) const
{
    // The status tells a playable without controller memory from a parameter that does not exist,
    // so the caller can report the right cause. On success the entry points into the controller's
    // constant and stays usable as long as that does.
    if (!IsValid() || m_Memory.constant->m_Values.IsNull())
    {
        status = IsValid() ? kParameterNotFound : kParameterNoControllerMemory;
        return nullptr;
    }
    const ValueArrayConstant& parameters = *m_Memory.constant->m_Values;
    const int32_t index = FindValueIndex(parameters, id);
    if (index < 0)
    {
        status = kParameterNotFound;
        return nullptr;
    }
    status = kParameterDone;
    return &parameters.m_ValueArray[uint32_t(index)];
}

bool AnimatorControllerPlayable::IsAnimatedByCurve(const ValueConstant& parameter) const
{
    if (m_ParameterCurveMap == nullptr)
        return false;
    const ValueConstant* first = m_Memory.constant->m_Values->m_ValueArray.Get();
    // The distance from the first entry is the parameter's number, so the argument must be an
    // element of this controller's own value array and not a copy of one.
    const size_t index = size_t(&parameter - first);
    return index < m_ParameterCount && m_ParameterCurveMap[index] != -1;
}

const ValueConstant* AnimatorControllerPlayable::AccessParameter(uint32_t id, uint32_t type, bool write, uint32_t& status) const
{
    const ValueConstant* parameter = FindParameter(id, status);
    if (parameter == nullptr)
        return nullptr;
    // Writing is refused for an animated parameter, reading is not. This test comes before the
    // type test, so a write with the wrong type to an animated parameter reports the curve.
    if (write && IsAnimatedByCurve(*parameter))
        status = kParameterAnimatedByCurve;
    // Bools and triggers share the bool values.
    else if (parameter->m_Type != type && !(type == kBoolType && parameter->m_Type == kTriggerType))
        status = kParameterTypeMismatch;
    return status == kParameterDone ? parameter : nullptr;
}

uint32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    uint32_t status = 0;
    // AccessParameter has matched the type, so m_Index is valid for the float array. On failure
    // nothing is stored and the status gives the reason; the other setters work alike.
    if (const ValueConstant* parameter = AccessParameter(id, kFloatType, true, status))
        m_Memory.memory->m_Values->m_FloatValues[parameter->m_Index] = value;
    return status;
}

uint32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    uint32_t status = 0;
    const ValueConstant* parameter = AccessParameter(id, kFloatType, false, status);
    // A failed read gives 0 and not the caller's old value, so the status is the one way to tell
    // it from a stored 0.
    value = parameter != nullptr ? m_Memory.memory->m_Values->m_FloatValues[parameter->m_Index] : 0.0f;
    return status;
}

uint32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    uint32_t status = 0;
    if (const ValueConstant* parameter = AccessParameter(id, kIntType, true, status))
        m_Memory.memory->m_Values->m_IntValues[parameter->m_Index] = value;
    return status;
}

uint32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    uint32_t status = 0;
    const ValueConstant* parameter = AccessParameter(id, kIntType, false, status);
    value = parameter != nullptr ? m_Memory.memory->m_Values->m_IntValues[parameter->m_Index] : 0;
    return status;
}

uint32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    uint32_t status = 0;
    // Asking for the bool type also accepts triggers, so this sets and clears both. A trigger set
    // here stays set until a step uses it, while a bool stays until it is written again.
    if (const ValueConstant* parameter = AccessParameter(id, kBoolType, true, status))
        m_Memory.memory->m_Values->m_BoolValues[parameter->m_Index] = value;
    return status;
}

uint32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    uint32_t status = 0;
    const ValueConstant* parameter = AccessParameter(id, kBoolType, false, status);
    // The null test guards the read, so a failure gives false.
    value = parameter != nullptr && m_Memory.memory->m_Values->m_BoolValues[parameter->m_Index];
    return status;
}

// ---- State ----

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? int(m_Memory.constant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    // A playable without memory fails silently; the warning is for a wrong index on a working
    // controller.
    if (!IsValid())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, m_Controller != nullptr ? m_Controller->GetInstanceID() : 0, "Invalid Layer Index '%d'", layer);
    return false;
}

const LayerConstant* AnimatorControllerPlayable::GetLayerConstant(int layer) const
{
    // Negative numbers are sorted out before the cast to unsigned; values too large are caught by
    // AcpLayerAt.
    if (m_Memory.constant == nullptr || layer < 0)
        return nullptr;
    return AcpLayerAt(*m_Memory.constant, uint32_t(layer));
}

const StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachineConstant(int layer) const
{
    const LayerConstant* constant = GetLayerConstant(layer);
    // A synced layer names the machine of another layer, so both yield the same constant here, and
    // the same memory below. They therefore report the same states and transitions.
    return constant != nullptr ? AcpMachineAt(*m_Memory.constant, constant->m_StateMachineIndex) : nullptr;
}

StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int layer) const
{
    const LayerConstant* constant = GetLayerConstant(layer);
    return constant != nullptr && m_Memory.memory != nullptr ? AcpMachineMemoryAt(*m_Memory.memory, constant->m_StateMachineIndex) : nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    // The record is written at the very end, so after a false result it still holds what the
    // caller had in it.
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (machine == nullptr || memory == nullptr)
        return false;
    uint32_t index = 0;
    float time = 0.0f, duration = 0.0f, modifier = 0.0f;
    switch (which)
    {
        case kAnimatorCurrentState:
            index = memory->m_CurrentStateIndex, time = memory->m_CurrentStatePreviousTime;
            duration = memory->m_CurrentStateDuration, modifier = memory->m_CurrentStateSpeedModifier;
            break;
        case kAnimatorNextState:
            // Outside a transition the next state's fields do not describe a running state, so the
            // request fails. The exit and interrupted states are reported without such a test.
            if (!memory->m_InTransition)
                return false;
            index = memory->m_NextStateIndex, time = memory->m_NextStatePreviousTime;
            duration = memory->m_NextStateDuration, modifier = memory->m_NextStateSpeedModifier;
            break;
        case kAnimatorExitState:
            index = memory->m_ExitStateIndex, time = memory->m_ExitStatePreviousTime;
            duration = memory->m_ExitStateDuration, modifier = memory->m_ExitStateSpeedModifier;
            break;
        case kAnimatorInterruptedState:
            index = memory->m_InterruptedStateIndex, time = memory->m_InterruptedStatePreviousTime;
            duration = memory->m_InterruptedStateDuration, modifier = memory->m_InterruptedStateSpeedModifier;
            break;
        default: return false;
    }
    const StateConstant* state = GetStateConstant(*machine, index);
    if (state == nullptr)
        return false;
    info.nameHash = int32_t(state->m_NameID);
    info.pathHash = int32_t(state->m_PathID);
    info.fullPathHash = int32_t(state->m_FullPathID);
    // This is the time stored in the machine's memory by its last step; evaluating the pose does
    // not move it.
    info.normalizedTime = time;
    info.length = duration;
    info.speed = state->m_Speed;
    info.speedMultiplier = modifier;
    info.tagHash = int32_t(state->m_TagID);
    info.loop = state->m_Loop ? 1 : 0;
    return true;
}

// Gives the clip nodes the controller's present clips without stepping, so states, times and
// parameters stay as they are. Just the clip fields of the input are filled, unlike in
// PrepareMachineStep.
void AnimatorControllerPlayable::RebindClips()
{
    if (!IsValid())
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    const ControllerWorkspace& workspace = *m_Memory.workspace;
    const AnimationSet* clips = AcpControllerClips(m_Controller);
    StateMachineInput input;
    input.clipBindings = clips != nullptr ? clips->clips : nullptr;
    input.clipCount = clips != nullptr ? clips->clipCount : 0;
    for (uint32_t s = 0; s < constant.m_StateMachineCount && !m_StateMachineMixers.empty(); ++s)
    {
        const StateMachineConstant* machine = AcpMachineAt(constant, s);
        const StateMachineMemory* memory = AcpMachineMemoryAt(*m_Memory.memory, s);
        if (machine == nullptr || memory == nullptr)
            continue;
        // A copy of the record, so setting the mixers here leaves the one in the workspace
        // untouched.
        StateMachineOutput output = *workspace.outputs[s];
        output.mixers = m_StateMachineMixers.data() + m_StateMachineMixerStart[s];
        if (const StateConstant* next = GetStateConstant(*machine, memory->m_NextStateIndex))
            BindStateClips(*next, kNextStateSlot, machine->m_MotionSetCount, input, output);
        const AnimationStateMachineMixerPlayable* first = machine->m_MotionSetCount != 0 ? output.mixers[0] : nullptr;
        // While an interrupted pose stands in the current slot, that slot is not showing the
        // current state, so its clips are not bound.
        const bool poseInCurrentSlot = first != nullptr && first->GetPoseSlot() == 0;
        if (!poseInCurrentSlot)
            if (const StateConstant* current = GetStateConstant(*machine, memory->m_CurrentStateIndex))
                BindStateClips(*current, kCurrentStateSlot, machine->m_MotionSetCount, input, output);
    }
}

// ---- Records ----

const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(int stateMachine) const
{
    const ControllerWorkspace* workspace = m_Memory.workspace;
    if (workspace == nullptr || stateMachine < 0 || uint32_t(stateMachine) >= workspace->stateMachineCount)
        return nullptr;
    return workspace->outputs[stateMachine];
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(int stateMachine, int motionSet) const
{
    // The start table has one entry more than there are machines, hence the + 1, which also turns
    // away every index while no graph is built.
    if (stateMachine < 0 || motionSet < 0 || size_t(stateMachine) + 1 >= m_StateMachineMixerStart.size())
        return nullptr;
    const uint32_t at = m_StateMachineMixerStart[size_t(stateMachine)] + uint32_t(motionSet);
    // With starts 0, 1, 3, motion set 1 of machine 0 lands on 1, which is not below that machine's
    // end of 1, and gives null instead of the first mixer of machine 1. An entry in range can
    // still be null if its mixer was not created.
    return at < m_StateMachineMixerStart[size_t(stateMachine) + 1] ? m_StateMachineMixers[at] : nullptr;
}
