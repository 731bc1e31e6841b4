// Matrix routines and vertex-stream kernels against plain arithmetic, with guard bytes after every
// output stream.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/Math/MatrixKernels.h"

namespace
{
    // The entries rise strictly with i because the step 0.37 - 0.011 * (2i + 1) stays positive up
    // to i = 15, so all 16 differ and a swapped row and column changes a product. With seed 0.5,
    // m_Data[1] is 0.859 and m_Data[15] is 3.575.
    Matrix4x4f MakeMatrix(float seed)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = seed + 0.37f * (float)i - 0.011f * (float)(i * i);
        return m;
    }

    // Reference product a * b for column vectors. The sum is kept in double and rounded to float
    // once per entry, so the reference adds little rounding of its own. Going through Get keeps it
    // independent of how m_Data is laid out.
    Matrix4x4f PlainProduct(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
            {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += (double)a.Get(row, k) * (double)b.Get(k, col);
                r.Get(row, col) = (float)sum;
            }
        return r;
    }

    // The offset sits in column 3, so points are shifted while directions, which use only the 3x3
    // part, stay the same.
    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 3) = x;
        m.Get(1, 3) = y;
        m.Get(2, 3) = z;
        return m;
    }

    const uint8_t kGuard = 0xEE;

    // An output buffer of bytes plus 16 guard bytes.
    struct Output
    {
        // The whole buffer starts as guard bytes, not just the tail, so an output byte that a
        // kernel skips reads 0xEE instead of a plausible zero.
        explicit Output(size_t bytes) : size(bytes), data(bytes + 16, kGuard) {}
        // Looks only at the 16 bytes after size, so it catches writes past the end, not ones
        // before the start.
        bool GuardIntact() const
        {
            for (size_t i = size; i < data.size(); ++i)
                if (data[i] != kGuard)
                    return false;
            return true;
        }
        // The offset counts bytes, not floats. The copy through memcpy reads a float out of a byte
        // buffer without breaking the aliasing rules.
        float F(size_t offset) const
        {
            float v;
            std::memcpy(&v, data.data() + offset, 4);
            return v;
        }
        size_t size;
        std::vector<uint8_t> data;
    };
}

TEST(MatrixKernels, ProductsMatchPlainProducts)
{
    const Matrix4x4f a = MakeMatrix(0.5f), b = MakeMatrix(-1.25f), c = MakeMatrix(2.0f);
    EXPECT_TRUE(CompareApproximately(PlainProduct(a, b), a * b, 1e-4f));
    // Here the output is also the left operand. The product comes out right only if the kernel has
    // read the entries it still needs before it overwrites them.
    Matrix4x4f aliased = a;
    MultiplyMatrices4x4(&aliased, &b, &aliased);
    EXPECT_TRUE(CompareApproximately(PlainProduct(a, b), aliased, 1e-4f));
    // Multiplying by 1 and adding zeros is exact in floating point, so this product is compared
    // bit for bit, without a tolerance.
    const Matrix4x4f identityProduct = Matrix4x4f::identity * a;
    EXPECT_EQ(0, std::memcmp(identityProduct.m_Data, a.m_Data, sizeof(a.m_Data)));

    // The arrays are multiplied pairwise, out[i] = as[i] * bs[i]. Using b in both arrays at
    // different indices exposes an index that is off by one.
    Matrix4x4f as[2] = {a, b}, bs[2] = {b, c}, out[2];
    MultiplyMatrixArray4x4(as, bs, out, 2);
    EXPECT_TRUE(CompareApproximately(PlainProduct(a, b), out[0], 1e-4f));
    EXPECT_TRUE(CompareApproximately(PlainProduct(b, c), out[1], 1e-4f));
    // The base goes on the far left: c * as[i] * bs[i]. Two products in a row give larger entries
    // and more rounding, hence the wider tolerance of 1e-2.
    MultiplyMatrixArrayWithBase4x4(c, as, bs, out, 2);
    EXPECT_TRUE(CompareApproximately(PlainProduct(PlainProduct(c, a), b), out[0], 1e-2f));
    EXPECT_TRUE(CompareApproximately(PlainProduct(PlainProduct(c, b), c), out[1], 1e-2f));

    Matrix4x4f copy, transposed;
    CopyMatrix4x4(a.m_Data, copy.m_Data);
    EXPECT_EQ(0, std::memcmp(copy.m_Data, a.m_Data, sizeof(a.m_Data)));
    TransposeMatrix4x4(a.m_Data, transposed.m_Data);
    EXPECT_EQ(a.Get(1, 3), transposed.Get(3, 1));
}

TEST(MatrixKernels, TransformVertexStreamPacksAttributesAndTrailingBytes)
{
    // Two vertices of stride 32: position, normal, then padding; 8 trailing bytes elsewhere.
    float vertices[16] = {1, 2, 3, 0, 1, 0, 0, 0, 4, 5, 6, 1, 0, 0, 0, 0};
    // The trailing bytes are read with the same stride of 32 as the vertices, so the second vertex
    // takes its eight from index 32, where 21 stands.
    const uint8_t trailing[64] = {11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  21, 22, 23, 24, 25, 26, 27, 28};
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(vertices);
    const Matrix4x4f move = Translation(1, 2, 3);

    // Each output vertex is packed to 12 bytes of position and 8 trailing bytes, so two need 40.
    // The second vertex starts at byte 20 and its trailing bytes at 32. Position (1, 2, 3) moved
    // by (1, 2, 3) gives (2, 4, 6).
    Output positions(40);
    GetTransformVertexStreamFunction(kStreamPosition, 8)(begin, begin + 64, trailing, move, positions.data.data(), 32);
    EXPECT_EQ(2.0f, positions.F(0));
    EXPECT_EQ(4.0f, positions.F(4));
    EXPECT_EQ(6.0f, positions.F(8));
    EXPECT_EQ(11, positions.data[12]);
    EXPECT_EQ(18, positions.data[19]);
    EXPECT_EQ(5.0f, positions.F(20));
    EXPECT_EQ(21, positions.data[32]);
    EXPECT_TRUE(positions.GuardIntact());

    // The translation leaves normals alone; every variant of the table exists.
    Output withNormals(48);
    // With no trailing bytes a vertex takes 24 bytes, so the second normal starts at 24 + 12 = 36.
    GetTransformVertexStreamFunction(kStreamPositionNormal, 0)(begin, begin + 64, trailing, move, withNormals.data.data(), 32);
    EXPECT_EQ(0.0f, withNormals.F(12));
    EXPECT_EQ(1.0f, withNormals.F(16));
    EXPECT_EQ(1.0f, withNormals.F(36));
    EXPECT_TRUE(withNormals.GuardIntact());
    for (int attributes = 0; attributes < 3; ++attributes)
        for (size_t t = 0; t <= 20; t += 4)
            EXPECT_NE(nullptr, GetTransformVertexStreamFunction((VertexStreamAttributes)attributes, t));
    // Sizes 0 to 20 in steps of 4 have a function for each attribute set; 24 is the next step and
    // yields null, so callers must check the result.
    EXPECT_EQ(nullptr, GetTransformVertexStreamFunction(kStreamPosition, 24));

    // Tangents: xyz by the 3x3 part, w copied.
    float tangentVertex[10] = {0, 0, 0, 0, 0, 1, 1, 0, 0, -1};
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.Get(0, 0) = 2.0f;
    Output tangents(40);
    const uint8_t* tb = reinterpret_cast<const uint8_t*>(tangentVertex);
    // With a trailing size of 0 the trailing pointer may be null. The tangent follows position and
    // normal at byte 24; its x becomes 2 * 1 = 2, which shows that the result is not normalised
    // again.
    GetTransformVertexStreamFunction(kStreamPositionNormalTangent, 0)(tb, tb + 40, nullptr, scale, tangents.data.data(), 40);
    EXPECT_EQ(2.0f, tangents.F(24));
    EXPECT_EQ(-1.0f, tangents.F(36));
    EXPECT_TRUE(tangents.GuardIntact());
}

TEST(MatrixKernels, SpriteVerticesThroughIdentity)
{
    // A sprite vertex is 20 bytes, a position and a texture coordinate. It has no normal or
    // tangent, so the kernel writes the constants (0, 0, -1) and (1, 0, 0, -1). The output is 12 +
    // 12 + 16 + 4 bytes of colour + 8 = 52.
    float sprite[5] = {1, 2, 3, 0.25f, 0.75f};
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(sprite);
    Output out(52);
    TransformSpriteVertices(kStreamPositionNormalTangent, begin, begin + 20, Matrix4x4f::identity, out.data.data(), 0x11223344u);
    const float expected[10] = {1, 2, 3, 0, 0, -1, 1, 0, 0, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], out.F(i * 4)) << i;
    uint32_t color;
    std::memcpy(&color, out.data.data() + 40, 4);
    EXPECT_EQ(0x11223344u, color);
    EXPECT_EQ(0.25f, out.F(44));
    EXPECT_EQ(0.75f, out.F(48));
    EXPECT_TRUE(out.GuardIntact());

    // Without normal and tangent the colour follows the position at byte 12 and the texture
    // coordinate starts at 16, which makes 24 bytes.
    Output small(24);
    TransformSpriteVertices(kStreamPosition, begin, begin + 20, Translation(1, 1, 1), small.data.data(), 0);
    EXPECT_EQ(2.0f, small.F(0));
    EXPECT_EQ(0.25f, small.F(16));
    EXPECT_TRUE(small.GuardIntact());
}

TEST(MatrixKernels, SkinningBlendsBoneMatricesByTheirWeights)
{
    const Matrix4x4f bones[3] = {Translation(2, 0, 0), Translation(0, 4, 0), Translation(0, 0, 8)};
    float vertices[20] = {1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1};  // two vertices, 40 bytes each
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(vertices);

    // The skinning functions take the influences as a bare pointer, so the order here, all weights
    // and then all indices, has to match what they read.
    struct Two
    {
        float weight[2];
        int32_t boneIndex[2];
    };
    struct Four
    {
        float weight[4];
        int32_t boneIndex[4];
    };
    const Two two[2] = {{{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.25f}, {0, 2}}};
    Output out(80);
    GetSkinPackedFunction(2, true, true)(bones, begin, begin + 80, two, out.data.data());
    EXPECT_EQ(2.0f, out.F(0));   // 1 + (2 + 0) / 2
    EXPECT_EQ(3.0f, out.F(4));   // 1 + (0 + 4) / 2
    EXPECT_EQ(1.0f, out.F(8));
    EXPECT_EQ(1.0f, out.F(20));  // normal z
    EXPECT_EQ(1.0f, out.F(36));  // tangent w copied
    // Weights summing to 0.75 scale the vertex: 0.75 * 1 + 0.5 * 2, 0.75 * 1, 0.75 * 1 + 0.25 * 8.
    EXPECT_EQ(1.75f, out.F(40));
    EXPECT_EQ(0.75f, out.F(44));
    EXPECT_EQ(2.75f, out.F(48));
    EXPECT_TRUE(out.GuardIntact());

    // With one bone per vertex the influence is a bare index without a weight. Bone 2 lifts z to 1
    // + 8 = 9, and bone 0 moves the second vertex to x = 5 + 2 = 7.
    const int32_t one[2] = {2, 0};
    Output positions(24);
    float packed[6] = {1, 1, 1, 5, 5, 5};
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(packed);
    GetSkinPackedFunction(1, false, false)(bones, pb, pb + 24, one, positions.data.data());
    EXPECT_EQ(9.0f, positions.F(8));
    EXPECT_EQ(7.0f, positions.F(12));
    EXPECT_TRUE(positions.GuardIntact());

    // Bone 0 is listed twice, and its two weights must add up to 0.5. Without tangents the stride
    // is 24, so begin + 24 ends the input after one vertex.
    const Four four[1] = {{{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 0}}};
    Output normals(24);
    GetSkinPackedFunction(4, true, false)(bones, begin, begin + 24, four, normals.data.data());
    EXPECT_EQ(2.0f, normals.F(0));  // 1 + (2 + 0 + 0 + 2) / 4
    EXPECT_EQ(2.0f, normals.F(4));
    EXPECT_EQ(3.0f, normals.F(8));
    EXPECT_TRUE(normals.GuardIntact());

    // Tangents without normals and other bone counts are declined.
    EXPECT_EQ(nullptr, GetSkinPackedFunction(4, false, true));
    EXPECT_EQ(nullptr, GetSkinPackedFunction(3, true, true));
}
