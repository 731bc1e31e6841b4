// The real player, headless, on a bundle written at test time with connect settings in test mode
// whose configuration and events URLs are the loopback server's, running PlayerTests.AnalyticsScript.
// The script sends one custom event and logs what the session and the remote settings tell it; the
// server answers the configuration POST with a document of "connect" (a one-second flush), "analytics"
// and "prefs" (a greeting), and holds its answer to the first events post while the script's frames
// go on. A second run in the same home sends no appInstall and keeps the user id.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    // The events of every recorded post, one text per line after the "common" line.
    struct AnalyticsPosted
    {
        std::vector<std::string> commons;
        std::vector<std::string> events;
    };
    AnalyticsPosted AnalyticsSplitPosts(const std::vector<RecordedRequest>& posts)
    {
        AnalyticsPosted posted;
        for (const RecordedRequest& post : posts)
        {
            size_t start = 0;
            bool first = true;
            while (start < post.body.size())
            {
                size_t end = post.body.find('\n', start);
                if (end == std::string::npos)
                    end = post.body.size();
                const std::string line = post.body.substr(start, end - start);
                if (!line.empty())
                    (first ? posted.commons : posted.events).push_back(line);
                first = false;
                start = end + 1;
            }
        }
        return posted;
    }
    bool AnalyticsAnyHas(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string AnalyticsUserId(const std::string& common)
    {
        const std::string key = "\"userid\":\"";
        size_t at = common.find(key);
        if (at == std::string::npos)
            return "";
        at += key.size();
        return common.substr(at, common.find('"', at) - at);
    }
    // The "at <ms>" of every update line of the run.
    std::vector<int> AnalyticsUpdateTimes(const std::string& output)
    {
        std::vector<int> times;
        const std::string key = "AnalyticsScript: update ";
        for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1))
        {
            const size_t ms = output.find(" at ", at);
            if (ms != std::string::npos)
                times.push_back(std::atoi(output.c_str() + ms + 4));
        }
        return times;
    }
}

TEST(AnalyticsScriptTest, TheCustomEventAndTheLifeCycleEventsReachTheServerWithoutHoldingUpFrames)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetConfigRoute("/config", {ConfigAnswer::Document("{\"session\":{\"grouping\":{\"max_timeout_in_sec\":1}}}",
                                                             "{\"enabled\":true}", "{\"greeting\":\"hello there\"}")});
    server.SetRecordingRoute("/events", {200});

    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-analytics-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string bundle = (folder / "bundle").string();
    const std::string write = std::string(VELTO_CONTENT_BUILDER_COMMAND) + " '" + bundle +
                              "' --script VeltoPlayerTests.dll PlayerTests AnalyticsScript --connect-test '" + server.Url("/config") + "' '" +
                              server.Url("/events") + "' > '" + (folder / "builder.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(write.c_str())) << write;

    // First run: the events route holds its answer to the first post until the player's script has
    // logged two update lines (twenty frames) after that post came (or for a minute, when frames do
    // not go on). The hold is timed on the steady clock, which the player's script reads too, so a
    // slow start or slow frames on a loaded machine do not change what is checked. The script runs
    // until the server has the events checked below, told by the stop file.
    server.HoldRecording("/events", true);
    bool postedWhileHeld = false, released = false;
    long long awake = -1;
    std::chrono::steady_clock::time_point postedAt{}, releasedAt{};
    const auto sinceAwake = [&](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() - awake;
    };
    const std::string awakeKey = "AnalyticsScript: awake at ";
    const std::filesystem::path stop = folder / "stop";
    const auto started = std::chrono::steady_clock::now();
    setenv("VELTO_TEST_ANALYTICS_STOP", stop.c_str(), 1);
    const PlayerRun first = RunPlayer({"--bundle", bundle}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"}, [&](const std::string& output) {
        const auto now = std::chrono::steady_clock::now();
        if (awake < 0 && output.find(awakeKey) != std::string::npos)
            awake = std::atoll(output.c_str() + output.find(awakeKey) + awakeKey.size());
        if (!postedWhileHeld)
        {
            // A sanitizer player on a loaded machine may take long to start.
            postedWhileHeld = !server.Recorded("/events").empty();
            if (postedWhileHeld)
                postedAt = now;
            else if (now - started > std::chrono::minutes(5))
                released = true;  // never posted: let it end (the check below fails)
        }
        if (postedWhileHeld && !released && awake >= 0)
        {
            int since = 0;
            for (int ms : AnalyticsUpdateTimes(output))
                since += ms > sinceAwake(postedAt) ? 1 : 0;
            if (since >= 2 || now - postedAt > std::chrono::minutes(1))
            {
                releasedAt = now;
                released = true;
                server.HoldRecording("/events", false);
            }
        }
        if (released && !std::filesystem::exists(stop))
        {
            const AnalyticsPosted sent = AnalyticsSplitPosts(server.Recorded("/events"));
            if (AnalyticsAnyHas(sent.events, "\"type\":\"analytics.deviceInfo.v1\"") && AnalyticsAnyHas(sent.events, "\"name\":\"level_done\""))
                std::ofstream(stop).put('\n');
        }
    });
    unsetenv("VELTO_TEST_ANALYTICS_STOP");
    server.HoldRecording("/events", false);
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("AnalyticsScript: Ok")) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("AnalyticsScript: prefs greeting hello there")) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("AnalyticsScript: session 1 ")) << first.output;
    EXPECT_NE(std::string::npos, first.output.find(" 0 true")) << first.output;  // a new session, no time yet
    ASSERT_TRUE(postedWhileHeld);
    ASSERT_TRUE(released) << first.output;
    // Frames went on while the first post waited for its answer: update lines stand inside the hold.
    ASSERT_GE(awake, 0) << first.output;
    const long long heldFrom = sinceAwake(postedAt), heldUntil = sinceAwake(releasedAt);
    // A line read before the release was logged before it: the millisecond over is the two
    // processes' rounding of one clock.
    int duringStall = 0;
    for (int ms : AnalyticsUpdateTimes(first.output))
        if (ms > heldFrom && ms <= heldUntil + 1)
            ++duringStall;
    EXPECT_GE(duringStall, 2) << "held from " << heldFrom << " to " << heldUntil << " ms\n" << first.output;

    const std::vector<RecordedRequest> configs = server.Recorded("/config");
    ASSERT_FALSE(configs.empty());
    EXPECT_EQ("POST", configs[0].method);
    EXPECT_EQ(0u, configs[0].body.rfind("{\"common\":{", 0)) << configs[0].body;
    EXPECT_EQ('\n', configs[0].body.back());

    const AnalyticsPosted posted = AnalyticsSplitPosts(server.Recorded("/events"));
    ASSERT_FALSE(posted.commons.empty());
    for (const std::string& common : posted.commons)
        EXPECT_EQ(0u, common.rfind("{\"common\":{", 0)) << common;
    for (const char* type : {"\"type\":\"analytics.appStart.v1\"", "\"type\":\"analytics.appInstall.v1\"", "\"type\":\"analytics.deviceInfo.v1\"",
                             "\"type\":\"analytics.custom.v1\""})
        EXPECT_TRUE(AnalyticsAnyHas(posted.events, type)) << type;
    EXPECT_TRUE(AnalyticsAnyHas(posted.events, "\"name\":\"level_done\"")) << posted.events.size();
    EXPECT_TRUE(AnalyticsAnyHas(posted.events, "\"custom_params\":{\"score\":42,\"mode\":\"timed\"}")) << posted.events.size();
    const std::string user = AnalyticsUserId(posted.commons[0]);
    EXPECT_EQ(32u, user.size()) << posted.commons[0];

    // Second run, same home: installed before, same user.
    server.SetRecordingRoute("/events", {200});
    // Until its start's events have come (appInstall, when sent, goes in the same post).
    setenv("VELTO_TEST_ANALYTICS_STOP", stop.c_str(), 1);
    std::filesystem::remove(stop);
    const PlayerRun second = RunPlayer({"--bundle", bundle}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"}, [&](const std::string&) {
        if (!std::filesystem::exists(stop) && AnalyticsAnyHas(AnalyticsSplitPosts(server.Recorded("/events")).events, "\"type\":\"analytics.appStart.v1\""))
            std::ofstream(stop).put('\n');
    });
    unsetenv("VELTO_TEST_ANALYTICS_STOP");
    EXPECT_EQ(0, second.exitCode) << second.output;
    const AnalyticsPosted again = AnalyticsSplitPosts(server.Recorded("/events"));
    ASSERT_FALSE(again.commons.empty()) << second.output;
    EXPECT_FALSE(AnalyticsAnyHas(again.events, "analytics.appInstall.v1"));
    EXPECT_TRUE(AnalyticsAnyHas(again.events, "analytics.appStart.v1"));
    EXPECT_EQ(user, AnalyticsUserId(again.commons[0]));
    std::filesystem::remove_all(folder);
}
