// Canvases drawing in the player started on the sample as main starts it (headless, on Mesa). A
// canvas made by the test holds one canvas renderer with a quad: as an overlay it is drawn in pixel
// space after the display's cameras, as a camera-space canvas it is handed to the main camera as a
// batch renderer and blended over the sample's quad; each is one draw call. The default UI
// materials, the depth-test mode the UI shaders read, which cameras receive which canvases, and the
// clip keyword's restoration are checked on the same player. The real player runs the UI sample
// bundle. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/CanvasRendering.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    WiredPlayer* s_CanvasDrawPlayer = nullptr;

    ::testing::Environment* const s_CanvasDrawEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_CanvasDrawPlayer));

    struct CanvasPixel
    {
        int r, g, b, a;
    };
    std::ostream& operator<<(std::ostream& out, const CanvasPixel& p) { return out << p.r << ", " << p.g << ", " << p.b << ", " << p.a; }

    ::testing::AssertionResult Near(const CanvasPixel& actual, const CanvasPixel& expected, int tolerance)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "read " << actual << ", expected " << expected << " within " << tolerance;
    }

    struct CanvasPicture : BackBufferPicture
    {
        CanvasPixel At(int x, int y) const
        {
            const uint8_t* p = Texel(x, y);
            return CanvasPixel{p[0], p[1], p[2], p[3]};
        }
    };

    CanvasPicture ReadBackBuffer() { return CanvasPicture{ReadBackBufferPicture()}; }

    // The canvases' part of a frame and display 0 as the player draws them: the canvases update, their
    // batches go to the on-screen cameras, the cameras render, the overlays follow. Draw calls are
    // counted separately for the cameras and the overlays.
    struct DrawnFrame
    {
        CanvasPicture picture;
        int cameraDrawCalls = 0;
        int overlayDrawCalls = 0;
    };
    DrawnFrame DrawFrame()
    {
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        manager.UpdateCanvasRectTransforms();
        manager.UpdateCanvases();
        manager.EmitGeometryForCameras(1);
        GfxDevice& device = GetGfxDevice();
        DrawnFrame frame;
        device.ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        frame.cameraDrawCalls = device.GetFrameStats().drawCalls;
        device.ResetFrameStats();
        manager.RenderOverlays(0);
        frame.overlayDrawCalls = device.GetFrameStats().drawCalls;
        frame.picture = ReadBackBuffer();
        return frame;
    }

    Camera& CanvasMainCamera()
    {
        GameObject* object = FindGameObjectByName("Main Camera");
        EXPECT_NE(nullptr, object);
        return *object->QueryComponent<Camera>();
    }

    Texture* SampleTexture()
    {
        GameObject* quad = FindGameObjectByName("Quad");
        Material* material = quad != nullptr ? dynamic_cast<Material*>(FindRegisteredObject(quad->QueryComponent<MeshRenderer>()->GetMaterial(0))) : nullptr;
        return material != nullptr ? material->GetTextureFromScript(ShaderPropertyNameToID("_MainTex")) : nullptr;
    }

    float GUIZTestMode()
    {
        const int32_t name = ShaderPropertyNameToID(UI::kGUIZTestModeName);
        const ShaderPropertySheet& sheet = GetGlobalPassContext()->properties;
        const int index = sheet.FindPropertyIndex(name, kShaderPropertyFloat);
        return index >= 0 ? sheet.GetFloat(index) : -1.0f;
    }

    // A quad from (x0, y0) to (x1, y1) in its canvas's space, uv 0..1 over it, white vertices.
    Mesh* MakeQuadMesh(float x0, float y0, float x1, float y1)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->Reset();
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
        mesh->ResizeVertices(4, channels);
        VertexData& data = mesh->GetWritableSharedData().m_VertexData;
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32_t v = 0; v < 4; ++v)
        {
            const float position[3] = {x0 + (x1 - x0) * corners[v][0], y0 + (y1 - y0) * corners[v][1], 0.0f};
            const uint8_t colour[4] = {255, 255, 255, 255};
            std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
            std::memcpy(data.GetChannelPointer(kShaderChannelColor, v), colour, sizeof(colour));
            std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), corners[v], sizeof(corners[v]));
        }
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        SharedMeshData& shared = mesh->GetWritableSharedData();
        shared.m_IndexFormat = kIndexFormat16;
        shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
        shared.m_SubMeshes[0].indexCount = 6;
        mesh->RecalculateSubMeshVertexRange(0);
        mesh->RecalculateBounds();
        return mesh;
    }

    // A canvas game object with one child drawing the mesh with the material, the texture and the
    // colour; destroyed with its mesh when the scope ends.
    class TestCanvas
    {
    public:
        TestCanvas(int renderMode, Mesh* mesh, Material* material, Texture* texture, const ColorRGBAf& colour)
            : m_Mesh(mesh)
        {
            const TypeRecord* canvasTypes[] = {TYPEOF(RectTransform), UI::Canvas::GetClassTypeRecord()};
            m_CanvasObject = CreateGameObjectWithComponents("Test Canvas", canvasTypes, 2);
            canvas = m_CanvasObject->QueryComponent<UI::Canvas>();
            canvas->SetRenderMode(renderMode);
            const TypeRecord* imageTypes[] = {TYPEOF(RectTransform), UI::CanvasRenderer::GetClassTypeRecord()};
            GameObject* image = CreateGameObjectWithComponents("Test Image", imageTypes, 2);
            EXPECT_TRUE(SetParent(*image->QueryComponent<Transform>(), m_CanvasObject->QueryComponent<Transform>(), kLocalPositionStays));
            renderer = image->QueryComponent<UI::CanvasRenderer>();
            renderer->SetMesh(mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material, 0);
            renderer->SetTexture(texture);
            renderer->SetColor(colour);
        }
        ~TestCanvas()
        {
            DestroyGameObjectHierarchy(*m_CanvasObject);
            DeleteEngineObject(m_Mesh);
        }
        TestCanvas(const TestCanvas&) = delete;
        TestCanvas& operator=(const TestCanvas&) = delete;

        UI::Canvas* canvas = nullptr;
        UI::CanvasRenderer* renderer = nullptr;

    private:
        GameObject* m_CanvasObject = nullptr;
        Mesh* m_Mesh = nullptr;
    };

    const CanvasPixel kClear{64, 128, 191, 255};
    const CanvasPixel kOrange{255, 128, 0, 255};
}

// The two default materials: their names, hide flags 61 and the built-in shaders of the bundle,
// made once and kept.
TEST(CanvasDrawTest, TheDefaultUIMaterialsUseTheBuiltInUIShaders)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    Material* material = UI::GetDefaultCanvasMaterial();
    Material* etc1 = UI::GetETC1SupportedCanvasMaterial();
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, etc1);
    EXPECT_NE(material, etc1);
    EXPECT_EQ(material, UI::GetDefaultCanvasMaterial());
    EXPECT_STREQ("Default UI Material", material->GetName());
    EXPECT_STREQ("ETC1 Supported UI Material", etc1->GetName());
    EXPECT_EQ(61, int(material->GetHideFlags()));
    EXPECT_EQ(61, int(etc1->GetHideFlags()));
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("UI/Default", material->GetShader()->GetName());
    EXPECT_STREQ("UI/DefaultETC1", etc1->GetShader()->GetName());
    EXPECT_TRUE(material->GetShader()->IsSupported());
}

// Default resources without the UI shaders: both default materials are made on the error shader,
// under their own names; with the shaders back they are made on them again.
TEST(CanvasDrawTest, AMissingUIShaderFallsBackToTheErrorShader)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    ScriptMapper* mapper = GetScriptMapperPtr();
    ASSERT_NE(nullptr, mapper);
    ASSERT_NE(nullptr, Shader::GetDefault());
    ScriptMapper* empty = CreateObjectOfType<ScriptMapper>();
    empty->Reset();
    UI::ReleaseDefaultCanvasMaterials();
    SetManagerInSlot(kScriptMapperSlot, empty);
    Material* material = UI::GetDefaultCanvasMaterial();
    Material* etc1 = UI::GetETC1SupportedCanvasMaterial();
    SetManagerInSlot(kScriptMapperSlot, mapper);
    DeleteEngineObject(empty);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, etc1);
    EXPECT_EQ(Shader::GetDefault(), material->GetShader());
    EXPECT_EQ(Shader::GetDefault(), etc1->GetShader());
    EXPECT_STREQ("Default UI Material", material->GetName());
    EXPECT_STREQ("ETC1 Supported UI Material", etc1->GetName());

    UI::ReleaseDefaultCanvasMaterials();
    ASSERT_NE(nullptr, UI::GetDefaultCanvasMaterial());
    EXPECT_STREQ("UI/Default", UI::GetDefaultCanvasMaterial()->GetShader()->GetName());
}

// The sorting value of a canvas batch renderer: each 16-bit half of the low word is offset by 32768,
// so a lower layer sorts below a higher one whatever the orders; the high word is 0xFFFFF000.
TEST(CanvasDrawTest, SortingValuesOrderLayersBeforeOrders)
{
    EXPECT_EQ(0xFFFFF00080008000ull, UI::MakeCanvasSortingValue(0, 0));
    EXPECT_EQ(0xFFFFF000u, uint32_t(UI::MakeCanvasSortingValue(-3, 17) >> 32));
    EXPECT_LT(uint32_t(UI::MakeCanvasSortingValue(-1, 30000)), uint32_t(UI::MakeCanvasSortingValue(0, -30000)));
    EXPECT_LT(uint32_t(UI::MakeCanvasSortingValue(2, -5)), uint32_t(UI::MakeCanvasSortingValue(2, 4)));
}

// An overlay canvas draws a 200 x 200 quad at (40, 40) pixels with "SampleTexture" and the default UI
// material over the frame: the texture's orange centre and red corner where the quad lies, the scene
// untouched around it, in one draw call after the cameras; the shaders' depth mode reads 8 after it.
TEST(CanvasDrawTest, AnOverlayCanvasDrawsItsQuadInPixelSpaceInOneDrawCall)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    ASSERT_NE(nullptr, UI::GetCanvasManager());
    GfxDevice& device = GetGfxDevice();
    const float w = float(device.GetBackBufferColorSurface()->width), h = float(device.GetBackBufferColorSurface()->height);
    // The overlay canvas's own space has its origin at the middle of the screen.
    TestCanvas test(UI::kRenderModeScreenSpaceOverlay, MakeQuadMesh(40 - w / 2, 40 - h / 2, 240 - w / 2, 240 - h / 2), UI::GetDefaultCanvasMaterial(),
                    SampleTexture(), ColorRGBAf(1, 1, 1, 1));
    const DrawnFrame frame = DrawFrame();
    EXPECT_EQ(1, frame.cameraDrawCalls);  // the sample's quad only
    EXPECT_EQ(1, frame.overlayDrawCalls);
    EXPECT_EQ(8.0f, GUIZTestMode());
    EXPECT_TRUE(Near(frame.picture.At(140, 140), kOrange, 2)) << "centre";
    EXPECT_TRUE(Near(frame.picture.At(45, 45), CanvasPixel{255, 0, 0, 255}, 2)) << "near the bottom-left corner";
    EXPECT_TRUE(Near(frame.picture.At(20, 20), kClear, 2)) << "outside";
    EXPECT_TRUE(Near(frame.picture.At(int(w) / 2, int(h) / 2), kOrange, 2)) << "the sample's quad";
}

// An overlay canvas whose display is 1 is not drawn on display 0.
TEST(CanvasDrawTest, AnOverlayCanvasOfAnotherDisplayIsNotDrawn)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    TestCanvas test(UI::kRenderModeScreenSpaceOverlay, MakeQuadMesh(-100, -100, 100, 100), UI::GetDefaultCanvasMaterial(), SampleTexture(),
                    ColorRGBAf(1, 1, 1, 1));
    test.canvas->SetTargetDisplay(1);
    EXPECT_EQ(0, DrawFrame().overlayDrawCalls);
}

// A camera-space canvas at plane distance 4 in front of the main camera blends its white quad of
// alpha 0.5 over the sample quad's orange centre: (255, 192, 128), one more draw call of the camera.
// Its batch renderer went to that camera's list only, while the depth mode read 4.
TEST(CanvasDrawTest, ACameraSpaceCanvasBlendsOverTheSceneThroughItsCamera)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    Camera& camera = CanvasMainCamera();
    TestCanvas test(UI::kRenderModeCameraSpace, MakeQuadMesh(-100, -100, 100, 100), UI::GetDefaultCanvasMaterial(), nullptr, ColorRGBAf(1, 1, 1, 0.5f));
    test.canvas->SetCamera(&camera);
    test.canvas->SetPlaneDistance(4.0f);
    const DrawnFrame frame = DrawFrame();
    EXPECT_EQ(2, frame.cameraDrawCalls);
    EXPECT_EQ(0, frame.overlayDrawCalls);
    EXPECT_TRUE(Near(frame.picture.At(frame.picture.width / 2, frame.picture.height / 2), CanvasPixel{255, 192, 128, 255}, 2)) << "centre";
}

// Emission: a camera-space canvas goes to its own camera only, a world-space canvas to every enabled
// camera; a disabled camera gets nothing from the frame's emission but its canvases when a script
// renders it. The batch indices restart at 1 in every pass and the renderers' sorting values carry
// the sorting root's layer and order.
TEST(CanvasDrawTest, CanvasesGoToTheirCamerasAsBatchRenderers)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    Camera& main = CanvasMainCamera();
    const TypeRecord* cameraTypes[] = {TYPEOF(Transform), TYPEOF(Camera)};
    GameObject* otherObject = CreateGameObjectWithComponents("Other Camera", cameraTypes, 2);
    Camera& other = *otherObject->QueryComponent<Camera>();
    TestCanvas cameraSpace(UI::kRenderModeCameraSpace, MakeQuadMesh(-100, -100, 100, 100), UI::GetDefaultCanvasMaterial(), nullptr, ColorRGBAf(1, 1, 1, 1));
    cameraSpace.canvas->SetCamera(&main);
    TestCanvas worldSpace(UI::kRenderModeWorldSpace, MakeQuadMesh(-1, -1, 1, 1), UI::GetDefaultCanvasMaterial(), nullptr, ColorRGBAf(1, 1, 1, 1));
    worldSpace.canvas->SetSortingOrder(3);

    PerCameraIntermediateRenderers& lists = *GetPerCameraIntermediateRenderers();
    const auto count = [&lists](Camera& camera) {
        IntermediateRendererList* list = FindCameraIntermediateRenderers(lists, camera.GetInstanceID());
        return list != nullptr ? list->GetCount() : 0;
    };
    const auto clear = [&lists, &main, &other] {
        ClearCameraIntermediateRenderers(lists, main.GetInstanceID(), 0);
        ClearCameraIntermediateRenderers(lists, other.GetInstanceID(), 0);
    };
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    manager.UpdateCanvases();
    clear();
    manager.EmitGeometryForCameras(1);
    EXPECT_EQ(4.0f, GUIZTestMode());
    EXPECT_EQ(2, count(main));   // both canvases
    EXPECT_EQ(1, count(other));  // the world-space canvas only
    IntermediateRendererList* otherList = FindCameraIntermediateRenderers(lists, other.GetInstanceID());
    ASSERT_NE(nullptr, otherList);
    auto* batch = dynamic_cast<CanvasBatchIntermediateRenderer*>(otherList->GetRenderer(0));
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(UI::MakeCanvasSortingValue(worldSpace.canvas->GetSortingLayerValue(), 3), batch->GetSortingKeys());
    EXPECT_EQ(kRendererTypeCanvasBatch, batch->GetRendererType());

    // Both lists: within one canvas the off-screen cameras come first, and the batch indices run on
    // across the canvases of the pass in list order (camera space 1; world space 2 off screen, 3 on
    // screen).
    clear();
    RenderTexture* target = CreateObjectOfType<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    target->SetDepthFormat(0);
    target->AwakeAfterLoad(kDefaultAwakeFromLoad);
    other.SetTargetTexture(target->GetInstanceID());
    ASSERT_EQ(1u, GetRenderManager()->GetOffscreenCameras().size());
    manager.EmitGeometryForCameras(3);
    const auto sequence = [&lists](Camera& camera, int index) {
        IntermediateRendererList* list = FindCameraIntermediateRenderers(lists, camera.GetInstanceID());
        auto* renderer = list != nullptr && index < list->GetCount() ? dynamic_cast<CanvasBatchIntermediateRenderer*>(list->GetRenderer(index)) : nullptr;
        return renderer != nullptr ? int(renderer->GetSequenceNumber()) : -1;
    };
    ASSERT_EQ(2, count(main));
    ASSERT_EQ(1, count(other));
    EXPECT_EQ(1, sequence(main, 0));
    EXPECT_EQ(2, sequence(other, 0));
    EXPECT_EQ(3, sequence(main, 1));
    clear();
    other.SetTargetTexture(0);
    DeleteEngineObject(target);

    // Disabled: nothing from the frame's emission, the world-space canvas when rendered on request.
    clear();
    other.SetEnabled(false);
    manager.EmitGeometryForCameras(3);
    EXPECT_EQ(0, count(other));
    manager.EmitGeometryForCamera(other);
    EXPECT_EQ(1, count(other));
    auto* forced = dynamic_cast<CanvasBatchIntermediateRenderer*>(FindCameraIntermediateRenderers(lists, other.GetInstanceID())->GetRenderer(0));
    ASSERT_NE(nullptr, forced);
    EXPECT_EQ(1, forced->GetSequenceNumber());  // a new pass counts from the start
    clear();
    DestroyGameObjectHierarchy(*otherObject);
}

// A group whose batches clip switches the material's clip keyword on for its draw and back off after
// it; a group that does not clip leaves a keyword that was on as it was.
TEST(CanvasDrawTest, TheClipKeywordIsRestoredAfterAnOverlayGroup)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    Material* material = Material::CreateMaterial(UI::GetDefaultCanvasMaterial()->GetShader(), 61);
    TestCanvas test(UI::kRenderModeScreenSpaceOverlay, MakeQuadMesh(-100, -100, 100, 100), material, SampleTexture(), ColorRGBAf(1, 1, 1, 1));
    test.renderer->EnableRectClipping(Rectf(-50, -50, 100, 100));
    EXPECT_EQ(1, DrawFrame().overlayDrawCalls);
    EXPECT_FALSE(material->IsKeywordEnabled(kCanvasClipRectKeyword));
    test.renderer->DisableRectClipping();
    material->EnableKeyword(kCanvasClipRectKeyword);
    EXPECT_EQ(1, DrawFrame().overlayDrawCalls);
    EXPECT_TRUE(material->IsKeywordEnabled(kCanvasClipRectKeyword));
    DeleteEngineObject(material);
}

// The batch renderers of a canvas deleted after their emission draw nothing.
TEST(CanvasDrawTest, ADeletedCanvasesBatchRenderersDrawNothing)
{
    ASSERT_NE(nullptr, s_CanvasDrawPlayer);
    Camera& main = CanvasMainCamera();
    {
        TestCanvas test(UI::kRenderModeCameraSpace, MakeQuadMesh(-100, -100, 100, 100), UI::GetDefaultCanvasMaterial(), nullptr, ColorRGBAf(1, 1, 1, 0.5f));
        test.canvas->SetCamera(&main);
        test.canvas->SetPlaneDistance(4.0f);
        UI::GetCanvasManager()->UpdateCanvases();
        UI::GetCanvasManager()->EmitGeometryForCameras(1);
    }
    GfxDevice& device = GetGfxDevice();
    device.ResetFrameStats();
    GetRenderManager()->RenderDisplayCameras(0);
    EXPECT_EQ(1, device.GetFrameStats().drawCalls);  // the sample's quad only
    const CanvasPicture picture = ReadBackBuffer();
    EXPECT_TRUE(Near(picture.At(picture.width / 2, picture.height / 2), kOrange, 2));
}

// The real player without a display on the UI sample bundle runs its frames, ends through the
// terminate path with exit code 0 and logs nothing but the sample script's lines: the layout
// sample's three rows and the raycast hit.
TEST(CanvasDrawPlayerProcessTest, TheUISampleRunsHeadlessWithoutAnError)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-ui-sample-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "5"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    // Every logged error, assertion or exception ends in its source line.
    EXPECT_EQ(4u, Occurrences(run.output, "(Filename:")) << run.output;
    EXPECT_EQ(3u, Occurrences(run.output, "UISample: row ")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "UISample: hit Red")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}
