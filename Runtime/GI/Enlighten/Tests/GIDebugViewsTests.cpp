// The GI debug views without their shaders: the fitted size of the texture view, the scale-offset
// the device gets, and that every drawing step is skipped and the device's state kept when a debug
// shader is missing.
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/GI/Enlighten/GIDebugViews.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

namespace
{
    // Records the viewports and matrices it is given.
    class GIViewsDevice : public TestGfxDevice
    {
    public:
        GIViewsDevice() : TestGfxDevice(kGfxRendererNull) {}
        void SetViewport(const RectInt& rect) override
        {
            viewport = rect;
            calls.push_back("SetViewport " + std::to_string(rect.x) + " " + std::to_string(rect.y) + " " + std::to_string(rect.width) + " " +
                            std::to_string(rect.height));
        }
        RectInt GetViewport() const override { return viewport; }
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
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(4, 5, 6));
    projection.SetOrtho(-2, 2, -3, 3, 0.5f, 9);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    EXPECT_EQ(-1, SetupGIDebugColor(kGIDebugWhiteColor));
    EXPECT_EQ(-1, SetupGIDebugUVsAsPositions(kGIDebugOutlineColor, Vector4f(1, 1, 0, 0), 1));
    EXPECT_EQ(-1, SetupGIDebugUVsAsPositions(kGIDebugOutlineColor, Vector4f(1, 1, 0, 0), -1));
    Texture2D* texture = BuildSystemTexture(32, 16, kGITextureAlbedo, nullptr);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(-1, SetupGIDebugTextureUV(texture, kGITextureIrradiance, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)));

    DrawGIDebugBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    for (float scale : {0.0f, 1.0f})
        DrawGITextureView(texture, 1, texture, kGITextureAlbedo, scale);
    DrawGITextureView(nullptr, 1, nullptr, kGITextureAlbedo, 1.0f);

    EXPECT_TRUE(device.immediateVertices.empty());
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
    EXPECT_TRUE(logged.empty());
    DeleteEngineObject(texture);
}
