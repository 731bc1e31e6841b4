// The velocity module's per-step work: the speed modifier, the linear velocity and the orbit with
// its radial push, four particles at a time. Each stage has one loop per evaluation class of its
// curves (constant, two constants, two polynomial curves, one polynomial curve, general curves),
// the orbit one per combination of the classes of its rates, its centre and its push: 125 loops,
// all instantiated in this file and picked from a table once per call.
#include "Modules/ParticleSystem/ParticleModules/VelocityModule.h"

#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Modules/ParticleSystem/Core/ModuleSpace.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    typedef float VelocityV __attribute__((vector_size(16)));
    typedef int32_t VelocityMask __attribute__((vector_size(16)));
    typedef uint32_t VelocityBits __attribute__((vector_size(16)));

    inline VelocityV VelocitySplat(float f) { return VelocityV{f, f, f, f}; }
    inline VelocityV VelocityLoad(const float* p)
    {
        VelocityV v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    inline void VelocityStore(float* p, VelocityV v) { std::memcpy(p, &v, sizeof(v)); }
    // mask ? a : b per lane.
    inline VelocityV VelocitySelect(VelocityMask mask, VelocityV a, VelocityV b)
    {
        return (VelocityV)(((VelocityMask)a & mask) | ((VelocityMask)b & ~mask));
    }
    inline VelocityV VelocityAbs(VelocityV a) { return (VelocityV)((VelocityMask)a & 0x7FFFFFFF); }

    // 1 / d from the vector estimate with two Newton-Raphson steps.
    inline VelocityV VelocityReciprocal(VelocityV d)
    {
#if defined(__SSE2__)
        VelocityV r = (VelocityV)_mm_rcp_ps((__m128)d);
        r = r * (2.0f - d * r);
        return r * (2.0f - d * r);
#else
        return 1.0f / d;
#endif
    }

    // 1 / sqrt(l) from the vector estimate with two Newton-Raphson steps.
    inline VelocityV VelocityReciprocalSqrt(VelocityV l)
    {
#if defined(__SSE2__)
        VelocityV r = (VelocityV)_mm_rsqrt_ps((__m128)l);
        const VelocityV half = l * 0.5f;
        r = r * (1.5f - half * r * r);
        return r * (1.5f - half * r * r);
#else
        VelocityV r;
        for (int k = 0; k < 4; ++k)
            r[k] = 1.0f / __builtin_sqrtf(l[k]);
        return r;
#endif
    }

    // cos(2π p) by the odd polynomial on s = 0.25 - |p - n|, n the integer nearest to p.
    inline VelocityV VelocityCosTurns(VelocityV p)
    {
        const VelocityV sign = (VelocityV)((VelocityMask)p & int32_t(0x80000000u));
        const VelocityV k = (VelocityV)((VelocityMask)VelocitySplat(8388608.0f) | (VelocityMask)sign);
        const VelocityV n = (p + k) - k;
        const VelocityV s = 0.25f - VelocityAbs(p - n);
        const VelocityV q = s * s;
        const VelocityV q2 = q * q;
        const float c1 = std::bit_cast<float>(0x40C90FDAu);
        const float c3 = std::bit_cast<float>(0xC2255DDCu);
        const float c5 = std::bit_cast<float>(0x42A33422u);
        const float c7 = std::bit_cast<float>(0xC2992322u);
        const float c9 = std::bit_cast<float>(0x421EA0CDu);
        return s * (((q * c3 + c1) + q2 * (q * c7 + c5)) + (q2 * q2) * c9);
    }

    // ---- random streams --------------------------------------------------------------------------

    // The first `count` draws (1 to 3) of each lane's stream: the xorshift generator seeded from
    // seed + offset, each draw's low 23 bits times the float just above 2^-23.
    template<int count>
    inline void VelocityDraws(const uint32_t* seeds, uint32_t offset, VelocityV out[count])
    {
        VelocityBits x;
        std::memcpy(&x, seeds, sizeof(x));
        x += offset;
        VelocityBits y = x * 1812433253u + 1u;
        VelocityBits z = y * 1812433253u + 1u;
        VelocityBits w = z * 1812433253u + 1u;
        const float unit = std::bit_cast<float>(0x34000001u);
        for (int d = 0; d < count; ++d)
        {
            const VelocityBits s = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ s ^ (s >> 8);
            out[d] = __builtin_convertvector((VelocityMask)(w & 0x7FFFFFu), VelocityV) * unit;
        }
    }

    // ---- evaluation classes ----------------------------------------------------------------------

    // One polynomial form with every coefficient in all four lanes.
    struct VelocityForm
    {
        VelocityV first[4];
        VelocityV second[4];
        VelocityV split;

        void Load(const OptimizedCurve* form)
        {
            for (int c = 0; c < 4; ++c)
            {
                first[c] = VelocitySplat(form != nullptr ? form->segment0[c] : 0.0f);
                second[c] = VelocitySplat(form != nullptr ? form->segment1[c] : 0.0f);
            }
            split = VelocitySplat(form != nullptr ? form->splitTime : 1.0f);
        }

        // The second segment past the split time (strictly), chosen per lane.
        VelocityV Evaluate(VelocityV t) const
        {
            const VelocityMask late = t > split;
            const VelocityV x = VelocitySelect(late, t - split, t);
            const VelocityV a = VelocitySelect(late, second[0], first[0]);
            const VelocityV b = VelocitySelect(late, second[1], first[1]);
            const VelocityV c = VelocitySelect(late, second[2], first[2]);
            const VelocityV d = VelocitySelect(late, second[3], first[3]);
            return d + x * (c + x * (b + x * a));
        }
    };

    // What every class may read of one curve, taken once per call.
    struct VelocityCurveData
    {
        const MinMaxCurve* curve;
        VelocityV scalar;
        VelocityV minScalar;
        VelocityV span;   // scalar - minScalar
        VelocityForm max;
        VelocityForm min; // the max curve's form again for a curve not in two-curves mode
        // The general class's segment caches, the call's own: jobs never share a curve's cache.
        mutable AnimationCurve::Cache maxCache;
        mutable AnimationCurve::Cache minCache;

        void Load(const MinMaxCurve& source)
        {
            curve = &source;
            maxCache.Invalidate();
            minCache.Invalidate();
            scalar = VelocitySplat(source.scalar);
            minScalar = VelocitySplat(source.minScalar);
            span = VelocitySplat(source.scalar - source.minScalar);
            max.Load(source.GetMaxOptimized());
            // A triple in the two-curves class may hold a single-curve axis: it reads its one curve
            // twice, which is its own mode's value.
            min.Load(source.minMaxState == kMinMaxCurveTwoCurves && source.GetMinOptimized() != nullptr ? source.GetMinOptimized()
                                                                                                        : source.GetMaxOptimized());
        }
    };

    float VelocityEvaluateKeys(const AnimationCurve* curve, AnimationCurve::Cache& cache, float t)
    {
        return curve != nullptr ? curve->Evaluate(t, &cache) : 0.0f;
    }

    // The general class's value of one curve for one particle, by the curve's own mode: a triple
    // led by a curve may hold constant axes, which have no keys to evaluate.
    __attribute__((noinline)) float VelocityGeneralValue(const VelocityCurveData& data, float t, float u)
    {
        const MinMaxCurve& curve = *data.curve;
        switch (curve.minMaxState)
        {
            case kMinMaxCurveScalar:
                return curve.scalar;
            case kMinMaxCurveTwoScalars:
                return curve.minScalar + u * (curve.scalar - curve.minScalar);
            case kMinMaxCurveTwoCurves:
            {
                const float hi = VelocityEvaluateKeys(curve.GetMaxCurve(), data.maxCache, t) * curve.scalar;
                const float lo = VelocityEvaluateKeys(curve.GetMinCurve(), data.minCache, t) * curve.scalar;
                return lo + u * (hi - lo);
            }
            default:
                return VelocityEvaluateKeys(curve.GetMaxCurve(), data.maxCache, t) * curve.scalar;
        }
    }

    // Expanded in the loops (VelocityEvaluateTriple), so it needs no Evaluate.
    struct VelocityConstantClass
    {
        static constexpr bool kTime = false;
    };

    struct VelocityTwoConstantsClass
    {
        static constexpr bool kRandom = true;
        static constexpr bool kTime = false;
        static VelocityV Evaluate(const VelocityCurveData& c, VelocityV, VelocityV u) { return c.minScalar + u * c.span; }
    };

    struct VelocityTwoCurvesClass
    {
        static constexpr bool kRandom = true;
        static constexpr bool kTime = true;
        static VelocityV Evaluate(const VelocityCurveData& c, VelocityV t, VelocityV u)
        {
            const VelocityV lo = c.min.Evaluate(t);
            const VelocityV hi = c.max.Evaluate(t);
            return lo + u * (hi - lo);
        }
    };

    struct VelocityCurveClass
    {
        static constexpr bool kRandom = false;
        static constexpr bool kTime = true;
        static VelocityV Evaluate(const VelocityCurveData& c, VelocityV t, VelocityV) { return c.max.Evaluate(t); }
    };

    struct VelocityGeneralClass
    {
        static constexpr bool kRandom = true;
        static constexpr bool kTime = true;
        static VelocityV Evaluate(const VelocityCurveData& c, VelocityV t, VelocityV u)
        {
            VelocityV out;
            for (int k = 0; k < 4; ++k)
                out[k] = VelocityGeneralValue(c, t[k], u[k]);
            return out;
        }
    };

    // In table order.
    using VelocityClasses = std::tuple<VelocityConstantClass, VelocityTwoConstantsClass, VelocityTwoCurvesClass, VelocityCurveClass, VelocityGeneralClass>;
    template<size_t index>
    using VelocityClassAt = std::tuple_element_t<index, VelocityClasses>;
    constexpr int kVelocityClassCount = 5;

    // The class of a curve, or of a triple by its x curve: two constants, constant, two polynomial
    // curves, one polynomial curve, general; the polynomial classes need the optimised flag on
    // every curve of the triple.
    int VelocityClassOf(const MinMaxCurve& lead, bool allOptimized)
    {
        switch (lead.minMaxState)
        {
            case kMinMaxCurveTwoScalars: return 1;
            case kMinMaxCurveScalar: return 0;
            case kMinMaxCurveTwoCurves:
                if (allOptimized)
                    return 2;
                break;
            default:
                break;
        }
        return allOptimized ? 3 : 4;
    }

    int VelocityTripleClassOf(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c)
    {
        return VelocityClassOf(a, a.IsOptimized() && b.IsOptimized() && c.IsOptimized());
    }

    // ---- walking a range in groups of four -------------------------------------------------------

    // The arrays of the four particles of one group.
    struct VelocityGroup
    {
        const float* position[3];
        float* animated[3];
        const uint32_t* seed;
        const float* age;
        float* speed;   // null without per-particle speed modifiers
    };

    struct VelocityScratch
    {
        float position[3][4];
        float animated[3][4];
        uint32_t seed[4];
        float age[4];
        float speed[4];
    };

    // The group of particle i on a copy, for a group that runs past the particles the store holds:
    // its missing lanes repeat particle i.
    __attribute__((noinline)) VelocityGroup VelocityFillScratch(ParticleStore& store, size_t i, VelocityScratch& scratch)
    {
        const size_t lanes = store.GetParticleCount() - i;
        const float* speed = store.hasSpeedModifier ? store.speedModifier.data() : nullptr;
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t source = i + (k < lanes ? k : 0);
            for (int c = 0; c < 3; ++c)
            {
                scratch.position[c][k] = store.position[c][source];
                scratch.animated[c][k] = store.animatedVelocity[c][source];
            }
            scratch.seed[k] = store.randomSeed[source];
            scratch.age[k] = store.ageFraction[source];
            scratch.speed[k] = speed != nullptr ? speed[source] : 1.0f;
        }
        return {{scratch.position[0], scratch.position[1], scratch.position[2]},
                {scratch.animated[0], scratch.animated[1], scratch.animated[2]},
                scratch.seed,
                scratch.age,
                speed != nullptr ? scratch.speed : nullptr};
    }

    // Writes the lanes of a copied group that the store holds back.
    __attribute__((noinline)) void VelocityStoreScratch(ParticleStore& store, size_t i, const VelocityScratch& scratch)
    {
        const size_t lanes = store.GetParticleCount() - i;
        for (size_t k = 0; k < lanes; ++k)
        {
            for (int c = 0; c < 3; ++c)
                store.animatedVelocity[c][i + k] = scratch.animated[c][k];
            if (store.hasSpeedModifier)
                store.speedModifier[i + k] = scratch.speed[k];
        }
    }

    // Runs body on the groups of four from first while below end. A group that runs past the
    // particles the store holds works on a copy, and only the lanes the store holds are written.
    template<class Body>
    void VelocityForEachGroup(ParticleStore& store, size_t first, size_t end, Body&& body)
    {
        const size_t count = store.GetParticleCount();
        float* speed = store.hasSpeedModifier ? store.speedModifier.data() : nullptr;
        for (size_t i = first; i < end && i < count; i += 4)
        {
            const bool whole = i + 4 <= count;
            VelocityScratch scratch;
            const VelocityGroup group =
                whole ? VelocityGroup{{store.position[0].data() + i, store.position[1].data() + i, store.position[2].data() + i},
                                      {store.animatedVelocity[0].data() + i, store.animatedVelocity[1].data() + i, store.animatedVelocity[2].data() + i},
                                      store.randomSeed.data() + i,
                                      store.ageFraction.data() + i,
                                      speed != nullptr ? speed + i : nullptr}
                      : VelocityFillScratch(store, i, scratch);
            body(group);
            if (!whole)
                VelocityStoreScratch(store, i, scratch);
        }
    }

    inline VelocityV VelocityCurveTime(const VelocityGroup& group) { return VelocityLoad(group.age) * std::bit_cast<float>(0x3C23D70Au); }

    // The values of a triple (or of one curve) for a group. Only the constant class is expanded in
    // the loops; the others are one call per group, so that the 125 orbit loops stay small.
    template<class Class>
    __attribute__((noinline)) void VelocityEvaluateTripleCall(const VelocityCurveData* curves, const VelocityGroup& group, VelocityV t,
                                                              uint32_t offset, VelocityV out[3])
    {
        VelocityV u[3] = {VelocityV{}, VelocityV{}, VelocityV{}};
        if constexpr (Class::kRandom)
            VelocityDraws<3>(group.seed, offset, u);
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = Class::Evaluate(curves[axis], t, u[axis]);
    }

    template<class Class>
    __attribute__((noinline)) VelocityV VelocityEvaluateSingleCall(const VelocityCurveData& curve, const VelocityGroup& group, VelocityV t,
                                                                   uint32_t offset)
    {
        VelocityV u[1] = {VelocityV{}};
        if constexpr (Class::kRandom)
            VelocityDraws<1>(group.seed, offset, u);
        return Class::Evaluate(curve, t, u[0]);
    }

    template<class Class>
    inline void VelocityEvaluateTriple(const VelocityCurveData* curves, const VelocityGroup& group, VelocityV t, uint32_t offset, VelocityV out[3])
    {
        if constexpr (std::is_same_v<Class, VelocityConstantClass>)
            for (int axis = 0; axis < 3; ++axis)
                out[axis] = curves[axis].scalar;
        else
            VelocityEvaluateTripleCall<Class>(curves, group, t, offset, out);
    }

    template<class Class>
    inline VelocityV VelocityEvaluateSingle(const VelocityCurveData& curve, const VelocityGroup& group, VelocityV t, uint32_t offset)
    {
        if constexpr (std::is_same_v<Class, VelocityConstantClass>)
            return curve.scalar;
        else
            return VelocityEvaluateSingleCall<Class>(curve, group, t, offset);
    }

    // ---- speed modifier and linear velocity ------------------------------------------------------

    template<class Class>
    void VelocitySpeedModifierKernel(const VelocityCurveData& curve, ParticleStore& store, size_t first, size_t end)
    {
        VelocityForEachGroup(store, first, end, [&](const VelocityGroup& group) {
            const VelocityV t = Class::kTime ? VelocityCurveTime(group) : VelocityV{};
            VelocityStore(group.speed, VelocityEvaluateSingle<Class>(curve, group, t, VelocityModule::kSpeedModifierRandomOffset));
        });
    }

    // animatedVelocity += S (vx, vy, vz) with S given by its columns.
    template<class Class>
    void VelocityLinearKernel(const VelocityCurveData* curves, const ParticleModuleBasis& basis, ParticleStore& store, size_t first, size_t end)
    {
        VelocityV s[3][3];
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                s[column][row] = VelocitySplat(basis.axes[column][row]);
        VelocityForEachGroup(store, first, end, [&](const VelocityGroup& group) {
            const VelocityV t = Class::kTime ? VelocityCurveTime(group) : VelocityV{};
            VelocityV v[3];
            VelocityEvaluateTriple<Class>(curves, group, t, VelocityModule::kLinearRandomOffset, v);
            for (int row = 0; row < 3; ++row)
            {
                const VelocityV add = (v[0] * s[0][row] + v[1] * s[1][row]) + v[2] * s[2][row];
                VelocityStore(group.animated[row], VelocityLoad(group.animated[row]) + add);
            }
        });
    }

    template<template<class> class Kernel, class... Args, size_t... I>
    void VelocityDispatchClass(int index, std::index_sequence<I...>, Args&&... args)
    {
        ((index == int(I) ? Kernel<VelocityClassAt<I>>::Run(args...) : void()), ...);
    }

    template<class Class>
    struct VelocitySpeedModifierRun
    {
        static void Run(const VelocityCurveData& curve, ParticleStore& store, size_t first, size_t end)
        {
            VelocitySpeedModifierKernel<Class>(curve, store, first, end);
        }
    };

    template<class Class>
    struct VelocityLinearRun
    {
        static void Run(const VelocityCurveData* curves, const ParticleModuleBasis& basis, ParticleStore& store, size_t first, size_t end)
        {
            VelocityLinearKernel<Class>(curves, basis, store, first, end);
        }
    };

    // ---- orbit, centre and push ------------------------------------------------------------------

    struct VelocityOrbitalArgs
    {
        VelocityCurveData rates[3];
        VelocityCurveData centre[3];
        VelocityCurveData radial;
        ParticleStore* store;
        size_t first;
        size_t end;
        float output[3][3];     // columns: orbit space to simulation space
        float position[4][3];   // columns, the last the translation: simulation space to orbit space
        float deltaTimes[4];
    };

    // The turn about z, then x, then y by the angles rate × dt, its middle row's last entry kept as
    // sin x (the row adds its negation).
    struct VelocityRotation
    {
        VelocityV m[3][3];
    };

    inline void VelocityBuildRotation(const VelocityV rate[3], VelocityV dt, VelocityRotation& out)
    {
        const float kTurnsPerRadian = std::bit_cast<float>(0x3E22F983u);
        VelocityV c[3];
        VelocityV s[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const VelocityV turns = (rate[axis] * dt) * kTurnsPerRadian;
            c[axis] = VelocityCosTurns(turns);
            s[axis] = VelocityCosTurns(turns - 0.25f);
        }
        const VelocityV& cx = c[0];
        const VelocityV& cy = c[1];
        const VelocityV& cz = c[2];
        const VelocityV& sx = s[0];
        const VelocityV& sy = s[1];
        const VelocityV& sz = s[2];
        out.m[0][0] = cy * cz + sz * (sx * sy);
        out.m[0][1] = sy * (cz * sx) - cy * sz;
        out.m[0][2] = cx * sy;
        out.m[1][0] = cx * sz;
        out.m[1][1] = cx * cz;
        out.m[1][2] = sx;
        out.m[2][0] = sz * (cy * sx) - cz * sy;
        out.m[2][1] = sx * (cy * cz) + sy * sz;
        out.m[2][2] = cx * cy;
    }

    // What every group of one orbit call shares.
    struct VelocityOrbitFrame
    {
        VelocityV dt;
        VelocityV inv;
        VelocityV out[3][3];
        VelocityV pos[4][3];
        bool useModifier;
        const VelocityRotation* fixedTurn; // the turn of constant rates without modifiers, else null
    };

    // The orbit's velocity for one group from its rates, centre and push.
    inline __attribute__((always_inline)) void VelocityOrbitStep(const VelocityOrbitFrame& frame, const VelocityGroup& group, VelocityV rate[3],
                                                                 const VelocityV centre[3], VelocityV push)
    {
        const VelocityV dt = frame.dt;
        VelocityV modifier = VelocitySplat(1.0f);
        if (frame.useModifier)
        {
            modifier = VelocityLoad(group.speed);
            for (int axis = 0; axis < 3; ++axis)
                rate[axis] *= modifier;
            push *= modifier;
        }
        VelocityRotation built;
        if (frame.fixedTurn == nullptr)
            VelocityBuildRotation(rate, dt, built);
        const VelocityV(&m)[3][3] = frame.fixedTurn != nullptr ? frame.fixedTurn->m : built.m;

        // The particle relative to the centre, in the orbit space.
        const VelocityV px = VelocityLoad(group.position[0]);
        const VelocityV py = VelocityLoad(group.position[1]);
        const VelocityV pz = VelocityLoad(group.position[2]);
        VelocityV p[3];
        for (int row = 0; row < 3; ++row)
            p[row] = (((px * frame.pos[0][row] + py * frame.pos[1][row]) + pz * frame.pos[2][row]) + frame.pos[3][row]) - centre[row];

        // Rotated about z, then x, then y.
        VelocityV q[3];
        q[0] = (m[0][0] * p[0] + m[0][1] * p[1]) + m[0][2] * p[2];
        q[1] = (m[1][0] * p[0] + m[1][1] * p[1]) - m[1][2] * p[2];
        q[2] = (m[2][0] * p[0] + m[2][1] * p[1]) + m[2][2] * p[2];

        // Pushed away from the centre, except a particle on it.
        const VelocityV length2 = (q[0] * q[0] + q[1] * q[1]) + q[2] * q[2];
        const VelocityMask away = length2 > std::bit_cast<float>(0x0DA24260u);
        const VelocityV step = VelocitySelect(away, (push * dt) * VelocityReciprocalSqrt(length2), VelocityV{});
        for (VelocityV& axis : q)
            axis = axis + step * axis;

        const VelocityV d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        VelocityV v[3];
        for (int row = 0; row < 3; ++row)
            v[row] = (frame.out[0][row] * d[0] + frame.out[1][row] * d[1]) + frame.out[2][row] * d[2];
        if (frame.useModifier)
        {
            // The integration multiplies by the modifier again; a modifier near 0 moves nothing.
            const VelocityMask usable = VelocityAbs(modifier) > std::bit_cast<float>(0x3089705Fu);
            for (VelocityV& axis : v)
                axis = VelocitySelect(usable, axis / modifier, VelocityV{});
        }
        for (int row = 0; row < 3; ++row)
            VelocityStore(group.animated[row], VelocityLoad(group.animated[row]) + frame.inv * v[row]);
    }

    // The same as one shared call, for the loops whose values already take calls per group.
    __attribute__((noinline)) void VelocityOrbitStepCall(const VelocityOrbitFrame& frame, const VelocityGroup& group, VelocityV rate[3],
                                                         const VelocityV centre[3], VelocityV push)
    {
        VelocityOrbitStep(frame, group, rate, centre, push);
    }

    template<class Rates, class Centre, class Push>
    void VelocityOrbitalKernel(const VelocityOrbitalArgs& args)
    {
        VelocityOrbitFrame frame;
        frame.dt = VelocityLoad(args.deltaTimes);
        // A lane without time moves nothing: its reciprocal is held at 0 rather than unbounded.
        frame.inv = VelocitySelect(frame.dt != 0.0f, VelocityReciprocal(frame.dt), VelocityV{});
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                frame.out[column][row] = VelocitySplat(args.output[column][row]);
            for (int column = 0; column < 4; ++column)
                frame.pos[column][row] = VelocitySplat(args.position[column][row]);
        }
        frame.useModifier = args.store->hasSpeedModifier;
        // Constant rates without modifiers turn every particle alike: the turn is built once.
        VelocityRotation fixedTurn;
        frame.fixedTurn = nullptr;
        if (std::is_same_v<Rates, VelocityConstantClass> && !frame.useModifier)
        {
            const VelocityV rates[3] = {args.rates[0].scalar, args.rates[1].scalar, args.rates[2].scalar};
            VelocityBuildRotation(rates, frame.dt, fixedTurn);
            frame.fixedTurn = &fixedTurn;
        }
        constexpr bool kExpanded = std::is_same_v<Rates, VelocityConstantClass> && std::is_same_v<Centre, VelocityConstantClass> &&
                                   std::is_same_v<Push, VelocityConstantClass>;

        VelocityForEachGroup(*args.store, args.first, args.end, [&](const VelocityGroup& group) {
            const VelocityV t = (Rates::kTime || Centre::kTime || Push::kTime) ? VelocityCurveTime(group) : VelocityV{};
            VelocityV rate[3];
            VelocityV centre[3];
            VelocityEvaluateTriple<Rates>(args.rates, group, t, VelocityModule::kOrbitalRandomOffset, rate);
            VelocityEvaluateTriple<Centre>(args.centre, group, t, VelocityModule::kOffsetRandomOffset, centre);
            const VelocityV push = VelocityEvaluateSingle<Push>(args.radial, group, t, VelocityModule::kRadialRandomOffset);
            if constexpr (kExpanded)
                VelocityOrbitStep(frame, group, rate, centre, push);
            else
                VelocityOrbitStepCall(frame, group, rate, centre, push);
        });
    }

    using VelocityOrbitalFunction = void (*)(const VelocityOrbitalArgs&);

    template<size_t... I>
    constexpr std::array<VelocityOrbitalFunction, sizeof...(I)> VelocityMakeOrbitalTable(std::index_sequence<I...>)
    {
        return {{&VelocityOrbitalKernel<VelocityClassAt<I / 25>, VelocityClassAt<(I / 5) % 5>, VelocityClassAt<I % 5>>...}};
    }

    // Indexed by (rates class × 5 + centre class) × 5 + push class.
    constexpr std::array<VelocityOrbitalFunction, 125> kVelocityOrbitalKernels = VelocityMakeOrbitalTable(std::make_index_sequence<125>());

    void VelocityLoadTriple(VelocityCurveData out[3], const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c)
    {
        out[0].Load(a);
        out[1].Load(b);
        out[2].Load(c);
    }

    inline bool VelocityIsRandomPair(const MinMaxCurve& curve) { return (curve.minMaxState & ~1) == kMinMaxCurveTwoCurves; }

    // ---- closed form -----------------------------------------------------------------------------

    // The integral over normalised time 0 to t of one curve, by its own mode, with the random u.
    float VelocityIntegral(const MinMaxCurve& curve, float t, float u)
    {
        switch (curve.minMaxState)
        {
            case kMinMaxCurveScalar:
                return curve.scalar * t;
            case kMinMaxCurveTwoScalars:
                return (curve.minScalar + u * (curve.scalar - curve.minScalar)) * t;
            default:
                break;
        }
        const bool two = curve.minMaxState == kMinMaxCurveTwoCurves;
        float lo = 0.0f;
        float hi = 0.0f;
        if (curve.IsOptimized())
        {
            OptimizedCurvePair forms;
            forms.Load(curve);
            forms.Integrate();
            hi = forms.max.EvaluateIntegral(t);
            lo = forms.min.EvaluateIntegral(t);
        }
        else
        {
            SegmentedCurvePair pieces;
            pieces.Build(curve);
            pieces.Integrate();
            hi = pieces.max.EvaluateIntegral(t);
            lo = pieces.min.EvaluateIntegral(t);
        }
        return two ? lo + u * (hi - lo) : hi;
    }
}

void VelocityModule::Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t first, size_t end,
                            const float deltaTimes[4]) const
{
    if (y.minMaxState != x.minMaxState || z.minMaxState != x.minMaxState)
    {
        ErrorString("Particle Velocity curves must all be in the same mode");
        return;
    }
    if (first >= end)
        return;
    const bool world = settings.moveWithTransform == 1;
    const auto classes = std::make_index_sequence<kVelocityClassCount>();

    if (store.hasSpeedModifier)
    {
        VelocityCurveData curve;
        curve.Load(speedModifier);
        VelocityDispatchClass<VelocitySpeedModifierRun>(VelocityClassOf(speedModifier, speedModifier.IsOptimized()), classes, curve, store, first,
                                                        end);
    }

    if (x.scalar != 0.0f || y.scalar != 0.0f || z.scalar != 0.0f || VelocityIsRandomPair(x))
    {
        VelocityCurveData curves[3];
        VelocityLoadTriple(curves, x, y, z);
        const ParticleModuleBasis basis = GetModuleToSimulationBasis(world, inWorldSpace, state.simulationMatrix, state.worldToSimulation, state.emitterScale);
        VelocityDispatchClass<VelocityLinearRun>(VelocityTripleClassOf(x, y, z), classes, curves, basis, store, first, end);
    }

    if (orbitalX.scalar != 0.0f || orbitalY.scalar != 0.0f || orbitalZ.scalar != 0.0f || radial.scalar != 0.0f || VelocityIsRandomPair(orbitalX))
    {
        VelocityOrbitalArgs args;
        VelocityLoadTriple(args.rates, orbitalX, orbitalY, orbitalZ);
        VelocityLoadTriple(args.centre, orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ);
        args.radial.Load(radial);
        args.store = &store;
        args.first = first;
        args.end = end;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
            {
                const float identity = column == row ? 1.0f : 0.0f;
                if (column < 3)
                    args.output[column][row] = world ? state.simulationMatrix.Get(row, column) : identity;
                args.position[column][row] = world ? state.worldToSimulation.Get(row, column) : identity;
            }
        std::memcpy(args.deltaTimes, deltaTimes, sizeof(args.deltaTimes));
        const int rates = VelocityTripleClassOf(orbitalX, orbitalY, orbitalZ);
        const int centre = VelocityTripleClassOf(orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ);
        const int push = VelocityClassOf(radial, radial.IsOptimized());
        kVelocityOrbitalKernels[size_t((rates * kVelocityClassCount + centre) * kVelocityClassCount + push)](args);
    }
}

void VelocityModule::UpdateProcedural(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store) const
{
    const bool world = settings.moveWithTransform == 1;
    const ParticleModuleBasis basis = GetModuleToSimulationBasis(world, inWorldSpace, state.simulationMatrix, state.worldToSimulation, state.emitterScale);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const size_t count = store.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float t = store.ageFraction[i] * std::bit_cast<float>(0x3C23D70Au);
        const uint32_t seeds[4] = {store.randomSeed[i], 0u, 0u, 0u};
        VelocityV u[3];
        VelocityDraws<3>(seeds, kLinearRandomOffset, u);
        float v[3];
        float d[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            v[axis] = axes[axis]->Evaluate(t, u[axis][0]);
            d[axis] = VelocityIntegral(*axes[axis], t, u[axis][0]) / store.invStartLifetime[i];
        }
        for (int row = 0; row < 3; ++row)
        {
            store.position[row][i] += (d[0] * basis.axes[0][row] + d[1] * basis.axes[1][row]) + d[2] * basis.axes[2][row];
            store.animatedVelocity[row][i] += (v[0] * basis.axes[0][row] + v[1] * basis.axes[1][row]) + v[2] * basis.axes[2][row];
        }
    }
}
