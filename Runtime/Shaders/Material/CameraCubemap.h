#pragma once
// Rendering a camera into the six faces of a cube map (a readable cubemap texture or a cube render
// texture), and the two cube operations reflection captures need: blending two cube maps into a
// third and building a blurred, then glossy-resampled mip chain. The cube operations draw one quad
// per face with the hidden shaders "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur".
#include <cstdint>

class Camera;
class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;
class Texture;
struct CullResults;

// Runs on each face's culling results before the face is drawn (it may change what is visible).
using CubemapCullCallback = void (*)(Camera& camera, CullResults& results, void* userData);

enum CubemapStereoEye
{
    kCubemapStereoLeft = 0,
    kCubemapStereoRight = 1,
    kCubemapStereoMono = 2,
};

// Renders the faces of the mask (bit i: face i, in the order +X, -X, +Y, -Y, +Z, -Z) from the
// camera's position, each face supersample times larger than the target before it is copied in.
// False, with the camera's state as it was, when the target cannot be rendered into (the error names
// the camera by its game object).
[[nodiscard]] bool RenderCameraToCubemap(Camera& camera, Texture* target, int faceMask, CubemapCullCallback callback = nullptr, void* callbackData = nullptr,
                                         int supersample = 1, int stereoEye = kCubemapStereoMono);

// Blends a and b into every face (and, with mip maps, every level) of the cube render texture:
// a + (b - a) x t with t clamped to [0, 1]. False when the blend shader is missing.
[[nodiscard]] bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float t);

// The blur chain over the levels [firstBlurLevel, lastBlurLevel] of two cube render textures of one
// size (alternating between them), then optionally the glossy resampling into the first. 1 when the
// first holds the finished chain of the mask's faces (face 5 included), 0 when not, -1 when the
// textures or the shaders are missing or the textures are not cubes of one size.
int CubemapFilterMips(RenderTexture* first, RenderTexture* second, bool flagBlurFromFirst, int faceMask, int firstBlurLevel, int lastBlurLevel,
                      bool glossyPass);

// Draws one face quad (carrying the face's direction texture coordinates) at depth z into the face
// and mip of the target, with the sheet's values applied (and then emptied).
void DrawCubeFace(GfxDevice& device, ShaderPropertySheet& properties, RenderTexture* target, int mip, int face, float z);

// The source level the glossy pass reads for level G of a cube of size S with L levels.
float CubemapGlossySourceLevel(int level, int lastLevel, int size);

// Forgets the cube operations' materials (clean-up).
void ClearCubemapMaterials();
