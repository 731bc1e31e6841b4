#pragma once
// Two passes that draw a camera's visible objects with other than their normal passes: the depth pass
// (every opaque object with its shadow caster pass) and the replacement pass (the subshader of a
// replacement shader chosen by a tag), each sorted in a job and drawn in render jobs on the device.
#include <cstdint>

struct CullResults;
struct ShaderPassContext;
struct RenderObjectData;
class Shader;

// The replacement shader (may be null) and the interned tag name id (0 none).
struct ReplacementRequest
{
    Shader* shader = nullptr;
    int32_t tagID = 0;
};

void RenderDepthPass(CullResults& results, const ReplacementRequest& replacement, bool noDynamicBatching, ShaderPassContext& passContext);
void RenderDepthPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                            bool noDynamicBatching, ShaderPassContext& passContext);
void RenderReplacementPass(CullResults& results, Shader* replacementShader, const char* tagName, ShaderPassContext& passContext);
void RenderReplacementPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                                  ShaderPassContext& passContext);
