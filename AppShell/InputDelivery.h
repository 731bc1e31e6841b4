#pragma once
// The shell's input reaching the engine: pointer events become the touches of the main view (a finger
// each, and the held left mouse button) handed to the touch tracker as began, moved and ended
// callbacks; keyboard keys and mouse buttons go to the input manager's key states as they come
// (VeltoKeys.h), and the mouse's moves to its position and movement there; typed text goes to the input manager's typed text of the frame and, with the editing
// keys, to the on-screen keyboard; a controller's start button to its pause handler. The main view
// covers the window (headless: the screen's size). While a full-screen movie's overlay is shown it
// takes the pointer events that begin touches (MovieOverlay.h): the game gets none of them.
#include <cstdint>
#include <map>
#include <memory>

#include "Platform/Shell/ShellInput.h"

struct PlatformView;
struct PlatformTouch;
class SensorHub;
class ShellApplication;

// The audio route changed (an output device came or went); no sender.
inline constexpr const char kAVAudioSessionRouteChangeNotification[] = "AVAudioSessionRouteChangeNotification";

class InputDelivery final : public ShellInputListener
{
public:
    void OnPointer(const ShellPointerEvent& event) override;
    void OnText(const char* utf8) override;
    void OnKey(ShellKey key) override;
    void OnKeyState(int32_t keyCode, bool down) override;
    // The mouse's own moves (window points, in the main view) go to the mouse's receiver as screen
    // pixels, whether a button is held or not; they begin no touch.
    void OnMouseMotion(float x, float y) override;
    void OnMouseButton(int32_t button, bool down) override;
    void OnControllerPause(size_t index) override;
    // Posts kAVAudioSessionRouteChangeNotification on the shell's notification centre.
    void OnAudioRouteChanged() override;

    // The window whose size the main view takes (null: the screen's size).
    void SetApplication(ShellApplication* application) { m_Application = application; }
    // Live touches (tests).
    size_t LiveTouchCount() const { return m_Touches.size(); }

private:
    void UpdateMainView();

    ShellApplication* m_Application = nullptr;
    // Fingers by id; the mouse under an id no finger has.
    std::map<int64_t, std::shared_ptr<PlatformTouch>> m_Touches;
};

InputDelivery& GetInputDelivery();
// The main view: its frame in window points.
const std::shared_ptr<PlatformView>& ShellMainView();
// The player's sensors and controllers (SDL's controllers once an application is set).
SensorHub& GetShellSensors();
void SetShellSensorsApplication(ShellApplication* application);
