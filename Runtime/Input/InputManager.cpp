/*
 * Turns raw key, mouse and joystick state into named axis values and answers queries by axis name.
 * Setters record the raw state, UpdateAxes advances each axis from it, and the query methods
 * combine the axes that share a name. EndFrame clears what belongs to a single frame, so it has to
 * run after Update; otherwise key presses and mouse motion would be gone before the axes saw them.
 * Axes come from a built-in table or from stored settings. The player loop gets in through small
 * step functions that do nothing while there is no manager.
 */
#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// 32-bit FNV-1a, wrapping on overflow. Bytes are read as unsigned so that names outside ASCII hash
// alike whether char is signed or not. The name must not be null.
uint32_t HashInputAxisName(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// ---------------------------------------------------------------------------------------------------
// InputAxis

InputAxis::InputAxis() : m_NameHash(HashInputAxisName("")) {}

// The hash must match m_Name at all times, because lookups by name compare it first.
void InputAxis::SetName(const char* name)
{
    m_Name = name;
    m_NameHash = HashInputAxisName(m_Name.c_str());
}

namespace
{
    // A button stored under its key name.
    template<class TransferFunction>
    void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* fieldName)
    {
        core::string name;
        if (!transfer.IsReading())
            name = KeyCodeToString(code);
        transfer.Transfer(name, fieldName);
        // A field absent from the data leaves the code as it was.
        if (transfer.IsReading() && transfer.DidReadLastProperty())
            code = StringToKeyCode(name.c_str());
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not stored, so it is rebuilt here; with a stale one ForEachAxisNamed would skip
    // the axis.
    if (transfer.IsReading())
        m_NameHash = HashInputAxisName(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Follows two bools, so that the integers after them start aligned.
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// ---------------------------------------------------------------------------------------------------
// InputManager

namespace
{
    // Keys are given by name and turned into codes in AddDefaultAxes. The positive key comes
    // before the negative one here, the reverse of the order in InputAxis::Transfer. There is no
    // joystick column, so joyNum keeps the default of InputAxis.
    struct DefaultAxis
    {
        const char* name;
        int32_t type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity;
        float dead;
        float sensitivity;
        bool snap;
        bool invert;
        int32_t axis;
    };

    // Names repeat on purpose: "Horizontal" has a key row and a stick row, and the queries merge
    // them. Row positions matter as well, since the upgrade of old data starts at a fixed index.
    const DefaultAxis kDefaultAxes[InputManager::kDefaultAxisCount] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
    };
    // Data stored before "Submit" and "Cancel" existed lacks the rows from here on.
    const int kFirstAxisAddedInVersion2 = 15;
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Axes(kMemDynamicArray)
    , m_IMECompositionMode(0)
    , m_TextFieldInput(false)
    , m_StopRequested(false)
    , m_QuitRequested(false)
    , m_SimulateMouseWithTouches(true)
{
    std::memset(m_HeldKeys, 0, sizeof(m_HeldKeys));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_MouseDelta[0] = m_MouseDelta[1] = 0;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0;
    m_MousePosition[0] = m_MousePosition[1] = 0;
    m_CompositionCursorPosition[0] = m_CompositionCursorPosition[1] = 0;
    // Gives a manager that loads no settings a working set of axes.
    AddDefaultAxes(0, kDefaultAxisCount);
}

InputManager::~InputManager() {}

// Appends rows first up to but not including end, without looking for axes already there.
void InputManager::AddDefaultAxes(int first, int end)
{
    for (int i = first; i < end; ++i)
    {
        const DefaultAxis& row = kDefaultAxes[i];
        InputAxis axis;
        axis.SetName(row.name);
        axis.type = row.type;
        axis.positiveButton = StringToKeyCode(row.positive);
        axis.negativeButton = StringToKeyCode(row.negative);
        axis.altPositiveButton = StringToKeyCode(row.altPositive);
        axis.altNegativeButton = StringToKeyCode(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
        m_Axes.push_back(axis);
    }
}

// The axes are cleared first because AddDefaultAxes appends; otherwise each default would appear
// twice.
void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes(0, kDefaultAxisCount);
}

// Drops live input state, such as held keys and axis values, while the axis settings stay.
void InputManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    ResetInputAxes();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // Version 1 data brings its own axes, so just table rows 15 to 17 ("Submit" twice, "Cancel")
    // are appended to them.
    if (transfer.IsOldVersion(1))
        AddDefaultAxes(kFirstAxisAddedInVersion2, kDefaultAxisCount);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(InputManager)

// ---------------------------------------------------------------------------------------------------
// Keys and joysticks

void InputManager::SetKeyState(int32_t code, bool down)
{
    if (code < 0 || code >= kKeyCodeCount)
        return;
    // 32 keys share a word: code 97 is bit 1 of word 3.
    const uint32_t bit = 1u << (code & 31);
    uint32_t& held = m_HeldKeys[code >> 5];
    if (down)
    {
        // Only a change from up to down counts as a press, so repeated down reports for a held key
        // do not set the bit again.
        if ((held & bit) == 0)
            m_KeysDown[code >> 5] |= bit;
        held |= bit;
    }
    else
    {
        // Likewise, a release counts only if the key was held.
        if ((held & bit) != 0)
            m_KeysUp[code >> 5] |= bit;
        held &= ~bit;
    }
}

// Includes keys that went down this frame, so a key pressed and released between two updates still
// moves its axis once.
bool InputManager::IsPressed(int32_t code) const
{
    return TestBit(m_HeldKeys, code) || TestBit(m_KeysDown, code);
}

bool InputManager::GetKey(int32_t code) const { return IsPressed(code); }
bool InputManager::GetKeyDown(int32_t code) const { return TestBit(m_KeysDown, code); }
bool InputManager::GetKeyUp(int32_t code) const { return TestBit(m_KeysUp, code); }

// Row 0 is rebuilt by UpdateAxes from the other rows, so a value set there lasts only until the
// next update. Calls with an index out of range are ignored.
void InputManager::SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[joystick][axis] = value;
}

// An index out of range reads as 0, so an axis set to a joystick that has no row behaves as if
// centred.
float InputManager::GetJoystickAxis(int32_t joystick, int32_t axis) const
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0;
    return m_JoystickAxes[joystick][axis];
}

void InputManager::SetMousePosition(float x, float y)
{
    m_MousePosition[0] = x;
    m_MousePosition[1] = y;
}

// Replaces the earlier delta instead of adding to it: of several calls in a frame, the last one
// counts.
void InputManager::SetMouseDelta(float x, float y)
{
    m_MouseDelta[0] = x;
    m_MouseDelta[1] = y;
}

void InputManager::SetScrollDelta(float horizontal, float vertical)
{
    m_ScrollDelta[0] = horizontal;
    m_ScrollDelta[1] = vertical;
}

// ---------------------------------------------------------------------------------------------------
// Queries by axis name

template<class Visit>
void InputManager::ForEachAxisNamed(const char* name, Visit visit) const
{
    // The hash rules out most axes cheaply, and the string comparison settles collisions. Every
    // match is visited; there is no early exit.
    const uint32_t hash = HashInputAxisName(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.GetNameHash() == hash && std::strcmp(axis.GetName().c_str(), name) == 0)
            visit(axis);
    }
}

bool InputManager::GetButton(const char* name) const
{
    bool pressed = false;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        // Counts the four keys of a matching axis whatever its type, whereas GetButtonDown and
        // GetButtonUp look at key-or-button axes only.
        pressed = pressed || IsPressed(axis.positiveButton) || IsPressed(axis.negativeButton) ||
                  IsPressed(axis.altPositiveButton) || IsPressed(axis.altNegativeButton);
    });
    return pressed;
}

// The caller picks the bitset: m_KeysDown for presses, m_KeysUp for releases.
bool InputManager::AnyButtonOfAxisIn(const char* name, const uint32_t* words) const
{
    bool found = false;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        if (axis.type == kAxisKeyOrButton)
            found = found || TestBit(words, axis.positiveButton) || TestBit(words, axis.negativeButton) ||
                    TestBit(words, axis.altPositiveButton) || TestBit(words, axis.altNegativeButton);
    });
    return found;
}

bool InputManager::GetButtonDown(const char* name) const { return AnyButtonOfAxisIn(name, m_KeysDown); }

bool InputManager::GetButtonUp(const char* name) const { return AnyButtonOfAxisIn(name, m_KeysUp); }

// Among axes of one name the value furthest from 0 wins, sign kept: 0.06 from keys and -0.5 from a
// stick give -0.5. On a tie the earlier axis wins, and an unknown name gives 0.
float InputManager::GetAxis(const char* name) const
{
    float result = 0;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        if (std::fabs(axis.value) > std::fabs(result))
            result = axis.value;
    });
    return result;
}

float InputManager::GetAxisRaw(const char* name) const
{
    float result = 0;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        // Key axes give -1, 0 or 1 without smoothing; for other types the result is the same
        // processed value that GetAxis uses.
        const float value = axis.type == kAxisKeyOrButton ? axis.rawValue : axis.value;
        if (std::fabs(value) > std::fabs(result))
            result = value;
    });
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Per-frame work

void InputManager::Update()
{
    // With no time manager the step is 0: key axes neither grow nor decay, while mouse and
    // joystick axes still follow their input.
    TimeManager* time = GetTimeManagerPtr();
    UpdateAxes(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::UpdateAxes(float deltaTime)
{
    // Row 0 (any joystick) takes, per axis, the value of greatest magnitude among the joysticks.
    for (float& value : m_JoystickAxes[0])
        value = 0;
    // Has to finish before the axes are updated, as an axis with joyNum 0 reads row 0. With 0.3 on
    // joystick 1 and -0.8 on joystick 2, row 0 gets -0.8.
    for (int row = 1; row < kJoystickRowCount; ++row)
    {
        for (int axis = 0; axis < kJoystickAxisCount; ++axis)
        {
            if (std::fabs(m_JoystickAxes[row][axis]) > std::fabs(m_JoystickAxes[0][axis]))
                m_JoystickAxes[0][axis] = m_JoystickAxes[row][axis];
        }
    }
    for (InputAxis& axis : m_Axes)
        UpdateAxis(axis, deltaTime);
}

// Key axes build on last frame's value, so the steps below need it without inversion. An inverted
// axis stored as -0.5 becomes 0.5, grows to 0.56 and is stored as -0.56.
void InputManager::UpdateAxis(InputAxis& axis, float dt)
{
    // The stored value is the inverted one; undo last frame's inversion first.
    if (axis.invert)
        axis.value = -axis.value;

    switch (axis.type)
    {
        case kAxisKeyOrButton:
        {
            const bool positive = IsPressed(axis.positiveButton) || IsPressed(axis.altPositiveButton);
            const bool negative = IsPressed(axis.negativeButton) || IsPressed(axis.altNegativeButton);
            axis.rawValue = 0;
            // Opposite keys cancel out: the raw value is 0 and the smoothed value stays where it
            // is. The break leaves only the switch, so the inversion at the end still restores the
            // stored sign.
            if (positive && negative)
                break;
            if (positive)
            {
                // With snap, a reversal spends one frame at 0 and grows from the next. Without it
                // the value climbs back, helped by gravity while still below 0: at sensitivity and
                // gravity 3 and a step of 0.02, -0.5 becomes -0.44 and then -0.38.
                if (axis.snap && axis.value < 0)
                    axis.value = 0;
                else
                {
                    axis.value += dt * axis.sensitivity;
                    if (axis.value < 0)
                        axis.value += dt * axis.gravity;
                }
                // Caps the growth: at sensitivity 3 and a step of 0.02 the value gains 0.06 a
                // frame and reaches 1 in the 17th, while sensitivity 1000 gets there in one.
                axis.value = std::fmin(axis.value, 1.0f);
                axis.rawValue = 1;
            }
            else if (negative)
            {
                // Mirror image of the positive branch, with -1 as the limit.
                if (axis.snap && axis.value > 0)
                    axis.value = 0;
                else
                {
                    axis.value -= dt * axis.sensitivity;
                    if (axis.value > 0)
                        axis.value -= dt * axis.gravity;
                }
                axis.value = std::fmax(axis.value, -1.0f);
                axis.rawValue = -1;
            }
            else if (axis.gravity != 0)
            {
                // With no key down the value falls back towards 0 and stops there instead of
                // overshooting. An axis with gravity 0 skips this and keeps its value.
                if (axis.value > 0)
                    axis.value = std::fmax(axis.value - dt * axis.gravity, 0.0f);
                else if (axis.value < 0)
                    axis.value = std::fmin(axis.value + dt * axis.gravity, 0.0f);
            }
            break;
        }
        case kAxisMouseMovement:
        {
            float source;
            // Axis 3 is horizontal scrolling; any number other than 0, 1 and 3 reads vertical
            // scrolling, as "Mouse ScrollWheel" does with 2.
            switch (axis.axis)
            {
                case 0: source = m_MouseDelta[0]; break;
                case 1: source = m_MouseDelta[1]; break;
                case 3: source = m_ScrollDelta[0]; break;
                default: source = m_ScrollDelta[1]; break;
            }
            axis.rawValue = source;
            // A delta already covers the whole frame, so it is neither multiplied by the time step
            // nor limited to 1: 30 at sensitivity 0.1 gives 3.
            axis.value = source * axis.sensitivity;
            break;
        }
        case kAxisJoystick:
        {
            const float v = GetJoystickAxis(axis.joyNum, axis.axis);
            axis.rawValue = v;
            // The dead zone applies after sensitivity. What lies beyond it is stretched so that
            // output starts at 0 at the edge instead of jumping: with dead 0.19, an input of 0.595
            // gives 0.405 / 0.81 = 0.5.
            const float s = v * axis.sensitivity;
            if (s > 1)
                axis.value = 1;
            else if (s < -1)
                axis.value = -1;
            else if (s > -axis.dead && s < axis.dead)
                axis.value = 0;
            else if (s > 0)
                axis.value = (s - axis.dead) / (1 - axis.dead);
            else
                axis.value = -((-s - axis.dead) / (1 - axis.dead));
            break;
        }
        default:
            break;
    }

    if (axis.invert)
    {
        axis.value = -axis.value;
        axis.rawValue = -axis.rawValue;
    }
}

// Held keys, joystick values and the mouse position stay, since they describe lasting state and
// not events of one frame.
void InputManager::EndFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    m_MouseDelta[0] = m_MouseDelta[1] = 0;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0;
    m_InputString.clear();
}

// Held keys are forgotten too: the next down report for a key still held counts as a new press,
// and a release without one is not reported. The mouse position is kept.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.value = axis.rawValue = 0;
    std::memset(m_HeldKeys, 0, sizeof(m_HeldKeys));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_MouseDelta[0] = m_MouseDelta[1] = 0;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0;
}

// The cast is unchecked and relies on this slot holding nothing but an InputManager; null passes
// through.
InputManager* GetInputManagerPtr() { return static_cast<InputManager*>(GetManagerInSlot(kInputManagerSlot)); }
// Only for callers that know the manager exists, as the pointer is not tested.
InputManager& GetInputManager() { return *GetInputManagerPtr(); }

void ProvideInputManagerClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::InputManager, ConcreteClassImplementation<InputManager>());
}

// ---------------------------------------------------------------------------------------------------
// Wiring into the player loop

namespace
{
    const char kInputOwner[] = "VeltoInput";

    // Like the steps below, looks its target up on each call, so it can be installed before the
    // manager exists.
    void UpdateInputStep()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->Update();
    }
    void InputEndFrameStep()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->EndFrame();
    }
    void ResetInputAxesStep()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputAxes();
    }
    void ClearInputEventsStep()
    {
        if (InputEventQueue* queue = GetInputEventQueue())
            queue->Clear();
    }

    // Without a manager, no text field counts as having input.
    bool GetLoopTextFieldInput()
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->GetTextFieldInput();
    }
}

void FillInputLayer(PlayerLoopServices& services)
{
    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(services, PlayerLoopService::UpdateInputManager, kInputOwner, &UpdateInputStep);
    (void)RegisterPlayerLoopService(services, PlayerLoopService::InputEndFrame, kInputOwner, &InputEndFrameStep);
    (void)RegisterPlayerLoopService(services, PlayerLoopService::ResetInputAxes, kInputOwner, &ResetInputAxesStep);
    (void)RegisterPlayerLoopService(services, PlayerLoopService::ClearInputEvents, kInputOwner, &ClearInputEventsStep);
    // Assigned directly and not registered under an owner, so it replaces any function set before.
    services.getTextFieldInput = &GetLoopTextFieldInput;
}
