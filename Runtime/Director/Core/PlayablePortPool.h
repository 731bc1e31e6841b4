#pragma once
// The port storage of playables: blocks of five size classes (room for 4, 8, 16, 32 and 64 inputs
// and outputs), recycled through one lock-free stack per class. A class that ran dry during a frame
// is refilled once at the next frame's start (Grow), not on each request.
#include <atomic>
#include <cstdint>

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicStack;

struct PlayablePortBlock
{
    AtomicNode link;
    dynamic_array<PlayableInput> inputs;
    dynamic_array<Playable*> outputs;
    int32_t sizeClass = 0;

    explicit PlayablePortBlock(int sizeClass);
};

inline constexpr int kPlayablePortClassCount = 5;

class PlayablePortPool
{
public:
    PlayablePortPool();
    ~PlayablePortPool();
    PlayablePortPool(const PlayablePortPool&) = delete;
    PlayablePortPool& operator=(const PlayablePortPool&) = delete;

    // A block of the class with no inputs and no outputs (a new one when the class has none free).
    [[nodiscard]] PlayablePortBlock* Acquire(int sizeClass);
    void Release(PlayablePortBlock* block);
    void Grow();

    int GetCreated(int sizeClass) const { return m_Created[sizeClass].load(); }
    int GetInUse(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool RanDry() const { return m_RanDry.load(); }

private:
    AtomicStack* m_Free[kPlayablePortClassCount];
    std::atomic<int32_t> m_Created[kPlayablePortClassCount];
    std::atomic<int32_t> m_InUse[kPlayablePortClassCount];
    float m_GrowthFactor = 1.0f;
    std::atomic<bool> m_RanDry{false};
};

PlayablePortPool& GetPlayablePortPool();
