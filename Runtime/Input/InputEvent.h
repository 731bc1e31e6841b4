#pragma once
// One input or immediate-mode GUI event, copied by value. The record owns its command name: a copy
// duplicates it, assignment replaces it, destruction frees it.
#include <cstdint>

enum InputEventType : int32_t
{
    kInputEventMouseDown = 0,
    kInputEventMouseUp = 1,
    kInputEventMouseMove = 2,
    kInputEventMouseDrag = 3,
    kInputEventKeyDown = 4,
    kInputEventLayout = 8,
    kInputEventIgnore = 11,
    kInputEventUsed = 12,
};

struct InputEvent
{
    int32_t type = kInputEventIgnore;
    float mousePositionX = 0, mousePositionY = 0;
    float deltaX = 0, deltaY = 0;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    char* commandName = nullptr;
    uint64_t reserved = 0;

    InputEvent() = default;
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Type 11 (ignore), every other field 0 or null, the display index as given.
    void Init(int32_t display);
    // Replaces the command name by a copy of the text (null clears it).
    void SetCommandName(const char* name);
};
