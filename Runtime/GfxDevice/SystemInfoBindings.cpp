// The native side of VeltoEngine.SystemInfo's graphics getters, bound by full name.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    int32_t SystemInfo_GetGraphicsMemorySize() { return (int32_t)GetGraphicsCaps().videoMemoryMB; }

    managed::String* SystemInfo_GetGraphicsDeviceName() { return managed::StringNew(GetGraphicsCaps().rendererString.c_str()); }

    // The live device decides when there is one. Before that, GetGfxDevice isn't called and the
    // renderer recorded in the caps is returned.
    int32_t SystemInfo_GetGraphicsDeviceType()
    {
        return IsGfxDeviceCreated() ? (int32_t)GetGfxDevice().GetRenderer() : (int32_t)GetGraphicsCaps().renderer;
    }

    managed::String* SystemInfo_GetGraphicsDeviceVersion() { return managed::StringNew(GetGraphicsCaps().fixedVersionString.c_str()); }

    int32_t SystemInfo_GetGraphicsShaderLevel() { return GetGraphicsCaps().GetShaderLevel(); }

    // An installed callback has the last word, even when it answers false. The caps value is read
    // only when the callback is null, and there any number above 0 counts as support.
    bool SystemInfo_SupportsMotionVectors()
    {
        const GfxDeviceServices& services = GetGfxDeviceServices();
        return services.supportsMotionVectors != nullptr ? services.supportsMotionVectors() : GetGraphicsCaps().hasMotionVectors > 0;
    }

    bool SystemInfo_SupportsImageEffects() { return GetGraphicsCaps().hasImageEffects; }

    bool SystemInfo_Supports3DTextures() { return GetGraphicsCaps().has3DTextures; }

    // The word holds capability flags, so the compute bit is isolated before it is turned into a
    // bool.
    bool SystemInfo_SupportsComputeShaders() { return (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0; }

    int32_t SystemInfo_SupportedRenderTargetCount() { return GetGraphicsCaps().supportedRenderTargetCount; }

    // Answers false when no usable format can be found: the callback is null, it returns false, or
    // its format lies outside the table.
    bool SystemInfo_HasRenderTextureNative(int32_t renderTextureFormat)
    {
        const GfxDeviceServices& services = GetGfxDeviceServices();
        int linear = 0, srgb = 0;
        if (services.getRenderTextureFormatPair == nullptr || !services.getRenderTextureFormatPair(renderTextureFormat, &linear, &srgb))
            return false;
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The value indexes formatCaps below, so 0, negative numbers and anything from
        // kGraphicsFormatCount up are turned away first.
        if (linear <= 0 || linear >= kGraphicsFormatCount)
            return false;
        // kFormatRenderBit is a bit position and has to be shifted into a mask; a position of 3,
        // say, would test 1u << 3 = 8. The linear format alone decides the result.
        return (caps.formatCaps[linear] & (1u << kFormatRenderBit)) != 0;
    }

    int32_t SystemInfo_GetMaxTextureSize() { return GetGraphicsCaps().maxTextureSize; }

    // The function arrives as an untyped pointer, so the compiler can't compare its signature with
    // the managed declaration. Parameters and return type have to be kept in step by hand.
    void AddSystemInfoCall(const char* name, const void* function) { managed::AddInternalCall(name, function); }
}

// A new getter needs its own entry here. The names are plain strings, so renaming one side alone
// breaks the link without a compile error.
void RegisterSystemInfoBindings()
{
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetGraphicsMemorySize", reinterpret_cast<const void*>(&SystemInfo_GetGraphicsMemorySize));
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetGraphicsDeviceName", reinterpret_cast<const void*>(&SystemInfo_GetGraphicsDeviceName));
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetGraphicsDeviceType", reinterpret_cast<const void*>(&SystemInfo_GetGraphicsDeviceType));
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetGraphicsDeviceVersion", reinterpret_cast<const void*>(&SystemInfo_GetGraphicsDeviceVersion));
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetGraphicsShaderLevel", reinterpret_cast<const void*>(&SystemInfo_GetGraphicsShaderLevel));
    AddSystemInfoCall("VeltoEngine.SystemInfo::SupportsMotionVectors", reinterpret_cast<const void*>(&SystemInfo_SupportsMotionVectors));
    AddSystemInfoCall("VeltoEngine.SystemInfo::SupportsImageEffects", reinterpret_cast<const void*>(&SystemInfo_SupportsImageEffects));
    AddSystemInfoCall("VeltoEngine.SystemInfo::Supports3DTextures", reinterpret_cast<const void*>(&SystemInfo_Supports3DTextures));
    AddSystemInfoCall("VeltoEngine.SystemInfo::SupportsComputeShaders", reinterpret_cast<const void*>(&SystemInfo_SupportsComputeShaders));
    AddSystemInfoCall("VeltoEngine.SystemInfo::SupportedRenderTargetCount", reinterpret_cast<const void*>(&SystemInfo_SupportedRenderTargetCount));
    AddSystemInfoCall("VeltoEngine.SystemInfo::HasRenderTextureNative", reinterpret_cast<const void*>(&SystemInfo_HasRenderTextureNative));
    AddSystemInfoCall("VeltoEngine.SystemInfo::GetMaxTextureSize", reinterpret_cast<const void*>(&SystemInfo_GetMaxTextureSize));
}
