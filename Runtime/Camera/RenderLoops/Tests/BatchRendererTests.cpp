// The batch renderer on a recording device: which node callbacks are called with which items, when a
// batch closes, and what reaches the device of the per-draw values.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace render_loops_tests;

namespace
{
    // Test environment of this binary. It extends the object model environment with what the
    // shaders, transforms and cameras of these tests need, installed from the hook that runs ahead
    // of the engine classes.
    class RenderLoopsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The render loop driver's tests also make cameras on game objects.
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideShaderClassImplementation();
        }
    };

    // A shader whose one pass does nothing the tests look at, with the "DisableBatching" tag.
    Shader* BuildShaderWithDisableBatching(const char* value)
    {
        // Describes a shader with one subshader, one pass and one variant in memory and turns it
        // into a Shader object. The tag value is passed through as text, so a caller picks the
        // batching rule with "true" or "LodFading".
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/DisableBatching";
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.tags.push_back({"DisableBatching", value});
        contentbuilder::ShaderPassDescription pass;
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                              "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
        pass.variants = {variant};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        // The programs are read for the renderer of the device the tests record.
        NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 0);
        InstallShaderAssetLayer();
        // The caps are shared state held by reference, so the edit below is visible while the
        // shader object is created. A full copy is taken first and written back before returning,
        // which keeps the change away from the rest of the test.
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps saved = caps;
        // Exactly one program type is announced, the same one the content builder stores its
        // programs under.
        caps.supportedGLSLProgramTypeCount = 1;
        caps.supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
        Shader* shader = contentbuilder::CreateShaderObject(description);
        caps = saved;
        return shader;
    }

    class BatchRendererTest : public RenderLoopsTest
    {
    protected:
        // Applies the fixture's pass with a batchable node's flags and without instancing. The
        // result is the pass's channel mask, or -1 when the pass cannot be applied, which is why
        // callers assert on it before adding nodes.
        int Apply(BatchRenderer& batch, Shader* shader = nullptr, bool multiPass = false)
        {
            return batch.ApplyShaderPass(state, *material, shader, pass.Get(), 0, kRenderNodeDynamicBatchable, multiPass, false, nullptr);
        }
        TestPass pass;
    };
}

VELTO_TEST_ENVIRONMENT(RenderLoopsTestEnvironment);

TEST_F(BatchRendererTest, WithoutAnAppliedPassNothingIsDrawnAndPendingPerDrawValuesAreDropped)
{
    // The argument of MakeNode ends up as the x of the node's world matrix and is not its index:
    // MakeNode(1) is node 0 here. The strings in g_Draws use the index, followed for a single draw
    // by the subset.
    AddNodes({MakeNode(1), MakeNode(2)});
    BatchRenderer batch(*queue, true, false);
    // This value waits for the next draw. No pass is applied, so the flush has to discard it along
    // with the nodes, leaving the pending sheet with no properties.
    SetPerDrawBuiltinVector(batch, kBuiltinVecLODFade, Vector4f(0.5f, 0.5f, 0, 0));
    batch.Add(0, 0);
    batch.Add(1, 0);
    batch.Flush();
    EXPECT_TRUE(g_Draws.empty());
    EXPECT_TRUE(device.copiedSheets.empty());
    EXPECT_EQ(0, batch.GetPerDrawProperties().GetPropertyCount());

    // Once a pass applies, the dropped values do not come back.
    ASSERT_NE(-1, Apply(batch));
    batch.Add(0, 0);
    batch.Flush();
    EXPECT_TRUE(device.copiedSheets.empty());
    EXPECT_EQ(std::vector<std::string>{"single 0 0"}, g_Draws);
}

TEST_F(BatchRendererTest, APassIDCarriesTheChannelsAndTheBatchingBit)
{
    BatchRenderer batch(*queue, true, false);
    EXPECT_EQ(0x13, Apply(batch)) << "position replaced by the batching bit, which is set";
    EXPECT_EQ(0x13u, GetPassIDChannels(batch.GetPassID()));
    TestPass noPosition(0x12);
    // 0x12 is 0x13 without bit 0, yet the result is 0x13 again. The node flags are 0 in this call,
    // so bit 0 comes neither from the pass's position channel nor from the node.
    EXPECT_EQ(0x13, batch.ApplyShaderPass(state, *material, nullptr, noPosition.Get(), 0, 0, false, false, nullptr));

    // A pass without a vertex program cannot be applied.
    Prism::Pass empty(Prism::kPassKindNormal);
    // The failed apply also replaces the pass applied before it: the node added afterwards is not
    // drawn with the earlier one.
    EXPECT_EQ(-1, batch.ApplyShaderPass(state, *material, nullptr, empty, 0, 0, false, false, nullptr));
    AddNodes({MakeNode(1)});
    batch.Add(0, 0);
    batch.Flush();
    EXPECT_TRUE(g_Draws.empty());
}

TEST_F(BatchRendererTest, OneItemGoesThroughTheSingleDrawAndSeveralThroughTheBatchedDraw)
{
    AddNodes({MakeNode(1), MakeNode(2), MakeNode(3)});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch));
    batch.Add(0, 0);
    batch.Flush();
    EXPECT_EQ(std::vector<std::string>{"single 0 0"}, g_Draws);
    EXPECT_EQ(std::vector<float>{1.0f}, device.worldMatrixX) << "the single draw's world matrix is set first";

    g_Draws.clear();
    // The pass applied above is still in force after a flush, so a new batch can start without
    // applying it again.
    batch.Add(1, 0);
    batch.Add(2, 0);
    EXPECT_TRUE(g_Draws.empty()) << "collected until flushed";
    batch.Flush();
    const int options = kBatchOptionDynamicBatching | kBatchOptionSinglePass;
    EXPECT_EQ(std::vector<std::string>{"batch 1 2 options " + std::to_string(options)}, g_Draws);

    // A multi-pass object is handed on without dynamic batching; a loop without it likewise.
    g_Draws.clear();
    // With multiPass set, both option bits disappear, but the two nodes still arrive in one
    // batched call. The flag changes what the draw callback may do with the nodes, not how they
    // are collected.
    ASSERT_NE(-1, Apply(batch, nullptr, true));
    batch.Add(1, 0);
    batch.Add(2, 0);
    batch.Flush();
    EXPECT_EQ(std::vector<std::string>{"batch 1 2 options 0"}, g_Draws);
}

TEST_F(BatchRendererTest, ANodeWithOtherCallbacksOrRendererWordsClosesTheBatch)
{
    RenderNode other = MakeNode(3);
    // A batch key unlike its neighbours' closes the batch on both sides: nodes 0 and 1 go out when
    // node 2 arrives, and node 2 goes out alone when node 3 arrives with the usual key.
    other.batchKey = 7;
    RenderNode alone = MakeNode(4);
    // Clearing the flags removes the dynamic batchable bit, so this node cannot join node 3
    // although their keys agree.
    alone.batchFlags = 0;
    AddNodes({MakeNode(1), MakeNode(2), other, MakeNode(5), alone});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch));
    for (int i = 0; i < 5; ++i)
        batch.Add(i, 0);
    batch.Flush();
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    EXPECT_EQ((std::vector<std::string>{"batch 0 1 options " + options, "single 2 0", "single 3 0", "single 4 0"}), g_Draws)
        << "node 3 starts a batch of its own, closed by node 4, which may not batch";
}

TEST_F(BatchRendererTest, AForcedAddIsDrawnAloneThroughTheAlternateDraw)
{
    RenderNode withAlternate = MakeNode(2);
    withAlternate.alternateDrawCallback = &AlternateDraw;
    AddNodes({MakeNode(1), withAlternate, MakeNode(3)});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch));
    batch.Add(0, 0);
    // A forced add first draws what is open, here node 0, and then draws its own node at once.
    batch.Add(1, 0, true);
    // Node 2 has no alternate callback, so the forced draw falls back to its ordinary single draw.
    batch.Add(2, 0, true);
    // All three draws are present without a flush, which shows that forced adds leave nothing
    // pending.
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "alternate 1 0", "single 2 0"}), g_Draws);
}

TEST_F(BatchRendererTest, WithLodFadingBatchingOnlyNodesWithoutAFadeBatch)
{
    Shader* lodFading = BuildShaderWithDisableBatching("LodFading");
    Shader* disabled = BuildShaderWithDisableBatching("true");
    ASSERT_NE(nullptr, lodFading->GetRuntimeShader());
    // The tag text "LodFading" is stored as mode 2, in which only nodes with a fade are kept out
    // of batches.
    ASSERT_EQ(2, lodFading->GetRuntimeShader()->m_DisableBatching);
    RenderNode fading = MakeNode(3);
    fading.lodFade = 0.25f;
    AddNodes({MakeNode(1), MakeNode(2), fading, MakeNode(4), MakeNode(5)});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch, lodFading));
    // Nodes are drawn in the order they are added. Node 2 therefore splits the run: 3 and 4 form a
    // second batch instead of joining 0 and 1 across it.
    for (int i = 0; i < 5; ++i)
        batch.Add(i, 0);
    batch.Flush();
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    EXPECT_EQ((std::vector<std::string>{"batch 0 1 options " + options, "single 2 0", "batch 3 4 options " + options}), g_Draws);

    g_Draws.clear();
    // With the tag set to "true", the same two nodes that shared a batch above are drawn singly.
    ASSERT_NE(-1, Apply(batch, disabled));
    batch.Add(0, 0);
    batch.Add(1, 0);
    batch.Flush();
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 1 0"}), g_Draws);
}

TEST_F(BatchRendererTest, PerDrawValuesReachTheDeviceBeforeTheNextNodeAndOnlyOnce)
{
    AddNodes({MakeNode(1), MakeNode(2), MakeNode(3)});
    BatchRenderer batch(*queue, true, false);
    LODFadeCache fade;
    // Ties the cache to this batch and to the device's built-in values, so that setting a fade can
    // compare it with the current one and close the open batch if needed.
    InitLODFadeCache(fade, batch, device.GetBuiltinParamValues());
    ASSERT_NE(-1, Apply(batch));
    // The fade must be set before its node is added, because a pending value belongs to the next
    // node. The y component holds the fade rounded down to sixteenths: 0.5 * 16 = 8 gives 0.5,
    // 0.52 * 16 = 8.32 also gives 0.5, and 0.7 * 16 = 11.2 gives 11 / 16 = 0.6875.
    SetLODFade(fade, 0.5f);
    batch.Add(0, 0);
    SetLODFade(fade, 0.52f);
    batch.Add(1, 0);
    SetLODFade(fade, 0.7f);
    batch.Add(2, 0);
    batch.Flush();
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    EXPECT_EQ((std::vector<std::string>{"batch 0 1 options " + options, "single 2 0"}), g_Draws)
        << "0.52 is in the same sixteenth as 0.5 and keeps the batch; 0.7 closes it";
    // Three fades were set but two sheets were copied. The 0.52 was not sent, so node 1 is drawn
    // with node 0's 0.5.
    ASSERT_EQ(2u, device.copiedSheets.size());
    EXPECT_FLOAT_EQ(0.5f, device.copiedSheets[0][kBuiltinVecLODFade].x);
    EXPECT_FLOAT_EQ(0.5f, device.copiedSheets[0][kBuiltinVecLODFade].y);
    EXPECT_FLOAT_EQ(0.7f, device.copiedSheets[1][kBuiltinVecLODFade].x);
    EXPECT_FLOAT_EQ(0.6875f, device.copiedSheets[1][kBuiltinVecLODFade].y);
    // The device keeps the last value copied to it after the draw.
    EXPECT_FLOAT_EQ(0.7f, device.GetBuiltinParamValues().GetVector(kBuiltinVecLODFade).x);
}

TEST(BatchRendererNegativeScale, TheSignGoesToTheWorldTransformParameters)
{
    RecordingDevice device;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.SetVector(kBuiltinVecWorldTransformParams, Vector4f(0, 0, 0, 1));
    // Lowered by hand after the setup write, so that the raised flag below can only come from
    // SetNegativeScaleSign.
    builtins.dirty = false;
    SetNegativeScaleSign(builtins, true);
    EXPECT_TRUE(builtins.dirty);
    EXPECT_EQ(-1.0f, builtins.GetVector(kBuiltinVecWorldTransformParams).w);
    SetNegativeScaleSign(builtins, false);
    EXPECT_EQ(1.0f, builtins.GetVector(kBuiltinVecWorldTransformParams).w);
}

TEST_F(BatchRendererTest, NodesWithOtherPropertyValuesDoNotShareABatch)
{
    // Each node holds the one reference on its sheet; the queue releases them.
    auto withSheet = [](float x, float value) {
        // Builds a node with its own property sheet. The sheets hold the same single property, so
        // nodes differ only through its value.
        RenderNode node = MakeNode(x);
        ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        sheet->SetVector(ShaderPropertyNameToID("_Tint"), Vector4f(value, 0, 0, 1), 0);
        // The hashes are read into the node below, so they have to be computed after the last
        // property is set.
        sheet->ComputeHash();
        node.customProperties = sheet;
        // The value hash is stored shifted up by one, which leaves bit 0 of the flags word clear.
        node.customPropertiesFlags = sheet->GetValueHash() << 1;
        node.customPropertiesHash = sheet->GetLayoutHash();
        return node;
    };
    AddNodes({withSheet(1, 0.5f), withSheet(2, 0.5f), withSheet(3, 0.25f)});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch));
    // No node has been added yet, so the batch has no property sheet to match and a node that
    // carries one does not fit.
    EXPECT_EQ(kCustomPropertiesHashDiffers, batch.CustomPropertiesFitBatch(queue->GetNode(2).GetSingleCustomProperties(), kRenderNodeDynamicBatchable));
    for (int i = 0; i < 3; ++i)
        batch.Add(i, 0);
    // Node 2's 0.25 closed the batch of nodes 0 and 1 and opened a new one. Its own sheet now
    // fits, while node 0's 0.5 does not.
    EXPECT_EQ(kCustomPropertiesFit, batch.CustomPropertiesFitBatch(queue->GetNode(2).GetSingleCustomProperties(), kRenderNodeDynamicBatchable));
    EXPECT_EQ(kCustomPropertiesHashDiffers, batch.CustomPropertiesFitBatch(queue->GetNode(0).GetSingleCustomProperties(), kRenderNodeDynamicBatchable));
    batch.Flush();
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    EXPECT_EQ((std::vector<std::string>{"batch 0 1 options " + options, "single 2 0"}), g_Draws);
}

TEST_F(BatchRendererTest, AnInstancedPassCollectsInstancesWithTheirPerInstanceValues)
{
    // Instancing also involves the pass's variant, the material's flag, the node's flag and the
    // batch renderer's last constructor argument. The lines below raise them all.
    SetInstancingCapsForTests(kInstancingSupported, 16384);
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer buffer{};
    buffer.nameID = ShaderPropertyNameToID("VeltoInstancing_PerDraw0");
    // The buffer gives 32 bytes to each of 100 instances. An array element takes 16 bytes, so the
    // fade array covers bytes 0 to 1599 and the occlusion array, starting at 1600, ends at 3200,
    // the size of the buffer.
    buffer.size = 100 * 32;
    buffer.kind = GpuProgramParameters::kConstantBufferInstancing;
    buffer.values.push_back({ShaderPropertyNameToID("velto_LODFadeArray"), 0, 100, 0, 1, 1, 0});
    buffer.values.push_back({ShaderPropertyNameToID("velto_ProbesOcclusionArray"), 1600, 100, 0, 1, 4, 0});
    parameters.m_ConstantBuffers.push_back(buffer);
    TestPass instanced(0x13, &parameters);
    instanced.Get().m_HasInstancingVariant = true;
    material->flags |= SharedMaterialData::kInstancing;
    for (float x : {1.0f, 2.0f, 3.0f})
    {
        RenderNode node = MakeNode(x);
        node.batchFlags |= kRenderNodeInstanceable;
        AddNodes({node});
    }

    BatchRenderer batch(*queue, true, true);
    ASSERT_NE(-1, batch.ApplyShaderPass(state, *material, nullptr, instanced.Get(), 0, kRenderNodeDynamicBatchable | kRenderNodeInstanceable, false, true,
                                        nullptr));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordInstancingOn));
    ASSERT_TRUE(batch.IsInstancing());
    EXPECT_TRUE(batch.HasPerInstance(kPerInstanceLODFadeBits));
    EXPECT_TRUE(batch.HasPerInstance(kPerInstanceProbeOcclusionBits));
    EXPECT_EQ(0, batch.GetInstancingFlags() & BatchRenderer::kInstancingMissingProbeOcclusion);

    LODFadeCache fade;
    InitLODFadeCache(fade, batch, device.GetBuiltinParamValues());
    ProbeOcclusionCache occlusion;
    InitProbeOcclusionCache(occlusion, batch, device.GetBuiltinParamValues());
    // The fades 0.25, 0.5 and 0.75 lie in different sixteenths (4, 8 and 12), so without
    // instancing each change would close the batch.
    for (int i = 0; i < 3; ++i)
    {
        // Per-instance values never close the batch.
        SetLODFade(fade, 0.25f * float(i + 1));
        SetProbeOcclusion(occlusion, Vector4f(float(i), 1, 1, 1));
        batch.Add(i, 0);
    }
    EXPECT_TRUE(g_Draws.empty());
    batch.Flush();
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    EXPECT_EQ(std::vector<std::string>{"batch 0 1 2 options " + options}, g_Draws);
    EXPECT_TRUE(g_LastBatchInstanced);
    // Nothing is copied as a per-draw sheet, because these values travel with the instances.
    EXPECT_TRUE(device.copiedSheets.empty());
    // Each instance: node and sub-mesh, then its probe occlusion (two slots).
    ASSERT_EQ(9u, g_LastInstanceSlots.size());
    // Nine slots are three per instance. Instance 2 starts at slot 6 and keeps its occlusion in
    // slots 7 and 8.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, GetInstanceNodeIndex(&g_LastInstanceSlots[i * 3]));
        Vector4f value;
        std::memcpy(&value, &g_LastInstanceSlots[i * 3 + 1], sizeof(value));
        EXPECT_EQ(Vector4f(float(i), 1, 1, 1), value);
    }

    // One instance still goes out as an instanced batch.
    g_Draws.clear();
    batch.Add(0, 0);
    batch.Flush();
    EXPECT_EQ(std::vector<std::string>{"batch 0 options " + options}, g_Draws);

    // A renderer without the instancing bit draws the same pass without instancing.
    g_Draws.clear();
    // Pass and material still allow instancing; only the node flag is missing. Applying must also
    // switch the instancing keyword off again, since the earlier apply left it on in the same
    // state.
    ASSERT_NE(-1, batch.ApplyShaderPass(state, *material, nullptr, instanced.Get(), 0, kRenderNodeDynamicBatchable, false, false, nullptr));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordInstancingOn));
    EXPECT_FALSE(batch.IsInstancing());
    batch.Add(0, 0);
    batch.Flush();
    EXPECT_EQ(std::vector<std::string>{"single 0 0"}, g_Draws);
    // The caps outlive the test, so they are set to zero for the tests that follow.
    SetInstancingCapsForTests(0, 0);
}

TEST_F(BatchRendererTest, ASingleRenderDrawsOneNodeWithItsPendingValuesAndAGrabDrawsNothing)
{
    RenderNode withAlternate = MakeNode(2);
    withAlternate.alternateDrawCallback = &AlternateDraw;
    AddNodes({MakeNode(1), withAlternate});
    BatchRenderer batch(*queue, true, false);
    ASSERT_NE(-1, Apply(batch));
    batch.Add(0, 0);
    // Set after node 0 was added, so it belongs to node 1. The single sheet copied below shows
    // that node 0 was drawn without it.
    SetPerDrawBuiltinVector(batch, kBuiltinVecLODFade, Vector4f(0.25f, 0.25f, 0, 0));
    batch.RenderSingle(state, *material, nullptr, pass.Get(), 0, 1, 3, nullptr, kRenderSingleUseAlternate);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "alternate 1 3"}), g_Draws) << "the open batch is drawn first";
    ASSERT_EQ(1u, device.copiedSheets.size());
    EXPECT_EQ(0.25f, device.copiedSheets[0][kBuiltinVecLODFade].x);
    // RenderSingle leaves its pass applied with batching disallowed, so a loop that wants batches
    // has to apply its pass again.
    EXPECT_EQ(0, batch.GetPassFlags() & BatchRenderer::kPassAllowsBatching);

    g_Draws.clear();
    // Without the alternate flag the node's ordinary draw is used, although it has an alternate
    // callback.
    batch.RenderSingle(state, *material, nullptr, pass.Get(), 0, 1, 0, nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{"single 1 0"}, g_Draws);

    g_Draws.clear();
    Prism::Pass grab(Prism::kPassKindGrab);
    // A grab pass has nothing to draw nodes with, so applying it yields -1. Add, RenderSingle and
    // Flush then all pass without a draw.
    EXPECT_EQ(-1, batch.ApplyShaderPass(state, *material, nullptr, grab, 0, kRenderNodeDynamicBatchable, false, false, nullptr));
    batch.Add(0, 0);
    batch.RenderSingle(state, *material, nullptr, grab, 0, 1, 0, nullptr, 0);
    batch.Flush();
    EXPECT_TRUE(g_Draws.empty());
}
