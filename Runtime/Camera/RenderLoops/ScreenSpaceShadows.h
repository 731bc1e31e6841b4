#pragma once
// What receivers of a shadowed light need: the shadow keywords, the feature checks the render loops
// consult, the cascade parameters, and the collection of a directional light's cascaded map into the
// full-screen "Screenspace ShadowMap" texture.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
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

// Collects the directional light's map into a screen-space texture (the caller gives it back to the
// pool); takes over shadowMap. Null when screen-space shadows are disabled or no texture is free.
[[nodiscard]] RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap, int shadowType,
                                                        int projection, ShaderPassContext& context, uint32_t activeFlags);
