#include "Testing/AnimationWriter/ValueClipWriter.h"

#include <cstring>

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/CRC32.h"

using namespace jorvane;

namespace animationwriter
{
    namespace
    {
        uint32_t Word(float f)
        {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            return w;
        }
        uint32_t Hash(const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); }

        void Install(AnimationClip& clip, const char* name, MuscleClipDescription& d, std::vector<GenericBinding> bindings)
        {
            clip.SetName(name);
            const uint32_t total = d.streamedCurveCount + d.denseCurveCount + uint32_t(d.constants.size());
            for (uint32_t i = 0; i < total; ++i)
                d.binding.push_back(ValueEntry{i, kFloatType, i});
            if (d.deltas.empty())
            {
                // The constants' start and stop values are the constants.
                d.deltas.resize(total);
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
        std::vector<uint32_t> words = {Word(0.0f), uint32_t(values.size())};
        for (size_t i = 0; i < values.size(); ++i)
        {
            const uint32_t key[5] = {uint32_t(i), Word(0.0f), Word(0.0f), Word(i < slopes.size() ? slopes[i] : 0.0f), Word(values[i])};
            words.insert(words.end(), key, key + 5);
        }
        words.push_back(0x7F800000u);
        words.push_back(0);
        return words;
    }

    GenericBinding MakeBinding(const char* path, int32_t typeID, uint32_t attribute, uint8_t customType)
    {
        GenericBinding binding;
        binding.path = *path == '\0' ? 0 : Hash(path);
        binding.attribute = attribute;
        binding.typeID = typeID;
        binding.customType = customType;
        return binding;
    }

    GenericBinding MakeBinding(const char* path, int32_t typeID, const char* attribute, int32_t scriptID, uint8_t isPPtrCurve)
    {
        GenericBinding binding = MakeBinding(path, typeID, Hash(attribute));
        binding.script = PPtr<Object>(scriptID);
        binding.isPPtrCurve = isPPtrCurve;
        return binding;
    }

    void FillThreeBones(AnimationClip& clip)
    {
        MuscleClipDescription d;
        d.streamedCurveCount = 7;
        d.streamedWords = LinearStreamWords({1, 2, 3, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0});
        d.constants = {90, 0, 0, 1, 2, 3};
        Install(clip, "ThreeBones", d,
                {MakeBinding("A", ClassID::Transform, 1u), MakeBinding("A/B", ClassID::Transform, 2u), MakeBinding("A/B/C", ClassID::Transform, 4u, 0),
                 MakeBinding("A", ClassID::Transform, 3u)});
    }

    void FillProps(AnimationClip& clip, int32_t scriptID, int32_t mappedObjectID)
    {
        MuscleClipDescription d;
        d.constants = {0.5f, 1.0f, 2.0f, 1.0f, 0.25f, 0.0f, 1.0f, 0.0f, 3.0f};
        GenericBinding mode = MakeBinding("", ClassID::MonoBehaviour, "mode", scriptID);
        mode.isDiscrete = 1;
        Install(clip, "Props", d,
                {MakeBinding("", ClassID::MonoBehaviour, "speed", scriptID), MakeBinding("", ClassID::MonoBehaviour, "enabled", scriptID),
                 MakeBinding("", ClassID::MonoBehaviour, "count", scriptID), mode, MakeBinding("", ClassID::MonoBehaviour, "settings.speed", scriptID),
                 MakeBinding("", ClassID::MonoBehaviour, "target", scriptID, 1), MakeBinding("", ClassID::GameObject, "m_IsActive"),
                 MakeBinding("A", ClassID::GameObject, "m_IsActive"), MakeBinding("", ClassID::Light, "m_Intensity")});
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
        d.indices = {{20, 0}};
        Install(clip, "Muscles", d, {MakeBinding("", ClassID::Animator, 20u, 8), MakeBinding("", ClassID::Animator, "GravityWeight")});
    }

    MuscleClipDescription DenseThirtyFrames()
    {
        MuscleClipDescription d;
        d.denseFrameCount = 30;
        d.denseCurveCount = 1;
        d.denseSampleRate = 30.0f;
        d.denseBeginTime = 0.0f;
        for (int k = 0; k < 30; ++k)
            d.denseSamples.push_back(float(k));
        d.binding = {{0, kFloatType, 0}};
        return d;
    }
}
