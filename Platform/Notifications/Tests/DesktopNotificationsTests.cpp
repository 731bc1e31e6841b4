// Delivery to the desktop: the test starts a private session bus and a notification service on it
// that records every Notify call, then lets a scheduled notice fall due.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Notifications/DesktopNotifications.h"
#include "Platform/Notifications/LocalNotifications.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    struct RecordedNotice
    {
        std::string application;
        std::string summary;
        std::string body;
    };

    // Guards g_Notified, which the service thread fills and the test thread clears and reads.
    std::mutex g_NotifyMutex;
    std::vector<RecordedNotice> g_Notified;

    // GDBus checks incoming arguments against this description before it calls the handler, so the
    // handler can take out the children without testing their types. The signatures must therefore
    // match what a notification client sends.
    const char* const kNotificationsInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

    // Runs on the service thread. Each branch answers the invocation, because a caller waiting for
    // a reply would otherwise block until its timeout.
    void ServiceMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer)
    {
        const std::string name = method;
        if (name == "Notify")
        {
            const gchar* application = nullptr;
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            // The children at 0, 3 and 4 are the application name, the summary and the body; 1 and
            // 2 are the replaced id and the icon. "&s" borrows the text from the parameters, so
            // the record below keeps its own string copies.
            g_variant_get_child(parameters, 0, "&s", &application);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            std::lock_guard<std::mutex> lock(g_NotifyMutex);
            g_Notified.push_back({application, summary, body});
            // The id is the count after the append, so the first notice gets 1 and 0 is never
            // handed out.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint32(g_Notified.size())));
        }
        else if (name == "GetServerInformation")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "velto-tests", "1.0", "1.2"));
        else if (name == "GetCapabilities")
        {
            const gchar* capabilities[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        }
        else
            g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // A private session bus and the recording service on its own thread and main loop.
    class NotificationBusEnvironment : public EngineTestEnvironment
    {
    public:
        // Starts the bus, publishes its address in the environment, then starts the service. The
        // address has to be set before anything in this process first looks up the session bus, or
        // the lookup would find the user's own bus.
        void SetUp() override
        {
            int pipeDescriptors[2];
            ASSERT_EQ(0, ::pipe(pipeDescriptors));
            m_Daemon = ::fork();
            ASSERT_GE(m_Daemon, 0);
            if (m_Daemon == 0)
            {
                ::close(pipeDescriptors[0]);
                // The write end stays open across exec, and the daemon prints its address to that
                // descriptor number: descriptor 4 gives "--print-address=4".
                const std::string printAddress = "--print-address=" + std::to_string(pipeDescriptors[1]);
                ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(), nullptr);
                ::_exit(127);
            }
            ::close(pipeDescriptors[1]);
            std::string address;
            char character;
            // Reads up to the newline or the end of the pipe. With the parent's write end closed,
            // a daemon that could not be started ends the pipe through its exit, so the read
            // returns 0 and the address stays empty instead of blocking here.
            while (::read(pipeDescriptors[0], &character, 1) == 1 && character != '\n')
                address += character;
            ::close(pipeDescriptors[0]);
            ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

            // The address is captured by copy because the thread outlives this function; the
            // captured object stays valid because TearDown joins the thread.
            m_Service = std::thread([this, address] { RunService(address); });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Polls every 10 ms for at most 10 seconds, and stops early when the service reports a
            // failure. Until the name is owned, a delivered notice would find no service on this
            // bus.
            while (!m_NameOwned && !m_ServiceFailed && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(m_NameOwned) << "the recording service did not get its name";
        }

        void TearDown() override
        {
            // The loop is stopped and the thread joined before the daemon is ended, so the service
            // gives up its name and closes its connection while the bus still runs.
            if (m_Loop != nullptr)
                g_main_loop_quit(m_Loop);
            if (m_Service.joinable())
                m_Service.join();
            // A failed fork leaves -1 here, and kill with -1 would signal every process the user
            // may signal. The wait afterwards reaps the child.
            if (m_Daemon > 0)
            {
                ::kill(m_Daemon, SIGTERM);
                ::waitpid(m_Daemon, nullptr, 0);
            }
        }

    private:
        void RunService(const std::string& address)
        {
            GMainContext* context = g_main_context_new();
            // Makes this thread's context the default one, so method calls and name callbacks are
            // dispatched by the loop below; on the global context they would wait for a loop that
            // this thread does not run.
            g_main_context_push_thread_default(context);
            GError* error = nullptr;
            // Opens a connection of its own instead of the process's shared one. The message bus
            // flag makes it introduce itself to the daemon, which owning a name requires.
            GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
                address.c_str(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            GDBusNodeInfo* node = connection != nullptr ? g_dbus_node_info_new_for_xml(kNotificationsInterface, &error) : nullptr;
            if (connection == nullptr || node == nullptr)
            {
                if (error != nullptr)
                    g_error_free(error);
                m_ServiceFailed = true;
                g_main_context_pop_thread_default(context);
                g_main_context_unref(context);
                return;
            }
            static const GDBusInterfaceVTable vtable = {&ServiceMethodCall, nullptr, nullptr, {}};
            // Registered before the name is requested, so a client that sees the name owned also
            // finds the object.
            const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                                   nullptr, nullptr, nullptr);
            m_Loop = g_main_loop_new(context, FALSE);
            // The callbacks run once the loop below is running. Lambdas without captures convert
            // to the C callback types, so the environment arrives as user data. The second one
            // also covers a name that could not be acquired.
            const guint owner = g_bus_own_name_on_connection(
                connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationBusEnvironment*>(self)->m_NameOwned = true; },
                [](GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationBusEnvironment*>(self)->m_ServiceFailed = true; },
                this, nullptr);
            // Blocks until TearDown quits the loop; the lines after it then undo the setup on this
            // same thread.
            g_main_loop_run(m_Loop);
            g_bus_unown_name(owner);
            g_dbus_connection_unregister_object(connection, object);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
            g_dbus_node_info_unref(node);
            g_main_loop_unref(m_Loop);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        }

        pid_t m_Daemon = -1;
        std::thread m_Service;
        GMainLoop* m_Loop = nullptr;
        // Atomic, as is the failure flag, because the service thread sets them while SetUp polls.
        std::atomic<bool> m_NameOwned{false};
        std::atomic<bool> m_ServiceFailed{false};
    };
    VELTO_TEST_ENVIRONMENT(NotificationBusEnvironment);

    std::mutex g_BusLogMutex;
    std::vector<std::string> g_BusLog;
    bool BusLogHook(int, const char* format, va_list args)
    {
        char line[1024];
        // Text beyond 1023 characters is cut off, and the line is always terminated.
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(g_BusLogMutex);
        g_BusLog.push_back(line);
        return true;
    }
}

TEST(DesktopNotifications, ANoticeOneSecondAheadIsQueuedAndShownOnce)
{
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array.
    char pattern[] = "/tmp/velto-bus-notifications-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string folder = pattern;
    ASSERT_TRUE(OpenLocalNotificationSchedule(folder.c_str(), "Bus Test"));
    ResetLocalNotificationsForTests();
    {
        std::lock_guard<std::mutex> lock(g_NotifyMutex);
        g_Notified.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_BusLogMutex);
        g_BusLog.clear();
    }
    SetLogPrintHook(&BusLogHook);

    const double now = LocalNotificationNow();
    LocalNotificationHolder holder;
    CreateLocalNotification(&holder);
    LocalNotification::SetFireDate(&holder, now + 1.0);
    LocalNotification::SetAlertBody(&holder, "Your energy is full");
    LocalNotification::Schedule(&holder);

    // Time is passed in, so the test need not sleep. Half a second early nothing is due; at
    // exactly now + 1.0 the notice is due; at now + 2.0 it has already left the schedule.
    EXPECT_EQ(0, DeliverDueLocalNotifications(now + 0.5));
    EXPECT_EQ(1, DeliverDueLocalNotifications(now + 1.0));
    EXPECT_EQ(0, DeliverDueLocalNotifications(now + 2.0));
    // Taken out before the assertions below, since a failing ASSERT returns at once and would
    // leave the hook installed.
    SetLogPrintHook(nullptr);

    ASSERT_EQ(1u, ReceivedLocalNotifications().size());
    EXPECT_EQ("Your energy is full", ReceivedLocalNotifications()[0]->notification->alertBody);
    {
        std::lock_guard<std::mutex> lock(g_NotifyMutex);
        // Nothing waits before this check, so it also requires that the service has recorded the
        // notice by the time the delivery returns.
        ASSERT_EQ(1u, g_Notified.size());
        // The summary is the application name given when the schedule was opened.
        EXPECT_EQ("Bus Test", g_Notified[0].summary);
        EXPECT_EQ("Your energy is full", g_Notified[0].body);
    }
    // The log line is the fallback for a missing service, so its absence shows that the notice
    // went over the bus.
    for (const std::string& line : g_BusLog)
        EXPECT_EQ(std::string::npos, line.find("Notification:")) << line;

    ResetLocalNotificationsForTests();
    CloseLocalNotificationSchedule();
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}
