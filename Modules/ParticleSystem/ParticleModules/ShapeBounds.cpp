// The part of a system's estimated bounds that comes from its shape: the shape's own extent through
// its transform, widened by how far particles travel along the directions the shape gives.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

namespace ShapeBounds
{
    MinMaxAABB Box(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    {
        MinMaxAABB box;
        box.m_Min = Vector3f(minX, minY, minZ);
        box.m_Max = Vector3f(maxX, maxY, maxZ);
        return box;
    }

    MinMaxAABB Cube(float h)
    {
        return Box(-h, -h, -h, h, h, h);
    }

    // The shape's extent in its own space; the old shell forms keep the incoming box.
    MinMaxAABB LocalBox(const ShapeModule& m, const MinMaxAABB& incoming)
    {
        const float r = m.radius.value;
        switch (m.type)
        {
            case kShapeSphere:
                return Cube(r);
            case kShapeHemisphere:
                return Box(-r, -r, 0.0f, r, r, r);
            case kShapeCone:
                return Box(-r, -r, 0.0f, r, r, 0.0f);
            case kShapeConeVolume:
            {
                const float alpha = m.angle / 360.0f * 2.0f * 3.14159265358979f;
                // Points near the axis travel straight up, so the volume reaches its full length.
                const float wide = r + m.length * std::sin(alpha);
                return Box(-wide, -wide, 0.0f, wide, wide, m.length);
            }
            case kShapeBox:
            case kShapeBoxShell:
            case kShapeBoxEdge:
                return Cube(0.5f);
            case kShapeMesh:
            case kShapeMeshRenderer:
            case kShapeSkinnedMeshRenderer:
            {
                const AABB& b = m.sourceBounds;
                return Box(b.m_Center.x - b.m_Extent.x, b.m_Center.y - b.m_Extent.y, b.m_Center.z - b.m_Extent.z,
                           b.m_Center.x + b.m_Extent.x, b.m_Center.y + b.m_Extent.y, b.m_Center.z + b.m_Extent.z);
            }
            case kShapeCircle:
                return Box(-r, -r, -0.1f, r, r, 0.1f);
            case kShapeSingleSidedEdge:
                return Box(-r, -0.1f, -0.1f, r, 0.1f, 0.1f);
            case kShapeDonut:
            {
                const float wide = r + m.donutRadius;
                return Box(-wide, -wide, -m.donutRadius, wide, wide, m.donutRadius);
            }
            case kShapeRectangle:
                return Box(-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f);
            default:
                return incoming;
        }
    }

    // The unit directions the shape can give; empty (the default MinMaxAABB) when none. A random
    // direction makes every direction possible, except within the cone, which keeps its own.
    MinMaxAABB DirectionBox(const ShapeModule& m)
    {
        const float sinA = std::sin(m.angle / 360.0f * 2.0f * 3.14159265358979f);
        const MinMaxAABB cone = Box(-sinA, -sinA, 0.0f, sinA, sinA, 1.0f);
        if (m.randomDirectionAmount > 0.0f)
        {
            if (m.type == kShapeCone)
                return cone;
            if (m.type == kShapeConeShellOld)
                return MinMaxAABB();
            return Cube(1.0f);
        }
        switch (m.type)
        {
            case kShapeSphere:
            case kShapeMesh:
            case kShapeCircle:
            case kShapeMeshRenderer:
            case kShapeSkinnedMeshRenderer:
            case kShapeDonut:
                return Cube(1.0f);
            case kShapeHemisphere:
                return Box(-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
            case kShapeCone:
            case kShapeConeVolume:
                return cone;
            case kShapeBox:
            case kShapeBoxShell:
            case kShapeBoxEdge:
            case kShapeRectangle:
                return Box(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            case kShapeSingleSidedEdge:
                return Box(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
            default:
                return MinMaxAABB();
        }
    }

    bool IsEmpty(const MinMaxAABB& box)
    {
        return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
    }

    // The shape rotation, divided by its length (the identity when it has none).
    Quaternionf UnitRotation(const Vector3f& degrees)
    {
        const Quaternionf q = ShapeRotationFromDegrees(degrees);
        const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(len2 > 1e-30f))
            return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        const float inverse = 1.0f / std::sqrt(len2);
        return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
    }
}

void ShapeModule::ComputeBounds(float box[6], const Vector3f& shapeScale, const float distances[2]) const
{
    using namespace ShapeBounds;
    const MinMaxAABB incoming = Box(box[0], box[1], box[2], box[3], box[4], box[5]);
    const Quaternionf rotation = UnitRotation(m_Rotation);

    Matrix4x4f shapeMatrix;
    shapeMatrix.SetTRS(m_Position, rotation, m_Scale);
    MinMaxAABB shaped;
    TransformAABBCorners(LocalBox(*this, incoming), shapeMatrix, shaped);
    float bMin[3], bMax[3];
    for (int a = 0; a < 3; ++a)
    {
        // A negative state scale mirrors the box; its smaller end stays the minimum.
        const float lo = shaped.m_Min[a] * shapeScale[a], hi = shaped.m_Max[a] * shapeScale[a];
        bMin[a] = std::min(lo, hi);
        bMax[a] = std::max(lo, hi);
    }

    float d0 = distances[0], d1 = distances[1];
    // The full cube of a random direction travels both ways.
    if (randomDirectionAmount > 0.0f && type != kShapeCone && type != kShapeConeShellOld)
    {
        d0 = std::fabs(d0);
        d1 = std::fabs(d1);
    }
    const MinMaxAABB directions = DirectionBox(*this);
    if (IsEmpty(directions))
    {
        for (int a = 0; a < 3; ++a)
        {
            box[a] = bMin[a];
            box[3 + a] = bMax[a];
        }
        return;
    }
    Matrix4x4f rotationMatrix;
    rotationMatrix.SetTR(Vector3f(0.0f, 0.0f, 0.0f), rotation);
    MinMaxAABB turned;
    TransformAABBCorners(directions, rotationMatrix, turned);
    for (int a = 0; a < 3; ++a)
    {
        const float atOriginMin = std::min(d0 * turned.m_Min[a], d0 * turned.m_Max[a]);
        const float atOriginMax = std::max(d0 * turned.m_Min[a], d0 * turned.m_Max[a]);
        box[a] = std::min(std::min(bMin[a], bMin[a] + d1 * turned.m_Min[a]), atOriginMin);
        box[3 + a] = std::max(std::max(bMax[a], bMax[a] + d1 * turned.m_Max[a]), atOriginMax);
    }
}
