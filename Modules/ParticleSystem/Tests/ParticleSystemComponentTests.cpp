// The particle system component: its stored form in every transfer kind, what a read does to the
// playback state, the shared store's lifetime, the live list, the hierarchy hook, the awake rules,
// the reset and deactivation.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    using ParticleSystemTest = ParticleFixture;

    // The names of the root's direct children, in order.
    std::vector<std::string> CoreTopLevelNames(const TypeTree& tree)
    {
        // The walk goes from sibling to sibling and never down, so fields nested inside a child,
        // such as the parts of startDelay, do not appear in the list.
        std::vector<std::string> names;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            names.push_back(child.Name());
        return names;
    }

    // Settings and module values away from their defaults.
    void CoreChangeEverything(ParticleSystem& system, int32_t customTransformID)
    {
        PlaybackSettings& s = system.GetSettings();
        s.lengthInSec = 3.0f;
        s.simulationSpeed = 2.5f;
        s.stopAction = kParticleStopActionCallback;
        s.looping = false;
        // Prewarm without looping is a pair that CheckConsistency would undo by clearing prewarm.
        // CoreExpectChangedValues expects it back unchanged, so the round trips also show that a
        // read alone does not apply that rule.
        s.prewarm = true;
        s.playOnAwake = false;
        s.useUnscaledTime = true;
        s.autoRandomSeed = false;
        s.useRigidbodyForVelocity = false;
        // Reset sets the mode and the upper scalar. The lower scalar is written past it, directly
        // into the field, so RebuildOptimized has to come last to work from both 0.75 and 0.25.
        s.startDelay.Reset(kMinMaxCurveTwoScalars, 0.75f);
        s.startDelay.minScalar = 0.25f;
        s.startDelay.RebuildOptimized();
        s.moveWithTransform = kParticleSimulationCustom;
        // The reference is built from an instance id, not from a pointer, which lets the reset
        // test pass 0 for no transform at all.
        s.moveWithCustomTransform = PPtr<Transform>(customTransformID);
        s.scalingMode = kParticleScalingHierarchy;
        s.randomSeed = 12345;
        ParticleModuleBlock& m = system.GetModules();
        m.initial.maxNumParticles = 500;
        m.shape.enabled = false;
        m.noise.enabled = true;
        m.trail.enabled = true;
        m.customData.enabled = true;
    }

    void CoreExpectChangedValues(const ParticleSystem& system, int32_t customTransformID)
    {
        const PlaybackSettings& s = system.GetSettings();
        EXPECT_EQ(3.0f, s.lengthInSec);
        EXPECT_EQ(2.5f, s.simulationSpeed);
        // The stop action, the simulation space and the scaling mode are compared with plain
        // numbers although they were set through enum names. Those numbers are what gets stored,
        // so renumbering an enum fails here instead of silently changing the meaning of stored
        // data.
        EXPECT_EQ(3, s.stopAction);
        EXPECT_FALSE(s.looping);
        EXPECT_TRUE(s.prewarm);
        EXPECT_FALSE(s.playOnAwake);
        EXPECT_TRUE(s.useUnscaledTime);
        EXPECT_FALSE(s.autoRandomSeed);
        EXPECT_FALSE(s.useRigidbodyForVelocity);
        EXPECT_EQ(kMinMaxCurveTwoScalars, s.startDelay.GetMode());
        EXPECT_EQ(0.75f, s.startDelay.scalar);
        EXPECT_EQ(0.25f, s.startDelay.minScalar);
        EXPECT_EQ(2, s.moveWithTransform);
        EXPECT_EQ(customTransformID, s.moveWithCustomTransform.GetInstanceID());
        EXPECT_EQ(0, s.scalingMode);
        EXPECT_EQ(12345u, s.randomSeed);
        const ParticleModuleBlock& m = system.GetModules();
        EXPECT_EQ(500, m.initial.maxNumParticles);
        EXPECT_FALSE(m.shape.enabled);
        // CoreChangeEverything does not touch emission and lights. Checking them shows that a read
        // puts the enabled flags on the right modules and does not spill one into a neighbour.
        EXPECT_TRUE(m.emission.enabled);
        EXPECT_TRUE(m.noise.enabled);
        EXPECT_TRUE(m.trail.enabled);
        EXPECT_TRUE(m.customData.enabled);
        EXPECT_FALSE(m.lights.enabled);
    }

    // Remaps one instance id to another.
    class CoreRemapFunctor : public GenerateIDFunctor
    {
    public:
        CoreRemapFunctor(int32_t from, int32_t to) : m_From(from), m_To(to) {}
        // An id other than m_From is handed back as it came, so a pass that meets further
        // references, such as the one to the game object, leaves them alone. The id is recorded
        // before the comparison, which makes seen a full list of what the transfer offered.
        int32_t operator()(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id == m_From ? m_To : id;
        }
        std::vector<int32_t> seen;

    private:
        int32_t m_From, m_To;
    };

    // A particle system as older data stores it: the settings of the version's layout (the old
    // field name "speed" among them) and no module nodes.
    struct CoreStoredSystem
    {
        // The version and the four values equal those of a freshly reset component. Reading an
        // unchanged instance into a new system therefore changes none of these settings, which the
        // first row of the renderer dirty test depends on.
        int version = 5;
        float lengthInSec = 5.0f;
        float speed = 1.0f;
        bool useOldSpeedName = false;
        int32_t scalingMode = 1;
        int32_t moveWithTransform = 0;

        static const char* GetTypeString() { return "ParticleSystem"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(lengthInSec, "lengthInSec");
            // Only the field's name switches, not its place or type, so a read that finds the
            // value under "speed" can only have done so by handling the old name.
            t.Transfer(speed, useOldSpeedName ? "speed" : "simulationSpeed");
            t.Transfer(moveWithTransform, "moveWithTransform");
            t.Transfer(scalingMode, "scalingMode");
        }
    };

    void CoreReadStored(CoreStoredSystem& stored, ParticleSystem& system)
    {
        // The tree describes the bytes and the safe read goes by it. This is what lets a struct
        // with four fields load into a component that has many more; a streamed read, which has no
        // names to go by, could not do it.
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ParticleWriteStored(stored, "ParticleSystem", tree, bytes);
        ParticleSafeRead(system, tree, bytes);
    }
}

// ---- Stored form ---------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, TheStoredFormIsTheComponentTheSettingsAndTheModulesInListOrder)
{
    ParticleSystem* system = NewParticleSystem("Emitter");
    TypeTree tree;
    GenerateTypeTree(*system, tree, 0);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("ParticleSystem", tree.Root().Type());
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    // The order matters as much as the names. The streamed form is read without a tree, so
    // swapping two entries here would make data written earlier land in the wrong fields. The game
    // object reference comes first, then the settings from lengthInSec to randomSeed, then the
    // modules.
    const std::vector<std::string> expected = {
        "m_GameObject", "lengthInSec", "simulationSpeed", "stopAction", "looping", "prewarm", "playOnAwake", "useUnscaledTime",
        "autoRandomSeed", "useRigidbodyForVelocity", "startDelay", "moveWithTransform", "moveWithCustomTransform", "scalingMode",
        "randomSeed", "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule",
        "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule", "NoiseModule",
        "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule",
        "LightsModule", "TrailModule", "CustomDataModule"};
    EXPECT_EQ(expected, CoreTopLevelNames(tree));
    // A sample of the stored type names, one or more for each sort of field. Enum settings are
    // stored as int, and so is randomSeed, although the tests compare it as an unsigned number.
    const struct
    {
        const char* name;
        const char* type;
    } types[] = {{"lengthInSec", "float"},     {"stopAction", "int"},         {"looping", "bool"},
                 {"startDelay", "MinMaxCurve"}, {"moveWithTransform", "int"}, {"moveWithCustomTransform", "PPtr<Transform>"},
                 {"scalingMode", "int"},        {"randomSeed", "int"},         {"TrailModule", "TrailModule"}};
    for (const auto& row : types)
    {
        TypeTreeIterator node = tree.Root().FindChild(row.name);
        // This has to be an ASSERT: a missing node must end the test before Type() is asked of a
        // null iterator.
        ASSERT_FALSE(node.IsNull()) << row.name;
        EXPECT_STREQ(row.type, node.Type()) << row.name;
    }
    // The six switches are followed by alignment, as are the delay and the simulation space.
    EXPECT_NE(0u, tree.Root().FindChild("useRigidbodyForVelocity").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    // The flag stands on the node that the padding follows, not on the one after it. A read
    // through the tree depends on it to skip the padding bytes; without it the fields behind would
    // be read from the wrong position.
    EXPECT_NE(0u, tree.Root().FindChild("startDelay").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_NE(0u, tree.Root().FindChild("moveWithTransform").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
}

TEST_F(ParticleSystemTest, EveryTransferKindCarriesTheSettingsAndModules)
{
    ParticleSystem* source = NewParticleSystem("Source");
    Transform& custom = TransformOf(*NewGameObject("Space"));
    CoreChangeEverything(*source, custom.GetInstanceID());

    // Streamed, then through the system's own tree.
    dynamic_array<uint8_t> bytes = ParticleWriteStreamed(*source);
    // Each read goes into a system of its own that still has its defaults, so the changed values
    // can only have come from the bytes.
    ParticleSystem* streamed = NewParticleSystem("Streamed");
    ParticleReadStreamed(*streamed, bytes);
    CoreExpectChangedValues(*streamed, custom.GetInstanceID());

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    ParticleSystem* safe = NewParticleSystem("Safe");
    // These are the same bytes the streamed read used, now read through a tree generated
    // separately. The two must agree exactly: a node too many, missing or out of order would shift
    // the fields that follow it.
    ParticleSafeRead(*safe, tree, bytes);
    CoreExpectChangedValues(*safe, custom.GetInstanceID());

    // The remapping pass reaches the custom simulation space, and writes back only when asked.
    for (bool writeBack : {false, true})
    {
        // The pass without write-back has to run first. The functor answers 4242 both times, but
        // only the second pass stores it, and after that the custom transform's id is gone from
        // the settings and the search in seen could not find it.
        CoreRemapFunctor remap(custom.GetInstanceID(), 4242);
        PPtrRemapTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&remap);
        safe->TransferRemapPPtrs(transfer);
        EXPECT_NE(remap.seen.end(), std::find(remap.seen.begin(), remap.seen.end(), custom.GetInstanceID()));
        EXPECT_EQ(writeBack ? 4242 : custom.GetInstanceID(), safe->GetSettings().moveWithCustomTransform.GetInstanceID());
    }
    // The run-time state is not stored: a read leaves playback where it was.
    EXPECT_TRUE(safe->GetState().needRestart);
    EXPECT_TRUE(safe->GetState().proceduralBroken);
}

TEST_F(ParticleSystemTest, TheOldNameSpeedLoadsIntoTheSimulationSpeed)
{
    ParticleSystem* system = NewParticleSystem("Old");
    CoreStoredSystem stored;
    stored.useOldSpeedName = true;
    stored.speed = 3.5f;
    CoreReadStored(stored, *system);
    EXPECT_EQ(3.5f, system->GetSettings().simulationSpeed);
    // Out of range, the old field is clamped as the new one is.
    stored.speed = 500.0f;
    // This reads into the same system again, which still holds 3.5 from the first read. The 100
    // expected next is thus the clamped 500 and neither a leftover nor the default of 1.
    CoreReadStored(stored, *system);
    EXPECT_EQ(100.0f, system->GetSettings().simulationSpeed);
}

TEST_F(ParticleSystemTest, AReadThatChangesTheSimulationSpaceOrScalingMarksTheRendererDirty)
{
    struct Case
    {
        int32_t scalingMode;
        int32_t moveWithTransform;
        bool dirtyBefore;
        bool dirtyAfter;
    };
    // A new system has scaling mode 1 and simulation space 0. The second row therefore changes
    // only the scaling and the third only the space, so each is shown to raise the mark by itself.
    const Case cases[] = {
        {1, 0, false, false},  // the defaults again
        {2, 0, false, true},
        {1, 1, false, true},
        {1, 0, true, true},    // identical values do not clear an earlier mark
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scalingMode << " " << c.moveWithTransform << " " << c.dirtyBefore);
        ParticleSystem* system = NewParticleSystem("Dirty");
        // The mark is set before the read because the read may raise it but must not clear it. A
        // plain assignment of "did anything change" would fail the last row.
        system->GetState().rendererDirty = c.dirtyBefore;
        CoreStoredSystem stored;
        stored.scalingMode = c.scalingMode;
        stored.moveWithTransform = c.moveWithTransform;
        CoreReadStored(stored, *system);
        EXPECT_EQ(c.dirtyAfter, system->GetState().rendererDirty);
        // Unlike the renderer mark, this flag is expected in each row, also where the stored
        // values equal the current ones.
        EXPECT_TRUE(system->GetState().proceduralBroken);
    }
    // The streamed read follows the same rule.
    ParticleSystem* source = NewParticleSystem("Source");
    source->GetSettings().scalingMode = kParticleScalingShape;
    ParticleSystem* target = NewParticleSystem("Target");
    ParticleReadStreamed(*target, ParticleWriteStreamed(*source));
    EXPECT_TRUE(target->GetState().rendererDirty);
}

// ---- Lifetime ------------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, AStoreHeldByARenderJobOutlivesTheComponent)
{
    ParticleSystem* system = NewParticleSystem("Emitter");
    // Both addresses are taken while the component is alive; after the destruction the system
    // pointer must not be used to get at them.
    ParticleStore* store = &system->GetStore();
    ParticleModuleBlock* modules = &system->GetModules();
    store->Resize(8);
    modules->initial.maxNumParticles = 77;
    // After the destruction the count reads 1, so the user added here is what keeps the store and
    // the module block from being freed along with the component.
    store->userCount.fetch_add(1);  // a render job reads the store

    EXPECT_TRUE(DestroyObjectChecked(system, true));
    // Still the job's to use: the count is its own, store and block are alive (the component's
    // deactivation emptied the store).
    EXPECT_EQ(1, store->userCount.load());
    // The store has to be sized again before it is written: index 7 exists only with at least
    // eight particles, and the deactivation has brought the count down to zero.
    store->Resize(8);
    store->position[0][7] = 1.0f;
    EXPECT_EQ(1.0f, store->position[0][7]);
    // The 77 was written before the component went away, so finding it shows that the block was
    // neither replaced nor reset on the way.
    EXPECT_EQ(77, modules->initial.maxNumParticles);
    // The job's end frees both (the sanitizer build sees a second free or a leak).
    ReleaseParticleStoreUser(store, modules);
}

TEST_F(ParticleSystemTest, RemovalFromTheLiveListMovesTheLastSystemIn)
{
    ParticleSystemManager& manager = GetParticleSystemManager();
    // The manager is shared by the whole process, so sizes and positions are measured from what
    // the list held at the start and not from zero.
    const size_t before = manager.live.size();
    ParticleSystem* a = NewParticleSystem("A");
    ParticleSystem* b = NewParticleSystem("B");
    ParticleSystem* c = NewParticleSystem("C");
    a->AddToLiveList();
    b->AddToLiveList();
    c->AddToLiveList();
    c->AddToLiveList();  // listed once
    ASSERT_EQ(before + 3, manager.live.size());
    // Each system keeps its own position in the list. With an empty list at the start, A has 0, B
    // has 1 and C has 2.
    EXPECT_EQ(int32_t(before) + 2, c->GetLiveIndex());

    // Removal fills the hole with the last entry instead of shifting the rest. C moves from
    // position 2 to 0 and its stored index must follow, B stays at 1, and A gets -1, the value for
    // not listed. A stale index in C would make its own later removal take out the wrong system.
    a->RemoveFromLiveList();
    EXPECT_EQ(-1, a->GetLiveIndex());
    ASSERT_EQ(before + 2, manager.live.size());
    EXPECT_EQ(c, manager.live[before]);
    EXPECT_EQ(int32_t(before), c->GetLiveIndex());
    EXPECT_EQ(b, manager.live[before + 1]);
    a->RemoveFromLiveList();  // not listed: nothing
    // The list is now C, B. Taking C out moves B to the front, and the next call removes B while
    // it is the last and only added entry, where there is nothing to move in.
    c->RemoveFromLiveList();
    b->RemoveFromLiveList();  // the last one
    EXPECT_EQ(before, manager.live.size());

    // A listed system that is destroyed leaves the list, also when it is deleted without being
    // deactivated first.
    b->AddToLiveList();
    EXPECT_TRUE(DestroyObjectChecked(b, true));
    EXPECT_EQ(before, manager.live.size());
    // This system is never attached to a game object, so no deactivation can take it off the list
    // and the deletion itself has to.
    ParticleSystem* loose = CreateObjectOfType<ParticleSystem>();
    loose->AddToLiveList();
    c->AddToLiveList();
    // The loose system sits in front of C, so its deletion must do the same swap as a normal
    // removal: C moves down by one and its index with it.
    DeleteEngineObject(loose);
    ASSERT_EQ(before + 1, manager.live.size());
    EXPECT_EQ(c, manager.live[before]);
    EXPECT_EQ(int32_t(before), c->GetLiveIndex());
    c->RemoveFromLiveList();
}

// ---- Hierarchy -----------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, ReparentingASystemWithInterestCopiesItsPlayOnAwakeDownTheSubtree)
{
    ParticleSystem* top = NewParticleSystem("Top");
    ParticleSystem* child = NewParticleSystem("Child", &TransformOf(*top));
    // An object without a particle system lies between the child and the grandchild. The copy has
    // to pass through it and not stop at the first level that has nothing to change.
    GameObject* plain = NewGameObject("Plain", &TransformOf(*child));
    ParticleSystem* grandchild = NewParticleSystem("Grandchild", &TransformOf(*plain));
    ParticleSystem* outside = NewParticleSystem("Outside");
    GameObject* root = NewGameObject("Root");

    top->GetSettings().playOnAwake = false;
    // Writing the setting on the top alone must not have reached the systems below. If these were
    // already false, the later checks for false would prove nothing.
    ASSERT_TRUE(child->GetSettings().playOnAwake && grandchild->GetSettings().playOnAwake);
    // Playing on awake switched the interest on.
    top->SetTransformInterest(false);

    // Without interest (not playing), nothing is copied.
    ASSERT_TRUE(SetParent(TransformOf(*top), &TransformOf(*root), kLocalPositionStays));
    EXPECT_TRUE(child->GetSettings().playOnAwake);

    top->SetTransformInterest(true);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::GetSystemInterested(TransformOf(*top).GetTransformAccess(), ParticleSystem::GetHierarchyChangeSystem()));
    // Moving to no parent counts as a hierarchy change just as moving under the root does. The
    // values are checked right after the call, so the hook must have run by the time SetParent
    // returns.
    ASSERT_TRUE(SetParent(TransformOf(*top), nullptr, kLocalPositionStays));
    EXPECT_FALSE(child->GetSettings().playOnAwake);
    EXPECT_FALSE(grandchild->GetSettings().playOnAwake);
    EXPECT_TRUE(outside->GetSettings().playOnAwake);

    // Switched off again, a new value stays below.
    top->SetTransformInterest(false);
    // The systems below still hold false from the earlier copy. If the hook were still active,
    // this true would reach the child and the last check would fail.
    top->GetSettings().playOnAwake = true;
    ASSERT_TRUE(SetParent(TransformOf(*top), &TransformOf(*root), kLocalPositionStays));
    EXPECT_FALSE(child->GetSettings().playOnAwake);
}

// ---- Awake, reset, deactivation ------------------------------------------------------------------

TEST_F(ParticleSystemTest, AwakeListsASystemHoldingParticlesUnlessTheModeOrTheObjectSaysOtherwise)
{
    struct Case
    {
        AwakeFromLoadMode mode;
        bool active;
        size_t particles;
        bool listed;
    };
    const Case cases[] = {
        {kDidLoadFromDisk, true, 5, true},
        {kActivateAwakeFromLoad, true, 5, true},
        {kDidLoadFromDisk, true, 0, false},        // stopped and empty
        {AwakeFromLoadMode(16), true, 5, false},   // starts nothing
        {kDefaultAwakeFromLoad, true, 5, false},
        {kDidLoadFromDisk, false, 5, false},       // inactive game object
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.active << " " << c.particles);
        GameObject* go = NewGameObject("Awake", nullptr, c.active);
        // The helper awakes the system once by itself. The default mode lists nothing, as the
        // fifth row shows, and with play on awake off the system stays stopped, so the listing
        // seen below comes from the second awake.
        ParticleSystem* system = AddParticleSystem(*go, kDefaultAwakeFromLoad, false);
        system->GetStore().Resize(c.particles);
        // These three values are markers. An awake that does its full work puts them back to 0,
        // false and false; one that stops early leaves them standing.
        system->GetState().maxSize = 4.0f;
        system->GetState().proceduralBroken = true;
        system->GetState().script3DSize = true;
        system->AwakeAfterLoad(c.mode);
        EXPECT_EQ(c.listed, system->GetLiveIndex() != -1);
        // Being awoken and being listed are different things. In the third row the system is
        // active and loaded from disk but has no particles: its markers are cleared, yet it does
        // not join the list.
        const bool awoken = c.active && (c.mode == kDidLoadFromDisk || c.mode == kActivateAwakeFromLoad);
        EXPECT_EQ(awoken ? 0.0f : 4.0f, system->GetState().maxSize);
        EXPECT_EQ(!awoken, system->GetState().proceduralBroken);
        EXPECT_EQ(!awoken, system->GetState().script3DSize);
        system->RemoveFromLiveList();
    }
    // A playing system joins without particles.
    ParticleSystem* playing = AddParticleSystem(*NewGameObject("Playing"));
    // The store is empty here, as in the third row, with the same mode. The play state is what
    // makes the difference.
    playing->GetState().playState = kParticlePlaying;
    playing->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_NE(-1, playing->GetLiveIndex());
    playing->RemoveFromLiveList();
}

TEST_F(ParticleSystemTest, TheResetGivesDefaultsAndANewSeedFromTheManager)
{
    ParticleSystem* system = NewParticleSystem("Reset");
    CoreChangeEverything(*system, 0);
    ParticleSystemManager& manager = GetParticleSystemManager();
    uint32_t expected[4];
    // The prediction steps a copy, so the manager's own sequence does not advance before the reset
    // draws from it. The copy must be taken after NewParticleSystem, because creating a system
    // also calls ResetWithContext and uses up a value.
    std::memcpy(expected, manager.random, sizeof expected);
    const uint32_t nextSeed = StepParticleXorshift(expected);

    system->ResetWithContext();
    const PlaybackSettings& s = system->GetSettings();
    EXPECT_EQ(nextSeed, s.randomSeed);
    EXPECT_EQ(5.0f, s.lengthInSec);
    EXPECT_EQ(1.0f, s.simulationSpeed);
    EXPECT_TRUE(s.autoRandomSeed && s.looping && s.playOnAwake && s.useRigidbodyForVelocity);
    EXPECT_FALSE(s.prewarm || s.useUnscaledTime);
    EXPECT_EQ(0, s.stopAction);
    EXPECT_EQ(0, s.moveWithTransform);
    EXPECT_EQ(1, s.scalingMode);
    EXPECT_EQ(0, s.moveWithCustomTransform.GetInstanceID());
    EXPECT_EQ(kMinMaxCurveScalar, s.startDelay.GetMode());
    EXPECT_EQ(0.0f, s.startDelay.scalar);
    EXPECT_EQ(1000, system->GetModules().initial.maxNumParticles);
    EXPECT_TRUE(system->GetModules().shape.enabled);
    EXPECT_FALSE(system->GetModules().noise.enabled);
}

TEST(ParticleSystemManager, TheRandomIsAnXorshiftSeededFromTheSeconds)
{
    ParticleSystemManager manager(kMemParticles, 1);
    EXPECT_EQ(1u, manager.random[0]);
    // Each state word is the one before it times 1812433253 plus 1, wrapping at 32 bits. With the
    // seed 1 the second word is 1812433253 + 1 = 1812433254.
    EXPECT_EQ(1812433254u, manager.random[1]);
    EXPECT_EQ(manager.random[1] * 1812433253u + 1u, manager.random[2]);
    EXPECT_EQ(manager.random[2] * 1812433253u + 1u, manager.random[3]);
    EXPECT_EQ(32u, manager.live.capacity());
    // The first and last words are taken before the call, which changes the state. With x = 1, t
    // is 1 ^ 2048 = 2049 and t >> 8 is 8, so the expected result is w ^ (w >> 19) ^ 2057.
    const uint32_t x = 1, w = manager.random[3];
    const uint32_t t = x ^ (x << 11);
    EXPECT_EQ(w ^ (w >> 19) ^ t ^ (t >> 8), manager.NextRandom());
}

TEST_F(ParticleSystemTest, DeactivationStopsClearsAndLeavesTheList)
{
    ParticleSystem* system = NewParticleSystem("Deactivated");
    system->GetStore().Resize(6);
    system->GetStore().triggerLists[2].push_back(1);
    system->GetState().emissionRecords.push_back(ParticleEmissionRecord{});
    // A new system starts with this flag on. It is switched off so that finding it on afterwards
    // can be credited to the deactivation.
    system->GetState().needRestart = false;
    system->GetState().playState = kParticlePlaying;
    system->AddToLiveList();
    system->SetTransformInterest(true);

    // Nothing but the game object's switch is used. The component must stop, clear its store and
    // records, leave the list and give up its interest within this call.
    system->GetGameObject().SetActive(false);
    const PlaybackState& state = system->GetState();
    EXPECT_TRUE(state.needRestart);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_EQ(kParticleStopped, state.playState);
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    EXPECT_TRUE(system->GetStore().triggerLists[2].empty());
    EXPECT_TRUE(state.emissionRecords.empty());
    EXPECT_EQ(-1, system->GetLiveIndex());
    EXPECT_FALSE(TransformHierarchyChangeDispatch::GetSystemInterested(TransformOf(*system).GetTransformAccess(), ParticleSystem::GetHierarchyChangeSystem()));
}

TEST_F(ParticleSystemTest, TheConsistencyCheckAppliesTheSettingsRules)
{
    ParticleSystem* system = NewParticleSystem("Checked");
    PlaybackSettings& s = system->GetSettings();
    // The reference points into the system, so these writes are what the check sees. Prewarm needs
    // looping and is dropped, a length of -3 is raised to the small positive limit 0.0001, and a
    // stop action of 9 is brought down to the highest value, 3.
    s.looping = false;
    s.prewarm = true;
    s.lengthInSec = -3.0f;
    s.stopAction = 9;
    system->CheckConsistency();
    EXPECT_FALSE(s.prewarm);
    EXPECT_EQ(0.0001f, s.lengthInSec);
    EXPECT_EQ(3, s.stopAction);
}

TEST_F(ParticleSystemTest, ANewSystemStartsStoppedWithIdentityFramesAndNoParticles)
{
    // Play on awake is off, since otherwise the awake inside the helper would start the system and
    // hide the state it begins with.
    ParticleSystem* system = NewParticleSystem("New", nullptr, false);
    const PlaybackState& state = system->GetState();
    EXPECT_EQ(kParticleStopped, state.playState);
    EXPECT_TRUE(state.needRestart && state.supportsProcedural && state.firstUpdate);
    EXPECT_FALSE(state.stopEmitting || state.rendererDirty || state.culled);
    EXPECT_TRUE(state.simulationMatrix.IsIdentity());
    EXPECT_TRUE(state.worldToSimulation.IsIdentity());
    // A w of 1 belongs to the identity rotation and scales start at 1, not 0. One component of
    // each vector is sampled, a different one each time.
    EXPECT_EQ(1.0f, state.emitterRotation.w);
    EXPECT_EQ(1.0f, state.shapeScale.y);
    EXPECT_EQ(1.0f, state.emitterScale.z);
    EXPECT_EQ(0.0f, state.emitterVelocity.x);
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    EXPECT_EQ(-1, system->GetLiveIndex());
    EXPECT_EQ(0, system->collisionBudget);
}
