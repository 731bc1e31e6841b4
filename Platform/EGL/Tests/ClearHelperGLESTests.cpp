// The graphics helper's clear on the OpenGL ES device on Mesa: a full viewport clears through the
// device, a partial one (or a single stereo eye) with the clear shader's quad, which here is a
// stand-in pass binding a program that draws the vertex colour.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageReference.h"

namespace
{
    // One source serves both stages: the VERTEX and FRAGMENT defines select a half, and the
    // uniforms above them are shared. The position goes through the world matrix and then the
    // view-projection matrix, so wrong device matrices would move the quad.
    const char kVertexColorProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin lowp vec4 in_COLOR0;\nout lowp vec4 color;\n"
        "void main() { color = in_COLOR0; gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nin lowp vec4 color;\nout lowp vec4 c;\nvoid main() { c = color; }\n#endif\n";

    // The pass callback is a plain function pointer without a context argument, so what it needs
    // from the fixture sits at namespace scope.
    GfxDeviceGLES* s_Device = nullptr;
    GlslGpuProgramGLES* s_Program = nullptr;
    GpuProgramParameters s_Layout;
    std::vector<int> s_Passes;
    bool s_EightPasses = true;

    // Stands in for the clear shader. It notes the pass, binds the program and returns the vertex
    // components the quad must supply, 1 for position plus 8 for colour. A return of -1 says the
    // pass cannot be used; the pass is noted even then.
    int ApplyClearPassDouble(int pass, const ShaderPropertySheet*)
    {
        s_Passes.push_back(pass);
        if (!s_EightPasses)
            return -1;
        // The terminator comes first, so the stream sets no values. Static storage keeps the bytes
        // valid after the function returns.
        static const int32_t values[4] = {kValueBlockTerminator, 0, -1, 0};
        GpuProgram* programs[5] = {s_Program, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[5] = {&s_Layout, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* streams[5] = {reinterpret_cast<const uint8_t*>(values), nullptr, nullptr, nullptr, nullptr};
        s_Device->SetShadersThreadable(programs, layouts, streams);
        return 1 | 8;  // position and colour
    }

    struct ClearHelperMesa : ::testing::Test
    {
        // Stays null until SetUp has made the surface, which lets TearDown cope with a SetUp that
        // stopped at a failed assertion.
        RenderSurfaceBase* target = nullptr;
        GfxDeviceServices saved;

        void SetUp() override
        {
            s_Device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            ASSERT_NE(s_Device, nullptr);
            DynamicVBO::AdvanceFrame();
            saved = GetGfxDeviceServices();
            // Starting from a copy of the installed services replaces the one callback and keeps
            // the others working.
            GfxDeviceServices services = saved;
            services.applyClearShaderPass = &ApplyClearPassDouble;
            InstallGfxDeviceServices(services);
            // The recorded passes and the switch outlive a single fixture, so they are reset
            // before each test.
            s_Passes.clear();
            s_EightPasses = true;
            GpuProgramCreationParams params;
            // The length leaves out the terminating zero of the array.
            s_Program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kVertexColorProgram, sizeof(kVertexColorProgram) - 1, params));
            ASSERT_NE(s_Program, nullptr);
            // The layout is copied because params ends with this function, while the callback uses
            // the layout later.
            s_Layout = *params.outputParameters;

            TextureID id;
            id.id = 3201;
            target = s_Device->CreateRenderColorSurface(id, 8, 8, 1, 1, 2, 0, 0);
            RenderTargetSetup setup;
            setup.color[0] = target;
            setup.colorCount = 1;
            s_Device->SetRenderTargets(setup);
            SetViewport(0, 0, 8, 8);
            const float black[4] = {0, 0, 0, 1};
            // With black underneath, a pixel that the tested clear misses reads 0 in red and a
            // cleared one reads 255.
            s_Device->Clear(1, black, 1.0f, 0);
            GfxRasterState raster;
            // With culling off, the winding of the clear quad does not matter.
            raster.cullMode = 0;
            s_Device->SetRasterState(s_Device->CreateRasterState(raster));
            GfxDepthState depth;
            depth.depthWrite = 0;
            // Function 8 lets fragments pass whatever the depth, so the depth state cannot hide
            // the quad.
            depth.depthFunc = 8;
            s_Device->SetDepthState(s_Device->CreateDepthState(depth));
        }
        void TearDown() override
        {
            InstallGfxDeviceServices(saved);
            if (s_Device == nullptr)
                return;
            if (target != nullptr)
                s_Device->DestroyRenderSurface(target);
            if (s_Program != nullptr)
                s_Device->DestroyGpuProgram(s_Program);
            // The pointer is shared by the tests. Left set, it would make a later TearDown destroy
            // the program again if its SetUp failed before making a new one.
            s_Program = nullptr;
        }
        void SetViewport(int x, int y, int w, int h)
        {
            RectInt viewport;
            viewport.x = x;
            viewport.y = y;
            viewport.width = w;
            viewport.height = h;
            s_Device->SetViewport(viewport);
        }
        // Red channel of every pixel, row by row from the bottom.
        std::vector<uint8_t> Red()
        {
            // The fill of 0xEE reads as 238, neither 0 nor 255, so pixels the readback does not
            // write fail the comparisons.
            std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
            // The row pitch of 32 is 8 pixels of 4 bytes.
            ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(s_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
            std::vector<uint8_t> red(64);
            for (int i = 0; i < 64; ++i)
                red[(size_t)i] = pixels[(size_t)i * 4];
            return red;
        }
    };

    const float kRed[4] = {1, 0, 0, 1};

    TEST_F(ClearHelperMesa, AFullViewportClearsThroughTheDevice)
    {
        // An empty pass list shows that the callback was not called, so the colour came from the
        // device's own clear.
        GraphicsHelperClear(*s_Device, 1, kRed, 1.0f, 0, nullptr);
        EXPECT_TRUE(s_Passes.empty());
        for (uint8_t r : Red())
            EXPECT_EQ(r, 255);
    }

    TEST_F(ClearHelperMesa, APartialViewportDrawsTheClearQuadInsideTheViewportOnly)
    {
        Matrix4x4f world;
        world.SetTranslate(Vector3f(3, 0, 0));
        // This translation would push the quad aside if the helper drew it with the caller's world
        // matrix.
        s_Device->SetWorldMatrix(world);
        SetViewport(2, 2, 4, 4);
        GraphicsHelperClear(*s_Device, 3, kRed, 1.0f, 0, nullptr);
        // The clear flags, here 3, serve as the pass index.
        EXPECT_EQ(s_Passes, std::vector<int>{3});
        const std::vector<uint8_t> red = Red();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // A viewport at 2 with size 4 covers pixels 2 to 5 on both axes, 16 of the 64.
                const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
                EXPECT_EQ(red[(size_t)(y * 8 + x)], inside ? 255 : 0) << x << ", " << y;
            }
        // Row 0, column 3 holds the x translation set above.
        EXPECT_FLOAT_EQ(s_Device->GetWorldMatrix().Get(0, 3), 3.0f) << "the device's matrices come back";
    }

    TEST_F(ClearHelperMesa, OneStereoEyeDrawsTheQuadAndAClearShaderWithoutEightPassesClearsNothing)
    {
        s_Device->SetSinglePassStereoMode(2);
        // The viewport is still the full 8 x 8, so the choice of the quad comes from the single
        // active eye.
        s_Device->SetStereoActiveEye(1);
        GraphicsHelperClear(*s_Device, 1, kRed, 1.0f, 0, nullptr);
        // Eye 3 and mode 0 are set before the second half, which then tests the partial viewport
        // without stereo.
        s_Device->SetStereoActiveEye(3);
        s_Device->SetSinglePassStereoMode(0);
        EXPECT_EQ(s_Passes, std::vector<int>{1});

        const float black[4] = {0, 0, 0, 1};
        // Wipes the red of the first half while the viewport is still full, so red found later can
        // come just from the last clear.
        s_Device->Clear(1, black, 1.0f, 0);
        s_EightPasses = false;
        SetViewport(2, 2, 4, 4);
        // The callback answers -1 here, and the helper must then leave the target untouched
        // instead of drawing with an unbound pass.
        GraphicsHelperClear(*s_Device, 7, kRed, 1.0f, 0, nullptr);
        for (uint8_t r : Red())
            EXPECT_EQ(r, 0);
    }
}
