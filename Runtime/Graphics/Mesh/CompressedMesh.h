#pragma once
// The compressed form of a mesh: each vertex attribute quantised into a packed bit vector, normals and
// tangents as two components and signs, bone weights in 31sts, indices packed with the bits the
// largest one needs.
#include <cstdint>

#include "Runtime/Graphics/PackedBitVector.h"
#include "Runtime/Utilities/CoreString.h"

class Mesh;

// The three stored shapes of a packed bit vector ("PackedBitVector" each): floats, integers,
// quaternions.
enum class PackedBitVectorShape
{
    kFloats,
    kInts,
    kQuaternions,
};

template<PackedBitVectorShape Shape>
struct PackedBitVectorRecord
{
    PackedBitVector& v;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.m_NumItems, "m_NumItems");
        if constexpr (Shape == PackedBitVectorShape::kFloats)
        {
            transfer.Transfer(v.m_Range, "m_Range");
            transfer.Transfer(v.m_Start, "m_Start");
        }
        transfer.Transfer(v.m_Data, "m_Data");
        transfer.Align();
        if constexpr (Shape != PackedBitVectorShape::kQuaternions)
        {
            transfer.Transfer(v.m_BitSize, "m_BitSize");
            transfer.Align();
        }
    }
};

template<PackedBitVectorShape Shape, class TransferFunction>
void TransferPackedBitVector(PackedBitVector& v, TransferFunction& transfer, const char* name)
{
    PackedBitVectorRecord<Shape> record{v};
    transfer.Transfer(record, name);
}

// Bit sizes of the levels 1 to 3: positions, normals and tangents, texture coordinates, colours.
struct MeshCompressionBits
{
    int positions;
    int normals;
    int uvs;
    int colors;
};
// The bit sizes of a level (1 to 3); levels above 3 use level 3's.
MeshCompressionBits GetMeshCompressionBits(int level);

struct CompressedMesh
{
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedBitVector m_Weights;
    PackedBitVector m_NormalSigns;
    PackedBitVector m_TangentSigns;
    PackedBitVector m_FloatColors;
    PackedBitVector m_BoneIndices;
    PackedBitVector m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(m_Vertices, transfer, "m_Vertices");
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(m_UV, transfer, "m_UV");
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(m_Normals, transfer, "m_Normals");
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(m_Tangents, transfer, "m_Tangents");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(m_Weights, transfer, "m_Weights");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(m_NormalSigns, transfer, "m_NormalSigns");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(m_TangentSigns, transfer, "m_TangentSigns");
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(m_FloatColors, transfer, "m_FloatColors");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(m_BoneIndices, transfer, "m_BoneIndices");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(m_Triangles, transfer, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    // Fills this (empty) record from the mesh with the level's bit sizes.
    void Compress(Mesh& mesh, const MeshCompressionBits& bits);
    // The item-count check.
    bool IsConsistent() const;
    // What keeps the stored counts from being decoded, naming the field; empty when nothing does.
    // Beyond the item-count check: every vector holds its items in no more bits than the encoder
    // uses; a count packed in 0 bits (whose items are all one value and take no bytes) is backed by
    // the stored bits of another vector or stays within the format's limit; the texture coordinates,
    // weights and bone indices fit the vertices. Checked before anything is sized from the counts.
    core::string FindCountProblem() const;
    // Replaces the mesh's vertex data, index buffer and skin with the decoded ones. A record whose
    // counts fail the checks above, whose weights describe more vertices than it has, or whose memory
    // cannot be had logs "Corrupt compressed mesh" with the mesh, the file (when known) and the
    // problem, and leaves the mesh as it was.
    [[nodiscard]] bool Decompress(Mesh& mesh, const char* file = nullptr) const;
};
