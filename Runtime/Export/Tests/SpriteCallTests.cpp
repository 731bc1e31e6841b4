// The calls of VeltoEngine.Sprite and VeltoEngine.Sprites.DataUtility, reached through their full
// names as the managed side binds them.
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Export/Tests/TextureCallTest.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace ve = VeltoEngine;

// Adds the texture and sprite class implementations to the ones the base export environment
// provides, because the tests below create real Texture2D and Sprite objects and reach them
// through managed wrappers.
class SpriteCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideTextureClassImplementations();
        ProvideSpriteClassImplementation();
    }
};
VELTO_TEST_ENVIRONMENT(SpriteCallEnvironment);

namespace sprite_calls
{
    // Looks the call up by its full name and casts the untyped address to the signature the caller
    // names. Nothing checks that signature, so Function must match the registered call exactly in
    // argument types, order and return type.
    template<class Function>
    Function* SpriteCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        // ASSERT_NE only compiles in a function returning void, so a missing name is recorded as a
        // failure here and the null pointer still goes back to the caller.
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    using CreateCall = ScriptingObjectPtr(ScriptingObjectPtr, const void*, const void*, float, uint32_t, int32_t, const void*, int32_t);
    using OutCall = void(ScriptingObjectPtr, void*);
    const char kCreate[] = "VeltoEngine.Sprite::INTERNAL_CALL_Create";
}
using sprite_calls::SpriteCall;

// The tests make objects through the helpers here and read them back through the bound calls. Each
// wrapper the helpers make passes through Keep, which records it in the base fixture's created
// list.
class SpriteCallTest : public TextureCallTestBase
{
protected:
    // Makes a native RGBA32 texture and returns its managed wrapper, since the create call takes
    // wrappers and not engine pointers. The pixels are not filled in; these tests depend only on
    // the size.
    ScriptingObjectPtr NewTexture(int width, int height)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        return Keep(GetOrCreateScriptingWrapper(texture));
    }
    // Calls the bound create function with a centred pivot. The rectangle, pivot and border go by
    // address, as the const void* parameters of CreateCall require, so they only have to live
    // until the call returns.
    ScriptingObjectPtr Create(ScriptingObjectPtr texture, const Rectf& rect, float pixelsPerUnit, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        const Vector2f pivot(0.5f, 0.5f);
        return Keep(SpriteCall<sprite_calls::CreateCall>(sprite_calls::kCreate)(texture, &rect, &pivot, pixelsPerUnit, 0, 0, &border, 0));
    }
    // Passes its argument straight through, so it can wrap any creating expression. A null wrapper
    // is not recorded, which lets Create return the null of a null texture unchanged.
    ScriptingObjectPtr Keep(ScriptingObjectPtr wrapper)
    {
        if (wrapper != nullptr)
            created.push_back(static_cast<ve::Object*>(wrapper));
        return wrapper;
    }
    // Follows the wrapper's cached pointer to the engine object without any check: the wrapper
    // must be non-null and must belong to a live Sprite.
    static Sprite& NativeSprite(ScriptingObjectPtr wrapper) { return *static_cast<Sprite*>(static_cast<ve::Object*>(wrapper)->m_CachedPtr); }
    // Serves the calls that return a struct by writing through a pointer. T must be at least as
    // large as what the call writes, or the write runs past value. Where the call writes less, the
    // rest stays zero.
    template<class T>
    static T Out(const char* name, ScriptingObjectPtr self)
    {
        T value{};
        SpriteCall<sprite_calls::OutCall>(name)(self, &value);
        return value;
    }
};

TEST_F(SpriteCallTest, CreateTakesRectanglesUpToTheTextureEdgeAndRefusesTheRest)
{
    ScriptingObjectPtr texture = NewTexture(64, 32);
    // The rectangle ends exactly on the texture's edges, 32 + 32 = 64 across and 0 + 32 = 32 up,
    // so the limit itself is still accepted.
    ScriptingObjectPtr sprite = Create(texture, Rectf(32, 0, 32, 32), 50);
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(Rectf(32, 0, 32, 32), Out<Rectf>("VeltoEngine.Sprite::INTERNAL_get_rect", sprite));
    EXPECT_EQ(50.0f, SpriteCall<float(ScriptingObjectPtr)>("VeltoEngine.Sprite::get_pixelsPerUnit")(sprite));
    EXPECT_EQ(texture, SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.Sprite::get_texture")(sprite));
    EXPECT_EQ(nullptr, SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.Sprite::get_associatedAlphaSplitTexture")(sprite));
    EXPECT_EQ(0, SpriteCall<int32_t(ScriptingObjectPtr)>("VeltoEngine.Sprite::get_packed")(sprite));
    EXPECT_NE(0u, NativeSprite(sprite).GetSpriteIndex()) << "the new sprite is awake";

    struct Case
    {
        Rectf rect;
        float pixelsPerUnit;
        std::string message;
    };
    // The first two cases overstep by one pixel: 33 + 32 = 65 against a width of 64, and 1 + 32 =
    // 33 against a height of 32. The next two have a valid rectangle, so only the pixels per unit
    // can be the cause.
    const Case refused[] = {
        {Rectf(33, 0, 32, 32), 50, "Could not create sprite (33.000000, 0.000000, 32.000000, 32.000000) from a 64x32 texture."},
        {Rectf(0, 1, 64, 32), 50, "Could not create sprite (0.000000, 1.000000, 64.000000, 32.000000) from a 64x32 texture."},
        {Rectf(0, 0, 64, 32), 0, "PixelToUnits must be set to a positive non-zero value."},
        {Rectf(0, 0, 64, 32), -1, "PixelToUnits must be set to a positive non-zero value."},
        // The rectangle is checked first.
        {Rectf(0, 0, 65, 32), 0, "Could not create sprite (0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 texture."},
    };
    for (const Case& c : refused)
    {
        // Set only if Create returns. When the call raises, the assignment inside the lambda is
        // never reached and the pointer stays null.
        ScriptingObjectPtr made = nullptr;
        const RaisedException raised = CatchManaged([&] { made = Create(texture, c.rect, c.pixelsPerUnit); });
        EXPECT_EQ("System.ArgumentException", raised.className) << c.message;
        // The whole text is compared, so the number format counts too: each float is printed with
        // six decimals and the texture size as integers.
        EXPECT_EQ(c.message, raised.message);
        EXPECT_EQ(nullptr, made);
    }
    const RaisedException none = CatchManaged([&] { EXPECT_EQ(nullptr, Create(nullptr, Rectf(0, 0, 1, 1), 100)); });
    EXPECT_FALSE(none.raised) << "a null texture gives a null sprite";
}

// Rewrites the settings of one sprite in place and asks for its texture rectangle and packed flag
// after each change.
TEST_F(SpriteCallTest, TheTextureRectangleIsRefusedOnlyForTightlyPackedSprites)
{
    ScriptingObjectPtr sprite = Create(NewTexture(64, 64), Rectf(0, 0, 16, 16), 100);
    ASSERT_NE(nullptr, sprite);
    // A reference into the live sprite, not a copy: each write to settingsRaw below is what the
    // next bound call reads.
    SpriteRenderData& rd = NativeSprite(sprite).GetRenderData();
    struct Case
    {
        uint32_t bits;
        bool refused;
        int32_t packed;
    };
    // Bit 0 alone decides the packed answer. The rectangle is refused only with bit 0 set and bit
    // 1 clear: value 1 raises, while 3 is packed as well and still answers.
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, false, 0}, Case{3, false, 1}})
    {
        // The tight mesh bit is set in all four cases, so a tight mesh by itself does not cause
        // the refusal.
        rd.settingsRaw = c.bits | kSpriteMeshTypeTightBit;
        Rectf rect;
        const RaisedException raised = CatchManaged([&] { rect = Out<Rectf>("VeltoEngine.Sprite::INTERNAL_get_textureRect", sprite); });
        EXPECT_EQ(c.refused, raised.raised) << c.bits;
        if (c.refused)
        {
            EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
            EXPECT_EQ("Sprite is not rectangle-packed. TextureRect is invalid.", raised.message);
        }
        else
            EXPECT_EQ(Rectf(0, 0, 16, 16), rect) << c.bits;
        EXPECT_EQ(c.packed, SpriteCall<int32_t(ScriptingObjectPtr)>("VeltoEngine.Sprite::get_packed")(sprite)) << c.bits;
    }
}

TEST_F(SpriteCallTest, DataUtilityAnswersTheUVRectanglesPaddingAndMinimumSize)
{
    // The border is left 2, bottom 3, right 4, top 5, four different values, so a swapped side
    // would show in the checks below.
    ScriptingObjectPtr sprite = Create(NewTexture(64, 32), Rectf(0, 0, 32, 32), 100, Vector4f(2, 3, 4, 5));
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), Out<Vector4f>("VeltoEngine.Sprite::INTERNAL_get_border", sprite));
    // The sprite covers the left half of the texture: 32 / 64 = 0.5 across and 32 / 32 = 1 up.
    EXPECT_EQ(Vector4f(0, 0, 0.5f, 1), Out<Vector4f>("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV", sprite));
    // The last two components are the far corner, not a width and height: the right edge is (32 -
    // 4) / 64 = 28 / 64 and the top edge (32 - 5) / 32 = 27 / 32.
    const Vector4f inner = Out<Vector4f>("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV", sprite);
    EXPECT_FLOAT_EQ(2.0f / 64, inner.x);
    EXPECT_FLOAT_EQ(3.0f / 32, inner.y);
    EXPECT_FLOAT_EQ(28.0f / 64, inner.z);
    EXPECT_FLOAT_EQ(27.0f / 32, inner.w);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Out<Vector4f>("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding", sprite));
    // The minimum size is the sum of opposite borders in pixels: 2 + 4 = 6 across and 3 + 5 = 8
    // up.
    EXPECT_EQ(Vector2f(6, 8), Out<Vector2f>("VeltoEngine.Sprites.DataUtility::Internal_GetMinSize", sprite));

    // Without its texture the UV rectangles are the unit square.
    NativeSprite(sprite).GetRenderData().texture = PPtr<Texture2D>();
    EXPECT_EQ(Vector4f(0, 0, 1, 1), Out<Vector4f>("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV", sprite));
    EXPECT_EQ(Vector4f(0, 0, 1, 1), Out<Vector4f>("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV", sprite));

    // A null sprite must raise in both calls. Vector4f serves for the pair because it is also
    // large enough for the Vector2f that the minimum size call writes.
    for (const char* name : {"VeltoEngine.Sprites.DataUtility::Internal_GetMinSize", "VeltoEngine.Sprite::INTERNAL_get_border"})
    {
        const RaisedException raised = CatchManaged([&] { (void)Out<Vector4f>(name, nullptr); });
        EXPECT_EQ("System.NullReferenceException", raised.className) << name;
    }
}
