/*
 * Computes the local position, rotation or scale that constraints ask of their target transforms,
 * one record per constraint. Builders copy what evaluation needs out of a component, dropping
 * sources that do not resolve. RunConstraintBatch clears the results, schedules the records in
 * ranges and waits; each job passes its records to the evaluator for their kind. The evaluators
 * combine sources in world space, convert to the target's parent space, blend from the rest value
 * by the weight, then keep the target's current value on undriven axes. Transforms are only read;
 * the outcome stays in the batch's results and flags.
 */
#include "Runtime/Animation/ConstraintEvaluation.h"

#include "Runtime/Animation/Kernels/AnimationMath.h"

#include <cmath>
#include <cstring>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace jorvane
{
    namespace
    {
        // ---- Scalar forms of the four-lane steps ----

        // cos(2 pi t) by the polynomial over the distance to the nearest whole turn.
        float CosTurns(float t)
        {
            // Floats from 2^23 up have no fraction bits, so adding 2^23 with t's sign rounds t to
            // a whole number, and subtracting it again leaves the nearest turn: 0.75 gives 1. The
            // two steps must be carried out as written; folded together they would just return t.
            const float magic = std::copysign(8388608.0f, t);
            const float nearest = (t + magic) - magic;
            // The distance to the nearest turn is at most one half, so u stays within -0.25 to
            // 0.25 and the cosine becomes sin(2 pi u), which needs only odd powers. At t = 1, u is
            // 0.25 and the result about 1; at t = 0.75 both are 0.
            const float u = 0.25f - std::fabs(t - nearest);
            const float u2 = u * u;
            return u * (6.283185f + u2 * (-41.34166f + u2 * (81.60182f + u2 * (-76.56862f + u2 * 39.657032f))));
        }
        // A sine is the cosine a quarter turn earlier.
        float SinTurns(float t) { return CosTurns(t - 0.25f); }

        // The negated test also catches a NaN length, so neither a near-zero nor a NaN quaternion
        // reaches the division.
        Quaternionf NormaliseOrIdentity(const Quaternionf& q)
        {
            const float length2 = Dot(q, q);
            if (!(length2 > 1e-30f))
                return Quaternionf(0, 0, 0, 1);
            return q * (1.0f / std::sqrt(length2));
        }

        // The zero vector doubles as the mark for "no direction", which EvaluateAim tests for.
        Vector3f NormaliseOrZero(const Vector3f& v)
        {
            const float length2 = Dot(v, v);
            if (!(length2 > 1e-30f))
                return Vector3f(0, 0, 0);
            return v * (1.0f / std::sqrt(length2));
        }

        // A normalised linear blend, from a at t = 0 to b at t = 1; t is not clamped.
        Quaternionf Blend(const Quaternionf& a, Quaternionf b, float t)
        {
            // q and -q are the same rotation, so flipping b on a negative dot product blends the
            // shorter way round. For unit inputs and t from 0 to 1 it also keeps r at least about
            // 0.71 long, so the division below does not meet a zero length.
            if (std::signbit(Dot(a, b)))
                b = b * -1.0f;
            const Quaternionf r(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
            return r * (1.0f / std::sqrt(Dot(r, r)));
        }

        Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
        float4 ToFloat4(const Quaternionf& q) { return float4(q.x, q.y, q.z, q.w); }
        float4 ToFloat4(const Vector3f& v) { return float4(v.x, v.y, v.z, 0.0f); }

        // Radians, rotation order 4.
        Vector3f EulerOf(const Quaternionf& q)
        {
            const Vector4f e = QuaternionToEulerSimd(q, kOrderZXY);
            return Vector3f(e.x, e.y, e.z);
        }

        // ---- World values and the target's parent space ----

        Vector3f WorldPosition(TransformAccess access) { return CalculateGlobalPosition(access); }
        Quaternionf WorldRotation(TransformAccess access) { return CalculateGlobalRotation(access); }
        Vector3f WorldScale(TransformAccess access) { return CalculateLossyScale(access); }

        const TransformTRS& Local(TransformAccess access) { return access.hierarchy->localTransforms[access.index]; }
        int32_t ParentOf(TransformAccess access) { return access.hierarchy->parentIndices[access.index]; }

        // Valid only after AtRoot has answered false: a parent index of -1 would turn into a huge
        // unsigned index.
        TransformAccess ParentAccess(TransformAccess target) { return TransformAccess{target.hierarchy, uint32_t(ParentOf(target))}; }
        bool AtRoot(TransformAccess target) { return target.index == 0 || ParentOf(target) < 0; }

        // Without a parent, the target's parent space is world space and the value passes through
        // unchanged. The rotation and scale forms follow the same rule.
        Vector3f PointToParentSpace(TransformAccess target, const Vector3f& p) { return AtRoot(target) ? p : InverseTransformPointRecursive(ParentAccess(target), p); }
        Quaternionf RotationToParentSpace(TransformAccess target, const Quaternionf& q)
        {
            return AtRoot(target) ? q : InverseTransformRotationRecursive(ParentAccess(target), q);
        }
        Vector3f ScaleToParentSpace(TransformAccess target, const Vector3f& s) { return AtRoot(target) ? s : InverseTransformScaleRecursive(ParentAccess(target), s); }

        // ---- Rest blend and axis masks ----

        Vector3f RestBlend(const Vector3f& rest, const Vector3f& v, float weight) { return rest + (v - rest) * weight; }

        // Bits 1, 2 and 4 drive x, y and z. With axes 5, x and z come from v while y stays as it
        // is on the target.
        Vector3f MaskVector(const Vector3f& v, const Vector3f& current, uint32_t axes)
        {
            return Vector3f((axes & 1) ? v.x : current.x, (axes & 2) ? v.y : current.y, (axes & 4) ? v.z : current.z);
        }

        // The mask works on Euler angles, so a rotation goes to angles and back even when all
        // three axes are driven. EulerOf gives radians, hence the flag on the way back.
        Quaternionf MaskRotation(const Quaternionf& q, const Quaternionf& current, uint32_t axes)
        {
            const Vector3f er = EulerOf(q);
            const Vector3f ec = EulerOf(current);
            return ConstraintEulerToQuaternion(MaskVector(er, ec, axes), true);
        }

        // The blend with the rest rotation comes before the mask, so an undriven axis shows the
        // target's current angle and not a share of the rest pose.
        Quaternionf FinishRotation(const ConstraintJobData& data, const Quaternionf& q, uint32_t axes)
        {
            const Quaternionf blended = Blend(ConstraintEulerToQuaternion(data.restRotation), q, data.weight);
            return MaskRotation(blended, Local(data.target).rotation, axes);
        }

        float Log2Approx(float x) { return log2Approx(x); }
        float Exp2Approx(float y) { return exp2Approx(y); }

        // Zero and NaN both give 0.
        float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

        // ---- The kinds ----

        void EvaluatePosition(const ConstraintJobData& data, const dynamic_array<float>& weights, ConstraintResult& result, uint32_t& flags)
        {
            Vector3f t(0, 0, 0);
            for (size_t k = 0; k < data.sources.size(); ++k)
                t += WorldPosition(data.sources[k]) * weights[k];
            // The offset is added after the conversion, so it is measured along the parent's axes
            // and not the world's.
            t = PointToParentSpace(data.target, t) + data.positionOffset;
            t = MaskVector(RestBlend(data.restPosition, t, data.weight), Local(data.target).position, data.positionAxes);
            // Added to what the record already holds, so a record has to be reset before each run,
            // as RunConstraintBatch does.
            result.position = float4(result.position.x + t.x, result.position.y + t.y, result.position.z + t.z, 0.0f);
            flags |= kConstraintPosition;
        }

        void EvaluateRotation(const ConstraintJobData& data, const dynamic_array<float>& weights, ConstraintResult& result, uint32_t& flags)
        {
            // A running blend from the first source: each later one pulls the result towards
            // itself by its own weight. Two sources at 0.25 and 0.75 end three quarters of the way
            // to the second. With three or more the outcome depends on the order of the sources.
            Quaternionf q = WorldRotation(data.sources[0]);
            for (size_t k = 1; k < data.sources.size(); ++k)
                q = Blend(q, WorldRotation(data.sources[k]), weights[k]);
            // Multiplying the offset on the right applies it in the frame of the combined
            // rotation.
            q = RotationToParentSpace(data.target, NormaliseOrIdentity(q)) * ConstraintEulerToQuaternion(data.rotationOffset);
            q = FinishRotation(data, q, data.rotationAxes);
            result.rotation = ToFloat4(ToQuaternion(result.rotation) * q);
            flags |= kConstraintRotation;
        }

        // A weighted geometric mean per axis: each source's size is raised to weight / sum and the
        // powers are multiplied, by way of base-2 logarithms. Sizes 2 and 8 with equal weights
        // give 2^(0.5 + 1.5) = 4. It takes the raw weights with the inverse sum, so it does not
        // need the normalised ones.
        void EvaluateScale(const ConstraintJobData& data, float sum, ConstraintResult& result, uint32_t& flags)
        {
            const float inverse = 1.0f / sum;
            float s[3] = {1, 1, 1};
            for (size_t k = 0; k < data.sources.size(); ++k)
            {
                const Vector3f l = WorldScale(data.sources[k]);
                const float lanes[3] = {l.x, l.y, l.z};
                // The logarithm needs a positive size, so the sign is split off and multiplied
                // back in. Two mirrored sources therefore cancel to a positive scale.
                for (int c = 0; c < 3; ++c)
                    s[c] *= Sign(lanes[c]) * Exp2Approx(Log2Approx(std::fabs(lanes[c])) * data.sourceWeights[k] * inverse);
            }
            Vector3f scale = ScaleToParentSpace(data.target, Vector3f(s[0], s[1], s[2]));
            const float n = float(data.sources.size());
            const bool odd = (data.sources.size() & 1) != 0;
            const float offset[3] = {data.scaleOffset.x, data.scaleOffset.y, data.scaleOffset.z};
            float out[3] = {scale.x, scale.y, scale.z};
            for (int c = 0; c < 3; ++c)
            {
                // The offset enters once per source with exponent 1 / sum, which makes n / sum in
                // total: two sources of weight 1 apply it exactly once. Its sign is multiplied in
                // n times as well, so it survives only for an odd count.
                out[c] *= (odd ? Sign(offset[c]) : 1.0f) * Exp2Approx(Log2Approx(std::fabs(offset[c])) * n * inverse);
                // An axis that came out infinite or NaN falls back to 1, so that it cannot spread
                // into the blend and the target's scale.
                if (!std::isfinite(out[c]))
                    out[c] = 1.0f;
            }
            scale = MaskVector(RestBlend(data.restScale, Vector3f(out[0], out[1], out[2]), data.weight), Local(data.target).scale, data.scaleAxes);
            result.scale = float4(result.scale.x * scale.x, result.scale.y * scale.y, result.scale.z * scale.z, 0.0f);
            flags |= kConstraintScale;
        }

        // Treats the target as if it were a child of each source: the stored offsets are in the
        // source's own frame, and the resulting poses are then combined.
        void EvaluateParent(const ConstraintJobData& data, const dynamic_array<float>& weights, ConstraintResult& result, uint32_t& flags)
        {
            Vector3f p(0, 0, 0);
            Quaternionf q(0, 0, 0, 1);
            for (size_t k = 0; k < data.sources.size(); ++k)
            {
                const Vector3f position = WorldPosition(data.sources[k]);
                const Quaternionf rotation = WorldRotation(data.sources[k]);
                // The offset is turned by the source's rotation but not stretched by its scale.
                p += (position + RotateVectorByQuat(rotation, data.sourcePositionOffsets[k])) * weights[k];
                const Quaternionf r = rotation * NormaliseOrIdentity(ConstraintEulerToQuaternion(data.sourceRotationOffsets[k]));
                // Rotations use the same order-dependent running blend as EvaluateRotation, while
                // positions are a plain weighted sum.
                q = k == 0 ? r : Blend(q, r, weights[k]);
            }
            q = NormaliseOrIdentity(q);
            p = MaskVector(RestBlend(data.restPosition, PointToParentSpace(data.target, p), data.weight), Local(data.target).position, data.positionAxes);
            // The position is assigned here, where EvaluatePosition adds; the rotation below is
            // still multiplied onto the record.
            result.position = ToFloat4(p);
            q = FinishRotation(data, RotationToParentSpace(data.target, q), data.rotationAxes);
            result.rotation = ToFloat4(ToQuaternion(result.rotation) * q);
            flags |= kConstraintPosition | kConstraintRotation;
        }

        Vector3f WorldUp(const ConstraintJobData& data, const Vector3f& targetPosition)
        {
            const bool hasObject = data.worldUpObject.hierarchy != nullptr;
            const Vector3f vector(data.worldUpVector.x, data.worldUpVector.y, data.worldUpVector.z);
            switch (data.worldUpMode)
            {
                // The up direction points from the target to the object; a missing object counts
                // as the world origin.
                case kWorldUpObjectUp: return (hasObject ? WorldPosition(data.worldUpObject) : Vector3f(0, 0, 0)) - targetPosition;
                // The vector is taken in the object's frame, or in world space when there is no
                // object.
                case kWorldUpObjectRotationUp: return hasObject ? RotateVectorByQuat(WorldRotation(data.worldUpObject), vector) : vector;
                case kWorldUpVector: return vector;
                // A zero vector leaves EvaluateAim without an up direction, so it adds no twist.
                case kWorldUpNone: return Vector3f(0, 0, 0);
                default: return Vector3f(0, 1, 0);
            }
        }

        // Builds the world rotation in two steps: q1 swings the aim axis onto the direction to the
        // weighted source point, then q2 twists about that direction to bring the up axis as near
        // to the world up as it can.
        void EvaluateAim(const ConstraintJobData& data, const dynamic_array<float>& weights, ConstraintResult& result, uint32_t& flags)
        {
            Vector3f t(0, 0, 0);
            for (size_t k = 0; k < data.sources.size(); ++k)
                t += WorldPosition(data.sources[k]) * weights[k];
            const Vector3f s = WorldPosition(data.target);
            const Vector3f d = NormaliseOrZero(t - s);
            const Vector3f a = NormaliseOrZero(Vector3f(data.aimAxis.x, data.aimAxis.y, data.aimAxis.z));
            const Vector3f u0 = NormaliseOrZero(Vector3f(data.upAxis.x, data.upAxis.y, data.upAxis.z));
            const Vector3f wu = NormaliseOrZero(WorldUp(data, s));
            Quaternionf world(0, 0, 0, 1);
            // With no aim axis, or with the target sitting on the source point, there is nothing
            // to aim at and the world rotation stays the identity.
            const bool degenerate = Dot(a, a) == 0.0f || Dot(d, d) == 0.0f;
            if (!degenerate)
            {
                const Quaternionf q1 = QuaternionFromTo(a, d);
                const Vector3f u = NormaliseOrZero(RotateVectorByQuat(q1, u0));
                // The double cross product removes the part along d, leaving p and v square to the
                // aim, so the turn between them is a pure twist. For d = (0, 0, 1) and a world up
                // between y and z, p is (0, 1, 0).
                const Vector3f p = NormaliseOrZero(Cross(NormaliseOrZero(Cross(d, wu)), d));
                const Vector3f v = NormaliseOrZero(Cross(NormaliseOrZero(Cross(d, u)), d));
                Quaternionf q2(0, 0, 0, 1);
                bool twistFromZero = false;
                // p is zero when there is no world up or it lies along the aim; q2 then stays the
                // identity and the swing alone is used.
                if (Dot(p, p) > 1e-12f)
                {
                    // The up axis lies along the aim axis or is zero, so no twist can be measured;
                    // the world rotation then stays the identity, without q1.
                    if (Dot(v, v) == 0.0f)
                        twistFromZero = true;
                    else
                    {
                        q2 = QuaternionFromTo(v, p);
                        // When v and p are opposite, QuaternionFromTo picks some axis square to v,
                        // which could turn the aim away. A half turn about d itself flips the up
                        // axis and leaves the aim in place.
                        if (std::fabs(q2.w) <= 1e-6f)
                            q2 = Quaternionf(d.x, d.y, d.z, q2.w);
                    }
                }
                // The swing q1 acts first and the twist second, as q2 was measured on the up axis
                // already turned by q1.
                if (!twistFromZero)
                    world = NormaliseOrIdentity(q2 * q1);
            }
            Quaternionf q = NormaliseOrIdentity(RotationToParentSpace(data.target, world) * ConstraintEulerToQuaternion(data.rotationOffset));
            q = FinishRotation(data, q, data.rotationAxes);
            result.rotation = ToFloat4(ToQuaternion(result.rotation) * q);
            flags |= kConstraintRotation;
        }

        void EvaluateOne(const ConstraintJobData& data, ConstraintResult& result, uint32_t& flags)
        {
            float sum = 0.0f;
            for (float weight : data.sourceWeights)
                sum += weight;
            // With no source, or weights that cancel such as 1 and -1, the rest values are written
            // as they are: neither the constraint's weight nor its axis mask is applied. Returning
            // here also keeps the later divisions from a zero sum.
            if (data.sources.empty() || sum == 0.0f)
            {
                switch (data.kind)
                {
                    case kPositionConstraintKind: result.position = ToFloat4(data.restPosition), flags = kConstraintPosition; break;
                    case kRotationConstraintKind:
                    case kAimConstraintKind: result.rotation = ToFloat4(ConstraintEulerToQuaternion(data.restRotation)), flags = kConstraintRotation; break;
                    case kScaleConstraintKind: result.scale = ToFloat4(data.restScale), flags = kConstraintScale; break;
                    case kParentConstraintKind:
                        result.position = ToFloat4(data.restPosition);
                        result.rotation = ToFloat4(ConstraintEulerToQuaternion(data.restRotation));
                        flags = kConstraintPosition | kConstraintRotation;
                        break;
                    default: break;
                }
                return;
            }
            dynamic_array<float> weights(kMemDynamicArray);
            weights.resize(data.sources.size());
            // Several sources are divided by their sum, so 1 and 3 become 0.25 and 0.75; a single
            // source keeps its weight undivided. A NaN sum passes the zero test above and makes
            // every weight 0 here.
            if (data.sources.size() == 1)
                weights[0] = data.sourceWeights[0];
            else
                for (size_t k = 0; k < weights.size(); ++k)
                    weights[k] = std::isnan(sum) ? 0.0f : data.sourceWeights[k] / sum;
            switch (data.kind)
            {
                case kPositionConstraintKind: EvaluatePosition(data, weights, result, flags); break;
                case kRotationConstraintKind: EvaluateRotation(data, weights, result, flags); break;
                case kScaleConstraintKind: EvaluateScale(data, sum, result, flags); break;
                case kParentConstraintKind: EvaluateParent(data, weights, result, flags); break;
                case kAimConstraintKind: EvaluateAim(data, weights, result, flags); break;
                default: break;
            }
        }

        // ---- Building records ----

        TransformAccess AccessOf(int32_t instanceID)
        {
            Transform* transform = PPtr<Transform>(instanceID).Resolve();
            // A null access stands for an ID that does not resolve; Begin and WorldUp recognise it
            // by its missing hierarchy.
            return transform != nullptr ? transform->GetTransformAccess() : TransformAccess::Null();
        }

        // The common part: kind, weight, target and the sources that resolve (with their entry indices).
        ConstraintJobData Begin(const ConstraintComponent& component, int32_t kind, dynamic_array<size_t>* resolved = nullptr)
        {
            ConstraintJobData data;
            data.kind = kind;
            const float weight = component.GetWeight();
            // Evaluation mode 2 ignores the stored weight and applies the constraint in full.
            // Otherwise the weight is held to 0 to 1, with NaN taken as 0.
            data.weight = component.GetEvaluationMode() == 2 ? 1.0f : (std::isnan(weight) ? 0.0f : std::fmin(std::fmax(weight, 0.0f), 1.0f));
            // Without an object or its transform the target keeps its default. A record that has
            // sources needs a real target, because the evaluators read its hierarchy directly.
            if (GameObject* object = component.GetConstrainedGameObject())
                if (Transform* transform = object->QueryComponent<Transform>())
                    data.target = transform->GetTransformAccess();
            const dynamic_array<ConstraintSource>& sources = component.GetSources();
            for (size_t i = 0; i < sources.size(); ++i)
            {
                const TransformAccess access = AccessOf(sources[i].sourceTransform);
                if (access.hierarchy == nullptr)
                    continue;
                data.sources.push_back(access);
                data.sourceWeights.push_back(sources[i].weight);
                // Zero offsets are pushed for every kind so that the four source arrays stay the
                // same length and share an index; FromParentConstraint overwrites them afterwards.
                data.sourcePositionOffsets.push_back(Vector3f(0, 0, 0));
                data.sourceRotationOffsets.push_back(Vector3f(0, 0, 0));
                // Keeps the component's own entry number, since dropped sources shift the ones
                // after them.
                if (resolved != nullptr)
                    resolved->push_back(i);
            }
            return data;
        }

        // Stored rest values count in evaluation mode 0 alone; other modes blend from the neutral
        // value each builder supplies.
        bool UsesStoredRest(const ConstraintComponent& c) { return c.GetEvaluationMode() == 0; }
        // Mode 3 uses the stored offsets unconditionally, mode 0 only when the component applies
        // them.
        bool UsesStoredOffset(const ConstraintComponent& c) { return (c.AppliesStoredOffsets() && c.GetEvaluationMode() == 0) || c.GetEvaluationMode() == 3; }
        // Outside that one case every axis is driven, whatever mask the component stores.
        uint32_t DrivenAxes(const ConstraintComponent& c, uint32_t stored) { return c.AppliesStoredOffsets() && c.GetEvaluationMode() == 0 ? (stored & 7) : 7; }
    }

    Quaternionf ConstraintEulerToQuaternion(const Vector3f& euler, bool inRadians)
    {
        // Converts straight to half angles measured in turns, the unit CosTurns takes: 90 degrees
        // become 0.125, and CosTurns(0.125) is about 0.707.
        const float toTurns = (inRadians ? 1.0f : 0.017453292f) * 0.5f * 0.15915494f;
        const float tx = euler.x * toTurns, ty = euler.y * toTurns, tz = euler.z * toTurns;
        const float cx = CosTurns(tx), sx = SinTurns(tx);
        const float cy = CosTurns(ty), sy = SinTurns(ty);
        const float cz = CosTurns(tz), sz = SinTurns(tz);
        // The product of the y, x and z rotations in that order, so z acts first, then x, then y.
        // EulerOf has to use the matching order, or MaskRotation would change a rotation it only
        // passes through.
        return Quaternionf(cy * cz * sx + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * cz * sx, cy * cx * cz + sy * sx * sz);
    }

    // The shortest rotation between two directions, which need not be of unit length. If either is
    // zero, the dot and cross products vanish and the result is the identity.
    Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to)
    {
        const Vector3f a = NormaliseOrZero(from);
        const Vector3f b = NormaliseOrZero(to);
        const float d = Dot(a, b);
        if (d >= 1.0f)
            return Quaternionf(0, 0, 0, 1);
        // Opposite directions have no usable cross product, so any axis square to a serves for the
        // half turn. The x axis is tried first, and y when a lies almost along x.
        if (d <= -0.999999f)
        {
            Vector3f c = Cross(Vector3f(1, 0, 0), a);
            if (Dot(c, c) <= 1e-6f)
                c = Cross(Vector3f(0, 1, 0), a);
            c = NormaliseOrZero(c);
            return Quaternionf(c.x, c.y, c.z, 0.0f);
        }
        const Vector3f c = Cross(a, b);
        // (a x b, 1 + a.b) points along the half-angle quaternion, so normalising is enough and no
        // trigonometry is needed. From x to y it is (0, 0, 1, 1), which becomes (0, 0, 0.707,
        // 0.707): 90 degrees about z.
        return NormaliseOrIdentity(Quaternionf(c.x, c.y, c.z, 1.0f + d));
    }

    ConstraintJobData ConstraintJobData::FromPositionConstraint(const PositionConstraint& constraint)
    {
        ConstraintJobData data = Begin(constraint, kPositionConstraintKind);
        data.restPosition = UsesStoredRest(constraint) ? constraint.rest : Vector3f(0, 0, 0);
        data.positionOffset = UsesStoredOffset(constraint) ? constraint.offset : Vector3f(0, 0, 0);
        data.positionAxes = DrivenAxes(constraint, constraint.GetAxes());
        return data;
    }

    ConstraintJobData ConstraintJobData::FromRotationConstraint(const RotationConstraint& constraint)
    {
        ConstraintJobData data = Begin(constraint, kRotationConstraintKind);
        data.restRotation = UsesStoredRest(constraint) ? constraint.rest : Vector3f(0, 0, 0);
        data.rotationOffset = UsesStoredOffset(constraint) ? constraint.offset : Vector3f(0, 0, 0);
        data.rotationAxes = DrivenAxes(constraint, constraint.GetAxes());
        return data;
    }

    ConstraintJobData ConstraintJobData::FromScaleConstraint(const ScaleConstraint& constraint)
    {
        ConstraintJobData data = Begin(constraint, kScaleConstraintKind);
        // Scales multiply, so the neutral rest and offset are 1 where the other kinds use 0.
        data.restScale = UsesStoredRest(constraint) ? constraint.rest : Vector3f(1, 1, 1);
        data.scaleOffset = UsesStoredOffset(constraint) ? constraint.offset : Vector3f(1, 1, 1);
        data.scaleAxes = DrivenAxes(constraint, constraint.GetAxes());
        return data;
    }

    ConstraintJobData ConstraintJobData::FromParentConstraint(const ParentConstraint& constraint)
    {
        dynamic_array<size_t> resolved(kMemTempAlloc);
        ConstraintJobData data = Begin(constraint, kParentConstraintKind, &resolved);
        data.restPosition = UsesStoredRest(constraint) ? constraint.restPosition : Vector3f(0, 0, 0);
        data.restRotation = UsesStoredRest(constraint) ? constraint.restRotation : Vector3f(0, 0, 0);
        for (size_t k = 0; k < resolved.size(); ++k)
        {
            // Offsets are stored per component entry, not per resolved source. If entry 1 of three
            // did not resolve, k = 1 must read entry 2. Entries beyond a shorter offset list count
            // as zero.
            const size_t entry = resolved[k];
            data.sourcePositionOffsets[k] = entry < constraint.positionOffsets.size() ? constraint.positionOffsets[entry] : Vector3f(0, 0, 0);
            data.sourceRotationOffsets[k] = entry < constraint.rotationOffsets.size() ? constraint.rotationOffsets[entry] : Vector3f(0, 0, 0);
        }
        data.positionAxes = DrivenAxes(constraint, constraint.GetPositionAxes());
        data.rotationAxes = DrivenAxes(constraint, constraint.GetRotationAxes());
        return data;
    }

    ConstraintJobData ConstraintJobData::FromAimConstraint(const AimConstraint& constraint)
    {
        ConstraintJobData data = Begin(constraint, kAimConstraintKind);
        data.restRotation = UsesStoredRest(constraint) ? constraint.restRotation : Vector3f(0, 0, 0);
        data.rotationOffset = UsesStoredOffset(constraint) ? constraint.rotationOffset : Vector3f(0, 0, 0);
        data.rotationAxes = DrivenAxes(constraint, constraint.GetRotationAxes());
        data.aimAxis = ToFloat4(constraint.aimAxis);
        data.upAxis = ToFloat4(constraint.upAxis);
        data.worldUpVector = ToFloat4(constraint.worldUpVector);
        data.worldUpMode = constraint.worldUpMode;
        // May be null; WorldUp then falls back on the plain vector or the world origin.
        data.worldUpObject = AccessOf(constraint.worldUpObject);
        return data;
    }

    // Handles one range of the batch. A record writes only the result and flags at its own index,
    // so ranges that do not overlap can run side by side without locks.
    void EvaluateConstraintsJob(void* userData, unsigned rangeIndex)
    {
        ConstraintJobBatch& batch = *static_cast<ConstraintJobBatch*>(userData);
        const JobRange& range = batch.ranges[rangeIndex];
        for (size_t i = range.startIndex; i < range.startIndex + range.count && i < batch.data.size(); ++i)
            EvaluateOne(batch.data[i], batch.results[i], batch.flags[i]);
    }

    void RunConstraintBatch(ConstraintJobBatch& batch)
    {
        // Both arrays get their full size before any job starts, because the jobs write by index
        // and a later resize could move the storage under them.
        batch.results.resize(batch.data.size());
        batch.flags.resize(batch.data.size());
        for (size_t i = 0; i < batch.data.size(); ++i)
        {
            // The evaluators add to or multiply onto these records, so leftovers from an earlier
            // run would otherwise be carried into this one.
            batch.results[i] = ConstraintResult();
            batch.flags[i] = 0;
        }
        batch.rangeCount = ConfigureJobRanges(batch.ranges, int(batch.data.size()), 1);
        // An empty batch has nothing to schedule.
        if (batch.rangeCount == 0)
            return;
        JobFence fence;
        ScheduleJobForEach(fence, &EvaluateConstraintsJob, &batch, batch.rangeCount);
        // The jobs hold a pointer to the caller's batch, so the wait must come before returning;
        // afterwards the results can be read.
        SyncFence(fence);
    }
}
