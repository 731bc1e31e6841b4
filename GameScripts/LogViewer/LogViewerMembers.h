#pragma once
// Internal to the viewer's sources: the classes of its collections and the functions of the
// messages the engine calls by name, which LogViewerClasses.cpp declares as managed methods.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

class LogViewer;
class LogViewerMessageReceiver;
class ViewerLog;

namespace LogViewerMembers
{
    // List<ViewerLog>, List<ViewerSample>, List<Vector2>, Dictionary<string, string>,
    // Dictionary<string, ViewerLog> and Dictionary<string, Dictionary<string, ViewerLog>>.
    managed::Class* EntryListClass();
    managed::Class* SampleListClass();
    managed::Class* PointListClass();
    managed::Class* StringMapClass();
    managed::Class* StackMapClass();
    managed::Class* IndexMapClass();

    managed::Array*& SceneNamesSlot();
    bool& CreatedSlot();

    void Construct(LogViewer* self);
    void Awake(LogViewer* self);
    void Start(LogViewer* self);
    void OnEnable(LogViewer* self);
    void OnDestroy(LogViewer* self);
    void Update(LogViewer* self);
    void OnLevelWasLoaded(LogViewer* self, int32_t level);
    void OnApplicationQuit(LogViewer* self);
    managed::Iterator ReadBuildInfo(LogViewer* self);

    void ReceiverStart(LogViewerMessageReceiver* self);
    void ReceiverPreStart(LogViewerMessageReceiver* self);
    void ReceiverShow(LogViewerMessageReceiver* self);
    void ReceiverHide(LogViewerMessageReceiver* self);
    void ReceiverLog(LogViewerMessageReceiver* self, ViewerLog* entry);
}
