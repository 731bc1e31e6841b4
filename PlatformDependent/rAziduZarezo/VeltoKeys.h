#pragma once
// The engine's receivers of the desktop shell's keyboard, mouse buttons, mouse moves and typed text. Each change
// goes to the input manager's key state at once, in the order the shell reports it, so that the frame
// after it sees it: a key pressed and released before one frame reads as went down, went up and held
// (through the went-down set) in that frame, and as released after it. Nothing happens without an
// input manager. Main thread only.
#include <cstdint>

class InputManager;

// A keyboard key by its engine key code (1 to 322: the keys before the mouse buttons); other codes
// are ignored.
void VeltoSetKeyState(int32_t keyCode, bool pressed);
// A button of the mouse itself (0 left, 1 right, 2 middle, up to 6): key code "mouse <button>". The
// first one takes the mouse buttons over from the touches' mouse emulation, which would otherwise
// press "mouse 0" a second time for the left button's own touch: the emulation stops setting button
// states, and the buttons it held are released. Buttons outside 0 to 6 are ignored.
void VeltoSetMouseButtonState(int32_t button, bool pressed);
// The mouse itself moved to a point in screen pixels (origin at the bottom left, as the touches'
// positions). Once it has moved it owns the input manager's mouse position and movement, which the
// touches' emulation would otherwise set: each frame's input step (VeltoApplyMouseMotion, after the
// emulation) makes the position its last point and the movement the sum of its moves since the step
// before; the first move ever is a position only, no movement.
void VeltoSetMousePosition(float x, float y);
// The frame's input step: hands the mouse's position and movement since the last step to the input
// manager (nothing before the mouse has moved).
void VeltoApplyMouseMotion(InputManager& input);
// The mouse's moves are forgotten (a new player or test).
void VeltoResetMouseMotion();
// Text typed since the last frame (UTF-8), added to the input manager's typed text of the frame.
void VeltoAppendTypedText(const char* utf8);
