/*
 * Feeds the input manager from the desktop shell. Keys, buttons and text go straight through,
 * while mouse moves gather in g_MouseMotion until VeltoApplyMouseMotion, called by
 * AdvanceTouchFrame after the touches' mouse emulation, hands over their sum. ResetInput clears
 * that state.
 */
#include "PlatformDependent/rAziduZarezo/VeltoKeys.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
    // Mouse buttons 0 to 6 have the key codes "mouse 0" to "mouse 6"; the emulation drives 0 to 2.
    constexpr int32_t kMouseButtonCount = 7;
    constexpr int32_t kEmulatedMouseButtonCount = 3;

    struct MouseMotion
    {
        bool moved = false;  // the mouse itself has moved since the start
        float x = 0, y = 0;
        float deltaX = 0, deltaY = 0;  // since the last input step
    };
    MouseMotion g_MouseMotion;
}

void VeltoSetMousePosition(float x, float y)
{
    MouseMotion& mouse = g_MouseMotion;
    // The first point has nothing to be measured from. Moves to (10, 10), (15, 10) and (15, 18)
    // between two steps leave the delta at (5, 8).
    if (mouse.moved)
    {
        mouse.deltaX += x - mouse.x;
        mouse.deltaY += y - mouse.y;
    }
    mouse.moved = true;
    mouse.x = x;
    mouse.y = y;
}

void VeltoApplyMouseMotion(InputManager& input)
{
    MouseMotion& mouse = g_MouseMotion;
    if (!mouse.moved)
        return;
    input.SetMousePosition(mouse.x, mouse.y);
    input.SetMouseDelta(mouse.deltaX, mouse.deltaY);
    // Only the movement restarts: the position stays as the base of the next move, and a still
    // mouse hands over zero.
    mouse.deltaX = mouse.deltaY = 0;
}

void VeltoResetMouseMotion() { g_MouseMotion = MouseMotion(); }

void VeltoSetKeyState(int32_t keyCode, bool pressed)
{
    if (keyCode <= 0 || keyCode >= kKeyMouse0)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, pressed);
}

void VeltoSetMouseButtonState(int32_t button, bool pressed)
{
    if (button < 0 || button >= kMouseButtonCount)
        return;
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    if (input->GetSimulateMouseWithTouches())
    {
        input->SetSimulateMouseWithTouches(false);
        // Released before the new press is set below; the other way round, button 0 would be let
        // go again at once.
        for (int32_t emulated = 0; emulated < kEmulatedMouseButtonCount; ++emulated)
            input->SetKeyState(kKeyMouse0 + emulated, false);
    }
    input->SetKeyState(kKeyMouse0 + button, pressed);
}

void VeltoAppendTypedText(const char* utf8)
{
    if (utf8 == nullptr)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->AppendInputString(utf8);
}
