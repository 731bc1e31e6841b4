// The particle renderer's per-pass context (matrices, depth plane, size limits, texture-sheet word,
// the settings copy) and its job part (draw order, colours, plane axes, normals).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderContext.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // This value is larger than the particle indices the tests use, so an entry that still holds
    // it was not written by the code under test.
    constexpr uint32_t kContextSentinel = 0xDEADBEEFu;

    // The tolerance is absolute and applies to each axis on its own. The default of 1e-5 suits the
    // unit-sized vectors compared here; larger values would need a wider one, since float rounding
    // grows with the magnitude.
    void ContextExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }

    // A camera at `position` turned by `rotation`, seen through a view matrix that looks down its
    // negative z axis (depths in front are negative).
    Matrix4x4f ContextWorldToCamera(const Vector3f& position, const Quaternionf& rotation)
    {
        Matrix4x4f m;
        // Building the inverse directly from position and rotation gives a rigid transform without
        // scale, so lengths and depths measured in camera space equal those in world space.
        m.SetTRInverse(position, rotation);
        return m;
    }

    // A camera context at the origin with the identity for every matrix.
    CameraRenderInfo ContextMakeCamera()
    {
        CameraRenderInfo camera;
        // The remaining fields keep the defaults of CameraRenderInfo. A test that depends on the
        // projection, the velocity or a turned view sets those itself after this call.
        camera.viewMatrix = Matrix4x4f::identity;
        camera.worldToCamera = Matrix4x4f::identity;
        camera.cullingMatrix = Matrix4x4f::identity;
        return camera;
    }

    // A store with the particles' positions, ages and start lifetimes; colours numbered 1, 2, ...
    void ContextFillStore(ParticleStore& store, const std::vector<Vector3f>& positions, const std::vector<float>& ages,
                   const std::vector<float>& lifetimes)
    {
        const size_t n = positions.size();
        // The capacity is rounded up to a multiple of 32: 3 and 5 particles both reserve 32, and 0
        // stays 0. Resize then sets the real count, so spare room is left past the last particle.
        store.Reserve((n + 31) & ~size_t(31));
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position[0][i] = positions[i].x;
            store.position[1][i] = positions[i].y;
            store.position[2][i] = positions[i].z;
            // Ages go in as per cent, not as a fraction from 0 to 1: 20.0f means a fifth of the
            // life is over. An empty list leaves the particles newborn at 0.
            store.ageFraction[i] = ages.empty() ? 0.0f : ages[i];
            // The store keeps the reciprocal, so 10 s is written as 0.1. A lifetime of 0 would
            // give infinity, and therefore the lists passed in must hold positive values. An empty
            // list stands for one second.
            store.invStartLifetime[i] = 1.0f / (lifetimes.empty() ? 1.0f : lifetimes[i]);
            // Starting at 1 keeps 0 free. ContextScratch fills its colours with 0, so a colour
            // that was not copied can be told from the first particle's.
            store.color[i] = uint32_t(i + 1);
        }
    }

    // The job's scratch over test-owned arrays, with one sentinel entry past the padded count.
    struct ContextScratch
    {
        // Rounds up to whole groups of four: 2 and 3 give 4, 5 gives 8. One more element is
        // allocated than the code under test is told about, so a write just past the padded count
        // changes a value the tests compare.
        explicit ContextScratch(size_t count)
            : padded((count + 3) & ~size_t(3)), colors(padded + 1, 0u), entries(padded + 1, ParticleSortEntry{kContextSentinel, 0u})
        {
            // The scratch holds raw pointers into this object's own vectors. A copy of the struct
            // would still point at the arrays of the original, so the tests construct one in place
            // and do not resize its vectors.
            scratch.colors = colors.data();
            scratch.sortEntries = entries.data();
            scratch.paddedCount = padded;
        }
        // Returns the index of each entry, including the extra one past the padded count.
        // Comparing the whole list therefore checks the order, the padding and the untouched
        // sentinel at once.
        std::vector<uint32_t> Order() const
        {
            std::vector<uint32_t> order;
            for (const ParticleSortEntry& e : entries)
                order.push_back(e.index);
            return order;
        }
        // Must stay declared before the two vectors. Members are initialised in declaration order,
        // and both vectors take their size from this one.
        size_t padded;
        std::vector<uint32_t> colors;
        std::vector<ParticleSortEntry> entries;
        ParticleRenderScratch scratch;
    };

    class ParticleRenderContextTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            // The renderer is not put on a game object here, so the tests pass the system, the
            // camera and the store to PrepareRenderContext themselves.
            m_Renderer = CreateObjectOfType<ParticleSystemRenderer>();
            m_Renderer->Reset();
            m_System = NewParticleSystem("context", nullptr, false);
        }
        void TearDown() override
        {
            // Because no game object owns the renderer, it has to be deleted by hand. That happens
            // before the base class cleans up what the fixture made.
            DeleteEngineObject(m_Renderer);
            ParticleFixture::TearDown();
        }

        ParticleSystemRenderer* m_Renderer = nullptr;
        ParticleSystem* m_System = nullptr;
        // The context and the settings copy are reused by the tests that loop over cases. A value
        // PrepareRenderContext failed to rewrite would thus carry over from the previous case and
        // show up as a mismatch.
        ParticleRenderContext m_Context;
        ParticleRendererSettings m_Copy;
    };
}

// ---- Draw order ---------------------------------------------------------------------------------

// Through the job step with a context set by hand: the keys come from simToCamera and the inverse
// the step makes of it; a simulation space scaled by 2 shows the view axis is normalised.
TEST_F(ParticleRenderContextTest, ByDistanceDrawsFarthestFirstAndParticlesBehindTheCameraLast)
{
    const Matrix4x4f worldToCamera = ContextWorldToCamera(Vector3f(5.0f, 1.0f, -3.0f), EulerToQuaternion(Vector3f(0.3f, 1.1f, 0.0f)));
    Matrix4x4f simToWorld;
    simToWorld.SetTRS(Vector3f(-2.0f, 0.5f, 4.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, 0.7f)), Vector3f(2.0f, 2.0f, 2.0f));
    m_Context.worldToCamera = worldToCamera;
    // The right-hand matrix acts first: a particle goes from simulation space to world space and
    // then to camera space.
    m_Context.simToCamera = worldToCamera * simToWorld;
    Matrix4x4f cameraToSim;
    // The particles are placed through this inverse, so a failure ends the test here instead of
    // sorting meaningless positions.
    ASSERT_TRUE(InvertAffineMatrix4x4(m_Context.simToCamera, cameraToSim));

    // Camera-space depths +3 (behind), -10, -2, taken back into simulation space.
    const float depths[3] = {3.0f, -10.0f, -2.0f};
    std::vector<Vector3f> positions;
    // The three points share the same sideways offset and differ in depth alone, so the expected
    // order follows from the depths.
    for (float z : depths)
        positions.push_back(cameraToSim.MultiplyPoint3(Vector3f(0.4f, -0.7f, z)));
    ParticleStore store(kMemParticles);
    ContextFillStore(store, positions, {}, {});
    ContextScratch buffers(3);
    m_Copy.m_SortMode = kParticleSortByDistance;
    PrepareParticleJobAttributes(m_System->GetModules(), buffers.scratch, store, m_Context, m_Copy);

    // Particle 1 at depth -10 comes first, then 2 at -2, then 0 behind the camera. The fourth
    // entry repeats the last one to complete the group of four, and the fifth must still be the
    // sentinel.
    EXPECT_EQ(buffers.Order(), (std::vector<uint32_t>{1, 2, 0, 0, kContextSentinel}));
    // Depths in simulation units (half the camera's, the space being scaled by 2).
    EXPECT_NEAR(std::bit_cast<float>(buffers.entries[0].key), -5.0f, 1e-4f);
    // Camera depth -2 halves to -1 in simulation units. The keys are the bits of the float, and
    // for negative floats a larger magnitude has the larger unsigned value: -5 is 0xC0A00000 and
    // -1 is 0xBF800000. Descending unsigned keys are thus farthest first.
    EXPECT_NEAR(std::bit_cast<float>(buffers.entries[1].key), -1.0f, 1e-4f);
    // A particle behind the camera gets this fixed key in place of its depth of +1.5. Being
    // negative and tiny, its bits rank below those of -1, which puts it last. The comparison is
    // exact because the value is a constant, not a computed depth.
    EXPECT_EQ(buffers.entries[2].key, std::bit_cast<uint32_t>(-0.000001f));
}

// By life left in seconds (per cent left times the start lifetime), not by age alone.
TEST(ParticleSortTest, OldestAndYoungestInFrontOrderByLifeLeft)
{
    struct Case
    {
        int mode;
        std::vector<float> ages;
        std::vector<float> lifetimes;
        std::vector<uint32_t> order;
    };
    // "In front" means drawn later. With 2 s lifetimes, ages of 20 and 80 per cent leave 1.6 s and
    // 0.4 s; oldest in front draws the 1.6 s particle first, so the order is 0, 1. In the mixed
    // pairs the particle that is further on in per cent has more seconds left, which reverses the
    // result of an age-only sort.
    const Case cases[] = {
        {kParticleSortOldestInFront, {20.0f, 80.0f}, {2.0f, 2.0f}, {0, 1}},
        {kParticleSortYoungestInFront, {20.0f, 80.0f}, {2.0f, 2.0f}, {1, 0}},
        // 5 s left at 50 % of 10 s against 1.6 s left at 20 % of 2 s.
        {kParticleSortOldestInFront, {20.0f, 50.0f}, {2.0f, 10.0f}, {1, 0}},
        {kParticleSortYoungestInFront, {20.0f, 50.0f}, {2.0f, 10.0f}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ages " << c.ages[0] << ", " << c.ages[1]);
        ParticleStore store(kMemParticles);
        // Both particles sit at the same point, so a sort that looked at distance would find no
        // difference and could not produce these orders by chance in both directions.
        ContextFillStore(store, {Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, c.ages, c.lifetimes);
        ContextScratch buffers(2);
        SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, store, c.mode, buffers.scratch);
        EXPECT_EQ(buffers.entries[0].index, c.order[0]);
        EXPECT_EQ(buffers.entries[1].index, c.order[1]);
    }
}

// Five particles fill eight entries, the last three repeating the fifth; nothing past them.
TEST(ParticleSortTest, PadsToWholeGroupsOfFourWithTheLastEntry)
{
    ParticleStore store(kMemParticles);
    // With the default lifetime of one second the ages leave 0.9, 0.5, 0.7, 0.1 and 0.3 s.
    // Youngest in front starts with the least life left, which gives 3, 4, 1, 2, 0.
    ContextFillStore(store, {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
              {10.0f, 50.0f, 30.0f, 90.0f, 70.0f}, {});
    ContextScratch buffers(5);
    SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, store, kParticleSortYoungestInFront, buffers.scratch);
    EXPECT_EQ(buffers.Order(), (std::vector<uint32_t>{3, 4, 1, 2, 0, 0, 0, 0, kContextSentinel}));
    // The padding copies the key as well as the index, so the padded list is still in sorted
    // order.
    EXPECT_EQ(buffers.entries[7].key, buffers.entries[4].key);
}

// The sort against a reference on inputs that stress each of its paths: sizes around the
// insertion and median-of-medians limits, presorted, reversed, equal and few distinct keys, and
// budgets that force the heap sort at once or after one partition.
TEST(ParticleSortTest, IntroSortOrdersEveryPatternInBothDirections)
{
    // Size 0 matters too: the data pointer of an empty vector may be null, so the sort must return
    // without reading an entry.
    const size_t sizes[] = {0, 1, 2, 3, 31, 32, 33, 65, 66, 67, 100, 1000, 4099};
    enum Pattern
    {
        kRandom,
        kSorted,
        kReversed,
        kEqual,
        kFewDistinct,
        kOrganPipe,
        kSawtooth,
        kPatternCount
    };
    // A fixed seed makes the random patterns the same on each run, so a failing case can be
    // repeated.
    std::mt19937 random(12345);
    for (size_t n : sizes)
    {
        for (int pattern = 0; pattern < kPatternCount; ++pattern)
        {
            std::vector<ParticleSortEntry> input(n);
            for (size_t i = 0; i < n; ++i)
            {
                uint32_t key = 0;
                // The few distinct keys are 0, 0x40000000 and 0x80000000; the last has the top bit
                // set, so a signed comparison would misplace it. The organ pipe climbs to the
                // middle and falls again: for n = 100 it runs from 0 up to 50 and back to 1.
                switch (pattern)
                {
                    case kRandom: key = uint32_t(random()); break;
                    case kSorted: key = uint32_t(i) * 7u; break;
                    case kReversed: key = uint32_t(n - i) * 7u; break;
                    case kEqual: key = 0xBF800000u; break;
                    case kFewDistinct: key = uint32_t(random() % 3u) << 30; break;
                    case kOrganPipe: key = uint32_t(std::min(i, n - i)); break;
                    case kSawtooth: key = uint32_t(i % 17u); break;
                }
                // The index records the entry's starting place, which lets the checks below look
                // up the key it began with.
                input[i] = {uint32_t(i), key};
            }
            for (bool descending : {false, true})
            {
                for (size_t budget : {n, size_t(0), size_t(1)})
                {
                    SCOPED_TRACE(testing::Message() << "n " << n << " pattern " << pattern << " descending " << descending << " budget "
                                                    << budget);
                    // Each run starts from a fresh copy. Sorting the previous result again would
                    // test presorted input instead of the chosen pattern.
                    std::vector<ParticleSortEntry> sorted = input;
                    SortParticleEntries(sorted.data(), n, descending, budget);
                    std::vector<uint32_t> keys;
                    std::vector<uint32_t> indices;
                    bool keysKept = true;
                    for (const ParticleSortEntry& e : sorted)
                    {
                        keys.push_back(e.key);
                        indices.push_back(e.index);
                        // The range test comes first so that a corrupted index is reported as a
                        // failure rather than used to read outside the input.
                        keysKept = keysKept && e.index < n && input[e.index].key == e.key;
                    }
                    EXPECT_TRUE(keysKept);
                    // Walking the keys backwards and asking for ascending order accepts equal
                    // neighbours. The order among equal keys is left open, so the sort need not be
                    // stable.
                    if (descending)
                        EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
                    else
                        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
                    // Sorted indices must read 0, 1, 2 and so on. Matching keys alone would not
                    // notice an entry that was duplicated over another one; together the two
                    // checks show that entries were moved and not lost.
                    std::sort(indices.begin(), indices.end());
                    bool permutation = true;
                    for (size_t i = 0; i < n; ++i)
                        permutation = permutation && indices[i] == i;
                    EXPECT_TRUE(permutation);
                }
            }
        }
    }
}

// ---- Texture-sheet values -----------------------------------------------------------------------

TEST(ParticleSheetContextTest, WordTilesFramesAndTheChannelRule)
{
    struct Case
    {
        const char* name;
        bool enabled;
        int32_t tilesX;
        int32_t tilesY;
        int32_t mask;
        int32_t mode;
        float flipU;
        float flipV;
        uint32_t sprites;
        uint32_t word;
        float frames;
    };
    const uint32_t active = kParticleSheetActiveBit;
    const uint32_t mirror = kParticleSheetMirrorBit;
    // The low 12 bits of the word hold the tiles across, the next 12 the tiles down, and the
    // channels start at bit 24: 4 by 2 tiles with channel 1 give 0x01002004. Six channel bits are
    // kept, so a mask of -1 becomes 0x3F and 0x40 becomes 0, which also drops the active and
    // mirror bits.
    const Case cases[] = {
        {"defaults", false, 1, 1, 0, 0, 0.0f, 0.0f, 0, 0x1001u, 1.0f},
        {"grid on, all channels", true, 4, 2, -1, 0, 0.0f, 0.0f, 0, 0x3F002004u | active, 8.0f},
        {"grid on, flips", true, 4, 2, 1, 0, 0.0f, 0.25f, 0, 0x01002004u | active | mirror, 8.0f},
        {"one tile mirrors without animating", true, 1, 1, 1, 0, 0.5f, 0.0f, 0, 0x01001001u | mirror, 1.0f},
        {"sprites animate on one tile", true, 1, 1, 2, 1, 0.0f, 0.0f, 3, 0x02001001u | active, 3.0f},
        {"no channel: neither bit", true, 4, 2, 0, 1, 1.0f, 1.0f, 3, 0x00002004u, 3.0f},
        {"channels above the sixth are none", true, 4, 2, 0x40, 0, 1.0f, 0.0f, 0, 0x00002004u, 8.0f},
        {"module off keeps tiles and channels only", false, 4, 4, -1, 1, 1.0f, 1.0f, 0, 0x3F004004u, 0.0f},
        {"tile counts modulo 4096", true, 4097, 4096, 1, 0, 0.0f, 0.0f, 0, 0x01000001u | active, 4097.0f * 4096.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleRenderContext context;
        // Mode, flips and sprite count are read from the context itself, so they have to be in
        // place before SetParticleSheetContext runs. The module's values are passed as arguments.
        context.sheet.mode = c.mode;
        context.sheet.flipU = c.flipU;
        context.sheet.flipV = c.flipV;
        context.sheet.spriteFrameCount = c.sprites;
        SetParticleSheetContext(context, c.enabled, c.tilesX, c.tilesY, c.mask);
        EXPECT_EQ(context.sheetWord, c.word) << std::hex << context.sheetWord;
        // Exact comparison works even for 4097 × 4096 = 16781312. That is above 2^24, where floats
        // step by 2, but the product is even and so still representable.
        EXPECT_EQ(context.frameCount, c.frames);
        // The reciprocals use the full tile counts, not the 12 bits kept in the word: 4097 tiles
        // give 1/4097 although the word holds 1.
        EXPECT_FLOAT_EQ(context.invTilesX, 1.0f / float(c.tilesX));
        EXPECT_FLOAT_EQ(context.invTilesY, 1.0f / float(c.tilesY));
    }
}

// ---- The main-thread context --------------------------------------------------------------------

// Size limits from the camera's size scale and divisor; a limit that is not finite is none.
TEST_F(ParticleRenderContextTest, SizeLimitsFollowTheProjection)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool orthographic;
        float scale;
        float divisor;
        float minSize;
        float maxSize;
        float minOffset, maxOffset, minSlope, maxSlope;
    };
    // Orthographic limits are constants: 0.1 × 10 = 1 and 0.5 × 10 = 5, with no slope. Perspective
    // limits are slopes: -0.1 × 10 / 20 = -0.05 and -0.25, negative like the depths in front of
    // the camera. With a divisor of 0 the division is avoided, the minimum slope is 0 and the
    // maximum slope -1.
    const Case cases[] = {
        {"orthographic", true, 10.0f, 20.0f, 0.1f, 0.5f, 1.0f, 5.0f, 0.0f, 0.0f},
        {"perspective", false, 10.0f, 20.0f, 0.1f, 0.5f, 0.0f, 0.0f, -0.05f, -0.25f},
        {"no divisor", false, 10.0f, 0.0f, 0.1f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f},
        {"no divisor, no minimum", false, 10.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f},
        {"infinite orthographic maximum", true, 10.0f, 20.0f, nan, inf, 0.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Renderer->GetWritableSettings().m_MinParticleSize = c.minSize;
        m_Renderer->GetWritableSettings().m_MaxParticleSize = c.maxSize;
        CameraRenderInfo camera = ContextMakeCamera();
        camera.orthographic = c.orthographic ? 1 : 0;
        // These two fields carry the size scale and the divisor for the limits, whatever their
        // names suggest about width and distance.
        camera.viewWidth = c.scale;
        camera.farDistance = c.divisor;
        m_Renderer->PrepareRenderContext(*m_System, camera, m_System->GetStore(), m_Context, m_Copy);
        EXPECT_FLOAT_EQ(m_Context.minSizeOffset, c.minOffset);
        EXPECT_FLOAT_EQ(m_Context.maxSizeOffset, c.maxOffset);
        EXPECT_FLOAT_EQ(m_Context.minSizeSlope, c.minSlope);
        EXPECT_FLOAT_EQ(m_Context.maxSizeSlope, c.maxSlope);
    }
}

// A local-space system under a moved, turned and scaled transform against a world-space one: the
// simulation matrix, the products, the depth plane and the emitter scale.
TEST_F(ParticleRenderContextTest, MatricesAndDepthPlaneFollowTheSimulationSpace)
{
    Transform& transform = TransformOf(*m_System);
    transform.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f)));
    transform.SetLocalScale(Vector3f(1.0f, 2.0f, 3.0f));
    // Brings the new transform into the system's state. The loop reads simulationMatrix from
    // there, and the context's matrices and emitter scale are expected to agree with it.
    UpdateEmitterTransform(*m_System);

    CameraRenderInfo camera = ContextMakeCamera();
    camera.worldToCamera = ContextWorldToCamera(Vector3f(1.0f, 2.0f, -8.0f), EulerToQuaternion(Vector3f(0.2f, -0.4f, 0.1f)));
    camera.viewMatrix.SetScale(Vector3f(1.0f, 1.0f, 0.5f));
    // Scaling z by 0.5 makes the view matrix give half the depth of worldToCamera. A depth plane
    // taken from the wrong one of the two would then be off by a factor of two.
    camera.viewMatrix = camera.viewMatrix * camera.worldToCamera;
    camera.velocity = Vector3f(1.0f, 0.0f, 0.0f);
    const Vector3f p(0.5f, -1.0f, 2.0f);

    for (int space : {kParticleSimulationLocal, kParticleSimulationWorld})
    {
        SCOPED_TRACE(space);
        m_System->GetSettings().moveWithTransform = space;
        m_Renderer->PrepareRenderContext(*m_System, camera, m_System->GetStore(), m_Context, m_Copy);
        // In world space the positions are world positions already, so the emitter's matrix must
        // not be applied a second time.
        const Matrix4x4f simToWorld = space == kParticleSimulationWorld ? Matrix4x4f::identity : m_System->GetState().simulationMatrix;
        EXPECT_TRUE(CompareApproximately(m_Context.simToWorld, simToWorld));
        EXPECT_TRUE(CompareApproximately(m_Context.simToCamera, camera.worldToCamera * simToWorld));
        EXPECT_TRUE(CompareApproximately(m_Context.cameraToWorld * camera.worldToCamera, Matrix4x4f::identity, 1e-4f));
        // The plane is the z row of the whole chain, so a dot product plus a constant replaces two
        // matrix multiplications per point.
        const float depth = m_Context.depthPlane[0] * p.x + m_Context.depthPlane[1] * p.y + m_Context.depthPlane[2] * p.z + m_Context.depthPlane[3];
        EXPECT_NEAR(depth, camera.viewMatrix.MultiplyPoint3(simToWorld.MultiplyPoint3(p)).z, 1e-4f);
        // The velocity stays raw until the job turns it.
        ContextExpectVector(m_Context.cameraVelocity, camera.velocity);
        ContextExpectVector(m_Context.emitterScale, Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_TRUE(CompareApproximately(m_Context.localBasis, Matrix4x4f::identity));
        // The default texture sheet (one tile, every channel) animates nothing, even switched on.
        EXPECT_EQ(m_Context.sheetWord, 0x3F001001u);
        EXPECT_EQ(m_Context.frameCount, 1.0f);
        // Turned on at the end of the first pass, so the local-space pass runs with the module off
        // and the world-space pass with it on, both against the same expected word.
        m_System->GetModules().uv.enabled = true;
    }
}

// A shape aligning its particles to their direction draws a View renderer as Local for the pass,
// in the system's rotation, and leaves the renderer's own setting alone.
TEST_F(ParticleRenderContextTest, AlignToDirectionMakesTheCopyLocalForThePassOnly)
{
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.9f));
    TransformOf(*m_System).SetLocalRotation(rotation);
    Matrix4x4f expectedBasis;
    // The basis holds the rotation without the position, because it orients particles and must not
    // move them.
    expectedBasis.SetTR(Vector3f(0.0f, 0.0f, 0.0f), rotation);
    ShapeModule& shape = m_System->GetModules().shape;
    struct Case
    {
        bool enabled;
        bool align;
        int32_t alignment;
    };
    // Both flags are needed: a disabled shape module or one without alignment leaves the View
    // setting. The Local case runs first, so the later ones also show that the copy is taken
    // afresh from the renderer.
    const Case cases[] = {{true, true, kParticleAlignLocal}, {true, false, kParticleAlignView}, {false, true, kParticleAlignView}};
    CameraRenderInfo camera = ContextMakeCamera();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " align " << c.align);
        shape.enabled = c.enabled;
        shape.alignToDirection = c.align;
        m_Renderer->PrepareRenderContext(*m_System, camera, m_System->GetStore(), m_Context, m_Copy);
        EXPECT_EQ(m_Copy.m_RenderAlignment, c.alignment);
        EXPECT_EQ(m_Renderer->GetSettings().m_RenderAlignment, kParticleAlignView);
        EXPECT_TRUE(CompareApproximately(m_Context.localBasis, c.alignment == kParticleAlignLocal ? expectedBasis : Matrix4x4f::identity));
    }
}

// Preparing the context changes the store that is passed in: mesh particles turn about an axis of
// their own, so the first pass in mesh mode makes the store carry one. In billboard mode the same
// call leaves the flag off.
TEST_F(ParticleRenderContextTest, MeshModeGivesTheStoreItsRotationAxes)
{
    CameraRenderInfo camera = ContextMakeCamera();
    ParticleStore& store = m_System->GetStore();
    m_Renderer->PrepareRenderContext(*m_System, camera, store, m_Context, m_Copy);
    EXPECT_FALSE(store.hasAxisOfRotation);
    m_Renderer->GetWritableSettings().m_RenderMode = kParticleRenderMesh;
    m_Renderer->PrepareRenderContext(*m_System, camera, store, m_Context, m_Copy);
    EXPECT_TRUE(store.hasAxisOfRotation);
    EXPECT_EQ(m_Copy.m_RenderMode, kParticleRenderMesh);
}

// ---- The job step -------------------------------------------------------------------------------

// Plane axes and normals of each mode under a turned camera, and the camera velocity in camera
// space. The normal of horizontal and vertical quads is taken from their world-space axes.
TEST_F(ParticleRenderContextTest, JobStepGivesPlaneAxesNormalsAndCameraVelocity)
{
    const Matrix4x4f toCamera = ContextWorldToCamera(Vector3f(3.0f, 4.0f, 5.0f), EulerToQuaternion(Vector3f(0.4f, 0.8f, 0.0f)));
    Matrix4x4f toWorld;
    ASSERT_TRUE(InvertAffineMatrix4x4(toCamera, toWorld));
    const float c02 = toCamera.Get(0, 2);
    const float c22 = toCamera.Get(2, 2);
    const float h = std::sqrt(c02 * c02 + c22 * c22);
    // Dividing by h gives unit length, and the y component of 0 keeps the axis horizontal. The
    // division needs h above 0, which holds for this camera; the next test covers the case where
    // it is 0.
    const Vector3f verticalRight = Vector3f(c22, 0.0f, -c02) / h;
    const Vector3f cameraZ = toWorld.GetAxisZ();
    const float s45 = std::sin(0.7853982f);
    struct Case
    {
        const char* name;
        int mode;
        float normalDirection;
        Vector3f right, up;    // world space
        Vector3f baseNormal;   // world space
        float bend;
    };
    // The normal direction acts as a share of 90 degrees: the sine scales the base normal and the
    // cosine the bend. One half gives 0.7071 for both, 1 leaves the base normal alone and 0 the
    // bend alone. For a billboard the bend is a further 0.7071 of the stretched one.
    const Case cases[] = {
        {"billboard, full normal", kParticleRenderBillboard, 1.0f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), cameraZ, 0.0f},
        {"billboard, bent only", kParticleRenderBillboard, 0.0f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), 0.70710677f},
        {"stretch, bent only", kParticleRenderStretch, 0.0f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), 1.0f},
        {"stretch, halfway", kParticleRenderStretch, 0.5f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), cameraZ * s45, s45},
        {"horizontal", kParticleRenderHorizontalBillboard, 1.0f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), 0.0f},
        {"vertical", kParticleRenderVerticalBillboard, 1.0f, verticalRight, Vector3f(0, 1, 0), Cross(verticalRight, Vector3f(0, 1, 0)), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The step turns cameraVelocity in place, so a context shared between cases would have its
        // velocity turned once more each time.
        ParticleRenderContext context;
        context.worldToCamera = toCamera;
        context.cameraToWorld = toWorld;
        context.cameraVelocity = Vector3f(0.0f, 0.0f, 2.0f);
        ParticleRendererSettings settings;
        settings.m_RenderMode = uint16_t(c.mode);
        settings.m_NormalDirection = c.normalDirection;
        // An empty store goes with a scratch that has no arrays: there are no colours to copy, and
        // the test looks only at the context.
        ParticleStore store(kMemParticles);
        ParticleRenderScratch scratch;
        PrepareParticleJobAttributes(m_System->GetModules(), scratch, store, context, settings);
        // Plane axes are directions in camera space, so the expected world axes go through
        // MultiplyVector3, which leaves the translation out. The base normal below is compared in
        // world space.
        ContextExpectVector(context.planeRight, toCamera.MultiplyVector3(c.right));
        ContextExpectVector(context.planeUp, toCamera.MultiplyVector3(c.up));
        ContextExpectVector(context.baseNormal, c.baseNormal);
        EXPECT_NEAR(context.normalBend, c.bend, 1e-6f);
        ContextExpectVector(context.cameraVelocity, toCamera.MultiplyVector3(Vector3f(0.0f, 0.0f, 2.0f)));
    }
}

// A camera whose up axis is the world's z axis gives vertical billboards no horizontal direction.
TEST_F(ParticleRenderContextTest, VerticalAxisVanishesWhenTheViewHasNoHorizontalDirection)
{
    ParticleRenderContext context;
    // Both elements that make up the horizontal axis, (0, 2) and (2, 2), are 0 here, so its length
    // is 0 and normalising it would divide by zero.
    context.worldToCamera.SetBasisTransposed(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    context.cameraToWorld = context.worldToCamera;
    // For a pure rotation the transpose is the inverse, so no general inversion is needed.
    context.cameraToWorld.Transpose();
    ParticleRendererSettings settings;
    settings.m_RenderMode = kParticleRenderVerticalBillboard;
    ParticleStore store(kMemParticles);
    ParticleRenderScratch scratch;
    PrepareParticleJobAttributes(m_System->GetModules(), scratch, store, context, settings);
    // The result is a zero vector rather than NaN. The normal, being a product with this axis,
    // vanishes too, while the up axis is still the turned world y axis.
    ContextExpectVector(context.planeRight, Vector3f(0, 0, 0));
    ContextExpectVector(context.planeUp, Vector3f(0, 0, -1));
    ContextExpectVector(context.baseNormal, Vector3f(0, 0, 0));
}

// Colours land in the scratch padded like the sort order; without a sort mode the order is left.
TEST_F(ParticleRenderContextTest, JobStepFillsColoursAndSortsOnlyWithASortMode)
{
    ParticleStore store(kMemParticles);
    // The default matrices leave these z values as the depths, so farthest first is 1 (-5), 4
    // (-4), 2 (-3), 3 (-2), 0 (-1).
    ContextFillStore(store, {Vector3f(0, 0, -1), Vector3f(0, 0, -5), Vector3f(0, 0, -3), Vector3f(0, 0, -2), Vector3f(0, 0, -4)}, {}, {});
    for (int mode : {kParticleSortNone, kParticleSortByDistance})
    {
        SCOPED_TRACE(mode);
        ContextScratch buffers(5);
        ParticleRenderContext context;
        ParticleRendererSettings settings;
        settings.m_SortMode = uint16_t(mode);
        PrepareParticleJobAttributes(m_System->GetModules(), buffers.scratch, store, context, settings);
        // The colours stay in store order under both modes. Sorting rearranges the entries, whose
        // indices then pick the colours. The fifth colour fills the group of four, and the 0 at
        // the end shows that nothing was written past it.
        EXPECT_EQ(buffers.colors, (std::vector<uint32_t>{1, 2, 3, 4, 5, 5, 5, 5, 0}));
        if (mode == kParticleSortNone)
            EXPECT_EQ(buffers.entries[0].index, kContextSentinel);
        else
            EXPECT_EQ(buffers.Order(), (std::vector<uint32_t>{1, 4, 2, 3, 0, 0, 0, 0, kContextSentinel}));
    }
}
