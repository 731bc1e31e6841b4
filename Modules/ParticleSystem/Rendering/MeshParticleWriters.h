#pragma once
// The mesh particle writers: every particle of a Mesh-mode renderer becomes a placed copy of one
// of the renderer's meshes. Drawn without instancing, a writer puts a transformed copy of the
// mesh's vertices and its triangle list into the pass's buffers per particle; drawn instanced, it
// writes one instance record per particle. One writer member per mesh mode (the first mesh, or a
// mesh chosen per particle) and alignment keeps the particle loop free of those choices; the vertex
// kernels are split the same way by the prefix streams they write.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

// Where one particle's mesh goes: a vertex v lands at axes[0]·v.x + axes[1]·v.y + axes[2]·v.z +
// origin (world space); the orientation is the same three axes without the particle's size, and
// turns normals, tangents and the velocity stream.
struct MeshParticlePlacement
{
    float axes[3][3];
    float origin[3];
    float orientation[3][3];
};

// The writer of one renderer and pass. Non-instanced, output is the renderer's place in the vertex
// buffer and indexOutput its place in the index buffer; instanced (the set's flag), output is the
// instance buffer and indexOutput is not used.
typedef void MeshParticleWriterFunction(const MeshParticleSet& set, const ParticleRenderContext& context, const ParticleStore& store,
                                        const ParticleRenderScratch& scratch, const ParticleRendererSettings& settings, const ParticleModuleBlock& modules,
                                        uint8_t* output, uint8_t* indexOutput);

// The member for a mesh count (1: the first mesh for every particle; 2 to 4: a mesh per particle)
// and an alignment (4 and above: Velocity); null without meshes.
MeshParticleWriterFunction* SelectMeshParticleWriter(uint32_t meshCount, int32_t alignment);

// Copies a triangle list with every index moved by base into the output width (a 16-bit output
// keeps the low 16 bits) and returns the output advanced past count indices. A list that ends in a
// partial triangle gets its last one or two slots filled with the copy's last written index (base
// when no whole triangle was copied), so those slots only form degenerate triangles.
typedef uint8_t* MeshIndexCopyFunction(const void* source, uint32_t count, uint32_t base, uint8_t* output);
// The copy from a source index format to an output index format (1: 32-bit, else 16-bit).
MeshIndexCopyFunction* SelectMeshIndexCopy(uint32_t sourceFormat, uint32_t outputFormat);

// One mesh's channels as the vertex kernels read them: position (3 floats), normal (3 floats),
// tangent (4 floats), colour (4 bytes) and UV sets 0 to 7 (2 floats). A channel the mesh lacks, or
// holds in another format, reads a stride-0 default: zeros, white for the colour, and for a UV set
// the nearest lower set the mesh has.
struct MeshParticleVertexSource
{
    uint32_t vertexCount = 0;
    const uint8_t* channel[4 + 8] = {};
    uint32_t stride[4 + 8] = {};
};
void PrepareMeshParticleVertexSource(const MeshParticleSetMesh& mesh, MeshParticleVertexSource& source);

// What the vertex kernels share over one writer call.
struct MeshParticleVertexCall
{
    const ParticleRendererSettings* settings = nullptr;
    const ParticleStore* store = nullptr;
    // Custom streams: bytes of a particle's stream record (0 with custom streams off), the record of
    // particle 0 (particle i at records + i × customStride) and where the per-vertex and per-particle
    // values go inside it. Entries 1, 2 and 3 mark the normal, tangent and colour streams as listed
    // (with custom streams off too).
    uint32_t customStride = 0;
    uint8_t* records = nullptr;
    StreamSlotTable slots;
    uint32_t uvSetCount = 0;
    // The sheet kernel's frame positions: the context (sheet word, frame count, 1 / tiles, sprites)
    // and the per-particle frame values.
    const ParticleRenderContext* context = nullptr;
    const float* frames = nullptr;
};

// Writes the source's vertices for particle i with its colour and placement at output and returns
// the output advanced past them. The sheet form also moves the UV sets the sheet word's channel
// mask selects onto the particle's texture-sheet frame.
uint8_t* WriteMeshParticleVertices(const MeshParticleVertexCall& call, const MeshParticleVertexSource& source, uint32_t i, uint32_t color,
                                   const MeshParticlePlacement& placement, uint8_t* output);
uint8_t* WriteMeshParticleVerticesSheet(const MeshParticleVertexCall& call, const MeshParticleVertexSource& source, uint32_t i, uint32_t color,
                                        const MeshParticlePlacement& placement, uint8_t* output);
