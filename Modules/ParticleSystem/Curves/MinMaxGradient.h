#pragma once
// The value of every particle colour setting: a colour, a gradient, a random mix of two colours or
// of two gradients, or a random colour taken from a gradient. Colours come out as 8-bit RGBA, four
// particles at a time.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

enum MinMaxGradientState : uint16_t
{
    kMinMaxGradientColor = 0,           // maxColor
    kMinMaxGradientGradient = 1,        // maxGradient at t
    kMinMaxGradientTwoColors = 2,       // minColor and maxColor mixed by r
    kMinMaxGradientTwoGradients = 3,    // minGradient and maxGradient at t mixed by r
    kMinMaxGradientRandomColor = 4,     // maxGradient at r
};

class MinMaxGradient
{
public:
    // White (mode 0), no gradient blocks.
    explicit MinMaxGradient(MemLabelId label);
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    // Both colours white, existing gradient blocks back to the default gradient, then SetMode.
    void Reset(int mode);
    // Creates the gradient blocks the mode uses (the max gradient in modes 1, 3, 4, the min one in 3).
    void SetMode(int mode);
    int GetMode() const { return minMaxState; }

    // Allocated (default gradient) on first use.
    Gradient& GetOrCreateMaxGradient();
    Gradient& GetOrCreateMinGradient();
    // Null until created.
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    const Gradient* GetMinGradient() const { return m_MinGradient; }
    MemLabelId GetLabel() const { return m_Label; }

    // One colour per lane by the mode; t are the times, r the random values in [0, 1].
    void Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    ColorRGBA32 Evaluate(float t, float r) const;

    // The four forms of Evaluate4 by how the gradients of modes 1 and 3 are evaluated; Evaluate4
    // picks one from the gradients' own modes.
    void Evaluate4MaxBlendMinBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void Evaluate4MaxFixedMinBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void Evaluate4MaxBlendMinFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void Evaluate4MaxFixedMinFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    // Whether the max gradient counts as fixed (a gradient mode whose gradient is fixed) and the min
    // gradient (mode 3 with a fixed min gradient).
    bool IsMaxGradientFixed() const;
    bool IsMinGradientFixed() const;

    // The fast lookup form of the gradients the mode uses: the max gradient's into buffer[0] (modes
    // 1, 3, 4), the min gradient's into buffer[1] (mode 3); nothing in colour modes.
    void BuildFastGradients(PackedGradient buffer[2]) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    // Every transfer kind: "minMaxState" (aligned), "minColor", "maxColor", then "maxGradient" and
    // "minGradient" of type "Gradient": the real gradients where the mode uses them, otherwise a
    // default gradient. Stored version 1 holds the colours as 32-bit colours.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    MemLabelId m_Label;
    Gradient* m_MinGradient;
    Gradient* m_MaxGradient;

public:
    ColorRGBAf minColor;
    ColorRGBAf maxColor;

private:
    // Set through SetMode and the transfers only, so the gradients the mode uses always exist.
    uint16_t minMaxState;
};
