// The CPU skinning kernels and blend shapes, and skin records: single vertices with guard bytes,
// bone blending, the packed routines against the general kernels, blend-shape frame selection, the
// four-vertex sampling form, and a record's life from creation to its job.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinKernels.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Graphics/Mesh/Tests/SkinnedMeshTestSupport.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace
{
    // Differs from the bytes the streams are filled with, 0, 0x11, 0x3C and 0xEE, so stray copies
    // of a fill pattern into the guard are noticed.
    constexpr uint8_t kKernelTestGuard = 0xA5;

    // The offset sits in the fourth column, addressed as (row, column), so it moves points but
    // leaves normals and tangents alone.
    Matrix4x4f KernelTestTranslation(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 3) = x;
        m.Get(1, 3) = y;
        m.Get(2, 3) = z;
        return m;
    }

    // A vertex stream of count vertices of the stride, with guard bytes behind it.
    struct KernelTestStream
    {
        // The whole buffer is first set to the guard value and then the vertex part is overwritten
        // with the fill, leaving 32 guard bytes. Two vertices of stride 24 give 80 bytes, with the
        // guard from byte 48 on.
        KernelTestStream(int vertexCount, int vertexStride, uint8_t fill = 0)
            : count(vertexCount), stride(vertexStride), bytes(size_t(vertexCount * vertexStride) + 32, kKernelTestGuard)
        {
            std::memset(bytes.data(), fill, size_t(count * stride));
        }
        // Offsets are in bytes within the vertex. Copying the four bytes avoids reading a float
        // through a byte pointer that may not be aligned for it.
        float F(int vertex, int offset) const
        {
            float v;
            std::memcpy(&v, bytes.data() + vertex * stride + offset, 4);
            return v;
        }
        // Writes the values as consecutive floats from the byte offset on, so a list of four at
        // offset 24 fills bytes 24 to 39 of the vertex.
        void Set(int vertex, int offset, std::initializer_list<float> values)
        {
            int k = 0;
            for (float v : values)
                std::memcpy(bytes.data() + vertex * stride + offset + 4 * k++, &v, 4);
        }
        // Looks only behind the last vertex. A write ahead of the buffer, or one past the 32 guard
        // bytes, is beyond what it can report.
        bool GuardIntact() const
        {
            for (size_t i = size_t(count * stride); i < bytes.size(); ++i)
                if (bytes[i] != kKernelTestGuard)
                    return false;
            return true;
        }
        int count, stride;
        std::vector<uint8_t> bytes;
    };

    // A record over caller-owned buffers (no allocation): a SkinRecord made by Create, released at
    // the end of the test.
    struct KernelTestRecord
    {
        KernelTestRecord(int bones, int channels) : record(SkinRecord::Create(bones, channels)) {}
        // Gives back the reference that Create handed out. The record points at buffers it does
        // not own, so those are left to the test.
        ~KernelTestRecord() { SkinRecord::Release(record); }
        SkinRecord* operator->() { return record; }
        SkinRecord& operator*() { return *record; }
        void Stream(const KernelTestStream& source, KernelTestStream& destination, bool normals, int normalOffset, bool tangents,
                    int tangentOffset)
        {
            // Only addresses are stored, so both streams must outlive the skinning call and must
            // not be resized in between. Bones, influences and blend shapes are left for the
            // caller to set.
            record->sourceVertices = source.bytes.data();
            record->destinationVertices = destination.bytes.data();
            record->sourceStride = source.stride;
            record->destinationStride = destination.stride;
            record->vertexCount = source.count;
            record->hasNormals = normals;
            record->normalOffset = normalOffset;
            record->hasTangents = tangents;
            record->tangentOffset = tangentOffset;
        }
        SkinRecord* record;
    };

    // One vertex's entry in the four-bone form: 16 bytes of weights followed by 16 bytes of bone
    // indices, copied byte for byte into the influence stream.
    struct KernelTestWeights4
    {
        float weight[4];
        int32_t boneIndex[4];
    };
    // The two-bone entry keeps the same order, weights before indices, in 16 bytes.
    struct KernelTestWeights2
    {
        float weight[2];
        int32_t boneIndex[2];
    };

    // The influences of one vertex for 1, 2 or 4 bones from four (weight, bone) pairs.
    std::vector<uint8_t> KernelTestInfluences(int bonesPerVertex, const float (&w)[4], const int32_t (&b)[4])
    {
        // The result is 4, 16 or 32 bytes long for one, two or four bones, and a stream for
        // several vertices is made by joining such results.
        std::vector<uint8_t> out;
        auto append = [&](const void* p, size_t n) { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
        // The one-bone form has no place for a weight, so the weights passed in are ignored and
        // the bone counts in full.
        if (bonesPerVertex == 1)
            append(&b[0], 4);
        else if (bonesPerVertex == 2)
        {
            const KernelTestWeights2 two = {{w[0], w[1]}, {b[0], b[1]}};
            append(&two, sizeof(two));
        }
        else
        {
            const KernelTestWeights4 four = {{w[0], w[1], w[2], w[3]}, {b[0], b[1], b[2], b[3]}};
            append(&four, sizeof(four));
        }
        return out;
    }

    // The channel sets of stream 0: packed layouts and a wider vertex with bytes no kernel skins.
    struct KernelTestLayout
    {
        const char* name;
        int stride;
        bool normals;
        // Byte offset within the vertex; it has no meaning while the flag before it is false.
        int normalOffset;
        bool tangents;
        int tangentOffset;
    };
    // A position and a normal take 12 bytes each and a tangent 16, so 12, 24 and 40 are packed
    // strides, and 28 is a position with a tangent. The last layout adds four bytes of colour
    // behind the tangent, which must come through as a plain copy.
    const KernelTestLayout kKernelTestLayouts[] = {
        {"position", 12, false, 0, false, 0},
        {"position normal", 24, true, 12, false, 0},
        {"position normal tangent", 40, true, 12, true, 24},
        {"tangent without normal", 28, false, 0, true, 12},
        {"wide vertex with a colour", 44, true, 12, true, 24},
    };
}

TEST(SkinKernels, OneVertexWritesExactlyOneStride)
{
    // Bone 0 moves the point (1, 1, 1) to x = 2 and bone 1 moves it to x = 0, so the two at equal
    // weight give x = 1.
    const Matrix4x4f pose[2] = {KernelTestTranslation(1, 2, 3), KernelTestTranslation(-1, 0, 0)};
    for (const KernelTestLayout& layout : kKernelTestLayouts)
        for (int bones : {1, 2, 4})
            for (bool throughSkin : {false, true})
            {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << bones << " bones" << (throughSkin ? ", Skin" : ", SkinVertices"));
                // With a single vertex the guard follows at once, so a kernel that stores a full
                // 16-byte vector for a 12-byte position is caught. The different fills in source
                // and destination tell a copied byte from one that was never written.
                KernelTestStream source(1, layout.stride, 0x11);
                source.Set(0, 0, {1, 1, 1});
                KernelTestStream destination(1, layout.stride, 0xEE);
                const std::vector<uint8_t> influences = KernelTestInfluences(bones, {0.5f, 0.5f, 0, 0}, {0, 1, 0, 0});
                KernelTestRecord record(2, 0);
                record.Stream(source, destination, layout.normals, layout.normalOffset, layout.tangents, layout.tangentOffset);
                std::memcpy(record->pose, pose, sizeof(pose));
                record->boneCount = 2;
                record->bonesPerVertex = bones;
                record->boneInfluences = influences.data();
                // Skin is the record's own entry point and SkinVertices is the general kernel;
                // both must honour the same limits.
                if (throughSkin)
                    record->Skin();
                else
                    SkinVertices(*record);
                EXPECT_TRUE(destination.GuardIntact());
                EXPECT_EQ(bones == 1 ? 2.0f : 1.0f, destination.F(0, 0));
                // Every byte outside the skinned channels is the source's.
                for (int i = 0; i < layout.stride; ++i)
                {
                    // The tangent counts as skinned only when there are normals too, and then only
                    // its first 12 bytes. In the 44-byte layout bytes 0 to 35 are skinned, while
                    // the tangent's w at 36 and the colour at 40 are copied.
                    const bool skinned = i < 12 || (layout.normals && i >= layout.normalOffset && i < layout.normalOffset + 12) ||
                                         (layout.normals && layout.tangents && i >= layout.tangentOffset && i < layout.tangentOffset + 12);
                    if (!skinned)
                        EXPECT_EQ(source.bytes[size_t(i)], destination.bytes[size_t(i)]) << "byte " << i;
                }
            }
}

TEST(SkinKernels, BonesBlendByTheirWeightsWithoutRenormalising)
{
    struct Case
    {
        const char* name;
        int bones;
        float weights[4];
        int32_t indices[4];
        float position[3];
        float expected[3];
    };
    const Matrix4x4f pose[3] = {KernelTestTranslation(2, 0, 0), KernelTestTranslation(0, 2, 0), Matrix4x4f::identity};
    // Half of (2, 0, 0) plus half of (0, 2, 0) gives (1, 1, 0). Four identities at 0.2 scale (1,
    // 2, 3) by 0.8, where weights brought back to a sum of 1 would leave it unchanged. The
    // one-bone case has zero weights on purpose, as bone 1 applies in full and lifts y from 1 to
    // 3.
    const Case cases[] = {
        {"two bones at 0.5", 2, {0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 0, 0}, {1, 1, 0}},
        {"four identities summing to 0.8", 4, {0.2f, 0.2f, 0.2f, 0.2f}, {2, 2, 2, 2}, {1, 2, 3}, {0.8f, 1.6f, 2.4f}},
        {"one bone", 1, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}, {1, 3, 1}},
    };
    for (const Case& c : cases)
        for (const KernelTestLayout& layout : kKernelTestLayouts)
            for (bool throughSkin : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << ", " << layout.name << (throughSkin ? ", Skin" : ", SkinVertices"));
                // Two vertices: the first runs in the loop, the second through the scratch copy.
                KernelTestStream source(2, layout.stride);
                KernelTestStream destination(2, layout.stride);
                std::vector<uint8_t> influences;
                for (int v = 0; v < 2; ++v)
                {
                    source.Set(v, 0, {c.position[0], c.position[1], c.position[2]});
                    if (layout.normals)
                        source.Set(v, layout.normalOffset, {0, 0, 1});
                    if (layout.tangents)
                        source.Set(v, layout.tangentOffset, {1, 0, 0, -1});
                    // Both vertices get the same influences and data, so they must come out alike
                    // although they take different paths through the kernel.
                    const std::vector<uint8_t> one = KernelTestInfluences(c.bones, c.weights, c.indices);
                    influences.insert(influences.end(), one.begin(), one.end());
                }
                KernelTestRecord record(3, 0);
                record.Stream(source, destination, layout.normals, layout.normalOffset, layout.tangents, layout.tangentOffset);
                std::memcpy(record->pose, pose, sizeof(pose));
                record->boneCount = 3;
                record->bonesPerVertex = c.bones;
                record->boneInfluences = influences.data();
                if (throughSkin)
                    record->Skin();
                else
                    SkinVertices(*record);
                // None of the poses rotates, so a direction only picks up the sum of the weights:
                // 0.8 for the four identities. The result is not brought back to unit length.
                const float scale = c.bones == 1 ? 1.0f : c.weights[0] + c.weights[1] + c.weights[2] + c.weights[3];
                for (int v = 0; v < 2; ++v)
                {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(c.expected[k], destination.F(v, 4 * k), 1e-5f) << "vertex " << v;
                    // The normal points along z, which lies 8 bytes into it.
                    if (layout.normals)
                        EXPECT_NEAR(scale, destination.F(v, layout.normalOffset + 8), 1e-5f);
                    if (layout.tangents)
                    {
                        // Skinned with normals; kept as the source without them.
                        EXPECT_NEAR(layout.normals ? scale : 1.0f, destination.F(v, layout.tangentOffset), 1e-5f);
                        EXPECT_EQ(-1.0f, destination.F(v, layout.tangentOffset + 12)) << "tangent w stays";
                    }
                }
                EXPECT_TRUE(destination.GuardIntact());
            }
}

TEST(SkinKernels, PackedRoutinesEqualTheGeneralKernels)
{
    // Not a multiple of two or four, so a routine that works in such groups also has a remainder
    // to deal with.
    constexpr int kVertices = 37;
    std::vector<Matrix4x4f> pose(8);
    // Fills all sixteen elements with differing values, so a mix-up of rows, columns or bones
    // changes the result, which identities or plain translations could hide.
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 16; ++i)
            pose[b].m_Data[i] = std::sin(float(b * 16 + i)) * 2.0f;
    for (int bones : {1, 2, 4})
        for (int channels = 0; channels < 3; ++channels)
        {
            // The three rounds cover position alone, position with normal, and all three channels.
            // A tangent without a normal is not among the packed sets tried here.
            const bool normals = channels >= 1, tangents = channels == 2;
            const int stride = int(SkinPackedStride(normals, tangents));
            SCOPED_TRACE(testing::Message() << bones << " bones, stride " << stride);
            KernelTestStream source(kVertices, stride);
            std::vector<uint8_t> influences;
            for (int v = 0; v < kVertices; ++v)
            {
                for (int f = 0; f < stride / 4; ++f)
                    source.Set(v, 4 * f, {std::cos(float(v * 13 + f))});
                // The four weights add up to between 0.85 and 0.89 and the first two to about 0.4,
                // so a routine that renormalised would differ clearly.
                const float w[4] = {0.1f + 0.01f * float(v % 5), 0.3f, 0.25f, 0.2f};
                // The remainder by 8 keeps the indices inside the palette. Bones may repeat within
                // a vertex, as for vertex 0 with bones 0, 3, 5 and 0, and the weights of a
                // repeated bone must add up.
                const int32_t b[4] = {v % 8, (v + 3) % 8, (v + 5) % 8, (v * 7) % 8};
                const std::vector<uint8_t> one = KernelTestInfluences(bones, w, b);
                influences.insert(influences.end(), one.begin(), one.end());
            }
            KernelTestStream general(kVertices, stride), packed(kVertices, stride);
            KernelTestRecord record(8, 0);
            record.Stream(source, general, normals, 12, tangents, 24);
            std::memcpy(record->pose, pose.data(), pose.size() * sizeof(Matrix4x4f));
            record->boneCount = 8;
            record->bonesPerVertex = bones;
            record->boneInfluences = influences.data();
            SkinVertices(*record);

            const SkinPackedFunction routine = GetSkinPackedFunction(bones, normals, tangents);
            ASSERT_NE(nullptr, routine);
            // The routine takes the end of the source instead of a count, so the end pointer must
            // sit exactly after the last vertex and not after the guard bytes.
            routine(pose.data(), source.bytes.data(), source.bytes.data() + kVertices * stride, influences.data(), packed.bytes.data());
            // A bitwise comparison over vertices and guard alike, without tolerance. Changing the
            // order of additions in one of the two kernels can be enough to break it.
            EXPECT_EQ(0, std::memcmp(general.bytes.data(), packed.bytes.data(), general.bytes.size()));
            EXPECT_TRUE(packed.GuardIntact());

            // Both agree with the matrix palette worked out in full.
            for (int v = 0; v < kVertices; ++v)
            {
                // Steps by the entry size for the bone count: 4 bytes for a lone index, 16 for two
                // pairs, 32 for four.
                const uint8_t* in = influences.data() + size_t(v) * (bones == 1 ? 4 : bones == 2 ? 16 : 32);
                Matrix4x4f m;
                if (bones == 1)
                {
                    int32_t index;
                    std::memcpy(&index, in, 4);
                    m = pose[size_t(index)];
                }
                else
                {
                    float w[4];
                    int32_t b[4];
                    std::memcpy(w, in, 4 * size_t(bones));
                    // The indices start behind the weights, at byte 8 for two bones and byte 16
                    // for four.
                    std::memcpy(b, in + 4 * bones, 4 * size_t(bones));
                    for (int i = 0; i < 16; ++i)
                    {
                        // Summing in double keeps the reference's own rounding small. It still
                        // takes a different route from the kernels, so the comparison below has a
                        // tolerance.
                        double sum = 0;
                        for (int k = 0; k < bones; ++k)
                            sum += double(w[k]) * pose[size_t(b[k])].m_Data[i];
                        m.m_Data[i] = float(sum);
                    }
                }
                const Vector3f p(source.F(v, 0), source.F(v, 4), source.F(v, 8));
                const Vector3f expected = m.MultiplyPoint3(p);
                EXPECT_NEAR(expected.x, packed.F(v, 0), 1e-4f);
                EXPECT_NEAR(expected.y, packed.F(v, 4), 1e-4f);
                EXPECT_NEAR(expected.z, packed.F(v, 8), 1e-4f);
                // The tangent's w, at 24 + 12, is carried over and not computed, so it can be
                // compared exactly.
                if (tangents)
                    EXPECT_EQ(source.F(v, 36), packed.F(v, 36));
            }
        }
}

TEST(SkinKernels, BlendShapeFramesFollowTheChannelWeight)
{
    // One vertex with a normal; frame deltas: frame a moves x by 1 (normal z by 1), frame b moves y
    // by 10 (normal z by 10).
    struct Case
    {
        const char* name;
        std::vector<float> fullWeights;
        float weight;
        float expectedX, expectedY;
    };
    // Below the first full weight the first frame scales, so 40 of 50 gives 0.8. Between two
    // frames both take part: 75 is halfway from 50 to 100, giving half of 1 in x and half of 10 in
    // y. At or beyond the last full weight the last frame counts in full and no further, so 150 of
    // 100 still gives 1. A weight as small as 0.0001 adds nothing.
    const Case cases[] = {
        {"one frame at half its full weight", {100}, 50, 0.5f, 0},
        {"one frame beyond its full weight", {100}, 150, 1, 0},
        {"one frame, weight at the threshold", {100}, 0.0001f, 0, 0},
        {"two frames between them", {50, 100}, 75, 0.5f, 5},
        {"two frames below the first", {50, 100}, 40, 0.8f, 0},
        {"two frames beyond the last", {50, 100}, 120, 0, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data;
        // Frame f owns the single delta at position f, and its full weight is stored at the same
        // position in a list of its own; the three lists must stay in step.
        for (size_t f = 0; f < c.fullWeights.size(); ++f)
        {
            BlendShapeVertex delta;
            delta.index = 0;
            delta.vertex = f == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 10, 0);
            delta.normal = Vector3f(0, 0, f == 0 ? 1.0f : 10.0f);
            data.vertices.push_back(delta);
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(f);
            shape.vertexCount = 1;
            shape.hasNormals = true;
            data.shapes.push_back(shape);
            data.fullWeights.push_back(c.fullWeights[f]);
        }
        MeshBlendShapeChannel channel;
        // One channel covers all the frames, starting from the default first frame.
        channel.frameCount = int32_t(c.fullWeights.size());
        data.channels.push_back(channel);

        KernelTestStream source(1, 24), destination(1, 24);
        KernelTestRecord record(0, 1);
        record.Stream(source, destination, true, 12, false, 0);
        record->activeBlendShapeCount = 1;
        record->blendWeights[0] = c.weight;
        record->blendShapeData = &data;
        // Adds onto the vertices already in the destination, which are zero here, so the results
        // are the deltas themselves.
        ApplyBlendShapes(*record, destination.bytes.data());
        EXPECT_NEAR(c.expectedX, destination.F(0, 0), 1e-5f);
        EXPECT_NEAR(c.expectedY, destination.F(0, 4), 1e-5f);
        // In both frames the normal's z delta equals the position delta, so the expected value is
        // the sum of the two: 0.5 + 5 for the weight of 75. Its z sits at byte 12 + 8.
        EXPECT_NEAR(c.expectedX + c.expectedY, destination.F(0, 20), 1e-5f) << "normal z";
        EXPECT_TRUE(destination.GuardIntact());
    }
}

TEST(SkinKernels, BlendShapeFrameChannelsFollowTheMeshAndTheFrame)
{
    // Deltas of 1 in every channel; which channels move depends on both the stream and the frame.
    struct Case
    {
        const char* name;
        bool streamNormals, streamTangents, frameNormals, frameTangents;
        float normal, tangent;
    };
    // A normal moves only if both the stream and the frame have normals. A tangent needs tangents
    // on both sides and normals in the stream as well, which the last case shows: both sides have
    // tangents, yet the tangent stays at 0.
    const Case cases[] = {
        {"everything", true, true, true, true, 1, 1},
        {"a frame without normals moves positions only", true, true, false, false, 0, 0},
        {"a frame without tangents", true, true, true, false, 1, 0},
        {"a stream without normals", false, true, true, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data;
        BlendShapeVertex delta;
        delta.index = 1;
        delta.vertex = delta.normal = delta.tangent = Vector3f(1, 1, 1);
        data.vertices.push_back(delta);
        // A delta for a vertex past the end is skipped.
        delta.index = 7;
        data.vertices.push_back(delta);
        MeshBlendShape shape;
        // Covers the delta for vertex 1 and the one for vertex 7, so the frame really does meet an
        // index beyond the two vertices of the stream.
        shape.vertexCount = 2;
        shape.hasNormals = c.frameNormals;
        shape.hasTangents = c.frameTangents;
        data.shapes.push_back(shape);

        KernelTestStream vertices(2, 40);
        vertices.Set(1, 36, {-1});
        KernelTestRecord record(0, 0);
        // Source and destination are the same stream, because a frame is added onto vertices in
        // place.
        record.Stream(vertices, vertices, c.streamNormals, 12, c.streamTangents, 24);
        // The weight of 2 is cut to 1, so a delta of 1 moves the value by 1 and not by 2.
        ApplyBlendShapeFrame(0, data, *record, vertices.bytes.data(), 2.0f);
        EXPECT_EQ(1.0f, vertices.F(1, 0)) << "weights above 1 count as 1";
        EXPECT_EQ(c.normal, vertices.F(1, 12));
        EXPECT_EQ(c.tangent, vertices.F(1, 24));
        EXPECT_EQ(-1.0f, vertices.F(1, 36)) << "tangent w untouched";
        EXPECT_EQ(0.0f, vertices.F(0, 0));
        EXPECT_TRUE(vertices.GuardIntact());
    }
}

TEST(SkinKernels, BlendShapeDataOutsideItsArraysAddsNothing)
{
    // A channel whose frames run past the frame list, and a frame whose deltas run past the delta
    // list, add nothing (the vertex copy stays as it is).
    struct Case
    {
        const char* name;
        int32_t frameIndex, frameCount;
        uint32_t firstVertex, vertexCount;
    };
    // There is one frame and one delta. A first frame of 1 or -1 lies outside the frame list, and
    // a delta range starting at 1 with one entry would end at 2 in a list of length 1.
    const Case cases[] = {
        {"frames past the list", 1, 1, 0, 1},
        {"a negative first frame", -1, 1, 0, 1},
        {"deltas past the list", 0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data;
        BlendShapeVertex delta;
        delta.vertex = Vector3f(1, 1, 1);
        data.vertices.push_back(delta);
        MeshBlendShape shape;
        shape.firstVertex = c.firstVertex;
        shape.vertexCount = c.vertexCount;
        data.shapes.push_back(shape);
        data.fullWeights.push_back(100);
        MeshBlendShapeChannel channel;
        channel.frameIndex = c.frameIndex;
        channel.frameCount = c.frameCount;
        data.channels.push_back(channel);

        KernelTestStream source(1, 12), destination(1, 12);
        KernelTestRecord record(0, 1);
        record.Stream(source, destination, false, 0, false, 0);
        record->activeBlendShapeCount = 1;
        // Equal to the frame's full weight, so a frame that was wrongly accepted would move x by a
        // full 1 and could not be missed.
        record->blendWeights[0] = 100;
        record->blendShapeData = &data;
        ApplyBlendShapes(*record, destination.bytes.data());
        EXPECT_EQ(0.0f, destination.F(0, 0));
        EXPECT_TRUE(destination.GuardIntact());
    }
}

TEST(SkinKernels, FourSampledVerticesTakeTheDeltasOfTheirIndices)
{
    // Frame 0 lists vertices 2 and 5 (sorted), frame 1 vertex 5 only; full weights 50 and 100.
    BlendShapeData data;
    // The deltas of all frames lie in one list. The first two belong to frame 0 and the third to
    // frame 1, so the same vertex can appear once per frame.
    for (uint32_t index : {2u, 5u, 5u})
    {
        BlendShapeVertex delta;
        delta.index = index;
        // The x delta carries the vertex index, which shows in the result which vertex a lane was
        // given.
        delta.vertex = Vector3f(float(index), 1, 0);
        delta.normal = Vector3f(0, 0, 1);
        data.vertices.push_back(delta);
    }
    MeshBlendShape first, second;
    first.vertexCount = 2;
    first.hasNormals = true;
    // Frame 1 begins where frame 0's two deltas end.
    second.firstVertex = 2;
    second.vertexCount = 1;
    second.hasNormals = true;
    data.shapes.push_back(first);
    data.shapes.push_back(second);
    data.fullWeights.push_back(50);
    data.fullWeights.push_back(100);
    MeshBlendShapeChannel channel;
    channel.frameCount = 2;
    data.channels.push_back(channel);

    struct Case
    {
        const char* name;
        float weight;
        bool normals;
        float lane0Y, lane1Y;  // lanes of vertex 2 and 5
    };
    // 25 of 50 gives half of frame 0, which lists both vertices. At 300 only frame 1 is applied,
    // in full, and since it does not list vertex 2, that lane stays at 0.
    const Case cases[] = {
        {"frame 0 at half weight", 25, true, 0.5f, 0.5f},
        {"beyond the last full weight only frame 1", 300, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lanes need not be sorted or distinct: vertex 5 is asked for twice, and vertex 3 has
        // no delta in either frame.
        const uint32_t lanes[4] = {2, 5, 5, 3};
        // Values are grouped by component and not by vertex: the four x values come first, y
        // starts at 4 and z at 8, so lane 1's y is element 5.
        float positions[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        float normals[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        KernelTestRecord record(0, 1);
        // No stream is attached, as this form works on the arrays passed in; the flag alone
        // decides whether the normals are touched.
        record->hasNormals = c.normals;
        record->activeBlendShapeCount = 1;
        record->blendWeights[0] = c.weight;
        record->blendShapeData = &data;
        ApplyBlendShapesToFourVertices(*record, lanes, positions, normals);
        EXPECT_NEAR(c.lane0Y, positions[4 + 0], 1e-6f);
        EXPECT_NEAR(c.lane1Y, positions[4 + 1], 1e-6f);
        EXPECT_NEAR(c.lane1Y, positions[4 + 2], 1e-6f) << "the same index in two lanes";
        // Element 2 is the x of lane 2, which holds vertex 5, so it is five times the y result.
        EXPECT_NEAR(5.0f * c.lane1Y, positions[2], 1e-6f);
        EXPECT_EQ(0.0f, positions[4 + 3]) << "vertex 3 is listed by no frame";
        EXPECT_EQ(c.normals ? c.lane1Y : 0.0f, normals[8 + 1]);
        EXPECT_EQ(0.0f, normals[8 + 3]);
    }
}

TEST(SkinRecords, CreateLaysOutOneAlignedBlock)
{
    for (int bones : {0, 1, 3, 40})
    {
        SkinRecord* record = SkinRecord::Create(bones, 6);
        ASSERT_NE(nullptr, record);
        // The matrices begin on a 64-byte boundary, and a matrix is 64 bytes long.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record->pose) % 64);
        // The weights follow the matrices directly. A record for no bones still reserves one
        // matrix, so its weights start 64 bytes in, the same as for one bone; three bones put them
        // at 192.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(record->pose) + 64 * (bones > 1 ? bones : 1), reinterpret_cast<uint8_t*>(record->blendWeights));
        EXPECT_TRUE(record->releaseAfterJob);
        EXPECT_EQ(1, record->refCount.load());
        EXPECT_EQ(nullptr, record->destinationVertices);
        EXPECT_EQ(0, record->boneCount);
        // Every matrix and weight is writable.
        for (int i = 0; i < (bones > 1 ? bones : 1); ++i)
            record->pose[i] = Matrix4x4f::identity;
        for (int i = 0; i < 6; ++i)
            record->blendWeights[i] = 1.0f;
        // Raises the count to two, so the first release only lowers it again and the record can
        // still be read. The second one is the last and ends the record's life.
        record->Retain();
        SkinRecord::Release(record);
        EXPECT_EQ(1, record->refCount.load());
        SkinRecord::Release(record);
    }
    // Releasing null is allowed and does nothing, so callers need no check of their own.
    SkinRecord::Release(nullptr);
}

TEST(SkinRecords, SkinCopiesWithoutBonesOrShapes)
{
    KernelTestStream source(3, 24, 0x3C), destination(3, 24);
    KernelTestRecord record(0, 0);
    record.Stream(source, destination, true, 12, false, 0);
    // With no bones and no active shapes there is nothing to compute, yet the destination must
    // still be filled: three vertices of 24 bytes, 72 in all, arrive unchanged.
    record->Skin();
    EXPECT_EQ(0, std::memcmp(source.bytes.data(), destination.bytes.data(), 72));
    EXPECT_TRUE(destination.GuardIntact());
}

namespace
{
    class SkinRecordMeshTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            for (Mesh* mesh : m_Meshes)
                DeleteEngineObject(mesh);
        }
        Mesh& NewMesh()
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            m_Meshes.push_back(mesh);
            return *mesh;
        }
        // A record of the cylinder's stream 0 as preparation fills it, with bone poses that raise
        // bone 2 by 1 and the "Bulge" weight.
        SkinRecord* CylinderRecord(Mesh& mesh, float bulge, void* destination)
        {
            // The caller receives the only reference and must either run a job that releases the
            // record or release it by hand.
            SkinRecord* record = SkinRecord::Create(3, 1);
            const VertexData& data = mesh.GetVertexData();
            const StreamInfo& stream = data.GetStream(0);
            // Points into the mesh's own vertex memory, so the mesh must stay alive and keep its
            // layout until the skinning is done. The influences below come from the mesh as well.
            record->sourceVertices = data.GetDataPtr() + stream.offset;
            record->sourceStride = record->destinationStride = stream.stride;
            record->vertexCount = int32_t(mesh.GetVertexCount());
            record->hasNormals = data.GetChannel(kShaderChannelNormal).IsValid();
            record->hasTangents = data.GetChannel(kShaderChannelTangent).IsValid();
            record->normalOffset = data.GetChannel(kShaderChannelNormal).offset;
            record->tangentOffset = data.GetChannel(kShaderChannelTangent).offset;
            record->boneCount = 3;
            record->bonesPerVertex = 4;
            record->boneInfluences = mesh.GetBoneWeights(4);
            for (int b = 0; b < 3; ++b)
                record->pose[b] = b == 2 ? KernelTestTranslation(0, 1, 0) : Matrix4x4f::identity;
            record->activeBlendShapeCount = 1;
            record->blendWeights[0] = bulge;
            record->blendShapeData = &mesh.GetBlendShapeData();
            // May be null when the destination is not known yet; the job then takes it from the
            // mapped range.
            record->destinationVertices = destination;
            // Takes a reference on the shared data so that it lives as long as the record;
            // releasing the record gives it back.
            record->sharedMeshData = mesh.AcquireSharedMeshData();
            return record;
        }

    private:
        std::vector<Mesh*> m_Meshes;
    };
}

TEST_F(SkinRecordMeshTest, TheJobSkinsTheBulgedCylinderIntoTheMappedRange)
{
    Mesh& mesh = NewMesh();
    BuildSkinCylinderMesh(mesh);
    ASSERT_EQ(uint32_t(kSkinCylinderVertexCount), mesh.GetVertexCount());
    ASSERT_EQ(40, mesh.GetVertexData().GetStream(0).stride);
    // Read before the record exists, as the base line for the reference the record takes and later
    // returns.
    const int references = mesh.GetSharedData().GetRefCount();

    KernelTestStream mapped(kSkinCylinderVertexCount, 40);
    SkinRecord* record = CylinderRecord(mesh, 75, nullptr);
    EXPECT_EQ(references + 1, mesh.GetSharedData().GetRefCount());
    // The device writes the mapped range into the job data before the job runs.
    GeometryJobData* job = GetSkinGeometryJobData(record);
    job->vertexData = mapped.bytes.data();
    job->indexData = nullptr;
    job->vertexSize = kSkinCylinderVertexCount * 40;
    job->indexSize = 0;
    // Runs the job directly on this thread. The record is released at the end because its release
    // flag is on by default, so neither the record nor the job may be touched afterwards.
    SkinGeometryJobFunction(job);
    EXPECT_EQ(references, mesh.GetSharedData().GetRefCount()) << "the job released the record and its reference";
    EXPECT_TRUE(mapped.GuardIntact());

    // A ring has one vertex more than the cylinder has sides, so side s of ring r is vertex r *
    // ring + s.
    const int ring = kSkinCylinderSides + 1;
    // Ring 0 sits on bone 0 alone: unchanged. The top ring sits on bone 2, raised by 1.
    EXPECT_NEAR(kSkinCylinderRadius, mapped.F(0, 0), 1e-5f);
    EXPECT_NEAR(0.0f, mapped.F(0, 4), 1e-5f);
    EXPECT_NEAR(kSkinCylinderHeight + 1.0f, mapped.F((kSkinCylinderRings - 1) * ring, 4), 1e-5f);
    // Ring 5 bulges by half of frame 0 and half of frame 1 (0.075 out along x for side 0).
    EXPECT_NEAR(kSkinCylinderRadius + 0.075f, mapped.F(5 * ring, 0), 1e-5f);
    EXPECT_NEAR(1.0f, mapped.F(5 * ring, 12), 1e-5f) << "normal x";
    EXPECT_EQ(1.0f, mapped.F(5 * ring, 36)) << "tangent w";
    EXPECT_NEAR(kSkinCylinderRadius, mapped.F(3 * ring, 0), 1e-5f) << "ring 3 has no bulge";
}

TEST_F(SkinRecordMeshTest, BlendShapesWithoutBonesAreCopiedShaped)
{
    Mesh& mesh = NewMesh();
    BuildSkinCylinderMesh(mesh);
    KernelTestStream out(kSkinCylinderVertexCount, 40);
    SkinRecord* record = CylinderRecord(mesh, 100, out.bytes.data());
    // The poses stay in the record but are not used with a count of zero. Bone 2 would raise the
    // top ring by 1, so its unchanged height further down proves that only the shapes were
    // applied.
    record->boneCount = 0;
    // Keeps the record alive past the job, which lets the count be read and makes the release
    // below the test's duty.
    record->releaseAfterJob = false;
    SkinJobFunction(record);
    EXPECT_EQ(1, record->refCount.load()) << "kept without the release flag";
    SkinRecord::Release(record);
    const int ring = kSkinCylinderSides + 1;
    EXPECT_NEAR(kSkinCylinderRadius + 0.1f, out.F(6 * ring, 0), 1e-5f);
    EXPECT_NEAR(kSkinCylinderHeight, out.F((kSkinCylinderRings - 1) * ring, 4), 1e-5f);
    EXPECT_TRUE(out.GuardIntact());
}

TEST_F(SkinRecordMeshTest, TheGridIsSkinnedTheSameThroughSkinAndTheGeneralKernels)
{
    Mesh& mesh = NewMesh();
    BuildSkinGridMesh(mesh);
    ASSERT_EQ(uint32_t(kSkinGridVertexCount), mesh.GetVertexCount());
    const VertexData& data = mesh.GetVertexData();
    // Both outputs start out identical, guard bytes included, so that they can be compared as
    // whole buffers.
    KernelTestStream viaSkin(kSkinGridVertexCount, 40), general(kSkinGridVertexCount, 40);
    KernelTestRecord record(kSkinGridBoneCount, 0);
    record->sourceVertices = data.GetDataPtr() + data.GetStream(0).offset;
    record->sourceStride = record->destinationStride = 40;
    record->vertexCount = kSkinGridVertexCount;
    record->hasNormals = record->hasTangents = true;
    record->normalOffset = 12;
    record->tangentOffset = 24;
    record->boneCount = kSkinGridBoneCount;
    record->bonesPerVertex = 4;
    record->boneInfluences = mesh.GetBoneWeights(4);
    // Bone b shifts x by b, so a vertex moves by the weighted mean of its bone numbers. For vertex
    // 0 that is 0 * 0.4 + 5 * 0.3 + 10 * 0.2 + 15 * 0.1 = 5.
    for (int b = 0; b < kSkinGridBoneCount; ++b)
        record->pose[b] = KernelTestTranslation(float(b), 0, 0);
    record->destinationVertices = viaSkin.bytes.data();
    record->Skin();
    // Only the destination changes between the two runs, so any difference comes from the path
    // taken and not from the input.
    record->destinationVertices = general.bytes.data();
    SkinVertices(*record);
    EXPECT_EQ(0, std::memcmp(viaSkin.bytes.data(), general.bytes.data(), viaSkin.bytes.size()));
    // Vertex 0 weighs bones 0, 5, 10 and 15 by 0.4, 0.3, 0.2 and 0.1: x moves by 5.
    EXPECT_NEAR(5.0f, viaSkin.F(0, 0), 1e-4f);
}
