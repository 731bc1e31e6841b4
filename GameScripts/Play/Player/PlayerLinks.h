#pragma once
// What the weapons read of the player controller that owns a gun, without including the
// controller: finding it among an object's parents, and its power-shot prefab while that effect
// runs.
namespace VeltoEngine
{
    class GameObject;
    class MonoBehaviour;
    class Transform;
}

namespace PlayerLinks
{
    VeltoEngine::MonoBehaviour* FindControllerInParent(VeltoEngine::GameObject* object);
    // The owner's power-shot prefab while its power-shot flag is set; null otherwise.
    VeltoEngine::Transform* ActivePowerShotPrefab(VeltoEngine::MonoBehaviour* owner);
}
