#pragma once
// A human joint's rotation as up to three axis values and back. Lane x turns the bone about its own
// axis (twist), y and z swing it. The node's axes record fixes the frame before the joint, the bone's
// own frame, mirrored axes, the limits that scale an angle to about -1..1 and the decomposition:
// types 1 and 2 twist then swing in tangent form, type 3 Euler angles (x, then y, then z about the
// parent's axes), any other type the plain tangent form. A node without axes uses the tangent form.
#include "Runtime/Animation/Skeleton.h"

namespace jorvane
{
    float3 RotationToAxes(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);
    // Writes only the node's rotation.
    void AxesToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float3& values, int32_t node);
    // Turns the new local rotation so that the bone axis (X of rotation times the bone frame) points
    // where the old one's did; with exactly opposite axes the turn is a half turn about the bone
    // frame's Y axis. Nothing for a node without axes.
    void KeepBoneDirection(const Skeleton& skeleton, const float4& oldRotation, float4& newRotation, int32_t node);

    // The axes record of a node, or null.
    inline const Axes* AxesOf(const Skeleton& skeleton, int32_t node)
    {
        const int32_t id = skeleton.m_Node[node].m_AxesId;
        return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
    }
}
