#pragma once
// Copies that framebuffer blits cannot do: a full-screen triangle sampling one texture into the
// current target, optionally converting linear colour to sRGB or forcing alpha to 1. Prepared once
// with its choice, then used for any texture.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

struct BlitterGLES
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t textureLocation = -1;
    int32_t uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

    // Builds the program and buffers on the first call; later calls only answer whether a program
    // exists (their arguments are ignored).
    bool Prepare(GfxDevice& device, bool keepAlpha, bool convertToSRGB);
    // The texture of the id over the whole current viewport.
    void Blit(GfxDevice& device, TextureID texture);
    void BlitWithTransform(GfxDevice& device, TextureID texture, const float uvOffsetAndScale[4]);
    // A source rectangle of the texture into the destination viewport; viewport and scissor are put back.
    void BlitRegion(GfxDevice& device, int textureWidth, int textureHeight, TextureID texture, int x, int y, int width, int height,
                    const RectInt& destination);
    // Draws the GL texture of the given target into the current target, its coordinates scaled and
    // offset (x, y offset; z, w scale).
    void BlitGLTexture(GfxDevice& device, uint32_t glTexture, uint32_t target, const float uvOffsetAndScale[4]);
    // Deletes the GL objects and clears the record (the state objects belong to the device).
    void Release();
};

// The shader sources of a context level and choice.
void GetBlitterSourcesGLES(int level, bool keepAlpha, bool convertToSRGB, char* vertex, size_t vertexSize, char* fragment, size_t fragmentSize);
