#pragma once
// What receivers of a shadowed light need: the shadow keywords, the feature checks the render loops
// consult, the cascade parameters, and the collection of a directional light's cascaded map into the
// full-screen "Screenspace ShadowMap" texture.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShaderPassContext;

// Shadows can draw at all: the build has them, the device supports shadow maps, the quality level's
// shadows are on (and its distance positive when asked).
bool CheckShadowsEnabled(bool requirePositiveDistance);
// The device's three shadow-support values are all set.
bool GraphicsCapsSupportShadows();
bool IsSoftShadowFilterAllowed(bool hasShadows, bool hasSoftShadows, int qualityShadows, float shadowDistance);

void SetupShadowKeywordFlags(ShaderPassContext& context, int lightType, int shadowType, int projection, bool screenSpace, bool softAllowed);
void ClearShadowKeywordFlags(ShaderPassContext& context);
void SetShadowCascadeShaderParams(const Matrix4x4f matrices[4], int cascadeCount, const float splits[5], const Vector4f spheres[4],
                                  ShaderPassContext& context);

// The pass of the screen-space shadows shader that collects a map: by the "ShadowmapFilter" tag of the
// soft and inverse-projection wishes, pass 0 when the wanted pass is missing (or is pass 0).
int ChooseScreenSpaceShadowPass(const Shader& shader, bool soft, bool inverseProjection);
// The soft filter of the collection pass: soft shadows allowed by the build and the quality level, a
// soft light, and a device that permits the filter.
bool IsScreenSpaceSoftFilterWanted(int shadowType);
// A camera with an explicitly set projection that is not affine needs the collection to invert the
// projection per pixel.
bool WantsInverseProjectionVariant(const Camera& camera);
// The view-space corners of the camera's far plane in the order of the quad's corners (0, 0), (1, 0),
// (1, 1), (0, 1), z positive towards the far plane.
void CalculateScreenSpaceShadowFarCorners(const Camera& camera, Vector3f outCorners[4]);

// Collects the directional light's map into a screen-space texture (the caller gives it back to the
// pool); takes over shadowMap. Null when screen-space shadows are disabled or no texture is free.
[[nodiscard]] RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap, int shadowType,
                                                        int projection, ShaderPassContext& context, uint32_t activeFlags);
