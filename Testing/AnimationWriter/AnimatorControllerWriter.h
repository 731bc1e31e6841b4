#pragma once
// Fills animator controller assets for tests and content (nothing in the engine authors controllers).
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimatorController.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

namespace animationwriter
{
    // The byte size of the constant's streamed form (the controller's stored blob size).
    uint32_t StreamedConstantSize(jorvane::ControllerConstant& constant, jorvane::memory::Allocator& allocator);

    // Installs the constant, built in the controller's allocator, with its streamed size.
    void InstallConstant(jorvane::AnimatorController& controller, jorvane::ControllerConstant& constant);

    // Adds the names to the name table under their ids.
    void AddNames(jorvane::AnimatorController& controller, std::initializer_list<const char*> names);

    // "Player": the constant of BuildPlayerControllerConstant, the names of its layers, states and
    // parameters, the two clips it plays (instance ids), one behaviour with a range for "Jump", and
    // single-threaded evaluation.
    void FillPlayerController(jorvane::AnimatorController& controller, int32_t clip0, int32_t clip1, int32_t behaviour);

    // "Layered": the constant of BuildLayeredControllerConstant playing the clip (instance id) on
    // every layer.
    void FillLayeredController(jorvane::AnimatorController& controller, int32_t clip, uint32_t layerCount, uint32_t ikLayer);

    // "SampleController": the constant of BuildSampleControllerConstant playing the clip (instance id)
    // with the names of its layer, states and trigger.
    void FillSampleController(jorvane::AnimatorController& controller, int32_t clip);

    // "CharacterController": the constant of BuildCharacterControllerConstant over the two clips
    // (instance ids: the idle clip, then the bend clip) with the names of its layer, states and
    // trigger.
    void FillCharacterController(jorvane::AnimatorController& controller, int32_t idleClip, int32_t bendClip, float duration = 0.0f,
                                 bool bendLoops = false);

    // A controller named `name` of BuildTriggerStatesControllerConstant: state i plays clip i of
    // `clips` (instance ids; its length from `lengths`), with the names of its layer, states and
    // triggers.
    void FillTriggerStatesController(jorvane::AnimatorController& controller, const char* name, const std::vector<TriggerState>& states,
                                     const std::vector<int32_t>& clips, const std::vector<float>& lengths, uint32_t defaultState, float blend);
}
