// The texture sheet animation module: its defaults and stored form with their limits, the frame
// stage against values worked out by hand and against the curves' own evaluation, single-row
// animation, the renderer hook's sprite table and texture, the sheet values a render pass takes from
// the module, and the animated properties.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/UVModule.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderContext.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace uv_module_tests
{

namespace
{
    // Absolute tolerance for values of about 1 worked out by hand. The comparison with the curves'
    // own evaluation uses a wider one.
    constexpr float kTolerance = 1e-5f;
    // Lies outside the 0 to 1 range of frame positions, so an entry the stage left alone can't be
    // mistaken for a result.
    constexpr float kSentinel = -7.0f;
    // A seed whose random value for the row offset is exactly 1.
    constexpr uint32_t kSeedOfRandomOne = 148879u;

    // Gives both sides of the key the same slope, flat by default. When two keys carry the slope
    // of the line between them, the segment is straight: (0, 0.1) to (1, 0.8) with slope 0.7 is
    // 0.1 + 0.7 t, which makes values easy to work out.
    Keyframe Key(float time, float value, float slope = 0.0f)
    {
        Keyframe key(time, value);
        key.inSlope = slope;
        key.outSlope = slope;
        return key;
    }

    // In two-curve mode the minimum curve gets the same keys as the maximum. A test that wants a
    // real spread assigns its own minimum keys afterwards and must then call RebuildOptimized
    // again.
    void SetKeys(MinMaxCurve& curve, int mode, std::initializer_list<Keyframe> keys, float scalar = 1.0f)
    {
        curve.SetMode(mode);
        curve.scalar = scalar;
        curve.GetOrCreateMaxCurve().Assign(keys.begin(), keys.end());
        if (mode == kMinMaxCurveTwoCurves)
            curve.GetOrCreateMinCurve().Assign(keys.begin(), keys.end());
        // Comes last, so that the polynomial form is derived from the mode, scalar and keys set
        // above.
        curve.RebuildOptimized();
    }

    // The order of lo and hi is not checked. The clamping test relies on that and passes 1 as the
    // lower and -0.5 as the upper value.
    void SetTwoConstants(MinMaxCurve& curve, float lo, float hi)
    {
        curve.Reset(kMinMaxCurveTwoScalars, hi);
        // Reset takes just the upper value, so the lower one has to be written after it.
        curve.minScalar = lo;
    }

    // n particles with the ages (percent) and seeds 1000 + 7919 i unless given.
    void FillStore(ParticleStore& store, const std::vector<float>& ages, const std::vector<uint32_t>& seeds = {})
    {
        const size_t n = ages.size();
        // The stage works on the count rounded up to a multiple of four, so the capacity leaves
        // room past the last particle while the size stays at n.
        store.Reserve(n + 4);
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // The field holds percent despite its name: 50 is half of the lifetime. The reference
            // evaluation multiplies by 0.01 before it reads a curve.
            store.ageFraction[i] = ages[i];
            store.invStartLifetime[i] = 1.0f;
            store.randomSeed[i] = seeds.empty() ? uint32_t(1000 + 7919 * i) : seeds[i];
        }
    }

    // The frame buffer after the stage: the padded count and one sentinel entry past it.
    std::vector<float> RunStage(const UVModule& module, const ParticleStore& store)
    {
        // Rounds up to the next multiple of four: 3 gives 4, 4 stays 4 and 5 gives 8. The stage
        // writes that many entries, so a buffer of the bare particle count would be too short.
        const size_t padded = (store.GetParticleCount() + 3) & ~size_t(3);
        std::vector<float> frames(padded + 1, kSentinel);
        module.Update(store, frames.data());
        return frames;
    }

    // Wraps upward for negative input, unlike fmod: -0.25 - (-1) gives 0.75. A whole number gives
    // 0.
    float Wrap(float x) { return x - std::floor(x); }

    // A module that has out-of-range values in memory, as a file could hold them.
    void PutOutOfRange(UVModule& m)
    {
        m.enabled = true;
        m.mode = 7;
        SetTwoConstants(m.frameOverTime, -0.5f, 1.0f);
        // The reverse of frameOverTime above: here the minimum is too high and the scalar too low.
        // Between them the two curves try both limits on both fields.
        SetTwoConstants(m.startFrame, 1.0f, -0.5f);
        m.tilesX = 0;
        m.tilesY = -3;
        m.animationType = -1;
        // Out of range for whatever row count the clamped tilesY ends up with, yet expected to
        // survive the transfer unchanged.
        m.rowIndex = 7;
        m.cycles = 0.25f;
        m.uvChannelMask = 0x15;
        m.flipU = 1.5f;
        m.flipV = -0.1f;
        m.randomRow = false;
    }

    // The expected result of clamping what PutOutOfRange sets. It serves both for a module just
    // written and for modules read back, so the two functions must be changed together.
    void ExpectClamped(const UVModule& m)
    {
        EXPECT_TRUE(m.enabled);
        // Mode and animation type are both held to 0 or 1: 7 comes down to 1, and the animation
        // type of -1 goes up to 0.
        EXPECT_EQ(1, m.mode);
        EXPECT_EQ(kMinMaxCurveTwoScalars, m.frameOverTime.GetMode());
        // The upper limit lies just below 1 because a position of exactly 1 wraps to 0 and would
        // show the first frame at the end of the animation. The comparison is exact since clamping
        // assigns the limit itself.
        EXPECT_EQ(0.9999f, m.frameOverTime.scalar);
        EXPECT_EQ(0.0f, m.frameOverTime.minScalar);
        EXPECT_EQ(0.0f, m.startFrame.scalar);
        EXPECT_EQ(0.9999f, m.startFrame.minScalar);
        EXPECT_EQ(1, m.tilesX);
        EXPECT_EQ(1, m.tilesY);
        EXPECT_EQ(0, m.animationType);
        EXPECT_EQ(7, m.rowIndex) << "the row waits for the consistency check";
        EXPECT_EQ(1.0f, m.cycles);
        // The channel mask has no range to enforce and comes through as set.
        EXPECT_EQ(0x15, m.uvChannelMask);
        EXPECT_EQ(1.0f, m.flipU);
        EXPECT_EQ(0.0f, m.flipV);
        EXPECT_FALSE(m.randomRow);
    }

    // Identity matrices throughout, since these tests look at the sheet values and not at anything
    // that depends on the view.
    CameraRenderInfo UVCamera()
    {
        CameraRenderInfo camera;
        camera.viewMatrix = Matrix4x4f::identity;
        camera.worldToCamera = Matrix4x4f::identity;
        camera.cullingMatrix = Matrix4x4f::identity;
        return camera;
    }

    // Public throughout: the case tables change the module through it.
    class UVModuleHookTest : public ParticleFixture
    {
    public:
        void SetUp() override
        {
            m_Renderer = CreateObjectOfType<ParticleSystemRenderer>();
            m_Renderer->Reset();
            m_System = NewParticleSystem("sheet", nullptr, false);
        }
        void TearDown() override
        {
            // Deletes in reverse order of creation, so a sprite goes before the texture it was
            // made from.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                DeleteEngineObject(*it);
            DeleteEngineObject(m_Renderer);
            ParticleFixture::TearDown();
        }

        // The fixture owns the texture through m_Objects and callers just borrow the pointer.
        // Creation order matters: one case table takes the first object made as its texture.
        Texture2D* NewTexture(int width, int height)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
            m_Objects.push_back(texture);
            return texture;
        }
        // The rectangle is in pixels of the texture and the pivot is a fraction of the rectangle,
        // so (0.5, 0.5) is its centre. The fixture owns the sprite.
        Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot)
        {
            Sprite* sprite = Sprite::Create(kDefaultAwakeFromLoad, kMemBaseObject);
            sprite->Initialize(texture, rect, pivot, 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, -1.0f, nullptr, nullptr,
                               false);
            m_Objects.push_back(sprite);
            return sprite;
        }

        UVModule& Module() { return m_System->GetModules().uv; }
        // Replaces the list and keeps its order. A null pointer becomes instance ID 0, the empty
        // reference. The frame table does not follow until the hook runs again, through Prepare or
        // a direct call.
        void SetSprites(std::initializer_list<const Object*> objects)
        {
            Module().sprites.clear();
            for (const Object* object : objects)
                Module().sprites.push_back(SpriteData{PPtr<Object>(object != nullptr ? object->GetInstanceID() : 0)});
        }
        void SpriteMode()
        {
            Module().enabled = true;
            Module().mode = kUVModuleSprites;
        }
        // The texture record "_MainTex" has in the renderer's own sheet, or null.
        const ShaderTextureRecord* MainTexture() const
        {
            const ShaderPropertySheet* sheet = m_Renderer->GetCustomProperties();
            if (sheet == nullptr)
                return nullptr;
            // The sheet can exist without this texture, as when it holds just the mask values of a
            // masked renderer, so a missing property has to be told apart from a missing sheet.
            const int index = sheet->FindPropertyIndex(ShaderPropertyNameToID("_MainTex"), kShaderPropertyTexture);
            return index >= 0 ? sheet->GetTextureValue(index) : nullptr;
        }
        // Runs the renderer's preparation for one pass. On the way the sprite hook refreshes the
        // module's frame table and the renderer's texture, and the sheet values then land in
        // m_Context.
        void Prepare() { m_Renderer->PrepareRenderContext(*m_System, UVCamera(), m_System->GetStore(), m_Context, m_Copy); }

        ParticleSystemRenderer* m_Renderer = nullptr;
        ParticleSystem* m_System = nullptr;
        // Its sheet points into the module's own frame table, so the pointer holds just until that
        // table is next changed.
        ParticleRenderContext m_Context;
        ParticleRendererSettings m_Copy;
        // Textures and sprites to delete in TearDown, in order of creation.
        std::vector<Object*> m_Objects;
    };

    void ExpectFrame(const SpriteFrameRecord& frame, std::initializer_list<float> expected)
    {
        // Reads the record as eight consecutive floats from uvMin on: minimum corner, maximum
        // corner, pivot offset and size, two each. A change to the layout of SpriteFrameRecord
        // breaks every expected list here.
        const float* actual = frame.uvMin;
        size_t i = 0;
        for (float value : expected)
        {
            EXPECT_NEAR(value, actual[i], kTolerance) << "float " << i;
            ++i;
        }
    }
}

// ---- settings and stored form -------------------------------------------------------------------

TEST(UVModuleSettings, DefaultsTreeAndRoundTrip)
{
    UVModule m(kMemParticles);
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(kUVModuleGrid, m.mode);
    EXPECT_EQ(kMinMaxCurveCurve, m.frameOverTime.GetMode());
    EXPECT_EQ(0.9999f, m.frameOverTime.scalar);
    EXPECT_EQ(0.9999f, m.frameOverTime.minScalar);
    // The default curve is a ramp that ends at 1, scaled by the scalar, so its end value is the
    // scalar.
    EXPECT_NEAR(0.9999f, m.frameOverTime.Evaluate(1.0f, 0.0f), kTolerance);
    EXPECT_EQ(kMinMaxCurveScalar, m.startFrame.GetMode());
    EXPECT_EQ(0.0f, m.startFrame.scalar);
    EXPECT_EQ(1, m.tilesX);
    EXPECT_EQ(1, m.tilesY);
    EXPECT_EQ(kUVModuleWholeSheet, m.animationType);
    EXPECT_EQ(0, m.rowIndex);
    EXPECT_EQ(1.0f, m.cycles);
    EXPECT_EQ(-1, m.uvChannelMask);
    EXPECT_EQ(0.0f, m.flipU);
    EXPECT_EQ(0.0f, m.flipV);
    EXPECT_TRUE(m.randomRow);
    // The list starts with one empty reference and not with no entries.
    ASSERT_EQ(1u, m.sprites.size());
    EXPECT_EQ(0, m.sprites[0].sprite.GetInstanceID());
    EXPECT_TRUE(m.spriteFrames.empty());
    EXPECT_FALSE(m.mainTextureSet);

    TypeTree tree;
    GenerateTypeTreeOf(m, tree);
    const char* const names[] = {"enabled", "mode", "frameOverTime", "startFrame", "tilesX", "tilesY", "animationType", "rowIndex",
                                 "cycles", "uvChannelMask", "flipU", "flipV", "randomRow", "sprites"};
    const char* const types[] = {"bool", "int", "MinMaxCurve", "MinMaxCurve", "int", "int", "int", "int",
                                 "float", "int", "float", "float", "bool", "vector"};
    // Names, types and order make up the stored form. The frame table and the texture flag are
    // run-time state and must not appear among the 14 children.
    ExpectTreeChildren(tree.Root(), names, types, 14);
    // A bool takes a single byte, so the stream has to be aligned after it before the next
    // four-byte value.
    for (const char* aligned : {"enabled", "randomRow"})
        EXPECT_NE(0u, tree.Root().FindChild(aligned).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << aligned;
    const TypeTreeIterator array = tree.Root().FindChild("sprites").Children();
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("Array", array.Name());
    EXPECT_NE(0u, array.GetNode().m_MetaFlag & kMetaFlagAlignBytes) << "the list aligns after its elements";
    const char* const arrayNames[] = {"size", "data"};
    const char* const arrayTypes[] = {"int", "SpriteData"};
    ExpectTreeChildren(array, arrayNames, arrayTypes, 2);
    const char* const entryNames[] = {"sprite"};
    const char* const entryTypes[] = {"PPtr<Object>"};
    ExpectTreeChildren(array.FindChild("data"), entryNames, entryTypes, 1);

    // Distinct in-range settings come back from both reads, in both byte orders.
    m.enabled = true;
    // Every field gets a value different from its default, so a field that a read skips shows up
    // as a failure.
    m.mode = kUVModuleSprites;
    SetTwoConstants(m.frameOverTime, 0.25f, 0.5f);
    m.startFrame.Reset(kMinMaxCurveScalar, 0.125f);
    m.tilesX = 5;
    m.tilesY = 3;
    m.animationType = kUVModuleSingleRow;
    m.rowIndex = 2;
    m.cycles = 2.5f;
    m.uvChannelMask = 0x5;
    m.flipU = 0.25f;
    m.flipV = 0.75f;
    m.randomRow = false;
    m.sprites.clear();
    // Plain numbers with no object behind them. The round trip is about the stored ID and does not
    // need the reference to resolve.
    for (int32_t id : {11, 12, 13})
        m.sprites.push_back(SpriteData{PPtr<Object>(id)});
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(m, flags);
        UVModule streamed(kMemParticles);
        // The read must use up exactly what the write produced. A field missed on one side would
        // shift everything after it.
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        UVModule safe(kMemParticles);
        // This read goes by the type tree, matching fields to the stored layout, where the
        // streamed read relies on the order alone.
        SafeReadStored(safe, tree, bytes, flags);
        for (const UVModule* r : {&streamed, &safe})
        {
            EXPECT_TRUE(r->enabled);
            EXPECT_EQ(kUVModuleSprites, r->mode);
            EXPECT_EQ(kMinMaxCurveTwoScalars, r->frameOverTime.GetMode());
            EXPECT_EQ(0.25f, r->frameOverTime.minScalar);
            EXPECT_EQ(0.5f, r->frameOverTime.scalar);
            EXPECT_EQ(0.125f, r->startFrame.scalar);
            EXPECT_EQ(5, r->tilesX);
            EXPECT_EQ(3, r->tilesY);
            EXPECT_EQ(kUVModuleSingleRow, r->animationType);
            EXPECT_EQ(2, r->rowIndex);
            EXPECT_EQ(2.5f, r->cycles);
            EXPECT_EQ(0x5, r->uvChannelMask);
            EXPECT_EQ(0.25f, r->flipU);
            EXPECT_EQ(0.75f, r->flipV);
            EXPECT_FALSE(r->randomRow);
            ASSERT_EQ(3u, r->sprites.size());
            EXPECT_EQ(11, r->sprites[0].sprite.GetInstanceID());
            EXPECT_EQ(13, r->sprites[2].sprite.GetInstanceID());
        }
    }

    // The remapping pass hands every sprite reference over and applies the limits.
    ParticleTestRenumber renumber;
    // The pass visits references without reading or writing a stream. The functor notes each ID it
    // is given and returns it raised by 1000, so 11 becomes 1011.
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&renumber);
    // One bad value is enough to show that this kind of transfer clamps as well.
    m.tilesX = 0;
    TransferRoot(remap, m);
    EXPECT_EQ((std::vector<int32_t>{11, 12, 13}), renumber.seen);
    EXPECT_EQ(1011, m.sprites[0].sprite.GetInstanceID());
    EXPECT_EQ(1013, m.sprites[2].sprite.GetInstanceID());
    EXPECT_EQ(1, m.tilesX);
}

// Values out of range are stored as held by a write (which then clamps the writer) and come back
// clamped from either read; rowIndex waits for the consistency check.
TEST(UVModuleSettings, EveryKindClampsOutOfRangeValues)
{
    UVModule stored(kMemParticles);
    PutOutOfRange(stored);
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree);
    // These bytes hold the raw values, because the write stores a field before clamping it. That
    // is what lets the reads below show their own clamping.
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored);
    ExpectClamped(stored);

    PutOutOfRange(stored);
    UVModule streamed(kMemParticles);
    gradienttest::ReadStreamed(streamed, bytes);
    UVModule safe(kMemParticles);
    SafeReadStored(safe, tree, bytes);
    ExpectClamped(streamed);
    ExpectClamped(safe);

    struct Case
    {
        int32_t rowIndex;
        int32_t tilesY;
        int32_t checked;
    };
    // The last row is tilesY - 1: with 4 rows, 7 becomes 3 and -2 becomes 0, while 2 is already
    // valid. With a single row, 3 becomes 0.
    const Case cases[] = {{7, 4, 3}, {-2, 4, 0}, {2, 4, 2}, {3, 1, 0}};
    for (const Case& c : cases)
    {
        streamed.rowIndex = c.rowIndex;
        streamed.tilesY = c.tilesY;
        streamed.CheckConsistency();
        EXPECT_EQ(c.checked, streamed.rowIndex) << c.rowIndex << " of " << c.tilesY;
    }
}

TEST(UVModuleSettings, ResetKeepsOnlyTheFirstSprite)
{
    UVModule m(kMemParticles);
    m.sprites.clear();
    for (int32_t id : {21, 22, 23})
        m.sprites.push_back(SpriteData{PPtr<Object>(id)});
    // Marks the run-time state, so that a Reset which cleared it would be noticed.
    m.spriteFrames.push_back(SpriteFrameRecord{});
    m.mainTextureSet = true;
    m.tilesX = 8;
    m.Reset();
    ASSERT_EQ(1u, m.sprites.size());
    EXPECT_EQ(21, m.sprites[0].sprite.GetInstanceID());
    EXPECT_EQ(1, m.tilesX);
    // The run-time state belongs to the renderer hook.
    EXPECT_EQ(1u, m.spriteFrames.size());
    EXPECT_TRUE(m.mainTextureSet);

    // From an empty list Reset makes one entry with an empty reference, so the list has one entry
    // after a Reset in both cases.
    m.sprites.clear();
    m.Reset();
    ASSERT_EQ(1u, m.sprites.size());
    EXPECT_EQ(0, m.sprites[0].sprite.GetInstanceID());
}

// ---- frame stage --------------------------------------------------------------------------------

TEST(UVModuleFrames, WholeSheetPositionsWorkedOutByHand)
{
    struct Case
    {
        const char* name;
        std::function<void(UVModule&)> setup;
        std::vector<float> ages;
        std::vector<float> frames;
    };
    // Positions are start + cycles * curve(age), wrapped. With two cycles, age 75 gives 2 * 0.75 *
    // 0.9999 = 1.49985 and so 0.49985. With a start of 0.5, age 80 gives 0.5 + 0.79992 = 1.29992
    // and so 0.29992.
    const Case cases[] = {
        {"defaults", [](UVModule&) {}, {0.0f, 50.0f, 100.0f}, {0.0f, 0.49995f, 0.9999f}},
        {"two cycles", [](UVModule& m) { m.cycles = 2.0f; }, {75.0f, 25.0f}, {0.49985f, 0.49995f}},
        {"a negative constant wraps upward", [](UVModule& m) { m.frameOverTime.Reset(kMinMaxCurveScalar, -0.25f); }, {0.0f, 60.0f}, {0.75f, 0.75f}},
        {"a negative curve wraps upward", [](UVModule& m) { SetKeys(m.frameOverTime, kMinMaxCurveCurve, {Key(0.0f, -0.25f), Key(1.0f, -0.25f)}); },
         {10.0f, 90.0f}, {0.75f, 0.75f}},
        {"a position just below 0 stays below 1", [](UVModule& m) { m.frameOverTime.Reset(kMinMaxCurveScalar, -1e-9f); }, {0.0f}, {1.0f}},
        {"start frame adds its value", [](UVModule& m) { m.startFrame.Reset(kMinMaxCurveScalar, 0.5f); }, {0.0f, 80.0f}, {0.5f, 0.29992f}},
        {"a start curve is read at time 0 (polynomial form)",
         [](UVModule& m) {
             // With the frame curve at 0 the result is the start frame alone. Its curve climbs
             // from 0.4 to 0.9, so reading it at the particle's age would give 0.65 at half life.
             m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
             SetKeys(m.startFrame, kMinMaxCurveCurve, {Key(0.0f, 0.4f, 0.5f), Key(1.0f, 0.9f, 0.5f)});
         },
         {0.0f, 50.0f, 100.0f}, {0.4f, 0.4f, 0.4f}},
        {"a start curve is read at time 0 (keyed curve)",
         [](UVModule& m) {
             // Four keys are too many for the polynomial form, so this takes the stage's other
             // path to the same answer.
             m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
             SetKeys(m.startFrame, kMinMaxCurveCurve, {Key(0.0f, 0.4f), Key(0.3f, 0.5f), Key(0.6f, 0.7f), Key(1.0f, 0.9f)});
         },
         {0.0f, 50.0f, 100.0f}, {0.4f, 0.4f, 0.4f}},
        {"sprite mode ignores single-row animation",
         [](UVModule& m) {
             // If the row settings were applied here, the position would be squeezed into a
             // quarter of the range and could not be 0.49995 for the first row.
             m.mode = kUVModuleSprites;
             m.animationType = kUVModuleSingleRow;
             m.tilesY = 4;
         },
         {50.0f}, {0.49995f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UVModule module(kMemParticles);
        module.enabled = true;
        c.setup(module);
        ParticleStore store(kMemParticles);
        FillStore(store, c.ages);
        const std::vector<float> frames = RunStage(module, store);
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            EXPECT_NEAR(c.frames[i], frames[i], kTolerance) << "particle " << i;
            // The strict upper bound matters for the curve value of -1e-9: adding 1 rounds to
            // exactly 1 in a float, which is past the last frame. The expected 1.0 is met within
            // the tolerance, but the stage has to keep the result below it.
            EXPECT_TRUE(frames[i] >= 0.0f && frames[i] < 1.0f) << "particle " << i << ": " << frames[i];
        }
    }
}

// Every evaluation kind of both curves, in every row kind, against the curves' own evaluation with
// the particles' random values; five particles fill eight entries, the last three repeating the
// fifth, and nothing past them.
TEST(UVModuleFrames, EveryCurveKindMatchesTheCurvesOwnEvaluation)
{
    // In order: one constant, two constants, one and two curves with a polynomial form, one and
    // two curves without. The check on the index inside the loop depends on the keyed kinds
    // staying last.
    const std::vector<std::function<void(MinMaxCurve&)>> kinds = {
        [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, 0.3f); },
        [](MinMaxCurve& c) { SetTwoConstants(c, 0.1f, 0.6f); },
        [](MinMaxCurve& c) { SetKeys(c, kMinMaxCurveCurve, {Key(0.0f, 0.1f, 0.7f), Key(1.0f, 0.8f, 0.7f)}, 0.9f); },
        [](MinMaxCurve& c) {
            // A scalar other than 1 shows that the curve's scale is applied.
            SetKeys(c, kMinMaxCurveTwoCurves, {Key(0.0f, 0.1f, 0.7f), Key(1.0f, 0.8f, 0.7f)}, 0.9f);
            const Keyframe low[] = {Key(0.0f, 0.0f), Key(1.0f, 0.2f, 0.2f)};
            // Replaces the copy of the maximum keys that SetKeys left in the minimum curve. With
            // equal curves the random value would have no effect on the result.
            c.GetOrCreateMinCurve().Assign(low, low + 2);
            c.RebuildOptimized();
        },
        [](MinMaxCurve& c) { SetKeys(c, kMinMaxCurveCurve, {Key(0.0f, 0.1f), Key(0.2f, 0.5f), Key(0.7f, 0.3f), Key(1.0f, 0.9f)}); },
        [](MinMaxCurve& c) {
            SetKeys(c, kMinMaxCurveTwoCurves, {Key(0.0f, 0.1f), Key(0.2f, 0.5f), Key(0.7f, 0.3f), Key(1.0f, 0.9f)});
            const Keyframe low[] = {Key(0.0f, 0.0f), Key(0.5f, 0.1f), Key(0.8f, 0.05f), Key(1.0f, 0.2f)};
            c.GetOrCreateMinCurve().Assign(low, low + 4);
            c.RebuildOptimized();
        },
    };
    // Covers both ends of the lifetime. Five is not a multiple of four, so the second group of
    // four has a single real particle and three padding entries.
    const std::vector<float> ages = {0.0f, 13.0f, 50.0f, 77.0f, 100.0f};
    enum { kWhole, kFixedRow, kRandomRow };
    for (int rowKind : {kWhole, kFixedRow, kRandomRow})
    {
        for (size_t fk = 0; fk < kinds.size(); ++fk)
        {
            for (size_t sk = 0; sk < kinds.size(); ++sk)
            {
                SCOPED_TRACE(testing::Message() << "row kind " << rowKind << " frame kind " << fk << " start kind " << sk);
                UVModule module(kMemParticles);
                module.enabled = true;
                // Neither 1 nor a whole number, so an error in how cycles are applied changes the
                // result and some positions go past 1 and wrap.
                module.cycles = 1.5f;
                module.tilesX = 3;
                module.tilesY = 5;
                module.rowIndex = 2;
                module.animationType = rowKind == kWhole ? kUVModuleWholeSheet : kUVModuleSingleRow;
                module.randomRow = rowKind == kRandomRow;
                kinds[fk](module.frameOverTime);
                kinds[sk](module.startFrame);
                // The last two kinds are keyed curves without a polynomial form.
                ASSERT_EQ(fk >= 4, module.frameOverTime.UsesMaxCurve() && !module.frameOverTime.IsOptimized());
                ParticleStore store(kMemParticles);
                FillStore(store, ages);
                const std::vector<float> frames = RunStage(module, store);
                for (size_t i = 0; i < ages.size(); ++i)
                {
                    const uint32_t seed = store.randomSeed[i];
                    // The frame, the start frame and the row each draw with an offset of their own
                    // from the same seed. Swapping two offsets in the stage would show up here.
                    const float F = module.frameOverTime.Evaluate(ages[i] * 0.01f, ParticleRandom01(seed, UVModule::kFrameRandomOffset));
                    const float S = module.startFrame.Evaluate(0.0f, ParticleRandom01(seed, UVModule::kStartFrameRandomOffset));
                    // The cycles multiply the frame curve and not the start frame: with both
                    // curves at 0.3 the position is 0.3 + 0.45 = 0.75.
                    float v = Wrap(S + 1.5f * F);
                    if (rowKind != kWhole)
                    {
                        const float row = rowKind == kFixedRow ? 2.0f : std::floor(5.0f * ParticleRandom01(seed, UVModule::kRowRandomOffset));
                        // The wrapped position runs along one row, and the row picks its fifth of
                        // the sheet: row 2 at 0.75 gives 2.75 / 5 = 0.55. Wrapping has to come
                        // first, or a second cycle would run on into the next row.
                        v = (row + v) / 5.0f;
                    }
                    // Ten times wider than kTolerance, as the stage and the curve's own evaluation
                    // need not round alike.
                    EXPECT_NEAR(v, frames[i], 1e-4f) << "particle " << i;
                }
                // The comparison is exact, since padding repeats the last particle's result.
                for (size_t i = 5; i < 8; ++i)
                    EXPECT_EQ(frames[4], frames[i]) << "padding entry " << i;
                EXPECT_EQ(kSentinel, frames[8]);
            }
        }
    }
}

// Single row, 4 x 4 tiles: a row is a quarter of the sheet; a fixed row out of range is the nearest
// row; a random row of exactly 1 stays on the last row.
TEST(UVModuleFrames, SingleRowKeepsEveryParticleOnOneRow)
{
    // Guards the choice of the seed. At exactly 1 the row would be floor(4 * 1) = 4, one past the
    // last, and with any lower value the case would not test that limit.
    ASSERT_EQ(1.0f, ParticleRandom01(kSeedOfRandomOne, UVModule::kRowRandomOffset));
    struct Case
    {
        const char* name;
        int32_t tilesX, tilesY;
        bool randomRow;
        int32_t rowIndex;
        uint32_t seed;
        // Where the row begins in the 0 to 1 range of the whole sheet: row 2 of 4 starts at 0.5.
        float rowStart;
    };
    const Case cases[] = {
        {"row 2", 4, 4, false, 2, 1u, 0.5f},
        {"row 9 is row 3", 4, 4, false, 9, 1u, 0.75f},
        {"row -1 is row 0", 4, 4, false, -1, 1u, 0.0f},
        // Through the row count again, row 5 of 25 would round down onto row 4.
        {"row 5 of 25", 1, 25, false, 5, 1u, 0.2f},
        {"a random 1 is the last row", 4, 4, true, 0, kSeedOfRandomOne, 0.75f},
        {"a random row", 4, 4, true, 0, 77u, std::floor(4.0f * ParticleRandom01(77u, UVModule::kRowRandomOffset)) * 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UVModule module(kMemParticles);
        module.enabled = true;
        module.animationType = kUVModuleSingleRow;
        module.tilesX = c.tilesX;
        module.tilesY = c.tilesY;
        module.randomRow = c.randomRow;
        module.rowIndex = c.rowIndex;
        ParticleStore store(kMemParticles);
        // One seed for all three particles puts them on the same row, so the three results show
        // one row at its start, middle and end.
        FillStore(store, {0.0f, 50.0f, 100.0f}, {c.seed, c.seed, c.seed});
        const std::vector<float> frames = RunStage(module, store);
        const float height = 1.0f / float(c.tilesY);
        EXPECT_NEAR(c.rowStart, frames[0], kTolerance);
        // With the default curve, half life is 0.49995 of a row: row 2 of 4 gives 0.5 + 0.49995 *
        // 0.25 = 0.6249875.
        EXPECT_NEAR(c.rowStart + 0.49995f * height, frames[1], kTolerance);
        EXPECT_NEAR(c.rowStart + 0.9999f * height, frames[2], kTolerance);
        // Strict and without tolerance: reaching the start of the next row would show a tile from
        // the wrong row.
        EXPECT_LT(frames[2], c.rowStart + height);
    }
}

// The colour pass writes frames only for a switched-on module and a buffer handed in; the tile
// counts are the module's only while it is on.
TEST(UVModuleFrames, TheColourPassAndTheTileCountsFollowTheSwitch)
{
    ParticleModuleBlock modules(kMemParticles);
    modules.uv.tilesX = 4;
    modules.uv.tilesY = 2;
    ParticleStore store(kMemParticles);
    FillStore(store, {50.0f, 50.0f});
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on);
        modules.uv.enabled = on;
        // Two particles round up to four entries, so both output buffers need four.
        uint32_t colors[4] = {};
        float frames[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        ParticleRenderColorOutput output;
        output.colors = colors;
        output.frames = frames;
        ComputeRenderColors(modules, store, output);
        EXPECT_NEAR(on ? 0.49995f : kSentinel, frames[0], kTolerance);
        // The last entry is padding. It is written along with the rest when the module is on and
        // left alone when it is off.
        EXPECT_NEAR(on ? 0.49995f : kSentinel, frames[3], kTolerance);
        // Starting from 0 shows that both counts are written even when the module is off, where
        // the sheet counts as a single tile.
        int32_t tilesX = 0, tilesY = 0;
        GetTextureSheetTiles(modules, tilesX, tilesY);
        EXPECT_EQ(on ? 4 : 1, tilesX);
        EXPECT_EQ(on ? 2 : 1, tilesY);
    }
}

// ---- renderer hook ------------------------------------------------------------------------------

// (null, a texture, A, B) with A and B on one texture: A's and B's rectangles, pivots and sizes in
// A's widths, and A's texture as "_MainTex"; the pass reads the table.
TEST_F(UVModuleHookTest, SpritesOnOneTextureGiveTheirRectanglesAndTheTexture)
{
    Texture2D* texture = NewTexture(64, 32);
    // A's rectangle is a quarter of the width and half of the height of the 64 x 32 texture. Its
    // width of 16 is the unit for the sizes of all entries.
    Sprite* a = NewSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    Sprite* b = NewSprite(texture, Rectf(16, 8, 32, 16), Vector2f(0.0f, 1.0f));
    SpriteMode();
    // The empty reference and the plain texture are not sprites and get no entry. The table index
    // therefore differs from the list index: A is third in the list and first in the table.
    SetSprites({nullptr, texture, a, b});
    Prepare();

    const UVModule& module = Module();
    ASSERT_EQ(2u, module.spriteFrames.size());
    ExpectFrame(module.spriteFrames[0], {0.0f, 0.0f, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f});
    // B spans 16/64 to 48/64 across and 8/32 to 24/32 up. The pivot offset is the centre minus the
    // pivot, (0.5 - 0, 0.5 - 1), as a fraction of B's own size. The sizes are 32/16 and 16/16.
    ExpectFrame(module.spriteFrames[1], {0.25f, 0.25f, 0.75f, 0.75f, 0.5f, -0.5f, 2.0f, 1.0f});
    EXPECT_TRUE(module.mainTextureSet);
    const ShaderTextureRecord* main = MainTexture();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(int32_t(texture->GetTextureID().id), main->textureID);
    EXPECT_EQ(int32_t(kTexDim2D), main->dimension);

    // The pass gets the module's own array and not a copy, so the table must stay as it is while
    // the context is in use.
    EXPECT_EQ(module.spriteFrames.data(), m_Context.sheet.spriteFrames);
    EXPECT_EQ(2u, m_Context.sheet.spriteFrameCount);
    // Two sprites and not the tile counts, which are 1 x 1 here and would give one frame.
    EXPECT_EQ(2.0f, m_Context.frameCount);
    EXPECT_NE(0u, m_Context.sheetWord & kParticleSheetActiveBit);
}

TEST_F(UVModuleHookTest, SpritesOnDifferentTexturesAllShowTheFirst)
{
    Texture2D* first = NewTexture(64, 32);
    Texture2D* second = NewTexture(16, 16);
    Sprite* a = NewSprite(first, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    Sprite* c = NewSprite(second, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f));
    SpriteMode();
    // The entry for c is filled with a's frame and not dropped, so the table still has one entry
    // per valid sprite. Its own rectangle would have reached 8/16 = 0.5 across and would stand
    // out.
    SetSprites({a, c, a});
    Prepare();
    ASSERT_EQ(3u, Module().spriteFrames.size());
    for (const SpriteFrameRecord& frame : Module().spriteFrames)
        ExpectFrame(frame, {0.0f, 0.0f, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_NE(nullptr, MainTexture());
    EXPECT_EQ(int32_t(first->GetTextureID().id), MainTexture()->textureID);
}

// A texture set earlier is taken back by releasing the renderer's sheet exactly once: when sprite
// mode has no valid sprite (one fallback entry, one frame), when the module goes off and when it
// goes to grid mode; the table keeps its entries, and the renderer's mask flag goes back in.
TEST_F(UVModuleHookTest, WithoutAValidSpriteTheSheetIsReleasedOnce)
{
    Texture2D* texture = NewTexture(32, 32);
    Sprite* a = NewSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    struct Case
    {
        const char* name;
        std::function<void(UVModuleHookTest&)> change;
        // The count after the change. For the first case it is the fallback entry, for the other
        // two the entry left from sprite a.
        size_t tableSize;
    };
    // The first object made is the texture, so the first case has an empty reference and an object
    // that is not a sprite.
    const Case cases[] = {
        {"no valid sprite", [](UVModuleHookTest& t) { t.SetSprites({nullptr, t.m_Objects[0]}); }, 1},
        {"module off", [](UVModuleHookTest& t) { t.Module().enabled = false; }, 1},
        {"grid mode", [](UVModuleHookTest& t) { t.Module().mode = kUVModuleGrid; }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed in every round, because the cases before leave the module switched off or without
        // a valid sprite.
        SpriteMode();
        SetSprites({a});
        Prepare();
        ASSERT_TRUE(Module().mainTextureSet);
        ASSERT_NE(nullptr, MainTexture());

        c.change(*this);
        // Called directly and not through Prepare, because the return value tells whether the
        // sheet was released.
        EXPECT_TRUE(Module().ApplySpritesToRenderer(*m_Renderer)) << "released";
        EXPECT_FALSE(Module().mainTextureSet);
        // The whole sheet goes and not just the texture, which is why other values in it have to
        // be put back afterwards.
        EXPECT_EQ(nullptr, m_Renderer->GetCustomProperties());
        EXPECT_FALSE(Module().ApplySpritesToRenderer(*m_Renderer)) << "nothing left to release";
        EXPECT_EQ(c.tableSize, Module().spriteFrames.size());
    }
    // The fallback entry: no rectangle, no pivot offset, unit sizes; the pass sees one frame.
    SpriteMode();
    SetSprites({nullptr});
    Prepare();
    ASSERT_EQ(1u, Module().spriteFrames.size());
    ExpectFrame(Module().spriteFrames[0], {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(1.0f, m_Context.frameCount);
    EXPECT_EQ(nullptr, MainTexture());

    // A masked renderer gets its mask flag back when the sheet is released.
    m_Renderer->GetWritableSettings().m_MaskInteraction = kParticleMaskVisibleInside;
    // The mask values share the sheet with the texture, so releasing the sheet drops them too. The
    // preparation has to write them again after the hook.
    SetSprites({a});
    Prepare();
    ASSERT_TRUE(Module().mainTextureSet);
    Module().enabled = false;
    // The hook releases the sheet within this call, and the same call puts the mask value back.
    Prepare();
    EXPECT_FALSE(Module().mainTextureSet);
    ASSERT_NE(nullptr, m_Renderer->GetCustomProperties());
    EXPECT_EQ(nullptr, MainTexture());
    // The texture is gone, so whatever the sheet holds now was written after the release.
    EXPECT_GT(m_Renderer->GetCustomProperties()->GetPropertyCount(), 0);
}

// The grid values a pass takes from the module: tile counts, channel mask, mirroring, frame count;
// the system's consistency check brings the row into range.
TEST_F(UVModuleHookTest, ThePassTakesTheGridSettingsAndTheCheckTheRow)
{
    UVModule& module = Module();
    module.enabled = true;
    module.tilesX = 4;
    module.tilesY = 2;
    module.uvChannelMask = 0x3;
    module.flipV = 0.5f;
    Prepare();
    // The word packs 4 tiles across in the lowest digit, 2 down from bit 12 on and the channel
    // mask 3 from bit 24 on. The mirror bit is set because flipV is not 0.
    EXPECT_EQ(0x03002004u | kParticleSheetActiveBit | kParticleSheetMirrorBit, m_Context.sheetWord);
    // In grid mode the frame count is the product of the tile counts, 4 * 2. The inverse tile
    // counts below are the size of one tile in the sheet.
    EXPECT_EQ(8.0f, m_Context.frameCount);
    EXPECT_EQ(0.25f, m_Context.invTilesX);
    EXPECT_EQ(0.5f, m_Context.invTilesY);
    EXPECT_EQ(0.5f, m_Context.sheet.flipV);
    EXPECT_FALSE(module.mainTextureSet);

    // The sheet has two rows here, so the system's check should bring 7 down to row 1.
    module.rowIndex = 7;
    m_System->CheckConsistency();
    EXPECT_EQ(1, module.rowIndex);
}

// ---- animated properties ------------------------------------------------------------------------

TEST_F(UVModuleHookTest, BindingsServeTheSwitchAndTheClampedCurveScalars)
{
    UVModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
    bindings.AddBindings(entries);
    const char* const paths[] = {"UVModule.enabled", "UVModule.frameOverTime.scalar", "UVModule.frameOverTime.minScalar",
                                 "UVModule.startFrame.scalar", "UVModule.startFrame.minScalar"};
    ASSERT_EQ(5u, entries.size());
    // The position in the list is also the index that SetFloatValue and GetFloatValue expect, so
    // the order of the paths is part of the contract.
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ParticlePropertyKey(paths[i]), entries[i].key) << paths[i];
        EXPECT_EQ(i, entries[i].index);
        EXPECT_EQ(i == 0 ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << paths[i];
    }

    struct Case
    {
        uint32_t index;
        float value;
        // What the getter gives back after the set, which differs from the value wherever the
        // setter converts or clamps.
        float read;
    };
    // For the switch, 0.0005 counts as off and -0.002 as on: the size decides and not the sign.
    // Scalars are held to 0 through 0.9999. Index 5 is past the last binding, so its set has no
    // visible effect and its read gives 0. The last case for index 1 leaves 0.5, which the checks
    // after the loop rely on.
    const Case cases[] = {
        {0, 0.0005f, 0.0f}, {0, -0.002f, 1.0f}, {1, 1.0f, 0.9999f}, {1, -0.5f, 0.0f}, {1, 0.5f, 0.5f},
        {2, 1.0f, 0.9999f}, {3, -0.5f, 0.0f}, {3, 0.25f, 0.25f}, {4, 2.0f, 0.9999f}, {5, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value);
        bindings.SetFloatValue(*m_System, c.index, c.value);
        EXPECT_EQ(c.read, bindings.GetFloatValue(*m_System, c.index));
    }
    // The scalar set rebuilt the ramp's polynomial form at its new scale.
    const MinMaxCurve& curve = Module().frameOverTime;
    EXPECT_TRUE(curve.IsOptimized());
    // The ramp ends at 1, so at the new scale of 0.5 it must end at 0.5. A polynomial form left
    // from an earlier scalar would give another value.
    EXPECT_NEAR(0.5f, curve.Evaluate(1.0f, 0.0f), kTolerance);
}

} // namespace uv_module_tests
