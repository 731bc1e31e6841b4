#include "Runtime/Threads/AtomicList.h"

void AtomicList::Init()
{
    atomic128::Exchange(&m_Top, AtomicTaggedNode{nullptr, 0});
}

int64_t AtomicList::Tag() const
{
    // Read together with the first node: whoever sees a new tag also sees everything the thread
    // that set it did before.
    return atomic128::Load(const_cast<AtomicTaggedNode*>(&m_Top)).tag;
}

AtomicNode* AtomicList::Load(int64_t& tag)
{
    AtomicTaggedNode value = atomic128::Load(&m_Top);
    tag = value.tag;
    return value.node;
}

AtomicNode* AtomicList::Clear(int64_t newTag)
{
    return atomic128::Exchange(&m_Top, AtomicTaggedNode{nullptr, newTag}).node;
}

void AtomicList::Set(AtomicNode* first, int64_t tag)
{
    atomic128::Exchange(&m_Top, AtomicTaggedNode{first, tag});
}

bool AtomicList::Add(AtomicNode* first, AtomicNode* last, int64_t tag)
{
    AtomicTaggedNode current = {atomic128::LoadNode(&m_Top), tag};
    for (;;)
    {
        last->SetNext(current.node);
        AtomicTaggedNode old = atomic128::CompareExchange(&m_Top, current, AtomicTaggedNode{first, tag});
        if (old.node == current.node && old.tag == current.tag)
            return true;
        if (old.tag != tag)
            return false;
        current.node = old.node;
    }
}

AtomicNode* AtomicList::ClearIfUnchanged(AtomicNode* first, int64_t tag)
{
    if (atomic128::CompareAndSwap(&m_Top, AtomicTaggedNode{first, tag}, AtomicTaggedNode{nullptr, tag + 1}))
        return first;
    return nullptr;
}
