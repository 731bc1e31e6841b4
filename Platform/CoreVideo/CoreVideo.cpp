/*
 * Creation calls all go through one helper that clears the caller's handle and returns the
 * unavailable status; the remaining functions ignore their arguments.
 */
#include "Platform/CoreVideo/CoreVideo.h"

namespace
{
    // T is itself a pointer type: the three handle types are all CVObject*, so one helper serves
    // them.
    template<typename T>
    CVReturn Unavailable(T* out)
    {
        // A caller may pass no output pointer and still gets the failure status.
        if (out != nullptr)
            *out = nullptr;
        return kCVReturnUnavailable;
    }
}

CVReturn CVMetalTextureCacheCreate(void*, CVTextureCacheRef* cache) { return Unavailable(cache); }
CVReturn CVOpenGLESTextureCacheCreate(intptr_t, CVTextureCacheRef* cache) { return Unavailable(cache); }
void CVMetalTextureCacheFlush(CVTextureCacheRef, uint64_t) {}
void CVOpenGLESTextureCacheFlush(CVTextureCacheRef, uint64_t) {}

CVReturn CVMetalTextureCacheCreateTextureFromImage(CVTextureCacheRef, CVPixelBufferRef, uint32_t, int, int, int, CVTextureRef* texture)
{
    return Unavailable(texture);
}

CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(CVTextureCacheRef, CVPixelBufferRef, uint32_t, int32_t, int, int, uint32_t, uint32_t, int,
                                                      CVTextureRef* texture)
{
    return Unavailable(texture);
}

uint32_t CVOpenGLESTextureGetName(CVTextureRef) { return 0; }
void* CVMetalTextureGetTexture(CVTextureRef) { return nullptr; }
CVReturn CVPixelBufferCreate(int, int, uint32_t, bool, CVPixelBufferRef* buffer) { return Unavailable(buffer); }
// No creation call here hands out an object, so there is nothing to free.
void CVRelease(CVObject*) {}
