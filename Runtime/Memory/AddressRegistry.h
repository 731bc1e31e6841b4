#pragma once
// A record of live block addresses: one bit per 16-byte granule in a four-level radix bitmap per
// 4 GB region of the address space. The heap allocators answer "is this block mine?" from it without
// touching the block. Not synchronised: the owning allocator serialises every call.
#include <atomic>
#include <cstddef>
#include <cstdint>

class AddressRegistry
{
public:
    // Node memory is added to (and later taken from) the given bookkeeping counter.
    explicit AddressRegistry(std::atomic<size_t>& bookkeepingBytes);
    ~AddressRegistry();
    AddressRegistry(const AddressRegistry&) = delete;
    AddressRegistry& operator=(const AddressRegistry&) = delete;

    // Records the pointer. Answers null when recorded; otherwise the pointer is not recorded and the
    // answer is the error text to post outside the owner's lock (empty when there is nothing to post).
    const char* Register(const void* ptr);
    // Forgets the pointer; answers false when it was not recorded.
    bool Unregister(const void* ptr);
    bool Contains(const void* ptr) const;

    // Regions kept in the object itself; more are added on demand in a table from the system heap.
    enum { kInlineRegionCount = 5 };

    // Node sizes in bytes, as charged to the bookkeeping counter.
    static size_t GetNodeSize(int level);

private:
    struct Region
    {
        uint32_t key;
        void* root;
    };
    Region* FindRegion(uint32_t key) const;
    Region* TakeRegion(uint32_t key);
    Region& RegionAt(size_t index) const;
    size_t RegionCount() const { return kInlineRegionCount + m_ExtraRegionCount; }
    void* NewNode(int level, bool& overflow);
    void FreeNode(void* node, int level);

    std::atomic<size_t>& m_BookkeepingBytes;
    mutable Region m_Regions[kInlineRegionCount];
    Region* m_ExtraRegions;
    size_t m_ExtraRegionCount;
};
