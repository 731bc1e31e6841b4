#include "Modules/Physics/PhysicsModule.h"

#include "ManagedApi/PhysicsModule/PhysicsModule.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScripting.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/Core/EngineClasses.h"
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

namespace
{
    // A mesh renderer that is part of a static batch draws the batch's combined mesh.
    bool DrawsStaticallyCombinedMesh(GameObject& gameObject)
    {
        const MeshRenderer* renderer = gameObject.QueryComponent<MeshRenderer>();
        return renderer != nullptr && renderer->GetStaticBatchMeshID() != 0;
    }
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
    InstallPhysicsServices(physics);
    // Scripts reach the physics classes through the module's managed image.
    RegisterPhysicsModuleImage();
    // The renderer's answer the colliders fitted at run time ask for.
    PhysicsServices renderers = GetPhysicsServices();
    renderers.drawsStaticallyCombinedMesh = &DrawsStaticallyCombinedMesh;
    InstallPhysicsServices(renderers);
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
