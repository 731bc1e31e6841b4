#pragma once
// What each vertex stream holds, and the per-particle stream records of custom vertex streams.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

// Bytes a stream takes in a vertex (0 for an id above 44).
uint32_t ParticleVertexStreamBytes(uint32_t id);

enum
{
    kParticleStreamsHave3DRotation = 1,
};

// Writes the stream record of every particle of the store (particle i at recordBase + i × stride)
// for the list (ids up to its terminator, at most 45) and fills the slot table. With
// callerWritesTexCoords, streams 4 to 7 take no room (the caller writes them itself).
void WriteParticleVertexStreams(const uint8_t* activeStreams, uint8_t* recordBase, size_t recordStride, uint32_t flags,
                                const ParticleRenderContext& context, const ParticleStore& store, const ParticleRenderScratch& scratch,
                                StreamSlotTable& table, bool callerWritesTexCoords);
