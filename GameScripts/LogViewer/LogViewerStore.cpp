// The log viewer's store: capture, entries, samples, memory limit, settings and life cycle.
#include "GameScripts/LogViewer/LogViewer.h"

#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    managed::Array* g_LogViewerSceneNames = nullptr;
    bool g_LogViewerCreated = false;
}

managed::Array*& LogViewerSceneNamesSlot() { return g_LogViewerSceneNames; }
bool& LogViewerCreatedSlot() { return g_LogViewerCreated; }
managed::Array* LogViewer_SceneNames() { return g_LogViewerSceneNames; }
bool LogViewer_Created() { return g_LogViewerCreated; }
void LogViewer_ResetCreatedForTests() { g_LogViewerCreated = false; }

ViewerLog* ViewerLog_New(int32_t repeatCount, int32_t logKind, managed::String* messageText, managed::String* stackText, int32_t sampleIndex)
{
    auto* entry = static_cast<ViewerLog*>(managed::ObjectNew(ViewerLogClass()));
    entry->repeatCount = repeatCount;
    entry->logKind = logKind;
    entry->messageText = messageText;
    entry->stackText = stackText;
    entry->sampleIndex = sampleIndex;
    return entry;
}
float ViewerLog_MemoryUsage(ViewerLog*) { return 0.0f; }
ViewerLog* ViewerLog_Copy(ViewerLog* self) { return ViewerLog_New(self->repeatCount, self->logKind, self->messageText, self->stackText, self->sampleIndex); }
ViewerSample* ViewerSample_New() { return static_cast<ViewerSample*>(managed::ObjectNew(ViewerSampleClass())); }
managed::String* ViewerSample_SceneName(ViewerSample*) { return nullptr; }
float ViewerSample_SampleSize() { return 13.0f; }

void LogViewerConstruct(LogViewer*) {}
void LogViewerAwake(LogViewer*) {}
void LogViewerStart(LogViewer*) {}
void LogViewerOnEnable(LogViewer*) {}
void LogViewerUpdate(LogViewer*) {}
void LogViewerOnLevelWasLoaded(LogViewer*, int32_t) {}
void LogViewerOnApplicationQuit(LogViewer*) {}
managed::Iterator LogViewerReadBuildInfo(LogViewer*) { co_return; }
void LogViewer_CaptureLogThreaded(LogViewer*, managed::String*, managed::String*, int32_t) {}
void LogViewer_CaptureLog(LogViewer*, managed::String*, managed::String*, int32_t) {}
void LogViewer_AddLog(LogViewer*, managed::String*, managed::String*, int32_t) {}
void LogViewer_AddSample(LogViewer*) {}
void LogViewer_Clear(LogViewer*) {}
void LogViewer_RebuildVisibleList(LogViewer*) {}
void LogViewer_UpdateStartIndex(LogViewer*) {}
float LogViewer_TotalMemoryMb(LogViewer* self) { return self->entriesMemoryMb + self->samplesMemoryMb; }
bool LogViewer_IsKindShown(LogViewer*, int32_t) { return true; }
float LogViewer_EffectiveMemoryLimitMb(LogViewer* self) { return self->memoryLimitMb < 1.0f ? 1.0f : self->memoryLimitMb; }
void LogViewer_Initialize(LogViewer*) {}
void LogViewer_ReadSettings(LogViewer*) {}
void LogViewer_SaveSettings(LogViewer*) {}
void LogViewer_Update(LogViewer*) {}
void LogViewer_Show(LogViewer*) {}
void LogViewer_Hide(LogViewer*) {}
bool LogViewer_IsCircleGestureDone(LogViewer*) { return false; }
bool LogViewer_IsDoubleTapDone(LogViewer*) { return false; }
void LogViewer_SendGuarded(LogViewer*, const char*, managed::Object*) {}
managed::String* LogViewer_FormatNumber(float, const char*) { return managed::StringNew(""); }
managed::String* LogViewer_FormatUptime(float) { return managed::StringNew(""); }
void LogViewerReceiverStart(LogViewerMessageReceiver*) {}
void LogViewerReceiverPreStart(LogViewerMessageReceiver*) {}
void LogViewerReceiverShow(LogViewerMessageReceiver*) {}
void LogViewerReceiverHide(LogViewerMessageReceiver*) {}
void LogViewerReceiverLog(LogViewerMessageReceiver*, ViewerLog*) {}
