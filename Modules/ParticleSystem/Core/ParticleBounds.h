#pragma once
// The box a particle system hands its renderer for culling (kept in the playback state, in
// simulation space), and the small services the renderer and its geometry jobs take from the
// particle core.
#include <cstddef>
#include <cstdint>

class ParticleSystem;
class ParticleStore;
class ParticleModuleBlock;

// Recomputes the state's bounds: measured from the particles, or predicted from the settings for
// a system that fast-forwards in closed form; then the size margin.
void UpdateBounds(ParticleSystem& system);

// Where the renderer's colours go: one RGBA32 per particle, the particle count raised to a multiple
// of four, and optionally one frame per particle for the texture sheet.
struct ParticleRenderColorOutput
{
    uint32_t* colors = nullptr;
    float* frames = nullptr;
};
// Every particle's colour times the colour stages that are on; the texture sheet's frames.
void ComputeRenderColors(const ParticleModuleBlock& modules, const ParticleStore& store, ParticleRenderColorOutput& output);
// (1, 1), or the texture sheet's tile counts when that module is on.
void GetTextureSheetTiles(const ParticleModuleBlock& modules, int32_t& tilesX, int32_t& tilesY);
void EnsureAxisOfRotationForRenderer(ParticleStore& store);
// The bit of the class's transform-change system.
uint64_t ParticleTransformChangeMask();
