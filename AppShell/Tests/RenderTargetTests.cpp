// The player started on the sample bundle as main starts it (no test doubles): after its first frame
// the back buffer is bound, the built-in textures exist and the device's default textures are theirs,
// the bundle's blit copy shader is found; on the headless ES context a cleared render texture reads
// back its colour and the back buffer its own, and a blit copies a texture's four texels into a render
// texture. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    std::vector<uint8_t> ReadActive(GfxDevice& device, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width * height * 4), 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }

    RenderTexture* NewRenderTexture(int size)
    {
        RenderTexture* texture = CreateObjectOfType<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDepthFormat(0);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return texture;
    }
}

TEST(RenderTargetPlayerTest, ThePlayerStartsOnTheBackBufferWithBuiltinTexturesAndBlitsIntoRenderTextures)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        GfxDevice* device = GetRealGfxDevicePointer();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(IsRealGfxDeviceThread());

        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        ASSERT_NE(GetWhiteTexture(), nullptr);
        EXPECT_EQ(GetBuiltinDefaultTextureID(2, 0), int32_t(GetBuiltinTexture("VeltoDefault2D")->GetTextureID().id));
        int32_t (*defaultTexture)(int, int) = GetGfxDeviceServices().getDefaultTextureID;
        ASSERT_NE(defaultTexture, nullptr);
        EXPECT_NE(defaultTexture(2, 0), 0);
        ASSERT_NE(GetBlitMaterial(kBlitCopy), nullptr) << "the bundle's script mapper names \"Hidden/BlitCopy\"";

        // A cleared render texture reads back its colour; the back buffer keeps its own.
        const float black[4] = {0, 0, 0, 1};
        device->Clear(1, black, 1.0f, 0);
        RenderTexture* target = NewRenderTexture(64);
        ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        EXPECT_EQ(RenderTexture::GetActive(0), target);
        const float blue[4] = {0, 0, 1, 1};
        device->Clear(1, blue, 1.0f, 0);
        const std::vector<uint8_t> cleared = ReadActive(*device, 64, 64);
        EXPECT_EQ(std::vector<uint8_t>(cleared.begin(), cleared.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(std::vector<uint8_t>(cleared.end() - 4, cleared.end()), (std::vector<uint8_t>{0, 0, 255, 255}));
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        EXPECT_EQ(ReadActive(*device, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));

        // A 2 x 2 red, green, blue, white texture blitted into a 2 x 2 render texture.
        Texture2D* source = CreateObjectOfType<Texture2D>();
        ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0, 2));
        source->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
        source->SetPixel(0, 1, 0, ColorRGBAf(0, 1, 0, 1));
        source->SetPixel(0, 0, 1, ColorRGBAf(0, 0, 1, 1));
        source->SetPixel(0, 1, 1, ColorRGBAf(1, 1, 1, 1));
        source->GetSettingsForWrite().m_FilterMode = 0;
        source->Apply(false, false);
        RenderTexture* copy = NewRenderTexture(2);
        ASSERT_NE(GetGlobalPassContext(), nullptr);
        BlitTexture(*GetGlobalPassContext(), source, copy, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        ASSERT_TRUE(RenderTexture::SetActive(copy, 0, -1, 0, 0));
        EXPECT_EQ(ReadActive(*device, 2, 2), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));

        DeleteEngineObject(source);
        DeleteEngineObject(copy);
        DeleteEngineObject(target);
        EXPECT_TRUE(player.Terminate());
    });
}
