// The culling box of a particle system, measured from its particles or predicted from its
// settings, and the renderer services of the particle core.
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"

namespace particle_bounds_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    struct Box
    {
        Vector3f min;
        Vector3f max;
    };

    Box BoundsOf(const ParticleSystem& system)
    {
        const float* b = system.GetState().bounds;
        return Box{Vector3f(b[0], b[1], b[2]), Vector3f(b[3], b[4], b[5])};
    }

    void ExpectBox(const Box& expected, const Box& actual)
    {
        EXPECT_NEAR(expected.min.x, actual.min.x, kTolerance);
        EXPECT_NEAR(expected.min.y, actual.min.y, kTolerance);
        EXPECT_NEAR(expected.min.z, actual.min.z, kTolerance);
        EXPECT_NEAR(expected.max.x, actual.max.x, kTolerance);
        EXPECT_NEAR(expected.max.y, actual.max.y, kTolerance);
        EXPECT_NEAR(expected.max.z, actual.max.z, kTolerance);
    }

    void SetParticle(ParticleStore& store, size_t i, const Vector3f& p, float size)
    {
        store.position[0][i] = p.x;
        store.position[1][i] = p.y;
        store.position[2][i] = p.z;
        store.size[0][i] = size;
        for (int axis = 0; axis < 3; ++axis)
        {
            store.velocity[axis][i] = 0.0f;
            store.animatedVelocity[axis][i] = 0.0f;
        }
    }
}

class ParticleBoundsTest : public ParticleFixture
{
protected:
    // A stopped system whose bounds are measured from its particles.
    ParticleSystem* NewMeasured(const char* name)
    {
        ParticleSystem* system = NewParticleSystem(name, nullptr, false);
        system->GetState().supportsProcedural = false;
        return system;
    }
};

TEST_F(ParticleBoundsTest, AnEmptySystemHasATinyBoxAtTheEmitterInWorldSpaceAndAtTheOriginOtherwise)
{
    ParticleSystem* system = NewMeasured("Empty");
    TransformOf(*system).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    UpdateEmitterTransform(*system);
    const float h = 0.00001f;
    struct Case
    {
        int32_t space;
        Vector3f centre;
    };
    const Case cases[] = {
        {kParticleSimulationWorld, Vector3f(1.0f, 2.0f, 3.0f)},
        {kParticleSimulationLocal, Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.space);
        system->GetSettings().moveWithTransform = c.space;
        // The size margin does not apply to an empty box. Clearing recomputes the bounds.
        system->GetState().maxSize = 50.0f;
        system->GetState().bounds[3] = 90.0f;
        system->Clear();
        const Box box = BoundsOf(*system);
        ExpectBox(Box{c.centre - Vector3f(h, h, h), c.centre + Vector3f(h, h, h)}, box);
        EXPECT_NEAR(0.00002f, box.max.x - box.min.x, 1e-7f);
    }
}

TEST_F(ParticleBoundsTest, MeasuredBoundsHoldEveryParticleAndItsReach)
{
    ParticleSystem* system = NewMeasured("Measured");
    ParticleStore& store = system->GetStore();
    store.Reserve(32);
    store.Resize(5);   // not a multiple of four
    SetParticle(store, 0, Vector3f(-1.0f, 0.0f, 0.0f), 1.0f);
    SetParticle(store, 1, Vector3f(2.0f, 3.0f, 0.0f), 1.0f);
    SetParticle(store, 2, Vector3f(0.0f, -4.0f, 1.0f), 1.0f);
    SetParticle(store, 3, Vector3f(0.0f, 0.0f, 6.0f), 1.0f);
    SetParticle(store, 4, Vector3f(0.5f, 0.5f, -2.0f), 1.0f);

    // The reach is the largest start size (1) times 0.71, or the largest size seen.
    UpdateBounds(*system);
    const float r = 0.71f;
    ExpectBox(Box{Vector3f(-1.0f - r, -4.0f - r, -2.0f - r), Vector3f(2.0f + r, 3.0f + r, 6.0f + r)}, BoundsOf(*system));
    // The lanes up to the next multiple of four hold copies of the last particle.
    for (size_t lane = 5; lane < 8; ++lane)
    {
        EXPECT_EQ(0.5f, store.position[0].data()[lane]);
        EXPECT_EQ(-2.0f, store.position[2].data()[lane]);
        EXPECT_EQ(1.0f, store.size[0].data()[lane]);
    }
    EXPECT_EQ(5u, store.GetParticleCount());
    system->GetState().maxSize = 3.0f;
    UpdateBounds(*system);
    const float seen = 3.0f * 0.71f;
    ExpectBox(Box{Vector3f(-1.0f - seen, -4.0f - seen, -2.0f - seen), Vector3f(2.0f + seen, 3.0f + seen, 6.0f + seen)},
              BoundsOf(*system));

    // In world space the reach grows with the largest emitter scale.
    system->GetState().maxSize = 0.0f;
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    system->GetState().emitterScale = Vector3f(1.0f, 4.0f, 2.0f);
    UpdateBounds(*system);
    EXPECT_NEAR(6.0f + 4.0f * r, BoundsOf(*system).max.z, kTolerance);
}

TEST_F(ParticleBoundsTest, AProceduralSystemsBoundsFollowItsSettingsNotItsParticles)
{
    ParticleSystem* system = NewParticleSystem("Procedural", nullptr, false);
    system->GetModules().shape.enabled = false; // the shape's own box is the shape tests' part
    ASSERT_TRUE(system->GetState().supportsProcedural);
    ParticleStore& store = system->GetStore();
    store.Resize(1);
    SetParticle(store, 0, Vector3f(0.0f, 0.0f, 1.0f), 1.0f);

    // Lifetime 5 at speed 5 travels 25 along z; the reach is 0.71.
    UpdateBounds(*system);
    const Box before = BoundsOf(*system);
    const float r = 0.71f;
    ExpectBox(Box{Vector3f(-r, -r, -r), Vector3f(r, r, 25.0f + r)}, before);

    SetParticle(store, 0, Vector3f(100.0f, -50.0f, 300.0f), 1.0f);
    UpdateBounds(*system);
    ExpectBox(before, BoundsOf(*system));

    // Backwards speeds reach behind the emitter.
    system->GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, -2.0f);
    UpdateBounds(*system);
    ExpectBox(Box{Vector3f(-r, -r, -10.0f - r), Vector3f(r, r, r)}, BoundsOf(*system));

    // Gravity pulls the box down by half g times the lifetime squared times the modifier, turned
    // into the simulation space outside world space.
    SimulationGravityPhysics physics;
    ParticlePhysicsScope scope(&physics);
    system->GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    system->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    UpdateBounds(*system);
    ExpectBox(Box{Vector3f(-r, -62.5f - r, -r), Vector3f(r, r, r)}, BoundsOf(*system));
    // Rotated half a turn about z, the simulation space's y points down.
    system->GetState().worldToSimulation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    UpdateBounds(*system);
    EXPECT_NEAR(62.5f + r, BoundsOf(*system).max.y, kTolerance);
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    UpdateBounds(*system);
    EXPECT_NEAR(-62.5f - r, BoundsOf(*system).min.y, kTolerance);

    // Once something broke the closed form, the particles are measured again.
    system->GetState().proceduralBroken = true;
    SetParticle(store, 0, Vector3f(100.0f, -50.0f, 300.0f), 1.0f);
    UpdateBounds(*system);
    EXPECT_NEAR(300.0f + r, BoundsOf(*system).max.z, kTolerance);
}

TEST_F(ParticleBoundsTest, TheRendererServicesAnswerForASystemWithoutOptionalModules)
{
    ParticleSystem* system = NewParticleSystem("Services", nullptr, false);
    ParticleStore& store = system->GetStore();
    store.Resize(3);
    store.color[0] = 0x11223344u;
    store.color[1] = 0x55667788u;
    store.color[2] = 0x99AABBCCu;
    uint32_t colors[4] = {0, 0, 0, 0};
    ParticleRenderColorOutput output;
    output.colors = colors;
    ComputeRenderColors(system->GetModules(), store, output);
    EXPECT_EQ(0x11223344u, colors[0]);
    EXPECT_EQ(0x99AABBCCu, colors[2]);

    int32_t tilesX = 0;
    int32_t tilesY = 0;
    GetTextureSheetTiles(system->GetModules(), tilesX, tilesY);
    EXPECT_EQ(1, tilesX);
    EXPECT_EQ(1, tilesY);

    ASSERT_FALSE(store.hasAxisOfRotation);
    EnsureAxisOfRotationForRenderer(store);
    EXPECT_TRUE(store.hasAxisOfRotation);
    EXPECT_EQ(1.0f, store.axisOfRotation[1][2]);

    const int32_t id = ParticleSystem::GetTransformChangeSystem();
    ASSERT_GE(id, 0);
    EXPECT_EQ(uint64_t(1) << id, ParticleTransformChangeMask());
}

}
