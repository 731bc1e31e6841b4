#pragma once
// The renderer scene: the one list of renderers that culling walks, a node, a world box and a
// visibility byte per renderer, addressed by the scene handle the renderer keeps (the node's
// index). Changes requested while the scene is locked (a camera culls, notifications run) are kept
// and applied afterwards, so the arrays never move under running culling jobs. Without occlusion
// data every renderer is dynamic (the static count is 0).
#include <cstdint>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/RendererSceneNode.h"
#include "Runtime/Transform/TransformHierarchy.h"

class BaseRenderer;

// What the scene needs of a renderer.
class SceneRenderer
{
public:
    virtual ~SceneRenderer() = default;
    virtual int GetSceneLayer() const = 0;
    // The scene moved the renderer's node (or assigned it): the renderer keeps the handle.
    virtual void SetSceneHandle(int handle) = 0;
    virtual int GetSceneHandle() const = 0;
    // The scene unlocked after postponing this renderer's addition: the renderer registers again
    // when it still wants to (through RendererScene::AddRenderer).
    virtual void RefreshSceneRegistration() = 0;
    virtual void BecameVisible() = 0;
    virtual void BecameInvisible() = 0;
    // The renderer-update dispatch: the index recorded at its last transform update, its type, and
    // keeping this frame's matrix as the previous one.
    virtual int GetUpdateIndex() const { return -1; }
    virtual int GetRendererType() const { return 0; }
    virtual void StorePreviousMatrix(int) {}
    // The transform of the renderer's game object; false without one.
    virtual bool GetTransformAccess(TransformAccess&) const { return false; }
    // The renderer's data block (lightmap index, boxes, matrices); null when it has none.
    virtual BaseRenderer* GetBaseRenderer() { return nullptr; }
    // Sends "OnWillRenderObject" to the renderer's game object (a culling camera saw it).
    virtual void SendWillRenderObject() {}
};

class RendererScene
{
public:
    enum VisibilityBits : uint8_t
    {
        kVisibleThisFrame = 1,
        kVisiblePreviousFrame = 2,
        kBecameVisibleSent = 4,
    };

    // The new handle, or -1 when the addition waits for the scene's unlock.
    int AddRenderer(SceneRenderer& renderer);
    // The removed node's renderer; null (and "Invalid SceneHandle") for a handle outside the nodes.
    SceneRenderer* RemoveRenderer(int handle);
    void CancelPendingAdd(SceneRenderer& renderer);
    void ApplyPendingChanges();
    // Locking the scene also holds the scene-wide intermediate list's culling lock.
    void Lock() { ++m_LockCount, m_Intermediates.LockCulling(); }
    void Unlock() { --m_LockCount, m_Intermediates.UnlockCulling(); }
    bool IsLocked() const { return m_LockCount > 0; }
    void BeginCameraRender() { ApplyPendingChanges(); }
    void EndCameraRender() { ApplyPendingChanges(); }

    // The culling's report of visible nodes: static indices and dynamic ones (offset by the static
    // count); first-time visible renderers get their became-visible call.
    void NotifyVisible(const int* staticIndices, int staticCount, const int* dynamicIndices, int dynamicCount);
    // Once per frame, early: renderers seen last frame and not this one get became-invisible.
    void NotifyInvisible();

    // The frame's scene-wide intermediate renderers, destroyed after rendering.
    IntermediateRendererList& GetIntermediateRenderers() { return m_Intermediates; }
    const IntermediateRendererList& GetIntermediateRenderers() const { return m_Intermediates; }
    void ClearIntermediateRenderers() { m_Intermediates.Resize(0); }
    int GetIntermediateCount() const { return m_Intermediates.GetCount(); }
    const RendererSceneNode* GetIntermediateNodes() const { return m_Intermediates.GetNodes(); }
    const AABB* GetIntermediateBounds() const { return m_Intermediates.GetBounds(); }

    // Every renderer whose update index equals the value (and, in the second form, of that type)
    // keeps its matrix as the previous one.
    void StorePreviousMatricesForFrame(int updateIndex);
    void StorePreviousMatricesForFrame(int updateIndex, int rendererType);

    int GetNodeCount() const { return (int)m_Nodes.size(); }
    int GetStaticCount() const { return m_StaticCount; }
    int GetDynamicCount() const { return GetNodeCount() - m_StaticCount; }
    RendererSceneNode& GetNode(int handle) { return m_Nodes[(size_t)handle]; }
    const RendererSceneNode* GetNodeArray() const { return m_Nodes.data(); }
    AABB& GetBounds(int handle) { return m_Bounds[(size_t)handle]; }
    uint8_t GetVisibility(int handle) const { return m_Visibility[(size_t)handle]; }
    const AABB* GetBoundsArray() const { return m_Bounds.data(); }

    // Shutdown: releases the intermediate renderers and empties everything.
    void Clear();

private:
    struct PendingAdd
    {
        SceneRenderer* renderer;
        uint8_t addFirst;
    };

    IntermediateRendererList m_Intermediates;
    std::vector<PendingAdd> m_PendingAdds;
    std::vector<int> m_PendingRemovals;
    std::vector<RendererSceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility;
    int m_LockCount = 0;
    int m_StaticCount = 0;  // no occlusion data exists
};

RendererScene& GetRendererScene();

// The player-loop steps: became-invisible notifications early in the frame, and the release of the
// frame's intermediate renderers after rendering (the scene-wide list and every camera's list).
void RendererSceneNotifyInvisible();
void RendererSceneClearIntermediateRenderers();
