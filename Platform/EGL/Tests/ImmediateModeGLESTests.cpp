// Immediate-mode drawing on the OpenGL ES device on Mesa: strips longer than one dynamic-VBO chunk
// are drawn without a gap where the chunks meet.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // White wherever the vertices put it, with the built-in matrices applied.
    const char kWhiteProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

    // Fixture that draws into a small off-screen colour target and reads it back. A test calls
    // Start itself, because the target size differs from test to test; TearDown then releases what
    // Start made. The shader writes only white over a black clear, so a gap in the geometry shows
    // up as a column that is not white.
    struct ImmediateMesa : ::testing::Test
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        // A member and not a local of Start, since the device is handed its address along with the
        // program and the draws happen after Start has returned.
        GpuProgramParameters layout;
        RenderSurfaceBase* target = nullptr;
        int width = 32;
        int height = 4;

        void Start(int targetWidth, int targetHeight)
        {
            width = targetWidth;
            height = targetHeight;
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            ASSERT_NE(device, nullptr);
            DynamicVBO::AdvanceFrame();
            TextureID id;
            id.id = 3101;
            target = device->CreateRenderColorSurface(id, width, height, 1, 1, 2, 0, 0);
            RenderTargetSetup setup;
            setup.color[0] = target;
            setup.colorCount = 1;
            device->SetRenderTargets(setup);
            RectInt viewport;
            viewport.width = width;
            viewport.height = height;
            device->SetViewport(viewport);
            const float black[4] = {0, 0, 0, 1};
            // Pixels that no triangle or line reaches keep this black and fail the white test.
            device->Clear(1, black, 1.0f, 0);
            GfxRasterState raster;
            raster.cullMode = 0;
            device->SetRasterState(device->CreateRasterState(raster));
            GfxDepthState depth;
            depth.depthWrite = 0;
            depth.depthFunc = 8;
            device->SetDepthState(device->CreateDepthState(depth));
            // With three identity matrices the vertex positions are already clip coordinates: x =
            // -1 is the left edge of the target, 0 the middle and 1 the right edge.
            Matrix4x4f identity;
            identity.SetIdentity();
            device->SetProjectionMatrix(identity);
            device->SetViewMatrix(identity);
            device->SetWorldMatrix(identity);

            GpuProgramCreationParams params;
            program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kWhiteProgram, sizeof(kWhiteProgram) - 1, params));
            ASSERT_NE(program, nullptr);
            // Copied out because params goes away when Start returns.
            layout = *params.outputParameters;
            // A value stream that sends nothing: the terminator of the global values followed by
            // the three closing words. The shader declares no uniform blocks, so no block
            // terminators stand between them.
            std::vector<int32_t> values = {kValueBlockTerminator, 0, -1, 0};
            // The combined vertex and fragment program goes into the first slot; the other four
            // stay empty. The three arrays are parallel, so a program, its layout and its stream
            // share an index.
            GpuProgram* programs[5] = {program, nullptr, nullptr, nullptr, nullptr};
            const GpuProgramParameters* layouts[5] = {&layout, nullptr, nullptr, nullptr, nullptr};
            const uint8_t* streams[5] = {reinterpret_cast<const uint8_t*>(values.data()), nullptr, nullptr, nullptr, nullptr};
            device->SetShadersThreadable(programs, layouts, streams);
        }
        void TearDown() override
        {
            // Nothing was created if Start did not get a device, and both calls below need one.
            if (device == nullptr)
                return;
            // The surface and the program are given back while the device still exists; the
            // environment destroys it in ResetAfterTest.
            if (target != nullptr)
                device->DestroyRenderSurface(target);
            if (program != nullptr)
                device->DestroyGpuProgram(program);
        }
        // The columns whose every pixel is white.
        std::vector<bool> WhiteColumns()
        {
            // The 0xEE fill is neither the clear colour nor white, so a pixel that the read-back
            // did not write cannot pass as drawn.
            std::vector<uint8_t> pixels((size_t)width * height * 4, 0xEE);
            ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0));
            std::vector<bool> white((size_t)width, true);
            // A column starts as white and one other pixel clears it. Testing the first byte of a
            // pixel is enough, as the target holds only black and white. In a 32 pixel wide image
            // the pixel x = 5, y = 2 starts at byte (2 * 32 + 5) * 4 = 276.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (pixels[((size_t)y * width + x) * 4] != 255)
                        white[(size_t)x] = false;
            return white;
        }
    };

    TEST_F(ImmediateMesa, ATriangleStripBandLongerThanAChunkCoversEveryColumn)
    {
        Start(32, 4);
        // Vertices 0 to 766 zig-zag over the left half; 767 and 768 close the right half with the
        // two triangles that straddle the chunk boundary.
        device->ImmediateBegin(kPrimitiveTriangleStrip, 1);
        for (int k = 0; k < 769; ++k)
        {
            // Vertex 383 lands at -1 + 383 / 766 = -0.5, and vertex 766 at 0, the middle. Vertices
            // 767 and 768 both sit at x = 1, so the right half depends on the last two triangles
            // alone. If the second chunk did not carry over the preceding vertices, part of it
            // would stay black.
            const float x = k <= 766 ? -1.0f + (float)k / 766.0f : 1.0f;
            // Even vertices lie on the bottom edge and odd ones on the top, so the band fills the
            // full height and a whole column can be white.
            const float y = k % 2 == 0 ? -1.0f : 1.0f;
            device->ImmediateVertex(x, y, 0);
        }
        device->ImmediateEnd();
        const std::vector<bool> white = WhiteColumns();
        for (int x = 0; x < width; ++x)
            EXPECT_TRUE(white[(size_t)x]) << "column " << x;
        // Two draw calls show that the strip really was split. With a single call the column
        // checks would say nothing about the boundary.
        EXPECT_EQ(device->GetFrameStats().drawCalls, 2);
    }

    TEST_F(ImmediateMesa, ALineStripLongerThanAChunkKeepsTheSegmentAcrossTheBoundary)
    {
        // With a height of 1, a line at y = 0 runs through the centre of the only pixel row.
        Start(32, 1);
        device->ImmediateBegin(kPrimitiveLineStrip, 1);
        // 768 vertices crawl over the left half; the 769th jumps to the right edge.
        for (int k = 0; k < 769; ++k)
            device->ImmediateVertex(k < 768 ? -1.0f + (float)k / 767.0f : 1.0f, 0, 0);
        device->ImmediateEnd();
        const std::vector<bool> white = WhiteColumns();
        // The outermost columns are skipped because GL's line rules may leave the pixel at a
        // line's end undrawn. Columns 16 to 30 are covered only by the last segment, from x = 0 to
        // x = 1.
        for (int x = 1; x < width - 1; ++x)
            EXPECT_TRUE(white[(size_t)x]) << "column " << x;
    }

    TEST(DeviceBuffersMesa, TheStartedDeviceHoldsBothDefaultChannelBuffersInItsBufferList)
    {
        GfxDevice* device = StartMesaDevice();
        ASSERT_NE(device, nullptr);
        // Counted before the first GetScratchBuffer call, so a buffer made on demand would show up
        // as a higher count later.
        const int listed = device->GetDeviceBufferCount();
        EXPECT_GE(listed, 2);
        int stride = 0;
        GfxBuffer* colors = device->GetScratchBuffer(0, 1, &stride);
        ASSERT_NE(colors, nullptr);
        // stride is overwritten by the next call, so it is checked before the other buffer is
        // requested.
        EXPECT_EQ(stride, 16);
        GfxBuffer* normals = device->GetScratchBuffer(1, 1, &stride);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(stride, 28);
        EXPECT_EQ(listed, device->GetDeviceBufferCount()) << "made at start-up, not on first use";
        // Growing replaces the buffer: the list keeps one entry for it.
        (void)device->GetScratchBuffer(1, 100, &stride);
        // The earlier normals pointer may be stale once the buffer has been replaced, so only the
        // count is looked at here.
        EXPECT_EQ(listed, device->GetDeviceBufferCount());
    }

    TEST_F(ImmediateMesa, WithoutAProgramNothingIsDrawnAndTheMissingPassIsReported)
    {
        Start(8, 1);
        GpuProgram* none[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* streams[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        // Takes the place of the program that Start bound. The fixture still owns that program,
        // and TearDown destroys it.
        device->SetShadersThreadable(none, layouts, streams);
        // Emptied after Start, so the search below sees only entries posted by this immediate
        // draw.
        MesaPosted().clear();
        device->ImmediateBegin(kPrimitiveTriangleStrip, 1);
        for (float x : {-1.0f, -1.0f, 1.0f, 1.0f})
            device->ImmediateVertex(x, x, 0);
        device->ImmediateEnd();
        EXPECT_NE(MesaPosted().find("GL.End requires material.SetPass before!"), std::string::npos);
        for (bool white : WhiteColumns())
            EXPECT_FALSE(white);
    }
}
