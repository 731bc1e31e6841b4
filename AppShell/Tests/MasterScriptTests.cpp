// Two real players and the test master server on one machine, on a bundle with the network manager
// and the master server interface written at test time, each running PlayerTests.MasterScript: the
// first registers a server under "velto-test" and logs its row, the second asks for the hosts of
// that game type and logs how many came. A host's row is listed only when it carries an address, so
// the count is 1 on a machine with a non-loopback IPv4 interface and 0 (with the malformed-data
// error) on one without. Both quit with exit code 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Testing/NetworkServices/MasterServer.h"

namespace
{
    // A player running in the background with its output collected as it comes.
    class MasterPlayerProcess
    {
    public:
        MasterPlayerProcess(const std::string& bundle, const std::string& home, const std::vector<std::pair<std::string, std::string>>& environment)
        {
            int ends[2];
            if (pipe(ends) != 0)
                return;
            m_Pid = fork();
            if (m_Pid == 0)
            {
                dup2(ends[1], STDOUT_FILENO);
                dup2(ends[1], STDERR_FILENO);
                close(ends[0]);
                close(ends[1]);
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                setenv("HOME", home.c_str(), 1);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                for (const auto& variable : environment)
                    setenv(variable.first.c_str(), variable.second.c_str(), 1);
                execl(VELTO_PLAYER_EXECUTABLE, VELTO_PLAYER_EXECUTABLE, "--bundle", bundle.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(ends[1]);
            m_Output = ends[0];
        }
        ~MasterPlayerProcess()
        {
            if (m_Pid > 0 && !m_Exited)
            {
                kill(m_Pid, SIGKILL);
                (void)Wait(5.0);
            }
            if (m_Output >= 0)
                close(m_Output);
        }
        MasterPlayerProcess(const MasterPlayerProcess&) = delete;
        MasterPlayerProcess& operator=(const MasterPlayerProcess&) = delete;

        // Reads what is there; true while the pipe is open.
        bool ReadSome(int timeoutMs)
        {
            if (m_Output < 0)
                return false;
            pollfd readable{m_Output, POLLIN, 0};
            if (poll(&readable, 1, timeoutMs) <= 0)
                return true;
            char buffer[4096];
            const ssize_t count = read(m_Output, buffer, sizeof buffer);
            if (count <= 0)
            {
                close(m_Output);
                m_Output = -1;
                return false;
            }
            m_Text.append(buffer, size_t(count));
            return true;
        }
        // Reads until the text shows or the seconds pass; true when it showed.
        bool WaitFor(const std::string& text, double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (m_Text.find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
                if (!ReadSome(100))
                    break;
            return m_Text.find(text) != std::string::npos;
        }
        // Reads to the end and waits for the exit; the exit code, -1 when it did not end in time.
        int Wait(double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end && ReadSome(100))
            {
            }
            while (!m_Exited && std::chrono::steady_clock::now() < end)
            {
                int status = 0;
                const pid_t done = waitpid(m_Pid, &status, WNOHANG);
                if (done == m_Pid)
                {
                    m_Exited = true;
                    m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                else
                    usleep(20000);
            }
            return m_Exited ? m_ExitCode : -1;
        }
        const std::string& Text() const { return m_Text; }

    private:
        pid_t m_Pid = -1;
        int m_Output = -1;
        std::string m_Text;
        bool m_Exited = false;
        int m_ExitCode = -1;
    };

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

    MasterPlayerProcess server(bundle, (folder / "server-home").string(),
                               {{"VELTO_TEST_MASTER_ROLE", "server"}, {"VELTO_TEST_MASTER_PORT", port}, {"VELTO_TEST_MASTER_STOP", stop}});
    ASSERT_TRUE(server.WaitFor("MasterScript: registered row ", 60.0)) << server.Text();
    ASSERT_TRUE(server.WaitFor("MasterScript: registered row 1\n", 1.0)) << server.Text();
    ASSERT_EQ(1u, master.Table("velto-test").rows.size());

    MasterPlayerProcess client(bundle, (folder / "client-home").string(), {{"VELTO_TEST_MASTER_ROLE", "client"}, {"VELTO_TEST_MASTER_PORT", port}});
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
