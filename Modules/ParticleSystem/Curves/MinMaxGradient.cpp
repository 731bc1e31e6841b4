/*
 * Turns a colour setting into 8-bit colours for four lanes at a time and keeps the gradients that
 * setting needs. Evaluate4 checks whether the gradients in use are fixed and picks one of four
 * instantiations of GradientEvaluateMinMax, which switches on the mode once for all lanes and
 * mixes with integer weights where two sources are involved. Evaluation dereferences the gradient
 * pointers without a null test, so copying, SetMode and Transfer each leave the gradients of the
 * stored mode in existence. Blocks are created on demand and stay allocated when the mode changes.
 */
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"

#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // Modes 1, 3 and 4 use the max gradient; so does any larger mode, which evaluates as mode 4.
    bool GradientModeUsesMax(int mode)
    {
        return mode != kMinMaxGradientColor && mode != kMinMaxGradientTwoColors;
    }

    bool GradientModeUsesMin(int mode)
    {
        return mode == kMinMaxGradientTwoGradients;
    }

    // The random value's weight: r * 255 truncated, r taken within [0, 1] (NaN as 0).
    int GradientMixWeight(float r)
    {
        const float clamped = r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f;
        // The weight runs from 0 to 255: r = 0.5 gives 127.5, truncated to 127.
        return static_cast<int>(clamped * 255.0f);
    }

    // lo + floor(((hi - lo) * w + 128) / 256), modulo 256.
    uint8_t GradientMixChannel(uint8_t lo, uint8_t hi, int w)
    {
        // The shift rounds a negative delta down as well: from 200 to 100 at weight 127, -12700 +
        // 128 = -12572 shifts to -50 and gives 150.
        const int delta = (int(hi) - int(lo)) * w + 128;
        return static_cast<uint8_t>((int(lo) + (delta >> 8)) & 0xFF);
    }

    ColorRGBA32 GradientMixColors(const ColorRGBA32& lo, const ColorRGBA32& hi, int w)
    {
        return ColorRGBA32(GradientMixChannel(lo.r, hi.r, w), GradientMixChannel(lo.g, hi.g, w), GradientMixChannel(lo.b, hi.b, w),
                           GradientMixChannel(lo.a, hi.a, w));
    }

    template<bool Fixed>
    void GradientEvaluateAs(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
    {
        if constexpr (Fixed)
            GradientEvaluate4FixedRGBA32(gradient, t, out);
        else
            GradientEvaluate4BlendRGBA32(gradient, t, out);
    }

    float GradientByteToFloat(uint8_t v)
    {
        return float(v) / 255.0f;
    }

    ColorRGBAf GradientColor32ToFloat(const ColorRGBA32& c)
    {
        return ColorRGBAf(GradientByteToFloat(c.r), GradientByteToFloat(c.g), GradientByteToFloat(c.b), GradientByteToFloat(c.a));
    }
}

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : m_Label(label), m_MinGradient(nullptr), m_MaxGradient(nullptr), minColor(1, 1, 1, 1), maxColor(1, 1, 1, 1),
      minMaxState(kMinMaxGradientColor)
{
    // Reset tests both pointers, so they have to be null before it runs.
    Reset(kMinMaxGradientColor);
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : m_Label(other.m_Label), m_MinGradient(nullptr), m_MaxGradient(nullptr), minColor(other.minColor),
      maxColor(other.maxColor), minMaxState(other.minMaxState)
{
    // Blocks are copied whenever the source has them, even if its mode leaves them idle, so a
    // later SetMode on the copy finds the same keys.
    if (other.m_MinGradient != nullptr)
        GetOrCreateMinGradient() = *other.m_MinGradient;
    if (other.m_MaxGradient != nullptr)
        GetOrCreateMaxGradient() = *other.m_MaxGradient;
}

// A block the source lacks is reset in place rather than freed, so references handed out by the
// GetOrCreate methods stay valid across an assignment.
MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    // The blocks stay under this value's own label.
    if (other.m_MinGradient != nullptr)
        GetOrCreateMinGradient() = *other.m_MinGradient;
    else if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (other.m_MaxGradient != nullptr)
        GetOrCreateMaxGradient() = *other.m_MaxGradient;
    else if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    VELTO_DELETE(m_MinGradient, m_Label);
    VELTO_DELETE(m_MaxGradient, m_Label);
}

// Blocks are cleared in place; SetMode comes last to add those the new mode needs and that do not
// exist yet.
void MinMaxGradient::Reset(int mode)
{
    minColor = ColorRGBAf(1, 1, 1, 1);
    maxColor = ColorRGBAf(1, 1, 1, 1);
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(int mode)
{
    // The value is cut to 16 bits and the tests below use the stored one, so blocks are created
    // for the mode that evaluation will see: 65536 is stored as 0 and needs none.
    minMaxState = static_cast<uint16_t>(mode);
    if (GradientModeUsesMax(minMaxState))
        GetOrCreateMaxGradient();
    if (GradientModeUsesMin(minMaxState))
        GetOrCreateMinGradient();
}

Gradient& MinMaxGradient::GetOrCreateMaxGradient()
{
    if (m_MaxGradient == nullptr)
        m_MaxGradient = VELTO_NEW(Gradient, m_Label);
    return *m_MaxGradient;
}

Gradient& MinMaxGradient::GetOrCreateMinGradient()
{
    if (m_MinGradient == nullptr)
        m_MinGradient = VELTO_NEW(Gradient, m_Label);
    return *m_MinGradient;
}

bool MinMaxGradient::IsMaxGradientFixed() const
{
    // The mode is tested first because the pointer may be null in the colour modes. Mode 4 can
    // answer true as well, but its branch of the evaluation ignores the flag.
    return GradientModeUsesMax(minMaxState) && m_MaxGradient->GetMode() == kGradientModeFixed;
}

bool MinMaxGradient::IsMinGradientFixed() const
{
    return GradientModeUsesMin(minMaxState) && m_MinGradient->GetMode() == kGradientModeFixed;
}

namespace
{
    // Either pointer may be null in a mode that does not use it, so a case may touch only the
    // gradients of its own mode.
    template<bool MaxFixed, bool MinFixed>
    void GradientEvaluateMinMax(int mode, const ColorRGBAf& minColor, const ColorRGBAf& maxColor, const Gradient* minGradient,
                                const Gradient* maxGradient, const float t[4], const float r[4], ColorRGBA32 out[4])
    {
        switch (mode)
        {
            case kMinMaxGradientColor:
            {
                const ColorRGBA32 c = ColorToRGBA32(maxColor);
                for (int lane = 0; lane < 4; ++lane)
                    out[lane] = c;
                return;
            }
            case kMinMaxGradientGradient:
                GradientEvaluateAs<MaxFixed>(*maxGradient, t, out);
                return;
            case kMinMaxGradientTwoColors:
            {
                const ColorRGBA32 lo = ColorToRGBA32(minColor);
                const ColorRGBA32 hi = ColorToRGBA32(maxColor);
                for (int lane = 0; lane < 4; ++lane)
                    out[lane] = GradientMixColors(lo, hi, GradientMixWeight(r[lane]));
                return;
            }
            case kMinMaxGradientTwoGradients:
            {
                ColorRGBA32 lo[4];
                ColorRGBA32 hi[4];
                // Both gradients are sampled at the same t; r enters only through the weight, one
                // per lane for all four channels.
                GradientEvaluateAs<MinFixed>(*minGradient, t, lo);
                GradientEvaluateAs<MaxFixed>(*maxGradient, t, hi);
                for (int lane = 0; lane < 4; ++lane)
                    out[lane] = GradientMixColors(lo[lane], hi[lane], GradientMixWeight(r[lane]));
                return;
            }
            default:
                // The random value replaces the time as the position in the gradient, so t is
                // unused here. Larger mode values also arrive here and have a max gradient,
                // because GradientModeUsesMax includes them.
                ParticleGradientEvaluate4(*maxGradient, r, out);
                return;
        }
    }
}

// Code that calls one of the four forms directly has to match the modes of the gradients in use,
// as Evaluate4 does; in modes 0, 2 and 4 all four forms give the same result.
void MinMaxGradient::Evaluate4MaxBlendMinBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    GradientEvaluateMinMax<false, false>(minMaxState, minColor, maxColor, m_MinGradient, m_MaxGradient, t, r, out);
}

void MinMaxGradient::Evaluate4MaxFixedMinBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    GradientEvaluateMinMax<true, false>(minMaxState, minColor, maxColor, m_MinGradient, m_MaxGradient, t, r, out);
}

void MinMaxGradient::Evaluate4MaxBlendMinFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    GradientEvaluateMinMax<false, true>(minMaxState, minColor, maxColor, m_MinGradient, m_MaxGradient, t, r, out);
}

void MinMaxGradient::Evaluate4MaxFixedMinFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    GradientEvaluateMinMax<true, true>(minMaxState, minColor, maxColor, m_MinGradient, m_MaxGradient, t, r, out);
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    const bool maxFixed = IsMaxGradientFixed();
    const bool minFixed = IsMinGradientFixed();
    if (maxFixed)
    {
        if (minFixed)
            Evaluate4MaxFixedMinFixed(t, r, out);
        else
            Evaluate4MaxFixedMinBlend(t, r, out);
    }
    else if (minFixed)
        Evaluate4MaxBlendMinFixed(t, r, out);
    else
        Evaluate4MaxBlendMinBlend(t, r, out);
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    // Going through the four-lane path makes a single value identical to a lane's value for the
    // same t and r.
    const float times[4] = { t, t, t, t };
    const float randoms[4] = { r, r, r, r };
    ColorRGBA32 out[4];
    Evaluate4(times, randoms, out);
    return out[0];
}

void MinMaxGradient::BuildFastGradients(PackedGradient buffer[2]) const
{
    // Entries the mode does not use are left as the caller passed them, so the mode decides which
    // of the two may be read.
    if (GradientModeUsesMax(minMaxState))
        m_MaxGradient->BuildPacked(buffer[0]);
    if (GradientModeUsesMin(minMaxState))
        m_MinGradient->BuildPacked(buffer[1]);
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The mode goes first because the choice of gradients below depends on it. A read stores it
    // without SetMode; the GetOrCreate calls further down then supply the blocks it needs.
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        // Version 1 held 32-bit colours; one the data lacks is opaque white.
        ColorRGBA32 oldMin(255, 255, 255, 255);
        ColorRGBA32 oldMax(255, 255, 255, 255);
        transfer.Transfer(oldMin, "minColor");
        transfer.Transfer(oldMax, "maxColor");
        minColor = GradientColor32ToFloat(oldMin);
        maxColor = GradientColor32ToFloat(oldMax);
    }
    else
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }

    // The gradients the mode uses are transferred in place (created first); the others go through a
    // default gradient that is then dropped.
    Gradient placeholderMax;
    // Both gradient fields are transferred in every mode, so the sequence of fields does not vary
    // with the mode.
    Gradient& maxGradient = GradientModeUsesMax(minMaxState) ? GetOrCreateMaxGradient() : placeholderMax;
    transfer.TransferWithTypeString(maxGradient, "maxGradient", "Gradient");
    Gradient placeholderMin;
    Gradient& minGradient = GradientModeUsesMin(minMaxState) ? GetOrCreateMinGradient() : placeholderMin;
    transfer.TransferWithTypeString(minGradient, "minGradient", "Gradient");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(MinMaxGradient)
