#pragma once
// A human pose onto the human skeleton: the root and goals into the avatar's space, the muscles (and
// translation DoFs) onto the bones of the default pose, and the hips placed so that the body frame
// falls on node 0, which takes the pose's root.
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
namespace human
{
    // goalPose may be null; when given, its goals replace the source's and its muscles are the ones
    // finally applied. The global pose is left as the hips placement computed it.
    void PoseToSkeleton(const Human& human, const HumanPose& source, const HumanPose* goalPose, const xform& avatarX, HumanPose& output,
                        SkeletonPose& local, SkeletonPose& global);
    // Moves every bone with a translation DoF from its default offset in its human parent's axes
    // frame; the global pose is scratch.
    void ApplyTranslationDoFs(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& local, SkeletonPose& global);
}
}
