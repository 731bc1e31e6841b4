#pragma once
// VeltoEngine.SystemInfo (the device and the graphics device's capabilities), its
// VeltoEngine.RenderTextureFormat, and VeltoEngine.QualitySettings (the quality level) of the core
// module; each member reaches the engine through its internal call.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

void DeclareSystemInfoClasses(managed::Image* image);

namespace VeltoEngine
{
    // The render-texture formats scripts name (21 is no format).
    enum class RenderTextureFormat : int32_t
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGB64 = 10,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        RGB111110Float = 22,
        RG32 = 23,
        RGBAUShort = 24,
        RG16 = 25,
        BGRA10101010_XR = 26,
        BGR101010_XR = 27,
    };

    managed::String* SystemInfo_get_operatingSystem();
    int32_t SystemInfo_get_operatingSystemFamily();
    int32_t SystemInfo_get_systemMemorySize();
    managed::String* SystemInfo_get_deviceUniqueIdentifier();
    managed::String* SystemInfo_get_deviceName();
    managed::String* SystemInfo_get_deviceModel();
    bool SystemInfo_get_supportsGyroscope();
    int32_t SystemInfo_get_deviceType();
    bool SystemInfo_get_supports3DTextures();
    int32_t SystemInfo_get_graphicsMemorySize();
    managed::String* SystemInfo_get_graphicsDeviceName();
    int32_t SystemInfo_get_graphicsDeviceType();
    managed::String* SystemInfo_get_graphicsDeviceVersion();
    int32_t SystemInfo_get_graphicsShaderLevel();
    bool SystemInfo_get_supportsMotionVectors();
    bool SystemInfo_get_supportsImageEffects();
    bool SystemInfo_get_supportsComputeShaders();
    int32_t SystemInfo_get_supportedRenderTargetCount();
    // A format outside the enumeration raises ArgumentException without asking the engine.
    bool SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat format);
    int32_t SystemInfo_get_maxTextureSize();

    int32_t QualitySettings_GetQualityLevel();
    void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
}
