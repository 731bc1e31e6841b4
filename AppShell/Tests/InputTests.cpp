// The shell's sensors, game controllers, location delegate and on-screen keyboard against doubles,
// with an input manager of its own (no engine start).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>

#include "AppShell/InputDelivery.h"
#include "AppShell/Keyboard.h"
#include "AppShell/Sensors.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoSensors.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class ShellInputTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        RegisterAllConversions();
        ProvideInputManagerClassImplementation();
        ProvideTimeManagerClassImplementation();
    }
};

VELTO_TEST_ENVIRONMENT(ShellInputTestEnvironment);

namespace
{
    std::string g_Log;
    bool CaptureLog(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        g_Log += line;
        return true;
    }

    class MotionDouble final : public MotionManager
    {
    public:
        bool accelerometer = true;
        float startedInterval = -1;
        AccelerometerData data;
        bool hasData = false;

        bool IsAccelerometerAvailable() const override { return accelerometer; }
        bool IsGyroAvailable() const override { return false; }
        bool IsDeviceMotionAvailable() const override { return false; }
        void StartAccelerometerUpdates(float interval) override { startedInterval = interval; }
        void StartGyroUpdates(float) override {}
        void StartDeviceMotionUpdates(float) override {}
        void StopUpdates() override {}
        const AccelerometerData* LatestAccelerometerData() const override { return hasData ? &data : nullptr; }
        const Vector3d* LatestGyroRotationRate() const override { return nullptr; }
        const DeviceMotionData* LatestDeviceMotion() const override { return nullptr; }
    };

    class ControllersDouble final : public GameControllerSource
    {
    public:
        std::vector<GameControllerState>* list;
        explicit ControllersDouble(std::vector<GameControllerState>* l) : list(l) {}
        bool Available() const override { return true; }
        void Controllers(std::vector<GameControllerState>& out) override { out = *list; }
    };

    bool Key(const char* name) { return GetInputManager().GetKey(StringToKeyCode(name)); }

    class ShellSensorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Input = CreateObjectOfType<InputManager>();
            m_Input->Reset();
            SetManagerInSlot(kInputManagerSlot, m_Input);
            ResetScreenManager();
            ResetInput();
            ResetGyroState();
        }
        void TearDown() override
        {
            SetManagerInSlot(kInputManagerSlot, nullptr);
            DeleteEngineObject(m_Input);
            ResetScreenManager();
        }
        std::unique_ptr<SensorHub> MakeHub(MotionDouble** motion, int32_t frequency, double* clock = nullptr)
        {
            return std::make_unique<SensorHub>(
                [motion] {
                    auto made = std::make_unique<MotionDouble>();
                    if (motion != nullptr)
                        *motion = made.get();
                    return made;
                },
                std::make_unique<ControllersDouble>(&m_Controllers), [clock] { return clock != nullptr ? *clock : 0.0; },
                [frequency] { return frequency; });
        }
        // A frame of the player: the controller poll, then the input manager's end of frame.
        void PollFrame(SensorHub& hub)
        {
            hub.PollGameControllers();
            m_Input->EndFrame();
        }

        InputManager* m_Input = nullptr;
        std::vector<GameControllerState> m_Controllers;
    };
}

// Accelerometer readings in landscape left arrive turned; its rate follows the player setting.
TEST_F(ShellSensorTest, AccelerometerIsTurnedToTheContentOrientationAndStartsAtItsRate)
{
    (void)VeltoUpdateScreenSize(800, 400, 3);
    MotionDouble* motion = nullptr;
    std::unique_ptr<SensorHub> hub = MakeHub(&motion, 60);
    hub->StartMotionSensors();
    ASSERT_NE(nullptr, motion);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, motion->startedInterval);
    motion->data = {{0.5, -0.2, -0.8}, 2.0};
    motion->hasData = true;
    hub->PollAccelerometer();
    float xyz[3];
    GetAcceleration(xyz);
    EXPECT_FLOAT_EQ(0.2f, xyz[0]);
    EXPECT_FLOAT_EQ(0.5f, xyz[1]);
    EXPECT_FLOAT_EQ(-0.8f, xyz[2]);
    // A second start does not restart the accelerometer.
    motion->startedInterval = -1;
    hub->StartMotionSensors();
    EXPECT_EQ(-1.0f, motion->startedInterval);

    MotionDouble* off = nullptr;
    std::unique_ptr<SensorHub> silent = MakeHub(&off, 0);
    silent->StartMotionSensors();
    EXPECT_EQ(-1.0f, off->startedInterval);
}

// Without sensors device motion sends zeros and the identity attitude.
TEST_F(ShellSensorTest, DeviceMotionWithoutSensorsIsAtRest)
{
    VeltoSetGravity(1, 2, 3);
    VeltoSetAttitude(1, 0, 0, 0);
    SensorHub hub(&MakeDesktopMotionManager, nullptr, nullptr, [] { return 60; });
    hub.StartMotionSensors();
    hub.PollDeviceMotion();
    hub.PollAccelerometer();
    const GyroState& gyro = GetGyroState();
    EXPECT_EQ(0.0f, gyro.gravity[0]);
    EXPECT_EQ(0.0f, gyro.gravity[2]);
    EXPECT_EQ(0.0f, gyro.attitude[0]);
    EXPECT_EQ(1.0f, gyro.attitude[3]);
    EXPECT_EQ(0u, GetAccelerationSampleCount());
    EXPECT_FALSE(hub.IsGyroAvailable());
}

// The remaps of each content orientation, and headings corrected for it.
TEST(ShellSensorMathTest, OrientationRemapsAndHeadings)
{
    const Vector3d v{1, 2, 3};
    struct Case
    {
        int32_t orientation;
        Vector3d expected;
    };
    for (const Case& c : {Case{1, {1, 2, 3}}, Case{2, {-1, -2, 3}}, Case{3, {-2, 1, 3}}, Case{4, {2, -1, 3}}})
    {
        const Vector3d r = RemapVectorToOrientation(v, c.orientation);
        EXPECT_EQ(c.expected.x, r.x) << c.orientation;
        EXPECT_EQ(c.expected.y, r.y) << c.orientation;
    }
    EXPECT_FLOAT_EQ(190.0f, CorrectHeadingForOrientation(10, 2));
    EXPECT_FLOAT_EQ(100.0f, CorrectHeadingForOrientation(10, 3));
    EXPECT_FLOAT_EQ(280.0f, CorrectHeadingForOrientation(10, 4));
    EXPECT_FLOAT_EQ(10.0f, CorrectHeadingForOrientation(10, 1));
    const float down[3] = {0, 0, -1};
    const Quaternion4 identity = DeriveAttitudeFromGravity(down);
    EXPECT_EQ(0.0f, identity.x);
    EXPECT_EQ(1.0f, identity.w);
    const float up[3] = {0, 0, 1};
    EXPECT_EQ(1.0f, DeriveAttitudeFromGravity(up).z);
    const float none[3] = {0, 0, 0};
    EXPECT_EQ(1.0f, DeriveAttitudeFromGravity(none).w);
}

// The location delegate: a heading in portrait upside down, fixes and failures set the statuses.
TEST_F(ShellSensorTest, LocationDelegate)
{
    (void)VeltoUpdateScreenSize(400, 800, 2);
    SensorHub hub(nullptr, nullptr, nullptr, nullptr);
    HeadingReading heading;
    heading.magneticHeading = 10;
    heading.trueHeading = 12;
    heading.raw = {1, 2, 3};
    hub.DidUpdateHeading(heading);
    EXPECT_FLOAT_EQ(190.0f, GetLastHeading().magneticHeading);
    EXPECT_FLOAT_EQ(192.0f, GetLastHeading().trueHeading);
    EXPECT_EQ(-1.0f, GetLastHeading().raw[0]);
    EXPECT_EQ(2, hub.HeadingStatus());
    const LocationReading fixes[2] = {{1.0, 1, 2, 3, 4, 5}, {2.0, 10, 20, 30, 40, 50}};
    hub.DidUpdateLocations(fixes, 2);
    EXPECT_EQ(2, hub.LocationStatus());
    EXPECT_EQ(2.0, GetLastLocation().timestamp);
    EXPECT_EQ(20.0f, GetLastLocation().longitude);
    EXPECT_FALSE(hub.ShouldDisplayHeadingCalibration());
    hub.DidFail();
    EXPECT_EQ(3, hub.LocationStatus());
    EXPECT_EQ(3, hub.HeadingStatus());
}

// An extended gamepad's elements: A half pressed, sticks with y negated, X on two controllers.
TEST_F(ShellSensorTest, ExtendedGamepadsReportButtonsAndAxes)
{
    std::unique_ptr<SensorHub> hub = MakeHub(nullptr, 60);
    GameControllerState pad;
    pad.hasExtendedGamepad = true;
    pad.buttonA = {true, 0.5f};
    pad.leftX = 0.25f;
    pad.leftY = 0.75f;
    pad.rightY = -0.5f;
    m_Controllers = {pad};
    hub->PollGameControllers();
    EXPECT_TRUE(Key("joystick 1 button 14"));
    EXPECT_TRUE(Key("joystick button 14"));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 14));
    EXPECT_EQ(0.25f, m_Input->GetJoystickAxis(1, 0));
    EXPECT_EQ(-0.75f, m_Input->GetJoystickAxis(1, 1));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 3));
    EXPECT_FALSE(Key("joystick 1 button 15"));

    GameControllerState x;
    x.hasExtendedGamepad = true;
    x.buttonX = {true, 1.0f};
    m_Controllers = {x, x};
    PollFrame(*hub);
    EXPECT_TRUE(Key("joystick 1 button 15"));
    EXPECT_TRUE(Key("joystick 2 button 15"));
    EXPECT_TRUE(Key("joystick button 15"));
    EXPECT_FALSE(Key("joystick button 14"));

    // The plain gamepad: the d-pad drives axes 0 and 1; it has no triggers.
    GameControllerState plain;
    plain.hasGamepad = true;
    plain.dpadX = -1;
    plain.dpadY = 1;
    plain.leftTrigger = {true, 1.0f};
    plain.buttonY = {true, 1.0f};
    m_Controllers = {plain};
    PollFrame(*hub);
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 0));
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 1));
    EXPECT_FALSE(Key("joystick 1 button 10"));
    EXPECT_TRUE(Key("joystick 1 button 12"));
}

// A pause press of controller 2 is button 0 for exactly one frame; without controllers the 17
// any-joystick keys exist and are released.
TEST_F(ShellSensorTest, PauseHandlerPressesButtonZeroForOneFrame)
{
    std::unique_ptr<SensorHub> hub = MakeHub(nullptr, 60);
    PollFrame(*hub);
    for (int button = 0; button < 17; ++button)
    {
        const std::string name = "joystick button " + std::to_string(button);
        EXPECT_NE(0, StringToKeyCode(name.c_str())) << name;
        EXPECT_FALSE(Key(name.c_str())) << name;
    }
    GameControllerState pad;
    pad.hasExtendedGamepad = true;
    m_Controllers = {pad, pad};
    hub->GameControllerPaused(1);
    PollFrame(*hub);
    EXPECT_TRUE(Key("joystick 2 button 0"));
    EXPECT_TRUE(Key("joystick button 0"));
    EXPECT_FALSE(Key("joystick 1 button 0"));
    PollFrame(*hub);
    EXPECT_FALSE(Key("joystick 2 button 0"));
    EXPECT_FALSE(Key("joystick button 0"));
    // Two presses in one frame cancel out.
    hub->GameControllerPaused(0);
    hub->GameControllerPaused(0);
    PollFrame(*hub);
    EXPECT_FALSE(Key("joystick 1 button 0"));
}

// A motion profile without attitude: the attitude comes from gravity; two controllers polled at the
// same instant give a rotation rate of 0, not infinities.
TEST_F(ShellSensorTest, MotionWithoutAttitudeDerivesItFromGravity)
{
    double now = 5.0;
    std::unique_ptr<SensorHub> hub = MakeHub(nullptr, 60, &now);
    GameControllerState pad;
    pad.hasExtendedGamepad = true;
    pad.hasMotion = true;
    pad.motion.gravity[2] = -1;
    pad.motion.userAcceleration[0] = 0.125f;
    pad.motion.hasAttitudeAndRotationRate = kAttitudeNo;
    GameControllerState tilted = pad;
    tilted.motion.gravity[0] = 0.5f;
    m_Controllers = {pad, tilted};
    hub->PollGameControllers();
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 24));
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(1, 27));
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 17));
    EXPECT_EQ(0.125f, m_Input->GetJoystickAxis(1, 18));
    for (int axis = 21; axis <= 23; ++axis)
        EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(2, axis)) << axis;
    EXPECT_NE(0.0f, m_Input->GetJoystickAxis(2, 25));

    // With time passing the rotation between the polls shows as a finite rate.
    now = 5.5;
    m_Controllers = {pad};
    hub->PollGameControllers();
    EXPECT_TRUE(std::isfinite(m_Input->GetJoystickAxis(1, 21)));
    EXPECT_NE(0.0f, m_Input->GetJoystickAxis(1, 21));

    // A profile with attitude sends its own values.
    pad.motion.hasAttitudeAndRotationRate = kAttitudeYes;
    pad.motion.rotationRate[0] = 3;
    pad.motion.attitude[0] = 0.5f;
    m_Controllers = {pad};
    hub->PollGameControllers();
    EXPECT_EQ(3.0f, m_Input->GetJoystickAxis(1, 21));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 24));
}

namespace
{
    // The keyboard on a 400 x 300 point main view (headless: the screen's size).
    class KeyboardTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            KeyboardDelegate::DestroyForTests();
            ResetScreenManager();
            (void)VeltoUpdateScreenSize(400, 300, 3);
            *ShellMainView() = PlatformView{0, 0, 400, 300};
            ResetInput();
        }
        void TearDown() override
        {
            KeyboardDelegate::DestroyForTests();
            InputCleanup();
            ResetScreenManager();
        }
        static void Open(int type, const char* text, int limit, int multiline = 0)
        {
            VeltoKeyboardSetParams(type, 1, multiline, 0, 0, text, "name", limit);
            VeltoKeyboardShow();
        }
        static std::string Text() { return VeltoKeyboardGetText(); }
    };
}

// The character limit cuts typed text down; a longer text set by script still takes a deletion.
TEST_F(KeyboardTest, CharacterLimit)
{
    Open(0, "abcd", 5);
    KeyboardDelegate::Instance().TypeText("xyz");
    EXPECT_EQ("abcdx", Text());

    VeltoKeyboardSetText("abcdefg");
    KeyboardDelegate::Instance().DeleteBackward();
    EXPECT_EQ("abcdef", Text());

    // The cut never ends inside a surrogate pair (U+20000 passes the emoji test).
    VeltoKeyboardSetText("abcd");
    KeyboardDelegate::Instance().TypeText("\xF0\xA0\x80\x80");
    EXPECT_EQ("abcd", Text());
    VeltoKeyboardSetText("abc");
    KeyboardDelegate::Instance().TypeText("\xF0\xA0\x80\x80z");
    EXPECT_EQ("abc\xF0\xA0\x80\x80", Text());
}

// Emoji are refused whole; a pair outside the emoji block and a keycap sequence behave as listed.
TEST_F(KeyboardTest, EmojiAreRefused)
{
    Open(0, "", 0);
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    keyboard.TypeText("a\xE2\x9D\xA4");  // U+2764
    keyboard.TypeText("b\xF0\x9F\x98\x80");  // U+1F600
    keyboard.TypeText("1\xE2\x83\xA3");  // keycap 1
    EXPECT_EQ("", Text());
    keyboard.TypeText("\xF0\xA0\x80\x80\xC3\xA9");  // U+20000 and e-acute
    EXPECT_EQ("\xF0\xA0\x80\x80\xC3\xA9", Text());
    EXPECT_FALSE(ContainsEmoji(u"plain text"));
    EXPECT_TRUE(ContainsEmoji(u"\u00A9"));
}

// Cancel gives back the initial text, Done the typed one; both close the keyboard.
TEST_F(KeyboardTest, CancelAndDone)
{
    Open(0, "start", 0);
    EXPECT_TRUE(VeltoKeyboardIsActive());
    KeyboardDelegate::Instance().TypeText("ed");
    KeyboardDelegate::Instance().TextInputCancel();
    EXPECT_EQ(kKeyboardCanceled, VeltoKeyboardGetStatus());
    EXPECT_EQ("start", Text());

    Open(0, "start", 0);
    KeyboardDelegate::Instance().TypeText("ed");
    KeyboardDelegate::Instance().PressReturn();
    EXPECT_EQ(kKeyboardDone, VeltoKeyboardGetStatus());
    EXPECT_EQ("started", Text());
    KeyboardDelegate::Instance().RunDelayedRequests(1e9);
    EXPECT_FALSE(KeyboardDelegate::Instance().TextField().firstResponder);
    EXPECT_FALSE(VeltoKeyboardIsActive());
    // Lost focus only changes an open keyboard's status.
    VeltoKeyboardLostFocus();
    EXPECT_EQ(kKeyboardDone, VeltoKeyboardGetStatus());
}

// Hide-input keeps the strip for a number pad and hides it (return key done) for the default keyboard.
TEST_F(KeyboardTest, HideInput)
{
    VeltoKeyboardSetInputHidden(1);
    Open(4, "", 0);
    EXPECT_FALSE(KeyboardDelegate::Instance().InputHidden());
    EXPECT_TRUE(KeyboardDelegate::Instance().IsEditViewVisible());
    EXPECT_EQ(0, KeyboardDelegate::Instance().TextField().returnKey);
    KeyboardDelegate::Instance().HideUIDelayed();

    Open(0, "", 0);
    EXPECT_TRUE(KeyboardDelegate::Instance().InputHidden());
    EXPECT_FALSE(KeyboardDelegate::Instance().IsEditViewVisible());
    EXPECT_EQ(9, KeyboardDelegate::Instance().TextField().returnKey);
    VeltoKeyboardSetInputHidden(0);
    EXPECT_FALSE(KeyboardDelegate::Instance().InputHidden());
    EXPECT_TRUE(KeyboardDelegate::Instance().IsEditViewVisible());
}

// Without an instance: cancelled, inactive, an empty selection; Initialize twice is reported.
TEST_F(KeyboardTest, WithoutInstanceAndInitializeTwice)
{
    EXPECT_EQ(2, VeltoKeyboardGetStatus());
    EXPECT_FALSE(VeltoKeyboardIsActive());
    int location = 7, length = 7;
    VeltoKeyboardGetSelection(&location, &length);
    EXPECT_EQ(0, location);
    EXPECT_EQ(0, length);
    VeltoKeyboardShow();
    VeltoKeyboardSetSelection(1, 1);
    EXPECT_FALSE(VeltoKeyboardExists());

    KeyboardDelegate::Initialize();
    SetLogPrintHook(&CaptureLog);
    g_Log.clear();
    KeyboardDelegate::Initialize();
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_Log.find("[KeyboardDelegate Initialize] called after creating keyboard"));
}

// Selections count UTF-16 units; typing replaces the selection.
TEST_F(KeyboardTest, Selection)
{
    Open(0, "h\xC3\xA9llo", 0);
    VeltoKeyboardSetSelection(1, 3);
    int location = 0, length = 0;
    VeltoKeyboardGetSelection(&location, &length);
    EXPECT_EQ(1, location);
    EXPECT_EQ(3, length);
    KeyboardDelegate::Instance().TypeText("a");
    EXPECT_EQ("hao", Text());
}

// A keyboard frame moving below the screen (a hardware keyboard) makes it inactive and hides the strip.
TEST_F(KeyboardTest, FrameBelowTheScreenEndsTheKeyboard)
{
    Open(0, "", 0);
    EXPECT_TRUE(KeyboardDelegate::Instance().IsEditViewVisible());
    KeyboardDelegate::Instance().KeyboardDidChangeFrame({0, 300, 400, 120});
    EXPECT_FALSE(VeltoKeyboardIsActive());
    EXPECT_FALSE(KeyboardDelegate::Instance().IsEditViewVisible());
}

// Taps on the keyboard's strip never become touches; taps on the game do.
TEST_F(KeyboardTest, ToolbarTapsAreNotTouches)
{
    Open(0, "", 0);
    const KeyboardRect strip = KeyboardDelegate::Instance().EditViewFrame();
    ASSERT_GT(strip.height, 0.0f);
    ShellPointerEvent press;
    press.mouse = true;
    press.x = 10;
    press.y = strip.y + 5;
    GetInputDelivery().OnPointer(press);
    AdvanceTouchFrame();
    EXPECT_EQ(0u, GetTouchCount());
    ShellPointerEvent release = press;
    release.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(release);

    ShellPointerEvent game = press;
    game.y = 10;
    GetInputDelivery().OnPointer(game);
    AdvanceTouchFrame();
    ASSERT_EQ(1u, GetTouchCount());
    game.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(game);
}

// Fingers are touches of the main view (their fractions of it in points); each has its own slot.
TEST_F(KeyboardTest, FingersAreTouchesOfTheMainView)
{
    ShellPointerEvent finger;
    finger.id = 11;
    finger.normalized = true;
    finger.x = 0.5f;
    finger.y = 0.25f;
    finger.timestamp = 1.0;
    GetInputDelivery().OnPointer(finger);
    ShellPointerEvent other = finger;
    other.id = 12;
    other.x = 0.25f;
    GetInputDelivery().OnPointer(other);
    AdvanceTouchFrame();
    ASSERT_EQ(2u, GetTouchCount());
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(200.0f, touch.positionX);
    EXPECT_EQ(225.0f, touch.positionY);
    EXPECT_EQ(200.0f, touch.rawPositionX);
    ASSERT_TRUE(GetTouch(1, touch));
    EXPECT_EQ(1, touch.fingerId);
    EXPECT_EQ(100.0f, touch.positionX);

    finger.kind = kShellPointerUp;
    finger.timestamp = 1.5;
    GetInputDelivery().OnPointer(finger);
    AdvanceTouchFrame();
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(kTouchEnded, touch.phase);
    EXPECT_FLOAT_EQ(0.5f, touch.deltaTime);
    ASSERT_TRUE(GetTouch(1, touch));
    EXPECT_EQ(kTouchStationary, touch.phase);
    AdvanceTouchFrame();
    EXPECT_EQ(1u, GetTouchCount());
    other.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(other);
}

// The shell's text input while the field is first responder: text at the selection, Backspace and
// Delete as deletions (a surrogate pair as one), Escape as Cancel; nothing reaches a closed keyboard.
TEST_F(KeyboardTest, ShellTextAndKeysEditTheField)
{
    GetInputDelivery().OnText("lost");
    Open(0, "", 0);
    GetInputDelivery().OnText("ab\xF0\xA0\x80\x80" "c");
    GetInputDelivery().OnKey(kShellKeyBackspace);
    GetInputDelivery().OnKey(kShellKeyBackspace);
    EXPECT_EQ("ab", Text());
    VeltoKeyboardSetSelection(0, 0);
    GetInputDelivery().OnKey(kShellKeyDelete);
    EXPECT_EQ("b", Text());
    GetInputDelivery().OnKey(kShellKeyEscape);
    EXPECT_EQ(kKeyboardCanceled, VeltoKeyboardGetStatus());
    EXPECT_EQ("", Text());
}
