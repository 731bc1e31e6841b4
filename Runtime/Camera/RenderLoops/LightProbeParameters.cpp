#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    bool IsLightmappedNode(const RenderNode& node)
    {
        return (node.lightmapIndex < kLightmapIndexNotBaked || node.realtimeLightmapIndex < kLightmapIndexNotBaked) && node.staticBatchSubsetCount == 0;
    }

    // A built-in vector the renderer's own properties hold; false when they do not.
    bool FindCustomVector(const ShaderPropertySheet* sheet, int builtinIndex, Vector4f& out)
    {
        if (sheet == nullptr)
            return false;
        const int index = sheet->FindPropertyIndex(BuiltinVectorID(builtinIndex), kShaderPropertyVector);
        if (index < 0)
            return false;
        out = sheet->GetVector(index);
        return true;
    }

    int TetrahedronProbeCount(const LightProbeTetrahedron& tetrahedron) { return tetrahedron.indices[3] < 0 ? 3 : 4; }
}

// ---- Lightmap scale-offsets ----------------------------------------------------------------------

void InitLightmapScaleOffsetCache(LightmapScaleOffsetCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    cache.identity = true;
    builtins.SetVector(kBuiltinVecLightmapST, Vector4f(1, 1, 0, 0));
    builtins.SetVector(kBuiltinVecDynamicLightmapST, Vector4f(1, 1, 0, 0));
}

void SetLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const Vector4f& lightmapST, const Vector4f& dynamicLightmapST)
{
    BatchRenderer& batch = *cache.batch;
    if (batch.HasPerInstance(kPerInstanceLightmapSTBits))
    {
        cache.builtins->SetVector(kBuiltinVecLightmapST, lightmapST);
        cache.builtins->SetVector(kBuiltinVecDynamicLightmapST, dynamicLightmapST);
        return;
    }
    batch.Flush();
    cache.builtins->SetVector(kBuiltinVecLightmapST, lightmapST);
    cache.builtins->SetVector(kBuiltinVecDynamicLightmapST, dynamicLightmapST);
    ShaderPropertySheet& sheet = batch.GetPerDrawProperties();
    sheet.SetVector(BuiltinVectorID(kBuiltinVecLightmapST), lightmapST, 0);
    sheet.SetVector(BuiltinVectorID(kBuiltinVecDynamicLightmapST), dynamicLightmapST, 0);
    batch.MarkPerDrawPending();
}

void ApplyNodeLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const RenderNode& node)
{
    if (IsLightmappedNode(node))
    {
        cache.identity = false;
        SetLightmapScaleOffsets(cache, node.lightmapScaleOffset, node.realtimeLightmapScaleOffset);
        return;
    }
    if (cache.identity)
        return;
    cache.identity = true;
    SetLightmapScaleOffsets(cache, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
}

void ApplyVertexLitLightmapMatrix(LightmapScaleOffsetCache& cache, const RenderNode& node)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (IsLightmappedNode(node))
    {
        const Vector4f& st = node.lightmapScaleOffset;
        matrix.m_Data[0] = st.x;
        matrix.m_Data[5] = st.y;
        matrix.m_Data[12] = st.z;
        matrix.m_Data[13] = st.w;
    }
    cache.builtins->SetMatrix(kBuiltinMatLightmapMatrix, matrix);
}

// ---- Probe SH ------------------------------------------------------------------------------------

void GetProbeSH(const ProbeContext& context, int probeIndex, int lightingClass, float out[27])
{
    std::fill(out, out + 27, 0.0f);
    const LightProbeData* probes = context.probes;
    if (probes == nullptr || probeIndex < 0)
        return;
    if ((lightingClass == kLightingClassBakedProbes || lightingClass == kLightingClassAllProbes) && size_t(probeIndex) < probes->bakedCoefficients.size())
        std::copy(probes->bakedCoefficients[size_t(probeIndex)].sh, probes->bakedCoefficients[size_t(probeIndex)].sh + 27, out);
    if ((lightingClass == kLightingClassRealtimeProbes || lightingClass == kLightingClassAllProbes) && size_t(probeIndex) < probes->realtimeSH.size())
    {
        const float* realtime = probes->realtimeSH[size_t(probeIndex)].sh;
        for (int i = 0; i < 27; ++i)
            out[i] += realtime[i] * context.realtimeProbeFactor;
    }
}

void InterpolateProbeSH(const ProbeContext& context, const LightProbeSample& sample, int lightingClass, float out[27])
{
    if (!sample.valid)
    {
        GetProbeSH(context, sample.tetrahedronIndex, lightingClass, out);
        return;
    }
    std::fill(out, out + 27, 0.0f);
    const LightProbeData* probes = context.probes;
    if (probes == nullptr || sample.tetrahedronIndex < 0 || size_t(sample.tetrahedronIndex) >= probes->tetrahedra.size())
        return;
    const LightProbeTetrahedron& tetrahedron = probes->tetrahedra[size_t(sample.tetrahedronIndex)];
    float probe[27];
    for (int p = 0; p < TetrahedronProbeCount(tetrahedron); ++p)
    {
        GetProbeSH(context, tetrahedron.indices[p], lightingClass, probe);
        for (int i = 0; i < 27; ++i)
            out[i] += sample.weights[p] * probe[i];
    }
}

void ApplySHBlock(SHCache& cache, const SHBlock& block, bool zeroBlock)
{
    BatchRenderer& batch = *cache.batch;
    const bool lightProbes = cache.state->keywords.IsEnabled(kKeywordLightProbeSH);
    if (batch.HasPerInstance(kPerInstanceSHBits))
    {
        // The batch takes the values per instance: nothing is flushed.
        SetSHDirect(*cache.builtins, *cache.state, block, lightProbes);
    }
    else
    {
        if (zeroBlock == cache.zeroBlock && block == cache.block)
            return;
        batch.Flush();
        SetSH(batch, *cache.state, block, lightProbes);
    }
    cache.block = block;
    cache.zeroBlock = zeroBlock;
}

void ApplyNodeProbeSH(SHCache& cache, const ProbeContext& context, int lightingClass, const RenderNode& node, const ShaderPropertySheet* customProperties)
{
    SHBlock block = {};
    bool zeroBlock = false;
    switch (lightingClass)
    {
        case kLightingClassAmbient:
            block = context.ambientSH;
            break;
        case kLightingClassBakedProbes:
        case kLightingClassRealtimeProbes:
        case kLightingClassAllProbes:
        {
            SphericalHarmonicsL2 sh;
            InterpolateProbeSH(context, node.lightProbeSample, lightingClass, sh.sh);
            sh.GetShaderConstants(block.vectors);
            break;
        }
        case kLightingClassCustomSH:
            block.vectors[kSHC] = Vector4f(0, 0, 0, 1);
            for (int i = 0; i < kSphericalHarmonicsShaderVectorCount; ++i)
                (void)FindCustomVector(customProperties, kBuiltinVecSHAr + i, block.vectors[i]);
            break;
        default:
            zeroBlock = true;
            break;
    }
    ApplySHBlock(cache, block, zeroBlock);
}

// ---- Probe occlusion -----------------------------------------------------------------------------

Vector4f InterpolateProbeOcclusion(const ProbeContext& context, const LightProbeSample& sample)
{
    const Vector4f none(1, 1, 1, 1);
    const LightProbeData* probes = context.probes;
    if (probes == nullptr || probes->occlusion.empty() || sample.tetrahedronIndex < 0)
        return none;
    int indices[4] = {sample.tetrahedronIndex, -1, -1, -1};
    float weights[4] = {1, 0, 0, 0};
    int count = 1;
    if (sample.valid)
    {
        if (size_t(sample.tetrahedronIndex) >= probes->tetrahedra.size())
            return none;
        const LightProbeTetrahedron& tetrahedron = probes->tetrahedra[size_t(sample.tetrahedronIndex)];
        count = TetrahedronProbeCount(tetrahedron);
        for (int p = 0; p < count; ++p)
        {
            indices[p] = tetrahedron.indices[p];
            weights[p] = sample.weights[p];
        }
    }
    else if (size_t(sample.tetrahedronIndex) >= probes->occlusion.size())
        return none;

    float sums[4] = {0, 0, 0, 0};
    bool marked[4] = {false, false, false, false};
    for (int p = 0; p < count; ++p)
    {
        if (indices[p] < 0 || size_t(indices[p]) >= probes->occlusion.size())
            continue;
        const LightProbeOcclusion& occlusion = probes->occlusion[size_t(indices[p])];
        for (int e = 0; e < 4; ++e)
        {
            const int channel = occlusion.maskChannel[e];
            if (channel < 0 || channel > 3)
                continue;
            sums[channel] += weights[p] * occlusion.occlusion[e];
            marked[channel] = true;
        }
    }
    return Vector4f(marked[0] ? sums[0] : 1.0f, marked[1] ? sums[1] : 1.0f, marked[2] ? sums[2] : 1.0f, marked[3] ? sums[3] : 1.0f);
}

namespace
{
    float ProbeOcclusionForLight(const LightProbeData& probes, int probeIndex, int lightIndex)
    {
        if (probeIndex < 0 || size_t(probeIndex) >= probes.occlusion.size())
            return 1.0f;
        const LightProbeOcclusion& occlusion = probes.occlusion[size_t(probeIndex)];
        for (int e = 0; e < 4; ++e)
            if (occlusion.lightIndex[e] == lightIndex)
                return occlusion.occlusion[e];
        return 1.0f;
    }
}

float GetProbeLightOcclusion(const ProbeContext& context, const LightProbeSample& sample, int lightProbeOcclusionIndex)
{
    const LightProbeData* probes = context.probes;
    if (lightProbeOcclusionIndex < 0 || probes == nullptr || probes->occlusion.empty() || sample.tetrahedronIndex < 0)
        return 1.0f;
    if (!sample.valid)
    {
        if (size_t(sample.tetrahedronIndex) >= probes->occlusion.size())
            return 1.0f;
        return ProbeOcclusionForLight(*probes, sample.tetrahedronIndex, lightProbeOcclusionIndex);
    }
    if (size_t(sample.tetrahedronIndex) >= probes->tetrahedra.size())
        return 1.0f;
    const LightProbeTetrahedron& tetrahedron = probes->tetrahedra[size_t(sample.tetrahedronIndex)];
    float sum = 0.0f;
    for (int p = 0; p < TetrahedronProbeCount(tetrahedron); ++p)
        sum += sample.weights[p] * ProbeOcclusionForLight(*probes, tetrahedron.indices[p], lightProbeOcclusionIndex);
    return sum;
}

void ApplyNodeProbeOcclusion(ProbeOcclusionCache& cache, const ProbeContext& context, bool requested, int lightingClass, const RenderNode& node,
                             const ShaderPropertySheet* customProperties)
{
    Vector4f value(1, 1, 1, 1);
    if (lightingClass >= kLightingClassBakedProbes && requested)
    {
        if (lightingClass != kLightingClassCustomSH || !FindCustomVector(customProperties, kBuiltinVecProbesOcclusion, value))
            value = InterpolateProbeOcclusion(context, node.lightProbeSample);
    }
    SetProbeOcclusion(cache, value);
}

// ---- Probe interpolation -------------------------------------------------------------------------

namespace
{
    // The barycentric weights of the position in an inner cell; false when the cell is flat or the
    // position lies outside it.
    bool TetrahedronWeights(const LightProbeData& probes, const LightProbeTetrahedron& tetrahedron, const Vector3f& position, float weights[4])
    {
        for (int i = 0; i < 4; ++i)
            if (tetrahedron.indices[i] < 0 || size_t(tetrahedron.indices[i]) >= probes.positions.size())
                return false;
        const Vector3f& v3 = probes.positions[size_t(tetrahedron.indices[3])];
        const Vector3f a = probes.positions[size_t(tetrahedron.indices[0])] - v3;
        const Vector3f b = probes.positions[size_t(tetrahedron.indices[1])] - v3;
        const Vector3f c = probes.positions[size_t(tetrahedron.indices[2])] - v3;
        const Vector3f p = position - v3;
        const float volume = Dot(a, Cross(b, c));
        if (std::fabs(volume) < 1e-12f)
            return false;
        weights[0] = Dot(p, Cross(b, c)) / volume;
        weights[1] = Dot(a, Cross(p, c)) / volume;
        weights[2] = Dot(a, Cross(b, p)) / volume;
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        const float tolerance = -1e-4f;
        return weights[0] >= tolerance && weights[1] >= tolerance && weights[2] >= tolerance && weights[3] >= tolerance;
    }
}

bool FindProbeInterpolation(const ProbeContext& context, const Vector3f& position, int32_t hint, LightProbeSample& out)
{
    out = LightProbeSample();
    const LightProbeData* probes = context.probes;
    if (probes == nullptr || probes->positions.empty())
        return false;
    float weights[4];
    const size_t cellCount = probes->tetrahedra.size();
    if (hint >= 0 && size_t(hint) < cellCount && TetrahedronWeights(*probes, probes->tetrahedra[size_t(hint)], position, weights))
    {
        out.valid = 1;
        out.tetrahedronIndex = hint;
        std::copy(weights, weights + 4, out.weights);
        return true;
    }
    for (size_t i = 0; i < cellCount; ++i)
        if (TetrahedronWeights(*probes, probes->tetrahedra[i], position, weights))
        {
            out.valid = 1;
            out.tetrahedronIndex = int32_t(i);
            std::copy(weights, weights + 4, out.weights);
            return true;
        }
    // Outside every inner cell: the nearest probe alone.
    size_t nearest = 0;
    for (size_t i = 1; i < probes->positions.size(); ++i)
        if (SqrMagnitude(probes->positions[i] - position) < SqrMagnitude(probes->positions[nearest] - position))
            nearest = i;
    SetSingleProbeInterpolation(int32_t(nearest), out);
    return true;
}

void SetSingleProbeInterpolation(int32_t probeIndex, LightProbeSample& out)
{
    out = LightProbeSample();
    out.tetrahedronIndex = probeIndex;
    out.weights[0] = 1.0f;
    out.valid = 0;
}
