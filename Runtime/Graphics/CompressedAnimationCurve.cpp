/*
 * Turns a rotation curve into three packed vectors and back. Key times travel as differences
 * between whole hundredths of a second, values as packed quaternions, and slopes as one float
 * array with the in slopes first and the out slopes, if they differ, after them. Decompression
 * checks the stored counts against each other and against the data before it sizes anything from
 * them. The target is written only once a whole set of keys has been rebuilt.
 */
#include "Runtime/Graphics/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

// Times are truncated to hundredths, not rounded: 0.337 is stored as 33 and comes back as 0.33.
// Keys at 1.0 and 1.5 become 100 and 150, stored as the differences 100 and 50.
void CompressedAnimationCurve::PackTimes(CompressedAnimationCurve& compressed, const AnimationCurveQuat::Keyframe* keys, uint32_t count)
{
    float first = 0.0f;
    // Starting from 0 leaves curves that begin later unshifted, while a negative time lowers the
    // base so that offsets stay non-negative. The argument order matters: std::min keeps first
    // when the time is NaN.
    for (uint32_t k = 0; k < count; ++k)
        first = std::min(first, keys[k].time);
    std::vector<uint32_t> deltas(count);
    uint32_t previous = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        // A NaN time counts as the first; a time past what 32 bits of hundredths hold as the last.
        const float offset = (keys[k].time - first) * 100.0f;
        // Converting a float beyond the range of uint32_t is undefined, hence the limit:
        // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00. The negated test also
        // sends NaN to 0.
        const uint32_t hundredths = !(offset > 0.0f) ? 0u : offset < 4294967040.0f ? (uint32_t)offset : 0xFFFFFF00u;
        // For a key earlier than the one before it the unsigned difference wraps, and the unsigned
        // sum in UnpackTimes wraps back to the same value.
        deltas[k] = hundredths - previous;
        previous = hundredths;
    }
    PackedBitVector::PackInts(compressed.m_Times, deltas.data(), deltas.size());
}

void CompressedAnimationCurve::UnpackTimes(const CompressedAnimationCurve& compressed, AnimationCurveQuat::KeyframeContainer& keys)
{
    // The count is used as stored, so a caller with data from a file must check it first, as
    // DecompressQuaternionCurve does.
    const uint32_t count = compressed.m_Times.m_NumItems;
    keys.resize_initialized(count);
    std::vector<uint32_t> deltas(count);
    PackedBitVector::UnpackInts(compressed.m_Times, deltas.data());
    uint32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        sum += deltas[k];
        // The product is formed in double because a float cannot hold every 32-bit sum exactly; it
        // is rounded to float once, at the end.
        keys[k].time = (float)((double)sum * 0.01);
    }
}

void CompressedAnimationCurve::CompressQuaternionCurve(CompressedAnimationCurve& compressed, const QuaternionCurve& source)
{
    const AnimationCurveQuat::KeyframeContainer& keys = source.curve.GetKeys();
    const uint32_t n = (uint32_t)keys.size();
    PackTimes(compressed, keys.data(), n);

    std::vector<Quaternionf> values(n);
    for (uint32_t k = 0; k < n; ++k)
        values[k] = keys[k].value;
    PackedBitVector::PackQuaternions(compressed.m_Values, values.data(), n);

    // In slopes fill the first 4 * n floats and out slopes the second 4 * n, so that dropping the
    // second half leaves a valid array of in slopes.
    std::vector<float> slopes(8 * (size_t)n);
    bool sameSlopes = true;
    for (uint32_t k = 0; k < n; ++k)
    {
        std::memcpy(&slopes[4 * (size_t)k], keys[k].inSlope.GetPtr(), 4 * sizeof(float));
        std::memcpy(&slopes[4 * ((size_t)n + k)], keys[k].outSlope.GetPtr(), 4 * sizeof(float));
        for (int c = 0; c < 4; ++c)
            if (keys[k].inSlope.GetPtr()[c] != keys[k].outSlope.GetPtr()[c])
                sameSlopes = false;
    }
    // Three keys give 12 floats when each in slope equals its out slope and 24 otherwise. One
    // differing component in one key is enough to store both halves.
    const int slopeCount = (int)(sameSlopes ? 4 * n : 8 * n);
    PackedBitVector::PackFloats(compressed.m_Slopes, slopes.data(), 1, 4, slopeCount, 6, false);

    compressed.m_PreInfinity = source.curve.GetPreInfinity();
    compressed.m_PostInfinity = source.curve.GetPostInfinity();
    compressed.m_Path = source.path;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& target, core::string* outProblem)
{
    const uint32_t n = compressed.m_Times.m_NumItems;
    // The file's counts are checked before anything is sized from them: the bit sizes must be ones
    // the vectors' kinds can have, every vector must hold its items, and there must be one value per key and no more than 8 slope floats per key. The values
    // take 32 bits each whatever the times' bit size, so they bound the key count even when the
    // times are packed in 0 bits.
    char problem[160] = {};
    if (compressed.m_Times.m_BitSize > PackedBitVector::kMaxIntBitSize)
        std::snprintf(problem, sizeof(problem), "m_Times: %u bits per item, more than %u", unsigned(compressed.m_Times.m_BitSize),
                      unsigned(PackedBitVector::kMaxIntBitSize));
    else if (compressed.m_Slopes.m_BitSize > PackedBitVector::kMaxFloatBitSize)
        std::snprintf(problem, sizeof(problem), "m_Slopes: %u bits per item, more than %u", unsigned(compressed.m_Slopes.m_BitSize),
                      unsigned(PackedBitVector::kMaxFloatBitSize));
    else if (!compressed.m_Times.HoldsItems())
        std::snprintf(problem, sizeof(problem), "m_Times: %u items of %u bits need more than its %u bytes", n, unsigned(compressed.m_Times.m_BitSize),
                      unsigned(compressed.m_Times.m_Data.size()));
    else if (!compressed.m_Values.HoldsQuaternions())
        std::snprintf(problem, sizeof(problem), "m_Values: %u quaternions need more than its %u bytes", compressed.m_Values.m_NumItems,
                      unsigned(compressed.m_Values.m_Data.size()));
    else if (compressed.m_Values.m_NumItems != n)
        std::snprintf(problem, sizeof(problem), "m_Times holds %u keys but m_Values %u values", n, compressed.m_Values.m_NumItems);
    else if (!compressed.m_Slopes.HoldsItems())
        std::snprintf(problem, sizeof(problem), "m_Slopes: %u items of %u bits need more than its %u bytes", compressed.m_Slopes.m_NumItems,
                      unsigned(compressed.m_Slopes.m_BitSize), unsigned(compressed.m_Slopes.m_Data.size()));
    else if ((uint64_t)compressed.m_Slopes.m_NumItems > 8 * (uint64_t)n)
        std::snprintf(problem, sizeof(problem), "m_Slopes holds %u slopes, more than 8 for each of the %u keys", compressed.m_Slopes.m_NumItems, n);
    // An empty message means that each check passed; otherwise it describes the first one that
    // failed. The target has not been touched yet.
    if (problem[0] != 0)
    {
        if (outProblem != nullptr)
            *outProblem = problem;
        else
            PostLogMessageFormat("", 0, kLogModeError, 0, "Corrupt compressed rotation curve '%s': %s", compressed.m_Path.c_str(), problem);
        return false;
    }

    AnimationCurveQuat::KeyframeContainer keys;
    UnpackTimes(compressed, keys);

    std::vector<Quaternionf> values(compressed.m_Values.m_NumItems);
    PackedBitVector::UnpackQuaternions(compressed.m_Values, values.data());
    for (uint32_t k = 0; k < compressed.m_Values.m_NumItems; ++k)
        keys[k].value = values[k];

    // Slopes that the record does not supply stay 0. The limit of 8 per key checked above matches
    // the size of this array.
    std::vector<float> slopes(8 * (size_t)n, 0.0f);
    PackedBitVector::UnpackFloats(compressed.m_Slopes, slopes.data(), 1, 4, 0, -1);
    // Only a full count of 8 per key has out slopes of its own. With two keys, 16 floats are split
    // into halves, while 8 floats serve as both in and out slopes.
    const bool separateOut = compressed.m_Slopes.m_NumItems == 8 * n;
    const Quaternionf third(kDefaultKeyframeWeight, kDefaultKeyframeWeight, kDefaultKeyframeWeight, kDefaultKeyframeWeight);
    for (uint32_t k = 0; k < n; ++k)
    {
        const float* in = &slopes[4 * (size_t)k];
        const float* out = separateOut ? &slopes[4 * ((size_t)n + k)] : in;
        keys[k].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[k].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        // The compact form stores no weights, so each key comes back unweighted with the default
        // weight, whatever the source curve had.
        keys[k].weightedMode = kKeyframeNotWeighted;
        keys[k].inWeight = third;
        keys[k].outWeight = third;
    }
    target.curve.Assign(keys.begin(), keys.end());
    target.curve.SetPreInfinity(compressed.m_PreInfinity);
    target.curve.SetPostInfinity(compressed.m_PostInfinity);
    target.path = compressed.m_Path;
    return true;
}
