// The real player, headless, on a bundle written at test time with connect settings in test mode
// (performance reporting enabled, no vertical sync, so that the target frame rate counts) whose configuration and events URLs are the loopback server's,
// running PlayerTests.PerfReportScript: the script sets the target frame rate to 60 at Start and to
// 30 in its fifth frame. The server receives the start-up report without the milestones that never
// happen in this player (assemblies, domain, splash screen), the first scene's context event, and
// the change of the target frame rate with the statistics. The bundle's "Quad" carries an analytics
// event tracker that sends "quad_started" at Start with "x", its transform's "position.x".
#include <gtest/gtest.h>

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
    // The event lines of every recorded post (the lines after each post's "common" line).
    std::vector<std::string> PerfPostedEvents(const std::vector<RecordedRequest>& posts)
    {
        std::vector<std::string> events;
        for (const RecordedRequest& post : posts)
        {
            size_t start = post.body.find('\n');
            while (start != std::string::npos && start + 1 < post.body.size())
            {
                size_t end = post.body.find('\n', start + 1);
                const std::string line = post.body.substr(start + 1, (end == std::string::npos ? post.body.size() : end) - start - 1);
                if (!line.empty())
                    events.push_back(line);
                start = end;
            }
        }
        return events;
    }

    // The index of the first line from `from` on that holds every part, or -1.
    int PerfFind(const std::vector<std::string>& lines, const std::vector<std::string>& parts, int from = 0)
    {
        for (int i = from; i < int(lines.size()); ++i)
        {
            bool all = true;
            for (const std::string& part : parts)
                all = all && lines[i].find(part) != std::string::npos;
            if (all)
                return i;
        }
        return -1;
    }

    std::string PerfJoin(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
}

TEST(PerformanceReportingScriptTest, StartUpSceneAndFrameRateReportsAndTheTrackersEventReachTheServer)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetConfigRoute("/config", {ConfigAnswer::Document("{\"session\":{\"grouping\":{\"max_timeout_in_sec\":1}}}", "{\"enabled\":true}", "{}")});
    server.SetRecordingRoute("/events", {200});

    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-perf-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string bundle = (folder / "bundle").string();
    const std::string write = std::string(VELTO_CONTENT_BUILDER_COMMAND) + " '" + bundle +
                              "' --script VeltoPlayerTests.dll PlayerTests PerfReportScript --connect-test '" + server.Url("/config") + "' '" +
                              server.Url("/events") + "' --performance-reporting --no-vsync --quad-tracker > '" + (folder / "builder.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(write.c_str())) << write;

    // The reports go out on the reporter's own clock: the script runs until the server has the
    // frame rate's change and the tracker's event (or five minutes), told by the stop file.
    const std::filesystem::path stop = folder / "stop";
    setenv("VELTO_TEST_PERF_STOP", stop.c_str(), 1);
    const PlayerRun run = RunPlayer({"--bundle", bundle}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"}, [&](const std::string&) {
        if (std::filesystem::exists(stop))
            return;
        const std::vector<std::string> sent = PerfPostedEvents(server.Recorded("/events"));
        if (PerfFind(sent, {"\"ctx_name\":\"changed_target_frame_rate\"", "\"target_frame_rate\":30,"}) >= 0 &&
            PerfFind(sent, {"\"name\":\"quad_started\""}) >= 0)
            std::ofstream(stop).put('\n');
    });
    unsetenv("VELTO_TEST_PERF_STOP");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("PerfReportScript: rate 60")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("PerfReportScript: rate 30")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("PerfReportScript: done")) << run.output;

    const std::vector<std::string> events = PerfPostedEvents(server.Recorded("/events"));
    const std::string all = PerfJoin(events);
    const int startup = PerfFind(events, {"\"type\":\"perf.startupTime.v1\""});
    ASSERT_GE(startup, 0) << all;
    for (const char* member : {"\"gfx_done\":", "\"first_scene\":", "\"scene_init\":", "\"scene_done\":"})
        EXPECT_NE(std::string::npos, events[startup].find(member)) << member << " in " << events[startup];
    for (const char* member : {"splash", "assemblies_done", "domain_done"})
        EXPECT_EQ(std::string::npos, events[startup].find(member)) << member << " in " << events[startup];

    const int loaded = PerfFind(events, {"\"type\":\"perf.renderingInfo.v2\"", "\"ctx_name\":\"scene_loaded_after_awake\"",
                                         "\"ctx_mode\":\"scene_load_first_scene\""});
    ASSERT_GE(loaded, 0) << all;
    const int changed = PerfFind(events, {"\"type\":\"perf.renderingInfo.v2\"", "\"ctx_name\":\"changed_target_frame_rate\"",
                                          "\"ctx_prev_frame_rate\":60,", "\"target_frame_rate\":30,"},
                                 loaded + 1);
    EXPECT_GE(changed, 0) << all;
    EXPECT_EQ(PerfFind(events, {"\"type\":\"perf.startupTime.v1\""}, startup + 1), -1) << "one start-up report per run\n" << all;
    // The designer's event, sent by the tracker without code.
    EXPECT_GE(PerfFind(events, {"\"type\":\"analytics.custom.v1\"", "\"name\":\"quad_started\"", "\"custom_params\":{\"x\":\"0\"}"}), 0) << all;
    std::filesystem::remove_all(folder);
}
