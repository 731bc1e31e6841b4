/*
 * Checks the graphics helpers on test devices that keep state in memory, so matrices, vertices and
 * render target calls can be read back and compared. Most tests use a device of their own, but the
 * GL matrix stacks and the static vertex formats are reached through global functions and outlive
 * a test. The tests on those therefore reset the stacks first, or clear the formats last. Inputs
 * are mostly small distinct numbers, so that a value from the wrong slot shows up as a wrong
 * number.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The offset lands in row 0, column 3, so a test can tell which matrix it got back by reading
    // Get(0, 3).
    Matrix4x4f Translation(float x)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, 0, 0));
        return m;
    }

    TEST(MatrixStack, SavesFifteenMatricesAndReportsMisuseOnce)
    {
        MatrixStack stack;
        {
            GfxLogCapture log;
            // A new stack already holds one identity matrix. Popping at depth 1 logs the error and
            // keeps that matrix, so GetMatrix() stays usable.
            stack.Pop();
            EXPECT_TRUE(log.Contains("Matrix stack empty"));
            EXPECT_TRUE(stack.GetMatrix().IsIdentity());
            EXPECT_EQ(1, stack.GetDepth());
        }
        // The base entry plus 15 pushes gives the full depth of 16.
        for (int i = 0; i < 15; ++i)
            stack.Push(Translation((float)i));
        EXPECT_EQ(16, stack.GetDepth());
        GfxLogCapture log;
        // One push too many: it is refused with a message and the depth stays at 16.
        stack.Push(Translation(99));
        EXPECT_EQ(16, stack.GetDepth());
        const std::string text = log.Text();
        const std::string message = "Matrix stack full depth reached";
        ASSERT_NE(std::string::npos, text.find(message));
        // Searching again from one character past the first hit finds nothing, which shows that
        // the message was logged once.
        EXPECT_EQ(std::string::npos, text.find(message, text.find(message) + 1));
        // Pop brings back the matrix given to the latest accepted Push: 14 first, then 13. The
        // refused 99 does not come back.
        stack.Pop();
        EXPECT_FLOAT_EQ(14.0f, stack.GetMatrix().Get(0, 3));
        stack.Pop();
        EXPECT_FLOAT_EQ(13.0f, stack.GetMatrix().Get(0, 3));
    }

    TEST(GLMatrixStacks, PushAndPopBringBackWorldViewProjectionAndEachEyesStereoMatrices)
    {
        // The stacks are shared by the whole process; without the reset, the depth checked at the
        // end would depend on what ran before.
        GetGLMatrixStacks().Reset();
        TestGfxDevice device(11);
        device.SetViewMatrix(Translation(2));  // setting the view resets the world matrix
        device.SetWorldMatrix(Translation(1));
        device.SetProjectionMatrix(Translation(3));
        device.SetSinglePassStereoMode(2);
        device.SetStereoMatrix(0, kStereoMatrixView, Translation(4));
        device.SetStereoMatrix(1, kStereoMatrixWorldToCamera, Translation(5));
        GLPushMatrix(device);

        // Each matrix gets ten times its saved value, so one that the pop failed to restore would
        // read 10 instead of 1, for example. The view again goes before the world matrix, which it
        // would otherwise reset.
        device.SetViewMatrix(Translation(20));
        device.SetWorldMatrix(Translation(10));
        device.SetProjectionMatrix(Translation(30));
        device.SetStereoMatrix(0, kStereoMatrixView, Translation(40));
        device.SetStereoMatrix(1, kStereoMatrixWorldToCamera, Translation(50));
        GLPopMatrix(device);

        EXPECT_FLOAT_EQ(1.0f, device.GetWorldMatrix().Get(0, 3));
        EXPECT_FLOAT_EQ(2.0f, device.GetViewMatrix().Get(0, 3));
        EXPECT_FLOAT_EQ(3.0f, device.GetProjectionMatrix().Get(0, 3));
        EXPECT_FLOAT_EQ(4.0f, device.GetStereoMatrix(0, kStereoMatrixView).Get(0, 3));
        EXPECT_FLOAT_EQ(5.0f, device.GetStereoMatrix(1, kStereoMatrixWorldToCamera).Get(0, 3));
        // Depth 1 means that the pop took off the entry the push had added, leaving only the base
        // matrix.
        EXPECT_EQ(1, GetGLMatrixStacks().stereo[1][2].GetDepth());
    }

    TEST(GLHelpers, BeginModesAndClearFlags)
    {
        // The refused modes expect kPrimitivePoints, the value the loop stores before each call,
        // so a refusal must not leave another topology in the output.
        const struct
        {
            int mode;
            bool accepted;
            GfxPrimitiveType topology;
        } cases[] = {{1, true, kPrimitiveLines},         {2, true, kPrimitiveLineStrip}, {4, true, kPrimitiveTriangles},
                     {5, true, kPrimitiveTriangleStrip}, {7, true, kPrimitiveQuads},     {3, false, kPrimitivePoints},
                     {6, false, kPrimitivePoints},       {0, false, kPrimitivePoints},   {-1, false, kPrimitivePoints}};
        for (const auto& c : cases)
        {
            GfxPrimitiveType topology = kPrimitivePoints;
            EXPECT_EQ(c.accepted, GetGLBeginTopology(c.mode, &topology)) << c.mode;
            EXPECT_EQ(c.topology, topology) << c.mode;
        }
        // The first argument contributes 6 and the second 1, so both together give 7.
        EXPECT_EQ(7, GetGLClearFlags(true, true));
        EXPECT_EQ(6, GetGLClearFlags(true, false));
        EXPECT_EQ(1, GetGLClearFlags(false, true));
    }

    // Supplies the dynamic VBO that FillFullScreenQuad takes its chunk from.
    class QuadDevice : public BufferTestDevice
    {
    public:
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, GetMemoryLabel(), *this, 1, 0u, 0u); }
    };

    TEST(FillFullScreenQuad, FlippingSwapsTheVOfTheTopAndBottomEdges)
    {
        DynamicVBO::AdvanceFrame();
        for (bool flip : {false, true})
        {
            QuadDevice device;
            DynamicVBOChunkHandle chunk;
            // The four numbers are the texture offset (0.25, 0.5) and size (0.5, 0.25), so u runs
            // from 0.25 to 0.75 and v from 0.5 to 0.75.
            ASSERT_TRUE(FillFullScreenQuad(device, flip, 0.25f, 0.5f, 0.5f, 0.25f, chunk));
            // Four vertices of five floats each: a position of three, then u and v.
            float vertices[4][5];
            std::memcpy(vertices, chunk.vbPtr, sizeof(vertices));
            // a is the v of the edge at y = 0 and b that of the edge at y = 1. Flipping exchanges
            // 0.5 and 0.75 and leaves u and the positions alone.
            const float a = flip ? 0.75f : 0.5f, b = flip ? 0.5f : 0.75f;
            EXPECT_EQ((std::vector<float>{0, 0, 0.1f, 0.25f, a}), std::vector<float>(vertices[0], vertices[0] + 5));
            EXPECT_EQ((std::vector<float>{0, 1, 0.1f, 0.25f, b}), std::vector<float>(vertices[1], vertices[1] + 5));
            EXPECT_EQ((std::vector<float>{1, 1, 0.1f, 0.75f, b}), std::vector<float>(vertices[2], vertices[2] + 5));
            EXPECT_EQ((std::vector<float>{1, 0, 0.1f, 0.75f, a}), std::vector<float>(vertices[3], vertices[3] + 5));
        }
        // With no dynamic VBO to take a chunk from, the helper reports failure through its result.
        TestGfxDevice withoutVBO(11);
        DynamicVBOChunkHandle chunk;
        EXPECT_FALSE(FillFullScreenQuad(withoutVBO, false, 0, 0, 1, 1, chunk));
    }

    TEST(ProjectCubeFaceToSH, SixWhiteFacesGiveTheConstantTermAndOtherFormatsAddNothing)
    {
        const int n = 8;
        std::vector<uint8_t> white(n * n * 4, 255);
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        // Format 4 is not handled: the call adds nothing, so the zeros can be compared exactly and
        // the sum below still starts from zero.
        ProjectCubeFaceToSH(sh, white.data(), n, 4, Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), false);
        for (float value : sh.sh)
            EXPECT_EQ(0.0f, value);

        // Each row holds the direction of a face followed by the two axes that span it; the rows
        // cover both directions of x, y and z.
        const Vector3f faces[6][3] = {{Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
                                      {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},   {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
                                      {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, -1, 0)}};
        // Every call adds its face to the same coefficients. The higher terms cancel only once all
        // six faces are in, so the checks wait until after the loop.
        for (const auto& face : faces)
            ProjectCubeFaceToSH(sh, white.data(), n, kCubeFaceFormatARGB32, face[0], face[1], face[2], true);
        // A uniform white environment gives only the constant term.
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(1.0f, sh.GetCoefficient(c, 0), 1e-3f);
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(0.0f, sh.GetCoefficient(c, k), 2e-3f) << k;
        }
    }
}

namespace
{
    TEST(SetRenderTargetsFromSurfaces, TakesEachSurfacesPendingActionsAndResetsThem)
    {
        TestGfxDevice device(kGfxRendererMetal);
        RenderSurfaceBase* colors[9];
        // Nine surfaces, one above the limit of eight. The load actions alternate between 1 and 2,
        // so taking a neighbour's action is noticed, and none is 0, so the reset to 0 is visible.
        for (int i = 0; i < 9; ++i)
        {
            colors[i] = device.CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, 2, 8, 0);
            colors[i]->loadAction = uint8_t(1 + i % 2);
            colors[i]->storeAction = 2;
        }
        RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
        depth->loadAction = 1;
        depth->storeAction = 1;
        SetRenderTargetsFromSurfaces(device, 9, colors, depth, 1, 2, 3, 0);
        ASSERT_EQ(device.renderTargetCalls.size(), 1u);
        const RenderTargetSetup& setup = device.renderTargetCalls[0];
        EXPECT_EQ(setup.colorCount, 8);  // at most eight colour targets
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(setup.color[i], colors[i]);
            EXPECT_EQ(setup.colorLoadAction[i], 1 + i % 2);
            EXPECT_EQ(setup.colorStoreAction[i], 2);
            EXPECT_EQ(colors[i]->loadAction, 0);
            EXPECT_EQ(colors[i]->storeAction, 0);
        }
        EXPECT_EQ(colors[8]->storeAction, 2);  // not part of the setup: left as it was
        EXPECT_EQ(setup.depth, depth);
        EXPECT_EQ(setup.depthLoadAction, 1);
        EXPECT_EQ(setup.depthStoreAction, 1);
        EXPECT_EQ(depth->loadAction, 0);
        EXPECT_EQ(setup.mipLevel, 1);
        EXPECT_EQ(setup.cubemapFace, 2);
        EXPECT_EQ(setup.depthSlice, 3);
        for (RenderSurfaceBase*& surface : colors)
            device.DestroyRenderSurface(surface);
        device.DestroyRenderSurface(depth);
    }
}

namespace
{
    TEST(FullScreenQuadFormat, IsTheStaticFormatOfPositionAndFirstTexCoordWhileGraphicsRun)
    {
        // Expects that no earlier test left the static formats resolved.
        EXPECT_EQ(GetFullScreenQuadVertexFormat(), nullptr);
        ResolveStaticVertexFormats();
        ASSERT_NE(GetFullScreenQuadVertexFormat(), nullptr);
        // 17 is 1 + 16, bits 0 and 4: one bit for each of the two channels in the test's name.
        EXPECT_EQ(GetFullScreenQuadVertexFormat()->GetAvailableChannels(), 17u);
        ClearStaticVertexFormats();
        EXPECT_EQ(GetFullScreenQuadVertexFormat(), nullptr);
    }
}
