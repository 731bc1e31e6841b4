/*
 * Builds and tears down what a running controller needs besides its constant. Sizes come from the
 * constant: layer, machine and motion-set counts, the largest blend tree and the highest bool
 * slot. The larger Create functions store each allocation in its owner at once, clear a shared ok
 * flag on failure and then call their own Destroy on the half-built record. That works because
 * pointers not yet filled are null, and Destroy either checks an array or finds its count still 0.
 */
#include "Runtime/Animation/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/AvatarRuntime.h"

namespace jorvane
{
    namespace
    {
        // A zeroed block of count elements, null for 0 (ok stays true) or when the allocator refuses
        // (ok becomes false).
        template<class T>
        T* NewZeroedArray(uint64_t count, size_t alignment, memory::Allocator& allocator, bool& ok)
        {
            if (count == 0)
                return nullptr;
            // The count is 64-bit, so a large 32-bit count does not wrap when multiplied:
            // 0x40000000 floats ask for 4294967296 bytes, not 0.
            void* block = allocator.Allocate(count * sizeof(T), alignment);
            if (block == nullptr)
            {
                // Nothing here sets ok back to true, so a caller can chain several calls and test
                // the flag once at the end.
                ok = false;
                return nullptr;
            }
            std::memset(block, 0, size_t(count * sizeof(T)));
            return static_cast<T*>(block);
        }

        // Constructs the record, so default member initialisers apply, such as a speed of 1 that
        // zeroed memory would lose. Null when the allocator refuses.
        template<class T>
        T* NewControllerRecord(memory::Allocator& allocator, size_t alignment = alignof(T))
        {
            void* block = allocator.Allocate(sizeof(T), alignment);
            return block != nullptr ? new (block) T() : nullptr;
        }

        const StateMachineConstant* MachineAt(const ControllerConstant& constant, uint32_t i) { return constant.m_StateMachineArray[i].Get(); }

        // The largest node count of a machine's trees: through every entry of each state's index
        // array, or (throughMotionSets) through the tree of each of the machine's motion sets.
        uint32_t LargestNodeCount(const StateMachineConstant& machine, bool throughMotionSets)
        {
            // The two modes differ when a state's index array is longer than the machine's
            // motion-set count. With entries leading to trees of 4, 6 and 9 nodes and two motion
            // sets, the index-array mode gives 9 and the motion-set mode gives 6. Null states and
            // entries without a tree add nothing, so a machine without trees gives 0.
            uint32_t largest = 0;
            for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            {
                const StateConstant* state = machine.m_StateConstantArray[s].Get();
                if (state == nullptr)
                    continue;
                const uint32_t entries = throughMotionSets ? machine.m_MotionSetCount : state->m_BlendTreeConstantIndexCount;
                for (uint32_t m = 0; m < entries; ++m)
                {
                    const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
                    if (tree != nullptr)
                        largest = std::max(largest, tree->m_NodeCount);
                }
            }
            return largest;
        }
    }

    // Looks up in two steps: the motion set picks an entry of the index array, and that entry
    // picks the tree. With entries {1, -1}, set 0 gives tree 1, set 1 gives null, and set 2 gives
    // null because it lies past the array.
    const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
    {
        if (motionSet >= state.m_BlendTreeConstantIndexCount)
            return nullptr;
        const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
        // The sign is tested before the cast, which would turn -1 into a huge unsigned index.
        if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
            return nullptr;
        return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
    }

    // ---- Controller memory ----

    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
    {
        StateMachineMemory* memory = NewControllerRecord<StateMachineMemory>(allocator, 8);
        if (memory == nullptr)
            return nullptr;
        memory->m_CurrentStateIndex = constant.m_DefaultState;
        memory->m_TransitionIndex = 0xFFFFFFFFu;
        memory->m_TransitionSourceStateIndex = 0xFFFFFFFFu;
        memory->m_TransitionType = 1;
        bool ok = true;
        // A machine without motion sets gets a null array and ok stays true, so the test below
        // looks at the flag and not at the pointer.
        memory->m_MotionSetAutoWeightArray = NewZeroedArray<float>(constant.m_MotionSetCount, 4, allocator, ok);
        if (!ok)
        {
            // The record is the sole allocation at this point, so giving it back undoes
            // everything.
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetCount = constant.m_MotionSetCount;
        return memory;
    }

    void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
    {
        if (memory == nullptr)
            return;
        // The array goes first because its pointer lives inside the record freed next.
        DeallocateIfNotNull(memory->m_MotionSetAutoWeightArray.Get(), allocator);
        allocator.Deallocate(memory);
    }

    ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
    {
        ControllerMemory* memory = NewControllerRecord<ControllerMemory>(allocator, 8);
        if (memory == nullptr)
            return nullptr;
        memory->m_StateMachineCount = constant.m_StateMachineCount;
        memory->m_LayerCount = constant.m_LayerCount;
        bool ok = true;
        // The entries start zeroed, which the failure path relies on: DestroyControllerMemory
        // visits all of them, including those the loop below never reached.
        OffsetPtr<StateMachineMemory>* machines = NewZeroedArray<OffsetPtr<StateMachineMemory>>(constant.m_StateMachineCount, 8, allocator, ok);
        memory->m_StateMachineMemory = machines;
        float* weights = NewZeroedArray<float>(constant.m_LayerCount, 4, allocator, ok);
        memory->m_LayerWeights = weights;
        // Stands in for an absent parameter layout, so that a controller without parameters still
        // gets a value array and m_Values is not null on success.
        static const ValueArrayConstant kNoParameters;
        const ValueArrayConstant& layout = constant.m_Values.IsNull() ? kNoParameters : *constant.m_Values;
        ValueArray* values = CreateValueArray(layout, allocator);
        memory->m_Values = values;
        // Default values are copied only into an array that exists; without defaults the array
        // keeps what CreateValueArray gave it.
        if (values == nullptr)
            ok = false;
        else if (!constant.m_DefaultValues.IsNull())
            ValueArrayCopy(*constant.m_DefaultValues, *values);
        // Testing ok in the loop condition keeps a failed weights allocation from being written
        // through. A null layer gets weight 0.
        for (uint32_t i = 0; ok && i < constant.m_LayerCount; ++i)
        {
            const LayerConstant* layer = constant.m_LayerArray[i].Get();
            weights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
        }
        for (uint32_t i = 0; ok && i < constant.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* machine = MachineAt(constant, i);
            StateMachineMemory* machineMemory = machine != nullptr ? CreateStateMachineMemory(*machine, allocator) : nullptr;
            // A null machine constant counts as a failure just like a refused allocation, so
            // success means there is a memory for each machine.
            ok = machineMemory != nullptr;
            machines[i] = machineMemory;
        }
        if (!ok)
        {
            DestroyControllerMemory(memory, allocator);
            return nullptr;
        }
        return memory;
    }

    void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
    {
        if (memory == nullptr)
            return;
        OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get();
        // The null test on the array matters after a failed create: m_StateMachineCount is set
        // before the array is allocated and can be above 0 without one.
        for (uint32_t i = 0; machines != nullptr && i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
        DeallocateIfNotNull(memory->m_Values.Get(), allocator);
        DeallocateIfNotNull(memory->m_LayerWeights.Get(), allocator);
        DeallocateIfNotNull(machines, allocator);
        allocator.Deallocate(memory);
    }

    // ---- Playback state ----

    ControllerPlaybackState* CreatePlaybackState(const ControllerConstant& constant, memory::Allocator& allocator)
    {
        ControllerPlaybackState* state = NewControllerRecord<ControllerPlaybackState>(allocator);
        if (state == nullptr)
            return nullptr;
        bool ok = true;
        // Zeroed bytes equal a default GotoStateInfo, whose initialisers are all 0 or false. An
        // initialiser with another value would require constructing the elements here.
        state->gotoStates = NewZeroedArray<GotoStateInfo>(constant.m_LayerCount, alignof(GotoStateInfo), allocator, ok);
        if (!ok)
        {
            allocator.Deallocate(state);
            return nullptr;
        }
        return state;
    }

    void DestroyPlaybackState(ControllerPlaybackState* state, memory::Allocator& allocator)
    {
        if (state == nullptr)
            return;
        DeallocateIfNotNull(state->gotoStates, allocator);
        allocator.Deallocate(state);
    }

    // ---- Workspace ----

    StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator) { return NewControllerRecord<StateMachineOutput>(allocator); }

    void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator) { DeallocateIfNotNull(output, allocator); }

    // Makes one leaf input, one leaf output list and one set of node buffers per motion set.
    // nodeBound sizes the four node arrays and leafBound the leaf list, so both have to cover the
    // largest tree that will be evaluated with them.
    BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t motionSetCount, uint32_t nodeBound, uint32_t leafBound, memory::Allocator& allocator)
    {
        BlendTreeWorkspace* workspace = NewControllerRecord<BlendTreeWorkspace>(allocator);
        if (workspace == nullptr)
            return nullptr;
        bool ok = true;
        workspace->leafInputs = NewZeroedArray<BlendTreeLeafInput*>(motionSetCount, 8, allocator, ok);
        workspace->leafOutputs = NewZeroedArray<BlendTreeLeafOutputs*>(motionSetCount, 8, allocator, ok);
        workspace->nodeWeights = NewZeroedArray<BlendTreeNodeWeights*>(motionSetCount, 8, allocator, ok);
        // The count stays 0 unless all three pointer arrays were made, because
        // DestroyBlendTreeWorkspace indexes all three up to it.
        workspace->motionSetCount = ok ? motionSetCount : 0;
        for (uint32_t m = 0; ok && m < motionSetCount; ++m)
        {
            BlendTreeLeafInput* input = NewControllerRecord<BlendTreeLeafInput>(allocator);
            // Each record is stored before the null test below, so that a failure of one still
            // lets the destroy call find the others.
            workspace->leafInputs[m] = input;
            BlendTreeLeafOutputs* leaves = NewControllerRecord<BlendTreeLeafOutputs>(allocator);
            workspace->leafOutputs[m] = leaves;
            BlendTreeNodeWeights* weights = NewControllerRecord<BlendTreeNodeWeights>(allocator);
            workspace->nodeWeights[m] = weights;
            if (input == nullptr || leaves == nullptr || weights == nullptr)
            {
                ok = false;
                break;
            }
            if (leafBound != 0)
            {
                void* block = allocator.Allocate(uint64_t(leafBound) * sizeof(BlendTreeLeafOutput), 4);
                if (block == nullptr)
                {
                    ok = false;
                    break;
                }
                leaves->outputs = static_cast<BlendTreeLeafOutput*>(block);
                // The leaf outputs are constructed one by one rather than zeroed because timeScale
                // defaults to 1.
                for (uint32_t i = 0; i < leafBound; ++i)
                    new (leaves->outputs + i) BlendTreeLeafOutput();
                leaves->count = leafBound;
            }
            weights->nodeWeights = NewZeroedArray<float>(nodeBound, 4, allocator, ok);
            weights->childWeights = NewZeroedArray<float>(nodeBound, 4, allocator, ok);
            weights->neighbors = NewZeroedArray<int32_t>(nodeBound, 4, allocator, ok);
            weights->workPoints = NewZeroedArray<Vector2f>(nodeBound, 4, allocator, ok);
            // The four arrays share one count, so it is set only when all of them were made. A
            // nodeBound of 0 leaves them null with ok still true.
            weights->count = ok ? nodeBound : 0;
        }
        if (!ok)
        {
            DestroyBlendTreeWorkspace(workspace, allocator);
            return nullptr;
        }
        return workspace;
    }

    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
    {
        if (workspace == nullptr)
            return;
        // The entries may be null when creation stopped partway. The contents of a motion set go
        // before its record, and the pointer arrays go after the loop that reads them.
        for (uint32_t m = 0; m < workspace->motionSetCount; ++m)
        {
            DeallocateIfNotNull(workspace->leafInputs[m], allocator);
            if (BlendTreeLeafOutputs* leaves = workspace->leafOutputs[m])
            {
                DeallocateIfNotNull(leaves->outputs, allocator);
                allocator.Deallocate(leaves);
            }
            if (BlendTreeNodeWeights* weights = workspace->nodeWeights[m])
            {
                DeallocateIfNotNull(weights->nodeWeights, allocator);
                DeallocateIfNotNull(weights->childWeights, allocator);
                DeallocateIfNotNull(weights->neighbors, allocator);
                DeallocateIfNotNull(weights->workPoints, allocator);
                allocator.Deallocate(weights);
            }
        }
        DeallocateIfNotNull(workspace->leafInputs, allocator);
        DeallocateIfNotNull(workspace->leafOutputs, allocator);
        DeallocateIfNotNull(workspace->nodeWeights, allocator);
        allocator.Deallocate(workspace);
    }

    StateMachineWorkspace* CreateStateMachineWorkspace(uint32_t motionSetCount, uint32_t nodeBound, uint32_t maxNodeCount, memory::Allocator& allocator)
    {
        StateMachineWorkspace* workspace = NewControllerRecord<StateMachineWorkspace>(allocator);
        if (workspace == nullptr)
            return nullptr;
        workspace->maxNodeCount = maxNodeCount;
        // maxNodeCount serves as the leaf bound: a tree cannot have more leaves than nodes, so a
        // list that long holds the leaves of the largest tree.
        workspace->blendTrees = CreateBlendTreeWorkspace(motionSetCount, nodeBound, maxNodeCount, allocator);
        if (workspace->blendTrees == nullptr)
        {
            allocator.Deallocate(workspace);
            return nullptr;
        }
        return workspace;
    }

    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
    {
        if (workspace == nullptr)
            return;
        DestroyBlendTreeWorkspace(workspace->blendTrees, allocator);
        allocator.Deallocate(workspace);
    }

    // Sizes one workspace and one output per state machine, plus two buffers shared by the whole
    // controller: motion-set weights and consumed triggers. Fails as a whole when a machine
    // constant is null.
    ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
    {
        ControllerWorkspace* workspace = NewControllerRecord<ControllerWorkspace>(allocator);
        if (workspace == nullptr)
            return nullptr;
        const uint32_t count = constant.m_StateMachineCount;
        bool ok = true;
        workspace->stateMachines = NewZeroedArray<StateMachineWorkspace*>(count, 8, allocator, ok);
        workspace->outputs = NewZeroedArray<StateMachineOutput*>(count, 8, allocator, ok);
        // Kept at 0 unless both pointer arrays exist, since the destroy loop reads the two side by
        // side.
        workspace->stateMachineCount = ok ? count : 0;
        uint32_t largestMotionSetCount = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (const StateMachineConstant* machine = MachineAt(constant, i))
                largestMotionSetCount = std::max(largestMotionSetCount, machine->m_MotionSetCount);
        // One buffer serves all machines, so it takes the largest count: machines with 1, 3 and 2
        // motion sets need 3 floats.
        workspace->motionSetWeights = NewZeroedArray<float>(largestMotionSetCount, 4, allocator, ok);
        for (uint32_t i = 0; ok && i < count; ++i)
        {
            const StateMachineConstant* machine = MachineAt(constant, i);
            if (machine == nullptr)
            {
                ok = false;
                break;
            }
            const uint32_t maxNodeCount = LargestNodeCount(*machine, true);
            workspace->outputs[i] = CreateStateMachineOutput(allocator);
            // The node buffers are sized by all entries of the states' index arrays, the leaf
            // lists by the trees that the motion sets reach.
            workspace->stateMachines[i] = CreateStateMachineWorkspace(machine->m_MotionSetCount, LargestNodeCount(*machine, false), maxNodeCount, allocator);
            ok = workspace->outputs[i] != nullptr && workspace->stateMachines[i] != nullptr;
        }
        uint32_t boolSlots = 0;
        if (ok && !constant.m_Values.IsNull())
        {
            const ValueArrayConstant& parameters = *constant.m_Values;
            for (uint32_t i = 0; i < parameters.m_Count; ++i)
                if (parameters.m_ValueArray[i].m_Type == kBoolType || parameters.m_ValueArray[i].m_Type == kTriggerType)
                    boolSlots = std::max(boolSlots, parameters.m_ValueArray[i].m_Index + 1);
        }
        workspace->triggerConsumed = NewZeroedArray<uint8_t>(boolSlots, 1, allocator, ok);
        // This one test covers the arrays at the top, the loop and the trigger bytes. A controller
        // without bools or triggers passes it with a null triggerConsumed.
        if (!ok)
        {
            DestroyControllerWorkspace(workspace, allocator);
            return nullptr;
        }
        return workspace;
    }

    void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
    {
        if (workspace == nullptr)
            return;
        // The outputs are freed as plain records; the mixers they point to are left alone because
        // the controller playable sets them.
        for (uint32_t i = 0; i < workspace->stateMachineCount; ++i)
        {
            DestroyStateMachineWorkspace(workspace->stateMachines[i], allocator);
            DestroyStateMachineOutput(workspace->outputs[i], allocator);
        }
        DeallocateIfNotNull(workspace->stateMachines, allocator);
        DeallocateIfNotNull(workspace->outputs, allocator);
        DeallocateIfNotNull(workspace->triggerConsumed, allocator);
        DeallocateIfNotNull(workspace->motionSetWeights, allocator);
        allocator.Deallocate(workspace);
    }
}
