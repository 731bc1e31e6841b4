#pragma once
// The cursor the player settings ask for: requested and current cursor (mode, texture, hot spot) and
// whether it changed. Exists from the first SetDefaultCursor; nothing on this device draws it.
#include <cstdint>

struct CursorSettings
{
    int32_t mode = 0;
    int32_t textureInstanceID = 0;
    float hotSpotX = 0, hotSpotY = 0;
};

struct CursorState
{
    CursorSettings requested;
    CursorSettings current;
    bool changed = false;
};

// Creates the record when needed; with a texture (instance id not 0) requests it as the cursor in
// mode 0 with the hot spot, makes it current and marks the change.
void SetDefaultCursor(int32_t textureInstanceID, float hotSpotX, float hotSpotY);
// The record, or null before the first SetDefaultCursor.
const CursorState* GetCursorState();
