/*
 * Builds animator controller constants, from a two-state machine up to layered and very large
 * ones, as blob objects in the caller's allocator. Small helpers make conditions, blend trees and
 * states; the builders add transitions, gather the states into machines, and attach machines,
 * layers and parameters to the constant they return. Objects refer to each other in two ways:
 * parameters and names by their NameID hash, states, tree nodes and machines by their index in a
 * table. The order of a table is therefore part of the data. Parameters are described before their
 * default values are created, and only then can a builder change a default.
 */
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "Runtime/Utilities/CRC32.h"

using namespace jorvane;
using jorvane::memory::Allocator;

namespace animationwriter
{
    // Hashes the bytes up to the terminator, so text must not be null. Equal strings give equal
    // ids wherever they are hashed, which is what ties a condition to its parameter and a mask
    // element to its skeleton node.
    uint32_t NameID(const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); }

    namespace
    {
        // Allocates one blob object at its type's own alignment. The memory belongs to the
        // allocator and is not freed here.
        template<class T>
        T* New(Allocator& allocator) { return NewBlobObject<T>(&allocator, alignof(T)); }

        // Copies the values into one block and sets count and pointer together, so the two stay in
        // agreement. Calling it again on the same fields replaces both, which the three-layer
        // builder relies on.
        template<class T>
        void FillArray(Allocator& allocator, uint32_t& count, OffsetPtr<T>& pointer, std::initializer_list<T> values)
        {
            T* elements = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), alignof(T)));
            uint32_t i = 0;
            // The block is raw memory, so the elements are copy-constructed in place instead of
            // assigned.
            for (const T& value : values)
                new (elements + i++) T(value);
            count = uint32_t(values.size());
            pointer = elements;
        }

        // Does the same for a table of pointers. The entries are already built when this runs, as
        // arguments are evaluated first, so only the slots are allocated here. The position in the
        // list becomes the index by which other constants address the entry.
        template<class T>
        void FillTable(Allocator& allocator, uint32_t& count, OffsetPtr<OffsetPtr<T>>& table, std::initializer_list<T*> entries)
        {
            OffsetPtr<T>* slots = static_cast<OffsetPtr<T>*>(allocator.Allocate(entries.size() * sizeof(OffsetPtr<T>), 8));
            uint32_t i = 0;
            for (T* entry : entries)
            {
                // The slot has to be constructed as an OffsetPtr before it can be assigned to.
                new (slots + i) OffsetPtr<T>();
                slots[i++] = entry;
            }
            count = uint32_t(entries.size());
            table = slots;
        }

        // The parameter is kept as a hash only, so its spelling must match a name among the
        // controller's parameters.
        ConditionConstant* Condition(Allocator& allocator, uint32_t mode, const char* parameter, float threshold)
        {
            ConditionConstant* condition = New<ConditionConstant>(allocator);
            condition->m_ConditionMode = mode;
            condition->m_EventID = NameID(parameter);
            condition->m_EventThreshold = threshold;
            return condition;
        }

        // A leaf is a node with a clip and no children. The clip is an index into the controller's
        // clips, not an instance id.
        BlendTreeNodeConstant* Leaf(Allocator& allocator, uint32_t clip)
        {
            BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>(allocator);
            node->m_ClipID = clip;
            node->m_Duration = 1.0f;
            return node;
        }

        // One inner 1D node over two leaves of clips `first` and `first` + 1.
        BlendTreeConstant* OneDimensionalTree(Allocator& allocator, const char* parameter, uint32_t first)
        {
            BlendTreeNodeConstant* root = New<BlendTreeNodeConstant>(allocator);
            root->m_BlendEventID = NameID(parameter);
            // The root goes first in the node table below, so 1 and 2 address the two leaves
            // behind it.
            FillArray<uint32_t>(allocator, root->m_ChildCount, root->m_ChildIndices, {1u, 2u});
            root->m_Blend1dData = New<Blend1dDataConstant>(allocator);
            // Thresholds pair with the children by position: a parameter value of 0 stands for
            // clip `first` and 1 for clip `first` + 1.
            FillArray<float>(allocator, root->m_Blend1dData->m_ChildCount, root->m_Blend1dData->m_ChildThresholdArray, {0.0f, 1.0f});
            BlendTreeConstant* tree = New<BlendTreeConstant>(allocator);
            FillTable(allocator, tree->m_NodeCount, tree->m_NodeArray, {root, Leaf(allocator, first), Leaf(allocator, first + 1)});
            return tree;
        }

        // A null tree makes a state without motion. Callers add the loop flag and the transitions
        // to the returned state.
        StateConstant* State(Allocator& allocator, const char* name, BlendTreeConstant* tree)
        {
            StateConstant* state = New<StateConstant>(allocator);
            state->m_NameID = NameID(name);
            // The prefix is "Base." whichever machine the state ends up in. The temporary string
            // lives until the end of the statement, long enough for NameID to read it.
            state->m_PathID = NameID((std::string("Base.") + name).c_str());
            state->m_FullPathID = state->m_PathID;
            if (tree != nullptr)
            {
                // The index array has one entry per motion set, each pointing into the tree table:
                // 0 is the only tree here, and -1 in the other branch means no tree. A machine
                // with more motion sets needs longer arrays.
                FillArray<int32_t>(allocator, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, {0});
                FillTable(allocator, state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray, {tree});
            }
            else
                FillArray<int32_t>(allocator, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, {-1});
            return state;
        }

        // Creates the default values from the finished description, so it must run before a
        // builder writes to m_DefaultValues. The last number of a ValueConstant is the slot among
        // values of its kind; triggers are numbered together with bools, as with Grounded 0 and
        // Jump 1 in the player controller.
        void Parameters(Allocator& allocator, ControllerConstant& constant, std::initializer_list<ValueConstant> values)
        {
            ValueArrayConstant* description = New<ValueArrayConstant>(allocator);
            FillArray<ValueConstant>(allocator, description->m_Count, description->m_ValueArray, values);
            constant.m_Values = description;
            constant.m_DefaultValues = CreateValueArray(*description, allocator);
        }
    }

    // Two layers and one machine of three states, with conditions, an exit time, any-state and
    // entry transitions. The state table holds Idle 0, Run 1 and Jump 2, and the destinations
    // below are these numbers, so reordering the table means renumbering them.
    ControllerConstant* BuildPlayerControllerConstant(Allocator& allocator)
    {
        ControllerConstant* constant = New<ControllerConstant>(allocator);

        LayerConstant* base = New<LayerConstant>(allocator);
        base->m_DefaultWeight = 1.0f;
        LayerConstant* upper = New<LayerConstant>(allocator);
        upper->m_LayerBlendingMode = kLayerBlendingAdditive;
        upper->m_BodyMask = {0x00FF00FFu, 0x1u, 0x80000000u};
        upper->m_SkeletonMask = New<SkeletonMask>(allocator);
        // Elements are keyed by path hash, the same ids BuildSkeleton gives its nodes, so the mask
        // matches the Rig3 nodes: Hips has weight 0 and Hips/Spine weight 1.
        FillArray<SkeletonMaskElement>(allocator, upper->m_SkeletonMask->m_Count, upper->m_SkeletonMask->m_Data,
                                       {{NameID("Hips"), 0.0f}, {NameID("Hips/Spine"), 1.0f}});
        upper->m_Binding = 1;
        upper->m_DefaultWeight = 0.5f;
        upper->m_IKPass = false;
        upper->m_SyncedLayerAffectsTiming = true;
        FillTable(allocator, constant->m_LayerCount, constant->m_LayerArray, {base, upper});

        StateMachineConstant* machine = New<StateMachineConstant>(allocator);
        StateConstant* idle = State(allocator, "Idle", nullptr);
        // Run blends clips 0 and 1 by Speed, the same parameter that m_SpeedParamID names.
        StateConstant* run = State(allocator, "Run", OneDimensionalTree(allocator, "Speed", 0));
        run->m_SpeedParamID = NameID("Speed");
        run->m_Loop = true;
        run->m_CycleOffset = 0.25f;
        StateConstant* jump = State(allocator, "Jump", nullptr);
        jump->m_IKOnFeet = false;
        // The way out of Jump has no condition; the exit time of 0.75 alone sends it back to Idle.
        TransitionConstant* land = New<TransitionConstant>(allocator);
        land->m_DestinationState = 0;
        land->m_HasExitTime = true;
        land->m_ExitTime = 0.75f;
        land->m_TransitionDuration = 0.1f;
        land->m_InterruptionSource = 3;
        FillTable(allocator, jump->m_TransitionConstantCount, jump->m_TransitionConstantArray, {land});
        TransitionConstant* startRun = New<TransitionConstant>(allocator);
        startRun->m_DestinationState = 1;
        // Both conditions must hold. The defaults set at the end already meet them: Speed is 0.5,
        // above 0.1, and Grounded is true.
        FillTable(allocator, startRun->m_ConditionConstantCount, startRun->m_ConditionConstantArray,
                  {Condition(allocator, kConditionModeGreater, "Speed", 0.1f), Condition(allocator, kConditionModeIf, "Grounded", 0.0f)});
        FillTable(allocator, idle->m_TransitionConstantCount, idle->m_TransitionConstantArray, {startRun});
        FillTable(allocator, machine->m_StateConstantCount, machine->m_StateConstantArray, {idle, run, jump});

        // Kept in the machine's any-state list instead of one state's own, so Jump can be entered
        // from each of the three states, itself included because m_CanTransitionToSelf is set.
        TransitionConstant* anyJump = New<TransitionConstant>(allocator);
        anyJump->m_DestinationState = 2;
        anyJump->m_OrderedInterruption = false;
        anyJump->m_CanTransitionToSelf = true;
        anyJump->m_HasFixedDuration = true;
        FillTable(allocator, anyJump->m_ConditionConstantCount, anyJump->m_ConditionConstantArray, {Condition(allocator, kConditionModeIf, "Jump", 0.0f)});
        FillTable(allocator, machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, {anyJump});

        SelectorStateConstant* entry = New<SelectorStateConstant>(allocator);
        entry->m_IsEntry = true;
        entry->m_FullPathID = NameID("Base");
        SelectorTransitionConstant* toRun = New<SelectorTransitionConstant>(allocator);
        toRun->m_Destination = 1;
        FillTable(allocator, toRun->m_ConditionConstantCount, toRun->m_ConditionConstantArray, {Condition(allocator, kConditionModeIf, "Grounded", 0.0f)});
        SelectorTransitionConstant* toIdle = New<SelectorTransitionConstant>(allocator);
        toIdle->m_Destination = 0;
        // The conditional way to Run stands before the unconditional one to Idle. In the reverse
        // order, a walk that takes the first match would end in Idle even when Grounded is set.
        FillTable(allocator, entry->m_TransitionConstantCount, entry->m_TransitionConstantArray, {toRun, toIdle});
        FillTable(allocator, machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, {entry});
        machine->m_MotionSetCount = 1;
        FillTable(allocator, constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});

        Parameters(allocator, *constant,
                   {{NameID("Speed"), kFloatType, 0}, {NameID("Grounded"), kBoolType, 0}, {NameID("Jump"), kTriggerType, 1}, {NameID("Lives"), kIntType, 0}});
        // Slot 0 of the float, bool and int arrays belongs to Speed, Grounded and Lives. Jump has
        // bool slot 1 and keeps the value it was created with.
        constant->m_DefaultValues->m_FloatValues[0] = 0.5f;
        constant->m_DefaultValues->m_BoolValues[0] = true;
        constant->m_DefaultValues->m_IntValues[0] = 3;
        return constant;
    }

    namespace
    {
        // One layer of one machine of two states, the first (the default state) going to the second
        // when the trigger is set, without exit time; a state without a clip (-1) has no motion.
        struct TwoStateController
        {
            // The builders fill this struct by position with a braced list, so changing the order
            // of the fields means changing those lists too.
            const char* first;
            int32_t firstClip;
            bool firstLoops;
            const char* second;
            int32_t secondClip;
            bool secondLoops;
            const char* trigger;
            float duration;
            bool fixedDuration;
        };

        // Clip 0 is a valid clip, so only a negative one leaves the tree null, and State then
        // records -1 as the tree index.
        StateConstant* ClipState(Allocator& allocator, const char* name, int32_t clip, bool loops)
        {
            BlendTreeConstant* tree = nullptr;
            if (clip >= 0)
            {
                tree = New<BlendTreeConstant>(allocator);
                FillTable(allocator, tree->m_NodeCount, tree->m_NodeArray, {Leaf(allocator, uint32_t(clip))});
            }
            StateConstant* state = State(allocator, name, tree);
            state->m_Loop = loops;
            return state;
        }

        // Only the first state gets a transition, so once the second is entered the machine stays
        // there.
        ControllerConstant* BuildTwoStateController(Allocator& allocator, const TwoStateController& d)
        {
            ControllerConstant* constant = New<ControllerConstant>(allocator);
            LayerConstant* base = New<LayerConstant>(allocator);
            base->m_DefaultWeight = 1.0f;
            FillTable(allocator, constant->m_LayerCount, constant->m_LayerArray, {base});
            StateMachineConstant* machine = New<StateMachineConstant>(allocator);
            StateConstant* first = ClipState(allocator, d.first, d.firstClip, d.firstLoops);
            StateConstant* second = ClipState(allocator, d.second, d.secondClip, d.secondLoops);
            TransitionConstant* go = New<TransitionConstant>(allocator);
            // Index 1 is the second entry of the state table filled below. With exit time off, the
            // trigger alone starts the transition.
            go->m_DestinationState = 1;
            go->m_HasExitTime = false;
            go->m_HasFixedDuration = d.fixedDuration;
            go->m_TransitionDuration = d.duration;
            FillTable(allocator, go->m_ConditionConstantCount, go->m_ConditionConstantArray, {Condition(allocator, kConditionModeIf, d.trigger, 0.0f)});
            FillTable(allocator, first->m_TransitionConstantCount, first->m_TransitionConstantArray, {go});
            FillTable(allocator, machine->m_StateConstantCount, machine->m_StateConstantArray, {first, second});
            machine->m_DefaultState = 0;
            machine->m_MotionSetCount = 1;
            FillTable(allocator, constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});
            // The condition above and this parameter both hash d.trigger, which keeps their ids
            // equal.
            Parameters(allocator, *constant, {{NameID(d.trigger), kTriggerType, 0}});
            return constant;
        }
    }

    ControllerConstant* BuildSampleControllerConstant(Allocator& allocator)
    {
        // Idle has no motion, and Go leads to Spin, which loops clip 0. The transition's 0.25 is
        // not a fixed duration.
        return BuildTwoStateController(allocator, {"Idle", -1, false, "Spin", 0, true, "Go", 0.25f, false});
    }

    ControllerConstant* BuildCharacterControllerConstant(Allocator& allocator, float duration, bool bendLoops)
    {
        // State and trigger are both called "Bend", so the state's name id equals the parameter's
        // id; its path id differs because it hashes "Base.Bend".
        return BuildTwoStateController(allocator, {"Idle", 0, true, "Bend", 1, bendLoops, "Bend", duration, true});
    }

    // A state with a trigger can be entered from any state, and one with a valid next moves on to
    // it near the end of its clip. defaultState is stored as given, so it must be an index below
    // states.size().
    ControllerConstant* BuildTriggerStatesControllerConstant(Allocator& allocator, const std::vector<TriggerState>& states, const std::vector<float>& lengths,
                                                            uint32_t defaultState, float blend)
    {
        ControllerConstant* constant = New<ControllerConstant>(allocator);
        LayerConstant* base = New<LayerConstant>(allocator);
        base->m_DefaultWeight = 1.0f;
        FillTable(allocator, constant->m_LayerCount, constant->m_LayerArray, {base});
        StateMachineConstant* machine = New<StateMachineConstant>(allocator);
        const uint32_t count = uint32_t(states.size());
        // The count is known only at run time, while FillTable takes a list written out in the
        // code, so the slots are allocated and filled by hand.
        auto* slots = static_cast<OffsetPtr<StateConstant>*>(allocator.Allocate(count * sizeof(OffsetPtr<StateConstant>), 8));
        // States without a trigger add nothing to these two, so their final size is known only
        // after the loop, when the blob arrays are allocated.
        std::vector<TransitionConstant*> anyState;
        std::vector<ValueConstant> parameters;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TriggerState& description = states[i];
            StateConstant* state = ClipState(allocator, description.name, description.clip, description.loops);
            // A next that is negative or past the last state leaves the state without a transition
            // of its own.
            if (description.next >= 0 && uint32_t(description.next) < count)
            {
                // Falls back to 1 when no length is given or the clip is not longer than the
                // blend, because dividing by such a length would put the exit time at 0 or below.
                const float length = i < lengths.size() && lengths[i] > blend ? lengths[i] : 1.0f;
                TransitionConstant* end = New<TransitionConstant>(allocator);
                end->m_DestinationState = uint32_t(description.next);
                end->m_HasExitTime = true;
                // The exit time is a fraction of the clip, chosen so that what remains equals the
                // blend: length 2 and blend 0.5 give 1 - 0.25 = 0.75, and the last quarter of 2 is
                // 0.5.
                end->m_ExitTime = 1.0f - blend / length;
                end->m_HasFixedDuration = true;
                end->m_TransitionDuration = blend;
                FillTable(allocator, state->m_TransitionConstantCount, state->m_TransitionConstantArray, {end});
            }
            new (slots + i) OffsetPtr<StateConstant>();
            slots[i] = state;
            if (description.trigger != nullptr)
            {
                TransitionConstant* go = New<TransitionConstant>(allocator);
                go->m_DestinationState = i;
                go->m_HasFixedDuration = true;
                go->m_TransitionDuration = blend;
                go->m_OrderedInterruption = false;
                // Lets the trigger enter its state again while that state is already playing.
                go->m_CanTransitionToSelf = true;
                FillTable(allocator, go->m_ConditionConstantCount, go->m_ConditionConstantArray,
                          {Condition(allocator, kConditionModeIf, description.trigger, 0.0f)});
                anyState.push_back(go);
                // The size is read before the push, so it is the new trigger's slot. Slots count
                // triggers, not states: if only states 0 and 2 have one, state 2's trigger gets
                // slot 1.
                parameters.push_back({NameID(description.trigger), kTriggerType, uint32_t(parameters.size())});
            }
        }
        machine->m_StateConstantCount = count;
        machine->m_StateConstantArray = slots;
        auto* any = static_cast<OffsetPtr<TransitionConstant>*>(allocator.Allocate(anyState.size() * sizeof(OffsetPtr<TransitionConstant>), 8));
        for (size_t i = 0; i < anyState.size(); ++i)
        {
            new (any + i) OffsetPtr<TransitionConstant>();
            any[i] = anyState[i];
        }
        machine->m_AnyStateTransitionConstantCount = uint32_t(anyState.size());
        machine->m_AnyStateTransitionConstantArray = any;
        machine->m_DefaultState = defaultState;
        machine->m_MotionSetCount = 1;
        FillTable(allocator, constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});
        // Takes the same steps as Parameters, by hand because the number of values varies; the
        // default values again come after the description is filled.
        ValueArrayConstant* description = New<ValueArrayConstant>(allocator);
        auto* values = static_cast<ValueConstant*>(allocator.Allocate(parameters.size() * sizeof(ValueConstant), alignof(ValueConstant)));
        for (size_t i = 0; i < parameters.size(); ++i)
            new (values + i) ValueConstant(parameters[i]);
        description->m_Count = uint32_t(parameters.size());
        description->m_ValueArray = values;
        constant->m_Values = description;
        constant->m_DefaultValues = CreateValueArray(*description, allocator);
        return constant;
    }

    // Gives each layer a machine of its own with one looping state on clip 0. An ikLayer at or
    // above layerCount leaves the IK pass off on every layer.
    ControllerConstant* BuildLayeredControllerConstant(Allocator& allocator, uint32_t layerCount, uint32_t ikLayer)
    {
        ControllerConstant* constant = New<ControllerConstant>(allocator);
        OffsetPtr<LayerConstant>* layers = static_cast<OffsetPtr<LayerConstant>*>(allocator.Allocate(layerCount * sizeof(OffsetPtr<LayerConstant>), 8));
        OffsetPtr<StateMachineConstant>* machines =
            static_cast<OffsetPtr<StateMachineConstant>*>(allocator.Allocate(layerCount * sizeof(OffsetPtr<StateMachineConstant>), 8));
        for (uint32_t i = 0; i < layerCount; ++i)
        {
            LayerConstant* layer = New<LayerConstant>(allocator);
            // Layer i runs machine i, so both tables have to be filled in the same order.
            layer->m_StateMachineIndex = i;
            layer->m_DefaultWeight = 1.0f;
            layer->m_IKPass = i == ikLayer;
            new (layers + i) OffsetPtr<LayerConstant>();
            layers[i] = layer;
            StateMachineConstant* machine = New<StateMachineConstant>(allocator);
            BlendTreeConstant* tree = New<BlendTreeConstant>(allocator);
            FillTable(allocator, tree->m_NodeCount, tree->m_NodeArray, {Leaf(allocator, 0)});
            StateConstant* idle = State(allocator, "Idle", tree);
            idle->m_Loop = true;
            FillTable(allocator, machine->m_StateConstantCount, machine->m_StateConstantArray, {idle});
            machine->m_MotionSetCount = 1;
            new (machines + i) OffsetPtr<StateMachineConstant>();
            machines[i] = machine;
        }
        constant->m_LayerCount = layerCount;
        constant->m_LayerArray = layers;
        constant->m_StateMachineCount = layerCount;
        constant->m_StateMachineArray = machines;
        Parameters(allocator, *constant, {{NameID("Speed"), kFloatType, 0}});
        return constant;
    }

    // Size grows with the product of both counts: 100 states with 4 transitions each make 400
    // transitions and 800 conditions, besides one three-node tree per state.
    ControllerConstant* BuildLargeControllerConstant(Allocator& allocator, uint32_t stateCount, uint32_t transitionsPerState)
    {
        ControllerConstant* constant = New<ControllerConstant>(allocator);
        LayerConstant* layer = New<LayerConstant>(allocator);
        FillTable(allocator, constant->m_LayerCount, constant->m_LayerArray, {layer});
        StateMachineConstant* machine = New<StateMachineConstant>(allocator);
        OffsetPtr<StateConstant>* states = static_cast<OffsetPtr<StateConstant>*>(allocator.Allocate(stateCount * sizeof(OffsetPtr<StateConstant>), 8));
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            // The states share one name and so the same ids; transitions tell them apart by table
            // index alone.
            StateConstant* state = State(allocator, "State", OneDimensionalTree(allocator, "Speed", 0));
            OffsetPtr<TransitionConstant>* transitions = static_cast<OffsetPtr<TransitionConstant>*>(allocator.Allocate(transitionsPerState * sizeof(OffsetPtr<TransitionConstant>), 8));
            for (uint32_t t = 0; t < transitionsPerState; ++t)
            {
                TransitionConstant* transition = New<TransitionConstant>(allocator);
                // Destinations are the following states, wrapped around: with 3 states and 3
                // transitions, state 2 goes to 0, 1 and itself. When stateCount is 0 the outer
                // loop does not run, so the remainder is not taken by zero.
                transition->m_DestinationState = (s + t + 1) % stateCount;
                FillTable(allocator, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray,
                          {Condition(allocator, kConditionModeGreater, "Speed", 0.5f), Condition(allocator, kConditionModeIf, "Grounded", 0.0f)});
                new (transitions + t) OffsetPtr<TransitionConstant>();
                transitions[t] = transition;
            }
            state->m_TransitionConstantCount = transitionsPerState;
            state->m_TransitionConstantArray = transitions;
            new (states + s) OffsetPtr<StateConstant>();
            states[s] = state;
        }
        machine->m_StateConstantCount = stateCount;
        machine->m_StateConstantArray = states;
        machine->m_MotionSetCount = 1;
        FillTable(allocator, constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});
        Parameters(allocator, *constant, {{NameID("Speed"), kFloatType, 0}, {NameID("Grounded"), kBoolType, 0}});
        return constant;
    }

    // Three layers over two machines: base and synced share the first, synced with its second
    // motion set, and upper runs the second. syncedTiming changes nothing but the timing flag of
    // the synced layer.
    ControllerConstant* BuildThreeLayerControllerConstant(Allocator& allocator, bool syncedTiming)
    {
        ControllerConstant* constant = New<ControllerConstant>(allocator);
        LayerConstant* base = New<LayerConstant>(allocator);
        base->m_DefaultWeight = 1.0f;
        LayerConstant* synced = New<LayerConstant>(allocator);
        synced->m_StateMachineMotionSetIndex = 1;
        synced->m_DefaultWeight = 0.5f;
        synced->m_LayerBlendingMode = kLayerBlendingAdditive;
        synced->m_SyncedLayerAffectsTiming = syncedTiming;
        synced->m_IKPass = false;
        LayerConstant* upper = New<LayerConstant>(allocator);
        upper->m_StateMachineIndex = 1;
        upper->m_DefaultWeight = 1.0f;
        upper->m_IKPass = true;
        FillTable(allocator, constant->m_LayerCount, constant->m_LayerArray, {base, synced, upper});

        // Makes a new tree on each call, so states and motion sets do not share one.
        auto leafTree = [&](uint32_t clip) {
            BlendTreeConstant* tree = New<BlendTreeConstant>(allocator);
            FillTable(allocator, tree->m_NodeCount, tree->m_NodeArray, {Leaf(allocator, clip)});
            return tree;
        };
        // Returns the state it was given, so it can wrap a State call in place.
        auto looping = [](StateConstant* state) {
            state->m_TagID = NameID("Tagged");
            state->m_Loop = true;
            return state;
        };
        StateMachineConstant* locomotion = New<StateMachineConstant>(allocator);
        StateConstant* walk = looping(State(allocator, "Walk", leafTree(0)));
        // Walk plays clip 1 in the synced layer's motion set.
        FillArray<int32_t>(allocator, walk->m_BlendTreeConstantIndexCount, walk->m_BlendTreeConstantIndexArray, {0, 1});
        // Replaces the table State filled with a single tree. Motion set 0 has index 0 and plays
        // the clip 0 tree; motion set 1 has index 1 and plays the clip 1 tree.
        FillTable(allocator, walk->m_BlendTreeConstantCount, walk->m_BlendTreeConstantArray, {leafTree(0), leafTree(1)});
        StateConstant* run = looping(State(allocator, "Run", leafTree(0)));
        // Run keeps the one-tree table from State, and its -1 leaves it without motion in the
        // second motion set.
        FillArray<int32_t>(allocator, run->m_BlendTreeConstantIndexCount, run->m_BlendTreeConstantIndexArray, {0, -1});
        TransitionConstant* go = New<TransitionConstant>(allocator);
        go->m_DestinationState = 1;
        go->m_TransitionDuration = 0.25f;
        FillTable(allocator, go->m_ConditionConstantCount, go->m_ConditionConstantArray, {Condition(allocator, kConditionModeIf, "Go", 0.0f)});
        FillTable(allocator, walk->m_TransitionConstantCount, walk->m_TransitionConstantArray, {go});
        FillTable(allocator, locomotion->m_StateConstantCount, locomotion->m_StateConstantArray, {walk, run});
        // Equals the length of the index arrays of Walk and Run; a higher count needs a further
        // entry in both.
        locomotion->m_MotionSetCount = 2;

        // The upper layer finds this machine by index 1, so it must stay second in the machine
        // table.
        StateMachineConstant* gestures = New<StateMachineConstant>(allocator);
        FillTable(allocator, gestures->m_StateConstantCount, gestures->m_StateConstantArray, {looping(State(allocator, "Wave", leafTree(1)))});
        gestures->m_MotionSetCount = 1;
        FillTable(allocator, constant->m_StateMachineCount, constant->m_StateMachineArray, {locomotion, gestures});

        Parameters(allocator, *constant,
                   {{NameID("Go"), kTriggerType, 0}, {NameID("Flag"), kBoolType, 1}, {NameID("Speed"), kFloatType, 0}, {NameID("Count"), kIntType, 0}});
        // Slot 0 is Speed among the floats and Count among the ints. Go and Flag, in bool slots 0
        // and 1, keep their created values.
        constant->m_DefaultValues->m_FloatValues[0] = 0.5f;
        constant->m_DefaultValues->m_IntValues[0] = 3;
        return constant;
    }
}
