#pragma once
// The native sides of VeltoEngine.Input and Display: the input manager's keys, mouse buttons, axes,
// mouse and composition state, and the shell's touches (through the input layer's services).
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

struct Vector2f;
struct Vector3f;
struct Touch;

void RegisterInputCalls();

// Codes 1 to 669 read their key; 0 is false; any other code raises ArgumentException
// "Invalid KeyCode enum.". GetKeyInt is true for a key held or gone down this frame.
bool InputCall_GetKeyInt(int32_t code);
bool InputCall_GetKeyDownInt(int32_t code);
bool InputCall_GetKeyUpInt(int32_t code);
// Buttons 0 to 6 (key codes 323 to 329); others raise ArgumentException "Invalid mouse button index.".
bool InputCall_GetMouseButton(int32_t button);
bool InputCall_GetMouseButtonDown(int32_t button);
bool InputCall_GetMouseButtonUp(int32_t button);
float InputCall_GetAxis(const ScriptingStringPtr* name);
float InputCall_GetAxisRaw(const ScriptingStringPtr* name);
bool InputCall_GetButton(const ScriptingStringPtr* name);
bool InputCall_GetButtonDown(const ScriptingStringPtr* name);
bool InputCall_GetButtonUp(const ScriptingStringPtr* name);
void InputCall_GetMousePosition(Vector3f* result);
void InputCall_GetMouseScrollDelta(Vector2f* result);
bool InputCall_GetMousePresent();
bool InputCall_GetTouchSupported();
int32_t InputCall_GetTouchCount();
// An index outside the touches raises ArgumentException "Index out of bounds."; a failed copy
// VeltoException "Internal error.".
void InputCall_GetTouch(int32_t index, Touch* result);
int32_t InputCall_GetIMECompositionMode();
void InputCall_SetIMECompositionMode(int32_t mode);
ScriptingStringPtr InputCall_GetCompositionString();
void InputCall_GetCompositionCursorPos(Vector2f* result);
void InputCall_SetCompositionCursorPos(const Vector2f* value);
void InputCall_GetAcceleration(Vector3f* result);
int32_t InputCall_GetDeviceOrientation();
int32_t CursorCall_GetLockState();
void CursorCall_SetLockState(int32_t mode);
// Nothing is written for a null display or when the shell has no size for it.
void DisplayCall_GetSystemExtImpl(void* display, int32_t* width, int32_t* height);
void DisplayCall_GetRenderingExtImpl(void* display, int32_t* width, int32_t* height);
// Always display 0 at (0, 0).
int32_t DisplayCall_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY);
