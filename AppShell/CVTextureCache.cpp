/*
 * Makes, flushes and fills video texture caches through one set of functions, choosing the Metal
 * or OpenGL ES call each time from the selected rendering API. A cache comes first, then a pixel
 * buffer, then a texture over that buffer from that cache. The API must stay the same for a
 * cache's whole life, because the choice is not stored with it.
 */
#include "AppShell/CVTextureCache.h"

#include <cstdio>

#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "Platform/EGL/EGLShell.h"

namespace
{
    // Value 4 selects the Metal calls; every other value takes the OpenGL ES branch.
    bool MetalChosen() { return GetSelectedRenderingAPI() == 4; }
}

CVTextureCacheRef NewCVTextureCache()
{
    CVTextureCacheRef cache = nullptr;
    const CVReturn status = MetalChosen() ? CVMetalTextureCacheCreate(VeltoGetMetalDevice().get(), &cache)
                                          : CVOpenGLESTextureCacheCreate(VeltoGetEAGLContext(), &cache);
    if (status != kCVReturnSuccess)
    {
        // The same text is printed for both APIs, so only the status number tells what went wrong.
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d", int(status));
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(CVTextureCacheRef cache)
{
    if (MetalChosen())
        CVMetalTextureCacheFlush(cache, 0);
    else
        CVOpenGLESTextureCacheFlush(cache, 0);
}

CVTextureRef NewTextureFromCVImage(CVTextureCacheRef cache, CVPixelBufferRef image, int width, int height)
{
    CVTextureRef texture = nullptr;
    const CVReturn status =
        MetalChosen() ? CVMetalTextureCacheCreateTextureFromImage(cache, image, mtl::kPixelFormatBGRA8Unorm, width, height, 0, &texture)
                      : CVOpenGLESTextureCacheCreateTextureFromImage(cache, image, 0x0DE1, 0x1908, width, height, 0x80E1, 0x1401, 0, &texture);
    if (status != kCVReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", int(status));
        return nullptr;
    }
    return texture;
}

CVPixelBufferRef NewCVPixelBuffer(int width, int height)
{
    CVPixelBufferRef buffer = nullptr;
    (void)CVPixelBufferCreate(width, height, 0x42475241u, MetalChosen(), &buffer);  // null on failure
    return buffer;
}

CVTextureRef NewCVTextureWithPixelBuffer(CVTextureCacheRef cache, int width, int height, CVPixelBufferRef* buffer)
{
    CVPixelBufferRef made = NewCVPixelBuffer(width, height);
    // Written before the texture is made, so the caller receives the buffer even when the texture
    // fails.
    if (buffer != nullptr)
        *buffer = made;
    return NewTextureFromCVImage(cache, made, width, height);
}
