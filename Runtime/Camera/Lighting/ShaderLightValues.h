#pragma once
// How the forward and vertex-lit render loops hand lights to shaders: the lights chosen for one
// object (main, per-pixel, vertex and spherical-harmonics lights, with fades at the boundaries), the
// per-light pass values, the eight legacy vertex lights and the four forward-base vertex lights.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"

struct BuiltinShaderParamValues;
struct ShaderKeywordSet;
class ShaderPropertySheet;

// Writes a built-in vector or matrix by name (nothing for a name the device does not provide).
void SetBuiltinVector(BuiltinShaderParamValues& builtins, const char* name, const Vector4f& value);
void SetBuiltinMatrix(BuiltinShaderParamValues& builtins, const char* name, const Matrix4x4f& value);

enum { kMaxVertexLights = 8, kMaxForwardVertexLights = 4, kForwardBaseVertexLightKeyword = 21 };

// Bits of a renderer's light flags.
enum RendererLightFlags
{
    kLightFlagNoVertexOrSHLights = 1 << 0,
    kLightFlagVertexLitOnly = 1 << 1,
    kLightFlagLightingModeShift = 2,  // three bits
    kLightFlagNoPixelLights = 1 << 5,
    kLightFlagMainLightOnly = 1 << 6,
};

struct LightCandidate
{
    int32_t lightIndex;
    float weight;
};

// The lights that light one object.
struct ObjectLightRecord
{
    int lightingMode = 0;
    int mainLight = -1;  // index into the active lights, -1 none
    float mainLightFade = 1.0f;
    int pixelLightCount = 0;
    int vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
    std::vector<int32_t> lights;  // pixel lights, then vertex lights
    std::vector<float> fades;     // one per light of `lights`
    SphericalHarmonicsL2 sh;
    Vector4f shConstants[kSphericalHarmonicsShaderVectorCount];
};

// What a renderer adds to its lights' harmonics and fades (each may be absent).
struct ObjectLightingInputs
{
    const SphericalHarmonicsL2* rendererHarmonics = nullptr;  // the start of modes 0 and 1
    const SphericalHarmonicsL2* probeHarmonics = nullptr;     // the light probes' part, modes 2 to 4
    const ShaderPropertySheet* sheet = nullptr;                // mode 5: harmonics and "velto_ProbesOcclusion"
    const Vector4f* probeOcclusion = nullptr;                  // the renderer's probe occlusion, modes 2 to 5
    float fadeBias = 0.0f;
};

// Chooses the object's lights from the candidates (in culling order).
void SelectLightsForObject(ObjectLightRecord& out, const LightCandidate* candidates, int count, const ActiveLightList& lights, uint32_t rendererLayer,
                           const Vector3f& objectCenter, const Vector3f& objectExtents, bool onScreenOnly, uint32_t lightFlags, int pixelLightBudget,
                           const ObjectLightingInputs* inputs = nullptr);
void AddLightToSphericalHarmonics(const Vector3f& objectCenter, const Vector3f& objectExtents, const CulledLight& light, SphericalHarmonicsL2& sh,
                                  float weight);

// "velto_WorldToLight" for the light; false when it is left as it was (directional without cookie,
// area lights).
bool CalculateWorldToLightMatrix(const SharedLightData& data, Matrix4x4f& out);
// The per-light pass values: position, world-to-light matrix, light keywords, colour x fade and the
// cookie or attenuation texture (texture ids, 0: none).
void SetPassLight(const SharedLightData& data, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, ShaderPropertySheet* sheet, float fade,
                  int32_t pointAttenuationTexture, int32_t spotAttenuationTexture);
// The legacy eight vertex lights from their light vectors (colour already scaled by the caller);
// positions and directions go to view space with the view matrix.
void SetVertexLightConstants(int count, const LightVectors* lights, const Matrix4x4f& view, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);
// The forward-base pass: up to four vertex lights and the main light.
void SetForwardBaseLights(const ObjectLightRecord& record, const ActiveLightList& lights, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords,
                          ShaderPropertySheet* sheet, int32_t pointAttenuationTexture, int32_t spotAttenuationTexture);

// Light weights: the render-mode bonus and the attenuation of four lights at once.
float LightRenderModeBonus(int renderMode);
void LightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);

class GfxDevice;
struct RectInt;
// Sets the light's screen rectangle (scaled by the viewport, offset by its origin when asked, rounded
// to pixels) as the scissor; with single-pass stereo (mode 1 double-wide, 2 instanced) the two eyes'
// rectangles are united and set for both eyes, the double-wide copy moved right by half the width.
void SetLightScissorRect(GfxDevice& device, const CulledLight& light, const RectInt& viewport, bool offsetByOrigin, int eye, int singlePassStereo);
void ClearLightScissorRect(GfxDevice& device);

// The lighting mode of a renderer (0 to 5): usage = bits 15 to 17 of its flags; probes are used for
// usage 1 or 2 with scene flag bit 1, or usage 3 with scene flag bit 0.
int GetRendererLightingMode(uint8_t sceneFlags, uint32_t rendererFlags, bool hasStaticLightmap, bool hasRealtimeLightmap, uint8_t probeByte,
                            bool allowProbes);
