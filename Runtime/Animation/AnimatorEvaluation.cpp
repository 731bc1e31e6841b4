/*
 * Evaluates a batch of Animators in two passes that alternate worker jobs with main-thread steps.
 * The first pass evaluates the root and gathers events, then fires events, sends state messages
 * and moves the root. The second evaluates everything else, retargets and solves human IK, and
 * writes Transforms and other bound values. The steps hand results on through each Animator's
 * avatarBindSet, so their order matters. Callbacks can tear an Animator down between steps, which
 * is why initialisation is checked again and again.
 */
#include "Runtime/Animation/AnimatorEvaluation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/AvatarSteps.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"

using namespace jorvane;

namespace
{
    // ---- Job records ----

    struct PassesPlayableEntry
    {
        float weight = 1.0f;
        HPlayable playable;
    };

    // One Animator's share of a pass: built on the main thread, read by the jobs.
    struct PassesJob
    {
        // Taken on the main thread at collection. Grouping and evaluation use its hierarchy
        // pointer and index, so they need no call on the Transform object.
        TransformAccess access;
        uint64_t changeMask = 0;
        Animator* animator = nullptr;
        // Holds more than one entry only when several outputs of the call feed the same Animator.
        dynamic_array<PassesPlayableEntry> playables{kMemTempJobAlloc};
    };

    // Jobs (by index into the list) of one Transform hierarchy, written one after the other.
    struct PassesWriteGroups
    {
        std::vector<size_t> order;
        std::vector<size_t> starts;  // one past the last group's end closes the list
    };

    struct PassesJobBatch
    {
        // The pointers are borrowed, so the lists must outlive the run. PassesRunForEach waits
        // before it returns, which lets callers keep them on the stack.
        std::deque<PassesJob>* jobs = nullptr;
        const std::vector<size_t>* selection = nullptr;  // null: every job
        const PassesWriteGroups* groups = nullptr;

        // With the selection {2, 5}, index 1 gives job 5; without a selection it gives job 1.
        PassesJob& At(unsigned index) const { return (*jobs)[selection != nullptr ? (*selection)[index] : index]; }
    };

    // Immediate destruction is refused while it lives.
    class PassesNoImmediateDestruction
    {
    public:
        PassesNoImmediateDestruction() : m_Saved(SetDisallowedOperationFlags(GetDisallowedOperationFlags() | kDisallowImmediateDestruction)) {}
        ~PassesNoImmediateDestruction() { SetDisallowedOperationFlags(m_Saved); }
        // A copy would restore the saved flags a second time, possibly while another guard still
        // counts on them.
        PassesNoImmediateDestruction(const PassesNoImmediateDestruction&) = delete;
        PassesNoImmediateDestruction& operator=(const PassesNoImmediateDestruction&) = delete;

    private:
        uint32_t m_Saved;
    };

    // ---- Small conversions ----

    Vector3f PassesToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
    float3 PassesToFloat3(const Vector3f& v) { return float3(v.x, v.y, v.z); }
    Quaternionf PassesToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
    float4 PassesToFloat4(const Quaternionf& q) { return float4(q.x, q.y, q.z, q.w); }

    // q normalised; the identity when its squared length is not above 1e-30.
    float4 PassesNormalizeOrIdentity(const float4& q)
    {
        const float squared = dot(q, q);
        // The negated test also sends a NaN length to the identity. For q = (0, 0, 0, 2) the
        // squared length is 4, the factor 0.5 and the result (0, 0, 0, 1).
        if (!(squared > 1e-30f))
            return quatIdentity();
        return q * (1.0f / std::sqrt(squared));
    }

    // The comparison is exact, so even the smallest non-zero component counts as movement.
    bool PassesIsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

    Transform* PassesTransformOf(Animator& animator)
    {
        GameObject* gameObject = animator.GetGameObjectPtr();
        return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    }

    bool PassesIsWorldPlaying() { return IsWorldPlaying(); }

    // Reads the step from the first output alone, so the outputs of one call are taken to share a
    // graph. Without a usable graph the answer is 0, and a step of 0 also keeps the
    // first-evaluation mark from being cleared later.
    float PassesGraphDelta(PlayableOutput* const* outputs, int count)
    {
        if (count <= 0 || outputs[0] == nullptr || outputs[0]->GetGraph() == nullptr)
            return 0.0f;
        return float(outputs[0]->GetGraph()->GetLastDelta());
    }

    float PassesUnscaledDelta()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
    }

    // The mask is non-zero only for Animators that update with physics; for the others the
    // Transform writes carry no extra change bits.
    uint64_t PassesPhysicsChangeMask(const Animator& animator)
    {
        if (animator.GetUpdateMode() != kAnimatorUpdateAnimatePhysics)
            return 0;
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        return dispatch != nullptr ? dispatch->GetSystemMaskForInterests(kTransformInterestExtra) : 0;
    }

    // ---- Jobs on the workers ----

    // The Animators' jobs handed to the queue in runs of consecutive indices: each run is one
    // queued job, so that the hand-off (a queue node per job) is paid per run rather than per
    // Animator, while there are still several runs per thread to even out the threads' shares.
    struct PassesRuns
    {
        JobForEachFunc* function = nullptr;
        void* userData = nullptr;
        size_t count = 0;
        size_t perRun = 1;
    };

    // Turns a run number into a range of indices and cuts the last run at count. With count 10 and
    // perRun 3, run 3 starts at 9 and ends at 10, so it handles one index.
    void PassesRunJob(void* userData, unsigned run)
    {
        const PassesRuns& runs = *static_cast<const PassesRuns*>(userData);
        const size_t first = size_t(run) * runs.perRun;
        const size_t end = std::min(runs.count, first + runs.perRun);
        for (size_t i = first; i < end; ++i)
            runs.function(runs.userData, unsigned(i));
    }

    constexpr size_t kPassesRunsPerThread = 8;

    void PassesRunForEach(JobForEachFunc* function, PassesJobBatch& batch, size_t count)
    {
        if (count == 0)
            return;
        // A single job gains nothing from the queue, and without a queue the calling thread works
        // through the indices in order.
        if (count == 1 || !IsJobQueueCreated())
        {
            for (size_t i = 0; i < count; ++i)
                function(&batch, unsigned(i));
            return;
        }
        // The waiting main thread helps, so the workers and it share the runs.
        const size_t threads = size_t(GetJobQueueThreadCount()) + 1;
        // With 3 queue threads and 100 jobs, threads is 4, wanted is min(100, 32) = 32, perRun
        // rounds 100 / 32 up to 4, and runCount is 25. Rounding up can give fewer runs than wanted
        // but never more.
        const size_t wanted = std::max<size_t>(1, std::min(count, threads * kPassesRunsPerThread));
        PassesRuns runs;
        runs.function = function;
        runs.userData = &batch;
        runs.count = count;
        runs.perRun = (count + wanted - 1) / wanted;
        const size_t runCount = (count + runs.perRun - 1) / runs.perRun;
        JobFence fence;
        ScheduleJobForEach(fence, &PassesRunJob, &runs, int(runCount));
        // The queued jobs point at the local runs and at the caller's batch, so the wait has to
        // come before this function returns.
        SyncFence(fence);
    }

    // ---- Evaluation of the Animator's playables ----

    void PassesRebindSubtree(AnimationPlayable& playable, const AnimationEvaluationBinding& binding)
    {
        // Stale or absent memory is replaced before the request is cleared; current memory is
        // kept. The walk goes on into the inputs either way, since each node judges its own memory
        // and a stale one may sit below a fresh one.
        if (playable.IsMemoryStale() || !playable.IsMemoryAllocated())
        {
            playable.FreeEvaluationMemory();
            playable.AllocateEvaluationMemory(binding);
        }
        playable.ClearRebindRequested();
        for (int i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* input = playable.GetAnimationInput(i))
                PassesRebindSubtree(*input, binding);
    }

    // Scratch mask n of the Animator's output when it was made for this layout, else a temporary one
    // (released with PassesReleaseMask).
    ValueArrayMask* PassesScratchMask(const AvatarOutput* kept, size_t n, const ValueArrayConstant& layout, memory::Allocator& temporary)
    {
        // Slot 0 serves the pass's wanted mask and slots 1 and 2 serve PassesFillUnwritten, which
        // runs while slot 0 is still in use. The layout is compared by address, so masks made for
        // another layout object are not picked up.
        if (kept != nullptr && kept->scratchLayout == &layout && kept->scratchMasks[n] != nullptr)
            return kept->scratchMasks[n];
        return CreateValueArrayMask(layout, temporary);
    }

    void PassesReleaseMask(const AvatarOutput* kept, size_t n, ValueArrayMask* mask, memory::Allocator& temporary)
    {
        // A kept mask is recognised by its address in slot n, so n must be the number it was taken
        // with; with another n a kept mask would be handed to the wrong allocator.
        if (mask != nullptr && (kept == nullptr || kept->scratchMasks[n] != mask))
            temporary.Deallocate(mask);
    }

    // Entries the pass wants that no node wrote take the defaults, and count as written.
    void PassesFillUnwritten(const ValueArrayConstant& layout, const ValueArray* defaults, const ValueArrayMask& wanted, ValueArrayMask& written,
                             ValueArray& values, const AvatarOutput* kept, memory::Allocator& temporary)
    {
        // Without defaults there is nothing to fill in, and the entries stay marked as unwritten.
        if (defaults == nullptr)
            return;
        ValueArrayMask* missing = PassesScratchMask(kept, 1, layout, temporary);
        ValueArrayMask* unwritten = PassesScratchMask(kept, 2, layout, temporary);
        if (missing != nullptr && unwritten != nullptr)
        {
            // Computes wanted and not written. For wanted 1 1 0 and written 1 0 0, the inverted
            // copy is 0 1 1 and missing becomes 0 1 0, so only the second entry takes its default
            // and written ends as 1 1 0.
            CopyMask(wanted, *missing);
            CopyMask(written, *unwritten);
            MaskInvert(*unwritten);
            MaskAnd(*missing, *unwritten);
            ValueArrayCopyMasked(*defaults, values, *missing);
            MaskOr(written, *missing);
        }
        PassesReleaseMask(kept, 2, unwritten, temporary);
        PassesReleaseMask(kept, 1, missing, temporary);
    }

    // The steps one animation playable's evaluation takes in each pass, around the evaluation itself.
    void PassesBegin(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool firstPass)
    {
        if (firstPass)
        {
            ResetEvaluationOutputMotion(output);
            // In the first pass only a root value can be written, so the mask matters only when
            // one is bound. PassesEnd tests the same condition before it fills, and the two must
            // stay in step.
            if (binding.rootTransformBound || input.rootValueFlag)
                ClearMask(*output.valueMask);
            return;
        }
        // Several entries may share one scratch output, so without this clearing the writes of one
        // playable would count as writes of the next.
        ClearMask(*output.valueMask);
        if (binding.humanEvaluated)
            ResetEvaluationOutputHuman(output);
    }

    void PassesEnd(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool firstPass,
                   const AvatarOutput* kept, memory::Allocator& temporary)
    {
        if (firstPass && !binding.rootTransformBound && !input.rootValueFlag)
            return;
        PassesFillUnwritten(*binding.valueLayout, BlendDefaults(binding, input), *input.valueMask, *output.valueMask, *output.values, kept, temporary);
    }

    // Evaluates the job's playables into the output: one playable of weight 1 in place, several as
    // their weighted blend. Answers whether a playable of positive weight took part.
    bool PassesEvaluateOutputs(PassesJob& job, const AnimationEvaluationInput& input, AnimationOutputHandle& handle, bool firstPass,
                               memory::Allocator& temporary)
    {
        Animator& animator = *job.animator;
        const AnimationEvaluationBinding& binding = animator.bindingContext;
        AnimationEvaluationOutput& output = *handle.output;
        // The weight must be exactly 1 to skip the blend; a single entry of weight 0.5 goes
        // through scratch like several entries do.
        const bool inPlace = job.playables.size() == 1 && job.playables[0].weight == 1.0f;
        AnimationEvaluationOutput* scratch = nullptr;
        ValueArrayWeights* weights = nullptr;
        if (!inPlace)
        {
            // One scratch output serves all entries in turn, because each result is accumulated
            // before the next entry overwrites it.
            scratch = CreateEvaluationOutput(*binding.valueLayout, binding.rootMotionEvaluated, binding.humanEvaluated, binding.ikPass, temporary);
            weights = CreateValueArrayWeights(*binding.valueLayout, temporary);
            // If either allocation fails nothing is evaluated, and the false answer makes the
            // first pass mark the root as held.
            if (scratch == nullptr || weights == nullptr)
            {
                DestroyEvaluationOutput(scratch, temporary);
                DeallocateIfNotNull(weights, temporary);
                return false;
            }
            BeginWeightedBlend(binding, input, output, firstPass);
        }
        bool tookPart = false;
        float sum = 0.0f;
        for (const PassesPlayableEntry& entry : job.playables)
        {
            // An entry whose handle no longer gives an animation playable is passed over and adds
            // nothing to the sum of weights.
            AnimationPlayable* playable = AnimationPlayable::Cast(entry.playable.Resolve());
            if (playable == nullptr)
                continue;
            // The playable's memory has to fit the present binding before it is evaluated, so a
            // pending rebind of the whole subtree is done here, just ahead of its use.
            if (playable->IsRebindRequested() || playable->IsMemoryStale() || !playable->IsMemoryAllocated())
                PassesRebindSubtree(*playable, binding);
            if (firstPass && playable->InputsChanged())
                playable->ApplyPoseToInputs(binding, nullptr);
            AnimationOutputHandle playableHandle;
            playableHandle.output = inPlace ? &output : scratch;
            PassesBegin(binding, input, *playableHandle.output, firstPass);
            if (firstPass)
                playable->EvaluateRootMotion(binding, input, playableHandle);
            else
                playable->EvaluatePose(binding, input, playableHandle);
            PassesEnd(binding, input, *playableHandle.output, firstPass, animator.avatarBindSet.output, temporary);
            if (inPlace)
            {
                // The blend path hands both handles to AccumulateWeightedBlend; in place there is
                // no such call, so the two IK answers are copied by hand.
                handle.ikOnFeet = playableHandle.ikOnFeet;
                handle.ikFlag = playableHandle.ikFlag;
            }
            else
            {
                AccumulateWeightedBlend(binding, input, handle, playableHandle, *weights, entry.weight, firstPass);
                // The weights need not add up to 1: entries of 0.5 and 0.25 pass a sum of 0.75 to
                // FinishWeightedBlend.
                sum += entry.weight;
            }
            // An entry of weight 0 is still evaluated, but it alone does not count as having taken
            // part.
            if (entry.weight > 0.0f)
                tookPart = true;
        }
        if (!inPlace)
        {
            FinishWeightedBlend(binding, input, output, *weights, sum, firstPass);
            DestroyEvaluationOutput(scratch, temporary);
            DeallocateIfNotNull(weights, temporary);
        }
        return tookPart;
    }

    // The Animator Transform's global position, rotation and scale.
    void PassesCaptureAvatarX(TransformAccess access, xform& x)
    {
        Vector3f position;
        Quaternionf rotation;
        CalculateGlobalPositionAndRotation(access, position, rotation);
        x.t = PassesToFloat3(position);
        x.q = PassesToFloat4(rotation);
        x.s = PassesToFloat3(CalculateLossyScale(access));
    }

    // The pass's input and the job's output over the Animator's avatar output.
    void PassesPrepareEvaluation(Animator& animator, const PassesJob& job, const ValueArrayMask& mask, AnimationEvaluationInput& input,
                                 AnimationEvaluationOutput& output)
    {
        // Inputs only point at this mask, so it must outlive them. C++ initialises a
        // function-local static once even when several jobs arrive together.
        static const HumanPoseMask kPassesFullBody = human::FullBodyMask();
        AvatarBindSet& set = animator.avatarBindSet;
        input.valueMask = &mask;
        input.motionInfo = set.dataSet;
        input.bodyMask = &kPassesFullBody;
        input.hierarchy = job.access.hierarchy;
        input.transformIndex = int32_t(job.access.index);
        // Values and mask are the Animator's own, so what a pass leaves here is what the
        // write-back steps read later.
        output.values = set.output->values;
        output.valueMask = set.output->valueMask;
        ClearMask(*output.valueMask);
        output.motion = set.output->motion;
        output.humanPose = set.output->humanPose;
        output.humanPoseIK = set.dataSet->ikPass ? nullptr : set.output->humanPoseIK;
    }

    bool PassesCanEvaluate(const Animator& animator)
    {
        // Gate for each job and for the write-back, asked anew each time because callbacks may run
        // between two steps. The pointers tested are then used without another check; motion and
        // skeletonPose are not among them and are tested where this code needs them.
        const AvatarBindSet& set = animator.avatarBindSet;
        return animator.IsInitialized() && animator.bindingContext.valueLayout != nullptr && set.avatarConstant != nullptr && set.dataSet != nullptr &&
               set.memory != nullptr && set.workspace != nullptr && set.output != nullptr && set.output->values != nullptr &&
               set.output->valueMask != nullptr;
    }

    // The root-motion results from the evaluated motion (first pass).
    void PassesComputeRootMotion(Animator& animator)
    {
        AvatarBindSet& set = animator.avatarBindSet;
        MotionOutput& motion = *set.output->motion;
        const AvatarConstant& constant = *set.avatarConstant;
        const float dt = set.dataSet->deltaTime;
        motion.deltaTime = dt;
        // Without velocity blending the evaluated motion is a displacement over the step and
        // becomes a rate here: 0.1 units in 0.02 seconds gives 5 per second. A step of 0 gives a
        // velocity of 0 instead of dividing by zero.
        if (!set.dataSet->linearVelocityBlending)
        {
            const float inverse = dt != 0.0f ? 1.0f / dt : 0.0f;
            motion.velocity = motion.velocity * inverse;
            motion.angularVelocity = motion.angularVelocity * inverse;
        }
        // Runs once the velocities are rates and before any result is derived from the motion, so
        // the results include whatever it changes.
        ApplyFeetPivot(constant, *set.dataSet, *set.memory, *set.workspace, *set.output);
        const float h = constant.IsHuman() ? constant.m_Human->m_Scale : 1.0f;
        motion.secondaryMotionX.t = motion.secondaryMotionX.t * h;
        // This copy is the pose before AccumulateRootMotion. The deltas and velocities are based
        // on it, while the body and pivot positions read m_AvatarX again afterwards.
        const xform start = set.memory->m_AvatarX;
        const float3 scaled = start.s * h;
        AnimatorRootMotion& results = animator.rootMotion;
        // With scale 1, no rotation, a velocity of 2 along z and a step of 0.5, the delta is 1
        // along z.
        results.deltaPosition = PassesToVector(quatMulVec(start.q, scaled * (motion.velocity * dt)));
        // Unlike the angular velocity below, this delta is not turned by start.q, so it stays
        // relative to the start pose.
        results.deltaRotation = PassesToQuaternion(PassesNormalizeOrIdentity(quatFromRotationVector(motion.angularVelocity * dt)));
        results.velocity = PassesToVector(quatMulVec(start.q, scaled * motion.velocity));
        results.angularVelocity = PassesToVector(quatMulVec(start.q, motion.angularVelocity));
        AccumulateRootMotion(constant, *set.dataSet, *set.output, *set.memory);
        const xform& x = set.memory->m_AvatarX;
        const xform& body = motion.secondaryMotionX;
        // body.t was multiplied by h earlier and must not be scaled by it again; the pivot has not
        // been, so its own line applies h.
        results.bodyPosition = PassesToVector(x.t + quatMulVec(x.q, x.s * body.t));
        results.bodyRotation = PassesToQuaternion(PassesNormalizeOrIdentity(quatMul(x.q, body.q)));
        const float3 pivot(set.memory->m_Pivot.x, set.memory->m_Pivot.y, set.memory->m_Pivot.z);
        results.pivotPosition = PassesToVector(x.t + quatMulVec(x.q, (x.s * h) * pivot));
    }

    // One pass over the job's playables after capturing the Animator's Transform: the first pass
    // evaluates the root's entries (and the root value), the second every other entry. Answers
    // whether a playable of positive weight took part.
    bool PassesEvaluatePass(PassesJob& job, bool firstPass, AnimationOutputHandle& handle)
    {
        Animator& animator = *job.animator;
        AvatarBindSet& set = animator.avatarBindSet;
        // Captured again in each pass, because the main-thread steps of the first pass may have
        // moved the Transform in between.
        PassesCaptureAvatarX(job.access, set.memory->m_AvatarX);
        const AnimationEvaluationBinding& binding = animator.bindingContext;
        memory::JorvaneAllocator temporary(kMemTempJobAlloc);
        ValueArrayMask* mask = PassesScratchMask(set.output, 0, *binding.valueLayout, temporary);
        if (mask == nullptr)
            return false;
        const uint8_t root = firstPass ? 1 : 0;
        // The first pass asks for nothing but the root (fill 0, root 1) and the second for
        // everything but the root (fill 1, root 0), so the two masks never ask for the same entry.
        FillMask(*mask, uint8_t(1 - root));
        SetTransformMask(*mask, RootIndices(binding), root);
        AnimationEvaluationInput input;
        // An index of -1, or one beyond the mask's floats, means there is no root value to switch,
        // and rootValueFlag keeps its initial state.
        if (binding.rootValueIndex != -1 && uint32_t(binding.rootValueIndex) < mask->m_FloatCount)
        {
            mask->m_FloatValues[binding.rootValueIndex] = root;
            input.rootValueFlag = firstPass;
        }
        AnimationEvaluationOutput output;
        PassesPrepareEvaluation(animator, job, *mask, input, output);
        handle.output = &output;
        const bool tookPart = PassesEvaluateOutputs(job, input, handle, firstPass, temporary);
        // The output is a local of this function, so the handle must not keep pointing at it; the
        // caller reads only the IK answers afterwards.
        handle.output = nullptr;
        PassesReleaseMask(set.output, 0, mask, temporary);
        return tookPart;
    }

    void PassesPass1Job(void* userData, unsigned index)
    {
        PassesJob& job = static_cast<PassesJobBatch*>(userData)->At(index);
        Animator& animator = *job.animator;
        if (!PassesCanEvaluate(animator))
            return;
        AvatarBindSet& set = animator.avatarBindSet;
        // Resetting first means that nothing from the previous update remains when the root motion
        // step below is skipped.
        animator.rootMotion.Reset();
        // False while the pass runs, then set from its answer: true means that no playable of
        // positive weight took part. PassesApplyRootMotion reads it later on the main thread.
        set.dataSet->rootHeld = false;
        AnimationOutputHandle handle;
        set.dataSet->rootHeld = !PassesEvaluatePass(job, true, handle);
        if (animator.bindingContext.MotionOrHuman() && set.output->motion != nullptr)
            PassesComputeRootMotion(animator);
        // The clips' event windows are gathered whether or not root motion was evaluated.
        if ((animator.flags & kAnimatorFiringEvents) == 0)
            for (const PassesPlayableEntry& entry : job.playables)
                if (AnimationPlayable* playable = AnimationPlayable::Cast(entry.playable.Resolve()))
                    playable->CollectAnimationEvents(animator.animationEvents, 1.0f);
    }

    void PassesPass2Job(void* userData, unsigned index)
    {
        PassesJob& job = static_cast<PassesJobBatch*>(userData)->At(index);
        Animator& animator = *job.animator;
        if (!PassesCanEvaluate(animator))
            return;
        AnimationOutputHandle handle;
        (void)PassesEvaluatePass(job, false, handle);
        // The answers move to the data set because the handle ends with this job; PassesSecondPass
        // and PassesLayerWantsIK read ikFlag there on the main thread.
        if (animator.bindingContext.humanEvaluated)
        {
            animator.avatarBindSet.dataSet->ikOnFeet = handle.ikOnFeet;
            animator.avatarBindSet.dataSet->ikFlag = handle.ikFlag;
        }
    }

    bool PassesAllOutputsFeedSingleLayerControllers(const Animator& animator)
    {
        // Differing counts mean that some output is fed by something other than a controller
        // playable, or shares one, so two outputs with one controller answer false at once. Null
        // entries do not change the answer.
        if (animator.controllerPlayables.size() != animator.boundOutputs.size())
            return false;
        for (AnimatorControllerPlayable* playable : animator.controllerPlayables)
            if (playable != nullptr && playable->GetLayerCount() > 1)
                return false;
        return true;
    }

    void PassesRetargetJob(void* userData, unsigned index)
    {
        PassesJob& job = static_cast<PassesJobBatch*>(userData)->At(index);
        Animator& animator = *job.animator;
        if (!PassesCanEvaluate(animator))
            return;
        AvatarBindSet& set = animator.avatarBindSet;
        const bool poseIsFinal = set.dataSet->ikPass || PassesAllOutputsFeedSingleLayerControllers(animator);
        RetargetHumanPose(*set.avatarConstant, *set.dataSet, *set.output, *set.memory, *set.workspace, poseIsFinal);
    }

    void PassesIKJob(void* userData, unsigned index)
    {
        PassesJob& job = static_cast<PassesJobBatch*>(userData)->At(index);
        Animator& animator = *job.animator;
        if (!PassesCanEvaluate(animator))
            return;
        AvatarBindSet& set = animator.avatarBindSet;
        AvatarWorkspace& workspace = *set.workspace;
        // The request is raised at collection and then set for each layer, so a human Animator
        // stays in the IK list but does no work in rounds that do not want it.
        if (!workspace.ikRequested)
            return;
        SolveHumanIK(*set.avatarConstant, *set.dataSet, *set.output, *set.memory, workspace, workspace.ikGoalsActive);
        if (set.output->skeletonPose != nullptr && workspace.humanLocal != nullptr && workspace.humanGlobal != nullptr && workspace.humanScratch != nullptr)
            WriteHumanSkeletonToAvatarPose(*set.avatarConstant, *set.output->skeletonPose, set.memory->m_AvatarX, *workspace.humanLocal, *workspace.humanGlobal,
                                           *workspace.humanScratch);
    }

    // ---- Write-back ----

    void PassesSetLocalPose(Transform& transform, const xform& x, uint64_t changeMask)
    {
        // These setters send no notification; PassesEndOfPass queues the Animator's hierarchy
        // later on the main thread.
        transform.SetLocalPositionWithoutNotification(PassesToVector(x.t), changeMask);
        transform.SetLocalRotationWithoutNotification(PassesToQuaternion(PassesNormalizeOrIdentity(x.q)), changeMask);
        transform.SetLocalScaleWithoutNotification(PassesToVector(x.s), changeMask);
    }

    // Without a Transform hierarchy the pose lives in the avatar output; only the exposed Transforms
    // (children of the root) receive their nodes' pose relative to the root.
    void PassesWriteOptimizedHierarchy(Animator& animator, const PassesJob& job)
    {
        AvatarBindSet& set = animator.avatarBindSet;
        const AvatarConstant& constant = *set.avatarConstant;
        const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
        SkeletonPose* pose = set.output->skeletonPose;
        // The avatar's default pose is preferred, and its skeleton pose stands in when there is
        // none.
        const SkeletonPose* defaults = constant.m_DefaultPose.Get() != nullptr ? constant.m_DefaultPose.Get() : constant.m_AvatarSkeletonPose.Get();
        const ValueBinding* values = animator.evaluationSet.bindings->valueBinding;
        // The pose and the node indices must cover the skeleton's whole node count, and a count of
        // at least 1 is what makes node 0 valid below.
        if (skeleton == nullptr || skeleton->m_Count == 0 || pose == nullptr || pose->m_Count < skeleton->m_Count || defaults == nullptr ||
            values == nullptr || values->nodeValueIndices == nullptr || values->nodeCount < skeleton->m_Count)
            return;
        const bool human = constant.IsHuman();
        ValueArrayToSkeletonPose(*skeleton, *defaults, *set.output->values, values->nodeValueIndices, *pose,
                                 human ? constant.m_HumanSkeletonReverseIndexArray.Get() : nullptr, 0);
        // For a non-human avatar node 0 takes the Animator's global pose, so that PoseToGlobal
        // carries it down to all the other nodes.
        if (!human)
            pose->m_X[0] = set.memory->m_AvatarX;
        memory::JorvaneAllocator temporary(kMemTempJobAlloc);
        SkeletonPose* global = NewSkeletonPose(skeleton->m_Count, temporary);
        if (global == nullptr)
            return;
        PoseToGlobal(*skeleton, *pose, *global);
        if (set.output->matrixPose != nullptr)
            PoseToMatrices(*global, *set.output->matrixPose);
        if (const SkeletonBinding* bindings = set.skeletonBindings)
            for (uint32_t i = 0; i < bindings->exposedCount; ++i)
            {
                const ExposedTransform& exposed = bindings->exposedTransforms[i];
                // A node index that is negative or past the skeleton's end leaves the exposed
                // Transform as it was.
                if (exposed.transform == nullptr || exposed.nodeIndex < 0 || uint32_t(exposed.nodeIndex) >= skeleton->m_Count)
                    continue;
                // With no rotation or scale, a root at x = 10 and a node at x = 12 give the
                // exposed Transform a local x of 2.
                PassesSetLocalPose(*exposed.transform, xformInvMul(global->m_X[0], global->m_X[exposed.nodeIndex]), job.changeMask);
            }
        // The pose and its elements are two blocks.
        temporary.Deallocate(global->m_X.Get());
        temporary.Deallocate(global);
        // Set only when the pose is complete; PassesFirstPass takes it down again for the
        // Animators it collects.
        set.memory->m_SkeletonPoseOutputReady = true;
    }

    void PassesWriteBackAnimator(const PassesJob& job)
    {
        Animator& animator = *job.animator;
        if (!PassesCanEvaluate(animator))
            return;
        AvatarBindSet& set = animator.avatarBindSet;
        if (!set.workspace->writeNeeded)
            return;
        // Lowered on the first write, so that a later round over the same job does not write
        // again. PassesSecondPass relies on this when it writes the human jobs first and then goes
        // over all jobs.
        set.workspace->writeNeeded = false;
        if (animator.GetHasTransformHierarchy())
        {
            if (set.avatarConstant->IsHuman() && set.skeletonBindings != nullptr && set.output->skeletonPose != nullptr)
                WriteSkeletonPose(*set.skeletonBindings, *set.output->skeletonPose, 1, job.changeMask);
            WriteTransformBindings(*animator.evaluationSet.bindings, *set.output->values, PassesTransformOf(animator), job.changeMask);
        }
        else
            PassesWriteOptimizedHierarchy(animator, job);
    }

    void PassesWriteBackGroupJob(void* userData, unsigned index)
    {
        // The order list already holds indices into the whole job list, even when it was made from
        // a selection, so the job is fetched directly and not through At.
        PassesJobBatch& batch = *static_cast<PassesJobBatch*>(userData);
        const PassesWriteGroups& groups = *batch.groups;
        for (size_t i = groups.starts[index]; i < groups.starts[index + 1]; ++i)
            PassesWriteBackAnimator((*batch.jobs)[groups.order[i]]);
    }

    // The jobs of the selection (all jobs without one) grouped by their Transform hierarchy.
    PassesWriteGroups PassesGroupByHierarchy(const std::deque<PassesJob>& jobs, const std::vector<size_t>* selection)
    {
        PassesWriteGroups groups;
        const size_t count = selection != nullptr ? selection->size() : jobs.size();
        for (size_t i = 0; i < count; ++i)
            groups.order.push_back(selection != nullptr ? (*selection)[i] : i);
        // With jobs 0 and 2 on one hierarchy and job 1 on another at a higher address, order
        // becomes 0, 2, 1 and starts becomes 0, 2, 3. The stable sort keeps the collection order
        // within a hierarchy; the order between hierarchies is just that of their addresses.
        std::stable_sort(groups.order.begin(), groups.order.end(), [&](size_t a, size_t b) {
            return reinterpret_cast<uintptr_t>(jobs[a].access.hierarchy) < reinterpret_cast<uintptr_t>(jobs[b].access.hierarchy);
        });
        for (size_t i = 0; i < groups.order.size(); ++i)
            if (i == 0 || jobs[groups.order[i]].access.hierarchy != jobs[groups.order[i - 1]].access.hierarchy)
                groups.starts.push_back(i);
        // Without any jobs starts holds a single 0, so PassesWriteBack counts 0 groups and runs
        // nothing.
        groups.starts.push_back(groups.order.size());
        return groups;
    }

    void PassesWriteBack(std::deque<PassesJob>& jobs, const PassesWriteGroups& groups)
    {
        PassesJobBatch batch;
        batch.jobs = &jobs;
        batch.groups = &groups;
        PassesRunForEach(&PassesWriteBackGroupJob, batch, groups.starts.size() - 1);
    }

    // ---- Main-thread steps ----

    void PassesFireAnimationEvents(Animator& animator)
    {
        // An event handler may bring on another update of the same Animator; the flag turns that
        // nested call away. PassesPass1Job tests the same flag and gathers nothing meanwhile, so
        // the list is not extended during the walk.
        if ((animator.flags & kAnimatorFiringEvents) != 0)
            return;
        animator.flags |= kAnimatorFiringEvents;
        for (size_t i = 0; i < animator.animationEvents.size(); ++i)
        {
            // A handler may have torn the Animator down. The remaining events are then dropped,
            // and the list is still cleared and the flag lowered below.
            if (!animator.IsInitialized())
                break;
            // Worked on as a copy, so that the window handed to the clip never points into the
            // list while handlers run.
            const AnimationEventRange range = animator.animationEvents[i];
            // The clip is found by its id, so one that has gone since the window was gathered is
            // skipped.
            AnimationClip* clip = dynamic_engine_cast<AnimationClip>(FindRegisteredObject(range.clipID));
            if (!range.fire || clip == nullptr)
                continue;
            AnimatorStateInfoRecord stateInfo = range.stateInfo;
            AnimatorClipInfo clipInfo;
            clipInfo.clipInstanceID = range.clipID;
            clipInfo.weight = range.weight;
            AnimationEventWindow window;
            window.clip = clip;
            window.currentTime = range.end;
            window.previousTime = range.start;
            window.stateInformation = &stateInfo;
            window.clipInformation = &clipInfo;
            window.speed = range.speed;
            clip->FireEventsInWindow(window, &animator);
        }
        animator.animationEvents.clear();
        animator.flags &= ~uint32_t(kAnimatorFiringEvents);
    }

    // Sends the state messages of `bits` one message at a time; false once the walk must stop.
    bool PassesSendStateBits(Animator& animator, const AnimatorControllerPlayable& playable, HPlayable handle, int layer, int slot, uint32_t bits,
                             bool& handled)
    {
        AnimatorStateInfo info;
        // A slot without state information has nothing to send and the walk goes on; false is kept
        // for an Animator or playable that is gone.
        if (!playable.GetAnimatorStateInfo(layer, slot, info))
            return true;
        StateMachineMessageContext context = playable.GetMessageContext();
        context.owner = &animator;
        // Messages go out from the lowest bit up, and kStateMessageNone marks the end of the bits.
        for (uint32_t bit = 1; bit < kStateMessageNone; bit <<= 1)
        {
            if ((bits & bit) == 0)
                continue;
            if (SendStateMessage(context, info, layer, bit))
                handled = true;
            // Each message can run code that ends the Animator or the playable, so both are
            // checked before the loop uses them again.
            if (!animator.IsInitialized() || !handle.IsValid())
                return false;
        }
        return true;
    }

    bool PassesDispatchStateMessages(Animator& animator, uint32_t mask)
    {
        if (!animator.hasStateMachineBehaviours)
            return false;
        // Handles are gathered before anything is sent, because a message may destroy a later
        // playable or change the Animator's own list during the walk.
        dynamic_array<HPlayable> handles(kMemTempAlloc);
        for (AnimatorControllerPlayable* playable : animator.controllerPlayables)
            if (playable != nullptr)
                handles.push_back(playable->GetHandle());
        bool handled = false;
        for (const HPlayable& handle : handles)
        {
            AnimatorControllerPlayable* playable = dynamic_cast<AnimatorControllerPlayable*>(handle.Resolve());
            if (playable == nullptr || playable->GetController() == nullptr || !playable->IsValid())
                continue;
            const ControllerConstant* constant = playable->GetControllerConstant();
            const ControllerMemory* memory = playable->GetControllerMemory();
            if (constant == nullptr || memory == nullptr || memory->m_FirstEval == 0)
                continue;
            // Messages go out machine by machine, and each layer that names the machine gets its
            // own. With layers 0 and 2 on machine 0 and layer 1 on machine 1, the order is 0, 2,
            // 1.
            for (uint32_t machine = 0; machine < constant->m_StateMachineCount; ++machine)
            {
                for (uint32_t layer = 0; layer < constant->m_LayerCount; ++layer)
                {
                    // Fetched again for each layer, since the messages of the layer before may
                    // have changed it.
                    const jorvane::StateMachineOutput* output = playable->GetStateMachineOutput(int(machine));
                    if (output == nullptr || constant->m_LayerArray[layer]->m_StateMachineIndex != machine)
                        continue;
                    const int l = int(layer);
                    // Copies: a message may change the machine's output.
                    const uint32_t current = output->currentMessages & mask;
                    const uint32_t interrupted = output->interruptedMessages & mask;
                    const uint32_t next = output->nextMessages & mask;
                    // A completed transition shifts the slots: the state that was current is now
                    // found in the exit slot, and the one that was next in the current slot.
                    // Without this shift the messages would carry the wrong state's information.
                    const bool completed = output->transitionCompleted;
                    if (current != 0 &&
                        !PassesSendStateBits(animator, *playable, handle, l, completed ? kAnimatorExitState : kAnimatorCurrentState, current, handled))
                        return handled;
                    if (interrupted != 0 && !PassesSendStateBits(animator, *playable, handle, l, kAnimatorInterruptedState, interrupted, handled))
                        return handled;
                    if (next != 0 &&
                        !PassesSendStateBits(animator, *playable, handle, l, completed ? kAnimatorCurrentState : kAnimatorNextState, next, handled))
                        return handled;
                    if (!animator.IsInitialized() || !handle.IsValid())
                        return handled;
                }
            }
        }
        return handled;
    }

    bool PassesImplements(Animator& animator, const MessageDescriptor& message)
    {
        GameObject* gameObject = animator.GetGameObjectPtr();
        // The index is a bit position in a 32-bit set: index 3 tests the value 8. An index outside
        // 0 to 31 counts as not implemented, because shifting by it would be undefined.
        return gameObject != nullptr && message.index >= 0 && message.index < 32 && (gameObject->GetSupportedMessages() & (1u << message.index)) != 0;
    }

    void PassesApplyBuiltinRootMotion(Animator& animator)
    {
        if ((animator.flags & kAnimatorApplyingRootMotion) == 0 || !animator.IsInitialized())
            return;
        AvatarBindSet& set = animator.avatarBindSet;
        const xform avatarX = set.memory->m_AvatarX;
        RootMotionData data;
        data.deltaPosition = animator.rootMotion.deltaPosition;
        data.targetRotation = PassesToQuaternion(PassesNormalizeOrIdentity(avatarX.q));
        data.gravityWeight = set.output->motion != nullptr ? set.output->motion->gravityWeight : 0.0f;
        data.handled = false;
        MessageData message;
        message.SetData<RootMotionData*>(&data, TYPEOF_BUILTIN(RootMotionData));
        // The receiver gets a pointer to the local data, valid only during the send. Setting
        // handled there stops the Transform write below.
        animator.SendEngineMessage(kOnAnimatorMoveBuiltinMessage, message);
        if (data.handled || (PassesIsZero(animator.rootMotion.velocity) && PassesIsZero(animator.rootMotion.angularVelocity)))
            return;
        Transform* transform = PassesTransformOf(animator);
        if (transform == nullptr)
            return;
        // The accumulated pose is global but the setters take local values, so under a parent both
        // parts are converted first; without one they are used as they are.
        Vector3f position = PassesToVector(avatarX.t);
        Quaternionf rotation = PassesToQuaternion(PassesNormalizeOrIdentity(avatarX.q));
        if (Transform* parent = transform->GetParent())
            InverseTransformPositionAndRotationRecursive(parent->GetTransformAccess(), position, rotation);
        const Vector3f oldPosition = transform->GetLocalPosition();
        const Quaternionf oldRotation = transform->GetLocalRotation();
        const bool moved = !(oldPosition == position);
        const bool turned = !(oldRotation.x == rotation.x && oldRotation.y == rotation.y && oldRotation.z == rotation.z && oldRotation.w == rotation.w);
        // An object whose pose is exactly unchanged is neither written nor queued, and otherwise
        // only the part that differs is set.
        if (!moved && !turned)
            return;
        const uint64_t extra = PassesPhysicsChangeMask(animator);
        if (moved)
            transform->SetLocalPositionWithoutNotification(position, extra);
        if (turned)
            transform->SetLocalRotationWithoutNotification(rotation, extra);
        QueueHierarchyOf(*transform);
    }

    void PassesApplyRootMotion(Animator& animator)
    {
        // The flag stays up through the callbacks and the write, and PassesApplyBuiltinRootMotion
        // refuses to run without it. Each way out of this function must lower it.
        animator.flags |= kAnimatorApplyingRootMotion;
        bool scriptMoved = false;
        if (PassesImplements(animator, kOnAnimatorMoveMessage))
        {
            animator.SendEngineMessage(kOnAnimatorMoveMessage);
            // Having the message is enough to count as moved, whatever the script did with it, so
            // the built-in motion stays off.
            scriptMoved = true;
        }
        const bool behaviourMoved = PassesDispatchStateMessages(animator, kStateMessageMove);
        // Fetched after the callbacks, which may have removed the object or uninitialised the
        // Animator.
        Transform* transform = PassesTransformOf(animator);
        if (!animator.IsInitialized() || transform == nullptr)
        {
            animator.flags &= ~uint32_t(kAnimatorApplyingRootMotion);
            return;
        }
        AvatarBindSet& set = animator.avatarBindSet;
        const AnimatorGenericBindings& bindings = *animator.evaluationSet.bindings;
        const bool animatePhysics = animator.GetUpdateMode() == kAnimatorUpdateAnimatePhysics;
        const bool rootCurves = animator.evaluationSet.clipBindings != nullptr && animator.evaluationSet.clipBindings->animationSet != nullptr &&
                                animator.evaluationSet.clipBindings->animationSet->hasRootMotion;
        bool written = false;
        // A held root is written from the motion's own pose, or from m_AvatarX when there is no
        // motion. Otherwise built-in motion applies only if it is switched on and neither a script
        // nor a behaviour has taken over the move.
        if (set.dataSet->rootHeld && ((set.output->motion != nullptr && rootCurves) || animator.bindingContext.humanEvaluated))
        {
            const xform& root = set.output->motion != nullptr ? set.output->motion->motionX : set.memory->m_AvatarX;
            WriteRootMotion(bindings, *set.output->values, root.t, root.q, *transform, PassesPhysicsChangeMask(animator));
            QueueHierarchyOf(*transform);
            written = true;
        }
        else if (!scriptMoved && !behaviourMoved && animator.GetApplyRootMotion())
            PassesApplyBuiltinRootMotion(animator);
        // Initialisation is asked again because the built-in motion sends a message of its own. A
        // root already written above is not written twice.
        if (!written && animator.IsInitialized() && HasRootTransformBindings(*animator.evaluationSet.bindings, animator.GetApplyRootMotion()))
            WriteRootTransform(*animator.evaluationSet.bindings, *set.output->values, *transform, animator.GetApplyRootMotion(), animatePhysics);
        animator.flags &= ~uint32_t(kAnimatorApplyingRootMotion);
    }

    void PassesOnAnimatorIKLayer(Animator& animator, int layer)
    {
        if (PassesImplements(animator, kOnAnimatorIKMessage))
        {
            MessageData data;
            data.SetData<int>(layer, TYPEOF_BUILTIN(int));
            animator.SendEngineMessage(kOnAnimatorIKMessage, data);
        }
        (void)PassesDispatchStateMessages(animator, kStateMessageIK);
    }

    void PassesEndOfPass(Animator& animator, float graphDelta)
    {
        GameObject* gameObject = animator.GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            return;
        animator.flags |= kAnimatorWritingBack;
        if (PassesCanEvaluate(animator))
        {
            const AnimatorGenericBindings& bindings = *animator.evaluationSet.bindings;
            const ValueArray& values = *animator.avatarBindSet.output->values;
            // Float, reference and discrete values are written here on the main thread. The jobs
            // have already written the Transforms, so those only need their hierarchy queued.
            WriteFloatBindings(bindings, values);
            WritePPtrBindings(bindings, values);
            WriteDiscreteBindings(bindings, values);
            if (Transform* transform = PassesTransformOf(animator))
                QueueHierarchyOf(*transform);
            // A graph evaluated with a step of 0 keeps the mark, so the Animator still counts as
            // not yet evaluated when time first advances.
            if (graphDelta != 0.0f)
                animator.avatarBindSet.memory->m_FirstEval = false;
        }
        animator.flags &= ~uint32_t(kAnimatorWritingBack);
    }

    // ---- Job lists ----

    PassesJob* PassesFindJob(std::deque<PassesJob>& jobs, const Animator* animator)
    {
        for (PassesJob& job : jobs)
            if (job.animator == animator)
                return &job;
        return nullptr;
    }

    void PassesCollectJobs(PlayableOutput* const* outputs, int count, std::deque<PassesJob>& jobs, std::vector<size_t>& ikJobs, bool pass1, bool forced)
    {
        for (int i = 0; i < count; ++i)
        {
            PlayableOutput* output = outputs[i];
            // The kind is tested before the static cast to AnimationPlayableOutput, which checks
            // nothing itself.
            if (output == nullptr || output->GetPlayableKind() != kPlayableKindAnimation)
                continue;
            Animator* animator = static_cast<AnimationPlayableOutput*>(output)->GetTarget();
            Playable* source = output->GetSourcePlayable();
            if (animator == nullptr || source == nullptr || (!animator->GetEnabled() && !forced))
                continue;
            // Comes before the reads of avatarBindSet and boundOutputs below, so that they see an
            // initialised Animator.
            if (!animator->EnsureInitialized())
                continue;
            const AvatarMemory* memory = animator->avatarBindSet.memory;
            // The first pass skips an unseen Animator only when it is culled completely and past
            // its first evaluation; the second skips any unseen one. Under the other culling modes
            // an Animator out of sight therefore still moves its root and fires events, but gets
            // no pose.
            if (pass1 ? (!animator->visible && animator->GetCullingMode() == kAnimatorCullCompletely && !(memory != nullptr && memory->m_FirstEval))
                      : !animator->visible)
                continue;
            AnimationPlayable* playable = Animator::FindAnimationPlayable(source, std::max(output->GetSourceOutputPort(), 0));
            if (playable == nullptr)
                continue;
            PassesPlayableEntry entry;
            entry.weight = output->GetWeight();
            entry.playable = playable->GetHandle();
            // Outputs that feed one Animator must share a job, because two jobs would write its
            // single avatar output at the same time. With fewer than two bound outputs no twin can
            // exist and the search is saved.
            if (animator->boundOutputs.size() >= 2)
                if (PassesJob* existing = PassesFindJob(jobs, animator))
                {
                    existing->playables.push_back(entry);
                    continue;
                }
            Transform* transform = PassesTransformOf(*animator);
            if (transform == nullptr)
                continue;
            PassesJob& job = jobs.emplace_back();
            job.access = transform->GetTransformAccess();
            job.changeMask = PassesPhysicsChangeMask(*animator);
            job.animator = animator;
            job.playables.push_back(entry);
            if (!pass1)
            {
                const Avatar* avatar = animator->GetAvatar();
                if (avatar != nullptr && avatar->IsHuman() && animator->avatarBindSet.workspace != nullptr)
                {
                    // The job was just appended, so its index is the size minus 1. Further outputs
                    // of the same Animator took the continue above, so it is listed for IK once.
                    ikJobs.push_back(jobs.size() - 1);
                    // Both are raised for the solve that precedes the layer rounds;
                    // PassesSecondPass sets them anew in each round.
                    animator->avatarBindSet.workspace->ikGoalsActive = true;
                    animator->avatarBindSet.workspace->ikRequested = true;
                }
            }
        }
    }

    void PassesRunJobs(JobForEachFunc* function, std::deque<PassesJob>& jobs, const std::vector<size_t>* selection)
    {
        PassesJobBatch batch;
        batch.jobs = &jobs;
        batch.selection = selection;
        PassesRunForEach(function, batch, selection != nullptr ? selection->size() : jobs.size());
    }

    void PassesFirstPass(PlayableOutput* const* outputs, int count, bool forced, float graphDelta)
    {
        // An output without a source makes no job, and collection skips it before initialising, so
        // its Animator is initialised here.
        for (int i = 0; i < count; ++i)
            if (outputs[i] != nullptr && outputs[i]->GetPlayableKind() == kPlayableKindAnimation && outputs[i]->GetSourcePlayable() == nullptr)
                if (Animator* animator = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget())
                    (void)animator->EnsureInitialized();
        std::deque<PassesJob> jobs;
        std::vector<size_t> ikJobs;
        PassesCollectJobs(outputs, count, jobs, ikJobs, true, forced);
        const bool worldPlaying = PassesIsWorldPlaying();
        const float unscaledDelta = PassesUnscaledDelta();
        for (PassesJob& job : jobs)
        {
            Animator& animator = *job.animator;
            // Work still running behind this fence has to end before the jobs below change the
            // Animator's evaluation data.
            SyncFence(animator.skinningFence);
            AvatarBindSet& set = animator.avatarBindSet;
            if (set.dataSet != nullptr)
            {
                // The unscaled step applies only in unscaled mode while the world plays; in every
                // other case the Animator follows the graph's own step.
                set.dataSet->deltaTime = animator.GetUpdateMode() == kAnimatorUpdateUnscaledTime && worldPlaying ? unscaledDelta : graphDelta;
                set.dataSet->linearVelocityBlending = animator.GetLinearVelocityBlending();
            }
            if (set.memory != nullptr)
                set.memory->m_SkeletonPoseOutputReady = false;
        }
        PassesRunJobs(&PassesPass1Job, jobs, nullptr);
        // The callbacks below run while the job list holds plain Animator pointers, and an
        // immediate destruction would leave them dangling.
        PassesNoImmediateDestruction guard;
        // Events and state messages of all jobs come before any root is moved, so what a callback
        // changes on another Animator is in place when that one's root motion is applied.
        for (PassesJob& job : jobs)
            if (job.animator->IsInitialized())
            {
                PassesFireAnimationEvents(*job.animator);
                if (job.animator->IsInitialized())
                    (void)PassesDispatchStateMessages(*job.animator, kStateMessageEnter | kStateMessageExit | kStateMessageUpdate);
            }
        for (PassesJob& job : jobs)
        {
            Animator& animator = *job.animator;
            // The first evaluation ends only after this update's enter, exit and update messages
            // have gone out.
            for (AnimatorControllerPlayable* playable : animator.controllerPlayables)
                if (playable != nullptr)
                    playable->EndFirstEvaluation();
            if (animator.IsInitialized())
                PassesApplyRootMotion(animator);
            // An unseen Animator is not collected by the second pass, where the mark is usually
            // cleared. Left set, it would keep a completely culled Animator in the first pass for
            // good.
            if (!animator.visible && graphDelta != 0.0f && animator.avatarBindSet.memory != nullptr)
                animator.avatarBindSet.memory->m_FirstEval = false;
        }
    }

    bool PassesLayerWantsIK(const Animator& animator, int layer)
    {
        // One controller whose layer has its IK pass on is enough. Layer 0 also follows ikFlag,
        // which lets playables that are not controllers ask for IK.
        for (AnimatorControllerPlayable* playable : animator.controllerPlayables)
        {
            if (playable == nullptr || !playable->IsValid() || playable->GetLayerCount() <= layer)
                continue;
            const LayerConstant* constant = playable->GetLayerConstant(layer);
            if (constant != nullptr && constant->m_IKPass)
                return true;
        }
        return layer == 0 && animator.avatarBindSet.dataSet != nullptr && animator.avatarBindSet.dataSet->ikFlag;
    }

    void PassesSecondPass(PlayableOutput* const* outputs, int count, bool forced, float graphDelta)
    {
        std::deque<PassesJob> jobs;
        std::vector<size_t> ikJobs;
        PassesCollectJobs(outputs, count, jobs, ikJobs, false, forced);
        // Both groupings are made before anything runs and serve each write-back below: all jobs
        // here, the human ones alone in the next line.
        const PassesWriteGroups groups = PassesGroupByHierarchy(jobs, nullptr);
        const PassesWriteGroups ikGroups = PassesGroupByHierarchy(jobs, &ikJobs);
        PassesRunJobs(&PassesPass2Job, jobs, nullptr);
        int ikPassCount = 0;
        for (PassesJob& job : jobs)
        {
            Animator& animator = *job.animator;
            const AvatarDataSet* dataSet = animator.avatarBindSet.dataSet;
            // There is one IK round per layer, or a single one when ikFlag asks for it without
            // layers. Animators with 3 layers and with none together make 3 rounds. This has to
            // follow the jobs above, which set ikFlag.
            const int passes = animator.maxLayerCount != 0 ? animator.maxLayerCount : (dataSet != nullptr && dataSet->ikFlag ? 1 : 0);
            ikPassCount = std::max(ikPassCount, passes);
            if (animator.avatarBindSet.workspace != nullptr)
                animator.avatarBindSet.workspace->writeNeeded = true;
        }
        if (!ikJobs.empty())
        {
            // Retargeting is finished for all human jobs before the first solve starts, because
            // each run waits for its jobs.
            PassesRunJobs(&PassesRetargetJob, jobs, &ikJobs);
            PassesRunJobs(&PassesIKJob, jobs, &ikJobs);
        }
        // Human poses reach the Transforms before the IK callbacks, so scripts read this update's
        // pose there and not the previous one.
        PassesWriteBack(jobs, ikGroups);
        if (!ikJobs.empty())
        {
            PassesNoImmediateDestruction guard;
            for (int layer = 0; layer < ikPassCount; ++layer)
            {
                // A round first runs the callbacks on the main thread, then solves and writes on
                // the workers, so the callbacks of the next layer see the result of this one.
                for (size_t index : ikJobs)
                {
                    Animator& animator = *jobs[index].animator;
                    const bool ikLayer = PassesLayerWantsIK(animator, layer);
                    if (ikLayer)
                        PassesOnAnimatorIKLayer(animator, layer);
                    if (animator.IsInitialized() && animator.avatarBindSet.workspace != nullptr)
                    {
                        AvatarWorkspace& workspace = *animator.avatarBindSet.workspace;
                        // A layer that does not want IK leaves the request and writeNeeded down,
                        // so both the solve and the write pass over this Animator in that round.
                        workspace.ikGoalsActive = false;
                        workspace.ikRequested = ikLayer;
                        workspace.writeNeeded = ikLayer;
                    }
                }
                PassesRunJobs(&PassesIKJob, jobs, &ikJobs);
                PassesWriteBack(jobs, ikGroups);
            }
        }
        // Reaches the jobs whose writeNeeded is still up, chiefly the non-human ones, as the
        // earlier writes have lowered it for the human ones.
        PassesWriteBack(jobs, groups);
        PassesNoImmediateDestruction guard;
        for (PassesJob& job : jobs)
            PassesEndOfPass(*job.animator, graphDelta);
    }
}

// Runs the root pass alone and never forced, so disabled Animators are left out; its counterpart
// below does the same for the second pass.
void EvaluatePass1(PlayableOutput* const* outputs, int count, int /*row*/) { UpdateAnimators(outputs, count, true, false, false); }

void EvaluatePass2(PlayableOutput* const* outputs, int count, int /*row*/) { UpdateAnimators(outputs, count, false, true, false); }

void UpdateAnimators(PlayableOutput* const* outputs, int count, bool pass1, bool pass2, bool forced)
{
    if (outputs == nullptr || count <= 0)
        return;
    // Read once for both passes, so they agree on whether time advanced even if a callback in the
    // first pass touches the graph.
    const float graphDelta = PassesGraphDelta(outputs, count);
    if (pass1)
        PassesFirstPass(outputs, count, forced, graphDelta);
    if (pass2)
        PassesSecondPass(outputs, count, forced, graphDelta);
}
