// The sprite sample: above the sample's quad a plain sprite of "SampleTexture", one mirrored in x and
// one tinted (0.5, 1, 1, 1); below it a sliced one of 2.4 x 0.8 units. In the test's own process the
// player started on the bundle draws them through the render manager, the three sprites that share
// the sprite's mesh instanced, and the same picture with instancing off as one dynamic batch; the real
// player saves the same picture as a PNG with --save-frame. Points
// are placed with the main camera's WorldToScreenPoint. The engine starts once per process, so this
// runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    WiredPlayer* s_SpriteSamplePlayer = nullptr;

    ::testing::Environment* const s_SpriteSampleEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SPRITE_SAMPLE_BUNDLE, s_SpriteSamplePlayer));

    struct SpritePixel
    {
        int r, g, b;
    };

    // A point of the scene (z 0) and the colour expected there.
    struct Expected
    {
        const char* name;
        float x, y;
        SpritePixel colour;
    };

    const SpritePixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kSpriteBlue{0, 0, 255}, kWhite{255, 255, 255}, kSpriteOrange{255, 128, 0};

    // The sprite is 0.8 units wide (4 texels at 5 per unit): its corner texels' centres lie 0.3 units
    // from its centre. The sliced one keeps its 0.2-unit border texels in its corners.
    const Expected kPoints[] = {
        {"plain red corner", -1.3f, 1.5f, kRed},
        {"plain green corner", -0.7f, 1.5f, kGreen},
        {"plain blue corner", -1.3f, 2.1f, kSpriteBlue},
        {"plain white corner", -0.7f, 2.1f, kWhite},
        {"plain centre", -1.0f, 1.8f, kSpriteOrange},
        {"mirrored: green at the bottom left", -0.3f, 1.5f, kGreen},
        {"mirrored: red at the bottom right", 0.3f, 1.5f, kRed},
        {"mirrored: white at the top left", -0.3f, 2.1f, kWhite},
        {"mirrored: blue at the top right", 0.3f, 2.1f, kSpriteBlue},
        {"tinted centre", 1.0f, 1.8f, SpritePixel{128, 128, 0}},
        {"sliced red corner", -1.1f, -2.1f, kRed},
        {"sliced green corner", 1.1f, -2.1f, kGreen},
        {"sliced blue corner", -1.1f, -1.5f, kSpriteBlue},
        {"sliced white corner", 1.1f, -1.5f, kWhite},
        {"sliced middle", 0.0f, -1.8f, kSpriteOrange},
        {"sliced middle, stretched", -0.7f, -1.8f, kSpriteOrange},
    };

    Camera& SpriteMainCamera()
    {
        GameObject* object = FindGameObjectByName("Main Camera");
        EXPECT_NE(nullptr, object);
        return *object->QueryComponent<Camera>();
    }

    // Reads each expected point through the accessor of the picture (rows from the bottom up).
    template<class At>
    void ExpectPoints(int width, int height, At at)
    {
        Camera& camera = SpriteMainCamera();
        for (const Expected& point : kPoints)
        {
            const Vector3f screen = camera.WorldToScreenPoint(Vector3f(point.x, point.y, 0));
            const int x = int(screen.x), y = int(screen.y);
            ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << point.name << " at " << screen.x << ", " << screen.y;
            const SpritePixel p = at(x, y);
            EXPECT_TRUE(std::abs(p.r - point.colour.r) <= 2 && std::abs(p.g - point.colour.g) <= 2 && std::abs(p.b - point.colour.b) <= 2)
                << point.name << " at " << x << ", " << y << ": " << p.r << ", " << p.g << ", " << p.b << "; expected " << point.colour.r << ", "
                << point.colour.g << ", " << point.colour.b;
        }
    }

    // The frame the render manager draws, read back with its draw counters.
    struct SpriteFrame : BackBufferPicture
    {
        GfxDeviceStats stats;
    };
    SpriteFrame RenderSpriteFrame()
    {
        GfxDevice& device = GetGfxDevice();
        device.ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        SpriteFrame frame;
        frame.stats = device.GetFrameStats();
        static_cast<BackBufferPicture&>(frame) = ReadBackBufferPicture();
        return frame;
    }
}

// The frame drawn in the test's process, with the sprite material's instancing on as the bundle has
// it: the quad is one draw call, the three sprites that draw the sprite's own mesh (plain, mirrored,
// tinted) one instanced draw, and the sliced sprite, which draws a mesh of its own, one more; every
// point shows the colour of its sprite's texel. With instancing switched off on the material the
// four sprites go out as one dynamic batch without an instanced draw, and the picture is the same (no
// channel of any texel more than 2 apart: the batch rounds the tint to bytes in the vertices).
TEST(SpriteSampleTest, TheSpritesDrawInstancedWithTheTexelsOfTheirBatchedPicture)
{
    ASSERT_NE(nullptr, s_SpriteSamplePlayer);
    ASSERT_NE(nullptr, GetRenderManager());
    Material* material = nullptr;
    for (const char* name : {"Sprite Plain", "Sprite FlipX", "Sprite Tinted", "Sprite Sliced"})
    {
        GameObject* go = FindGameObjectByName(name);
        ASSERT_NE(nullptr, go) << name;
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        ASSERT_NE(nullptr, renderer) << name;
        EXPECT_NE(nullptr, renderer->GetCachedSprite()) << name;
        material = PPtr<Material>(renderer->GetMaterial(0)).Resolve();
        ASSERT_NE(nullptr, material) << name;
    }
    ASSERT_TRUE(material->GetEnableInstancingVariants());

    const SpriteFrame instanced = RenderSpriteFrame();
    EXPECT_EQ(3, instanced.stats.drawCalls);
    EXPECT_EQ(1, instanced.stats.instancedBatchedDrawCalls) << "the sprites were not drawn instanced";
    ExpectPoints(instanced.width, instanced.height, [&](int x, int y) {
        const uint8_t* p = instanced.pixels.data() + (size_t(y) * size_t(instanced.width) + size_t(x)) * 4;
        return SpritePixel{p[0], p[1], p[2]};
    });

    material->SetEnableInstancingVariants(false);
    const SpriteFrame batched = RenderSpriteFrame();
    material->SetEnableInstancingVariants(true);
    EXPECT_EQ(2, batched.stats.drawCalls);
    EXPECT_EQ(0, batched.stats.instancedBatchedDrawCalls);
    ASSERT_EQ(instanced.pixels.size(), batched.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i + 3 < instanced.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(instanced.pixels[i + c]) - int(batched.pixels[i + c])) > 2)
            {
                ++differing;
                break;
            }
    EXPECT_EQ(0u, differing) << "the instanced and the batched sprites differ";
}

// The real player without a display saves the same picture at frame 3.
TEST(SpriteSamplePlayerProcessTest, TheSavedThirdFrameShowsTheFourSprites)
{
    ASSERT_NE(nullptr, s_SpriteSamplePlayer);
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_SPRITE_SAMPLE_BUNDLE, 3, "sprite-sample");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const int width = frame.width, height = frame.height;
    const std::vector<ColorRGBA32>& pixels = frame.pixels;
    const bool read = frame.read;
    ASSERT_TRUE(read) << run.output;
    ASSERT_EQ(750, width);
    ASSERT_EQ(1334, height);
    ExpectPoints(width, height, [&](int x, int y) {
        const ColorRGBA32& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        return SpritePixel{p.r, p.g, p.b};
    });
}
