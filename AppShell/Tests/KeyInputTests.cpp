// The shell's keys, mouse buttons and typed text reaching the input manager through the input
// delivery and the engine's receivers, frame by frame (a frame: the touches' input step, the
// scripts' reads, the input manager's end of frame), with the touch tracker and its mouse emulation.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "AppShell/InputDelivery.h"
#include "PlatformDependent/rAziduZarezo/VeltoKeys.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    InputServices TouchTrackerServices()
    {
        InputServices services = GetInputServices();
        services.getTouchCount = &GetTouchCount;
        services.getTouchCountExcludingEnded = &GetTouchCountExcludingEnded;
        services.getTouch = &GetTouch;
        return services;
    }

    class KeyInputTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Input = CreateObjectOfType<InputManager>();
            m_Input->Reset();
            SetManagerInSlot(kInputManagerSlot, m_Input);
            ResetScreenManager();
            (void)VeltoUpdateScreenSize(400, 300, 3);
            *ShellMainView() = PlatformView{0, 0, 400, 300};
            ResetInput();
            ResetMouseEmulationState();
        }
        void TearDown() override
        {
            InputCleanup();
            ResetMouseEmulationState();
            SetManagerInSlot(kInputManagerSlot, nullptr);
            DeleteEngineObject(m_Input);
            ResetScreenManager();
        }

        // The state scripts read in the frame that runs now ("down up held" or "-" for none); the
        // frame then ends.
        std::string Frame(const char* key)
        {
            AdvanceTouchFrame();
            const std::string state = Read(key);
            m_Input->EndFrame();
            return state;
        }
        std::string Read(const char* key) const
        {
            const int32_t code = StringToKeyCode(key);
            const std::pair<bool, const char*> parts[] = {{m_Input->GetKeyDown(code), "down"}, {m_Input->GetKeyUp(code), "up"}, {m_Input->GetKey(code), "held"}};
            std::string state;
            for (const auto& [set, word] : parts)
                if (set)
                    state += state.empty() ? word : std::string(" ") + word;
            return state.empty() ? "-" : state;
        }
        static void Key(const char* key, bool down) { GetInputDelivery().OnKeyState(StringToKeyCode(key), down); }
        static void Mouse(ShellPointerKind kind)
        {
            ShellPointerEvent pointer;
            pointer.kind = kind;
            pointer.mouse = true;
            pointer.x = 100;
            pointer.y = 50;
            GetInputDelivery().OnPointer(pointer);
        }

        ScopedServices<InputServices, GetInputServices, InstallInputServices> m_Services{TouchTrackerServices()};
        InputManager* m_Input = nullptr;
    };
}

// Key changes count in the frame after them, in their order: a press and release before one frame
// read as went down, went up and held in that frame (the went-down set), and as nothing after it; a
// held key reads as held in every frame until its release; a release and a new press before one
// frame read as both, and the key stays held.
TEST_F(KeyInputTest, KeyChangesCountInTheNextFrameInTheirOrder)
{
    Key("space", true);
    Key("space", false);
    EXPECT_EQ("down up held", Frame("space"));
    EXPECT_EQ("-", Frame("space"));

    Key("left shift", true);
    EXPECT_EQ("down held", Frame("left shift"));
    EXPECT_EQ("held", Frame("left shift"));
    EXPECT_EQ("held", Frame("left shift"));
    EXPECT_EQ("-", Frame("right shift"));
    Key("left shift", false);
    Key("left shift", true);
    EXPECT_EQ("down up held", Frame("left shift"));
    EXPECT_EQ("held", Frame("left shift"));
    Key("left shift", false);
    EXPECT_EQ("up", Frame("left shift"));
    EXPECT_EQ("-", Frame("left shift"));

    // The keyboard's receiver takes keyboard codes only: a mouse button's, a joystick button's, 0 and
    // codes outside the table change nothing.
    for (int32_t code : {0, int32_t(kKeyMouse0), int32_t(kKeyJoystickButton0), 669, 670, -1})
        GetInputDelivery().OnKeyState(code, true);
    EXPECT_EQ("-", Frame("mouse 0"));
    EXPECT_EQ("-", Read("joystick button 0"));
    EXPECT_EQ("-", Read("joystick 16 button 19"));
}

// Mouse buttons 0 to 2 follow the mouse at the frame after each change, alongside the left button's
// own touch. The first one takes the buttons over from the touches' emulation: a click within one
// frame is down, up and held in that frame and gone in the next, though its touch is published as
// began in the one and ended in the next (the emulation alone would press "mouse 0" again after the
// release and release it a second time a frame later).
TEST_F(KeyInputTest, MouseButtonsFollowTheMouseNotItsTouch)
{
    // A finger held before any mouse button: the emulation holds "mouse 0".
    ShellPointerEvent finger;
    finger.id = 3;
    finger.normalized = true;
    finger.x = finger.y = 0.5f;
    GetInputDelivery().OnPointer(finger);
    EXPECT_EQ("down held", Frame("mouse 0"));

    // The right button takes over: the emulated "mouse 0" is released in the same frame.
    GetInputDelivery().OnMouseButton(1, true);
    AdvanceTouchFrame();
    EXPECT_EQ("up", Read("mouse 0"));
    EXPECT_EQ("down held", Read("mouse 1"));
    m_Input->EndFrame();
    EXPECT_FALSE(m_Input->GetSimulateMouseWithTouches());
    EXPECT_EQ("-", Frame("mouse 0"));
    finger.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(finger);
    GetInputDelivery().OnMouseButton(1, false);
    EXPECT_EQ("up", Frame("mouse 1"));

    // A left click within one frame, its touch began and ended too.
    Mouse(kShellPointerDown);
    GetInputDelivery().OnMouseButton(0, true);
    Mouse(kShellPointerUp);
    GetInputDelivery().OnMouseButton(0, false);
    AdvanceTouchFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ("down up held", Read("mouse 0"));
    m_Input->EndFrame();
    AdvanceTouchFrame();
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(kTouchEnded, touch.phase);
    EXPECT_EQ("-", Read("mouse 0"));
    m_Input->EndFrame();

    // The middle button, and buttons the engine has no code for.
    GetInputDelivery().OnMouseButton(2, true);
    GetInputDelivery().OnMouseButton(7, true);
    GetInputDelivery().OnMouseButton(-1, true);
    EXPECT_EQ("down held", Frame("mouse 2"));
    for (const char* other : {"mouse 0", "mouse 1", "mouse 3", "mouse 6", "joystick button 0"})
        EXPECT_EQ("-", Read(other)) << other;
}

// The mouse's own moves are the mouse's position and movement (screen pixels, origin at the bottom
// left; the window is the 400 x 300 screen): a free move begins no touch and moves the mouse by this
// frame's moves only, a frame without moves has none; with the left button held the mouse is also a
// touch, as before, and a new press moves the mouse by the moves since the last frame, not by the way
// from where the last press ended.
TEST_F(KeyInputTest, MouseMovesAreTheFramesMouseMovementWithOrWithoutATouch)
{
    auto frame = [&](std::initializer_list<std::pair<float, float>> moves) {
        for (const auto& [x, y] : moves)
            GetInputDelivery().OnMouseMotion(x, y);
        AdvanceTouchFrame();
        const std::string read = std::to_string(int(m_Input->GetMouseDeltaX())) + " " + std::to_string(int(m_Input->GetMouseDeltaY())) + " at " +
                                 std::to_string(int(m_Input->GetMousePositionX())) + " " + std::to_string(int(m_Input->GetMousePositionY())) + ", " +
                                 std::to_string(GetTouchCount()) + " touches";
        m_Input->EndFrame();
        return read;
    };
    // The first move places the mouse; two moves in one frame add up; an idle frame has no movement.
    EXPECT_EQ("0 0 at 100 250, 0 touches", frame({{100, 50}}));
    EXPECT_EQ("150 -20 at 250 230, 0 touches", frame({{200, 60}, {250, 70}}));
    EXPECT_EQ("0 0 at 250 230, 0 touches", frame({}));
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());

    // A drag from (100, 50) to (150, 50): a touch, and the mouse moves with it.
    EXPECT_EQ("-150 20 at 100 250, 0 touches", frame({{100, 50}}));
    Mouse(kShellPointerDown);  // at (100, 50)
    EXPECT_EQ("0 0 at 100 250, 1 touches", frame({}));
    ShellPointerEvent drag;
    drag.kind = kShellPointerMotion;
    drag.mouse = true;
    drag.x = 150;
    drag.y = 50;
    GetInputDelivery().OnPointer(drag);
    EXPECT_EQ("50 0 at 150 250, 1 touches", frame({{150, 50}}));
    drag.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(drag);
    EXPECT_EQ("0 0 at 150 250, 1 touches", frame({}));  // the ended touch, published once more

    // Free moves to (300, 50), then a press there: no movement from the last press's end.
    EXPECT_EQ("150 0 at 300 250, 0 touches", frame({{300, 50}}));
    drag.kind = kShellPointerDown;
    drag.x = 300;
    GetInputDelivery().OnPointer(drag);
    EXPECT_EQ("0 0 at 300 250, 1 touches", frame({}));
    drag.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(drag);
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());
}

// Typed text is the input manager's text of the next frame, in the order typed, whether or not the
// on-screen keyboard is open; the end of the frame empties it.
TEST_F(KeyInputTest, TypedTextIsTheFramesInputString)
{
    GetInputDelivery().OnText("h\xC3\xA9");
    GetInputDelivery().OnText("!");
    EXPECT_EQ("h\xC3\xA9!", std::string(m_Input->GetInputString().c_str()));
    m_Input->EndFrame();
    EXPECT_EQ("", std::string(m_Input->GetInputString().c_str()));
}

// Without an input manager the receivers do nothing.
TEST(KeyInputWithoutManagerTest, ReceiversIgnoreChangesWithoutAnInputManager)
{
    ASSERT_EQ(nullptr, GetInputManagerPtr());
    VeltoSetKeyState(StringToKeyCode("a"), true);
    VeltoSetMouseButtonState(0, true);
    VeltoAppendTypedText("a");
    VeltoAppendTypedText(nullptr);
}
