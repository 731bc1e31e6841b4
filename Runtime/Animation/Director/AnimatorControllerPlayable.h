#pragma once
// The animation playable that runs an animator controller. It owns the controller's run-time memory
// (parameters, layer weights, one memory per state machine), the playback state and the workspace,
// builds a fixed sub-graph below itself (a layer mixer over one state-machine mixer per layer, each
// over a current-state mixer, a next-state mixer and a pose playable for interrupted transitions,
// each state mixer over as many clip playables as the largest blend tree needs and a pose playable),
// steps every state machine each frame and keeps the layer mixer's weights and blending modes current.
// The Animator reads and writes parameters, asks for state information and sends state-machine
// behaviour messages through it; the controller's behaviour scripts are instantiated per playable
// unless their class is shared between Animators.
#include <cstdint>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;

namespace jorvane
{
    class RuntimeAnimatorController;
    struct ControllerConstant;
    struct ControllerMemory;
    struct ControllerPlaybackState;
    struct ControllerWorkspace;
    struct LayerConstant;
    struct StateMachineConstant;
    struct StateMachineInput;
    struct StateMachineMemory;
    struct StateMachineOutput;
    struct ValueConstant;
}

// A state's information as the state query fills it and the behaviour messages pass it on: name,
// path and full path ids, normalized time, duration in seconds, the state's speed, the speed
// multiplier, tag id and loop flag.
struct AnimatorStateInfo : AnimatorStateInfoRecord
{
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit words");

// What a parameter read or write reports; the Animator combines the answers of its playables.
enum AnimatorParameterStatus : uint32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterNotFound = 4,
    kParameterNoControllerMemory = 8,
    kParameterAnimatedByCurve = 16,
};

// The state slots the state query reads.
enum AnimatorStateSlot : int
{
    kAnimatorCurrentState = 0,
    kAnimatorNextState = 1,
    kAnimatorExitState = 2,
    kAnimatorInterruptedState = 3,
};

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    // The controller's run-time records, all made with the playable's allocator; null without a
    // valid controller.
    struct Memory
    {
        virtual ~Memory() = default;
        jorvane::ControllerConstant* constant = nullptr;
        jorvane::ControllerPlaybackState* playbackState = nullptr;
        jorvane::ControllerMemory* memory = nullptr;
        jorvane::ControllerWorkspace* workspace = nullptr;
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // --- Playable ---
    // Only when the controller lets its state machines run as jobs.
    bool IsJobSafe() const override;
    // The controller step, when the frame has a controller to run.
    void PrepareFrame(const PlayableVisit& visit) override;
    ScriptingClassPtr GetScriptingType() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    // The sub-graph, the behaviours and the controller memory go, then the node.
    void Destroy() override;

    // --- Evaluation ---
    // Parameters animated by clips are evaluated with the root motion and copied into the
    // controller's parameters afterwards.
    void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle) override;
    // The controller's clips that resolve.
    void CollectClips(dynamic_array<jorvane::AnimationClip*>& clips) override;
    // Each layer's kept output goes to that layer's inputs.
    void ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const jorvane::AnimationEvaluationOutput* pose) override;
    // The clips of the weighted layers' current and next states report their event windows.
    void CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables) override;
    // Links the owner's list with the controller's users, so that the owner hears of its changes.
    void AttachUserList(ObjectUserList& users) override;
    // Maps the parameters that clip curves animate and sets the layer masks.
    void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding) override;
    void FreeEvaluationMemory() override;
    Object* GetSourceAsset() const override;

    // --- The controller ---
    // Another controller: its memory, its sub-graph and its behaviours (a warning when it has no
    // constant); the graph re-checks its job safety when the flag changes.
    void SetController(jorvane::RuntimeAnimatorController* controller);
    jorvane::RuntimeAnimatorController* GetController() const { return m_Controller; }
    // Memory, sub-graph and behaviours again for the same controller.
    void Rebuild();
    // One step of every state machine (without the checks of PrepareFrame).
    void UpdateControllerFrame(float deltaTime);
    // After the first evaluated frame the machines stop sending their enter messages.
    void EndFirstEvaluation();
    // The controller memory exists.
    bool IsValid() const { return m_Memory.memory != nullptr; }

    // --- Behaviours ---
    // Copies of the controller's behaviours (shared ones by reference); false when there are none.
    // A behaviour whose Awake resets the Animator leaves the playable without memory, with an error.
    bool InstantiateBehaviours();
    void ReleaseBehaviours();
    bool HasBehaviours() const { return !m_BehaviourInstanceIDs.empty(); }
    const dynamic_array<int32_t>& GetBehaviourInstanceIDs() const override { return m_BehaviourInstanceIDs; }
    // The controller's per-state ranges into the behaviour list, in search order.
    const StateMachineBehaviourTable& GetBehaviourDescription() const override { return m_BehaviourDescription; }
    bool IsSenderValid() const override { return IsValid(); }
    const StateMachineMessageContext& GetMessageContext() const { return m_MessageContext; }

    // --- Parameters (by the name's id): an AnimatorParameterStatus; failed reads give 0 ---
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t GetFloat(uint32_t id, float& value) const;
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t GetInteger(uint32_t id, int32_t& value) const;
    // Bools and triggers both take bool writes.
    uint32_t SetBool(uint32_t id, bool value);
    uint32_t GetBool(uint32_t id, bool& value) const;
    uint32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    uint32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    // Per controller parameter the value-layout entry of the binding whose curve animates it, or -1;
    // null while unbound.
    const int32_t* GetParameterCurveMap() const { return m_ParameterCurveMap; }

    // --- State ---
    int GetLayerCount() const;
    // False for an index outside the layers, with a warning while the memory exists.
    bool ValidateLayerIndex(int layer) const;
    // Null without a constant or for an index outside the layers.
    const jorvane::LayerConstant* GetLayerConstant(int layer) const;
    const jorvane::StateMachineConstant* GetLayerStateMachineConstant(int layer) const;
    jorvane::StateMachineMemory* GetLayerStateMachineMemory(int layer) const;
    bool IsInTransition(int layer) const;
    // `which` is an AnimatorStateSlot; false for an invalid layer or slot, or outside a transition
    // for the next state.
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    // The clip playables take the current and next states' clips from the controller's clip list again
    // (after its override clips changed).
    void RebindClips();

    // --- Records ---
    const Memory& GetMemory() const { return m_Memory; }
    jorvane::ControllerConstant* GetControllerConstant() const { return m_Memory.constant; }
    // Null without memory; its speed scales the machines' time.
    jorvane::ControllerPlaybackState* GetPlaybackState() const { return m_Memory.playbackState; }
    jorvane::ControllerMemory* GetControllerMemory() const { return m_Memory.memory; }
    jorvane::ControllerWorkspace* GetWorkspace() const { return m_Memory.workspace; }
    // The output of a state machine's last step (its message masks), null outside the machines.
    const jorvane::StateMachineOutput* GetStateMachineOutput(int stateMachine) const;
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // The mixer of a state machine's motion set, null outside them.
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(int stateMachine, int motionSet) const;

private:
    void SetupControllerMemory();
    void FreeControllerMemory();
    void BuildControllerGraph();
    void DestroyControllerGraph();
    void UpdateLayerWeights();
    void ControllerStep(float deltaTime);
    // The input of one machine's step, with its output's mixers and its workspace's parameters set.
    void PrepareMachineStep(uint32_t stateMachine, float deltaTime, float speed, jorvane::StateMachineInput& input);
    void FreeParameterCurves();
    bool IsAnimatedByCurve(const jorvane::ValueConstant& parameter) const;
    // The parameter a read or write of the type may use, or null with the status; kBoolType also
    // takes triggers.
    const jorvane::ValueConstant* AccessParameter(uint32_t id, uint32_t type, bool write, uint32_t& status) const;
    void BuildBehaviourDescription();
    // The parameter's entry in the controller's value layout, or null (status 4 or 8 in `status`).
    const jorvane::ValueConstant* FindParameter(uint32_t id, uint32_t& status) const;
    // The base pass around the parameters that clips animate.
    void EvaluateWithParameterCurves(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle,
                                     bool firstPass);

    jorvane::RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_Memory;
    dynamic_array<int32_t> m_BehaviourInstanceIDs;
    // Per entry of the list: 1 when it is a copy this playable made (and destroys).
    dynamic_array<uint8_t> m_BehaviourCopies;
    StateMachineBehaviourTable m_BehaviourDescription;
    StateMachineMessageContext m_MessageContext;
    int32_t* m_ParameterCurveMap = nullptr;
    uint32_t m_ParameterCount = 0;
    jorvane::ValueArray* m_ParameterCurveValues = nullptr;
    const jorvane::ValueArrayConstant* m_ParameterCurveLayout = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // The layer mixer may go before this playable when the whole graph is destroyed.
    HPlayable m_LayerMixerHandle;
    // One entry per motion set of every state machine, machine after machine; m_StateMachineMixerStart
    // holds each machine's first entry (and one past the last machine).
    dynamic_array<AnimationStateMachineMixerPlayable*> m_StateMachineMixers;
    dynamic_array<uint32_t> m_StateMachineMixerStart;
    bool m_MultiThreaded = true;
};
