/*
 * Holds events in raw blocks where just the m_Count slots starting at m_First contain constructed
 * objects. PushBack constructs behind the newest event, and PopEvent destroys the oldest and gives
 * back a front block once m_First has left it. Slot numbers count from the start of the first
 * block, so dropping that block lowers m_First by 64.
 */
#include "Runtime/Input/InputEventQueue.h"

#include <new>
#include <utility>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"

namespace
{
    StaticInstanceHolder<InputEventQueue> s_InputEventQueue(kMemInput, 16, "", "GUIEventManager",
                                                            kStaticInstanceCreatedByInitializationPass, 0);
}

InputEventQueue* GetInputEventQueue() { return s_InputEventQueue.Get(); }

InputEventQueue::InputEventQueue() : m_Blocks(kMemInput), m_First(0), m_Count(0) {}

InputEventQueue::~InputEventQueue()
{
    Clear();
    for (InputEvent* block : m_Blocks)
        VELTO_FREE(kMemInput, block);
}

InputEvent* InputEventQueue::Slot(size_t index)
{
    return m_Blocks[index / kEventsPerBlock] + index % kEventsPerBlock;
}

void InputEventQueue::FreeFrontBlock()
{
    VELTO_FREE(kMemInput, m_Blocks[0]);
    m_Blocks.erase(m_Blocks.begin());
    m_First -= kEventsPerBlock;
}

void InputEventQueue::PushBack(const InputEvent& event)
{
    const size_t slot = m_First + m_Count;
    // One new block is enough, as slots fill in sequence: with one block and m_First 32, the 33rd
    // event gets slot 64.
    if (slot / kEventsPerBlock >= m_Blocks.size())
        m_Blocks.push_back(static_cast<InputEvent*>(VELTO_MALLOC(kMemInput, sizeof(InputEvent) * kEventsPerBlock)));
    new (Slot(slot)) InputEvent(event);
    ++m_Count;
}

bool InputEventQueue::PopEvent(InputEvent& out)
{
    if (m_Count == 0)
        return false;
    InputEvent* oldest = Slot(m_First);
    out = *oldest;
    oldest->~InputEvent();
    ++m_First;
    --m_Count;
    if (m_First >= kEventsPerBlock)
        FreeFrontBlock();
    return true;
}

InputEvent& InputEventQueue::At(size_t offset) { return *Slot(m_First + offset); }

void InputEventQueue::Erase(size_t offset)
{
    if (offset >= m_Count)
        return;
    // Assignment works here because both slots hold live events; the last one is then left over
    // and destroyed.
    for (size_t i = offset; i + 1 < m_Count; ++i)
        At(i) = At(i + 1);
    At(m_Count - 1).~InputEvent();
    --m_Count;
}

InputEvent* InputEventQueue::FindLastForDisplay(int32_t displayIndex)
{
    for (size_t i = m_Count; i > 0; --i)
    {
        InputEvent& event = At(i - 1);
        if (event.displayIndex == displayIndex)
            return &event;
    }
    return nullptr;
}

void InputEventQueue::Clear()
{
    for (size_t i = 0; i < m_Count; ++i)
        At(i).~InputEvent();
    m_Count = 0;
    // Kept blocks are reused: two restart at slot 64, one at slot 32, none at slot 0.
    while (m_Blocks.size() > 2)
    {
        VELTO_FREE(kMemInput, m_Blocks.back());
        m_Blocks.pop_back();
    }
    // Start in the middle of what remains.
    m_First = m_Blocks.size() * kEventsPerBlock / 2;
}
