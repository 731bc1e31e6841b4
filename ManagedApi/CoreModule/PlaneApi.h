#pragma once
// VeltoEngine.Plane of the core module: a normal and a distance (points q on the plane satisfy
// Dot(normal, q) + distance = 0) with ray intersection, computed here in single precision.
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    struct Image;
    class String;
}

namespace VeltoEngine
{
    struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;
    };

    // The plane through the point with the normalised normal (a normal of length up to 1e-5 gives
    // the zero normal and distance 0).
    void Plane_ctor(Plane* self, Vector3 inNormal, Vector3 inPoint);
    // Where the ray meets the plane, in units of the ray direction: a ray (almost) parallel to the
    // plane gives enter 0 and false; a plane behind the origin gives its negative enter and false.
    bool Plane_Raycast(Plane* self, Ray ray, float& enter);
    // "(normal:(x, y, z), distance:d)", each value with one decimal.
    managed::String* Plane_ToString(Plane* self);
}

// Adds Plane to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage once the vectors and
// Ray are declared).
void DeclarePlaneClass(managed::Image* image);
