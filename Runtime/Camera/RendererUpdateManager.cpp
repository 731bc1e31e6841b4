/*
 * Drives the per-type callbacks that refresh what renderers cache from their transforms. A
 * registered type gets a transform-change system, whose bit marks the transforms it must look at;
 * OnRendererAdded turns that interest on for a renderer's transform and OnRendererRemoved turns it
 * off. Changes are then consumed in batches by ProcessType, or for a single renderer by
 * UpdateRendererTransform. A frame counter that advances only while motion vectors are wanted
 * decides when previous matrices are stored.
 */
#include "Runtime/Camera/RendererUpdateManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/TransformHierarchy.h"

void RendererUpdateManager::UnregisterAll()
{
    // The pointer may be null when the dispatch is already gone; the entries and counters are
    // reset all the same.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (TypeEntry& entry : m_Types)
    {
        if (entry.registered && dispatch != nullptr)
            dispatch->UnregisterSystem(entry.systemIndex);
        entry = TypeEntry();
    }
    m_DirtyMask = 0;
    m_LastStoredFrame = 0;
    m_FrameNumber = 0;
    m_StoredTypesMask = 0;
}

void RendererUpdateManager::RegisterRendererType(int type, uint64_t extraMask, TransformChangeBatchCallback process, CreateForAllFunc createForAll,
                                                 CreateForOneFunc createForOne, DestroyFunc destroy, UpdateAllFunc updateAll)
{
    if (type < 0 || type >= kTypeCount)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TypeEntry& entry = m_Types[type];
    entry.process = process;
    entry.createForAll = createForAll;
    entry.createForOne = createForOne;
    entry.destroy = destroy;
    entry.updateAll = updateAll;
    entry.systemIndex = dispatch.RegisterSystem(15);
    // A negative system index means no system was obtained and must not be shifted by; the mask is
    // then just extraMask. With index 5 and an extraMask of 0 the mask is 0x20.
    entry.interestMask = (entry.systemIndex >= 0 ? 1ull << entry.systemIndex : 0) | extraMask;
    entry.registered = true;
    // Asked for again at each registration, because the set of registered systems has just
    // changed.
    m_DirtyMask = dispatch.GetSystemMaskForInterests(kTransformInterestRendererState);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    for (const TypeEntry& entry : m_Types)
        if (entry.updateAll != nullptr)
            entry.updateAll(scene, m_FrameNumber);
}

// The context lives for this one call: created by the type, completed here, handed to the process
// callback as user data, then destroyed. A type that returns no context is skipped.
void RendererUpdateManager::ProcessType(RendererScene& scene, int type)
{
    TypeEntry& entry = m_Types[type];
    if (!entry.registered || entry.createForAll == nullptr)
        return;
    RendererUpdateJobContext* context = entry.createForAll(scene, kMemTempAlloc);
    if (context == nullptr)
        return;
    // These are set after creation because InitJobContext leaves -1 and 0 in them.
    context->frameNumber = m_FrameNumber;
    context->systemBit = entry.systemIndex >= 0 ? 1ull << entry.systemIndex : 0;
    GetTransformChangeDispatch().ProcessChangedTransforms(entry.interestMask, entry.process, context);
    if (entry.destroy != nullptr)
        entry.destroy(context, kMemTempAlloc);
}

void RendererUpdateManager::ProcessAllChangedTransforms(RendererScene& scene)
{
    for (int type = 0; type < kTypeCount; ++type)
        ProcessType(scene, type);
    // This has to follow the processing above, which lets moved renderers record the new frame.
    // With 4 stored last and the frame now 5, a renderer that moved again carries 5 and is passed
    // over, while one still at 4 gets its current matrix as the previous one. Further calls in the
    // same frame store nothing.
    if (m_LastStoredFrame < m_FrameNumber)
    {
        scene.StorePreviousMatricesForFrame(m_LastStoredFrame);
        m_LastStoredFrame = m_FrameNumber;
        m_StoredTypesMask = 0;
    }
}

void RendererUpdateManager::ProcessChangedTransformsOfType(RendererScene& scene, int type)
{
    if (type < 0 || type >= kTypeCount)
        return;
    ProcessType(scene, type);
    // One bit per type stops a second store in the same frame. m_LastStoredFrame stays as it is,
    // since other types may not have been handled yet; ProcessAllChangedTransforms moves it on.
    if (m_LastStoredFrame < m_FrameNumber && (m_StoredTypesMask & (1u << type)) == 0)
    {
        scene.StorePreviousMatricesForFrame(m_LastStoredFrame, type);
        m_StoredTypesMask |= 1u << type;
    }
}

// False also covers the cases that cannot be judged: an unregistered type, no transform, or a
// transform the type's system is not interested in.
bool RendererUpdateManager::IsTransformUpToDate(const SceneRenderer& renderer) const
{
    const int type = renderer.GetRendererType();
    if (!IsRegistered(type))
        return false;
    TransformAccess access;
    if (!renderer.GetTransformAccess(access) || access.hierarchy == nullptr)
        return false;
    const TypeEntry& entry = m_Types[type];
    if (!GetTransformChangeDispatch().GetSystemInterested(access, entry.systemIndex))
        return false;
    return (access.hierarchy->systemChanged[access.index] & entry.interestMask) == 0;
}

void RendererUpdateManager::UpdateRendererTransform(SceneRenderer& renderer, RendererScene& scene)
{
    const int type = renderer.GetRendererType();
    // A type that never registered, or without a create-for-one callback, is never updated out of turn.
    if (!IsRegistered(type) || IsTransformUpToDate(renderer))
        return;
    TypeEntry& entry = m_Types[type];
    TransformAccess access;
    if (entry.createForOne == nullptr || !renderer.GetTransformAccess(access) || access.hierarchy == nullptr)
        return;
    RendererUpdateJobContext* context = entry.createForOne(scene, renderer, kMemTempAlloc);
    if (context == nullptr)
        return;
    context->frameNumber = m_FrameNumber;
    context->systemBit = entry.systemIndex >= 0 ? 1ull << entry.systemIndex : 0;
    // A handle of -1 has no box in the scene array, and the null pointer tells the callback so.
    if (renderer.GetSceneHandle() == -1)
        context->sceneBounds = nullptr;
    uint64_t& changed = access.hierarchy->systemChanged[access.index];
    // The mask is taken before the bits are cleared, and the type's own bit is added whatever had
    // changed. With changed bits 0x28 and both interest and system bit 0x08, the callback gets
    // 0x08 and 0x20 stays pending.
    const uint64_t mask = (changed & entry.interestMask) | context->systemBit;
    changed &= ~entry.interestMask;
    // The process callback sees the same form as in a batch pass: a batch of one transform with
    // its mask.
    if (entry.process != nullptr)
        entry.process(context, 0, &access, &mask, 1);
    if (entry.destroy != nullptr)
        entry.destroy(context, kMemTempAlloc);
}

void RendererUpdateManager::MarkDirty(const SceneRenderer& renderer)
{
    TransformAccess access;
    if (!renderer.GetTransformAccess(access) || access.hierarchy == nullptr)
        return;
    const uint64_t bits = m_DirtyMask & access.hierarchy->systemInterested[access.index];
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // No renderer system is interested in this transform: nothing to bring up to date.
    if (bits == 0 || dispatch == nullptr)
        return;
    // The three steps belong together: the transform's own bits, the hierarchy's combined bits,
    // and the queue entry that brings the hierarchy to the dispatch.
    access.hierarchy->systemChanged[access.index] |= bits;
    access.hierarchy->combinedSystemChanged |= bits;
    dispatch->QueueHierarchy(access.hierarchy);
}

void RendererUpdateManager::OnRendererAdded(const SceneRenderer& renderer)
{
    const int type = renderer.GetRendererType();
    TransformAccess access;
    if (type < 0 || type >= kTypeCount || m_Types[type].systemIndex == -1 || !renderer.GetTransformAccess(access) || access.hierarchy == nullptr)
        return;
    // Interest comes first, because MarkDirty keeps only the bits of interested systems; in the
    // other order a newly added transform would not be marked.
    GetTransformChangeDispatch().SetSystemInterested(access, m_Types[type].systemIndex, true);
    MarkDirty(renderer);
}

void RendererUpdateManager::OnRendererRemoved(const SceneRenderer& renderer)
{
    const int type = renderer.GetRendererType();
    TransformAccess access;
    if (type < 0 || type >= kTypeCount || m_Types[type].systemIndex == -1 || !renderer.GetTransformAccess(access) || access.hierarchy == nullptr)
        return;
    GetTransformChangeDispatch().SetSystemInterested(access, m_Types[type].systemIndex, false);
}

void RendererUpdateManager::OnTimeUpdate(bool motionVectorsRequested)
{
    // While no camera asks, the counter stands still; once m_LastStoredFrame has caught up with
    // it, no previous matrices are stored.
    if (!motionVectorsRequested)
        return;
    ++m_FrameNumber;
    m_StoredTypesMask = 0;
}

bool AnyCameraWantsMotionVectors()
{
    // The render manager's enabled cameras; without one (tools, tests) every enabled camera.
    if (const RenderManager* manager = GetRenderManager())
        return manager->AnyCameraNeedsMotionVectors();
    for (const Camera* camera : Camera::GetAllCameras())
        if (camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTextureModeMotionVectors) != 0)
            return true;
    return false;
}

void RendererUpdateManagerTimeStep()
{
    GetRendererUpdateManager().OnTimeUpdate(AnyCameraWantsMotionVectors());
}

void RendererUpdateManager::InitJobContext(RendererUpdateJobContext& context, RendererScene& scene)
{
    // The pointer leads into the scene's bounds vector, so a context must not be kept across an
    // addition of nodes, which can reallocate it.
    context.sceneBounds = scene.GetBoundsArray();
    context.frameNumber = -1;
    context.systemBit = 0;
}

RendererUpdateJobContext* RendererUpdateManager::CreateDefaultJobContext(RendererScene& scene, MemLabelId label)
{
    RendererUpdateJobContext* context = VELTO_NEW(RendererUpdateJobContext, label);
    if (context != nullptr)
        InitJobContext(*context, scene);
    return context;
}

RendererUpdateJobContext* RendererUpdateManager::CreateDefaultJobContextForRenderer(RendererScene& scene, SceneRenderer&, MemLabelId label)
{
    return CreateDefaultJobContext(scene, label);
}

void RendererUpdateManager::DestroyDefaultJobContext(RendererUpdateJobContext* context, MemLabelId label)
{
    if (context != nullptr)
        VELTO_DELETE(context, label);
}

RendererUpdateManager& GetRendererUpdateManager()
{
    static RendererUpdateManager s_Manager;
    return s_Manager;
}

void UpdateRenderersThroughManager()
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    // The update-all callbacks need no dispatch and run first, so transform changes they cause can
    // still be picked up by the pass below.
    manager.UpdateAll(scene);
    if (GetTransformChangeDispatchPtr() != nullptr)
        manager.ProcessAllChangedTransforms(scene);
}
