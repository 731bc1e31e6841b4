/*
 * Builds muscle clips whose curves are bound to transforms, properties and muscles, together with
 * the streamed words and bindings they need. Most Fill functions describe the values, list the
 * bindings and hand both to Install, which completes the description and stores it in the clip.
 * Values are numbered streamed first, then dense, then constant, and the bindings take them in
 * that same order, so the two lists must be kept in step. FillWalk does without Install and also
 * fills the clip's editable curves, events and bindings by hand.
 */
#include "Testing/AnimationWriter/ValueClipWriter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/LegacyClipWriter.h"

using namespace jorvane;

namespace animationwriter
{
    namespace
    {
        // The float's bit pattern, not its rounded value: 1.0f becomes 0x3F800000.
        uint32_t ValueWord(float f)
        {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            return w;
        }

        // Changes the description it is given, appending to its binding and perhaps filling its
        // deltas, so a description serves for one call.
        void Install(AnimationClip& clip, const char* name, MuscleClipDescription& d, std::vector<GenericBinding> bindings)
        {
            clip.SetName(name);
            const uint32_t total = d.streamedCurveCount + d.denseCurveCount + uint32_t(d.constants.size());
            // A plain one-to-one table: value i has id i and sits at index i.
            for (uint32_t i = 0; i < total; ++i)
                d.binding.push_back(ValueEntry{i, kFloatType, i});
            // Deltas given by the caller are kept as they are.
            if (d.deltas.empty())
            {
                // The constants' start and stop values are the constants.
                d.deltas.resize(total);
                // Constants are the last values, so they are counted back from the end:
                // FillThreeBones has 13 values, 6 of them constant, which start at index 7. The
                // entries before them keep their default delta.
                for (size_t k = 0; k < d.constants.size(); ++k)
                    d.deltas[total - d.constants.size() + k] = ValueDelta{d.constants[k], d.constants[k]};
            }
            SetMuscleConstant(clip, d);
            for (const GenericBinding& b : bindings)
                clip.GetBindingConstant().genericBindings.push_back(b);
        }
    }

    std::vector<uint32_t> LinearStreamWords(const std::vector<float>& values, const std::vector<float>& slopes)
    {
        // A frame opens with its time and its number of keys; a single frame at time 0 carries all
        // the curves.
        std::vector<uint32_t> words = {ValueWord(0.0f), uint32_t(values.size())};
        for (size_t i = 0; i < values.size(); ++i)
        {
            // Curve index, then cubic coefficients from the highest power down. With the first two
            // at zero the curve is value + slope * t. A missing slope counts as 0.
            const uint32_t key[5] = {uint32_t(i), ValueWord(0.0f), ValueWord(0.0f), ValueWord(i < slopes.size() ? slopes[i] : 0.0f), ValueWord(values[i])};
            words.insert(words.end(), key, key + 5);
        }
        // The bits of positive infinity: a closing frame with no keys, which no playback time
        // reaches. One curve thus takes 2 + 5 + 2 = 9 words.
        words.push_back(0x7F800000u);
        words.push_back(0);
        return words;
    }

    GenericBinding MakeBinding(const char* path, int32_t typeID, uint32_t attribute, uint8_t customType)
    {
        GenericBinding binding;
        binding.path = NameID(path);  // "" gives 0
        binding.attribute = attribute;
        binding.typeID = typeID;
        binding.customType = customType;
        return binding;
    }

    // The fourth argument depends on the attribute's type: after a name it is the script id, after
    // a number the custom type.
    GenericBinding MakeBinding(const char* path, int32_t typeID, const char* attribute, int32_t scriptID, uint8_t isPPtrCurve)
    {
        GenericBinding binding = MakeBinding(path, typeID, NameID(attribute));
        binding.script = PPtr<Object>(scriptID);
        binding.isPPtrCurve = isPPtrCurve;
        return binding;
    }

    void FillThreeBones(AnimationClip& clip)
    {
        MuscleClipDescription d;
        d.streamedCurveCount = 7;
        // The first three curves are a position whose x rises by 1 per second, the last four an
        // identity rotation.
        d.streamedWords = LinearStreamWords({1, 2, 3, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0});
        d.constants = {90, 0, 0, 1, 2, 3};
        // Attribute 2 takes four values and 1, 3 and 4 take three each: 3 + 4 + 3 + 3 gives the 7
        // streamed and 6 constant values.
        Install(clip, "ThreeBones", d,
                {MakeBinding("A", ClassID::Transform, 1u), MakeBinding("A/B", ClassID::Transform, 2u), MakeBinding("A/B/C", ClassID::Transform, 4u, 0),
                 MakeBinding("A", ClassID::Transform, 3u)});
    }

    void FillProps(AnimationClip& clip, int32_t scriptID, int32_t mappedObjectID)
    {
        MuscleClipDescription d;
        // One value for each of the nine bindings below, in order: "speed" is 0.5, the light's
        // intensity 3. Adding a binding in the middle means adding its value at the same place.
        d.constants = {0.5f, 1.0f, 2.0f, 1.0f, 0.25f, 0.0f, 1.0f, 0.0f, 3.0f};
        GenericBinding mode = MakeBinding("", ClassID::MonoBehaviour, "mode", scriptID);
        mode.isDiscrete = 1;
        Install(clip, "Props", d,
                {MakeBinding("", ClassID::MonoBehaviour, "speed", scriptID), MakeBinding("", ClassID::MonoBehaviour, "enabled", scriptID),
                 MakeBinding("", ClassID::MonoBehaviour, "count", scriptID), mode, MakeBinding("", ClassID::MonoBehaviour, "settings.speed", scriptID),
                 MakeBinding("", ClassID::MonoBehaviour, "target", scriptID, 1), MakeBinding("", ClassID::GameObject, "m_IsActive"),
                 MakeBinding("A", ClassID::GameObject, "m_IsActive"), MakeBinding("", ClassID::Light, "m_Intensity")});
        // "target" is the one object curve; its constant 0 is the index of this entry.
        clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(mappedObjectID));
    }

    void FillConstantPosition(AnimationClip& clip, float x)
    {
        MuscleClipDescription d;
        d.constants = {x, 0.0f, 0.0f};
        Install(clip, "ConstantPosition", d, {MakeBinding("A", ClassID::Transform, 1u)});
    }

    void FillMuscleCurve(AnimationClip& clip)
    {
        MuscleClipDescription d;
        d.streamedCurveCount = 1;
        d.streamedWords = LinearStreamWords({0.5f}, {0.0f});
        d.constants = {0.75f};
        // Slot 20 reads value 0, the streamed 0.5. The constant 0.75, value 1, has no slot and is
        // reached only through its "GravityWeight" binding.
        d.indices = {{20, 0}};
        Install(clip, "Muscles", d, {MakeBinding("", ClassID::Animator, 20u, 8), MakeBinding("", ClassID::Animator, "GravityWeight")});
    }

    void FillConstantRotations(AnimationClip& clip, const char* name, const std::vector<std::string>& paths,
                               const std::vector<std::vector<float>>& rotations, float length, bool loop)
    {
        MuscleClipDescription d;
        std::vector<GenericBinding> bindings;
        // Stops at the shorter list, so a path without a rotation gets neither values nor a
        // binding.
        for (size_t i = 0; i < paths.size() && i < rotations.size(); ++i)
        {
            // Pushes four values however short the rotation is; fewer would shift the values of
            // the bindings after it.
            for (size_t k = 0; k < 4; ++k)
                d.constants.push_back(k < rotations[i].size() ? rotations[i][k] : 0.0f);
            bindings.push_back(MakeBinding(paths[i].c_str(), ClassID::Transform, 2u));
        }
        d.stopTime = length;
        d.loopTime = loop;
        Install(clip, name, d, bindings);
    }

    void FillStreamedPoses(AnimationClip& clip, const char* name, const std::vector<std::string>& paths, const std::vector<const AnimationCurve*>& curves,
                           float length, bool loop)
    {
        MuscleClipDescription d;
        d.streamedWords = BakeStreamedWords(curves);
        // Each path below takes seven curves, three for the position and four for the rotation, so
        // the curves must come in that order, seven per path.
        d.streamedCurveCount = uint32_t(curves.size());
        d.stopTime = length;
        d.loopTime = loop;
        std::vector<GenericBinding> bindings;
        for (const std::string& path : paths)
        {
            bindings.push_back(MakeBinding(path.c_str(), ClassID::Transform, 1u));
            bindings.push_back(MakeBinding(path.c_str(), ClassID::Transform, 2u));
        }
        Install(clip, name, d, bindings);
    }

    void FillCharacterClips(AnimationClip& idle, AnimationClip& bend)
    {
        const std::vector<float> straight = {0.0f, 0.0f, 0.0f, 1.0f};
        FillConstantRotations(idle, "CharacterIdle", {"Bone0", "Bone0/Bone1", "Bone0/Bone1/Bone2"}, {straight, straight, straight}, 1.0f, true);
        // Half of 45 degrees.
        const float half = 0.39269908f;
        const std::vector<float> bent = {0.0f, 0.0f, std::sin(half), std::cos(half)};
        // Both turns are local and add up along the chain: Bone2 ends up 90 degrees from Bone0,
        // which this clip doesn't animate.
        FillConstantRotations(bend, "CharacterBend", {"Bone0/Bone1", "Bone0/Bone1/Bone2"}, {bent, bent}, 1.0f, false);
        EventDescription event;
        event.time = 0.0f;
        event.function = "OnBendEvent";
        event.intParameter = 7;
        AddEvent(bend, event);
    }

    MuscleClipDescription DenseThirtyFrames()
    {
        MuscleClipDescription d;
        d.denseFrameCount = 30;
        d.denseCurveCount = 1;
        d.denseSampleRate = 30.0f;
        d.denseBeginTime = 0.0f;
        // Sample k is k at time k / 30, so the value is 30 * t: 15 at half a second. The last
        // sample, 29, lies at 29/30 s, just short of one second.
        for (int k = 0; k < 30; ++k)
            d.denseSamples.push_back(float(k));
        // Written out because this description is returned as it is and doesn't go through
        // Install.
        d.binding = {{0, kFloatType, 0}};
        return d;
    }

    void FillWalk(AnimationClip& target, bool compressed)
    {
        AnimationClip* clip = &target;
        clip->SetName("Walk");
        clip->SetCompressed(compressed);
        clip->SetWrapMode(2);
        clip->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        QuaternionCurve rotation;
        rotation.path = "hips";
        std::vector<AnimationCurveQuat::Keyframe> rotationKeys;
        for (float t : {0.0f, 0.5f, 1.0f})
            rotationKeys.push_back(AnimationCurveQuat::Keyframe(t, Quaternionf(0, 0, 0, 1)));
        rotation.curve.Assign(rotationKeys.data(), rotationKeys.data() + rotationKeys.size());
        clip->GetRotationCurves().push_back(rotation);
        Vector3Curve position;
        position.path = "hips";
        AnimationCurveVec3::Keyframe key(0.25f, Vector3f(1, 2, 3));
        position.curve.Assign(&key, &key + 1);
        clip->GetPositionCurves().push_back(position);
        // The same curve, path and single key serve for position, angles and scale.
        clip->GetEulerCurves().push_back(position);
        clip->GetScaleCurves().push_back(position);
        FloatCurve animator;
        animator.attribute = "RootT.x";
        animator.classID = TYPEOF(Animator);
        (void)animator.curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
        (void)animator.curve.AddKey(AnimationCurve::Keyframe(1.0f, 2.0f));
        clip->GetFloatCurves().push_back(animator);
        // A copy, so it starts with the two keys of "RootT.x"; only the attribute, class and
        // script are changed.
        FloatCurve scripted = animator;
        scripted.attribute = "speed";
        scripted.classID = TYPEOF(MonoBehaviour);
        // The clip stands in for the script, and below for the sprite and the mapped object, so
        // its references need no other object to exist.
        scripted.script.instanceID = clip->GetInstanceID();
        clip->GetFloatCurves().push_back(scripted);
        PPtrCurve objects;
        objects.attribute = "m_Sprite";
        objects.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>(clip)});
        clip->GetPPtrCurves().push_back(objects);
        for (float t : {0.0f, 0.5f})
        {
            AnimationEvent event;
            event.time = t;
            event.functionName = "Step";
            event.data = "left";
            event.floatParameter = t + 1.0f;
            event.intParameter = 3;
            clip->GetEvents().push_back(event);
        }
        GenericBinding binding;
        binding.path = 11;
        binding.attribute = 22;
        binding.typeID = 95;
        binding.customType = 8;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        // The second binding differs from the first only in this flag.
        binding.isPPtrCurve = 1;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        clip->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(clip));
        MuscleClipDescription d;
        d.streamedCurveCount = 1;
        // The layout of LinearStreamWords by hand: time 0, one key, curve 0 with four zero
        // coefficients, then the closing frame.
        d.streamedWords = {0, 1, 0, 0, 0, 0, 0, 0x7F800000u, 0};
        d.constants = {4.0f};
        // Here ids and indices differ: id 5 is the streamed value 0, id 6 the constant 4.
        d.binding = {{5, kFloatType, 0}, {6, kFloatType, 1}};
        d.stopTime = 1.0f;
        SetMuscleConstant(*clip, d);
    }
}
