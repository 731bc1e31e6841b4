#pragma once
// Versioned handles of playables, graphs and outputs. Engine objects and managed code never keep a
// playable's address: they keep {node, version}, where the node is a pooled record that points at
// the playable. Destroying the playable raises the node's version, so every old handle fails the
// validity test; the node itself is recycled, never freed while the director lives.
#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"

class AtomicStack;

// One pooled handle record: the pool's link first, then the version and the target.
struct PlayableHandleNode
{
    AtomicNode link;
    int32_t version = 10;
    void* target = nullptr;

    int32_t Version() const { return __atomic_load_n(&version, __ATOMIC_ACQUIRE); }
    void BumpVersion() { __atomic_add_fetch(&version, 1, __ATOMIC_ACQ_REL); }
};

// The null handle's version.
inline constexpr int32_t kPlayableNullHandleVersion = 10;

// The layout managed code sees: the node at offset 0, the version at offset 8, 16 bytes in all.
template <class Tag>
struct PlayableHandleOf
{
    PlayableHandleNode* node = nullptr;
    int32_t version = kPlayableNullHandleVersion;
    int32_t unused = 0;

    bool IsValid() const { return node != nullptr && node->Version() == version; }
    // The target while the handle is valid, else null.
    Tag* Resolve() const { return IsValid() ? static_cast<Tag*>(node->target) : nullptr; }
    friend bool operator==(const PlayableHandleOf& a, const PlayableHandleOf& b) { return a.node == b.node && a.version == b.version; }
};

class Playable;
class PlayableGraph;
class PlayableOutput;
typedef PlayableHandleOf<Playable> HPlayable;
typedef PlayableHandleOf<PlayableGraph> HPlayableGraph;
typedef PlayableHandleOf<PlayableOutput> HPlayableOutput;
static_assert(sizeof(HPlayable) == 16, "the managed handle is 16 bytes");

// A lock-free pool of handle nodes. Acquire takes a free node (or makes one at version 10) and
// points it at the target; Release clears the target, raises the version and pushes the node back.
class PlayableHandlePool
{
public:
    PlayableHandlePool();
    ~PlayableHandlePool();
    PlayableHandlePool(const PlayableHandlePool&) = delete;
    PlayableHandlePool& operator=(const PlayableHandlePool&) = delete;

    // Makes count free nodes at the given version.
    void Prefill(int count, int32_t version);
    [[nodiscard]] PlayableHandleNode* Acquire(void* target);
    void Release(PlayableHandleNode* node);

private:
    AtomicStack* m_Free;
};

// The three process-wide pools; they exist while the director manager does (tests that use nodes
// without one get them made on first use).
PlayableHandlePool& GetPlayableHandlePool();
PlayableHandlePool& GetGraphHandlePool();
PlayableHandlePool& GetOutputHandlePool();
