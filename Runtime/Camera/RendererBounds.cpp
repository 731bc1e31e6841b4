/*
 * Answers bounds queries for a game object through the camera-services callbacks, so nothing here
 * depends on a concrete renderer component. Both queries look up the renderer, let the services
 * refresh its cached bounds if that callback is set, and then read the renderer's data block.
 */
#include "Runtime/Camera/RendererBounds.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Geometry/Intersection.h"

namespace
{
    BaseRenderer* RendererOf(GameObject& gameObject)
    {
        const CameraServices& services = GetCameraServices();
        return services.getRendererOfGameObject ? services.getRendererOfGameObject(gameObject) : nullptr;
    }
}

bool RendererScripting::GetBounds(GameObject& gameObject, AABB& out)
{
    BaseRenderer* renderer = RendererOf(gameObject);
    if (renderer == nullptr)
    {
        out = AABB();
        return false;
    }
    const CameraServices& services = GetCameraServices();
    if (services.updateRendererBounds)
        services.updateRendererBounds(*renderer);
    out = renderer->GetRendererData().worldBounds;
    return true;
}

bool GetRendererBoundsInTransformSpace(GameObject& gameObject, AABB& out)
{
    // Zeroed up front, so that the failing returns below leave no stale box with the caller.
    out = AABB();
    BaseRenderer* renderer = RendererOf(gameObject);
    if (renderer == nullptr)
        return false;
    const CameraServices& services = GetCameraServices();
    if (services.updateRendererBounds)
        services.updateRendererBounds(*renderer);
    const BaseRendererData& data = renderer->GetRendererData();
    if (data.localBounds.m_Extent == Vector3f(0, 0, 0))
        return false;
    Matrix4x4f worldToLocal;
    if (services.getRendererReferenceWorldToLocal == nullptr || !services.getRendererReferenceWorldToLocal(*renderer, worldToLocal))
        return false;
    // The product applies worldMatrix first and worldToLocal second: the box goes from local to
    // world to reference space.
    TransformAABB(data.localBounds, worldToLocal * data.worldMatrix, out);
    return true;
}
