// The mesh particle writers. One loop template per mesh mode and alignment places every particle
// (size, rotation, alignment basis, pivot) and then writes either its mesh copy with the copy's
// triangles or its instance record. The non-instanced walk never passes the vertex and index totals
// the frame's buffers were reserved for, and fills what it leaves of the reserved index range with
// degenerate triangles, so nothing stale is ever drawn.
#include "Modules/ParticleSystem/Rendering/MeshParticleWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleChoice.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The five ways a particle's mesh is turned before its own rotation.
    enum MeshAlignKind
    {
        kMeshAlignView,
        kMeshAlignWorld,
        kMeshAlignLocal,
        kMeshAlignFacing,
        kMeshAlignVelocity,
        kMeshAlignKindCount
    };

    constexpr float kMeshWriterTiny = 1e-30f;
    // Stream records of a call live on the stack up to this size.
    constexpr size_t kMeshWriterStackRecordBytes = 1984;
    constexpr uint32_t kMeshWriterMaxMeshes = 4;
    // Bytes of an instance record before the colour: three placement axes and the origin.
    constexpr uint32_t kMeshInstancePlacementBytes = 48;

    // 1 / sqrt(x) of four lanes: the processor's estimate refined by two Newton steps (lanes whose
    // value is not above 1e-30 are replaced by the callers' fallbacks).
    inline void MeshWriterReciprocalSqrt(const float x[4], float r[4])
    {
#if defined(__SSE__)
        const __m128 v = _mm_loadu_ps(x);
        __m128 e = _mm_rsqrt_ps(_mm_max_ps(v, _mm_set1_ps(kMeshWriterTiny)));
        const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
        e = _mm_mul_ps(e, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, v), _mm_mul_ps(e, e))));
        e = _mm_mul_ps(e, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, v), _mm_mul_ps(e, e))));
        _mm_storeu_ps(r, e);
#else
        for (int l = 0; l < 4; ++l)
            r[l] = 1.0f / std::sqrt(std::max(x[l], kMeshWriterTiny));
#endif
    }

    // v normalised per lane, or the fallback where its squared length is at most 1e-30.
    inline void MeshWriterNormalize(float v[3][4], float fx, float fy, float fz)
    {
        float l2[4], inv[4];
        for (int l = 0; l < 4; ++l)
            l2[l] = v[0][l] * v[0][l] + v[1][l] * v[1][l] + v[2][l] * v[2][l];
        MeshWriterReciprocalSqrt(l2, inv);
        const float fallback[3] = {fx, fy, fz};
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 4; ++l)
                v[c][l] = l2[l] > kMeshWriterTiny ? v[c][l] * inv[l] : fallback[c];
    }

    inline void MeshWriterCross(const float a[3][4], const float b[3][4], float out[3][4])
    {
        for (int l = 0; l < 4; ++l)
        {
            out[0][l] = a[1][l] * b[2][l] - a[2][l] * b[1][l];
            out[1][l] = a[2][l] * b[0][l] - a[0][l] * b[2][l];
            out[2][l] = a[0][l] * b[1][l] - a[1][l] * b[0][l];
        }
    }

    // sin and cos of half of each lane's angle through the particle polynomial.
    inline void MeshWriterHalfSinCos(const float angle[4], float sine[4], float cosine[4])
    {
        for (int l = 0; l < 4; ++l)
        {
            const float t = angle[l] * 0.5f * 0.15915494f;
            cosine[l] = ParticleCosTurns(t);
            sine[l] = ParticleCosTurns(t - 0.25f);
        }
    }

    // What a call decides once: array pointers, the fixed basis, the pivot, the meshes' channels and
    // the vertex kernels' shared values.
    struct MeshWriterCall
    {
        const MeshParticleSet* set = nullptr;
        const ParticleRenderContext* context = nullptr;
        const ParticleRenderScratch* scratch = nullptr;
        size_t count = 0;
        uint32_t meshCount = 0;

        const float* position[3] = {};
        const float* velocity[3] = {};
        const float* animatedVelocity[3] = {};
        const float* axis[3] = {};  // null: (0, 1, 0), the value new axis arrays hold
        const float* rotation[3] = {};
        const float* size[3] = {};
        const float* ageFraction = nullptr;
        const uint32_t* randomSeed = nullptr;
        bool rotation3D = false;
        float angleSign = 1.0f;

        float basis[3][3] = {};  // columns of the View, World and Local bases
        float pivot[3] = {};
        float emitterScale[3] = {1.0f, 1.0f, 1.0f};

        bool sheet = false;
        bool custom = false;
        uint32_t customStride = 0;
        MeshParticleVertexSource sources[kMeshWriterMaxMeshes];
        MeshParticleVertexCall vertexCall;
    };

    // The placements of four particles (lanes); index holds their store indices.
    template<MeshAlignKind kAlign>
    void MeshParticleTransform(const MeshWriterCall& call, const uint32_t (&index)[4], MeshParticlePlacement (&out)[4])
    {
        const ParticleRenderContext& context = *call.context;
        // 1. Size, scaled by the emitter; expired particles collapse onto their origin.
        float c[3][4];
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 4; ++l)
                c[k][l] = call.size[k][index[l]] * call.emitterScale[k];
        for (int l = 0; l < 4; ++l)
            if (call.ageFraction[index[l]] >= 100.0f)
                c[0][l] = c[1][l] = c[2][l] = 0.0f;

        // 2. World position.
        const float* m = context.simToWorld.GetPtr();
        float p[3][4], P[3][4];
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 4; ++l)
                p[k][l] = call.position[k][index[l]];
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 4; ++l)
                P[k][l] = m[k] * p[0][l] + m[4 + k] * p[1][l] + m[8 + k] * p[2][l] + m[12 + k];

        // 3. The particle's rotation as a quaternion: Y after X after Z with three angles (so the Z
        // rotation applies first), else about its axis.
        float qx[4], qy[4], qz[4], qw[4];
        if (call.rotation3D)
        {
            float angle[3][4], s[3][4], co[3][4];
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 4; ++l)
                    angle[k][l] = call.angleSign * call.rotation[k][index[l]];
            for (int k = 0; k < 3; ++k)
                MeshWriterHalfSinCos(angle[k], s[k], co[k]);
            for (int l = 0; l < 4; ++l)
            {
                // qY · qX = (cy·sx, sy·cx, -sy·sx, cy·cx), then · qZ.
                const float ax = co[1][l] * s[0][l], ay = s[1][l] * co[0][l], az = -s[1][l] * s[0][l], aw = co[1][l] * co[0][l];
                const float sz = s[2][l], cz = co[2][l];
                qx[l] = ax * cz + ay * sz;
                qy[l] = ay * cz - ax * sz;
                qz[l] = aw * sz + az * cz;
                qw[l] = aw * cz - az * sz;
            }
        }
        else
        {
            float a[3][4];
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 4; ++l)
                    a[k][l] = call.axis[k] != nullptr ? call.axis[k][index[l]] : (k == 1 ? 1.0f : 0.0f);
            MeshWriterNormalize(a, 0.0f, 1.0f, 0.0f);
            float angle[4], s[4];
            for (int l = 0; l < 4; ++l)
                angle[l] = call.rotation[2][index[l]];
            MeshWriterHalfSinCos(angle, s, qw);
            for (int l = 0; l < 4; ++l)
            {
                qx[l] = a[0][l] * s[l];
                qy[l] = a[1][l] * s[l];
                qz[l] = a[2][l] * s[l];
            }
        }
        // Its rotation matrix by columns.
        float R[3][3][4];
        for (int l = 0; l < 4; ++l)
        {
            const float xx = qx[l] * qx[l], yy = qy[l] * qy[l], zz = qz[l] * qz[l];
            const float xy = qx[l] * qy[l], xz = qx[l] * qz[l], yz = qy[l] * qz[l];
            const float wx = qw[l] * qx[l], wy = qw[l] * qy[l], wz = qw[l] * qz[l];
            R[0][0][l] = 1.0f - 2.0f * (yy + zz);
            R[0][1][l] = 2.0f * (xy + wz);
            R[0][2][l] = 2.0f * (xz - wy);
            R[1][0][l] = 2.0f * (xy - wz);
            R[1][1][l] = 1.0f - 2.0f * (xx + zz);
            R[1][2][l] = 2.0f * (yz + wx);
            R[2][0][l] = 2.0f * (xz + wy);
            R[2][1][l] = 2.0f * (yz - wx);
            R[2][2][l] = 1.0f - 2.0f * (xx + yy);
        }

        // 4. The alignment basis, by columns.
        float B[3][3][4];
        if constexpr (kAlign == kMeshAlignFacing || kAlign == kMeshAlignVelocity)
        {
            float f[3][4], r[3][4], u[3][4], up[3][4];
            const float* camera = context.cameraToWorld.GetPtr();
            if constexpr (kAlign == kMeshAlignFacing)
            {
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 4; ++l)
                    {
                        f[k][l] = P[k][l] - camera[12 + k];
                        up[k][l] = camera[4 + k];
                    }
            }
            else
            {
                float v[3][4];
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 4; ++l)
                    {
                        v[k][l] = call.velocity[k][index[l]] + call.animatedVelocity[k][index[l]];
                        up[k][l] = k == 1 ? 1.0f : 0.0f;
                    }
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 4; ++l)
                        f[k][l] = m[k] * v[0][l] + m[4 + k] * v[1][l] + m[8 + k] * v[2][l];
            }
            MeshWriterNormalize(f, 0.0f, 0.0f, 1.0f);
            MeshWriterCross(up, f, r);
            MeshWriterNormalize(r, 1.0f, 0.0f, 0.0f);
            MeshWriterCross(f, r, u);
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 4; ++l)
                {
                    B[0][k][l] = r[k][l];
                    B[1][k][l] = u[k][l];
                    B[2][k][l] = f[k][l];
                }
        }
        else
        {
            for (int col = 0; col < 3; ++col)
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 4; ++l)
                        B[col][k][l] = call.basis[col][k];
        }

        // 5. Orientation O = B·R; 6. placement axes and the origin moved by the pivot.
        float O[3][3][4];
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 4; ++l)
                    O[col][k][l] = B[0][k][l] * R[col][0][l] + B[1][k][l] * R[col][1][l] + B[2][k][l] * R[col][2][l];
        for (int l = 0; l < 4; ++l)
        {
            MeshParticlePlacement& placement = out[l];
            for (int col = 0; col < 3; ++col)
                for (int k = 0; k < 3; ++k)
                {
                    placement.orientation[col][k] = O[col][k][l];
                    placement.axes[col][k] = O[col][k][l] * c[col][l];
                }
            for (int k = 0; k < 3; ++k)
                placement.origin[k] = P[k][l] + placement.axes[0][k] * call.pivot[0] + placement.axes[1][k] * call.pivot[1] + placement.axes[2][k] * call.pivot[2];
        }
    }

    void PrepareMeshWriterCall(MeshWriterCall& call, const MeshParticleSet& set, const ParticleRenderContext& context, const ParticleStore& store,
                               const ParticleRenderScratch& scratch, const ParticleRendererSettings& settings, const ParticleModuleBlock& modules)
    {
        call.set = &set;
        call.context = &context;
        call.scratch = &scratch;
        call.count = store.GetParticleCount();
        call.meshCount = std::min(set.meshCount, kMeshWriterMaxMeshes);
        for (int k = 0; k < 3; ++k)
        {
            call.position[k] = store.position[k].data();
            call.velocity[k] = store.velocity[k].data();
            call.animatedVelocity[k] = store.animatedVelocity[k].data();
        }
        if (store.hasAxisOfRotation && store.axisOfRotation[0].size() >= call.count)
            for (int k = 0; k < 3; ++k)
                call.axis[k] = store.axisOfRotation[k].data();
        call.rotation3D = store.has3DRotation;
        call.rotation[2] = store.rotation[2].data();
        if (call.rotation3D)
        {
            call.rotation[0] = store.rotation[0].data();
            call.rotation[1] = store.rotation[1].data();
        }
        // Particles emitted along the shape's directions carry those angles negated.
        call.angleSign = modules.shape.enabled && modules.shape.alignToDirection ? -1.0f : 1.0f;
        const dynamic_array<float>* sizes = store.hasSizeMultiplier ? store.sizeMultiplier : store.size;
        for (int k = 0; k < 3; ++k)
            call.size[k] = store.has3DSize ? sizes[k].data() : sizes[0].data();
        call.ageFraction = store.ageFraction.data();
        call.randomSeed = store.randomSeed.data();
        for (int k = 0; k < 3; ++k)
            call.emitterScale[k] = context.emitterScale[k];

        // The fixed bases: camera right, up and the camera z axis negated; the world axes; the
        // system's rotation.
        const float* camera = context.cameraToWorld.GetPtr();
        const float* local = context.localBasis.GetPtr();
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
            {
                switch (settings.m_RenderAlignment)
                {
                    case kParticleAlignWorld: call.basis[col][k] = col == k ? 1.0f : 0.0f; break;
                    case kParticleAlignLocal: call.basis[col][k] = local[4 * col + k]; break;
                    default: call.basis[col][k] = col == 2 ? -camera[8 + k] : camera[4 * col + k]; break;
                }
            }

        // The pivot counts in sizes of the meshes' common box, its z part negated.
        const Vector3f& lo = settings.m_MeshBoundsMin;
        const Vector3f& hi = settings.m_MeshBoundsMax;
        const float sign[3] = {1.0f, 1.0f, -1.0f};
        for (int k = 0; k < 3; ++k)
        {
            const float extent = hi[k] >= lo[k] ? hi[k] - lo[k] : 0.0f;
            call.pivot[k] = settings.m_Pivot[k] != 0.0f && std::isfinite(extent) ? sign[k] * settings.m_Pivot[k] * extent : 0.0f;
        }

        call.sheet = (context.sheetWord & kParticleSheetActiveBit) != 0;
        call.custom = settings.m_UseCustomVertexStreams;
        call.customStride = call.custom ? settings.m_StreamBytes : 0u;
        for (uint32_t k = 0; k < call.meshCount; ++k)
            PrepareMeshParticleVertexSource(set.meshes[k], call.sources[k]);

        MeshParticleVertexCall& vertex = call.vertexCall;
        vertex.settings = &settings;
        vertex.store = &store;
        vertex.customStride = call.customStride;
        vertex.uvSetCount = settings.m_UVStreamCount;
        vertex.context = &context;
        vertex.frames = scratch.frames;
    }

    // The particle stream records of a call: on the stack when they fit.
    struct MeshWriterRecords
    {
        alignas(16) uint8_t stack[kMeshWriterStackRecordBytes];
        void* heap = nullptr;
        uint8_t* base = nullptr;

        [[nodiscard]] bool Allocate(size_t bytes)
        {
            if (bytes <= sizeof(stack))
                base = stack;
            else
            {
                heap = VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
                base = static_cast<uint8_t*>(heap);
            }
            if (base != nullptr)
                std::memset(base, 0, bytes);
            return base != nullptr;
        }
        ~MeshWriterRecords()
        {
            if (heap != nullptr)
                VELTO_FREE(kMemTempAlloc, heap);
        }
    };

    // Custom streams: every particle's stream record and the slot table. Otherwise only the prefix
    // marks of the listed normal, tangent and colour streams.
    [[nodiscard]] bool PrepareMeshWriterStreams(MeshWriterCall& call, MeshWriterRecords& records, const ParticleRenderContext& context,
                                                const ParticleStore& store, const ParticleRenderScratch& scratch, const ParticleRendererSettings& settings,
                                                bool instanced)
    {
        MeshParticleVertexCall& vertex = call.vertexCall;
        if (!call.custom)
        {
            vertex.slots = StreamSlotTable();
            static uint8_t listed = 0;
            for (int k = 0; k < kMaxParticleVertexStreams && settings.m_ActiveVertexStreams[k] != kParticleStreamEnd; ++k)
            {
                const uint8_t id = settings.m_ActiveVertexStreams[k];
                if (id >= kParticleStreamNormal && id <= kParticleStreamColor)
                    vertex.slots.slots[id] = &listed;
            }
            vertex.records = nullptr;
            return true;
        }
        const size_t padded = (call.count + 3) & ~size_t(3);
        if (!records.Allocate(std::max<size_t>(call.customStride, 1) * padded))
            return false;
        WriteParticleVertexStreams(settings.m_ActiveVertexStreams, records.base, call.customStride,
                                   store.has3DRotation ? uint32_t(kParticleStreamsHave3DRotation) : 0u, context, store, scratch, vertex.slots, instanced);
        vertex.records = records.base;
        return true;
    }

    // Bytes one vertex of the call takes, as the kernels write it.
    uint32_t MeshWriterVertexBytes(const MeshWriterCall& call)
    {
        const StreamSlotTable& slots = call.vertexCall.slots;
        uint32_t bytes = 12;
        bytes += slots.slots[kParticleStreamNormal] != nullptr ? 12u : 0u;
        bytes += slots.slots[kParticleStreamTangent] != nullptr ? 16u : 0u;
        bytes += slots.slots[kParticleStreamColor] != nullptr ? 4u : 0u;
        if (call.customStride != 0)
            return bytes + call.customStride;
        const uint32_t sets = std::min<uint32_t>(call.vertexCall.uvSetCount, 8u);
        return bytes + 8u * sets + (sets >= 2 ? 8u : 0u);
    }

    template<class Output>
    uint8_t* MeshWriterFillIndices(uint8_t* output, uint32_t count, uint32_t value)
    {
        const Output index = Output(value);
        for (uint32_t k = 0; k < count; ++k)
            std::memcpy(output + size_t(k) * sizeof(Output), &index, sizeof(Output));
        return output + size_t(count) * sizeof(Output);
    }

    template<class Output>
    uint32_t MeshWriterLastIndex(const uint8_t* start, const uint8_t* output)
    {
        if (output == start)
            return 0;
        Output index;
        std::memcpy(&index, output - sizeof(Output), sizeof(Output));
        return index;
    }

    template<bool kRandom, MeshAlignKind kAlign>
    void MeshWriteVertices(const MeshWriterCall& call, const ParticleRendererSettings& settings, uint8_t* output, uint8_t* indexOutput)
    {
        const MeshParticleSet& set = *call.set;
        if (indexOutput == nullptr)
            return;
        const bool wide = set.outputIndexFormat == 1;
        // The layout the renderer reserved for must be the one the kernels write; otherwise the
        // reserved indices draw nothing.
        if (settings.m_VertexStride != 0 && settings.m_VertexStride != MeshWriterVertexBytes(call))
        {
            if (wide)
                MeshWriterFillIndices<uint32_t>(indexOutput, set.indexCount, 0);
            else
                MeshWriterFillIndices<uint16_t>(indexOutput, set.indexCount, 0);
            return;
        }
        MeshIndexCopyFunction* copies[kMeshWriterMaxMeshes] = {};
        for (uint32_t k = 0; k < call.meshCount; ++k)
            copies[k] = SelectMeshIndexCopy(set.meshes[k].sourceIndexFormat, set.outputIndexFormat);

        // Indices the output can address, and the totals the buffers hold.
        const uint64_t limit = wide ? 0xFFFFFFFFull : 0xFFFFull;
        const uint64_t vertexBudget = set.vertexCount, indexBudget = set.indexCount;
        const ParticleSortEntry* order = call.scratch->sortEntries;
        const uint32_t* colors = call.scratch->colors;
        uint64_t V = 0, I = 0;
        uint8_t* const indexStart = indexOutput;
        MeshParticlePlacement placements[4];
        bool full = false;
        for (size_t g = 0; g < call.count && !full; g += 4)
        {
            // Four slots of the drawing order at a time; the spare lanes of the last group repeat
            // its last particle and are not written.
            uint32_t lanes[4];
            const size_t laneCount = std::min<size_t>(4, call.count - g);
            for (size_t l = 0; l < 4; ++l)
            {
                const size_t k = g + std::min(l, laneCount - 1);
                const uint32_t i = order != nullptr ? order[k].index : uint32_t(k);
                lanes[l] = i < call.count ? i : 0u;
            }
            MeshParticleTransform<kAlign>(call, lanes, placements);
            for (size_t l = 0; l < laneCount; ++l)
            {
                const uint32_t i = lanes[l];
                if (order != nullptr && order[g + l].index >= call.count)
                    continue;
                uint32_t mesh = 0;
                if constexpr (kRandom)
                    mesh = uint32_t(std::max(MeshParticleChoice(call.randomSeed[i], call.meshCount), 0));
                const MeshParticleVertexSource& source = call.sources[mesh];
                const uint32_t indexCount = set.meshes[mesh].indexCount;
                // The first particle that does not fit ends the walk: no later one is drawn.
                if (V + source.vertexCount >= limit || V + source.vertexCount > vertexBudget || I + indexCount > indexBudget)
                {
                    full = true;
                    break;
                }
                const uint32_t color = colors != nullptr ? colors[i] : 0xFFFFFFFFu;
                output = call.sheet ? WriteMeshParticleVerticesSheet(call.vertexCall, source, i, color, placements[l], output)
                                    : WriteMeshParticleVertices(call.vertexCall, source, i, color, placements[l], output);
                const void* indices = set.meshes[mesh].indexData;
                if (indices != nullptr)
                    indexOutput = copies[mesh](indices, indexCount, uint32_t(V), indexOutput);
                else
                    indexOutput = wide ? MeshWriterFillIndices<uint32_t>(indexOutput, indexCount, uint32_t(V))
                                       : MeshWriterFillIndices<uint16_t>(indexOutput, indexCount, uint32_t(V));
                V += source.vertexCount;
                I += indexCount;
            }
        }
        // Reserved index slots the walk did not reach draw nothing: they repeat the last index.
        if (I < indexBudget)
        {
            const uint32_t rest = uint32_t(indexBudget - I);
            if (wide)
                MeshWriterFillIndices<uint32_t>(indexOutput, rest, MeshWriterLastIndex<uint32_t>(indexStart, indexOutput));
            else
                MeshWriterFillIndices<uint16_t>(indexOutput, rest, MeshWriterLastIndex<uint16_t>(indexStart, indexOutput));
        }
    }

    // One particle's instance record at its slot.
    template<bool kRandom>
    void MeshWriteInstance(const MeshWriterCall& call, uint32_t i, const MeshParticlePlacement& placement, bool color, uint32_t stride, bool frames,
                           uint32_t (&next)[kMeshWriterMaxMeshes], const uint32_t (&end)[kMeshWriterMaxMeshes], uint8_t* output)
    {
        const StreamSlotTable& slots = call.vertexCall.slots;
        const uint32_t* colors = call.scratch->colors;
        uint32_t mesh = 0;
        if constexpr (kRandom)
            mesh = uint32_t(std::max(MeshParticleChoice(call.randomSeed[i], call.meshCount), 0));
        // Never a record beyond the mesh's group (nor beyond the buffer the counts sized).
        if (next[mesh] >= end[mesh])
            return;
        const uint32_t slot = kRandom ? next[mesh] : i;
        ++next[mesh];
        uint8_t* record = output + size_t(slot) * stride;
        for (int a = 0; a < 3; ++a)
            std::memcpy(record + 12 * a, placement.axes[a], 12);
        std::memcpy(record + 36, placement.origin, 12);
        uint8_t* at = record + kMeshInstancePlacementBytes;
        if (color)
        {
            const uint32_t value = colors != nullptr ? colors[i] : 0xFFFFFFFFu;
            std::memcpy(at, &value, 4);
            at += 4;
        }
        if (!call.custom)
        {
            const float framePosition = frames ? call.scratch->frames[i] * call.context->frameCount : 0.0f;
            std::memcpy(at, &framePosition, 4);
            return;
        }
        if (call.customStride == 0)
            return;
        const size_t offset = size_t(i) * call.customStride;
        const uint8_t* particleRecord = call.vertexCall.records + offset;
        if (slots.slots[kParticleStreamVelocity] != nullptr || slots.slots[kParticleStreamSpeed] != nullptr)
        {
            // The instanced velocity is not scaled by the speed modifier.
            float v[3], turned[3];
            for (int k = 0; k < 3; ++k)
                v[k] = call.velocity[k][i] + call.animatedVelocity[k][i];
            for (int k = 0; k < 3; ++k)
                turned[k] = placement.orientation[0][k] * v[0] + placement.orientation[1][k] * v[1] + placement.orientation[2][k] * v[2];
            if (uint8_t* slotAt = slots.slots[kParticleStreamVelocity])
                std::memcpy(slotAt + offset, turned, sizeof(turned));
            if (uint8_t* slotAt = slots.slots[kParticleStreamSpeed])
            {
                const float l2 = turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2];
                const float speed = l2 > 0.0f ? std::sqrt(l2) : 0.0f;
                std::memcpy(slotAt + offset, &speed, sizeof(speed));
            }
        }
        if (uint8_t* slotAt = slots.slots[kParticleStreamCenter])
            std::memcpy(slotAt + offset, placement.origin, sizeof(placement.origin));
        std::memcpy(at, particleRecord, call.customStride);
    }

    template<bool kRandom, MeshAlignKind kAlign>
    void MeshWriteInstances(const MeshWriterCall& call, uint8_t* output)
    {
        const MeshParticleSet& set = *call.set;
        const bool color = !call.custom || call.vertexCall.slots.slots[kParticleStreamColor] != nullptr;
        const uint32_t recordBytes = kMeshInstancePlacementBytes + (color ? 4u : 0u) + (call.custom ? call.customStride : 4u);
        const uint32_t stride = set.instanceStride;
        // A record must fit its slot of the instance buffer.
        if (stride < recordBytes)
            return;

        // Each mesh's records lie together, mesh by mesh: slot ranges from the instance counts.
        uint32_t next[kMeshWriterMaxMeshes] = {}, end[kMeshWriterMaxMeshes] = {};
        uint32_t total = 0;
        for (uint32_t k = 0; k < call.meshCount; ++k)
        {
            next[k] = total;
            total += set.meshes[k].instanceCount;
            end[k] = total;
        }
        const bool frames = call.sheet && call.scratch->frames != nullptr;
        MeshParticlePlacement placements[4];
        for (size_t g = 0; g < call.count; g += 4)
        {
            // Four particles at a time in store order; spare lanes repeat the last particle.
            uint32_t lanes[4];
            const size_t laneCount = std::min<size_t>(4, call.count - g);
            for (size_t l = 0; l < 4; ++l)
                lanes[l] = uint32_t(g + std::min(l, laneCount - 1));
            MeshParticleTransform<kAlign>(call, lanes, placements);
            for (size_t l = 0; l < laneCount; ++l)
                MeshWriteInstance<kRandom>(call, lanes[l], placements[l], color, stride, frames, next, end, output);
        }
    }

    template<bool kRandom, MeshAlignKind kAlign>
    void MeshParticleWriter(const MeshParticleSet& set, const ParticleRenderContext& context, const ParticleStore& store, const ParticleRenderScratch& scratch,
                            const ParticleRendererSettings& settings, const ParticleModuleBlock& modules, uint8_t* output, uint8_t* indexOutput)
    {
        if (output == nullptr || set.meshCount == 0 || store.GetParticleCount() == 0)
            return;
        MeshWriterCall call;
        PrepareMeshWriterCall(call, set, context, store, scratch, settings, modules);
        MeshWriterRecords records;
        const bool instanced = set.instanced != 0;
        if (!PrepareMeshWriterStreams(call, records, context, store, scratch, settings, instanced))
            return;
        if (instanced)
            MeshWriteInstances<kRandom, kAlign>(call, output);
        else
            MeshWriteVertices<kRandom, kAlign>(call, settings, output, indexOutput);
    }

    template<bool kRandom, size_t... kKinds>
    constexpr auto MeshWriterRow(std::index_sequence<kKinds...>)
    {
        return std::array<MeshParticleWriterFunction*, sizeof...(kKinds)>{&MeshParticleWriter<kRandom, MeshAlignKind(kKinds)>...};
    }

    // The ten members: [random][alignment].
    constexpr std::array<MeshParticleWriterFunction*, kMeshAlignKindCount> kMeshParticleWriters[2] = {
        MeshWriterRow<false>(std::make_index_sequence<kMeshAlignKindCount>()),
        MeshWriterRow<true>(std::make_index_sequence<kMeshAlignKindCount>()),
    };

    template<class Source, class Output>
    uint8_t* MeshCopyIndices(const void* source, uint32_t count, uint32_t base, uint8_t* output)
    {
        const uint8_t* in = static_cast<const uint8_t*>(source);
        const uint32_t whole = count - count % 3;
        Output last = Output(base);
        for (uint32_t k = 0; k < whole; ++k)
        {
            Source index;
            std::memcpy(&index, in + size_t(k) * sizeof(Source), sizeof(Source));
            last = Output(uint32_t(index) + base);
            std::memcpy(output + size_t(k) * sizeof(Output), &last, sizeof(Output));
        }
        // A partial last triangle: its slots repeat the last index, a degenerate triangle.
        for (uint32_t k = whole; k < count; ++k)
            std::memcpy(output + size_t(k) * sizeof(Output), &last, sizeof(Output));
        return output + size_t(count) * sizeof(Output);
    }
}

MeshParticleWriterFunction* SelectMeshParticleWriter(uint32_t meshCount, int32_t alignment)
{
    if (meshCount == 0)
        return nullptr;
    MeshAlignKind kind = kMeshAlignView;
    switch (alignment)
    {
        case kParticleAlignView: kind = kMeshAlignView; break;
        case kParticleAlignWorld: kind = kMeshAlignWorld; break;
        case kParticleAlignLocal: kind = kMeshAlignLocal; break;
        case kParticleAlignFacing: kind = kMeshAlignFacing; break;
        default: kind = alignment >= kParticleAlignVelocity ? kMeshAlignVelocity : kMeshAlignView; break;
    }
    return kMeshParticleWriters[meshCount > 1 ? 1 : 0][kind];
}

MeshIndexCopyFunction* SelectMeshIndexCopy(uint32_t sourceFormat, uint32_t outputFormat)
{
    if (sourceFormat == 1)
        return outputFormat == 1 ? &MeshCopyIndices<uint32_t, uint32_t> : &MeshCopyIndices<uint32_t, uint16_t>;
    return outputFormat == 1 ? &MeshCopyIndices<uint16_t, uint32_t> : &MeshCopyIndices<uint16_t, uint16_t>;
}
