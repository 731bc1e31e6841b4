/*
 * Turns the shell's input callbacks into calls on the touch tracker, the key and mouse state, the
 * on-screen keyboard and the sensor hub. A pointer event takes the longest path: it refreshes the
 * main view's frame, finds or creates its touch in m_Touches, then hands that touch to
 * RecordTouches with the list of live ones. The other callbacks forward at once and store nothing
 * here. The main view, the delivery and the sensor hub are local statics built on first use.
 */
#include "AppShell/InputDelivery.h"

#include <vector>

#include "AppShell/Keyboard.h"
#include "AppShell/MovieOverlay.h"
#include "AppShell/Sensors.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellSystem.h"
#include "PlatformDependent/rAziduZarezo/VeltoKeys.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoSensors.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"

namespace
{
    // The mouse's pointer: no finger has this id.
    constexpr int64_t kMouseTouchID = INT64_MIN;

    // Read by the controller source's lambda at call time, so the hub may be built while this is
    // still null; the source then gets a null ShellInput.
    ShellApplication* g_SensorApplication = nullptr;

    // Half open: a view 100 wide at x 0 holds 0 and 99.5 but not 100, so two views side by side do
    // not both claim the shared edge.
    bool Contains(const PlatformView& view, float x, float y)
    {
        return x >= view.x && y >= view.y && x < view.x + view.width && y < view.y + view.height;
    }
}

const std::shared_ptr<PlatformView>& ShellMainView()
{
    static const std::shared_ptr<PlatformView> s_MainView = std::make_shared<PlatformView>();
    return s_MainView;
}

InputDelivery& GetInputDelivery()
{
    static InputDelivery s_Delivery;
    return s_Delivery;
}

SensorHub& GetShellSensors()
{
    static SensorHub s_Sensors(&MakeDesktopMotionManager,
                               MakeShellControllerSource([]() -> ShellInput* { return g_SensorApplication != nullptr ? &g_SensorApplication->Input() : nullptr; }),
                               &GetTimeSinceStartup, &VeltoAccelerometerFrequency);
    return s_Sensors;
}

void SetShellSensorsApplication(ShellApplication* application) { g_SensorApplication = application; }

// Overwrites the frame inside the one shared view object, so touches that already point at it see
// the new size. Without an application or a window, or when ResizeWindow returns false, the
// screen's size is taken.
void InputDelivery::UpdateMainView()
{
    PlatformView& view = *ShellMainView();
    ShellWindowMetrics metrics;
    if (m_Application != nullptr && m_Application->HasWindow() && m_Application->ResizeWindow(0, 0, metrics))
        view = {0, 0, float(metrics.width), float(metrics.height)};
    else
        view = {0, 0, float(ScreenManagerGetWidth()), float(ScreenManagerGetHeight())};
}

// The overlay is asked about presses only. The later moves and release of a press it took find no
// entry in m_Touches and are dropped below.
void InputDelivery::OnPointer(const ShellPointerEvent& event)
{
    // A movie's overlay covers the game: a touch beginning on it is its own.
    if (event.kind == kShellPointerDown && RouteTouchToMovieOverlay(event))
        return;
    UpdateMainView();
    const PlatformView& main = *ShellMainView();
    const int64_t id = event.mouse ? kMouseTouchID : event.id;
    // Normalized events are scaled to the view: 0.25 across a view 800 wide becomes 200.
    const float x = event.normalized ? event.x * main.width : event.x;
    const float y = event.normalized ? event.y * main.height : event.y;

    auto found = m_Touches.find(id);
    std::shared_ptr<PlatformTouch> touch;
    if (event.kind == kShellPointerDown)
    {
        // A press whose release was missed: the old touch is gone from the event and ends cancelled.
        if (found != m_Touches.end())
            m_Touches.erase(found);
        touch = std::make_shared<PlatformTouch>();
        // A press on the keyboard's visible strip belongs to the strip, not to the game.
        touch->view = ShellMainView();
        if (KeyboardDelegate::Exists())
        {
            KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
            const std::shared_ptr<PlatformView>& strip = keyboard.TextView().firstResponder ? keyboard.ViewToolbar() : keyboard.FieldToolbar();
            if (keyboard.IsEditViewVisible() && Contains(*strip, x, y))
                touch->view = strip;
        }
        // Previous and current start equal, so a new touch shows no movement.
        touch->windowX = touch->previousWindowX = x;
        touch->windowY = touch->previousWindowY = y;
        touch->phase = kTouchBegan;
        touch->tapCount = event.mouse ? event.clicks : 1;
        m_Touches[id] = touch;
    }
    else
    {
        if (found == m_Touches.end())
            return;  // a release or move without its press
        touch = found->second;
        touch->previousWindowX = touch->windowX;
        touch->previousWindowY = touch->windowY;
        touch->windowX = x;
        touch->windowY = y;
        touch->phase = event.kind == kShellPointerUp ? kTouchEnded : kTouchMoved;
        // A mouse event with no click count keeps the count of its press.
        if (event.mouse && event.clicks > 0)
            touch->tapCount = event.clicks;
    }
    touch->timestamp = event.timestamp;

    // The list still holds a touch that is ending, which is why the erase waits until after
    // RecordTouches.
    std::vector<PlatformTouchRef> all;
    all.reserve(m_Touches.size());
    for (const auto& entry : m_Touches)
        all.push_back(entry.second);
    const PlatformTouchRef one[] = {touch};
    RecordTouches(one, all);
    if (event.kind == kShellPointerUp)
        m_Touches.erase(id);
}

void InputDelivery::OnText(const char* utf8)
{
    VeltoAppendTypedText(utf8);
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().TypeText(utf8);
}

void InputDelivery::OnKey(ShellKey key)
{
    if (!KeyboardDelegate::Exists())
        return;
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    switch (key)
    {
        case kShellKeyBackspace: keyboard.DeleteBackward(); break;
        case kShellKeyDelete: keyboard.DeleteForward(); break;
        case kShellKeyReturn: keyboard.PressReturn(); break;
        case kShellKeyEscape:
            // Escape cancels only while one of the two text inputs has the focus.
            if (keyboard.TextField().firstResponder || keyboard.TextView().firstResponder)
                keyboard.TextInputCancel();
            break;
    }
}

void InputDelivery::OnKeyState(int32_t keyCode, bool down) { VeltoSetKeyState(keyCode, down); }

void InputDelivery::OnMouseMotion(float x, float y)
{
    // The conversion below scales by the view's size, so the frame must be current first.
    UpdateMainView();
    const PlatformView& main = *ShellMainView();
    float pixelX = 0, pixelY = 0;
    ViewPointToScreenPixels(x - main.x, y - main.y, main, pixelX, pixelY);
    VeltoSetMousePosition(pixelX, pixelY);
}

void InputDelivery::OnMouseButton(int32_t button, bool down) { VeltoSetMouseButtonState(button, down); }

void InputDelivery::OnControllerPause(size_t index) { GetShellSensors().GameControllerPaused(index); }

void InputDelivery::OnAudioRouteChanged() { ShellNotificationCenter::Default().Post(kAVAudioSessionRouteChangeNotification, nullptr); }
