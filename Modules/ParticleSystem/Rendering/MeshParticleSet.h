#pragma once
// The parts of the mesh particle set the geometry set-up, the renderer and the draws share: which
// meshes the mesh writers can read, whether a renderer has a first mesh to draw, the size of a
// particle's instance record, and the release of the set's mesh references.
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

class Mesh;

// Whether the writers can read the mesh's channels: position and normal as three floats, tangent as
// four, texture coordinates as two, colour as four bytes (absent channels are fine).
[[nodiscard]] bool MeshParticleMeshIsReadable(const Mesh& mesh);
// Whether the first resolved mesh exists and holds vertices.
[[nodiscard]] bool MeshParticleFirstMeshUsable(const ParticleRendererSettings& settings);
// Bytes of one particle's instance record for the active list: 48 for the placement, 4 for the
// colour, nothing for what the mesh supplies (normals, tangents, texture coordinates), the stream's
// bytes for every other stream; those last are customBytes. An id above 44 is reported (with the
// context object) and adds nothing.
uint32_t ComputeMeshParticleInstanceStride(const uint8_t* activeStreams, uint32_t& customBytes, int32_t contextInstanceID);
// Drops the references the set's meshes' draw data hold.
void ReleaseMeshParticleSet(MeshParticleSet& set);
