// Local and remote notifications without a notification service: holders, the schedule by fire date
// and its file across runs, delivery of due notices into the received queue and the log, clearing,
// registration, and remote payloads. The session bus is pointed at a socket that does not exist,
// so nothing reaches a desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/Notifications/LocalNotifications.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BoundedJSONParse.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    // Runs its set-up once, before the first test, so the address is in place before a test can
    // cause a notice to be sent to the desktop.
    class NoBusEnvironment : public EngineTestEnvironment
    {
    public:
        // The last argument of 1 replaces a session address inherited from the shell. With 0, a
        // machine that has a real desktop session would keep its own address.
        void SetUp() override { ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velto-no-session-bus", 1); }
    };
    VELTO_TEST_ENVIRONMENT(NoBusEnvironment);

    // Every printed log line while a test runs.
    std::mutex g_NoticeLogMutex;
    // Filled by NoticeLogHook and read by NoticeLogCount, both under the mutex, so a line printed
    // from another thread cannot disturb a count in progress.
    std::vector<std::string> g_NoticeLog;
    bool NoticeLogHook(int, const char* format, va_list args)
    {
        // A longer line is cut to 1023 characters and a terminating zero, so a text searched for
        // by a test has to appear before that point.
        char line[1024];
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(g_NoticeLogMutex);
        g_NoticeLog.push_back(line);
        return true;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int NoticeLogCount(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(g_NoticeLogMutex);
        int count = 0;
        for (const std::string& line : g_NoticeLog)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    // Gives each test a fresh folder and an open, empty schedule in it, so nothing stored by one
    // test is read by the next. Tests that close the schedule to look at the file open it again
    // under the same folder and name.
    class LocalNotificationsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp writes the folder's final name over the six X characters, so this has to be
            // a writable array and not a pointer to a literal.
            char pattern[] = "/tmp/velto-notifications-XXXXXX";
            ASSERT_NE(nullptr, ::mkdtemp(pattern));
            m_Folder = pattern;
            ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
            ResetLocalNotificationsForTests();
            // The list is emptied and the hook installed last, so lines printed by the opening and
            // the reset do not enter a test's counts.
            g_NoticeLog.clear();
            SetLogPrintHook(&NoticeLogHook);
        }
        void TearDown() override
        {
            // Unhooked first, so the reset and the closing below no longer add to the list.
            SetLogPrintHook(nullptr);
            ResetLocalNotificationsForTests();
            CloseLocalNotificationSchedule();
            (void)std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        // Reads the whole schedule file as it is on disk at this moment, whether or not the
        // schedule is open. A file that cannot be opened gives an empty string.
        std::string FileText() const
        {
            std::ifstream in(m_Folder + "/notify-test.notifications");
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        // The holder is gone when this returns, so the schedule must own what it needs of the
        // notice by then.
        static void ScheduleNotice(double fireDate, const char* body)
        {
            LocalNotificationHolder holder;
            CreateLocalNotification(&holder);
            LocalNotification::SetFireDate(&holder, fireDate);
            LocalNotification::SetAlertBody(&holder, body);
            LocalNotification::Schedule(&holder);
        }

        std::string m_Folder;
    };

    // levels nested arrays around the inner text: "[[inner]]".
    std::string NestedArrays(size_t levels, const std::string& inner = std::string())
    {
        // The count is the number of bracket pairs: 2 with "1" inside gives "[[1]]", and 0 gives
        // the inner text alone.
        return std::string(levels, '[') + inner + std::string(levels, ']');
    }
}

TEST_F(LocalNotificationsTest, AHolderKeepsItsNotificationAndScheduledCopiesAreIndependent)
{
    LocalNotificationHolder holder;
    CreateLocalNotification(&holder);
    const ShellLocalNotification* first = holder.notification.get();
    LocalNotification::SetAlertBody(&holder, "first");
    LocalNotification::SetFireDate(&holder, 500.0);
    LocalNotification::Schedule(&holder);
    LocalNotification::SetAlertBody(&holder, nullptr);  // clears, on the holder only
    EXPECT_FALSE(holder.notification->hasAlertBody);
    // The holder's body was cleared after scheduling, yet the entry still says "first": scheduling
    // took a copy, and later changes to the holder do not reach it.
    ASSERT_EQ(1u, ScheduledLocalNotifications().size());
    EXPECT_EQ("first", ScheduledLocalNotifications()[0].alertBody);

    CreateLocalNotification(&holder);  // a new, empty notification in place of the old
    EXPECT_NE(first, holder.notification.get());
    // A notification without a date holds NaN. It takes isnan to see this, because NaN compares
    // unequal even to itself.
    EXPECT_TRUE(std::isnan(holder.notification->fireDate));
    LocalNotification::SetFireDate(nullptr, 1.0);  // no holder: nothing
}

TEST_F(LocalNotificationsTest, DueNoticesAreDeliveredOnceInDateOrderIntoTheQueueAndTheLog)
{
    // Scheduled out of date order on purpose: "first" at the front of the list then shows sorting
    // by date, not order of insertion.
    ScheduleNotice(300.0, "third");
    ScheduleNotice(100.0, "first");
    ScheduleNotice(200.0, "second");
    ASSERT_EQ(3u, ScheduledLocalNotifications().size());
    EXPECT_EQ("first", ScheduledLocalNotifications()[0].alertBody);

    // One unit before the earliest date of 100 nothing is due.
    EXPECT_EQ(0, DeliverDueLocalNotifications(99.0));
    // At 200 the notices for 100 and 200 are both due: a date equal to the given time counts as
    // reached.
    EXPECT_EQ(2, DeliverDueLocalNotifications(200.0));
    // The two delivered notices have left the schedule and the third waits for 300, so a later
    // call finds nothing to deliver again.
    EXPECT_EQ(0, DeliverDueLocalNotifications(250.0));
    ASSERT_EQ(2u, ReceivedLocalNotifications().size());
    EXPECT_EQ("first", ReceivedLocalNotifications()[0]->notification->alertBody);
    EXPECT_EQ("second", ReceivedLocalNotifications()[1]->notification->alertBody);
    EXPECT_EQ(1, NoticeLogCount("Notification: first"));
    EXPECT_EQ(1, NoticeLogCount("Notification: second"));
    EXPECT_EQ(0, NoticeLogCount("Notification: third"));
    ASSERT_EQ(1u, ScheduledLocalNotifications().size());
    // The schedule is still open here, so delivery itself must have rewritten the file. Otherwise
    // a restart would deliver "second" once more.
    EXPECT_NE(std::string::npos, FileText().find("third"));
    EXPECT_EQ(std::string::npos, FileText().find("second"));
}

TEST_F(LocalNotificationsTest, TheScheduleOutlivesTheRunAndANoticeDueWhileClosedComesAtTheNextStart)
{
    ScheduleNotice(1000.0, "while closed");
    ScheduleNotice(5000.0, "later");
    // Closing stands for the end of a run: it ends the use of the schedule but keeps its entries
    // in the file, unlike the cancelling further down.
    CloseLocalNotificationSchedule();

    ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
    ASSERT_EQ(2u, ScheduledLocalNotifications().size());
    EXPECT_EQ(1, DeliverDueLocalNotifications(2000.0));  // the start after the date passed
    ASSERT_EQ(1u, ReceivedLocalNotifications().size());
    EXPECT_EQ("while closed", ReceivedLocalNotifications()[0]->notification->alertBody);

    // A notice scheduled after the reopening gets an identifier of its own.
    ScheduleNotice(6000.0, "new");
    ASSERT_EQ(2u, ScheduledLocalNotifications().size());
    // The two entries are "later", read from the file, and "new". Equal identifiers would make it
    // impossible to cancel one without the other.
    EXPECT_NE(ScheduledLocalNotifications()[0].identifier, ScheduledLocalNotifications()[1].identifier);

    // Cancelling has to reach the file as well as the list in memory, which is why the schedule is
    // closed, reopened and looked at again.
    CancelAllLocalNotifications();
    EXPECT_TRUE(ScheduledLocalNotifications().empty());
    CloseLocalNotificationSchedule();
    ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
    EXPECT_TRUE(ScheduledLocalNotifications().empty());
    EXPECT_EQ(std::string::npos, FileText().find("later"));
}

TEST_F(LocalNotificationsTest, EveryFireDateReadsBackExactlyThroughRepeatedRewrites)
{
    // Dates whose 17-digit text a parse that is not correctly rounded reads a unit in the last place
    // off (the first moved on each rewrite, the second cycled between three values), with ordinary
    // dates, the smallest and largest doubles and the date that never comes.
    const std::vector<double> dates = {922116575.5827173,
                                       1e307,
                                       0.1,
                                       1.0 / 3.0,
                                       -12345.678901234567,
                                       1767225600.123456789,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::max(),
                                       std::nextafter(1e300, 0.0)};
    // Each body carries the index of its date, "date 0" to "date 9", which lets a value be matched
    // to its origin after the schedule has sorted the notices by date.
    for (size_t i = 0; i < dates.size(); ++i)
        ScheduleNotice(dates[i], ("date " + std::to_string(i)).c_str());
    auto datesOf = [] {
        std::vector<std::pair<std::string, double>> read;
        // The prefix test leaves out the "rewrite" notices added in each round, so the number of
        // pairs stays at ten.
        for (const ShellLocalNotification& notice : ScheduledLocalNotifications())
            if (notice.alertBody.rfind("date ", 0) == 0)
                read.emplace_back(notice.alertBody, notice.fireDate);
        // Sorted by body, since the first member of a pair is compared first. Both lists then line
        // up index by index. One-digit indices keep the text order equal to the numeric order.
        std::sort(read.begin(), read.end());
        return read;
    };
    // Taken before the first closing, from the doubles held in memory, so every later reading is
    // compared with the values as scheduled and not with an earlier reading.
    const auto expected = datesOf();
    ASSERT_EQ(dates.size(), expected.size());
    // One round trip is not enough: an error of one unit may grow with each rewrite, or cycle and
    // happen to be back at the right value after some rounds.
    for (int rewrite = 1; rewrite <= 5; ++rewrite)
    {
        // Closing and opening forces the dates to come from the text of the file instead of from
        // memory.
        CloseLocalNotificationSchedule();
        ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
        const auto read = datesOf();
        ASSERT_EQ(expected.size(), read.size());
        for (size_t i = 0; i < read.size(); ++i)
        {
            EXPECT_EQ(expected[i].first, read[i].first);
            // Bit for bit: the same double, not one a unit away.
            EXPECT_EQ(0, std::memcmp(&expected[i].second, &read[i].second, sizeof(double)))
                << read[i].first << " after " << rewrite << " rewrites: " << std::setprecision(17) << read[i].second << " for "
                << expected[i].second;
        }
        ScheduleNotice(1.0e9 + rewrite, "rewrite");  // writes the whole schedule again from what was read
    }
}

TEST_F(LocalNotificationsTest, AStoredZeroDateReadsAsZeroWhateverItsExponent)
{
    // Zeros whose exponent takes them past the fast conversion, as another writer may store them:
    // each is the notice's date (its sign kept as read), and the rewrite stores it as a plain zero.
    CloseLocalNotificationSchedule();
    const std::string file = m_Folder + "/notify-test.notifications";
    const std::vector<std::string> zeros = {"0e38", "0.0e100", "0e308", "0.000E+200", "-0e300", "0e-300", "0.0e-100"};
    // The entries take the identifiers 1 to 7, below the stored "next" of 100, so the notice
    // scheduled later does not meet one of them.
    std::string text = "{\"next\": 100, \"notifications\": [";
    for (size_t i = 0; i < zeros.size(); ++i)
        text += (i > 0 ? "," : "") + std::string("{\"id\": ") + std::to_string(i + 1) + ", \"fireDate\": " + zeros[i] +
                ", \"alertBody\": \"zero " + std::to_string(i) + "\"}";
    // The stream is a temporary that is closed at the end of the statement, so the whole text is
    // on disk before the schedule is opened.
    std::ofstream(file) << text << "]}";
    for (int reading = 0; reading < 2; ++reading)
    {
        SCOPED_TRACE(reading == 0 ? "as stored" : "as rewritten");
        ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
        // Seven notices in the first reading. The second has eight, because the "rewrite" notice
        // was stored along with them.
        ASSERT_EQ(zeros.size() + size_t(reading), ScheduledLocalNotifications().size());
        for (const ShellLocalNotification& notice : ScheduledLocalNotifications())
        {
            if (notice.alertBody.rfind("zero ", 0) != 0)
                continue;
            // The body leads back to the original spelling: "zero 4" without its first five
            // characters is 4, which picks "-0e300".
            const std::string& stored = zeros[std::stoul(notice.alertBody.substr(5))];
            // Negative zero equals 0.0, so this accepts both signs. The sign is compared
            // separately, and only for the text as first stored.
            EXPECT_EQ(0.0, notice.fireDate) << stored << " read as " << std::setprecision(17) << notice.fireDate;
            if (reading == 0)
                EXPECT_EQ(stored[0] == '-', std::signbit(notice.fireDate)) << stored;
        }
        if (reading == 0)
            ScheduleNotice(1.0e9, "rewrite");  // writes the schedule again from what was read
        CloseLocalNotificationSchedule();
    }
    const std::string rewritten = FileText();
    // Looks at each letter e and reports those that follow a digit, as in "0e38". Letters within
    // words such as "zero" or "fireDate" follow another letter and pass. The date 1.0e9 of the
    // added notice must therefore also be stored without an exponent.
    for (size_t at = rewritten.find_first_of("eE"); at != std::string::npos; at = rewritten.find_first_of("eE", at + 1))
        EXPECT_FALSE(at > 0 && std::isdigit(static_cast<unsigned char>(rewritten[at - 1]))) << "a number with an exponent: " << rewritten;
    // TearDown closes the schedule, so the test leaves it open, as SetUp did.
    ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
}

TEST_F(LocalNotificationsTest, ADamagedScheduleFileIsMovedAsideAndNamed)
{
    CloseLocalNotificationSchedule();
    const std::string file = m_Folder + "/notify-test.notifications";
    // Three kinds of damage: text that breaks off, valid JSON whose top level is not an object,
    // and an entry whose identifier is a string instead of a number.
    for (const char* text : {"{\"notifications\": [ {\"id\": 1", "[1, 2]", "{\"notifications\": [{\"id\": \"x\", \"fireDate\": 1}]}"})
    {
        std::ofstream(file) << text;
        // Emptied for each text, so the count of one below belongs to this opening alone.
        g_NoticeLog.clear();
        EXPECT_FALSE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test")) << text;
        EXPECT_TRUE(ScheduledLocalNotifications().empty());
        // The message has to contain the full path, so whoever reads the log can find the file it
        // is about.
        EXPECT_EQ(1, NoticeLogCount(file + "' are damaged")) << text;
        // The damaged content is kept under a new name rather than deleted. It is removed here so
        // that the next text finds the name ".damaged" free again.
        EXPECT_EQ(0, ::access((file + ".damaged").c_str(), F_OK));
        ::unlink((file + ".damaged").c_str());
        ::unlink((file + ".damaged.1").c_str());
        ::unlink((file + ".damaged.2").c_str());
        CloseLocalNotificationSchedule();
    }
    // After the failures the same folder and name open normally: a damaged file costs its own
    // notices, not the use of the schedule.
    ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
}

TEST_F(LocalNotificationsTest, AScheduleNestedDeeperThanTheLimitIsMovedAsideUnread)
{
    CloseLocalNotificationSchedule();
    const std::string file = m_Folder + "/notify-test.notifications";
    // The schedule object is the first level, the member's array the second.
    const auto withExtra = [](size_t levels) {
        // The enclosing object adds a level to the arrays. With the limit of 256, 256 arrays make
        // 257 levels and are refused, while 255 arrays make exactly 256 and are read.
        return "{\"next\": 4, \"notifications\": [], \"extra\": " + NestedArrays(levels) + "}";
    };
    struct Case
    {
        const char* what;
        std::string text;
        // Whether the opening is expected to succeed. The log count and the two file checks below
        // are derived from it.
        bool read;
    };
    // The two cases around the limit fix its exact place. The million arrays stand for input on
    // which a reader that recursed into every level could run out of stack.
    const Case cases[] = {
        {"a million nested arrays", NestedArrays(1000000), false},
        {"arrays nested one level past the limit inside the schedule", withExtra(size_t(kBoundedJSONMaxDepth)), false},
        {"arrays nested up to the limit inside the schedule", withExtra(size_t(kBoundedJSONMaxDepth) - 1), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(file) << c.text;
        g_NoticeLog.clear();
        EXPECT_EQ(c.read, OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
        // Holds for the accepted case too, because its "notifications" array is empty.
        EXPECT_TRUE(ScheduledLocalNotifications().empty());
        EXPECT_EQ(c.read ? 0 : 1, NoticeLogCount("The scheduled notifications in '" + file + "' are damaged (nested deeper than 256 levels)"));
        // access gives 0 for a file that exists and -1 for one that does not. A refused file is
        // found only under ".damaged", an accepted one only under its own name.
        EXPECT_EQ(c.read ? -1 : 0, ::access((file + ".damaged").c_str(), F_OK));
        EXPECT_EQ(c.read ? 0 : -1, ::access(file.c_str(), F_OK));
        ::unlink((file + ".damaged").c_str());
        ::unlink(file.c_str());
        CloseLocalNotificationSchedule();
    }
    ASSERT_TRUE(OpenLocalNotificationSchedule(m_Folder.c_str(), "notify-test"));
}

TEST_F(LocalNotificationsTest, ClearingResetsTheBadgeAndCancelsEveryReceivedNotice)
{
    ScheduleNotice(100.0, "one");
    ScheduleNotice(200.0, "two");
    ScheduleNotice(300.0, "kept");
    SetApplicationIconBadgeNumber(4);
    // Two notices reach the application while they are still on the schedule.
    VeltoQueueLocalNotification(ScheduledLocalNotifications()[0]);
    VeltoQueueLocalNotification(ScheduledLocalNotifications()[1]);
    // Clearing works from the received queue back to the schedule: "one" and "two" were received,
    // so their scheduled entries go as well, while "kept" was never queued and stays.
    ClearLocalNotifications();
    EXPECT_EQ(0, ApplicationIconBadgeNumber());
    EXPECT_TRUE(ReceivedLocalNotifications().empty());
    ASSERT_EQ(1u, ScheduledLocalNotifications().size());
    EXPECT_EQ("kept", ScheduledLocalNotifications()[0].alertBody);

    // With an empty queue the badge must still go from 2 to 0, and the remaining scheduled notice
    // must not be touched.
    SetApplicationIconBadgeNumber(2);
    ClearLocalNotifications();  // nothing received: only the badge
    EXPECT_EQ(0, ApplicationIconBadgeNumber());
    EXPECT_EQ(1u, ScheduledLocalNotifications().size());
}

TEST_F(LocalNotificationsTest, RemoteRegistrationFailsHereAndALocalOneKeepsTheToken)
{
    const uint8_t token[] = {1, 2, 3};
    // The token is set before both registrations, so the checks show which kind of registration
    // drops it.
    VeltoSetDeviceToken(token, sizeof token);
    RegisterForNotifications(7, false);
    EXPECT_EQ(7, RegisteredNotificationTypes());
    ASSERT_NE(nullptr, DeviceToken());
    EXPECT_EQ(3u, DeviceToken()->size());

    // Asking for remote notifications discards the earlier token and records an error, yet the
    // requested types are stored all the same.
    RegisterForNotifications(3, true);
    EXPECT_EQ(3, RegisteredNotificationTypes());
    EXPECT_EQ(nullptr, DeviceToken());
    EXPECT_EQ("remote notifications are not available", RemoteNotificationError());

    // A null message and an empty one both become "unknown error", so a failure never reads as an
    // empty text. Each also replaces the message from before.
    VeltoSetRemoteNotificationError(nullptr);
    EXPECT_EQ("unknown error", RemoteNotificationError());
    VeltoSetRemoteNotificationError("");
    EXPECT_EQ("unknown error", RemoteNotificationError());
}

TEST(RemoteNotificationPayloads, ReadAsTheirApsEntryAndUserInfo)
{
    struct Case
    {
        const char* payload;
        const char* alertBody;
        // True unless the alert is a dictionary that sets "show-view" to false, so a plain text
        // alert or no alert at all still has an action.
        bool hasAction;
        int32_t badge;
        const char* sound;
        const char* userInfo;
    };
    // User information is what stands beside "aps", written without spaces, and is an empty string
    // when nothing else is there. An "aps" of the wrong type is ignored rather than refused, and
    // the other members are still kept.
    const Case cases[] = {
        {R"({"aps": {"alert": "Hello", "badge": 3}, "level": 12})", "Hello", true, 3, "", R"({"level":12})"},
        {R"({"aps": {"alert": {"body": "Come back", "show-view": false}, "sound": "chime.caf"}})", "Come back", false, 0, "chime.caf", ""},
        {R"({"aps": "not a dictionary", "a": "b", "c": [1]})", "", true, 0, "", R"({"a":"b","c":[1]})"},
        {R"({})", "", true, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        RemoteNotificationRecord record;
        // Filled beforehand because the last two payloads have no alert: their empty body is right
        // only if the parse resets the record.
        record.alertBody = "left over";
        std::string problem;
        ASSERT_TRUE(ParseRemoteNotification(record, c.payload, problem)) << c.payload;
        EXPECT_EQ(c.alertBody, record.alertBody) << c.payload;
        EXPECT_EQ(c.hasAction, record.hasAction) << c.payload;
        EXPECT_EQ(c.badge, record.applicationIconBadgeNumber) << c.payload;
        EXPECT_EQ(c.sound, record.soundName) << c.payload;
        EXPECT_EQ(c.userInfo, record.userInfo) << c.payload;
    }
    // Empty text, an array, a text that breaks off and a bare string: the payload must be one
    // complete object, and each refusal has to give a reason.
    for (const char* bad : {"", "[1]", "{\"aps\": ", "\"text\""})
    {
        RemoteNotificationRecord record;
        std::string problem;
        EXPECT_FALSE(ParseRemoteNotification(record, bad, problem)) << bad;
        EXPECT_FALSE(problem.empty()) << bad;
    }
}

TEST(RemoteNotificationPayloads, NumbersReadAsZeroOrTheNearestBadgeWhateverTheirSize)
{
    // The badge is an int32: a number beyond it reads as the nearest one, a fraction is cut towards
    // zero, and a zero with an exponent past the fast conversion is zero, in the badge and in the
    // user information alike.
    struct Case
    {
        const char* badge;
        int32_t expected;
    };
    // Besides the int32 bounds themselves, the rows use the ends of the 64-bit ranges, where a
    // plain cast would keep just the low bits. A string is read by its leading number, so "42
    // apples" gives 42, and true counts as 1.
    const Case cases[] = {
        {"3000000000", std::numeric_limits<int32_t>::max()},
        {"-3000000000", std::numeric_limits<int32_t>::min()},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"18446744073709551615", std::numeric_limits<int32_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int32_t>::min()},
        {"1e300", std::numeric_limits<int32_t>::max()},
        {"-1e300", std::numeric_limits<int32_t>::min()},
        {"2147483647.9", std::numeric_limits<int32_t>::max()},
        {"12.9", 12},
        {"-12.9", -12},
        {"\"99999999999\"", std::numeric_limits<int32_t>::max()},
        {"\"-99999999999999999999\"", std::numeric_limits<int32_t>::min()},
        {"\"42 apples\"", 42},
        {"0e38", 0},
        {"0.0e100", 0},
        {"-0e308", 0},
        {"true", 1},
    };
    for (const Case& c : cases)
    {
        const std::string payload = std::string("{\"aps\": {\"badge\": ") + c.badge + "}}";
        RemoteNotificationRecord record;
        // No row expects 77, so a badge the parse left unwritten would show up as a failure.
        record.applicationIconBadgeNumber = 77;
        std::string problem;
        ASSERT_TRUE(ParseRemoteNotification(record, payload.c_str(), problem)) << payload << ": " << problem;
        EXPECT_EQ(c.expected, record.applicationIconBadgeNumber) << payload;
    }

    RemoteNotificationRecord record;
    std::string problem;
    ASSERT_TRUE(ParseRemoteNotification(record, R"({"zeros": [0e38, 0.0e100, 0e308, -0e300, 0e-300], "kept": [1e38, 2.5e-300, 12]})", problem))
        << problem;
    // Numbers are written with up to 17 significant digits, so 1e38 appears as
    // 9.9999999999999998e+37, which reads back as the same double. The negative zero keeps its
    // sign.
    EXPECT_EQ(R"({"zeros":[0,0,0,-0,0],"kept":[9.9999999999999998e+37,2.5e-300,12]})", record.userInfo);
    // A number too large for a double is still refused as the parse refuses it.
    EXPECT_FALSE(ParseRemoteNotification(record, R"({"aps": {"badge": 0e309}})", problem));
    // The value would be zero, but the exponent 309 alone is enough for a refusal, whereas 0e308
    // above is accepted.
    EXPECT_EQ("not JSON (Number too big to be stored in double.)", problem);
}

TEST(RemoteNotificationPayloads, APayloadNestedDeeperThanTheLimitIsRefused)
{
    // The payload object is the first level; its user information is copied and written out again.
    const std::string atLimit = "{\"deep\": " + NestedArrays(size_t(kBoundedJSONMaxDepth) - 1) + "}";
    RemoteNotificationRecord record;
    std::string problem;
    ASSERT_TRUE(ParseRemoteNotification(record, atLimit.c_str(), problem)) << problem;
    // The nesting comes through the copy and the writing unchanged. Only the space after the colon
    // is lost.
    EXPECT_EQ("{\"deep\":" + NestedArrays(size_t(kBoundedJSONMaxDepth) - 1) + "}", record.userInfo);
    // Too deep at the top level, too deep inside the alert, and one level past the limit: 256
    // arrays in the payload object make 257.
    for (const std::string& deep : {NestedArrays(1000000), "{\"aps\": {\"alert\": " + NestedArrays(1000000) + "}}",
                                    "{\"deep\": " + NestedArrays(size_t(kBoundedJSONMaxDepth)) + "}"})
    {
        // Cleared so that the reason compared below comes from this payload and not from the one
        // before.
        problem.clear();
        EXPECT_FALSE(ParseRemoteNotification(record, deep.c_str(), problem)) << deep.size();
        EXPECT_EQ("nested deeper than 256 levels", problem) << deep.size();
    }
}

TEST(RemoteNotificationPayloads, QueuedRecordsAreFreedOnce)
{
    // This test does not use the fixture, and the queue is shared by the whole process, so it is
    // emptied before its entries are counted.
    ResetLocalNotificationsForTests();
    ASSERT_TRUE(VeltoQueueRemoteNotification(R"({"aps": {"alert": "one"}})"));
    // A refused payload must leave nothing in the queue, which is why the count below is still
    // one.
    EXPECT_FALSE(VeltoQueueRemoteNotification("[]"));
    ASSERT_EQ(1u, ReceivedRemoteNotifications().size());
    // Destroying a record also takes it out of the received queue, so no dangling pointer stays
    // there for a later reset to free again. Null is accepted and does nothing.
    DestroyRemoteNotification(ReceivedRemoteNotifications()[0]);
    DestroyRemoteNotification(nullptr);
    EXPECT_TRUE(ReceivedRemoteNotifications().empty());
}
