#pragma once
// LogViewer, the in-game log viewer component of "Assembly-CSharp.dll" (global namespace): it takes
// every message of the engine's threaded log event into a pending list, stores the messages on the
// main thread with a sample of the application's state each (folding equal text and stack pairs,
// counting them by kind, filtering them by kind and text, within a memory limit), keeps its settings
// in the player preferences and opens on four touches. The drawing half (toolbar, list, panels,
// information page) is in LogViewerGui.h; its state lives in this class too, so that one object
// holds the viewer. LogViewerMessageReceiver answers the messages the viewer sends to its object.
#include <cstdint>

#include "GameScripts/LogViewer/ViewerImages.h"
#include "GameScripts/LogViewer/ViewerLog.h"
#include "GameScripts/LogViewer/ViewerSample.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class ListObject;
    class KeyedStoreObject;
}
namespace VeltoEngine
{
    class GUIContent;
    class GUISkin;
    class GUIStyle;
}

// The pages of the viewer.
enum class ViewerPage : int32_t
{
    Logs = 1,
    Info = 2,
};

// Fixed texts of the viewer.
namespace LogViewerConstants
{
    inline constexpr const char* kPreferencePrefix = "LogViewer.";  // + the setting's name
    inline constexpr const char* kPreStartMessage = "OnLogViewerPreStart";
    inline constexpr const char* kShowMessage = "OnLogViewerShow";
    inline constexpr const char* kHideMessage = "OnLogViewerHide";
    inline constexpr const char* kLogMessage = "OnLogViewerLog";
    inline constexpr const char* kBuildInfoFile = "BuildInfo.txt";
    inline constexpr const char* kUrlSchemeMark = "://";
    inline constexpr const char* kStreamingFolderSuffix = "/Raw";
    // Number formats: two decimals, a whole number, an up-time of hours, minutes and seconds.
    inline constexpr const char* kDetailFormat = "0.00";
    inline constexpr const char* kCounterFormat = "0";
    inline constexpr const char* kUptimeFormat = "hh:mm:ss";
    inline constexpr const char* kUserDataText = "Velto log viewer";
    // The sample list's room and the smallest memory limit honoured (a smaller setting reads as 1).
    inline constexpr int32_t kSampleCapacity = 216000;
    inline constexpr float kMinimumMemoryLimitMb = 1.0f;
}

// Plain initial values are member initializers (the class's construct runs the C++ constructor);
// the collections and texts are made by the managed constructor.
class LogViewer : public VeltoEngine::MonoBehaviour
{
public:
    // ---- Serialized by the scene ----
    ViewerImages* images;
    float memoryLimitMb = 20.0f;  // below 1 reads as 1
    int32_t circlesToOpen = 1;

    // ---- The store ----
    managed::ListObject* samples;         // List<ViewerSample>
    managed::ListObject* allEntries;      // List<ViewerLog>
    managed::ListObject* uniqueEntries;   // List<ViewerLog>
    managed::ListObject* visibleEntries;  // List<ViewerLog>
    managed::KeyedStoreObject* entryIndex;   // Dictionary<string, Dictionary<string, ViewerLog>>
    managed::KeyedStoreObject* stringCache;  // Dictionary<string, string>
    managed::ListObject* pendingEntries;     // List<ViewerLog>, under pendingLock
    managed::Object* pendingLock;            // the object the pending list is locked on
    // List<ViewerLog>: the batch Update has taken out of the pending list and is storing, without
    // the lock; empty between frames. Only the main thread touches it.
    managed::ListObject* drainingEntries;
    bool draining;  // Update is storing drainingEntries (main thread only)
    int32_t logCount, warningCount, errorCount;
    int32_t uniqueLogCount, uniqueWarningCount, uniqueErrorCount;
    float entriesMemoryMb;
    float samplesMemoryMb;
    float heapMb;
    float frameRate;
    managed::String* frameRateText;
    int32_t frameCount;
    bool firstFrame = true;
    bool initialized;
    float lastMeasureTime;
    managed::String* currentScene;
    managed::String* startDate;
    managed::String* buildInfo;
    managed::String* userData;  // "" (made by the constructor)
    ViewerLog* selectedEntry;
    // True while the receivers of the log message run: what they log (their exceptions too) is
    // stored without being offered to them again, or a receiver that logs or throws on every
    // message would feed the pass that stores its own messages without end.
    bool offeringLogMessage;
    // Device texts of the information page, made once by Initialize.
    managed::String* deviceModel;
    managed::String* deviceType;
    managed::String* deviceName;
    managed::String* graphicsMemorySize;
    managed::String* maxTextureSize;
    managed::String* systemMemorySize;

    // ---- Settings (player preferences "LogViewer." + name) ----
    int32_t page = int32_t(ViewerPage::Logs);
    bool isOpen;
    bool collapseDuplicates;
    bool clearOnSceneLoad;
    bool showTimeColumn, showSceneColumn, showMemoryColumn, showFpsColumn;
    bool showGraphPanel;
    bool showLogs = true, showWarnings = true, showErrors = true;
    bool toolClearOnSceneLoad = true, toolTime = true, toolScene = true, toolMemory = true, toolFps = true, toolSearch = true;
    managed::String* filter;  // "" (made by the constructor)
    VeltoEngine::Vector2 unitSize{32.0f, 32.0f};

    // ---- Opening gestures ----
    managed::ListObject* gesturePoints;  // List<Vector2>
    VeltoEngine::Vector2 gestureSum;
    float gestureLength;
    int32_t gestureCount;
    float lastTapTime = -1.0f;

    // ---- Drawing: contents, styles, skins ----
    VeltoEngine::GUIContent* clearContent;
    VeltoEngine::GUIContent* collapseContent;
    VeltoEngine::GUIContent* clearOnSceneLoadContent;
    VeltoEngine::GUIContent* timeContent;
    VeltoEngine::GUIContent* sceneContent;
    VeltoEngine::GUIContent* userContent;
    VeltoEngine::GUIContent* memoryContent;
    VeltoEngine::GUIContent* softwareContent;
    VeltoEngine::GUIContent* dateContent;
    VeltoEngine::GUIContent* fpsContent;
    VeltoEngine::GUIContent* infoContent;
    VeltoEngine::GUIContent* searchContent;
    VeltoEngine::GUIContent* closeContent;
    VeltoEngine::GUIContent* buildContent;
    VeltoEngine::GUIContent* systemInfoContent;
    VeltoEngine::GUIContent* graphicsInfoContent;
    VeltoEngine::GUIContent* backContent;
    VeltoEngine::GUIContent* logContent;
    VeltoEngine::GUIContent* warningContent;
    VeltoEngine::GUIContent* errorContent;
    VeltoEngine::GUIContent* measureContent;
    VeltoEngine::GUIStyle* barStyle;
    VeltoEngine::GUIStyle* buttonActiveStyle;
    VeltoEngine::GUIStyle* plainStyle;
    VeltoEngine::GUIStyle* overlayLabelStyle;
    VeltoEngine::GUIStyle* backStyle;
    VeltoEngine::GUIStyle* evenRowStyle;
    VeltoEngine::GUIStyle* oddRowStyle;
    VeltoEngine::GUIStyle* rowButtonStyle;
    VeltoEngine::GUIStyle* selectedRowStyle;
    VeltoEngine::GUIStyle* selectedTextStyle;
    VeltoEngine::GUIStyle* stackTextStyle;
    VeltoEngine::GUIStyle* searchStyle;
    VeltoEngine::GUIStyle* sliderBackStyle;
    VeltoEngine::GUIStyle* sliderThumbStyle;
    VeltoEngine::GUISkin* toolbarSkin;
    VeltoEngine::GUISkin* listSkin;
    VeltoEngine::GUISkin* graphSkin;

    // ---- Drawing: layout and scrolling ----
    VeltoEngine::Rect screenRect, toolbarRect, listRect, stackRect, graphRect, bottomBarRect;
    VeltoEngine::Vector2 toolbarScroll, listScroll, stackScroll, infoScroll, graphScroll;
    float toolbarLastDrag, listLastDrag, stackLastDrag, graphLastDrag;
    VeltoEngine::Vector2 infoLastDrag;
    int32_t startIndex;
    float graphColumnWidth = 4.0f;
    int32_t graphFirstColumn, graphSelectedColumn;
    float maxFrameRate = 0.0f, minFrameRate = 100000.0f, maxHeap = 0.0f, minHeap = 100000.0f;
    VeltoEngine::Vector2 downPosition, mousePosition;
};

// The class (null before "Assembly-CSharp.dll" declared it).
managed::Class* LogViewerClass();

// ---- The store (main thread unless said otherwise) ----
// The handler of the threaded log event: any thread; appends a new entry to the pending list.
void LogViewer_CaptureLogThreaded(LogViewer* self, managed::String* message, managed::String* stack, int32_t type);
// Stores the message at once (main thread).
void LogViewer_CaptureLog(LogViewer* self, managed::String* message, managed::String* stack, int32_t type);
void LogViewer_AddLog(LogViewer* self, managed::String* message, managed::String* stack, int32_t type);
void LogViewer_AddSample(LogViewer* self);
void LogViewer_Clear(LogViewer* self);
void LogViewer_RebuildVisibleList(LogViewer* self);
void LogViewer_UpdateStartIndex(LogViewer* self);
float LogViewer_TotalMemoryMb(LogViewer* self);
// Whether entries of the log type are shown (types above 4 always are).
bool LogViewer_IsKindShown(LogViewer* self, int32_t type);
// The viewer's store-and-settings reading of memoryLimitMb (at least 1).
float LogViewer_EffectiveMemoryLimitMb(LogViewer* self);

// ---- Settings and life cycle ----
void LogViewer_Initialize(LogViewer* self);
void LogViewer_ReadSettings(LogViewer* self);
void LogViewer_SaveSettings(LogViewer* self);
void LogViewer_Update(LogViewer* self);

// ---- Opening ----
void LogViewer_Show(LogViewer* self);
void LogViewer_Hide(LogViewer* self);
bool LogViewer_IsCircleGestureDone(LogViewer* self);
bool LogViewer_IsDoubleTapDone(LogViewer* self);

// ---- Shared with the drawing half ----
// The scene name per build index (static; made by the first viewer's Initialize; null before).
managed::Array* LogViewer_SceneNames();
// Whether a viewer exists in this run (static).
bool LogViewer_Created();
// Sends the message by name to every component of the viewer's object (with the argument when not
// null); an exception of a receiver is written to the log as an exception, and the result is false.
[[nodiscard]] bool LogViewer_SendGuarded(LogViewer* self, const char* message, managed::Object* argument = nullptr);
// value as text in one of the viewer's number formats ("0.00", "0"; invariant culture).
managed::String* LogViewer_FormatNumber(float value, const char* format);
// seconds as "hh:mm:ss".
managed::String* LogViewer_FormatUptime(float seconds);

// ---- Companion component ----
// LogViewerMessageReceiver answers the viewer's messages: at PreStart it sets the unit by screen
// width and the user-data text.
class LogViewerMessageReceiver : public VeltoEngine::MonoBehaviour
{
public:
    LogViewer* viewer;
};
managed::Class* LogViewerMessageReceiverClass();

// Declares the viewer's classes into "Assembly-CSharp.dll" (with the base images registered first);
// later calls do nothing. The player and the content builder call it at program start.
void RegisterLogViewerScripts();
// For tests and the content builder: forgets that a viewer was created in this run.
void LogViewer_ResetCreatedForTests();
