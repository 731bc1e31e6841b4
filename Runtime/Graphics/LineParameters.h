#pragma once
// The width, colour and shape settings of a line or trail, in one reference-counted block. A renderer
// holds one reference; a geometry job reading the block takes one of its own for the job's length,
// so every writer on the main thread first replaces a shared block by a private copy (Unshare) and
// never changes what a running job reads.
#include <cstdint>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// How the strip is oriented.
enum LineAlignment
{
    kLineAlignmentFaceView = 0,        // the strip faces the camera
    kLineAlignmentTransformPlane = 1,  // the strip lies in the XY plane of the renderer's transform
};

// How the texture's u runs along the strip.
enum LineTextureMode
{
    kLineTextureStretchWhole = 0,        // 0 to 1 over the whole length
    kLineTextureTileByLength = 1,        // the distance travelled
    kLineTextureStretchPerSegment = 2,   // 0 to 1, each segment an equal share
    kLineTextureRepeatEachSegment = 3,   // the point's index
};

// Corner and cap vertex counts are kept in 0..kMaxLineRoundingVertices.
inline constexpr int kMaxLineRoundingVertices = 90;

class LineParameters : public ThreadSharedObject<LineParameters>
{
public:
    // A block with the defaults (see Reset) and one reference, allocated under label.
    [[nodiscard]] static LineParameters* Create(MemLabelId label);

    // The holder's block, made private first: a block with other holders is replaced by a copy
    // under the same label (and the holder's reference on the shared block is dropped). Every
    // writer calls this before changing a field.
    static LineParameters& Unshare(LineParameters*& holder);

    // Width multiplier 1; width curve one key (0, 1), wrap modes clamp, rotation order 4;
    // gradient white and opaque from 0 to 1, blended; no corner or cap vertices; facing the view;
    // stretched texture; no lighting data.
    void Reset();

    // What the owning renderers' consistency checks hold: a width multiplier that is negative or
    // not a number becomes 0, corner and cap vertex counts are clamped to 0..90.
    void MakeConsistent();

    static const char* GetTypeString() { return "LineParameters"; }

    // Version 2. Version-1 data (read through a stored tree) kept two widths and two packed colours
    // after these fields; they become the multiplier, a two-key width curve and a two-key gradient.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t alignment;    // LineAlignment
    int32_t textureMode;  // LineTextureMode
    bool generateLightingData;

private:
    friend class ThreadSharedObject<LineParameters>;

    explicit LineParameters(MemLabelId label);
    LineParameters(MemLabelId label, const LineParameters& other);
    ~LineParameters() = default;

    // The version-1 widths and colours over the current fields.
    void UpgradeFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor);
};

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();

    if (transfer.IsOldVersion(1))
    {
        float startWidth = 1.0f;
        float endWidth = 1.0f;
        ColorRGBA32 startColor(255, 255, 255, 255);
        ColorRGBA32 endColor(255, 255, 255, 255);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        UpgradeFromVersion1(startWidth, endWidth, startColor, endColor);
    }
}
