#pragma once
// The shell's texture caches over video buffers, for the display surface's buffer-backed target and
// for video frames: each function takes the flavour of the rendering API chosen at launch (Metal or
// OpenGL ES). This platform's video-buffer layer makes none: the creations print their error and
// answer null, and the callers fall back.
#include <cstdint>

#include "Platform/CoreVideo/CoreVideo.h"

// Null on failure, after printing "Error at CVOpenGLESTextureCacheCreate: %d" (no line end).
CVTextureCacheRef NewCVTextureCache();
void FlushCVTextureCache(CVTextureCacheRef cache);
// Null on failure, after printing "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d".
CVTextureRef NewTextureFromCVImage(CVTextureCacheRef cache, CVPixelBufferRef image, int width, int height);
// A 'BGRA' buffer compatible with the chosen API; null on failure.
CVPixelBufferRef NewCVPixelBuffer(int width, int height);
// A new buffer (written to buffer, null on failure) and a texture over it from the cache.
CVTextureRef NewCVTextureWithPixelBuffer(CVTextureCacheRef cache, int width, int height, CVPixelBufferRef* buffer);
