#pragma once
// Fills avatar assets for tests and content (nothing in the engine builds rigs).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"

namespace animationwriter
{
    // A skeleton whose nodes have the given paths below the rig root ("" for the root) and parents;
    // ids are the paths' CRC-32s.
    jorvane::Skeleton* BuildSkeleton(jorvane::memory::Allocator& allocator, std::initializer_list<const char*> paths,
                                     std::initializer_list<int32_t> parents);

    // The byte size of the constant's streamed form (the avatar's stored blob size).
    uint32_t StreamedConstantSize(jorvane::AvatarConstant& constant, jorvane::memory::Allocator& allocator);

    // "Rig3": a generic rig of the root, "Hips" and "Hips/Spine", each one unit above its parent in
    // its pose, the default pose the same, name ids of "Rig3", "Hips" and "Spine", and the names of
    // the nodes in the name table.
    void FillRig3(jorvane::Avatar& avatar);
    // A generic rig named `name` of the root and a chain of bones below it: bone i's path is the bone
    // names up to i joined with "/", its parent the bone before it (the root for the first) and its
    // place in the pose `offsets[i]` from that parent, the default pose the same; name ids of the rig's
    // name and the bone names, and the bones' paths and names in the name table.
    void FillChainRig(jorvane::Avatar& avatar, const char* name, const std::vector<std::string>& boneNames,
                      const std::vector<jorvane::float3>& offsets);
    // A generic rig named `name` of the root and a tree of bones below it: bone i's parent is bone
    // `parents[i]` (-1: the root; a parent comes before its children), its path the parent's path and
    // its own name joined with "/", its place in the pose `offsets[i]` from that parent, the default
    // pose the same; name ids and name table entries as FillChainRig gives them.
    void FillTreeRig(jorvane::Avatar& avatar, const char* name, const std::vector<std::string>& boneNames, const std::vector<int32_t>& parents,
                     const std::vector<jorvane::float3>& offsets);
    // "Rig3" with a human description over "Hips" and "Hips/Spine" (bones 0 and 7) whose
    // human-to-avatar node map is left empty.
    void FillHumanRig3(jorvane::Avatar& avatar);
}
