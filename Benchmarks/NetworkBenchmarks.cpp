// 10,000 unreliable-sequenced Transform state updates from a server to a client on loopback. The
// baseline sends the same message bytes with plain sendto and reads them with recvfrom between two
// UDP sockets. Both send in bursts of kStateBurst messages (a frame's worth of views), each burst
// read in full before the next, so that no socket buffer overflows and every message arrives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/PeerTypes.h"

namespace
{
    const int kStateUpdates = 10000;
    const int kStateBurst = 50;

    // The bytes of one Transform state update as the state sync writes it without delta: the
    // timestamp prefix, the id 127, a 16-bit allocated view id and position, rotation and scale.
    std::vector<uint8_t> RawUdpStateMessage()
    {
        peernet::BitStream stream;
        stream.Write(uint8_t(27));
        stream.Write(peernet::GetTime());
        stream.Write(uint8_t(127));
        const uint32_t viewId = 1;
        stream.Write0();
        stream.Write1();
        stream.WriteBits(reinterpret_cast<const unsigned char*>(&viewId), 14);
        const float values[10] = {1.5f, 2.5f, -3.5f, 0, 0, 0, 1, 1, 1, 1};
        for (float value : values)
            stream.Write(value);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }

    struct RawUdpPair
    {
        int sender = -1;
        int receiver = -1;
        sockaddr_in receiverAddress{};

        bool Open()
        {
            sender = socket(AF_INET, SOCK_DGRAM, 0);
            receiver = socket(AF_INET, SOCK_DGRAM, 0);
            if (sender < 0 || receiver < 0)
                return false;
            const int buffer = 256 * 1024;
            setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
            setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
            receiverAddress.sin_family = AF_INET;
            receiverAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            receiverAddress.sin_port = 0;
            socklen_t length = sizeof(receiverAddress);
            return bind(receiver, reinterpret_cast<const sockaddr*>(&receiverAddress), sizeof(receiverAddress)) == 0 &&
                   getsockname(receiver, reinterpret_cast<sockaddr*>(&receiverAddress), &length) == 0;
        }
        ~RawUdpPair()
        {
            if (sender >= 0)
                close(sender);
            if (receiver >= 0)
                close(receiver);
        }
    };

    // Sends every update and reads it back; false when one is lost or changed.
    bool RawUdpTransfer(RawUdpPair& pair, const std::vector<uint8_t>& message)
    {
        uint8_t buffer[1500];
        for (int sent = 0; sent < kStateUpdates; sent += kStateBurst)
        {
            const int burst = sent + kStateBurst <= kStateUpdates ? kStateBurst : kStateUpdates - sent;
            for (int i = 0; i < burst; ++i)
                if (sendto(pair.sender, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&pair.receiverAddress), sizeof(pair.receiverAddress)) != ssize_t(message.size()))
                    return false;
            for (int i = 0; i < burst; ++i)
            {
                pollfd wait = {pair.receiver, POLLIN, 0};
                if (poll(&wait, 1, 1000) <= 0)
                    return false;
                sockaddr_in from{};
                socklen_t fromLength = sizeof(from);
                const ssize_t got = recvfrom(pair.receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got != ssize_t(message.size()) || std::memcmp(buffer, message.data(), message.size()) != 0)
                    return false;
            }
        }
        return true;
    }

    void BM_RawUdpStateBaseline(benchmark::State& state)
    {
        RawUdpPair pair;
        if (!pair.Open())
        {
            state.SkipWithError("the UDP sockets did not open");
            return;
        }
        const std::vector<uint8_t> message = RawUdpStateMessage();
        for (auto _ : state)
            if (!RawUdpTransfer(pair, message))
                state.SkipWithError("an update was lost");
        state.SetItemsProcessed(int64_t(state.iterations()) * kStateUpdates);
        state.SetBytesProcessed(int64_t(state.iterations()) * kStateUpdates * int64_t(message.size()));
    }
}

BENCHMARK(BM_RawUdpStateBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double engineRate = reporter.BestRate("BM_NetworkStateSync"), rawRate = reporter.BestRate("BM_RawUdpStateBaseline");
    const double ratio = MeasuredRatio(engineRate, rawRate);
    if (std::isfinite(ratio))
    {
        std::printf("state sync over the peer transport / raw UDP, 10,000 Transform updates on loopback: %.2fx as fast\n",
                    ratio);
    }
    ReportGoal("Network", ratio, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    return 0;
}
