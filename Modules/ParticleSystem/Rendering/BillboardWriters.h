#pragma once
// The billboard writers: one complete loop over a job's particles per orientation rule, rotation
// kind and writer set, four particles at a time, writing four vertices per particle slot up to the
// particle count raised to a multiple of four.
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

// One vertex of the standard layout (custom vertex streams off): the stream list 0, 1, 3, 4.
struct BillboardVertex
{
    float position[3];
    float normal[3];
    uint32_t color;  // RGBA32
    float uv[2];
};
static_assert(sizeof(BillboardVertex) == 36, "a standard billboard vertex is 36 bytes");

typedef void BillboardParticleWriterFunction(uint8_t* output, const ParticleRenderContext& context, const ParticleRendererSettings& settings,
                                             const ParticleModuleBlock& modules, const ParticleStore& store, const ParticleRenderScratch& scratch);

// The pivoted set handles a pivot, 3D sizes and sprites; the plain set none of them.
[[nodiscard]] bool UsesPivotedBillboardWriter(const ParticleRendererSettings& settings, const ParticleStore& store, const ParticleRenderContext& context);
// The member for render modes 0 to 3 (null above 3).
BillboardParticleWriterFunction* SelectBillboardParticleWriter(int renderMode, int alignment, bool has3DRotation, bool pivoted);
