#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

AtomicStack::AtomicStack() : m_Top{nullptr, 0} {}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicTaggedNode current = {atomic128::LoadNode(&m_Top), atomic128::LoadTag(&m_Top)};
    for (;;)
    {
        last->SetNext(current.node);
        AtomicTaggedNode old = atomic128::CompareExchange(&m_Top, current, AtomicTaggedNode{first, current.tag + 1});
        if (old.node == current.node && old.tag == current.tag)
            return;
        current = old;
    }
}

AtomicNode* AtomicStack::Pop()
{
    AtomicTaggedNode current = {atomic128::LoadNode(&m_Top), atomic128::LoadTag(&m_Top)};
    for (;;)
    {
        if (current.node == nullptr)
            return nullptr;
        AtomicNode* next = current.node->Next();
        AtomicTaggedNode old = atomic128::CompareExchange(&m_Top, current, AtomicTaggedNode{next, current.tag + 1});
        if (old.node == current.node && old.tag == current.tag)
            return current.node;
        current = old;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicTaggedNode current = {atomic128::LoadNode(&m_Top), atomic128::LoadTag(&m_Top)};
    for (;;)
    {
        if (current.node == nullptr)
            return nullptr;
        AtomicTaggedNode old = atomic128::CompareExchange(&m_Top, current, AtomicTaggedNode{nullptr, current.tag + 1});
        if (old.node == current.node && old.tag == current.tag)
            return current.node;
        current = old;
    }
}

bool AtomicStack::IsEmpty() const
{
    return atomic128::LoadNode(&m_Top) == nullptr;
}

AtomicStack* CreateAtomicStack()
{
    void* memory = VELTO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 16);
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    VELTO_FREE(kMemThread, stack);
}
