// The log viewer test scene's component in the store tests' world: its update's flood, ten triples
// a frame, and the rectangles it lays its labels and buttons out in.
#include <gtest/gtest.h>
#include <string>

#include "GameScripts/LogViewer/LogViewerTest.h"
#include "GameScripts/LogViewer/Tests/LogViewerStoreTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    float TestSceneDelta() { return 0.1f; }

    TEST_F(LogViewerStoreTest, TheTestSceneLogsItsUpdateTriplesTenAFrameAndPlacesItsRectanglesByTheScreen)
    {
        // Not woken: its Start (and so its thread) stays out of this test.
        GameObject* object = NewGameObject("LogViewerTest", false);
        auto* test = static_cast<LogViewerTest*>(
            AddScript(object, managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "LogViewerTest"))->GetInstance());
        ASSERT_NE(nullptr, test);
        EXPECT_EQ(100, test->updateLogCount);
        EXPECT_EQ(100, test->threadLogCount);
        constexpr const char* kDeltaCall = "VeltoEngine.Time::get_deltaTime()";
        const void* saved = managed::LookupInternalCall(kDeltaCall);
        managed::AddInternalCall(kDeltaCall, reinterpret_cast<const void*>(&TestSceneDelta));
        const size_t before = StoreWorld().logged.size();
        for (int frame = 1; frame <= 11; ++frame)
        {
            try
            {
                test->Update();
            }
            catch (const managed::Raised& raised)
            {
                FAIL() << TextOf(managed::ExceptionGetMessage(raised.GetException()));
            }
            EXPECT_EQ(frame <= 10 ? 10 * frame : 100, test->loggedCount) << frame;
        }
        // 300 lines, and one more once a second of frames has passed (the eleventh frame's).
        EXPECT_EQ(before + 301, StoreWorld().logged.size());
        managed::AddInternalCall(kDeltaCall, saved);

        // W and H with integer halves: 751 x 1335 places everything from x 375 - 120.
        test->PlaceRects(751, 1335);
        const struct
        {
            VeltoEngine::Rect rect;
            float y, height;
        } cases[] = {{test->titleRect, 667 - 225, 50},         {test->textRect, 667 - 175, 100},       {test->sceneButtonRectA, 667 - 50, 50},
                     {test->sceneButtonRectB, 667, 50},          {test->sceneButtonRectC, 667 + 50, 50}, {test->valueRect, 667 + 100, 50}};
        for (const auto& c : cases)
        {
            EXPECT_EQ(255.0f, c.rect.x);
            EXPECT_EQ(240.0f, c.rect.width);
            EXPECT_EQ(c.y, c.rect.y);
            EXPECT_EQ(c.height, c.rect.height);
        }
    }
}
