// The shape module inside the simulation: new particles of real updates start on the shape, turning
// towards the direction asks for 3D rotation, swept or spread placement is not procedural, the
// predicted bounds take the shape's box, a fast-forward places its particles on the shape, a restart
// rewinds the sweeps, an update takes its mesh source and gives it back, and the rotation axes come
// from the shape unless a sub-emitter request carries one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace
{
    constexpr float kShapeSimTolerance = 1e-4f;
    constexpr float kShapeSimConeAngle = 25.0f * 3.14159265f / 180.0f;

    class ShapeSimulationTest : public SimulationFixture
    {
    protected:
        // A started system with its shape module on and no gravity: a burst of `burst` at the start
        // and `rate` particles a second.
        ParticleSystem& ShapedSystem(float burst, float rate)
        {
            ParticleSystem& system = StartedSystem(21);
            ParticleModuleBlock& modules = system.GetModules();
            modules.shape.enabled = true;
            modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, rate);
            modules.emission.m_BurstCount = burst > 0.0f ? 1 : 0;
            modules.emission.m_Bursts[0].time = 0.0f;
            modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, burst);
            return system;
        }

        // Where particle i started: its position less the distance it travelled at its velocity
        // (no gravity, no other module moving it).
        static Vector3f StartOf(const ParticleStore& store, size_t i)
        {
            const float age = store.ageFraction[i] * 0.01f / store.invStartLifetime[i];
            return Vector3f(store.position[0][i] - age * store.velocity[0][i], store.position[1][i] - age * store.velocity[1][i],
                            store.position[2][i] - age * store.velocity[2][i]);
        }

        static Vector3f VelocityOf(const ParticleStore& store, size_t i)
        {
            return Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i]);
        }

        // Every particle started on the default cone's base (radius 1, z 0) and leaves at most 25°
        // from its axis at the start speed.
        static void ExpectOnDefaultCone(const ParticleStore& store, float speed)
        {
            ASSERT_GT(store.GetParticleCount(), 0u);
            float widest = 0.0f;
            for (size_t i = 0; i < store.GetParticleCount(); ++i)
            {
                SCOPED_TRACE(i);
                const Vector3f start = StartOf(store, i);
                const Vector3f velocity = VelocityOf(store, i);
                const float r = std::sqrt(start.x * start.x + start.y * start.y);
                EXPECT_LE(r, 1.0f + kShapeSimTolerance);
                EXPECT_NEAR(0.0f, start.z, 1e-3f);
                EXPECT_NEAR(speed, Magnitude(velocity), 1e-3f);
                EXPECT_LE(std::acos(std::clamp(velocity.z / speed, -1.0f, 1.0f)), kShapeSimConeAngle + 1e-3f);
                widest = std::max(widest, r);
            }
            // Spread over the base, not stacked at its centre.
            EXPECT_GT(widest, 0.5f);
        }
    };
}

TEST_F(ShapeSimulationTest, AnUpdatesNewParticlesStartOnTheShape)
{
    // An edge of radius 1 along x leaving along +y; the burst and the rate's particles of the first
    // updates all start on the line.
    ParticleSystem& system = ShapedSystem(30.0f, 20.0f);
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeSingleSidedEdge;
    shape.radius.value = 1.0f;
    for (int update = 0; update < 5; ++update)
        RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);

    const ParticleStore& store = system.GetStore();
    ASSERT_GE(store.GetParticleCount(), 30u);
    float smallest = 1.0f;
    float largest = -1.0f;
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f start = StartOf(store, i);
        EXPECT_LE(std::fabs(start.x), 1.0f + kShapeSimTolerance);
        EXPECT_NEAR(0.0f, start.y, 1e-3f);
        EXPECT_NEAR(0.0f, start.z, 1e-3f);
        EXPECT_NEAR(0.0f, store.velocity[0][i], kShapeSimTolerance);
        EXPECT_NEAR(5.0f, store.velocity[1][i], 1e-3f); // the default start speed, upwards
        EXPECT_NEAR(0.0f, store.velocity[2][i], kShapeSimTolerance);
        smallest = std::min(smallest, start.x);
        largest = std::max(largest, start.x);
    }
    EXPECT_LT(smallest, -0.5f);
    EXPECT_GT(largest, 0.5f);

    // With the module off the same system emits from the emitter along z.
    system.GetStore().Resize(0);
    shape.enabled = false;
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    ASSERT_GT(store.GetParticleCount(), 0u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        EXPECT_NEAR(0.0f, StartOf(store, i).x, kShapeSimTolerance);
        EXPECT_NEAR(5.0f, store.velocity[2][i], 1e-3f);
    }
}

TEST_F(ShapeSimulationTest, TheDefaultConeAlignedToItsDirectionGivesThreeDRotation)
{
    ParticleSystem& system = ShapedSystem(8.0f, 0.0f);
    ShapeModule& shape = system.GetModules().shape;
    ParticleStore& store = system.GetStore();

    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_FALSE(store.has3DRotation);
    ExpectOnDefaultCone(store, 5.0f);

    store.Resize(0);
    shape.alignToDirection = true;
    system.GetState().playbackTime = 0.0f;
    system.GetState().emissionCarry[0] = system.GetState().emissionCarry[1] = 0.0f;
    StartSimulation(system, 21);
    shape.enabled = true;
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    ASSERT_TRUE(store.has3DRotation);
    ASSERT_GE(store.GetParticleCount(), 8u);
    // Each particle turns its -z towards its own direction (a particle leaving along +z is turned
    // half a turn about y): pitch and yaw are those of its velocity.
    bool turned = false;
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f v = VelocityOf(store, i);
        const float pitch = std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z));
        const float yaw = std::atan2(v.x, -v.z);
        EXPECT_NEAR(pitch, store.rotation[0][i], 1e-3f);
        EXPECT_NEAR(yaw, store.rotation[1][i], 1e-3f);
        turned = turned || std::fabs(store.rotation[0][i]) > 0.01f || std::fabs(store.rotation[1][i]) > 0.01f;
    }
    EXPECT_TRUE(turned);

    // Off, the module no longer asks for the angles.
    shape.enabled = false;
    EnsureArraysForModules(system);
    EXPECT_FALSE(store.has3DRotation);
}

TEST_F(ShapeSimulationTest, OnlyRandomPlacementAlongTheArcOrEdgeIsProcedural)
{
    struct Case
    {
        int32_t type;
        int32_t arcMode;
        int32_t radiusMode;
        bool procedural;
    };
    const Case cases[] = {
        {kShapeCone, 0, 0, true},           {kShapeCone, 1, 0, false},          {kShapeConeVolume, 2, 0, false},
        {kShapeCircle, 3, 0, false},        {kShapeDonut, 1, 0, false},         {kShapeSingleSidedEdge, 0, 2, false},
        {kShapeSingleSidedEdge, 1, 0, true}, {kShapeSphere, 1, 2, true},        {kShapeCone, 0, 3, true},
    };
    ParticleSystem& system = ShapedSystem(0.0f, 10.0f);
    ShapeModule& shape = system.GetModules().shape;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " arc " << c.arcMode << " radius " << c.radiusMode);
        shape.type = c.type;
        shape.arc.mode = c.arcMode;
        shape.radius.mode = c.radiusMode;
        EXPECT_EQ(c.procedural, ComputeSupportsProcedural(system));
    }
}

TEST_F(ShapeSimulationTest, AProceduralSystemsBoundsTakeTheShapesBox)
{
    // Lifetime 1 at speed 5: the default cone with travel (0, 5) spans ±3.113 across and 0..5 along
    // z; the size margin 0.71 goes on every side.
    ParticleSystem& system = ShapedSystem(0.0f, 10.0f);
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    ASSERT_TRUE(ComputeSupportsProcedural(system));
    system.GetState().supportsProcedural = true;
    const float r = 0.71f;
    UpdateBounds(system);
    const float* b = system.GetState().bounds;
    const float width = 1.0f + 5.0f * std::sin(kShapeSimConeAngle);
    EXPECT_NEAR(3.113f, width, 1e-3f);
    EXPECT_NEAR(-width - r, b[0], 1e-3f);
    EXPECT_NEAR(-width - r, b[1], 1e-3f);
    EXPECT_NEAR(-r, b[2], 1e-3f);
    EXPECT_NEAR(width + r, b[3], 1e-3f);
    EXPECT_NEAR(width + r, b[4], 1e-3f);
    EXPECT_NEAR(5.0f + r, b[5], 1e-3f);

    // A box of "m_Scale" 4 standing still: its own extent ±2, whatever the state's shape scale.
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeBox;
    shape.m_Scale = Vector3f(4.0f, 4.0f, 4.0f);
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    system.GetState().shapeScale = Vector3f(1.0f, 1.0f, 3.0f);
    UpdateBounds(system);
    EXPECT_NEAR(-2.0f - r, b[0], 1e-3f);
    EXPECT_NEAR(2.0f + r, b[4], 1e-3f);
    EXPECT_NEAR(6.0f + r, b[5], 1e-3f);

    // Off, the box is the travel range alone.
    shape.enabled = false;
    UpdateBounds(system);
    EXPECT_NEAR(-r, b[0], 1e-3f);
    EXPECT_NEAR(r, b[5], 1e-3f);
}

TEST_F(ShapeSimulationTest, AFastForwardedConeSystemPlacesItsParticlesOnTheCone)
{
    ParticleSystem& system = ShapedSystem(10.0f, 10.0f);
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    ASSERT_TRUE(ComputeSupportsProcedural(system));
    RunSimulationUpdate(system, 3.0f, kParticleUpdateFixedSteps | kParticleUpdateFastForward);
    EXPECT_FALSE(system.GetState().emissionRecords.empty());
    ExpectOnDefaultCone(system.GetStore(), 2.0f);
}

TEST_F(ShapeSimulationTest, ARestartRewindsTheSweepsWhichEachStepMovesOn)
{
    ParticleSystem& system = ShapedSystem(0.0f, 0.0f);
    ShapeModule& shape = system.GetModules().shape;
    shape.arc.mode = MultiModeParameter::kModeLoop;
    shape.arc.speed.Reset(kMinMaxCurveScalar, 0.5f);
    shape.radius.speed.Reset(kMinMaxCurveScalar, 2.0f);
    // Five fixed steps of 0.02 s, with no particle to step.
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_EQ(0u, system.GetStore().GetParticleCount());
    EXPECT_NEAR(0.05f, shape.arcPhase, 1e-4f);
    EXPECT_NEAR(0.04f, shape.arcPhasePrevious, 1e-4f);
    EXPECT_NEAR(0.2f, shape.radiusPhase, 1e-4f);

    RandomX4 fresh;
    fresh.SetSeed(system.GetSettings().randomSeed);
    shape.shapeRandom.SetSeed(99u);
    system.ResetModuleRuntime();
    EXPECT_EQ(0.0f, shape.arcPhase);
    EXPECT_EQ(0.0f, shape.arcPhasePrevious);
    EXPECT_EQ(0.0f, shape.radiusPhase);
    EXPECT_EQ(0.0f, shape.radiusPhasePrevious);
    uint32_t a[4];
    uint32_t b[4];
    shape.shapeRandom.Next(a);
    fresh.Next(b);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(b[lane], a[lane]);
}

TEST_F(ShapeSimulationTest, AnUpdateTakesItsMeshSourceAndGivesItBack)
{
    Mesh* mesh = CreateObjectOfType<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    ASSERT_TRUE(mesh->SetVertices(positions, 3));
    const uint32_t indices[3] = {0, 1, 2};
    mesh->SetSubMeshCount(1, false);
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0));

    ParticleSystem& system = ShapedSystem(4.0f, 0.0f);
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMesh;
    shape.m_Mesh = mesh;
    system.UpdateNow(0.02f, kParticleUpdateFixedSteps);
    EXPECT_EQ(mesh, shape.sourceMesh);
    EXPECT_FLOAT_EQ(2.0f, shape.totalSize); // the triangle's area
    EXPECT_EQ(nullptr, shape.meshData); // given back at the update's end

    // An update too short to step still gives its source back.
    system.UpdateNow(0.0f, 0);
    EXPECT_EQ(nullptr, shape.meshData);

    // The system hears of the mesh's deletion and lets it go.
    DeleteEngineObject(mesh);
    EXPECT_EQ(nullptr, shape.sourceMesh);
}

TEST_F(ShapeSimulationTest, TheShapeGivesRotationAxesUnlessASubEmitterRequestCarriesOne)
{
    // With the shape's axes a particle turns about (0, 0, 1) × its direction, which lies in the x-y
    // plane; the start value is (0, 0, 1).
    struct Case
    {
        const char* what;
        bool request;
        Vector3f rotationAxis;
        bool shapeAxes;
    };
    const Case cases[] = {
        {"ordinary emission", false, Vector3f(0, 0, 0), true},
        {"request without an axis", true, Vector3f(0, 0, 0), true},
        {"request with an axis", true, Vector3f(1, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = ShapedSystem(6.0f, 0.0f);
        ParticleStore& store = system.GetStore();
        store.EnsureAxisOfRotation();
        if (c.request)
        {
            ParticleSubEmitterRequest request;
            request.velocity = Vector3f(0.0f, 0.0f, 2.0f);
            request.rotationAxis = c.rotationAxis;
            request.count = 6;
            request.sliceLength = 0.01f;
            EmitFromSubEmitterRequest(system, request, nullptr);
        }
        else
            RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
        ASSERT_EQ(6u, store.GetParticleCount());
        for (size_t i = 0; i < store.GetParticleCount(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.shapeAxes ? 0.0f : 1.0f, store.axisOfRotation[2][i], kShapeSimTolerance);
        }
    }
}
