#pragma once
// The strip builder of lines and trails: a polyline becomes one triangle strip of vertex pairs
// around it, written straight into the caller's memory (a dynamic vertex buffer chunk). Lines and
// trails build whole strips from their parameters; particle trails run only the geometry steps
// (working points, segment lengths, side and corner vectors) and write their own vertices.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class LineParameters;

// The vertex written without lighting data (24 bytes).
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24, "tightly packed line vertex");

// The vertex written with lighting data (52 bytes): the tangent's w is 1.
struct LitLineVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LitLineVertex) == 52, "tightly packed lit line vertex");

inline constexpr uint32_t kLineVertexStride = sizeof(LineVertex);
inline constexpr uint32_t kLitLineVertexStride = sizeof(LitLineVertex);

// A line renderer's strip may take at most this many bytes (exactly this many is allowed).
inline constexpr uint64_t kMaxLineStripBytes = 100ull * 1024 * 1024;

// Vertices of the strip of positionCount positions: a pair per point, C + 1 pairs per rounded
// corner (C = max(numCornerVertices, 0)) and K + 2 pairs per rounded cap (an open line with
// K = numCapVertices >= 1 only); a loop adds the closing point and has no caps.
uint64_t LineStripVertexCount(int positionCount, bool loop, int numCornerVertices, int numCapVertices);
// The same for the strip of these parameters.
uint64_t LineStripVertexCount(int positionCount, bool loop, const LineParameters& parameters);
inline uint32_t LineStripVertexStride(bool lightingData) { return lightingData ? kLitLineVertexStride : kLineVertexStride; }

// True when the strip may be drawn; above kMaxLineStripBytes it logs "Attempting to render too many
// vertices in a LineRenderer. Reduce position count, or corner vertex count." as a warning on the
// renderer's instance id and answers false.
[[nodiscard]] bool CheckLineStripSize(uint64_t vertexCount, bool lightingData, int instanceID);

// The working arrays of one strip, from one temporary block that lives as long as the workspace.
// N working points: the positions, or for a loop positions + 3 (the last position before the first
// and the first two after the last, so that every emitted point has both neighbours).
class LineStripWorkspace
{
public:
    // positionCount is the number of positions (without a loop's repeated one).
    LineStripWorkspace(int positionCount, bool loop, int alignment, int numCornerVertices, int numCapVertices);
    ~LineStripWorkspace();
    LineStripWorkspace(const LineStripWorkspace&) = delete;
    LineStripWorkspace& operator=(const LineStripWorkspace&) = delete;

    int positionCount;
    int pointCount;  // N
    int numCornerVertices;
    int numCapVertices;
    int alignment;   // LineAlignment
    bool loop;

    Vector4f* points;    // N: the positions in line space, all four components
    float* lengths;      // N: length of the segment arriving at each point (0 where none)
    float* lengths2D;    // N: its XY length over twice the width multiplier
    Vector2f* sides;     // N: unit side vector of the segment arriving at each point
    Vector2f* corners;   // N - 2: offset of each inner point's pair, in half widths

private:
    void* m_Block;
};

// The geometry steps for the workspace's positions (positionCount points of 3 floats): each point
// times lineSpace, the segment lengths and their total (raised to at least 1e-6), the side vectors
// (normalised 2D, in line space's XY plane) and the corner vectors. widthMultiplier is the
// reference width that shortens side vectors of short segments and limits mitres.
void BuildLineStrip(LineStripWorkspace& workspace, float* outTotalLength, const Matrix4x4f& lineSpace, const Vector3f* points, float widthMultiplier);

// The whole strip of one line or trail into output, which the caller sized by LineStripVertexCount
// (times the stride of parameters.generateLightingData). Points enter through lineSpace, vertices
// leave through outputMatrix. pointCount is the number of positions, plus one for a loop. Answers
// the number of vertices written; fewer than two positions write nothing.
size_t BuildLineStrip(void* output, const LineParameters& parameters, const Matrix4x4f& lineSpace, const Matrix4x4f& outputMatrix, const Vector3f* points,
                      int pointCount, bool loop);

// One unlit vertex at matrix x (position, 1); advances the cursor by 24 bytes.
void AppendLineVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, float v);
// One lit vertex: matrix x (position, 1), the matrix's third column as normal and
// matrix x (side.y, -side.x, 0) as tangent (w 1); advances the cursor by 52 bytes.
void AppendLitLineVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, const Vector2f& side, float v);
