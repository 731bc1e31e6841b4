/*
 * Produces log traffic to exercise the log viewer and draws a small scene menu while that viewer
 * is closed. Start has to run first: it finds the viewer, prepares the style and rectangles OnGUI
 * draws with, and launches a thread whose body is ThreadRun. Update then adds numbered lines in
 * batches without coordinating with the thread, so lines from the two can interleave.
 * DeclareLogViewerTestClasses registers the fields and methods with the managed runtime by name,
 * and Start relies on one of those names.
 */
#include "GameScripts/LogViewer/LogViewerTest.h"

#include <string>

#include "GameScripts/LogViewer/LogViewer.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    constexpr int32_t kMiddleCenter = 4;

    managed::String* LvtText(const std::string& text) { return managed::StringNewLength(text.data(), text.size()); }

    // One call adds three lines, one per severity. It runs on both the main thread and the log
    // thread, so it keeps no state of its own.
    void LvtLogTriple(const std::string& what)
    {
        ve::Debug_Log(LvtText("LogViewerTest: info " + what));
        ve::Debug_LogWarningMessage(LvtText("LogViewerTest: warning " + what));
        ve::Debug_LogError(LvtText("LogViewerTest: error " + what));
    }

    // Thread.<method>() on the thread object; what it raised stays the caller's to see.
    void LvtThreadCall(managed::Object* thread, const char* method)
    {
        // The parameter count 0 in the lookup selects the overload without arguments; for Join
        // that is the one that waits with no time limit.
        managed::Class* klass = managed::GetCoreClass("System.Threading", "Thread");
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, method, 0), thread, nullptr, &exception);
        if (exception != nullptr)
            managed::RaiseException(exception);
    }

    void LvtSetRunInBackground(bool value)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Application::set_runInBackground(System.Boolean)"};
        managed::CallInternal<void(bool)>(slot, value);
    }

    // Centres a 240-wide rectangle horizontally and offsets its top by dy from the screen's
    // middle. The halves are integer divisions, so an odd width of 449 still gives a whole x of
    // 224 - 120 = 104.
    ve::Rect LvtRect(int32_t width, int32_t height, int32_t dy, float h)
    {
        return ve::Rect{float(width / 2 - 120), float(height / 2 + dy), 240.0f, h};
    }
}

// Sets just the nonzero defaults; Update and OnDestroy count on loggedCount, secondTimer and
// logThread starting out as zero.
void LogViewerTest_ctor(LogViewerTest* self)
{
    self->updateLogCount = 100;
    self->threadLogCount = 100;
    self->enabledFlag = 1;
}

void LogViewerTest::Start()
{
    LvtSetRunInBackground(true);
    // The scene may hold no viewer, so OnGUI tests this reference before using it.
    viewer = static_cast<LogViewer*>(ve::Object_FindObjectOfType(managed::ClassGetSystemType(LogViewerClass())));
    ve::Debug_Log(LvtText("LogViewerTest: start"));
    labelStyle = ve::GUIStyle_New();
    ve::GUIStyle_set_alignment(labelStyle, kMiddleCenter);
    ve::GUIStyleState_set_textColor(ve::GUIStyle_get_normal(labelStyle), ve::Color{1.0f, 1.0f, 1.0f, 1.0f});
    // The instruction text is too long for one line of its 240-wide rectangle.
    ve::GUIStyle_set_wordWrap(labelStyle, true);
    for (int32_t i = 0; i < LogViewerTestText::kStartTriples; ++i)
        LvtLogTriple("at start");
    PlaceRects(ve::Screen_get_width(), ve::Screen_get_height());
    // Found by name and parameter count, so the string must match the name ThreadRun is declared
    // under below.
    managed::Method* run = managed::ClassGetMethodFromName(managed::ObjectGetClass(this), "ThreadRun", 0);
    managed::Delegate* start = managed::DelegateNew(managed::GetCoreClass("System.Threading", "ThreadStart"), this, run);
    managed::Object* thread = managed::ObjectNew(managed::GetCoreClass("System.Threading", "Thread"));
    managed::Object* exception = nullptr;
    void* args[] = {start};
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::GetCoreClass("System.Threading", "Thread"), ".ctor", 1), thread, args,
                                 &exception);
    if (exception != nullptr)
        managed::RaiseException(exception);
    // Stored only once the constructor has succeeded, so OnDestroy never joins a half-built
    // thread.
    logThread = thread;
    LvtThreadCall(logThread, "Start");
}

// The offsets stack the rectangles downwards, each starting where the one above ends, except for a
// 25-pixel gap between the text and the first button. At 800 x 600 the tops are 75, 125, 250, 300,
// 350 and 400, all at x 280.
void LogViewerTest::PlaceRects(int32_t width, int32_t height)
{
    titleRect = LvtRect(width, height, -225, 50.0f);
    textRect = LvtRect(width, height, -175, 100.0f);
    sceneButtonRectA = LvtRect(width, height, -50, 50.0f);
    sceneButtonRectB = LvtRect(width, height, 0, 50.0f);
    sceneButtonRectC = LvtRect(width, height, 50, 50.0f);
    valueRect = LvtRect(width, height, 100, 50.0f);
}

// Runs on the log thread. With the default count it writes 300 lines, numbered 0 to 99 in triples;
// a count of zero or less writes none.
void LogViewerTest::ThreadRun()
{
    for (int32_t i = 0; i < threadLogCount; ++i)
        LvtLogTriple("from the thread " + std::to_string(i));
}

void LogViewerTest::Update()
{
    // The per-frame cap spreads the load: with the defaults, 100 triples take ten frames, after
    // which only the timer below still logs.
    for (int32_t n = 0; n < LogViewerTestText::kTriplesPerFrame && loggedCount < updateLogCount; ++n)
    {
        const std::string number = std::to_string(loggedCount);
        ve::Debug_Log(LvtText("LogViewerTest: update info " + number));
        ve::Debug_LogError(LvtText("LogViewerTest: update error " + number));
        ve::Debug_LogWarningMessage(LvtText("LogViewerTest: update warning " + number));
        ++loggedCount;
    }
    secondTimer += ve::Time_get_deltaTime();
    if (secondTimer >= 1.0f)
    {
        // Time beyond the second is dropped, not carried over: frames of 0.3 seconds give a line
        // every 1.2 seconds.
        secondTimer = 0.0f;
        ve::Debug_Log(LvtText("LogViewerTest: a second"));
    }
}

void LogViewerTest::OnGUI()
{
    if (!ve::Object_op_Implicit(viewer) || viewer->isOpen)
        return;
    ve::GUI_Label(titleRect, LvtText("Log viewer test"), labelStyle);
    ve::GUI_Label(textRect, LvtText("Draw a circle with four fingers, or with the mouse, to open the log viewer"), labelStyle);
    // The constant is both the caption and the name of the scene to load, so changing it changes
    // both.
    if (ve::GUI_Button(sceneButtonRectA, LvtText(LogViewerTestText::kSceneA)))
        ve::SceneManager_LoadScene(LvtText(LogViewerTestText::kSceneA));
    if (ve::GUI_Button(sceneButtonRectB, LvtText(LogViewerTestText::kSceneB)))
        ve::SceneManager_LoadScene(LvtText(LogViewerTestText::kSceneB));
    if (ve::GUI_Button(sceneButtonRectC, LvtText(LogViewerTestText::kSceneC)))
        ve::SceneManager_LoadScene(LvtText(LogViewerTestText::kSceneC));
    char rate[32];
    // One decimal, rounded: 59.97 shows as 60.0. An extremely large value is cut to fit the buffer
    // but stays terminated.
    std::snprintf(rate, sizeof(rate), "%.1f", double(viewer->frameRate));
    ve::GUI_Label(valueRect, LvtText(std::string("Frame rate: ") + rate), labelStyle);
}

void LogViewerTest::OnDestroy()
{
    // The runtime cannot abort a thread; the log thread only logs its lines and ends, so it is
    // waited for.
    auto* thread = logThread;
    // Cleared before the wait, so a repeated call finds nothing to join, even if Join raised.
    logThread = nullptr;
    if (thread != nullptr)
        LvtThreadCall(thread, "Join");
}

void DeclareLogViewerTestClasses(managed::Image* image)
{
    using namespace managed;
    auto test = DeclareClass<LogViewerTest>(image, "", "LogViewerTest", ClassOf<ve::MonoBehaviour>());
    test.Field("updateLogCount", &LogViewerTest::updateLogCount);
    test.Field("threadLogCount", &LogViewerTest::threadLogCount);
    test.Field("enabledFlag", &LogViewerTest::enabledFlag);
    test.Field("loggedCount", &LogViewerTest::loggedCount);
    test.FieldOf("viewer", &LogViewerTest::viewer, TypeRef{LogViewerClass()});
    test.Field("labelStyle", &LogViewerTest::labelStyle);
    test.Field("titleRect", &LogViewerTest::titleRect);
    test.Field("textRect", &LogViewerTest::textRect);
    test.Field("sceneButtonRectA", &LogViewerTest::sceneButtonRectA);
    test.Field("sceneButtonRectB", &LogViewerTest::sceneButtonRectB);
    test.Field("sceneButtonRectC", &LogViewerTest::sceneButtonRectC);
    test.Field("valueRect", &LogViewerTest::valueRect);
    // The type is spelled out because the C++ member is a plain managed::Object*; the flags keep
    // the thread out of serialized data.
    test.FieldOf("logThread", &LogViewerTest::logThread, TypeRef{GetCoreClass("System.Threading", "Thread")}, kFieldPrivate | kFieldNotSerialized);
    test.Field("secondTimer", &LogViewerTest::secondTimer);
    test.InstanceMethod<&LogViewerTest_ctor>(".ctor");
    test.Method<&LogViewerTest::Start>("Start", kMethodPrivate);
    test.Method<&LogViewerTest::Update>("Update", kMethodPrivate);
    test.Method<&LogViewerTest::OnGUI>("OnGUI", kMethodPrivate);
    test.Method<&LogViewerTest::OnDestroy>("OnDestroy", kMethodPrivate);
    test.Method<&LogViewerTest::ThreadRun>("ThreadRun");
}
