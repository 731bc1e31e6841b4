// The player's --save-frame picture, in the test's own process: after a frame whose device clear of
// the back buffer is known, the PNG written from the main display decodes to the display's pixel size
// with those pixels, the top row first. The engine starts once per process, so this runs in its own
// executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "AppShell/FrameCapture.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            uint8_t buffer[65536];
            size_t read;
            while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + read);
            std::fclose(file);
        }
        return bytes;
    }

    void ClearBackBuffer(const float color[4])
    {
        GfxDevice& device = GetGfxDevice();
        RenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.Clear(1, color, 1.0f, 0);
    }
}

TEST(SaveFrameTest, ThePictureIsTheDisplaysBackBufferTopRowFirst)
{
    WiredPlayer player(VELTO_SAMPLE_BUNDLE);
    ASSERT_TRUE(player.LaunchAndRunOneFrame());
    const float blue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ClearBackBuffer(blue);
    // The top half red: in GL's window coordinates the upper rows.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    GetGfxDevice().SetScissorRect(RectInt{0, 1334 - 100, 750, 100});
    ClearBackBuffer(red);
    GetGfxDevice().DisableScissor();

    const std::string file = ::testing::TempDir() + "velto-save-frame-" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(WriteMainDisplayPNG(file, error)) << error;
    const std::vector<uint8_t> png = ReadFile(file);
    std::remove(file.c_str());
    ASSERT_FALSE(png.empty());

    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    ASSERT_EQ(750, texture->GetDataWidth());
    ASSERT_EQ(1334, texture->GetDataHeight());
    std::vector<ColorRGBA32> pixels(size_t(750) * 1334);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int64_t(pixels.size())));
    DeleteEngineObject(texture);
    // Texture rows run bottom to top: the first 1234 rows are the blue clear, the last 100 the red
    // one, each with alpha 255.
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const bool top = i / 750 >= 1234;
        const ColorRGBA32 expected = top ? ColorRGBA32{255, 0, 0, 255} : ColorRGBA32{64, 128, 191, 255};
        const ColorRGBA32& p = pixels[i];
        if (p.r != expected.r || p.g != expected.g || p.b != expected.b || p.a != expected.a)
        {
            if (wrong++ == 0)
                ADD_FAILURE() << "pixel " << i << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a);
        }
    }
    EXPECT_EQ(0u, wrong);

    // A folder that does not exist: the reason is given and nothing is left behind.
    EXPECT_FALSE(WriteMainDisplayPNG(::testing::TempDir() + "no-such-folder/x.png", error));
    EXPECT_NE(std::string::npos, error.find("No such file")) << error;
    EXPECT_TRUE(player.Terminate());
}
