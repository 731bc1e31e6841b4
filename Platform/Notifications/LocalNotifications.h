#pragma once
// Local and remote notifications of this desktop application. Scripts create, fill, schedule and
// cancel local notifications; the application keeps the scheduled ones by fire date and mirrors
// them in "<application>.notifications" beside the player preferences, so that a notice that falls
// due while the player is closed is delivered at the next start. Each frame the shell delivers the
// notices whose time came: into the received queue (as a notification that reached the
// application), then to the desktop's notification service on the session bus, or, without one, as
// the log line "Notification: <body>".
//
// There is no push service here: a remote registration records the error "remote notifications are
// not available". A remote payload, when one is handed in, is a JSON object.
//
// Main thread only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One local notification. Dates are seconds since 2001-01-01 00:00:00 UTC.
struct ShellLocalNotification
{
    // Given by the application when it schedules a copy; 0 for one never scheduled.
    uint64_t identifier = 0;
    // NaN: no fire date (a scheduled notice without one is due at once).
    double fireDate = std::nan("");
    bool hasAlertBody = false;
    std::string alertBody;
};

// A scripting object's native part: one strong reference to a notification.
struct LocalNotificationHolder
{
    std::shared_ptr<ShellLocalNotification> notification;
};

// A received remote notification, read from its payload.
struct RemoteNotificationRecord
{
    std::string alertBody;
    bool hasAction = true;
    int32_t applicationIconBadgeNumber = 0;
    std::string soundName;
    // Every top-level key but "aps" with its value, as a JSON object; empty when there is none.
    std::string userInfo;
};

// ---- What the scripting calls reach ----
// The holder's notification becomes a new, empty one (the previous one is released).
void CreateLocalNotification(LocalNotificationHolder* holder);
namespace LocalNotification
{
    // The fire date at that many seconds after the reference date.
    void SetFireDate(LocalNotificationHolder* holder, double seconds);
    // Null clears the alert body.
    void SetAlertBody(LocalNotificationHolder* holder, const char* utf8);
    // The application schedules a copy of the holder's notification.
    void Schedule(LocalNotificationHolder* holder);
}
void CancelAllLocalNotifications();
// The badge number becomes 0; every received local notification is cancelled with the application
// and its holder freed; the received queue is emptied.
void ClearLocalNotifications();
// Records the user notification types; with remote, clears the error and the device token, then
// asks for remote notifications, which fails here with "remote notifications are not available".
void RegisterForNotifications(int32_t types, bool remote);
// Frees a record made by the remote queue (null: nothing).
void DestroyRemoteNotification(RemoteNotificationRecord* record);

// ---- What the application hands in ----
// Appends a holder with a copy of the notification to the received queue.
void VeltoQueueLocalNotification(const ShellLocalNotification& notification);
// Reads the payload (a JSON object) into a new record on the remote queue; false, with nothing
// queued, for a payload that is not one.
[[nodiscard]] bool VeltoQueueRemoteNotification(const char* payloadJson);
void VeltoSetDeviceToken(const void* data, size_t length);
// Null or empty: "unknown error".
void VeltoSetRemoteNotificationError(const char* localizedDescription);

// Fills the record from a payload: the "aps" entry gives the alert body (a string alert, or the
// "body" of a dictionary alert), "show-view", "badge" (a number beyond an int32 reads as the nearest
// one) and "sound"; every other key goes into the user info. False with the problem for a text that
// is not a JSON object.
[[nodiscard]] bool ParseRemoteNotification(RemoteNotificationRecord& record, const char* payloadJson, std::string& problem);

// ---- What the module keeps ----
const std::vector<std::unique_ptr<LocalNotificationHolder>>& ReceivedLocalNotifications();
const std::vector<RemoteNotificationRecord*>& ReceivedRemoteNotifications();
const std::vector<uint8_t>* DeviceToken();  // null until registered
const std::string& RemoteNotificationError();
int32_t RegisteredNotificationTypes();  // -1 before any registration
int32_t ApplicationIconBadgeNumber();
void SetApplicationIconBadgeNumber(int32_t number);

// ---- The application's schedule ----
// Opens "<folder>/<applicationName>.notifications" and reads the scheduled notices. A missing file
// gives an empty schedule; a damaged one is moved aside to "<file>.damaged" with an error naming
// both. Answers false for a damaged or unreadable file (the schedule is open and empty then).
[[nodiscard]] bool OpenLocalNotificationSchedule(const char* folder, const char* applicationName);
// Forgets the schedule without writing (the file keeps what it holds).
void CloseLocalNotificationSchedule();
const char* LocalNotificationScheduleFile();  // empty while closed
// The scheduled notices, by fire date (earliest first; without a date first of all).
const std::vector<ShellLocalNotification>& ScheduledLocalNotifications();
// Drops every received and scheduled notice, the token, the error and the badge (tests start
// afresh); the schedule stays open.
void ResetLocalNotificationsForTests();

// The current time in seconds since the reference date.
double LocalNotificationNow();
// Delivers every scheduled notice due at `now`: queued as received, then shown on the desktop or
// logged. Answers how many were delivered.
int DeliverDueLocalNotifications(double now);
