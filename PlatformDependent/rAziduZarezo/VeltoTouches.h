#pragma once
// The engine's touch tracker: 128 touch slots that the shell's touch receivers update from its touch
// objects, settled and published once per frame by the input step; the published copy is what scripts
// and the mouse emulation read. The same unit keeps the accelerometer samples of the current frame and
// the latest acceleration. Main thread only, except the acceleration queue, which has its own lock.
#include <cstdint>
#include <memory>
#include <span>

#include "Runtime/Input/Touch.h"

// A view of the shell: its frame in window points (origin at the top left). Touches are located
// relative to a view's frame.
struct PlatformView
{
    float x = 0, y = 0, width = 0, height = 0;
};

// One touch of the shell, updated in place by the shell across its events (one object per finger
// for the touch's whole life; identity is what ties events to a slot).
struct PlatformTouch
{
    std::shared_ptr<PlatformView> view;
    float windowX = 0, windowY = 0;                  // location in window points
    float previousWindowX = 0, previousWindowY = 0;  // location at the previous event
    int32_t phase = kTouchBegan;
    double timestamp = 0;
    int32_t tapCount = 0;
    int32_t type = kTouchDirect;
    float force = 1, maximumPossibleForce = 1;
    float majorRadius = 0, majorRadiusTolerance = 0;
    float altitudeAngle = 0, azimuthAngle = 0;      // stylus only
};

using PlatformTouchRef = std::shared_ptr<PlatformTouch>;

enum
{
    kMaxTouchSlots = 128,
    kMaxAccelerationSamplesPerFrame = 120,
};

struct AccelerationSample
{
    float x, y, z, dt;
};

// The shell's touch callbacks (began, moved, ended, cancelled all take this path): the callback's
// touches and every touch of the event.
void RecordTouches(std::span<const PlatformTouchRef> touches, std::span<const PlatformTouchRef> allTouches);
// The per-frame step: settles touches without events, publishes, frees ended ones, then the mouse
// emulation and the game-controller poll (EngineEntryServices::pollGameControllers).
void AdvanceTouchFrame();
// Input frame 1, every slot free, no acceleration samples.
void ResetInput();
void ResetTouchSlots();
// The player's clean-up: slots, samples and orientation notifications.
void InputCleanup();
// 0 ignores the view's touches, 1 locates them relative to the main view, others neither.
void SetViewTouchProcessing(const std::shared_ptr<PlatformView>& view, int mode);

uint32_t GetTouchCount();
[[nodiscard]] bool GetTouch(uint32_t index, Touch& out);
uint32_t GetTouchCountExcludingEnded();
uint32_t GetInputFrameNumber();

void PushAccelerationSample(const float xyz[3], double timestamp);
void ClearAccelerationSamples();
void GetAcceleration(float* xyz);
// This frame's samples (tests read them; nothing in the engine does).
uint32_t GetAccelerationSampleCount();
[[nodiscard]] bool GetAccelerationSample(uint32_t index, AccelerationSample& out);

// The device orientation (0 unknown .. 6 face down); the desktop reports none: 0.
int32_t GetDeviceOrientation();
void StopDeviceOrientationNotifications();
// Whether the main view takes several touches at once (it does).
[[nodiscard]] bool IsMultiTouchEnabled();
// Neither force touch nor a precise stylus exists here.
[[nodiscard]] bool IsTouchPressureSupported();

// Screen pixels, origin at the bottom left, of a point in a view (through the screen manager's size).
void ViewPointToScreenPixels(float px, float py, const PlatformView& view, float& outX, float& outY);
