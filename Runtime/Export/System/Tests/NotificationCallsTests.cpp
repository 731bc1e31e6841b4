// The notification calls between the managed LocalNotification and NotificationServices classes and
// a recording shell: every call by its full name, the holder a notification owns, and the
// argument-null raise for a notification whose holder is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/NotificationCalls.h"
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Stands in for the platform shell. Every override appends one text to calls, so a test can
    // compare the whole sequence, order included, with one vector.
    class RecordingNotifications : public NotificationShell
    {
    public:
        // Hands out the address of the holder member, so nothing is allocated and later calls can
        // be matched by comparing pointers. The recorder must outlive any notification that
        // carries this address.
        void* CreateLocal() override
        {
            calls.push_back("create");
            return &holder;
        }
        // A pointer other than the one CreateLocal gave is recorded under a different text, so a
        // mixed-up record fails the sequence comparison.
        void DestroyLocal(void* record) override { calls.push_back(record == &holder ? "destroy local" : "destroy other"); }
        void DestroyRemote(void*) override { calls.push_back("destroy remote"); }
        // The seconds are cut to whole numbers before they are recorded: 90.0 becomes "fire 90",
        // and a fraction would not show.
        void SetFireDate(void*, double seconds) override { calls.push_back("fire " + std::to_string(int64_t(seconds))); }
        // Null is tested first because a C++ string cannot be built from a null pointer. It also
        // keeps null apart from empty text, which would be recorded as "body " with nothing after
        // it.
        void SetAlertBody(void*, const char* text) override { calls.push_back(text != nullptr ? std::string("body ") + text : "body null"); }
        void Schedule(void* record) override { calls.push_back(record == &holder ? "schedule" : "schedule other"); }
        void ClearLocalNotifications() override { calls.push_back("clear"); }
        void RegisterForNotifications(int32_t types, bool remote) override
        {
            calls.push_back("register " + std::to_string(types) + (remote ? " remote" : " local"));
        }
        void CancelAllLocalNotifications() override { calls.push_back("cancel all"); }

        // The value is never read; the address alone serves as the record.
        int holder = 0;
        std::vector<std::string> calls;
    };

    using NotificationScope = ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices>;
    // Copies the services installed at the moment and replaces just the shell, so the other
    // services stay as they were. A null shell is allowed and is what the last test uses.
    ExportSystemServices WithShell(NotificationShell* shell)
    {
        ExportSystemServices services = GetExportSystemServices();
        services.notifications = shell;
        return services;
    }

    // Returns an empty string when the call raises nothing. Otherwise it gives the class name,
    // followed by the parameter name if the exception's class has that field, as in
    // "ArgumentNullException _velto_self".
    std::string NotificationRaised(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            // "<class> <parameter name>" (the name from the argument exception's field).
            managed::Object* exception = raised.GetException();
            std::string text = managed::ClassGetName(exception->GetClass());
            if (managed::Field* field = managed::ClassGetFieldFromName(exception->GetClass(), "_paramName"))
            {
                // The field is read straight from memory: the offset counts from the start of the
                // object, so it is added to the exception's own address.
                managed::String* name = *reinterpret_cast<managed::String**>(reinterpret_cast<char*>(exception) + managed::FieldGetOffset(field));
                char* utf8 = managed::StringToUtf8(name);
                text += std::string(" ") + utf8;
                // The text has already been copied by the append, so the buffer can be released
                // here.
                managed::FreeText(utf8);
            }
            return text;
        }
        return "";
    }

    // 2001-01-01 00:00:00 UTC in date ticks, and the UTC kind bit.
    constexpr uint64_t kReferenceTicks = 631139040000000000ull;
    // Bit 62 lies above any bit the reference ticks use, so it can be combined with them by a
    // plain OR without changing the tick count.
    constexpr uint64_t kUtcKind = 1ull << 62;
}

TEST(NotificationCalls, ManagedNotificationsReachTheShellByFullName)
{
    // Declared before the scope and so destroyed after it, which keeps the installed pointer valid
    // for the scope's whole life.
    RecordingNotifications shell;
    NotificationScope scope(WithShell(&shell));
    RegisterNotificationCalls();
    // A full name is namespace, class and method. The name is streamed into the failure text
    // because the loop would otherwise not tell which lookup failed.
    for (const char* name : {"VeltoEngine.iOS.NotificationHelper::CreateLocal", "VeltoEngine.iOS.NotificationHelper::DestroyLocal",
                             "VeltoEngine.iOS.NotificationHelper::DestroyRemote", "VeltoEngine.iOS.LocalNotification::set_fireDateImpl",
                             "VeltoEngine.iOS.LocalNotification::set_alertBody", "VeltoEngine.iOS.LocalNotification::Schedule",
                             "VeltoEngine.iOS.NotificationServices::ClearLocalNotifications",
                             "VeltoEngine.iOS.NotificationServices::Internal_RegisterImpl",
                             "VeltoEngine.iOS.NotificationServices::CancelAllLocalNotifications"})
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;

    namespace ios = VeltoEngine::iOS;
    ios::LocalNotification* notification = ios::LocalNotification_New();
    // The managed object keeps the shell's pointer unchanged, which is why the later call is
    // recorded as "schedule" and not "schedule other".
    EXPECT_EQ(&shell.holder, notification->notificationWrapper);
    ios::LocalNotification_set_alertBody(notification, managed::StringNew("Come back"));
    ios::LocalNotification_set_alertBody(notification, nullptr);  // clears, does not raise
    // 90 seconds at 10,000,000 ticks each are added to the reference date. The kind bit has to be
    // dropped and the reference subtracted to arrive at "fire 90".
    ios::LocalNotification_set_fireDate(notification, (kReferenceTicks + 90ull * 10000000ull) | kUtcKind);
    ios::LocalNotification_Schedule(notification);
    // The one-argument managed form comes out as a remote registration. The direct call after it
    // passes false, to cover the local case.
    ios::NotificationServices_RegisterForNotifications(7);
    NotificationCall_RegisterImpl(3, false);
    ios::NotificationServices_ClearLocalNotifications();
    ios::NotificationServices_CancelAllLocalNotifications();
    NotificationCall_DestroyLocal(notification->notificationWrapper);
    NotificationCall_DestroyRemote(&shell.holder);
    // A null record stops before the shell, so two remote destroys leave a single "destroy remote"
    // in the expected list.
    NotificationCall_DestroyRemote(nullptr);
    const std::vector<std::string> expected = {"create",         "body Come back",  "body null", "fire 90",      "schedule",
                                               "register 7 remote", "register 3 local", "clear",  "cancel all", "destroy local",
                                               "destroy remote"};
    EXPECT_EQ(expected, shell.calls);
}

TEST(NotificationCalls, ANotificationWithoutHolderRaisesForItsSelfField)
{
    RecordingNotifications shell;
    NotificationScope scope(WithShell(&shell));
    // Nothing here gives the object a holder, so the calls below meet a live managed object with
    // no native record behind it.
    managed::Object* gone = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    const std::string fireDate = NotificationRaised([&] { NotificationCall_SetFireDate(gone, 5.0); });
    const std::string alertBody = NotificationRaised([&] { NotificationCall_SetAlertBody(gone, ScriptingStringNew("text")); });
    const std::string schedule = NotificationRaised([&] { NotificationCall_Schedule(gone); });
    for (const std::string* raised : {&fireDate, &alertBody, &schedule})
        EXPECT_EQ("ArgumentNullException _velto_self", *raised);
    // The raise has to come before the shell is reached; a call that raised afterwards would have
    // left a text here.
    EXPECT_TRUE(shell.calls.empty());
}

TEST(NotificationCalls, WithoutAShellNoHolderIsMadeAndTheServicesDoNothing)
{
    NotificationScope scope(WithShell(nullptr));
    // With no shell to ask, creation answers null instead of failing.
    EXPECT_EQ(nullptr, NotificationCall_CreateLocal());
    NotificationCall_ClearLocalNotifications();
    NotificationCall_CancelAllLocalNotifications();
    NotificationCall_RegisterImpl(7, true);
    NotificationCall_DestroyLocal(nullptr);
    managed::Object* owner = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    // Shell and holder are both absent here. The test asks just that something is raised and
    // leaves the class open.
    EXPECT_NE("", NotificationRaised([&] { NotificationCall_Schedule(owner); }));
}
