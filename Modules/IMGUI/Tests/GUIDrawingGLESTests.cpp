// GUI drawing on the OpenGL ES device over a real Mesa context into a 16 x 16 target, read back:
// Graphics.DrawTexture's texture upright in its rectangle, every pass or one, the reported null
// texture and pass, the rounded-rect properties, the GUI materials of a linear project, the clip
// texture cutting drawing off at the clip rectangle (also through a clip pushed on repaint), and
// the missing default font and skin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Modules/IMGUI/Tests/GUILogCapture.h"
#include "Modules/IMGUI/Tests/GUIShaderTestSupport.h"
#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // GUI units, target pixels and the reported screen size all use this number, so one GUI unit
    // is one pixel and the expected columns can be worked out by hand.
    constexpr int kGUIDrawingTargetSize = 16;

    class GUIDrawingGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The fixture creates shaders, a script mapper, materials and textures, and render texture
        // support is added as well; their implementations have to be provided before the engine's
        // classes are set up.
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };


    // Answers 1, linear, whatever the project setting is. Installed by the material test alone and
    // taken out again by ResetMathServices.
    bool GUIDrawingLinearColorSpace(int32_t* out)
    {
        *out = 1;
        return true;
    }

    // Gives the target's size for any display.
    void GUIDrawingScreenSize(int, int& width, int& height) { width = height = kGUIDrawingTargetSize; }

    struct GUIPixel
    {
        int r, g, b, a;
    };
}

VELTO_TEST_ENVIRONMENT(GUIDrawingGLESEnvironment);

class GUIDrawingGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a context the test is skipped. TearDown still runs after a skip in SetUp, so it
        // checks for the null device before it touches anything.
        device = StartMesaDevice();
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES 3 context";
        InstallShaderAssetLayer();
        InstallMaterialsLayer();
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        CreateGlobalPassContext();
        ResolveStaticVertexFormats();
        // Has to exist before the first AddShader, which registers shaders by name with it. In the
        // manager slot it is what the engine uses to find them.
        mapper = CreateObjectOfType<ScriptMapper>();
        SetManagerInSlot(kScriptMapperSlot, mapper);
        AddShader(contentbuilder::MakeGUITextureShaderDescription());
        for (const char* name : {"Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText",
                                 "Hidden/Internal-GUIRoundedRect"})
            AddShader(gui_shader_tests::MakeGUIShaderDescription(name));

        TextureID id;
        id.id = 9801;
        color = device->CreateRenderColorSurface(id, kGUIDrawingTargetSize, kGUIDrawingTargetSize, 1, 1, 2, 0, 0);
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = viewport.height = kGUIDrawingTargetSize;
        device->SetViewport(viewport);
        // GUI space: the origin at the top left, y down.
        Matrix4x4f projection;
        // Bottom is 16 and top is 0, which turns the y axis over: GUI point (0, 0) is the top left
        // pixel and (16, 16) the far corner.
        projection.SetOrtho(0, float(kGUIDrawingTargetSize), float(kGUIDrawingTargetSize), 0, -1, 100);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        // Reaches from -10000 to 30000 on both axes and so holds the whole target; a check that
        // sets no clip of its own draws uncut.
        SetGUIClipRect(Rectf(-10000, -10000, 40000, 40000));
        Clear();
    }

    void TearDown() override
    {
        if (device == nullptr)
            return;
        // Releases the GUI's own materials and textures first, while the shaders they were made
        // from still exist.
        ForgetGUIDrawingResources();
        SetDefaultStyleFont(nullptr);
        // Deleted in reverse order of creation, so a material goes before the shader it was made
        // from.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteEngineObject(*it);
        // The slot is emptied before the mapper is deleted, so it does not point at a deleted
        // object.
        SetManagerInSlot(kScriptMapperSlot, nullptr);
        DeleteEngineObject(mapper);
        device->DestroyRenderSurface(color);
        DestroyGlobalPassContext();
        // Puts back the services that single tests replace: the colour space reader, the screen
        // size and the texture draw hook.
        ResetMathServices();
        ResetCameraServices();
        ResetExportServices();
        ClearStaticVertexFormats();
    }

    Shader* AddShader(const contentbuilder::ShaderAssetDescription& description)
    {
        Shader* shader = contentbuilder::CreateShaderObject(description);
        // Registered under the description's own name, which is how the GUI's materials look for
        // their shaders.
        mapper->AddShader(shader, description.name.c_str());
        objects.push_back(shader);
        return shader;
    }

    // A 2 x 2 texture: bottom row (v = 0) red and green, top row blue and white; point filtered.
    Texture2D* NewQuadrantTexture()
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        EXPECT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
        // Texels run from the bottom row up: the first two are the red and green of the bottom,
        // the last two the blue and white of the top. All have alpha 255, so alpha tells drawn
        // from undrawn.
        const ColorRGBA32 texels[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        texture->SetPixels32(0, texels, 4);
        // Point filtering keeps the four colours apart up to the middle; a smoothing filter would
        // mix them where the texture is enlarged.
        texture->GetSettingsForWrite().m_FilterMode = 0;
        texture->Apply(false, false);
        texture->ApplySettings();
        objects.push_back(texture);
        return texture;
    }

    void Clear()
    {
        const float black[4] = {0, 0, 0, 0};
        device->Clear(1, black, 1.0f, 0);
    }

    // The pixel at GUI point (x, y) (rows of the read-back run from the bottom up).
    GUIPixel Pixel(int x, int y)
    {
        // Filled with 0xEE, so a read-back that writes nothing is not mistaken for the cleared
        // target, which is all zero.
        std::vector<uint8_t> pixels(kGUIDrawingTargetSize * kGUIDrawingTargetSize * 4, 0xEE);
        ImageReference image(kGUIDrawingTargetSize, kGUIDrawingTargetSize, kGUIDrawingTargetSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kGUIDrawingTargetSize, kGUIDrawingTargetSize, 0, 0));
        // Turns the GUI's y, counted from the top, into a row counted from the bottom. For (5, 10)
        // the row is 16 - 1 - 10 = 5, so the offset is (5 * 16 + 5) * 4 = 340.
        const uint8_t* p = pixels.data() + ((kGUIDrawingTargetSize - 1 - y) * kGUIDrawingTargetSize + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Compares the colour channels and leaves alpha out; the clip checks read alpha themselves.
    // The tolerance allows for rounding in the shader and in the target.
    static void ExpectPixel(const GUIPixel& expected, const GUIPixel& actual, int tolerance = 2)
    {
        EXPECT_NEAR(expected.r, actual.r, tolerance);
        EXPECT_NEAR(expected.g, actual.g, tolerance);
        EXPECT_NEAR(expected.b, actual.b, tolerance);
    }

    // The pixel checks, run in one test.
    void GraphicsDrawTextureDrawsTheTextureUprightIntoItsRectangle();
    void PassMinusOneDrawsEveryPassAndAPassOutsideTheMaterialIsReported();
    void TheClipTextureCutsDrawingOffAtTheClipRectangle();
    void AClipPushedOnRepaintOffsetsAndCutsWhatIsDrawnInsideIt();
    void TheRoundedRectPropertiesClampTheCornersAndBorderWidths();

    GfxDevice* device = nullptr;
    ScriptMapper* mapper = nullptr;
    RenderSurfaceBase* color = nullptr;
    std::vector<Object*> objects;
};

void GUIDrawingGLESTest::GraphicsDrawTextureDrawsTheTextureUprightIntoItsRectangle()
{
    // Changes one entry in a copy of the services, then draws through the installed hook, the way
    // a script call would arrive.
    ExportServices exports = GetExportServices();
    exports.drawGUITexture = &DrawScriptGUITexture;
    InstallExportServices(exports);

    // Graphics.DrawTexture's record: the neutral colour 0.5 (the shader doubles it), every pass.
    ScriptTextureDraw draw;
    // The rectangle covers 4 up to, but not including, 12 on both axes, so each texel fills 4 x 4
    // pixels with the split at 8.
    const float screen[4] = {4, 4, 8, 8}, source[4] = {0, 0, 1, 1};
    std::copy(screen, screen + 4, draw.screenRect);
    std::copy(source, source + 4, draw.sourceRect);
    for (uint8_t& c : draw.color)
        c = 128;
    draw.pass = -1;
    draw.texture = NewQuadrantTexture();
    GetExportServices().drawGUITexture(draw);

    // GUI y = 10 is in the lower half, where v is near 0, so an upright texture shows its bottom
    // row here. Drawn upside down, it would be blue.
    ExpectPixel({255, 0, 0, 255}, Pixel(5, 10));    // bottom left
    ExpectPixel({0, 255, 0, 255}, Pixel(10, 10));   // bottom right
    ExpectPixel({0, 0, 255, 255}, Pixel(5, 5));     // top left
    ExpectPixel({255, 255, 255, 255}, Pixel(10, 5));
    // Just outside the rectangle: x = 3 is one pixel left of its edge, and 12 = 4 + 8 is the first
    // pixel past the right and bottom edges.
    ExpectPixel({0, 0, 0, 0}, Pixel(3, 5));
    ExpectPixel({0, 0, 0, 0}, Pixel(12, 12));
}

void GUIDrawingGLESTest::PassMinusOneDrawsEveryPassAndAPassOutsideTheMaterialIsReported()
{
    Texture2D* texture = NewQuadrantTexture();
    // The shader's object is added to the list before the material, so TearDown's reverse order
    // deletes the material first.
    Material* twoPasses = Material::CreateMaterial(AddShader(gui_shader_tests::MakeTwoPassShaderDescription()), kMaterialEngineHideFlags);
    objects.push_back(twoPasses);
    struct Case
    {
        int pass;
        GUIPixel expected;
    };
    // Pass 0 gives red and pass 1 green. Pass -1 has to show both at once, which neither pass does
    // alone.
    for (const Case& c : {Case{-1, {255, 255, 0, 0}}, Case{0, {255, 0, 0, 0}}, Case{1, {0, 255, 0, 0}}})
    {
        SCOPED_TRACE(c.pass);
        // Without it the red and green of the first case could still be there when a single pass
        // is checked.
        Clear();
        DrawTexture(Rectf(0, 0, 16, 16), texture, ColorRGBA32(255, 255, 255, 255), twoPasses, c.pass);
        ExpectPixel(c.expected, Pixel(8, 8));
    }

    GUILogCapture log;
    Clear();
    // With no material given, the default GUI material is used. It has one pass, so -1 and 0 are
    // valid and 1 is already outside.
    DrawTexture(Rectf(0, 0, 16, 16), texture, ColorRGBA32(255, 255, 255, 255), nullptr, 1);
    EXPECT_EQ(1, log.Count("Invalid pass number (1) for Graphics.DrawTexture. Material=Hidden/Internal-GUITexture, npasses=1")) << MesaPosted();
    DrawTexture(Rectf(0, 0, 16, 16), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
    EXPECT_EQ(1, log.Count("DrawGUITexture: texture is null"));
    // Neither of the two reported calls may draw, so the target is still as it was cleared.
    ExpectPixel({0, 0, 0, 0}, Pixel(8, 8));
}

// One test on one device: the GUI quad's vertex format keeps the declarations it built for it, so
// every draw of the executable happens on this test's device.
TEST_F(GUIDrawingGLESTest, TexturesPassesAndClipsDrawOnOneDevice)
{
    {
        // The checks share one test, so the trace names the one that failed.
        SCOPED_TRACE("DrawTexture");
        GraphicsDrawTextureDrawsTheTextureUprightIntoItsRectangle();
    }
    {
        SCOPED_TRACE("passes");
        PassMinusOneDrawsEveryPassAndAPassOutsideTheMaterialIsReported();
    }
    {
        SCOPED_TRACE("clip texture");
        TheClipTextureCutsDrawingOffAtTheClipRectangle();
    }
    {
        // The check before this one ends with an empty clip rectangle in force. This one pushes
        // its own clip, and the last reads material properties instead of pixels, so neither needs
        // it set back.
        SCOPED_TRACE("clip pushed on repaint");
        AClipPushedOnRepaintOffsetsAndCutsWhatIsDrawnInsideIt();
    }
    {
        SCOPED_TRACE("rounded-rect properties");
        TheRoundedRectPropertiesClampTheCornersAndBorderWidths();
    }
}

void GUIDrawingGLESTest::TheRoundedRectPropertiesClampTheCornersAndBorderWidths()
{
    Texture2D* texture = NewQuadrantTexture();
    Material* material = GetGUIRoundedRectMaterial();
    ASSERT_NE(nullptr, material);
    struct Case
    {
        // Widths and radii go in as the caller gives them; the expected values are what the draw
        // stores in the material.
        Vector4f widths, radii, expectedWidths, expectedRadii;
    };
    // The rectangle snaps to (2, 3, 10, 20): radii at most 5.
    const Case cases[] = {
        {Vector4f(0, 0, 0, 0), Vector4f(100, 1, 2, -3), Vector4f(10, 20, 10, 20), Vector4f(5, 1, 2, 0)},
        {Vector4f(3, 30, 12, -1), Vector4f(4, 1, 0, 0), Vector4f(3, 19, 10, 0), Vector4f(4, 1, 0, 0)},
    };
    const ShaderPropertySheet* sheet = nullptr;
    for (const Case& c : cases)
    {
        // The position (2.2, 2.6) rounds to (2, 3) and the size stays. What is drawn does not
        // matter here, as the properties are read from the material afterwards.
        DrawGUITexture(Rectf(2.2f, 2.6f, 10, 20), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorRGBA32(255, 255, 255, 255), 1.0f, material, -1,
                       c.widths, c.radii);
        // Fetched again after each draw, because the draw is what writes these values.
        sheet = &material->GetSharedMaterialData()->properties;
        const Vector4f rect = sheet->GetVector(sheet->FindPropertyIndex(ShaderPropertyNameToID("_Rect"), kShaderPropertyVector));
        const Vector4f widths = sheet->GetVector(sheet->FindPropertyIndex(ShaderPropertyNameToID("_BorderWidths"), kShaderPropertyVector));
        const Vector4f radii = sheet->GetVector(sheet->FindPropertyIndex(ShaderPropertyNameToID("_CornerRadiuses"), kShaderPropertyVector));
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(Vector4f(2, 3, 10, 20)[i], rect[i]);
            EXPECT_FLOAT_EQ(c.expectedWidths[i], widths[i]);
            EXPECT_FLOAT_EQ(c.expectedRadii[i], radii[i]);
        }
    }
}

TEST_F(GUIDrawingGLESTest, ALinearProjectsGUIMaterialsConvertVertexColoursButTheTextMaterialCarriesNoSwitch)
{
    // The reader goes in before the first getter is called, since a getter makes its material once
    // and hands out the same one afterwards.
    MathServices math = GetMathServices();
    math.activeColorSpaceReader = &GUIDrawingLinearColorSpace;
    InstallMathServices(math);
    const int32_t manual = ShaderPropertyNameToID("_ManualTex2SRGB");
    struct Case
    {
        Material* (*get)();
        bool carries;
    };
    for (const Case& c : {Case{&GetGUITextureBlitMaterial, true}, Case{&GetGUITextureClipMaterial, true}, Case{&GetGUIRoundedRectMaterial, true},
                          Case{&GetGUITextureClipTextMaterial, false}})
    {
        Material* material = c.get();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(material, c.get());  // made once
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        // A negative index means the sheet has no such property. The text material must lack it
        // altogether; a stored value of 0 would fail the check.
        const int index = sheet.FindPropertyIndex(manual, kShaderPropertyFloat);
        SCOPED_TRACE(material->GetName());
        if (c.carries)
        {
            ASSERT_GE(index, 0);
            EXPECT_EQ(1.0f, sheet.GetFloat(index));
        }
        else
            EXPECT_LT(index, 0);
    }
    EXPECT_NE(nullptr, GetGUIClipTexture());
    EXPECT_STREQ("VeltoGUIClip", GetGUIClipTexture()->GetName());
}

void GUIDrawingGLESTest::TheClipTextureCutsDrawingOffAtTheClipRectangle()
{
    Texture2D* texture = NewQuadrantTexture();
    struct Case
    {
        // A clip from x = 4 with width 6 lights columns 4 to 9, as 4 + 6 = 10 is already outside.
        // The wide clip lights all 16, and the one of width 0 none: no column lies between -1 and
        // -1.
        Rectf clip;
        int firstLit, lastLit;  // columns along row 10; -1: none
    };
    const Case cases[] = {
        {Rectf(4, 0, 6, 16), 4, 9},
        {Rectf(-10000, -10000, 40000, 40000), 0, 15},
        {Rectf(4, 0, 0, 16), -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clip.x << ", " << c.clip.width);
        Clear();
        SetGUIClipRect(c.clip);
        // The quad covers the whole target, so a dark column can come from the clip alone.
        DrawGUITextureClipped(Rectf(0, 0, 16, 16), texture, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, 0);
        for (int x = 0; x < kGUIDrawingTargetSize; ++x)
        {
            const bool lit = x >= c.firstLit && x <= c.lastLit;
            // Looks at alpha, as the row crosses texels of different colours that all have alpha
            // 255, against 0 where nothing was drawn.
            EXPECT_EQ(lit ? 255 : 0, Pixel(x, 10).a) << x;
        }
    }
}

void GUIDrawingGLESTest::AClipPushedOnRepaintOffsetsAndCutsWhatIsDrawnInsideIt()
{
    // The screen gets the target's size, so the clip's coordinates and the pixel columns agree.
    CameraServices camera = GetCameraServices();
    camera.getScreenSize = &GUIDrawingScreenSize;
    InstallCameraServices(camera);
    Texture2D* texture = NewQuadrantTexture();
    GUIClipState state;
    InputEvent event;
    event.Init(0);
    // Type 7 is the repaint event, the case in which a pushed clip has to reach the drawing state.
    event.type = 7;
    state.BeginOnGUI(event);
    Vector2f scroll(0, 0);
    // The clip covers x 4 to 12 and y 2 to 14; the texture at the clip's (2, 0) runs past its right edge.
    state.Push(event, Rectf(4, 2, 8, 12), scroll, Vector2f(0, 0), false);
    // The clip's origin (4, 2) is added: x runs from 2 + 4 = 6 to 18 and is cut at the clip's edge
    // 12, and y runs from 2 to 8.
    DrawGUITextureClipped(Rectf(2, 0, 12, 6), texture, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, 0);
    // Undoes the Push before EndOnGUI closes the frame that BeginOnGUI opened; the pixels are read
    // after both.
    state.Pop(event);
    state.EndOnGUI(event);

    // Row 3 lies inside the texture's rows 2 to 7. Columns 4 and 5 are within the clip but left of
    // the texture, so they show the offset, and 12 onwards shows the cut.
    for (int x = 0; x < kGUIDrawingTargetSize; ++x)
    {
        const bool lit = x >= 6 && x < 12;
        EXPECT_EQ(lit ? 255 : 0, Pixel(x, 3).a) << x;
    }
    EXPECT_EQ(0, Pixel(8, 1).a);   // above the texture
    EXPECT_EQ(0, Pixel(8, 9).a);   // below it
}

TEST_F(GUIDrawingGLESTest, AMissingDefaultFontAndSkinAreReported)
{
    GUILogCapture log;
    // The fixture provides neither a font nor a skin, so each getter has to cope with null instead
    // of failing.
    EXPECT_EQ(nullptr, GetDefaultGUIFont());
    // Counted right after the call, before the later getters can post messages of their own.
    EXPECT_EQ(1, log.Count("Couldn't load default font or font material!"));
    EXPECT_EQ(nullptr, GetDefaultGUISkinScriptingObject());
    EXPECT_EQ(1, log.Count("Failed to find default skin in editor resources!"));
    EXPECT_EQ(nullptr, GetDefaultGUISkin(1));
    EXPECT_EQ(nullptr, GetDefaultStyleFont());
}
