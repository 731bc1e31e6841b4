/*
 * Scores the transforms of a hierarchy as possible skeleton roots and picks the highest.
 * FindAvatarRoot lists the hierarchy depth first, then scores candidates in that order, by
 * skeleton paths or by child names. The path score recurses down the skeleton and hands on the
 * unfinished CRC state of the path, so a step hashes just the child's name.
 */
#include "Runtime/Animation/AvatarRootSearch.h"

#include <cstring>

#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    // Without children the loop body never runs, so the modulo can't divide by zero. With
    // startIndex 2 and 3 children the order tried is 2, 0, 1.
    ChildMatch FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t pathHash, uint32_t startIndex)
    {
        const size_t count = transform.GetChildCount();
        for (size_t k = 0; k < count; ++k)
        {
            Transform& child = transform.GetChild((startIndex + k) % count);
            const uint32_t state = AppendPathHash(parentState, child.GetName());
            if (CRCDone(state) == pathHash)
                return ChildMatch{&child, state};
        }
        return ChildMatch();
    }

    uint32_t CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int32_t nodeIndex, uint32_t state)
    {
        uint32_t found = 0, total = 0;
        // Parents come before their nodes, so no child of nodeIndex has a lower index.
        for (uint32_t j = uint32_t(nodeIndex < 0 ? 0 : nodeIndex); j < skeleton.m_Count; ++j)
        {
            if (skeleton.m_Node[j].m_ParentId != nodeIndex)
                continue;
            // The count of siblings matched so far is the starting child, so when both orders
            // agree the first try hits.
            const ChildMatch match = FindChildByPathHash(transform, state, skeleton.m_ID[j], found);
            // A node without a match drops its whole subtree from the score.
            if (match.child == nullptr)
                continue;
            total += 1 + CountSkeletonMatches(*match.child, skeleton, int32_t(j), match.state);
            ++found;
        }
        return total;
    }

    uint32_t CountChildNameMatches(Transform& transform, const uint32_t* nameHashes, uint32_t count)
    {
        uint32_t matches = 0;
        for (size_t c = 0; c < transform.GetChildCount(); ++c)
        {
            const char* name = transform.GetChild(c).GetName();
            const uint32_t hash = CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
            for (uint32_t i = 0; i < count; ++i)
                matches += nameHashes[i] == hash ? 1 : 0;
        }
        return matches;
    }

    namespace
    {
        void ListDepthFirst(Transform& transform, dynamic_array<Transform*>& list)
        {
            list.push_back(&transform);
            for (size_t c = 0; c < transform.GetChildCount(); ++c)
                ListDepthFirst(transform.GetChild(c), list);
        }
    }

    Transform* FindAvatarRoot(const Skeleton* skeleton, const uint32_t* nameHashes, uint32_t nameCount, Transform& root, bool useSkeleton)
    {
        if (useSkeleton && skeleton == nullptr)
            return nullptr;
        dynamic_array<Transform*> list(kMemTempAlloc);
        ListDepthFirst(root, list);
        Transform* best = nullptr;
        uint32_t bestScore = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            // The path starts empty below node 0, so the candidate's own name is not compared.
            const uint32_t score =
                useSkeleton ? CountSkeletonMatches(*list[i], *skeleton, 0, CRCBegin()) : CountChildNameMatches(*list[i], nameHashes, nameCount);
            // On a tie the earlier transform stays, and a score of 0 never wins.
            if (score > bestScore)
            {
                bestScore = score;
                best = list[i];
            }
            // No later transform can do better than the transforms left to it.
            if (bestScore >= list.size() - 1 - i)
                break;
        }
        return best;
    }
}
