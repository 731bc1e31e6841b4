/*
 * Maps the curves of a human clip to fixed slot numbers and samples such a clip into a human pose.
 * InitializeHumanCurveNames writes the names in slot order and sorts a separate table by name
 * checksum, which GetHumanCurveSlot then searches; both live in file-level state, so it has to run
 * before a lookup can succeed. The range queries and the sampler need no names, since they work
 * from the clip's own index array. Sampling reads the pose, applies the loop correction, mirrors,
 * and only then sets the root and moves the goals.
 */
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/Animation/Kernels/HandOperations.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace jorvane
{
    namespace
    {
        struct SlotIdentifier
        {
            uint32_t slot;
            uint32_t identifier;
        };
        SlotIdentifier s_Slots[kClipMuscleCurveCount];
        bool s_SlotsBuilt = false;
        // The array is built on the first call, so its memory is not taken at program load.
        dynamic_array<core::string>& Names()
        {
            static dynamic_array<core::string> names(kMemDynamicArray);
            return names;
        }

        // Both ends of the range count; an index of -1 marks a slot the clip does not animate.
        bool AnySlot(const ClipMuscleConstant& constant, int first, int last)
        {
            for (int slot = first; slot <= last; ++slot)
                if (constant.m_IndexArray[slot] != -1)
                    return true;
            return false;
        }
    }

    // The order in which names are appended is the slot layout itself: 14 fixed, 4 goals of 7 up
    // to 42, 55 body muscles up to 97, 40 finger muscles up to 137, then 21 translations of 3 up
    // to 200. ReadPose uses these offsets as plain numbers, so a change here must be made there
    // too.
    void InitializeHumanCurveNames()
    {
        std::string names[kClipMuscleCurveCount];
        const char* const fixed[14] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
                                       "RootT.x",   "RootT.y",   "RootT.z",   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
        int slot = 0;
        for (const char* name : fixed)
            names[slot++] = name;
        for (int g = 0; g < kGoalCount; ++g)
        {
            const std::string bone = human::BoneName(human::GoalBone(g));
            for (const char* lane : {".x", ".y", ".z"})
                names[slot++] = bone + "T" + lane;
            for (const char* lane : {".x", ".y", ".z", ".w"})
                names[slot++] = bone + "Q" + lane;
        }
        for (int m = 0; m < kBodyMuscleCount; ++m)
            names[slot++] = human::MuscleName(m);
        for (const char* side : {"LeftHand.", "RightHand."})
            for (int f = 0; f < human::kFingerCount; ++f)
                for (int m = 0; m < human::kMusclesPerFinger; ++m)
                    names[slot++] = std::string(side) + hand::FingerName(f) + "." + hand::FingerMuscleName(m);
        for (int k = 0; k < kTranslationDoFCount; ++k)
            for (const char* lane : {".x", ".y", ".z"})
                names[slot++] = std::string(human::BoneName(human::TDoFBone(k))) + "TDOF" + lane;

        dynamic_array<core::string>& stored = Names();
        stored.clear_dealloc();
        stored.resize(kClipMuscleCurveCount);
        for (int i = 0; i < kClipMuscleCurveCount; ++i)
        {
            stored[i] = names[i].c_str();
            s_Slots[i].slot = uint32_t(i);
            s_Slots[i].identifier = CRCDone(CRCFeed(CRCBegin(), names[i].data(), names[i].size()));
        }
        // The lookup is a binary search on the identifier; the slot travels with it because
        // sorting breaks the link between position and slot.
        std::sort(s_Slots, s_Slots + kClipMuscleCurveCount, [](const SlotIdentifier& a, const SlotIdentifier& b) { return a.identifier < b.identifier; });
        s_SlotsBuilt = true;
    }

    // Pointers handed out by GetHumanCurveName point into these strings and end here, as they also
    // do when the names are rebuilt.
    void CleanupHumanCurveNames() { Names().clear_dealloc(); }

    int32_t GetHumanCurveSlot(uint32_t identifier)
    {
        if (!s_SlotsBuilt)
            return -1;
        const SlotIdentifier* begin = s_Slots;
        const SlotIdentifier* end = begin + kClipMuscleCurveCount;
        const SlotIdentifier* found =
            std::lower_bound(begin, end, identifier, [](const SlotIdentifier& a, uint32_t id) { return a.identifier < id; });
        // lower_bound gives the first identifier not below the one sought, so an unknown one lands
        // on a neighbour or the end and needs the equality test.
        return found != end && found->identifier == identifier ? int32_t(found->slot) : -1;
    }

    const char* GetHumanCurveName(int32_t slot)
    {
        const dynamic_array<core::string>& names = Names();
        return slot >= 0 && size_t(slot) < names.size() ? names[slot].c_str() : nullptr;
    }

    bool ClipHasMotionCurves(const ClipMuscleConstant& constant) { return AnySlot(constant, 0, 6); }
    bool ClipHasRootCurves(const ClipMuscleConstant& constant) { return AnySlot(constant, 7, 13); }
    bool ClipHasHumanCurves(const ClipMuscleConstant& constant) { return AnySlot(constant, 14, kClipMuscleCurveCount - 1); }

    uint32_t ClipTotalCurveCount(const ClipMuscleConstant& constant)
    {
        return constant.m_Clip.IsNull() ? 0 : ClipGetCurveCount(*constant.m_Clip);
    }

    void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* values, const MotionOutput& motion, HumanPose& pose)
    {
        float n;
        if (constant.m_LoopTime)
        {
            const float u = constant.m_CycleOffset + input.cycleOffset + input.time;
            // Only the fraction of the cycle is kept: offsets of 0.25 in total and time 1.5 give
            // 1.75, then 0.75.
            n = u - std::trunc(u);
            if (input.time < 0.0f)
                n += 1.0f;
        }
        else
            n = input.time < 0.0f ? 0.0f : (input.time > 1.0f ? 1.0f : input.time);
        // Backward playback reads the cycle from its end, so 0.75 becomes 0.25. The test looks at
        // the sign bit, so a speed of -0.0 also counts as backward.
        if (std::signbit(input.speed))
            n = 1.0f - n;
        // A clip mirrored by its own setting and again by the input comes out unmirrored.
        const bool mirror = constant.m_Mirror != input.mirror;

        ReadReferencePose(constant, values, pose);
        if (constant.m_LoopTime && constant.m_LoopBlend)
        {
            HumanPose delta;
            HumanPoseInit(delta);
            // The share of the loop difference grows with n: none at 0, all of it at 1. It is
            // added before mirroring because the difference is stored unmirrored, like the sampled
            // values.
            HumanPoseWeight(delta, constant.m_DeltaPose, n);
            HumanPoseAdd(pose, pose, delta);
        }
        if (mirror)
            HumanPoseMirror(pose);
        // Replaces the root read from the curves, after mirroring, so the motion's root is used
        // exactly as given. The goals were read relative to the root and are now carried into the
        // space the root stands in.
        pose.m_RootX = motion.rootX;
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = xformMul(pose.m_RootX, goal.m_X);
    }
}
