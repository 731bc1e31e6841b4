/*
 * Recycles port blocks through one free stack per size class and counts how many each class has
 * made and has in use. Acquire makes a block at once when its stack is empty and raises m_RanDry;
 * Grow later reads that flag and restocks the classes that are empty by then.
 */
#include "Runtime/Director/Core/PlayablePortPool.h"

#include <new>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"

// Both arrays reserve 4 << cls entries up front: class 0 gets 4, class 3 gets 32.
PlayablePortBlock::PlayablePortBlock(int cls) : inputs(kMemDynamicArray), outputs(kMemDynamicArray), sizeClass(cls)
{
    link._next = nullptr;
    (void)inputs.reserve(size_t(4) << cls);
    (void)outputs.reserve(size_t(4) << cls);
}

PlayablePortPool::PlayablePortPool()
{
    for (int c = 0; c < kPlayablePortClassCount; ++c)
    {
        m_Free[c] = CreateAtomicStack();
        m_Created[c] = 0;
        m_InUse[c] = 0;
    }
}

PlayablePortPool::~PlayablePortPool()
{
    for (int c = 0; c < kPlayablePortClassCount; ++c)
    {
        while (AtomicNode* node = m_Free[c]->Pop())
            VELTO_DELETE(reinterpret_cast<PlayablePortBlock*>(node), kMemDirector);
        DestroyAtomicStack(m_Free[c]);
    }
}

PlayablePortBlock* PlayablePortPool::Acquire(int sizeClass)
{
    PlayablePortBlock* block = reinterpret_cast<PlayablePortBlock*>(m_Free[sizeClass]->Pop());
    if (block != nullptr)
        m_InUse[sizeClass].fetch_add(1);
    else
    {
        block = VELTO_NEW(PlayablePortBlock, kMemDirector, sizeClass);
        m_Created[sizeClass].fetch_add(1);
        m_InUse[sizeClass].fetch_add(1);
        bool expected = false;
        // The exchange fails when the flag is already up, which needs no handling.
        m_RanDry.compare_exchange_strong(expected, true);
    }
    // A recycled block still has its last user's entries, so both arrays are emptied here.
    block->inputs.resize_uninitialized(0);
    block->outputs.resize_uninitialized(0);
    return block;
}

void PlayablePortPool::Release(PlayablePortBlock* block)
{
    if (block == nullptr)
        return;
    // Counted before the push, because afterwards another thread may already own the block.
    m_InUse[block->sizeClass].fetch_sub(1);
    m_Free[block->sizeClass]->Push(&block->link);
}

void PlayablePortPool::Grow()
{
    if (!m_RanDry.load())
        return;
    for (int c = 0; c < kPlayablePortClassCount; ++c)
    {
        const int created = m_Created[c].load();
        if (created <= 0 || !m_Free[c]->IsEmpty())
            continue;
        // Fixed before the loop raises m_Created: at factor 1, a class with 6 blocks gets 6 more.
        const int count = int(float(created) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
        {
            m_Free[c]->Push(&VELTO_NEW(PlayablePortBlock, kMemDirector, c)->link);
            m_Created[c].fetch_add(1);
        }
    }
    m_RanDry.store(false);
}

// Process-wide, like the handle pools: a playable's block goes back here whenever it dies.
PlayablePortPool& GetPlayablePortPool()
{
    static PlayablePortPool pool;
    return pool;
}
