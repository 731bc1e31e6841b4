/*
 * Records addresses as bits in a radix tree, with one tree per value of the upper 32 address bits.
 * Register finds or takes a region, builds the missing nodes of the path and links them only once
 * the whole path exists. Unregister clears the bit and frees emptied nodes from the leaf upwards,
 * while Contains walks the same path without changing it. Tree nodes come from the system heap and
 * are charged to the shared bookkeeping counter. A null root marks a region as free, and the
 * counts in the nodes decide when memory is returned.
 */
#include "Runtime/Memory/AddressRegistry.h"
#include <cstdlib>
#include <cstring>

namespace
{
    // Levels 1 and 2: 128 children (address bits 25-31, 18-24); level 3: 32 children (bits 13-17);
    // leaf: 16 words of 32 bits, bits 9-12 pick the word and bits 4-8 the bit.
    struct Inner128
    {
        void* children[128];
        // Number of recorded addresses anywhere below this node, not the number of used children;
        // the node can go when it reaches 0.
        size_t count;
    };
    struct Inner32
    {
        void* children[32];
        size_t count;
    };
    struct Leaf
    {
        uint64_t words[16];  // the low 32 bits of each word are used
        size_t count;
    };
    // The sizes assume 8-byte pointers and counts (128 * 8 + 8 = 1032). They are also whole
    // multiples of a pointer, which NewNode needs when it converts bytes to words.
    static_assert(sizeof(Inner128) == 1032 && sizeof(Inner32) == 264 && sizeof(Leaf) == 136, "registry node layout");

    const char* const kOverflowMessage = "Overflow in memory allocator.";
    const char* const kNoMemoryMessage = "";  // the system had no memory: nothing to post
    const char* const kTooManyRegionsMessage = "Using memoryadresses from more that 16GB of memory";

    inline unsigned Index1(uintptr_t a) { return (a >> 25) & 127; }
    inline unsigned Index2(uintptr_t a) { return (a >> 18) & 127; }
    inline unsigned Index3(uintptr_t a) { return (a >> 13) & 31; }
    inline unsigned WordIndex(uintptr_t a) { return (a >> 9) & 15; }
    // Bits 0 to 3 are dropped, so addresses within the same 16 bytes share one bit. For low
    // address bits 0x1230, WordIndex gives 9 and the bit number is 0x123 & 31 = 3.
    inline uint32_t BitMask(uintptr_t a) { return 1u << ((a >> 4) & 31); }
    // Widening first keeps the shift by 32 valid whatever the width of uintptr_t.
    inline uint32_t KeyOf(uintptr_t a) { return static_cast<uint32_t>(static_cast<uint64_t>(a) >> 32); }

    // Zero-filled words from the system heap; null when the size computation overflows.
    void* AllocateZeroedWords(size_t count, bool& overflow)
    {
        // The flag lets the caller tell a size overflow from a failed allocation, as both return
        // null.
        overflow = count > SIZE_MAX / sizeof(void*);
        if (overflow)
            return nullptr;
        return calloc(count, sizeof(void*));
    }
}

size_t AddressRegistry::GetNodeSize(int level)
{
    switch (level)
    {
        case 1: case 2: return sizeof(Inner128);
        case 3: return sizeof(Inner32);
        // Level 4, the leaf, lands here.
        default: return sizeof(Leaf);
    }
}

AddressRegistry::AddressRegistry(std::atomic<size_t>& bookkeepingBytes)
    : m_BookkeepingBytes(bookkeepingBytes), m_Regions(), m_ExtraRegions(nullptr), m_ExtraRegionCount(0)
{
}

AddressRegistry::~AddressRegistry()
{
    // Frees whatever is still recorded. Children go before their parent because the parent's array
    // is being read to find them.
    for (size_t r = 0; r < RegionCount(); ++r)
    {
        Inner128* l1 = static_cast<Inner128*>(RegionAt(r).root);
        if (!l1)
            continue;
        for (void* c1 : l1->children)
        {
            Inner128* l2 = static_cast<Inner128*>(c1);
            if (!l2)
                continue;
            for (void* c2 : l2->children)
            {
                Inner32* l3 = static_cast<Inner32*>(c2);
                if (!l3)
                    continue;
                for (void* leaf : l3->children)
                    if (leaf)
                        FreeNode(leaf, 4);
                FreeNode(l3, 3);
            }
            FreeNode(l2, 2);
        }
        FreeNode(l1, 1);
    }
    // This table is allocated directly and never charged to the counter, so nothing is subtracted
    // for it.
    free(m_ExtraRegions);
}

AddressRegistry::Region& AddressRegistry::RegionAt(size_t index) const
{
    // Presents the inline and the extra regions as one index range: with 5 inline regions, index 6
    // is extra region 1.
    return index < kInlineRegionCount ? m_Regions[index] : m_ExtraRegions[index - kInlineRegionCount];
}

AddressRegistry::Region* AddressRegistry::FindRegion(uint32_t key) const
{
    for (size_t r = 0; r < RegionCount(); ++r)
    {
        Region& region = RegionAt(r);
        // The root must be tested as well, since a free region keeps its old key and 0 is itself a
        // valid key.
        if (region.root && region.key == key)
            return &region;
    }
    return nullptr;
}

AddressRegistry::Region* AddressRegistry::TakeRegion(uint32_t key)
{
    for (size_t r = 0; r < RegionCount(); ++r)
    {
        Region& region = RegionAt(r);
        if (!region.root)
        {
            // Only the key is set; the region stays free until Register stores a root, so a failed
            // registration does not use it up.
            region.key = key;
            return &region;
        }
    }
    // Every region is taken: grow the table (addresses spread over more 4 GB ranges than the inline
    // table holds, as with large mappings or per-size-class heaps).
    size_t newCount = m_ExtraRegionCount ? m_ExtraRegionCount * 2 : 8;
    // Zero filling gives the new regions null roots, which marks them as free. The extra table
    // holds 8 regions at first and then doubles, so the total goes 5, 13, 21.
    Region* grown = static_cast<Region*>(calloc(newCount, sizeof(Region)));
    // The old table is still in place at this point, so failure changes nothing.
    if (!grown)
        return nullptr;
    if (m_ExtraRegions)
        memcpy(grown, m_ExtraRegions, m_ExtraRegionCount * sizeof(Region));
    free(m_ExtraRegions);
    // First region beyond the copied ones. Growing moves the extra table, so Region pointers
    // obtained earlier must not be used afterwards.
    Region* region = &grown[m_ExtraRegionCount];
    m_ExtraRegions = grown;
    m_ExtraRegionCount = newCount;
    region->key = key;
    return region;
}

void* AddressRegistry::NewNode(int level, bool& overflow)
{
    void* node = AllocateZeroedWords(GetNodeSize(level) / sizeof(void*), overflow);
    // Charged only on success, to match the subtraction in FreeNode.
    if (node)
        m_BookkeepingBytes.fetch_add(GetNodeSize(level), std::memory_order_relaxed);
    return node;
}

void AddressRegistry::FreeNode(void* node, int level)
{
    free(node);
    m_BookkeepingBytes.fetch_sub(GetNodeSize(level), std::memory_order_relaxed);
}

const char* AddressRegistry::Register(const void* ptr)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    uint32_t key = KeyOf(a);
    Region* region = FindRegion(key);
    if (!region)
    {
        region = TakeRegion(key);
        // Reached when the region table could not be enlarged.
        if (!region)
            return kTooManyRegionsMessage;
    }

    // Create the whole path first so that a failure leaves nothing half-counted.
    Inner128* l1 = static_cast<Inner128*>(region->root);
    // These remember which nodes this call created, so that a failure releases those and leaves
    // existing ones alone. The leaf needs no such pointer because nothing is created after it.
    Inner128* newL1 = nullptr;
    Inner128* newL2 = nullptr;
    Inner32* newL3 = nullptr;
    bool overflow = false;
    // Each level is looked up or created only if the one above exists. A new node has null
    // children, so all levels below it are created too.
    if (!l1)
        l1 = newL1 = static_cast<Inner128*>(NewNode(1, overflow));
    Inner128* l2 = l1 ? static_cast<Inner128*>(l1->children[Index1(a)]) : nullptr;
    if (l1 && !l2)
        l2 = newL2 = static_cast<Inner128*>(NewNode(2, overflow));
    Inner32* l3 = l2 ? static_cast<Inner32*>(l2->children[Index2(a)]) : nullptr;
    if (l2 && !l3)
        l3 = newL3 = static_cast<Inner32*>(NewNode(3, overflow));
    Leaf* leaf = l3 ? static_cast<Leaf*>(l3->children[Index3(a)]) : nullptr;
    if (l3 && !leaf)
        leaf = static_cast<Leaf*>(NewNode(4, overflow));
    if (!leaf)
    {
        // The new nodes are not linked anywhere yet, so they can be freed without clearing any
        // parent slot.
        if (newL3) FreeNode(newL3, 3);
        if (newL2) FreeNode(newL2, 2);
        if (newL1) FreeNode(newL1, 1);
        return overflow ? kOverflowMessage : kNoMemoryMessage;
    }

    uint64_t& word = leaf->words[WordIndex(a)];
    uint32_t mask = BitMask(a);
    // A set bit means the leaf already existed, and with it the whole path, so no new node is left
    // behind. Returning before the counts change keeps a duplicate from being counted twice.
    if (word & mask)
        return nullptr;  // already recorded
    // From here nothing can fail. For nodes that already existed, these stores write the same
    // pointers again.
    region->root = l1;
    l1->children[Index1(a)] = l2;
    l2->children[Index2(a)] = l3;
    l3->children[Index3(a)] = leaf;
    word |= mask;
    // All four counts rise together, and Unregister lowers all four in the same way.
    ++leaf->count;
    ++l3->count;
    ++l2->count;
    ++l1->count;
    return nullptr;
}

bool AddressRegistry::Unregister(const void* ptr)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    Region* region = FindRegion(KeyOf(a));
    if (!region)
        return false;
    // Never null, because FindRegion returns only regions that have a root.
    Inner128* l1 = static_cast<Inner128*>(region->root);
    Inner128* l2 = static_cast<Inner128*>(l1->children[Index1(a)]);
    if (!l2)
        return false;
    Inner32* l3 = static_cast<Inner32*>(l2->children[Index2(a)]);
    if (!l3)
        return false;
    Leaf* leaf = static_cast<Leaf*>(l3->children[Index3(a)]);
    if (!leaf)
        return false;
    uint64_t& word = leaf->words[WordIndex(a)];
    uint32_t mask = BitMask(a);
    if (!(word & mask))
        return false;

    // The mask is widened before it is inverted so that the upper half of the word is left as it
    // is.
    word &= ~static_cast<uint64_t>(mask);
    // Runs from the leaf up so that each parent is still alive when its slot is cleared. With two
    // addresses in one leaf, the first removal takes the counts from 2 to 1 and frees nothing; the
    // second empties the leaf and frees each ancestor that has no other address.
    if (--leaf->count == 0)
    {
        FreeNode(leaf, 4);
        l3->children[Index3(a)] = nullptr;
    }
    if (--l3->count == 0)
    {
        FreeNode(l3, 3);
        l2->children[Index2(a)] = nullptr;
    }
    if (--l2->count == 0)
    {
        FreeNode(l2, 2);
        l1->children[Index1(a)] = nullptr;
    }
    if (--l1->count == 0)
    {
        FreeNode(l1, 1);
        region->root = nullptr;  // the region may now be taken by another key
    }
    return true;
}

bool AddressRegistry::Contains(const void* ptr) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    Region* region = FindRegion(KeyOf(a));
    if (!region)
        return false;
    const Inner128* l1 = static_cast<const Inner128*>(region->root);
    const Inner128* l2 = static_cast<const Inner128*>(l1->children[Index1(a)]);
    if (!l2)
        return false;
    const Inner32* l3 = static_cast<const Inner32*>(l2->children[Index2(a)]);
    if (!l3)
        return false;
    const Leaf* leaf = static_cast<const Leaf*>(l3->children[Index3(a)]);
    if (!leaf)
        return false;
    // Answers for the 16-byte granule, so an address 8 bytes into a recorded granule also gives
    // true.
    return (leaf->words[WordIndex(a)] & BitMask(a)) != 0;
}
