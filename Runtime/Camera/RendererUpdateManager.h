#pragma once
// Keeps the matrices and bounds renderers cache from their transforms in step with transform
// changes: each renderer type registers a transform-change system and callbacks, and once per frame
// (or before a single renderer's data is read) the manager hands every changed transform to the
// callbacks of the interested types. It also keeps previous-frame matrices for motion vectors: a
// renderer that moved in one counted frame and not in the next gets previous = current.
#include <cstdint>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

// The record every create callback returns (types with their own context start with it).
struct RendererUpdateJobContext
{
    const AABB* sceneBounds = nullptr;  // null for a renderer outside the scene
    int32_t frameNumber = -1;
    uint64_t systemBit = 0;
};

class RendererUpdateManager
{
public:
    static constexpr int kTypeCount = 13;
    typedef void (*UpdateAllFunc)(RendererScene& scene, int frameNumber);
    typedef RendererUpdateJobContext* (*CreateForAllFunc)(RendererScene& scene, MemLabelId label);
    typedef RendererUpdateJobContext* (*CreateForOneFunc)(RendererScene& scene, SceneRenderer& renderer, MemLabelId label);
    typedef void (*DestroyFunc)(RendererUpdateJobContext* context, MemLabelId label);

    RendererUpdateManager() = default;
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    // A renderer type registers all its callbacks at once. The process callback gets the context as
    // its user data; updateAll (optional) runs for the type at every UpdateAll.
    void RegisterRendererType(int type, uint64_t extraMask, TransformChangeBatchCallback process, CreateForAllFunc createForAll,
                              CreateForOneFunc createForOne, DestroyFunc destroy, UpdateAllFunc updateAll = nullptr);
    void UpdateAll(RendererScene& scene);
    void ProcessAllChangedTransforms(RendererScene& scene);
    void ProcessChangedTransformsOfType(RendererScene& scene, int type);
    bool IsTransformUpToDate(const SceneRenderer& renderer) const;
    void UpdateRendererTransform(SceneRenderer& renderer, RendererScene& scene);
    void MarkDirty(const SceneRenderer& renderer);
    void OnRendererAdded(const SceneRenderer& renderer);
    void OnRendererRemoved(const SceneRenderer& renderer);
    // Shutdown: unregisters every type's transform-change system and resets the counters.
    void UnregisterAll();

    // The time-update step: the frame advances only while a camera asks for motion vectors.
    void OnTimeUpdate(bool motionVectorsRequested);
    int GetFrameNumber() const { return m_FrameNumber; }
    int GetLastStoredFrame() const { return m_LastStoredFrame; }
    bool IsRegistered(int type) const { return type >= 0 && type < kTypeCount && m_Types[type].registered; }

    static void InitJobContext(RendererUpdateJobContext& context, RendererScene& scene);
    static RendererUpdateJobContext* CreateDefaultJobContext(RendererScene& scene, MemLabelId label);
    static RendererUpdateJobContext* CreateDefaultJobContextForRenderer(RendererScene& scene, SceneRenderer& renderer, MemLabelId label);
    static void DestroyDefaultJobContext(RendererUpdateJobContext* context, MemLabelId label);

private:
    struct TypeEntry
    {
        bool registered = false;
        UpdateAllFunc updateAll = nullptr;
        TransformChangeSystemHandle systemIndex = -1;
        uint64_t interestMask = 0;
        CreateForAllFunc createForAll = nullptr;
        CreateForOneFunc createForOne = nullptr;
        DestroyFunc destroy = nullptr;
        TransformChangeBatchCallback process = nullptr;
    };
    void ProcessType(RendererScene& scene, int type);

    TypeEntry m_Types[kTypeCount];
    uint64_t m_DirtyMask = 0;
    int32_t m_LastStoredFrame = 0;
    int32_t m_FrameNumber = 0;
    uint32_t m_StoredTypesMask = 0;
};

RendererUpdateManager& GetRendererUpdateManager();
// The per-frame step of UpdateRenderersAndLights: update-all callbacks, then every changed transform.
void UpdateRenderersThroughManager();
// Whether an enabled camera asks for motion vectors (its depth-texture mode has the motion-vector bit).
bool AnyCameraWantsMotionVectors();
// The time-update step: the update manager's frame advances while a camera asks for motion vectors.
void RendererUpdateManagerTimeStep();
