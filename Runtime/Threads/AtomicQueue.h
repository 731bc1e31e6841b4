#pragma once
// A lock-free FIFO of AtomicNodes for any number of producers and consumers.
//
// The head is always a dummy node; the queue is empty when the dummy has no successor. Dequeue
// moves the payload of the first real node into the departing dummy and hands that dummy to the
// caller; the real node stays behind as the new dummy. The node a caller receives is therefore
// not the node that was enqueued, only its payload is. A dequeued node may still be read by a
// lagging consumer: recycle nodes while other threads use the queue, free them afterwards.
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Memory/MemoryLabels.h"

class AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy);

    void Enqueue(AtomicNode* node);
    // Enqueues the chain first..last (linked through next) as one operation.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // Null when empty; otherwise a node carrying the payload of the oldest entry.
    AtomicNode* Dequeue();
    bool IsEmpty() const;

private:
    friend void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);

    AtomicTaggedNode m_Head;
    AtomicNode* m_Tail;
};

// The queue object and its first dummy node under the label, alignment 16.
[[nodiscard]] AtomicQueue* CreateAtomicQueue(MemLabelId label);
// Frees the current dummy node and the queue; nodes still queued stay with their owner.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
