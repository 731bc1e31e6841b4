#pragma once
// The game's notifications ("Assembly-CSharp.dll", global namespace).
//
// PushScheduler keeps the pending local notifications (text to delay in seconds). The definitions'
// notice texts register once they are loaded, each 40 hours ahead; game code schedules and cancels
// its own reminders. When the game loses focus every pending notice goes to the platform as a local
// notification; when it regains focus the platform's delivered notices are cleared and its scheduled
// ones cancelled (those of other code too). Of several notices with one delay only the first is
// kept: the delay is the table's real key, so a second reminder at 40 hours is refused.
//
// The manager also starts the push service (GamePlatformServices' push members) after a successful
// sign-in, and retries every retryInterval seconds of game time until the service reports a
// subscription user id.
//
// LocalNotificationBridge and NotificationTestPanel are the test panel's: the bridge builds a
// request and only writes a warning on this platform.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class KeyedStoreObject;
    class ListObject;
}

namespace PushTexts
{
    // The delay of the definitions' notice texts: 40 hours.
    inline constexpr int32_t kNoticeDelaySeconds = 144000;
    // Kinds of user notification asked for at start: badge 1, sound 2, alert 4.
    inline constexpr int32_t kNotificationKinds = 7;
    inline constexpr int32_t kInFocusDisplay = 2;
    inline constexpr const char* kScheduled = "Notification pending: ";
    inline constexpr const char* kScheduledIn = " in seconds: ";
    inline constexpr const char* kCancelled = "Notification cancelled: ";
    inline constexpr const char* kFocusGained = "Focus gained: clearing local notifications";
    inline constexpr const char* kFocusCleared = "Local notifications cleared and cancelled";
    inline constexpr const char* kFocusLost = "Focus lost: scheduling pending notifications";
    inline constexpr const char* kPushStarting = "Push service starting";
    inline constexpr const char* kPushUserId = "Push user id: ";
    inline constexpr const char* kPushReady = "Push service ready";
    inline constexpr const char* kOpened = "Notification opened";
    inline constexpr const char* kOpenedText = "Notification: ";
    // The bridge's warning; the request's id and message follow.
    inline constexpr const char* kBridgeWarning = "LocalNotificationBridge: local notifications are not sent on this platform: ";
    inline constexpr const char* kIconPrefix = "notify_icon_";
}

class PushScheduler : public SingletonBehaviour<PushScheduler>
{
public:
    managed::String* pushAppId;
    managed::String* subscriptionUserId;
    bool pushReady;
    bool textsLoaded;
    managed::KeyedStoreObject* pending;  // Dictionary<string, int>
    float pushStartTime;
    float retryInterval;
    managed::ListObject* noticeList;  // List<NoticeEntry>
    bool pushStarted;
};

void PushScheduler_ctor(PushScheduler* self);
void PushScheduler_Start(PushScheduler* self);
void PushScheduler_Update(PushScheduler* self);
void PushScheduler_OnApplicationFocus(PushScheduler* self, bool focus);
void PushScheduler_ScheduleNotification(PushScheduler* self, managed::String* text, int32_t seconds);
void PushScheduler_CancelNotification(PushScheduler* self, managed::String* text);
void PushScheduler_StartPushService(PushScheduler* self);
void PushScheduler_ScheduleLocal(managed::String* text, int32_t seconds);
// result: the push service's opened-notification record (PushOpenedResult).
void PushScheduler_OnNotificationOpened(managed::Object* result);
// Whether the text is pending, and its delay (0 when not).
bool PushScheduler_IsPending(PushScheduler* self, managed::String* text, int32_t* seconds);

// The push service's opened-notification record: its first member is the notification's text.
class PushOpenedResult : public managed::Object
{
public:
    managed::String* notification;
    managed::String* actionId;
};

class LocalNotificationRequest : public managed::Object
{
public:
    int32_t id;
    int64_t delay;  // TimeSpan ticks
    managed::String* title;
    managed::String* message;
    managed::String* ticker;
    bool sound;
    bool vibrate;
    bool lights;
    int32_t iconCode;
    VeltoEngine::Color colour;
    managed::String* extraText;
};
void LocalNotificationRequest_ctor(LocalNotificationRequest* self);

int32_t LocalNotificationBridge_Send(int64_t delay, managed::String* title, managed::String* message, int32_t iconCode, VeltoEngine::Color colour);
int32_t LocalNotificationBridge_SendWithExtra(int64_t delay, managed::String* title, managed::String* message, int32_t iconCode,
                                              VeltoEngine::Color colour);
int32_t LocalNotificationBridge_SendRequest(LocalNotificationRequest* request);
// Red in bits 16-23, green 8-15, blue 0-7.
int32_t LocalNotificationBridge_ColorToRgb(VeltoEngine::Color colour);
managed::String* LocalNotificationBridge_IconName(int32_t iconCode);

class NotificationTestPanel : public VeltoEngine::MonoBehaviour
{
public:
    managed::String* label;  // not read
};
void NotificationTestPanel_OpenLinkA(NotificationTestPanel* self);
void NotificationTestPanel_OpenLinkB(NotificationTestPanel* self);
int32_t NotificationTestPanel_SendTestA(NotificationTestPanel* self);
int32_t NotificationTestPanel_SendTestB(NotificationTestPanel* self);
int32_t NotificationTestPanel_SendTestC(NotificationTestPanel* self);

void DeclarePushSchedulerClasses(managed::Image* image);
