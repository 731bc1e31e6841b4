#pragma once
// Finding the transform of an Animator's hierarchy that roots its avatar's skeleton: the transform
// whose descendants best match the skeleton's node paths, or whose children best match a list of bone
// name hashes. Paths hash as AppendPathHash builds them.
#include <cstdint>

#include "Runtime/Animation/Skeleton.h"

class Transform;

namespace jorvane
{
    struct ChildMatch
    {
        Transform* child = nullptr;
        uint32_t state = 0;
    };
    // The first child, from startIndex on and wrapping round, whose path from parentState hashes to
    // pathHash, with its state; no child when none does.
    ChildMatch FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t pathHash, uint32_t startIndex);
    // The skeleton nodes below nodeIndex found under the transform along matching paths.
    uint32_t CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int32_t nodeIndex, uint32_t state);
    // The (child, entry) pairs whose child name hashes to the entry.
    uint32_t CountChildNameMatches(Transform& transform, const uint32_t* nameHashes, uint32_t count);
    // The best-matching transform under the root (the root included), or null when none scores above 0.
    Transform* FindAvatarRoot(const Skeleton* skeleton, const uint32_t* nameHashes, uint32_t nameCount, Transform& root, bool useSkeleton);
}
