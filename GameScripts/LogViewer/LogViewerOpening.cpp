// How the log viewer comes on screen and leaves it (Show adds the GUI companion, Hide destroys it),
// its two gesture detectors (a closed loop drawn with one finger or the mouse, a double tap) and
// the message receiver that sets the size unit by screen width and the user-data text at start.
#include "GameScripts/LogViewer/LogViewer.h"

#include <cmath>

#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/LogViewerMembers.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // The engine's platform values of the touch platforms.
    constexpr int32_t kOpeningPlatformIOS = 8;
    constexpr int32_t kOpeningPlatformAndroid = 11;
    // A stroke's points lie more than this apart; a double tap's taps less than this apart.
    constexpr float kOpeningPointSpacing = 10.0f;
    constexpr float kOpeningDoubleTapSeconds = 0.2f;
    constexpr int32_t kOpeningMinimumPoints = 10;

    bool OpeningOnTouchPlatform()
    {
        const int32_t platform = VeltoEngine::Application_get_platform();
        return platform == kOpeningPlatformIOS || platform == kOpeningPlatformAndroid;
    }

    float OpeningLength(VeltoEngine::Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

    void OpeningResetStroke(LogViewer* self)
    {
        managed::ListClearRaw(self->gesturePoints);
        self->gestureCount = 0;
    }

    // Appends the point unless it lies within the spacing of the stroke's last point.
    void OpeningAddPoint(LogViewer* self, VeltoEngine::Vector2 point)
    {
        managed::ListOf<VeltoEngine::Vector2> points(self->gesturePoints);
        if (points.Count() > 0)
        {
            const VeltoEngine::Vector2 last = points[points.Count() - 1];
            if (OpeningLength(VeltoEngine::Vector2{point.x - last.x, point.y - last.y}) <= kOpeningPointSpacing)
                return;
        }
        points.Add(point);
    }

    managed::Object* OpeningGuiType()
    {
        managed::Class* klass = LogViewerGuiClass();
        return klass != nullptr ? managed::ClassGetSystemType(klass) : nullptr;
    }
}

void LogViewer_Show(LogViewer* self)
{
    self->isOpen = true;
    self->page = int32_t(ViewerPage::Logs);
    if (managed::Object* type = OpeningGuiType())
        (void)VeltoEngine::GameObject_AddComponent(VeltoEngine::Component_get_gameObject(self), type);
    (void)LogViewer_SendGuarded(self, LogViewerConstants::kShowMessage);
}

void LogViewer_Hide(LogViewer* self)
{
    self->isOpen = false;
    if (managed::Object* type = OpeningGuiType())
        if (VeltoEngine::Component* gui = VeltoEngine::GameObject_GetComponent(VeltoEngine::Component_get_gameObject(self), type))
            VeltoEngine::Object_DestroyImmediate(gui);
    (void)LogViewer_SendGuarded(self, LogViewerConstants::kHideMessage);
}

bool LogViewer_IsCircleGestureDone(LogViewer* self)
{
    using namespace VeltoEngine;
    if (OpeningOnTouchPlatform())
    {
        if (Input_get_touchCount() != 1)
            OpeningResetStroke(self);
        else
        {
            Touch touch = Input_GetTouch(0);
            const int32_t phase = Touch_get_phase(&touch);
            if (phase == 3 || phase == 4)  // ended, cancelled
                managed::ListClearRaw(self->gesturePoints);
            else if (phase == 1)  // moved
                OpeningAddPoint(self, Touch_get_position(&touch));
        }
    }
    else if (Input_GetMouseButtonUp(0))
        OpeningResetStroke(self);
    else if (Input_GetMouseButton(0))
    {
        const Vector3 mouse = Input_get_mousePosition();
        OpeningAddPoint(self, Vector2{mouse.x, mouse.y});
    }

    managed::ListOf<Vector2> points(self->gesturePoints);
    const int32_t count = points.Count();
    if (count < kOpeningMinimumPoints)
        return false;
    self->gestureSum = Vector2{0.0f, 0.0f};
    self->gestureLength = 0.0f;
    Vector2 previous{0.0f, 0.0f};
    for (int32_t i = 0; i < count - 2; ++i)
    {
        const Vector2 d{points[i + 1].x - points[i].x, points[i + 1].y - points[i].y};
        self->gestureLength += OpeningLength(d);
        self->gestureSum = Vector2{self->gestureSum.x + d.x, self->gestureSum.y + d.y};
        if (d.x * previous.x + d.y * previous.y < 0.0f)  // turned back by more than a right angle
        {
            OpeningResetStroke(self);
            return false;
        }
        previous = d;
    }
    const int32_t bounds = Screen_get_width() + Screen_get_height();
    if (self->gestureLength > float(bounds / 4) && OpeningLength(self->gestureSum) < float(bounds / 8))
    {
        managed::ListClearRaw(self->gesturePoints);
        ++self->gestureCount;
        return self->gestureCount >= self->circlesToOpen;
    }
    return false;
}

bool LogViewer_IsDoubleTapDone(LogViewer* self)
{
    using namespace VeltoEngine;
    if (OpeningOnTouchPlatform())
    {
        if (Input_get_touchCount() != 1)
        {
            self->lastTapTime = -1.0f;
            return false;
        }
        Touch touch = Input_GetTouch(0);
        if (Touch_get_phase(&touch) != 0)  // began
            return false;
    }
    else if (!Input_GetMouseButtonDown(0))
        return false;
    const float now = Time_get_realtimeSinceStartup();
    if (self->lastTapTime != -1.0f && now - self->lastTapTime < kOpeningDoubleTapSeconds)
    {
        self->lastTapTime = -1.0f;
        return true;
    }
    self->lastTapTime = now;
    return false;
}

namespace LogViewerMembers
{
    void ReceiverStart(LogViewerMessageReceiver* self)
    {
        self->viewer = VeltoEngine::CastAs<LogViewer>(VeltoEngine::Component_GetComponent(self, managed::ClassGetSystemType(LogViewerClass())));
    }

    // Runs inside the viewer's Initialize, before its settings are read: the unit set here lasts
    // until the stored unit size (32 when none is stored) replaces it.
    void ReceiverPreStart(LogViewerMessageReceiver* self)
    {
        if (self->viewer == nullptr)
            ReceiverStart(self);
        if (self->viewer == nullptr)
            return;
        const float unit = VeltoEngine::Screen_get_width() < 1000 ? 32.0f : 48.0f;
        self->viewer->unitSize = VeltoEngine::Vector2{unit, unit};
        self->viewer->userData = managed::StringNew(LogViewerConstants::kUserDataText);
    }

    void ReceiverShow(LogViewerMessageReceiver*) {}
    void ReceiverHide(LogViewerMessageReceiver*) {}
    void ReceiverLog(LogViewerMessageReceiver*, ViewerLog*) {}
}
