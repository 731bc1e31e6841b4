// The light-probe and lightmap values of render nodes: lightmap scale-offsets, probe SH blends and
// probe occlusion, against probe data built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"

using namespace render_loops_tests;

namespace
{
    // Adds a batch renderer with an applied shader pass on top of the base fixture's queue. The
    // caches under test write values into the device's built-in parameters and are set up with
    // this batch, so a changed value can end the run of nodes collected so far.
    class LightProbeParametersTest : public RenderLoopsTest
    {
    protected:
        void SetUp() override
        {
            RenderLoopsTest::SetUp();
            batch = std::make_unique<BatchRenderer>(*queue, true, false);
            // The pass must be in place before nodes are added; -1 means it could not be applied,
            // and the test then stops here.
            ASSERT_NE(-1, batch->ApplyShaderPass(state, *material, nullptr, pass.Get(), 0, kRenderNodeDynamicBatchable, false, false, nullptr));
        }
        void TearDown() override
        {
            // The batch was built on the base fixture's queue, so it goes before the base tears
            // down.
            batch.reset();
            RenderLoopsTest::TearDown();
        }
        BuiltinShaderParamValues& Builtins() { return device.GetBuiltinParamValues(); }

        TestPass pass;
        std::unique_ptr<BatchRenderer> batch;
    };

    // With one value in every coefficient, a blend of probes is simply the weighted mean of their
    // values, and any single coefficient can be checked.
    SphericalHarmonicsL2 ConstantSH(float value)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            sh.sh[i] = value;
        return sh;
    }

    // A found sample in the given cell with the four probes' weights.
    LightProbeSample CellSample(int tetrahedron, const std::array<float, 4>& weights)
    {
        LightProbeSample sample;
        sample.valid = 1;
        sample.tetrahedronIndex = tetrahedron;
        for (int i = 0; i < 4; ++i)
            sample.weights[i] = weights[size_t(i)];
        return sample;
    }

    // The probe arrays a context points at.
    struct TestProbes
    {
        LightProbeData data;
        dynamic_array<SphericalHarmonicsL2> baked;
        dynamic_array<LightProbeOcclusion> occlusion;

        ProbeContext Context() const
        {
            ProbeContext context;
            context.probes = &data;
            context.bakedCoefficients = &baked;
            context.occlusion = &occlusion;
            return context;
        }
    };

    // Four probes at the corners of a unit tetrahedron (baked SH 1, 2, 3, 4), one inner cell and one
    // outer cell over the first three.
    TestProbes MakeProbes()
    {
        TestProbes probes;
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        probes.data.m_Positions.assign(positions, positions + 4);
        for (int i = 0; i < 4; ++i)
            probes.baked.push_back(ConstantSH(float(i + 1)));
        // (P - probe 3) to the weights of probes 0, 1 and 2.
        Tetrahedron inner;
        // The matrix maps P - probe 3 to three weights, and the fourth is what is left to 1. For P
        // = (x, y, z) they are 1 - x - y - z, x, y and z: at (0.25, 0.25, 0.25) the first row
        // gives -(0.25 + 0.25 - 0.75) = 0.25.
        const int32_t innerIndices[4] = {0, 1, 2, 3};
        std::copy(innerIndices, innerIndices + 4, inner.indices);
        const float rows[3][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}};
        for (int r = 0; r < 3; ++r)
            std::copy(rows[r], rows[r] + 3, inner.matrix.e[r]);
        Tetrahedron outer;
        // A fourth index of -1 marks an outer cell, which has three probes. Its matrix is not
        // filled in, because the test that uses this cell supplies the weights itself.
        const int32_t outerIndices[4] = {0, 1, 2, -1};
        std::copy(outerIndices, outerIndices + 4, outer.indices);
        probes.data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
        probes.data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
        return probes;
    }
}

// Node 0 has its own scale-offsets, node 1 has the same ones but lies in a static batch, and nodes
// 2 and 3 have no lightmap. The last three all resolve to the identity, so one parameter copy
// serves them and they stay in one batch.
TEST_F(LightProbeParametersTest, StaticBatchNodesGetIdentityScaleOffsetsAndUnlitNodesWriteThemOnce)
{
    RenderNode lightmapped = MakeNode(1);
    lightmapped.lightmapIndex = 0;
    lightmapped.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    lightmapped.realtimeLightmapScaleOffset = Vector4f(0.25f, 0.25f, 0, 0);
    RenderNode staticBatch = lightmapped;
    staticBatch.staticBatchSubsetCount = 2;
    AddNodes({lightmapped, staticBatch, MakeNode(3), MakeNode(4)});

    LightmapScaleOffsetCache cache;
    InitLightmapScaleOffsetCache(cache, *batch, Builtins());
    EXPECT_EQ(Vector4f(1, 1, 0, 0), Builtins().GetVector(kBuiltinVecLightmapST));
    for (int i = 0; i < 4; ++i)
    {
        // Values are applied before the node is added. When they differ from the previous node's,
        // the nodes collected so far must be drawn with the old values first; adding node 1 before
        // applying would put it into node 0's draw.
        ApplyNodeLightmapScaleOffsets(cache, queue->GetNode(i));
        if (i == 0)
            EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), Builtins().GetVector(kBuiltinVecLightmapST));
        if (i == 1)
            EXPECT_EQ(Vector4f(1, 1, 0, 0), Builtins().GetVector(kBuiltinVecLightmapST)) << "inside a static batch: identity";
        batch->Add(i, 0);
    }
    // Draws the run that is still open, here nodes 1 to 3.
    batch->Flush();
    ASSERT_EQ(2u, device.copiedSheets.size()) << "the lightmapped node's values, then the identity once";
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0, 0), device.copiedSheets[0][kBuiltinVecDynamicLightmapST]);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.copiedSheets[1][kBuiltinVecLightmapST]);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.copiedSheets[1][kBuiltinVecDynamicLightmapST]);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "batch 1 2 3 options 3"}), g_Draws);

    // The vertex-lit matrix: scale and translation of the static scale-offset, identity in a static batch.
    ApplyVertexLitLightmapMatrix(cache, queue->GetNode(0));
    // Elements are stored by column, so index 0 is the x scale and index 13, the second row of the
    // fourth column, is the y translation.
    const Matrix4x4f& matrix = Builtins().GetMatrix(kBuiltinMatLightmapMatrix);
    EXPECT_EQ(0.5f, matrix.m_Data[0]);
    EXPECT_EQ(0.25f, matrix.m_Data[13]);
    ApplyVertexLitLightmapMatrix(cache, queue->GetNode(1));
    EXPECT_TRUE(Builtins().GetMatrix(kBuiltinMatLightmapMatrix).IsIdentity());
}

TEST(LightProbeInterpolation, AnOuterCellBlendsThreeProbesAndAnInnerCellFour)
{
    const TestProbes probes = MakeProbes();
    const ProbeContext context = probes.Context();
    // The blend is 0.5 x 1 + 0.25 x 2 + 0.25 x 3 = 1.75. The weight of 100 would swamp that if the
    // missing fourth probe were read.
    LightProbeSample sample = CellSample(1, {0.5f, 0.25f, 0.25f, 100.0f});  // the last weight is not read for an outer cell
    float sh[27];
    InterpolateProbeSH(context, sample, kLightingClassBakedProbes, sh);
    EXPECT_FLOAT_EQ(0.5f * 1 + 0.25f * 2 + 0.25f * 3, sh[0]);
    EXPECT_FLOAT_EQ(sh[0], sh[26]);

    // The search places a point inside the inner cell with barycentric weights.
    ASSERT_TRUE(FindProbeInterpolation(context, Vector3f(0.25f, 0.25f, 0.25f), -1, sample));
    EXPECT_EQ(1, sample.valid);
    EXPECT_EQ(0, sample.tetrahedronIndex);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(0.25f, sample.weights[i], 1e-6f);
    InterpolateProbeSH(context, sample, kLightingClassBakedProbes, sh);
    // Equal weights over the probes with 1, 2, 3 and 4 give 10 / 4 = 2.5.
    EXPECT_FLOAT_EQ(2.5f, sh[0]);
    // Realtime-only nodes read no baked SH; a single probe reads its own.
    InterpolateProbeSH(context, sample, kLightingClassRealtimeProbes, sh);
    EXPECT_EQ(0.0f, sh[0]);
    SetSingleProbeInterpolation(3, sample);
    InterpolateProbeSH(context, sample, kLightingClassAllProbes, sh);
    // Probe 3 holds 4 in every coefficient, and the sample takes it at full weight.
    EXPECT_EQ(4.0f, sh[5]);

    // Probes without cells: the nearest one stands alone; without data nothing is found.
    TestProbes uncelled = MakeProbes();
    uncelled.data.m_Tetrahedralization.m_Tetrahedra.clear();
    // Probe 1 at (1, 0, 0) is 2 units away and probe 0 is 3. The call succeeds with valid at 0,
    // and tetrahedronIndex then holds a probe index instead of a cell index, so check valid before
    // using that field.
    ASSERT_TRUE(FindProbeInterpolation(uncelled.Context(), Vector3f(3, 0, 0), 0, sample));
    EXPECT_EQ(0, sample.valid);
    EXPECT_EQ(1, sample.tetrahedronIndex);
    EXPECT_FALSE(FindProbeInterpolation(ProbeContext(), Vector3f(0, 0, 0), -1, sample));
}

// The two lookups treat a probe without an entry differently. In the channel blend it adds nothing
// once another probe maps the channel, and a channel that none of the four maps is 1. In the
// lookup for one light it counts as unoccluded, with its full weight.
TEST(LightProbeOcclusionTest, ChannelsNoProbeMapsStayOneAndLightsBlendByWeight)
{
    TestProbes probes = MakeProbes();
    probes.occlusion.resize(4);
    // Probe 0: light 7 on channel 0 (occlusion 0.2); probe 1: light 7 on channel 0 (0.6) and light 9
    // on channel 2 (0.5); probes 2 and 3 map nothing.
    probes.occlusion[0].m_ProbeOcclusionLightIndex[0] = 7;
    probes.occlusion[0].m_Occlusion[0] = 0.2f;
    probes.occlusion[0].m_OcclusionMaskChannel[0] = 0;
    probes.occlusion[1].m_ProbeOcclusionLightIndex[0] = 7;
    probes.occlusion[1].m_Occlusion[0] = 0.6f;
    probes.occlusion[1].m_OcclusionMaskChannel[0] = 0;
    probes.occlusion[1].m_ProbeOcclusionLightIndex[1] = 9;
    probes.occlusion[1].m_Occlusion[1] = 0.5f;
    probes.occlusion[1].m_OcclusionMaskChannel[1] = 2;
    const ProbeContext context = probes.Context();
    LightProbeSample sample = CellSample(0, {0.5f, 0.25f, 0.125f, 0.125f});
    const Vector4f occlusion = InterpolateProbeOcclusion(context, sample);
    // 0.1 + 0.15 = 0.25 on channel 0, with nothing from probes 2 and 3. Channel 2 gets 0.25 x 0.5
    // = 0.125 from probe 1 alone.
    EXPECT_FLOAT_EQ(0.5f * 0.2f + 0.25f * 0.6f, occlusion.x);
    EXPECT_EQ(1.0f, occlusion.y) << "no probe entry maps channel 1";
    EXPECT_FLOAT_EQ(0.125f, occlusion.z);
    EXPECT_EQ(1.0f, occlusion.w);

    // The same 0.25 for light 7, plus 0.125 each from probes 2 and 3, which do not know the light:
    // 0.5.
    EXPECT_FLOAT_EQ(0.5f * 0.2f + 0.25f * 0.6f + 0.125f + 0.125f, GetProbeLightOcclusion(context, sample, 7));
    // A negative light index means no light, and the result is unoccluded.
    EXPECT_EQ(1.0f, GetProbeLightOcclusion(context, sample, -1));
    // The data has two cells, so index 5 must be caught before the cell array is read.
    sample.tetrahedronIndex = 5;
    EXPECT_EQ(Vector4f(1, 1, 1, 1), InterpolateProbeOcclusion(context, sample)) << "a cell outside the data";
    EXPECT_EQ(1.0f, GetProbeLightOcclusion(context, sample, 7));
    SetSingleProbeInterpolation(1, sample);
    EXPECT_FLOAT_EQ(0.5f, GetProbeLightOcclusion(context, sample, 9));
    // Probe 1 maps lights 7 and 9 but not 8, so light 8 is unoccluded there.
    EXPECT_EQ(1.0f, GetProbeLightOcclusion(context, sample, 8));
}

// The lighting class picks the source of a node's SH: the context's ambient block, the sampled
// probes or zeros. The cache keeps the last block written, and an equal one neither writes again
// nor ends the batch.
TEST_F(LightProbeParametersTest, NodeSHByLightingClassAndEqualBlocksSkipped)
{
    TestProbes probes = MakeProbes();
    ProbeContext context = probes.Context();
    context.ambientSH.vectors[0] = Vector4f(0.5f, 0, 0, 0);
    RenderNode node = MakeNode(1);
    SetSingleProbeInterpolation(1, node.lightProbeSample);
    AddNodes({node, node, node});
    SHCache cache;
    InitSHCache(cache, *batch, Builtins(), state);

    ApplyNodeProbeSH(cache, context, kLightingClassAmbient, queue->GetNode(0), nullptr);
    EXPECT_EQ(0.5f, Builtins().GetVector(kBuiltinVecSHAr).x);
    batch->Add(0, 0);
    ApplyNodeProbeSH(cache, context, kLightingClassAmbient, queue->GetNode(1), nullptr);
    batch->Add(1, 0);
    // Probe 1 holds 2 in every coefficient, which differs from the ambient block, so nodes 0 and 1
    // are drawn before this block is written.
    ApplyNodeProbeSH(cache, context, kLightingClassBakedProbes, queue->GetNode(2), nullptr);
    batch->Add(2, 0);
    batch->Flush();
    ASSERT_EQ(2u, device.copiedSheets.size()) << "the second ambient block is the cached one";
    EXPECT_FALSE(cache.zeroBlock);
    SHBlock expected;
    // The expected block comes from the same conversion to shader constants, so the comparison
    // covers every vector of the block.
    ConstantSH(2).GetShaderConstants(expected.vectors);
    EXPECT_TRUE(expected == cache.block);

    // Nodes without probe lighting get the zero block.
    ApplyNodeProbeSH(cache, context, kLightingClassLightmapped, queue->GetNode(0), nullptr);
    EXPECT_TRUE(cache.zeroBlock);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtins().GetVector(kBuiltinVecSHC));
}

// Probe occlusion needs both the request and a probe-lit class. The first call lacks the class and
// the second the request, so both leave ones; the third has both and writes 0.25 from probe 2 to
// channel 1.
TEST_F(LightProbeParametersTest, ProbeOcclusionIsOneUnlessRequestedForProbeLitNodes)
{
    TestProbes probes = MakeProbes();
    probes.occlusion.resize(4);
    probes.occlusion[2].m_Occlusion[0] = 0.25f;
    probes.occlusion[2].m_OcclusionMaskChannel[0] = 1;
    const ProbeContext context = probes.Context();
    RenderNode node = MakeNode(1);
    SetSingleProbeInterpolation(2, node.lightProbeSample);
    ProbeOcclusionCache cache;
    InitProbeOcclusionCache(cache, *batch, Builtins());
    ApplyNodeProbeOcclusion(cache, context, true, kLightingClassAmbient, node, nullptr);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), Builtins().GetVector(kBuiltinVecProbesOcclusion));
    ApplyNodeProbeOcclusion(cache, context, false, kLightingClassBakedProbes, node, nullptr);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), Builtins().GetVector(kBuiltinVecProbesOcclusion));
    ApplyNodeProbeOcclusion(cache, context, true, kLightingClassBakedProbes, node, nullptr);
    EXPECT_EQ(Vector4f(1, 0.25f, 1, 1), Builtins().GetVector(kBuiltinVecProbesOcclusion));
}
