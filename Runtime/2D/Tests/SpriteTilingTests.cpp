// Nine-slice and tiled sprite geometry: the layout of the sections, the counts, the filled vertices
// and texture coordinates, the single quad of the limits, and the generation from a real sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/2D/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    struct Vertex
    {
        float x, y, u, v;
    };

    // Fetches each attribute through its channel pointer, so the tests do not depend on how the
    // vertex is laid out. The z of the position is read and dropped.
    std::vector<Vertex> ReadVertices(const SharedMeshData& mesh)
    {
        std::vector<Vertex> out;
        for (uint32_t i = 0; i < mesh.m_VertexData.GetVertexCount(); ++i)
        {
            float p[3], uv[2];
            std::memcpy(p, mesh.m_VertexData.GetChannelPointer(kShaderChannelVertex, i), sizeof p);
            std::memcpy(uv, mesh.m_VertexData.GetChannelPointer(kShaderChannelTexCoord0, i), sizeof uv);
            out.push_back({p[0], p[1], uv[0], uv[1]});
        }
        return out;
    }

    std::vector<uint16_t> ReadIndices(const SharedMeshData& mesh)
    {
        // The index buffer is counted in bytes, two for each index.
        std::vector<uint16_t> out(mesh.m_IndexBuffer.size() / 2);
        std::memcpy(out.data(), mesh.m_IndexBuffer.data(), out.size() * 2);
        return out;
    }

    // The sections, sized and filled into a fresh block with the whole sprite's UV rectangle (0, 0, 1, 1).
    SharedMeshData* Generate(const SpriteTilingShape& shape, const Vector2f& size, int drawMode, bool adaptive, float threshold,
                             int& sectionCount, SpriteTilingSection sections[kMaxSpriteTilingSections])
    {
        // The steps build on each other: the sections decide the counts, the counts size the
        // block, and only then can it be filled. The caller receives a reference and must release
        // the mesh.
        sectionCount = ComputeSpriteTilingSections(shape, size, sections);
        uint32_t vertices = 0, indices = 0;
        CountSpriteTilingGeometry(sections, sectionCount, drawMode, adaptive, threshold, vertices, indices);
        SharedMeshData* mesh = VELTO_NEW(SharedMeshData, kMemSprites, kMemSprites);
        SpriteRenderData::ResizeSpriteVertices(*mesh, vertices);
        SpriteRenderData::ResizeSpriteIndices(*mesh, indices);
        // Mode, adaptive flag and threshold have to be the ones given to the counting call, or the
        // fill may need more room than was allocated.
        FillSpriteTilingGeometry(*mesh, sections, sectionCount, drawMode, adaptive, threshold, shape.spriteSize, Vector4f(0, 0, 1, 1));
        return mesh;
    }

    SpriteTilingShape UnitSprite(float border)
    {
        SpriteTilingShape shape;
        shape.spriteSize = Vector2f(1, 1);
        shape.border = Vector4f(border, border, border, border);
        shape.pivot = Vector2f(0.5f, 0.5f);
        return shape;
    }
}

TEST(SpriteTilingTest, SectionsAndCountsFollowTheBordersSizeAndMode)
{
    struct Case
    {
        const char* name;
        float border;
        Vector2f size;
        int drawMode;
        bool adaptive;
        int sections;
        uint32_t vertices, indices;
        std::vector<float> columnWidths;  // destination widths of the bottom row's sections
        std::vector<float> rowHeights;    // destination heights of the left column's sections
    };
    // Each quad costs 4 vertices and 6 indices. Nine sliced sections make 36 and 54; a width of
    // 2.5 needs three tiles, the last one partial, so 12 and 18. Adaptive tiling uses whole tiles
    // only: the rest of 0.3 in 2.3 is below the threshold of 0.5 and leaves two, while 0.7 in 2.7
    // adds a third. In the 0.4 wide case the borders sum to 0.5, so they shrink by 0.4 / 0.5 = 0.8
    // to 0.2 each.
    const Case cases[] = {
        {"sliced 2 x 1", 0.25f, Vector2f(2, 1), kSpriteDrawSliced, false, 9, 36, 54, {0.25f, 1.5f, 0.25f}, {0.25f, 0.5f, 0.25f}},
        {"sliced 0.4 x 1: borders scaled by 0.8, no middle column", 0.25f, Vector2f(0.4f, 1), kSpriteDrawSliced, false, 6, 24, 36, {0.2f, 0.2f},
         {0.25f, 0.5f, 0.25f}},
        {"sliced without border", 0, Vector2f(3, 2), kSpriteDrawSliced, false, 1, 4, 6, {3}, {2}},
        {"tiled continuous 2.5 x 1", 0, Vector2f(2.5f, 1), kSpriteDrawTiled, false, 1, 12, 18, {2.5f}, {1}},
        {"tiled adaptive 2.3", 0, Vector2f(2.3f, 1), kSpriteDrawTiled, true, 1, 8, 12, {2.3f}, {1}},
        {"tiled adaptive 2.7", 0, Vector2f(2.7f, 1), kSpriteDrawTiled, true, 1, 12, 18, {2.7f}, {1}},
        {"negative size: the same sections on the other side", 0.25f, Vector2f(-2, 1), kSpriteDrawSliced, false, 9, 36, 54, {0.25f, 1.5f, 0.25f},
         {0.25f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteTilingSection sections[kMaxSpriteTilingSections];
        const int count = ComputeSpriteTilingSections(UnitSprite(c.border), c.size, sections);
        ASSERT_EQ(c.sections, count);
        uint32_t vertices = 0, indices = 0;
        CountSpriteTilingGeometry(sections, count, c.drawMode, c.adaptive, 0.5f, vertices, indices);
        EXPECT_EQ(c.vertices, vertices);
        EXPECT_EQ(c.indices, indices);
        const int columns = int(c.columnWidths.size());
        for (int i = 0; i < columns; ++i)
            EXPECT_NEAR(c.columnWidths[size_t(i)], sections[i].destinationSize.x, 1e-5f) << "column " << i;
        // Sections are stored row by row from the bottom, so with the columns that are present the
        // left section of row i is at i x columns.
        for (size_t i = 0; i < c.rowHeights.size(); ++i)
            EXPECT_NEAR(c.rowHeights[i], sections[i * size_t(columns)].destinationSize.y, 1e-5f) << "row " << i;
    }
}

TEST(SpriteTilingTest, SectionsKeepTheirIndexSourceAndPlaceAroundThePivot)
{
    SpriteTilingSection sections[kMaxSpriteTilingSections];
    // 0.4 wide: left and right columns only; the right column's source starts after the skipped middle.
    ASSERT_EQ(6, ComputeSpriteTilingSections(UnitSprite(0.25f), Vector2f(0.4f, 1), sections));
    EXPECT_EQ(0, sections[0].index);
    // The index is the place in the full 3 x 3 grid, not in the array: the right column keeps 2 in
    // the bottom row and 8 in the top row although the middle column was left out.
    EXPECT_EQ(2, sections[1].index);
    EXPECT_EQ(8, sections[5].index);
    // The source starts at 1 - 0.25 in sprite units. Only the destination border shrinks; the
    // source keeps its width of 0.25.
    EXPECT_NEAR(0.75f, sections[1].sourcePosition.x, 1e-6f);
    EXPECT_NEAR(0.25f, sections[1].sourceSize.x, 1e-6f);
    EXPECT_NEAR(-0.2f, sections[0].destinationPosition.x, 1e-6f);  // centred: -0.5 x 0.4
    // Directly after the left column: -0.2 + 0.2.
    EXPECT_NEAR(0.0f, sections[1].destinationPosition.x, 1e-6f);
    EXPECT_NEAR(-0.5f, sections[0].destinationPosition.y, 1e-6f);

    // A negative size moves the geometry to the other side of the origin without mirroring it.
    ASSERT_EQ(9, ComputeSpriteTilingSections(UnitSprite(0.25f), Vector2f(-2, 1), sections));
    // The origin is -pivot x size = -0.5 x -2 = 1, and adding the size of -2 gives -1.
    EXPECT_NEAR(1.0f - 2.0f, sections[0].destinationPosition.x, 1e-6f);  // origin 1, then S.x
    EXPECT_NEAR(0.0f, sections[0].sourcePosition.x, 1e-6f);
}

TEST(SpriteTilingTest, TheFillWritesTilesWithPartialLastTileAndQuadIndices)
{
    int count = 0;
    SpriteTilingSection sections[kMaxSpriteTilingSections];
    SpriteTilingShape shape = UnitSprite(0);
    // With the pivot in the corner the first tile starts at 0, so the expected positions are plain
    // multiples of the tile size.
    shape.pivot = Vector2f(0, 0);
    SharedMeshData* mesh = Generate(shape, Vector2f(2.5f, 1), kSpriteDrawTiled, false, 0.5f, count, sections);
    const std::vector<Vertex> vertices = ReadVertices(*mesh);
    ASSERT_EQ(12u, vertices.size());
    // The third tile: x from 2 to 2.5, u over the left half of the sprite.
    EXPECT_FLOAT_EQ(2.0f, vertices[8].x);
    EXPECT_FLOAT_EQ(2.5f, vertices[9].x);
    EXPECT_FLOAT_EQ(0.0f, vertices[8].u);
    // The last tile is cut off and not squeezed: half of its width remains, so u stops at 0.5.
    EXPECT_FLOAT_EQ(0.5f, vertices[9].u);
    EXPECT_FLOAT_EQ(1.0f, vertices[10].v);
    const std::vector<uint16_t> indices = ReadIndices(*mesh);
    // The corners run bottom left, bottom right, top right, top left, and each tile repeats the
    // pattern 0 2 1, 0 3 2 moved up by 4.
    const std::vector<uint16_t> expected = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 8, 10, 9, 8, 11, 10};
    EXPECT_EQ(expected, indices);
    mesh->Release();

    // Adaptive 2.7: three whole tiles of 0.9, each with the whole sprite.
    mesh = Generate(shape, Vector2f(2.7f, 1), kSpriteDrawTiled, true, 0.5f, count, sections);
    const std::vector<Vertex> adaptive = ReadVertices(*mesh);
    ASSERT_EQ(12u, adaptive.size());
    // Vertex 1 is the right edge of the first tile, 2.7 / 3 = 0.9.
    EXPECT_NEAR(0.9f, adaptive[1].x, 1e-6f);
    EXPECT_NEAR(2.7f, adaptive[9].x, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, adaptive[9].u);
    mesh->Release();

    // Sliced: the middle column's texture coordinates lie between the borders.
    mesh = Generate(UnitSprite(0.25f), Vector2f(2, 1), kSpriteDrawSliced, false, 0.5f, count, sections);
    const std::vector<Vertex> sliced = ReadVertices(*mesh);
    ASSERT_EQ(36u, sliced.size());
    EXPECT_FLOAT_EQ(0.25f, sliced[4].u);  // section 1, first vertex
    EXPECT_FLOAT_EQ(0.75f, sliced[5].u);
    // The 2 unit wide sprite spans -1 to 1, and the borders of 0.25 leave -0.75 to 0.75 for the
    // middle column.
    EXPECT_FLOAT_EQ(-0.75f, sliced[4].x);
    EXPECT_FLOAT_EQ(0.75f, sliced[5].x);
    mesh->Release();
}

TEST(SpriteTilingTest, TheFillStopsWithAnErrorWhenTheBlockIsTooSmall)
{
    SpriteLogCapture log;
    SpriteTilingSection sections[kMaxSpriteTilingSections];
    const int count = ComputeSpriteTilingSections(UnitSprite(0), Vector2f(3, 1), sections);
    SharedMeshData* mesh = VELTO_NEW(SharedMeshData, kMemSprites, kMemSprites);
    // Room for two tiles, while a width of 3 needs three. The fill has to notice this itself,
    // since it is given a block that was not sized by the counting call.
    SpriteRenderData::ResizeSpriteVertices(*mesh, 8);
    SpriteRenderData::ResizeSpriteIndices(*mesh, 12);
    FillSpriteTilingGeometry(*mesh, sections, count, kSpriteDrawTiled, false, 0.5f, Vector2f(1, 1), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(1, log.Count("Only allocated 8,12 but needs 12, 18 for Sprite tiling generation")) << log.Text();
    mesh->Release();
}

class SpriteTilingGenerationTest : public SpriteRendererFixture
{
};

TEST_F(SpriteTilingGenerationTest, ASpriteIsSlicedByAJobOrFallsBackToOneQuad)
{
    // A 100 x 100 texel sprite at 100 pixels per unit with a 25-texel border.
    Texture2D* texture = NewTexture(100, 100);
    // 25 texels are 0.25 units, so the 2 x 1 case gives the same nine sections as the sliced case
    // above.
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100, Vector4f(25, 25, 25, 25));
    struct Case
    {
        const char* name;
        Vector2f size;
        int drawMode;
        int scheduled;
        uint32_t vertices;
        int messages;
    };
    // For 200 x 100 the middle tile is 0.5 units wide: 199.5 / 0.5 = 399 columns by 99.5 / 0.5 =
    // 199 rows. With edges and corners that is 401 x 201 = 80601 quads, which gives the 322404
    // vertices and 483606 indices of the message.
    const Case cases[] = {
        {"sliced 2 x 1", Vector2f(2, 1), kSpriteDrawSliced, 1, 36, 0},
        {"too many tiles: one quad and the message", Vector2f(200, 100), kSpriteDrawTiled, 0, 4, 1},
        {"size 0: one quad without message", Vector2f(0, 0), kSpriteDrawSliced, 0, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteLogCapture log;
        SharedMeshData* mesh = VELTO_NEW(SharedMeshData, kMemSprites, kMemSprites);
        mesh->AddRef();  // the call takes one reference over
        JobFence fence;
        // Returns 1 when a job was scheduled and 0 when the single quad was made instead.
        EXPECT_EQ(c.scheduled, GenerateSlicedOrTiled(fence, mesh, c.size, c.drawMode, false, *sprite, 0.5f));
        // Counts and sub-mesh are final before the job ran.
        EXPECT_EQ(c.vertices, mesh->m_VertexData.GetVertexCount());
        ASSERT_EQ(1u, mesh->m_SubMeshes.size());
        EXPECT_EQ(c.vertices / 4 * 6, mesh->m_SubMeshes[0].indexCount);
        // The job may still be writing the vertices, so neither they nor the reference count may
        // be read before this.
        SyncFence(fence);
        EXPECT_EQ(c.messages, log.Count("Cannot generate 9 slice most likely because the size is too big. Requires 322404 vertices and 483606 indices"))
            << log.Text();
        if (c.vertices == 4)
        {
            const std::vector<Vertex> quad = ReadVertices(*mesh);
            // This quad runs bottom left, top left, top right, bottom right, an order different
            // from the tiles. At size 0 all corners fall on the origin, and the comparison treats
            // -0 and 0 as equal.
            EXPECT_FLOAT_EQ(-c.size.x / 2, quad[0].x);
            EXPECT_FLOAT_EQ(c.size.y / 2, quad[1].y);
            EXPECT_FLOAT_EQ(c.size.x / 2, quad[2].x);
            const std::vector<uint16_t> expected = {0, 1, 3, 1, 2, 3};
            EXPECT_EQ(expected, ReadIndices(*mesh));
        }
        // The reference handed over must be gone by now on both the job and the quad path, leaving
        // only the test's own.
        EXPECT_EQ(1, mesh->GetRefCount());
        mesh->Release();
    }
}
