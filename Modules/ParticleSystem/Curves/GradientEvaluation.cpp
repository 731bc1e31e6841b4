/*
 * Evaluates a colour gradient at four times at once and packs float colours into bytes. Colour
 * keys and alpha keys go through the same steps separately, since each kind has its own times and
 * count: the key times are copied out, the four inputs are scaled and clamped to them, and one
 * walk finds a key index per lane. The blend form then mixes that key with the one before it,
 * while the fixed form takes the key as it stands. The 32-bit forms run the float forms into a
 * local GradientLanes and round the result, so nothing is kept between calls.
 */
#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"

#include "Runtime/Math/Gradient.h"

namespace
{
    // A key kind's times and count, the count cut to the key capacity (only damaged data holds more).
    struct GradientKeyTimes
    {
        // Filled for the whole capacity whatever the count is; entries from count onwards are
        // never read by the search.
        float times[Gradient::kMaxNumKeys];
        int count;
    };

    // The colour key times, or with alpha the alpha key times.
    GradientKeyTimes GradientTimesOf(const Gradient& gradient, bool alpha)
    {
        GradientKeyTimes keys;
        // Only the upper end is limited here. The evaluators test for at least two keys before
        // they call GradientLocate, which reads times[count - 1].
        const int count = alpha ? gradient.GetNumAlphaKeys() : gradient.GetNumColorKeys();
        keys.count = count < Gradient::kMaxNumKeys ? count : Gradient::kMaxNumKeys;
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
            keys.times[i] = alpha ? gradient.GetAlphaKeyTime(i) : gradient.GetColorKeyTime(i);
        return keys;
    }

    // The four times in key units, clamped to the first and last key (NaN to the first).
    void GradientScaleTimes(const GradientKeyTimes& keys, const float times[4], float tau[4])
    {
        const float first = keys.times[0];
        const float last = keys.times[keys.count - 1];
        for (int lane = 0; lane < 4; ++lane)
        {
            float t = times[lane] * Gradient::kTimeScale;
            // The negated comparison also catches NaN, which fails every comparison; written as t
            // < first it would let NaN through into the key search.
            if (!(t >= first))
                t = first;
            if (t > last)
                t = last;
            tau[lane] = t;
        }
    }

    // The first key index from which some lane is not yet past (every key before it lies before
    // all four times).
    int GradientStartKey(const GradientKeyTimes& keys, const float tau[4], int first)
    {
        // The smallest time decides, because a key may be skipped only when it lies behind all
        // four lanes. With keys at 0, 100, 300 and times 150, 250, 120, 300 the lowest is 120, so
        // a blend starts at key 2.
        float lowest = tau[0];
        for (int lane = 1; lane < 4; ++lane)
            lowest = tau[lane] < lowest ? tau[lane] : lowest;
        int j = first;
        while (j < keys.count - 1 && keys.times[j] < lowest)
            ++j;
        return j;
    }

    // Per lane: the first key at or after the lane's time, from key 1 with a fraction (blend: the
    // fraction between keys j - 1 and j) or from key 0 without one (fixed: fraction null). One walk
    // over the keys for all four lanes; a lane is done at its first key.
    void GradientLocate(const GradientKeyTimes& keys, const float times[4], int key[4], float* fraction)
    {
        float tau[4];
        GradientScaleTimes(keys, times, tau);
        bool done[4] = { false, false, false, false };
        for (int j = GradientStartKey(keys, tau, fraction != nullptr ? 1 : 0); j < keys.count; ++j)
        {
            const bool lastKey = j == keys.count - 1;
            for (int lane = 0; lane < 4; ++lane)
            {
                // The last key takes every lane still open, so key and fraction are set for all
                // four lanes when the walk ends.
                if (done[lane] || !(keys.times[j] >= tau[lane] || lastKey))
                    continue;
                if (fraction != nullptr)
                {
                    // The floor matters when keys 0 and 1 share a time: the fraction becomes 0 /
                    // 0.000001 = 0 instead of 0 / 0. Normally, keys at 100 and 300 with a time of
                    // 150 give 50 / 200 = 0.25.
                    const float span = keys.times[j] - keys.times[j - 1];
                    const float f = (tau[lane] - keys.times[j - 1]) / (span > 0.000001f ? span : 0.000001f);
                    fraction[lane] = f < 1.0f ? f : 1.0f;
                }
                key[lane] = j;
                done[lane] = true;
            }
        }
    }

    void GradientFillWhite(GradientLanes& out)
    {
        for (int lane = 0; lane < 4; ++lane)
            out.r[lane] = out.g[lane] = out.b[lane] = out.a[lane] = 1.0f;
    }

    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255. NaN fails the
    // first comparison and gives 0.
    uint8_t GradientToByte(float v)
    {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    }

    void GradientLanesToRGBA32(const GradientLanes& lanes, ColorRGBA32 out[4])
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = ColorRGBA32(GradientToByte(lanes.r[lane]), GradientToByte(lanes.g[lane]), GradientToByte(lanes.b[lane]),
                                    GradientToByte(lanes.a[lane]));
    }
}

void GradientEvaluate4Blend(const Gradient& gradient, const float times[4], GradientLanes& out)
{
    // Has to come first, as the two blocks below write only the channels whose key kind has at
    // least two keys.
    GradientFillWhite(out);
    const GradientKeyTimes colorKeys = GradientTimesOf(gradient, false);
    if (colorKeys.count >= 2)
    {
        int key[4];
        float f[4];
        GradientLocate(colorKeys, times, key, f);
        for (int lane = 0; lane < 4; ++lane)
        {
            // The search with a fraction starts at key 1, so key - 1 is never below 0.
            const ColorRGBAf& from = gradient.GetKey(key[lane] - 1);
            const ColorRGBAf& to = gradient.GetKey(key[lane]);
            out.r[lane] = from.r + (to.r - from.r) * f[lane];
            out.g[lane] = from.g + (to.g - from.g) * f[lane];
            out.b[lane] = from.b + (to.b - from.b) * f[lane];
        }
    }
    const GradientKeyTimes alphaKeys = GradientTimesOf(gradient, true);
    if (alphaKeys.count >= 2)
    {
        int key[4];
        float f[4];
        GradientLocate(alphaKeys, times, key, f);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Colour key i and alpha key i share the slot GetKey(i) but have separate times, so
            // indices from the alpha search fit only the a member.
            const float from = gradient.GetKey(key[lane] - 1).a;
            const float to = gradient.GetKey(key[lane]).a;
            out.a[lane] = from + (to - from) * f[lane];
        }
    }
}

void GradientEvaluate4Fixed(const Gradient& gradient, const float times[4], GradientLanes& out)
{
    GradientFillWhite(out);
    const GradientKeyTimes colorKeys = GradientTimesOf(gradient, false);
    if (colorKeys.count >= 2)
    {
        int key[4];
        // Without a fraction key 0 can be chosen too. With keys at 0, 100, 300 a time of 0 takes
        // key 0, 50 and 100 take key 1, and 101 takes key 2.
        GradientLocate(colorKeys, times, key, nullptr);
        for (int lane = 0; lane < 4; ++lane)
        {
            const ColorRGBAf& c = gradient.GetKey(key[lane]);
            out.r[lane] = c.r;
            out.g[lane] = c.g;
            out.b[lane] = c.b;
        }
    }
    const GradientKeyTimes alphaKeys = GradientTimesOf(gradient, true);
    if (alphaKeys.count >= 2)
    {
        int key[4];
        GradientLocate(alphaKeys, times, key, nullptr);
        for (int lane = 0; lane < 4; ++lane)
            out.a[lane] = gradient.GetKey(key[lane]).a;
    }
}

void GradientEvaluate4BlendRGBA32(const Gradient& gradient, const float times[4], ColorRGBA32 out[4])
{
    GradientLanes lanes;
    GradientEvaluate4Blend(gradient, times, lanes);
    GradientLanesToRGBA32(lanes, out);
}

void GradientEvaluate4FixedRGBA32(const Gradient& gradient, const float times[4], ColorRGBA32 out[4])
{
    GradientLanes lanes;
    GradientEvaluate4Fixed(gradient, times, lanes);
    GradientLanesToRGBA32(lanes, out);
}

void ParticleGradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4])
{
    if (gradient.GetMode() == kGradientModeFixed)
        GradientEvaluate4FixedRGBA32(gradient, times, out);
    else
        GradientEvaluate4BlendRGBA32(gradient, times, out);
}

// Uses the same rounding as the gradient forms, so a plain colour and a gradient with equal
// channels give equal bytes.
ColorRGBA32 ColorToRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(GradientToByte(color.r), GradientToByte(color.g), GradientToByte(color.b), GradientToByte(color.a));
}
