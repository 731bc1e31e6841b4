#pragma once
// The node of the lock-free lists and the tagged-pointer pair they change with one 128-bit
// compare-and-swap. The tag rises with every change, so a node that left a list and came back
// does not pass for the old state (no ABA).
#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELEASE); }
    // Payload words, read and written atomically: a lagging consumer of a queue may still read
    // them while another thread moves the payload on.
    void* Data(int i) const { return __atomic_load_n(&data[i], __ATOMIC_RELAXED); }
    void SetData(int i, void* value) { __atomic_store_n(&data[i], value, __ATOMIC_RELAXED); }
};

// {node, tag}: 16 bytes, 16-byte aligned, changed as a whole.
struct alignas(16) AtomicTaggedNode
{
    AtomicNode* node;
    int64_t tag;
};

namespace atomic128
{
    typedef unsigned __int128 Word;

    inline Word Pack(AtomicNode* node, int64_t tag)
    {
        AtomicTaggedNode value = {node, tag};
        Word word;
        __builtin_memcpy(&word, &value, sizeof(word));
        return word;
    }

    inline AtomicTaggedNode Unpack(Word word)
    {
        AtomicTaggedNode value;
        __builtin_memcpy(&value, &word, sizeof(value));
        return value;
    }

    // Replaces *target by desired when it holds expected; answers the value it held before.
    inline AtomicTaggedNode CompareExchange(AtomicTaggedNode* target, AtomicTaggedNode expected, AtomicTaggedNode desired)
    {
        Word* word = reinterpret_cast<Word*>(target);
        Word want = Pack(expected.node, expected.tag);
#if defined(__x86_64__) && defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
        Word old = __sync_val_compare_and_swap(word, want, Pack(desired.node, desired.tag));
#else
        Word old = want;
        __atomic_compare_exchange_n(word, &old, Pack(desired.node, desired.tag), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
#endif
        return Unpack(old);
    }

    inline bool CompareAndSwap(AtomicTaggedNode* target, AtomicTaggedNode expected, AtomicTaggedNode desired)
    {
        AtomicTaggedNode old = CompareExchange(target, expected, desired);
        return old.node == expected.node && old.tag == expected.tag;
    }

    // A consistent snapshot of both halves (a compare-and-swap that changes nothing).
    inline AtomicTaggedNode Load(AtomicTaggedNode* target)
    {
        return CompareExchange(target, AtomicTaggedNode{nullptr, 0}, AtomicTaggedNode{nullptr, 0});
    }

    // Each half alone; the pair they form is checked by the compare-and-swap that follows.
    inline AtomicNode* LoadNode(const AtomicTaggedNode* target) { return __atomic_load_n(&target->node, __ATOMIC_ACQUIRE); }
    inline int64_t LoadTag(const AtomicTaggedNode* target) { return __atomic_load_n(&target->tag, __ATOMIC_ACQUIRE); }

    // Replaces the pair by desired whatever it held; answers the old value.
    inline AtomicTaggedNode Exchange(AtomicTaggedNode* target, AtomicTaggedNode desired)
    {
        AtomicTaggedNode current = {LoadNode(target), LoadTag(target)};
        for (;;)
        {
            AtomicTaggedNode old = CompareExchange(target, current, desired);
            if (old.node == current.node && old.tag == current.tag)
                return old;
            current = old;
        }
    }
}
