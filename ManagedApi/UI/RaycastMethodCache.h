#pragma once
// VeltoEngine.UI.RaycastMethodCache: the physics queries the toolkit's raycasters call, found once
// by name and exact parameter types in the physics modules' managed images, so that the toolkit
// does not link the physics libraries. A query the build does not offer (its module or the method
// is missing) leaves its reference empty, and nothing is logged. The references, in order:
//   1 Physics.Raycast(Ray, out RaycastHit, float, int) -> bool
//   2 Physics.RaycastAll(Ray, float, int) -> RaycastHit[]
//   3 Physics2D.Raycast(Vector2, Vector2, float, int) -> RaycastHit2D
//   4 Physics2D.RayIntersectAll(Ray, float, int) -> RaycastHit2D[]
//   5 Physics2D.RayIntersectIntoBuffer(Ray, RaycastHit2D[], float, int) -> int
//   6 Physics.RaycastIntoBuffer(Ray, RaycastHit[], float, int) -> int
// Each is a delegate of its own nested class, called like the method it is bound to.
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class RaycastMethodCache : public managed::Object
    {
    public:
        managed::Delegate* raycast3D;
        managed::Delegate* raycast3DAll;
        managed::Delegate* raycast2D;
        managed::Delegate* getRayIntersectionAll;
        managed::Delegate* getRayIntersectionAllNonAlloc;
        managed::Delegate* getRaycastNonAlloc;
    };

    // The one instance, made (and its queries looked up) by the first call.
    RaycastMethodCache* RaycastMethodCache_GetInstance();
}

void DeclareUIRaycastMethodCache(managed::Image* image);
