#pragma once
// The realtime GI solver's environment: a small cube of six square faces of linear-space RGBA
// floats (face after face in the order +X, -X, +Y, -Y, +Z, -Z, row after row), filled from the
// scene's ambient settings. A skybox is rendered into each face, trilight paints its three colours,
// and every other mode fills the cube with the flat ambient colour.
#include <cstdint>

class ImageReference;
struct ColorRGBAf;

// What a face is converted into: the whole cube and the intensity applied to each value.
struct EnvironmentFaceTarget
{
    float* output = nullptr;
    float intensity = 1.0f;
};

// Fills the caller's cube of resolution^2 x 96 bytes; false (cube untouched) without output, when
// the device cannot render, no render texture can be had, or the sun's transform hierarchy is not
// set up yet (logged as a warning).
[[nodiscard]] bool CaptureEnvironment(int resolution, float* output);
// Every texel of the cube becomes the colour, red, green and blue converted to linear space.
void FillEnvironmentWithColor(const ColorRGBAf& color, int resolution, float* output);
// Copies an 8-bit or 32-bit float ARGB face image (width = the face's resolution) into its face of
// the cube; other formats leave the face as it is.
void ConvertEnvironmentFace(const EnvironmentFaceTarget& target, const ImageReference& image, int face, bool gammaInput);
