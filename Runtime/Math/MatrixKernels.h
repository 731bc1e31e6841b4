#pragma once
// Small routines over 4x4 float matrices (column-major, column 3 the translation) and over packed
// vertex streams: copying, transposing and multiplying matrices, transforming a stream by one
// matrix, building sprite vertices and skinning with one, two or four bones per vertex. They keep no
// state; every routine works on the caller's memory and writes nothing past its last output vertex.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
// out[i] = a[i] * b[i].
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = (base * a[i]) * b[i].
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);

// The attributes a stream carries: position (3 floats), then the normal (3 floats) and the tangent
// (4 floats). Tangents always come with normals.
enum VertexStreamAttributes : int
{
    kStreamPosition = 0,
    kStreamPositionNormal = 1,
    kStreamPositionNormalTangent = 2,
};

// Transforms the vertices from begin to end (steps of stride bytes; at least one vertex) by the
// matrix: positions as points, normals and tangents by the upper 3x3 part (tangent w copied). The
// output is packed: the transformed attributes, then the trailing bytes read from trailing (which
// advances by stride too).
typedef void (*TransformVertexStreamFunction)(const uint8_t* begin, const uint8_t* end, const uint8_t* trailing, const Matrix4x4f& matrix,
                                              uint8_t* out, size_t stride);
// The variant of the attributes and the trailing byte count (0, 4, 8, 12, 16 or 20); null otherwise.
TransformVertexStreamFunction GetTransformVertexStreamFunction(VertexStreamAttributes attributes, size_t trailingBytes);

// Sprite vertices: 20-byte input (position, uv) to position, [normal, [tangent]], colour, uv. The
// normal is the negated third column, the tangent (first column, -1).
void TransformSpriteVertices(VertexStreamAttributes attributes, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix,
                             uint8_t* out, uint32_t color);

// The packed skinning routines: stream 0 packed as position (12 bytes), normal (12) and tangent
// (16), stride 12, 24 or 40 by the channel set, skinned from begin to end (at least one vertex) into
// the same layout at out. The influences hold, per vertex, the bone index (1 bone: a signed 32-bit
// index), or the weights then the indices (2 bones: 2 floats, 2 indices; 4 bones: 4 floats, 4
// indices). The weights are used as they are and the indices are trusted to be below the number of
// matrices. Nothing is read or written past either buffer's last vertex.
typedef void (*SkinPackedFunction)(const Matrix4x4f* pose, const uint8_t* begin, const uint8_t* end, const void* influences, uint8_t* out);
// The routine for 1, 2 or 4 bones per vertex and the channel set; null for another bone count and
// for tangents without normals.
SkinPackedFunction GetSkinPackedFunction(int bonesPerVertex, bool hasNormals, bool hasTangents);
// The stride of the packed layout of the channel set.
inline constexpr size_t SkinPackedStride(bool hasNormals, bool hasTangents) { return hasTangents ? 40 : hasNormals ? 24 : 12; }
