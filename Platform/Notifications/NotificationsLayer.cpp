/*
 * Connects the scripting calls to the notification functions and opens the schedule beside the
 * player preferences. A managed notification's native part travels as an untyped pointer: it is
 * made once, cast back by the setters and by scheduling, and deleted once. Opening the schedule is
 * a separate call from installing the layer, and it needs the preferences path to be set already.
 */
#include "Platform/Notifications/NotificationsLayer.h"

#include <string>

#include "Platform/Notifications/LocalNotifications.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/NotificationCalls.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The scripting calls' view of the notification functions: a holder per managed notification.
    class ShellNotifications : public NotificationShell
    {
    public:
        // A fresh holder has a null notification, so it is filled before the pointer leaves here.
        // The caller owns the result until it passes it to DestroyLocal.
        void* CreateLocal() override
        {
            auto* holder = new LocalNotificationHolder();
            CreateLocalNotification(holder);
            return holder;
        }
        void DestroyLocal(void* holder) override { delete static_cast<LocalNotificationHolder*>(holder); }
        void DestroyRemote(void* record) override { DestroyRemoteNotification(static_cast<RemoteNotificationRecord*>(record)); }
        void SetFireDate(void* holder, double seconds) override
        {
            LocalNotification::SetFireDate(static_cast<LocalNotificationHolder*>(holder), seconds);
        }
        void SetAlertBody(void* holder, const char* utf8) override
        {
            LocalNotification::SetAlertBody(static_cast<LocalNotificationHolder*>(holder), utf8);
        }
        void Schedule(void* holder) override { LocalNotification::Schedule(static_cast<LocalNotificationHolder*>(holder)); }
        // The leading :: selects the global function; without it the member would call itself
        // without end.
        void ClearLocalNotifications() override { ::ClearLocalNotifications(); }
        void RegisterForNotifications(int32_t types, bool remote) override { ::RegisterForNotifications(types, remote); }
        void CancelAllLocalNotifications() override { ::CancelAllLocalNotifications(); }
    };

    ShellNotifications& GetShellNotifications()
    {
        // Built at the first call, so it does not depend on the order of static initialisation,
        // and its address stays valid for the services table.
        static ShellNotifications notifications;
        return notifications;
    }
}

void OpenLocalNotificationsBesidePreferences()
{
    const std::string preferences = PlayerPrefsFilePath();
    const size_t slash = preferences.rfind('/');
    const size_t dot = preferences.rfind('.');
    // With "/a.b/prefs" the last dot comes before the last slash, and the length computed below
    // would wrap around.
    if (preferences.empty() || slash == std::string::npos || dot == std::string::npos || dot < slash)
        return;
    const std::string folder = preferences.substr(0, slash);
    // The last dot ends the name: "/a/b/My.Game.prefs" gives the folder "/a/b" and the application
    // "My.Game".
    const std::string application = preferences.substr(slash + 1, dot - slash - 1);
    (void)OpenLocalNotificationSchedule(folder.c_str(), application.c_str());  // a damaged file was reported
}

// Fills the system calls' notification member with this layer's functions.
void InstallNotificationsLayer()
{
    // Works on a copy of the current table and changes one member, so what other layers installed
    // is kept.
    ExportSystemServices services = GetExportSystemServices();
    services.notifications = &GetShellNotifications();
    InstallExportSystemServices(services);
}

namespace
{
    LayerRegistration s_VeltoNotificationsLayer({"VeltoNotifications", &InstallNotificationsLayer, nullptr, nullptr});
}
