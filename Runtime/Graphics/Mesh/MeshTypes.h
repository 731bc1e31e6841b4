/*
 * Holds mesh data as plain value records whose Transfer templates name the stored fields one after
 * another, so the same code both reads and writes them. Index buffers are raw bytes, and the
 * mesh's index format decides whether two or four bytes make one index. Sub-mesh ranges address
 * those bytes, and the upload code in MeshUpload.cpp fills in their triangle-list part. Because
 * names, order and alignment calls shape the stored form, a change to a Transfer method also needs
 * a way to read data written before it.
 */
#pragma once
// The records a mesh is made of: sub-mesh ranges, bone weights, blend shapes, and the stored form of
// the 4x4 matrix (bind poses).
#include <cstdint>
#include <cstring>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

enum MeshIndexFormat
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1,
};

// The bytes of one index of the format, and index i of a buffer in that format.
inline uint32_t MeshIndexSize(int format) { return format == kIndexFormat32 ? 4 : 2; }
// Copies the bytes out instead of casting the pointer, so the buffer needs no particular
// alignment. The caller must keep i inside the buffer, as nothing is checked here.
inline uint32_t ReadMeshIndex(const uint8_t* buffer, int format, size_t i)
{
    if (format == kIndexFormat32)
    {
        uint32_t v;
        std::memcpy(&v, buffer + i * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, buffer + i * 2, 2);
    return v;
}

// SubMesh stores these numbers as its topology, so renumbering them would change the meaning of
// meshes already saved.
enum MeshTopology
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

// One index range of the mesh's index buffer.
struct SubMesh
{
    // Where the triangle list made from a quad or strip range lies in the uploaded index buffer.
    // BuildTriangleListIndices derives both values during upload, so Transfer leaves them out.
    uint32_t triangleListFirstByte = 0;
    uint32_t triangleListIndexCount = 0;
    AABB localAABB;
    // The start is in bytes while the length is in indices: with 16-bit indices, firstByte 12 and
    // indexCount 6 cover bytes 12 to 23.
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(baseVertex, "baseVertex");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        // Version 1 had no topology: a strip flag instead.
        if (transfer.IsReading() && transfer.IsOldVersion(1))
        {
            // The old flag is read after all current fields and replaces whatever topology held.
            // Zero, or a property that was not found, gives plain triangles.
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = transfer.DidReadLastProperty() && isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
        }
    }
};

// Four floats and four 32-bit integers make 32 bytes, the stride GetSkinBuffer uses for four bones
// per vertex. Adding a field here would break that match.
struct BoneWeights4
{
    float weight[4] = {0, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneWeights4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};

// Two weights renormalised to 1 and their bone indices (built on demand).
struct BoneWeights2
{
    // Two floats and two integers, 16 bytes in all, again equal to the stride of the matching skin
    // buffer.
    float weight[2] = {0, 0};
    int32_t boneIndex[2] = {0, 0};
};

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        // The two flags are single bytes, so the stream is padded here before whatever follows.
        transfer.Align();
    }
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

// Owns all blend shape arrays of a mesh as one unit, so they are cleared and stored together.
struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    // Gives the memory back as well as emptying the arrays, so no capacity is kept for later
    // refilling.
    void Clear()
    {
        vertices.clear_dealloc();
        shapes.clear_dealloc();
        channels.clear_dealloc();
        fullWeights.clear_dealloc();
    }

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Align();
        transfer.Transfer(shapes, "shapes");
        transfer.Align();
        transfer.Transfer(channels, "channels");
        transfer.Align();
        transfer.Transfer(fullWeights, "fullWeights");
        transfer.Align();
    }
};

// "Matrix4x4f": e00 ... e33 named row by row from the column-major memory (row R, column C is memory
// float C x 4 + R).
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString(const Matrix4x4f&) { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        // Names run along rows while memory runs along columns, so the two indices differ: row 0,
        // column 1 takes name 1, "e01", but float 4 of m_Data. Swapping either formula would store
        // the matrix transposed.
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.m_Data[column * 4 + row], kNames[row * 4 + column]);
    }
};
