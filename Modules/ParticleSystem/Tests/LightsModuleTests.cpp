// The particle lights module: its stored form and animated properties, the pick of lit particles at
// birth, the lights its stage places (direction, colour, intensity, range), the pools and the
// template light, the hand-over to a camera's light culling over the renderer scene, and the
// bounds' margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleModules/LightsModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace lights_module_tests
{

namespace
{
    constexpr float kStep = 0.1f;

    // One particle as a test places it.
    struct LightsTestParticle
    {
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
        float size = 1.0f;
        uint32_t color = 0xFFFFFFFFu;  // r, g, b, a in memory order
        bool lit = true;
    };

    // The birth numbers (counted from 1) of the lit particles among [0, n).
    std::vector<size_t> LitBirths(const ParticleStore& store, size_t n)
    {
        std::vector<size_t> lit;
        for (size_t i = 0; i < n; ++i)
            if (ParticleStore::GetBit(store.lightBits, i))
                lit.push_back(i + 1);
        return lit;
    }

    // An older node holding nothing but the switch.
    struct LightsStoredSwitch
    {
        bool enabled = true;
        static const char* GetTypeString() { return "LightsModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
        }
    };

    std::vector<uint32_t> GeneratorState(const LightsModule& module)
    {
        return std::vector<uint32_t>(module.selectionRandom, module.selectionRandom + 4);
    }

    void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], actual[c], 1e-5f) << what << " component " << c;
    }

    // A camera that sees everything within 100 units of the origin: no planes, clip space the world
    // scaled by 1/100.
    LightCullingParameters WideView()
    {
        LightCullingParameters parameters;
        parameters.planeCount = 0;
        parameters.cameraPosition = Vector3f(0.0f, 0.0f, -50.0f);
        parameters.cameraForward = Vector3f(0.0f, 0.0f, 1.0f);
        parameters.viewProjection.SetScale(Vector3f(0.01f, 0.01f, 0.01f));
        parameters.nearDistance = 0.1f;
        parameters.farDistance = 1000.0f;
        return parameters;
    }

    // What the module hands one camera for one light type; the records' counts are dropped again.
    struct LightsHandOver
    {
        std::vector<const SharedLightData*> lights;
        std::vector<int32_t> types;
        int added = 0;
    };

    LightsHandOver HandOver(LightsModule& module, const LightCullingParameters& parameters, int type)
    {
        LightCullingJobData work;
        work.parameters = &parameters;
        SetupLightCullingPlane(parameters, work);
        CallbackLights callbackLights;
        LightsHandOver result;
        module.AddVisibleLights(work, callbackLights, result.added, type);
        for (CulledLight& record : callbackLights.lights)
        {
            result.lights.push_back(record.lightData);
            result.types.push_back(record.type);
            record.lightData->Release();
        }
        return result;
    }
}

class LightsModuleTest : public SimulationFixture
{
protected:
    void SetUp() override
    {
        CreateLightManager();
        system = &StartedSystem();
        system->GetModules().emission.enabled = false;
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
        lights().enabled = true;
    }

    void TearDown() override
    {
        SimulationFixture::TearDown();
        DestroyLightManager();
        // An update of a system with lights puts the particle lights into light culling; the other
        // tests of the process start without them.
        if (ParticleLightsJoinLightCulling())
        {
            DestroyParticleSystemManager();
            CreateParticleSystemManager();
        }
    }

    LightsModule& lights() { return system->GetModules().lights; }

    // A reset light of the type on a new game object at the position, range 10, intensity 1.
    Light* NewTemplate(int type, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), const char* name = "Template")
    {
        GameObject* go = NewGameObject(name);
        TransformOf(*go).SetPosition(position);
        Light* light = CreateObjectOfType<Light>();
        light->Reset();
        light->GetSharedLightData()->m_Type = type;
        go->AddComponentInternal(light);
        light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return light;
    }

    // The light becomes the module's template for the next stage.
    Light* UseTemplate(Light* light)
    {
        lights().light = PPtr<Light>(light);
        lights().PrepareTemplateLight();
        return light;
    }
    Light* UseTemplate(int type) { return UseTemplate(NewTemplate(type)); }

    void FillParticles(const std::vector<LightsTestParticle>& particles, bool sizes3D = false)
    {
        ParticleStore& store = system->GetStore();
        const size_t n = particles.size();
        store.EnsureLightBits();
        if (sizes3D)
            store.Ensure3DSize();
        store.Reserve(n + 4);
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            const LightsTestParticle& p = particles[i];
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = p.position[c];
                store.velocity[c][i] = p.velocity[c];
                store.animatedVelocity[c][i] = 0.0f;
            }
            for (int c = 0; c < (store.has3DSize ? 3 : 1); ++c)
                store.size[c][i] = p.size;
            store.color[i] = p.color;
            store.ageFraction[i] = 25.0f;
            store.invStartLifetime[i] = 0.5f;
            store.randomSeed[i] = uint32_t(901 + 13 * i);
            ParticleStore::SetBit(store.lightBits, i, p.lit);
        }
    }

    void FillLitParticles(size_t n)
    {
        std::vector<LightsTestParticle> particles(n);
        for (size_t i = 0; i < n; ++i)
            particles[i].position = Vector3f(float(i), 0.0f, 0.0f);
        FillParticles(particles);
    }

    void RunStage()
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, *system, kStep);
        lights().Update(context, system->GetStore());
        DestroyUpdateContext(context);
    }

    ParticleSystem* system = nullptr;
};

// ---- stored form and properties ------------------------------------------------------------------

TEST_F(LightsModuleTest, TheStoredFormHoldsEveryKindInRangeAndTheRemapVisitsTheTemplateOnly)
{
    const LightsModule fresh(kMemParticles);
    EXPECT_FALSE(fresh.enabled);
    EXPECT_EQ(0, fresh.light.GetInstanceID());
    EXPECT_EQ(0.0f, fresh.ratio);
    EXPECT_TRUE(fresh.randomDistribution && fresh.useParticleColor && fresh.sizeAffectsRange && fresh.alphaAffectsIntensity);
    EXPECT_EQ(kMinMaxCurveScalar, fresh.rangeCurve.GetMode());
    EXPECT_EQ(1.0f, fresh.rangeCurve.scalar);
    EXPECT_EQ(1.0f, fresh.intensityCurve.scalar);
    EXPECT_EQ(20, fresh.maxLights);
    EXPECT_EQ((std::vector<uint32_t>{0u, 1u, 1812433254u, 1900727103u}), GeneratorState(fresh));

    TypeTree tree;
    GenerateTypeTreeOf(lights(), tree);
    const char* const names[] = {"enabled", "ratio", "light", "randomDistribution", "color", "range", "intensity", "rangeCurve", "intensityCurve",
                                 "maxLights"};
    const char* const types[] = {"bool", "float", "PPtr<Light>", "bool", "bool", "bool", "bool", "MinMaxCurve", "MinMaxCurve", "int"};
    ExpectTreeChildren(tree.Root(), names, types, 10);
    for (const char* flag : {"randomDistribution", "color", "range", "intensity"})
        EXPECT_EQ(0u, tree.Root().FindChild(flag).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << flag;

    // A writer holding out-of-range values stores them as they are and is in range afterwards; both
    // reads bring them into range.
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        LightsModule stored(kMemParticles);
        stored.enabled = true;
        stored.light.SetInstanceID(42);
        stored.ratio = 1.5f;
        stored.randomDistribution = false;
        stored.useParticleColor = false;
        stored.sizeAffectsRange = true;
        stored.alphaAffectsIntensity = false;
        stored.rangeCurve.scalar = -2.0f;
        stored.rangeCurve.minScalar = -1.0f;
        stored.intensityCurve.Reset(kMinMaxCurveTwoScalars, 3.0f);
        stored.intensityCurve.minScalar = 0.5f;
        stored.maxLights = -3;
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored, flags);
        EXPECT_EQ(1.0f, stored.ratio);
        EXPECT_EQ(0, stored.maxLights);

        LightsModule streamed(kMemParticles);
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        LightsModule safe(kMemParticles);
        SafeReadStored(safe, tree, bytes, flags);
        for (const LightsModule* read : {&streamed, &safe})
        {
            EXPECT_TRUE(read->enabled);
            EXPECT_EQ(42, read->light.GetInstanceID());
            EXPECT_EQ(1.0f, read->ratio);
            EXPECT_FALSE(read->randomDistribution);
            EXPECT_FALSE(read->useParticleColor);
            EXPECT_TRUE(read->sizeAffectsRange);
            EXPECT_FALSE(read->alphaAffectsIntensity);
            EXPECT_EQ(0.0f, read->rangeCurve.scalar);
            EXPECT_EQ(0.0f, read->rangeCurve.minScalar);
            EXPECT_EQ(kMinMaxCurveTwoScalars, read->intensityCurve.GetMode());
            EXPECT_EQ(3.0f, read->intensityCurve.scalar);
            EXPECT_EQ(0.5f, read->intensityCurve.minScalar);
            EXPECT_EQ(0, read->maxLights);
        }
    }

    // Stored data without the module's fields keeps what the module holds.
    LightsStoredSwitch onlySwitch;
    LightsModule kept(kMemParticles);
    kept.ratio = 0.75f;
    kept.maxLights = 7;
    gradienttest::SafeReadFrom(onlySwitch, kept);
    EXPECT_TRUE(kept.enabled);
    EXPECT_EQ(0.75f, kept.ratio);
    EXPECT_EQ(7, kept.maxLights);

    // The remapping pass hands over the template reference and nothing else.
    ParticleTestRenumber renumber;
    lights().light.SetInstanceID(12);
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&renumber);
    TransferRoot(remap, lights());
    EXPECT_EQ((std::vector<int32_t>{12}), renumber.seen);
    EXPECT_EQ(1012, lights().light.GetInstanceID());
}

TEST_F(LightsModuleTest, TheSwitchesTheRatioAndTheCurveScalarsAreAnimatedWithTheirClamps)
{
    const LightsModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    const struct
    {
        const char* path;
        bool isBool;
    } expected[] = {{"LightsModule.enabled", true},
                    {"LightsModule.ratio", false},
                    {"LightsModule.randomDistribution", true},
                    {"LightsModule.useParticleColor", true},
                    {"LightsModule.sizeAffectsRange", true},
                    {"LightsModule.alphaAffectsIntensity", true},
                    {"LightsModule.rangeCurve.scalar", false},
                    {"LightsModule.rangeCurve.minScalar", false},
                    {"LightsModule.intensityCurve.scalar", false},
                    {"LightsModule.intensityCurve.minScalar", false}};
    ASSERT_EQ(10u, entries.size());
    for (uint32_t k = 0; k < 10; ++k)
    {
        EXPECT_EQ(ParticlePropertyKey(expected[k].path), entries[k].key) << expected[k].path;
        EXPECT_EQ(expected[k].isBool ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[k].valueType) << expected[k].path;
        EXPECT_EQ(k, entries[k].index);
    }

    LightsModule& module = lights();
    bool* const switches[] = {&module.enabled, nullptr, &module.randomDistribution, &module.useParticleColor, &module.sizeAffectsRange,
                              &module.alphaAffectsIntensity};
    for (uint32_t index : {0u, 2u, 3u, 4u, 5u})
        for (const auto& s : {std::pair<float, bool>{0.0005f, false}, {-0.002f, true}, {0.0f, false}, {1.0f, true}})
        {
            bindings.SetFloatValue(*system, index, s.first);
            EXPECT_EQ(s.second, *switches[index]) << index << " written " << s.first;
            EXPECT_EQ(s.second ? 1.0f : 0.0f, bindings.GetFloatValue(*system, index)) << index;
        }

    // Written value, then what the property reads back.
    const struct
    {
        uint32_t index;
        float written;
        float read;
    } values[] = {{1, 0.4f, 0.4f}, {1, 1.5f, 1.0f}, {1, -0.5f, 0.0f}, {6, 250000.0f, 250000.0f}, {6, -2.0f, 0.0f},
                  {7, -1.0f, 0.0f}, {7, 3.0f, 3.0f},  {8, 4.5f, 4.5f},   {8, -0.1f, 0.0f},      {9, -7.0f, 0.0f}};
    for (const auto& v : values)
    {
        bindings.SetFloatValue(*system, v.index, v.written);
        EXPECT_EQ(v.read, bindings.GetFloatValue(*system, v.index)) << v.index << " written " << v.written;
    }
    // A scalar write keeps the curve's optimised form up to date.
    module.rangeCurve.SetMode(kMinMaxCurveCurve);
    bindings.SetFloatValue(*system, 6, 2.0f);
    EXPECT_TRUE(module.rangeCurve.IsOptimized());
    EXPECT_FLOAT_EQ(2.0f * module.rangeCurve.GetMaxCurve()->Evaluate(0.5f), module.rangeCurve.Evaluate(0.5f, 0.0f));

    // Beyond the table: 0, and nothing written.
    module.maxLights = 5;
    bindings.SetFloatValue(*system, 10, 9.0f);
    EXPECT_EQ(0.0f, bindings.GetFloatValue(*system, 10));
    EXPECT_EQ(5, module.maxLights);
}

// ---- the pick at birth ---------------------------------------------------------------------------

TEST_F(LightsModuleTest, TheRunningShareLightsEveryParticleItAddsUpToAWholeLightOverSeveralEmissions)
{
    const struct
    {
        float ratio;
        std::vector<size_t> lit;
    } cases[] = {{0.25f, {4, 8, 12, 16, 20}}, {0.3f, {4, 7, 10, 14, 17, 20}}, {1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                 {0.0f, {}}};
    ParticleStore& store = system->GetStore();
    store.EnsureLightBits();
    store.Reserve(32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ratio);
        LightsModule& module = lights();
        module.ratioAccumulator = 0.6f;
        module.Reset();
        module.enabled = true;
        module.randomDistribution = false;
        module.ratio = c.ratio;
        const std::vector<uint32_t> generator = GeneratorState(module);
        // Emissions of 3, 5 and 12 particles, each with spare lanes that were lit before and stay
        // unlit; the share carries from one emission to the next.
        size_t first = 0;
        for (size_t count : {3u, 5u, 12u})
        {
            store.Resize(first + count + 3);
            for (size_t i = first; i < first + count + 3; ++i)
                ParticleStore::SetBit(store.lightBits, i, true);
            module.AssignLightsToNewParticles(store, first, count);
            for (size_t i = first + count; i < first + count + 3; ++i)
                EXPECT_FALSE(ParticleStore::GetBit(store.lightBits, i)) << "spare lane " << i;
            first += count;
        }
        EXPECT_EQ(c.lit, LitBirths(store, 20));
        EXPECT_EQ(generator, GeneratorState(module)) << "the running share draws nothing";
    }
}

TEST_F(LightsModuleTest, RandomPicksFollowTheSystemsSeedAndARatioOfZeroDrawsNothing)
{
    ParticleStore& store = system->GetStore();
    store.EnsureLightBits();
    store.Reserve(64);
    store.Resize(40);
    LightsModule& module = lights();
    module.randomDistribution = true;

    // A ratio of 1 lights everything (a draw is at most 1); 0 lights nothing and leaves the generator.
    module.SeedRandom(5);
    module.ratio = 1.0f;
    std::vector<uint32_t> before = GeneratorState(module);
    module.AssignLightsToNewParticles(store, 0, 40);
    EXPECT_EQ(40u, LitBirths(store, 40).size());
    EXPECT_NE(before, GeneratorState(module));
    module.ratio = 0.0f;
    before = GeneratorState(module);
    module.AssignLightsToNewParticles(store, 0, 40);
    EXPECT_TRUE(LitBirths(store, 40).empty());
    EXPECT_EQ(before, GeneratorState(module));

    // The same seed picks the same particles again; another seed picks others.
    module.ratio = 0.5f;
    auto pick = [&](uint32_t seed) {
        module.SeedRandom(seed);
        module.AssignLightsToNewParticles(store, 0, 40);
        return LitBirths(store, 40);
    };
    const std::vector<size_t> first = pick(77);
    EXPECT_EQ(first, pick(77));
    EXPECT_NE(first, pick(78));
    EXPECT_GT(first.size(), 8u);
    EXPECT_LT(first.size(), 32u);

    // The system's seed reaches the module at awake and at every restart.
    system->GetSettings().randomSeed = 77;
    module.SeedRandom(1);
    system->ResetModuleRuntime();
    module.AssignLightsToNewParticles(store, 0, 40);
    EXPECT_EQ(first, LitBirths(store, 40));
}

TEST_F(LightsModuleTest, EmittedParticlesArePickedAsTheyAreBornAndKeepTheirBitWhenOthersDie)
{
    system->GetModules().emission.enabled = true;
    system->GetModules().emission.rateOverTime.scalar = 100.0f;
    lights().randomDistribution = false;
    lights().ratio = 0.25f;
    for (int frame = 0; frame < 4; ++frame)
        RunSimulationUpdate(*system, kStep, kParticleUpdateFixedSteps);
    ParticleStore& store = system->GetStore();
    const size_t n = store.GetParticleCount();
    ASSERT_GE(n, 8u);
    ASSERT_TRUE(store.hasLightBits);
    // Every fourth particle born carries a light, whatever order the store keeps them in.
    EXPECT_EQ(n / 4, LitBirths(store, n).size());

    // The seeds of the lit particles that outlive the first three, which are at the end of their
    // life: the bits move with the particles that fill the gaps.
    auto litSeeds = [&store](size_t from) {
        std::vector<uint32_t> seeds;
        for (size_t i = from; i < store.GetParticleCount(); ++i)
            if (ParticleStore::GetBit(store.lightBits, i))
                seeds.push_back(store.randomSeed[i]);
        std::sort(seeds.begin(), seeds.end());
        return seeds;
    };
    const std::vector<uint32_t> survivors = litSeeds(3);
    for (size_t i = 0; i < 3; ++i)
        store.ageFraction[i] = 99.999f;
    system->GetModules().emission.enabled = false;
    RunSimulationUpdate(*system, kStep, kParticleUpdateFixedSteps);
    ASSERT_EQ(n - 3, store.GetParticleCount());
    EXPECT_EQ(survivors, litSeeds(0));
}

// ---- the stage -----------------------------------------------------------------------------------

TEST_F(LightsModuleTest, LightsSitOnTheirParticlesAndLookAlongTheirTravel)
{
    // Emitter at (1, 2, 3) turned a quarter about y: its x axis points to -z in the world.
    TransformOf(*system).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    TransformOf(*system).SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    const struct
    {
        const char* what;
        int type;
        int space;
        Vector3f velocity;
        Vector3f position, x, y, z;
    } cases[] = {
        {"spot at rest", kLightSpot, kParticleSimulationWorld, Vector3f(0, 0, 0), Vector3f(4, 5, 6), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {"spot rising", kLightSpot, kParticleSimulationWorld, Vector3f(0, 2, 0), Vector3f(4, 5, 6), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {"spot along z", kLightSpot, kParticleSimulationWorld, Vector3f(0, 0, 3), Vector3f(4, 5, 6), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {"point rising", kLightPoint, kParticleSimulationWorld, Vector3f(0, 2, 0), Vector3f(4, 5, 6), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        // Local simulation: the emitter's matrix takes position and travel into the world.
        {"local spot at rest", kLightSpot, kParticleSimulationLocal, Vector3f(0, 0, 0), Vector3f(7, 7, 7), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
         Vector3f(0, 0, -1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Light* source = NewTemplate(c.type);
        UseTemplate(source);
        system->GetSettings().moveWithTransform = c.space;
        UpdateEmitterTransform(*system);
        LightsTestParticle particle;
        particle.position = Vector3f(4.0f, 5.0f, 6.0f);
        particle.velocity = c.velocity;
        FillParticles({particle});
        RunStage();
        ASSERT_EQ(1u, lights().GetActiveLightCount());
        const SharedLightData& placed = *lights().GetActiveLight(0);
        const Vector3f expectedPosition = c.space == kParticleSimulationWorld ? c.position : Vector3f(1.0f + 6.0f, 2.0f + 5.0f, 3.0f - 4.0f);
        ExpectVector(expectedPosition, placed.m_LocalToWorld.GetPosition(), "position");
        ExpectVector(c.x, placed.m_LocalToWorld.GetAxisX(), "x axis");
        ExpectVector(c.y, placed.m_LocalToWorld.GetAxisY(), "y axis");
        ExpectVector(c.z, placed.m_LocalToWorld.GetAxisZ(), "z axis");
        const Matrix4x4f product = placed.m_LocalToWorld * placed.m_WorldToLocal;
        EXPECT_TRUE(product.IsIdentity(1e-5f)) << "world-to-local inverts local-to-world";
        EXPECT_EQ(c.type, placed.m_Type);
        EXPECT_NE(source->GetSharedLightData(), &placed) << "a copy of its own";
    }
}

TEST_F(LightsModuleTest, ColourIntensityAndRangeComeFromTheParticleTheCurvesAndTheTemplate)
{
    Light* source = NewTemplate(kLightPoint);
    source->SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    source->SetIntensity(2.0f);
    source->SetRange(5.0f);
    // r 255, g 51, b 0, a 51 in memory order.
    const uint32_t color = 0x330033FFu;
    const struct
    {
        const char* what;
        bool useColor, alpha;
        float rangeScalar, intensityScalar;
        Vector3f emitterScale;
        ColorRGBAf expectedColor;
        float expectedIntensity, expectedRange;
    } cases[] = {
        {"particle colour and alpha", true, true, 1.0f, 1.0f, Vector3f(1, 1, 1), ColorRGBAf(1.0f, 0.2f, 0.0f, 0.2f), 0.4f, 2.5f},
        {"template colour", false, false, 1.0f, 1.0f, Vector3f(1, 1, 1), ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 2.0f, 2.5f},
        {"alpha only", false, true, 1.0f, 3.0f, Vector3f(1, 1, 1), ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.2f, 2.5f},
        {"curves", true, false, 3.0f, 0.5f, Vector3f(1, 1, 1), ColorRGBAf(1.0f, 0.2f, 0.0f, 0.2f), 1.0f, 7.5f},
        // The emitter's scale counts by the cube root of its volume, sign dropped.
        {"emitter scale", true, false, 1.0f, 1.0f, Vector3f(-1, 2, 4), ColorRGBAf(1.0f, 0.2f, 0.0f, 0.2f), 2.0f, 5.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UseTemplate(source);
        LightsModule& module = lights();
        module.useParticleColor = c.useColor;
        module.alphaAffectsIntensity = c.alpha;
        module.rangeCurve.Reset(kMinMaxCurveScalar, c.rangeScalar);
        module.intensityCurve.Reset(kMinMaxCurveScalar, c.intensityScalar);
        system->GetState().emitterScale = c.emitterScale;
        LightsTestParticle particle;
        particle.color = color;
        particle.size = 0.5f;
        FillParticles({particle});
        RunStage();
        const SharedLightData& placed = *lights().GetActiveLight(0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(c.expectedColor.GetPtr()[k], placed.m_Color.GetPtr()[k], 1e-6f) << "channel " << k;
        EXPECT_NEAR(c.expectedIntensity, placed.m_Intensity, 1e-5f);
        EXPECT_NEAR(c.expectedRange, placed.m_Range, 1e-5f);
    }

    // The curves are read at the particle's age; a particle that lives for ever reads their start.
    lights().rangeCurve.Reset(kMinMaxCurveCurve, 4.0f);  // the ramp 0 to 1 over the life
    lights().useParticleColor = false;
    system->GetState().emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    LightsTestParticle aged;
    aged.size = 0.5f;
    FillParticles({aged, aged});
    system->GetStore().invStartLifetime[1] = 0.0f;
    RunStage();
    EXPECT_NEAR(0.25f * 4.0f * 0.5f * 5.0f, lights().GetActiveLight(0)->m_Range, 1e-4f) << "a quarter through its life";
    EXPECT_EQ(0.0f, lights().GetActiveLight(1)->m_Range) << "living for ever";

    // The colour module's colour over lifetime tints the particle colour the light takes.
    lights().alphaAffectsIntensity = true;
    ColorModule& overLifetime = system->GetModules().color;
    overLifetime.enabled = true;
    overLifetime.gradient.SetMode(kMinMaxGradientColor);
    overLifetime.gradient.maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    FillParticles({LightsTestParticle{}});
    RunStage();
    EXPECT_EQ(0.0f, lights().GetActiveLight(0)->m_Intensity) << "a transparent particle gives no light";
}

TEST_F(LightsModuleTest, SizeAffectsRangeByTheAreaOrTheVolumeOfTheParticle)
{
    system->EnsureRenderer();
    ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(nullptr, renderer);
    Light* source = NewTemplate(kLightPoint);
    source->SetRange(1.0f);
    const struct
    {
        Vector3f size;
        bool mesh;
        float factor;
    } cases[] = {{Vector3f(2, 8, 4), false, 4.0f}, {Vector3f(2, 8, 4), true, 4.0f}, {Vector3f(1, 4, 2), false, 2.0f},
                 {Vector3f(1, 4, 2), true, 2.0f},  {Vector3f(9, 1, 1), false, 3.0f}, {Vector3f(9, 1, 1), true, 2.0800838f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.x << " " << c.size.y << " " << c.size.z << (c.mesh ? " mesh" : ""));
        renderer->GetWritableSettings().m_RenderMode = c.mesh ? kParticleRenderMesh : kParticleRenderBillboard;
        UseTemplate(source);
        FillParticles({LightsTestParticle{}}, true);
        ParticleStore& store = system->GetStore();
        for (int axis = 0; axis < 3; ++axis)
            store.size[axis][0] = c.size[axis];
        RunStage();
        EXPECT_NEAR(c.factor, lights().GetActiveLight(0)->m_Range, 1e-5f);
    }

    // One size axis: the size itself, and the current size once the store keeps one; without the
    // option the size does not count.
    renderer->GetWritableSettings().m_RenderMode = kParticleRenderBillboard;
    system->GetStore().has3DSize = false;
    LightsTestParticle particle;
    particle.size = 0.5f;
    FillParticles({particle});
    RunStage();
    EXPECT_NEAR(0.5f, lights().GetActiveLight(0)->m_Range, 1e-6f);
    system->GetStore().EnsureSizeMultiplier();
    system->GetStore().sizeMultiplier[0][0] = 3.0f;
    RunStage();
    EXPECT_NEAR(3.0f, lights().GetActiveLight(0)->m_Range, 1e-6f);
    lights().sizeAffectsRange = false;
    RunStage();
    EXPECT_NEAR(1.0f, lights().GetActiveLight(0)->m_Range, 1e-6f);
}

// ---- pools and template --------------------------------------------------------------------------

TEST_F(LightsModuleTest, PooledLightsAreReusedUnlessCullingStillHoldsThemAndANewTemplateEmptiesThePools)
{
    Light* first = UseTemplate(kLightPoint);
    FillLitParticles(3);
    RunStage();
    ASSERT_EQ(3u, lights().GetActiveLightCount());
    std::vector<SharedLightData*> placed;
    for (size_t k = 0; k < 3; ++k)
        placed.push_back(lights().GetActiveLight(k));
    // Once the pool is large enough an update allocates nothing: the same lights again.
    RunStage();
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(placed[k], lights().GetActiveLight(k));
    EXPECT_EQ(0u, lights().GetFreeLightCount());

    // A light that culling still holds stays placed, ahead of this update's lights, and is not taken
    // again; one new light makes up for it.
    SharedLightData* held = placed[1];
    held->AddRef();
    RunStage();
    ASSERT_EQ(4u, lights().GetActiveLightCount());
    EXPECT_EQ(held, lights().GetActiveLight(0));
    EXPECT_EQ(placed[0], lights().GetActiveLight(1));
    EXPECT_EQ(placed[2], lights().GetActiveLight(2));
    held->Release();
    RunStage();
    EXPECT_EQ(3u, lights().GetActiveLightCount());
    EXPECT_EQ(1u, lights().GetFreeLightCount());

    // Fewer lit particles: the rest waits in the free list.
    FillLitParticles(1);
    RunStage();
    EXPECT_EQ(1u, lights().GetActiveLightCount());
    EXPECT_EQ(3u, lights().GetFreeLightCount());

    // The same template keeps the pools; another light empties them, and the lights are copied from
    // it afresh.
    UseTemplate(first);
    EXPECT_EQ(4u, lights().GetActiveLightCount() + lights().GetFreeLightCount());
    Light* second = NewTemplate(kLightSpot, Vector3f(0.0f, 0.0f, 0.0f), "Second");
    UseTemplate(second);
    EXPECT_EQ(0u, lights().GetActiveLightCount());
    EXPECT_EQ(0u, lights().GetFreeLightCount());
    EXPECT_EQ(second->GetInstanceID(), lights().GetTemplateLightID());
    FillLitParticles(2);
    RunStage();
    ASSERT_EQ(2u, lights().GetActiveLightCount());
    EXPECT_EQ(kLightSpot, lights().GetActiveLight(0)->m_Type);

    // Every light has an id of its own and lives under the particle label.
    EXPECT_NE(lights().GetActiveLight(0)->m_OwnerInstanceID, lights().GetActiveLight(1)->m_OwnerInstanceID);
    EXPECT_NE(second->GetInstanceID(), lights().GetActiveLight(0)->m_OwnerInstanceID);
    EXPECT_EQ(kMemParticles.identifier, lights().GetActiveLight(0)->GetMemoryLabel().identifier);

    // A held light outlives the pools: the reset lets go of it, the last holder frees it.
    SharedLightData* survivor = lights().GetActiveLight(0);
    survivor->AddRef();
    lights().Reset();
    EXPECT_EQ(0u, lights().GetActiveLightCount());
    EXPECT_EQ(nullptr, lights().GetTemplateLightData());
    EXPECT_EQ(1, survivor->GetRefCount());
    EXPECT_EQ(kLightSpot, survivor->m_Type);
    survivor->Release();
}

TEST_F(LightsModuleTest, WithoutATemplateNothingIsPlacedAndThePooledLightsStayPooled)
{
    Light* source = UseTemplate(kLightPoint);
    FillLitParticles(2);
    RunStage();
    ASSERT_EQ(2u, lights().GetActiveLightCount());

    // The template's game object is destroyed: the preparation finds no light.
    DestroyGameObjectHierarchy(source->GetGameObject());
    lights().PrepareTemplateLight();
    EXPECT_EQ(nullptr, lights().GetTemplateLightData());
    RunStage();
    EXPECT_EQ(0u, lights().GetActiveLightCount());
    EXPECT_EQ(2u, lights().GetFreeLightCount());

    // The template's count is dropped at every preparation and taken again.
    Light* next = UseTemplate(kLightPoint);
    EXPECT_EQ(2, next->GetSharedLightData()->GetRefCount());
    lights().PrepareTemplateLight();
    EXPECT_EQ(2, next->GetSharedLightData()->GetRefCount());
    lights().light = PPtr<Light>();
    lights().PrepareTemplateLight();
    EXPECT_EQ(1, next->GetSharedLightData()->GetRefCount());
}

// ---- hand-over to light culling ------------------------------------------------------------------

TEST_F(LightsModuleTest, CullingTakesTheFirstMaxLightsPlacedLightsThatPassTheirTests)
{
    UseTemplate(kLightPoint);
    FillLitParticles(30);
    RunStage();
    ASSERT_EQ(30u, lights().GetActiveLightCount());
    const LightCullingParameters view = WideView();

    const struct
    {
        int32_t maxLights;
        size_t expected;
    } limits[] = {{0, 0}, {20, 20}, {40, 30}};
    for (const auto& l : limits)
    {
        lights().maxLights = l.maxLights;
        const LightsHandOver handed = HandOver(lights(), view, kLightPoint);
        ASSERT_EQ(l.expected, handed.lights.size()) << l.maxLights;
        EXPECT_EQ(int(l.expected), handed.added);
        for (size_t k = 0; k < handed.lights.size(); ++k)
        {
            EXPECT_EQ(lights().GetActiveLight(k), handed.lights[k]) << "placement order";
            EXPECT_EQ(kLightPoint, handed.types[k]);
        }
    }
    for (size_t k = 0; k < 30; ++k)
        EXPECT_EQ(1, lights().GetActiveLight(k)->GetRefCount()) << "culling's counts are given back";

    // Lights out of view, too dim or without range count towards maxLights and are not replaced.
    lights().maxLights = 20;
    lights().GetActiveLight(2)->m_LocalToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 5000.0f));
    lights().GetActiveLight(5)->m_Intensity = 0.0f;
    lights().GetActiveLight(7)->m_Range = 0.0f;
    const LightsHandOver handed = HandOver(lights(), view, kLightPoint);
    EXPECT_EQ(17u, handed.lights.size());
    EXPECT_EQ(lights().GetActiveLight(19), handed.lights.back());

    // Another light type is not this template's.
    EXPECT_TRUE(HandOver(lights(), view, kLightSpot).lights.empty());
}

TEST_F(LightsModuleTest, ATemplateTheCameraWouldNotUseKeepsEveryParticleLightAway)
{
    const LightCullingParameters view = WideView();
    const struct
    {
        const char* what;
        void (*change)(Light&);
    } cases[] = {
        {"no common culling mask bit", [](Light& l) { l.GetSharedLightData()->m_CullingMask = 0; }},
        {"too dim", [](Light& l) { l.SetIntensity(0.0005f); }},
        {"baked", [](Light& l) { l.GetSharedLightData()->m_BakingOutput.lightmapBakeType = kLightBakeBaked;
                                  l.GetSharedLightData()->m_BakingOutput.isBaked = true; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Light* source = UseTemplate(kLightPoint);
        FillLitParticles(4);
        RunStage();
        ASSERT_EQ(4u, HandOver(lights(), view, kLightPoint).lights.size()) << "before the change";
        c.change(*source);
        UseTemplate(source);
        RunStage();
        EXPECT_EQ(4u, lights().GetActiveLightCount()) << "still placed";
        EXPECT_TRUE(HandOver(lights(), view, kLightPoint).lights.empty());
    }

    // An area template: its lights are placed with the area light's reach, but culling never takes
    // them.
    Light* area = NewTemplate(kLightArea, Vector3f(0.0f, 0.0f, 0.0f), "Area");
    area->GetSharedLightData()->m_AreaSize = Vector2f(2.0f, 4.0f);
    area->GetSharedLightData()->m_AreaRange = 28.0f;
    UseTemplate(area);
    const float areaRange = lights().GetTemplateLightData()->m_AreaRange;
    ASSERT_GT(areaRange, 1.0f);
    FillLitParticles(3);
    RunStage();
    ASSERT_EQ(3u, lights().GetActiveLightCount());
    EXPECT_NEAR(areaRange, lights().GetActiveLight(0)->m_Range, 1e-4f);
    for (int type : {kLightSpot, kLightPoint, kLightArea})
        EXPECT_TRUE(HandOver(lights(), view, type).lights.empty()) << type;
}

TEST_F(LightsModuleTest, ACamerasLightCullingOverTheSceneListsTheLitParticlesAsLightsOfTheTemplatesType)
{
    system->EnsureRenderer();
    system->GetModules().emission.enabled = true;
    system->GetModules().emission.rateOverTime.scalar = 50.0f;
    lights().randomDistribution = false;
    lights().ratio = 0.5f;
    ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(nullptr, renderer);
    ASSERT_FALSE(ParticleLightsJoinLightCulling());
    const uint32_t callbacks = GetGlobalCallbacks().cullLights.GetCount();

    for (int type : {kLightPoint, kLightSpot})
    {
        SCOPED_TRACE(type);
        // The template sits far outside the view, so that only particle lights are seen.
        Light* source = NewTemplate(type, Vector3f(0.0f, 0.0f, 900.0f));
        source->SetRange(2.0f);
        lights().light = PPtr<Light>(source);
        system->GetModules().emission.enabled = true;
        for (int frame = 0; frame < 3; ++frame)
            system->UpdateNow(kStep, kParticleUpdateFixedSteps);
        // The stage runs before a step's emission: the particles born last get their lights in the
        // next update.
        system->GetModules().emission.enabled = false;
        system->UpdateNow(kStep, kParticleUpdateFixedSteps);
        // The update put the gathering into light culling, once.
        EXPECT_TRUE(ParticleLightsJoinLightCulling());
        EXPECT_EQ(callbacks + 1, GetGlobalCallbacks().cullLights.GetCount());
        const size_t particles = system->GetStore().GetParticleCount();
        ASSERT_GE(particles, 4u);
        // Every other particle born carries a light.
        const size_t lit = LitBirths(system->GetStore(), particles).size();
        ASSERT_GE(lit, particles / 2 - 1);
        ASSERT_LE(lit, particles / 2 + 1);
        ASSERT_EQ(lit, lights().GetActiveLightCount());
        ASSERT_TRUE(renderer->IsInScene());

        // The camera saw the particle renderer.
        RendererScene& scene = GetRendererScene();
        int32_t visibleDynamic = renderer->GetSceneHandle() - scene.GetStaticCount();
        CullingOutput output;
        output.visible[1].items = &visibleDynamic;
        output.visible[1].size = 1;
        // The records of the module's placed lights (the template itself lies outside the view).
        auto particleRecords = [this](const ActiveLightList& active) {
            std::vector<const CulledLight*> found;
            for (const CulledLight& record : active.lights)
                for (size_t k = 0; k < lights().GetActiveLightCount(); ++k)
                    if (record.lightData == lights().GetActiveLight(k))
                        found.push_back(&record);
            return found;
        };
        ActiveLightList active;
        CullLightsForCamera(WideView(), &output, active);
        const std::vector<const CulledLight*> found = particleRecords(active);
        EXPECT_EQ(lights().GetActiveLightCount(), found.size());
        for (const CulledLight* record : found)
        {
            EXPECT_EQ(type, record->type);
            EXPECT_TRUE(record->onScreen);
        }
        EXPECT_EQ(int(found.size()), type == kLightPoint ? active.visiblePointCount : active.visibleSpotCount);
        active.Clear();

        // A camera that did not see the renderer, or a system with the module off, gets none.
        CullingOutput nothing;
        CullLightsForCamera(WideView(), &nothing, active);
        EXPECT_TRUE(particleRecords(active).empty());
        active.Clear();
        lights().enabled = false;
        CullLightsForCamera(WideView(), &output, active);
        EXPECT_TRUE(particleRecords(active).empty());
        lights().enabled = true;
        active.Clear();
    }
}

// ---- bounds --------------------------------------------------------------------------------------

TEST_F(LightsModuleTest, TheBoundsMarginGrowsByTheTemplatesRangeTimesTheRangeScalar)
{
    system->GetState().supportsProcedural = false;
    FillParticles({LightsTestParticle{}});
    lights().enabled = false;
    UpdateBounds(*system);
    const float plain = system->GetState().bounds[3];
    ASSERT_GT(plain, 0.0f);

    Light* source = NewTemplate(kLightPoint);
    source->SetRange(10.0f);
    const struct
    {
        const char* what;
        bool withTemplate;
        float rangeScalar;
        float factor;
    } cases[] = {{"range 10 x 0.5", true, 0.5f, 5.0f}, {"never below 1", true, 0.05f, 1.0f}, {"no template: range 1", false, 3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        lights().enabled = true;
        lights().light = c.withTemplate ? PPtr<Light>(source) : PPtr<Light>();
        lights().PrepareTemplateLight();
        lights().rangeCurve.Reset(kMinMaxCurveScalar, c.rangeScalar);
        UpdateBounds(*system);
        EXPECT_NEAR(plain * c.factor, system->GetState().bounds[3], 1e-5f);
        EXPECT_NEAR(-plain * c.factor, system->GetState().bounds[0], 1e-5f);
    }
}

}  // namespace lights_module_tests
