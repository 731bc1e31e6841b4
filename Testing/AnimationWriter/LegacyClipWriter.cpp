/*
 * Fills a legacy clip's curve and event lists directly, then wakes the clip. The Add functions
 * each append one entry, and the curve ones share AssignLinear, which sets the key slopes so that
 * the curve runs straight between keys. FinishLegacyClip comes last, when the curves and events
 * are in place; FillSlideClips shows the whole sequence.
 */
#include "Testing/AnimationWriter/LegacyClipWriter.h"

namespace animationwriter
{
    namespace
    {
        // Straight lines between neighbouring keys.
        template<class T>
        void AssignLinear(AnimationCurveTpl<T>& curve, const std::vector<std::pair<float, T>>& values)
        {
            std::vector<KeyframeTpl<T>> keys;
            for (const auto& value : values)
                keys.push_back(KeyframeTpl<T>(value.first, value.second));
            // Written as i + 1 < size so that an empty list doesn't wrap around; with no key or a
            // single one there is no segment and no slope to set.
            for (size_t i = 0; i + 1 < keys.size(); ++i)
            {
                // A divisor below, so key times must strictly ascend.
                const float dt = keys[i + 1].time - keys[i].time;
                // Change per second, component by component, also for quaternions. SlideRight goes
                // from x -1 to 1 in one second, a slope of 2.
                const T slope = (keys[i + 1].value - keys[i].value) * (1.0f / dt);
                // Both ends of a segment get the same slope, which reduces the cubic between them
                // to a line. An inner key may have different slopes on its two sides, giving a
                // corner.
                keys[i].outSlope = slope;
                keys[i + 1].inSlope = slope;
            }
            curve.Assign(keys.data(), keys.data() + keys.size());
        }

        void AddVectorCurve(dynamic_array<jorvane::Vector3Curve>& curves, const char* path, const std::vector<std::pair<float, Vector3f>>& keys)
        {
            jorvane::Vector3Curve& curve = curves.emplace_back();
            curve.path = path;
            AssignLinear(curve.curve, keys);
        }
    }

    void AddPositionCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys)
    {
        AddVectorCurve(clip.GetPositionCurves(), path, keys);
    }

    void AddScaleCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys)
    {
        AddVectorCurve(clip.GetScaleCurves(), path, keys);
    }

    void AddEulerCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Vector3f>>& keys)
    {
        AddVectorCurve(clip.GetEulerCurves(), path, keys);
    }

    void AddRotationCurve(jorvane::AnimationClip& clip, const char* path, const std::vector<std::pair<float, Quaternionf>>& keys)
    {
        QuaternionCurve& curve = clip.GetRotationCurves().emplace_back();
        curve.path = path;
        AssignLinear(curve.curve, keys);
    }

    void AddFloatCurve(jorvane::AnimationClip& clip, const char* path, const TypeRecord* type, const char* attribute,
                       const std::vector<std::pair<float, float>>& keys, int32_t scriptID)
    {
        jorvane::FloatCurve& curve = clip.GetFloatCurves().emplace_back();
        curve.path = path;
        curve.attribute = attribute;
        curve.classID = type;
        // Tells apart scripts of the same class; the default 0 refers to none.
        curve.script.instanceID = scriptID;
        AssignLinear(curve.curve, keys);
    }

    void AddEvent(jorvane::AnimationClip& clip, const EventDescription& description)
    {
        jorvane::AnimationEvent& event = clip.GetEvents().emplace_back();
        event.time = description.time;
        event.functionName = description.function;
        event.data = description.stringParameter;
        event.floatParameter = description.floatParameter;
        event.intParameter = description.intParameter;
        event.objectReferenceParameter = PPtr<Object>(description.objectReference);
    }

    void FinishLegacyClip(jorvane::AnimationClip& clip, int32_t wrapMode, bool legacy)
    {
        // The mark and the wrap mode are set before the wake-up, so that it sees their final
        // values.
        clip.SetLegacy(legacy);
        clip.SetWrapMode(wrapMode);
        clip.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
}

namespace animationwriter
{
    void FillSlideClips(jorvane::AnimationClip& slideRight, jorvane::AnimationClip& slideUp)
    {
        slideRight.SetName("SlideRight");
        AddPositionCurve(slideRight, "", {{0.0f, Vector3f(-1, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}});
        AddEvent(slideRight, EventDescription{0.5f, "OnSlideEvent", "half"});
        FinishLegacyClip(slideRight, 8);
        slideUp.SetName("SlideUp");
        // A position curve drives all three axes, so x is repeated as -1 in both keys to keep it
        // still while y rises.
        AddPositionCurve(slideUp, "", {{0.0f, Vector3f(-1, 0, 0)}, {1.0f, Vector3f(-1, 1, 0)}});
        FinishLegacyClip(slideUp, 1);
    }
}
