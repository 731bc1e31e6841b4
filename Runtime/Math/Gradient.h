#pragma once
// Colour over normalised time: up to eight colour keys and eight alpha keys, blended or fixed,
// and the packed lookup table that per-particle colouring reads.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathServices.h"

// Key records as the script API hands them over. A colour key's alpha is ignored.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

enum GradientMode
{
    kGradientModeBlend = 0,  // interpolate between neighbouring keys
    kGradientModeFixed = 1,  // step to the colour of the next key
};

// Gradient colours at up to sixteen times, for evaluation by table lookup.
struct PackedGradient
{
    enum { kMaxEntries = 16 };

    ColorRGBA32 colors[kMaxEntries];  // the gradient's colour at each time
    float times[kMaxEntries];         // ascending in [0, 1]; unused entries are 1.0
    float invDeltas[kMaxEntries];     // entry i >= 1: 1 / (times[i] - times[i - 1]); entry 0 unused
    int32_t count;                    // times in use

    PackedGradient();
};

class Gradient
{
public:
    enum { kMaxNumKeys = 8 };
    // Key times are stored as time * 65535.
    static constexpr float kTimeScale = 65535.0f;

    // Blend mode, white at 0 and 1 for both key kinds.
    Gradient();

    // Keeps the first min(count, 8) keys, sorts them by time and repairs fewer than two keys.
    // Colour keys write only r, g, b of the entries; alpha keys only a.
    void SetColorKeys(const GradientColorKey* keys, unsigned count);
    void SetAlphaKeys(const GradientAlphaKey* keys, unsigned count);

    // Fewer than two keys become two keys from 0 to 1 with the first key's value; more than eight
    // (only from damaged data) are cut to eight.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // Fills the lookup table through the installed four-time evaluation.
    void BuildPacked(PackedGradient& table) const;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    // Entry i: the colour of colour key i (r, g, b) and the alpha of alpha key i (a).
    const ColorRGBAf& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorKeyTime(int i) const { return m_ColorKeyTimes[i]; }
    uint16_t GetAlphaKeyTime(int i) const { return m_AlphaKeyTimes[i]; }

    static const char* GetTypeString() { return "GradientNEW"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeyNames[kMaxNumKeys] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
        static const char* const kColorTimeNames[kMaxNumKeys] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
        static const char* const kAlphaTimeNames[kMaxNumKeys] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };

        transfer.SetVersion(2);
        if (transfer.IsOldVersion(1))
        {
            // Version 1 held each key as a 32-bit colour.
            for (int i = 0; i < kMaxNumKeys; ++i)
            {
                ColorRGBA32 key = ToColor32(m_Keys[i]);
                transfer.Transfer(key, kKeyNames[i]);
                m_Keys[i] = ColorRGBAf(key.r / 255.0f, key.g / 255.0f, key.b / 255.0f, key.a / 255.0f);
            }
        }
        else
        {
            for (int i = 0; i < kMaxNumKeys; ++i)
                transfer.Transfer(m_Keys[i], kKeyNames[i]);
        }
        for (int i = 0; i < kMaxNumKeys; ++i)
            transfer.Transfer(m_ColorKeyTimes[i], kColorTimeNames[i]);
        for (int i = 0; i < kMaxNumKeys; ++i)
            transfer.Transfer(m_AlphaKeyTimes[i], kAlphaTimeNames[i]);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if (transfer.IsReading())
        {
            ValidateColorKeys();
            ValidateAlphaKeys();
        }
    }

private:
    static ColorRGBA32 ToColor32(const ColorRGBAf& c);

    ColorRGBAf m_Keys[kMaxNumKeys];
    uint16_t m_ColorKeyTimes[kMaxNumKeys];
    uint16_t m_AlphaKeyTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// Colours of the gradient at four times in [0, 1], packed 8 bits per channel. The particle code
// may install a faster one in the math service record; GradientEvaluate4 is the built-in:
// times scaled by 65535 and clamped to each key kind's first and last key, channels interpolated
// (blend) or taken from the first key at or after the time (fixed), clamped to [0, 1], scaled by
// 255 and rounded.
void GradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA32 colors[4]);
// The installed evaluation, or the built-in one while none is installed.
GradientEvaluate4Function GetGradientEvaluate4Function();
