/*
 * Turns view ids into text and keeps the books on id batches. A batch number times the batch size
 * gives its first id, and dividing an id by the batch size leads back to the batch, which is how
 * FindOwner works without a record per id. Clear sets the batch size that both directions depend
 * on, so it has to come before batches are assigned or fed.
 */
#include "Modules/Networking/NetworkViewID.h"

#include <algorithm>
#include <cstdio>

core::string NetworkViewID::ToString() const
{
    // The longest text, a scene id with two ten-digit numbers, takes 44 characters, so nothing is
    // cut off.
    char text[64];
    if (IsScene())
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return core::string(text);
}

void ViewIDBatchAllocator::Clear(int32_t batchSize, int32_t minimumAvailable, int32_t serverPlayerID, int32_t ownPlayerID)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
    m_OutstandingRequests = 0;
}

int32_t ViewIDBatchAllocator::AssignBatch(int32_t playerID)
{
    m_BatchOwners.push_back(playerID);
    return int32_t(m_BatchOwners.size()) - 1;
}

void ViewIDBatchAllocator::FeedBatch(int32_t batch)
{
    m_ReceivedBatches.push_back(batch);
    // With a batch size of 50, batch 2 becomes the range starting at 100 with 50 ids, 100 to 149.
    m_AvailableRanges.push_back(Range{uint32_t(batch) * uint32_t(m_BatchSize), uint32_t(m_BatchSize)});
}

int32_t ViewIDBatchAllocator::AssignOwnBatch(int32_t ownPlayerID)
{
    const int32_t batch = AssignBatch(ownPlayerID);
    m_AvailableRanges.push_back(Range{uint32_t(batch) * uint32_t(m_BatchSize), uint32_t(m_BatchSize)});
    return batch;
}

int32_t ViewIDBatchAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsScene())
        return m_ServerPlayerID;
    // With a batch size of 50, id 120 lies in batch 2. A batch size of 0 would divide by zero, so
    // it maps to batch 0.
    const uint32_t batch = m_BatchSize != 0 ? viewID.id / uint32_t(m_BatchSize) : 0;
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool own = std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), int32_t(batch)) != m_ReceivedBatches.end();
    return own ? m_OwnPlayerID : m_ServerPlayerID;
}

bool ViewIDBatchAllocator::TakeViewID(NetworkViewID& viewID)
{
    while (!m_AvailableRanges.empty())
    {
        Range& range = m_AvailableRanges.front();
        if (range.count == 0)
        {
            m_AvailableRanges.erase(m_AvailableRanges.begin());
            continue;
        }
        // Copied out first, because the erase below leaves the range reference dangling.
        const uint32_t id = range.first;
        range.first += 1;
        range.count -= 1;
        if (range.count == 0)
            m_AvailableRanges.erase(m_AvailableRanges.begin());
        // Only batch 0 contains this id: its first take drops 0 and goes round again, giving 1.
        if (id == 0)
            continue;  // would read as "no view"
        viewID = NetworkViewID::Allocated(id);
        return true;
    }
    viewID = NetworkViewID();
    return false;
}

uint32_t ViewIDBatchAllocator::CountAvailable() const
{
    uint32_t count = 0;
    for (const Range& range : m_AvailableRanges)
        count += range.count;
    return count;
}
