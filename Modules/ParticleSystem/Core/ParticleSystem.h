#pragma once
// ParticleSystem: the component that carries one particle effect on a game object. It owns four
// blocks made with its own memory label: the playback state, the stored playback settings, the
// module block and the particle store. The store and the module block may outlive the component
// while a render job still reads them; the store's user count decides who frees them.
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/GameObject.h"

class ParticleStore;
class PlaybackSettings;
struct PlaybackState;
class ParticleModuleBlock;
class ParticleSystemManager;
struct ParticleUpdateContext;

class ParticleSystem : public Component
{
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    const TypeRecord* GetType() const override { return TYPEOF(ParticleSystem); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ParticleSystem); }

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // The component part, version 5, the playback settings and the 22 module nodes in list order;
    // a read then brings the playback state up to date.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Deactivate(int operation) override;

    ParticleStore& GetStore() { return *m_Particles; }
    const ParticleStore& GetStore() const { return *m_Particles; }
    PlaybackSettings& GetSettings() { return *m_Settings; }
    const PlaybackSettings& GetSettings() const { return *m_Settings; }
    PlaybackState& GetState() { return *m_State; }
    const PlaybackState& GetState() const { return *m_State; }
    ParticleModuleBlock& GetModules() { return *m_Modules; }
    const ParticleModuleBlock& GetModules() const { return *m_Modules; }

    // Completes the system's update job (and, when asked, the renderer side's fences) before the
    // main thread reads or writes particle data. Const: it touches only the job state.
    void SyncJobs(bool includeRenderFences = true) const;

    // The manager's list of systems updated every frame.
    void AddToLiveList();
    void RemoveFromLiveList();
    int32_t GetLiveIndex() const { return m_LiveIndex; }

    // Adds a renderer component to the game object when it has none (run by the reset to defaults);
    // the adding's error text goes to the log.
    void EnsureRenderer();

    // Switches this system's transform-change and hierarchy-change interest for its transform.
    void SetTransformInterest(bool on);

    // Clears the particles and the per-run lists (the store's count 0, trigger lists, trigger
    // bits, emission records); Clear also stops a system whose emission has stopped.
    void ClearParticles();

    // ---- Playback (ParticlePlayback.cpp) -------------------------------------------------------
    void Play(bool allowPrewarm = true);
    // Play on this system and, with children, every system below it that is not a sub-emitter of
    // a system met before it in the walk.
    void PlayHierarchy(bool withChildren);
    void PauseHierarchy(bool withChildren);
    void StopEmitting(bool keepParticles);
    // StopEmitting keeping the particles, from inside the system's own update (the job): it does not
    // wait for the job.
    void StopEmittingFromUpdate();
    // ClearParticles, then the stopped state when emission has stopped, and new bounds.
    void Clear();
    // options: kParticleSimulateFixedSteps, kParticleSimulateRestart (ParticleUpdateContext.h).
    void Simulate(int options, float t);
    void Cull();
    void Uncull();
    void CullIfInvisible();
    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsPaused() const;
    bool IsStopped() const;
    bool IsAliveAt(double t) const;
    void ActivateAsSubEmitter();
    void ResetModuleRuntime();
    // The stop action of a system that died (end of the frame's update).
    void RunStopAction();
    // Runs one update of dt seconds at once on the main thread (what Simulate does per update):
    // emitter transform, context, preparation, the system update with the given options
    // (ParticleUpdateOptions), then FinishUpdate.
    void UpdateNow(float dt, int options);
    // The start delay of a restart: startDelay at normalised time 0 with the random value of the
    // system's seed.
    float EvaluateStartDelay() const;

    // ---- Per-frame update (ParticleUpdate.cpp) -------------------------------------------------
    // The two player-loop steps and their combination.
    static void BeginUpdateAll();
    static void EndUpdateAll();
    static void UpdateAllNow();
    // SyncJobs without render fences on every live system.
    static void SyncAllJobs();
    // Completes the renderer side's fences kept by the manager.
    static void SyncRenderFences();
    static void SetRenderGpuFence(int index, uint32_t value);
    static void SetRenderJobFence(int index, const JobFence& fence);
    static void AddRenderJobFence(const JobFence& fence);
    // The main-thread preparation of one update context (rigidbody velocity, sub-emitter entries,
    // the later modules' per-update sources).
    void PrepareUpdateContext(ParticleUpdateContext& context);
    // Main-thread end of one update: messages, renderer refresh and culling, transform interest.
    void FinishUpdate();
    // Whether an update job was scheduled and not yet completed, and its fence.
    bool IsJobPending() const { return m_JobPending; }
    const JobFence& GetJobFence() const { return m_JobFence; }

    int32_t collisionQualitySeen = 0;
    int32_t collisionInterval = 0;
    int32_t collisionCountdown = 0;
    int32_t collisionBudget = 0;

    // The dispatch system ids of the class (-1 when not registered).
    static int32_t GetTransformChangeSystem();
    static int32_t GetHierarchyChangeSystem();

private:
    ParticleStore* m_Particles;
    PlaybackSettings* m_Settings;
    PlaybackState* m_State;
    ParticleModuleBlock* m_Modules;
    int32_t m_LiveIndex;
    mutable bool m_JobPending;
    mutable JobFence m_JobFence;
};

// Drops one user of a store (a render job that read it, or the component); the last user frees the
// store and the module block with the store's label.
void ReleaseParticleStoreUser(ParticleStore* store, ParticleModuleBlock* modules);

// Registers the class's code with the object model (the player's start-up and tests call it).
void ProvideParticleSystemClassImplementation();
