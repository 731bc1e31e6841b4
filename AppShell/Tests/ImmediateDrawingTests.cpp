// Immediate-mode drawing from scripts in the player started on the sample bundle (no test doubles):
// after a camera's render, the managed GL draws quads with the bundle's blit copy shader over a green
// texture into the view's top-left tenth after LoadOrtho, on the headless ES context, and leaves the
// rest of the view alone. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace ve = VeltoEngine;

namespace
{
    ve::Material* g_GreenMaterial = nullptr;
    int g_PostRenders = 0;
    bool g_PassSet = false;
    std::vector<uint8_t> g_TopLeft, g_TopRight;

    std::vector<uint8_t> ReadPixel(GfxDevice& device, int x, int y)
    {
        std::vector<uint8_t> pixel(4, 0xEE);
        ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel.data());
        EXPECT_TRUE(device.ReadbackImage(image, x, y, 1, 1, 0, 0));
        return pixel;
    }

    // What a script's post-render handler does: a quad over the view's top-left tenth.
    void DrawAfterRender(Camera&)
    {
        if (g_PostRenders++ != 0)
            return;
        ve::GL_PushMatrix();
        ve::GL_LoadOrtho();
        g_PassSet = ve::Material_SetPass(g_GreenMaterial, 0);
        ve::GL_Begin(ve::kGLQuads);
        const float corners[4][2] = {{0.0f, 0.9f}, {0.0f, 1.0f}, {0.1f, 1.0f}, {0.1f, 0.9f}};
        for (const auto& corner : corners)
        {
            ve::GL_TexCoord2(corner[0] * 10.0f, (corner[1] - 0.9f) * 10.0f);
            ve::GL_Vertex3(corner[0], corner[1], 0.0f);
        }
        ve::GL_End();
        ve::GL_PopMatrix();

        GfxDevice& device = GetGfxDevice();
        const RectInt view = device.GetViewport();
        const int top = view.y + view.height * 19 / 20;
        g_TopLeft = ReadPixel(device, view.x + view.width / 20, top);
        g_TopRight = ReadPixel(device, view.x + view.width * 19 / 20, top);
    }
}

TEST(ImmediateDrawingPlayerTest, QuadsDrawnAfterACameraRenderLandInTheOrthographicView)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        ASSERT_NE(GetRealGfxDevicePointer(), nullptr);

        Texture2D* green = CreateObjectOfType<Texture2D>();
        ASSERT_TRUE(green->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                green->SetPixel(0, x, y, ColorRGBAf(0, 1, 0, 1));
        green->Apply(false, false);

        ve::Shader* shader = ve::Shader_Find(managed::StringNew("Hidden/BlitCopy"));
        ASSERT_NE(shader, nullptr);
        g_GreenMaterial = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
        const managed::GCHandle keep = managed::GCHandleNew(g_GreenMaterial, false);
        ve::Material_ctor(g_GreenMaterial, shader);
        ve::Material_set_mainTexture(g_GreenMaterial, reinterpret_cast<ve::Texture*>(GetOrCreateScriptingWrapper(green)));

        const CameraServices saved = GetCameraServices();
        CameraServices camera = saved;
        camera.invokeManagedPostRender = &DrawAfterRender;
        InstallCameraServices(camera);
        player.Controller().DisplayLink()->Fire();
        InstallCameraServices(saved);

        ASSERT_GE(g_PostRenders, 1) << "the sample's camera rendered";
        EXPECT_TRUE(g_PassSet);
        ASSERT_EQ(g_TopLeft.size(), 4u);
        EXPECT_EQ(g_TopLeft, (std::vector<uint8_t>{0, 255, 0, 255}));
        EXPECT_NE(g_TopRight, (std::vector<uint8_t>{0, 255, 0, 255})) << "only the top-left tenth is drawn";

        DeleteEngineObject(static_cast<Object*>(g_GreenMaterial->m_CachedPtr));
        managed::GCHandleFree(keep);
        g_GreenMaterial = nullptr;
        DeleteEngineObject(green);
        EXPECT_TRUE(player.Terminate());
    });
}
