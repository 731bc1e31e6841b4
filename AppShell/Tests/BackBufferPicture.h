#pragma once
// The wired player's back buffer read back whole: 8-bit RGBA texels, rows from the bottom up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"

struct BackBufferPicture
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* Texel(int x, int y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Binds the back buffer and reads all of it (texels the read does not reach keep 0xEE).
inline BackBufferPicture ReadBackBufferPicture()
{
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    BackBufferPicture picture;
    picture.width = device.GetBackBufferColorSurface()->width;
    picture.height = device.GetBackBufferColorSurface()->height;
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height) * 4, 0xEE);
    ImageReference image(picture.width, picture.height, picture.width * 4, kTexFormatRGBA32, picture.pixels.data());
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, picture.width, picture.height, 0, 0));
    return picture;
}
