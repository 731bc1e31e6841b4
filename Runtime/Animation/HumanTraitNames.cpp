/*
 * Builds one heap-allocated table of name lists and hands out pointers into it. Initialization
 * fills the muscle and bone lists, derives the reordered bone list from them, and publishes the
 * table as its last step, so the accessors return null until everything is complete. Cleanup
 * deletes the table, which ends the life of every pointer obtained earlier.
 */
#include "Runtime/Animation/HumanTraitNames.h"

#include "Runtime/Animation/Kernels/HandOperations.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        struct TraitNames
        {
            dynamic_array<core::string> muscles{kMemAnimation};
            dynamic_array<core::string> bones{kMemAnimation};
            dynamic_array<core::string> orderedBones{kMemAnimation};
            int32_t order[kBoneNameCount] = {};
            int32_t inverse[kBoneNameCount] = {};
        };
        TraitNames* s_Names = nullptr;

        // If either part is null, the result is just the side prefix with its trailing space.
        core::string Sided(bool left, const char* first, const char* second)
        {
            core::string text = left ? "Left " : "Right ";
            if (first != nullptr && second != nullptr)
            {
                text += first;
                text += " ";
                text += second;
            }
            return text;
        }
    }

    core::string SidedFingerMuscleName(int a, bool left)
    {
        // Four muscles per finger: a = 7 gives finger 1, muscle 3. Above 19 only the prefix comes
        // back.
        return a <= 19 ? Sided(left, hand::FingerName(a / 4), hand::FingerMuscleName(a % 4)) : Sided(left, nullptr, nullptr);
    }

    core::string SidedFingerBoneName(int a, bool left)
    {
        // Three phalanges per finger, so a = 7 is finger 2, phalanx 1.
        return a <= 14 ? Sided(left, hand::FingerName(a / 3), hand::PhalanxName(a % 3)) : Sided(left, nullptr, nullptr);
    }

    void InitializeHumanTraitNames()
    {
        if (s_Names != nullptr)
            return;
        TraitNames* names = VELTO_NEW(TraitNames, kMemAnimation);
        for (int m = 0; m < kBodyMuscleCount; ++m)
            names->muscles.push_back(core::string(MuscleName(m)));
        // The list index is the muscle index, so body, left fingers, right fingers must stay in
        // this order.
        for (bool left : {true, false})
            for (int a = 0; a < kFingerMuscleCount; ++a)
                names->muscles.push_back(SidedFingerMuscleName(a, left));
        for (int b = 0; b < kHumanBoneCount; ++b)
            names->bones.push_back(core::string(BoneName(b)));
        for (bool left : {true, false})
            for (int a = 0; a < kHandBoneCount; ++a)
                names->bones.push_back(SidedFingerBoneName(a, left));
        int next = 0;
        for (int i = 0; i < kBoneNameCount; ++i)
            if (i != kUpperChest)
                names->order[next++] = i;
        // The bones after kUpperChest have each moved down one place, which leaves the last slot,
        // 54, free for it.
        names->order[next] = kUpperChest;
        for (int i = 0; i < kBoneNameCount; ++i)
        {
            // Inverse maps a bone index to its place in the order: inverse[kUpperChest] is 54.
            names->inverse[names->order[i]] = i;
            names->orderedBones.push_back(names->bones[names->order[i]]);
        }
        s_Names = names;
    }

    void CleanupHumanTraitNames()
    {
        TraitNames* names = s_Names;
        // Cleared before the delete, so a repeated cleanup does nothing and a later initialization
        // builds afresh.
        s_Names = nullptr;
        if (names != nullptr)
            VELTO_DELETE(names, kMemAnimation);
    }

    const dynamic_array<core::string>* MuscleNames() { return s_Names != nullptr ? &s_Names->muscles : nullptr; }
    const dynamic_array<core::string>* BoneNames() { return s_Names != nullptr ? &s_Names->bones : nullptr; }
    const dynamic_array<core::string>* OrderedBoneNames() { return s_Names != nullptr ? &s_Names->orderedBones : nullptr; }
    const int32_t* BoneOrder() { return s_Names != nullptr ? s_Names->order : nullptr; }
    const int32_t* BoneOrderInverse() { return s_Names != nullptr ? s_Names->inverse : nullptr; }
}
}
