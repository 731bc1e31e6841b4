// The strip builder: the vertices of open lines, loops, corners and caps, the texture modes, the
// degenerate inputs, the lit vertex, the vertex-count rule and the size limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
    // Common form for both vertex layouts, so the tests can read lit and unlit strips through the
    // same fields. Build fills the normal and tangent with zeros when the strip carries no
    // lighting data.
    struct DecodedVertex
    {
        Vector3f position;
        Vector3f normal;
        Vector4f tangent;
        ColorRGBA32 color;
        Vector2f uv;
    };

    // Owns a parameter block for a test.
    struct Parameters
    {
        Parameters() : block(LineParameters::Create(kMemDefault)) {}
        ~Parameters() { block->Release(); }
        // The block is handed back with Release in the destructor. A copy would hold the same
        // pointer and release it a second time, so copying is ruled out.
        Parameters(const Parameters&) = delete;
        Parameters& operator=(const Parameters&) = delete;
        LineParameters* operator->() { return block; }
        LineParameters& operator*() { return *block; }
        LineParameters* block;
    };

    // A non-zero pattern, so that stray zeros written behind the strip show up as well as stray
    // floats. TooFewPositionsWriteNothing uses the same byte to show that memory was left alone.
    constexpr uint8_t kGuardByte = 0xA5;
    constexpr size_t kGuardBytes = 64;

    // Builds the strip into memory sized by the vertex-count rule (with guard bytes behind it that
    // must stay untouched) and decodes what was written.
    std::vector<DecodedVertex> Build(const LineParameters& parameters, const std::vector<Vector3f>& positions, bool loop,
                                     const Matrix4x4f& lineSpace = Matrix4x4f::identity, const Matrix4x4f& output = Matrix4x4f::identity)
    {
        // The count takes the positions without the closing point and learns of the loop from the
        // flag, while the builder below is given a count that already includes it.
        const uint64_t expected = LineStripVertexCount(int(positions.size()), loop, parameters);
        const uint32_t stride = LineStripVertexStride(parameters.generateLightingData);
        // The guard bytes also keep the buffer non-empty when the rule counts zero vertices, so
        // memory.data() is a real pointer in that case too.
        std::vector<uint8_t> memory(size_t(expected) * stride + kGuardBytes, kGuardByte);
        // A loop is passed with one point more than the array holds: three positions give a count
        // of 4. The last point stands for the return to the first, so the builder must take it
        // from the start of the array and not read a fourth element.
        const size_t written = BuildLineStrip(memory.data(), parameters, lineSpace, output, positions.data(), int(positions.size()) + (loop ? 1 : 0), loop);
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and so
        // compiles only in functions returning void.
        EXPECT_EQ(expected, written) << "the vertex-count rule and the builder disagree";
        // The check starts at the first byte behind the counted vertices. For two points without
        // lighting that is 4 x 24 = 96, so bytes 96 to 159 must still hold the guard value.
        for (size_t i = size_t(expected) * stride; i < memory.size(); ++i)
            EXPECT_EQ(kGuardByte, memory[i]) << "written past the counted vertices at byte " << i;

        std::vector<DecodedVertex> vertices(written);
        for (size_t i = 0; i < written; ++i)
        {
            DecodedVertex& out = vertices[i];
            if (parameters.generateLightingData)
            {
                LitLineVertex v;
                // The vertices are copied out of the byte buffer rather than read through a cast
                // pointer. This relies on the stride from LineStripVertexStride being the size of
                // the struct; otherwise every vertex after the first would decode shifted.
                std::memcpy(&v, memory.data() + i * stride, sizeof(v));
                out = {v.position, v.normal, v.tangent, v.color, v.uv};
            }
            else
            {
                LineVertex v;
                std::memcpy(&v, memory.data() + i * stride, sizeof(v));
                out = {v.position, Vector3f(0, 0, 0), Vector4f(0, 0, 0, 0), v.color, v.uv};
            }
        }
        return vertices;
    }

    bool AllFinite(const std::vector<DecodedVertex>& vertices)
    {
        for (const DecodedVertex& v : vertices)
        {
            // The colour is left out because its channels are integers and cannot hold a NaN or an
            // infinity.
            const float values[] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                                    v.tangent.x,  v.tangent.y,  v.tangent.z,  v.tangent.w, v.uv.x,    v.uv.y};
            for (float f : values)
                if (!std::isfinite(f))
                    return false;
        }
        return true;
    }

    const float kRadians160 = 160.0f * 3.14159265f / 180.0f;

    // One row of the table test. The defaults describe an open, flat line without corners or caps
    // whose texture is stretched over its whole length, so a case states only what differs from
    // that.
    struct LineStripCase
    {
        explicit LineStripCase(const char* inName) : name(inName) {}
        const char* name;
        std::vector<Vector3f> positions;
        bool loop = false;
        int alignment = kLineAlignmentTransformPlane;
        int cornerVertices = 0;
        int capVertices = 0;
        int textureMode = kLineTextureStretchWhole;
        // Has to be set by each case, since TableOfStrips compares it without condition; the
        // default of 0 would fail for a strip that has vertices.
        size_t vertexCount = 0;
        // These three lists may be shorter than the strip, because TableOfStrips walks the list
        // and not the vertices. They must not be longer, since the list index is used on the
        // vertices directly.
        std::vector<Vector2f> xy;   // expected vertex positions (x, y), empty: not checked
        std::vector<float> u;       // expected u, empty: not checked
        std::vector<float> v;       // expected v, empty: not checked
    };

    // The sharp corner: 10 along +x, then 10 back at 160 degrees. Its mitre would reach 5.76 half
    // widths out along the outer bisector; it is cut to 3 (the first segment is long).
    std::vector<Vector2f> SharpCornerMiddlePair()
    {
        // The left normals of the two segments. The second segment runs at 160 degrees, direction
        // (-0.940, 0.342), so its normal is (-0.342, -0.940).
        const Vector2f n1(0.0f, 1.0f);
        const Vector2f n2(-std::sin(kRadians160), std::cos(kRadians160));
        // The line turns left, towards its normals, so the outside of the corner lies against
        // their sum. The sum is (-0.342, 0.060); negated and normalised it gives (0.985, -0.174).
        Vector2f outer = -(n1 + n2);
        outer = outer / std::sqrt(Dot(outer, outer));
        const Vector2f p(10.0f, 0.0f);
        const float half = 0.1f;
        // The outer point comes first because the pair's first vertex lies on the right of the
        // line, like (0, -0.1) in the first pair. With a reach of 3 x 0.1 the points are about
        // (10.295, -0.052) and (9.705, 0.052).
        return {p + outer * (3.0f * half), p - outer * (3.0f * half)};
    }

    // The expected positions assume the width multiplier of 0.2 that TableOfStrips sets, hence the
    // 0.1 on either side of the line. Changing the multiplier there means changing the numbers
    // here.
    std::vector<LineStripCase> StripCases()
    {
        std::vector<LineStripCase> cases;
        {
            LineStripCase c{"two points"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
            c.vertexCount = 4;
            // Fixes the order within a pair: the vertex to the right of the direction first, with
            // v 1, then the left one with v 0. The other cases rely on this order.
            c.xy = {Vector2f(0, -0.1f), Vector2f(0, 0.1f), Vector2f(1, -0.1f), Vector2f(1, 0.1f)};
            c.u = {0, 0, 1, 1};
            c.v = {1, 0, 1, 0};
            cases.push_back(c);
        }
        {
            LineStripCase c{"collinear middle pair on the plain side vector"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
            c.vertexCount = 6;
            // With no turn at the middle point, the mitre and the plain side vector coincide, so
            // the middle pair keeps the same offset of 0.1 as the ends.
            c.xy = {Vector2f(0, -0.1f), Vector2f(0, 0.1f), Vector2f(1, -0.1f), Vector2f(1, 0.1f), Vector2f(2, -0.1f), Vector2f(2, 0.1f)};
            c.u = {0, 0, 0.5f, 0.5f, 1, 1};
            c.v = {1, 0, 1, 0, 1, 0};
            cases.push_back(c);
        }
        {
            LineStripCase c{"right-angle corner on its mitre point"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
            c.vertexCount = 6;
            // The offset edges y = -0.1 and x = 1.1 meet at (1.1, -0.1) on the outside, y = 0.1
            // and x = 0.9 at (0.9, 0.1) on the inside. The last segment runs along +y, so its
            // right-hand vertex is the one at x = 1.1.
            c.xy = {Vector2f(0, -0.1f), Vector2f(0, 0.1f), Vector2f(1.1f, -0.1f), Vector2f(0.9f, 0.1f), Vector2f(1.1f, 1), Vector2f(0.9f, 1)};
            cases.push_back(c);
        }
        {
            LineStripCase c{"sharp corner's mitre cut to three half widths"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10 + 10 * std::cos(kRadians160), 10 * std::sin(kRadians160), 0)};
            c.vertexCount = 6;
            const std::vector<Vector2f> middle = SharpCornerMiddlePair();
            // Only the first two pairs are listed; the last pair is covered by the vertex count
            // and the finite check alone.
            c.xy = {Vector2f(0, -0.1f), Vector2f(0, 0.1f), middle[0], middle[1]};
            cases.push_back(c);
        }
        {
            LineStripCase c{"loop of three: four pairs, closed, no caps"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)};
            c.loop = true;
            // Caps are asked for although the line is closed. The count stays at 2 x (3 + 1) = 8,
            // which shows that a loop ignores them.
            c.capVertices = 3;
            c.vertexCount = 8;
            // The closing segment counts towards the length: 4 + 4 + 5.657 = 13.657. The second
            // pair is therefore at 4 / 13.657 = 0.293, the third at 0.586, and the closing pair
            // reaches 1.
            c.u = {0, 0, 4 / (8 + std::sqrt(32.0f)), 4 / (8 + std::sqrt(32.0f)), 8 / (8 + std::sqrt(32.0f)), 8 / (8 + std::sqrt(32.0f)), 1, 1};
            cases.push_back(c);
        }
        {
            LineStripCase c{"loop of three with two corner vertices: 1 + 3 x 3 pairs"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)};
            c.loop = true;
            c.cornerVertices = 2;
            // All three points of a loop are corners, and each takes 2 + 1 pairs. Together with
            // the one extra pair that makes 10 pairs, or 20 vertices.
            c.vertexCount = 20;
            cases.push_back(c);
        }
        {
            LineStripCase c{"open line with round corners and caps"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)};
            c.cornerVertices = 3;
            c.capVertices = 2;
            // 2 end pairs, 4 corner pairs, two caps of 4 pairs.
            c.vertexCount = 4 + 8 + 16;
            cases.push_back(c);
        }
        {
            LineStripCase c{"repeat each segment"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)};
            c.textureMode = kLineTextureRepeatEachSegment;
            c.vertexCount = 6;
            // The second segment is twice as long as the first, yet u rises by 1 over either of
            // them; length plays no part in this mode.
            c.u = {0, 0, 1, 1, 2, 2};
            cases.push_back(c);
        }
        {
            LineStripCase c{"repeat each segment around a loop"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)};
            c.loop = true;
            c.textureMode = kLineTextureRepeatEachSegment;
            c.vertexCount = 8;
            // Around a loop the numbering begins at 1 instead of 0. The three segments, the
            // closing one included, still span 1 each, so the closing pair ends at 4.
            c.u = {1, 1, 2, 2, 3, 3, 4, 4};
            cases.push_back(c);
        }
        {
            LineStripCase c{"tile by length"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)};
            c.textureMode = kLineTextureTileByLength;
            c.vertexCount = 6;
            // Here u is the distance travelled from the start, so the points at x = 1 and x = 3
            // get 1 and 3 unscaled.
            c.u = {0, 0, 1, 1, 3, 3};
            cases.push_back(c);
        }
        {
            LineStripCase c{"stretch per segment"};
            c.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)};
            c.textureMode = kLineTextureStretchPerSegment;
            c.vertexCount = 6;
            // Two segments share the range equally, which puts the middle at 0.5 although it lies
            // at a third of the length. Stretching over the whole line would give 0.333, so this
            // case tells the two modes apart.
            c.u = {0, 0, 0.5f, 0.5f, 1, 1};
            cases.push_back(c);
        }
        {
            LineStripCase c{"repeated points take the next or the last direction"};
            // The first and last segments have no length and so no direction of their own. The
            // first pair borrows +x from the segment after it and the last from the one before,
            // which is why all pairs sit at y -0.1 and 0.1.
            c.positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0, 0)};
            c.vertexCount = 10;
            c.xy = {Vector2f(0, -0.1f), Vector2f(0, 0.1f), Vector2f(0, -0.1f), Vector2f(0, 0.1f), Vector2f(1, -0.1f),
                    Vector2f(1, 0.1f),  Vector2f(2, -0.1f), Vector2f(2, 0.1f), Vector2f(2, -0.1f), Vector2f(2, 0.1f)};
            // Repeated points add nothing to the length, which stays 2. The doubled ends therefore
            // share u 0 and u 1, and the point at x = 1 is at 0.5.
            c.u = {0, 0, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1};
            cases.push_back(c);
        }
        {
            LineStripCase c{"identical points with round corners and caps"};
            c.positions = {Vector3f(5, 5, 0), Vector3f(5, 5, 0), Vector3f(5, 5, 0)};
            c.cornerVertices = 4;
            c.capVertices = 4;
            // In order: 2 x 4 corner vertices for the one inner point, 2 x 3 for the points
            // themselves, and 4 x 4 + 8 for the two caps. Identical points are still counted in
            // full; TableOfStrips then checks that none of the 38 vertices is NaN.
            c.vertexCount = 2 * 4 * 1 + 6 + 24;
            cases.push_back(c);
        }
        {
            LineStripCase c{"facing the view: a segment along the view ray takes the previous side"};
            // The first segment lies on the ray from the origin through (1, 1, -1), so no single
            // side is perpendicular to both segment and view. There is no earlier side to reuse
            // either, and the first pair is expected to be offset along y.
            c.positions = {Vector3f(1, 1, -1), Vector3f(2, 2, -2), Vector3f(2, 3, -2)};
            c.alignment = kLineAlignmentFaceView;
            c.vertexCount = 6;
            c.xy = {Vector2f(1, 0.9f), Vector2f(1, 1.1f)};
            cases.push_back(c);
        }
        return cases;
    }

    // Compares x and y only. For flat strips TableOfStrips checks z itself; for the view-facing
    // case z is left open.
    void ExpectNear(const Vector2f& expected, const Vector3f& actual, const std::string& where)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << where;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << where;
    }

    TEST(LineStrip, TableOfStrips)
    {
        for (const LineStripCase& c : StripCases())
        {
            // Adds the case's name to failures raised below, including those inside Build, which
            // knows nothing of the table.
            SCOPED_TRACE(c.name);
            // A new block per case, so that no setting of one case carries over into the next.
            Parameters parameters;
            parameters->widthMultiplier = 0.2f;
            parameters->alignment = c.alignment;
            parameters->numCornerVertices = c.cornerVertices;
            parameters->numCapVertices = c.capVertices;
            parameters->textureMode = c.textureMode;
            const std::vector<DecodedVertex> vertices = Build(*parameters, c.positions, c.loop);
            // Fatal, because the loops below index the vertices by the lengths of the expected
            // lists. A wrong count ends the whole test, and the cases after it do not run.
            ASSERT_EQ(c.vertexCount, vertices.size());
            EXPECT_TRUE(AllFinite(vertices));
            for (size_t i = 0; i < c.xy.size(); ++i)
                ExpectNear(c.xy[i], vertices[i].position, "vertex " + std::to_string(i));
            for (size_t i = 0; i < c.u.size(); ++i)
                EXPECT_NEAR(c.u[i], vertices[i].uv.x, 1e-5f) << "u of vertex " << i;
            // Compared exactly, unlike u: the listed v values are plain 0 and 1, while u comes out
            // of summed and divided lengths.
            for (size_t i = 0; i < c.v.size(); ++i)
                EXPECT_EQ(c.v[i], vertices[i].uv.y) << "v of vertex " << i;
            // The positions of the flat cases all have z 0 and Build uses identity matrices, so
            // any other z would mean the strip left its plane.
            if (c.alignment == kLineAlignmentTransformPlane)
                for (const DecodedVertex& v : vertices)
                    EXPECT_EQ(0.0f, v.position.z);
            if (c.loop)
            {
                // The strip closes: the last pair lies where the first one does.
                const size_t n = vertices.size();
                ExpectNear(Vector2f(vertices[0].position.x, vertices[0].position.y), vertices[n - 2].position, "closing vertex");
                ExpectNear(Vector2f(vertices[1].position.x, vertices[1].position.y), vertices[n - 1].position, "closing vertex");
            }
        }
    }

    TEST(LineStrip, RoundCornersAndCapsStayOnTheirCircles)
    {
        Parameters parameters;
        parameters->widthMultiplier = 0.2f;
        parameters->numCornerVertices = 5;
        parameters->numCapVertices = 3;
        parameters->alignment = kLineAlignmentTransformPlane;
        const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)};
        const std::vector<DecodedVertex> vertices = Build(*parameters, positions, false);
        // Start cap: 5 pairs, each the end itself (v 0.5) and a rim point at half width from it.
        for (int pair = 0; pair < 5; ++pair)
        {
            int centres = 0;
            for (int i = 0; i < 2; ++i)
            {
                const DecodedVertex& v = vertices[2 * pair + i];
                // The first point is the origin, so the length of the position is already the
                // distance from the line's end.
                const float distance = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y);
                // Which vertex of the pair is the centre is not assumed. The rim lies at 0.1, far
                // beyond the threshold, so the split is clear, and the count of centres catches
                // pairs with none or with two.
                if (distance < 1e-5f)
                {
                    ++centres;
                    EXPECT_EQ(0.5f, v.uv.y);
                }
                else
                {
                    EXPECT_NEAR(0.1f, distance, 1e-5f);
                    // Round the cap v runs 0, 0.25, 0.5, 0.75, 1 over the five pairs. These
                    // quarters are exact in a float, so no tolerance is needed.
                    EXPECT_EQ(float(pair) / 4.0f, v.uv.y);
                }
            }
            EXPECT_EQ(1, centres) << "pair " << pair;
        }
        // The corner at (4, 0): 6 pairs, each a pivot and a rim point one width from it.
        const size_t cornerStart = 10 + 2;
        for (int pair = 0; pair < 6; ++pair)
        {
            const Vector3f& a = vertices[cornerStart + 2 * pair].position;
            const Vector3f& b = vertices[cornerStart + 2 * pair + 1].position;
            // The arc turns about a point on the strip's edge, not about its centre line, so the
            // distance is the whole width of 0.2 and not 0.1.
            EXPECT_NEAR(0.2f, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)), 1e-4f) << "pair " << pair;
        }
    }

    TEST(LineStrip, ColourAndWidthFollowTheirCurves)
    {
        Parameters parameters;
        parameters->widthMultiplier = 2.0f;
        const Keyframe keys[2] = {Keyframe(0.0f, 0.5f), Keyframe(1.0f, 0.25f)};
        parameters->widthCurve.Assign(keys, keys + 2);
        const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        parameters->colorGradient.SetColorKeys(colors, 2);
        parameters->alignment = kLineAlignmentTransformPlane;
        const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(20, 0, 0)};
        const std::vector<DecodedVertex> vertices = Build(*parameters, positions, false);
        ASSERT_EQ(6u, vertices.size());
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), vertices[0].color);
        // Halfway along, red and blue are both 127.5 of 255, and the expected 128 shows that the
        // conversion rounds up rather than cutting off.
        EXPECT_EQ(ColorRGBA32(128, 0, 128, 255), vertices[2].color);
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), vertices[5].color);
        // Width = curve x multiplier: 1 at the start, 0.5 at the end.
        EXPECT_NEAR(-0.5f, vertices[0].position.y, 1e-5f);
        EXPECT_NEAR(0.25f, vertices[5].position.y, 1e-5f);
        // A zero multiplier draws a strip of zero width.
        parameters->widthMultiplier = 0.0f;
        // The vertex count does not depend on the width, so Build's own checks hold here as well;
        // the two edges simply fall together on the line.
        const std::vector<DecodedVertex> flat = Build(*parameters, positions, false);
        EXPECT_TRUE(AllFinite(flat));
        for (const DecodedVertex& v : flat)
            EXPECT_EQ(0.0f, v.position.y);
    }

    TEST(LineStrip, MatricesTakePointsIntoLineSpaceAndVerticesBackOut)
    {
        // A camera at (0, 0, 10) looking down -z: the strip of a line along x faces it, spanning y.
        Parameters parameters;
        parameters->widthMultiplier = 0.2f;
        Matrix4x4f view;
        // The view matrix moves the points to z = -10, in front of an eye at the origin, and the
        // output matrix moves the vertices back to z = 0. Without the second step the expected z
        // of 0 would come out as -10.
        view.SetTranslate(Vector3f(0, 0, -10));
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTranslate(Vector3f(0, 0, 10));
        const std::vector<Vector3f> positions = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0)};
        const std::vector<DecodedVertex> vertices = Build(*parameters, positions, false, view, cameraToWorld);
        ASSERT_EQ(4u, vertices.size());
        const Vector3f expected[4] = {Vector3f(-1, -0.1f, 0), Vector3f(-1, 0.1f, 0), Vector3f(1, -0.1f, 0), Vector3f(1, 0.1f, 0)};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(expected[i].x, vertices[i].position.x, 1e-5f) << i;
            EXPECT_NEAR(expected[i].y, vertices[i].position.y, 1e-5f) << i;
            EXPECT_NEAR(expected[i].z, vertices[i].position.z, 1e-5f) << i;
        }
    }

    TEST(LineStrip, LightingDataGivesFiftyTwoByteVerticesWithNormalAndTangent)
    {
        Parameters parameters;
        parameters->widthMultiplier = 0.2f;
        parameters->alignment = kLineAlignmentTransformPlane;
        parameters->generateLightingData = true;
        parameters->numCornerVertices = 2;
        const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
        const std::vector<DecodedVertex> vertices = Build(*parameters, positions, false);
        // Uses the overload that takes corner and cap counts, while Build uses the one that takes
        // the parameter block, so both must agree: 2 x 2 x 1 + 2 x 3 = 10.
        ASSERT_EQ(LineStripVertexCount(3, false, 2, 0), vertices.size());
        // 12 bytes of position, 12 of normal, 16 of tangent, 4 of colour and 8 of uv.
        EXPECT_EQ(52u, LineStripVertexStride(true));
        EXPECT_TRUE(AllFinite(vertices));
        // An end pair: normal along the output's z axis, tangent = x axis x d.y - y axis x d.x with
        // d = (0, 1), w 1.
        EXPECT_EQ(Vector3f(0, 0, 1), vertices[0].normal);
        EXPECT_EQ(1.0f, vertices[0].tangent.x);
        EXPECT_EQ(0.0f, vertices[0].tangent.y);
        EXPECT_EQ(1.0f, vertices[0].tangent.w);
        // A round-corner pair's tangent comes from the vector between its two vertices.
        const DecodedVertex& a = vertices[2];
        const DecodedVertex& b = vertices[3];
        const Vector2f between(b.position.x - a.position.x, b.position.y - a.position.y);
        // The tangent is the vector between the vertices turned by a quarter, (y, -x), and it is
        // not normalised: with a width of 0.2 it is about 0.2 long, whereas the end pair's has
        // length 1.
        EXPECT_NEAR(between.y, a.tangent.x, 1e-5f);
        EXPECT_NEAR(-between.x, a.tangent.y, 1e-5f);
        // The positions and uv match the unlit strip's.
        parameters->generateLightingData = false;
        const std::vector<DecodedVertex> unlit = Build(*parameters, positions, false);
        ASSERT_EQ(unlit.size(), vertices.size());
        for (size_t i = 0; i < unlit.size(); ++i)
        {
            // Exact comparison: lighting data may add fields to a vertex but must not alter the
            // arithmetic behind its position, u or colour.
            EXPECT_EQ(unlit[i].position, vertices[i].position) << i;
            EXPECT_EQ(unlit[i].uv.x, vertices[i].uv.x) << i;
            EXPECT_EQ(unlit[i].color, vertices[i].color) << i;
        }
    }

    TEST(LineStrip, TooFewPositionsWriteNothing)
    {
        Parameters parameters;
        uint8_t memory[64];
        std::memset(memory, kGuardByte, sizeof(memory));
        const Vector3f one(1, 2, 3);
        EXPECT_EQ(0u, BuildLineStrip(memory, *parameters, Matrix4x4f::identity, Matrix4x4f::identity, &one, 1, false));
        // A loop of a single point, passed with its closing point as a count of 2. The call has to
        // give up before it looks for a second position, since only one exists.
        EXPECT_EQ(0u, BuildLineStrip(memory, *parameters, Matrix4x4f::identity, Matrix4x4f::identity, &one, 2, true));
        EXPECT_EQ(kGuardByte, memory[0]);
        // Too few positions must be caught before the formula is applied. For one position with 5
        // corners and 5 caps it would give -10 + 2 + 28 = 20, and for the empty loop in the next
        // check 2.
        EXPECT_EQ(0u, LineStripVertexCount(1, false, 5, 5));
        EXPECT_EQ(0u, LineStripVertexCount(0, true, 0, 0));
    }

    TEST(LineStrip, GeometryStepsForParticleTrails)
    {
        // The steps alone: points through the matrix, segment lengths, total and unit sides.
        LineStripWorkspace workspace(3, false, kLineAlignmentFaceView, 0, 0);
        const Vector3f points[3] = {Vector3f(0, 0, -5), Vector3f(3, 0, -5), Vector3f(3, 4, -5)};
        float total = 0.0f;
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(0, 0, -1));
        BuildLineStrip(workspace, &total, shift, points, 0.1f);
        EXPECT_EQ(3, workspace.pointCount);
        EXPECT_FLOAT_EQ(7.0f, total);
        EXPECT_EQ(3.0f, workspace.points[2].x);
        EXPECT_EQ(4.0f, workspace.points[2].y);
        // The matrix moves -5 to -6, so the workspace holds transformed points and not the input.
        // The lengths 3 and 4 are unaffected by a translation.
        EXPECT_EQ(-6.0f, workspace.points[2].z);
        EXPECT_EQ(1.0f, workspace.points[2].w);
        // An entry holds the length of the segment that ends at that point, so the first point of
        // an open line has 0 and the entries sum to the total of 7.
        EXPECT_EQ(0.0f, workspace.lengths[0]);
        EXPECT_FLOAT_EQ(3.0f, workspace.lengths[1]);
        EXPECT_FLOAT_EQ(4.0f, workspace.lengths[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(1.0f, Dot(workspace.sides[k], workspace.sides[k]), 1e-5f) << k;

        // Two identical points: a total of at least 1e-6 and no NaN.
        LineStripWorkspace still(2, false, kLineAlignmentFaceView, 0, 0);
        const Vector3f same[2] = {Vector3f(1, 1, -5), Vector3f(1, 1, -5)};
        BuildLineStrip(still, &total, Matrix4x4f::identity, same, 0.1f);
        // Without this floor, dividing a running length of 0 by a total of 0 would give NaN. The
        // comparison is exact because the floor itself is the result.
        EXPECT_EQ(1e-6f, total);
        EXPECT_TRUE(std::isfinite(still.sides[0].x) && std::isfinite(still.sides[1].y));
    }

    TEST(LineStrip, VertexCountRuleAndSizeLimit)
    {
        // n positions, loop L, C corners, K caps: 2C(n + 2L - 2) + 2(n + L) + (4K + 8 open with caps).
        struct
        {
            int n;
            bool loop;
            int corners;
            int caps;
            uint64_t vertices;
        } const cases[] = {
            {2, false, 0, 0, 4}, {3, true, 0, 0, 8}, {3, false, 0, 0, 6}, {5, true, 2, 0, 2 * (1 + 5 * 3)}, {4, false, 3, 1, 2 * 3 * 2 + 8 + 12},
            {4, true, -7, 9, 10}, {2, false, 0, -1, 4},
        };
        // The fifth row works out as 2 x 3 x 2 = 12 for corners, 8 for points and 12 for caps. The
        // last two rows show that negative counts act as zero: the loop with -7 corners and 9 caps
        // keeps its 2 x 5 = 10.
        for (const auto& c : cases)
            EXPECT_EQ(c.vertices, LineStripVertexCount(c.n, c.loop, c.corners, c.caps)) << c.n << " " << c.loop << " " << c.corners << " " << c.caps;

        // The largest strips within 100 MiB draw; one vertex more is refused with the warning.
        const uint64_t unlitMost = kMaxLineStripBytes / 24;
        const uint64_t litMost = kMaxLineStripBytes / 52;
        GraphicsLogCapture log;
        EXPECT_TRUE(CheckLineStripSize(unlitMost, false, 7));
        EXPECT_TRUE(CheckLineStripSize(litMost, true, 7));
        // Checked between the accepted and the refused calls, so that a warning for a strip within
        // the limit cannot hide among the two expected below.
        EXPECT_EQ("", log.Text());
        EXPECT_FALSE(CheckLineStripSize(unlitMost + 1, false, 7));
        EXPECT_FALSE(CheckLineStripSize(litMost + 1, true, 7));
        EXPECT_EQ(2, log.Count("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count."));

        // 90 corner vertices on many positions: refused by the count, before any memory is sized.
        const uint64_t huge = LineStripVertexCount(300000, false, 90, 0);
        EXPECT_GT(huge * 24, kMaxLineStripBytes);
        EXPECT_FALSE(CheckLineStripSize(huge, false, 7));
    }
}
