#include "Platform/Notifications/DesktopNotifications.h"

#include <glib.h>
#include <libnotify/notify.h>

#include <string>

namespace
{
    // The library keeps one connection for the process; it is made at the first notice.
    bool DesktopNotificationsReady(const char* applicationName)
    {
        if (!notify_is_initted() && !notify_init(applicationName))
            return false;
        notify_set_app_name(applicationName);
        // Asking the service who it is tells whether one answers at all.
        char* name = nullptr;
        char* vendor = nullptr;
        char* version = nullptr;
        char* protocol = nullptr;
        if (!notify_get_server_info(&name, &vendor, &version, &protocol))
            return false;
        g_free(name);
        g_free(vendor);
        g_free(version);
        g_free(protocol);
        return true;
    }
}

bool ShowDesktopNotification(const char* summary, const char* body)
{
    const std::string application = summary != nullptr && summary[0] != '\0' ? summary : "Velto";
    if (!DesktopNotificationsReady(application.c_str()))
        return false;
    NotifyNotification* notification = notify_notification_new(application.c_str(), body != nullptr ? body : "", nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    if (error != nullptr)
        g_error_free(error);
    g_object_unref(notification);
    return shown;
}
