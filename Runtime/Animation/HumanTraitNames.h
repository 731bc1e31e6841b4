#pragma once
// The process-wide display names of the human muscles and bones (finger names with "Left " or
// "Right ") and the bone order that puts "UpperChest" last, with its inverse. Built once when the
// animation runtime starts and freed when it stops; empty in between.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace jorvane
{
namespace human
{
    enum
    {
        kMuscleNameCount = 95,
        kBoneNameCount = 55,
    };

    void InitializeHumanTraitNames();
    void CleanupHumanTraitNames();

    // Null while the lists do not exist.
    const dynamic_array<core::string>* MuscleNames();
    const dynamic_array<core::string>* BoneNames();
    const dynamic_array<core::string>* OrderedBoneNames();
    const int32_t* BoneOrder();
    const int32_t* BoneOrderInverse();

    // "Left "/"Right " + finger + " " + finger muscle (a below 20) or + phalanx (a below 15).
    core::string SidedFingerMuscleName(int a, bool left);
    core::string SidedFingerBoneName(int a, bool left);
}
}
