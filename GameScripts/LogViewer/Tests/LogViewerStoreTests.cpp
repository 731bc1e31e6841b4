// The viewer's store: folding of equal text and stack pairs with shared text instances and the
// memory figures, kinds and their switches, the text filter, the memory limit (and its lower
// bound), samples outside the build's scenes, a second viewer, the frame-rate measurement, four
// threads logging while the main thread stores, and the settings in the player preferences.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/Tests/LogViewerStoreTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    constexpr float kStoreMb = 1024.0f * 1024.0f;

    void StoreAdd(LogViewer* viewer, const char* message, const char* stack, int32_t type)
    {
        LogViewer_AddLog(viewer, managed::StringNew(message), managed::StringNew(stack), type);
    }
}

TEST_F(LogViewerStoreTest, EqualPairsFoldIntoOneEntryWithSharedTextsAndEstimatedMemory)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->collapseDuplicates = true;
    StoreAdd(viewer, "a", "s", 3);
    StoreAdd(viewer, "a", "s", 3);  // the same pair: new text objects, equal texts
    StoreAdd(viewer, "a", "t", 3);  // the same text with another stack: a pair of its own

    EXPECT_EQ(CountOf(viewer->allEntries), 3);
    EXPECT_EQ(CountOf(viewer->uniqueEntries), 2);
    EXPECT_EQ(CountOf(viewer->visibleEntries), 2);  // collapsing: the repeat is not listed
    EXPECT_EQ(EntryAt(viewer->uniqueEntries, 0)->repeatCount, 2);
    EXPECT_EQ(EntryAt(viewer->uniqueEntries, 1)->repeatCount, 1);
    EXPECT_EQ(viewer->logCount, 3);
    EXPECT_EQ(viewer->uniqueLogCount, 2);
    // The repeat holds the first message's text instances; every entry has its own sample.
    EXPECT_EQ(EntryAt(viewer->allEntries, 1)->messageText, EntryAt(viewer->allEntries, 0)->messageText);
    EXPECT_EQ(EntryAt(viewer->allEntries, 1)->stackText, EntryAt(viewer->allEntries, 0)->stackText);
    EXPECT_EQ(EntryAt(viewer->allEntries, 2)->sampleIndex, 2);
    // Cached texts "a", "s", "t": 10 bytes each; entries 16 bytes each; samples 13 bytes each.
    EXPECT_FLOAT_EQ(viewer->entriesMemoryMb, (30.0f + 48.0f) / kStoreMb);
    EXPECT_FLOAT_EQ(viewer->samplesMemoryMb, 39.0f / kStoreMb);
    EXPECT_FLOAT_EQ(LogViewer_TotalMemoryMb(viewer), 117.0f / kStoreMb);

    // Without collapsing every message is listed; rebuilding while collapsing lists the pairs.
    viewer->collapseDuplicates = false;
    LogViewer_RebuildVisibleList(viewer);
    EXPECT_EQ(CountOf(viewer->visibleEntries), 3);
    StoreAdd(viewer, "a", "s", 3);
    EXPECT_EQ(CountOf(viewer->visibleEntries), 4);
    EXPECT_EQ(EntryAt(viewer->uniqueEntries, 0)->repeatCount, 3);

    // Clearing empties the store and its figures; the text cache stays (a cached text costs
    // nothing again).
    LogViewer_Clear(viewer);
    EXPECT_EQ(CountOf(viewer->allEntries) + CountOf(viewer->uniqueEntries) + CountOf(viewer->visibleEntries) + CountOf(viewer->samples), 0);
    EXPECT_EQ(viewer->logCount + viewer->uniqueLogCount, 0);
    EXPECT_EQ(LogViewer_TotalMemoryMb(viewer), 0.0f);
    StoreAdd(viewer, "a", "s", 3);
    EXPECT_FLOAT_EQ(viewer->entriesMemoryMb, 16.0f / kStoreMb);
    EXPECT_EQ(viewer->uniqueLogCount, 1);
}

TEST_F(LogViewerStoreTest, EachKindHasItsCountersAndSwitchAndUnknownKindsAreAlwaysShown)
{
    struct KindCase
    {
        int32_t type;
        int32_t LogViewer::* counter;
        int32_t LogViewer::* uniqueCounter;
        bool LogViewer::* shown;
    };
    const KindCase cases[] = {
        {0, &LogViewer::errorCount, &LogViewer::uniqueErrorCount, &LogViewer::showErrors},
        {1, &LogViewer::errorCount, &LogViewer::uniqueErrorCount, &LogViewer::showErrors},  // assert
        {2, &LogViewer::warningCount, &LogViewer::uniqueWarningCount, &LogViewer::showWarnings},
        {3, &LogViewer::logCount, &LogViewer::uniqueLogCount, &LogViewer::showLogs},
        {4, &LogViewer::errorCount, &LogViewer::uniqueErrorCount, &LogViewer::showErrors},  // exception
        {7, &LogViewer::errorCount, &LogViewer::uniqueErrorCount, nullptr},                 // a kind the viewer does not know
    };
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    for (const KindCase& kind : cases)
    {
        SCOPED_TRACE(kind.type);
        LogViewer_Clear(viewer);
        viewer->showLogs = viewer->showWarnings = viewer->showErrors = true;
        if (kind.shown != nullptr)
            viewer->*kind.shown = false;
        else
            viewer->showLogs = viewer->showWarnings = viewer->showErrors = false;
        StoreAdd(viewer, "hidden?", "", kind.type);
        StoreAdd(viewer, "hidden?", "", kind.type);
        EXPECT_EQ(viewer->*kind.counter, 2);
        EXPECT_EQ(viewer->*kind.uniqueCounter, 1);
        EXPECT_EQ(viewer->logCount + viewer->warningCount + viewer->errorCount, 2);
        EXPECT_EQ(CountOf(viewer->visibleEntries), kind.shown != nullptr ? 0 : 2);
        if (kind.shown != nullptr)
        {
            viewer->*kind.shown = true;
            LogViewer_RebuildVisibleList(viewer);
            EXPECT_EQ(CountOf(viewer->visibleEntries), 2);
        }
    }
}

TEST_F(LogViewerStoreTest, TheFilterMatchesRegardlessOfCaseAndRebuildingKeepsTheSelectedPairInView)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->filter = managed::StringNew("abc");
    StoreAdd(viewer, "xABCy", "", 3);
    StoreAdd(viewer, "xyz", "", 3);
    StoreAdd(viewer, "ab", "", 2);
    StoreAdd(viewer, "ÀBC and abc", "", 0);
    ASSERT_EQ(CountOf(viewer->visibleEntries), 2);
    EXPECT_EQ(TextOf(EntryAt(viewer->visibleEntries, 0)->messageText), "xABCy");
    EXPECT_EQ(TextOf(EntryAt(viewer->visibleEntries, 1)->messageText), "ÀBC and abc");

    viewer->filter = managed::StringNew("");
    LogViewer_RebuildVisibleList(viewer);
    EXPECT_EQ(CountOf(viewer->visibleEntries), 4);  // every message of an enabled kind, in order
    EXPECT_EQ(TextOf(EntryAt(viewer->visibleEntries, 2)->messageText), "ab");

    // A selected repeat that collapsing leaves out is found through its pair's first entry.
    StoreAdd(viewer, "xyz", "", 3);
    viewer->selectedEntry = EntryAt(viewer->allEntries, 4);
    viewer->collapseDuplicates = true;
    viewer->unitSize = VeltoEngine::Vector2{32.0f, 32.0f};
    viewer->listScroll.y = 0.0f;
    LogViewer_RebuildVisibleList(viewer);
    EXPECT_EQ(CountOf(viewer->visibleEntries), 4);
    EXPECT_FLOAT_EQ(viewer->listScroll.y, 32.0f);  // "xyz" is row 1
}

TEST_F(LogViewerStoreTest, AMessageCrossingTheLimitLeavesOnlyTheAnnouncementStoredInTheSamePass)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->memoryLimitMb = 1.0f;
    RaiseLogEvent("small", "", 0, true);
    RaiseLogEvent(std::string(300000, 'x'), "", 2, true);  // 1.2 MB with its cached copy
    LogViewer_Update(viewer);

    EXPECT_EQ(CountOf(viewer->pendingEntries), 0);
    ASSERT_EQ(CountOf(viewer->allEntries), 1);
    const std::string announcement = TextOf(EntryAt(viewer->allEntries, 0)->messageText);
    EXPECT_NE(announcement.find("memory limit of 1.00 MB"), std::string::npos) << announcement;
    EXPECT_EQ(viewer->logCount, 1);
    EXPECT_EQ(viewer->warningCount + viewer->errorCount, 0);
    EXPECT_EQ(CountOf(viewer->samples), 1);
    EXPECT_EQ(EntryAt(viewer->allEntries, 0)->sampleIndex, 0);
    EXPECT_LT(LogViewer_TotalMemoryMb(viewer), 1.0f);
    RaiseLogEvent("after", "", 0, true);
    LogViewer_Update(viewer);
    EXPECT_EQ(CountOf(viewer->allEntries), 2);
    EXPECT_EQ(viewer->errorCount, 1);
}

TEST_F(LogViewerStoreTest, ALimitBelowOneMegabyteReadsAsOneSoMessagesAreStillStored)
{
    for (float limit : {0.0f, -5.0f, 0.5f})
    {
        SCOPED_TRACE(limit);
        LogViewer* viewer = NewViewer();
        ASSERT_NE(viewer, nullptr);
        viewer->memoryLimitMb = limit;
        RaiseLogEvent("one", "", 3, true);
        RaiseLogEvent("two", "", 3, true);
        LogViewer_Update(viewer);  // with the limit as it stands, this pass would never end
        ASSERT_EQ(CountOf(viewer->allEntries), 2);
        EXPECT_EQ(TextOf(EntryAt(viewer->allEntries, 1)->messageText), "two");
        EXPECT_FLOAT_EQ(LogViewer_EffectiveMemoryLimitMb(viewer), 1.0f);
        VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(viewer));
    }
}

TEST_F(LogViewerStoreTest, ScenesOutsideTheBuildGiveSampleIndex255WithoutAName)
{
    StoreWorld().buildSceneCount = 3;
    StoreWorld().sceneBuildIndex = 1;
    StoreWorld().sceneName = "Level";
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    LogViewer_Update(viewer);
    StoreAdd(viewer, "in the build", "", 3);
    managed::Array* names = LogViewer_SceneNames();
    ASSERT_EQ(managed::ArrayGetLength(names), 3u);
    EXPECT_EQ(TextOf(static_cast<managed::String*>(managed::ArrayGetRef(names, 1))), "Level");
    ViewerSample* inBuild = managed::ListOf<ViewerSample*>(viewer->samples)[0];
    EXPECT_EQ(inBuild->sceneIndex, 1);
    EXPECT_EQ(TextOf(ViewerSample_SceneName(inBuild)), "Level");

    StoreWorld().sceneBuildIndex = -1;
    StoreWorld().sceneName = "Loose";
    LogViewer_Update(viewer);
    StoreAdd(viewer, "outside", "", 3);
    ViewerSample* outside = managed::ListOf<ViewerSample*>(viewer->samples)[1];
    EXPECT_EQ(outside->sceneIndex, 255);
    EXPECT_EQ(ViewerSample_SceneName(outside), nullptr);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(TextOf(static_cast<managed::String*>(managed::ArrayGetRef(names, i))), "Loose");
}

TEST_F(LogViewerStoreTest, ASecondViewerDestroysItsObjectAndLeavesTheFirstUntouched)
{
    LogViewer* first = NewViewer(false, "First");
    ASSERT_NE(first, nullptr);
    StoreAdd(first, "kept", "", 3);
    GameObject* firstObject = ObjectOf(first);
    const int32_t firstId = firstObject->GetInstanceID();

    // The second starts on an object not yet active (its start runs here, outside the engine's
    // wake-up, which does not expect its object to go while it runs).
    GameObject* secondObject = NewGameObject("Second", false);
    const int32_t secondId = secondObject->GetInstanceID();
    auto* second = static_cast<LogViewer*>(AddScript(secondObject, LogViewerClass())->GetInstance());
    ASSERT_NE(second, nullptr);
    LogViewer_Initialize(second);
    EXPECT_EQ(PPtrResolveInstanceID(secondId, nullptr), nullptr);  // its object is gone at once
    EXPECT_TRUE(Logged("a log viewer exists already"));
    EXPECT_NE(PPtrResolveInstanceID(firstId, nullptr), nullptr);
    EXPECT_TRUE(LogViewer_Created());
    // The first still stores, and only once per message: one handler is registered.
    RaiseLogEvent("later", "", 3, true);
    LogViewer_Update(first);
    ASSERT_EQ(CountOf(first->allEntries), 3);  // "kept", the warning, "later"
    EXPECT_EQ(TextOf(EntryAt(first->allEntries, 2)->messageText), "later");
    EXPECT_EQ(first->warningCount, 1);

    // Once the first is gone, a new viewer starts.
    VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(first));
    EXPECT_EQ(PPtrResolveInstanceID(firstId, nullptr), nullptr);
    EXPECT_FALSE(LogViewer_Created());
    LogViewer* third = NewViewer(false, "Third");
    ASSERT_NE(third, nullptr);
    RaiseLogEvent("once", "", 3, true);
    LogViewer_Update(third);
    EXPECT_EQ(CountOf(third->allEntries), 1);
}

TEST_F(LogViewerStoreTest, TheFrameRateIsMeasuredOnlyAfterMoreThanAQuarterSecondAndTenFrames)
{
    struct FrameCase
    {
        float step;      // seconds a frame
        int frames;      // frames after the first
        float expected;  // the frame rate then
    };
    const FrameCase cases[] = {
        {0.02f, 10, 0.0f},          // 0.2 s, 10 frames: neither bound passed
        {0.02f, 12, 0.0f},          // 12 frames but 0.24 s
        {0.02f, 13, 13.0f / 0.26f}, // both passed
        {0.1f, 10, 0.0f},           // a second, but only 10 frames
        {0.1f, 11, 11.0f / 1.1f},
    };
    for (const FrameCase& frame : cases)
    {
        SCOPED_TRACE(frame.frames);
        StoreWorld().time = 5.0f;
        LogViewer* viewer = NewViewer();
        ASSERT_NE(viewer, nullptr);
        LogViewer_Update(viewer);  // the first frame starts the measurement
        for (int i = 1; i <= frame.frames; ++i)
        {
            StoreWorld().time = 5.0f + frame.step * float(i);
            LogViewer_Update(viewer);
        }
        EXPECT_NEAR(viewer->frameRate, frame.expected, 0.01f);
        const float measured = viewer->frameRate;
        LogViewer_Update(viewer);  // the text is made at the start of the next frame
        EXPECT_EQ(TextOf(viewer->frameRateText), TextOf(LogViewer_FormatNumber(measured, "0.00")));
        VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(viewer));
    }
}

TEST_F(LogViewerStoreTest, FourThreadsLoggingWhileTheMainThreadStoresLoseNothingAndKeepTheirOrder)
{
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    constexpr int kThreads = 4, kLines = 10000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &finished]() {
            managed::ThreadAttach(managed::GetRootDomain());
            for (int i = 0; i < kLines; ++i)
                RaiseLogEvent("thread " + std::to_string(t) + " line " + std::to_string(i), "at Worker.Run ()", 3, false);
            managed::ThreadDetach(managed::ThreadCurrent());
            finished.fetch_add(1);
        });
    int passes = 0;
    while (finished.load() < kThreads)
    {
        LogViewer_Update(viewer);
        ++passes;
    }
    for (std::thread& thread : threads)
        thread.join();
    LogViewer_Update(viewer);

    ASSERT_EQ(CountOf(viewer->allEntries), kThreads * kLines);
    EXPECT_EQ(viewer->logCount, kThreads * kLines);
    EXPECT_EQ(viewer->uniqueLogCount, kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (int32_t i = 0; i < CountOf(viewer->allEntries); ++i)
    {
        const std::string text = TextOf(EntryAt(viewer->allEntries, i)->messageText);
        const int thread = text[7] - '0';
        ASSERT_EQ(text, "thread " + std::to_string(thread) + " line " + std::to_string(next[thread])) << "entry " << i;
        ++next[thread];
    }
    EXPECT_GT(passes, 0);
}

TEST_F(LogViewerStoreTest, SettingsReadOneAsTrueSetTheUnitWholeAndAreAllWrittenAtQuit)
{
    StoreWorld().ints = {{"LogViewer.showLogs", 2}, {"LogViewer.collapseDuplicates", 1}, {"LogViewer.showErrors", 0}, {"LogViewer.page", 2}};
    StoreWorld().floats = {{"LogViewer.unitSize", 40.0f}};
    StoreWorld().texts = {{"LogViewer.filter", "net"}};
    LogViewer* viewer = NewViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->showLogs);  // a stored 2 is not true
    EXPECT_TRUE(viewer->collapseDuplicates);
    EXPECT_FALSE(viewer->showErrors);
    EXPECT_TRUE(viewer->showWarnings);  // absent: its default
    EXPECT_TRUE(viewer->toolSearch);
    EXPECT_FALSE(viewer->isOpen);
    EXPECT_EQ(viewer->page, 2);
    EXPECT_EQ(TextOf(viewer->filter), "net");
    EXPECT_FLOAT_EQ(viewer->unitSize.x, 40.0f);
    EXPECT_FLOAT_EQ(viewer->unitSize.y, 40.0f);
    EXPECT_EQ(ComponentsOf(viewer, LogViewerGuiClass()), 0);

    viewer->showLogs = true;
    viewer->unitSize = VeltoEngine::Vector2{24.0f, 50.0f};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(LogViewerClass(), "OnApplicationQuit", 0), viewer, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(StoreWorld().saves, 1);
    const char* const flags[] = {"isOpen", "collapseDuplicates", "clearOnSceneLoad", "showTimeColumn", "showSceneColumn", "showMemoryColumn",
                                 "showFpsColumn", "showGraphPanel", "showLogs", "showWarnings", "showErrors", "toolClearOnSceneLoad",
                                 "toolTime", "toolScene", "toolMemory", "toolFps", "toolSearch", "page"};
    for (const char* flag : flags)
        EXPECT_EQ(StoreWorld().ints.count(std::string("LogViewer.") + flag), 1u) << flag;
    EXPECT_EQ(StoreWorld().ints.size(), std::size(flags));
    EXPECT_EQ(StoreWorld().ints["LogViewer.showLogs"], 1);
    EXPECT_EQ(StoreWorld().ints["LogViewer.showErrors"], 0);
    EXPECT_FLOAT_EQ(StoreWorld().floats["LogViewer.unitSize"], 24.0f);  // the unit's first component
    EXPECT_EQ(StoreWorld().texts["LogViewer.filter"], "net");

    // A viewer stored open comes back open, with its GUI companion.
    StoreWorld().ints["LogViewer.isOpen"] = 1;
    VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(viewer));
    LogViewer* reopened = NewViewer();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->isOpen);
    EXPECT_EQ(reopened->page, int32_t(ViewerPage::Logs));
    EXPECT_EQ(ComponentsOf(reopened, LogViewerGuiClass()), 1);
}
