// TEMPORARY: stand-ins for the canvas manager, the batch records' clean-up and the asset-user list
// until their own implementations are merged. Removed then.
#include <algorithm>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"

// A null next marks a link that is in no list, so unlinking twice, or unlinking one never
// inserted, does nothing. Clearing both pointers at the end restores that state.
void AssetUserLink::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    next = prev = nullptr;
}

// The root is a sentinel in a circular list: an empty list is the root pointing at itself, so
// Unlink needs no case for the first or last element.
AssetUserList::AssetUserList() { m_Root.next = m_Root.prev = &m_Root; }

void AssetUserList::UnlinkAll()
{
    // Each Unlink moves m_Root.next on to the following element, so the loop reads the head afresh
    // and ends when the root points at itself again.
    while (m_Root.next != &m_Root && m_Root.next != nullptr)
        m_Root.next->Unlink();
}

namespace UI
{
    CanvasBatchData::~CanvasBatchData()
    {
        JobFence fence;
        Reset(fence, *this);
    }
    void CanvasBatchData::Reset(JobFence&, CanvasBatchData& data)
    {
        // Only slots that still name this data as owner are emptied. One that another batch data
        // has since taken over keeps its contents.
        for (CanvasRenderDataSlot* slot : data.slots)
            if (slot != nullptr && slot->owner == &data)
                slot->MakeEmpty();
        data.slots.clear();
        data.records.clear();
        data.vertexTotal = data.indexTotal = 0;
        data.flags = 0;
    }
    void CanvasBatchData::Clear(JobFence&, CanvasBatchData& data)
    {
        for (CanvasRenderDataSlot* slot : data.slots)
            if (slot != nullptr && slot->owner == &data)
                slot->MakeEmpty();
        data.slots.clear_dealloc();
        data.records.clear_dealloc();
    }
    void CanvasBatchOutput::Release(CanvasBatchOutput& output)
    {
        output.groups.clear_dealloc();
        output.batches.clear_dealloc();
        output.usedBatchCount = 0;
    }

    namespace
    {
        CanvasManager* s_Manager = nullptr;
    }
    CanvasManager* GetCanvasManager() { return s_Manager; }
    void CanvasManager::Create() { s_Manager = new CanvasManager(); }
    void CanvasManager::Destroy()
    {
        delete s_Manager;
        // With the pointer nulled, GetCanvasManager returns null after this and a second Destroy
        // deletes nothing.
        s_Manager = nullptr;
    }
    CanvasManager::CanvasManager() = default;
    CanvasManager::~CanvasManager() = default;
    void CanvasManager::AddCanvas(Canvas* canvas)
    {
        // Adding a canvas twice keeps one entry, in its first place.
        if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) == m_Canvases.end())
            m_Canvases.push_back(canvas);
    }
    void CanvasManager::RemoveCanvas(Canvas* canvas)
    {
        // The remaining canvases keep their relative order, but the indices of those behind the
        // removed one drop by one.
        m_Canvases.erase(std::remove(m_Canvases.begin(), m_Canvases.end(), canvas), m_Canvases.end());
        (void)ForgetCanvas(canvas);
    }
    void CanvasManager::SortCanvases() {}
    int CanvasManager::GetCanvasIndex(const Canvas* canvas) const
    {
        // A canvas that is not in the list gives the list's size rather than -1: with three
        // canvases, an unknown one gives 3.
        return int(std::find(m_Canvases.begin(), m_Canvases.end(), canvas) - m_Canvases.begin());
    }
    bool CanvasManager::ForgetCanvas(Canvas* canvas) { return m_DirtyRenderers.erase(canvas) != 0; }
}
