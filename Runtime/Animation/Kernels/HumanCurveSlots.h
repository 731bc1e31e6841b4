#pragma once
// The 200 curve slots of a human clip: the table from a curve attribute's identifier (the CRC-32 of
// its name) to its slot, the queries on which slot ranges a clip animates, and sampling a clip's human
// pose at a time.
#include <cstdint>

#include "Runtime/Animation/Kernels/ClipMotion.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
    // Builds the names and the identifier table (start-up); again is harmless.
    void InitializeHumanCurveNames();
    // Frees the names (shutdown); the identifiers stay.
    void CleanupHumanCurveNames();
    // The slot of a curve attribute identifier, or -1 (also before the table is built).
    int32_t GetHumanCurveSlot(uint32_t identifier);
    // The name of a slot while the names exist, else null.
    const char* GetHumanCurveName(int32_t slot);

    bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
    bool ClipHasRootCurves(const ClipMuscleConstant& constant);
    bool ClipHasHumanCurves(const ClipMuscleConstant& constant);
    uint32_t ClipTotalCurveCount(const ClipMuscleConstant& constant);

    // The clip's human pose at the input time from the sampled values; the root comes from the clip's
    // motion record and the goals are put in the root's space.
    void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* values, const MotionOutput& motion, HumanPose& pose);
}
