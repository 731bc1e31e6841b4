#pragma once
// The payload of a network view's state message, per kind of observed component: a Rigidbody's
// world state through the physics module, a Transform's local position, rotation and scale, the
// legacy Animation's states through the animation module, or whatever a script's
// "OnSerializeNetworkView" writes and reads through a managed BitStream bound to the packer.
#include "Modules/Networking/DeltaStatePacker.h"

class Component;
class MonoBehaviour;
class NetworkView;
class Transform;
struct NetworkMessageInfo;

// Tolerances of the built-in kinds.
inline constexpr float kNetworkPositionTolerance = 1e-5f;
inline constexpr float kNetworkRotationTolerance = 1e-4f;
inline constexpr float kNetworkAnimationTolerance = 0.01f;

// Runs the routine of the first kind the view's observed component matches (Rigidbody, Transform,
// Animation, script) in the packer's direction. Logs an observed component of no kind (and, when
// reading, a missing one). Answers the packer's changed flag when writing; reading leaves the
// outcome in the packer's ok flag.
bool SerializeObservedState(NetworkView& view, StatePacker& packer, const NetworkMessageInfo& info);

void PackTransformState(Transform& transform, StatePacker& packer);
// Sets position, rotation and scale at once, and only from a complete state.
void UnpackTransformState(Transform& transform, StatePacker& packer);
// The world state through GetIPhysics; nothing without the physics module.
void SerializeRigidbodyState(Component& rigidbody, StatePacker& packer);
// False (nothing written) without the animation module's provider.
bool SerializeAnimationState(Component& animation, StatePacker& packer);
// Runs the script's "OnSerializeNetworkView" (BitStream, NetworkMessageInfo) when its game object is
// active in the hierarchy and the script has the method.
void SerializeScriptState(NetworkView& view, MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info);
