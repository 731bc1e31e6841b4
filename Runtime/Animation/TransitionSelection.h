#pragma once
// Which transition of a state machine starts in a frame: the any-state list, the current state's list
// and, during a transition, the next state's list, as the running transition's interruption source
// allows; exit times and parameter conditions; entry and exit selectors passed through to a state; what
// a starting transition writes into the machine's memory and which triggers it consumes.
#include <cstdint>

#include "Runtime/Animation/StateMachineEvaluation.h"

namespace jorvane
{
    // The times a list is tested at, in normalized time; a negative direction plays backwards.
    struct TransitionTiming
    {
        float time = 0.0f;
        float previousTime = 0.0f;
        float direction = 1.0f;
        uint32_t sourceState = kNoDestination;  // no state: the any-state list
    };

    // One record serves every transition tested in a frame: it holds the last one's result.
    struct TransitionResult
    {
        bool passed = false;
        float exitTimeDelta = 0.0f;  // how far past the exit time the tested time went
    };

    // Tests the lists; true when a transition started. Writes `interrupted` of the output. `running` is
    // the transition that ran when the step began (null for none).
    bool SelectTransition(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace, const TransitionConstant* running, bool wasInTransition, float previousCurrentTime,
                          TransitionResult& result);
    // Starts the first of the list's first `count` transitions that passes.
    bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTiming& timing, TransitionResult& result,
                                const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                                StateMachineWorkspace& workspace);
    void EvaluateTransitionConditions(const TransitionConstant& transition, const TransitionTiming& timing, const ValueArrayConstant* layout,
                                      const ValueArray* values, TransitionResult& result);
    bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values);
    // Every condition passes; an empty list passes.
    bool EvaluateSelectorConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout, const ValueArray* values);
    // The state a destination leads to through selector states; 0 when it leads nowhere.
    uint32_t ResolveTransitionDestination(const StateMachineConstant& constant, uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory,
                                          StateMachineWorkspace& workspace);
    // Flags the triggers the conditions test as set, to be cleared once every machine has run.
    void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout, StateMachineWorkspace& workspace);
    const TransitionConstant* GetCurrentTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
    // The pass in which a running transition of this interruption source may be interrupted by the
    // list its source is in (s: 0 any state, 1 the current state, 2 the next state); -1 for none.
    int InterruptionPassOfSource(int32_t interruptionSource, int s);
}
