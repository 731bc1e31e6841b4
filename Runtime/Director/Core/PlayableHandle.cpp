/*
 * Hands out the nodes behind versioned handles and takes them back through a free stack. Reuse
 * does not reset a version: a node made at 10 goes out again at 11 after one Release, so a handle
 * kept from its first use stays invalid. Each of the three accessors builds its own pool on first
 * call.
 */
#include "Runtime/Director/Core/PlayableHandle.h"

#include <new>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
    PlayableHandleNode* NewNode(int32_t version)
    {
        void* block = VELTO_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
        PlayableHandleNode* node = new (block) PlayableHandleNode();
        node->link._next = nullptr;
        node->version = version;
        return node;
    }
}

PlayableHandlePool::PlayableHandlePool() : m_Free(CreateAtomicStack()) {}

PlayableHandlePool::~PlayableHandlePool()
{
    while (AtomicNode* node = m_Free->Pop())
        VELTO_FREE(kMemDirector, reinterpret_cast<PlayableHandleNode*>(node));
    DestroyAtomicStack(m_Free);
}

void PlayableHandlePool::Prefill(int count, int32_t version)
{
    for (int i = 0; i < count; ++i)
        m_Free->Push(&NewNode(version)->link);
}

PlayableHandleNode* PlayableHandlePool::Acquire(void* target)
{
    AtomicNode* free = m_Free->Pop();
    // The cast from link to node relies on link being the first member of PlayableHandleNode.
    PlayableHandleNode* node = free != nullptr ? reinterpret_cast<PlayableHandleNode*>(free) : NewNode(kPlayableNullHandleVersion);
    __atomic_store_n(&node->target, target, __ATOMIC_RELEASE);
    return node;
}

void PlayableHandlePool::Release(PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    // Cleared before the version rises, so a handle that still passes the version test in between
    // resolves to null.
    __atomic_store_n(&node->target, nullptr, __ATOMIC_RELEASE);
    node->BumpVersion();
    m_Free->Push(&node->link);
}

// The pools live as long as the process: a handle may outlive the director and is still tested
// against its node.
PlayableHandlePool& GetPlayableHandlePool()
{
    static PlayableHandlePool pool;
    return pool;
}

PlayableHandlePool& GetGraphHandlePool()
{
    static PlayableHandlePool pool;
    return pool;
}

PlayableHandlePool& GetOutputHandlePool()
{
    static PlayableHandlePool pool;
    return pool;
}
