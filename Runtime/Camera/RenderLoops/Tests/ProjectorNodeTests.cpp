// Projectors in a camera's render: their place in the render manager's order, the node each adds
// over the receivers inside its frustum, and the receivers' re-draw with the projector material, on
// real projectors, materials and shaders whose runtime form is built here, and a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class ProjectorTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The tests create transforms, cameras, shaders, materials and projectors, so the
        // implementation of each of these classes has to be provided in this hook. The two
        // transform dispatchers are created ahead of them.
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideShaderClassImplementation();
            ProvideMaterialClassImplementation();
            ProvideProjectorClassImplementation();
        }
    };

    class SupportedProgram : public GpuProgram
    {
    public:
        // This is the same program type that NewShader gives to the sub-program that adopts this
        // object.
        SupportedProgram() { m_StageWord = kGpuProgramTypeGLSL; }
    };

    // What receivers were asked to draw: "<node> <sub-mesh>", with the projector matrix's
    // translation x at the time.
    std::vector<std::string> g_ReceiverDraws;
    // ReceiverDraw appends to both lists, so entry i here belongs to draw i of g_ReceiverDraws as
    // long as both were cleared together. They are globals and outlive a test, so SetUp empties
    // them.
    std::vector<float> g_ProjectorMatrixX;

    // This is the draw callback of the receiver nodes. The projector's own callback calls it once
    // for each sub-mesh it re-draws, after setting its matrix for that receiver.
    void ReceiverDraw(const RenderNode*, int nodeIndex, int subMesh, void* extra)
    {
        EXPECT_NE(extra, nullptr);  // the channel mask of the applied pass
        g_ReceiverDraws.push_back(std::to_string(nodeIndex) + " " + std::to_string(subMesh));
        int slot = -1;
        ASSERT_TRUE(FindBuiltinMatrixParam("velto_Projector", &slot));
        // The matrix has to be read during the draw, since it is different for the next receiver.
        // Element 12 is the x translation.
        g_ProjectorMatrixX.push_back(GetGfxDevice().GetBuiltinParamValues().GetMatrix(slot).m_Data[12]);
    }

    class ProjectorNodeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The property name table is torn down and built again, so names registered by an
            // earlier test do not carry over.
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
            InitBuiltinShaderParamNames();
            CreateGlobalPassContext();
            // The device is a member of the fixture and the global setting only points to it, so
            // TearDown has to unset it before the fixture is destroyed.
            SetGfxDeviceForTests(&m_Device);
            CreateRenderManager();
            // The queue gives the receivers' material references back as the materials layer does.
            CameraServices services = GetCameraServices();
            // One service is replaced and the others stay as they were, because the whole set is
            // copied, changed and installed again.
            services.releaseSharedMaterialData = [](SharedMaterialData* data) { data->Release(); };
            InstallCameraServices(services);
            m_Queue = std::make_unique<RenderNodeQueue>(kMemTempAlloc);
            m_Pages.Initialize(m_Queue->GetPageAllocator());
            g_ReceiverDraws.clear();
            g_ProjectorMatrixX.clear();
            // AddReceiver stores raw pointers into this vector in the nodes. Growing past the
            // reserved room would move the elements and leave those pointers dangling, so a test
            // may use at most 16 material slots in all.
            m_Slots.reserve(16);
        }

        void TearDown() override
        {
            // The queue goes first, because its nodes hold material references that are given back
            // through the service installed in SetUp, and ResetCameraServices removes that
            // service.
            m_Queue.reset();
            // The list holds game objects and materials. Projectors, cameras and transforms are
            // not in it, as they belong to their game objects. Shaders go after this loop because
            // the materials were created from them.
            for (Object* object : m_Objects)
                DeleteEngineObject(object);
            for (Shader* shader : m_Shaders)
            {
                // The slot is a reference to the shader's own pointer. The runtime shader built by
                // hand is freed through it and the pointer is cleared, so that deleting the shader
                // object does not meet a freed runtime.
                Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
                DeleteEngineObject(shader);
            }
            DestroyRenderManager();
            ResetCameraServices();
            SetGfxDeviceForTests(nullptr);
            DestroyGlobalPassContext();
        }

        // A shader of one subshader with the passes, each with one vertex program that applies on
        // the test device.
        Shader* NewShader(int passCount, bool ignoreProjector = false)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
            for (int i = 0; i < passCount; ++i)
            {
                Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
                Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 1, kShaderStageVertex);
                Prism::SubProgram* subProgram =
                    VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, ShaderKeywordSet());
                subProgram->m_RequiredChannels = 0x13;
                program->AddSubProgram(subProgram);
                subProgram->AdoptGpuProgram(VELTO_NEW(SupportedProgram, kMemGfxDevice));
                pass->m_State.AttachProgram(kShaderStageVertex, program);
                // The pass took its own reference when the program was attached, so the one from
                // creation is dropped here and the program then lives as long as the pass.
                program->Release();
                pass->ComputePassInfo();
                sub->AppendPass(pass);
            }
            runtime->m_SubShaders.push_back(sub);
            // The sub-shader has to be in the list before one can be chosen as active.
            runtime->ChooseActiveSubShader(nullptr);
            runtime->m_IgnoreProjector = ignoreProjector;
            Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
            // A new shader may already have a runtime form. The default one is shared and must not
            // be deleted, while any other would leak once the slot is overwritten.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            m_Shaders.push_back(shader);
            return shader;
        }

        // Tests that leave customQueue at -1 pass the queue number to AddRenderNode themselves, so
        // for them the material's queue does not matter. The material is listed in m_Objects, and
        // TearDown deletes it.
        Material* NewMaterial(Shader* shader, int customQueue = -1)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            material->SetCustomRenderQueue(customQueue);
            m_Objects.push_back(material);
            return material;
        }

        // The object is returned without being activated. The caller first adds its projector or
        // camera and then calls SetActive(true).
        GameObject* NewGameObject(const Vector3f& position, int layer)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            static_cast<Transform*>(transform)->SetPosition(position);
            go->SetLayer(layer);
            m_Objects.push_back(go);
            return go;
        }

        // An orthographic projector of size 1 at the origin looking along +Z, depth 0.1 to 10.
        Projector* NewProjector(Material* material, int layer = 0)
        {
            // The projector is fully set up before it is attached and activated. Activation puts
            // it in the render manager's list, and its place there depends on the material, which
            // may be null. The near plane is not set here and keeps its default.
            GameObject* go = NewGameObject(Vector3f(0, 0, 0), layer);
            Projector* projector = CreateObjectOfType<Projector>();
            projector->Reset();
            projector->SetOrthographic(true);
            projector->SetOrthographicSize(1.0f);
            projector->SetFarClipPlane(10.0f);
            projector->SetMaterial(material);
            go->AddComponentInternal(projector);
            go->SetActive(true);
            return projector;
        }

        // A receiver node with a unit box at the centre, its material slots drawn with the shaders.
        void AddReceiver(const Vector3f& center, int layer, const std::vector<Shader*>& slotShaders)
        {
            RenderNode node{};
            node.worldMatrix.SetIdentity();
            // The matrix carries the x offset alone, while the bounds carry the full centre.
            // Culling works on the bounds, and the projector matrix check looks at x.
            node.worldMatrix.m_Data[12] = center.x;
            node.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            node.layer = layer;
            node.drawCallback = &ReceiverDraw;
            node.materialCount = int32_t(slotShaders.size());
            // The pointer is taken before the slots are appended, so it addresses the first
            // element that the loop below is about to add. It stays valid because SetUp reserved
            // the room.
            node.materials = slotShaders.empty() ? nullptr : m_Slots.data() + m_Slots.size();
            for (Shader* shader : slotShaders)
            {
                // The node holds the one reference; the queue releases it.
                SharedMaterialData* data = CreateSharedMaterialData();
                data->shader = shader;
                m_Slots.push_back(RenderNodeMaterial{data, -1});
            }
            m_Queue->GetNodeArray().push_back(node);
        }

        // Room for n more nodes, zeroed (a slot a projector leaves unused releases nothing); the index
        // of the first.
        int AddEmptySlots(int count)
        {
            // The index is read before the nodes are appended. Tests add their receivers first, so
            // the receivers keep indices from 0 and the projector slots follow them.
            const int first = m_Queue->GetNodeCount();
            for (int i = 0; i < count; ++i)
            {
                RenderNode node;
                std::memset(static_cast<void*>(&node), 0, sizeof(node));
                m_Queue->GetNodeArray().push_back(node);
            }
            return first;
        }

        // Draws the queue's callback nodes as the render job does.
        void DrawCallbackNodes(int first, int count)
        {
            ShaderPassContext state;
            // The callbacks work on a copy of the global pass context, so the keywords and
            // properties they change do not leak into the next call.
            state.CopyFrom(*GetGlobalPassContext());
            for (int i = first; i < first + count; ++i)
            {
                const RenderNode& node = m_Queue->GetNode(i);
                ASSERT_EQ(node.typeValue, kRenderNodeKindCallback);
                // The sub-mesh argument is -1 because the node stands for the projector as a
                // whole. The sub-mesh numbers that ReceiverDraw records are chosen by the
                // projector's callback.
                node.drawCallback(m_Queue->GetNodes(), i, -1, &state);
            }
        }

        render_loops_tests::RecordingDevice m_Device;
        std::unique_ptr<RenderNodeQueue> m_Queue;
        PerThreadPageAllocator m_Pages;
        std::vector<Object*> m_Objects;
        std::vector<Shader*> m_Shaders;
            std::vector<RenderNodeMaterial> m_Slots;
    };
}

VELTO_TEST_ENVIRONMENT(ProjectorTestEnvironment);

TEST_F(ProjectorNodeTest, ProjectorsAreListedUnderTheirMaterialsQueueWithGeometryAfterOpaque)
{
    Shader* shader = NewShader(1);
    struct Case
    {
        int materialQueue;  // -2: no material
        int listedUnder;
    };
    // Queue 2000 and a missing material both end up at 2501, but 1000 keeps its own number, so the
    // rule is not simply a lower limit of 2501.
    const Case cases[] = {{2000, 2501}, {3000, 3000}, {1000, 1000}, {-2, 2501}};
    for (const Case& c : cases)
    {
        Projector* projector = NewProjector(c.materialQueue == -2 ? nullptr : NewMaterial(shader, c.materialQueue));
        const std::multimap<int, Object*>& listed = GetRenderManager()->GetProjectors();
        ASSERT_EQ(listed.size(), 1u) << c.materialQueue;
        EXPECT_EQ(listed.begin()->first, c.listedUnder) << c.materialQueue;
        EXPECT_EQ(GetProjectorCount(), 1);
        // Disabling takes it out of the list.
        projector->SetEnabled(false);
        EXPECT_EQ(GetProjectorCount(), 0) << c.materialQueue;
    }
}

TEST_F(ProjectorNodeTest, ChangingTheMaterialMovesTheProjectorInTheOrder)
{
    Shader* shader = NewShader(1);
    Projector* first = NewProjector(NewMaterial(shader, 3000));
    Projector* second = NewProjector(NewMaterial(shader, 2600));
    const std::multimap<int, Object*>& listed = GetRenderManager()->GetProjectors();
    EXPECT_EQ(listed.begin()->second, second);
    // The list is keyed by queue, so a new material means removing the old entry and inserting
    // another. A size that is still 2 shows that the entry under 3000 is gone, and 2550 now comes
    // before 2600.
    first->SetMaterial(NewMaterial(shader, 2550));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.begin()->second, first);
    EXPECT_EQ(listed.begin()->first, 2550);
}

TEST_F(ProjectorNodeTest, ReceiversInsideTheFrustumAndOffIgnoredLayersAreCollected)
{
    Shader* shader = NewShader(1);
    Projector* projector = NewProjector(NewMaterial(shader));
    projector->SetIgnoreLayers(1u << 9);
    // The frustum spans x from -1 to 1 and z from 0.1 to 10, and each receiver reaches 0.5 to
    // either side of its centre. Receiver 1 covers x 4.5 to 5.5 and misses it. Receiver 3 covers x
    // 0.3 to 1.3 and would be hit, so its layer alone keeps it out. Receiver 4 covers x 0.7 to 1.7
    // and is taken for its overlap.
    AddReceiver(Vector3f(0, 0, 5), 0, {shader});    // 0: inside
    AddReceiver(Vector3f(5, 0, 5), 0, {shader});    // 1: beside the frustum
    AddReceiver(Vector3f(0, 0, -5), 0, {shader});   // 2: behind the projector
    AddReceiver(Vector3f(0.8f, 0, 9), 9, {shader}); // 3: inside, on an ignored layer
    AddReceiver(Vector3f(1.2f, 0, 2), 4, {shader}); // 4: overlapping the frustum's edge
    const int index = AddEmptySlots(1);
    ASSERT_TRUE(projector->AddRenderNode(2501, index, *m_Queue, m_Pages));

    const RenderNode& node = m_Queue->GetNode(index);
    // For a projector node the layer field holds the queue number passed to AddRenderNode, not a
    // game object layer.
    EXPECT_EQ(node.layer, 2501);
    EXPECT_EQ(node.typeValue, kRenderNodeKindCallback);
    EXPECT_EQ(node.materialCount, 0);
    const ProjectorRenderData& data = *static_cast<const ProjectorRenderData*>(node.nodeData);
    ASSERT_EQ(data.receiverCount, 2);
    EXPECT_EQ(data.Receivers()[0], 0);
    EXPECT_EQ(data.Receivers()[1], 4);
    EXPECT_EQ(data.passCount, 1);
    // The node holds a reference on the material's data until the queue releases it.
    ASSERT_NE(data.material, nullptr);
    // One reference is the material's own and the other is the node's.
    EXPECT_EQ(data.material->GetRefCount(), 2);
    // The pointer is copied out because the node's data should not be read after the release. The
    // shared data itself stays alive through the material's reference.
    const SharedMaterialData* material = data.material;
    m_Queue->ReleaseNodes();
    EXPECT_EQ(material->GetRefCount(), 1);
    // Emptying the array after ReleaseNodes leaves no node that the queue could release a second
    // time in TearDown.
    m_Queue->GetNodeArray().clear();
}

TEST_F(ProjectorNodeTest, NoMaterialNoReceiversOrACameraBlindToTheLayerAddNoNode)
{
    Shader* shader = NewShader(1);
    // This receiver is inside the frustum of a projector at the origin, so the refusals below must
    // come from the missing material and from the camera.
    AddReceiver(Vector3f(0, 0, 5), 0, {shader});
    const int index = AddEmptySlots(2);

    Projector* without = NewProjector(nullptr);
    EXPECT_FALSE(without->AddRenderNode(2501, index, *m_Queue, m_Pages));

    Projector* onLayer5 = NewProjector(NewMaterial(shader), 5);
    GameObject* cameraObject = NewGameObject(Vector3f(0, 0, -5), 0);
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    cameraObject->AddComponentInternal(camera);
    cameraObject->SetActive(true);
    GetRenderManager()->SetCurrentCamera(camera, nullptr);
    // The mask is tested against the layer of the projector's object. The receiver is on layer 0,
    // yet the node is added once the mask holds layer 5 alone.
    camera->SetCullingMask(~(1u << 5));
    EXPECT_FALSE(onLayer5->AddRenderNode(2501, index, *m_Queue, m_Pages));
    camera->SetCullingMask(1u << 5);
    EXPECT_TRUE(onLayer5->AddRenderNode(2501, index, *m_Queue, m_Pages));
    // With the camera still current, its mask would refuse the next projector, which is on layer
    // 0, and the check for an empty frustum would prove nothing.
    GetRenderManager()->SetCurrentCamera(nullptr, nullptr);

    // Nothing in the frustum: no node either.
    Projector* lookingAway = NewProjector(NewMaterial(shader));
    // The projector is moved rather than turned: its frustum now spans x from 49 to 51, far from
    // the receiver at 0.
    lookingAway->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(50, 0, 0));
    // The successful call above has filled the slot at index, so this one is offered the second
    // slot.
    EXPECT_FALSE(lookingAway->AddRenderNode(2501, index + 1, *m_Queue, m_Pages));
}

TEST_F(ProjectorNodeTest, EachMaterialSlotsSubMeshIsRedrawnOncePerProjectorPass)
{
    Shader* projectorShader = NewShader(2);
    Shader* receiverShader = NewShader(1);
    Shader* ignoring = NewShader(1, true);
    AddReceiver(Vector3f(0.25f, 0, 5), 0, {receiverShader, receiverShader});  // 0: two slots
    AddReceiver(Vector3f(0.5f, 0, 5), 0, {ignoring, receiverShader});         // 1: slot 0 refuses projectors
    // Sub-meshes of this node are numbered from 4 and there is just one. Slot 1 therefore draws
    // sub-mesh 4 and does not move on to 5.
    m_Queue->GetNode(1).staticBatchFirstSubset = 4;
    m_Queue->GetNode(1).staticBatchSubsetCount = 1;                          // statically batched: one sub-mesh
    // The projector that must come last is created first, so the expected order cannot be the
    // order of creation. The material with queue 2000 is listed under 2501.
    NewProjector(NewMaterial(projectorShader, 3000));
    NewProjector(NewMaterial(projectorShader, 2000));

    const int first = AddEmptySlots(GetProjectorCount());
    ASSERT_EQ(AddProjectorNodes(*m_Queue, first, m_Pages), 2);
    // In the render manager's order: queue 2501 before 3000.
    EXPECT_EQ(m_Queue->GetNode(first).layer, 2501);
    EXPECT_EQ(m_Queue->GetNode(first + 1).layer, 3000);

    GfxDevice& device = GetGfxDevice();
    Matrix4x4f world;
    // The offset 7 matches neither receiver's matrix, which have 0.25 and 0.5, so finding it after
    // the draws shows that the callback restored it.
    world.SetTranslate(Vector3f(7, 0, 0));
    device.SetWorldMatrix(world);
    DrawCallbackNodes(first, 1);
    // The order is receiver, then pass, then slot. Receiver 0 draws its two sub-meshes for each of
    // the two passes, which makes four draws, and receiver 1 draws its single sub-mesh once per
    // pass, which makes two.
    const std::vector<std::string> once = {"0 0", "0 1", "0 0", "0 1", "1 4", "1 4"};
    EXPECT_EQ(g_ReceiverDraws, once);
    // The projector matrix is the receiver's: the source matrix times its world matrix (x moves the
    // texture coordinate by half the offset over the frustum's half width of 1).
    ASSERT_EQ(g_ProjectorMatrixX.size(), once.size());
    // Receiver 0 is at x 0.25, so its translation is 0.5 + 0.25 / 2 = 0.625. Entry 4 is the first
    // draw of receiver 1, at x 0.5, which gives 0.75.
    EXPECT_NEAR(g_ProjectorMatrixX[0], 0.5f + 0.125f, 1e-5f);
    EXPECT_NEAR(g_ProjectorMatrixX[4], 0.5f + 0.25f, 1e-5f);
    // The device's world matrix is back.
    EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 7.0f);

    // The matrix list is not cleared here, so its entries no longer line up with the draws that
    // follow, and just the number of draws is checked. Two projectors with two passes each give
    // 12.
    g_ReceiverDraws.clear();
    DrawCallbackNodes(first, 2);
    EXPECT_EQ(g_ReceiverDraws.size(), 2 * once.size());
}
