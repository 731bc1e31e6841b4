/*
 * Bakes curves into a flat stream of 32-bit words and lays a muscle clip constant out in a blob
 * allocator. A description gathers the baked words and the other clip data; the constant is built
 * from it by linking a few fixed objects and copying the arrays in, with a running byte total
 * returned beside it. That pair is then installed on the clip. The sample filler runs this whole
 * path for one curve, then adds the matching binding and an event.
 */
#include "Testing/AnimationWriter/AnimationClipWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace animationwriter
{
    using namespace jorvane;

    namespace
    {
        // Copies the bits, not the number, so a float travels in the word stream unchanged: 1.0f
        // becomes 0x3F800000.
        uint32_t FloatWord(float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            return word;
        }

        // Copies the values into the allocator, sets count and pointer and adds the element bytes
        // to used. Empty input only sets count to 0: the pointer stays as it was and nothing is
        // allocated.
        template<class T>
        T* Array(memory::ChainedAllocator& allocator, uint32_t& count, OffsetPtr<T>& pointer, const std::vector<T>& values, uint64_t& used)
        {
            count = uint32_t(values.size());
            if (values.empty())
                return nullptr;
            T* storage = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), alignof(T)));
            std::copy(values.begin(), values.end(), storage);
            pointer = storage;
            used += values.size() * sizeof(T);
            return storage;
        }
    }

    // Each frame is a time word, a key count and five words per key (curve index, four
    // coefficients). One curve with keys at 0 and 2 gives 7 + 7 words and 2 for the closing frame,
    // 16 in all.
    std::vector<uint32_t> BakeStreamedWords(const std::vector<const AnimationCurve*>& curves)
    {
        std::vector<float> times;
        for (const AnimationCurve* curve : curves)
            for (int k = 0; k < curve->GetKeyCount(); ++k)
                times.push_back(curve->GetKey(k).time);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        std::vector<uint32_t> words;
        // Each curve's next unbaked key. It moves at most one key per frame, so a curve's key
        // times must ascend without repeats.
        std::vector<int> next(curves.size(), 0);
        for (float time : times)
        {
            const size_t frame = words.size();
            words.push_back(FloatWord(time));
            words.push_back(0);
            for (size_t c = 0; c < curves.size(); ++c)
            {
                const AnimationCurve& curve = *curves[c];
                // Exact comparison works because the frame times are copies of the key times.
                if (next[c] >= curve.GetKeyCount() || curve.GetKey(next[c]).time != time)
                    continue;
                const int k = next[c]++;
                // The last key has no segment after it; a cubic with only the constant term set
                // holds its value.
                float coefficients[4] = {0.0f, 0.0f, 0.0f, curve.GetKey(k).value};
                if (k + 1 < curve.GetKeyCount())
                {
                    AnimationCurve::Cache cache;
                    curve.BuildSegmentCache(cache, k, k + 1, 0.0f);
                    for (int i = 0; i < 4; ++i)
                        coefficients[i] = cache.coeff[i];
                }
                words.push_back(uint32_t(c));
                for (float coefficient : coefficients)
                    words.push_back(FloatWord(coefficient));
                // The count is reached by index because push_back may move the words.
                ++words[frame + 1];
            }
        }
        words.push_back(FloatWord(std::numeric_limits<float>::infinity()));
        words.push_back(0);
        return words;
    }

    std::pair<ClipMuscleConstant*, uint32_t> BuildMuscleConstant(memory::ChainedAllocator& allocator, const MuscleClipDescription& d)
    {
        uint64_t used = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant);
        ClipMuscleConstant* constant = NewBlobObject<ClipMuscleConstant>(&allocator, 16);
        Clip* clip = NewBlobObject<Clip>(&allocator, 8);
        constant->m_Clip = clip;
        Array(allocator, clip->m_StreamedClip.dataSize, clip->m_StreamedClip.data, d.streamedWords, used);
        clip->m_StreamedClip.curveCount = d.streamedCurveCount;
        clip->m_DenseClip.m_FrameCount = d.denseFrameCount;
        clip->m_DenseClip.m_CurveCount = d.denseCurveCount;
        clip->m_DenseClip.m_SampleRate = d.denseSampleRate;
        clip->m_DenseClip.m_BeginTime = d.denseBeginTime;
        Array(allocator, clip->m_DenseClip.m_SampleArraySize, clip->m_DenseClip.m_SampleArray, d.denseSamples, used);
        Array(allocator, clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data, d.constants, used);
        ValueArrayConstant* binding = NewBlobObject<ValueArrayConstant>(&allocator, 8);
        clip->m_Binding = binding;
        std::vector<ValueConstant> entries;
        for (const ValueEntry& e : d.binding)
            entries.push_back(ValueConstant{e.id, e.type, e.index});
        Array(allocator, binding->m_Count, binding->m_ValueArray, entries, used);
        // Taken from the clip itself, hence only after its streamed, dense and constant parts are
        // set; the deltas are then padded or cut to this number.
        const uint32_t curves = ClipGetCurveCount(*clip);
        std::vector<ValueDelta> deltas = d.deltas;
        deltas.resize(curves);
        Array(allocator, constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta, deltas, used);
        Array(allocator, constant->m_ValueArrayReferencePoseCount, constant->m_ValueArrayReferencePose, d.referencePose, used);
        // Each first must be a valid m_IndexArray slot; a repeated slot keeps its last value.
        for (const auto& index : d.indices)
            constant->m_IndexArray[index.first] = index.second;
        constant->m_StartTime = d.startTime;
        constant->m_StopTime = d.stopTime;
        constant->m_LoopTime = d.loopTime;
        constant->m_LoopBlend = d.loopBlend;
        constant->m_AverageAngularSpeed = d.averageAngularSpeed;
        constant->m_AverageSpeed = d.averageSpeed;
        return std::make_pair(constant, uint32_t(used));
    }

    void SetMuscleConstant(AnimationClip& clip, const MuscleClipDescription& description)
    {
        const std::pair<ClipMuscleConstant*, uint32_t> built = BuildMuscleConstant(clip.GetClipAllocator(), description);
        clip.SetMuscleConstant(built.first, built.second);
    }

    void FillSampleSpin(AnimationClip& clip)
    {
        clip.SetName("SampleSpin");
        AnimationCurve spin;
        (void)spin.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
        (void)spin.AddKey(AnimationCurve::Keyframe(2.0f, 360.0f));
        // Needs both keys in place and must precede baking: the slope is 360 / 2 = 180 degrees per
        // second.
        spin.SetLinearTangents();
        MuscleClipDescription description;
        description.streamedWords = BakeStreamedWords({&spin});
        description.streamedCurveCount = 1;
        // The same id is the attribute of the generic binding below; change both together.
        description.binding.push_back(ValueEntry{0x5350494Eu, kFloatType, 0});
        description.deltas.push_back(ValueDelta{0.0f, 360.0f});
        description.startTime = 0.0f;
        description.stopTime = 2.0f;
        description.loopTime = true;
        SetMuscleConstant(clip, description);
        GenericBinding binding;
        binding.path = 0;
        binding.attribute = 0x5350494Eu;
        clip.GetBindingConstant().genericBindings.push_back(binding);
        AnimationEvent event;
        event.time = 1.0f;
        event.functionName = "OnSpin";
        clip.GetEvents().push_back(event);
    }
}
