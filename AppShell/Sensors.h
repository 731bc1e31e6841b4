#pragma once
// The shell's motion sensors, game controllers and location delegate. Readings are turned from device
// axes into the content orientation's axes before they reach the engine's receivers (VeltoSensors.h).
// The motion manager and the controller list are interfaces: the desktop's stand-ins (no device
// sensors; SDL's game controllers) serve the player, doubles serve the tests. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Vector3d
{
    double x = 0, y = 0, z = 0;
};
struct Quaternion4
{
    float x = 0, y = 0, z = 0, w = 1;
};

struct AccelerometerData
{
    Vector3d acceleration;
    double timestamp = 0;
};
struct DeviceMotionData
{
    Quaternion4 attitude;
    Vector3d rotationRate, userAcceleration, gravity;
};

// The device's motion manager (pull mode: the latest data is read at each poll).
class MotionManager
{
public:
    virtual ~MotionManager() = default;
    virtual bool IsAccelerometerAvailable() const = 0;
    virtual bool IsGyroAvailable() const = 0;
    virtual bool IsDeviceMotionAvailable() const = 0;
    virtual void StartAccelerometerUpdates(float interval) = 0;
    virtual void StartGyroUpdates(float interval) = 0;
    virtual void StartDeviceMotionUpdates(float interval) = 0;
    virtual void StopUpdates() = 0;
    // Null while there is no data.
    virtual const AccelerometerData* LatestAccelerometerData() const = 0;
    virtual const Vector3d* LatestGyroRotationRate() const = 0;
    virtual const DeviceMotionData* LatestDeviceMotion() const = 0;
};

// One controller element: pressed and its analog value (0..1).
struct ControllerElement
{
    bool pressed = false;
    float value = 0;
};

enum ControllerAttitudeAnswer : int8_t
{
    kAttitudeNotAnswered = -1,
    kAttitudeNo = 0,
    kAttitudeYes = 1,
};

struct ControllerMotion
{
    float gravity[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    // The has-attitude-and-rotation-rate query.
    ControllerAttitudeAnswer hasAttitudeAndRotationRate = kAttitudeNotAnswered;
};

// One connected controller with the profiles it has. Extended gamepad: sticks in -1..1, y up positive.
struct GameControllerState
{
    bool hasExtendedGamepad = false;
    bool hasGamepad = false;
    float leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // extended gamepad only
    float dpadX = 0, dpadY = 0;                          // gamepad only
    ControllerElement up, right, down, left, leftShoulder, rightShoulder, leftTrigger, rightTrigger;
    ControllerElement buttonY, buttonB, buttonA, buttonX;
    bool hasMotion = false;
    ControllerMotion motion;
};

// The controller framework: the connected controllers in list order; Available is false when the
// framework is missing.
class GameControllerSource
{
public:
    virtual ~GameControllerSource() = default;
    virtual bool Available() const = 0;
    virtual void Controllers(std::vector<GameControllerState>& out) = 0;
};

// The turn of a device vector into the content orientation's axes (2 upside down, 3 landscape left,
// 4 landscape right; others unchanged), and of an attitude.
Vector3d RemapVectorToOrientation(const Vector3d& v, int32_t orientation);
Quaternion4 RemapAttitudeToOrientation(const Quaternion4& q, int32_t orientation);
// The attitude whose down axis is the given gravity.
Quaternion4 DeriveAttitudeFromGravity(const float gravity[3]);
// A heading in degrees corrected for the content orientation, in 0..360.
float CorrectHeadingForOrientation(float heading, int32_t orientation);

struct LocationReading
{
    double timestamp = 0;  // seconds since 1970
    double latitude = 0, longitude = 0, altitude = 0, horizontalAccuracy = 0, verticalAccuracy = 0;
};
struct HeadingReading
{
    double magneticHeading = 0, trueHeading = 0;
    Vector3d raw;
    double timestamp = 0;
};

class SensorHub
{
public:
    // The motion manager is made by the first start; the clock gives seconds for the derived rotation
    // rate; the accelerometer runs at the frequency's rate (the player setting; below 1: off).
    SensorHub(std::function<std::unique_ptr<MotionManager>()> makeMotionManager, std::unique_ptr<GameControllerSource> controllers,
              std::function<double()> clock, std::function<int32_t()> accelerometerFrequency);
    ~SensorHub();

    void StartMotionSensors();
    void StopMotionSensors();
    void PollDeviceMotion();
    void PollAccelerometer();
    [[nodiscard]] bool IsGyroAvailable() const;
    // Controllers' buttons and axes to the input manager.
    void PollGameControllers();
    // The controller at this list index asked to pause (indices 0..3 toggle).
    void GameControllerPaused(size_t index);

    // The location delegate.
    void DidUpdateLocations(const LocationReading* locations, size_t count);
    void DidUpdateHeading(const HeadingReading& heading);
    [[nodiscard]] bool ShouldDisplayHeadingCalibration() const { return false; }
    void DidFail();
    int32_t LocationStatus() const { return m_LocationStatus; }
    int32_t HeadingStatus() const { return m_HeadingStatus; }

    MotionManager* GetMotionManager() const { return m_Motion.get(); }

private:
    void InitGameControllers();
    void ReportButton(int32_t joystick, int32_t button, bool pressed);
    void ReportElement(int32_t joystick, int32_t number, const ControllerElement& element);
    void ReportMotion(int32_t joystick, const ControllerMotion& motion);

    std::function<std::unique_ptr<MotionManager>()> m_MakeMotionManager;
    std::unique_ptr<GameControllerSource> m_Controllers;
    std::function<double()> m_Clock;
    std::function<int32_t()> m_AccelerometerFrequency;
    std::unique_ptr<MotionManager> m_Motion;
    float m_GyroUpdateInterval = 0;
    bool m_ControllersInitialised = false;
    bool m_PauseToggles[4] = {false, false, false, false};
    int32_t m_AnyJoystickKeys[17] = {};
    bool m_AnyJoystickPressed[17] = {};
    Quaternion4 m_PreviousAttitude;
    double m_PreviousTime = 0;
    int32_t m_LocationStatus = 0;
    int32_t m_HeadingStatus = 0;
    std::vector<GameControllerState> m_List;
};

// The player's sensors: no device motion here, SDL's game controllers through the application's input.
class ShellInput;
std::unique_ptr<MotionManager> MakeDesktopMotionManager();
// The controllers of the input the function gives (none while it gives null).
std::unique_ptr<GameControllerSource> MakeShellControllerSource(std::function<ShellInput*()> input);
