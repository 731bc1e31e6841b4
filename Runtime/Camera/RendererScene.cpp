/*
 * Stores the scene as three parallel arrays (nodes, boxes, visibility bytes) that share one index,
 * the scene handle. Unlocked additions and removals change the arrays at once; under a lock they
 * go into two queues, which ApplyPendingChanges replays once the lock count is back to zero.
 * Visibility runs as a small state machine: NotifyVisible marks what culling saw and
 * NotifyInvisible ages those marks, and both hold the lock while renderer callbacks run.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Logging/LogAssert.h"

// The immediate path returns the new index without calling SetSceneHandle, so the caller has to
// keep it. The locked path keeps one queue entry per renderer and works out its order against
// removals afresh on each request.
int RendererScene::AddRenderer(SceneRenderer& renderer)
{
    if (!IsLocked())
    {
        RendererSceneNode node;
        node.renderer = &renderer;
        node.layer = renderer.GetSceneLayer();
        m_Nodes.push_back(node);
        // The three arrays must grow and shrink together, since one handle indexes them all.
        m_Bounds.emplace_back();
        m_Visibility.push_back(0);
        return (int)m_Nodes.size() - 1;
    }
    PendingAdd* pending = nullptr;
    for (size_t i = m_PendingAdds.size(); i-- > 0;)
    {
        if (m_PendingAdds[i].renderer == &renderer)
        {
            pending = &m_PendingAdds[i];
            break;
        }
    }
    if (pending == nullptr)
    {
        m_PendingAdds.push_back({&renderer, 1});
        pending = &m_PendingAdds.back();
    }
    pending->renderer = &renderer;
    pending->addFirst = 1;
    // A removal of this renderer's node waits: the addition must follow it.
    for (int handle : m_PendingRemovals)
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[(size_t)handle].renderer == &renderer)
            pending->addFirst = 0;
    return -1;
}

SceneRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    RendererSceneNode& node = m_Nodes[(size_t)handle];
    SceneRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // A removal overrules an addition still queued for the same renderer, which is matched by
        // the handle it holds now.
        m_PendingAdds.erase(std::remove_if(m_PendingAdds.begin(), m_PendingAdds.end(),
                                           [&](const PendingAdd& add) { return add.renderer != nullptr && add.renderer->GetSceneHandle() == handle; }),
                            m_PendingAdds.end());
        // The node stays in the arrays until the replay; this flag makes IsNodeVisible reject it
        // meanwhile.
        node.flags |= kSceneNodeRemovalPending;
        // A handle queued twice would, on its second removal, take out whichever node had been
        // moved into the slot.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    if (handle < m_StaticCount)
    {
        // A static slot is emptied but kept, so other static handles and the start of the dynamic
        // range do not shift.
        m_Visibility[(size_t)handle] = 0;
        node.renderer = nullptr;
        return renderer;
    }
    // The last node fills the gap. With 5 nodes, removing handle 1 copies node 4 into slot 1,
    // tells its renderer that its handle is now 1, and shrinks the arrays to 4.
    const size_t last = m_Nodes.size() - 1;
    if ((size_t)handle != last)
    {
        m_Nodes[(size_t)handle] = m_Nodes[last];
        m_Bounds[(size_t)handle] = m_Bounds[last];
        m_Visibility[(size_t)handle] = m_Visibility[last];
        if (m_Nodes[(size_t)handle].renderer != nullptr)
            m_Nodes[(size_t)handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void RendererScene::CancelPendingAdd(SceneRenderer& renderer)
{
    // The entry stays in the queue with a null renderer, which the replay skips.
    for (PendingAdd& add : m_PendingAdds)
        if (add.renderer == &renderer)
            add.renderer = nullptr;
}

void RendererScene::ApplyPendingChanges()
{
    if (IsLocked() || (m_PendingAdds.empty() && m_PendingRemovals.empty()))
        return;
    // The queues are swapped into locals because RefreshSceneRegistration may call back into
    // AddRenderer, which must not alter a vector being walked.
    std::vector<PendingAdd> adds;
    adds.swap(m_PendingAdds);
    std::vector<int> removals;
    removals.swap(m_PendingRemovals);
    for (const PendingAdd& add : adds)
        if (add.renderer != nullptr && add.addFirst == 1)
            add.renderer->RefreshSceneRegistration();
    // Highest handle first: moving the last node never invalidates a handle still to remove.
    std::sort(removals.begin(), removals.end());
    // With 5 nodes and removals 2 and 4, handle 4 is popped first and node 3 then moves into slot
    // 2. Taking 2 first would move node 4 there and leave handle 4 out of range.
    for (size_t i = removals.size(); i-- > 0;)
    {
        const int handle = removals[i];
        if (handle >= 0 && handle < GetNodeCount())
        {
            m_Nodes[(size_t)handle].flags &= ~kSceneNodeRemovalPending;
            SceneRenderer* renderer = RemoveRenderer(handle);
            // The handle is cleared only if the renderer still holds this one; a registration in
            // the first pass may have given it another.
            if (renderer != nullptr && renderer->GetSceneHandle() == handle)
                renderer->SetSceneHandle(-1);
        }
    }
    for (const PendingAdd& add : adds)
        if (add.renderer != nullptr && add.addFirst == 0)
            add.renderer->RefreshSceneRegistration();
}

void RendererScene::NotifyVisible(const int* staticIndices, int staticCount, const int* dynamicIndices, int dynamicCount)
{
    const int nodeCount = GetNodeCount();
    for (int i = 0; i < staticCount; ++i)
        if (staticIndices[i] >= 0 && staticIndices[i] < nodeCount)
            m_Visibility[(size_t)staticIndices[i]] |= kVisibleThisFrame;
    for (int i = 0; i < dynamicCount; ++i)
    {
        // Dynamic indices count from the end of the static range: with 10 static nodes, index 3 is
        // handle 13. The raw index is tested for being negative, since -1 would otherwise land on
        // the last static node.
        const int handle = dynamicIndices[i] + m_StaticCount;
        if (dynamicIndices[i] >= 0 && handle < nodeCount)
            m_Visibility[(size_t)handle] |= kVisibleThisFrame;
    }
    Lock();
    for (int i = 0; i < GetNodeCount(); ++i)
    {
        // Equality with 1 means seen now, not last frame, and not yet told. A new renderer goes 0,
        // 1, then 5 with its callback; NotifyInvisible turns 5 into 2; seen again it becomes 3,
        // which sends nothing.
        if (m_Visibility[(size_t)i] == kVisibleThisFrame && m_Nodes[(size_t)i].renderer != nullptr)
        {
            m_Visibility[(size_t)i] |= kBecameVisibleSent;
            m_Nodes[(size_t)i].renderer->BecameVisible();
        }
    }
    Unlock();
}

void RendererScene::NotifyInvisible()
{
    Lock();
    for (int i = 0; i < GetNodeCount(); ++i)
    {
        uint8_t& visibility = m_Visibility[(size_t)i];
        // Exactly 2 means seen last frame and not since. The shift below then turns 2 into 0, so
        // the call is made once.
        if (visibility == kVisiblePreviousFrame && m_Nodes[(size_t)i].renderer != nullptr)
            m_Nodes[(size_t)i].renderer->BecameInvisible();
        visibility = (uint8_t)((visibility & kVisibleThisFrame) << 1);
    }
    Unlock();
    // This must follow Unlock, because ApplyPendingChanges returns at once while the scene is
    // locked.
    ApplyPendingChanges();
}

void RendererScene::StorePreviousMatricesForFrame(int updateIndex)
{
    for (RendererSceneNode& node : m_Nodes)
        if (node.renderer != nullptr && node.renderer->GetUpdateIndex() == updateIndex)
            node.renderer->StorePreviousMatrix(updateIndex);
}

void RendererScene::StorePreviousMatricesForFrame(int updateIndex, int rendererType)
{
    for (RendererSceneNode& node : m_Nodes)
        if (node.renderer != nullptr && node.renderer->GetUpdateIndex() == updateIndex && node.renderer->GetRendererType() == rendererType)
            node.renderer->StorePreviousMatrix(updateIndex);
}

void RendererScene::Clear()
{
    ClearIntermediateRenderers();
    m_PendingAdds.clear();
    m_PendingRemovals.clear();
    m_Nodes.clear();
    m_Bounds.clear();
    m_Visibility.clear();
    m_StaticCount = 0;
}

RendererScene& GetRendererScene()
{
    static RendererScene s_Scene;
    return s_Scene;
}

void RendererSceneNotifyInvisible() { GetRendererScene().NotifyInvisible(); }
void RendererSceneClearIntermediateRenderers()
{
    GetRendererScene().ClearIntermediateRenderers();
    // A camera that did not render this frame did not empty its own list.
    if (PerCameraIntermediateRenderers* cameraLists = GetPerCameraIntermediateRenderers())
        ClearAllCameraIntermediateRenderers(*cameraLists);
}
