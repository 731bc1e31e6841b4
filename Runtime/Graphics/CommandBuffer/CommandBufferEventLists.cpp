/*
 * Keeps two parallel arrays per event, one of buffer pointers and one of masks, where index i in
 * one belongs to index i in the other, so adding, removing and copying must change both together.
 * Each stored pointer owns one reference, taken when it is added and dropped when it is removed or
 * the lists are destroyed. Execution walks one event's pair in order and filters by mask. Clean-up
 * is a separate pass over all events.
 */
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"

#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferServices.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The arrays are built by placement new in raw memory, so they must be freed through DeleteArrays
// with the same count. A count of 0 still allocates room for one array but constructs none.
template<class T> dynamic_array<T>* NewArrays(int count)
{
    void* memory = VELTO_MALLOC(kMemDynamicArray, sizeof(dynamic_array<T>) * size_t(count > 0 ? count : 1));
    dynamic_array<T>* arrays = static_cast<dynamic_array<T>*>(memory);
    for (int i = 0; i < count; ++i)
        new (&arrays[i]) dynamic_array<T>(kMemDynamicArray);
    return arrays;
}

template<class T> void DeleteArrays(dynamic_array<T>* arrays, int count)
{
    for (int i = 0; i < count; ++i)
        arrays[i].~dynamic_array<T>();
    VELTO_FREE(kMemDynamicArray, arrays);
}
} // namespace

// A negative count becomes 0, after which IsValidEvent refuses every event. m_Count is declared
// before the array pointers, so it is already set when their initialisers use it.
CommandBufferEventLists::CommandBufferEventLists(int count)
    : m_Count(count > 0 ? count : 0), m_Buffers(NewArrays<RenderingCommandBuffer*>(m_Count)), m_Masks(NewArrays<int32_t>(m_Count))
{
}

CommandBufferEventLists::CommandBufferEventLists(CommandBufferEventLists& source)
    : m_Count(source.m_Count), m_Buffers(NewArrays<RenderingCommandBuffer*>(m_Count)), m_Masks(NewArrays<int32_t>(m_Count))
{
    for (int event = 0; event < m_Count; ++event)
    {
        dynamic_array<RenderingCommandBuffer*>& sourceBuffers = source.m_Buffers[event];
        for (size_t i = 0; i < sourceBuffers.size(); ++i)
        {
            // The source's reference moves here; the source keeps a private copy instead.
            m_Buffers[event].push_back(sourceBuffers[i]);
            m_Masks[event].push_back(source.m_Masks[event][i]);
            sourceBuffers[i] = RenderingCommandBuffer::CreateCopy(*sourceBuffers[i]);
        }
    }
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    // The references must be dropped first, while the arrays that hold the pointers still exist.
    RemoveAllCommandBuffers();
    DeleteArrays(m_Buffers, m_Count);
    DeleteArrays(m_Masks, m_Count);
}

// The same buffer may be added more than once, and each entry takes its own reference. An entry
// with mask 0 is stored but can never pass the test in ExecuteCommandBuffers.
void CommandBufferEventLists::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (!IsValidEvent(event) || buffer == nullptr)
        return;
    buffer->Retain();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
}

void CommandBufferEventLists::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event))
        return;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    size_t kept = 0;
    // Compacts both arrays in place and keeps the order. Removing A from [A, B, A, C] releases A
    // twice, moves B to 0 and C to 1, and leaves kept at 2.
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        // Only the pointer value is compared, so the test still holds after an earlier Release.
        if (buffers[i] == buffer)
        {
            buffer->Release();
            continue;
        }
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
}

void CommandBufferEventLists::RemoveAllCommandBuffers(int event)
{
    if (!IsValidEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    m_Buffers[event].clear_dealloc();
    m_Masks[event].clear_dealloc();
}

void CommandBufferEventLists::RemoveAllCommandBuffers()
{
    for (int event = 0; event < m_Count; ++event)
        RemoveAllCommandBuffers(event);
}

int CommandBufferEventLists::GetCommandBufferCount() const
{
    size_t count = 0;
    for (int event = 0; event < m_Count; ++event)
        count += m_Buffers[event].size();
    return int(count);
}

void CommandBufferEventLists::ExecuteCommandBuffers(int event, int32_t mask, ShaderPassContext& passContext, RenderNodeQueue* queue)
{
    if (!IsValidEvent(event))
        return;
    const dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        // An entry with mask 6 runs for a given mask of 2, since 6 & 2 is 2; one with mask 8 is
        // skipped.
        if ((m_Masks[event][i] & mask) == 0)
            continue;
        RenderingCommandBuffer* buffer = buffers[i];
        const CommandBufferServices& services = GetCommandBufferServices();
        if (buffer->GetQueueType() != RenderingCommandBuffer::kGraphicsQueue && services.takePooledGPUFence != nullptr)
        {
            // Without a fence the markers are left out, but the buffer still runs. With one, all
            // three device calls are issued before the buffer executes.
            if (GfxGPUFenceRecord* fence = services.takePooledGPUFence())
            {
                GfxDevice& device = GetGfxDevice();
                device.BeginProfileEvent(fence, 1);
                device.ExecuteCommandBufferMarker(buffer->GetQueueType());
                device.EndProfileEvent(fence, 0);
            }
        }
        buffer->ExecuteCommandBuffer(passContext, queue, false, nullptr, buffer->GetQueueType(), nullptr);
    }
}

void CommandBufferEventLists::CleanupAfterExecution()
{
    // This reaches every attached buffer, including those whose mask kept them from running.
    for (int event = 0; event < m_Count; ++event)
        for (RenderingCommandBuffer* buffer : m_Buffers[event])
            buffer->CleanupAfterExecution();
}
