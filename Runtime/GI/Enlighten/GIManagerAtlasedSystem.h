#pragma once
// The engine's kind of GI kit system: a kit CPU system that knows the atlas textures it writes into.
// Every system the engine's update manager makes is one. It holds one reference on its atlas's
// texture set and owns its two output textures; the kit destroys it on its worker.
#include "Platform/GIKit/KitRuntime.h"

struct AtlasTextureSet;
class VeltoGPUTexture;

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    ~AtlasedSystem() override;
    // The kit's solve through the first solution space; a rewrite marks both outputs for upload, and
    // each output valid when the solution space holds a complete solution for it.
    bool Solve(const Enlighten::SolveContext& context) override;

    AtlasTextureSet* textures = nullptr;              // shared, use-counted; null without an atlas
    VeltoGPUTexture* outputs[2] = {nullptr, nullptr};  // 0 irradiance, 1 directionality; owned
};
