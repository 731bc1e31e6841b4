#pragma once
// What the animation module gives skinned meshes whose bones live in an Animator's skeleton rather
// than in Transforms: the mapping of bone name hashes onto the avatar's skeleton nodes, the fence the
// Animator waits on before it changes its pose again, and the skin-matrix job that turns the
// Animator's pose into per-bone matrices (installed as the module's AnimatorSkinMatrices hook).
#include <cstdint>

class Animator;
struct JobFence;
struct SkinMatrixJobData;

namespace jorvane
{
    // Writes the skeleton node index of each hash into `out` (16-bit or 32-bit entries), binding the
    // avatar first when the Animator is not bound. False without a log when the Animator has a
    // Transform hierarchy or no avatar skeleton; false with an error naming the avatar when a hash is
    // missing (its entry is -1, the later ones are not written).
    [[nodiscard]] bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* hashes, int count, void* out, bool sixteenBit);
    // The fence of the Animator's skinning work: the Animator waits on it before it evaluates or
    // clears its pose.
    JobFence& GetSkinningFence(Animator& animator);
    // Fills the job's output from the Animator's pose of this frame, or from its avatar's default pose
    // placed at its Transform when the pose was not written (a culled Animator); identities without a
    // skeleton. A self-owned job is freed afterwards. Worker threads.
    void RunSkinMatrixJob(SkinMatrixJobData& job);
}
