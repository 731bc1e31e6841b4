/*
 * Answers the managed input, cursor and display calls. Keys, buttons, axes, the mouse and text
 * composition are read from the input manager, touches from the input services, and sensors,
 * cursor lock and display sizes from the export services. Key and mouse button numbers are checked
 * before the input manager sees them, and bad ones raise in the script. A service that isn't
 * installed gives a neutral answer or leaves the output alone. The only state held here is the
 * last requested cursor lock mode.
 */
#include "Runtime/Export/System/InputCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Key codes run from 0 to 669. The mouse buttons take the seven codes from 323 to 329 in the
    // same range, so one key query in the input manager serves both.
    constexpr int32_t kScriptKeyCodeCount = 670;
    constexpr int32_t kScriptMouseButtonCount = 7;
    constexpr int32_t kScriptFirstMouseKeyCode = 323;

    int32_t CheckedKeyCode(int32_t code)
    {
        // Both ends are tested because the code comes straight from a script: 669 passes, 670 and
        // -1 raise.
        if (code < 0 || code >= kScriptKeyCodeCount)
            RaiseArgumentException("Invalid KeyCode enum.");
        return code;
    }

    int32_t MouseButtonKeyCode(int32_t button)
    {
        // The unsigned cast covers negative numbers with one comparison: -1 becomes 4294967295,
        // which is far above the limit of 7.
        if ((uint32_t)button >= (uint32_t)kScriptMouseButtonCount)
            RaiseArgumentException("Invalid mouse button index.");
        // Button 0 maps to 323 and button 2 to 325.
        return kScriptFirstMouseKeyCode + button;
    }
}

bool InputCall_GetKeyInt(int32_t code)
{
    const int32_t key = CheckedKeyCode(code);
    // Code 0 is a valid argument but stands for no key, so it answers false without asking the
    // input manager. The range check has already run, so an invalid code raises and isn't reported
    // as "not pressed". The down and up variants follow the same rule.
    return key != 0 && GetInputManager().GetKey(key);
}

bool InputCall_GetKeyDownInt(int32_t code)
{
    const int32_t key = CheckedKeyCode(code);
    return key != 0 && GetInputManager().GetKeyDown(key);
}

bool InputCall_GetKeyUpInt(int32_t code)
{
    const int32_t key = CheckedKeyCode(code);
    return key != 0 && GetInputManager().GetKeyUp(key);
}

// The three mouse queries need no test for code 0, since the mapped code is at least 323.
bool InputCall_GetMouseButton(int32_t button) { return GetInputManager().GetKey(MouseButtonKeyCode(button)); }
bool InputCall_GetMouseButtonDown(int32_t button) { return GetInputManager().GetKeyDown(MouseButtonKeyCode(button)); }
bool InputCall_GetMouseButtonUp(int32_t button) { return GetInputManager().GetKeyUp(MouseButtonKeyCode(button)); }

// The converted name is a temporary that lives until the end of the full expression, so its
// character pointer stays valid during the lookup. Storing that pointer first and using it in a
// later statement would leave it dangling. The next four calls work the same way.
float InputCall_GetAxis(const ScriptingStringPtr* name) { return GetInputManager().GetAxis(ScriptingStringRefToCoreString(name).c_str()); }
float InputCall_GetAxisRaw(const ScriptingStringPtr* name) { return GetInputManager().GetAxisRaw(ScriptingStringRefToCoreString(name).c_str()); }
bool InputCall_GetButton(const ScriptingStringPtr* name) { return GetInputManager().GetButton(ScriptingStringRefToCoreString(name).c_str()); }
bool InputCall_GetButtonDown(const ScriptingStringPtr* name) { return GetInputManager().GetButtonDown(ScriptingStringRefToCoreString(name).c_str()); }
bool InputCall_GetButtonUp(const ScriptingStringPtr* name) { return GetInputManager().GetButtonUp(ScriptingStringRefToCoreString(name).c_str()); }

void InputCall_GetMousePosition(Vector3f* result)
{
    // The position has only two meaningful components; the third is set to zero so that the
    // caller's vector is fully written.
    const InputManager& input = GetInputManager();
    *result = Vector3f(input.GetMousePositionX(), input.GetMousePositionY(), 0.0f);
}

void InputCall_GetMouseScrollDelta(Vector2f* result)
{
    const InputManager& input = GetInputManager();
    result->x = input.GetScrollDeltaX();
    result->y = input.GetScrollDeltaY();
}

// Fixed answers: scripts are told there is no mouse and that touch is supported, whatever the
// services report. The mouse calls above still work.
bool InputCall_GetMousePresent() { return false; }
bool InputCall_GetTouchSupported() { return true; }

int32_t InputCall_GetTouchCount()
{
    const InputServices& services = GetInputServices();
    // Without a touch service the count is 0, which in turn makes InputCall_GetTouch refuse every
    // index.
    return services.getTouchCount != nullptr ? (int32_t)services.getTouchCount() : 0;
}

void InputCall_GetTouch(int32_t index, Touch* result)
{
    // The count is read anew for each call. With two touches, 0 and 1 pass and 2 raises, so a
    // script that kept an older, larger count gets an argument exception.
    if (index < 0 || index >= InputCall_GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    const InputServices& services = GetInputServices();
    // Reached with a valid index, so a missing reader or a refused read is reported as an internal
    // error and not as a bad argument.
    if (services.getTouch == nullptr || !services.getTouch((uint32_t)index, *result))
        RaiseVeltoException("Internal error.");
}

int32_t InputCall_GetIMECompositionMode() { return GetInputManager().GetIMECompositionMode(); }
void InputCall_SetIMECompositionMode(int32_t mode) { GetInputManager().SetIMECompositionMode(mode); }

ScriptingStringPtr InputCall_GetCompositionString()
{
    // Held by reference, and copied into a new managed string before the call returns.
    const core::string& text = GetInputManager().GetCompositionString();
    return ScriptingStringNewLen(text.c_str(), text.size());
}

void InputCall_GetCompositionCursorPos(Vector2f* result)
{
    const InputManager& input = GetInputManager();
    result->x = input.GetCompositionCursorX();
    result->y = input.GetCompositionCursorY();
}

void InputCall_SetCompositionCursorPos(const Vector2f* value) { GetInputManager().SetCompositionCursorPosition(value->x, value->y); }

void InputCall_GetAcceleration(Vector3f* result)
{
    // The zeros are the answer when no sensor reader is installed. The reader fills three plain
    // floats, so the shell needs no engine vector type.
    float xyz[3] = { 0.0f, 0.0f, 0.0f };
    if (GetExportSystemServices().getAcceleration != nullptr)
        GetExportSystemServices().getAcceleration(xyz);
    *result = Vector3f(xyz[0], xyz[1], xyz[2]);
}

int32_t InputCall_GetDeviceOrientation()
{
    // Without a provider the answer is 0, the unknown orientation.
    return GetExportSystemServices().getDeviceOrientation != nullptr ? GetExportSystemServices().getDeviceOrientation() : 0;
}

namespace
{
    // The last mode a script asked for; it is the answer while no lock state getter is installed.
    int32_t g_KeptCursorLockState = 0;
}

int32_t CursorCall_GetLockState()
{
    // An installed getter takes precedence, so the result can differ from the mode last set here.
    return GetExportSystemServices().getCursorLockState != nullptr ? GetExportSystemServices().getCursorLockState() : g_KeptCursorLockState;
}

void CursorCall_SetLockState(int32_t mode)
{
    // Kept before it is forwarded and whether or not a setter exists. A script that sets mode 1
    // with no services installed therefore reads 1 back.
    g_KeptCursorLockState = mode;
    if (GetExportSystemServices().setCursorLockState != nullptr)
        GetExportSystemServices().setCursorLockState(mode);
}

void DisplayCall_GetSystemExtImpl(void* display, int32_t* width, int32_t* height)
{
    // A null display or a missing provider leaves width and height as the caller set them, so
    // callers must initialize both. The rendering size below behaves the same way.
    if (display != nullptr && GetExportSystemServices().getDisplaySystemSize != nullptr)
        (void)GetExportSystemServices().getDisplaySystemSize(display, width, height);  // false wrote nothing
}

void DisplayCall_GetRenderingExtImpl(void* display, int32_t* width, int32_t* height)
{
    if (display != nullptr && GetExportSystemServices().getDisplayRenderingSize != nullptr)
        (void)GetExportSystemServices().getDisplayRenderingSize(display, width, height);  // false wrote nothing
}

// Ignores the position passed in and reports display 0 with relative coordinates (0, 0). Both
// outputs are written, so the caller never reads stale values.
int32_t DisplayCall_RelativeMouseAtImpl(int32_t, int32_t, int32_t* relativeX, int32_t* relativeY)
{
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

// The vector and touch calls return their result through a pointer and are bound under INTERNAL_
// names; calls with plain results use the managed name directly. A changed parameter list has to
// be changed on the managed side too.
void RegisterInputCalls()
{
    RegisterInternalCallFunction("VeltoEngine.Input::GetKeyInt", &InputCall_GetKeyInt);
    RegisterInternalCallFunction("VeltoEngine.Input::GetKeyDownInt", &InputCall_GetKeyDownInt);
    RegisterInternalCallFunction("VeltoEngine.Input::GetKeyUpInt", &InputCall_GetKeyUpInt);
    RegisterInternalCallFunction("VeltoEngine.Input::GetMouseButton", &InputCall_GetMouseButton);
    RegisterInternalCallFunction("VeltoEngine.Input::GetMouseButtonDown", &InputCall_GetMouseButtonDown);
    RegisterInternalCallFunction("VeltoEngine.Input::GetMouseButtonUp", &InputCall_GetMouseButtonUp);
    RegisterInternalCallFunction("VeltoEngine.Input::GetAxis", &InputCall_GetAxis);
    RegisterInternalCallFunction("VeltoEngine.Input::GetAxisRaw", &InputCall_GetAxisRaw);
    RegisterInternalCallFunction("VeltoEngine.Input::GetButton", &InputCall_GetButton);
    RegisterInternalCallFunction("VeltoEngine.Input::GetButtonDown", &InputCall_GetButtonDown);
    RegisterInternalCallFunction("VeltoEngine.Input::GetButtonUp", &InputCall_GetButtonUp);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_get_mousePosition", &InputCall_GetMousePosition);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_get_mouseScrollDelta", &InputCall_GetMouseScrollDelta);
    RegisterInternalCallFunction("VeltoEngine.Input::get_mousePresent", &InputCall_GetMousePresent);
    RegisterInternalCallFunction("VeltoEngine.Input::get_touchSupported", &InputCall_GetTouchSupported);
    RegisterInternalCallFunction("VeltoEngine.Input::get_touchCount", &InputCall_GetTouchCount);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_CALL_GetTouch", &InputCall_GetTouch);
    RegisterInternalCallFunction("VeltoEngine.Input::get_imeCompositionMode", &InputCall_GetIMECompositionMode);
    RegisterInternalCallFunction("VeltoEngine.Input::set_imeCompositionMode", &InputCall_SetIMECompositionMode);
    RegisterInternalCallFunction("VeltoEngine.Input::get_compositionString", &InputCall_GetCompositionString);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_get_compositionCursorPos", &InputCall_GetCompositionCursorPos);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_set_compositionCursorPos", &InputCall_SetCompositionCursorPos);
    RegisterInternalCallFunction("VeltoEngine.Input::INTERNAL_get_acceleration", &InputCall_GetAcceleration);
    RegisterInternalCallFunction("VeltoEngine.Input::get_deviceOrientation", &InputCall_GetDeviceOrientation);
    RegisterInternalCallFunction("VeltoEngine.Cursor::get_lockState", &CursorCall_GetLockState);
    RegisterInternalCallFunction("VeltoEngine.Cursor::set_lockState", &CursorCall_SetLockState);
    RegisterInternalCallFunction("VeltoEngine.Display::GetSystemExtImpl", &DisplayCall_GetSystemExtImpl);
    RegisterInternalCallFunction("VeltoEngine.Display::GetRenderingExtImpl", &DisplayCall_GetRenderingExtImpl);
    RegisterInternalCallFunction("VeltoEngine.Display::RelativeMouseAtImpl", &DisplayCall_RelativeMouseAtImpl);
}
