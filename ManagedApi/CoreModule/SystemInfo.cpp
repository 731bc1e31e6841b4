#include "ManagedApi/CoreModule/SystemInfo.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    int32_t SystemInfo_get_graphicsMemorySize()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetGraphicsMemorySize()"};
        return CallInternal<int32_t()>(slot);
    }

    managed::String* SystemInfo_get_graphicsDeviceName()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetGraphicsDeviceName()"};
        return CallInternal<managed::String*()>(slot);
    }

    int32_t SystemInfo_get_graphicsDeviceType()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetGraphicsDeviceType()"};
        return CallInternal<int32_t()>(slot);
    }

    managed::String* SystemInfo_get_graphicsDeviceVersion()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetGraphicsDeviceVersion()"};
        return CallInternal<managed::String*()>(slot);
    }

    int32_t SystemInfo_get_graphicsShaderLevel()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetGraphicsShaderLevel()"};
        return CallInternal<int32_t()>(slot);
    }

    bool SystemInfo_get_supportsMotionVectors()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::SupportsMotionVectors()"};
        return CallInternal<bool()>(slot);
    }

    bool SystemInfo_get_supportsImageEffects()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::SupportsImageEffects()"};
        return CallInternal<bool()>(slot);
    }

    bool SystemInfo_get_supportsComputeShaders()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::SupportsComputeShaders()"};
        return CallInternal<bool()>(slot);
    }

    int32_t SystemInfo_get_supportedRenderTargetCount()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::SupportedRenderTargetCount()"};
        return CallInternal<int32_t()>(slot);
    }

    bool SystemInfo_SupportsRenderTextureFormat(int32_t format)
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::HasRenderTextureNative(VeltoEngine.RenderTextureFormat)"};
        return CallInternal<bool(int32_t)>(slot, format);
    }

    int32_t SystemInfo_get_maxTextureSize()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetMaxTextureSize()"};
        return CallInternal<int32_t()>(slot);
    }

    int32_t QualitySettings_GetQualityLevel()
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::GetQualityLevel()"};
        return CallInternal<int32_t()>(slot);
    }

    void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)"};
        CallInternal<void(int32_t, bool)>(slot, index, applyExpensiveChanges);
    }
}

void DeclareSystemInfoClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    auto info = DeclareDerivedClass(image, "VeltoEngine", "SystemInfo", systemObject, kClassPublic | kClassSealed);
    info.Method<&SystemInfo_get_graphicsMemorySize>("get_graphicsMemorySize");
    info.Method<&SystemInfo_get_graphicsDeviceName>("get_graphicsDeviceName");
    info.Method<&SystemInfo_get_graphicsDeviceType>("get_graphicsDeviceType");
    info.Method<&SystemInfo_get_graphicsDeviceVersion>("get_graphicsDeviceVersion");
    info.Method<&SystemInfo_get_graphicsShaderLevel>("get_graphicsShaderLevel");
    info.Method<&SystemInfo_get_supportsMotionVectors>("get_supportsMotionVectors");
    info.Method<&SystemInfo_get_supportsImageEffects>("get_supportsImageEffects");
    info.Method<&SystemInfo_get_supportsComputeShaders>("get_supportsComputeShaders");
    info.Method<&SystemInfo_get_supportedRenderTargetCount>("get_supportedRenderTargetCount");
    info.Method<&SystemInfo_SupportsRenderTextureFormat>("SupportsRenderTextureFormat");
    info.Method<&SystemInfo_get_maxTextureSize>("get_maxTextureSize");

    auto quality = DeclareDerivedClass(image, "VeltoEngine", "QualitySettings", systemObject, kClassPublic | kClassSealed);
    quality.Method<&QualitySettings_GetQualityLevel>("GetQualityLevel");
    quality.Method<&QualitySettings_SetQualityLevel>("SetQualityLevel");
}
