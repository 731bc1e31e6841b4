// The sprite asset: creation from a texture, bounds and UV queries, its users, the stored form, the
// sprite indices, and the drawing services it shares with the renderers.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpritesLayer.h"
#include "Runtime/2D/SpriteTransferFields.h"
#include "Runtime/2D/Tests/SpriteDataTestSupport.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/IDAllocator.h"

namespace sprite_tests
{
    // Counts what its sprite told it.
    class CountingUser : public SpriteUser
    {
    public:
        // A deleted sprite must bring this to exactly 1; a user unlinked beforehand must stay at
        // 0.
        int forgotten = 0;
        int changed = 0;
        bool linkedWhenTold = true;
        void ForgetSprite() override
        {
            ++forgotten;
            linkedWhenTold = userNode.IsInList();
        }
        void SpriteChanged() override { ++changed; }
        void ResolveSprite(bool) override {}
    };

    // Fixes the arguments the tests of this file do not vary. The final false sits in the place
    // that InitializeTight, in the tight mesh tests, fills with fallbackPhysics. The texture may
    // be null, which the bounds and UV tests use.
    void Initialize(Sprite& sprite, Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                    SpriteMeshType meshType = kSpriteMeshTypeFullRect, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        sprite.Initialize(texture, rect, pivot, pixelsPerUnit, 0, meshType, border, false, -1.0f, nullptr, nullptr, false);
    }

    // Returns the bare streamed form: nothing precedes the first field, so tests can index the
    // bytes by adding up field sizes.
    dynamic_array<uint8_t> WriteSprite(Sprite& sprite)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        sprite.TransferStreamedWrite(transfer);
        return bytes;
    }

    // The streamed form carries no field names, so the bytes must have the exact layout
    // WriteSprite produces. A temporary from WriteSprite can be passed straight in, because it
    // lives until the end of the calling expression.
    void ReadSprite(Sprite& sprite, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, flags);
        sprite.TransferStreamedRead(transfer);
    }

    // Allows 1e-6 for each component, since quotients such as 45 / 50 or 35 / 50 have no exact
    // float value and an equality check could fail on the last bit.
    void ExpectNear(const Vector4f& expected, const Vector4f& actual)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-6f) << "component " << i;
    }

    // Copies instead of casting the pointer, so the offset need not be aligned for a 32-bit load.
    // Nothing checks the range: the caller must make sure that offset + 4 does not pass the end of
    // the array.
    uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + offset, 4);
        return word;
    }

    // The stored fields of a sprite, with or without the bones (a file written before they existed).
    template<bool WithBones>
    struct StoredSprite
    {
        // These initial values double as the expected ones of the safe-read test, which looks for
        // the name, rectangle, scale, extrude and key again in the sprite. They should differ from
        // a fresh sprite's own values, as the scale of 32 does from 100, or a field that was not
        // read would go unnoticed.
        core::string name = "stored";
        Rectf rect = Rectf(1, 2, 30, 40);
        Vector2f offset{0, 0};
        Vector4f border{0, 0, 0, 0};
        float pixelsToUnits = 32;
        Vector2f pivot{0.5f, 0.5f};
        uint32_t extrude = 1;
        bool isPolygon = false;
        GUID guid{{1, 2, 3, 4}};
        int64_t second = 5;
        dynamic_array<core::string> tags;
        PPtr<Texture2D> atlas;
        SpriteRenderData rd;
        SpritePhysicsShape shape;
        dynamic_array<SpriteBone> bones;

        // The root of the generated type tree carries this name, so the tree describes a Sprite
        // although the C++ type is a template stand-alone struct.
        static const char* GetTypeString() { return "Sprite"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The order of these calls is the byte layout, and the strings are the field names the
            // type tree records. SafeReadSprite derives both the tree and the bytes from this one
            // function, so they agree as long as no step depends on the kind of transfer.
            transfer.Transfer(name, "m_Name");
            TransferRectf(transfer, rect, "m_Rect");
            transfer.Transfer(offset, "m_Offset");
            TransferVector4f(transfer, border, "m_Border");
            transfer.Transfer(pixelsToUnits, "m_PixelsToUnits");
            transfer.Transfer(pivot, "m_Pivot");
            transfer.Transfer(extrude, "m_Extrude");
            transfer.Transfer(isPolygon, "m_IsPolygon");
            // The flag takes one byte. With an empty name it ends at 61, and the alignment moves
            // the key to 64; without it all later fields would shift.
            transfer.Align();
            // Wraps the two members in one nested field, because the stored key is a single node
            // with two children and not two fields of the sprite.
            KeyField key{guid, second};
            transfer.Transfer(key, "m_RenderDataKey");
            transfer.Transfer(tags, "m_AtlasTags");
            transfer.Align();
            // The member is declared with Texture2D, but the tree must record the atlas type, so
            // the type string is given by hand.
            transfer.TransferWithTypeString(atlas, "m_SpriteAtlas", "PPtr<SpriteAtlas>");
            transfer.Align();
            transfer.Transfer(rd, "m_RD");
            transfer.Align();
            transfer.Transfer(shape, "m_PhysicsShape");
            transfer.Align();
            // With false the field is missing from the tree as well as from the bytes. That is
            // different from an empty array, which would still write a count of 0 and overwrite
            // the sprite's bones.
            if constexpr (WithBones)
                transfer.Transfer(bones, "m_Bones");
        }

        // Holds references, so the transfer works directly on the guid and second of the enclosing
        // struct and nothing has to be copied back.
        struct KeyField
        {
            GUID& guid;
            int64_t& second;
            static const char* GetTypeString() { return "pair"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                SpriteGUIDField first{guid};
                transfer.Transfer(first, "first");
                transfer.Transfer(second, "second");
            }
        };
    };

    // Reads a sprite by field name. The stored struct supplies a type tree and a matching block of
    // bytes, and the sprite then picks its fields out of them, so a struct with fewer fields
    // stands for a file with fewer fields.
    template<class Stored>
    void SafeReadSprite(Sprite& sprite, Stored& stored, uint32_t flags = 0)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer write(writer);
        TransferRoot(write, stored);
        MemoryStreamReader reader(bytes.data(), bytes.size());
        TypeTreeReadTransfer transfer(reader);
        // The range from 0 to the size covers the whole block, since the bytes hold this one
        // object and nothing else. The flags reach the sprite's read here, as they do through the
        // constructor in ReadSprite.
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
        sprite.TransferSafeRead(transfer);
    }
}
using namespace sprite_tests;

// ---- Creation ----------------------------------------------------------------------------------------

TEST_F(SpriteDataTest, InitializeFillsTheFieldsAndAQuadOfTheRectangle)
{
    Texture2D& texture = NewOpaqueTexture(64, 64);
    Sprite& sprite = NewSprite();
    Initialize(sprite, &texture, Rectf(8, 16, 40, 20), Vector2f(0.25f, 1), 10, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Rectf(8, 16, 40, 20), sprite.GetRect());
    EXPECT_EQ(Vector2f(0.25f, 1), sprite.GetPivot());
    // The offset is the pivot's distance from the rectangle's centre in texels: (0.25 - 0.5) x 40
    // = -10 and (1 - 0.5) x 20 = 10.
    EXPECT_EQ(Vector2f(-10, 10), sprite.GetOffset());
    EXPECT_EQ(10.0f, sprite.GetPixelsToUnits());
    EXPECT_EQ(Vector4f(1, 2, 3, 4), sprite.GetBorder());
    const SpriteRenderData& rd = sprite.GetRenderData();
    EXPECT_EQ(texture.GetInstanceID(), rd.texture.GetInstanceID());
    EXPECT_EQ(Rectf(8, 16, 40, 20), rd.textureRect);
    // A full-rectangle mesh trims nothing, so the texture rectangle equals the sprite's rectangle
    // and its offset is 0.
    EXPECT_EQ(Vector2f(0, 0), rd.textureRectOffset);
    EXPECT_FALSE(rd.IsTight());
    // Three floats a vertex, in the order top left, top right, bottom left, bottom right. The
    // pivot is the origin: x runs from -0.25 x 40 / 10 = -1 to 3, and y from -20 / 10 = -2 up to
    // 0, because the pivot lies on the top edge.
    EXPECT_EQ((std::vector<float>{-1, 0, 0, 3, 0, 0, -1, -2, 0, 3, -2, 0}), MeshPositions(rd.GetSharedMeshData()));

    // Pixels per unit of 0 keeps the sprite's own.
    Sprite& kept = NewSprite();
    Initialize(kept, &texture, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 0);
    // 100 is the value a new sprite already holds, so passing 0 must neither store 0 nor divide by
    // it.
    EXPECT_EQ(100.0f, kept.GetPixelsToUnits());
}

TEST_F(SpriteDataTest, ATightMeshIsOnlyTracedFromReadableTexturesOfAtLeast32Texels)
{
    // Has to exist before the sprites are initialized, since the check at the end wants everything
    // that was logged on the way.
    GraphicsLogCapture log;
    struct Case
    {
        const char* what;
        bool readable;
        Rectf rect;
    };
    // Each case breaks one condition only. The first texture is readable and the rectangle 64
    // high, so a single side below 32 is enough to skip the tracing; the second rectangle is large
    // enough and only the texture's readability is missing.
    const Case cases[] = {
        {"31 texels wide", true, Rectf(0, 0, 31, 64)},
        {"unreadable", false, Rectf(0, 0, 64, 64)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D& texture = c.readable ? NewOpaqueTexture(64, 64) : NewUnreadableTexture(64, 64);
        Sprite& sprite = NewSprite();
        Initialize(sprite, &texture, c.rect, Vector2f(0.5f, 0.5f), 100, kSpriteMeshTypeTight);
        const SpriteRenderData& rd = sprite.GetRenderData();
        EXPECT_TRUE(rd.IsTight()) << "the mesh type is kept although the mesh is the quad";
        EXPECT_EQ(4u, rd.GetSharedMeshData().m_VertexData.GetVertexCount());
        // Without a traced outline there are no tighter bounds, so the texture rectangle stays the
        // full one.
        EXPECT_EQ(c.rect, rd.textureRect);
    }
    EXPECT_EQ("", log.Text()) << "no tracing is attempted, so nothing is logged";
}

TEST_F(SpriteDataTest, TheSpriteIndexIsTakenOnAwakeAndGivenBackOnDelete)
{
    // An assertion and not an expectation: the test ends here if there is no generator to take
    // indices from.
    ASSERT_NE(nullptr, GetSpriteIDGenerator());
    Sprite& a = NewSprite();
    Sprite& b = NewSprite();
    // NewSprite returns a sprite that is already awake, so it holds an index, and a held index is
    // not 0.
    EXPECT_NE(0u, a.GetSpriteIndex());
    EXPECT_NE(a.GetSpriteIndex(), b.GetSpriteIndex());
    // Copied now because b is a dangling reference once the sprite has been deleted.
    const uint32_t index = b.GetSpriteIndex();
    const uint32_t first = a.GetSpriteIndex();
    // Taking another index here would lose the first one, which then could not be given back on
    // delete.
    a.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(first, a.GetSpriteIndex()) << "a second awake keeps the index";
    DeleteEngineObject(&b);
    Sprite& c = NewSprite();
    EXPECT_EQ(index, c.GetSpriteIndex()) << "the freed index is used again";
}

// ---- Geometry queries --------------------------------------------------------------------------------

TEST_F(SpriteDataTest, BoundsSpanTheRectangleAroundThePivotAndMirrorWithFlips)
{
    struct Case
    {
        Vector2f pivot;
        Vector2f extra;
        bool flipX, flipY;
        Vector3f centre;
    };
    // The rectangle is 1 x 0.5 units, so the centre is (0.5 - pivot) x size plus the extra offset:
    // pivot (0, 0) gives (0.5, 0.25). A flip negates the finished sum, the extra offset included,
    // which is why (1, -2) flipped on both axes becomes (-1, 2).
    const Case cases[] = {
        {Vector2f(0.5f, 0.5f), Vector2f(0, 0), false, false, Vector3f(0, 0, 0)},
        {Vector2f(0, 0), Vector2f(0, 0), false, false, Vector3f(0.5f, 0.25f, 0)},
        {Vector2f(0, 0), Vector2f(0, 0), true, false, Vector3f(-0.5f, 0.25f, 0)},
        {Vector2f(0, 0), Vector2f(0, 0), true, true, Vector3f(-0.5f, -0.25f, 0)},
        {Vector2f(0.5f, 0.5f), Vector2f(1, -2), false, false, Vector3f(1, -2, 0)},
        {Vector2f(0.5f, 0.5f), Vector2f(1, -2), true, true, Vector3f(-1, 2, 0)},
    };
    Sprite& sprite = NewSprite();
    for (const Case& c : cases)
    {
        // The bounds come from rectangle, pivot and scale alone, so no texture is needed. The same
        // sprite is initialized again for each case, which also shows that nothing of the previous
        // pivot stays behind.
        Initialize(sprite, nullptr, Rectf(0, 0, 100, 50), c.pivot, 100);
        const AABB box = sprite.GetBounds(c.extra, c.flipX, c.flipY);
        EXPECT_EQ(c.centre, box.m_Center) << c.pivot.x << " " << c.flipX << c.flipY;
        // Half of 1 x 0.5 units, and 0.1 in depth although the quad is flat. Neither flips nor the
        // extra offset may change the extent, and it must not turn negative when mirrored.
        EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.1f), box.m_Extent);
    }
}

TEST_F(SpriteDataTest, UVQueriesGiveBackTheBorderTheTextureRectangleTrimmed)
{
    Texture2D& texture = NewOpaqueTexture(100, 50);
    Sprite& sprite = NewSprite();
    Initialize(sprite, &texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100);
    // The four components are left, bottom, right and top, for the UV rectangles, the border and
    // the padding alike.
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite.GetOuterUV());
    EXPECT_EQ(sprite.GetOuterUV(), sprite.GetInnerUV()) << "no border";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), sprite.GetPadding());

    // A bordered sprite whose texture rectangle trims 10 texels left and 5 at the top.
    Sprite& trimmed = NewSprite();
    Initialize(trimmed, &texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100, kSpriteMeshTypeFullRect, Vector4f(20, 10, 30, 15));
    // A reference to the sprite's live render data, so the edits below act on the next query
    // without another Initialize.
    SpriteRenderData& rd = trimmed.GetRenderData();
    rd.textureRect = Rectf(10, 0, 90, 45);
    rd.textureRectOffset = Vector2f(10, 0);
    // The outer rectangle follows the trimmed texture rectangle: 10 / 100, 0 / 50, (10 + 90) / 100
    // and 45 / 50.
    ExpectNear(Vector4f(0.1f, 0, 1, 0.9f), trimmed.GetOuterUV());
    // The border counts from the untrimmed rectangle, so the trim must not be added to it: left 20
    // / 100, bottom 10 / 50, right (100 - 30) / 100, top (50 - 15) / 50. Counting from the trimmed
    // edge would put the left side at 0.3.
    ExpectNear(Vector4f(0.2f, 0.2f, 0.7f, 0.7f), trimmed.GetInnerUV());
    // Padding is what was trimmed on each side, in texels: right is 100 - 10 - 90 = 0 and top is
    // 50 - 0 - 45 = 5.
    EXPECT_EQ(Vector4f(10, 0, 0, 5), trimmed.GetPadding());
    rd.downscaleMultiplier = 2;
    // The multiplier scales all four components, and the result is not clamped to 1: 1 x 2 stays 2
    // and 0.9 x 2 gives 1.8.
    ExpectNear(Vector4f(0.2f, 0, 2, 1.8f), trimmed.GetOuterUV());

    // Without a texture both UV rectangles are the whole unit square.
    Sprite& bare = NewSprite();
    Initialize(bare, nullptr, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 100, kSpriteMeshTypeFullRect, Vector4f(2, 3, 4, 5));
    EXPECT_EQ(Vector4f(0, 0, 1, 1), bare.GetOuterUV());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), bare.GetInnerUV());
    // The smallest size is the sum of opposite borders in texels, 2 + 4 by 3 + 5.
    EXPECT_EQ(Vector2f(6, 8), bare.GetMinSize());
}

TEST_F(SpriteDataTest, APolygonSpritesPhysicsShapeIsItsMeshBoundaryChained)
{
    StoredSprite<true> stored;
    stored.isPolygon = true;
    // At a scale of 1 this is a square around the origin with corners at -1 and 1, the values
    // expected at the end.
    stored.rd.BuildQuad(Rectf(0, 0, 2, 2), Vector2f(0, 0), 1);
    Sprite& sprite = NewSprite();
    SafeReadSprite(sprite, stored);
    ASSERT_TRUE(sprite.GetIsPolygon());
    SpritePhysicsShape shape;
    sprite.GeneratePhysicsShape(200, true, shape, 0, 0.25f);
    ASSERT_EQ(1u, shape.size());
    const dynamic_array<Vector2f>& outline = shape[0];
    // Two triangles have six edges, and the shared diagonal counts twice. Dropping it leaves four
    // boundary edges, which chain into one closed outline of four points.
    ASSERT_EQ(4u, outline.size()) << "the diagonal both triangles share is no boundary";
    std::vector<std::pair<float, float>> corners;
    for (size_t i = 0; i < 4; ++i)
    {
        corners.emplace_back(outline[i].x, outline[i].y);
        // The modulo also checks the closing edge from the last point back to the first.
        const Vector2f& next = outline[(i + 1) % 4];
        // Neighbouring corners of an axis-aligned square agree in x or y. A wrongly chained
        // outline would jump across the diagonal, where both differ.
        EXPECT_TRUE(next.x == outline[i].x || next.y == outline[i].y) << "consecutive points share an edge of the square";
    }
    // Sorted so that the test depends neither on the corner the chain starts at nor on its
    // winding.
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ((std::vector<std::pair<float, float>>{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}), corners);
}

// ---- Users -------------------------------------------------------------------------------------------

TEST_F(SpriteDataTest, DeletingASpriteTellsEachUserOnceAndEmptiesTheList)
{
    Sprite& sprite = NewSprite();
    CountingUser first, second, gone;
    sprite.AddUser(first);
    sprite.AddUser(second);
    sprite.AddUser(gone);
    // Static and given only the user: the user's own list node is enough to unlink it.
    Sprite::RemoveUser(gone);
    EXPECT_EQ(2u, sprite.GetUserCount());

    // Used here as a way to trigger SpriteChanged for the linked users; the removed one must hear
    // nothing.
    sprite.RebindAtlas(nullptr);
    EXPECT_EQ(1, first.changed);
    EXPECT_EQ(1, second.changed);
    EXPECT_EQ(0, gone.changed);

    // The users must still be alive at this point, since the deletion calls ForgetSprite on each
    // linked one. The sprite reference is invalid afterwards.
    DeleteEngineObject(&sprite);
    EXPECT_EQ(1, first.forgotten);
    EXPECT_EQ(1, second.forgotten);
    EXPECT_EQ(0, gone.forgotten);
    // The sprite can no longer be asked for its user count, so the emptied list is checked from
    // the users' side. A node left linked would point into freed memory.
    EXPECT_FALSE(first.userNode.IsInList());
    EXPECT_FALSE(second.userNode.IsInList());
}

// ---- Stored form -------------------------------------------------------------------------------------

TEST_F(SpriteDataTest, EmptyArraysWriteZeroCountsAndTagsArePadded)
{
    Sprite& sprite = NewSprite();
    dynamic_array<uint8_t> bytes = WriteSprite(sprite);
    // Name (4), rectangle, offset, border, scale, pivot, extrude (60), polygon flag padded to 64,
    // the key (24): the tag count sits at 88.
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(0u, WordAt(bytes, 88)) << "tags";
    // The physics outlines and the bones are the last two fields, and an empty array is just its
    // 4-byte count. Measuring from the end avoids having to know the size of the render data
    // before them.
    EXPECT_EQ(0u, WordAt(bytes, bytes.size() - 8)) << "physics outlines";
    EXPECT_EQ(0u, WordAt(bytes, bytes.size() - 4)) << "bones";

    sprite.GetAtlasTags().push_back(core::string("ab"));
    const dynamic_array<uint8_t> tagged = WriteSprite(sprite);
    // The tag count now reads 1, and the string behind it starts with its own length of 2 at 92,
    // followed by the characters at 96.
    EXPECT_EQ(1u, WordAt(tagged, 88));
    EXPECT_EQ(2u, WordAt(tagged, 92));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 0, 0}), std::vector<uint8_t>(tagged.data() + 96, tagged.data() + 100));
    // The growth is 4 bytes of length, 2 characters and 2 bytes of padding; the count itself was
    // there before.
    EXPECT_EQ(bytes.size() + 8, tagged.size());
}

TEST_F(SpriteDataTest, ASpriteRoundTripsItsOutlinesBonesTagsAndRenderData)
{
    Texture2D& texture = NewOpaqueTexture(64, 64);
    Sprite& source = NewSprite();
    source.SetName("hero");
    Initialize(source, &texture, Rectf(1, 2, 30, 40), Vector2f(0.5f, 0.25f), 32, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
    // Only the first outline gets points. The second stays empty, so the test also covers an empty
    // array inside a filled one.
    source.GetPhysicsShape().resize(2);
    for (int i = 0; i < 3; ++i)
        source.GetPhysicsShape()[0].push_back(Vector2f(float(i), float(-i)));
    source.GetAtlasTags().push_back(core::string("ui"));
    // A negative second half shows that the sign of the 64-bit value survives.
    source.SetRenderDataKey(SpriteRenderDataKey{GUID{{1, 2, 3, 4}}, -5});
    SpriteBone bone;
    bone.name = "root";
    bone.position = Vector3f(1, 2, 3);
    bone.rotation = Quaternionf(0, 0, 0, 1);
    bone.length = 2;
    bone.parentId = -1;
    source.GetBones().push_back(bone);

    Sprite& back = NewSprite();
    ReadSprite(back, WriteSprite(source));
    EXPECT_STREQ("hero", back.GetName());
    EXPECT_EQ(source.GetRect(), back.GetRect());
    EXPECT_EQ(source.GetOffset(), back.GetOffset());
    EXPECT_EQ(source.GetBorder(), back.GetBorder());
    EXPECT_EQ(32.0f, back.GetPixelsToUnits());
    ASSERT_EQ(2u, back.GetPhysicsShape().size());
    EXPECT_EQ(3u, back.GetPhysicsShape()[0].size());
    EXPECT_EQ(0u, back.GetPhysicsShape()[1].size());
    // The third point made by the loop: i = 2 gives (2, -2).
    EXPECT_EQ(Vector2f(2, -2), back.GetPhysicsShape()[0][2]);
    ASSERT_EQ(1u, back.GetAtlasTags().size());
    EXPECT_STREQ("ui", back.GetAtlasTags()[0].c_str());
    EXPECT_EQ(source.GetRenderDataKey(), back.GetRenderDataKey());
    ASSERT_EQ(1u, back.GetBones().size());
    EXPECT_STREQ("root", back.GetBones()[0].name.c_str());
    EXPECT_EQ(Vector3f(1, 2, 3), back.GetBones()[0].position);
    EXPECT_EQ(-1, back.GetBones()[0].parentId);
    // Compares the vertex positions only, which is enough to show that the mesh went along with
    // the render data.
    EXPECT_EQ(MeshPositions(source.GetRenderData().GetSharedMeshData()), MeshPositions(back.GetRenderData().GetSharedMeshData()));
    EXPECT_EQ(texture.GetInstanceID(), back.GetRenderData().texture.GetInstanceID());
}

TEST_F(SpriteDataTest, ASafeReadKeepsWhatTheFileLacksAndObjectCopiesMarkTheRenderData)
{
    Sprite& sprite = NewSprite();
    SpriteBone bone;
    bone.name = "kept";
    // Put in before the read, so that an untouched array can be told apart from one that was
    // cleared.
    sprite.GetBones().push_back(bone);
    StoredSprite<false> withoutBones;
    withoutBones.shape.resize(1);
    withoutBones.shape[0].push_back(Vector2f(4, 5));
    SafeReadSprite(sprite, withoutBones);
    EXPECT_STREQ("stored", sprite.GetName());
    EXPECT_EQ(Rectf(1, 2, 30, 40), sprite.GetRect());
    EXPECT_EQ(32.0f, sprite.GetPixelsToUnits());
    EXPECT_EQ(1u, sprite.GetExtrude());
    EXPECT_EQ((SpriteRenderDataKey{GUID{{1, 2, 3, 4}}, 5}), sprite.GetRenderDataKey());
    ASSERT_EQ(1u, sprite.GetPhysicsShape().size());
    EXPECT_EQ(Vector2f(4, 5), sprite.GetPhysicsShape()[0][0]);
    // The tree has no m_Bones node, so the read must leave the member as it was instead of
    // resetting it.
    ASSERT_EQ(1u, sprite.GetBones().size());
    EXPECT_STREQ("kept", sprite.GetBones()[0].name.c_str());

    // Only an object copy's flag word exactly marks both render-data flags.
    struct Case
    {
        uint32_t flags;
        bool marked;
    };
    // The second case sets one more bit beside the copy flag and expects no marking, so the flags
    // must be compared as a whole: testing for the copy bit alone would fail here.
    for (const Case& c : {Case{kTransferObjectCopy, true}, Case{kTransferObjectCopy | 1u, false}, Case{0, false}})
    {
        // Both read paths have to treat the flags alike, so each flag word goes through the
        // streamed and the safe read.
        for (bool safe : {false, true})
        {
            // Cleared before each read, because the marks of the preceding round would otherwise
            // make the unmarked cases fail.
            sprite.GetRenderData().SetDirty(false, false);
            if (safe)
                SafeReadSprite(sprite, withoutBones, c.flags);
            else
                ReadSprite(sprite, WriteSprite(sprite), c.flags);
            EXPECT_EQ(c.marked, sprite.GetRenderData().IsUVDirty()) << c.flags << (safe ? " safe" : " streamed");
            EXPECT_EQ(c.marked, sprite.GetRenderData().IsUploadDirty()) << c.flags << (safe ? " safe" : " streamed");
        }
    }
}

// ---- Services ----------------------------------------------------------------------------------------

TEST_F(SpriteDataTest, ReloadedTexturesMakeEverySpriteRebuildItsRenderData)
{
    // Installing the layer is what fills in the refreshSprites hook, so it has to come before the
    // hook is used.
    InstallSpritesLayer();
    ASSERT_NE(nullptr, GetTextureServices().refreshSprites);
    Sprite& a = NewSprite();
    Sprite& b = NewSprite();
    a.GetRenderData().SetDirty(false, false);
    // One sprite starts with neither flag and the other with one already set; both must end with
    // both flags.
    b.GetRenderData().SetDirty(false, true);
    // The call takes no sprite, so it has to find the live ones by itself.
    GetTextureServices().refreshSprites();
    EXPECT_TRUE(a.GetRenderData().IsUVDirty() && a.GetRenderData().IsUploadDirty());
    EXPECT_TRUE(b.GetRenderData().IsUVDirty() && b.GetRenderData().IsUploadDirty());
}

TEST_F(SpriteDataTest, MaskInteractionsMakeTheirStencilStates)
{
    struct Case
    {
        int interaction;
        uint8_t enabled, writeMask, compare;
    };
    // Without interaction the stencil test is off and the masks have no effect. The two visible
    // modes differ only in their comparison, and their write mask of 0 keeps the sprite from
    // altering the stencil values that the masks have drawn.
    const Case cases[] = {{kSpriteMaskNone, 0, 0xFF, 8}, {kSpriteMaskVisibleInside, 1, 0, 4}, {kSpriteMaskVisibleOutside, 1, 0, 5}};
    for (const Case& c : cases)
    {
        // The test device records each state it creates; clearing the record makes entry 0 belong
        // to the current case.
        device.stencilStates.clear();
        EXPECT_NE(nullptr, CreateMaskInteractionStencilState(device, c.interaction));
        ASSERT_EQ(1u, device.stencilStates.size());
        const GfxStencilState& s = device.stencilStates[0];
        EXPECT_EQ(c.enabled, s.stencilEnable) << c.interaction;
        EXPECT_EQ(0xFF, s.readMask);
        EXPECT_EQ(c.writeMask, s.writeMask) << c.interaction;
        for (const GfxStencilFaceState* face : {&s.front, &s.back})
        {
            EXPECT_EQ(c.compare, face->compare) << c.interaction;
            EXPECT_EQ(0, face->pass + face->fail + face->depthFail);
        }
    }
    device.stencilStates.clear();
    // 3 is none of the three modes: the result is null and the device is not asked to create
    // anything.
    EXPECT_EQ(nullptr, CreateMaskInteractionStencilState(device, 3));
    EXPECT_TRUE(device.stencilStates.empty());
    SetMaskInteractionStencil(device, nullptr);
    // The stencil reference is set to 1 even when the state passed in is null.
    EXPECT_EQ(std::vector<int>{1}, device.stencilReferences);
}

TEST(ConvertSpriteColor, ChannelsAreClampedAndRoundedToBytes)
{
    // Without player settings the colour space is not linear: no conversion.
    EXPECT_EQ(ColorRGBA32(0, 128, 255, 64), ConvertSpriteColor(ColorRGBAf(-1, 0.5f, 2, 0.25f)));
    // Values round to the nearest byte and are not cut off: 0.002 x 255 = 0.51 gives 1, 0.997 x
    // 255 = 254.2 gives 254, and 0.4985 x 255 = 127.1 gives 127.
    EXPECT_EQ(ColorRGBA32(1, 254, 127, 255), ConvertSpriteColor(ColorRGBAf(0.002f, 0.997f, 0.4985f, 1)));
    // A script's NaN or infinite channel converts as 0 or its nearer end (no undefined conversion).
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 0), ConvertSpriteColor(ColorRGBAf(nan, inf, -inf, -nan)));

    // In linear space red, green and blue go from gamma to linear first; alpha stays.
    MathServices linear;
    linear.activeColorSpaceReader = [](int32_t* out) {
        *out = kLinearColorSpace;
        return true;
    };
    // Replaces the services for the whole process, so they must be reset before the test ends or
    // later tests would convert in linear space. The checks in between are expectations, which do
    // not leave the function on failure; an assertion could skip the reset.
    InstallMathServices(linear);
    // 0.04 lies on the straight part of the sRGB curve: 0.04 / 12.92 x 255 = 0.79 gives 1, where a
    // plain power of 2.2 would give 0. 0.5 becomes 0.214, which is 54.6 and rounds to 55, while
    // the alpha of 0.5 stays linear and gives 128.
    EXPECT_EQ(ColorRGBA32(1, 55, 255, 128), ConvertSpriteColor(ColorRGBAf(0.04f, 0.5f, 1, 0.5f)));
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), ConvertSpriteColor(ColorRGBAf(0, -0.5f, 2, 1))) << "above 1 the power 2.2, then clamped";
    ResetMathServices();
}
