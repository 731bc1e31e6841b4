/*
 * Implements the editing and reading side of a mesh: skinning data, vertex channels, indices,
 * sub-meshes and a few helpers for scripts. Setters call UnshareMeshData before they touch
 * m_SharedData, then check, lay out, copy, and in most cases notify last. Channel setters share
 * one path through SetChannel, while index setters meet in SetIndicesWithOptions, which validates
 * everything before WriteSubMeshIndices moves any bytes. Derived skinning tables are built on
 * first request and kept until their sizes no longer match. The index code relies on sub-meshes
 * lying in the index buffer one after another, in order.
 */
#include "Runtime/Graphics/Mesh/MeshScripting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectCopy.h"

namespace
{
    const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "tangents", "colors", "uv", "uv2",
                                                            "uv3",      "uv4",     "uv5",      "uv6",    "uv7", "uv8"};

    // Widens a 16-bit source index to 32 bits, so callers handle one type. The position i counts
    // indices, not bytes.
    uint32_t ReadSource(const void* source, bool sixteen, size_t i)
    {
        return sixteen ? static_cast<const uint16_t*>(source)[i] : static_cast<const uint32_t*>(source)[i];
    }

    void LogMeshError(const Mesh& mesh, const char* message) { PostLogMessage(message, 0, "", 0, kLogModeError, mesh.GetInstanceID()); }
}

// ---- Skinning data -------------------------------------------------------------------------------

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshData();
    // The reduced weight tables and bone boxes are judged current by size alone. New weights of
    // the same length would otherwise keep serving results derived from the old ones.
    ClearSkinningCaches();
    if (count == 0 || weights == nullptr)
        m_SharedData->m_BoneWeights.clear_dealloc();
    else
    {
        // Weights are matched to vertices by position, so there must be exactly one entry per
        // vertex. A refused array leaves the previous weights in place.
        if (count != GetVertexCount())
        {
            LogMeshError(*this, "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
            return false;
        }
        m_SharedData->m_BoneWeights.assign(weights, weights + count);
        SendToUsers(kOnDidModifyMeshMessage);
    }
    ValidateVertexFormats();
    return true;
}

// Tells whether every bone index fits a skeleton of boneCount bones. The scan runs once and is
// remembered in m_HighestBoneIndex: -1 means not scanned yet, -2 means a negative index was found,
// and other values are the highest index. With a highest index of 5, six bones pass and five fail.
// All four slots of a vertex count, even those with zero weight.
bool Mesh::GetMaxBoneIndexValid(int boneCount)
{
    if (m_HighestBoneIndex == -1)
    {
        int32_t highest = 0;
        for (const BoneWeights4& w : m_SharedData->m_BoneWeights)
            for (int32_t index : w.boneIndex)
            {
                if (index < 0)
                {
                    m_HighestBoneIndex = -2;
                    return false;
                }
                highest = std::max(highest, index);
            }
        m_HighestBoneIndex = highest;
    }
    if (m_HighestBoneIndex == -2)
        return false;
    return m_HighestBoneIndex < boneCount;
}

// Returns one box per bind pose, holding the vertices that bone influences after they are
// transformed by its bind pose. The result stays in m_BoneBounds for later calls.
const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const dynamic_array<Matrix4x4f>& poses = m_SharedData->m_BindPoses;
    // A matching size counts as already computed. It also covers a mesh with no bind poses, where
    // both arrays are empty.
    if (m_BoneBounds.size() == poses.size())
        return m_BoneBounds;
    m_BoneBounds.clear();
    // The loop below uses bone indices on poses and m_BoneBounds with no further check, so this
    // test has to come first. On failure the list stays empty, and a later call tries again.
    if (!GetMaxBoneIndexValid(int(poses.size())))
    {
        LogMeshError(*this, "Bone index is not within the number of bones.");
        return m_BoneBounds;
    }
    // Bones that influence no vertex keep this default box, so the result still lines up with the
    // bind poses.
    m_BoneBounds.resize_initialized(poses.size(), MinMaxAABB());
    const VertexData& data = GetVertexData();
    // The weight array and the vertex data can differ in length, so only vertices present in both
    // are visited.
    const uint32_t count = std::min<uint32_t>(data.GetVertexCount(), uint32_t(m_SharedData->m_BoneWeights.size()));
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    // Positions are read below as three raw floats, so any other layout stops here with default
    // boxes.
    if (count == 0 || data.GetDataPtr() == nullptr || position.format != kChannelFormatFloat || position.GetDimension() < 3)
        return m_BoneBounds;
    dynamic_array<Vector3f> minimum(kMemTempAlloc), maximum(kMemTempAlloc);
    const bool shapes = !m_Shapes.vertices.empty();
    // Blend shapes can move a vertex away from its rest position, so each vertex gets a range
    // instead of a point. Offsets are applied one at a time, not summed: a rest x of 1 with
    // offsets +2 and -0.5 gives the range 0.5 to 3.
    if (shapes)
    {
        minimum.resize_uninitialized(count);
        for (uint32_t v = 0; v < count; ++v)
            minimum[v] = Vector3f(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, v)));
        maximum = minimum;
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
        {
            // A shape may name a vertex beyond the visited range, which has no slot in the
            // temporary arrays.
            if (shape.index >= count)
                continue;
            const Vector3f moved = Vector3f(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, shape.index))) + shape.vertex;
            for (int axis = 0; axis < 3; ++axis)
            {
                minimum[shape.index][axis] = std::min(minimum[shape.index][axis], moved[axis]);
                maximum[shape.index][axis] = std::max(maximum[shape.index][axis], moved[axis]);
            }
        }
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        const BoneWeights4& w = m_SharedData->m_BoneWeights[v];
        const Vector3f p(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, v)));
        for (int k = 0; k < 4; ++k)
        {
            // Written as a negated comparison so that a NaN weight is skipped along with zero and
            // negative ones.
            if (!(w.weight[k] > 0))
                continue;
            const Matrix4x4f& pose = poses[size_t(w.boneIndex[k])];
            MinMaxAABB& box = m_BoneBounds[size_t(w.boneIndex[k])];
            if (shapes)
            {
                box.Encapsulate(pose.MultiplyPoint3(minimum[v]));
                box.Encapsulate(pose.MultiplyPoint3(maximum[v]));
            }
            else
                box.Encapsulate(pose.MultiplyPoint3(p));
        }
    }
    return m_BoneBounds;
}

// Returns the weights in the layout for 4, 2 or 1 influences per vertex, or null when there are no
// weights or the number is another one. The pointer refers to arrays inside the shared data, so it
// must not be kept across a change of the weights. The smaller layouts are built on first request.
const void* Mesh::GetBoneWeights(int influences)
{
    const dynamic_array<BoneWeights4>& weights = m_SharedData->m_BoneWeights;
    if (weights.empty())
        return nullptr;
    if (influences == 4)
        return weights.data();
    if (influences == 2)
    {
        dynamic_array<BoneWeights2>& two = m_SharedData->m_TwoBoneWeights;
        if (two.size() != weights.size())
        {
            two.resize_uninitialized(weights.size());
            for (size_t v = 0; v < weights.size(); ++v)
            {
                // Dropping two slots lowers the total, so the remaining pair is scaled back to a
                // sum of 1. Weights 0.6 and 0.2 sum to 0.8, the scale is 1.25, and the result is
                // 0.75 and 0.25. A zero sum gives two zero weights instead of a division by zero.
                // The first two slots are taken as they stand, without sorting.
                const float sum = weights[v].weight[0] + weights[v].weight[1];
                const float scale = sum != 0 ? 1.0f / sum : 0.0f;
                two[v].weight[0] = weights[v].weight[0] * scale;
                two[v].weight[1] = weights[v].weight[1] * scale;
                two[v].boneIndex[0] = weights[v].boneIndex[0];
                two[v].boneIndex[1] = weights[v].boneIndex[1];
            }
        }
        return two.data();
    }
    if (influences == 1)
    {
        dynamic_array<int32_t>& one = m_SharedData->m_OneBoneIndices;
        if (one.size() != weights.size())
        {
            // A single influence needs no weight, so this layout keeps only the bone index from
            // the first slot.
            one.resize_uninitialized(weights.size());
            for (size_t v = 0; v < weights.size(); ++v)
                one[v] = weights[v].boneIndex[0];
        }
        return one.data();
    }
    return nullptr;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->m_BindPoses.resize_uninitialized(count);
    // A count of zero empties the array, and poses may then be null. The test keeps that null
    // pointer away from memcpy, which does not permit one even for zero bytes.
    if (count != 0)
        std::memcpy(m_SharedData->m_BindPoses.data(), poses, sizeof(Matrix4x4f) * count);
}

// ---- Vertex channels -----------------------------------------------------------------------------

namespace
{
    // Lays the channel out in the format and dimension, converting what it holds.
    void LayOutChannel(Mesh& mesh, int channel, uint32_t format, uint32_t dimension)
    {
        const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
        // Starts from the default table and replaces only the entry of this channel.
        VertexAttributeFormats formats = kDefaultChannelFormats;
        formats.pairs[channel] = VertexAttributeFormats::Make(format, dimension);
        const bool present = info.IsValid();
        // A channel that already has the wanted layout is left alone, which spares a rebuild of
        // the vertex data on repeated sets.
        if (present && info.format == format && info.GetDimension() == dimension)
            return;
        const uint32_t bit = 1u << channel;
        mesh.ResizeVertices(mesh.GetVertexCount(), mesh.GetAvailableChannels() | bit, present ? bit : 0, formats, mesh.GetStreamLayout());
    }

    // Copies tightly packed values one vertex at a time, because neighbouring values of a channel
    // need not be adjacent in vertex memory. The elementSize must equal the size of the layout the
    // channel was just given, otherwise the copy would run into the next channel.
    void CopyIntoChannel(Mesh& mesh, int channel, const void* values, size_t elementSize, uint32_t count)
    {
        VertexData& data = mesh.GetWritableSharedData().m_VertexData;
        const uint32_t n = std::min(count, data.GetVertexCount());
        if (data.GetDataPtr() == nullptr)
            return;
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(data.GetChannelPointer(channel, v), static_cast<const uint8_t*>(values) + v * elementSize, elementSize);
    }

    // The shared part of the channel setters; false when the count is refused.
    bool SetChannel(Mesh& mesh, int channel, uint32_t format, uint32_t dimension, const void* values, size_t elementSize, uint32_t count)
    {
        // Null values or a zero count remove the channel. Otherwise the layout is set before the
        // copy, since the copy writes raw bytes in the new format.
        mesh.UnshareMeshData();
        if (values != nullptr && count > 0)
        {
            // Only SetVertices changes the vertex count among the channel setters, so the others
            // must match it. The refusal comes before any layout change and leaves the channel as
            // it was.
            if (count != mesh.GetVertexCount())
            {
                PostLogMessageFormat("", 0, kLogModeError, 0,
                                     "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                                     kChannelNames[channel]);
                return false;
            }
            LayOutChannel(mesh, channel, format, dimension);
            CopyIntoChannel(mesh, channel, values, elementSize, count);
        }
        else
            mesh.RemoveChannel(channel);
        // The mask names just the changed channel. Vertex edits pass false as the second argument,
        // and index edits pass true.
        mesh.NotifyMeshModified(1u << channel, false);
        return true;
    }
}

// Sets the positions and, unlike the other channel setters, resizes the mesh to the supplied
// count.
bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t previous = GetVertexCount();
    // Only a shrinking array can leave triangles pointing past the end, so growth skips the index
    // check. It runs before anything is modified.
    if (count < previous && !AreIndicesInRange(count))
    {
        LogMeshError(*this, "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.");
        return false;
    }
    UnshareMeshData();
    if (count != previous)
    {
        // The position bit is added explicitly because a mesh without vertices may not have that
        // channel yet.
        const uint32_t channels = GetAvailableChannels() | (1u << kShaderChannelVertex);
        ResizeVertices(count, channels);
        const uint32_t others = GetAvailableChannels() & ~(1u << kShaderChannelVertex);
        // New vertices get default values in the channels not supplied here. Growing from 4 to 6
        // vertices fills entries 4 and 5; positions are left out because they are copied below.
        if (previous > 0 && previous < count && others != 0)
            m_SharedData->m_VertexData.FillChannelDefaults(previous, count - previous, others);
    }
    LayOutChannel(*this, kShaderChannelVertex, kChannelFormatFloat, 3);
    // The count is read again after the resize, so the copy is bounded by what the mesh really
    // holds.
    const uint32_t copied = std::min(GetVertexCount(), count);
    if (positions != nullptr)
        CopyIntoChannel(*this, kShaderChannelVertex, positions, sizeof(Vector3f), copied);
    NotifyMeshModified(1u << kShaderChannelVertex, false);
    // This method recomputes bounds only when the vertex count changed. Moving vertices at an
    // unchanged count does not do so here.
    if (previous != copied)
        RecalculateBounds();
    return true;
}

// Like the tangent, colour and UV setters, this drops the result of SetChannel. A wrong count
// shows up only as a logged error, with the old values kept.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    (void)SetChannel(*this, kShaderChannelNormal, kChannelFormatFloat, 3, normals, sizeof(Vector3f), count);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    (void)SetChannel(*this, kShaderChannelTangent, kChannelFormatFloat, 4, tangents, sizeof(Vector4f), count);
}

void Mesh::SetColors(const float* rgba, uint32_t count)
{
    (void)SetChannel(*this, kShaderChannelColor, kChannelFormatFloat, 4, rgba, 16, count);
}

// Writes the same channel as SetColors, but with four bytes per vertex instead of four floats.
// Whichever is called last decides the stored format.
void Mesh::SetColors32(const uint8_t* rgba, uint32_t count)
{
    (void)SetChannel(*this, kShaderChannelColor, kChannelFormatColor, 4, rgba, 4, count);
}

void Mesh::SetUVs(int uvIndex, const float* values, int dimension, uint32_t count)
{
    // Values outside these ranges are ignored without a message. For uvIndex 2 and dimension 3,
    // the target is the third UV channel with 12 bytes per vertex.
    if (uvIndex < 0 || uvIndex > 7 || dimension < 1 || dimension > 4)
        return;
    (void)SetChannel(*this, kShaderChannelTexCoord0 + uvIndex, kChannelFormatFloat, uint32_t(dimension), values, sizeof(float) * size_t(dimension),
                     count);
}

// Sums the face normals around each vertex and scales the sums to unit length. Face normals are
// not normalized first, and their length is twice the triangle's area, so larger triangles weigh
// more. Vertices are matched by index, so duplicates at one position keep separate normals and the
// seam stays hard.
void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count > 0)
    {
        // Both channels are accessed as three raw floats below, so the layouts are settled before
        // any pointer is taken.
        LayOutChannel(*this, kShaderChannelVertex, kChannelFormatFloat, 3);
        LayOutChannel(*this, kShaderChannelNormal, kChannelFormatFloat, 3);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        VertexData& data = m_SharedData->m_VertexData;
        if (data.GetDataPtr() != nullptr)
        {
            auto position = [&data](uint32_t v) { return Vector3f(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex, v))); };
            auto normal = [&data](uint32_t v) { return reinterpret_cast<float*>(data.GetChannelPointer(kShaderChannelNormal, v)); };
            // The faces are added onto these values, so old normals must be cleared first.
            for (uint32_t v = 0; v < count; ++v)
                std::fill(normal(v), normal(v) + 3, 0.0f);
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
                // A triangle naming a missing vertex is skipped as a whole, before any position is
                // read.
                if (i0 >= count || i1 >= count || i2 >= count)
                    continue;
                // The cross product of two edges gives the direction. Corners (0,0,0), (1,0,0) and
                // (0,1,0) give a = (1,0,0), b = (0,1,0) and n = (0,0,1); swapping two corners
                // flips the sign.
                const Vector3f a = position(i1) - position(i0);
                const Vector3f b = position(i2) - position(i0);
                const Vector3f n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
                for (uint32_t i : {i0, i1, i2})
                    for (int axis = 0; axis < 3; ++axis)
                        normal(i)[axis] += n[axis];
            }
            for (uint32_t v = 0; v < count; ++v)
            {
                float* n = normal(v);
                const float sum = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
                // Vertices used by no triangle, or whose faces cancel out, keep a zero normal,
                // which avoids a division by zero.
                if (sum != 0)
                {
                    const float scale = 1.0f / std::sqrt(sum);
                    n[0] *= scale, n[1] *= scale, n[2] *= scale;
                }
            }
        }
    }
    NotifyMeshModified(1u << kShaderChannelNormal, false);
}

// ---- Indices -------------------------------------------------------------------------------------

int Mesh::AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMeshIndex, bool applyBaseVertex) const
{
    // Converts one sub-mesh to a plain triangle list at the end of out. It logs nothing and
    // reports a status, which AppendTriangles turns into messages.
    const SharedMeshData& shared = *m_SharedData;
    if (subMeshIndex >= shared.m_SubMeshes.size())
        return kTrianglesOutOfRange;
    const SubMesh& subMesh = shared.m_SubMeshes[subMeshIndex];
    // Relies on the order of the topology values: those from kMeshTopologyLines upward have no
    // triangles.
    if (subMesh.topology >= kMeshTopologyLines || subMesh.topology < 0)
        return kTrianglesNotTriangles;
    const size_t bufferSize = shared.m_IndexBuffer.size();
    // A start at or past the end of the buffer counts as an empty sub-mesh, not an error. It also
    // keeps the unsigned subtraction below from wrapping.
    if (subMesh.firstByte >= bufferSize)
        return kTrianglesDone;
    const int format = shared.m_IndexFormat;
    const uint32_t size = MeshIndexSize(format);
    // Only indices inside the buffer are read.
    const uint32_t available = uint32_t(std::min<uint64_t>(subMesh.indexCount, (bufferSize - subMesh.firstByte) / size));
    const uint8_t* indices = shared.m_IndexBuffer.data() + subMesh.firstByte;
    // Remembers where this sub-mesh's output begins, so that the base vertex is not added to
    // entries already in out.
    const size_t start = out.size();
    if (subMesh.topology == kMeshTopologyTriangles)
    {
        for (uint32_t i = 0; i < available; ++i)
            out.push_back(ReadMeshIndex(indices, format, i));
    }
    else if (subMesh.topology == kMeshTopologyQuads)
    {
        // Each quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3, which keeps the winding.
        // One to three leftover indices are dropped.
        for (uint32_t q = 0; q + 3 < available; q += 4)
        {
            const uint32_t a = ReadMeshIndex(indices, format, q), b = ReadMeshIndex(indices, format, q + 1);
            const uint32_t c = ReadMeshIndex(indices, format, q + 2), d = ReadMeshIndex(indices, format, q + 3);
            for (uint32_t v : {a, b, c, a, c, d})
                out.push_back(v);
        }
    }
    else if (format == kIndexFormat32)
    {
        // The index buffer holds raw bytes, so the strip is copied into an array of the type the
        // strip helper takes.
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        strip.resize_uninitialized(available);
        if (available != 0)
            std::memcpy(strip.data(), indices, size_t(available) * 4);
        AppendStripTriangles32(strip.data(), strip.size(), out);
    }
    else
    {
        dynamic_array<uint16_t> strip(kMemTempAlloc);
        strip.resize_uninitialized(available);
        if (available != 0)
            std::memcpy(strip.data(), indices, size_t(available) * 2);
        AppendStripTriangles16(strip.data(), strip.size(), out);
    }
    // The base is added to the 32-bit output after conversion, so a 16-bit mesh can address high
    // vertices: stored index 10 with base 70000 becomes 70010.
    if (applyBaseVertex && subMesh.baseVertex != 0)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += subMesh.baseVertex;
    return kTrianglesDone;
}

// Adds to out without clearing it, which lets GetAllTriangles gather several sub-meshes in one
// list.
bool Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex)
{
    UnshareMeshData();
    const int result = AppendSubMeshTriangles(out, subMesh, applyBaseVertex);
    if (result == kTrianglesOutOfRange)
        LogMeshError(*this, "Failed getting triangles. Submesh index is out of bounds.");
    else if (result == kTrianglesNotTriangles)
        LogMeshError(*this, "Failed getting triangles. Submesh topology is lines or points.");
    return result == kTrianglesDone;
}

bool Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex)
{
    // Clearing first means a failed call leaves an empty list, not the caller's old content.
    out.clear();
    return AppendTriangles(out, subMesh, applyBaseVertex);
}

// Collects the triangles of the whole mesh with base vertices applied, so each entry indexes the
// full vertex array. A sub-mesh of lines or points logs an error and is passed over, and the rest
// is still collected.
void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out)
{
    out.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        (void)AppendTriangles(out, s, true);
}

// Returns the indices as stored, for any topology: a quad stays four indices and a strip is not
// expanded. Errors leave out empty.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMeshIndex, bool applyBaseVertex)
{
    UnshareMeshData();
    out.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        LogMeshError(*this, "Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[subMeshIndex];
    const size_t bufferSize = m_SharedData->m_IndexBuffer.size();
    if (subMesh.firstByte >= bufferSize)
        return;
    const int format = m_SharedData->m_IndexFormat;
    // Clips the declared count to the whole indices that remain in the buffer.
    const uint32_t available = uint32_t(std::min<uint64_t>(subMesh.indexCount, (bufferSize - subMesh.firstByte) / MeshIndexSize(format)));
    const uint8_t* indices = m_SharedData->m_IndexBuffer.data() + subMesh.firstByte;
    const uint32_t add = applyBaseVertex ? subMesh.baseVertex : 0;
    out.resize_uninitialized(available);
    for (uint32_t i = 0; i < available; ++i)
        out[i] = ReadMeshIndex(indices, format, i) + add;
}

// The plain form for 32-bit indices, with validation left on. The bounds flag is inverted here,
// since the option bit asks to skip them.
bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int topology, bool calculateBounds, uint32_t baseVertex)
{
    return SetIndicesWithOptions(indices, count, subMesh, topology, calculateBounds ? kIndicesRecook : (kIndicesRecook | kIndicesNoBounds), baseVertex);
}

// Checks all input before changing the index data, so a refused call keeps the old indices. The
// options choose the source width, skip validation or bounds, or only resize the sub-mesh.
bool Mesh::SetIndicesWithOptions(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t options, uint32_t baseVertex)
{
    UnshareMeshData();
    const bool resizeOnly = (options & kIndicesResizeOnly) != 0;
    // Null with a zero count is accepted and empties the sub-mesh. Null is also fine when only
    // resizing, as nothing is read then.
    if (indices == nullptr && count != 0 && !resizeOnly)
    {
        LogMeshError(*this, "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        LogMeshError(*this, "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        LogMeshError(*this, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    const bool sixteen = (options & kIndicesSource16) != 0;
    if (!resizeOnly && indices != nullptr)
    {
        const uint32_t vertexCount = GetVertexCount();
        const bool validate = (options & kIndicesNoValidation) == 0;
        // The whole array is scanned before the first write, so a bad index near the end cannot
        // leave a half-written sub-mesh. The 16-bit check applies even when validation is turned
        // off.
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t value = ReadSource(indices, sixteen, i);
            // The base vertex is part of the reference: index 5 with base 10 needs at least 16
            // vertices.
            if (validate && value + baseVertex >= vertexCount)
            {
                PostLogMessageFormat("", 0, kLogModeError, GetInstanceID(),
                                     "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                                     int(count), int(vertexCount));
                return false;
            }
            // A 16-bit index buffer cannot hold a larger index: cutting it would draw other vertices.
            if (m_SharedData->m_IndexFormat != kIndexFormat32 && value > 0xFFFF)
            {
                PostLogMessageFormat("", 0, kLogModeError, GetInstanceID(),
                                     "Failed setting triangles on mesh '%s'. Index %u does not fit the mesh's 16-bit index format.", GetName(),
                                     value);
                return false;
            }
        }
    }
    WriteSubMeshIndices(subMesh, count, indices, topology, options);
    // With the whole-mesh option the vertex range and bounds come straight from the mesh, so no
    // recalculation is made.
    if ((options & kIndicesWholeMesh) != 0)
    {
        SubMesh& first = m_SharedData->m_SubMeshes[0];
        first.baseVertex = baseVertex;
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        m_SharedData->m_SubMeshes[subMesh].baseVertex = baseVertex;
        RecalculateSubMeshVertexRange(subMesh);
        if ((options & kIndicesNoBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    // No vertex channel changed, hence the empty mask; true marks the index change.
    NotifyMeshModified(0, true);
    return true;
}

// Resizes the sub-mesh's slice of the index buffer in place, shifts what follows, then writes the
// new indices. The caller must have unshared the data and validated the sub-mesh number and the
// indices, as nothing is checked here.
void Mesh::WriteSubMeshIndices(uint32_t subMeshIndex, uint32_t count, const void* indices, int topology, uint32_t options)
{
    SharedMeshData& shared = *m_SharedData;
    const uint32_t z = MeshIndexSize(shared.m_IndexFormat);
    SubMesh& subMesh = shared.m_SubMeshes[subMeshIndex];
    dynamic_array<uint8_t>& buffer = shared.m_IndexBuffer;
    const size_t oldBytes = size_t(z) * subMesh.indexCount;
    const size_t newBytes = size_t(z) * count;
    const size_t start = std::min<size_t>(subMesh.firstByte, buffer.size());
    if (newBytes < oldBytes)
    {
        // With 16-bit indices, going from 6 to 3 removes 6 bytes. The tail moves down before the
        // buffer shrinks, otherwise its end would be cut off. The ranges can overlap, hence
        // memmove.
        const size_t remove = std::min(oldBytes - newBytes, buffer.size() - start);
        std::memmove(buffer.data() + start, buffer.data() + start + remove, buffer.size() - start - remove);
        buffer.resize_uninitialized(buffer.size() - remove);
    }
    else if (newBytes > oldBytes)
    {
        const size_t grow = newBytes - oldBytes;
        const size_t end = std::min(start + oldBytes, buffer.size());
        const size_t tail = buffer.size() - end;
        // Growing works in the opposite order: the buffer must be enlarged before the tail can
        // move up.
        buffer.resize_uninitialized(buffer.size() + grow);
        std::memmove(buffer.data() + end + grow, buffer.data() + end, tail);
        // The gap is zeroed because a resize-only call returns without writing indices, and the
        // new ones must still have a defined value.
        std::memset(buffer.data() + end, 0, grow);
    }
    subMesh.indexCount = count;
    subMesh.topology = topology;
    // Later sub-meshes have shifted, so their starts are rebuilt from the one before. With 16-bit
    // indices and a start of 0, counts of 6 and 3 put the next two starts at bytes 12 and 18.
    for (size_t s = size_t(subMeshIndex) + 1; s < shared.m_SubMeshes.size(); ++s)
        shared.m_SubMeshes[s].firstByte = shared.m_SubMeshes[s - 1].firstByte + z * shared.m_SubMeshes[s - 1].indexCount;
    if ((options & kIndicesResizeOnly) != 0 || indices == nullptr)
        return;
    const bool sixteen = (options & kIndicesSource16) != 0;
    uint8_t* target = buffer.data() + subMesh.firstByte;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t value = ReadSource(indices, sixteen, i);
        // The target is a byte array, so memcpy is used instead of a typed store that would assume
        // alignment.
        if (z == 4)
            std::memcpy(target + 4 * i, &value, 4);
        else
        {
            // Nothing is lost in this cast, because SetIndicesWithOptions refuses values above
            // 0xFFFF for 16-bit meshes.
            const uint16_t low = uint16_t(value);
            std::memcpy(target + 2 * i, &low, 2);
        }
    }
}

// Zero frees all sub-meshes and indices, a smaller count cuts from the end, and a larger one
// appends empty entries. The recalculateBounds flag matters only when growing.
void Mesh::SetSubMeshCount(size_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    if (count == 0)
    {
        m_SharedData->m_IndexBuffer.clear_dealloc();
        subMeshes.clear_dealloc();
    }
    else if (count < subMeshes.size())
    {
        // The buffer is cut where the first dropped sub-mesh begins, which works because
        // sub-meshes are stored in order. That start must be read before the array shrinks.
        m_SharedData->m_IndexBuffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, m_SharedData->m_IndexBuffer.size()));
        subMeshes.resize_uninitialized(count);
    }
    else if (count > subMeshes.size())
    {
        SubMesh empty;
        // All added sub-meshes begin at the end of the buffer. Once one is filled,
        // WriteSubMeshIndices moves the starts of those after it.
        empty.firstByte = uint32_t(m_SharedData->m_IndexBuffer.size());
        empty.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        while (subMeshes.size() < count)
            subMeshes.push_back(empty);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// Counts what the declared index counts would draw, with each quad counted as two triangles. A
// strip of 6 indices gives 4 triangles, 8 quad indices also give 4, and a line strip of 5 gives 4
// lines. The tests on strips keep the unsigned subtraction from wrapping on very short input.
uint64_t Mesh::GetPrimitiveCount() const
{
    uint64_t total = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        switch (subMesh.topology)
        {
            case kMeshTopologyTriangles: total += n / 3; break;
            case kMeshTopologyTriangleStrip: total += n >= 2 ? n - 2 : 0; break;
            case kMeshTopologyQuads: total += uint64_t(n / 4) * 2; break;
            case kMeshTopologyLines: total += n / 2; break;
            case kMeshTopologyLineStrip: total += n >= 1 ? n - 1 : 0; break;
            case kMeshTopologyPoints: total += n; break;
            default: break;
        }
    }
    return total;
}

// ---- Script helpers ------------------------------------------------------------------------------

Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner)
{
    // A mesh already marked with this owner is returned as it is, so repeated calls do not make
    // further copies.
    if (mesh != nullptr && mesh->GetOwnerInstanceID() == owner.GetInstanceID())
        return mesh;
    // The message does not stop the call; an instance is still produced outside play mode.
    if (!IsWorldPlaying())
        PostLogMessage("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh instead.",
                       0, "", 0, kLogModeError, owner.GetInstanceID());
    // Only a mesh with vertices in CPU memory is copied. The copy of "Cube" is named "Cube
    // Instance", and the owner id set on it makes the next call return early.
    if (mesh != nullptr && mesh->GetVertexCount() > 0 && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = CreateObjectOfType<Mesh>();
        CopySerialized(*mesh, *copy);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->SetOwnerInstanceID(owner.GetInstanceID());
        return copy;
    }
    // With nothing to copy, a passed mesh is itself reset and given to the owner; a new one is
    // created only for null.
    Mesh* taken = mesh != nullptr ? mesh : CreateObjectOfType<Mesh>();
    taken->Reset();
    taken->SetName(owner.GetName());
    taken->SetOwnerInstanceID(owner.GetInstanceID());
    taken->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return taken;
}

namespace MeshScripting
{
    const char* GetChannelScriptName(int channel) { return channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : nullptr; }

    void SetSubMeshCount(Mesh& mesh, int count)
    {
        // The test must precede the cast, since a negative int would turn into a huge size_t.
        if (count < 0)
        {
            PostLogMessage("subMeshCount can't be set to negative value", 0, "", 0, kLogModeError, 0);
            return;
        }
        mesh.SetSubMeshCount(size_t(count), true);
    }

    bool HasChannel(const Mesh& mesh, int channel)
    {
        // The range test comes first so that GetChannel is not called with a bad number. A
        // dimension of zero means the channel is absent.
        return channel >= 0 && channel < kShaderChannelCount && mesh.GetVertexData().GetChannel(channel).GetDimension() != 0;
    }

    void PrintErrorCantAccessChannel(const Mesh& mesh, int channel)
    {
        // An unknown channel has a null name, which must not reach %s, so an empty string takes
        // its place.
        PostLogMessageFormat("", 0, kLogModeError, 0, "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)",
                             GetChannelScriptName(channel) != nullptr ? GetChannelScriptName(channel) : "", mesh.GetName());
    }
}
