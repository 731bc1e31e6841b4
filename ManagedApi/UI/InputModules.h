#pragma once
// The input side of the event system, in "VeltoEngine.UI.dll":
// - BaseInput: the default input source, whose virtual queries forward to the engine's Input; a
//   module's inputOverride replaces it (tests, remote input).
// - BaseInputModule: the base of every input module: its input source, reusable records and
//   result list, the move-direction rule and the hover logic (enter and exit events).
// - PointerInputModule: one pointer record per pointer id kept across frames, refreshed from
//   touches and the mouse each frame, with hover update and drag handling.
// - StandaloneInputModule (touches, mouse, navigation keys) and TouchInputModule (touches, or the
//   left mouse button where there is no touch): presses, releases, clicks, drags, drops, scrolls,
//   selection moves, submit and cancel.
#include <cstdint>

#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine::UI
{
    // ---- BaseInput ----
    class BaseInput : public UIBehaviour
    {
    };
    // The virtual queries, dispatched to the source's class.
    bool BaseInput_get_mousePresent(BaseInput* self);
    bool BaseInput_GetMouseButtonDown(BaseInput* self, int32_t button);
    bool BaseInput_GetMouseButtonUp(BaseInput* self, int32_t button);
    bool BaseInput_GetMouseButton(BaseInput* self, int32_t button);
    Vector2 BaseInput_get_mousePosition(BaseInput* self);
    Vector2 BaseInput_get_mouseScrollDelta(BaseInput* self);
    bool BaseInput_get_touchSupported(BaseInput* self);
    int32_t BaseInput_get_touchCount(BaseInput* self);
    Touch BaseInput_GetTouch(BaseInput* self, int32_t index);
    float BaseInput_GetAxisRaw(BaseInput* self, managed::String* axisName);
    bool BaseInput_GetButtonDown(BaseInput* self, managed::String* buttonName);

    // ---- BaseInputModule ----
    class BaseInputModule : public UIBehaviour
    {
    public:
        managed::ListObject* m_RaycastResultCache;  // List<RaycastResult>
        AxisEventData* m_AxisEventData;
        EventSystem* m_EventSystem;
        BaseEventData* m_BaseEventData;
        BaseInput* m_InputOverride;
        BaseInput* m_DefaultInput;
    };
    void BaseInputModule_ctor(BaseInputModule* self);
    // The virtuals, dispatched to the module's class.
    void BaseInputModule_Process(BaseInputModule* self);
    AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone);
    BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self);
    bool BaseInputModule_IsPointerOverGameObject(BaseInputModule* self, int32_t pointerId);
    bool BaseInputModule_ShouldActivateModule(BaseInputModule* self);
    void BaseInputModule_DeactivateModule(BaseInputModule* self);
    void BaseInputModule_ActivateModule(BaseInputModule* self);
    void BaseInputModule_UpdateModule(BaseInputModule* self);
    bool BaseInputModule_IsModuleSupported(BaseInputModule* self);
    // The base's own code of ShouldActivateModule (enabled and active in the hierarchy).
    bool BaseInputModule_BaseShouldActivateModule(BaseInputModule* self);
    void BaseInputModule_OnEnable(BaseInputModule* self);
    void BaseInputModule_OnDisable(BaseInputModule* self);

    BaseInput* BaseInputModule_get_input(BaseInputModule* self);
    EventSystem* BaseInputModule_get_eventSystem(BaseInputModule* self);
    RaycastResult BaseInputModule_FindFirstRaycast(managed::ListObject* candidates);
    MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y);
    MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone);
    GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2);
    void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule* self, PointerEventData* currentPointerData, GameObject* newEnterTarget);

    // ---- PointerInputModule ----
    class MouseButtonEventData : public managed::Object
    {
    public:
        FramePressState buttonState;
        PointerEventData* buttonData;
    };
    bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self);
    bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self);
    class ButtonState : public managed::Object
    {
    public:
        InputButton m_Button;
        MouseButtonEventData* m_EventData;
    };
    class MouseState : public managed::Object
    {
    public:
        managed::ListObject* m_TrackedButtons;  // List<ButtonState>
    };
    ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button);
    void MouseState_SetButtonState(MouseState* self, InputButton button, FramePressState stateForMouseButton, PointerEventData* data);
    bool MouseState_AnyPressesThisFrame(MouseState* self);
    bool MouseState_AnyReleasesThisFrame(MouseState* self);

    class PointerInputModule : public BaseInputModule
    {
    public:
        managed::KeyedStoreObject* m_PointerData;  // Dictionary<int, PointerEventData>
        MouseState* m_MouseState;
    };
    void PointerInputModule_ctor(PointerInputModule* self);
    bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create);
    void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data);
    PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id);
    PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released);
    void PointerInputModule_CopyFromTo(PointerEventData* from, PointerEventData* to);
    FramePressState PointerInputModule_StateForMouseButton(PointerInputModule* self, int32_t buttonId);
    bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    void PointerInputModule_ClearSelection(PointerInputModule* self);
    void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent);
    // The virtuals, dispatched.
    MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self, int32_t id);
    void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent);
    void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent);

    // ---- The concrete modules ----
    class StandaloneInputModule : public PointerInputModule
    {
    public:
        float m_PrevActionTime;
        Vector2 m_LastMoveVector;
        int32_t m_ConsecutiveMoveCount;
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;
        GameObject* m_CurrentFocusedGameObject;
        PointerEventData* m_InputPointerEvent;
        managed::String* m_HorizontalAxis;
        managed::String* m_VerticalAxis;
        managed::String* m_SubmitButton;
        managed::String* m_CancelButton;
        float m_InputActionsPerSecond;
        float m_RepeatDelay;
        bool m_ForceModuleActive;
    };
    void StandaloneInputModule_ctor(StandaloneInputModule* self);
    bool StandaloneInputModule_ShouldIgnoreEventsOnNoFocus();

    class TouchInputModule : public PointerInputModule
    {
    public:
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;
        PointerEventData* m_InputPointerEvent;
        bool m_ForceModuleActive;
    };
    void TouchInputModule_ctor(TouchInputModule* self);
    // The press and release procedure both modules share.
    void InputModule_ProcessTouchPress(PointerInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released,
                                       PointerEventData*& inputPointerEvent);
}

void DeclareUIInputModuleClasses(managed::Image* image);
void DeclareUIInputModuleMembers(managed::Image* image);
