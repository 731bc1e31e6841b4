#include "Runtime/Camera/RenderLoops/DepthPasses.h"

// Until the depth and replacement passes exist they draw nothing.
void RenderDepthPass(CullResults&, const ReplacementRequest&, bool, ShaderPassContext&) {}
void RenderDepthPassForList(const RenderObjectData*, int, CullResults&, const ReplacementRequest&, bool, ShaderPassContext&) {}
void RenderReplacementPass(CullResults&, Shader*, const char*, ShaderPassContext&) {}
void RenderReplacementPassForList(const RenderObjectData*, int, CullResults&, const ReplacementRequest&, ShaderPassContext&) {}
