#pragma once
// The queue of input events the immediate-mode GUI consumes ("GUIEventManager"): a double-ended
// queue in blocks of 64 events. The process's queue lives from the runtime initialisation pass to the
// cleanup pass; the touch input appends to it, the GUI walks it and erases what it used, and the
// player loop's "GUIClearEvents" step empties it every frame.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

struct InputEvent;

class InputEventQueue
{
public:
    enum { kEventsPerBlock = 64 };

    InputEventQueue();
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // Appends a copy.
    void PushBack(const InputEvent& event);
    // False (out unchanged) when empty; else moves the oldest event into out.
    [[nodiscard]] bool PopEvent(InputEvent& out);
    size_t Count() const { return m_Count; }
    // The event at offset from the oldest (offset below Count).
    InputEvent& At(size_t offset);
    // Removes the event at offset; the later ones move up by one.
    void Erase(size_t offset);
    // The newest event of the display, or null.
    InputEvent* FindLastForDisplay(int32_t displayIndex);
    // Destroys every event and frees blocks until at most two remain.
    void Clear();

    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    InputEvent* Slot(size_t index);
    void FreeFrontBlock();

    dynamic_array<InputEvent*> m_Blocks;
    size_t m_First;  // slot of the oldest event, counted from the first block's start
    size_t m_Count;
};

// The process's queue; null outside the initialisation and cleanup passes.
InputEventQueue* GetInputEventQueue();
