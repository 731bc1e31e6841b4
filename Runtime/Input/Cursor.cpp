/*
 * Keeps one cursor record for the process; the first SetDefaultCursor call makes GetCursorState
 * return it, even with id 0, which leaves the settings untouched.
 */
#include "Runtime/Input/Cursor.h"

namespace
{
    CursorState s_CursorState;
    bool s_CursorCreated = false;
}

void SetDefaultCursor(int32_t textureInstanceID, float hotSpotX, float hotSpotY)
{
    s_CursorCreated = true;
    if (textureInstanceID == 0)
        return;
    s_CursorState.requested = CursorSettings{0, textureInstanceID, hotSpotX, hotSpotY};
    s_CursorState.current = s_CursorState.requested;
    s_CursorState.changed = true;
}

const CursorState* GetCursorState() { return s_CursorCreated ? &s_CursorState : nullptr; }
