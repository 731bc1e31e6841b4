/*
 * Builds a plane from a normal and a point, intersects rays with it, and declares the type and its
 * methods to the managed runtime.
 */
#include "ManagedApi/CoreModule/PlaneApi.h"

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    void Plane_ctor(Plane* self, Vector3 inNormal, Vector3 inPoint)
    {
        self->m_Normal = Vector3_NormalizeValue(inNormal);
        // Uses the stored unit normal rather than inNormal, so the distance does not scale with
        // the length the caller passed.
        self->m_Distance = -Vector3_Dot(self->m_Normal, inPoint);
    }

    bool Plane_Raycast(Plane* self, Ray ray, float& enter)
    {
        const float along = Vector3_Dot(ray.direction, self->m_Normal);
        // With normal (0, 1, 0), distance -2, origin (0, 5, 0) and direction (0, -1, 0), along is
        // -1 and toPlane is -5 + 2 = -3, so enter becomes 3.
        const float toPlane = -Vector3_Dot(ray.origin, self->m_Normal) - self->m_Distance;
        if (Mathf_Approximately(along, 0.0f))
        {
            enter = 0.0f;
            return false;
        }
        enter = toPlane / along;
        // An origin exactly on the plane gives enter 0 and so false.
        return enter > 0.0f;
    }

    managed::String* Plane_ToString(Plane* self)
    {
        const float values[] = {self->m_Normal.x, self->m_Normal.y, self->m_Normal.z, self->m_Distance};
        return FormatFloats("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})", values, 4);
    }
}

void DeclarePlaneClass(managed::Image* image)
{
    using namespace managed;
    using VeltoEngine::Plane;
    auto plane = DeclareValueType<Plane>(image, "VeltoEngine", "Plane");
    plane.Field("m_Normal", &Plane::m_Normal, kFieldPrivate);
    plane.Field("m_Distance", &Plane::m_Distance, kFieldPrivate);
    plane.InstanceMethod<&VeltoEngine::Plane_ctor>(".ctor");
    plane.InstanceMethod<&VeltoEngine::Plane_Raycast>("Raycast");
    plane.InstanceMethod<&VeltoEngine::Plane_ToString>("ToString", kMethodPublic | kMethodVirtual);
}
