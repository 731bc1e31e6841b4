#pragma once
// Builds compiled controller constants in a controller's blob allocator for tests, content and
// benchmarks (nothing in the engine compiles controllers).
#include <cstdint>
#include <vector>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace animationwriter
{
    // The id of a name: the CRC-32 of its bytes.
    uint32_t NameID(const char* text);

    // "Player": two layers (the second additive, with a body mask and a two-entry skeleton mask) on one
    // machine of three states "Idle", "Run" (a 1D blend tree: one inner node over two leaves playing
    // clips 0 and 1, thresholds 0 and 1 on "Speed") and "Jump"; an any-state transition to "Jump" on the
    // trigger "Jump"; an entry selector whose two routes lead to "Run" when "Grounded" holds and else to
    // "Idle"; the parameters "Speed" (float 0.5), "Grounded" (bool true), "Jump" (trigger) and "Lives"
    // (int 3).
    jorvane::ControllerConstant* BuildPlayerControllerConstant(jorvane::memory::Allocator& allocator);

    // "SampleController": one layer of one machine, "Idle" (no motion) and "Spin" (a looping leaf of
    // clip 0), "Idle" going to "Spin" when the trigger "Go" is set.
    jorvane::ControllerConstant* BuildSampleControllerConstant(jorvane::memory::Allocator& allocator);

    // "CharacterController": one layer of one machine, "Idle" (the default state, a looping leaf of clip
    // 0) going to "Bend" (a leaf of clip 1, looping when asked) when the trigger "Bend" is set, without
    // exit time, over a fixed duration of `duration` seconds.
    jorvane::ControllerConstant* BuildCharacterControllerConstant(jorvane::memory::Allocator& allocator, float duration, bool bendLoops);

    // One state of a trigger-driven machine (BuildTriggerStatesControllerConstant).
    struct TriggerState
    {
        const char* name;
        int32_t clip;            // -1: no motion
        bool loops;
        const char* trigger;     // reached from any state (itself too) when set; null: by no trigger
        int32_t next;            // at the end of its clip it goes to that state; -1: it stays
    };
    // One layer of one machine of the states in order, `defaultState` the default; each trigger's
    // transition blends over `blend` seconds without exit time, each end transition over `blend`
    // seconds from normalised time 1 - `blend` / its clip's length (`lengths`, one per state). The
    // parameters are the states' triggers in order.
    jorvane::ControllerConstant* BuildTriggerStatesControllerConstant(jorvane::memory::Allocator& allocator, const std::vector<TriggerState>& states,
                                                                      const std::vector<float>& lengths, uint32_t defaultState, float blend);

    // `layerCount` layers of weight 1, each with a machine of its own holding one state "Idle" that
    // plays clip 0 in a loop; only layer `ikLayer` has its IK pass.
    jorvane::ControllerConstant* BuildLayeredControllerConstant(jorvane::memory::Allocator& allocator, uint32_t layerCount, uint32_t ikLayer);
    // The benchmark's controller: `stateCount` states, each with `transitionsPerState` transitions of
    // two conditions and a three-node 1D blend tree.
    jorvane::ControllerConstant* BuildLargeControllerConstant(jorvane::memory::Allocator& allocator, uint32_t stateCount, uint32_t transitionsPerState);

    // Three layers: layer 0 runs machine 0 ("Walk", going to "Run" on the trigger "Go" in 0.25);
    // layer 1 is synced to it (motion set 1, weight 0.5, additive, affecting the timing as asked; Walk
    // plays clip 1 there, Run nothing); layer 2 runs machine 1 ("Wave", clip 1) with its IK pass. Every
    // state loops, tagged "Tagged", one leaf per tree. Parameters: "Go" (trigger), "Flag" (bool),
    // "Speed" (float 0.5) and "Count" (int 3).
    jorvane::ControllerConstant* BuildThreeLayerControllerConstant(jorvane::memory::Allocator& allocator, bool syncedTiming);
}
