// Trail strips of one camera pass: the set-up's trail batch (a record per renderer, its range of the
// pass's trail chunk, the manager's second fences) and the worker job that turns recorded points
// or the particles themselves into camera-facing strips through the line strip builder's geometry
// steps.
#include "Modules/ParticleSystem/Rendering/ParticleTrailGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Memory/MemoryMacros.h"

// The batch block is freed as raw memory once the jobs ran; its records need no destruction.
static_assert(std::is_trivially_destructible_v<ParticleTrailJobData>, "trail job records are freed without destruction");

namespace
{
    // Offsets of the per-particle randoms: the width over the trail, the colour over the trail and
    // the colour over the particle's lifetime.
    constexpr uint32_t kTrailWidthRandomOffset = 0u - 19123109u;
    constexpr uint32_t kTrailColorRandomOffset = 1827843104u;
    constexpr uint32_t kTrailLifetimeColorRandomOffset = 1494990940u;
    // Ages in the store are percentages of the lifetime (the attribute step multiplies them by
    // 0.01), so a value above 100 marks a particle past its end.
    constexpr float kTrailDeadAge = 100.0f;

    // Divides instead of masking, so the unit need not be a power of two, as vertex strides may
    // not be: 100 rounded to a unit of 48 gives 147 / 48 = 3, then 144. A unit of 0 returns the
    // value unchanged instead of dividing by zero.
    uint64_t TrailRoundUp(uint64_t value, uint64_t unit) { return unit == 0 ? value : (value + unit - 1) / unit * unit; }

    // The device's records first (the completion sees only them and frees the block through
    // them), then one 16-byte-aligned job record per record.
    size_t TrailJobsOffset(int capacity) { return size_t(TrailRoundUp(sizeof(GeometryJobData) * size_t(capacity), alignof(ParticleTrailJobData))); }
    GeometryJobData* TrailRecords(void* block) { return static_cast<GeometryJobData*>(block); }
    // The capacity must be the one the block was allocated with, not the number of jobs added: it
    // fixes where the device's records end and the job records begin.
    ParticleTrailJobData* TrailJobs(void* block, int capacity)
    {
        return reinterpret_cast<ParticleTrailJobData*>(static_cast<uint8_t*>(block) + TrailJobsOffset(capacity));
    }

    // The records start at the very beginning of the block, so their pointer is the allocation
    // itself and frees the job records with it. The label must match the constructor's allocation.
    void FreeTrailBatchBlock(GeometryJobData* records) { VELTO_FREE(kMemTempJobAlloc, records); }

    // Slot 1 is the trails' slot, the same one Schedule uses for the GPU fence.
    void KeepTrailBatchFence(void* fence)
    {
        if (fence != nullptr)
            ParticleSystem::SetRenderJobFence(1, *static_cast<const JobFence*>(fence));
    }

    // (p × (c + 1)) >> 8 per channel: white times white stays white, anything times 0 is 0.
    ColorRGBA32 TrailMultiplyColors(ColorRGBA32 p, ColorRGBA32 c)
    {
        // Adding 1 to one factor lets a shift stand in for a division by 255: 255 × 256 >> 8 =
        // 255, and 128 × 129 >> 8 = 64. The result cannot exceed 255, so the narrowing loses
        // nothing.
        const auto channel = [](uint8_t a, uint8_t b) { return uint8_t((uint32_t(a) * (uint32_t(b) + 1)) >> 8); };
        return ColorRGBA32(channel(p.r, c.r), channel(p.g, c.g), channel(p.b, c.b), channel(p.a, c.a));
    }

    // Reinterprets the bytes in memory order; no channel is moved, so the packed word must already
    // have the layout of ColorRGBA32.
    ColorRGBA32 TrailColorFromWord(uint32_t word) { return std::bit_cast<ColorRGBA32>(word); }

    // The 3D size as one width: the cube root of the volume for meshes, the square root of the
    // area for flat particles (magnitudes, so a mirrored particle has a width as well).
    float TrailCombinedSize(float x, float y, float z, bool has3DSize, bool meshMode)
    {
        if (!has3DSize)
            return x;
        // A mesh particle of 1 × 2 × 4 gets cbrt(8) = 2; a flat one of 4 × 9 gets sqrt(36) = 6,
        // whatever its z is.
        return meshMode ? std::cbrt(std::fabs(x * y * z)) : std::sqrt(std::fabs(x * y));
    }

    // The line builder's reference width of a ribbon: the largest start size the system can give.
    float TrailRibbonWidth(const ParticleModuleBlock& modules, const ParticleStore& store, bool meshMode)
    {
        const TrailModule& trail = modules.trail;
        // Matches the size of 1 that the per-particle attributes use when the particle size is
        // ignored.
        if (!trail.sizeAffectsWidth)
            return 1.0f;
        const InitialModule& initial = modules.initial;
        // The upper end of the curve's range is taken per axis, so the combined width can be
        // larger than that of a particle that exists: the three maxima need not occur together.
        const float x = initial.startSize.GetValueRange().second;
        if (!store.has3DSize)
            return x;
        const float y = initial.startSizeY.GetValueRange().second;
        const float z = initial.startSizeZ.GetValueRange().second;
        return TrailCombinedSize(x, y, z, true, meshMode);
    }

    // The vertices of one strip point (the ends write their outer vertex twice).
    template<bool Lit>
    void AppendTrailPoint(int j, uint8_t*& cursor, const Matrix4x4f& cameraToWorld, const LineStripWorkspace& line, float width, float u, ColorRGBA32 color)
    {
        const int count = line.pointCount;
        const float half = width * 0.5f;
        const Vector4f& w = line.points[j];
        const Vector2f p(w.x, w.y);
        // Point j takes the side stored at j + 1; the last point has no successor and shares the
        // side of the one before it. With 4 points the indices are 1, 2, 3, 3.
        const Vector2f side = line.sides[std::min(j + 1, count - 1)];
        const auto vertex = [&](const Vector2f& xy, float v) {
            const Vector3f position(xy.x, xy.y, w.z);
            if constexpr (Lit)
                AppendLitLineVertex(cursor, cameraToWorld, position, color, u, side, v);
            else
                AppendLineVertex(cursor, cameraToWorld, position, color, u, v);
        };
        // Inner points write two vertices, offset along the corner between their two segments. The
        // corner list covers inner points only, so point 1 reads entry 0.
        if (j > 0 && j < count - 1)
        {
            const Vector2f o = half * line.corners[j - 1];
            vertex(p - o, 1.0f);
            vertex(p + o, 0.0f);
            return;
        }
        // The ends have a single segment and use its side. Each writes three vertices, which makes
        // 2n + 2 for n points: 3 points give 3 + 2 + 3 = 8. The doubled vertices produce zero-area
        // triangles, so strips that follow one another in the same triangle strip are not visibly
        // joined, and the even total keeps the winding of the next strip.
        const Vector2f o = half * side;
        vertex(p + o, 1.0f);
        if (j == 0)
            vertex(p + o, 1.0f);
        vertex(p - o, 0.0f);
        if (j == count - 1)
            vertex(p - o, 0.0f);
    }

    // What one job writes with: the record, its output range and the scale factor.
    struct TrailWriter
    {
        const ParticleTrailJobData& job;
        // Advanced by the append calls; whatever lies between it and end when the strips are done
        // is cleared by the job.
        uint8_t* cursor;
        uint8_t* end;
        uint32_t stride;
        bool lit;
        float scale;

        // The append calls receive the cursor but no end pointer, so a strip or filler run has to
        // pass this check before its first vertex. The product is 64-bit and cannot wrap for the
        // point counts used here.
        bool Fits(uint64_t vertices) const { return vertices * stride <= uint64_t(end - cursor); }

        // n vertices at the camera position, white, u = v = 0 (lit: the camera's z axis as normal,
        // no tangent).
        void Fillers(uint64_t n)
        {
            // The origin is in camera space and cameraToWorld carries it to the camera position.
            // With the vertices of a run in one place, their triangles have no area.
            const Vector3f origin(0.0f, 0.0f, 0.0f);
            const ColorRGBA32 white(255, 255, 255, 255);
            for (uint64_t k = 0; k < n; ++k)
            {
                if (lit)
                    AppendLitLineVertex(cursor, job.cameraToWorld, origin, white, 0.0f, Vector2f(0.0f, 0.0f), 0.0f);
                else
                    AppendLineVertex(cursor, job.cameraToWorld, origin, white, 0.0f, 0.0f);
            }
        }

        // The strip the workspace holds (total length L), point j taking attributes(j).
        template<class Attributes>
        void Strip(const LineStripWorkspace& line, float totalLength, int textureMode, Attributes&& attributes)
        {
            const int count = line.pointCount;
            // At least 1, so a strip of one point does not divide by zero.
            const float last = float(std::max(count - 1, 1));
            float distance = 0.0f;
            for (int j = 0; j < count; ++j)
            {
                distance += line.lengths[j];
                float a;
                float factor = 1.0f;
                // These two modes space the points evenly whatever the segment lengths: point 2 of
                // 5 has a = 2 / 4 = 0.5. Stretching writes u = 0.5, repeating multiplies by the 4
                // segments and writes u = 2.
                if (textureMode == kLineTextureStretchPerSegment || textureMode == kLineTextureRepeatEachSegment)
                {
                    a = float(j) / last;
                    if (textureMode == kLineTextureRepeatEachSegment)
                        factor = last;
                }
                else
                {
                    // The share of the length covered so far: 3 units into a strip of 12 give a =
                    // 0.25. Tiling by length multiplies it back to u = 3, so the texture density
                    // does not depend on the strip's length.
                    a = distance / totalLength;
                    if (textureMode == kLineTextureTileByLength)
                        factor = totalLength;
                }
                // The summed distance can pass the total by a rounding error; the curve and
                // gradient get the clamped value while u keeps the unclamped one.
                const float t = std::clamp(a, 0.0f, 1.0f);
                // Asked for per point because the two callers differ: a particle trail returns one
                // shared set, a ribbon returns the set of the particle at point j.
                const TrailParticleAttributes& at = attributes(j);
                const ColorRGBA32 color = TrailMultiplyColors(at.colorOverTrail->Evaluate(t, at.colorRandom), at.color);
                // The base width holds the particle's size and the emitter scale; the curve over
                // the trail is applied here, so the attributes must not include it already.
                const float width = at.baseWidth * at.widthOverTrail->Evaluate(t, at.widthRandom);
                if (lit)
                    AppendTrailVertexPair(j, cursor, job.cameraToWorld, line, width, factor * a, color);
                else
                    AppendTrailVertexPairUnlit(j, cursor, job.cameraToWorld, line, width, factor * a, color);
            }
        }
    };

    // One strip per particle with recorded points: the head, then the ring from the newest point to
    // the oldest.
    void WriteParticleTrails(TrailWriter& writer, const ParticleStore& store, const TrailModule& trail)
    {
        const ParticleTrailRings& rings = store.trailRings;
        // The ring arrays may be shorter than the particle list; particles beyond them have no
        // points to read.
        const size_t particleCount = std::min<size_t>(store.GetParticleCount(), rings.count.size());
        const uint64_t maxPoints = rings.maxPoints;
        // A ring length of 0 must leave here, since the copy loop takes indices modulo maxPoints.
        if (maxPoints == 0 || rings.points == nullptr || particleCount == 0)
            return;
        // One more than a full ring, for the head in front of the recorded points. The workspace
        // and the input array are allocated once at this size and reused for each particle.
        const int capacity = int(maxPoints) + 1;
        LineStripWorkspace line(capacity, false, kLineAlignmentFaceView, 0, 0);
        Vector3f* input = static_cast<Vector3f*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Vector3f) * size_t(capacity), 16));
        if (input == nullptr || line.points == nullptr)
        {
            VELTO_FREE(kMemTempAlloc, input);
            return;
        }
        const ParticleTrailJobData& job = writer.job;
        for (size_t i = 0; i < particleCount; ++i)
        {
            // The ring holds at most maxPoints points, so a larger count is cut to that before it
            // sizes the strip.
            const uint64_t recorded = std::min(rings.count[i], maxPoints);
            if (recorded == 0)
                continue;
            const int pointCount = int(recorded) + 1;
            // Never past the reserved range, whatever the rings say.
            if (!writer.Fits(2 * uint64_t(pointCount) + 2))
                break;
            const float* ring = rings.GetRing(i);
            for (uint64_t j = 1; j <= recorded; ++j)
            {
                // Walks back from the newest point, wrapping round the ring. With maxPoints = 5,
                // oldest = 3 and 4 recorded points, j = 1 reads (3 + 4 - 1) % 5 = 1, then come 0,
                // 4 and 3, the oldest.
                const float* point = ring + ((rings.oldest[i] + recorded - j) % maxPoints) * ParticleTrailRings::kFloatsPerPoint;
                input[j] = Vector3f(point[0], point[1], point[2]);
            }
            // The current position goes in front of the recorded points so that the trail reaches
            // the particle between two recordings.
            Vector3f head(store.position[0][i], store.position[1][i], store.position[2][i]);
            // Here the recorded points are in world space but the particle is not, so the head is
            // moved by the simulation matrix to match. A particle past its lifetime takes its
            // newest recorded point instead, which adds a first segment of no length.
            if (job.worldConversion != 0)
                head = store.ageFraction[i] > kTrailDeadAge ? input[1] : job.simulationMatrix.MultiplyPoint3(head);
            input[0] = head;

            TrailParticleAttributes attributes;
            EvaluateTrailParticleAttributes(attributes, store, i, job, writer.scale);
            // The workspace is sized for the longest trail, so both counts are set to this strip's
            // length before the build.
            line.positionCount = pointCount;
            line.pointCount = pointCount;
            float total = 0.0f;
            BuildLineStrip(line, &total, job.trailTransform, input, attributes.baseWidth);
            writer.Strip(line, total, trail.textureMode, [&](int) -> const TrailParticleAttributes& { return attributes; });
        }
        VELTO_FREE(kMemTempAlloc, input);
    }

    struct TrailSortEntry
    {
        // The store index, needed because sorting the entries leaves the particle arrays in place.
        uint32_t index;
        uint32_t unused;
        uint64_t value;  // group × 2^32 + the key's bits
    };

    // Ribbons through the particles, oldest first; with split ribbons a piece ends where the
    // sub-emitter group changes.
    void WriteRibbonTrails(TrailWriter& writer, const ParticleStore& store, const ParticleModuleBlock& modules)
    {
        const TrailModule& trail = modules.trail;
        const size_t count = store.GetParticleCount();
        if (count == 0)
            return;
        // Without the extra stream there are no groups to read, and the particles are treated as
        // one group even when splitting is switched on.
        const bool split = trail.splitSubEmitterRibbons && store.hasTrailExtra;
        // Three arrays share one block: points, attributes, sort entries. Rounding the first two
        // sizes up to 16 keeps the start of the next array aligned.
        const size_t inputBytes = size_t(TrailRoundUp(sizeof(Vector3f) * count, 16));
        const size_t attributeBytes = size_t(TrailRoundUp(sizeof(TrailParticleAttributes) * count, 16));
        uint8_t* block = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, inputBytes + attributeBytes + sizeof(TrailSortEntry) * count, 16));
        if (block == nullptr)
            return;
        Vector3f* input = reinterpret_cast<Vector3f*>(block);
        TrailParticleAttributes* attributes = reinterpret_cast<TrailParticleAttributes*>(block + inputBytes);
        TrailSortEntry* entries = reinterpret_cast<TrailSortEntry*>(block + inputBytes + attributeBytes);
        for (size_t i = 0; i < count; ++i)
        {
            // The age percentage times the start lifetime, which is elapsed time × 100: a particle
            // at 50 % with an inverse lifetime of 0.25 gives 200, or 2 seconds. Elapsed time
            // orders particles of different lifetimes by emission, which the percentage alone
            // would not. The bits of non-negative floats compare as integers in the same order as
            // the floats, so the key can sit in the low half of the value.
            const float key = store.ageFraction[i] / store.invStartLifetime[i];
            const uint64_t group = split ? store.trailExtra[i] : 0u;
            entries[i] = TrailSortEntry{uint32_t(i), 0u, group << 32 | std::bit_cast<uint32_t>(key)};
        }
        // Highest group first, oldest first within a group; equal values keep store order.
        std::stable_sort(entries, entries + count, [](const TrailSortEntry& a, const TrailSortEntry& b) { return a.value > b.value; });

        const ParticleTrailJobData& job = writer.job;
        // One reference width for the builder of every ribbon; the width of the written vertices
        // comes from the per-point attributes in Strip.
        const float width = TrailRibbonWidth(modules, store, job.meshMode != 0) * writer.scale * trail.widthOverTrail.scalar;
        // At least 1: it is also the step of the inner loop, and a step of 0 would never reach the
        // end of the entries.
        const size_t ribbonCount = size_t(std::max(trail.ribbonCount, 1));
        // A ribbon beyond the particle count would be empty: it takes nothing (the reserve counts
        // min(particles, ribbons) ribbons).
        const size_t ribbons = std::min(ribbonCount, count);
        LineStripWorkspace line(int(count), false, kLineAlignmentFaceView, 0, 0);
        // A failed workspace skips the loop but still reaches the release of the block below.
        bool full = line.points == nullptr;
        for (size_t k = 0; k < ribbons && !full; ++k)
        {
            // Particles are dealt out in turn: with 7 particles and 3 ribbons, ribbon 0 takes
            // entries 0, 3, 6, ribbon 1 takes 1, 4 and ribbon 2 takes 2, 5.
            size_t start = k;
            while (start < count)
            {
                const uint32_t group = uint32_t(entries[start].value >> 32);
                size_t m = 0;
                size_t next = start;
                // Collects one piece. It ends at the end of the entries or, with split ribbons, at
                // the first entry on this ribbon's step that belongs to another group; that entry
                // then begins the next piece. The first entry always qualifies, so m is at least
                // 1.
                while (next < count && (!split || uint32_t(entries[next].value >> 32) == group))
                {
                    const size_t particle = entries[next].index;
                    input[m] = Vector3f(store.position[0][particle], store.position[1][particle], store.position[2][particle]);
                    EvaluateTrailParticleAttributes(attributes[m], store, particle, job, writer.scale);
                    ++m;
                    next += ribbonCount;
                }
                // Has to happen before the checks below: the single-point case continues the loop
                // and would otherwise take the same piece again.
                start = next;
                if (!writer.Fits(2 * uint64_t(m) + 2))
                {
                    full = true;
                    break;
                }
                // One point has no direction to build a strip from. Its place is filled with 2 × 1
                // + 2 = 4 vertices, the number a strip of that length would take, so the output
                // still adds up to the reserved count.
                if (m <= 1)
                {
                    writer.Fillers(2 * m + 2);
                    continue;
                }
                line.positionCount = int(m);
                line.pointCount = int(m);
                float total = 0.0f;
                BuildLineStrip(line, &total, job.trailTransform, input, width);
                // Attributes were stored in the same order as the input points, so point j of the
                // strip finds its own particle's set.
                writer.Strip(line, total, trail.textureMode, [&](int j) -> const TrailParticleAttributes& { return attributes[j]; });
            }
        }
        VELTO_FREE(kMemTempAlloc, block);
    }
}

// The result points at the curve and gradient inside the job's module block, so it may be used
// only until the job releases that block.
void EvaluateTrailParticleAttributes(TrailParticleAttributes& out, const ParticleStore& store, size_t i, const ParticleTrailJobData& job, float scale)
{
    const ParticleModuleBlock& modules = *job.modules;
    const TrailModule& trail = modules.trail;
    out.widthOverTrail = &trail.widthOverTrail;
    out.colorOverTrail = &trail.colorOverTrail;

    float size = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        // Both choices are one array per axis; the y and z arrays are read only for 3D sizes.
        const dynamic_array<float>* sizes = store.hasSizeMultiplier ? store.sizeMultiplier : store.size;
        const float x = sizes[0][i];
        size = store.has3DSize ? TrailCombinedSize(x, sizes[1][i], sizes[2][i], true, job.meshMode != 0) : x;
    }
    out.baseWidth = size * scale;

    // The randoms are derived from the particle's seed, not drawn, so a particle keeps the same
    // width and colours in each pass and frame as long as its seed stays. The separate offsets
    // keep the three values independent of one another.
    const uint32_t seed = store.randomSeed[i];
    out.widthRandom = ParticleRandom01(seed, kTrailWidthRandomOffset);
    out.colorRandom = ParticleRandom01(seed, kTrailColorRandomOffset);

    // White is the neutral factor in the multiplication at the end.
    uint32_t color = 0xFFFFFFFFu;
    if (trail.inheritParticleColor)
    {
        color = store.color[i];
        // Packing a full record is needed only by these two modules, so it is skipped when both
        // are off. Colour over lifetime runs first and colour by speed second, on the same word.
        if (modules.color.enabled || modules.colorBySpeed.enabled)
        {
            ParticleRecord record;
            PackParticles(store, &record, 1, i);
            if (modules.color.enabled)
                modules.color.UpdateSingle(record, color);
            if (modules.colorBySpeed.enabled)
                modules.colorBySpeed.UpdateSingle(record, color);
        }
    }
    // The particle's normalised age as its record gives it: 0 for a start lifetime of 0 (or one
    // that does not come out finite).
    const float startLifetime = 1.0f / store.invStartLifetime[i];
    // With a start lifetime of 4 and an age of 25 %, remaining is 4 × 0.75 = 3 and the age becomes
    // (4 - 3) / 4 = 0.25.
    const float remaining = startLifetime * (1.0f - store.ageFraction[i] * 0.01f);
    float age = (startLifetime - remaining) / startLifetime;
    if (!std::isfinite(age) || !(startLifetime != 0.0f))
        age = 0.0f;
    const ColorRGBA32 lifetimeColor = trail.colorOverLifetime.Evaluate(age, ParticleRandom01(seed, kTrailLifetimeColorRandomOffset));
    out.color = TrailMultiplyColors(TrailColorFromWord(color), lifetimeColor);
}

// The lit layout, with the strip's side passed on to the vertex. Despite the name, the cursor
// moves on by three vertices at an end of the strip and by two in between.
void AppendTrailVertexPair(int j, uint8_t*& cursor, const Matrix4x4f& cameraToWorld, const LineStripWorkspace& line, float width, float u, ColorRGBA32 color)
{
    AppendTrailPoint<true>(j, cursor, cameraToWorld, line, width, u, color);
}

// The same steps for the layout without lighting data; the vertex count per point must stay equal
// to the lit version, since both rely on one reserve.
void AppendTrailVertexPairUnlit(int j, uint8_t*& cursor, const Matrix4x4f& cameraToWorld, const LineStripWorkspace& line, float width, float u,
                                ColorRGBA32 color)
{
    AppendTrailPoint<false>(j, cursor, cameraToWorld, line, width, u, color);
}

// Runs on a worker once per record. It holds one user reference on the store, taken by
// AddRenderer, and has to give it back even when there is nothing to write.
void ParticleTrailGeometryJob(GeometryJobData* record)
{
    ParticleTrailJobData& job = *static_cast<ParticleTrailJobData*>(record->userData);
    if (job.store == nullptr || job.modules == nullptr)
        return;
    // Without an output buffer the strips are skipped, but the release below still runs.
    if (record->vertexData != nullptr && record->vertexStride != 0)
    {
        const ParticleStore& store = *job.store;
        const TrailModule& trail = job.modules->trail;
        const Vector3f& s = job.emitterScale;
        uint8_t* begin = static_cast<uint8_t*>(record->vertexData);
        // The layout is recognised by the stride that AddRenderer chose, so the two strides must
        // stay different. The scale is the cube root of the emitter's volume: a scale of (1, 1, 8)
        // widens trails by 2, and mirrored axes count by magnitude.
        TrailWriter writer{job, begin, begin + size_t(record->vertexCount) * record->vertexStride, record->vertexStride,
                           record->vertexStride == kParticleLitTrailVertexStride, std::cbrt(std::fabs(s.x * s.y * s.z))};
        if (trail.mode == kParticleTrailRibbon)
            WriteRibbonTrails(writer, store, *job.modules);
        else
            WriteParticleTrails(writer, store, trail);
        // What the strips left of the range is zero: degenerate triangles at the origin rather
        // than whatever the buffer held.
        std::memset(writer.cursor, 0, size_t(writer.end - writer.cursor));
    }
    // The last user (the component is gone) frees the store and the module block.
    ReleaseParticleStoreUser(job.store, job.modules);
    // With the pointers cleared, another call on this record returns at the first check instead of
    // releasing the reference twice.
    job.store = nullptr;
    job.modules = nullptr;
}

// Lit trails have a different vertex stride, so they get a value of their own; the lighting flag
// has no effect while the trail module is off.
int32_t ParticleTrailBatchBreaker(const ParticleModuleBlock& modules)
{
    return modules.trail.enabled && modules.trail.generateLightingData ? -1 : 0;
}

// Must be no less than what the job writes, because strips that do not fit are dropped. Particle
// trails use the total kept with the rings.
uint64_t ParticleTrailVertexCount(const TrailModule& trail, const ParticleStore& store)
{
    if (!trail.enabled)
        return 0;
    if (trail.mode != kParticleTrailRibbon)
        return store.trailRings.vertexTotal;
    const uint64_t count = store.GetParticleCount();
    const uint64_t ribbons = std::min<uint64_t>(count, uint64_t(std::max(trail.ribbonCount, 1)));
    // Ribbons of m points take 2m + 2 vertices, so 7 particles in 3 ribbons need 2 × (7 + 3) = 20
    // exactly. Splitting can at worst leave every particle alone in a piece of 4 vertices, 28
    // here, which the doubled reserve of 40 covers; the job zeroes the surplus.
    return (trail.splitSubEmitterRibbons ? 4 : 2) * (count + ribbons);
}

ParticleTrailBatch::ParticleTrailBatch(int capacity) : m_Renderers(kMemTempAlloc)
{
    if (capacity <= 0 || !m_Renderers.reserve(size_t(capacity)))
        return;
    // Device records and job records for the full capacity in one block, so the addresses stored
    // in the records hold while more renderers are added.
    const size_t bytes = TrailJobsOffset(capacity) + sizeof(ParticleTrailJobData) * size_t(capacity);
    m_Block = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    if (m_Block != nullptr)
        m_Capacity = capacity;
}

// Schedule clears the block pointer when it hands the block over, so the work below applies to a
// batch that was never scheduled.
ParticleTrailBatch::~ParticleTrailBatch()
{
    if (m_Block == nullptr)
        return;
    // Nothing was handed to the device: the references taken for the jobs go back.
    ParticleTrailJobData* jobs = TrailJobs(m_Block, m_Capacity);
    for (int i = 0; i < m_JobCount; ++i)
        if (jobs[i].store != nullptr)
            ReleaseParticleStoreUser(jobs[i].store, jobs[i].modules);
    FreeTrailBatchBlock(TrailRecords(m_Block));
}

void ParticleTrailBatch::AddRenderer(ParticleRenderData& data, ParticleSystem& system, ParticleStore& store, const ParticleRendererSettings& settings,
                                     const CameraRenderInfo& camera)
{
    // Cleared before the early returns, so a renderer that gets no room in the batch does not keep
    // the count of an earlier pass.
    data.trailVertexCount = 0;
    ParticleModuleBlock& modules = system.GetModules();
    const TrailModule& trail = modules.trail;
    const uint64_t vertices = ParticleTrailVertexCount(trail, store);
    if (vertices == 0 || m_Block == nullptr || m_JobCount >= m_Capacity)
        return;
    const bool lit = trail.generateLightingData;
    const uint32_t stride = lit ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
    // A start on a multiple of the stride lets the range be addressed by a whole vertex index,
    // even after a renderer with the other stride. The record carries no offset, so this sum has
    // to agree with how the device packs the records into the chunk.
    const uint64_t offset = TrailRoundUp(m_VertexBytes, stride);
    // The running total is updated only at the end of the method, so a renderer turned away here
    // takes no space and a smaller one after it can still fit.
    const uint64_t end = offset + vertices * stride;
    // A chunk past 32-bit sizes cannot be had.
    if (end > 0xFFFFFFFFull)
        return;

    const PlaybackState& state = system.GetState();
    const bool worldSimulation = system.GetSettings().moveWithTransform == kParticleSimulationWorld;
    ParticleTrailJobData& job = *new (&TrailJobs(m_Block, m_Capacity)[m_JobCount]) ParticleTrailJobData();
    job.label = system.GetMemoryLabel();
    job.store = &store;
    job.modules = &modules;
    // Needed when points are recorded in world space while the particles are simulated in another
    // space. Ribbons run through the particles themselves and have no recorded points to match.
    job.worldConversion = trail.worldSpace && trail.mode == kParticleTrailPerParticle && !worldSimulation ? 1 : 0;
    const Matrix4x4f simToWorld = worldSimulation ? Matrix4x4f::identity : state.simulationMatrix;
    // Brings the input points to camera space. After the conversion above the head and the
    // recorded points are both in world space, so applying the simulation matrix again would move
    // them twice.
    job.trailTransform = job.worldConversion != 0 ? camera.worldToCamera : camera.worldToCamera * simToWorld;
    (void)InvertMatrix4x4Full(camera.worldToCamera, job.cameraToWorld);
    job.simulationMatrix = state.simulationMatrix;
    job.emitterScale = state.emitterScale;
    job.meshMode = settings.m_RenderMode == kParticleRenderMesh ? 1 : 0;

    GeometryJobData& record = *new (&TrailRecords(m_Block)[m_JobCount]) GeometryJobData();
    record.vertexCount = uint32_t(vertices);
    // The strips are drawn without indices, which is why they are joined by repeated vertices.
    record.indexCount = 0;
    record.vertexStride = stride;
    record.indexStride = 2;
    record.userData = &job;
    ++m_JobCount;

    data.trailVertexByteOffset = uint32_t(offset);
    data.trailVertexCount = uint32_t(vertices);
    data.trailVerticesLit = lit ? 1 : 0;
    // Keeps the store and modules alive until the worker is done, even if the component goes
    // first. Taken after the last early return, so it pairs with exactly one release, in the job
    // or in the destructor.
    store.userCount.fetch_add(1, std::memory_order_acq_rel);
    m_VertexBytes = end;
    // The pointer is kept until Schedule writes the chunk through it, so the render data must stay
    // at its address until then.
    m_Renderers.push_back(&data);
}

void ParticleTrailBatch::Schedule(GfxDevice& device)
{
    // An unused block stays with the batch and is freed by the destructor.
    if (m_Block == nullptr || m_JobCount == 0)
        return;
    void* block = m_Block;
    // Ownership passes to the device call, which gets the function that frees the block. The jobs
    // may finish at once, so nothing after the call may read the records.
    m_Block = nullptr;
    DynamicVBOChunkHandle chunk = UnsetParticleChunk();
    device.ScheduleDynamicVBOGeometryJobs(&ParticleTrailGeometryJob, &FreeTrailBatchBlock, &KeepTrailBatchFence, TrailRecords(block), m_JobCount,
                                          kPrimitiveTriangleStrip, &chunk);
    // The renderers share one chunk; each finds its strips by the byte offset and vertex count
    // stored when it was added.
    for (ParticleRenderData* data : m_Renderers)
        data->trailChunk = chunk;
    // Inserted after the jobs are scheduled, so the fence follows them in the device's order.
    ParticleSystem::SetRenderGpuFence(1, device.InsertCPUFence());
}
