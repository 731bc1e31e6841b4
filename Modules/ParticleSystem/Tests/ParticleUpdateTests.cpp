// The per-frame update: the player-loop steps, the update jobs and their synchronisation, the
// collision budget and forces, the renderer side's fences, and the engine module.
#include <atomic>
#include <optional>
#include <chrono>
#include <thread>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleUpdate.h"
#include "Modules/ParticleSystem/Core/ParticlesEngineModule.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/ParticleSystemModuleInterface.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace particle_update_tests
{

namespace
{
    // # per-frame update

    // A time manager in its slot on a clock the test advances, and gravity (0, -10, 0).
    class UpdateFixture : public ParticleFixture
    {
    protected:
        // Both scopes are optionals built here and not with the fixture, so that TearDown can end
        // them at a chosen moment, after the systems' jobs are done.
        void SetUp() override
        {
            m_Time.emplace();
            m_Physics.emplace(&m_Gravity);
        }

        void TearDown() override
        {
            // Pending jobs are completed before anything they could use goes away. The base
            // tear-down comes next, and the physics and time scopes last, in the reverse of the
            // order they were set up.
            ParticleSystem::SyncAllJobs();
            ParticleFixture::TearDown();
            m_Physics.reset();
            m_Time.reset();
        }

        // One frame of `seconds` of real time, scaled by the time scale.
        void NextFrame(float timeScale, double seconds = 0.02)
        {
            // The scale is set before the clock advances, so that the frame about to begin is the
            // one measured with it.
            m_Time->Time().SetTimeScale(timeScale);
            m_Time->Advance(seconds);
        }

        // A live system holding `count` particles at rest at the origin, half-way through a 1 s life.
        ParticleSystem* NewSystemWithParticles(const char* name, size_t count)
        {
            ParticleSystem* system = NewParticleSystem(name, nullptr, false);
            ParticleStore& store = system->GetStore();
            // The store is sized first, since the loop below writes the arrays by index up to
            // `count`.
            store.Resize(count);
            for (size_t i = 0; i < count; ++i)
            {
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Particle i stands at (i, i, i), so each has its own position. The velocity
                    // of 1 on every axis means that a step with a delta above zero would move it,
                    // which is what makes an unchanged position meaningful in the delta-zero test.
                    store.position[axis][i] = float(i);
                    store.velocity[axis][i] = 1.0f;
                    store.animatedVelocity[axis][i] = 0.0f;
                }
                // Age is counted in percent of the lifetime: 50 with an inverse lifetime of 1 per
                // second is half a second into a one-second life.
                store.ageFraction[i] = 50.0f;
                store.invStartLifetime[i] = 1.0f;
            }
            // Joining the live list without Play() leaves the system stopped, yet BeginUpdateAll()
            // still schedules a job for it.
            system->AddToLiveList();
            return system;
        }

        std::optional<ParticleTimeScope> m_Time;
        // Declared before the scope that is given its address, so it also outlives that scope when
        // the members are destroyed in reverse order.
        SimulationGravityPhysics m_Gravity;
        std::optional<ParticlePhysicsScope> m_Physics;
    };

    // Records the forces handed to physics and does nothing else: the queries find no hits. Each
    // call to ApplyParticleForces appends one copied list, so the outer size counts calls and the
    // inner size counts the forces in that call.
    class RaycastDouble final : public IRaycast
    {
    public:
        void QueryParticleCollisions(float, const ParticleGroup*, size_t, size_t, const ParticleCollisionParams&,
                                     std::vector<ParticleCollision>&, std::vector<ParticleForce>&) override {}
        void ApplyParticleForces(const std::vector<ParticleForce>& forces) override { applied.push_back(forces); }
        void QueryParticleTriggers(ParticleGroup*, size_t, size_t, Object* const*, size_t) override {}
        bool Raycast(const RaycastRay&, int32_t, int, RaycastHit&, float) override { return false; }
        void RaycastAll(const RaycastRay&, int32_t, int, std::vector<RaycastHit>&, float) override {}
        GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

        std::vector<std::vector<ParticleForce>> applied;
    };
}

TEST(ParticleUpdate, TheTwoStepsAndTheSceneCleanupUpdateAreInstalledByTheClass)
{
    const PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    EXPECT_EQ(callbacks.steps[73], &ParticleSystem::BeginUpdateAll);
    EXPECT_EQ(callbacks.steps[85], &ParticleSystem::EndUpdateAll);
    EXPECT_TRUE(GetGlobalCallbacks().onBeforeSceneUnload.IsRegistered(&ParticleSystem::UpdateAllNow));
}

TEST(ParticleUpdate, TheManagerKeepsTheRenderersBatchCallbackAndTakesItAndTheLightsHookAlongWhenDestroyed)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const auto& batch = callbacks.rendererWillRender[kParticleSystemRendererType];
    // Counts are compared relative to this starting value, because other code may have callbacks
    // in the same list. `batch` is a reference and so shows later changes as well.
    const uint32_t withManager = batch.GetCount();
    ASSERT_GE(withManager, 1u);
    // The hook must not be in place yet, or the expected growth by one below would not hold.
    ASSERT_FALSE(ParticleLightsJoinLightCulling());
    const uint32_t lights = callbacks.cullLights.GetCount();
    AddParticleLightsToLightCulling();
    // The repeated call must change nothing: after both calls the list has grown by one, not two.
    AddParticleLightsToLightCulling();
    EXPECT_TRUE(ParticleLightsJoinLightCulling());
    EXPECT_EQ(callbacks.cullLights.GetCount(), lights + 1);

    DestroyParticleSystemManager();
    EXPECT_EQ(batch.GetCount(), withManager - 1);
    EXPECT_FALSE(ParticleLightsJoinLightCulling());
    // Creating the manager registers the batch callback again by itself, and leaves a manager in
    // place for the tests that follow. The lights hook is not checked to return.
    CreateParticleSystemManager();
    EXPECT_EQ(batch.GetCount(), withManager);
}

TEST_F(UpdateFixture, ALiveSystemThatIsNotPlayingRunsWithDeltaZeroAndKeepsItsParticles)
{
    ParticleSystem* system = NewSystemWithParticles("Loaded", 3);
    ASSERT_EQ(system->GetState().playState, kParticleStopped);
    NextFrame(1.0f);

    // The begin step only schedules: the job stays pending until the end step completes it.
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(system->IsJobPending());
    ParticleSystem::EndUpdateAll();

    EXPECT_FALSE(system->IsJobPending());
    const ParticleStore& store = system->GetStore();
    ASSERT_EQ(store.GetParticleCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // Exact comparison is right here, since with a delta of zero the position is i + 1 * 0 and
        // the age gets nothing added.
        EXPECT_EQ(store.position[0][i], float(i));
        EXPECT_EQ(store.ageFraction[i], 50.0f);
    }
    // Not emitting-stopped: it stays live.
    EXPECT_NE(system->GetLiveIndex(), -1);
}

TEST_F(UpdateFixture, AtTimeScaleZeroSyncJobsCompletesTheJobWithoutFinishingTheUpdate)
{
    ParticleSystem* system = NewSystemWithParticles("Frozen", 1);
    // FinishUpdate empties the trigger lists; an entry left there shows it did not run.
    system->GetStore().triggerLists[2].push_back(7u);

    // The two halves make the same calls and differ in the time scale. At zero, SyncJobs waits for
    // the job but leaves the rest of the update undone, so the entry survives and can serve the
    // second half too.
    NextFrame(0.0f);
    ParticleSystem::BeginUpdateAll();
    ASSERT_TRUE(system->IsJobPending());
    system->SyncJobs(true);
    EXPECT_FALSE(system->IsJobPending());
    EXPECT_TRUE(IsFenceDone(system->GetJobFence()));
    EXPECT_EQ(system->GetStore().triggerLists[2].size(), 1u);

    NextFrame(1.0f);
    ParticleSystem::BeginUpdateAll();
    system->SyncJobs(true);
    EXPECT_TRUE(system->GetStore().triggerLists[2].empty());
}

namespace
{
    // The arrays and clock of two systems agree exactly.
    void ExpectSameSimulation(const ParticleSystem& a, const ParticleSystem& b, int which)
    {
        const ParticleStore& x = a.GetStore();
        const ParticleStore& y = b.GetStore();
        // The counts are checked first because the loop indexes both stores by the count of `x`. A
        // failed ASSERT leaves this helper only, so the caller goes on to the next pair.
        ASSERT_EQ(x.GetParticleCount(), y.GetParticleCount()) << "system " << which;
        for (size_t i = 0; i < x.GetParticleCount(); ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                // Floats are compared bit for bit in value, without tolerance: both systems must
                // have gone through the same arithmetic in the same order, whichever thread did
                // it.
                ASSERT_EQ(x.position[axis][i], y.position[axis][i]) << "system " << which << " particle " << i;
                ASSERT_EQ(x.velocity[axis][i], y.velocity[axis][i]) << "system " << which << " particle " << i;
            }
            ASSERT_EQ(x.ageFraction[i], y.ageFraction[i]) << "system " << which << " particle " << i;
            ASSERT_EQ(x.randomSeed[i], y.randomSeed[i]) << "system " << which << " particle " << i;
        }
        EXPECT_EQ(a.GetState().playbackTime, b.GetState().playbackTime) << "system " << which;
        EXPECT_EQ(a.GetState().emissionCarry[1], b.GetState().emissionCarry[1]) << "system " << which;
    }
}

TEST_F(UpdateFixture, SixtyFourSystemsOnTheWorkersEqualTheSameSystemsUpdatedOneByOneOnTheMainThread)
{
    constexpr int kCount = 64;
    std::vector<ParticleSystem*> onWorkers;
    std::vector<ParticleSystem*> onMainThread;
    for (int i = 0; i < kCount; ++i)
        for (std::vector<ParticleSystem*>* list : {&onWorkers, &onMainThread})
        {
            ParticleSystem* system = NewParticleSystem("Twin", nullptr, false);
            // Twins need the same fixed seed, 1000 + i, or their random values could differ and
            // the comparison would mean nothing.
            system->GetSettings().autoRandomSeed = false;
            system->GetSettings().randomSeed = uint32_t(1000 + i);
            // The settings vary with i so that the pairs do not all follow one course: lengths run
            // from 0.3 to 0.93 s, lifetimes from 0.2 to 0.515 s and rates from 40 to 103. The 40
            // frames add up to about 0.995 s of real time and 0.87 s of scaled time, longer than
            // any of the lifetimes.
            system->GetSettings().lengthInSec = 0.3f + 0.01f * float(i);
            system->GetSettings().useUnscaledTime = i % 2 == 1;
            system->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
            system->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f + 0.005f * float(i));
            system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 40.0f + float(i));
            system->Play();
            list->push_back(system);
        }
    // Play() has made these systems live. Taken off the list, they are passed over by
    // BeginUpdateAll() and advance only through UpdateNow() below; otherwise they would be updated
    // twice a frame.
    for (ParticleSystem* system : onMainThread)
        system->RemoveFromLiveList();

    for (int frame = 0; frame < 40; ++frame)
    {
        // Every fourth frame runs at half speed; the systems on unscaled time do not see it.
        NextFrame(frame % 4 == 3 ? 0.5f : 1.0f, 0.02 + 0.005 * (frame % 3));
        const float scaled = m_Time->Time().GetDeltaTime();
        const float unscaled = m_Time->Time().GetUnscaledDeltaTime();
        // Confirms that the slow frames really separate the two clocks, so that a system using the
        // wrong one would show up as a difference.
        if (frame % 4 == 3)
            ASSERT_LT(scaled, unscaled);
        ParticleSystem::BeginUpdateAll();
        // The main-thread twins are updated between the begin and end steps, while the workers may
        // still be busy with the others, so state shared between systems by mistake could show up
        // too. Each twin is given the delta its own time setting calls for.
        for (ParticleSystem* system : onMainThread)
            system->UpdateNow(system->GetSettings().useUnscaledTime ? unscaled : scaled, 0);
        ParticleSystem::EndUpdateAll();
    }

    size_t total = 0;
    // One comparison after the last frame is enough, as a difference in an earlier frame carries
    // forward through position, age and clock.
    for (int i = 0; i < kCount; ++i)
    {
        ExpectSameSimulation(*onWorkers[size_t(i)], *onMainThread[size_t(i)], i);
        total += onWorkers[size_t(i)]->GetStore().GetParticleCount();
    }
    // Guards against an empty success: two sets of systems without particles would also be equal.
    EXPECT_GT(total, size_t(kCount));   // they emitted, moved and died meanwhile
}

TEST_F(UpdateFixture, OutsidePlayTheJobStepsByFixedStepsOfTwoHundredths)
{
    // One particle at rest under gravity; 0.1 s cut into 0.02 s steps lands elsewhere than cut by the
    // maximum particle timestep in play.
    auto falling = [this] {
        ParticleSystem* system = NewParticleSystem("Falling", nullptr, false);
        system->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        // Nothing is emitted, so the particle placed by hand below stays the only one.
        system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        StartSimulation(*system, 7u);
        ParticleStore& store = system->GetStore();
        store.Resize(1);
        for (int axis = 0; axis < 3; ++axis)
            store.position[axis][0] = store.velocity[axis][0] = store.animatedVelocity[axis][0] = 0.0f;
        store.ageFraction[0] = 0.0f;
        // An inverse lifetime of 0.1 is a life of 10 s, so the 0.1 s simulated here uses up 1
        // percent of it and the particle cannot expire.
        store.invStartLifetime[0] = 0.1f;
        return system;
    };
    auto runJob = [](ParticleSystem& system, bool worldPlaying) {
        // The job function is called directly instead of being scheduled, so the store can be read
        // as soon as it returns. The context is handed over to it and not touched again here.
        ParticleUpdateContext* context = VELTO_NEW(ParticleUpdateContext, kMemTempJobAlloc);
        BuildUpdateContext(*context, system, 0.1f);
        RunParticleUpdateJob(context, worldPlaying);
        return system.GetStore().position[1][0];
    };
    auto runDirect = [](ParticleSystem& system, int options) {
        RunSimulationUpdate(system, 0.1f, options);
        return system.GetStore().position[1][0];
    };

    // Every run gets a fresh system, because a run moves its particle. Outside play the 0.1 s is
    // cut into five steps of 0.02 s; the height reached depends on the cut, since velocity and
    // position are advanced step by step. Each job result must equal the direct update with the
    // matching option.
    const float outsidePlay = runJob(*falling(), false);
    const float inPlay = runJob(*falling(), true);
    EXPECT_EQ(outsidePlay, runDirect(*falling(), kParticleUpdateFixedSteps));
    EXPECT_EQ(inPlay, runDirect(*falling(), 0));
    EXPECT_NE(outsidePlay, inPlay);
    EXPECT_LT(outsidePlay, 0.0f);
}

TEST_F(UpdateFixture, CollisionForcesGoToTheRigidbodiesThatExistAndTheListEmpties)
{
    RaycastDouble raycast;
    IRaycast* previous = GetIRaycast();
    SetIRaycast(&raycast);
    ParticleSystem* system = NewSystemWithParticles("Hitting", 1);
    GameObject* body = NewGameObject("Body");
    // A reference to the system's own list, so the final check sees it emptied by the update.
    dynamic_array<ParticleCollisionForce>& forces = system->GetState().collisionForces;
    // Bodies are named by instance ID and looked up when the forces are applied. The second
    // entry's ID belongs to no object, so it is dropped and one force of the two arrives.
    forces.push_back(ParticleCollisionForce{body->GetInstanceID(), Vector3f(1, 2, 3), Vector3f(0, -5, 0)});
    forces.push_back(ParticleCollisionForce{-123456, Vector3f(0, 0, 0), Vector3f(1, 0, 0)});

    ParticleSystem::UpdateAllNow();
    // The double lives on this stack frame, so the previous interface goes back before the first
    // ASSERT, which could leave the test early and keep a dangling pointer installed.
    SetIRaycast(previous);

    ASSERT_EQ(raycast.applied.size(), 1u);
    ASSERT_EQ(raycast.applied[0].size(), 1u);
    const ParticleForce& applied = raycast.applied[0][0];
    EXPECT_EQ(applied.body, body);
    EXPECT_EQ(applied.point[2], 3.0f);
    EXPECT_EQ(applied.force[1], -5.0f);
    EXPECT_TRUE(forces.empty());
}

TEST_F(UpdateFixture, TheWorldCollisionBudgetIsSharedInListOrderAndQualityTwoTakesOneFrameInFive)
{
    ParticleSystem* few = NewSystemWithParticles("Few", 100);
    ParticleSystem* many = NewSystemWithParticles("Many", 1000);
    ParticleSystem* all = NewSystemWithParticles("All", 40);
    ParticleSystem* off = NewSystemWithParticles("Off", 40);
    ParticleSystem* const systems[] = {few, many, all, off};
    // Each input pairs the collision quality with a flag for whether the system takes part. With
    // the flag off the budget is zero, whatever the quality.
    const ParticleCollisionBudgetInput inputs[] = {{1, true}, {1, true}, {0, true}, {1, false}};

    // The two quality 1 systems share the 256 queries: the first needs only 100 for its 100
    // particles, and what it leaves goes to the second, 256 - 100 = 156. The 40 of the quality 0
    // system come on top and are not charged to the budget.
    ShareParticleCollisionBudget(systems, inputs, 4, 256);
    EXPECT_EQ(few->collisionBudget, 100);
    EXPECT_EQ(many->collisionBudget, 156);
    EXPECT_EQ(all->collisionBudget, 40);   // quality 0 queries every particle
    EXPECT_EQ(off->collisionBudget, 0);

    // A budget smaller than the list gives no even share; the second pass hands it out in order.
    ShareParticleCollisionBudget(systems, inputs, 2, 1);
    // Split evenly, one query between two systems is 1 / 2 = 0 in whole numbers, so the single
    // query is left over and goes to the first in the list.
    EXPECT_EQ(few->collisionBudget, 1);
    EXPECT_EQ(many->collisionBudget, 0);

    ParticleSystem* const slow[] = {few};
    const ParticleCollisionBudgetInput quality2[] = {{2, true}};
    std::vector<int> turns;
    for (int frame = 0; frame < 10; ++frame)
    {
        // The turn is counted by calls, as the clock does not advance in this loop, and the count
        // is kept between them. Four calls give nothing and the fifth gives the full 100, which
        // fits within 256; then the count starts over.
        ShareParticleCollisionBudget(slow, quality2, 1, 256);
        turns.push_back(few->collisionBudget);
    }
    EXPECT_EQ(turns, (std::vector<int>{0, 0, 0, 0, 100, 0, 0, 0, 0, 100}));

    // An inactive game object takes no part.
    few->GetGameObject().SetActive(false);
    // Quality 0 would otherwise grant all 100 particles at once, so a zero here can come only from
    // the inactive object and not from a turn being waited for.
    const ParticleCollisionBudgetInput quality0[] = {{0, true}};
    ShareParticleCollisionBudget(slow, quality0, 1, 256);
    EXPECT_EQ(few->collisionBudget, 0);
}

TEST_F(UpdateFixture, RenderFencesAreCompletedAndClearedAndAReplacedFenceIsCompletedFirst)
{
    // Static, so that the lambda below can use it without a capture and still convert to a plain
    // function pointer. It is therefore reset on each run, and it is atomic because worker threads
    // increment it.
    static std::atomic<int> finished{0};
    finished = 0;
    auto slowJob = [](void*) {
        // The delay makes it likely that a job is still running when its fence is replaced or
        // synced, so that a missing wait would be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
    };
    JobFence first;
    ScheduleJob(first, slowJob, nullptr);
    ParticleSystem::SetRenderJobFence(0, first);
    JobFence second;
    ScheduleJob(second, slowJob, nullptr);
    ParticleSystem::SetRenderJobFence(0, second);
    // At least one, not exactly one: the second job is already scheduled and may have finished as
    // well.
    EXPECT_GE(finished.load(), 1);   // the replaced fence was waited out

    JobFence listed;
    ScheduleJob(listed, slowJob, nullptr);
    // This fence goes into a growing list, unlike the numbered slots, where setting a new fence
    // displaces the old one.
    ParticleSystem::AddRenderJobFence(listed);
    ParticleSystem::SetRenderGpuFence(0, 5u);
    ParticleSystem::SetRenderGpuFence(2, 9u);
    ParticleSystem::SetRenderGpuFence(3, 1u);   // no such pair: ignored

    ParticleSystem::SyncRenderFences();
    // By now the second slot fence and the listed one must have been waited for too, which brings
    // the count to three.
    EXPECT_EQ(finished.load(), 3);
    const ParticleSystemManager& manager = GetParticleSystemManager();
    // Zero stands for no GPU fence, so the 5 and the 9 set above have been cleared.
    EXPECT_EQ(manager.gpuFence[0], 0u);
    EXPECT_EQ(manager.gpuFence[2], 0u);
    EXPECT_TRUE(manager.renderFence[0].IsEmpty());
    EXPECT_TRUE(manager.renderFences.empty());
}

// A system deleted off the main thread, as the batch-delete thread deletes the systems the main
// thread deactivated, leaves the render fences that every system shares to the main thread: it
// neither waits for them nor empties their list, which the main thread fills and empties meanwhile.
TEST_F(UpdateFixture, ASystemDeletedOffTheMainThreadLeavesTheSharedRenderFencesToTheMainThread)
{
    ParticleSystem* loose = CreateObjectOfType<ParticleSystem>();
    JobFence listed;
    // The job is empty, but its fence stays listed even after the job is done; it leaves the list
    // when the fences are synced.
    ScheduleJob(listed, [](void*) {}, nullptr);
    ParticleSystem::AddRenderJobFence(listed);
    // Unregistering happens here on the main thread, and the other thread then runs only the
    // deletion that skips that step. The pointer must not be used after this.
    UnregisterObject(loose);
    std::thread deleting([loose] { DeleteObjectNoUnregister(loose); });
    // Joining first means the list is read after the deletion is over, with no other thread near
    // it.
    deleting.join();
    EXPECT_EQ(1u, GetParticleSystemManager().renderFences.size()) << "the deleting thread emptied the shared list of render fences";
    ParticleSystem::SyncRenderFences();
    EXPECT_TRUE(GetParticleSystemManager().renderFences.empty());
}

TEST_F(UpdateFixture, TheRendererUpdateCompletesParticleJobsOnlyWhileTheModuleIsInitialised)
{
    const ModuleRegistry& registry = ModuleRegistry::Get();
    RegisterParticleSystemModule();
    // Registering again must be harmless: both callbacks are still found afterwards.
    RegisterParticleSystemModule();
    EXPECT_TRUE(registry.initialize.IsRegistered(&InitializeParticlesModule));
    EXPECT_TRUE(registry.cleanup.IsRegistered(&CleanupParticlesModule));

    // Installing the layer changes the global camera services, so they are saved here and put back
    // at the end of the test.
    const CameraServices saved = GetCameraServices();
    InstallParticleSystemLayer();
    ParticleSystem* system = NewSystemWithParticles("Pending", 1);
    // Returns whether the job outlived the renderer update: true means the renderer side did not
    // complete it. Each use is followed by EndUpdateAll() to finish the frame before another
    // begins.
    auto updateWithPendingJob = [&] {
        ParticleSystem::BeginUpdateAll();
        EXPECT_TRUE(system->IsJobPending());
        UpdateRenderersAndLights();
        return system->IsJobPending();
    };

    // Without the module's interface in place the renderer update has nothing to call, and the job
    // stays pending.
    ASSERT_EQ(GetIParticleSystem(), nullptr);
    EXPECT_TRUE(updateWithPendingJob()) << "before initialisation";
    ParticleSystem::EndUpdateAll();

    InitializeParticlesModule();
    ASSERT_NE(GetIParticleSystem(), nullptr);
    EXPECT_FALSE(updateWithPendingJob()) << "initialised";
    ParticleSystem::EndUpdateAll();

    // With no live system the operation has nothing to do: a system outside the list keeps its job.
    ParticleSystem::BeginUpdateAll();
    // Taken off the list while its job is pending, the system can no longer be reached by
    // SyncAllJobs(), which goes by the live list. Its job is then completed by hand, and the
    // system is made live again so that the last phase can schedule it.
    system->RemoveFromLiveList();
    GetIParticleSystem()->SyncAllJobs();
    EXPECT_TRUE(system->IsJobPending());
    system->SyncJobs(false);
    system->AddToLiveList();

    // Clean-up removes the interface, so the renderer update goes back to leaving jobs alone, as
    // before initialisation.
    CleanupParticlesModule();
    EXPECT_EQ(GetIParticleSystem(), nullptr);
    EXPECT_TRUE(updateWithPendingJob()) << "after clean-up";
    ParticleSystem::EndUpdateAll();
    InstallCameraServices(saved);
}

} // namespace particle_update_tests
