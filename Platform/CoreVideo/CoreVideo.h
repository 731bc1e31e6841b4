#pragma once
// The video-buffer and texture-cache functions the shell's surfaces and video frames use. This
// platform has no shared video buffers: every creation fails with a non-zero status and writes null,
// so the callers' fallbacks run; the other functions accept null and do nothing.
#include <cstdint>

using CVReturn = int32_t;
inline constexpr CVReturn kCVReturnSuccess = 0;
// The status of every creation here: the service is not available.
inline constexpr CVReturn kCVReturnUnavailable = -6660;

struct CVObject;
using CVTextureCacheRef = CVObject*;
using CVPixelBufferRef = CVObject*;
using CVTextureRef = CVObject*;

CVReturn CVMetalTextureCacheCreate(void* device, CVTextureCacheRef* cache);
CVReturn CVOpenGLESTextureCacheCreate(intptr_t context, CVTextureCacheRef* cache);
void CVMetalTextureCacheFlush(CVTextureCacheRef cache, uint64_t options);
void CVOpenGLESTextureCacheFlush(CVTextureCacheRef cache, uint64_t options);
CVReturn CVMetalTextureCacheCreateTextureFromImage(CVTextureCacheRef cache, CVPixelBufferRef image, uint32_t pixelFormat, int width,
                                                   int height, int plane, CVTextureRef* texture);
CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(CVTextureCacheRef cache, CVPixelBufferRef image, uint32_t target,
                                                      int32_t internalFormat, int width, int height, uint32_t format, uint32_t type,
                                                      int plane, CVTextureRef* texture);
// 0 and null for a null texture.
uint32_t CVOpenGLESTextureGetName(CVTextureRef texture);
void* CVMetalTextureGetTexture(CVTextureRef texture);
// format: four characters ('BGRA' is 0x42475241); compatibleWithMetal: else with OpenGL ES.
CVReturn CVPixelBufferCreate(int width, int height, uint32_t format, bool compatibleWithMetal, CVPixelBufferRef* buffer);
// Releases any of the objects above; nothing for null.
void CVRelease(CVObject* object);
