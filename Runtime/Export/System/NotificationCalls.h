#pragma once
// The native sides of VeltoEngine.iOS.NotificationHelper, LocalNotification and NotificationServices:
// thin calls into the shell's local-notification functions, reached through NotificationShell. A
// managed LocalNotification keeps its holder's address in its first field; the calls on a
// notification whose holder is gone raise System.ArgumentNullException naming "_velto_self".
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// The shell's local notifications (installed in ExportSystemServices::notifications). A holder is
// the shell's record of one local notification, owned by the managed object that made it.
class NotificationShell
{
public:
    virtual ~NotificationShell() = default;
    // A new holder with a new, empty notification.
    virtual void* CreateLocal() = 0;
    // Frees a holder (null: nothing).
    virtual void DestroyLocal(void* holder) = 0;
    // Frees a received remote notification's record (null: nothing).
    virtual void DestroyRemote(void* record) = 0;
    // The fire date, in seconds since 2001-01-01 00:00:00 UTC.
    virtual void SetFireDate(void* holder, double seconds) = 0;
    // Null clears the alert body.
    virtual void SetAlertBody(void* holder, const char* utf8) = 0;
    virtual void Schedule(void* holder) = 0;
    virtual void ClearLocalNotifications() = 0;
    virtual void RegisterForNotifications(int32_t types, bool remote) = 0;
    virtual void CancelAllLocalNotifications() = 0;
};

// Without a shell the helper makes no holder (answers null), the releases and the services' calls
// do nothing, and the notification's calls raise for the missing holder.
void* NotificationCall_CreateLocal();
void NotificationCall_DestroyLocal(void* holder);
void NotificationCall_DestroyRemote(void* record);
void NotificationCall_SetFireDate(ScriptingObjectPtr self, double seconds);
void NotificationCall_SetAlertBody(ScriptingObjectPtr self, ScriptingStringPtr value);
void NotificationCall_Schedule(ScriptingObjectPtr self);
void NotificationCall_ClearLocalNotifications();
void NotificationCall_RegisterImpl(int32_t types, bool registerForRemote);
void NotificationCall_CancelAllLocalNotifications();

// Registers the nine calls by their full names.
void RegisterNotificationCalls();
