#pragma once
// One frame of one state machine of an animator controller: the current state advances, a transition
// may start (TransitionSelection.h), the next state advances during a transition, the blend-tree leaf
// weights of both become input weights of the machine's state mixers, the transition blends on and
// completes, and the state-machine behaviour messages due for each state slot are reported.
#include <cstdint>

#include "Runtime/Animation/ControllerMemory.h"

struct StateMachineMessageContext;

namespace jorvane
{
    struct AnimationSetClip;

    // Built by the controller playable for each machine each frame.
    struct StateMachineInput
    {
        float deltaTime = 0.0f;
        // The controller's clip list; a leaf's clip id indexes it.
        const AnimationSetClip* clipBindings = nullptr;
        uint32_t clipCount = 0;
        float speed = 1.0f;
        const ValueArray* values = nullptr;
        // One per motion set: 1 for the owning layer's, a synced layer's weight when it affects timing.
        const float* motionSetWeights = nullptr;
        GotoStateInfo* gotoState = nullptr;
        int32_t firstEval = 0;
        const StateMachineMessageContext* messageContext = nullptr;
        int32_t layerIndex = 0;
        // The controller's machines run as jobs: selector states pass without messages.
        bool multiThreaded = false;
    };

    // The state-machine mixer's slots.
    enum StateSlot : int
    {
        kNextStateSlot = 0,
        kCurrentStateSlot = 1,
    };

    // The message masks this step writes.
    enum : uint32_t
    {
        kStateMessagesEnter = kStateMessageEnter | kStateMessageMove | kStateMessageIK,
        kStateMessagesExit = kStateMessageExit | kStateMessageMove | kStateMessageIK,
        kStateMessagesUpdate = kStateMessageUpdate | kStateMessageMove | kStateMessageIK,
    };

    // One frame of the machine.
    void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                              StateMachineWorkspace& workspace);
    // Once, when the controller's graph is built: the current state's clips, its first evaluation and
    // the motion sets' auto weights.
    void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                           StateMachineWorkspace& workspace);

    // Advances a state in a slot and writes its weights and clip settings into the slot's mixers.
    void EvaluateState(const StateConstant& state, StateSlot slot, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                       StateMachineWorkspace& workspace);
    // The weights of the state's leaves into the slot's mixers; the weighted length in seconds.
    float EvaluateStateLeaves(const StateConstant& state, StateSlot slot, const StateMachineInput& input, const StateMachineOutput& output,
                              StateMachineWorkspace& workspace);
    // The speed parameter's value (1 without one), stored as the slot's speed modifier.
    float ComputeStateSpeed(const StateConstant& state, const StateMachineInput& input, const ValueArrayConstant* layout, float& speedModifier);
    // Each leaf's clip onto the slot's clip playables in leaf order; the rest get none.
    void BindStateClips(const StateConstant& state, StateSlot slot, uint32_t motionSetCount, const StateMachineInput& input, const StateMachineOutput& output);
    void EndTransitionOnMixers(const StateMachineOutput& output, StateMachineMemory& memory);
    // Inputs of the slot's mixer of a motion set with a weight; the current slot counts 1 while an
    // interrupted transition holds it.
    int CountWeightedInputs(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot, const StateMachineMemory& memory);
    // The state at an index, or null past the machine's states.
    const StateConstant* GetStateConstant(const StateMachineConstant& constant, uint32_t index);
    // No context counts as valid.
    bool IsMessageContextValid(const StateMachineMessageContext* context);
}
