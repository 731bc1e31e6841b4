#pragma once
// What each vertex stream holds, and the per-particle stream records of custom vertex streams.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

struct VertexChannelsInfo;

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

// The derived layout fields of a settings block from its mode, custom-stream choice and lists:
// the active list, stride, stream bytes, UV stream count, noise marks, hash, and the vertex channels
// the list is packed into. firstMesh is the first resolved mesh (Mesh mode); canUseInstancing the
// renderer's instancing answer. Streams that would need a ninth texture-coordinate channel are left
// out of the active list (with an error naming contextInstanceID), so the channels, the stride and
// the records WriteParticleVertexStreams writes for that list agree.
void ComputeParticleVertexLayout(ParticleRendererSettings& settings, const Mesh* firstMesh, bool canUseInstancing, int32_t contextInstanceID,
                                 VertexChannelsInfo& outChannels);
