// The mesh shapes: the sampling cores (vertex, edge and triangle picks, the size-weighted pick, the
// normal offset, skinning by a pose) on hand-made sources, and the mesh emission on meshes built
// through the mesh API (colour products and removal, byte and float colours, meshes without normals
// or positions), and a skinned mesh renderer as the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMeshSampling.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Graphics/Mesh/Tests/SkinnedMeshTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace
{
    // Packs the four bytes in memory order, so the word equals what a byte colour array holds at
    // that vertex on either byte order. A shift such as r | g << 8 would match on little-endian
    // machines only. The memcpy also avoids reading the byte array through a pointer of another
    // type.
    uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        const uint8_t bytes[4] = {r, g, b, a};
        uint32_t word;
        std::memcpy(&word, bytes, sizeof(word));
        return word;
    }

    // The 23-bit value nearest to u as a draw of ShapeRandom01x4 gives it.
    uint32_t BitsFor(float u)
    {
        // 8388607 is 2^23 - 1, so u 1 maps to all 23 bits set. 0.5 gives 4194303.5, which lround
        // takes away from zero to 4194304, and 0.25 gives 2097152. The draw is then off from u by
        // less than 1e-7, which the 1e-4 tolerance of ExpectPoint absorbs even when a weight is
        // multiplied by 8.
        return uint32_t(std::lround(double(u) * 8388607.0));
    }

    // A generator whose lane gives the step results wanted (up to three): with w 0, each step's
    // result is solved back into the x, y and z that produce it.
    void SetDraws(RandomX4& random, int lane, const std::vector<uint32_t>& results)
    {
        // Registers without a wanted result stay 0. A step past the list is still deterministic,
        // but its result is whatever the zeros and the last result give, so a test must list as
        // many results as the sampler draws.
        uint32_t registers[3] = {0, 0, 0};
        uint32_t w = 0;
        // Three is the limit because the state shifts by one register at each step: the first
        // three steps consume x, y and z as set here, while a fourth would consume the w that the
        // solving fixes at 0.
        for (size_t i = 0; i < results.size() && i < 3; ++i)
        {
            // A step computes w ^ (w >> 19) ^ t ^ (t >> 8) with t = x ^ (x << 11). XORing the
            // result with the known w part leaves t ^ (t >> 8).
            const uint32_t r = results[i] ^ w ^ (w >> 19);
            // Undoes t ^ (t >> 8): the repeated shifts cancel in pairs until a shift by 32 would
            // leave nothing, so the three terms after r are enough for 32 bits.
            const uint32_t t = r ^ (r >> 8) ^ (r >> 16) ^ (r >> 24);
            // Undoes x ^ (x << 11) in the same way; the next term would be a shift by 33. For a
            // wanted 7 with w 0, r and t are 7 and the register becomes 7 ^ 14336 ^ 29360128 =
            // 29374471. Stepping it cancels the bits from 11 up and gives 7 again.
            registers[i] = t ^ (t << 11) ^ (t << 22);
            // A step leaves its result in w, so the next register has to be solved against this
            // value and not against the starting 0.
            w = results[i];
        }
        random.x[lane] = registers[0];
        random.y[lane] = registers[1];
        random.z[lane] = registers[2];
        // Must be the same 0 the first solve assumed. A leftover w from an earlier seed or sample
        // would change the first result and, through it, the later ones.
        random.w[lane] = 0;
    }

    // Gives the four lanes identical draws, so a test may check lane 0 alone or expect one answer
    // from all lanes. It overwrites the whole state, which is why tests can call it on a generator
    // that was not seeded.
    void SetDrawsAllLanes(RandomX4& random, const std::vector<uint32_t>& results)
    {
        for (int k = 0; k < 4; ++k)
            SetDraws(random, k, results);
    }

    // Three vertices of a triangle with normals, byte colours and texture coordinates, as plain
    // arrays the views point into.
    struct TriangleSource
    {
        // Corner 0 is the origin, x is nonzero at corner 1 only and y at corner 2 only. A blended
        // point therefore reveals its weights: x / 4 is the weight of corner 1 and y / 8 the
        // weight of corner 2.
        float positions[3][3] = {{0, 0, 0}, {4, 0, 0}, {0, 8, 0}};
        float normals[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        // One pure channel per corner, so a blended colour shows the three weights separately in
        // red, green and blue.
        uint32_t colors[3] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255)};
        // The size 16 is the triangle's area, 4 · 8 / 2, and equals totalSize below. The three
        // numbers after it are the corner indices and the last one picks the slot colour.
        ShapePrimitive primitive = {16.0f, 0, 1, 2, 0};
        // The value initialisation leaves what the constructor does not set at null or 0: no
        // texture, no skin pose, no buckets and no normal offset. Tests switch these on one at a
        // time.
        ShapeMeshSource source{};

        // The views hold addresses of this object's own arrays, so the object has to stay where it
        // is while it is sampled. A copy would still view the arrays of the object it was copied
        // from.
        TriangleSource()
        {
            source.position = {reinterpret_cast<const uint8_t*>(positions), 12};
            source.normal = {reinterpret_cast<const uint8_t*>(normals), 12};
            source.color = {reinterpret_cast<const uint8_t*>(colors), 4};
            // Stride 0 makes each vertex read the same pair, here the first two floats of vertex
            // 0, (0, 0). The view is thus readable without a texture coordinate array of its own.
            source.uv = {reinterpret_cast<const uint8_t*>(positions), 0};
            source.primitives = &primitive;
            source.primitiveCount = 1;
            source.totalSize = 16.0f;
            source.verticesPerPrimitive = 3;
        }
    };

    // The tolerance covers the 23-bit rounding of BitsFor and the float blend. The lane goes into
    // the message because the samples are stored by component first and lane second.
    void ExpectPoint(const ShapeMeshSamples& out, int lane, float x, float y, float z, const char* what)
    {
        EXPECT_NEAR(x, out.position[0][lane], 1e-4f) << what << " lane " << lane;
        EXPECT_NEAR(y, out.position[1][lane], 1e-4f) << what << " lane " << lane;
        EXPECT_NEAR(z, out.position[2][lane], 1e-4f) << what << " lane " << lane;
    }
}

// Checks SetDraws itself before other tests lean on it. If the step formula of ShapeRandomStep4
// changed, this test would fail and show that the solved registers, not the samplers, are at
// fault.
TEST(ShapeMeshSampling, TheSolvedGeneratorGivesTheWantedSteps)
{
    RandomX4 random;
    random.SetSeed(1);
    // Only lane 2 is solved and the others keep their seeded state, so the lanes must step
    // independently. The last result sets the high bits too, which a solve with a missing shift
    // term would get wrong.
    SetDraws(random, 2, {7u, 0x12345678u, 0xFFFFFFFFu});
    uint32_t out[4];
    ShapeRandomStep4(random, out);
    EXPECT_EQ(7u, out[2]);
    ShapeRandomStep4(random, out);
    EXPECT_EQ(0x12345678u, out[2]);
    ShapeRandomStep4(random, out);
    EXPECT_EQ(0xFFFFFFFFu, out[2]);
}

TEST(ShapeMeshSampling, TrianglePicksBlendTheCornersByTheMirroredDraws)
{
    TriangleSource t;
    RandomX4 random;
    // The pick, then u 0.75 and v 0.5: mirrored to (0.25, 0.5), weights (0.25, 0.5, 0.25).
    SetDrawsAllLanes(random, {0u, BitsFor(0.75f), BitsFor(0.5f)});
    ShapeMeshSamples out;
    SampleMeshTriangleByteColors(t.source, random, out);
    for (int k = 0; k < 4; ++k)
    {
        // Corner 1 has weight 0.5, so x is 2, and corner 2 has weight 0.25, so y is 2. The corner
        // order matters here: swapping the weights of corners 1 and 2 would give (1, 4).
        ExpectPoint(out, k, 0.5f * 4.0f, 0.25f * 8.0f, 0.0f, "weights 0.25, 0.5, 0.25");
        // Each corner colour times its weight in bytes (63, 127, 63), summed.
        EXPECT_EQ(Rgba(63, 127, 63, 253), out.color[k]);
    }

    // Below the diagonal the draws are the weights themselves.
    SetDrawsAllLanes(random, {0u, BitsFor(0.25f), BitsFor(0.5f)});
    // u 0.25 and v 0.5 sum to 0.75, so they are used unfolded and must reach the same point as the
    // folded pair above. A mirror applied to all draws would move this point.
    SampleMeshTriangleByteColors(t.source, random, out);
    ExpectPoint(out, 0, 0.5f * 4.0f, 0.25f * 8.0f, 0.0f, "no mirror");
}

// An edge sample takes two draws, the entry and then u. The three edges share the range of u
// equally whatever their lengths, here 4, about 8.94 and 8.
TEST(ShapeMeshSampling, EdgePicksLieOnEachOfTheThreeEdges)
{
    TriangleSource t;
    struct Case
    {
        float u;
        float x, y;
        const char* what;
    };
    // a = 3u: below 1 on edge 0-1, below 2 on edge 1-2, else on edge 2-0.
    const Case cases[] = {
        {0.25f, 3.0f, 0.0f, "edge 0-1 at a 0.75"},
        {0.5f, 2.0f, 4.0f, "edge 1-2 at a 1.5"},
        {0.75f, 0.0f, 6.0f, "edge 2-0 at a 2.25: weights (0.25, 0, 0.75)"},
        {1.0f, 0.0f, 0.0f, "u 1 ends on corner 0"},
    };
    // For u 0.5, a is 1.5, halfway along edge 1-2, which is ((4 + 0) / 2, (0 + 8) / 2) = (2, 4).
    // For u 1, a is 3 and the last edge has run back to corner 0, so the closed end of the draw
    // range must not index a fourth edge.
    for (const Case& c : cases)
    {
        RandomX4 random;
        SetDrawsAllLanes(random, {0u, BitsFor(c.u)});
        ShapeMeshSamples out;
        SampleMeshEdgeByteColors(t.source, random, out);
        ExpectPoint(out, 0, c.x, c.y, 0.0f, c.what);
    }
}

// A vertex sample takes two whole draws, each reduced by a remainder: the first by the entry
// count, the second by the corners per entry.
TEST(ShapeMeshSampling, VertexPicksTakeAnEntryAndACornerByRemainder)
{
    TriangleSource t;
    // The sizes 1 and 100 would pull a weighted pick to the second entry. Its corners run 2, 1, 0,
    // so a sampler that mistook the corner number for the vertex index would fail on it.
    ShapePrimitive entries[2] = {{1.0f, 0, 1, 2, 0}, {100.0f, 2, 1, 0, 1}};
    t.source.primitives = entries;
    t.source.primitiveCount = 2;
    const uint32_t slots[2] = {Rgba(10, 20, 30, 40), Rgba(50, 60, 70, 80)};
    t.source.slotColors = slots;
    t.source.slotColorCount = 2;

    // Lanes 0 to 3 pick entries 0, 1, 0, 1 and corners 1, 2, 0, 1. In lane 1, corner 2 of entry 1
    // is vertex 0; in lane 3, corner 1 of entry 1 is vertex 1.
    RandomX4 random;
    // Lane k: entry (k + 2) mod 2, corner (k + 4) mod 3 (sizes play no part).
    for (int k = 0; k < 4; ++k)
        SetDraws(random, k, {uint32_t(k + 2), uint32_t(k + 4)});
    ShapeMeshSamples out;
    SampleMeshVertexByteColors(t.source, random, out);
    for (int k = 0; k < 4; ++k)
    {
        const ShapePrimitive& entry = entries[(k + 2) % 2];
        const uint32_t corner = uint32_t(k + 4) % 3;
        const uint32_t vertex = corner == 0 ? entry.index0 : (corner == 1 ? entry.index1 : entry.index2);
        ExpectPoint(out, k, t.positions[vertex][0], t.positions[vertex][1], 0.0f, "picked vertex");
        EXPECT_EQ(t.colors[vertex], out.color[k]);
    }

    // Without a colour channel the lane takes its entry's slot colour.
    t.source.color.stride = 0;
    // The first draw k picks entry k mod 2, and that entry's last number selects slot 0 or 1, so
    // the lanes alternate between the two slot colours.
    for (int k = 0; k < 4; ++k)
        SetDraws(random, k, {uint32_t(k), 0u});
    SampleMeshVertexByteColors(t.source, random, out);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(slots[k % 2], out.color[k]) << k;
}

// The float path must clamp before it converts. Converting a value that does not fit the integer
// type, or a NaN, is undefined in C++, so a NaN has to come out as a definite 0, and 2.0 as 255
// rather than a wrapped byte.
TEST(ShapeMeshSampling, FloatColoursAreClampedAndRoundedToBytes)
{
    TriangleSource t;
    // Below 0, above 1, not a number, and 0.5 (127.5 + 0.5 truncated: 128).
    const float colors[3][4] = {{-1.0f, 2.0f, std::nanf(""), 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    t.source.color = {reinterpret_cast<const uint8_t*>(colors), 16};
    RandomX4 random;
    // Draws 0 and 0 pick entry 0 and corner 0, the vertex whose colour holds the four special
    // values.
    SetDrawsAllLanes(random, {0u, 0u});
    ShapeMeshSamples out;
    SampleMeshVertexFloatColors(t.source, random, out);
    EXPECT_EQ(Rgba(0, 255, 0, 128), out.color[0]);
}

// The target is u times the total size, and the pick is the first entry whose running sum reaches
// it. The running sums here are 4, 6 and 7.
TEST(ShapeMeshSampling, TheSizeWeightedPickFindsTheEntryWhoseRangeHoldsTheTarget)
{
    // Sizes 4, 2, 1 (total 7) with the three buckets of step 7/3: (0, 0), (0, 0), (4, 1).
    ShapePrimitive entries[3] = {{4.0f, 0, 0, 0, 0}, {2.0f, 0, 0, 0, 0}, {1.0f, 0, 0, 0, 0}};
    ShapePrimitiveBucket buckets[3] = {{0.0f, 0}, {0.0f, 0}, {4.0f, 1}};
    ShapeMeshSource source{};
    source.primitives = entries;
    source.primitiveCount = 3;
    source.totalSize = 7.0f;
    // Without buckets the walk starts at entry 0; with them it starts at the entry and sum stored
    // for the target's bucket. Both passes share one table of expected entries, since buckets must
    // not change the answer.
    for (uint32_t bucketCount : {0u, 3u})
    {
        source.buckets = bucketCount != 0 ? buckets : nullptr;
        source.bucketCount = bucketCount;
        struct Case
        {
            float u;
            uint32_t entry;
        };
        // The targets are 0, 3.5, about 3.93, 4.2, 5.6, 6.3 and 7. The pair around 4 checks the
        // border between entries 0 and 1, and u 1 checks that a target equal to the total still
        // ends on the last entry instead of running past it.
        const Case cases[] = {{0.0f, 0}, {0.5f, 0}, {4.0f / 7.0f - 0.01f, 0}, {0.6f, 1}, {0.8f, 1}, {0.9f, 2}, {1.0f, 2}};
        for (const Case& c : cases)
            EXPECT_EQ(c.entry, ShapeMeshPickBySize(source, c.u)) << "u " << c.u << " buckets " << bucketCount;
    }
    // Every size 0: entry 0.
    ShapePrimitive empty[2] = {{0.0f, 0, 0, 0, 0}, {0.0f, 0, 0, 0, 0}};
    source.primitives = empty;
    source.primitiveCount = 2;
    // With a total of 0 the target is 0 for any u, and the first running sum, also 0, already
    // reaches it. The pick must stay a valid index here, as callers use it to read the table.
    source.totalSize = 0.0f;
    source.bucketCount = 0;
    EXPECT_EQ(0u, ShapeMeshPickBySize(source, 0.7f));
}

TEST(ShapeMeshSampling, BucketsOnlyShortenTheWalk)
{
    // 200 entries of falling sizes and 50 buckets built as the table does: the pick from the
    // buckets is the plain running-sum search for every target.
    std::vector<ShapePrimitive> entries;
    // Summed in entry order, as the searches below do it. Adding floats in another order could
    // round to a different total and move the border targets.
    float total = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        const float size = 10.0f / float(i + 1);
        entries.push_back({size, 0, 0, 0, 0});
        total += size;
    }
    std::vector<ShapePrimitiveBucket> buckets;
    // The total is about 58.8, so a step is about 1.18. Entry 0 has size 10 and covers the first
    // nine bucket starts, while near the end a single bucket spans some twenty entries of size
    // about 0.05, so both extremes of the walk occur.
    const float step = total / 50.0f;
    float sum = 0.0f;
    int32_t j = 0;
    for (int k = 0; k < 50; ++k)
    {
        // Passes the entries that end at or before this bucket's start. The bucket then stores the
        // sum before entry j, so a walk that begins there continues the same running sum. j and
        // sum carry over between buckets because the starts rise.
        while (j < 200 && sum + entries[size_t(j)].size <= step * float(k))
            sum += entries[size_t(j++)].size;
        buckets.push_back({sum, j});
    }
    ShapeMeshSource source{};
    // The pointers are taken after both vectors have stopped growing; a later push_back could move
    // the storage and leave the source pointing at freed memory.
    source.primitives = entries.data();
    source.primitiveCount = 200;
    source.buckets = buckets.data();
    source.bucketCount = 50;
    source.totalSize = total;
    for (int i = 0; i <= 1000; ++i)
    {
        const float u = float(i) / 1000.0f;
        const float target = total * u;
        // Stays 0 if no running sum reaches the target. At u 1 the sum does reach it, since
        // running adds the same sizes in the same order as total did.
        uint32_t expected = 0;
        float running = 0.0f;
        for (uint32_t k = 0; k < 200; ++k)
        {
            running += entries[k].size;
            if (running >= target)
            {
                expected = k;
                break;
            }
        }
        // A target that falls exactly on an entry's end belongs to that entry in the plain search,
        // but a bucket starting there has already passed it and yields the next one. That is why
        // neighbours are accepted below.
        const uint32_t picked = ShapeMeshPickBySize(source, u);
        // Up to rounding at a boundary the two agree.
        EXPECT_LE(picked > expected ? picked - expected : expected - picked, 1u) << "u " << u;
    }
}

// The offset moves the point by normal times offset. The same triangle is used with and without
// normals, so the plane z 0 tells the two outcomes apart.
TEST(ShapeMeshSampling, TheNormalOffsetPushesAlongTheNormalAndNotWithoutNormals)
{
    TriangleSource t;
    t.source.normalOffset = 0.5f;
    RandomX4 random;
    SetDrawsAllLanes(random, {0u, 0u}); // entry 0, corner 0: vertex (0, 0, 0)
    ShapeMeshSamples out;
    SampleMeshVertexByteColors(t.source, random, out);
    ExpectPoint(out, 0, 0.0f, 0.0f, 0.5f, "pushed along (0, 0, 1)");

    const float zero[3] = {0, 0, 0};
    // A zero vector with stride 0 stands for missing normals: each vertex reads (0, 0, 0), and the
    // offset of 0.5 times it moves nothing. The samplers need no separate branch for this.
    t.source.normal = {reinterpret_cast<const uint8_t*>(zero), 0};
    // The three samplers share one signature, which lets the loop hold them as plain function
    // pointers. Free draws from a seed are fine here because any point of the triangle has z 0.
    for (auto sample : {SampleMeshVertexByteColors, SampleMeshEdgeByteColors, SampleMeshTriangleByteColors})
    {
        random.SetSeed(9);
        sample(t.source, random, out);
        for (int k = 0; k < 4; ++k)
        {
            // Compared exactly, which also rules out a NaN, as a NaN is equal to nothing.
            EXPECT_EQ(0.0f, out.position[2][k]) << "on the surface";
            EXPECT_EQ(0.0f, out.normal[0][k]);
            EXPECT_EQ(0.0f, out.normal[1][k]);
            EXPECT_EQ(0.0f, out.normal[2][k]);
        }
    }
}

// The scale by 0.9999 keeps a coordinate of exactly 1 at the far edge; a bare wrap would send it
// to 0 and so to the first texel.
TEST(ShapeMeshSampling, TextureCoordinatesWrapBeforeTheTextureTints)
{
    // One row of eight texels, texel k red 10 k + 1; the mesh colours white.
    ColorRGBA32 row[8];
    // The + 1 gives texel 0 a red of 1, so it differs from an untouched black. The values run from
    // 1 to 71.
    for (int k = 0; k < 8; ++k)
        row[k] = ColorRGBA32(uint8_t(10 * k + 1), 0, 0, 255);
    ShapeTextureSampler sampler;
    sampler.pixels = row;
    sampler.width = 8;
    sampler.height = 1;

    TriangleSource t;
    // White corners make the product equal to the texel itself, so the expected red names the
    // texel that was read.
    const uint32_t white[3] = {Rgba(255, 255, 255, 255), Rgba(255, 255, 255, 255), Rgba(255, 255, 255, 255)};
    t.source.color = {reinterpret_cast<const uint8_t*>(white), 4};
    t.source.texture = &sampler;
    struct Case
    {
        float u;
        int texel;
        const char* what;
    };
    // u · 0.9999 wrapped into 0..1, then times the width.
    const Case cases[] = {
        {0.0f, 0, "0 stays"},
        {1.0f, 7, "1.0 becomes 0.9999: the last texel"},
        {2.5f, 3, "2.5 becomes 0.49975"},
        {-0.25f, 6, "-0.25 becomes 0.750025"},
    };
    for (const Case& c : cases)
    {
        // The three corners share one coordinate, so the picked corner does not matter. The array
        // lives for one pass only, and the view is pointed at the new one before sampling.
        const float uv[3][2] = {{c.u, 0.5f}, {c.u, 0.5f}, {c.u, 0.5f}};
        t.source.uv = {reinterpret_cast<const uint8_t*>(uv), 8};
        RandomX4 random;
        SetDrawsAllLanes(random, {0u, 0u, 0u});
        ShapeMeshSamples out;
        SampleMeshVertexByteColors(t.source, random, out);
        EXPECT_EQ(Rgba(uint8_t(10 * c.texel + 1), 0, 0, 255), out.color[0]) << c.what;
    }
}

// Runs the three influence layouts through one sampler. The position takes the full weighted
// matrix, the normal its 3 x 3 part.
TEST(ShapeMeshSampling, SkinningWeighsTheBonesAndMovesNormalsWithoutTranslation)
{
    TriangleSource t;
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(10, 0, 0));
    // Bone 1 scales by 2 and then translates, so (4, 0, 0) becomes (8, 20, 0). The scale is what
    // makes the normal's length show the weights; with two pure translations it would be 1 in all
    // cases.
    bones[1].SetTRS(Vector3f(0, 20, 0), Quaternionf::identity, Vector3f(2, 2, 2));
    // With one bone per vertex the influence is a bare bone index without a weight, which counts
    // as 1. Index 1 shows that the value is read, as bone 0 would give x 14.
    const int32_t one[3] = {1, 1, 1};
    BoneWeights2 two[3];
    BoneWeights4 four[3];
    for (int v = 0; v < 3; ++v)
    {
        two[v].weight[0] = 0.5f;
        two[v].weight[1] = 0.5f;
        two[v].boneIndex[0] = 0;
        two[v].boneIndex[1] = 1;
        four[v].weight[0] = 0.25f;
        four[v].weight[1] = 0.75f;
        four[v].boneIndex[0] = 0;
        four[v].boneIndex[1] = 1;
    }
    struct Case
    {
        int32_t bonesPerVertex;
        const void* influences;
        float wa, wb; // weights of bone 0 and bone 1
    };
    const Case cases[] = {{1, one, 0.0f, 1.0f}, {2, two, 0.5f, 0.5f}, {4, four, 0.25f, 0.75f}};
    for (const Case& c : cases)
    {
        SkinPose pose{};
        pose.hasBones = true;
        pose.bonesPerVertex = c.bonesPerVertex;
        pose.boneInfluences = c.influences;
        pose.boneCount = 2;
        pose.boneMatrices = bones;
        // The pose lives for one pass of the loop and the source keeps only its address, so it is
        // set anew before each sample.
        t.source.skinPose = &pose;
        RandomX4 random;
        SetDrawsAllLanes(random, {0u, 1u}); // vertex 1 at (4, 0, 0), normal (0, 0, 1)
        ShapeMeshSamples out;
        SampleMeshVertexByteColors(t.source, random, out);
        // Bone 0 moves (4, 0, 0) to (14, 0, 0); bone 1 to (8, 20, 0); the normal scales by the
        // weighted 3 x 3 part only.
        ExpectPoint(out, 0, c.wa * 14.0f + c.wb * 8.0f, c.wb * 20.0f, 0.0f, "skinned position");
        EXPECT_NEAR(c.wa + 2.0f * c.wb, out.normal[2][0], 1e-5f) << c.bonesPerVertex;
        EXPECT_EQ(0.0f, out.normal[0][0]);
    }
}

namespace
{
    // n new particles of the given colour at the origin, age fraction 0 (spare capacity up to a
    // multiple of 32 the same), emitted from index 0.
    void ShapeMeshEmitNew(ShapeModule& module, ParticleStore& store, PlaybackState& state, size_t n, uint32_t color)
    {
        // Rounds up to a multiple of 32, so 20 particles get room for 32 and 64 for 64. The
        // emission handles lanes in groups of four and may touch lanes past n.
        const size_t capacity = (n + 31) / 32 * 32;
        store.Reserve(capacity);
        store.Resize(n);
        // Runs to the capacity, not to n, because the lanes past n are written by whole groups and
        // read by one of the tests. Zero velocity doubles as the marker that the shape emitted
        // nothing.
        for (size_t i = 0; i < capacity; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.position[c].data()[i] = 0.0f;
                store.velocity[c].data()[i] = 0.0f;
            }
            store.color.data()[i] = color;
            store.ageFraction.data()[i] = 0.0f;
        }
        const float timing[2] = {0.0f, 0.0f};
        module.Emit(state, store, timing, Matrix4x4f::identity, 0, 0, n);
    }

    // A shape module emitting from a mesh built through the mesh API, with its primitive table
    // filled by hand from the mesh's triangles.
    class ShapeMeshEmissionTest : public ::testing::Test
    {
    protected:
        // A fixed seed makes the draws, and so the picked triangles, the same in each run.
        ShapeMeshEmissionTest() : module(kMemParticles), store(kMemParticles), state(kMemParticles)
        {
            module.type = kShapeMesh;
            module.shapeRandom.SetSeed(77u);
        }

        // The module gives back its hold on the mesh data before the meshes are deleted.
        // SkinPose::Free takes whatever pose the module still points at, so a test that lends it a
        // pose from its own stack has to clear the pointer first.
        void TearDown() override
        {
            if (module.meshData != nullptr)
                module.meshData->Release();
            module.meshData = nullptr;
            SkinPose::Free(module.skinPose);
            module.skinPose = nullptr;
            for (Mesh* mesh : meshes)
                DeleteEngineObject(mesh);
        }

        // Two triangles of a unit quad in the xy plane at z 0.
        Mesh& NewMesh(bool normals)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            // Recorded at once, so TearDown deletes the mesh even when a later assertion ends the
            // test early.
            meshes.push_back(mesh);
            const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
            EXPECT_TRUE(mesh->SetVertices(positions, 4));
            if (normals)
            {
                // The normals lie in the quad's own plane, along x. A velocity along x can then
                // come only from the mesh normals, not from the shape's z axis or the true facing
                // of the triangles.
                const Vector3f up[4] = {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)};
                mesh->SetNormals(up, 4);
            }
            const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            mesh->SetSubMeshCount(1, false);
            EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
            return *mesh;
        }

        // The module's source on the mesh, its table the two triangles.
        void UseMesh(Mesh& mesh)
        {
            module.sourceMesh = &mesh;
            // Data acquired for an earlier mesh, or for an earlier state of this one, is released
            // before the pointer is replaced; otherwise that hold would be lost. Tests that edit a
            // mesh call UseMesh again to pick up the new data.
            if (module.meshData != nullptr)
                module.meshData->Release();
            module.meshData = mesh.AcquireSharedMeshData();
            module.primitives.clear();
            // The entries mirror the two index triples of NewMesh, each with its area 0.5, and
            // totalSize is their sum. These have to agree, as the size-weighted pick scales its
            // draw by the total.
            module.primitives.push_back({0.5f, 0, 1, 2, 0});
            module.primitives.push_back({0.5f, 0, 2, 3, 0});
            module.totalSize = 1.0f;
            module.verticesPerPrimitive = 3;
            module.slotColors.clear();
            // Both entries use slot 0, and white leaves the particle colour as it is when the mesh
            // has no colour channel.
            module.slotColors.push_back(ColorRGBA32(255, 255, 255, 255));
        }

        void EmitNew(size_t n, uint32_t color) { ShapeMeshEmitNew(module, store, state, n, color); }

        std::vector<Mesh*> meshes;
        ShapeModule module;
        ParticleStore store;
        PlaybackState state;
    };
}

// Goes through each placement on the same mesh. Random points cannot be predicted one by one here,
// so the test checks what holds for all of them: on the plane, within the quad, unit speed along
// the normal, not removed.
TEST_F(ShapeMeshEmissionTest, ParticlesStartOnTheMeshAndLeaveAlongItsNormals)
{
    Mesh& mesh = NewMesh(true);
    UseMesh(mesh);
    for (int32_t mode : {kShapePlacementVertex, kShapePlacementEdge, kShapePlacementTriangle})
    {
        module.placementMode = mode;
        EmitNew(20, Rgba(255, 255, 255, 255));
        for (size_t i = 0; i < 20; ++i)
        {
            EXPECT_EQ(0.0f, store.position[2][i]) << mode;
            EXPECT_GE(store.position[0][i], 0.0f);
            EXPECT_LE(store.position[0][i], 1.0f);
            EXPECT_NEAR(1.0f, store.velocity[0][i], 1e-6f) << "along the normal (1, 0, 0)";
            EXPECT_EQ(0.0f, store.ageFraction[i]);
        }
    }
    // Any other placement emits nothing.
    module.placementMode = 3;
    EmitNew(4, Rgba(255, 255, 255, 255));
    EXPECT_EQ(0.0f, store.velocity[0][0]);
}

// Without normals the direction falls back to the shape's z axis, which the rotation turns from
// (0, 0, 1) to (0, -1, 0). The offset of 3 would show as a y of -3 if it were applied along that
// axis.
TEST_F(ShapeMeshEmissionTest, AMeshWithoutNormalsEmitsOnTheSurfaceAlongTheShapesZ)
{
    Mesh& mesh = NewMesh(false);
    UseMesh(mesh);
    module.placementMode = kShapePlacementTriangle;
    module.m_MeshNormalOffset = 3.0f;
    module.m_Rotation = Vector3f(90, 0, 0); // the shape's z turns to −y
    EmitNew(12, Rgba(255, 255, 255, 255));
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(0.0f, store.velocity[0][i], 1e-5f);
        EXPECT_NEAR(-1.0f, store.velocity[1][i], 1e-5f);
        EXPECT_NEAR(0.0f, store.velocity[2][i], 1e-5f);
        // The shape's xy plane turned about x: points keep z = their y, with no offset.
        EXPECT_NEAR(0.0f, store.position[1][i], 1e-5f) << "on the surface";
    }
}

TEST_F(ShapeMeshEmissionTest, MeshColoursMultiplyAndAlphaZeroRemoves)
{
    Mesh& mesh = NewMesh(true);
    // The four vertices share one colour, so placement and pick do not matter. The products are
    // 255 · 128 / 255 = 128 for red, 128 · 128 / 255 = 64.25, stored as 64, for green, and 0 for
    // blue.
    const uint8_t colors[16] = {128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255};
    mesh.SetColors32(colors, 4);
    UseMesh(mesh);
    EmitNew(8, Rgba(255, 128, 0, 255));
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Rgba(128, 64, 0, 255), store.color[i]) << i;
        EXPECT_EQ(0.0f, store.ageFraction[i]);
    }

    // White with alpha 0: if the alpha were ignored, the particles would simply keep their colour.
    const uint8_t clear[16] = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
    mesh.SetColors32(clear, 4);
    // Taken again so that the module holds the data with the new colours and not the data acquired
    // before the edit.
    UseMesh(mesh);
    for (bool useMeshColors : {true, false})
    {
        module.m_UseMeshColors = useMeshColors;
        // Ten particles need three groups of four, that is 12 lanes, so lanes 10 and 11 lie beyond
        // the live count.
        EmitNew(10, Rgba(200, 100, 50, 255));
        // Every lane of the three groups, those in spare capacity included.
        for (size_t i = 0; i < 12; ++i)
        {
            // Removal is done by pushing the age fraction far past 1, the end of life, rather than
            // by taking the particle out of the store during emission.
            if (useMeshColors)
                EXPECT_GT(store.ageFraction.data()[i], 100.0f) << "removed " << i;
            else
            {
                EXPECT_EQ(0.0f, store.ageFraction.data()[i]) << "kept " << i;
                EXPECT_EQ(Rgba(200, 100, 50, 255), store.color.data()[i]) << "white leaves the colour";
            }
        }
    }
}

TEST_F(ShapeMeshEmissionTest, ByteAndFloatColourMeshesAgree)
{
    const uint8_t bytes[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 255};
    float floats[16];
    // Dividing by 255 and later multiplying by 255 with rounding gives back the same byte, so the
    // two meshes describe identical colours.
    for (int i = 0; i < 16; ++i)
        floats[i] = float(bytes[i]) / 255.0f;
    std::vector<uint32_t> results[2];
    std::vector<float> positions[2];
    for (int variant = 0; variant < 2; ++variant)
    {
        Mesh& mesh = NewMesh(true);
        if (variant == 0)
            mesh.SetColors32(bytes, 4);
        else
            mesh.SetColors(floats, 4);
        // Makes sure the two meshes really store different formats. Without it both variants could
        // run the same sampler and the comparison would show nothing.
        ASSERT_EQ(variant == 0 ? uint32_t(kChannelFormatColor) : uint32_t(kChannelFormatFloat),
                  uint32_t(mesh.GetVertexData().GetChannel(kShaderChannelColor).format));
        UseMesh(mesh);
        module.placementMode = kShapePlacementTriangle;
        // The same seed before each variant gives the same draws, so particle i lies at the same
        // point in both runs and the colours can be compared one by one.
        module.shapeRandom.SetSeed(5u);
        EmitNew(16, Rgba(255, 255, 255, 255));
        for (size_t i = 0; i < 16; ++i)
        {
            results[variant].push_back(store.color[i]);
            positions[variant].push_back(store.position[0][i]);
        }
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(positions[0], positions[1]);
    // If the colours did not vary, the equality above would also hold for a sampler that ignored
    // the blend weights.
    EXPECT_NE(results[0][0], results[0][1]) << "the colours vary over the triangle";
}

// Takes away one requirement at a time from a working set-up. UseMesh in between restores the
// others, so each check has a single cause.
TEST_F(ShapeMeshEmissionTest, NoSourceOrNoPositionChannelEmitsNothing)
{
    Mesh& mesh = NewMesh(true);
    UseMesh(mesh);
    module.sourceMesh = nullptr;
    EmitNew(4, Rgba(255, 255, 255, 255));
    EXPECT_EQ(0.0f, store.velocity[0][0]) << "without a source mesh";

    UseMesh(mesh);
    module.primitives.clear();
    EmitNew(4, Rgba(255, 255, 255, 255));
    EXPECT_EQ(0.0f, store.velocity[0][0]) << "without primitives";

    mesh.RemoveChannel(kShaderChannelVertex);
    ASSERT_FALSE(mesh.GetVertexData().HasChannel(kShaderChannelVertex));
    // The table is filled by hand, so it still lists both triangles. Only the missing position
    // channel is left to stop the emission.
    UseMesh(mesh);
    EmitNew(4, Rgba(255, 255, 255, 255));
    EXPECT_EQ(0.0f, store.velocity[0][0]) << "without positions";
    EXPECT_EQ(0.0f, store.position[0][0]);
}

TEST_F(ShapeMeshEmissionTest, ASkinnedSourceFollowsThePosesBonesAndBlendShapes)
{
    Mesh* mesh = CreateObjectOfType<Mesh>();
    meshes.push_back(mesh);
    BuildSkinCylinderMesh(*mesh);
    // A ring holds one vertex more than the cylinder has sides. The indices below name the first
    // vertex of ring 0, ring 5 and the last ring.
    const int ring = kSkinCylinderSides + 1;
    const uint32_t bottom = 0, middle = 5 * ring, top = (kSkinCylinderRings - 1) * ring;
    module.type = kShapeSkinnedMeshRenderer;
    UseMesh(*mesh);
    // One entry per vertex of interest, every corner that vertex.
    module.primitives.clear();
    // With three equal corners, any blend of the corners gives that vertex, so the expected
    // position is exact whatever the draws are.
    for (uint32_t v : {bottom, middle, top})
        module.primitives.push_back({1.0f, v, v, v, 0});

    // Bone 2 raised by 1, the others in place; "Bulge" at full weight (0.1 out along the normal).
    SkinRecord* record = SkinRecord::Create(3, 1);
    ASSERT_NE(nullptr, record);
    for (int b = 0; b < 3; ++b)
        record->pose[b] = Matrix4x4f::identity;
    // The top ring follows bone 2 and must rise by 1, while the bottom ring follows bone 0 and
    // stays.
    record->pose[2].SetTranslate(Vector3f(0, 1, 0));
    record->hasNormals = true;
    record->activeBlendShapeCount = 1;
    record->blendWeights[0] = 100.0f;
    record->blendShapeData = &mesh->GetBlendShapeData();
    SkinPose pose{};
    // The pose borrows the record, the bone matrices in it and the mesh's weights, so all of these
    // have to outlive the emission.
    pose.record = record;
    pose.activeBlendShapeCount = 1;
    pose.hasBones = true;
    pose.bonesPerVertex = 4;
    pose.boneInfluences = mesh->GetBoneWeights(4);
    pose.boneCount = 3;
    pose.boneMatrices = record->pose;
    module.skinPose = &pose;

    EmitNew(64, Rgba(255, 255, 255, 255));
    // The pose is on this function's stack, so the pointer is cleared before TearDown would hand
    // it to SkinPose::Free. The record is then released here by the test, which created it.
    module.skinPose = nullptr;
    SkinRecord::Release(record);

    // Sorts each particle into one of three groups by its height, as the picks are random. Seeing
    // all three groups shows that no check was passed merely because its vertex was not picked.
    std::set<int> seen;
    for (size_t i = 0; i < 64; ++i)
    {
        const float x = store.position[0][i], y = store.position[1][i];
        if (std::fabs(y) < 1e-4f)
        {
            EXPECT_NEAR(kSkinCylinderRadius, x, 1e-4f) << "the bottom ring stays on bone 0";
            seen.insert(0);
        }
        else if (y > kSkinCylinderHeight + 0.5f)
        {
            EXPECT_NEAR(kSkinCylinderHeight + 1.0f, y, 1e-4f) << "the top ring rises with bone 2";
            EXPECT_NEAR(kSkinCylinderRadius, x, 1e-4f);
            seen.insert(2);
        }
        else
        {
            EXPECT_NEAR(kSkinCylinderRadius + 0.1f, x, 1e-4f) << "the middle ring bulges";
            seen.insert(1);
        }
    }
    EXPECT_EQ(3u, seen.size());
}

namespace
{
    // A skinned mesh renderer on the cylinder with its three bones, as the module resolves it.
    class ShapeSkinnedSourceTest : public ParticleFixture
    {
    protected:
        ShapeSkinnedSourceTest() : module(kMemParticles), store(kMemParticles), state(kMemParticles)
        {
            module.type = kShapeSkinnedMeshRenderer;
            module.shapeRandom.SetSeed(3u);
        }

        // The module drops its frame sources and its link to the mesh first, then the fixture
        // tears down, and the mesh, which the renderer uses, is deleted last.
        void TearDown() override
        {
            module.ReleaseFrameSources();
            module.DetachFromMesh();
            ParticleFixture::TearDown();
            if (mesh != nullptr)
                DeleteEngineObject(mesh);
        }

        SkinnedMeshRenderer& NewRenderer()
        {
            GameObject* body = NewGameObject("Body");
            // The bones form a chain, each the child of the one before. Local steps of a third of
            // the height put them at 0, 1/3 and 2/3 of it, and moving the last bone leaves the
            // other two in place.
            Transform* parent = &TransformOf(*body);
            std::vector<int32_t> bones;
            for (int b = 0; b < 3; ++b)
            {
                GameObject* bone = NewGameObject(b == 0 ? "Bone0" : (b == 1 ? "Bone1" : "Bone2"), parent);
                parent = &TransformOf(*bone);
                parent->SetLocalPosition(Vector3f(0, b == 0 ? 0.0f : kSkinCylinderHeight / 3.0f, 0));
                bones.push_back(parent->GetInstanceID());
                boneTransforms.push_back(parent);
            }
            mesh = CreateObjectOfType<Mesh>();
            BuildSkinCylinderMesh(*mesh);
            SkinnedMeshRenderer* renderer = CreateObjectOfType<SkinnedMeshRenderer>();
            renderer->Reset();
            body->AddComponentInternal(renderer);
            renderer->SetMaterialCount(0);
            renderer->SetQuality(4); // all four influences
            renderer->SetBones(bones.data(), bones.size());
            renderer->SetMesh(mesh);
            renderer->AwakeAfterLoad(kActivateAwakeFromLoad);
            return *renderer;
        }

        void EmitNew(size_t n) { ShapeMeshEmitNew(module, store, state, n, 0xFFFFFFFFu); }

        Mesh* mesh = nullptr;
        std::vector<Transform*> boneTransforms;
        ShapeModule module;
        ParticleStore store;
        PlaybackState state;
    };
}

TEST_F(ShapeSkinnedSourceTest, PointsFollowTheRenderersBonesAndBlendShapes)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    module.m_SkinnedMeshRenderer = &renderer;
    // The second half of the test needs picks on the top ring and on the bulging rings; 400 draws
    // from a fixed seed make that repeatable.
    const size_t n = 400;

    // At rest: the cylinder as built, radius 0.15, height 0..2.
    module.UpdateSources(nullptr, Matrix4x4f::identity);
    ASSERT_EQ(mesh, module.sourceMesh);
    ASSERT_NE(nullptr, module.skinPose);
    EmitNew(n);
    module.ReleaseFrameSources();
    EXPECT_EQ(nullptr, module.skinPose);
    for (size_t i = 0; i < n; ++i)
    {
        EXPECT_NEAR(kSkinCylinderRadius, std::hypot(store.position[0][i], store.position[2][i]), 1e-4f) << i;
        EXPECT_LE(store.position[1][i], kSkinCylinderHeight + 1e-4f);
    }

    // Bone 2 raised by 1 and "Bulge" at full weight: the top reaches 3, the middle rings 0.25 out.
    boneTransforms[2]->SetLocalPosition(Vector3f(0, kSkinCylinderHeight / 3.0f + 1.0f, 0));
    renderer.SetBlendShapeWeight(0, 100.0f);
    // Bones and weights are read when the sources are updated, so a change to the renderer shows
    // only after a new call.
    module.UpdateSources(nullptr, Matrix4x4f::identity);
    EmitNew(n);
    module.ReleaseFrameSources();
    // Only the extremes are tracked: 2 + 1 = 3 for the height and 0.15 + 0.1 = 0.25 for the
    // radius. A height above 3 would fail as well, as the comparison works both ways.
    float top = 0.0f, widest = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        top = std::max(top, store.position[1][i]);
        widest = std::max(widest, std::hypot(store.position[0][i], store.position[2][i]));
    }
    EXPECT_NEAR(kSkinCylinderHeight + 1.0f, top, 1e-4f);
    EXPECT_NEAR(kSkinCylinderRadius + 0.1f, widest, 1e-4f);
}

// The renderer exists but has no mesh, so both source pointers must be null after the update, and
// Emit has to return without writing the velocities that EmitNew set to 0.
TEST_F(ShapeSkinnedSourceTest, ARendererWithoutAMeshGivesNoSource)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetMesh(nullptr);
    module.m_SkinnedMeshRenderer = &renderer;
    module.UpdateSources(nullptr, Matrix4x4f::identity);
    EXPECT_EQ(nullptr, module.sourceMesh);
    EXPECT_EQ(nullptr, module.skinPose);
    EmitNew(8);
    module.ReleaseFrameSources();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(0.0f, store.velocity[2][i]) << "nothing emitted from the shape";
}
