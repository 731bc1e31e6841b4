#pragma once
// Work that must wait until no frame can still use a resource: any thread queues a callback object
// for the end of the current frame or of the next one; the player loop's end-of-frame step runs the
// due callbacks once per frame on the main thread.
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"

class EndOfFrameCallback
{
public:
    // Performs the work and then disposes of the callback object itself.
    virtual void Run() = 0;
    virtual ~EndOfFrameCallback() = default;
};

// Frees one object under a label at the end of a frame, then itself under the same label.
template<class T>
class DelayedDeletor final : public EndOfFrameCallback
{
public:
    DelayedDeletor(T* object, MemLabelId label) : m_Object(object), m_Label(label) {}
    void Run() override
    {
        VELTO_DELETE(m_Object, m_Label);
        m_Object = nullptr;
        MemLabelId label = m_Label;
        VELTO_DELETE(this, label);
    }

private:
    T* m_Object;
    MemLabelId m_Label;
};

// Any thread. The queue owns the callback until it runs: at the end of this frame, or with
// nextFrame at the end of the following one.
void QueueEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);
// Main thread, once per frame: runs the current queue in queue order and swaps the queues.
void RunEndOfFrameCallbacks();

// Runtime start-up and clean-up of the two queues; the clean-up runs everything still queued (the
// current queue, then the other). Queuing before the start-up creates the queues.
void InitializeEndOfFrameCallbacks();
void CleanupEndOfFrameCallbacks();
