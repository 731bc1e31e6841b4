#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include <algorithm>

#include "Runtime/Camera/RenderNode.h"

void InitLightmapScaleOffsetCache(LightmapScaleOffsetCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void ApplyNodeLightmapScaleOffsets(LightmapScaleOffsetCache&, const RenderNode&) {}
void SetLightmapScaleOffsets(LightmapScaleOffsetCache&, const Vector4f&, const Vector4f&) {}
void ApplyVertexLitLightmapMatrix(LightmapScaleOffsetCache&, const RenderNode&) {}
void ApplyNodeProbeSH(SHCache&, const ProbeContext&, int, const RenderNode&, const ShaderPropertySheet*) {}
void ApplySHBlock(SHCache&, const SHBlock&, bool) {}
void InterpolateProbeSH(const ProbeContext&, const LightProbeSample&, int, float out[27]) { std::fill(out, out + 27, 0.0f); }
void GetProbeSH(const ProbeContext&, int, int, float out[27]) { std::fill(out, out + 27, 0.0f); }
void ApplyNodeProbeOcclusion(ProbeOcclusionCache&, const ProbeContext&, bool, int, const RenderNode&, const ShaderPropertySheet*) {}
Vector4f InterpolateProbeOcclusion(const ProbeContext&, const LightProbeSample&) { return Vector4f(1, 1, 1, 1); }
float GetProbeLightOcclusion(const ProbeContext&, const LightProbeSample&, int) { return 1.0f; }
bool FindProbeInterpolation(const ProbeContext&, const Vector3f&, int32_t, LightProbeSample&) { return false; }
void SetSingleProbeInterpolation(int32_t probeIndex, LightProbeSample& out)
{
    out = LightProbeSample();
    out.tetrahedronIndex = probeIndex;
}
