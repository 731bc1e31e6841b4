/*
 * Holds the shell's latest gyroscope, location and heading readings in three records, where a new
 * reading replaces the one before without any history. Accelerometer samples and controller input
 * are not kept here: they go on to the touch tracker's sample list and to the input manager. The
 * getters return references to the live records, so a later reading shows through a reference
 * already taken.
 */
#include "PlatformDependent/rAziduZarezo/VeltoSensors.h"

#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
    GyroState g_Gyro;
    LocationFix g_Location;
    HeadingFix g_Heading;

    void Set3(float* target, float x, float y, float z)
    {
        target[0] = x;
        target[1] = y;
        target[2] = z;
    }
}

void VeltoSetGyroRotationRate(float x, float y, float z) { Set3(g_Gyro.rotationRate, x, y, z); }
void VeltoSetGyroRotationRateUnbiased(float x, float y, float z) { Set3(g_Gyro.rotationRateUnbiased, x, y, z); }
void VeltoSetUserAcceleration(float x, float y, float z) { Set3(g_Gyro.userAcceleration, x, y, z); }
void VeltoSetGravity(float x, float y, float z) { Set3(g_Gyro.gravity, x, y, z); }
void VeltoSetAttitude(float x, float y, float z, float w)
{
    // Set3 fills only the first three of the four values, so w follows by itself. The start value
    // (0, 0, 0, 1) is the identity rotation.
    Set3(g_Gyro.attitude, x, y, z);
    g_Gyro.attitude[3] = w;
}
const GyroState& GetGyroState() { return g_Gyro; }
void ResetGyroState() { g_Gyro = GyroState(); }

void VeltoQueueAccelerometerSample(float x, float y, float z, double timestamp)
{
    const float xyz[3] = {x, y, z};
    PushAccelerationSample(xyz, timestamp);
}

int32_t VeltoGetContentOrientation() { return ScreenManagerGetOrientation(); }

int32_t VeltoKeyCodeFromName(const char* name) { return StringToKeyCode(name); }

void VeltoSetJoystickButton(int32_t keyCode, bool pressed)
{
    // To the input manager a joystick button is a key like any other, set through the same
    // SetKeyState as the keyboard's.
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, pressed);
}

void VeltoSetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(joystick, axis, value);
}

void VeltoSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                          float verticalAccuracy)
{
    // Filled by position, so the order must match the members of LocationFix; two swapped floats
    // would still compile.
    g_Location = {timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void VeltoSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    g_Heading.magneticHeading = magneticHeading;
    g_Heading.trueHeading = trueHeading;
    Set3(g_Heading.raw, rawX, rawY, rawZ);
    g_Heading.timestamp = timestamp;
}

const LocationFix& GetLastLocation() { return g_Location; }
const HeadingFix& GetLastHeading() { return g_Heading; }
