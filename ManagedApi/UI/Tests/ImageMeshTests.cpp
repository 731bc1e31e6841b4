// The image's geometry for each mode, written into a vertex helper from sprite data as the sprites
// of the fixtures hold it, and the mapping of a hit point to the sprite pixel it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/UI/ImageMesh.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace VeltoEngine::UI;

namespace image_mesh_tests
{
    // A sprite over its whole texture of w x h pixels with the border (left, bottom, right, top).
    ImageSpriteData SpriteOf(float w, float h, Vector4 border = {0.0f, 0.0f, 0.0f, 0.0f})
    {
        ImageSpriteData sprite;
        sprite.rect = Rect{0.0f, 0.0f, w, h};
        sprite.border = border;
        sprite.outerUV = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
        // The inner uvs are the border lines as fractions of the sprite: 30 pixels with borders of
        // 10 give 1/3 and 2/3. The width and height must not be 0.
        sprite.innerUV = Vector4{border.x / w, border.y / h, (w - border.z) / w, (h - border.w) / h};
        return sprite;
    }
    // Uses one rect as both the adjusted and the base rect, so the cases here do not tell the two
    // apart.
    ImageMeshFrame FrameOf(Rect rect, Vector2 pivot = {0.5f, 0.5f})
    {
        ImageMeshFrame frame;
        frame.adjustedRect = rect;
        frame.baseRect = rect;
        frame.pivot = pivot;
        return frame;
    }
    ImageMeshSettings Settings(ImageType type, bool fillCenter = true)
    {
        ImageMeshSettings settings;
        settings.type = type;
        settings.fillCenter = fillCenter;
        return settings;
    }
    // The origin is a plain number whose meaning depends on the fill method; every case below
    // keeps 0.
    ImageMeshSettings Filled(ImageFillMethod method, float amount, bool clockwise = true, int32_t origin = 0)
    {
        ImageMeshSettings settings = Settings(ImageType::Filled);
        settings.fillMethod = method;
        settings.fillAmount = amount;
        settings.fillClockwise = clockwise;
        settings.fillOrigin = origin;
        return settings;
    }
    ImageMeshSettings Aspect()
    {
        ImageMeshSettings settings = Settings(ImageType::Simple);
        settings.preserveAspect = true;
        return settings;
    }

    // Reads the list's backing array directly, with no check against the number of vertices in
    // use, so the vertex count has to be asserted before this is called.
    Vector3 Position(VertexHelper* helper, int32_t i) { return helper->m_Positions->m_Items->Elements<Vector3>()[i]; }
    Vector2 UV(VertexHelper* helper, int32_t i) { return helper->m_Uv0S->m_Items->Elements<Vector2>()[i]; }
    // The area of the quad of vertices 4q .. 4q + 3 (corners in order, some may coincide).
    float QuadArea(VertexHelper* helper, int32_t q)
    {
        // The shoelace sum over the four edges, which is twice the signed area. Corners that
        // coincide add nothing, so a quad collapsed to a triangle is measured correctly, and the
        // absolute value makes the winding irrelevant.
        float twice = 0.0f;
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector3 a = Position(helper, 4 * q + i);
            const Vector3 b = Position(helper, 4 * q + (i + 1) % 4);
            twice += a.x * b.y - b.x * a.y;
        }
        return std::fabs(twice) * 0.5f;
    }
    void ExpectPosition(VertexHelper* helper, int32_t i, float x, float y)
    {
        EXPECT_NEAR(x, Position(helper, i).x, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(y, Position(helper, i).y, 1e-3f) << "vertex " << i;
    }
    // Counts only the message about too many tiles; other logged lines do not matter to the mesh
    // cases.
    int32_t TileErrors()
    {
        int32_t count = 0;
        for (const std::string& line : uitoolkit_tests::LoggedLines())
            if (line.find("needs more tiles") != std::string::npos)
                ++count;
        return count;
    }

    // One row of the table: the input, the expected number of vertices and tile errors, and an
    // optional closer look at the mesh, which is null where the counts say enough.
    struct MeshCase
    {
        const char* name;
        ImageSpriteData sprite;
        ImageMeshSettings settings;
        ImageMeshFrame frame;
        int32_t vertices;
        int32_t errors;
        std::function<void(VertexHelper*)> check;
    };

    TEST(ImageMeshTest, EachModeGivesItsGeometry)
    {
        const ImageSpriteData wide = SpriteOf(200.0f, 100.0f);
        // Borders of 10 leave a centre of 10 x 10 pixels, so each third of the sprite is one cell.
        const ImageSpriteData framed = SpriteOf(30.0f, 30.0f, {10.0f, 10.0f, 10.0f, 10.0f});
        const ImageSpriteData wideBorders = SpriteOf(50.0f, 50.0f, {20.0f, 20.0f, 20.0f, 20.0f});
        const ImageSpriteData small = SpriteOf(3.0f, 3.0f, {1.0f, 1.0f, 1.0f, 1.0f});
        // The borders of 1 + 1 use up both pixels, which leaves a centre of zero size.
        const ImageSpriteData noCentre = SpriteOf(2.0f, 2.0f, {1.0f, 1.0f, 1.0f, 1.0f});
        const ImageSpriteData plain = SpriteOf(30.0f, 30.0f);
        const Rect square{0.0f, 0.0f, 100.0f, 100.0f};

        const std::vector<MeshCase> cases = {
            {"simple, preserved aspect, centred pivot", wide, Aspect(), FrameOf({-50.0f, -50.0f, 100.0f, 100.0f}), 4, 0,
             [](VertexHelper* h) {
                 // The sprite is twice as wide as high, so a width of 100 keeps a height of 50.
                 // The spare 50 is shared out by the pivot: 0.5 puts 25 below, from -50 to -25.
                 // Vertex 0 is a quad's lower left corner and vertex 2 its upper right.
                 ExpectPosition(h, 0, -50.0f, -25.0f);  // 25 above the bottom edge
                 ExpectPosition(h, 2, 50.0f, 25.0f);    // 75 above it
             }},
            {"simple, preserved aspect, pivot y 0", wide, Aspect(), FrameOf({-50.0f, 0.0f, 100.0f, 100.0f}, {0.5f, 0.0f}), 4, 0,
             [](VertexHelper* h) {
                 // With pivot y 0 all of the spare height goes above the image, so it stays on the
                 // bottom edge.
                 ExpectPosition(h, 0, -50.0f, 0.0f);
                 ExpectPosition(h, 2, 50.0f, 50.0f);
             }},
            {"sliced, borders wider than the rect shrink to 15 + 15", wideBorders, Settings(ImageType::Sliced), FrameOf({0.0f, 0.0f, 30.0f, 30.0f}), 36, 0,
             [](VertexHelper* h) {
                 // Borders of 20 + 20 need 40 units where only 30 exist, so both are scaled by 30
                 // / 40 to 15. Cells are written column by column from the bottom up, so vertex 12
                 // opens the fourth cell, the bottom of the middle column.
                 ExpectPosition(h, 2, 15.0f, 15.0f);   // first cell's far corner
                 ExpectPosition(h, 12, 15.0f, 0.0f);   // the centre column starts at 15
                 ExpectPosition(h, 14, 15.0f, 15.0f);  // and ends there: zero width
                 ExpectPosition(h, 34, 30.0f, 30.0f);
             }},
            {"sliced without centre", framed, Settings(ImageType::Sliced, false), FrameOf(square), 32, 0,
             [](VertexHelper* h) {
                 // Eight cells of six indices each.
                 EXPECT_EQ(48, VertexHelper_get_indexCount(h));
                 // With the centre left out, the fifth cell is the top of the middle column, and
                 // the sixth, at vertex 20, opens the right column.
                 ExpectPosition(h, 16, 10.0f, 90.0f);  // the middle column is bottom and top only
                 ExpectPosition(h, 20, 90.0f, 0.0f);
                 EXPECT_NEAR(2.0f / 3.0f, UV(h, 20).x, 1e-6f);
             }},
            {"sliced with centre", framed, Settings(ImageType::Sliced), FrameOf(square), 36, 0,
             [](VertexHelper* h) {
                 // Here the fifth cell is the centre itself, so the same vertex index stands for a
                 // different cell than in the case without one.
                 ExpectPosition(h, 16, 10.0f, 10.0f);  // the centre cell
                 ExpectPosition(h, 18, 90.0f, 90.0f);
             }},
            {"tiled 1000 x 1000 grid over the vertex budget", small, Settings(ImageType::Tiled), FrameOf({0.0f, 0.0f, 1000.0f, 1000.0f}),
             (125 * 125 + 4 * 125 + 4) * 4, 1,
             [](VertexHelper* h) {
                 // Tiles of one unit would need 998 x 998 in the centre alone. They are enlarged
                 // until 125 fit each way: 15,625 centre tiles, 500 edge tiles and 4 corners are
                 // 16,129 quads or 64,516 vertices, while 126 each way would already take 65,536.
                 const float tile = 998.0f / 125.0f;
                 // The centre tiles come first, row by row, so vertex 0 lies just inside the 1
                 // unit border.
                 ExpectPosition(h, 0, 1.0f, 1.0f);
                 ExpectPosition(h, 2, 1.0f + tile, 1.0f + tile);
                 ExpectPosition(h, 124 * 4 + 2, 999.0f, 1.0f + tile);  // the last tile of the first row ends at the border
             }},
            {"tiled: the last tile is cut back to the border, its uvs alike", framed, Settings(ImageType::Tiled), FrameOf({0.0f, 0.0f, 35.0f, 30.0f}),
             12 * 4, 0,
             [](VertexHelper* h) {
                 // The centre is 15 x 10 units and a tile 10 x 10, so it takes one whole tile and
                 // one half. With 4 tiles on the bottom and top edges, 2 on the sides and 4
                 // corners that makes 12 quads.
                 ExpectPosition(h, 2, 20.0f, 20.0f);  // a whole tile
                 EXPECT_NEAR(2.0f / 3.0f, UV(h, 2).x, 1e-6f);
                 ExpectPosition(h, 6, 25.0f, 20.0f);  // half a tile
                 // Half of the inner range from 1/3 to 2/3 ends at 1/3 + 1/6 = 0.5. If the uvs
                 // were not cut as well, the half tile would show the whole tile squeezed.
                 EXPECT_NEAR(0.5f, UV(h, 6).x, 1e-6f);
                 EXPECT_NEAR(2.0f / 3.0f, UV(h, 6).y, 1e-6f);
                 // Quads 0 and 1 are the centre, 2 and 3 the left and right edges; then bottom and
                 // top alternate, so the second bottom tile is quad 6.
                 ExpectPosition(h, 4 * 6 + 2, 25.0f, 10.0f);  // the bottom edge's second tile, cut alike
                 EXPECT_NEAR(0.5f, UV(h, 4 * 6 + 2).x, 1e-6f);
             }},
            {"tiled over a zero span with a zero tile size draws no centre", noCentre, Settings(ImageType::Tiled), FrameOf({0.0f, 0.0f, 2.0f, 2.0f}), 16, 0,
             [](VertexHelper* h) {
                 // Span and tile size are both 0 here, so a count taken as one divided by the
                 // other has no value. The 16 vertices are the four corners, and vertex 14 is the
                 // far corner of the last one.
                 ExpectPosition(h, 0, 0.0f, 0.0f);  // the corners alone
                 ExpectPosition(h, 14, 2.0f, 2.0f);
             }},
            {"tiled edges over a zero span with a zero tile size", noCentre, Settings(ImageType::Tiled, false), FrameOf({0.0f, 0.0f, 2.0f, 2.0f}), 16, 0,
             nullptr},
            {"filled horizontally to a quarter", plain, Filled(ImageFillMethod::Horizontal, 0.25f), FrameOf(square), 4, 0,
             [](VertexHelper* h) {
                 ExpectPosition(h, 0, 0.0f, 0.0f);
                 // Position and uv are cut by the same fraction, so the fill reveals the sprite
                 // without stretching it.
                 ExpectPosition(h, 2, 25.0f, 100.0f);
                 EXPECT_FLOAT_EQ(0.0f, UV(h, 0).x);
                 EXPECT_FLOAT_EQ(0.25f, UV(h, 2).x);
             }},
            {"radial 360 at a quarter: one whole quadrant", plain, Filled(ImageFillMethod::Radial360, 0.25f), FrameOf(square), 4, 0,
             [](VertexHelper* h) {
                 // Each quadrant stands for a quarter of the amount, so 0.25 fills the first one,
                 // the lower left, and adds no quad for the others.
                 ExpectPosition(h, 0, 0.0f, 0.0f);
                 ExpectPosition(h, 2, 50.0f, 50.0f);
                 EXPECT_NEAR(2500.0f, QuadArea(h, 0), 0.01f);
             }},
            {"radial 360 at 0.375: one whole quadrant and half of the next", plain, Filled(ImageFillMethod::Radial360, 0.375f), FrameOf(square), 8, 0,
             [](VertexHelper* h) {
                 // 0.375 x 4 = 1.5 quadrants: the first is whole with 50 x 50 = 2500, and the
                 // second is cut along its diagonal to 1250.
                 EXPECT_NEAR(2500.0f, QuadArea(h, 0), 0.01f);
                 EXPECT_NEAR(1250.0f, QuadArea(h, 1), 0.05f);
                 EXPECT_NEAR(0.0f, Position(h, 4).x, 1e-4f);  // the upper-left quadrant
                 EXPECT_NEAR(50.0f, Position(h, 4).y, 1e-4f);
             }},
            {"radial 90 at 0.9995 counter-clockwise is the whole quad", plain, Filled(ImageFillMethod::Radial90, 0.9995f, false), FrameOf(square), 4, 0,
             [](VertexHelper* h) {
                 // The full corners are expected exactly. A cut at this amount would move one by
                 // about 0.08, far more than the tolerance.
                 ExpectPosition(h, 1, 0.0f, 100.0f);
                 ExpectPosition(h, 3, 100.0f, 0.0f);
                 EXPECT_NEAR(10000.0f, QuadArea(h, 0), 0.01f);
             }},
            {"radial 90 at 0.9995 clockwise still cuts", plain, Filled(ImageFillMethod::Radial90, 0.9995f, true), FrameOf(square), 4, 0,
             [](VertexHelper* h) {
                 // The missing 0.0005 of a right angle is about 0.000785 radians, which over a
                 // side of 100 gives a cut of about 0.0785.
                 const float cut = 100.0f * std::tan((1.0f - 0.9995f) * 1.5707964f);
                 ExpectPosition(h, 3, 100.0f, cut);
                 // Guards the check above: the cut must be a visible distance and not just
                 // rounding.
                 EXPECT_GT(Position(h, 3).y, 0.05f);
                 EXPECT_NEAR(cut / 100.0f, UV(h, 3).y, 1e-5f);  // the uvs are cut alike
             }},
            {"filled to 0.0005 is empty", plain, Filled(ImageFillMethod::Horizontal, 0.0005f), FrameOf(square), 0, 0, nullptr},
            {"a type of no known value draws nothing", plain, Settings(ImageType(7)), FrameOf(square), 0, 0, nullptr},
        };

        for (const MeshCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Cleared for each case, so TileErrors counts this case's messages only.
            uitoolkit_tests::LoggedLines().clear();
            VertexHelper* helper = VertexHelper_New();
            VertexHelper_AddVertex(helper, Vector3{9.0f, 9.0f, 9.0f}, Color32{}, Vector2{});  // every mode starts from a cleared helper
            GenerateImageMesh(helper, c.sprite, c.settings, c.frame, nullptr);
            // Stops the test on a wrong count, because the checks below read vertices by index.
            ASSERT_EQ(c.vertices, VertexHelper_get_vertexCount(helper));
            // Each quad has four vertices and two triangles, so six indices.
            EXPECT_EQ(c.vertices / 4 * 6, VertexHelper_get_indexCount(helper));
            EXPECT_EQ(c.errors, TileErrors());
            if (c.check)
                c.check(helper);
            VertexHelper_Dispose(helper);
        }
    }

    TEST(ImageMeshTest, EdgeTilesStayWithinOneMesh)
    {
        // Edge tiles of a thousandth of a unit along a rect of 100,000 units: the budget leaves
        // 16,246 edge tiles, 4,061 along each side, and the 4 corners.
        ImageMeshSettings settings = Settings(ImageType::Tiled, false);
        // At 1000 pixels per unit the one-pixel centre tile and borders shrink to 0.001 units, so
        // a side would need about 100 million tiles.
        settings.pixelsPerUnit = 1000.0f;
        VertexHelper* helper = VertexHelper_New();
        GenerateImageMesh(helper, SpriteOf(3.0f, 3.0f, {1.0f, 1.0f, 1.0f, 1.0f}), settings, FrameOf({0.0f, 0.0f, 100000.0f, 100000.0f}), nullptr);
        // 16,246 shared by four sides is 4061.5, rounded down to 4061. With the corners that makes
        // 16,248 quads or 64,992 vertices.
        EXPECT_EQ((4 * 4061 + 4) * 4, VertexHelper_get_vertexCount(helper));
        EXPECT_EQ(1, TileErrors());
        VertexHelper_Dispose(helper);
    }

    TEST(ImageMeshTest, SlicedHitsMapToSpritePixels)
    {
        const ImageSpriteData framed = SpriteOf(30.0f, 30.0f, {10.0f, 10.0f, 10.0f, 10.0f});
        const Rect rect{0.0f, 0.0f, 100.0f, 100.0f};
        const ImageMeshSettings sliced = Settings(ImageType::Sliced);
        // Pairs of hit position and expected sprite pixel. 5 lies in the left border and maps
        // unscaled; 50 lies in the stretched centre, 10 + (50 - 10) / 80 x 10 = 15; 95 is 5 from
        // the right edge, so 30 - 5 = 25.
        const float hits[][2] = {{5.0f, 5.0f}, {50.0f, 15.0f}, {95.0f, 25.0f}};
        for (const auto& hit : hits)
            EXPECT_FLOAT_EQ(hit[1], ImageMapCoordinate(Vector2{hit[0], hit[0]}, rect, framed, sliced, rect).x) << hit[0];
        // Tiled repeats the centre; simple scales the whole sprite.
        EXPECT_FLOAT_EQ(10.0f + std::fmod(50.0f - 10.0f, 10.0f), ImageMapCoordinate(Vector2{50.0f, 50.0f}, rect, framed, Settings(ImageType::Tiled), rect).x);
        // Halfway across the rect is halfway across the sprite, 50 / 100 x 30 = 15, with the
        // borders ignored.
        EXPECT_FLOAT_EQ(15.0f, ImageMapCoordinate(Vector2{50.0f, 50.0f}, rect, framed, Settings(ImageType::Simple), rect).y);
    }
}
