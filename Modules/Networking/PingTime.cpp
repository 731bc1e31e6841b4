/*
 * Sends one ICMP echo, times the answer on the calling thread, and publishes the result in a
 * record shared by reference count. QueuePing takes a reference for the queue, PingJob runs the
 * record, and Run gives that reference back on leaving, so each Run needs one Retain before it.
 * The mutex guards the time, the done flag and the address, but is not held during lookup, send or
 * receive, so other threads can poll meanwhile.
 */
#include "Modules/Networking/PingTime.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Platform/PeerTransport/PeerTypes.h"

namespace
{
    constexpr size_t kPingPacketSize = 64;
    constexpr int kPingReceiveBuffer = 61440;

    // Reads errno, so it has to be called right after the failing call, before anything else can
    // overwrite it.
    void PingSystemError(const char* text) { NetworkError(nullptr, "%s: %s", text, std::strerror(errno)); }

    // The address the text names, or false with the error logged.
    bool PingResolve(const core::string& ip, sockaddr_storage& address, socklen_t& length)
    {
        if (ip.empty())
        {
            NetworkError(nullptr, "No IP present in PingTime structure.");
            return false;
        }
        addrinfo hints{};
        // Either address family is accepted, and the first result decides which one Run uses.
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        if (getaddrinfo(ip.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        {
            NetworkError(nullptr, "Incorrectly formatted IP address.");
            return false;
        }
        const bool fits = found->ai_addrlen <= sizeof(address);
        if (fits)
        {
            std::memcpy(&address, found->ai_addr, found->ai_addrlen);
            length = socklen_t(found->ai_addrlen);
        }
        // Freed before the size check returns, so both outcomes release the list.
        freeaddrinfo(found);
        if (!fits)
        {
            NetworkError(nullptr, "Incorrectly formatted IP address.");
            return false;
        }
        if (address.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr))
        {
            NetworkError(nullptr, "Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
            return false;
        }
        return true;
    }
}

PingTime::PingTime(const char* address) : ip(address != nullptr ? address : "") {}

void PingTime::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible before the delete.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t PingTime::GetTime() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return time;
}

bool PingTime::IsDone() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return isDone;
}

core::string PingTime::GetIP() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return ip;
}

void PingTime::Run()
{
    core::string address;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Reset so that a record run again reads as pending, not as its former result.
        time = -1;
        isDone = false;
        address = ip;
    }
    // Every path below ends here: the job's reference goes.
    struct PingRelease
    {
        // Declared ahead of the socket guard and the later locks, so it is destroyed after them.
        // Release may free the record, and a lock still held would then unlock a destroyed mutex.
        PingTime* record;
        ~PingRelease() { record->Release(); }
    } release{this};

    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (!PingResolve(address, target, targetLength))
        return;
    const bool ipv6 = target.ss_family == AF_INET6;
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0)
    {
        NetworkError(nullptr, "Cannot open socket");
        return;
    }
    struct PingSocket
    {
        int fd;
        ~PingSocket()
        {
            if (fd >= 0 && close(fd) != 0)
                NetworkError(nullptr, "Ping: Error closing socket");
        }
    } socketGuard{fd};

    // Bounds the wait in recv to one second; a timeout comes back as a negative result and ends as
    // done with time -1.
    const timeval timeout{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kPingReceiveBuffer, sizeof(kPingReceiveBuffer)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
    {
        NetworkError(nullptr, "Ping: Error setting socket options");
        return;
    }
    // On a datagram socket this sends nothing; it fixes the peer, so send and recv need no
    // address.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0)
    {
        PingSystemError("Ping: Error during connect");
        std::lock_guard<std::mutex> lock(mutex);
        isDone = true;
        return;
    }

    uint8_t request[kPingPacketSize] = {};
    request[0] = ipv6 ? 128 : 8;  // echo request
    // Fills bytes 8 to 62, behind the 8-byte header; byte 63 stays zero.
    std::memset(request + 8, 'X', kPingPacketSize - 9);
    if (!ipv6)
    {
        // The checksum field must be zero while the sum is taken, which the zeroed array ensures.
        // For ICMPv6 the checksum also covers the IP addresses and is left to the kernel.
        const uint16_t checksum = InternetChecksum(request, sizeof(request));
        std::memcpy(request + 2, &checksum, sizeof(checksum));
    }
    const peernet::Time start = peernet::GetTime();
    if (send(fd, request, sizeof(request), 0) != ssize_t(sizeof(request)))
    {
        PingSystemError("Ping: Error sending ICMP packet");
        return;
    }

    uint8_t reply[kPingPacketSize];
    const ssize_t received = recv(fd, reply, sizeof(reply), 0);
    int32_t measured = -1;
    if (received < 0)
        PingSystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        NetworkError(nullptr, "Ping: Nothing to receive");
        return;
    }
    else
        measured = int32_t(peernet::GetTime() - start);

    if (close(fd) != 0)
        NetworkError(nullptr, "Ping: Error closing socket");
    // Keeps the guard from closing the same number again, which another thread may have been given
    // by then.
    socketGuard.fd = -1;
    std::lock_guard<std::mutex> lock(mutex);
    time = measured;
    isDone = true;
}

void PingJob(void* pingTime) { static_cast<PingTime*>(pingTime)->Run(); }

uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
    {
        uint16_t word;
        // Copied rather than cast, so data needs no 16-bit alignment.
        std::memcpy(&word, data + i, sizeof(word));
        sum += word;
    }
    if (i < length)
    {
        uint16_t word = 0;
        std::memcpy(&word, data + i, 1);
        sum += word;
    }
    // One fold can carry again: 0x1FFFF becomes 0x10000, then 1, and the result is 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return uint16_t(~sum);
}

void NetworkManager::QueuePing(PingTime* ping)
{
    if (ping == nullptr)
        return;
    // Taken before the record enters the queue, so it stays alive until Run even if the caller
    // releases its own first.
    ping->Retain();
    m_PingQueue.push_back(ping);
}
