// Sub-emitter events: how many particles a child emits for a parent particle's birth, collision,
// death or trigger event, what those particles take from the parent particle, and where they start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/ParticleModules/ColorModules.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace subemitter_triggering_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // Fills the parent's store (no 3D arrays) with n particles at local (1, 2, 3), moving (1, 0, 0)
    // plus an animated (0, 1, 0), size 1, rotation 0, colour (200, 100, 40, 255), half-way through a 2 s life, seeds 100 + i.
    void SubTrigFillParent(ParticleStore& store, size_t n)
    {
        store.Reserve((n + 31) & ~size_t(31));
        store.Resize(n);
        const ColorRGBA32 color(200, 100, 40, 255);
        for (size_t i = 0; i < n; ++i)
        {
            const float position[3] = {1.0f, 2.0f, 3.0f};
            const float velocity[3] = {1.0f, 0.0f, 0.0f};
            const float animated[3] = {0.0f, 1.0f, 0.0f};
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = position[c];
                store.velocity[c][i] = velocity[c];
                store.animatedVelocity[c][i] = animated[c];
            }
            store.rotation[2][i] = 0.0f;
            store.size[0][i] = 1.0f;
            std::memcpy(&store.color[i], &color, sizeof(color));
            store.randomSeed[i] = uint32_t(100 + i);
            store.ageFraction[i] = 50.0f;
            store.invStartLifetime[i] = 0.5f;
        }
    }

    // A child that only emits when asked: no rate, no bursts, lifetime 5, speed 5, size 1, shape off.
    void SubTrigMakeQuiet(ParticleSystem& child)
    {
        InitialModule& initial = child.GetModules().initial;
        initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
        initial.startSize.Reset(kMinMaxCurveScalar, 1.0f);
        EmissionModule& emission = child.GetModules().emission;
        emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        emission.m_BurstCount = 0;
    }

    void SubTrigSetBurst(ParticleSystem& system, float minCount, float maxCount)
    {
        EmissionModule& emission = system.GetModules().emission;
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].Reset();
        MinMaxCurve& count = emission.m_Bursts[0].countCurve;
        count.Reset(minCount == maxCount ? kMinMaxCurveScalar : kMinMaxCurveTwoScalars, maxCount);
        count.minScalar = minCount;
        count.RebuildOptimized();
    }

    // A hand-made sub-emitter table of one kind for a parent's context.
    struct SubTrigTable
    {
        ParticleSubEmitterEntry entries[4] = {};

        void Add(ParticleUpdateContext& context, int kind, ParticleSystem& child, uint32_t flags)
        {
            const size_t n = context.subEmitterCountOfKind[kind];
            entries[n] = ParticleSubEmitterEntry{flags, &child, nullptr};
            context.subEmittersOfKind[kind] = entries;
            context.subEmitterCountOfKind[kind] = n + 1;
        }
    };

    Vector3f SubTrigPosition(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]);
    }

    Vector3f SubTrigVelocity(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i]);
    }
}

class SubEmitterTriggeringTest : public SimulationFixture
{
protected:
    // A started system (seed 7) holding n parent particles.
    ParticleSystem& Parent(size_t n, int space = kParticleSimulationWorld)
    {
        ParticleSystem& parent = *NewParticleSystem("Parent", nullptr, false);
        parent.GetSettings().moveWithTransform = space;
        StartSimulation(parent, 7);
        SubTrigMakeQuiet(parent);
        SubTrigFillParent(parent.GetStore(), n);
        return parent;
    }

    // A started child in world space that emits only when its parent asks.
    ParticleSystem& Child(const char* name, uint32_t seed = 11)
    {
        ParticleSystem& child = *NewParticleSystem(name, nullptr, false);
        child.GetSettings().moveWithTransform = kParticleSimulationWorld;
        StartSimulation(child, seed);
        SubTrigMakeQuiet(child);
        return child;
    }

    // One event of the kind for particle i of the parent, with the state a death or collision would
    // seed, over (t0, t1) at the event time c.
    static void Fire(ParticleUpdateContext& context, int kind, size_t index, size_t i, float t0, float t1, float c, float d = 0.0f)
    {
        ParticleStore& store = context.system->GetStore();
        EmissionState random = MakeSubEmitterEmissionState(*context.state, store.randomSeed[i]);
        TriggerSubEmitter(random, context, store, kind, index, i, t0, t1, c, d);
    }

    // One event of the kind for the parent's particle i, the child being the kind's one sub-emitter.
    static void FireOne(ParticleSystem& parent, ParticleSystem& child, int kind, uint32_t flags, size_t i, float t0, float t1, float c)
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, parent, 0.02f);
        SubTrigTable table;
        table.Add(context, kind, child, flags);
        Fire(context, kind, 0, i, t0, t1, c);
        DestroyUpdateContext(context);
    }
};

TEST(SubEmitterEmissionState, IsSeededFromTheParticleSeedPlusTheParentsFirstGeneratorWordWithNoCarry)
{
    PlaybackState state(kMemParticles);
    state.emissionRandom[0] = 0xFFFFFFF0u; // the sum wraps
    state.emissionRandom[1] = 77u;
    const EmissionState made = MakeSubEmitterEmissionState(state, 0x20u);
    const uint32_t x = 0x10u;
    const uint32_t y = x * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    EXPECT_EQ(x, made.random[0]);
    EXPECT_EQ(y, made.random[1]);
    EXPECT_EQ(z, made.random[2]);
    EXPECT_EQ(w, made.random[3]);
    EXPECT_EQ(0.0f, made.interval);
    EXPECT_EQ(0.0f, made.carry);
}

TEST_F(SubEmitterTriggeringTest, EventsOtherThanBirthFireOnlyTheChildsFirstBurstSlot)
{
    struct Case
    {
        const char* name;
        int kind;
        int32_t bursts;     // active burst slots of the child
        float rate;         // the child's rate over time
        size_t expected;
    };
    const Case cases[] = {
        {"death without a burst, even with a rate", kSubEmitterDeath, 0, 100.0f, 0},
        {"death with a burst of 3", kSubEmitterDeath, 1, 100.0f, 3},
        {"collision with a burst of 3", kSubEmitterCollision, 1, 0.0f, 3},
        {"trigger with a burst of 3", kSubEmitterTrigger, 1, 0.0f, 3},
        {"a second slot does not count", kSubEmitterDeath, 2, 0.0f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& parent = Parent(1);
        ParticleSystem& child = Child("Child");
        SubTrigSetBurst(child, 3.0f, 3.0f);
        EmissionModule& emission = child.GetModules().emission;
        emission.m_BurstCount = c.bursts;
        emission.m_Bursts[1].countCurve.Reset(kMinMaxCurveScalar, 50.0f);
        emission.rateOverTime.Reset(kMinMaxCurveScalar, c.rate);

        FireOne(parent, child, c.kind, 0, 0, 0.0f, 0.5f, 0.5f);
        EXPECT_EQ(c.expected, child.GetStore().GetParticleCount());
    }
}

TEST_F(SubEmitterTriggeringTest, EveryDeathSubEmitterOfOneParticleDrawsTheSameCountAndParticlesDrawTheirOwn)
{
    ParticleSystem& parent = Parent(8);
    ParticleSystem& first = Child("First", 11);
    ParticleSystem& second = Child("Second", 12);
    SubTrigSetBurst(first, 1.0f, 1000.0f);
    SubTrigSetBurst(second, 1.0f, 1000.0f);

    ParticleUpdateContext context;
    BuildUpdateContext(context, parent, 0.02f);
    SubTrigTable table;
    table.Add(context, kSubEmitterDeath, first, 0);
    table.Add(context, kSubEmitterDeath, second, 0);

    // The last particle dies each time, so nothing moves and each death is of its own seed.
    ParticleStore& store = parent.GetStore();
    std::set<size_t> counts;
    size_t count = store.GetParticleCount();
    while (count > 0)
    {
        const size_t before = first.GetStore().GetParticleCount();
        store.KillParticle(context, count - 1, count);
        EXPECT_EQ(first.GetStore().GetParticleCount(), second.GetStore().GetParticleCount());
        counts.insert(first.GetStore().GetParticleCount() - before);
    }
    EXPECT_EQ(0u, count);
    EXPECT_GT(counts.size(), 1u);
    DestroyUpdateContext(context);
}

TEST_F(SubEmitterTriggeringTest, ParticlesDyingInAStepFireTheirDeathSubEmitters)
{
    ParticleSystem& parent = Parent(0);
    ParticleSystem& child = Child("Child");
    SubTrigSetBurst(child, 2.0f, 2.0f);
    InitialModule& initial = parent.GetModules().initial;
    initial.startLifetime.Reset(kMinMaxCurveScalar, 0.05f);
    SubTrigSetBurst(parent, 3.0f, 3.0f);

    ParticleUpdateContext context;
    BuildUpdateContext(context, parent, 0.1f);
    SubTrigTable table;
    table.Add(context, kSubEmitterDeath, child, 0);
    UpdateParticleSystem(context, kParticleUpdateFixedSteps);
    DestroyUpdateContext(context);

    // Three parents born in the first step and dead in the third: two each.
    EXPECT_EQ(0u, parent.GetStore().GetParticleCount());
    EXPECT_EQ(6u, child.GetStore().GetParticleCount());
}

TEST_F(SubEmitterTriggeringTest, ASystemListedAsItsOwnSubEmitterEmitsNothingIntoItself)
{
    ParticleSystem& parent = Parent(4);
    SubTrigSetBurst(parent, 5.0f, 5.0f);
    ParticleUpdateContext context;
    BuildUpdateContext(context, parent, 0.02f);
    SubTrigTable table;
    table.Add(context, kSubEmitterDeath, parent, 0);
    ParticleStore& store = parent.GetStore();
    size_t count = store.GetParticleCount();
    store.KillParticle(context, 1, count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(4u, store.GetParticleCount());
    DestroyUpdateContext(context);
}

TEST_F(SubEmitterTriggeringTest, BirthsCountTheChildsRatesOverTheSliceAndCarryTheRemainder)
{
    ParticleSystem& parent = Parent(1);
    ParticleSystem& child = Child("Child");
    EmissionModule& emission = child.GetModules().emission;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    // Per unit travelled: the parent particle moves at sqrt(2) per second.
    emission.rateOverDistance.Reset(kMinMaxCurveScalar, 3.0f / std::sqrt(2.0f));

    ParticleUpdateContext context;
    BuildUpdateContext(context, parent, 0.02f);
    SubTrigTable table;
    table.Add(context, kSubEmitterBirth, child, 0);
    const float limit = std::numeric_limits<float>::max();

    // One second of life: ten from the rate, three from the distance.
    EmissionState random = MakeSubEmitterEmissionState(parent.GetState(), 100u);
    TriggerSubEmitter(random, context, parent.GetStore(), kSubEmitterBirth, 0, 0, 0.0f, 1.0f, 0.5f, limit);
    EXPECT_EQ(13u, child.GetStore().GetParticleCount());

    // Nine slices of 0.05 s at 10 per second: one particle every second slice, through the carry.
    child.ClearParticles();
    random = MakeSubEmitterEmissionState(parent.GetState(), 100u);
    emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    for (int slice = 0; slice < 9; ++slice)
        TriggerSubEmitter(random, context, parent.GetStore(), kSubEmitterBirth, 0, 0, 0.05f * float(slice), 0.05f * float(slice + 1),
                          0.5f, limit);
    EXPECT_EQ(4u, child.GetStore().GetParticleCount());
    DestroyUpdateContext(context);
}

TEST_F(SubEmitterTriggeringTest, TheEventTimeIsTheNormalisedTimeOfTheChildsStartCurves)
{
    ParticleSystem& parent = Parent(1);
    ParticleSystem& child = Child("Child");
    SubTrigSetBurst(child, 1.0f, 1.0f);
    // The size ramps from 0 to 1 over the normalised time.
    child.GetModules().initial.startSize.Reset(kMinMaxCurveCurve, 1.0f);

    FireOne(parent, child, kSubEmitterCollision, 0, 0, 0.0f, 0.5f, 0.25f);
    ASSERT_EQ(1u, child.GetStore().GetParticleCount());
    EXPECT_NEAR(0.25f, child.GetStore().size[0][0], 0.01f);
}

TEST_F(SubEmitterTriggeringTest, AWorldSpaceParentHandsItsParticlesOverAsTheyAreALocalOneThroughItsTransform)
{
    struct Case
    {
        int space;
        Vector3f position;  // where the child's particle starts
        Vector3f direction; // and where it flies
    };
    // The parent stands at (10, 0, 0), turned a quarter about y: local x becomes world -z.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {kParticleSimulationWorld, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(s, s, 0.0f)},
        {kParticleSimulationLocal, Vector3f(13.0f, 2.0f, -1.0f), Vector3f(0.0f, s, -s)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.space);
        ParticleSystem& parent = Parent(1, c.space);
        Transform& transform = TransformOf(parent);
        transform.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
        transform.SetLocalRotation(Quaternionf(0.0f, s, 0.0f, s));
        UpdateEmitterTransform(parent);
        ParticleSystem& child = Child("Child");
        SubTrigSetBurst(child, 1.0f, 1.0f);

        FireOne(parent, child, kSubEmitterDeath, 0, 0, 0.0f, 0.0f, 1.0f);
        const ParticleStore& store = child.GetStore();
        ASSERT_EQ(1u, store.GetParticleCount());
        const Vector3f position = SubTrigPosition(store, 0);
        const Vector3f velocity = SubTrigVelocity(store, 0) / 5.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(c.position[axis], position[axis], kTolerance) << axis;
            EXPECT_NEAR(c.direction[axis], velocity[axis], kTolerance) << axis;
        }
    }
}

TEST_F(SubEmitterTriggeringTest, InheritedLifetimeIsTheEventsEndTimeSoADeathGivesTheFactorZero)
{
    struct Case
    {
        uint32_t flags;
        int kind;
        float t1;
        float lifetime;
    };
    const Case cases[] = {
        {0, kSubEmitterDeath, 0.0f, 5.0f},
        {kSubEmitterInheritLifetime, kSubEmitterDeath, 0.0f, 0.00001f},
        {kSubEmitterInheritLifetime, kSubEmitterCollision, 0.5f, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        SCOPED_TRACE(c.kind);
        ParticleSystem& parent = Parent(1);
        ParticleSystem& child = Child("Child");
        SubTrigSetBurst(child, 2.0f, 2.0f);
        ParticleUpdateContext context;
        BuildUpdateContext(context, parent, 0.02f);
        SubTrigTable table;
        table.Add(context, c.kind, child, c.flags);
        if (c.kind == kSubEmitterDeath)
        {
            size_t count = 1;
            parent.GetStore().KillParticle(context, 0, count);
        }
        else
            Fire(context, c.kind, 0, 0, 0.0f, c.t1, 0.25f);
        const ParticleStore& store = child.GetStore();
        ASSERT_EQ(2u, store.GetParticleCount());
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(c.lifetime, 1.0f / store.invStartLifetime[i], c.lifetime * 1e-3f);
        // What the child inherits is put back afterwards.
        EXPECT_EQ(1.0f, child.GetModules().initial.inheritedValues.lifetimeFactor);
        DestroyUpdateContext(context);
    }
}

TEST_F(SubEmitterTriggeringTest, InheritedSizesComeThroughTheParentsSizeStagesAndAreUniformWithout3DSizes)
{
    struct Case
    {
        const char* name;
        bool parent3D;
        uint32_t flags;
        Vector3f expected;
    };
    const Case cases[] = {
        {"not inherited", false, 0, Vector3f(1.0f, 1.0f, 1.0f)},
        {"parent without 3D sizes", false, kSubEmitterInheritSize, Vector3f(2.0f, 2.0f, 2.0f)},
        {"parent with 3D sizes", true, kSubEmitterInheritSize, Vector3f(2.0f, 3.0f, 4.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& parent = Parent(1);
        SizeModule& size = parent.GetModules().size;
        size.enabled = true;
        size.separateAxes = true;
        size.curve.Reset(kMinMaxCurveScalar, 2.0f);
        size.y.Reset(kMinMaxCurveScalar, 3.0f);
        size.z.Reset(kMinMaxCurveScalar, 4.0f);
        if (c.parent3D)
            parent.GetStore().Ensure3DSize();
        ParticleSystem& child = Child("Child");
        child.GetModules().initial.size3D = true;
        child.GetStore().Ensure3DSize();
        SubTrigSetBurst(child, 1.0f, 1.0f);

        FireOne(parent, child, kSubEmitterTrigger, c.flags, 0, 0.0f, 1.0f, 0.5f);
        const ParticleStore& store = child.GetStore();
        ASSERT_EQ(1u, store.GetParticleCount());
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(c.expected[axis], store.size[axis][0], kTolerance) << axis;
    }
}

TEST_F(SubEmitterTriggeringTest, AChildInheritingSizeGetsTheParentsRandomTwoConstantsMultiplier)
{
    ParticleSystem& parent = Parent(8);
    SizeModule& size = parent.GetModules().size;
    size.enabled = true;
    size.curve.Reset(kMinMaxCurveTwoScalars, 2.0f);
    size.curve.minScalar = 0.5f;
    size.curve.RebuildOptimized();
    ParticleStore& parentStore = parent.GetStore();
    parentStore.EnsureSizeMultiplier();
    ComputeSizes(parent, parentStore, 0, parentStore.GetParticleCount());

    ParticleSystem& child = Child("Child");
    SubTrigSetBurst(child, 1.0f, 1.0f);
    std::set<float> seen;
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        FireOne(parent, child, kSubEmitterCollision, kSubEmitterInheritSize, i, 0.0f, 1.0f, 0.5f);
        const ParticleStore& store = child.GetStore();
        ASSERT_EQ(i + 1, store.GetParticleCount());
        EXPECT_NEAR(parentStore.sizeMultiplier[0][i], store.size[0][i], kTolerance);
        seen.insert(store.size[0][i]);
    }
    // Each parent particle has its own pick.
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(SubEmitterTriggeringTest, InheritedColourRotationAndAxisComeFromTheParentParticle)
{
    ParticleSystem& parent = Parent(1);
    ParticleStore& parentStore = parent.GetStore();
    parentStore.Ensure3DRotation();
    parentStore.EnsureAxisOfRotation();
    const float rotation[3] = {0.1f, 0.2f, 0.3f};
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
    {
        parentStore.rotation[c][0] = rotation[c];
        parentStore.axisOfRotation[c][0] = axis[c];
    }
    // Colour over lifetime keeps red and blue and takes green away.
    ColorModule& color = parent.GetModules().color;
    color.enabled = true;
    color.gradient.Reset(kMinMaxGradientColor);
    color.gradient.maxColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f);

    struct Case
    {
        uint32_t flags;
        ColorRGBA32 color;
        Vector3f rotation;
        Vector3f axis;
    };
    const Case cases[] = {
        {0, ColorRGBA32(255, 255, 255, 255), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        {kSubEmitterInheritColor | kSubEmitterInheritRotation, ColorRGBA32(200, 0, 40, 255), Vector3f(0.1f, 0.2f, 0.3f),
         Vector3f(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        ParticleSystem& child = Child("Child");
        child.GetModules().initial.rotation3D = true;
        child.GetStore().Ensure3DRotation();
        child.GetStore().EnsureAxisOfRotation();
        SubTrigSetBurst(child, 1.0f, 1.0f);
        FireOne(parent, child, kSubEmitterTrigger, c.flags, 0, 0.0f, 1.0f, 0.5f);

        const ParticleStore& store = child.GetStore();
        ASSERT_EQ(1u, store.GetParticleCount());
        ColorRGBA32 got;
        std::memcpy(&got, &store.color[0], sizeof(got));
        EXPECT_EQ(c.color, got);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(c.rotation[a], store.rotation[a][0], kTolerance) << a;
            EXPECT_NEAR(c.axis[a], store.axisOfRotation[a][0], kTolerance) << a;
        }
    }
}

// ---- the hierarchy: playing, pausing, prewarming, marking and scheduling -----------------------

namespace
{
    void SubTrigList(ParticleSystem& parent, const ParticleSystem& child, int32_t type, int32_t properties = 0)
    {
        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        SubEmitterData& record = sub.subEmitters.emplace_back();
        record.emitter = &child;
        record.type = type;
        record.properties = properties;
    }

    // Holds n particles at rest at the age fraction with the lifetime, and plays without emitting. By
    // default at the last hundredth of a one-second life: they die in the first step of the next
    // update.
    void SubTrigDyingSoon(ParticleSystem& system, size_t n, float ageFraction = 99.99f, float lifetime = 1.0f)
    {
        SubTrigMakeQuiet(system);
        SubTrigFillParent(system.GetStore(), n);
        ParticleStore& store = system.GetStore();
        for (size_t i = 0; i < n; ++i)
        {
            store.ageFraction[i] = ageFraction;
            store.invStartLifetime[i] = 1.0f / lifetime;
        }
        system.GetState().playState = kParticlePlaying;
        system.GetState().needRestart = false;
        system.AddToLiveList();
    }

    // Gravity (0, -10, 0) whose first reading on a worker thread after Arm is held there until
    // Release (or five seconds): an update job of a system with particles stops in its first step.
    class SubTrigLatchPhysics final : public NullPhysics
    {
    public:
        void GetGravity(float gravity[3]) override
        {
            gravity[0] = 0.0f;
            gravity[1] = -10.0f;
            gravity[2] = 0.0f;
            if (std::this_thread::get_id() == m_MainThread)
                return;
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!m_Armed)
                return;
            m_Armed = false;
            m_Held = true;
            m_Changed.notify_all();
            m_Changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_Released; });
        }

        void Arm()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Armed = true;
        }
        bool WaitHeld()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_Held; });
        }
        void Release()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
            m_Changed.notify_all();
        }

    private:
        const std::thread::id m_MainThread = std::this_thread::get_id();
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        bool m_Armed = false;
        bool m_Held = false;
        bool m_Released = false;
    };

    // The age in seconds of each particle of the store.
    std::vector<float> SubTrigAges(const ParticleStore& store)
    {
        std::vector<float> ages;
        for (size_t i = 0; i < store.GetParticleCount(); ++i)
            ages.push_back(store.ageFraction[i] * 0.01f / store.invStartLifetime[i]);
        return ages;
    }
}

class SubEmitterHierarchyTest : public ParticleFixture
{
protected:
    void SetUp() override
    {
        m_Time.emplace();
        m_Physics.emplace(&m_Gravity);
    }

    void TearDown() override
    {
        ParticleSystem::SyncAllJobs();
        ParticleFixture::TearDown();
        for (int32_t id : m_Objects)
            if (Object* object = FindRegisteredObject(id))
                DeleteEngineObject(object);
        m_Physics.reset();
        m_Time.reset();
    }

    // A mesh of one triangle, deleted after the fixture's game objects.
    Mesh* NewTriangle()
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        m_Objects.push_back(mesh->GetInstanceID());
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const uint32_t indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetVertices(positions, 3));
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0));
        return mesh;
    }

    void NextFrame(double seconds)
    {
        m_Time->Time().SetTimeScale(1.0f);
        m_Time->Advance(seconds);
    }

    // One frame of 0.1 s in which the first job that reads gravity is held in its first step: answers
    // whether one was held and, for each watched system, whether its job finished meanwhile (with time
    // for a job that did not wait to run).
    bool FrameWithAHeldJob(std::initializer_list<const ParticleSystem*> watched, std::vector<bool>& finished)
    {
        SubTrigLatchPhysics latch;
        ParticlePhysicsScope physics(&latch);
        latch.Arm();
        NextFrame(0.1);
        ParticleSystem::BeginUpdateAll();
        const bool held = latch.WaitHeld();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished.clear();
        for (const ParticleSystem* system : watched)
            finished.push_back(IsFenceDone(system->GetJobFence()));
        latch.Release();
        ParticleSystem::EndUpdateAll();
        return held;
    }

    std::optional<ParticleTimeScope> m_Time;
    SimulationGravityPhysics m_Gravity;
    std::optional<ParticlePhysicsScope> m_Physics;
    std::vector<int32_t> m_Objects;
};

TEST_F(SubEmitterHierarchyTest, AnUpdateGivesBackTheSourcesItsSubEmittersShapesTookForIt)
{
    ParticleSystem* parent = NewParticleSystem("Parent", nullptr, false);
    ParticleSystem* child = NewParticleSystem("Child", nullptr, false);
    Mesh* mesh = NewTriangle();
    ShapeModule& shape = child->GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeMesh;
    shape.m_Mesh = mesh;
    SubTrigList(*parent, *child, kSubEmitterDeath);

    parent->UpdateNow(0.02f, kParticleUpdateFixedSteps);
    EXPECT_EQ(mesh, shape.sourceMesh);
    EXPECT_EQ(nullptr, shape.meshData);
    EXPECT_EQ(1, mesh->GetSharedData().GetRefCount());
}

TEST_F(SubEmitterHierarchyTest, PlayingAHierarchyLeavesSubEmittersToTheirParentAndPausingTakesThemAlong)
{
    for (const bool moduleOn : {true, false})
    {
        SCOPED_TRACE(moduleOn);
        ParticleSystem* parent = NewParticleSystem("Parent", nullptr, false);
        ParticleSystem* sub = NewParticleSystem("Sub", &TransformOf(*parent), false);
        ParticleSystem* plain = NewParticleSystem("Plain", &TransformOf(*parent), false);
        ParticleSystem* elsewhere = NewParticleSystem("Elsewhere", nullptr, false);
        SubTrigList(*parent, *sub, kSubEmitterDeath);
        SubTrigList(*parent, *elsewhere, kSubEmitterBirth);
        parent->GetModules().sub.enabled = moduleOn;

        parent->PlayHierarchy(true);
        EXPECT_TRUE(parent->IsPlaying());
        EXPECT_TRUE(plain->IsPlaying());
        EXPECT_EQ(!moduleOn, sub->IsPlaying());
        EXPECT_TRUE(elsewhere->IsStopped());

        // Pausing the parent alone pauses the systems it drives, wherever they are.
        sub->Play();
        elsewhere->Play();
        parent->PauseHierarchy(false);
        EXPECT_TRUE(parent->IsPaused());
        EXPECT_TRUE(plain->IsPlaying());
        EXPECT_EQ(moduleOn, sub->IsPaused());
        EXPECT_EQ(moduleOn, elsewhere->IsPaused());
    }
}

TEST_F(SubEmitterHierarchyTest, SimulatingAtOnceRunsLongEnoughForTheSubEmittersLifetimesToo)
{
    for (const bool moduleOn : {true, false})
    {
        SCOPED_TRACE(moduleOn);
        // A parent of one-second particles at 10 per second whose deaths fire a child of two-second
        // particles: ten seconds simulated at once run the last 1 + 2 seconds, so the child holds the
        // particles of the parent deaths of the last two; the parent alone runs only one second.
        ParticleSystem* parent = NewParticleSystem("Parent", nullptr, false);
        parent->GetSettings().moveWithTransform = kParticleSimulationWorld;
        parent->GetSettings().looping = false;
        parent->GetSettings().lengthInSec = 20.0f;
        parent->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        parent->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
        ParticleSystem* child = NewParticleSystem("Child", nullptr, false);
        child->GetSettings().moveWithTransform = kParticleSimulationWorld;
        SubTrigMakeQuiet(*child);
        child->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        SubTrigSetBurst(*child, 1.0f, 1.0f);
        SubTrigList(*parent, *child, kSubEmitterDeath);
        parent->GetModules().sub.enabled = moduleOn;

        parent->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 10.0f);
        EXPECT_NEAR(10.0f, parent->GetState().playbackTime, 0.05f);
        const size_t born = child->GetStore().GetParticleCount();
        if (moduleOn)
        {
            EXPECT_GE(born, 15u);
            EXPECT_LE(born, 21u);
        }
        else
            EXPECT_EQ(0u, born);
    }
}

TEST_F(SubEmitterHierarchyTest, MarkingFollowsTheListsOfSystemsThatAreNotLiveAndEndsOnCycles)
{
    // Two live systems driving each other, the first also a system that is not live, which drives
    // another one that drives it back, and a live one further down.
    ParticleSystem* first = NewParticleSystem("First", nullptr, false);
    ParticleSystem* second = NewParticleSystem("Second", nullptr, false);
    ParticleSystem* hidden = NewParticleSystem("Hidden", nullptr, false);
    ParticleSystem* loop = NewParticleSystem("Loop", nullptr, false);
    ParticleSystem* below = NewParticleSystem("Below", nullptr, false);
    ParticleSystem* itself = NewParticleSystem("Itself", nullptr, false);
    SubTrigList(*first, *second, kSubEmitterDeath);
    SubTrigList(*second, *first, kSubEmitterDeath);
    SubTrigList(*first, *hidden, kSubEmitterBirth);
    SubTrigList(*hidden, *loop, kSubEmitterCollision);
    SubTrigList(*loop, *hidden, kSubEmitterTrigger);
    SubTrigList(*loop, *below, kSubEmitterDeath);
    SubTrigList(*itself, *itself, kSubEmitterDeath);
    for (ParticleSystem* system : {first, second, below, itself})
        system->Play();
    ASSERT_EQ(-1, hidden->GetLiveIndex());

    NextFrame(0.02);
    ParticleSystem::BeginUpdateAll();
    for (ParticleSystem* system : {first, second, hidden, loop, below})
    {
        SCOPED_TRACE(system->GetGameObjectPtr()->GetName());
        const PlaybackState& state = system->GetState();
        EXPECT_TRUE(state.isSubEmitter);
        EXPECT_TRUE(state.stopEmitting);
        EXPECT_TRUE(state.proceduralBroken);
        EXPECT_FALSE(system->IsJobPending());
    }
    // Listing itself does not make a system its own sub-emitter: it stays a root.
    EXPECT_FALSE(itself->GetState().isSubEmitter);
    EXPECT_TRUE(itself->IsJobPending());
    ParticleSystem::EndUpdateAll();
}

TEST_F(SubEmitterHierarchyTest, ASubEmitterOfTwoRootsIsReportedAndItsEarlierJobCompleted)
{
    ParticleSystem* firstRoot = NewParticleSystem("FirstRoot", nullptr, false);
    ParticleSystem* secondRoot = NewParticleSystem("SecondRoot", nullptr, false);
    ParticleSystem* shared = NewParticleSystem("Shared", nullptr, false);
    SubTrigList(*firstRoot, *shared, kSubEmitterDeath);
    SubTrigList(*secondRoot, *shared, kSubEmitterDeath);
    firstRoot->Play();
    secondRoot->Play();

    ParticleLogCapture log;
    NextFrame(0.02);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(1u, log.Count("Sub-emitters must be children of the system that spawns them"));
    ASSERT_FALSE(log.contexts.empty());
    EXPECT_EQ(secondRoot->GetInstanceID(), log.contexts.back());
}

namespace
{
    struct SubTrigTrio
    {
        ParticleSystem* root;
        ParticleSystem* middle;
        ParticleSystem* child;
    };
}

class SubEmitterTwoParentsTest : public SubEmitterHierarchyTest
{
protected:
    // The root lists the child and the middle system, which lists the child too; `childFirst` makes
    // the child come first in the root's list (the smaller instance id).
    SubTrigTrio NewTrio(bool childFirst)
    {
        SubTrigTrio trio{};
        trio.root = NewParticleSystem("Root", nullptr, false);
        // Instance ids count down as objects are made.
        if (childFirst)
        {
            trio.middle = NewParticleSystem("Middle", nullptr, false);
            trio.child = NewParticleSystem("Child", nullptr, false);
        }
        else
        {
            trio.child = NewParticleSystem("Child", nullptr, false);
            trio.middle = NewParticleSystem("Middle", nullptr, false);
        }
        EXPECT_EQ(childFirst, trio.child->GetInstanceID() < trio.middle->GetInstanceID());
        SubTrigMakeQuiet(*trio.child);
        trio.child->GetState().playState = kParticlePlaying;
        trio.child->GetState().stopEmitting = true;
        SubTrigList(*trio.root, *trio.child, kSubEmitterDeath);
        SubTrigList(*trio.root, *trio.middle, kSubEmitterDeath);
        SubTrigList(*trio.middle, *trio.child, kSubEmitterDeath);
        return trio;
    }
};

TEST_F(SubEmitterTwoParentsTest, ASubEmitterUpdatesOnceAfterEveryParentThatEmitsIntoIt)
{
    // The root's and the middle system's particles die in the first step of the frame, each firing
    // two particles of the child. Each new child particle is stepped over what is left of its parent's
    // frame (0.1 s) and then by the child's own update (0.1 s): a child that updated before a parent,
    // or twice, shows other ages.
    for (const bool childFirst : {true, false})
    {
        SCOPED_TRACE(childFirst);
        const SubTrigTrio trio = NewTrio(childFirst);
        SubTrigDyingSoon(*trio.root, 3);
        SubTrigDyingSoon(*trio.middle, 5);
        SubTrigSetBurst(*trio.child, 2.0f, 2.0f);

        ParticleLogCapture log;
        NextFrame(0.1);
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
        EXPECT_EQ(0u, log.Count("Sub-emitters must be children"));
        EXPECT_EQ(0u, trio.root->GetStore().GetParticleCount());
        EXPECT_EQ(0u, trio.middle->GetStore().GetParticleCount());
        const std::vector<float> ages = SubTrigAges(trio.child->GetStore());
        ASSERT_EQ(16u, ages.size());
        for (float age : ages)
        {
            EXPECT_GT(age, 0.15f);
            EXPECT_LT(age, 0.25f);
        }
        for (ParticleSystem* system : {trio.root, trio.middle, trio.child})
            system->RemoveFromLiveList();
    }
}

TEST_F(SubEmitterTwoParentsTest, ASubEmitterReachedTwiceWaitsForItsDeeperParentsJob)
{
    if (GetJobQueueThreadCount() < 2)
        GTEST_SKIP() << "needs two workers";
    for (const bool childFirst : {true, false})
    {
        SCOPED_TRACE(childFirst);
        // The root holds no particles; the middle system's job is held in its first step (the only
        // job that reads gravity).
        const SubTrigTrio trio = NewTrio(childFirst);
        SubTrigDyingSoon(*trio.root, 0);
        trio.root->GetState().supportsProcedural = false;
        SubTrigDyingSoon(*trio.middle, 2);
        trio.middle->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        SubTrigSetBurst(*trio.child, 1.0f, 1.0f);

        std::vector<bool> finished;
        ASSERT_TRUE(FrameWithAHeldJob({trio.child}, finished));
        EXPECT_FALSE(finished[0]);
        const std::vector<float> ages = SubTrigAges(trio.child->GetStore());
        ASSERT_EQ(2u, ages.size());
        for (float age : ages)
            EXPECT_GT(age, 0.15f);
        for (ParticleSystem* system : {trio.root, trio.middle, trio.child})
            system->RemoveFromLiveList();
    }
}

TEST_F(SubEmitterHierarchyTest, TwoParentsOfOneSubEmitterTakeTurns)
{
    if (GetJobQueueThreadCount() < 2)
        GTEST_SKIP() << "needs two workers";
    // The root drives two systems that both drive the child. The first one's job is held in its first
    // step (the only job that reads gravity): the second must not write the child meanwhile, and the
    // child updates after both.
    ParticleSystem* root = NewParticleSystem("Root", nullptr, false);
    ParticleSystem* other = NewParticleSystem("Other", nullptr, false);
    ParticleSystem* held = NewParticleSystem("Held", nullptr, false);
    ParticleSystem* child = NewParticleSystem("Child", nullptr, false);
    // The held one comes first in the root's list (the smaller instance id), so its job is the earlier.
    ASSERT_LT(held->GetInstanceID(), other->GetInstanceID());
    SubTrigDyingSoon(*root, 0);
    root->GetState().supportsProcedural = false;
    SubTrigDyingSoon(*held, 2);
    held->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    SubTrigDyingSoon(*other, 3);
    SubTrigMakeQuiet(*child);
    SubTrigSetBurst(*child, 1.0f, 1.0f);
    child->GetState().playState = kParticlePlaying;
    child->GetState().stopEmitting = true;
    SubTrigList(*root, *held, kSubEmitterDeath);
    SubTrigList(*root, *other, kSubEmitterDeath);
    SubTrigList(*held, *child, kSubEmitterDeath);
    SubTrigList(*other, *child, kSubEmitterDeath);

    std::vector<bool> finished;
    ASSERT_TRUE(FrameWithAHeldJob({other, child}, finished));
    EXPECT_FALSE(finished[0]) << "the other parent wrote the child meanwhile";
    EXPECT_FALSE(finished[1]) << "the child updated before a parent";
    const std::vector<float> ages = SubTrigAges(child->GetStore());
    ASSERT_EQ(5u, ages.size());
    for (float age : ages)
        EXPECT_GT(age, 0.15f);
}

TEST_F(SubEmitterHierarchyTest, SubEmittersListingEachOtherUpdateOnceEachAndTheFrameGoesOn)
{
    // The root drives the first, which drives the second, which drives the first again.
    ParticleSystem* root = NewParticleSystem("Root", nullptr, false);
    ParticleSystem* first = NewParticleSystem("First", nullptr, false);
    ParticleSystem* second = NewParticleSystem("Second", nullptr, false);
    for (ParticleSystem* system : {root, first, second})
        SubTrigDyingSoon(*system, 1, 0.0f, 10.0f);
    SubTrigList(*root, *first, kSubEmitterDeath);
    SubTrigList(*first, *second, kSubEmitterDeath);
    SubTrigList(*second, *first, kSubEmitterDeath);

    ParticleLogCapture log;
    NextFrame(0.1);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(0u, log.Count("Sub-emitters must be children"));
    EXPECT_FALSE(root->GetState().isSubEmitter);
    for (ParticleSystem* system : {root, first, second})
    {
        SCOPED_TRACE(system->GetGameObjectPtr()->GetName());
        // One update of 0.1 s: a hundredth of the ten-second life.
        const ParticleStore& store = system->GetStore();
        ASSERT_EQ(1u, store.GetParticleCount());
        EXPECT_NEAR(1.0f, store.ageFraction[0], 0.01f);
    }
    EXPECT_TRUE(first->GetState().isSubEmitter);
    EXPECT_TRUE(second->GetState().isSubEmitter);
}

} // namespace subemitter_triggering_tests
