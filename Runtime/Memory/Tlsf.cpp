// Two-level segregated fit. In sanitizer builds this file is compiled without address checks: it
// reads and writes block headers inside pools whose free parts are poisoned.
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdint>

namespace
{
    // Each first level is a power-of-two range cut into 32 second-level lists. Sizes below 256
    // share level 0 in steps of 8, so there are 32 - 8 + 1 = 25 levels.
    const int kSlIndexCountLog2 = 5;
    const int kAlignSizeLog2 = 3;
    const int kFlIndexMax = 32;
    const size_t kAlignSize = size_t(1) << kAlignSizeLog2;
    const int kSlIndexCount = 1 << kSlIndexCountLog2;
    const int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
    const int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
    const size_t kSmallBlockSize = size_t(1) << kFlIndexShift;
    static_assert(kFlIndexShift == 8 && kFlIndexCount == 25 && kSmallBlockSize == 256, "configuration");

    // A block header. The previous-physical pointer is only valid while the previous block is free:
    // it is stored in the last word of that free block. The size field's low bits are flags.
    struct BlockHeader
    {
        // This word overlaps the payload of the block before, so it may be written only while that
        // block is free.
        BlockHeader* prevPhysical;
        size_t size;
        BlockHeader* nextFree;
        BlockHeader* prevFree;
    };

    const size_t kFreeBit = 1;
    const size_t kPrevFreeBit = 2;
    // A used block costs one word, its size field; the payload starts right after it and runs over
    // the two list links.
    const size_t kBlockOverhead = sizeof(size_t);
    const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
    // A free block must hold two list links plus the next header's back pointer in its own
    // payload: 3 * 8 = 24 bytes.
    const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
    const size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
    static_assert(kBlockOverhead == 8 && kBlockSizeMin == 24, "block layout");
}

// Lives at the start of the memory it manages, with the pool right behind it. A bit in slBitmap is
// set while its list has blocks, and a bit in flBitmap while that level's slBitmap is nonzero;
// InsertFreeBlock and RemoveFreeBlock keep both in step. Nothing here takes a lock, so callers
// must not overlap calls on one control.
struct TlsfControl
{
    BlockHeader nullBlock;  // the end of every free list
    unsigned flBitmap;
    unsigned slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

namespace
{
    inline int LowestBit(unsigned word) { return __builtin_ffs(static_cast<int>(word)) - 1; }
    inline int HighestBit(size_t size) { return size ? 63 - __builtin_clzll(size) : -1; }

    inline size_t BlockSize(const BlockHeader* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
    // Keeps whatever flag bits the field already holds, so a header laid over old bytes needs its
    // flags set explicitly afterwards.
    inline void SetBlockSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kFreeBit | kPrevFreeBit)); }
    inline bool IsLast(const BlockHeader* b) { return BlockSize(b) == 0; }
    inline bool IsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
    inline void SetFree(BlockHeader* b) { b->size |= kFreeBit; }
    inline void SetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
    inline bool IsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
    inline void SetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
    inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

    inline BlockHeader* FromPtr(const void* ptr)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
    }
    inline void* ToPtr(const BlockHeader* b)
    {
        return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset;
    }
    inline BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
    }
    inline BlockHeader* Prev(const BlockHeader* b) { return b->prevPhysical; }
    // The next header starts one word before this payload ends. For a header at 0x100 with size
    // 24, the payload is 0x110 to 0x128 and the next header is at 0x120, with its size word at
    // 0x128.
    inline BlockHeader* Next(const BlockHeader* b)
    {
        return OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(BlockSize(b) - kBlockOverhead));
    }
    // Writes into the last word of b's payload, so b must be free or that word must hold nothing
    // the user still needs.
    inline BlockHeader* LinkNext(BlockHeader* b)
    {
        BlockHeader* next = Next(b);
        next->prevPhysical = b;
        return next;
    }
    // The free state is recorded twice, in the block and in its follower's previous-free bit, and
    // both must change together. The last 8 bytes of the old user data are overwritten by the
    // link.
    inline void MarkAsFree(BlockHeader* b)
    {
        BlockHeader* next = LinkNext(b);
        SetPrevFree(next);
        SetFree(b);
    }
    inline void MarkAsUsed(BlockHeader* b)
    {
        SetPrevUsed(Next(b));
        SetUsed(b);
    }

    inline size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
    inline size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
    inline char* AlignPtr(const void* p, size_t align)
    {
        return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(p), align));
    }

    // A request's block size: at least the minimum, a multiple of the alignment; 0 when too large.
    size_t AdjustRequestSize(size_t size, size_t align)
    {
        if (size == 0 || size > kBlockSizeMax)
            return 0;
        // Multiples of 8 leave the low bits of the size field clear for the flags. A request of 1
        // becomes 24, and 30 becomes 32.
        size_t aligned = AlignUp(size, align);
        if (aligned >= kBlockSizeMax)
            return 0;
        return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
    }

    // The list a block of this size belongs to.
    void MappingInsert(size_t size, int& fl, int& sl)
    {
        if (size < kSmallBlockSize)
        {
            fl = 0;
            sl = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
        }
        else
        {
            // The top bit picks the level and the next five bits the list. For 460 the top bit is
            // 8, 460 >> 3 is 57, and removing the leading 32 gives sl 25; fl becomes 8 - 7 = 1.
            // That list holds 456 to 463.
            fl = HighestBit(size);
            sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
            fl -= kFlIndexShift - 1;
        }
    }

    // The first list whose every block is large enough: the size is rounded up to the next class.
    void MappingSearch(size_t size, int& fl, int& sl)
    {
        // For 520 the classes are 16 wide: 520 + 15 = 535 maps to the list for 528 to 543. Without
        // rounding it would be the list for 512 to 527, whose head might be too small. The price
        // is that a fitting block in that lower list is passed over.
        if (size >= kSmallBlockSize)
            size += (size_t(1) << (HighestBit(size) - kSlIndexCountLog2)) - 1;
        MappingInsert(size, fl, sl);
    }

    BlockHeader* SearchSuitableBlock(TlsfControl* c, int& fl, int& sl)
    {
        // Looks first at this level from sl upwards, then at the lowest nonempty higher level,
        // where each block is large enough. Both indices are updated to the list found, because
        // LocateFree unlinks the block with them.
        unsigned slMap = c->slBitmap[fl] & (~0u << sl);
        if (!slMap)
        {
            unsigned flMap = c->flBitmap & (~0u << (fl + 1));
            if (!flMap)
                return nullptr;
            fl = LowestBit(flMap);
            slMap = c->slBitmap[fl];
        }
        sl = LowestBit(slMap);
        return c->blocks[fl][sl];
    }

    void RemoveFreeBlock(TlsfControl* c, BlockHeader* b, int fl, int sl)
    {
        BlockHeader* prev = b->prevFree;
        BlockHeader* next = b->nextFree;
        // Either neighbour may be the null block. Writing to its links is harmless and saves
        // testing for the ends of the list.
        next->prevFree = prev;
        prev->nextFree = next;
        if (c->blocks[fl][sl] == b)
        {
            c->blocks[fl][sl] = next;
            // An emptied list must clear its bit, and an emptied level its own, or a search would
            // return the null block as memory.
            if (next == &c->nullBlock)
            {
                c->slBitmap[fl] &= ~(1u << sl);
                if (!c->slBitmap[fl])
                    c->flBitmap &= ~(1u << fl);
            }
        }
    }

    void InsertFreeBlock(TlsfControl* c, BlockHeader* b, int fl, int sl)
    {
        BlockHeader* current = c->blocks[fl][sl];
        b->nextFree = current;
        b->prevFree = &c->nullBlock;
        current->prevFree = b;
        c->blocks[fl][sl] = b;
        c->flBitmap |= 1u << fl;
        c->slBitmap[fl] |= 1u << sl;
    }

    // The list is worked out from the current size, so a block has to be removed before its size
    // changes. That is why the merge functions call this ahead of Absorb.
    void BlockRemove(TlsfControl* c, BlockHeader* b)
    {
        int fl, sl;
        MappingInsert(BlockSize(b), fl, sl);
        RemoveFreeBlock(c, b, fl, sl);
    }

    void BlockInsert(TlsfControl* c, BlockHeader* b)
    {
        int fl, sl;
        MappingInsert(BlockSize(b), fl, sl);
        InsertFreeBlock(c, b, fl, sl);
    }

    // The remainder pays 8 bytes for its size word and must keep at least 24. A 64-byte block cut
    // at 32 leaves 64 - 40 = 24; a 56-byte block is handed out whole.
    bool CanSplit(const BlockHeader* b, size_t size) { return BlockSize(b) >= sizeof(BlockHeader) + size; }

    // Cuts the block after size bytes; answers the free remainder.
    BlockHeader* Split(BlockHeader* b, size_t size)
    {
        // The remainder's header is laid over old payload bytes, so its previous-free bit is
        // arbitrary on return. Each caller sets or clears that bit right after the call.
        BlockHeader* remaining = OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(size - kBlockOverhead));
        size_t remainSize = BlockSize(b) - (size + kBlockOverhead);
        SetBlockSize(remaining, remainSize);
        SetBlockSize(b, size);
        MarkAsFree(remaining);
        return remaining;
    }

    // Joins b into the block physically before it.
    BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
    {
        // Block b's size word becomes payload too: 64 and 24 join to 96. Adding a multiple of 8
        // leaves the flags of prev as they were.
        prev->size += BlockSize(b) + kBlockOverhead;
        LinkNext(prev);
        return prev;
    }

    BlockHeader* MergePrev(TlsfControl* c, BlockHeader* b)
    {
        if (IsPrevFree(b))
        {
            // The back pointer can be read only because the flag was tested; otherwise that word
            // is user data of the block before.
            BlockHeader* prev = Prev(b);
            BlockRemove(c, prev);
            b = Absorb(prev, b);
        }
        return b;
    }

    BlockHeader* MergeNext(TlsfControl* c, BlockHeader* b)
    {
        BlockHeader* next = Next(b);
        // The sentinel at the end of the pool is marked used, so the last real block never merges
        // past it.
        if (IsFree(next))
        {
            BlockRemove(c, next);
            b = Absorb(b, next);
        }
        return b;
    }

    // Gives the tail of a free block beyond size back to the free lists.
    void TrimFree(TlsfControl* c, BlockHeader* b, size_t size)
    {
        if (CanSplit(b, size))
        {
            BlockHeader* remaining = Split(b, size);
            // The front part is still marked free here, so the remainder gets a link and a flag
            // that say so. PrepareUsed clears the flag straight afterwards. No merge is needed,
            // since the block after a free one is in use.
            LinkNext(b);
            SetPrevFree(remaining);
            BlockInsert(c, remaining);
        }
    }

    // Gives the tail of a used block beyond size back to the free lists.
    void TrimUsed(TlsfControl* c, BlockHeader* b, size_t size)
    {
        if (CanSplit(b, size))
        {
            BlockHeader* remaining = Split(b, size);
            SetPrevUsed(remaining);
            // Unlike in TrimFree, the block after a used one may be free, and two free blocks must
            // not stay side by side.
            remaining = MergeNext(c, remaining);
            BlockInsert(c, remaining);
        }
    }

    // Gives the first size bytes of a free block back to the free lists; answers the rest.
    BlockHeader* TrimFreeLeading(TlsfControl* c, BlockHeader* b, size_t size)
    {
        BlockHeader* remaining = b;
        if (CanSplit(b, size))
        {
            // The front keeps size - 8 bytes and the remainder's size word takes the other 8, so
            // the returned payload begins exactly size bytes further on. With a gap of 48 the
            // front block holds 40.
            remaining = Split(b, size - kBlockOverhead);
            SetPrevFree(remaining);
            LinkNext(b);
            BlockInsert(c, b);
        }
        return remaining;
    }

    BlockHeader* LocateFree(TlsfControl* c, size_t size)
    {
        int fl = 0, sl = 0;
        BlockHeader* b = nullptr;
        // Size 0 is how AdjustRequestSize reports a rejected request; it passes through here as
        // null.
        if (size)
        {
            MappingSearch(size, fl, sl);
            // Rounding up can leave the table: for a size just under 4 GiB the search reaches bit
            // 32, giving level 25, one past the last.
            if (fl < kFlIndexCount)
                b = SearchSuitableBlock(c, fl, sl);
        }
        if (b)
            RemoveFreeBlock(c, b, fl, sl);
        return b;
    }

    // Shared last step of the allocation paths: the block is already off its list, the surplus
    // goes back, and the flags turn to used.
    void* PrepareUsed(TlsfControl* c, BlockHeader* b, size_t size)
    {
        if (!b)
            return nullptr;
        TrimFree(c, b, size);
        MarkAsUsed(b);
        return ToPtr(b);
    }

    void* PoolStart(TlsfControl* c) { return reinterpret_cast<char*>(c) + tlsf_size(); }

    void PrintBlock(void* ptr, size_t size, int used, void*)
    {
        LogPrintf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned>(size), static_cast<void*>(FromPtr(ptr)));
    }
}

size_t tlsf_size() { return sizeof(TlsfControl); }
// One size word for the first block and one for the sentinel.
size_t tlsf_pool_overhead() { return 2 * kBlockOverhead; }
size_t tlsf_min_pool_bytes() { return tlsf_size() + tlsf_pool_overhead() + kBlockSizeMin; }

TlsfControl* tlsf_create_with_pool(void* mem, size_t bytes)
{
    if (bytes < tlsf_min_pool_bytes() || reinterpret_cast<uintptr_t>(mem) % kAlignSize != 0)
    {
        LogPrintf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(tlsf_min_pool_bytes()));
        return nullptr;
    }
    TlsfControl* c = static_cast<TlsfControl*>(mem);
    // The null block points to itself, and the list heads start out pointing at it, so links can
    // be followed and written without null tests.
    c->nullBlock.nextFree = &c->nullBlock;
    c->nullBlock.prevFree = &c->nullBlock;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            c->blocks[i][j] = &c->nullBlock;
    }

    size_t poolBytes = AlignDown(bytes - tlsf_size() - tlsf_pool_overhead(), kAlignSize);
    if (poolBytes > kBlockSizeMax)
        poolBytes = kBlockSizeMax;
    // The first block's header starts one word before the pool memory: its previous-physical field is
    // never used, since nothing lies before it.
    BlockHeader* b = OffsetToBlock(PoolStart(c), -static_cast<ptrdiff_t>(kBlockOverhead));
    // Cleared first because SetBlockSize would carry over flag bits from whatever the memory held.
    b->size = 0;
    SetBlockSize(b, poolBytes);
    SetFree(b);
    SetPrevUsed(b);
    BlockInsert(c, b);
    // The zero-sized sentinel at the end.
    BlockHeader* next = LinkNext(b);
    // Size 0 is what IsLast looks for, the used state stops merging, and the previous-free bit
    // matches the one big free block before it.
    next->size = 0;
    SetUsed(next);
    SetPrevFree(next);
    return c;
}

// Answers null for a size of 0, for one too large to adjust, and when no suitable free block
// exists.
void* tlsf_malloc(TlsfControl* c, size_t size)
{
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(c, LocateFree(c, adjust), adjust);
}

void* tlsf_memalign(TlsfControl* c, size_t alignment, size_t size)
{
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (alignment <= kAlignSize)
        return PrepareUsed(c, LocateFree(c, adjust), adjust);

    // Ask for room to move the start up to the alignment, leaving a gap big enough to be a free
    // block of its own.
    const size_t gapMinimum = sizeof(BlockHeader);
    if (adjust > kBlockSizeMax - alignment - gapMinimum)
        return nullptr;
    size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    BlockHeader* b = LocateFree(c, sizeWithGap);
    if (b)
    {
        char* ptr = static_cast<char*>(ToPtr(b));
        char* aligned = AlignPtr(ptr, alignment);
        size_t gap = static_cast<size_t>(aligned - ptr);
        // A gap under 32 bytes cannot stand as a block, so the start moves on to a later boundary.
        // With alignment 64 and ptr 0x1030, the first boundary 0x1040 leaves 16; the next, 0x1080,
        // leaves 80. For a size of 100 the search asked for 104 + 64 + 32, rounded to 256, and 80
        // + 104 fits.
        if (gap && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(aligned + offset, alignment);
            gap = static_cast<size_t>(aligned - ptr);
        }
        if (gap)
            b = TrimFreeLeading(c, b, gap);
    }
    return PrepareUsed(c, b, adjust);
}

void tlsf_free(TlsfControl* c, void* ptr)
{
    if (!ptr)
        return;
    BlockHeader* b = FromPtr(ptr);
    // The pointer must be a live one from this pool. Marking comes first, merging second and the
    // insert last, because the final size decides the list.
    MarkAsFree(b);
    b = MergePrev(c, b);
    b = MergeNext(c, b);
    BlockInsert(c, b);
}

void* tlsf_realloc_in_place(TlsfControl* c, void* ptr, size_t size)
{
    BlockHeader* b = FromPtr(ptr);
    BlockHeader* next = Next(b);
    size_t current = BlockSize(b);
    size_t combined = current + BlockSize(next) + kBlockOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    // Null leaves the block exactly as it was, so the caller can still allocate elsewhere and
    // copy.
    if (adjust > current && (!IsFree(next) || adjust > combined))
        return nullptr;
    if (adjust > current)
    {
        // Takes the whole free neighbour, and TrimUsed returns the excess. Growing 64 to 104
        // beside a free 128 first gives 64 + 128 + 8 = 200, then cuts off a free block of 88.
        // MarkAsUsed is needed because the follower still has its previous-free bit set from the
        // absorbed block.
        MergeNext(c, b);
        MarkAsUsed(b);
    }
    TrimUsed(c, b, adjust);
    return ptr;
}

size_t tlsf_block_size(const void* ptr)
{
    // This is the block's size, which can exceed the size that was requested.
    return ptr ? BlockSize(FromPtr(ptr)) : 0;
}

// Answers the number of broken rules found, 0 for a consistent pool. It follows the links it is
// checking, so a badly damaged pointer can still lead it astray.
int tlsf_check(TlsfControl* c)
{
    int errors = 0;
    // Free lists against the bitmaps.
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            unsigned flMap = c->flBitmap & (1u << i);
            unsigned slList = c->slBitmap[i];
            unsigned slMap = slList & (1u << j);
            BlockHeader* b = c->blocks[i][j];
            if (!flMap && slMap)
                ++errors;
            if (!slMap)
            {
                if (b != &c->nullBlock)
                    ++errors;
                continue;
            }
            if (!slList || b == &c->nullBlock)
                ++errors;
            for (; b != &c->nullBlock; b = b->nextFree)
            {
                int fl, sl;
                // Freeing merges at once, so a free block must have used neighbours on both sides
                // and its follower must know that it is free.
                if (!IsFree(b) || IsPrevFree(b) || IsFree(Next(b)) || !IsPrevFree(Next(b)) || BlockSize(b) < kBlockSizeMin)
                    ++errors;
                MappingInsert(BlockSize(b), fl, sl);
                if (fl != i || sl != j)
                    ++errors;
            }
        }
    }
    // Neighbours in address order: flags agree and no two free blocks touch.
    bool prevFree = false;
    BlockHeader* b = OffsetToBlock(PoolStart(c), -static_cast<ptrdiff_t>(kBlockOverhead));
    for (;; b = Next(b))
    {
        if (IsPrevFree(b) != prevFree)
            ++errors;
        if (prevFree && IsFree(b))
            ++errors;
        if (IsFree(b) && Next(b)->prevPhysical != b)
            ++errors;
        // The sentinel is tested only after the flag checks, so its own previous-free bit is
        // verified as well.
        if (IsLast(b))
            break;
        prevFree = IsFree(b);
    }
    return errors;
}

void tlsf_walk_pool(TlsfControl* c, tlsf_walker walker, void* user)
{
    if (!walker)
        walker = PrintBlock;
    BlockHeader* b = OffsetToBlock(PoolStart(c), -static_cast<ptrdiff_t>(kBlockOverhead));
    while (b && !IsLast(b))
    {
        walker(ToPtr(b), BlockSize(b), !IsFree(b), user);
        // The size is read again after the walker returns, so a walker that alters this block also
        // alters where the walk goes on. The sentinel itself is not reported.
        b = Next(b);
    }
}
