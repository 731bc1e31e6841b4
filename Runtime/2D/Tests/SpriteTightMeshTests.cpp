// Sprites whose meshes and physics outlines are traced from their texture's alpha.
#include <cmath>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteOutline.h"
#include "Runtime/2D/Tests/SpriteDataTestSupport.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"

namespace tight_mesh_tests
{
    // Opaque where x in [x0, x1) and y in [y0, y1).
    auto Block(int x0, int y0, int x1, int y1)
    {
        // The ranges are half open, so equal limits describe an empty block and a wholly
        // transparent texture. The limits are captured by value because the lambda outlives this
        // call.
        return [=](int x, int y) { return uint8_t(x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0); };
    }

    // The centred pivot makes the mesh symmetric limits of half the rectangle's size around 0, at
    // 100 texels per unit.
    void InitializeTight(Sprite& sprite, Texture2D& texture, const Rectf& rect, bool fallbackPhysics = false)
    {
        sprite.Initialize(&texture, rect, Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), false, -1.0f, nullptr,
                          nullptr, fallbackPhysics);
    }
}
using namespace tight_mesh_tests;

TEST_F(SpriteDataTest, ATightMeshCoversTheOpaqueTexelsAndItsBoundsBecomeTheTextureRectangle)
{
    // The 20 x 20 block lies strictly inside the rectangle below, which spans 8 to 56 in x and 16
    // to 56 in y, so there is a transparent margin on all four sides.
    Texture2D& texture = NewTexture(64, 64, Block(20, 24, 40, 44));
    const Rectf rect(8, 16, 48, 40);
    Sprite& sprite = NewSprite();
    InitializeTight(sprite, texture, rect);
    const SpriteRenderData& rd = sprite.GetRenderData();
    EXPECT_TRUE(rd.IsTight());
    const SharedMeshData& mesh = rd.GetSharedMeshData();
    ASSERT_EQ(1u, mesh.m_SubMeshes.size());
    EXPECT_NE(0u, mesh.m_SubMeshes[0].indexCount);
    // Indices are 16 bits wide, so the buffer holds two bytes for each.
    EXPECT_EQ(mesh.m_SubMeshes[0].indexCount * 2, mesh.m_IndexBuffer.size());

    // The generator's own answer for the same rectangle.
    Rectf bounds;
    // The settings must match what InitializeTight leads to, including the sprite's offset,
    // because the bounds are compared exactly.
    GenerateSpriteOutline(texture, rect, sprite.GetOffset(), 0, true, 0, kSpriteOutlineSlidingRemoval, false, 100, -1.0f, nullptr, nullptr, &bounds,
                          nullptr);
    // The generator's bounds are relative to the sprite's rectangle; adding its corner turns them
    // into texture coordinates.
    EXPECT_EQ(Rectf(bounds.x + rect.x, bounds.y + rect.y, bounds.width, bounds.height), rd.textureRect);
    EXPECT_EQ(Vector2f(bounds.x, bounds.y), rd.textureRectOffset);
    EXPECT_LT(rd.textureRect.width, rect.width) << "the transparent margin is cut away";

    // Every vertex lies inside the sprite's rectangle (in units around the pivot).
    const std::vector<float> positions = MeshPositions(mesh);
    for (size_t i = 0; i < positions.size(); i += 3)
    {
        // Half of 48 texels at 100 per unit is 0.24, and half of 40 is 0.20; the small addition
        // absorbs rounding.
        EXPECT_LE(std::abs(positions[i]), 0.24f + 1e-5f);
        EXPECT_LE(std::abs(positions[i + 1]), 0.20f + 1e-5f);
    }
}

TEST_F(SpriteDataTest, ANothingOpaqueTextureFallsBackToTheQuadAndAnEmptyPhysicsShape)
{
    GraphicsLogCapture log;
    Texture2D& clear = NewTexture(64, 64, Block(0, 0, 0, 0));
    Sprite& sprite = NewSprite();
    InitializeTight(sprite, clear, Rectf(0, 0, 64, 64), true);
    EXPECT_EQ(4u, sprite.GetRenderData().GetSharedMeshData().m_VertexData.GetVertexCount());
    // The two triangles of the fallback quad share the edge between vertices 1 and 2.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), MeshIndices(sprite.GetRenderData().GetSharedMeshData()));
    // Physics was asked for, yet with nothing opaque there is no outline and no substitute
    // rectangle, and no message either.
    EXPECT_TRUE(sprite.GetPhysicsShape().empty());

    Texture2D& opaque = NewOpaqueTexture(64, 64);
    Sprite& square = NewSprite();
    InitializeTight(square, opaque, Rectf(0, 0, 64, 64), true);
    ASSERT_EQ(1u, square.GetPhysicsShape().size());
    for (const Vector2f& p : square.GetPhysicsShape()[0])
    {
        // Half of 64 texels is 0.32 units, with 0.01 to spare. Texel coordinates left unconverted
        // would be far outside.
        EXPECT_LE(std::abs(p.x), 0.33f) << "world units around the pivot";
        EXPECT_LE(std::abs(p.y), 0.33f);
    }
    EXPECT_EQ("", log.Text());
}
