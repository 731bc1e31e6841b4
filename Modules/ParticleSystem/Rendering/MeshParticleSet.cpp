// The mesh particle set of one camera pass: which of a Mesh-mode renderer's meshes are drawn and
// with which index lists, how many vertices and indices the pass's particles take within the index
// format's limit, and, drawn instanced, how many particles chose each mesh, the size of a particle's
// instance record and the renderer's instance buffer. Also the check that keeps meshes the mesh
// writers cannot read out of the renderer's resolved meshes.
#include "Modules/ParticleSystem/Rendering/MeshParticleSet.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleChoice.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Material/ComputeShader.h"

namespace
{
    // Both limits are tested with >=, so a pass stays below them: with 16-bit indices the total is
    // at most 65534 vertices.
    constexpr uint32_t kMeshSetLimit16 = 0xFFFFu;
    constexpr uint32_t kMeshSetLimit32 = 0xFFFFFFFFu;
    constexpr uint32_t kMeshSetPlacementBytes = 48;  // a 3 x 4 float matrix
    constexpr uint32_t kMeshSetColorBytes = 4;

    // A present channel is read as `components` values of `componentBytes` each; anything else
    // would be misread and can run past the end of its stream.
    bool MeshSetChannelReadable(const VertexData& vertices, int channel, uint32_t format, uint32_t components)
    {
        const ChannelInfo& info = vertices.GetChannel(channel);
        // An absent channel passes because the vertex writers then read a stride-0 default, not
        // the mesh's data.
        if (!info.IsValid())
            return true;
        // The format must match exactly, but surplus components are harmless: the reader takes the
        // first ones and steps by the stream's stride.
        return info.format == format && info.GetDimension() >= components;
    }

    uint32_t MeshSetVertexCount(const MeshParticleSetMesh& mesh)
    {
        // Draw data without a shared mesh counts as 0 vertices, so it uses up none of the budget.
        return mesh.drawData.sharedMesh != nullptr ? mesh.drawData.sharedMesh->m_VertexData.GetVertexCount() : 0u;
    }
}

bool MeshParticleMeshIsReadable(const Mesh& mesh)
{
    const VertexData& vertices = mesh.GetVertexData();
    if (!MeshSetChannelReadable(vertices, kShaderChannelVertex, kChannelFormatFloat, 3) ||
        !MeshSetChannelReadable(vertices, kShaderChannelNormal, kChannelFormatFloat, 3) ||
        !MeshSetChannelReadable(vertices, kShaderChannelTangent, kChannelFormatFloat, 4))
        return false;
    const ChannelInfo& color = vertices.GetChannel(kShaderChannelColor);
    if (color.IsValid() && color.GetSize() != 4)
        return false;
    for (int set = 0; set < 8; ++set)
        if (!MeshSetChannelReadable(vertices, kShaderChannelTexCoord0 + set, kChannelFormatFloat, 2))
            return false;
    return true;
}

bool MeshParticleFirstMeshUsable(const ParticleRendererSettings& settings)
{
    const Mesh* mesh = settings.m_Meshes[0];
    // The same three conditions end the slot loop in PrepareMeshParticleSet, so true here means
    // that loop accepts at least one mesh.
    return mesh != nullptr && mesh->GetVertexCount() != 0 && mesh->GetVertexData().GetDataPtr() != nullptr;
}

uint32_t ComputeMeshParticleInstanceStride(const uint8_t* activeStreams, uint32_t& customBytes, int32_t contextInstanceID)
{
    uint32_t stride = 0;
    customBytes = 0;
    // The list ends at the end marker or at the maximum length, whichever comes first, so a full
    // list needs no marker.
    for (int i = 0; i < kMaxParticleVertexStreams && activeStreams[i] != kParticleStreamEnd; ++i)
    {
        const uint32_t id = activeStreams[i];
        // Testing the id first keeps unknown values away from the size lookup at the end of the
        // loop.
        if (id > kParticleStreamNoiseStepX + 2)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, contextInstanceID, "Unexpected Particle System vertex stream (%d)", int(id));
            continue;
        }
        if (id == kParticleStreamPosition)
            stride += kMeshSetPlacementBytes;
        else if (id == kParticleStreamColor)
            stride += kMeshSetColorBytes;
        // The mesh brings its own normals, tangents and texture coordinates.
        else if (id == kParticleStreamNormal || id == kParticleStreamTangent || (id >= kParticleStreamTexCoord0 && id <= kParticleStreamTexCoord3))
            continue;
        else
        {
            // Only these bytes go into both totals. Position, colour and one 12-byte stream give a
            // stride of 48 + 4 + 12 = 64 and customBytes of 12.
            const uint32_t bytes = ParticleVertexStreamBytes(id);
            stride += bytes;
            customBytes += bytes;
        }
    }
    return stride;
}

bool ParticleSystemRenderer::PrepareMeshParticleSet(MeshParticleSet& set, ParticleSystem& system, const ParticleRenderContext& context,
                                                     ParticleRendererSettings& settings)
{
    // The meshes in slot order while each has vertices, at most four.
    set.meshCount = 0;
    // The loop stops at the first unusable slot instead of skipping it, so set.meshes[k] always
    // matches settings.m_Meshes[k]. With slot 1 empty, a mesh in slot 2 is not drawn.
    for (uint32_t k = 0; k < 4; ++k)
    {
        Mesh* mesh = settings.m_Meshes[k];
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetDataPtr() == nullptr)
            break;
        MeshParticleSetMesh& entry = set.meshes[k];
        entry = MeshParticleSetMesh();
        entry.drawData.Init(*mesh, nullptr, GetInstanceID(), nullptr, nullptr);
        entry.instanceCount = 0;
        // The count rises only once the entry's draw data is set up, because
        // ReleaseMeshParticleSet uses it to decide which entries to release.
        ++set.meshCount;
    }
    set.vertexCount = 0;
    set.indexCount = 0;
    set.outputIndexFormat = 0;
    if (set.instanced != 0)
    {
        // The instanced path leaves the vertex and index totals at zero and returns true whatever
        // the index format.
        PrepareInstancing(set, system, context, settings);
        return true;
    }

    const ParticleStore& store = system.GetStore();
    const size_t particleCount = store.GetParticleCount();
    const bool wideIndices = GetGraphicsCaps().features.has32BitIndices;
    for (uint32_t k = 0; k < set.meshCount; ++k)
    {
        MeshParticleSetMesh& entry = set.meshes[k];
        const dynamic_array<uint32_t>& converted = m_MeshIndexLists[k];
        const SharedMeshData& shared = *entry.drawData.sharedMesh;
        // A converted list replaces the mesh's own index buffer and is always 32-bit.
        if (!converted.empty())
        {
            entry.indexData = converted.data();
            entry.indexCount = uint32_t(converted.size());
            entry.sourceIndexFormat = 1;
        }
        else
        {
            entry.sourceIndexFormat = shared.m_IndexFormat == kIndexFormat32 ? 1u : 0u;
            entry.indexData = shared.m_IndexBuffer.data();
            // The buffer size is in bytes: 600 bytes are 300 indices of 16 bits or 150 of 32 bits.
            entry.indexCount = uint32_t(shared.m_IndexBuffer.size() / (entry.sourceIndexFormat == 1 ? 4 : 2));
        }
        // Once one mesh asks for 32-bit output the choice stands for the whole set, since all its
        // meshes share one output format.
        if (set.outputIndexFormat == 0)
        {
            set.outputIndexFormat = entry.sourceIndexFormat;
            // Each mesh is tested as if every particle had chosen it, so a mixed set that stays
            // 16-bit also fits. A 100-vertex mesh keeps 16-bit indices at 655 particles (65500)
            // and switches at 656 (65600). The 64-bit product cannot wrap.
            if (!converted.empty() || (wideIndices && uint64_t(MeshSetVertexCount(entry)) * particleCount >= 65536))
                set.outputIndexFormat = 1;
        }
    }

    // The budget: particles in store order, each taking its mesh's vertices and indices, until one
    // would reach the limit.
    const uint32_t limit = wideIndices ? kMeshSetLimit32 : kMeshSetLimit16;
    uint64_t vertices = 0, indices = 0;
    bool stopped = false;
    for (size_t i = 0; i < particleCount; ++i)
    {
        // A single mesh skips the hash. With no meshes the choice is -1 for every particle, so
        // set.meshes is never indexed and the totals stay zero.
        const int m = set.meshCount == 1 ? 0 : MeshParticleChoice(store.randomSeed[i], set.meshCount);
        if (m < 0)
            continue;
        const MeshParticleSetMesh& entry = set.meshes[m];
        const uint64_t next = vertices + MeshSetVertexCount(entry);
        // Particles are taken whole. Under the 16-bit limit a 1000-vertex mesh fits 65 times, as
        // the 66th would make 66000. The walk ends there even if a later particle's smaller mesh
        // would fit, so the counted particles come from an unbroken run at the start of the store.
        if (next >= limit)
        {
            stopped = true;
            break;
        }
        vertices = next;
        indices += entry.indexCount;
    }
    set.vertexCount = uint32_t(vertices);
    // The budget limits vertices only, so the index sum can pass 32 bits; clamping keeps the cast
    // from wrapping to a small count.
    set.indexCount = uint32_t(std::min<uint64_t>(indices, kMeshSetLimit32));
    if (stopped && vertices != 0)
    {
        // This figure is an estimate that treats every particle as drawing mesh 0. In a mixed set
        // it can fall below the 16-bit limit, so it is raised to 65536 to keep the message
        // consistent.
        uint64_t asked = uint64_t(MeshSetVertexCount(set.meshes[0])) * particleCount;
        if (limit == kMeshSetLimit16)
            asked = std::max<uint64_t>(asked, 65536);
        // The limit is printed unsigned: the 32-bit limit is not a signed number.
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, GetInstanceID(),
                             "Mesh particle system has too many vertices - some particles will be ignored (%llu exceeds limit of %u)",
                             static_cast<unsigned long long>(asked), limit);
    }
    // False means the set needs 32-bit output on a device without it, through a wide source mesh
    // or a converted list. The mesh entries are filled in by then and still need releasing.
    return !(set.outputIndexFormat == 1 && !wideIndices);
}

void ParticleSystemRenderer::PrepareInstancing(MeshParticleSet& set, ParticleSystem& system, const ParticleRenderContext& context,
                                               ParticleRendererSettings& settings)
{
    const ParticleStore& store = system.GetStore();
    const size_t particleCount = store.GetParticleCount();
    if (set.meshCount == 1)
        set.meshes[0].instanceCount = uint32_t(particleCount);
    else if (set.meshCount > 1)
        for (size_t i = 0; i < particleCount; ++i)
        {
            const int m = MeshParticleChoice(store.randomSeed[i], set.meshCount);
            // Particles whose value falls in no interval are counted for no mesh, so the counts
            // can add up to less than the particle count.
            if (m >= 0)
                ++set.meshes[m].instanceCount;
        }

    uint32_t customBytes = 0;
    const uint32_t stride = ComputeMeshParticleInstanceStride(settings.m_ActiveVertexStreams, customBytes, GetInstanceID());
    // The buffer is kept while it holds every particle's record of this stride.
    ComputeBuffer*& buffer = m_RenderData.instanceBuffer;
    // A larger buffer is kept: one of 100 records still serves 60 particles, while 101 particles
    // or another stride replace it.
    if (buffer != nullptr && (buffer->GetCount() < particleCount || buffer->GetStride() != stride))
    {
        VELTO_DELETE(buffer, kMemParticles);
        buffer = nullptr;
    }
    if (buffer == nullptr)
        buffer = VELTO_NEW(ComputeBuffer, kMemParticles, uint64_t(particleCount), uint64_t(stride), 0);
    // The set reports the stride of the buffer itself, falling back to the computed one if there
    // is no buffer.
    set.instanceStride = buffer != nullptr ? uint32_t(buffer->GetStride()) : stride;
    settings.m_StreamBytes = uint16_t(customBytes);

    const Mesh* first = set.meshCount > 0 ? settings.m_Meshes[0] : nullptr;
    set.firstMeshHasColors = first != nullptr && first->GetVertexData().GetChannel(kShaderChannelColor).GetDimension() != 0 ? 1 : 0;

    const ParticleModuleBlock& modules = system.GetModules();
    if (modules.uv.enabled && (context.sheetWord & kParticleSheetActiveBit) != 0)
    {
        // Bit 24 is the sheet word's mask bit for UV set 0, the same mask MeshVertexSheetMoves
        // reads. Without a UV stream there is nothing to move.
        const bool firstSetMoves = settings.m_UVStreamCount >= 1 && (context.sheetWord & (1u << 24)) != 0;
        set.uvShift[0] = firstSetMoves ? 1.0f : 0.0f;
        // The low 12 bits hold the number of tiles across the sheet.
        set.uvShift[1] = float(context.sheetWord & 0xFFFu);
        set.uvShift[2] = context.invTilesX;
        set.uvShift[3] = context.invTilesY;
    }
    else
    {
        // Without an active sheet these values are neutral: no shift, one column and full-size
        // tiles.
        set.uvShift[0] = 0.0f;
        set.uvShift[1] = 1.0f;
        set.uvShift[2] = 1.0f;
        set.uvShift[3] = 1.0f;
    }
}

void ReleaseMeshParticleSet(MeshParticleSet& set)
{
    // Only the entries counted by PrepareMeshParticleSet are released; the second test keeps the
    // index inside the four slots.
    for (uint32_t k = 0; k < set.meshCount && k < 4; ++k)
        set.meshes[k].drawData.Release();
}
