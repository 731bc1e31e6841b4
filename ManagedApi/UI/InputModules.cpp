/*
 * Polls mouse, touch, axis and button state, turns it into pointer, drag, navigation and submit
 * events for game objects, and declares the input classes to the managed runtime. Input is read
 * through a BaseInput component, so another source can stand in for the engine's. Records in
 * m_PointerData, keyed by mouse button id or finger id, carry position, hover, press and drag
 * state from frame to frame; a raycast refreshes what lies under a pointer before its press, move
 * and drag steps run. Virtual calls go through stored method handles, so classes and then members
 * must be declared before a module is constructed.
 */
#include "ManagedApi/UI/InputModules.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Keys of the three mouse records in m_PointerData. Touch records share that map under
        // their finger ids, so these values must not coincide with a finger id.
        constexpr int32_t kMouseLeftId = -1;
        constexpr int32_t kMouseRightId = -2;
        constexpr int32_t kMouseMiddleId = -3;
        // Compared with Cursor_get_lockState. While the cursor is locked, the mouse records get a
        // fixed position, ProcessMoveOwn hovers over nothing and ProcessDragOwn neither starts nor
        // continues a drag.
        constexpr int32_t kCursorLocked = 1;
        // The touch phases that change a press. A touch in another phase is neither pressed nor
        // released, unless its record has just been created, which counts as a press.
        constexpr int32_t kTouchPhaseBegan = 0;
        constexpr int32_t kTouchPhaseEnded = 3;
        constexpr int32_t kTouchPhaseCanceled = 4;
        // Touches of this type are passed over by ProcessTouchEvents and never get a pointer
        // record there.
        constexpr int32_t kIndirectTouch = 1;

        // Closed generic classes for the pointer map and the button list. Both are null until
        // DeclareUIInputModuleMembers inflates them, and the module and MouseState constructors
        // need them.
        managed::Class* g_PointerDictionary = nullptr;
        managed::Class* g_ButtonStateList = nullptr;

        // The declared virtuals, for CallVirtual.
        struct InputMethods
        {
            // Filled as the members are declared and null before that. The BaseInput_ wrappers
            // dispatch through these handles, so a derived input component that overrides, say,
            // GetTouch is asked in place of the engine call.
            managed::Method* mousePresent;
            managed::Method* mouseButtonDown;
            managed::Method* mouseButtonUp;
            managed::Method* mouseButton;
            managed::Method* mousePosition;
            managed::Method* mouseScrollDelta;
            managed::Method* touchSupported;
            managed::Method* touchCount;
            managed::Method* getTouch;
            managed::Method* axisRaw;
            managed::Method* buttonDown;
        } g_Input{};
        struct ModuleMethods
        {
            // Handles for the module virtuals, used in the same way. This one is declared
            // abstract, so each concrete module has to supply its own body; the others have a
            // default.
            managed::Method* process;
            managed::Method* axisEventData;
            managed::Method* baseEventData;
            managed::Method* isPointerOver;
            managed::Method* shouldActivate;
            managed::Method* deactivate;
            managed::Method* activate;
            managed::Method* update;
            managed::Method* isSupported;
            // Belongs to the overload that takes an id. The overload without parameters only
            // forwards to it, so no handle is kept for that one.
            managed::Method* mousePointerEventData;
            managed::Method* processMove;
            managed::Method* processDrag;
        } g_Module{};


        // Compares approximately, so a rounding remainder on an axis or the scroll wheel does not
        // count as input.
        bool DeadZero(float value) { return Mathf_Approximately(value, 0.0f); }
        // Leaves out the square root. Callers compare the result with zero or with a squared
        // threshold, never with a plain distance.
        float SquaredLength(Vector2 v) { return v.x * v.x + v.y * v.y; }

        // ---- BaseInput: the engine's input ----
        managed::String* InputCompositionString(BaseInput*) { return Input_get_compositionString(); }
        int32_t InputImeMode(BaseInput*) { return Input_get_imeCompositionMode(); }
        void InputSetImeMode(BaseInput*, int32_t mode) { Input_set_imeCompositionMode(mode); }
        Vector2 InputCompositionCursor(BaseInput*) { return Input_get_compositionCursorPos(); }
        void InputSetCompositionCursor(BaseInput*, Vector2 value) { Input_set_compositionCursorPos(value); }
        bool InputMousePresent(BaseInput*) { return Input_get_mousePresent(); }
        bool InputMouseButtonDown(BaseInput*, int32_t button) { return Input_GetMouseButtonDown(button); }
        bool InputMouseButtonUp(BaseInput*, int32_t button) { return Input_GetMouseButtonUp(button); }
        bool InputMouseButton(BaseInput*, int32_t button) { return Input_GetMouseButton(button); }
        // The engine's position has three components; UI pointers work on x and y alone.
        Vector2 InputMousePosition(BaseInput*) { return Vector2_FromVector3(Input_get_mousePosition()); }
        Vector2 InputMouseScrollDelta(BaseInput*) { return Input_get_mouseScrollDelta(); }
        bool InputTouchSupported(BaseInput*) { return Input_get_touchSupported(); }
        int32_t InputTouchCount(BaseInput*) { return Input_get_touchCount(); }
        Touch InputGetTouch(BaseInput*, int32_t index) { return Input_GetTouch(index); }
        float InputAxisRaw(BaseInput*, managed::String* name) { return Input_GetAxisRaw(name); }
        bool InputButtonDown(BaseInput*, managed::String* name) { return Input_GetButtonDown(name); }

        // ---- BaseInputModule's own code ----
        AxisEventData* AxisEventDataOwn(BaseInputModule* self, float x, float y, float moveDeadZone)
        {
            // Made on first use and then reused for every move event, so a handler that keeps the
            // reference will see it change at the next call.
            if (self->m_AxisEventData == nullptr)
                self->m_AxisEventData = AxisEventData_New(self->m_EventSystem);
            // The record still carries what the previous event left on it. Senders read m_Used
            // after dispatch, so it is reset before it goes out again.
            AbstractEventData_Reset(self->m_AxisEventData);
            self->m_AxisEventData->moveVector = Vector2{x, y};
            // The direction is None inside the dead zone. The caller has to check for that,
            // because the record is returned either way.
            self->m_AxisEventData->moveDir = BaseInputModule_DetermineMoveDirection(x, y, moveDeadZone);
            return self->m_AxisEventData;
        }
        BaseEventData* BaseEventDataOwn(BaseInputModule* self)
        {
            // One record serves update, submit, cancel and selection events. Each request resets
            // it, so a sender must finish reading m_Used before anything asks for the record
            // again.
            if (self->m_BaseEventData == nullptr)
                self->m_BaseEventData = BaseEventData_New(self->m_EventSystem);
            AbstractEventData_Reset(self->m_BaseEventData);
            return self->m_BaseEventData;
        }
        // The defaults for a module that overrides nothing: no pointer is over an object, the
        // activation and update steps do nothing, and the module counts as supported.
        bool NotOverAnything(BaseInputModule*, int32_t) { return false; }
        void Nothing(BaseInputModule*) {}
        bool Supported(BaseInputModule*) { return true; }
        BaseInput* GetInputOverride(BaseInputModule* self) { return self->m_InputOverride; }
        // Setting null drops the override: BaseInputModule_get_input falls back to the default
        // component whenever the override is not alive.
        void SetInputOverride(BaseInputModule* self, BaseInput* value) { self->m_InputOverride = value; }
        RaycastResult FindFirstRaycastThunk(managed::Object* candidates)
        {
            // The managed signature is a typed list, but the thunk receives a plain object. The
            // cast relies on the parameter type given where the method is declared.
            return BaseInputModule_FindFirstRaycast(static_cast<managed::ListObject*>(candidates));
        }
        // The two overloads get separate names because an overloaded function cannot be named as a
        // template argument without a cast.
        MoveDirection DetermineTwo(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y); }
        MoveDirection DetermineThree(float x, float y, float deadZone) { return BaseInputModule_DetermineMoveDirection(x, y, deadZone); }

        // ---- PointerInputModule's own code ----
        void RaycastInto(PointerInputModule* self, PointerEventData* data)
        {
            // The cache is shared by all pointers of the module, so it is emptied after each
            // raycast. Between raycasts it then holds no references to the objects that were hit.
            EventSystem_RaycastAll(self->m_EventSystem, data, self->m_RaycastResultCache);
            data->pointerCurrentRaycast = BaseInputModule_FindFirstRaycast(self->m_RaycastResultCache);
            managed::ListClearRaw(self->m_RaycastResultCache);
        }

        // Builds the state of all three buttons from one mouse sample and one raycast. The left
        // record is worked out in full, then its shared values are copied to the right and middle
        // records. The id is ignored here, but an override may use it.
        MouseState* MousePointerEventDataOwn(PointerInputModule* self, int32_t)
        {
            PointerEventData* left = nullptr;
            const bool created = PointerInputModule_GetPointerData(self, kMouseLeftId, left, true);
            AbstractEventData_Reset(left);
            BaseInput* input = BaseInputModule_get_input(self);
            // A new record has no earlier position. Seeding it with the current one makes the
            // first delta zero instead of a jump from the default position.
            if (created)
                left->position = BaseInput_get_mousePosition(input);
            if (Cursor_get_lockState() == kCursorLocked)
            {
                // A locked cursor points at nothing on screen, so it gets a position outside the
                // screen and no movement. This also keeps PointerEventData from reporting a real
                // location.
                left->position = Vector2{-1.0f, -1.0f};
                left->delta = Vector2{0, 0};
            }
            else
            {
                const Vector2 position = BaseInput_get_mousePosition(input);
                // The delta has to be taken before the stored position is overwritten. With the
                // old position at (100, 50) and the mouse now at (110, 50), it is (10, 0); in the
                // reverse order it would always be zero.
                left->delta = Vector2_op_Subtraction(position, left->position);
                left->position = position;
            }
            left->scrollDelta = BaseInput_get_mouseScrollDelta(input);
            left->button = InputButton::Left;
            // Runs after the position is set, because the raycast uses the record to decide what
            // is under the pointer.
            RaycastInto(self, left);

            PointerEventData* right = nullptr;
            (void)PointerInputModule_GetPointerData(self, kMouseRightId, right, true);
            // Only the values shared by the buttons are copied. Press, click and drag state stay
            // separate, so a right drag can go on while the left button is clicked. The button
            // itself is not copied and is set next.
            PointerInputModule_CopyFromTo(left, right);
            right->button = InputButton::Right;
            PointerEventData* middle = nullptr;
            (void)PointerInputModule_GetPointerData(self, kMouseMiddleId, middle, true);
            PointerInputModule_CopyFromTo(left, middle);
            middle->button = InputButton::Middle;

            // Button numbers 0, 1 and 2 have to stay paired with Left, Right and Middle, since
            // each state is stored with the record of the same button.
            MouseState_SetButtonState(self->m_MouseState, InputButton::Left, PointerInputModule_StateForMouseButton(self, 0), left);
            MouseState_SetButtonState(self->m_MouseState, InputButton::Right, PointerInputModule_StateForMouseButton(self, 1), right);
            MouseState_SetButtonState(self->m_MouseState, InputButton::Middle, PointerInputModule_StateForMouseButton(self, 2), middle);
            return self->m_MouseState;
        }
        // Forwards through the virtual call, so a module that overrides only the version with an
        // id also changes what this one returns.
        MouseState* MousePointerEventDataDefault(PointerInputModule* self) { return PointerInputModule_GetMousePointerEventData(self, 0); }

        void ProcessMoveOwn(PointerInputModule* self, PointerEventData* pointerEvent)
        {
            // With the cursor locked the target is null, which sends exit events to everything
            // hovered and leaves nothing entered.
            GameObject* target = Cursor_get_lockState() == kCursorLocked ? nullptr : pointerEvent->pointerCurrentRaycast.m_GameObject;
            BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, target);
        }

        void ProcessDragOwn(PointerInputModule* self, PointerEventData* pointerEvent)
        {
            // Nothing happens for a pointer at rest, with a locked cursor, or when the press found
            // no drag handler. PressHalf sets pointerDrag, so a press has to come first.
            if (!PointerEventData_IsPointerMoving(pointerEvent) || Cursor_get_lockState() == kCursorLocked || !Alive(pointerEvent->pointerDrag))
                return;
            // BeginDrag is sent once, when the pointer has gone far enough from the press
            // position. The first Drag event follows in the same call, as the flag is already set
            // when it is tested below.
            if (!pointerEvent->dragging &&
                PointerInputModule_ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position,
                                                   float(EventSystem_get_pixelDragThreshold(self->m_EventSystem)), pointerEvent->useDragThreshold))
            {
                (void)ExecuteEvents_Execute(pointerEvent->pointerDrag, pointerEvent, EventTriggerType::BeginDrag);
                pointerEvent->dragging = true;
            }
            if (pointerEvent->dragging)
            {
                // When the pressed object is not the dragged one, the drag takes over the press.
                // Pressing a button inside a scrolling list and dragging moves the list; the
                // button gets PointerUp and no click on release.
                if (!Same(pointerEvent->m_PointerPress, pointerEvent->pointerDrag))
                {
                    (void)ExecuteEvents_Execute(pointerEvent->m_PointerPress, pointerEvent, EventTriggerType::PointerUp);
                    // Without this, ReleaseHalf could still treat the end of the drag as a click.
                    // Clearing the press also makes PointerUp go out once rather than on every
                    // frame of the drag.
                    pointerEvent->eligibleForClick = false;
                    PointerEventData_set_pointerPress(pointerEvent, nullptr);
                    pointerEvent->rawPointerPress = nullptr;
                }
                (void)ExecuteEvents_Execute(pointerEvent->pointerDrag, pointerEvent, EventTriggerType::Drag);
            }
        }

        bool PointerIsOverOwn(PointerInputModule* self, int32_t pointerId)
        {
            // The lookup does not create a record, so an unknown id is simply not over anything.
            PointerEventData* last = PointerInputModule_GetLastPointerEventData(self, pointerId);
            return last != nullptr && Alive(last->pointerEnter);
        }

        // The cached records in entry order (each entry once; freed entries skipped).
        template <class Visit>
        void ForEachPointer(PointerInputModule* self, Visit&& visit)
        {
            // Slots are scanned up to m_Used, so records come in slot order, not sorted by id. The
            // arrays are reached through the cache again at each step.
            managed::KeyedStoreObject* cache = self->m_PointerData;
            for (int32_t i = 0; i < cache->m_Used; ++i)
            {
                if (cache->m_Next->Elements<int32_t>()[i] == -1)
                    continue;
                visit(cache->m_Keys->Elements<int32_t>()[i], cache->m_Values->Elements<PointerEventData*>()[i]);
            }
        }

        managed::String* PointerModuleToString(PointerInputModule* self)
        {
            // The text from ClassGetFullName and StringToUtf8 belongs to the caller, so each is
            // copied into the string and then freed.
            char* typeName = managed::ClassGetFullName(managed::ObjectGetClass(self));
            std::string text = std::string("<b>Pointer Input Module of type: </b>") + typeName + "\n";
            managed::FreeText(typeName);
            ForEachPointer(self, [&](int32_t id, PointerEventData* data) {
                // A null record adds nothing to the text, not even its id.
                if (data == nullptr)
                    return;
                char* record = managed::StringToUtf8(PointerEventData_ToString(data));
                text += "<B>Pointer:</b> " + std::to_string(id) + "\n" + record + "\n";
                managed::FreeText(record);
            });
            return managed::StringNew(text.c_str());
        }

        bool GetPointerDataThunk(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create)
        {
            return PointerInputModule_GetPointerData(self, id, data, create);
        }

        // ---- The press and release halves ----
        void PressHalf(PointerInputModule* self, PointerEventData* pointerEvent, GameObject* currentOverGo, bool handleHover)
        {
            // Starts a press: clears the state of the previous one, sends PointerDown, counts
            // clicks and finds the object that a drag would move. Mouse and touch share it and
            // differ only in handleHover.
            pointerEvent->eligibleForClick = true;
            pointerEvent->delta = Vector2{0, 0};
            pointerEvent->dragging = false;
            // Turned on again for each press. A handler of InitializePotentialDrag, sent at the
            // end of this method, can turn it off to let the drag start without a minimum
            // distance.
            pointerEvent->useDragThreshold = true;
            // ShouldStartDrag measures the distance from this point, so slow movement adds up over
            // several frames instead of being judged frame by frame.
            pointerEvent->pressPosition = pointerEvent->position;
            pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;
            // Has to come before PointerDown. A handler that selects its own object on press would
            // otherwise have that selection looked at, and perhaps cleared, right after it was
            // made.
            PointerInputModule_DeselectIfSelectionChanged(self, currentOverGo, pointerEvent);
            // A finger does not hover before it lands, so for touch the enter events are sent
            // here, ahead of PointerDown. The mouse passes false, because ProcessMove handles its
            // hover.
            if (handleHover && !Same(pointerEvent->pointerEnter, currentOverGo))
            {
                BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, currentOverGo);
                pointerEvent->pointerEnter = currentOverGo;
            }
            // PointerDown goes up the hierarchy to the first object that handles it. If none does,
            // the nearest click handler becomes the pressed object, so an object that handles only
            // clicks can still be clicked.
            GameObject* receiver = ExecuteEvents_ExecuteHierarchy(currentOverGo, pointerEvent, EventTriggerType::PointerDown);
            if (receiver == nullptr)
                receiver = ExecuteEvents_GetEventHandler(currentOverGo, EventTriggerType::PointerClick);
            // Unscaled time, so counting double clicks does not depend on the game's time scale.
            const float time = Time_get_unscaledTime();
            // A press counts toward a multiple click only when it lands on the same receiver as
            // the last one. Another receiver starts again at 1, however quick the press was.
            if (Same(receiver, pointerEvent->lastPress))
            {
                const float diffTime = time - pointerEvent->clickTime;
                // Each press is measured against the one before it. Presses on one object at 1.0,
                // 1.2 and 1.6 seconds give counts 1, 2 and 1, since gaps of 0.2 and 0.4 lie on
                // either side of the 0.3 limit.
                pointerEvent->clickCount = diffTime < 0.3f ? pointerEvent->clickCount + 1 : 1;
                pointerEvent->clickTime = time;
            }
            else
                pointerEvent->clickCount = 1;
            // Stored through the setter, as are all changes of m_PointerPress here, and only after
            // lastPress has been compared. No code here writes lastPress directly.
            PointerEventData_set_pointerPress(pointerEvent, receiver);
            pointerEvent->rawPointerPress = currentOverGo;
            pointerEvent->clickTime = time;
            // May be an ancestor of the pressed object, or null when nothing above the press
            // handles drags; in that case ProcessDrag does nothing until the next press.
            pointerEvent->pointerDrag = ExecuteEvents_GetEventHandler(currentOverGo, EventTriggerType::Drag);
            if (Alive(pointerEvent->pointerDrag))
                (void)ExecuteEvents_Execute(pointerEvent->pointerDrag, pointerEvent, EventTriggerType::InitializePotentialDrag);
        }

        // Through the end-drag step; the caller finishes the hover part.
        void ReleaseHalf(PointerEventData* pointerEvent, GameObject* currentOverGo)
        {
            (void)ExecuteEvents_Execute(pointerEvent->m_PointerPress, pointerEvent, EventTriggerType::PointerUp);
            // The click handler is looked up again under the pointer at release. If the pointer
            // was pressed on one button and let go over another, the handlers differ and no click
            // is sent.
            GameObject* clickHandler = ExecuteEvents_GetEventHandler(currentOverGo, EventTriggerType::PointerClick);
            // Click and Drop exclude each other: a release that counts as a click sends no Drop.
            // Both use the press and drag state, so that state is cleared only afterwards.
            if (Same(pointerEvent->m_PointerPress, clickHandler) && pointerEvent->eligibleForClick)
                (void)ExecuteEvents_Execute(pointerEvent->m_PointerPress, pointerEvent, EventTriggerType::PointerClick);
            else if (Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
                (void)ExecuteEvents_ExecuteHierarchy(currentOverGo, pointerEvent, EventTriggerType::Drop);
            // From here the press is over. The drag fields stay set a little longer, because the
            // EndDrag test below still needs them.
            pointerEvent->eligibleForClick = false;
            PointerEventData_set_pointerPress(pointerEvent, nullptr);
            pointerEvent->rawPointerPress = nullptr;
            // EndDrag follows Drop, so the object under the pointer receives the drop while the
            // dragged object still considers itself dragged.
            if (Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
                (void)ExecuteEvents_Execute(pointerEvent->pointerDrag, pointerEvent, EventTriggerType::EndDrag);
            pointerEvent->dragging = false;
            pointerEvent->pointerDrag = nullptr;
        }

        // ---- StandaloneInputModule ----
        bool Unfocused(BaseInputModule* self) { return !EventSystem_get_isFocused(self->m_EventSystem); }

        // Takes the module's field by reference and clears it, so a module that stays unfocused
        // sends EndDrag once and not on every update. A pointer that is not dragging is just
        // forgotten.
        void EndDragOnLostFocus(PointerEventData*& inputPointerEvent)
        {
            if (inputPointerEvent != nullptr && Alive(inputPointerEvent->pointerDrag) && inputPointerEvent->dragging)
                (void)ExecuteEvents_Execute(inputPointerEvent->pointerDrag, inputPointerEvent, EventTriggerType::EndDrag);
            inputPointerEvent = nullptr;
        }

        void StandaloneUpdateModule(StandaloneInputModule* self)
        {
            // On the platforms where focus matters, a drag is ended and sampling stops. The stored
            // mouse positions then stay as they were until focus returns.
            if (Unfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus())
            {
                EndDragOnLostFocus(self->m_InputPointerEvent);
                return;
            }
            // The old sample moves back before the new one is read. StandaloneShouldActivate takes
            // the difference of the two as mouse movement, so this has to run before that check.
            self->m_LastMousePosition = self->m_MousePosition;
            self->m_MousePosition = BaseInput_get_mousePosition(BaseInputModule_get_input(self));
        }

        bool StandaloneIsSupported(StandaloneInputModule* self)
        {
            BaseInput* input = BaseInputModule_get_input(self);
            // The force flag makes the module count as supported even with neither a mouse nor
            // touch present.
            return self->m_ForceModuleActive || BaseInput_get_mousePresent(input) || BaseInput_get_touchSupported(input);
        }

        bool StandaloneShouldActivate(StandaloneInputModule* self)
        {
            // The component has to be enabled on an active object first. After that one sign of
            // use is enough: the force flag, submit or cancel, an axis, mouse movement, a left
            // press or a touch.
            if (!BaseInputModule_BaseShouldActivateModule(self))
                return false;
            BaseInput* input = BaseInputModule_get_input(self);
            bool shouldActivate = self->m_ForceModuleActive;
            shouldActivate |= BaseInput_GetButtonDown(input, self->m_SubmitButton);
            shouldActivate |= BaseInput_GetButtonDown(input, self->m_CancelButton);
            shouldActivate |= !DeadZero(BaseInput_GetAxisRaw(input, self->m_HorizontalAxis));
            shouldActivate |= !DeadZero(BaseInput_GetAxisRaw(input, self->m_VerticalAxis));
            // Positive as soon as the last two samples differ, even by a fraction of a pixel.
            // There is no minimum distance as there is for a drag.
            shouldActivate |= SquaredLength(Vector2_op_Subtraction(self->m_MousePosition, self->m_LastMousePosition)) > 0.0f;
            shouldActivate |= BaseInput_GetMouseButtonDown(input, 0);
            shouldActivate |= BaseInput_get_touchCount(input) > 0;
            return shouldActivate;
        }

        void StandaloneActivate(StandaloneInputModule* self)
        {
            if (Unfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus())
                return;
            // Both positions get the same value, so taking over does not look like mouse movement
            // at the next activation check.
            self->m_MousePosition = BaseInput_get_mousePosition(BaseInputModule_get_input(self));
            self->m_LastMousePosition = self->m_MousePosition;
            // Keeps an existing selection and falls back to the first object set on the event
            // system, so that keyboard or pad navigation has a place to start from.
            GameObject* toSelect = EventSystem_get_currentSelectedGameObject(self->m_EventSystem);
            if (toSelect == nullptr)
                toSelect = EventSystem_get_firstSelectedGameObject(self->m_EventSystem);
            EventSystem_SetSelectedGameObject(self->m_EventSystem, toSelect, BaseInputModule_GetBaseEventData(self));
        }

        // Registered as DeactivateModule of both concrete modules, so hover and selection do not
        // outlive the module that produced them.
        void DeactivateAndClear(PointerInputModule* self) { PointerInputModule_ClearSelection(self); }

        bool SendUpdateEventToSelectedObject(StandaloneInputModule* self)
        {
            // Gives the selected object a chance to act each frame before navigation does. The
            // result tells whether it used the event; StandaloneProcess then sends no move or
            // submit in that frame.
            GameObject* selected = EventSystem_get_currentSelectedGameObject(self->m_EventSystem);
            if (selected == nullptr)
                return false;
            BaseEventData* data = BaseInputModule_GetBaseEventData(self);
            (void)ExecuteEvents_Execute(selected, data, EventTriggerType::UpdateSelected);
            return data->m_Used;
        }

        // Raw axes can still be small in the frame a key goes down. In that frame a value with a
        // sign is raised to full strength: 0.05 becomes 1, which passes the 0.6 dead zone at once.
        // A value of exactly 0 stays 0.
        Vector2 GetRawMoveVector(StandaloneInputModule* self)
        {
            BaseInput* input = BaseInputModule_get_input(self);
            Vector2 move{BaseInput_GetAxisRaw(input, self->m_HorizontalAxis), BaseInput_GetAxisRaw(input, self->m_VerticalAxis)};
            if (BaseInput_GetButtonDown(input, self->m_HorizontalAxis))
            {
                if (move.x < 0)
                    move.x = -1.0f;
                if (move.x > 0)
                    move.x = 1.0f;
            }
            if (BaseInput_GetButtonDown(input, self->m_VerticalAxis))
            {
                if (move.y < 0)
                    move.y = -1.0f;
                if (move.y > 0)
                    move.y = 1.0f;
            }
            return move;
        }

        // Sends a Move event and limits how often it repeats while a direction is held. A new
        // press passes at once, the second move waits for m_RepeatDelay, and later ones come at
        // m_InputActionsPerSecond.
        bool SendMoveEventToSelectedObject(StandaloneInputModule* self)
        {
            const float time = Time_get_unscaledTime();
            const Vector2 movement = GetRawMoveVector(self);
            if (DeadZero(movement.x) && DeadZero(movement.y))
            {
                // Letting go of the axes ends the series, so the next push is treated as a first
                // move again.
                self->m_ConsecutiveMoveCount = 0;
                return false;
            }
            BaseInput* input = BaseInputModule_get_input(self);
            bool allow = BaseInput_GetButtonDown(input, self->m_HorizontalAxis);
            allow |= BaseInput_GetButtonDown(input, self->m_VerticalAxis);
            // Positive when the new and the last sent direction are less than 90 degrees apart.
            // Before the first move the last vector is zero, the product is 0, and the directions
            // do not count as similar.
            const bool similarDir = Vector2_Dot(movement, self->m_LastMoveVector) > 0.0f;
            if (!allow)
            {
                // With the constructor's values, a key held from time 0 moves at 0, then after 0.5
                // seconds, then about every 0.1 seconds. If a stick flips direction without a
                // button press, it waits only the short interval.
                if (similarDir && self->m_ConsecutiveMoveCount == 1)
                    allow = time > self->m_PrevActionTime + self->m_RepeatDelay;
                else
                    allow = time > self->m_PrevActionTime + 1.0f / self->m_InputActionsPerSecond;
            }
            if (!allow)
                return false;
            // A vector shorter than 0.6 gives None. No event is sent then, and the time and
            // direction of the last move are left alone.
            AxisEventData* axisEventData = BaseInputModule_GetAxisEventData(self, movement.x, movement.y, 0.6f);
            if (axisEventData->moveDir != MoveDirection::None)
            {
                (void)ExecuteEvents_Execute(EventSystem_get_currentSelectedGameObject(self->m_EventSystem), axisEventData, EventTriggerType::Move);
                // After a turn the count goes to 0 and then straight to 1, so the longer delay
                // applies again before the new direction repeats.
                if (!similarDir)
                    self->m_ConsecutiveMoveCount = 0;
                ++self->m_ConsecutiveMoveCount;
                // Time and direction are stored only for moves that were really sent; both the
                // rate limit and the similarity test measure from them.
                self->m_PrevActionTime = time;
                self->m_LastMoveVector = movement;
            }
            else
                self->m_ConsecutiveMoveCount = 0;
            return axisEventData->m_Used;
        }

        bool SendSubmitEventToSelectedObject(StandaloneInputModule* self)
        {
            GameObject* selected = EventSystem_get_currentSelectedGameObject(self->m_EventSystem);
            if (selected == nullptr)
                return false;
            // Submit and Cancel share this record. If both buttons go down in one frame, both
            // events are sent, and the result is true if either was used.
            BaseEventData* data = BaseInputModule_GetBaseEventData(self);
            BaseInput* input = BaseInputModule_get_input(self);
            if (BaseInput_GetButtonDown(input, self->m_SubmitButton))
                (void)ExecuteEvents_Execute(selected, data, EventTriggerType::Submit);
            if (BaseInput_GetButtonDown(input, self->m_CancelButton))
                (void)ExecuteEvents_Execute(selected, data, EventTriggerType::Cancel);
            return data->m_Used;
        }

        // Whether there were touches.
        bool ProcessTouchEvents(PointerInputModule* self, PointerEventData*& inputPointerEvent)
        {
            // Runs press, move and drag for each direct touch. The reference parameter keeps the
            // latest pressed or released pointer, which the update step needs to end a drag when
            // focus is lost.
            BaseInput* input = BaseInputModule_get_input(self);
            for (int32_t i = 0; i < BaseInput_get_touchCount(input); ++i)
            {
                Touch touch = BaseInput_GetTouch(input, i);
                if (touch.m_Type == kIndirectTouch)
                    continue;
                bool pressed = false;
                bool released = false;
                PointerEventData* pointer = PointerInputModule_GetTouchPointerEventData(self, touch, pressed, released);
                InputModule_ProcessTouchPress(self, pointer, pressed, released, inputPointerEvent);
                // A finger that is still down moves and drags after its press. A lifted one loses
                // its record, so a later touch with the same finger id starts a new record and
                // counts as a press.
                if (!released)
                {
                    PointerInputModule_ProcessMove(self, pointer);
                    PointerInputModule_ProcessDrag(self, pointer);
                }
                else
                    PointerInputModule_RemovePointerData(self, pointer);
            }
            // Indirect touches are counted here although the loop skips them, so they also keep
            // StandaloneProcess from handling the mouse in that frame.
            return BaseInput_get_touchCount(input) > 0;
        }

        void ProcessMousePress(StandaloneInputModule* self, MouseButtonEventData* data)
        {
            PointerEventData* pointerEvent = data->buttonData;
            // Read once, before any handler runs, so press and release in the same frame work on
            // the same object.
            GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
            if (MouseButtonEventData_PressedThisFrame(data))
            {
                // Hover is left to ProcessMove, which ProcessMouseEvent calls after the left
                // press. The two conditions are independent, so a click that falls within one
                // frame runs both halves.
                PressHalf(self, pointerEvent, currentOverGo, false);
                self->m_InputPointerEvent = pointerEvent;
            }
            if (MouseButtonEventData_ReleasedThisFrame(data))
            {
                ReleaseHalf(pointerEvent, currentOverGo);
                // After a release over an object other than the hovered one, hover is rebuilt. The
                // null target sends exit to the whole old chain, and the second call then enters
                // the new chain from scratch.
                if (!Same(currentOverGo, pointerEvent->pointerEnter))
                {
                    BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, nullptr);
                    BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, currentOverGo);
                }
                self->m_InputPointerEvent = pointerEvent;
            }
        }

        // Returns the stored record of the button; GetButtonState adds an entry if the button has
        // none yet.
        MouseButtonEventData* ButtonData(MouseState* state, InputButton button) { return MouseState_GetButtonState(state, button)->m_EventData; }

        void ProcessMouseEvent(StandaloneInputModule* self, int32_t id)
        {
            MouseState* mouseData = PointerInputModule_GetMousePointerEventData(self, id);
            MouseButtonEventData* left = ButtonData(mouseData, InputButton::Left);
            // Stored before the press handlers run, so GetCurrentFocusedGameObject reports what
            // the raycast found even if a handler then moves or hides the object.
            self->m_CurrentFocusedGameObject = left->buttonData->pointerCurrentRaycast.m_GameObject;
            ProcessMousePress(self, left);
            // Only the left record is moved. The three buttons share one position, and moving each
            // record would send the same enter and exit events three times.
            PointerInputModule_ProcessMove(self, left->buttonData);
            PointerInputModule_ProcessDrag(self, left->buttonData);
            MouseButtonEventData* right = ButtonData(mouseData, InputButton::Right);
            ProcessMousePress(self, right);
            PointerInputModule_ProcessDrag(self, right->buttonData);
            MouseButtonEventData* middle = ButtonData(mouseData, InputButton::Middle);
            ProcessMousePress(self, middle);
            PointerInputModule_ProcessDrag(self, middle->buttonData);
            // Scrolling is sent only when the wheel turned. The handler is searched upward from
            // the object under the pointer, so a wheel turn over a list item can reach the list
            // that contains it.
            if (!DeadZero(SquaredLength(left->buttonData->scrollDelta)))
            {
                GameObject* scrollHandler = ExecuteEvents_GetEventHandler(left->buttonData->pointerCurrentRaycast.m_GameObject, EventTriggerType::Scroll);
                (void)ExecuteEvents_ExecuteHierarchy(scrollHandler, left->buttonData, EventTriggerType::Scroll);
            }
        }

        // The frame's order: update the selected object, then move, then submit, then pointers.
        // Each navigation step runs only if nothing before it used its event; pointers are handled
        // in any case.
        void StandaloneProcess(StandaloneInputModule* self)
        {
            if (Unfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus())
                return;
            bool usedEvent = SendUpdateEventToSelectedObject(self);
            if (EventSystem_get_sendNavigationEvents(self->m_EventSystem))
            {
                if (!usedEvent)
                    usedEvent |= SendMoveEventToSelectedObject(self);
                if (!usedEvent)
                    (void)SendSubmitEventToSelectedObject(self);
            }
            // The mouse is read only in frames without touches. A platform that also reports a
            // touch as mouse input would otherwise have the same press handled twice.
            if (!ProcessTouchEvents(self, self->m_InputPointerEvent) && BaseInput_get_mousePresent(BaseInputModule_get_input(self)))
                ProcessMouseEvent(self, 0);
        }

        GameObject* CurrentFocused(StandaloneInputModule* self) { return self->m_CurrentFocusedGameObject; }
        enum class StandaloneInputMode : int32_t
        {
            Mouse = 0,
            Buttons = 1,
        };
        // The mode is a constant and does not follow the input in use. Both the property and its
        // enum are declared obsolete below.
        StandaloneInputMode InputModeAlwaysMouse(StandaloneInputModule*) { return StandaloneInputMode::Mouse; }

// Makes a plain getter and setter for one field. VELTO_MODULE_ACCESSORS puts the same function
// names together when it registers them, so a property's name has to match in both lists.
#define VELTO_MODULE_PROPERTY(Module, Type, name, field)                                   \
    Type Module##_get_##name(Module* self) { return self->field; }                        \
    void Module##_set_##name(Module* self, Type value) { self->field = value; }
        VELTO_MODULE_PROPERTY(StandaloneInputModule, managed::String*, horizontalAxis, m_HorizontalAxis)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, managed::String*, verticalAxis, m_VerticalAxis)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, managed::String*, submitButton, m_SubmitButton)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, managed::String*, cancelButton, m_CancelButton)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, float, inputActionsPerSecond, m_InputActionsPerSecond)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, float, repeatDelay, m_RepeatDelay)
        VELTO_MODULE_PROPERTY(StandaloneInputModule, bool, forceModuleActive, m_ForceModuleActive)
        VELTO_MODULE_PROPERTY(TouchInputModule, bool, forceModuleActive, m_ForceModuleActive)
#undef VELTO_MODULE_PROPERTY

        // ---- TouchInputModule ----
        bool UseFakeInput(TouchInputModule* self) { return !BaseInput_get_touchSupported(BaseInputModule_get_input(self)); }

        // Unlike the standalone module, this one ends a drag on any platform when focus is lost,
        // and it goes on sampling the mouse position.
        void TouchUpdateModule(TouchInputModule* self)
        {
            if (Unfocused(self))
                EndDragOnLostFocus(self->m_InputPointerEvent);
            self->m_LastMousePosition = self->m_MousePosition;
            self->m_MousePosition = BaseInput_get_mousePosition(BaseInputModule_get_input(self));
        }

        bool TouchIsSupported(TouchInputModule* self) { return self->m_ForceModuleActive || BaseInput_get_touchSupported(BaseInputModule_get_input(self)); }

        // With real touch, a finger has to be down. Without it, the mouse takes over that role,
        // and a left press or any movement since the last sample is enough.
        bool TouchShouldActivate(TouchInputModule* self)
        {
            if (!BaseInputModule_BaseShouldActivateModule(self))
                return false;
            if (self->m_ForceModuleActive)
                return true;
            BaseInput* input = BaseInputModule_get_input(self);
            if (UseFakeInput(self))
                return BaseInput_GetMouseButtonDown(input, 0) ||
                       SquaredLength(Vector2_op_Subtraction(self->m_MousePosition, self->m_LastMousePosition)) > 0.0f;
            return BaseInput_get_touchCount(input) > 0;
        }

        void FakeTouches(TouchInputModule* self)
        {
            // Treats the left mouse button as a single finger and sends it through the same press
            // code as real touches.
            MouseState* mouseData = PointerInputModule_GetMousePointerEventData(self, 0);
            MouseButtonEventData* left = ButtonData(mouseData, InputButton::Left);
            // A new touch starts with a zero delta in GetTouchPointerEventData, so a mouse press
            // gets one too.
            if (MouseButtonEventData_PressedThisFrame(left))
                left->buttonData->delta = Vector2{0, 0};
            InputModule_ProcessTouchPress(self, left->buttonData, MouseButtonEventData_PressedThisFrame(left),
                                          MouseButtonEventData_ReleasedThisFrame(left), self->m_InputPointerEvent);
            // A finger has no position while it is lifted, so the mouse moves and drags only while
            // its button is held. There is no hover between presses.
            if (BaseInput_GetMouseButton(BaseInputModule_get_input(self), 0))
            {
                PointerInputModule_ProcessMove(self, left->buttonData);
                PointerInputModule_ProcessDrag(self, left->buttonData);
            }
        }

        void TouchProcess(TouchInputModule* self)
        {
            if (UseFakeInput(self))
                FakeTouches(self);
            else
                (void)ProcessTouchEvents(self, self->m_InputPointerEvent);
        }

        managed::String* TouchModuleToString(TouchInputModule* self)
        {
            // Says which source is in use, then adds the left mouse record when faking, if there
            // is one, or otherwise every pointer record with its id.
            std::string text = UseFakeInput(self) ? "Input: Faked" : "Input: Touch";
            text += "\n";
            if (UseFakeInput(self))
            {
                PointerEventData* left = PointerInputModule_GetLastPointerEventData(self, kMouseLeftId);
                if (left != nullptr)
                {
                    char* record = managed::StringToUtf8(PointerEventData_ToString(left));
                    text += record;
                    managed::FreeText(record);
                }
            }
            else
            {
                ForEachPointer(self, [&](int32_t id, PointerEventData* data) {
                    // Here a null record is printed as its id with empty text, whereas
                    // PointerModuleToString leaves it out.
                    char* record = managed::StringToUtf8(data != nullptr ? PointerEventData_ToString(data) : managed::StringEmpty());
                    text += std::to_string(id) + "\n" + record + "\n";
                    managed::FreeText(record);
                });
            }
            return managed::StringNew(text.c_str());
        }

        void ModuleConstruct(BaseInputModule* self) { BaseInputModule_ctor(self); }
        void PointerConstruct(PointerInputModule* self) { PointerInputModule_ctor(self); }
        void MouseStateConstruct(MouseState* self)
        {
            // PointerInputModule_ctor calls this by hand after ObjectNew. GetButtonState reads the
            // list without a null check, so a MouseState cannot be used before this has run.
            self->m_TrackedButtons = static_cast<managed::ListObject*>(managed::ObjectNew(g_ButtonStateList));
        }
        InputButton ButtonGet(ButtonState* self) { return self->m_Button; }
        void ButtonSet(ButtonState* self, InputButton value) { self->m_Button = value; }
        MouseButtonEventData* ButtonDataGet(ButtonState* self) { return self->m_EventData; }
        void ButtonDataSet(ButtonState* self, MouseButtonEventData* value) { self->m_EventData = value; }
        void PointerBaseHookEnable(BaseInputModule* self) { BaseInputModule_OnEnable(self); }
        void PointerBaseHookDisable(BaseInputModule* self) { BaseInputModule_OnDisable(self); }
    }

    // ---- BaseInput ----

    bool BaseInput_get_mousePresent(BaseInput* self) { return CallVirtual<bool>(g_Input.mousePresent, self); }
    bool BaseInput_GetMouseButtonDown(BaseInput* self, int32_t button) { return CallVirtual<bool>(g_Input.mouseButtonDown, self, button); }
    bool BaseInput_GetMouseButtonUp(BaseInput* self, int32_t button) { return CallVirtual<bool>(g_Input.mouseButtonUp, self, button); }
    bool BaseInput_GetMouseButton(BaseInput* self, int32_t button) { return CallVirtual<bool>(g_Input.mouseButton, self, button); }
    Vector2 BaseInput_get_mousePosition(BaseInput* self) { return CallVirtual<Vector2>(g_Input.mousePosition, self); }
    Vector2 BaseInput_get_mouseScrollDelta(BaseInput* self) { return CallVirtual<Vector2>(g_Input.mouseScrollDelta, self); }
    bool BaseInput_get_touchSupported(BaseInput* self) { return CallVirtual<bool>(g_Input.touchSupported, self); }
    int32_t BaseInput_get_touchCount(BaseInput* self) { return CallVirtual<int32_t>(g_Input.touchCount, self); }
    Touch BaseInput_GetTouch(BaseInput* self, int32_t index) { return CallVirtual<Touch>(g_Input.getTouch, self, index); }
    float BaseInput_GetAxisRaw(BaseInput* self, managed::String* axisName) { return CallVirtual<float>(g_Input.axisRaw, self, axisName); }
    bool BaseInput_GetButtonDown(BaseInput* self, managed::String* buttonName) { return CallVirtual<bool>(g_Input.buttonDown, self, buttonName); }

    // ---- BaseInputModule ----

    void BaseInputModule_ctor(BaseInputModule* self)
    {
        // RaycastInto uses this list without checking it, so every derived constructor has to
        // reach this one.
        self->m_RaycastResultCache = static_cast<managed::ListObject*>(managed::ObjectNew(RaycastResultListClass()));
    }

    void BaseInputModule_Process(BaseInputModule* self) { CallVirtual<void>(g_Module.process, self); }
    AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone)
    {
        return CallVirtual<AxisEventData*>(g_Module.axisEventData, self, x, y, moveDeadZone);
    }
    BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self) { return CallVirtual<BaseEventData*>(g_Module.baseEventData, self); }
    bool BaseInputModule_IsPointerOverGameObject(BaseInputModule* self, int32_t pointerId)
    {
        return CallVirtual<bool>(g_Module.isPointerOver, self, pointerId);
    }
    bool BaseInputModule_ShouldActivateModule(BaseInputModule* self) { return CallVirtual<bool>(g_Module.shouldActivate, self); }
    void BaseInputModule_DeactivateModule(BaseInputModule* self) { CallVirtual<void>(g_Module.deactivate, self); }
    void BaseInputModule_ActivateModule(BaseInputModule* self) { CallVirtual<void>(g_Module.activate, self); }
    void BaseInputModule_UpdateModule(BaseInputModule* self) { CallVirtual<void>(g_Module.update, self); }
    bool BaseInputModule_IsModuleSupported(BaseInputModule* self) { return CallVirtual<bool>(g_Module.isSupported, self); }

    bool BaseInputModule_BaseShouldActivateModule(BaseInputModule* self)
    {
        // The base check is also available without a virtual call. Overrides of
        // ShouldActivateModule use it; going through the dispatching wrapper would lead them back
        // to themselves.
        return Behaviour_get_enabled(self) && GameObject_get_activeInHierarchy(Component_get_gameObject(self));
    }

    void BaseInputModule_OnEnable(BaseInputModule* self)
    {
        UIBehaviour_Hook(self);
        // The event system has to be on the same game object. Most module code uses m_EventSystem
        // directly, so it depends on the module having been enabled once.
        self->m_EventSystem = Component_GetComponent<EventSystem>(self);
        RequireReceiver(self->m_EventSystem);
        EventSystem_UpdateModules(self->m_EventSystem);
    }

    void BaseInputModule_OnDisable(BaseInputModule* self)
    {
        // The order mirrors OnEnable, with the base hook last. The event system is told in both
        // cases, so its module list can follow the change.
        RequireReceiver(self->m_EventSystem);
        EventSystem_UpdateModules(self->m_EventSystem);
        UIBehaviour_Hook(self);
    }

    // Picks the input source: a live override first, then the cached default, then a BaseInput
    // component on the same object, and last a new component. Reading this property can therefore
    // add a component to the game object.
    BaseInput* BaseInputModule_get_input(BaseInputModule* self)
    {
        if (Alive(self->m_InputOverride))
            return self->m_InputOverride;
        // The search is repeated only when the cached component is missing or has been destroyed.
        if (!Alive(self->m_DefaultInput))
        {
            managed::Class* baseInput = managed::ClassOf<BaseInput>();
            managed::Array* inputs = Component_GetComponents<BaseInput>(self);
            const size_t count = inputs != nullptr ? managed::ArrayGetLength(inputs) : 0;
            for (size_t i = 0; i < count; ++i)
            {
                auto* candidate = static_cast<BaseInput*>(managed::ArrayGetRef(inputs, i));
                // A derived input source is not taken.
                if (Alive(candidate) && managed::ObjectGetClass(candidate) == baseInput)
                {
                    self->m_DefaultInput = candidate;
                    break;
                }
            }
            // No component of exactly the base class was found. The new one is cached, so it is
            // added once and not on each read.
            if (!Alive(self->m_DefaultInput))
                self->m_DefaultInput = GameObject_AddComponent<BaseInput>(Component_get_gameObject(self));
        }
        return self->m_DefaultInput;
    }

    EventSystem* BaseInputModule_get_eventSystem(BaseInputModule* self) { return self->m_EventSystem; }

    RaycastResult BaseInputModule_FindFirstRaycast(managed::ListObject* candidates)
    {
        // Takes the first entry whose object is still alive, so the order of the list decides what
        // is on top. The list itself is not changed.
        for (int32_t i = 0; i < candidates->m_Size; ++i)
        {
            const RaycastResult& candidate = candidates->m_Items->Elements<RaycastResult>()[i];
            if (Alive(candidate.m_GameObject))
                return candidate;
        }
        // An empty result has no game object, and callers read that as the pointer being over
        // nothing.
        return RaycastResult{};
    }

    MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y, 0.6f); }

    MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone)
    {
        // Compares squares. With a dead zone of 0.6, (0.5, 0.3) gives 0.34 against 0.36 and is
        // None, while (0.5, 0.4) gives 0.41 and is Right.
        if (x * x + y * y < deadZone * deadZone)
            return MoveDirection::None;
        // The larger axis wins. On an exact tie the comparison is false and the vertical direction
        // is taken, so (-0.7, 0.7) is Up.
        if (std::fabs(x) > std::fabs(y))
            return x > 0 ? MoveDirection::Right : MoveDirection::Left;
        return y > 0 ? MoveDirection::Up : MoveDirection::Down;
    }

    // For each ancestor of the first object, starting with the object itself, all ancestors of the
    // second are tried. The first match is thus the deepest shared one. If one object contains the
    // other, the container is returned; separate hierarchies give null.
    GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2)
    {
        if (!Alive(g1) || !Alive(g2))
            return nullptr;
        for (Transform* t1 = GameObject_get_transform(g1); t1 != nullptr; t1 = Transform_get_parent(t1))
            for (Transform* t2 = GameObject_get_transform(g2); t2 != nullptr; t2 = Transform_get_parent(t2))
                if (Same(t1, t2))
                    return Component_get_gameObject(t1);
        return nullptr;
    }

    void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule* self, PointerEventData* currentPointerData, GameObject* newEnterTarget)
    {
        (void)self;
        // Moves the hover from the old target to the new one along the hierarchy. Going from
        // button A to button B in one panel sends exit to A and enter to B; the panel, as common
        // root, gets neither, because the pointer never left it.
        managed::ListObject* hovered = currentPointerData->hovered;
        // Without a live target on both sides there is no path to compare, for instance when the
        // hovered object was destroyed. The hovered list still knows which objects were entered,
        // so each of them gets its exit from there.
        if (!Alive(newEnterTarget) || !Alive(currentPointerData->pointerEnter))
        {
            for (int32_t i = 0; i < hovered->m_Size; ++i)
                (void)ExecuteEvents_Execute(ListItem<GameObject*>(hovered, i), currentPointerData, EventTriggerType::PointerExit);
            managed::ListClearRaw(hovered);
            // With no new target the work is done. Otherwise the list is now empty and the code
            // goes on to enter the new chain.
            if (!Alive(newEnterTarget))
            {
                currentPointerData->pointerEnter = newEnterTarget;
                return;
            }
        }
        // The usual case of a pointer staying on one object: nothing is sent.
        if (Same(currentPointerData->pointerEnter, newEnterTarget) && Alive(newEnterTarget))
            return;
        GameObject* commonRoot = BaseInputModule_FindCommonRoot(currentPointerData->pointerEnter, newEnterTarget);
        if (Alive(currentPointerData->pointerEnter))
        {
            // With no common root, stop is null and the exits run all the way up to the top of the
            // old hierarchy.
            Transform* stop = Alive(commonRoot) ? GameObject_get_transform(commonRoot) : nullptr;
            for (Transform* t = GameObject_get_transform(currentPointerData->pointerEnter); t != nullptr; t = Transform_get_parent(t))
            {
                if (stop != nullptr && Same(stop, t))
                    break;
                GameObject* go = Component_get_gameObject(t);
                (void)ExecuteEvents_Execute(go, currentPointerData, EventTriggerType::PointerExit);
                // Takes the object off the list of entered ones, so a later full exit does not
                // send it a second PointerExit.
                for (int32_t i = 0; i < hovered->m_Size; ++i)
                    if (ListItem<GameObject*>(hovered, i) == go)
                    {
                        managed::ListRemoveAtRaw(hovered, i);
                        break;
                    }
            }
        }
        // Set after the exits and before the enters, so exit handlers still see the old object and
        // enter handlers see the new one.
        currentPointerData->pointerEnter = newEnterTarget;
        if (Alive(newEnterTarget))
        {
            // Enters run from the target upward and stop below the common root, whose ancestors
            // are already hovered. Each entered object is put on the list that a full exit works
            // from.
            for (Transform* t = GameObject_get_transform(newEnterTarget); t != nullptr; t = Transform_get_parent(t))
            {
                GameObject* go = Component_get_gameObject(t);
                if (Same(go, commonRoot))
                    break;
                (void)ExecuteEvents_Execute(go, currentPointerData, EventTriggerType::PointerEnter);
                managed::ListAddRaw(hovered, &go);
            }
        }
    }

    // ---- MouseState ----

    bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self)
    {
        // A press and release within one frame count as both, so this and ReleasedThisFrame can be
        // true together.
        return self->buttonState == FramePressState::Pressed || self->buttonState == FramePressState::PressedAndReleased;
    }
    bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self)
    {
        return self->buttonState == FramePressState::Released || self->buttonState == FramePressState::PressedAndReleased;
    }

    ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button)
    {
        // Looks for the button in a short list and adds an entry if there is none. A new entry
        // gets its event data at once, so SetButtonState can write to it without a check.
        managed::ListObject* tracked = self->m_TrackedButtons;
        for (int32_t i = 0; i < tracked->m_Size; ++i)
        {
            auto* state = ListItem<ButtonState*>(tracked, i);
            if (state->m_Button == button)
                return state;
        }
        auto* state = static_cast<ButtonState*>(managed::ObjectNew(managed::ClassOf<ButtonState>()));
        state->m_Button = button;
        state->m_EventData = static_cast<MouseButtonEventData*>(managed::ObjectNew(managed::ClassOf<MouseButtonEventData>()));
        managed::ListAddRaw(tracked, &state);
        return state;
    }

    void MouseState_SetButtonState(MouseState* self, InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
    {
        ButtonState* state = MouseState_GetButtonState(self, button);
        // The entry is reused from frame to frame and only its contents change, so a reference to
        // it shows the newest state.
        state->m_EventData->buttonState = stateForMouseButton;
        state->m_EventData->buttonData = data;
    }

    bool MouseState_AnyPressesThisFrame(MouseState* self)
    {
        for (int32_t i = 0; i < self->m_TrackedButtons->m_Size; ++i)
            if (MouseButtonEventData_PressedThisFrame(ListItem<ButtonState*>(self->m_TrackedButtons, i)->m_EventData))
                return true;
        return false;
    }

    bool MouseState_AnyReleasesThisFrame(MouseState* self)
    {
        for (int32_t i = 0; i < self->m_TrackedButtons->m_Size; ++i)
            if (MouseButtonEventData_ReleasedThisFrame(ListItem<ButtonState*>(self->m_TrackedButtons, i)->m_EventData))
                return true;
        return false;
    }

    // ---- PointerInputModule ----

    void PointerInputModule_ctor(PointerInputModule* self)
    {
        BaseInputModule_ctor(self);
        // Starts empty. Records are added by GetPointerData when a mouse button or finger is first
        // asked for.
        self->m_PointerData = managed::DictionaryNew(g_PointerDictionary, 0, nullptr);
        self->m_MouseState = static_cast<MouseState*>(managed::ObjectNew(managed::ClassOf<MouseState>()));
        MouseStateConstruct(self->m_MouseState);
    }

    bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create)
    {
        // Returns true only when a record was created, not when one was found. Without create, an
        // unknown id leaves data null and returns false, so callers have to look at data and not
        // at the result.
        const int32_t entry = managed::DictionaryFindRaw(self->m_PointerData, &id);
        if (entry >= 0)
        {
            data = self->m_PointerData->m_Values->Elements<PointerEventData*>()[entry];
            return false;
        }
        data = nullptr;
        if (!create)
            return false;
        // Callers use the true result to set the position, because a new record has had only its
        // id filled in here.
        data = PointerEventData_New(self->m_EventSystem);
        data->pointerId = id;
        managed::DictionaryAddRaw(self->m_PointerData, &id, &data);
        return true;
    }

    void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data)
    {
        (void)managed::DictionaryRemoveRaw(self->m_PointerData, &data->pointerId);
    }

    // Only looks the record up and returns null for an id that has none.
    PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id)
    {
        PointerEventData* data = nullptr;
        (void)PointerInputModule_GetPointerData(self, id, data, false);
        return data;
    }

    PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released)
    {
        PointerEventData* pointerData = nullptr;
        // Brings a finger's record up to date and reports through the two flags whether it was
        // pressed or lifted in this frame. Both can be true when a touch begins and ends between
        // two frames.
        const bool created = PointerInputModule_GetPointerData(self, input.m_FingerId, pointerData, true);
        AbstractEventData_Reset(pointerData);
        // A finger without a record counts as pressed even if its Began phase was never seen. It
        // then still gets a proper press before any move or release.
        pressed = created || input.m_Phase == kTouchPhaseBegan;
        released = input.m_Phase == kTouchPhaseCanceled || input.m_Phase == kTouchPhaseEnded;
        if (created)
            pointerData->position = input.m_Position;
        // Needs the position from the last frame, so it comes before the assignment below. A press
        // has no earlier position to compare with, so its delta is zero.
        pointerData->delta = pressed ? Vector2{0, 0} : Vector2_op_Subtraction(input.m_Position, pointerData->position);
        pointerData->position = input.m_Position;
        pointerData->button = InputButton::Left;
        // A canceled touch gets an empty hit. ReleaseHalf is then given no object under the
        // pointer, neither for a click nor for a drop.
        if (input.m_Phase == kTouchPhaseCanceled)
            pointerData->pointerCurrentRaycast = RaycastResult{};
        else
            RaycastInto(self, pointerData);
        return pointerData;
    }

    void PointerInputModule_CopyFromTo(PointerEventData* from, PointerEventData* to)
    {
        // Copies what belongs to the mouse as a whole: place, movement, scroll, hit and hover. The
        // press and drag fields are left out on purpose, since each button keeps its own.
        to->position = from->position;
        to->delta = from->delta;
        to->scrollDelta = from->scrollDelta;
        to->pointerCurrentRaycast = from->pointerCurrentRaycast;
        to->pointerEnter = from->pointerEnter;
    }

    FramePressState PointerInputModule_StateForMouseButton(PointerInputModule* self, int32_t buttonId)
    {
        // Held and idle both come out as NotChanged; only a change in this frame is reported. When
        // both changes fall in one frame, a state of its own keeps the click from being lost.
        BaseInput* input = BaseInputModule_get_input(self);
        const bool pressed = BaseInput_GetMouseButtonDown(input, buttonId);
        const bool released = BaseInput_GetMouseButtonUp(input, buttonId);
        if (pressed && released)
            return FramePressState::PressedAndReleased;
        if (pressed)
            return FramePressState::Pressed;
        if (released)
            return FramePressState::Released;
        return FramePressState::NotChanged;
    }

    bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
    {
        // With the threshold off, the first movement starts the drag. Otherwise, with a threshold
        // of 10, moving by (6, 8) gives 100 against 100 and starts it, as the limit itself is
        // included.
        if (!useDragThreshold)
            return true;
        return SquaredLength(Vector2_op_Subtraction(pressPos, currentPos)) >= threshold * threshold;
    }

    void PointerInputModule_ClearSelection(PointerInputModule* self)
    {
        BaseEventData* baseEventData = BaseInputModule_GetBaseEventData(self);
        // Every pointer leaves its objects before the records are dropped. After the clear,
        // nothing would remember which objects still wait for an exit event.
        ForEachPointer(self, [&](int32_t, PointerEventData* data) { BaseInputModule_HandlePointerExitAndEnter(self, data, nullptr); });
        managed::DictionaryClearRaw(self->m_PointerData);
        // Passes the shared base event data along, so that the object losing the selection
        // receives an event record.
        EventSystem_SetSelectedGameObject(self->m_EventSystem, nullptr, baseEventData);
    }

    void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent)
    {
        // Compares the object that would take the selection with the one that has it. A press on
        // empty space finds no handler and so deselects. Nothing new is selected here; that is
        // left to the handlers of the press.
        GameObject* selectHandler = ExecuteEvents_GetEventHandler(currentOverGo, EventTriggerType::Select);
        if (!Same(selectHandler, EventSystem_get_currentSelectedGameObject(self->m_EventSystem)))
            EventSystem_SetSelectedGameObject(self->m_EventSystem, nullptr, pointerEvent);
    }

    MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self, int32_t id)
    {
        return CallVirtual<MouseState*>(g_Module.mousePointerEventData, self, id);
    }
    void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent)
    {
        CallVirtual<void>(g_Module.processMove, self, pointerEvent);
    }
    void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent)
    {
        CallVirtual<void>(g_Module.processDrag, self, pointerEvent);
    }

    // ---- The concrete modules ----

    void InputModule_ProcessTouchPress(PointerInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released,
                                       PointerEventData*& inputPointerEvent)
    {
        // Both halves use the object found at the start, so a handler that moves things does not
        // change where the release lands.
        GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
        if (pressed)
        {
            // Passes true so that enter events are sent before PointerDown.
            PressHalf(self, pointerEvent, currentOverGo, true);
            inputPointerEvent = pointerEvent;
        }
        if (released)
        {
            // A lifted finger no longer points at anything, so PointerExit follows the release and
            // the hover target is cleared. The mouse path instead keeps its hover.
            ReleaseHalf(pointerEvent, currentOverGo);
            (void)ExecuteEvents_ExecuteHierarchy(pointerEvent->pointerEnter, pointerEvent, EventTriggerType::PointerExit);
            pointerEvent->pointerEnter = nullptr;
            inputPointerEvent = pointerEvent;
        }
    }

    void StandaloneInputModule_ctor(StandaloneInputModule* self)
    {
        PointerInputModule_ctor(self);
        // Default names of the axes and buttons asked for in the input system. They are serialized
        // fields, so a scene can set its own.
        self->m_HorizontalAxis = managed::StringNew("Horizontal");
        self->m_VerticalAxis = managed::StringNew("Vertical");
        self->m_SubmitButton = managed::StringNew("Submit");
        self->m_CancelButton = managed::StringNew("Cancel");
        // Moves per second while a direction is held. It is the divisor of the repeat interval, so
        // 10 gives 0.1 seconds.
        self->m_InputActionsPerSecond = 10.0f;
        // Seconds between the first and the second move of a held direction.
        self->m_RepeatDelay = 0.5f;
        self->m_ForceModuleActive = false;
    }

    bool StandaloneInputModule_ShouldIgnoreEventsOnNoFocus()
    {
        // On the three listed system families an unfocused standalone module stays idle. With
        // another value it goes on updating and processing without focus.
        const int32_t family = SystemInfo_get_operatingSystemFamily();
        return family == 1 || family == 2 || family == 3;
    }

    void TouchInputModule_ctor(TouchInputModule* self)
    {
        PointerInputModule_ctor(self);
        self->m_ForceModuleActive = false;
    }
}

void DeclareUIInputModuleClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    // Each class names its parent's handle, so a base has to be declared before the classes that
    // derive from it. Members follow in a second pass, when all types they mention exist.
    DeclareClass<BaseInput>(image, ns, "BaseInput", ClassOf<UIBehaviour>());
    auto module = DeclareClass<BaseInputModule>(image, ns, "BaseInputModule", ClassOf<UIBehaviour>(), kClassPublic | kClassAbstract);
    auto pointer = DeclareClass<PointerInputModule>(image, ns, "PointerInputModule", module.Get(), kClassPublic | kClassAbstract);
    // The last argument nests these three record types inside PointerInputModule; their parent
    // class is left at null.
    DeclareClass<MouseButtonEventData>(image, ns, "MouseButtonEventData", nullptr, kClassPublic, pointer.Get());
    DeclareClass<ButtonState>(image, ns, "ButtonState", nullptr, kClassPublic, pointer.Get());
    DeclareClass<MouseState>(image, ns, "MouseState", nullptr, kClassPublic, pointer.Get());
    DeclareClass<StandaloneInputModule>(image, ns, "StandaloneInputModule", pointer.Get());
    DeclareClass<TouchInputModule>(image, ns, "TouchInputModule", pointer.Get());
}

void DeclareUIInputModuleMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* obsolete = GetCoreClass("System", "ObsoleteAttribute");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* pointerData = ClassOf<PointerEventData>();
    // The map's key and value types, in the order the dictionary takes its type parameters.
    Class* pair[] = {int32, pointerData};
    g_PointerDictionary = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), pair, 2);
    Class* buttonState = ClassOf<ButtonState>();
    // Both inflated classes are needed below as field types, so they are made before the builders
    // run.
    g_ButtonStateList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &buttonState, 1);

    // ---- BaseInput ----
    ClassBuilder<BaseInput> input(ClassOf<BaseInput>());
    // The input method virtuals are declared for managed callers. Their handles are not kept, as
    // nothing here calls them.
    DeclareVirtual<&InputCompositionString>(input, "get_compositionString");
    DeclareVirtual<&InputImeMode>(input, "get_imeCompositionMode");
    DeclareVirtual<&InputSetImeMode>(input, "set_imeCompositionMode");
    DeclareVirtual<&InputCompositionCursor>(input, "get_compositionCursorPos");
    DeclareVirtual<&InputSetCompositionCursor>(input, "set_compositionCursorPos");
    // From here the returned handle is stored, because the wrappers above dispatch through it.
    g_Input.mousePresent = DeclareVirtual<&InputMousePresent>(input, "get_mousePresent").Get();
    g_Input.mouseButtonDown = DeclareVirtual<&InputMouseButtonDown>(input, "GetMouseButtonDown").Get();
    g_Input.mouseButtonUp = DeclareVirtual<&InputMouseButtonUp>(input, "GetMouseButtonUp").Get();
    g_Input.mouseButton = DeclareVirtual<&InputMouseButton>(input, "GetMouseButton").Get();
    g_Input.mousePosition = DeclareVirtual<&InputMousePosition>(input, "get_mousePosition").Get();
    g_Input.mouseScrollDelta = DeclareVirtual<&InputMouseScrollDelta>(input, "get_mouseScrollDelta").Get();
    g_Input.touchSupported = DeclareVirtual<&InputTouchSupported>(input, "get_touchSupported").Get();
    g_Input.touchCount = DeclareVirtual<&InputTouchCount>(input, "get_touchCount").Get();
    g_Input.getTouch = DeclareVirtual<&InputGetTouch>(input, "GetTouch").Get();
    g_Input.axisRaw = DeclareVirtual<&InputAxisRaw>(input, "GetAxisRaw").Get();
    g_Input.buttonDown = DeclareVirtual<&InputButtonDown>(input, "GetButtonDown").Get();

    // ---- BaseInputModule ----
    ClassBuilder<BaseInputModule> module(ClassOf<BaseInputModule>());
    // The module fields are marked as not serialized: they are run-time state, rebuilt by the
    // constructor, OnEnable or first use.
    module.FieldOf("m_RaycastResultCache", &BaseInputModule::m_RaycastResultCache, TypeRef{RaycastResultListClass()}, kFieldPrivate | kFieldNotSerialized);
    module.Field("m_AxisEventData", &BaseInputModule::m_AxisEventData, kFieldPrivate | kFieldNotSerialized);
    module.Field("m_EventSystem", &BaseInputModule::m_EventSystem, kFieldPrivate | kFieldNotSerialized);
    module.Field("m_BaseEventData", &BaseInputModule::m_BaseEventData, kFieldPrivate | kFieldNotSerialized);
    module.Field("m_InputOverride", &BaseInputModule::m_InputOverride, kFieldPrivate | kFieldNotSerialized);
    module.Field("m_DefaultInput", &BaseInputModule::m_DefaultInput, kFieldPrivate | kFieldNotSerialized);
    module.InstanceMethod<&ModuleConstruct>(".ctor");
    TypeRef voidType{GetCoreClass("System", "Void")};
    // There is no default body to bind, so the signature is given by hand.
    g_Module.process = module.AbstractMethod("Process", {}, voidType).Get();
    g_Module.axisEventData = DeclareVirtual<&AxisEventDataOwn>(module, "GetAxisEventData").Get();
    g_Module.baseEventData = DeclareVirtual<&BaseEventDataOwn>(module, "GetBaseEventData").Get();
    g_Module.isPointerOver = DeclareVirtual<&NotOverAnything>(module, "IsPointerOverGameObject").Get();
    // Binds the function that does the check, not the wrapper. Binding the wrapper would make the
    // virtual call itself without end.
    g_Module.shouldActivate = DeclareVirtual<&BaseInputModule_BaseShouldActivateModule>(module, "ShouldActivateModule").Get();
    g_Module.deactivate = DeclareVirtual<&Nothing>(module, "DeactivateModule").Get();
    g_Module.activate = DeclareVirtual<&Nothing>(module, "ActivateModule").Get();
    g_Module.update = DeclareVirtual<&Nothing>(module, "UpdateModule").Get();
    g_Module.isSupported = DeclareVirtual<&Supported>(module, "IsModuleSupported").Get();
    DeclareVirtual<&PointerBaseHookEnable>(module, "OnEnable");
    DeclareVirtual<&PointerBaseHookDisable>(module, "OnDisable");
    module.InstanceMethod<&BaseInputModule_get_input>("get_input");
    module.InstanceMethod<&GetInputOverride>("get_inputOverride");
    module.InstanceMethod<&SetInputOverride>("set_inputOverride");
    module.InstanceMethod<&BaseInputModule_get_eventSystem>("get_eventSystem");
    // The thunk takes a plain object, so the parameter's list type has to be stated here.
    module.Method<&FindFirstRaycastThunk>("FindFirstRaycast").Param(0, RaycastResultListClass());
    // Two managed overloads with one name, told apart by their number of parameters.
    module.Method<&DetermineTwo>("DetermineMoveDirection");
    module.Method<&DetermineThree>("DetermineMoveDirection");
    module.Method<&BaseInputModule_FindCommonRoot>("FindCommonRoot");
    module.InstanceMethod<&BaseInputModule_HandlePointerExitAndEnter>("HandlePointerExitAndEnter");

    // ---- PointerInputModule and its nested records ----
    ClassBuilder<MouseButtonEventData> buttonData(ClassOf<MouseButtonEventData>());
    buttonData.Field("buttonState", &MouseButtonEventData::buttonState);
    buttonData.Field("buttonData", &MouseButtonEventData::buttonData);
    buttonData.InstanceMethod<&MouseButtonEventData_PressedThisFrame>("PressedThisFrame");
    buttonData.InstanceMethod<&MouseButtonEventData_ReleasedThisFrame>("ReleasedThisFrame");
    ClassBuilder<ButtonState> button(buttonState);
    button.Field("m_Button", &ButtonState::m_Button, kFieldPrivate);
    button.Field("m_EventData", &ButtonState::m_EventData, kFieldPrivate);
    button.InstanceMethod<&ButtonGet>("get_button");
    button.InstanceMethod<&ButtonSet>("set_button");
    button.InstanceMethod<&ButtonDataGet>("get_eventData");
    button.InstanceMethod<&ButtonDataSet>("set_eventData");
    ClassBuilder<MouseState> mouse(ClassOf<MouseState>());
    // The field type is the inflated list class, which its C++ type does not tell the builder.
    mouse.FieldOf("m_TrackedButtons", &MouseState::m_TrackedButtons, TypeRef{g_ButtonStateList}, kFieldPrivate);
    mouse.InstanceMethod<&MouseStateConstruct>(".ctor");
    mouse.InstanceMethod<&MouseState_GetButtonState>("GetButtonState");
    mouse.InstanceMethod<&MouseState_SetButtonState>("SetButtonState");
    mouse.InstanceMethod<&MouseState_AnyPressesThisFrame>("AnyPressesThisFrame");
    mouse.InstanceMethod<&MouseState_AnyReleasesThisFrame>("AnyReleasesThisFrame");

    ClassBuilder<PointerInputModule> pointer(ClassOf<PointerInputModule>());
    pointer.FieldOf("m_PointerData", &PointerInputModule::m_PointerData, TypeRef{g_PointerDictionary}, kFieldFamily | kFieldNotSerialized);
    pointer.Field("m_MouseState", &PointerInputModule::m_MouseState, kFieldPrivate | kFieldNotSerialized);
    pointer.InstanceMethod<&PointerConstruct>(".ctor");
    DeclareVirtual<&MousePointerEventDataDefault>(pointer, "GetMousePointerEventData");
    // Same name as the line above but with an id parameter. This is the handle used by
    // GetMousePointerEventData and therefore the version to override.
    g_Module.mousePointerEventData = DeclareVirtual<&MousePointerEventDataOwn>(pointer, "GetMousePointerEventData").Get();
    g_Module.processMove = DeclareVirtual<&ProcessMoveOwn>(pointer, "ProcessMove").Get();
    g_Module.processDrag = DeclareVirtual<&ProcessDragOwn>(pointer, "ProcessDrag").Get();
    DeclareVirtual<&PointerIsOverOwn>(pointer, "IsPointerOverGameObject");
    DeclareVirtual<&PointerModuleToString>(pointer, "ToString");
    pointer.InstanceMethod<&GetPointerDataThunk>("GetPointerData");
    pointer.InstanceMethod<&PointerInputModule_RemovePointerData>("RemovePointerData");
    pointer.InstanceMethod<&PointerInputModule_GetLastPointerEventData>("GetLastPointerEventData");
    pointer.Method<&PointerInputModule_CopyFromTo>("CopyFromTo");
    pointer.InstanceMethod<&PointerInputModule_StateForMouseButton>("StateForMouseButton");
    pointer.Method<&PointerInputModule_ShouldStartDrag>("ShouldStartDrag", kMethodPrivate);
    pointer.InstanceMethod<&PointerInputModule_ClearSelection>("ClearSelection");
    pointer.InstanceMethod<&PointerInputModule_DeselectIfSelectionChanged>("DeselectIfSelectionChanged");

    // ---- StandaloneInputModule ----
    ClassBuilder<StandaloneInputModule> standalone(ClassOf<StandaloneInputModule>());
    // Timing, sampled positions and the current pointer exist only while running and are not
    // saved. The settings that follow are private too, but carry SerializeField so that they are
    // stored.
    standalone.Field("m_PrevActionTime", &StandaloneInputModule::m_PrevActionTime, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_LastMoveVector", &StandaloneInputModule::m_LastMoveVector, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_ConsecutiveMoveCount", &StandaloneInputModule::m_ConsecutiveMoveCount, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_LastMousePosition", &StandaloneInputModule::m_LastMousePosition, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_MousePosition", &StandaloneInputModule::m_MousePosition, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_CurrentFocusedGameObject", &StandaloneInputModule::m_CurrentFocusedGameObject, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_InputPointerEvent", &StandaloneInputModule::m_InputPointerEvent, kFieldPrivate | kFieldNotSerialized);
    standalone.Field("m_HorizontalAxis", &StandaloneInputModule::m_HorizontalAxis, kFieldPrivate).Attribute(serializeField);
    standalone.Field("m_VerticalAxis", &StandaloneInputModule::m_VerticalAxis, kFieldPrivate).Attribute(serializeField);
    standalone.Field("m_SubmitButton", &StandaloneInputModule::m_SubmitButton, kFieldPrivate).Attribute(serializeField);
    standalone.Field("m_CancelButton", &StandaloneInputModule::m_CancelButton, kFieldPrivate).Attribute(serializeField);
    standalone.Field("m_InputActionsPerSecond", &StandaloneInputModule::m_InputActionsPerSecond, kFieldPrivate).Attribute(serializeField);
    standalone.Field("m_RepeatDelay", &StandaloneInputModule::m_RepeatDelay, kFieldPrivate).Attribute(serializeField);
    // The second attribute lets data saved under the older field name load into this one.
    standalone.Field("m_ForceModuleActive", &StandaloneInputModule::m_ForceModuleActive, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"m_AllowActivationOnMobileDevice"});
    standalone.InstanceMethod<&StandaloneInputModule_ctor>(".ctor");
    DeclareVirtual<&StandaloneUpdateModule>(standalone, "UpdateModule");
    DeclareVirtual<&StandaloneIsSupported>(standalone, "IsModuleSupported");
    DeclareVirtual<&StandaloneShouldActivate>(standalone, "ShouldActivateModule");
    DeclareVirtual<&StandaloneActivate>(standalone, "ActivateModule");
    DeclareVirtual<&DeactivateAndClear>(standalone, "DeactivateModule");
    DeclareVirtual<&StandaloneProcess>(standalone, "Process");
    standalone.Method<&StandaloneInputModule_ShouldIgnoreEventsOnNoFocus>("ShouldIgnoreEventsOnNoFocus", kMethodPrivate);
    standalone.InstanceMethod<&CurrentFocused>("GetCurrentFocusedGameObject");
// Builds the function names from module and property, so an entry here works only if
// VELTO_MODULE_PROPERTY has made the same pair.
#define VELTO_MODULE_ACCESSORS(builder, Module, name)                                   \
    builder.InstanceMethod<&Module##_get_##name>("get_" #name);                         \
    builder.InstanceMethod<&Module##_set_##name>("set_" #name);
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, horizontalAxis)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, verticalAxis)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, submitButton)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, cancelButton)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, inputActionsPerSecond)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, repeatDelay)
    VELTO_MODULE_ACCESSORS(standalone, StandaloneInputModule, forceModuleActive)
    standalone.InstanceMethod<&StandaloneInputModule_get_forceModuleActive>("get_allowActivationOnMobileDevice").Attribute(obsolete);
    // The allowActivationOnMobileDevice pair uses the accessors of forceModuleActive, so both
    // names read and write one field and cannot disagree.
    standalone.InstanceMethod<&StandaloneInputModule_set_forceModuleActive>("set_allowActivationOnMobileDevice").Attribute(obsolete);
    // Nested in StandaloneInputModule. The enum, its two constants and the property that returns
    // it are all marked obsolete, but remain declared for code that still names them.
    auto inputMode = DeclareEnum<StandaloneInputMode>(image, ns, "InputMode", kClassPublic | kClassSealed, ClassOf<StandaloneInputModule>());
    inputMode.Constant("Mouse", StandaloneInputMode::Mouse, inputMode.Get()).Attribute(obsolete);
    inputMode.Constant("Buttons", StandaloneInputMode::Buttons, inputMode.Get()).Attribute(obsolete);
    inputMode.Attribute(obsolete);
    standalone.InstanceMethod<&InputModeAlwaysMouse>("get_inputMode").Returns(inputMode.Get()).Attribute(obsolete);

    // ---- TouchInputModule ----
    ClassBuilder<TouchInputModule> touch(ClassOf<TouchInputModule>());
    touch.Field("m_LastMousePosition", &TouchInputModule::m_LastMousePosition, kFieldPrivate | kFieldNotSerialized);
    touch.Field("m_MousePosition", &TouchInputModule::m_MousePosition, kFieldPrivate | kFieldNotSerialized);
    touch.Field("m_InputPointerEvent", &TouchInputModule::m_InputPointerEvent, kFieldPrivate | kFieldNotSerialized);
    // Saved like the standalone module's flag, but with a different older name to load from.
    touch.Field("m_ForceModuleActive", &TouchInputModule::m_ForceModuleActive, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"m_AllowActivationOnStandalone"});
    touch.InstanceMethod<&TouchInputModule_ctor>(".ctor");
    DeclareVirtual<&TouchUpdateModule>(touch, "UpdateModule");
    DeclareVirtual<&TouchIsSupported>(touch, "IsModuleSupported");
    DeclareVirtual<&TouchShouldActivate>(touch, "ShouldActivateModule");
    // The same clearing function as in the standalone module; it needs nothing beyond
    // PointerInputModule.
    DeclareVirtual<&DeactivateAndClear>(touch, "DeactivateModule");
    DeclareVirtual<&TouchProcess>(touch, "Process");
    DeclareVirtual<&TouchModuleToString>(touch, "ToString");
    touch.InstanceMethod<&UseFakeInput>("UseFakeInput", kMethodPrivate);
    VELTO_MODULE_ACCESSORS(touch, TouchInputModule, forceModuleActive)
#undef VELTO_MODULE_ACCESSORS
    touch.InstanceMethod<&TouchInputModule_get_forceModuleActive>("get_allowActivationOnStandalone").Attribute(obsolete);
    // Again an obsolete second name for the one m_ForceModuleActive field.
    touch.InstanceMethod<&TouchInputModule_set_forceModuleActive>("set_allowActivationOnStandalone").Attribute(obsolete);
    // Marks the whole class as obsolete. The text is what users of the class are shown, and it
    // sends them to StandaloneInputModule, whose Process handles touches itself.
    touch.Attribute(obsolete, {"TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."});
}
