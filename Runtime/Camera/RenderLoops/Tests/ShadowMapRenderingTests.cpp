// Shadow caster drawing on a recording device: the sort keys, which casters a pass draws, the bias,
// culling and depth-bias state each draw sees, batching of equal materials, the batch continuation
// answers, the scratches' shares and context copies, and the light's command-buffer events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/ShadowMapRenderingTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace render_loops_tests;
using namespace shadow_map_tests;

namespace
{
    // Shader, texture and render texture classes get their implementations through this hook. The
    // fixture below builds a real Shader object, so the environment has to supply more than the
    // plain object model.
    class ShadowMapTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };

    // Looks the index up by name so the tests hold no fixed slot numbers. An unknown name is
    // reported with EXPECT, which does not stop the test, and index starts at -1 so that a lookup
    // that writes nothing yields no valid slot.
    int BuiltinVectorIndex(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index;
    }

    // The recording device with the forced cull mode it was given.
    class CullRecordingDevice : public RecordingDevice
    {
    public:
        // Keeps the mode in the device's render state, where RecordCasterDraw reads it back. The
        // tests expect 0 for culling forced off and -1 for no forced mode.
        void SetForceCullMode(int mode) override { m_State.forceCullMode = mode; }
    };

    // What each caster draw saw of the device.
    struct CasterDraw
    {
        int node;
        int forceCullMode;
        // The z component of velto_LightShadowBias at the moment of the draw, not the whole
        // vector.
        float normalBias;
        float depthBias;
        float slopeBias;
    };
    // Global because the node draw callbacks are plain function pointers and cannot reach the
    // fixture. SetUp and TearDown clear it, and a test that draws more than one list clears it
    // between them.
    std::vector<CasterDraw> g_CasterDraws;

    // Samples the device while the caster is being drawn. Reading it after the list has finished
    // would show only the restored bias, depth bias and cull mode, so this is the one place where
    // per-draw state can be seen.
    void RecordCasterDraw(int node)
    {
        GfxDevice& device = GetGfxDevice();
        CasterDraw draw;
        draw.node = node;
        draw.forceCullMode = device.GetRenderState().forceCullMode;
        draw.normalBias = device.GetBuiltinParamValues().GetVector(BuiltinVectorIndex("velto_LightShadowBias")).z;
        device.GetGlobalDepthBias(draw.depthBias, draw.slopeBias);
        g_CasterDraws.push_back(draw);
    }
    // Records first and then forwards to SingleDraw, so the entry shows the state the caster list
    // set up, and the draw still reaches g_Draws.
    void RecordingSingleDraw(const RenderNode* nodes, int nodeIndex, int subMesh, void* extra)
    {
        RecordCasterDraw(nodeIndex);
        SingleDraw(nodes, nodeIndex, subMesh, extra);
    }
    // Adds one CasterDraw for each item but forwards a single BatchDraw. The length of
    // g_CasterDraws is therefore a number of casters, while g_Draws holds one entry for each draw
    // call: a batch of three gives three entries here and one there.
    void RecordingBatchDraw(const RenderNode* nodes, const BatchedDrawItem* items, int count, int options, void* extra)
    {
        for (int i = 0; i < count; ++i)
            RecordCasterDraw(int(items[i].nodeIndex));
        BatchDraw(nodes, items, count, options, extra);
    }

    // A caster node of the renderer type at x (bounds one unit around it).
    RenderNode CasterNode(float x, uint32_t rendererType = kRendererTypeMeshRenderer, uint32_t castMode = 1)
    {
        RenderNode node = MakeNode(x);
        node.drawCallback = &RecordingSingleDraw;
        node.batchDrawCallback = &RecordingBatchDraw;
        // Replaces the flags with the renderer type in the low bits and the cast mode shifted
        // above it. In the tests below mode 2 draws two-sided, while modes 1 and 3 draw with
        // normal culling.
        node.rendererFlags = rendererType | (castMode << kRendererCastShadowsShift);
        node.worldBounds = AABB(Vector3f(x, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        return node;
    }

    // The light's command buffers stand for themselves: the executor double notes which one ran.
    std::vector<const RenderingCommandBuffer*> g_ExecutedBuffers;
    void NoteExecutedBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue*, int32_t)
    {
        EXPECT_TRUE(context.insideCommandBuffer);
        g_ExecutedBuffers.push_back(&buffer);
    }
}

VELTO_TEST_ENVIRONMENT(ShadowMapTestEnvironment);

// Draws a hand-built caster list on a recording device. A test adds nodes, then casters that refer
// to them, calls Draw, and compares g_CasterDraws or g_Draws with what it expects. The state,
// material and queue members used by the tests come from RenderLoopsTest.
class ShadowCasterListTest : public RenderLoopsTest
{
protected:
    void SetUp() override
    {
        RenderLoopsTest::SetUp();
        // The recorder has to be the current device before the shader is built, and the draw
        // callbacks reach it later through GetGfxDevice.
        SetGfxDeviceForTests(&recorder);
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        // The programs are read for the renderer of the device the tests record.
        NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 0);
        InstallShaderAssetLayer();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are shared by the whole process, so they are copied here and put back once the
        // shader exists. The narrowed program type list applies only while the shader is being
        // built.
        const GraphicsCaps saved = caps;
        caps.supportedGLSLProgramTypeCount = 1;
        // Makes the type the content builder writes the only supported one, so the shader's single
        // variant is accepted when it is read.
        caps.supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
        shader = BuildShadowCasterShader("#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                                         "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
        caps = saved;
        // The recording device keeps no programs: sub-programs are freed at once, not handed to it.
        GfxDeviceServices services = GetGfxDeviceServices();
        // Works on a copy of the installed services, so the other entries stay as they were.
        services.destroySubProgram = nullptr;
        InstallGfxDeviceServices(services);
        // The fixture holds its own reference to the light and gives it up in TearDown.
        light = VELTO_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
        header = new ShadowMapJobHeader(*light, nullptr);
        // Under an identity matrix the bounds that CasterNode builds are all centred at z 0, so
        // projected depth gives the casters no order of their own.
        header->cullData.worldToClip.SetIdentity();
        biasIndex = BuiltinVectorIndex("velto_LightShadowBias");
        g_CasterDraws.clear();
    }
    void TearDown() override
    {
        // The header was constructed over the light, so it goes first. The shader follows because
        // the caster records hold a plain pointer to it, and the base fixture is torn down last.
        header->Release();
        light->Release();
        DeleteEngineObject(shader);
        g_CasterDraws.clear();
        RenderLoopsTest::TearDown();
    }

    // Add every node before the first AddCaster call. AddCaster stores the address of a node's
    // bounds, and growing the node array afterwards may move the nodes and leave that address
    // dangling.
    void AddQueueNodes(const std::vector<RenderNode>& nodes)
    {
        for (const RenderNode& node : nodes)
            header->casterQueue.GetNodeArray().push_back(node);
    }

    // Hands over the complete caster list each time and leaves the choice of casters to the pass
    // index. With a null visibility the casters' own pass masks decide; otherwise the array, with
    // one word of pass bits for each caster, does.
    void Draw(int passIndex, const uint32_t* visibility = nullptr, bool dynamicBatching = true)
    {
        DrawShadowCasterList(passIndex, header->cullData, state, header->casterNodes.data(), int(header->casterNodes.size()), header->casterMaterials,
                             header->casterQueue, dynamicBatching, visibility);
    }

    // Lists node indices in drawing order. Members of a batch appear one by one, so a test can
    // check order and selection without knowing how the casters were grouped.
    std::vector<int> DrawnNodes() const
    {
        std::vector<int> nodes;
        for (const CasterDraw& draw : g_CasterDraws)
            nodes.push_back(draw.node);
        return nodes;
    }

    CullRecordingDevice recorder;
    Shader* shader = nullptr;
    SharedLightData* light = nullptr;
    ShadowMapJobHeader* header = nullptr;
    int biasIndex = 0;
};

TEST_F(ShadowCasterListTest, SortKeysCarryTheStateBitsAndTheDepthOrStaticSubset)
{
    // The camera's view-projection maps x to depth: x = 0.25 lies a quarter deep.
    Matrix4x4f depthFromX;
    // Row 2 becomes (1, 0, 0, 0) and w stays 1, so the projected depth is exactly x and the node's
    // own z has no influence.
    depthFromX.SetIdentity();
    depthFromX.Get(2, 0) = 1.0f;
    depthFromX.Get(2, 2) = 0.0f;
    struct Case
    {
        const char* name;
        uint32_t castMode;
        uint32_t transformType;
        uint32_t batchKey;
        int32_t materialKey;
        int32_t subset;
        float x;
        uint16_t staticFirst, staticCount;
        uint64_t expected;
    };
    // Reading the keys: material key from bit 40, batch key from bit 24, subset from bit 16, and
    // depth or first static subset at the bottom. In the first case 0.25 * 16383 is 4095.75,
    // stored as 4095. In the third, 0x18001 and 0x1800001 both lose their upper bits and leave 1,
    // 0x1FF leaves 0xFF, and depth 2.0 is clamped to 16383. In the last, static subset 12 takes
    // the place of depth, and subset 7 does not appear.
    const Case cases[] = {
        {"one-sided", 1, 0, 5, 9, 2, 0.25f, 0, 0, (uint64_t(9) << 40) | (uint64_t(5) << 24) | (uint64_t(2) << 16) | uint64_t(0.25f * 16383.0f)},
        {"two-sided, mirrored", 2, 4, 0, 0, 0, 0.0f, 0, 0, kCasterKeyTwoSided | kCasterKeyNegativeScale},
        {"wide fields are cut", 1, 0, 0x18001, 0x1800001, 0x1FF, 2.0f, 0, 0, (uint64_t(1) << 40) | (uint64_t(1) << 24) | (uint64_t(0xFF) << 16) | 16383},
        {"statically batched", 1, 0, 0, 3, 7, 0.5f, 12, 4, (uint64_t(3) << 40) | 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNode node = CasterNode(c.x, kRendererTypeMeshRenderer, c.castMode);
        node.transformType = c.transformType;
        node.batchKey = c.batchKey;
        node.staticBatchFirstSubset = c.staticFirst;
        node.staticBatchSubsetCount = c.staticCount;
        SharedMaterialData* sorted = VELTO_NEW(SharedMaterialData, kMemShader, kMemShader);
        sorted->shadowCasterKey = c.materialKey;
        // The caster uses slot 1 and slot 0 stays empty, so a material index counted from the
        // caster's first material would give 0 and fail the check for 1.
        CasterMaterialRecord materials[2];
        materials[1].material = sorted;
        materials[1].subsetIndex = c.subset;
        CasterNodeRecord caster;
        caster.firstMaterial = 1;
        caster.endMaterial = 2;
        CasterSortRecord records[2] = {};
        // Starts with one record already counted, which shows that new records are appended after
        // existing ones and that count is advanced to 2.
        int count = 1;
        AppendCasterSortRecords(caster, 6, &node, materials, depthFromX, count, records);
        // Can be released before the checks because a sort record carries the key and two indices,
        // not a pointer to the material.
        sorted->Release();
        ASSERT_EQ(2, count);
        EXPECT_EQ(c.expected, records[1].key);
        EXPECT_EQ(6u, records[1].casterIndex);
        EXPECT_EQ(1u, records[1].materialIndex);
    }
}

TEST_F(ShadowCasterListTest, APassDrawsTheCastersItsMaskOrVisibilityNames)
{
    AddQueueNodes({CasterNode(1), CasterNode(2), CasterNode(3)});
    // Different materials keep the casters apart, in node order.
    SharedMaterialData* materials[3];
    // Bit n stands for pass n: node 0 is in pass 0, node 1 in pass 1, and node 2 in both.
    const uint32_t masks[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i)
    {
        materials[i] = VELTO_NEW(SharedMaterialData, kMemShader, kMemShader);
        // Rising keys also fix the order, since the material key sits above batch key, subset and
        // depth in the sort key.
        materials[i]->shadowCasterKey = i + 1;
        AddCaster(*header, i, shader, materials[i], masks[i]);
    }
    struct Case
    {
        int pass;
        bool useVisibility;
        std::vector<int> drawn;
    };
    // Names nodes 0 and 2 for pass 4. None of the masks 1, 2 and 3 has bit 4, so anything drawn in
    // that case can only come from this array. Pass 2 without visibility likewise matches no mask
    // and must draw nothing.
    const uint32_t visibility[3] = {1u << 4, 0, 1u << 4};
    const Case cases[] = {{0, false, {0, 2}}, {1, false, {1, 2}}, {2, false, {}}, {4, true, {0, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        g_CasterDraws.clear();
        // The device's counter keeps adding up across the cases, so each case compares the growth
        // and not the total.
        const int before = recorder.GetFrameStats().shadowCasters;
        Draw(c.pass, c.useVisibility ? visibility : nullptr);
        EXPECT_EQ(c.drawn, DrawnNodes());
        EXPECT_EQ(int(c.drawn.size()), recorder.GetFrameStats().shadowCasters - before);
    }
    for (SharedMaterialData* material : materials)
        material->Release();
}

TEST_F(ShadowCasterListTest, EqualMaterialCastersBatchIntoOneDrawAndOtherMaterialsBreakTheBatch)
{
    AddQueueNodes({CasterNode(1), CasterNode(2), CasterNode(3), CasterNode(4)});
    SharedMaterialData* other = VELTO_NEW(SharedMaterialData, kMemShader, kMemShader);
    // Both the separate material object and its own key set node 3 apart from the three casters
    // that share the fixture's material.
    other->shadowCasterKey = 7;
    for (int i = 0; i < 3; ++i)
        AddCaster(*header, i, shader, material, 1);
    AddCaster(*header, 3, shader, other, 1);
    Draw(0);
    const std::string options = std::to_string(kBatchOptionDynamicBatching | kBatchOptionSinglePass);
    // Compares draw calls, not casters: nodes 0, 1 and 2 arrive as one batch, and node 3 arrives
    // alone through the single-draw callback with subset 0.
    EXPECT_EQ((std::vector<std::string>{"batch 0 1 2 options " + options, "single 3 0"}), g_Draws);
    other->Release();
}

TEST_F(ShadowCasterListTest, LineTrailAndParticleCastersGetNoNormalBiasAndTheLightsBiasComesBack)
{
    // Renderer types 6 trail, 7 line, 8 particle system; 1 mesh. Equal materials: only the bias kind
    // separates the batches.
    AddQueueNodes({CasterNode(1, 7), CasterNode(2, 1), CasterNode(3, 8), CasterNode(4, 6), CasterNode(5, 2)});
    for (int i = 0; i < 5; ++i)
        AddCaster(*header, i, shader, material, 1);
    // All three nonzero components matter for the restore check at the end, while the draws are
    // checked on z alone: 0.25 for types 1 and 2, and 0 for types 6, 7 and 8.
    recorder.GetBuiltinParamValues().SetVector(biasIndex, Vector4f(0.5f, 1, 0.25f, 0));
    Draw(0);
    ASSERT_EQ(5u, g_CasterDraws.size());
    for (const CasterDraw& draw : g_CasterDraws)
    {
        // The type is looked up from the drawn node because casters with the same kind of bias may
        // be grouped, so drawing order need not match the order in which they were added.
        const uint32_t type = header->casterQueue.GetNode(draw.node).rendererFlags & kRendererTypeMask;
        EXPECT_EQ(type >= 5 ? 0.0f : 0.25f, draw.normalBias) << "renderer type " << type;
        EXPECT_EQ(1.0f, draw.depthBias);
        EXPECT_EQ(1.0f, draw.slopeBias);
    }
    EXPECT_EQ(Vector4f(0.5f, 1, 0.25f, 0), recorder.GetBuiltinParamValues().GetVector(biasIndex));
    // Starts from values the device should not report, so a getter that wrote nothing would fail
    // the checks for 0.
    float bias = -1, slope = -1;
    recorder.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
}

TEST_F(ShadowCasterListTest, ATwoSidedCasterDrawsWithCullingOffAndOneSidedCastersWithNormalCulling)
{
    // Two-sided casters sort after one-sided ones; the next list's one-sided caster culls normally.
    AddQueueNodes({CasterNode(1, 1, 2), CasterNode(2, 1, 1), CasterNode(3, 1, 3)});
    // Node 0, the two-sided one, is only in pass 0; nodes 1 and 2 are in passes 0 and 1. The
    // second list therefore has no two-sided caster.
    for (int i = 0; i < 3; ++i)
        AddCaster(*header, i, shader, material, i == 0 ? 1u : 3u);
    Draw(0);
    ASSERT_EQ(3u, g_CasterDraws.size());
    // Node 0 was added first yet must be drawn last, because its two-sided bit raises its sort key
    // above the others.
    EXPECT_EQ(0, g_CasterDraws[2].node);
    EXPECT_EQ(0, g_CasterDraws[2].forceCullMode);  // off
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(-1, g_CasterDraws[size_t(i)].forceCullMode) << g_CasterDraws[size_t(i)].node;
    // The forced mode must be gone once the list ends, or whatever is drawn next would inherit
    // disabled culling.
    EXPECT_EQ(-1, recorder.GetRenderState().forceCullMode);

    g_CasterDraws.clear();
    Draw(1);
    EXPECT_EQ((std::vector<int>{1, 2}), DrawnNodes());
    for (const CasterDraw& draw : g_CasterDraws)
        EXPECT_EQ(-1, draw.forceCullMode);
}

TEST_F(ShadowCasterListTest, BatchContinuationAnswersForHashesAndInstancingLayouts)
{
    // Changes global capabilities, which the last line of the test sets back to zero.
    SetInstancingCapsForTests(kInstancingSupported, 16384);
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer buffer{};
    buffer.nameID = ShaderPropertyNameToID("VeltoInstancing_PerDraw0");
    // 100 entries of 16 bytes, four floats each, make 1600 bytes. This matches the 100 and the 4
    // in the value pushed below.
    buffer.size = 100 * 16;
    buffer.kind = GpuProgramParameters::kConstantBufferInstancing;
    buffer.values.push_back({ShaderPropertyNameToID("_Tint"), 0, 100, 0, 1, 4, 0});
    parameters.m_ConstantBuffers.push_back(buffer);
    TestPass instanced(0x13, &parameters);
    // Instancing here takes three things together: a pass with an instancing variant, a material
    // with the instancing flag, and a node flag that allows it. The plain pass lacks the first, so
    // it batches without instancing even though the material is flagged.
    instanced.Get().m_HasInstancingVariant = true;
    TestPass plain;
    material->flags |= SharedMaterialData::kInstancing;

    // Writes the same property name either as a float or as a vector, so sheets can differ in
    // value or in kind. The hash is computed after the value is set because the batch comparison
    // relies on it. The caller owns the returned reference.
    auto sheetWith = [](float value, bool asFloat) {
        ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        if (asFloat)
            sheet->SetFloat(ShaderPropertyNameToID("_Tint"), 0, value);
        else
            sheet->SetVector(ShaderPropertyNameToID("_Tint"), Vector4f(value, 0, 0, 1), 0);
        sheet->ComputeHash();
        return sheet;
    };
    // A and B share a kind and differ in value; B and the float sheet share the number 0.25 and
    // differ in kind. Each pair isolates one reason for a batch to go on or break.
    ShaderPropertySheet* tintA = sheetWith(0.5f, false);
    ShaderPropertySheet* tintB = sheetWith(0.25f, false);
    ShaderPropertySheet* tintFloat = sheetWith(0.25f, true);
    const uint32_t instanceable = kRenderNodeDynamicBatchable | kRenderNodeInstanceable;
    const uint32_t procedural = kRenderNodeDynamicBatchable | kRenderNodeProceduralInstanceable;

    BatchRenderer batch(*queue, true, true);
    // Without instancing the block's hash decides.
    ASSERT_NE(-1, batch.ApplyShaderPass(state, *material, nullptr, plain.Get(), 0, kRenderNodeDynamicBatchable, false, false, nullptr));
    AddNodes({MakeNode(1)});
    queue->GetNode(0).customProperties = tintA;
    // The hash is stored shifted up by one, which leaves bit 0 clear.
    queue->GetNode(0).customPropertiesFlags = tintA->GetValueHash() << 1;
    batch.Add(0, 0);
    // An answer of 0 lets the node join the batch, and any other value tells why it cannot. The
    // same sheet joins; tintB differs only in its value and is turned away with 12.
    EXPECT_EQ(0, CheckBatchContinuation(batch, tintA, kRenderNodeDynamicBatchable));
    EXPECT_EQ(12, CheckBatchContinuation(batch, tintB, kRenderNodeDynamicBatchable));
    batch.Flush();

    // Instanced: per-instance values of the layout's kind join, another kind or other renderer bits do not.
    ASSERT_NE(-1, batch.ApplyShaderPass(state, *material, nullptr, instanced.Get(), 0, instanceable, false, false, nullptr));
    // Stops the test here if instancing is off, since the answers below have meaning only for an
    // instanced batch.
    ASSERT_TRUE(batch.IsInstancing());
    // The same tintB that broke the plain batch now joins, because its value can go into the
    // per-instance array. A node with no sheet joins too.
    EXPECT_EQ(0, CheckBatchContinuation(batch, tintB, instanceable));
    EXPECT_EQ(0, CheckBatchContinuation(batch, nullptr, instanceable));
    EXPECT_EQ(13, CheckBatchContinuation(batch, tintFloat, instanceable));
    // tintB has just been accepted with the other flags, so the answer 1 can come only from the
    // changed renderer bits.
    EXPECT_EQ(1, CheckBatchContinuation(batch, tintB, procedural));
    batch.Flush();

    queue.reset(new RenderNodeQueue(kMemTempAlloc));  // releases tintA with the node
    tintB->Release();
    tintFloat->Release();
    SetInstancingCapsForTests(0, 0);
}

TEST(ShadowMapScratchTest, EveryScratchHoldsAnEvenShareAndTheLastTakesTheRemainder)
{
    struct Case
    {
        int casters, parallelJobs, passes;
        int perPass;
        std::vector<int> shares;  // of one pass
    };
    // The count is the casters divided by 128, rounded up, and limited by the device's job count.
    // 300 casters need 3 scratches, but 2 jobs cut that to 2; 1000 need 8 and get 3. Shares are
    // rounded down and the last takes the rest: 1000 / 3 gives 333, 333 and 334. No casters means
    // no scratches.
    const Case cases[] = {
        {0, 4, 2, 0, {}},
        {100, 4, 4, 1, {100}},            // one scratch per 128 casters at most
        {300, 2, 2, 2, {150, 150}},       // the device's job count bounds it
        {300, 8, 1, 3, {100, 100, 100}},
        {1000, 3, 6, 3, {333, 333, 334}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.casters);
        // Reports the case's job count whatever argument it is asked with, so the limit is under
        // the test's control.
        class JobCountDevice : public TestGfxDevice
        {
        public:
            explicit JobCountDevice(int jobs) : TestGfxDevice(kGfxRendererOpenGLES3x), m_Jobs(jobs) {}
            int GetParallelRenderJobCount(int) const override { return m_Jobs; }

        private:
            int m_Jobs;
        };
        JobCountDevice device(c.parallelJobs);
        const int perPass = CountShadowMapScratchesPerPass(device, c.casters);
        // Must stop on a mismatch, because perPass is used below to index the expected shares.
        ASSERT_EQ(c.perPass, perPass);
        std::vector<CasterNodeRecord> casters(size_t(c.casters));
        // Numbers the casters in order, so that each one can be recognised after the split.
        for (int i = 0; i < c.casters; ++i)
            casters[size_t(i)].nodeIndex = uint32_t(i);
        std::vector<ShadowMapJobHeaderScratch*> scratches;
        // Scratches lie pass by pass, so scratch s of a pass is at pass * perPass + s. With 3 per
        // pass and 6 passes there are 18, and pass 2 has 6 to 8.
        for (int i = 0; i < perPass * c.passes; ++i)
            scratches.push_back(new ShadowMapJobHeaderScratch());
        SplitShadowCastersAmongScratches(scratches.data(), perPass, c.passes, casters.data(), c.casters);
        for (int pass = 0; pass < c.passes; ++pass)
        {
            // Runs on across the scratches of one pass and restarts for the next. This shows that
            // every pass gets the full caster list in its original order, with no gap or
            // duplicate: for 1000 casters the ranges are 0 to 332, 333 to 665 and 666 to 999.
            uint32_t next = 0;
            for (int s = 0; s < perPass; ++s)
            {
                const ShadowMapJobHeaderScratch& scratch = *scratches[size_t(pass * perPass + s)];
                EXPECT_EQ(pass, scratch.passIndex);
                ASSERT_EQ(size_t(c.shares[size_t(s)]), scratch.casterNodes.size());
                for (const CasterNodeRecord& caster : scratch.casterNodes)
                    EXPECT_EQ(next++, caster.nodeIndex);
            }
            EXPECT_EQ(uint32_t(c.casters), next);
        }
        for (ShadowMapJobHeaderScratch* scratch : scratches)
            scratch->Release();
    }
}

TEST_F(ShadowCasterListTest, ScratchContextsLoseStereoKeywordsAndTheCommandBufferFlag)
{
    state.keywords.Enable(30);  // STEREO_INSTANCING_ON
    state.keywords.Enable(31);  // STEREO_MULTIVIEW_ON
    state.keywords.Enable(5);   // SHADOWS_DEPTH
    state.insideCommandBuffer = true;
    // Two scratches, so that the copy is checked beyond the first element.
    ShadowMapJobHeaderScratch* scratches[2] = {new ShadowMapJobHeaderScratch(), new ShadowMapJobHeaderScratch()};
    CopyPassContextToScratches(scratches, 2, state);
    for (ShadowMapJobHeaderScratch* scratch : scratches)
    {
        EXPECT_FALSE(scratch->passContext.keywords.IsEnabled(30));
        EXPECT_FALSE(scratch->passContext.keywords.IsEnabled(31));
        EXPECT_TRUE(scratch->passContext.keywords.IsEnabled(5));
        EXPECT_FALSE(scratch->passContext.insideCommandBuffer);
        scratch->Release();
    }
    // The keywords are removed from the copies only; the source context must keep its stereo
    // state.
    EXPECT_TRUE(state.keywords.IsEnabled(30));
}

TEST_F(ShadowCasterListTest, LightCommandBuffersRunAtTheirEventWhenTheMaskNamesAPass)
{
    const CameraServices saved = GetCameraServices();
    CameraServices services = saved;
    // The tokens registered below are not real buffers, so no reference counting may touch them.
    // Both entries are cleared before the first AddCommandBuffer call.
    services.retainCommandBuffer = nullptr;
    services.releaseCommandBuffer = nullptr;
    services.executeCommandBuffer = &NoteExecutedBuffer;
    InstallCameraServices(services);
    // Stand-ins never dereferenced: the executor double only notes them.
    alignas(16) static char tokens[kLightEventCount][16];
    for (int event = 0; event < kLightEventCount; ++event)
        light->AddCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(tokens[event]));
    struct Case
    {
        LightRenderEvent event;
        uint32_t mask;
        bool runs;
    };
    // A shadow map event runs its buffer when the mask names a pass and skips it when the mask is
    // 0, as the fourth case shows. The last case also passes 0 and still runs.
    const Case cases[] = {
        {kLightEventBeforeShadowMap, kShadowPassAllCascades, true}, {kLightEventBeforeShadowMapPass, kShadowPassPositiveZ, true},
        {kLightEventAfterShadowMapPass, kShadowPassSpot, true},     {kLightEventAfterShadowMap, 0, false},
        {kLightEventBeforeScreenspaceMask, 0, true},                // the screen-space events take no pass mask
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.event));
        g_ExecutedBuffers.clear();
        // Cleared before each call, so the check at the end of the loop shows that the call itself
        // takes the flag down again after NoteExecutedBuffer has seen it set.
        state.insideCommandBuffer = false;
        ExecuteLightCommandBuffers(*light, c.event, c.mask, state);
        EXPECT_EQ(c.runs ? 1u : 0u, g_ExecutedBuffers.size());
        if (c.runs && !g_ExecutedBuffers.empty())
            EXPECT_EQ(reinterpret_cast<RenderingCommandBuffer*>(tokens[c.event]), g_ExecutedBuffers[0]);
        EXPECT_FALSE(state.insideCommandBuffer);
    }
    EXPECT_EQ(uint32_t(kShadowPassAllCubeFaces), GetShadowMapWholeMask(kLightPoint));
    EXPECT_EQ(uint32_t(kShadowPassAllCascades), GetShadowMapWholeMask(kLightDirectional));
    EXPECT_EQ(uint32_t(kShadowPassSpot), GetShadowMapWholeMask(kLightSpot));
    // Has to come before the saved services return. The light still holds the tokens, and they
    // must be dropped while the release entry is null.
    light->RemoveAllCommandBuffers();
    InstallCameraServices(saved);
}
