/*
 * Sorts gradient keys by time and turns them into 8-bit colours, four samples per call or as a
 * packed table. Setting keys quantises their times to 16 bits, sorts them and then makes sure at
 * least two exist. BuildPacked merges colour and alpha key times into one sorted list and samples
 * the gradient there through the installed evaluation or GradientEvaluate4. Colour key i and alpha
 * key i share an entry of m_Keys but have separate times, so each kind is sorted without touching
 * the other's channels.
 */
#include "Runtime/Math/Gradient.h"

#include <cstring>
#include <utility>

namespace
{
    // [0, 1] with NaN as 0.
    float Saturate(float v)
    {
        // The negated test is true for NaN too, so the casts in ToKeyTime and ToChannel receive
        // only values within their integer range.
        if (!(v > 0.0f))
            return 0.0f;
        return v > 1.0f ? 1.0f : v;
    }

    uint16_t ToKeyTime(float time)
    {
        return static_cast<uint16_t>(Saturate(time) * Gradient::kTimeScale + 0.5f);
    }

    uint8_t ToChannel(float v)
    {
        return static_cast<uint8_t>(Saturate(v) * 255.0f + 0.5f);
    }

    // Gnome sort of the first n keys by time; swap(j) exchanges keys j and j + 1. Equal times keep
    // their order.
    template<class Swap>
    void GnomeSortKeys(const uint16_t* times, int n, Swap swap)
    {
        // The loop rereads times after each swap, so swap must exchange the times along with the
        // values. For 3, 1, 2 it swaps to 1, 3, 2, moves on to j = 1, swaps to 1, 2, 3, steps back
        // to 0 and walks to the end.
        int j = 0;
        while (j + 1 < n)
        {
            if (times[j] > times[j + 1])
            {
                swap(j);
                j = j > 0 ? j - 1 : j + 1;
            }
            else
                ++j;
        }
    }

    void GnomeSortFloats(float* values, int n)
    {
        int j = 0;
        while (j + 1 < n)
        {
            if (values[j] > values[j + 1])
            {
                const float tmp = values[j];
                values[j] = values[j + 1];
                values[j + 1] = tmp;
                j = j > 0 ? j - 1 : j + 1;
            }
            else
                ++j;
        }
    }

    // The keys around the scaled time t: the value is key[i0] + (key[i1] - key[i0]) * fraction.
    void LocateKeys(const uint16_t* keyTimes, int count, int mode, float t, int& i0, int& i1, float& fraction)
    {
        i0 = i1 = 0;
        fraction = 0.0f;
        if (count < 2)
            return;
        const float first = keyTimes[0];
        const float last = keyTimes[count - 1];
        if (!(t >= first))  // NaN included
            t = first;
        if (t > last)
            t = last;

        if (mode == kGradientModeFixed)
        {
            i0 = i1 = count - 1;
            for (int i = 0; i < count; ++i)
            {
                if (keyTimes[i] >= t)
                {
                    i0 = i1 = i;
                    break;
                }
            }
            return;
        }

        // Stops at the first key at or after t, or at the last key. With key times 0, 32768, 65535
        // and t = 49151 it gives j = 2 and a fraction of 16383 / 32767, about 0.5, between keys 1
        // and 2.
        int j = 1;
        while (j < count - 1 && keyTimes[j] < t)
            ++j;
        const float t0 = keyTimes[j - 1];
        const float t1 = keyTimes[j];
        // When the first two keys share a time and t equals it, the lower bound turns 0 / 0 into a
        // fraction of 0, which selects the first of them.
        const float span = t1 - t0 > 1e-6f ? t1 - t0 : 1e-6f;
        const float f = (t - t0) / span;
        fraction = f < 1.0f ? f : 1.0f;
        i0 = j - 1;
        i1 = j;
    }

    int ClampedCount(int count)
    {
        return count < Gradient::kMaxNumKeys ? count : Gradient::kMaxNumKeys;
    }
}

PackedGradient::PackedGradient()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

Gradient::Gradient()
    : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorKeyTimes[i] = 0;
        m_AlphaKeyTimes[i] = 0;
    }
    m_ColorKeyTimes[1] = 65535;
    m_AlphaKeyTimes[1] = 65535;
}

ColorRGBA32 Gradient::ToColor32(const ColorRGBAf& c)
{
    return ColorRGBA32(ToChannel(c.r), ToChannel(c.g), ToChannel(c.b), ToChannel(c.a));
}

void Gradient::SetColorKeys(const GradientColorKey* keys, unsigned count)
{
    const int n = count < unsigned(kMaxNumKeys) ? int(count) : kMaxNumKeys;
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorKeyTimes[i] = ToKeyTime(keys[i].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(n);
    GnomeSortKeys(m_ColorKeyTimes, n, [this](int j) {
        ColorRGBAf& a = m_Keys[j];
        ColorRGBAf& b = m_Keys[j + 1];
        std::swap(a.r, b.r);
        std::swap(a.g, b.g);
        std::swap(a.b, b.b);
        std::swap(m_ColorKeyTimes[j], m_ColorKeyTimes[j + 1]);
    });
    // With count 0 the loop wrote nothing, so the repair spreads the r, g, b already in entry 0
    // over the whole range.
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, unsigned count)
{
    const int n = count < unsigned(kMaxNumKeys) ? int(count) : kMaxNumKeys;
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaKeyTimes[i] = ToKeyTime(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(n);
    GnomeSortKeys(m_AlphaKeyTimes, n, [this](int j) {
        std::swap(m_Keys[j].a, m_Keys[j + 1].a);
        std::swap(m_AlphaKeyTimes[j], m_AlphaKeyTimes[j + 1]);
    });
    ValidateAlphaKeys();
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > kMaxNumKeys)
        m_NumColorKeys = kMaxNumKeys;
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorKeyTimes[0] = 0;
    m_ColorKeyTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxNumKeys)
        m_NumAlphaKeys = kMaxNumKeys;
    if (m_NumAlphaKeys >= 2)
        return;
    // A lone key's own time is discarded: a key at 0.3 ends up at both 0 and 65535 with the same
    // alpha, so alpha is constant.
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaKeyTimes[0] = 0;
    m_AlphaKeyTimes[1] = 65535;
}

void Gradient::BuildPacked(PackedGradient& table) const
{
    float times[PackedGradient::kMaxEntries];
    int n = 0;
    const int colorCount = ClampedCount(m_NumColorKeys);
    const int alphaCount = ClampedCount(m_NumAlphaKeys);
    for (int i = 0; i < colorCount; ++i)
        times[n++] = m_ColorKeyTimes[i] / kTimeScale;
    for (int i = 0; i < alphaCount; ++i)
        times[n++] = m_AlphaKeyTimes[i] / kTimeScale;

    // Drop repeated times: each later copy is replaced by the last entry (the sort restores order).
    for (int i = 0; i < n; ++i)
    {
        // j stays put after a replacement because the entry moved in has not been compared yet.
        // The default gradient's 0, 1, 0, 1 shrinks to 0, 1.
        for (int j = i + 1; j < n;)
        {
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }
    }

    // In fixed mode each entry lies just before its key, where the colour still steps to that key.
    if (m_Mode == kGradientModeFixed)
        for (int i = 0; i < n; ++i)
            times[i] -= 1.0f / kTimeScale;

    GnomeSortFloats(times, n);

    // The list must end at 1.0. When all sixteen slots are taken, the largest time gives way to
    // it, which is why the sort comes first.
    if (n < PackedGradient::kMaxEntries)
        times[n++] = 1.0f;
    else
        times[PackedGradient::kMaxEntries - 1] = 1.0f;

    // Evaluation works in groups of four, so 5 entries are evaluated as 8, the extra ones at time
    // 1.0. n is at most 16, so the rounded count stays within the arrays.
    const int padded = (n + 3) & ~3;
    for (int i = 0; i < PackedGradient::kMaxEntries; ++i)
        table.times[i] = i < n ? times[i] : 1.0f;

    GradientEvaluate4Function evaluate = GetGradientEvaluate4Function();
    for (int i = 0; i < padded; i += 4)
        evaluate(*this, table.times + i, table.colors + i);

    table.count = n;
    if (n >= 2)
        for (int i = 1; i < padded; ++i)
            table.invDeltas[i] = 1.0f / (table.times[i] - table.times[i - 1]);
}

void GradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA32 colors[4])
{
    uint16_t colorTimes[Gradient::kMaxNumKeys];
    uint16_t alphaTimes[Gradient::kMaxNumKeys];
    const int colorCount = ClampedCount(gradient.GetNumColorKeys());
    const int alphaCount = ClampedCount(gradient.GetNumAlphaKeys());
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        colorTimes[i] = gradient.GetColorKeyTime(i);
        alphaTimes[i] = gradient.GetAlphaKeyTime(i);
    }

    for (int k = 0; k < 4; ++k)
    {
        const float t = times[k] * Gradient::kTimeScale;
        int c0, c1, a0, a1;
        float cf, af;
        // Colour and alpha are located separately since their key times differ. Black at 0 to
        // white at 1, sampled at 0.5, gives a fraction of 0.5 and 0.5 * 255 + 0.5 = 128 in r, g
        // and b.
        LocateKeys(colorTimes, colorCount, gradient.GetMode(), t, c0, c1, cf);
        LocateKeys(alphaTimes, alphaCount, gradient.GetMode(), t, a0, a1, af);
        const ColorRGBAf& from = gradient.GetKey(c0);
        const ColorRGBAf& to = gradient.GetKey(c1);
        const float r = from.r + (to.r - from.r) * cf;
        const float g = from.g + (to.g - from.g) * cf;
        const float b = from.b + (to.b - from.b) * cf;
        const float a = gradient.GetKey(a0).a + (gradient.GetKey(a1).a - gradient.GetKey(a0).a) * af;
        colors[k] = ColorRGBA32(ToChannel(r), ToChannel(g), ToChannel(b), ToChannel(a));
    }
}

GradientEvaluate4Function GetGradientEvaluate4Function()
{
    // Read anew on each call, so a function installed later serves the next BuildPacked.
    GradientEvaluate4Function function = GetMathServices().gradientEvaluate4;
    return function != nullptr ? function : &GradientEvaluate4;
}
