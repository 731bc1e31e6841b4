#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"

// Until shadow maps are drawn no light gets one.
RenderTexture* RenderShadowMap(ShadowMapJobHeader&, ShaderPassContext&, uint32_t) { return nullptr; }
void ExecuteLightCommandBuffers(const SharedLightData&, LightRenderEvent, uint32_t, ShaderPassContext&) {}
