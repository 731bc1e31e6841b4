#pragma once
// VeltoEngine.SystemInfo (the graphics device's capabilities) and VeltoEngine.QualitySettings (the
// quality level) of the core module; each member reaches the engine through its internal call.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

void DeclareSystemInfoClasses(managed::Image* image);

namespace VeltoEngine
{
    int32_t SystemInfo_get_graphicsMemorySize();
    managed::String* SystemInfo_get_graphicsDeviceName();
    int32_t SystemInfo_get_graphicsDeviceType();
    managed::String* SystemInfo_get_graphicsDeviceVersion();
    int32_t SystemInfo_get_graphicsShaderLevel();
    bool SystemInfo_get_supportsMotionVectors();
    bool SystemInfo_get_supportsImageEffects();
    bool SystemInfo_get_supportsComputeShaders();
    int32_t SystemInfo_get_supportedRenderTargetCount();
    bool SystemInfo_SupportsRenderTextureFormat(int32_t format);
    int32_t SystemInfo_get_maxTextureSize();

    int32_t QualitySettings_GetQualityLevel();
    void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
}
