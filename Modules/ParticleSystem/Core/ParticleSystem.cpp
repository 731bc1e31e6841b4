/*
 * Runs the life cycle of a particle system component: it allocates the blocks, hooks the class
 * into the player loop and message table, reads stored data and keeps the manager's live list.
 * Awake resets the per-run state and seeds the modules, may start playback, then puts a playing or
 * non-empty system on the live list; deactivation waits for jobs, clears and takes it off.
 * Settings and state belong to the component alone, while the particle store and module block are
 * shared with render jobs and freed together by the store's user count. InitializeClass sets up
 * the manager and the two dispatch handles that instances use later.
 */
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // Both handles are shared by all instances; -1 means not registered, which
    // SetTransformInterest and CleanupClass test before using them.
    TransformChangeSystemHandle s_ParticleTransformSystem = -1;
    TransformHierarchyChangeSystemHandle s_ParticleHierarchySystem = -1;

    // The player-loop entries "PreLateUpdate/ParticleSystemBeginUpdateAll" and
    // "PostLateUpdate/ParticleSystemEndUpdateAll".
    constexpr int kParticleBeginUpdateStep = 73;
    constexpr int kParticleEndUpdateStep = 85;

    // Awake modes after which a system does nothing: a component added to an inactive game
    // object, and a change made from outside the player.
    constexpr int kCoreAwakeChangedFromOutside = 16;

    // One of the component's blocks, in the component's label, aligned to 16.
    template<class T>
    T* CoreNewBlock(MemLabelId label)
    {
        // At least 16-byte alignment, or the type's own if that is larger: alignof 8 gives 16,
        // alignof 64 gives 64.
        void* memory = VELTO_MALLOC_ALIGNED(label, sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
        try
        {
            return new (memory) T(label);
        }
        catch (...)
        {
            // The object never came to exist, so its raw memory is returned here; the
            // constructor's own handler can't do it, because its member pointer was not assigned
            // yet.
            VELTO_FREE(label, memory);
            throw;
        }
    }

    // Null when the component has no game object, so callers must test the result.
    Transform* CoreTransformOf(const Component& component)
    {
        GameObject* go = component.GetGameObjectPtr();
        return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    }

    // Gives every particle system in the subtree below `transform` the value, depth first.
    void CoreCopyPlayOnAwakeDown(const Transform& transform, bool playOnAwake)
    {
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
        {
            const Transform& child = transform.GetChild(i);
            if (GameObject* go = child.GetGameObjectPtr())
                if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
                    system->GetSettings().playOnAwake = playOnAwake;
            // Descends even through children without a particle system. The same value goes to
            // every depth, so a system in between doesn't pass on a setting of its own.
            CoreCopyPlayOnAwakeDown(child, playOnAwake);
        }
    }

    // Re-parented transforms: a particle system hands its playOnAwake to the systems below it.
    void CoreOnHierarchyChanged(const TransformAccess* nodes, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            // The moved system keeps its own value and overwrites those below it; systems above it
            // are not consulted.
            if (system != nullptr)
                CoreCopyPlayOnAwakeDown(*transform, system->GetSettings().playOnAwake);
        }
    }

    // The shape module forgets a deleted mesh and rebuilds its tables of a changed one.
    void CoreOnMeshDeleted(Component* receiver, int, MessageData&)
    {
        // The cast relies on InitializeClass, which registers this handler for ParticleSystem
        // receivers.
        static_cast<ParticleSystem*>(receiver)->GetModules().shape.ForgetMesh();
    }
    void CoreOnMeshModified(Component* receiver, int, MessageData&)
    {
        static_cast<ParticleSystem*>(receiver)->GetModules().shape.BuildPrimitiveTable();
    }
}

// ---- Construction and destruction ----------------------------------------------------------------

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode),
      m_Particles(nullptr),
      m_Settings(nullptr),
      m_State(nullptr),
      m_Modules(nullptr),
      m_LiveIndex(-1),
      m_JobPending(false)
{
    // The initializer list has set all four pointers to null, so the handler below reads defined
    // values whichever allocation fails. The store is created last: when that fails there is no
    // finished store to delete, and the handler needs to handle only the other three.
    try
    {
        m_State = CoreNewBlock<PlaybackState>(label);
        m_Settings = CoreNewBlock<PlaybackSettings>(label);
        m_Modules = CoreNewBlock<ParticleModuleBlock>(label);
        m_Particles = CoreNewBlock<ParticleStore>(label);
    }
    catch (...)
    {
        VELTO_DELETE(m_Modules, label);
        VELTO_DELETE(m_Settings, label);
        VELTO_DELETE(m_State, label);
        throw;
    }
}

ParticleSystem::~ParticleSystem()
{
    // The batch-delete thread deletes systems that the main thread deactivated (which waited for
    // the render fences then): there only the system's own job is waited for, and the render
    // fences, which every system shares, stay the main thread's.
    SyncJobs(CurrentThreadIsMainThread());
    // A system deleted without being deactivated first must not stay behind in the live list.
    if (m_LiveIndex != -1)
        RemoveFromLiveList();
    const MemLabelId label = GetMemoryLabel();
    // State and settings can go at once. The store and modules may still be read by render jobs,
    // so the component only gives up its own use of them.
    VELTO_DELETE(m_State, label);
    VELTO_DELETE(m_Settings, label);
    ReleaseParticleStoreUser(m_Particles, m_Modules);
}

void ReleaseParticleStoreUser(ParticleStore* store, ParticleModuleBlock* modules)
{
    // fetch_add returns the count before the decrement, so 1 marks the last user. With the
    // component and one render job the count is 2: the first to leave sees 2 and returns, the
    // second sees 1 and frees. The acquire-release order makes the other users' accesses complete
    // before the memory is freed.
    if (store->userCount.fetch_add(-1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label lives in the store and is still needed after the store
    // is deleted. It also fits the modules, which the constructor allocates with the same label.
    const MemLabelId label = store->label;
    VELTO_DELETE(store, label);
    VELTO_DELETE(modules, label);
}

// ---- Class ---------------------------------------------------------------------------------------

void ParticleSystem::InitializeClass()
{
    RegisterAllowNameConversion("ParticleSystem", "speed", "simulationSpeed");
    CreateParticleSystemManager();
    InitializeParticleSystemPropertyBinding();
    // Without a dispatcher the handle stays -1 and transform interest is never switched on for it.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        s_ParticleTransformSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        s_ParticleHierarchySystem = dispatch->RegisterSystem(kHierarchyChangeParentChanged, &CoreOnHierarchyChanged);
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(ParticleSystem), kOnDidModifyMeshDeleteMessage, &CoreOnMeshDeleted, TYPEOF(Mesh));
    table.RegisterHandler(TYPEOF(ParticleSystem), kOnDidModifyMeshMessage, &CoreOnMeshModified, nullptr);
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.steps[kParticleBeginUpdateStep] = &ParticleSystem::BeginUpdateAll;
    callbacks.steps[kParticleEndUpdateStep] = &ParticleSystem::EndUpdateAll;
    CallbackArray<>& sceneCleanup = GetGlobalCallbacks().onBeforeSceneUnload;
    // The check keeps a repeated initialization from adding the callback twice.
    if (!sceneCleanup.IsRegistered(&ParticleSystem::UpdateAllNow))
        (void)sceneCleanup.Register(&ParticleSystem::UpdateAllNow);
}

void ParticleSystem::CleanupClass()
{
    // The callbacks are detached before the manager is destroyed, so the player loop can't enter
    // an update that has no manager.
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.steps[kParticleBeginUpdateStep] = nullptr;
    callbacks.steps[kParticleEndUpdateStep] = nullptr;
    GetGlobalCallbacks().onBeforeSceneUnload.Unregister(&ParticleSystem::UpdateAllNow);
    DestroyParticleSystemManager();
    CleanupParticleSystemPropertyBinding();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_ParticleTransformSystem != -1)
        dispatch->UnregisterSystem(s_ParticleTransformSystem);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && s_ParticleHierarchySystem != -1)
        dispatch->UnregisterSystem(s_ParticleHierarchySystem);
    // Back to the unregistered value, so a later SetTransformInterest returns early instead of
    // using a stale handle.
    s_ParticleTransformSystem = -1;
    s_ParticleHierarchySystem = -1;
}

int32_t ParticleSystem::GetTransformChangeSystem() { return s_ParticleTransformSystem; }
int32_t ParticleSystem::GetHierarchyChangeSystem() { return s_ParticleHierarchySystem; }

void ProvideParticleSystemClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::ParticleSystem,
                                     ConcreteClassImplementation<ParticleSystem>(&ParticleSystem::InitializeClass, &ParticleSystem::CleanupClass));
}

// ---- Object operations ---------------------------------------------------------------------------

void ParticleSystem::CleanupBeforeDelete()
{
    // The shape module leaves its mesh's user list; the lights module lets go of its template and its
    // pooled lights.
    m_Modules->shape.DetachFromMesh();
    m_Modules->lights.ReleaseAllLights();
    Component::CleanupBeforeDelete();
}

void ParticleSystem::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (mode == kDefaultAwakeFromLoad || int(mode) == kCoreAwakeChangedFromOutside)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActiveInHierarchy())
        return;
    // Reached only for an active game object. What follows restores the per-run state before Play
    // can use it.
    m_Modules->shape.OnSystemAwake(*this);
    PlaybackState& state = *m_State;
    state.maxSize = 0.0f;
    state.proceduralBroken = false;
    state.script3DRotation = false;
    state.script3DSize = false;
    // The generators start from the stored seed on each such awake, so they don't carry on from
    // where an earlier run left them.
    m_Modules->force.SeedGenerator(m_Settings->randomSeed);
    m_Modules->collision.SetRandomSeed(m_Settings->randomSeed);
    m_Modules->lights.SeedRandom(m_Settings->randomSeed);
    m_Modules->noise.ResetScrollOffset();
    // The initial, shape and collision modules run their awake hooks here once they cache
    // transforms or colliders.
    if (IsWorldPlaying() && m_Settings->playOnAwake)
        Play(true);
    // Tested after Play, so a system just started is seen as playing. One that isn't playing but
    // still holds particles is listed too; a system already listed is left where it is.
    if (m_Particles->GetParticleCount() > 0 || state.playState == kParticlePlaying)
        AddToLiveList();
}

void ParticleSystem::CheckConsistency()
{
    Component::CheckConsistency();
    m_Settings->CheckConsistency();
    m_Modules->shape.CheckConsistency();
    // The emission check takes the cycle length, so the settings are checked first.
    m_Modules->emission.CheckConsistency(m_Settings->lengthInSec);
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::EnsureRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    core::string error;
    (void)AddComponentWithRequirements(*go, TYPEOF(ParticleSystemRenderer), nullptr, &error);
    // A failure is only logged; the system then carries on without a renderer.
    if (!error.empty())
        LogStringFormat("%s", error.c_str());
}

void ParticleSystem::ResetWithContext()
{
    EnsureRenderer();
    m_Settings->Reset();
    // Drawn after Reset so that Reset can't overwrite it. Without a manager the seed stays as
    // Reset left it.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_Settings->randomSeed = manager->NextRandom();
    m_Modules->ResetModules();
}

void ParticleSystem::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // Must come before Clear, which would otherwise change particle data that running jobs still
    // use.
    SyncJobs(true);
    PlaybackState& state = *m_State;
    state.needRestart = true;
    state.stopEmitting = true;
    // Falls back to 0 when there is no time manager.
    state.stopTime = GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetCurTime() : 0.0;
    Clear();
    RemoveFromLiveList();
    SetTransformInterest(false);
}

void ParticleSystem::ClearParticles()
{
    ParticleStore& store = *m_Particles;
    store.Resize(0);
    // The trigger lists are not sized by the particle count, so each is emptied separately.
    for (dynamic_array<uint32_t>& list : store.triggerLists)
        list.clear();
    // A bit left set would be taken over by a new particle that later gets the same slot.
    if (store.hasTriggerBits)
        std::fill(store.triggerBits.begin(), store.triggerBits.end(), 0u);
    m_State->emissionRecords.clear();
}

// ---- Stored form ---------------------------------------------------------------------------------

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // Remembered before the transfer overwrites them, to see afterwards whether reading changed
    // either one.
    const int32_t moveWithTransformBefore = m_Settings->moveWithTransform;
    const int32_t scalingModeBefore = m_Settings->scalingMode;
    Component::Transfer(transfer);
    transfer.SetVersion(5);
    m_Settings->Transfer(transfer);
    m_Modules->TransferModules(transfer);
    if (!transfer.IsReading())
        return;

    // Finds the lowest version the data matches, with 5 standing for current data. Data stored as
    // version 3 fails for 0, 1 and 2, matches at 3, and AfterRead gets 3.
    int storedVersion = 5;
    for (int version = 0; version < 5; ++version)
        if (transfer.IsOldVersion(version))
        {
            storedVersion = version;
            break;
        }
    // Whether the system can be fast-forwarded is decided again at its next restart; until then the
    // read settings may not be relied on.
    m_State->proceduralBroken = true;
    if (m_Settings->moveWithTransform != moveWithTransformBefore || m_Settings->scalingMode != scalingModeBefore)
        m_State->rendererDirty = true;
    m_Modules->AfterRead(storedVersion);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ParticleSystem)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ParticleSystem)

// ---- Live list and transform interest ------------------------------------------------------

void ParticleSystem::AddToLiveList()
{
    // m_LiveIndex is the system's slot in the live list, or -1 when it isn't listed; this test
    // keeps a system from being listed twice.
    if (m_LiveIndex != -1)
        return;
    dynamic_array<ParticleSystem*>& live = GetParticleSystemManager().live;
    m_LiveIndex = int32_t(live.size());
    live.push_back(this);
}

void ParticleSystem::RemoveFromLiveList()
{
    if (m_LiveIndex == -1)
        return;
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    // With the manager gone there is no list to edit, so only the index is reset.
    if (manager == nullptr)
    {
        m_LiveIndex = -1;
        return;
    }
    dynamic_array<ParticleSystem*>& live = manager->live;
    // Removes in constant time by moving the last entry into the gap. From A, B, C, D, removing B
    // puts D in slot 1, sets D's index to 1 and shortens the list to A, D, C. The order is not
    // kept, and a forward loop that removes the current entry must visit that slot again.
    ParticleSystem* last = live.back();
    live[size_t(m_LiveIndex)] = last;
    last->m_LiveIndex = m_LiveIndex;
    live.pop_back();
    // Has to come last: when this system is itself the last entry, the line that updates the moved
    // entry's index writes to this same field.
    m_LiveIndex = -1;
}

void ParticleSystem::SetTransformInterest(bool on)
{
    Transform* transform = CoreTransformOf(*this);
    if (transform == nullptr || s_ParticleHierarchySystem == -1)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // The hierarchy interest stands for both, since the two are switched together here; if it
    // already has the wanted value nothing is done.
    if (access.hierarchy == nullptr || TransformHierarchyChangeDispatch::GetSystemInterested(access, s_ParticleHierarchySystem) == on)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_ParticleTransformSystem != -1)
        dispatch->SetSystemInterested(access, s_ParticleTransformSystem, on);
    TransformHierarchyChangeDispatch::SetSystemInterested(access, s_ParticleHierarchySystem, on);
}
