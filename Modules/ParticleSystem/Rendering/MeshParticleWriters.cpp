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
        // Values run from 0 without gaps because the writer table is built by casting 0 to 4 back
        // to this type, and SelectMeshParticleWriter indexes with it. A new kind goes before
        // kMeshAlignKindCount, which sets the table's width.
        kMeshAlignView,
        kMeshAlignWorld,
        kMeshAlignLocal,
        kMeshAlignFacing,
        kMeshAlignVelocity,
        kMeshAlignKindCount
    };

    // Compared with a squared length, so vectors of length 1e-15 or less count as having no
    // direction.
    constexpr float kMeshWriterTiny = 1e-30f;
    // Stream records of a call live on the stack up to this size.
    constexpr size_t kMeshWriterStackRecordBytes = 1984;
    // Sizes the per-mesh arrays in the call and in both loops. PrepareMeshWriterCall clamps the
    // mesh count to it, so a set with more meshes uses its first four.
    constexpr uint32_t kMeshWriterMaxMeshes = 4;
    // Bytes of an instance record before the colour: three placement axes and the origin.
    constexpr uint32_t kMeshInstancePlacementBytes = 48;

    // 1 / sqrt(x): the processor's estimate refined by two Newton steps (the bare estimate at 0).
    inline float MeshWriterReciprocalSqrt(float x)
    {
#if defined(__SSE__)
        float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
        float r = 1.0f / std::sqrt(x);
#endif
        // At 0 the estimate is infinite, and a Newton step would multiply 0 by infinity and give
        // NaN, so the refinement is skipped.
        if (x == 0.0f)
            return r;
        // Each step roughly squares the relative error. For x = 4 and an estimate of 0.49 the
        // first step gives 0.4997 and the second 0.5 to within float precision.
        r = r * (1.5f - 0.5f * x * r * r);
        r = r * (1.5f - 0.5f * x * r * r);
        return r;
    }

    // v normalised, or the fallback where its squared length is at most 1e-30.
    inline void MeshWriterNormalize(float v[3], float fx, float fy, float fz)
    {
        const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float inv = MeshWriterReciprocalSqrt(l2);
        // The comparison is false for a NaN length too, so such a vector also takes the fallback.
        // The fallback is stored as given and has to be of unit length already.
        if (l2 > kMeshWriterTiny)
        {
            v[0] *= inv;
            v[1] *= inv;
            v[2] *= inv;
        }
        else
        {
            v[0] = fx;
            v[1] = fy;
            v[2] = fz;
        }
    }

    // Right-handed product, so y × z gives x. The output must not be one of the inputs, since
    // components are written while the inputs are still being read.
    inline void MeshWriterCross(const float a[3], const float b[3], float out[3])
    {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    }

    // sin and cos of half the angle through the particle polynomial.
    inline void MeshWriterHalfSinCos(float angle, float& sine, float& cosine)
    {
        // 0.15915494 is 1 / (2π), so t is half the angle in turns. The sine is the cosine a
        // quarter turn earlier: an angle of π gives t = 0.25, and the sine is then taken at 0,
        // which is 1.
        const float t = angle * 0.5f * 0.15915494f;
        cosine = ParticleCosTurns(t);
        sine = ParticleCosTurns(t - 0.25f);
    }

    // Vector part first, w last. MeshWriterRotation expects unit length, which holds here because
    // the axis is normalised and sine and cosine belong to the same angle.
    struct MeshWriterQuat
    {
        float x, y, z, w;
    };

    // The Hamilton product a·b, which rotates by b first and then by a. The order of the operands
    // matters to the callers.
    inline MeshWriterQuat MeshWriterMultiply(const MeshWriterQuat& a, const MeshWriterQuat& b)
    {
        return MeshWriterQuat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    // The rotation matrix of a unit quaternion, by columns.
    inline void MeshWriterRotation(const MeshWriterQuat& q, float R[3][3])
    {
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        // First index the column, second the row, so R[0] is where the x axis ends up. A quarter
        // turn about z has z = w = 0.7071, so zz = wz = 0.5 and R[0] becomes (0, 1, 0).
        R[0][0] = 1.0f - 2.0f * (yy + zz);
        R[0][1] = 2.0f * (xy + wz);
        R[0][2] = 2.0f * (xz - wy);
        R[1][0] = 2.0f * (xy - wz);
        R[1][1] = 1.0f - 2.0f * (xx + zz);
        R[1][2] = 2.0f * (yz + wx);
        R[2][0] = 2.0f * (xz + wy);
        R[2][1] = 2.0f * (yz - wx);
        R[2][2] = 1.0f - 2.0f * (xx + yy);
    }

    // What a call decides once: array pointers, the fixed basis, the pivot, the meshes' channels and
    // the vertex kernels' shared values.
    struct MeshWriterCall
    {
        // These pointers, and the array pointers below, are borrowed. A call structure is valid
        // only while the set, context, scratch and particle store it was prepared from stay alive
        // and unresized.
        const MeshParticleSet* set = nullptr;
        const ParticleRenderContext* context = nullptr;
        const ParticleRenderScratch* scratch = nullptr;
        size_t count = 0;
        uint32_t meshCount = 0;

        const float* position[3] = {};
        const float* velocity[3] = {};
        const float* animatedVelocity[3] = {};
        const float* axis[3] = {};  // null: (0, 1, 0), the value new axis arrays hold
        // The x and y pointers stay null unless rotation3D is set. The z pointer is set in both
        // cases, as it also holds the single angle of particles that turn about an axis.
        const float* rotation[3] = {};
        const float* size[3] = {};
        const float* ageFraction = nullptr;
        const uint32_t* randomSeed = nullptr;
        bool rotation3D = false;
        float angleSign = 1.0f;

        // Read only by the View, World and Local writers. Facing and Velocity build a basis for
        // each particle instead.
        float basis[3][3] = {};  // columns of the View, World and Local bases
        // In mesh units along the particle's own axes, before size and rotation.
        // MeshParticleTransform multiplies it by the scaled axes.
        float pivot[3] = {};
        float emitterScale[3] = {1.0f, 1.0f, 1.0f};

        bool sheet = false;
        bool custom = false;
        // Zero when custom streams are off. MeshWriterVertexBytes relies on that to tell the two
        // vertex layouts apart.
        uint32_t customStride = 0;
        MeshParticleVertexSource sources[kMeshWriterMaxMeshes];
        MeshParticleVertexCall vertexCall;
    };

    // The placement of particle i.
    template<MeshAlignKind kAlign>
    void MeshParticleTransform(const MeshWriterCall& call, size_t i, MeshParticlePlacement& out)
    {
        const ParticleRenderContext& context = *call.context;
        // 1. Size, scaled by the emitter; expired particles collapse onto their origin.
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = call.size[k][i] * call.emitterScale[k];
        // With all sizes at zero the three axes vanish, and with them the pivot's shift, so the
        // origin stays at the world position. The mesh is still written, with its triangles shrunk
        // to a point, so vertex and index counts do not depend on age.
        if (call.ageFraction[i] >= 100.0f)
            c[0] = c[1] = c[2] = 0.0f;

        // 2. World position.
        const float* m = context.simToWorld.GetPtr();
        const float p[3] = {call.position[0][i], call.position[1][i], call.position[2][i]};
        float P[3];
        // The matrix is stored by columns, with the translation in elements 12 to 14.
        for (int k = 0; k < 3; ++k)
            P[k] = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k];

        // 3. The particle's rotation: Y after X after Z with three angles, else about its axis.
        MeshWriterQuat q;
        if (call.rotation3D)
        {
            float s[3], co[3];
            for (int k = 0; k < 3; ++k)
                MeshWriterHalfSinCos(call.angleSign * call.rotation[k][i], s[k], co[k]);
            const MeshWriterQuat qx{s[0], 0.0f, 0.0f, co[0]}, qy{0.0f, s[1], 0.0f, co[1]}, qz{0.0f, 0.0f, s[2], co[2]};
            // Read from right to left: qz turns first, then qx, then qy. Swapping factors changes
            // the result for particles with more than one non-zero angle.
            q = MeshWriterMultiply(MeshWriterMultiply(qy, qx), qz);
        }
        else
        {
            // The axis is copied before it is normalised, so the store's arrays are left as they
            // are. A zero axis falls back to up.
            float a[3] = {0.0f, 1.0f, 0.0f};
            if (call.axis[0] != nullptr)
                for (int k = 0; k < 3; ++k)
                    a[k] = call.axis[k][i];
            MeshWriterNormalize(a, 0.0f, 1.0f, 0.0f);
            float s, co;
            MeshWriterHalfSinCos(call.rotation[2][i], s, co);
            // An axis scaled by the half-angle sine plus the half-angle cosine is a unit
            // quaternion only for a unit axis, hence the normalisation above.
            q = MeshWriterQuat{a[0] * s, a[1] * s, a[2] * s, co};
        }
        float R[3][3];
        MeshWriterRotation(q, R);

        // 4. The alignment basis.
        float B[3][3];
        if constexpr (kAlign == kMeshAlignFacing || kAlign == kMeshAlignVelocity)
        {
            float f[3], r[3];
            const float* camera = context.cameraToWorld.GetPtr();
            if constexpr (kAlign == kMeshAlignFacing)
            {
                // Forward runs from the camera to the particle, so each particle gets its own
                // basis even under one camera. A particle exactly at the camera position takes +z.
                for (int k = 0; k < 3; ++k)
                    f[k] = P[k] - camera[12 + k];
                MeshWriterNormalize(f, 0.0f, 0.0f, 1.0f);
                // Elements 4 to 6 are the camera's up column. Up × forward gives right: (0, 1, 0)
                // × (0, 0, 1) = (1, 0, 0).
                MeshWriterCross(camera + 4, f, r);
            }
            else
            {
                float v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = call.velocity[k][i] + call.animatedVelocity[k][i];
                // Only the 3×3 part is applied, because a velocity is a direction and must not
                // pick up the system's translation. A particle at rest falls back to +z, which
                // makes the whole basis the identity.
                for (int k = 0; k < 3; ++k)
                    f[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2];
                MeshWriterNormalize(f, 0.0f, 0.0f, 1.0f);
                const float up[3] = {0.0f, 1.0f, 0.0f};
                MeshWriterCross(up, f, r);
            }
            // The cross product shrinks as forward nears up and is zero when they are parallel.
            // For a velocity straight up the fallback gives right = (1, 0, 0) and u = (0, 0, -1),
            // still a right-angled basis.
            MeshWriterNormalize(r, 1.0f, 0.0f, 0.0f);
            float u[3];
            // Needs no normalising where f and r are unit vectors at right angles. This order of
            // operands gives +y for forward +z and right +x.
            MeshWriterCross(f, r, u);
            for (int k = 0; k < 3; ++k)
            {
                B[0][k] = r[k];
                B[1][k] = u[k];
                B[2][k] = f[k];
            }
        }
        else
        {
            // One code path for View, World and Local: what differs between them was settled when
            // PrepareMeshWriterCall filled the basis from the render alignment.
            std::memcpy(B, call.basis, sizeof(B));
        }

        // 5. Orientation O = B·R; 6. placement axes and the origin moved by the pivot.
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
                out.orientation[col][k] = B[0][k] * R[col][0] + B[1][k] * R[col][1] + B[2][k] * R[col][2];
        // Size is applied per mesh axis after the rotation, so a stretched mesh keeps its stretch
        // along its own axes. The unscaled orientation is kept as well, since the instanced
        // velocity is turned by it without size.
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k)
                out.axes[col][k] = out.orientation[col][k] * c[col];
        // The pivot goes through the scaled axes, so its shift grows and turns with the particle.
        // With a pivot of (0, 0, -2) and a z axis of (0, 0, 3) the origin moves by -6 in z.
        for (int k = 0; k < 3; ++k)
            out.origin[k] = P[k] + out.axes[0][k] * call.pivot[0] + out.axes[1][k] * call.pivot[1] + out.axes[2][k] * call.pivot[2];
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
        // The flag alone is not enough: the arrays must also cover the particle count. Otherwise
        // the pointers stay null and the transform uses (0, 1, 0).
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
        // The multiplied sizes replace the plain ones rather than being combined with them here.
        // Without 3D size, all three pointers share the first array, so the transform needs no
        // separate uniform case.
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
                // The writer is picked by SelectMeshParticleWriter, the basis by this setting, so
                // both must come from the same alignment value. Facing and Velocity land in the
                // default case, where the result goes unread.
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
            // An inverted box, with its minimum above its maximum, or one with a NaN bound counts
            // as having no extent, so the pivot has no effect on that axis.
            const float extent = hi[k] >= lo[k] ? hi[k] - lo[k] : 0.0f;
            // A pivot of 0.5 on z with bounds -1 to 3 gives -0.5 · 4 = -2. The finite test keeps
            // an unbounded box from turning each origin into infinity or NaN.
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
        // base may point into this array, so the object must not be copied or moved and has to
        // outlive the call that holds the pointer. MeshParticleWriter keeps both in one scope for
        // that reason.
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
            // Bytes that no stream writes are therefore zero rather than leftovers when the
            // records are copied into vertices or instances.
            if (base != nullptr)
                std::memset(base, 0, bytes);
            return base != nullptr;
        }
        // Only a heap block is released, with the same memory label it was allocated under.
        // Records on the stack leave heap null.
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
            // A non-null slot means "this stream is present". Without custom streams there is no
            // record to point at, so the address of this byte serves as the mark; it is static so
            // that the pointer stays valid after the return.
            static uint8_t listed = 0;
            // The list ends at the end marker or after kMaxParticleVertexStreams entries,
            // whichever comes first, so a full list needs no marker.
            for (int k = 0; k < kMaxParticleVertexStreams && settings.m_ActiveVertexStreams[k] != kParticleStreamEnd; ++k)
            {
                const uint8_t id = settings.m_ActiveVertexStreams[k];
                if (id >= kParticleStreamNormal && id <= kParticleStreamColor)
                    vertex.slots.slots[id] = &listed;
            }
            vertex.records = nullptr;
            return true;
        }
        // Rounds the particle count up to a multiple of four. With a 32-byte stride, 60 particles
        // take 1920 bytes and stay on the stack, while 61 are rounded to 64, take 2048 bytes and
        // go to the heap.
        const size_t padded = (call.count + 3) & ~size_t(3);
        if (!records.Allocate(std::max<size_t>(call.customStride, 1) * padded))
            return false;
        // Fills the records and sets the slot table, in which each listed stream's slot is its
        // place in the first particle's record. Later code reaches particle i by adding i times
        // the stride.
        WriteParticleVertexStreams(settings.m_ActiveVertexStreams, records.base, call.customStride,
                                   store.has3DRotation ? uint32_t(kParticleStreamsHave3DRotation) : 0u, context, store, scratch, vertex.slots, instanced);
        vertex.records = records.base;
        return true;
    }

    // Bytes one vertex of the call takes, as the kernels write it.
    uint32_t MeshWriterVertexBytes(const MeshWriterCall& call)
    {
        const StreamSlotTable& slots = call.vertexCall.slots;
        // The position takes 12 bytes and is present in both layouts. Normal, tangent and colour
        // follow only where their slot is set, so the streams must be prepared before this is
        // called.
        uint32_t bytes = 12;
        bytes += slots.slots[kParticleStreamNormal] != nullptr ? 12u : 0u;
        bytes += slots.slots[kParticleStreamTangent] != nullptr ? 16u : 0u;
        bytes += slots.slots[kParticleStreamColor] != nullptr ? 4u : 0u;
        if (call.customStride != 0)
            return bytes + call.customStride;
        const uint32_t sets = std::min<uint32_t>(call.vertexCall.uvSetCount, 8u);
        // From two UV sets on, 8 more bytes are added. A vertex with normal, colour and one set
        // takes 12 + 12 + 4 + 8 = 36 bytes; with two sets it takes 52.
        return bytes + 8u * sets + (sets >= 2 ? 8u : 0u);
    }

    // Writes the same index count times and returns the position after the last one, so that it
    // can stand in for an index copy. Three equal indices form a triangle without area. The byte
    // copy makes no demand on the alignment of the output.
    template<class Output>
    uint8_t* MeshWriterFillIndices(uint8_t* output, uint32_t count, uint32_t value)
    {
        const Output index = Output(value);
        for (uint32_t k = 0; k < count; ++k)
            std::memcpy(output + size_t(k) * sizeof(Output), &index, sizeof(Output));
        return output + size_t(count) * sizeof(Output);
    }

    // The index written just before output, or 0 if nothing has been written yet. Output must be
    // the type the buffer was filled with, or the wrong bytes are read back.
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
        // Chosen per mesh because the meshes of one set may differ in source index width, while
        // the output width is shared.
        for (uint32_t k = 0; k < call.meshCount; ++k)
            copies[k] = SelectMeshIndexCopy(set.meshes[k].sourceIndexFormat, set.outputIndexFormat);

        // Indices the output can address, and the totals the buffers hold.
        const uint64_t limit = wide ? 0xFFFFFFFFull : 0xFFFFull;
        // Held in 64 bits so that the sums in the fit test cannot wrap around and let an oversized
        // mesh through.
        const uint64_t vertexBudget = set.vertexCount, indexBudget = set.indexCount;
        const ParticleSortEntry* order = call.scratch->sortEntries;
        const uint32_t* colors = call.scratch->colors;
        uint64_t V = 0, I = 0;
        uint8_t* const indexStart = indexOutput;
        MeshParticlePlacement placement;
        for (size_t k = 0; k < call.count; ++k)
        {
            // The sort entry gives the particle's index in the store. An entry beyond the particle
            // count is skipped and uses up no vertices or indices.
            const uint32_t i = order != nullptr ? order[k].index : uint32_t(k);
            if (i >= call.count)
                continue;
            uint32_t mesh = 0;
            // The choice depends on the particle's seed, not on its place in the order, so sorting
            // does not change which mesh it gets. A negative choice becomes mesh 0.
            if constexpr (kRandom)
                mesh = uint32_t(std::max(MeshParticleChoice(call.randomSeed[i], call.meshCount), 0));
            const MeshParticleVertexSource& source = call.sources[mesh];
            const uint32_t indexCount = set.meshes[mesh].indexCount;
            // The first particle that does not fit ends the walk: no later one is drawn.
            if (V + source.vertexCount >= limit || V + source.vertexCount > vertexBudget || I + indexCount > indexBudget)
                break;
            MeshParticleTransform<kAlign>(call, i, placement);
            const uint32_t color = colors != nullptr ? colors[i] : 0xFFFFFFFFu;
            output = call.sheet ? WriteMeshParticleVerticesSheet(call.vertexCall, source, i, color, placement, output)
                                : WriteMeshParticleVertices(call.vertexCall, source, i, color, placement, output);
            const void* indices = set.meshes[mesh].indexData;
            if (indices != nullptr)
                indexOutput = copies[mesh](indices, indexCount, uint32_t(V), indexOutput);
            else
                indexOutput = wide ? MeshWriterFillIndices<uint32_t>(indexOutput, indexCount, uint32_t(V))
                                   : MeshWriterFillIndices<uint16_t>(indexOutput, indexCount, uint32_t(V));
            V += source.vertexCount;
            I += indexCount;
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

    // Writes one record per particle in store order; the sort entries are not used here. A record
    // holds three axes, the origin, an optional colour, and then either the sheet frame or the
    // particle's custom stream record.
    template<bool kRandom, MeshAlignKind kAlign>
    void MeshWriteInstances(const MeshWriterCall& call, uint8_t* output)
    {
        const MeshParticleSet& set = *call.set;
        const StreamSlotTable& slots = call.vertexCall.slots;
        const bool color = !call.custom || slots.slots[kParticleStreamColor] != nullptr;
        // Without custom streams this is 48 + 4 + 4 = 56 bytes. With a listed colour and a 32-byte
        // stream record it is 84.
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
            // With instance counts 3 and 2, mesh 0 owns slots 0 to 2 and mesh 1 owns slots 3 and
            // 4. next moves through a mesh's range as records are written, and end stays fixed.
            next[k] = total;
            total += set.meshes[k].instanceCount;
            end[k] = total;
        }
        const ParticleRenderContext& context = *call.context;
        const bool frames = call.sheet && call.scratch->frames != nullptr;
        const uint32_t* colors = call.scratch->colors;
        MeshParticlePlacement placement;
        for (size_t i = 0; i < call.count; ++i)
        {
            uint32_t mesh = 0;
            if constexpr (kRandom)
                mesh = uint32_t(std::max(MeshParticleChoice(call.randomSeed[i], call.meshCount), 0));
            // Never a record beyond the mesh's group (nor beyond the buffer the counts sized).
            if (next[mesh] >= end[mesh])
                continue;
            // With several meshes the record goes to the next free slot of its mesh's group. With
            // one mesh the slot is the particle's own index, and next serves only to stop at the
            // instance count.
            const uint32_t slot = kRandom ? next[mesh] : uint32_t(i);
            ++next[mesh];
            MeshParticleTransform<kAlign>(call, i, placement);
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
                // The stored frame value is scaled by the frame count, so 0.5 on a sheet of 8
                // frames gives 4. Without an active sheet, or without frame values, the field is
                // still written, as 0.
                const float framePosition = frames ? call.scratch->frames[i] * context.frameCount : 0.0f;
                std::memcpy(at, &framePosition, 4);
                continue;
            }
            if (call.customStride == 0)
                continue;
            uint8_t* particleRecord = call.vertexCall.records + i * call.customStride;
            const size_t offset = i * call.customStride;
            // Velocity, speed and centre depend on the particle's placement, which is known only
            // now. They are patched into the particle's record first, and the finished record is
            // copied to the instance afterwards.
            if (slots.slots[kParticleStreamVelocity] != nullptr || slots.slots[kParticleStreamSpeed] != nullptr)
            {
                // The instanced velocity is not scaled by the speed modifier.
                float v[3], turned[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = call.velocity[k][i] + call.animatedVelocity[k][i];
                // Turned by the unscaled orientation, so the particle's size does not change the
                // velocity or the speed derived from it.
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
    }

    // The body behind each table entry. It prepares the call, then the streams, whose slots both
    // loops read, and then runs the loop that the set's instanced flag asks for.
    template<bool kRandom, MeshAlignKind kAlign>
    void MeshParticleWriter(const MeshParticleSet& set, const ParticleRenderContext& context, const ParticleStore& store, const ParticleRenderScratch& scratch,
                            const ParticleRendererSettings& settings, const ParticleModuleBlock& modules, uint8_t* output, uint8_t* indexOutput)
    {
        if (output == nullptr || set.meshCount == 0 || store.GetParticleCount() == 0)
            return;
        MeshWriterCall call;
        PrepareMeshWriterCall(call, set, context, store, scratch, settings, modules);
        // Must live until the loop has finished, because the call keeps a pointer into it.
        MeshWriterRecords records;
        const bool instanced = set.instanced != 0;
        if (!PrepareMeshWriterStreams(call, records, context, store, scratch, settings, instanced))
            return;
        if (instanced)
            MeshWriteInstances<kRandom, kAlign>(call, output);
        else
            MeshWriteVertices<kRandom, kAlign>(call, settings, output, indexOutput);
    }

    // Expands one table row from the numbers 0 to 4, each cast to an alignment kind. A writer's
    // column therefore equals its enum value without a list kept by hand.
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

    // Copies a mesh's indices with base added, so that they refer to its copy in the shared vertex
    // buffer: index 5 with base 1000 becomes 1005. For 16-bit output the sum is cut to 16 bits;
    // the limit test in MeshWriteVertices keeps it in range for indices below the mesh's vertex
    // count.
    template<class Source, class Output>
    uint8_t* MeshCopyIndices(const void* source, uint32_t count, uint32_t base, uint8_t* output)
    {
        const uint8_t* in = static_cast<const uint8_t*>(source);
        const uint32_t whole = count - count % 3;
        // Starts at the copy's first vertex, so a mesh with fewer than three indices repeats that
        // one. With 7 indices the first 6 are copied and the seventh slot repeats the sixth.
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

// Returns null for a set without meshes, so the caller has to check before calling the result.
// More than one mesh selects the row that picks a mesh by each particle's seed.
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
        // Values from kParticleAlignVelocity upwards count as velocity alignment. Other unlisted
        // values, negative ones for instance, fall back to View, so the table index stays in
        // range.
        default: kind = alignment >= kParticleAlignVelocity ? kMeshAlignVelocity : kMeshAlignView; break;
    }
    return kMeshParticleWriters[meshCount > 1 ? 1 : 0][kind];
}

// Format 1 means 32-bit indices and any other value 16-bit, on both sides. MeshWriteVertices reads
// the output format the same way, and the two tests must agree for the buffer to be filled with
// one width.
MeshIndexCopyFunction* SelectMeshIndexCopy(uint32_t sourceFormat, uint32_t outputFormat)
{
    if (sourceFormat == 1)
        return outputFormat == 1 ? &MeshCopyIndices<uint32_t, uint32_t> : &MeshCopyIndices<uint32_t, uint16_t>;
    return outputFormat == 1 ? &MeshCopyIndices<uint16_t, uint32_t> : &MeshCopyIndices<uint16_t, uint16_t>;
}
