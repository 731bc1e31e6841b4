// The depth and replacement passes over hand-built node queues (what the node callbacks are asked to
// draw, on a recording device), their sort and job split, and the camera's depth textures: the
// decision as a table of cases, and whole passes of cameras over a temporary pool of doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/CameraDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace render_loops_tests;

namespace
{
    class DepthPassTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The two change dispatches are created before the Transform class is provided. The
            // camera tests need both, because each camera they build sits on a game object with a
            // Transform.
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideShaderClassImplementation();
            ProvideRenderTextureClassImplementation();
            ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
            ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<GraphicsSettings>());
        }
    };

    // A device that may split the passes into several jobs and counts the jobs it is handed.
    class DepthPassDevice : public RecordingDevice
    {
    public:
        // The argument is ignored and the test's wish returned as it stands. GetDepthPassJobCount
        // then lowers it for short lists, so jobCount is an upper limit and not the number of jobs
        // a pass will get.
        int GetParallelRenderJobCount(int) const override { return jobCount; }
        // Records the job count, then names the GfxDevice implementation directly to have the jobs
        // run. executedJobs gains one element per call: {1, 3} means a pass of one job followed by
        // a pass of three, and an empty vector means that no pass got as far as its jobs.
        void ExecuteAsyncJobs(int count, GfxDeviceAsyncJobFunc* job, GfxDeviceAsyncCommandArg** arguments, void* userData, JobFence& fence) override
        {
            executedJobs.push_back(count);
            GfxDevice::ExecuteAsyncJobs(count, job, arguments, userData, fence);
        }
        int jobCount = 1;
        std::vector<int> executedJobs;
    };

    struct PassLayout
    {
        const char* lightMode;
    };

    struct SubShaderLayout
    {
        std::vector<PassLayout> passes;
        std::vector<std::pair<const char*, const char*>> tags;
        // -1 gives the subshader no queue of its own; a slot that also has -1 is then treated as
        // opaque. A value of 3000 keeps such a slot out of the depth pass.
        int queue = -1;
        // When false, the subshader stays out of the depth pass even though it has a caster pass.
        bool canCastShadows = true;
    };

    // Builds shaders, materials and nodes by hand and runs the passes on m_Device. The node
    // callbacks append to g_Draws, where "single 7 2" stands for node 7, slot 2; the node number
    // is its position in the queue. The nodes hold raw pointers into m_Slots and to the materials,
    // so those have to outlive any pass that runs over the queue.
    class DepthPassTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
            CreateGlobalPassContext();
            SetGfxDeviceForTests(&m_Device);
            Matrix4x4f identity;
            identity.SetIdentity();
            // Under an identity view the view depth of a node is its world z, which lets the tests
            // order nodes by the centre they pass to AddNode.
            m_Device.SetViewMatrix(identity);
            // The passes work on a copy of the global context, so it has to be created first, and
            // the tests look at m_State for keywords and properties rather than at the global one.
            m_State.CopyFrom(*GetGlobalPassContext());
            // Reads the installed services, replaces three of them and installs the result, which
            // leaves the others as they were. The replacements read the hand-built runtime shader
            // directly.
            CameraServices services = GetCameraServices();
            services.getActiveSubShaderIndex = [](const Shader& shader) { return int(shader.GetRuntimeShader()->m_ActiveSubShaderIndex); };
            services.getSubShaderCount = [](const Shader& shader) { return shader.GetRuntimeShader()->GetSubShaderCount(); };
            services.getSubShaderTag = [](const Shader& shader, int sub, int32_t tag) { return shader.GetRuntimeShader()->GetSubShader(sub).GetTag(tag); };
            InstallCameraServices(services);
            m_Results = std::make_unique<CullResults>();
            m_Results->sharedData = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
            // AddNode stores pointers into m_Slots, so the vector must not grow past its capacity
            // while nodes exist. A test with more than 64 slots has to reserve more before its
            // first node.
            m_Slots.reserve(64);
            g_Draws.clear();
        }

        void TearDown() override
        {
            // The results go first, because their nodes refer to the slots and materials that are
            // given up below.
            m_Results.reset();
            for (Shader* shader : m_Shaders)
            {
                // A reference to the shader's own pointer, so setting it to null below changes the
                // shader itself. Otherwise the shader would keep pointing at the runtime shader
                // just deleted.
                Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
            }
            for (SharedMaterialData* material : m_Materials)
                material->Release();
            // The test passes are destroyed after the runtime shaders, whose subshaders point at
            // them.
            m_Passes.clear();
            ResetCameraServices();
            // m_Device is a member of the fixture and dies with it, so the global device pointer
            // must be cleared before that.
            SetGfxDeviceForTests(nullptr);
            DestroyGlobalPassContext();
            g_Draws.clear();
        }

        Shader* NewShader(const std::vector<SubShaderLayout>& subShaders)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            // The runtime shader is assembled completely and put into the shader's slot
            // afterwards, since choosing the subshader and the caster pass needs all the
            // subshaders in place.
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            for (const SubShaderLayout& layout : subShaders)
            {
                Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
                for (const PassLayout& entry : layout.passes)
                {
                    m_Passes.push_back(std::make_unique<TestPass>());
                    Prism::Pass& pass = m_Passes.back()->Get();
                    if (entry.lightMode[0] != 0)
                        pass.m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID(entry.lightMode);
                    // Runs once the light mode tag is set, so that what it works out can take the
                    // tag into account.
                    pass.ComputePassInfo();
                    AttachFragmentProgram(pass);
                    // m_Passes goes on owning the pass object; the added reference is for the
                    // subshader, which points at the same pass.
                    pass.AddRef();
                    sub->AppendPass(&pass);
                }
                // Name and value are both stored as registry ids. The tests get their ids from the
                // same registry, so tags are compared as integers.
                for (const auto& [name, value] : layout.tags)
                    sub->m_Tags[ShaderTagRegistry::GetID(name)] = ShaderTagRegistry::GetID(value);
                runtime->m_SubShaders.push_back(sub);
            }
            Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
            // The slot may hold the default runtime shader, which is shared between shaders and
            // must not be deleted here.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            // The shader's own caster pass is the first over all subshaders; the choice resets the
            // subshaders' queues and casting flags, which the layouts then set.
            shader->SelectSubShaderAndShadowCaster();
            // Subshader 0 is made active whatever the selection chose. The fallback cases depend
            // on it: there subshader 0 has no caster pass and the one found belongs to subshader
            // 1.
            runtime->m_ActiveSubShaderIndex = 0;
            for (size_t i = 0; i < subShaders.size(); ++i)
            {
                runtime->m_SubShaders[i]->m_Queue = subShaders[i].queue;
                runtime->m_SubShaders[i]->m_CanCastShadows = subShaders[i].canCastShadows;
            }
            m_Shaders.push_back(shader);
            return shader;
        }

        // The vertex program of the test pass and a fragment program make a pass every check accepts.
        void AttachFragmentProgram(Prism::Pass& pass)
        {
            Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 1, kShaderStageFragment);
            Prism::SubProgram* sub = VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, ShaderKeywordSet());
            program->AddSubProgram(sub);
            sub->AdoptGpuProgram(m_Device.CreateGpuProgram(0, nullptr, nullptr));
            pass.m_State.AttachProgram(kShaderStageFragment, program);
            // The pass state has the program by now, so the reference from its creation is given
            // up. Doing this before AttachProgram would destroy the program too early.
            program->Release();
        }

        // Materials get owner 1 unless told otherwise. The owner feeds the material bits of the
        // sort key, so equal owners let depth decide the order. The fixture keeps the reference
        // and releases it in TearDown.
        SharedMaterialData* NewMaterial(Shader* shader, int32_t owner = 1)
        {
            SharedMaterialData* material = CreateSharedMaterialData();
            material->shader = shader;
            material->ownerMaterial = owner;
            m_Materials.push_back(material);
            return material;
        }

        RenderNodeQueue& Queue() { return m_Results->sharedData->queue; }

        // A node at the bounds centre with one slot per material (custom queue each).
        RenderNode& AddNode(const std::vector<std::pair<SharedMaterialData*, int>>& materials, const Vector3f& center = Vector3f(0, 0, -1))
        {
            RenderNode node = MakeNode(center.x);
            node.batchFlags = 0;
            node.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererWord = 0xFFFFFFFFu;
            node.lightProbeProxyVolumeIndex = -1;
            node.materialCount = int(materials.size());
            // The address of the first slot about to be added, taken before the loop. Unlike the
            // address of the last element it is also well defined for a node without materials. It
            // stays valid because the reserved capacity keeps the vector where it is.
            node.materials = m_Slots.data() + m_Slots.size();
            for (const auto& [material, queue] : materials)
                m_Slots.push_back(RenderNodeMaterial{material, queue});
            Queue().GetNodeArray().push_back(node);
            // The reference points into the node array, and a further AddNode may move that array.
            // Callers therefore change the node before they add the next one.
            return Queue().GetNodeArray().back();
        }

        // For tests that check what is drawn and not in which order. Duplicates survive, so an
        // object drawn by two passes is listed twice. The order is that of strings, where "single
        // 10 0" would come before "single 2 0".
        std::vector<std::string> SortedDraws() const
        {
            std::vector<std::string> draws = g_Draws;
            std::sort(draws.begin(), draws.end());
            return draws;
        }

        DepthPassDevice m_Device;
        ShaderPassContext m_State;
        std::unique_ptr<CullResults> m_Results;
        std::vector<Shader*> m_Shaders;
        std::vector<SharedMaterialData*> m_Materials;
        std::vector<RenderNodeMaterial> m_Slots;
        std::vector<std::unique_ptr<TestPass>> m_Passes;
    };

    // Two passes, of which the depth pass draws the second and the replacement pass draws both. A
    // node therefore counts once in one kind of pass and twice in the other.
    const SubShaderLayout kCaster{{{"FORWARDBASE"}, {"SHADOWCASTER"}}, {}};
}

VELTO_TEST_ENVIRONMENT(DepthPassTestEnvironment);

// ---- Which objects the passes draw -------------------------------------------------------------------

TEST_F(DepthPassTest, TheDepthPassDrawsOpaqueSlotsWithACasterPassOfTheirOwnOrTheFallback)
{
    Shader* caster = NewShader({kCaster});
    Shader* transparent = NewShader({{{{"SHADOWCASTER"}}, {}, 3000}});
    Shader* noCaster = NewShader({{{{"FORWARDBASE"}}, {}}});
    // Subshader 0 has no caster pass; the shader's fallback caster is subshader 1's.
    Shader* fallback = NewShader({{{{"FORWARDBASE"}}, {}}, kCaster});
    // Differs from a shader that is drawn in the casting flag alone, so node 5 can be missing for
    // no other reason.
    SubShaderLayout forbidden = kCaster;
    forbidden.canCastShadows = false;
    Shader* mayNotCast = NewShader({forbidden});

    AddNode({{NewMaterial(caster), 2500}});       // 0: drawn
    AddNode({{NewMaterial(caster), 2501}});       // 1: not, a transparent queue
    AddNode({{NewMaterial(transparent), -1}});    // 2: not, the shader's queue 3000
    AddNode({{NewMaterial(noCaster), -1}});       // 3: not, no caster pass anywhere
    AddNode({{NewMaterial(fallback), -1}});       // 4: drawn with the fallback caster
    AddNode({{NewMaterial(mayNotCast), -1}});     // 5: not, the subshader casts no shadows
    RenderNode& shadowsOnly = AddNode({{NewMaterial(caster), -1}});  // 6: not, shadows only
    // 3 in the shadow casting bits is the shadows-only mode. The flag is set before the next
    // AddNode, while the reference is still good.
    shadowsOnly.rendererFlags = 3u << kRendererCastShadowsShift;
    // Slots are judged one by one: the middle one has no caster pass and drops out without taking
    // its neighbours along, and the custom queue 2000 is within the opaque range.
    AddNode({{NewMaterial(caster), -1}, {NewMaterial(noCaster), -1}, {NewMaterial(caster), 2000}});  // 7: slots 0 and 2

    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 4 0", "single 7 0", "single 7 2"}), SortedDraws());
    // Four entries went out as one pass with one job, not as a pass per object.
    EXPECT_EQ((std::vector<int>{1}), m_Device.executedJobs);
}

TEST_F(DepthPassTest, ShadowsOnlyNodesAreSkippedByTheDepthPassButNotByTheReplacementPass)
{
    Shader* shader = NewShader({kCaster});
    Shader* replacement = NewShader({kCaster});
    AddNode({{NewMaterial(shader), -1}});
    RenderNode& shadowsOnly = AddNode({{NewMaterial(shader), -1}});
    shadowsOnly.rendererFlags = 3u << kRendererCastShadowsShift;

    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0"}), SortedDraws());

    // The replacement pass draws both passes of the subshader for both nodes.
    g_Draws.clear();
    // Without a tag the first subshader of the replacement is used for both nodes. Two nodes times
    // its two passes make the four draws expected below.
    RenderReplacementPass(*m_Results, replacement, nullptr, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 0 0", "single 1 0", "single 1 0"}), SortedDraws());
}

// A callback node's material slots are drawn as any node's; one without slots (a projector's) adds
// nothing; shadows-only callback nodes stay out of the depth pass alone.
TEST_F(DepthPassTest, CallbackNodesAreDrawnByTheirMaterialSlotsInBothPasses)
{
    Shader* shader = NewShader({kCaster});
    Shader* replacement = NewShader({kCaster});
    RenderNode& withSlot = AddNode({{NewMaterial(shader), -1}});  // 0: drawn by both
    withSlot.typeValue = kRenderNodeKindCallback;
    // A node with no slots still takes position 1 in the queue, which is why the next one is
    // reported as node 2.
    RenderNode& withoutSlots = AddNode({});                       // 1: nothing to draw
    withoutSlots.typeValue = kRenderNodeKindCallback;
    RenderNode& shadowsOnly = AddNode({{NewMaterial(shader), -1}});  // 2: the replacement pass only
    shadowsOnly.typeValue = kRenderNodeKindCallback;
    shadowsOnly.rendererFlags = 3u << kRendererCastShadowsShift;

    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0"}), SortedDraws());

    g_Draws.clear();
    RenderReplacementPass(*m_Results, replacement, nullptr, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 0 0", "single 2 0", "single 2 0"}), SortedDraws());
}

TEST_F(DepthPassTest, TheRenderTypeTagChoosesTheReplacementSubshaderOrSkipsTheObject)
{
    // The replacement shader's subshaders: "Opaque" with one pass, "Transparent" with two.
    Shader* replacement = NewShader({{{{"SHADOWCASTER"}}, {{"RenderType", "Opaque"}}}, {{{"SHADOWCASTER"}, {""}}, {{"RenderType", "Transparent"}}}});
    Shader* opaque = NewShader({{{{"FORWARDBASE"}}, {{"RenderType", "Opaque"}}}});
    Shader* untagged = NewShader({kCaster});
    Shader* cutout = NewShader({{{{"FORWARDBASE"}}, {{"RenderType", "Cutout"}}}});
    const int32_t renderType = ShaderTagRegistry::GetID("RenderType");
    SharedMaterialData* overridden = NewMaterial(opaque);
    // The material's own tag value wins over that of its shader: the shader says "Opaque", the
    // material "Transparent", and the object goes to the replacement's second subshader.
    overridden->SetTagOverride(renderType, ShaderTagRegistry::GetID("Transparent"));
    SharedMaterialData* untaggedOverridden = NewMaterial(untagged);
    untaggedOverridden->SetTagOverride(renderType, ShaderTagRegistry::GetID("Opaque"));

    AddNode({{NewMaterial(opaque), -1}});        // 0: subshader 0, one pass
    AddNode({{overridden, -1}});                 // 1: the material's value: subshader 1, two passes
    AddNode({{NewMaterial(untagged), -1}});      // 2: no value anywhere: not drawn
    AddNode({{NewMaterial(cutout), -1}});        // 3: a value no replacement subshader carries: not drawn
    AddNode({{untaggedOverridden, -1}});         // 4: the override alone is enough: subshader 0

    RenderReplacementPass(*m_Results, replacement, "RenderType", m_State);
    // Node 1 appears twice because the "Transparent" subshader has two passes. Nodes 2 and 3 find
    // no subshader and are left out rather than drawn with a default one.
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 1 0", "single 1 0", "single 4 0"}), SortedDraws());

    // Without a tag every object uses the first subshader.
    g_Draws.clear();
    RenderReplacementPass(*m_Results, replacement, "", m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 1 0", "single 2 0", "single 3 0", "single 4 0"}), SortedDraws());

    // The depth pass with the same request draws the replacement's caster pass for the matching objects.
    g_Draws.clear();
    // The request carries the tag as an id, while RenderReplacementPass takes its name. Node 1 is
    // drawn once this time, since the depth pass takes the caster pass of the second subshader and
    // not both passes. Node 0 is drawn although its own shader has no caster, because the
    // replacement's is used.
    ReplacementRequest request;
    request.shader = replacement;
    request.tagID = renderType;
    RenderDepthPass(*m_Results, request, false, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 1 0", "single 4 0"}), SortedDraws());
}

TEST_F(DepthPassTest, AnEmptyQueueOrListMakesNoPass)
{
    Shader* shader = NewShader({kCaster});
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    RenderReplacementPass(*m_Results, shader, "RenderType", m_State);
    RenderObjectData record;
    // A list is empty when its count is 0, even with a valid pointer, and when its pointer is
    // null, even with a count of 3.
    RenderDepthPassForList(&record, 0, *m_Results, ReplacementRequest(), false, m_State);
    RenderDepthPassForList(nullptr, 3, *m_Results, ReplacementRequest(), false, m_State);
    ReplacementRequest request;
    request.shader = shader;
    RenderReplacementPassForList(&record, 0, *m_Results, request, m_State);
    // Looking at the jobs says more than looking at the draws: the device was not even handed a
    // pass with nothing in it.
    EXPECT_TRUE(m_Device.executedJobs.empty());

    // Nodes none of which qualifies make no pass either.
    AddNode({{NewMaterial(shader), 3000}});
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    EXPECT_TRUE(m_Device.executedJobs.empty());
    EXPECT_TRUE(g_Draws.empty());
}

TEST_F(DepthPassTest, ListsDrawTheirRecordsSlotsAndNearerObjectsComeFirst)
{
    Shader* shader = NewShader({kCaster});
    SharedMaterialData* material = NewMaterial(shader);
    AddNode({{material, -1}}, Vector3f(0, 0, -5));
    AddNode({{material, -1}}, Vector3f(0, 0, -1));
    AddNode({{material, -1}, {material, 3000}}, Vector3f(0, 0, -3));

    // The node queue: by view depth (the device's identity view), nearest first.
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    // The centres at z -1, -3 and -5 belong to nodes 1, 2 and 0. Slot 1 of node 2 has queue 3000
    // and drops out. g_Draws is compared unsorted, because the order is the point here.
    EXPECT_EQ((std::vector<std::string>{"single 1 0", "single 2 0", "single 0 0"}), g_Draws);

    // A list: its records' sort distances order them; a transparent slot is dropped.
    std::vector<RenderObjectData> records(3);
    // The distances contradict the nodes' real depths on purpose: node 0 is at -5 but its record
    // says -2, node 1 is at -1 but says -4. Node 0 coming first proves that the record's distance
    // is used.
    records[0].nodeIndex = 0;
    records[0].sortDistance = -2.0f;
    // The nearest record, but it names the transparent slot 1 of node 2 and is dropped. Slot 0 of
    // that node is opaque and still not drawn, since no record asks for it.
    records[1].nodeIndex = 2;
    records[1].materialIndex = 1;
    records[1].sortDistance = -1.0f;
    records[2].nodeIndex = 1;
    records[2].sortDistance = -4.0f;
    g_Draws.clear();
    RenderDepthPassForList(records.data(), int(records.size()), *m_Results, ReplacementRequest(), false, m_State);
    EXPECT_EQ((std::vector<std::string>{"single 0 0", "single 1 0"}), g_Draws);
}

// ---- Sort keys, sort and job split -------------------------------------------------------------------

TEST(DepthPassSortKey, PacksSubshaderStaticBatchDepthMaterialAndSubMesh)
{
    RenderNode plain{};
    // Both nodes have the same mesh id. It enters the key just for the one with a static batch, so
    // the plain node's key must not contain it.
    plain.meshID = 0x12345;
    RenderNode batched{};
    batched.meshID = 0x12345;
    batched.staticBatchSubsetCount = 2;
    batched.staticBatchFirstSubset = 0x1AB;
    SharedMaterialData* material = CreateSharedMaterialData();
    material->ownerMaterial = 0x7A5;  // 12-bit key 0x7A5, shifted right by one: 0x3D2, low 8 bits 0xD2
    // -1.0f is 0xBF800000: its top 10 bits are 0x2FE.
    const uint64_t coarse = uint64_t(0x2FE) << 32;
    // From the top: subshader at bit 56, 14 bits of static batch at 42, 10 bits of depth at 32, 8
    // bits of material at 24. A node outside any batch has 0x3FFF in the batch field, the largest
    // value, and so sorts behind the batched ones of its subshader.
    EXPECT_EQ((uint64_t(3) << 56) | (uint64_t(0x3FFF) << 42) | coarse | (uint64_t(0xD2) << 24), MakeDepthPassSortKey(plain, 3, -1.0f, material));
    // The fields are cut to their width: mesh 0x12345 keeps 0x2345 both in the 14 batch bits and
    // in the low 16, and first subset 0x1AB keeps 0xAB in the 8 bits at 16.
    EXPECT_EQ((uint64_t(0x2345) << 42) | coarse | (uint64_t(0xD2) << 24) | (uint64_t(0xAB) << 16) | 0x2345u,
              MakeDepthPassSortKey(batched, 0, -1.0f, material));
    // Depth 0.0f has no bits set and a null material adds none, which leaves the marker for
    // unbatched nodes. In the comparison further down, -3.0f is 0xC0400000 with top bits 0x301,
    // above the 0x2FE of -1.0f: the bits of a negative float grow with its distance from zero.
    EXPECT_EQ(uint64_t(0x3FFF) << 42, MakeDepthPassSortKey(plain, 0, 0.0f, nullptr));
    material->Release();

    // Nearer (less negative) depths have smaller keys.
    EXPECT_LT(MakeDepthPassSortKey(plain, 0, -1.0f, nullptr), MakeDepthPassSortKey(plain, 0, -3.0f, nullptr));
}

TEST(DepthPassSort, TheIntrosortOrdersEveryShapeOfInputLikeAReferenceSort)
{
    // A fixed seed gives the same inputs on every run, so a failing size and shape can be
    // repeated.
    std::mt19937 random(7);
    enum Shape { kRandom, kFewKeys, kSorted, kReversed, kAllEqual, kOrganPipe };
    // Empty and single-element lists are included, and the other sizes lie on both sides of 32 and
    // of 64.
    for (int size : {0, 1, 2, 31, 32, 64, 65, 200, 3000})
    {
        for (Shape shape : {kRandom, kFewKeys, kSorted, kReversed, kAllEqual, kOrganPipe})
        {
            std::vector<DepthPassEntry> depth(static_cast<size_t>(size));
            std::vector<ReplacementPassEntry> replacement(static_cast<size_t>(size));
            for (int i = 0; i < size; ++i)
            {
                uint64_t key = 0;
                switch (shape)
                {
                    case kRandom: key = (uint64_t(random()) << 32) | random(); break;
                    // Four different keys over up to 3000 entries produce many ties, which pushes
                    // the decision to the later fields of the comparison.
                    case kFewKeys: key = random() % 4; break;
                    case kSorted: key = uint64_t(i); break;
                    case kReversed: key = uint64_t(size - i); break;
                    case kAllEqual: key = 5; break;
                    // Rises to the middle and falls again: size 6 gives 0, 1, 2, 3, 2, 1.
                    case kOrganPipe: key = uint64_t(i < size / 2 ? i : size - i); break;
                }
                // The last field becomes 0xFFFFFFFF, 0 or 1. The first of these is -1 when read as
                // signed, so a comparison that treated the index as unsigned would put it last
                // instead of first.
                depth[size_t(i)] = DepthPassEntry{key, uint32_t(i), 0, nullptr, uint32_t(random() % 3) - 1u};
                ReplacementPassEntry& r = replacement[size_t(i)];
                r = ReplacementPassEntry{};
                r.sortKey = key;
                r.sortingKey = random() % 3;
                r.canvasOrder = uint16_t(random() % 3);
                r.nodeIndex = uint32_t(i);
            }
            std::vector<DepthPassEntry> depthExpected = depth;
            // The reference uses the same comparison functions as the sorts under test. This part
            // therefore checks the sorting itself; the meaning of the order is checked after the
            // loops.
            std::stable_sort(depthExpected.begin(), depthExpected.end(), &DepthPassEntryLess);
            SortDepthPassEntries(depth.data(), size);
            std::vector<ReplacementPassEntry> replacementExpected = replacement;
            std::stable_sort(replacementExpected.begin(), replacementExpected.end(), &ReplacementPassEntryLess);
            SortReplacementPassEntries(replacement.data(), size);
            for (int i = 0; i < size; ++i)
            {
                // Just the fields that take part in the order are compared. Entries that tie in
                // all of them may end up in a different sequence than under the stable sort, so
                // nodeIndex is left out.
                ASSERT_EQ(depthExpected[size_t(i)].sortKey, depth[size_t(i)].sortKey) << size << " " << shape << " " << i;
                ASSERT_EQ(depthExpected[size_t(i)].materialIndex, depth[size_t(i)].materialIndex) << size << " " << shape << " " << i;
                ASSERT_EQ(replacementExpected[size_t(i)].sortingKey, replacement[size_t(i)].sortingKey) << size << " " << shape << " " << i;
                ASSERT_EQ(replacementExpected[size_t(i)].sortKey, replacement[size_t(i)].sortKey) << size << " " << shape << " " << i;
                ASSERT_EQ(replacementExpected[size_t(i)].canvasOrder, replacement[size_t(i)].canvasOrder) << size << " " << shape << " " << i;
            }
        }
    }

    // The orders themselves: material index is signed; the replacement list puts the sorting key
    // first and a higher canvas order before a lower one.
    EXPECT_TRUE(DepthPassEntryLess(DepthPassEntry{1, 0, 0, nullptr, 0xFFFFFFFFu}, DepthPassEntry{1, 0, 0, nullptr, 0}));
    ReplacementPassEntry a{}, b{};
    a.sortingKey = 1;
    a.sortKey = 0;
    b.sortingKey = 2;
    b.sortKey = 0xFFFF;
    EXPECT_TRUE(ReplacementPassEntryLess(b, a) == false && ReplacementPassEntryLess(a, b));
    // Both keys now tie, so the canvas order decides, and b with 9 comes before a with 4.
    b.sortingKey = 1;
    b.sortKey = 0;
    a.canvasOrder = 4;
    b.canvasOrder = 9;
    EXPECT_TRUE(ReplacementPassEntryLess(b, a));
}

TEST(DepthPassJobs, TheSplitGivesEachJobAnEvenShareAndTheLastTheRest)
{
    struct Case
    {
        int entries;
        int jobs;
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {10, 1, {{0, 10}}},
        {10, 3, {{0, 3}, {3, 3}, {6, 4}}},
        {600, 2, {{0, 300}, {300, 300}}},
        {601, 2, {{0, 300}, {300, 301}}},
    };
    // Ten entries over three jobs give a share of 10 / 3 = 3; the last job starts at 6 and takes
    // the remaining 4. The ranges join without gaps or overlap, so no entry is lost or drawn
    // twice.
    for (const Case& c : cases)
    {
        std::vector<std::pair<int, int>> ranges;
        for (int j = 0; j < c.jobs; ++j)
        {
            int first = 0, count = 0;
            GetDepthPassJobRange(c.entries, c.jobs, j, first, count);
            ranges.emplace_back(first, count);
        }
        EXPECT_EQ(c.ranges, ranges) << c.entries << " " << c.jobs;
    }

    // At most one job per 256 entries (plus one), and never more than the device asks for.
    DepthPassDevice device;
    device.jobCount = 4;
    // 100 entries allow 1 + 100 / 256 = 1 job, 300 allow 1 + 1 = 2, and 5000 allow 1 + 19 = 20,
    // which the device's wish of 4 cuts down.
    EXPECT_EQ(1, GetDepthPassJobCount(device, 100));
    EXPECT_EQ(2, GetDepthPassJobCount(device, 300));
    EXPECT_EQ(4, GetDepthPassJobCount(device, 5000));
    device.jobCount = 1;
    EXPECT_EQ(1, GetDepthPassJobCount(device, 5000));
}

TEST_F(DepthPassTest, SeveralJobsDrawEveryEntryOnceInTheSortedOrder)
{
    Shader* shader = NewShader({kCaster});
    SharedMaterialData* material = NewMaterial(shader);
    // More than the 64 slots set aside in SetUp, and reserved before the first node takes a
    // pointer into the vector.
    m_Slots.reserve(600);
    // Seven depths for 600 nodes mean many equal sort keys. The expected order is therefore taken
    // from the run with one job instead of being written out.
    for (int i = 0; i < 600; ++i)
        AddNode({{material, -1}}, Vector3f(0, 0, -1.0f - float(i % 7)));
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    const std::vector<std::string> oneJob = g_Draws;

    g_Draws.clear();
    m_Device.jobCount = 3;
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    // 600 entries allow 1 + 600 / 256 = 3 jobs, just enough for the 3 the device asks for. With
    // fewer than 512 entries the second run would not be split into three.
    EXPECT_EQ((std::vector<int>{1, 3}), m_Device.executedJobs);
    EXPECT_EQ(600u, g_Draws.size());
    EXPECT_EQ(oneJob, g_Draws);
}

TEST_F(DepthPassTest, TheDepthJobClearsTheShadowBiasAndSetsThePassViewMatrix)
{
    Shader* shader = NewShader({kCaster});
    AddNode({{NewMaterial(shader), -1}});
    int bias = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("velto_LightShadowBias", &bias));
    // Four different values show which components are touched: x and z are cleared, y and w stay,
    // hence (0, 2, 0, 4) at the end.
    m_Device.GetBuiltinParamValues().SetVector(bias, Vector4f(1, 2, 3, 4));
    Matrix4x4f view;
    view.SetIdentity();
    // Element 14 is the z translation of the column-major matrix. A view other than the fixture's
    // identity is needed to see that it is the device's view from before the pass that is still
    // set afterwards.
    view.m_Data[14] = -7.0f;
    m_Device.SetViewMatrix(view);
    RenderDepthPass(*m_Results, ReplacementRequest(), false, m_State);
    EXPECT_EQ(1u, g_Draws.size());
    const Vector4f value = m_Device.GetBuiltinParamValues().GetVector(bias);
    EXPECT_EQ(Vector4f(0, 2, 0, 4), value);
    EXPECT_FLOAT_EQ(-7.0f, m_Device.GetViewMatrix().m_Data[14]);
}

// ---- The camera's decision ---------------------------------------------------------------------------

TEST(CameraDepthTextureDecision, TheModeBitsDeferredRulesShadowsAndSoftParticles)
{
    // Inputs under which shadows alone ask for a depth pass, with depth texture mode 0. The cases
    // that start from it mostly take one condition away, so a failure names the condition at
    // fault.
    auto shadowed = [] {
        CameraDepthTextureInputs in;
        in.tierCascadedShadows = true;
        in.hasMainLight = true;
        in.screenSpaceShadowsInEffect = true;
        return in;
    };
    struct Case
    {
        const char* name;
        CameraDepthTextureInputs in;
        bool depthPass;
        bool depthNormalsPass;
        bool softParticles;
    };
    std::vector<Case> cases;
    // The inputs are taken by value, so a case keeps its own copy while the variable in goes on
    // changing. Changes add up from case to case until in is assigned afresh; inserting a case in
    // the middle also alters those after it.
    auto add = [&](const char* name, CameraDepthTextureInputs in, bool depth, bool normals, bool soft) { cases.push_back({name, in, depth, normals, soft}); };
    CameraDepthTextureInputs in;
    add("forward, mode 0", in, false, false, false);
    // Soft particles need more than the quality setting: a depth texture has to exist, which mode
    // 0 does not provide, and the camera has to be in perspective, as the two cases after this
    // show.
    in.qualitySoftParticles = true;
    add("forward, mode 0, soft particles", in, false, false, false);
    in.depthTextureMode = 1;
    add("forward, mode 1, soft particles", in, true, false, true);
    in.perspective = false;
    add("orthographic, mode 1, soft particles", in, true, false, false);
    in = CameraDepthTextureInputs();
    in.depthTextureMode = 2;
    add("forward, mode 2", in, false, true, false);
    // Motion vectors need depth as well, so mode 4 leads to a depth pass without bit 1 being set.
    in.depthTextureMode = 4;
    add("forward, motion vectors", in, true, false, false);
    add("shadowed main light, mode 0", shadowed(), true, false, false);
    in = shadowed();
    in.tierCascadedShadows = false;
    add("shadows, no cascaded tier", in, false, false, false);
    in = shadowed();
    in.screenSpaceShadowsShaderEnabled = false;
    add("shadows, screen-space shader disabled", in, false, false, false);
    in = shadowed();
    in.hasMainLight = false;
    add("shadows, no main light", in, false, false, false);
    in = shadowed();
    in.screenSpaceShadowsInEffect = false;
    add("shadows not in effect", in, false, false, false);
    in = shadowed();
    // A replacement shader without lit passes receives no shadows, so the shadow rule no longer
    // asks for depth; with lit passes it applies again.
    in.replacementShaderInUse = true;
    add("shadows, unlit replacement", in, false, false, false);
    in.replacementHasLitPasses = true;
    add("shadows, lit replacement", in, true, false, false);
    in = CameraDepthTextureInputs();
    // On the deferred path mode 2 leads to a plain depth pass and not to a depth-normals pass.
    in.renderingPath = 3;
    in.depthTextureMode = 2;
    add("deferred, mode 2", in, true, false, false);
    in.qualitySoftParticles = true;
    // The path is still 3 here. The device already has the depth, so no pass is drawn, yet soft
    // particles stay on because there is a depth texture to read.
    in.deviceSuppliesDeferredDepth = true;
    in.depthTextureMode = 1;
    add("deferred, depth from the G-buffer, soft", in, false, false, true);
    in = shadowed();
    in.renderingPath = 2;
    in.deviceSuppliesDeferredDepth = true;
    add("legacy deferred ignores the shadow rule", in, false, false, false);
    in = CameraDepthTextureInputs();
    // Mode 3 sets the bits of both textures, so the two cases that follow show that a missing
    // depth format and an invalid camera each suppress everything.
    in.depthTextureMode = 3;
    in.qualitySoftParticles = true;
    in.depthFormatSupported = false;
    add("no depth format", in, false, false, false);
    in.depthFormatSupported = true;
    in.cameraValid = false;
    add("camera not valid", in, false, false, false);

    for (const Case& c : cases)
    {
        const CameraDepthTextureDecision decision = DecideCameraDepthTextures(c.in);
        EXPECT_EQ(c.depthPass, decision.depthPass) << c.name;
        EXPECT_EQ(c.depthNormalsPass, decision.depthNormalsPass) << c.name;
        EXPECT_EQ(c.softParticles, decision.softParticles) << c.name;
    }
}

// ---- The camera's passes -----------------------------------------------------------------------------

namespace
{
    // The temporary pool of the tests: hands out prepared render textures in order and records the
    // requests and releases.
    struct PoolLog
    {
        std::vector<int32_t> free;
        std::vector<std::string> requests;
        std::vector<int32_t> released;
        std::vector<int32_t> activated;
    };
    // The service functions below are lambdas without captures and cannot reach the fixture, so
    // the log lives in a function-local static. It outlasts a test, which is why SetUp replaces it
    // with a fresh one.
    PoolLog& Pool()
    {
        static PoolLog log;
        return log;
    }

    class CameraDepthTextureTest : public DepthPassTest
    {
    protected:
        void SetUp() override
        {
            // The base class installs its shader services first; the ones read below already
            // contain them, and installing the changed set keeps them.
            DepthPassTest::SetUp();
            Pool() = PoolLog();
            CameraServices services = GetCameraServices();
            // The request is written down before the pool is looked at, so one that fails is
            // recorded too. The text holds width, height, depth code, format, flags and samples,
            // as in "-1 -1 2 1 0 1". An empty pool answers 0, which the camera takes as no
            // texture.
            services.getTemporaryRenderTexture = [](int width, int height, int depthCode, int format, uint32_t flags, int, int samples, int) -> int32_t {
                Pool().requests.push_back(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(depthCode) + " " +
                                          std::to_string(format) + " " + std::to_string(flags) + " " + std::to_string(samples));
                if (Pool().free.empty())
                    return 0;
                const int32_t id = Pool().free.front();
                Pool().free.erase(Pool().free.begin());
                return id;
            };
            // A released id is noted but not made free again. A later request gets the next
            // prepared texture or 0, never an old one, so the tests can tell the textures apart.
            services.releaseTemporaryRenderTexture = [](int32_t id) { Pool().released.push_back(id); };
            services.setActiveRenderTexture = [](int32_t id) { Pool().activated.push_back(id); };
            InstallCameraServices(services);

            m_Quality = CreateObjectOfType<QualitySettings>();
            m_Quality->Reset();
            m_Graphics = CreateObjectOfType<GraphicsSettings>();
            m_Graphics->Reset();
            SetManagerInSlot(kQualitySettingsSlot, m_Quality);
            SetManagerInSlot(kGraphicsSettingsSlot, m_Graphics);
            // The caps are global, so they are copied before the depth format is marked as
            // renderable, and TearDown puts the copy back for the tests that follow.
            m_SavedCaps = GetGraphicsCaps();
            // Render textures of the depth format exist.
            GetGraphicsCaps().formatCaps[kGraphicsFormatOfDepthRenderTexture] |= 1u << kFormatRenderBit;
        }

        void TearDown() override
        {
            GetGraphicsCaps() = m_SavedCaps;
            // The manager slots are emptied before the settings objects are deleted, so that no
            // slot points at a deleted object.
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(m_Quality);
            DeleteEngineObject(m_Graphics);
            for (RenderTexture* texture : m_Textures)
                DeleteEngineObject(texture);
            // The base class comes last, the reverse of SetUp.
            DepthPassTest::TearDown();
        }

        Camera* NewCamera()
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            // The Transform goes onto the game object before the camera does, and the object is
            // activated once both components are there.
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            go->AddComponentInternal(camera);
            go->SetActive(true);
            return camera;
        }

        int32_t NewPoolTexture()
        {
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            m_Textures.push_back(texture);
            // Textures are handed out in the order they were made here, so the first request of a
            // test gets the first one, which is also m_Textures[0].
            Pool().free.push_back(texture->GetInstanceID());
            return texture->GetInstanceID();
        }

        // The texture id a global texture property of the context holds (0 when it has none).
        int32_t PublishedTexture(const char* name) const
        {
            const int index = m_State.properties.FindPropertyIndex(ShaderPropertyNameToID(name), kShaderPropertyTexture);
            return index >= 0 ? m_State.properties.GetTextureValue(index)->textureID : 0;
        }

        static int32_t TextureIDOf(int32_t instanceID)
        {
            const ShaderTextureSource* source = ResolveMaterialTexture(instanceID);
            // Returns -1 when the id does not resolve, while PublishedTexture answers 0 for a
            // property that is not set. The two failures can therefore not pass for a match.
            return source != nullptr ? source->GetOwnTextureID() : -1;
        }

        QualitySettings* m_Quality = nullptr;
        GraphicsSettings* m_Graphics = nullptr;
        GraphicsCaps m_SavedCaps;
        std::vector<RenderTexture*> m_Textures;
    };
}

TEST_F(CameraDepthTextureTest, AForwardCameraOfModeZeroWithoutShadowsRendersNoDepthPass)
{
    // Soft particles are on in the quality level in use, yet the keyword must go off, because this
    // camera makes no depth texture.
    m_Quality->GetLevels()[size_t(m_Quality->GetCurrentIndex())].softParticles = true;
    Shader* shader = NewShader({kCaster});
    AddNode({{NewMaterial(shader), -1}});
    Camera* camera = NewCamera();
    m_State.keywords.Enable(22);  // "SOFTPARTICLES_ON" left on by an earlier camera
    // A texture is ready, so the missing pass is the camera's decision and not the result of an
    // empty pool.
    NewPoolTexture();
    RenderCameraDepthTextures(*camera, *m_Results, m_State);
    EXPECT_FALSE(m_State.keywords.IsEnabled(22));
    EXPECT_TRUE(Pool().requests.empty());
    EXPECT_TRUE(g_Draws.empty());
    EXPECT_EQ(0, camera->GetBuiltinRenderTexture(3));
}

TEST_F(CameraDepthTextureTest, ModeOneRendersAndPublishesTheDepthTextureAndTheLastCameraNamesTheSecond)
{
    m_Quality->GetLevels()[size_t(m_Quality->GetCurrentIndex())].softParticles = true;
    Shader* shader = NewShader({kCaster});
    AddNode({{NewMaterial(shader), 2500}});
    AddNode({{NewMaterial(shader), 2501}});
    Camera* first = NewCamera();
    Camera* second = NewCamera();
    first->SetDepthTextureMode(1);
    second->SetDepthTextureMode(1);
    const int32_t a = NewPoolTexture();
    const int32_t b = NewPoolTexture();
    const int32_t c = NewPoolTexture();

    RenderCameraDepthTextures(*first, *m_Results, m_State);
    EXPECT_TRUE(m_State.keywords.IsEnabled(22));
    EXPECT_EQ((std::vector<std::string>{"-1 -1 2 1 0 1"}), Pool().requests);
    // Builtin render texture 3 of a camera is its depth texture; the depth-normals texture is
    // number 4.
    EXPECT_EQ(a, first->GetBuiltinRenderTexture(3));
    EXPECT_STREQ("Camera DepthTexture", m_Textures[0]->GetName());
    EXPECT_EQ((std::vector<std::string>{"single 0 0"}), g_Draws);  // 2500 is drawn, 2501 is not
    EXPECT_EQ(TextureIDOf(a), PublishedTexture("_CameraDepthTexture"));
    EXPECT_EQ(TextureIDOf(a), PublishedTexture("_LastCameraDepthTexture"));
    // The texture was the target while drawing; on OpenGL ES the camera's target comes back.
    EXPECT_EQ((std::vector<int32_t>{a, 0}), Pool().activated);

    RenderCameraDepthTextures(*second, *m_Results, m_State);
    EXPECT_EQ(b, second->GetBuiltinRenderTexture(3));
    // Makes sure the two textures really have different ids; otherwise the checks below would also
    // hold if the first one were still published.
    EXPECT_NE(TextureIDOf(a), TextureIDOf(b));
    EXPECT_EQ(TextureIDOf(b), PublishedTexture("_CameraDepthTexture"));
    EXPECT_EQ(TextureIDOf(b), PublishedTexture("_LastCameraDepthTexture"));

    // The first camera again: its previous texture goes back to the pool first.
    RenderCameraDepthTextures(*first, *m_Results, m_State);
    // A camera keeps its texture until its own next pass: the first one's is returned, while b
    // stays with the second. The new texture is c, the next in the pool.
    EXPECT_EQ((std::vector<int32_t>{a}), Pool().released);
    EXPECT_EQ(c, first->GetBuiltinRenderTexture(3));
}

TEST_F(CameraDepthTextureTest, WithoutAPoolTextureNothingIsDrawnAndThePropertyKeepsItsValue)
{
    Shader* shader = NewShader({kCaster});
    AddNode({{NewMaterial(shader), -1}});
    Camera* camera = NewCamera();
    camera->SetDepthTextureMode(1);
    const int32_t a = NewPoolTexture();
    RenderCameraDepthTextures(*camera, *m_Results, m_State);
    ASSERT_EQ(a, camera->GetBuiltinRenderTexture(3));
    g_Draws.clear();

    // The one prepared texture is used up and releasing it does not refill the pool, so this
    // request gets 0. The camera has given its old texture back by then and ends up with none,
    // while the published property still names the old one.
    RenderCameraDepthTextures(*camera, *m_Results, m_State);
    EXPECT_EQ((std::vector<int32_t>{a}), Pool().released);
    EXPECT_EQ(0, camera->GetBuiltinRenderTexture(3));
    EXPECT_TRUE(g_Draws.empty());
    EXPECT_EQ(TextureIDOf(a), PublishedTexture("_CameraDepthTexture"));
}

TEST_F(CameraDepthTextureTest, TheDepthNormalsPassDrawsWithTheSettingsShaderWhenEnabled)
{
    // The built-in depth-normals shader, subshaders chosen by "RenderType".
    Shader* depthNormals = NewShader({{{{""}}, {{"RenderType", "Opaque"}}}});
    // Neither object's shader has a caster pass. The depth-normals pass does not need one, since
    // it draws with the settings shader, and the second object is left out because no subshader
    // there carries "Other".
    Shader* shader = NewShader({{{{"FORWARDBASE"}}, {{"RenderType", "Opaque"}}}});
    Shader* other = NewShader({{{{"FORWARDBASE"}}, {{"RenderType", "Other"}}}});
    AddNode({{NewMaterial(shader), -1}});
    AddNode({{NewMaterial(other), -1}});
    Camera* camera = NewCamera();
    camera->SetDepthTextureMode(2);
    const int32_t a = NewPoolTexture();

    // Disabled in the graphics settings: no pass.
    BuiltinShaderSettings& entry = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    entry.shader.instanceID = depthNormals->GetInstanceID();
    entry.mode = 0;
    RenderCameraDepthTextures(*camera, *m_Results, m_State);
    // Nothing was requested, so texture a is still in the pool for the enabled run below.
    EXPECT_TRUE(Pool().requests.empty());

    entry.mode = 1;
    RenderCameraDepthTextures(*camera, *m_Results, m_State);
    // Differs from the depth texture's request in the format alone, 0 in place of 1.
    EXPECT_EQ((std::vector<std::string>{"-1 -1 2 0 0 1"}), Pool().requests);
    EXPECT_EQ(a, camera->GetBuiltinRenderTexture(4));
    EXPECT_STREQ("Camera DepthNormalsTexture", m_Textures[0]->GetName());
    EXPECT_EQ((std::vector<std::string>{"single 0 0"}), g_Draws);
    EXPECT_EQ(TextureIDOf(a), PublishedTexture("_CameraDepthNormalsTexture"));
    EXPECT_EQ(TextureIDOf(a), PublishedTexture("_LastCameraDepthNormalsTexture"));
}

namespace
{
    // Collects log messages for as long as it exists. Its address is registered with the global
    // callbacks, so the destructor has to unregister it, and the object must not be copied or
    // moved in between.
    struct DepthPassLogCapture
    {
        DepthPassLogCapture()
        {
            InstallMiscLayer();
            GetGlobalCallbacks().onLogEntry.Register(&DepthPassLogCapture::OnLogEntry, this);
        }
        ~DepthPassLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&DepthPassLogCapture::OnLogEntry, this); }
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            // The callback receives its user pointer as const. Casting that away is allowed
            // because the object registered is an ordinary non-const local.
            const_cast<DepthPassLogCapture*>(static_cast<const DepthPassLogCapture*>(self))->messages.push_back(entry.message);
        }
        std::vector<std::string> messages;
    };
}

TEST_F(CameraDepthTextureTest, AMissingWorldTextureShaderIsReportedOnceAndNothingIsDrawn)
{
    Camera* camera = NewCamera();
    NewPoolTexture();
    CameraODSWorldTexture ods;
    DepthPassLogCapture log;
    // The same call twice: both report failure through the return value, but a single message
    // reaches the log.
    EXPECT_FALSE(RenderCameraODSWorldTexturePass(*camera, *m_Results, m_State, ods));
    EXPECT_FALSE(RenderCameraODSWorldTexturePass(*camera, *m_Results, m_State, ods));
    EXPECT_EQ((std::vector<std::string>{"Unable to find ODSWorldTexture shader"}), log.messages);
    // The pool has a texture ready, so the empty list shows that the shader is looked for before a
    // target is requested.
    EXPECT_TRUE(Pool().requests.empty());
}
