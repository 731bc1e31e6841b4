/*
 * Checks the sprite outline code from the bottom up: coverage grids made from alpha, distances,
 * tracing, simplification and thinning, then the whole generator on small textures. The lower
 * tests hand pixels or paths straight to the free functions, while the fixture tests build a
 * texture with MakeTexture and send it through Run into a Generated, which collects outlines,
 * mesh, bounds and texture-coordinate transform. Images are described as alpha functions of the
 * texel position, and winding is read from the sign of TwiceArea. Outline points are texels
 * relative to the pivot, bounds are texels from the crop's corner, and mesh positions are world
 * units, so expectations convert between the three.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/2D/SpriteOutline.h"
#include "Runtime/2D/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class SpriteOutlineTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // MakeTexture creates Texture2D objects by type, so their implementations are supplied in
        // this hook.
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };

    // The messages logged while it lives.
    class LogCapture
    {
    public:
        // Registers this object's address as the callback's user data. Messages logged before
        // construction are therefore missed, which lets a test set up its texture first and
        // capture just the run it is about.
        LogCapture()
        {
            InstallMiscLayer();  // the log hands its entries to the callbacks
            GetGlobalCallbacks().onLogEntry.Register(&LogCapture::OnLogEntry, this);
        }
        // The same function and pointer pair has to be given as at registration, otherwise the
        // callback list would keep pointing at a dead object.
        ~LogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&LogCapture::OnLogEntry, this); }
        // A copy would not be registered itself, yet its destructor would unregister an address,
        // so copying is ruled out.
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;

        std::vector<std::string> messages;

    private:
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            // The user data travels as a const pointer, but the object was registered as a
            // non-const one, so casting the const away to append is well defined.
            static_cast<LogCapture*>(const_cast<void*>(self))->messages.push_back(entry.message);
        }
    };

    using AlphaOf = std::function<uint8_t(int x, int y)>;

    // Builds tightly packed four-byte pixels, row 0 first, in which just the fourth byte carries
    // information. In a 5 wide image pixel (2, 1) has its alpha at (2 + 1 * 5) * 4 + 3 = 31.
    std::vector<uint8_t> MakePixels(int w, int h, const AlphaOf& alpha)
    {
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[(size_t(x) + size_t(y) * w) * 4 + 3] = alpha(x, y);
        return pixels;
    }

    AlphaOf Transparent() { return [](int, int) -> uint8_t { return 0; }; }
    AlphaOf Opaque() { return [](int, int) -> uint8_t { return 255; }; }
    // Opaque between the two radii (texel centres) around (cx, cy).
    AlphaOf Ring(float cx, float cy, float inner, float outer)
    {
        // Captured by value because the returned function outlives this call's parameters.
        return [=](int x, int y) -> uint8_t {
            // Adding 0.5 measures from the texel's centre. With Ring(20, 20, 8, 18) texel (20, 20)
            // is about 0.71 from the middle, inside the inner radius, and so stays clear. Both
            // radii themselves count as opaque.
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            return d >= inner && d <= outer ? 255 : 0;
        };
    }
    AlphaOf Pixel(int px, int py) { return [=](int x, int y) -> uint8_t { return x == px && y == py ? 255 : 0; }; }

    // Twice the signed area (counter-clockwise positive).
    double TwiceArea(const std::vector<Vector2f>& points)
    {
        // Sums the cross products of neighbouring points. The unit square (0, 0), (1, 0), (1, 1),
        // (0, 1) gives 0 + 1 + 1 + 0 = 2, and the reverse order gives -2. An empty list gives 0.
        double sum = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const Vector2f& a = points[i];
            // The modulo joins the last point back to the first, closing the polygon.
            const Vector2f& b = points[(i + 1) % points.size()];
            sum += double(a.x) * b.y - double(a.y) * b.x;
        }
        return sum;
    }
    std::vector<Vector2f> ToVector(const dynamic_array<Vector2f>& a) { return std::vector<Vector2f>(a.begin(), a.end()); }
    // The points in x, then y order, for comparing polygons whatever point they start from.
    std::vector<Vector2f> Sorted(std::vector<Vector2f> points)
    {
        // Sorting also hides the winding: a polygon and its reverse compare equal, so a test that
        // cares about direction has to check TwiceArea as well.
        std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        return points;
    }

    // The texel positions (x, y) of every set pixel's corners, for comparing with the grids.
    std::vector<std::pair<int, int>> SetCells(const OutlineMask& mask)
    {
        // Cells come out row by row and, within a row, by rising x. Expected lists must be written
        // in that order, since the vectors are compared element by element.
        std::vector<std::pair<int, int>> cells;
        for (int y = 0; y < mask.GetHeight(); ++y)
            for (int x = 0; x < mask.GetWidth(); ++x)
                if (mask.Get(x, y))
                    cells.push_back({x, y});
        return cells;
    }

    // Owns one reference to a mesh block, which the generator fills through the raw pointer.
    // Copying is deleted because two owners would release the same reference twice.
    struct Block
    {
        SharedMeshData* data = VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault);
        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block() { data->Release(); }

        // Copies the three floats of vertex k out of the raw channel bytes and drops z, since the
        // tests look at sprites in the plane.
        Vector2f Position(uint32_t k) const
        {
            float p[3];
            std::memcpy(p, data->m_VertexData.GetChannelPointer(kShaderChannelVertex, k), sizeof(p));
            return Vector2f(p[0], p[1]);
        }
        // Reads the index buffer as 16-bit values; i counts indices, not bytes.
        uint16_t Index(size_t i) const { return uint16_t(ReadMeshIndex(data->m_IndexBuffer.data(), kIndexFormat16, i)); }
    };

    // The result of one generator run with every output asked for.
    struct Generated
    {
        SpriteOutlineList outlines;
        Block mesh;
        // The -1 values are markers. A run that turns its input down leaves them as they are, and
        // the tests for such input compare against them.
        Rectf bounds{-1, -1, -1, -1};
        Vector4f uv{-1, -1, -1, -1};
    };

    class SpriteOutlineTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // Textures live until the test body is over, including those made in earlier turns of
            // a loop, so references from MakeTexture stay valid for the whole test.
            for (Texture2D* texture : m_Textures)
                DeleteEngineObject(texture);
        }

        // Makes a readable RGBA texture with one mip level's worth of pixels set from the alpha
        // function. The fixture owns it; callers just borrow the reference.
        Texture2D& MakeTexture(int w, int h, const AlphaOf& alpha)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            // Recorded before the initialisation is checked, so TearDown deletes the texture even
            // when that check fails.
            m_Textures.push_back(texture);
            // An EXPECT is used because the fatal ASSERT form needs a function returning void.
            EXPECT_TRUE(texture->InitTexture(w, h, kTexFormatRGBA32, 0));
            const std::vector<uint8_t> bytes = MakePixels(w, h, alpha);
            std::vector<ColorRGBA32> colors(size_t(w) * size_t(h));
            // The colour is the same everywhere and nonzero even under zero alpha, so an outline
            // that followed colour instead of alpha would cover the whole image.
            for (size_t i = 0; i < colors.size(); ++i)
                colors[i] = ColorRGBA32(200, 100, 50, bytes[i * 4 + 3]);
            texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
            return *texture;
        }

        // Tight-mesh settings (alpha tolerance 0, holes kept, sliding removal).
        static void Run(Texture2D& texture, const Rectf& rect, Generated& out, float detail = 1.0f, unsigned extrude = 0,
                        bool holes = true, bool isPolygon = false, float ppu = 100.0f, const Vector2f& offset = Vector2f(0, 0))
        {
            // The outline list is input as well as output. When it already holds outlines they are
            // triangulated as given; when it is empty the texture is traced into it.
            GenerateSpriteOutline(texture, rect, offset, 0, holes, extrude, kSpriteOutlineSlidingRemoval, isPolygon, ppu, detail,
                                  &out.outlines, out.mesh.data, &out.bounds, &out.uv);
        }

        std::vector<Texture2D*> m_Textures;
    };
}

VELTO_TEST_ENVIRONMENT(SpriteOutlineTestEnvironment);

// ---- Coverage grid ----

TEST(SpriteOutlineCoverage, GridsCoverTheCornersOfPixelsAboveTheThreshold)
{
    struct Case
    {
        const char* name;
        int w, h;
        AlphaOf alpha;
        uint8_t threshold;
        unsigned extrude;
        std::vector<std::pair<int, int>> cells;
    };
    // One covered pixel sets the four grid positions at its corners, so pixel (1, 0) sets (1, 0),
    // (2, 0), (1, 1) and (2, 1). In the threshold case that is the pixel with alpha 101: a value
    // of 100 against a threshold of 100 does not count as covered.
    const std::vector<Case> cases = {
        {"1x1 opaque", 1, 1, Opaque(), 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"alpha equal to the threshold", 2, 1, [](int x, int) -> uint8_t { return x == 0 ? 100 : 101; }, 100, 0,
         {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {"nothing covered", 3, 2, Transparent(), 0, 4, {}},
        // Grown by 1 the pixel becomes a plus (its diagonal neighbours are 2 away).
        {"one pixel grown by 1", 5, 5, Pixel(2, 2), 0, 1,
         {{2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> pixels = MakePixels(c.w, c.h, c.alpha);
        OutlineMask grid;
        ASSERT_TRUE(BuildCoverageGrid(grid, pixels.data(), c.w, c.h, c.threshold, c.extrude)) << c.name;
        // A row of w pixels has w + 1 corner columns, hence a grid one larger than the image in
        // both directions.
        EXPECT_EQ(c.w + 1, grid.GetWidth()) << c.name;
        EXPECT_EQ(c.h + 1, grid.GetHeight()) << c.name;
        EXPECT_EQ(c.cells, SetCells(grid)) << c.name;
    }
}

TEST(SpriteOutlineCoverage, CityBlockDistancesReachAroundBothWays)
{
    OutlineMask pixels;
    ASSERT_TRUE(pixels.Reset(4, 3));
    // A single pixel in the far corner makes the expected values easy to derive: (0, 0) is 3
    // columns and 2 rows away, which gives 5, and the pixel itself gives 0.
    pixels.Set(3, 2);
    dynamic_array<uint32_t> distances(kMemTempAlloc);
    ASSERT_TRUE(ComputeCityBlockDistances(pixels, distances));
    // Row 0 first; the only set pixel is in the last row's last column.
    EXPECT_EQ((std::vector<uint32_t>{5, 4, 3, 2, 4, 3, 2, 1, 3, 2, 1, 0}), std::vector<uint32_t>(distances.begin(), distances.end()));

    OutlineMask empty;
    // With no pixel set there is nothing to measure to. The 4 stored everywhere is more than the
    // largest real distance in a 2 x 2 mask, which is 2. Reusing the array also shows that it
    // shrinks from 12 entries to 4.
    ASSERT_TRUE(empty.Reset(2, 2));
    ASSERT_TRUE(ComputeCityBlockDistances(empty, distances));
    EXPECT_EQ((std::vector<uint32_t>{4, 4, 4, 4}), std::vector<uint32_t>(distances.begin(), distances.end()));

    OutlineMask none;
    // A mask of zero width can be made, but there is nothing in it to grow, so the extrusion
    // reports failure.
    ASSERT_TRUE(none.Reset(0, 3));
    EXPECT_FALSE(ExtrudeCoverage(none, 1));
    EXPECT_FALSE(none.Get(0, 0));  // outside reads clear
    none.Set(-1, 0);               // and writes do nothing
}

// ---- Tracing ----

TEST(SpriteOutlineTracing, OnePixelGrownByOneIsTheOctagonOfAreaSeven)
{
    const std::vector<uint8_t> pixels = MakePixels(3, 3, Pixel(1, 1));
    OutlineMask mask, working;
    // The two grids must start out equal. Tracing uses up the second one, so passing the same grid
    // for both roles would destroy the shape being followed.
    ASSERT_TRUE(BuildCoverageGrid(mask, pixels.data(), 3, 3, 0, 1));
    ASSERT_TRUE(BuildCoverageGrid(working, pixels.data(), 3, 3, 0, 1));
    const std::vector<TracedOutline> traced = TraceOutlines(mask, working);
    ASSERT_EQ(1u, traced.size());
    std::vector<std::pair<int, int>> cells;
    for (const TracedOutline::Cell& c : traced[0].cells)
        cells.push_back({c.x, c.y});
    // The path starts at the first set cell in row order, (1, 0), and runs counter-clockwise. The
    // four corner cells of the 4 x 4 grid are clear, so the path cuts across them diagonally.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}), cells);
    EXPECT_EQ('+', traced[0].sign);
    // The grid's outline would be a 3 x 3 square of area 9; each of the four cut corners takes
    // away a triangle of 0.5, leaving 7.
    EXPECT_FLOAT_EQ(7.0f, traced[0].area);
    // An empty working grid means that no set cell was left unvisited, so no outline was missed.
    EXPECT_TRUE(SetCells(working).empty());
}

TEST(SpriteOutlineTracing, HolesAndIslandsAlternateInDiscoveryOrder)
{
    struct Case
    {
        const char* name;
        int size;
        AlphaOf alpha;
        // Path signs are the characters '+' for an outer path and '-' for a hole, in the order the
        // paths are found.
        std::vector<int32_t> signs;
    };
    // A square frame with an island in its hole; a one-pixel hole closes when the pixels grow.
    const auto frameWithIsland = [](int x, int y) -> uint8_t {
        // Doubling keeps the distance from the centre at 14.5 in whole numbers. Columns 0 to 4 and
        // 25 to 29 reach 21 or more and form the frame, columns 11 to 18 stay at 7 or less and
        // form the island. The gap of 6 between them shrinks to 4 when both sides grow by one, so
        // the hole survives.
        const int ring = std::max(std::abs(2 * x - 29), std::abs(2 * y - 29));  // 1 at the centre, 29 at the edge
        return ring >= 21 || ring <= 7 ? 255 : 0;
    };
    // Growing by one fills the single clear pixel at (4, 4) from its neighbours, leaving one outer
    // path. The two islands are ten clear columns apart, so they remain separate.
    const std::vector<Case> cases = {
        {"frame with an island", 30, frameWithIsland, {'+', '-', '+'}},
        {"ring", 40, Ring(20, 20, 8, 18), {'+', '-'}},
        {"one-pixel hole", 9, [](int x, int y) -> uint8_t { return x == 4 && y == 4 ? 0 : 255; }, {'+'}},
        {"two islands", 20, [](int x, int y) -> uint8_t { return (x < 5 || x > 14) && y > 3 && y < 12 ? 255 : 0; }, {'+', '+'}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> pixels = MakePixels(c.size, c.size, c.alpha);
        OutlineMask mask, working;
        ASSERT_TRUE(BuildCoverageGrid(mask, pixels.data(), c.size, c.size, 0, 1));
        ASSERT_TRUE(BuildCoverageGrid(working, pixels.data(), c.size, c.size, 0, 1));
        const std::vector<TracedOutline> traced = TraceOutlines(mask, working);
        std::vector<int32_t> signs;
        for (const TracedOutline& t : traced)
        {
            signs.push_back(t.sign);
            // The cells are turned into points so that the enclosed area can be worked out
            // independently of the tracer's own figure.
            std::vector<Vector2f> points;
            for (const TracedOutline::Cell& cell : t.cells)
                points.push_back(Vector2f(float(cell.x), float(cell.y)));
            // Outer paths counter-clockwise, holes clockwise; the area kept is the enclosed one.
            EXPECT_NEAR(t.sign == '+' ? 2 * t.area : -2 * t.area, TwiceArea(points), 1e-3) << c.name;
        }
        EXPECT_EQ(c.signs, signs) << c.name;
        EXPECT_TRUE(SetCells(working).empty()) << c.name;
    }
}

// ---- Simplification ----

namespace
{
    // Builds a path as the simplifier expects it, from bare positions. The size stands for the
    // image the path belongs to and matters for clipping.
    OutlinePath MakePath(const std::vector<Vector2f>& points, int32_t sign = '+', int size = 100)
    {
        OutlinePath path;
        path.width = path.height = size;
        path.sign = sign;
        for (const Vector2f& p : points)
        {
            OutlinePoint point;
            point.x = p.x;
            point.y = p.y;
            path.points.push_back(point);
        }
        // Has to follow the loop, because the bounds are taken from the points.
        ComputeOutlineBounds(path);
        // SimplifyOutline starts from the saved points, so they must be filled even for a path
        // that has not been simplified yet.
        path.saved = path.points;
        return path;
    }
    std::vector<Vector2f> Positions(const std::vector<OutlinePoint>& points)
    {
        std::vector<Vector2f> out;
        for (const OutlinePoint& p : points)
            out.push_back(Vector2f(p.x, p.y));
        return out;
    }
}

TEST(SpriteOutlineSimplification, SlidingRemovalAlwaysRemovesOneAndStopsAtFour)
{
    // A square whose bottom and top edges bend inwards: each of the six points between the corners
    // can be cut away.
    const std::vector<Vector2f> notched = {{10, 10}, {30, 12}, {50, 13}, {70, 12}, {90, 10}, {90, 90},
                                           {70, 88}, {50, 87}, {30, 88}, {10, 90}};
    struct Case
    {
        float reduction;
        size_t points;
    };
    // Reduction 0 is a caller's detail 1, reduction 1 its detail 0.
    for (const Case& c : {Case{0.0f, 9}, Case{1.0f, 4}, Case{0.5f, 4}})
    {
        // Each case starts from the same ten points. Reduction 0 still takes one away and leaves
        // 9, while 0.5 and 1 both run down to the four corners, where removal stops.
        OutlinePath path = MakePath(notched);
        SimplifyOutline(path, kSpriteOutlineSlidingRemoval, c.reduction);
        EXPECT_EQ(c.points, path.points.size()) << c.reduction;
        // Nothing that was inside the path is uncovered: every removal only adds area.
        EXPECT_GE(TwiceArea(Positions(path.points)), TwiceArea(notched) - 1e-3) << c.reduction;
        // A second run starts again from the saved points.
        SimplifyOutline(path, kSpriteOutlineSlidingRemoval, c.reduction);
        // Had the second run carried on from the 9 points left by the first, reduction 0 would end
        // at 8.
        EXPECT_EQ(c.points, path.points.size()) << c.reduction;
    }
}

TEST(SpriteOutlineSimplification, ConvexCornersSlideOutwardsAroundThePoint)
{
    // A regular 12-gon: every point is convex, so removing one moves its neighbours out along their
    // normals until the new edge passes through it.
    std::vector<Vector2f> octagon;
    // The step is 30 degrees in radians, so twelve steps go once round a circle of radius 20 about
    // (50, 50), counter-clockwise.
    for (int i = 0; i < 12; ++i)
        octagon.push_back(Vector2f(50 + 20 * std::cos(i * 0.5235988f), 50 + 20 * std::sin(i * 0.5235988f)));
    OutlinePath path = MakePath(octagon);
    path.width = path.height = 1000;  // no clipping
    ComputeOutlineBounds(path);
    // Overrides the bounds just computed. The points span 30 to 70, and neighbours pushed outwards
    // past that range would be clipped back, which would spoil the containment check below.
    path.maxX = path.maxY = 1000;
    path.minX = path.minY = 0;
    SimplifyOutline(path, kSpriteOutlineSlidingRemoval, 0.0f);
    // Reduction 0 removes exactly one of the twelve points.
    ASSERT_EQ(11u, path.points.size());
    // The neighbours of the removed point have moved, so the result is more than the old list with
    // a gap in it.
    EXPECT_NE(octagon, Positions(path.points));
    // Every original point lies inside or on the result (non-negative turn along each edge).
    for (const Vector2f& p : octagon)
        for (size_t i = 0; i < path.points.size(); ++i)
        {
            // The cross product of the edge a to b with a to p is positive when p lies to the
            // left, which is the inner side of a counter-clockwise path. The small negative
            // allowance absorbs float rounding for points that the new edge passes through.
            const OutlinePoint& a = path.points[i];
            const OutlinePoint& b = path.points[(i + 1) % path.points.size()];
            EXPECT_GE((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), -1e-2f);
        }
}

TEST(SpriteOutlineSimplification, OuterPathsAreClippedToTheirBoundsHolesAreNot)
{
    // Pushed-out corners of a 64 x 64 square: four points, beyond the image on every side.
    const std::vector<Vector2f> square = {{-0.7f, -0.7f}, {64.7f, -0.7f}, {64.7f, 64.7f}, {-0.7f, 64.7f}};
    // Four points are already the minimum, so even reduction 1 removes nothing and the clipping
    // alone changes the result: -0.7 becomes 0 and 64.7 becomes 64.
    OutlinePath outer = MakePath(square, '+', 64);
    SimplifyOutline(outer, kSpriteOutlineSlidingRemoval, 1.0f);
    EXPECT_EQ(Sorted({{0, 0}, {64, 0}, {64, 64}, {0, 64}}), Sorted(Positions(outer.points)));
    // Sorted says nothing about direction, so the winding after clipping is checked separately.
    EXPECT_GT(TwiceArea(Positions(outer.points)), 0);

    // The same points as a hole come back exactly, in the same order. With the sign as the one
    // difference, it must be the sign that decides about clipping.
    OutlinePath hole = MakePath(square, '-', 64);
    SimplifyOutline(hole, kSpriteOutlineSlidingRemoval, 1.0f);
    EXPECT_EQ(square, Positions(hole.points));
}

TEST(SpriteOutlineSimplification, FarthestPointsKeepTheExtremesInPathOrder)
{
    std::vector<Vector2f> circle;
    // Twelve points at 30 degree steps on a circle of radius 40, with point 3, at the top, moved
    // out to 45.
    for (int i = 0; i < 12; ++i)
        circle.push_back(Vector2f(50 + 40 * std::cos(i * 0.5235988f), 50 + (i == 3 ? 45 : 40) * std::sin(i * 0.5235988f)));
    OutlinePath path = MakePath(circle);
    SimplifyOutline(path, kSpriteOutlineFarthestPoints, 0.5f);
    // Reduction 0.5 keeps half of the twelve points.
    ASSERT_EQ(6u, path.points.size());
    // Point 3 (pushed out) is the farthest from point 0, point 9 the farthest from it.
    const std::vector<Vector2f> kept = Positions(path.points);
    EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), circle[3]));
    EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), circle[9]));
    // This method picks points without moving them, so exact comparison finds each one in the
    // original circle, and the positions found must rise along the path.
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_LT(std::find(circle.begin(), circle.end(), kept[i - 1]), std::find(circle.begin(), circle.end(), kept[i]));

    const OutlineSpan span = MakeOutlineSpan(path.saved, 3, 9);
    // The span counts the points strictly between its ends, here 4 to 8.
    EXPECT_EQ(5, span.count);
    // Points 3 and 9 both lie at x = 50, so the line between them is vertical. Point 6 at x = 10
    // is 40 away from it, more than its neighbours at about 34.6.
    EXPECT_EQ(6, span.farthest);
    // Neighbouring points have nothing between them, which is reported as -1.
    EXPECT_EQ(-1, MakeOutlineSpan(path.saved, 3, 4).farthest);
}

TEST(SpriteOutlineSimplification, ThinningDropsPointsOnTheLineOfTheirNeighbours)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> in, out;
    };
    // A point goes when the turn at it is exactly zero, with the list treated as closed: (5, 0) as
    // first point is judged between the last point (0, 0) and (10, 0). A duplicate lies on its
    // neighbour's line by definition. An offset of 0.001 is enough to keep a point, so there is no
    // tolerance.
    const std::vector<Case> cases = {
        {"middle of an edge", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"a run of them", {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {10, 10}}, {{0, 0}, {6, 0}, {10, 10}}},
        {"first point", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"last point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"duplicate", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {"off the line", {{0, 0}, {5, 0.001f}, {10, 0}, {5, 5}}, {{0, 0}, {5, 0.001f}, {10, 0}, {5, 5}}},
    };
    for (const Case& c : cases)
    {
        // MakePath serves just to convert the positions; thinning works in place on the bare point
        // list.
        std::vector<OutlinePoint> points = MakePath(c.in).points;
        ThinOutline(points);
        EXPECT_EQ(c.out, Positions(points)) << c.name;
    }
}

// ---- The generator on textures ----

TEST_F(SpriteOutlineTest, OutlinesAndMeshesOfTypicalImages)
{
    struct Case
    {
        const char* name;
        int size;
        AlphaOf alpha;
        bool holes;
        size_t outlines;
        uint32_t indices;  // 0: the caller's quad
    };
    const std::vector<Case> cases = {
        {"transparent", 64, Transparent(), true, 0, 0},
        {"opaque", 64, Opaque(), true, 1, 6},
        {"ring", 64, Ring(32, 32, 12, 30), true, 2, 0},
        {"ring without holes", 64, Ring(32, 32, 12, 30), false, 1, 0},
    };
    for (const Case& c : cases)
    {
        Texture2D& texture = MakeTexture(c.size, c.size, c.alpha);
        Generated g;
        Run(texture, Rectf(0, 0, float(c.size), float(c.size)), g, 1.0f, 0, c.holes);
        ASSERT_EQ(c.outlines, g.outlines.size()) << c.name;
        // Even an image with nothing to outline gets one sub-mesh. It has no indices, which tells
        // the caller to use its own quad.
        ASSERT_EQ(1u, g.mesh.data->m_SubMeshes.size()) << c.name;
        const SubMesh& sub = g.mesh.data->m_SubMeshes[0];
        // A zero skips the exact count for the rings, whose triangle number depends on the
        // simplification. The next check still demands that they have triangles and that the
        // transparent image has none.
        if (c.indices != 0)
            EXPECT_EQ(c.indices, sub.indexCount) << c.name;
        EXPECT_EQ(c.outlines == 0, sub.indexCount == 0) << c.name;
        EXPECT_EQ(sub.vertexCount, g.mesh.data->m_VertexData.GetVertexCount()) << c.name;
        // Two bytes per index: the buffer size is in bytes, the index count is not.
        EXPECT_EQ(sub.indexCount * 2, g.mesh.data->m_IndexBuffer.size()) << c.name;
        EXPECT_EQ(kMeshTopologyTriangles, sub.topology) << c.name;
        // The outline bounds cover what is opaque; nothing at all covers the whole image.
        if (c.outlines == 0)
            EXPECT_EQ(Rectf(0, 0, 64, 64), g.bounds) << c.name;
        // Outer outlines run counter-clockwise, holes clockwise.
        for (size_t i = 0; i < g.outlines.size(); ++i)
            EXPECT_EQ(i == 0, TwiceArea(ToVector(g.outlines[i])) > 0) << c.name << " outline " << i;
    }
}

TEST_F(SpriteOutlineTest, AnOpaqueSquareIsTwoTrianglesWoundAgainstTheTessellator)
{
    Texture2D& texture = MakeTexture(64, 64, Opaque());
    Generated g;
    Run(texture, Rectf(0, 0, 64, 64), g, 1.0f);
    ASSERT_EQ(1u, g.outlines.size());
    // The corners pushed out by a texel are clipped back to the image and rounded.
    EXPECT_EQ(Sorted({{32, -32}, {32, 32}, {-32, 32}, {-32, -32}}), Sorted(ToVector(g.outlines[0])));
    // Bounds are measured from the crop's corner, so the outline's -32 to 32 around the pivot
    // appears here as 0 to 64.
    EXPECT_EQ(Rectf(0, 0, 64, 64), g.bounds);
    // The vector holds scale and offset for x, then for y. A mesh x of 0.32 maps to 0.32 * 100 +
    // 32 = 64, the texture's right edge.
    EXPECT_EQ(Vector4f(100, 32, 100, 32), g.uv);

    ASSERT_EQ(4u, g.mesh.data->m_VertexData.GetVertexCount());
    ASSERT_EQ(6u, g.mesh.data->m_SubMeshes[0].indexCount);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const Vector2f p = g.mesh.Position(k);
        // 32 texels at 100 per unit are 0.32. Taking the absolute value leaves the vertex order
        // open; the triangles' winding is tested below.
        EXPECT_EQ(0.32f, std::fabs(p.x)) << k;
        EXPECT_EQ(0.32f, std::fabs(p.y)) << k;
    }
    // The tessellator emits counter-clockwise triangles; the mesh lists its indices backwards.
    for (size_t t = 0; t < 2; ++t)
    {
        const std::vector<Vector2f> triangle = {g.mesh.Position(g.mesh.Index(t * 3)), g.mesh.Position(g.mesh.Index(t * 3 + 1)),
                                                g.mesh.Position(g.mesh.Index(t * 3 + 2))};
        EXPECT_LT(TwiceArea(triangle), 0) << t;
    }
}

TEST_F(SpriteOutlineTest, TheRingsMeshLeavesItsHoleOpen)
{
    Texture2D& texture = MakeTexture(64, 64, Ring(32, 32, 12, 30));
    Generated g;
    Run(texture, Rectf(0, 0, 64, 64), g, 1.0f);
    const SubMesh& sub = g.mesh.data->m_SubMeshes[0];
    ASSERT_GT(sub.indexCount, 0u);
    double covered = 0;
    for (uint32_t t = 0; t < sub.indexCount / 3; ++t)
    {
        // The pivot is the centre of the ring, so the world origin lies in the middle of the hole.
        const Vector2f a = g.mesh.Position(g.mesh.Index(t * 3)), b = g.mesh.Position(g.mesh.Index(t * 3 + 1)),
                       c = g.mesh.Position(g.mesh.Index(t * 3 + 2));
        // The centre (0, 0) is inside no triangle.
        const float d1 = (b.x - a.x) * (0 - a.y) - (b.y - a.y) * (0 - a.x);
        // Each of the three values tells on which side of one edge the origin lies. The triangles
        // are clockwise, so the origin would be inside if all three were negative.
        const float d2 = (c.x - b.x) * (0 - b.y) - (c.y - b.y) * (0 - b.x);
        const float d3 = (a.x - c.x) * (0 - c.y) - (a.y - c.y) * (0 - c.x);
        EXPECT_FALSE(d1 < 0 && d2 < 0 && d3 < 0) << t;
        // Clockwise triangles have negative area, so subtracting makes the sum positive.
        covered -= TwiceArea({a, b, c}) / 2;
    }
    // Between the ring's own area and that of the outer disc (world units at 100 per unit).
    const double ring = 3.14159 * (30 * 30 - 12 * 12) / 10000.0, disc = 3.14159 * 31 * 31 / 10000.0;
    // The limits are about 0.2375 and 0.3019. The mesh exceeds the ring because outlines are grown
    // and pushed outwards, and stays under the disc of radius 31 because the hole is left out.
    EXPECT_GT(covered, ring);
    EXPECT_LT(covered, disc);
}

TEST_F(SpriteOutlineTest, ExtrudeCountsFromOneToThirtyTwo)
{
    // The pixel sits in the middle so that growing it by 32 stays clear of the image's edges,
    // where clipping could make different amounts look alike.
    Texture2D& texture = MakeTexture(128, 128, Pixel(64, 64));
    auto boundsFor = [&](unsigned extrude) {
        Generated g;
        Run(texture, Rectf(0, 0, 128, 128), g, 1.0f, extrude);
        return g.bounds;
    };
    // An amount of 0 acts as 1 and one of 40 as 32. The two inequalities below show that the
    // bounds do react inside the range, so these equalities are not trivial.
    EXPECT_EQ(boundsFor(1), boundsFor(0));
    EXPECT_EQ(boundsFor(32), boundsFor(40));
    EXPECT_LT(boundsFor(1).width, boundsFor(2).width);
    EXPECT_LT(boundsFor(31).width, boundsFor(32).width);
}

TEST_F(SpriteOutlineTest, DetailTradesPointsForArea)
{
    // With an inner radius of 0 this is a full disc, whose round border leaves plenty of points to
    // trade away.
    Texture2D& texture = MakeTexture(64, 64, Ring(32, 32, 0, 30));
    size_t previous = 0;
    for (float detail : {0.0f, 0.5f, 1.0f})
    {
        Generated g;
        Run(texture, Rectf(0, 0, 64, 64), g, detail);
        ASSERT_EQ(1u, g.outlines.size()) << detail;
        EXPECT_GE(g.outlines[0].size(), 4u) << detail;
        // The details are visited in rising order, so each outline must have strictly more points
        // than the one before.
        EXPECT_GT(g.outlines[0].size(), previous) << detail;
        previous = g.outlines[0].size();
    }
}

TEST_F(SpriteOutlineTest, AutomaticDetailDropsHolesUnderAQuarterOfTheImage)
{
    struct Case
    {
        float inner;
        size_t outlines;
    };
    // An inner value of 10 clears 20 x 20 = 400 texels, below a quarter of the 4096 in the image,
    // which is 1024, so the hole is dropped. A value of 25 clears 50 x 50 = 2500 and the hole
    // stays as a second outline.
    for (const Case& c : {Case{10, 1}, Case{25, 2}})
    {
        Texture2D& texture = MakeTexture(64, 64, [&](int x, int y) -> uint8_t {
            // x * 2 + 1 - 64 is twice the distance of the texel's centre from the middle, which
            // keeps the comparison free of halves on the left side.
            return std::max(std::abs(x * 2 + 1 - 64), std::abs(y * 2 + 1 - 64)) > 2 * c.inner ? 255 : 0;
        });
        Generated g;
        // A negative detail asks the generator to choose by itself.
        Run(texture, Rectf(0, 0, 64, 64), g, -1.0f);
        EXPECT_EQ(c.outlines, g.outlines.size()) << c.inner;
    }
}

TEST_F(SpriteOutlineTest, TheCropPivotAndOffsetPlaceTheOutline)
{
    // An opaque 8 x 8 block at (4, 6) of a 32 x 32 texture; the sprite's rectangle starts between
    // texels.
    Texture2D& texture = MakeTexture(32, 32, [](int x, int y) -> uint8_t { return x >= 4 && x < 12 && y >= 6 && y < 14 ? 255 : 0; });
    Generated g;
    // The pivot lies 13 / 2 + 1 = 7.5 and 15 / 2 - 2 = 5.5 texels from the rectangle's corner.
    // Adding the corner gives (10, 9) in the texture, so with 10 pixels per unit the transform is
    // (10, 10, 10, 9).
    Run(texture, Rectf(2.5f, 3.5f, 13, 15), g, 1.0f, 0, true, false, 10.0f, Vector2f(1, -2));
    // Crop (2, 3)-(16, 19): 14 x 16; pivot u = 7 + 1 - 0.5, v = 8 - 2 - 0.5.
    EXPECT_EQ(Vector4f(10, 7.5f + 2.5f, 10, 5.5f + 3.5f), g.uv);
    // The block covers (2, 3)-(10, 11) of the crop, grown by a texel (without its corner texels) to
    // an octagon whose corners move out a texel along their normals, 22.5 degrees off the axes.
    const float out = std::cos(0.3926991f);
    // Grown by one the block starts at 1 in x and 2 in y, and the corners move out by cos(22.5
    // degrees), about 0.9239. That puts the bounds at about (0.0761, 1.0761) with a size of
    // 11.8478, still inside the 14 x 16 crop, so nothing is clipped.
    EXPECT_NEAR(1 - out, g.bounds.x, 1e-4f);
    EXPECT_NEAR(2 - out, g.bounds.y, 1e-4f);
    EXPECT_NEAR(10 + 2 * out, g.bounds.width, 1e-4f);
    EXPECT_NEAR(10 + 2 * out, g.bounds.height, 1e-4f);
    ASSERT_EQ(1u, g.outlines.size());
    // Outline points are texels relative to the pivot; mesh vertices are the same in world units.
    std::vector<Vector2f> world;
    for (const Vector2f& p : g.outlines[0])
    {
        // Adding the pivot turns the point back into crop coordinates, where it must lie in the
        // whole-texel box around the bounds: 0 to 12 across and 1 to 13 up.
        EXPECT_TRUE(p.x + 7.5f >= 0 && p.x + 7.5f <= 12 && p.y + 5.5f >= 1 && p.y + 5.5f <= 13) << p.x << "," << p.y;
        world.push_back(Vector2f(p.x / 10, p.y / 10));
    }
    // One mesh vertex per outline point, in whatever order the tessellator leaves them.
    ASSERT_EQ(world.size(), g.mesh.data->m_VertexData.GetVertexCount());
    for (uint32_t k = 0; k < world.size(); ++k)
        EXPECT_NE(world.end(), std::find(world.begin(), world.end(), g.mesh.Position(k))) << k;
}

TEST_F(SpriteOutlineTest, RectanglesOutsideTheTextureProduceNothing)
{
    Texture2D& texture = MakeTexture(16, 16, Opaque());
    // The near edges have no slack: -0.5 is already refused. At the far edge of the 16 texels 17.5
    // and 18 are refused, while 16.5 passes further down. The NaN width must be refused too,
    // although comparisons with it are false.
    for (const Rectf& rect : {Rectf(-1, 0, 4, 4), Rectf(0, -0.5f, 4, 4), Rectf(0, 0, 17.5f, 4), Rectf(0, 0, 4, 18), Rectf(0, 0, NAN, 4)})
    {
        Generated g;
        Run(texture, rect, g);
        EXPECT_TRUE(g.outlines.empty());
        // No sub-mesh at all differs from an image without coverage, which gets an empty one.
        EXPECT_TRUE(g.mesh.data->m_SubMeshes.empty());
        EXPECT_EQ(Rectf(-1, -1, -1, -1), g.bounds);
        EXPECT_EQ(Vector4f(-1, -1, -1, -1), g.uv);
    }
    // One texel beyond the edge still counts: the crop is clamped.
    Generated g;
    Run(texture, Rectf(0, 0, 16.5f, 16.5f), g);
    EXPECT_EQ(Rectf(0, 0, 16, 16), g.bounds);
    EXPECT_EQ(1u, g.outlines.size());
}

TEST_F(SpriteOutlineTest, AnUnreadableTextureSaysSoAndMakesNothing)
{
    Texture2D& texture = MakeTexture(16, 16, Opaque());
    // Drops the pixels the generator would have to read, while the texture object itself stays
    // alive.
    texture.ReleaseImageDataAndDeviceTextures();
    // Created after the texture is ready, so the list holds just what the run logs. Comparing the
    // whole list also shows that the message appears once.
    LogCapture log;
    Generated g;
    Run(texture, Rectf(0, 0, 16, 16), g);
    EXPECT_EQ((std::vector<std::string>{"Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                                        "the texture readable?"}),
              log.messages);
    EXPECT_TRUE(g.outlines.empty());
    EXPECT_TRUE(g.mesh.data->m_SubMeshes.empty());
    EXPECT_EQ(Rectf(-1, -1, -1, -1), g.bounds);
}

TEST_F(SpriteOutlineTest, CustomOutlinesAreTriangulatedAsGiven)
{
    // A transparent texture has no outline of its own, so triangles here can come from the given
    // points alone.
    Texture2D& texture = MakeTexture(16, 16, Transparent());
    struct Case
    {
        bool isPolygon;
        std::vector<Vector2f> positions;
    };
    // A triangle around the rectangle's centre; the pivot sits there too.
    const std::vector<Vector2f> triangle = {{-4.25f, -4.25f}, {4.5f, -4.25f}, {0.25f, 3.75f}};
    // As a polygon the corners keep their fractions. Otherwise they are rounded to whole texels:
    // -4.25 to -4, 4.5 to 5, 0.25 to 0 and 3.75 to 4. At 1 pixel per unit the mesh positions equal
    // the texel positions.
    for (const Case& c : {Case{true, {{0.25f, 3.75f}, {4.5f, -4.25f}, {-4.25f, -4.25f}}}, Case{false, {{0, 4}, {5, -4}, {-4, -4}}}})
    {
        Generated g;
        g.outlines.resize(1);
        for (const Vector2f& p : triangle)
            g.outlines[0].push_back(p);
        Run(texture, Rectf(0, 0, 16, 16), g, 1.0f, 0, true, c.isPolygon, 1.0f);
        ASSERT_EQ(3u, g.mesh.data->m_SubMeshes[0].indexCount) << c.isPolygon;
        std::vector<Vector2f> positions;
        for (size_t i = 0; i < 3; ++i)
            positions.push_back(g.mesh.Position(g.mesh.Index(i)));
        // The same corners, whichever the tessellator starts from.
        for (const Vector2f& p : c.positions)
            EXPECT_NE(positions.end(), std::find(positions.begin(), positions.end(), p)) << c.isPolygon << " " << p.x << "," << p.y;
        // The given triangle is counter-clockwise, and the mesh winds it the other way, as it does
        // for traced outlines.
        EXPECT_LT(TwiceArea(positions), 0);
        // The bounds come from the unrounded points in both cases: from 3.75, with width 4.5 +
        // 4.25 = 8.75 and height 3.75 + 4.25 = 8.
        EXPECT_EQ(Rectf(8 - 4.25f, 8 - 4.25f, 8.75f, 8), g.bounds);
        EXPECT_EQ(1u, g.outlines.size());  // given outlines are left as they are
    }
    // A point that is not a number leaves the caller its quad rather than the tessellator garbage.
    Generated g;
    g.outlines.resize(1);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(4, 0), Vector2f(NAN, 4)})
        g.outlines[0].push_back(p);
    Run(texture, Rectf(0, 0, 16, 16), g);
    // The fallback has the same shape as for an image without coverage: one sub-mesh with no
    // indices.
    ASSERT_EQ(1u, g.mesh.data->m_SubMeshes.size());
    EXPECT_EQ(0u, g.mesh.data->m_SubMeshes[0].indexCount);
}

TEST_F(SpriteOutlineTest, MeshesNeedingMoreVerticesThanSixteenBitIndicesNameFallBack)
{
    Texture2D& texture = MakeTexture(4, 4, Transparent());
    struct Case
    {
        size_t vertices;
        bool made;
    };
    // A comb: a straight bottom edge and a zigzag top edge, every point a vertex of the triangles.
    for (const Case& c : {Case{65535, true}, Case{65536, false}})
    {
        Generated g;
        g.outlines.resize(1);
        dynamic_array<Vector2f>& comb = g.outlines[0];
        // Two points form the bottom edge; the rest are zigzag points.
        const size_t teeth = c.vertices - 2;
        comb.push_back(Vector2f(0, 0));
        comb.push_back(Vector2f(float(teeth), 0));
        // Runs from right to left so that the polygon is counter-clockwise. Testing before
        // decrementing ends the unsigned counter at 0 without wrapping. Heights alternate between
        // 10 and 11, so no zigzag point lies on the line of its neighbours and could be dropped.
        for (size_t i = teeth; i-- > 0;)
            comb.push_back(Vector2f(float(i) + 0.5f, i % 2 == 0 ? 10.0f : 11.0f));
        // Passed as a polygon so that the half-texel positions are not rounded.
        Run(texture, Rectf(0, 0, 4, 4), g, 1.0f, 0, true, true, 1.0f);
        ASSERT_EQ(1u, g.mesh.data->m_SubMeshes.size()) << c.vertices;
        const SubMesh& sub = g.mesh.data->m_SubMeshes[0];
        if (c.made)
        {
            EXPECT_EQ(c.vertices, sub.vertexCount);
            // A simple polygon of n points splits into n - 2 triangles, here as many as there are
            // zigzag points.
            EXPECT_EQ(teeth * 3, sub.indexCount);
            // The last vertex is named by the largest index there is.
            uint16_t largest = 0;
            for (size_t i = 0; i < sub.indexCount; ++i)
                largest = std::max(largest, g.mesh.Index(i));
            EXPECT_EQ(65534, largest);
        }
        else
        {
            // The fallback leaves no half-built data behind: vertices and index bytes are empty
            // along with the sub-mesh.
            EXPECT_EQ(0u, sub.indexCount);
            EXPECT_EQ(0u, g.mesh.data->m_VertexData.GetVertexCount());
            EXPECT_TRUE(g.mesh.data->m_IndexBuffer.empty());
        }
    }
}
