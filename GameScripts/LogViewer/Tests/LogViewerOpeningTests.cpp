// Opening and closing the viewer (four touches, the GUI companion added and removed), the circle
// and double-tap detectors with the mouse and with a finger, the message receiver's unit and text,
// and a receiver that throws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/Tests/LogViewerStoreTestSupport.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    VeltoEngine::Touch OpeningTouch(int32_t finger, float x, float y, int32_t phase)
    {
        VeltoEngine::Touch touch{};
        touch.m_FingerId = finger;
        touch.m_Position = VeltoEngine::Vector2{x, y};
        touch.m_Phase = phase;
        return touch;
    }

    void OpeningFingers(int count)
    {
        StoreWorld().touches.clear();
        for (int i = 0; i < count; ++i)
            StoreWorld().touches.push_back(OpeningTouch(i, 100.0f + 50.0f * float(i), 100.0f, 0));
    }

    // One frame of the stroke: the mouse held at the point (desktop) or the single finger moved
    // there (touch platforms); answers the circle detector.
    bool OpeningStrokeTo(LogViewer* viewer, float x, float y)
    {
        if (StoreWorld().platform == 8)
            StoreWorld().touches = {OpeningTouch(0, x, y, 1)};
        else
        {
            StoreWorld().mouseHeld = true;
            StoreWorld().mouse = VeltoEngine::Vector2{x, y};
        }
        return LogViewer_IsCircleGestureDone(viewer);
    }

    // The points of a circle of the radius around (400, 300), 9 degrees apart, starting at angle 0.
    std::vector<VeltoEngine::Vector2> OpeningCircle(float radius, int points)
    {
        std::vector<VeltoEngine::Vector2> circle;
        for (int i = 0; i < points; ++i)
        {
            const float angle = float(i) * 9.0f * 3.14159265f / 180.0f;
            circle.push_back(VeltoEngine::Vector2{400.0f + radius * std::cos(angle), 300.0f + radius * std::sin(angle)});
        }
        return circle;
    }

    // Strokes the points until the detector answers true; the point's index then, -1 when never.
    int OpeningFirstSuccess(LogViewer* viewer, const std::vector<VeltoEngine::Vector2>& points)
    {
        for (size_t i = 0; i < points.size(); ++i)
            if (OpeningStrokeTo(viewer, points[i].x, points[i].y))
                return int(i);
        return -1;
    }

    bool OpeningTapAt(LogViewer* viewer, float time)
    {
        StoreWorld().time = time;
        StoreWorld().mouseDown = true;
        const bool done = LogViewer_IsDoubleTapDone(viewer);
        StoreWorld().mouseDown = false;
        return done;
    }

    // A receiver that throws from the viewer's log message.
    class ThrowingReceiver : public VeltoEngine::MonoBehaviour
    {
    };
    void ThrowingReceiverLog(ThrowingReceiver*, ViewerLog*) { managed::RaiseByName("System", "InvalidOperationException", "receiver failed"); }
    // A receiver that, while the viewer stores the first message, has another thread log a line
    // and waits (up to a minute) until that thread's log call has returned.
    class ThreadLoggingReceiver : public VeltoEngine::MonoBehaviour
    {
    };
    std::atomic<int> g_ReceiverCalls{0};
    std::atomic<bool> g_OtherThreadLogged{false};
    bool g_OtherThreadLoggedInTime = false;
    void ThreadLoggingReceiverLog(ThreadLoggingReceiver*, ViewerLog*)
    {
        if (g_ReceiverCalls.fetch_add(1) != 0)
            return;
        std::thread other([] {
            managed::ThreadAttach(managed::GetRootDomain());
            VeltoEngine::Application_CallLogCallback(managed::StringNew("from another thread"), managed::StringNew(""), 3, false);
            g_OtherThreadLogged = true;
            managed::ThreadDetach(managed::ThreadCurrent());
        });
        for (int i = 0; i < 60000 && !g_OtherThreadLogged.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_OtherThreadLoggedInTime = g_OtherThreadLogged.load();
        if (g_OtherThreadLoggedInTime)
            other.join();
        else
            other.detach();  // it waits for the viewer's lock, which the storing pass holds
    }
    void OpeningDeclareThrowingReceiver(managed::Image* image)
    {
        auto receiver = managed::DeclareClass<ThrowingReceiver>(image, "", "ThrowingLogReceiver", managed::ClassOf<VeltoEngine::MonoBehaviour>());
        receiver.InstanceMethod<&ThrowingReceiverLog>(LogViewerConstants::kLogMessage, managed::kMethodPrivate);
        auto logging = managed::DeclareClass<ThreadLoggingReceiver>(image, "", "ThreadLoggingReceiver", managed::ClassOf<VeltoEngine::MonoBehaviour>());
        logging.InstanceMethod<&ThreadLoggingReceiverLog>(LogViewerConstants::kLogMessage, managed::kMethodPrivate);
    }
    managed::Class* OpeningThrowingReceiverClass()
    {
        static const bool s_Declared = (managed::RegisterImageContents("Assembly-CSharp.dll", &OpeningDeclareThrowingReceiver), true);
        (void)s_Declared;
        return managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "ThrowingLogReceiver");
    }
}

TEST_F(LogViewerStoreTest, FourTouchesOpenTheViewerThreeNeverDoAndClosingRemovesTheCompanionAtOnce)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    OpeningFingers(3);
    for (int frame = 0; frame < 5; ++frame)
        LogViewer_Update(viewer);
    EXPECT_FALSE(viewer->isOpen);
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 0);

    viewer->page = int32_t(ViewerPage::Info);
    OpeningFingers(4);
    LogViewer_Update(viewer);
    EXPECT_TRUE(viewer->isOpen);
    EXPECT_EQ(viewer->page, int32_t(ViewerPage::Logs));
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 1);
    OpeningFingers(5);  // a fifth finger, or holding them, adds nothing
    LogViewer_Update(viewer);
    LogViewer_Update(viewer);
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 1);

    LogViewer_Hide(viewer);
    EXPECT_FALSE(viewer->isOpen);
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 0);  // gone before the frame ends
    OpeningFingers(4);
    LogViewer_Update(viewer);
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 1);
}

TEST_F(LogViewerStoreTest, AClosedLoopCountsOneCircleAndASharpTurnResetsTheDetector)
{
    // Screen 800 x 600: a loop needs a path longer than 350 and an end within 175 of its start.
    for (int32_t platform : {13, 8})
    {
        SCOPED_TRACE(platform);
        StoreWorld().platform = platform;
        LogViewer* viewer = NewViewer();
        ASSERT_NE(viewer, nullptr);

        // A radius of 100 (segments of 15.7): the loop closes enough at 28 points (252 degrees).
        const int success = OpeningFirstSuccess(viewer, OpeningCircle(100.0f, 40));
        EXPECT_EQ(success, 28);
        EXPECT_EQ(viewer->gestureCount, 1);
        EXPECT_EQ(CountOf(viewer->gesturePoints), 0);

        // Two circles needed: the first loop counts, the second succeeds.
        viewer->circlesToOpen = 2;
        viewer->gestureCount = 0;
        EXPECT_EQ(OpeningFirstSuccess(viewer, OpeningCircle(100.0f, 29)), -1);
        EXPECT_EQ(viewer->gestureCount, 1);
        EXPECT_EQ(OpeningFirstSuccess(viewer, OpeningCircle(100.0f, 29)), 28);
        EXPECT_EQ(viewer->gestureCount, 2);

        // Out and back along a line: the turn resets points and count.
        viewer->circlesToOpen = 1;
        viewer->gestureCount = 1;
        std::vector<VeltoEngine::Vector2> line;
        for (int i = 0; i < 12; ++i)
            line.push_back(VeltoEngine::Vector2{100.0f + 20.0f * float(i), 100.0f});
        line.push_back(VeltoEngine::Vector2{300.0f, 100.0f});
        line.push_back(VeltoEngine::Vector2{280.0f, 100.0f});  // the detector looks one segment behind
        EXPECT_EQ(OpeningFirstSuccess(viewer, line), -1);
        EXPECT_EQ(viewer->gestureCount, 0);
        EXPECT_EQ(CountOf(viewer->gesturePoints), 0);

        // Points within 10 pixels of the last are not taken.
        for (int i = 0; i < 20; ++i)
            (void)OpeningStrokeTo(viewer, 300.0f + 0.5f * float(i), 300.0f);
        EXPECT_EQ(CountOf(viewer->gesturePoints), 1);
        VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(viewer));
        StoreWorld().touches.clear();
        StoreWorld().mouseHeld = false;
    }
}

TEST_F(LogViewerStoreTest, TapsLessThanAFifthOfASecondApartAreADoubleTap)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(OpeningTapAt(viewer, 1.0f));
    EXPECT_TRUE(OpeningTapAt(viewer, 1.15f));
    EXPECT_FALSE(OpeningTapAt(viewer, 1.2f));  // a third tap right after starts a new pair
    EXPECT_FALSE(OpeningTapAt(viewer, 1.45f));  // 0.25 s later: too slow, a new first tap
    EXPECT_TRUE(OpeningTapAt(viewer, 1.6f));
    StoreWorld().time = 1.65f;
    EXPECT_FALSE(LogViewer_IsDoubleTapDone(viewer));  // no press this frame

    // With a finger: a second finger on the screen forgets the first tap.
    StoreWorld().platform = 8;
    StoreWorld().touches = {OpeningTouch(0, 10.0f, 10.0f, 0)};
    StoreWorld().time = 2.0f;
    EXPECT_FALSE(LogViewer_IsDoubleTapDone(viewer));
    StoreWorld().touches = {OpeningTouch(0, 10.0f, 10.0f, 2), OpeningTouch(1, 50.0f, 10.0f, 0)};
    EXPECT_FALSE(LogViewer_IsDoubleTapDone(viewer));
    StoreWorld().touches = {OpeningTouch(0, 10.0f, 10.0f, 0)};
    StoreWorld().time = 2.1f;
    EXPECT_FALSE(LogViewer_IsDoubleTapDone(viewer));
    StoreWorld().time = 2.2f;
    EXPECT_TRUE(LogViewer_IsDoubleTapDone(viewer));
}

TEST_F(LogViewerStoreTest, TheReceiversUnitByScreenWidthGivesWayToTheStoredUnit)
{
    struct UnitCase
    {
        int32_t width;
        bool stored;
        float expected;
    };
    for (const UnitCase& unit : {UnitCase{1024, false, 32.0f}, UnitCase{1024, true, 40.0f}, UnitCase{800, true, 40.0f}})
    {
        SCOPED_TRACE(unit.width);
        StoreWorld().screenWidth = unit.width;
        StoreWorld().floats.clear();
        if (unit.stored)
            StoreWorld().floats["LogViewer.unitSize"] = 40.0f;
        LogViewer* viewer = NewViewer(true);
        ASSERT_NE(viewer, nullptr);
        EXPECT_FLOAT_EQ(viewer->unitSize.x, unit.expected);
        EXPECT_FLOAT_EQ(viewer->unitSize.y, unit.expected);
        EXPECT_EQ(TextOf(viewer->userData), LogViewerConstants::kUserDataText);  // the receiver ran
        // Its own figure, when asked again after the settings: 48 on a wide screen, 32 else.
        EXPECT_TRUE(LogViewer_SendGuarded(viewer, LogViewerConstants::kPreStartMessage));
        EXPECT_FLOAT_EQ(viewer->unitSize.x, unit.width < 1000 ? 32.0f : 48.0f);
        VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(viewer));
    }
}

TEST_F(LogViewerStoreTest, OtherThreadsLogWhileTheViewerStoresAndTheirLinesComeWithTheNextFrame)
{
    OpeningThrowingReceiverClass();  // declares the receivers
    GameObject* object = NewGameObject("Viewer");
    (void)AddScript(object, managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "ThreadLoggingReceiver"));
    ::MonoBehaviour* behaviour = AddScript(object, LogViewerClass());
    auto* viewer = static_cast<LogViewer*>(behaviour->GetInstance());
    ASSERT_NE(viewer, nullptr);
    g_ReceiverCalls = 0;
    g_OtherThreadLogged = false;
    RaiseLogEvent("first", "", 3, true);
    LogViewer_Update(viewer);  // the receiver runs inside the storing pass
    EXPECT_TRUE(g_OtherThreadLoggedInTime) << "a logging thread waited for the viewer's storing";
    ASSERT_EQ(CountOf(viewer->allEntries), 1);
    for (int i = 0; i < 60000 && !g_OtherThreadLogged.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LogViewer_Update(viewer);
    ASSERT_EQ(CountOf(viewer->allEntries), 2);
    EXPECT_EQ(TextOf(EntryAt(viewer->allEntries, 1)->messageText), "from another thread");
}

TEST_F(LogViewerStoreTest, AReceiverThatThrowsIsLoggedOnceAndTheViewerGoesOn)
{
    GameObject* object = NewGameObject("Viewer");
    (void)AddScript(object, OpeningThrowingReceiverClass());
    ::MonoBehaviour* behaviour = AddScript(object, LogViewerClass());
    auto* viewer = static_cast<LogViewer*>(behaviour->GetInstance());
    ASSERT_NE(viewer, nullptr);
    RaiseLogEvent("first", "", 3, true);
    LogViewer_Update(viewer);  // the receiver's exception is stored in the same pass, and offered no more
    ASSERT_EQ(CountOf(viewer->allEntries), 2);
    EXPECT_NE(TextOf(EntryAt(viewer->allEntries, 1)->messageText).find("receiver failed"), std::string::npos);
    EXPECT_EQ(EntryAt(viewer->allEntries, 1)->logKind, 4);
    RaiseLogEvent("second", "", 3, true);
    LogViewer_Update(viewer);
    EXPECT_EQ(CountOf(viewer->allEntries), 4);
    EXPECT_EQ(viewer->logCount, 2);
    EXPECT_EQ(viewer->errorCount, 2);
}
