#include "ManagedApi/CoreModule/RendererApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

void DeclareRendererClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using VeltoEngineInternal::LightmapType;
    DeclareClass<Renderer>(image, "VeltoEngine", "Renderer", ClassOf<Component>());
    auto lightmapType = DeclareEnum<LightmapType>(image, "VeltoEngineInternal", "LightmapType", kClassSealed);
    lightmapType.Constant("StaticLightmap", LightmapType::StaticLightmap, lightmapType.Get());
    lightmapType.Constant("DynamicLightmap", LightmapType::DynamicLightmap, lightmapType.Get());
}
