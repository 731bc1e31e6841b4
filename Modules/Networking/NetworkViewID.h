#pragma once
// Network view ids and the id batches of the multiplayer layer. A view placed in a scene carries a
// scene id (its level prefix and number); a view made at run time carries an allocated id taken
// from a batch of consecutive ids that the server handed to its player. The record travels in a
// compressed form of 16 or 32 bits (WriteCompressedViewID in NetworkViewIDStream.h).
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Utilities/CoreString.h"

enum NetworkViewIDType : uint32_t
{
    kNetworkViewIDAllocated = 0,
    kNetworkViewIDScene = 1,
};

struct NetworkViewID
{
    uint32_t levelPrefix = 0;  // scene ids only
    uint32_t id = 0;
    uint32_t type = kNetworkViewIDAllocated;

    static NetworkViewID Scene(uint32_t levelPrefix, uint32_t id) { return NetworkViewID{levelPrefix, id, kNetworkViewIDScene}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, kNetworkViewIDAllocated}; }

    // All three zero: no view (an RPC filter matches every view with it).
    bool IsZero() const { return levelPrefix == 0 && id == 0 && type == 0; }
    bool IsScene() const { return type == kNetworkViewIDScene; }
    bool operator==(const NetworkViewID& o) const { return levelPrefix == o.levelPrefix && id == o.id && type == o.type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }

    // "SceneID: %u Level Prefix: %u" for a scene id, else "AllocatedID: %u".
    core::string ToString() const;
};

// The largest numbers the compressed form carries.
enum
{
    kMaxCompressedSceneViewID = 16383,
    kMaxCompressedLevelPrefix = 32767,
    kMaxCompressedAllocatedViewID = 536870911,
};

// The view id batches of one player. A server records the owner of every batch it handed out; a
// client records the batches it received and the ids it may still hand out.
class ViewIDBatchAllocator
{
public:
    struct Range
    {
        uint32_t first;
        uint32_t count;
    };

    ViewIDBatchAllocator() = default;

    // Empties the three vectors and keeps the values; no request is outstanding afterwards.
    void Clear(int32_t batchSize, int32_t minimumAvailable, int32_t serverPlayerID, int32_t ownPlayerID);
    // Server: records the player as the owner of the next batch and answers its number.
    int32_t AssignBatch(int32_t playerID);
    // Client: a batch the server gave this player, whose ids become available.
    void FeedBatch(int32_t batch);
    // The owner's player id: the server for scene ids; on a server the recorded owner (-1 for a
    // batch never handed out); on a client itself for its own batches, else the server.
    int32_t FindOwner(const NetworkViewID& viewID) const;

    // Takes the next id this player may hand out, from the first available range; false (and the
    // zero id) when none is left. The allocated id 0 is never handed out: it is the zero id.
    [[nodiscard]] bool TakeViewID(NetworkViewID& viewID);
    // Ids still available.
    uint32_t CountAvailable() const;
    // A server's own ids: a batch recorded as owned by the server's player and made available,
    // without entering the received batches (which would make FindOwner answer as a client).
    int32_t AssignOwnBatch(int32_t ownPlayerID);

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    int32_t GetServerPlayerID() const { return m_ServerPlayerID; }
    int32_t GetOwnPlayerID() const { return m_OwnPlayerID; }
    const std::vector<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<int32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    const std::vector<Range>& GetAvailableRanges() const { return m_AvailableRanges; }

    int32_t m_OutstandingRequests = 0;  // batch requests sent and not yet answered

private:
    std::vector<int32_t> m_BatchOwners;      // server: owner of each batch number
    std::vector<int32_t> m_ReceivedBatches;  // client: the batch numbers received
    std::vector<Range> m_AvailableRanges;    // ids this player may hand out
    int32_t m_BatchSize = 50;
    int32_t m_MinimumAvailable = 0;
    int32_t m_ServerPlayerID = 0;
    int32_t m_OwnPlayerID = -1;
};
