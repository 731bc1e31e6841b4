// The notification scheduler on script components: the definitions' texts registering once they
// are there (only the first of one delay stays), game code's reminders, focus lost and gained
// against the notification layer's recording double, the push service's start with its retry on
// game time, and the test panel's bridge.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Tests/OnlineTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    using namespace onlinetests;

    // Scheduler adds the component under test, and PendingDelay turns the pending table into one
    // number that can be compared.
    class NotificationTest : public OnlineTest
    {
    protected:
        PushScheduler* Scheduler() { return AddGame<PushScheduler>("PushScheduler"); }
        static int32_t PendingDelay(PushScheduler* scheduler, const char* text)
        {
            int32_t seconds = -1;
            // Gives -1 for a text that is not pending, so a single comparison checks both presence
            // and delay.
            return PushScheduler_IsPending(scheduler, Text(text), &seconds) ? seconds : -1;
        }
    };

    TEST_F(NotificationTest, DefinitionTextsOfOneDelayKeepOnlyTheFirstAndRefuseALaterReminder)
    {
        MakeDataStore();
        PushScheduler* scheduler = Scheduler();
        Frame(0.1f);  // Start
        EXPECT_TRUE(scheduler->textsLoaded);
        // All three notices carry the same delay, so the first one occupies it and the other two
        // are turned away.
        EXPECT_EQ(PushTexts::kNoticeDelaySeconds, PendingDelay(scheduler, kNotices[0]));
        EXPECT_EQ(-1, PendingDelay(scheduler, kNotices[1]));
        EXPECT_EQ(-1, PendingDelay(scheduler, kNotices[2]));
        // The list still holds all three texts; only the pending table keeps one for each delay.
        EXPECT_EQ(3, managed::ListOf<managed::Object*>(scheduler->noticeList).Count());
        // Game code's reminder at the same delay is refused silently; another delay is taken once.
        GameLogCapture log;
        PushScheduler_ScheduleNotification(scheduler, Text("Daily reward ready"), PushTexts::kNoticeDelaySeconds);
        EXPECT_EQ(-1, PendingDelay(scheduler, "Daily reward ready"));
        EXPECT_TRUE(log.messages.empty());
        PushScheduler_ScheduleNotification(scheduler, Text("Daily reward ready"), 86400);
        // The text is already pending, so the new delay of 600 is ignored and the first, 86400,
        // stays. Only the accepted call logs, which makes one message.
        PushScheduler_ScheduleNotification(scheduler, Text("Daily reward ready"), 600);
        EXPECT_EQ(86400, PendingDelay(scheduler, "Daily reward ready"));
        EXPECT_EQ(1u, log.messages.size());
        EXPECT_TRUE(log.Contains("Daily reward ready"));
        // Cancelling removes it (and logs); cancelling what is not pending does nothing.
        PushScheduler_CancelNotification(scheduler, Text("Daily reward ready"));
        PushScheduler_CancelNotification(scheduler, Text("Daily reward ready"));
        EXPECT_EQ(-1, PendingDelay(scheduler, "Daily reward ready"));
        // One message for scheduling and one for the first cancel; the second cancel finds nothing
        // and adds none.
        EXPECT_EQ(2u, log.messages.size());
        // Start asked for alert, badge and sound, with remote notifications.
        EXPECT_EQ(std::vector<std::string>{"register 7 remote"}, NotificationCalls());
    }

    TEST_F(NotificationTest, TextsRegisterInTheFirstUpdateAfterTheDefinitionsAppear)
    {
        PushScheduler* scheduler = Scheduler();
        // Without a data store the texts stay unloaded over several frames, and the scheduler goes
        // on looking on later updates.
        Frames(0.1f, 3);
        EXPECT_FALSE(scheduler->textsLoaded);
        MakeDataStore(false);
        Frame(0.1f);
        EXPECT_FALSE(scheduler->textsLoaded);  // definitions without notices count as none
        MakeDataStore(true);
        Frame(0.1f);
        EXPECT_TRUE(scheduler->textsLoaded);
        EXPECT_EQ(PushTexts::kNoticeDelaySeconds, PendingDelay(scheduler, kNotices[0]));
    }

    TEST_F(NotificationTest, FocusLostSchedulesEveryPendingNoticeEachTimeAndFocusGainedWithdrawsAll)
    {
        MakeDataStore();
        PushScheduler* scheduler = Scheduler();
        Frame(0.1f);
        PushScheduler_ScheduleNotification(scheduler, Text("Back soon"), 60);
        // Removes the registration that Start recorded, so the comparison below holds only what
        // losing focus causes.
        NotificationCalls().clear();
        PushScheduler_OnApplicationFocus(scheduler, false);
        PushScheduler_OnApplicationFocus(scheduler, false);
        // The recorded delay is in seconds: 144000 is 40 hours.
        const std::string first = std::string("schedule ") + kNotices[0] + " 144000";
        // Two losses in a row schedule both notices twice, since losing focus does not check what
        // it scheduled before.
        const std::vector<std::string> twice = {first, "schedule Back soon 60", first, "schedule Back soon 60"};
        EXPECT_EQ(twice, NotificationCalls());
        NotificationCalls().clear();
        PushScheduler_OnApplicationFocus(scheduler, true);
        // The order is part of the check: what has been delivered is cleared first, then what is
        // scheduled is cancelled.
        EXPECT_EQ((std::vector<std::string>{"clear", "cancel all"}), NotificationCalls());
        // The table stays: the next loss schedules the same again.
        NotificationCalls().clear();
        PushScheduler_OnApplicationFocus(scheduler, false);
        EXPECT_EQ(2u, NotificationCalls().size());
    }

    TEST_F(NotificationTest, PushStartRetriesEveryTenSecondsOfGameTimeUntilAUserIdArrives)
    {
        PushScheduler* scheduler = Scheduler();
        Frame(0.5f);
        // Twenty seconds, twice the retry interval, pass without an attempt.
        Frames(0.5f, 40);
        EXPECT_EQ(0, Push().starts);  // nothing starts before a sign-in asks for it
        PushScheduler_StartPushService(scheduler);
        EXPECT_EQ(1, Push().starts);
        EXPECT_TRUE(scheduler->pushStarted);
        EXPECT_FALSE(scheduler->pushReady);
        // 19 * 0.5 = 9.5 s, one frame short of the retry; the next frame reaches 10 s and makes
        // the second attempt.
        Frames(0.5f, 19);  // 9.5 s
        EXPECT_EQ(1, Push().starts);
        Frame(0.5f);  // 10 s
        EXPECT_EQ(2, Push().starts);
        // Paused game time holds the retry back.
        GameClock().engineTimeScale = 0.0f;
        Frames(0.5f, 40);
        EXPECT_EQ(2, Push().starts);
        GameClock().engineTimeScale = 1.0f;
        // The id is in place before the next attempt, which comes 20 * 0.5 = 10 s of running time
        // after the second one. The paused frames count for nothing.
        Push().userId = "push-1";
        Frames(0.5f, 20);
        EXPECT_EQ(3, Push().starts);
        EXPECT_TRUE(scheduler->pushReady);
        EXPECT_EQ("push-1", Utf8(scheduler->subscriptionUserId));
        // Three starts but one entry: the display option is set once, not at each attempt.
        EXPECT_EQ(std::vector<int32_t>{PushTexts::kInFocusDisplay}, Push().displayOptions);
        Frames(0.5f, 40);
        EXPECT_EQ(3, Push().starts);  // ready: no more attempts
    }

    TEST_F(NotificationTest, OpenedNotificationLogsItsText)
    {
        PushScheduler* scheduler = Scheduler();
        Push().userId = "push-1";
        PushScheduler_StartPushService(scheduler);
        ASSERT_NE(nullptr, Push().openedHandler);
        // The object is allocated without running a constructor, so the one field the handler
        // reads is filled in by hand.
        auto* opened = static_cast<PushOpenedResult*>(managed::ObjectNew(managed::ClassOf<PushOpenedResult>()));
        opened->notification = Text("Come back");
        GameLogCapture log;
        // A managed object goes into the argument array as itself, not by the address of the
        // variable.
        void* args[] = {opened};
        managed::Object* raised = nullptr;
        (void)managed::DelegateInvoke(Push().openedHandler, args, &raised);
        EXPECT_EQ(nullptr, raised);
        EXPECT_TRUE(log.Contains(std::string(PushTexts::kOpenedText) + "Come back"));
    }

    TEST_F(NotificationTest, BridgeAnswersARandomIdAndOnlyWarns)
    {
        auto* panel = AddGame<NotificationTestPanel>("NotificationTestPanel");
        // The three buttons share one contract, so each is called through a function pointer and
        // gets its own log capture.
        for (int32_t (*send)(NotificationTestPanel*) : {&NotificationTestPanel_SendTestA, &NotificationTestPanel_SendTestB, &NotificationTestPanel_SendTestC})
        {
            GameLogCapture log;
            const int32_t id = send(panel);
            EXPECT_GE(id, 0);
            // The upper bound is exclusive: the largest 32-bit integer itself must not be
            // returned.
            EXPECT_LT(id, 2147483647);
            ASSERT_EQ(1u, log.messages.size());
            EXPECT_EQ(2, log.types[0]);  // a warning
            EXPECT_NE(std::string::npos, log.messages[0].find(std::to_string(id)));
        }
        // All three calls only logged; none reached the notification layer.
        EXPECT_TRUE(NotificationCalls().empty());
        // Each channel is scaled by 255 and packed as red, green, blue: 1.0 gives ff, 0.3 gives
        // 76.5 and so 76, which is 4c, and 0.15 gives 38.25 and so 38, which is 26. Alpha is left
        // out.
        EXPECT_EQ(0xff4c26, LocalNotificationBridge_ColorToRgb(VeltoEngine::Color{1.0f, 0.3f, 0.15f, 1.0f}));
        EXPECT_EQ(std::string(PushTexts::kIconPrefix) + "Bell", Utf8(LocalNotificationBridge_IconName(4)));
    }
}
