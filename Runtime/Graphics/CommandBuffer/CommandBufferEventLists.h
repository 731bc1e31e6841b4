#pragma once
// CommandBufferEventLists: for each event of its owner (a camera's 25, a light's 6), the command
// buffers attached in attachment order, each with a flag mask and one reference of its own.
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class RenderingCommandBuffer;
class RenderNodeQueue;
struct ShaderPassContext;

class CommandBufferEventLists
{
public:
    explicit CommandBufferEventLists(int count);
    // A copy holds the source's buffers (and masks) in the same order; the source's entries are
    // replaced by private copies of each buffer, so no reference count of a source buffer changes.
    explicit CommandBufferEventLists(CommandBufferEventLists& source);
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;
    ~CommandBufferEventLists();

    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer, int32_t mask);
    // Removes every appearance of the buffer from the event, dropping one reference each.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveAllCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;
    int GetEventCount() const { return m_Count; }
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBuffers(int event) const { return m_Buffers[event]; }
    const dynamic_array<int32_t>& GetMasks(int event) const { return m_Masks[event]; }

    // Runs the event's buffers whose mask shares a bit with the given one, in order.
    void ExecuteCommandBuffers(int event, int32_t mask, ShaderPassContext& passContext, RenderNodeQueue* queue);
    // The clean-up after the owner's rendering of the frame: returns the buffers' temporaries.
    void CleanupAfterExecution();

private:
    bool IsValidEvent(int event) const { return event >= 0 && event < m_Count; }

    int m_Count;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<int32_t>* m_Masks;
};
