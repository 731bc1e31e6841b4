#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"

// Until receivers read shadow maps shadows are off.
bool CheckShadowsEnabled(bool) { return false; }
bool GraphicsCapsSupportShadows() { return false; }
bool IsSoftShadowFilterAllowed(bool, bool, int, float) { return false; }
void SetupShadowKeywordFlags(ShaderPassContext&, int, int, int, bool, bool) {}
void ClearShadowKeywordFlags(ShaderPassContext&) {}
void SetShadowCascadeShaderParams(const Matrix4x4f[4], int, const float[5], const Vector4f[4], ShaderPassContext&) {}
RenderTexture* RenderScreenSpaceShadowMap(Camera&, const SharedLightData&, RenderTexture*, int, int, ShaderPassContext&, uint32_t) { return nullptr; }
