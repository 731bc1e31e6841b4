// The modules that accelerate particles: inherit velocity, force over lifetime and external forces.
// Their stored forms and animated properties, their stages on stores filled by hand, the force's
// closed form and bounds, and the wind sources reaching the stage through the service record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/ParticleModules/ForceModules.h"
#include "Modules/ParticleSystem/ParticleModules/InheritVelocityModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystemServices.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace force_module_tests
{

namespace
{
    // Default slack for the comparisons below; tests pass 1e-5 where the expected value is simple
    // arithmetic, and up to 2e-3 where many steps or a moved transform add up rounding.
    constexpr float kTolerance = 1e-4f;

    // One slope on both sides of the key, so the tangent does not break there. Two such keys form
    // a straight line when the slope equals rise over run: (0, 0) and (1, 1) with slope 1.
    Keyframe Key(float time, float value, float slope)
    {
        Keyframe key(time, value);
        key.inSlope = slope;
        key.outSlope = slope;
        return key;
    }

    // A curve through the keys, times the scalar.
    void SetCurve(MinMaxCurve& curve, std::initializer_list<Keyframe> keys, float scalar = 1.0f)
    {
        curve.SetMode(kMinMaxCurveCurve);
        curve.scalar = scalar;
        curve.GetOrCreateMaxCurve().Assign(keys.begin(), keys.end());
        // Comes last because the keys and the scalar were written directly into the curve; the
        // polynomial form, where the keys allow one, has to be derived from both.
        curve.RebuildOptimized();
    }

    // A range whose upper end sits in scalar and whose lower end sits in minScalar. A draw r
    // between 0 and 1 then means lo + r * (hi - lo); with -5 and 5, r = 0.25 gives -2.5.
    void SetTwoConstants(MinMaxCurve& curve, float lo, float hi)
    {
        curve.Reset(kMinMaxCurveTwoScalars, hi);
        // Reset takes the upper value alone, so the lower one is written after it.
        curve.minScalar = lo;
    }

    // n particles at the origin at rest, the given ages (percent, 0 when none) and lifetime, seeds
    // of their own.
    void FillStore(ParticleStore& store, size_t n, const std::vector<float>& ages = {}, float lifetime = 1.0f)
    {
        ParticleRestFill fill;
        fill.ageFraction = 0.0f;
        // The store keeps the reciprocal of the lifetime: 2 s is stored as 0.5. A lifetime of 0
        // must not be passed.
        fill.invStartLifetime = 1.0f / lifetime;
        // Base and step are constants, so filling a store again gives the particles the same
        // seeds. The tests that compare draws between two fills depend on that.
        fill.seedBase = 9001;
        fill.seedStep = 7919;
        FillParticlesAtRest(store, n, fill);
        // Surplus ages are ignored, and particles past the end of the list stay at 0 percent.
        for (size_t i = 0; i < ages.size() && i < n; ++i)
            store.ageFraction[i] = ages[i];
    }

    // The particle's own velocity, gathered from one array per axis. Force and wind add to this
    // one, so it keeps growing from update to update.
    Vector3f VelocityOf(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i]);
    }

    // The separate velocity that modules contribute for the current update. Inherited velocity
    // shows up here when it is worked out anew each time instead of being fixed at birth.
    Vector3f ModuleVelocityOf(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.animatedVelocity[0][i], store.animatedVelocity[1][i], store.animatedVelocity[2][i]);
    }

    // Compares axis by axis with an absolute tolerance, so a failure names the component that is
    // off. The expected vector comes first.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = kTolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // The emitter's frame in the playback state: position, rotation about z, uniform scale.
    void SetEmitterFrame(PlaybackState& state, const Vector3f& position, float turnAboutZ, float scale)
    {
        // Writes the frame straight into the playback state, with no Transform involved. Angles
        // are in radians. The inverse is taken right after the matrix, since conversions between
        // world and simulation space need the two to match; a scale of 0 would have no inverse.
        state.simulationMatrix.SetTRS(position, EulerToQuaternion(Vector3f(0.0f, 0.0f, turnAboutZ)), Vector3f(scale, scale, scale));
        (void)InvertAffineMatrix4x4(state.simulationMatrix, state.worldToSimulation);
        // The scale is kept a second time next to the matrix, so both have to be set from the same
        // value.
        state.emitterScale = Vector3f(scale, scale, scale);
    }

    // Half of pi, in radians. About z it carries +x to +y and +y to -x, which is how the expected
    // vectors of the turned emitters below are found.
    constexpr float kQuarterTurn = 1.5707964f;
    // One step length per lane of a group of four: particle i advances by entry i % 4. Here the
    // lanes all take 0.1 s.
    const float kSteps[4] = {0.1f, 0.1f, 0.1f, 0.1f};

    // The wind sources the double of the service record answers with.
    std::vector<ParticleWindSourceInfo> s_WindSources;
    // Stands in for the service that lists wind sources. It copies no more than capacity entries
    // and copies nothing for a null buffer, yet returns the full number, so a caller can ask for
    // the count before it has a buffer.
    size_t WindSourcesDouble(ParticleWindSourceInfo* out, size_t capacity)
    {
        for (size_t i = 0; i < s_WindSources.size() && i < capacity && out != nullptr; ++i)
            out[i] = s_WindSources[i];
        return s_WindSources.size();
    }

    // Kind 0 is treated as directional and kind 1 as spherical; the tests also pass 2 to show that
    // another kind pushes nothing. The rotation is the identity, so a directional source blows
    // along world +z. The pulse fields keep their defaults, and the tests that use this unchanged
    // expect a steady strength.
    ParticleWindSourceInfo WindSource(int32_t kind, const Vector3f& position, float strength, float radius = 0.0f, float scale = 1.0f)
    {
        ParticleWindSourceInfo info;
        info.localToWorld.SetTRS(position, Quaternionf::identity, Vector3f(scale, scale, scale));
        info.kind = kind;
        info.radius = radius;
        info.mainStrength = strength;
        return info;
    }
}

// Fixture around one started system whose modules, state and store the tests set by hand. Tests
// either call a module directly, run a stage through a context, or run a whole update, depending
// on how much of the path they want covered.
class ForceModuleTest : public SimulationFixture
{
protected:
    void SetUp() override { system = &StartedSystem(); }
    void TearDown() override
    {
        // The service record and the source list outlive a test, so both are put back; a source
        // left behind would blow on the particles of the next test. The record goes first because
        // it points at the function that reads the list.
        ResetParticleSystemServices();
        s_WindSources.clear();
        SimulationFixture::TearDown();
    }

    // The context of one update of the system, its wind sources collected through the record.
    void Prepare(ParticleUpdateContext& context)
    {
        // The two wind steps are called by hand because the tests using this run the stage without
        // a whole update. The sources and the bounds must be in place before this call, and the
        // caller ends the context with DestroyUpdateContext.
        BuildUpdateContext(context, *system, 0.1f);
        ExternalForcesModule::PrepareWindSources(context);
        ExternalForcesModule::CollectWindSources(context);
    }

    void InstallWindSources(std::vector<ParticleWindSourceInfo> sources)
    {
        s_WindSources = std::move(sources);
        // Starts from a copy of the current record and replaces one entry, so the other services
        // keep working.
        ParticleSystemServices services = GetParticleSystemServices();
        services.getWindSources = &WindSourcesDouble;
        InstallParticleSystemServices(services);
    }

    // Overwrites the stored bounds, which decide whether a spherical source is considered at all.
    // The six floats are the minimum x, y, z followed by the maximum x, y, z.
    void SetBounds(const Vector3f& min, const Vector3f& max)
    {
        float* b = system->GetState().bounds;
        b[0] = min.x, b[1] = min.y, b[2] = min.z, b[3] = max.x, b[4] = max.y, b[5] = max.z;
    }

    // Not owned by the fixture. Helpers such as Frame and Prepare act on whatever this points to,
    // so a test can aim it at another system.
    ParticleSystem* system = nullptr;
};

// ---- stored forms and animated properties -----------------------------------------------------------

TEST_F(ForceModuleTest, DefaultsAndTheStoredFormsOfTheThreeModules)
{
    ParticleModuleBlock& modules = system->GetModules();
    // Constructed on its own, so nothing done while starting a system can show in its generator.
    // The four lanes begin from the same fixed state.
    const ForceModule fresh(kMemParticles);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(0u, fresh.generator.x[k]);
        EXPECT_EQ(1u, fresh.generator.y[k]);
        EXPECT_EQ(1812433254u, fresh.generator.z[k]);
        EXPECT_EQ(1900727103u, fresh.generator.w[k]);
    }
    EXPECT_FALSE(modules.force.enabled);
    EXPECT_FALSE(modules.externalForces.enabled);
    EXPECT_EQ(1.0f, modules.externalForces.multiplier);
    // The curves default to a constant 0, so switching on force or inherited velocity has no
    // effect until a curve is set. External forces differ: their multiplier defaults to 1, so
    // switching them on is enough for wind to act.
    for (const MinMaxCurve* c : {&modules.force.x, &modules.force.y, &modules.force.z, &modules.inheritVelocity.m_Curve})
    {
        EXPECT_EQ(kMinMaxCurveScalar, c->GetMode());
        EXPECT_EQ(0.0f, c->scalar);
    }

    // The names, types and order of the children are the stored format. The force module's random
    // generator is not among the six, so its state is not saved with the settings.
    TypeTree forceTree;
    GenerateTypeTreeOf(modules.force, forceTree);
    const char* const forceNames[] = {"enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame"};
    const char* const forceTypes[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool", "bool"};
    ExpectTreeChildren(forceTree.Root(), forceNames, forceTypes, 6);
    // The alignment flag belongs to the last of the two neighbouring bools, so both are written
    // before any padding. Moving it to the first, or adding a bool after it, changes the layout of
    // the stored bytes.
    EXPECT_NE(0u, forceTree.Root().FindChild("randomizePerFrame").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    TypeTree windTree;
    GenerateTypeTreeOf(modules.externalForces, windTree);
    const char* const windNames[] = {"enabled", "multiplier"};
    const char* const windTypes[] = {"bool", "float"};
    ExpectTreeChildren(windTree.Root(), windNames, windTypes, 2);
    TypeTree inheritTree;
    GenerateTypeTreeOf(modules.inheritVelocity, inheritTree);
    const char* const inheritNames[] = {"enabled", "m_Mode", "m_Curve"};
    const char* const inheritTypes[] = {"bool", "int", "MinMaxCurve"};
    ExpectTreeChildren(inheritTree.Root(), inheritNames, inheritTypes, 3);

    // Settings come back from the streamed and the safe reads; the inherit-velocity mode and curve
    // are brought into range, the force curves and the multiplier are not.
    modules.force.enabled = true;
    // Lies outside the ±100000 range that the inherit-velocity curve is held to, so a force curve
    // wrongly brought into that range would come back as -100000.
    SetTwoConstants(modules.force.y, -250000.0f, 3.0f);
    modules.force.inWorldSpace = true;
    modules.force.randomizePerFrame = true;
    modules.externalForces.enabled = true;
    modules.externalForces.multiplier = -7.5f;
    modules.inheritVelocity.enabled = true;
    // Written straight to the field, past the highest mode; reading it back below must give 1. The
    // curve value 300000 in the next line must likewise come back as 100000.
    modules.inheritVelocity.m_Mode = 5;
    modules.inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, 300000.0f);
    // Once in native byte order and once swapped. The same flags go to the writer and the reader,
    // since bytes written one way cannot be read the other.
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        ForceModule force(kMemParticles);
        ExternalForcesModule wind(kMemParticles);
        InheritVelocityModule inherit(kMemParticles);
        const dynamic_array<uint8_t> forceBytes = gradienttest::WriteStreamed(modules.force, flags);
        // Comparing the bytes read with the bytes written catches a field that is written but not
        // read, which equal values alone could miss.
        EXPECT_EQ(int64_t(forceBytes.size()), gradienttest::ReadStreamed(force, forceBytes, flags));
        const dynamic_array<uint8_t> windBytes = gradienttest::WriteStreamed(modules.externalForces, flags);
        // Reads by way of the type tree made earlier. The tree describes names and types, not
        // values, so it still fits after the settings were changed.
        SafeReadStored(wind, windTree, windBytes, flags);
        const dynamic_array<uint8_t> inheritBytes = gradienttest::WriteStreamed(modules.inheritVelocity, flags);
        SafeReadStored(inherit, inheritTree, inheritBytes, flags);

        EXPECT_TRUE(force.enabled && force.inWorldSpace && force.randomizePerFrame);
        EXPECT_EQ(kMinMaxCurveTwoScalars, force.y.GetMode());
        EXPECT_EQ(-250000.0f, force.y.minScalar);
        EXPECT_TRUE(wind.enabled);
        EXPECT_EQ(-7.5f, wind.multiplier);
        EXPECT_TRUE(inherit.enabled);
        EXPECT_EQ(1, inherit.m_Mode);
        EXPECT_EQ(100000.0f, inherit.m_Curve.scalar);
    }
}

// Checks the tables through which animation reaches the modules: a key made from the property
// path, an index local to the module, and a value type. The same index is then used for reading
// and writing values.
TEST_F(ForceModuleTest, TheAnimatedPropertiesOfTheThreeModules)
{
    ParticleModuleBlock& modules = system->GetModules();
    const InheritVelocityModulePropertyBindings inherit;
    const ForceModulePropertyBindings force;
    const ExternalForcesModulePropertyBindings wind;
    // The three calls append to one array, so their order fixes the order of the table below: 3
    // entries for inherit velocity, 8 for force and 2 for external forces, 13 in all.
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    inherit.AddBindings(entries);
    force.AddBindings(entries);
    wind.AddBindings(entries);
    const struct
    {
        const char* path;
        // Starts again at 0 for each module, so an index means something only together with the
        // binding object it belongs to. The force's inWorldSpace and the inherit-velocity m_Mode
        // have no entry and cannot be animated this way.
        uint32_t index;
        bool isBool;
    } keys[] = {
        {"InheritVelocityModule.enabled", 0, true},       {"InheritVelocityModule.m_Curve.scalar", 1, false},
        {"InheritVelocityModule.m_Curve.minScalar", 2, false}, {"ForceModule.enabled", 0, true},
        {"ForceModule.x.scalar", 1, false},               {"ForceModule.x.minScalar", 2, false},
        {"ForceModule.y.scalar", 3, false},               {"ForceModule.y.minScalar", 4, false},
        {"ForceModule.z.scalar", 5, false},               {"ForceModule.z.minScalar", 6, false},
        {"ForceModule.randomizePerFrame", 7, true},       {"ExternalForcesModule.enabled", 0, true},
        {"ExternalForcesModule.multiplier", 1, false},
    };
    // An assertion that stops the test, because the loop indexes keys by the size of entries and
    // would run past its end if a binding were added.
    ASSERT_EQ(std::size(keys), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(ParticlePropertyKey(keys[i].path), entries[i].key) << keys[i].path;
        EXPECT_EQ(keys[i].index, entries[i].index) << keys[i].path;
        EXPECT_EQ(keys[i].isBool ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << keys[i].path;
    }

    // Switches turn on beyond ±0.001 only.
    for (const IParticleSystemModulePropertyBindings* b : {static_cast<const IParticleSystemModulePropertyBindings*>(&inherit),
                                                           static_cast<const IParticleSystemModulePropertyBindings*>(&force),
                                                           static_cast<const IParticleSystemModulePropertyBindings*>(&wind)})
    {
        // Index 0 is the enabled switch in all three modules. Writing goes by magnitude, so -0.002
        // switches it on, and reading returns 0 or 1, not the number that was written.
        b->SetFloatValue(*system, 0, 0.0005f);
        EXPECT_EQ(0.0f, b->GetFloatValue(*system, 0));
        b->SetFloatValue(*system, 0, -0.002f);
        EXPECT_EQ(1.0f, b->GetFloatValue(*system, 0));
    }
    force.SetFloatValue(*system, 7, 0.5f);
    EXPECT_TRUE(modules.force.randomizePerFrame);

    // The inherit-velocity curve is kept within ±100000; the force curves and the multiplier take
    // any value, and a force curve's polynomial form follows its scalar.
    inherit.SetFloatValue(*system, 1, 250000.0f);
    // Index 2 is the lower constant. Together with the line above, both ends of the range are
    // exercised: 250000 ends at 100000 and -250000 at -100000.
    inherit.SetFloatValue(*system, 2, -250000.0f);
    EXPECT_EQ(100000.0f, modules.inheritVelocity.m_Curve.scalar);
    EXPECT_EQ(-100000.0f, inherit.GetFloatValue(*system, 2));
    // The line from 0 to 1 is built with scalar 1 and then scaled through the binding. At half the
    // lifetime it must give 0.5 * 250000 = 125000; a polynomial form still holding the old scalar
    // would give 0.5.
    SetCurve(modules.force.z, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)});
    force.SetFloatValue(*system, 5, 250000.0f);
    // Index 4 is the lower constant of y. It is stored and read back even though y is in the
    // single-constant mode, where that value is not in use.
    force.SetFloatValue(*system, 4, -3.0f);
    EXPECT_EQ(250000.0f, modules.force.z.scalar);
    EXPECT_NEAR(125000.0f, modules.force.z.Evaluate(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(-3.0f, force.GetFloatValue(*system, 4));
    wind.SetFloatValue(*system, 1, -4.5f);
    EXPECT_EQ(-4.5f, modules.externalForces.multiplier);

    // Beyond the tables: 0, and nothing written.
    EXPECT_EQ(0.0f, inherit.GetFloatValue(*system, 3));
    // Each index here is the first one past its table: 3, 8 and 2.
    EXPECT_EQ(0.0f, force.GetFloatValue(*system, 8));
    EXPECT_EQ(0.0f, wind.GetFloatValue(*system, 2));
    wind.SetFloatValue(*system, 2, 9.0f);
    force.SetFloatValue(*system, 8, 9.0f);
    // The write of 9 past the end must not land in the last entry, the multiplier, and the force's
    // x must still hold its default 0.
    EXPECT_EQ(-4.5f, modules.externalForces.multiplier);
    EXPECT_EQ(0.0f, modules.force.x.scalar);
}

// ---- inherit velocity -------------------------------------------------------------------------------

TEST_F(ForceModuleTest, InheritVelocityChangesNothingOutsideWorldSimulation)
{
    InheritVelocityModule& module = system->GetModules().inheritVelocity;
    module.enabled = true;
    module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    PlaybackState& state = system->GetState();
    // The emitter's velocity now is 3 and the one stored at birth is 4, both different from 0, so
    // whichever of them a mode reads, a contribution leaking into these spaces would be seen.
    state.emitterVelocity = Vector3f(3.0f, 0.0f, 0.0f);
    ParticleStore& store = system->GetStore();
    FillStore(store, 3);
    // The birth velocities are an optional part of the store and have to exist before the loop
    // writes into them.
    store.EnsureBirthEmitterVelocity();
    for (size_t i = 0; i < 3; ++i)
        store.birthEmitterVelocity[0][i] = 4.0f;
    // Two spaces, two modes and two curve modes make eight combinations. The store is not refilled
    // between them, which works because each must leave the module velocity at exactly 0.
    for (int space : {int(kParticleSimulationLocal), int(kParticleSimulationCustom)})
        for (int mode : {0, 1})
            for (int curveMode : {int(kMinMaxCurveScalar), int(kMinMaxCurveCurve)})
            {
                SCOPED_TRACE(testing::Message() << "space " << space << ", mode " << mode << ", curve mode " << curveMode);
                system->GetSettings().moveWithTransform = space;
                module.m_Mode = mode;
                module.m_Curve.Reset(curveMode, 1.0f);
                module.Update(system->GetSettings(), state, store, 0, 3);
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), ModuleVelocityOf(store, i));
            }
}

// A world-space emitter moving along x at 10 units per second, its particles leaving along z.
class InheritVelocitySystemTest : public ForceModuleTest
{
protected:
    // The base set-up runs first because it provides the system. At 100 particles per second a
    // frame of 0.02 s adds about 2, and with a lifetime of 5 s none dies during the few frames of
    // a test, so particles keep their place in the store.
    void SetUp() override
    {
        ForceModuleTest::SetUp();
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
        ParticleModuleBlock& modules = system->GetModules();
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
        modules.inheritVelocity.enabled = true;
    }
    // One frame of 0.02 s, the emitter moved by velocity x 0.02 first.
    void Frame(const Vector3f& velocity)
    {
        // The emitter's velocity comes from how far its transform moved: 10 units per second moves
        // it 0.2 units, and 0.2 / 0.02 gives 10 again. The new transform must be taken over before
        // the update reads that velocity, and the velocity is finished once the update is done
        // with it.
        Transform& transform = TransformOf(*system);
        transform.SetPosition(transform.GetPosition() + velocity * 0.02f);
        UpdateEmitterTransform(*system);
        RunSimulationUpdate(*system, 0.02f, kParticleUpdateFixedSteps);
        FinishEmitterVelocity(system->GetState());
    }
};

// Here the emitter's present velocity acts on all living particles, whenever they were born, and
// is worked out again in each update.
TEST_F(InheritVelocitySystemTest, TheCurrentModeAddsTheEmittersVelocityInEachUpdateOnly)
{
    InheritVelocityModule& module = system->GetModules().inheritVelocity;
    module.m_Mode = InheritVelocityModule::kModeCurrent;
    module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    // A frame at rest comes first, so particles exist that were born before the emitter moved;
    // they too must show the 10 later.
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 3; ++frame)
        Frame(Vector3f(10.0f, 0.0f, 0.0f));
    const ParticleStore& store = system->GetStore();
    ASSERT_GT(store.GetParticleCount(), 4u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        // Still 10 after three moving frames, not 30: the contribution replaces the previous one.
        // The particle's own velocity stays free of it, as the next check shows.
        ExpectNear(Vector3f(10.0f, 0.0f, 0.0f), ModuleVelocityOf(store, i), 1e-3f);
        EXPECT_NEAR(0.0f, store.velocity[0][i], kTolerance) << i;
    }
    // The emitter stops: so does the contribution, from the next update on.
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), ModuleVelocityOf(store, i)) << i;
}

// With a constant curve the inherited part is added to the particle's own velocity once, at birth,
// and the module velocity stays 0. No mode is set here, so the test also relies on this one being
// the default.
TEST_F(InheritVelocitySystemTest, TheInitialModeKeepsTheVelocityAtBirthOnlyInWorldSimulation)
{
    InheritVelocityModule& module = system->GetModules().inheritVelocity;
    // Half of the emitter's velocity: a particle born at 10 units per second gets 5 along x.
    module.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    ParticleStore& store = system->GetStore();
    // The particles of the first frame were born at rest.
    const size_t atRest = store.GetParticleCount();
    for (int frame = 0; frame < 3; ++frame)
        Frame(Vector3f(10.0f, 0.0f, 0.0f));
    // Counted before the last frame, because the particles added by that frame are born at rest
    // and would fail the check for 5. As none has died, the first atRest entries are still those
    // of the first frame.
    const size_t born = store.GetParticleCount();
    ASSERT_GT(born, atRest + 4u);
    // Still after the emitter stopped: the inheritance is part of the particle's own velocity.
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < born; ++i)
    {
        // Particles leave along z, so anything along x was inherited.
        EXPECT_NEAR(i < atRest ? 0.0f : 5.0f, store.velocity[0][i], 1e-3f) << i;
        EXPECT_EQ(0.0f, store.animatedVelocity[0][i]) << i;
    }

    // A local system's particles inherit nothing.
    ParticleSystem& local = StartedSystem();
    local.GetModules().inheritVelocity.enabled = true;
    local.GetModules().inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    local.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    // Frame moves and updates whatever system points to, so it has to be aimed at the second
    // system before the loop.
    system = &local;
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 3; ++frame)
        Frame(Vector3f(10.0f, 0.0f, 0.0f));
    ASSERT_GT(local.GetStore().GetParticleCount(), 4u);
    for (size_t i = 0; i < local.GetStore().GetParticleCount(); ++i)
        EXPECT_EQ(0.0f, local.GetStore().velocity[0][i]) << i;
}

// A curve that changes over the lifetime cannot be applied once at birth. The full emitter
// velocity is stored with the particle instead, and the update multiplies it by the curve's value
// at the present age.
TEST_F(InheritVelocitySystemTest, AnInitialCurveFadesTheVelocityAtBirthOverTheLifetime)
{
    InheritVelocityModule& module = system->GetModules().inheritVelocity;
    // 1 at birth, 0 at death, a straight line.
    SetCurve(module.m_Curve, {Key(0.0f, 1.0f, -1.0f), Key(1.0f, 0.0f, -1.0f)});
    Frame(Vector3f(0.0f, 0.0f, 0.0f));
    const ParticleStore& store = system->GetStore();
    const size_t atRest = store.GetParticleCount();
    for (int frame = 0; frame < 3; ++frame)
        Frame(Vector3f(10.0f, 0.0f, 0.0f));
    // Setting such a curve must make the update create the birth velocities by itself; this test
    // does not ask the store for them.
    ASSERT_TRUE(store.hasBirthEmitterVelocity);
    ASSERT_GT(store.GetParticleCount(), atRest + 4u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        // Stored without the curve's factor, hence 10 for particles born while moving. The own
        // velocity along x stays 0, or the inheritance would count twice.
        EXPECT_NEAR(i < atRest ? 0.0f : 10.0f, store.birthEmitterVelocity[0][i], 1e-3f) << i;
        EXPECT_EQ(0.0f, store.velocity[0][i]) << i;
    }

    // The update stage over hand-set ages: the contribution falls to nothing at death.
    ParticleStore& filled = system->GetStore();
    FillStore(filled, 4, {0.0f, 25.0f, 50.0f, 100.0f});
    for (size_t i = 0; i < 4; ++i)
        filled.birthEmitterVelocity[0][i] = 8.0f;
    module.Update(system->GetSettings(), system->GetState(), filled, 0, 4);
    // The line gives 1 minus the age: 8 * 0.75 = 6 at 25 percent and 8 * 0.5 = 4 at 50 percent.
    const float expected[4] = {8.0f, 6.0f, 4.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], filled.animatedVelocity[0][i], kTolerance) << i;
}

TEST_F(ForceModuleTest, TwoConstantsGiveEachParticleItsOwnFixedInheritanceFactor)
{
    // Needed for any effect, since other simulation spaces inherit nothing.
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    InheritVelocityModule& module = system->GetModules().inheritVelocity;
    module.enabled = true;
    module.m_Mode = InheritVelocityModule::kModeCurrent;
    SetTwoConstants(module.m_Curve, 0.0f, 2.0f);
    // One unit along y, so the y component of the module velocity is the factor itself.
    system->GetState().emitterVelocity = Vector3f(0.0f, 1.0f, 0.0f);
    ParticleStore& store = system->GetStore();
    FillStore(store, 7);
    module.Update(system->GetSettings(), system->GetState(), store, 0, 7);
    std::vector<float> first;
    for (size_t i = 0; i < 7; ++i)
    {
        const float k = store.animatedVelocity[1][i];
        // With a lower end of 0 the draw reduces to 2 * r. It depends on the particle's seed and
        // the module's own offset, so the same seed can give other modules other numbers.
        EXPECT_EQ(2.0f * ParticleRandom01(store.randomSeed[i], InheritVelocityModule::kRandomOffset), k) << i;
        EXPECT_TRUE(k >= 0.0f && k <= 2.0f) << k;
        first.push_back(k);
        // Cleared so that the second run starts from 0 and its result can be compared directly
        // with the first.
        store.animatedVelocity[1][i] = 0.0f;
    }
    // Neighbouring particles must not share a factor.
    EXPECT_NE(first[0], first[1]);
    // Later ages draw the same factor.
    for (size_t i = 0; i < 7; ++i)
        store.ageFraction[i] = 60.0f;
    module.Update(system->GetSettings(), system->GetState(), store, 0, 7);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(first[i], store.animatedVelocity[1][i]) << i;
}

// ---- force over lifetime ------------------------------------------------------------------------------

TEST_F(ForceModuleTest, TheForceIsCarriedFromTheModulesSpaceIntoTheSimulationSpace)
{
    // The turned cases follow from the quarter turn. A local (1, 0, 0) becomes (0, 1, 0) in the
    // world, so 0.1 s adds 0.1 along y; a world (0, 1, 0) seen from the turned emitter is (1, 0,
    // 0). In the scaled case the force 1 counts as 2, giving 0.2.
    const struct
    {
        const char* name;
        int space;
        bool inWorldSpace;
        float turn;   // of the emitter about z
        float scale;
        Vector3f force;
        Vector3f perUpdate;   // the velocity change of one update of 0.1 s
    } cases[] = {
        {"local simulation, local force: the emitter's turn does not matter", kParticleSimulationLocal, false, kQuarterTurn, 1.0f,
         Vector3f(0.0f, -10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)},
        {"world simulation, local force along x on an emitter turned about z", kParticleSimulationWorld, false, kQuarterTurn, 1.0f,
         Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.1f, 0.0f)},
        {"world simulation, world force under scale 2", kParticleSimulationWorld, true, 0.0f, 2.0f, Vector3f(0.0f, 1.0f, 0.0f),
         Vector3f(0.0f, 0.2f, 0.0f)},
        {"local simulation, world force on a turned emitter", kParticleSimulationLocal, true, kQuarterTurn, 1.0f, Vector3f(0.0f, 1.0f, 0.0f),
         Vector3f(0.1f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        system->GetSettings().moveWithTransform = c.space;
        // The position is far from 0 on purpose. A force is a direction, so the emitter's
        // translation must not enter; if it did, the expected changes would be off by whole units.
        SetEmitterFrame(system->GetState(), Vector3f(4.0f, 5.0f, 6.0f), c.turn, c.scale);
        ForceModule& module = system->GetModules().force;
        module.enabled = true;
        module.inWorldSpace = c.inWorldSpace;
        module.x.Reset(kMinMaxCurveScalar, c.force.x);
        module.y.Reset(kMinMaxCurveScalar, c.force.y);
        module.z.Reset(kMinMaxCurveScalar, c.force.z);
        ParticleStore& store = system->GetStore();
        FillStore(store, 5);
        ParticleUpdateContext context;
        BuildUpdateContext(context, *system, 0.1f);
        // The store is not refilled between the updates, so the velocity has to grow evenly: one,
        // two, then three times the change of a single update.
        for (int update = 1; update <= 3; ++update)
        {
            RunForceOverLifetimeStage(context, store, 0, 5, kSteps);
            for (size_t i = 0; i < 5; ++i)
                ExpectNear(c.perUpdate * float(update), VelocityOf(store, i), 1e-5f);
        }
        DestroyUpdateContext(context);
    }
    // Exactly 1 per update for the first case.
    system->GetSettings().moveWithTransform = kParticleSimulationLocal;
    // The turned emitter of the last case is still set, which a local force in a local simulation
    // ignores. The result is compared exactly, so no conversion may leave rounding behind.
    ForceModule& module = system->GetModules().force;
    module.inWorldSpace = false;
    module.x.Reset(kMinMaxCurveScalar, 0.0f);
    module.y.Reset(kMinMaxCurveScalar, -10.0f);
    module.z.Reset(kMinMaxCurveScalar, 0.0f);
    ParticleStore& store = system->GetStore();
    FillStore(store, 1);
    module.Update(system->GetSettings(), system->GetState(), store, 0, 1, kSteps);
    EXPECT_EQ(-1.0f, store.velocity[1][0]);

    // Lanes with steps of their own (new particles spread over a step), in the constant routine and
    // in one that reads curves.
    const float steps[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (bool curve : {false, true})
    {
        SCOPED_TRACE(curve ? "curve" : "constant");
        if (curve)
        {
            // Flat curves describe the same force as the constants, so both routines must produce
            // the same numbers.
            SetCurve(module.x, {Key(0.0f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
            SetCurve(module.y, {Key(0.0f, -10.0f, 0.0f), Key(1.0f, -10.0f, 0.0f)});
            SetCurve(module.z, {Key(0.0f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
        }
        // Six particles make one full group of four and a partial one. With a force of -10 the
        // changes are -1, -2, -3, -4 and then again -1 and -2, which shows that the lanes start
        // over.
        FillStore(store, 6);
        module.Update(system->GetSettings(), system->GetState(), store, 0, 6, steps);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(-10.0f * steps[i % 4], store.velocity[1][i], 1e-5f) << i;
    }
}

// Covers the two sources of randomness: draws tied to the particle's seed, which repeat in each
// update, and draws from the generator kept in the module, which move on with each update.
TEST_F(ForceModuleTest, RandomForcesAreFixedPerParticleOrDrawnAnewEachUpdate)
{
    ForceModule& module = system->GetModules().force;
    module.enabled = true;
    SetTwoConstants(module.x, -5.0f, 5.0f);
    SetTwoConstants(module.y, -5.0f, 5.0f);
    SetTwoConstants(module.z, -5.0f, 5.0f);
    // Seeded before the per-particle part, which must leave this generator untouched. The
    // reference generator further down starts fresh from 77 and would disagree if those 12 calls
    // had moved it.
    module.SeedGenerator(77);
    ParticleStore& store = system->GetStore();
    constexpr size_t kCount = 6;

    // Per particle: the three axes take the first three outputs of the particle's own generator.
    FillStore(store, kCount);
    std::vector<Vector3f> first;
    for (int update = 0; update < 2; ++update)
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3f before = VelocityOf(store, i);
            // Updates one particle at a time, so the range often starts in the middle of a group.
            // The draw has to follow the particle's seed and not its position in the range.
            module.Update(system->GetSettings(), system->GetState(), store, i, i + 1, kSteps);
            // Dividing by the step turns the velocity change back into the force that was drawn.
            const Vector3f change = (VelocityOf(store, i) - before) / 0.1f;
            if (update == 0)
                first.push_back(change);
            else
                ExpectNear(first[i], change);
        }
    // x takes the first output, so its force is -5 + rx * 10.
    const float rx = ParticleRandom01(store.randomSeed[0], ForceModule::kRandomOffset);
    EXPECT_NEAR(-5.0f + rx * 10.0f, first[0].x, kTolerance);
    EXPECT_NE(first[0].x, first[0].y);
    EXPECT_NE(first[0].x, first[1].x);
    for (const Vector3f& f : first)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(f[c] >= -5.0f && f[c] <= 5.0f) << f[c];

    // Per update: the module's generator moves on three steps per group of four, the same groups
    // draw other forces each update, and the particles' seeds play no part.
    module.randomizePerFrame = true;
    RandomX4 expected;
    expected.SetSeed(77);
    std::vector<Vector3f> previous;
    for (int update = 0; update < 2; ++update)
    {
        // Refilling puts the velocities back to 0 and restores the same seeds. Forces that still
        // differ between the two updates must therefore come from the module's generator.
        FillStore(store, kCount);
        module.Update(system->GetSettings(), system->GetState(), store, 0, kCount, kSteps);
        // The second group has two particles but draws for four lanes, so six particles move the
        // generator as far as eight would: 3 steps per group, 6 per update.
        for (size_t group = 0; group < kCount; group += 4)
        {
            // First index the axis, second the lane. The draws come in the order x, y, z, group by
            // group; another order would give the particles other forces.
            uint32_t bits[3][4];
            for (auto& axis : bits)
                expected.Next(axis);
            for (size_t k = 0; k < 4 && group + k < kCount; ++k)
            {
                const Vector3f change = VelocityOf(store, group + k) / 0.1f;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(-5.0f + ParticleRandomBitsTo01(bits[c][k]) * 10.0f, change[c], kTolerance);
                if (update == 1)
                    EXPECT_NE(previous[group + k].x, change.x);
                else
                    previous.push_back(change);
            }
        }
    }
    // Even a constant force moves the generator on.
    module.x.Reset(kMinMaxCurveScalar, 1.0f);
    module.y.Reset(kMinMaxCurveScalar, 1.0f);
    module.z.Reset(kMinMaxCurveScalar, 1.0f);
    // One group of four, so three steps, although the constants need no random number. The
    // generator's position then depends on the number of groups and not on the curve modes.
    module.Update(system->GetSettings(), system->GetState(), store, 0, 4, kSteps);
    uint32_t bits[4];
    for (int step = 0; step < 3; ++step)
        expected.Next(bits);
    // One word of one lane is enough to show that both generators stand at the same place: 12
    // steps from the random updates and 3 from this one.
    EXPECT_EQ(expected.w[0], module.generator.w[0]);
}

// The routine is chosen once for all three axes instead of axis by axis, so the settings of x can
// change how y is read. The cases pin down what y gives under each routine.
TEST_F(ForceModuleTest, TheModeOfXDecidesHowTheAxesAreReadUnlessAnAxisHoldsNoCurve)
{
    ForceModule& module = system->GetModules().force;
    module.enabled = true;
    const std::vector<float> ages = {0.0f, 50.0f, 100.0f};
    const struct
    {
        const char* name;
        void (*set)(ForceModule&);
        float expectedY[3];
    } cases[] = {
        // A constant x reads y as its scalar.
        {"x constant, y a curve", [](ForceModule& m) {
             // y is a ramp times 4, but the constant routine reads its scalar, so the result is 4
             // at all ages and not 0, 2, 4.
             m.x.Reset(kMinMaxCurveScalar, 0.0f);
             SetCurve(m.y, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)}, 4.0f);
         }, {4.0f, 4.0f, 4.0f}},
        // All three polynomial forms: y is its curve.
        {"x and y curves", [](ForceModule& m) {
             SetCurve(m.x, {Key(0.0f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
             // The ramp times 4 at ages 0, 50 and 100 percent gives 0, 2 and 4.
             SetCurve(m.y, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)}, 4.0f);
             SetCurve(m.z, {Key(0.0f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
         }, {0.0f, 2.0f, 4.0f}},
        // x without a polynomial form (four keys): y, a constant, gives its constant.
        {"x a curve of four keys, y constant", [](ForceModule& m) {
             SetCurve(m.x, {Key(0.0f, 0.0f, 0.0f), Key(0.3f, 0.0f, 0.0f), Key(0.6f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
             // The ramp it held before it became the constant 3 stays behind, unused.
             SetCurve(m.y, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)}, 3.0f);
             // Changes the mode and leaves the keys where they are. Reading the ramp left behind
             // would give 0, 1.5 and 3 at the three ages instead of a steady 3.
             m.y.SetMode(kMinMaxCurveScalar);
         }, {3.0f, 3.0f, 3.0f}},
        {"x a curve of four keys, y two constants 3 and 3", [](ForceModule& m) {
             SetCurve(m.x, {Key(0.0f, 0.0f, 0.0f), Key(0.3f, 0.0f, 0.0f), Key(0.6f, 0.0f, 0.0f), Key(1.0f, 0.0f, 0.0f)});
             // Equal ends make the result independent of the particle's draw, so the expected
             // value can be written down.
             SetTwoConstants(m.y, 3.0f, 3.0f);
         }, {3.0f, 3.0f, 3.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left on the three axes; the switch is set again
        // afterwards in case the reset clears it.
        module.Reset();
        module.enabled = true;
        c.set(module);
        ParticleStore& store = system->GetStore();
        FillStore(store, 3, ages);
        module.Update(system->GetSettings(), system->GetState(), store, 0, 3, kSteps);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(c.expectedY[i] * 0.1f, store.velocity[1][i], kTolerance) << i;
    }
}

// Compares IntegrateOverAge, which jumps from birth to the present age at once, with the same
// module stepped in small pieces. The two must agree for constants, polynomial forms and keyed
// curves, or fast-forwarded systems would drift from stepped ones.
TEST_F(ForceModuleTest, TheClosedFormAgreesWithSteppingTheForceOverTheAge)
{
    ForceModule& module = system->GetModules().force;
    module.enabled = true;

    // A constant 4 over half of 2 s: velocity 4, displacement 2.
    module.x.Reset(kMinMaxCurveScalar, 4.0f);
    ParticleStore& store = system->GetStore();
    FillStore(store, 1, {50.0f}, 2.0f);
    // Adds the whole effect of the force since birth to velocity and position, so the particles
    // must be at rest at the origin for the result to be that effect alone. Here the age is 1 s: 4
    // * 1 = 4 and 0.5 * 4 * 1 * 1 = 2.
    module.IntegrateOverAge(system->GetSettings(), system->GetState(), store);
    EXPECT_NEAR(4.0f, store.velocity[0][0], kTolerance);
    EXPECT_NEAR(2.0f, store.position[0][0], kTolerance);

    const struct
    {
        const char* name;
        void (*set)(ForceModule&);
    } cases[] = {
        {"two constants", [](ForceModule& m) {
             SetTwoConstants(m.x, -3.0f, 5.0f);
             SetTwoConstants(m.y, 1.0f, 2.0f);
             m.z.Reset(kMinMaxCurveScalar, -1.0f);
         }},
        {"polynomial forms", [](ForceModule& m) {
             SetCurve(m.x, {Key(0.0f, 1.0f, 0.0f), Key(0.5f, 3.0f, 0.0f), Key(1.0f, -2.0f, 0.0f)}, 2.0f);
             m.y.Reset(kMinMaxCurveTwoCurves, 3.0f);
             SetCurve(m.z, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)});
         }},
        {"keyed curves", [](ForceModule& m) {
             // Four unevenly spaced keys, to reach the integration that works through the keys
             // piece by piece. The other two axes hold constants, so mixed modes are covered as
             // well.
             SetCurve(m.x, {Key(0.0f, 0.0f, 0.0f), Key(0.25f, 4.0f, 0.0f), Key(0.5f, -1.0f, 2.0f), Key(1.0f, 2.0f, 0.0f)});
             m.y.Reset(kMinMaxCurveScalar, 2.0f);
             SetTwoConstants(m.z, -1.0f, 1.0f);
         }},
    };
    constexpr int kSubSteps = 4000;
    constexpr float kLifetime = 2.0f;
    // Unsorted, and five of them, so one particle falls into a second group of four and the result
    // cannot depend on the order of ages.
    const std::vector<float> ages = {30.0f, 60.0f, 90.0f, 75.0f, 10.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        module.Reset();
        module.enabled = true;
        c.set(module);
        FillStore(store, ages.size(), ages, kLifetime);
        module.IntegrateOverAge(system->GetSettings(), system->GetState(), store);

        // The same particles stepped from birth to their age (midpoint in age, position after).
        ParticleStore stepped(kMemParticles);
        for (size_t i = 0; i < ages.size(); ++i)
        {
            FillStore(stepped, 1, {0.0f}, kLifetime);
            // The refilled single particle has the seed of the first one. Without this copy,
            // forces drawn between two constants would differ from those of the particle it is
            // compared with.
            stepped.randomSeed[0] = store.randomSeed[i];
            const float age = ages[i] * 0.01f * kLifetime;
            const float dt = age / kSubSteps;
            const float lanes[4] = {dt, dt, dt, dt};
            for (int s = 0; s < kSubSteps; ++s)
            {
                // The age is set by hand, at the middle of the sub-step and in percent. For an age
                // of 0.6 s, dt is 0.00015 s, so the first middle is 0.000075 s, or 0.00375 percent
                // of 2 s.
                stepped.ageFraction[0] = (float(s) + 0.5f) * dt / kLifetime * 100.0f;
                const Vector3f before = VelocityOf(stepped, 0);
                module.Update(system->GetSettings(), system->GetState(), stepped, 0, 1, lanes);
                // Update changes the velocity and leaves moving the particle to the test. The mean
                // of the velocities before and after is exact for a force held over the sub-step;
                // using either end alone would add an error that grows with dt.
                const Vector3f average = (before + VelocityOf(stepped, 0)) * 0.5f;
                for (int k = 0; k < 3; ++k)
                    stepped.position[k][0] += average[k] * dt;
            }
            ExpectNear(VelocityOf(stepped, 0), VelocityOf(store, i), 2e-3f);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(stepped.position[k][0], store.position[k][i], 2e-3f) << i << " axis " << k;
        }
    }
}

TEST_F(ForceModuleTest, AFastForwardRebuildsTheParticlesWithTheForceOverTheirAge)
{
    ParticleModuleBlock& modules = system->GetModules();
    // Start speed and gravity are 0, so whatever velocity and position the rebuilt particles have
    // comes from the force. The lifetime of 10 s keeps particles aged 1.5 s alive.
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    modules.force.enabled = true;
    modules.force.x.Reset(kMinMaxCurveScalar, 2.0f);
    // The braces set the remaining fields to 0, including the spread, so the three particles share
    // one age.
    ParticleEmissionRecord record{};
    record.cycleTime = 0.5f;
    record.age = 1.5f;
    record.count = 3;
    system->GetState().emissionRecords.push_back(record);
    ParticleUpdateContext context;
    // A time step of 0, because the rebuild places the particles at the age in their record and no
    // time should pass on top.
    BuildUpdateContext(context, *system, 0.0f);
    RebuildFromRecords(context, system->GetStore());
    DestroyUpdateContext(context);
    const ParticleStore& store = system->GetStore();
    ASSERT_EQ(3u, store.GetParticleCount());
    for (size_t i = 0; i < 3; ++i)
    {
        // A force of 2 over 1.5 s gives 2 * 1.5 = 3, and the position is 0.5 * 2 * 1.5 * 1.5 =
        // 2.25.
        EXPECT_NEAR(3.0f, store.velocity[0][i], kTolerance) << i;
        EXPECT_NEAR(2.25f, store.position[0][i], kTolerance) << i;
    }
}

TEST_F(ForceModuleTest, TheDisplacementBoxAndTheSystemsPredictedBounds)
{
    ForceModule& module = system->GetModules().force;
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    module.y.Reset(kMinMaxCurveScalar, -2.0f);
    float box[6];
    // The reach of a force of 2 over 3 s is 0.5 * 2 * 3 * 3 = 9, towards +x and -y. The box is
    // minimum first, then maximum, and is worked out although the module is still switched off.
    module.GetDisplacementBounds(box, Matrix4x4f::identity, 3.0f);
    const float expected[6] = {0.0f, -9.0f, 0.0f, 9.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(expected[k], box[k], kTolerance) << k;

    // In world space the box is carried into the emitter's space: a quarter turn about z swaps x and y.
    module.inWorldSpace = true;
    Matrix4x4f turn;
    turn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, kQuarterTurn)));
    // The matrix is applied as passed in: it takes +x to +y and -y to +x, so the reach along x
    // ends up on y and the one along -y on x.
    module.GetDisplacementBounds(box, turn, 3.0f);
    const float turned[6] = {0.0f, 0.0f, 0.0f, 9.0f, 9.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(turned[k], box[k], kTolerance) << k;

    // Two constants that never reach 0 still leave the birth place inside the predicted bounds.
    module.inWorldSpace = false;
    // Unlike the displacement box, the system's bounds count the force only while the module is
    // on.
    module.enabled = true;
    // Over 1 s these forces move a particle by 1 to 2 units. Bounds made from the ends alone would
    // run from 1 to 2 and lose the particle at birth, so 0 has to be included.
    SetTwoConstants(module.x, 2.0f, 4.0f);
    module.y.Reset(kMinMaxCurveScalar, 0.0f);
    ParticleModuleBlock& modules = system->GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    // No size and no speed, so neither widens the bounds and the numbers show the force alone.
    modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.0f);
    // These two flags make UpdateBounds predict from the settings; the store is empty and could
    // not supply any bounds.
    system->GetState().supportsProcedural = true;
    system->GetState().proceduralBroken = false;
    UpdateBounds(*system);
    const float* bounds = system->GetState().bounds;
    EXPECT_NEAR(0.0f, bounds[0], kTolerance);
    EXPECT_NEAR(2.0f, bounds[3], kTolerance);
}

// Fast-forwarding works only if a particle's state follows from its age and seed. The test
// switches on one obstacle at a time and removes it again, so each answer has a single cause.
TEST_F(ForceModuleTest, WhichSettingsLetTheSystemFastForwardInClosedForm)
{
    ParticleModuleBlock& modules = system->GetModules();
    EXPECT_TRUE(ComputeSupportsProcedural(*system));
    modules.force.enabled = true;
    SetCurve(modules.force.y, {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f)});
    EXPECT_TRUE(ComputeSupportsProcedural(*system));
    // A force drawn anew in each update depends on how many updates came before, which cannot be
    // worked out from an age.
    modules.force.randomizePerFrame = true;
    EXPECT_FALSE(ComputeSupportsProcedural(*system));
    modules.force.randomizePerFrame = false;
    // A looping curve needs an added piece it cannot repeat.
    SetCurve(modules.force.z, {Key(0.2f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f)});
    modules.force.z.GetOrCreateMaxCurve().SetPreInfinity(kCurveWrapRepeat);
    EXPECT_FALSE(ComputeSupportsProcedural(*system));
    // Switching the force off takes its looping curve out of the decision, so the last check is
    // about external forces alone.
    modules.force.enabled = false;
    modules.externalForces.enabled = true;
    EXPECT_FALSE(ComputeSupportsProcedural(*system));
}

// ---- external forces ------------------------------------------------------------------------------

TEST_F(ForceModuleTest, WithoutWindSourcesTheStageChangesNothing)
{
    // No sources are installed here, so the stage runs with a null array and a count of 0 and has
    // to leave the particles as they are.
    ExternalForcesModule& module = system->GetModules().externalForces;
    module.enabled = true;
    ParticleStore& store = system->GetStore();
    FillStore(store, 3);
    ParticleUpdateContext context;
    Prepare(context);
    EXPECT_EQ(nullptr, context.windSources);
    EXPECT_EQ(0u, context.windSourceCount);
    RunExternalForcesStage(context, store, 0, 3, kSteps);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), VelocityOf(store, i));
    DestroyUpdateContext(context);
}

TEST_F(ForceModuleTest, DirectionalAndSphericalWindSourcesPushTheParticles)
{
    ExternalForcesModule& module = system->GetModules().externalForces;
    module.enabled = true;
    module.multiplier = 0.5f;
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    // For the sphere, 5 of 10 units gives the factor 0.75, which fits 1 - (5 / 10)^2, and the push
    // points towards the centre: -0.1 * 0.75 = -0.075 along x. At the centre there is no
    // direction, so the push has to be 0. The directional source scaled by 3 pushes three times as
    // hard, so its axis is not brought back to length 1.
    const struct
    {
        const char* name;
        ParticleWindSourceInfo source;
        Vector3f boundsMin;
        Vector3f boundsMax;
        std::vector<Vector3f> positions;
        std::vector<Vector3f> perUpdate;   // velocity change of one 0.1 s update, k = 0.1 x 2 x 0.5
    } cases[] = {
        {"directional: along its forward axis wherever the particle is", WindSource(0, Vector3f(50.0f, 0.0f, 0.0f), 2.0f), Vector3f(-1.0f, -1.0f, -1.0f),
         Vector3f(1.0f, 1.0f, 1.0f), {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-300.0f, 7.0f, 2.0f)}, {Vector3f(0.0f, 0.0f, 0.1f), Vector3f(0.0f, 0.0f, 0.1f)}},
        {"directional, the transform scaled by 3", WindSource(0, Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 0.0f, 3.0f), Vector3f(-1.0f, -1.0f, -1.0f),
         Vector3f(1.0f, 1.0f, 1.0f), {Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 0.0f, 0.3f)}},
        {"spherical of radius 10: 0.75 k at 5 units, nothing at 10, beyond or at its centre",
         WindSource(1, Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 10.0f), Vector3f(-12.0f, -1.0f, -1.0f), Vector3f(12.0f, 1.0f, 1.0f),
         {Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f), Vector3f(11.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
         {Vector3f(-0.075f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}},
        {"spherical clear of the bounds: skipped, though particles lie within its radius",
         WindSource(1, Vector3f(20.0f, 0.0f, 0.0f), 2.0f, 10.0f), Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f),
         {Vector3f(15.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 0.0f, 0.0f)}},
        {"a kind of its own pushes nothing", WindSource(2, Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 10.0f), Vector3f(-1.0f, -1.0f, -1.0f),
         Vector3f(1.0f, 1.0f, 1.0f), {Vector3f(0.5f, 0.0f, 0.0f)}, {Vector3f(0.0f, 0.0f, 0.0f)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstallWindSources({c.source});
        // The bounds belong to the case: the sphere at x = 20 with radius 10 reaches down to x =
        // 10, well clear of a box ending at 1, so it is skipped even though the particle at 15 is
        // in range.
        SetBounds(c.boundsMin, c.boundsMax);
        ParticleStore& store = system->GetStore();
        FillStore(store, c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i)
            for (int k = 0; k < 3; ++k)
                store.position[k][i] = c.positions[i][k];
        ParticleUpdateContext context;
        Prepare(context);
        // Holds for the skipped sphere and the unknown kind as well: the snapshot takes the
        // sources as they come, and leaving some out is up to the stage.
        ASSERT_EQ(1u, context.windSourceCount);
        // The stage changes velocities and leaves positions alone, so the second run pushes
        // exactly as the first and the change doubles.
        for (int update = 1; update <= 2; ++update)
        {
            RunExternalForcesStage(context, store, 0, store.GetParticleCount(), kSteps);
            for (size_t i = 0; i < c.positions.size(); ++i)
                ExpectNear(c.perUpdate[i] * float(update), VelocityOf(store, i), 1e-5f);
        }
        DestroyUpdateContext(context);
        EXPECT_EQ(nullptr, context.windSources);
    }
}

TEST_F(ForceModuleTest, TheSourcesStrengthPulsesWithTheWindTime)
{
    // The factor is 1 plus the magnitude times 0.333 times the sum of three cosines. At time 0
    // they are all 1, giving 1 + 0.999 = 1.999; a magnitude of 0 gives 1 at any time. In the last
    // case the sum is about 0.370, so the factor is about 1.062.
    const struct
    {
        float magnitude;
        float frequency;
        float time;
        float factor;
    } cases[] = {
        {0.0f, 3.0f, 1.7f, 1.0f},
        {1.0f, 1.0f, 0.0f, 1.999f},
        {0.5f, 1.0f, 1.0f, 1.0f + 0.5f * (std::cos(3.1415927f) + std::cos(0.375f * 3.1415927f) + std::cos(0.05f * 3.1415927f)) * 0.333f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(2.0f * c.factor, ExternalForcesModule::PulsedStrength(2.0f, c.magnitude, c.frequency, c.time), 1e-5f) << c.time;

    // The snapshot takes the time since the scene was loaded.
    ParticleTimeScope time;
    // Moves the clock away from 0, so a snapshot that failed to read it would be noticed.
    time.Advance(0.5);
    ParticleWindSourceInfo source = WindSource(0, Vector3f(0.0f, 0.0f, 0.0f), 2.0f);
    source.pulseMagnitude = 1.0f;
    source.pulseFrequency = 0.25f;
    InstallWindSources({source});
    system->GetModules().externalForces.enabled = true;
    ParticleUpdateContext context;
    Prepare(context);
    EXPECT_EQ(time.Time().GetTimeSinceLevelLoad(), context.windTime);
    ASSERT_EQ(1u, context.windSourceCount);
    // The pulse is already worked into the strength when the snapshot is taken, so all steps using
    // this context see the same wind. Same function and same inputs, hence the exact comparison.
    EXPECT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 1.0f, 0.25f, context.windTime), context.windSources[0].strength);
    DestroyUpdateContext(context);
}

TEST_F(ForceModuleTest, LocalSimulationCarriesTheSourcesIntoTheEmittersSpace)
{
    system->GetModules().externalForces.enabled = true;
    system->GetSettings().moveWithTransform = kParticleSimulationLocal;
    // The emitter at (10, 0, 0), turned a quarter about z: world z stays z, world x is local -y.
    SetEmitterFrame(system->GetState(), Vector3f(10.0f, 0.0f, 0.0f), kQuarterTurn, 1.0f);
    ParticleWindSourceInfo directional = WindSource(0, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    // A quarter turn about y carries the forward axis from +z to +x. The emitter's own turn then
    // has to be undone, which makes world +x the emitter's -y.
    directional.localToWorld.SetTR(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, kQuarterTurn, 0.0f)));  // forward = world x
    // A sphere at world (10, 5, 0): local (5, 0, 0).
    InstallWindSources({directional, WindSource(1, Vector3f(10.0f, 5.0f, 0.0f), 1.0f, 10.0f)});
    // In a local simulation the bounds are in the emitter's space, so the sphere must be carried
    // over before it is tested against them. At local x = 5 with radius 10 it overlaps this box.
    SetBounds(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ParticleStore& store = system->GetStore();
    FillStore(store, 1);
    ParticleUpdateContext context;
    Prepare(context);
    RunExternalForcesStage(context, store, 0, 1, kSteps);
    // Directional: 0.1 along local -y; spherical: 0.1 x 0.75 towards local +x.
    ExpectNear(Vector3f(0.075f, -0.1f, 0.0f), VelocityOf(store, 0), 1e-5f);
    DestroyUpdateContext(context);
}

TEST_F(ForceModuleTest, AnUpdateTakesItsSnapshotOfTheWindSourcesOnlyWhileTheModuleIsOn)
{
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    ParticleModuleBlock& modules = system->GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    // No emission, so the store holds just the two particles filled in by hand and their
    // velocities come from the wind alone.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    InstallWindSources({WindSource(0, Vector3f(0.0f, 0.0f, 0.0f), 4.0f)});
    ParticleStore& store = system->GetStore();
    FillStore(store, 2, {}, 10.0f);
    ParticleUpdateContext context;
    BuildUpdateContext(context, *system, 0.1f);
    // The whole preparation of an update, unlike the fixture's Prepare, which collects the sources
    // regardless of the switch. With the module off the installed source must be ignored.
    system->PrepareUpdateContext(context);
    EXPECT_EQ(0u, context.windSourceCount);
    DestroyUpdateContext(context);

    modules.externalForces.enabled = true;
    BuildUpdateContext(context, *system, 0.1f);
    system->PrepareUpdateContext(context);
    ASSERT_EQ(1u, context.windSourceCount);
    UpdateParticleSystem(context, kParticleUpdateFixedSteps);
    DestroyUpdateContext(context);
    ASSERT_EQ(2u, store.GetParticleCount());
    // 4 along z for the update's time, whatever its steps.
    EXPECT_NEAR(0.4f, store.velocity[2][0], 1e-4f);
    EXPECT_NEAR(0.4f, store.velocity[2][1], 1e-4f);
}

TEST_F(ForceModuleTest, BetweenTheStepsOfAnUpdateTheBoundsFollowTheParticlesForTheSpheres)
{
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    // Makes the bounds come from the particles themselves. Predicted ones would not know that the
    // particle was placed at x = 20 by hand.
    system->GetState().supportsProcedural = false;
    ParticleModuleBlock& modules = system->GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.externalForces.enabled = true;
    // The particle sits at x = 20, the stored bounds still around the origin; the sphere at x = 25
    // reaches the particle but not the stored bounds.
    InstallWindSources({WindSource(1, Vector3f(25.0f, 0.0f, 0.0f), 1.0f, 10.0f)});
    SetBounds(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ParticleStore& store = system->GetStore();
    FillStore(store, 1, {}, 10.0f);
    // Set after the fill, which puts particles at the origin. The sphere spans x = 15 to 35, so
    // the particle is 5 units from its centre and gets the factor 0.75.
    store.position[0][0] = 20.0f;
    ParticleUpdateContext context;
    BuildUpdateContext(context, *system, 0.04f);
    system->PrepareUpdateContext(context);
    // Two steps of 0.02 s: the first skips the sphere, the second is pulled after the bounds moved.
    UpdateParticleSystem(context, kParticleUpdateFixedSteps);
    DestroyUpdateContext(context);
    // One step's worth, 0.015. A value of 0.03 would mean the first step had not skipped the
    // sphere, and 0 that the bounds were not refreshed between the steps.
    EXPECT_NEAR(0.02f * 0.75f, store.velocity[0][0], 1e-4f);
}

}
