/*
 * Decides whether a transition of a state machine starts in this step and records it in the
 * machine's memory. SelectTransition walks up to three lists in passes and hands each to
 * EvaluateTransitionList, which tests exit time and conditions in list order and starts the first
 * transition that passes. Starting one flags its triggers, follows selector states to a real state
 * and fills in the memory fields, from which GetCurrentTransition later finds the transition
 * again. Passing a selector can send messages, after which the message context may no longer be
 * valid, so it is checked again before work goes on.
 */
#include "Runtime/Animation/TransitionSelection.h"

#include "Runtime/Animation/Director/StateMachineMessages.h"

#include <algorithm>
#include <cmath>

namespace jorvane
{
    namespace
    {
        // The same value that means no destination also marks the any-state list as the source of
        // a transition, so no real state may have this index.
        constexpr uint32_t kAnyState = kNoDestination;

        // The parameter a name id addresses, or null.
        const ValueConstant* FindParameter(const ValueArrayConstant* layout, uint32_t id)
        {
            const int32_t index = FindValueIndex(layout, id);
            // The pointer leads into the layout and is valid only as long as the layout is. Its
            // m_Index is the slot in the array of its type, not the position found here.
            return index >= 0 ? &layout->m_ValueArray[index] : nullptr;
        }

        // Whether the tested time went past the exit time; the overshoot when it did.
        bool PassesExitTime(float e, const TransitionTiming& timing, float& overshoot)
        {
            const float time = timing.time;
            const float previous = timing.previousTime;
            // A direction of zero counts as forwards.
            const bool forwards = timing.direction >= 0.0f;
            // An exit time above 1 is compared with the total time, so it can be crossed once and
            // does not repeat with each loop. Exactly 1 still belongs to the looping case below.
            if (e > 1.0f)
            {
                // The overshoot is negative when playing backwards: from 1.6 to 1.4 with an exit
                // time of 1.5 gives -0.1.
                overshoot = time - e;
                // The interval leaves out its start and includes its end. A step that lands
                // exactly on the exit time passes, the next one does not pass again, and a step of
                // no length never passes.
                return forwards ? (previous < e && e <= time) : (previous > e && e >= time);
            }
            // Every loop: within the loop the previous time was in, else within the loop the time is in.
            auto passesIn = [&](float loop) {
                const float from = previous - loop;
                const float to = time - loop;
                if (!(forwards ? (from < e && e <= to) : (from > e && e >= to)))
                    return false;
                overshoot = to - e;
                return true;
            };
            // Going from 0.8 to 1.1 with exit time 0.9 is found in the previous time's loop, 0,
            // with an overshoot of 0.2. Going from 0.9 to 1.3 with exit time 0.25 fails there, but
            // in loop 1 the step runs from -0.1 to 0.3 and passes with an overshoot of 0.05.
            const float k = std::trunc(previous);
            if (passesIn(k))
                return true;
            const float kNow = std::trunc(time);
            return kNow != k && passesIn(kNow);
        }

    }

    bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values)
    {
        const uint32_t mode = condition.m_ConditionMode;
        // Mode 5 lies within the range but has no test below, so it is turned away here. Anything
        // that cannot be evaluated makes the condition false, negated modes included: a missing
        // parameter does not satisfy kConditionModeIfNot.
        if (!(mode >= kConditionModeIf && mode <= kConditionModeNotEqual && mode != 5) || values == nullptr)
            return false;
        const ValueConstant* parameter = FindParameter(layout, condition.m_EventID);
        if (parameter == nullptr)
            return false;
        const uint32_t slot = parameter->m_Index;
        const float threshold = condition.m_EventThreshold;
        switch (parameter->m_Type)
        {
            case kBoolType:
            case kTriggerType:
                // The slot comes from the layout and the count from the values, so a layout that
                // describes more than the values hold fails the condition instead of reading past
                // the end.
                if (slot >= values->m_BoolCount)
                    return false;
                if (mode == kConditionModeIf)
                    return values->m_BoolValues[slot];
                if (mode == kConditionModeIfNot)
                    return !values->m_BoolValues[slot];
                return false;
            case kFloatType:
            case kIntType:
            {
                const bool isInt = parameter->m_Type == kIntType;
                if (slot >= (isInt ? values->m_IntCount : values->m_FloatCount))
                    return false;
                // Integers are compared as floats, since the threshold is one. The conversion is
                // exact up to 2^24 in magnitude.
                const float value = isInt ? float(values->m_IntValues[slot]) : values->m_FloatValues[slot];
                if (mode == kConditionModeGreater)
                    return value > threshold;
                if (mode == kConditionModeLess)
                    return value < threshold;
                // Only integers can be tested for equality; on a float parameter both equality
                // modes are false.
                if (!isInt)
                    return false;
                if (mode == kConditionModeEquals)
                    return value == threshold;
                if (mode == kConditionModeNotEqual)
                    return value != threshold;
                return false;
            }
            default:
                return false;
        }
    }

    bool EvaluateSelectorConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout, const ValueArray* values)
    {
        for (uint32_t i = 0; i < transition.m_ConditionConstantCount; ++i)
            if (!EvaluateCondition(*transition.m_ConditionConstantArray[i], layout, values))
                return false;
        return true;
    }

    void EvaluateTransitionConditions(const TransitionConstant& transition, const TransitionTiming& timing, const ValueArrayConstant* layout,
                                      const ValueArray* values, TransitionResult& result)
    {
        // Without conditions and without an exit time a transition never starts by itself.
        // Selector transitions differ: there an empty list passes.
        result.passed = transition.m_ConditionConstantCount > 0;
        result.exitTimeDelta = 0.0f;
        if (transition.m_HasExitTime)
        {
            float overshoot = 0.0f;
            // This replaces the value set above, so an exit time alone is enough. It holds only in
            // the step that crosses the exit time, so the conditions must be true in that same
            // step.
            result.passed = PassesExitTime(transition.m_ExitTime, timing, overshoot);
            if (!result.passed)
                return;
            result.exitTimeDelta = overshoot;
        }
        if (!result.passed)
            return;
        for (uint32_t i = 0; i < transition.m_ConditionConstantCount; ++i)
            if (!EvaluateCondition(*transition.m_ConditionConstantArray[i], layout, values))
            {
                result.passed = false;
                return;
            }
    }

    void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout, StateMachineWorkspace& workspace)
    {
        if (workspace.triggerFlags == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            const ConditionConstant& condition = *conditions[i];
            // A trigger tested with kConditionModeIfNot was found unset, so there is nothing to
            // consume.
            if (condition.m_ConditionMode != kConditionModeIf)
                continue;
            const ValueConstant* parameter = FindParameter(layout, condition.m_EventID);
            // The slot is not checked here. Both callers pass conditions that have just been
            // accepted by EvaluateCondition, which keeps the slot below m_BoolCount, so
            // triggerFlags needs room for that many entries. Plain bools are left alone.
            if (parameter != nullptr && parameter->m_Type == kTriggerType)
                workspace.triggerFlags[parameter->m_Index] = 1;
        }
    }

    uint32_t ResolveTransitionDestination(const StateMachineConstant& constant, uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory,
                                          StateMachineWorkspace& workspace)
    {
        const ValueArrayConstant* layout = workspace.parameterConstant;
        // Parameters do not change while selectors are passed, so a route longer than the number of
        // selectors runs in a circle: it leads nowhere.
        for (uint32_t hops = 0; hops <= constant.m_SelectorStateConstantCount; ++hops)
        {
            // The loop allows one round more than there are selectors: with two of them, rounds 0
            // and 1 pass through both and round 2 returns the state reached. A route that leads
            // nowhere gives 0, which is also the index of the first state, so the caller cannot
            // tell the two apart.
            if (!IsMessageContextValid(input.messageContext) || destination == kNoDestination)
                return 0;
            if (destination < kSelectorStateEncoding)
                return destination;
            // Destinations from kSelectorStateEncoding upward name selectors, counted from that
            // value.
            const uint32_t index = destination - kSelectorStateEncoding;
            if (index >= constant.m_SelectorStateConstantCount)
                return 0;
            const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[index];
            // The bits are added to the 1 that EvaluateTransitionList sets before calling. A route
            // through an exit and then an entry selector ends as 1 | 4 | 2 = 7.
            memory.m_TransitionType |= selector.m_IsEntry ? 2 : 4;
            const StateMachineMessageContext* context = input.messageContext;
            // The message goes out only when there is a sender with behaviours to receive it, and
            // not during multithreaded evaluation.
            if (context != nullptr && context->sender != nullptr && !context->sender->GetBehaviourInstanceIDs().empty() && !input.multiThreaded)
            {
                (void)SendStateMachineMessage(*context, selector.m_FullPathID, input.layerIndex,
                                              selector.m_IsEntry ? kStateMessageMachineEnter : kStateMessageMachineExit);
                if (!IsMessageContextValid(context))
                    return 0;
            }
            const SelectorTransitionConstant* taken = nullptr;
            // The first selector transition whose conditions all hold is taken, so the order of
            // the array is the priority.
            for (uint32_t i = 0; i < selector.m_TransitionConstantCount && taken == nullptr; ++i)
                if (EvaluateSelectorConditions(*selector.m_TransitionConstantArray[i], layout, input.values))
                    taken = selector.m_TransitionConstantArray[i].Get();
            if (taken == nullptr)
                return 0;
            // Only the flags change, not the values the conditions read, so one trigger can open
            // several selectors on the same route.
            ConsumeTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantCount, layout, workspace);
            destination = taken->m_Destination;
        }
        return 0;
    }

    bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTiming& timing, TransitionResult& result,
                                const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                                StateMachineWorkspace& workspace)
    {
        const ValueArrayConstant* layout = workspace.parameterConstant;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransitionConstant& transition = *list[i];
            EvaluateTransitionConditions(transition, timing, layout, input.values, result);
            if (!result.passed)
                continue;
            // The check applies only outside a transition. It compares the destination as stored,
            // before selectors are resolved.
            if (!transition.m_CanTransitionToSelf && !memory.m_InTransition && transition.m_DestinationState == memory.m_CurrentStateIndex)
            {
                // The record is shared by the whole list, so a pass that is turned down must not
                // remain in it as the last result.
                result.passed = false;
                continue;
            }
            ConsumeTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, layout, workspace);
            memory.m_InTransition = true;
            // This has to come before the destination is resolved, because selectors add their
            // bits to it; set afterwards, it would wipe them out.
            memory.m_TransitionType = 1;
            memory.m_NextStateIndex = ResolveTransitionDestination(constant, transition.m_DestinationState, input, memory, workspace);
            if (!IsMessageContextValid(input.messageContext))
                return false;
            // The index counts within the tested list, so it identifies a transition only together
            // with the source state stored next to it.
            memory.m_TransitionIndex = i;
            memory.m_TransitionSourceStateIndex = timing.sourceState;
            memory.m_TransitionTime = 0.0f;
            memory.m_TransitionDuration = transition.m_TransitionDuration;
            memory.m_TransitionOffset = transition.m_TransitionOffset;
            // With an exit time the start is the exit time itself and not the slightly later
            // tested time; the excess is kept in exitTimeDelta. For looping exit times this is the
            // position within the loop, such as 0.25, not 1.25.
            memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : timing.time;
            memory.m_ActiveGotoState = true;
            memory.m_FixedTransition = transition.m_HasFixedDuration;
            if (GotoStateInfo* request = input.gotoState)
            {
                const float duration = memory.m_CurrentStateDuration;
                request->stateID = 0;
                request->normalizedTime = transition.m_TransitionOffset;
                // The overshoot is a fraction of the state's length, so it is multiplied by the
                // duration: 0.05 of a state lasting 2 gives 0.1. An infinite duration would give
                // infinity, or NaN for an overshoot of 0, hence the zero.
                request->timeOffset = std::isinf(duration) ? 0.0f : result.exitTimeDelta * duration;
            }
            output.nextMessages = kStateMessagesEnter;
            return true;
        }
        return false;
    }

    const TransitionConstant* GetCurrentTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
    {
        const uint32_t index = memory.m_TransitionIndex;
        if (index == kNoDestination)
            return nullptr;
        // The stored source selects the list and the index is checked against that list's count,
        // so an index that does not fit gives null.
        if (memory.m_TransitionSourceStateIndex == kAnyState)
            return index < constant.m_AnyStateTransitionConstantCount ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
        const StateConstant* source = GetStateConstant(constant, memory.m_TransitionSourceStateIndex);
        return source != nullptr && index < source->m_TransitionConstantCount ? source->m_TransitionConstantArray[index].Get() : nullptr;
    }

    int InterruptionPassOfSource(int32_t interruptionSource, int s)
    {
        // The any-state list is tested in pass 0 whatever the interruption source is.
        if (s == 0)
            return 0;
        switch (interruptionSource)
        {
            case 1: return s == 1 ? 1 : -1;
            case 2: return s == 2 ? 1 : -1;
            // Source 3 tests the current state's list in pass 1 and the next state's in pass 2,
            // which matches the numbering of s. Source 4 swaps the two.
            case 3: return s;
            case 4: return s == 2 ? 1 : (s == 1 ? 2 : -1);
            default: return -1;
        }
    }

    bool SelectTransition(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace, const TransitionConstant* running, bool wasInTransition, float previousCurrentTime,
                          TransitionResult& result)
    {
        const int32_t source = running != nullptr ? running->m_InterruptionSource : 0;
        int passes = 2;
        // With no running transition there are two passes, any-state and current state. A running
        // one with a source outside 1 to 4 gets none, so not even the any-state list can interrupt
        // it.
        if (running != nullptr)
            passes = (source == 1 || source == 2) ? 2 : ((source == 3 || source == 4) ? 3 : 0);
        // The any-state mark is tested first; a source that is neither that nor the current state
        // is taken as the next state.
        const int s = memory.m_TransitionSourceStateIndex == kAnyState ? 0 : (memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex ? 1 : 2);
        const int q = running != nullptr ? InterruptionPassOfSource(source, s) : -1;
        const bool ordered = wasInTransition && running != nullptr && running->m_OrderedInterruption && q >= 0;

        bool started = false;
        for (int pass = 0; pass < passes && !started; ++pass)
        {
            // Which list: the any-state list first, then the current state's or, during a transition,
            // the lists the running transition's interruption source names.
            bool nextList = false;
            if (pass > 0 && running != nullptr)
                nextList = source == 2 || (source == 3 && pass == 2) || (source == 4 && pass == 1);
            TransitionTiming timing;
            const OffsetPtr<TransitionConstant>* list = nullptr;
            uint32_t count = 0;
            if (pass == 0)
            {
                list = constant.m_AnyStateTransitionConstantArray.Get();
                count = constant.m_AnyStateTransitionConstantCount;
            }
            else
            {
                const uint32_t stateIndex = nextList ? memory.m_NextStateIndex : memory.m_CurrentStateIndex;
                // If the state does not exist, the list stays null with a count of 0, and the pass
                // simply starts nothing.
                if (const StateConstant* state = GetStateConstant(constant, stateIndex))
                {
                    list = state->m_TransitionConstantArray.Get();
                    count = state->m_TransitionConstantCount;
                }
            }
            if (nextList)
            {
                timing.time = memory.m_NextStatePreviousTime;
                // Memory holds only the later time of the next state, so the earlier one is found
                // by undoing this step: 0.5 with a step of 0.1 at speed 1 and a duration of 2
                // gives 0.45. An infinite duration makes both times equal, and no exit time is
                // crossed.
                timing.previousTime = timing.time - input.deltaTime * input.speed / memory.m_NextStateDuration;
                timing.direction = memory.m_NextStateSpeedModifier;
                timing.sourceState = memory.m_NextStateIndex;
            }
            else
            {
                // Despite its name, this field is the later end of the tested interval; the caller
                // supplies the earlier end.
                timing.time = memory.m_CurrentStatePreviousTime;
                timing.previousTime = previousCurrentTime;
                timing.direction = memory.m_CurrentStateSpeedModifier;
                // The any-state list is timed by the current state but recorded under its own
                // mark, so that GetCurrentTransition looks in the right list.
                timing.sourceState = pass == 0 ? kAnyState : memory.m_CurrentStateIndex;
            }
            if (ordered)
            {
                // Ordered interruption lets through only what ranks ahead of the running
                // transition. Passes before q keep their whole list and passes after it are
                // emptied. In pass q a running index of 2 leaves entries 0 and 1. A transition
                // that came from the next state's list (s is 2) keeps that list whole.
                if (pass > q)
                    count = 0;
                else if (pass == q && s != 2)
                    count = std::min(count, memory.m_TransitionIndex);
            }
            started = EvaluateTransitionList(list, count, timing, result, constant, input, output, memory, workspace);
            if (!IsMessageContextValid(input.messageContext))
                return false;
            // The flag is set only when the new transition replaces one already under way, not
            // when it starts from rest.
            output.interrupted = wasInTransition && started;
        }
        return started;
    }
}
