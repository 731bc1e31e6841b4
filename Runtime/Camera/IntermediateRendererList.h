#pragma once
// A list of intermediate renderers (the renderer scene's scene-wide list, or one camera's): a scene
// node and a world box per renderer, and a culling lock. The list owns its renderers: emptying it
// destroys them. A culling pass that reads the list holds its lock, and additions are refused
// meanwhile, so the arrays never move under running culling jobs.
#include <cstdint>

#include "Runtime/Camera/RendererSceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class IntermediateRenderer;

class IntermediateRendererList
{
public:
    IntermediateRendererList();
    // Destroys the renderers still in the list.
    ~IntermediateRendererList();
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // Appends the renderer with the node key (its scene culling mask). False, with the error
    // "Unable to add Renderer to the Scene after Culling. ...", and nothing added while the culling
    // lock is held; the caller still owns the renderer then.
    [[nodiscard]] bool Add(IntermediateRenderer& renderer, uint64_t key);
    // Shrinking destroys the removed renderers in list order; 0 empties the list.
    void Resize(int count);
    void Clear() { Resize(0); }

    void LockCulling() { ++m_CullingLockCount; }
    void UnlockCulling() { --m_CullingLockCount; }
    int GetCullingLockCount() const { return m_CullingLockCount; }

    int GetCount() const { return int(m_Nodes.size()); }
    const RendererSceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    IntermediateRenderer* GetRenderer(int index) const;

private:
    dynamic_array<RendererSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    int32_t m_CullingLockCount = 0;
};

// The error an addition during culling logs.
extern const char* const kIntermediateAddAfterCullingError;
