/*
 * Runs state machines built by hand through single frames and checks which transitions start, how
 * they advance, what may interrupt them and how the result reaches the playables. Constants are
 * laid out in an arena first, then the fixture creates memory and workspace from them, and each
 * evaluated frame reads the input and writes memory, output and consumed-trigger flags. Tests
 * often write the memory directly to reach a situation without playing up to it. The playable
 * tests add a graph of mixers, which needs those runtime records to exist before it is attached.
 * State carries over from frame to frame, so the order of steps within a test is part of what it
 * checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/StateMachineEvaluation.h"
#include "Runtime/Animation/TransitionSelection.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    // The index that stands for no entry: a machine outside a transition has it as transition
    // index, and as source state it means the any-state list.
    constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Hand-made machines of states without motion (each one second long at speed 1).
    class Blobs
    {
    public:
        Blobs() : allocator(1 << 16, kMemTempAlloc) {}

        // Objects live as long as the arena and are not freed one by one, so a Blobs must outlive
        // whatever was built from its constants.
        template<class T>
        T* New() { return NewBlobObject<T>(&allocator, alignof(T)); }

        // Fills a count and its table together so that they cannot disagree. The table points at
        // the entries themselves and copies nothing, so a test may still change an entry after
        // adding it, as the ordered interruption test does. An empty list gives a count of 0.
        template<class T>
        void Table(uint32_t& count, OffsetPtr<OffsetPtr<T>>& table, std::initializer_list<T*> entries)
        {
            OffsetPtr<T>* slots = static_cast<OffsetPtr<T>*>(allocator.Allocate(entries.size() * sizeof(OffsetPtr<T>), 8));
            uint32_t i = 0;
            for (T* entry : entries)
            {
                // The arena hands out raw memory, so each slot is constructed before it is
                // assigned.
                new (slots + i) OffsetPtr<T>();
                slots[i++] = entry;
            }
            count = uint32_t(entries.size());
            table = slots;
        }

        ConditionConstant* Condition(uint32_t mode, const char* parameter, float threshold = 0.0f)
        {
            ConditionConstant* condition = New<ConditionConstant>();
            condition->m_ConditionMode = mode;
            condition->m_EventID = NameID(parameter);
            condition->m_EventThreshold = threshold;
            return condition;
        }

        TransitionConstant* Transition(uint32_t destination, std::initializer_list<ConditionConstant*> conditions = {})
        {
            TransitionConstant* transition = New<TransitionConstant>();
            transition->m_DestinationState = destination;
            // Set explicitly so that list order restricts interruptions just in the tests that
            // switch it on.
            transition->m_OrderedInterruption = false;
            Table(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, conditions);
            return transition;
        }

        // A transition that starts on a trigger, with its duration and interruption source.
        TransitionConstant* OnTrigger(uint32_t destination, const char* trigger, float duration = 0.25f, int32_t interruptionSource = 0)
        {
            // The condition tests a bool slot for true, so a plain bool such as "Flag" can be
            // named here as well as a trigger.
            TransitionConstant* transition = Transition(destination, {Condition(kConditionModeIf, trigger)});
            transition->m_TransitionDuration = duration;
            transition->m_InterruptionSource = interruptionSource;
            return transition;
        }

        StateConstant* State(std::initializer_list<TransitionConstant*> transitions = {})
        {
            StateConstant* state = New<StateConstant>();
            Table(state->m_TransitionConstantCount, state->m_TransitionConstantArray, transitions);
            return state;
        }

        ChainedAllocator allocator;
    };

    // Parameters of every machine below.
    const char* const kTriggers[] = {"A", "B", "C", "D"};

    // The controller playable's double. A message to the behaviours reads their description, which
    // counts the messages sent.
    class TestSender : public IStateMachineBehaviourSender
    {
    public:
        bool IsSenderValid() const override { return valid; }
        const dynamic_array<int32_t>& GetBehaviourInstanceIDs() const override { return ids; }
        const StateMachineBehaviourTable& GetBehaviourDescription() const override
        {
            // The getter is const, so the counter and the validity flag it changes are mutable.
            // Validity drops during the message itself, and the evaluation can notice it only by
            // asking again afterwards.
            ++sent;
            if (invalidateOnMessage)
                valid = false;
            return description;
        }

        mutable bool valid = true;
        mutable int sent = 0;
        bool invalidateOnMessage = false;
        // Empty unless a test adds an id; the tests that count messages add one before the first
        // frame.
        dynamic_array<int32_t> ids{kMemAnimation};
        StateMachineBehaviourTable description;
    };

    // One controller of one machine with the parameters "A".."D" (triggers), "Flag" (bool), "Count"
    // (int 3), "Amount" (float 3) and "Rate" (float 1); its memory, workspace and a frame's input.
    class StateMachineFixture : public ::testing::Test
    {
    protected:
        StateMachineFixture() : allocator(kMemAnimation)
        {
            constant = blobs.New<ControllerConstant>();
            LayerConstant* layer = blobs.New<LayerConstant>();
            layer->m_DefaultWeight = 1.0f;
            blobs.Table(constant->m_LayerCount, constant->m_LayerArray, {layer});
            machine = blobs.New<StateMachineConstant>();
            machine->m_MotionSetCount = 1;
            blobs.Table(constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});

            ValueArrayConstant* layout = blobs.New<ValueArrayConstant>();
            std::vector<ValueConstant> values;
            // The last member of a value is its index among the values of its own storage type,
            // not its place in this list. The triggers take bool slots 0 to 3 and "Flag" takes 4,
            // while "Count" is int 0, "Amount" float 0 and "Rate" float 1. Tests use these slot
            // numbers directly.
            for (uint32_t i = 0; i < 4; ++i)
                values.push_back({NameID(kTriggers[i]), kTriggerType, i});
            values.push_back({NameID("Flag"), kBoolType, 4});
            values.push_back({NameID("Count"), kIntType, 0});
            values.push_back({NameID("Amount"), kFloatType, 0});
            values.push_back({NameID("Rate"), kFloatType, 1});
            // The vector ends with the constructor, so its entries are copied into the arena,
            // where the constant can keep pointing at them.
            ValueConstant* entries = static_cast<ValueConstant*>(blobs.allocator.Allocate(values.size() * sizeof(ValueConstant), 4));
            for (size_t i = 0; i < values.size(); ++i)
                new (entries + i) ValueConstant(values[i]);
            layout->m_Count = uint32_t(values.size());
            layout->m_ValueArray = entries;
            constant->m_Values = layout;
            // The value array is created from the layout, so the layout has to be complete by now.
            // Defaults set here are what the parameters hold once Start has created the memory.
            constant->m_DefaultValues = CreateValueArray(*layout, blobs.allocator);
            constant->m_DefaultValues->m_IntValues[0] = 3;
            constant->m_DefaultValues->m_FloatValues[0] = 3.0f;
            constant->m_DefaultValues->m_FloatValues[1] = 1.0f;
        }
        ~StateMachineFixture() override
        {
            // This body runs before the members are destroyed, so the arena with the constants
            // still exists while the records made from them are taken down.
            DestroyControllerWorkspace(workspace, allocator);
            DestroyControllerMemory(memory, allocator);
        }

        // Builds the runtime records once the machine's states are in place.
        void Start(std::initializer_list<StateConstant*> states)
        {
            // The state table has to be in place before the two calls below, which create their
            // records from the whole constant.
            blobs.Table(machine->m_StateConstantCount, machine->m_StateConstantArray, states);
            memory = CreateControllerMemory(*constant, allocator);
            workspace = CreateControllerWorkspace(*constant, allocator);
            ASSERT_NE(nullptr, memory);
            ASSERT_NE(nullptr, workspace);
            machineWorkspace = workspace->stateMachines[0];
            machineWorkspace->parameterConstant = constant->m_Values.Get();
            // The machine marks consumed triggers in the workspace's own array, which lets
            // Consumed and ControllerFrame read the marks directly.
            machineWorkspace->triggerFlags = workspace->triggerConsumed;
            // These pointers lead into the memory just created. A test that destroys and rebuilds
            // the records must go through Start again, or the input would keep pointing at freed
            // values.
            input.values = memory->m_Values.Get();
            input.motionSetWeights = &motionSetWeight;
            input.gotoState = &gotoState;
            input.messageContext = &context;
            input.deltaTime = 0.1f;
            // With this value a frame updates the current state; a value of 1 would make it enter
            // the state instead, as the message mask test shows.
            input.firstEval = 2;
            context.sender = &sender;
        }

        StateMachineMemory& Memory() { return *memory->m_StateMachineMemory[0]; }
        StateMachineOutput& Output() { return *workspace->outputs[0]; }
        ValueArray& Values() { return *memory->m_Values; }
        void SetTrigger(uint32_t index) { Values().m_BoolValues[index] = true; }
        bool Consumed(uint32_t index) const { return workspace->triggerConsumed[index] != 0; }

        // Consumed triggers stay set after this call. That lets a test inspect the marks, but a
        // trigger also remains readable in the next frame unless the test clears it.
        void Frame() { EvaluateStateMachine(*machine, input, Output(), Memory(), *machineWorkspace); }
        // The frame a controller runs: the machine, then the consumed triggers are cleared.
        void ControllerFrame()
        {
            Frame();
            // Clears a trigger together with its mark, after the machine has run, so the mark
            // cannot leak into the next frame. A trigger that no started transition consumed stays
            // set and can still fire later.
            for (uint32_t i = 0; i < Values().m_BoolCount; ++i)
                if (workspace->triggerConsumed[i] != 0)
                    Values().m_BoolValues[i] = workspace->triggerConsumed[i] = 0;
        }

        // Puts the machine into the transition `index` of the list of `source` (kNone: any state).
        void Running(uint32_t source, uint32_t index, uint32_t next)
        {
            // Overwrites only the fields that describe a running transition; the transition time,
            // the current state and the interruption flags keep their values. The duration of 10
            // is far longer than the frames of 0.1 s used with it, so the transition cannot finish
            // during the check.
            StateMachineMemory& m = Memory();
            m.m_InTransition = true;
            m.m_TransitionSourceStateIndex = source;
            m.m_TransitionIndex = index;
            m.m_NextStateIndex = next;
            m.m_NextStateDuration = 1.0f;
            m.m_TransitionDuration = 10.0f;
        }

        // Declared first and therefore destroyed last of these members, after everything that may
        // point into the arena.
        Blobs blobs;
        JorvaneAllocator allocator;
        ControllerConstant* constant = nullptr;
        StateMachineConstant* machine = nullptr;
        ControllerMemory* memory = nullptr;
        ControllerWorkspace* workspace = nullptr;
        StateMachineWorkspace* machineWorkspace = nullptr;
        // The input holds the address of this weight, as it does for gotoState and context, so
        // they are members rather than locals of Start.
        float motionSetWeight = 1.0f;
        GotoStateInfo gotoState;
        TestSender sender;
        StateMachineMessageContext context;
        StateMachineInput input;
    };

    // ---- Exit times and conditions ----

    TEST(TransitionConditions, ExitTimesPassOncePerLoopOrOnceInAll)
    {
        Blobs blobs;
        struct Case
        {
            const char* what;
            float exitTime, previous, time, direction;
            bool passes;
            float overshoot;
        };
        // An exit time below 1 repeats in every loop: 2.7 to 2.8 crosses 2.75 and overshoots by
        // 0.05, while 2.9 to 3.1 fits between 2.75 and 3.75. An exit time of 1.5 is one point in
        // time, so 2.4 to 2.6 misses it. Starting exactly at 0 does not count as crossing 0.
        // Backwards, 0.3 to 0.2 passes 0.25 with an overshoot of 0.2 - 0.25 = -0.05, and only when
        // the direction is negative too.
        for (const Case& c : {Case{"looping 0.75 within a loop", 0.75f, 2.7f, 2.8f, 1.0f, true, 0.05f},
                              Case{"looping 0.75 skipped over the loop's end", 0.75f, 2.9f, 3.1f, 1.0f, false, 0.0f},
                              Case{"looping 0.75 in the next loop", 0.75f, 3.7f, 3.8f, 1.0f, true, 0.05f},
                              Case{"1.5 crossed", 1.5f, 1.4f, 1.6f, 1.0f, true, 0.1f},
                              Case{"1.5 only once", 1.5f, 2.4f, 2.6f, 1.0f, false, 0.0f},
                              Case{"0 not from the start", 0.0f, 0.0f, 0.1f, 1.0f, false, 0.0f},
                              Case{"0 at a loop", 0.0f, 0.9f, 1.1f, 1.0f, true, 0.1f},
                              Case{"1 at a loop", 1.0f, 0.9f, 1.1f, 1.0f, true, 0.1f},
                              Case{"backwards 0.25", 0.25f, 0.3f, 0.2f, -1.0f, true, -0.05f},
                              Case{"backwards needs the negative direction", 0.25f, 0.3f, 0.2f, 1.0f, false, 0.0f}})
        {
            TransitionConstant* transition = blobs.Transition(1);
            transition->m_HasExitTime = true;
            transition->m_ExitTime = c.exitTime;
            TransitionTiming timing;
            timing.previousTime = c.previous;
            timing.time = c.time;
            timing.direction = c.direction;
            TransitionResult result;
            // This transition has an exit time and no conditions, so there is no parameter to look
            // up and the layout and values may be null.
            EvaluateTransitionConditions(*transition, timing, nullptr, nullptr, result);
            EXPECT_EQ(c.passes, result.passed) << c.what;
            if (c.passes)
                EXPECT_NEAR(c.overshoot, result.exitTimeDelta, 1e-5f) << c.what;
        }

        TransitionResult result;
        // Filled with leftovers of an earlier test on purpose: a result is reused from transition
        // to transition, and a stale pass would start the wrong one.
        result.passed = true;
        result.exitTimeDelta = 3.0f;
        EvaluateTransitionConditions(*blobs.Transition(1), TransitionTiming(), nullptr, nullptr, result);
        EXPECT_FALSE(result.passed) << "neither an exit time nor a condition: never";
        EXPECT_EQ(0.0f, result.exitTimeDelta) << "each test starts afresh";
    }

    TEST_F(StateMachineFixture, ConditionsPassOnlyForTheirModeAndParameterType)
    {
        Start({blobs.State()});
        // Slot 4 is "Flag". It is the one bool switched on, so the cases on "A" see a trigger that
        // is off.
        Values().m_BoolValues[4] = true;
        const ValueArrayConstant* layout = constant->m_Values.Get();
        struct Case
        {
            uint32_t mode;
            const char* parameter;
            float threshold;
            bool passes;
        };
        // Modes 6 and 7 test equality and inequality on ints only: "Count" is 3, and a threshold
        // of 3.5 does not equal it, so the threshold is not cut to an int. Modes 3 and 4 test
        // greater and less on ints and floats; mode 3 is strict, as "Amount" 3 is not above 3.
        // Modes 1 and 2 need a bool or a trigger. A missing parameter fails even the negated mode
        // 2, and the numbers 0, 5 and 8 match no mode.
        for (const Case& c : {Case{6, "Count", 3.0f, true}, Case{6, "Count", 3.5f, false}, Case{6, "Amount", 3.0f, false}, Case{7, "Count", 3.5f, true},
                              Case{7, "Count", 3.0f, false}, Case{7, "Amount", 2.0f, false}, Case{3, "Count", 2.5f, true}, Case{4, "Count", 2.5f, false},
                              Case{3, "Amount", 3.0f, false}, Case{4, "Amount", 3.5f, true}, Case{1, "Flag", 0.0f, true}, Case{2, "Flag", 0.0f, false},
                              Case{2, "A", 0.0f, true}, Case{1, "A", 0.0f, false}, Case{1, "Amount", 0.0f, false}, Case{3, "Flag", 0.0f, false},
                              Case{1, "Missing", 0.0f, false}, Case{2, "Missing", 0.0f, false}, Case{0, "Flag", 0.0f, false}, Case{5, "Count", 3.0f, false},
                              Case{8, "Count", 3.0f, false}})
        {
            ConditionConstant* condition = blobs.Condition(c.mode, c.parameter, c.threshold);
            EXPECT_EQ(c.passes, EvaluateCondition(*condition, layout, &Values())) << "mode " << c.mode << " on " << c.parameter << " at " << c.threshold;
        }

        // Selectors differ from ordinary transitions here: a transition with neither a condition
        // nor an exit time cannot start, while a selector route without conditions is the
        // unconditional way on.
        SelectorTransitionConstant* empty = blobs.New<SelectorTransitionConstant>();
        EXPECT_TRUE(EvaluateSelectorConditions(*empty, layout, &Values())) << "no condition passes";
    }

    TEST(TransitionSelection, InterruptionPassesOfEachSource)
    {
        // Each row is an interruption source and each column a list of transitions; the entry is
        // the pass in which that list is tried, with -1 for a list that is left out. Sources 3 and
        // 4 admit the same lists and differ in which goes first: {0, 1, 2} tries column 1 before
        // column 2, {0, 2, 1} the reverse.
        const int expected[5][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}};
        for (int source = 0; source < 5; ++source)
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(expected[source][s], InterruptionPassOfSource(source, s)) << "source " << source << " from " << s;
        // A source outside the five known ones admits nothing rather than reading past a table.
        EXPECT_EQ(-1, InterruptionPassOfSource(7, 1));
    }

    // ---- Starting transitions ----

    TEST_F(StateMachineFixture, AStartedTransitionConsumesItsTriggerAndARejectedOneKeepsIt)
    {
        // "B" is read by a transition whose second condition fails; "C" by a transition to itself.
        TransitionConstant* blocked = blobs.Transition(1, {blobs.Condition(kConditionModeIf, "B"), blobs.Condition(kConditionModeIf, "Flag")});
        // The two transitions that must not start come first, so both are looked at before the one
        // on "A" starts from index 2. This proves that reading a trigger is not enough to consume
        // it.
        Start({blobs.State({blocked, blobs.OnTrigger(0, "C"), blobs.OnTrigger(1, "A", 0.5f)}), blobs.State()});
        SetTrigger(0);
        SetTrigger(1);
        SetTrigger(2);
        ControllerFrame();
        const StateMachineMemory& m = Memory();
        ASSERT_TRUE(m.m_InTransition);
        EXPECT_EQ(1u, m.m_NextStateIndex);
        EXPECT_EQ(2u, m.m_TransitionIndex);
        EXPECT_EQ(0u, m.m_TransitionSourceStateIndex);
        // An ordinary transition has type 1; the selector test below meets 3 and 5 for those
        // routed through a selector.
        EXPECT_EQ(1, m.m_TransitionType);
        EXPECT_EQ(0.5f, m.m_TransitionDuration);
        EXPECT_FALSE(m.m_ActiveGotoState) << "set, then consumed by the next state's first evaluation";
        EXPECT_EQ(uint32_t(kStateMessagesEnter), Output().nextMessages);
        // The state being left is still updated in the frame in which the transition starts, while
        // the next state is entered.
        EXPECT_EQ(uint32_t(kStateMessagesUpdate), Output().currentMessages);
        EXPECT_FALSE(Output().interrupted);
        EXPECT_FALSE(Values().m_BoolValues[0]) << "the started transition's trigger";
        EXPECT_TRUE(Values().m_BoolValues[1]) << "a condition that failed keeps its trigger";
        EXPECT_TRUE(Values().m_BoolValues[2]) << "a rejected transition to itself keeps its trigger";
    }

    TEST_F(StateMachineFixture, SelfTransitionsStartOnlyWhenAllowedOrDuringATransition)
    {
        // Differs from the transition on "A" by one flag, so the first two steps below show the
        // effect of that flag alone.
        TransitionConstant* allowed = blobs.OnTrigger(0, "B");
        allowed->m_CanTransitionToSelf = true;
        // The one that runs below: the current state's own list may interrupt it.
        TransitionConstant* away = blobs.OnTrigger(1, "C", 10.0f, 1);
        Start({blobs.State({blobs.OnTrigger(0, "A"), allowed, away}), blobs.State()});

        SetTrigger(0);
        Frame();
        EXPECT_FALSE(Memory().m_InTransition) << "idle: skipped";
        // A rejected transition leaves no mark either, so a controller would not clear its
        // trigger.
        EXPECT_FALSE(Consumed(0));
        SetTrigger(1);
        Frame();
        EXPECT_TRUE(Memory().m_InTransition);
        EXPECT_EQ(1u, Memory().m_TransitionIndex) << "allowed to itself";
        EXPECT_EQ(0u, Memory().m_NextStateIndex);

        // Frame does not clear triggers, so "A" is still set from the first step. With "B" off,
        // the transition to itself on "A" is the one left that can start.
        Values().m_BoolValues[1] = false;
        // Pretends that transition 2, from state 0 to state 1, is running. Its interruption source
        // admits the current state's list, where "A" waits at index 0.
        Running(0, 2, 1);
        Frame();
        EXPECT_TRUE(Output().interrupted);
        EXPECT_EQ(0u, Memory().m_TransitionIndex) << "during a transition the one to itself starts";
        EXPECT_EQ(0u, Memory().m_NextStateIndex);
        EXPECT_TRUE(Memory().m_InInterruptedTransition);
        EXPECT_EQ(1u, Memory().m_InterruptedStateIndex) << "the next state it interrupted";
    }

    TEST_F(StateMachineFixture, SelectorsPassThroughToAStateOrToStateZero)
    {
        // Selectors are nodes without a motion that a transition can name as its destination. They
        // are reached by kSelectorStateEncoding plus their index, so this one is the encoding
        // itself and the loop below is the encoding plus 1.
        SelectorStateConstant* entry = blobs.New<SelectorStateConstant>();
        entry->m_IsEntry = true;
        entry->m_FullPathID = NameID("Base.Sub");
        SelectorTransitionConstant* route = blobs.New<SelectorTransitionConstant>();
        route->m_Destination = 2;
        // "Flag" is off in this whole test, so this first route fails each time and the second, on
        // "D", decides between state 1 and the fallback to state 0.
        blobs.Table(route->m_ConditionConstantCount, route->m_ConditionConstantArray, {blobs.Condition(kConditionModeIf, "Flag")});
        SelectorTransitionConstant* triggered = blobs.New<SelectorTransitionConstant>();
        triggered->m_Destination = 1;
        blobs.Table(triggered->m_ConditionConstantCount, triggered->m_ConditionConstantArray, {blobs.Condition(kConditionModeIf, "D")});
        blobs.Table(entry->m_TransitionConstantCount, entry->m_TransitionConstantArray, {route, triggered});
        SelectorStateConstant* loop = blobs.New<SelectorStateConstant>();
        SelectorTransitionConstant* back = blobs.New<SelectorTransitionConstant>();
        // Leads back to the selector that holds it. The evaluation has to end such a cycle by
        // itself, or the frame would not return.
        back->m_Destination = kSelectorStateEncoding + 1;
        blobs.Table(loop->m_TransitionConstantCount, loop->m_TransitionConstantArray, {back});
        blobs.Table(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, {entry, loop});
        Start({blobs.State({blobs.OnTrigger(kSelectorStateEncoding, "A"), blobs.OnTrigger(kSelectorStateEncoding + 1, "B")}), blobs.State(), blobs.State()});
        sender.ids.push_back(1);
        input.layerIndex = 3;

        SetTrigger(0);
        // "D" is not set yet, so both routes of the entry selector fail and the transition falls
        // back to state 0 instead of being dropped.
        ControllerFrame();
        EXPECT_TRUE(Memory().m_InTransition);
        EXPECT_EQ(0u, Memory().m_NextStateIndex) << "no route passes";
        EXPECT_EQ(3, Memory().m_TransitionType) << "started through an entry selector";
        EXPECT_EQ(1, sender.sent) << "the behaviours hear of the entered machine";

        StateMachineMemory& m = Memory();
        // Returns the machine to idle by hand, without playing the transition out. Otherwise the
        // next trigger would count as an interruption of the running transition and not as a fresh
        // start.
        m.m_InTransition = false;
        m.m_TransitionIndex = kNone;
        SetTrigger(0);
        SetTrigger(3);
        // Stays on for the rest of the test. The behaviours have been counted once by now, and the
        // count must not move while the flag is set.
        input.multiThreaded = true;
        // Passing the selector consumes two triggers at once, "A" of the transition that led into
        // it and "D" of the route that led out.
        ControllerFrame();
        EXPECT_EQ(1u, m.m_NextStateIndex) << "the second route";
        EXPECT_FALSE(Values().m_BoolValues[3]) << "a route's trigger is consumed";
        EXPECT_EQ(1, sender.sent) << "a job-evaluated controller sends nothing";

        m.m_InTransition = false;
        m.m_TransitionIndex = kNone;
        SetTrigger(1);
        ControllerFrame();
        EXPECT_TRUE(m.m_InTransition);
        EXPECT_EQ(0u, m.m_NextStateIndex) << "a selector routed back to itself leads nowhere";
        EXPECT_EQ(5, m.m_TransitionType) << "through an exit selector";
    }

    TEST_F(StateMachineFixture, ABehaviourRemovingTheControllerStopsTheFrame)
    {
        SelectorStateConstant* exit = blobs.New<SelectorStateConstant>();
        SelectorTransitionConstant* route = blobs.New<SelectorTransitionConstant>();
        // The route leads to state 1, so the next state index still being 0 after the frame shows
        // that the destination was not written.
        route->m_Destination = 1;
        blobs.Table(exit->m_TransitionConstantCount, exit->m_TransitionConstantArray, {route});
        blobs.Table(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, {exit});
        Start({blobs.State({blobs.OnTrigger(kSelectorStateEncoding, "A")}), blobs.State()});
        sender.ids.push_back(1);
        sender.invalidateOnMessage = true;
        SetTrigger(0);
        // The message goes out while the transition is being resolved, before its result is
        // stored. The sender turns invalid during that message, so the evaluation must return
        // without touching memory or output again.
        Frame();
        EXPECT_EQ(1, sender.sent);
        EXPECT_EQ(0u, Memory().m_NextStateIndex);
        EXPECT_EQ(kNone, Memory().m_TransitionIndex) << "nothing written after the message";
        EXPECT_EQ(0.0f, Memory().m_NextStatePreviousTime);
        EXPECT_EQ(uint32_t(kStateMessageNone), Output().nextMessages);
    }

    // ---- Interruptions ----

    TEST_F(StateMachineFixture, InterruptionSourceZeroBlocksEveryList)
    {
        // Together with the two states this puts a ready candidate into each list: "A" from any
        // state, "C" from the current state and "D" from the next state. "B" belongs to the
        // running transition itself.
        blobs.Table(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, {blobs.OnTrigger(1, "A")});
        Start({blobs.State({blobs.OnTrigger(1, "B", 10.0f, 0), blobs.OnTrigger(1, "C")}), blobs.State({blobs.OnTrigger(0, "D")})});
        // The running transition is the one on "B", whose interruption source is 0.
        Running(0, 0, 1);
        for (uint32_t t = 0; t < 4; ++t)
            SetTrigger(t);
        Frame();
        EXPECT_FALSE(Output().interrupted);
        EXPECT_EQ(0u, Memory().m_TransitionIndex);
        // A candidate that was looked at but not allowed in must keep its trigger, so that it can
        // still start once the running transition is over.
        for (uint32_t t = 0; t < 4; ++t)
            EXPECT_FALSE(Consumed(t)) << kTriggers[t];
    }

    TEST_F(StateMachineFixture, OrderedInterruptionLetsOnlyEarlierTransitionsIn)
    {
        // Any state: "A" at 0, the running any-state transition at 1, "B" at 2. State 0: "C" at 0, the
        // running state transition at 1, "D" at 2.
        TransitionConstant* anyRunning = blobs.OnTrigger(1, "Flag", 10.0f, 1);
        // Order counts just inside the list the running transition came from. "Flag" stays off, so
        // neither running transition can start a second time.
        anyRunning->m_OrderedInterruption = true;
        blobs.Table(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray,
                    {blobs.OnTrigger(2, "A"), anyRunning, blobs.OnTrigger(2, "B")});
        TransitionConstant* stateRunning = blobs.OnTrigger(1, "Flag", 10.0f, 1);
        stateRunning->m_OrderedInterruption = true;
        Start({blobs.State({blobs.OnTrigger(2, "C"), stateRunning, blobs.OnTrigger(2, "D")}), blobs.State(), blobs.State()});

        struct Case
        {
            const char* what;
            uint32_t source;
            uint32_t trigger;
            bool interrupts;
        };
        // From the state's list, the later any-state transition on "B" still gets in, as it stands
        // in another list, while "D", behind the running one in its own list, does not. From any
        // state, "C" is kept out although its index is lower than that of the running transition.
        for (const Case& c : {Case{"from the state: an any-state transition", 0, 0, true}, Case{"from the state: any state after it in its list", 0, 1, true},
                              Case{"from the state: an earlier one of its list", 0, 2, true}, Case{"from the state: a later one of its list", 0, 3, false},
                              Case{"from any state: an earlier any-state one", kNone, 0, true}, Case{"from any state: a later any-state one", kNone, 1, false},
                              Case{"from any state: the state's list", kNone, 2, false}})
        {
            // Set up anew for each case, because a case that interrupted has left another
            // transition running. Index 1 is the running one in both lists.
            Running(c.source, 1, 1);
            Memory().m_CurrentStateIndex = 0;
            // Exactly one trigger is on, so a change of transition can be put down to that
            // candidate.
            for (uint32_t t = 0; t < 4; ++t)
                Values().m_BoolValues[t] = t == c.trigger;
            Frame();
            EXPECT_EQ(c.interrupts, Output().interrupted) << c.what;
            // Each interrupting transition leads to state 2 and both running ones to state 1, so
            // the next state tells which of them is active.
            EXPECT_EQ(c.interrupts ? 2u : 1u, Memory().m_NextStateIndex) << c.what;
            if (c.interrupts)
                EXPECT_EQ(uint32_t(kStateMessagesExit), Output().interruptedMessages) << c.what;
            EXPECT_EQ(c.interrupts, Memory().m_InInterruptedTransition) << c.what;
            // The evaluation would carry this flag into the next case, where the comparison above
            // expects it to be clear unless that case interrupts.
            Memory().m_InInterruptedTransition = false;
        }

        // Takes effect without rebuilding the records, since the table holds pointers to the
        // transitions.
        anyRunning->m_OrderedInterruption = false;
        Running(kNone, 1, 1);
        for (uint32_t t = 0; t < 4; ++t)
            Values().m_BoolValues[t] = t == 1;
        Frame();
        EXPECT_TRUE(Output().interrupted) << "unordered: any later any-state transition";
    }

    // ---- Transition time ----

    TEST_F(StateMachineFixture, ADurationOfZeroCompletesInItsFirstFrame)
    {
        Start({blobs.State({blobs.OnTrigger(1, "A", 0.0f)}), blobs.State()});
        // The state is one second long, so the frame of 0.1 s takes it from 0.4 to 0.5, and this
        // is the time it must be left with.
        Memory().m_CurrentStatePreviousTime = 0.4f;
        SetTrigger(0);
        Frame();
        const StateMachineMemory& m = Memory();
        EXPECT_TRUE(Output().transitionCompleted);
        EXPECT_FALSE(m.m_InTransition);
        EXPECT_EQ(1u, m.m_CurrentStateIndex);
        EXPECT_EQ(0u, m.m_ExitStateIndex);
        EXPECT_NEAR(0.5f, m.m_ExitStatePreviousTime, 1e-6f);
        EXPECT_EQ(kNone, m.m_TransitionIndex);
        EXPECT_EQ(kNone, m.m_TransitionSourceStateIndex);
        EXPECT_EQ(0.0f, m.m_TransitionTime);
        EXPECT_TRUE(m.m_CleanAfterTransition) << "the next frame rewires the mixers";
        // The masks follow the roles the states had during the frame: state 0 is told to exit and
        // state 1 to enter, even though the memory already names state 1 as current.
        EXPECT_EQ(uint32_t(kStateMessagesExit), Output().currentMessages);
        EXPECT_EQ(uint32_t(kStateMessagesEnter), Output().nextMessages);

        // "A" is still set because Frame does not clear it, but state 1 has no transitions, so
        // nothing can start.
        Frame();
        EXPECT_FALSE(m.m_CleanAfterTransition);
        EXPECT_FALSE(Output().transitionCompleted);
        EXPECT_EQ(uint32_t(kStateMessagesUpdate), Output().currentMessages);
        // State 1 was entered at time 0, and one frame of 0.1 s in a state of one second brings it
        // to 0.1.
        EXPECT_NEAR(0.1f, m.m_CurrentStatePreviousTime, 1e-6f) << "the former next state runs on";
    }

    TEST_F(StateMachineFixture, TheTransitionGrowsByTheOvershootThenByTheFrameInItsUnit)
    {
        // State 0 runs at half speed: two seconds long. Exit time 0.75, reached from 0.7 to 0.75 + 0.05.
        struct Case
        {
            const char* what;
            bool fixed;
            float duration;
            float first, second;
        };
        // The overshoot is 0.05 of the two-second state, which is 0.1 s. Normalized, the
        // transition takes a quarter of the state: 0.05 / 0.25 = 0.2, and the next frame adds 0.1
        // s / 2 s / 0.25 = 0.2, giving 0.4. Fixed, it takes 0.4 s: 0.1 / 0.4 = 0.25, and the next
        // frame adds another 0.25, giving 0.5.
        for (const Case& c : {Case{"normalized 0.25", false, 0.25f, 0.05f / 0.25f, 0.05f / 0.25f + 0.1f / 2.0f / 0.25f},
                              Case{"fixed 0.4 s", true, 0.4f, 0.05f * 2.0f / 0.4f, 0.05f * 2.0f / 0.4f + 0.1f / 0.4f}})
        {
            SCOPED_TRACE(c.what);
            TransitionConstant* exit = blobs.Transition(1);
            exit->m_HasExitTime = true;
            exit->m_ExitTime = 0.75f;
            exit->m_TransitionDuration = c.duration;
            exit->m_HasFixedDuration = c.fixed;
            exit->m_TransitionOffset = 0.2f;
            StateConstant* slow = blobs.State({exit});
            slow->m_Speed = 0.5f;
            StateConstant* fast = blobs.State();
            fast->m_Speed = 2.0f;
            // Start creates new records and overwrites the pointers, so those of the case before
            // are destroyed first. In the first case both pointers are still null.
            DestroyControllerWorkspace(workspace, allocator);
            DestroyControllerMemory(memory, allocator);
            Start({slow, fast});
            // In a state of two seconds this is a step of 0.1, from 0.7 to 0.8, which crosses the
            // exit time of 0.75.
            input.deltaTime = 0.2f;
            Memory().m_CurrentStatePreviousTime = 0.7f;
            Frame();
            const StateMachineMemory& m = Memory();
            ASSERT_TRUE(m.m_InTransition);
            EXPECT_NEAR(2.0f, m.m_CurrentStateDuration, 1e-6f);
            EXPECT_NEAR(c.first, m.m_TransitionTime, 1e-5f);
            EXPECT_EQ(0.75f, m.m_TransitionStartTime);
            EXPECT_EQ(c.fixed, m.m_FixedTransition);
            // The next state starts at the offset plus the overshoot's 0.1 s over its 0.5 s.
            EXPECT_NEAR(0.2f + 0.1f / 0.5f, m.m_NextStatePreviousTime, 1e-5f);
            // The next state runs at speed 2 and so lasts 0.5 s. Starting at 0.2 + 0.2 = 0.4, it
            // gains another 0.2 in the second frame and ends at 0.6.
            EXPECT_NEAR(0.5f, m.m_NextStateDuration, 1e-6f);
            EXPECT_FALSE(m.m_ActiveGotoState);
            EXPECT_EQ(0.0f, gotoState.timeOffset) << "consumed";
            EXPECT_EQ(0.2f, gotoState.normalizedTime);

            input.deltaTime = 0.1f;
            Frame();
            EXPECT_NEAR(c.second, m.m_TransitionTime, 1e-5f);
            EXPECT_NEAR(0.2f + 0.1f / 0.5f + 0.1f * 2.0f, m.m_NextStatePreviousTime, 1e-5f);
        }
    }

    TEST_F(StateMachineFixture, ASpeedOfZeroStopsTheStateForEver)
    {
        StateConstant* still = blobs.State();
        // The speed is multiplied by the parameter "Rate", so the test can change it between
        // frames without touching the constant.
        still->m_SpeedParamID = NameID("Rate");
        Start({still});
        Values().m_FloatValues[1] = 0.0f;
        Memory().m_CurrentStatePreviousTime = 0.3f;
        Frame();
        // One second divided by a speed of 0 is an infinite length, and any finite step in it
        // comes to 0, so the time stays at 0.3.
        EXPECT_TRUE(std::isinf(Memory().m_CurrentStateDuration));
        EXPECT_EQ(0.3f, Memory().m_CurrentStatePreviousTime);
        EXPECT_EQ(0.0f, Memory().m_CurrentStateSpeedModifier);

        // At speed -2 the state lasts 1 / 2 = 0.5 s, since the length takes the size of the speed.
        // The frame moves it by 0.1 / 0.5 = 0.2 backwards, from 0.3 to 0.1.
        Values().m_FloatValues[1] = -2.0f;
        Frame();
        EXPECT_NEAR(0.5f, Memory().m_CurrentStateDuration, 1e-6f);
        EXPECT_NEAR(0.1f, Memory().m_CurrentStatePreviousTime, 1e-6f) << "a negative speed parameter plays backwards";
    }

    TEST_F(StateMachineFixture, TheFirstEvaluationWithTimeEntersTheStateAndLaterOnesUpdateIt)
    {
        Start({blobs.State()});
        // The masks have 24 in common and differ in the rest, 1 on entering against 4 on updating.
        // The frames run on the same memory, so the input value alone decides which mask is
        // written, whatever ran before.
        for (const auto& [firstEval, mask] : {std::pair{1, 25u}, std::pair{2, 28u}, std::pair{0, 28u}})
        {
            input.firstEval = firstEval;
            Frame();
            EXPECT_EQ(mask, Output().currentMessages) << "firstEval " << firstEval;
            EXPECT_EQ(uint32_t(kStateMessageNone), Output().nextMessages);
        }

        // The messages have nobody to go to, but the mask is part of the output and has to be
        // written all the same.
        input.messageContext = nullptr;
        Frame();
        EXPECT_EQ(28u, Output().currentMessages) << "without a context the state still runs";
    }

    TEST_F(StateMachineFixture, AMachineWithoutStatesZeroesItsAutoWeightsAndWritesNoMasks)
    {
        Start({});
        // These three values are planted to show what an empty machine writes: the weight and the
        // interruption flag are reset, while the message mask keeps its 7. A reader of the output
        // must not take that mask as belonging to this frame.
        Memory().m_MotionSetAutoWeightArray[0] = 1.0f;
        Output().currentMessages = 7;
        Output().interrupted = true;
        Frame();
        EXPECT_EQ(0.0f, Memory().m_MotionSetAutoWeightArray[0]);
        EXPECT_EQ(7u, Output().currentMessages);
        EXPECT_FALSE(Output().interrupted);
    }

    // ---- The machine's playables ----

    // The graph a controller builds for one machine: a state-machine mixer over a current and a next
    // state mixer (two clip playables and a pose playable each) and a parked pose playable.
    class StateMachinePlayableFixture : public StateMachineFixture
    {
    protected:
        ~StateMachinePlayableFixture() override
        {
            // The clip playables point at the clips, so the graph goes first and the clips are
            // deleted afterwards. The base fixture's destructor then destroys the records, whose
            // output points at the mixer member here.
            graph.DestroyAll();
            for (AnimationSetClip& entry : clipList)
                DeleteEngineObject(entry.clip);
        }

        AnimationMixerPlayable* StateMixer()
        {
            AnimationMixerPlayable* mixer = graph.CreatePlayable<AnimationMixerPlayable>();
            mixer->SetInputCount(3);
            // Inputs 0 and 1 take the leaves of the blend tree in order and input 2 is the pose,
            // and the tests read weights and clips by these numbers.
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(graph.Connect(graph.CreatePlayable<AnimationClipPlayable>(), mixer, 0, i));
            EXPECT_TRUE(graph.Connect(graph.CreatePlayable<AnimationPosePlayable>(), mixer, 0, 2));
            return mixer;
        }

        // Call this after Start: it fills the input and the output, and the output belongs to the
        // workspace that Start creates.
        void BuildGraph()
        {
            for (int i = 0; i < 2; ++i)
            {
                AnimationClip* clip = CreateObjectOfType<AnimationClip>();
                animationwriter::FillSampleSpin(*clip);
                // The clip is filled first and then woken as if it had been loaded from disk, so
                // that it is ready for playback when a playable takes it.
                clip->AwakeAfterLoad(kDidLoadFromDisk);
                clipList[i].clip = clip;
            }
            // A leaf's m_ClipID is an index into this list, so the two leaves of BlendState need
            // both entries.
            input.clipBindings = clipList;
            input.clipCount = 2;
            stateMachineMixer = graph.CreatePlayable<AnimationStateMachineMixerPlayable>();
            stateMachineMixer->SetInputCount(3);
            current = StateMixer();
            next = StateMixer();
            EXPECT_TRUE(graph.Connect(current, stateMachineMixer, 0, 0));
            EXPECT_TRUE(graph.Connect(next, stateMachineMixer, 0, 1));
            // The pose playable waits in slot 2, outside the current slot 0 and the next slot 1,
            // until an interruption needs it.
            EXPECT_TRUE(graph.Connect(graph.CreatePlayable<AnimationPosePlayable>(), stateMachineMixer, 0, 2));
            Output().mixers = &stateMachineMixer;
        }

        // Gives null when the input is no clip playable, as for the pose at input 2.
        static AnimationClipPlayable* Clip(Playable* mixer, int i) { return dynamic_cast<AnimationClipPlayable*>(mixer->GetInputSource(i)); }

        // A 1D tree over "Rate" with thresholds 0 and 2 blending clips 0 and 1.
        StateConstant* BlendState()
        {
            BlendTreeNodeConstant* root = blobs.New<BlendTreeNodeConstant>();
            root->m_BlendEventID = NameID("Rate");
            uint32_t* children = static_cast<uint32_t*>(blobs.allocator.Allocate(2 * sizeof(uint32_t), 4));
            // Children are named by their place in the node table filled below, where the root is
            // 0 and the leaves are 1 and 2.
            children[0] = 1;
            children[1] = 2;
            root->m_ChildCount = 2;
            root->m_ChildIndices = children;
            root->m_Blend1dData = blobs.New<Blend1dDataConstant>();
            float* thresholds = static_cast<float*>(blobs.allocator.Allocate(2 * sizeof(float), 4));
            // A "Rate" of 0.5 lies a quarter of the way from 0 to 2, so clip 1 gets the weight
            // 0.25 and clip 0 the remaining 0.75.
            thresholds[0] = 0.0f;
            thresholds[1] = 2.0f;
            root->m_Blend1dData->m_ChildCount = 2;
            root->m_Blend1dData->m_ChildThresholdArray = thresholds;
            BlendTreeNodeConstant* leaves[2];
            for (uint32_t i = 0; i < 2; ++i)
            {
                leaves[i] = blobs.New<BlendTreeNodeConstant>();
                leaves[i]->m_ClipID = i;
                leaves[i]->m_Duration = 1.0f;
            }
            // One leaf alone is mirrored, which shows that the flag is passed on per clip and not
            // for the whole state.
            leaves[1]->m_Mirror = true;
            BlendTreeConstant* tree = blobs.New<BlendTreeConstant>();
            blobs.Table(tree->m_NodeCount, tree->m_NodeArray, {root, leaves[0], leaves[1]});
            // The transition leads to state 1, so a test using this state must put it first and
            // add another one behind it.
            StateConstant* state = blobs.State({blobs.OnTrigger(1, "A", 0.5f)});
            state->m_TransitionConstantArray[0]->m_HasFixedDuration = true;
            state->m_NameID = NameID("Run");
            state->m_Speed = 2.0f;
            // "Rate" drives the blend and the speed alike. At 0.5 the state runs at 2 x 0.5 = 1,
            // and another value would change the weights and the state's length together.
            state->m_SpeedParamID = NameID("Rate");
            state->m_Loop = true;
            // One index for the one motion set of the machine, pointing at tree 0 of this state.
            int32_t* index = static_cast<int32_t*>(blobs.allocator.Allocate(sizeof(int32_t), 4));
            *index = 0;
            state->m_BlendTreeConstantIndexCount = 1;
            state->m_BlendTreeConstantIndexArray = index;
            blobs.Table(state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray, {tree});
            return state;
        }

        PlayableGraph graph{"StateMachineTests"};
        AnimationSetClip clipList[2];
        AnimationStateMachineMixerPlayable* stateMachineMixer = nullptr;
        AnimationMixerPlayable* current = nullptr;
        AnimationMixerPlayable* next = nullptr;
    };

    TEST_F(StateMachinePlayableFixture, LeavesWeighTheStateMixerAndAStateWithoutMotionHoldsThePose)
    {
        StateConstant* hold = blobs.State();
        hold->m_WriteDefaultValues = false;
        Start({BlendState(), hold});
        Values().m_FloatValues[1] = 0.5f;
        BuildGraph();
        // Starting without time binds the clips and sets the weights while the state stays at 0,
        // so the 0.25 checked further down comes from one frame alone.
        input.deltaTime = 0.0f;
        StartStateMachine(*machine, input, Output(), Memory(), *machineWorkspace);
        ASSERT_EQ(clipList[0].clip, Clip(current, 0)->GetClip());
        ASSERT_EQ(clipList[1].clip, Clip(current, 1)->GetClip());
        EXPECT_FLOAT_EQ(0.75f, current->GetInputWeight(0));
        EXPECT_FLOAT_EQ(0.25f, current->GetInputWeight(1));
        EXPECT_EQ(0.0f, current->GetInputWeight(2)) << "the pose playable";
        EXPECT_FALSE(Output().holdsPose);
        EXPECT_EQ(1.0f, Memory().m_MotionSetAutoWeightArray[0]);
        // Two-second clips at leaf duration 1: the state lasts 2 s, at speed 2 x the Rate parameter.
        EXPECT_FLOAT_EQ(2.0f, Memory().m_CurrentStateDuration);
        AnimationClipPlayable* second = Clip(current, 1);
        EXPECT_EQ(2.0f, second->GetClipSpeed());
        EXPECT_TRUE(second->GetMirror());
        EXPECT_FALSE(Clip(current, 0)->GetMirror());
        EXPECT_EQ(int32_t(NameID("Run")), second->GetStateInfo().nameHash);
        EXPECT_EQ(1, second->GetStateInfo().loop);
        EXPECT_EQ(0.5f, second->GetStateInfo().speedMultiplier);

        input.deltaTime = 0.5f;
        Frame();
        EXPECT_NEAR(0.25f, Memory().m_CurrentStatePreviousTime, 1e-6f) << "0.5 s at speed 1 of 2 s";
        EXPECT_NEAR(0.25f * 2.0f, Clip(current, 0)->GetTime(), 1e-5f) << "the local time in the clip's seconds";

        SetTrigger(0);
        // The transition starts without an overshoot, so its time is 0 and the current mixer keeps
        // the full weight although the next one is already bound.
        Frame();
        ASSERT_TRUE(Memory().m_InTransition);
        EXPECT_EQ(1.0f, next->GetInputWeight(2)) << "no motion and no default values: the pose holds";
        EXPECT_TRUE(Output().holdsPose);
        // A held pose has to be captured from somewhere, so giving the pose playable its weight
        // goes together with asking it for a capture.
        EXPECT_TRUE(dynamic_cast<AnimationPosePlayable*>(next->GetInputSource(2))->IsCaptureRequested());
        EXPECT_EQ(nullptr, Clip(next, 0)->GetClip()) << "bound to the state without clips";
        EXPECT_EQ(1.0f, stateMachineMixer->GetInputWeight(0));
        EXPECT_EQ(0.0f, stateMachineMixer->GetInputWeight(1));

        // Two frames of 0.25 s fill the fixed 0.5 s: the first reaches the middle, where both
        // mixers weigh 0.5, and the second completes the transition.
        input.deltaTime = 0.25f;
        Frame();
        EXPECT_NEAR(0.5f, Memory().m_TransitionTime, 1e-6f) << "fixed: 0.25 s of 0.5 s";
        EXPECT_NEAR(0.5f, stateMachineMixer->GetInputWeight(0), 1e-6f);
        EXPECT_NEAR(0.5f, stateMachineMixer->GetInputWeight(1), 1e-6f);

        Frame();
        EXPECT_TRUE(Output().transitionCompleted);
        EXPECT_EQ(1u, Memory().m_CurrentStateIndex);
        // Completion changes the memory at once but leaves the mixers as they are until this
        // frame. Then the two mixers swap slots, so the one called next here serves the current
        // state, and the old current mixer loses its clips.
        Frame();
        EXPECT_EQ(next, stateMachineMixer->GetSlotMixer(kCurrentStateSlot)) << "the mixers are rewired a frame later";
        EXPECT_EQ(nullptr, Clip(current, 0)->GetClip());
        EXPECT_EQ(1.0f, stateMachineMixer->GetInputWeight(0));
        EXPECT_EQ(1.0f, next->GetInputWeight(2));
    }

    TEST_F(StateMachinePlayableFixture, AnInterruptionFreezesTheBlendInThePoseSlotUntilTheNextTransitionEnds)
    {
        StateConstant* run = BlendState();
        // Lets the list of the next state interrupt this transition, which is where the transition
        // on "B" stands.
        run->m_TransitionConstantArray[0]->m_InterruptionSource = 2;
        Start({run, blobs.State({blobs.OnTrigger(0, "B", 0.5f)})});
        Values().m_FloatValues[1] = 0.5f;
        BuildGraph();
        StartStateMachine(*machine, input, Output(), Memory(), *machineWorkspace);
        SetTrigger(0);
        // Clears "A" after it has started the transition. Left set, it could start the same
        // transition again once state 0 is current.
        ControllerFrame();
        ASSERT_TRUE(Memory().m_InTransition);
        // Remembered before the interruption, because the check below is that this same playable
        // has moved to slot 0.
        Playable* pose = stateMachineMixer->GetInputSource(2);

        SetTrigger(1);
        // State 1 becomes the interrupted state and state 0, which was being left, is now the
        // destination. The blend seen so far is kept as a pose in the current slot, so the new
        // transition fades from that picture and not from a state.
        ControllerFrame();
        EXPECT_TRUE(Output().interrupted) << "from the next state's list";
        EXPECT_EQ(uint32_t(kStateMessagesExit), Output().interruptedMessages);
        EXPECT_TRUE(Memory().m_InInterruptedTransition);
        EXPECT_EQ(1u, Memory().m_InterruptedStateIndex);
        EXPECT_EQ(0u, Memory().m_NextStateIndex);
        EXPECT_EQ(0, stateMachineMixer->GetPoseSlot());
        EXPECT_EQ(pose, stateMachineMixer->GetInputSource(0)) << "the pose stands in for the current slot";
        EXPECT_TRUE(dynamic_cast<AnimationPosePlayable*>(pose)->IsCaptureRequested());
        EXPECT_FALSE(stateMachineMixer->GetInterruptionMark()) << "the current slot had weighted inputs";
        EXPECT_EQ(clipList[0].clip, Clip(next, 0)->GetClip()) << "the interrupting destination is bound in the next slot";

        input.deltaTime = 0.1f;
        // The held pose counts as a state two seconds long, so 0.1 s is 0.05 of it, and divided by
        // the duration of 0.5 this gives a transition time of 0.1.
        ControllerFrame();
        EXPECT_EQ(uint32_t(kStateMessagesUpdate), Output().currentMessages);
        EXPECT_FLOAT_EQ(2.0f, Memory().m_CurrentStateDuration) << "the held state lasts as long as the next state's base length";
        EXPECT_NEAR(0.1f / 2.0f / 0.5f, Memory().m_TransitionTime, 1e-6f) << "normalized to the held state's length";

        // Far more than the rest of the transition needs: 2 s / 2 s / 0.5 adds 2 to a time that
        // has to reach 1.
        input.deltaTime = 2.0f;
        ControllerFrame();
        EXPECT_TRUE(Output().transitionCompleted);
        // As after an ordinary transition, the slots are put in order one frame after completion.
        // The interruption flag is cleared and the pose returns to slot 2, ready for the next
        // interruption.
        ControllerFrame();
        EXPECT_FALSE(Memory().m_InInterruptedTransition);
        EXPECT_EQ(2, stateMachineMixer->GetPoseSlot()) << "the pose is parked again";
        EXPECT_EQ(next, stateMachineMixer->GetSlotMixer(kCurrentStateSlot));
    }
}
