#pragma once
// The kit's global queues and timer sources: work queued on a priority's queue runs on that
// queue's own thread, in order; a timer source runs its handler on a queue, repeatedly, until it is
// cancelled. The threads start with their first task and live as long as the process.
#include <cstdint>
#include <functional>
#include <memory>

enum class MKDispatchQueue
{
    kGlobalHigh,
    kGlobalDefault,
    kGlobalBackground,
};

void MKDispatchAsync(MKDispatchQueue queue, std::function<void()> task);

class MKTimerSource
{
public:
    // A timer whose handler first runs at once (after what is queued) and then every interval, with
    // the given leeway. Not running until resume().
    static std::shared_ptr<MKTimerSource> create(MKDispatchQueue queue, uint64_t intervalNanoseconds, uint64_t leewayNanoseconds,
                                                 std::function<void()> handler);
    void resume();
    // No handler starts after the call (one that runs finishes).
    void cancel();
    bool isCancelled() const;
    ~MKTimerSource();

    struct Impl;

private:
    MKTimerSource() = default;
    std::shared_ptr<Impl> m_Impl;
};
using MKTimerSourceRef = std::shared_ptr<MKTimerSource>;
