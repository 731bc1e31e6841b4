#pragma once
// Four-lane evaluation of a colour gradient: four times in, four colours out, the keys walked once
// for all four lanes. The float forms return the channels lane by lane (all reds, all greens, ...);
// the 32-bit forms clamp each channel to [0, 1], scale by 255, add 0.5 and truncate.
#include "Runtime/Math/Color.h"

class Gradient;

// The four lanes' channels: r[i], g[i], b[i], a[i] are lane i's colour.
struct GradientLanes
{
    float r[4];
    float g[4];
    float b[4];
    float a[4];
};

// Interpolates between the two keys around each time (times scaled to the 16-bit key times and
// clamped to each key kind's first and last key). A key kind with fewer than two keys leaves its
// channels at 1.
void GradientEvaluate4Blend(const Gradient& gradient, const float times[4], GradientLanes& out);
// Takes the first key at or after each time, without interpolation.
void GradientEvaluate4Fixed(const Gradient& gradient, const float times[4], GradientLanes& out);

void GradientEvaluate4BlendRGBA32(const Gradient& gradient, const float times[4], ColorRGBA32 out[4]);
void GradientEvaluate4FixedRGBA32(const Gradient& gradient, const float times[4], ColorRGBA32 out[4]);

// The fixed form for a fixed gradient, the blend form otherwise. Installed as the math library's
// gradient evaluation at start-up.
void ParticleGradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4]);

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
ColorRGBA32 ColorToRGBA32(const ColorRGBAf& color);
