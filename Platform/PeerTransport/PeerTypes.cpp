// The transport's clock and its address and GUID texts.
#include "Platform/PeerTransport/PeerTypes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace peernet
{
    Time GetTime()
    {
        // The steady clock never runs backwards, so the difference between a later and an earlier
        // reading cannot wrap below zero.
        return Time(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }

    void SleepMilliseconds(unsigned milliseconds)
    {
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    bool SystemAddress::SetBinaryAddress(const char* hostOrDottedText)
    {
        if (hostOrDottedText == nullptr || hostOrDottedText[0] == 0)
            return false;
        in_addr parsed{};
        // Dotted text is settled here without a lookup; anything else goes to the resolver, which
        // may block for as long as its lookup takes.
        if (inet_pton(AF_INET, hostOrDottedText, &parsed) == 1)
        {
            binaryAddress = parsed.s_addr;
            return true;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type keeps the resolver from listing the same address once per type.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* results = nullptr;
        if (getaddrinfo(hostOrDottedText, nullptr, &hints, &results) != 0 || results == nullptr)
            return false;
        bool found = false;
        for (addrinfo* it = results; it != nullptr && !found; it = it->ai_next)
        {
            if (it->ai_family == AF_INET && it->ai_addr != nullptr)
            {
                binaryAddress = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
                found = true;
            }
        }
        // The address is already copied out, so the list can go whether or not an entry matched.
        freeaddrinfo(results);
        return found;
    }

    std::string SystemAddress::ToString(bool writePort) const
    {
        // Only the pair 0xFFFFFFFF and 0xFFFF counts as unassigned; the index plays no part in the
        // comparison.
        if (*this == UNASSIGNED_SYSTEM_ADDRESS)
            return "UNASSIGNED";
        in_addr address{};
        address.s_addr = binaryAddress;
        char text[INET_ADDRSTRLEN + 8] = {};
        if (inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN) == nullptr)
            text[0] = 0;
        std::string result = text;
        if (writePort)
            result += ":" + std::to_string(port);
        return result;
    }

    std::string RakNetGUID::ToString() const
    {
        if (*this == UNASSIGNED_RAKNET_GUID)
            return "UNASSIGNED_RAKNET_GUID";
        return std::to_string(g);
    }

    unsigned char GetPacketIdentifier(const Packet& packet)
    {
        if (packet.data == nullptr || packet.length == 0)
            return 255;
        // The prefix, 8 time bytes and the id make 10 bytes, so index 9 exists from length 10 on;
        // a 9-byte message is reported as 27.
        if (packet.data[0] == 27 && packet.length >= 10)
            return packet.data[9];
        return packet.data[0];
    }
}
