// The mouse of a device without one: position, movement and the first three buttons derived from
// the touches once per frame, with the mouse events the immediate-mode GUI reads.
#include <cfloat>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/Touch.h"

namespace
{
    // What one call of EmulateMouseWithTouches leaves for the next. Presses, releases and movement
    // are differences between two calls, so they cannot be told from the current touches alone.
    struct MouseEmulationState
    {
        // Touches that had neither ended nor been cancelled at the last call; it decides which
        // buttons get a release.
        uint32_t previousTouchCount = 0;
        bool previousPressed[2] = {false, false};
        float previousMean[2] = {0, 0};
    };
    MouseEmulationState s_MouseEmulation;

    uint32_t EmulationTouchCountExcludingEnded()
    {
        const InputServices& services = GetInputServices();
        return services.getTouchCountExcludingEnded != nullptr ? services.getTouchCountExcludingEnded() : 0;
    }
    uint32_t EmulationTouchCount()
    {
        const InputServices& services = GetInputServices();
        return services.getTouchCount != nullptr ? services.getTouchCount() : 0;
    }
    bool EmulationGetTouch(uint32_t index, Touch& touch)
    {
        const InputServices& services = GetInputServices();
        return services.getTouch != nullptr && services.getTouch(index, touch);
    }

    // The fields every emulated event carries.
    InputEvent MakeMouseEvent(const InputManager& input, int32_t displayIndex, int32_t type, int32_t button)
    {
        InputEvent event;
        event.Init(displayIndex);
        event.type = type;
        event.button = button;
        const InputServices& services = GetInputServices();
        const float height = services.getScreenHeight != nullptr ? float(services.getScreenHeight()) : 0.0f;
        event.mousePositionX = input.GetMousePositionX();
        // Turns the vertical axis over: with a screen height of 1080, a mouse at y 80 gives an
        // event at y 1000.
        event.mousePositionY = height - input.GetMousePositionY();
        event.deltaX = input.GetMouseDeltaX();
        event.deltaY = input.GetMouseDeltaY();
        event.pressure = 1;
        // A click count starts at 1 and is raised by a larger tap count, so a touch reporting 0
        // taps still counts as one click.
        int32_t clicks = 1;
        const uint32_t active = EmulationTouchCountExcludingEnded();
        for (uint32_t i = 0; i < active; ++i)
        {
            Touch touch;
            if (EmulationGetTouch(i, touch) && touch.tapCount > clicks)
                clicks = touch.tapCount;
        }
        event.clickCount = clicks;
        return event;
    }

    void QueueEvent(const InputEvent& event)
    {
        if (InputEventQueue* queue = GetInputEventQueue())
            queue->PushBack(event);
    }
}

void ResetMouseEmulationState() { s_MouseEmulation = MouseEmulationState(); }

void InputManager::EmulateMouseWithTouches(int32_t displayIndex)
{
    MouseEmulationState& state = s_MouseEmulation;

    // Buttons 0 to 2 by the number of fingers down.
    bool pressed[3];
    uint32_t active = 0;
    for (int i = 0; i < 3; ++i)
    {
        active = EmulationTouchCountExcludingEnded();
        // Button i is down when more than i fingers are: two fingers give {true, true, false}.
        pressed[i] = uint32_t(i) < active;
        if (m_SimulateMouseWithTouches)
        {
            if (uint32_t(i) < active)
                SetKeyState(kKeyMouse0 + i, true);
            else if (uint32_t(i) < state.previousTouchCount)
                SetKeyState(kKeyMouse0 + i, false);
        }
    }
    // Stored after the loop, because the loop compares with the count of the previous call. It is
    // kept up to date even while the simulation of mouse keys is off.
    state.previousTouchCount = active;

    // The position is the mean of the touches; a cancelled touch sends it far away.
    const uint32_t count = EmulationTouchCount();
    float sum[2] = {0, 0};
    bool cancelled = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        Touch touch;
        if (!EmulationGetTouch(i, touch))
            continue;
        if (touch.phase == kTouchCanceled)
        {
            cancelled = true;
            break;
        }
        if (touch.type == kTouchIndirect)
            continue;
        sum[0] += touch.positionX;
        sum[1] += touch.positionY;
    }
    // With no published touch the position, the deltas and the previous mean keep their values.
    if (count > 0)
    {
        // Over the count of all touches, skipped ones included. A cancelled touch puts the mouse at
        // the largest float whatever the count (dividing that by the count would not).
        float mean[2] = {sum[0] / float(count), sum[1] / float(count)};
        if (cancelled)
            mean[0] = mean[1] = FLT_MAX;
        SetMousePosition(mean[0], mean[1]);
        // Movement is the change of the mean: from x 100 to x 104 the delta is 4. The previous
        // mean may be overwritten only after this.
        SetMouseDelta(mean[0] - state.previousMean[0], mean[1] - state.previousMean[1]);
        SetScrollDelta(0, 0);
        state.previousMean[0] = mean[0];
        state.previousMean[1] = mean[1];
    }

    // Sum of squares, so the threshold below corresponds to a length of 0.001. Smaller movement
    // queues no event.
    const float movement = m_MouseDelta[0] * m_MouseDelta[0] + m_MouseDelta[1] * m_MouseDelta[1] +
                           m_ScrollDelta[0] * m_ScrollDelta[0] + m_ScrollDelta[1] * m_ScrollDelta[1];
    if (movement > 0.000001f)
    {
        int32_t type = kInputEventMouseMove;
        int32_t button = 0;
        // A drag needs the button down in this call and the previous one. In the call that first
        // presses it, movement is still reported as a move, followed by the press. Button 1 is
        // tested last and so wins when both are held.
        if (pressed[0] && state.previousPressed[0])
            type = kInputEventMouseDrag;
        if (pressed[1] && state.previousPressed[1])
        {
            type = kInputEventMouseDrag;
            button = 1;
        }
        QueueEvent(MakeMouseEvent(*this, displayIndex, type, button));
    }

    for (int b = 0; b < 2; ++b)
    {
        // This loop has to follow the movement event, which still reads the previous button
        // states. A third finger changes the key state of button 2 but queues no event, as just
        // two buttons are compared.
        if (pressed[b] == state.previousPressed[b])
            continue;
        QueueEvent(MakeMouseEvent(*this, displayIndex, pressed[b] ? kInputEventMouseDown : kInputEventMouseUp, b));
        if (!pressed[b])
        {
            // After a release the pointer leaves: a release far away.
            InputEvent away;
            away.Init(displayIndex);
            away.type = kInputEventMouseUp;
            away.button = 0;
            away.mousePositionX = FLT_MAX;
            away.mousePositionY = FLT_MAX;
            QueueEvent(away);
        }
        // Stored once the change has been queued, so the same press or release is not reported
        // again by the next call.
        state.previousPressed[b] = pressed[b];
    }
}
