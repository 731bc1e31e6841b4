/*
 * Feeds motion, controller, location and heading readings to the engine's receivers. Motion data
 * is pulled: a start creates the manager, each poll reads its latest values and turns vectors and
 * attitude into the content orientation, and a stop discards it. Controllers are listed afresh at
 * each poll, and their place in that list decides the joystick number the engine sees. Location
 * and heading arrive through delegate calls instead, which also keep a status for each. Controller
 * motion is sent without the orientation turn, and its attitude and rotation rate may be derived
 * from gravity alone.
 */
#include "AppShell/Sensors.h"

#include <cmath>
#include <cstdio>

#include "Platform/Shell/ShellInput.h"
#include "PlatformDependent/rAziduZarezo/VeltoSensors.h"

namespace
{
    // Gyroscope and device-motion updates stay off in this system.
    constexpr bool kGyroscopeFeatureEnabled = false;

    // Unit quaternions for turns about z: a half turn, then -90 and +90 degrees. A quaternion and
    // its negation describe the same rotation, so the negative w values do no harm.
    const Quaternion4 kUpsideDown{0, 0, 1, -0.0f};
    const Quaternion4 kLandscapeLeft{0, 0, 0.70710677f, -0.70710677f};
    const Quaternion4 kLandscapeRight{0, 0, -0.70710677f, -0.70710677f};

    // Hamilton product: the result rotates by b first and then by a, so the order of the factors
    // matters.
    Quaternion4 Multiply(const Quaternion4& a, const Quaternion4& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    // The conjugate over the squared length, so the input need not be normalised. It must not be
    // all zeros, which would divide by zero.
    Quaternion4 Inverse(const Quaternion4& q)
    {
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        return {-q.x / lengthSquared, -q.y / lengthSquared, -q.z / lengthSquared, q.w / lengthSquared};
    }

    void SendVector(void (*send)(float, float, float), const Vector3d& v)
    {
        const Vector3d r = RemapVectorToOrientation(v, VeltoGetContentOrientation());
        send(float(r.x), float(r.y), float(r.z));
    }

    // No device sensors here: nothing is available and no data ever arrives.
    class DesktopMotionManager final : public MotionManager
    {
    public:
        bool IsAccelerometerAvailable() const override { return false; }
        bool IsGyroAvailable() const override { return false; }
        bool IsDeviceMotionAvailable() const override { return false; }
        void StartAccelerometerUpdates(float) override {}
        void StartGyroUpdates(float) override {}
        void StartDeviceMotionUpdates(float) override {}
        void StopUpdates() override {}
        const AccelerometerData* LatestAccelerometerData() const override { return nullptr; }
        const Vector3d* LatestGyroRotationRate() const override { return nullptr; }
        const DeviceMotionData* LatestDeviceMotion() const override { return nullptr; }
    };

    ControllerElement Element(bool pressed) { return {pressed, pressed ? 1.0f : 0.0f}; }
    // There is no dead zone: the slightest positive value counts as pressed.
    ControllerElement Analog(float value) { return {value > 0.0f, value}; }

    // SDL's game controllers as extended gamepads; one with an accelerometer and a gyroscope has a
    // motion profile without attitude.
    class ShellControllerSource final : public GameControllerSource
    {
    public:
        explicit ShellControllerSource(std::function<ShellInput*()> input) : m_Input(std::move(input)) {}
        bool Available() const override { return true; }
        void Controllers(std::vector<GameControllerState>& out) override
        {
            out.clear();
            // The input is fetched at every call, so it may appear or vanish between polls; null
            // leaves the list empty.
            ShellInput* input = m_Input();
            for (size_t i = 0; input != nullptr && i < input->ControllerCount(); ++i)
            {
                ShellControllerState shell;
                // A controller that cannot be read is skipped, and those after it move up one
                // place and so get a lower joystick number in that poll.
                if (!input->GetController(i, shell))
                    continue;
                GameControllerState state;
                state.hasExtendedGamepad = true;
                state.leftX = shell.leftX;
                state.leftY = shell.leftY;
                state.rightX = shell.rightX;
                state.rightY = shell.rightY;
                state.up = Element(shell.up);
                state.right = Element(shell.right);
                state.down = Element(shell.down);
                state.left = Element(shell.left);
                state.leftShoulder = Element(shell.leftShoulder);
                state.rightShoulder = Element(shell.rightShoulder);
                state.leftTrigger = Analog(shell.leftTrigger);
                state.rightTrigger = Analog(shell.rightTrigger);
                state.buttonY = Element(shell.buttonY);
                state.buttonB = Element(shell.buttonB);
                state.buttonA = Element(shell.buttonA);
                state.buttonX = Element(shell.buttonX);
                // Both sensors are required; with just one, no motion is reported.
                if (shell.hasAccelerometer && shell.hasGyroscope)
                {
                    state.hasMotion = true;
                    // The accelerometer feels the floor's push: gravity, in g, points the other way.
                    for (int k = 0; k < 3; ++k)
                    {
                        // A reading of 9.80665 on an axis becomes a gravity of -1 there.
                        state.motion.gravity[k] = -shell.acceleration[k] / 9.80665f;
                        state.motion.rotationRate[k] = shell.rotationRate[k];
                    }
                    // This answer makes ReportMotion work out the attitude and the rotation rate
                    // from gravity.
                    state.motion.hasAttitudeAndRotationRate = kAttitudeNo;
                }
                out.push_back(state);
            }
        }

    private:
        std::function<ShellInput*()> m_Input;
    };
}

// Quarter turns swap x and y and flip one sign, leaving z alone: (1, 2, 3) becomes (-2, 1, 3) for
// orientation 3 and (2, -1, 3) for 4.
Vector3d RemapVectorToOrientation(const Vector3d& v, int32_t orientation)
{
    switch (orientation)
    {
        case 2: return {-v.x, -v.y, v.z};
        case 3: return {-v.y, v.x, v.z};
        case 4: return {v.y, -v.x, v.z};
        default: return v;
    }
}

// The turn is the right-hand factor, so it acts before the attitude itself.
Quaternion4 RemapAttitudeToOrientation(const Quaternion4& q, int32_t orientation)
{
    switch (orientation)
    {
        case 2: return Multiply(q, kUpsideDown);
        case 3: return Multiply(q, kLandscapeLeft);
        case 4: return Multiply(q, kLandscapeRight);
        default: return q;
    }
}

// Builds the shortest rotation that carries the gravity direction onto -z, with d as the cosine
// between the two. Gravity (1, 0, 0) gives d = 0 and s = 1.414, hence about (0, 0.707, 0, 0.707),
// a quarter turn about y. Gravity says nothing about the turn around the vertical, so z stays 0 on
// this path.
Quaternion4 DeriveAttitudeFromGravity(const float gravity[3])
{
    // Too short a vector has no usable direction; the identity is returned rather than dividing by
    // almost nothing.
    const float length = std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
    if (length < 1.1920929e-7f)
        return {};
    const float nx = gravity[0] / length, ny = gravity[1] / length, nz = gravity[2] / length;
    const float d = -nz;
    if (d >= 0.999999f)
        return {};
    // Near d = -1 the divisor s approaches zero, so a fixed quaternion is returned instead of the
    // formula.
    if (d < -0.999999f)
        return {0, 0, 1, 0};
    const float s = std::sqrt(2.0f * (1.0f + d));
    Quaternion4 q{-ny / s, nx / s, 0, s / 2};
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
}

float CorrectHeadingForOrientation(float heading, int32_t orientation)
{
    // Adding 360 first matters because fmod keeps the sign of its first argument: heading 10 in
    // orientation 2 gives 10 + 360 - 180 = 190, where the bare sum would give -170.
    const float correction = orientation == 2 ? -180.0f : orientation == 3 ? -270.0f : orientation == 4 ? -90.0f : 0.0f;
    return std::fmod(heading + 360.0f + correction, 360.0f);
}

SensorHub::SensorHub(std::function<std::unique_ptr<MotionManager>()> makeMotionManager, std::unique_ptr<GameControllerSource> controllers,
                     std::function<double()> clock, std::function<int32_t()> accelerometerFrequency)
    : m_MakeMotionManager(std::move(makeMotionManager)), m_Controllers(std::move(controllers)), m_Clock(std::move(clock)),
      m_AccelerometerFrequency(std::move(accelerometerFrequency))
{
}

SensorHub::~SensorHub() = default;

// Repeated calls reuse the existing manager. After StopMotionSensors the next call makes a new
// one, which also lets the accelerometer start again.
void SensorHub::StartMotionSensors()
{
    const bool created = m_Motion == nullptr;
    if (created)
        m_Motion = m_MakeMotionManager();
    if (m_Motion == nullptr)
        return;
    if (kGyroscopeFeatureEnabled)
    {
        if (m_Motion->IsGyroAvailable())
            m_Motion->StartGyroUpdates(m_GyroUpdateInterval);
        if (m_Motion->IsDeviceMotionAvailable())
            m_Motion->StartDeviceMotionUpdates(m_GyroUpdateInterval);
    }
    // The accelerometer starts with the manager only: a second start leaves it as it is.
    if (created && m_Motion->IsAccelerometerAvailable())
    {
        // A missing function counts as frequency 0. The test below keeps the accelerometer off
        // then and also prevents a division by zero; 60 gives an interval of 1/60 second.
        const int32_t frequency = m_AccelerometerFrequency ? m_AccelerometerFrequency() : 0;
        if (frequency >= 1)
            m_Motion->StartAccelerometerUpdates(1.0f / float(frequency));
    }
}

void SensorHub::StopMotionSensors()
{
    if (m_Motion == nullptr)
        return;
    m_Motion->StopUpdates();
    m_Motion.reset();
}

// Sends values at every call, even without a manager or data: the vectors are then zero and the
// attitude is the identity turned for the orientation. PollAccelerometer, by contrast, queues
// nothing when it has no reading.
void SensorHub::PollDeviceMotion()
{
    Vector3d raw;
    if (m_Motion != nullptr)
        if (const Vector3d* rate = m_Motion->LatestGyroRotationRate())
            raw = *rate;
    DeviceMotionData motion;
    if (m_Motion != nullptr)
        if (const DeviceMotionData* data = m_Motion->LatestDeviceMotion())
            motion = *data;
    SendVector(&VeltoSetGyroRotationRate, raw);
    SendVector(&VeltoSetGyroRotationRateUnbiased, motion.rotationRate);
    SendVector(&VeltoSetUserAcceleration, motion.userAcceleration);
    SendVector(&VeltoSetGravity, motion.gravity);
    const Quaternion4 attitude = RemapAttitudeToOrientation(motion.attitude, VeltoGetContentOrientation());
    VeltoSetAttitude(attitude.x, attitude.y, attitude.z, attitude.w);
}

void SensorHub::PollAccelerometer()
{
    if (m_Motion == nullptr)
        return;
    const AccelerometerData* data = m_Motion->LatestAccelerometerData();
    if (data == nullptr)
        return;
    const Vector3d a = RemapVectorToOrientation(data->acceleration, VeltoGetContentOrientation());
    VeltoQueueAccelerometerSample(float(a.x), float(a.y), float(a.z), data->timestamp);
}

bool SensorHub::IsGyroAvailable() const { return m_Motion != nullptr && m_Motion->IsGyroAvailable(); }

// Resolves the key codes of the buttons that stand for any joystick once, since the names do not
// change between polls. PollGameControllers calls it before it uses those codes.
void SensorHub::InitGameControllers()
{
    if (m_ControllersInitialised)
        return;
    m_ControllersInitialised = true;
    for (int button = 0; button < 17; ++button)
    {
        char name[32];
        std::snprintf(name, sizeof name, "joystick button %d", button);
        m_AnyJoystickKeys[button] = VeltoKeyCodeFromName(name);
        m_AnyJoystickPressed[button] = false;
    }
}

// Sets the joystick's own key at once but only collects the any-joystick state. Because of the OR,
// a button held on joystick 1 stays pressed when joystick 2 reports it released. The button must
// lie in 0 to 16, the size of the array.
void SensorHub::ReportButton(int32_t joystick, int32_t button, bool pressed)
{
    char name[48];
    std::snprintf(name, sizeof name, "joystick %d button %d", joystick, button);
    VeltoSetJoystickButton(VeltoKeyCodeFromName(name), pressed);
    m_AnyJoystickPressed[button] = m_AnyJoystickPressed[button] || pressed;
}

// One number serves as both button and axis, so element 10 sets button 10 and axis 10.
void SensorHub::ReportElement(int32_t joystick, int32_t number, const ControllerElement& element)
{
    ReportButton(joystick, number, element.pressed);
    VeltoSetJoystickAxis(joystick, number, element.value);
}

// Axes follow a fixed layout: gravity from 15, user acceleration from 18, rotation rate from 21
// and attitude from 24 to 27.
void SensorHub::ReportMotion(int32_t joystick, const ControllerMotion& motion)
{
    for (int k = 0; k < 3; ++k)
    {
        VeltoSetJoystickAxis(joystick, 15 + k, motion.gravity[k]);
        VeltoSetJoystickAxis(joystick, 18 + k, motion.userAcceleration[k]);
    }
    float rate[3] = {motion.rotationRate[0], motion.rotationRate[1], motion.rotationRate[2]};
    Quaternion4 attitude{motion.attitude[0], motion.attitude[1], motion.attitude[2], motion.attitude[3]};
    // Only an explicit no leads to derived values; a yes or an unanswered query passes on what the
    // controller supplied.
    if (motion.hasAttitudeAndRotationRate == kAttitudeNo)
    {
        attitude = DeriveAttitudeFromGravity(motion.gravity);
        const double now = m_Clock ? m_Clock() : 0.0;
        // Two controllers polled at the same instant: no time has passed, so no rotation is measured
        // (dividing by the zero interval would send infinities).
        const double interval = m_PreviousTime - now;
        // The interval is previous minus current time, so k is negative while the clock advances:
        // 1.00 followed by 1.25 gives k = -4.
        const float k = interval != 0.0 ? float(1.0 / interval) : 0.0f;
        // The turn since the last derived attitude, expressed in that earlier attitude's axes. The
        // first call compares against the identity at time 0.
        const Quaternion4 d = Multiply(Inverse(m_PreviousAttitude), attitude);
        rate[0] = k * std::atan2(2 * (d.x * d.z + d.w * d.y), 1 - 2 * (d.x * d.x + d.y * d.y));
        // Rounding can push the argument just past 1 or -1, where asin would give NaN, hence the
        // clamp.
        rate[1] = k * std::asin(std::fmax(-1.0f, std::fmin(1.0f, 2 * (d.w * d.x - d.z * d.y))));
        rate[2] = k * std::atan2(2 * (d.y * d.x + d.w * d.z), 1 - 2 * (d.z * d.z + d.x * d.x));
        // Stored only after the difference has been taken; storing earlier would make every turn
        // zero.
        m_PreviousAttitude = attitude;
        m_PreviousTime = now;
    }
    for (int k = 0; k < 3; ++k)
        VeltoSetJoystickAxis(joystick, 21 + k, rate[k]);
    VeltoSetJoystickAxis(joystick, 24, attitude.x);
    VeltoSetJoystickAxis(joystick, 25, attitude.y);
    VeltoSetJoystickAxis(joystick, 26, attitude.z);
    VeltoSetJoystickAxis(joystick, 27, attitude.w);
}

// The order matters: the any-joystick flags are cleared first, each controller then adds its
// buttons, and the combined state is sent last. With no controllers the final loop still runs and
// releases those keys.
void SensorHub::PollGameControllers()
{
    InitGameControllers();
    m_List.clear();
    if (m_Controllers != nullptr && m_Controllers->Available())
        m_Controllers->Controllers(m_List);
    for (bool& pressed : m_AnyJoystickPressed)
        pressed = false;
    for (size_t i = 0; i < m_List.size(); ++i)
    {
        const GameControllerState& c = m_List[i];
        // Joystick numbers start at 1, so the first controller in the list is joystick 1.
        const int32_t j = int32_t(i + 1);
        if (c.hasExtendedGamepad)
        {
            VeltoSetJoystickAxis(j, 0, c.leftX);
            // The sign is flipped, so a stick pushed fully up (leftY = 1) reads -1 on axis 1. The
            // extended profile wins when a controller has both.
            VeltoSetJoystickAxis(j, 1, -c.leftY);
            VeltoSetJoystickAxis(j, 2, c.rightX);
            VeltoSetJoystickAxis(j, 3, -c.rightY);
        }
        else if (c.hasGamepad)
        {
            VeltoSetJoystickAxis(j, 0, c.dpadX);
            VeltoSetJoystickAxis(j, 1, -c.dpadY);
        }
        if (c.hasExtendedGamepad || c.hasGamepad)
        {
            ReportElement(j, 4, c.up);
            ReportElement(j, 5, c.right);
            ReportElement(j, 6, c.down);
            ReportElement(j, 7, c.left);
            ReportElement(j, 8, c.leftShoulder);
            ReportElement(j, 9, c.rightShoulder);
            if (c.hasExtendedGamepad)
            {
                ReportElement(j, 10, c.leftTrigger);
                ReportElement(j, 11, c.rightTrigger);
            }
            ReportElement(j, 12, c.buttonY);
            ReportElement(j, 13, c.buttonB);
            ReportElement(j, 14, c.buttonA);
            ReportElement(j, 15, c.buttonX);
        }
        if (c.hasMotion)
            ReportMotion(j, c.motion);
        // A pause request shows as button 0 held for a single poll, since the toggle is cleared
        // right after it is reported and the next poll releases the button. Controllers beyond the
        // fourth have no toggle and report it released.
        const bool paused = i < 4 && m_PauseToggles[i];
        ReportButton(j, 0, paused);
        if (i < 4)
            m_PauseToggles[i] = false;
    }
    for (int button = 0; button < 17; ++button)
        VeltoSetJoystickButton(m_AnyJoystickKeys[button], m_AnyJoystickPressed[button]);
}

void SensorHub::GameControllerPaused(size_t index)
{
    // Two requests between polls cancel each other out. The range test protects the four-entry
    // array.
    if (index < 4)
        m_PauseToggles[index] = !m_PauseToggles[index];
}

void SensorHub::DidUpdateLocations(const LocationReading* locations, size_t count)
{
    // An empty batch leaves the status as it was and keeps count - 1 from wrapping around.
    if (count == 0)
        return;
    const LocationReading& last = locations[count - 1];
    m_LocationStatus = 2;
    VeltoSetLastLocation(last.timestamp, float(last.latitude), float(last.longitude), float(last.altitude),
                         float(last.horizontalAccuracy), float(last.verticalAccuracy));
}

void SensorHub::DidUpdateHeading(const HeadingReading& heading)
{
    m_HeadingStatus = 2;
    // Read once, so the vector and both headings are turned for the same orientation.
    const int32_t orientation = VeltoGetContentOrientation();
    const Vector3d raw = RemapVectorToOrientation(heading.raw, orientation);
    VeltoSetLastHeading(CorrectHeadingForOrientation(float(heading.magneticHeading), orientation),
                        CorrectHeadingForOrientation(float(heading.trueHeading), orientation), float(raw.x), float(raw.y),
                        float(raw.z), heading.timestamp);
}

// Marks both services at once, but each recovers separately at its own next update. The last
// values sent to the engine are left alone.
void SensorHub::DidFail()
{
    m_LocationStatus = 3;
    m_HeadingStatus = 3;
}

// With this manager a start begins no updates, and PollDeviceMotion keeps sending its defaults.
std::unique_ptr<MotionManager> MakeDesktopMotionManager() { return std::make_unique<DesktopMotionManager>(); }

// The source keeps the function and calls it at later polls, so anything it captures by reference
// must outlive the source.
std::unique_ptr<GameControllerSource> MakeShellControllerSource(std::function<ShellInput*()> input)
{
    return std::make_unique<ShellControllerSource>(std::move(input));
}
