// Two real players on one machine over loopback, on a bundle with the network manager written at
// test time, each running PlayerTests.NetworkScript: the server logs the port the kernel gave it, the
// test hands it to the client through VELTO_TEST_NETWORK_PORT, the client connects and is set up as
// player 1; the server network-instantiates a cube and moves it, the client gets the clone with the
// same view id and its position in step with the server's; the client disconnects again, and both
// quit with exit code 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/BackgroundPlayerProcess.h"

namespace
{
    // The number after the text, 0 when the text is missing.
    int NumberAfter(const std::string& output, const std::string& text)
    {
        const size_t at = output.find(text);
        return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + text.size());
    }

    // The rest of the line after the text ("" when the text is missing).
    std::string LineAfter(const std::string& output, const std::string& text)
    {
        const size_t at = output.find(text);
        if (at == std::string::npos)
            return "";
        const size_t start = at + text.size();
        return output.substr(start, output.find('\n', start) - start);
    }

    // "<view id> <word> x y z": the view id text and the three numbers; false when they do not parse.
    bool CubePosition(const std::string& line, const std::string& word, std::string& viewID, double position[3])
    {
        const size_t at = line.find(" " + word + " ");
        if (at == std::string::npos)
            return false;
        viewID = line.substr(0, at);
        return std::sscanf(line.c_str() + at + word.size() + 2, "%lf %lf %lf", &position[0], &position[1], &position[2]) == 3;
    }
}

TEST(NetworkScriptTest, TwoPlayersShareAnInstantiatedCubeOverLoopback)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-network-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "server-home");
    std::filesystem::create_directories(folder / "client-home");
    const std::string bundle = (folder / "bundle").string();
    const std::string write = std::string(VELTO_CONTENT_BUILDER_COMMAND) + " '" + bundle + "' --driver NetworkScript --network > '" +
                              (folder / "builder.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(write.c_str())) << write;

    BackgroundPlayerProcess server(bundle, (folder / "server-home").string(), {{"VELTO_TEST_NETWORK_ROLE", "server"}});
    ASSERT_TRUE(server.WaitFor("NetworkScript: server listening on port ", 60.0)) << server.Text();
    ASSERT_TRUE(server.WaitFor("\n", 1.0));
    const int port = NumberAfter(server.Text(), "NetworkScript: server listening on port ");
    ASSERT_GT(port, 0) << server.Text();

    BackgroundPlayerProcess client(bundle, (folder / "client-home").string(),
                                {{"VELTO_TEST_NETWORK_ROLE", "client"}, {"VELTO_TEST_NETWORK_PORT", std::to_string(port)}});
    EXPECT_TRUE(server.WaitFor("NetworkScript: player 1 connected", 60.0)) << server.Text();
    EXPECT_TRUE(client.WaitFor("NetworkScript: connected", 60.0)) << client.Text();
    EXPECT_TRUE(server.WaitFor("NetworkScript: instantiated cube ", 60.0)) << server.Text();
    EXPECT_TRUE(client.WaitFor("NetworkScript: cube ", 60.0)) << client.Text();
    EXPECT_TRUE(server.WaitFor(" stopped at ", 60.0)) << server.Text();
    EXPECT_TRUE(client.WaitFor("NetworkScript: disconnected", 60.0)) << client.Text();
    EXPECT_TRUE(server.WaitFor("NetworkScript: player 1 disconnected", 60.0)) << server.Text();
    EXPECT_EQ(0, client.Wait(60.0)) << client.Text();
    EXPECT_EQ(0, server.Wait(60.0)) << server.Text();
    // The clone has the server's view id; the position the client saw last is where the server
    // stopped the cube.
    const std::string cubeID = LineAfter(server.Text(), "NetworkScript: instantiated cube ");
    EXPECT_FALSE(cubeID.empty()) << server.Text();
    EXPECT_EQ(cubeID + " appeared", LineAfter(client.Text(), "NetworkScript: cube ")) << client.Text();
    std::string serverID, clientID;
    double stopped[3] = {0, 0, 0}, seen[3] = {0, 0, 0};
    ASSERT_TRUE(CubePosition(LineAfter(server.Text(), "NetworkScript: cube "), "stopped at", serverID, stopped)) << server.Text();
    const size_t appeared = client.Text().find("NetworkScript: cube ");
    ASSERT_TRUE(CubePosition(LineAfter(client.Text().substr(appeared + 1), "NetworkScript: cube "), "at", clientID, seen)) << client.Text();
    EXPECT_EQ(cubeID, serverID);
    EXPECT_EQ(cubeID, clientID);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(stopped[i], seen[i], 1e-5) << i << "\n" << server.Text() << client.Text();
    EXPECT_GT(stopped[0], 0.25 + 1.0);  // it moved
    EXPECT_EQ(std::string::npos, client.Text().find("NetworkScript: gave up")) << client.Text();
    EXPECT_EQ(std::string::npos, server.Text().find("NetworkScript: gave up")) << server.Text();
    std::filesystem::remove_all(folder);
}
