// The GI debug views: the fitted size of the texture view, the scale-offset the device gets, every
// drawing step skipped and the device's state kept when a debug shader is missing, and with the
// shaders on a recording device the frame, the texture's quad and the bounds' lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/GI/Enlighten/GIDebugViews.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace
{
    // Records the viewports and matrices it is given.
    class GIViewsDevice : public TestGfxDevice
    {
    public:
        // The renderer is a parameter so that the recording device further down can present itself
        // as OpenGL ES 3.
        explicit GIViewsDevice(int renderer = kGfxRendererNull) : TestGfxDevice(renderer) {}
        // Keeps the rectangle as state and as text: the state answers GetViewport, the text lets a
        // test check the order of the calls.
        void SetViewport(const RectInt& rect) override
        {
            viewport = rect;
            calls.push_back("SetViewport " + std::to_string(rect.x) + " " + std::to_string(rect.y) + " " + std::to_string(rect.width) + " " +
                            std::to_string(rect.height));
        }
        RectInt GetViewport() const override { return viewport; }
        // Unlike the rectangles the views set, so a viewport that was not put back shows up.
        RectInt viewport = {1, 2, 300, 200};
    };

    class GIDebugViewsTest : public GIDataTest
    {
    protected:
        void SetUp() override
        {
            GIDataTest::SetUp();
            SetGfxDeviceForTests(&device);
        }
        // The device is a member of the fixture, so the global pointer to it is cleared before the
        // fixture goes.
        void TearDown() override
        {
            SetGfxDeviceForTests(nullptr);
            GIDataTest::TearDown();
        }
        GIViewsDevice device;
    };
}

TEST(GIDebugViewSize, FitsTheTextureIntoTheScaledScreenKeepingItsAspect)
{
    // The expected sizes follow from (screen - 10) × scale. For 256 × 128 at 0.5 that is 507 ×
    // 379: the height is the smaller of 379 and 507 / 2, cut to 253, and the width is 253 × 2 =
    // 506. For 64 × 256 at 1 it is 1014 × 758: height 758, width 758 / 4 = 189.5, cut to 189. A
    // scale of 0 or below gives the texture's own size.
    const struct
    {
        int textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        int width, height;
    } cases[] = {
        {256, 128, 1024, 768, 0.5f, 506, 253},  // width-limited: 507 × 379 available
        {256, 128, 1024, 768, 0.0f, 256, 128},  // its own size
        {256, 128, 1024, 768, -1.0f, 256, 128},
        {64, 256, 1024, 768, 1.0f, 189, 758},   // height-limited
        {16, 16, 640, 480, 1.0f, 470, 470},
    };
    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        GetGITextureViewSize(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, c.scale, width, height);
        EXPECT_EQ(c.width, width) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
        EXPECT_EQ(c.height, height) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
    }
}

TEST_F(GIDebugViewsTest, TheScaleOffsetGoesToBothLightmapVectors)
{
    // Four different components, so a mixed-up axis or a scale swapped with an offset would show
    // in either vector.
    SetGIObjectScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 2.0f));
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int index : {int(kBuiltinVecLightmapST), int(kBuiltinVecDynamicLightmapST)})
    {
        const Vector4f& value = builtins.GetVector(index);
        EXPECT_EQ(0.5f, value.x);
        EXPECT_EQ(0.25f, value.y);
        EXPECT_EQ(0.125f, value.z);
        EXPECT_EQ(2.0f, value.w);
    }
}

TEST_F(GIDebugViewsTest, WithoutTheDebugShadersNothingIsDrawnAndTheDeviceIsAsBefore)
{
    // Three different matrices, compared element by element at the end, so a step that left a
    // matrix of its own behind would be seen.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(4, 5, 6));
    projection.SetOrtho(-2, 2, -3, 3, 0.5f, 9);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    // -1 is the answer when the shader is missing and no pass was set up. The drawing functions
    // below meet the same condition and must stop before they touch the device's state.
    EXPECT_EQ(-1, SetupGIDebugColor(kGIDebugWhiteColor));
    EXPECT_EQ(-1, SetupGIDebugUVsAsPositions(kGIDebugOutlineColor, Vector4f(1, 1, 0, 0), 1));
    EXPECT_EQ(-1, SetupGIDebugUVsAsPositions(kGIDebugOutlineColor, Vector4f(1, 1, 0, 0), -1));
    Texture2D* texture = BuildSystemTexture(32, 16, kGITextureAlbedo, nullptr);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(-1, SetupGIDebugTextureUV(texture, kGITextureIrradiance, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)));

    DrawGIDebugBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // Scale 0 shows the texture at its own size and scale 1 fits it to the screen; neither may
    // draw.
    for (float scale : {0.0f, 1.0f})
        DrawGITextureView(texture, 1, texture, kGITextureAlbedo, scale);
    DrawGITextureView(nullptr, 1, nullptr, kGITextureAlbedo, 1.0f);

    EXPECT_TRUE(device.immediateVertices.empty());
    // These are the rectangles a 32 × 16 texture would use at its own size: the picture at 5, 5,
    // and a frame one pixel larger on each side, 34 × 18 at 4, 4.
    EXPECT_EQ(0, device.CountCalls("SetViewport 4 4 34 18"));
    EXPECT_EQ(0, device.CountCalls("SetViewport 5 5 32 16"));
    EXPECT_EQ(1, device.viewport.x);
    EXPECT_EQ(300, device.viewport.width);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(world.m_Data[i], device.GetWorldMatrix().m_Data[i]) << i;
        EXPECT_EQ(view.m_Data[i], device.GetViewMatrix().m_Data[i]) << i;
        EXPECT_EQ(projection.m_Data[i], device.GetProjectionMatrix().m_Data[i]) << i;
    }
    // A missing debug shader is no error, so nothing may be logged.
    EXPECT_TRUE(logged.empty());
    DeleteEngineObject(texture);
}

namespace
{
    class GIShaderProgram : public GpuProgram
    {
    public:
        // The program gets a type and no code, which is as much as the recording device needs.
        GIShaderProgram() { m_StageWord = kGpuProgramTypeGLSL; }
    };

    // Applies every pass (its programs made without code) and records viewports, wireframe switches
    // and the "_Color" of each material sheet it is handed.
    class GIDrawRecordingDevice : public GIViewsDevice
    {
    public:
        GIDrawRecordingDevice() : GIViewsDevice(kGfxRendererOpenGLES3x) {}
        // Ignores the code it is given and reports success through outResult, which may be null,
        // so passes can be applied without a driver to compile them.
        GpuProgram* CreateGpuProgram(int, const void*, int* outResult) override
        {
            if (outResult != nullptr)
                *outResult = 1;
            return VELTO_NEW(GIShaderProgram, kMemGfxDevice);
        }
        // The programs' one vector ("_Color") leads each stage's values: a header word, then it.
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values) override
        {
            // Takes the first stage that has a program, parameters, values and at least one
            // vector, and returns after it, so a call adds at most one color line even if several
            // stages use the vector.
            for (int stage = 0; stage < kShaderStageCount; ++stage)
            {
                if (programs[stage] == nullptr || parameters[stage] == nullptr || values[stage] == nullptr || parameters[stage]->GetVectorCount() == 0)
                    continue;
                float c[4];
                // The values are a byte array, so the four floats are copied out instead of being
                // read through a cast pointer that may not be aligned.
                std::memcpy(c, values[stage] + 4, sizeof(c));
                // Colours are logged as bytes. The half added before the cut rounds to the
                // nearest: 0.5 × 255 = 127.5 becomes 128.
                calls.push_back("color " + std::to_string(int(c[0] * 255.0f + 0.5f)) + " " + std::to_string(int(c[1] * 255.0f + 0.5f)) + " " +
                                std::to_string(int(c[2] * 255.0f + 0.5f)) + " " + std::to_string(int(c[3] * 255.0f + 0.5f)));
                return;
            }
        }
        void SetWireframe(bool wire) override { calls.push_back(wire ? "wireframe on" : "wireframe off"); }
        void ImmediateBegin(GfxPrimitiveType type, uint32_t channels) override
        {
            // Logged first and then passed on to the base class, which collects the vertices that
            // the tests read from immediateVertices.
            calls.push_back("begin " + std::to_string(int(type)));
            TestGfxDevice::ImmediateBegin(type, channels);
        }
    };

    class GIFixedScreen : public ScreenManager
    {
    public:
        // The screen size used in most of the size table above, so a 256 × 128 texture at scale
        // 0.5 again comes out as 506 × 253.
        int GetWidth() const override { return 1024; }
        int GetHeight() const override { return 768; }
    };

    // Describes a shader with one pass and one variant, which passes positions through unchanged
    // and fills with _Color. The three debug shaders differ in the name alone. _Color is the one
    // parameter of the program although more properties are declared; the recording device relies
    // on that when it takes the first vector for the colour.
    contentbuilder::ShaderAssetDescription GIDebugShaderDescription(const char* name)
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = "#version 300 es\n"
                              "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                              "#ifdef FRAGMENT\nuniform highp vec4 _Color;\nlayout(location = 0) out highp vec4 out_Color;\n"
                              "void main() { out_Color = _Color; }\n#endif\n";
        variant.channels = {{0, 0}};
        variant.parameters = {{"_Color", 0, 4, 0}};
        contentbuilder::ShaderPassDescription pass;
        pass.variants.push_back(variant);
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        // Property types go by number: 1 for these two vectors, 2 for the single values below and
        // 4 for the texture.
        for (const char* property : {"_Color", "_Decode_HDR"})
        {
            contentbuilder::ShaderPropertyDescription color;
            color.name = color.description = property;
            color.type = 1;
            description.properties.push_back(color);
        }
        for (const char* property : {"_StaticUV1", "_ConvertToLinearSpace"})
        {
            contentbuilder::ShaderPropertyDescription value;
            value.name = value.description = property;
            value.type = 2;
            description.properties.push_back(value);
        }
        contentbuilder::ShaderPropertyDescription texture;
        texture.name = texture.description = "_MainTex";
        texture.type = 4;
        texture.defaultTexture = "white";
        description.properties.push_back(texture);
        description.platforms = {9, 5};
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // The three debug shaders found by name, on a recording OpenGL ES 3 device, a 1024 × 768 screen.
    class GIDebugDrawTest : public GIDataTest
    {
    protected:
        void SetUp() override
        {
            GIDataTest::SetUp();
            // The capabilities are global. They are changed for loading the shaders and put back
            // at the end of SetUp, so the tests themselves run with the saved ones.
            savedCaps = GetGraphicsCaps();
            NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 0);
            GetGraphicsCaps().supportedGLSLProgramTypeCount = 1;
            // Lists the program type that the content builder writes into the blob as the one
            // supported type.
            GetGraphicsCaps().supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
            GetGraphicsCaps().features.maxTextureUnits = 8;
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            // A copy of the installed services with destroySubProgram taken out; the other entries
            // stay as they are.
            GfxDeviceServices gfxServices = GetGfxDeviceServices();
            gfxServices.destroySubProgram = nullptr;
            InstallGfxDeviceServices(gfxServices);
            // Set before the shaders are made, so that programs created from here on come from the
            // recording device.
            SetGfxDeviceForTests(&device);
            CreateGlobalPassContext();
            InitializeScreenManager(new GIFixedScreen);
            mapper = CreateObjectOfType<ScriptMapper>();
            // The views find their shaders by name through the mapper in this slot; without it
            // they would do as in the test above, where nothing is drawn.
            SetManagerInSlot(kScriptMapperSlot, mapper);
            for (const char* name : {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"})
            {
                const contentbuilder::ShaderAssetDescription description = GIDebugShaderDescription(name);
                const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
                Shader* shader = CreateObjectOfType<Shader>();
                // The blob and the parsed form have to be filled in before AfterReload and
                // AwakeAfterLoad run on the shader. It is added to the mapper last, when a lookup
                // by name can get a finished shader.
                shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
                contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
                shader->AfterReload();
                shader->AwakeAfterLoad(kDidLoadFromDisk);
                mapper->AddShader(shader, name);
                shaders.push_back(shader);
            }
            GetGraphicsCaps() = savedCaps;
        }
        void TearDown() override
        {
            // The slot is emptied before the mapper is destroyed, so it does not point at a dead
            // object in between.
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            ReleaseScreenManager();
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            GIDataTest::TearDown();
        }

        GIDrawRecordingDevice device;
        GraphicsCaps savedCaps;
        ScriptMapper* mapper = nullptr;
        std::vector<Shader*> shaders;
    };
}

TEST_F(GIDebugDrawTest, TheViewFitsTheTextureInsideItsFrameAndPutsTheDeviceBack)
{
    Texture2D* texture = BuildSystemTexture(256, 128, kGITextureAlbedo, nullptr);
    ASSERT_NE(nullptr, texture);
    // At scale 0.5 the picture is 506 × 253 at 5, 5, and its frame adds a pixel on each side: 508
    // × 255 at 4, 4. Frame and picture are one quad each, logged as begin 2. The last viewport is
    // the device's starting one, put back.
    const struct
    {
        float scale;
        std::vector<std::string> calls;
    } cases[] = {
        {0.5f, {"color 255 255 255 255", "SetViewport 4 4 508 255", "begin 2", "SetViewport 5 5 506 253", "begin 2", "SetViewport 1 2 300 200"}},
        // At its own size, framed in the highlight colour, no layout drawn over it.
        {0.0f, {"color 242 184 68 255", "SetViewport 4 4 258 130", "begin 2", "SetViewport 5 5 256 128", "begin 2", "SetViewport 1 2 300 200"}},
    };
    for (const auto& c : cases)
    {
        // Calls and vertices are both cleared, as the device is shared by the two cases.
        device.calls.clear();
        device.immediateVertices.clear();
        DrawGITextureView(texture, 1, texture, kGITextureAlbedo, c.scale);
        // Keeps the calls the test is about. Wireframe switches are kept although none is
        // expected, so a layout drawn over the picture would make the comparison fail.
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("color", 0) == 0 || call.rfind("SetViewport", 0) == 0 || call.rfind("begin", 0) == 0 || call.rfind("wireframe", 0) == 0)
                seen.push_back(call);
        // The texture material's sheet carries no "_Color" change of its own; only the frame's
        // colour is asked for.
        seen.erase(std::remove_if(seen.begin() + 1, seen.end(), [](const std::string& call) { return call.rfind("color", 0) == 0; }), seen.end());
        // The first entry was exempt from the removal, so the frame's colour is still compared
        // here.
        EXPECT_EQ(c.calls, seen) << c.scale;
        // Two unit quads.
        const std::vector<std::array<float, 3>> quad = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        // The vertices are the same at both scales, since the size on the screen comes from the
        // viewport and not from the quad.
        std::vector<std::array<float, 3>> both = quad;
        both.insert(both.end(), quad.begin(), quad.end());
        EXPECT_EQ(both, device.immediateVertices) << c.scale;
    }
    DeleteEngineObject(texture);
}

TEST_F(GIDebugDrawTest, TheBoundsAreTwelveEdgesOfTheGrownBoxInWorldSpace)
{
    // The box is given in world space, so its corners must come out without 7, 8, 9 added, and
    // this matrix must be in place again after the drawing.
    Matrix4x4f world;
    world.SetTranslate(Vector3f(7, 8, 9));
    device.SetWorldMatrix(world);
    // Centre and half size. Grown by 1 % the half sizes are 101, 10.1 and 1.01, so x runs from 1 -
    // 101 = -100 to 102, y from 2 - 10.1 = -8.1 to 12.1, and z starts at 3 - 1.01 = 1.99.
    DrawGIDebugBounds(AABB(Vector3f(1, 2, 3), Vector3f(100, 10, 1)));
    // Twelve edges with two ends each. Asserted, because the checks below index up to vertex 23.
    ASSERT_EQ(24u, device.immediateVertices.size());
    EXPECT_EQ(1, device.CountCalls("begin 3"));
    EXPECT_EQ(1, device.CountCalls("color 125 176 250 95"));
    // The bottom face's first edge, grown by 1 %.
    EXPECT_NEAR(-100.0f, device.immediateVertices[0][0], 1e-3f);
    EXPECT_NEAR(-8.1f, device.immediateVertices[0][1], 1e-4f);
    EXPECT_NEAR(1.99f, device.immediateVertices[0][2], 1e-4f);
    EXPECT_NEAR(102.0f, device.immediateVertices[1][0], 1e-3f);
    // The top face, then the four vertical edges.
    for (int i = 8; i < 16; ++i)
        EXPECT_NEAR(12.1f, device.immediateVertices[size_t(i)][1], 1e-4f) << i;
    // Vertices 16 to 23 are pairs, the bottom end first and the top end second; the two ends must
    // share their x, or the edge would slant.
    for (int i = 16; i < 24; i += 2)
    {
        EXPECT_NEAR(-8.1f, device.immediateVertices[size_t(i)][1], 1e-4f) << i;
        EXPECT_NEAR(12.1f, device.immediateVertices[size_t(i) + 1][1], 1e-4f) << i;
        EXPECT_EQ(device.immediateVertices[size_t(i)][0], device.immediateVertices[size_t(i) + 1][0]) << i;
    }
    // Element 14 is the z translation, so 9 shows that the world matrix set at the start is back.
    EXPECT_EQ(9.0f, device.GetWorldMatrix().m_Data[14]);
}
