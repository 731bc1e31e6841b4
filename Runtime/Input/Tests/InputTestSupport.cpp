/*
 * Isolates each input test by replacing the process-wide input services with functions that read a
 * static touch list and a static screen height. SetUp saves the installed services, clears the
 * shared state and puts a new input manager in its slot; TearDown puts the saved services back. A
 * test writes to the list or the height, and the installed functions read the current values at
 * each call.
 */
#include "Runtime/Input/Tests/InputTestSupport.h"

#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class InputTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        RegisterAllConversions();
        ProvideInputManagerClassImplementation();
        ProvideTimeManagerClassImplementation();
    }
};

VELTO_TEST_ENVIRONMENT(InputTestEnvironment);

namespace
{
    uint32_t DoubleTouchCount() { return uint32_t(InputFixture::Touches().size()); }
    uint32_t DoubleTouchCountExcludingEnded()
    {
        uint32_t count = 0;
        // The condition adds 0 or 1: a stationary direct touch, an ended one and a moving indirect
        // one give 1 in total.
        for (const Touch& touch : InputFixture::Touches())
            count += touch.phase != kTouchEnded && touch.phase != kTouchCanceled && touch.type != kTouchIndirect;
        return count;
    }
    bool DoubleGetTouch(uint32_t index, Touch& out)
    {
        if (index >= InputFixture::Touches().size())
            return false;
        out = InputFixture::Touches()[index];
        return true;
    }
    int32_t DoubleScreenHeight() { return InputFixture::s_ScreenHeight; }
}

std::vector<Touch>& InputFixture::Touches()
{
    // Built on the first call and then shared by the whole process, so touches outlive a test
    // unless SetUp clears them.
    static std::vector<Touch> touches;
    return touches;
}

Touch InputFixture::MakeTouch(int32_t finger, float x, float y, int32_t phase, int32_t tapCount)
{
    Touch touch;
    touch.fingerId = finger;
    touch.positionX = x;
    touch.positionY = y;
    touch.phase = phase;
    touch.tapCount = tapCount;
    return touch;
}

void InputFixture::SetUp()
{
    // Has to come before InstallInputServices, or TearDown would restore the doubles instead of
    // the previous services.
    m_SavedServices = GetInputServices();
    InputServices services;
    services.getTouchCount = &DoubleTouchCount;
    services.getTouchCountExcludingEnded = &DoubleTouchCountExcludingEnded;
    services.getTouch = &DoubleGetTouch;
    services.getScreenHeight = &DoubleScreenHeight;
    InstallInputServices(services);
    Touches().clear();
    s_ScreenHeight = 0;
    ResetMouseEmulationState();
    ASSERT_NE(GetInputEventQueue(), nullptr);
    GetInputEventQueue()->Clear();

    input = CreateObjectOfType<InputManager>();
    input->Reset();
    SetManagerInSlot(kInputManagerSlot, input);
}

void InputFixture::TearDown()
{
    // The slot is emptied before the delete so that it doesn't point at a destroyed manager.
    SetManagerInSlot(kInputManagerSlot, nullptr);
    DeleteEngineObject(input);
    GetInputEventQueue()->Clear();
    InstallInputServices(m_SavedServices);
}
