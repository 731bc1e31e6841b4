/*
 * Creates blocks of line settings in labelled memory, separates shared blocks before a write, and
 * brings values into the form the rest of the code expects. Create and Unshare both construct in
 * place over a raw allocation, one from defaults and the other from an existing block. Reset
 * supplies those defaults, MakeConsistent limits ranges, and UpgradeFromVersion1 rewrites width
 * and colour from older data.
 */
#include "Runtime/Graphics/LineParameters.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Memory/MemoryMacros.h"

// The plain fields have no initialisers of their own, so Reset must assign every one; a new field
// needs a line there and in the copying constructor.
LineParameters::LineParameters(MemLabelId label)
    : ThreadSharedObject<LineParameters>(label), widthCurve(label)
{
    Reset();
}

// The base is built from the label instead of copied, so the new block does not inherit the
// other's reference count.
LineParameters::LineParameters(MemLabelId label, const LineParameters& other)
    : ThreadSharedObject<LineParameters>(label),
      widthMultiplier(other.widthMultiplier),
      widthCurve(other.widthCurve),
      colorGradient(other.colorGradient),
      numCornerVertices(other.numCornerVertices),
      numCapVertices(other.numCapVertices),
      alignment(other.alignment),
      textureMode(other.textureMode),
      generateLightingData(other.generateLightingData)
{
}

LineParameters* LineParameters::Create(MemLabelId label)
{
    void* memory = NewWithLabel(sizeof(LineParameters), label, alignof(LineParameters) > 16 ? alignof(LineParameters) : 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) LineParameters(label) : nullptr;
}

LineParameters& LineParameters::Unshare(LineParameters*& holder)
{
    // A count of 1 means this holder is alone and may write in place.
    if (holder->GetRefCount() != 1)
    {
        const MemLabelId label = holder->GetMemoryLabel();
        void* memory = NewWithLabel(sizeof(LineParameters), label, alignof(LineParameters) > 16 ? alignof(LineParameters) : 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return *holder;  // out of memory, reported by the allocation
        // Copy before releasing: another holder may let go meanwhile, making this the last
        // reference, and Release could then end the block being read.
        LineParameters* copy = new (memory) LineParameters(label, *holder);
        holder->Release();
        holder = copy;
    }
    return *holder;
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    const Keyframe key(0.0f, 1.0f);
    widthCurve.Assign(&key, &key + 1);
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentFaceView;
    textureMode = kLineTextureStretchWhole;
    generateLightingData = false;
}

void LineParameters::MakeConsistent()
{
    // Written as a negated test because every comparison with NaN is false; "< 0" would let NaN
    // through.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    numCornerVertices = std::clamp<int32_t>(numCornerVertices, 0, kMaxLineRoundingVertices);
    numCapVertices = std::clamp<int32_t>(numCapVertices, 0, kMaxLineRoundingVertices);
}

void LineParameters::UpgradeFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor)
{
    const float widest = std::max(startWidth, endWidth);
    // At least 1, so the divisions below can't be by zero. Widths 4 and 2 give multiplier 4 with
    // keys 1 and 0.5; widths 0.5 and 0.25 keep multiplier 1 and become the keys unchanged.
    widthMultiplier = widest > 1.0f ? widest : 1.0f;
    const Keyframe keys[2] = { Keyframe(0.0f, startWidth / widthMultiplier), Keyframe(1.0f, endWidth / widthMultiplier) };
    widthCurve.Assign(keys, keys + 2);

    // Alpha is fixed at 1 here because the gradient keeps opacity in its separate alpha keys.
    const GradientColorKey colors[2] = {
        { ColorRGBAf(startColor.r / 255.0f, startColor.g / 255.0f, startColor.b / 255.0f, 1.0f), 0.0f },
        { ColorRGBAf(endColor.r / 255.0f, endColor.g / 255.0f, endColor.b / 255.0f, 1.0f), 1.0f },
    };
    const GradientAlphaKey alphas[2] = { { startColor.a / 255.0f, 0.0f }, { endColor.a / 255.0f, 1.0f } };
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
}
