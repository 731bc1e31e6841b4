// The analytic shapes: sphere, hemisphere, cone, cone volume, box, box shell, box edge, circle, edge,
// donut and rectangle. Each draws four points and directions in shape space per group from the
// module's generator, in a fixed order, and hands them to the finishing step; with a texture the
// group is then tinted at the texture coordinates the shape gives.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"

namespace ShapePrimitives
{
    constexpr float kTinySquared = 1e-30f;

    // Walks the groups of four from first to the store's count; sample(random, ordinal, batch) fills
    // one batch, ordinal being the group's first particle counted from first. The tint is prepared
    // once per call.
    template<class Sampler>
    void EmitGroups(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                    const ShapeFinishSettings& finish, Sampler&& sample)
    {
        RandomX4& random = module.shapeRandom;
        ShapeTextureSampler tint;
        tint.Init(module);
        const size_t end = store.GetParticleCount();
        for (size_t index = first; index < end; index += 4)
        {
            ShapeSampleBatch batch;
            sample(random, index - first, batch);
            ShapeModule::FinishSamples(frame, store, index, batch, random, finish);
            if (!tint.IsEmpty())
                tint.Tint4(store, index, batch.uv[0], batch.uv[1]);
        }
    }

    // Calls emit(std::integral_constant<int32_t, mode>) for the placement's mode.
    template<class Emit>
    void WithMode(int32_t mode, Emit&& emit)
    {
        switch (mode)
        {
            case MultiModeParameter::kModeLoop:
                emit(std::integral_constant<int32_t, MultiModeParameter::kModeLoop>());
                break;
            case MultiModeParameter::kModePingPong:
                emit(std::integral_constant<int32_t, MultiModeParameter::kModePingPong>());
                break;
            case MultiModeParameter::kModeBurstSpread:
                emit(std::integral_constant<int32_t, MultiModeParameter::kModeBurstSpread>());
                break;
            default:
                emit(std::integral_constant<int32_t, MultiModeParameter::kModeRandom>());
                break;
        }
    }

    inline void SetLanes(float out[4], float value)
    {
        for (int k = 0; k < 4; ++k)
            out[k] = value;
    }

    // The inner limit of the volume samples: max(1 − τ, 0.001).
    float InnerLimit(const ShapeModule& module)
    {
        return std::max(1.0f - module.radiusThickness, 0.001f);
    }

    // Sphere (hemisphere: the second draw mapped to the +z half): a point uniform in volume between
    // the inner limit's cube root and the radius; the direction is the point.
    template<bool kHemisphere>
    void EmitSphere(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                    const ShapeFinishSettings& finish)
    {
        const float r = module.radius.value;
        const float t0 = InnerLimit(module);
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t, ShapeSampleBatch& b) {
            float r1[4], r2[4], r3[4], c[4], s[4], ring[4];
            ShapeRandom01x4(random, r1);
            ShapeRandom01x4(random, r2);
            ShapeRandom01x4(random, r3);
            float z[4];
            for (int k = 0; k < 4; ++k)
            {
                z[k] = kHemisphere ? 2.0f * (0.5f * r2[k] + 0.5f) - 1.0f : 2.0f * r2[k] - 1.0f;
                ring[k] = std::max(1.0f - z[k] * z[k], 0.0f);
            }
            ShapeSqrt4(ring, ring);
            ShapeCosSinTurns4(r1, c, s);
            for (int k = 0; k < 4; ++k)
            {
                const float f = r * std::cbrt(t0 * r3[k] + (1.0f - r3[k]));
                b.point[0][k] = f * ring[k] * c[k];
                b.point[1][k] = f * ring[k] * s[k];
                b.point[2][k] = f * z[k];
                for (int a = 0; a < 3; ++a)
                    b.direction[a][k] = b.point[a][k];
                b.uv[0][k] = r1[k];
                b.uv[1][k] = kHemisphere ? 0.5f * r2[k] + 0.5f : r2[k];
            }
        });
    }

    // The cone's and cone volume's texture coordinates: the radius sample before its square root
    // (not the radius fraction) at the arc position, mapped into 0..1.
    inline void ShapeConeUv(const float sample[4], const float c[4], const float s[4], ShapeSampleBatch& b)
    {
        for (int k = 0; k < 4; ++k)
        {
            b.uv[0][k] = sample[k] * c[k] * 0.5f + 0.5f;
            b.uv[1][k] = sample[k] * s[k] * 0.5f + 0.5f;
        }
    }

    // Cone from its base disc: the point on the disc at the arc position, the direction tilted by
    // the angle in proportion to the distance from the centre. Its random direction picks an own
    // disc point, so the finishing step gets none.
    template<int32_t kMode>
    void EmitCone(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                  const ShapeRangePlacement& placement, ShapeFinishSettings finish)
    {
        const float r = module.radius.value;
        const float t0 = InnerLimit(module);
        const float alpha = module.angle / 360.0f * 2.0f * 3.14159265358979f;
        const float sinA = std::sin(alpha), cosA = std::cos(alpha);
        const float amount = module.randomDirectionAmount;
        finish.randomDirectionAmount = 0.0f;
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t ordinal, ShapeSampleBatch& b) {
            float theta[4], r1[4], root[4], c[4], s[4], discX[4], discY[4];
            ShapeRangePositions4<kMode>(placement, random, ordinal, theta);
            ShapeRandom01x4(random, r1);
            for (int k = 0; k < 4; ++k)
                root[k] = t0 * r1[k] + (1.0f - r1[k]);
            ShapeCosSinRadians4(theta, c, s);
            ShapeConeUv(root, c, s, b);
            ShapeSqrt4(root, root);
            for (int k = 0; k < 4; ++k)
            {
                discX[k] = root[k] * c[k];
                discY[k] = root[k] * s[k];
            }
            float dirX[4], dirY[4];
            if (amount > 0.0f)
            {
                float r2[4], r3[4], root2[4], c2[4], s2[4];
                ShapeRandom01x4(random, r2);
                ShapeRandom01x4(random, r3);
                for (int k = 0; k < 4; ++k)
                    root2[k] = 0.001f * r3[k] + (1.0f - r3[k]);
                ShapeSqrt4(root2, root2);
                ShapeCosSinTurns4(r2, c2, s2);
                for (int k = 0; k < 4; ++k)
                {
                    dirX[k] = discX[k] + amount * (root2[k] * c2[k] - discX[k]);
                    dirY[k] = discY[k] + amount * (root2[k] * s2[k] - discY[k]);
                }
            }
            else
                for (int k = 0; k < 4; ++k)
                {
                    dirX[k] = discX[k];
                    dirY[k] = discY[k];
                }
            for (int k = 0; k < 4; ++k)
            {
                b.point[0][k] = r * discX[k];
                b.point[1][k] = r * discY[k];
                b.point[2][k] = 0.0f;
                b.direction[0][k] = sinA * dirX[k];
                b.direction[1][k] = sinA * dirY[k];
                b.direction[2][k] = cosA;
            }
        });
    }

    // Cone volume: a base point as the cone's, moved up to "length" along its own direction.
    template<int32_t kMode>
    void EmitConeVolume(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                        const ShapeRangePlacement& placement, const ShapeFinishSettings& finish)
    {
        const float r = module.radius.value;
        const float t0 = InnerLimit(module);
        const float alpha = module.angle / 360.0f * 2.0f * 3.14159265358979f;
        const float sinA = std::sin(alpha), cosA = std::cos(alpha);
        const float length = module.length;
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t ordinal, ShapeSampleBatch& b) {
            float theta[4], r1[4], r2[4], root[4], c[4], s[4], len2[4], len[4];
            ShapeRangePositions4<kMode>(placement, random, ordinal, theta);
            ShapeRandom01x4(random, r1);
            for (int k = 0; k < 4; ++k)
                root[k] = t0 * r1[k] + (1.0f - r1[k]);
            ShapeCosSinRadians4(theta, c, s);
            ShapeConeUv(root, c, s, b);
            ShapeSqrt4(root, root);
            ShapeRandom01x4(random, r2);
            for (int k = 0; k < 4; ++k)
            {
                b.direction[0][k] = sinA * root[k] * c[k];
                b.direction[1][k] = sinA * root[k] * s[k];
                b.direction[2][k] = cosA;
                len2[k] = b.direction[0][k] * b.direction[0][k] + b.direction[1][k] * b.direction[1][k] + cosA * cosA;
                len[k] = len2[k] > kTinySquared ? len2[k] : 1.0f;
            }
            ShapeSqrt4(len, len);
            for (int k = 0; k < 4; ++k)
            {
                const float h = len2[k] > kTinySquared ? length * r2[k] / len[k] : 0.0f;
                b.point[0][k] = r * root[k] * c[k] + h * b.direction[0][k];
                b.point[1][k] = r * root[k] * s[k] + h * b.direction[1][k];
                b.point[2][k] = h * b.direction[2][k];
            }
        });
    }

    // The direction (x, y, z) in every lane.
    inline void SetDirection(ShapeSampleBatch& b, float x, float y, float z)
    {
        SetLanes(b.direction[0], x);
        SetLanes(b.direction[1], y);
        SetLanes(b.direction[2], z);
    }

    // Box (kAxes 3: the unit cube) and rectangle (kAxes 2: the unit square in the x-y plane): one
    // draw per axis centred on 0, leaving along +z.
    template<int kAxes>
    void EmitUnitBox(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                     const ShapeFinishSettings& finish)
    {
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t, ShapeSampleBatch& b) {
            for (int a = 0; a < 3; ++a)
            {
                if (a < kAxes)
                    ShapeRandom01x4(random, b.point[a]);
                else
                    SetLanes(b.point[a], 0.5f);
                if (a < 2)
                    for (int k = 0; k < 4; ++k)
                        b.uv[a][k] = b.point[a][k];
                for (int k = 0; k < 4; ++k)
                    b.point[a][k] -= 0.5f;
            }
            SetDirection(b, 0.0f, 0.0f, 1.0f);
        });
    }

    // Box shell (on a face: the face axis snapped) and box edge (on an edge: the two other axes
    // snapped); the thickness then pulls each coordinate towards the −0.5 side by a random factor.
    template<bool kEdge>
    void EmitBoxSurface(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                        const ShapeFinishSettings& finish)
    {
        const float thickness[3] = {module.boxThickness.x, module.boxThickness.y, module.boxThickness.z};
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t, ShapeSampleBatch& b) {
            float q[3][4];
            for (int a = 0; a < 3; ++a)
                ShapeRandom01x4(random, q[a]);
            uint32_t bits[4];
            ShapeRandomStep4(random, bits);
            for (int k = 0; k < 4; ++k)
            {
                const uint32_t faceAxis = bits[k] % 3u;
                for (uint32_t a = 0; a < 3; ++a)
                    if ((a == faceAxis) != kEdge)
                        q[a][k] = q[a][k] >= 0.5f ? 1.0f : 0.0f;
            }
            for (int a = 0; a < 3; ++a)
            {
                float factor[4];
                ShapeRandom01x4(random, factor);
                for (int k = 0; k < 4; ++k)
                {
                    const float coordinate = q[a][k] * ((1.0f - thickness[a]) * factor[k] + (1.0f - factor[k]));
                    if (a < 2)
                        b.uv[a][k] = coordinate;
                    b.point[a][k] = coordinate - 0.5f;
                }
            }
            SetDirection(b, 0.0f, 0.0f, 1.0f);
        });
    }

    // Circle: uniform in area between (1 − τ) R and R at the arc position, leaving outwards.
    template<int32_t kMode>
    void EmitCircle(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                    const ShapeRangePlacement& placement, const ShapeFinishSettings& finish)
    {
        const float r = module.radius.value;
        const float inner = (1.0f - module.radiusThickness) * (1.0f - module.radiusThickness);
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t ordinal, ShapeSampleBatch& b) {
            float theta[4], r1[4], radial[4], c[4], s[4];
            ShapeRangePositions4<kMode>(placement, random, ordinal, theta);
            ShapeRandom01x4(random, r1);
            for (int k = 0; k < 4; ++k)
                radial[k] = inner + (1.0f - inner) * r1[k];
            ShapeSqrt4(radial, radial);
            ShapeCosSinRadians4(theta, c, s);
            for (int k = 0; k < 4; ++k)
            {
                b.point[0][k] = r * radial[k] * c[k];
                b.point[1][k] = r * radial[k] * s[k];
                b.point[2][k] = 0.0f;
                b.direction[0][k] = c[k];
                b.direction[1][k] = s[k];
                b.direction[2][k] = 0.0f;
                b.uv[0][k] = radial[k] * c[k] * 0.5f + 0.5f;
                b.uv[1][k] = radial[k] * s[k] * 0.5f + 0.5f;
            }
        });
    }

    // Edge: a segment from −R to R along x at the radius position, leaving along +y.
    template<int32_t kMode>
    void EmitEdge(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                  const ShapeRangePlacement& placement, const ShapeFinishSettings& finish)
    {
        const float r = module.radius.value;
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t ordinal, ShapeSampleBatch& b) {
            float e[4];
            ShapeRangePositions4<kMode>(placement, random, ordinal, e);
            for (int k = 0; k < 4; ++k)
            {
                b.point[0][k] = 2.0f * e[k] - r;
                b.uv[0][k] = e[k] / r;
            }
            SetLanes(b.uv[1], 0.0f);
            SetLanes(b.point[1], 0.0f);
            SetLanes(b.point[2], 0.0f);
            SetDirection(b, 0.0f, 1.0f, 0.0f);
        });
    }

    // Donut: a ring of radius R at the arc position, a tube of radius ρ around it, linear in the
    // tube's radius fraction.
    template<int32_t kMode>
    void EmitDonut(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                   const ShapeRangePlacement& placement, const ShapeFinishSettings& finish)
    {
        const float r = module.radius.value;
        const float tube = module.donutRadius;
        const float t0 = InnerLimit(module);
        EmitGroups(module, frame, store, first, finish, [&](RandomX4& random, size_t ordinal, ShapeSampleBatch& b) {
            float theta[4], r1[4], r2[4], ct[4], st[4], cp[4], sp[4];
            ShapeRangePositions4<kMode>(placement, random, ordinal, theta);
            ShapeRandom01x4(random, r1);
            ShapeRandom01x4(random, r2);
            ShapeCosSinRadians4(theta, ct, st);
            ShapeCosSinTurns4(r1, cp, sp);
            for (int k = 0; k < 4; ++k)
            {
                const float f = t0 + (1.0f - t0) * r2[k];
                const float g = tube * f;
                b.uv[0][k] = f * cp[k] * 0.5f + 0.5f;
                b.uv[1][k] = f * sp[k] * 0.5f + 0.5f;
                const float ring = r + g * cp[k];
                b.point[0][k] = ring * ct[k];
                b.point[1][k] = ring * st[k];
                b.point[2][k] = g * sp[k];
                b.direction[0][k] = ct[k] * cp[k];
                b.direction[1][k] = st[k] * cp[k];
                b.direction[2][k] = sp[k];
            }
        });
    }
}

void ShapeEmitPrimitive(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                        const ShapeRangePlacement& placement, const ShapeFinishSettings& finish)
{
    using namespace ShapePrimitives;
    switch (module.type)
    {
        case kShapeSphere:
            EmitSphere<false>(module, frame, store, first, finish);
            break;
        case kShapeHemisphere:
            EmitSphere<true>(module, frame, store, first, finish);
            break;
        case kShapeBox:
            EmitUnitBox<3>(module, frame, store, first, finish);
            break;
        case kShapeBoxShell:
            EmitBoxSurface<false>(module, frame, store, first, finish);
            break;
        case kShapeBoxEdge:
            EmitBoxSurface<true>(module, frame, store, first, finish);
            break;
        case kShapeRectangle:
            EmitUnitBox<2>(module, frame, store, first, finish);
            break;
        case kShapeCone:
            WithMode(placement.mode, [&](auto mode) { EmitCone<decltype(mode)::value>(module, frame, store, first, placement, finish); });
            break;
        case kShapeConeVolume:
            WithMode(placement.mode, [&](auto mode) { EmitConeVolume<decltype(mode)::value>(module, frame, store, first, placement, finish); });
            break;
        case kShapeCircle:
            WithMode(placement.mode, [&](auto mode) { EmitCircle<decltype(mode)::value>(module, frame, store, first, placement, finish); });
            break;
        case kShapeDonut:
            WithMode(placement.mode, [&](auto mode) { EmitDonut<decltype(mode)::value>(module, frame, store, first, placement, finish); });
            break;
        case kShapeSingleSidedEdge:
            WithMode(placement.mode, [&](auto mode) { EmitEdge<decltype(mode)::value>(module, frame, store, first, placement, finish); });
            break;
        default:
            break;
    }
}
