#pragma once
// The engine's receivers of the shell's sensor, controller and location readings: the gyroscope state,
// accelerometer samples (to the touch tracker's queue), controller buttons and axes (to the input
// manager) and the last location fix and heading. Main thread only.
#include <cstdint>

struct GyroState
{
    float rotationRate[3] = {0, 0, 0};
    float rotationRateUnbiased[3] = {0, 0, 0};
    float gravity[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
};

void VeltoSetGyroRotationRate(float x, float y, float z);
void VeltoSetGyroRotationRateUnbiased(float x, float y, float z);
void VeltoSetUserAcceleration(float x, float y, float z);
void VeltoSetGravity(float x, float y, float z);
void VeltoSetAttitude(float x, float y, float z, float w);
const GyroState& GetGyroState();
// Back to the start state (tests).
void ResetGyroState();

// One accelerometer sample (in g, already in the content orientation's axes) for this frame.
void VeltoQueueAccelerometerSample(float x, float y, float z, double timestamp);
// The accelerometer's rate: VeltoAccelerometerFrequency (VeltoScreen.h).
// The content orientation readings are turned to: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right (the screen's current orientation).
[[nodiscard]] int32_t VeltoGetContentOrientation();

// The input manager's key code of a key name (0 for none).
[[nodiscard]] int32_t VeltoKeyCodeFromName(const char* name);
// A joystick button (by key code) and axis; nothing without an input manager.
void VeltoSetJoystickButton(int32_t keyCode, bool pressed);
void VeltoSetJoystickAxis(int32_t joystick, int32_t axis, float value);

struct LocationFix
{
    double timestamp = 0;  // seconds since 1970
    float latitude = 0, longitude = 0, altitude = 0, horizontalAccuracy = 0, verticalAccuracy = 0;
};
struct HeadingFix
{
    float magneticHeading = 0, trueHeading = 0;
    float raw[3] = {0, 0, 0};
    double timestamp = 0;
};
void VeltoSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                          float verticalAccuracy);
void VeltoSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp);
const LocationFix& GetLastLocation();
const HeadingFix& GetLastHeading();
