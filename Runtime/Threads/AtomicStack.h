#pragma once
// A lock-free LIFO of AtomicNodes for any number of producers and consumers.
// Pop reads the top node's successor: a popped node may still be read by a lagging consumer, so
// nodes are recycled (kept alive) while other threads use the stack, and freed only afterwards.
#include "Runtime/Threads/AtomicNode.h"

class AtomicStack
{
public:
    AtomicStack();

    void Push(AtomicNode* node);
    // Pushes the chain first..last (linked through next) as one operation; first becomes the top.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();    // null when empty
    AtomicNode* PopAll(); // the whole chain, top first; null when empty
    bool IsEmpty() const;

private:
    AtomicTaggedNode m_Top;
};

// Created under the label "Thread" with alignment 16.
[[nodiscard]] AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
