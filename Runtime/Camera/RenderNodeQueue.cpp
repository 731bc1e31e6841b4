/*
 * Owns a queue's render nodes, their page memory and the fences of jobs still working for it.
 * Nodes hold counted references to property sheets and shared material data that do not release
 * themselves, so ReleaseNodes gives them back by hand before the array is emptied or the pages go.
 */
#include "Runtime/Camera/RenderNode.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

RenderNodeQueue::RenderNodeQueue(MemLabelId label) : m_Nodes(label), m_Pages("RenderNodeQueue", label), m_Fences(kMemDynamicArray) {}

RenderNodeQueue::~RenderNodeQueue()
{
    ReleaseNodes();
    m_Fences.clear_dealloc();
    m_Pages.ReleaseAll();
    m_Nodes.clear_dealloc();
}

void RenderNodeQueue::ReleaseNodes()
{
    const CameraServices& services = GetCameraServices();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback gets the queue and the index, so it runs first, while the node's sheets and
        // materials are still in place.
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, int(i));
        // The per-slot entries are counted by materialCount, which is why that count is reset only
        // at the end of the pass.
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
        {
            for (int s = 0; s < node.materialCount; ++s)
                if (entries[s].sheet != nullptr)
                    entries[s].sheet->Release();
        }
        else if (ShaderPropertySheet* sheet = node.GetSingleCustomProperties())
            sheet->Release();
        node.customProperties = nullptr;
        node.customPropertiesFlags = 0;
        if (node.materials != nullptr && services.releaseSharedMaterialData)
            for (int m = 0; m < node.materialCount; ++m)
                if (node.materials[m].sharedData != nullptr)
                    services.releaseSharedMaterialData(node.materials[m].sharedData);
        node.materials = nullptr;
        node.materialCount = 0;
    }
    m_Nodes.clear();
}

void RenderNodeQueue::AddFence(const JobFence& fence) { m_Fences.push_back(fence); }

void RenderNodeQueue::WaitForFences()
{
    for (JobFence& fence : m_Fences)
        SyncFence(fence);
    m_Fences.clear();
}

void RenderNodeQueue::ReserveNodes(int count)
{
    if (count < 0)
        return;
    // Storage the array does not own cannot be grown in place: the nodes are copied into an owned
    // array that holds at least the existing ones, even when count is smaller.
    if (m_Nodes.owns_data())
    {
        if (m_Nodes.capacity() < size_t(count))
            (void)m_Nodes.reserve(size_t(count));  // a failed growth was reported by the allocator
        return;
    }
    dynamic_array<RenderNode> owned(m_Nodes.label());
    if (!owned.reserve(m_Nodes.size() > size_t(count) ? m_Nodes.size() : size_t(count)))
        return;
    owned.assign(m_Nodes.begin(), m_Nodes.end());
    m_Nodes = std::move(owned);
}

void* AllocateRenderNodeData(PerThreadPageAllocator& pages, size_t bytes) { return pages.Allocate(bytes); }
