#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

AtomicQueue::AtomicQueue(AtomicNode* dummy) : m_Head{dummy, 0}, m_Tail(dummy)
{
    dummy->_next = nullptr;
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    previous->SetNext(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicTaggedNode current = {atomic128::LoadNode(&m_Head), atomic128::LoadTag(&m_Head)};
    for (;;)
    {
        AtomicNode* next = current.node->Next();
        if (next == nullptr)
        {
            // Empty, or a stale snapshot: only trust "empty" when the head did not move.
            AtomicTaggedNode now = {atomic128::LoadNode(&m_Head), atomic128::LoadTag(&m_Head)};
            if (now.node == current.node && now.tag == current.tag)
                return nullptr;
            current = now;
            continue;
        }
        void* payload0 = next->Data(0);
        void* payload1 = next->Data(1);
        void* payload2 = next->Data(2);
        AtomicTaggedNode old = atomic128::CompareExchange(&m_Head, current, AtomicTaggedNode{next, current.tag + 1});
        if (old.node == current.node && old.tag == current.tag)
        {
            AtomicNode* departing = current.node;
            departing->SetData(0, payload0);
            departing->SetData(1, payload1);
            departing->SetData(2, payload2);
            departing->SetNext(nullptr);
            return departing;
        }
        current = old;
    }
}

bool AtomicQueue::IsEmpty() const
{
    return atomic128::LoadNode(&m_Head)->Next() == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    void* memory = VELTO_MALLOC_ALIGNED(label, sizeof(AtomicQueue), 16);
    AtomicNode* dummy = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(label, sizeof(AtomicNode), 16));
    *dummy = AtomicNode();
    return new (memory) AtomicQueue(dummy);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    VELTO_FREE(label, atomic128::LoadNode(&queue->m_Head));
    queue->~AtomicQueue();
    VELTO_FREE(label, queue);
}
