// The billboard writers. One loop template, instantiated per writer set (pivoted or plain) and
// orientation kind, walks the particles in groups of four slots. Everything per particle is written
// as plain loops over the four lanes of a group so the compiler keeps them in vector registers;
// only the texture sheet, mirroring, the corner functions of the stretched and plane modes and the
// vertex output go lane by lane.
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // How a member places its quads: the three render-mode-0 rules with one or three angles, and
    // the stretched, horizontal and vertical modes.
    enum BillboardKind
    {
        // The values double as column numbers of kBillboardWriters: BillboardWriterRow casts 0, 1,
        // 2 and so on back to BillboardKind. They therefore have to run from 0 without gaps, with
        // kBillboardKindCount last.
        kBillboardOriented,
        kBillboardOriented3D,
        kBillboardFacing,
        kBillboardFacing3D,
        kBillboardVelocity,
        kBillboardVelocity3D,
        kBillboardStretch,
        kBillboardHorizontal,
        kBillboardVertical,
        kBillboardKindCount
    };

    // Evaluated at compile time to choose the rotation code and whether the x and y angles are
    // gathered. The stretched and plane kinds answer false even when the store has 3D rotation,
    // because they use at most the z angle.
    constexpr bool BillboardThreeAngles(BillboardKind kind)
    {
        return kind == kBillboardOriented3D || kind == kBillboardFacing3D || kind == kBillboardVelocity3D;
    }
    // Covers the needs of the geometry only. PrepareBillboardCall also turns the gathering on for
    // custom streams, whatever the kind.
    constexpr bool BillboardNeedsVelocity(BillboardKind kind)
    {
        return kind == kBillboardVelocity || kind == kBillboardVelocity3D || kind == kBillboardStretch;
    }

    // Compared with squared lengths, so a vector shorter than about 1e-15 counts as having no
    // direction.
    constexpr float kBillboardTiny = 1e-30f;
    // Stream records of a call live on the stack up to this size.
    constexpr size_t kBillboardStackRecordBytes = 1984;
    // Offsets the mirroring draws its two random values with.
    constexpr uint32_t kBillboardMirrorUOffset = 693089735u;
    // Differs from the U offset so that one particle seed gives a separate draw for each
    // direction.
    constexpr uint32_t kBillboardMirrorVOffset = 13945730u;

    // Turns radians into whole turns (0.15915494 is 1 / 2π) and takes the sine as the cosine a
    // quarter turn earlier. For π/2, t is 0.25: the cosine is read at 0.25 turns, giving about 0,
    // and the sine at 0 turns, giving about 1.
    inline void BillboardSinCos(float angle, float& sine, float& cosine)
    {
        const float t = angle * 0.15915494f;
        cosine = ParticleCosTurns(t);
        sine = ParticleCosTurns(t - 0.25f);
    }

    // An axis scaled per world component as (x·sx, y·sz, z·sy).
    inline Vector3f BillboardScaleAxis(const Vector3f& axis, const Vector3f& scale)
    {
        // The scale's y and z are crossed on purpose of the formula above: with scale (1, 2, 3)
        // the axis (0, 1, 0) becomes (0, 3, 0).
        return Vector3f(axis.x * scale.x, axis.y * scale.z, axis.z * scale.y);
    }

    // Corner permutations by (mirrorU, mirrorV): vertex j takes the coordinates of corner perm[j].
    constexpr uint8_t kBillboardMirrorPermutation[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    // Indexed by corner in the order top left, top right, bottom right, bottom left, with v = 1
    // along the top edge. The sprite and grid functions fill their corners in the same order,
    // which the mirror permutations depend on.
    constexpr float kBillboardDefaultUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

    // What a call decides once: array pointers, the system basis, the sheet and stream choices.
    struct BillboardCall
    {
        // The pointers in this struct are borrowed from the writer's arguments and are used only
        // while that one call runs.
        const ParticleRenderContext* context = nullptr;
        const ParticleRendererSettings* settings = nullptr;
        size_t count = 0;
        // Null means the particles are drawn in store order.
        const ParticleSortEntry* sortEntries = nullptr;

        const float* position[3] = {};
        const float* velocity[3] = {};
        const float* animatedVelocity[3] = {};
        // Null stands for a factor of 1.
        const float* speedModifier = nullptr;
        // Entries 0 and 1 stay null unless the store has 3D rotation; entry 2, the z angle, is set
        // for each call.
        const float* rotation[3] = {};
        // Without 3D size, sizeX and sizeY point at the same array, which gives the equal half
        // extents the plain set relies on.
        const float* sizeX = nullptr;
        const float* sizeY = nullptr;
        const float* ageFraction = nullptr;
        const uint32_t* randomSeed = nullptr;
        // Frame positions as a fraction of the sheet, multiplied by the context's frameCount
        // before use. Null stands for 0.
        const float* frames = nullptr;
        const uint32_t* colors = nullptr;
        // When false, BillboardLanes::velocity is left unwritten, so code that reads it has to be
        // covered by the condition in PrepareBillboardCall.
        bool gatherVelocity = false;

        float basis[3][3] = {};  // X', Y', Z' of the Oriented members
        Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
        ScaledCameraAxes cameraAxes;
        StretchSetup stretch;

        bool sheetActive = false;
        bool mirror = false;
        bool sprites = false;
        bool sheetFirstSet = false;  // channel mask bit 0
        bool sheetNextSet = false;   // channel mask bit 1, custom streams only
        float tilesX = 1.0f;
        uint32_t spriteLimit = 0;    // sprite indices stay below this

        bool custom = false;
        bool streamNormal = false;
        bool streamTangent = false;
        bool streamColor = false;
        // Size of one particle's stream record, and also the stride between records. It can be 0
        // when the listed streams need no record.
        size_t recordBytes = 0;
        // Points to the stack buffer or the temporary allocation of BillboardParticleWriter, which
        // also frees the latter.
        uint8_t* records = nullptr;
        // Holds the address of a stream's value inside the first record, or null for a stream
        // without a slot. The value of particle p lies p * recordBytes further on.
        StreamSlotTable slots;
    };

    // Four output slots read into lanes.
    struct BillboardLanes
    {
        // Store index of the particle in each lane. Colours, velocities, frames and stream records
        // are looked up through it, so it is filled even when the other rows are copied as a
        // block.
        uint32_t index[4];
        float position[3][4];
        // Written only when the call gathers velocity.
        float velocity[3][4];
        // The x and y rows are written only for the three-angle kinds.
        float angle[3][4];  // x, y, z
        float sizeX[4];
        float sizeY[4];
        float age[4];
        uint32_t seed[4];
        // Written only while the texture sheet is active.
        float frame[4];
    };

    // A group's geometry: corners and normals by [corner][component][lane], coordinates by lane and
    // vertex (the permutation already applied).
    struct BillboardGroup
    {
        // One instance serves the whole call. The world positions, corners and offsets are
        // rewritten for each group, while normals and coordinates keep the values set before the
        // loop unless a bend, a sheet or mirroring replaces them.
        float world[3][4];
        float corner[4][3][4];
        float o0[3][4];
        float o1[3][4];
        float normal[4][3][4];
        float uv[4][4][2];
        float uv2[4][4][4];  // u, v, blend, frame position
    };

    // Copies four output slots into lanes, so that the later steps need not know about sorting or
    // about a partly filled last group. Optional rows are written only when the call uses them.
    template<bool kThreeAngles>
    [[gnu::always_inline]] inline void GatherBillboardLanes(const BillboardCall& call, size_t g, BillboardLanes& lanes)
    {
        // Sort entries are read in whole groups without a clamp: for 5 particles, entries 0 to 7
        // are read, so the list must be padded with entries that name valid particles. In store
        // order the clamp does this instead: with 6 particles the group at 4 gets indices 4, 5, 5,
        // 5.
        if (call.sortEntries != nullptr)
        {
            for (int i = 0; i < 4; ++i)
                lanes.index[i] = call.sortEntries[g + i].index;
        }
        else
        {
            // The spare slots of the last group repeat the last particle.
            for (int i = 0; i < 4; ++i)
                lanes.index[i] = uint32_t(std::min(g + size_t(i), call.count - 1));
        }
        // A straight copy is right only when the lanes are consecutive particles and all four
        // exist. With 6 particles the group at 0 qualifies, while the group at 4 would read two
        // elements past the count and goes lane by lane.
        const bool block = call.sortEntries == nullptr && g + 4 <= call.count;
        if (block)
        {
            // Whole four-lane rows, so that the group's vector reads of them are served from these
            // stores.
            for (int c = 0; c < 3; ++c)
                std::memcpy(lanes.position[c], call.position[c] + g, sizeof(lanes.position[c]));
            std::memcpy(lanes.angle[2], call.rotation[2] + g, sizeof(lanes.angle[2]));
            std::memcpy(lanes.sizeX, call.sizeX + g, sizeof(lanes.sizeX));
            std::memcpy(lanes.sizeY, call.sizeY + g, sizeof(lanes.sizeY));
            std::memcpy(lanes.age, call.ageFraction + g, sizeof(lanes.age));
            std::memcpy(lanes.seed, call.randomSeed + g, sizeof(lanes.seed));
        }
        else
        {
            // Sorted groups and the partial last group read through the index, which may jump
            // about or repeat.
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t p = lanes.index[i];
                for (int c = 0; c < 3; ++c)
                    lanes.position[c][i] = call.position[c][p];
                lanes.angle[2][i] = call.rotation[2][p];
                lanes.sizeX[i] = call.sizeX[p];
                lanes.sizeY[i] = call.sizeY[p];
                lanes.age[i] = call.ageFraction[p];
                lanes.seed[i] = call.randomSeed[p];
            }
        }
        if constexpr (kThreeAngles)
        {
            // Missing x and y arrays read as zero, so a three-angle writer also works on a store
            // that has only the z rotation; the result then equals that of the one-angle writer.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4; ++i)
                    lanes.angle[c][i] = call.rotation[c] != nullptr ? call.rotation[c][lanes.index[i]] : 0.0f;
        }
        if (call.gatherVelocity)
        {
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t p = lanes.index[i];
                // The speed modifier scales the sum of simulated and animated velocity. The values
                // are still in simulation space; the code that needs world directions applies
                // simToWorld itself.
                const float speed = call.speedModifier != nullptr ? call.speedModifier[p] : 1.0f;
                for (int c = 0; c < 3; ++c)
                    lanes.velocity[c][i] = (call.velocity[c][p] + call.animatedVelocity[c][p]) * speed;
            }
        }
        if (call.sheetActive)
        {
            // Still a fraction here; BillboardWriteGroup multiplies by the frame count.
            for (int i = 0; i < 4; ++i)
                lanes.frame[i] = call.frames != nullptr ? call.frames[lanes.index[i]] : 0.0f;
        }
    }

    // The sprite record a frame position addresses: floor(frame position), kept inside the table
    // and below the frame count (a frame value of exactly 1 would address one record past the end).
    inline uint32_t BillboardSpriteIndex(const BillboardCall& call, float frame)
    {
        // The negated test also catches NaN, whose conversion to an integer would be undefined.
        // The subtraction below needs a spriteLimit of at least 1, which PrepareBillboardCall
        // ensures whenever sprites are on. With a limit of 4, frame 3 gives 3, frame 4 gives 3 and
        // frame -1 gives 0.
        if (!(frame >= 0.0f))
            return 0;
        if (frame >= float(call.spriteLimit))
            return call.spriteLimit - 1;
        return uint32_t(frame);
    }

    // Lays a sprite's rectangle out in the shared corner order; the top corners take the larger v.
    inline void BillboardSpriteCorners(const SpriteFrameRecord& record, float uv[4][2])
    {
        uv[0][0] = record.uvMin[0];
        uv[0][1] = record.uvMax[1];
        uv[1][0] = record.uvMax[0];
        uv[1][1] = record.uvMax[1];
        uv[2][0] = record.uvMax[0];
        uv[2][1] = record.uvMin[1];
        uv[3][0] = record.uvMin[0];
        uv[3][1] = record.uvMin[1];
    }

    inline void BillboardGridCorners(const BillboardCall& call, float frame, float row, float uv[4][2])
    {
        // Row 0 is the top row, so v falls as the row grows. With 4 by 4 tiles, frame 5 lies in
        // row 1: u0 = 0.25 * (5 - 4) = 0.25 and vB = 0.75 - 0.25 = 0.5, so the tile spans u 0.25
        // to 0.5 and v 0.5 to 0.75.
        const float ix = call.context->invTilesX, iy = call.context->invTilesY;
        const float u0 = ix * (frame - call.tilesX * row);
        const float vB = (1.0f - iy) - iy * row;
        uv[0][0] = u0;
        uv[0][1] = vB + iy;
        uv[1][0] = u0 + ix;
        uv[1][1] = vB + iy;
        uv[2][0] = u0 + ix;
        uv[2][1] = vB;
        uv[3][0] = u0;
        uv[3][1] = vB;
    }

    // Texture-sheet coordinates of one particle at frame position F (frames run left to right,
    // top to bottom); the second set holds the next frame for blending.
    void SheetCornerCoordinates(const BillboardCall& call, float F, float uv[4][2], float uv2[4][4])
    {
        // F counts frames, not a fraction. With four columns, F = 5.25 shows frame 5 in row
        // floor(1.3125) = 1, with frame 6 as the next one and a blend of 0.25.
        const float frame = std::floor(F);
        // A set that its flag leaves out is not touched here, so the caller must have put the
        // default coordinates into both arrays first.
        if (call.sheetFirstSet)
        {
            if (call.sprites)
                BillboardSpriteCorners(call.context->sheet.spriteFrames[BillboardSpriteIndex(call, frame)], uv);
            else
                BillboardGridCorners(call, frame, std::floor(F * call.context->invTilesX), uv);
        }
        if (call.sheetNextSet)
        {
            // For sprites, the frame after the last one is record 0: with a limit of 4 and F =
            // 3.5, next is 4 and wraps to 0. Going through BillboardSpriteIndex alone would clamp
            // it to record 3 and blend the last frame with itself.
            const float next = frame + 1.0f;
            const float blend = F - frame;
            float nextUV[4][2];
            if (call.sprites)
                BillboardSpriteCorners(call.context->sheet.spriteFrames[next >= float(call.spriteLimit) ? 0u : BillboardSpriteIndex(call, next)], nextUV);
            else
            {
                // F * ix + ix is the row of F + 1, so stepping past the end of a row moves to the
                // next one. With four columns and F = 3.25 it is 1.0625, giving row 1, and u0
                // becomes 0.25 * (4 - 4) = 0.
                const float ix = call.context->invTilesX;
                BillboardGridCorners(call, next, std::floor(F * ix + ix), nextUV);
            }
            for (int j = 0; j < 4; ++j)
            {
                // Each corner carries the same blend and frame position, so permuting the corners
                // later affects only u and v.
                uv2[j][0] = nextUV[j][0];
                uv2[j][1] = nextUV[j][1];
                uv2[j][2] = blend;
                uv2[j][3] = F;
            }
        }
    }

    // 1 / sqrt(x) of four lanes where x is above 1e-30, else 0. The square roots go through the
    // vector instruction: the library's sqrt keeps errno and so stays scalar.
    inline void BillboardInverseLengths(const float squared[4], float inverse[4])
    {
        // Clamping first keeps the division away from zero without a branch, so the loops stay
        // vectorisable. For squared lengths 4 and 0 the results are 0.5 and, after the selection
        // at the end, 0.
        float clamped[4], root[4];
        for (int i = 0; i < 4; ++i)
            clamped[i] = std::max(squared[i], kBillboardTiny);
#if defined(__SSE2__)
        _mm_storeu_ps(root, _mm_sqrt_ps(_mm_loadu_ps(clamped)));
#else
        for (int i = 0; i < 4; ++i)
            root[i] = __builtin_sqrtf(clamped[i]);
#endif
        for (int i = 0; i < 4; ++i)
            root[i] = 1.0f / root[i];
        // Replaces the large reciprocal of a clamped lane by 0. A NaN input fails the comparison
        // as well and also gives 0.
        for (int i = 0; i < 4; ++i)
            inverse[i] = squared[i] > kBillboardTiny ? root[i] : 0.0f;
    }

    // v = normalize(v) per lane, or the fallback (fx, fy, fz) where the squared length is at most
    // 1e-30.
    inline void BillboardNormalizeLanes(float v[3][4], float fx, float fy, float fz)
    {
        // The squared lengths are taken before v is overwritten, and the selection below uses the
        // same threshold as BillboardInverseLengths, so a lane kept there has a real reciprocal.
        // For example (3, 0, 4) has squared length 25, inverse 0.2 and becomes (0.6, 0, 0.8).
        float l2[4], inv[4];
        for (int i = 0; i < 4; ++i)
            l2[i] = v[0][i] * v[0][i] + v[1][i] * v[1][i] + v[2][i] * v[2][i];
        BillboardInverseLengths(l2, inv);
        const float fallback[3] = {fx, fy, fz};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
                v[c][i] = l2[i] > kBillboardTiny ? v[c][i] * inv[i] : fallback[c];
    }

    // Computes a × b per lane. The output must not be the same array as either input, because its
    // first component is stored before the inputs' first components are read for the other two.
    inline void BillboardCrossLanes(const float a[3][4], const float b[3][4], float out[3][4])
    {
        for (int i = 0; i < 4; ++i)
        {
            out[0][i] = a[1][i] * b[2][i] - a[2][i] * b[1][i];
            out[1][i] = a[2][i] * b[0][i] - a[0][i] * b[2][i];
            out[2][i] = a[0][i] * b[1][i] - a[1][i] * b[0][i];
        }
    }

    // The per-particle basis X', Y', Z' of the Facing and Velocity rules (the Oriented rule's is the
    // system's).
    template<BillboardKind kKind>
    void BillboardLaneBasis(const BillboardCall& call, const BillboardLanes& lanes, const BillboardGroup& group, float X[3][4], float Y[3][4], float Z[3][4])
    {
        // Relies on earlier steps: the Facing rule reads group.world, and the Velocity rule reads
        // lanes.velocity, which is gathered for exactly these kinds and for custom streams.
        const ParticleRenderContext& context = *call.context;
        if constexpr (kKind == kBillboardFacing || kKind == kBillboardFacing3D)
        {
            // Matrices are read column by column: elements 4 to 6 are the camera's up axis and 12
            // to 14 its position. Z then points from the camera to the particle, and a particle at
            // the camera's position takes (0, 0, 1).
            const float* cam = context.cameraToWorld.GetPtr();
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                    Z[c][i] = group.world[c][i] - cam[12 + c];
            BillboardNormalizeLanes(Z, 0.0f, 0.0f, 1.0f);
            float up[3][4];
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                    up[c][i] = cam[4 + c];
            // Crossing with the camera's up axis keeps the quad upright in view. If the particle
            // lies straight along that axis the product vanishes and X takes the fallback.
            // Otherwise Z and X are perpendicular unit vectors, so Y needs no normalising of its
            // own.
            BillboardCrossLanes(up, Z, X);
            BillboardNormalizeLanes(X, 1.0f, 0.0f, 0.0f);
            BillboardCrossLanes(Z, X, Y);
        }
        else
        {
            // The direction is normalised in simulation space before the matrix is applied, so Z
            // keeps whatever scale simToWorld holds. A particle at rest is treated as moving along
            // the simulation's z axis.
            const float* m = context.simToWorld.GetPtr();
            float dir[3][4];
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                    dir[c][i] = lanes.velocity[c][i];
            BillboardNormalizeLanes(dir, 0.0f, 0.0f, 1.0f);
            // X = M · ((0, 0, 1) × v̂), Z = M · v̂ (not normalised again).
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                {
                    // (0, 0, 1) × (x, y, z) is (-y, x, 0), which is why only two matrix columns
                    // appear. With an identity matrix and velocity (1, 0, 0), X is (0, 1, 0), Z is
                    // (1, 0, 0) and Y becomes (0, 0, 1).
                    X[c][i] = -m[c] * dir[1][i] + m[4 + c] * dir[0][i];
                    Z[c][i] = m[c] * dir[0][i] + m[4 + c] * dir[1][i] + m[8 + c] * dir[2][i];
                }
            // Motion along the simulation's z axis gives a zero cross product, so X falls back to
            // the world x axis there.
            BillboardNormalizeLanes(X, 1.0f, 0.0f, 0.0f);
            BillboardCrossLanes(Z, X, Y);
        }
        // Scaling comes last so that it does not disturb the cross products and normalising above.
        // Here each axis is scaled as a whole by one factor, unlike BillboardScaleAxis, which
        // scales the components of an axis separately.
        const Vector3f& s = context.emitterScale;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
            {
                X[c][i] *= s.x;
                Y[c][i] *= s.y;
                Z[c][i] *= s.z;
            }
    }

    // Corners of the render-mode-0 members: basis, rotation, then the corner rectangle around the
    // pivot (pivoted set) or the symmetric form (plain set, where hx = hy).
    template<bool kPivoted, BillboardKind kKind>
    void BillboardQuadCorners(const BillboardCall& call, const BillboardLanes& lanes, const float hx[4], const float hy[4], const float px[4], const float py[4],
                              const float pz[4], BillboardGroup& group)
    {
        // Needs group.world in place and fills the corners along with o0 and o1, the offsets of
        // the first two, which the bent normals use.
        float X[3][4], Y[3][4], Z[3][4];
        if constexpr (kKind == kBillboardOriented || kKind == kBillboardOriented3D)
        {
            // The Oriented kinds share one basis across the call, so it is simply repeated in each
            // lane; the emitter scale is already in it.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                {
                    X[c][i] = call.basis[0][c];
                    Y[c][i] = call.basis[1][c];
                    Z[c][i] = call.basis[2][c];
                }
        }
        else
            BillboardLaneBasis<kKind>(call, lanes, group, X, Y, Z);

        float right[3][4], up[3][4], forward[3][4];
        if constexpr (BillboardThreeAngles(kKind))
        {
            // R = Ry(−θy)·Rx(−θx)·Rz(−θz) from the polynomial on the negated angles.
            float C[3][4], S[3][4];
            // Only this branch negates the angles; the one-angle branch has the sign built into
            // its formula, so both turn the same way.
            for (int a = 0; a < 3; ++a)
                for (int i = 0; i < 4; ++i)
                    BillboardSinCos(-lanes.angle[a][i], S[a][i], C[a][i]);
            for (int i = 0; i < 4; ++i)
            {
                const float cx = C[0][i], sx = S[0][i], cy = C[1][i], sy = S[1][i], cz = C[2][i], sz = S[2][i];
                // The columns of this matrix give right, up and forward as mixes of X, Y and Z.
                // With the x and y angles at 0, r00 is cos θz and r10 is -sin θz, so right = X cos
                // θz - Y sin θz, the same as the one-angle branch.
                const float r00 = cy * cz + sy * sx * sz, r01 = -cy * sz + sy * sx * cz, r02 = sy * cx;
                const float r10 = cx * sz, r11 = cx * cz, r12 = -sx;
                const float r20 = -sy * cz + cy * sx * sz, r21 = sy * sz + cy * sx * cz, r22 = cy * cx;
                for (int c = 0; c < 3; ++c)
                {
                    right[c][i] = X[c][i] * r00 + Y[c][i] * r10 + Z[c][i] * r20;
                    up[c][i] = X[c][i] * r01 + Y[c][i] * r11 + Z[c][i] * r21;
                    forward[c][i] = X[c][i] * r02 + Y[c][i] * r12 + Z[c][i] * r22;
                }
            }
        }
        else
        {
            // Turns X and Y about Z. At a quarter turn right becomes -Y and up becomes X, so with
            // X to the right and Y upwards a positive angle turns the quad clockwise.
            float cs[4], sn[4];
            for (int i = 0; i < 4; ++i)
                BillboardSinCos(lanes.angle[2][i], sn[i], cs[i]);
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                {
                    right[c][i] = X[c][i] * cs[i] - Y[c][i] * sn[i];
                    up[c][i] = X[c][i] * sn[i] + Y[c][i] * cs[i];
                    forward[c][i] = Z[c][i];
                }
        }

        if constexpr (kPivoted)
        {
            // The signs encode the corner order top left, top right, bottom right, bottom left,
            // which the default coordinates and the vertex output share.
            const float signX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
            const float signY[4] = {1.0f, 1.0f, -1.0f, -1.0f};
            for (int j = 0; j < 4; ++j)
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < 4; ++i)
                    {
                        // The pivot moves the rectangle within its own rotated axes, so the quad
                        // turns around the particle position and not around its centre. With hx =
                        // hy = 1 and px = 0.5, the left corners lie at -0.5 and the right ones at
                        // 1.5 along right. When both half extents are 0 the four corners coincide
                        // and the quad has no area.
                        const float offset = pz[i] * forward[c][i] + (px[i] + signX[j] * hx[i]) * right[c][i] + (py[i] + signY[j] * hy[i]) * up[c][i];
                        group.corner[j][c][i] = group.world[c][i] + offset;
                        // Only the first two offsets are kept, since the normals of vertices 2 and
                        // 3 are derived from them by a sign change.
                        if (j == 0)
                            group.o0[c][i] = offset;
                        else if (j == 1)
                            group.o1[c][i] = offset;
                    }
        }
        else
        {
            (void)hy;
            (void)px;
            (void)py;
            (void)pz;
            // A is up minus right and B is up plus right, so two diagonals and their negatives
            // give the four corners. Only hx is used, so unequal sizes would come out square;
            // UsesPivotedBillboardWriter sends stores with 3D size to the pivoted set for that
            // reason.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                {
                    const float A = hx[i] * up[c][i] - hx[i] * right[c][i];
                    const float B = hx[i] * right[c][i] + hx[i] * up[c][i];
                    const float w = group.world[c][i];
                    group.corner[0][c][i] = w + A;
                    group.corner[1][c][i] = w + B;
                    group.corner[2][c][i] = w - A;
                    group.corner[3][c][i] = w - B;
                    group.o0[c][i] = A;
                    group.o1[c][i] = B;
                }
        }
    }

    inline Vector3f BillboardLaneVector(const float v[3][4], int i)
    {
        return Vector3f(v[0][i], v[1][i], v[2][i]);
    }

    inline void BillboardStoreLaneVector(float v[3][4], int i, const Vector3f& value)
    {
        v[0][i] = value.x;
        v[1][i] = value.y;
        v[2][i] = value.z;
    }

    // Writes the standard 36-byte vertices of one group.
#if defined(__SSE2__)
    // Per corner, the first eight words of the four lanes' vertices come out of two 4 x 4 transposes
    // (position and the normal's x; the normal's y and z, the colour and u), v is stored alone.
    void EmitBillboardVertices(const BillboardCall& call, const BillboardLanes& lanes, const BillboardGroup& group, uint8_t* output)
    {
        // The colour words are only relabelled as floats, not converted. The transposes and stores
        // below move bits without arithmetic, so they arrive unchanged.
        const __m128 colors = _mm_castsi128_ps(_mm_setr_epi32(int(call.colors[lanes.index[0]]), int(call.colors[lanes.index[1]]), int(call.colors[lanes.index[2]]),
                                                              int(call.colors[lanes.index[3]])));
        for (int j = 0; j < 4; ++j)
        {
            __m128 a0 = _mm_loadu_ps(group.corner[j][0]), a1 = _mm_loadu_ps(group.corner[j][1]), a2 = _mm_loadu_ps(group.corner[j][2]);
            __m128 a3 = _mm_loadu_ps(group.normal[j][0]);
            // Before the transpose each register holds one component of four lanes; afterwards
            // each holds one lane's x, y, z and normal x, ready for a single store.
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            __m128 b0 = _mm_loadu_ps(group.normal[j][1]), b1 = _mm_loadu_ps(group.normal[j][2]), b2 = colors;
            // Coordinates are stored by lane and vertex, not by component, so u has to be
            // collected from the four lanes by hand.
            __m128 b3 = _mm_setr_ps(group.uv[0][j][0], group.uv[1][j][0], group.uv[2][j][0], group.uv[3][j][0]);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            const __m128 first[4] = {a0, a1, a2, a3};
            const __m128 second[4] = {b0, b1, b2, b3};
            for (int i = 0; i < 4; ++i)
            {
                // A particle's four vertices are adjacent in the output although the outer loop
                // runs by corner. Lane 2, corner 1 is vertex 9 and starts at byte 324. The stores
                // fill bytes 0 to 15 and 16 to 31, and v goes to bytes 32 to 35, so nothing spills
                // into the next vertex.
                uint8_t* vertex = output + size_t(i * 4 + j) * sizeof(BillboardVertex);
                _mm_storeu_ps(reinterpret_cast<float*>(vertex), first[i]);
                _mm_storeu_ps(reinterpret_cast<float*>(vertex + 16), second[i]);
                std::memcpy(vertex + 32, &group.uv[i][j][1], sizeof(float));
            }
        }
    }
#else
    // Produces the same vertex order and layout as the vector version, one vertex at a time, so a
    // change to one has to be made in both.
    void EmitBillboardVertices(const BillboardCall& call, const BillboardLanes& lanes, const BillboardGroup& group, uint8_t* output)
    {
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t color = call.colors[lanes.index[i]];
            for (int j = 0; j < 4; ++j)
            {
                BillboardVertex v;
                for (int c = 0; c < 3; ++c)
                {
                    v.position[c] = group.corner[j][c][i];
                    v.normal[c] = group.normal[j][c][i];
                }
                v.color = color;
                v.uv[0] = group.uv[i][j][0];
                v.uv[1] = group.uv[i][j][1];
                // Copying from a local vertex asks for no particular alignment of the output
                // pointer.
                std::memcpy(output + (i * 4 + j) * sizeof(BillboardVertex), &v, sizeof(v));
            }
        }
    }
#endif

    // Returns the advanced position, so that the stream writer can chain fields whose presence
    // varies from call to call.
    inline uint8_t* BillboardWriteBytes(uint8_t* out, const void* value, size_t bytes)
    {
        std::memcpy(out, value, bytes);
        return out + bytes;
    }

    // A stream without a slot is skipped, so callers can offer each value without checking whether
    // it was listed. Slots are addressed by particle index, not by output position.
    inline void BillboardWriteSlot(const BillboardCall& call, int stream, size_t particle, const void* value, size_t bytes)
    {
        if (call.slots.slots[stream] != nullptr)
            std::memcpy(call.slots.slots[stream] + particle * call.recordBytes, value, bytes);
    }

    // Writes the custom-stream vertices of one group: position, the listed prefix streams, then the
    // particle's stream record with this vertex's slot values.
    uint8_t* EmitBillboardStreamVertices(const BillboardCall& call, const BillboardLanes& lanes, const BillboardGroup& group, uint8_t* out)
    {
        // Only the 3 x 3 part of the matrix is applied to the velocity, as a direction must not
        // pick up the translation. The lane velocities are valid here because custom streams turn
        // the gathering on for each kind.
        const float* m = call.context->simToWorld.GetPtr();
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t p = lanes.index[i];
            const Vector3f world = BillboardLaneVector(group.world, i);
            const Vector3f v = BillboardLaneVector(lanes.velocity, i);
            const Vector3f worldVelocity(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z, m[2] * v.x + m[6] * v.y + m[10] * v.z);
            const float speed = Magnitude(worldVelocity);
            // These values are the same for the particle's four vertices, so they go into the
            // record once, before it is copied out four times.
            BillboardWriteSlot(call, kParticleStreamCenter, p, &world, sizeof(world));
            BillboardWriteSlot(call, kParticleStreamVelocity, p, &worldVelocity, sizeof(worldVelocity));
            BillboardWriteSlot(call, kParticleStreamSpeed, p, &speed, sizeof(speed));

            // The tangent follows the top edge from left to right. A collapsed quad, such as that
            // of an expired particle, has no edge and keeps the zero direction with w = -1,
            // avoiding a division by zero.
            float tangent[4] = {0.0f, 0.0f, 0.0f, -1.0f};
            if (call.streamTangent)
            {
                const Vector3f edge = BillboardLaneVector(group.corner[1], i) - BillboardLaneVector(group.corner[0], i);
                const float l2 = SqrMagnitude(edge);
                if (l2 > kBillboardTiny)
                {
                    const Vector3f t = edge / std::sqrt(l2);
                    tangent[0] = t.x;
                    tangent[1] = t.y;
                    tangent[2] = t.z;
                }
            }
            const uint32_t color = call.colors[p];
            // Records belong to store indices, so a sorted draw picks the right one. Spare lanes
            // that repeat a particle rewrite its record, which does no harm because each vertex is
            // copied out straight after its values are set.
            const uint8_t* record = call.records + size_t(p) * call.recordBytes;
            for (int j = 0; j < 4; ++j)
            {
                const Vector3f corner = BillboardLaneVector(group.corner[j], i);
                out = BillboardWriteBytes(out, &corner, sizeof(corner));
                // The prefix fields are written in this fixed order after the position, whatever
                // order the settings list them in.
                if (call.streamNormal)
                {
                    const Vector3f normal = BillboardLaneVector(group.normal[j], i);
                    out = BillboardWriteBytes(out, &normal, sizeof(normal));
                }
                if (call.streamTangent)
                    out = BillboardWriteBytes(out, tangent, sizeof(tangent));
                if (call.streamColor)
                    out = BillboardWriteBytes(out, &color, sizeof(color));
                if (call.recordBytes != 0)
                {
                    const float vertexIndex = float(j);
                    // The corner-dependent slots have to be updated before the copy below; done
                    // after it, each vertex would carry the values of the previous corner.
                    BillboardWriteSlot(call, kParticleStreamTexCoord0, p, group.uv[i][j], sizeof(group.uv[i][j]));
                    // The second set holds four floats per corner, but this slot takes only u and
                    // v.
                    BillboardWriteSlot(call, kParticleStreamTexCoord1, p, group.uv2[i][j], 2 * sizeof(float));
                    BillboardWriteSlot(call, kParticleStreamVertexIndex, p, &vertexIndex, sizeof(vertexIndex));
                    out = BillboardWriteBytes(out, record, call.recordBytes);
                }
            }
        }
        // Vertex size varies with the chosen streams, so the position for the next group is handed
        // back instead of being computed by the caller.
        return out;
    }

    // The normals of a group whose corners are placed, bent by the context's bend.
    void BillboardBentNormals(const ParticleRenderContext& context, BillboardGroup& group);

    // One group of four slots: gather, world position, depth, pivot and sprite sizes, size limits,
    // age, corners, texture coordinates, normals, output.
    template<bool kPivoted, BillboardKind kKind>
    uint8_t* BillboardWriteGroup(const BillboardCall& call, size_t g, BillboardGroup& group, uint8_t* out)
    {
        // The order of steps matters: corners read the world positions and limited sizes, bent
        // normals read the offsets left by the corner step, and the output reads the lot,
        // including corners for the tangents.
        const ParticleRenderContext& context = *call.context;
        BillboardLanes lanes;
        GatherBillboardLanes<BillboardThreeAngles(kKind)>(call, g, lanes);

        const float* m = context.simToWorld.GetPtr();
        const float(&P)[3][4] = lanes.position;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
                group.world[c][i] = m[c] * P[0][i] + m[4 + c] * P[1][i] + m[8 + c] * P[2][i] + m[12 + c];
        float depth[4];
        const float* plane = context.depthPlane;
        // Uses the simulation-space positions, not group.world, so the context's plane must be
        // expressed in that space.
        for (int i = 0; i < 4; ++i)
            depth[i] = plane[0] * P[0][i] + plane[1] * P[1][i] + plane[2] * P[2][i] + plane[3];

        float sX[4], sY[4], px[4], py[4], pz[4];
        for (int i = 0; i < 4; ++i)
        {
            // The pivot is measured in particle sizes: 0.5 at size 2 shifts by 1. The z offset
            // uses the x size. In the plain set the pivot is zero and so are these offsets.
            sX[i] = lanes.sizeX[i];
            sY[i] = lanes.sizeY[i];
            px[i] = call.pivot.x * sX[i];
            py[i] = call.pivot.y * sY[i];
            pz[i] = call.pivot.z * sX[i];
        }
        if constexpr (kPivoted)
        {
            if (call.sprites)
            {
                for (int i = 0; i < 4; ++i)
                {
                    // The frame lanes are filled because sprites imply an active sheet. The size
                    // factor must come before the sprite's own pivot offset: with size 2, factor
                    // 0.5 and offset 0.25, the size becomes 1 and the offset adds 0.25. The
                    // renderer's pivot above was taken from the size before the factor.
                    const SpriteFrameRecord& sprite = context.sheet.spriteFrames[BillboardSpriteIndex(call, std::floor(lanes.frame[i] * context.frameCount))];
                    sX[i] *= sprite.sizeFactor[0];
                    sY[i] *= sprite.sizeFactor[1];
                    px[i] += sX[i] * sprite.pivotOffset[0];
                    py[i] += sY[i] * sprite.pivotOffset[1];
                }
            }
        }

        // Size limits at the particle's depth, keeping the aspect ratio; expired particles collapse.
        float hx[4], hy[4];
        for (int i = 0; i < 4; ++i)
        {
            // The larger side is what the limits act on, and the floor of 1e-6 keeps the division
            // by size below defined for particles of size 0.
            const float size = std::max(std::max(sX[i], sY[i]), 1e-6f);
            // Both limits are linear in depth. For sizes 2 and 1 with lo = 0.1 and hi = 1, h
            // starts at 1, is capped at 0.5, and scale is 0.25; the half extents are then 0.5 and
            // 0.25, so the quad is 1 wide and 0.5 tall.
            const float lo = context.minSizeSlope * depth[i] + context.minSizeOffset;
            const float hi = context.maxSizeSlope * depth[i] + context.maxSizeOffset;
            float h = lo >= 0.0f ? 0.5f * std::max(size, lo) : 0.0f;
            // The upper limit is applied last and so wins if the two conflict. A negative hi means
            // no cap, while a negative lo has already made h zero.
            h = hi >= 0.0f ? std::min(h, 0.5f * hi) : h;
            const float scale = h / size;
            // An age value of 100 or more zeroes both half extents. The slot is still written, so
            // the vertex count does not depend on how many particles have expired.
            const float k = lanes.age[i] >= 100.0f ? 0.0f : scale;
            hx[i] = sX[i] * k;
            hy[i] = sY[i] * k;
        }

        if constexpr (kKind == kBillboardStretch)
        {
            for (int i = 0; i < 4; ++i)
            {
                // The stretched corner function takes the y size from before the limits, but the
                // half width from after them.
                Vector3f corners[4], o0, o1;
                StretchQuadCorners(call.stretch, context, *call.settings, BillboardLaneVector(group.world, i), BillboardLaneVector(lanes.velocity, i), sY[i], hx[i],
                                   lanes.age[i], corners, o0, o1);
                for (int j = 0; j < 4; ++j)
                    BillboardStoreLaneVector(group.corner[j], i, corners[j]);
                BillboardStoreLaneVector(group.o0, i, o0);
                BillboardStoreLaneVector(group.o1, i, o1);
            }
        }
        else if constexpr (kKind == kBillboardHorizontal || kKind == kBillboardVertical)
        {
            // The rotation and first-corner angle (θ + π/4) of all four lanes at once.
            PlaneQuadAngles angles[4];
            // The same two angle pairs as PlaneQuadAnglesOf describes, evaluated across lanes
            // before the lane-by-lane corner calls; 0.78539819 is π/4.
            float cr[4], sr[4], cc[4], sc[4];
            for (int i = 0; i < 4; ++i)
            {
                BillboardSinCos(lanes.angle[2][i], sr[i], cr[i]);
                BillboardSinCos(lanes.angle[2][i] + 0.78539819f, sc[i], cc[i]);
            }
            for (int i = 0; i < 4; ++i)
                angles[i] = PlaneQuadAngles{cr[i], sr[i], cc[i], sc[i]};
            for (int i = 0; i < 4; ++i)
            {
                Vector3f corners[4], o0, o1;
                PlaneQuadCornersAt(context, call.cameraAxes, BillboardLaneVector(group.world, i), hx[i], hy[i], angles[i], px[i], py[i], pz[i], corners, o0, o1);
                for (int j = 0; j < 4; ++j)
                    BillboardStoreLaneVector(group.corner[j], i, corners[j]);
                BillboardStoreLaneVector(group.o0, i, o0);
                BillboardStoreLaneVector(group.o1, i, o1);
            }
        }
        else
            BillboardQuadCorners<kPivoted, kKind>(call, lanes, hx, hy, px, py, pz, group);

        // With neither feature in use the default coordinates set by BillboardParticleWriter still
        // stand. The test gives the same answer for each group of a call, so no group can inherit
        // coordinates from another.
        if (call.mirror || call.sheetActive)
        {
            for (int i = 0; i < 4; ++i)
            {
                const uint8_t* perm = kBillboardMirrorPermutation[0];
                if (call.mirror)
                {
                    // The draws take only the particle's seed and a constant offset, so the choice
                    // does not depend on the lane, the sort order or the time. The flip settings
                    // act as thresholds for them.
                    const bool mirrorU = context.sheet.flipU > ParticleRandom01(lanes.seed[i], kBillboardMirrorUOffset);
                    const bool mirrorV = context.sheet.flipV > ParticleRandom01(lanes.seed[i], kBillboardMirrorVOffset);
                    // U contributes 1 and V contributes 2 to the row number. With both set, row 3
                    // is {2, 3, 0, 1}, which amounts to turning the image by half a turn.
                    perm = kBillboardMirrorPermutation[(mirrorU ? 1 : 0) + (mirrorV ? 2 : 0)];
                }
                // Both sets start from the defaults, since SheetCornerCoordinates writes only
                // those its flags select and mirroring can be on without a sheet.
                float uv[4][2], uv2[4][4];
                for (int j = 0; j < 4; ++j)
                {
                    uv[j][0] = kBillboardDefaultUV[j][0];
                    uv[j][1] = kBillboardDefaultUV[j][1];
                    uv2[j][0] = kBillboardDefaultUV[j][0];
                    uv2[j][1] = kBillboardDefaultUV[j][1];
                    uv2[j][2] = 0.0f;
                    uv2[j][3] = 0.0f;
                }
                if (call.sheetActive)
                    SheetCornerCoordinates(call, lanes.frame[i] * context.frameCount, uv, uv2);
                // Mirroring follows the sheet lookup, so the image is flipped within its tile.
                // With U mirrored, vertex 0 takes the coordinates of corner 1 and vertex 1 those
                // of corner 0.
                for (int j = 0; j < 4; ++j)
                {
                    std::memcpy(group.uv[i][j], uv[perm[j]], sizeof(uv[0]));
                    std::memcpy(group.uv2[i][j], uv2[perm[j]], sizeof(uv2[0]));
                }
            }
        }

        // Normals bend towards the corner directions; vertices 2 and 3 mirror 0 and 1. Without a bend
        // they are the base normal, written once for the call.
        if (context.normalBend != 0.0f)
            BillboardBentNormals(context, group);

        if (call.custom)
            return EmitBillboardStreamVertices(call, lanes, group, out);
        EmitBillboardVertices(call, lanes, group, out);
        // Sixteen vertices are written even when the last group holds fewer particles, which is
        // why the output has to be sized for the padded count.
        return out + 16 * sizeof(BillboardVertex);
    }

    void BillboardBentNormals(const ParticleRenderContext& context, BillboardGroup& group)
    {
        // An offset too short to normalise gets the inverse 0, so a collapsed quad without a pivot
        // offset keeps the plain base normal instead of turning into NaN.
        float d0[3][4], d1[3][4], l0[4], l1[4], i0[4], i1[4];
        for (int i = 0; i < 4; ++i)
        {
            l0[i] = group.o0[0][i] * group.o0[0][i] + group.o0[1][i] * group.o0[1][i] + group.o0[2][i] * group.o0[2][i];
            l1[i] = group.o1[0][i] * group.o1[0][i] + group.o1[1][i] * group.o1[1][i] + group.o1[2][i] * group.o1[2][i];
        }
        BillboardInverseLengths(l0, i0);
        BillboardInverseLengths(l1, i1);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
            {
                d0[c][i] = group.o0[c][i] * i0[i];
                d1[c][i] = group.o1[c][i] * i1[i];
            }
        const float bend = context.normalBend;
        for (int c = 0; c < 3; ++c)
        {
            const float base = context.baseNormal[c];
            for (int i = 0; i < 4; ++i)
            {
                // The sum is stored as it is, without normalising. With base (0, 0, -1), bend 0.5
                // and a first direction of (0, 1, 0), vertex 0 gets (0, 0.5, -1) and vertex 2 gets
                // (0, -0.5, -1).
                group.normal[0][c][i] = base + bend * d0[c][i];
                group.normal[1][c][i] = base + bend * d1[c][i];
                group.normal[2][c][i] = base - bend * d0[c][i];
                group.normal[3][c][i] = base - bend * d1[c][i];
            }
        }
    }

    // The per-call decisions shared by every member.
    void PrepareBillboardCall(BillboardCall& call, bool pivoted, BillboardKind kind, const ParticleRenderContext& context, const ParticleRendererSettings& settings,
                              const ParticleStore& store, const ParticleRenderScratch& scratch)
    {
        // Runs once before the group loop and turns settings, store flags and the sheet word into
        // plain pointers and flags, so the inner loops need not consult them.
        call.context = &context;
        call.settings = &settings;
        call.count = store.GetParticleCount();
        call.sortEntries = scratch.sortEntries;
        for (int c = 0; c < 3; ++c)
        {
            call.position[c] = store.position[c].data();
            call.velocity[c] = store.velocity[c].data();
            call.animatedVelocity[c] = store.animatedVelocity[c].data();
        }
        call.speedModifier = store.hasSpeedModifier ? store.speedModifier.data() : nullptr;
        // The z angle is set unconditionally because the gathering reads it without a null check;
        // x and y may stay null.
        call.rotation[2] = store.rotation[2].data();
        if (store.has3DRotation)
        {
            call.rotation[0] = store.rotation[0].data();
            call.rotation[1] = store.rotation[1].data();
        }
        // When present, the multiplier arrays take the place of the base sizes; the two are not
        // multiplied here.
        const dynamic_array<float>* sizes = store.hasSizeMultiplier ? store.sizeMultiplier : store.size;
        call.sizeX = sizes[0].data();
        call.sizeY = store.has3DSize ? sizes[1].data() : call.sizeX;
        call.ageFraction = store.ageFraction.data();
        call.randomSeed = store.randomSeed.data();
        call.frames = scratch.frames;
        call.colors = scratch.colors;
        call.custom = settings.m_UseCustomVertexStreams;
        // The stream output reads the lane velocities for each kind, so custom streams need them
        // even where the geometry does not.
        call.gatherVelocity = BillboardNeedsVelocity(kind) || call.custom;
        // Left at zero for the plain set, whose corner code ignores it and whose plane corners
        // expect zero offsets.
        if (pivoted)
            call.pivot = settings.m_Pivot;

        // The system basis of the Oriented members: world axes, the local basis or the camera axes.
        Vector3f axes[3];
        if (settings.m_RenderAlignment == kParticleAlignWorld)
        {
            axes[0] = Vector3f::xAxis;
            axes[1] = Vector3f::yAxis;
            axes[2] = Vector3f::zAxis;
        }
        else if (settings.m_RenderAlignment == kParticleAlignLocal)
        {
            axes[0] = context.localBasis.GetAxisX();
            axes[1] = context.localBasis.GetAxisY();
            axes[2] = context.localBasis.GetAxisZ();
        }
        else
        {
            // Facing and Velocity alignments also end up here, but in billboard mode their kinds
            // build a basis per particle and do not read this one.
            axes[0] = context.cameraToWorld.GetAxisX();
            axes[1] = context.cameraToWorld.GetAxisY();
            axes[2] = context.cameraToWorld.GetAxisZ();
        }
        for (int a = 0; a < 3; ++a)
        {
            const Vector3f scaled = BillboardScaleAxis(axes[a], context.emitterScale);
            for (int c = 0; c < 3; ++c)
                call.basis[a][c] = scaled[c];
        }
        // The plane kinds read these axes for each particle, so they are computed once here.
        call.cameraAxes = ComputeScaledCameraAxes(context);
        if (kind == kBillboardStretch)
            PrepareStretchSetup(context, settings, pivoted, call.stretch);

        // One word packs the sheet's state: flag bits, the channel mask in bits 24 to 29 and the
        // number of columns in the low 12 bits. A mask of 3 selects both coordinate sets.
        const uint32_t word = context.sheetWord;
        call.sheetActive = (word & kParticleSheetActiveBit) != 0;
        call.mirror = (word & kParticleSheetMirrorBit) != 0;
        const uint32_t channelMask = (word >> 24) & 0x3Fu;
        call.sheetFirstSet = (channelMask & 1u) != 0;
        // The standard vertex has room for one coordinate set only, so the next frame is worked
        // out just for custom streams.
        call.sheetNextSet = call.custom && (channelMask & 2u) != 0;
        call.tilesX = float(word & 0xFFFu);
        const ParticleSheetSettings& sheet = context.sheet;
        call.sprites = call.sheetActive && sheet.mode == 1 && sheet.spriteFrames != nullptr && sheet.spriteFrameCount != 0;
        if (call.sprites)
        {
            // The limit is the smaller of the table size and the whole frame count, but at least
            // 1. A table of 8 with a frame count of 5 gives 5, and with 0.5 gives 1, so
            // BillboardSpriteIndex can subtract 1 without wrapping.
            uint32_t limit = sheet.spriteFrameCount;
            if (context.frameCount < float(limit))
                limit = context.frameCount >= 1.0f ? uint32_t(context.frameCount) : 1u;
            call.spriteLimit = limit;
        }

        if (call.custom)
        {
            // The list ends at its end marker or at its full length, whichever comes first. Only
            // streams written as separate prefix fields need a flag.
            for (int k = 0; k < kMaxParticleVertexStreams && settings.m_ActiveVertexStreams[k] != kParticleStreamEnd; ++k)
            {
                const uint8_t id = settings.m_ActiveVertexStreams[k];
                call.streamNormal |= id == kParticleStreamNormal;
                call.streamTangent |= id == kParticleStreamTangent;
                call.streamColor |= id == kParticleStreamColor;
            }
            // Must agree with the layout WriteParticleVertexStreams gives the records, as it
            // serves as both their stride and the number of bytes copied per vertex.
            call.recordBytes = settings.m_StreamBytes;
        }
    }

    // Entry point of one table member. The output needs room for four vertices per particle with
    // the particle count rounded up to a multiple of four: 5 standard particles take 32 vertices,
    // or 1152 bytes.
    template<bool kPivoted, BillboardKind kKind>
    void BillboardParticleWriter(uint8_t* output, const ParticleRenderContext& context, const ParticleRendererSettings& settings, const ParticleModuleBlock&,
                                 const ParticleStore& store, const ParticleRenderScratch& scratch)
    {
        const size_t n = store.GetParticleCount();
        // Besides saving work, leaving here keeps count - 1 in the gathering from wrapping round.
        if (n == 0)
            return;
        // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
        const size_t padded = (n + 3) & ~size_t(3);

        BillboardCall call;
        PrepareBillboardCall(call, kPivoted, kKind, context, settings, store, scratch);

        // Custom streams: one record per slot, filled before the first group.
        alignas(16) uint8_t stackRecords[kBillboardStackRecordBytes];
        void* heapRecords = nullptr;
        if (call.custom)
        {
            // Small calls avoid the allocator. At 40 bytes per record, 48 slots need 1920 bytes
            // and fit on the stack, while 52 slots need 2080 and go to the temporary allocation.
            const size_t recordTotal = call.recordBytes * padded;
            if (recordTotal <= sizeof(stackRecords))
                call.records = stackRecords;
            else
            {
                heapRecords = VELTO_MALLOC_ALIGNED(kMemTempAlloc, recordTotal, 16);
                call.records = static_cast<uint8_t*>(heapRecords);
            }
            // Slot streams the writer does not fill (the third and fourth coordinates) read zeros.
            std::memset(call.records, 0, recordTotal);
            // Has to follow the clearing, which would otherwise erase its values, and to come
            // before the first group, which writes its own values through the slot table.
            WriteParticleVertexStreams(settings.m_ActiveVertexStreams, call.records, call.recordBytes,
                                       BillboardThreeAngles(kKind) ? uint32_t(kParticleStreamsHave3DRotation) : 0u, context, store, scratch, call.slots, false);
        }

        // Lives outside the loop so that values constant over the call are written once. The
        // defaults set here are what a group shows when sheet, mirroring and bend are all off.
        BillboardGroup group;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                group.uv[i][j][0] = group.uv2[i][j][0] = kBillboardDefaultUV[j][0];
                group.uv[i][j][1] = group.uv2[i][j][1] = kBillboardDefaultUV[j][1];
                group.uv2[i][j][2] = group.uv2[i][j][3] = 0.0f;
            }
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 4; ++i)
                    group.normal[j][c][i] = context.baseNormal[c];

        uint8_t* out = output;
        // The last step may start with fewer than four particles left; the gathering fills the
        // spare lanes. Each group returns where the next one starts.
        for (size_t g = 0; g < n; g += 4)
            out = BillboardWriteGroup<kPivoted, kKind>(call, g, group, out);

        if (heapRecords != nullptr)
            VELTO_FREE(kMemTempAlloc, heapRecords);
    }

    // Expands to one writer instantiation per kind, so that column k holds the writer for
    // BillboardKind(k). A new kind added before kBillboardKindCount gets its column without a
    // change here.
    template<bool kPivoted, size_t... kKinds>
    constexpr auto BillboardWriterRow(std::index_sequence<kKinds...>)
    {
        return std::array<BillboardParticleWriterFunction*, sizeof...(kKinds)>{&BillboardParticleWriter<kPivoted, BillboardKind(kKinds)>...};
    }

    // The 18 members: [pivoted][kind].
    constexpr std::array<BillboardParticleWriterFunction*, kBillboardKindCount> kBillboardWriters[2] = {
        BillboardWriterRow<false>(std::make_index_sequence<kBillboardKindCount>()),
        BillboardWriterRow<true>(std::make_index_sequence<kBillboardKindCount>()),
    };
}

bool UsesPivotedBillboardWriter(const ParticleRendererSettings& settings, const ParticleStore& store, const ParticleRenderContext& context)
{
    // Sprites only change sizes and pivots while the sheet is active, so that is when they need the
    // pivoted set.
    const bool sprites = (context.sheetWord & kParticleSheetActiveBit) != 0 && context.sheet.mode == 1;
    // Pivots shorter than about 0.0032 count as zero: an x of 0.003 squares to 9e-6 and stays
    // plain, while 0.004 squares to 1.6e-5 and is pivoted. 3D size needs the pivoted set because
    // the plain billboard corners use the x half extent for both directions.
    return SqrMagnitude(settings.m_Pivot) > 1e-5f || store.has3DSize || sprites;
}

// Alignment and 3D rotation matter only in billboard mode. World, Local and the remaining
// alignments share the Oriented writers and differ only in the basis PrepareBillboardCall picks.
BillboardParticleWriterFunction* SelectBillboardParticleWriter(int renderMode, int alignment, bool has3DRotation, bool pivoted)
{
    BillboardKind kind;
    switch (renderMode)
    {
        case kParticleRenderBillboard:
            if (alignment == kParticleAlignFacing)
                kind = has3DRotation ? kBillboardFacing3D : kBillboardFacing;
            else if (alignment == kParticleAlignVelocity)
                kind = has3DRotation ? kBillboardVelocity3D : kBillboardVelocity;
            else
                kind = has3DRotation ? kBillboardOriented3D : kBillboardOriented;
            break;
        case kParticleRenderStretch: kind = kBillboardStretch; break;
        case kParticleRenderHorizontalBillboard: kind = kBillboardHorizontal; break;
        case kParticleRenderVerticalBillboard: kind = kBillboardVertical; break;
        // Modes without billboard quads have no writer here, so callers must be ready for null.
        default: return nullptr;
    }
    // The result must match the pivoted decision made for the same store, since the plain writers
    // drop the pivot and the sprites' size factors.
    return kBillboardWriters[pivoted ? 1 : 0][kind];
}

// Uses the same crossed scaling as the Oriented basis, so plane quads and oriented quads respond
// alike to the emitter's scale.
ScaledCameraAxes ComputeScaledCameraAxes(const ParticleRenderContext& context)
{
    ScaledCameraAxes axes;
    axes.right = BillboardScaleAxis(context.cameraToWorld.GetAxisX(), context.emitterScale);
    axes.up = BillboardScaleAxis(context.cameraToWorld.GetAxisY(), context.emitterScale);
    axes.z = BillboardScaleAxis(context.cameraToWorld.GetAxisZ(), context.emitterScale);
    return axes;
}

// Gives code outside the writers the same approximation they use, so angles evaluated singly match
// those evaluated in lanes.
void ParticleSinCos(float angle, float& sine, float& cosine)
{
    BillboardSinCos(angle, sine, cosine);
}
