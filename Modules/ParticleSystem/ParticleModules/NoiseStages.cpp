// The noise module's stages: the per-step field stage, split into jobs of at most 500 particles
// that the calling thread waits for, and the size stage.
#include "Modules/ParticleSystem/ParticleModules/NoiseModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/NoiseField.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // A multiple of four, so rounding a job's size up to the next multiple of four can't take it
    // past this limit.
    constexpr size_t kNoiseJobParticles = 500;
    // Job tables up to this many jobs stay on the stack.
    constexpr size_t kNoiseStackJobs = 31;
    // Keeps 1 / f finite: a frequency of 0 would make the damping and the remap scale infinite.
    constexpr float kNoiseMinKernelFrequency = 0.000001f;
    constexpr float kNoiseRotationStepScale = 0.008726646f;

    // The first `count` outputs (up to 3) of the four-word xorshift generator seeded with u, each
    // as a value in [0, 1].
    void NoiseRandoms(uint32_t u, float* out, int count)
    {
        // Each state word is derived from the one before. The + 1 keeps the state from being all
        // zero when u is 0, a state in which the generator would put out nothing but zeros.
        uint32_t x = u;
        uint32_t y = 1812433253u * x + 1u;
        uint32_t z = 1812433253u * y + 1u;
        uint32_t w = 1812433253u * z + 1u;
        for (int k = 0; k < count; ++k)
        {
            // One generator step: the oldest word is mixed into the newest and the others move
            // down. The first output doesn't depend on count, so asking for one value gives the
            // same first value as asking for three.
            const uint32_t s = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ s ^ (s >> 8);
            out[k] = ParticleRandomBitsTo01(w);
        }
    }

    // A curve of the stage looked at once per job: a constant needs neither time nor random value.
    struct NoiseJobCurve
    {
        // Holds a reference, so the module has to outlive the job; the scheduling side guarantees
        // this by waiting for all jobs before it returns.
        explicit NoiseJobCurve(const MinMaxCurve& c) : curve(c), constant(c.GetMode() == kMinMaxCurveScalar) {}
        bool IsConstant() const { return constant; }
        float At(float t, float r) const { return constant ? curve.scalar : curve.Evaluate(t, r); }
        float At(float t, uint32_t seed, uint32_t offset) const
        {
            // The per-particle random value is worked out only for a curve that isn't constant.
            return constant ? curve.scalar : curve.Evaluate(t, ParticleRandom01(seed, offset));
        }

        const MinMaxCurve& curve;
        bool constant;
    };

    // What one job needs. All jobs of a call share the module, which they only read, and the
    // store, where each writes just the particles in its own [from, to). The ranges don't overlap,
    // so no locking is needed.
    struct NoiseJobData
    {
        const NoiseModule* module;
        ParticleStore* store;
        size_t from;
        size_t to;
        float offset[3];
        float deltaTimes[4];
    };

    // One job's particles, one at a time; a particle's lane in the step's four lanes counts from the
    // start of the range (every job starts on a group of four of it).
    template<int kDimensions, bool kFractal, bool kSeparate>
    void NoiseUpdateJob(void* userData)
    {
        const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
        const NoiseModule& module = *job.module;
        ParticleStore& store = *job.store;

        const float f = std::max(module.frequency, kNoiseMinKernelFrequency);
        const float invF = 1.0f / f;
        // With damping on, a frequency of 0.5 doubles the strengths and a frequency of 2 halves
        // them.
        const float damp = module.damping ? invF : 1.0f;
        // Moves the sampling point by up to 100 units per axis, so systems with different seeds
        // read different regions of the field.
        const float ox = 100.0f * job.offset[0];
        const float oy = 100.0f * job.offset[1];
        const float oz = 100.0f * job.offset[2];
        const NoiseOctaves octaves = {module.octaves, module.octaveScale, module.octaveMultiplier};
        const float scroll = module.scrollOffset;
        const bool remapOn = module.remapEnabled;
        // With the axes joined, all three entries point at the first remap curve, so the loop
        // below needs no special case.
        const MinMaxCurve* remaps[3] = {&module.remap, kSeparate ? &module.remapY : &module.remap, kSeparate ? &module.remapZ : &module.remap};
        const NoiseJobCurve strengths[3] = {NoiseJobCurve(module.strength), NoiseJobCurve(module.strengthY), NoiseJobCurve(module.strengthZ)};
        // While the axes are joined the y and z strengths are not looked at, so a curve left in
        // them does not cost random values.
        const bool strengthsConstant = strengths[0].IsConstant() && (!kSeparate || (strengths[1].IsConstant() && strengths[2].IsConstant()));
        const NoiseJobCurve position(module.positionAmount);
        const NoiseJobCurve rotation(module.rotationAmount);
        // The scalar decides this in every curve mode; at 0 the rotation amount is not even
        // evaluated.
        const bool rotate = module.rotationAmount.scalar != 0.0f;
        const bool rotate3D = store.has3DRotation;
        const bool accumulate = store.hasNoiseOutputA;
        const bool current = store.hasNoiseOutputB;

        for (size_t i = job.from; i < job.to; ++i)
        {
            // Counting from the job's start gives the same lane as counting from the start of the
            // whole range only because each job starts a multiple of four after it. A job size
            // that isn't such a multiple would hand particles the wrong time step.
            const float dt = job.deltaTimes[(i - job.from) & 3];
            // Ages are scaled by 0.01 for the curves: a stored 50 is read at curve time 0.5.
            const float t = store.ageFraction[i] * 0.01f;
            const uint32_t seed = store.randomSeed[i];
            float strengthRandoms[3] = {0.0f, 0.0f, 0.0f};
            if (!strengthsConstant)
                NoiseRandoms(seed + NoiseModule::kStrengthRandomOffset, strengthRandoms, kSeparate ? 3 : 1);
            float s[3];
            s[0] = strengths[0].At(t, strengthRandoms[0]) * damp;
            if constexpr (kSeparate)
            {
                s[1] = strengths[1].At(t, strengthRandoms[1]) * damp;
                s[2] = strengths[2].At(t, strengthRandoms[2]) * damp;
            }
            else
                s[1] = s[2] = s[0];

            float c[3];
            SampleCurlNoise<kDimensions, kFractal>(store.position[0][i] + ox, store.position[1][i] + oy, store.position[2][i] + oz,
                                                   scroll, f, octaves, c);
            if (remapOn)
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Maps a field value from [-2f, 2f] to [0, 1], clamping what lies outside, and
                    // scales the curve's result back by 2f. With f = 0.5 and a value of 0.5, u is
                    // 0.75; the default line from -1 to 1 gives 0.5 there, times 2f is 0.5 again,
                    // so the default curve changes nothing within the range.
                    const float u = std::min(1.0f, std::max(0.0f, c[axis] * (0.5f * invF) * 0.5f + 0.5f));
                    // The fixed random value of 1 means that the random modes use their upper
                    // curve here, not a blend per particle.
                    c[axis] = remaps[axis]->Evaluate(u, 1.0f) * 2.0f * f;
                }
            const float n[3] = {s[0] * c[0], s[1] * c[1], s[2] * c[2]};

            // The position amount scales only the velocity; the rotation and the recorded outputs
            // below use the noise without it.
            const float a = position.At(t, seed, NoiseModule::kPositionRandomOffset);
            for (int axis = 0; axis < 3; ++axis)
                store.animatedVelocity[axis][i] += a * n[axis];
            if (rotate)
            {
                const float b = rotation.At(t, seed, NoiseModule::kRotationRandomOffset) * (dt * kNoiseRotationStepScale);
                // Without 3D rotation only the z angle is turned.
                for (int axis = rotate3D ? 0 : 2; axis < 3; ++axis)
                    store.rotation[axis][i] += b * n[axis];
            }
            // Integrated over time, unlike the latest output below, which is overwritten on each
            // step and is what UpdateSize reads.
            if (accumulate)
                for (int axis = 0; axis < 3; ++axis)
                    store.noiseOutputA[axis][i] += n[axis] * dt;
            if (current)
                for (int axis = 0; axis < 3; ++axis)
                    store.noiseOutputB[axis][i] = n[axis];
        }
    }

    // Runs the jobs: one on the calling thread, more as one group on the job system's workers,
    // waited for before returning (inline when there is no job system).
    void NoiseRunJobs(JobFunc* kernel, NoiseJobData* jobs, size_t count)
    {
        // A single job gains nothing from being scheduled, so it runs right here.
        if (count == 1 || !IsJobQueueCreated())
        {
            for (size_t k = 0; k < count; ++k)
                kernel(&jobs[k]);
            return;
        }
        // The stack table serves up to 31 jobs, which covers 15500 particles; larger groups take
        // temporary memory.
        JobDescription stackDescriptions[kNoiseStackJobs];
        dynamic_array<JobDescription> heapDescriptions(kMemTempAlloc);
        JobDescription* descriptions = stackDescriptions;
        if (count > kNoiseStackJobs)
        {
            heapDescriptions.resize_uninitialized(count);
            descriptions = heapDescriptions.data();
        }
        for (size_t k = 0; k < count; ++k)
            descriptions[k] = {kernel, &jobs[k]};
        JobFence fence;
        ScheduleDifferentJobs(fence, descriptions, int(count), kJobScheduleNoDefaultDependency);
        // The descriptions and the job data live in this call and its caller, so returning before
        // the jobs have finished would leave the workers reading dead memory.
        SyncFence(fence);
    }

    void NoiseScheduleJobs(JobFunc* kernel, const NoiseModule& module, const PlaybackSettings& settings, ParticleStore& store,
                           size_t from, size_t to, const float deltaTimes[4])
    {
        // The range may reach past the live particles; it is cut to the store's count, and an
        // empty rest schedules nothing.
        const size_t end = std::min(to, store.GetParticleCount());
        if (from >= end)
            return;
        const NoiseJobSplit split = SplitNoiseJobs(end - from);
        float offset[3];
        // Drawn once from the system's seed and copied to every job, so the field is continuous
        // across job borders.
        NoiseRandoms(settings.randomSeed, offset, 3);

        NoiseJobData stackJobs[kNoiseStackJobs];
        dynamic_array<NoiseJobData> heapJobs(kMemTempAlloc);
        NoiseJobData* jobs = stackJobs;
        if (split.count > kNoiseStackJobs)
        {
            // The entries start out uninitialized; the loop below fills in every field of those it
            // hands on.
            heapJobs.resize_uninitialized(split.count);
            jobs = heapJobs.data();
        }
        size_t count = 0;
        for (size_t k = 0; k < split.count; ++k)
        {
            const size_t jobFrom = from + k * split.perJob;
            if (jobFrom >= end)
                break;
            NoiseJobData& job = jobs[count++];
            job.module = &module;
            job.store = &store;
            job.from = jobFrom;
            // The last job takes what is left, which may be fewer particles and not a multiple of
            // four.
            job.to = std::min(end, jobFrom + split.perJob);
            std::copy(offset, offset + 3, job.offset);
            std::copy(deltaTimes, deltaTimes + 4, job.deltaTimes);
        }
        NoiseRunJobs(kernel, jobs, count);
    }

    template<int kDimensions, bool kFractal>
    JobFunc* NoiseKernelByAxes(bool separate)
    {
        // The dimensions, octaves and axes are template arguments, so the choice is made once per
        // update and not for each particle.
        return separate ? &NoiseUpdateJob<kDimensions, kFractal, true> : &NoiseUpdateJob<kDimensions, kFractal, false>;
    }

    template<int kDimensions>
    JobFunc* NoiseKernelByOctaves(int32_t octaves, bool separate)
    {
        // One octave or fewer takes the kernel without the octave sum.
        return octaves < 2 ? NoiseKernelByAxes<kDimensions, false>(separate) : NoiseKernelByAxes<kDimensions, true>(separate);
    }

    // size[i] x max(0, amount x 0.5 x noise + 1) into target[i], per particle of [from, end).
    void NoiseScaleSizes(const NoiseModule& module, const ParticleStore& store, const float* source, const float* noise, float* target,
                         size_t from, size_t end)
    {
        // The source and target may be the same array, when an earlier stage has already written
        // the multiplier; each element is read before it is overwritten.
        const NoiseJobCurve amount(module.sizeAmount);
        for (size_t i = from; i < end; ++i)
        {
            const float a = amount.At(store.ageFraction[i] * 0.01f, store.randomSeed[i], NoiseModule::kSizeRandomOffset);
            // With an amount of 1, a noise of 1 gives a factor of 1.5, while a noise of -3 would
            // give -0.5 and is held at 0, so sizes never change sign.
            target[i] = source[i] * std::max(0.0f, a * 0.5f * noise[i] + 1.0f);
        }
    }
}

NoiseJobSplit SplitNoiseJobs(size_t n)
{
    // Returns early because the job count would be 0 and is divided by below.
    if (n == 0)
        return {0, 0};
    const size_t count = (n + kNoiseJobParticles - 1) / kNoiseJobParticles;
    // Both divisions round up, then the size goes up to a multiple of four. 501 particles make 2
    // jobs: 251 each, rounded to 252, so the jobs take 252 and 249.
    const size_t perJob = ((n + count - 1) / count + 3) & ~size_t(3);
    return {count, perJob};
}

void NoiseModule::AdvanceScroll(const PlaybackSettings& settings, float playbackTime, float dt)
{
    // The upper constant or curve of the random modes.
    const float speed = scrollSpeed.Evaluate(playbackTime / settings.lengthInSec, 1.0f);
    // Summing speed times dt, instead of multiplying the speed by the elapsed time, lets the speed
    // change without making the field jump.
    scrollOffset += dt * speed;
}

// Only reads the module, scroll offset included; the drift is advanced separately by
// AdvanceScroll, which must not run while jobs are in flight.
void NoiseModule::Update(const PlaybackSettings& settings, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]) const
{
    JobFunc* kernel = nullptr;
    switch (quality)
    {
        case 0: kernel = NoiseKernelByOctaves<1>(octaves, separateAxes); break;
        case 1: kernel = NoiseKernelByOctaves<2>(octaves, separateAxes); break;
        case 2: kernel = NoiseKernelByOctaves<3>(octaves, separateAxes); break;
        default:
            ErrorString("Unexpected number of dimensions passed to particle noise");
            return;
    }
    NoiseScheduleJobs(kernel, *this, settings, store, from, to, deltaTimes);
}

bool NoiseModule::UpdateSize(ParticleStore& store, bool sizeAlreadyWritten, size_t from, size_t to) const
{
    // The latest noise output is filled by Update, so that has to run first for the sizes to
    // follow this step's noise.
    if (sizeAmount.scalar == 0.0f || !store.hasNoiseOutputB || !store.hasSizeMultiplier)
        return false;
    const size_t end = std::min(to, store.GetParticleCount());
    // Without 3D size only the first axis is scaled.
    for (int axis = 0; axis < (store.has3DSize ? 3 : 1); ++axis)
    {
        // Starting from the existing multiplier keeps what earlier size stages did; otherwise the
        // base size is the start and old multiplier contents are ignored.
        const float* source = sizeAlreadyWritten ? store.sizeMultiplier[axis].data() : store.size[axis].data();
        NoiseScaleSizes(*this, store, source, store.noiseOutputB[axis].data(), store.sizeMultiplier[axis].data(), from, end);
    }
    return true;
}

void RunNoiseStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
{
    const NoiseModule& noise = context.system->GetModules().noise;
    if (noise.enabled)
        noise.Update(*context.settings, store, from, to, deltaTimes);
}

// Kept apart from the particle stage because the drift belongs to the system and not to a particle
// range. While the module is disabled the offset stands still and later goes on from there.
void AdvanceNoiseScroll(ParticleUpdateContext& context, float dt)
{
    NoiseModule& noise = context.system->GetModules().noise;
    if (noise.enabled)
        noise.AdvanceScroll(*context.settings, context.state->playbackTime, dt);
}
