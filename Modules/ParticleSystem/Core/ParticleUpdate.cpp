// The per-frame update of the live particle systems: the begin step prepares one update context
// per system and schedules one job per system (sub-emitters after their parents), the end step
// completes the jobs, finishes each system on the main thread and stops the systems that died.
// Between the two, every main-thread access completes the system's job first (SyncJobs).
#include "Modules/ParticleSystem/Core/ParticleUpdate.h"

#include <algorithm>
#include <new>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
    // One job of the begin step: the system and its context (null once the entry was given up for a
    // later one of the same system).
    struct JobsEntry
    {
        ParticleSystem* system;
        ParticleUpdateContext* context;
    };

    // The frame's delta of one system: scaled or unscaled by its setting.
    float JobsSystemDelta(const PlaybackSettings& settings, float scaled, float unscaled)
    {
        return settings.useUnscaledTime ? unscaled : scaled;
    }

    // The time manager's frame deltas (0 without one).
    void JobsFrameDeltas(float& scaled, float& unscaled)
    {
        const TimeManager* time = GetTimeManagerPtr();
        scaled = time != nullptr ? time->GetDeltaTime() * 1.0f : 0.0f;
        unscaled = time != nullptr ? time->GetUnscaledDeltaTime() * 1.0f : 0.0f;
    }

    ParticleUpdateContext* JobsNewContext(ParticleSystem& system, float scaled, float unscaled)
    {
        const float delta = system.GetState().playState == kParticlePlaying ? JobsSystemDelta(system.GetSettings(), scaled, unscaled) : 0.0f;
        ParticleUpdateContext* context = VELTO_NEW(ParticleUpdateContext, kMemTempJobAlloc);
        BuildUpdateContext(*context, system, delta);
        system.PrepareUpdateContext(*context);
        return context;
    }

    void JobsFreeContext(ParticleUpdateContext* context)
    {
        DestroyUpdateContext(*context);
        VELTO_DELETE(context, kMemTempJobAlloc);
    }

    void JobsUpdateJob(void* userData) { RunParticleUpdateJob(static_cast<ParticleUpdateContext*>(userData), IsWorldPlaying()); }

    // Depth first below entry `parent`: one entry per sub-emitter of its context, each with its own
    // context, after its parent's job. A system met again gives up its earlier entry and is added
    // again here, after this parent, so that a system has one job, placed after every parent that
    // emits into it (it waits for all of them, and they for each other: JobsCollectWaits). `path`
    // holds the systems from the root to the parent: a sub-emitter that is one of them (the lists
    // loop) is left out of the parent's table for this frame, so neither the walk nor the emission
    // goes round the loop.
    void JobsAddSubEmitterEntriesBelow(dynamic_array<JobsEntry>& entries, size_t parent, float scaled, float unscaled,
                                       dynamic_array<ParticleSystem*>& path)
    {
        ParticleUpdateContext* parentContext = entries[parent].context;
        for (size_t i = 0; i < parentContext->subEmitterCount; ++i)
        {
            ParticleSubEmitterEntry& sub = parentContext->subEmitters[i];
            ParticleSystem* child = sub.child;
            if (child == nullptr)
                continue;
            if (std::find(path.begin(), path.end(), child) != path.end())
            {
                sub.child = nullptr;
                continue;
            }
            ParticleUpdateContext* given = nullptr;
            for (JobsEntry& existing : entries)
                if (existing.system == child && existing.context != nullptr)
                {
                    given = existing.context;
                    existing.context = nullptr;
                    break;
                }
            ParticleUpdateContext* context = JobsNewContext(*child, scaled, unscaled);
            if (given != nullptr)
            {
                // A parent that listed the given-up context emits through the new one: its job runs
                // before the child's, whose context this is.
                for (JobsEntry& other : entries)
                    if (other.context != nullptr)
                        for (size_t k = 0; k < other.context->subEmitterCount; ++k)
                            if (other.context->subEmitters[k].childContext == given)
                                other.context->subEmitters[k].childContext = context;
                JobsFreeContext(given);
            }
            sub.childContext = context;
            entries.push_back(JobsEntry{child, context});
            path.push_back(child);
            JobsAddSubEmitterEntriesBelow(entries, entries.size() - 1, scaled, unscaled, path);
            path.pop_back();
        }
    }

    void JobsAddSubEmitterEntries(dynamic_array<JobsEntry>& entries, size_t parent, float scaled, float unscaled)
    {
        dynamic_array<ParticleSystem*> path(kMemTempAlloc);
        path.push_back(entries[parent].system);
        JobsAddSubEmitterEntriesBelow(entries, parent, scaled, unscaled, path);
    }

    // Whether the table of `emitter` hands requests to `context`.
    bool JobsEmitsInto(const ParticleUpdateContext& emitter, const ParticleUpdateContext* context)
    {
        for (size_t k = 0; k < emitter.subEmitterCount; ++k)
            if (emitter.subEmitters[k].childContext == context)
                return true;
        return false;
    }

    // Job `entry` waits for job `on` (an earlier entry of the same root).
    struct JobsWait
    {
        size_t entry;
        size_t on;
    };

    // What each job of a root's entries waits for: the jobs of the entries before it that emit into
    // its context (one or several parents; none for the root), and those that emit into a system it
    // emits into too, so that two parents never write one child's particles at the same time. Read
    // from the contexts before any job of the root is scheduled (a finished job frees its context).
    void JobsCollectWaits(const dynamic_array<JobsEntry>& entries, dynamic_array<JobsWait>& waits)
    {
        waits.clear();
        for (size_t e = 0; e < entries.size(); ++e)
        {
            const ParticleUpdateContext* context = entries[e].context;
            if (context == nullptr)
                continue;
            for (size_t p = 0; p < e; ++p)
            {
                const ParticleUpdateContext* earlier = entries[p].context;
                if (earlier == nullptr)
                    continue;
                bool waitsOn = JobsEmitsInto(*earlier, context);
                for (size_t k = 0; k < context->subEmitterCount && !waitsOn; ++k)
                    waitsOn = context->subEmitters[k].childContext != nullptr && JobsEmitsInto(*earlier, context->subEmitters[k].childContext);
                if (waitsOn)
                    waits.push_back(JobsWait{e, p});
            }
        }
    }

    // The fence the job of entry e is scheduled after: its waits' fences, combined when several.
    JobFence JobsDependency(JobBatchDispatcher& dispatcher, const dynamic_array<JobsEntry>& entries, const dynamic_array<JobsWait>& waits,
                            size_t e)
    {
        dynamic_array<JobFence> fences(kMemTempAlloc);
        for (const JobsWait& wait : waits)
            if (wait.entry == e)
                fences.push_back(entries[wait.on].system->GetJobFence());
        if (fences.size() == 1)
            return fences[0];
        JobFence combined;
        if (fences.size() > 1)
            dispatcher.ScheduleDependencies(combined, fences.data(), int(fences.size()));
        return combined;
    }

    // The frame's collision forces go to the rigidbodies the particles hit.
    void JobsApplyCollisionForces(dynamic_array<ParticleSystem*>& live)
    {
        IRaycast* raycast = GetIRaycast();
        std::vector<ParticleForce> forces;
        for (ParticleSystem* system : live)
        {
            dynamic_array<ParticleCollisionForce>& list = system->GetState().collisionForces;
            if (list.empty())
                continue;
            if (raycast != nullptr)
            {
                forces.clear();
                for (const ParticleCollisionForce& each : list)
                {
                    ParticleForce force;
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        force.force[axis] = each.force[axis];
                        force.point[axis] = each.position[axis];
                    }
                    force.body = FindRegisteredObject(each.rigidbodyInstanceID);
                    if (force.body != nullptr)
                        forces.push_back(force);
                }
                if (!forces.empty())
                    raycast->ApplyParticleForces(forces);
            }
            list.clear();
        }
    }
}

// ---- Collision budget ----------------------------------------------------------------------------

void ShareParticleCollisionBudget(ParticleSystem* const* systems, const ParticleCollisionBudgetInput* inputs, size_t count, int32_t budget)
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystem& system = *systems[i];
        const int32_t quality = inputs[i].quality;
        if (quality != system.collisionQualitySeen)
        {
            system.collisionInterval = quality == 2 ? 4 : 0;
            system.collisionCountdown = system.collisionInterval;
            system.collisionQualitySeen = quality;
        }
        system.collisionBudget = 0;
        const GameObject* go = system.GetGameObjectPtr();
        const bool takesPart = inputs[i].worldCollision && system.collisionCountdown == 0 && go != nullptr && go->IsActiveInHierarchy();
        if (takesPart)
        {
            if (quality <= 0)
                system.collisionBudget = int32_t(system.GetStore().GetParticleCount());
            else
                sharing.push_back(&system);
        }
        system.collisionCountdown = system.collisionCountdown != 0 ? system.collisionCountdown - 1 : system.collisionInterval;
    }
    if (sharing.empty())
        return;
    int64_t left = budget;
    int64_t share = left / int64_t(sharing.size());
    if (share < 1)
        share = 0;
    for (ParticleSystem* system : sharing)
    {
        const int64_t given = std::min<int64_t>(share, int64_t(system->GetStore().GetParticleCount()));
        system->collisionBudget = int32_t(given);
        left = std::max<int64_t>(left - given, 0);
    }
    for (ParticleSystem* system : sharing)
    {
        const int64_t more = std::min<int64_t>(int64_t(system->GetStore().GetParticleCount()) - system->collisionBudget, left);
        if (more <= 0)
            continue;
        system->collisionBudget += int32_t(more);
        left -= more;
    }
}

// ---- The job -------------------------------------------------------------------------------------

void RunParticleUpdateJob(ParticleUpdateContext* context, bool worldPlaying)
{
    UpdateParticleSystem(*context, worldPlaying ? 0 : int(kParticleUpdateFixedSteps));
    JobsFreeContext(context);
}

// ---- The two steps -------------------------------------------------------------------------------

void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& live = manager->live;

    // Renderer pre-pass. The renderer update manager's pass over the particle renderers' transform
    // changes joins here with the particle renderer.
    for (ParticleSystem* system : live)
    {
        PlaybackState& state = system->GetState();
        if (state.rendererDirty)
        {
            RefreshParticleRendererSceneNode(*system);
            state.rendererDirty = false;
        }
        const ShapeModule& shape = system->GetModules().shape;
        const bool fromRenderer = shape.enabled && (shape.type == kShapeMeshRenderer || shape.type == kShapeSkinnedMeshRenderer);
        if (fromRenderer || system->GetSettings().moveWithTransform == 2 || state.firstUpdate)
            UpdateEmitterTransform(*system);
    }

    float scaled = 0.0f;
    float unscaled = 0.0f;
    JobsFrameDeltas(scaled, unscaled);

    // Sub-emitter marking: every system a live system's sub-emitter module lists is driven by its
    // parent this frame; the lists of systems that are not live themselves are followed too. A
    // system is walked once per frame (sub-emitters may list each other), and a system listing
    // itself does not mark itself.
    for (ParticleSystem* system : live)
        system->GetState().isSubEmitter = false;
    {
        dynamic_array<ParticleSystem*> walked(kMemTempAlloc);
        dynamic_array<ParticleSystem*> children(kMemTempAlloc);
        auto mark = [&walked, &children](auto& self, ParticleSystem& parent) -> void
        {
            const SubModule& sub = parent.GetModules().sub;
            if (!sub.enabled || std::find(walked.begin(), walked.end(), &parent) != walked.end())
                return;
            walked.push_back(&parent);
            const size_t n = sub.CountSubEmitters();
            if (n == 0)
                return;
            const size_t first = children.size();
            children.resize_uninitialized(first + n);
            int32_t counts[kSubEmitterKindCount];
            const size_t written = sub.CollectSubEmitters(children.data() + first, nullptr, counts);
            children.resize_uninitialized(first + written);
            for (size_t i = first; i < first + written; ++i)
            {
                ParticleSystem& child = *children[i];
                if (&child == &parent)
                    continue;
                PlaybackState& state = child.GetState();
                state.stopEmitting = true;
                state.proceduralBroken = true;
                state.isSubEmitter = true;
                if (child.GetLiveIndex() < 0)
                    self(self, child);
            }
            children.resize_uninitialized(first);
        };
        for (ParticleSystem* system : live)
            mark(mark, *system);
    }

    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (ParticleSystem* system : live)
        if (!system->GetState().isSubEmitter)
            roots.push_back(system);
    if (!roots.empty())
        if (IPhysics* physics = GetIPhysics())
            physics->AutoSyncTransforms();

    // The world-collision budget.
    {
        dynamic_array<ParticleCollisionBudgetInput> inputs(live.size(), kMemTempAlloc);
        for (size_t i = 0; i < live.size(); ++i)
        {
            const CollisionModule& collision = live[i]->GetModules().collision;
            inputs[i].quality = collision.quality;
            inputs[i].worldCollision = collision.enabled && collision.type == CollisionModule::kCollisionWorld;
        }
        const QualitySettings* quality = GetQualitySettingsPtr();
        const int32_t budget = quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0;
        ShareParticleCollisionBudget(live.data(), inputs.data(), live.size(), budget);
    }

    SyncRenderFences();

    const double now = GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetCurTime() : 0.0;
    dynamic_array<JobFence> mustComplete(kMemTempAlloc);
    dynamic_array<JobsEntry> entries(kMemTempAlloc);
    dynamic_array<JobsWait> waits(kMemTempAlloc);
    JobBatchDispatcher dispatcher(0, 100);
    for (ParticleSystem* root : roots)
    {
        entries.clear();
        entries.push_back(JobsEntry{root, JobsNewContext(*root, scaled, unscaled)});
        JobsAddSubEmitterEntries(entries, 0, scaled, unscaled);

        // The entries are activated and checked, their waits collected, and only then their jobs
        // scheduled: once one is scheduled it may run (combining fences hands the batch to the
        // workers) and write into the systems after it.
        for (size_t e = 0; e < entries.size(); ++e)
        {
            JobsEntry& entry = entries[e];
            if (entry.context == nullptr)
                continue;
            ParticleSystem& system = *entry.system;
            if (e > 0)
            {
                system.ActivateAsSubEmitter();
                system.GetState().stopEmitting = true;
                system.GetState().stopTime = now;
            }
            for (size_t k = 0; k < entry.context->subEmitterCount; ++k)
            {
                ParticleSystem* child = entry.context->subEmitters[k].child;
                if (child == nullptr || !child->m_JobPending)
                    continue;
                ErrorStringObject("Sub-emitters must be children of the system that spawns them", system.GetInstanceID());
                SyncFence(child->m_JobFence);
                child->m_JobPending = false;
            }
        }
        JobsCollectWaits(entries, waits);
        for (size_t e = 0; e < entries.size(); ++e)
        {
            if (entries[e].context == nullptr)
                continue;
            ParticleSystem& system = *entries[e].system;
            const JobFence dependency = JobsDependency(dispatcher, entries, waits, e);
            system.m_JobPending = true;
            dispatcher.ScheduleJob(system.m_JobFence, &JobsUpdateJob, entries[e].context, dependency);
            // Systems that query the physics scene (trigger, world collision) complete inside this
            // step, so their queries are over before the frame's main-thread work goes on.
            const ParticleModuleBlock& modules = system.GetModules();
            if (modules.trigger.enabled || (modules.collision.enabled && modules.collision.type == CollisionModule::kCollisionWorld))
                mustComplete.push_back(system.m_JobFence);
        }
    }
    dispatcher.KickJobs();
    for (size_t i = mustComplete.size(); i-- > 0;)
        SyncFence(mustComplete[i]);

    JobsApplyCollisionForces(live);
}

void ParticleSystem::EndUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& live = manager->live;
    // The jobs are completed from the last system back first: the workers start the batch from its
    // front, so the main thread runs the jobs nobody has started yet instead of sleeping on the one a
    // worker runs. Only the order of completion changes: each job touches its own system, and the
    // systems are finished below in live-list order. The fences stay set (and jobPending true), so
    // the finishing pass sees each system exactly as before.
    for (size_t i = live.size(); i-- > 0;)
        if (live[i]->m_JobPending)
            SyncFenceNoClear(live[i]->m_JobFence);
    for (size_t i = 0; i < live.size();)
    {
        ParticleSystem& system = *live[i];
        system.SyncJobs(false);
        PlaybackState& state = system.GetState();
        if (system.GetStore().GetParticleCount() > 0 || !state.stopEmitting)
        {
            ++i;
            continue;
        }
        // The system has died: the lights culling no longer holds go back to the pool.
        state.playState = kParticleStopped;
        system.GetModules().lights.RecycleUnusedLights();
        system.RemoveFromLiveList();
        SetParticleRendererRenderingFlag(system, false);
        system.RunStopAction();
    }
}

void ParticleSystem::UpdateAllNow()
{
    BeginUpdateAll();
    EndUpdateAll();
}

// ---- Synchronisation -----------------------------------------------------------------------------

void ParticleSystem::SyncJobs(bool includeRenderFences) const
{
    if (m_JobPending)
    {
        m_JobPending = false;
        SyncFence(m_JobFence);
        float scaled = 0.0f;
        float unscaled = 0.0f;
        JobsFrameDeltas(scaled, unscaled);
        if (JobsSystemDelta(*m_Settings, scaled, unscaled) == 0.0f)
            return;
        const_cast<ParticleSystem*>(this)->FinishUpdate();
    }
    if (includeRenderFences)
        SyncRenderFences();
}

void ParticleSystem::SyncAllJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < manager->live.size(); ++i)
        manager->live[i]->SyncJobs(false);
}

void ParticleSystem::SyncRenderFences()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevicePointer() : nullptr;
    auto waitGpu = [device](uint32_t& fence) {
        if (fence != 0 && device != nullptr)
            device->WaitOnCPUFence(fence);
        fence = 0;
    };
    for (int k = 0; k < 2; ++k)
        if (manager->gpuFence[k] != 0 || !IsFenceDone(manager->renderFence[k]))
        {
            waitGpu(manager->gpuFence[k]);
            SyncFence(manager->renderFence[k]);
        }
    // The list is emptied every time, done or not, so that it cannot grow frame after frame.
    waitGpu(manager->gpuFence[2]);
    dynamic_array<JobFence>& fences = manager->renderFences;
    for (size_t i = fences.size(); i-- > 0;)
        SyncFence(fences[i]);
    fences.clear();
}

void ParticleSystem::SetRenderGpuFence(int index, uint32_t value)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager != nullptr && index >= 0 && index < 3)
        manager->gpuFence[index] = value;
}

void ParticleSystem::SetRenderJobFence(int index, const JobFence& fence)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr || index < 0 || index > 1)
        return;
    SyncFence(manager->renderFence[index]);
    manager->renderFence[index] = fence;
}

void ParticleSystem::AddRenderJobFence(const JobFence& fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->renderFences.push_back(fence);
}

// ---- Main-thread halves of one update ------------------------------------------------------------

void ParticleSystem::PrepareUpdateContext(ParticleUpdateContext& context)
{
    UpdateRigidbodyVelocity(*this);
    // The sub-emitter module's entries (each child through EnsureArraysForModules, marked and with
    // its shape prepared).
    PrepareSubEmitterStage(context);
    // The external-forces module's snapshot of the wind sources.
    if (m_Modules->externalForces.enabled)
    {
        ExternalForcesModule::PrepareWindSources(context);
        ExternalForcesModule::CollectWindSources(context);
    }
    // The collision module's cache and planes.
    PrepareCollisionStage(context);
    // The shape module's source for this update; a skinned source is posed into the emitter's space.
    if (m_Modules->shape.enabled)
        m_Modules->shape.UpdateSources(this, m_State->worldToSimulation);
    // The lights module's template light for this update.
    if (m_Modules->lights.enabled)
        m_Modules->lights.PrepareTemplateLight();
}

void ParticleSystem::FinishUpdate()
{
    {
        const uint32_t saved = GetDisallowedOperationFlags();
        SetDisallowedOperationFlags(saved | kDisallowImmediateDestruction);
        // The collision module's "OnParticleCollision" and the trigger module's "OnParticleTrigger",
        // then the four trigger lists are emptied.
        SendParticleCollisionMessages(*this);
        SendParticleTriggerMessages(*this);
        for (dynamic_array<uint32_t>& list : m_Particles->triggerLists)
            list.clear();
        SetDisallowedOperationFlags(saved);
    }
    if (HasParticleRenderer(*this))
    {
        RefreshParticleRendererSceneNode(*this);
        if (!m_State->culled && (!IsParticleRendererVisible(*this) || !IsParticleRendererInScene(*this)))
            CullIfInvisible();
        SetParticleRendererRenderingFlag(*this, true);
    }
    // Light culling asks the particle systems for their lights once any has the lights module on.
    if (m_Modules->lights.enabled)
        AddParticleLightsToLightCulling();
    if (IsStopped())
        SetTransformInterest(false);
    FinishEmitterVelocity(*m_State);
}
