#pragma once
// Builds legacy animation clips for tests, content and benchmarks: curves with straight-line keys on
// transform paths and properties, events, the wrap mode, and the legacy mark. Keys are (time, value)
// pairs; a curve between two keys runs linearly, a single key holds its value.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct TypeRecord;

namespace animationwriter
{
    void AddPositionCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys);
    void AddScaleCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys);
    // Degrees.
    void AddEulerCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys);
    void AddRotationCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Quaternionf>>& keys);
    // A property curve of the class (a script's field with the script's instance id).
    void AddFloatCurve(jorvane::AnimationClip& clip, const char* path, const TypeRecord* type, const char* attribute,
                       const std::vector<std::pair<float, float>>& keys, int32_t scriptID = 0);

    struct EventDescription
    {
        float time = 0.0f;
        const char* function = "";
        const char* stringParameter = "";
        float floatParameter = 0.0f;
        int32_t intParameter = 0;
        int32_t objectReference = 0;
    };
    // Appended in order: give them in ascending time.
    void AddEvent(jorvane::AnimationClip& clip, const EventDescription& event);

    // The legacy animation sample's clips: "SlideRight" (1 s, the root's x from -1 to 1, ClampForever,
    // the event "OnSlideEvent" at 0.5 with the string "half") and "SlideUp" (1 s, y from 0 to 1 at
    // x -1, Once).
    void FillSlideClips(jorvane::AnimationClip& slideRight, jorvane::AnimationClip& slideUp);

    // Marks the clip legacy with the wrap mode and wakes it, so that its time range is computed.
    void FinishLegacyClip(jorvane::AnimationClip& clip, int32_t wrapMode = 0, bool legacy = true);
}
