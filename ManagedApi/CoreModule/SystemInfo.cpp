#include "ManagedApi/CoreModule/SystemInfo.h"

#include <utility>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    managed::String* SystemInfo_get_operatingSystem()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetOperatingSystem()"};
        return CallInternal<managed::String*()>(slot);
    }

    int32_t SystemInfo_get_operatingSystemFamily()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetOperatingSystemFamily()"};
        return CallInternal<int32_t()>(slot);
    }

    int32_t SystemInfo_get_systemMemorySize()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetPhysicalMemoryMB()"};
        return CallInternal<int32_t()>(slot);
    }

    managed::String* SystemInfo_get_deviceUniqueIdentifier()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetDeviceUniqueIdentifier()"};
        return CallInternal<managed::String*()>(slot);
    }

    managed::String* SystemInfo_get_deviceName()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetDeviceName()"};
        return CallInternal<managed::String*()>(slot);
    }

    managed::String* SystemInfo_get_deviceModel()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetDeviceModel()"};
        return CallInternal<managed::String*()>(slot);
    }

    bool SystemInfo_get_supportsGyroscope()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::IsGyroAvailable()"};
        return CallInternal<bool()>(slot);
    }

    int32_t SystemInfo_get_deviceType()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetDeviceType()"};
        return CallInternal<int32_t()>(slot);
    }

    bool SystemInfo_get_supports3DTextures()
    {
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::Supports3DTextures()"};
        return CallInternal<bool()>(slot);
    }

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

    bool SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat format)
    {
        // The class library's membership test on the boxed value, as managed code asks it.
        static managed::Method* isDefined = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "Enum"), "IsDefined", 2);
        void* args[] = {managed::ClassGetSystemType(managed::ClassOf<RenderTextureFormat>()),
                        managed::ValueBox(managed::ClassOf<RenderTextureFormat>(), &format)};
        managed::Object* defined = managed::RuntimeInvoke(isDefined, nullptr, args, nullptr);
        if (!*static_cast<bool*>(managed::ObjectUnbox(defined)))
            managed::RaiseException(managed::ExceptionNewArgument("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat", "format"));
        static InternalCallSlot slot{"VeltoEngine.SystemInfo::HasRenderTextureNative(VeltoEngine.RenderTextureFormat)"};
        return CallInternal<bool(int32_t)>(slot, static_cast<int32_t>(format));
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
    auto format = DeclareEnum<RenderTextureFormat>(image, "VeltoEngine", "RenderTextureFormat");
    const std::pair<const char*, RenderTextureFormat> formats[] = {
        {"ARGB32", RenderTextureFormat::ARGB32}, {"Depth", RenderTextureFormat::Depth}, {"ARGBHalf", RenderTextureFormat::ARGBHalf},
        {"Shadowmap", RenderTextureFormat::Shadowmap}, {"RGB565", RenderTextureFormat::RGB565}, {"ARGB4444", RenderTextureFormat::ARGB4444},
        {"ARGB1555", RenderTextureFormat::ARGB1555}, {"Default", RenderTextureFormat::Default}, {"ARGB2101010", RenderTextureFormat::ARGB2101010},
        {"DefaultHDR", RenderTextureFormat::DefaultHDR}, {"ARGB64", RenderTextureFormat::ARGB64}, {"ARGBFloat", RenderTextureFormat::ARGBFloat},
        {"RGFloat", RenderTextureFormat::RGFloat}, {"RGHalf", RenderTextureFormat::RGHalf}, {"RFloat", RenderTextureFormat::RFloat},
        {"RHalf", RenderTextureFormat::RHalf}, {"R8", RenderTextureFormat::R8}, {"ARGBInt", RenderTextureFormat::ARGBInt},
        {"RGInt", RenderTextureFormat::RGInt}, {"RInt", RenderTextureFormat::RInt}, {"BGRA32", RenderTextureFormat::BGRA32},
        {"RGB111110Float", RenderTextureFormat::RGB111110Float}, {"RG32", RenderTextureFormat::RG32},
        {"RGBAUShort", RenderTextureFormat::RGBAUShort}, {"RG16", RenderTextureFormat::RG16},
        {"BGRA10101010_XR", RenderTextureFormat::BGRA10101010_XR}, {"BGR101010_XR", RenderTextureFormat::BGR101010_XR},
    };
    for (const auto& [name, value] : formats)
        format.Constant(name, value, format.Get());

    auto info = DeclareDerivedClass(image, "VeltoEngine", "SystemInfo", systemObject, kClassPublic | kClassSealed);
    info.Method<&SystemInfo_get_operatingSystem>("get_operatingSystem");
    info.Method<&SystemInfo_get_operatingSystemFamily>("get_operatingSystemFamily");
    info.Method<&SystemInfo_get_systemMemorySize>("get_systemMemorySize");
    info.Method<&SystemInfo_get_deviceUniqueIdentifier>("get_deviceUniqueIdentifier");
    info.Method<&SystemInfo_get_deviceName>("get_deviceName");
    info.Method<&SystemInfo_get_deviceModel>("get_deviceModel");
    info.Method<&SystemInfo_get_supportsGyroscope>("get_supportsGyroscope");
    info.Method<&SystemInfo_get_deviceType>("get_deviceType");
    info.Method<&SystemInfo_get_supports3DTextures>("get_supports3DTextures");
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
