#include "Modules/Physics/PhysicsModule.h"

#include "ManagedApi/Physics2DModule/Physics2DModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScripting.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    // The mesh of the game object's mesh filter, for a mesh collider made without one.
    int32_t MeshFilterMesh(GameObject& gameObject)
    {
        const MeshFilter* filter = gameObject.QueryComponent<MeshFilter>();
        return filter != nullptr ? filter->GetSharedMeshID() : 0;
    }

    // The bounds of the game object's renderer in the game object's local space. A mesh renderer's
    // own local bounds are in that space; any other renderer's (a statically combined one's are in
    // its batch's space, a skinned one's in its root's) are brought there from the world.
    bool LocalRendererBounds(GameObject& gameObject, AABB& bounds)
    {
        Renderer* renderer = FindRendererOfGameObject(gameObject);
        if (renderer == nullptr)
            return false;
        if (renderer->GetRendererType() == kRendererTypeMeshRenderer && renderer->GetRendererData().staticBatchSubMeshCount == 0)
            bounds = renderer->GetLocalBounds();
        else
        {
            Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
            if (transform == nullptr)
                return false;
            TransformAABB(renderer->GetWorldBounds(), transform->GetWorldToLocalMatrix(), bounds);
        }
        const bool empty = bounds.m_Extent.x == 0 && bounds.m_Extent.y == 0 && bounds.m_Extent.z == 0;
        return !empty && Renderer::IsBoundsValid(bounds);
    }

    // Whether the game object's renderer draws a range of a statically combined mesh.
    bool DrawsStaticallyCombinedMesh(GameObject& gameObject)
    {
        const Renderer* renderer = FindRendererOfGameObject(gameObject);
        return renderer != nullptr && renderer->GetRendererData().staticBatchSubMeshCount != 0;
    }

    // After a load the manager is brought up again with the settings it holds (a reset would drop
    // the project's settings on every load).
    void ResetPhysicsManager(int mode)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AwakeAfterLoad(AwakeFromLoadMode(mode));
    }
}

GameObject* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask)
{
    IRaycast* raycast = GetIRaycast();
    if (raycast == nullptr)
        return nullptr;
    RaycastRay query;
    for (int i = 0; i < 3; ++i)
    {
        query.origin[i] = ray.origin[i];
        query.direction[i] = ray.direction[i];
    }
    RaycastHit hit;
    if (!raycast->Raycast(query, int32_t(layerMask), kQueryTriggerUseGlobal, hit, distance))
        return nullptr;
    return raycast->GetHitGameObject(hit);
}

void InstallPhysicsLayer()
{
    PlayerServices player = GetPlayerServices();
    player.resetPhysicsManager = &ResetPhysicsManager;
    InstallPlayerServices(player);
    CameraServices cameras = GetCameraServices();
    cameras.raycastClosest = &RaycastClosestGameObject;
    InstallCameraServices(cameras);
    PhysicsServices physics = GetPhysicsServices();
    physics.meshFilterMesh = &MeshFilterMesh;
    physics.calculateLocalRendererBounds = &LocalRendererBounds;
    physics.drawsStaticallyCombinedMesh = &DrawsStaticallyCombinedMesh;
    InstallPhysicsServices(physics);
    // Scripts reach the physics classes through the module's managed image.
    RegisterPhysicsModuleImage();
    // The 2D module's image holds only the 2D hit record and its collider class.
    RegisterPhysics2DModuleImage();
}

namespace
{
    void PhysicsModuleSecondPhase() {}

    // The module's start-up, second phase and clean-up with the static modules. Its requirement pairs
    // are already in the component rules' tables, so it adds no table of its own.
    void RegisterPhysicsModule()
    {
        ModuleRegistry& registry = ModuleRegistry::Get();
        (void)registry.initialize.Register(&CreatePhysicsModule);
        (void)registry.secondPhase.Register(&PhysicsModuleSecondPhase);
        (void)registry.cleanup.Register(&DestroyPhysicsModule);
    }

    struct PhysicsModuleRegistration
    {
        PhysicsModuleRegistration() { AddStaticModuleRegistration(&RegisterPhysicsModule); }
    } s_PhysicsModuleRegistration;

    LayerRegistration s_PhysicsLayer({"VeltoPhysics", &InstallPhysicsLayer, nullptr, nullptr});
}
