// Where a particle system's simulation space and emitter stand (simulation spaces, scaling modes),
// the emitter velocity from the transform or a rigidbody, and the maps between a module's space and
// the simulation space.
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ModuleSpace.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Tests/NullPhysicsTestSupport.h"

namespace emitter_transform_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, kTolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, kTolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, kTolerance) << what;
    }

    void ExpectAxis(const Vector3f& expected, const Vector4f& actual, const char* what)
    {
        ExpectVector(expected, Vector3f(actual.x, actual.y, actual.z), what);
    }

    void ExpectMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], actual[i], kTolerance) << what << " element " << i;
    }

    // A physics module that knows one body: its velocity and whether it is kinematic.
    class EmitterPhysicsDouble final : public NullPhysics
    {
    public:
        Object* body = nullptr;
        Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
        bool kinematic = false;

        bool GetRigidbodyVelocity(Object& object, float out[3]) override
        {
            if (&object != body)
                return false;
            out[0] = velocity.x;
            out[1] = velocity.y;
            out[2] = velocity.z;
            return true;
        }
        bool IsRigidbodyKinematic(Object& object) override { return &object == body && kinematic; }
    };


    const Quaternionf kQuarterTurnY = EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f));
}

class EmitterTransformTest : public ParticleFixture
{
protected:
    // A system at local (1, 2, 3), turned a quarter about Y, under a parent at (10, 0, 0) scaled by 2.
    ParticleSystem& ScaledChildSystem(int32_t scalingMode)
    {
        GameObject* parent = NewGameObject("Parent");
        TransformOf(*parent).SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
        TransformOf(*parent).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        ParticleSystem& system = *NewParticleSystem("Emitter", &TransformOf(*parent));
        TransformOf(system).SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), kQuarterTurnY, Vector3f(1.0f, 1.0f, 3.0f));
        system.GetSettings().scalingMode = scalingMode;
        UpdateEmitterTransform(system);
        return system;
    }
};

TEST_F(EmitterTransformTest, ScalingModesDecideWhatTheParentsScaleDoesToTheSimulationSpace)
{
    // World position of the emitter: (10, 0, 0) + 2 x (1, 2, 3). The local point (1, 0, 0) lies
    // along the turned X axis, which is world -Z.
    const Vector3f emitter(12.0f, 4.0f, 6.0f);
    struct Case
    {
        int32_t scalingMode;
        Vector3f localPointInWorld;   // where the simulation-space point (1, 0, 0) lands
        Vector3f emitterScale;
        Vector3f shapeScale;
    };
    const Case cases[] = {
        // Hierarchy: the parent's 2 scales the particles' local positions.
        {kParticleScalingHierarchy, emitter + Vector3f(0.0f, 0.0f, -2.0f), Vector3f(2.0f, 2.0f, 6.0f), Vector3f(1.0f, 1.0f, 1.0f)},
        // Local: the emitter stands at the parent-scaled position, only its own scale applies.
        {kParticleScalingLocal, emitter + Vector3f(0.0f, 0.0f, -1.0f), Vector3f(1.0f, 1.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f)},
        // Shape: no scale for the particles, the world scale is the shape's.
        {kParticleScalingShape, emitter + Vector3f(0.0f, 0.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 6.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scalingMode);
        ParticleSystem& system = ScaledChildSystem(c.scalingMode);
        const PlaybackState& state = system.GetState();
        ExpectVector(emitter, state.simulationMatrix.GetPosition(), "emitter position");
        ExpectVector(c.localPointInWorld, state.simulationMatrix.MultiplyPoint3(Vector3f(1.0f, 0.0f, 0.0f)), "local point");
        ExpectVector(c.emitterScale, state.emitterScale, "emitter scale");
        ExpectVector(c.shapeScale, state.shapeScale, "shape scale");
        ExpectMatrix(state.simulationMatrix, state.emissionMatrix, "emission matrix");
        ExpectMatrix(Matrix4x4f::identity, state.simulationMatrix * state.worldToSimulation, "inverse");
        EXPECT_NEAR(1.0f, std::fabs(Dot(kQuarterTurnY, state.emitterRotation)), kTolerance);
        const Matrix3x3f expectedLocal = QuaternionToMatrix(kQuarterTurnY);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(expectedLocal[i], state.localRotation[i], kTolerance);
    }
}

TEST_F(EmitterTransformTest, ACustomSpaceHoldsTheParticlesAndPlacesTheEmitterInIt)
{
    GameObject* space = NewGameObject("Space");
    TransformOf(*space).SetLocalTRS(Vector3f(0.0f, 5.0f, 0.0f), kQuarterTurnY, Vector3f(1.0f, 1.0f, 1.0f));
    ParticleSystem& system = *NewParticleSystem("Emitter");
    TransformOf(system).SetLocalPosition(Vector3f(3.0f, 5.0f, 0.0f));
    PlaybackSettings& settings = system.GetSettings();
    settings.moveWithTransform = kParticleSimulationCustom;
    settings.moveWithCustomTransform = &TransformOf(*space);

    Transform* frame = nullptr;
    EXPECT_EQ(kEmitterFrameCustomSpace, GetEmitterFrame(system, &frame));
    EXPECT_EQ(&TransformOf(*space), frame);
    UpdateEmitterTransform(system);
    const PlaybackState& state = system.GetState();
    ExpectMatrix(TransformOf(*space).GetLocalToWorldMatrix(), state.simulationMatrix, "simulation matrix");
    // The emitter is 3 along world X from the space, whose turned Z axis is world X: it stands at
    // (0, 0, 3) in the space.
    ExpectVector(Vector3f(0.0f, 0.0f, 3.0f), state.emissionMatrix.GetPosition(), "emitter in the space");
    ExpectVector(Vector3f(3.0f, 5.0f, 0.0f), state.simulationMatrix.MultiplyPoint3(state.emissionMatrix.GetPosition()), "emitter in the world");

    // Moving the space moves what lives in it: a particle at the space's (0, 0, 3) follows.
    TransformOf(*space).SetLocalPosition(Vector3f(0.0f, 7.0f, 0.0f));
    UpdateEmitterTransform(system);
    ExpectVector(Vector3f(3.0f, 7.0f, 0.0f), state.simulationMatrix.MultiplyPoint3(Vector3f(0.0f, 0.0f, 3.0f)), "particle after the move");

    // A custom space that no longer resolves leaves the system in its own frame.
    settings.moveWithCustomTransform = PPtr<Transform>();
    UpdateEmitterTransform(system);
    ExpectMatrix(TransformOf(system).GetLocalToWorldMatrix(), state.simulationMatrix, "without the space");
    ExpectMatrix(state.simulationMatrix, state.emissionMatrix, "emission without the space");
}

TEST_F(EmitterTransformTest, TheEmitterVelocityFollowsTheTransformOrTheRigidbody)
{
    EmitterPhysicsDouble physics;
    ParticlePhysicsScope scope(&physics);
    GameObject* carrier = NewGameObject("Carrier");
    ParticleRigidbodyDouble* body = CreateObjectOfType<ParticleRigidbodyDouble>();
    carrier->AddComponentInternal(body);
    physics.body = body;
    physics.velocity = Vector3f(5.0f, 0.0f, 0.0f);
    ParticleSystem& system = *NewParticleSystem("Emitter", &TransformOf(*carrier));
    system.GetSettings().useRigidbodyForVelocity = true;
    PlaybackState& state = system.GetState();

    // One update: the carrier moves by bodyMove, the emitter by its own move as well, over 0.5 s.
    auto update = [&](const Vector3f& bodyMove, const Vector3f& ownMove) {
        Transform& carrierTransform = TransformOf(*carrier);
        carrierTransform.SetLocalPosition(carrierTransform.GetLocalPosition() + bodyMove);
        Transform& own = TransformOf(system);
        own.SetLocalPosition(own.GetLocalPosition() + ownMove);
        UpdateEmitterTransform(system);
        UpdateRigidbodyVelocity(system);
        UpdateEmitterVelocity(state, 0.5f);
        state.firstUpdate = false;
        FinishEmitterVelocity(state);
        return state.emitterVelocity;
    };

    // After the restart the first update measures nothing, wherever the emitter was before.
    state.previousEmitterPosition = Vector3f(100.0f, 0.0f, 0.0f);
    RestartEmitterMotion(system);
    EXPECT_TRUE(state.firstUpdate);
    ExpectVector(Vector3f(5.0f, 0.0f, 0.0f), update(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), "first update, with the body");
    EXPECT_TRUE(state.rigidbody.valid);
    // The body's own motion is replaced by its velocity; the emitter's motion relative to it counts.
    ExpectVector(Vector3f(5.0f, 2.0f, 0.0f), update(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), "with the body");

    // A kinematic body gives the plain transform velocity.
    physics.kinematic = true;
    ExpectVector(Vector3f(2.0f, 2.0f, 0.0f), update(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), "kinematic");
    EXPECT_FALSE(state.rigidbody.valid);
    // So does a system that does not ask for the rigidbody.
    physics.kinematic = false;
    system.GetSettings().useRigidbodyForVelocity = false;
    ExpectVector(Vector3f(4.0f, 0.0f, 0.0f), update(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), "not asked for");
    EXPECT_FALSE(state.rigidbody.valid);

    // Without a body, the first update after a restart has velocity 0.
    physics.body = nullptr;
    system.GetSettings().useRigidbodyForVelocity = true;
    TransformOf(system).SetLocalPosition(Vector3f(40.0f, 0.0f, 0.0f));
    RestartEmitterMotion(system);
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), update(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), "first update after the restart");
    // A delta of at most 0.0001 s measures nothing.
    state.emitterVelocity = Vector3f(7.0f, 7.0f, 7.0f);
    TransformOf(system).SetLocalPosition(Vector3f(41.0f, 0.0f, 0.0f));
    UpdateEmitterTransform(system);
    UpdateEmitterVelocity(state, 0.0001f);
    ExpectVector(Vector3f(7.0f, 7.0f, 7.0f), state.emitterVelocity, "tiny delta");
}

TEST(ModuleSpaceTest, TheModuleToSimulationBasisFollowsTheTwoSpaces)
{
    Matrix4x4f simulation;
    simulation.SetTRS(Vector3f(4.0f, 5.0f, 6.0f), kQuarterTurnY, Vector3f(2.0f, 2.0f, 2.0f));
    Matrix4x4f worldToSimulation;
    ASSERT_TRUE(InvertAffineMatrix4x4(simulation, worldToSimulation));
    const Vector3f scale(2.0f, 3.0f, 4.0f);
    struct Case
    {
        bool simulationInWorld;
        bool moduleInWorld;
        Vector3f axes[3];
    };
    const Case cases[] = {
        {true, true, {Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, 4.0f)}},
        {true, false, {simulation.GetAxisX(), simulation.GetAxisY(), simulation.GetAxisZ()}},
        {false, true, {worldToSimulation.GetAxisX() * 2.0f, worldToSimulation.GetAxisY() * 3.0f, worldToSimulation.GetAxisZ() * 4.0f}},
        {false, false, {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "world simulation " << c.simulationInWorld << ", world module " << c.moduleInWorld);
        const ParticleModuleBasis basis = GetModuleToSimulationBasis(c.simulationInWorld, c.moduleInWorld, simulation, worldToSimulation, scale);
        for (int k = 0; k < 3; ++k)
            ExpectAxis(c.axes[k], basis.axes[k], "axis");
    }
}

TEST(ModuleSpaceTest, TheBasesAndTransformsAreNotNeededWhenTheSpacesAgree)
{
    Matrix4x4f simulation;
    simulation.SetTRS(Vector3f(4.0f, 5.0f, 6.0f), kQuarterTurnY, Vector3f(2.0f, 2.0f, 2.0f));
    Matrix4x4f worldToSimulation;
    ASSERT_TRUE(InvertAffineMatrix4x4(simulation, worldToSimulation));
    for (bool inWorld : {false, true})
    {
        ParticleModuleBasis toSimulation, toModule;
        EXPECT_FALSE(GetModuleSpaceBases(inWorld, inWorld, simulation, worldToSimulation, toSimulation, toModule));
        ParticleModuleTransform toSimulationMap, toModuleMap;
        EXPECT_FALSE(GetModuleSpaceTransforms(inWorld, inWorld, simulation, worldToSimulation, toSimulationMap, toModuleMap));
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f unit(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
            ExpectAxis(unit, toSimulation.axes[k], "basis to simulation");
            ExpectAxis(unit, toModule.axes[k], "basis to module");
            ExpectAxis(unit, toSimulationMap.axes[k], "map to simulation");
            ExpectAxis(unit, toModuleMap.axes[k], "map to module");
        }
        ExpectAxis(Vector3f(0.0f, 0.0f, 0.0f), toSimulationMap.translation, "translation to simulation");
        ExpectAxis(Vector3f(0.0f, 0.0f, 0.0f), toModuleMap.translation, "translation to module");
    }

    // Different spaces: a world system maps its local modules with the simulation matrix, a local
    // system its world modules with the inverse; the way back is the other matrix.
    for (bool simulationInWorld : {false, true})
    {
        SCOPED_TRACE(simulationInWorld);
        const Matrix4x4f& forward = simulationInWorld ? simulation : worldToSimulation;
        const Matrix4x4f& back = simulationInWorld ? worldToSimulation : simulation;
        ParticleModuleBasis toSimulation, toModule;
        EXPECT_TRUE(GetModuleSpaceBases(simulationInWorld, !simulationInWorld, simulation, worldToSimulation, toSimulation, toModule));
        ParticleModuleTransform toSimulationMap, toModuleMap;
        EXPECT_TRUE(GetModuleSpaceTransforms(simulationInWorld, !simulationInWorld, simulation, worldToSimulation, toSimulationMap, toModuleMap));
        const Vector3f forwardAxes[3] = {forward.GetAxisX(), forward.GetAxisY(), forward.GetAxisZ()};
        const Vector3f backAxes[3] = {back.GetAxisX(), back.GetAxisY(), back.GetAxisZ()};
        for (int k = 0; k < 3; ++k)
        {
            ExpectAxis(forwardAxes[k], toSimulation.axes[k], "basis to simulation");
            ExpectAxis(backAxes[k], toModule.axes[k], "basis to module");
            ExpectAxis(forwardAxes[k], toSimulationMap.axes[k], "map to simulation");
            ExpectAxis(backAxes[k], toModuleMap.axes[k], "map to module");
        }
        ExpectAxis(forward.GetPosition(), toSimulationMap.translation, "translation to simulation");
        ExpectAxis(back.GetPosition(), toModuleMap.translation, "translation to module");
    }
}

}  // namespace emitter_transform_tests
