/*
 * Prepares a stored animator controller for evaluation. One entry point rewrites the clip ids of a
 * state's blend-tree leaves into clip list positions; the other walks the layers, then the state
 * machines with their transitions, selectors, states and blend trees, and last the parameters. The
 * walk stops at the first failed check, and the helpers hand that false straight back up with the
 * reason in the shared problem string. Remapping belongs before validation, because validation
 * measures leaf clip ids against the length of the clip list.
 */
#include "Runtime/Animation/ControllerConstant.h"

#include <string>

namespace jorvane
{
    // Goes through the nodes as a flat list rather than along child links, so the shape of the
    // tree does not matter. Run it once per state: a second pass would look up the new positions
    // as if they were still stored ids.
    void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* leafInfos, uint32_t leafInfoCount)
    {
        if (leafInfos == nullptr)
            return;
        for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
        {
            const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
            // Null trees and nodes are passed over here; ValidateControllerConstant is the one
            // that reports them as missing.
            if (tree == nullptr)
                continue;
            for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
            {
                BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                if (node == nullptr)
                    continue;
                // The id is copied before the search because a match overwrites m_ClipID;
                // comparing the live field would let a freshly written position match a later id
                // by chance. With ids 50 and 70 and an index offset of 3, a stored 70 is found at
                // l = 1 and becomes 3 + 1 = 4, and stays 4 even if a later entry lists the id 4.
                const uint32_t stored = node->m_ClipID;
                for (uint32_t k = 0; k < leafInfoCount; ++k)
                    for (uint32_t l = 0; l < leafInfos[k].m_Count; ++l)
                        if (leafInfos[k].m_IDArray[l] == stored)
                            node->m_ClipID = leafInfos[k].m_IndexOffset + l;
            }
        }
    }

    namespace
    {
        // Returns false so that a caller can give the reason and leave in one statement. Nothing
        // else in this file writes to problem, so a successful validation leaves it as the caller
        // passed it.
        bool Fail(core::string& problem, const std::string& text)
        {
            problem = text.c_str();
            return false;
        }

        // A parameter slot must lie within the storage its type uses in the default values.
        bool CheckValues(const ControllerConstant& constant, core::string& problem)
        {
            const ValueArrayConstant* values = constant.m_Values.Get();
            const ValueArray* defaults = constant.m_DefaultValues.Get();
            // Without parameters there is no slot to test, so absent default values are no error
            // either.
            if (values == nullptr || values->m_Count == 0)
                return true;
            for (uint32_t i = 0; i < values->m_Count; ++i)
            {
                const ValueConstant& value = values->m_ValueArray[i];
                // Replaced below by the length of the array that the parameter's type lives in.
                // When there are no default values that length is 0, and every slot tested against
                // it fails.
                uint32_t storage = UINT32_MAX;
                switch (value.m_Type)
                {
                    case kFloatType: storage = defaults ? defaults->m_FloatCount : 0; break;
                    case kIntType: storage = defaults ? defaults->m_IntCount : 0; break;
                    // Triggers share the bool array, so both types are held to the same count.
                    case kBoolType:
                    case kTriggerType: storage = defaults ? defaults->m_BoolCount : 0; break;
                    case kPositionType: storage = defaults ? defaults->m_PositionCount : 0; break;
                    case kQuaternionType: storage = defaults ? defaults->m_QuaternionCount : 0; break;
                    case kScaleType: storage = defaults ? defaults->m_ScaleCount : 0; break;
                    // This continues the for loop, not the switch, so the comparison below is
                    // reached only with a storage length set by one of the cases.
                    default: continue;
                }
                // Slots count from 0: with two floats stored, slots 0 and 1 pass and slot 2 fails.
                if (value.m_Index >= storage)
                    return Fail(problem, "parameter " + std::to_string(i) + " has slot " + std::to_string(value.m_Index) + " past its storage of " + std::to_string(storage));
            }
            return true;
        }

        // Destinations are local to the machine that holds the transition. A destination of 5
        // needs at least six states in it, while 30002 means selector 30002 - 30000 = 2 and needs
        // at least three selectors.
        bool CheckDestination(uint32_t destination, const StateMachineConstant& machine, const std::string& where, core::string& problem)
        {
            // This test has to come first: the value also lies above kSelectorStateEncoding and
            // would otherwise be taken for a huge selector index.
            if (destination == kNoDestination)
                return true;
            if (destination < kSelectorStateEncoding)
            {
                if (destination < machine.m_StateConstantCount)
                    return true;
            }
            else if (destination - kSelectorStateEncoding < machine.m_SelectorStateConstantCount)
                return true;
            return Fail(problem, where + " has destination " + std::to_string(destination) + " naming no state or selector");
        }

        // Serves a machine's any-state list as well as the list of a single state; the caller's
        // text in where tells them apart in the message.
        bool CheckTransitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& table, const StateMachineConstant& machine, const std::string& where, core::string& problem)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const TransitionConstant* transition = table[i].Get();
                if (transition == nullptr)
                    return Fail(problem, where + " transition " + std::to_string(i) + " is missing");
                if (!CheckDestination(transition->m_DestinationState, machine, where + " transition " + std::to_string(i), problem))
                    return false;
            }
            return true;
        }

        bool CheckBlendTree(const BlendTreeConstant& tree, uint32_t clipCount, const std::string& where, core::string& problem)
        {
            for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
            {
                const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
                const std::string at = where + " node " + std::to_string(n);
                if (node == nullptr)
                    return Fail(problem, at + " is missing");
                for (uint32_t c = 0; c < node->m_ChildCount; ++c)
                {
                    const uint32_t child = node->m_ChildIndices[c];
                    // A child must come after its parent, which rules out cycles, so a descent
                    // through the children always ends. In a tree of 5 nodes, node 2 may name 3 or
                    // 4, but not 1, 2 or 5.
                    if (child <= n || child >= tree.m_NodeCount)
                        return Fail(problem, at + " has child " + std::to_string(child) + " not after it within " + std::to_string(tree.m_NodeCount) + " nodes");
                }
                // Nodes that play no clip hold kNoClip, which would fail the range test, so IsLeaf
                // filters them out first.
                if (node->IsLeaf() && node->m_ClipID >= clipCount)
                    return Fail(problem, at + " plays clip " + std::to_string(node->m_ClipID) + " past the clip list of " + std::to_string(clipCount));
                if (node->m_ChildCount == 0)
                    continue;
                bool dataFits = true;
                switch (node->m_BlendType)
                {
                    // The null test must stay in front of the length test, which reads through the
                    // pointer. The block belonging to the blend type has to exist and hold one
                    // entry per child.
                    case kBlendTreeSimple1D: dataFits = node->m_Blend1dData.Get() != nullptr && node->m_Blend1dData->m_ChildCount == node->m_ChildCount; break;
                    case kBlendTreeSimpleDirectional2D:
                    case kBlendTreeFreeformDirectional2D:
                    case kBlendTreeFreeformCartesian2D:
                        dataFits = node->m_Blend2dData.Get() != nullptr && node->m_Blend2dData->m_ChildPositionCount == node->m_ChildCount;
                        break;
                    case kBlendTreeDirect: dataFits = node->m_BlendDirectData.Get() != nullptr && node->m_BlendDirectData->m_ChildBlendEventIDCount == node->m_ChildCount; break;
                    default: break;
                }
                if (!dataFits)
                    return Fail(problem, at + " has blend data not as long as its " + std::to_string(node->m_ChildCount) + " children");
            }
            return true;
        }
    }

    // A layer is checked only for what it names; the contents of a machine are checked once in the
    // second loop, however many layers share it.
    bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& problem)
    {
        for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            const LayerConstant* layer = constant.m_LayerArray[l].Get();
            const std::string at = "layer " + std::to_string(l);
            if (layer == nullptr)
                return Fail(problem, at + " is missing");
            if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
                return Fail(problem, at + " names state machine " + std::to_string(layer->m_StateMachineIndex) + " of " + std::to_string(constant.m_StateMachineCount));
            const StateMachineConstant* machine = constant.m_StateMachineArray[layer->m_StateMachineIndex].Get();
            // A null machine is let through here because the loop over the machines reports it
            // under its own index. A motion set count of 0 switches this check off.
            if (machine != nullptr && machine->m_MotionSetCount != 0 && layer->m_StateMachineMotionSetIndex >= machine->m_MotionSetCount)
                return Fail(problem, at + " plays motion set " + std::to_string(layer->m_StateMachineMotionSetIndex) + " of " + std::to_string(machine->m_MotionSetCount));
        }
        for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
        {
            const StateMachineConstant* machine = constant.m_StateMachineArray[m].Get();
            const std::string at = "state machine " + std::to_string(m);
            if (machine == nullptr)
                return Fail(problem, at + " is missing");
            // A machine without states has nothing its default could name, so the index is tested
            // only when there are states.
            if (machine->m_StateConstantCount != 0 && machine->m_DefaultState >= machine->m_StateConstantCount)
                return Fail(problem, at + " has default state " + std::to_string(machine->m_DefaultState) + " of " + std::to_string(machine->m_StateConstantCount));
            if (!CheckTransitions(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, *machine, at + " any-state", problem))
                return false;
            for (uint32_t s = 0; s < machine->m_SelectorStateConstantCount; ++s)
            {
                const SelectorStateConstant* selector = machine->m_SelectorStateConstantArray[s].Get();
                const std::string where = at + " selector " + std::to_string(s);
                if (selector == nullptr)
                    return Fail(problem, where + " is missing");
                for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
                {
                    const SelectorTransitionConstant* route = selector->m_TransitionConstantArray[t].Get();
                    if (route == nullptr)
                        return Fail(problem, where + " route " + std::to_string(t) + " is missing");
                    if (!CheckDestination(route->m_Destination, *machine, where + " route " + std::to_string(t), problem))
                        return false;
                }
            }
            for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
            {
                const StateConstant* state = machine->m_StateConstantArray[s].Get();
                const std::string where = at + " state " + std::to_string(s);
                if (state == nullptr)
                    return Fail(problem, where + " is missing");
                if (!CheckTransitions(state->m_TransitionConstantCount, state->m_TransitionConstantArray, *machine, where, problem))
                    return false;
                for (uint32_t i = 0; i < state->m_BlendTreeConstantIndexCount; ++i)
                {
                    const int32_t index = state->m_BlendTreeConstantIndexArray[i];
                    // An entry of -1 is accepted and names no tree. The sign is tested before the
                    // cast, since a negative number turned into uint32_t would become a huge
                    // index.
                    if (index < -1 || (index >= 0 && uint32_t(index) >= state->m_BlendTreeConstantCount))
                        return Fail(problem, where + " names blend tree " + std::to_string(index) + " of " + std::to_string(state->m_BlendTreeConstantCount));
                }
                for (uint32_t t = 0; t < state->m_BlendTreeConstantCount; ++t)
                {
                    const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get();
                    if (tree == nullptr)
                        return Fail(problem, where + " blend tree " + std::to_string(t) + " is missing");
                    if (!CheckBlendTree(*tree, clipCount, where + " blend tree " + std::to_string(t), problem))
                        return false;
                }
            }
        }
        return CheckValues(constant, problem);
    }
}
