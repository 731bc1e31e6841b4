#pragma once
// One ICMP echo to an address, measured on a job worker. A PingTime is shared by reference count:
// whoever queues it (NetworkManager::QueuePing) keeps a reference of the queue, which the ping job
// gives back when it ends; the caller keeps its own and reads time and isDone under the record's
// mutex.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Utilities/CoreString.h"

struct PingTime
{
    // A record with one reference (the caller's).
    explicit PingTime(const char* address);
    PingTime(const PingTime&) = delete;
    PingTime& operator=(const PingTime&) = delete;

    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record.
    void Release();

    // The round trip in milliseconds, -1 until measured or when the ping failed.
    [[nodiscard]] int32_t GetTime() const;
    [[nodiscard]] bool IsDone() const;
    [[nodiscard]] core::string GetIP() const;

    // Sends the echo and waits (at most a second) for the answer; ends with Release. Any thread.
    void Run();

    int32_t time = -1;
    bool isDone = false;
    core::string ip;
    std::atomic<int32_t> referenceCount{1};
    mutable std::mutex mutex;

private:
    ~PingTime() = default;
};

// The job function: PingTime::Run on the record it is given.
void PingJob(void* pingTime);

// The RFC 1071 checksum: the ones' complement of the ones' complement sum of the 16-bit words (an odd
// last byte padded with zero), in the byte order of the data.
[[nodiscard]] uint16_t InternetChecksum(const uint8_t* data, size_t length);
