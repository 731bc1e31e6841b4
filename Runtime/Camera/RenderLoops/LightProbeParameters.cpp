/*
 * Turns a render node's lightmap placement and light probe sample into the shader values for its
 * draw. A ProbeContext is first pointed at a set of light probes; a sample then names either a
 * cell with weights or a single probe, and the interpolation functions blend harmonics or
 * occlusion from it. The ApplyNode functions choose the value for a node and pass it to the batch
 * and built-in parameters. Caches remember what was last set, because changing a value outside
 * per-instance data means flushing the draws already queued. Flushing has to come before the
 * write, or those draws would pick up the new node's values.
 */
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Lighting/LightProbeInterpolation.h"
#include "Runtime/Camera/Lighting/SceneLightProbes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Either a baked or a realtime index below kLightmapIndexNotBaked is enough. Nodes with static
    // batch subsets are excluded, so they get the identity scale-offset.
    bool IsLightmappedNode(const RenderNode& node)
    {
        return (node.lightmapIndex < kLightmapIndexNotBaked || node.realtimeLightmapIndex < kLightmapIndexNotBaked) && node.staticBatchSubsetCount == 0;
    }

    // A built-in vector the renderer's own properties hold; false when they do not.
    bool FindCustomVector(const ShaderPropertySheet* sheet, int builtinIndex, Vector4f& out)
    {
        // On failure out is left as it was; ApplyNodeProbeSH depends on this to keep its default
        // vectors.
        if (sheet == nullptr)
            return false;
        const int index = sheet->FindPropertyIndex(BuiltinVectorID(builtinIndex), kShaderPropertyVector);
        if (index < 0)
            return false;
        out = sheet->GetVector(index);
        return true;
    }

    // A negative fourth index marks a cell with three probes. Loops over a cell must use this
    // count, or they would use that index as a probe.
    int TetrahedronProbeCount(const Tetrahedron& tetrahedron) { return tetrahedron.indices[3] < 0 ? 3 : 4; }

    // Returns 0 when there are no probes, so comparing an index with this count also covers a null
    // context.probes. ProbeCell checks nothing itself, and its callers make this comparison first.
    size_t ProbeCellCount(const ProbeContext& context) { return context.probes != nullptr ? context.probes->m_Tetrahedralization.m_Tetrahedra.size() : 0; }

    const Tetrahedron& ProbeCell(const ProbeContext& context, int32_t index) { return context.probes->m_Tetrahedralization.m_Tetrahedra[size_t(index)]; }

    bool HasProbeOcclusion(const ProbeContext& context) { return context.occlusion != nullptr && !context.occlusion->empty(); }
}

// ---- The scene's light probes --------------------------------------------------------------------

void SetProbeContextLightProbes(ProbeContext& context, const LightProbes* probes)
{
    // Clearing first means that a null or empty set leaves no pointers to the previous one. The
    // ambient harmonics and the realtime factor are not touched.
    context.probes = nullptr;
    context.bakedCoefficients = nullptr;
    context.occlusion = nullptr;
    context.realtimeCoefficients = nullptr;
    if (probes == nullptr || probes->GetProbeCount() == 0)
        return;
    // The context borrows these pointers from the LightProbes object, so it must be set again
    // before that object goes away or is replaced.
    context.probes = &probes->GetData();
    context.bakedCoefficients = &probes->GetBakedCoefficients();
    context.occlusion = &probes->GetBakedLightOcclusion();
    context.realtimeCoefficients = probes->GetRealtimeCoefficients();
}

void CaptureSceneLightProbes(ProbeContext& context) { SetProbeContextLightProbes(context, GetSceneLightProbes()); }

uint8_t GetProbeContextSceneFlags(const ProbeContext& context)
{
    if (context.probes == nullptr)
        return 0;
    // Bit 0 says that there are probes and bit 1 that they form cells: 0 without probes, 1 for
    // probes without cells, 3 for both.
    return context.probes->m_Tetrahedralization.m_Tetrahedra.empty() ? 1 : 3;
}

// ---- Lightmap scale-offsets ----------------------------------------------------------------------

void InitLightmapScaleOffsetCache(LightmapScaleOffsetCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    // The flag and the two vectors are set together. ApplyNodeLightmapScaleOffsets trusts the flag
    // and would otherwise skip a write that is needed. The cache keeps only addresses, so the
    // batch and the built-in values must outlive it.
    cache.identity = true;
    builtins.SetVector(kBuiltinVecLightmapST, Vector4f(1, 1, 0, 0));
    builtins.SetVector(kBuiltinVecDynamicLightmapST, Vector4f(1, 1, 0, 0));
}

void SetLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const Vector4f& lightmapST, const Vector4f& dynamicLightmapST)
{
    BatchRenderer& batch = *cache.batch;
    // When the batch carries the scale-offsets per instance, nodes with different values can share
    // it, so only the built-in values change and nothing is flushed.
    if (batch.HasPerInstance(kPerInstanceLightmapSTBits))
    {
        cache.builtins->SetVector(kBuiltinVecLightmapST, lightmapST);
        cache.builtins->SetVector(kBuiltinVecDynamicLightmapST, dynamicLightmapST);
        return;
    }
    // Draws already queued were meant for the old scale-offset, so they go out before the values
    // change.
    batch.Flush();
    cache.builtins->SetVector(kBuiltinVecLightmapST, lightmapST);
    cache.builtins->SetVector(kBuiltinVecDynamicLightmapST, dynamicLightmapST);
    // Outside per-instance data the values also go into the batch's per-draw properties, which are
    // then marked as pending.
    ShaderPropertySheet& sheet = batch.GetPerDrawProperties();
    sheet.SetVector(BuiltinVectorID(kBuiltinVecLightmapST), lightmapST, 0);
    sheet.SetVector(BuiltinVectorID(kBuiltinVecDynamicLightmapST), dynamicLightmapST, 0);
    batch.MarkPerDrawPending();
}

void ApplyNodeLightmapScaleOffsets(LightmapScaleOffsetCache& cache, const RenderNode& node)
{
    if (IsLightmappedNode(node))
    {
        // A lightmapped node is applied without comparing it with the previous one; only the
        // identity case is cached.
        cache.identity = false;
        SetLightmapScaleOffsets(cache, node.lightmapScaleOffset, node.realtimeLightmapScaleOffset);
        return;
    }
    // A run of nodes without lightmaps costs nothing after the first. For the sequence plain,
    // mapped, mapped, plain, plain on a new cache, only the middle three nodes write values.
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
        // Scale goes on the diagonal and offset into the translation elements 12 and 13, so (u, v)
        // becomes (u * x + z, v * y + w). With (0.5, 0.5, 0.25, 0), the corner (1, 1) lands at
        // (0.75, 0.5). Other nodes get the identity matrix.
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
    // Zeroing first gives a defined result for a negative index, an index past the arrays or a
    // class that uses neither set.
    std::fill(out, out + 27, 0.0f);
    if (probeIndex < 0)
        return;
    const dynamic_array<SphericalHarmonicsL2>* baked = context.bakedCoefficients;
    const dynamic_array<SphericalHarmonicsL2>* realtimeSH = context.realtimeCoefficients;
    if ((lightingClass == kLightingClassBakedProbes || lightingClass == kLightingClassAllProbes) && baked != nullptr && size_t(probeIndex) < baked->size())
        std::copy((*baked)[size_t(probeIndex)].sh, (*baked)[size_t(probeIndex)].sh + 27, out);
    if ((lightingClass == kLightingClassRealtimeProbes || lightingClass == kLightingClassAllProbes) && realtimeSH != nullptr && size_t(probeIndex) < realtimeSH->size())
    {
        const float* realtime = (*realtimeSH)[size_t(probeIndex)].sh;
        // Only the realtime part is scaled. With both sets in use, baked 0.5 and realtime 0.2 at
        // factor 2 give 0.9.
        for (int i = 0; i < 27; ++i)
            out[i] += realtime[i] * context.realtimeProbeFactor;
    }
}

void InterpolateProbeSH(const ProbeContext& context, const LightProbeSample& sample, int lightingClass, float out[27])
{
    // In a sample that is not valid, tetrahedronIndex holds a probe index rather than a cell
    // index, as SetSingleProbeInterpolation writes it.
    if (!sample.valid)
    {
        GetProbeSH(context, sample.tetrahedronIndex, lightingClass, out);
        return;
    }
    std::fill(out, out + 27, 0.0f);
    if (sample.tetrahedronIndex < 0 || size_t(sample.tetrahedronIndex) >= ProbeCellCount(context))
        return;
    const Tetrahedron& tetrahedron = ProbeCell(context, sample.tetrahedronIndex);
    float probe[27];
    for (int p = 0; p < TetrahedronProbeCount(tetrahedron); ++p)
    {
        // GetProbeSH overwrites the whole scratch array, so nothing carries over from the previous
        // probe. Values 1 and 3 at weights 0.25 and 0.75 add up to 2.5.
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
        // Both the flag and the vectors must match for the write to be skipped, so a block marked
        // as zero differs from an interpolated block that happens to hold zeros.
        if (zeroBlock == cache.zeroBlock && block == cache.block)
            return;
        batch.Flush();
        SetSH(batch, *cache.state, block, lightProbes);
    }
    // Remembered on both paths, so the next comparison is with the block applied last.
    cache.block = block;
    cache.zeroBlock = zeroBlock;
}

void ApplyNodeProbeSH(SHCache& cache, const ProbeContext& context, int lightingClass, const RenderNode& node, const ShaderPropertySheet* customProperties)
{
    // Starts as zeros, which the default case below passes on unchanged together with its flag.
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
            // Vectors missing from the renderer's properties keep these defaults: (0, 0, 0, 1) for
            // kSHC and zero for the others. The loop needs the built-in indices from
            // kBuiltinVecSHAr onwards to run in the same order as block.vectors.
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
    if (!HasProbeOcclusion(context) || sample.tetrahedronIndex < 0)
        return none;
    const dynamic_array<LightProbeOcclusion>& occlusions = *context.occlusion;
    // A sample that is not valid is treated as one probe with weight 1, so the summing loop below
    // serves both kinds.
    int indices[4] = {sample.tetrahedronIndex, -1, -1, -1};
    float weights[4] = {1, 0, 0, 0};
    int count = 1;
    if (sample.valid)
    {
        if (size_t(sample.tetrahedronIndex) >= ProbeCellCount(context))
            return none;
        const Tetrahedron& tetrahedron = ProbeCell(context, sample.tetrahedronIndex);
        count = TetrahedronProbeCount(tetrahedron);
        for (int p = 0; p < count; ++p)
        {
            indices[p] = tetrahedron.indices[p];
            weights[p] = sample.weights[p];
        }
    }
    else if (size_t(sample.tetrahedronIndex) >= occlusions.size())
        return none;

    float sums[4] = {0, 0, 0, 0};
    bool marked[4] = {false, false, false, false};
    for (int p = 0; p < count; ++p)
    {
        if (indices[p] < 0 || size_t(indices[p]) >= occlusions.size())
            continue;
        const LightProbeOcclusion& occlusion = occlusions[size_t(indices[p])];
        for (int e = 0; e < 4; ++e)
        {
            const int channel = occlusion.m_OcclusionMaskChannel[e];
            if (channel < 0 || channel > 3)
                continue;
            sums[channel] += weights[p] * occlusion.m_Occlusion[e];
            // Marking tells a channel whose sum is 0 from one that no probe wrote; the latter must
            // come out as 1. Two probes on channel 0 with 0.4 and 0.8 at weights 0.5 give 0.6
            // there and 1 in the other three.
            marked[channel] = true;
        }
    }
    return Vector4f(marked[0] ? sums[0] : 1.0f, marked[1] ? sums[1] : 1.0f, marked[2] ? sums[2] : 1.0f, marked[3] ? sums[3] : 1.0f);
}

namespace
{
    // Searches the probe's four entries for the light and takes the first match. A probe that is
    // out of range or does not list the light counts as 1.
    float ProbeOcclusionForLight(const dynamic_array<LightProbeOcclusion>& occlusions, int probeIndex, int lightIndex)
    {
        if (probeIndex < 0 || size_t(probeIndex) >= occlusions.size())
            return 1.0f;
        const LightProbeOcclusion& occlusion = occlusions[size_t(probeIndex)];
        for (int e = 0; e < 4; ++e)
            if (occlusion.m_ProbeOcclusionLightIndex[e] == lightIndex)
                return occlusion.m_Occlusion[e];
        return 1.0f;
    }
}

float GetProbeLightOcclusion(const ProbeContext& context, const LightProbeSample& sample, int lightProbeOcclusionIndex)
{
    if (lightProbeOcclusionIndex < 0 || !HasProbeOcclusion(context) || sample.tetrahedronIndex < 0)
        return 1.0f;
    const dynamic_array<LightProbeOcclusion>& occlusions = *context.occlusion;
    if (!sample.valid)
    {
        if (size_t(sample.tetrahedronIndex) >= occlusions.size())
            return 1.0f;
        return ProbeOcclusionForLight(occlusions, sample.tetrahedronIndex, lightProbeOcclusionIndex);
    }
    if (size_t(sample.tetrahedronIndex) >= ProbeCellCount(context))
        return 1.0f;
    const Tetrahedron& tetrahedron = ProbeCell(context, sample.tetrahedronIndex);
    // Probes that do not know the light still add their weight times 1. With four weights of 0.25
    // and a single probe holding 0.2, the result is 0.05 + 0.75 = 0.8.
    float sum = 0.0f;
    for (int p = 0; p < TetrahedronProbeCount(tetrahedron); ++p)
        sum += sample.weights[p] * ProbeOcclusionForLight(occlusions, tetrahedron.indices[p], lightProbeOcclusionIndex);
    return sum;
}

void ApplyNodeProbeOcclusion(ProbeOcclusionCache& cache, const ProbeContext& context, bool requested, int lightingClass, const RenderNode& node,
                             const ShaderPropertySheet* customProperties)
{
    Vector4f value(1, 1, 1, 1);
    // The comparison relies on the numeric order of the lighting classes: those below
    // kLightingClassBakedProbes keep (1, 1, 1, 1).
    if (lightingClass >= kLightingClassBakedProbes && requested)
    {
        // The renderer's own vector is looked up only for the custom class; if it is absent, the
        // probes are interpolated as for the other classes.
        if (lightingClass != kLightingClassCustomSH || !FindCustomVector(customProperties, kBuiltinVecProbesOcclusion, value))
            value = InterpolateProbeOcclusion(context, node.lightProbeSample);
    }
    // Called for the default value too, so that a node without probe occlusion does not inherit
    // the previous node's.
    SetProbeOcclusion(cache, value);
}

// ---- Probe interpolation -------------------------------------------------------------------------

bool FindProbeInterpolation(const ProbeContext& context, const Vector3f& position, int32_t hint, LightProbeSample& out)
{
    if (context.probes == nullptr)
    {
        // The sample is reset even on failure, so the caller never keeps a cell index from an
        // earlier set of probes.
        out = LightProbeSample();
        return false;
    }
    return FindLightProbeInterpolation(*context.probes, position, hint, out);
}

void SetSingleProbeInterpolation(int32_t probeIndex, LightProbeSample& out)
{
    out = LightProbeSample();
    out.tetrahedronIndex = probeIndex;
    out.weights[0] = 1.0f;
    // Zero here makes the readers take tetrahedronIndex as a probe index; with a nonzero value
    // they would look up a cell with that number.
    out.valid = 0;
}
