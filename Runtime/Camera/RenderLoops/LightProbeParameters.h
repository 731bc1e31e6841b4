#pragma once
// The lighting inputs of a render node as built-in shader values: its lightmap scale-offsets, the
// lightmap matrix of vertex-lit passes, its light-probe lighting as second-order spherical harmonics
// and the probe occlusion of its shadow-mask lights. Values are applied only when they change, so
// that consecutive nodes with equal values stay in one batch.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class BatchRenderer;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct LightProbeSample;
struct RenderNode;

// What the probe parameters read of the scene: the ambient SH in shader form, the light probes when
// the scene's probes are valid (cells and positions, baked SH and occlusion per probe, realtime SH),
// and the realtime-probe factor. Null arrays: no such data.
struct ProbeContext
{
    SHBlock ambientSH = {};
    const LightProbeData* probes = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* bakedCoefficients = nullptr;
    const dynamic_array<LightProbeOcclusion>* occlusion = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* realtimeCoefficients = nullptr;
    float realtimeProbeFactor = 1.0f;
};

// Points the context's light-probe data at the asset's, or clears it for null or an asset without
// probes.
void SetProbeContextLightProbes(ProbeContext& context, const LightProbes* probes);
// The same with the scene's light probes.
void CaptureSceneLightProbes(ProbeContext& context);
// The scene flags the renderers' lighting mode is chosen with: bit 0 the context has light probes,
// bit 1 it has them with cells to blend in (the usages that interpolate need those).
uint8_t GetProbeContextSceneFlags(const ProbeContext& context);

// The lighting class of a node: 0 lightmapped, 1 ambient, 2 baked probes, 3 realtime probes only,
// 4 baked and realtime probes, 5 SH from the renderer's properties.
enum NodeLightingClass
{
    kLightingClassLightmapped = 0,
    kLightingClassAmbient = 1,
    kLightingClassBakedProbes = 2,
    kLightingClassRealtimeProbes = 3,
    kLightingClassAllProbes = 4,
    kLightingClassCustomSH = 5,
};

// The interpolation record of a node is its LightProbeSample: `valid` set means the index is a
// tetrahedron with four weights, clear a single probe (-1: none).

struct LightmapScaleOffsetCache
{
    BatchRenderer* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    bool identity = true;
};
void InitLightmapScaleOffsetCache(LightmapScaleOffsetCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
void ApplyNodeLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const RenderNode& node);
void SetLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const Vector4f& lightmapST, const Vector4f& dynamicLightmapST);
void ApplyVertexLitLightmapMatrix(LightmapScaleOffsetCache& cache, const RenderNode& node);

void ApplyNodeProbeSH(SHCache& cache, const ProbeContext& context, int lightingClass, const RenderNode& node, const ShaderPropertySheet* customProperties);
// Puts the block through the cache: skipped when equal to the cached one (with the same zero flag)
// unless the batch takes SH per instance.
void ApplySHBlock(SHCache& cache, const SHBlock& block, bool zeroBlock);
void InterpolateProbeSH(const ProbeContext& context, const LightProbeSample& sample, int lightingClass, float out[27]);
void GetProbeSH(const ProbeContext& context, int probeIndex, int lightingClass, float out[27]);

void ApplyNodeProbeOcclusion(ProbeOcclusionCache& cache, const ProbeContext& context, bool requested, int lightingClass, const RenderNode& node,
                             const ShaderPropertySheet* customProperties);
Vector4f InterpolateProbeOcclusion(const ProbeContext& context, const LightProbeSample& sample);
float GetProbeLightOcclusion(const ProbeContext& context, const LightProbeSample& sample, int lightProbeOcclusionIndex);

// The cell around the position, walked to from the hint, with its weights: a tetrahedron inside the
// probes' hull, the hull cell of the face in front of the position outside it; for probes without
// cells, the nearest probe alone. False when the context has no probe data.
[[nodiscard]] bool FindProbeInterpolation(const ProbeContext& context, const Vector3f& position, int32_t hint, LightProbeSample& out);
void SetSingleProbeInterpolation(int32_t probeIndex, LightProbeSample& out);
