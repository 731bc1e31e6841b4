/*
 * Gives each event its own heap copy of the command name, so events can be copied and destroyed
 * independently. The copy constructor, assignment and SetCommandName get that copy from one
 * helper, and the last two free the name they replace. A field added to the struct has to be added
 * to both copy operations, as they list the members by hand.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    char* DuplicateCommandName(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(VELTO_MALLOC(kMemInput, length + 1));
        // The extra byte carries the terminator: a name of 4 characters takes 5 bytes.
        std::memcpy(copy, text, length + 1);
        return copy;
    }
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePositionX(other.mousePositionX)
    , mousePositionY(other.mousePositionY)
    , deltaX(other.deltaX)
    , deltaY(other.deltaY)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , displayIndex(other.displayIndex)
    , commandName(DuplicateCommandName(other.commandName))
    , reserved(other.reserved)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    char* name = DuplicateCommandName(other.commandName);
    if (commandName != nullptr)
        VELTO_FREE(kMemInput, commandName);
    type = other.type;
    mousePositionX = other.mousePositionX;
    mousePositionY = other.mousePositionY;
    deltaX = other.deltaX;
    deltaY = other.deltaY;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    reserved = other.reserved;
    return *this;
}

InputEvent::~InputEvent()
{
    if (commandName != nullptr)
        VELTO_FREE(kMemInput, commandName);
}

// Assigning a fresh event also frees the old command name, since the fresh one holds null.
void InputEvent::Init(int32_t display)
{
    *this = InputEvent();
    displayIndex = display;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copied before the old name is freed, so the argument may point into the event's own name.
    char* copy = DuplicateCommandName(name);
    if (commandName != nullptr)
        VELTO_FREE(kMemInput, commandName);
    commandName = copy;
}
