// Reading a 64-state controller constant (per state four transitions of two conditions and a
// three-node blend tree) through the blob transfers into one reserved allocator block and releasing
// it, against the streamed read of the same stream into the same structures held in dynamic_arrays,
// then deleted. Both read through the cached reader that loading uses; the blob read is expected at
// least 1.5 times as fast.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const uint32_t kStates = 64;
    // The check in the fixture looks at transitions[3] of the last state, so this cannot go below
    // 4 without changing that check.
    const uint32_t kTransitions = 4;

    // The same stream shape with every table and array held in a dynamic_array.
    namespace heap
    {
        // Like the other structures here, it has to read its fields in the order and width in
        // which the engine's constant is written. The stream is read by position, so one field too
        // many or too few shifts everything after it.
        struct Condition
        {
            uint32_t mode = 1, event = 0;
            float threshold = 0, exitTime = 0;
            static const char* GetTypeString() { return "ConditionConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(mode, "m_ConditionMode");
                t.Transfer(event, "m_EventID");
                t.Transfer(threshold, "m_EventThreshold");
                t.Transfer(exitTime, "m_ExitTime");
            }
        };
        struct Transition
        {
            // Each transition owns a separate array. With 64 states of four transitions that makes
            // 256 condition arrays to fill and later free, which is the cost the blob read is
            // measured against.
            dynamic_array<Condition> conditions;
            uint32_t destination = 0, fullPath = 0, id = 0, user = 0;
            float duration = 0, offset = 0, exitTime = 0.9f;
            bool hasExitTime = false, fixed = false;
            int32_t interruption = 0;
            bool ordered = true, toSelf = false;
            static const char* GetTypeString() { return "TransitionConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(conditions, "m_ConditionConstantArray");
                t.Transfer(destination, "m_DestinationState");
                t.Transfer(fullPath, "m_FullPathID");
                t.Transfer(id, "m_ID");
                t.Transfer(user, "m_UserID");
                t.Transfer(duration, "m_TransitionDuration");
                t.Transfer(offset, "m_TransitionOffset");
                t.Transfer(exitTime, "m_ExitTime");
                t.Transfer(hasExitTime, "m_HasExitTime");
                t.Transfer(fixed, "m_HasFixedDuration");
                // The two flags before this are single bytes, so the writer pads the stream here.
                // Without the same step, the interruption source would be read partly from
                // padding.
                t.Align();
                t.Transfer(interruption, "m_InterruptionSource");
                t.Transfer(ordered, "m_OrderedInterruption");
                t.Transfer(toSelf, "m_CanTransitionToSelf");
                // Ends the element on a boundary, so the next transition in the array starts where
                // the writer put it.
                t.Align();
            }
        };
        struct SelectorTransition
        {
            // The destination is read ahead of the conditions, the other way round from
            // Transition, so the two cannot share one Transfer.
            uint32_t destination = 0;
            dynamic_array<Condition> conditions;
            static const char* GetTypeString() { return "SelectorTransitionConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(destination, "m_Destination");
                t.Transfer(conditions, "m_ConditionConstantArray");
            }
        };
        // Wraps a single array so that a node can hold one list per child, each with its own
        // length.
        struct Neighbors
        {
            dynamic_array<uint32_t> neighbors;
            static const char* GetTypeString() { return "MotionNeighborList"; }
            template<class T>
            void Transfer(T& t) { t.Transfer(neighbors, "m_NeighborArray"); }
        };
        // The heaviest element of the stream: eight arrays per node, all of which are read
        // whatever the blend type. An empty one still has its length in the stream, so none may be
        // skipped.
        struct Node
        {
            uint32_t type = 0, x = ~0u, y = ~0u;
            dynamic_array<uint32_t> children;
            dynamic_array<float> thresholds;
            dynamic_array<Vector2f> positions;
            dynamic_array<float> magnitudes;
            dynamic_array<Vector2f> pairs;
            dynamic_array<float> pairMagnitudes;
            dynamic_array<Neighbors> neighbors;
            dynamic_array<uint32_t> directIDs;
            bool normalized = false;
            uint32_t clip = ~0u;
            float duration = 0, cycleOffset = 0;
            bool mirror = false;
            static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(type, "m_BlendType");
                t.Transfer(x, "m_BlendEventID");
                t.Transfer(y, "m_BlendEventYID");
                t.Transfer(children, "m_ChildIndices");
                t.Transfer(thresholds, "m_ChildThresholdArray");
                t.Transfer(positions, "m_ChildPositionArray");
                t.Transfer(magnitudes, "m_ChildMagnitudeArray");
                t.Transfer(pairs, "m_ChildPairVectorArray");
                t.Transfer(pairMagnitudes, "m_ChildPairAvgMagInvArray");
                t.Transfer(neighbors, "m_ChildNeighborListArray");
                t.Transfer(directIDs, "m_ChildBlendEventIDArray");
                t.Transfer(normalized, "m_NormalizedBlendValues");
                // One flag alone stands before the clip's number, so the padding has to be passed
                // here and again after the mirror flag at the end.
                t.Align();
                t.Transfer(clip, "m_ClipID");
                t.Transfer(duration, "m_Duration");
                t.Transfer(cycleOffset, "m_CycleOffset");
                t.Transfer(mirror, "m_Mirror");
                t.Align();
            }
        };
        struct Tree
        {
            dynamic_array<Node> nodes;
            static const char* GetTypeString() { return "BlendTreeConstant"; }
            template<class T>
            void Transfer(T& t) { t.Transfer(nodes, "m_NodeArray"); }
        };
        // Holds its transitions and its trees by value, so destroying a state also destroys every
        // nested array below it.
        struct State
        {
            dynamic_array<Transition> transitions;
            dynamic_array<int32_t> treeIndices;
            dynamic_array<Tree> trees;
            // Stands for eight consecutive 32-bit numbers of the engine's state. The benchmark
            // needs only their size and place in the stream, not separate names.
            uint32_t ids[8] = {};
            float speed = 1, cycleOffset = 0;
            bool flags[4] = {true, true, false, false};
            static const char* GetTypeString() { return "StateConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(transitions, "m_TransitionConstantArray");
                t.Transfer(treeIndices, "m_BlendTreeConstantIndexArray");
                t.Transfer(trees, "m_BlendTreeConstantArray");
                // All eight pass the same name, which works because the plain stream read goes by
                // order alone.
                for (uint32_t& id : ids)
                    t.Transfer(id, "id");
                t.Transfer(speed, "m_Speed");
                t.Transfer(cycleOffset, "m_CycleOffset");
                // The flags are read one by one as single bytes, and the Align after the loop
                // closes the state.
                for (bool& flag : flags)
                    t.Transfer(flag, "flag");
                t.Align();
            }
        };
        // Its transitions are the selector kind, with fewer fields than those of a state. Reading
        // the ordinary kind here would consume too many bytes.
        struct Selector
        {
            dynamic_array<SelectorTransition> transitions;
            uint32_t fullPath = 0;
            bool entry = false;
            static const char* GetTypeString() { return "SelectorStateConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(transitions, "m_TransitionConstantArray");
                t.Transfer(fullPath, "m_FullPathID");
                t.Transfer(entry, "m_IsEntry");
                t.Align();
            }
        };
        struct Machine
        {
            dynamic_array<State> states;
            // Uses the same element type as the transitions inside a state, but hangs directly on
            // the machine.
            dynamic_array<Transition> any;
            dynamic_array<Selector> selectors;
            uint32_t defaultState = 0, motionSets = 0;
            static const char* GetTypeString() { return "StateMachineConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(states, "m_StateConstantArray");
                t.Transfer(any, "m_AnyStateTransitionConstantArray");
                t.Transfer(selectors, "m_SelectorStateConstantArray");
                t.Transfer(defaultState, "m_DefaultState");
                t.Transfer(motionSets, "m_MotionSetCount");
            }
        };
        struct Layer
        {
            uint32_t machine = 0, motionSet = 0;
            // The body mask and the mask elements are the engine's own types, so both reads handle
            // these parts with the same transfer code.
            jorvane::HumanPoseMask body;
            dynamic_array<jorvane::SkeletonMaskElement> mask;
            uint32_t binding = 0;
            int32_t mode = 0;
            float weight = 0;
            bool ik = true, synced = false;
            static const char* GetTypeString() { return "LayerConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(machine, "m_StateMachineIndex");
                t.Transfer(motionSet, "m_StateMachineMotionSetIndex");
                t.Transfer(body, "m_BodyMask");
                t.Transfer(mask, "m_Data");
                t.Transfer(binding, "m_Binding");
                t.Transfer(mode, "(int&)m_LayerBlendingMode");
                t.Transfer(weight, "m_DefaultWeight");
                t.Transfer(ik, "m_IKPass");
                t.Transfer(synced, "m_SyncedLayerAffectsTiming");
                // The two flags above are the layer's last fields; the padding after them belongs
                // to this layer and must be consumed before the next one.
                t.Align();
            }
        };
        // Root of the heap copy. Layers name their machine by index, so the machines are kept once
        // here and not inside the layers.
        struct Controller
        {
            dynamic_array<Layer> layers;
            dynamic_array<Machine> machines;
            dynamic_array<jorvane::ValueConstant> values;
            dynamic_array<jorvane::float3> positions;
            dynamic_array<jorvane::float4> quaternions;
            dynamic_array<jorvane::float3> scales;
            dynamic_array<float> floats;
            dynamic_array<int32_t> ints;
            // The last array of the stream. If any earlier field were misread, its length would
            // most likely be wrong, which is why the fixture checks it.
            dynamic_array<bool> bools;
            static const char* GetTypeString() { return "ControllerConstant"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(layers, "m_LayerArray");
                t.Transfer(machines, "m_StateMachineArray");
                t.Transfer(values, "m_ValueArray");
                t.Transfer(positions, "m_PositionValues");
                t.Transfer(quaternions, "m_QuaternionValues");
                t.Transfer(scales, "m_ScaleValues");
                t.Transfer(floats, "m_FloatValues");
                t.Transfer(ints, "m_IntValues");
                t.Transfer(bools, "m_BoolValues");
                t.Align();
            }
        };
    }

    // Writes the controller to bytes once; every later read, of either kind, starts from this
    // unchanged stream.
    struct Fixture
    {
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
        uint32_t blobSize = 0;

        Fixture()
        {
            // Serves only to build the constant that is written out. After the constructor, the
            // bytes and the measured size are all that remains.
            jorvane::memory::ChainedAllocator source(4096, kMemAnimation);
            jorvane::ControllerConstant* constant = animationwriter::BuildLargeControllerConstant(source, kStates, kTransitions);
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            transfer.SetUserData(&source);
            transfer.Transfer(*constant, "Base");

            // The size a blob read takes, and both reads must see the same controller.
            jorvane::memory::ChainedAllocator probe(1 << 20, kMemAnimation);
            jorvane::ControllerConstant* read = Read(probe);
            heap::Controller heapRead;
            ReadHeap(heapRead);
            // The null test and the size tests come before the indexing that depends on them.
            // Reaching two conditions in the last state's fourth transition, and one bool at the
            // very end, shows that the heap structures kept in step with the stream.
            if (read == nullptr || read->m_StateMachineArray[0]->m_StateConstantCount != kStates || heapRead.machines.size() != 1 ||
                heapRead.machines[0].states.size() != kStates || heapRead.machines[0].states[kStates - 1].transitions[3].conditions.size() != 2 ||
                heapRead.bools.size() != 1)
            {
                std::fprintf(stderr, "the two reads disagree\n");
                std::abort();
            }
            // The distance from the root object to the allocator's cursor, including any alignment
            // gaps between. It is a true size only while the whole read fits in one block, hence
            // the probe's large first block of 1 MiB.
            blobSize = uint32_t(probe.GetCursor() - reinterpret_cast<uintptr_t>(read));
        }

        // The root and everything below it come from the caller's allocator, so the result lives
        // until that allocator is freed and must not be deleted by itself.
        jorvane::ControllerConstant* Read(jorvane::memory::ChainedAllocator& allocator) const
        {
            jorvane::ControllerConstant* constant = jorvane::NewBlobObject<jorvane::ControllerConstant>(&allocator, 8);
            // The bytes pass through the memory source, the cached reader and the stream adapter
            // into the transfer. ReadHeap sets up the same chain on each call, so this overhead
            // weighs equally on both sides.
            MemoryCacheReader source(bytes);
            CachedReader reader;
            reader.InitRead(source, 0, bytes.size());
            CachedTransferStreamReader input(reader);
            // Handing over the allocator is what sends the nested tables into the blob; ReadHeap
            // passes nullptr in its place.
            StreamReadTransfer transfer(input, 0, kMemTempAlloc, &allocator);
            transfer.Transfer(*constant, "Base");
            // Closes the read opened by InitRead while the source it reads from is still alive.
            reader.End();
            return constant;
        }

        // Fills an object that the caller owns. The arrays inside it allocate for themselves, so
        // releasing it is a matter of destroying that object.
        void ReadHeap(heap::Controller& controller) const
        {
            MemoryCacheReader source(bytes);
            CachedReader reader;
            reader.InitRead(source, 0, bytes.size());
            CachedTransferStreamReader input(reader);
            StreamReadTransfer transfer(input, 0, kMemTempAlloc, nullptr);
            transfer.Transfer(controller, "Base");
            reader.End();
        }
    };

    Fixture& GetFixture()
    {
        // Writing the stream, measuring the blob and comparing the two reads happen once, on the
        // first call, outside the timed loops.
        static Fixture fixture;
        return fixture;
    }

    void ControllerReadIntoReservedBlob(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        // Lives across the iterations, while its memory is reserved and released within each of
        // them.
        jorvane::memory::ChainedAllocator allocator(4096, kMemAnimation);
        for (auto _ : state)
        {
            // Must come before the read: with the measured size reserved up front, the tables need
            // not grow the allocator piece by piece.
            allocator.Reserve(fixture.blobSize);
            jorvane::ControllerConstant* constant = fixture.Read(allocator);
            benchmark::DoNotOptimize(constant);
            // Releases the root and all its tables in one call, with no walk through the states.
            // The constant is dangling from here on.
            allocator.FreeAll();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
    }
    BENCHMARK(ControllerReadIntoReservedBlob);

    void ControllerReadIntoDynamicArraysBaseline(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        for (auto _ : state)
        {
            // Allocated and deleted inside the loop, so that the baseline pays for its release
            // just as the blob read does.
            heap::Controller* controller = new heap::Controller();
            fixture.ReadHeap(*controller);
            benchmark::DoNotOptimize(controller);
            // Runs the destructors down through machines, states, transitions and trees, freeing
            // each array separately.
            delete controller;
        }
        // Counts the bytes of the stream rather than of the structures built from it, so both
        // benchmarks report the same amount per iteration.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
    }
    BENCHMARK(ControllerReadIntoDynamicArraysBaseline);
}

// The engine's read is named first and the baseline second; both strings must follow any renaming
// of the two functions.
int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "AnimatorController", "ControllerReadIntoReservedBlob", "ControllerReadIntoDynamicArraysBaseline", 1.5); }
