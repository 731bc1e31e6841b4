/*
 * Turns a list of positions into the vertices of a ribbon, written as pairs across its width. The
 * workspace build comes first: it transforms the positions into line space and derives segment
 * lengths, a side vector per segment and a corner vector per inner point. The output build then
 * walks those arrays, evaluates width and colour along the line, and emits end pairs, caps and
 * corners through PairWriter. LineStripVertexCount predicts that output without building it, so a
 * change to what is emitted has to be made in both places.
 */
#include "Runtime/Graphics/LineStrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    constexpr float kPi = 3.14159265358979323846f;
    // Squared four-component length below which a segment has no direction of its own.
    constexpr float kDegenerateLengthSq = 1e-6f;
    // Floor for the line's total length, which is a divisor when the distance along the line is
    // turned into a parameter.
    constexpr float kMinTotalLength = 1e-6f;
    // Stands in for the infinite slope of a vertical edge when corners are computed.
    constexpr float kMaxSlope = 1e5f;

    // Rounds up to a multiple of 16: 20 becomes 32, while 0 and 16 stay.
    size_t AlignUp(size_t value) { return (value + 15) & ~size_t(15); }

    inline float Length4(const Vector4f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }
    inline float LengthSq4(const Vector4f& v) { return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w; }
    inline Vector4f Sub4(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }

    // v normalised; fallback when v has no usable length.
    inline Vector2f NormalizeOr(const Vector2f& v, const Vector2f& fallback)
    {
        // The negated comparison also catches NaN, and the finite test catches components so large
        // that their squares overflow.
        const float lengthSq = v.x * v.x + v.y * v.y;
        if (!(lengthSq > 1e-30f) || !std::isfinite(lengthSq))
            return fallback;
        return v / std::sqrt(lengthSq);
    }

    inline Vector2f Rotate(const Vector2f& v, float angle)
    {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
    }

    inline Vector4f TransformPoint4(const Matrix4x4f& m, const Vector3f& p)
    {
        return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                        m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
    }

    // Keeps the sign and raises the magnitude: -0.002 with 0.01 becomes -0.01, and 0 becomes 0.01.
    inline float SignedAtLeast(float c, float magnitude) { return std::copysign(std::max(std::fabs(c), magnitude), c); }

    // Writes pairs of strip vertices with one colour, u and output matrix.
    class PairWriter
    {
    public:
        // The matrix is kept by reference and must outlive the writer. The output buffer has to
        // hold all the vertices, since no bound is checked while writing.
        PairWriter(void* output, const Matrix4x4f& matrix, bool lit) : m_Cursor(static_cast<uint8_t*>(output)), m_Matrix(matrix), m_Lit(lit) {}

        void SetPoint(float z, ColorRGBA32 color, float u)
        {
            m_Z = z;
            m_Color = color;
            m_U = u;
        }

        // Two vertices; tangentSide is the 2D vector whose tangent lit vertices carry.
        void Pair(const Vector2f& a, float va, const Vector2f& b, float vb, const Vector2f& tangentSide)
        {
            Vertex(a, va, tangentSide);
            Vertex(b, vb, tangentSide);
        }

        size_t Written() const { return m_Written; }

    private:
        void Vertex(const Vector2f& xy, float v, const Vector2f& tangentSide)
        {
            const Vector3f position(xy.x, xy.y, m_Z);
            if (m_Lit)
                AppendLitLineVertex(m_Cursor, m_Matrix, position, m_Color, m_U, tangentSide, v);
            else
                AppendLineVertex(m_Cursor, m_Matrix, position, m_Color, m_U, v);
            ++m_Written;
        }

        uint8_t* m_Cursor;
        const Matrix4x4f& m_Matrix;
        bool m_Lit;
        float m_Z = 0.0f;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
        float m_U = 0.0f;
        size_t m_Written = 0;
    };

    // K + 2 pairs swept from the +d side round to the -d side of the end point.
    void WriteCap(PairWriter& writer, const Vector2f& p, float pz, const Vector2f& d, float half, int capVertices, int endIndex)
    {
        // The end and the sign of z decide the sense of the sweep, and the order within a pair
        // changes along with it. With 2 cap vertices the angles are 0, 60, 120 and 180 degrees in
        // size, and v runs 0, 1/3, 2/3, 1 along the rim while the centre stays at 0.5.
        const bool positive = endIndex == (pz > 0.0f ? 1 : 0);
        const float step = (positive ? kPi : -kPi) / float(capVertices + 1);
        for (int i = 0; i <= capVertices + 1; ++i)
        {
            const Vector2f rim = p + half * Rotate(d, float(i) * step);
            const float vc = float(i) / float(capVertices + 1);
            if (positive)
                writer.Pair(rim, vc, p, 0.5f, d);
            else
                writer.Pair(p, 0.5f, rim, vc, d);
        }
    }
}

uint64_t LineStripVertexCount(int positionCount, bool loop, int numCornerVertices, int numCapVertices)
{
    if (positionCount < 2)
        return 0;
    // Widened to 64 bits before multiplying, so large counts do not overflow an int.
    const uint64_t n = uint64_t(positionCount);
    const uint64_t l = loop ? 1 : 0;
    const uint64_t c = uint64_t(std::max(numCornerVertices, 0));
    const uint64_t caps = !loop && numCapVertices >= 1 ? 4 * uint64_t(numCapVertices) + 8 : 0;
    // An open line of 4 positions with 2 corner and 3 cap vertices gives 8 + 8 + 20 = 36: two end
    // pairs, two inner points of 3 pairs each, and two caps of 5 pairs. The same 4 positions as a
    // loop with 2 corner vertices give 16 + 10 = 26, as the closing point is written twice and the
    // first time as a single pair.
    return 2 * c * (n + 2 * l - 2) + 2 * (n + l) + caps;
}

uint64_t LineStripVertexCount(int positionCount, bool loop, const LineParameters& parameters)
{
    return LineStripVertexCount(positionCount, loop, parameters.numCornerVertices, parameters.numCapVertices);
}

bool CheckLineStripSize(uint64_t vertexCount, bool lightingData, int instanceID)
{
    if (vertexCount * LineStripVertexStride(lightingData) <= kMaxLineStripBytes)
        return true;
    WarningStringObject("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count.", instanceID);
    return false;
}

// A loop gets three extra working points, so that its first and closing points have neighbours on
// both sides like an inner point: positions A B C are laid out as C A B C A B. The five arrays
// share one block that the destructor frees, each part rounded up to 16 bytes so the next one
// starts aligned.
LineStripWorkspace::LineStripWorkspace(int inPositionCount, bool inLoop, int inAlignment, int inNumCornerVertices, int inNumCapVertices)
    : positionCount(std::max(inPositionCount, 0)),
      pointCount(inLoop ? std::max(inPositionCount, 0) + 3 : std::max(inPositionCount, 0)),
      numCornerVertices(inNumCornerVertices),
      numCapVertices(inNumCapVertices),
      alignment(inAlignment),
      loop(inLoop)
{
    const size_t n = size_t(pointCount);
    // Corners exist between two segments, so two points or fewer have none.
    const size_t cornerCount = n > 2 ? n - 2 : 0;
    const size_t pointsBytes = AlignUp(n * sizeof(Vector4f));
    const size_t floatBytes = AlignUp(n * sizeof(float));
    const size_t sideBytes = AlignUp(n * sizeof(Vector2f));
    const size_t cornerBytes = AlignUp(cornerCount * sizeof(Vector2f));
    const size_t total = pointsBytes + 2 * floatBytes + sideBytes + cornerBytes;
    // At least 16 bytes are requested, so an empty workspace also owns a block to free.
    m_Block = VELTO_MALLOC_ALIGNED(kMemTempAlloc, std::max<size_t>(total, 16), 16);
    uint8_t* cursor = static_cast<uint8_t*>(m_Block);
    points = reinterpret_cast<Vector4f*>(cursor);
    cursor += pointsBytes;
    lengths = reinterpret_cast<float*>(cursor);
    cursor += floatBytes;
    lengths2D = reinterpret_cast<float*>(cursor);
    cursor += floatBytes;
    sides = reinterpret_cast<Vector2f*>(cursor);
    cursor += sideBytes;
    corners = reinterpret_cast<Vector2f*>(cursor);
}

LineStripWorkspace::~LineStripWorkspace()
{
    VELTO_FREE(kMemTempAlloc, m_Block);
}

void BuildLineStrip(LineStripWorkspace& ws, float* outTotalLength, const Matrix4x4f& lineSpace, const Vector3f* positions, float widthMultiplier)
{
    const int n = ws.positionCount;
    const int count = ws.pointCount;
    Vector4f* w = ws.points;

    // Working points.
    if (ws.loop)
    {
        for (int i = 0; i < n; ++i)
            w[i + 1] = TransformPoint4(lineSpace, positions[i]);
        if (n > 0)
        {
            // The order matters for a loop of one position: w[n + 2] is then w[3] and copies w[2],
            // which the line before has just filled.
            w[0] = w[n];
            w[n + 1] = w[1];
            w[n + 2] = w[2];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            w[i] = TransformPoint4(lineSpace, positions[i]);
    }

    if (count < 2)
    {
        // With no segment to measure, the arrays get neutral values, and the total gets its floor
        // so that a caller can divide by it.
        for (int k = 0; k < count; ++k)
        {
            ws.lengths[k] = 0.0f;
            ws.lengths2D[k] = 0.0f;
            ws.sides[k] = Vector2f(0.0f, 1.0f);
        }
        if (outTotalLength != nullptr)
            *outTotalLength = kMinTotalLength;
        return;
    }

    // Segments and side vectors.
    const float twiceWidth = 2.0f * widthMultiplier;
    float total = 0.0f;
    // The last direction that was long enough to use; it starts along x for a line whose points
    // all coincide.
    Vector4f accepted(1.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < count; ++k)
    {
        // Entry k describes the segment from point k - 1 to point k. Entry 0 has no such segment
        // and repeats the first one.
        const int a = std::max(k, 1);
        Vector4f j = Sub4(w[a - 1], w[a]);
        const float length = Length4(j);
        float stored = length;
        // Repeated segments must not count towards the length. In C A B C A B, entries 0 and 1 are
        // the lead-in and the last entry is A to B again, which leaves A to B, B to C and C to A
        // once each.
        if (k == 0 || (ws.loop && (k == 1 || k == count - 1)))
            stored = 0.0f;
        ws.lengths[k] = stored;
        total += stored;

        const float length2D = std::sqrt(j.x * j.x + j.y * j.y);
        // A zero width makes every segment long: its mitres and side vectors stay unchanged.
        ws.lengths2D[k] = twiceWidth > 0.0f ? length2D / twiceWidth : (length2D > 0.0f ? INFINITY : 0.0f);

        if (LengthSq4(j) < kDegenerateLengthSq)
        {
            // A segment too short to have a direction borrows the next one's, and failing that the
            // last accepted one, so duplicate positions do not break the ribbon.
            if (a < count - 1)
                j = Sub4(w[a], w[a + 1]);
            if (LengthSq4(j) < kDegenerateLengthSq)
                j = accepted;
            else
                accepted = j;
        }
        else
            accepted = j;

        Vector2f side;
        if (ws.alignment == kLineAlignmentFaceView)
        {
            // The side is the x and y of the cross product of the point's view position and the
            // segment, so it is perpendicular to both. The minimum of 0.01 keeps the product from
            // vanishing for a point at the eye.
            const Vector4f& p = w[k];
            const float rx = SignedAtLeast(p.x, 0.01f);
            const float ry = SignedAtLeast(p.y, 0.01f);
            const float rz = SignedAtLeast(p.z, 0.01f);
            side = Vector2f(j.z * ry - j.y * rz, j.x * rz - j.z * rx);
        }
        else
            side = Vector2f(j.y, -j.x);
        // A segment along the view ray (or along the plane's normal) has no side of its own: it
        // takes the previous segment's.
        ws.sides[k] = NormalizeOr(side, k > 0 ? ws.sides[k - 1] : Vector2f(0.0f, 1.0f));

        // Segments shorter than twice the width draw the sides at both ends towards their mean, so
        // that wide corners close together do not fold over. The modified side is also what the
        // next segment starts from.
        if (k >= 1 && length < twiceWidth && (!ws.loop || k < count - 2))
        {
            // With width 1 and a flat length of 1.5, lengths2D is 0.75 and f is 0.5, so both sides
            // move halfway to the mean. At length 1 or less f is 0 and they become equal; near
            // length 2 f approaches 1, which meets the untouched longer segments without a jump.
            const float f = std::max(2.0f * ws.lengths2D[k] - 1.0f, 0.0f);
            const Vector2f previous = ws.sides[k - 1];
            const Vector2f current = ws.sides[k];
            const Vector2f m = (previous + current) * 0.5f;
            ws.sides[k - 1] = NormalizeOr(m + f * (previous - m), previous);
            ws.sides[k] = NormalizeOr(m + f * (current - m), current);
        }
    }

    // Corner vectors.
    for (int c = 0; c + 2 < count; ++c)
    {
        const Vector2f s = ws.sides[c + 1];
        const Vector2f q = ws.sides[c + 2];
        // The corner vector may be 1 to 3 half-widths long, which keeps a sharp turn from throwing
        // out a long spike.
        const float limit = std::max(1.0f, 3.0f * std::clamp(ws.lengths2D[c], 0.0f, 1.0f));
        // The slope of the edge, which runs at right angles to its side vector. A side with y of 0
        // divides to infinity and is clamped.
        const float k1 = std::clamp(-s.x / s.y, -kMaxSlope, kMaxSlope);
        const float k2 = std::clamp(-q.x / q.y, -kMaxSlope, kMaxSlope);
        Vector2f h;
        if (std::fabs(k1 - k2) < 1e-5f)
            h = -s;
        else
        {
            // Each edge is a line through the negated side vector, and the mitre is where the two
            // cross. Sides (0, 1) and (1, 0) give slopes 0 and -100000 and a crossing close to
            // (-1, -1), the outer corner of a right-angled turn.
            const float b1 = -s.y + k1 * s.x;
            const float b2 = -q.y + k2 * q.x;
            const float x = (b2 - b1) / (k1 - k2);
            const Vector2f mitre(x, b1 + k1 * x);
            const Vector2f dq = q - s;
            const Vector2f sq = q + s;
            // Fades the mitre out where the crossing is ill-defined, when the sides are nearly
            // equal or nearly opposite. At blend 0 the result is -s, the plain edge; a squared
            // difference of 0.02 or more on both tests gives the full mitre.
            const float blend = std::min(std::clamp(50.0f * Dot(dq, dq), 0.0f, 1.0f), std::clamp(50.0f * Dot(sq, sq), 0.0f, 1.0f));
            h = (s + mitre) * blend - s;
        }
        const float lengthSq = Dot(h, h);
        if (lengthSq > limit * limit)
            h = h * (limit / std::sqrt(lengthSq));
        ws.corners[c] = h;
    }

    if (outTotalLength != nullptr)
        *outTotalLength = std::max(total, kMinTotalLength);
}

size_t BuildLineStrip(void* output, const LineParameters& parameters, const Matrix4x4f& lineSpace, const Matrix4x4f& outputMatrix, const Vector3f* points,
                      int pointCount, bool loop)
{
    // For a loop, the point list is expected to end with its first point repeated; that entry is
    // not read, because the workspace closes the loop itself.
    const int positionCount = loop ? pointCount - 1 : pointCount;
    if (output == nullptr || points == nullptr || positionCount < 2)
        return 0;

    LineStripWorkspace ws(positionCount, loop, parameters.alignment, parameters.numCornerVertices, parameters.numCapVertices);
    float total = 0.0f;
    BuildLineStrip(ws, &total, lineSpace, points, parameters.widthMultiplier);

    const int count = ws.pointCount;
    const int first = loop ? 1 : 0;
    // A loop runs from the first position to its copy after the last one, and the padding points
    // outside that range are not emitted.
    const int last = loop ? positionCount + 1 : positionCount - 1;
    const int cornerVertices = parameters.numCornerVertices;
    const int capVertices = parameters.numCapVertices;
    const int textureMode = parameters.textureMode;
    const bool perSegment = textureMode == kLineTextureStretchPerSegment || textureMode == kLineTextureRepeatEachSegment;

    // Each job evaluates with caches of its own: the block may be read by several jobs at once.
    AnimationCurve::Cache widthCache;
    const GradientEvaluate4Function evaluateColors = GetGradientEvaluate4Function();
    PairWriter writer(output, outputMatrix, parameters.generateLightingData);

    float accumulated = 0.0f;
    for (int batchStart = first; batchStart <= last; batchStart += 4)
    {
        // Parameters and colours of up to four points at once.
        float ts[4];
        float us[4];
        ColorRGBA32 colors[4];
        const int batchCount = std::min(4, last - batchStart + 1);
        for (int i = 0; i < 4; ++i)
        {
            const int k = batchStart + std::min(i, batchCount - 1);
            float t;
            // Colours are evaluated four at a time, so a short last batch repeats its last
            // parameter to fill the lanes. The accumulated length is left alone, and the extra
            // colours are not used.
            if (i >= batchCount)
                t = ts[batchCount - 1];
            else if (perSegment)
                t = float(k) / float(count - 1);
            else
            {
                accumulated += ws.lengths[k];
                t = accumulated / total;
            }
            // Tiling by length gives u as the distance in line space, and repeating per segment
            // gives the point's index. The clamp below applies to the curve and gradient
            // parameter, not to u.
            if (textureMode == kLineTextureTileByLength)
                us[i] = total * t;
            else if (textureMode == kLineTextureRepeatEachSegment)
                us[i] = float(count - 1) * t;
            else
                us[i] = t;
            ts[i] = std::clamp(t, 0.0f, 1.0f);
        }
        evaluateColors(parameters.colorGradient, ts, colors);

        for (int i = 0; i < batchCount; ++i)
        {
            const int k = batchStart + i;
            const float half = parameters.widthCurve.Evaluate(ts[i], &widthCache) * parameters.widthMultiplier * 0.5f;
            const Vector4f& w = ws.points[k];
            const Vector2f p(w.x, w.y);
            // The side of the segment that leaves the point; the last point of an open line has
            // none and takes the one that arrives.
            const Vector2f d = ws.sides[std::min(count - 1, k + 1)];
            writer.SetPoint(w.z, colors[i], us[i]);

            if (!loop && (k == 0 || k == count - 1))
            {
                // The start cap goes before its end pair and the end cap after its own, so the
                // strip stays continuous from one end to the other.
                if (k == 0 && capVertices > 0)
                    WriteCap(writer, p, w.z, d, half, capVertices, 0);
                writer.Pair(p - half * d, 1.0f, p + half * d, 0.0f, d);
                if (k == count - 1 && capVertices > 0)
                    WriteCap(writer, p, w.z, d, half, capVertices, 1);
            }
            else if (cornerVertices <= 0)
            {
                const Vector2f corner = ws.corners[k - 1];
                writer.Pair(p + half * corner, 1.0f, p - half * corner, 0.0f, d);
            }
            else
            {
                float turn = std::atan2(ws.sides[k + 1].y, ws.sides[k + 1].x) - std::atan2(ws.sides[k].y, ws.sides[k].x);
                // Brings the turn into the half circle on either side of zero: from 170 to -170
                // degrees the difference is -340, which becomes 20.
                if (turn > kPi)
                    turn -= 2.0f * kPi;
                else if (turn < -kPi)
                    turn += 2.0f * kPi;
                // Selects the inner side of the bend, where the pivot sits; a positive z reverses
                // the choice.
                float sign = turn >= 0.0f ? -1.0f : 1.0f;
                if (w.z > 0.0f)
                    sign = -sign;
                const Vector2f pivot = p + (sign * half) * ws.corners[k - 1];
                // The closing copy of a loop's first point draws the full corner, so the first
                // visit writes just the last step, where the outgoing segment begins.
                const int firstStep = loop && k == 1 ? cornerVertices : 0;
                for (int j = firstStep; j <= cornerVertices; ++j)
                {
                    // The outer edge swings round the pivot at full width. A turn of 90 degrees
                    // with 2 corner vertices gives steps at 0, 45 and 90 degrees.
                    const Vector2f rim = pivot + (sign * 2.0f * half) * Rotate(ws.sides[k], float(j) * turn / float(cornerVertices));
                    // The vertex on the negative side comes first with v of 1, as in the end
                    // pairs; swapping the two here would twist the ribbon at the bend.
                    if (sign * half < 0.0f)
                        writer.Pair(rim, 1.0f, pivot, 0.0f, pivot - rim);
                    else
                        writer.Pair(pivot, 1.0f, rim, 0.0f, rim - pivot);
                }
            }
        }
    }
    return writer.Written();
}

void AppendLineVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, float v)
{
    LineVertex vertex;
    vertex.position = matrix.MultiplyPoint3(position);
    vertex.color = color;
    vertex.uv = Vector2f(u, v);
    // Copying bytes puts no alignment demand on the output position, and the advanced cursor is
    // handed back through the reference.
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}

void AppendLitLineVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, const Vector2f& side, float v)
{
    LitLineVertex vertex;
    vertex.position = matrix.MultiplyPoint3(position);
    vertex.normal = matrix.GetAxisZ();
    // A quarter turn of the side within the matrix's plane, which gives the direction along the
    // line: side (0, 1) yields the x axis.
    const Vector3f tangent = matrix.GetAxisX() * side.y - matrix.GetAxisY() * side.x;
    vertex.tangent = Vector4f(tangent, 1.0f);
    vertex.color = color;
    vertex.uv = Vector2f(u, v);
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}
