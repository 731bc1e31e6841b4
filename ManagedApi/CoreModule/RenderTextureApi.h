#pragma once
// The managed render textures: RenderTexture's constructors (size, depth bits, format and the sRGB
// choice from the read-write mode and the active colour space), the temporary textures of the
// engine's pool (the request built and checked here, the pool native), the active render target,
// the colour and depth buffers and the GPU surfaces; RenderBuffer, the value handing one surface to
// the graphics calls; RenderTextureReadWrite. Each member that needs the engine reaches it through
// its internal call by full name.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RenderPipelineApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"

namespace VeltoEngine
{
    // A colour or depth surface of a render texture: the texture's instance id (0 for none) and the
    // engine's surface (null for none).
    struct RenderBuffer
    {
        int32_t m_RenderTextureInstanceID;
        void* m_BufferPtr;
    };
    static_assert(sizeof(RenderBuffer) == 16);

    // How a render texture converts colours: Default follows the active colour space.
    enum class RenderTextureReadWrite : int32_t
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    };

    // The depth argument of the creating members as the descriptor's index: 0 or less none, 1 to 16
    // the 16-bit buffer, more the 24-bit one.
    int32_t RenderTextureDepthBitsToIndex(int32_t depthBits);

    // ---- RenderTexture: construction ----
    // Creates the native texture (no GPU surfaces yet) and sets width, height, depth bits, format
    // and the sRGB mode (readWrite Default: sRGB exactly when the active colour space is linear).
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, RenderTextureReadWrite readWrite);
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format);
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth);
    // The parameterless constructor: no native texture.
    void RenderTexture_ctor(RenderTexture* self);
    // new RenderTexture(...) from C++: the handle, constructed.
    RenderTexture* RenderTexture_New(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format = RenderTextureFormat::Default,
                                     RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default);

    // ---- RenderTexture: settings ----
    int32_t RenderTexture_get_width(RenderTexture* self);
    void RenderTexture_set_width(RenderTexture* self, int32_t value);
    int32_t RenderTexture_get_height(RenderTexture* self);
    void RenderTexture_set_height(RenderTexture* self, int32_t value);
    // Bits: 0, 16 or 24.
    int32_t RenderTexture_get_depth(RenderTexture* self);
    void RenderTexture_set_depth(RenderTexture* self, int32_t value);
    RenderTextureFormat RenderTexture_get_format(RenderTexture* self);
    void RenderTexture_set_format(RenderTexture* self, RenderTextureFormat value);
    bool RenderTexture_get_sRGB(RenderTexture* self);
    // Accepted and ignored.
    void RenderTexture_set_isPowerOfTwo(RenderTexture* self, bool value);

    // ---- RenderTexture: surfaces and buffers ----
    // Creating the surfaces now: true when they exist afterwards.
    bool RenderTexture_Create(RenderTexture* self);
    void RenderTexture_Release(RenderTexture* self);
    bool RenderTexture_IsCreated(RenderTexture* self);
    // The buffers create the surfaces when missing; a destroyed texture gives instance id 0 and no
    // surface, without an exception.
    RenderBuffer RenderTexture_get_colorBuffer(RenderTexture* self);
    RenderBuffer RenderTexture_get_depthBuffer(RenderTexture* self);

    // ---- RenderTexture: the active target ----
    // Null for the screen; a destroyed texture set active means the screen.
    RenderTexture* RenderTexture_get_active();
    void RenderTexture_set_active(RenderTexture* value);

    // ---- RenderTexture: temporary textures of the pool ----
    // Each request is checked first (System.ArgumentException naming the field; nothing is asked of
    // the pool then) and marked as made from a script, which leaves a new pool texture without
    // surfaces until first use.
    RenderTexture* RenderTexture_GetTemporary(RenderTextureDescriptor desc);
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite);
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format);
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height);
    // The full form behind the overloads: the sRGB bit unless readWrite is Linear (the pool drops it
    // outside linear colour space), the dynamic-scale bit when asked.
    RenderTexture* RenderTexture_GetTemporaryImpl(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                                  int32_t antiAliasing, int32_t memorylessMode, int32_t vrUsage, bool useDynamicScale);
    void RenderTexture_ReleaseTemporary(RenderTexture* temp);
    // The checks of a request, in order: width, height, volume depth above 0; 1, 2, 4 or 8 samples;
    // a depth of 0, 16 or 24 bits.
    void RenderTexture_ValidateRenderTextureDesc(RenderTextureDescriptor desc);
}

// Adds RenderTexture's members, RenderBuffer and RenderTextureReadWrite to
// "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage, after the texture classes and the
// render-texture descriptor).
void DeclareRenderTextureClasses(managed::Image* image);
