#pragma once
// The managed textures: Texture's sampling settings and sizes, Texture2D and Texture3D (creation,
// pixel access, apply, reading from the render target, atlas packing) and ImageConversion (PNG and
// JPEG loading, PNG encoding). Pixels, sizes and settings live in the native texture; each member
// that needs it reaches the engine through its internal call by full name. Writes and uploads check
// readability first and raise the not-readable exception naming the texture.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class Texture2D : public Texture
    {
    };
    class Texture3D : public Texture
    {
    };

    // The format a texture gets when none is asked for: 32-bit RGBA, a byte a channel.
    constexpr int32_t kDefaultTextureFormat = 4;

    // ---- Texture ----
    int32_t Texture_get_width(Texture* self);
    void Texture_set_width(Texture* self, int32_t value);  // System.NotImplementedException
    int32_t Texture_get_height(Texture* self);
    void Texture_set_height(Texture* self, int32_t value);  // System.NotImplementedException
    int32_t Texture_get_wrapMode(Texture* self);
    void Texture_set_wrapMode(Texture* self, int32_t value);
    int32_t Texture_get_filterMode(Texture* self);
    void Texture_set_filterMode(Texture* self, int32_t value);
    void Texture_set_anisoLevel(Texture* self, int32_t value);
    Vector2 Texture_get_texelSize(Texture* self);

    // ---- Texture2D ----
    // Creation raises VeltoEngine.VeltoException when the engine refuses the parameters.
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height);
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain);
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain, bool linear);
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain, bool linear, intptr_t nativeTexture);
    Texture2D* Texture2D_New(int32_t width, int32_t height);
    int32_t Texture2D_get_mipmapCount(Texture2D* self);
    int32_t Texture2D_get_format(Texture2D* self);
    Texture2D* Texture2D_get_whiteTexture();
    bool Texture2D_IsReadable(Texture2D* self);
    managed::Array* Texture2D_GetPixels(Texture2D* self);
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t miplevel);
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight);
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    managed::Array* Texture2D_GetPixels32(Texture2D* self);
    managed::Array* Texture2D_GetPixels32(Texture2D* self, int32_t miplevel);
    void Texture2D_SetPixels(Texture2D* self, managed::Array* colors);
    void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, managed::Array* colors);
    void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, managed::Array* colors, int32_t miplevel);
    void Texture2D_SetPixel(Texture2D* self, int32_t x, int32_t y, Color color);
    Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v);
    void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY);
    void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps);
    void Texture2D_Apply(Texture2D* self);
    void Texture2D_Apply(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable);
    managed::Array* Texture2D_PackTextures(Texture2D* self, managed::Array* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable);

    // ---- Texture3D ----
    void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipChain);
    bool Texture3D_IsReadable(Texture3D* self);
    void Texture3D_SetPixels(Texture3D* self, managed::Array* colors);
    void Texture3D_SetPixels(Texture3D* self, managed::Array* colors, int32_t miplevel);
    void Texture3D_Apply(Texture3D* self);
    void Texture3D_Apply(Texture3D* self, bool updateMipmaps, bool makeNoLongerReadable);

    // ---- ImageConversion ----
    managed::Array* ImageConversion_EncodeToPNG(Texture2D* texture);
    bool ImageConversion_LoadImage(Texture2D* texture, managed::Array* data);
    bool ImageConversion_LoadImage(Texture2D* texture, managed::Array* data, bool markNonReadable);
}

// Adds the texture members and classes and ImageConversion to "VeltoEngine.CoreModule.dll" (run by
// RegisterCoreModuleImage, after the engine objects and value types).
void DeclareTextureClasses(managed::Image* image);
