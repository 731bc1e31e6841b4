#pragma once
// The log viewer's test scene component: it floods the log from its frame update and from a
// background thread (info, warning and error lines), and while the viewer's window is closed draws
// a title, a text, three buttons that load the named scenes and the viewer's measured frame rate.
// Its destruction joins the log thread (the runtime has no thread abort).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

class LogViewer;
namespace VeltoEngine
{
    class GUIStyle;
}

namespace LogViewerTestText
{
    // The scenes its three buttons load.
    inline constexpr const char* kSceneA = "Menu";
    inline constexpr const char* kSceneB = "TimedRun";
    inline constexpr const char* kSceneC = "SoundTest";
    inline constexpr int32_t kStartTriples = 20;
    inline constexpr int32_t kTriplesPerFrame = 10;
}

class LogViewerTest : public VeltoEngine::MonoBehaviour
{
public:
    int32_t updateLogCount;  // [100]
    int32_t threadLogCount;  // [100]
    int32_t enabledFlag;     // [1] not read
    int32_t loggedCount;
    LogViewer* viewer;
    VeltoEngine::GUIStyle* labelStyle;
    VeltoEngine::Rect titleRect, textRect, sceneButtonRectA, sceneButtonRectB, sceneButtonRectC, valueRect;
    managed::Object* logThread;  // System.Threading.Thread
    float secondTimer;

    void Start();
    void Update();
    void OnGUI();
    void OnDestroy();
    void ThreadRun();
    // The rectangles for a screen of the size.
    void PlaceRects(int32_t width, int32_t height);
};
void LogViewerTest_ctor(LogViewerTest* self);

void DeclareLogViewerTestClasses(managed::Image* image);
