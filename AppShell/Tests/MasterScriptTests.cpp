// Two real players and the test master server on one machine, on a bundle with the network manager
// and the master server interface written at test time, each running PlayerTests.MasterScript: the
// first registers a server under "velto-test" and logs its row, the second asks for the hosts of
// that game type and logs how many came. A host's row is listed only when it carries an address, so
// the count is 1 on a machine with a non-loopback IPv4 interface and 0 (with the malformed-data
// error) on one without. Both quit with exit code 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppShell/Tests/BackgroundPlayerProcess.h"
#include "Testing/NetworkServices/MasterServer.h"

namespace
{
    // The machine has an up IPv4 interface other than loopback: a registered host carries an address.
    bool MasterMachineHasExternalIPv4()
    {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        bool found = false;
        for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
        {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
                continue;
            char text[16] = {};
            const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            found = inet_ntop(AF_INET, &address, text, sizeof text) != nullptr && std::strcmp(text, "127.0.0.1") != 0;
        }
        freeifaddrs(list);
        return found;
    }
}

TEST(MasterScriptTest, AServerRegistersAndAClientListsItThroughTheMasterServer)
{
    netservices::MasterServer master;
    ASSERT_TRUE(master.Start());
    const std::string port = std::to_string(master.Port());

    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-master-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "server-home");
    std::filesystem::create_directories(folder / "client-home");
    const std::string bundle = (folder / "bundle").string();
    const std::string stop = (folder / "stop").string();
    const std::string write = std::string(VELTO_CONTENT_BUILDER_COMMAND) + " '" + bundle + "' --driver MasterScript --master-server > '" +
                              (folder / "builder.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(write.c_str())) << write;

    BackgroundPlayerProcess server(bundle, (folder / "server-home").string(),
                               {{"VELTO_TEST_MASTER_ROLE", "server"}, {"VELTO_TEST_MASTER_PORT", port}, {"VELTO_TEST_MASTER_STOP", stop}});
    ASSERT_TRUE(server.WaitFor("MasterScript: registered row ", 60.0)) << server.Text();
    ASSERT_TRUE(server.WaitFor("MasterScript: registered row 1\n", 1.0)) << server.Text();
    ASSERT_EQ(1u, master.Table("velto-test").rows.size());

    BackgroundPlayerProcess client(bundle, (folder / "client-home").string(), {{"VELTO_TEST_MASTER_ROLE", "client"}, {"VELTO_TEST_MASTER_PORT", port}});
    const bool external = MasterMachineHasExternalIPv4();
    EXPECT_TRUE(client.WaitFor(external ? "MasterScript: hosts 1\n" : "MasterScript: hosts 0\n", 60.0)) << client.Text();
    if (!external)
        EXPECT_NE(std::string::npos, client.Text().find("Received malformed data in the host list from the master server")) << client.Text();
    EXPECT_EQ(0, client.Wait(60.0)) << client.Text();

    std::ofstream(stop) << "stop\n";
    EXPECT_EQ(0, server.Wait(60.0)) << server.Text();
    EXPECT_EQ(std::string::npos, client.Text().find("MasterScript: gave up")) << client.Text();
    EXPECT_EQ(std::string::npos, server.Text().find("MasterScript: gave up")) << server.Text();
    master.Stop();
    std::filesystem::remove_all(folder);
}
