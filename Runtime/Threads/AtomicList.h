#pragma once
// A lock-free singly linked list whose tag is changed only on request: the job system keeps a
// job group's jobs (or, once the group runs, what waits for it) in one, and uses the tag as the
// group's version.
#include "Runtime/Threads/AtomicNode.h"

class AtomicList
{
public:
    void Init();                          // empty, tag 0
    int64_t Tag() const;
    AtomicNode* Load(int64_t& tag);       // first node and tag, read together
    AtomicNode* Clear(int64_t newTag);    // {null, newTag}; answers the old first node
    void Set(AtomicNode* first, int64_t tag);
    // Links first..last in front of the list while its tag equals tag; false (and nothing
    // changed) when the tag differs.
    bool Add(AtomicNode* first, AtomicNode* last, int64_t tag);
    // {first, tag} becomes {null, tag + 1}; answers first on success, null when the list changed.
    AtomicNode* ClearIfUnchanged(AtomicNode* first, int64_t tag);

private:
    AtomicTaggedNode m_Top;
};
