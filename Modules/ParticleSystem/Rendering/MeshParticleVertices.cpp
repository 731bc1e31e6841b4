// The vertices of one mesh particle: a transformed copy of the mesh's vertices with the particle's
// colour, texture coordinates and stream record. The kernels come in one variant per combination
// of the normal, tangent and colour streams, each with and without the texture sheet, so the vertex
// loop carries no test of the stream list; absent channels are read through stride-0 defaults.
#include "Modules/ParticleSystem/Rendering/MeshParticleWriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
    // Defaults of absent channels: zeros (position, normal, tangent, UV) and white (colour, which
    // leaves the particle colour as it is).
    alignas(16) constexpr uint8_t kMeshVertexZeros[16] = {};
    alignas(4) constexpr uint8_t kMeshVertexWhite[4] = {255, 255, 255, 255};

    constexpr int kMeshVertexUVChannel = 4;  // UV set k is channel 4 + k
    constexpr int kMeshVertexUVSets = 8;
    constexpr int kMeshVertexStreamUVSets = 4;  // TexCoord0 to TexCoord3 in a stream record
    constexpr int kMeshVertexSheetSets = 6;     // sets the sheet word's channel mask can select

    // Whether the kernels may read the channel: present, in the format they read (32-bit floats of at
    // least `components`, or four 1-byte components for the colour), and every vertex's read inside
    // the data block. Anything else reads the default, so a mesh in an unexpected format is never
    // read past its stream.
    bool MeshVertexChannelReadable(const VertexData& data, int channel, uint32_t components, uint32_t vertexCount)
    {
        if (vertexCount == 0 || data.GetDataPtr() == nullptr || !data.HasChannel(channel))
            return false;
        const ChannelInfo& info = data.GetChannel(channel);
        uint32_t readBytes = 0;
        if (channel == kShaderChannelColor)
        {
            if (GetVertexFormatSize(info.format) != 1 || info.GetDimension() != 4)
                return false;
            readBytes = 4;
        }
        else
        {
            if (info.format != kChannelFormatFloat || info.GetDimension() < components)
                return false;
            readBytes = 4 * components;
        }
        const StreamInfo& stream = data.GetStream(info.stream & (kMaxVertexStreams - 1));
        if (vertexCount > 1 && uint32_t(info.offset) + readBytes > stream.stride)
            return false;
        const uint64_t end = uint64_t(stream.offset) + info.offset + uint64_t(vertexCount - 1) * stream.stride + readBytes;
        return end <= data.GetDataSize();
    }

    inline void MeshVertexTurn(const float (&o)[3][3], const float v[3], float out[3])
    {
        for (int c = 0; c < 3; ++c)
            out[c] = o[0][c] * v[0] + o[1][c] * v[1] + o[2][c] * v[2];
    }

    inline uint32_t MeshVertexTint(uint32_t particle, uint32_t mesh)
    {
        uint32_t result = 0;
        for (int b = 0; b < 32; b += 8)
        {
            const uint32_t p = (particle >> b) & 0xFFu, m = (mesh >> b) & 0xFFu;
            result |= ((p * (m + 1u)) >> 8) << b;
        }
        return result;
    }

    // A UV set's move onto the particle's frame: (u, v) → (u·scale.x + offset.x, v·scale.y +
    // offset.y); the identity for sets the channel mask leaves alone.
    struct MeshVertexUVMove
    {
        float scale[2] = {1.0f, 1.0f};
        float offset[2] = {0.0f, 0.0f};
    };

    // The frame moves of sets 0 to setCount - 1 and the two values after set 1 (blend fraction and
    // frame position when the mask selects set 1, else zeros).
    void MeshVertexSheetMoves(const MeshParticleVertexCall& call, uint32_t i, int setCount, MeshVertexUVMove* moves, float extra[2])
    {
        const ParticleRenderContext& context = *call.context;
        const uint32_t word = context.sheetWord;
        const uint32_t mask = (word >> 24) & 0x3Fu;
        const float F = (call.frames != nullptr ? call.frames[i] : 0.0f) * context.frameCount;
        // trunc(F) as an unsigned value; a negative or unrepresentable position shows frame 0.
        const float whole = std::trunc(F);
        const uint32_t frame = whole >= 0.0f && whole < 4294967040.0f ? uint32_t(whole) : 0u;
        if ((mask & 2u) != 0)
        {
            extra[0] = F - whole;
            extra[1] = F;
        }
        const ParticleSheetSettings& sheet = context.sheet;
        const bool sprites = sheet.mode == 1;
        const uint32_t tilesX = std::max<uint32_t>(word & 0xFFFu, 1u);
        const float ix = context.invTilesX, iy = context.invTilesY;
        for (int k = 0; k < setCount && k < kMeshVertexSheetSets; ++k)
        {
            if ((mask & (1u << k)) == 0)
                continue;
            // Set 0 shows the current frame, later sets the next one.
            const uint32_t n = frame + (k >= 1 ? 1u : 0u);
            MeshVertexUVMove& move = moves[k];
            if (sprites)
            {
                if (sheet.spriteFrames == nullptr || sheet.spriteFrameCount == 0)
                    continue;
                // The frame count is the sprite count here; never a record past the table.
                const int64_t last = std::min<int64_t>(int64_t(context.frameCount) - 1, int64_t(sheet.spriteFrameCount) - 1);
                const uint32_t index = uint32_t(std::max<int64_t>(std::min<int64_t>(int64_t(n), last), 0));
                const SpriteFrameRecord& rect = sheet.spriteFrames[index];
                for (int c = 0; c < 2; ++c)
                {
                    move.scale[c] = rect.uvMax[c] - rect.uvMin[c];
                    move.offset[c] = rect.uvMin[c];
                }
            }
            else
            {
                // Rows count from the top; a frame past the last tile lies outside the sheet.
                const uint32_t column = n % tilesX, row = n / tilesX;
                move.scale[0] = ix;
                move.scale[1] = iy;
                move.offset[0] = float(column) * ix;
                move.offset[1] = (1.0f - iy) - iy * float(row);
            }
        }
    }

    inline void MeshVertexStore(uint8_t*& out, const void* value, size_t bytes)
    {
        std::memcpy(out, value, bytes);
        out += bytes;
    }

    // The particle's own values in its stream record: velocity turned by the orientation (with the
    // speed modifier), its length and the placement origin.
    void MeshVertexParticleSlots(const MeshParticleVertexCall& call, uint32_t i, const MeshParticlePlacement& placement)
    {
        const StreamSlotTable& slots = call.slots;
        const size_t at = size_t(i) * call.customStride;
        uint8_t* const velocitySlot = slots.slots[kParticleStreamVelocity];
        uint8_t* const speedSlot = slots.slots[kParticleStreamSpeed];
        if (velocitySlot != nullptr || speedSlot != nullptr)
        {
            const ParticleStore& store = *call.store;
            const float modifier = store.hasSpeedModifier ? store.speedModifier[i] : 1.0f;
            float v[3], turned[3];
            for (int c = 0; c < 3; ++c)
                v[c] = (store.velocity[c][i] + store.animatedVelocity[c][i]) * modifier;
            MeshVertexTurn(placement.orientation, v, turned);
            if (velocitySlot != nullptr)
                std::memcpy(velocitySlot + at, turned, sizeof(turned));
            if (speedSlot != nullptr)
            {
                const float speed = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
                std::memcpy(speedSlot + at, &speed, sizeof(speed));
            }
        }
        if (uint8_t* centre = slots.slots[kParticleStreamCenter])
            std::memcpy(centre + at, placement.origin, sizeof(placement.origin));
    }

    template<bool kNormal, bool kTangent, bool kColor, bool kSheet>
    uint8_t* MeshVertexKernel(const MeshParticleVertexCall& call, const MeshParticleVertexSource& source, uint32_t i, uint32_t color,
                              const MeshParticlePlacement& placement, uint8_t* out)
    {
        const bool custom = call.customStride != 0 && call.records != nullptr;
        const int setCount = custom ? kMeshVertexStreamUVSets : std::min<int>(int(call.uvSetCount), kMeshVertexUVSets);
        MeshVertexUVMove moves[kMeshVertexUVSets];
        float extra[2] = {0.0f, 0.0f};
        if constexpr (kSheet)
            MeshVertexSheetMoves(call, i, setCount, moves, extra);

        const uint8_t* position = source.channel[kShaderChannelVertex];
        const uint8_t* normal = source.channel[kShaderChannelNormal];
        const uint8_t* tangent = source.channel[kShaderChannelTangent];
        const uint8_t* meshColor = source.channel[kShaderChannelColor];
        const uint32_t positionStride = source.stride[kShaderChannelVertex];
        const uint32_t normalStride = source.stride[kShaderChannelNormal];
        const uint32_t tangentStride = source.stride[kShaderChannelTangent];
        const uint32_t colorStride = source.stride[kShaderChannelColor];
        const uint8_t* uv[kMeshVertexUVSets];
        for (int k = 0; k < kMeshVertexUVSets; ++k)
            uv[k] = source.channel[kMeshVertexUVChannel + k];
        const float(&A)[3][3] = placement.axes;
        const float* origin = placement.origin;

        uint8_t* uvSlot[kMeshVertexStreamUVSets] = {};
        uint8_t* vertexIdSlot = nullptr;
        const uint8_t* record = nullptr;
        if (custom)
        {
            MeshVertexParticleSlots(call, i, placement);
            const size_t at = size_t(i) * call.customStride;
            for (int k = 0; k < kMeshVertexStreamUVSets; ++k)
                if (uint8_t* slot = call.slots.slots[kParticleStreamTexCoord0 + k])
                    uvSlot[k] = slot + at;
            if (uint8_t* slot = call.slots.slots[kParticleStreamVertexIndex])
                vertexIdSlot = slot + at;
            record = call.records + at;
        }

        const uint32_t n = source.vertexCount;
        for (uint32_t j = 0; j < n; ++j)
        {
            float v[3];
            std::memcpy(v, position, sizeof(v));
            position += positionStride;
            float p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = A[0][c] * v[0] + A[1][c] * v[1] + A[2][c] * v[2] + origin[c];
            MeshVertexStore(out, p, sizeof(p));
            if constexpr (kNormal)
            {
                float value[3], turned[3];
                std::memcpy(value, normal, sizeof(value));
                normal += normalStride;
                MeshVertexTurn(placement.orientation, value, turned);
                MeshVertexStore(out, turned, sizeof(turned));
            }
            if constexpr (kTangent)
            {
                float value[4], turned[4];
                std::memcpy(value, tangent, sizeof(value));
                tangent += tangentStride;
                MeshVertexTurn(placement.orientation, value, turned);
                turned[3] = value[3];
                MeshVertexStore(out, turned, sizeof(turned));
            }
            if constexpr (kColor)
            {
                uint32_t tint;
                std::memcpy(&tint, meshColor, sizeof(tint));
                meshColor += colorStride;
                const uint32_t value = MeshVertexTint(color, tint);
                MeshVertexStore(out, &value, sizeof(value));
            }
            if (custom)
            {
                for (int k = 0; k < kMeshVertexStreamUVSets; ++k)
                {
                    if (uvSlot[k] == nullptr)
                        continue;
                    float value[2];
                    std::memcpy(value, uv[k] + size_t(j) * source.stride[kMeshVertexUVChannel + k], sizeof(value));
                    if constexpr (kSheet)
                        for (int c = 0; c < 2; ++c)
                            value[c] = value[c] * moves[k].scale[c] + moves[k].offset[c];
                    std::memcpy(uvSlot[k], value, sizeof(value));
                }
                if (vertexIdSlot != nullptr)
                {
                    const float id = float(j);
                    std::memcpy(vertexIdSlot, &id, sizeof(id));
                }
                MeshVertexStore(out, record, call.customStride);
            }
            else
            {
                for (int k = 0; k < setCount; ++k)
                {
                    float value[2];
                    std::memcpy(value, uv[k], sizeof(value));
                    uv[k] += source.stride[kMeshVertexUVChannel + k];
                    if constexpr (kSheet)
                        for (int c = 0; c < 2; ++c)
                            value[c] = value[c] * moves[k].scale[c] + moves[k].offset[c];
                    MeshVertexStore(out, value, sizeof(value));
                    // Set 1 carries the frame blend values of the sheet (zeros without it).
                    if (k == 1)
                        MeshVertexStore(out, extra, sizeof(extra));
                }
            }
        }
        return out;
    }

    typedef uint8_t* MeshVertexKernelFunction(const MeshParticleVertexCall&, const MeshParticleVertexSource&, uint32_t, uint32_t,
                                              const MeshParticlePlacement&, uint8_t*);

    // [sheet][normal + 2·tangent + 4·colour]
    constexpr MeshVertexKernelFunction* kMeshVertexKernels[2][8] = {
        {&MeshVertexKernel<false, false, false, false>, &MeshVertexKernel<true, false, false, false>, &MeshVertexKernel<false, true, false, false>,
         &MeshVertexKernel<true, true, false, false>, &MeshVertexKernel<false, false, true, false>, &MeshVertexKernel<true, false, true, false>,
         &MeshVertexKernel<false, true, true, false>, &MeshVertexKernel<true, true, true, false>},
        {&MeshVertexKernel<false, false, false, true>, &MeshVertexKernel<true, false, false, true>, &MeshVertexKernel<false, true, false, true>,
         &MeshVertexKernel<true, true, false, true>, &MeshVertexKernel<false, false, true, true>, &MeshVertexKernel<true, false, true, true>,
         &MeshVertexKernel<false, true, true, true>, &MeshVertexKernel<true, true, true, true>},
    };

    inline int MeshVertexVariant(const StreamSlotTable& slots)
    {
        return (slots.slots[kParticleStreamNormal] != nullptr ? 1 : 0) | (slots.slots[kParticleStreamTangent] != nullptr ? 2 : 0) |
               (slots.slots[kParticleStreamColor] != nullptr ? 4 : 0);
    }
}

void PrepareMeshParticleVertexSource(const MeshParticleSetMesh& mesh, MeshParticleVertexSource& source)
{
    source = MeshParticleVertexSource();
    const SharedMeshData* shared = mesh.drawData.sharedMesh;
    if (shared == nullptr)
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            source.channel[channel] = channel == kShaderChannelColor ? kMeshVertexWhite : kMeshVertexZeros;
        return;
    }
    const VertexData& data = shared->m_VertexData;
    const uint32_t count = data.GetVertexCount();
    source.vertexCount = count;
    const uint32_t components[4] = {3, 3, 4, 1};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const bool uvSet = channel >= kMeshVertexUVChannel;
        if (MeshVertexChannelReadable(data, channel, uvSet ? 2u : components[channel], count))
        {
            source.channel[channel] = data.GetChannelPointer(channel, 0);
            source.stride[channel] = data.GetChannelStride(channel);
        }
        else if (uvSet && channel > kMeshVertexUVChannel)
        {
            // The nearest lower set the mesh has, vertex for vertex (already resolved the same way).
            source.channel[channel] = source.channel[channel - 1];
            source.stride[channel] = source.stride[channel - 1];
        }
        else
        {
            source.channel[channel] = channel == kShaderChannelColor ? kMeshVertexWhite : kMeshVertexZeros;
            source.stride[channel] = 0;
        }
    }
}

uint8_t* WriteMeshParticleVertices(const MeshParticleVertexCall& call, const MeshParticleVertexSource& source, uint32_t i, uint32_t color,
                                   const MeshParticlePlacement& placement, uint8_t* output)
{
    return kMeshVertexKernels[0][MeshVertexVariant(call.slots)](call, source, i, color, placement, output);
}

uint8_t* WriteMeshParticleVerticesSheet(const MeshParticleVertexCall& call, const MeshParticleVertexSource& source, uint32_t i, uint32_t color,
                                        const MeshParticlePlacement& placement, uint8_t* output)
{
    if (call.context == nullptr)
        return WriteMeshParticleVertices(call, source, i, color, placement, output);
    return kMeshVertexKernels[1][MeshVertexVariant(call.slots)](call, source, i, color, placement, output);
}
