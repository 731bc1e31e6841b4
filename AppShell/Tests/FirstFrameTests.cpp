// The sample's first real frame. In the test's own process the player started on the sample as main
// starts it (headless, on Mesa) draws its scene through the render manager: the blue clear with the
// lit, textured quad in the middle, its texture's corners where the quad's corners project, the
// light's angle lighting it, in one draw call. The real player saves that picture as a PNG with
// --save-frame. The engine starts once per process, so this runs in a process of its own with one
// player for its tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    WiredPlayer* s_FirstFramePlayer = nullptr;

    ::testing::Environment* const s_FirstFrameEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_FirstFramePlayer));

    struct Pixel
    {
        int r, g, b, a;
    };
    std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << p.r << ", " << p.g << ", " << p.b << ", " << p.a; }

    ::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected, int tolerance)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "read " << actual << ", expected " << expected << " within " << tolerance;
    }

    // The back buffer's whole picture, rows from the bottom up.
    struct Picture : BackBufferPicture
    {
        Pixel At(int x, int y) const
        {
            const uint8_t* p = Texel(x, y);
            return Pixel{p[0], p[1], p[2], p[3]};
        }
    };

    // Renders the on-screen cameras as the player's frame does, then reads the back buffer back.
    Picture RenderAndRead()
    {
        GetGfxDevice().ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        return Picture{ReadBackBufferPicture()};
    }

    Camera& MainCamera()
    {
        GameObject* object = FindGameObjectByName("Main Camera");
        EXPECT_NE(nullptr, object);
        return *object->QueryComponent<Camera>();
    }

    const Pixel kClear{64, 128, 191, 255};
    const Pixel kOrange{255, 128, 0, 255};
}

// The quad's renderer holds "SampleMaterial", whose "Sample/LitTexture" shader runs on the device
// with its three passes (the base pass, the pass adding further per-pixel lights, of which the
// sample has none, and the shadow caster pass, unused without shadows), drawing "SampleTexture".
TEST(FirstFrameTest, TheQuadDrawsSampleMaterialWithItsShaderAndTexture)
{
    ASSERT_NE(nullptr, s_FirstFramePlayer);
    GameObject* quad = FindGameObjectByName("Quad");
    ASSERT_NE(nullptr, quad);
    MeshRenderer* renderer = quad->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(1, renderer->GetMaterialCount());
    Material* material = dynamic_cast<Material*>(FindRegisteredObject(renderer->GetMaterial(0)));
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("SampleMaterial", material->GetName());
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("Sample/LitTexture", material->GetShader()->GetName());
    EXPECT_TRUE(material->GetShader()->IsSupported());
    EXPECT_EQ(3, material->GetPassCount());
    Texture* texture = material->GetTextureFromScript(ShaderPropertyNameToID("_MainTex"));
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("SampleTexture", texture->GetName());
}

// The blue clear fills the corners, the quad's lit centre is the texture's orange, and each of the
// texture's corner colours lies where the quad's corner region projects: no flip, no channel swap.
// The quad is one draw call.
TEST(FirstFrameTest, TheSampleDrawsTheBlueClearAndTheLitTexturedQuadInOneDraw)
{
    ASSERT_NE(nullptr, s_FirstFramePlayer);
    ASSERT_NE(nullptr, GetRenderManager());
    const Picture picture = RenderAndRead();
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(1, GetGfxDevice().GetFrameStats().drawCalls);
    const int w = picture.width, h = picture.height;
    for (const auto& corner : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
        EXPECT_TRUE(Near(picture.At(corner.first, corner.second), kClear, 2)) << "corner " << corner.first << ", " << corner.second;
    EXPECT_TRUE(Near(picture.At(w / 2, h / 2), kOrange, 2)) << "centre";

    Camera& camera = MainCamera();
    const struct
    {
        float x, y;
        Pixel colour;
        const char* name;
    } points[] = {{-0.75f, -0.75f, {255, 0, 0, 255}, "red"},
                  {0.75f, -0.75f, {0, 255, 0, 255}, "green"},
                  {-0.75f, 0.75f, {0, 0, 255, 255}, "blue"},
                  {0.75f, 0.75f, {255, 255, 255, 255}, "white"}};
    for (const auto& point : points)
    {
        const Vector3f screen = camera.WorldToScreenPoint(Vector3f(point.x, point.y, 0));
        const int x = int(screen.x), y = int(screen.y);
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << point.name << " at " << screen.x << ", " << screen.y;
        EXPECT_TRUE(Near(picture.At(x, y), point.colour, 2)) << point.name << " at " << x << ", " << y;
    }
}

// Turned 60 degrees about y, the sun lights the quad at half strength (cos 60): the centre reads half
// the orange. Turned back, the full orange returns.
TEST(FirstFrameTest, TheSunTurnedSixtyDegreesLightsTheQuadAtHalfStrength)
{
    ASSERT_NE(nullptr, s_FirstFramePlayer);
    GameObject* sun = FindGameObjectByName("Directional Light");
    ASSERT_NE(nullptr, sun);
    ASSERT_NE(nullptr, sun->QueryComponent<Transform>());
    Transform& transform = *sun->QueryComponent<Transform>();
    const Quaternionf rotation = transform.GetRotation();
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 60, 0) * kDeg2Rad));
    Picture picture = RenderAndRead();
    EXPECT_TRUE(Near(picture.At(picture.width / 2, picture.height / 2), Pixel{128, 64, 0, 255}, 2));
    transform.SetRotation(rotation);
    picture = RenderAndRead();
    EXPECT_TRUE(Near(picture.At(picture.width / 2, picture.height / 2), kOrange, 2));
}

// The real player without a display, on the content builder's sample bundle: frame 3 saved as a
// 750 x 1334 PNG shows the blue clear in its corner and the quad's orange in its centre, both under
// the exposure of the sample's eye adaptation.
TEST(FirstFramePlayerProcessTest, TheSavedThirdFrameShowsTheClearAndTheQuadHeadless)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_SAMPLE_BUNDLE, 3, "first-frame");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const int width = frame.width, height = frame.height;
    const std::vector<ColorRGBA32>& pixels = frame.pixels;
    const bool read = frame.read;
    ASSERT_TRUE(read) << run.output;
    ASSERT_EQ(750, width);
    ASSERT_EQ(1334, height);
    auto at = [&](int x, int y) {
        const ColorRGBA32& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        return Pixel{p.r, p.g, p.b, p.a};
    };
    EXPECT_TRUE(Near(at(0, 0), Pixel{28, 63, 97, 255}, 2)) << "corner";
    EXPECT_TRUE(Near(at(width / 2, height / 2), Pixel{131, 63, 0, 255}, 2)) << "centre";
}
