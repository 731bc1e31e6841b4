/*
 * Checks muscle clip data and samples a clip at a given time into a flat array of floats. Sampling
 * joins three sources in a fixed order: streamed cubic keys, dense rows blended linearly, then
 * constants. The streamed part is stateful: a seek moves a cursor through the key stream and
 * caches the current key of each curve, and evaluation reads that cache, so the seek has to come
 * first. The dense and constant parts depend on the clip and the time alone. Validation walks the
 * same layouts and reports the first problem it finds.
 */
#include "Runtime/Animation/MuscleClip.h"

#include <cmath>
#include <cstring>

#include <algorithm>

namespace jorvane
{
    // Also the number of floats that EvaluateClip writes, so it gives the size needed for its
    // output.
    uint32_t ClipGetCurveCount(const Clip& clip)
    {
        return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
    }

    bool ClipMuscleConstantHasHumanoidCurves(const ClipMuscleConstant& constant)
    {
        // Entries below kFirstHumanoidMuscleCurve are not looked at: a clip that uses only those
        // yields false. -1 marks an entry with no curve.
        for (int i = kFirstHumanoidMuscleCurve; i < kClipMuscleCurveCount; ++i)
            if (constant.m_IndexArray[i] != -1)
                return true;
        return false;
    }

    namespace
    {
        float WordAsFloat(uint32_t word)
        {
            float value;
            // Copying the bytes reinterprets the word without breaking the aliasing rules, as a
            // pointer cast would.
            std::memcpy(&value, &word, sizeof(value));
            return value;
        }

        // Returning false lets a check set its message and fail in one statement; problem is left
        // untouched on success.
        bool Fail(core::string& problem, const char* text)
        {
            problem = text;
            return false;
        }

        // A frame is a time word, a key count word, then five words a key: the curve index and
        // four coefficients. The walk must prove each count fits before it reads the keys.
        bool ValidateStreamed(const StreamedClip& streamed, float stopTime, core::string& problem)
        {
            const uint32_t* words = streamed.data.Get();
            const uint64_t size = streamed.dataSize;
            uint64_t offset = 0;
            float previous = -std::numeric_limits<float>::infinity();
            bool anyFrame = false;
            while (offset < size)
            {
                if (size - offset < 2)
                    return Fail(problem, "a streamed frame runs past the end of the key stream");
                const float time = WordAsFloat(words[offset]);
                const uint64_t keys = words[offset + 1];
                // NaN needs its own test, since NaN < previous is false. Equal times are accepted.
                if (std::isnan(time) || time < previous)
                    return Fail(problem, "the streamed frame times do not ascend");
                // Dividing the words left avoids trusting the count in a product. With 12 words
                // left, (12 - 2) / 5 allows at most 2 keys.
                if (keys > (size - offset - 2) / 5)
                    return Fail(problem, "a streamed frame's key count runs past the end of the key stream");
                for (uint64_t k = 0; k < keys; ++k)
                    if (words[offset + 2 + k * 5] >= streamed.curveCount)
                        return Fail(problem, "a streamed key's curve index is not below the streamed curve count");
                previous = time;
                anyFrame = true;
                offset += 2 + keys * 5;
            }
            // Without streamed curves an empty stream is valid; otherwise the last frame has to
            // reach stopTime.
            if (streamed.curveCount > 0 && (!anyFrame || previous < stopTime))
                return Fail(problem, "the key stream has no final frame at or past the stop time");
            return true;
        }

        bool ValidateSlots(const ValueArrayConstant& binding, core::string& problem)
        {
            const ValueArrayCounts counts = CountValueSlots(binding);
            for (uint32_t i = 0; i < binding.m_Count; ++i)
            {
                const ValueConstant& value = binding.m_ValueArray[i];
                // UINT32_MAX means the type has no storage to check against, so such a slot
                // passes.
                uint32_t storage = UINT32_MAX;
                switch (value.m_Type)
                {
                    case kFloatType: storage = counts.floats; break;
                    case kIntType: storage = counts.ints; break;
                    case kBoolType:
                    case kTriggerType: storage = counts.bools; break;
                    case kPositionType: storage = counts.positions; break;
                    case kQuaternionType: storage = counts.quaternions; break;
                    case kScaleType: storage = counts.scales; break;
                    default: break;
                }
                if (storage != UINT32_MAX && value.m_Index >= storage)
                    return Fail(problem, "a value slot of the binding lies beyond its storage");
            }
            return true;
        }
    }

    // The stream, dense and binding checks run only when there is a clip. With a null clip the
    // curve count stays 0, so each index must be -1 and the delta count 0.
    bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, core::string& problem)
    {
        const Clip* clip = constant.m_Clip.Get();
        uint64_t curveCount = 0;
        if (clip != nullptr)
        {
            if (!ValidateStreamed(clip->m_StreamedClip, constant.m_StopTime, problem))
                return false;
            const DenseClip& dense = clip->m_DenseClip;
            // The sign test comes first, so the casts see no negative count. The product is taken
            // in 64 bits: 65536 * 65536 would wrap to 0 in 32. The last test catches curves
            // without rows, where 0 samples would otherwise match.
            if (dense.m_FrameCount < 0 || uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount != dense.m_SampleArraySize ||
                (dense.m_CurveCount > 0 && dense.m_FrameCount == 0))
                return Fail(problem, "the dense rows times curves do not equal its samples");
            if (dense.m_CurveCount > 0 && !std::isfinite(dense.m_SampleRate))
                return Fail(problem, "the dense sample rate is not finite");
            // Widened before adding, so large counts cannot wrap to a small total.
            curveCount = uint64_t(clip->m_StreamedClip.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.dataSize;
            if (const ValueArrayConstant* binding = clip->m_Binding.Get())
                if (!ValidateSlots(*binding, problem))
                    return false;
        }
        for (int32_t index : constant.m_IndexArray)
            if (index < -1 || (index >= 0 && uint64_t(index) >= curveCount))
                return Fail(problem, "a muscle curve index is neither -1 nor below the curve count");
        if (constant.m_ValueArrayDeltaCount != curveCount)
            return Fail(problem, "the delta count differs from the curve count");
        if (constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePoseCount != curveCount)
            return Fail(problem, "the reference pose count differs from the curve count");
        return true;
    }

    void ClipSamplingState::Reset(const StreamedClip& clip)
    {
        keys.resize_initialized(clip.curveCount, StreamedCacheKey());
        // Entries that survive the resize may still hold old keys, so each one is overwritten.
        for (StreamedCacheKey& key : keys)
            key = StreamedCacheKey();
        // Any finite time is later than this, so the next seek reads from the start of the stream.
        lastTime = -std::numeric_limits<float>::infinity();
        offset = 0;
    }

    // Applies each frame due by t, leaving the latest key per curve in the cache. Only the curve
    // count is compared with the clip, so a state moved to another clip of equal count needs a
    // Reset first.
    void StreamedClipSeek(const StreamedClip& clip, ClipSamplingState& state, float t)
    {
        if (state.keys.size() != clip.curveCount)
            state.Reset(clip);
        if (t == state.lastTime)
            return;
        // The cache keeps no earlier keys, so going back means replaying. With frames at 0, 1 and
        // 2, a seek from 1.5 to 0.5 resets and applies frame 0 again.
        if (t < state.lastTime)
            state.Reset(clip);
        const uint32_t* words = clip.data.Get();
        const uint64_t size = clip.dataSize;
        uint64_t offset = state.offset;
        // The subtraction is unsigned and would wrap if offset passed size, hence the second test.
        while (size - offset >= 2 && offset < size)
        {
            // Written as a negation so that a NaN frame time also stops the walk.
            if (!(WordAsFloat(words[offset]) <= t))
                break;
            const float frameTime = WordAsFloat(words[offset]);
            const uint64_t keys = words[offset + 1];
            if (keys > (size - offset - 2) / 5)
                break;
            const uint32_t* key = words + offset + 2;
            for (uint64_t k = 0; k < keys; ++k, key += 5)
            {
                if (key[0] >= state.keys.size())
                    continue;
                StreamedCacheKey& cached = state.keys[key[0]];
                cached.time = frameTime;
                for (int c = 0; c < 4; ++c)
                    cached.coefficients[c] = WordAsFloat(key[1 + c]);
            }
            offset += 2 + keys * 5;
        }
        // The cursor rests on the first frame not applied, where a later seek resumes.
        state.offset = uint32_t(offset);
        state.lastTime = t;
    }

    void StreamedClipEvaluate(const StreamedClip& clip, const ClipSamplingState& state, float t, float* output)
    {
        // The smaller count keeps reads inside the cache when it does not match the clip.
        const uint32_t count = clip.curveCount < state.keys.size() ? clip.curveCount : uint32_t(state.keys.size());
        const StreamedCacheKey* keys = state.keys.data();
        auto one = [&](uint32_t i) {
            const StreamedCacheKey& key = keys[i];
            const float d = t - key.time;
            // A cubic in the time since the key, highest power first. Coefficients 0, 0, 2, 1 with
            // d = 0.5 give 2 * 0.5 + 1 = 2.
            output[i] = ((key.coefficients[0] * d + key.coefficients[1]) * d + key.coefficients[2]) * d + key.coefficients[3];
        };
        // Four curves a step (one vector of lanes), then the rest one by one, on the same formula.
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            one(i);
            one(i + 1);
            one(i + 2);
            one(i + 3);
        }
        for (; i < count; ++i)
            one(i);
    }

    // Blends the two rows around t and returns the blend fraction, or 0 when there are no curves
    // or rows. With no curves, output is not touched.
    float DenseClipSample(const DenseClip& clip, float t, float* output)
    {
        if (clip.m_CurveCount == 0)
            return 0.0f;
        if (clip.m_FrameCount <= 0 || clip.m_SampleArray.Get() == nullptr)
        {
            // No rows to read: the curves are 0.
            std::memset(output, 0, size_t(clip.m_CurveCount) * sizeof(float));
            return 0.0f;
        }
        // Time in units of rows: begin 0, rate 30 and t = 0.05 give 1.5, halfway between rows 1
        // and 2.
        float x = (t - clip.m_BeginTime) * clip.m_SampleRate;
        // Undefined times land on the first row.
        if (std::isnan(x))
            x = 0.0f;
        // Infinity minus its own truncation would be NaN and spoil each output, so the fraction is
        // set to 0.
        const float f = std::isinf(x) ? 0.0f : x - std::trunc(x);
        // Far-off times land on the first or the last row; the rows are the same past the ends.
        x = std::fmax(-2.0f, std::fmin(x, float(clip.m_FrameCount) + 1.0f));
        const int32_t n = int32_t(x);
        const int32_t last = clip.m_FrameCount - 1;
        const int32_t row0 = std::min(std::max(n, 0), last);
        const int32_t row1 = std::min(std::max(n + 1, 0), last);
        const float* s0 = clip.m_SampleArray.Get() + size_t(row0) * clip.m_CurveCount;
        const float* s1 = clip.m_SampleArray.Get() + size_t(row1) * clip.m_CurveCount;
        for (uint32_t i = 0; i < clip.m_CurveCount; ++i)
            output[i] = s0[i] + f * (s1[i] - s0[i]);
        return f;
    }

    void DenseClipEvaluate(const DenseClip& clip, float t, float* output) { DenseClipSample(clip, t, output); }

    // Output must have room for ClipGetCurveCount floats. With 3 streamed, 2 dense and 4 constant
    // curves, they fill slots 0-2, 3-4 and 5-8, the numbering that the muscle index array is
    // checked against.
    void EvaluateClip(const Clip& clip, ClipSamplingState& state, float t, float* output)
    {
        StreamedClipSeek(clip.m_StreamedClip, state, t);
        StreamedClipEvaluate(clip.m_StreamedClip, state, t, output);
        output += clip.m_StreamedClip.curveCount;
        DenseClipEvaluate(clip.m_DenseClip, t, output);
        output += clip.m_DenseClip.m_CurveCount;
        const float* constants = clip.m_ConstantClip.data.Get();
        for (uint32_t i = 0; i < clip.m_ConstantClip.dataSize; ++i)
            output[i] = constants[i];
    }
}
