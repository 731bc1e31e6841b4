/*
 * Forwards the script side's iOS notification calls to the installed NotificationShell, and
 * quietly skips the work when there is none. CreateLocal hands out a holder, the calls on a
 * notification read that holder back from the managed object and pass it to the shell, and
 * DestroyLocal releases it. No state is kept here.
 */
#include "Runtime/Export/System/NotificationCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Looked up on every call and not cached, so a shell installed later is picked up. The answer
    // may be null, and each caller tests it.
    NotificationShell* Notifications() { return GetExportSystemServices().notifications; }
}

void* NotificationCall_CreateLocal()
{
    NotificationShell* shell = Notifications();
    return shell != nullptr ? shell->CreateLocal() : nullptr;
}

void NotificationCall_DestroyLocal(void* holder)
{
    if (NotificationShell* shell = Notifications(); shell != nullptr && holder != nullptr)
        shell->DestroyLocal(holder);
}

void NotificationCall_DestroyRemote(void* record)
{
    if (NotificationShell* shell = Notifications(); shell != nullptr && record != nullptr)
        shell->DestroyRemote(record);
}

void NotificationCall_SetFireDate(ScriptingObjectPtr self, double seconds)
{
    // The holder is fetched before the shell is looked up, so a notification without one raises
    // even when no shell is installed.
    void* holder = ScriptingObjectGetSelfRecordOrThrow(self);
    if (NotificationShell* shell = Notifications())
        shell->SetFireDate(holder, seconds);
}

void NotificationCall_SetAlertBody(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // The text is read before the holder is checked, so a raise leaves nothing of it behind.
    const bool clear = value == nullptr;
    // The text is kept in a local because the shell gets only a pointer into it, which has to stay
    // valid during SetAlertBody. The separate flag keeps null, which clears the body, apart from
    // an empty string, which is passed on as empty text.
    const core::string text = clear ? core::string() : ScriptingStringToCoreString(value);
    void* holder = ScriptingObjectGetSelfRecordOrThrow(self);
    if (NotificationShell* shell = Notifications())
        shell->SetAlertBody(holder, clear ? nullptr : text.c_str());
}

void NotificationCall_Schedule(ScriptingObjectPtr self)
{
    void* holder = ScriptingObjectGetSelfRecordOrThrow(self);
    if (NotificationShell* shell = Notifications())
        shell->Schedule(holder);
}

void NotificationCall_ClearLocalNotifications()
{
    if (NotificationShell* shell = Notifications())
        shell->ClearLocalNotifications();
}

void NotificationCall_RegisterImpl(int32_t types, bool registerForRemote)
{
    // Both values go to the shell as they came; types is neither checked nor changed here.
    if (NotificationShell* shell = Notifications())
        shell->RegisterForNotifications(types, registerForRemote);
}

void NotificationCall_CancelAllLocalNotifications()
{
    if (NotificationShell* shell = Notifications())
        shell->CancelAllLocalNotifications();
}

void RegisterNotificationCalls()
{
    // The first three calls take or return raw addresses, while the LocalNotification calls take
    // the managed object and find the holder themselves.
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationHelper::CreateLocal", &NotificationCall_CreateLocal);
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationHelper::DestroyLocal", &NotificationCall_DestroyLocal);
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationHelper::DestroyRemote", &NotificationCall_DestroyRemote);
    RegisterInternalCallFunction("VeltoEngine.iOS.LocalNotification::set_fireDateImpl", &NotificationCall_SetFireDate);
    RegisterInternalCallFunction("VeltoEngine.iOS.LocalNotification::set_alertBody", &NotificationCall_SetAlertBody);
    RegisterInternalCallFunction("VeltoEngine.iOS.LocalNotification::Schedule", &NotificationCall_Schedule);
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationServices::ClearLocalNotifications", &NotificationCall_ClearLocalNotifications);
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationServices::Internal_RegisterImpl", &NotificationCall_RegisterImpl);
    RegisterInternalCallFunction("VeltoEngine.iOS.NotificationServices::CancelAllLocalNotifications",
                                 &NotificationCall_CancelAllLocalNotifications);
}
