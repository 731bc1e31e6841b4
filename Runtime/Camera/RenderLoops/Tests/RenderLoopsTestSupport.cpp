/*
 * Supplies the fixtures that the render loop tests draw with, along two separate paths.
 * RenderLoopsTest installs a RecordingDevice and a fresh queue for a test, MakeNode fills nodes
 * whose callbacks append text to g_Draws, and the tests compare that log and the device's recorded
 * vectors with what they expect. The Mesa path instead starts the engine layers, settings managers
 * and a camera, then binds a target and reads its pixels back. Both paths change process-wide
 * state such as the global pass context, manager slots and camera services, so setup and teardown
 * calls have to be paired.
 */
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

// The slot is reached through an explicit instantiation, which may name a private member.
namespace
{
    // Access checks don't apply to the arguments of an explicit instantiation, so a private member
    // can be named there. Instantiating the template also defines the friend function, which hands
    // the member pointer to ordinary code.
    template<Prism::RuntimeShader* Shader::*Member>
    struct RenderLoopsRuntimeShaderSlot
    {
        friend Prism::RuntimeShader* Shader::*GetRenderLoopsRuntimeShaderSlot() { return Member; }
    };
    // Redeclared at namespace scope because a friend defined inside a class is otherwise found
    // only through its arguments, and this function has none.
    Prism::RuntimeShader* Shader::*GetRenderLoopsRuntimeShaderSlot();
    template struct RenderLoopsRuntimeShaderSlot<&Shader::m_RuntimeShader>;
}

namespace render_loops_tests
{
    // Returns a reference into the shader, so assigning to the result replaces the shader's own
    // pointer.
    Prism::RuntimeShader*& RuntimeShaderSlot(Shader& shader) { return shader.*GetRenderLoopsRuntimeShaderSlot(); }

    std::vector<std::string> g_Draws;
    // SetUp and TearDown clear g_Draws only. This flag and the slots below keep the values of the
    // latest BatchDraw, so they mean something only after a batch was logged in the current test.
    bool g_LastBatchInstanced = false;
    std::vector<uint64_t> g_LastInstanceSlots;

    namespace
    {
        class SupportedProgram : public GpuProgram
        {
        public:
            SupportedProgram() { m_StageWord = kGpuProgramTypeGLSL; }
        };

        // Keeps only the sheet's built-in vectors, keyed by index. If an index occurs twice, the
        // later value wins.
        std::map<int, Vector4f> BuiltinVectors(const ShaderPropertySheet& sheet)
        {
            std::map<int, Vector4f> values;
            for (int i = sheet.GetTypeBegin(kShaderPropertyVector); i < sheet.GetTypeEnd(kShaderPropertyVector); ++i)
            {
                const uint32_t name = uint32_t(sheet.GetName(i));
                // The top two bits of a name give its kind and the low 30 bits its index:
                // 0x40000005 passes and is stored under key 5, while 0x80000005 or a plain 5 is
                // skipped.
                if ((name & 0xC0000000u) == 0x40000000u)
                    values[int(name & 0x3FFFFFFFu)] = *sheet.GetVectorValue(i);
            }
            return values;
        }
    }

    RecordingDevice::RecordingDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}

    // A sheet without built-in vectors still adds an empty map, so the size of copiedSheets equals
    // the number of calls.
    void RecordingDevice::SetShaderPropertiesCopied(const ShaderPropertySheet& properties) { copiedSheets.push_back(BuiltinVectors(properties)); }
    GpuProgram* RecordingDevice::CreateGpuProgram(int, const void*, int* outResult)
    {
        if (outResult != nullptr)
            *outResult = 1;
        return VELTO_NEW(SupportedProgram, kMemGfxDevice);
    }
    // Shared sheets are only counted; their contents are not kept.
    void RecordingDevice::SetShaderPropertiesShared(const ShaderPropertySheet&) { ++sharedSheets; }
    void RecordingDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
    {
        // The base device still gets the matrix, so its own state follows the draw as well as the
        // record below.
        TestGfxDevice::SetWorldMatrixAndType(matrix, transformType);
        // Element 12 is the x translation, the same element MakeNode writes, so a node made at 3
        // and drawn with its matrix unchanged is recorded as 3.
        worldMatrixX.push_back(matrix.m_Data[12]);
    }

    void SingleDraw(const RenderNode*, int nodeIndex, int subMesh, void*)
    {
        g_Draws.push_back("single " + std::to_string(nodeIndex) + " " + std::to_string(subMesh));
    }
    // Differs from SingleDraw only in its prefix, so a test that gives it to some nodes can tell
    // from the log which callback ran.
    void AlternateDraw(const RenderNode*, int nodeIndex, int subMesh, void*)
    {
        g_Draws.push_back("alternate " + std::to_string(nodeIndex) + " " + std::to_string(subMesh));
    }
    // Here extra must point to a BatchedDrawContext, as it is dereferenced unchecked. Items for
    // nodes 0 and 1 with options 0 log "batch 0 1 options 0".
    void BatchDraw(const RenderNode*, const BatchedDrawItem* items, int count, int options, void* extra)
    {
        const BatchedDrawContext& context = *static_cast<const BatchedDrawContext*>(extra);
        g_LastBatchInstanced = context.instancing != nullptr;
        // Copies the entries, so they can be inspected after the draw has returned and its context
        // is gone.
        g_LastInstanceSlots.assign(context.instanceEntries, context.instanceEntries + context.instanceSlotCount);
        std::string line = "batch";
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(items[i].nodeIndex);
        g_Draws.push_back(line + " options " + std::to_string(options));
    }

    RenderNode MakeNode(float x)
    {
        RenderNode node;
        // Zeroing has to come first: it gives fields not named below a known value, and would wipe
        // the ones that are.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.worldMatrix.SetIdentity();
        node.worldMatrix.m_Data[12] = x;
        node.lightmapIndex = kLightmapIndexNone;
        node.realtimeLightmapIndex = kLightmapIndexNone;
        node.lightProbeSample = LightProbeSample();
        node.drawCallback = &SingleDraw;
        node.batchDrawCallback = &BatchDraw;
        node.batchFlags = kRenderNodeDynamicBatchable;
        return node;
    }

    TestPass::TestPass(int channels, const GpuProgramParameters* parameters)
    {
        m_Pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
        Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 1, kShaderStageVertex);
        Prism::SubProgram* sub = VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, ShaderKeywordSet());
        sub->m_RequiredChannels = channels;
        // Copied by value, so the caller's parameters need not outlive the constructor. With null,
        // the variant keeps its default ones.
        if (parameters != nullptr)
            sub->GetParameters() = *parameters;
        program->AddSubProgram(sub);
        // The variant gets its program directly here, not through the device's CreateGpuProgram.
        sub->AdoptGpuProgram(VELTO_NEW(SupportedProgram, kMemGfxDevice));
        m_Pass->m_State.AttachProgram(kShaderStageVertex, program);
        // Drops the local reference once the pass state holds the program; from then on its
        // lifetime follows the pass, which the destructor releases.
        program->Release();
    }
    TestPass::~TestPass() { m_Pass->Release(); }

    void RenderLoopsTest::SetUp()
    {
        // Cleaning up first keeps property names registered by an earlier test out of this one.
        CleanupShaderPropertyNames();
        InitializeShaderPropertyNames();
        CreateGlobalPassContext();
        SetGfxDeviceForTests(&device);
        // Needs the global context created above. Tests work on this copy, not on the global one.
        state.CopyFrom(*GetGlobalPassContext());
        queue = std::make_unique<RenderNodeQueue>(kMemTempAlloc);
        material = VELTO_NEW(SharedMaterialData, kMemShader, kMemShader);
        g_Draws.clear();
    }

    void RenderLoopsTest::TearDown()
    {
        // The material and queue go while the device is still installed. The device is then
        // uninstalled before the fixture, which holds it as a member, is destroyed.
        material->Release();
        queue.reset();
        SetGfxDeviceForTests(nullptr);
        DestroyGlobalPassContext();
        g_Draws.clear();
    }

    // Appends in order, so a node's index is its position in the queue: after a first call with
    // two nodes, the next call's first node has index 2.
    void RenderLoopsTest::AddNodes(const std::vector<RenderNode>& nodes)
    {
        for (const RenderNode& node : nodes)
            queue->GetNodeArray().push_back(node);
    }

    namespace
    {
        // The screen size callback is a plain function pointer without user data, so the size it
        // reports lives in statics.
        int s_MesaScreenWidth = 0, s_MesaScreenHeight = 0;
        void MesaScreenSize(int, int& width, int& height)
        {
            width = s_MesaScreenWidth;
            height = s_MesaScreenHeight;
        }
    }

    void StartMesaRenderWorld(int screenWidth, int screenHeight)
    {
        InstallShaderAssetLayer();
        InstallMaterialsLayer();
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        CreateGlobalPassContext();
        RenderTexture::InitializeSurfaceMap();
        CreateRenderBufferManager();
        s_MesaScreenWidth = screenWidth;
        s_MesaScreenHeight = screenHeight;
        // Changes one entry in a copy of the current services and installs the copy, which leaves
        // the other services as they were.
        CameraServices services = GetCameraServices();
        services.getScreenSize = &MesaScreenSize;
        InstallCameraServices(services);
    }

    void CreateTestSettings(BuildSettings*& build, QualitySettings*& quality, GraphicsSettings*& graphics)
    {
        build = CreateObjectOfType<BuildSettings>();
        quality = CreateObjectOfType<QualitySettings>();
        quality->Reset();
        graphics = CreateObjectOfType<GraphicsSettings>();
        graphics->Reset();
        // The slots are filled only after the resets, so code reading a manager through its slot
        // finds the quality and graphics settings already reset.
        SetManagerInSlot(kBuildSettingsSlot, build);
        SetManagerInSlot(kQualitySettingsSlot, quality);
        SetManagerInSlot(kGraphicsSettingsSlot, graphics);
    }

    void DestroyTestSettings(BuildSettings*& build, QualitySettings*& quality, GraphicsSettings*& graphics)
    {
        // Slots are emptied before the objects are deleted, so no slot is left pointing at a
        // deleted manager.
        SetManagerInSlot(kBuildSettingsSlot, nullptr);
        SetManagerInSlot(kQualitySettingsSlot, nullptr);
        SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
        DeleteEngineObject(build);
        DeleteEngineObject(quality);
        DeleteEngineObject(graphics);
        build = nullptr;
        quality = nullptr;
        graphics = nullptr;
    }

    Camera* CreateTestCamera(GameObject*& cameraObject)
    {
        cameraObject = CreateObjectOfType<GameObject>();
        // This factory returns a plain Object, hence the cast below, which is valid because the
        // type asked for is Transform. The transform is attached before the camera, so the camera
        // joins an object that already has one.
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        cameraObject->AddComponentInternal(static_cast<Component*>(transform));
        Camera* camera = CreateObjectOfType<Camera>();
        camera->Reset();
        cameraObject->AddComponentInternal(camera);
        return camera;
    }

    // Overwrites color and depth with the new surfaces without releasing what they held before.
    void BindSquareTestTarget(GfxDevice& device, int size, int colorTextureID, int depthTextureID, RenderSurfaceBase*& color,
                              RenderSurfaceBase*& depth)
    {
        TextureID colorID, depthID;
        colorID.id = colorTextureID;
        depthID.id = depthTextureID;
        color = device.CreateRenderColorSurface(colorID, size, size, 1, 1, 2, 0, 0);
        depth = device.CreateRenderDepthSurface(depthID, size, size, 1, 1, 2, 2, 0);
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        device.SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = size;
        viewport.height = size;
        device.SetViewport(viewport);
    }

    void ProvideCameraRenderClasses()
    {
        ProvideTransformClassImplementations();
        ProvideCameraClassImplementation();
        ProvideShaderClassImplementation();
        ProvideMaterialsClassImplementations();
        ProvideTextureClassImplementations();
        ProvideRenderTextureClassImplementation();
        // The settings classes are registered one by one; they are the ones CreateTestSettings
        // instantiates.
        ProvideEngineClassImplementation(ClassID::BuildSettings, ConcreteClassImplementation<BuildSettings>());
        ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
        ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<GraphicsSettings>());
    }

    std::vector<uint8_t> ReadTargetBytes(GfxDevice& device, int x, int y, int width, int height)
    {
        // Four bytes per pixel: a 2 x 3 rectangle needs 24 bytes in rows of 8. Widening to size_t
        // before multiplying keeps large sizes from overflowing int.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        // The image wraps the vector's storage, so the readback lands in the returned bytes.
        // EXPECT_TRUE records a failure and carries on, whereas ASSERT_TRUE can't be used in a
        // function that returns a value.
        EXPECT_TRUE(device.ReadbackImage(image, x, y, width, height, 0, 0));
        return pixels;
    }
}
