// The core module's math, time and keyboard members over the engine's own internal calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ApplicationCalls.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/System/TimeCalls.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Puts the global generator in a known state, so a test can work out the next draw in advance
    // and compare it with what the managed member returns.
    void SetGeneratorState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
    {
        Random& random = GetGlobalRandom();
        random.x = x, random.y = y, random.z = z, random.w = w;
    }

    // The unit float of a generator in the state given, drawn on a copy.
    float UnitOf(Random copy)
    {
        // The factor is given as a bit pattern and copied into a float, which fixes it to the last
        // bit. It is slightly more than 2 to the power -23, so the largest masked draw, 0x7FFFFF,
        // scales to 1 after rounding.
        const uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof scale);
        // The mask keeps 23 bits, which a float represents exactly, so the conversion loses
        // nothing.
        return float(copy.Get() & 0x7FFFFFu) * scale;
    }

    // Registers the internal calls before each test, since the managed members called in the tests
    // reach the engine through them.
    class ManagedValueCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            RegisterRandomMathCurveCalls();
            RegisterTimeCalls();
            RegisterTouchKeyboardCalls();
            RegisterApplicationCalls();
        }
    };

    std::vector<std::string> g_ValueCallLogs;
    void RecordValueCallLog(const LogEntry& entry, LogType, bool) { g_ValueCallLogs.push_back(entry.message); }

    // Stands in for the platform keyboard: it records the arguments of each opening as one line of
    // text and answers the other queries with fixed values.
    class ArgumentRecordingKeyboard : public TouchKeyboardShell
    {
    public:
        void SetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder,
                       int32_t limit) override
        {
            // The four flags are printed as adjacent digits in parameter order: autocorrection,
            // multiline, secure, alert.
            params.push_back(std::to_string(type) + " " + std::to_string(autocorrection) + std::to_string(multiline) + std::to_string(secure) +
                             std::to_string(alert) + " '" + text + "' '" + placeholder + "' " + std::to_string(limit));
        }
        void Show() override {}
        void LostFocus() override {}
        bool IsActive() override { return true; }
        int32_t GetStatus() override { return 0; }
        const char* GetText() override { return ""; }
        void SetText(const char*) override {}
        void SetInputHidden(bool) override {}
        void SetCharacterLimit(int32_t) override {}
        bool Exists() override { return true; }
        // Two different numbers, so swapped start and length would be noticed.
        void GetSelection(int32_t* start, int32_t* length) override { *start = 3, *length = 4; }
        void SetSelection(int32_t, int32_t) override {}

        std::vector<std::string> params;
    };

    // Destroy as registered, counted with the thread it ran on when it finds a native keyboard to
    // destroy (keyboards of an earlier run, destroyed by hand, may be collected now too: their records are gone).
    int g_DestroyCount = 0;
    bool g_DestroyOnMainThread = false;
    void CountingDestroy(ScriptingObjectPtr self)
    {
        // Checked before the real destroy runs, because that call clears the record.
        if (ScriptingObjectGetNativeRecord(self) != nullptr)
        {
            ++g_DestroyCount;
            g_DestroyOnMainThread = managed::IsMainThread();
        }
        // The real function still does the work, so the counting does not change how the keyboard
        // is released.
        TouchKeyboardCall_Destroy(self);
    }

    // A keyboard nothing refers to: opened on a thread of its own, which ends, so no stale pointer
    // on this thread's stack keeps it alive.
    void OpenAndDrop()
    {
        bool opened = false;
        std::thread([&opened] {
            // A thread has to be attached to the runtime before it may create managed objects, and
            // it is detached again before it ends.
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            // Only a flag leaves the thread; returning the pointer would put a reference on the
            // caller's stack.
            opened = VeltoEngine::TouchScreenKeyboard_Open(managed::StringNew("dropped"), 0, true, false, false)->nativeKeyboard != nullptr;
            managed::ThreadDetach(thread);
        }).join();
        // Read after the join, so the worker has finished writing it. A failure here returns from
        // this helper only, not from the calling test.
        ASSERT_TRUE(opened);
    }
}

TEST_F(ManagedValueCallsTest, RandomGivesTheFormulasValuesOfTheGeneratorsState)
{
    using namespace VeltoEngine;
    SetGeneratorState(1, 2, 3, 4);
    // A copy, so working out the expected value does not advance the global generator.
    Random state = GetGlobalRandom();
    const float u = UnitOf(state);
    EXPECT_EQ(u, Random_get_value());

    // The draw above advanced the state, so it is set again before each comparison that expects
    // the same draw.
    SetGeneratorState(1, 2, 3, 4);
    // The unit value weights the minimum and its complement the maximum, so a small draw lands
    // near 7 and a large one near 2.
    EXPECT_EQ(u * 2.0f + (1.0f - u) * 7.0f, Random_Range(2.0f, 7.0f));

    SetGeneratorState(5, 6, 7, 8);
    state = GetGlobalRandom();
    const uint32_t next = state.Get();
    // The span is 20 - (-10) = 30 and the upper bound is excluded. The sum is done in unsigned
    // arithmetic, where the wrap of -10 is defined, and converted back at the end.
    EXPECT_EQ(int32_t(uint32_t(-10) + next % 30u), Random_Range(-10, 20));
    SetGeneratorState(5, 6, 7, 8);
    // With the bounds reversed the draw counts down from the first: 3 - (0, 1 or 2) gives 3, 2 or
    // 1, never the second bound 0.
    EXPECT_EQ(int32_t(3u - next % 3u), Random_Range(3, 0));

    SetGeneratorState(9, 10, 11, 12);
    state = GetGlobalRandom();
    const float a = UnitOf(state);
    // UnitOf draws on its own copy, so the state has to be advanced by hand to reach the second
    // draw.
    state.Get();
    const float b = UnitOf(state);
    const float angle = (1.0f - a) * 6.2831855f;
    // The first draw sets the angle and the second the radius. The square root spreads the points
    // evenly over the area; without it they would crowd around the centre.
    const float radius = std::sqrt(1.0f - b);
    const Vector2 point = Random_get_insideUnitCircle();
    EXPECT_FLOAT_EQ(std::cos(angle) * radius, point.x);
    EXPECT_FLOAT_EQ(std::sin(angle) * radius, point.y);

    // Both ends of the float range are reachable: a draw of 0 gives max, a full draw gives min.
    SetGeneratorState(0, 0, 0, 0);
    EXPECT_EQ(7.0f, Random_Range(2.0f, 7.0f));
    SetGeneratorState(0, 0, 0, 0x7FFFF0u);  // the next output, w ^ (w >> 19), is 0x7FFFFF
    // 0x7FFFF0 >> 19 is 0xF, which fills the four low zero bits. The unit value is then 1, the
    // weight of 7 becomes 0, and exactly 2 remains.
    EXPECT_EQ(2.0f, Random_Range(2.0f, 7.0f));

    // A fixed clock value makes the following loop repeatable.
    SeedGlobalRandomFromClock([]() -> int64_t { return 77; });
    // Equal bounds return the bound itself; a span of 0 must not reach the remainder operation.
    EXPECT_EQ(5, Random_Range(5, 5));
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(0, Random_Range(0, 1));
        const int32_t down = Random_Range(3, 0);
        EXPECT_TRUE(down >= 1 && down <= 3) << down;
        const float value = Random_get_value();
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
    }
}

TEST_F(ManagedValueCallsTest, EulerAnglesRoundTripThroughTheEngine)
{
    using namespace VeltoEngine;
    Quaternion q = Quaternion_Euler(0, 370, 0);
    const Vector3 euler = Quaternion_get_eulerAngles(&q);
    EXPECT_NEAR(0.0f, euler.x, 1e-3f);
    // 370 degrees comes back as 370 - 360 = 10.
    EXPECT_NEAR(10.0f, euler.y, 1e-3f);
    EXPECT_NEAR(0.0f, euler.z, 1e-3f);
    // A quarter turn about y takes forward to right, through the engine's Euler conversion.
    const Vector3 turned = Quaternion_op_MultiplyVector(Quaternion_Euler(0, 90, 0), Vector3_get_forward());
    EXPECT_NEAR(1.0f, turned.x, 1e-6f);
    EXPECT_NEAR(0.0f, turned.z, 1e-6f);
    // Every other rotation call agrees with the quarter turn (each call's function type is the one
    // managed code calls it through).
    const Quaternion quarter = Quaternion_Euler(0, 90, 0);
    const Vector3 right = Vector3_get_right(), forward = Vector3_get_forward();
    // Six ways to build the same quarter turn. The last passes 2 as its parameter and still ends
    // at the target, because that interpolation clamps to 1.
    const Quaternion built[] = {Quaternion_AngleAxis(90, Vector3_get_up()), Quaternion_LookRotationForward(right),
                                Quaternion_FromToRotation(forward, right), Quaternion_Slerp(Quaternion_get_identity(), quarter, 1),
                                Quaternion_SlerpUnclamped(Quaternion_get_identity(), quarter, 1), Quaternion_Lerp(Quaternion_get_identity(), quarter, 2)};
    for (const Quaternion& q : built)
        EXPECT_TRUE(Quaternion_op_Equality(quarter, q)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    const Vector3 halfway = Vector3_Slerp(right, forward, 0.5f);
    // Halfway along the arc both components are the cosine of 45 degrees; a straight-line blend
    // would give 0.5.
    EXPECT_NEAR(0.70710677f, halfway.x, 1e-6f);
    EXPECT_NEAR(0.70710677f, halfway.z, 1e-6f);
    // The parameter 2 is clamped to 1, so the result is the end vector.
    EXPECT_TRUE(Vector3_op_Equality(forward, Vector3_Slerp(right, forward, 2)));
    EXPECT_NEAR(0.21404114f, Mathf_GammaToLinearSpace(0.5f), 1e-6f);
    EXPECT_NEAR(0.5f, Mathf_LinearToGammaSpace(Mathf_GammaToLinearSpace(0.5f)), 1e-5f);
    // The inverse is the conjugate; the inverse of the zero matrix is the zero matrix.
    const Quaternion inverse = Quaternion_Inverse(Quaternion{1, 2, 3, 4});
    // The input is not normalized, and the result is not divided by its squared length: x only
    // changes sign and w stays 4.
    EXPECT_EQ(-1.0f, inverse.x);
    EXPECT_EQ(4.0f, inverse.w);
    const Matrix4x4 zero = Matrix4x4_Inverse(Matrix4x4_get_zero());
    for (float element : zero.m)
        EXPECT_EQ(0.0f, element);
    Matrix4x4 ortho = Matrix4x4_Ortho(-1, 1, -1, 1, 0, 2);
    // The first element is 2 / (right - left) = 2 / (1 - (-1)) = 1.
    EXPECT_EQ(1.0f, Matrix4x4_get_Item(&ortho, 0));
}

TEST_F(ManagedValueCallsTest, TimeScaleOutsideZeroToHundredIsRefused)
{
    using namespace VeltoEngine;
    TimeManager* time = CreateObjectOfType<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(AwakeFromLoadMode(0));
    // The manager is put in its slot only after it has been reset and awakened.
    SetManagerInSlot(kTimeManagerSlot, time);
    CoreServices services = GetCoreServices();
    services.logEntryHandlersInvoker = &RecordValueCallLog;
    {
        ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
        g_ValueCallLogs.clear();
        struct Case
        {
            float value;
            float after;
        };
        // The order matters: both limits are accepted, then 2 is set, and the two refused values
        // must leave that 2 in place.
        const Case cases[] = {{100.0f, 100.0f}, {0.0f, 0.0f}, {2.0f, 2.0f}, {101.0f, 2.0f}, {-1.0f, 2.0f}};
        for (const Case& c : cases)
        {
            Time_set_timeScale(c.value);
            EXPECT_EQ(c.after, Time_get_timeScale()) << c.value;
        }
    }
    // One message for each of the two refused values, and none for the accepted ones.
    ASSERT_EQ(2u, g_ValueCallLogs.size());
    EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.", g_ValueCallLogs[0]);
    // The slot is emptied before the object is deleted, so it never holds a pointer to a destroyed
    // manager.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(time);
}

TEST_F(ManagedValueCallsTest, TouchReadsItsWordsOfTheEnginesRecord)
{
    using namespace VeltoEngine;
    ::Touch record;
    // The fields get distinct values, so a getter reading the wrong word would fail. The raw
    // position in particular differs from the position.
    record.fingerId = 7;
    record.positionX = 10.5f, record.positionY = 20.25f;
    record.rawPositionX = -1, record.rawPositionY = -2;
    record.deltaX = 3, record.deltaY = -4;
    record.deltaTime = 0.5f;
    record.tapCount = 2;
    record.phase = kTouchMoved;
    record.type = kTouchStylus;
    VeltoEngine::Touch touch;
    // The raw copy below is only meaningful while both layouts have the same size, so a mismatch
    // stops the build.
    static_assert(sizeof touch == sizeof record);
    std::memcpy(&touch, &record, sizeof touch);
    EXPECT_EQ(7, Touch_get_touchId(&touch));
    EXPECT_EQ(10.5f, Touch_get_position(&touch).x);
    EXPECT_EQ(20.25f, Touch_get_position(&touch).y);
    EXPECT_EQ(3.0f, Touch_get_positionDelta(&touch).x);
    EXPECT_EQ(-4.0f, Touch_get_positionDelta(&touch).y);
    EXPECT_EQ(int32_t(kTouchMoved), Touch_get_phase(&touch));
    EXPECT_EQ(int32_t(kTouchStylus), Touch_get_type(&touch));
}

TEST_F(ManagedValueCallsTest, KeyboardPlatformsArgumentsAndRelease)
{
    using namespace VeltoEngine;
    // Runs past both ends of the listed numbers, including a negative one, so an unexpected extra
    // platform is caught too.
    for (int32_t platform = -1; platform < 70; ++platform)
    {
        const bool expected = platform == 8 || platform == 11 || platform == 23 || platform == 31 || platform == 32;
        EXPECT_EQ(expected, TouchScreenKeyboard_IsSupportedOn(platform)) << platform;
    }
    EXPECT_TRUE(TouchScreenKeyboard_get_isSupported());  // this player reports 8

    // Declared before the scope that installs it. Locals are destroyed in reverse order, so the
    // shell outlives that scope.
    ArgumentRecordingKeyboard shell;
    ExportSystemServices services = GetExportSystemServices();
    services.touchKeyboard = &shell;
    ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices> scope(services);

    TouchScreenKeyboard* keyboard = TouchScreenKeyboard_Open(managed::StringNew("hi"), 4, true, false, true);
    TouchScreenKeyboard* full = TouchScreenKeyboard_OpenFull(managed::StringNew("x"), 2, false, true, false, true, managed::StringNew("name"), 12);
    ASSERT_EQ(2u, shell.params.size());
    // True, false, true for the first three flags and no alert give 1010. The short form also
    // supplies an empty placeholder and a limit of 0.
    EXPECT_EQ("4 1010 'hi' '' 0", shell.params[0]);
    EXPECT_EQ("2 0101 'x' 'name' 12", shell.params[1]);
    EXPECT_NE(nullptr, keyboard->nativeKeyboard);
    const RangeInt selection = TouchScreenKeyboard_get_selection(keyboard);
    EXPECT_EQ(3, selection.start);
    EXPECT_EQ(4, selection.length);
    TouchScreenKeyboard_Destroy(full);
    EXPECT_EQ(nullptr, full->nativeKeyboard);
    // The shell would answer 0, so the 1 shows that the query did not reach it.
    EXPECT_EQ(1, TouchScreenKeyboard_get_status(full));  // a destroyed keyboard answers the defaults
    TouchScreenKeyboard_Destroy(keyboard);

    // A keyboard collected without Destroy is destroyed once, on the main thread.
    managed::AddInternalCall("VeltoEngine.TouchScreenKeyboard::Destroy", reinterpret_cast<const void*>(&CountingDestroy));
    g_DestroyCount = 0;
    OpenAndDrop();
    // Each round collects, lets the finalizers finish, and then runs the calls queued for the main
    // thread, where the destroy has to happen. Repeating the round also shows that a second
    // destroy does not follow.
    for (int i = 0; i < 3; ++i)
    {
        managed::GCCollect();
        managed::GCWaitForPendingFinalizers();
        managed::RunMainThreadCalls();
    }
    EXPECT_EQ(1, g_DestroyCount);
    EXPECT_TRUE(g_DestroyOnMainThread);
    // The table of internal calls outlives this test, so the counting version is replaced by the
    // regular one.
    RegisterTouchKeyboardCalls();
}
