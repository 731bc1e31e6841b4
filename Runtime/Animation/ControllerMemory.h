#pragma once
// What changes while an animator controller runs, beside its shared constant: the controller memory
// blob (parameters, layer weights, one state-machine memory per machine), the playback state (speed
// and per-layer goto requests) and the workspace the state-machine step writes each frame (blend-tree
// buffers, per-machine outputs, consumed triggers). Each record comes from one allocator and goes back
// through the same one; every Destroy accepts null.
#include <cstdint>

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Math/Vector2.h"

class AnimationStateMachineMixerPlayable;

namespace jorvane
{
    // A request to play a state from a given time on one layer.
    struct GotoStateInfo
    {
        uint32_t stateID = 0;
        float normalizedTime = 0.0f;
        float timeOffset = 0.0f;
        float transitionDuration = 0.0f;
        float transitionTime = 0.0f;
        bool fixedDuration = false;
    };

    struct ControllerPlaybackState
    {
        float speed = 1.0f;
        // One per layer; null without layers.
        GotoStateInfo* gotoStates = nullptr;
    };

    // The state-machine behaviour messages due, as bits.
    enum StateMessageMask : uint32_t
    {
        kStateMessageEnter = 1,
        kStateMessageExit = 2,
        kStateMessageUpdate = 4,
        kStateMessageMove = 8,
        kStateMessageIK = 16,
        kStateMessageMachineEnter = 32,
        kStateMessageMachineExit = 64,
        kStateMessageNone = 128,
    };

    struct StateMachineOutput
    {
        uint32_t currentMessages = kStateMessageNone;
        uint32_t nextMessages = kStateMessageNone;
        uint32_t interruptedMessages = kStateMessageNone;
        // One per motion set, set by the controller playable that owns the machine's graph.
        AnimationStateMachineMixerPlayable* const* mixers = nullptr;
        bool ikOnFeet = false;
        bool holdsPose = false;
        bool interrupted = false;
        bool transitionCompleted = false;
    };

    // Where a blend tree reads its parameters.
    struct BlendTreeLeafInput
    {
        const ValueArrayConstant* layout = nullptr;
        const ValueArray* values = nullptr;
    };

    struct BlendTreeLeafOutput
    {
        float weight = 0.0f;
        uint32_t clipID = 0;  // kNoClip ends the list
        float timeScale = 1.0f;
        bool mirror = false;
        float cycleOffset = 0.0f;
        uint32_t inputIndex = 0;  // the leaf's ordinal among all leaves: the state mixer's input
    };

    struct BlendTreeLeafOutputs
    {
        BlendTreeLeafOutput* outputs = nullptr;
        uint32_t count = 0;
        float weightedDuration = 0.0f;
    };

    // Per node of a tree: its weight, the child weights of the node evaluated last, neighbour scratch
    // and the 2D blends' work points. Each array holds `count` entries.
    struct BlendTreeNodeWeights
    {
        float* nodeWeights = nullptr;
        float* childWeights = nullptr;
        int32_t* neighbors = nullptr;
        Vector2f* workPoints = nullptr;
        uint32_t count = 0;
    };

    // One set of blend-tree buffers per motion set.
    struct BlendTreeWorkspace
    {
        BlendTreeLeafInput** leafInputs = nullptr;
        BlendTreeLeafOutputs** leafOutputs = nullptr;
        BlendTreeNodeWeights** nodeWeights = nullptr;
        uint32_t motionSetCount = 0;
    };

    struct StateMachineWorkspace
    {
        BlendTreeWorkspace* blendTrees = nullptr;
        const ValueArrayConstant* parameterConstant = nullptr;  // set each frame
        uint8_t* triggerFlags = nullptr;                        // set each frame
        uint32_t maxNodeCount = 0;  // the largest tree of any state: clip playables per state mixer
    };

    struct ControllerWorkspace
    {
        StateMachineWorkspace** stateMachines = nullptr;
        StateMachineOutput** outputs = nullptr;
        // One byte per bool-valued parameter (bools and triggers), by its slot; null for none.
        uint8_t* triggerConsumed = nullptr;
        uint32_t stateMachineCount = 0;
        // As many as the largest motion-set count of the machines; null for none.
        float* motionSetWeights = nullptr;
    };

    // Null when any allocation fails (what was made is given back).
    ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
    void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
    void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);

    ControllerPlaybackState* CreatePlaybackState(const ControllerConstant& constant, memory::Allocator& allocator);
    void DestroyPlaybackState(ControllerPlaybackState* state, memory::Allocator& allocator);

    ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator);
    void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
    StateMachineWorkspace* CreateStateMachineWorkspace(uint32_t motionSetCount, uint32_t nodeBound, uint32_t maxNodeCount, memory::Allocator& allocator);
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
    BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t motionSetCount, uint32_t nodeBound, uint32_t leafBound, memory::Allocator& allocator);
    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);
    StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator);
    void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

    // The state's tree for a motion set, or null when its entry is -1 (or there is none).
    const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

    // Keeps the flag only while every value handed to it is exactly 0.
    inline void AccumulateAllZero(bool& flag, float value)
    {
        if (value != 0.0f)
            flag = false;
    }
}
