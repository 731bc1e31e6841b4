#pragma once
// "VeltoEngine.Physics2DModule.dll": what is left of the 2D physics module's managed side. The
// engine has no 2D physics: the 2D collider class exists so that the hit record's collider accessor
// has its class, the hit record is read by the UI toolkit, and Physics2D keeps an empty list.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Collider2D : public Behaviour
    {
    };

    struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        int32_t m_Collider;  // instance id of the hit collider
    };
    static_assert(sizeof(RaycastHit2D) == 36);

    Vector2 RaycastHit2D_get_point(RaycastHit2D* self);
    Vector2 RaycastHit2D_get_normal(RaycastHit2D* self);
    float RaycastHit2D_get_distance(RaycastHit2D* self);
    // The live 2D collider of the record's collider id; null for any other object or none.
    Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self);

    // Physics2D's static list, made by its class initialiser (null before it ran).
    managed::Object* Physics2D_GetStaticList();
}

// Registers the contents of "VeltoEngine.Physics2DModule.dll" (once; the core module's image is
// declared first).
void RegisterPhysics2DModuleImage();
