// ICMP pings: the echo on loopback inside a network namespace the test makes (this machine's
// net.ipv4.ping_group_range refuses datagram ICMP sockets outside, and the host's setting is never
// touched), the refusal outside it, the address errors, and the manager's queue that runs one ping
// job at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/PingTime.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Jobs/Jobs.h"

using namespace networktest;

namespace pingtimetests
{
    // Exit codes of the namespace child.
    constexpr int kPingChildAnswered = 0;
    constexpr int kPingChildNoNamespace = 77;
    constexpr int kPingChildFailed = 1;

    bool PingWriteFile(const char* path, const std::string& text)
    {
        const int fd = open(path, O_WRONLY);
        if (fd < 0)
            return false;
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        return written;
    }

    // In the child: a user and network namespace of its own, with ping sockets allowed for its one
    // group and lo up.
    bool PingEnterNamespace()
    {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return false;
        if (!PingWriteFile("/proc/self/setgroups", "deny") || !PingWriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !PingWriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
        if (!PingWriteFile("/proc/sys/net/ipv4/ping_group_range", "0 0"))
            return false;
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags |= IFF_UP;
        up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        close(fd);
        return up;
    }

    // Whether this process's groups may open datagram ICMP sockets here.
    bool PingSocketsAllowedOnHost()
    {
        std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
        long low = 1, high = 0;
        range >> low >> high;
        const long gid = long(getgid());
        return gid >= low && gid <= high;
    }

    // Runs the record on this thread with a reference kept, so that the test reads the result.
    void PingRunKept(PingTime& ping)
    {
        ping.Retain();
        ping.Run();
    }

    class PingTimeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (!IsJobQueueCreated())
                CreateJobSystem();
        }
    };
}

using namespace pingtimetests;

TEST_F(PingTimeTest, LoopbackAnswersInsideANetworkNamespace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (!PingEnterNamespace())
            _exit(kPingChildNoNamespace);
        PingTime* ping = new PingTime("127.0.0.1");
        PingRunKept(*ping);
        const bool answered = ping->IsDone() && ping->GetTime() >= 0;
        ping->Release();
        _exit(answered ? kPingChildAnswered : kPingChildFailed);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kPingChildNoNamespace)
        GTEST_SKIP() << "unshare of a user and network namespace is not permitted here, so the loopback echo cannot be tested";
    EXPECT_EQ(kPingChildAnswered, WEXITSTATUS(status));
}

TEST_F(PingTimeTest, AddressesThatCannotBePingedAreLogged)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "No IP present in PingTime structure."},
        {"not an address", "Incorrectly formatted IP address."},
        {"::ffff:127.0.0.1", "Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses."},
    };
    for (const auto& [address, error] : cases)
    {
        SCOPED_TRACE(address);
        NetworkLogCapture log;
        PingTime* ping = new PingTime(address);
        PingRunKept(*ping);
        EXPECT_TRUE(log.Contains(error)) << log.Text();
        EXPECT_EQ(-1, ping->GetTime());
        EXPECT_FALSE(ping->IsDone());
        EXPECT_EQ(1, ping->referenceCount.load());
        ping->Release();
    }
}

TEST_F(PingTimeTest, TheManagerRunsOnePingJobAtATimeFromItsQueue)
{
    if (PingSocketsAllowedOnHost())
        GTEST_SKIP() << "this host admits datagram ICMP sockets, so the refusal outside a namespace cannot be shown";
    NetworkLogCapture log;
    NetworkManager* manager = NewNetworkManager();
    PingTime* first = new PingTime("127.0.0.1");
    PingTime* second = new PingTime("127.0.0.1");
    manager->QueuePing(first);
    manager->QueuePing(second);
    EXPECT_EQ(2, first->referenceCount.load());
    EXPECT_EQ(2u, manager->m_PingQueue.size());

    manager->PollNetwork();
    EXPECT_EQ(1u, manager->m_PingQueue.size());
    SyncFence(manager->m_PingFence);
    // The job gave the queue's reference back; the second waits for the next poll.
    EXPECT_EQ(1, first->referenceCount.load());
    EXPECT_EQ(2, second->referenceCount.load());
    EXPECT_TRUE(log.Contains("Cannot open socket"));
    EXPECT_EQ(-1, first->GetTime());

    manager->PollNetwork();
    EXPECT_TRUE(manager->m_PingQueue.empty());
    SyncFence(manager->m_PingFence);
    EXPECT_EQ(1, second->referenceCount.load());
    first->Release();
    second->Release();

    // A ping still queued when the manager goes is released with it.
    PingTime* left = new PingTime("127.0.0.1");
    manager->QueuePing(left);
    DeleteNetworkManager(manager);
    EXPECT_EQ(1, left->referenceCount.load());
    left->Release();
}

TEST(InternetChecksum, MatchesTheOnesComplementSumOfTheWords)
{
    // The worked example of RFC 1071: words 0001 f203 f4f5 f6f7 sum to ddf2 (its complement 220d),
    // read in the data's own byte order.
    const uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t expected = 0;
    const uint8_t complement[] = {0x22, 0x0d};
    std::memcpy(&expected, complement, sizeof(expected));
    EXPECT_EQ(expected, InternetChecksum(data, sizeof(data)));
    // A message with its checksum in place sums to zero.
    uint8_t message[] = {8, 0, 0, 0, 0, 0, 0, 0, 'X', 'X', 'X'};
    const uint16_t checksum = InternetChecksum(message, sizeof(message));
    std::memcpy(message + 2, &checksum, sizeof(checksum));
    EXPECT_EQ(0, InternetChecksum(message, sizeof(message)));
}
