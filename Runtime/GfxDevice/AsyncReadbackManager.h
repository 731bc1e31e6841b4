#pragma once
// The engine side of asynchronous GPU readbacks: requests wait in the pending list until the device
// reports them complete, stay readable in the done list for one frame, and are then recycled into the
// free list with a raised version (a handle that remembers the older version sees its request gone).
// The player-loop step "EarlyUpdate/UpdateAsyncReadbackManager" polls once per frame.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

struct GfxAsyncReadbackData;

struct AsyncReadbackRequest
{
    static constexpr size_t kInlineResultBytes = 64;

    // The device's record of the readback; null when there is none.
    GfxAsyncReadbackData* data = nullptr;
    // Results of up to 64 bytes live here, larger ones in a heap block under resultLabel.
    uint8_t inlineResult[kInlineResultBytes] = {};
    uint8_t* heapResult = nullptr;
    MemLabelId resultLabel = kMemDefault;
    size_t resultSize = 0;
    // Bookkeeping of the request's owner (the script side), cleared on release.
    uint32_t layerCount = 0;
    uint32_t layerDataSize = 0;

    // Sizes the result buffer (a heap block above 64 bytes); false when the block cannot be had.
    [[nodiscard]] bool AllocateResult(size_t size, MemLabelId label);
    uint8_t* GetResult() { return resultSize > kInlineResultBytes ? heapResult : inlineResult; }
};

struct AsyncReadbackNode
{
    AsyncReadbackNode* next = nullptr;
    AsyncReadbackNode* previous = nullptr;
    AsyncReadbackRequest request;
    // Raised every time the node is recycled.
    uint32_t version = 0;
};

class AsyncReadbackManager
{
public:
    AsyncReadbackManager();
    ~AsyncReadbackManager();
    AsyncReadbackManager(const AsyncReadbackManager&) = delete;
    AsyncReadbackManager& operator=(const AsyncReadbackManager&) = delete;

    // A node from the free list (or a new one) appended to the pending list, carrying `data`.
    AsyncReadbackNode* AddPendingRequest(GfxAsyncReadbackData* data);
    // Recycles what finished in the previous update, then polls every pending request: a request
    // whose readback is no longer in progress (status 1) moves to the done list.
    void Update();
    // Recycles every done request, then every pending one.
    void CancelAll();

    bool IsPending(const AsyncReadbackNode& node) const { return Contains(m_Pending, node); }
    bool IsDone(const AsyncReadbackNode& node) const { return Contains(m_Done, node); }
    size_t GetFreeCount() const { return Count(m_Free); }

    // Finishes a readback still in progress (waiting for it), deletes its device record, frees a heap
    // result, clears the request and unlinks its node.
    static void ReleaseRequest(AsyncReadbackNode& node);

private:
    static void Unlink(AsyncReadbackNode& node);
    static void Append(AsyncReadbackNode& head, AsyncReadbackNode& node);
    static bool Contains(const AsyncReadbackNode& head, const AsyncReadbackNode& node);
    static size_t Count(const AsyncReadbackNode& head);
    void Recycle(AsyncReadbackNode& node);
    void RecycleAll(AsyncReadbackNode& head);

    AsyncReadbackNode m_Pending;
    AsyncReadbackNode m_Done;
    AsyncReadbackNode m_Free;
};

// The global manager: made at graphics start-up (which installs its update as the player-loop step)
// and destroyed at graphics shutdown (which takes the step away and cancels every request). Null
// outside.
AsyncReadbackManager* GetAsyncReadbackManager();
void CreateAsyncReadbackManager();
void DestroyAsyncReadbackManager();
// The player-loop step "EarlyUpdate/UpdateAsyncReadbackManager", or -1.
int FindUpdateAsyncReadbackManagerStep();
