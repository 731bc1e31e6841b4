// The sprite renderer component: the size taken from the first sprite, local bounds in the three draw
// modes, the material rule, the per-renderer shader properties, the tiling message, the vertex
// transform loops and the batching limits of its nodes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "Runtime/2D/SpriteRenderNodes.h"
#include "Runtime/2D/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    class SpriteRendererTest : public SpriteRendererFixture
    {
    };

    // Compares each component with an absolute tolerance, so rounding in the bounds arithmetic
    // does not fail a case. The checks are non-fatal, so one call can report several wrong
    // components.
    void ExpectBox(const AABB& box, const Vector3f& centre, const Vector3f& extent)
    {
        EXPECT_NEAR(centre.x, box.m_Center.x, 1e-5f);
        EXPECT_NEAR(centre.y, box.m_Center.y, 1e-5f);
        EXPECT_NEAR(centre.z, box.m_Center.z, 1e-5f);
        EXPECT_NEAR(extent.x, box.m_Extent.x, 1e-5f);
        EXPECT_NEAR(extent.y, box.m_Extent.y, 1e-5f);
        EXPECT_NEAR(extent.z, box.m_Extent.z, 1e-5f);
    }
}

TEST_F(SpriteRendererTest, TheSizeFollowsOnlyTheFirstSprite)
{
    // The size is the rectangle divided by the pixels per unit: 200 / 100 = 2 wide and 100 / 100 =
    // 1 high. The second sprite would give 0.5 x 0.5, so taking the size again would show in the
    // later checks.
    Sprite* first = NewSprite(NewTexture(200, 100), Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    Sprite* second = NewSprite(NewTexture(64, 64), Rectf(0, 0, 50, 50), Vector2f(0.5f, 0.5f), 100);
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->SetSprite(first->GetInstanceID());
    EXPECT_FLOAT_EQ(2.0f, renderer->GetSize().x);
    EXPECT_FLOAT_EQ(1.0f, renderer->GetSize().y);
    EXPECT_EQ(first, renderer->GetCachedSprite());
    // Setting the sprite also enters the renderer among the sprite's users, and this count is how
    // the test sees that link.
    EXPECT_EQ(1u, first->GetUserCount());
    renderer->SetSprite(second->GetInstanceID());
    EXPECT_FLOAT_EQ(2.0f, renderer->GetSize().x);
    EXPECT_FLOAT_EQ(1.0f, renderer->GetSize().y);
    // The renderer moved from the first sprite's users to the second's.
    EXPECT_EQ(0u, first->GetUserCount());
    EXPECT_EQ(1u, second->GetUserCount());

    // A deleted sprite is forgotten; the id stays until a script sets another.
    Delete(second);
    EXPECT_EQ(nullptr, renderer->GetCachedSprite());
}

TEST_F(SpriteRendererTest, LocalBoundsFollowTheDrawModePivotAndFlips)
{
    struct Case
    {
        const char* name;
        Vector2f pivot;
        int drawMode;
        bool flipX;
        Vector3f centre, extent;
    };
    // Simple mode ignores the size set below and uses the sprite's own 1 x 0.5 units, hence half
    // extents of 0.5 and 0.25; sliced and tiled modes use the 2 x 1 size. A pivot of (0, 0) puts
    // the box's lower corner at the origin, so the centre equals the half extents, and mirroring
    // negates the centre's x only. The half depth is 0.1 in every mode.
    const Case cases[] = {
        {"simple, centred", Vector2f(0.5f, 0.5f), kSpriteDrawSimple, false, Vector3f(0, 0, 0), Vector3f(0.5f, 0.25f, 0.1f)},
        {"simple, pivot at the corner", Vector2f(0, 0), kSpriteDrawSimple, false, Vector3f(0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f)},
        {"simple, pivot at the corner, mirrored", Vector2f(0, 0), kSpriteDrawSimple, true, Vector3f(-0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f)},
        {"sliced, centred", Vector2f(0.5f, 0.5f), kSpriteDrawSliced, false, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)},
        {"sliced, pivot at the corner, mirrored: x from -2 to 0", Vector2f(0, 0), kSpriteDrawSliced, true, Vector3f(-1, 0.5f, 0),
         Vector3f(1, 0.5f, 0.1f)},
        {"tiled, pivot at the corner", Vector2f(0, 0), kSpriteDrawTiled, false, Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 100 x 50 texels at 100 pixels per unit.
        Sprite* sprite = NewSprite(NewTexture(100, 50), Rectf(0, 0, 100, 50), c.pivot, 100);
        SpriteRenderer* renderer = NewSpriteRenderer();
        renderer->SetSprite(sprite->GetInstanceID());
        // Set after the sprite, because the first sprite assigns the size itself, here 1 x 0.5.
        renderer->SetSize(Vector2f(2, 1));
        renderer->SetFlipX(c.flipX);
        renderer->SetDrawMode(c.drawMode);
        ExpectBox(renderer->GetLocalBounds(), c.centre, c.extent);
        // The bounds the getter returns and a direct computation must agree, so both are held to
        // the same expected box.
        ExpectBox(renderer->ComputeLocalBounds(), c.centre, c.extent);
    }
}

TEST_F(SpriteRendererTest, SlicedModeGeneratesItsOwnMeshAndKeepsTheDrawnSize)
{
    // Borders of 25 on every side of a 100 texel square leave a 50 texel centre, so the sliced
    // mesh has corners, edges and a middle to generate.
    Sprite* sprite = NewSprite(NewTexture(100, 100), Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100, Vector4f(25, 25, 25, 25));
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetSize(Vector2f(2, 1));
    renderer->SetDrawMode(kSpriteDrawSliced);
    SpriteRenderData* drawn = renderer->GetRenderDataToDraw();
    // Fatal, because the lines below dereference the pointer. The address shows that the renderer
    // draws its own generated data and not the sprite's.
    ASSERT_EQ(&renderer->GetTiledRenderData(), drawn);
    // A 3 x 3 grid of patches with four vertices each gives 9 x 4 = 36; sharing vertices between
    // patches would give 16.
    EXPECT_EQ(36u, drawn->GetSharedMeshData().m_VertexData.GetVertexCount());
    EXPECT_FALSE(drawn->IsUVDirty());
    // The generated mesh has its texture coordinates settled but is still waiting for its upload.
    EXPECT_TRUE(drawn->IsUploadDirty());
    // The box grew from the sprite's 1 x 1 to 2 x 1: the transform's scale shrinks to keep the drawn size.
    Transform* transform = renderer->GetGameObjectPtr()->QueryComponent<Transform>();
    // Old size over new size: 1 / 2 = 0.5 across and 1 / 1 = 1 up.
    EXPECT_NEAR(0.5f, transform->GetLocalScale().x, 1e-5f);
    EXPECT_NEAR(1.0f, transform->GetLocalScale().y, 1e-5f);

    // Back to simple: the sprite's own render data is drawn.
    renderer->SetDrawMode(kSpriteDrawSimple);
    EXPECT_EQ(&sprite->GetRenderData(), renderer->GetRenderDataToDraw());
}

TEST_F(SpriteRendererTest, TwoMaterialsAreWarnedAboutAndGiveNoNode)
{
    Sprite* sprite = NewSprite(NewTexture(32, 32), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100);
    SpriteRenderer* renderer = NewSpriteRenderer("TwoMaterials");
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetMaterialCount(2);
    // Created after the setup, so the count below covers only what is logged from here on.
    SpriteLogCapture log;
    RenderNodeQueue queue(kMemTempAlloc);
    queue.ReserveNodes(1);
    RenderNodeAddContext context;
    // The return value is the node's index, and -1 tells the caller that no node was added.
    EXPECT_EQ(-1, renderer->FillRenderNode(queue, context));
    // The message begins with the game object's name, which is why the renderer was given one of
    // its own. The count must be exactly one, so a repeated warning fails as well as a missing
    // one.
    EXPECT_EQ(1, log.Count("TwoMaterials has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                           "SpriteRenderer's material list."))
        << log.Text();
    // The consistency check leaves exactly one slot.
    renderer->CheckConsistency();
    EXPECT_EQ(1, renderer->GetMaterialCount());
}

TEST_F(SpriteRendererTest, ShaderPropertiesCarryTheTextureAndTheMaskInteraction)
{
    // The texture is not square, so a texel size with width and height exchanged would fail the
    // checks below.
    Sprite* sprite = NewSprite(NewTexture(64, 32), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100);
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    const int32_t maskName = ShaderPropertyNameToID("_MaskInteractionEnabled");
    const int32_t texelName = ShaderPropertyNameToID("_MainTex_TexelSize");
    for (int interaction : {0, 1, 2})
    {
        SCOPED_TRACE(interaction);
        renderer->SetMaskInteraction(interaction);
        // Fetched again in every round, after the interaction has changed, so the test reads the
        // current sheet and not one from an earlier round.
        const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
        ASSERT_NE(nullptr, sheet);
        const int mask = sheet->FindPropertyIndex(maskName, kShaderPropertyFloat);
        // A negative index means the property was not found; stopping here keeps it from being
        // used to read the sheet.
        ASSERT_GE(mask, 0);
        // The shader receives an on/off flag and not the mode itself: interactions 1 and 2 both
        // give 1.0.
        EXPECT_FLOAT_EQ(interaction != 0 ? 1.0f : 0.0f, sheet->GetFloat(mask));
        const int texel = sheet->FindPropertyIndex(texelName, kShaderPropertyVector);
        ASSERT_GE(texel, 0);
        const Vector4f size = sheet->GetVector(texel);
        // The vector holds the reciprocal of the width in x and the height in texels in w: 1 / 64
        // and 32 for this texture.
        EXPECT_FLOAT_EQ(1.0f / 64, size.x);
        EXPECT_FLOAT_EQ(32.0f, size.w);
    }
}

TEST_F(SpriteRendererTest, EveryRenderDataUpdateSendsTheTilingMessage)
{
    // The four borders all differ, so a border component put in the wrong place would show in the
    // values checked below.
    Sprite* sprite = NewSprite(NewTexture(100, 100), Rectf(0, 0, 100, 100), Vector2f(0.25f, 0.5f), 50, Vector4f(10, 20, 30, 40));
    SpriteRenderer* renderer = NewSpriteRenderer();
    TilingListener* listener = Track(CreateObjectOfType<TilingListener>());
    listener->Reset();
    // Attached before the sprite is set, so that the very first update already reaches the
    // listener.
    renderer->GetGameObjectPtr()->AddComponentInternal(listener);
    renderer->SetSprite(sprite->GetInstanceID());
    EXPECT_EQ(1, listener->received);
    renderer->SetDrawMode(kSpriteDrawTiled);
    renderer->SetTileMode(kSpriteTileAdaptive);
    renderer->SetSize(Vector2f(3, 4));
    // One message for each setter: sprite, draw mode, tile mode and size make 1 + 3 = 4. The
    // values checked next come from the last of them, when all four settings are in place.
    EXPECT_EQ(4, listener->received);
    const SpriteTilingPropertyChange& last = listener->last;
    // Borders and sprite size arrive in units, divided by 50 pixels per unit: 10 / 50 = 0.2, 40 /
    // 50 = 0.8 and 100 / 50 = 2. The pivot stays a fraction of the rectangle.
    EXPECT_FLOAT_EQ(0.2f, last.border.x);
    EXPECT_FLOAT_EQ(0.8f, last.border.w);
    EXPECT_FLOAT_EQ(0.25f, last.pivot.x);
    EXPECT_FLOAT_EQ(2.0f, last.spriteSize.x);
    EXPECT_FLOAT_EQ(4.0f, last.size.y);
    EXPECT_EQ(kSpriteDrawTiled, last.drawMode);
    EXPECT_TRUE(last.adaptive);
    // The test does not set the threshold, so this is the renderer's default.
    EXPECT_FLOAT_EQ(0.5f, last.adaptiveModeThreshold);
}

TEST(SpriteVertexTransformTest, TheSpecialisedLoopGivesTheGenericLoopsBytes)
{
    // Three vertices of position and texture coordinate (20 bytes each).
    const float source[15] = {-0.5f, 0.25f, 0, 0, 1, 0.5f, 0.25f, 0, 1, 1, -0.5f, -0.25f, 0, 0, 0};
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The matrix is stored by columns: elements 0 and 5 scale x and y, element 1 adds half of x to
    // y, and 12 to 14 are the translation. The shear makes an exchange of rows and columns
    // visible, which a plain scale would not.
    matrix.m_Data[0] = 2.0f;
    matrix.m_Data[5] = 3.0f;
    matrix.m_Data[1] = 0.5f;
    matrix.m_Data[12] = 1.25f;
    matrix.m_Data[13] = -4.0f;
    matrix.m_Data[14] = 7.0f;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source);
    const ColorRGBA32 color(10, 20, 30, 40);
    // The two mirror bits, alone and together: 0x100 negates x and 0x200 negates y, both before
    // the matrix is applied.
    for (uint32_t mirror : {0u, 0x100u, 0x200u, 0x300u})
    {
        SCOPED_TRACE(mirror);
        const uint32_t flags = kSpriteVertexColor | kSpriteVertexFlipFacing | mirror;
        // The buffers start with different bytes, so a byte that both loops leave unwritten still
        // makes the comparison fail.
        std::vector<uint8_t> fast(3 * 24, 0xAA), generic(3 * 24, 0x55);
        // The source stride is 20, with the texture coordinate 12 bytes in. The returned output
        // stride is 12 for position, 4 for colour and 8 for the texture coordinate, 24 in total.
        EXPECT_EQ(24u, TransformSpriteVertices(matrix, 3, bytes, 20, nullptr, nullptr, 0, bytes + 12, 20, 8, flags, color, fast.data()));
        EXPECT_EQ(24u, TransformSpriteVerticesGeneric(matrix, 3, bytes, 20, nullptr, nullptr, 0, bytes + 12, 20, 8, flags, color, generic.data()));
        EXPECT_EQ(generic, fast);
        float first[3];
        // Copied out, because the byte buffer should not be read through a float pointer.
        std::memcpy(first, fast.data(), sizeof first);
        const float sx = (mirror & 0x100u) != 0 ? -1.0f : 1.0f;
        const float sy = (mirror & 0x200u) != 0 ? -1.0f : 1.0f;
        // Ties the result to arithmetic done here, since two loops with the same mistake would
        // still match each other. Without mirroring, the first vertex (-0.5, 0.25) gives x = -1 +
        // 1.25 = 0.25 and y = -0.25 + 0.75 - 4 = -3.5; with both axes mirrored it gives 2.25 and
        // -4.5.
        EXPECT_FLOAT_EQ(2.0f * -0.5f * sx + 1.25f, first[0]);
        EXPECT_FLOAT_EQ(0.5f * -0.5f * sx + 3.0f * 0.25f * sy - 4.0f, first[1]);
    }
    // Generated normal and tangent: the matrix's Z and X axes, flipped facing with 0x80.
    std::vector<uint8_t> lit(3 * 52);
    // A normal of 12 bytes and a tangent of 16 join the 24 bytes from above, making 52.
    EXPECT_EQ(52u, TransformSpriteVertices(Matrix4x4f::identity, 3, bytes, 20, nullptr, nullptr, 0, bytes + 12, 20, 8,
                                           kSpriteVertexGenerateNormal | kSpriteVertexGenerateTangent | kSpriteVertexColor | kSpriteVertexFlipFacing,
                                           color, lit.data()));
    float normal[3], tangent[4];
    // The normal follows the 12 bytes of position and the tangent follows the normal, at 24.
    std::memcpy(normal, lit.data() + 12, sizeof normal);
    std::memcpy(tangent, lit.data() + 24, sizeof tangent);
    // With the identity matrix the normal would be (0, 0, 1), and flipped facing turns its z to
    // -1. The tangent keeps the X axis and carries -1 in its fourth component.
    EXPECT_FLOAT_EQ(-1.0f, normal[2]);
    EXPECT_FLOAT_EQ(1.0f, tangent[0]);
    EXPECT_FLOAT_EQ(-1.0f, tangent[3]);
}

TEST(SpriteBatchingTest, NodesStartRunsWithinTheVertexAndChannelLimits)
{
    // Position and one texture coordinate: two channels.
    const uint32_t twoChannels = WidenSpriteBatchChannels((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    // This pair needs no widening, so the count stays at two.
    EXPECT_EQ(2, std::popcount(twoChannels));
    // Colour and the second texture coordinate widen over the first one.
    EXPECT_EQ((1u << 0) | (1u << 3) | (1u << 4) | (1u << 5),
              WidenSpriteBatchChannels((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord1)));
    struct Case
    {
        // Here channels is a number of channels, not a bit mask like the ones widened above.
        uint32_t vertices, indices, channels;
        bool allowed, starts;
    };
    // A node starts a batch when batching is allowed, it has indices, it has at most 300 vertices,
    // and vertices times channels is at most 900. Each rejected row breaks just one of these: 301
    // x 2 = 602 stays within the product limit, and 250 vertices stay within the vertex limit.
    const Case cases[] = {
        {250, 372, 2, true, true},   // 2 x 250 within 900
        {300, 450, 3, true, true},   // 900 exactly
        {301, 450, 2, true, false},  // more than 300 vertices
        {250, 372, 4, true, false},  // 1000 channel-vertices
        {4, 0, 2, true, false},      // no indices
        {4, 6, 2, false, false},     // the loop does not batch
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.starts, CanSpriteNodeStartBatch(c.vertices, c.indices, c.channels, c.allowed)) << c.vertices << " " << c.channels;
}

namespace
{
    // The animation module's registration, recorded.
    class AnimationDouble : public IAnimation
    {
    public:
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override { registered.push_back({type, kind, binding}); }
        // Keeps only the kind, which is enough to match an unregistration with its registration.
        void UnregisterBinding(const TypeRecord*, int kind) override { unregistered.push_back(kind); }
        struct Entry
        {
            const TypeRecord* type;
            int kind;
            IAnimationBinding* binding;
        };
        std::vector<Entry> registered;
        std::vector<int> unregistered;
    };
}

TEST_F(SpriteRendererTest, TheSpriteBindingIsRegisteredOnlyWithTheAnimationModuleAndSwapsSprites)
{
    // Starts from an unregistered state, whatever ran earlier in the process.
    CleanupSpriteRendererAnimationBinding();
    RegisterSpriteRendererAnimationBinding();  // no module: nothing
    AnimationDouble animation;
    // The interface pointer refers to a local object, so it has to be reset before the test
    // returns.
    SetIAnimation(&animation);
    RegisterSpriteRendererAnimationBinding();
    // Exactly one entry shows that the call made without a module left nothing behind to be
    // registered later. It is fatal because the next lines index the first entry.
    ASSERT_EQ(1u, animation.registered.size());
    EXPECT_EQ(TYPEOF(SpriteRenderer), animation.registered[0].type);
    EXPECT_EQ(23, animation.registered[0].kind);
    const IAnimationBinding& binding = *animation.registered[0].binding;
    GenericPropertyBindingRecord record;
    // The name and the object reference flag must both fit: the right name with the flag off is
    // refused, and so is another name with the flag on.
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, record));
    EXPECT_FALSE(binding.GenerateBinding("m_Color", true, record));
    record.isObjectReferenceCurve = true;
    ASSERT_TRUE(binding.GenerateBinding("m_Sprite", true, record));

    Sprite* first = NewSprite(NewTexture(200, 100), Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    Sprite* second = NewSprite(NewTexture(64, 64), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100);
    SpriteRenderer* renderer = NewSpriteRenderer();
    BoundCurve bound;
    bound.targetObject = renderer;
    // Binding reports the type of value the curve carries, a sprite, and receives the bound
    // curve's custom index to fill in.
    EXPECT_EQ(TYPEOF(Sprite), binding.BindValue(*renderer, record, bound.customIndex));
    // Goes through the curve's target object, so the sprite is set on the renderer just as a
    // playing clip would set it.
    binding.SetPPtrValue(bound, first->GetInstanceID());
    EXPECT_EQ(first->GetInstanceID(), binding.GetPPtrValue(bound));
    binding.SetPPtrValue(bound, second->GetInstanceID());
    EXPECT_EQ(second, renderer->GetCachedSprite());
    // 200 / 100 = 2 from the first sprite; the second would have given 0.64.
    EXPECT_FLOAT_EQ(2.0f, renderer->GetSize().x);  // only the first sprite sized the renderer
    // The bound value is an object reference, so reading it as a float gives zero.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));

    // Runs while the double is still installed, since otherwise the unregistration would not reach
    // it and the list checked below would stay empty.
    CleanupSpriteRendererAnimationBinding();
    EXPECT_EQ(std::vector<int>{23}, animation.unregistered);
    SetIAnimation(nullptr);
}
