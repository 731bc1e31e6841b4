#pragma once
// Builds baked animation data for tests, content and benchmarks: streamed key words from curves (each
// segment's cubic as the curve's segment cache holds it) and muscle clip constants laid out in a
// clip's blob allocator. Nothing in the engine bakes clips; this exists so that stored clips can be
// made.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Math/AnimationCurve.h"

namespace animationwriter
{
    // One frame per distinct key time of the curves, in ascending time: every curve with a key at that
    // time gets the cubic of its segment from that key (the last key holds its value), then a final
    // frame without keys at +infinity, past every sample time.
    std::vector<uint32_t> BakeStreamedWords(const std::vector<const AnimationCurve*>& curves);

    struct ValueEntry
    {
        uint32_t id;
        uint32_t type;
        uint32_t index;
    };

    // What a muscle clip constant holds; the deltas are filled from the curves' start and stop values
    // (0 where not given).
    struct MuscleClipDescription
    {
        std::vector<uint32_t> streamedWords;
        uint32_t streamedCurveCount = 0;
        int32_t denseFrameCount = 0;
        uint32_t denseCurveCount = 0;
        float denseSampleRate = 0.0f;
        float denseBeginTime = 0.0f;
        std::vector<float> denseSamples;
        std::vector<float> constants;
        std::vector<ValueEntry> binding;
        std::vector<jorvane::ValueDelta> deltas;      // one per curve; empty: all zero
        std::vector<float> referencePose;            // empty or one per curve
        std::vector<std::pair<int, int32_t>> indices; // (muscle curve, curve index)
        float startTime = 0.0f;
        float stopTime = 1.0f;
        bool loopTime = false;
        bool loopBlend = false;
        float averageAngularSpeed = 0.0f;
        jorvane::float3 averageSpeed;
    };

    // The constant in the allocator; the answer's second is the bytes it took (its blob size).
    std::pair<jorvane::ClipMuscleConstant*, uint32_t> BuildMuscleConstant(jorvane::memory::ChainedAllocator& allocator,
                                                                           const MuscleClipDescription& description);
    // Builds the constant in the clip's own allocator and installs it.
    void SetMuscleConstant(jorvane::AnimationClip& clip, const MuscleClipDescription& description);

    // "SampleSpin": 2 seconds, one streamed curve (a spin angle from 0 to 360 degrees), an event
    // "OnSpin" at 1.
    void FillSampleSpin(jorvane::AnimationClip& clip);
}
