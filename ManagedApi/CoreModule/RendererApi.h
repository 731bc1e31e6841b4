#pragma once
// VeltoEngine.Renderer, the managed face of every component that draws something, and the
// static VeltoEngine.RenderSettings. Both hold nothing: every read and write goes to the engine
// through an internal call; the managed side only passes structures through locals and fills the
// static lightmap type of the conveniences.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    // Derived renderers (mesh, skinned mesh, line, sprite ...) derive their classes from this one.
    class Renderer : public Component
    {
    };
}

namespace VeltoEngineInternal
{
    // Which of a renderer's lightmap slots a call addresses.
    enum class LightmapType : int32_t
    {
        StaticLightmap = 0,
        DynamicLightmap = 1,
    };
}

// Adds Renderer, VeltoEngineInternal.LightmapType and RenderSettings to
// "VeltoEngine.CoreModule.dll", once the material classes are declared; before the mesh classes,
// whose renderer derives from it.
void DeclareRendererClasses(managed::Image* image);
