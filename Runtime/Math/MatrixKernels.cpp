/*
 * Runs matrix products, vertex transforms and skinning over whole arrays. The two Get functions
 * return a pointer to a template instance fixed for one vertex layout, or null for an unsupported
 * combination, so the layout is decided once per stream and not per vertex. Vertices are packed
 * floats: position at byte 0, normal at 12, tangent at 24. The transform loops read their matrix
 * from a local copy, while skinning hands the pose array on to skinmath.
 */
#include "Runtime/Math/MatrixKernels.h"

#include "Runtime/Math/SkinVertexMath.h"

#include <cstring>
#include <utility>

namespace
{
    // Indexed c[column][row]. Being a copy, it cannot change while a loop writes its output bytes.
    struct Columns
    {
        float c[4][4];
        explicit Columns(const float* m) { std::memcpy(c, m, sizeof(c)); }
        Columns() = default;
    };

    // result column j = a.c0 * b[j][0] + a.c1 * b[j][1] + a.c2 * b[j][2] + a.c3 * b[j][3].
    inline void Multiply(const float* a, const float* b, float* out)
    {
        float result[16];
        for (int j = 0; j < 4; ++j)
            for (int r = 0; r < 4; ++r)
            {
                float v = a[r] * b[j * 4];
                v += a[4 + r] * b[j * 4 + 1];
                v += a[8 + r] * b[j * 4 + 2];
                v += a[12 + r] * b[j * 4 + 3];
                result[j * 4 + r] = v;
            }
        std::memcpy(out, result, sizeof(result));
    }

    inline void Load3(const uint8_t* p, float* v) { std::memcpy(v, p, 12); }
    inline void Store(uint8_t* p, const float* v, size_t count) { std::memcpy(p, v, count * 4); }

    inline void Point(const Columns& m, const float* p, float* out)
    {
        for (int r = 0; r < 3; ++r)
        {
            float v = m.c[0][r] * p[0];
            v += m.c[1][r] * p[1];
            v += m.c[2][r] * p[2];
            out[r] = m.c[3][r] + v;
        }
    }
    inline void Direction(const Columns& m, const float* d, float* out)
    {
        for (int r = 0; r < 3; ++r)
        {
            float v = m.c[0][r] * d[0];
            v += m.c[1][r] * d[1];
            v += m.c[2][r] * d[2];
            out[r] = v;
        }
    }

    constexpr size_t AttributeBytes(int attributes) { return attributes == 0 ? 12 : attributes == 1 ? 24 : 40; }

    // Transforms the attributes of one vertex at in into out; returns the bytes written.
    template<int Attributes>
    inline size_t TransformAttributes(const Columns& m, const uint8_t* in, uint8_t* out)
    {
        float p[3], r[4];
        Load3(in, p);
        Point(m, p, r);
        Store(out, r, 3);
        if constexpr (Attributes >= 1)
        {
            Load3(in + 12, p);
            Direction(m, p, r);
            Store(out + 12, r, 3);
        }
        if constexpr (Attributes >= 2)
        {
            float t[4];
            std::memcpy(t, in + 24, 16);
            Direction(m, t, r);
            // The fourth tangent component is carried over as it came; the matrix acts on the
            // first three.
            r[3] = t[3];
            Store(out + 24, r, 4);
        }
        return AttributeBytes(Attributes);
    }

    // Input and trailing data both advance by stride, while the output is packed tightly. With
    // Attributes 1 and Trailing 8 a vertex takes 24 + 8 = 32 output bytes, whatever the stride.
    // With Trailing 0 the trailing pointer is not read and may be null.
    template<int Attributes, size_t Trailing>
    void TransformStream(const uint8_t* begin, const uint8_t* end, const uint8_t* trailing, const Matrix4x4f& matrix, uint8_t* out,
                         size_t stride)
    {
        const Columns m(matrix.m_Data);
        // The body runs before the test, so begin must lie below end on entry.
        do
        {
            out += TransformAttributes<Attributes>(m, begin, out);
            if constexpr (Trailing > 0)
            {
                std::memcpy(out, trailing, Trailing);
                out += Trailing;
                trailing += stride;
            }
            begin += stride;
        } while (begin < end);
    }

    // T runs from 0 to 5, so entry T handles T * 4 trailing bytes: 0, 4, 8 and so on to 20.
    template<int Attributes, size_t... T>
    constexpr void FillRow(TransformVertexStreamFunction (&row)[6], std::index_sequence<T...>)
    {
        ((row[T] = &TransformStream<Attributes, T * 4>), ...);
    }

    struct StreamTable
    {
        TransformVertexStreamFunction entries[3][6] = {};
    };
    constexpr StreamTable BuildStreamTable()
    {
        StreamTable t{};
        FillRow<0>(t.entries[0], std::make_index_sequence<6>());
        FillRow<1>(t.entries[1], std::make_index_sequence<6>());
        FillRow<2>(t.entries[2], std::make_index_sequence<6>());
        return t;
    }
    constexpr StreamTable kStreamTable = BuildStreamTable();

    template<int Attributes>
    void SpriteVertices(const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* out, uint32_t color)
    {
        const Columns m(matrix.m_Data);
        // The input carries no normal or tangent, so all vertices share the negated third column
        // and the first column of the matrix. Neither is normalised, so a scale in the matrix
        // shows in their length.
        const float normal[3] = {-m.c[2][0], -m.c[2][1], -m.c[2][2]};
        const float tangent[4] = {m.c[0][0], m.c[0][1], m.c[0][2], -1.0f};
        do
        {
            float p[3], r[3];
            Load3(begin, p);
            Point(m, p, r);
            Store(out, r, 3);
            out += 12;
            if constexpr (Attributes >= 1)
            {
                Store(out, normal, 3);
                out += 12;
            }
            if constexpr (Attributes >= 2)
            {
                Store(out, tangent, 4);
                out += 16;
            }
            // The one color goes to all vertices, followed by the 8 bytes behind the input
            // position. An input vertex is 20 bytes; an output vertex is 24, 36 or 52, depending
            // on Attributes.
            std::memcpy(out, &color, 4);
            std::memcpy(out + 4, begin + 12, 8);
            out += 12;
            begin += 20;
        } while (begin < end);
    }

    // Every vertex but the last straight from the buffers; the last one through scratch copies, so
    // that no 16-byte access reaches past either buffer.
    template<int Bones, int Channels>
    void SkinPacked(const Matrix4x4f* pose, const uint8_t* begin, const uint8_t* end, const void* influences, uint8_t* out)
    {
        constexpr size_t stride = Channels == 0 ? 12 : Channels == 1 ? 24 : 40;
        const size_t count = size_t(end - begin) / stride;
        // Without this exit count - 1 would wrap around to a huge size_t.
        if (count == 0)
            return;
        const uint8_t* weights = static_cast<const uint8_t*>(influences);
        skinmath::SkinRange<Bones, Channels, true>(pose, begin, stride, weights, out, stride, 12, 24, count - 1);
        // The extra 16 bytes take up wide accesses at the end of the vertex: a 16-byte load of a
        // 12-byte position reads 4 bytes too many. The zero fill gives those bytes a defined
        // value.
        alignas(16) uint8_t source[stride + 16] = {};
        alignas(16) uint8_t skinned[stride + 16];
        const size_t last = count - 1;
        std::memcpy(source, begin + last * stride, stride);
        skinmath::SkinRange<Bones, Channels, true>(pose, source, stride, weights + last * skinmath::InfluenceBytes<Bones>(), skinned, stride, 12, 24, 1);
        // Copies back the vertex alone, so what was written beyond it stays in the scratch buffer.
        std::memcpy(out + last * stride, skinned, stride);
    }

    template<int Bones>
    SkinPackedFunction SkinPackedForChannels(bool hasNormals, bool hasTangents)
    {
        // Channels can express position, plus normal, plus tangent, in that order, so tangents
        // without normals have no instance.
        if (!hasNormals)
            return hasTangents ? nullptr : &SkinPacked<Bones, 0>;
        return hasTangents ? &SkinPacked<Bones, 2> : &SkinPacked<Bones, 1>;
    }
}

void CopyMatrix4x4(const float* source, float* destination) { std::memmove(destination, source, 16 * sizeof(float)); }

void TransposeMatrix4x4(const float* source, float* destination)
{
    float result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r * 4 + c] = source[c * 4 + r];
    std::memcpy(destination, result, sizeof(result));
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    // Multiply buffers its result, so out may be the same array as a or b. An out shifted forward
    // into an input would overwrite elements not yet read.
    for (size_t i = 0; i < count; ++i)
        Multiply(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Computes base * a[i] * b[i]. base is read again on each pass, so it must not lie inside
        // out.
        float product[16];
        Multiply(base.m_Data, a[i].m_Data, product);
        Multiply(product, b[i].m_Data, out[i].m_Data);
    }
}

TransformVertexStreamFunction GetTransformVertexStreamFunction(VertexStreamAttributes attributes, size_t trailingBytes)
{
    // Keeps both table indices in range: 20 trailing bytes give the last column, 20 / 4 = 5, and 6
    // bytes are refused as no multiple of 4.
    if ((int)attributes < 0 || (int)attributes > 2 || trailingBytes % 4 != 0 || trailingBytes > 20)
        return nullptr;
    return kStreamTable.entries[attributes][trailingBytes / 4];
}

void TransformSpriteVertices(VertexStreamAttributes attributes, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix,
                             uint8_t* out, uint32_t color)
{
    switch (attributes)
    {
        case kStreamPosition: SpriteVertices<0>(begin, end, matrix, out, color); break;
        case kStreamPositionNormal: SpriteVertices<1>(begin, end, matrix, out, color); break;
        case kStreamPositionNormalTangent: SpriteVertices<2>(begin, end, matrix, out, color); break;
    }
}

SkinPackedFunction GetSkinPackedFunction(int bonesPerVertex, bool hasNormals, bool hasTangents)
{
    // The instances cover 1, 2 and 4 bones; a caller with 3 gets null and has to check for it.
    switch (bonesPerVertex)
    {
        case 1: return SkinPackedForChannels<1>(hasNormals, hasTangents);
        case 2: return SkinPackedForChannels<2>(hasNormals, hasTangents);
        case 4: return SkinPackedForChannels<4>(hasNormals, hasTangents);
        default: return nullptr;
    }
}
