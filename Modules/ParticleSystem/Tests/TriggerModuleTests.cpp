// The trigger module: its stored form and animated properties, its stage against trigger boxes of
// the real physics scene (what each action does to the particles inside, outside, entering and
// leaving, volumes that are deactivated, destroyed or have no collider) and the message step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/TriggerModule.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticlePhysicsSceneSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"

namespace trigger_module_tests
{

namespace
{
    constexpr float kStep = 0.1f;

    // One particle as a test places it: where it is after the step, its velocity (the step's move
    // is velocity x kStep), its start size and its age in percent.
    struct TrigTestParticle
    {
        Vector3f position;
        Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
        float size = 0.2f;
        float age = 10.0f;
    };

    void FillStore(ParticleStore& store, const std::vector<TrigTestParticle>& particles)
    {
        const size_t n = particles.size();
        store.Reserve(n + 4);
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = particles[i].position[c];
                store.velocity[c][i] = particles[i].velocity[c];
                store.animatedVelocity[c][i] = 0.0f;
            }
            for (int c = 0; c < (store.has3DSize ? 3 : 1); ++c)
            {
                store.size[c][i] = particles[i].size;
                if (store.hasSizeMultiplier)
                    store.sizeMultiplier[c][i] = particles[i].size;
            }
            store.ageFraction[i] = particles[i].age;
            store.invStartLifetime[i] = 0.5f;
            store.randomSeed[i] = uint32_t(4001 + 37 * i);
            store.color[i] = 0xFFFFFFFFu;
        }
    }

    std::vector<uint32_t> List(const ParticleStore& store, int list)
    {
        return std::vector<uint32_t>(store.triggerLists[list].begin(), store.triggerLists[list].end());
    }

    std::vector<uint32_t> FlaggedParticles(const ParticleStore& store)
    {
        std::vector<uint32_t> flagged;
        if (store.hasTriggerBits)
            for (size_t i = 0; i < store.GetParticleCount(); ++i)
                if (ParticleStore::GetBit(store.triggerBits, i))
                    flagged.push_back(uint32_t(i));
        return flagged;
    }

    // The particles whose age the stage set to the end of their life.
    std::vector<uint32_t> Killed(const ParticleStore& store)
    {
        std::vector<uint32_t> killed;
        for (size_t i = 0; i < store.GetParticleCount(); ++i)
            if (store.ageFraction[i] == 100.0f)
                killed.push_back(uint32_t(i));
        return killed;
    }

    using Indices = std::vector<uint32_t>;

    // The "OnParticleTrigger" deliveries to particle systems: how many, whether immediate
    // destruction was forbidden each time, and the inside list's length each one saw.
    struct TrigMessageLog
    {
        int count = 0;
        int destructionForbidden = 0;
        std::vector<size_t> insideSeen;
    };
    TrigMessageLog s_Messages;

    void RecordTriggerMessage(Component* receiver, int, MessageData&)
    {
        ++s_Messages.count;
        if (GetDisallowedOperationFlags() & kDisallowImmediateDestruction)
            ++s_Messages.destructionForbidden;
        s_Messages.insideSeen.push_back(static_cast<ParticleSystem*>(receiver)->GetStore().triggerLists[0].size());
    }
}

class TriggerModuleTest : public SimulationFixture
{
protected:
    void SetUp() override
    {
        system = &StartedSystem();
        system->GetModules().emission.enabled = false;
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
        trigger().enabled = true;
    }

    TriggerModule& trigger() { return system->GetModules().trigger; }
    ParticleStore& store() { return system->GetStore(); }

    // A box of the kind (a trigger by default) of the size at the position on a new game object, as
    // the scene sees it.
    BoxCollider& NewVolume(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1.0f, 1.0f, 1.0f),
                           ParticleTestBoxKind kind = kParticleTestBoxTrigger)
    {
        return AddParticleTestBox(*NewGameObject(name), position, size, kind);
    }

    // The stage of one step of kStep over [from, count), with an update context of its own.
    void RunStage(size_t from = 0)
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, *system, kStep);
        const float steps[4] = {kStep, kStep, kStep, kStep};
        RunTriggerStage(context, store(), from, steps);
        DestroyUpdateContext(context);
    }

    void SetActions(int inside, int outside, int enter, int exit)
    {
        trigger().inside = inside;
        trigger().outside = outside;
        trigger().enter = enter;
        trigger().exit = exit;
    }

    ParticleSystem* system = nullptr;
    ParticlePhysicsRaycastScope m_Raycast;
};

// ---- stored form and animated properties ------------------------------------------------------------

TEST_F(TriggerModuleTest, TheStoredFormHoldsEveryKindInRangeAndTheRemapVisitsTheSixVolumes)
{
    const TriggerModule fresh(kMemParticles);
    EXPECT_FALSE(fresh.enabled);
    EXPECT_EQ(TriggerModule::kTriggerKill, fresh.inside);
    EXPECT_EQ(TriggerModule::kTriggerIgnore, fresh.outside);
    EXPECT_EQ(TriggerModule::kTriggerIgnore, fresh.enter);
    EXPECT_EQ(TriggerModule::kTriggerIgnore, fresh.exit);
    EXPECT_EQ(1.0f, fresh.radiusScale);
    for (const PPtr<Component>& shape : fresh.collisionShapes)
        EXPECT_EQ(0, shape.GetInstanceID());

    TypeTree tree;
    TriggerModule& module = trigger();
    GenerateTypeTreeOf(module, tree);
    const char* const names[] = {"enabled",         "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4",
                                 "collisionShape5", "inside",          "outside",         "enter",           "exit",            "radiusScale"};
    const char* const types[] = {"bool",
                                 "PPtr<Component>",
                                 "PPtr<Component>",
                                 "PPtr<Component>",
                                 "PPtr<Component>",
                                 "PPtr<Component>",
                                 "PPtr<Component>",
                                 "int",
                                 "int",
                                 "int",
                                 "int",
                                 "float"};
    ExpectTreeChildren(tree.Root(), names, types, 12);
    EXPECT_NE(0u, tree.Root().FindChild("enabled").GetNode().m_MetaFlag & kMetaFlagAlignBytes);

    // Out-of-range values as a writer holding them stores them come back in range from both reads;
    // the write itself brings the writer's values into range after writing them.
    struct Case
    {
        int32_t stored;
        int32_t read;
    };
    const Case actions[] = {{5, 2}, {-1, 0}, {2, 2}, {1, 1}};
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        TriggerModule stored(kMemParticles);
        stored.enabled = true;
        for (int k = 0; k < TriggerModule::kShapeCount; ++k)
            stored.collisionShapes[k].SetInstanceID(2 * k + 2);
        stored.inside = actions[0].stored;
        stored.outside = actions[1].stored;
        stored.enter = actions[2].stored;
        stored.exit = actions[3].stored;
        stored.radiusScale = 0.0f;
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored, flags);
        EXPECT_EQ(2, stored.inside);
        EXPECT_EQ(0.0001f, stored.radiusScale);
        // 4 for the switch, 12 per reference, four ints, a float.
        EXPECT_EQ(4u + 6u * 12u + 16u + 4u, bytes.size());

        TriggerModule streamed(kMemParticles);
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        TriggerModule safe(kMemParticles);
        SafeReadStored(safe, tree, bytes, flags);
        for (const TriggerModule* read : {&streamed, &safe})
        {
            EXPECT_TRUE(read->enabled);
            EXPECT_EQ(actions[0].read, read->inside);
            EXPECT_EQ(actions[1].read, read->outside);
            EXPECT_EQ(actions[2].read, read->enter);
            EXPECT_EQ(actions[3].read, read->exit);
            EXPECT_EQ(0.0001f, read->radiusScale);
            for (int k = 0; k < TriggerModule::kShapeCount; ++k)
                EXPECT_EQ(2 * k + 2, read->collisionShapes[k].GetInstanceID());
        }
    }

    // The remapping pass hands the six references over in order and clamps afterwards; the reset
    // leaves the references alone.
    ParticleTestRenumber renumber;
    for (int k = 0; k < TriggerModule::kShapeCount; ++k)
        module.collisionShapes[k].SetInstanceID(10 + k);
    module.exit = 9;
    module.radiusScale = -3.0f;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&renumber);
    TransferRoot(remap, module);
    EXPECT_EQ((std::vector<int32_t>{10, 11, 12, 13, 14, 15}), renumber.seen);
    EXPECT_EQ(1015, module.collisionShapes[5].GetInstanceID());
    EXPECT_EQ(2, module.exit);
    EXPECT_EQ(0.0001f, module.radiusScale);
    module.Reset();
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(TriggerModule::kTriggerKill, module.inside);
    EXPECT_EQ(TriggerModule::kTriggerIgnore, module.exit);
    EXPECT_EQ(1.0f, module.radiusScale);
    EXPECT_EQ(1010, module.collisionShapes[0].GetInstanceID());
}

TEST_F(TriggerModuleTest, TheSwitchAndTheRadiusScaleAreAnimated)
{
    const TriggerModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("TriggerModule.enabled"), entries[0].key);
    EXPECT_EQ(ParticleBoolPropertyType(), entries[0].valueType);
    EXPECT_EQ(ParticlePropertyKey("TriggerModule.radiusScale"), entries[1].key);
    EXPECT_EQ(ParticleFloatPropertyType(), entries[1].valueType);
    EXPECT_EQ(1u, entries[1].index);

    const struct
    {
        float written;
        float enabled;
    } switches[] = {{0.0005f, 0.0f}, {-0.0005f, 0.0f}, {0.002f, 1.0f}, {-0.002f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& s : switches)
    {
        bindings.SetFloatValue(*system, 0, s.written);
        EXPECT_EQ(s.enabled, bindings.GetFloatValue(*system, 0)) << s.written;
    }
    const struct
    {
        float written;
        float stored;
    } scales[] = {{2.5f, 2.5f}, {0.0f, 0.0001f}, {-4.0f, 0.0001f}, {0.00005f, 0.0001f}, {0.0001f, 0.0001f}};
    for (const auto& s : scales)
    {
        bindings.SetFloatValue(*system, 1, s.written);
        EXPECT_EQ(s.stored, trigger().radiusScale) << s.written;
        EXPECT_EQ(s.stored, bindings.GetFloatValue(*system, 1)) << s.written;
    }
    // Beyond the table: 0, and nothing written.
    trigger().radiusScale = 3.0f;
    bindings.SetFloatValue(*system, 2, 9.0f);
    EXPECT_EQ(0.0f, bindings.GetFloatValue(*system, 2));
    EXPECT_EQ(3.0f, trigger().radiusScale);
}

// ---- the stage ---------------------------------------------------------------------------------------

TEST_F(TriggerModuleTest, WithEveryActionIgnoredTheStageOnlyEmptiesTheInsideAndOutsideLists)
{
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(5.0f, 0.0f, 0.0f)}});
    SetActions(0, 0, 0, 0);
    store().SetTriggerBits(true);
    ParticleStore::SetBit(store().triggerBits, 1, true);
    for (int list = 0; list < 4; ++list)
        store().triggerLists[list].push_back(uint32_t(list));

    RunStage();
    EXPECT_TRUE(List(store(), 0).empty());
    EXPECT_TRUE(List(store(), 1).empty());
    EXPECT_EQ(Indices{2}, List(store(), 2));
    EXPECT_EQ(Indices{3}, List(store(), 3));
    EXPECT_TRUE(store().hasTriggerBits);
    EXPECT_EQ(Indices{1}, FlaggedParticles(store()));
    EXPECT_TRUE(Killed(store()).empty());
}

TEST_F(TriggerModuleTest, TheDefaultKillsEveryParticleWhoseSweptSphereTouchesAVolume)
{
    trigger().collisionShapes[2] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(TriggerModule::kTriggerKill, trigger().inside);
    FillStore(store(), {
                           {Vector3f(0.0f, 0.0f, 0.0f)},                                  // at rest inside
                           {Vector3f(5.0f, 0.0f, 0.0f)},                                  // far outside
                           {Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(-40.0f, 0.0f, 0.0f)},    // crossed it during the step
                           {Vector3f(6.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f)},      // moved on beside it
                           {Vector3f(0.9f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f}, // its radius reaches in
                           {Vector3f(0.0f, 3.0f, 0.0f)},                                  // outside, in the last group
                       });
    RunStage();
    EXPECT_EQ((Indices{0, 2, 4}), Killed(store()));
    EXPECT_EQ(10.0f, store().ageFraction[1]);
    EXPECT_EQ(10.0f, store().ageFraction[3]);
    // Only the inside action: no history is kept, no list filled.
    EXPECT_FALSE(store().hasTriggerBits);
    for (int list = 0; list < 4; ++list)
        EXPECT_TRUE(List(store(), list).empty());

    // The test radius is size x radiusScale x 0.5; the speed modifier plays no part in the move.
    FillStore(store(), {{Vector3f(0.9f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f},
                        {Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(-40.0f, 0.0f, 0.0f)}});
    store().EnsureSpeedModifier();
    store().speedModifier[1] = 0.0f;
    trigger().radiusScale = 0.1f;
    RunStage();
    EXPECT_EQ(Indices{1}, Killed(store()));

    // The size after the size stages counts when the store keeps one, the largest axis with 3D sizes.
    FillStore(store(), {{Vector3f(0.9f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f}, {Vector3f(0.0f, 0.9f, 0.0f)}});
    trigger().radiusScale = 1.0f;
    store().EnsureSizeMultiplier();
    store().Ensure3DSize();
    store().sizeMultiplier[0][0] = 0.1f;
    store().sizeMultiplier[1][0] = 0.1f;
    store().sizeMultiplier[2][0] = 0.1f;
    store().sizeMultiplier[0][1] = 0.1f;
    store().sizeMultiplier[1][1] = 1.0f;
    store().sizeMultiplier[2][1] = 0.1f;
    RunStage();
    EXPECT_EQ(Indices{1}, Killed(store()));
}

TEST_F(TriggerModuleTest, CallbacksRecordTheParticlesOfTheRangeInsideOutsideEnteringAndLeaving)
{
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    SetActions(2, 2, 2, 2);
    // Particle 0 lies before the range: it is neither tested nor recorded.
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)},
                        {Vector3f(0.0f, 0.0f, 0.0f)},
                        {Vector3f(5.0f, 0.0f, 0.0f)},
                        {Vector3f(0.1f, 0.0f, 0.0f)},
                        {Vector3f(0.0f, 5.0f, 0.0f)}});
    RunStage(1);
    EXPECT_EQ((Indices{1, 3}), List(store(), 0));
    EXPECT_EQ((Indices{2, 4}), List(store(), 1));
    EXPECT_EQ((Indices{1, 3}), List(store(), 2));
    EXPECT_TRUE(List(store(), 3).empty());
    EXPECT_EQ((Indices{1, 3}), FlaggedParticles(store()));
    EXPECT_TRUE(Killed(store()).empty());

    // Particle 3 leaves, particle 4 enters. The enter and exit lists are the message step's to
    // empty; here they are emptied by hand.
    store().triggerLists[2].clear();
    store().position[0][3] = 5.0f;
    store().position[1][4] = 0.0f;
    RunStage(1);
    EXPECT_EQ((Indices{1, 4}), List(store(), 0));
    EXPECT_EQ((Indices{2, 3}), List(store(), 1));
    EXPECT_EQ(Indices{4}, List(store(), 2));
    EXPECT_EQ(Indices{3}, List(store(), 3));
    EXPECT_EQ((Indices{1, 4}), FlaggedParticles(store()));
}

TEST_F(TriggerModuleTest, KillsOnEnteringOnLeavingAndOutside)
{
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    const std::vector<TrigTestParticle> particles = {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(5.0f, 0.0f, 0.0f)}};

    // Enter kill with inside ignore: a particle already inside at the first test is killed then.
    SetActions(0, 0, 1, 0);
    FillStore(store(), particles);
    RunStage();
    EXPECT_EQ(Indices{0}, Killed(store()));
    EXPECT_FALSE(store().hasTriggerBits);

    // Outside kill.
    SetActions(0, 1, 0, 0);
    FillStore(store(), particles);
    RunStage();
    EXPECT_EQ(Indices{1}, Killed(store()));

    // Exit kill keeps the history: the particle that was inside and has left is killed, the one
    // that was never inside is not.
    SetActions(0, 0, 0, 1);
    FillStore(store(), particles);
    RunStage();
    EXPECT_TRUE(Killed(store()).empty());
    EXPECT_EQ(Indices{0}, FlaggedParticles(store()));
    store().position[0][0] = 5.0f;
    RunStage();
    EXPECT_EQ(Indices{0}, Killed(store()));
    EXPECT_TRUE(FlaggedParticles(store()).empty());

    // Once no action needs the history, its bits are dropped.
    SetActions(1, 0, 0, 0);
    RunStage();
    EXPECT_FALSE(store().hasTriggerBits);
}

TEST_F(TriggerModuleTest, ADeactivatedVolumeStillCountsButTouchesNothingSoTheParticlesInsideLeave)
{
    BoxCollider& zone = NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    trigger().collisionShapes[0] = &zone;
    SetActions(0, 0, 0, 2);
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(5.0f, 0.0f, 0.0f)}, {Vector3f(0.2f, 0.0f, 0.0f)}});
    RunStage();
    EXPECT_EQ((Indices{0, 2}), FlaggedParticles(store()));
    EXPECT_TRUE(List(store(), 3).empty());

    zone.GetGameObject().SetActive(false);
    GetPhysicsManager().SyncTransforms();
    RunStage();
    EXPECT_EQ((Indices{0, 2}), List(store(), 3));
    EXPECT_TRUE(FlaggedParticles(store()).empty());
}

TEST_F(TriggerModuleTest, WhenNoVolumeResolvesEveryFlaggedParticleOfTheSystemLeaves)
{
    struct Case
    {
        int exit;
        Indices exitList;
        Indices killed;
    };
    const Case cases[] = {{2, {0, 2}, {}}, {1, {}, {0, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.exit);
        BoxCollider& zone = NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
        trigger().collisionShapes[0] = &zone;
        SetActions(0, 0, 0, c.exit);
        FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(5.0f, 0.0f, 0.0f)}, {Vector3f(0.2f, 0.0f, 0.0f)}});
        RunStage();
        ASSERT_EQ((Indices{0, 2}), FlaggedParticles(store()));

        // Destroyed: the reference finds nothing; particle 0 lies before the range and still leaves.
        DestroyGameObjectHierarchy(zone.GetGameObject());
        RunStage(1);
        EXPECT_EQ(c.exitList, List(store(), 3));
        EXPECT_EQ(c.killed, Killed(store()));
        EXPECT_TRUE(store().hasTriggerBits);
        EXPECT_TRUE(FlaggedParticles(store()).empty());
        store().triggerLists[3].clear();
    }
}

TEST_F(TriggerModuleTest, AReferenceCountsThroughTheFirstColliderOfItsGameObject)
{
    // A component of a game object without a collider, a reference to nothing and one to an id that
    // names no object give no volume: the inside kill finds nothing to kill.
    GameObject* bare = NewGameObject("Bare");
    TransformOf(*bare).SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    trigger().collisionShapes[0] = &TransformOf(*bare);
    trigger().collisionShapes[1].SetInstanceID(987654);
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(3.0f, 0.0f, 0.0f)}});
    RunStage();
    EXPECT_TRUE(Killed(store()).empty());

    // The transform of a game object with a collider stands for that collider. Any collider is a
    // volume, a body's too, wherever the body has taken it.
    BoxCollider& zone = NewVolume("Zone", Vector3f(3.0f, 0.0f, 0.0f));
    trigger().collisionShapes[4] = &TransformOf(zone);
    BoxCollider& moving = NewVolume("Moving", Vector3f(6.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), kParticleTestBoxDynamic);
    trigger().collisionShapes[2] = &moving;
    BoxCollider& held = NewVolume("Held", Vector3f(20.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), kParticleTestBoxKinematic);
    TransformOf(held).SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
    GetPhysicsManager().SyncTransforms();
    trigger().collisionShapes[3] = &held;
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(3.0f, 0.0f, 0.0f)}, {Vector3f(6.0f, 0.0f, 0.0f)},
                        {Vector3f(9.0f, 0.0f, 0.0f)}, {Vector3f(20.0f, 0.0f, 0.0f)}});
    RunStage();
    EXPECT_EQ((Indices{1, 2, 3}), Killed(store()));
}

TEST_F(TriggerModuleTest, OutsideWorldSimulationThePositionsAreTestedInTheWorld)
{
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(10.0f, 0.0f, 0.0f));
    TransformOf(*system).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    UpdateEmitterTransform(*system);
    const std::vector<TrigTestParticle> particles = {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(10.0f, 0.0f, 0.0f)}};

    system->GetSettings().moveWithTransform = kParticleSimulationLocal;
    FillStore(store(), particles);
    RunStage();
    EXPECT_EQ(Indices{0}, Killed(store()));

    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    FillStore(store(), particles);
    RunStage();
    EXPECT_EQ(Indices{1}, Killed(store()));
}

// ---- sub-emitters and the store -------------------------------------------------------------------

TEST_F(TriggerModuleTest, RecordsAndKillsFireTheTriggerSubEmittersOverTheParticlesLifeSoFar)
{
    // A child that emits a burst of two when asked, its particles' lifetime scaled by the time
    // the event hands over (the parent particle's age in seconds).
    ParticleSystem& child = *NewParticleSystem("Child", nullptr, false);
    child.GetSettings().moveWithTransform = kParticleSimulationWorld;
    StartSimulation(child, 11);
    InitialModule& initial = child.GetModules().initial;
    initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    EmissionModule& emission = child.GetModules().emission;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    emission.m_BurstCount = 1;
    emission.m_Bursts[0].Reset();
    emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);

    BoxCollider& zone = NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    trigger().collisionShapes[0] = &zone;
    // Ages 10 % and 40 % of a 2 s life.
    const std::vector<TrigTestParticle> particles = {{Vector3f(0.0f, 0.0f, 0.0f)},
                                                     {Vector3f(5.0f, 0.0f, 0.0f)},
                                                     {Vector3f(0.2f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.2f, 40.0f}};
    auto fire = [&](size_t from) {
        ParticleUpdateContext context;
        BuildUpdateContext(context, *system, kStep);
        ParticleSubEmitterEntry entry{uint32_t(kSubEmitterInheritLifetime), &child, nullptr};
        context.subEmittersOfKind[kSubEmitterTrigger] = &entry;
        context.subEmitterCountOfKind[kSubEmitterTrigger] = 1;
        const float steps[4] = {kStep, kStep, kStep, kStep};
        RunTriggerStage(context, store(), from, steps);
        context.subEmittersOfKind[kSubEmitterTrigger] = nullptr;
        context.subEmitterCountOfKind[kSubEmitterTrigger] = 0;
        DestroyUpdateContext(context);
    };
    const ParticleStore& born = child.GetStore();
    auto lifetimes = [&born]() {
        std::vector<float> result;
        for (size_t i = 0; i < born.GetParticleCount(); ++i)
            result.push_back(1.0f / born.invStartLifetime[i]);
        return result;
    };
    auto expectLifetimes = [&](const std::vector<float>& expected) {
        const std::vector<float> got = lifetimes();
        ASSERT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(expected[i], got[i], 1e-4f) << i;
    };

    // Recording: each particle inside fires at its age, at its position.
    SetActions(2, 0, 0, 0);
    FillStore(store(), particles);
    fire(0);
    expectLifetimes({1.0f, 1.0f, 4.0f, 4.0f});
    EXPECT_NEAR(0.2f, born.position[0][3], 1e-3f);
    // Killing: the age is the end of the life.
    child.GetStore().Resize(0);
    SetActions(1, 0, 0, 0);
    FillStore(store(), particles);
    fire(0);
    expectLifetimes({10.0f, 10.0f, 10.0f, 10.0f});

    // The particles that leave because no volume is left fire nothing.
    child.GetStore().Resize(0);
    SetActions(0, 0, 0, 2);
    FillStore(store(), particles);
    fire(0);
    ASSERT_EQ((Indices{0, 2}), FlaggedParticles(store()));
    DestroyGameObjectHierarchy(zone.GetGameObject());
    fire(0);
    EXPECT_EQ((Indices{0, 2}), List(store(), 3));
    EXPECT_EQ(0u, born.GetParticleCount());
}

TEST_F(TriggerModuleTest, TheInsideStateMovesWithAParticleIntoTheSlotOfADeadOne)
{
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    SetActions(0, 0, 0, 2);
    FillStore(store(), {{Vector3f(5.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 5.0f, 0.0f)}, {Vector3f(0.0f, 0.0f, 0.0f)}});
    RunStage();
    ASSERT_EQ(Indices{2}, FlaggedParticles(store()));

    // Particle 0 dies: the last one, inside, takes its slot and its bit.
    ParticleUpdateContext context;
    BuildUpdateContext(context, *system, kStep);
    size_t count = store().GetParticleCount();
    store().KillParticle(context, 0, count);
    store().Resize(count);
    DestroyUpdateContext(context);
    EXPECT_EQ(Indices{0}, FlaggedParticles(store()));

    // It leaves: recorded under its new index.
    store().position[0][0] = 5.0f;
    RunStage();
    EXPECT_EQ(Indices{0}, List(store(), 3));
}

// ---- the message step --------------------------------------------------------------------------------

TEST_F(TriggerModuleTest, OnParticleTriggerIsSentAfterEveryUpdateThenTheAgesAreHeldAndTheListsEmptied)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(ParticleSystem), kOnParticleTriggerMessage, &RecordTriggerMessage, nullptr);
    table.CheckParameterTypes();
    s_Messages = TrigMessageLog();

    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    SetActions(2, 0, 0, 0);
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 5.0f, 0.0f)}});
    system->UpdateNow(kStep, 0);
    EXPECT_EQ(1, s_Messages.count);
    EXPECT_EQ((std::vector<size_t>{1}), s_Messages.insideSeen);
    for (int list = 0; list < 4; ++list)
        EXPECT_TRUE(List(store(), list).empty());

    // Also with nothing in the lists, and with no particle left.
    store().Resize(0);
    system->UpdateNow(kStep, 0);
    system->UpdateNow(kStep, 0);
    EXPECT_EQ(3, s_Messages.count);
    EXPECT_EQ(3, s_Messages.destructionForbidden);
    EXPECT_EQ((std::vector<size_t>{1, 0, 0}), s_Messages.insideSeen);

    // The message step holds the ages a script may have raised at the end of the life; a system
    // whose module is off gets no message.
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 5.0f, 0.0f)}});
    store().ageFraction[0] = 100.0f;
    store().ageFraction[1] = 250.0f;
    SendParticleTriggerMessages(*system);
    EXPECT_EQ(100.0f, store().ageFraction[0]);
    EXPECT_EQ(100.00001f, store().ageFraction[1]);
    trigger().enabled = false;
    store().triggerLists[2].push_back(0u);
    SendParticleTriggerMessages(*system);
    EXPECT_EQ(4, s_Messages.count);
    EXPECT_EQ(Indices{0}, List(store(), 2));

    table.RegisterHandler(TYPEOF(ParticleSystem), kOnParticleTriggerMessage, nullptr, nullptr);
    table.CheckParameterTypes();
}

TEST_F(TriggerModuleTest, TheStageRunsInTheFramesUpdateJobAndTheMessageFollowsIt)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(ParticleSystem), kOnParticleTriggerMessage, &RecordTriggerMessage, nullptr);
    table.CheckParameterTypes();
    s_Messages = TrigMessageLog();
    ParticleTimeScope time;

    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    SetActions(1, 2, 0, 0);
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 5.0f, 0.0f)}});
    system->AddToLiveList();
    time.Advance(0.02);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    ParticleSystem::SyncAllJobs();
    EXPECT_EQ(Indices{0}, Killed(store()));
    EXPECT_EQ(1, s_Messages.count);
    EXPECT_EQ(1, s_Messages.destructionForbidden);
    EXPECT_TRUE(List(store(), 1).empty());

    system->RemoveFromLiveList();
    table.RegisterHandler(TYPEOF(ParticleSystem), kOnParticleTriggerMessage, nullptr, nullptr);
    table.CheckParameterTypes();
}

TEST_F(TriggerModuleTest, AKilledParticleLeavesTheSystemAtTheNextStep)
{
    // Updates of one step each: the particle killed in the first is at the end of its life, and the
    // second step's ageing takes it past it.
    constexpr float kOneStep = 0.02f;
    trigger().collisionShapes[0] = &NewVolume("Zone", Vector3f(0.0f, 0.0f, 0.0f));
    FillStore(store(), {{Vector3f(0.0f, 0.0f, 0.0f)}, {Vector3f(0.0f, 5.0f, 0.0f)}});
    system->UpdateNow(kOneStep, 0);
    ASSERT_EQ(2u, store().GetParticleCount());
    EXPECT_EQ(100.0f, store().ageFraction[0]);
    system->UpdateNow(kOneStep, 0);
    ASSERT_EQ(1u, store().GetParticleCount());
    EXPECT_EQ(5.0f, store().position[1][0]);
}

}
